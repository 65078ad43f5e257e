#include "qt/Segy/segydirectpickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::SegyLayout;
using Tarnwick::Test::SegyWords;

namespace {

// A picking item standing in for a real one: every trace gets "Pick_A" from
// the cycle 12.5, -3.7, -9999 and "Pick_B" 0.5; on its call number
// `haltAt` it asks the window to stop.
class KnownPicks : public StreamItem {
public:
    explicit KnownPicks(const std::shared_ptr<StreamSharedData>& shared)
        : StreamItem(shared, std::make_shared<DataStore>(), "Test_KnownPicks", "Test", "Known picks")
    {
    }
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<KnownPicks>(m_shared); }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        ++m_calls;
        if (m_window && m_calls == m_haltAt) m_window->m_halt = true;
        const int32_t a = gather->m_dictionary->addEntry("Trace", "Pick_A", 6);
        const int32_t b = gather->m_dictionary->addEntry("Trace", "Pick_B", 6);
        const double cycle[3] = {12.5, -3.7, -9999};
        for (int32_t i = 0; i < gather->traceCount(); ++i) {
            gather->getTrace(i, false)->setHeader(a, cycle[i % 3]);
            gather->getTrace(i, false)->setHeader(b, 0.5);
        }
        beginPickWriting("Pick_A");
        return gather;
    }
    int m_calls = 0;
    int m_haltAt = -1;
    SegyDirectPickerWidget* m_window = nullptr;
};

class KnownPicksEditor : public StreamItem_UI {
public:
    explicit KnownPicksEditor(const std::shared_ptr<StreamSharedData>& shared)
        : StreamItem_UI(shared, std::make_shared<DataStore>())
    {
        m_picks = std::make_shared<KnownPicks>(m_sharedData);
        m_item = m_picks;
    }
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>&) override
    {
        return std::make_shared<KnownPicksEditor>(m_sharedData);
    }
    void refreshFromGather() override {}
    void applyToItem() override {}
    QWidget* editorWidget() override { return nullptr; }
    std::string className() const override { return "Test_KnownPicks_UI"; }
    std::shared_ptr<KnownPicks> m_picks;
};

std::vector<uint8_t> bytesOf(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

// A shot-ordered file of `shots` shots of `perShot` traces.
std::string shotFile(const QTemporaryDir& dir, const char* name, int shots, int perShot, SegyLayout layout)
{
    std::vector<SegyWords> traces;
    for (int s = 0; s < shots; ++s)
        for (int r = 0; r < perShot; ++r) traces.push_back(Tarnwick::Test::prestackTrace(100 + s, 1 + r));
    return Tarnwick::Test::savedAt(dir.filePath(name).toStdString(), Tarnwick::Test::segyBytesAs(traces, 8, layout));
}

// A window on the file, scanned with the prestack fixture dictionary (its
// answers recorded by `ask`).
struct PickerWindow {
    QTemporaryDir dir;
    std::string dictionary = dir.filePath("map.segy_csv").toStdString();
    Tarnwick::Test::ScriptedAskScope scope;
    SegyDirectPickerWidget w;
    std::shared_ptr<KnownPicks> picks;

    explicit PickerWindow(const std::string& file)
    {
        VELMORA_SETUP(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
        w.m_fileSelector->m_lePath->setText(QString::fromStdString(file));
        w.handle_fs();
        scope.ask->answers.push_back({QString::fromStdString(dictionary)});
        w.scan();
        auto editor = std::make_shared<KnownPicksEditor>(w.m_streamEditor->m_sharedData);
        picks = editor->m_picks;
        picks->m_window = &w;
        w.m_streamEditor->m_sequence->append(editor);
    }
    void exportRow(int row, const char* name, int typeIndex, const char* offset)
    {
        w.m_exportChecks[size_t(row)]->setChecked(true);
        w.m_exportNames[size_t(row)]->setText(name);
        w.m_exportTypes[size_t(row)]->setCurrentIndex(typeIndex);
        w.m_exportOffsets[size_t(row)]->setText(offset);
    }
};

}  // namespace

// The picker shows its plots and labels readable on every tab on a large and
// on a small screen.
TEST(SegyDirectPickerWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    Tarnwick::Test::ScriptedAskScope scope;
    SegyDirectPickerWidget w;
    EXPECT_EQ(Tarnwick::Test::unreadableOnBothScreens(w), std::vector<std::string>());
    Tarnwick::Test::screenshot(w, "segy_direct_picker_small", Tarnwick::Test::kSmallScreen.width(),
                               Tarnwick::Test::kSmallScreen.height());
}

// The window's frame, its options file and its stream file.
TEST(SegyDirectPickerWidget, FrameOptionsAndStream)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    SegyDirectPickerWidget w;
    EXPECT_EQ(w.objectName(), "SegyDirectPickerWidget");
    EXPECT_EQ(w.orientation(), Qt::Horizontal);
    EXPECT_EQ(w.count(), 3);
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=red>Select a SEGY file</font>");
    EXPECT_FALSE(w.m_scanButton->isEnabled());
    EXPECT_TRUE(w.m_stopButton->isHidden());
    EXPECT_EQ(w.m_streamEditor->m_path.text(), root + "/StreamsSegyPicker.stream");
    EXPECT_EQ(w.m_streamEditor->m_sharedData->m_moveoutTrend, w.m_moveoutTrend);
    // Opening writes nothing; the tick after a change of a panel saves them all.
    const std::string optionsFile = root + "/SegyPickerGuiOptions.bin";
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(optionsFile));
    w.options_save_to_storage();
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(optionsFile)));
    w.m_pickDisplayWidget->m_visible[1]->toggle();
    w.options_save_to_storage();
    auto options = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(optionsFile));
    ASSERT_TRUE(options);
    for (const char* child : {"m_pickDisplayWidget", "m_displayWidget", "m_groupWidget"})
        EXPECT_TRUE(options->tree_exists(child)) << child;

    Tarnwick::Test::LaunchRecorder launches;
    w.open_segy_dict();
    w.open_segy_picker();
    const auto started = launches.take(2);
    ASSERT_EQ(started.size(), 2u);
    std::set<std::string> codes = {started[0].argument(), started[1].argument()};
    EXPECT_EQ(codes, (std::set<std::string>{"LCSegyMapEditor", "LCSegyPicker"}));
}

