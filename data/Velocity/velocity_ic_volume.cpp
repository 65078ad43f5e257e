// The volume interpolation of VIC_PickCollection.
#include "data/Velocity/velocity_ic.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/velocity_ic_volume";

constexpr int32_t kFillRadius = 8;
constexpr int32_t kSmoothRadius = 6;

void finishOne(Interpolator_EmptyGrid& interpolator, std::shared_ptr<Array_Float_2D>& out)
{
    interpolator.compute(kFillRadius, true);
    out = interpolator.smooth(kSmoothRadius);
}

}  // namespace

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
    auto elapsed = [&]() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    std::cout << "interpolate_volume pickType = " << pickType << " NI = " << NI << " NC = " << NC << std::endl;

    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> interpolators(static_cast<size_t>(count));
    for (auto& interpolator : interpolators) {
        interpolator = Interpolator_EmptyGrid::create(NI, NC, true);
        interpolator->FillRadius = kFillRadius;
        interpolator->FillWeighted = true;
        interpolator->SmoothJobHalfWidth = kSmoothRadius;
    }
    std::cout << "interpolate_volume list_interp prep, millisec = " << elapsed() << std::endl;

    for (const auto& location : m_locations) {
        if (location->pick_count(pickType) <= 0) continue;
        const auto f = location->m_lists[pickType]->sample(0.0f, time0, digi, count);
        const int32_t i = location->m_inline - I0;
        const int32_t j = location->m_crossline - C0;
        for (int32_t k = 0; k < count; ++k) interpolators[static_cast<size_t>(k)]->add(i, j, f->m_data[k], 1.0f);
    }
    std::cout << "interpolate_volume list_interp add points , millisec = " << elapsed() << std::endl;

    std::vector<std::shared_ptr<Array_Float_2D>> results(static_cast<size_t>(count));
    int32_t C = workers > 0 ? workers : static_cast<int32_t>(std::thread::hardware_concurrency());
    C = std::max(C, 1);
    const int32_t chunks = count / C + 1;
    for (int32_t m = 0; m < chunks; ++m) {
        std::vector<std::thread> threads;
        std::vector<int32_t> leftOver;
        for (int32_t k = C * m; k < std::min(C * m + C, count); ++k) {
            try {
                threads.emplace_back(finishOne, std::ref(*interpolators[static_cast<size_t>(k)]),
                                     std::ref(results[static_cast<size_t>(k)]));
            } catch (const std::system_error& e) {
                if (leftOver.empty()) VELMORA_REPORT(std::string("interpolate_volume: thread not started: ") + e.what());
                leftOver.push_back(k);
            }
        }
        for (auto& t : threads) t.join();
        for (const int32_t k : leftOver) finishOne(*interpolators[static_cast<size_t>(k)], results[static_cast<size_t>(k)]);
        std::cout << "interpolate_volume chunk " << (m + 1) << " of " << chunks << std::endl;
    }
    std::cout << "interpolate_volume list_interp finish interp , millisec = " << elapsed() << std::endl;
    interpolators.clear();

    auto volume = Partial3D_Float::create(NI, NC, count);
    std::vector<float> trace(static_cast<size_t>(count));
    int64_t stored = 0;
    for (int32_t i = 0; i < NI; ++i) {
        bool any = false;
        for (int32_t j = 0; j < NC; ++j) {
            if (!valid->get(i, j)) continue;
            for (int32_t k = 0; k < count; ++k) trace[static_cast<size_t>(k)] = results[static_cast<size_t>(k)]->get(i, j);
            volume->set_trace(i, j, trace.data());
            ++stored;
            any = true;
        }
        if (!any) std::cout << "interpolate_volume empty row " << i << " of NI = " << NI << std::endl;
    }
    std::cout << "interpolate_volume traces = " << stored << std::endl;
    std::cout << "interpolate_volume list_interp populate , millisec = " << elapsed() << std::endl;
    return volume;
}

}  // namespace Tarnwick
