/*
 * Drives the stack manager widget against a small merge on disk and checks what it shows, what it
 * stores and which jobs it starts. The fixture writes the stacks first and builds the widget
 * afterwards, because the widget's first entry already reads one of them. The tests then set
 * widget state, call the handlers directly and look at the entries, at the files in the merge's
 * Stacks folder and at the recorded launches. Dialogs are answered by scripted helpers that have
 * to exist before the handler that opens the dialog is called.
 */
#include "qt/Stack/stackmanagerwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/stack_old.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A legacy stack in the merge: 3 samples, a "Fold" grid, one version "Amp"
// (2 x 2 nodes, every node live).
void writeStack(const ProfileMerge& m, const std::string& name)
{
    const std::string folder = m.m_folder + "/Stacks/" + name;
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    // The sample count stored here has to agree with the third dimension of the volume written
    // below, which is 3 as well.
    d->value_set_int("m_sampleCount", 3);
    d->value_set_double("m_digi", 2.0);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile), d));
    Partial3D_Float amp(2, 2, 3);
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            // Each trace carries its own node indices, so node (1, 0) holds 1, 1, 0. The leading 1
            // keeps the trace of node (0, 0) from being all zeros.
            const float v[3] = {1.0f, float(ix), float(iy)};
            amp.set_trace(ix, iy, v);
        }
    auto b = std::make_shared<Buffer>(256);
    // The count comes first, then the name and the volume of that one version. A second version
    // would need a count of 2 and its own name and volume behind this one.
    b->putInt32(1);
    b->putStdString("Amp");
    amp.serialize(b);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/threed.data"), b, true));
    // Its model grid and grids, as every model folder keeps them.
    testing::internal::CaptureStdout();
    {
        // The stack is opened from the folder just written, so the description and threed.data
        // must be in place before this point. Its grid and grids are then saved back into the same
        // folder. The two tables stay empty.
        Stack_Old stack(VelmoraAppData::root_path_of(folder), std::make_shared<Table>("Shot", 0),
                        std::make_shared<Table>("Station", 0));
        // The second save runs only if the first one succeeded, so a failure of either makes the
        // whole condition false.
        VELMORA_SETUP(stack.grid()->save(VelmoraAppData::root_path_of(folder + "/ModelGrid")) && stack.grids_save());
    }
    testing::internal::GetCapturedStdout();
}

// Gives each test its own merge with the stacks "B" and "Stack" and a widget that has one entry.
// The order of the names matters to the tests: "B" sorts first, so an entry showing "Stack" shows
// that it was picked on purpose.
struct ManagerFixture : ::testing::Test {
    ManagerFixture() : m({{0, 0, 10}, {500, 0, 10}}, {{0, 50, 10}, {500, 50, 10}})
    {
        for (const char* name : {"B", "Stack"}) writeStack(m, name);
        testing::internal::CaptureStdout();
        w = std::make_unique<StackManagerWidget>(m.m_merge);
        testing::internal::GetCapturedStdout();
    }
    // Runs f and throws away what it prints. Google Test allows one stdout capture at a time, so f
    // must not call quietly again, nor writeStack, which captures by itself. An ASSERT inside f
    // leaves only f, and the test goes on after it.
    void quietly(const std::function<void()>& f)
    {
        testing::internal::CaptureStdout();
        f();
        testing::internal::GetCapturedStdout();
    }
    // Declared before the widget so that it is destroyed after it: the widget works on m_merge
    // until its own end.
    ProfileMerge m;
    std::unique_ptr<StackManagerWidget> w;
};

}  // namespace

