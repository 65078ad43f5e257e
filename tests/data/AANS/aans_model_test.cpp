/*
 * Checks the life of an AANS model on disk: creating its folder within a merge, refusing bad
 * names, reading the description back, naming the depth layers and reading arrays from the older
 * "3D" folder. MergeRoot supplies a temporary merge for models that are created, while AansFolder
 * supplies a ready folder for models that are opened. Several tests write with one model object
 * and read with a second one, so that the values checked have passed through the files. Messages
 * are captured in two ways: printed() returns the text output and Reports collects the reported
 * errors.
 */
#include "data/AANS/aans_model.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::aansCovered;
using Tarnwick::Test::aansGrid;
using Tarnwick::Test::aansTable;
using Tarnwick::Test::printed;
using Tarnwick::Test::quietly;
using Tarnwick::Test::Reports;
using Tarnwick::Test::traceOf;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A merge in a temporary folder, which QTemporaryDir deletes together with the models made in it.
// The order of the fields matters: root reads dir and merge reads root in their initializers, and
// on destruction the merge goes before the folder it lives in.
struct MergeRoot {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::shared_ptr<Program_Merge> merge = quietly([&] {
        return std::make_shared<Program_Merge>("M1", VelmoraAppData::data_root(root), aansTable("Shot", 1), aansTable("Station", 2));
    });
    std::string models() const { return root + "/Merges/M1/AANS"; }

    // Makes a new model of 11 nodes spaced 10 apart, so the default maximum of 100 gives an axis
    // from 100 down to 0. The elevation file is used only when useFile is set.
    std::shared_ptr<AANS_Model> create(const std::string& name, bool useFile = false, const std::string& file = "",
                                       double maximumZ = 100.0)
    {
        return std::make_shared<AANS_Model>(merge, name, merge->shot_table(), merge->station_table(), aansGrid(), 11,
                                            maximumZ, 10.0, useFile, VelmoraAppData::root_path_of(file));
    }
};

}  // namespace

// ============================================================================
// New models
// ============================================================================

TEST(AansModel, NewModelFolderWithItsDepthAxisAndArrays)
{
    MergeRoot r;
    std::shared_ptr<AANS_Model> model;
    const std::string out = printed([&] { model = r.create("m1"); });
    size_t at = 0;
    for (const char* step : {"1", "2", "3", "4"}) {
        // Each search starts where the previous step was found, so the steps must appear in this
        // order. Once one is missing, at stays npos and the later steps fail as well.
        at = out.find(std::string("AANS_Model::AANS_Model() AANS_Model ") + step, at);
        EXPECT_NE(at, std::string::npos) << step << "\n" << out;
    }
    const std::string folder = r.models() + "/m1";
    for (const char* file : {"Description.file", "ModelGrid", "grids.data", "History.txt", "threed.data"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/" + file))) << file;
    EXPECT_EQ(model->m_kind, "ANS");

    auto description = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"));
    // The description holds numbers as text, the doubles with six decimals and a point. The exact
    // text is compared because a later open parses it.
    EXPECT_EQ(description->value_get("m_nodeCountZ", ""), "11");
    EXPECT_EQ(description->value_get("m_maximumZ", ""), "100.000000");
    EXPECT_EQ(description->value_get("m_nodeSpacingZ", ""), "10.000000");

    // A second object is built from the folder alone, without shot or station tables, so the axis
    // and the arrays below can only come from the files.
    auto reopened = quietly([&] { return std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(folder), nullptr, nullptr); });
    EXPECT_EQ(reopened->m_nodeCountZ, 11);
    EXPECT_DOUBLE_EQ(reopened->m_maximumZ, 100.0);
    EXPECT_DOUBLE_EQ(reopened->m_nodeSpacingZ, 10.0);
    auto slowness = reopened->threeD_Get(Hdr::Slowness);
    EXPECT_EQ(slowness->length1(), 6);
    EXPECT_EQ(slowness->length2(), 5);
    EXPECT_EQ(slowness->length3(), 11);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            // The stored array is partial: a column outside the coverage has no trace at all,
            // rather than a trace of zeros. Reading stops at the first mismatch because traceOf
            // needs the trace to be there.
            ASSERT_EQ(slowness->has_trace(i, j), aansCovered(i, j)) << i << "," << j;
            if (aansCovered(i, j)) {
                EXPECT_EQ(traceOf(*reopened, Hdr::Slowness, i, j), std::vector<float>(11, 0.0f));
            }
        }
}

