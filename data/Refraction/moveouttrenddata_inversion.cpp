// A moveout trend inverted into velocity-depth profiles, one per location,
// and those profiles interpolated in space.

#include "data/Refraction/moveouttrenddata.h"

#include "data/AANS/aans_profileinversion.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Refraction/moveouttrenddata_inversion";

// Upper limit asked of `worker_thread_count`; the calling thread takes one of these places.
constexpr unsigned kMaxWorkers = 16;

// The value limited to [low, high]; what is not a number gives `low`.
template <typename T>
T limited(T value, T low, T high)
{
    // The negated test is deliberate: a comparison with NaN is false, so NaN ends here instead of
    // passing through both limits.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

}  // namespace

// Old results are cleared first, so none of them survives an early return. Samples must all be
// added before `run`, and the results are read after it. Only members of this location are
// written, which lets several locations be inverted at the same time.
void MoveoutTrendData_Location::compute_inversion()
{
    m_modelledPicks.clear();
    Profile_Valid = false;
    Profile_Error = 0.0;
    m_deepestRayDepth = 0.0;
    if (m_nodeCount < 2 || !(m_maxDepth > 0.0) || !std::isfinite(m_maxDepth)) {
        VELMORA_REPORT("MoveoutTrendData_Location::compute_inversion node count " + std::to_string(m_nodeCount) +
                       " and depth " + std::to_string(m_maxDepth) + " give no profile");
        // Even without a result `m_profile` points to an array, of at least two nodes;
        // `Profile_Valid` is what tells that it holds no velocities.
        m_profile = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(m_nodeCount, 2)));
        return;
    }
    // A depth of 2000 with 100 nodes gives 20, so the last node lies at 1980, not at 2000.
    m_nodeSpacing = m_maxDepth / m_nodeCount;
    m_profile = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_nodeCount));

    AANS_ProfileInversion inversion(m_nodeCount, m_nodeSpacing);
    int32_t samples = 0;
    // Offsets are multiplied out from k, so rounding does not build up. Spacing 20 and a maximum
    // of 1000 give 46 samples, 100 to 1000. If five spacings exceed the maximum, the inversion
    // runs without samples.
    for (int64_t k = 5;; ++k) {
        const double x = static_cast<double>(k) * m_nodeSpacing;
        if (!(x <= m_maxInputOffset)) break;
        if (samples == kMaxInversionSamples) {
            VELMORA_REPORT("MoveoutTrendData_Location::compute_inversion sampled up to offset " +
                           std::to_string(x - m_nodeSpacing) + " of " + std::to_string(m_maxInputOffset));
            break;
        }
        // Time goes before offset in this call, the reverse of the order in `m_picks`.
        inversion.sample_add(10000.0, trend_time(x), x);
        ++samples;
    }
    inversion.run();

    Profile_Error = inversion.residual_mean();
    m_deepestRayDepth = inversion.depth_deepest();
    m_modelledPicks = inversion.picks_modelled();
    bool valid = !inversion.declined();
    const auto& slowness = inversion.slowness();
    // Tested in single precision because the division below uses it too: a slowness too small for
    // a float would become 0 there. NaN fails the test as well.
    for (int32_t j = 0; j < m_nodeCount && valid; ++j)
        if (!(static_cast<float>(slowness->get(j)) > 0.0f)) valid = false;
    // Velocities are written only once every node has passed, so a refused profile is never half
    // filled. A slowness of 0.5 gives 2000.
    if (valid)
        for (int32_t j = 0; j < m_nodeCount; ++j)
            m_profile->set(j, 1000.0 / static_cast<float>(slowness->get(j)));
    Profile_Valid = valid;
}

// Passes one set of settings to all locations before any thread starts. `m_profile` is only sized
// here; its values come from `interpolate_at`.
void MoveoutTrendData::compute_inversion(double maximumDepth, int32_t nodeCount)
{
    m_profileValid = false;
    m_nodeCount = limited<int32_t>(nodeCount, 10, 200);
    m_maxDepth = limited(maximumDepth, 10.0, 20000.0);
    m_nodeSpacing = m_maxDepth / m_nodeCount;
    m_profile = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_nodeCount));

    double maxInputOffset = 1000.0;
    // One common maximum serves all: if the longest location reaches 3400, the shorter ones are
    // sampled to 3400 too, on their extended last segment.
    for (const auto& location : m_list)
        if (location) maxInputOffset = std::max(maxInputOffset, std::max(100.0, location->offset_max()));
    std::vector<MoveoutTrendData_Location*> work;
    for (const auto& location : m_list) {
        if (!location) continue;
        location->m_maxInputOffset = maxInputOffset;
        location->m_nodeCount = m_nodeCount;
        location->m_maxDepth = m_maxDepth;
        // Plain pointers, owned by `m_list`, which must stay unchanged until the threads are
        // joined. A location may appear in the list only once, or two threads could write to it
        // together.
        work.push_back(location.get());
    }

    // The locations are independent: a pool of workers and this thread take
    // them one by one, so a worker that cannot start leaves its share to the
    // others.
    std::atomic<size_t> next{0};
    const auto drain = [&work, &next]() {
        // The atomic increment hands each index to exactly one thread.
        for (size_t i = next++; i < work.size(); i = next++) work[i]->compute_inversion();
    };
    const size_t workers = std::min<size_t>(worker_thread_count(kMaxWorkers), work.size());
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(drain);
        } catch (const std::system_error& e) {
            VELMORA_REPORT("MoveoutTrendData::compute_inversion: a worker thread could not start (" +
                           std::string(e.what()) + "), going on with " + std::to_string(threads.size() + 1));
            break;
        }
    }
    drain();
    // The threads use `work` and `next` by reference, so all must end before these locals go.
    for (auto& thread : threads) thread.join();
}

bool MoveoutTrendData::interpolate_at(double x, double y)
{
    // A stored spacing of 10 or more is reused, also when locations have changed since it was
    // computed.
    if (m_meanSpacing < 10.0) location_spacing_mean();
    m_interpolationX = x;
    m_interpolationY = y;
    m_profileValid = false;
    if (!m_profile) return false;
    // Locations on one spot would give no spacing to weigh by.
    const double b = std::max(m_meanSpacing, 1.0);
    const double b2 = b * b;
    // The array collects the weighted sums, so it starts from 0; it also stays 0 when no location
    // qualifies.
    m_profile->fill(0.0);
    const int32_t n = static_cast<int32_t>(m_profile->length);
    double weights = 1e-30;
    int32_t counted = 0;
    for (const auto& location : m_list) {
        // The length test keeps the node loop inside profiles that were inverted alone with
        // another node count.
        if (!location || !location->m_profile || !location->Profile_Valid ||
            location->m_profile->length != static_cast<uint64_t>(m_nodeCount))
            continue;
        const double dy = y - location->m_y;
        const double dx = x - location->m_x;
        // With b = 500 the weight is 1 at the location, 0.5 at a distance of 500 and 0.2 at 1000.
        // Velocities 2000 and 3000 weighted 1 and 0.5 give about 2333.
        const double w = b2 / (dy * dy + dx * dx + b2);
        for (int32_t j = 0; j < n; ++j) m_profile->m_data[j] += w * location->m_profile->m_data[j];
        weights += w;
        ++counted;
    }
    if (counted == 0) return false;
    for (int32_t j = 0; j < n; ++j) m_profile->m_data[j] /= weights;
    m_profileValid = true;
    return true;
}

}  // namespace Tarnwick
