/*
 * Exercises pick lists, the locations that hold them and the collection over those locations, from
 * byte record to interpolated volume. Hex fragments are joined into records and read through
 * bufferOf, and the result is compared as plain pairs and floats. Other tests build a collection
 * by asking for a location, then for a list by name, then adding picks; both lookups can create
 * what is absent, so calls that look like reads may change the collection. Expected numbers are
 * constants or are recomputed in the test, and where float equality is exact the order of
 * summation matters. Bad input is judged by the messages a Reports object, created before the
 * calls, has gathered.
 */
#include "data/Velocity/velocity_ic.h"

#include "data/Shared/array_velmora.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// Opens the records built here; the bad magic and bad version cases each differ from it in one
// byte. The trailing space matters, because fragments are joined as text before they are turned
// into bytes.
const std::string kHead = "8D 2F 64 00 E8 03 00 00 ";
// Location (10, 20) with one list "Velocity" of the given pick count.
const std::string kLocation10_20 =
    "DE C2 10 00 E8 03 00 00 0A 00 00 00 14 00 00 00 01 00 00 00 "
    "49 C7 0C 00 08 00 00 00 56 65 6C 6F 63 69 74 79 "
    "57 F1 7F 00 E8 03 00 00 49 C7 0C 00 08 00 00 00 56 65 6C 6F 63 69 74 79 03 00 00 00 ";
// The picks are separate fragments so that the first test can feed them in as 200, 100, 100 and
// expect them back as 100, 100, 200.
const std::string kPick200_1 = "00 00 00 00 00 00 69 40 00 00 00 00 00 00 F0 3F ";
const std::string kPick100_2 = "00 00 00 00 00 00 59 40 00 00 00 00 00 00 00 40 ";
const std::string kPick100_3 = "00 00 00 00 00 00 59 40 00 00 00 00 00 00 08 40 ";
// Location (30, 40) without lists.
const std::string kLocation30_40 = "DE C2 10 00 E8 03 00 00 1E 00 00 00 28 00 00 00 00 00 00 00";

// Copies the first n floats without looking at the array's length, so n must not exceed it.
std::vector<float> values(const Array_Float_1D& a, int32_t n)
{
    return std::vector<float>(a.m_data, a.m_data + n);
}

// The list holds its picks through pointers; flattening them to pairs lets a test compare times
// and values instead of addresses.
std::vector<std::pair<double, double>> picksOf(const VIC_PickList& list)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& p : list.m_picks) out.emplace_back(p->time, p->value);
    return out;
}

// Goes through pick_add with tolerance 0, which still replaces a pick 0.0005 away, so the times
// passed in must be distinct. Two picks at one time, as in the first test, come from a record
// instead.
std::shared_ptr<VIC_PickList> listOf(const std::vector<std::pair<double, double>>& picks)
{
    auto list = VIC_PickList::create("Velocity");
    for (const auto& [t, v] : picks) list->pick_add(t, v, 0);
    return list;
}

}  // namespace

