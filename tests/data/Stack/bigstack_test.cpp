/*
 * Writes small volume files, a grid and a description into a temporary folder, opens a BigStack on
 * it and checks what it lists and cuts. A volume sample encodes its own inline, crossline and
 * index, and the grid is a plain scaling, so expected values can be worked out from the position
 * asked for. Input files must be in place before open() is called; after adding a file, a test
 * opens a new store instead of reusing the old one.
 */
#include "data/Stack/bigstack.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Corner lines of a grid whose inline step is (dx, 0) and crossline step
// (0, 10), inlines 1..4 and crosslines 1..3, with origin x0.
std::vector<std::string> corners(double x0, double dx)
{
    std::vector<std::string> lines;
    // Just the four corners are written, so a position such as inline 2 has to be worked out by
    // the grid. With x0 = 0 and dx = 25 the first line holds inline 1, crossline 1, x 25 and y 10.
    for (int il : {1, 4})
        for (int xl : {1, 3})
            lines.push_back(std::to_string(il) + "," + std::to_string(xl) + "," + std::to_string(x0 + il * dx) +
                            "," + std::to_string(xl * 10.0));
    return lines;
}

// A volume file of inlines 1..4, crosslines 1..3, 5 samples, sample
// = 100 il + 10 xl + k; "SampleInterval" stored unless negative.
void writeVolume(const std::string& path, double interval)
{
    Partial3D_Disk_SegyImport record;
    record.m_path = VelmoraAppData::root_path_of(path);
    Partial3D_Disk v(record, 5);
    for (int il = 1; il <= 4; ++il)
        for (int xl = 1; xl <= 3; ++xl) {
            auto a = std::make_shared<Array_Float_1D>(uint64_t(5));
            // Sample 3 of inline 2, crossline 1 is 213, so a value alone tells which trace and
            // sample it came from.
            for (int k = 0; k < 5; ++k) a->m_data[k] = float(100 * il + 10 * xl + k);
            v.add_trace(il, xl, a);
        }
    if (interval > 0) v.m_tree->value_set_double("SampleInterval", interval);
    // A fatal assertion returns from this helper, not from the test that called it, and it needs
    // the helper to return void.
    ASSERT_TRUE(v.finished_adding());
}

class BigStackTest : public ::testing::Test {
protected:
    std::string folder() const { return m_dir.path().toStdString() + "/store"; }
    std::unique_ptr<BigStack> open()
    {
        // Google Test allows one stdout capture at a time, so open() must not be called while
        // another is running.
        testing::internal::CaptureStdout();
        auto s = std::make_unique<BigStack>(VelmoraAppData::root_path_of(folder()));
        testing::internal::GetCapturedStdout();
        return s;
    }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(BigStackTest, ListsVolumesAndCutsSectionsWithGridPositions)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder() + "/Volumes")));
    writeVolume(folder() + "/Volumes/stack.db", 2.0);
    writeVolume(folder() + "/Volumes/extra.db", -1.0);
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder() + "/stack_grid.csv"), corners(0.0, 25.0)));
    auto d = std::make_shared<DataStore>();
    d->value_set_int("m_min1", 1);
    d->value_set_int("m_max1", 4);
    d->value_set_int("m_min2", 1);
    d->value_set_int("m_max2", 3);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder() + "/description"), d));

    auto store = open();
    // No step above makes this folder, so finding it shows that opening the store does.
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(folder() + "/Horizons")));
    std::vector<std::string> names;
    for (const auto& v : store->m_volumes) names.push_back(v.first);
    // extra.db was written second but is listed first: the volumes come in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"extra.db", "stack.db"}));
    EXPECT_EQ(store->min1(), 1);
    EXPECT_EQ(store->max2(), 3);

    // An inline section: one trace per crossline, positions from the grid.
    auto g = store->volume_gather("stack.db", 2, 2, store->min2(), store->max2());
    ASSERT_EQ(g->traceCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        auto t = g->getTrace(i, false);
        EXPECT_EQ(g->getHeader(i, "Trace", "Inline"), 2);
        EXPECT_EQ(g->getHeader(i, "Trace", "Crossline"), i + 1);
        // 0 + 2 * 25 = 50 for all three traces, as x does not depend on the crossline.
        EXPECT_NEAR(g->getHeader(i, "Trace", "CdpX"), 50.0, 1e-6);
        EXPECT_NEAR(g->getHeader(i, "Trace", "CdpY"), 10.0 * (i + 1), 1e-6);
        EXPECT_FLOAT_EQ(t->getSamples()->m_data[3], float(200 + 10 * (i + 1) + 3));
        EXPECT_FLOAT_EQ(t->m_sampleInterval, 2.0f);
    }
    // The crossline section; the volume without an interval reads 4 ms.
    auto c = store->volume_gather("extra.db", store->min1(), store->max1(), 3, 3);
    ASSERT_EQ(c->traceCount(), 4);
    EXPECT_FLOAT_EQ(c->getTrace(0, false)->m_sampleInterval, 4.0f);
    // Outside the extents, and an unknown volume: no traces.
    EXPECT_EQ(store->volume_gather("stack.db", 7, 9, 1, 3)->traceCount(), 0);
    EXPECT_EQ(store->volume_gather("none.db", 1, 4, 1, 3)->traceCount(), 0);
}

TEST_F(BigStackTest, SerialisedGridWinsOverTheTextFormAndMissingFilesGiveDefaults)
{
    {
        auto store = open();
        EXPECT_TRUE(store->m_volumes.empty());
        EXPECT_FALSE(store->m_grid->m_valid);
        EXPECT_EQ(store->min1(), 0);
        EXPECT_EQ(store->max1(), 10);
        EXPECT_EQ(store->max2(), 10);
    }
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder() + "/stack_grid.csv"), corners(0.0, 25.0)));
    EXPECT_NEAR(open()->m_grid->cdpX(2, 1), 50.0, 1e-6);

    // Kept beside the store folder, not in it, so the store's own text grid stays at 25 per
    // inline.
    const std::string other = m_dir.path().toStdString() + "/other.csv";
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(other), corners(1000.0, 30.0)));
    Grid3D g;
    ASSERT_TRUE(g.import_ascii(VelmoraAppData::root_path_of(other), true));
    auto b = std::make_shared<Buffer>(1024);
    g.save(b);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder() + "/stack_grid.binary"), b, true));
    // The text grid is still there and would give 50; 1000 + 2 * 30 = 1060 can come just from the
    // binary file.
    EXPECT_NEAR(open()->m_grid->cdpX(2, 1), 1060.0, 1e-6);
}