// Covers both ways to change the selection, stepping by key and choosing a radio button, including
// steps and indices that have to leave it alone.
TEST_F(ManagerFixture, FirstEntrySelectsStackAndArrowKeysStopAtTheEnds)
{
    ASSERT_EQ(w->m_entries.size(), 1u);
    EXPECT_EQ(w->m_selected, 0);
    EXPECT_EQ(w->m_entries[0]->m_comboStack->currentText(), "Stack");
    EXPECT_EQ(w->m_entries[0]->m_version, "Amp");
    EXPECT_TRUE(w->m_entries[0]->m_radio->isChecked());
    // A lone entry: no step either way.
    EXPECT_FALSE(w->stepSelection(Qt::Key_Up));
    EXPECT_FALSE(w->stepSelection(Qt::Key_Down));

    // Two more entries make three, with indices 0 to 2, so there is a middle one with a neighbour
    // on both sides.
    quietly([&] {
        w->addEntry();
        w->addEntry();
    });
    EXPECT_EQ(w->m_entries[1]->m_comboStack->currentText(), "B");  // only the first picks "Stack"
    // Starts the table below in the middle. From 1, Up goes to 0 and a second Up stays there. Two
    // Downs reach 2, a third stays, and Left is not a stepping key at all. The rows depend on each
    // other, so a row added in between shifts the expected index of those after it.
    quietly([&] { w->handleRadio(1); });
    const struct {
        int key;
        bool moved;
        int selected;
    } steps[] = {{Qt::Key_Up, true, 0},    {Qt::Key_Up, false, 0},   {Qt::Key_Down, true, 1},
                 {Qt::Key_Down, true, 2},  {Qt::Key_Down, false, 2}, {Qt::Key_Left, false, 2}};
    for (const auto& s : steps) {
        bool moved = false;
        quietly([&] {
            // The key is set in the handler object as well as passed as the argument, so the step
            // cannot depend on a key left over from the previous row.
            w->m_inlineKeyUIH->Key = s.key;
            moved = w->stepSelection(s.key);
        });
        EXPECT_EQ(moved, s.moved) << s.key;
        EXPECT_EQ(w->m_selected, s.selected);
        // Exactly one radio button may be checked, the one of the selected entry, also after a
        // step that was refused.
        for (size_t i = 0; i < w->m_entries.size(); ++i)
            EXPECT_EQ(w->m_entries[i]->m_radio->isChecked(), int(i) == s.selected);
    }
    // With three entries, index 7 is out of range. The call must be ignored and not clamped or
    // wrapped, so entry 2 stays selected.
    quietly([&] { w->handleRadio(7); });  // no such entry
    EXPECT_EQ(w->m_selected, 2);
}

// A stack with a damaged part is not shown, and its user is told once
// which file; one whole again shows.
TEST_F(ManagerFixture, ADamagedStackIsToldOnceAndNotShown)
{
    const std::string horizons = m.m_folder + "/Stacks/B/horizons.data";
    // The first number is not the magic value the horizon reader expects, which is what the
    // message checked below reports.
    auto b = std::make_shared<Buffer>(16);
    b->putInt32(12345);
    b->putInt32(1000);
    b->putInt32(0);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(horizons), b, true));
    // The reference stays good for the whole test because no entry is added or removed here.
    SMW_Stack& entry = *w->m_entries[0];
    // The same damaged stack is chosen twice. Each pass has its own ModalAnswers, so m_seen starts
    // empty: the first pass must see one message, the second none, while the entry has to stay
    // empty both times.
    for (int time = 0; time < 2; ++time) {
        ModalAnswers answers;
        quietly([&] {
            entry.m_comboStack->selectText("B");
            entry.handleComboStack();
        });
        EXPECT_FALSE(entry.m_stack);
        // The entry showed "Stack" with version "Amp" before. Nothing of that may remain once "B"
        // fails to open, or the user would see a version that belongs to another stack.
        EXPECT_EQ(entry.m_comboVersion->count(), 0);
        EXPECT_TRUE(entry.m_version.empty());
        ASSERT_EQ(answers.m_seen.size(), time == 0 ? 1u : 0u) << "told once";
        if (time == 0) {
            EXPECT_EQ(answers.m_seen[0].title, "Cannot open stack");
            EXPECT_TRUE(answers.m_seen[0].text.contains("horizons.data is not a horizon file (bad magic)"))
                << answers.m_seen[0].text.toStdString();
        }
    }
    // Deleting the file repairs the stack, since a stack without a horizon file is valid. The
    // selection is still "B", so the handler has to try the folder again and must not rely on the
    // earlier failure.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(horizons)));
    ModalAnswers answers;
    quietly([&] { entry.handleComboStack(); });
    EXPECT_TRUE(entry.m_stack);
    EXPECT_EQ(entry.m_version, "Amp");
    EXPECT_TRUE(answers.m_seen.empty());
}