TEST(VicPickCollection, RecordsReadSortedAndSaveAsThousandBytes)
{
    // The picks stand in the record as 200, 100, 100. Reading sorts them by time, and the two at
    // 100 keep their record order, value 2 before value 3.
    const std::string record = kHead + "02 00 00 00 " + kLocation10_20 + kPick200_1 + kPick100_2 + kPick100_3 +
                               kLocation30_40;
    VIC_PickCollection c(bufferOf(record));
    ASSERT_EQ(c.m_locations.size(), 2u);
    ASSERT_TRUE(c.m_current);
    EXPECT_EQ(c.m_current->m_inline, 10);
    const auto list = c.m_locations[0]->list_get("Velocity");
    EXPECT_EQ(picksOf(*list), (std::vector<std::pair<double, double>>{{100, 2}, {100, 3}, {200, 1}}));

    // A clone reads back through the record: its current location is its
    // first, whatever this one's is.
    c.location_select(30, 40, 1);
    EXPECT_EQ(c.m_current->m_inline, 30);
    const auto copy = c.clone();
    ASSERT_TRUE(copy->m_current);
    EXPECT_EQ(copy->m_current->m_inline, 10);
    // Compares pointers: the clone has to own its locations, or an edit to one collection would
    // show up in the other.
    EXPECT_NE(copy->m_locations[0], c.m_locations[0]);

    const std::string path = Tarnwick::Test::testHome() + "/vic.picks";
    // Same record as the one read, but with the picks in sorted order, since saving writes what is
    // in memory rather than the bytes that were loaded.
    const auto expected =
        hexToBytes(kHead + "02 00 00 00 " + kLocation10_20 + kPick100_2 + kPick100_3 + kPick200_1 + kLocation30_40);
    // ASSERT_EQ inside the lambda returns from the lambda only, so the test goes on after a wrong
    // size. The size is checked first because the next lines step expected.size() bytes into the
    // file's content.
    const auto checkFile = [&](const char* what) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 1000u) << what;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected) << what;
        EXPECT_EQ(std::count(bytes.begin() + expected.size(), bytes.end(), 0), 1000 - int(expected.size())) << what;
    };
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(path)));
    checkFile("first save");
    // After a save of a larger record the next save still writes the bytes
    // of a new 1000-byte buffer: nothing of the larger record is left.
    for (int k = 0; k < 100; ++k) c.location_get(1000 + k, 0, 0)->list_get("Eta")->pick_add(k, 0.5, 0);
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(path)));
    c.m_locations.resize(2);
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(path), false));
    checkFile("save after a larger one");

    VIC_PickCollection loaded;
    loaded.load(VelmoraAppData::root_path_of(path));
    ASSERT_EQ(loaded.m_locations.size(), 2u);
    EXPECT_EQ(loaded.pick_count("Velocity"), 3);
    // The collection still holds two locations here, so the empty result shows that loading a path
    // with no file clears the old content rather than keeping it.
    loaded.load(VelmoraAppData::root_path_of(path + ".missing"));
    EXPECT_TRUE(loaded.m_locations.empty());
}

