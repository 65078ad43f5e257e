/*
 * Runs the profile manager on collections written into a temporary data root, and checks both what
 * the window shows and what it leaves on disk. Profile and stack folders are written first,
 * because the window reads them when it opens or reloads. Modal dialogs are answered by handlers
 * queued beforehand in ModalAnswers, message boxes by a ScriptedAsk, and started jobs are caught
 * by a LaunchRecorder. These three must therefore be in place before the call that opens a dialog.
 * Window output is captured, and captures must not overlap.
 */
#include "qt/Stack/profilemanagerwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Installs a scripted asker for the life of the scope. The destructor installs none rather than
// the one before, so after an inner scope ends an outer one no longer receives questions.
struct AskScope {
    AskScope() : ask(std::make_shared<ScriptedAsk>()) { AskUser::install(ask); }
    ~AskScope() { AskUser::install(nullptr); }
    std::shared_ptr<ScriptedAsk> ask;
};

// Returned as a temporary, so the object is built in place in the caller. Naming it in a local
// first would need a copy or move of its QTemporaryDir, which cannot be copied. Shots get the IDs
// 1000 to 1002 and stations 2000 to 2002.
ProfileMerge surveyMerge()
{
    return ProfileMerge({{0, 0, 10}, {500, 0, 10}, {1000, 0, 10}}, {{0, 50, 10}, {500, 50, 10}, {1000, 50, 10}});
}

// Does its own stdout capture, so call it outside any other. The merge must outlive the window,
// since its temporary folder goes with it.
std::unique_ptr<ProfileManagerWidget> openManager(const ProfileMerge& m, const std::string& name)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<ProfileManagerWidget>(m.m_merge, name);
    testing::internal::GetCapturedStdout();
    return w;
}

std::string collections(const ProfileMerge& m)
{
    return m.m_merge->path_ProfileCollections().text();
}

// A profile folder written by its owner.
void writeProfile(const std::string& folder, const std::string& name, double x1, double y1, double x2, double y2)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder).child(name)));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Profile_New::create(name, VelmoraAppData::root_path_of(folder).child(name), x1, y1, x2, y2));
    testing::internal::GetCapturedStdout();
}

std::vector<std::string> names(const std::vector<std::shared_ptr<Profile_New>>& profiles)
{
    std::vector<std::string> v;
    for (const auto& p : profiles) v.push_back(p->m_name);
    return v;
}

std::vector<std::string> rows(QListWidget* list)
{
    std::vector<std::string> v;
    for (int i = 0; i < list->count(); ++i) v.push_back(list->item(i)->text().toStdString());
    return v;
}

// Plays one mouse drag in world coordinates: the handler sees the line first with Dragging set and
// then again with it cleared, which stands for the release that ends the line.
void drag(AddProfilesWidget& w, double x1, double y1, double x2, double y2)
{
    LineDragUIH& h = *w.m_lineUIH;
    h.m_startWorldX = x1;
    h.m_startWorldY = y1;
    h.m_endWorldX = x2;
    h.m_endWorldY = y2;
    h.Dragging = true;
    w.handleLineUIH(&h);
    h.Dragging = false;
    w.handleLineUIH(&h);
}

}  // namespace

