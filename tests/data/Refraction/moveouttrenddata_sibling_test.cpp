/*
 * Feeds MoveoutTrendData::read_cardovane with small big-endian files and checks what ends up in
 * m_list. The inputs are spelled as hex, written by fileOf into the test home and read back
 * through a root path. One test follows a sound file through reading, clear_empty and a second
 * read from a path without a file. The other runs a table of broken files, each with the number of
 * locations that must survive and whether a report is due.
 */
#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// Mode wb empties a file that already exists, so the damaged cases can share one name without
// leftovers of a longer predecessor. When the open fails nothing is written and the path is
// returned all the same.
std::string fileOf(const std::string& name, const std::string& hex)
{
    const std::string path = Tarnwick::Test::testHome() + "/" + name;
    const auto bytes = hexToBytes(hex);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Trend header: magic 34534511, version 1000, the location count (big-endian).
std::string trendHeader(const std::string& count)
{
    return "02 0E F4 6F 00 00 03 E8 " + count;
}
// A location at (1000, 2000) with picks (time 80, offset 150) and (time 300, offset 900).
const std::string kLocationA =
    "01 40 3F 06 00 00 03 E8 40 8F 40 00 00 00 00 00 40 9F 40 00 00 00 00 00 00 00 00 02 "
    "42 A0 00 00 43 16 00 00 43 96 00 00 44 61 00 00";
// A location at (5, 6) without picks.
const std::string kLocationEmpty =
    "01 40 3F 06 00 00 03 E8 40 14 00 00 00 00 00 00 40 18 00 00 00 00 00 00 00 00 00 00";

}  // namespace

TEST(MoveoutTrendSibling, ReadsLocationsAndPicks)
{
    MoveoutTrendData trend;
    trend.read_cardovane(VelmoraAppData::root_path_of(
        fileOf("two.data", trendHeader("00 00 00 02") + " " + kLocationA + " " + kLocationEmpty)));
    ASSERT_EQ(trend.m_list.size(), 2u);
    const auto& a = *trend.m_list[0];
    EXPECT_EQ(a.m_x, 1000.0);
    EXPECT_EQ(a.m_y, 2000.0);
    // Stored as (time, offset); kept as (offset, time), sorted by offset.
    EXPECT_EQ(a.m_picks, (std::vector<std::pair<double, double>>{{150, 80}, {900, 300}}));
    // Reading leaves the last location selected, even one without picks; location_count leaves
    // that one out.
    EXPECT_EQ(trend.m_selected, trend.m_list[1]);
    EXPECT_EQ(trend.location_count(), 1);

    testing::internal::CaptureStdout();
    trend.clear_empty();
    // The printed 2 is the list size before the removal; one location remains after it.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("MoveoutTrendData::clear_empty()  n 1 m_list.size() 2"),
              std::string::npos);
    ASSERT_EQ(trend.m_list.size(), 1u);
    EXPECT_EQ(trend.m_list[0]->m_x, 1000.0);

    // The project reader's name for the same file; a missing file empties.
    trend.read_cardovane(VelmoraAppData::root_path_of(Tarnwick::Test::testHome() + "/none.data"));
    // The trend still held a location before this read, so the empty list shows that old content
    // is dropped even when there is nothing to read.
    EXPECT_TRUE(trend.m_list.empty());
    EXPECT_FALSE(trend.m_selected);
}

TEST(MoveoutTrendSibling, DamagedFilesKeepWhatWasRead)
{
    struct Case {
        const char* what;
        std::string hex;
        size_t locations;
        bool reported;
    };
    const std::string badMagic = "01 40 3F 07 00 00 03 E8";
    const std::string otherVersion = "01 40 3F 06 00 00 03 E9";
    // A foreign magic or version ends the reading silently, while a count or length the bytes
    // cannot meet gives one report. The count 7F FF FF FF is refused before the whole location
    // behind it is read; the count 3 is let through, so that location is kept.
    for (const Case& c : std::vector<Case>{
             {"wrong trend magic", "02 0E F4 70 00 00 03 E8 00 00 00 01 " + kLocationA, 0, false},
             {"second location of another magic", trendHeader("00 00 00 02") + " " + kLocationA + " " + badMagic, 1,
              false},
             // A location of another version ends the reading with what was read.
             {"location of another version",
              trendHeader("00 00 00 03") + " " + kLocationA + " " + otherVersion + " " + kLocationA, 1, false},
             {"location count beyond the file", trendHeader("7F FF FF FF") + " " + kLocationA, 0, true},
             {"pick count beyond the file",
              trendHeader("00 00 00 01") +
                  " 01 40 3F 06 00 00 03 E8 40 8F 40 00 00 00 00 00 40 9F 40 00 00 00 00 00 10 00 00 00 42 A0 00 00",
              0, true},
             {"cut short", trendHeader("00 00 00 03") + " " + kLocationA, 1, true},
         }) {
        Reports reports;
        MoveoutTrendData trend;
        trend.read_cardovane(VelmoraAppData::root_path_of(fileOf("damaged.data", c.hex)));
        EXPECT_EQ(trend.m_list.size(), c.locations) << c.what;
        EXPECT_EQ(reports.lines().size(), c.reported ? 1u : 0u) << c.what;
    }
}