TEST_F(ManagerFixture, MapClickSnapsEveryEntryToTheNearestNode)
{
    // The new entry shows "B" while the first shows "Stack". Both were written in the same way, so
    // the grid of the first entry serves to check the two of them.
    quietly([&] { w->addEntry(); });
    const std::shared_ptr<ModelGrid> g = w->m_entries[0]->m_stack->grid();
    ASSERT_TRUE(g);
    const double s = g->nodeSpacingH();
    for (const auto& [along, node] : std::vector<std::pair<double, int32_t>>{{-1.6, -1}, {-0.6, 0}, {0.4, 0}, {0.6, 1}}) {
        // The click is given in node units along the first axis and turned into world coordinates
        // by the grid itself, so the test does not depend on where the grid lies or how it is
        // turned. A click at 0.4 selects node 0, one at 0.6 selects node 1.
        w->m_mapClickUIH->WorldX = g->nodeX(along, 0.0);
        w->m_mapClickUIH->WorldY = g->nodeY(along, 0.0);
        quietly([&] { w->handleMapUIH_MouseClick(w->m_mapClickUIH.get()); });
        for (const auto& e : w->m_entries) {
            EXPECT_EQ(e->m_i, node) << along;
            EXPECT_EQ(e->m_j, 0) << along;
            // The entry must take the position of the node and not that of the click. The
            // tolerance is a millionth of the node spacing, far below the distance of 0.4 spacings
            // between the closest click and its node.
            EXPECT_NEAR(e->m_x, g->nodeX(node, 0), 1e-6 * s);
            EXPECT_NEAR(e->m_y, g->nodeY(node, 0), 1e-6 * s);
            // Both sections through the node must exist after each click, for every entry and not
            // just the selected one.
            ASSERT_TRUE(e->m_processedInline) << along;
            ASSERT_TRUE(e->m_processedCrossline) << along;
        }
    }
    grab(*w, "stackmanager");
}

