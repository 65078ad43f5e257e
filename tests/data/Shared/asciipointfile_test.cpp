#include "data/Shared/asciipointfile.h"

#include "data/Shared/velmorafilesystem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace Tarnwick;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Every line handed over, its fields joined by "|".
std::vector<std::string> readLines(const std::string& path, bool& ok, int64_t& lines)
{
    std::vector<std::string> seen;
    ok = AsciiPointFile::read(
        path,
        [&](int64_t index, const std::vector<std::string_view>& parts) {
            std::string joined;
            for (const auto& p : parts) joined += (joined.empty() ? "" : "|") + std::string(p);
            EXPECT_EQ(index, static_cast<int64_t>(seen.size()));
            seen.push_back(joined);
        },
        lines);
    return seen;
}

}  // namespace

// A file of several read blocks: lines that run across a block's end come
// whole, blank lines are left out, a carriage return is no part of a field,
// and a last line without its line end is read too.
TEST(AsciiPointFile, LinesAcrossReadBlocksComeWhole)
{
    QTemporaryDir dir;
    std::string text;
    std::vector<std::string> expected;
    for (int64_t k = 0; text.size() < 2 * (size_t(1) << 20) + 1000; ++k) {
        // Lines of changing length, so that block ends fall at every place.
        const std::string x = std::to_string(k) + "." + std::string(size_t(k % 5), '7');
        text += x + ", 2000 ,3\r\n";
        expected.push_back(x + "|2000|3");
        if (k % 1000 == 0) text += "\n  \n";
    }
    text += "9,8,7";
    expected.push_back("9|8|7");
    const std::string path = dir.filePath("points.csv").toStdString();
    writeText(path, text);
    bool ok = false;
    int64_t lines = 0;
    EXPECT_EQ(readLines(path, ok, lines), expected);
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, static_cast<int64_t>(expected.size()));
}

// A missing file, and one reached through a link that leads out of the
// data root, are not read.
TEST(AsciiPointFile, MissingFileAndALinkOutOfTheRootAreNotRead)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    writeText(outside.filePath("points.csv").toStdString(), "1,2,3\n");
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("linked")));
    VelmoraFileSystem::instance().data_roots_set({dir.path().toStdString()});
    for (const char* name : {"missing.csv", "linked/points.csv"}) {
        bool ok = true;
        int64_t lines = -1;
        EXPECT_TRUE(readLines(dir.filePath(name).toStdString(), ok, lines).empty()) << name;
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(lines, 0) << name;
    }
    VelmoraFileSystem::instance().data_roots_set({});
}
