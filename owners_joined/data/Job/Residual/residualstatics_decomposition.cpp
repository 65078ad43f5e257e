// Decomposition of the pilot and the NCOR picks into shot and station
// statics, a CMP term and an offset-squared term per bin.

#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Job/joboptions.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/math.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/VNS/tools_vns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Residual/residualstatics_segy";

// The rows of a pick table in order, a window of rows at a time, with the
// named columns as doubles. A missing column is reported once per pass and
// the table then yields no row.
class PickRows {
public:
    // Looks each name up once, so the row loop needs no search. The value of names[c] lands in
    // v[c], which makes the order of the names a contract with the body. exchange(true) lets only
    // one of the workers that share the notices report a missing column.
    PickRows(DiskTable& table, const char* const* names, int count, CMPRS_Notices& notices)
        : m_table(table), m_count(count)
    {
        for (int c = 0; c < count; ++c) {
            const auto found = table.m_column_map.find(names[c]);
            if (found == table.m_column_map.end()) {
                if (!notices.noColumn.exchange(true)) VELMORA_REPORT(std::string("no column: ") + names[c]);
                m_ok = false;
                return;
            }
            m_columns.push_back(found->second.get());
        }
    }
    template <class Body>
    void each(Body&& body)
    {
        if (!m_ok) return;
        // Bounds the number of columns at 16; the passes below ask for 7 and 12. A longer name
        // list needs a larger array.
        double v[16];
        const int64_t rows = m_table.m_totalRows;
        for (int64_t row = 0; row < rows;) {
            const uint8_t* p = nullptr;
            // p is set to the first of n consecutive rows starting at row. A count of 0 or less
            // ends the pass, because row could not advance and the loop would not finish.
            const int64_t n = m_table.window_rows(row, p);
            if (n <= 0) return;
            for (int64_t k = 0; k < n; ++k, p += m_table.m_bytesPerRow) {
                for (int c = 0; c < m_count; ++c) {
                    const DiskTable_Column& col = *m_columns[static_cast<size_t>(c)];
                    if (col.m_type == DiskType::Int32) {
                        int32_t x;
                        // memcpy reads the value without asking that the column's bytes be aligned
                        // in the row.
                        std::memcpy(&x, p + col.m_offset, 4);
                        v[c] = x;
                    } else if (col.m_type == DiskType::Float) {
                        float x;
                        std::memcpy(&x, p + col.m_offset, 4);
                        v[c] = x;
                    } else {
                        // row stays at the start of the window until the whole window is done,
                        // hence row + k.
                        v[c] = m_table.getDouble(row + k, col.m_index);
                    }
                }
                body(v);
            }
            row += n;
        }
    }

private:
    DiskTable& m_table;
    int m_count;
    bool m_ok = true;
    std::vector<const DiskTable_Column*> m_columns;
};

// Row and bin numbers come from the pick table and may lie outside the arrays. The sign is tested
// before the cast, which would turn -1 into a huge unsigned number.
inline bool inside(const Array_Double_1D& a, int32_t i) { return i >= 0 && static_cast<uint64_t>(i) < a.length; }
inline bool inside(const Array_Double_2D& a, int32_t i, int32_t j)
{
    return i >= 0 && j >= 0 && i < a.length1 && j < a.length2;
}

// Adds over the length both arrays share. m_data is written directly, so the array has to be told
// that its minimum and maximum are out of date.
void add_into(const std::shared_ptr<Array_Double_1D>& to, const std::shared_ptr<Array_Double_1D>& from)
{
    for (uint64_t u = 0; u < to->length && u < from->length; ++u) to->m_data[u] += from->m_data[u];
    to->minmax_stale = true;
}

void add_into(const std::shared_ptr<Array_Double_2D>& to, const std::shared_ptr<Array_Double_2D>& from)
{
    for (int32_t i = 0; i < to->length1 && i < from->length1; ++i)
        for (int32_t j = 0; j < to->length2 && j < from->length2; ++j) to->m_data[i][j] += from->m_data[i][j];
    to->minmax_stale = true;
}

// Copies the values of array k and leaves the pointers alone, so owner and worker keep separate
// arrays and one can be changed without touching the other.
void copy_arrays(std::vector<std::shared_ptr<Array_Double_1D>>& to,
                 const std::vector<std::shared_ptr<Array_Double_1D>>& from, int k)
{
    to[static_cast<size_t>(k)]->copy_from(from[static_cast<size_t>(k)]);
}

}  // namespace

// ============================================================================
// Pilot decomposition
// ============================================================================