// The collection folder is made; drawn lines longer than 100 become new
// profiles in the free numbers; Cancel and an empty OK write nothing.
TEST(ProfileManagerWidget, NewProfilesTakeTheFreeNumbers)
{
    ProfileMerge m = surveyMerge();
    const std::string folder = collections(m) + "/C";
    writeProfile(folder, "Profile_1", 0, -200, 1000, -200);
    writeProfile(folder, "Profile_3", 0, 300, 1000, 300);
    auto w = openManager(m, "C");
    EXPECT_EQ(w->m_path.text(), folder);
    // Number 2 is free between the two profiles on disk, and 4 is the next after them; the dialog
    // below has to fill the gap first.
    EXPECT_EQ(names(w->m_profiles), (std::vector<std::string>{"Profile_1", "Profile_3"}));
    EXPECT_EQ(w->objectName(), "ProfileManagerWidget");

    testing::internal::CaptureStdout();
    // Shot 1001 is the middle one. Killing it leaves 2 live shots and 3 live stations for the
    // dialog's map.
    EXPECT_TRUE(m.m_merge->geometry_kill_shots({1001}, true));
    testing::internal::GetCapturedStdout();
    ModalAnswers answers;
    std::vector<size_t> linesShown;
    // The dialog leaves room for its title bar on the screen (the test
    // screen is 800 high) and the panel keeps its width.
    int needed = 0, room = 0, panelWidth = 0;
    // Three answers for the three calls of add_new_profiles below, used in order: a drawn line
    // followed by Cancel, an OK with nothing drawn, and an OK with lines drawn.
    answers
        .then([&](QWidget* d) {
            // The larger of the layout's minimum and the set minimum, plus 40 for the title bar.
            // It is compared with the available screen height after the dialog is gone.
            needed = d->minimumSizeHint().expandedTo(d->minimumSize()).height() + 40;
            room = d->screen()->availableGeometry().height();
            panelWidth = d->findChild<AddProfilesWidget*>()->width();
            drag(*d->findChild<AddProfilesWidget*>(), 0, 0, 500, 0);
            ModalAnswers::reject()(d);
        })
        .ok()
        .ok([&](QWidget* d) {
            auto* panel = d->findChild<AddProfilesWidget*>();
            EXPECT_EQ(panel->m_existingProfiles.size(), 2u);
            EXPECT_EQ(panel->m_liveShots->row_count(), 2);
            EXPECT_EQ(panel->m_liveStations->row_count(), 3);
            // The limit itself is refused: a length of exactly 100 adds no line, 100.5 does. The
            // third drag is 300 by 400, so 500 long.
            drag(*panel, 0, 0, 100, 0);      // too short
            drag(*panel, 0, 0, 100.5, 0);    // long enough
            drag(*panel, 100, 100, 400, 500);
            // Four segments: the 2 existing profiles and the 2 accepted lines.
            linesShown.push_back(overlays<PR_LineSegment>(panel->m_plot).size());
            grab(*panel, "profile_manager_add_profiles", 800, 800);
        });
    testing::internal::CaptureStdout();
    w->add_new_profiles();
    w->add_new_profiles();
    // Checked between the second and third call: neither the cancelled line nor the empty OK has
    // added a profile.
    EXPECT_EQ(names(w->m_profiles).size(), 2u);
    w->add_new_profiles();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("AddProfilesWidget::handleLineUIH length 100\n"), std::string::npos);
    EXPECT_LE(needed, room);
    EXPECT_GE(panelWidth, 800);
    EXPECT_EQ(linesShown, (std::vector<size_t>{4u}));
    // New profiles are appended in the order drawn, not sorted into the list by number.
    EXPECT_EQ(names(w->m_profiles),
              (std::vector<std::string>{"Profile_1", "Profile_3", "Profile_2", "Profile_4"}));
    testing::internal::CaptureStdout();
    // Read again from its folder, so the end point checked below is the one written to disk and
    // not the window's copy. Profile_4 is the second accepted line, ending at (400, 500).
    Profile_New reopened("Profile_4", VelmoraAppData::root_path_of(folder).child("Profile_4"));
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(reopened.m_line->x2, 400.0);
    EXPECT_DOUBLE_EQ(reopened.m_line->y2, 500.0);
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/Profile_2/options.store")));
    EXPECT_TRUE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder + "/Profile_2/Stacks")));
    // Every profile is drawn on the map, black.
    EXPECT_EQ(w->m_mapWidget->m_extraOverlays.size(), 4u);
}

