/*
 * Checks pick lists, the collection of locations that owns them, the binary record they are stored
 * in and the interpolator built on top. A list turns its time-sorted picks into an evenly sampled
 * function; a collection averages such functions by distance from a point, and the interpolator
 * keeps one result per bin. The record tests compare against bytes written out by hand, so a
 * change of the layout shows even when saving and reading still agree with each other. Damaged
 * input and bad indices are expected to be reported and survived, and Reports gathers the
 * messages.
 */
#include "data/Velocity/velocitypicks.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// A collection of one location at (1000, 2000) holding the list "Velocity"
// with the picks stored as (300, 3000), (100, 2000): 116 bytes.
const std::string kCollection =
    "8D 2F 64 00 E8 03 00 00 01 00 00 00 DE C2 10 00 E8 03 00 00 00 00 00 00 00 40 8F 40 00 00 00 00 00 40 9F 40 "
    "01 00 00 00 49 C7 0C 00 08 00 00 00 56 65 6C 6F 63 69 74 79 57 F1 7F 00 E8 03 00 00 49 C7 0C 00 08 00 00 00 "
    "56 65 6C 6F 63 69 74 79 02 00 00 00 00 00 00 00 00 C0 72 40 00 00 00 00 00 70 A7 40 00 00 00 00 00 00 59 40 "
    "00 00 00 00 00 40 9F 40";

// Copies the samples into a vector so that one comparison covers both the length and each value.
std::vector<float> values(const Array_Float_1D& a)
{
    return std::vector<float>(a.m_data, a.m_data + a.length);
}

// The file holds the bytes of hex and nothing more. An existing file of that name is overwritten,
// so a test can run again in the same home.
std::string fileOf(const std::string& name, const std::string& hex)
{
    const std::string path = Tarnwick::Test::testHome() + "/" + name;
    const auto bytes = hexToBytes(hex);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fputs(std::string(884, '\0').c_str(), f);  // nothing: the record is read from its start
    std::fclose(f);
    return path;
}

}  // namespace

TEST(VelocityPicks, ListsSampleTheirPicks)
{
    // The axis is start 0, step 100 and 5 samples, so the samples lie at 0, 100, 200, 300 and 400.
    PickList list("Velocity", 0, 100, 5);
    // Without picks the argument of function() fills all samples; with a single pick, that pick's
    // value does.
    EXPECT_EQ(values(*list.function(7)), (std::vector<float>{7, 7, 7, 7, 7}));
    list.add_pick(300, 3000, 5);
    EXPECT_EQ(values(*list.function(0)), (std::vector<float>{3000, 3000, 3000, 3000, 3000}));
    list.add_pick(100, 2000, 5);
    // The pick at 100 was added last but counts first in time. Outside the picks the end values
    // are held, and 200 lies halfway between 100 and 300, which gives 2500.
    EXPECT_EQ(values(*list.function(0)), (std::vector<float>{2000, 2000, 2500, 3000, 3000}));

    // The tolerance acts as at least 0.001 ms; farther picks stay, sorted.
    list.add_pick(100.0005, 2100, 0);
    ASSERT_EQ(list.m_picks.size(), 2u);
    EXPECT_EQ(list.m_picks[0]->value, 2100.0);
    // The nearest pick is about 10 away and the tolerance is 5, so this one is inserted, in front
    // because of its time.
    list.add_pick(90, 1900, 5);
    ASSERT_EQ(list.m_picks.size(), 3u);
    EXPECT_EQ(list.m_picks[0]->time, 90.0);
}

