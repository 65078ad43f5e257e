/*
 * Calls the main window's three Cardovane import handlers directly, with the folder dialog's
 * answers scripted and program starts recorded, and checks what each handler opens. The handlers
 * run twice, first with cancelled folder dialogs and then with a temporary folder. The recorder
 * serves both rounds, so the first must show that nothing was started before the second counts its
 * starts.
 */
#include "qt/Shell/basicvelmoraappwidget.h"

#include "qt/Cardovane/postgresql_cardovaneimportwidget.h"
#include "qt/Shared/tools_path.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include <QCheckBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(BasicVelmoraAppCardovane, HomeFolderFirstThenTheImportDialogOrTheMergeWindow)
{
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    testing::internal::GetCapturedStdout();
    LaunchRecorder standIn;
    ScriptedDialogsScope dialogs;
    QTemporaryDir home;
    const QString before = Tools_Path::currentPath().m_currentPath;

    // Cancelled folder dialogs: no dialog, no start, the remembered folder kept.
    {
        // No answer is scripted here, so an empty `m_seen` afterwards means that no modal window
        // came up.
        ModalAnswers answers;
        dialogs.dialogs->answers = {{}, {}, {}};
        w.new_import_cardovane_picks();
        w.new_import_cardovane_seismic();
        w.new_import_cardovane_merge();
        EXPECT_TRUE(answers.m_seen.empty());
    }
    // One call for each handler: all three ask for the folder themselves, and none reuses
    // another's answer.
    ASSERT_EQ(dialogs.dialogs->calls.size(), 3u);
    for (const auto& call : dialogs.dialogs->calls) {
        EXPECT_EQ(call.kind, "folder");
        EXPECT_EQ(call.caption, "Select BrellinHome directory");
    }
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, before);
    EXPECT_TRUE(standIn.take(1, 300).empty());

    // With a folder: the two import dialogs (OK with no project checked
    // starts nothing), then the merge window in a process of its own.
    {
        ModalAnswers answers;
        answers.ok().ok();
        dialogs.dialogs->answers = {{home.path()}, {home.path()}, {home.path()}};
        w.new_import_cardovane_picks();
        w.new_import_cardovane_seismic();
        // The size is asserted before the entries are indexed; a handler that opened no dialog
        // ends the test here.
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[0].title, "Directly import Cardovane project data");
        EXPECT_EQ(answers.m_seen[1].title, "Cardovane project import");
        // Taken before the merge handler runs, so that the start found below can come from that
        // handler alone.
        EXPECT_TRUE(standIn.take(1, 300).empty());
        w.new_import_cardovane_merge();
    }
    const auto starts = standIn.take(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, std::vector<std::string>{"LCCardovaneMergeWidget"});
    ASSERT_TRUE(starts[0].record);
    EXPECT_EQ(starts[0].record->value_get("brellin_home", ""), home.path().toStdString());
}
