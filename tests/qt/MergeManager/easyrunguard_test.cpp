/*
 * Checks a lock file that tells the first window of a merge from later ones, by building guards on
 * temporary data roots and reading what they leave under AppLockFiles. A guard decides in its
 * constructor whether it created the lock or found one, and its destructor may remove the file, so
 * the tests fix the moment of destruction with unique_ptr resets, inner blocks and temporaries.
 * The stale-lock tests write the file by hand first and then let a guard judge it. Guards print to
 * standard output, which is captured around them and in the first test compared as well.
 */
#include "qt/MergeManager/easyrunguard.h"

#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The result of text_read is dropped, so a failed read is not reported here; it shows only when
// the caller compares the lines.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    fs().text_read(VelmoraAppData::root_path_of(path), lines, true);
    return lines;
}
}  // namespace

TEST(EasyRunGuard, FirstCreatesSecondFindsAndEitherRemoves)
{
    // The new directory is empty, so the first guard has to make the AppLockFiles folder before it
    // can write its file.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string lock = root + "/AppLockFiles/North.txt";

    // GoogleTest allows one stdout capture at a time, so a capture has to be fetched before the
    // next one starts.
    testing::internal::CaptureStdout();
    auto first = std::make_unique<EasyRunGuard>(VelmoraAppData::data_root(root), "North");
    auto second = std::make_unique<EasyRunGuard>(VelmoraAppData::data_root(root), "North");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first->created()) << "the folder is created when missing";
    // This is the layout the stale-lock tests below write by hand: two fixed lines, then the
    // holder's pid at index 2 and its host at index 3.
    EXPECT_EQ(linesOf(lock), (std::vector<std::string>{"line1", "line2",
                                                       "pid " + std::to_string(QCoreApplication::applicationPid()),
                                                       "host " + QHostInfo::localHostName().toStdString()}));
    // The recorded pid is that of this running test, so the second guard sees a live holder and
    // must not treat the lock as stale.
    EXPECT_FALSE(second->created());
    EXPECT_NE(out.find("EasyRunGuard::EasyRunGuard New FileName " + lock), std::string::npos) << out;
    EXPECT_NE(out.find("EasyRunGuard::EasyRunGuard EXISTS " + lock), std::string::npos) << out;

    // The same merge name in another data root is a merge of its own.
    QTemporaryDir other;
    // The guard is a temporary: it is destroyed at the end of this statement, before the next one
    // runs.
    EXPECT_TRUE(EasyRunGuard(VelmoraAppData::data_root(other.path().toStdString()), "North").created());

    // The duplicate's end leaves the first one's file: a third window still
    // finds it. The first's end removes it, and the next counts as creator.
    testing::internal::CaptureStdout();
    // The second guard neither created the lock nor joined it, so its destructor has to leave the
    // file alone.
    second.reset();
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(lock)));
    // This guard finds the lock and ends within the same statement; the file check that follows
    // shows that its destructor removed nothing either.
    EXPECT_FALSE(EasyRunGuard(VelmoraAppData::data_root(root), "North").created());
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(lock)));
    first.reset();
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(lock)));
    // Here the temporary creates the lock again and deletes it when the statement ends, which is
    // why the file is already gone in the next check.
    EXPECT_TRUE(EasyRunGuard(VelmoraAppData::data_root(root), "North").created());
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(lock)));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("EasyRunGuard::~EasyRunGuard delete " + lock), std::string::npos) << out;
}

// A second window opened after the warning holds the lock too: whichever of
// the two closes first, a third window is still warned, and the lock goes
// with the last of them.
TEST(EasyRunGuard, AWindowOpenedAnywayKeepsTheLockWhicheverClosesFirst)
{
    // Both closing orders run the same steps; the flag picks which pointer is reset first and
    // which one last.
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "the first window closes first" : "the second window closes first");
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        const auto lock = VelmoraAppData::root_path_of(root + "/AppLockFiles/North.txt");
        testing::internal::CaptureStdout();
        auto first = std::make_unique<EasyRunGuard>(VelmoraAppData::data_root(root), "North");
        auto second = std::make_unique<EasyRunGuard>(VelmoraAppData::data_root(root), "North");
        // The case rests on join being called by a guard that found the lock, so the test stops
        // here if the second one created it.
        ASSERT_FALSE(second->created());
        // From here on the second guard is a holder too. Both guards live in one process and share
        // a pid, yet the end of one must still leave the lock standing for the other.
        second->join();
        (firstClosesFirst ? first : second).reset();
        EXPECT_TRUE(fs().file_exists(lock));
        // The third guard does not join, so its end within this statement must leave the lock to
        // the window that is still open.
        EXPECT_FALSE(EasyRunGuard(VelmoraAppData::data_root(root), "North").created()) << "a third window is warned";
        (firstClosesFirst ? second : first).reset();
        EXPECT_FALSE(fs().file_exists(lock)) << "the last window's end removes the lock";
        EXPECT_TRUE(EasyRunGuard(VelmoraAppData::data_root(root), "North").created());
        testing::internal::GetCapturedStdout();
    }
}

