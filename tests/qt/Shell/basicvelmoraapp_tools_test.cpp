/*
 * Checks two chores of the main window through scripted message boxes: deleting folders, and
 * telling the user about MPI parameter files. The first test prepares a data root before the
 * window is built, because the constructor itself asks about leftover scratch folders, and then
 * deletes a merge by way of the selected table row. The second runs a table of cases through the
 * MPI menu, and each case starts from emptied answers and a parameter file that is either removed
 * or freshly written. Both compare what the user was told with what is on disk afterwards.
 */
#include "qt/Shell/basicvelmoraappwidget.h"

#include "tests/qt/Shell/shell_testing.h"

#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(BasicVelmoraAppTools, LeftoverScratchFoldersAtStartAndMergeDeletion)
{
    FixtureRoot r1;
    r1.merge_add("keep", {});
    r1.merge_add("gone", {});
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Made before the window exists, so that the constructor finds it.
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(r1.root() + "/ScratchDisk/temp_1")));
    RootsScope roots({r1.root()});
    ShellAnswersScope scope;
    // One "yes" for the one question expected at start; the list is filled again before the merge
    // is deleted.
    scope.answers->yes = {true};

    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.answers->questions.size(), 1u);
    EXPECT_EQ(scope.answers->questions[0].first, "Delete \"zombie\" temporary paths");
    // The folder is gone as soon as the constructor returns, with no further call from the test.
    EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(r1.root() + "/ScratchDisk/temp_1")));

    // Nothing selected: refused, nothing asked.
    w.merge_delete();
    // `back()` is used because the constructor may already have left messages. The question count
    // is still 1, the one from the start.
    EXPECT_EQ(scope.answers->messages.back(), std::make_pair(QStringLiteral("Delete merge"), QStringLiteral("No merge selected")));
    EXPECT_EQ(scope.answers->questions.size(), 1u);

    // Stays -1 when no row carries the name, which the ASSERT below turns into a failure before
    // the row is selected.
    int row = -1;
    for (int64_t r = 0; r < w.m_mergesTable->row_count(); ++r)
        if (w.m_mergesTable->getString(static_cast<uint64_t>(r), 0) == "gone") row = static_cast<int>(r);
    ASSERT_GE(row, 0);
    testing::internal::CaptureStdout();
    // `merge_delete()` takes no argument and works on the selected merge, so the row has to be
    // selected first.
    w.select_merge_row(row);
    scope.answers->yes = {true};
    w.merge_delete();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.answers->questions.back().first, "Delete merge");
    EXPECT_FALSE(QDir(QString::fromStdString(r1.merge("gone"))).exists());
    EXPECT_TRUE(QDir(QString::fromStdString(r1.merge("keep"))).exists());
    // The test does not call `reload()`: the deletion itself has to bring the table up to date and
    // drop the selection.
    ASSERT_EQ(w.m_mergesTable->row_count(), 1);
    EXPECT_EQ(w.m_mergesTable->getString(0, 0), "keep");
    EXPECT_TRUE(w.m_selectedMerge.empty());
}

// The MPI menu writes the worker's parameter file and, as this program starts
// no worker, tells that the run is not available and where the parameters
// lie; a restart names the file only when there is one, and a file that
// cannot be written is told in the same box. Never silent, never success.
TEST(BasicVelmoraAppTools, MpiMenuTellsWhatItWroteAndThatNoRunIsAvailable)
{
    ShellAnswersScope scope;
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    testing::internal::GetCapturedStdout();
    // Removes whatever the constructor reported, so that the cases start with empty lists.
    scope.answers->messages.clear();
    // Finds the entry by its exact text and triggers it with its output captured. The capture ends
    // before the return, since Google Test allows one capture of stdout at a time. An unknown text
    // is reported as a failure, and the case then goes on to its checks.
    const auto trigger = [&](const char* text) {
        for (QAction* a : w.m_mpiMenu->actions())
            if (a->text() == text) {
                testing::internal::CaptureStdout();
                a->trigger();
                testing::internal::GetCapturedStdout();
                return;
            }
        ADD_FAILURE() << "no menu entry " << text;
    };
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string notAvailable = "This run is not available: this program does not start the MPI worker Dovrik_MPI; ";
    struct Case {
        const char* name;
        const char* entry;
        bool fileBefore;
        bool unwritable;
        const char* critical;  // after notAvailable, before the path; null: none
        const char* message;   // the plain box's text; null: none
        const char* process;   // "ProcessMPI" in the file afterwards; null: no file expected
    };
    // The cases cover a file written, a file that cannot be written, a file found and a file not
    // found. In each case either `critical` or `message` is set and the other is null, so the user
    // gets exactly one box.
    const Case cases[] = {
        {"test", "Test MPI", false, false, "the test's parameters are in ", nullptr, "ProcessMPI_Test"},
        {"test, root not writable", "Test MPI", false, true, "the test's parameters could not be written to ",
         nullptr, nullptr},
        {"restart of the file there", "Restart most recent MPI job", true, false,
         "the most recent job's parameters are in ", nullptr, "ProcessMPI_AANS"},
        {"restart without a file", "Restart most recent MPI job", false, false, nullptr,
         "No prior MPI job file exists", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.answers->criticals.clear();
        scope.answers->messages.clear();
        // Held by the loop body, so the root can be written again when the next case begins.
        std::unique_ptr<UnwritableRootScope> unwritable;
        if (c.unwritable) unwritable = std::make_unique<UnwritableRootScope>();
        // Read after the scope above is in place, so that the expected text names the root in
        // force during this case.
        const std::string path = VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data";
        // Cases share the root, so a file may be left from the one before: the third case writes
        // one, and without this the fourth would find it and not say that no file exists.
        fs.file_remove(VelmoraAppData::root_path_of(path));
        if (c.fileBefore) {
            auto before = std::make_shared<DataStore>();
            before->value_set("ProcessMPI", "ProcessMPI_AANS");
            ASSERT_TRUE(fs.dataStore_save(VelmoraAppData::root_path_of(path), before));
        }
        trigger(c.entry);
        if (c.critical) {
            ASSERT_EQ(scope.answers->criticals.size(), 1u);
            EXPECT_EQ(scope.answers->criticals[0].first, "Job not started");
            // The text is put together from three parts and a full stop. For the first case under
            // the root /r it ends in "the test's parameters are in /r/dovrik_mpi.data."
            EXPECT_EQ(scope.answers->criticals[0].second.toStdString(), notAvailable + c.critical + path + ".");
        } else {
            EXPECT_TRUE(scope.answers->criticals.empty());
        }
        if (c.message) {
            ASSERT_EQ(scope.answers->messages.size(), 1u);
            EXPECT_EQ(scope.answers->messages[0].second, c.message);
        } else {
            EXPECT_TRUE(scope.answers->messages.empty()) << "never told as success";
        }
        if (c.process) {
            auto file = fs.dataStore_read(VelmoraAppData::root_path_of(path));
            ASSERT_TRUE(file);
            // For the restart this is the value saved before the trigger, so the restart has left
            // the file's process as it was.
            EXPECT_EQ(file->value_get("ProcessMPI", ""), c.process);
        }
    }
}