void CMPRS_Thread::update_pilot_geometry()
{
    // One worker's share of a pilot pass. The statics, CMP and offset terms are only read here;
    // the pass fills this worker's own sums, which ResidualStatics_Segy::update_pilot_geometry
    // adds up before it changes the model.
    reset_pilot_sums();
    PilotResidualSum = 0.0;
    PilotResidualCount = 0.0;
    if (!PilotPicks) return;
    static const char* const kNames[] = {"ShotRow", "StationRow", "BinX", "BinY", "Offset", "Weight", "Pick"};
    PickRows picks(*PilotPicks, kNames, 7, *Notices);

    Array_Double_1D& shotStatic = *ShotArrays[rs1d_pilot_static];
    Array_Double_1D& stationStatic = *StationArrays[rs1d_pilot_static];
    Array_Double_1D& shotSum = *ShotArrays[rs1d_pilot_sum];
    Array_Double_1D& shotWeight = *ShotArrays[rs1d_pilot_weight];
    Array_Double_1D& shotError = *ShotArrays[rs1d_pilot_error];
    Array_Double_1D& shotCount = *ShotArrays[rs1d_pilot_count];
    Array_Double_1D& stationSum = *StationArrays[rs1d_pilot_sum];
    Array_Double_1D& stationWeight = *StationArrays[rs1d_pilot_weight];
    Array_Double_1D& stationError = *StationArrays[rs1d_pilot_error];
    Array_Double_1D& stationCount = *StationArrays[rs1d_pilot_count];
    Array_Double_2D& cmp = *ListArray2D[rs2d_pilot_cmp];
    Array_Double_2D& scalar = *ListArray2D[rs2d_pilot_scalar];
    Array_Double_2D& binSum = *ListArray2D[rs2d_pilot_sum];
    Array_Double_2D& binWeight = *ListArray2D[rs2d_pilot_weight];
    const double corner = ErrorCorner;

    picks.each([&](const double* v) {
        const int32_t s = static_cast<int32_t>(v[0]);
        const int32_t r = static_cast<int32_t>(v[1]);
        const int32_t bx = static_cast<int32_t>(v[2]);
        const int32_t by = static_cast<int32_t>(v[3]);
        const double x = v[4] * 0.001;
        const double weight = v[5];
        const double pick = v[6];
        // This return leaves the lambda, not the pass: the pick is dropped before any sum is
        // touched, so sums, weights and counts stay in step.
        if (!inside(shotStatic, s) || !inside(stationStatic, r) || !inside(cmp, bx, by)) return;
        const double S = shotStatic.m_data[s];
        const double R = stationStatic.m_data[r];
        const double C = ComputeCmp ? cmp.m_data[bx][by] : 0.0;
        // x is the offset times 0.001, so the scalar is a time per square kilometre for offsets in
        // metres. An offset of 2000 gives x = 2, and a scalar of 1.5 then gives T = 6.
        const double T = scalar.m_data[bx][by] * x * x;
        const double residual = std::fabs(pick - (S + R + C + T));
        PilotResidualSum += residual;
        PilotResidualCount += 1.0;
        // Picks that fit badly lose weight smoothly: a residual equal to ErrorCorner gives q = 0.5
        // and a quarter of the weight, one three times as large a sixteenth. The corner has to be
        // above 0, or a residual of 0 would divide 0 by 0.
        const double q = corner / (corner + residual);
        const double w = weight * q * q;
        // Each term is offered what the other three leave of the pick, so sum over weight becomes
        // the weighted mean of the values its picks ask for. With pick 12, S 3, R 4, C 2 and T 1
        // the residual is 2, and the bin is offered 4, the shot 5 and the station 6.
        binSum.m_data[bx][by] += w * (pick - S - R - T);
        binWeight.m_data[bx][by] += w;
        shotSum.m_data[s] += w * (pick - R - C - T);
        shotWeight.m_data[s] += w;
        shotCount.m_data[s] += 1.0;
        shotError.m_data[s] += residual;
        stationSum.m_data[r] += w * (pick - S - C - T);
        stationWeight.m_data[r] += w;
        stationCount.m_data[r] += 1.0;
        stationError.m_data[r] += residual;
    });
}

// Fits one straight line per bin through the time left after S, R and C against offset squared;
// the slope is the bin's new scalar. Rows are grouped by runs of equal bin, so the picks of a bin
// have to be consecutive: a later run of the same bin would replace the fit of the earlier one.
void CMPRS_Thread::update_pilot_xterm()
{
    XTermFits.clear();
    Fit = std::make_shared<LinearFit>();
    if (!PilotPicks) return;
    static const char* const kNames[] = {"ShotRow", "StationRow", "BinX", "BinY", "Offset", "Weight", "Pick"};
    PickRows picks(*PilotPicks, kNames, 7, *Notices);

    const Array_Double_1D& shotStatic = *ShotArrays[rs1d_pilot_static];
    const Array_Double_1D& stationStatic = *StationArrays[rs1d_pilot_static];
    const Array_Double_2D& cmp = *ListArray2D[rs2d_pilot_cmp];
    const Array_Double_2D& scalar = *ListArray2D[rs2d_pilot_scalar];
    // No pick that passes inside() can have this bin, so the first one always opens a new run. The
    // close() it triggers finds an empty fit and stores nothing.
    std::pair<int64_t, int64_t> previous{-99999999, -99999999};
    double g = 0.0;
    const auto close = [&] {
        // A bin with fewer than 6 picks, or whose fit fails, gets no entry and is left to the
        // interpolation in the caller. The summed weight g goes along with the slope, so that
        // strong bins can count for more in the grid.
        if (Fit->m_entries.size() >= 6 && Fit->compute(1)) XTermFits[previous] = {Fit->m_b, g};
    };
    picks.each([&](const double* v) {
        const int32_t s = static_cast<int32_t>(v[0]);
        const int32_t r = static_cast<int32_t>(v[1]);
        const int32_t bx = static_cast<int32_t>(v[2]);
        const int32_t by = static_cast<int32_t>(v[3]);
        const double x = v[4] * 0.001;
        const double weight = v[5];
        const double pick = v[6];
        if (!inside(shotStatic, s) || !inside(stationStatic, r) || !inside(cmp, bx, by)) return;
        const double S = shotStatic.m_data[s];
        const double R = stationStatic.m_data[r];
        const double C = cmp.m_data[bx][by];
        const double x2 = x * x;
        const double T = scalar.m_data[bx][by] * x2;
        // The residual includes the present offset term T, while the value fitted below leaves T
        // out: the old scalar only decides how far a pick is trusted, and the new slope replaces
        // it instead of adding to it.
        const double residual = std::fabs(pick - static_cast<float>(S + R + C + T));
        const std::pair<int64_t, int64_t> bin{bx, by};
        if (bin != previous) {
            close();
            previous = bin;
            Fit = std::make_shared<LinearFit>();
            g = 0.0;
        }
        // A residual of 1 halves the weight and one of 3 quarters it.
        const double w = weight / (1.0 + residual);
        Fit->add(x2, pick - C - S - R, w);
        g += w;
    });
    // A run is closed by the first pick of the next bin, which the last run does not have; without
    // this call its bin would be lost.
    close();
}

