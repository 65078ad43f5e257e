/*
 * Runs the launch code table's builders the way a launch would and checks the tool windows they
 * give: widget, title, icon, boxes shown, and files left in the data root. Helpers first lay out a
 * merge, a surface-wave model, a gravity project and the execution record under the shared data
 * root, then build() looks up a code and runs its builder. The tests share that root, the
 * process-wide application name and the files on disk, so they restore the name, overwrite the
 * record and clear or reuse folders as they go. A modal box would block a builder, so whatever
 * answers it has to be set up before build() is called.
 */
#include "qt/ProgramLogic/launchcodetable.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Cardovane/cardovanemergewidget.h"
#include "qt/Gravity/gravityprojectwidget.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "qt/ProgramLogic/programentry.h"
#include "qt/SWI/swi_mainwindow.h"
#include "qt/Velocity/velocitycomparisonwidget.h"

#include "tests/tools/foldersnapshot.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// One expected entry of the table: code is the lookup key, widget is compared with the built
// widget's object name, title must match exactly, and oxlark picks which of the two icons is
// expected.
struct Row {
    const char* code;
    const char* widget;
    const char* title;
    bool oxlark;
};

// The product's rows in the order of comparison.
const std::vector<Row> kRows = {
    {"LCGravityProjectWidget", "GravityProjectWidget", "Velmora FTG modeling", false},
    {"LCResidualSolutionWidget", "ResidualStaticsSolutionWidget", "Residual statics solution", false},
    {"LCCardovaneTomoExport", "CardovaneTomoExportWidget", "Cardovane tomography export", false},
    {"LCCardovaneMergeWidget", "CardovaneMergeWidget", "Cardovane project merge", false},
    {"LCRefractionProject", "TabbedWindow", "Velmora - North", false},
    {"LCSWIMainWindow", "SWI_MainWIndow", "Velmora - Surface Waveform Inversion", false},
    {"LCVelPickerWidget", "SVCW_VelocityPickerWidget_TopLevel", "Velocity Analysis", false},
    {"LCVelmora", "BasicVelmoraAppWidget", "Velmora", false},
    {"LCCardovaneTomography", "CardovaneTomographyWidget", "Cardovane Tomography", false},
    {"LCElastic2D", "ElasticTestWidget", "2D Elastic Wave Equation test", true},
    {"LCCardovaneProject", "CardovaneDisplayWidget", "Oxlark: Cardovane project picker", true},
    {"LCStackViewer", "StackWidget", "Stack import and viewer", true},
    {"LCSegyPicker", "SegyDirectPickerWidget", "Oxlark: SEGY picker", true},
    {"LCVolumeEditorWidget", "VolumeEditorWidget", "Generic volume editor", true},
    {"LCVelocityCompareWidget", "VelocityComparisonWidget", "SEG-Y Velocity Volume Comparison", false},
    {"LCStackCompareWidget", "SegyVolumeCompareWidget", "SEG-Y Stacked Volume Comparison", false},
    {"LCDepthBuilder", "DepthBuilderWidget", "Experimental depth model builder", false},
    {"LCUpholeProjectWidget", "UpholeManagerWidget", "Uphole survey manager", false},
    {"LCWellCollectionWidget", "WellCollectionWidget", "Well collection", false},
    {"LCSegyMapEditor", "SegyWidget", "SEG-Y Header Map Editor", false},
    {"LCGlobalBasemap", "GlobalBasemapWidget", "Multiple project basemap viewer", false},
};

// Asked afresh on every call, and the base of nearly every path in these tests, so fixtures and
// tools work in the same folder.
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// The merge manager opens only a merge that is there.
void merge_create(const std::string& name)
{
    // The description file stands for the whole merge. Two tests ask for "South", and whichever
    // runs second finds the file and keeps the merge as it is. The Program_Merge object is a
    // temporary: only what its construction leaves on disk matters.
    if (!VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(root() + "/Merges/" + name + "/Description.file")))
        Program_Merge(name, VelmoraAppData::data_root(root()), Tarnwick::Test::pointTable("Shot", 1000, 2),
                      Tarnwick::Test::pointTable("Station", 2000, 2));
}

