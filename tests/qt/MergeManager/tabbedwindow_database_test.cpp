/*
 * Runs three entries of the database button's menu through their QAction and checks the boxes they
 * raise, in order, and the one job that gets launched. The answers are queued before the first
 * trigger, because a triggered action runs its slots before trigger() returns and a modal box
 * would otherwise hold the test. The boxes are read back from m_seen, the job from the launch
 * recorder.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(TabbedWindowDatabase, MenuEntriesRunTheirActions)
{
    auto window = Tarnwick::Test::windowOn("DatabaseMenu");
    QMenu* menu = window->m_btnDatabase->menu();
    ASSERT_TRUE(menu);
    Tarnwick::Test::LaunchRecorder launches;
    Tarnwick::Test::ModalAnswers answers;
    answers.then(Tarnwick::Test::ModalAnswers::accept());  // "Cannot kill shots"
    answers.then(Tarnwick::Test::ModalAnswers::accept());  // "Output file"
    answers.then(Tarnwick::Test::ModalAnswers::accept());  // "Unkill traces"
    for (const char* text : {"Kill shots inside polygon", "Find shots at same physical location", "Unkill traces"}) {
        QAction* action = Tarnwick::Test::menuEntry(menu, text);
        ASSERT_TRUE(action) << text;
        action->trigger();
    }
    // Stops here unless there are exactly three boxes, since the checks below index m_seen
    // directly.
    ASSERT_EQ(answers.m_seen.size(), 3u);
    EXPECT_EQ(answers.m_seen[0].title, "Cannot kill shots");
    EXPECT_EQ(answers.m_seen[0].text, "There is no polygon yet: on a map of the merge, choose the mouse action \"Define polygon\" (its "
              "Options tab), click the polygon's corners and double-click to close it.");
    EXPECT_EQ(answers.m_seen[1].title, "Output file");
    // The path is compared from the merge folder on, so the check does not depend on where the
    // data root lies.
    EXPECT_TRUE(answers.m_seen[1].text.endsWith("/Merges/DatabaseMenu/shot_duplicates.txt"));
    EXPECT_EQ(answers.m_seen[2].title, "Unkill traces");
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    EXPECT_EQ(records[0].record->value_get("ClassName", ""), "TraceTableModification");
    EXPECT_EQ(records[0].record->value_get("Merge_Name", ""), "DatabaseMenu");
    EXPECT_TRUE(records[0].record->tree_exists("TraceUnkill"));
}
