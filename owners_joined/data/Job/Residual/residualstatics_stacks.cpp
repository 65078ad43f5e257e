// Gather preparation and the CMP stacks of the residual statics job.

#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"

#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

// The slot of a header, added when missing (under the gather's mutex).
int32_t slotOf(Gather& g, const char* table, const char* column, int32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
    return g.headerIndexAdd(table, column, type);
}

// The slot of an existing header, or -1.
int32_t existingSlot(Gather& g, const char* table, const char* column)
{
    std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
    // The test and the lookup share one lock, so the header cannot change between them through
    // code that takes the same mutex.
    return g.headerExists(table, column) ? g.headerIndex(table, column) : -1;
}

}  // namespace

// ============================================================================
// Gather preparation
// ============================================================================

void CMPRS_Base::taper_create()
{
    const int32_t n = NumWindowSamples;
    // The taper depends on the window length alone, so it is rebuilt only when that changes.
    if (Taper && static_cast<int32_t>(Taper->length) == n) return;
    Taper = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(n, 1)));
    Taper->fill(1.0f);
    // Seven samples at either end ramp through 0.05, 0.20, 0.35, 0.50, 0.65, 0.80 and 0.95; the
    // samples between stay at 1. The index tests keep very short windows inside the array.
    for (int32_t i = 0; i <= 6; ++i) {
        const float v = 0.05f + 0.15f * static_cast<float>(i);
        if (i < n) Taper->m_data[i] = v;
        if (n - 1 - i >= 0) Taper->m_data[n - 1 - i] = v;
    }
}

// Changes the gather in place and returns the same pointer: traces outside the offset range go,
// the rest are resampled to the analysis window and tapered, and their shot and station keys are
// recorded. A null gather is returned as it is, and one left without traces is returned before any
// resampling.
std::shared_ptr<Gather> CMPRS_Base::prepare_gather(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return gather;
    // The range filter reads the Offset header, so the offsets have to be computed first. The
    // trace count is taken after the filter because the filter can lower it.
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    gather->keepHeaderRange(Hdr::Trace, Hdr::Offset, MinOffset, MaxOffset);
    const int32_t count = gather->traceCount();
    if (count == 0) return gather;
    taper_create();
    if (!Interpolator) Interpolator = std::make_shared<CubicArrayInterpolator1D>();

    const int32_t n = NumWindowSamples;
    auto resampled = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        auto samples = t.getSamples();
        // A trace with fewer than four samples, or none, becomes a zero trace of full window
        // length. It stays in the gather and still enters the patterns below.
        if (samples && samples->length >= 4) {
            // The trace's time shift is folded into the start time: a start of 0.1 and a shift of
            // 0.02 place the first input sample at 0.12.
            Interpolator->set_values(samples->m_data, static_cast<int32_t>(samples->length),
                                     t.m_startTime + t.m_timeShift, t.m_sampleInterval);
            Interpolator->fill_values(resampled->m_data, static_cast<uint64_t>(n), static_cast<float>(MinTime),
                                      AnalysisSampleInterval);
        } else {
            resampled->fill(0.0f);
        }
        for (int32_t k = 0; k < n; ++k) resampled->m_data[k] *= Taper->m_data[k];
        // The working samples carry the polarity already: kept as they are.
        t.storeWorkingSamples(resampled);
        // The timing has to describe the new samples. The shift is already in them, so leaving
        // m_timeShift set would let it be applied a second time.
        t.m_startTime = static_cast<float>(MinTime);
        t.m_timeShift = 0.0f;
        t.m_sampleInterval = AnalysisSampleInterval;
        t.resetInterpolator();
        // All traces now share one time axis, so the gather's own values are set once, with the
        // first trace.
        if (i == 0) {
            gather->m_startTime = static_cast<float>(MinTime);
            gather->m_samplesPerTrace = n;
            gather->m_sampleInterval = AnalysisSampleInterval;
        }
    }

    const int32_t hShot = existingSlot(*gather, Hdr::Shot, Hdr::ShotID);
    const int32_t hStation = existingSlot(*gather, Hdr::Station, Hdr::StationID);
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Traces without the header get -9999 and so collect under one common key.
        const int32_t shot = hShot >= 0 ? t.getHeaderInt(hShot) : -9999;
        const int32_t station = hStation >= 0 ? t.getHeaderInt(hStation) : -9999;
        // Each trace is entered twice, under its shot and under its station. Shot 12 with station
        // 40 adds the pair (12, 40) to ShotPatterns[12] and to StationPatterns[40]. ShotKeys and
        // StationKeys grow together, so equal positions belong to the same trace. Entries from
        // earlier gathers are kept.
        for (auto* patterns : {&ShotPatterns, &StationPatterns}) {
            const int32_t key = patterns == &ShotPatterns ? shot : station;
            auto& p = (*patterns)[key];
            if (!p) {
                p = std::make_shared<CMPRS_Pattern>();
                p->Key = key;
            }
            p->ShotKeys.push_back(shot);
            p->StationKeys.push_back(station);
        }
    }
    return gather;
}

