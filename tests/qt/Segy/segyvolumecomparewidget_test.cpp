/*
 * Drives the volume comparison window through its start, import, display and picker paths and
 * checks what the user would see. Test data is written as small SEG-Y files to a temporary folder,
 * while the project folders grow below the data root under names such as N, R, S, B and C. The
 * window takes its project from saved execution data, so that has to be stored before the window
 * is built. Inside the window the panels talk through integer codes sent by the shared project
 * object, and the tests send the same codes to set off a refresh. Dialogs go to a scripted asker
 * whose record is compared word for word.
 */
#include "qt/Segy/segyvolumecomparewidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segyexporter.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_basemapwidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "data/Seismic/segycmpmanager.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace Tarnwick::Test {
namespace {

// A post-stack file of inlines x crosslines traces from (firstInline, 1),
// bins `bin` metres apart from (1000, 1000), each trace a sine of 50 samples.
bool writeStackAt(const std::string& path, int32_t firstInline, int32_t inlines, int32_t crosslines, double bin)
{
    // The exporter and the gather below must agree on 50 samples at an interval of 4.
    SegyExporter exporter(stackDictionary(), VelmoraAppData::root_path_of(path), 50, 4.0f, {});
    if (!exporter.isOpen()) return false;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 50);
    // The four header slots are added once, before any trace exists, and the returned indexes are
    // reused for each trace.
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    std::vector<float> samples(50);
    int32_t n = 0;
    for (int32_t i = firstInline; i < firstInline + inlines; ++i)
        for (int32_t j = 1; j <= crosslines; ++j) {
            // n runs on across both loops, so traces are numbered without gaps, crosslines
            // fastest: with 5 crosslines the second inline begins at trace 5.
            auto t = g->getTrace(n++, true);
            t->setHeader(il, i);
            t->setHeader(xl, j);
            // Positions follow the absolute inline number, not the count within the file. With
            // 1000 m bins inline 4 lies at x = 5000 and inline 5 at 6000, so a file starting at
            // inline 5 continues the grid of one that ends at inline 4.
            t->setHeader(x, 1000.0 + bin * i);
            t->setHeader(y, 1000.0 + bin * j);
            // The inline number shifts the phase, so traces differ from inline to inline but are
            // alike along one inline.
            for (int32_t k = 0; k < 50; ++k) samples[static_cast<size_t>(k)] = static_cast<float>(std::sin(0.7 * k + i));
            t->setSamples(50, samples.data(), true);
        }
    exporter.appendEnsemble(g, false);
    return true;
}

// Gives each test a temporary folder, the data root and a scripted asker in place of real dialogs,
// which would otherwise wait for a user.
class StackCompareWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes Google Test skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = VelmoraAppData::instance().velmoraPath().text();
        m_ask = std::make_shared<ScriptedAsk>();
        // The asker is shared with the fixture, which keeps its own pointer to read back what was
        // said.
        AskUser::install(m_ask);
        // The error count belongs to a process-wide instance, so what earlier tests reported has
        // to be cleared.
        ErrorReporter::instance().resetCount();
    }
    // Takes the scripted asker out again, since the installed one is global and would outlast this
    // test.
    void TearDown() override { AskUser::install(nullptr); }

    // Builds the window for project `name` below data root `root` and hands over its ownership.
    // What the constructor prints goes to `printed` if that is given and is dropped otherwise.
    std::unique_ptr<SegyVolumeCompareWidget> open(const std::string& name, const std::string& root,
                                                  std::string* printed = nullptr)
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("Volume", name);
        r->value_set("VelmoraPath", root);
        // The constructor takes no arguments; the name and root reach it through this saved store,
        // so saving comes first.
        EXPECT_TRUE(VelmoraAppData::instance().executionData_Save(r));
        // Google Test allows one stdout capture at a time, so open() must not be called while a
        // test is capturing.
        testing::internal::CaptureStdout();
        auto w = std::make_unique<SegyVolumeCompareWidget>();
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return w;
    }
    std::string file(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    QTemporaryDir m_dir;
    std::string m_root;
    std::shared_ptr<ScriptedAsk> m_ask;
};