// Nearest by the segment, not its infinite line; the earlier one on a tie.
TEST(ProfileManagerWidget, NearestProfileBySegment)
{
    std::vector<std::shared_ptr<Profile_New>> profiles;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeProfile(folder, "A", 0, 0, 1000, 0);
    writeProfile(folder, "B", 0, 100, 1000, 100);
    writeProfile(folder, "C", 1500, 500, 1500, -500);
    testing::internal::CaptureStdout();
    for (const char* n : {"A", "B", "C"}) profiles.push_back(std::make_shared<Profile_New>(n, VelmoraAppData::root_path_of(folder).child(n)));
    testing::internal::GetCapturedStdout();
    struct Case {
        double x, y;
        int64_t expected;
    };
    // A lies on y = 0 and B on y = 100, so (500, 40) is 40 from A and 60 from B, and (500, 50) is
    // a tie that goes to A. The point (2000, 0) lies on A's line prolonged, but 1000 from A's end
    // and only 500 from C, so C wins.
    for (const Case& c : {Case{500, 40, 0}, Case{500, 60, 1}, Case{500, 50, 0}, Case{2000, 0, 2}})
        EXPECT_EQ(ProfileManagerWidget::nearestProfile(profiles, c.x, c.y), c.expected) << c.x << " " << c.y;
    // Without profiles there is no index to give, and the answer is -1.
    EXPECT_EQ(ProfileManagerWidget::nearestProfile({}, 0, 0), -1);
}

// A map click chooses a profile and fills the lists; selected stacks keep
// their order, lose duplicates and vanished folders on reload; the arrow
// keys stay inside the list; a stack of all 1.5 shows its power.
TEST(ProfileManagerWidget, StackListsKeysAndPower)
{
    ProfileMerge m = surveyMerge();
    const std::string folder = collections(m) + "/C";
    writeProfile(folder, "Profile_1", 0, 0, 1000, 0);
    const std::string stacks = folder + "/Profile_1/Stacks";
    testing::internal::CaptureStdout();
    // Made out of order, so that the list S1, s2, x expected below cannot come from the order of
    // creation.
    for (const char* n : {"s2", "S1", "x"}) {
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(stacks + "/" + n)));
        Profile_Stack_New s(n, VelmoraAppData::root_path_of(stacks + "/" + n), std::make_shared<Line>(0, 0, 1000, 0), 100.0, 100.0, 20, 4.0f);
        s.array_get("Stack")->fill(1.5f);
        // The wiggles take their positions from this header column, 0, 100, 200 and so on; the
        // axis column checked further down is this one.
        const int32_t distance = s.m_headers->column_add("Distance", ColumnType::Double);
        for (int64_t r = 0; r < s.m_headers->row_count(); ++r) s.m_headers->putDouble(uint64_t(r), distance, 100.0 * r);
        VELMORA_SETUP(s.save());
    }
    testing::internal::GetCapturedStdout();
    auto w = openManager(m, "C");

    auto empty = openManager(m, "Empty");
    // A click in a collection without profiles must leave no current profile rather than fail.
    empty->handleMapClick(10, 10);
    EXPECT_EQ(empty->m_currentProfile, nullptr);

    testing::internal::CaptureStdout();
    w->handleMapClick(500, 30);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(w->m_currentProfile, nullptr);
    // One overlay for the single profile and one more because it is now the chosen one.
    EXPECT_EQ(w->m_mapWidget->m_extraOverlays.size(), 2u);
    EXPECT_EQ(rows(w->m_listAvailable), (std::vector<std::string>{"S1", "s2", "x"}));
    testing::internal::CaptureStdout();
    // Each change of the current row adds that stack to the selected list. The rows alternate
    // because setting the same row again is no change to a QListWidget; going back to 0 is what
    // produces the duplicate S1.
    for (int r : {0, 1, 0}) w->m_listAvailable->setCurrentRow(r);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rows(w->m_listSelected), (std::vector<std::string>{"S1", "s2", "S1"}));

    // Keys: Right on the last stays there; Left on the first too; others nothing.
    testing::internal::CaptureStdout();
    // Row 2 is the last of the three selected stacks, so the next step right or down would leave
    // the list.
    w->m_listSelected->setCurrentRow(2);
    for (int key : {int(Qt::Key_Right), int(Qt::Key_Down)}) {
        w->m_keyClickUIH->Key = key;
        w->handleUIH_KeyClick(w->m_keyClickUIH.get());
        EXPECT_EQ(w->m_listSelected->currentRow(), 2);
    }
    w->m_keyClickUIH->Key = Qt::Key_Up;
    w->handleUIH_KeyClick(w->m_keyClickUIH.get());
    EXPECT_EQ(w->m_listSelected->currentRow(), 1);
    // A key that is no arrow must leave the row where Up has put it.
    w->m_keyClickUIH->Key = Qt::Key_A;
    w->handleUIH_KeyClick(w->m_keyClickUIH.get());
    EXPECT_EQ(w->m_listSelected->currentRow(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->m_currentStackName, "s2");
    // Row 1 is s2. Each sample is 1.5 and 1.5 * 1.5 = 2.25, a value that does not grow with the
    // number of samples.
    EXPECT_EQ(w->m_labelPower->text().toStdString(), "<font color=red>POWER = 2.250000</font>");
    ASSERT_EQ(bases<PR_Wiggles>(w->m_plot).size(), 1u);
    EXPECT_EQ(bases<PR_Wiggles>(w->m_plot)[0]->m_axisColumn, "Distance");
    grab(*w, "profile_manager");

    // With s2 gone from disk, the selected S1, s2, S1 shrink on reload to one S1: the vanished
    // name is dropped and the repeated one kept once.
    VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(stacks + "/s2"));
    w->reloadListOfStacks();
    EXPECT_EQ(rows(w->m_listAvailable), (std::vector<std::string>{"S1", "x"}));
    EXPECT_EQ(rows(w->m_listSelected), (std::vector<std::string>{"S1"}));
}

