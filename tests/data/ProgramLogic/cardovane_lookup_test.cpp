/*
 * Checks the lookup file that gives, for a shot or station ID, the first row and the number of
 * rows of its run in the trace table. Rows are added one by one, save turns them into ranges and
 * writes them, and a later object built on the same path answers from the file. The byte layout is
 * pinned down in hex, and the last test feeds headers that must be refused.
 */
#include "data/ProgramLogic/cardovane_lookup.h"
#include "data/Shared/velmora.h"

#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

std::string pathOf(const std::string& name)
{
    return Tarnwick::Test::testHome() + "/" + name;
}

}  // namespace

TEST(Cardovane_Lookup, RunsOfRowsPerID)
{
    // Rows 0-9 of shot 5, 10-19 of shot 6, 20-24 of shot 5 again.
    const std::string path = pathOf("shot.lookup");
    {
        Cardovane_Lookup lookup(VelmoraAppData::root_path_of(path));
        EXPECT_FALSE(lookup.valid());
        for (int64_t r = 0; r < 25; ++r) lookup.add(r < 10 || r >= 20 ? 5 : 6, r);
        ASSERT_TRUE(lookup.save());
        EXPECT_FALSE(lookup.sequential());
        EXPECT_TRUE(lookup.m_entries.empty());
        // ID 5 occurs in two separate runs, which one range cannot express, so its count is 0. An
        // ID that was never added, such as 7 below, gives the same (0, 0).
        EXPECT_EQ(lookup.range(5), (std::pair<int64_t, int64_t>(0, 0)));
        EXPECT_EQ(lookup.range(6), (std::pair<int64_t, int64_t>(10, 10)));
        EXPECT_EQ(lookup.range(7), (std::pair<int64_t, int64_t>(0, 0)));
    }
    // magic 77765, version 2000, 2 IDs, not sequential, then (5, 0, 0), (6, 10, 10).
    EXPECT_EQ(bytesToHex(Tarnwick::Test::readBytes(path).data(), 62),
              "C5 2F 01 00 D0 07 00 00 02 00 00 00 00 00 "
              "05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "06 00 00 00 00 00 00 00 0A 00 00 00 00 00 00 00 0A 00 00 00 00 00 00 00");
    // 14 bytes of header and two entries of three 8-byte numbers: 14 + 2 * 24 = 62.
    EXPECT_EQ(Tarnwick::Test::readBytes(path).size(), 62u);

    Cardovane_Lookup back(VelmoraAppData::root_path_of(path));
    EXPECT_TRUE(back.valid());
    EXPECT_FALSE(back.sequential());
    EXPECT_EQ(back.range(6), (std::pair<int64_t, int64_t>(10, 10)));
    // The run of ID 6 starts at row 10 and has 10 rows, so it ends at row 19 and needs a table of
    // at least 20 rows.
    EXPECT_TRUE(back.ranges_within(20));
    EXPECT_FALSE(back.ranges_within(19));

    // Sorted rows, one per ID, and no rows at all.
    Cardovane_Lookup single(VelmoraAppData::root_path_of(pathOf("single.lookup")));
    for (int64_t r = 0; r < 4; ++r) single.add(100 + r, r);
    VELMORA_SETUP(single.save());
    EXPECT_TRUE(single.sequential());
    EXPECT_EQ(single.range(102), (std::pair<int64_t, int64_t>(2, 1)));
    Cardovane_Lookup none(VelmoraAppData::root_path_of(pathOf("none.lookup")));
    VELMORA_SETUP(none.save());
    EXPECT_TRUE(none.sequential());
    EXPECT_EQ(bytesToHex(Tarnwick::Test::readBytes(pathOf("none.lookup")).data(), 14),
              "C5 2F 01 00 D0 07 00 00 00 00 00 00 01 00");
}

TEST(Cardovane_Lookup, FilesThatAreNotLookups)
{
    struct Case {
        const char* what;
        std::string hex;
        bool reported;
    };
    // Numbers are little-endian: E8 03 is 1000 and D1 07 is 2001. Version 1000 is turned down
    // silently, the other cases with one report. The large count, 2147483647, has no entry bytes
    // behind it, so it must be checked against the file size before it is used.
    for (const Case& c : std::vector<Case>{
             {"version 1000", "C5 2F 01 00 E8 03 00 00 05 00 00 00", false},
             {"bad magic", "C6 2F 01 00 D0 07 00 00 00 00 00 00 01 00", true},
             {"bad version", "C5 2F 01 00 D1 07 00 00 00 00 00 00 01 00", true},
             {"count beyond the file", "C5 2F 01 00 D0 07 00 00 FF FF FF 7F 01 00", true},
             {"negative count", "C5 2F 01 00 D0 07 00 00 FF FF FF FF 01 00", true},
         }) {
        const std::string path = pathOf("bad.lookup");
        Tarnwick::Test::writeBytes(path, hexToBytes(c.hex));
        // Made before the lookup, because the file is read in the lookup's constructor and its
        // report would otherwise be missed.
        Reports reports;
        Cardovane_Lookup lookup(VelmoraAppData::root_path_of(path));
        EXPECT_FALSE(lookup.valid()) << c.what;
        EXPECT_TRUE(lookup.m_ranges.empty()) << c.what;
        EXPECT_EQ(reports.lines().size(), c.reported ? 1u : 0u) << c.what;
    }
}
