/*
 * Opens the merge manager window on small merges and works it as a user would, walking its tabs
 * and triggering menu actions found by their text. Answers to modal forms are queued in
 * ModalAnswers before an action is triggered, because the forms run inside trigger(). The effects
 * are then read from the forms seen, the signals and tables of the Program_Merge shared with the
 * window, the files on disk and the recorded launches. The QC start is tested twice: once by its
 * launch record, and once as a real child whose finished message the test passes to
 * ipc_jobfinished itself. Each test uses merge names of its own.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/MergeManager/mergeinformationwidget.h"
#include "qt/MergeManager/noteswidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The action of that text anywhere in the button's menu.
QAction* actionOf(QPushButton* button, const QString& text)
{
    // Callers trigger the result without checking it, so the text they pass must match a menu
    // entry exactly.
    if (!button || !button->menu()) return nullptr;
    // findChildren goes by ownership and misses an action that a submenu shows but another object
    // owns. The second loop therefore reads what each submenu lists.
    for (QAction* action : button->menu()->findChildren<QAction*>())
        if (action->text() == text) return action;
    for (QMenu* sub : button->menu()->findChildren<QMenu*>())
        for (QAction* action : sub->actions())
            if (action->text() == text) return action;
    return nullptr;
}

// One string for each entry of m_seen, in its order: the title alone, such as "Import ASCII data",
// or "title / text" when there is a text, such as "Cannot update / There is no polygon yet...".
std::vector<std::string> seenOf(const ModalAnswers& answers)
{
    std::vector<std::string> out;
    for (const auto& s : answers.m_seen)
        out.push_back((s.title + (s.text.isEmpty() ? QString() : " / " + s.text)).toStdString());
    return out;
}

}  // namespace

// Every page of the information tab and the notes tab, with its plots and
// labels, is readable on a large and on a small screen.
TEST(TabbedWindowInformation, PagesReadableOnLargeAndSmallScreens)
{
    auto window = windowOn("Info_Screens");
    // The cast gives null if the first tab holds another widget type, and the assertion then stops
    // the test before `info` is used.
    auto* info = qobject_cast<MergeInformationWidget*>(window->m_tabMain->widget(0));
    ASSERT_TRUE(info);
    {
        // The split window lives only in this block and is gone before the pages of the other
        // window are walked.
        auto split = windowOn("Info_Screens_Split", false, Hdr::Shot, true);
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE("split " + std::to_string(screen.width()));
            EXPECT_EQ(unreadableParts(*split, screen), std::vector<std::string>());
        }
        screenshot(*split, "merge_manager_split", kSmallScreen.width(), kSmallScreen.height());
    }
    for (int main = 0; main < window->m_tabMain->count(); ++main) {
        window->m_tabMain->setCurrentIndex(main);
        // Only main tab 0 has inner pages. With n of them and a single Notes tab beside it, the
        // loops make n + 1 rounds.
        const int pages = main == 0 ? info->m_tabs->count() : 1;
        for (int page = 0; page < pages; ++page) {
            // A tab widget shows just its current page, so both the main tab and the inner page
            // are selected before anything is measured or drawn.
            if (main == 0) info->m_tabs->setCurrentIndex(page);
            SCOPED_TRACE(window->m_tabMain->tabText(main).toStdString() + " / " +
                         (main == 0 ? info->m_tabs->tabText(page).toStdString() : std::string()));
            for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                SCOPED_TRACE(screen.width());
                // Comparing with an empty list, not a count, makes a failure print which parts are
                // unreadable.
                EXPECT_EQ(unreadableParts(*window, screen), std::vector<std::string>());
            }
            // Main tab 0 with page 2 gives "merge_manager_0_2". The temporary string lives until
            // the call returns, so its c_str() stays valid throughout.
            screenshot(*window, ("merge_manager_" + std::to_string(main) + "_" + std::to_string(page)).c_str(),
                       kSmallScreen.width(), kSmallScreen.height());
        }
    }
}

// The order matters beyond the looks: other tests here take widget(0) as the information page.
TEST(TabbedWindowInformation, InformationAndNotesPagesOpenFirst)
{
    auto window = windowOn("Info_Pages");
    EXPECT_EQ(window->m_tabMain->tabText(0), "Information");
    EXPECT_TRUE(qobject_cast<MergeInformationWidget*>(window->m_tabMain->widget(0)));
    EXPECT_EQ(window->m_tabMain->tabText(1), "Notes");
    EXPECT_TRUE(qobject_cast<NotesWidget*>(window->m_tabMain->widget(1)));
}

TEST(TabbedWindowInformation, DatabaseMenuRunsTheGridPolygonAndEditorForms)
{
    auto window = windowOn("Info_Database");
    const auto merge = window->merge();
    QSignalSpy modified(merge.get(), &Program_Merge::signal_database_modified);
    QSignalSpy gridModified(merge.get(), &Program_Merge::signal_grid_modified);
    ModalAnswers answers;
    // One answer for each of the four forms, in the order in which they open; only the grid form
    // is accepted. The polygon entry ends in a notice, for which no answer is queued.
    answers.ok().cancel().cancel().cancel();
    actionOf(window->m_btnDatabase, "Project grid - define using angle and bin size")->trigger();
    actionOf(window->m_btnDatabase, "Import ASCII file")->trigger();
    actionOf(window->m_btnDatabase, "Open imported ASCII data manager")->trigger();
    actionOf(window->m_btnDatabase, "Open SQLite geometry database editor")->trigger();
    actionOf(window->m_btnDatabase, "Polygon edit - set constant inside")->trigger();
    // The imported data manager and the geometry editor open forms with the same title, which is
    // why it appears twice in a row.
    EXPECT_EQ(seenOf(answers),
              (std::vector<std::string>{"Define project grid", "Import ASCII data", "SQLite database editor",
                                        "SQLite database editor", "Cannot update / "
              "There is no polygon yet: on a map of the merge, choose the mouse action \"Define polygon\" (its Options tab), click the polygon's corners and double-click to close it."}));
    EXPECT_EQ(gridModified.count(), 1);
    // The accepted form must change the grid of the merge in memory as well as write grid.csv,
    // which is read back below and must hold four lines.
    EXPECT_EQ(merge->model_grid()->nodeSpacingH(), 220.0);
    std::vector<std::string> corners;
    VelmoraFileSystem::instance().text_read(merge->m_mergeFolder.child("grid.csv"), corners,
                                            false);
    EXPECT_EQ(corners.size(), 4u);
    // Only the cancelled ASCII import announces a change; the editors do not.
    EXPECT_EQ(modified.count(), 1);
}

TEST(TabbedWindowInformation, QcButtonStartsTheQcJob)
{
    auto window = windowOn("Info_QC", true);
    // The recorder has to exist before the action is triggered, or the launch would go unrecorded.
    LaunchRecorder recorder;
    ModalAnswers answers;
    // The first ok accepts the options form, the second closes the notice that the job is running.
    answers.ok().ok();
    actionOf(window->m_btnQC, "Compute trace noise and amplitude attributes")->trigger();
    EXPECT_EQ(seenOf(answers), (std::vector<std::string>{"Noise analysis options",
                                                         "QC Job running / QC analysis running is a separate executable"}));
    const auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].record->value_get("ClassName", ""), "Flow_QC");
    EXPECT_EQ(launches[0].record->value_get("Merge_Name", ""), "Info_QC");
    // The test sets no field of the options form, so this is the value passed on when the form is
    // simply accepted.
    EXPECT_EQ(launches[0].record->value_get("le_window", ""), "200.0");
}

// The real job as a child process: the window's QC start runs "Flow_QC" on a
// merge of the synthetic line, and its finished message brings the new
// columns into the shared tables and the cross-plot choices.
TEST(TabbedWindowInformation, QcJobRunsAsAChildAndItsColumnsReachTheWindow)
{
    // A larger line makes a longer job, and the wait for its message below gives up after 60 s.
    SyntheticLine line;
    line.stations = 30;
    line.shots = 6;
    line.shotStep = 4;
    ASSERT_TRUE(buildLineMerge(dataRoot(), "Info_QcChild", line));
    auto window = windowOn("Info_QcChild", true);
    const auto merge = window->merge();
    // The column must be missing at first, so that its presence later can only be the job's work.
    ASSERT_FALSE(merge->shot_table()->column_exists("NoiseAvg"));

    // Bound before the job starts: UDP keeps nothing for a listener that comes later, and a missed
    // finished message would not be sent to it again.
    MessageLog log;
    ASSERT_TRUE(log.bound());
    // The window tells the user when the job's message arrives.
    BoxCatcher boxes;
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    {
        // These answers serve only the options form and the start notice. The block ends before
        // the wait, which leaves later boxes to `boxes`.
        ModalAnswers answers;
        answers.ok().ok();
        actionOf(window->m_btnQC, "Compute trace noise and amplitude attributes")->trigger();
    }
    Tools_Qt::launchProgram_set(QString());
    const auto finished = log.from(
        [](DataStore& r) {
            // The event name is tested first, so JobData is looked up only in a finished-job
            // message. The merge name then keeps out jobs of other merges.
            return eventOf(r) == "Event_JobFinished" &&
                   r.tree_get("JobData")->value_get("Merge_Name", "") == "Info_QcChild";
        },
        1, 60000);
    ASSERT_EQ(finished.size(), 1u);
    testing::internal::CaptureStdout();
    // Passed on directly, so the window has handled the message when the call returns and the
    // tables can be compared at once.
    window->ipc_jobfinished(finished[0]->tree_get("JobData"));
    testing::internal::GetCapturedStdout();

    // The shared table holds what the job saved.
    Program_Merge fresh("Info_QcChild", VelmoraAppData::data_root(dataRoot()), false, -9999);
    // Fetched after the message, so this is the table the window shares now; `fresh` was opened
    // just above and supplies the saved values.
    const auto shots = merge->shot_table();
    ASSERT_TRUE(shots->column_exists("NoiseAvg"));
    // Each table is asked for its own index, because the column need not have the same position in
    // both.
    const int32_t mine = shots->column_index("NoiseAvg", -1);
    const int32_t saved = fresh.shot_table()->column_index("NoiseAvg", -1);
    ASSERT_GE(saved, 0);
    // Compared exactly and without a tolerance: the window has to take over the stored numbers,
    // not values close to them.
    for (int64_t r = 0; r < shots->row_count(); ++r)
        EXPECT_EQ(shots->getDouble(uint64_t(r), mine), fresh.shot_table()->getDouble(uint64_t(r), saved)) << r;

    auto* information = qobject_cast<MergeInformationWidget*>(window->m_tabMain->widget(0));
    ASSERT_TRUE(information);
    information->xplot_reload_combo();
    // findText gives -1 for an entry that is missing.
    EXPECT_GE(information->m_xplotColor->findText("NoiseAvg"), 0);
}