// Opening files: not SEG-Y, SEG-Y needing a scan, the scan (refused without
// prestack entries; nothing written beside the file), and a saved scan.
TEST(SegyDirectPickerWidget, OpeningAndScanning)
{
    QTemporaryDir dir;
    const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
    Tarnwick::Test::ScriptedAskScope scope;
    SegyDirectPickerWidget w;
    const auto choose = [&](const std::string& path) {
        w.m_fileSelector->m_lePath->setText(QString::fromStdString(path));
        w.handle_fs();
    };
    choose(Tarnwick::Test::savedAt(dir.filePath("notes.txt").toStdString(), std::vector<uint8_t>(4000, 'x')));
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=red>SEGY not valid: no SEG-Y sample format code in bytes "
                                      "3225-3226 (30840 read big-endian, 30840 little-endian; the codes are 1 to 16): "
                                      "not a SEG-Y file, or its binary header is damaged</font>");
    EXPECT_FALSE(w.m_scanButton->isEnabled());
    // Samples of a format the reader does not decode: the code is named, and
    // there is nothing to scan.
    std::vector<uint8_t> fixedPoint = Tarnwick::Test::segyBytes(std::vector<SegyWords>(4, SegyWords{}), 8);
    fixedPoint[3225] = 4;
    choose(Tarnwick::Test::savedAt(dir.filePath("gain.sgy").toStdString(), fixedPoint));
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=red>SEGY not valid: sample format code 4 is not read (only 1, "
                                      "IBM reals, 2, 32-bit integers, 3, 16-bit integers, 5, IEEE reals, and 8, "
                                      "8-bit integers)</font>");
    EXPECT_FALSE(w.m_scanButton->isEnabled());

    choose(file);
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=blue>SEGY valid - need to scan</font>");
    EXPECT_EQ(w.m_scanButton->text(), "Scan the SEGY file to extract geometry");
    // The lock files of reads in a data root (here every folder counts as
    // one) are no files of the scan.
    const auto beside = [&dir] {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.removeIf([](const QString& name) { return name.endsWith(QStringLiteral("_lock")); });
        return files.size();
    };
    const auto besideBefore = beside();

    const std::string noStations = dir.filePath("bad.segy_csv").toStdString();
    VELMORA_SETUP(Tarnwick::Test::prestackDictionary(true, false)->writeFile(VelmoraAppData::root_path_of(noStations)));
    scope.ask->answers.push_back({QString::fromStdString(noStations)});
    w.scan();
    EXPECT_EQ(w.m_statusValue->text(), "<font color=red>Prestack entries required</font>");
    EXPECT_EQ(scope.ask->calls.back().caption, "Select dictionary file");

    const std::string map = dir.filePath("map.segy_csv").toStdString();
    VELMORA_SETUP(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(map)));
    scope.ask->answers.push_back({QString::fromStdString(map)});
    w.scan();
    EXPECT_EQ(w.m_statusValue->text(), "<font color=darkgreen>Sort generated OK</font>");
    EXPECT_EQ(w.m_sortPlaneValue->text(), "<font color=blue>Shot</font>");
    EXPECT_EQ(w.m_shotCountValue->text(), "<font color=blue>20</font>");
    EXPECT_EQ(w.m_traceCountValue->text(), "<font color=blue>480</font>");
    EXPECT_EQ(w.m_scanButton->text(), "Rescan the SEGY file (optional)");
    ASSERT_EQ(scope.ask->of("message").size(), 1u);
    EXPECT_NE(scope.ask->of("message")[0].find("Recommendation - define a set of moveout trend curves."),
              std::string::npos);
    EXPECT_EQ(beside(), besideBefore + 2);  // the two maps only

    // Opened again: the scan lives in the file object only.
    choose(file);
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=blue>SEGY valid - need to scan</font>");
}