TEST_F(ManagerFixture, StackGenerationRemembersItsValuesAndLaunchesTheJob)
{
    const std::string stacks = m.m_folder + "/Stacks";
    {
        // Without a velocity set the request ends in a message and no launch. The block ends the
        // recorder before the next one is created for the runs that do start.
        ScriptedAskScope ask;
        LaunchRecorder launches;
        quietly([&] { w->handleNewStack(); });
        EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Cannot stack / The merge has no velocity sets"});
        EXPECT_TRUE(launches.take(1, 300).empty());
    }
    quietly([&] { EXPECT_TRUE(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10)); });

    const std::vector<std::string> labels = {"Stack name", "Start time (ms)", "Sample interval (ms)", "Sample count"};
    std::vector<std::string> shown;
    // Reads the four fields in the order of the labels. The list is cleared first because the same
    // lambda serves both dialogs, and the second reading must not be appended to the first.
    auto read = [&](QWidget* d) {
        shown.clear();
        for (const std::string& l : labels) shown.push_back(labeledControl<QLineEdit>(d, l.c_str())->text().toStdString());
    };
    LaunchRecorder launches;
    ModalAnswers answers;
    // The answer runs while the dialog is open, so the defaults have to be read before the new
    // texts replace them.
    answers.ok([&](QWidget* d) {
        read(d);
        setLabeledText(d, "Stack name", "Brute");
        setLabeledText(d, "Sample count", "500");
    });
    quietly([&] { w->handleNewStack(); });
    EXPECT_EQ(shown, (std::vector<std::string>{"Stackname", "0", "4", "275"}));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(stacks + "/StackCreation.stream")));
    // Two separate results are checked from here on: the options file, from which the next dialog
    // is filled, and the launch record, from which the job gets its values. The velocity was not
    // touched in the dialog, so "VelA" is the preset choice.
    const auto stored = fs().dataStore_read(VelmoraAppData::root_path_of(stacks + "/StackCreation.options"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value_get("leName", ""), "Brute");
    EXPECT_EQ(stored->value_get("Velocity", ""), "VelA");
    const std::vector<Launch> started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(started[0].record);
    DataStore& r = *started[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "CreateStack");
    EXPECT_EQ(r.value_get("Merge_Name", ""), "P");
    EXPECT_EQ(r.value_get("VelmoraPath", ""), m.m_root);
    EXPECT_EQ(r.value_get("leNumSamp", ""), "500");
    EXPECT_TRUE(r.value_exists("User"));
    ASSERT_TRUE(r.buffer_exists("Stream"));
    const auto stream = r.buffer_get("Stream");
    // Two 32-bit numbers are read at offsets 0 and 4, so the stream needs at least 8 bytes before
    // that is allowed.
    ASSERT_TRUE(stream && stream->length() >= 8);
    EXPECT_EQ(stream->getInt32At(0), 3343366);
    EXPECT_EQ(stream->getInt32At(4), 1000);

    // This time the fields are read and accepted unchanged. Name and sample count come back as
    // typed, "Brute" and "500", and the two untouched fields keep "0" and "4".
    answers.ok(read);
    quietly([&] { w->handleNewStack(); });
    launches.take(1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Brute", "0", "4", "500"}));
}

// Options that cannot be stored are told once; the job starts with them all
// the same.
TEST_F(ManagerFixture, StackOptionsThatCannotBeSavedAreTold)
{
    const std::string options = m.m_folder + "/Stacks/StackCreation.options";
    quietly([&] { VELMORA_SETUP(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10)); });
    ScriptedAskScope ask;
    LaunchRecorder launches;
    ModalAnswers answers;
    answers.ok([](QWidget* d) { setLabeledText(d, "Stack name", "Brute"); });
    {
        // Occupies the path of the options file so that saving fails. It is limited to this block,
        // and the dialog has to be run inside it.
        FileInTheWay way(options, true);
        quietly([&] { w->handleNewStack(); });
    }
    const std::vector<std::string> told = ask.ask->boxes();
    ASSERT_EQ(told.size(), 1u);
    // With a start position of 0, rfind matches only at the beginning, so this tests for a prefix.
    // The reason after the last colon is left open because it depends on the system.
    EXPECT_EQ(told[0].rfind("Stack options not saved / The stack options could not be saved: cannot write " + options +
                                ": ",
                            0),
              0u)
        << told[0];
    EXPECT_EQ(launches.take(1).size(), 1u);
}

// A finished job of this merge (a stack generation) lists the new stack in
// every entry; jobs of another merge or of another data root do not.
TEST_F(ManagerFixture, AFinishedJobOfThisMergeListsTheNewStack)
{
    quietly([&] { w->addEntry(); });
    // The first entry starts on "Stack". Moving it to "B" makes the last check of the test
    // meaningful, since a refresh that fell back to the preferred name would be noticed.
    w->m_entries[0]->m_comboStack->setCurrentIndex(w->m_entries[0]->m_comboStack->findText("B"));
    // Written after the widget has filled its lists, so the entries still count 2 until a finished
    // job makes them look again.
    writeStack(m, "New");
    QTemporaryDir otherRoot;
    const std::string merge = m.m_merge->mergeName(), root = m.m_merge->projectPath();
    struct Case {
        std::string merge, root;
        bool summary;  // the run's summary is in the merge's data root
        int listed;
    };
    // Each of the first three cases breaks one condition: another merge, another data root, no
    // summary. The case that meets them all must come last, because the lists hold 3 names from
    // then on and an ignored job could no longer be told from an accepted one.
    for (const Case& c : {Case{"Other", root, true, 2}, Case{merge, otherRoot.path().toStdString(), true, 2},
                          Case{merge, root, false, 2}, Case{merge, root, true, 3}}) {
        SCOPED_TRACE(c.merge + " " + c.root + (c.summary ? "" : " without summary"));
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", "GenerateProfileStacks");
        record->value_set("Merge_Name", c.merge);
        record->value_set("VelmoraPath", c.root);
        // The summary goes to this merge's root even when the record names the other root, so in
        // that case the root in the record is the only thing that differs.
        if (c.summary) writeRunSummary(*record, root);
        // The counts are read straight after the signal, so the lists have to be refreshed before
        // the emit returns.
        quietly([&] { Q_EMIT IPC_Receiver::instance()->ipc_jobfinished(record); });
        for (const auto& e : w->m_entries) EXPECT_EQ(e->m_comboStack->count(), c.listed);
    }
    // The stack chosen in the first entry stays chosen.
    EXPECT_EQ(w->m_entries[0]->m_comboStack->currentText(), "B");
}

