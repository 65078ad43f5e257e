#include "qt/MergeManager/easyrunguard.h"

#include "data/Shared/velmorafilesystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    fs().text_read(path, lines, true);
    return lines;
}
}  // namespace

TEST(EasyRunGuard, FirstCreatesSecondFindsAndEitherRemoves)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string lock = root + "/AppLockFiles/North.txt";

    testing::internal::CaptureStdout();
    auto first = std::make_unique<EasyRunGuard>(root, "North");
    auto second = std::make_unique<EasyRunGuard>(root, "North");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first->created()) << "the folder is created when missing";
    EXPECT_EQ(linesOf(lock), (std::vector<std::string>{"line1", "line2"}));
    EXPECT_FALSE(second->created());
    EXPECT_NE(out.find("EasyRunGuard::EasyRunGuard New FileName " + lock), std::string::npos) << out;
    EXPECT_NE(out.find("EasyRunGuard::EasyRunGuard EXISTS " + lock), std::string::npos) << out;

    // The same merge name in another data root is a merge of its own.
    QTemporaryDir other;
    EXPECT_TRUE(EasyRunGuard(other.path().toStdString(), "North").created());

    // The duplicate's end removes the file although the first is open; the
    // next window then counts as creator.
    testing::internal::CaptureStdout();
    second.reset();
    EXPECT_FALSE(fs().file_exists(lock));
    EXPECT_TRUE(EasyRunGuard(root, "North").created());
    first.reset();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("EasyRunGuard::~EasyRunGuard delete " + lock), std::string::npos) << out;
    EXPECT_NE(out.find("EasyRunGuard::~EasyRunGuard does not exist " + lock), std::string::npos)
        << "the third guard took the file with it: " << out;
}

TEST(EasyRunGuard, AFileThatCannotBeWrittenStillCountsAsCreated)
{
    // A folder in place of "AppLockFiles" cannot take the file.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(fs().text_save(root + "/AppLockFiles", {"not a folder"}));
    testing::internal::CaptureStdout();
    {
        EasyRunGuard guard(root, "South");
        EXPECT_TRUE(guard.created());
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesOf(root + "/AppLockFiles"), std::vector<std::string>{"not a folder"});
}