// The batch run writes the picks at the chosen bytes, in the file's byte
// order (IBM always most significant byte first), and nothing else.
TEST(SegyDirectPickerWidget, BatchWritesKnownPickBytes)
{
    struct Case {
        const char* what;
        SegyLayout layout;
        int floatType;  // 1 Float_IEEE, 2 Float_IBM
        std::vector<std::vector<uint8_t>> intWords;  // 12.5, -3.7, -9999
        std::vector<uint8_t> floatWord;             // 0.5
    };
    const std::vector<Case> cases = {
        {"big-endian, IBM",
         {false, true},
         2,
         {{0, 0, 0, 0x0D}, {0xFF, 0xFF, 0xFF, 0xFD}, {0xFF, 0xFF, 0xD8, 0xF2}},
         {0x40, 0x80, 0, 0}},
        {"big-endian, IEEE",
         {false, false},
         1,
         {{0, 0, 0, 0x0D}, {0xFF, 0xFF, 0xFF, 0xFD}, {0xFF, 0xFF, 0xD8, 0xF2}},
         {0x3F, 0, 0, 0}},
        {"little-endian, IBM",
         {true, true},
         2,
         {{0x0D, 0, 0, 0}, {0xFD, 0xFF, 0xFF, 0xFF}, {0xF2, 0xD8, 0xFF, 0xFF}},
         {0x40, 0x80, 0, 0}},
        {"little-endian, IEEE",
         {true, false},
         1,
         {{0x0D, 0, 0, 0}, {0xFD, 0xFF, 0xFF, 0xFF}, {0xF2, 0xD8, 0xFF, 0xFF}},
         {0, 0, 0, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string file = shotFile(dir, "line.sgy", 20, 24, c.layout);
        const std::vector<uint8_t> before = bytesOf(file);
        PickerWindow p(file);
        ASSERT_TRUE(p.w.scanValid());
        p.exportRow(0, "Pick_A", 0, "237");
        p.exportRow(1, "Pick_B", c.floatType, "233");
        testing::internal::CaptureStdout();
        p.w.batch_single_thread();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("SegyDirectPickerWidget::batch_single_thread()  # 10 of 20, numgroups 11"),
                  std::string::npos);
        EXPECT_EQ(p.picks->m_calls, 20);
        EXPECT_EQ(p.w.m_exportConflicts[0]->text(), "<font color=green>No</font>");
        EXPECT_TRUE(p.w.m_stopButton->isHidden());
        EXPECT_TRUE(p.w.m_startButton->isEnabled());

        const std::vector<uint8_t> after = bytesOf(file);
        ASSERT_EQ(after.size(), before.size());
        const size_t bpt = 240 + 4 * 8;
        std::vector<uint8_t> expected = before;
        for (size_t t = 0; t < 480; ++t) {
            uint8_t* h = expected.data() + 3600 + t * bpt;
            std::memcpy(h + 236, c.intWords[(t % 24) % 3].data(), 4);
            std::memcpy(h + 232, c.floatWord.data(), 4);
        }
        EXPECT_TRUE(after == expected);
    }
}

// Refusals: a ticked row over a dictionary entry writes nothing; no ticked
// row asks for one; offsets are kept inside the header.
TEST(SegyDirectPickerWidget, BatchRefusalsAndOffsetLimits)
{
    QTemporaryDir dir;
    const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
    const std::vector<uint8_t> before = bytesOf(file);
    PickerWindow p(file);
    p.w.batch_single_thread();
    EXPECT_EQ(p.scope.ask->of("critical"),
              std::vector<std::string>{"Cannot run batch / Select at least one pick for export"});

    p.w.m_segy->sortDictionary()->addEntry("Trace", "Spare", 232, SegyType::Int32, SegyType::Int32, 0, 0);
    p.exportRow(0, "Pick_A", 0, "225");
    p.exportRow(1, "Pick_B", 0, "235");
    p.w.batch_single_thread();
    EXPECT_EQ(p.w.m_exportConflicts[0]->text(), "<font color=green>No</font>");
    EXPECT_EQ(p.w.m_exportConflicts[1]->text(), "<font color=red>Yes</font>");
    EXPECT_EQ(p.picks->m_calls, 0);
    EXPECT_TRUE(bytesOf(file) == before);

    // An offset past 237, or one that is no whole number, of an exported
    // row is refused on its field and kept as typed; nothing runs or is
    // written. The offset of a row not exported is not asked.
    p.w.m_exportChecks[0]->setChecked(false);
    p.w.m_exportOffsets[0]->setText("abc");
    for (const char* typed : {"238", "x", "0"}) {
        SCOPED_TRACE(typed);
        p.scope.ask->said.clear();
        p.w.m_exportOffsets[1]->setText(typed);
        p.w.batch_single_thread();
        EXPECT_EQ(p.w.m_exportOffsets[1]->text(), typed);
        ASSERT_EQ(p.scope.ask->said.size(), 1u);
        EXPECT_EQ(p.scope.ask->said[0].title, "Byte offset, export row 2");
        EXPECT_EQ(p.picks->m_calls, 0);
        EXPECT_TRUE(bytesOf(file) == before);
    }

    // A stream panel holding a number its item cannot take runs nothing
    // either: the refusal is said on its field.
    p.w.m_exportOffsets[1]->setText("200");
    auto staLta = std::make_shared<StreamItem_UI_STA_LTA>(p.w.m_streamEditor->m_sharedData, nullptr);
    staLta->editorWidget();
    p.w.m_streamEditor->m_sequence->append(staLta);
    staLta->m_leShortWindow->setText("abc");
    p.scope.ask->said.clear();
    p.w.batch_single_thread();
    ASSERT_EQ(p.scope.ask->said.size(), 1u);
    EXPECT_EQ(p.scope.ask->said[0].title, "Short window (ms)");
    EXPECT_EQ(p.picks->m_calls, 0);
    EXPECT_TRUE(bytesOf(file) == before);
}

// "Stop picker" during group 57: that group is finished and saved, group 58
// is not started.
TEST(SegyDirectPickerWidget, StopEndsAfterTheCurrentGroup)
{
    QTemporaryDir dir;
    const std::string file = shotFile(dir, "line.sgy", 60, 6, SegyLayout{});
    const std::vector<uint8_t> before = bytesOf(file);
    PickerWindow p(file);
    p.picks->m_haltAt = 58;
    p.exportRow(0, "Pick_B", 1, "233");
    testing::internal::CaptureStdout();
    p.w.batch_single_thread();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.picks->m_calls, 58);
    const std::vector<uint8_t> after = bytesOf(file);
    const size_t bpt = 240 + 4 * 8;
    const auto word = [&](const std::vector<uint8_t>& b, size_t trace) {
        return std::vector<uint8_t>(b.begin() + long(3600 + trace * bpt + 232), b.begin() + long(3600 + trace * bpt + 236));
    };
    EXPECT_EQ(word(after, 57 * 6 + 5), (std::vector<uint8_t>{0x3F, 0, 0, 0}));
    EXPECT_EQ(word(after, 58 * 6), word(before, 58 * 6));
    EXPECT_TRUE(p.w.m_halt);
    EXPECT_TRUE(p.w.m_stopButton->isHidden());
}

