/*
 * Disguises survey positions, elevations and numbers with one shared set of constants. The first
 * call of `constants()` reads the settings group, passes the texts to `fromValues`, which lays the
 * valid ones over the built-in values, and keeps the result for the life of the process. The
 * transforms fetch that set themselves; an object adds just the reference point that `position`
 * turns about. Changing a constant or formula makes new output disagree with data disguised
 * earlier.
 */
#include "data/Shared/coordinate_disguise.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <QSettings>
#include <QStringList>

#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/coordinate_disguise";

// Spaces or tabs may follow the number, other text may not: "12.5m" fails because the parse stops
// at the m. `value` is written on success alone.
bool parseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    const char* end = begin;
    bool rangeError = false;
    const double v = strtod_c(begin, &end, &rangeError);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == begin || *end != '\0' || rangeError || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// As `parseDouble`, for whole numbers: "700.0" fails, since the point is left over.
bool parseInt64(const std::string& text, int64_t& value)
{
    const char* begin = text.c_str();
    const char* end = begin;
    bool rangeError = false;
    const int64_t v = strtoll_c(begin, &end, &rangeError);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == begin || *end != '\0' || rangeError) return false;
    value = v;
    return true;
}

// Cut to six digits; more digits would slightly alter the elevations that `export_elevation`
// yields.
constexpr double kTwoPi = 6.28318;
}  // namespace

// Keys must match exactly, case included. With ShiftX "100" and WavelengthX "0", shiftX becomes
// 100, wavelengthX stays 2300 and "WavelengthX" goes to `rejected`, which may be null.
CoordinateDisguise::Constants CoordinateDisguise::fromValues(const std::map<std::string, std::string>& given,
                                                             std::vector<std::string>* rejected)
{
    Constants c;
    struct Real {
        const char* key;
        double Constants::*field;
        bool positive;
    };
    // The flag marks the wavelengths, which must be above zero because `export_elevation` divides
    // by them.
    static const Real reals[] = {
        {"Angle", &Constants::angle, false},
        {"ShiftX", &Constants::shiftX, false},
        {"ShiftY", &Constants::shiftY, false},
        {"ElevationShift", &Constants::elevationShift, false},
        {"TargetOrigin", &Constants::targetOrigin, false},
        {"CentreFactorX", &Constants::centreFactorX, false},
        {"CentreFactorY", &Constants::centreFactorY, false},
        {"Undulation", &Constants::undulation, false},
        {"WavelengthX", &Constants::wavelengthX, true},
        {"WavelengthY", &Constants::wavelengthY, true},
        {"ElevationOffset", &Constants::elevationOffset, false},
    };
    struct Whole {
        const char* key;
        int64_t Constants::*field;
    };
    static const Whole wholes[] = {{"LineShift", &Constants::lineShift}, {"PointShift", &Constants::pointShift}};

    for (const auto& [key, text] : given) {
        bool known = false;
        bool ok = false;
        for (const Real& r : reals) {
            if (key != r.key) continue;
            known = true;
            double v = 0.0;
            ok = parseDouble(text, v) && (!r.positive || v > 0.0);
            if (ok) c.*r.field = v;
        }
        for (const Whole& w : wholes) {
            if (key != w.key) continue;
            known = true;
            int64_t v = 0;
            ok = parseInt64(text, v);
            if (ok) c.*w.field = v;
        }
        if ((!known || !ok) && rejected) rejected->push_back(key);
    }
    return c;
}

const CoordinateDisguise::Constants& CoordinateDisguise::constants()
{
    // Initialised once, even with several threads calling; later edits of the settings wait for
    // the next start. The default QSettings takes its organisation and application names from
    // QCoreApplication, so these must be set before the first call.
    static const Constants values = [] {
        std::map<std::string, std::string> given;
        QSettings settings;
        settings.beginGroup(kSettingGroup);
        for (const QString& key : settings.childKeys())
            given[key.toStdString()] = settings.value(key).toString().toStdString();
        settings.endGroup();
        std::vector<std::string> rejected;
        const Constants c = fromValues(given, &rejected);
        // The names only: the values belong to the disguise.
        if (!rejected.empty()) {
            std::string names;
            for (const std::string& k : rejected) names += (names.empty() ? "" : ", ") + k;
            VELMORA_REPORT(std::string("Settings of ") + kSettingGroup + " not used (built-in values kept): " + names);
        }
        return c;
    }();
    return values;
}

// Turning about the reference keeps distances between points; the reference itself moves by the
// shift alone.
std::pair<double, double> CoordinateDisguise::position(double easting, double northing) const
{
    const Constants& k = constants();
    const double e = easting - m_referenceX;
    const double n = northing - m_referenceY;
    const double c = std::cos(k.angle);
    const double s = std::sin(k.angle);
    return {e * c - n * s + m_referenceX + k.shiftX, n * c + e * s + m_referenceY + k.shiftY};
}

double CoordinateDisguise::elevation(double value)
{
    return value + constants().elevationShift;
}

double CoordinateDisguise::target_origin()
{
    return constants().targetOrigin;
}

int64_t CoordinateDisguise::line_number(int64_t value)
{
    return value + constants().lineShift;
}

int64_t CoordinateDisguise::point_number(int64_t value)
{
    return value + constants().pointShift;
}

// The centre is not added back whole but scaled: with the built-in factors, centre (1000, 2000)
// lands on (1370, 1420).
std::pair<double, double> CoordinateDisguise::export_position(double easting, double northing, double ce, double cn,
                                                              double radians)
{
    const Constants& k = constants();
    const double dE = easting - ce;
    const double dN = northing - cn;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {dE * c - dN * s + ce * k.centreFactorX, dE * s + dN * c + cn * k.centreFactorY};
}

double CoordinateDisguise::export_elevation(double elevation, double easting, double northing, double ce, double cn)
{
    const Constants& k = constants();
    const double dE = easting - ce;
    const double dN = northing - cn;
    return elevation + k.undulation * std::cos(dE * kTwoPi / k.wavelengthX) * std::cos(dN * kTwoPi / k.wavelengthY) -
           k.elevationOffset;
}

}  // namespace Tarnwick
