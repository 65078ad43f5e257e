// The volume interpolation of VIC_PickCollection.
#include "data/Velocity/velocity_ic.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

constexpr int32_t kFillRadius = 8;
constexpr int32_t kSmoothRadius = 6;

}  // namespace

// Gives null without a grid, samples, a "Valid" mask or any cell. Otherwise the picks of each
// location are sampled at `count` times, spread over the grid by the interpolator and written into
// the traces of the valid cells.
std::shared_ptr<Partial3D_Float> VIC_PickCollection::interpolate_volume(const std::string& pickType, float time0,
                                                                        float digi, int32_t count,
                                                                        const std::shared_ptr<Grid3D>& grid,
                                                                        int32_t workers)
{
    if (!grid || count <= 0) return nullptr;
    const auto validIt = grid->m_mapArrayBool2D.find("Valid");
    if (validIt == grid->m_mapArrayBool2D.end() || !validIt->second) return nullptr;
    const auto& valid = validIt->second;
    const int32_t I0 = grid->minInline();
    const int32_t NI = grid->inlineCount();
    const int32_t C0 = grid->minCrossline();
    const int32_t NC = grid->crosslineCount();
    if (NI <= 0 || NC <= 0) return nullptr;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Measured from the start of the call, so the printed times are running totals; the cost of
    // one step is the difference between two lines.
    auto elapsed = [&]() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    std::cout << "interpolate_volume pickType = " << pickType << " NI = " << NI << " NC = " << NC << std::endl;

    // Every sample receives its values at the same cells with the same
    // weights, so one fill of the grid serves all of them.
    Interpolator_EmptyGrid_Layers samples(NI, NC, count);
    std::cout << "interpolate_volume list_interp prep, millisec = " << elapsed() << std::endl;

    for (const auto& location : m_locations) {
        // Tested before the list is fetched and dereferenced below; a location without picks of
        // this type adds no point.
        if (location->pick_count(pickType) <= 0) continue;
        const auto f = location->m_lists[pickType]->sample(0.0f, time0, digi, count);
        // Rows and columns count from zero here, so the grid's first numbers are taken off: inline
        // 105 on a grid that starts at 100 is row 5.
        samples.add(location->m_inline - I0, location->m_crossline - C0, f->m_data, 1.0f);
    }
    std::cout << "interpolate_volume list_interp add points , millisec = " << elapsed() << std::endl;

    // The samples are worked on by at most C threads at a time; a chunk of C
    // samples is reported once all of it is done.
    int32_t C = workers > 0 ? workers : static_cast<int32_t>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the number is not known, and C is a divisor in the
    // next step.
    C = std::max(C, 1);
    // The added one covers a partial last chunk: 1000 samples with C = 16 make 62 full chunks and
    // one of 8.
    const int32_t chunks = count / C + 1;
    int32_t reported = 0;
    // The samples go straight into the traces of the valid cells.
    auto volume = Partial3D_Float::create(NI, NC, count);
    int64_t stored = 0;
    std::vector<char> rowHasTrace(static_cast<size_t>(NI), 0);
    // Gives null for a cell past the grid's edge or outside the mask; for any other it also notes
    // the row and the count for the closing messages.
    const auto traceOf = [&](int32_t i, int32_t j) -> float* {
        if (i >= NI || j >= NC || !valid->get(i, j)) return nullptr;
        ++stored;
        rowHasTrace[static_cast<size_t>(i)] = 1;
        return volume->trace_pointer(i, j);
    };
    samples.compute_smoothed(kFillRadius, true, kSmoothRadius, C, traceOf, [&](int32_t done) {
        // A loop, because one call may complete several chunks: with C = 16 and done = 40 the
        // first two are printed and the third waits for 48. The min lets a partial last chunk
        // complete at `count`.
        for (; reported < chunks && std::min(C * reported + C, count) <= done; ++reported)
            std::cout << "interpolate_volume chunk " << (reported + 1) << " of " << chunks << std::endl;
    });
    std::cout << "interpolate_volume list_interp finish interp , millisec = " << elapsed() << std::endl;

    for (int32_t i = 0; i < NI; ++i)
        if (!rowHasTrace[static_cast<size_t>(i)])
            std::cout << "interpolate_volume empty row " << i << " of NI = " << NI << std::endl;
    std::cout << "interpolate_volume traces = " << stored << std::endl;
    std::cout << "interpolate_volume list_interp populate , millisec = " << elapsed() << std::endl;
    return volume;
}

}  // namespace Tarnwick