// A surface-wave model as its creation job leaves it, as far as opening
// reads: its folder with a description and a lookup of no supergathers.
void swi_model_create(const std::string& merge, const std::string& name)
{
    // The model lies inside the merge's folder, so callers run merge_create() with the same merge
    // name first.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = root() + "/Merges/" + merge + "/SWI/" + name;
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    auto description = std::make_shared<DataStore>();
    description->value_set("Name", name);
    description->value_set("Units", "Meters");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), description));
    // Four bytes hold exactly one 32-bit integer, the count 0, with no entries after it.
    auto lookup = std::make_shared<Buffer>(4);
    lookup->putInt32(0);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup"), lookup, true));
}

// A gravity project as the new-project dialog makes it.
void gravity_project_create(const std::string& name)
{
    // The result is kept in a variable so that the capture has ended before the setup check runs.
    // GoogleTest allows one stdout capture at a time, so nothing between the two calls may start
    // another, build() included.
    testing::internal::CaptureStdout();
    const bool made = GravityProject(VelmoraAppData::instance().velmoraPath(), name).valid();
    testing::internal::GetCapturedStdout();
    VELMORA_SETUP(made);
}

// Writes the record that builders read when they are given no start-up record. It is filled from
// an empty store, so a key left out of values is absent from what is saved, whatever an earlier
// test had put there.
void executionRecord_save(const std::map<std::string, std::string>& values)
{
    auto record = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) record->value_set(k, v);
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(root() + "/execution.data"), record));
}

// Answers the next modal box, noting what it showed.
struct ModalAnswer {
    // Stays empty when no box was answered, which is how the table test tells that a tool opened
    // without one.
    std::string title;
    std::string text;
    int buttons = 0;
    // Starts as true, the opposite of what the merge tool's check expects, so that check cannot
    // pass unless a box was really read.
    bool defaultButton = true;
    // The timer dies with the answer, so that an answer no box used never
    // fires into a later test.
    std::unique_ptr<QTimer> timer;
    // Call this before the code that opens the box, since a modal box does not return until it is
    // answered. The handler keeps a pointer to this object, so an armed answer must stay where it
    // is and not be moved.
    void arm()
    {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // A zero timeout fires as soon as an event loop runs, which here is the loop the box
        // itself starts. Connecting after start() loses nothing, because the timeout is delivered
        // only by that loop.
        timer->start(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer is single-shot, so firing while no message box is up uses the answer up
            // and leaves the fields at their initial values.
            if (!box) return;
            title = box->windowTitle().toStdString();
            text = box->text().toStdString();
            buttons = static_cast<int>(box->buttons().size());
            defaultButton = box->defaultButton() != nullptr;
            // Closes the box and lets the builder go on. Everything wanted from the box has to be
            // read before this.
            box->accept();
        });
    }
};

// Looks up the code, runs its builder with stdout swallowed, and hands the widget to the caller,
// who must delete it. A null startup leaves the builder with the execution record alone.
ToolWindow build(const char* code, const std::shared_ptr<DataStore>& startup)
{
    const LaunchCodeTable::Builder builder = LaunchCodeTable::instance().find(code);
    // A non-fatal check, because GoogleTest's fatal ones need a function returning void. The early
    // return below then keeps an empty builder from being called.
    EXPECT_TRUE(builder) << code;
    if (!builder) return ToolWindow();
    testing::internal::CaptureStdout();
    ToolWindow tool = builder(startup);
    testing::internal::GetCapturedStdout();
    return tool;
}

// Shows the tool in its frame and saves a look at it when
// VELMORA_SCREENSHOT_DIR names a folder; the closed frame deletes the widget.
// False, leaving the widget to the caller, without the folder.
bool screenshot(const ToolWindow& tool, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    // An unset variable, an empty one and a missing widget all count as no screenshot, and the
    // caller still owns the widget.
    if (!dir || !*dir || !tool.widget) return false;
    MainWindow* window = ProgramEntry::tool_show(tool, ProgramEntry::titleSuffix());
    // Lets the window lay itself out and paint before it is grabbed.
    QApplication::processEvents();
    window->grab().save(QString(dir) + "/" + name + ".png");
    window->close();
    // Qt does not run deferred deletions in a plain processEvents() call, so they are delivered by
    // hand. The widget is gone when this returns true.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

}  // namespace

