#include "data/Shared/damagedfiles.h"

#include "data/Shared/buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tarnwick;

namespace {

std::shared_ptr<Buffer> bytes(const std::string& text)
{
    auto b = std::make_shared<Buffer>(text.size());
    b->putBytes(text.data(), text.size());
    return b;
}

}  // namespace

// Remembering on, as in a window process: a damaged file is new the first
// time it is noted with its bytes; the same bytes again are known, other
// bytes of the same file are new again, and files are told apart by path.
TEST(DamagedFiles, EachFileIsNewOncePerBytes)
{
    DamagedFiles& files = DamagedFiles::instance();
    files.setRemembering(true);
    const std::string a = "/nowhere/DamagedFilesTest/a.pvo";
    const std::string b = "/nowhere/DamagedFilesTest/b.pvo";
    EXPECT_FALSE(files.known(a, *bytes("one")));
    EXPECT_TRUE(files.note(a, *bytes("one")));
    EXPECT_TRUE(files.known(a, *bytes("one")));
    for (int i = 0; i < 150; ++i) EXPECT_FALSE(files.note(a, *bytes("one")));
    EXPECT_FALSE(files.known(b, *bytes("one")));
    EXPECT_TRUE(files.note(b, *bytes("one")));

    // Written anew: other bytes (even of the same length) are new.
    EXPECT_FALSE(files.known(a, *bytes("two")));
    EXPECT_TRUE(files.note(a, *bytes("two")));
    EXPECT_FALSE(files.known(a, *bytes("one")));
    EXPECT_TRUE(files.note(a, *bytes("one")));

    // A fault named by a key alone is new once.
    EXPECT_TRUE(files.note("/nowhere/DamagedFilesTest/grids.data Bouguer"));
    EXPECT_FALSE(files.note("/nowhere/DamagedFilesTest/grids.data Bouguer"));
    files.setRemembering(false);
}

// In a batch job nothing is remembered: every reading is new, so a job that
// reads one damaged file over and over still reaches the reporter's limit.
TEST(DamagedFiles, BatchJobsRememberNothing)
{
    DamagedFiles& files = DamagedFiles::instance();
    ASSERT_FALSE(files.remembering()) << "off unless a window process switches it on";
    const std::string path = "/nowhere/DamagedFilesTest/job.pvo";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(files.note(path, *bytes("one")));
        EXPECT_FALSE(files.known(path, *bytes("one")));
        EXPECT_TRUE(files.note("/nowhere/DamagedFilesTest/key"));
    }
}
