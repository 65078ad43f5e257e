#pragma once

// Simple volumes made in memory for the picking and map tests: a lattice
// grid (X = 1000 + 25 inline, Y = 5000 + 25 crossline) and a volume holding
// one wavelet per trace at a time given per cell.
#include "data/Seismic/partial3d_base.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace Tarnwick::Test {

inline std::shared_ptr<Grid3D> latticeGrid(int32_t firstInline, int32_t lastInline, int32_t firstCrossline,
                                           int32_t lastCrossline)
{
    auto grid = std::make_shared<Grid3D>();
    for (int32_t il = firstInline; il <= lastInline; ++il)
        for (int32_t xl = firstCrossline; xl <= lastCrossline; ++xl)
            grid->add_cell(il, xl, 0.0, 0.0, 1000.0 + 25.0 * il, 5000.0 + 25.0 * xl, 0, 0);
    testing::internal::CaptureStdout();
    grid->fold_from_segy();
    testing::internal::GetCapturedStdout();
    return grid;
}

// A Ricker wavelet of `frequency` Hz at time t (ms) from its centre.
inline float ricker(double t, double frequency)
{
    const double a = M_PI * frequency * t / 1000.0;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

// A volume over the lattice whose trace (i, j) is sign x amplitude(i, j) x a
// 25 Hz wavelet at centre(i, j) ms, or no trace where centre gives a
// negative time. "Data" is the current volume.
inline std::shared_ptr<SimpleVolume> waveletVolume(const std::shared_ptr<Grid3D>& grid, int32_t samples, double dt,
                                                   const std::function<double(int32_t, int32_t)>& centre,
                                                   float sign = 1.0f,
                                                   const std::function<double(int32_t, int32_t)>& amplitude = {})
{
    auto v = std::make_shared<SimpleVolume>(grid, 0.0, samples, dt);
    // "Valid" then marks the stored traces only (a new volume puts a zero
    // trace at every valid cell).
    grid->array_bool(Hdr::Valid, false)->fill(false);
    for (int32_t i = 0; i < grid->inlineCount(); ++i)
        for (int32_t j = 0; j < grid->crosslineCount(); ++j) {
            const double c = centre(i, j);
            if (c < 0.0) continue;
            const double a = amplitude ? amplitude(i, j) : 1000.0;
            auto t = std::make_shared<Array_Float_1D>(uint64_t(samples));
            for (int32_t k = 0; k < samples; ++k) t->m_data[k] = sign * float(a) * ricker(k * dt - c, 25.0);
            v->set_trace(grid->minInline() + i, grid->minCrossline() + j, t, Hdr::Data);
        }
    v->m_currentVolumeName = Hdr::Data;
    v->m_currentVolume = v->volume(Hdr::Data);
    return v;
}

}  // namespace Tarnwick::Test
