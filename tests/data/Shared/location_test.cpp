/*
 * Checks how locations are stored, one by one and as a list file, and checks the nested integer
 * maps. Stored bytes are compared with hex text, and the same text with single fields altered
 * serves as damaged input. A Reports object made before a call holds the messages of that call, so
 * the tests fix which problems are reported and which pass silently. The maps are compared with
 * ordered standard maps after a long run of repeatable pseudo-random writes.
 */
#include "data/Shared/location.h"

#include "data/Shared/buffer.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

// The location "P" at (1, 2, 3) with the pairs (10, 1500) and (20, 1800).
const char* const kRecordP =
    "FF FF 7C 00 E8 03 00 00 "                                                                  // 8191999, 1000
    "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "                  // 1, 2, 3
    "49 C7 0C 00 01 00 00 00 50 "                                                               // "P"
    "02 00 00 00 "                                                                              // 2 pairs
    "00 00 00 00 00 00 24 40 00 00 00 00 00 70 97 40 00 00 00 00 00 00 34 40 00 00 00 00 00 20 9C 40";

// Puts hand-written bytes where the list reader will look for them, replacing what an earlier case
// left at the path. The position is moved behind the last byte, as it would stand after writing
// them in turn. A failed ASSERT here returns from this helper only, not from the calling test.
void saveBytes(const std::string& path, const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    auto buffer = std::make_shared<Buffer>(bytes.data(), bytes.size());
    buffer->m_position = bytes.size();
    ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path), buffer, true));
}

}  // namespace

TEST(Location, RecordBytes)
{
    Location p;
    p.m_name = "P";
    p.m_x = 1;
    p.m_y = 2;
    p.m_z = 3;
    // Not zero, so that the check for 0 after reading back shows that the value was left out of
    // the record.
    p.m_value = 77;
    p.m_pairs = {{10, 1500}, {20, 1800}};
    // Ten bytes are far too few for the record of 77, so serialize has to make the buffer grow
    // while it writes.
    auto b = std::make_shared<Buffer>(10);
    p.serialize(b);
    EXPECT_EQ(written(*b), hexToBytes(kRecordP));

    bool ok = false;
    const Location back(bufferOf(kRecordP), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.m_name, "P");
    EXPECT_EQ(back.m_z, 3);
    EXPECT_EQ(back.m_pairs, p.m_pairs);
    EXPECT_EQ(back.m_value, 0) << "the working value is not stored";
    EXPECT_EQ(p.copy()->m_pairs, p.m_pairs);
}

TEST(Location, DamagedRecordsAreReportedAndLeaveTheLocationEmpty)
{
    struct Case {
        const char* hex;
        const char* report;
    };
    const std::string record = kRecordP;
    // Each record has one field altered and is otherwise well formed. The pair count of the third
    // is 2147483647 with no bytes behind it, and the name length of the fourth is 4096 with four
    // bytes left. Both have to be refused by comparing with what remains, before memory is set
    // aside or bytes are read.
    const std::vector<Case> cases = {
        {"FE FF 7C 00 E8 03 00 00 " "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "
         "49 C7 0C 00 00 00 00 00 00 00 00 00",
         "magic"},
        {"FF FF 7C 00 E9 03 00 00 " "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "
         "49 C7 0C 00 00 00 00 00 00 00 00 00",
         "version"},
        // A pair count far beyond the bytes that follow.
        {"FF FF 7C 00 E8 03 00 00 " "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "
         "49 C7 0C 00 00 00 00 00 FF FF FF 7F",
         "bad record"},
        // A name longer than the record.
        {"FF FF 7C 00 E8 03 00 00 " "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "
         "49 C7 0C 00 00 10 00 00 00 00 00 00",
         "bad record"},
    };
    for (const Case& c : cases) {
        Reports reports;
        // Starts as true, so the constructor itself must clear it. In the success test above it
        // starts as false for the same reason.
        bool ok = true;
        const Location l(bufferOf(c.hex), &ok);
        EXPECT_FALSE(ok) << c.report;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report});
        // The coordinates in the bytes are 1, 2 and 3, so a 0 here means that nothing from a
        // refused record stays in the object.
        EXPECT_EQ(l.m_x, 0);
        EXPECT_TRUE(l.m_pairs.empty());
    }
}