// "Delete all stacks on all profiles" asks first; "Yes" deletes every
// profile's stacks and says how many, leaving what is not a stack; with
// nothing to delete it says why.
TEST(ProfileManagerWidget, DeleteAllStacksAsksDeletesAndSaysHowMany)
{
    ProfileMerge m = surveyMerge();
    const std::string folder = collections(m) + "/C";
    writeProfile(folder, "Profile_1", 0, 0, 1000, 0);
    writeProfile(folder, "Profile_2", 0, 50, 1000, 50);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    testing::internal::CaptureStdout();
    // Name A occurs in both profiles, so the count of 3 is one of stack folders and not of
    // distinct names.
    for (const auto& [profile, name] : std::vector<std::pair<std::string, std::string>>{
             {"Profile_1", "A"}, {"Profile_1", "B"}, {"Profile_2", "A"}}) {
        const std::string stack = folder + "/" + profile + "/Stacks/" + name;
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(stack)));
        Profile_Stack_New s(name, VelmoraAppData::root_path_of(stack), std::make_shared<Line>(0, 0, 1000, 0), 100.0, 100.0, 20, 4.0f);
        VELMORA_SETUP(s.save());
    }
    testing::internal::GetCapturedStdout();
    // A folder among the stacks with no stack saved in it. It must neither be counted in the
    // question nor be deleted.
    const std::string notes = folder + "/Profile_1/Stacks/notes";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(notes)));
    // Looks at the disk on every call, so it can be asked again after each deletion.
    const auto stacksLeft = [&] {
        size_t n = 0;
        for (const char* p : {"Profile_1", "Profile_2"})
            for (const char* s : {"A", "B"})
                n += fs.dir_exists(VelmoraAppData::root_path_of(folder + "/" + p + "/Stacks/" + s)) ? 1 : 0;
        return n;
    };
    auto w = openManager(m, "C");
    auto empty = openManager(m, "Empty");
    AskScope scope;
    // Two answers for the first two calls. The third call finds no stacks and the fourth no
    // profiles, so both go straight to a message without asking.
    scope.ask->yesNo = {false, true};
    testing::internal::CaptureStdout();
    w->deleteAllStacks();
    EXPECT_EQ(stacksLeft(), 3u) << "No deletes nothing";
    w->deleteAllStacks();
    EXPECT_EQ(stacksLeft(), 0u);
    EXPECT_TRUE(fs.dir_exists(VelmoraAppData::root_path_of(notes))) << "only stacks go";
    w->deleteAllStacks();
    empty->deleteAllStacks();
    testing::internal::GetCapturedStdout();
    const std::string title = "Delete all stacks on all profiles";
    const std::string question = "Delete all 3 stacks of the 2 profiles of collection C?";
    std::vector<std::string> said;
    for (const Said& s : scope.ask->said) {
        EXPECT_EQ(s.title, title);
        said.push_back(s.kind + ": " + s.text);
    }
    // The whole conversation in order. Both questions name 3 stacks, which also shows that the
    // refusal before the second one had deleted nothing.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "question: " + question, "question: " + question, "message: Deleted 3 of 3 stacks.",
                        "message: Nothing was deleted: no profile of the collection holds a stack.",
                        "message: Nothing was deleted: the collection has no profiles."}));
}