TEST(VicPickCollection, BadRecordsAreBoundedAndReportedOnce)
{
    // A merge's location record holds float64 x, y (1000, 2000.1): read as
    // int32s, its list count is 0x66666666.
    const std::string mergeLocation =
        "DE C2 10 00 E8 03 00 00 00 00 00 00 00 40 8F 40 66 66 66 66 66 40 9F 40 01 00 00 00";
    // Two entries share the key A. The first carries one pick, while the second has the inner name
    // B and no picks, so the list that survives tells which entry won.
    const std::string sameKeyTwice =
        "DE C2 10 00 E8 03 00 00 0A 00 00 00 14 00 00 00 02 00 00 00 "
        "49 C7 0C 00 01 00 00 00 41 57 F1 7F 00 E8 03 00 00 49 C7 0C 00 01 00 00 00 41 01 00 00 00 " +
        kPick200_1 + "49 C7 0C 00 01 00 00 00 41 57 F1 7F 00 E8 03 00 00 49 C7 0C 00 01 00 00 00 42 00 00 00 00";
    // locations is the count left after reading and reports the exact number of messages; message
    // is looked for only when reports is above zero.
    struct Case {
        const char* what;
        std::string record;
        size_t locations;
        int reports;
        const char* message;
    };
    // Counts larger than the remaining bytes can hold must be refused before they are used. For
    // the pick count case, substr drops the last 12 characters of the fragment, four bytes at
    // three characters each, and a huge count takes their place. In the bad second location case,
    // four extra zero bytes shift the second location so that its magic no longer matches.
    const std::vector<Case> cases = {
        {"merge location record", kHead + "01 00 00 00 " + mergeLocation, 1, 1, "Bad list count"},
        {"bad collection magic", "8E 2F 64 00 E8 03 00 00 00 00 00 00", 0, 1, "Bad magic"},
        {"bad collection version", "8D 2F 64 00 E9 03 00 00 00 00 00 00", 0, 1, "Bad version"},
        {"location count past the end", kHead + "FF FF FF 7F " + kLocation30_40, 0, 1, "Bad location count"},
        {"pick count past the end", kHead + "01 00 00 00 " + kLocation10_20.substr(0, kLocation10_20.size() - 12) +
                                        "FF FF FF 0F " + kPick200_1,
         1, 1, "Bad pick count"},
        {"bad second location", kHead + "02 00 00 00 " + kLocation30_40 + " 00 00 00 00 " + kLocation30_40, 2, 1,
         "Bad magic"},
        {"cut short", kHead + "01 00 00 00", 0, 1, "Bad location count"},
        {"same key twice", kHead + "01 00 00 00 " + sameKeyTwice, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to exist before the collection, because the constructor does the reading and the
        // reporting. A new one per case keeps the counts apart.
        Reports reports;
        VIC_PickCollection collection(bufferOf(c.record));
        ASSERT_EQ(collection.m_locations.size(), c.locations);
        EXPECT_EQ(static_cast<int>(reports.messages().size()), c.reports);
        if (c.reports > 0) {
            EXPECT_TRUE(reports.any(c.message));
        }
        // A location that fails partway stays in the collection but is reset. In the pick count
        // case 10 and 20 come earlier in the record than the bad count, yet both must read as 0
        // afterwards.
        if (c.reports > 0 && c.locations > 0) {
            const auto& last = *collection.m_locations.back();
            EXPECT_EQ(last.m_inline, 0);
            EXPECT_EQ(last.m_crossline, 0);
            EXPECT_TRUE(last.m_lists.empty());
        }
    }
    VIC_PickCollection twice(bufferOf(kHead + "01 00 00 00 " + sameKeyTwice));
    const auto list = twice.m_locations[0]->list_get("A");
    EXPECT_EQ(list->m_name, "B") << "the later entry of a key replaces the earlier";
    EXPECT_TRUE(list->m_picks.empty());
}

TEST(VicPickList, SamplesAndValues)
{
    auto empty = VIC_PickList::create("Velocity");
    EXPECT_EQ(values(*empty->sample(0, 0, 50, 5), 5), std::vector<float>(5, 0.0f));
    EXPECT_EQ(empty->sample(0, 0, 50, 7)->length, 7u) << "resized to the request";

    auto one = listOf({{100, 1500}});
    EXPECT_EQ(values(*one->sample(0, 0, 50, 4), 4), std::vector<float>(4, 1500.0f));

    auto two = listOf({{100, 2000}, {200, 3000}});
    // Start 50, step 50 and count 5 give the times 50, 100, 150, 200 and 250. Between the picks
    // the value is linear, 2500 at 150; outside them the nearest end value is held.
    EXPECT_EQ(values(*two->sample(0, 50, 50, 5), 5), (std::vector<float>{2000, 2000, 2500, 3000, 3000}));
    EXPECT_DOUBLE_EQ(two->value_at(100), 2000.0);
    // A quarter of the way from 100 to 200: 2000 + 0.25 * 1000 = 2250.
    EXPECT_DOUBLE_EQ(two->value_at(125), 2250.0);
    EXPECT_DOUBLE_EQ(two->value_at(-5), 2000.0);
    EXPECT_DOUBLE_EQ(two->value_at(900), 3000.0);
    EXPECT_EQ(static_cast<float>(listOf({{10, 0.1}})->value_at(10)), 0.1f);

    // The working series is the picks plus one trial pick; the picks stay.
    two->working_add(190, 9000, 20);
    EXPECT_EQ(values(*two->sample_working(0, 100, 90, 2), 2), (std::vector<float>{2000, 9000}));
    EXPECT_EQ(picksOf(*two).size(), 2u);
    EXPECT_TRUE(two->working_remove_nearest(191, 5));
    // With the trial pick gone, 190 reads 2000 and not the 2900 that interpolating towards the
    // pick at 200 would give: removing a trial pick does not bring back the one it displaced.
    EXPECT_EQ(values(*two->sample_working(0, 100, 90, 2), 2), (std::vector<float>{2000, 2000}));

    Reports reports;
    EXPECT_EQ(empty->value_at(100), 0.0);
    EXPECT_EQ(two->value_at(std::nan("")), 0.0);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"no picks", "Login error"}));
    // Index 2 is one past the end of two picks. The caller gets a pick with time 0 to read from,
    // and the list must not grow because of it.
    EXPECT_EQ(two->pick_at(2)->time, 0.0);
    EXPECT_TRUE(reports.any("Bad index"));
    EXPECT_EQ(two->m_picks.size(), 2u);
}