// One iteration of the pilot decomposition: hand the model to the workers, let them sum, merge the
// sums, then move each term part of the way to its weighted mean. h counts from 0 and controls the
// damping, so it has to rise from pass to pass up to TotalIterations - 1.
void ResidualStatics_Segy::update_pilot_geometry(int32_t h)
{
    if (!m_setUp) return;
    // The notices are raised by the workers and reported at the end of the pass; the reset lets a
    // missing column be reported again in the next pass.
    Notices->reset();
    for (const auto& t : Threads) {
        t->ListArray2D[rs2d_pilot_scalar]->copy_from(ListArray2D[rs2d_pilot_scalar]);
        if (!ComputeCmp) ListArray2D[rs2d_pilot_cmp]->fill(0.0);
        t->ListArray2D[rs2d_pilot_cmp]->copy_from(ListArray2D[rs2d_pilot_cmp]);
    }
    run_workers([](CMPRS_Thread& t) { t.update_pilot_geometry(); }, m_pauseMs);

    // The owner's sums start from zero and take in each worker's share. This needs the workers to
    // have finished, as their arrays are read here without a lock.
    reset_pilot_sums();
    // P starts at 0.01 so that a pass without picks logs an error of 0 instead of dividing by
    // zero; with thousands of picks the effect is negligible.
    double E = 0.0, P = 0.01;
    for (const auto& t : Threads) {
        for (int k : {rs1d_pilot_sum, rs1d_pilot_weight, rs1d_pilot_error, rs1d_pilot_count}) {
            add_into(ShotArrays[k], t->ShotArrays[k]);
            add_into(StationArrays[k], t->StationArrays[k]);
        }
        for (int k : {rs2d_pilot_sum, rs2d_pilot_weight}) add_into(ListArray2D[k], t->ListArray2D[k]);
        E += t->PilotResidualSum;
        P += t->PilotResidualCount;
    }

    const int32_t N = std::max(1, TotalIterations);
    // The share of the change that is applied grows from 0.3 towards 0.8, while the least step f
    // falls from 1 to 0 at half of the iterations. With N = 100, h = 25 gives a = 0.425 and f =
    // 0.5.
    const double a = 0.3 + 0.5 * h / N;
    const int32_t half = std::max(1, N / 2);
    const double f = std::max(0.0, 1.0 - static_cast<double>(h) / half);
    // Shot, station and bin are all estimated against the same old model, so full steps would
    // overshoot: with all terms 0 and a pick of 9, each is offered 9 and they would sum to 27,
    // whereas a = 0.3 moves each by 2.7, 8.1 in all. A change smaller than f is raised to f with
    // its sign kept; an exact 0 moves up.
    const auto step = [a, f](double t, double v) {
        double u = (t - v) * a;
        if (std::fabs(u) < f) u = u < 0.0 ? -f : f;
        return u;
    };

    Array_Double_2D& cmp = *ListArray2D[rs2d_pilot_cmp];
    if (ComputeCmp) {
        const Array_Double_2D& sum = *ListArray2D[rs2d_pilot_sum];
        const Array_Double_2D& weight = *ListArray2D[rs2d_pilot_weight];
        for (int32_t ix = 0; ix < cmp.length1; ++ix)
            for (int32_t iy = 0; iy < cmp.length2; ++iy) {
                // The floor under the weight avoids 0 / 0. A bin without picks gets the target 0,
                // so its value is drawn back towards 0.
                const double t = sum.m_data[ix][iy] / std::max(1e-20, weight.m_data[ix][iy]);
                cmp.m_data[ix][iy] += step(t, cmp.m_data[ix][iy]);
            }
        cmp.minmax_stale = true;
        if (GridSmooth > 0) cmp.smooth(GridSmooth);
    } else {
        cmp.fill(0.0);
    }

    // Shared by stations and shots. Both use sums made before either was changed, so the order of
    // the two calls does not alter the statics.
    const auto update = [&](std::vector<std::shared_ptr<Array_Double_1D>>& arrays) {
        int64_t empty = 0;
        Array_Double_1D& value = *arrays[rs1d_pilot_static];
        Array_Double_1D& change = *arrays[rs1d_pilot_change];
        Array_Double_1D& sum = *arrays[rs1d_pilot_sum];
        Array_Double_1D& weight = *arrays[rs1d_pilot_weight];
        Array_Double_1D& error = *arrays[rs1d_pilot_error];
        Array_Double_1D& count = *arrays[rs1d_pilot_count];
        for (uint64_t u = 0; u < value.length; ++u) {
            // Counts are whole numbers held as doubles, so below 0.5 means no pick. Rows without
            // picks are skipped and counted in the first pass only; later their target is 0, like
            // that of an empty bin.
            if (h == 0 && count.m_data[u] < 0.5) {
                ++empty;
                continue;
            }
            const double t = sum.m_data[u] / std::max(1e-20, weight.m_data[u]);
            const double d = step(t, value.m_data[u]);
            change.m_data[u] = d;
            value.m_data[u] += d;
            // Turns the summed residual into a mean per pick, which is why it must run once per
            // merge. The floor covers rows without picks.
            error.m_data[u] = error.m_data[u] / std::max(1e-6, count.m_data[u]);
        }
        value.minmax_stale = change.minmax_stale = error.minmax_stale = true;
        return empty;
    };
    const int64_t emptyStations = update(StationArrays);
    if (h == 0 && !JointInversion) history("update_pilot_geometry, empty stations = " + std::to_string(emptyStations));
    const int64_t emptyShots = update(ShotArrays);
    if (h == 0 && !JointInversion) history("update_pilot_geometry, empty shots = " + std::to_string(emptyShots));

    // Has to come before the copies below, so that the workers go on from the centred statics.
    center_statics(rs1d_pilot_static);
    if ((h % 10 == 0 || h == N - 1) && !Synthetic) history("Pilot decomposition error: " + format_c("%f", E / P));
    // The start of a pass copies only the scalar and the CMP term, so the workers' pilot statics
    // for the next pass come from here. Without these copies they would keep measuring against old
    // statics.
    for (const auto& t : Threads) {
        t->ListArray2D[rs2d_pilot_scalar]->copy_from(ListArray2D[rs2d_pilot_scalar]);
        t->ListArray2D[rs2d_pilot_cmp]->copy_from(ListArray2D[rs2d_pilot_cmp]);
        copy_arrays(t->ShotArrays, ShotArrays, rs1d_pilot_static);
        copy_arrays(t->StationArrays, StationArrays, rs1d_pilot_static);
    }
    report_notices("ResidualStatics_Segy::update_pilot_geometry");
}

