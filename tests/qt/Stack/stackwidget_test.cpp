/*
 * Drives StackWidget through files in temporary folders: a synthetic SEG-Y survey and its map are
 * written, the creation slots run with their modal dialogs filled in, and the outcome is checked
 * in the widget, on disk and in the recorded message boxes. Each synthetic trace holds one spike
 * at the sample inline + crossline, so a section read back shows which traces it was made of. The
 * fixture opens a new window over an empty stack folder; the tests then import, click the map and
 * look at the gathers. Imports that must fail are judged by comparing the stored bytes of the
 * stack folder before and after.
 */
#include "qt/Stack/stackwidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/bigstack.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/data/Seismic/volume_testing.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Tarnwick;
namespace TT = Tarnwick::Test;

namespace {

// Must stay above the highest spike sample: inline 20 and crossline 30 put a spike at 50, which
// fits in 64 samples.
constexpr int32_t kSamples = 64;

// The sample of the one spike of trace (inline, crossline).
int32_t spikeAt(int32_t il, int32_t xl) { return il + xl; }

// 20 inlines by 30 crosslines, 25 m bins: inline along x, crossline along y.
std::vector<TT::StackTrace> survey()
{
    std::vector<TT::StackTrace> t;
    // The inline is the outer loop, so the first 30 traces are exactly inline 1. The replacing
    // test relies on this order when it cuts the survey with resize(30).
    for (int32_t il = 1; il <= 20; ++il)
        for (int32_t xl = 1; xl <= 30; ++xl) {
            // A trace lies at 25 times its line numbers: inline 7, crossline 12 is at (175, 300).
            // The tests click at the same products to hit a chosen bin.
            TT::StackTrace s{il, xl, 25 * il, 25 * xl, 0, 0, std::vector<float>(kSamples, 0.0f)};
            s.samples[size_t(spikeAt(il, xl))] = 1.0f;
            t.push_back(s);
        }
    return t;
}

// GoogleTest makes a new object for each test, so folders, window and scripted answers are not
// carried over. The input files go to `files` and the widget works in `stacks`; kept apart, an
// empty `stacks` folder means that no import wrote there.
struct StackFixture : ::testing::Test {
    void SetUp() override
    {
        segy = TT::writeStackSegy(files, "line7.sgy", kSamples, survey());
        map = TT::writeStackMap(files, "line7.segy_csv", false, false);
        window = std::make_unique<StackWidget>();
        // The handlers are called directly after the path is set, the list of stacks first and
        // then the stack selected in it, so the widget has taken in the new folder before the test
        // body starts.
        window->m_path->m_lePath->setText(stacks.path());
        window->handleReloadComboStack();
        window->handleComboStack();
    }

    // Runs a creation slot with its dialog filled and accepted.
    void runImport(void (StackWidget::*slot)(), const QString& nameLabel, const QString& name)
    {
        // The answers must be in place before the slot is called, because the slot does not return
        // until its modal dialog is closed. The lambda reads `segy` and `map` at that moment, so a
        // test can change these members to import other files.
        TT::ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            TT::setLabeledText(d, "SEGY file", QString::fromStdString(segy));
            TT::setLabeledText(d, "SEGY map file", QString::fromStdString(map));
            TT::setLabeledText(d, nameLabel, name);
        });
        // GoogleTest allows one stdout capture at a time, so a caller must not have its own
        // capture running here.
        testing::internal::CaptureStdout();
        (window.get()->*slot)();
        testing::internal::GetCapturedStdout();
    }

    // Returns what the widget printed during the click. Loading gathers prints a timing line, so
    // an empty result shows that nothing was loaded.
    std::string click(double x, double y)
    {
        // The position is left in the widget's own event object, as the slot gets its coordinates
        // from there and not as arguments.
        window->m_mapClickUIH->WorldX = x;
        window->m_mapClickUIH->WorldY = y;
        testing::internal::CaptureStdout();
        window->handleMapUIH_MouseClick(window->m_mapClickUIH.get());
        return testing::internal::GetCapturedStdout();
    }

    std::string folder(const char* rel) const { return stacks.filePath(rel).toStdString(); }

    // Declared before the window on purpose: members are destroyed in reverse order, so the widget
    // is gone before the folders it works in are removed.
    QTemporaryDir files, stacks;
    std::string segy, map;
    std::unique_ptr<StackWidget> window;
    // Records the message boxes and supplies the yes/no replies. `said` keeps growing during a
    // test, so it is cleared before an import whose messages are compared as a whole.
    TT::ScriptedAskScope ask;
};

