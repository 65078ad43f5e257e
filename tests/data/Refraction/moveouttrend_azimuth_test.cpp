/*
 * Exercises a trend of locations whose entries hold an offset, a time and an azimuth, from its
 * byte record through to the headers of a gather. Hex fragments are joined into whole records or
 * damaged ones, then written or read and compared. Other tests build trends through `add` and
 * `entry_add`, ask for time estimates and let a gather take its times, velocities and shifts from
 * them. Options live as text in `m_options` and reach the numeric fields and the locations when
 * `options_load` runs. Estimates fill cached arrays, so a test that adds an entry after an
 * estimate clears the cache first.
 */
#include "data/Refraction/moveouttrend_azimuth.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

// The fragments are little-endian and separated by single spaces, so n bytes take 3n - 1
// characters. The `substr` calls below count on that spacing.
const char* const kTrendHead = "C4 10 9D 00 E8 03 00 00 01 00 00 00 ";  // 10293444, 1000, 1 location
// The location (100, 200) with one entry.
const char* const kLocation =
    "10 AB 1E 00 E8 03 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 00 69 40 01 00 00 00 ";
// Offset 500, time 120, azimuth 0.5.
const char* const kEntry =
    "13 3E 05 00 E8 03 00 00 00 00 00 00 00 40 7F 40 00 00 00 00 00 00 5E 40 00 00 00 00 00 00 E0 3F ";
// An empty option record.
const char* const kEmptyOptions = "7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

}  // namespace

TEST(MoveoutTrendAzimuth, RecordBytesAndRoundTrip)
{
    MoveoutTrend_Azimuth trend;
    testing::internal::CaptureStdout();
    // The arguments run offset, azimuth, time, while the record stores offset, time, azimuth.
    // Swapping either order would still compile, and only the byte comparison would show it.
    trend.add(100, 200, 50)->entry_add(500, 0.5, 120);
    testing::internal::GetCapturedStdout();
    // A fresh store makes the record end in exactly the empty option record expected below.
    trend.m_options = std::make_shared<DataStore>();
    auto b = std::make_shared<Buffer>(10);
    trend.serialize(b);
    EXPECT_EQ(written(*b), hexToBytes(std::string(kTrendHead) + kLocation + kEntry + kEmptyOptions));

    trend.m_options->value_set("OffsetScalar", "750");
    auto withOptions = std::make_shared<Buffer>(10);
    trend.serialize(withOptions);
    // Reading starts at the buffer's position, so it must go back from the end of the written
    // record to its start.
    withOptions->m_position = 0;
    MoveoutTrend_Azimuth back(withOptions);
    ASSERT_EQ(back.location_count(), 1);
    ASSERT_EQ(back.m_selected, back.m_locations[0]);
    ASSERT_EQ(back.m_locations[0]->m_entries.size(), 1u);
    EXPECT_EQ(back.m_locations[0]->m_entries[0]->m_time, 120);
    // Reading only restores the option text; this call turns "750" into the number and passes it
    // on to the location.
    back.options_load();
    EXPECT_EQ(back.m_offsetScalar, 750);
    EXPECT_EQ(back.m_locations[0]->m_offsetScalar, 750);
}

