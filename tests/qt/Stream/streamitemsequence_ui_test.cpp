#include "qt/Stream/streamitemsequence_ui.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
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
        VelmoraAppData::root_path_of(path), std::make_shared<Buffer>(bytes.data(), bytes.size()), false));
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
    const RootPath path = VelmoraAppData::root_path_of(dir.filePath("DX_DY_Picker_1.stream").toStdString());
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
    ASSERT_TRUE(reopened.openFile(path, std::make_shared<StreamItem_UI_List>(t.shared)));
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
        {"a count larger than the bytes can hold",
         listHead + "05 00 00 00 " + kRmsEditor + kNoOptions,
         {"StreamItem_UI_RMS"},
         {"bad count"}},
        {"the largest count, the entries followed by zeros",
         listHead + "FF FF FF 7F " + kRmsEditor + kNoOptions + " " + std::string(3 * 100, '0'),
         {"StreamItem_UI_RMS"},
         {"bad count"}},
        {"a count that fits, a damaged second entry",
         listHead + "02 00 00 00 " + kRmsEditor + kNoOptions + " " + std::string(3 * 40, '0'),
         {"StreamItem_UI_RMS"},
         {"Stream file damaged at item 2 of 2: no class name"}},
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
        s.openFile(VelmoraAppData::root_path_of(path), std::make_shared<StreamItem_UI_List>(shared));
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

// Index checks of the list operations: a bad index is reported by its own
// message and changes nothing; good ones move exactly the two editors.
TEST(StreamItemSequenceUI, RemoveAndMoveCheckTheirIndex)
{
    using Op = void (StreamItemSequence_UI::*)(int);
    struct Case {
        const char* what;
        Op op;
        int index;
        std::vector<std::string> after;  // initials of the editors
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"up at 0", &StreamItemSequence_UI::moveUp, 0, {"A", "R", "F"}, {"bad index"}},
        {"up at 2", &StreamItemSequence_UI::moveUp, 2, {"A", "F", "R"}, {}},
        {"down at count - 1", &StreamItemSequence_UI::moveDown, 2, {"A", "R", "F"}, {"bad index"}},
        {"down at 0", &StreamItemSequence_UI::moveDown, 0, {"R", "A", "F"}, {}},
        {"remove at count", &StreamItemSequence_UI::removeAt, 3, {"A", "R", "F"}, {"bad index"}},
        {"remove at -1", &StreamItemSequence_UI::removeAt, -1, {"A", "R", "F"}, {"bad index"}},
        {"remove at 1", &StreamItemSequence_UI::removeAt, 1, {"A", "F"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreeItems t;
        const Tarnwick::Test::Reports reports;
        (t.sequence.*c.op)(c.index);
        std::vector<std::string> initials;
        for (const auto& name : classNames(t.sequence)) initials.push_back(name.substr(14, 1));
        EXPECT_EQ(initials, c.after);
        EXPECT_EQ(reports.messages(), c.reports);
    }

    // Outside the list `itemAt` answers with a stand-in editor, never null.
    ThreeItems t;
    const Tarnwick::Test::Reports reports;
    auto standIn = t.sequence.itemAt(3);
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->className(), "StreamItem_UI_AGC");
    EXPECT_EQ(t.sequence.count(), 3);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad count", "Invalid flow"}));
}

// Each item's messages tell whether it ran; the pick columns are those of
// the items that wrote picks, switched on or not.
TEST(StreamItemSequenceUI, RunMessagesAndWrittenPickColumns)
{
    ThreeItems t;
    t.sequence.processGather(Tarnwick::Test::gatherOfSamples({{1, 2, 3}}));
    EXPECT_EQ(t.sequence.m_items[0]->m_item->m_messages, std::vector<std::string>{"Stream_AGC"});
    EXPECT_EQ(t.sequence.m_items[1]->m_item->m_messages, std::vector<std::string>{"Flow item switched off"});
    t.sequence.processGather(Tarnwick::Test::gatherOfSamples({{1, 2, 3}}));
    EXPECT_EQ(t.sequence.m_items[0]->m_item->m_messages.size(), 1u);

    EXPECT_TRUE(t.sequence.pickColumnsWritten().empty());
    t.sequence.m_items[2]->m_item->beginPickWriting("Pick_Flip");
    t.sequence.m_items[1]->m_item->beginPickWriting("Pick_Off");
    EXPECT_EQ(t.sequence.pickColumnsWritten(), (std::vector<std::string>{"Pick_Off", "Pick_Flip"}));
}

// The registry's menu groups and entries follow the registration order;
// display names match exactly, anything else gives an RMS editor.
TEST(StreamItemUIList, CategoriesNamesAndCreation)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItem_UI_List registry(shared);
    EXPECT_EQ(registry.categories().size(), 12u);
    EXPECT_EQ(registry.displayNames("Amplitude"),
              (std::vector<std::string>{"AGC - Automatic gain control", "STA/LTA", "Center window taper",
                                        "Gaussian taper", "RMS trace amplitude balance",
                                        "Amplitude range expansion/compression", "Edge detector",
                                        "Nonlinear amplitude adjustment", "Amplitude squared",
                                        "Simple amplitude envelope", "Flip polarity"}));
    EXPECT_TRUE(registry.displayNames("Deconvolution").empty());

    auto options = std::make_shared<DataStore>();
    const Tarnwick::Test::Reports reports;
    auto agc = registry.createByDisplayName("AGC - Automatic gain control", options);
    EXPECT_EQ(agc->className(), "StreamItem_UI_AGC");
    EXPECT_EQ(agc->m_options, options);
    EXPECT_EQ(agc->m_item->m_options, options);
    EXPECT_EQ(agc->m_sharedData, shared);
    EXPECT_TRUE(reports.messages().empty());

    auto fallback = registry.createByDisplayName("agc - automatic gain control", options);
    EXPECT_EQ(fallback->className(), "StreamItem_UI_RMS");
    EXPECT_NE(fallback->m_options, options);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad desc"});
    EXPECT_FALSE(registry.createByClassName("Stream_AGC", options));
}
