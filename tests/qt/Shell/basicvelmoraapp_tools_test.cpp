#include "qt/Shell/basicvelmoraappwidget.h"

#include "tests/qt/Shell/shell_testing.h"

#include "data/Shared/table.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(BasicVelmoraAppTools, LeftoverScratchFoldersAtStartAndMergeDeletion)
{
    FixtureRoot r1;
    r1.merge_add("keep", {});
    r1.merge_add("gone", {});
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ASSERT_TRUE(fs.dir_create(r1.root() + "/ScratchDisk/temp_1"));
    RootsScope roots({r1.root()});
    ShellAnswersScope scope;
    scope.answers->yes = {true};

    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.answers->questions.size(), 1u);
    EXPECT_EQ(scope.answers->questions[0].first, "Delete \"zombie\" temporary paths");
    EXPECT_FALSE(fs.dir_exists(r1.root() + "/ScratchDisk/temp_1"));

    // Nothing selected: refused, nothing asked.
    w.merge_delete();
    EXPECT_EQ(scope.answers->messages.back(), std::make_pair(QStringLiteral("Delete merge"), QStringLiteral("No merge selected")));
    EXPECT_EQ(scope.answers->questions.size(), 1u);

    int row = -1;
    for (int64_t r = 0; r < w.m_mergesTable->row_count(); ++r)
        if (w.m_mergesTable->getString(static_cast<uint64_t>(r), 0) == "gone") row = static_cast<int>(r);
    ASSERT_GE(row, 0);
    testing::internal::CaptureStdout();
    w.select_merge_row(row);
    scope.answers->yes = {true};
    w.merge_delete();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.answers->questions.back().first, "Delete merge");
    EXPECT_FALSE(QDir(QString::fromStdString(r1.merge("gone"))).exists());
    EXPECT_TRUE(QDir(QString::fromStdString(r1.merge("keep"))).exists());
    ASSERT_EQ(w.m_mergesTable->row_count(), 1);
    EXPECT_EQ(w.m_mergesTable->getString(0, 0), "keep");
    EXPECT_TRUE(w.m_selectedMerge.empty());
}
