#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    fs().file_list(VelmoraAppData::root_path_of(folder), "", names);
    return names;
}

std::vector<std::string> heldNames(const TomoVNS& m)
{
    std::vector<std::string> names;
    for (const auto& kv : m.m_threeD) names.push_back(kv.first);
    return names;
}

std::string fileHex(const std::string& path, size_t count)
{
    const auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
    return bytesToHex(b->data(), std::min<size_t>(count, b->length()));
}

std::shared_ptr<Buffer> bytes(const std::string& hex)
{
    const auto v = hexToBytes(hex);
    return std::make_shared<Buffer>(v.data(), v.size());
}

// An array section of one 1 x 1 x 2 array "Slowness" with its one column
// (0, 0) = {0.5, 0.25}, in hand-written bytes.
const char* kSection =
    "01 00 00 00"                          // count
    "49 C7 0C 00 08 00 00 00"              // string record, 8 bytes
    "53 6C 6F 77 6E 65 73 73"              // "Slowness"
    "8B 67 04 00 E9 03 00 00"              // Partial3D_Float 288651, version 1001
    "01 00 00 00 01 00 00 00 02 00 00 00"  // lengths
    "01 00 00 00 00 00 00 00 00 00 00 00"  // one entry at (0, 0)
    "00 00 00 3F 00 00 80 3E";             // 0.5, 0.25

}  // namespace

// ============================================================================
// "Sparse" files
// ============================================================================

TEST(TomoVnsStorage, OpeningReadsArraysOnlyWhenAsked)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    const std::string sparse = f.folder() + "/Sparse";
    EXPECT_EQ(filesIn(sparse), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
    // Each file is one Partial3D_Float record and nothing else.
    EXPECT_EQ(fileHex(sparse + "/NodeZ", 20), "8B 67 04 00 E9 03 00 00 06 00 00 00 05 00 00 00 05 00 00 00");
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(sparse + "/NodeZ")), 24 + 24 * (8 + 5 * 4));

    auto model = f.open();
    EXPECT_EQ(heldNames(*model), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));
    // A new name is made in memory, zeros at the covered nodes only, and
    // held: asking for it writes nothing.
    const auto stored = Tarnwick::Test::folderBytes(f.folder());
    const auto density = model->threeD_Get("Density");
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(density->has_trace(i, j), vnsCovered(i, j));
    EXPECT_EQ(model->threeD_Get("Density"), density);
    EXPECT_EQ(model->threeD_names(),
              (std::vector<std::string>{Hdr::Velocity, "Density", Hdr::NodeZ, Hdr::Slowness}));
    EXPECT_EQ(Tarnwick::Test::folderBytes(f.folder()), stored);

    // It reaches its file only through threeD_save; threeD_saveAll writes
    // the twelve known names.
    model->threeD_Get("Density")->fill(3.0f);
    model->threeD_Get(Hdr::Weight)->fill(2.0f);
    vnsQuietly([&] {
        EXPECT_TRUE(model->threeD_saveAll());
        return 0;
    });
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(sparse + "/Density")));
    auto again = f.open();
    EXPECT_FALSE(again->threeD_exists("Density"));
    EXPECT_EQ(vnsQuietly([&] { return columnOf(*again, Hdr::Weight, 1, 1); }), std::vector<float>(5, 2.0f));
    VELMORA_SETUP(model->threeD_save("Density"));
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(sparse + "/Density")), 24 + 24 * (8 + 5 * 4));
    auto third = f.open();
    EXPECT_EQ(vnsQuietly([&] { return columnOf(*third, "Density", 1, 1); }), std::vector<float>(5, 3.0f));
}

// Saving a new model writes the slowness it holds, without a separate save of
// the array: the model reopens with it.
TEST(TomoVnsStorage, SavedNewModelReopensWithItsSlowness)
{
    VnsFixture f;
    f.withFolder = true;
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(f.nz));
    for (int32_t k = 0; k < f.nz; ++k) depths->m_data[k] = 10.0f * k;
    auto model = vnsQuietly([&] {
        return std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(f.folder()), "M", f.shots, f.stations, Tarnwick::Test::vnsGrid(), depths, "", false, RootPath());
    });
    model->threeD_Get(Hdr::Slowness)->fill(0.25f);
    vnsQuietly([&] {
        model->save();
        return 0;
    });
    auto again = f.open();
    EXPECT_EQ(vnsQuietly([&] { return columnOf(*again, Hdr::Slowness, 2, 2); }), std::vector<float>(5, 0.25f));
}

