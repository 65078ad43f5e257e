#include "qt/Stream/streamitemsequence_ui.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitem_ui_list.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;

namespace {

// AGC (on, Window 400), RMS (switched off), polarity flip (on).
struct ThreeItems {
    std::shared_ptr<StreamSharedData> shared = std::make_shared<StreamSharedData>();
    StreamItemSequence_UI sequence;
    ThreeItems()
    {
        auto agcOptions = std::make_shared<DataStore>();
        agcOptions->value_set("Window", "400");
        sequence.append(std::make_shared<StreamItem_UI_AGC>(shared, agcOptions));
        sequence.append(std::make_shared<StreamItem_UI_RMS>(shared, std::make_shared<DataStore>()));
        sequence.append(std::make_shared<StreamItem_UI_FlipPolarity>(shared, std::make_shared<DataStore>()));
        sequence.m_items[1]->m_enabled = false;
    }
};

// Written by hand from the record layouts.
const std::string kWindow400 =
    "7D D5 D7 01 E8 03 00 00"                       // options: magic 30922109, version 1000
    " 01 00 00 00"                                  // one value
    " 49 C7 0C 00 06 00 00 00 57 69 6E 64 6F 77"    // "Window"
    " 49 C7 0C 00 03 00 00 00 34 30 30"             // "400"
    " 00 00 00 00 00 00 00 00 00 00 00 00";         // no lists, children, buffers
const std::string kNoOptions = "7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const std::string kAgcEditor = "49 C7 0C 00 11 00 00 00 53 74 72 65 61 6D 49 74 65 6D 5F 55 49 5F 41 47 43 ";
const std::string kRmsEditor = "49 C7 0C 00 11 00 00 00 53 74 72 65 61 6D 49 74 65 6D 5F 55 49 5F 52 4D 53 ";
const std::string kFlipEditor =
    "49 C7 0C 00 1A 00 00 00 53 74 72 65 61 6D 49 74 65 6D 5F 55 49 5F 46 6C 69 70 50 6F 6C 61 72 69 74 79 ";

std::string hexOf(Buffer& b, uint64_t count) { return bytesToHex(b.data(), count); }
std::string normal(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return bytesToHex(bytes.data(), bytes.size());
}

std::vector<std::string> classNames(const StreamItemSequence_UI& s)
{
    std::vector<std::string> names;
    for (const auto& item : s.m_items) names.push_back(item->className());
    return names;
}

void writeFile(const std::string& path, const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(
        path, std::make_shared<Buffer>(bytes.data(), bytes.size()), false));
}

}  // namespace

// The job record holds the switched-on items under their processing-item
// class names; the stream file holds every editor under its editor class
// name, without the on/off flag.
TEST(StreamItemSequenceUI, RecordLayoutsMatchHandWrittenBytes)
{
    ThreeItems t;
    const std::string job = "06 04 33 00 E8 03 00 00 02 00 00 00"
                            " 49 C7 0C 00 0A 00 00 00 53 74 72 65 61 6D 5F 41 47 43 " + kWindow400 +
                            " 49 C7 0C 00 13 00 00 00 53 74 72 65 61 6D 5F 46 6C 69 70 50 6F 6C 61 72 69 74 79 " +
                            kNoOptions;
    auto record = t.sequence.serialize_STL();
    EXPECT_EQ(record->position(), 0u);
    EXPECT_EQ(record->length(), 1000u);
    EXPECT_EQ(hexOf(*record, hexToBytes(job).size() + 4), normal(job + " 00 00 00 00"));

    // At the cursor of a buffer that already holds something; cursor back to 0.
    auto placed = std::make_shared<Buffer>(8);
    placed->putInt32(-1);
    t.sequence.serialize_STL(placed);
    EXPECT_EQ(placed->position(), 0u);
    EXPECT_EQ(hexOf(*placed, 4 + hexToBytes(job).size()), normal("FF FF FF FF " + job));

    const std::string list =
        "A9 5F 78 00 E8 03 00 00 03 00 00 00 " + kAgcEditor + kWindow400 + " " + kRmsEditor + kNoOptions + " " +
        kFlipEditor + kNoOptions;
    auto written = std::make_shared<Buffer>(10);
    t.sequence.writeItemList(written);
    EXPECT_EQ(written->position(), hexToBytes(list).size());
    EXPECT_EQ(hexOf(*written, written->position()), normal(list));

    // All switched off: magic, version and count 0.
    for (const auto& item : t.sequence.m_items) item->m_enabled = false;
    EXPECT_EQ(hexOf(*t.sequence.serialize_STL(), 16), normal("06 04 33 00 E8 03 00 00 00 00 00 00 00 00 00 00"));
}

