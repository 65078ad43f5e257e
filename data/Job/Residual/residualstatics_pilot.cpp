// Pilot picks of the residual statics job: every prepared trace correlated
// with the (mixed) stack of its bin.

#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Residual/residualstatics_segy";

// The order of the entries is the column layout of a pick. Both the disk table and the memory
// buffer are built from this list, so appended rows line up, and the writer addresses the columns
// by position, 0 for ShotRow to 6 for Pick.
const std::pair<const char*, int32_t> kPilotColumns[] = {
    {"ShotRow", DiskType::Int32}, {"StationRow", DiskType::Int32}, {"BinX", DiskType::Int32},
    {"BinY", DiskType::Int32},    {"Offset", DiskType::Float},     {"Weight", DiskType::Float},
    {"Pick", DiskType::Float}};

}  // namespace

// Hands the main pilot stack to the workers, lets them pick in parallel and pools their results.
// It does nothing until setup() has succeeded and the stacks exist. Only rss_pilot_all is copied
// here; in joint mode the workers correlate with what their own rss_pilot_statics stack holds.
void ResidualStatics_Segy::prepare_pilot_picks(bool jointMode)
{
    if (!m_setUp || Stacks.size() < static_cast<size_t>(kStacks)) return;
    Notices->reset();
    for (const auto& t : Threads) {
        t->StackMode = jointMode;
        t->Stacks[rss_pilot_all]->copy_from(Stacks[rss_pilot_all]);
    }
    run_workers([](CMPRS_Thread& t) { t.prepare_pilot_picks(); }, m_pauseMs);
    report_notices("ResidualStatics_Segy::prepare_pilot_picks");

    // The tiny start value makes the average 0 instead of 0/0 when no worker found a pick.
    double count = 1e-10, total = 0.0;
    for (const auto& t : Threads) {
        count += t->PilotPickCount;
        // A worker leaves its average in PilotCorrSum, so it is multiplied by the pick count again
        // before pooling. Averages of 0.6 over 100 picks and 0.8 over 300 give 60 + 240 = 300, and
        // 300 / 400 = 0.75.
        total += t->PilotCorrSum * t->PilotPickCount;
    }
    PilotTotalPickCount = count;
    PilotTotalCorrelation = total;
    history(" ");
    history("PILOT analysis, pick count: " + format_c("%f", count));
    history("PILOT analysis, average pick weight: " + format_c("%f", total / count));
}