TEST(VicPickList, AddingReplacesPicksWithinTheTolerance)
{
    struct Case {
        double time;
        double tolerance;
        std::vector<double> times;
    };
    // Starting from 90, 105 and 130, adding at 100 with tolerance 20 removes 90 and 105 (10 and 5
    // away) but keeps 130 (30 away). Adding at 200 with tolerance 80 removes 130 (70 away) and
    // keeps 105 (95 away). The third case shows that tolerance 0 still replaces a pick 0.0005
    // away.
    const std::vector<Case> cases = {
        {100, 20, {100, 130}},
        {100, 0, {90, 100, 105, 130}},
        {105.0005, 0, {90, 105.0005, 130}},
        {200, 80, {90, 105, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        auto list = listOf({{90, 1}, {105, 2}, {130, 3}});
        list->pick_add(c.time, 9, c.tolerance);
        std::vector<double> times;
        for (const auto& p : list->m_picks) times.push_back(p->time);
        EXPECT_EQ(times, c.times);
    }
    auto list = listOf({{90, 1}, {105, 2}});
    // The nearest pick, 105, is exactly 5 away and stays, so the limit is exclusive. With 10.5
    // both picks are in range, and only the nearer one goes.
    EXPECT_FALSE(list->pick_remove_nearest(100, 5));
    EXPECT_TRUE(list->pick_remove_nearest(100, 10.5));
    EXPECT_EQ(picksOf(*list), (std::vector<std::pair<double, double>>{{90, 1}}));
}

TEST(VicPickCollection, LocationsAreFoundCreatedAndRemoved)
{
    VIC_PickCollection c;
    EXPECT_EQ(c.list_names(), (std::vector<std::string>{"Eta", "Velocity"}));
    // On an empty collection this must simply do nothing.
    c.location_remove_nearest(1, 1);

    const auto first = c.location_get(10, 10, 1);
    EXPECT_EQ(c.m_current, first);
    EXPECT_EQ(c.location_get(10, 10, 1), first);
    EXPECT_NE(c.location_get(10, 10, 0), first) << "distance 0 always creates";
    // Bin (10, 11) is one step from the first location and is not matched at distance 1. The limit
    // is exclusive, so distance 1 finds the same bin only.
    EXPECT_NE(c.location_get(10, 11, 1), first);
    EXPECT_EQ(c.m_locations.size(), 3u);
    EXPECT_TRUE(c.m_locations[2]->m_lists.empty()) << "no mute function to inherit";

    first->list_get("MaxOffset")->pick_add(100, 500, 0);
    first->list_get("MaxOffset")->pick_add(400, 2500, 0);
    // A new location takes over the MaxOffset picks of an existing one, which is why the count
    // below is 2 + 2 = 4.
    const auto far = c.location_get(500, 500, 1);
    EXPECT_EQ(picksOf(*far->list_get("MaxOffset")), picksOf(*first->list_get("MaxOffset")));
    EXPECT_EQ(c.list_names(), (std::vector<std::string>{"Eta", "MaxOffset", "Velocity"}));
    EXPECT_EQ(c.pick_count("MaxOffset"), 4);

    // Nearest with velocity picks by |di| + |dc|; without any, the bin itself.
    far->list_get("Velocity")->pick_add(100, 2000, 0);
    // The first location is only 2 away but has no Velocity picks, so the choice falls on the far
    // one at 488 + 490 = 978.
    EXPECT_EQ(c.location_select_nearest_picked(12, 10), far);
    EXPECT_EQ(c.m_current, far);

    Reports reports;
    // A bad index yields a stand-alone location at inline 0; the size check below shows that it is
    // not added to the collection.
    EXPECT_EQ(c.location_at(99)->m_inline, 0);
    EXPECT_TRUE(reports.any("bad index"));
    EXPECT_EQ(c.m_locations.size(), 4u);

    // Removes the far location, which was current, and the first remaining one takes over. Bulk
    // removal below behaves differently: it leaves m_current null, and location_current() then
    // supplies the first.
    c.location_remove_nearest(499, 499);
    EXPECT_EQ(c.m_current, c.m_locations[0]);
    c.location_select(10, 11, 1);
    c.locations_remove_empty();
    ASSERT_EQ(c.m_locations.size(), 1u);
    EXPECT_EQ(c.m_locations[0], first);
    EXPECT_FALSE(c.m_current) << "the current location was removed";
    EXPECT_EQ(c.location_current(), first);

    // Clears the picks but keeps the list itself, so the location does not count as empty in the
    // next call.
    c.list_clear_all("MaxOffset");
    EXPECT_EQ(c.pick_count("MaxOffset"), 0);
    c.locations_remove_empty();
    EXPECT_EQ(c.m_locations.size(), 1u) << "a location with empty lists stays";
}

TEST(VicPickCollection, RemovingUnpickedLocationsKeepsThoseWithACommittedPick)
{
    VIC_PickCollection c;
    auto picked = c.location_get(10, 10, 1);
    picked->list_get("Eta")->pick_add(100, 0.1, 0);
    auto trialOnly = c.location_get(20, 20, 1);
    // A trial pick lives in the working series only and does not save its location from removal.
    trialOnly->list_get("Velocity")->working_add(100, 2000, 0);
    auto emptyLists = c.location_get(30, 30, 1);
    emptyLists->list_get("Velocity");
    // Makes a location that is about to be removed current, so that the reset of m_current can be
    // seen.
    c.location_select(30, 30, 1);
    c.locations_remove_unpicked();
    ASSERT_EQ(c.m_locations.size(), 1u);
    EXPECT_EQ(c.m_locations[0], picked);
    EXPECT_FALSE(c.m_current) << "the current location was removed";
    c.list_clear_all("Eta");
    c.locations_remove_unpicked();
    EXPECT_TRUE(c.m_locations.empty());
}

TEST(VicPickCollection, AveragedFunctionsWeighByGridDistance)
{
    VIC_PickCollection c;
    // With no picks anywhere the fallback depends on the list name: 10000 for Velocity and 0 for
    // Eta.
    EXPECT_EQ(values(*c.averaged_function("Velocity", 0, 0, 0, 10, 3), 3), std::vector<float>(3, 10000.0f));
    EXPECT_EQ(values(*c.averaged_function("Eta", 0, 0, 0, 10, 3), 3), std::vector<float>(3, 0.0f));
    EXPECT_FALSE(c.current_function("Velocity", 0, 10, 3));

    c.location_select(100, 200, 1)->list_get("Velocity")->pick_add(0, 2000, 0);
    // The only picked location lies at the requested bin, and this variant leaves that bin out, so
    // nothing remains to average and the result is null.
    EXPECT_FALSE(c.averaged_function_others("Velocity", 100, 200, 0, 10, 3));
    EXPECT_EQ(values(*c.current_function("Velocity", 0, 10, 3), 3), std::vector<float>(3, 2000.0f));
    EXPECT_NEAR(c.averaged_function("Velocity", 100, 200, 0, 10, 3)->m_data[2], 2000.0f, 1e-3);

    // Weights 100 at the spot and 100 / (9 + 1) at distance 3.
    c.location_get(103, 200, 1)->list_get("Velocity")->pick_add(0, 3100, 0);
    // (100 * 2000 + 10 * 3100) / 110 = 2100. Without the location at the bin itself, only 3100 is
    // left.
    EXPECT_NEAR(c.averaged_function("Velocity", 100, 200, 0, 10, 3)->m_data[0], 2100.0f, 1e-2);
    EXPECT_NEAR(c.averaged_function_others("Velocity", 100, 200, 0, 10, 3)->m_data[0], 3100.0f, 1e-2);
}

TEST(VicPickCollection, TimeSlices)
{
    VIC_PickCollection c;
    // Both ends of each range are included: inlines 1 to 4 and crosslines 1 to 3 give 4 x 3 cells.
    const auto zero = c.time_slice("Velocity", 100, 1, 4, 1, 3);
    ASSERT_EQ(zero->length1, 4);
    ASSERT_EQ(zero->length2, 3);
    EXPECT_EQ(zero->get(3, 2), 0.0f);

    auto list = c.location_get(2, 2, 1)->list_get("Velocity");
    list->pick_add(0, 1000, 0);
    list->pick_add(200, 3000, 0);
    // At time 100, halfway between the picks, the value is 2000. With a single location the
    // weights cancel out, so the slice is constant.
    const auto slice = c.time_slice("Velocity", 100, 1, 4, 1, 3);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(slice->get(i, j), 2000.0f, 1e-2);

    Reports reports;
    // A second picked location is needed here; with one alone, a report per location would also
    // come to one.
    c.location_get(4, 4, 1)->list_get("Velocity")->pick_add(0, 1000, 0);
    c.time_slice("Velocity", std::numeric_limits<double>::quiet_NaN(), 1, 4, 1, 3);
    EXPECT_EQ(reports.messages().size(), 1u) << "once, not once per location";
}

TEST(VicPickCollection, TimeSliceIsTheWeightedMeanOfThePickedBins)
{
    // Bins visited in bin order; a later location at a bin replaces the
    // earlier one's value; locations outside the rectangle count too.
    VIC_PickCollection c;
    const struct {
        int32_t i, c;
        double value;
    } picked[] = {{7, -2, 2500.0}, {1, 3, 1800.0}, {-4, 9, 3100.0}, {1, 3, 2000.0}};
    // Pushed straight into m_locations so that two separate locations can share bin (1, 3);
    // location_get at distance 1 would hand back the existing one.
    for (const auto& p : picked) {
        auto location = std::make_shared<VIC_PickLocation>(p.i, p.c);
        location->list_get("Velocity")->pick_add(0.0, p.value, 0.0);
        c.m_locations.push_back(location);
    }
    c.m_locations.push_back(std::make_shared<VIC_PickLocation>(2, 2));  // unpicked: left out
    // Sorted by inline and holding 2000 for bin (1, 3), the later of its two values. The order has
    // to match the one the slice sums in, because the comparison below is exact and floating-point
    // sums depend on order.
    const double bins[][3] = {{-4, 9, 3100.0}, {1, 3, 2000.0}, {7, -2, 2500.0}};
    const auto slice = c.time_slice("Velocity", 500.0, 0, 5, -1, 6);
    ASSERT_EQ(slice->length1, 6);
    ASSERT_EQ(slice->length2, 8);
    for (int32_t i = 0; i <= 5; ++i)
        for (int32_t j = -1; j <= 6; ++j) {
            double sum = 0.0, weights = 1e-20;
            for (const auto& b : bins) {
                const double dj = j - b[1], di = i - b[0];
                // The falloff is wider than in the averaged functions: 100 is added to the squared
                // distance, not 1. A bin 10 steps away still weighs 100 / 200 = 0.5.
                const double w = 100.0 / (dj * dj + di * di + 100.0);
                sum += w * b[2];
                weights += w;
            }
            // Array indices start at 0 while crosslines start at -1, hence j + 1.
            EXPECT_EQ(slice->get(i, j + 1), static_cast<float>(sum / weights)) << i << " " << j;
        }
}

namespace {

// A 10 x 8 grid (inlines 101-110, crosslines 201-208), every cell valid
// but inline 103's.
std::shared_ptr<Grid3D> gridFixture()
{
    auto g = std::make_shared<Grid3D>();
    g->importCSV(4, {101, 101, 110, 110}, {201, 208, 201, 208}, {0, 0, 225, 225}, {0, 175, 0, 175});
    // Cells are indexed from 0, so index 2 is inline 101 + 2 = 103.
    auto valid = g->array_bool("Valid", true);
    for (int32_t j = 0; j < 8; ++j) valid->set(2, j, false);
    return g;
}

}  // namespace

TEST(VicPickCollection, VolumesFollowTheLocationsAtValidCells)
{
    const auto grid = gridFixture();
    ASSERT_EQ(grid->inlineCount(), 10);
    ASSERT_EQ(grid->crosslineCount(), 8);
    VIC_PickCollection c;
    auto list = c.location_get(104, 203, 1)->list_get("Velocity");
    list->pick_add(100, 1800, 0);
    list->pick_add(400, 2600, 0);
    // A location with only Eta picks must not influence the Velocity volume. That leaves one
    // contributing location, so the corner traces checked below must all equal its sampled
    // function.
    c.location_get(105, 205, 1)->list_get("Eta")->pick_add(100, 0.1, 0);
    const auto expected = values(*list->sample(0, 0, 50, 12), 12);

    testing::internal::CaptureStdout();
    const auto volume = c.interpolate_volume("Velocity", 0, 50, 12, grid, 5);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(volume);
    // 10 * 8 cells less the 8 of the invalid inline.
    EXPECT_EQ(volume->trace_count(), 72);
    std::vector<float> trace(12);
    EXPECT_FALSE(volume->get_trace(2, 4, trace.data()));
    for (int32_t i : {0, 9})
        for (int32_t j : {0, 7}) {
            ASSERT_TRUE(volume->get_trace(i, j, trace.data()));
            for (int k = 0; k < 12; ++k) EXPECT_NEAR(trace[k], expected[k], 1e-4 * expected[k]) << i << " " << j;
        }
    // Each search starts where the previous label was found, so the labels must appear in this
    // order and not merely be present.
    size_t at = 0;
    for (const char* label : {"interpolate_volume list_interp prep", "interpolate_volume list_interp add points ",
                              "interpolate_volume list_interp finish interp ",
                              "interpolate_volume list_interp populate "}) {
        const size_t found = out.find(label, at);
        ASSERT_NE(found, std::string::npos) << label;
        at = found;
    }
    EXPECT_NE(out.find("chunk 3 of 3"), std::string::npos) << "12 samples in chunks of 5";
}

// The volume's samples come out as the same floats as one empty-grid
// interpolator per sample would give, however the locations lie.
TEST(VicPickCollection, VolumeMatchesOneInterpolatorPerSample)
{
    struct Seed {
        int32_t inl;
        int32_t xl;
        const char* list;
    };
    const std::vector<std::pair<const char*, std::vector<Seed>>> cases = {
        {"corners, an edge, the invalid inline and two outside",
         {{101, 201, "Velocity"}, {110, 208, "Velocity"}, {105, 201, "Velocity"}, {103, 205, "Velocity"},
          {99, 203, "Velocity"}, {108, 230, "Velocity"}, {106, 206, "Eta"}}},
        {"a single location", {{107, 204, "Velocity"}}},
        {"no location with the list", {{106, 206, "Eta"}}},
    };
    const auto grid = gridFixture();
    constexpr int32_t kCount = 13;
    for (const auto& [name, seeds] : cases) {
        SCOPED_TRACE(name);
        VIC_PickCollection c;
        for (size_t n = 0; n < seeds.size(); ++n) {
            // The times shift with n but stay between 60 and 590, at most 260 + 40 * 6 = 500.
            // Samples run from 10 to 10 + 12 * 48 = 586, so the first one falls before the first
            // pick.
            auto list = c.location_get(seeds[n].inl, seeds[n].xl, 1)->list_get(seeds[n].list);
            list->pick_add(60, 1500 + 37.3 * n, 0);
            list->pick_add(260 + 40 * n, 2100 - 11.7 * n, 0);
            list->pick_add(590, 2950 + 3.1 * n, 0);
        }
        testing::internal::CaptureStdout();
        const auto volume = c.interpolate_volume("Velocity", 10, 48, kCount, grid, 3);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(volume);

        std::vector<std::shared_ptr<Array_Float_2D>> expected;
        for (int32_t k = 0; k < kCount; ++k) {
            // The reference result: a fresh interpolator for each sample, fed in the order the
            // locations were created. Changing that order or the compute and smooth arguments
            // could alter the low bits compared below.
            Interpolator_EmptyGrid single(10, 8, true);
            for (const auto& seed : seeds) {
                const auto location = c.location_get(seed.inl, seed.xl, 1);
                if (location->pick_count("Velocity") <= 0) continue;
                const auto f = location->list_get("Velocity")->sample(0, 10, 48, kCount);
                // Grid indices may lie outside the 10 x 8 cells: (99, 203) becomes (-2, 2) and
                // (108, 230) becomes (7, 29). Both are passed on and not filtered out.
                single.add(seed.inl - 101, seed.xl - 201, f->m_data[k], 1.0f);
            }
            single.compute(8, true);
            expected.push_back(single.smooth(6));
        }
        std::vector<float> trace(kCount);
        for (int32_t i = 0; i < 10; ++i)
            for (int32_t j = 0; j < 8; ++j) {
                ASSERT_EQ(volume->get_trace(i, j, trace.data()), i != 2) << i << " " << j;
                if (i == 2) continue;
                for (int32_t k = 0; k < kCount; ++k) {
                    const float want = expected[size_t(k)]->m_data[i][j];
                    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
                    EXPECT_EQ(std::memcmp(&trace[size_t(k)], &want, sizeof(float)), 0)
                        << i << " " << j << " sample " << k << ": " << trace[size_t(k)] << " instead of " << want;
                }
            }
    }
}

TEST(VicPickCollection, VolumeEdgeCases)
{
    VIC_PickCollection c;
    c.location_get(104, 203, 1)->list_get("Velocity")->pick_add(100, 1800, 0);
    const auto grid = gridFixture();

    // Four samples on four workers: one full chunk and one empty one.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.interpolate_volume("Velocity", 0, 50, 4, grid, 4));
    const std::string out = testing::internal::GetCapturedStdout();
    // Both volume tests fit count / size + 1 chunks in integer division: 4 / 4 + 1 = 2 here and 12
    // / 5 + 1 = 3 above. The last chunk may therefore be empty and has to be handled.
    EXPECT_NE(out.find("chunk 1 of 2"), std::string::npos);
    EXPECT_NE(out.find("chunk 2 of 2"), std::string::npos);

    // A list no location holds: valid traces of zeros.
    testing::internal::CaptureStdout();
    const auto none = c.interpolate_volume("Eta", 0, 50, 3, grid, 2);
    testing::internal::GetCapturedStdout();
    // Filled with ones so that the zeros checked below can only have come from get_trace.
    std::vector<float> trace(3, 1.0f);
    ASSERT_TRUE(none->get_trace(0, 0, trace.data()));
    EXPECT_EQ(trace, std::vector<float>(3, 0.0f));

    // A count of zero or less, a null grid and a grid with nothing imported all give a null
    // volume, so callers have to test the result before using it.
    EXPECT_FALSE(c.interpolate_volume("Velocity", 0, 50, 0, grid));
    EXPECT_FALSE(c.interpolate_volume("Velocity", 0, 50, -3, grid));
    EXPECT_FALSE(c.interpolate_volume("Velocity", 0, 50, 4, nullptr));
    EXPECT_FALSE(c.interpolate_volume("Velocity", 0, 50, 4, std::make_shared<Grid3D>()));
}