TEST(TomoVnsStorage, NewModelKeepsArraysMadeBeforeItsFirstSaveInMemory)
{
    VnsFixture f;
    auto model = f.build();
    model->threeD_Get("Density");
    EXPECT_EQ(model->threeD_names(),
              (std::vector<std::string>{Hdr::Velocity, "Density", Hdr::NodeZ, Hdr::Slowness}));
    // A folder appears: the listed arrays only are written.
    const std::string folder = f.dir.filePath("Later").toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    model->m_folder = VelmoraAppData::root_path_of(folder);
    model->m_folderExists = true;
    EXPECT_TRUE(model->threeD_saveAll());
    EXPECT_EQ(filesIn(folder + "/Sparse"), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
    // With "Sparse" gone, saving one name writes the listed arrays again.
    QDir(QString::fromStdString(folder + "/Sparse")).removeRecursively();
    VELMORA_SETUP(model->threeD_save("Density"));
    EXPECT_EQ(filesIn(folder + "/Sparse"), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
}

TEST(TomoVnsStorage, AnOlderThreedFileIsConvertedOnOpening)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    const std::string folder = f.folder();
    QDir(QString::fromStdString(folder + "/Sparse")).removeRecursively();
    auto section = bytes(kSection);
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/threed.data"), section, false));

    // Converted in memory: the folder stays as it was until a save.
    const auto stored = Tarnwick::Test::folderBytes(folder);
    auto model = f.open();
    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::Slowness)->value(0, 0, 1), 0.25f);
    EXPECT_EQ(Tarnwick::Test::folderBytes(folder), stored);
    const std::string path = folder + "/Sparse/Slowness";
    vnsQuietly([&] {
        EXPECT_TRUE(model->threeD_saveAll());
        return 0;
    });
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/threed.data")));
    EXPECT_EQ(fileHex(path, 100), bytesToHex(hexToBytes(kSection).data() + 20, 40));
    // "Sparse" now exists: "threed.data" is ignored from then on, and the
    // arrays of "Sparse" are held to the model: the slowness converted has
    // columns of 2 nodes for a description of 5.
    section->putInt32At(0, 7);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/threed.data"), section, false));
    Reports reports;
    auto reopened = f.open();
    EXPECT_TRUE(reports.lines().empty());
    const std::string where = "VNS model " + folder + ": ";
    EXPECT_EQ(reopened->parts_damaged(),
              std::vector<std::string>{where + "Sparse/Slowness holds columns of 2 nodes, the description says 5"});
}

// A NodeZ array of 6 x 16,777,221 x 1 nodes (a damaged count) with one
// column (0, 0) = {100}, in hand-written bytes.
const char* kLargeNodeZ =
    "8B 67 04 00 E9 03 00 00"              // Partial3D_Float 288651, version 1001
    "06 00 00 00 05 00 00 01 01 00 00 00"  // lengths
    "01 00 00 00 00 00 00 00 00 00 00 00"  // one entry at (0, 0)
    "00 00 C8 42";                         // 100

