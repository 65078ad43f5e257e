/*
 * Checks how a model stores its arrays in "threed.data", in the "3D" folder and in the memory
 * form, and what becomes of damaged input. Most tests use a grid with one covered node and two
 * depth nodes, so that a whole file is one hex string put together from the record constants.
 * fileHex and writeHex go past the model to the file itself: a test saves and compares the bytes,
 * or plants bytes and opens the folder. Damage found at the opening is listed on the model with
 * its reason, while the memory form reports it as a message.
 */
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::quietly;
using Tarnwick::Test::Reports;

namespace {

// A 2 x 2 grid covered at node (1, 0) only, two depth nodes: every array
// record is short enough to write out by hand.
std::shared_ptr<ModelGrid> tinyGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 10.0, 0.0, 2, 2);
    grid->array_bool(Hdr::RayPath_Coverage, false)->set(1, 0, true);
    return grid;
}

// Two nodes 10 apart end at depth 10, so the three values agree with each other.
AansFolder::Keys tinyAxis() { return {{"m_nodeCountZ", "2"}, {"m_maximumZ", "10"}, {"m_nodeSpacingZ", "10"}}; }

// String records of the names used below.
const std::string kChange = "49 C7 0C 00 06 00 00 00 43 68 61 6E 67 65 ";
// A string record is a four-byte magic, the length as a four-byte little-endian number, and the
// letters without a closing zero: 16 bytes for these eight letters.
const std::string kSlowness = "49 C7 0C 00 08 00 00 00 53 6C 6F 77 6E 65 73 73 ";
const std::string kTime = "49 C7 0C 00 04 00 00 00 54 69 6D 65 ";
const std::string kError = "49 C7 0C 00 05 00 00 00 45 72 72 6F 72 ";
// A 2 x 2 x 2 volume record (version 1001) with one trace at (1, 0).
const std::string kVolumeHead =
    "8B 67 04 00 E9 03 00 00 02 00 00 00 02 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 ";
// 32 bytes of head and two floats make 40 bytes, the end that the messages about surplus bytes
// name.
const std::string kHalfOne = kVolumeHead + "00 00 00 3F 00 00 80 3F ";  // 0.5, 1.0
const std::string kTwoZero = kVolumeHead + "00 00 00 40 00 00 00 00 ";  // 2.0, 0.0

// Reads the file itself and not through the model, so it shows what a save really wrote.
std::string fileHex(const std::string& path)
{
    auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    return bytesToHex(b->data(), b->length());
}

// Makes the bytes the whole content of the file, replacing one that is there. The ASSERT leaves
// this helper and not the test that called it: after a failed write the test is marked as failed
// but runs on.
void writeHex(const std::string& path, const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    auto b = std::make_shared<Buffer>(bytes.data(), bytes.size());
    // Puts the position behind the last byte, where writing the bytes into the buffer would have
    // left it.
    b->m_position = bytes.size();
    ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path), b, true));
}

// Node (1, 0) is the covered one of tinyGrid, so these two values are all that an array there can
// hold.
std::vector<float> trace10(AANS_Model& m, const std::string& name)
{
    return Tarnwick::Test::traceOf(m, name, 1, 0);
}

}  // namespace

// ============================================================================
// "threed.data"
// ============================================================================

TEST(AansStorage, ThreedDataHoldsTheModelArraysInNameOrder)
{
    // held lists the arrays in the order they are made, file gives the bytes expected on disk.
    struct Case {
        const char* what;
        std::vector<std::string> held;
        std::string file;
    };
    // The first case makes Slowness before Change and finds them the other way round in the file.
    // The leading number counts the arrays written, 2 of the 4 held. Time and Error are written
    // just when nothing else is held.
    const std::vector<Case> cases = {
        {"working arrays left out", {"Time", "Slowness", "Error", "Change"},
         "02 00 00 00 " + kChange + kHalfOne + kSlowness + kHalfOne},
        {"only working arrays: all of them", {"Time", "Error"}, "02 00 00 00 " + kError + kHalfOne + kTime + kHalfOne},
        {"no arrays", {}, "00 00 00 00"},
    };
    for (const auto& c : cases) {
        AansFolder f(tinyAxis(), 5.0f, tinyGrid());
        auto model = f.open();
        // Opening makes an empty Slowness, which would otherwise count among the held arrays.
        model->m_arrays.clear();
        // threeD_Get makes an array that is not there yet. The temporary vector lives to the end
        // of the statement, long enough for set_trace to take the values.
        for (const auto& name : c.held) model->threeD_Get(name)->set_trace(1, 0, std::vector<float>{0.5f, 1.0f}.data());
        EXPECT_TRUE(model->threeD_save());
        // The expected text goes to bytes and back, so that both sides are spelled the same way.
        EXPECT_EQ(fileHex(f.file("threed.data")), bytesToHex(hexToBytes(c.file).data(), hexToBytes(c.file).size()))
            << c.what;
        EXPECT_TRUE(model->m_saveList.empty()) << c.what;
    }
}