// Each trace of the section: its (Inline, Crossline) and where its largest sample lies.
void expectSpikes(const std::shared_ptr<Gather>& g, int32_t expected, bool alongInline, int32_t fixed)
{
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_TRUE(g);
    ASSERT_EQ(g->traceCount(), expected);
    const int32_t ci = g->m_dictionary->index("Trace", "Inline");
    const int32_t cx = g->m_dictionary->index("Trace", "Crossline");
    for (int32_t k = 0; k < g->traceCount(); ++k) {
        const auto t = g->getTrace(k, false);
        const int32_t il = t->getHeaderInt(ci), xl = t->getHeaderInt(cx);
        // An inline section has one fixed inline and runs over the crosslines, a crossline section
        // the other way round: for inline 7 each trace must carry Inline 7.
        EXPECT_EQ(alongInline ? il : xl, fixed);
        const auto s = t->getSamples();
        // The strict comparison keeps the first of equal peaks, so a trace of zeros gives 0. That
        // cannot pass as a spike, since the lowest one, at inline 1 and crossline 1, is at sample
        // 2.
        int32_t peak = 0;
        for (int32_t i = 0; i < int32_t(s->length); ++i)
            if (std::fabs(s->m_data[i]) > std::fabs(s->m_data[peak])) peak = i;
        EXPECT_EQ(peak, spikeAt(il, xl)) << il << "-" << xl;
    }
}

}  // namespace

// SetUp has already run both combo handlers over a folder without stacks; that must leave a usable
// window with a null stack.
TEST_F(StackFixture, FrameAndEmptyPath)
{
    EXPECT_EQ(window->objectName(), "StackWidget");
    QStringList tabs;
    for (int i = 0; i < window->m_leftTabs->count(); ++i) tabs << window->m_leftTabs->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Stack", "Horizon", "Flow", "", "History"}));
    EXPECT_FALSE(window->m_stack);
    EXPECT_EQ(window->m_comboVolume->count(), 0);
    // No stack: map events and reads do nothing.
    EXPECT_EQ(click(100, 100), "");
    EXPECT_EQ(window->m_clickLabel->text(), "");
    EXPECT_FALSE(window->m_processedInline);
}

