/*
 * Checks MoveoutTrendData through its little-endian record, its editing methods, its CSV form and
 * its maps. Locations are mostly built by locationAt, which goes through pick_add, so the picks
 * obey the same rules as edited ones. The record tests compare exact bytes and then damage single
 * fields of the same hex strings. The CSV tests write text into the test home and check both the
 * result and what the trend still holds after a refusal. Where a method prints, stdout is captured
 * around the call, either to check the text or to keep it out of the test output.
 */
#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;
using Tarnwick::Test::written;

namespace {

using Picks = std::vector<std::pair<double, double>>;

// 5438989, 1000, one location.
const std::string kTrendHead = "0D FE 52 00 E8 03 00 00 01 00 00 00 ";
// Version 1001 at (100, 200), azimuth 0.5, magnitude 3, applied, two picks:
// (150, 80) and (900, 300).
const std::string kLocation1001 =
    "AC 43 67 00 E9 03 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 00 69 40 00 00 00 00 00 00 E0 3F "
    "00 00 00 00 00 00 08 40 01 00 02 00 00 00 "
    "00 00 00 00 00 C0 62 40 00 00 00 00 00 00 54 40 00 00 00 00 00 20 8C 40 00 00 00 00 00 C0 72 40 ";
// Version 1000 at (5, 6) with the pick (1, 50), which is no pick.
const std::string kLocation1000 =
    "AC 43 67 00 E8 03 00 00 00 00 00 00 00 00 14 40 00 00 00 00 00 00 18 40 01 00 00 00 "
    "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 49 40 ";

// Picks go in with a window of 10, so two offsets 10 or less apart would leave just the later one,
// and an offset or time of 1 would not be kept. Test data has to stay clear of both.
std::shared_ptr<MoveoutTrendData_Location> locationAt(double x, double y, const Picks& picks)
{
    auto l = std::make_shared<MoveoutTrendData_Location>();
    l->m_x = x;
    l->m_y = y;
    for (const auto& [offset, time] : picks) l->pick_add(offset, time, 10.0);
    return l;
}

std::string textFile(const std::string& name, const std::string& text)
{
    const std::string path = Tarnwick::Test::testHome() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(MoveoutTrendData, RecordBytesRoundTripAndClone)
{
    MoveoutTrendData trend;
    auto a = locationAt(100, 200, {{150, 80}, {900, 300}});
    a->m_azimuth = 0.5;
    a->m_magnitude = 3;
    a->m_applyAzimuth = true;
    trend.m_list.push_back(a);
    // The record takes 90 bytes, 12 for the trend head and 78 for the location, though the buffer
    // is created with 10, so serialize must cope with a buffer that starts too small.
    auto b = std::make_shared<Buffer>(10);
    trend.serialize(b);
    EXPECT_EQ(written(*b), hexToBytes(kTrendHead + kLocation1001));

    // An older location record: no azimuthal terms; its pick of offset 1 is
    // dropped on the way in.
    bool whole = false;
    // The flag starts false, so a true afterwards can only come from the constructor. Two location
    // versions stand in one record, which shows that the layout is chosen per location and not
    // once per trend.
    MoveoutTrendData old(bufferOf("0D FE 52 00 E8 03 00 00 02 00 00 00 " + kLocation1000 + kLocation1001), &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(old.m_list.size(), 2u);
    // Reading this record selects the first location; read_cardovane selects the last.
    EXPECT_EQ(old.m_selected, old.m_list[0]);
    EXPECT_EQ(old.m_list[0]->m_x, 5.0);
    EXPECT_TRUE(old.m_list[0]->m_picks.empty());
    EXPECT_TRUE(old.m_list[1]->m_applyAzimuth);
    EXPECT_EQ(old.m_list[1]->m_picks, (Picks{{150, 80}, {900, 300}}));

    trend.m_radius = 50;
    a->Profile_Valid = true;
    const auto copy = trend.clone();
    ASSERT_EQ(copy->m_list.size(), 1u);
    // The copy owns new location objects, so editing it leaves the source alone. Picks and
    // azimuthal terms are carried over, but m_radius comes back as 300 instead of 50,
    // Profile_Valid is cleared and the first location is selected.
    EXPECT_NE(copy->m_list[0], a);
    EXPECT_EQ(copy->m_list[0]->m_picks, a->m_picks);
    EXPECT_EQ(copy->m_list[0]->m_magnitude, 3.0);
    EXPECT_EQ(copy->m_radius, 300.0);
    EXPECT_FALSE(copy->m_list[0]->Profile_Valid);
    EXPECT_EQ(copy->m_selected, copy->m_list[0]);
}

// A location that cannot be read is kept with its initial values and ends
// the reading: what follows it is not a location.
TEST(MoveoutTrendData, DamagedRecords)
{
    struct Case {
        const char* what;
        std::string hex;
        size_t locations;
        std::vector<std::string> reports;
    };
    const std::string two = "0D FE 52 00 E8 03 00 00 02 00 00 00 ";
    // The substr positions count three characters per byte. Position 17 is just behind the sixth
    // byte, so magic and the low half of the version are replaced; 11 is just behind the fourth.
    // Position 135 is byte 45, the highest byte of the pick count, so 7F turns the count 2 into
    // 0x7F000002.
    const std::vector<Case> cases = {
        {"trend version", "0D FE 52 00 E9 03 00 00 01 00 00 00 " + kLocation1000, 0, {"LINE 554  MESSAGE Bad version"}},
        {"trend magic", "0D FE 52 01 E8 03 00 00 01 00 00 00 " + kLocation1000, 0, {}},
        {"location version", two + "AC 43 67 00 EA 03" + kLocation1000.substr(17) + kLocation1001, 1,
         {"LINE 69  MESSAGE Bad version"}},
        {"location magic", two + "AC 43 67 01" + kLocation1000.substr(11) + kLocation1001, 1, {}},
        {"pick count beyond the bytes", kTrendHead + kLocation1001.substr(0, 135) + "7F" + kLocation1001.substr(137),
         1, {}},
    };
    for (const Case& c : cases) {
        {
            // Read for a scan that reports once for many files: silent, and
            // told that the record was damaged.
            Reports quietReports;
            // Set to true beforehand so that the false must have been written by the constructor,
            // also for the cases that raise no report when read without the flag.
            bool ok = true;
            MoveoutTrendData quiet(bufferOf(c.hex), &ok);
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(quiet.m_list.size(), c.locations) << c.what;
            EXPECT_TRUE(quietReports.messages().empty()) << c.what;
        }
        Reports reports;
        MoveoutTrendData trend(bufferOf(c.hex));
        EXPECT_EQ(trend.m_list.size(), c.locations) << c.what;
        // The two damaged trend heads leave no location to look at. In the pick count case the
        // bytes hold the position 100, yet m_x is 0, so fields read before the failure are not
        // kept.
        if (!trend.m_list.empty()) {
            EXPECT_EQ(trend.m_list[0]->m_x, 0.0) << c.what;
            EXPECT_TRUE(trend.m_list[0]->m_picks.empty()) << c.what;
        }
        // For this case just the number of messages is fixed, not their place or text; its empty
        // reports column is not compared.
        if (std::string(c.what) == "pick count beyond the bytes") {
            EXPECT_EQ(reports.messages().size(), 1u) << c.what;
            continue;
        }
        EXPECT_EQ(reports.located(), c.reports) << c.what;
    }
}

TEST(MoveoutTrendData, PickEditing)
{
    struct Case {
        const char* what;
        double offset, time, window;
        Picks after;
    };
    // The window is inclusive and a new pick replaces whatever lies inside it, not just the
    // nearest. At 300 with window 100 both 200 and 400 are exactly 100 away, so both go and one
    // pick remains. A rejected offset or time leaves the list as it was.
    const Picks start = {{200, 100}, {400, 180}};
    const Case cases[] = {
        {"offset 1", 1, 50, 100, start},
        {"time 1", 300, 1, 100, start},
        {"50 away replaces", 250, 120, 100, {{250, 120}, {400, 180}}},
        {"exactly the window away replaces", 300, 150, 100, {{300, 150}}},
        {"outside the window is added", 600, 250, 100, {{200, 100}, {400, 180}, {600, 250}}},
        {"sorted in", 300, 140, 50, {{200, 100}, {300, 140}, {400, 180}}},
    };
    for (const Case& c : cases) {
        auto l = locationAt(0, 0, start);
        l->pick_add(c.offset, c.time, c.window);
        EXPECT_EQ(l->m_picks, c.after) << c.what;
    }

    auto l = locationAt(0, 0, {{200, 100}, {400, 180}, {600, 250}});
    EXPECT_EQ(l->offset_distance(430), 30.0);
    // The return value is the distance to the removed pick, here 100 to both 200 and 400. With no
    // picks left, it and offset_distance give 1e20, so callers can compare distances without a
    // separate test for an empty list.
    EXPECT_EQ(l->pick_remove_nearest(300), 100.0) << "the first of two equally near";
    EXPECT_EQ(l->m_picks, (Picks{{400, 180}, {600, 250}}));
    // The window is centre and half width: 500 and 100 cover 400 to 600. m_picksPrevious then
    // holds the list as it was before this removal.
    l->pick_remove_window(500, 100);
    EXPECT_TRUE(l->m_picks.empty()) << "both ends of the window removed";
    EXPECT_EQ(l->m_picksPrevious, (Picks{{400, 180}, {600, 250}}));
    EXPECT_EQ(l->pick_remove_nearest(0), 1e20);
    EXPECT_EQ(l->offset_distance(0), 1e20);

    // Segments from the origin: 100 / 50 ms is 2000; then 200 over 150 ms.
    auto s = locationAt(0, 0, {{100, 50}, {300, 200}, {400, 200.05}});
    s->segments_compute();
    ASSERT_EQ(s->m_segmentVelocities.size(), 3u);
    EXPECT_DOUBLE_EQ(s->m_segmentVelocities[0], 2000.0);
    EXPECT_DOUBLE_EQ(s->m_segmentDelayTimes[0], 0.0);
    // The second velocity is 200 / 0.15 s, about 1333.3. At that velocity the offset 300 takes 225
    // ms, 25 ms more than the picked 200, and half of that difference gives the delay -12.5 ms. A
    // negative delay is thus a valid result.
    EXPECT_NEAR(s->m_segmentVelocities[1], 200.0 * 1000.0 / 150.0, 1e-9);
    EXPECT_NEAR(s->m_segmentDelayTimes[1], (200.0 - 300.0 * 0.15 * 1000.0 / 200.0) * 0.5, 1e-9);
    // The last step is 0.05 ms; the velocity is set to 0 instead of dividing by so small a time.
    EXPECT_EQ(s->m_segmentVelocities[2], 0.0) << "a step of 0.1 ms or less";
}

TEST(MoveoutTrendData, LocationsAreSelectedCreatedSeededAndRemoved)
{
    MoveoutTrendData trend;
    testing::internal::CaptureStdout();
    const auto first = trend.add(0, 0, 100, true);
    EXPECT_TRUE(first->m_picks.empty()) << "nothing to seed from";
    first->pick_add(1500, 600, 10);
    first->pick_add(500, 300, 10);
    // The separation is exclusive: at a distance of exactly 100 a new location is made, at 99.9
    // the existing one is selected and returned.
    EXPECT_NE(trend.add(100, 0, 100, false), first) << "exactly the separation away";
    // Removes the location just made at (100, 0), which has no picks. If it stayed, it would be
    // 0.1 from the next position and be selected instead of the first.
    trend.clear_empty();
    EXPECT_EQ(trend.add(99.9, 0, 100, false), first);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("MoveoutTrendData::add ---- selected existing location "
                                                          " maxOff 1500 minSeparation 99.9"),
              std::string::npos);

    const auto seeded = trend.add(5000, 0, 100, true);
    EXPECT_EQ(trend.m_selected, seeded);
    // Seeding takes ten equal steps up to the largest offset of the source, 1500 / 10 = 150, and
    // reads the time at each from its trend_time. The two picks of the source are therefore not
    // copied as they stand.
    ASSERT_EQ(seeded->m_picks.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(seeded->m_picks[i].first, 150.0 * static_cast<double>(i + 1));
        EXPECT_NEAR(seeded->m_picks[i].second, first->trend_time(seeded->m_picks[i].first), 1e-9);
    }
    EXPECT_EQ(trend.m_meanSpacing, -999.0);

    // An index outside the list still gives a usable location without picks, and the list does not
    // grow by it.
    EXPECT_EQ(trend.location_get(-1)->m_picks.size(), 0u);
    EXPECT_EQ(trend.m_list.size(), 2u);
    // The seeded location at (5000, 0) is about 1345 away and the first about 4100. Since the
    // removed one was selected, the selection has to move to a location still in the list.
    trend.location_remove_nearest(4000, 900);
    ASSERT_EQ(trend.m_list.size(), 1u);
    EXPECT_EQ(trend.m_list[0], first);
    EXPECT_EQ(trend.m_selected, first);
    // No distance limit applies: even a position this far off removes the nearest location.
    trend.location_remove_nearest(1e6, 1e6);
    EXPECT_TRUE(trend.m_list.empty()) << "the last location goes with clear";
    EXPECT_FALSE(trend.m_selected);
}

TEST(MoveoutTrendData, CsvRoundTripRoundsAndCollapses)
{
    MoveoutTrendData trend;
    trend.m_list.push_back(locationAt(1000.4, -2000.6, {{150.5, 80.4}, {900, 300}}));
    trend.m_list.push_back(locationAt(7, 8, {}));
    trend.m_list.push_back(locationAt(5000, 0, {{100, 50}}));
    const std::string path = Tarnwick::Test::testHome() + "/trend.csv";
    ASSERT_TRUE(trend.write_csv(VelmoraAppData::root_path_of(path)));
    // Numbers are written whole: 150.5 becomes 151, 80.4 becomes 80 and -2000.6 becomes -2000. The
    // last number of a location line is its pick count, and the location without picks is left
    // out.
    EXPECT_EQ(fileText(path), "Location,1000,-2000,2\n151,80\n900,300\nLocation,5000,0,1\n100,50\n");

    // Picks within 100 of a later one give way to it; a location closer
    // than 10 to an earlier one becomes that one with the later picks; a
    // line of three numbers is skipped.
    const std::string text =
        "Location, 1000.4 ,2000.6,3\n150,80\n 1 , 2 , 3\n220,95\n"
        "Location,3000,0,2\n500,200\n900,300\nLocation,3005,0,1\n700,250\n";
    MoveoutTrendData back;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(back.read_csv(VelmoraAppData::root_path_of(textFile("in.csv", text))));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("MoveoutTrendData::read_csv  x 1000.4 y 2000.6 d 150 t 80"), std::string::npos);
    ASSERT_EQ(back.m_list.size(), 2u);
    EXPECT_EQ(back.m_list[0]->m_x, 1000.4);
    EXPECT_EQ(back.m_list[0]->m_y, 2000.6);
    // The offsets 150 and 220 are 70 apart, so the later pick takes the place of the earlier one.
    // The count 3 in the location line does not have to match the picks that follow.
    EXPECT_EQ(back.m_list[0]->m_picks, (Picks{{220, 95}}));
    EXPECT_EQ(back.m_list[1]->m_x, 3000.0);
    // The position stays that of the earlier location. Its picks at 500 and 900 are 200 away from
    // 700, too far for the window to replace them, so they go because the repeated location starts
    // over.
    EXPECT_EQ(back.m_list[1]->m_picks, (Picks{{700, 250}}));

    // A file without a location line, missing ones too, is refused whole.
    for (const std::string& none : {Tarnwick::Test::testHome() + "/none.csv", textFile("pairs.csv", "100,50\n")}) {
        // Preset so that the empty string shows the text was assigned: this refusal returns false
        // without a failure text, unlike a number that cannot be read.
        std::string failure = "unset";
        EXPECT_FALSE(back.read_csv(VelmoraAppData::root_path_of(none), &failure)) << none;
        EXPECT_EQ(failure, "") << none;
        EXPECT_EQ(back.m_list.size(), 2u) << none;
    }
}

// A number that cannot be read refuses the file with one report naming the
// file, the line and the failure (or that text handed back instead); the
// trend keeps what it held before, nothing of the file.
TEST(MoveoutTrendData, CsvNumbersThatCannotBeRead)
{
    struct Case {
        std::string bad;
        const char* failure;
    };
    // An empty field counts as unreadable, not as 0, and 1e999 overflows a double. The text nan is
    // accepted by std::stod, so a position needs its own check for being finite.
    const Case cases[] = {
        {"Location,east,0,1", "invalid stod argument"},
        {"Location,1,,1", "invalid stod argument"},
        {"300,x", "invalid stod argument"},
        {"1e999,300", "stod argument out of range"},
        {"Location,nan,0,1", "position not finite"},
    };
    for (const Case& c : cases) {
        // The bad line is the third, behind a good location and pick, so the test would notice if
        // what was already read leaked into the trend.
        const std::string path = textFile("bad.csv", "Location,0,0,1\n100,50\n" + c.bad + "\n400,200\n");
        MoveoutTrendData trend;
        trend.m_list.push_back(locationAt(7, 8, {{900, 300}}));
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(trend.read_csv(VelmoraAppData::root_path_of(path))) << c.bad;
        std::string failure;
        EXPECT_FALSE(trend.read_csv(VelmoraAppData::root_path_of(path), &failure)) << c.bad;
        // Ends the capture before the assertions: googletest allows one stdout capture at a time,
        // and an ASSERT that returned earlier would leave it open.
        testing::internal::GetCapturedStdout();
        // Two reads but one message: the call given a string hands the text back there and does
        // not report it. The returned text lacks the method name that starts the report.
        ASSERT_EQ(reports.messages().size(), 1u) << c.bad;
        EXPECT_EQ(reports.messages()[0], "MoveoutTrendData::read_csv " + path + " line 3: " + c.failure);
        EXPECT_EQ(failure, path + " line 3: " + c.failure);
        ASSERT_EQ(trend.m_list.size(), 1u) << c.bad;
        EXPECT_EQ(trend.m_list[0]->m_x, 7.0) << c.bad;
        EXPECT_EQ(trend.m_list[0]->m_picks, (Picks{{900, 300}})) << c.bad;
    }
}

TEST(MoveoutTrendData, MapsOfTimeAndVelocity)
{
    MoveoutTrendData trend;
    trend.m_list.push_back(locationAt(0, 0, {{1000, 500}}));
    trend.m_list.push_back(locationAt(1000, 0, {{1000, 250}}));
    trend.m_list.push_back(locationAt(500, 1000, {}));
    const auto time = trend.map_trend_time(1000, 0, 1000, 0, 1000, 100);
    // 1000 / 100 steps plus 2 give 12 nodes per side, so index 10 is the position 1000, where the
    // second location lies. The location without picks must not disturb the maps.
    ASSERT_EQ(time->length1, 12);
    ASSERT_EQ(time->length2, 12);
    // Smoothing mixes the neighbours in, but the order stays.
    EXPECT_GT(time->m_data[0][0], time->m_data[10][0]);
    const auto velocity = trend.map_velocity(1000, 0, 1000, 0, 1000, 100);
    // The order is the reverse of the time map: 1000 in 500 ms is 2000 per second, in 250 ms it is
    // 4000.
    EXPECT_GT(velocity->m_data[10][0], velocity->m_data[0][0]);
    EXPECT_LT(velocity->m_data[0][0], 5000.0f);

    Reports reports;
    // A spacing of 0 would divide by zero; the call reports and still returns a small map instead
    // of a null pointer. The second refusal is for a map far too large to allocate, and its
    // message adds to the first.
    const auto refused = trend.map_velocity(1000, 0, 1000, 0, 1000, 0);
    EXPECT_EQ(refused->length1, 2);
    EXPECT_EQ(reports.messages().size(), 1u);
    trend.map_trend_time(1000, 0, 1e12, 0, 1e12, 1);
    EXPECT_EQ(reports.messages().size(), 2u);
}