TEST(AansStorage, ReopenedArraysAndCleanedSlowness)
{
    AansFolder f;
    {
        // The block ends the first model before the folder is opened again, so what the second one
        // shows has come from the disk.
        auto model = f.open();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> s(11, 0.5f);
        // Not-a-number and both infinities, placed at the first, an inner and the last depth node.
        s[0] = nan;
        s[3] = inf;
        s[10] = -inf;
        model->threeD_Get(Hdr::Slowness)->set_trace(2, 3, s.data());
        model->threeD_Get("Weight")->set_trace(1, 1, std::vector<float>(11, 7.0f).data());
        model->threeD_Get("SmoothRadius");
        EXPECT_TRUE(model->threeD_save());
    }
    auto again = f.open();
    const auto s = Tarnwick::Test::traceOf(*again, Hdr::Slowness, 2, 3);
    ASSERT_EQ(s.size(), 11u);
    // Values that are not finite come back as 0.1, while a finite one such as s[5] is unchanged.
    for (int k : {0, 3, 10}) EXPECT_FLOAT_EQ(s[size_t(k)], 0.1f) << k;
    EXPECT_FLOAT_EQ(s[5], 0.5f);
    EXPECT_EQ(Tarnwick::Test::traceOf(*again, "Weight", 1, 1), std::vector<float>(11, 7.0f));
    // Looked up in m_arrays, because threeD_Get would make the very array it is asked for.
    EXPECT_EQ(again->m_arrays.count("SmoothRadius"), 0u);
}