// An array with more nodes than the 6 x 5 model grid is refused: from its
// "Sparse" file as a damaged part, from its header before any memory is
// taken for it (the model holds an empty array of its own shape and writes
// nothing), and from "threed.data" with one report (left out of the
// conversion, so the first save writes an array of the grid).
TEST(TomoVnsStorage, ArraysLargerThanTheModelGridAreRefused)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    const std::string nodeZ = f.folder() + "/Sparse/NodeZ";
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(nodeZ), bytes(kLargeNodeZ), false));
    {
        Reports reports;
        auto model = f.open();
        const auto z = model->threeD_Get(Hdr::NodeZ);
        EXPECT_EQ(z->length1(), 6);
        EXPECT_EQ(z->length2(), 5);
        EXPECT_EQ(model->layer_names().size(), 5u);
        EXPECT_EQ(model->parts_damaged_text(),
                  "VNS model " + f.folder() + ": Sparse/NodeZ holds 6 x 16777221 nodes, more than the model grid");
        EXPECT_TRUE(reports.messages().empty());
        const auto large = hexToBytes(kLargeNodeZ);
        EXPECT_EQ(fileHex(nodeZ, 100), bytesToHex(large.data(), large.size()));
    }

    QDir(QString::fromStdString(f.folder() + "/Sparse")).removeRecursively();
    const std::string section = std::string("01 00 00 00"      // count
                                            "49 C7 0C 00 05 00 00 00"  // string record, 5 bytes
                                            "4E 6F 64 65 5A") +          // "NodeZ"
                                kLargeNodeZ;
    ASSERT_TRUE(
        fs().buffer_save_file(VelmoraAppData::root_path_of(f.folder() + "/threed.data"), bytes(section), false));
    Reports reports;
    auto converted = f.open();
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("arrays larger than the model grid: NodeZ (6 x 16777221)")) << reports.messages()[0];
    EXPECT_EQ(converted->threeD_Get(Hdr::NodeZ)->length2(), 5);
    vnsQuietly([&] {
        EXPECT_TRUE(converted->threeD_saveAll());
        return 0;
    });
    EXPECT_EQ(fileHex(nodeZ, 20), "8B 67 04 00 E9 03 00 00 06 00 00 00 05 00 00 00 05 00 00 00");
}

// Reading a model writes nothing, in either form of its arrays: the
// "Sparse" files, or only the older "threed.data" (converted in memory).
// Every array the windows ask for, stored or not, is had without a file
// appearing or changing; a save then writes what the model holds.
TEST(TomoVnsStorage, ReadingAModelLeavesItsFolderAsItWas)
{
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "threed.data only" : "Sparse files");
        VnsFixture f;
        f.withFolder = true;
        auto built = f.build();
        const std::string folder = f.folder();
        if (older) {
            auto section = std::make_shared<Buffer>(1000);
            built->threeD_serialize(section);
            ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/threed.data"), section, true));
            ASSERT_TRUE(QDir(QString::fromStdString(folder + "/Sparse")).removeRecursively());
        }
        const auto before = Tarnwick::Test::folderBytes(folder);
        auto model = f.open();
        ASSERT_TRUE(model->parts_damaged().empty()) << model->parts_damaged_text();
        vnsQuietly([&] {
            std::vector<std::string> names = model->threeD_names();
            for (const char* asked : {Hdr::Count, Hdr::Weight, Hdr::Change, Hdr::Error, Hdr::BlendFunction,
                                      "Density", "Shear_Error", "Poissons_Ratio"})
                names.push_back(asked);
            for (const std::string& name : names) {
                model->threeD_exists(name);
                model->threeD_Get(name)->bounds();
                model->threeD_layerMap(name, 1);
                model->decimated_array(2, name);
            }
            model->layer_names();
            model->grid_names();
            return 0;
        });
        EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));
        EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
        EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(folder + "/Sparse")) && older);

        // The save writes the held arrays of the listed names (and, for the
        // older form, every converted one); the model reopens as it was.
        vnsQuietly([&] {
            EXPECT_TRUE(model->threeD_saveAll());
            return 0;
        });
        EXPECT_EQ(filesIn(folder + "/Sparse"), (std::vector<std::string>{Hdr::BlendFunction, Hdr::Change, Hdr::Count,
                                                                         Hdr::Error, Hdr::NodeZ, Hdr::Slowness,
                                                                         Hdr::Weight}));
        auto again = f.open();
        EXPECT_TRUE(again->parts_damaged().empty()) << again->parts_damaged_text();
        EXPECT_EQ(columnOf(*again, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));
        EXPECT_EQ(columnOf(*again, Hdr::NodeZ, 2, 2), columnOf(*built, Hdr::NodeZ, 2, 2));
    }
}

// An older array file that holds no whole array section is a damaged part
// of the model named once, nothing of it converted, and nothing written.
TEST(TomoVnsStorage, ACutOlderArrayFileIsADamagedPart)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    const std::string folder = f.folder();
    ASSERT_TRUE(QDir(QString::fromStdString(folder + "/Sparse")).removeRecursively());
    const auto section = hexToBytes(kSection);
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/threed.data"),
                                      std::make_shared<Buffer>(section.data(), section.size() - 6), false));
    const auto before = Tarnwick::Test::folderBytes(folder);
    Reports reports;
    auto model = f.open();
    EXPECT_EQ(model->parts_damaged(),
              std::vector<std::string>{"VNS model " + folder + ": threed.data is not a whole record of arrays"});
    EXPECT_EQ(model->threeD_names(), (std::vector<std::string>{Hdr::Velocity, Hdr::NodeZ, Hdr::Slowness}));
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 0, 0), std::vector<float>(5, 0.0f));
    EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
}