TEST(LaunchCodeTable, EveryCodeOpensItsToolWithTheTablesTitleAndIcon)
{
    std::vector<std::string> productCodes;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "Test_A" gives 0 and is left out, while "LCTest_" gives npos and is kept.
    for (const std::string& code : LaunchCodeTable::instance().codes())
        if (code.rfind("Test_", 0) != 0) productCodes.push_back(code);
    std::vector<std::string> expected;
    // The vectors are compared element by element, so a code that is added, dropped or moved in
    // the table fails here until kRows follows.
    for (const Row& r : kRows) expected.push_back(r.code);
    EXPECT_EQ(productCodes, expected);

    merge_create("North");
    swi_model_create("North", "Waves");
    gravity_project_create("FTG_1");
    // One record serves all rows: each tool picks out the keys it needs, and the merge, model and
    // gravity project named here were made just above.
    executionRecord_save({{"Merge_Name", "North"},
                          {"VelmoraPath", root()},
                          {"Name", "FTG_1"},
                          {"ModelName_SWI", "Waves"},
                          {"Velocity_Name", "V1"}});
    // Kept because the loop leaves the process with another application name, which is checked and
    // then undone after it.
    const QString appName = QCoreApplication::applicationName();
    // What each tool's opening and closing changed in the data root: nothing
    // but the program's own error reports and messages. A tool started on a
    // project its record names and that is not there makes it (each row:
    // the tool and that project's place); a row that no longer writes fails
    // below, so that it goes.
    struct StillWrites {
        // Matched exactly, so the exemption covers this tool and no other.
        const char* code;
        // A path prefix relative to the data root.
        const char* place;
    };
    const std::vector<StillWrites> stillWrites = {{"LCVelPickerWidget", "VelocityProjects/"}};
    // Returns the changes that count against a tool, empty when it behaved. With the row below, a
    // changed file under "VelocityProjects/" is forgiven for LCVelPickerWidget but reported for
    // LCVelmora.
    const auto changedByTheTool = [&](const char* code, const std::map<std::string, std::string>& before) {
        std::vector<std::string> changed;
        bool kept = false;
        for (const std::string& name : Tarnwick::Test::changedFiles(before, Tarnwick::Test::folderStates(root()))) {
            if (name.rfind("ErrorFiles/", 0) == 0 || name.rfind("IPC/", 0) == 0 || name.rfind("AppLockFiles/", 0) == 0)
                continue;
            const bool known = std::any_of(stillWrites.begin(), stillWrites.end(), [&](const StillWrites& w) {
                return std::string(code) == w.code && name.rfind(w.place, 0) == 0;
            });
            // Remembers that the exemption was used at least once during this tool's run.
            kept = kept || known;
            if (!known) changed.push_back(name);
        }
        const bool listed = std::any_of(stillWrites.begin(), stillWrites.end(),
                                        [&](const StillWrites& w) { return std::string(code) == w.code; });
        // An exempt tool that wrote nothing in its place gets this text as an entry, so the
        // comparison with an empty list fails and shows the reason.
        if (listed && !kept) changed.push_back("(writes nothing now: its row of the tools that still write can go)");
        return changed;
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.code);
        // Taken anew for each row, after the fixtures are in place, so neither they nor an earlier
        // tool's files are blamed on this one.
        const auto before = Tarnwick::Test::folderStates(root());
        // A new answer per row: its fields start blank and its timer ends with the row, so one
        // tool's box cannot be mistaken for another's.
        ModalAnswer answer;
        answer.arm();
        const ToolWindow tool = build(r.code, std::make_shared<DataStore>());
        ASSERT_TRUE(tool.widget);
        EXPECT_EQ(tool.widget->objectName().toStdString(), r.widget);
        EXPECT_EQ(tool.title.toStdString(), r.title);
        EXPECT_EQ(tool.icon.toStdString(), r.oxlark ? LaunchCodeTable::kOxlarkIcon : LaunchCodeTable::kProductIcon);
        // The refraction project is the one row expected to ask for fit.
        EXPECT_EQ(tool.fit, std::string(r.code) == "LCRefractionProject");
        if (std::string(r.code) == "LCCardovaneMergeWidget") {
            EXPECT_EQ(answer.title, "Cardovane merge creation application");
            EXPECT_EQ(answer.text, "This window is running in a separate executable.\nYou may open additional copies "
                                   "if needed");
            EXPECT_EQ(answer.buttons, 1);
            EXPECT_FALSE(answer.defaultButton);
        } else {
            EXPECT_TRUE(answer.title.empty()) << "no box but the merge tool's";
        }
        const std::string name = std::string("tool_") + r.code;
        // The code comparison comes first, so only these six tools reach screenshot(), and even
        // then a picture is taken only when the folder is set.
        const bool looked = (std::string(r.code) == "LCElastic2D" || std::string(r.code) == "LCRefractionProject" ||
                             std::string(r.code) == "LCSegyMapEditor" || std::string(r.code) == "LCVelPickerWidget" ||
                             std::string(r.code) == "LCStackCompareWidget" || std::string(r.code) == "LCVolumeEditorWidget") &&
                            screenshot(tool, name.c_str());
        // After a screenshot the frame has already deleted the widget, and deleting it again would
        // be a double free.
        if (!looked) delete tool.widget;
        // Finishes deletions still queued by the tool, so that anything written while closing is
        // on disk before the folder is compared.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(changedByTheTool(r.code, before), std::vector<std::string>{});
    }
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Velmora FTG modeling")
        << "the gravity tool scopes the process's settings";
    // A default-constructed QSettings takes its name from the application, so this shows that
    // settings opened now belong to the gravity tool.
    EXPECT_EQ(QSettings().applicationName().toStdString(), "Velmora FTG modeling");
    QCoreApplication::setApplicationName(appName);
    // No velocity project named: its window cannot open one, says so and
    // makes none.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(root() + "/VelocityProjects")));
    // Has a data root but no "Velocity_Name". The folder was removed first because the loop's run
    // of this tool wrote into it, which would spoil the emptiness check below.
    executionRecord_save({{"VelmoraPath", root()}});
    Tarnwick::Test::ScriptedAskScope ask;
    EXPECT_FALSE(build("LCVelPickerWidget", std::make_shared<DataStore>()).widget);
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Cannot open velocity analysis project / the record names no "
                                                         "velocity analysis project or data root"});
    std::vector<std::string> velocityProjects;
    VelmoraFileSystem::instance().dir_list(VelmoraAppData::root_path_of(root() + "/VelocityProjects"),
                                           velocityProjects);
    // The streamed operand is evaluated only when the check fails, so indexing the first element
    // never touches an empty vector.
    EXPECT_TRUE(velocityProjects.empty()) << velocityProjects[0];
}