// Refits the offset-squared scalar of every bin while the statics and the CMP term stay as they
// are. Pass h == 0 clears the whole pilot model first, so the first fit is made to the picks
// themselves.
void ResidualStatics_Segy::update_pilot_xterm(int32_t h)
{
    if (!m_setUp) return;
    Notices->reset();
    if (h == 0) {
        ListArray2D[rs2d_pilot_scalar]->fill(0.0);
        ListArray2D[rs2d_pilot_cmp]->fill(0.0);
        ShotArrays[rs1d_pilot_static]->fill(0.0);
        StationArrays[rs1d_pilot_static]->fill(0.0);
    }
    for (const auto& t : Threads) {
        t->ListArray2D[rs2d_pilot_cmp]->copy_from(ListArray2D[rs2d_pilot_cmp]);
        t->ListArray2D[rs2d_pilot_scalar]->copy_from(ListArray2D[rs2d_pilot_scalar]);
        copy_arrays(t->ShotArrays, ShotArrays, rs1d_pilot_static);
        copy_arrays(t->StationArrays, StationArrays, rs1d_pilot_static);
    }
    run_workers([](CMPRS_Thread& t) { t.update_pilot_xterm(); }, m_xtermPauseMs);

    const double maxKm = MaxOffset * 0.001;
    // Limits the slope so that the term at the largest offset stays within OffsetSquaredMaxTime: a
    // limit of 40 and a MaxOffset of 4000 give L = 40 / 16 = 2.5. A MaxOffset of 0 gives L = 0,
    // which forces every slope to 0.
    const double L = maxKm > 0.0 ? OffsetSquaredMaxTime / (maxKm * maxKm) : 0.0;
    auto grid = Interpolator_EmptyGrid::create(NumBinX, NumBinY);
    for (const auto& t : Threads)
        for (const auto& [bin, fit] : t->XTermFits)
            grid->add(static_cast<int32_t>(bin.first), static_cast<int32_t>(bin.second),
                      static_cast<float>(std::min(L, std::max(-L, fit.first))), static_cast<float>(fit.second));
    // Bins without a fit of their own take their value from the gridded result. Where no smoothed
    // grid is returned, or it is smaller than the scalar array, the scalar becomes 0. The workers
    // get the new scalar at the start of their next pass.
    grid->compute(10, true);
    const auto smoothed = grid->smooth(20);
    Array_Double_2D& scalar = *ListArray2D[rs2d_pilot_scalar];
    for (int32_t ix = 0; ix < scalar.length1; ++ix)
        for (int32_t iy = 0; iy < scalar.length2; ++iy)
            scalar.m_data[ix][iy] =
                smoothed && ix < smoothed->length1 && iy < smoothed->length2 ? smoothed->m_data[ix][iy] : 0.0;
    scalar.minmax_stale = true;
    report_notices("ResidualStatics_Segy::update_pilot_xterm");
}

// ============================================================================
// NCOR decomposition
// ============================================================================

