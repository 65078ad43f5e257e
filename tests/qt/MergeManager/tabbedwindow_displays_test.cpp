/*
 * Opens displays and models through the merge window and checks the tabs, stand-alone windows,
 * menus, messages and stored folders that result. A typical test puts a merge on disk, opens a
 * window on it by name, queues the dialog answers in a DialogScript and then calls the window's
 * method. The order matters: a modal dialog runs inside that call, so its answer has to be waiting
 * before the call is made. Checks on a dialog's own state therefore sit in the queued lambdas, and
 * checks on the outcome follow the call. The helpers at the top choose a placement, read tabs and
 * menus as plain strings, and clear away stand-alone windows.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Shared/table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/AANS/aans_modelwidget.h"
#include "qt/DelayTime/delaytimewidget.h"
#include "qt/Refraction/delatxdeltaypickerwidget.h"
#include "qt/Refraction/offsetpickerwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Refraction/refractionseismicwidget.h"
#include "qt/Shared/simpletable.h"
#include "qt/VNS/newvnsmodelwidget.h"

#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/paintcount_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QThread>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A placement answer: the tab (1) or the stand-alone window (2).
std::function<void(WidgetDialog*)> place(int where)
{
    // The number is captured by value because the lambda runs later, when the dialog is up and
    // place() has long returned. Each value other than 2 asks for the tab. If no radio button
    // carries the text, nothing is checked and the dialog keeps its own default.
    return [where](WidgetDialog* d) {
        for (QRadioButton* b : d->findChildren<QRadioButton*>())
            if (b->text() == (where == 2 ? "Open display in stand alone window" : "Open display in tab"))
                b->setChecked(true);
    };
}

// Gives the titles in tab order, so one comparison covers the number of tabs, their titles and
// their positions.
std::vector<std::string> tabTexts(QTabWidget* tabs)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i).toStdString());
    return texts;
}

// The stand-alone windows of the process; closes (deletes) them on request.
std::vector<TabbedWindow::TopWindow*> topWindows()
{
    std::vector<TabbedWindow::TopWindow*> list;
    // topLevelWidgets() lists hidden windows too, so a stand-alone window that was closed but not
    // deleted is still found here. Tests that count windows rely on this.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* top = dynamic_cast<TabbedWindow::TopWindow*>(w)) list.push_back(top);
    return list;
}
// Declared after the main window in the tests that use it, so it is destroyed first and the
// stand-alone windows go while the main window still exists. That also holds when an ASSERT leaves
// the test early, and it keeps windows of one test out of the counts of the next.
struct TopWindowsGone {
    ~TopWindowsGone()
    {
        // The loop walks the list that topWindows() built beforehand, so deleting a window does
        // not disturb the iteration.
        for (auto* w : topWindows()) delete w;
    }
};

// Gives null when no entry with this title opens a submenu. entries() accepts that null, entry()
// does not.
QMenu* subMenuOf(QMenu* menu, const char* title)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}
// Separators come out as "---", so their position can be compared as well. A null menu gives an
// empty list, which turns an absent submenu into a failed comparison instead of a crash.
std::vector<std::string> entries(QMenu* menu)
{
    std::vector<std::string> names;
    if (!menu) return names;
    for (QAction* a : menu->actions()) names.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    return names;
}
// The menu must not be null. The first entry with exactly this text is returned, or null if there
// is none, so a call that chains trigger() onto the result counts on the entry being there.
QAction* entry(QMenu* menu, const std::string& text)
{
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == text) return a;
    return nullptr;
}

// A delay-time model of the merge, made as the new-model panel makes it.
void delayTimeModel(Program_Merge& merge, const std::string& name)
{
    const RootPath folder = merge.path_delayTime(name);
    VELMORA_SETUP(fs().dir_create(folder));
    testing::internal::CaptureStdout();
    // The model object is a temporary that is gone at the end of the statement, so what the tests
    // use afterwards is what it left in its folder. The helper captures stdout itself, and
    // GoogleTest allows one stdout capture at a time: call it before a test starts its own
    // capture, never inside one.
    Model_DT(folder, name, merge.shot_table(), merge.station_table(), merge.model_grid());
    testing::internal::GetCapturedStdout();
}

}  // namespace

// The number belongs to the kind of display and is the smallest one not in use. A closed tab gives
// its number back, while a closed stand-alone window keeps it, because closing only hides that
// window.
TEST(MergeDisplays, PickersTakeTheSmallestFreeNumberPerKind)
{
    auto window = windowOn("Pickers", true);
    TopWindowsGone gone;
    ScriptedAskScope ask;
    DialogScript script;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        script.then(place(1));
        EXPECT_TRUE(window->tool_picker_shot());
    }
    EXPECT_EQ(tabTexts(window->m_tabMain), (std::vector<std::string>{"Information", "Notes", "Shot Picker #1",
                                                                     "Shot Picker #2", "Shot Picker #3"}));
    // Index 3 is "Shot Picker #2", after "Information", "Notes" and "Shot Picker #1". Numbers 1
    // and 3 stay in use, so the next picker has to fill the gap with 2 and not go on to 4.
    window->close_tab_main(3);
    script.then(place(1));
    window->tool_picker_shot();
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "Shot Picker #2");

    // A stand-alone one counts also when hidden; station pickers count apart.
    script.then(place(2));
    // With 1, 2 and 3 taken by tabs this picker becomes number 4, in a window of its own.
    window->tool_picker_shot();
    ASSERT_EQ(topWindows().size(), 1u);
    TabbedWindow::TopWindow* top = topWindows()[0];
    EXPECT_EQ(top->windowTitle().toStdString(), window->windowTitle().toStdString() + "  ==============  Shot Picker #4");
    // close() hides the window but leaves the object alive, so number 4 stays taken and the next
    // shot picker below is number 5. The pointer can still be used for the visibility check.
    top->close();
    EXPECT_FALSE(top->isVisible());
    script.then(place(1)).then(place(1));
    window->tool_picker_shot();
    window->tool_picker_station();
    const auto texts = tabTexts(window->m_tabMain);
    // Just the last two tabs are compared, as the earlier ones were checked above.
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Shot Picker #5", "Station Picker #1"}));

    // DX/DY number 2 stand-alone; a cancelled placement opens nothing.
    script.then(place(1)).then(place(2)).then(nullptr, false);
    // Three placements are queued for the three calls: number 1 in a tab, number 2 alone, and a
    // rejected dialog, for which the call returns false.
    window->tool_dxdy();
    window->tool_dxdy();
    EXPECT_FALSE(window->tool_dxdy());
    // Offset windows count apart from the DX/DY ones.
    script.then(place(1)).then(place(1));
    EXPECT_TRUE(window->tool_offset());
    EXPECT_TRUE(window->tool_offset());
    testing::internal::GetCapturedStdout();
    const auto withOffsets = tabTexts(window->m_tabMain);
    EXPECT_EQ(std::vector<std::string>(withOffsets.end() - 2, withOffsets.end()),
              (std::vector<std::string>{"Offset #1", "Offset #2"}));
    // The display opened last is the current tab, so this is the second offset window. The
    // dynamic_cast also proves the kind of widget behind the title.
    auto* offset = dynamic_cast<OffsetPickerWidget*>(window->m_tabMain->currentWidget());
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->number(), 2);
    EXPECT_EQ(offset->m_leftTabs->tabText(0), "Binning");
    // The loop also meets the hidden window of shot picker number 4, whose central widget is of
    // another class and is skipped. Without the flag the test would pass even if no DX/DY window
    // existed, since the checks inside the loop would not run.
    bool found = false;
    for (auto* w : topWindows())
        if (auto* p = dynamic_cast<DelatXDeltaYPickerWidget*>(w->centralWidget())) {
            found = true;
            EXPECT_EQ(p->number(), 2);
            EXPECT_EQ(w->windowTitle(), window->windowTitle() + "  ==============  DXDY #2");
            EXPECT_GE(p->minimumWidth(), 600);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(script.unexpected(), 0);
}

// The refusal has to come before the placement dialog: one box, no scripted dialog seen and no new
// tab.
TEST(MergeDisplays, ShotPickerNeedsShotGathersOnEveryConnection)
{
    { PickMerge made("NoShotGathers", false); }
    // The PickMerge object above has already been destroyed at the end of its block when the
    // window opens the same merge by name.
    auto window = windowOn("NoShotGathers", true);
    BoxCatcher boxes;
    DialogScript script;
    // Counted before the call, so the check holds whatever tabs the window starts with.
    const int tabs = window->m_tabMain->count();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window->tool_picker_shot());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Cannot open picker");
    EXPECT_EQ(boxes.boxes()[0].text, "Project does not have shot ordered data.\nSelect Database ==> Create shot sorts");
    EXPECT_EQ(window->m_tabMain->count(), tabs);
    EXPECT_TRUE(script.titles().empty()) << "refused before the placement question";
}

// Asking again for a model that already has a display must bring that display back, whether it is
// a tab or a stand-alone window that was closed and is now hidden.
TEST(MergeDisplays, ModelDisplaysAreFoundAgainByTabOrHiddenWindow)
{
    auto window = windowOn("ModelDisplays");
    TopWindowsGone gone;
    DialogScript script;
    // The add_ methods take a record in which one key names what to open, and the key differs by
    // kind: ModelName_AANS here, ProfileCollectionName and VelocityVersionName further down.
    auto record = [](const char* key, const char* name) {
        auto r = std::make_shared<DataStore>();
        r->value_set(key, name);
        return r;
    };
    for (const char* name : {"d1", "d2"}) delayTimeModel(*window->m_merge, name);
    testing::internal::CaptureStdout();
    // The AANS windows open models that exist (a missing one is said in a box).
    for (const char* name : {"m1", "m2"})
        AANS_Model(window->m_merge, name, window->m_merge->shot_table(), window->m_merge->station_table(),
                   window->m_merge->model_grid(), 5, 100.0, 10.0, false, RootPath());
    // One answer is queued for two requests. The second request must find the existing tab without
    // asking, as no answer is left for another placement dialog.
    script.then(place(1));
    EXPECT_TRUE(window->add_aans(record("ModelName_AANS", "m1")));
    const int tabs = window->m_tabMain->count();
    EXPECT_TRUE(window->add_aans(record("ModelName_AANS", "m1")));
    EXPECT_EQ(window->m_tabMain->count(), tabs) << "the second request selects the tab";

    // Stand-alone, closed, then asked for again: the same window shows.
    script.then(place(2));
    EXPECT_TRUE(window->add_aans(record("ModelName_AANS", "m2")));
    ASSERT_EQ(topWindows().size(), 1u);
    TabbedWindow::TopWindow* top = topWindows()[0];
    EXPECT_EQ(top->windowTitle(), window->windowTitle() + "  ==============  AANS - m2");
    // After close() the window is hidden but alive. The next request has no answer queued, so it
    // has to show this same object again; the unchanged count of one proves that no second window
    // was made.
    top->close();
    EXPECT_TRUE(window->add_aans(record("ModelName_AANS", "m2")));
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(topWindows().size(), 1u);

    // A delay-time display that made a model opens it through the window.
    script.then(place(1)).then(place(1));
    EXPECT_TRUE(window->add_delaytime(std::string("d1")));
    auto* display = qobject_cast<DelayTimeWidget*>(window->m_tabMain->currentWidget());
    ASSERT_TRUE(display);
    // The signal's slots run before Q_EMIT returns when sender and receiver share a thread and a
    // direct connection, so the new tab can be checked on the next line. "d2" was stored at the
    // start of the test, so there is a model to open.
    Q_EMIT display->new_model_created("d2");
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "DelayTime - d2");

    // Profiles and velocities never ask.
    EXPECT_TRUE(window->add_profile(record("ProfileCollectionName", "p")));
    EXPECT_TRUE(window->add_velocity(record("VelocityVersionName", "v")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "Velocity - v");
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
}

// A model that cannot be opened (a damaged stored part, no such model) is
// told with the merge's reason before the placement is asked, and no tab or
// window is left for it.
TEST(MergeDisplays, AModelThatCannotBeOpenedIsToldWithItsReasonAndLeavesNoDisplay)
{
    auto window = windowOn("DamagedModels");
    TopWindowsGone gone;
    Program_Merge& merge = *window->m_merge;
    delayTimeModel(merge, "dt");
    testing::internal::CaptureStdout();
    AANS_Model(window->m_merge, "am1", merge.shot_table(), merge.station_table(), merge.model_grid(), 5, 100.0, 10.0,
               false, RootPath());
    {
        // Fills five depths, 0, 10, 20, 30 and 40.
        auto depths = std::make_shared<Array_Float_1D>(5);
        for (int32_t k = 0; k < 5; ++k) depths->m_data[k] = 10.0f * k;
        TomoVNS vns(false, merge.path_VNS().child("vns"), "vns", merge.shot_table(), merge.station_table(),
                    merge.model_grid(), depths, Hdr::Elevation, false, RootPath());
        // The result is checked because the damage below is meant for a model that was fully
        // stored first.
        EXPECT_TRUE(vns.threeD_saveAll());
    }
    testing::internal::GetCapturedStdout();
    // Replaces a stored file by a short text. Truncate drops the old content first, and the QFile
    // closes at the end of the lambda, so the text is on disk before a model is opened. The ASSERT
    // leaves just this lambda, not the test around it.
    const auto damage = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not what was stored");
    };
    damage(merge.path_aans("am1").text() + "/threed.data");
    damage(merge.path_delayTime("dt").text() + "/ModelGrid");
    damage(merge.path_vns("vns").text() + "/ModelGrid");
    const auto record = [](const char* key, const char* name) {
        auto r = std::make_shared<DataStore>();
        r->value_set(key, name);
        return r;
    };
    // One way of opening a model that must fail, with the complete box text expected for it.
    struct Case {
        const char* what;
        std::function<bool()> open;
        std::string told;
    };
    // The count in the first message comes from the text that damage() wrote: its first four
    // bytes, "not ", are 0x6E 0x6F 0x74 0x20, and read as a little-endian 32-bit integer they give
    // 0x20746F6E, which is 544501614. Changing that text changes the expected message. The last
    // case touches no file; its model was never made.
    const Case cases[] = {
        {"damaged AANS", [&] { return window->add_aans(record("ModelName_AANS", "am1")); },
         "AANS model \"am1\": AANS model " + merge.path_aans("am1").text() +
             ": threed.data holds a bad array count 544501614"},
        {"damaged delay-time", [&] { return window->add_delaytime(std::string("dt")); },
         "delay-time model \"dt\": delay-time model " + merge.path_delayTime("dt").text() +
             ": ModelGrid is not a grid record"},
        {"damaged VNS", [&] { return window->add_vns(record("ModelName_VNS", "vns")); },
         "VNS model \"vns\": VNS model " + merge.path_vns("vns").text() + ": ModelGrid is not a grid record"},
        {"missing AANS", [&] { return window->add_aans(record("ModelName_AANS", "none")); },
         "no AANS model \"none\" in the merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The catcher and the script are new for each case, so the single box counted below
        // belongs to this case. No answer is queued, as no dialog is expected.
        BoxCatcher boxes;
        DialogScript script;
        const auto tabs = tabTexts(window->m_tabMain);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.open());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "Cannot open model");
        EXPECT_EQ(boxes.boxes()[0].text, c.told);
        EXPECT_TRUE(script.titles().empty()) << "refused before the placement question";
        EXPECT_EQ(tabTexts(window->m_tabMain), tabs);
        // Hidden windows would be listed too, so this also rules out a window that was built and
        // then merely not shown.
        EXPECT_TRUE(topWindows().empty());
    }
}

// Covers what the menus list, that reloading replaces the lists instead of adding to them, and
// that deleting follows the answer to the question.
TEST(MergeModels, MenusListModelsInByteOrderAndDeleteAsked)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Menus");
    // The names are made in an order that is neither byte order nor alphabetical, so the order
    // found in the menus must come from sorting. In byte order "C" (0x43) stands before "a" (0x61)
    // and "b" (0x62); ignoring case would put it last of the three.
    for (const char* name : {"b", "a", "C"}) delayTimeModel(*merge, name);
    // A damaged model (its folder without its description) is listed, to be
    // told damaged when opened and to be deleted.
    VELMORA_SETUP(fs().dir_create(merge->m_mergeFolder.child("DelayTime", "unfinished")));
    auto window = windowOn("Menus");
    ScriptedAskScope ask;
    DialogScript script;

    QMenu* dt = window->m_menuDelayTime;
    EXPECT_EQ(entries(subMenuOf(dt, "Open model")), (std::vector<std::string>{"C", "a", "b", "unfinished"}));
    EXPECT_EQ(entries(subMenuOf(dt, "Delete model")), (std::vector<std::string>{"C", "a", "b", "unfinished"}));
    EXPECT_EQ(entries(window->m_menuVNS),
              (std::vector<std::string>{"Create new VNS tomography model",
                                        "Create new VNS tomography model - Cardovane import",
                                        "Select existing VNS tomography model", "Reload list of models", "---"}));
    EXPECT_EQ(window->m_menuVelocity, nullptr) << "no seismic, no velocity menu";
    entry(dt, "Reload list of models")->trigger();
    entry(dt, "Reload list of models")->trigger();
    // Objects handed to deleteLater() go when their DeferredDelete event is handled, and the test
    // runs no event loop of its own that would do so. The events are sent by hand here, so that
    // submenus replaced by the two reloads do not count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int subMenus = 0;
    for (QAction* a : dt->actions()) subMenus += a->menu() ? 1 : 0;
    // Two submenus, "Open model" and "Delete model", must remain after two reloads. A reload that
    // only added would have left more.
    EXPECT_EQ(subMenus, 2);

    // Open "a" in a tab, then delete it: No keeps everything, Yes removes
    // folder, tab and entries.
    testing::internal::CaptureStdout();
    script.then(place(1));
    entry(subMenuOf(dt, "Open model"), "a")->trigger();
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "DelayTime - a");
    // The yes/no answer is set anew before each deletion: first No, after which the folder must
    // still be there, then Yes.
    ask.ask->yesNo = {false};
    entry(subMenuOf(dt, "Delete model"), "a")->trigger();
    EXPECT_TRUE(fs().dir_exists(merge->m_mergeFolder.child("DelayTime", "a")));
    ask.ask->yesNo = {true};
    entry(subMenuOf(dt, "Delete model"), "a")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing::internal::GetCapturedStdout();
    // The same question stands twice, because it is asked for the refused deletion as well as for
    // the confirmed one.
    EXPECT_EQ(ask.ask->of("question"),
              (std::vector<std::string>{"Action cannot be undone / OK to delete model a",
                                        "Action cannot be undone / OK to delete model a"}));
    EXPECT_FALSE(fs().dir_exists(merge->m_mergeFolder.child("DelayTime", "a")));
    // The submenu is looked up again and not kept in a variable, since a rebuilt list may have
    // replaced the menu object.
    EXPECT_EQ(entries(subMenuOf(dt, "Open model")), (std::vector<std::string>{"C", "b", "unfinished"}));
    for (const std::string& text : tabTexts(window->m_tabMain)) EXPECT_NE(text, "DelayTime - a");
}

TEST(MergeModels, NewDelayTimeModelChecksItsNameThenOpens)
{
    // The form is driven from inside its own dialog: four refused names first, then a good one
    // that is left for the script to accept. The placement answer queued after it is for the
    // display that opens on the new model.
    auto window = windowOn("NewModels");
    ScriptedAskScope ask;
    DialogScript script;
    // A refused name is said on OK and the form stays open with what was
    // typed in it.
    // The large dialog leaves room for its title bar on the screen (the
    // test screen is 800 high).
    int needed = 0, room = 0;
    const auto named = [&](WidgetDialog* d) {
        // Takes the larger of the two minimum heights and adds 40 for the title bar: a hint of 500
        // and a set minimum of 600 would need 640. The values are kept outside the lambda, because
        // the dialog is gone when they are compared.
        needed = d->minimumSizeHint().expandedTo(d->minimumSize()).height() + 40;
        room = d->screen()->availableGeometry().height();
        auto edits = d->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.empty());
        QLineEdit* angle = labeledControl<QLineEdit>(d, "Angle (degrees CCW from east)");
        ASSERT_TRUE(angle);
        // Typed before the refused names are tried, so that finding "12" afterwards shows that a
        // refusal does not reset the form.
        angle->setText("12");
        // Each name fails for a reason of its own. "a" is too short as typed. " - a - " has seven
        // characters, so it passes that first test and is refused for the single byte that remains
        // of it. "taken" is well formed but already has a folder. The expected messages below
        // follow this order.
        for (const char* refused : {"a", "x/y", " - a - ", "taken"}) {
            edits[0]->setText(refused);
            d->handleAccept();
            EXPECT_TRUE(d->isVisible()) << refused;
        }
        EXPECT_EQ(angle->text(), "12");
        EXPECT_EQ(ask.ask->of("critical").size(), 4u);
        edits[0]->setText("dt1");
    };
    // Made after the window was opened. The menu checked at the end lists it next to "dt1", so
    // creating a model must read the list from the merge again.
    delayTimeModel(*window->merge(), "taken");
    testing::internal::CaptureStdout();
    script.then(named).then(place(1));
    window->dt_new_model();
    testing::internal::GetCapturedStdout();
    const std::string invalid = "Cannot create new model / Model name not valid: ";
    EXPECT_EQ(ask.ask->of("critical"), (std::vector<std::string>{invalid + "Names must be at least 2 characters long (this one has 1)",
                                                                 invalid + "Names may not contain / \\ : or control characters",
                                                                 invalid + "Names must be at least 2 bytes long (this one has 1)",
                                                                 "Cannot create new model / Model already exists"}));
    EXPECT_EQ(script.titles()[0], "Create new delay time model");
    EXPECT_LE(needed, room);
    EXPECT_TRUE(fs().file_exists(
        window->merge()->m_mergeFolder.child("DelayTime", "dt1").child("Description.file")));
    EXPECT_EQ(entries(subMenuOf(window->m_menuDelayTime, "Open model")), (std::vector<std::string>{"dt1", "taken"}));
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "DelayTime - dt1");
    EXPECT_TRUE(script.done());
}

// A new model whose files cannot all be stored (a disk that takes no more
// bytes) is not made: the form stays open after one message, nothing of the
// model is left in the merge, and OK once the disk has room makes it whole
// and opens it.
TEST(MergeModels, ANewModelThatCannotBeStoredKeepsTheFormOpenAndLeavesNoHalfModel)
{
    // The window's method is held as a member pointer, so the delay-time and the AANS form go
    // through the same steps. Each case has a merge of its own, which keeps the model folders of
    // the two apart.
    struct Case {
        const char* merge;
        void (TabbedWindow::*create)();
        const char* kind;
        const char* tab;
    };
    for (const Case& c : {Case{"FullDiskDT", &TabbedWindow::dt_new_model, "DelayTime", "DelayTime - full1"},
                          Case{"FullDiskAANS", &TabbedWindow::aans_new_model, "AANS", "AANS - full1"}}) {
        SCOPED_TRACE(c.kind);
        // A tomographic model lies under the surface the elevations give.
        {
            auto shots = pointTable("Shot", 1000, 3);
            auto stations = pointTable("Station", 2000, 3);
            for (const auto& t : {shots, stations}) {
                t->column_add(Hdr::Killed, ColumnType::Int32);
                // Gives the three rows elevations of 100, 110 and 120. column_add is called for
                // each row with the same name, and its return value serves as the column index.
                for (int64_t r = 0; r < 3; ++r)
                    t->putDouble(static_cast<uint64_t>(r), t->column_add(Hdr::Elevation, ColumnType::Double),
                                 100.0 + 10.0 * static_cast<double>(r));
            }
            testing::internal::CaptureStdout();
            // The temporary merge object is destroyed at once; the window below opens the merge
            // again by its name.
            Program_Merge(c.merge, VelmoraAppData::data_root(dataRoot()), shots, stations);
            testing::internal::GetCapturedStdout();
        }
        auto window = windowOn(c.merge);
        const std::string models = window->merge()->m_mergeFolder.text() + "/" + c.kind;
        // Taken before the form opens. The same checksums after the failed attempt mean that no
        // file or part of one was left under this folder.
        const auto before = folderChecksums(models);
        ScriptedAskScope ask;
        DialogScript script;
        const auto full = [&](WidgetDialog* d) {
            QLineEdit* name = labeledControl<QLineEdit>(d, "New model name");
            ASSERT_TRUE(name);
            name->setText("full1");
            {
                // The full disk lasts for this block alone. It has to end before the dialog is
                // accepted a second time, as that attempt is expected to store everything.
                FullDisk disk;
                d->handleAccept();
            }
            EXPECT_TRUE(d->isVisible());
            const std::vector<std::string> said = ask.ask->of("critical");
            ASSERT_EQ(said.size(), 1u);
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the message begins with this text. The end stays open because it names the
            // particular file that could not be written.
            EXPECT_EQ(said[0].rfind("Model not saved / The model could not be saved: cannot write " + models +
                                        "/full1/",
                                    0),
                      0u)
                << said[0];
            EXPECT_EQ(folderChecksums(models), before);
        };
        testing::internal::CaptureStdout();
        // The first handler makes the failing attempt itself and returns with the form still open.
        // The script then accepts the form again, now with room on the disk, and the second answer
        // places the display.
        script.then(full).then(place(1));
        (window.get()->*c.create)();
        testing::internal::GetCapturedStdout();
        // Still the one message from the failed attempt, so the second one raised none.
        EXPECT_EQ(ask.ask->of("critical").size(), 1u);
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(models + "/full1/Description.file")));
        EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), c.tab);
        EXPECT_TRUE(script.done());
    }
}

// The table of models takes its cells from each model's Description.file, and the chosen row
// decides what is opened.
TEST(MergeModels, ExistingModelsAreChosenFromTheirDescriptions)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Existing");
    delayTimeModel(*merge, "first");
    delayTimeModel(*merge, "second");
    // Reads the stored description, adds a LastExecution part and writes it back. "first" stays
    // without that part, so its cells are blank in the expected rows, while "second" shows its
    // pick name and error.
    auto description =
        fs().dataStore_read(merge->m_mergeFolder.child("DelayTime", "second").child("Description.file"));
    auto last = std::make_shared<DataStore>();
    last->value_set("Pick", "Pick_User");
    last->value_set("Error", "4.5");
    description->tree_set("LastExecution", last);
    VELMORA_SETUP(fs().dataStore_save(
        merge->m_mergeFolder.child("DelayTime", "second").child("Description.file"), description));
    // A folder without a description is left out of this table: the expected rows hold just
    // "first" and "second". The menus treat such a folder differently and do list it.
    VELMORA_SETUP(fs().dir_create(merge->m_mergeFolder.child("DelayTime", "empty")));
    auto window = windowOn("Existing");
    DialogScript script;
    Tarnwick::Test::ScriptedAskScope ask;

    std::vector<std::vector<std::string>> rows;
    // Runs while the dialog is open. It copies the table into rows for the check at the end of the
    // test, since the view does not outlive the dialog.
    const auto chooseSecond = [&rows](WidgetDialog* d) {
        auto* view = d->findChild<SimpleTableView*>("Models");
        ASSERT_TRUE(view);
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                row.push_back(view->model()->index(r, c).data().toString().toStdString());
            rows.push_back(row);
        }
        // At the dialog's opening size every column shows whole, with its
        // header's text.
        QHeaderView* header = view->horizontalHeader();
        const QFontMetrics metrics(header->font());
        for (int c = 0; c < header->count(); ++c) {
            const QString text = view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // The first check makes sure that the header text fits its column, the second that the
            // column's right edge lies inside the viewport, so nothing has to be scrolled
            // sideways.
            EXPECT_LE(metrics.horizontalAdvance(text), header->sectionSize(c)) << text.toStdString();
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), view->viewport()->width())
                << text.toStdString();
        }
        // Rows count from 0, so this is "second".
        view->selectRow(1);
    };
    testing::internal::CaptureStdout();
    // The first call takes the rejected dialog; the second takes the table choice and then the
    // placement. That makes two "Select model" titles and one "Open display".
    script.then(nullptr, false).then(chooseSecond).then(place(1));
    window->dt_existing_model();
    // Counted after the cancelled call, so the one extra tab expected below comes from the second
    // call.
    const int tabs = window->m_tabMain->count();
    window->dt_existing_model();
    // No AANS or VNS model: no dialog, but a word on what to do; looking
    // made no folder (nor anything else) in the merge.
    const auto mergeBefore = folderChecksums(merge->m_mergeFolder.text());
    window->aans_existing_model();
    window->vns_existing_model();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(folderChecksums(merge->m_mergeFolder.text()), mergeBefore);
    EXPECT_FALSE(fs().dir_exists(merge->m_mergeFolder.child("AANS")));
    EXPECT_FALSE(fs().dir_exists(merge->m_mergeFolder.child("VNS")));
    EXPECT_EQ(ask.ask->boxes(),
              (std::vector<std::string>{"Select existing AANS tomography model / The merge \"Existing\" holds no AANS "
                                        "tomography model yet: make one with \"Create new AANS tomography model\".",
                                        "Select existing VNS tomography model / The merge \"Existing\" holds no VNS "
                                        "tomography model yet: make one with \"Create new VNS tomography model\"."}));
    EXPECT_EQ(script.titles(), (std::vector<std::string>{"Select model", "Select model", "Open display"}));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"first", "", "", "", ""},
                                                           {"second", "Pick_User", "", "4.5", ""}}));
    EXPECT_EQ(window->m_tabMain->count(), tabs + 1);
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "DelayTime - second");
    EXPECT_EQ(script.unexpected(), 0);
}

// A velocity version is made as typed; a field that does not read, lies out
// of its range or names no folder is refused on OK, naming the field, with
// the dialog kept as typed and nothing made.
TEST(MergeModels, VelocityVersionsAreMadeAsTypedOrRefusedOnTheirField)
{
    // Nine dialogs are scripted before the first vel_new(): seven that are refused and cancelled,
    // then two that are accepted.
    auto window = windowOn("Velocities", true);
    ScriptedAskScope ask;
    DialogScript script;
    // The fields are reached by position: name, minimum time, maximum time, sample interval. The
    // count is asserted first, because one more line edit in the dialog would shift these
    // positions.
    const auto type = [](WidgetDialog* d, const char* name, const char* min, const char* max, const char* digi) {
        auto edits = d->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 4);
        edits[0]->setText(name);
        edits[1]->setText(min);
        edits[2]->setText(max);
        edits[3]->setText(digi);
    };
    const auto values = [&](const char* min, const char* max, const char* digi, const char* name) {
        // The parameters must be copied, as the returned answer runs after values() has ended.
        // What is copied are pointers to string literals, which live as long as the program.
        return [=](WidgetDialog* d) { type(d, name, min, max, digi); };
    };
    // Four typed values and the field that has to be named in the title of the refusal.
    struct Refused {
        const char* name;
        const char* min;
        const char* max;
        const char* digi;
        const char* field;
    };
    // Apart from unreadable text, the rows hold an empty name, a name that is a path, a maximum
    // below the minimum, an interval of zero, and the span 500 to 550, which is refused although
    // 500 to 600 is accepted further down.
    const Refused refused[] = {
        {"", "0", "4000", "4", "Version name"},        {"../up", "0", "4000", "4", "Version name"},
        {"R", "abc", "4000", "4", "Minimum time"},     {"R", "0", "-50", "4", "Maximum time"},
        {"R", "500", "550", "4", "Maximum time"},      {"R", "0", "4000", "abc", "Sample interval"},
        {"R", "0", "4000", "0", "Sample interval"},
    };
    std::vector<bool> kept;
    // The entry r is copied into the handler, which runs only after this loop has ended. The
    // handler presses OK itself and records whether the dialog stayed open, unaccepted and with
    // its text. The false at the end then lets the script cancel it, so that the next vel_new()
    // starts with a new dialog.
    for (const Refused& r : refused)
        script.then(
            [&, r](WidgetDialog* d) {
                type(d, r.name, r.min, r.max, r.digi);
                d->handleAccept();
                kept.push_back(d->isVisible() && !d->m_accepted &&
                               d->findChildren<QLineEdit*>()[2]->text() == QString(r.max));
            },
            false);
    script.then(values("0", "4000", "4", "Default")).then(values("500", "600", "4", "Short"));
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < std::size(refused) + 2; ++i) window->vel_new();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept, std::vector<bool>(std::size(refused), true));
    ASSERT_EQ(ask.ask->said.size(), std::size(refused));
    for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(ask.ask->said[i].title, refused[i].field) << i;
    // Both end times count as samples: 4000 / 4 + 1 = 1001 here, and (600 - 500) / 4 + 1 = 26 for
    // "Short".
    EXPECT_EQ(window->merge()->velocity_get("Default")->m_count, 1001);
    auto shortVersion = window->merge()->velocity_get("Short");
    EXPECT_EQ(shortVersion->m_count, 26);
    EXPECT_FLOAT_EQ(shortVersion->m_time0, 500.0f);
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(dataRoot() + "/Merges/up")))
        << "a version name is one folder name";
    // The accepted versions are the only ones listed after the separator, so none of the refused
    // attempts left an entry.
    EXPECT_EQ(entries(window->m_menuVelocity),
              (std::vector<std::string>{"Create new stacking velocity", "Reload list of velocity fields", "---",
                                        "Default", "Short"}));
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "Velocity - Short");
}

// Choosing a model of this kind starts another process, so the checks are made on the launch
// record and not on a tab.
TEST(MergeModels, SurfaceWaveModelsStartTheirOwnProcess)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Surface");
    VELMORA_SETUP(fs().dir_create(merge->m_mergeFolder.child("SWI", "waves")));
    VELMORA_SETUP(fs().dataStore_save(merge->m_mergeFolder.child("SWI", "waves").child("Description.file"),
                                      std::make_shared<DataStore>()));
    auto window = windowOn("Surface", true);
    // Has to exist before the entry is triggered, so that the start is recorded.
    LaunchRecorder launches;
    testing::internal::CaptureStdout();
    QAction* model = entry(window->m_menuSWI, "waves");
    ASSERT_TRUE(model);
    model->trigger();
    testing::internal::GetCapturedStdout();
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    // The record pointer is tested before it is used, since the checks below dereference it.
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    EXPECT_EQ(records[0].argument(), "LCSWIMainWindow");
    EXPECT_EQ(records[0].record->value_get("ModelName_SWI", ""), "waves");
    EXPECT_EQ(records[0].record->value_get("Merge_Name", ""), "Surface");
    // The other process shares no memory with this one, so the record has to carry the data root
    // along with the merge and model names.
    EXPECT_EQ(records[0].record->value_get("VelmoraPath", ""), dataRoot());
}

TEST(MergePicks, BatchCopyInsideAnOffsetRangeRunsTheRealJob)
{
    // Stations at offsets of about 0, 15,000 and 30,000 from both shots.
    {
        PickMerge made("BatchCopy", true, [](Table&, Table& stations) {
            // The two later stations are moved east, to 16,000 and 31,000, while the first one
            // stays where it was. That gives each shot one trace that is far away from the other
            // two.
            const int32_t e = stations.column_index("Easting", -1);
            stations.putDouble(1, e, 16000.0);
            stations.putDouble(2, e, 31000.0);
        });
        testing::internal::CaptureStdout();
        // Adds the column that receives the copied picks and is read back at the end.
        VELMORA_SETUP(made.m_merge->trace_column_add("Pick_Back1"));
        testing::internal::GetCapturedStdout();
    }
    auto window = windowOn("BatchCopy", true);
    BoxCatcher boxes;
    DialogScript script;
    // Points launches at the real program, so the copy runs as a separate process and the test has
    // to wait for its end.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    script.then([](WidgetDialog* d) {
        // The right combo box is recognised by an entry it holds and is then set by index, so the
        // order of its entries matters here.
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->findText("Use inside offset range") >= 0) c->setCurrentIndex(1);
    });
    testing::internal::CaptureStdout();
    window->picks_copy();
    // The job counts as ended once its closing box has been caught. Every caught box is searched,
    // because the one announcing the start comes before it.
    const auto finished = [&] {
        for (const auto& b : boxes.boxes())
            if (b.text == "Pick modification finished") return true;
        return false;
    };
    QDeadlineTimer deadline(120000);
    // Events must be handled while waiting: the news of the job's end reaches this thread through
    // the event loop, so sleeping alone would run into the deadline. The deadline of 120 seconds
    // keeps a job that never reports from hanging the test.
    while (!finished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Set back before the ASSERT below, which leaves the test at once when it fails and would let
    // the setting reach later tests.
    Tools_Qt::launchProgram_set(QString());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished()) << "no end message of the job";
    EXPECT_EQ(boxes.boxes()[0].text, "Pick copy running in batch");

    // Per trace (shot 1000, then 1001; stations 2000..2002 each).
    std::vector<double> back;
    for (int64_t shot : {1000, 1001}) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        window->merge()->gather(g, shot, "Shot", false, names, false);
        for (int32_t t = 0; t < g->traceCount(); ++t) back.push_back(g->getHeader(t, "Trace", "Pick_Back1"));
    }
    // For each shot the first two stations receive their picks, and the third, at about 30,000,
    // keeps -9999. The copied values run on by trace, so 102 and 105 are the ones held back by the
    // offset range.
    EXPECT_EQ(back, (std::vector<double>{100, 101, -9999, 103, 104, -9999}));
}

TEST(MergeModels, CardovaneImportRefusesBadAndTakenNames)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Import");
    // A bare folder of that name is enough for the name to count as taken.
    VELMORA_SETUP(fs().dir_create(merge->m_mergeFolder.child("VNS", "taken")));
    auto window = windowOn("Import");
    ScriptedAskScope ask;
    DialogScript script;
    // Refused names are said on OK, the dialog staying open.
    script.then([](WidgetDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Import Cardovane TomoVNS model");
        for (const char* refused : {"a", "a:b", "taken"}) {
            d->findChildren<QLineEdit*>()[0]->setText(refused);
            d->handleAccept();
            EXPECT_TRUE(d->isVisible()) << refused;
        }
        // A valid name gets past the name checks, but no input project was given. The import is
        // therefore refused one step later, which is the fourth message below, and no folder
        // "fresh" may be left behind.
        d->findChildren<QLineEdit*>()[0]->setText("fresh");
    });
    testing::internal::CaptureStdout();
    window->vns_new_model_cardovane();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ask.ask->of("critical"),
              (std::vector<std::string>{"Cannot import VNS / Model name not valid: Names must be at least 2 bytes long (this one has 1)",
                                        "Cannot import VNS / Model name not valid: Names may not contain / \\ : or control characters",
                                        "Cannot import VNS / Model already exists",
                                        "Cannot start VNS import / Input VNS/project not valid"}));
    EXPECT_FALSE(fs().dir_exists(merge->m_mergeFolder.child("VNS", "fresh")));
}

TEST(MergeDisplays, SplitWindowAsksWhereANewTabGoes)
{
    // The last argument asks for the split window, which has a second tab widget on the right.
    auto window = windowOn("Split", false, Hdr::Shot, true);
    ASSERT_TRUE(window->m_tabRight);
    testing::internal::CaptureStdout();
    {
        // Any answer but "Left tabs" puts the tab on the right.
        BoxCatcher boxes;
        auto record = std::make_shared<DataStore>();
        record->value_set("ProfileCollectionName", "p");
        EXPECT_TRUE(window->add_profile(record));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "New window placement");
    }
    EXPECT_EQ(tabTexts(window->m_tabRight), (std::vector<std::string>{"Stacks - p"}));
    {
        // The timer is started before the call that raises the box. The box runs its own event
        // loop inside add_velocity(), the timer fires there, and the click ends the box. Without
        // it nothing would choose "Left tabs".
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Left tabs") b->click();
        });
        auto record = std::make_shared<DataStore>();
        record->value_set("VelocityVersionName", "v");
        EXPECT_TRUE(window->add_velocity(record));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->m_tabMain->tabText(window->m_tabMain->currentIndex()), "Velocity - v");
    // Tabs of a title go from both sides; the main side keeps its first tab.
    window->m_tabRight->addTab(new QWidget, "Velocity - v");
    // The main side now reads "Velocity - v", "Notes", "Velocity - v". Removal by title must take
    // the last and spare the first, although both match. On the right the added tab goes and
    // "Stacks - p" stays.
    window->m_tabMain->setTabText(0, "Velocity - v");
    window->remove_tabs_titled("Velocity - v");
    EXPECT_EQ(tabTexts(window->m_tabMain), (std::vector<std::string>{"Velocity - v", "Notes"}));
    EXPECT_EQ(tabTexts(window->m_tabRight), (std::vector<std::string>{"Stacks - p"}));
}

// A display that is drawn stays still: no paint may change what is laid out
// or painted next (a label set from a paint asks for a new layout, and so for
// another paint, without end).
TEST(MergeDisplays, EveryDisplayGoesIdleOnceDrawn)
{
    auto window = windowOn("IdleDisplays", true);
    const std::shared_ptr<Program_Merge> merge = window->m_merge;
    TopWindowsGone gone;
    DialogScript script;
    // A focused line edit's blinking cursor is not what is looked for.
    const int flash = QApplication::cursorFlashTime();
    // Applies to the whole application, so the old value is kept and put back at the end of the
    // test.
    QApplication::setCursorFlashTime(0);
    delayTimeModel(*merge, "dt");
    testing::internal::CaptureStdout();
    AANS_Model(merge, "aans", merge->shot_table(), merge->station_table(), merge->model_grid(), 5, 100.0, 10.0, false,
               RootPath());
    {
        auto depths = std::make_shared<Array_Float_1D>(5);
        for (int32_t k = 0; k < 5; ++k) depths->m_data[k] = 10.0f * k;
        TomoVNS vns(false, merge->path_VNS().child("vns"), "vns", merge->shot_table(), merge->station_table(),
                    merge->model_grid(), depths, Hdr::Elevation, false, RootPath());
        EXPECT_TRUE(vns.threeD_saveAll());
    }
    testing::internal::GetCapturedStdout();
    window->resize(1500, 900);
    window->show();
    const auto record = [](const char* key, const char* name) {
        auto r = std::make_shared<DataStore>();
        r->value_set(key, name);
        return r;
    };
    // Lives outside the case that fills it, because the panel has to exist after open() returns,
    // while its events are counted and its pages are walked.
    std::unique_ptr<NewVNSModelWidget> newVns;
    // The inTab flag decides both whether a placement answer is queued and where the display is
    // found afterwards: as the current tab or in newVns.
    struct Case {
        const char* display;
        bool inTab;
        std::function<bool()> open;
    };
    const Case cases[] = {
        {"DX/DY picker", true, [&] { return window->tool_dxdy(); }},
        {"offset picker", true, [&] { return window->tool_offset(); }},
        {"delay-time model", true, [&] { return window->add_delaytime(record("ModelName_DelayTime", "dt")); }},
        {"VNS model", true, [&] { return window->add_vns(record("ModelName_VNS", "vns")); }},
        {"AANS model", true, [&] { return window->add_aans(record("ModelName_AANS", "aans")); }},
        {"new VNS model panel", false,
         [&] {
             newVns = std::make_unique<NewVNSModelWidget>(merge);
             newVns->resize(900, 700);
             newVns->show();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        if (c.inTab) script.then(place(1));
        // Made before the display opens, so that its first paint is counted. The same counter then
        // serves for the display's pages.
        PaintCount count;
        testing::internal::CaptureStdout();
        const bool opened = c.open();
        const int late = eventsOnceDrawn(count);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened);
        // Leaves the events that came before the display had settled. Zero would mean that nothing
        // was ever painted, and such a display would otherwise pass as idle.
        EXPECT_GT(count.m_events - late, 0) << "nothing was drawn";
        EXPECT_EQ(late, 0);
        // A display that is already restless is reported once; walking its pages would just repeat
        // the failure.
        if (late != 0) continue;
        // Every page of the display's outer tabs, drawn in turn, goes idle too
        // (the first that does not is enough).
        QWidget* display = c.inTab ? window->m_tabMain->currentWidget() : newVns.get();
        bool pagesIdle = true;
        for (QTabWidget* tabs : display->findChildren<QTabWidget*>()) {
            // findChildren also returns tab widgets nested in the pages of others. Walking up the
            // parents to the display finds those, and a tab widget with another one above it is
            // skipped.
            bool outer = true;
            for (QWidget* p = tabs->parentWidget(); p && p != display; p = p->parentWidget())
                if (qobject_cast<QTabWidget*>(p)) outer = false;
            if (!outer) continue;
            // pagesIdle is declared outside both loops, so the first restless page ends this loop
            // and also keeps the remaining tab widgets from being walked.
            for (int i = 0; pagesIdle && i < tabs->count(); ++i) {
                SCOPED_TRACE("page " + std::to_string(i) + " " + tabs->tabText(i).toStdString());
                testing::internal::CaptureStdout();
                tabs->setCurrentIndex(i);
                const int pageLate = eventsOnceDrawn(count);
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(pageLate, 0);
                pagesIdle = pageLate == 0;
            }
        }
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    // Gives the cursor back its blinking for whatever runs next in the same process.
    QApplication::setCursorFlashTime(flash);
}

// The displays as a user opens them on a 1600 x 1000 screen, in a tab of the
// window at its opening size or alone in a window of their own, which opens
// at its whole size hint within the screen, never below the 600 x 600 it is
// given nor below what the display needs (Tools_Qt::openingSize): no plot
// squeezed past reading, no label cut, no row of controls narrower than it
// needs.
TEST(MergeDisplays, DisplaysOpenWholeAtTheirOpeningSize)
{
    auto window = windowOn("WholeDisplays", true);
    TopWindowsGone gone;
    DialogScript script;
    window->resize(1300, 900);
    window->show();
    auto collection = std::make_shared<DataStore>();
    collection->value_set("ProfileCollectionName", "pc");
    struct Case {
        const char* display;
        int placement;  // 0: a tab without the question
        std::function<bool()> open;
        std::function<void(QWidget*)> also;
    };
    // The map under the profile collection's tabs takes all the height the
    // tabs do not need.
    const auto mapTakesTheRest = [](QWidget* display) {
        // Needs the map to sit directly in a splitter, with the tabs as its first pane. The upper
        // pane may exceed its minimum height by at most 8 pixels, and the map must be at least as
        // tall as that pane.
        auto* map = display->findChild<RefractionMapWidget*>();
        ASSERT_TRUE(map);
        auto* panes = qobject_cast<QSplitter*>(map->parentWidget());
        ASSERT_TRUE(panes);
        QWidget* above = panes->widget(0);
        EXPECT_LE(above->height(), above->minimumSizeHint().height() + 8);
        EXPECT_GE(map->height(), above->height());
    };
    // Most displays are tried both in a tab and alone. Where no extra check is given, the last
    // member stays an empty function, which the loop tests before calling it.
    const Case cases[] = {
        {"multimap", 1, [&] { return window->tool_multimap(); }},
        {"multimap", 2, [&] { return window->tool_multimap(); }},
        {"SEG P1 viewer", 1, [&] { return window->tool_segp1(); }},
        {"SEG P1 viewer", 2, [&] { return window->tool_segp1(); }},
        {"shot picker", 1, [&] { return window->tool_picker_shot(); }},
        {"shot picker", 2, [&] { return window->tool_picker_shot(); }},
        {"profile collection", 0, [&] { return window->add_profile(collection); }, mapTakesTheRest},
        {"DX/DY picker", 1, [&] { return window->tool_dxdy(); }},
        {"DX/DY picker", 2, [&] { return window->tool_dxdy(); }},
        {"offset picker", 1, [&] { return window->tool_offset(); }},
        {"offset picker", 2, [&] { return window->tool_offset(); }},
        {"T vs X", 1, [&] { return window->tool_picktime(); }},
        {"T vs X", 2, [&] { return window->tool_picktime(); }},
        {"horizontal profile", 2, [&] { return window->tool_horz(); }},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.display) + (c.placement == 2 ? " alone" : " in a tab");
        SCOPED_TRACE(name);
        if (c.placement) script.then(place(c.placement));
        window->show();
        // Stand-alone windows of earlier cases stay open until the end of the test, so the new one
        // is found as the window that was not in this list.
        const std::vector<TabbedWindow::TopWindow*> before = topWindows();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(c.open());
        QWidget* display = window->m_tabMain->currentWidget();
        QWidget* shown = window.get();
        if (c.placement == 2) {
            std::vector<TabbedWindow::TopWindow*> opened;
            for (auto* w : topWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) opened.push_back(w);
            ASSERT_EQ(opened.size(), 1u);
            TabbedWindow::TopWindow* top = opened[0];
            display = top->centralWidget();
            // Applies the style before the size hint is read, as fonts and margins from the style
            // enter into the hint.
            top->ensurePolished();
            // The hint is raised to both minimum sizes of the display and then cut to 1584 x 960,
            // the screen less 16 and 40 pixels. The cut comes last and so has the final word: a
            // hint of 1800 x 700 ends as 1584 x 700, provided the minimum height is not larger.
            top->resize(top->sizeHint()
                            .expandedTo(display->minimumSize())
                            .expandedTo(display->minimumSizeHint())
                            .boundedTo(QSize(1600, 1000) - QSize(16, 40)));
            shown = top;
        }
        // Goes round several times, since handling one layout request can post another.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        testing::internal::GetCapturedStdout();
        // Comparing with an empty list, and not just testing for emptiness, makes a failure print
        // what cannot be read.
        EXPECT_EQ(unreadableAsShown(*display), std::vector<std::string>());
        // Every row of controls has the room it asks for.
        for (auto* row : display->findChildren<QWidget*>()) {
            auto* box = qobject_cast<QHBoxLayout*>(row->layout());
            // Looks only at widgets whose own layout is horizontal. Rows on tab pages that are not
            // in front are passed over, as they need not have been laid out at this size.
            if (!box || !row->isVisibleTo(display)) continue;
            // Gathers the labels of the row, so that a failure tells which row is too narrow.
            std::string texts;
            for (auto* label : row->findChildren<QLabel*>()) texts += " " + label->text().toStdString();
            EXPECT_GE(row->width(), box->minimumSize().width()) << row->metaObject()->className() << texts;
        }
        if (c.also) c.also(display);
        std::string file = name;
        // Spaces and slashes would not suit a file name, so "DX/DY picker in a tab" becomes
        // "DX_DY_picker_in_a_tab".
        for (char& ch : file)
            if (ch == ' ' || ch == '/') ch = '_';
        screenshot(*shown, file.c_str(), shown->width(), shown->height());
    }
    EXPECT_EQ(script.unexpected(), 0);
}