TEST(Location, ListFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/locations";
    auto p = std::make_shared<Location>();
    p->m_name = "P";
    p->m_x = 1;
    p->m_y = 2;
    p->m_z = 3;
    p->m_pairs = {{10, 1500}, {20, 1800}};
    {
        Reports reports;
        ASSERT_TRUE(Location::locations_save(VelmoraAppData::root_path_of(path), {p, nullptr}));
        EXPECT_EQ(reports.messages(), std::vector<std::string>{"nullptr"});
    }
    const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->length()),
              hexToBytes(std::string("44 CD 0B 00 E8 03 00 00 01 00 00 00 ") + kRecordP))
        << "the null entry is out of the count and the records";

    // One entry is already in the list before reading. A size of 1 afterwards shows that the
    // reader replaces the content, as appending would give 2.
    std::vector<std::shared_ptr<Location>> list = {std::make_shared<Location>()};
    Location::locations_read(VelmoraAppData::root_path_of(path), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->m_pairs, p->m_pairs);

    struct Case {
        const char* name;
        std::string hex;
        std::vector<std::string> reports;
        size_t kept;
    };
    // Another magic number empties the list without a report, while a wrong version or count is
    // reported. The count in the third case is 65536 with a single record behind it, and even that
    // good record is not kept. In the last case the first record survives, because reading stops
    // at the damaged one and keeps what came before.
    const std::vector<Case> cases = {
        {"another magic", "45 CD 0B 00 E8 03 00 00 01 00 00 00", {}, 0},
        {"version 1001", std::string("44 CD 0B 00 E9 03 00 00 01 00 00 00 ") + kRecordP, {"Version"}, 0},
        {"a count beyond the file", std::string("44 CD 0B 00 E8 03 00 00 00 00 01 00 ") + kRecordP, {"bad count"}, 0},
        {"a damaged second record", std::string("44 CD 0B 00 E8 03 00 00 02 00 00 00 ") + kRecordP + " " +
                                        std::string(kRecordP).replace(0, 2, "00"),
         {"magic"}, 1},
    };
    for (const Case& c : cases) {
        saveBytes(path, c.hex);
        Reports reports;
        Location::locations_read(VelmoraAppData::root_path_of(path), list);
        EXPECT_EQ(list.size(), c.kept) << c.name;
        EXPECT_EQ(reports.messages(), c.reports) << c.name;
    }
    // The last case left one location in the list, so an empty list here shows that a missing file
    // clears it too.
    Location::locations_read(VelmoraAppData::root_path_of(dir.path().toStdString() + "/missing"), list);
    EXPECT_TRUE(list.empty());
}

TEST(MapCascade, ContainsGetSetAndSize)
{
    Map_Cascade_3 m;
    m.set(1, 2, 3, 7);
    m.set(1, 2, 4, 8);
    EXPECT_TRUE(m.contains(1, 2, 3));
    EXPECT_FALSE(m.contains(1, 5, 3));
    EXPECT_EQ(m.get(1, 2, 4), 8);
    EXPECT_EQ(m.size(), 2);
    // Writing to an existing key replaces its value and must not count it again, so the size stays
    // 2.
    m.set(1, 2, 3, 9);
    EXPECT_EQ(m.get(1, 2, 3), 9);
    EXPECT_EQ(m.size(), 2);

    Reports reports;
    // A missing key gives -9999 and one report, whether the first level is missing or just the
    // last. That value could also be stored, so contains is the way to tell the two apart.
    EXPECT_EQ(m.get(9, 9, 9), -9999);
    EXPECT_EQ(m.get(1, 2, 5), -9999);
    Map_Cascade_1 one;
    EXPECT_EQ(one.get(4), -9999);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad key", "bad key", "Bad key"}));
}

// Many keys, through the table's growth: extreme and negative values, keys
// differing in one level only, overwrites; checked against an ordered map.
TEST(MapCascade, AgreesWithAnOrderedMapThroughGrowth)
{
    Map_Cascade_3 three;
    Map_Cascade_2 two;
    Map_Cascade_1 one;
    std::map<std::tuple<int64_t, int64_t, int64_t>, int64_t> ref3;
    std::map<std::pair<int64_t, int64_t>, int64_t> ref2;
    std::map<int64_t, int64_t> ref1;
    const int64_t extremes[] = {INT64_MIN, -1, 0, 1, INT64_MAX};
    uint64_t x = 12345;
    for (int64_t i = 0; i < 50000; ++i) {
        // The multiplication wraps in 64 unsigned bits, which is well defined, so the sequence is
        // the same on each run and platform.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The shift by 50 leaves 14 bits, so ordinary values run from -4000 to 12383. With b from
        // -150 to 149 and c from 0 to 4, the keys -5000, 151 and 5 looked up below can never have
        // been stored.
        const int64_t a = (i % 7 == 0) ? extremes[(x >> 20) % 5] : static_cast<int64_t>(x >> 50) - 4000;
        const int64_t b = static_cast<int64_t>((x >> 30) % 300) - 150;
        const int64_t c = static_cast<int64_t>((x >> 10) % 5);
        three.set(a, b, c, i);
        ref3[{a, b, c}] = i;
        two.set(a, b, i);
        ref2[{a, b}] = i;
        // There are at most 16386 different values of a, so the 50000 writes must overwrite many
        // keys. The loop index is the value, which makes a lost or misplaced overwrite visible.
        one.set(a, i);
        ref1[a] = i;
    }
    EXPECT_EQ(three.size(), static_cast<int64_t>(ref3.size()));
    EXPECT_EQ(two.size(), ref2.size());
    EXPECT_EQ(one.size(), ref1.size());
    for (const auto& [k, v] : ref3) {
        ASSERT_TRUE(three.contains(std::get<0>(k), std::get<1>(k), std::get<2>(k)));
        ASSERT_EQ(three.get(std::get<0>(k), std::get<1>(k), std::get<2>(k)), v);
        ASSERT_FALSE(three.contains(std::get<0>(k), std::get<1>(k), 5));
    }
    for (const auto& [k, v] : ref2) ASSERT_EQ(two.get(k.first, k.second), v);
    for (const auto& [k, v] : ref1) ASSERT_EQ(one.get(k), v);
    EXPECT_FALSE(two.contains(0, 151));
    EXPECT_FALSE(one.contains(-5000));
}