void CMPRS_Thread::update()
{
    // One worker's share of an NCOR pass. A pick here is the time difference between two traces,
    // so it is compared with the difference of their two modelled times. As in the pilot pass, the
    // model is only read and just this worker's sums change.
    reset_xcorr_sums();
    ErrorHistogram->fill(0);
    ResidualSum = 0.0;
    ResidualCount = 0;
    NumPairs_SameShot = NumPairs_SameStation = NumPairs_Different = 0;
    if (!XcorrPicks) return;
    static const char* const kNames[] = {"ShotRow1", "StationRow1", "BinX1",   "BinY1",  "Offset1", "ShotRow2",
                                         "StationRow2", "BinX2",   "BinY2", "Offset2", "Weight",  "Pick"};
    PickRows picks(*XcorrPicks, kNames, 12, *Notices);

    Array_Double_1D& shotStatic = *ShotArrays[rs1d_xcorr_static];
    Array_Double_1D& stationStatic = *StationArrays[rs1d_xcorr_static];
    Array_Double_1D& shotSum = *ShotArrays[rs1d_xcorr_sum];
    Array_Double_1D& shotWeight = *ShotArrays[rs1d_xcorr_weight];
    Array_Double_1D& shotError = *ShotArrays[rs1d_xcorr_error];
    Array_Double_1D& shotCount = *ShotArrays[rs1d_xcorr_count];
    Array_Double_1D& stationSum = *StationArrays[rs1d_xcorr_sum];
    Array_Double_1D& stationWeight = *StationArrays[rs1d_xcorr_weight];
    Array_Double_1D& stationError = *StationArrays[rs1d_xcorr_error];
    Array_Double_1D& stationCount = *StationArrays[rs1d_xcorr_count];
    Array_Double_2D& cmp = *ListArray2D[rs2d_xcorr_cmp];
    Array_Double_2D& scalar = *ListArray2D[rs2d_xcorr_scalar];
    Array_Double_2D& binSum = *ListArray2D[rs2d_xcorr_sum];
    Array_Double_2D& binWeight = *ListArray2D[rs2d_xcorr_weight];
    int32_t* histogram = ErrorHistogram->m_data;
    // Keeps the histogram index inside the array; larger residuals all fall into the top slot.
    const int32_t top = std::min<int32_t>(ErrorHistogramSize, static_cast<int32_t>(ErrorHistogram->length) - 1);
    const double corner = ErrorCorner;

    picks.each([&](const double* v) {
        const int32_t s1 = static_cast<int32_t>(v[0]);
        const int32_t g1 = static_cast<int32_t>(v[1]);
        const int32_t x1 = static_cast<int32_t>(v[2]);
        const int32_t y1 = static_cast<int32_t>(v[3]);
        const double o1 = v[4] * 0.001;
        const int32_t s2 = static_cast<int32_t>(v[5]);
        const int32_t g2 = static_cast<int32_t>(v[6]);
        const int32_t x2 = static_cast<int32_t>(v[7]);
        const int32_t y2 = static_cast<int32_t>(v[8]);
        const double o2 = v[9] * 0.001;
        const double w = v[10];
        const double P = v[11];
        if (!inside(shotStatic, s1) || !inside(shotStatic, s2) || !inside(stationStatic, g1) ||
            !inside(stationStatic, g2) || !inside(cmp, x1, y1) || !inside(cmp, x2, y2))
            return;
        const double S1 = shotStatic.m_data[s1], S2 = shotStatic.m_data[s2];
        const double R1 = stationStatic.m_data[g1], R2 = stationStatic.m_data[g2];
        const double C1 = cmp.m_data[x1][y1], C2 = cmp.m_data[x2][y2];
        const double T1 = o1 * o1 * scalar.m_data[x1][y1];
        const double T2 = o2 * o2 * scalar.m_data[x2][y2];
        const double M1 = S1 + R1 + C1 + T1;
        const double M2 = S2 + R2 + C2 + T2;
        const double rho = std::fabs(P - (M1 - M2));

        double wp = w;
        // Pairs with exactly one end in common count double, since the shared static cancels and
        // the pick bears on fewer unknowns. A pair with the same shot and the same station keeps
        // its plain weight and enters none of the three tallies, but still counts in the residual.
        if (s1 == s2 && g1 != g2) {
            ++NumPairs_SameShot;
            wp = 2.0 * w;
        } else if (s1 != s2 && g1 == g2) {
            ++NumPairs_SameStation;
            wp = 2.0 * w;
        } else if (s1 != s2 && g1 != g2) {
            ++NumPairs_Different;
        }
        ResidualSum += rho;
        ++ResidualCount;
        // The cap is applied while the value is still a double, because converting a residual too
        // large for int32_t would be undefined. A residual of 3.7 goes to slot 3.
        const int32_t k = static_cast<int32_t>(std::min<double>(std::trunc(rho), top));
        histogram[k] += 1;
        const double q = corner / (corner + rho);
        const double U = wp * q * q;

        if (x1 != x2 || y1 != y2) {
            // P should equal M1 - M2, so trace 1 aims at P + M2 and trace 2 at M1 - P, each less
            // its other terms. With P = 6, M1 = 10 and M2 = 7 the misfit is 3: a term of trace 1
            // is offered its value plus 3, the matching term of trace 2 its value minus 3.
            binSum.m_data[x1][y1] += (P + M2 - S1 - R1 - T1) * U;
            binWeight.m_data[x1][y1] += U;
            binSum.m_data[x2][y2] += (M1 - P - S2 - R2 - T2) * U;
            binWeight.m_data[x2][y2] += U;
        }
        // A shot common to both traces cancels in M1 - M2, so the pair says nothing about it. The
        // bin test above and the station test below follow the same rule.
        if (s1 != s2) {
            shotSum.m_data[s1] += (P + M2 - R1 - C1 - T1) * U;
            shotWeight.m_data[s1] += U;
            shotSum.m_data[s2] += (M1 - P - R2 - C2 - T2) * U;
            shotWeight.m_data[s2] += U;
            shotCount.m_data[s1] += 1.0;
            shotCount.m_data[s2] += 1.0;
            shotError.m_data[s1] += rho;
            shotError.m_data[s2] += rho;
        }
        if (g1 != g2) {
            stationSum.m_data[g1] += (P + M2 - S1 - C1 - T1) * U;
            stationWeight.m_data[g1] += U;
            stationSum.m_data[g2] += (M1 - P - S2 - C2 - T2) * U;
            stationWeight.m_data[g2] += U;
            stationCount.m_data[g1] += 1.0;
            stationCount.m_data[g2] += 1.0;
            stationError.m_data[g1] += rho;
            stationError.m_data[g2] += rho;
        }
    });
}