// Saved and reopened: the same editors in order with the same options, all
// switched on and locked again; the file is 1000 bytes, zero after the list.
TEST(StreamItemSequenceUI, StreamFileRoundTrip)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("DX_DY_Picker_1.stream").toStdString();
    ThreeItems t;
    t.sequence.m_items[2]->m_locked = false;
    ASSERT_TRUE(t.sequence.saveToFile(path));

    auto& files = VelmoraFileSystem::instance();
    EXPECT_EQ(files.file_size(path), 1000);
    auto bytes = files.buffer_read_file(path);
    const std::string head = "A9 5F 78 00 E8 03 00 00 03 00 00 00 " + kAgcEditor;
    EXPECT_EQ(hexOf(*bytes, hexToBytes(head).size()), normal(head));
    const size_t used = hexToBytes(head + kWindow400 + " " + kRmsEditor + kNoOptions + " " + kFlipEditor + kNoOptions)
                            .size();
    for (size_t i = used; i < 1000; ++i) ASSERT_EQ(bytes->data()[i], 0) << i;

    StreamItemSequence_UI reopened;
    const Tarnwick::Test::Reports reports;
    ASSERT_TRUE(reopened.loadFromFile(path, std::make_shared<StreamItem_UI_List>(t.shared)));
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(classNames(reopened),
              (std::vector<std::string>{"StreamItem_UI_AGC", "StreamItem_UI_RMS", "StreamItem_UI_FlipPolarity"}));
    for (const auto& item : reopened.m_items) {
        EXPECT_TRUE(item->m_enabled);
        EXPECT_TRUE(item->m_locked);
        EXPECT_EQ(item->m_sharedData, t.shared);
        // Editor and item share the record read from the file.
        EXPECT_EQ(item->m_item->m_options, item->m_options);
    }
    EXPECT_EQ(reopened.m_items[0]->m_options->value_get("Window", "none"), "400");
}

// What opening does with files of every kind: the list is emptied before the
// record is checked, a bad file gives one report, unknown editor classes are
// skipped quietly, and a missing or tiny file leaves the list alone.
TEST(StreamItemSequenceUI, OpeningDamagedAndForeignFiles)
{
    const std::string listHead = "A9 5F 78 00 E8 03 00 00 ";
    const std::string unknown = "49 C7 0C 00 11 00 00 00 53 74 72 65 61 6D 5F 46 69 6C 74 65 72 5F 42 50 46 ";
    struct Case {
        const char* what;
        std::string hex;  // empty: no file
        std::vector<std::string> editors;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"a processing-stream record", "06 04 33 00 E8 03 00 00 00 00 00 00", {}, {"BAD MAGIC"}},
        {"another version", "A9 5F 78 00 E9 03 00 00 00 00 00 00", {}, {"BAD VERSION"}},
        {"an unknown editor between two known ones",
         listHead + "03 00 00 00 " + kRmsEditor + kNoOptions + " " + unknown + kWindow400 + " " + kAgcEditor +
             kWindow400,
         {"StreamItem_UI_RMS", "StreamItem_UI_AGC"},
         {}},
        {"a count larger than the entries",
         listHead + "05 00 00 00 " + kRmsEditor + kNoOptions,
         {"StreamItem_UI_RMS"},
         {"Stream file damaged at item 2 of 5: no class name"}},
        {"options cut short", listHead + "01 00 00 00 " + kAgcEditor + "7D D5 D7 01 E8 03 00 00 05 00 00 00",
         {},
         {"Stream file damaged at item 1 of 1: bad options record for StreamItem_UI_AGC"}},
        {"ten bytes", "A9 5F 78 00 E8 03 00 00 00 00", {"StreamItem_UI_FlipPolarity"}, {}},
        {"no file", "", {"StreamItem_UI_FlipPolarity"}, {}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath(QString("%1.stream").arg(&c - cases.data())).toStdString();
        if (!c.hex.empty()) writeFile(path, c.hex);
        auto shared = std::make_shared<StreamSharedData>();
        StreamItemSequence_UI s;
        s.append(std::make_shared<StreamItem_UI_FlipPolarity>(shared, nullptr));
        const Tarnwick::Test::Reports reports;
        s.loadFromFile(path, std::make_shared<StreamItem_UI_List>(shared));
        EXPECT_EQ(classNames(s), c.editors);
        EXPECT_EQ(reports.messages(), c.reports);
    }
}