// The array file is held to its declaration: each record whole, within the
// model grid, of the description's node count, and nothing after the last;
// one that is not, or a file missing, is a damaged part of the model named
// with its reason (nothing is read from it), checked from the headers before
// any array is made. A repeated name keeps the second array.
TEST(AansStorage, ReadingAHandWrittenFile)
{
    struct Case {
        const char* what;
        const char* file;  // hex; null: no file
        const char* said;  // empty: whole
    };
    // The cases hold bare pointers into these strings, so the strings have to live as long as the
    // cases do.
    const std::string repeated = "02 00 00 00 " + kSlowness + kHalfOne + kSlowness + kTwoZero;
    // The bytes are the largest signed 32-bit number. Such a count has to be refused before room
    // is made for that many arrays.
    const std::string countBeyond = "FF FF FF 7F " + kSlowness + kHalfOne;
    // The name claims 255 letters (FF), more than the bytes that follow it.
    const std::string nameBeyond = "01 00 00 00 49 C7 0C 00 FF 00 00 00 53 6C" + std::string(24 * 3, '0');
    // The second head promises one trace and the file ends there. The first array is whole, but it
    // is not kept either.
    const std::string arrayCut = "02 00 00 00 " + kChange + kHalfOne + kSlowness + kVolumeHead;
    // 4 bytes of count, 16 of name and 40 of array end at byte 60; the four zero bytes make 64.
    const std::string longer = "01 00 00 00 " + kSlowness + kHalfOne + "00 00 00 00";
    // 2 x 3 nodes on the 2 x 2 grid, and columns of 3 nodes for 2.
    const std::string wide = "01 00 00 00 " + kSlowness +
                             "8B 67 04 00 E9 03 00 00 02 00 00 00 03 00 00 00 02 00 00 00 00 00 00 00 ";
    // Like the wide record, this one says it has no traces, so the sizes in its head are all that
    // can get it refused.
    const std::string deep = "01 00 00 00 " + kSlowness +
                             "8B 67 04 00 E9 03 00 00 02 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 ";
    const std::vector<Case> cases = {
        {"a repeated name keeps the second", repeated.c_str(), ""},
        {"a count beyond the bytes", countBeyond.c_str(), "threed.data holds a bad array count 2147483647"},
        {"a name longer than the file", nameBeyond.c_str(),
         "threed.data is cut short or damaged in the name of array 1 of 1"},
        {"an array cut short", arrayCut.c_str(),
         "threed.data is cut short: its header says 1 traces (array 2 of 2)"},
        {"bytes after the last array", longer.c_str(), "threed.data holds 64 bytes, its arrays end at byte 60"},
        {"an array wider than the grid", wide.c_str(), "threed.data array 1 of 1 holds 2 x 3 nodes, more than the model grid"},
        {"columns of another node count", deep.c_str(),
         "threed.data holds array Slowness of columns of 3 nodes, the description says 2"},
        {"no file", nullptr, "threed.data is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AansFolder f(tinyAxis(), 5.0f, tinyGrid());
        // AansFolder has already made a "threed.data", which is overwritten here or, for the last
        // case, removed.
        if (c.file) writeHex(f.file("threed.data"), c.file);
        else ASSERT_TRUE(QFile::remove(QString::fromStdString(f.file("threed.data"))));
        // Set up before the opening, to show that damage found there goes into the model's list
        // and gives no message.
        Reports reports;
        auto model = f.open();
        if (!*c.said) {
            EXPECT_TRUE(model->parts_damaged().empty()) << model->parts_damaged_text();
            EXPECT_EQ(trace10(*model, Hdr::Slowness), (std::vector<float>{2.0f, 0.0f}));
            EXPECT_EQ(model->m_arrays.size(), 1u);
            continue;
        }
        // The whole text is compared, so a second damaged part would show up as well.
        EXPECT_EQ(model->parts_damaged_text(), "AANS model " + f.folder + ": " + c.said);
        EXPECT_TRUE(reports.messages().empty()) << reports.messages()[0];
        // Nothing was read: the "Slowness" every opening makes is empty.
        EXPECT_EQ(trace10(*model, Hdr::Slowness), (std::vector<float>{0.0f, 0.0f}));
        EXPECT_EQ(model->m_arrays.size(), 1u);
    }
}

// An older model's arrays of the "3D" folder are parts of the model: each
// one whole array record within the model grid and nothing after it, seen
// from its header at the opening, and of the description's node count when
// a view reads it. One that is not is a damaged part named with its reason;
// one a read finds damaged is named too, and no empty array takes its place
// in the model (a save would store the empty one).
TEST(AansStorage, AnArrayOfTheThreeDFolderIsAPartOfTheModel)
{
    const std::string deep = "8B 67 04 00 E9 03 00 00 02 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 ";
    const std::string wide = "8B 67 04 00 E9 03 00 00 02 00 00 00 03 00 00 00 02 00 00 00 00 00 00 00 ";
    // atOpening tells when the fault comes to light: at the opening, from the head and the file
    // size, or later, when a read compares the depth nodes with the description.
    struct Case {
        const char* what;
        std::string file;  // hex; "folder": a folder in its place
        const char* said;  // empty: whole
        bool atOpening;
    };
    // The bad magic is made by putting 00 in place of the first byte. Four bytes behind a whole
    // record give the 44 against 40.
    const std::vector<Case> cases = {
        {"whole", kHalfOne, "", true},
        {"cut short", kVolumeHead, "3D/Weight is cut short: its header says 1 traces", true},
        {"bytes after it", kHalfOne + "00 00 00 00", "3D/Weight holds 44 bytes, its array ends at byte 40", true},
        {"of another magic", "00" + kHalfOne.substr(2), "3D/Weight is not an array record (bad magic)", true},
        {"wider than the grid", wide, "3D/Weight holds 2 x 3 nodes, more than the model grid", true},
        {"empty", "", "3D/Weight holds 0 bytes, less than an array header", true},
        {"a folder", "folder", "3D/Weight is a folder, not a file", true},
        {"columns of another node count", deep, "3D/Weight holds columns of 3 nodes, the description says 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AansFolder f(tinyAxis(), 5.0f, tinyGrid());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f.file("3D"))));
        if (c.file == "folder") ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f.file("3D/Weight"))));
        else writeHex(f.file("3D/Weight"), c.file);
        auto model = f.open();
        // True for a damaged array and even for a folder of that name, so existing does not mean
        // readable.
        EXPECT_TRUE(model->threeD_exists("Weight"));
        const std::vector<std::string> names = model->threeD_names();
        // (One the opening refused is not listed among the model's arrays.)
        EXPECT_EQ(std::find(names.begin(), names.end(), "Weight") != names.end(), !*c.said || !c.atOpening);
        if (!*c.said) {
            EXPECT_TRUE(model->parts_damaged().empty()) << model->parts_damaged_text();
            EXPECT_EQ(trace10(*model, "Weight"), (std::vector<float>{0.5f, 1.0f}));
            EXPECT_EQ(model->m_arrays.count("Weight"), 1u);
            continue;
        }
        const std::string line = "AANS model " + f.folder + ": " + c.said;
        // For the wrong node count the opening finds nothing: the line must be missing here and
        // appear after the read below.
        EXPECT_EQ(model->parts_damaged_text().find(line) != std::string::npos, c.atOpening)
            << model->parts_damaged_text();
        // Started after the opening, so the first message comes from the read.
        Reports reports;
        // The caller of a failed read gets zeros of the usual length, which look like data; the
        // message and the damaged part are what tell them apart.
        EXPECT_EQ(trace10(*model, "Weight"), (std::vector<float>{0.0f, 0.0f}));
        EXPECT_EQ(model->m_arrays.count("Weight"), 0u) << "no empty array stands in for a damaged one";
        EXPECT_NE(model->parts_damaged_text().find(line), std::string::npos) << model->parts_damaged_text();
        ASSERT_FALSE(reports.messages().empty());
        EXPECT_NE(reports.messages()[0].find(line), std::string::npos) << reports.messages()[0];
    }
    // A whole array that a read finds damaged since the opening.
    AansFolder f(tinyAxis(), 5.0f, tinyGrid());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f.file("3D"))));
    writeHex(f.file("3D/Weight"), kHalfOne);
    auto model = f.open();
    ASSERT_TRUE(model->parts_damaged().empty());
    // Overwritten once the opening has passed the file. Had the opening loaded the array, the read
    // would still give 0.5 and 1.0; the zeros show that it is read on demand.
    writeHex(f.file("3D/Weight"), std::string(kHalfOne.size(), '0'));
    Reports reports;
    EXPECT_EQ(trace10(*model, "Weight"), (std::vector<float>{0.0f, 0.0f}));
    // For bytes that are no record a read gives this general reason, where the opening would have
    // named the magic.
    EXPECT_EQ(model->parts_damaged_text(), "AANS model " + f.folder + ": 3D/Weight is not a whole array record");
}

