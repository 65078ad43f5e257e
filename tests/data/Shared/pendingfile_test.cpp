#include "data/Shared/pendingfile.h"

#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Until its commit the target keeps what it held (or stays missing); a file
// that is dropped, or whose write failed, leaves no temporary and the target
// as it was. A temporary that a killed run left is started anew.
TEST(PendingFile, TheTargetChangesOnlyByTheCommitOfAWholeFile)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath("survey.gli").toStdString();
    VELMORA_SETUP(fs().text_save(target, {"old"}));
    VELMORA_SETUP(fs().text_save(target + PendingFile::kSuffix, {"left by a killed run"}));
    {
        PendingFile file(target);
        EXPECT_EQ(file.path(), target + ".partial");
        // More than one block, so that appends extend the file.
        const std::string line(1000, 'x');
        for (uint64_t n = 0; n * 1001 < PendingFile::kBlockBytes + 5000; ++n) ASSERT_TRUE(file.append(line + "\n"));
        EXPECT_EQ(textOf(target), "old\n");
        ASSERT_TRUE(file.commit());
        const std::string text = textOf(target);
        EXPECT_GT(text.size(), PendingFile::kBlockBytes);
        EXPECT_EQ(text.rfind("xxx", 0), 0u) << "nothing of the killed run's temporary";
        EXPECT_EQ(text.size() % 1001, 0u);
    }
    EXPECT_FALSE(fs().file_exists(target + ".partial"));

    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "a failed write" : "no commit");
        VELMORA_SETUP(fs().text_save(target, {"kept"}));
        {
            PendingFile file(target);
            ASSERT_TRUE(file.append("shot 1 2 3 4 0 0\n"));
            if (failed) {
                file.fail();
                EXPECT_FALSE(file.commit());
            }
        }
        EXPECT_EQ(textOf(target), "kept\n");
        EXPECT_FALSE(fs().file_exists(target + ".partial"));
    }

    // A writer of its own: the temporary it wrote becomes the target.
    PendingFile own(dir.filePath("seismic.sgy").toStdString());
    VELMORA_SETUP(fs().text_save(own.path(), {"traces"}));
    ASSERT_TRUE(own.commit());
    EXPECT_EQ(textOf(own.target()), "traces\n");
    PendingFile none(dir.filePath("never.sgy").toStdString());
    EXPECT_FALSE(none.commit()) << "a temporary that was never written";
    EXPECT_FALSE(fs().file_exists(none.target()));
}

// A group lands whole or not at all: when one member cannot be moved (a
// folder stands at its target), the members moved before it are removed
// again, those after it never land, and no temporary stays.
TEST(PendingFiles, AMemberThatCannotLandTakesTheWholeGroupBack)
{
    for (const int blocked : {-1, 0, 1, 2}) {
        SCOPED_TRACE(blocked);
        QTemporaryDir dir;
        const std::vector<std::string> targets = {dir.filePath("a.sgy").toStdString(),
                                                  dir.filePath("b.gli").toStdString(),
                                                  dir.filePath("c.dat").toStdString()};
        if (blocked >= 0) VELMORA_SETUP(fs().dir_create(targets[size_t(blocked)]));
        std::string failed = "unset";
        {
            PendingFiles group;
            for (const std::string& t : targets) ASSERT_TRUE(group.add(t).append(t));
            EXPECT_EQ(group.commit(failed), blocked < 0);
        }
        EXPECT_EQ(failed, blocked < 0 ? std::string() : targets[size_t(blocked)]);
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_FALSE(fs().file_exists(targets[i] + PendingFile::kSuffix)) << i;
            if (blocked < 0) EXPECT_EQ(textOf(targets[i]), targets[i]) << i;
            else if (int(i) != blocked) EXPECT_FALSE(fs().file_exists(targets[i])) << i;
        }
    }
}
