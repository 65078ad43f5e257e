/*
 * Builds a small legacy stack in a temporary folder, opens it through Stack_Old and checks the
 * volumes, gathers, horizons and damage messages that come out. SetUp writes the description
 * record, the fold grid and the volume file; a test may then overwrite one of them and call open()
 * again. State therefore passes between the steps through files on disk, and a change shows up
 * only in a stack opened after it. Sample values encode their node and sample index, so a trace
 * taken from the wrong node gives a wrong number.
 */
#include "data/Stack/stack_old.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A legacy stack on the default 2 x 2 node grid: "Fold" 0.5 at (0, 0), 0.51
// at (1, 0), 2 at (0, 1) and (1, 1); "/threed.data" written by hand with a
// volume "Stack" (2 x 2 x 3) holding traces at every node but (1, 1), sample
// k of node (ix, iy) = 100 ix + 10 iy + k.
class StackOldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // googletest makes a new fixture object for each test, so m_dir is a fresh folder every
        // time and no file of one test reaches the next.
        m_folder = m_dir.path().toStdString() + "/Stacks/s";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_folder)));
        auto d = std::make_shared<DataStore>();
        d->value_set_int("m_sampleCount", 3);
        d->value_set_double("m_digi", 2.0);
        d->value_set_double("m_time0", 0.0);
        VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(m_folder + "/" + Hdr::DescriptionFile), d));
        {
            // The grid is edited through the pointer the stack hands out, so grids_save() has to
            // follow on the same stack. That stack ends with this block, and the stacks the tests
            // open take the fold from the file.
            auto s = open();
            auto fold = s->grid_get("Fold");
            fold->set(0, 0, 0.5f);
            fold->set(1, 0, 0.51f);
            fold->set(0, 1, 2.0f);
            fold->set(1, 1, 2.0f);
            VELMORA_SETUP(s->grids_save());
        }
        Partial3D_Float stack(2, 2, 3);
        for (int ix = 0; ix < 2; ++ix)
            for (int iy = 0; iy < 2; ++iy) {
                // Node (1, 1) has fold 2 but no trace, which separates "no trace" from "fold too
                // low" in the gather test.
                if (ix == 1 && iy == 1) continue;
                // set_trace() gets a bare pointer without a length, so the array must hold as many
                // samples as the volume has per trace, here 3. Node (1, 0) gets 100, 101, 102.
                const float v[3] = {float(100 * ix + 10 * iy), float(100 * ix + 10 * iy + 1),
                                    float(100 * ix + 10 * iy + 2)};
                stack.set_trace(ix, iy, v);
            }
        volumes({{"Stack", &stack}});
    }
    // Replaces the whole volume file: a 32-bit count, then name and serialized volume in turn. The
    // pointers are used only during the call, so callers can pass addresses of local volumes.
    void volumes(const std::vector<std::pair<std::string, Partial3D_Float*>>& list)
    {
        auto b = std::make_shared<Buffer>(256);
        b->putInt32(int32_t(list.size()));
        for (const auto& [name, v] : list) {
            b->putStdString(name);
            v->serialize(b);
        }
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(m_folder + "/threed.data"), b, true));
    }
    std::unique_ptr<Stack_Old> open()
    {
        // Keeps what the stack prints while opening out of the test log. googletest allows one
        // stdout capture at a time, so it must be ended below before another open() begins.
        testing::internal::CaptureStdout();
        auto s = std::make_unique<Stack_Old>(VelmoraAppData::root_path_of(m_folder),
                                             std::make_shared<Table>("Shot", 0),
                                             std::make_shared<Table>("Station", 0));
        testing::internal::GetCapturedStdout();
        return s;
    }
    QTemporaryDir m_dir;
    std::string m_folder;
};

// Appends one horizon record in stored order. The horizon test reads "first" back as m_value1 and
// the closing 9 as m_value4, so changing the order here changes what those checks see.
void putHorizon(Buffer& b, int32_t first, const std::string& name)
{
    b.putInt32(34202439);
    b.putInt32(1000);
    b.putInt32(first);
    b.putStdString(name);
    for (int32_t v : {7, 8, 9}) b.putInt32(v);
}

}  // namespace