// Trend locations snap to the spacing; the trend file follows every click;
// large location gathers are thinned by offset for the trend display.
TEST(SegyDirectPickerWidget, TrendLocationsAndDisplayCopy)
{
    QTemporaryDir dir;
    const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
    PickerWindow p(file);
    p.w.placeTrendLocation(12400, 3700);
    ASSERT_EQ(p.w.m_moveoutTrend->m_list.size(), 1u);
    ASSERT_TRUE(p.w.m_moveoutTrend->m_selected);
    EXPECT_DOUBLE_EQ(p.w.m_moveoutTrend->m_selected->m_x, 10000);
    EXPECT_DOUBLE_EQ(p.w.m_moveoutTrend->m_selected->m_y, 5000);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(file + "_moveout_trend")));
    p.w.trendClick(1200, 300);
    EXPECT_EQ(p.w.m_moveoutTrend->m_selected->m_picks.size(), 1u);
    p.w.placeTrendLocation(-12400, 0);
    EXPECT_DOUBLE_EQ(p.w.m_moveoutTrend->m_selected->m_x, -5000);
    EXPECT_EQ(p.w.m_moveoutTrend->m_list.size(), 2u);
    MoveoutTrendData reread;
    ASSERT_TRUE(reread.read_csv(VelmoraAppData::root_path_of(file + "_moveout_trend")));
    EXPECT_EQ(reread.location_count(), 1);
    // A location without picks goes at the next map click.
    p.w.placeTrendLocation(10100, 5100);
    EXPECT_EQ(p.w.m_moveoutTrend->m_list.size(), 1u);
    EXPECT_DOUBLE_EQ(p.w.m_moveoutTrend->m_selected->m_x, 10000);

    // A spacing that is no number or lies outside its range is refused on
    // its field: no location is placed or written, the text stays.
    const auto trendFile = [&file] {
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file + "_moveout_trend"), lines, true);
        return lines;
    };
    const auto written = trendFile();
    const size_t locations = p.w.m_moveoutTrend->m_list.size();
    const auto picksBefore = p.w.m_moveoutTrend->m_selected->m_picks;
    struct Refused {
        QLineEdit* edit;
        const char* typed;
        const char* field;
    };
    for (const Refused& r : {Refused{p.w.m_locationSpacingEdit, "abc", "Minimum location spacing on map (ft/m)"},
                             Refused{p.w.m_locationSpacingEdit, "50", "Minimum location spacing on map (ft/m)"},
                             Refused{p.w.m_pickSpacingEdit, "abc", "Minimum pick offset spacing (ft/m)"},
                             Refused{p.w.m_pickSpacingEdit, "30000", "Minimum pick offset spacing (ft/m)"}}) {
        SCOPED_TRACE(std::string(r.field) + " " + r.typed);
        const QString kept = r.edit->text();
        p.scope.ask->said.clear();
        r.edit->setText(r.typed);
        if (r.edit == p.w.m_locationSpacingEdit) p.w.placeTrendLocation(-30000, -30000);
        else p.w.trendClick(2500, 400);
        EXPECT_EQ(r.edit->text(), r.typed);
        ASSERT_EQ(p.scope.ask->said.size(), 1u);
        EXPECT_EQ(p.scope.ask->said[0].title, r.field);
        EXPECT_EQ(p.w.m_moveoutTrend->m_list.size(), locations);
        EXPECT_EQ(p.w.m_moveoutTrend->m_selected->m_picks, picksBefore);
        EXPECT_EQ(trendFile(), written);
        r.edit->setText(kept);
    }

    std::vector<std::vector<float>> samples(2000, std::vector<float>{1, 2, 3, 4});
    p.w.m_locationGather = Tarnwick::Test::gatherOfSamples(samples);
    std::vector<double> offsets(2000);
    for (int i = 0; i < 2000; ++i) offsets[size_t(i)] = 2000 - i;
    Tarnwick::Test::setHeaderValues(*p.w.m_locationGather, "Trace", "Offset", offsets);
    p.w.makeTrendGather();
    ASSERT_EQ(p.w.m_trendGather->traceCount(), 1000);
    const int32_t slot = p.w.m_trendGather->m_dictionary->index("Trace", "Offset");
    EXPECT_EQ(p.w.m_trendGather->getTrace(0, false)->getHeader(slot), 1);
    EXPECT_EQ(p.w.m_trendGather->getTrace(1, false)->getHeader(slot), 3);

    // The map's point size is kept between 3 and 15.
    for (const auto& [typed, shown] : std::vector<std::pair<const char*, const char*>>{{"20", "15"}, {"abc", "3"}}) {
        p.w.m_sizeEdit->setText(typed);
        p.w.load_map();
        EXPECT_EQ(p.w.m_sizeEdit->text(), shown);
    }
}