// A first start makes the project folder and shows an empty project.
TEST_F(StackCompareWindow, FirstStartShowsAnEmptyProject)
{
    std::string printed;
    auto w = open("N", m_root, &printed);
    const std::string folder = m_root + "/StackCompare/N";
    EXPECT_FALSE(w->m_startRefused);
    // The four lines are searched as one string, so their order and the lack of anything between
    // them are checked too.
    EXPECT_NE(printed.find("SegyVolumeCompareWidget project N\nSegyVolumeCompareWidget velmora_path " + m_root +
                           "\nSegyVolumeCompareWidget volume_path " + m_root +
                           "/StackCompare\nSegyVolumeCompareWidget path " + folder + "\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder + "/VelocityPickVersions")));
    EXPECT_EQ(w->m_lblCdpSegy->text(), "<font color=red>No valid CDP gathers</font>");
    EXPECT_EQ(w->m_lblCdpDictionary->text(), "<font color=red>No valid CDP gathers</font>");
    EXPECT_EQ(w->m_lblMemory->text(), "<font color=blue>0</font>");
    EXPECT_EQ(w->m_lblArea->text(), "<font color=blue>0.000000 square miles</font>");
    EXPECT_EQ(w->m_centerTabs->count(), 6);
    EXPECT_TRUE(m_ask->said.empty());
}

// An empty project's window shows its plots and labels readable on every tab
// on a large and on a small screen.
TEST_F(StackCompareWindow, EveryTabReadableOnLargeAndSmallScreens)
{
    auto w = open("R", m_root);
    testing::internal::CaptureStdout();
    const std::vector<std::string> unreadable = Tarnwick::Test::unreadableOnBothScreens(*w);
    testing::internal::GetCapturedStdout();
    // Comparing with an empty list instead of asking empty() makes a failure print the names of
    // the unreadable widgets.
    EXPECT_EQ(unreadable, std::vector<std::string>());
    // Picks the first tab again, so the picture does not depend on which tab the check left in
    // front.
    w->m_centerTabs->setCurrentIndex(0);
    Tarnwick::Test::screenshot(*w, "stack_compare_small", Tarnwick::Test::kSmallScreen.width(),
                               Tarnwick::Test::kSmallScreen.height());
}

// A refused name or data root shows "Cannot start app", reports once and
// makes no folder.
TEST_F(StackCompareWindow, RefusedProjectCannotStart)
{
    // This folder is created before the window opens, so its absence cannot be the reason for the
    // refusal.
    const std::string outside = file("Other");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(outside)));
    // One case has a bad name under the good root, the other a good name under a root that is not
    // the data root.
    for (const auto& [name, root] : {std::pair<std::string, std::string>{"a/b", m_root}, {"N", outside}}) {
        SCOPED_TRACE(name + " " + root);
        // Count and record are cleared each round, because the expectations are for exactly one
        // error and one dialog per refused start.
        ErrorReporter::instance().resetCount();
        m_ask->said.clear();
        auto w = open(name, root);
        EXPECT_TRUE(w->m_startRefused);
        EXPECT_EQ(ErrorReporter::instance().errorCount(), 1);
        EXPECT_EQ(m_ask->of("critical"), std::vector<std::string>{"Cannot start app / Working directory must exist"});
        // A name with a slash taken as a path would leave a parent folder "a" behind, hence the
        // look for that part alone.
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root + "/StackCompare/a")));
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(outside + "/StackCompare")));
    }
}