TEST(AansModel, NewModelFromAnElevationFile)
{
    MergeRoot r;
    const std::string file = r.root + "/surface.csv";
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(file), {"x,y,z", "1010,2010,180.5", "1030,2030,170"}));
    auto raised = quietly([&] { return r.create("high", true, file, 100.0); });
    // The highest point in the file is 180.5, and the maximum is raised to 1 above it, 181.5,
    // because the requested 100 would leave that point above the model.
    EXPECT_DOUBLE_EQ(raised->m_maximumZ, 181.5);
    // The point (1010, 2010) falls on node (1, 1), as the grid starts at (1000, 2000) with nodes
    // 10 apart, so the grid holds the file's value there.
    EXPECT_NEAR(raised->grid_get(Hdr::Elevation)->get(1, 1), 180.5f, 1e-3f);
    // A requested maximum above the file's stays; a file without points
    // changes nothing.
    EXPECT_DOUBLE_EQ(quietly([&] { return r.create("kept", true, file, 300.0); })->m_maximumZ, 300.0);
    EXPECT_DOUBLE_EQ(quietly([&] { return r.create("none", true, r.root + "/missing.csv", 100.0); })->m_maximumZ,
                     100.0);
}

TEST(AansModel, ARefusedModelNameStaysInMemory)
{
    MergeRoot r;
    // As folder names these would climb out of the models folder, reach into a subfolder, mean the
    // models folder itself, or contain a control character.
    for (const char* name : {"..", "a/b", "", "x\ty"}) {
        Reports reports;
        auto model = quietly([&] { return r.create(name); });
        EXPECT_TRUE(reports.any("refused model name")) << name;
        EXPECT_FALSE(model->folderExists()) << name;
        // The refused model can still be used: its slowness covers the usual 24 columns, but it
        // has no folder.
        EXPECT_EQ(model->threeD_Get(Hdr::Slowness)->trace_count(), 24) << name;
    }
    // Listing the parent folder also catches a folder made under some other name, which
    // folderExists() on the model would not show.
    std::vector<std::string> made;
    fs().dir_list(VelmoraAppData::root_path_of(r.models()), made);
    EXPECT_TRUE(made.empty());
}

// ============================================================================
// Opening
// ============================================================================

TEST(AansModel, OpenReadsTheDescription)
{
    struct Case {
        const char* what;
        AansFolder::Keys keys;
        int32_t nodes;
        double maximum;
        double spacing;
        bool vti;
        bool report;
    };
    // Without keys the axis falls back to 10 nodes with maximum and spacing 0. A count that is
    // zero, negative or too large becomes 0 with one report, so the count is checked before any
    // array is sized by it.
    const std::vector<Case> cases = {
        {"no depth keys", {}, 10, 0.0, 0.0, false, false},
        {"the axis and VTI", {{"m_nodeCountZ", "4"}, {"m_maximumZ", "55.5"}, {"m_nodeSpacingZ", "2.5"}, {"VTI", "1"}},
         4, 55.5, 2.5, true, false},
        {"no nodes", {{"m_nodeCountZ", "0"}}, 0, 0.0, 0.0, false, true},
        {"a negative count", {{"m_nodeCountZ", "-3"}}, 0, 0.0, 0.0, false, true},
        {"more than any model has", {{"m_nodeCountZ", "10001"}}, 0, 0.0, 0.0, false, true},
        {"more than the memory", {{"m_nodeCountZ", "2000000000"}}, 0, 0.0, 0.0, false, true},
    };
    for (const auto& c : cases) {
        AansFolder f(c.keys);
        // Created after the folder is written and before the open, so the messages counted are
        // those of the open.
        Reports reports;
        const auto model = f.open();
        EXPECT_EQ(model->m_nodeCountZ, c.nodes) << c.what;
        EXPECT_DOUBLE_EQ(model->m_maximumZ, c.maximum) << c.what;
        EXPECT_DOUBLE_EQ(model->m_nodeSpacingZ, c.spacing) << c.what;
        EXPECT_EQ(model->m_vti, c.vti) << c.what;
        EXPECT_EQ(model->m_kind, "ANS") << c.what;
        EXPECT_EQ(reports.messages().size(), c.report ? 1u : 0u) << c.what;
        // Without a depth axis the arrays hold no traces.
        EXPECT_EQ(model->threeD_Get(Hdr::Slowness)->trace_count(), c.nodes > 0 ? 24 : 0) << c.what;
        // "Slowness" is there after the open, while "Other" is made by this request; both must
        // respect an axis without nodes.
        EXPECT_EQ(model->threeD_Get("Other")->trace_count(), c.nodes > 0 ? 24 : 0) << c.what;
    }
}