// A trend file beside the SEG-Y file that cannot be read whole (a field
// that is not a number after good lines, a header map) is refused with one
// message at opening, leaves the trend empty, and is never written over by
// the locations and picks that follow.
TEST(SegyDirectPickerWidget, ARefusedTrendFileIsToldOnceAndNeverWrittenOver)
{
    const struct {
        const char* name;
        bool headerMap;  // else `text`
        std::string text;
        std::string told;  // after the trend file's path
    } cases[] = {
        {"a bad time after good lines", false, "Location,10000,5000,2\n300,80\n400,x\n",
         "Cannot read %1 line 3: invalid stod argument"},
        {"a header map", true, "", "Cannot read %1 line 2: invalid stod argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
        const std::string trend = file + "_moveout_trend";
        if (c.headerMap) VELMORA_SETUP(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(trend)));
        else Tarnwick::Test::savedAt(trend, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        const std::vector<uint8_t> before = bytesOf(trend);
        testing::internal::CaptureStdout();
        PickerWindow p(file);
        p.w.placeTrendLocation(12400, 3700);
        p.w.trendClick(1200, 300);
        p.w.placeTrendLocation(-12400, 0);
        p.w.deleteAll();
        testing::internal::GetCapturedStdout();
        const std::string why = QString::fromStdString(c.told).arg(QString::fromStdString(trend)).toStdString();
        EXPECT_EQ(p.scope.ask->of("critical"),
                  std::vector<std::string>{"Cannot import trend / " + why +
                                           ";\nthe file is left as it is, and the trend picked in this window is not "
                                           "saved to it."});
        EXPECT_TRUE(bytesOf(trend) == before);
    }
}

// A trend save that keeps failing is told once, however many clicks follow;
// the first click that can write saves the trend.
TEST(SegyDirectPickerWidget, AFailingTrendSaveIsToldOnce)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where the trend file goes
    } cases[] = {{"a folder in the way", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
        const std::string trend = file + "_moveout_trend";
        PickerWindow p(file);
        testing::internal::CaptureStdout();
        p.w.placeTrendLocation(12400, 3700);
        p.w.trendClick(1200, 300);
        testing::internal::GetCapturedStdout();
        Tarnwick::Test::Reports reports;
        {
            std::unique_ptr<Tarnwick::Test::FileInTheWay> way;
            std::unique_ptr<Tarnwick::Test::FullDisk> full;
            if (c.fullDisk) full = std::make_unique<Tarnwick::Test::FullDisk>();
            else way = std::make_unique<Tarnwick::Test::FileInTheWay>(trend, true);
            testing::internal::CaptureStdout();
            for (int i = 0; i < 150; ++i) p.w.placeTrendLocation(12400 + 3000 * (i % 2), 3700);
            testing::internal::GetCapturedStdout();
            EXPECT_LE(reports.messages().size(), 1u);
            const std::vector<std::string> told = p.scope.ask->of("critical");
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind("Trend not saved / The moveout trend could not be saved: cannot write " + trend +
                                        ": ",
                                    0),
                      0u)
                << told[0];
        }
        testing::internal::CaptureStdout();
        p.w.trendClick(1200, 300);
        testing::internal::GetCapturedStdout();
        MoveoutTrendData reread;
        ASSERT_TRUE(reread.read_csv(VelmoraAppData::root_path_of(trend)));
        EXPECT_EQ(reread.location_count(), 2);
        EXPECT_EQ(p.scope.ask->of("critical").size(), 1u);
    }
}

