/*
 * Checks that settings text replaces the built-in constants value by value, and that a stored
 * setting reaches the conversions. Parsing is tested directly through a map of strings. The stored
 * path needs a fresh process, so one test starts this program again for a child test, which writes
 * the settings first and converts afterwards.
 */
#include "data/Shared/coordinate_disguise.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <clocale>
#include <cmath>

using namespace Tarnwick;

TEST(CoordinateDisguise, SettingsValuesOverTheBuiltInOnes)
{
    // Default-constructed, so it holds the values a refused entry must leave in place.
    const CoordinateDisguise::Constants builtIn;
    std::vector<std::string> rejected;
    const auto c = CoordinateDisguise::fromValues({{"ElevationShift", " 12.5 "},
                                                    {"LineShift", "-4"},
                                                    {"Angle", "1,5"},          // not a number in the C locale
                                                    {"WavelengthX", "0"},      // would divide by zero
                                                    {"Undulation", "abc"},
                                                    {"PointShift", "2.5"},     // not a whole number
                                                    {"Unknown", "1"}},
                                                   &rejected);
    EXPECT_EQ(c.elevationShift, 12.5);
    EXPECT_EQ(c.lineShift, -4);
    EXPECT_EQ(c.angle, builtIn.angle);
    EXPECT_EQ(c.wavelengthX, builtIn.wavelengthX);
    EXPECT_EQ(c.undulation, builtIn.undulation);
    EXPECT_EQ(c.pointShift, builtIn.pointShift);
    // Sorted so that the check doesn't depend on the order in which entries were refused.
    std::sort(rejected.begin(), rejected.end());
    EXPECT_EQ(rejected, (std::vector<std::string>{"Angle", "PointShift", "Undulation", "Unknown", "WavelengthX"}));
}

// The values are read once per process, so the setting is tried in a child.
TEST(CoordinateDisguise, TheSettingReachesEveryDisguise)
{
    const auto child = Tarnwick::Test::runSelf("CoordinateDisguiseChild.UsesTheSetting");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // A skipped child also exits with 0, so the exit code alone wouldn't prove that the checks
    // ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    // The values are never printed.
    EXPECT_EQ(child.output.find("777"), std::string::npos) << child.output;
}

TEST(CoordinateDisguiseChild, UsesTheSetting)
{
    // In an ordinary run the constants may already have been read, and the settings below would
    // then come too late.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by another test";
    // German number format has a decimal comma; "777.5" must still be read with a point.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    {
        QSettings settings;
        settings.setValue("CoordinateDisguise/ElevationShift", "777.5");
        settings.setValue("CoordinateDisguise/ElevationOffset", "0");
        settings.setValue("CoordinateDisguise/Undulation", "0");
        settings.setValue("CoordinateDisguise/CentreFactorX", "1");
        settings.setValue("CoordinateDisguise/CentreFactorY", "1");
        settings.sync();
    }
    // 1.0 + 777.5 = 778.5, with offset and undulation set to 0.
    EXPECT_EQ(CoordinateDisguise::elevation(1.0), 778.5);
    // The shift of 777.5 doesn't enter here: 10 stays 10.
    EXPECT_EQ(CoordinateDisguise::export_elevation(10.0, 3.0, 4.0, 0.0, 0.0), 10.0);
    // The point lies 10 east of (100, 200); a quarter turn anticlockwise puts it 10 north, at
    // (100, 210).
    const auto [e, n] = CoordinateDisguise::export_position(110.0, 200.0, 100.0, 200.0, M_PI / 2);
    EXPECT_NEAR(e, 100.0, 1e-9);
    EXPECT_NEAR(n, 210.0, 1e-9);
}