// Opening a tool window and closing it leaves no folder or file in the data
// root: each is made by the first save that writes into it.
TEST(LaunchCodeTable, OpeningAndClosingAToolWritesNothingIntoTheRoot)
{
    const struct {
        const char* code;
        // Names directly under the data root, some of them folders and some files.
        std::vector<const char*> entries;
    } cases[] = {
        {"LCSegyMapEditor", {"Streams"}},
        {"LCWellCollectionWidget", {"WellCollection"}},
        {"LCStackViewer", {"Stacks"}},
        {"LCCardovaneProject", {"Streams", "CardovaneGuiOptions.bin"}},
        {"LCSegyPicker", {"Streams", "SegyPickerGuiOptions.bin"}},
    };
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        for (const char* entry : c.entries) {
            // An entry may be a folder or a file and may not exist at all, so both removals are
            // tried and their results dropped. Without this, leftovers of an earlier test would
            // fail the check below.
            static_cast<void>(fs.dir_remove(VelmoraAppData::root_path_of(root() + "/" + entry)));
            static_cast<void>(fs.file_remove(VelmoraAppData::root_path_of(root() + "/" + entry)));
        }
        const ToolWindow tool = build(c.code, std::make_shared<DataStore>());
        ASSERT_TRUE(tool.widget);
        // Deleted before the entries are looked at, so that a save made while the widget is torn
        // down is caught too.
        delete tool.widget;
        for (const char* entry : c.entries)
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root() + "/" + entry))) << entry;
    }
}