// What the folder holds after the opening is not taken up by reading: the
// arrays, the grids and the history stay the opening's until the model is
// opened again (`reopen`), which checks every part: a damaged one is named.
TEST(TomoVnsStorage, APartChangedAfterTheOpeningIsTakenOnlyByANewOpening)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    auto model = f.open();
    const std::vector<std::string> grids = model->grid_names();
    const std::vector<std::string> history = model->history();
    {
        // Another process saves the model meanwhile.
        auto other = f.open();
        other->threeD_Get(Hdr::Slowness)->fill(0.25f);
        other->grid_set("Extra", std::make_shared<Array_Float_2D>(6, 5));
        other->history_add("saved elsewhere", false, false, false);
        vnsQuietly([&] {
            EXPECT_TRUE(other->save());
            return 0;
        });
    }
    EXPECT_EQ(model->grid_names(), grids);
    EXPECT_EQ(model->history(), history);
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));

    vnsQuietly([&] {
        model->reopen();
        return 0;
    });
    EXPECT_TRUE(model->parts_damaged().empty()) << model->parts_damaged_text();
    EXPECT_TRUE(model->grid_exists("Extra"));
    EXPECT_EQ(model->history().back(), "saved elsewhere");
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.25f));

    // A grid file cut after the opening: the new opening names it.
    const std::string grids_data = f.folder() + "/grids.data";
    const auto whole = fs().buffer_read_file(VelmoraAppData::root_path_of(grids_data));
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(grids_data),
                                      std::make_shared<Buffer>(whole->data(), whole->length() / 2), false));
    EXPECT_TRUE(model->grid_exists("Extra"));
    Reports reports;
    vnsQuietly([&] {
        model->reopen();
        return 0;
    });
    ASSERT_EQ(model->parts_damaged().size(), 1u) << model->parts_damaged_text();
    EXPECT_EQ(model->parts_damaged().front().rfind("VNS model " + f.folder() + ": grids.data ", 0), 0u)
        << model->parts_damaged().front();
}

// The arrays a VNS model cannot do without, its slowness and its node
// elevations, each damaged in each way, are a damaged part named with the
// model's folder: nothing of the model is read further or written, and its
// arrays are empty ones of its own shape.
TEST(TomoVnsStorage, ADamagedRequiredArrayIsRefusedNamingIt)
{
    const Tarnwick::Test::DataRootKnown root;
    for (const char* part : {"Sparse/Slowness", "Sparse/NodeZ"})
        for (const auto& [damage, damageName] : Tarnwick::Test::kFileDamages) {
            SCOPED_TRACE(std::string(part) + " " + damageName);
            VnsFixture f;
            f.withFolder = true;
            f.build();
            QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::testHome() + "/outside-XXXXXX"));
            Tarnwick::Test::damageApply(damage, f.folder() + "/" + part, outside.path().toStdString());
            const auto before = Tarnwick::Test::folderBytes(f.folder());
            auto model = f.open();
            ASSERT_EQ(model->parts_damaged().size(), 1u) << model->parts_damaged_text();
            const std::string line = "VNS model " + f.folder() + ": " + part + " ";
            EXPECT_EQ(model->parts_damaged().front().substr(0, line.size()), line) << model->parts_damaged().front();
            EXPECT_TRUE(columnOf(*model, Hdr::Slowness, 2, 2).empty() ||
                        columnOf(*model, Hdr::Slowness, 2, 2) == std::vector<float>(5, 0.0f));
            EXPECT_EQ(Tarnwick::Test::folderBytes(f.folder()), before);
        }
}

TEST(TomoVnsStorage, VelocityIsAFreshInvertedCopy)
{
    VnsFixture f;
    auto model = f.build();
    model->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1)[4] = 0.0f;
    auto a = model->threeD_Get(Hdr::Velocity);
    auto b = model->threeD_Get(Hdr::Velocity);
    EXPECT_NE(a, b);
    EXPECT_FLOAT_EQ(a->value(1, 1, 0), 2000.0f);
    EXPECT_FLOAT_EQ(a->value(1, 1, 4), 0.0f);
    a->fill(1.0f);
    EXPECT_FLOAT_EQ(b->value(1, 1, 0), 2000.0f);
    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::Slowness)->value(1, 1, 0), 0.5f);
    EXPECT_FALSE(model->m_threeD.count(Hdr::Velocity));
}