// Without velocity sets the stack dialog is refused; with them OK stores
// the options record, starts it as the job and says so; the next opening
// shows the values stored.
TEST(ProfileManagerWidget, StackCreationDialogAndJob)
{
    ProfileMerge m = surveyMerge();
    auto w = openManager(m, "C");
    // The options lie beside the collection folders and not inside C, so the record has to name
    // its collection itself.
    const std::string options = collections(m) + "/StackCreation.options";
    {
        // This scope ends before the next asker is installed, so the refusal's box is not mixed
        // with those of the job started later.
        AskScope ask;
        w->stack();
        EXPECT_EQ(ask.ask->boxes(),
                  (std::vector<std::string>{"Cannot create stacks / Need to define a stacking velocity"}));
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(options)));
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10));
    EXPECT_TRUE(m.m_merge->velocity_create("VelB", 0.0f, 4.0f, 10));
    testing::internal::GetCapturedStdout();

    AskScope ask;
    LaunchRecorder launches;
    ModalAnswers answers;
    std::map<std::string, std::string> shown;
    const std::vector<std::string> labels = {"Stack prefix",       "Minimum offset (ft/m)", "Maximum offset (ft/m)",
                                             "Bin center spacing (ft/m)", "Bin radius (ft/m)", "Sample interval (ms)",
                                             "Maximum time (ms)"};
    // Clears the map first, so a second reading cannot pass on values left from an earlier dialog.
    auto read = [&](QWidget* d) {
        shown.clear();
        for (const std::string& l : labels) shown[l] = labeledControl<QLineEdit>(d, l.c_str())->text().toStdString();
        shown["Velocity"] = labeledControl<QComboBox>(d, "Velocity field")->currentText().toStdString();
    };
    answers.ok([&](QWidget* d) {
        // Read before the edits below, so shown holds the defaults of a first opening and not what
        // this answer types.
        read(d);
        setLabeledText(d, "Stack prefix", "First");
        chooseLabeled(d, "Velocity field", "VelB");
    });
    testing::internal::CaptureStdout();
    w->stack();
    testing::internal::GetCapturedStdout();
    const std::map<std::string, std::string> defaults = {
        {"Stack prefix", "PLEASE_EDIT"},   {"Minimum offset (ft/m)", "0"},  {"Maximum offset (ft/m)", "20000"},
        {"Bin center spacing (ft/m)", "100"}, {"Bin radius (ft/m)", "200"}, {"Sample interval (ms)", "4"},
        {"Maximum time (ms)", "2000"},      {"Velocity", "VelA"}};
    EXPECT_EQ(shown, defaults);
    EXPECT_EQ(ask.ask->boxes(),
              (std::vector<std::string>{"Stack creation started / The basemap will automatically reload when job done"}));
    const std::shared_ptr<DataStore> stored =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(options));
    ASSERT_NE(stored, nullptr);
    // The record is keyed by the dialog's field names and not by the labels. It holds the two
    // values typed, the defaults left alone, and the names by which the job finds its merge and
    // collection.
    const std::map<std::string, std::string> keys = {
        {"leName", "First"},        {"leMinOff", "0"},     {"leMaxOff", "20000"},
        {"leBinSpacing", "100"},    {"leRadius", "200"},   {"leDigi", "4"},
        {"leMaxTime", "2000"},      {"Velocity", "VelB"},  {"ClassName", "GenerateProfileStacks"},
        {"ProfileCollectionName", "C"}, {"Merge_Name", "P"}};
    for (const auto& [k, v] : keys) EXPECT_EQ(stored->value_get(k, "?"), v) << k;
    EXPECT_TRUE(stored->buffer_exists("Stream"));
    // Takes the launch out of the recorder, which matters for the later check that nothing more
    // was started.
    const std::vector<Launch> started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_NE(started[0].record, nullptr);
    EXPECT_EQ(started[0].record->value_get("ClassName", ""), "GenerateProfileStacks");

    // The second dialog is accepted unchanged, so what it shows must come from the stored options:
    // First and VelB instead of PLEASE_EDIT and VelA.
    answers.ok(read);
    testing::internal::CaptureStdout();
    w->stack();
    testing::internal::GetCapturedStdout();
    // Removes the second launch, so that launches.none() further down speaks for the third dialog
    // alone.
    launches.take(1);
    EXPECT_EQ(shown["Stack prefix"], "First");
    EXPECT_EQ(shown["Velocity"], "VelB");

    // A stored velocity field that is gone is shown missing, never replaced
    // by a listed one: OK refuses it on its field and starts nothing.
    stored->value_set("Velocity", "VelGone");
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(options), stored));
    AskScope gone;
    QString velocityShown;
    answers.then([&](QWidget* d) {
        velocityShown = labeledControl<QComboBox>(d, "Velocity field")->currentText();
        auto* dialog = qobject_cast<WidgetDialog*>(d);
        ASSERT_TRUE(dialog);
        // OK is refused here, so the dialog stays open and has to be cancelled afterwards;
        // otherwise its modal loop would not end and stack() would not return.
        dialog->handleAccept();
        EXPECT_FALSE(dialog->m_accepted);
        dialog->handleCancel();
    });
    testing::internal::CaptureStdout();
    w->stack();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(velocityShown, "VelGone (missing)");
    EXPECT_EQ(gone.ask->of("message"),
              std::vector<std::string>{"Velocity field / \"VelGone\" is no longer listed: choose one."});
    EXPECT_TRUE(launches.none());
    // The refused OK and the Cancel have left the stored name as it was, not replaced by VelA or
    // VelB.
    EXPECT_EQ(
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(options))->value_get("Velocity", ""),
        "VelGone");
}