// The NCOR side fits no offset term of its own and takes over the pilot's. The size test covers a
// run whose list holds no pilot arrays; the scalar then stays as it is.
void ResidualStatics_Segy::update_xcorr_xterm()
{
    if (ListArray2D.size() > static_cast<size_t>(rs2d_pilot_scalar))
        ListArray2D[rs2d_xcorr_scalar]->copy_from(ListArray2D[rs2d_pilot_scalar]);
}

// One iteration of the NCOR decomposition, built like the pilot's but with its own damping, an
// error history and a slight reshaping of the terms in the early passes. Here the workers receive
// the whole model at the start, statics included, so changes made between passes take effect.
void ResidualStatics_Segy::update_xcorr_geometry(int32_t i)
{
    if (!m_setUp) return;
    Notices->reset();
    for (const auto& t : Threads) {
        if (!ComputeCmp) ListArray2D[rs2d_xcorr_cmp]->fill(0.0);
        t->ListArray2D[rs2d_xcorr_scalar]->copy_from(ListArray2D[rs2d_xcorr_scalar]);
        t->ListArray2D[rs2d_xcorr_cmp]->copy_from(ListArray2D[rs2d_xcorr_cmp]);
        copy_arrays(t->ShotArrays, ShotArrays, rs1d_xcorr_static);
        copy_arrays(t->StationArrays, StationArrays, rs1d_xcorr_static);
    }
    run_workers([](CMPRS_Thread& t) { t.update(); }, m_pauseMs);

    reset_xcorr_sums();
    ErrorHistogram->fill(0);
    double residualSum = 0.0, picks = 0.01;
    int64_t sameShot = 0, sameStation = 0, different = 0;
    for (const auto& t : Threads) {
        sameShot += t->NumPairs_SameShot;
        sameStation += t->NumPairs_SameStation;
        different += t->NumPairs_Different;
        for (int k : {rs2d_xcorr_sum, rs2d_xcorr_weight}) add_into(ListArray2D[k], t->ListArray2D[k]);
        for (int k : {rs1d_xcorr_sum, rs1d_xcorr_weight, rs1d_xcorr_count, rs1d_xcorr_error}) {
            add_into(ShotArrays[k], t->ShotArrays[k]);
            add_into(StationArrays[k], t->StationArrays[k]);
        }
        for (int32_t k = 0; k < ErrorHistogramSize; ++k) ErrorHistogram->m_data[k] += t->ErrorHistogram->m_data[k];
        residualSum += t->ResidualSum;
        picks += static_cast<double>(t->ResidualCount);
    }
    NumPairs_SameShot += sameShot;
    NumPairs_SameStation += sameStation;
    NumPairs_Different += different;

    const int32_t N = std::max(1, TotalIterations);
    const int32_t half = std::max(1, N / 2);
    // The applied share c rises from 0.5 to 0.99999 at half of the iterations, and the least
    // change d falls from 0.01 to 0 at i = 10. With N = 40, i = 10 gives c = 0.75. Starting at one
    // half matters because both ends of a pair are offered the full misfit.
    const double c = std::min(0.99999, 0.5 + 0.5 * i / half);
    const double d = std::max(0.0, 0.01 - (0.01 * i) / 10.0);
    // Raises a small change to d and keeps its sign. c is applied afterwards, so in pass 0 a
    // change of 0.002 becomes 0.01 and then 0.005.
    const auto step = [d](double e) {
        if (std::fabs(e) >= d) return e;
        return e < 0.0 ? -d : d;
    };

    Array_Double_2D& cmp = *ListArray2D[rs2d_xcorr_cmp];
    double binChangeAvg = 0.0;
    if (ComputeCmp) {
        const Array_Double_2D& sum = *ListArray2D[rs2d_xcorr_sum];
        const Array_Double_2D& weight = *ListArray2D[rs2d_xcorr_weight];
        double changes = 0.0, bins = 0.0;
        for (int32_t x = 0; x < cmp.length1; ++x)
            for (int32_t y = 0; y < cmp.length2; ++y) {
                const double e = sum.m_data[x][y] / std::max(1e-20, weight.m_data[x][y]) - cmp.m_data[x][y];
                cmp.m_data[x][y] += step(e) * c;
                // Averages the change asked for, before the least step and the damping, so it
                // shows how far the bins are from settling.
                changes += std::fabs(e);
                bins += 1.0;
            }
        binChangeAvg = changes / (0.001 + bins);
        cmp.minmax_stale = true;
        if (GridSmooth > 0) cmp.smooth(GridSmooth);
    } else {
        cmp.fill(0.0);
    }

    double actualDiff = 0.0;
    // Runs before the statics are updated, so the difference from the known statics belongs to the
    // same model as the error of this pass.
    if (Synthetic) {
        double n = 0.0;
        for (auto* arrays : {&StationArrays, &ShotArrays}) {
            const Array_Double_1D& v = *(*arrays)[rs1d_xcorr_static];
            const Array_Double_1D& a = *(*arrays)[rs1d_actual_static];
            for (uint64_t u = 0; u < v.length && u < a.length; ++u) {
                actualDiff += std::fabs(v.m_data[u] - a.m_data[u]);
                n += 1.0;
            }
        }
        actualDiff /= 1e-10 + n;
    }

    double changeSum = 0.0, updated = 0.001;
    // Like the pilot's update, but e is already the distance from the present value. changeSum and
    // updated run on over both calls and so average over stations and shots together, while
    // change100 and staticSum are restarted for each.
    const auto update = [&](std::vector<std::shared_ptr<Array_Double_1D>>& arrays, double& change100,
                            double& staticSum) {
        int64_t empty = 0;
        change100 = 0.0;
        staticSum = 0.0;
        Array_Double_1D& value = *arrays[rs1d_xcorr_static];
        Array_Double_1D& change = *arrays[rs1d_xcorr_change];
        Array_Double_1D& sum = *arrays[rs1d_xcorr_sum];
        Array_Double_1D& weight = *arrays[rs1d_xcorr_weight];
        Array_Double_1D& error = *arrays[rs1d_xcorr_error];
        Array_Double_1D& count = *arrays[rs1d_xcorr_count];
        for (uint64_t u = 0; u < count.length; ++u) {
            if (i == 0 && count.m_data[u] < 0.5) {
                ++empty;
                continue;
            }
            const double e = sum.m_data[u] / std::max(1e-20, weight.m_data[u]) - value.m_data[u];
            // One fixed row is followed as a sample for the history; with 100 rows or fewer the
            // figure stays 0.
            if (u == 100) change100 = e;
            change.m_data[u] = step(e) * c;
            value.m_data[u] += step(e) * c;
            error.m_data[u] = error.m_data[u] / std::max(1e-6, count.m_data[u]);
            changeSum += std::fabs(e);
            updated += 1.0;
            staticSum += std::fabs(value.m_data[u]);
        }
        value.minmax_stale = change.minmax_stale = error.minmax_stale = true;
        return empty;
    };
    double changeStation100 = 0.0, changeShot100 = 0.0, stationStaticSum = 0.0, shotStaticSum = 0.0;
    const int64_t emptyStations = update(StationArrays, changeStation100, stationStaticSum);
    if (i == 0) history("update_xcorr_geometry, empty stations = " + std::to_string(emptyStations));
    const int64_t emptyShots = update(ShotArrays, changeShot100, shotStaticSum);
    if (i == 0) {
        history("update_xcorr_geometry, empty shots = " + std::to_string(emptyShots));
        history();
        history("NCOR: NumPairs_SameShot " + std::to_string(NumPairs_SameShot));
        history("NCOR: NumPairs_SameStation " + std::to_string(NumPairs_SameStation));
        history("NCOR: NumPairs_Different " + std::to_string(NumPairs_Different));
        history();
        std::cout << "ResidualStatics_Segy::update_xcorr_geometry() "
                  << " empty stations " << emptyStations << " empty shots " << emptyShots << std::endl;
        std::cout << "ResidualStatics_Segy::update_xcorr_geometry() "
                  << " NumPairs_SameShot " << NumPairs_SameShot << " NumPairs_SameStation " << NumPairs_SameStation
                  << " NumPairs_Different " << NumPairs_Different << std::endl;
    }
    center_statics(rs1d_xcorr_static);

    // The residuals were measured before the updates above, so E is the error of the model this
    // pass started with, not of the one it leaves behind.
    const double E = residualSum / picks;
    if ((i % 10 == 0 || i == N - 1) && !Synthetic) history("NCOR decomposition error: " + format_c("%f", E));
    if (i % 10 == 0 || i == N - 1) {
        // An array without elements gives 1e30.
        const auto low = [](const Array_Double_1D& a) {
            double m = 1e30;
            for (uint64_t u = 0; u < a.length; ++u) m = std::min(m, a.m_data[u]);
            return m;
        };
        Array_Double_2D& s = *ListArray2D[rs2d_xcorr_scalar];
        std::cout << "ResidualStatics_Segy::update_xcorr_geometry() "
                  << " iteration " << i << " error " << E << " min shot count "
                  << low(*ShotArrays[rs1d_xcorr_count]) << " min station count "
                  << low(*StationArrays[rs1d_xcorr_count]) << " scalar " << s.min() << " .. " << s.max();
        if (Synthetic) std::cout << " ACTUALDIFF " << actualDiff;
        std::cout << std::endl;
    }

    const double shots = static_cast<double>(ShotArrays[rs1d_xcorr_static]->length);
    const double stations = static_cast<double>(StationArrays[rs1d_xcorr_static]->length);
    XcorrErrorHistory.push_back();
    XcorrErrorHistory.push_back(std::string(61, '='));
    XcorrErrorHistory.push_back(format_c("Iter %d error = %f geom_change_avg = %f  bin_change_avg = %f  ", i, E,
                                         changeSum / updated, binChangeAvg));
    XcorrErrorHistory.push_back(
        format_c(" change_shot_100 = %f change_station_100 = %f  ", changeShot100, changeStation100));
    // These sums were taken before center_statics and leave out the rows skipped in pass 0, yet
    // they are divided by the number of all rows.
    XcorrErrorHistory.push_back(format_c(" average_shot_static = %f average_station_static = %f  ",
                                         shotStaticSum / std::max(1.0, shots),
                                         stationStaticSum / std::max(1.0, stations)));
    // Slot k - 1 is printed as k, so the label is the upper end of the range: a residual of 3.7 is
    // counted under "error 4".
    for (int32_t k = 1; k <= ErrorHistogramSize; ++k)
        XcorrErrorHistory.push_back("           error " + std::to_string(k) + " count " +
                                    std::to_string(ErrorHistogram->m_data[k - 1]));

    // The statics spread about their mean absolute value, early on.
    if (i < 40) {
        // G falls from 1.01 to 1 over 40 passes, and one m is shared by shots and stations. In
        // pass 0 with m = 5, a static of 15 becomes 15.1 and one of -5 becomes -5.1.
        const double G = 1.01 - 0.01 * i / 40.0;
        double total = 0.0, n = 0.0;
        for (auto* arrays : {&ShotArrays, &StationArrays}) {
            const Array_Double_1D& v = *(*arrays)[rs1d_xcorr_static];
            for (uint64_t u = 0; u < v.length; ++u) total += std::fabs(v.m_data[u]);
            n += static_cast<double>(v.length);
        }
        const double m = n > 0.0 ? total / n : 0.0;
        for (auto* arrays : {&ShotArrays, &StationArrays}) {
            Array_Double_1D& v = *(*arrays)[rs1d_xcorr_static];
            for (uint64_t u = 0; u < v.length; ++u) v.m_data[u] = m + (v.m_data[u] - m) * G;
            v.minmax_stale = true;
        }
    }
    if (i < 30) {
        // The CMP term is drawn towards its mean instead, by a tenth in pass 0 and less each pass
        // until i = 30. With a mean of 2, a bin at 12 becomes 11. This leaves more of the time to
        // the statics early on. An all-zero term stays zero.
        const double H = 0.9 + 0.1 * i / 30.0;
        double total = 0.0, n = 0.0;
        for (int32_t x = 0; x < cmp.length1; ++x)
            for (int32_t y = 0; y < cmp.length2; ++y) {
                total += cmp.m_data[x][y];
                n += 1.0;
            }
        const double m = n > 0.0 ? total / n : 0.0;
        for (int32_t x = 0; x < cmp.length1; ++x)
            for (int32_t y = 0; y < cmp.length2; ++y) cmp.m_data[x][y] = m + (cmp.m_data[x][y] - m) * H;
        cmp.minmax_stale = true;
    }

    // Comes last so that the workers hold the model as the pass leaves it, after centring,
    // spreading and shrinking.
    for (const auto& t : Threads) {
        t->ListArray2D[rs2d_xcorr_scalar]->copy_from(ListArray2D[rs2d_xcorr_scalar]);
        t->ListArray2D[rs2d_xcorr_cmp]->copy_from(ListArray2D[rs2d_xcorr_cmp]);
        copy_arrays(t->ShotArrays, ShotArrays, rs1d_xcorr_static);
        copy_arrays(t->StationArrays, StationArrays, rs1d_xcorr_static);
    }
    report_notices("ResidualStatics_Segy::update_xcorr_geometry");
}