// Damaged bytes are reported once, never once per entry, and reading stops.
TEST(MoveoutTrendAzimuth, DamagedRecordsStopTheReading)
{
    struct Case {
        const char* name;
        std::string hex;
        std::vector<std::string> reports;
        size_t locations;
    };
    const std::string head = kTrendHead;
    // A bad trend version leaves no location, while damage further in keeps the location already
    // begun. The count FF FF FF 0F asks for 268435455 entries where the bytes of one follow. In
    // the damaged entry, `substr(11)` skips the four bytes replaced by "13 3E 05 01" and keeps the
    // space after them.
    std::vector<Case> cases = {
        {"trend version", "C4 10 9D 00 E9 03 00 00 01 00 00 00", {"Bad version"}, 0},
        {"entry count beyond the bytes",
         head + "10 AB 1E 00 E8 03 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 00 69 40 FF FF FF 0F " + kEntry,
         {"bad count"},
         1},
        {"two entries, the first damaged",
         head + "10 AB 1E 00 E8 03 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 00 69 40 02 00 00 00 " +
             "13 3E 05 01" + std::string(kEntry).substr(11) + kEntry + kEmptyOptions,
         {"Magic"},
         1},
    };
    // Eight bytes take 23 characters, so `substr(23)` joins the rest of the location to a head
    // whose version is E9 03, or 1001.
    cases.push_back({"first location of version 1001",
                     head + "10 AB 1E 00 E9 03 00 00" + std::string(kLocation).substr(23) + kEntry + kEmptyOptions,
                     {"Bad version"},
                     1});
    for (const Case& c : cases) {
        // The collector must exist before the trend, because the constructor already does the
        // reading.
        Reports reports;
        MoveoutTrend_Azimuth t(bufferOf(c.hex));
        EXPECT_EQ(reports.messages(), c.reports) << c.name;
        EXPECT_EQ(t.m_locations.size(), c.locations) << c.name;
        // The bad trend version leaves no location to look into, so this check concerns the bad
        // location version: the location stays in the list, but without entries.
        if (!t.m_locations.empty() && reports.any("Bad version")) {
            EXPECT_TRUE(t.m_locations[0]->m_entries.empty()) << c.name;
        }
    }
    // An entry of offset 0 would divide the estimate by zero: it is dropped
    // as `entry_add` drops it.
    MoveoutTrend_Azimuth zero(bufferOf(head + "10 AB 1E 00 E8 03 00 00 00 00 00 00 00 00 59 40 00 00 00 00 00 00 69 40 "
                                              "02 00 00 00 " +
                                       "13 3E 05 00 E8 03 00 00 00 00 00 00 00 00 00 00" +
                                       std::string(kEntry).substr(47) + kEntry + kEmptyOptions));
    // The replaced 16 bytes end in an offset of 0, and `substr(47)` keeps the time and azimuth
    // after them. Of the two entries counted, only the one at 500 remains, which also shows that
    // reading goes on past a dropped entry.
    ASSERT_EQ(zero.location_count(), 1);
    ASSERT_EQ(zero.m_locations[0]->m_entries.size(), 1u);
    EXPECT_EQ(zero.m_locations[0]->m_entries[0]->m_offset, 500.0);
    // A wrong leading number gives an empty trend, and a null buffer gives one without an option
    // store.
    MoveoutTrend_Azimuth other(bufferOf("00 00 00 00 E8 03 00 00"));
    EXPECT_EQ(other.location_count(), 0);
    EXPECT_FALSE(MoveoutTrend_Azimuth(nullptr).m_options);
}

TEST(MoveoutTrendAzimuth, EntriesAndLocations)
{
    MoveoutTrend_Azimuth trend;
    testing::internal::CaptureStdout();
    const auto a = trend.add(0, 0, 100);
    a->entry_add(400, 4.0, 90);   // azimuth wrapped into -pi..pi
    a->entry_add(1.0, 0.0, 90);   // offset too small
    // 50 is less than the separation of 100, so `add` hands back the existing location. At 500 it
    // makes a new one.
    EXPECT_EQ(trend.add(50, 0, 100), a) << "nearer than the separation";
    const auto b = trend.add(500, 0, 100);
    EXPECT_NE(b, a);
    a->entry_add(420, 4.0 + M_PI, 95);  // the opposite direction counts as near
    // Offsets 400 and 420 both lie 10 from 410, within the tolerance of 50. The azimuths are 4.0
    // and its opposite, so the location empties only if direction is compared modulo pi.
    a->remove(410, 4.0, 50, 0.2);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(a->m_entries.size(), 0u);
    EXPECT_EQ(trend.location_count(), 2);
    // Both locations go: `a` was emptied above and `b` never received an entry.
    trend.clear_empty();
    EXPECT_EQ(trend.location_count(), 0);
    // An index outside the list still yields a location that can be used, here one without
    // entries.
    EXPECT_EQ(trend.location_get(3)->m_entries.size(), 0u);
}