// One long session in which each part builds on the state left by the one before: import, cursor
// move, clicks, background, second volume. The parts cannot be reordered freely.
TEST_F(StackFixture, ImportWritesStackAndClickShowsBothSections)
{
    runImport(&StackWidget::create_new_stack, "Stack name", "Line 7");
    for (const char* rel : {"Line 7/Volumes/stack.db", "Line 7/stack_grid.csv", "Line 7/stack_grid.binary",
                            "Line 7/description"})
        EXPECT_TRUE(QFile::exists(stacks.filePath(rel))) << rel;
    EXPECT_TRUE(QDir(stacks.filePath("Line 7/Horizons")).exists());
    {
        QFile f(stacks.filePath("Line 7/stack_grid.binary"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(8);
        // Has to stop the test on a short file, because the two copies below read all 8 bytes.
        ASSERT_EQ(head.size(), 8);
        int32_t magic = 0, version = 0;
        std::memcpy(&magic, head.data(), 4);
        std::memcpy(&version, head.data() + 4, 4);
        EXPECT_EQ(magic, 1007709);
        EXPECT_EQ(version, 1000);
    }
    bool read = false;
    const auto description =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder("Line 7/description")), &read);
    // Success is reported apart from the returned store, and both are needed before the store is
    // used.
    ASSERT_TRUE(read && description);
    for (const char* key : {"m_min1", "m_max1", "m_min2", "m_max2", "m_length3", "SampleInterval", "SamplesPerTrace",
                            "SegyMap", "SegyFile"})
        EXPECT_TRUE(description->value_exists(key)) << key;
    // The first axis counts inlines and the second crosslines. The default of 0 cannot be mistaken
    // for either expected value.
    EXPECT_EQ(description->value_get_int("m_max1", 0), 20);
    EXPECT_EQ(description->value_get_int("m_max2", 0), 30);

    // A successful import opens the new stack and selects it by itself; no combo handler is called
    // here.
    ASSERT_TRUE(window->m_stack);
    EXPECT_EQ(window->m_comboStack->currentText(), "Line 7");
    EXPECT_EQ(window->m_comboVolume->currentText(), "stack.db");

    // Before the first click a move only updates the blue label and nothing is read.
    window->m_mapMoveUIH->WorldX = 25 * 12;
    // Crossline 40 is beyond the 30 of the survey and is shown all the same: the label gives the
    // bin of the position, 1000 / 25 = 40, whether or not a trace lies there.
    window->m_mapMoveUIH->WorldY = 25 * 40;
    window->handleMapUIH_MouseMove(window->m_mapMoveUIH.get());
    EXPECT_EQ(window->m_moveLabel->text(), "<font color=blue>12-40</font>");
    EXPECT_EQ(window->m_clickLabel->text(), "");
    testing::internal::CaptureStdout();
    window->loadGathers();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(window->m_rawInline);

    const std::string out = click(25 * 7, 25 * 12);
    EXPECT_NE(out.find("StackWidget::loadGathers(), millisec = "), std::string::npos) << out;
    // Inline 7 crosses 30 crosslines and crossline 12 crosses 20 inlines, hence the two trace
    // counts.
    expectSpikes(window->m_processedInline, 30, true, 7);
    expectSpikes(window->m_processedCrossline, 20, false, 12);
    TT::grab(*window, "stackwidget");

    // Bin numbers round half up and cut toward zero: 12.5 -> 13, -1.7 -> -1.
    const struct {
        double x;
        const char* label;
        int32_t traces;
    } cases[] = {{25 * 12.5, "13-12", 30}, {25 * -1.7, "-1-12", 0}};
    // 312.5 m is 12.5 bins, and adding 0.5 gives 13. -42.5 m is -1.7 bins, and adding 0.5 gives
    // -1.2, which is cut to -1 where a floor would give -2. No trace has inline -1, so that click
    // leaves a gather with no traces, not a null one.
    for (const auto& c : cases) {
        click(c.x, 25 * 12);
        EXPECT_NE(window->m_clickLabel->text().indexOf(c.label), -1) << c.label;
        ASSERT_TRUE(window->m_processedInline);
        EXPECT_EQ(window->m_processedInline->traceCount(), c.traces) << c.label;
    }

    // Background from the same volume: each trace's "background" is its own samples.
    click(25 * 7, 25 * 12);
    // Ticking the box reloads the gathers at the clicked point, so the click above has to put the
    // point back inside the survey first.
    testing::internal::CaptureStdout();
    window->m_backgroundCheck->click();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window->m_processedInline);
    ASSERT_TRUE(window->m_inlineWiggles->m_attributeColor);
    for (int32_t k = 0; k < window->m_processedInline->traceCount(); ++k) {
        const auto t = window->m_processedInline->getTrace(k, false);
        ASSERT_TRUE(t->hasArray("background"));
        const auto bg = t->m_arrays["background"];
        const auto s = t->getSamples();
        ASSERT_EQ(bg->length, s->length);
        // Compared exactly and not within a tolerance, since both arrays are read from the same
        // volume.
        for (uint64_t i = 0; i < s->length; ++i) ASSERT_EQ(bg->m_data[i], s->m_data[i]);
    }

    // A supplemental volume is written beside it and offered once the stack is reopened.
    runImport(&StackWidget::import_supplemental, "Volume name", "attr");
    // Nothing has been cleared since the fixture was made, so finding the warning in front also
    // shows that creating the stack raised no box.
    EXPECT_EQ(ask.ask->boxes().front(),
              "Processing grids must match! / NOTE! The processing grids must match. If not, the program \n"
              "will fail in confusing and spectacular ways");
    EXPECT_TRUE(QFile::exists(stacks.filePath("Line 7/Volumes/attr.db")));
    // The import does not refresh the list of volumes; the new one appears when handleComboStack
    // opens the stack again.
    EXPECT_EQ(window->m_comboVolume->count(), 1);
    window->handleComboStack();
    EXPECT_EQ(window->m_comboVolume->count(), 2);
    EXPECT_EQ(window->m_comboBackground->findText("attr.db"), 0);
}