// Logs three averages over shots and stations together, as each hides something the others show. A
// pilot static of -3 against an NCOR static of 2 adds 1 to the first, -5 to the second and 5 to
// the third, so opposite signs show up only in the last two.
void ResidualStatics_Segy::statics_comparison(int32_t)
{
    double A = 0.0, B = 0.0, D = 0.0, n = 0.0;
    for (auto* arrays : {&ShotArrays, &StationArrays}) {
        // Without pilot arrays there is nothing to compare; n is then raised to 1 and the averages
        // are logged as 0.
        if (arrays->size() <= static_cast<size_t>(rs1d_pilot_static)) continue;
        const Array_Double_1D& p = *(*arrays)[rs1d_pilot_static];
        const Array_Double_1D& q = *(*arrays)[rs1d_xcorr_static];
        for (uint64_t u = 0; u < p.length && u < q.length; ++u) {
            A += std::fabs(p.m_data[u]) - std::fabs(q.m_data[u]);
            B += p.m_data[u] - q.m_data[u];
            D += std::fabs(p.m_data[u] - q.m_data[u]);
            n += 1.0;
        }
    }
    n = std::max(1.0, n);
    history();
    history("STATICS DIFF: average of (|Pilot| - |NCOR|) = " + format_c("%f", A / n));
    history("STATICS DIFF: average of (Pilot - NCOR) = " + format_c("%f", B / n));
    history("STATICS DIFF: average of (|Pilot - NCOR|) = " + format_c("%f", D / n));
}

void ResidualStatics_Segy::vns_update(const std::shared_ptr<TomoVNS>& model, double a, double b, double c)
{
    if (!ShotTable || !StationTable) return;
    // The model update finds the statics by the column name "pick" in the two tables, so the pilot
    // statics have to be written there first.
    statics_to_column(rs1d_pilot_static, "pick");
    // A function set here takes the place of Tools_VNS::update_UsingStatics and gets the same
    // arguments, so both calls have to be changed together.
    if (m_updateUsingStatics)
        m_updateUsingStatics(model, a, "pick", ShotTable, StationTable, b, c, 0, false, 400.0, 21000.0);
    else
        Tools_VNS::update_UsingStatics(model, a, "pick", ShotTable, StationTable, b, c, 0, false, 400.0, 21000.0);
}

}  // namespace Tarnwick
