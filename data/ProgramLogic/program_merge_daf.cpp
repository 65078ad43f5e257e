// Shot and station gathers of a merge after digital array forming, with the
// cache of the gathers read for the last array.

#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/digitalarrayforming.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge_daf";

// Radius and offsets may move this far and still reuse the cached gathers.
constexpr double kCacheTolerance = 1.0;
// The fewest workers of an array-forming run.
constexpr int32_t kMinFormingThreads = 16;

// Moves `start` up to now, so successive calls with one timer give the lengths of successive
// stages without overlap.
int64_t msSince(std::chrono::steady_clock::time_point& start)
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    start = now;
    return ms;
}

// Not a number counts as a change.
bool moved(double a, double b)
{
    // With 100.0 as the earlier value, 101.0 still reuses the cache and 101.5 does not. The
    // negated `<=` is needed because a comparison with not a number is false.
    return !(std::fabs(a - b) <= kCacheTolerance);
}

// The trace count is taken once before the loop, so `work` must not add or remove traces.
void forEachTrace(const std::shared_ptr<Gather>& gather, const std::function<void(Trace&)>& work)
{
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) work(*gather->getTrace(i, false));
}

}  // namespace

// The gather of `id` and those of its nearest neighbours are taken from the cache or read, given
// moveout and elevation times on their traces, and handed to DigitalArrayForming with the centre
// as m_formed. The stage times become trace headers of the centre, and this call's gathers replace
// the cache. A refused velocity or an empty centre gives a new empty gather, not null.
std::shared_ptr<Gather> Program_Merge::gather_daf(int64_t id, const std::string& plane, int32_t count,
                                                  int32_t tracesPerArray, double radius, int32_t linearMoveout,
                                                  double moveoutVelocity, double minOffset, double maxOffset,
                                                  bool elevation, double replacementVelocity,
                                                  bool polarityIntoSamples)
{
    // Held for the whole call; `gather` below locks the same mutex again, which a recursive mutex
    // allows.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool linear = linearMoveout != 0;
    // A velocity in use must be positive: the times divide by it.
    if (linear && !(moveoutVelocity > 0.0)) {
        VELMORA_REPORT("Program_Merge::gather_daf moveout velocity is not positive: " +
                       std::to_string(moveoutVelocity));
        // Returning before the remembered settings are replaced keeps the cache and its settings
        // matched.
        return std::make_shared<Gather>();
    }
    if (elevation && !(replacementVelocity > 0.0)) {
        VELMORA_REPORT("Program_Merge::gather_daf replacement velocity is not positive: " +
                       std::to_string(replacementVelocity));
        return std::make_shared<Gather>();
    }

    // Compares the settings that decide which gathers are read and which traces stay in them. The
    // velocities and `tracesPerArray` are left out: the times are computed afresh on cached
    // gathers too, and the array size matters only to the forming.
    const bool stale = plane != m_daf_plane || count != m_daf_count || moved(radius, m_daf_radius) ||
                       moved(minOffset, m_daf_min_offset) || moved(maxOffset, m_daf_max_offset);
    m_daf_plane = plane;
    m_daf_count = count;
    m_daf_radius = radius;
    m_daf_min_offset = minOffset;
    m_daf_max_offset = maxOffset;
    if (stale) m_daf_prior_map.clear();

    auto timer = std::chrono::steady_clock::now();
    std::map<int64_t, std::shared_ptr<Gather>> local;
    const auto cached = [this](int64_t key) -> std::shared_ptr<Gather> {
        const auto it = m_daf_prior_map.find(key);
        return it == m_daf_prior_map.end() ? nullptr : it->second;
    };
    // Offsets are computed here because `gather` does so only when m_gather_postprocess is set,
    // and they must exist before the traces are cut to the offset range.
    const auto read = [&](int64_t key) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> headerNames;
        gather(g, key, plane, true, headerNames, true);
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        g->keepHeaderRange(Hdr::Trace, Hdr::Offset, minOffset, maxOffset);
        return g;
    };

    std::shared_ptr<Gather> centre = cached(id);
    if (!centre) {
        centre = read(id);
        if (polarityIntoSamples) {
            forEachTrace(centre, [](Trace& t) { t.setSampleArray(t.getSamples()); });
            centre->applyPolarity();
        }
    }
    // The centre itself goes to the forming and on to the caller; this copy stands for it among
    // the inputs and in the cache.
    local[id] = centre->copy();

    const std::shared_ptr<Table> table = plane == Hdr::Shot ? shots_owned() : stations_owned();
    if (table) {
        // `count` includes the centre: 5 asks for 4 neighbours, and 1 or less asks for none.
        const int32_t neighbours = count > 1 ? count - 1 : 0;
        const auto nearest = table->closest_elements(id, neighbours, radius);
        for (const auto& element : nearest->m_elements) {
            const int64_t key = element.first;
            // Keeps the centre's copy from being replaced should the table return `id` itself.
            if (local.count(key)) continue;
            const auto known = cached(key);
            local[key] = known ? known : read(key);
        }
    }
    const int64_t loadMs = msSince(timer);

    // Moveout. An unused velocity gives time 0, so no stale time of an
    // earlier call survives in a cached gather.
    if (linear) {
        const auto moveout = [&](const std::shared_ptr<Gather>& g) {
            const int32_t offset = GatherDictionary::findIndex(g, Hdr::Trace, Hdr::Offset, 6);
            // An offset of 1000 at velocity 2000 gives -500.
            forEachTrace(g, [&](Trace& t) { t.m_dafMoveoutTime = -1000.0 * t.getHeader(offset) / moveoutVelocity; });
        };
        // `local` holds only the centre's copy, so the centre needs a pass of its own.
        moveout(centre);
        for (const auto& entry : local) moveout(entry.second);
    } else {
        const auto trend = [&](const std::shared_ptr<Gather>& g) {
            if (m_moveoutTrend) m_moveoutTrend->gather_populate(g, true, false, false, false);
            forEachTrace(g, [](Trace& t) {
                t.m_timeShift = 0.0f;
                t.m_dafMoveoutTime = 0.0;
            });
        };
        for (const auto& entry : local) trend(entry.second);
        trend(centre);
    }
    const auto elevationTimes = [&](const std::shared_ptr<Gather>& g) {
        const int32_t shot = GatherDictionary::findIndex(g, Hdr::Shot, Hdr::Elevation, 6);
        const int32_t station = GatherDictionary::findIndex(g, Hdr::Station, Hdr::Elevation, 6);
        forEachTrace(g, [&](Trace& t) {
            // An elevation of 50 at velocity 1000 gives -50. Without `elevation` the division is
            // not reached, so a velocity of 0 does no harm.
            t.m_dafShotElevationTime = elevation ? -1000.0 * t.getHeader(shot) / replacementVelocity : 0.0;
            t.m_dafStationElevationTime = elevation ? -1000.0 * t.getHeader(station) / replacementVelocity : 0.0;
        });
    };
    elevationTimes(centre);
    for (const auto& entry : local) elevationTimes(entry.second);
    const int64_t moveoutMs = msSince(timer);

    DigitalArrayForming forming;
    forming.m_log = !VelmoraAppData::instance().m_mpiFlag;
    // hardware_concurrency may return 0 when the number is unknown. A result of 8 is raised to 16,
    // while 32 stays 32.
    forming.m_threadCount =
        std::max(static_cast<int32_t>(std::thread::hardware_concurrency()), kMinFormingThreads);
    forming.m_kind = plane;
    forming.m_searchDistance = radius;
    forming.m_neighbours = tracesPerArray;
    forming.m_inputs = local;
    forming.m_formed = centre;
    forming.m_elevation = elevation;
    const bool print = forming.m_log;
    forming.start_new();
    const int64_t formingMs = msSince(timer);
    if (print) std::cout << "Program_Merge::gather_daf set headers " << id << std::endl;

    // Leaves before the cache is refilled: the map keeps what the staleness check left in it, and
    // gathers read in this call are dropped.
    if (centre->traceCount() == 0) {
        std::cout << "Program_Merge::gather_daf EMPTY GATHER " << id << std::endl;
        return std::make_shared<Gather>();
    }
    std::cout << "Program_Merge::gather_daf set headers a " << id << std::endl;
    centre->headerSetSequence(Hdr::Trace, "DAF_TimeLoad", loadMs, 0);
    std::cout << "Program_Merge::gather_daf set headers b " << id << std::endl;
    centre->headerSetSequence(Hdr::Trace, "DAF_TimeMoveout", moveoutMs, 0);
    std::cout << "Program_Merge::gather_daf set headers c " << id << std::endl;
    centre->headerSetSequence(Hdr::Trace, "DAF_TimeDAF", formingMs, 0);

    std::cout << "Program_Merge::gather_daf call m_daf_prior_map.clear(); " << std::endl;
    // Only this call's gathers are kept, so the cache does not grow from array to array, while a
    // next centre close by finds the shared neighbours in it.
    m_daf_prior_map.clear();
    std::cout << "Program_Merge::gather_daf call m_daf_prior_map[mg.first] = mg.second;; " << std::endl;
    for (const auto& entry : local) m_daf_prior_map[entry.first] = entry.second;
    std::cout << "Program_Merge::gather_daf return " << std::endl;
    return centre;
}

}  // namespace Tarnwick