TEST(TomoVnsStorage, ANameThatIsNoFileNameStaysInMemory)
{
    VnsFixture f;
    f.withFolder = true;
    f.build();
    auto model = f.open();
    Reports reports;
    for (const char* name : {"../escape", "a/b", ".."}) {
        auto a = model->threeD_Get(name);
        EXPECT_EQ(a->trace_count(), 24) << name;
        VELMORA_SETUP(model->threeD_save(name));
    }
    EXPECT_EQ(reports.lines().size(), 1u);
    EXPECT_EQ(filesIn(f.folder() + "/Sparse"), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(f.folder() + "/escape")));
    EXPECT_TRUE(model->threeD_exists("a/b"));
    EXPECT_FALSE(model->threeD_exists("c/d"));
    EXPECT_TRUE(model->threeD_exists(Hdr::Slowness));
    // A dropped array is forgotten; its file is not read again.
    model->threeD_drop(Hdr::NodeZ);
    EXPECT_FALSE(model->threeD_exists(Hdr::NodeZ));
    EXPECT_FALSE(model->threeD_exists("Density"));
}

// ============================================================================
// Memory form
// ============================================================================

TEST(TomoVnsStorage, MemoryFormLayoutAndVersions)
{
    VnsFixture f;
    auto model = f.build();
    model->m_sumWeight = 1.0;
    model->m_sumAbsResidual = 2.0;
    model->m_sumWeightedResidual = -1.0;
    model->m_residualCount = 0.5;
    auto b = std::make_shared<Buffer>(1000);
    model->serialize(b, false);
    EXPECT_EQ(bytesToHex(b->data(), 48),
              "8E AD 89 00 03 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 "
              "00 00 00 00 00 00 F0 BF 00 00 00 00 00 00 E0 3F 9E AF 70 00 03 00 00 00");
    const uint64_t length = b->position();

    b->m_position = 0;
    TomoVNS copy(b);
    EXPECT_EQ(b->position(), length);
    EXPECT_DOUBLE_EQ(copy.m_sumAbsResidual, 2.0);
    EXPECT_EQ(copy.m_nodeCountZ, 5);
    EXPECT_EQ(columnOf(copy, Hdr::NodeZ, 3, 2), columnOf(*model, Hdr::NodeZ, 3, 2));

    // Version 1: the totals are absent and read as 1e-20.
    std::vector<uint8_t> v1(b->data(), b->data() + length);
    v1.erase(v1.begin() + 8, v1.begin() + 40);
    v1[4] = 1;
    TomoVNS old(std::make_shared<Buffer>(v1.data(), v1.size()));
    for (double total : {old.m_sumWeight, old.m_sumAbsResidual, old.m_sumWeightedResidual, old.m_residualCount})
        EXPECT_DOUBLE_EQ(total, 1e-20);
    EXPECT_EQ(heldNames(old), (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));

    Reports reports;
    // Another version reads as an empty model, silently.
    std::vector<uint8_t> v7(b->data(), b->data() + length);
    v7[4] = 7;
    TomoVNS other(std::make_shared<Buffer>(v7.data(), v7.size()));
    EXPECT_TRUE(other.m_threeD.empty());
    EXPECT_TRUE(reports.lines().empty());
    // A wrong magic: one report.
    v7[0] = 0;
    TomoVNS wrong(std::make_shared<Buffer>(v7.data(), v7.size()));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"magic"}));
    EXPECT_TRUE(wrong.m_threeD.empty());
}

