// NCOR picks of the residual statics job: time shifts between pairs of
// nearby prepared traces of one bin or of neighbouring bins.

#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <map>

namespace Tarnwick {

namespace {

using PairTrace = CMPRS_PairTrace;

// Entry i of the result describes trace i of the gather. The pairing code relies on this, because
// it passes the same index on to getTrace, so no trace may be skipped or reordered here.
std::vector<PairTrace> pair_traces(Gather& g)
{
    std::vector<PairTrace> out;
    int32_t hSE, hSN, hGE, hGN, hShot, hStation;
    {
        // The header slots are looked up, or added, under the gather's mutex and once per gather;
        // the trace loop then reads by slot number.
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        hSE = g.headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
        hSN = g.headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
        hGE = g.headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
        hGN = g.headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
        hShot = g.headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
        hStation = g.headerIndexAdd(Hdr::Station, Hdr::StationID, 3);
    }
    const int32_t n = g.traceCount();
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *g.getTrace(i, false);
        PairTrace p;
        p.sx = t.getHeader(hSE);
        p.sy = t.getHeader(hSN);
        p.gx = t.getHeader(hGE);
        p.gy = t.getHeader(hGN);
        // The offset is worked out from the shot and station coordinates, not read from a header:
        // a shot at (0, 0) and a station at (300, 400) give 500. It is unsigned.
        p.offset = std::hypot(p.gx - p.sx, p.gy - p.sy);
        p.shotID = t.getHeaderInt64(hShot);
        p.stationID = t.getHeaderInt64(hStation);
        out.push_back(p);
    }
    return out;
}

// Adds the distance between the two stations to the distance between the two shots, so a small
// value needs both ends to be close. Stations 30 and 40 apart in the two directions give 50; shots
// 10 apart make it 60. This sum is what MaxSep is compared with.
double separation(const PairTrace& a, const PairTrace& b)
{
    return std::hypot(b.gx - a.gx, b.gy - a.gy) + std::hypot(b.sx - a.sx, b.sy - a.sy);
}

// Both IDs must match. Traces that share just the shot or just the station still form a pair, and
// xcorr_pair counts those cases separately.
bool same_point(const PairTrace& a, const PairTrace& b) { return a.shotID == b.shotID && a.stationID == b.stationID; }

// The position in this list is the column number that xcorr_pair writes to, 0 for ShotRow1 up to
// 11 for Pick. Reordering or inserting an entry means changing the put calls there too.
const std::pair<const char*, int32_t> kXcorrColumns[] = {
    {"ShotRow1", ColumnType::Int32}, {"StationRow1", ColumnType::Int32}, {"BinX1", ColumnType::Int32},
    {"BinY1", ColumnType::Int32},    {"Offset1", ColumnType::Float},     {"ShotRow2", ColumnType::Int32},
    {"StationRow2", ColumnType::Int32}, {"BinX2", ColumnType::Int32},    {"BinY2", ColumnType::Int32},
    {"Offset2", ColumnType::Float},  {"Weight", ColumnType::Float},      {"Pick", ColumnType::Float}};

}  // namespace

// Moves the buffered picks to the XcorrPicks table and empties the buffer for reuse, keeping its
// columns. Without an XcorrPicks table the buffered rows are dropped. An empty or absent buffer is
// a no-op, so the final call is harmless when nothing is pending.
void CMPRS_Thread::xcorr_flush()
{
    if (!XcorrPickBuffer || XcorrPickBuffer->row_count() == 0) return;
    if (XcorrPicks) XcorrPicks->table_append(XcorrPickBuffer);
    XcorrPickBuffer->set_row_count(0);
    XcorrPickBuffer->m_mapID.clear();
}