namespace {

// segyio reads the file after the run: the trace count and every sample
// unchanged (IBM samples through segyio's own conversion); then the pick
// words of the first shot, decoded from the raw bytes (the integer and IEEE
// words in the file's byte order, the IBM word most significant byte first).
const char* kSegyioCheck = R"(
import sys, numpy, segyio
path, endian, ibm, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with segyio.open(path, ignore_geometry=True, endian=endian) as f:
    ns = len(f.samples)
    same = all(numpy.array_equal(f.trace[i], i * 1000.0 + numpy.arange(ns)) for i in range(f.tracecount))
    print("traces", f.tracecount, "samples", "same" if same else "changed")
raw = open(path, "rb").read()
bpt = 240 + 4 * ns
order = ">" if endian == "big" else "<"
for t in range(per):
    h = raw[3600 + t * bpt: 3600 + t * bpt + 240]
    word = numpy.frombuffer(h[236:240], dtype=order + "i4")[0]
    if ibm:
        w = int(numpy.frombuffer(h[232:236], dtype=">u4")[0])
        value = (-1 if w >> 31 else 1) * (w & 0xFFFFFF) / 16777216.0 * 16.0 ** (((w >> 24) & 0x7F) - 64)
    else:
        value = numpy.frombuffer(h[232:236], dtype=order + "f4")[0]
    print("pick", word, "%g" % value)
)";