// The first volume defines the grid, a neighbour widens it, another geometry
// and a file too short for SEG-Y are refused by name; memory and area follow.
TEST_F(StackCompareWindow, StacksImportedAgainstTheProjectGrid)
{
    // a.sgy covers inlines 1 to 4 at x = 2000 to 5000, b.sgy inlines 5 to 8 at 6000 to 9000. c.sgy
    // repeats the inline numbers of a.sgy with bins half as wide, so the same numbers lie at other
    // positions.
    ASSERT_TRUE(writeStackAt(file("a.sgy"), 1, 4, 5, 1000));
    ASSERT_TRUE(writeStackAt(file("b.sgy"), 5, 4, 5, 1000));
    ASSERT_TRUE(writeStackAt(file("c.sgy"), 1, 4, 5, 500));
    ASSERT_TRUE(stackDictionary()->writeFile(VelmoraAppData::root_path_of(file("stack.segy_csv"))));
    {
        // The inner scope closes the file, so its bytes are on disk before the import reads it.
        QFile tiny(QString::fromStdString(file("tiny.sgy")));
        ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
        // 3600 bytes are just the 3200-byte text header and the 400-byte binary header of SEG-Y,
        // with no room for a trace.
        tiny.write(QByteArray(3600, 'x'));
    }
    auto w = open("S", m_root);
    int volumesChanged = 0;
    // Counts only code 4; the comparison adds 1 or 0 for each message.
    QObject::connect(w->m_project.get(), &SVCW_SharedData::message, [&](int c) { volumesChanged += c == 4; });
    testing::internal::CaptureStdout();
    // a.sgy comes first because it sets the grid the others are held against. b.sgy comes last, so
    // its arrival also shows that two refusals do not end the import.
    w->import_stacks({file("a.sgy"), file("tiny.sgy"), file("c.sgy"), file("b.sgy")}, file("stack.segy_csv"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_ask->of("critical"),
              (std::vector<std::string>{"Cannot import stack " + file("tiny.sgy") + " / Not a valid SEGY file",
                                        "Cannot import stack " + file("c.sgy") + " / Grid does not match existing grid"}));
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 0) << "the short file is not opened";
    ASSERT_EQ(w->m_project->volumeCount(), 2);
    // Two volumes were added, yet the change is announced once for the whole import.
    EXPECT_EQ(volumesChanged, 1);
    EXPECT_EQ(w->m_project->m_grid->inlineCount(), 8) << "widened by the neighbour";
    ASSERT_EQ(w->m_volumeList->count(), 2);
    EXPECT_EQ(w->m_volumeList->item(0)->text(), "a.sgy");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(m_root + "/StackCompare/S/description")));

    // 20 traces of 1000 m bins: 2e7 square metres, 0.717 square miles cut.
    EXPECT_EQ(w->m_lblArea->text(), "<font color=blue>0.710000 square miles</font>");
    w->m_rbMeters->setChecked(true);
    // 2e7 / (5280 x 5280) is 0.717 and 2e7 / 1e6 is 20, the two readings on either side of the
    // switch to metres.
    w->update_memory();
    EXPECT_EQ(w->m_lblArea->text(), "<font color=blue>20.000000 square km</font>");
    EXPECT_GT(w->memory_bytes(), 0);

    // The project opens again with both volumes.
    w.reset();
    auto again = open("S", m_root);
    EXPECT_EQ(again->m_project->volumeCount(), 2);
}