// Only the switched-on editors run, in order; every editor sees the headers
// as they reached it.
TEST(StreamItemSequenceUI, ProcessGatherRunsOnlySwitchedOnItems)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence_UI s;
    s.append(std::make_shared<StreamItem_UI_FlipPolarity>(shared, nullptr));
    s.append(std::make_shared<StreamItem_UI_AmpSquared>(shared, nullptr));
    s.m_items[1]->m_enabled = false;

    auto input = Tarnwick::Test::gatherOfSamples({{1, -2, 3}, {0.5f, 0, -1}});
    Tarnwick::Test::setHeaderValues(*input, "Trace", "Offset", {10, 20});
    auto out = s.processGather(input);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*out, 0), (std::vector<float>{-1, 2, -3}));
    EXPECT_EQ(Tarnwick::Test::samplesOf(*out, 1), (std::vector<float>{-0.5f, 0, 1}));
    for (const auto& item : s.m_items) {
        ASSERT_TRUE(item->m_headerDictionary);
        EXPECT_NE(item->m_headerDictionary, input->m_dictionary);
        EXPECT_TRUE(item->m_headerDictionary->exists("Trace", "Offset"));
    }

    s.m_items[1]->m_enabled = true;
    out = s.processGather(Tarnwick::Test::gatherOfSamples({{1, -2, 3}}));
    EXPECT_EQ(Tarnwick::Test::samplesOf(*out, 0), (std::vector<float>{-1, 4, -9}));

    // Nothing to run: a new empty gather; a null one also gives every editor
    // an empty header dictionary, one without traces leaves them alone.
    const auto before = s.m_items[0]->m_headerDictionary;
    auto empty = s.processGather(std::make_shared<Gather>());
    EXPECT_EQ(empty->traceCount(), 0);
    EXPECT_EQ(s.m_items[0]->m_headerDictionary, before);
    auto none = s.processGather(nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->traceCount(), 0);
    EXPECT_NE(s.m_items[0]->m_headerDictionary, before);
}

// The executable stream holds new items of the switched-on editors only,
// over the given shared data, with copies of the options.
TEST(StreamItemSequenceUI, BuildSequenceTakesSwitchedOnItems)
{
    ThreeItems t;
    auto built = t.sequence.buildSequence(t.shared);
    ASSERT_EQ(built->items().size(), 2u);
    EXPECT_EQ(built->items()[0]->className(), "Stream_AGC");
    EXPECT_EQ(built->items()[1]->className(), "Stream_FlipPolarity");
    EXPECT_EQ(built->items()[0]->m_shared, t.shared);
    EXPECT_NE(built->items()[0]->m_options, t.sequence.m_items[0]->m_options);
    EXPECT_EQ(built->items()[0]->m_options->value_get("Window", "none"), "400");
    t.sequence.m_items[0]->m_options->value_set("Window", "800");
    EXPECT_EQ(built->items()[0]->m_options->value_get("Window", "none"), "400");

    for (const auto& item : t.sequence.m_items) item->m_enabled = false;
    EXPECT_FALSE(t.sequence.buildSequence(t.shared)->hasItems());
}