// A volume that takes the place of an existing one is built beside it: a
// SEG-Y file or header map that gives no traces leaves the stack byte for
// byte as it was (no file of the import left behind) and says so once.
TEST_F(StackFixture, ReplacingImportsThatGiveNoTracesKeepTheStack)
{
    // Both names must be taken beforehand, or the failing imports below would have nothing to
    // replace.
    runImport(&StackWidget::create_new_stack, "Stack name", "Line 7");
    runImport(&StackWidget::import_supplemental, "Volume name", "attr");
    ASSERT_TRUE(QFile::exists(stacks.filePath("Line 7/Volumes/attr.db")));
    // Copies, because the loop overwrites the two members that runImport reads, and the good map
    // is needed again after it.
    const std::string goodSegy = segy, goodMap = map;
    // Text under an .sgy name, so the content and not the file extension has to give it away.
    const std::string notSegy =
        TT::writeFixture(files.filePath("shots.sgy"), TT::kShotCoordinatesCsv).toStdString();
    const std::string postStackLess = TT::writeStackMap(files, "noposition.segy_csv", false, false, false);
    // `told` is the full list of boxes in order. The volume import warns about the grids first, so
    // its cases have two entries, the stack import one.
    struct Case {
        const char* name;
        void (StackWidget::*slot)();
        const char* label;
        std::string segy, map;
        std::vector<std::string> told;
    };
    const std::string warning = "Processing grids must match! / NOTE! The processing grids must match. If not, "
                                "the program \nwill fail in confusing and spectacular ways";
    const Case cases[] = {
        {"volume from a text file", &StackWidget::import_supplemental, "Volume name", notSegy, goodMap,
         {warning, "Import volume / No traces were imported"}},
        {"volume with a map without positions", &StackWidget::import_supplemental, "Volume name", goodSegy,
         postStackLess, {warning, "Import volume / No traces were imported"}},
        {"stack from a text file", &StackWidget::create_new_stack, "Stack name", notSegy, goodMap,
         {"Import stack / No traces were imported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each pass, so a case is compared with the state just before it and a
        // failure is reported under its own name.
        const auto before = TT::storedBytes(folder("Line 7"));
        ask.ask->said.clear();
        // One yes per import, because the name it gives already exists.
        ask.ask->yesNo = {true};
        segy = c.segy;
        map = c.map;
        runImport(c.slot, c.label, c.slot == &StackWidget::create_new_stack ? "Line 7" : "attr");
        EXPECT_EQ(ask.ask->boxes(), c.told);
        EXPECT_EQ(TT::changedFiles(before, TT::storedBytes(folder("Line 7"))), std::vector<std::string>{});
    }
    // A file with traces still replaces the volume, through the same rename.
    std::vector<TT::StackTrace> fewer = survey();
    // The first 30 traces make up inline 1. It is a valid volume but smaller than the 600-trace
    // one, so the stored bytes must change.
    fewer.resize(30);
    segy = TT::writeStackSegy(files, "inline1.sgy", kSamples, fewer);
    map = goodMap;
    ask.ask->yesNo = {true};
    const auto before = TT::storedBytes(folder("Line 7/Volumes"));
    runImport(&StackWidget::import_supplemental, "Volume name", "attr");
    EXPECT_EQ(TT::changedFiles(before, TT::storedBytes(folder("Line 7/Volumes"))),
              std::vector<std::string>{"attr.db"});
}

// A volume that another import writes now (its place claimed, its file half
// written aside) is not imported again: the import says why, and touches
// neither the volume there nor the other import's file.
TEST_F(StackFixture, AVolumeBeingImportedIsRefusedToASecondImport)
{
    runImport(&StackWidget::create_new_stack, "Stack name", "Line 7");
    runImport(&StackWidget::import_supplemental, "Volume name", "attr");
    const std::string volume = folder("Line 7/Volumes/attr.db");
    // Plays the other import. It claims the place of attr.db and writes aside; the volume itself
    // keeps its old bytes until commit().
    PendingFile other(VelmoraAppData::root_path_of(volume));
    ASSERT_TRUE(other.append("half a volume\n") && other.finish());
    // Taken after the other import has written its part, so that its file is covered by the
    // comparison as well.
    const auto before = TT::storedBytes(folder("Line 7"));
    ask.ask->said.clear();
    // The answer is yes, so the refusal cannot come from the user declining to replace the volume.
    ask.ask->yesNo = {true};
    runImport(&StackWidget::import_supplemental, "Volume name", "attr");
    const std::vector<std::string> boxes = ask.ask->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Import volume / Cannot import: another run is writing " + volume + " now");
    EXPECT_EQ(TT::changedFiles(before, TT::storedBytes(folder("Line 7"))), std::vector<std::string>{});
    // The claim must have survived the refused import: the first writer can still put its file in
    // place.
    ASSERT_TRUE(other.commit());
    EXPECT_EQ(TT::storedBytes(folder("Line 7/Volumes")).at("attr.db"), "half a volume\n");
}

// A stack folder that cannot be made is told with its reason, and nothing is
// imported: a plain file in its place, or a Path folder that is a link leading
// out of the data root (nothing is written where it leads).
TEST_F(StackFixture, AStackFolderThatCannotBeMadeIsToldAndImportsNothing)
{
    QTemporaryDir outside(QString::fromStdString(TT::systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    const QString linked = stacks.filePath("Linked");
    // QFile::link takes the target first and the name of the link second.
    ASSERT_TRUE(QFile::link(outside.path(), linked));
    struct Case {
        const char* name;
        QString path;        // the window's Path folder
        std::string reason;  // in the told reason
    };
    const Case cases[] = {
        {"a file in its place", stacks.path(), ""},
        {"a link out of the root", linked,
         " is reached through the link " + linked.toStdString() + ", which leads out of the data root"},
    };
    // An empty plain file is enough: no folder can be made under a name that a file already has.
    QFile inTheWay(stacks.filePath("Line 7"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is changed without a combo handler being run; the creation slot takes its
        // folder from the edit field itself.
        window->m_path->m_lePath->setText(c.path);
        ask.ask->said.clear();
        runImport(&StackWidget::create_new_stack, "Stack name", "Line 7");
        const std::string place = c.path.toStdString() + "/Line 7";
        const std::vector<std::string> boxes = ask.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 matches at the start of the text or not at all, so this checks the
        // prefix and leaves the rest of the reason open.
        EXPECT_EQ(boxes[0].rfind("Import stack / The stack folder could not be saved: cannot write " + place + ": ", 0),
                  0u)
            << boxes[0];
        EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
        EXPECT_FALSE(window->m_stack);
    }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(StackFixture, BadNamesAreRefusedAndWriteNothing)
{
    // Each refusal says why.
    const std::string refused = "Cannot create stack / Stack name not valid: ";
    // One name per rule, and one for each forbidden character. Both "." and ".." fall under the
    // leading dot rule, and a single blank is refused for its edge and not as an empty name.
    for (const auto& [name, why] : std::vector<std::pair<const char*, std::string>>{
             {"", "Names may not be empty"},
             {".", "Names may not start with a dot"},
             {"..", "Names may not start with a dot"},
             {" ", "Names may not start or end with a blank"},
             {"a/b", "Names may not contain / \\ : or control characters"},
             {"a\\b", "Names may not contain / \\ : or control characters"},
             {"a:b", "Names may not contain / \\ : or control characters"}}) {
        ask.ask->said.clear();
        runImport(&StackWidget::create_new_stack, "Stack name", name);
        // Comparing the whole list also shows that no second box follows the refusal.
        EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{refused + why}) << name;
    }
    // Checked once after the loop: a folder left by one of the names, such as a nested one from
    // "a/b", would fail here.
    EXPECT_TRUE(QDir(stacks.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