// Correlates trace i of g1 with trace j of g2 and buffers one row for each event that passes the
// shift and correlation limits. One pair can therefore give several picks or none. p1 and p2 must
// be the entries for those same two traces, since shot, station and offset come from them.
void CMPRS_Thread::xcorr_pair(Gather& g1, int32_t i, int64_t bx1, int64_t by1, const CMPRS_PairTrace& p1, Gather& g2,
                              int32_t j, int64_t bx2, int64_t by2, const CMPRS_PairTrace& p2, bool neighbour)
{
    auto a = g1.getTrace(i, false);
    std::shared_ptr<Trace> b;
    {
        std::lock_guard<std::recursive_mutex> lock(g2.m_mutex);
        b = g2.getTrace(j, false);
    }
    if (!a || !b) return;
    ++NumberCrossCorrs;
    Correlator->computeCrossCorrelation(a->getSamples(), b->getSamples(), MaxLagNCOR, SubWindowsNCOR);
    Correlator->sort_events(MaxPicksNCOR, false);
    // Debug print from worker 1: its first correlation if that is a same-bin pair, and its 100th
    // if that is a neighbour pair. Both kinds share the one counter.
    if (Index == 1 && ((!neighbour && NumberCrossCorrs == 1) || (neighbour && NumberCrossCorrs == 100)))
        Correlator->print_events();
    if (Correlator->EventList.empty()) return;

    // The table rows depend on the pair and not on the event, so they are looked up once before
    // the loop. A negative row means the ID was not found.
    const int64_t shot1 = shot_row(p1.shotID), shot2 = shot_row(p2.shotID);
    const int64_t station1 = station_row(p1.stationID), station2 = station_row(p2.stationID);
    Table& buffer = *XcorrPickBuffer;
    for (const auto& e : Correlator->EventList) {
        const float lag = e.first;
        const float c = e.second;
        // The lag is in samples: a lag of 5 at an interval of 0.004 is a shift of 0.02. Both
        // limits are strict, so a value equal to the limit is rejected, and the negated form also
        // rejects NaN.
        if (!(MaxShiftNCOR > std::fabs(lag * AnalysisSampleInterval)) || !(c > MinCrossCorr_NCOR)) continue;
        // A pick of an unknown shot or station has no row to credit.
        if (shot1 < 0 || shot2 < 0 || station1 < 0 || station2 < 0) {
            ++m_unknownXcorr;
            continue;
        }
        // Counted after the filters, so the reported average covers accepted picks and not all
        // correlated pairs.
        SumXcorr += c;
        SumXcorrCount += 1.0;
        if (shot1 == shot2) ++PreparePicks_SameShot;
        if (station1 == station2) ++PreparePicks_SameStation;
        const uint64_t r = static_cast<uint64_t>(buffer.addRow());
        // Bins are stored relative to the lower corner: with MinBinX 100, bin 103 is written as 3.
        const int32_t v[] = {static_cast<int32_t>(shot1),    static_cast<int32_t>(station1),
                             static_cast<int32_t>(bx1 - MinBinX), static_cast<int32_t>(by1 - MinBinY),
                             static_cast<int32_t>(shot2),    static_cast<int32_t>(station2),
                             static_cast<int32_t>(bx2 - MinBinX), static_cast<int32_t>(by2 - MinBinY)};
        buffer.putInt32(r, 0, v[0]);
        buffer.putInt32(r, 1, v[1]);
        buffer.putInt32(r, 2, v[2]);
        buffer.putInt32(r, 3, v[3]);
        buffer.putFloat(r, 4, static_cast<float>(p1.offset));
        buffer.putInt32(r, 5, v[4]);
        buffer.putInt32(r, 6, v[5]);
        buffer.putInt32(r, 7, v[6]);
        buffer.putInt32(r, 8, v[7]);
        buffer.putFloat(r, 9, static_cast<float>(p2.offset));
        // The weight is the squared correlation with a floor, so a weak pick keeps some influence:
        // 0.5 gives 0.25, while 0.02 would give 0.0004 and is raised to 0.001.
        buffer.putFloat(r, 10, std::max(0.001f, c * c));
        buffer.putFloat(r, 11, lag * AnalysisSampleInterval);
        // Both ends of the pair are credited. When the two traces share a shot, that shot receives
        // the pick twice in both sum and count, which keeps its average consistent; the station
        // loop works the same way.
        for (const int64_t s : {shot1, shot2}) {
            ShotCorrSum[static_cast<int32_t>(s)] += c;
            ShotCorrCount[static_cast<int32_t>(s)] += 1.0;
        }
        for (const int64_t s : {station1, station2}) {
            StationCorrSum[static_cast<int32_t>(s)] += c;
            StationCorrCount[static_cast<int32_t>(s)] += 1.0;
        }
    }
}

// Expects m_pairA to hold the entries of g in trace order. Each trace is compared with later ones
// only, so a pair is met once: three traces give (0,1), (0,2) and (1,2).
void CMPRS_Thread::xcorr_same_bin(const std::shared_ptr<Gather>& g, int64_t binX, int64_t binY)
{
    const int32_t n = static_cast<int32_t>(m_pairA.size());
    std::vector<int32_t> partners;
    for (int32_t i = 0; i < n; ++i) {
        partners.clear();
        int32_t nearest = -1;
        double best = 0.0;
        for (int32_t j = i + 1; j < n; ++j) {
            if (same_point(m_pairA[i], m_pairA[j])) continue;
            const double d = separation(m_pairA[i], m_pairA[j]);
            if (d < MaxSep) partners.push_back(j);
            // The nearest candidate is tracked even beyond MaxSep, for the fallback below. On
            // equal distances the earlier trace stays.
            if (nearest < 0 || d < best) {
                nearest = j;
                best = d;
            }
        }
        // A trace with no partner inside MaxSep still gets one. With MaxSep 100 and separations of
        // 250 and 180, the trace at 180 is used. The last trace has no later candidate and adds
        // nothing.
        if (partners.empty() && nearest >= 0) partners.push_back(nearest);
        for (int32_t j : partners) xcorr_pair(*g, i, binX, binY, m_pairA[i], *g, j, binX, binY, m_pairA[j], false);
    }
}