TEST(TomoVnsStorage, DamagedArraySectionKeepsTheArraysBeforeIt)
{
    VnsFixture f;
    auto model = f.build();
    model->threeD_Get(Hdr::Weight)->fill(1.0f);
    auto b = std::make_shared<Buffer>(1000);
    model->serialize(b, false);
    const std::vector<uint8_t> all(b->data(), b->data() + b->position());
    auto base = std::make_shared<Buffer>(1000);
    model->Model_Base::serialize(base, false);
    // Magic, version and totals, the base record, then the array section:
    // count, "NodeZ", "Slowness", "Weight" (24 columns of 5 samples each).
    const uint64_t sectionAt = 40 + base->position();
    const uint64_t record = 24 + 24 * (8 + 5 * 4);
    const uint64_t second = sectionAt + 4 + 8 + 5 + record;
    ASSERT_EQ(all[sectionAt], 3);
    struct Cut {
        const char* what;
        uint64_t keep;
        size_t arrays;
    };
    const Cut cuts[] = {{"inside the second record", second + 16 + 30, 1},
                        {"inside the second name", second + 10, 1},
                        {"inside the first record", sectionAt + 4 + 13 + 30, 0}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        Reports reports;
        TomoVNS cut(std::make_shared<Buffer>(all.data(), c.keep));
        EXPECT_EQ(cut.m_threeD.size(), c.arrays);
        if (c.arrays == 1) {
            EXPECT_EQ(heldNames(cut), (std::vector<std::string>{Hdr::NodeZ}));
        }
        EXPECT_EQ(reports.lines().size(), 1u);
        EXPECT_EQ(cut.m_nodeCountZ, 5);
    }
    // A count larger than the bytes can hold.
    std::vector<uint8_t> big = all;
    big[sectionAt + 3] = 0x10;
    Reports reports;
    TomoVNS refused(std::make_shared<Buffer>(big.data(), big.size()));
    EXPECT_TRUE(refused.m_threeD.empty());
    EXPECT_EQ(reports.lines().size(), 1u);
}

TEST(TomoVnsStorage, SelectionNamingVelocityStoresAnOrdinaryArray)
{
    VnsFixture f;
    auto model = f.build();
    model->m_threeDSelection = {Hdr::Velocity};
    auto b = std::make_shared<Buffer>(1000);
    model->serialize(b, false);
    b->m_position = 0;
    TomoVNS copy(b);
    EXPECT_EQ(heldNames(copy), (std::vector<std::string>{Hdr::Velocity}));
    EXPECT_FLOAT_EQ(copy.m_threeD[Hdr::Velocity]->value(1, 1, 0), 2000.0f);
    // threeD_Get still derives velocity from (a new, zero) Slowness.
    EXPECT_FLOAT_EQ(copy.threeD_Get(Hdr::Velocity)->value(1, 1, 0), 0.0f);
}

TEST(TomoVnsStorage, MarineFormRaisesSlowNodesOnReading)
{
    VnsFixture f;
    auto model = f.build();
    model->m_marineNodeLayout = true;
    model->dataStore()->value_set_bool(Hdr::MarineNodeLayout, true);
    model->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1)[0] = 1000.0f / 1400.0f;
    model->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1)[1] = 1000.0f / 1600.0f;
    auto copy = model->clone(false, false);
    EXPECT_TRUE(copy->m_marineNodeLayout);
    EXPECT_NEAR(1000.0f / copy->threeD_Get(Hdr::Slowness)->value(1, 1, 0), 1575.0f, 0.01f);
    EXPECT_NEAR(1000.0f / copy->threeD_Get(Hdr::Slowness)->value(1, 1, 1), 1600.0f, 0.01f);
    // 2000 m/s nodes stay.
    EXPECT_FLOAT_EQ(copy->threeD_Get(Hdr::Slowness)->value(2, 2, 0), 0.5f);
}

TEST(TomoVnsStorage, MemoryFiguresCountColumnsGridsAndDecimatedArrays)
{
    VnsFixture f;
    auto model = f.build();
    const int64_t column = (5 + 2) * 4;
    EXPECT_EQ(model->node_column_count(), 24);
    EXPECT_EQ(model->memory_size(), 2 * 24 * column);
    EXPECT_EQ(model->memory_total(), 6 * 5 * int64_t(model->m_grids.size()) * 4 + 2 * 24 * column);
    model->decimated_array(2, Hdr::Count);
    EXPECT_EQ(model->memory_size(), 2 * 24 * column + 9 * column + 5 * 4);
}