// ============================================================================
// Stack generation
// ============================================================================

void ResidualStatics_Segy::generate_stacks(bool mixPilot, bool jointMode)
{
    // Runs the workers, merges their stacks into the job's own and reports the power of each.
    // Nothing happens before set-up or while the list of stacks is incomplete.
    if (!m_setUp || Stacks.size() < static_cast<size_t>(kStacks)) return;
    ++StackGenerations;
    Notices->reset();
    // Set before the workers start, as their generate_stacks reads it to choose between the two
    // stacking methods.
    for (const auto& t : Threads) t->StackMode = jointMode;
    run_workers([](CMPRS_Thread& t) { t.generate_stacks(); }, m_pauseMs);
    report_notices("ResidualStatics_Segy::generate_stacks");

    // The job's stacks and counts are emptied first because the merge adds counts to what is
    // there. Each worker fills its own bin columns and leaves the others at 0, so adding the count
    // arrays gives the true count per bin.
    clear_stacks();
    BinCounts[0]->fill(0);
    for (const auto& t : Threads) {
        BinCounts[0]->add(t->BinCounts[0]);
        for (int s = 0; s < kStacks; ++s) Stacks[s]->copy_traces_from(t->Stacks[s]);
    }
    const double raw = Stacks[rss_raw]->mean_power();
    const double pilotStatics = Stacks[rss_pilot_statics]->mean_power();
    const double pilotAll = Stacks[rss_pilot_all]->mean_power();
    const double xcorrStatics = Stacks[rss_xcorr_statics]->mean_power();
    const double xcorrAll = Stacks[rss_xcorr_all]->mean_power();
    // The history lines depend on JointInversion, not on the jointMode argument; the console line
    // below is printed either way.
    if (!JointInversion) {
        // A raw stack without power gives ratios of 0, not of infinity.
        const auto ratio = [raw](double p) { return raw > 0.0 ? p / raw : 0.0; };
        history();
        history("Stack power, input gathers: " + format_c("%f", raw));
        history("Power ratio, pilot, no offset term: " + format_c("%f", ratio(pilotStatics)));
        history("Power ratio, pilot, with offset term: " + format_c("%f", ratio(pilotAll)));
        history("Power ratio, NCOR, no offset term: " + format_c("%f", ratio(xcorrStatics)));
        history("Power ratio, NCOR, with offset term: " + format_c("%f", ratio(xcorrAll)));
    }
    std::cout << "ResidualStatics_Segy::generate_stacks() "
              << " rss_raw " << raw << " rss_pilot_statics " << pilotStatics << " rss_pilot_all " << pilotAll
              << " rss_xcorr_statics " << xcorrStatics << " rss_xcorr_all " << xcorrAll << std::endl;
    // Smoothing comes after the powers were measured, so the reported ratios describe the
    // unsmoothed stack.
    if (mixPilot) Stacks[rss_pilot_all]->smooth_weighted(3, BinCounts[0]);
}