TEST(AansStorage, AFailedWriteIsReported)
{
    AansFolder f(tinyAxis(), 5.0f, tinyGrid());
    auto model = f.open();
    // A folder where the file should be: the save cannot replace it.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(f.file("threed.data"))));
    // The folder has another one inside it, so it is not empty and cannot simply give way to the
    // file.
    ASSERT_TRUE(
        VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(f.file("threed.data") + "/blocked")));
    Reports reports;
    quietly([&] {
        EXPECT_FALSE(model->threeD_save());
        return 0;
    });
    // The file layer says what failed; the model says which save it was.
    const auto messages = reports.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The file layer reports first, which puts the model's own message at index 1.
    EXPECT_EQ(messages[1], "AANS_Model::threeD_save could not write " + f.file("threed.data"));
}

// ============================================================================
// The memory form
// ============================================================================

TEST(AansStorage, MemoryFormStartsWithItsMagicVersionAndSums)
{
    AansFolder f(tinyAxis(), 5.0f, tinyGrid());
    auto model = f.open();
    // Four different values, each exact in binary: the bytes then show the order of the sums, and
    // no rounding comes in.
    model->m_sumWeight = 1.0;
    model->m_sumAbsResidual = 2.0;
    model->m_sumWeightedResidual = -0.5;
    model->m_sumCount = 4.0;
    auto b = std::make_shared<Buffer>(100);
    model->serialize(b, false);
    // magic 345612, version 2, the four sums, then the base block: magic
    // 7384990 and version 3 (no tables).
    const std::string head =
        "0C 46 05 00 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 E0 BF "
        "00 00 00 00 00 00 10 40 9E AF 70 00 03 00 00 00";
    const auto expected = hexToBytes(head);
    // The first 48 bytes are compared: 8 for magic and version, 32 for the four doubles and 8 for
    // the start of the base block.
    EXPECT_EQ(bytesToHex(b->data(), expected.size()), bytesToHex(expected.data(), expected.size()));
}