TEST(VelocityPicks, CollectionsReadAverageAndInterpolate)
{
    PickCollection c(0, 100, 5);
    c.read(VelmoraAppData::root_path_of(fileOf("picks", kCollection)));
    ASSERT_EQ(c.m_locations.size(), 1u);
    EXPECT_EQ(c.m_locations[0]->m_x, 1000.0);
    ASSERT_TRUE(c.m_locations[0]->has_pickList("Velocity"));
    const auto& list = *c.m_locations[0]->pickList_get("Velocity");
    ASSERT_EQ(list.m_picks.size(), 2u);
    EXPECT_EQ(list.m_picks[0]->time, 100.0) << "sorted after reading";

    // A second location 100 away weighs 1e6 / 10100 against 1e4 at the spot.
    auto other = c.location_get(1100, 2000, 50);
    EXPECT_EQ(c.m_locations.size(), 2u);
    EXPECT_EQ(c.location_get(1100, 2050, 50.0001), other);
    other->pickList_get("Velocity")->add_pick(0, 1000, 1);
    // The weight is 1e6 / (d * d + 100): 10000 at distance 0 and about 99 at distance 100. The
    // added 100 keeps the division finite at the spot itself.
    const double w0 = static_cast<float>(1e6 / 100.0);
    const double w1 = static_cast<float>(1e6 / 10100.0);
    const auto mean = c.averaged_function("Velocity", 1000, 2000);
    // Sample 2 lies at time 200, where the first list gives 2500 and the second, with its single
    // pick, 1000. The weighted mean is about 2485.3.
    EXPECT_NEAR(mean->m_data[2], (w0 * 2500 + w1 * 1000) / (w0 + w1), 1e-2);
    // No location has a list "Eta", so there is nothing to average and the result is zeros over
    // the full axis.
    EXPECT_EQ(values(*c.averaged_function("Eta", 0, 0)), (std::vector<float>(5, 0.0f)));

    // Bins of at least 200, cut toward zero: -70 and 99 share bin 0, 130 is
    // bin 1; a bin's function is computed once and kept.
    Pick_Interpolator interpolator("Velocity", 50, std::make_shared<PickCollection>(c));
    EXPECT_EQ(interpolator.m_binSize, 200.0);
    const auto first = interpolator.function_at(-70, 0);
    EXPECT_EQ(interpolator.function_at(99, 0), first);
    EXPECT_NE(interpolator.function_at(130, 0), first);
    EXPECT_EQ(interpolator.m_cache.size(), 2u);
    EXPECT_EQ(interpolator.function_at(-70, 0), first);

    // A missing file reads nothing, silently.
    Reports reports;
    c.read(VelmoraAppData::root_path_of(Tarnwick::Test::testHome() + "/no_picks"));
    // The collection held two locations before this call, so read() drops the old contents even
    // when there is no file.
    EXPECT_TRUE(c.m_locations.empty());
    EXPECT_TRUE(reports.messages().empty());
}

TEST(VelocityPicks, DamagedRecordsAreReportedOnce)
{
    // locations is the number left after the failed load: 0 when the collection's own header is
    // bad, 1 when the damage lies inside the location.
    struct Case {
        const char* what;
        std::string hex;
        size_t locations;
        const char* report;
    };
    // Each byte takes three characters in the text, so byte n starts at character 3n: 168 is byte
    // 56, where the list's magic begins, and 240 is byte 80, the pick count. Three picks of 16
    // bytes need 48 bytes, but 32 are left. Inserting or removing bytes in kCollection shifts
    // these offsets.
    const std::vector<Case> cases = {
        {"collection magic", "8D 2F 64 01" + kCollection.substr(11), 0, "Bad magic"},
        {"collection version", "8D 2F 64 00 E9 03" + kCollection.substr(17), 0, "Bad version"},
        {"location count beyond the bytes", "8D 2F 64 00 E8 03 00 00 FF FF 00 00" + kCollection.substr(35), 0,
         "Bad location count 65535"},
        {"list magic", kCollection.substr(0, 168) + "58" + kCollection.substr(170), 1, "Bad magic"},
        {"location version", kCollection.substr(0, 48) + "E9" + kCollection.substr(50), 1, "Bad version"},
        {"pick count beyond the bytes", kCollection.substr(0, 240) + "03" + kCollection.substr(242), 1,
         "Bad pick count 3"},
    };
    for (const Case& c : cases) {
        Reports reports;
        PickCollection collection(0, 4, 10);
        collection.load(bufferOf(c.hex));
        EXPECT_EQ(collection.m_locations.size(), c.locations) << c.what;
        // Comparing the whole vector also shows that loading stops after the first fault and adds
        // no follow-up messages.
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report}) << c.what;
        if (c.locations) {
            // The location keeps its place in the collection, but nothing of the damaged part is
            // taken over.
            EXPECT_TRUE(collection.m_locations[0]->m_lists.empty()) << c.what;
        }
    }
}