void CMPRS_Thread::generate_stacks()
{
    if (StackMode) {
        generate_stacks_joint();
        return;
    }
    // trace_add accumulates, so the results of an earlier run must be cleared first.
    clear_stacks();
    BinCounts[0]->fill(0);
    if (!Interpolator) Interpolator = std::make_shared<CubicArrayInterpolator1D>();
    const int32_t n = NumWindowSamples;
    const float dt = AnalysisSampleInterval;
    auto work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    int64_t unknown = 0;
    // Columns are shared out by worker index: with MinBinX 100 and three threads, worker 2 takes
    // 102, 105, 108 and so on. No two workers stack the same bin.
    for (int64_t binX = MinBinX + Index; binX <= MaxBinX; binX += ThreadCount) {
        for (int64_t binY = MinBinY; binY <= MaxBinY; ++binY) {
            int32_t ix, iy;
            bin_index(binX, binY, ix, iy);
            auto g = read_gather(binX, binY);
            const int32_t count = g->traceCount();
            if (count == 0) continue;
            const int32_t hShot = slotOf(*g, Hdr::Shot, Hdr::ShotID, 3);
            const int32_t hStation = slotOf(*g, Hdr::Station, Hdr::StationID, 3);
            const int32_t hOffset = slotOf(*g, Hdr::Trace, Hdr::Offset, 6);
            BinCounts[0]->set(ix, iy, count);
            for (int32_t i = 0; i < count; ++i) {
                Trace& t = *g->getTrace(i, false);
                auto samples = t.getSamples();
                // trace_add is given a bare pointer without a length, so a trace that does not
                // match the window length is left out.
                if (!samples || static_cast<int32_t>(samples->length) != n) continue;
                // Time zero is the start of the window here, not MinTime. The start times passed
                // to fill_values below are therefore plain shifts.
                Interpolator->set_values(samples->m_data, n, 0.0f, dt);
                Stacks[rss_raw]->trace_add(ix, iy, samples->m_data);
                const int64_t shotRow = shot_row(t.getHeaderInt64(hShot));
                const int64_t stationRow = station_row(t.getHeaderInt64(hStation));
                // An unknown shot or station adds no static of its own.
                if (shotRow < 0 || stationRow < 0) ++unknown;
                // The offset is scaled by 0.001 before squaring, so the scalar in the offset term
                // applies to that unit: 2000 becomes 2.0 and its square 4.
                const double x = t.getHeader(hOffset) * 0.001;
                if (ComputeNcorr) {
                    // The sum is negated because it is used as the time of the first output
                    // sample. Statics of 0.010 and 0.006 give -0.016, so output sample k reads the
                    // input at k * dt - 0.016 and an event moves 0.016 later.
                    const double s =
                        -(shot_value(rs1d_xcorr_static, shotRow) + station_value(rs1d_xcorr_static, stationRow));
                    Interpolator->fill_values(work->m_data, static_cast<uint64_t>(n), static_cast<float>(s), dt);
                    Stacks[rss_xcorr_statics]->trace_add(ix, iy, work->m_data);
                    // Adds the offset term of this bin to the same shift: with x 2.0 and a scalar
                    // of 0.002, the term is 0.008 and -0.016 becomes -0.024.
                    const double s2 = s - x * x * ListArray2D[rs2d_xcorr_scalar]->get(ix, iy);
                    Interpolator->fill_values(work->m_data, static_cast<uint64_t>(n), static_cast<float>(s2), dt);
                    Stacks[rss_xcorr_all]->trace_add(ix, iy, work->m_data);
                }
                // The pilot stacks are built whether or not ComputeNcorr is set, with the same
                // sign rule as the NCOR ones. The interpolator still holds the original samples,
                // so the shifts of the two solutions do not add up.
                const double s =
                    -(shot_value(rs1d_pilot_static, shotRow) + station_value(rs1d_pilot_static, stationRow));
                Interpolator->fill_values(work->m_data, static_cast<uint64_t>(n), static_cast<float>(s), dt);
                Stacks[rss_pilot_statics]->trace_add(ix, iy, work->m_data);
                const double s2 = s - x * x * ListArray2D[rs2d_pilot_scalar]->get(ix, iy);
                Interpolator->fill_values(work->m_data, static_cast<uint64_t>(n), static_cast<float>(s2), dt);
                Stacks[rss_pilot_all]->trace_add(ix, iy, work->m_data);
            }
        }
    }
    Notices->unknownIDs += unknown;
}

// Reached through generate_stacks when StackMode is set. It fills the raw stack and
// rss_pilot_statics and leaves the remaining stacks cleared. No offset term is applied, so the
// Offset header is not needed here.
void CMPRS_Thread::generate_stacks_joint()
{
    clear_stacks();
    BinCounts[0]->fill(0);
    if (!Interpolator) Interpolator = std::make_shared<CubicArrayInterpolator1D>();
    const int32_t n = NumWindowSamples;
    const float dt = AnalysisSampleInterval;
    auto work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    int64_t unknown = 0;
    for (int64_t binX = MinBinX + Index; binX <= MaxBinX; binX += ThreadCount) {
        for (int64_t binY = MinBinY; binY <= MaxBinY; ++binY) {
            int32_t ix, iy;
            bin_index(binX, binY, ix, iy);
            auto g = read_gather(binX, binY);
            const int32_t count = g->traceCount();
            if (count == 0) continue;
            const int32_t hShot = slotOf(*g, Hdr::Shot, Hdr::ShotID, 3);
            const int32_t hStation = slotOf(*g, Hdr::Station, Hdr::StationID, 3);
            BinCounts[0]->set(ix, iy, count);
            for (int32_t i = 0; i < count; ++i) {
                Trace& t = *g->getTrace(i, false);
                auto samples = t.getSamples();
                if (!samples || static_cast<int32_t>(samples->length) != n) continue;
                Interpolator->set_values(samples->m_data, n, 0.0f, dt);
                Stacks[rss_raw]->trace_add(ix, iy, samples->m_data);
                const int64_t shotRow = shot_row(t.getHeaderInt64(hShot));
                const int64_t stationRow = station_row(t.getHeaderInt64(hStation));
                if (shotRow < 0 || stationRow < 0) ++unknown;
                const double s = shot_value(rs1d_vns_static, shotRow) + station_value(rs1d_vns_static, stationRow);
                Interpolator->fill_values(work->m_data, static_cast<uint64_t>(n), static_cast<float>(s), dt);
                // The joint result goes into the pilot statics slot, so the merge and the power
                // output handle it without a slot of its own.
                Stacks[rss_pilot_statics]->trace_add(ix, iy, work->m_data);
            }
        }
    }
    // Added once per worker after its last bin, as in the other stacking method.
    Notices->unknownIDs += unknown;
}

}  // namespace Tarnwick