TEST(AansStorage, CopyOfTheMainArrays)
{
    AansFolder f;
    auto model = f.open();
    model->m_vti = true;
    model->threeD_Get(Hdr::Slowness)->set_trace(2, 2, std::vector<float>(11, 0.4f).data());
    model->threeD_Get(Hdr::VTI_Epsilon)->set_trace(2, 2, std::vector<float>(11, 0.1f).data());
    // Not one of the main arrays, so the first copy has to leave it behind and the second has to
    // bring it.
    model->threeD_Get(Hdr::Weight)->fill(3.0f);
    model->m_sumWeight = 5.0;
    model->m_sumCount = 6.0;
    model->decimated_array(50, Hdr::AANS_SumW)->fill(2.0f);
    model->grid_get("Extra")->fill(9.0f);

    // The first argument asks for the main arrays alone, the second for the tables.
    auto copy = quietly([&] { return model->clone(true, false); });
    // The flag does not come along with the VTI arrays; this copy starts with it off.
    EXPECT_FALSE(copy->m_vti);
    // The copy is held in memory and has no folder behind it.
    EXPECT_FALSE(copy->folderExists());
    std::vector<std::string> names;
    for (const auto& kv : copy->m_arrays) names.push_back(kv.first);
    // In the map's name order. VTI_Delta is among them although the test gives it no values.
    EXPECT_EQ(names, (std::vector<std::string>{"Slowness", "VTI_Delta", "VTI_Epsilon"}));
    EXPECT_EQ(Tarnwick::Test::traceOf(*copy, Hdr::Slowness, 2, 2), std::vector<float>(11, 0.4f));
    EXPECT_EQ(Tarnwick::Test::traceOf(*copy, Hdr::VTI_Epsilon, 2, 2), std::vector<float>(11, 0.1f));
    // The scalar sums, the decimated arrays and the grids are copied even though the Weight array
    // is not.
    EXPECT_DOUBLE_EQ(copy->m_sumWeight, 5.0);
    EXPECT_DOUBLE_EQ(copy->m_sumCount, 6.0);
    ASSERT_EQ(copy->m_decimatedArrays.count({50, Hdr::AANS_SumW}), 1u);
    EXPECT_FLOAT_EQ(copy->m_decimatedArrays.at({50, Hdr::AANS_SumW})->get(0, 0, 3), 2.0f);
    EXPECT_FLOAT_EQ(copy->grid_get("Extra")->get(1, 1), 9.0f);
    EXPECT_EQ(copy->m_nodeCountZ, 11);
    EXPECT_DOUBLE_EQ(copy->m_maximumZ, 100.0);
    EXPECT_DOUBLE_EQ(copy->m_nodeSpacingZ, 10.0);
    EXPECT_EQ(copy->m_kind, "ANS");
    // The model has one shot row: 0 here shows that the tables stayed behind, 1 below that they
    // came along.
    EXPECT_EQ(copy->table_shot()->row_count(), 0);

    // With everything and the tables: the working arrays too.
    auto whole = quietly([&] { return model->clone(false, true); });
    EXPECT_EQ(whole->m_arrays.count(Hdr::Weight), 1u);
    EXPECT_EQ(whole->table_shot()->row_count(), 1);
}

