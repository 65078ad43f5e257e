/*
 * Exercises a folder-backed set of velocity picks by working on real folders: open, change, save,
 * open again. What a second manager finds can come from nowhere but the two records in the folder,
 * the options and the picks. Without stored options the axis is 0, 4 and 1000; a stored option
 * replaces its own default, within limits. Each scenario starts in a folder that freshFolder
 * creates under the test home.
 */
#include "data/Velocity/velocitymanager.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitypicks.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;

namespace {

std::string freshFolder(const std::string& name)
{
    const std::string folder = Tarnwick::Test::testHome() + "/" + name;
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    return folder;
}

// Binary mode keeps the bytes as they are on disk, so sizes and offsets can be compared exactly. A
// file that cannot be opened gives an empty vector, which the caller's size check catches.
std::vector<char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Opening an empty folder writes both records: options without keys and an
// empty collection of 1000 bytes; the axis is the default one.
TEST(VelocityManager, OpeningAnEmptyFolderWritesBothRecords)
{
    const std::string folder = freshFolder("empty_set");
    VelocityManager set("V", VelmoraAppData::root_path_of(folder));
    EXPECT_EQ(set.m_time0, 0.0f);
    EXPECT_EQ(set.m_digi, 4.0f);
    EXPECT_EQ(set.m_count, 1000);
    const auto options =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder + "/options.ds"));
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->value_keys().empty());
    const auto picks = bytesOf(folder + "/picks");
    ASSERT_EQ(picks.size(), 1000u);
    // Four bytes of magic, four of version and four of location count, here zero. From byte 12 to
    // byte 999 the file must hold zeros.
    const auto head = hexToBytes("8D 2F 64 00 E8 03 00 00 00 00 00 00");
    for (size_t i = 0; i < picks.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(picks[i]), i < head.size() ? static_cast<uint8_t>(head[i]) : 0) << i;

    // Picks saved through the set come back on the next opening.
    set.m_picks->location_get(500, 700, 1)->pickList_get("Velocity")->add_pick(100, 2000, 0);
    ASSERT_TRUE(set.save());
    VelocityManager again("V", VelmoraAppData::root_path_of(folder));
    ASSERT_EQ(again.m_picks->m_locations.size(), 1u);
    EXPECT_EQ(again.m_picks->m_locations[0]->m_x, 500.0);
    EXPECT_TRUE(VelmoraFileSystem::instance()
                    .dataStore_read(VelmoraAppData::root_path_of(folder + "/options.ds"))
                    ->value_keys()
                    .empty());
}

// Stored values outside the limits are clamped on reading; the record keeps
// what was stored.
TEST(VelocityManager, AxisIsClampedOnReading)
{
    struct Case {
        const char* key;
        const char* stored;
        float time0, digi;
        int32_t count;
    };
    const Case cases[] = {
        {"Count", "5", 0, 4, 20},
        {"Count", "200000", 0, 4, 100000},
        {"Digi", "0", 0, 0.001f, 1000},
        {"Time0", "-10", 0, 4, 1000},
        {"Time0", "25.5", 25.5f, 4, 1000},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, since an option left by an earlier case would be read
        // back here and alter the axis.
        const std::string folder = freshFolder("clamped_" + std::to_string(n++));
        {
            VelocityManager set("V", VelmoraAppData::root_path_of(folder));
            set.m_options->value_set(c.key, c.stored);
            ASSERT_TRUE(set.save());
        }
        // The clamping shows on this second opening: a stored Count of 5 becomes 20, while the two
        // fields without a stored key take their defaults.
        VelocityManager set("V", VelmoraAppData::root_path_of(folder));
        EXPECT_EQ(set.m_time0, c.time0) << c.key << " " << c.stored;
        EXPECT_EQ(set.m_digi, c.digi) << c.key << " " << c.stored;
        EXPECT_EQ(set.m_count, c.count) << c.key << " " << c.stored;
        // Opening writes back neither the defaults nor the clamped value: the case's key is alone
        // in the record, with its original text.
        EXPECT_EQ(set.m_options->value_keys(), std::vector<std::string>{c.key});
        EXPECT_EQ(set.m_options->value_get(c.key, ""), c.stored);
    }
}