// The basemap lists a volume's float arrays without "qqq" names and shows
// the selected lines on codes 0 and 1 only.
TEST_F(StackCompareWindow, BasemapListsAttributesAndSelectedLines)
{
    ASSERT_TRUE(writeStackAt(file("a.sgy"), 1, 4, 5, 1000));
    ASSERT_TRUE(stackDictionary()->writeFile(VelmoraAppData::root_path_of(file("stack.segy_csv"))));
    auto w = open("B", m_root);
    testing::internal::CaptureStdout();
    w->import_stacks({file("a.sgy")}, file("stack.segy_csv"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w->m_project->volumeCount(), 1);
    auto grid = w->m_project->m_volumes[0]->m_grid;
    // The names probe the edge of the rule: "QQQShown" differs only in case and "qqShown" has one
    // q fewer, and both must stay visible.
    for (const char* name : {"qqqHidden", "QQQShown", "qqShown", "Amplitude"}) grid->array_float(name, 1.0f);
    // Arrays were added behind the window's back; code 4 makes the basemap fill its lists again.
    Q_EMIT w->m_project->message(4);
    SVCW_BasemapWidget& map = *w->m_basemap;
    QStringList names;
    for (int k = 0; k < map.m_combo_attribute->count(); ++k) names << map.m_combo_attribute->itemText(k);
    EXPECT_FALSE(names.contains("qqqHidden"));
    for (const char* name : {"QQQShown", "qqShown", "Amplitude"}) EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_EQ(map.m_combo_attribute->currentIndex(), 0);
    // The basemap shows the volume without its extension, whereas the volume list shows "a.sgy".
    EXPECT_EQ(map.m_combo_volume->currentText(), "a");

    // A selected location moves the toggle panels ("Click"), which publish
    // their lines (codes 0 and 1): the basemap shows them.
    w->m_project->m_selection.inlineNumber = 3;
    w->m_project->m_selection.crosslineNumber = 4;
    Q_EMIT w->m_project->message(3);
    EXPECT_EQ(map.m_label_selected->text(), "<font color=blue>3 - 4</font>");
    EXPECT_EQ(w->m_project->m_selectedInline, 3);
    EXPECT_EQ(w->m_project->m_selectedCrossline, 4);
    // Only the overlay's inline changes, so code 0 must turn 3 - 4 into 2 - 4 and leave the
    // crossline as it was.
    w->m_project->m_overlay->m_inline = 2;
    Q_EMIT w->m_project->message(0);
    EXPECT_EQ(map.m_label_selected->text(), "<font color=blue>2 - 4</font>");
    w->m_centerTabs->setCurrentIndex(0);
    grab(*w, "stackcompare_window", 1600, 900);
}

// CDP gathers define the grid of an empty project; the velocity picker opens
// once they are there, and a second call brings the same window forward.
TEST_F(StackCompareWindow, CdpGathersAndTheVelocityPicker)
{
    ASSERT_TRUE(writeHyperbolaCmp(file("cmp.sgy"), file("cmp.segy_csv")));
    auto w = open("C", m_root);
    testing::internal::CaptureStdout();
    // Three calls cover three states: no gathers yet, which gives the one critical dialog; gathers
    // but no window, which prints "open new"; and a window already there, which prints "open old".
    w->new_velpicker();
    w->import_cdp(VelmoraAppData::root_path_of(file("cmp.sgy")), VelmoraAppData::root_path_of(file("cmp.segy_csv")));
    w->new_velpicker();
    w->new_velpicker();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_ask->of("critical"),
              std::vector<std::string>{"Cannot open velocity picker / Need to import CDP gathers first"});
    EXPECT_EQ(m_ask->of("message"),
              std::vector<std::string>{"CDP gathers imported / Grid extracted from cdp file will be used as project grid"});
    EXPECT_EQ(w->m_lblCdpSegy->text(), "<font color=blue>cmp.sgy</font>");
    EXPECT_EQ(w->m_lblCdpDictionary->text(), "<font color=blue>cmp.segy_csv</font>");
    EXPECT_NE(out.find("SegyVolumeCompareWidget::new_velpicker() open new\n"), std::string::npos);
    EXPECT_NE(out.find("SegyVolumeCompareWidget::new_velpicker() open old\n"), std::string::npos);
    // The picker is looked up among the application's top-level windows and recognised by its
    // central widget. Exactly one must be found, or the third call has opened another.
    std::vector<QMainWindow*> pickers;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(top))
            if (qobject_cast<SVCW_VelocityPickerWidget*>(window->centralWidget())) pickers.push_back(window);
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_EQ(pickers[0]->windowTitle(), "Velmora velocity picker - project C");
    // Deleting the picker takes it off the application's list of top-level widgets, so later tests
    // do not meet it.
    delete pickers[0];
    EXPECT_EQ(w->m_project->m_grid->inlineCount(), 3);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 0);
}

// Positions become bins by adding 0.5 and cutting toward zero.
TEST(ComparisonBasemap, PositionsRoundHalfUpTowardZero)
{
    SVCW_SharedData project;
    // The four corners have the same values as numbers and as positions, so a position equals its
    // bin number and only the rounding shows.
    project.m_grid->importCSV(4, {0, 0, 10, 10}, {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 10, 0, 10});
    const struct {
        double x;
        int32_t bin;
    } cases[] = {{7.49, 7}, {7.5, 8}, {-0.7, 0}, {-1.7, -1}};
    for (const auto& c : cases) {
        // 99 is no expected bin, so an output left unwritten fails the check.
        int32_t i = 99, j = 99;
        SVCW_BasemapWidget::bin_of(project, c.x, c.x, i, j);
        EXPECT_EQ(i, c.bin) << c.x;
    }
}

}  // namespace
}  // namespace Tarnwick::Test