namespace {

// Accepts every job class but one. It is a plain function because its address is handed over as
// the check.
bool noCreateStack(const std::string& className) { return className != "CreateStack"; }

}  // namespace

// A program whose job table has no "CreateStack" starts no process for it:
// the values are remembered as always and the user is told.
TEST_F(ManagerFixture, StackGenerationTheProgramCannotRunIsRefusedWithAMessage)
{
    const std::string stacks = m.m_folder + "/Stacks";
    quietly([&] { EXPECT_TRUE(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10)); });
    // The check is static and would outlive this test, so it is reset right after the dialog. No
    // ASSERT may be placed between the two calls, as a failing one would return early and leave
    // the check in force for later tests.
    Tools_Qt::jobClassCheck_set(&noCreateStack);
    ScriptedAskScope ask;
    LaunchRecorder launches;
    ModalAnswers answers;
    answers.ok([](QWidget* d) { setLabeledText(d, "Stack name", "Brute"); });
    quietly([&] { w->handleNewStack(); });
    Tools_Qt::jobClassCheck_set(nullptr);
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Job not started / This run is not available: the program "
                                                         "has no job \"CreateStack\"."});
    EXPECT_TRUE(launches.none());
    EXPECT_EQ(launchRecordsLeft(), std::vector<std::string>{});
    const auto stored = fs().dataStore_read(VelmoraAppData::root_path_of(stacks + "/StackCreation.options"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value_get("leName", ""), "Brute");
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(stacks + "/StackCreation.stream")));
}

// OK refuses a start time, sample interval or sample count that the stack
// jobs would replace: the dialog stays open with what was typed, says why
// under the field, and neither the options nor the stream are written, nor
// a job started.
TEST_F(ManagerFixture, StackGenerationRefusesNumbersOnTheirField)
{
    const std::string stacks = m.m_folder + "/Stacks";
    quietly([&] { EXPECT_TRUE(m.m_merge->velocity_create("VelA", 0.0f, 4.0f, 10)); });
    struct Case {
        QString field, typed, said;
    };
    // One row for each way to fail: no number at all, a number below the range (0 is less than 2)
    // and a fraction where a whole number is needed.
    const std::vector<Case> cases = {
        {"Start time (ms)", "abc", "\"Start time (ms)\": \"abc\" is not a number."},
        {"Sample interval (ms)", "0", "\"Sample interval (ms)\" takes a number from 2 to 8."},
        {"Sample count", "27.5", "\"Sample count\": \"27.5\" is not a whole number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // Messages and launches are collected anew for each case, so exactly one message is
        // expected: the other fields hold acceptable values and must not complain.
        ScriptedAskScope scope;
        LaunchRecorder launches;
        const auto ok = pressOkWith([&] { w->handleNewStack(); }, {{c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        // The lookup is guarded because at() throws for a missing key. The placeholder turns a
        // renamed field into a readable failure.
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
        EXPECT_TRUE(launches.none());
        // The fixture's merge is new and no dialog has succeeded in it, so a file found here was
        // written by a refused OK.
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(stacks + "/StackCreation.options")));
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(stacks + "/StackCreation.stream")));
    }
}