// Runs on one worker: correlates the prepared traces of its bins with the pilot trace of the bin
// and collects the accepted lags as picks. Without a scratch folder PilotPicks stays null; the
// sums are still computed, but the picks are not kept.
void CMPRS_Thread::prepare_pilot_picks()
{
    // The previous table goes with its folder.
    PilotPicks.reset();
    const RootPath folder = VelmoraAppData::instance().scratch_path_create();
    if (!folder.valid() || !VelmoraFileSystem::instance().dir_exists(folder)) {
        VELMORA_REPORT("no scratch folder for the pilot picks of worker " + std::to_string(Index));
    } else {
        PilotPicks = std::make_shared<DiskTable>(folder, true);
        PilotPicks->m_name = "DiskTable_Pilot_" + std::to_string(Index);
        for (const auto& c : kPilotColumns) PilotPicks->column_add(c.first, c.second);
        PilotPicks->construction_check();
    }
    PilotPickBuffer = std::make_shared<Table>("picks", 0);
    int32_t col[7];
    for (int c = 0; c < 7; ++c)
        col[c] = PilotPickBuffer->column_add(kPilotColumns[c].first,
                                             kPilotColumns[c].second == DiskType::Int32 ? ColumnType::Int32
                                                                                        : ColumnType::Float);
    // Moves the buffered picks to disk and rewinds the buffer, which keeps memory bounded. The
    // rows are dropped when there is no disk table.
    const auto flushBuffer = [&] {
        if (PilotPickBuffer->row_count() == 0) return;
        if (PilotPicks) PilotPicks->table_append(PilotPickBuffer);
        PilotPickBuffer->set_row_count(0);
    };

    const auto& pilots = Stacks[StackMode ? rss_pilot_statics : rss_pilot_all];
    PilotCorrSum = 0.0;
    PilotPickCount = 1e-10;
    double logSum = 0.0, logCount = 1e-20;
    // Converts the limit from milliseconds to samples, rounded to nearest: 24 ms at 4 ms gives 6
    // samples, 30 ms gives 8.
    MaxLagPilot = static_cast<int32_t>(MaxShiftPilot / AnalysisSampleInterval + 0.5);
    const int32_t n = NumWindowSamples;
    const float dt = AnalysisSampleInterval;
    auto pilot = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    auto shifted = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    if (!Interpolator) Interpolator = std::make_shared<CubicArrayInterpolator1D>();
    int64_t unknown = 0;

    // Workers take interleaved bin columns, so no two of them share a bin. With MinBinX 100 and
    // four workers, worker 1 takes 101, 105, 109 and so on.
    for (int64_t binX = MinBinX + Index; binX <= MaxBinX; binX += ThreadCount) {
        for (int64_t binY = MinBinY; binY <= MaxBinY; ++binY) {
            int32_t ix, iy;
            bin_index(binX, binY, ix, iy);
            // A bin without a pilot trace is skipped before its gather is read from disk.
            const float* p = pilots->trace_if_present(ix, iy);
            if (!p) continue;
            std::memcpy(pilot->m_data, p, sizeof(float) * static_cast<size_t>(n));
            auto g = read_gather(binX, binY);
            const int32_t count = g->traceCount();
            if (count == 0) continue;
            int32_t hShot, hStation, hOffset;
            {
                std::lock_guard<std::recursive_mutex> lock(g->m_mutex);
                hShot = g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
                hStation = g->headerIndexAdd(Hdr::Station, Hdr::StationID, 3);
                hOffset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
            }
            for (int32_t i = 0; i < count; ++i) {
                Trace& t = *g->getTrace(i, false);
                const int64_t shotRow = shot_row(t.getHeaderInt64(hShot));
                const int64_t stationRow = station_row(t.getHeaderInt64(hStation));
                // A pick of an unknown shot or station has no row to credit.
                if (shotRow < 0 || stationRow < 0) {
                    ++unknown;
                    continue;
                }
                auto samples = t.getSamples();
                if (!samples) continue;
                std::shared_ptr<Array_Float_1D> trace = samples;
                // In joint mode the trace is resampled with the sum of its shot and station VNS
                // statics as start time. A trace whose length differs from the window is
                // correlated unshifted.
                if (StackMode && static_cast<int32_t>(samples->length) == n) {
                    Interpolator->set_values(samples->m_data, n, 0.0f, dt);
                    const double s =
                        shot_value(rs1d_vns_static, shotRow) + station_value(rs1d_vns_static, stationRow);
                    Interpolator->fill_values(shifted->m_data, static_cast<uint64_t>(n), static_cast<float>(s), dt);
                    trace = shifted;
                }
                Correlator->computeCrossCorrelation(trace, pilot, MaxLagPilot, SubWindowsPilot);
                Correlator->sort_events(MaxPicksPilot, false);
                const float offset = static_cast<float>(t.getHeader(hOffset));
                for (const auto& e : Correlator->EventList) {
                    const float shift = e.first * AnalysisSampleInterval;
                    const float c = e.second;
                    // The negated comparisons also reject NaN. The limits are exclusive: with a
                    // maximum of 24 ms, a lag of exactly 24 ms is dropped.
                    if (!(std::fabs(shift) < MaxShiftPilot) || !(c > MinCrossCorr_Pilot)) continue;
                    PilotCorrSum += c;
                    PilotPickCount += 1.0;
                    const uint64_t r = static_cast<uint64_t>(PilotPickBuffer->addRow());
                    PilotPickBuffer->putInt32(r, col[0], static_cast<int32_t>(shotRow));
                    PilotPickBuffer->putInt32(r, col[1], static_cast<int32_t>(stationRow));
                    // The bin columns hold the zero-based grid indexes, not the bin numbers.
                    PilotPickBuffer->putInt32(r, col[2], ix);
                    PilotPickBuffer->putInt32(r, col[3], iy);
                    PilotPickBuffer->putFloat(r, col[4], offset);
                    // The weight is the squared correlation, so 0.8 counts four times as much as
                    // 0.4 (0.64 against 0.16).
                    PilotPickBuffer->putFloat(r, col[5], std::max(0.001f, c * c));
                    PilotPickBuffer->putFloat(r, col[6], shift);
                    logSum += std::fabs(shift);
                    logCount += 1.0;
                }
            }
        }
        // Tested once per bin column, so the buffer may exceed PickBlockRows by the picks of one
        // column.
        if (PilotPickBuffer->row_count() > PickBlockRows) flushBuffer();
    }
    flushBuffer();
    std::cout << "CMPRS_Thread::prepare_pilot_picks() "
              << " Index " << Index << " AvgPick " << logSum / (logCount + 1e-20) << std::endl;
    if (PilotPicks) PilotPicks->header_save();
    // From here on PilotCorrSum is an average; the pooling in ResidualStatics_Segy depends on
    // that.
    PilotCorrSum = PilotCorrSum / PilotPickCount;
    // Counted locally and added once, so the workers do not contend for the shared counter at each
    // trace.
    Notices->unknownIDs += unknown;
}

}  // namespace Tarnwick