TEST(AansStorage, MemoryFormsThatAreNotWhole)
{
    AansFolder f;
    auto model = f.open();
    model->threeD_Get(Hdr::Slowness)->fill(0.3f);
    model->threeD_Get(Hdr::Weight)->fill(1.0f);
    auto whole = std::make_shared<Buffer>(1000);
    model->serialize(whole, false);
    // The position is the number of bytes written, which need not be the size of the buffer.
    const uint64_t length = whole->position();

    // reports is the exact number of messages and report a text found among them. arrays names
    // what the model holds afterwards, and description tells whether it has a data store.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t reports;
        const char* report;
        std::vector<std::string> arrays;
        bool description;
    };
    // The form ends with the four-byte count of decimated arrays. Ten bytes before that count lie
    // within the last array, which is Weight because of the name order, so Slowness is still
    // whole.
    std::vector<uint8_t> cut(whole->data(), whole->data() + length - 4 - 10);  // inside "Weight"
    // The same form with its closing count replaced by 2147483647. Both arrays come before it and
    // are read.
    std::vector<uint8_t> badCount(whole->data(), whole->data() + length - 4);
    for (uint8_t x : hexToBytes("FF FF FF 7F")) badCount.push_back(x);
    // Arrays read before the fault are kept, unlike with "threed.data", where one fault means that
    // nothing is read. Versions 1 and 7 give no message, just a model without arrays. Of these
    // cases the wrong magic alone leaves the model without a data store.
    const std::vector<Case> cases = {
        {"wrong magic", hexToBytes("0D 46 05 00 02 00 00 00 00 00 00 00"), 1, "magic", {}, false},
        {"version 1", hexToBytes("0C 46 05 00 01 00 00 00"), 0, "", {}, true},
        {"unknown version", hexToBytes("0C 46 05 00 07 00 00 00 01 02 03 04"), 0, "", {}, true},
        {"an array cut short", cut, 1, "cut short", {"Slowness"}, true},
        {"a decimated count beyond the bytes", badCount, 1, "decimated count", {"Slowness", "Weight"}, true},
    };
    for (const auto& c : cases) {
        // The position is left alone here, since the bytes are to be read from their start.
        auto b = std::make_shared<Buffer>(c.bytes.data(), c.bytes.size());
        Reports reports;
        auto m = quietly([&] { return std::make_shared<AANS_Model>(b); });
        EXPECT_EQ(reports.messages().size(), c.reports) << c.what;
        if (c.reports) {
            EXPECT_TRUE(reports.any(c.report)) << c.what;
        }
        std::vector<std::string> names;
        for (const auto& kv : m->m_arrays) names.push_back(kv.first);
        EXPECT_EQ(names, c.arrays) << c.what;
        EXPECT_EQ(m->dataStore() != nullptr, c.description) << c.what;
        // True for the wrong magic and for both other versions, where the reading ends before the
        // base block.
        if (c.arrays.empty()) {
            // No base block: the default depth axis, no grids.
            EXPECT_EQ(m->m_nodeCountZ, 10) << c.what;
            EXPECT_DOUBLE_EQ(m->m_maximumZ, 0.0) << c.what;
            EXPECT_DOUBLE_EQ(m->m_nodeSpacingZ, 0.0) << c.what;
            EXPECT_TRUE(m->m_grids.empty()) << c.what;
        }
    }
    // The magic is reported under the model's source.
    Reports reports;
    auto b = std::make_shared<Buffer>(8);
    quietly([&] { return std::make_shared<AANS_Model>(b); });
    // lines gives the report together with its source, which the messages checked above do not
    // show.
    ASSERT_EQ(reports.lines().size(), 1u);
    EXPECT_NE(reports.lines()[0].find("FILE data/AANS/aans_model "), std::string::npos) << reports.lines()[0];
    // Version 1 carries its sums as 1e-20.
    auto v1 = std::make_shared<Buffer>(hexToBytes("0C 46 05 00 01 00 00 00").data(), 8);
    auto m1 = std::make_shared<AANS_Model>(v1);
    // The bytes end right after the version number, so these values are set by the reading and do
    // not come from the buffer.
    EXPECT_DOUBLE_EQ(m1->m_sumAbsResidual, 1e-20);
    EXPECT_DOUBLE_EQ(m1->m_sumWeightedResidual, 1e-20);
}