TEST(MoveoutTrendAzimuth, TimeEstimates)
{
    MoveoutTrend_Azimuth trend;
    testing::internal::CaptureStdout();
    trend.add(0, 0, 100)->entry_add(1000, 0.0, 400);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MoveoutTrend_Azimuth().time_estimate(0, 0, 500, 0, false), 0.0) << "no entries";
    // One entry: its own linear moveout anywhere and in any direction.
    for (const auto& [x, y, az] : {std::tuple<double, double, double>{0, 0, 0}, {1e5, -3e4, 2.0}})
        EXPECT_NEAR(trend.time_estimate(x, y, 500, az, false), 200.0, 1e-9);
    // Two estimates have run, yet the cache holds the single entry once: it isn't appended to on
    // each call.
    ASSERT_EQ(trend.m_cacheX.size(), 1u);
    EXPECT_NEAR(trend.m_cacheX[0], 1000.0, 1e-9) << "the entry sits offset along its azimuth";

    // Two entries equally far, of opposite azimuths: at offset 0 the azimuth
    // weighs nothing; at the cut-off offset the near azimuth dominates.
    MoveoutTrend_Azimuth two;
    testing::internal::CaptureStdout();
    auto l = two.add(0, 0, 100);
    testing::internal::GetCapturedStdout();
    l->entry_add(1000, 0.0, 400);
    l->entry_add(1000, M_PI, 800);
    two.options_load();
    // The slopes are 0.4 and 0.8, and equal weights give 0.6. Dividing by the tiny offset turns
    // the time back into a slope.
    EXPECT_NEAR(two.time_estimate(0, 0, 0.001, 0, false) / 0.001, 0.6, 1e-6);
    const double along = two.time_estimate(0, 0, two.m_azimuthOffsetCutoff, 0, false);
    // A slope below 0.45 means the opposite entry has less than an eighth of the weight, since 0.4
    // + 0.4 / 8 = 0.45.
    EXPECT_LT(along, 0.45 * two.m_azimuthOffsetCutoff);

    // The options are limited as they load.
    struct Option {
        const char* key;
        const char* value;
        // A pointer to member lets one loop check three different fields.
        double MoveoutTrend_Azimuth::*field;
        double loaded;
    };
    for (const Option& o : {Option{"AzimuthScalar", "10", &MoveoutTrend_Azimuth::m_azimuthScalar, 2.0},
                            Option{"OffsetScalar", "5", &MoveoutTrend_Azimuth::m_offsetScalar, 10.0},
                            Option{"AzimuthOffsetCutoff", "1e9", &MoveoutTrend_Azimuth::m_azimuthOffsetCutoff, 50000}}) {
        two.m_options->value_set(o.key, o.value);
        two.options_load();
        EXPECT_EQ(two.*o.field, o.loaded) << o.key;
        EXPECT_EQ(two.m_locations[0]->m_offsetScalar, two.m_offsetScalar);
    }
}

TEST(MoveoutTrendAzimuth, GatherPopulate)
{
    MoveoutTrend_Azimuth trend;
    testing::internal::CaptureStdout();
    auto l = trend.add(0, 0, 100);
    testing::internal::GetCapturedStdout();
    l->entry_add(1000, 0.0, 400);

    auto g = std::make_shared<Gather>();
    const int32_t sx = g->headerIndexAdd("Shot", "Easting", 6);
    g->headerIndexAdd("Shot", "Northing", 6);
    const int32_t rx = g->headerIndexAdd("Station", "Easting", 6);
    g->headerIndexAdd("Station", "Northing", 6);
    auto t = g->getTrace(0, true);
    t->setHeader(sx, 0);
    t->setHeader(rx, 1000);
    trend.gather_populate(g);
    // Shot at 0 and station at 1000 give offset 1000, so the time is 0.4 * 1000 = 400. The
    // velocity is 1000 / 0.4 = 2500, and the shift is the negated time.
    EXPECT_NEAR(t->getHeader(g->headerIndex("Trace", "Trend_Time")), 400.0, 1e-6);
    EXPECT_NEAR(t->getHeader(g->headerIndex("Trace", "Trend_Velocity")), 2500.0, 1e-6);
    EXPECT_NEAR(t->m_timeShift, -400.0f, 1e-3);

    // A trend that gets no later over the next 500 answers 5000, not a
    // negative or infinite velocity.
    l->entry_add(1500, 0.0, 300);
    // The small scalar lets the entry nearest in offset dominate, so the time falls from about 400
    // at 1000 to about 300 at 1500. With equal weights the slope would be 0.3 at both, and the
    // velocity about 3333 instead.
    trend.m_options->value_set("OffsetScalar", "10");
    // The new entry went in through the location, so the arrays cached by the first populate are
    // cleared before the next one.
    trend.cache_clear();
    t->m_timeShift = 0;
    trend.gather_populate(g);
    EXPECT_EQ(t->getHeader(g->headerIndex("Trace", "Trend_Velocity")), 5000.0);

    // Without positions the gather stays as it is.
    auto bare = std::make_shared<Gather>();
    bare->getTrace(0, true);
    trend.gather_populate(bare);
    EXPECT_EQ(bare->m_dictionary->size(), 0);
}