// Options that cannot be stored are told once; the job starts with them all
// the same.
TEST(ProfileManagerWidget, StackOptionsThatCannotBeSavedAreTold)
{
    ProfileMerge m = surveyMerge();
    auto w = openManager(m, "C");
    const std::string options = collections(m) + "/StackCreation.options";
    testing::internal::CaptureStdout();
    VELMORA_SETUP(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10));
    testing::internal::GetCapturedStdout();
    AskScope ask;
    LaunchRecorder launches;
    ModalAnswers answers;
    answers.ok([](QWidget* d) { setLabeledText(d, "Stack prefix", "First"); });
    {
        // Keeps the options path from being written for as long as it lives. The block ends right
        // after the dialog, so the obstacle is gone before the checks.
        FileInTheWay way(options, true);
        testing::internal::CaptureStdout();
        w->stack();
        testing::internal::GetCapturedStdout();
    }
    const std::vector<std::string> told = ask.ask->boxes();
    ASSERT_EQ(told.size(), 2u);
    // rfind with position 0 matches only at the start, so this is a prefix test. The reason after
    // the colon comes from the system and is left open.
    EXPECT_EQ(told[0].rfind("Stack options not saved / The stack options could not be saved: cannot write " + options +
                                ": ",
                            0),
              0u)
        << told[0];
    EXPECT_EQ(told[1], "Stack creation started / The basemap will automatically reload when job done");
    EXPECT_EQ(launches.take(1).size(), 1u);
}