// A comparison project that cannot be opened shows "Cannot start app" and
// gives no window, which the program entry ends with exit code 1.
TEST(LaunchCodeTable, StackComparisonOfARefusedProjectOpensNoWindow)
{
    // The volume name steps out of the folder it is joined to: from a folder directly under the
    // root, "../x" lands on root()/x, the place checked at the end.
    executionRecord_save({{"Volume", "../x"}, {"VelmoraPath", root()}});
    ModalAnswer answer;
    answer.arm();
    Tarnwick::Test::Reports reports;
    const ToolWindow tool = build("LCStackCompareWidget", nullptr);
    EXPECT_FALSE(tool.widget);
    EXPECT_EQ(answer.title, "Cannot start app");
    EXPECT_EQ(answer.text, "Working directory must exist");
    // The refusal is reported exactly once, besides being shown in the box.
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/x")));
}

// Builds tools without a start-up record to show which values come from the execution record, then
// gives the velocity comparison a start-up record, and last removes the execution record to see
// what remains.
TEST(LaunchCodeTable, RowsAreBuiltFromTheRecordsTheyRead)
{
    const QString appName = QCoreApplication::applicationName();
    merge_create("South");
    swi_model_create("South", "Waves");
    gravity_project_create("FTG_2");
    // "Source" is set to "reread" on purpose-built ground: the velocity comparison further down
    // must not pick this value up.
    executionRecord_save({{"Merge_Name", "South"}, {"VelmoraPath", root()}, {"Name", "FTG_2"},
                          {"brellin_home", "/data/Brellin"}, {"Source", "reread"}, {"ModelName_SWI", "Waves"}});
    {
        const ToolWindow merge = build("LCRefractionProject", nullptr);
        // The cast gives null for any other widget type, so the check below tests the type as well
        // as that a window was built.
        auto* window = dynamic_cast<TabbedWindow*>(merge.widget);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->m_record->value_get("Merge_Name", ""), "South") << "the record read again";
        EXPECT_FALSE(window->m_split);
        EXPECT_EQ(merge.title.toStdString(), "Velmora - South");
        delete merge.widget;

        const ToolWindow swi = build("LCSWIMainWindow", nullptr);
        ASSERT_TRUE(dynamic_cast<SWI_MainWIndow*>(swi.widget));
        EXPECT_EQ(dynamic_cast<SWI_MainWIndow*>(swi.widget)->m_record->value_get("Merge_Name", ""), "South");
        delete swi.widget;

        // This tool shows its notice while being built, so the answer must be armed first or the
        // test would hang in the box.
        ModalAnswer answer;
        answer.arm();
        const ToolWindow cardovane = build("LCCardovaneMergeWidget", nullptr);
        ASSERT_TRUE(dynamic_cast<CardovaneMergeWidget*>(cardovane.widget));
        EXPECT_EQ(dynamic_cast<CardovaneMergeWidget*>(cardovane.widget)->m_home.text(), "/data/Brellin");
        delete cardovane.widget;

        const ToolWindow gravity = build("LCGravityProjectWidget", nullptr);
        auto* project = dynamic_cast<GravityProjectWidget*>(gravity.widget);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->m_project->m_name, "FTG_2");
        EXPECT_EQ(project->m_project->m_dataRoot.text(), root());
        delete gravity.widget;
        // The gravity window has changed the process's application name, and what follows should
        // run under the former one.
        QCoreApplication::setApplicationName(appName);
    }

    // The velocity comparison takes the start-up record's "Source".
    const std::vector<std::pair<const char*, const char*>> sources = {{"", "SEGY"}, {"Velocity", "Velocity"}};
    for (const auto& [source, expected] : sources) {
        auto startup = std::make_shared<DataStore>();
        // With no source given the key is left out altogether, and the widget must then show
        // "SEGY". The execution record still says "reread", so this also shows that its "Source"
        // is not used as a fallback.
        if (*source) startup->value_set("Source", source);
        const ToolWindow tool = build("LCVelocityCompareWidget", startup);
        ASSERT_TRUE(dynamic_cast<VelocityComparisonWidget*>(tool.widget));
        EXPECT_EQ(dynamic_cast<VelocityComparisonWidget*>(tool.widget)->m_source, expected);
        delete tool.widget;
    }

    // No execution record: empty home folder; a gravity project the record
    // does not name is refused and opens nothing. (The merge manager
    // refuses the merge "ERROR" and ends the process; its tests show that
    // in a child.)
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(root() + "/execution.data"));
    // The earlier answer was single-shot and is out of scope, so this box needs its own.
    ModalAnswer answer;
    answer.arm();
    const ToolWindow cardovane = build("LCCardovaneMergeWidget", nullptr);
    EXPECT_EQ(dynamic_cast<CardovaneMergeWidget*>(cardovane.widget)->m_home.text(), "");
    delete cardovane.widget;
    // Begins only now, so the reports it gathers are those of the gravity launch and not of the
    // merge tool before it.
    Tarnwick::Test::Reports reports;
    Tarnwick::Test::ScriptedAskScope ask;
    const ToolWindow gravity = build("LCGravityProjectWidget", nullptr);
    EXPECT_FALSE(gravity.widget);
    EXPECT_TRUE(reports.any("the record names no project or data root"));
    // Said in a box, not only reported.
    EXPECT_EQ(ask.ask->boxes(),
              std::vector<std::string>{"Cannot open gravity project / the record names no project or data root"});
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of("ERROR")));
    QCoreApplication::setApplicationName(appName);
}