TEST(AansModel, OpenPrintsNameFolderAndFlag)
{
    AansFolder f;
    const std::string out = printed([&] { std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(f.folder), f.shots, f.stations); });
    EXPECT_NE(out.find("AANS_Model::AANS_Model  M\n"), std::string::npos) << out;
    // The newline belongs to the expected text, so nothing may follow the folder on its line.
    EXPECT_NE(out.find("AANS_Model::AANS_Model  " + f.folder + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AANS_Model::AANS_Model VTI 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AANS_Model::AANS_Model B2 M\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AANS_Model::AANS_Model slow range"), std::string::npos) << out;
}

// ============================================================================
// Layer names
// ============================================================================

TEST(AansModel, LayerNamesInTheCLocale)
{
    AansFolder f({{"m_nodeCountZ", "3"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}});
    auto model = f.open();
    // Name k is the maximum minus k times the spacing, with six decimals: 100, 100 - 10, 100 - 20.
    const std::vector<std::string> expected = {"100.000000", "90.000000", "80.000000"};
    EXPECT_EQ(model->layer_names(), expected);
    // A changed axis rebuilds the list.
    model->m_nodeCountZ = 2;
    model->m_maximumZ = 0.5;
    EXPECT_EQ(model->layer_names(), (std::vector<std::string>{"0.500000", "-9.500000"}));

}

// The layer names and the description of a new axis in a process whose
// numbers are written with a decimal comma (a German locale built for the
// child with localedef).
TEST(AansModel, LayerNamesUnderAGermanLocale)
{
    // The locale belongs to the whole process, so the check runs in a child to leave the other
    // tests unaffected. The string must match the suite and name of the test below, or the child
    // would not run it.
    Tarnwick::Test::expectPassesUnderGermanLocale("AansModelChild.LayerNamesUnderAGermanLocale");
}

TEST(AansModelChild, LayerNamesUnderAGermanLocale)
{
    // In an ordinary run of the whole suite the locale is not set, and the test has nothing to
    // show.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by another test";
    // Without this check the test would also pass where the German locale failed to load, since
    // the names would then have points anyway.
    ASSERT_TRUE(Tarnwick::Test::germanNumbersInForce());  // the locale is in force
    AansFolder f({{"m_nodeCountZ", "3"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}});
    auto model = f.open();
    EXPECT_EQ(model->layer_names(), (std::vector<std::string>{"100.000000", "90.000000", "80.000000"}));
    MergeRoot r;
    auto made = quietly([&] {
        // The maximum and spacing have fractions on purpose: with whole numbers, a reader that
        // stops at the wrong decimal sign would still return the right value.
        return std::make_shared<AANS_Model>(r.merge, "m", r.merge->shot_table(), r.merge->station_table(),
                                            aansGrid(), 3, 12.5, 2.5, false, RootPath());
    });
    EXPECT_EQ(made->dataStore()->value_get("m_maximumZ", ""), "12.500000");
    EXPECT_EQ(made->dataStore()->value_get("m_nodeSpacingZ", ""), "2.500000");
    // Covers the reading side under the same locale: "12.500000" must come back as 12.5 and not as
    // 12.
    auto reopened = quietly([&] { return std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(r.models() + "/m"), nullptr, nullptr); });
    EXPECT_DOUBLE_EQ(reopened->m_maximumZ, 12.5);
    EXPECT_DOUBLE_EQ(reopened->m_nodeSpacingZ, 2.5);
}

