#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

// The coordinate disguise of imports, merges and exports that must not show
// where a survey lies. Every feature that disguises coordinates takes its
// fixed values from here, so that disguised data agree wherever they were
// made:
// - imports and merges turn positions about a reference point (the smallest
//   Easting and Northing of the survey) by a fixed angle and move them by a
//   fixed offset; elevations, line numbers and point numbers are raised by
//   fixed amounts (`position`, `elevation`, `line_number`, `point_number`);
//   a merge's disguise moves its survey onto `target_origin`;
// - exports turn positions about a centre by a given angle, add fixed
//   multiples of the centre and let the elevations undulate (`export_position`,
//   `export_elevation`).
// The values are built in; a site may replace any of them with the Qt
// settings group "CoordinateDisguise" (one key per value, numbers in the C
// locale), read once per process. They are part of the disguise: they are
// never printed, stored or shown.
class CoordinateDisguise {
public:
    struct Constants {
        double angle = 0.4712389;
        double shiftX = 38117.25;
        double shiftY = -21406.5;
        double elevationShift = 137.0;
        double targetOrigin = 250000.0;
        int64_t lineShift = 700;
        int64_t pointShift = 3000;
        double centreFactorX = 1.37;
        double centreFactorY = 0.71;
        double undulation = 12.5;
        double wavelengthX = 2300.0;
        double wavelengthY = 1700.0;
        double elevationOffset = 41.0;
    };

    CoordinateDisguise(double referenceX, double referenceY) : m_referenceX(referenceX), m_referenceY(referenceY) {}

    // E' = (E - X0) cos a - (N - Y0) sin a + X0 + Sx,
    // N' = (N - Y0) cos a + (E - X0) sin a + Y0 + Sy.
    std::pair<double, double> position(double easting, double northing) const;
    static double elevation(double value);
    // Where a merge's disguise (`Program_Merge::geometry_obfuscate`) puts its
    // smallest initial easting and northing.
    static double target_origin();
    static int64_t line_number(int64_t value);
    static int64_t point_number(int64_t value);

    // About the centre (ce, cn) by `radians`: E' = dE cos a - dN sin a + ce kE,
    // N' = dE sin a + dN cos a + cn kN, with dE = E - ce and dN = N - cn.
    static std::pair<double, double> export_position(double easting, double northing, double ce, double cn,
                                                     double radians);
    // Z + A cos(dE 2 pi / wE) cos(dN 2 pi / wN) - z0 at the position's
    // distances dE, dN from the centre.
    static double export_elevation(double elevation, double easting, double northing, double ce, double cn);

    // The values in use: the settings over the built-in ones.
    static const Constants& constants();
    // The built-in values with those of `given` (by key) that are numbers of
    // their kind laid over them; the keys of values that are not (or
    // wavelengths that are not positive) are added to `rejected`.
    static Constants fromValues(const std::map<std::string, std::string>& given, std::vector<std::string>* rejected);

    static constexpr const char* kSettingGroup = "CoordinateDisguise";

private:
    double m_referenceX;
    double m_referenceY;
};

}  // namespace Tarnwick
