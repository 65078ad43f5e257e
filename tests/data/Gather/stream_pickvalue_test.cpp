/*
 * Checks three items that compute or write pick values without looking for events in the samples:
 * one averages several pick columns, one writes a fixed value to selected traces, and one models
 * travel times where velocity changes with elevation. Input comes from header columns set by the
 * test, and the results are read back from the same gather. The samples are zeros and play no part
 * in the expected numbers. Each item is also tried with the least it can be given, such as empty
 * options or missing columns.
 */
#include "data/Gather/stream_pickvalue.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

TEST(StreamPickAverage, MeansDeviationsAndDisagreement)
{
    struct Case {
        const char* name;
        double a;
        double b;
        double mean;
        double deviation;
    };
    // The divisor is the count plus 0.001. For 100 and 102 the mean is 202 / 2.001 = 100.9495, and
    // the squared deviations, 2.0051 in sum, over 2.001 give a root of 1.0010. A value of exactly
    // 1 is not counted, nor is 0.5. For 100 and 150 the mean is dropped, yet the deviation stays
    // written.
    const Case cases[] = {
        {"two close picks", 100.0, 102.0, 202.0 / 2.001, 1.0010228},
        {"one pick above 1 ms", 100.0, 1.0, 100.0 / 1.001, 0.0},
        {"no pick", -9999.0, 0.5, -9999.0, 0.0},
        {"too far apart", 100.0, 150.0, -9999.0, 24.99},
    };
    auto g = gatherOfSamples(std::vector<std::vector<float>>(4, {0, 0, 0, 0}));
    std::vector<double> a, b;
    for (const Case& c : cases) {
        a.push_back(c.a);
        b.push_back(c.b);
    }
    setHeaderValues(*g, Hdr::Trace, "Pick_A", a);
    setHeaderValues(*g, Hdr::Trace, "Pick_B", b);
    // Only the first trace is marked, so the later check would notice the item setting flags as
    // well as clearing them.
    g->getTrace(0, false)->setFlag(Hdr::PickModified, true);
    auto options = std::make_shared<DataStore>();
    // The middle name is absent from the gather: it is passed over in the averaging but still
    // reported as a required column.
    options->stringList_set("m_listWidget", {"Pick_A", "Missing", "Pick_B"});
    auto shared = std::make_shared<StreamSharedData>();
    Stream_PickAverage item(shared, options);
    EXPECT_EQ(item.requiredColumns(), (std::vector<std::string>{"Pick_A", "Missing", "Pick_B"}));
    item.process(g);
    const auto mean = headerValues(*g, Hdr::Trace, "Pick_AmplitudeOnset");
    const auto deviation = headerValues(*g, Hdr::Trace, "StandardDeviation");
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(mean[i], cases[i].mean, 1e-5);
        EXPECT_NEAR(deviation[i], cases[i].deviation, 0.01);
    }
    // The loop above allows 0.01 for the deviation; these two checks pin the 0.001 in the divisor,
    // without which the results would be 101 and 1.
    EXPECT_NEAR(mean[0], 100.94952, 1e-5);
    EXPECT_NEAR(deviation[0], 1.0010228, 1e-7);
    // PickModified is left as it was.
    EXPECT_TRUE(g->getTrace(0, false)->getFlag(Hdr::PickModified, false));
    EXPECT_FALSE(g->getTrace(1, false)->getFlag(Hdr::PickModified, false));
    EXPECT_TRUE(shared->m_writtenPickColumns.count("Pick_AmplitudeOnset"));

    // A list naming no column of the gather changes nothing.
    auto other = gatherOfSamples({{0, 0, 0, 0}});
    // The same options object is used again, so the new list must be set before the second item
    // runs.
    options->stringList_set("m_listWidget", {"Missing"});
    Stream_PickAverage none(std::make_shared<StreamSharedData>(), options);
    none.process(other);
    EXPECT_FALSE(other->headerExists(Hdr::Trace, "StandardDeviation"));
    EXPECT_FALSE(other->headerExists(Hdr::Trace, "Pick_AmplitudeOnset"));
}