// The lock of two windows is stale only once both have gone.
TEST(EasyRunGuard, ALockOfTwoWindowsIsStaleWhenBothHaveGone)
{
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(10000));
    const std::string here = "host " + QHostInfo::localHostName().toStdString();
    const std::string gone = "pid " + std::to_string(ended.processId());
    const std::string self = "pid " + std::to_string(QCoreApplication::applicationPid());
    // After the two fixed lines come pairs of pid and host, one pair per window. A single pair
    // that names this running process is enough to keep the lock, whether it comes first or
    // second.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool stale;
    } cases[] = {
        {"both gone", {"line1", "line2", gone, here, gone, here}, true},
        {"the first gone, the second open", {"line1", "line2", gone, here, self, here}, false},
        {"the first open, the second gone", {"line1", "line2", self, here, gone, here}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        // The lock has to be in place before the guard is built, because the constructor is what
        // judges it.
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root + "/AppLockFiles")));
        ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(root + "/AppLockFiles/North.txt"), c.lines));
        testing::internal::CaptureStdout();
        EXPECT_EQ(EasyRunGuard(VelmoraAppData::data_root(root), "North").staleRemoved(), c.stale);
        testing::internal::GetCapturedStdout();
    }
}

TEST(EasyRunGuard, AFileThatCannotBeWrittenStillCountsAsCreated)
{
    // A folder in place of "AppLockFiles" cannot take the file.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // A plain file takes the name of the folder, so no lock file can be made beneath it.
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(root + "/AppLockFiles"), {"not a folder"}));
    testing::internal::CaptureStdout();
    {
        // The inner block ends the guard before the file is read again, so the final check covers
        // the destructor as well: it must not touch the plain file.
        EasyRunGuard guard(VelmoraAppData::data_root(root), "South");
        EXPECT_TRUE(guard.created());
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesOf(root + "/AppLockFiles"), std::vector<std::string>{"not a folder"});
}

// A lock whose window has gone is removed without a question; one whose
// holder may still run, or cannot be checked from here, is kept.
TEST(EasyRunGuard, AStaleLockIsRemovedAndALiveOneKept)
{
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(10000));
    QProcess other;  // another program under a reused id
    // The program keeps running while the cases are checked, so its pid is alive but belongs to
    // something other than this test's program. It is killed at the end.
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted(10000));
    const std::string here = QHostInfo::localHostName().toStdString();
    const std::string self = std::to_string(QCoreApplication::applicationPid());
    // A lock goes only when its host is this one and its pid no longer stands for a window. "pid
    // 12x" is not read as 12, and a lock of two lines has no pid to look up, so both stay.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool stale;
    } cases[] = {
        {"holder alive", {"line1", "line2", "pid " + self, "host " + here}, false},
        {"holder gone", {"line1", "line2", "pid " + std::to_string(ended.processId()), "host " + here}, true},
        {"id reused by another program", {"line1", "line2", "pid " + std::to_string(other.processId()), "host " + here},
         true},
        {"another host's window", {"line1", "line2", "pid " + std::to_string(ended.processId()), "host elsewhere"},
         false},
        {"an older lock naming no holder", {"line1", "line2"}, false},
        {"a holder that is no number", {"line1", "line2", "pid 12x", "host " + here}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        const std::string lock = root + "/AppLockFiles/North.txt";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root + "/AppLockFiles")));
        ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(lock), c.lines));
        testing::internal::CaptureStdout();
        {
            EasyRunGuard guard(VelmoraAppData::data_root(root), "North");
            // A guard that removes a stale lock writes its own in its place and so counts as
            // creator; a kept lock makes it a finder. Both answers therefore equal c.stale.
            EXPECT_EQ(guard.created(), c.stale);
            EXPECT_EQ(guard.staleRemoved(), c.stale);
            // The file is read while the guard is alive, since its end deletes a lock it created.
            // Index 2 is the pid line: a replaced lock names this process, a kept one is unchanged
            // line for line.
            if (c.stale) EXPECT_EQ(linesOf(lock)[2], "pid " + self);
            else EXPECT_EQ(linesOf(lock), c.lines);
        }
        testing::internal::GetCapturedStdout();
    }
    // Ending the program here and waiting for it keeps the QProcess destructor from finding it
    // still running, which would make Qt print a warning.
    other.kill();
    other.waitForFinished(10000);
}