bool segyioRun(const QStringList& args, std::string& output)
{
    if (!QFile::exists("/usr/bin/python3")) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", QStringList{"-c", kSegyioCheck} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

TEST(SegyDirectPickerWidget, BatchResultReadBySegyio)
{
    {
        QProcess probe;
        probe.start("/usr/bin/python3", {"-c", "import segyio, numpy"});
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
            GTEST_SKIP() << "segyio is not installed for /usr/bin/python3 (python3-segyio): not cross-checked";
    }
    for (const SegyLayout layout : {SegyLayout{false, true}, SegyLayout{true, false}}) {
        SCOPED_TRACE(layout.littleEndian ? "little-endian IEEE" : "big-endian IBM");
        QTemporaryDir dir;
        const std::string file = shotFile(dir, "line.sgy", 20, 24, layout);
        PickerWindow p(file);
        p.exportRow(0, "Pick_A", 0, "237");
        p.exportRow(1, "Pick_B", layout.ibm ? 2 : 1, "233");
        testing::internal::CaptureStdout();
        p.w.batch_single_thread();
        testing::internal::GetCapturedStdout();
        std::string output;
        ASSERT_TRUE(segyioRun({QString::fromStdString(file), layout.littleEndian ? "little" : "big",
                               layout.ibm ? "1" : "0", "3"},
                              output))
            << output;
        EXPECT_EQ(output, "traces 480 samples same\npick 13 0.5\npick -3 0.5\npick -9998 0.5\n");
    }
}

// A scan saved beside the file opens straight into the map, shot columns
// first, with the recommendation while the trend is empty; "A" on the
// seismic plot switches the unlocked items; a run disables what could start
// another one.
TEST(SegyDirectPickerWidget, SavedScanKeysAndRunControls)
{
    QTemporaryDir dir;
    const std::string file = shotFile(dir, "line.sgy", 20, 24, SegyLayout{});
    {
        // The saved scan, written from a scan of the file (the layout the
        // reader takes).
        Segy scanned;
        scanned.setFileName(VelmoraAppData::root_path_of(file));
        auto map = Tarnwick::Test::prestackDictionary();
        scanned.setSortOptions(map, true, nullptr, false, false);
        scanned.generate_sort_information();
        ASSERT_TRUE(scanned.shotOrdered());
        auto b = std::make_shared<Buffer>(100);
        b->putInt32(Segy::kSortDataMagic);
        b->putInt32(Segy::kSortDataVersion);
        b->putInt16(1);
        b->putInt16(1);
        b->putInt16(scanned.stationOrdered() ? 1 : 0);
        scanned.shotTable()->serialize(b);
        scanned.stationTable()->serialize(b);
        const auto runs = [&b](const std::vector<int64_t>& first, const std::vector<int64_t>& count) {
            b->putInt64(static_cast<int64_t>(first.size()));
            for (size_t i = 0; i < first.size(); ++i) {
                b->putInt64(first[i]);
                b->putInt64(count[i]);
            }
        };
        if (scanned.stationOrdered()) runs(scanned.stationRunFirst(), scanned.stationRunCount());
        runs(scanned.shotRunFirst(), scanned.shotRunCount());
        ASSERT_TRUE(
            VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(file + "_sort_data"), b, true));
        ASSERT_TRUE(map->writeFile(VelmoraAppData::root_path_of(file + "_sort_dictionary")));
    }
    Tarnwick::Test::ScriptedAskScope scope;
    SegyDirectPickerWidget w;
    w.m_fileSelector->m_lePath->setText(QString::fromStdString(file));
    w.handle_fs();
    ASSERT_TRUE(w.scanValid());
    EXPECT_EQ(w.m_fileStatus->text(), "<font color=blue>SEGY valid - prior scan valid</font>");
    EXPECT_EQ(w.m_scanButton->text(), "Rescan the SEGY file (optional)");
    EXPECT_EQ(scope.ask->of("message").size(), 1u);
    ASSERT_GT(w.m_colorCombo->count(), 0);
    EXPECT_EQ(w.m_colorCombo->itemText(0).toStdString(), w.m_segy->shotTable()->column_names().front());

    auto editor = std::make_shared<KnownPicksEditor>(w.m_streamEditor->m_sharedData);
    w.m_streamEditor->m_sequence->append(editor);
    editor->m_locked = false;
    w.seismicKey(Qt::Key_A);
    EXPECT_FALSE(editor->m_enabled);
    w.seismicKey(Qt::Key_A);
    EXPECT_TRUE(editor->m_enabled);

    // Seen from inside the run: start, scan and file choice are off.
    bool startOff = false, scanOff = false, fileOff = false;
    struct Watch : KnownPicks {
        using KnownPicks::KnownPicks;
        std::function<void()> seen;
        std::shared_ptr<Gather> process(std::shared_ptr<Gather> g) override
        {
            if (seen) seen();
            return KnownPicks::process(g);
        }
    };
    auto watch = std::make_shared<Watch>(w.m_streamEditor->m_sharedData);
    watch->seen = [&] {
        startOff = !w.m_startButton->isEnabled();
        scanOff = !w.m_scanButton->isEnabled();
        fileOff = !w.m_fileSelector->m_button->isEnabled();
    };
    editor->m_item = watch;
    w.m_exportChecks[0]->setChecked(true);
    w.m_exportNames[0]->setText("Pick_A");
    testing::internal::CaptureStdout();
    w.batch_single_thread();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(startOff && scanOff && fileOff);
    EXPECT_TRUE(w.m_startButton->isEnabled());
    EXPECT_TRUE(w.m_fileSelector->m_button->isEnabled());
}