TEST(StreamPickerSetValue, WritesTheSelectedTraces)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(3, {0, 0, 0, 0}));
    setHeaderValues(*g, Hdr::Shot, Hdr::Easting, {0, 0, 0});
    setHeaderValues(*g, Hdr::Shot, Hdr::Northing, {0, 0, 0});
    setHeaderValues(*g, Hdr::Station, Hdr::Easting, {100, 500, 900});
    setHeaderValues(*g, Hdr::Station, Hdr::Northing, {0, 0, 0});
    setHeaderValues(*g, Hdr::Trace, Hdr::Pick_User, {10, 20, 30});

    Stream_PickerSetValue erase(std::make_shared<StreamSharedData>(), std::make_shared<DataStore>());
    // Erasing works on a copy, since the second half of the test needs the original picks: its
    // third trace must still read 30.
    auto all = g->copy();
    erase.process(all);
    // Empty options select every trace here and write -9999, which erases the picks.
    EXPECT_EQ(headerValues(*all, Hdr::Trace, Hdr::Pick_User), (std::vector<double>{-9999, -9999, -9999}));

    // Offsets 0 to 500 inclusive; a two-point polygon applies no test.
    auto options = std::make_shared<DataStore>();
    // No Offset header is set, so the distances 100, 500 and 900 come from the coordinates. The
    // second equals the maximum and is still written.
    options->value_set("Offset_Method", "1");
    options->value_set("MinOffset", "0");
    options->value_set("MaxOffset", "500");
    options->value_set("Value", "7");
    // With a real polygon this would test the stations. They lie far from the two points, yet two
    // of them are written.
    options->value_set("Polygon_StationMethod", "1");
    auto line = std::make_shared<Polygon>();
    line->addPoint(-1000, -1000);
    line->addPoint(-900, -900);
    options->polygon_set("Polygon", line);
    Stream_PickerSetValue set(std::make_shared<StreamSharedData>(), options);
    set.process(g);
    EXPECT_EQ(headerValues(*g, Hdr::Trace, Hdr::Pick_User), (std::vector<double>{7, 7, 30}));
    // Writing a value leaves PickModified unset, so these picks are not marked as changed.
    EXPECT_FALSE(g->getTrace(0, false)->getFlag(Hdr::PickModified, false));
    std::vector<std::string> lines;
    set.parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_User", "Value: 7.000000"}));
}

TEST(StreamV0PlusKZ, GradientTimes)
{
    struct Case {
        const char* name;
        double offset;
        double shotZ;
        double stationZ;
        double k;
        double time;
    };
    // The expected times follow acosh(1 + k*k*(x*x + dz*dz) / (2*v1*v2)) / k in seconds, with a
    // velocity of 1000 at elevation 1000 that grows downwards. Level: 1 + 1000000 / 2000000 = 1.5.
    // Vertical: the velocities are 1000 and 1100, giving ln 1.1 or 95.3 ms. In the last case 1000
    // - 10 * 5000 is negative, so both ends use 100.
    const Case cases[] = {
        {"level", 1000.0, 1000.0, 1000.0, 1.0, 1000.0 * std::acosh(1.5)},
        {"vertical", 0.0, 900.0, 1000.0, 1.0, 1000.0 * std::log(1.1)},
        // 5000 above z0 with k 10: both velocities held at 100.
        {"held at 100", 100.0, 6000.0, 6000.0, 10.0, 100.0 * std::acosh(1.0 + 100.0 * 100.0 * 100.0 / 20000.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = gatherOfSamples({{0, 0, 0, 0}});
        setHeaderValues(*g, Hdr::Trace, Hdr::Offset, {c.offset});
        setHeaderValues(*g, Hdr::Shot, Hdr::Elevation, {c.shotZ});
        setHeaderValues(*g, Hdr::Station, Hdr::Elevation, {c.stationZ});
        auto options = std::make_shared<DataStore>();
        // Only k is given; the cases rely on the item's defaults for the other parameters of the
        // velocity law.
        options->value_set("m_le_k", std::to_string(c.k));
        Stream_V0_Plus_KZ item(std::make_shared<StreamSharedData>(), options);
        item.process(g);
        EXPECT_NEAR(headerValues(*g, Hdr::Trace, Hdr::Pick_Threshhold)[0], c.time, 1e-6);
        EXPECT_TRUE(g->getTrace(0, false)->getFlag(Hdr::PickModified, false));
    }
    // Ties the expression used as an expected value to a plain number.
    EXPECT_NEAR(1000.0 * std::acosh(1.5), 962.42, 0.01);
    // Without the elevations the gather is unchanged.
    auto bare = gatherOfSamples({{0, 0, 0, 0}});
    setHeaderValues(*bare, Hdr::Trace, Hdr::Offset, {10.0});
    Stream_V0_Plus_KZ item(std::make_shared<StreamSharedData>(), std::make_shared<DataStore>());
    item.process(bare);
    EXPECT_FALSE(bare->headerExists(Hdr::Trace, Hdr::Pick_Threshhold));
}
