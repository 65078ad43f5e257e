// A moveout trend applied to gathers: trend times and velocities into trace
// headers, traces shifted by the trend, windows cut around it.

#include "data/Refraction/moveouttrenddata.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Refraction/moveouttrenddata_gathers";

// A single column missing among these four is enough for a false answer.
bool gather_has_positions(Gather& gather)
{
    return gather.headerExists(Hdr::Shot, Hdr::Easting) && gather.headerExists(Hdr::Shot, Hdr::Northing) &&
           gather.headerExists(Hdr::Station, Hdr::Easting) && gather.headerExists(Hdr::Station, Hdr::Northing);
}

}  // namespace

// For each trace, `trend_velocity_at` is asked once per position in use, and times and velocities
// are averaged separately. With 100 ms at the station and 140 ms at the shot, the trace gets
// Trend_Time 120 and its shift falls by 120 ms.
void MoveoutTrendData::gather_populate(const std::shared_ptr<Gather>& gather, bool useCdp, bool useShot,
                                       bool useStation, bool updateRadius)
{
    // With at least one pick present, the -9999 that stands for "no picks" cannot enter the means
    // below.
    if (location_count() == 0 || !gather) return;
    // Offsets, azimuths and the midpoint come from the shot and station
    // positions: a gather without them is left as it is.
    if (!gather_has_positions(*gather)) return;
    // Fewer than two locations give a spacing of 0, which becomes 200; 450 stays as it is and
    // 25000 becomes 10000. The new radius stays in the trend for later calls.
    if (updateRadius) m_radius = std::clamp(location_spacing_min(), 200.0, 10000.0);
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    if (!gather->headerExists(Hdr::Trace, Hdr::Distance)) return;

    const int32_t hVelocity = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Velocity, 6);
    const int32_t hTrendVelocity = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Trend_Velocity, 6);
    const int32_t hTrendTime = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Trend_Time, 6);
    const int32_t hDistance = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Distance, 6);
    const int32_t hAzimuth = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Azimuth, 6);

    // The positions in use, in the order midpoint, station, shot.
    struct Position {
        int32_t x;
        int32_t y;
    };
    std::vector<Position> positions;
    // A position whose flag is set but whose columns are missing is dropped without a report, and
    // the mean is then taken over the others.
    const auto use = [&](bool flag, const char* table, const char* xColumn, const char* yColumn) {
        const int32_t x = gather->headerIndex(table, xColumn);
        const int32_t y = gather->headerIndex(table, yColumn);
        if (flag && x >= 0 && y >= 0) positions.push_back({x, y});
    };
    use(useCdp, Hdr::Trace, Hdr::CdpX, Hdr::CdpY);
    use(useStation, Hdr::Station, Hdr::Easting, Hdr::Northing);
    use(useShot, Hdr::Shot, Hdr::Easting, Hdr::Northing);
    // Also keeps the divisions by `positions.size()` below from dividing by 0. The offsets, and
    // the radius if asked for, have already been updated here.
    if (positions.empty()) return;

    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double offset = trace->getHeader(hDistance);
        const double azimuth = trace->getHeader(hAzimuth);
        double time = 0.0;
        double velocity = 0.0;
        for (const Position& p : positions) {
            const double x = trace->getHeader(p.x);
            const double y = trace->getHeader(p.y);
            double t = 0.0;
            double v = 0.0;
            trend_velocity_at(x, y, offset, azimuth, t, v);
            time += t;
            velocity += v;
        }
        time /= static_cast<double>(positions.size());
        velocity /= static_cast<double>(positions.size());
        // The shift is added to what the trace already carries, so a second call on the same
        // gather shifts it twice.
        trace->m_timeShift += static_cast<float>(-time);
        trace->setHeader(hVelocity, velocity);
        trace->setHeader(hTrendVelocity, velocity);
        trace->setHeader(hTrendTime, time);
    }
}

// Uses the picks of this one location for every trace, wherever the trace lies, so no shot or
// station test is made here. As in `gather_populate`, shifts add up over repeated calls.
void MoveoutTrendData_Location::gather_apply(const std::shared_ptr<Gather>& gather) const
{
    if (m_picks.empty() || !gather) return;
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    if (!gather->headerExists(Hdr::Trace, Hdr::Distance)) return;
    const int32_t hDistance = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Distance, 6);
    const int32_t hAzimuth = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Azimuth, 6);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        trace->m_timeShift += static_cast<float>(-trend_time(trace->getHeader(hDistance), trace->getHeader(hAzimuth)));
    }
}

// Traces are handled one at a time: trend time, resampling, then pick headers. As an example, a
// trend time of 800 ms with `windowStart` -100 and 50 samples cuts out the times 700 to 896 ms.
void MoveoutTrendData::gather_window(const std::shared_ptr<Gather>& gather, double windowStart, int32_t sampleCount)
{
    if (location_count() == 0 || !gather || sampleCount < 1) return;

    // Slots are gathered once for the whole gather. If Pick_Back3 is already a column it is among
    // them, but the loop writes its final value after the picks have been moved.
    std::vector<int32_t> picks;
    for (const auto& entry : gather->m_dictionary->m_entries)
        if (entry && entry->m_table == Hdr::Trace && entry->m_column.compare(0, 4, "Pick") == 0)
            picks.push_back(entry->m_index);

    auto output = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(sampleCount));
    CubicArrayInterpolator1D interpolator;
    Gather_Iterator it(gather);
    const int32_t hBack = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Pick_Back3, 6);
    int64_t shortTraces = 0;
    // The window's samples are 4 ms apart.
    constexpr float kWindowInterval = 4.0f;
    gather->m_sampleInterval = kWindowInterval;
    gather->m_samplesPerTrace = sampleCount;
    while (it.next()) {
        Trace& trace = *it.m_trace;
        const double w = trend_at(it.m_midpointEasting, it.m_midpointNorthing, it.m_distance, it.m_azimuth);
        const auto samples = trace.getSamples();
        if (samples && samples->length >= 4) {
            // Starting the trace's time axis at -w puts the trend time at 0, so reading from
            // `windowStart` onwards follows the trend. The trace's own sample interval is needed
            // here, hence it is replaced only afterwards.
            interpolator.set_values(samples->m_data, static_cast<int32_t>(samples->length), static_cast<float>(-w),
                                    trace.m_sampleInterval);
            interpolator.fill_array(output, static_cast<float>(windowStart), kWindowInterval);
        } else {
            ++shortTraces;
            // The array is shared by all turns of the loop and may still hold the window of the
            // trace before.
            output->fill(0.0f);
        }
        trace.setSampleArray(output);
        trace.m_sampleInterval = kWindowInterval;
        for (int32_t slot : picks) {
            const double pick = trace.getHeader(slot);
            // With w = 800 and `windowStart` = -100, a pick at 850 becomes 150, its time within
            // the window; a pick at 10 or less becomes -9999.
            trace.setHeader(slot, pick > 10.0 ? pick - w - windowStart : -9999.0);
        }
        // This is the time of the window's first sample before the cut, 700 in the example: added
        // to a moved pick of 150 it gives back 850.
        trace.setHeader(hBack, windowStart + w);
        trace.setFlag(Hdr::PickModified, true);
        trace.m_startTime = 0.0f;
        // Comes last, when samples, interval and start time all have their new values.
        trace.resetInterpolator();
    }
    // Counted in the loop and reported here, so a gather full of short traces gives one message.
    if (shortTraces > 0)
        VELMORA_REPORT("MoveoutTrendData::gather_window " + std::to_string(shortTraces) +
                       " traces of fewer than 4 samples windowed as zeros");
}

}  // namespace Tarnwick