// Pairs the traces in m_pairA with those of the neighbouring bins. Here others, NeighbourGathers,
// NeighbourBinX and NeighbourBinY are parallel lists, and index k must mean the same bin in all
// four.
void CMPRS_Thread::xcorr_neighbours(const std::shared_ptr<Gather>& g, int64_t binX, int64_t binY,
                                    const std::vector<const std::vector<CMPRS_PairTrace>*>& others)
{
    if (NeighbourGathers.empty()) return;
    const int32_t n = static_cast<int32_t>(m_pairA.size());
    std::vector<std::pair<size_t, int32_t>> partners;
    for (int32_t i = 0; i < n; ++i) {
        partners.clear();
        std::pair<size_t, int32_t> nearest{0, -1};
        double best = 0.0;
        for (size_t k = 0; k < others.size(); ++k)
            for (int32_t j = 0; j < static_cast<int32_t>(others[k]->size()); ++j) {
                const PairTrace& b = (*others[k])[static_cast<size_t>(j)];
                if (same_point(m_pairA[i], b)) continue;
                const double d = separation(m_pairA[i], b);
                if (d < MaxSep) partners.push_back({k, j});
                if (nearest.second < 0 || d < best) {
                    nearest = {k, j};
                    best = d;
                }
            }
        // The fallback takes one trace from all neighbours together, not one per neighbouring bin.
        if (partners.empty() && nearest.second >= 0) partners.push_back(nearest);
        for (const auto& [k, j] : partners)
            xcorr_pair(*g, i, binX, binY, m_pairA[i], *NeighbourGathers[k], j, NeighbourBinX[k], NeighbourBinY[k],
                       (*others[k])[static_cast<size_t>(j)], true);
    }
}

void CMPRS_Thread::prepare_xcorr_picks()
{
    // The radius is held to 1 to 3 and written back to the member, so later readers see the
    // limited value.
    BinSearchRadiusNCOR = std::min(3, std::max(1, BinSearchRadiusNCOR));
    const int32_t R = BinSearchRadiusNCOR;
    // Adding 0.5 before the cast rounds to the nearest sample: 0.031 at an interval of 0.004 is
    // 7.75, which becomes 8.
    MaxLagNCOR = static_cast<int32_t>(MaxShiftNCOR / AnalysisSampleInterval + 0.5);
    m_unknownXcorr = 0;
    if (!XcorrPickBuffer) {
        XcorrPickBuffer = std::make_shared<Table>("picks", 0);
        for (const auto& c : kXcorrColumns) XcorrPickBuffer->column_add(c.first, c.second);
    }
    // The bin extents of the input, as the set-up took them from it.
    const int64_t x0 = MinBinX, x1 = MaxBinX, y0 = MinBinY, y1 = MaxBinY;
    // Columns are dealt out in turn: with four threads, worker 1 takes x0+1, x0+5, x0+9 and so on,
    // so workers do not share a current column. The minimum of 1 keeps the loop advancing when
    // ThreadCount is 0.
    const int32_t step = std::max(1, ThreadCount);
    // The bins of the current column's reach, read once each: a bin read as
    // the current one serves the rows above it as a neighbour.
    struct Cached {
        std::shared_ptr<Gather> gather;
        std::vector<CMPRS_PairTrace> traces;
    };
    // A std::map keeps its elements in place when others are inserted. The reference to the
    // current bin and the pointers in others depend on that while fetch adds more bins.
    std::map<std::pair<int64_t, int64_t>, Cached> cache;
    const auto fetch = [&](int64_t bx, int64_t by) -> Cached& {
        const auto key = std::make_pair(bx, by);
        auto found = cache.find(key);
        if (found != cache.end()) return found->second;
        Cached c;
        c.gather = read_gather(bx, by);
        // An empty gather is cached as well, with an empty trace list, so it is not read again for
        // later rows.
        if (c.gather->traceCount() > 0) c.traces = pair_traces(*c.gather);
        return cache.emplace(key, std::move(c)).first->second;
    };
    std::vector<const std::vector<CMPRS_PairTrace>*> others;
    for (int64_t x = x0 + Index; x <= x1; x += step) {
        cache.clear();
        for (int64_t y = y0; y <= y1; ++y) {
            // Drops rows that no longer lie within reach: with R 2 and y 10, rows 8 to 10 stay.
            // Keys sort by column first, so the whole map is scanned. This must run before fetch
            // hands out references for this row.
            for (auto it = cache.begin(); it != cache.end();)
                it = it->first.second < y - R ? cache.erase(it) : std::next(it);
            Cached& current = fetch(x, y);
            const auto& g = current.gather;
            if (g->traceCount() >= 2) {
                m_pairA = current.traces;
                xcorr_same_bin(g, x, y);
                NeighbourGathers.clear();
                NeighbourBinX.clear();
                NeighbourBinY.clear();
                others.clear();
                // Looks only towards lower or equal x and y, so two bins are not paired a second
                // time from the other side. A radius of 1 gives three neighbours, a radius of 3
                // gives fifteen.
                for (int32_t j = -R; j <= 0; ++j)
                    for (int32_t k = -R; k <= 0; ++k) {
                        if (j == 0 && k == 0) continue;
                        Cached& n = fetch(x + j, y + k);
                        if (n.gather->traceCount() <= 2) continue;
                        NeighbourGathers.push_back(n.gather);
                        NeighbourBinX.push_back(x + j);
                        NeighbourBinY.push_back(y + k);
                        others.push_back(&n.traces);
                    }
                xcorr_neighbours(g, x, y, others);
            }
            // Tested between bins, so the buffer can exceed PickBlockRows by the picks of one bin.
            if (XcorrPickBuffer->row_count() > PickBlockRows) xcorr_flush();
        }
        if (Index == 0)
            std::cout << "CMPRS_Thread::prepare_xcorr_picks() "
                      << " Index " << Index << " x " << x << " of " << x1 << " NumBinY " << NumBinY
                      << " NumberCrossCorrs " << NumberCrossCorrs << " SumXcorrCount " << SumXcorrCount
                      << " xcorravg " << SumXcorr / (SumXcorrCount + 0.01) << std::endl;
    }
    cache.clear();
    // Writes the rows that did not fill a block; this has to come before the table header is
    // saved.
    xcorr_flush();
    NeighbourGathers.clear();
    if (XcorrPicks) XcorrPicks->header_save();
    std::cout << "CMPRS_Thread::prepare_xcorr_picks() "
              << " Index " << Index << " NumberCrossCorrs " << NumberCrossCorrs << " SumXcorrCount "
              << SumXcorrCount << " xcorravg " << SumXcorr / (SumXcorrCount + 0.01) << " PreparePicks_SameShot "
              << PreparePicks_SameShot << " PreparePicks_SameStation " << PreparePicks_SameStation << " NumBinX "
              << NumBinX << std::endl;
    // The local count is added to the shared notices once, at the end, not per pick.
    Notices->unknownIDs += m_unknownXcorr;
}