TEST_F(StackOldTest, GathersHoldValidNodesOnlyAndClampTheLineIndex)
{
    auto s = open();
    EXPECT_EQ(s->volume_names(), (std::vector<std::string>{"Stack"}));
    struct Case {
        int32_t index;
        bool inlineSection;
        // Per trace: Inline, Crossline, Fold, first sample.
        std::vector<std::array<double, 4>> traces;
    };
    const std::vector<Case> cases = {
        // Fold 0.5 is not valid, 0.51 is; (1, 1) has no trace.
        {-5, true, {{0, 0, 0, 0}, {0, 1, 2, 10}}},
        {2, true, {{1, 0, 0.51, 100}, {1, 1, 0, 0}}},
        {0, false, {{0, 0, 0, 0}, {1, 0, 0.51, 100}}},
        {9, false, {{0, 1, 2, 10}, {1, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto g = c.inlineSection ? s->inline_gather(c.index, "Stack") : s->crossline_gather(c.index, "Stack");
        // This must stop the test on a mismatch, since the loop below indexes c.traces with the
        // gather's own trace count.
        ASSERT_EQ(g->traceCount(), int32_t(c.traces.size())) << c.index;
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            auto t = g->getTrace(i, false);
            EXPECT_EQ(g->getHeader(i, "Trace", "Inline"), c.traces[i][0]) << c.index;
            EXPECT_EQ(g->getHeader(i, "Trace", "Crossline"), c.traces[i][1]) << c.index;
            // The fold is stored as a float, and 0.51f widened to double is not exactly 0.51,
            // hence the tolerance.
            EXPECT_NEAR(g->getHeader(i, "Trace", "Fold"), c.traces[i][2], 1e-6) << c.index;
            ASSERT_EQ(t->getSamples()->length, 3u);
            EXPECT_FLOAT_EQ(t->getSamples()->m_data[0], float(c.traces[i][3])) << c.index;
            EXPECT_FLOAT_EQ(t->m_sampleInterval, 2.0f);
        }
    }
    // Node positions on the default grid: spacing 100 from the origin.
    auto g = s->inline_gather(1, "Stack");
    // An inline gather steps along the crosslines, so X stays put and Y grows by one node spacing.
    EXPECT_NEAR(g->getHeader(1, "Trace", "CdpX") - g->getHeader(0, "Trace", "CdpX"), 0.0, 1e-9);
    EXPECT_NEAR(g->getHeader(1, "Trace", "CdpY") - g->getHeader(0, "Trace", "CdpY"), 100.0, 1e-9);
}

TEST_F(StackOldTest, AnotherVolumeNameLeavesEveryNodeInvalidAndDefaultsFillTheAxis)
{
    Partial3D_Float amp(2, 2, 3);
    const float v[3] = {5, 6, 7};
    amp.set_trace(0, 1, v);
    volumes({{"Amp", &amp}});
    // An empty description replaces the stored 3 samples, 2.0 and 0.0, so the values checked below
    // can only be the defaults.
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(m_folder + "/" + Hdr::DescriptionFile),
                                      std::make_shared<DataStore>()));
    auto s = open();
    // "Stack" is listed although the file now holds "Amp" alone; the names read from the file come
    // first.
    EXPECT_EQ(s->volume_names(), (std::vector<std::string>{"Amp", "Stack"}));
    EXPECT_EQ(s->m_sampleCount, 200);
    EXPECT_FLOAT_EQ(s->m_digi, 4.0f);
    EXPECT_FLOAT_EQ(s->m_time0, 4.0f);
    auto g = s->inline_gather(0, "Amp");
    ASSERT_EQ(g->traceCount(), 2);
    // Amp has a trace 5, 6, 7 at (0, 1) and the fold grid still says 2 there, yet the gather gives
    // zeros. The trace length follows the axis of 200 samples, not the 3 samples of the volume.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(g->getHeader(i, "Trace", "Fold"), 0.0);
        EXPECT_EQ(g->getTrace(i, false)->getSamples()->length, 200u);
        EXPECT_EQ(g->getTrace(i, false)->maxAbsWorkingAmplitude(), 0.0f);
    }
}

