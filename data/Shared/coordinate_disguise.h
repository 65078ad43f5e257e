#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace Tarnwick {

// The coordinate disguise of imports and merges that must not show where a
// survey lies: positions are turned about a reference point (the smallest
// Easting and Northing of the survey) by a fixed angle and moved by a fixed
// offset; elevations, line numbers and point numbers are raised by fixed
// amounts. Every feature that disguises coordinates uses this class, so that
// disguised data of one survey agree wherever they were made. The constants
// are part of the disguise: they are not printed, stored or shown.
class CoordinateDisguise {
public:
    CoordinateDisguise(double referenceX, double referenceY) : m_referenceX(referenceX), m_referenceY(referenceY) {}

    // E' = (E - X0) cos a - (N - Y0) sin a + X0 + Sx,
    // N' = (N - Y0) cos a + (E - X0) sin a + Y0 + Sy.
    std::pair<double, double> position(double easting, double northing) const
    {
        const double e = easting - m_referenceX;
        const double n = northing - m_referenceY;
        const double c = std::cos(kAngle);
        const double s = std::sin(kAngle);
        return {e * c - n * s + m_referenceX + kShiftX, n * c + e * s + m_referenceY + kShiftY};
    }
    static double elevation(double value) { return value + kElevationShift; }
    // Where a merge's disguise (`Program_Merge::geometry_obfuscate`) puts its
    // smallest initial easting and northing.
    static double target_origin() { return kTargetOrigin; }
    static int64_t line_number(int64_t value) { return value + kLineShift; }
    static int64_t point_number(int64_t value) { return value + kPointShift; }

private:
    static constexpr double kAngle = 0.4712389;
    static constexpr double kShiftX = 38117.25;
    static constexpr double kShiftY = -21406.5;
    static constexpr double kElevationShift = 137.0;
    static constexpr double kTargetOrigin = 250000.0;
    static constexpr int64_t kLineShift = 700;
    static constexpr int64_t kPointShift = 3000;

    double m_referenceX;
    double m_referenceY;
};

}  // namespace Tarnwick