void ResidualStatics_Segy::prepare_xcorr_picks()
{
    if (!m_setUp) return;
    // The workers add to the notices, so these are cleared before the run and reported after it.
    Notices->reset();
    run_workers([](CMPRS_Thread& t) { t.prepare_xcorr_picks(); }, m_pauseMs);
    report_notices("ResidualStatics_Segy::prepare_xcorr_picks");

    int64_t total = 0;
    double sum = 0.0, count = 0.0;
    for (const auto& t : Threads) {
        if (t->XcorrPicks) total += t->XcorrPicks->m_totalRows;
        sum += t->SumXcorr;
        count += t->SumXcorrCount;
    }
    history();
    history("NCOR analysis - total picks: " + std::to_string(total));
    history("NCOR analysis - average cross correlation: " + format_c("%f", sum / count));

    // Sums and counts of all workers are merged before dividing, so each pick weighs the same.
    // Sums of 1.6 over 2 picks and 0.4 over 1 pick give 2.0 / 3 = 0.667, where averaging the two
    // means would give 0.6. The table row number is the map key.
    const auto average = [&](const std::shared_ptr<Table>& table, bool shots) {
        if (!table) return;
        const int32_t col = table->column_add("NCOR_AvgCorr", ColumnType::Double);
        for (int64_t u = 0; u < table->row_count(); ++u) {
            double s = 0.0, n = 0.0;
            for (const auto& t : Threads) {
                const auto& sums = shots ? t->ShotCorrSum : t->StationCorrSum;
                const auto& counts = shots ? t->ShotCorrCount : t->StationCorrCount;
                const auto found = sums.find(static_cast<int32_t>(u));
                if (found == sums.end()) continue;
                s += found->second;
                const auto c = counts.find(static_cast<int32_t>(u));
                if (c != counts.end()) n += c->second;
            }
            // The tiny term turns a row without picks into 0 instead of a division of zero by
            // zero.
            table->putDouble(static_cast<uint64_t>(u), col, s / (1e-10 + n));
        }
    };
    average(ShotTable, true);
    average(StationTable, false);
}

}  // namespace Tarnwick