// The option save of the 5 s timer that keeps failing is reported and told
// once: the window outlives far more saves than the error reporter's limit
// of 100 reports, and the first tick that can write saves the options.
TEST(SegyDirectPickerWidget, AFailingOptionSaveIsToldOnceAndNeverEndsTheWindow)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where the options file was
    } cases[] = {{"a folder in the way", false}, {"a full disk", true}};
    const std::string path = VelmoraAppData::instance().velmoraPath().text() + "/SegyPickerGuiOptions.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tarnwick::Test::ScriptedAskScope scope;
        SegyDirectPickerWidget w;
        w.m_pickDisplayWidget->m_visible[1]->toggle();  // something to save
        Tarnwick::Test::Reports reports;
        {
            std::unique_ptr<Tarnwick::Test::FileInTheWay> way;
            std::unique_ptr<Tarnwick::Test::FullDisk> full;
            if (c.fullDisk) full = std::make_unique<Tarnwick::Test::FullDisk>();
            else way = std::make_unique<Tarnwick::Test::FileInTheWay>(path, true);
            for (int i = 0; i < 150; ++i) w.options_save_to_storage();
            EXPECT_EQ(reports.messages().size(), 1u);
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot save / The window options could not be "
                                                                   "saved to " + path + ".\nThe window keeps what it "
                                                                   "could not save and tries again."});
        }
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(path));
        w.options_save_to_storage();
        EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(path)));
        EXPECT_TRUE(VelmoraFileSystem::instance()
                        .dataStore_read(VelmoraAppData::root_path_of(path))
                        ->tree_exists("m_pickDisplayWidget"));
        EXPECT_EQ(scope.ask->boxes().size(), 1u);
    }
}
