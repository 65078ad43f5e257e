#pragma once

#include <cstdint>

namespace Tarnwick {

// The process-wide frequency grid of the surface-wave engine (frequency index
// i stands for i * frequency_step, i = 0 .. frequency_count - 1), the number of
// modes and the offset range the surface-wave windows display. Opening a
// surface-wave model fills the grid on the caller's thread before any worker
// starts; everything else reads it without a lock.
class SWI_Settings {
public:
    static SWI_Settings& instance();

    double display_offset_min = 0.0;
    double display_offset_max = 1000.0;
    double frequency_min = 0.0;
    double frequency_max = 0.0;
    double frequency_step = 0.0;
    int32_t frequency_count = 0;
    int32_t mode_count = 4;

    // The largest map grid a surface-wave window or collection makes from
    // location coordinates and a cell size (a location far from the others
    // would otherwise ask for a grid of any size): at most kMaxGridSide
    // cells along either axis and kMaxGridCells in all.
    static constexpr double kMaxGridSide = 20000.0;
    static constexpr double kMaxGridCells = 16e6;
};

}  // namespace Tarnwick