// The horizon file is a part of the stack: read whole with its records and
// their grids; one that is not whole (a record of another magic, a count
// beyond its bytes, bytes after its records, another version, a folder in
// its place) is a damaged part naming it, and no horizon of it is listed.
// A stack without horizons has none.
TEST_F(StackOldTest, AHorizonFileNotWholeIsADamagedPartOfTheStack)
{
    const std::string file = m_folder + "/horizons.data";
    const auto save = [&](const std::shared_ptr<Buffer>& b) {
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(file), b, true));
    };
    // The count and the names are separate arguments, so the header can claim more or fewer
    // records than really follow. The records are numbered from 1 through "first".
    const auto horizons = [&](int32_t version, int32_t count, const std::vector<std::string>& names) {
        auto b = std::make_shared<Buffer>(256);
        b->putInt32(777623);
        b->putInt32(version);
        b->putInt32(count);
        int32_t first = 1;
        for (const std::string& name : names) putHorizon(*b, first++, name);
        return b;
    };
    // The stack whole: its model grid stored beside its grids.
    VELMORA_SETUP(open()->grid()->save(VelmoraAppData::root_path_of(m_folder + "/ModelGrid")));
    // With no damage at the start, the single entry expected in the failing cases can only come
    // from the horizon file.
    ASSERT_TRUE(open()->parts_damaged().empty()) << open()->parts_damaged_text();
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* said;  // empty: whole
    };
    // A wrong count can fail at two points. 2000000000 is refused against the size of the file
    // before records are read. A count of 3 gets past that check because the 40-letter names make
    // two records long, and reading then stops in the third.
    const std::vector<Case> cases = {
        {"none", [] {}, ""},
        {"two horizons", [&] { save(horizons(1000, 2, {"Top", "Base"})); }, ""},
        {"zero bytes after them",
         [&] {
             // Four trailing zero bytes still count as a whole file, unlike the extra record in
             // the case with bytes after its records.
             auto b = horizons(1000, 2, {"Top", "Base"});
             b->putInt32(0);
             save(b);
         },
         ""},
        {"a record of another magic",
         [&] {
             auto b = horizons(1000, 2, {"Top", "Base"});
             // The header is three 4-byte integers, bytes 0 to 11, so offset 12 is the magic of
             // the first record.
             b->putInt32At(12, 12345);
             save(b);
         },
         "horizons.data holds no whole horizon 1 of 2"},
        {"a count beyond its bytes", [&] { save(horizons(1000, 2000000000, {"A", "B"})); },
         "horizons.data says 2000000000 horizons, more than its"},
        {"a count past its records", [&] { save(horizons(1000, 3, {std::string(40, 'A'), std::string(40, 'B')})); },
         "horizons.data is cut short in horizon 3 of 3"},
        {"bytes after its records", [&] { save(horizons(1000, 1, {"A", "B"})); },
         "horizons.data holds bytes after its 1 horizons"},
        {"another version", [&] { save(horizons(999, 1, {"A"})); }, "horizons.data holds horizons of another version"},
        {"cut inside its header",
         [&] {
             // The buffer has room for 8 bytes but only 4 are written; the expected message says
             // 4, so the file ends at the write position.
             auto b = std::make_shared<Buffer>(8);
             b->putInt32(777623);
             save(b);
         },
         "horizons.data holds 4 bytes, less than its header"},
        {"a folder", [&] { VELMORA_SETUP(QDir().mkpath(QString::fromStdString(file))); },
         "horizons.data is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left either a file or a folder at this path. Each of the two
        // calls removes one kind and does nothing for the other.
        QFile::remove(QString::fromStdString(file));
        QDir(QString::fromStdString(file)).removeRecursively();
        c.write();
        auto s = open();
        if (!*c.said) {
            EXPECT_TRUE(s->parts_damaged().empty()) << s->parts_damaged_text();
            continue;
        }
        ASSERT_EQ(s->parts_damaged().size(), 1u) << s->parts_damaged_text();
        EXPECT_NE(s->parts_damaged()[0].find("legacy stack " + m_folder + ": " + c.said), std::string::npos)
            << s->parts_damaged()[0];
        EXPECT_TRUE(s->m_horizons.empty());
    }
    // The last case left a folder here, which must go before a file of that name can be written.
    QDir(QString::fromStdString(file)).removeRecursively();
    save(horizons(1000, 2, {"Top", "Base"}));
    auto s = open();
    ASSERT_EQ(s->m_horizons.size(), 2u);
    EXPECT_EQ(s->m_horizons[0]->m_name, "Top");
    EXPECT_EQ(s->m_horizons[1]->m_name, "Base");
    // "Base" is the second record, so its "first" was 2.
    EXPECT_EQ(s->m_horizons[1]->m_value1, 2);
    EXPECT_EQ(s->m_horizons[1]->m_value4, 9);
    EXPECT_TRUE(s->m_horizons[1]->m_timeGrid);
}

TEST_F(StackOldTest, AVolumeFileCutShortKeepsTheVolumesBeforeTheCut)
{
    Partial3D_Float amp(2, 2, 3);
    auto b = std::make_shared<Buffer>(256);
    // Reading must stop where the bytes end and keep "Amp"; the whole cut makes one report, not
    // one for each of the 999 absent volumes.
    b->putInt32(1000);  // far more volumes than the file holds
    b->putStdString("Amp");
    amp.serialize(b);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(m_folder + "/threed.data"), b, true));
    // Made before open(), because the report comes while the stack is being read.
    Reports reports;
    auto s = open();
    EXPECT_EQ(s->volume_names(), (std::vector<std::string>{"Amp", "Stack"}));
    EXPECT_EQ(reports.messages().size(), 1u);
}