TEST(TomoVnsStorage, CopyAndDifferenceWorkOnColumnsPresentInBoth)
{
    VnsFixture f;
    auto model = f.build();
    // The starting velocity kept, the velocity changed, the change formed.
    model->threeD_copy(Hdr::Velocity, "VelInit");
    EXPECT_FLOAT_EQ(model->threeD_Get("VelInit")->value(1, 1, 0), 2000.0f);
    model->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1)[0] = 0.25f;
    // A target column the sources lack keeps its samples.
    auto change = Partial3D_Float::create(6, 5, 5);
    change->trace_pointer(1, 1);
    change->trace_pointer(5, 0)[0] = 7.0f;
    model->m_threeD[Hdr::Change] = change;
    model->threeD_difference(Hdr::Velocity, "VelInit", Hdr::Change);
    EXPECT_FLOAT_EQ(change->value(1, 1, 0), 2000.0f);
    EXPECT_FLOAT_EQ(change->value(1, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(change->value(5, 0, 0), 7.0f);
    EXPECT_FALSE(change->has_trace(2, 2));
    model->threeD_drop("VelInit");
    EXPECT_FALSE(model->m_threeD.count("VelInit"));
}

// ============================================================================
// Copy to a new folder
// ============================================================================

namespace {

std::shared_ptr<Table> storedTable(const std::string& folder, const std::string& name)
{
    return TableFileManager(VelmoraAppData::root_path_of(folder), name).table_load();
}

double storedCell(const std::shared_ptr<Table>& t, int64_t row, const std::string& column)
{
    return t->getDouble(static_cast<uint64_t>(row), t->column_index(column, -1));
}

}  // namespace

TEST(TomoVnsSaveAs, CopiesArraysTablesAndResidualColumns)
{
    Tarnwick::Test::VnsFixture f;
    f.withFolder = true;
    auto model = f.build();
    const RootPath original = model->folder();
    for (const auto& t : {model->table_shot(), model->table_station()}) {
        const int32_t c = t->column_add(Hdr::VNS_Residual, ColumnType::Double);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(static_cast<uint64_t>(r), c, 7.0 + r);
    }
    model->threeD_Get(Hdr::Slowness)->trace_data(1, 1)[2] = 0.25f;

    QTemporaryDir target;
    const std::string empty = target.filePath("Empty").toStdString();
    QDir().mkpath(QString::fromStdString(empty));
    Tarnwick::Test::vnsQuietly([&] {
        VELMORA_SETUP(model->save_as(VelmoraAppData::root_path_of(empty), false, false));
        return 0;
    });
    EXPECT_EQ(model->folder(), original);
    auto shots = storedTable(empty + "/ShotTable", "Shot");
    ASSERT_EQ(shots->row_count(), 4);
    EXPECT_EQ(storedCell(shots, 3, Hdr::VNS_Residual), 10.0);
    EXPECT_TRUE(shots->column_exists(Hdr::VNS_Error_SC));
    EXPECT_EQ(storedCell(storedTable(empty + "/StationTable", "Station"), 1, Hdr::VNS_Residual), 8.0);
    auto copy = Tarnwick::Test::vnsQuietly(
        [&] { return std::make_shared<TomoVNS>(VelmoraAppData::root_path_of(empty), model->table_shot(), model->table_station()); });
    EXPECT_EQ(copy->threeD_Get(Hdr::Slowness)->trace_data(1, 1)[2], 0.25f);

    // A copy whose shot table holds the model's shots keeps them; only the
    // residual columns change.
    const std::string used = target.filePath("Used").toStdString();
    QDir().mkpath(QString::fromStdString(used + "/ShotTable"));
    auto existing = std::make_shared<Table>("Shot", 4);
    const int32_t e = existing->column_add(Hdr::Easting, ColumnType::Double);
    existing->column_add(Hdr::VNS_Residual, ColumnType::Double);
    for (uint64_t r = 0; r < 4; ++r) existing->putDouble(r, e, 5.0);
    Tarnwick::Test::vnsQuietly([&] {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(used + "/ShotTable"), "Shot").table_save(existing, false));
        VELMORA_SETUP(model->save_as(VelmoraAppData::root_path_of(used), true, false));
        return 0;
    });
    EXPECT_EQ(model->folder().text(), used);
    shots = storedTable(used + "/ShotTable", "Shot");
    EXPECT_EQ(storedCell(shots, 0, Hdr::Easting), 5.0);
    EXPECT_EQ(storedCell(shots, 2, Hdr::VNS_Residual), 9.0);
}