// The saved file against bytes written by hand: a 116-byte record, then
// zeros up to the buffer's 1000 bytes; it reads back equal.
TEST(VelocityPicks, SaveWritesTheRecordAndReadsBack)
{
    const std::string expected =
        "8D 2F 64 00 E8 03 00 00 01 00 00 00 DE C2 10 00 E8 03 00 00 00 00 00 00 00 40 7F 40 00 00 00 00 00 E0 85 40 "
        "01 00 00 00 49 C7 0C 00 08 00 00 00 56 65 6C 6F 63 69 74 79 57 F1 7F 00 E8 03 00 00 49 C7 0C 00 08 00 00 00 "
        "56 65 6C 6F 63 69 74 79 02 00 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 40 9F 40 00 00 00 00 00 C0 72 40 "
        "00 00 00 00 00 70 A7 40";
    PickCollection c(0, 100, 5);
    auto list = c.location_get(500, 700, 10)->pickList_get("Velocity");
    // The later pick goes in first, while the expected bytes have the earlier one in front: the
    // list is sorted as picks are added, before anything is saved.
    list->add_pick(300, 3000, 1);
    list->add_pick(100, 2000, 1);
    const std::string path = Tarnwick::Test::testHome() + "/saved_picks";
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(path)));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The loop below indexes up to 999, so a shorter file has to end the test here.
    ASSERT_EQ(bytes.size(), 1000u);
    const auto record = hexToBytes(expected);
    ASSERT_EQ(record.size(), 116u);
    // Both sides are cast because char may be signed: 8D would then be -115 and not 141.
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), i < 116 ? static_cast<uint8_t>(record[i]) : 0) << i;

    PickCollection back(0, 100, 5);
    back.read(VelmoraAppData::root_path_of(path));
    ASSERT_EQ(back.m_locations.size(), 1u);
    EXPECT_EQ(back.m_locations[0]->m_x, 500.0);
    EXPECT_EQ(back.m_locations[0]->m_y, 700.0);
    EXPECT_EQ(values(*back.m_locations[0]->pickList_get("Velocity")->function(0)),
              (std::vector<float>{2000, 2000, 2500, 3000, 3000}));
}

// Editing: nearest and near removal, bad indices, empty locations, time
// shifts, and two stored picks of one time.
TEST(VelocityPicks, EditingOperations)
{
    PickList list("Velocity", 0, 10, 5);
    for (double t : {10.0, 20.0, 30.0}) list.add_pick(t, t * 100, 0);
    // 25 is 5 away from both 20 and 30, and the distance has to be less than the tolerance. With 6
    // both qualify, and the pick at 20 goes.
    EXPECT_FALSE(list.remove_nearest(25, 5)) << "exactly at the tolerance is not taken";
    EXPECT_TRUE(list.remove_nearest(25, 6)) << "the first of two equally near";
    ASSERT_EQ(list.m_picks.size(), 2u);
    EXPECT_EQ(list.m_picks[0]->time, 10.0);
    EXPECT_EQ(list.m_picks[1]->time, 30.0);
    list.add_pick(31, 1, 0);
    // Unlike remove_nearest, this takes all picks in reach: 30 and 31 are both 0.5 away, which
    // leaves the pick at 10.
    list.remove_near(30.5, 1);
    ASSERT_EQ(list.m_picks.size(), 1u);

    PickList twin("Velocity", 0, 10, 5);
    // The picks are set directly because add_pick would replace the first pick at 20 with the
    // second. Two picks of one time leave no interval to interpolate over, yet sample 2, at time
    // 20, must have a definite value.
    twin.m_picks = {std::make_shared<Pick>(Pick{20, 1000}),
                    std::make_shared<Pick>(Pick{20, 3000}), std::make_shared<Pick>(Pick{40, 3000})};
    EXPECT_EQ(values(*twin.function(0))[2], 3000.0f) << "the later of two picks of one time";

    PickCollection c(0, 10, 5);
    c.location_get(0, 0, 1)->pickList_get("Velocity")->add_pick(13, 2000, 0);
    c.location_get(100, 0, 1);
    // Asking for "Eta" creates the list without picks. That is enough to keep this location, while
    // the one at x = 100 has no list at all and is removed.
    c.location_get(200, 0, 1)->pickList_get("Eta");
    c.shift_all_times(-4);
    c.shift_all_times(4);
    EXPECT_EQ(c.location_at(0)->pickList_get("Velocity")->m_picks[0]->time, 13.0);
    c.remove_empty_locations();
    ASSERT_EQ(c.m_locations.size(), 2u) << "a location with an empty list stays";
    EXPECT_EQ(c.m_locations[1]->m_x, 200.0);

    Reports reports;
    // Two locations remain, so index 2 is one past the end. The call reports it and returns an
    // empty location that is not added to the collection.
    auto outside = c.location_at(2);
    EXPECT_EQ(c.m_locations.size(), 2u);
    EXPECT_TRUE(outside->m_lists.empty());
    EXPECT_EQ(list.pick_at(-1)->time, 0.0);
    // The messages are in call order and differ in case: the first comes from location_at, the
    // second from pick_at.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad index", "Bad index"}));
}