// Only the finished job of this merge in its data root and of this
// collection, whose summary there says so, reloads the lists, whichever host
// ran it.
TEST(ProfileManagerWidget, FinishedJobOfTheCollectionReloads)
{
    ProfileMerge m = surveyMerge();
    const std::string folder = collections(m) + "/C";
    writeProfile(folder, "Profile_1", 0, 0, 1000, 0);
    auto w = openManager(m, "C");
    testing::internal::CaptureStdout();
    // The click chooses Profile_1 while it has no stacks, which gives an empty list to start from.
    w->handleMapClick(0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(rows(w->m_listAvailable).empty());
    // The folder is made after the list was filled, so New can appear only through a reload. An
    // empty folder is enough, as the list goes by folders.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder + "/Profile_1/Stacks/New")));
    // An update without a record must be ignored.
    w->ipc_jobupdate(nullptr);
    QTemporaryDir otherRoot;
    // The summaries of two runs in the merge's data root, as their last
    // status messages name them.
    const auto summaryOf = [&](const std::string& collection) {
        // Writes the summary file of a finished run and returns what names it. Apart from the
        // collection the two runs are alike, so ofD differs from ofC just in whose run it
        // describes.
        DataStore run;
        run.value_set("ClassName", "GenerateProfileStacks");
        run.value_set("Merge_Name", "P");
        run.value_set("VelmoraPath", m.m_root);
        run.value_set("ProfileCollectionName", collection);
        return writeRunSummary(run, m.m_root);
    };
    const std::string ofC = summaryOf("C"), ofD = summaryOf("D");
    struct Case {
        const char* name;
        std::string merge, root, collection, status, summary;
        bool reloads;
    };
    // Each refused case departs in one value from the last, which reloads. That one must stay
    // last: once New is listed, a later case could no longer show that it had not reloaded.
    for (const Case& c : {Case{"still running", "P", m.m_root, "C", "Running", ofC, false},
                          Case{"other collection", "P", m.m_root, "D", "Finished", ofC, false},
                          Case{"other merge in this root", "Q", m.m_root, "C", "Finished", ofC, false},
                          Case{"same merge in another root", "P", otherRoot.path().toStdString(), "C", "Finished", ofC,
                               false},
                          Case{"no root", "P", "", "C", "Finished", ofC, false},
                          Case{"no summary", "P", m.m_root, "C", "Finished", "", false},
                          Case{"the summary of another collection's run", "P", m.m_root, "C", "Finished", ofD, false},
                          Case{"this merge and root", "P", m.m_root, "C", "Finished", ofC, true}}) {
        SCOPED_TRACE(c.name);
        auto r = std::make_shared<DataStore>();
        r->value_set("ClassName", "GenerateProfileStacks");
        r->value_set("Merge_Name", c.merge);
        // An empty root or summary is left out of the record altogether, so these cases test an
        // absent key and not an empty value.
        if (!c.root.empty()) r->value_set("VelmoraPath", c.root);
        r->value_set("ProfileCollectionName", c.collection);
        r->value_set("Status", c.status);
        // Set in each case, also in the one that reloads: the host must not decide.
        r->value_set("HostName", "elsewhere");
        if (!c.summary.empty()) r->value_set("SummaryFile", c.summary);
        w->ipc_jobupdate(r);
        EXPECT_EQ(rows(w->m_listAvailable), c.reloads ? std::vector<std::string>{"New"} : std::vector<std::string>{});
    }
}

// A collection name that cannot be one folder is reported once; nothing is
// created and the dialogs do nothing.
TEST(ProfileManagerWidget, RefusedCollectionNames)
{
    ProfileMerge m = surveyMerge();
    // Names that are empty, mean the folder itself or its parent, hold a separator or a colon, or
    // end in a control character: none can stand for one plain folder below the collections.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\\b"), std::string("a:b"), std::string("a\x01")}) {
        SCOPED_TRACE(name);
        // The reporter is shared by the whole program, so the count starts at zero for each name
        // and the single error below belongs to this window.
        ErrorReporter::instance().resetCount();
        auto w = openManager(m, name);
        EXPECT_EQ(ErrorReporter::instance().errorCount(), 1);
        EXPECT_FALSE(w->m_path.valid());
        AskScope ask;
        // No answers are queued; m_seen staying empty shows that neither call opened a dialog.
        ModalAnswers answers;
        w->add_new_profiles();
        w->stack();
        EXPECT_TRUE(answers.m_seen.empty());
        EXPECT_TRUE(ask.ask->said.empty());
    }
    // Looks in the parent of the collections after all names, so a folder created under another
    // spelling would show up too.
    EXPECT_TRUE(QDir(QString::fromStdString(collections(m))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Leaves no errors counted for the tests that run after this one.
    ErrorReporter::instance().resetCount();
}

// OK refuses a number the profile stacking job would replace by its default
// or a bound, and a prefix that cannot name the stacks' files: the dialog
// stays open with what was typed, says why under the field, and neither the
// options are written nor a job started.
TEST(ProfileManagerWidget, StackCreationRefusesValuesOnTheirField)
{
    ProfileMerge m = surveyMerge();
    auto w = openManager(m, "C");
    const std::string options = collections(m) + "/StackCreation.options";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10));
    testing::internal::GetCapturedStdout();
    struct Case {
        QString field, typed, said;  // `said` empty: the refusal's own wording
    };
    // Three wordings are covered: text that is no number is quoted back, a number out of range
    // gets the bounds, and an empty field is called empty. For instance a sample interval of 16
    // lies above the bound of 8.
    const std::vector<Case> cases = {
        {"Minimum offset (ft/m)", "abc",
         "\"Minimum offset (ft/m)\": \"abc\" does not fit: it takes a number from 0 to 100000."},
        {"Bin center spacing (ft/m)", "2", "\"Bin center spacing (ft/m)\" takes a number from 5 to 5000."},
        {"Bin radius (ft/m)", "", "\"Bin radius (ft/m)\" is empty: it takes a number from 10 to 5000."},
        {"Sample interval (ms)", "16", "\"Sample interval (ms)\" takes a number from 2 to 8."},
        {"Maximum time (ms)", "20000", "\"Maximum time (ms)\" takes a number from 200 to 10000."},
        {"Stack prefix", "a/b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        AskScope ask;
        LaunchRecorder launches;
        const auto ok = pressOkWith([&] { w->stack(); }, {{c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        // A field the dialog does not have gives a text that matches no typed value, so a changed
        // label fails here instead of throwing from at().
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        const std::vector<std::string> said = ask.ask->of("message");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind(c.field.toStdString() + " / ", 0), 0u) << said[0];
        if (!c.said.isEmpty()) EXPECT_EQ(said[0], c.field.toStdString() + " / " + c.said.toStdString());
        EXPECT_TRUE(launches.none());
        // Holds for each case because none of them gets as far as writing; one accepted OK would
        // leave the file for those that follow.
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(options)));
    }

    // A stream item's number the panel refuses: the job would run the stream
    // without it, so OK refuses too and the dialog stays.
    AskScope ask;
    LaunchRecorder launches;
    // Starts as true so that the test fails if the handler never runs or stops early: an ASSERT
    // inside the lambda leaves just the lambda, not the test.
    bool closed = true;
    ModalAnswers answers;
    answers.then([&](QWidget* w) {
        auto* d = qobject_cast<WidgetDialog*>(w);
        ASSERT_TRUE(d);
        auto* streams = d->findChild<StreamEditorWidget*>();
        ASSERT_TRUE(streams);
        // The item gets an empty record of its own but the editor's shared data, and joins the
        // sequence before its panel is used, as an item of the stream would.
        auto item = std::make_shared<StreamItem_UI_STA_LTA>(streams->m_sharedData, std::make_shared<DataStore>());
        streams->m_sequence->append(item);
        auto* edit = labeledControl<QLineEdit>(item->editorWidget(), "Short window (ms)");
        ASSERT_TRUE(edit);
        edit->setText("abc");
        d->handleAccept();
        // Taken before the Cancel below, which closes the dialog in any case and would hide
        // whether OK had done so.
        closed = d->m_accepted || !d->isVisible();
        EXPECT_EQ(edit->text(), "abc");
        d->handleCancel();
    });
    testing::internal::CaptureStdout();
    w->stack();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(closed);
    const std::vector<std::string> said = ask.ask->of("message");
    // One message, headed by the stream item's own field label, and no launch: the refusal comes
    // from the panel inside the dialog and stops the whole OK.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Short window (ms) / ", 0), 0u) << said[0];
    EXPECT_TRUE(launches.none());
}