// ============================================================================
// The older "3D" folder
// ============================================================================

TEST(AansModel, ArraysOfTheThreeDFolder)
{
    AansFolder f;
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(f.file("3D"))));
    {
        auto old = Partial3D_Float::create(6, 5, 11);
        // One trace only, at (3, 3), so an array read from the file can be told from one made over
        // the coverage, which has 24.
        old->set_trace(3, 3, std::vector<float>(11, 4.0f).data());
        auto b = std::make_shared<Buffer>(100);
        old->serialize(b);
        ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(f.file("3D/Old")), b, true));
        ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(f.file("3D/Slowness")), b, true));
    }
    auto model = f.open();
    // "Slowness", which no "threed.data" holds, comes from the folder at the
    // open.
    EXPECT_EQ(traceOf(*model, Hdr::Slowness, 3, 3), std::vector<float>(11, 4.0f));
    // Velocity counts as existing although no file holds it, because it is derived from the
    // slowness.
    EXPECT_TRUE(model->threeD_exists("Velocity"));
    EXPECT_TRUE(model->threeD_exists("Old"));
    EXPECT_FALSE(model->threeD_exists("New"));
    // Velocity leads, then come the arrays in memory, then those found only in the folder.
    // "Slowness" is both in memory and stored but is listed once. "Old" is listed without having
    // been loaded.
    EXPECT_EQ(model->threeD_names(), (std::vector<std::string>{"Velocity", "Slowness", "Old"}));
    EXPECT_EQ(traceOf(*model, "Old", 3, 3), std::vector<float>(11, 4.0f));
    // A stored array keeps its own traces and is not extended to the coverage.
    EXPECT_EQ(model->threeD_Get("Old")->trace_count(), 1);
    // A name neither held nor stored is made over the coverage and listed.
    EXPECT_EQ(model->threeD_Get("New")->trace_count(), 24);
    // "New" and "Old" are now in memory too, so the names after Velocity are in sorted order.
    EXPECT_EQ(model->threeD_names(), (std::vector<std::string>{"Velocity", "New", "Old", "Slowness"}));
}

TEST(AansModel, ArrayNamesThatAreNoFileNamesAreMadeInMemory)
{
    AansFolder f;
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(f.file("3D"))));
    auto b = std::make_shared<Buffer>(100);
    auto stored = Partial3D_Float::create(6, 5, 11);
    // Column (5, 0) lies outside the coverage, so a trace there can only have come from this
    // record.
    stored->set_trace(5, 0, std::vector<float>(11, 9.0f).data());
    stored->serialize(b);
    // A record beside the folder, reachable by "../<name>".
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(f.file("outside")), b, true));
    auto model = f.open();
    for (const char* name : {"../outside", "", "a\nb"}) {
        Reports reports;
        // Asked before threeD_Get, which puts an array of that name into memory.
        EXPECT_FALSE(model->threeD_exists(name)) << name;
        const auto made = model->threeD_Get(name);
        EXPECT_TRUE(reports.any("made in memory only")) << name;
        // 24 traces and none at (5, 0) show that the array was made over the coverage and that the
        // record outside the folder, with its single trace, was not read.
        EXPECT_EQ(made->trace_count(), 24) << name;
        EXPECT_FALSE(made->has_trace(5, 0)) << name;
    }
}