// The surface-wave window opens only a model that exists in a merge that
// exists in a known data root, and makes nothing for one that does not
// (neither in the working folder nor in the root nor in the merge).
TEST(LaunchCodeTable, SurfaceWaveWindowOfNoMergeOrModelMakesNothing)
{
    merge_create("South");
    // Each record fails at a different point: no keys at all, a merge that does not exist, an
    // existing folder that is not the data root, and finally a valid root and merge with an
    // unknown model.
    const std::vector<std::map<std::string, std::string>> records = {
        {},
        {{"Merge_Name", "Ghost"}, {"VelmoraPath", root()}, {"ModelName_SWI", "Ripples"}},
        {{"Merge_Name", "South"}, {"VelmoraPath", root() + "/Merges"}, {"ModelName_SWI", "Ripples"}},
        {{"Merge_Name", "South"}, {"VelmoraPath", root()}, {"ModelName_SWI", "Ripples"}},
    };
    for (const auto& values : records) {
        SCOPED_TRACE(testing::PrintToString(values));
        // The first, empty set still saves a record file, one without keys, which differs from
        // having no record at all.
        executionRecord_save(values);
        // Both collectors live for one round, so the counts of one below are per launch.
        Tarnwick::Test::Reports reports;
        Tarnwick::Test::ScriptedAskScope ask;
        const ToolWindow swi = build("LCSWIMainWindow", nullptr);
        EXPECT_FALSE(swi.widget);
        EXPECT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        // Said in a box too.
        const auto boxes = ask.ask->boxes();
        // Fatal, because the next check indexes the first box.
        ASSERT_EQ(boxes.size(), 1u);
        // Only the start is compared, since the reason after the slash depends on the record.
        EXPECT_EQ(boxes[0].rfind("Cannot open surface-wave model / ", 0), 0u) << boxes[0];
        // These four places match the four records in order. With root()/Merges taken as the data
        // root, for example, a stray merge folder would appear as root()/Merges/Merges.
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of("ERROR")));
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Ghost")));
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Merges")));
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
            VelmoraAppData::root_path_of(root() + "/Merges/South/SWI/Ripples")));
    }
    // The box names the model that is not there.
    Tarnwick::Test::Reports reports;
    Tarnwick::Test::ScriptedAskScope ask;
    // Launches again from the last record of the loop, which is still on disk: merge "South",
    // model "Ripples".
    EXPECT_FALSE(build("LCSWIMainWindow", nullptr).widget);
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Cannot open surface-wave model / no surface-wave model "
                                                         "\"Ripples\" in the merge \"South\""});
}

// A gravity project is made by the new-project dialog only: a launch that
// names one that is not there opens no window, says so and makes none.
TEST(LaunchCodeTable, GravityWindowOfNoProjectMakesNone)
{
    // The data root is valid and a name is given, so the one thing lacking is the project itself.
    // The other tests make FTG_1 and FTG_2 in this root, hence a name they do not use.
    executionRecord_save({{"VelmoraPath", root()}, {"Name", "FTG_9"}});
    Tarnwick::Test::Reports reports;
    Tarnwick::Test::ScriptedAskScope ask;
    EXPECT_FALSE(build("LCGravityProjectWidget", nullptr).widget);
    EXPECT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Cannot open gravity project / no gravity project \"FTG_9\" "
                                                         "in the data root \"" + root() + "\""});
    // Looks for the project's own folder, as other projects may already lie beside it.
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/GravityProjects/FTG_9")));
}
