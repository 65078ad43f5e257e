#include "data/Refraction/moveouttrend_azimuth.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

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
    trend.add(100, 200, 50)->entry_add(500, 0.5, 120);
    testing::internal::GetCapturedStdout();
    trend.m_options = std::make_shared<DataStore>();
    auto b = std::make_shared<Buffer>(10);
    trend.serialize(b);
    EXPECT_EQ(written(*b), hexToBytes(std::string(kTrendHead) + kLocation + kEntry + kEmptyOptions));

    trend.m_options->value_set("OffsetScalar", "750");
    auto withOptions = std::make_shared<Buffer>(10);
    trend.serialize(withOptions);
    withOptions->m_position = 0;
    MoveoutTrend_Azimuth back(withOptions);
    ASSERT_EQ(back.location_count(), 1);
    ASSERT_EQ(back.m_selected, back.m_locations[0]);
    ASSERT_EQ(back.m_locations[0]->m_entries.size(), 1u);
    EXPECT_EQ(back.m_locations[0]->m_entries[0]->m_time, 120);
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
    const std::vector<Case> cases = {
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
    for (const Case& c : cases) {
        Reports reports;
        MoveoutTrend_Azimuth t(bufferOf(c.hex));
        EXPECT_EQ(reports.messages(), c.reports) << c.name;
        EXPECT_EQ(t.m_locations.size(), c.locations) << c.name;
    }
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
    EXPECT_EQ(trend.add(50, 0, 100), a) << "nearer than the separation";
    const auto b = trend.add(500, 0, 100);
    EXPECT_NE(b, a);
    a->entry_add(420, 4.0 + M_PI, 95);  // the opposite direction counts as near
    a->remove(410, 4.0, 50, 0.2);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(a->m_entries.size(), 0u);
    EXPECT_EQ(trend.location_count(), 2);
    trend.clear_empty();
    EXPECT_EQ(trend.location_count(), 0);
    EXPECT_EQ(trend.location_get(3)->m_entries.size(), 0u);
}
