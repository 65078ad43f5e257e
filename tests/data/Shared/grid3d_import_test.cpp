/*
 * Builds Grid3D objects from files written into a temporary directory: SEG-Y stacks read through a
 * header dictionary, and text files of corner points. Positions follow simple rules, X = 10 inline
 * and, for the SEG-Y traces, Y = 20 crossline, so bin sizes and counts are known beforehand. A
 * failed SEG-Y import leaves its reason in m_message, while a failed corner file import returns
 * false and reports through the error reporter. Standard output is captured around the imports and
 * examined in one test.
 */
#include "data/Shared/grid3d.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sstream>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Post-stack words of the default stack map: inline 189, crossline 193, CdpX
// 181, CdpY 185 (1-based).
SegyWords stackTrace(int32_t il, int32_t xl)
{
    // The byte offsets count from 0 and so are one below the positions named above: 188 for inline
    // 189.
    return {{188, il}, {192, xl}, {180, 10 * il}, {184, 20 * xl}};
}

std::shared_ptr<SegyDictionary> stackDictionary()
{
    auto d = std::make_shared<SegyDictionary>();
    d->defaultStack();
    return d;
}

std::shared_ptr<Segy> open(const std::string& path)
{
    auto s = std::make_shared<Segy>();
    s->setFileName(VelmoraAppData::root_path_of(path));
    return s;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches would count as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Grid3DFromSegy, ReadsTheHeadersBlockByBlock)
{
    // 120,000 traces without samples: inlines 1..300, crosslines 1..400.
    QTemporaryDir dir;
    std::vector<SegyWords> traces;
    // The crossline runs fastest: trace 399 is bin (1, 400) and trace 400 is bin (2, 1). As 300 *
    // 400 = 120,000, each bin gets exactly one trace.
    for (int32_t i = 0; i < 120000; ++i) traces.push_back(stackTrace(1 + i / 400, 1 + i % 400));
    // Zero samples leave bare trace headers, which keeps a file of this many traces small.
    const auto path = savedAt(dir.filePath("stack.sgy").toStdString(), segyBytes(traces, 0));
    testing::internal::CaptureStdout();
    const auto g = Grid3D::create_from_segy(open(path), stackDictionary());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(g->m_valid) << g->m_message;
    // The progress lines are the visible sign of reading in blocks; the next check wants one that
    // starts at trace 100,000.
    EXPECT_EQ(countOf(out, "Grid3D::create_from_segy "), 4u);
    EXPECT_NE(out.find(" start 100000 of 120000"), std::string::npos);
    EXPECT_EQ(g->inlineCount(), 300);
    EXPECT_EQ(g->crosslineCount(), 400);
    EXPECT_NEAR(g->binSizeInline(), 10, 1e-9);
    EXPECT_NEAR(g->binSizeCrossline(), 20, 1e-9);
    EXPECT_EQ(g->cells().size(), 120000u);
}

TEST(Grid3DFromSegy, FailuresAreTheGridsMessage)
{
    QTemporaryDir dir;
    // Writes the traces under the given name and returns the path, which the cases pass on to
    // open.
    const auto file = [&](const char* name, const std::vector<SegyWords>& traces) {
        // A partial trace at the end keeps a file without traces readable.
        return savedAt(dir.filePath(name).toStdString(), segyBytes(traces, 2, 10));
    };
    const auto good = file("good.sgy", {stackTrace(1, 1), stackTrace(2, 1), stackTrace(1, 2), stackTrace(2, 2)});
    struct Case {
        const char* name;
        std::shared_ptr<Segy> segy;
        std::shared_ptr<SegyDictionary> dictionary;
        const char* message;
    };
    auto prestack = std::make_shared<SegyDictionary>();
    prestack->defaultPrestack();
    // In the bins case 9,000,000 passes as an inline and as a crossline, but the ranges multiply
    // to about 8.1e13 bins, far beyond 32 bits. The single inline 4 offers no second inline from
    // which a slope could be taken. Opening the missing file does not fail yet; the error shows up
    // when the grid is created.
    const std::vector<Case> cases = {
        {"pre-stack map", open(good), prestack, "Bad header map"},
        {"wild inline", open(file("wild.sgy", {stackTrace(1, 1), stackTrace(20000001, 2)})), stackDictionary(),
         "Incorrect inlines"},
        {"wild crossline", open(file("wildx.sgy", {stackTrace(1, -20000000), stackTrace(2, 1)})), stackDictionary(),
         "Incorrect crosslines"},
        {"too many bins", open(file("bins.sgy", {stackTrace(1, 1), stackTrace(9000000, 9000000)})),
         stackDictionary(), "Too many bins"},
        {"no traces", open(file("empty.sgy", {})), stackDictionary(), "No traces"},
        {"missing file", open(dir.filePath("missing.sgy").toStdString()), stackDictionary(), "Cannot read file"},
        {"one inline", open(file("line.sgy", {stackTrace(4, 1), stackTrace(4, 2)})), stackDictionary(),
         "Single inline or crossline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const auto g = Grid3D::create_from_segy(c.segy, c.dictionary);
        testing::internal::GetCapturedStdout();
        // A failure still returns a grid object, so the message can be read from it.
        EXPECT_FALSE(g->m_valid);
        EXPECT_EQ(g->m_message, c.message);
    }
    // The file form reads the dictionary file too.
    ASSERT_TRUE(stackDictionary()->writeFile(VelmoraAppData::root_path_of(dir.filePath("stack.segy_csv").toStdString())));
    testing::internal::CaptureStdout();
    // The dictionary path comes first, the SEG-Y path second.
    const auto g = Grid3D::create_from_segy_file(
        VelmoraAppData::root_path_of(dir.filePath("stack.segy_csv").toStdString()), VelmoraAppData::root_path_of(good));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g->m_valid);
    EXPECT_EQ(g->inlineCount(), 2);
}

TEST(Grid3DImport, CornerFiles)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool comma;
        const char* report;  // nullptr: the fit succeeds
        int32_t inlines;
        int32_t minInline;
    };
    // Inlines 100 to 110 make 11, and X grows by 100 over 10 inlines, giving bin size 10. Three
    // corners are enough, and a fifth line is not parsed, even when it is no number. An empty
    // field between two commas is dropped, so the line still has four. In the last case the bins
    // (100, 200), (110, 210) and (120, 220) lie on one line and cannot fix two directions.
    const std::vector<Case> cases = {
        {"four lines", {"100,200,1000,2000", "110,200,1100,2000", "100,220,1000,2200", "110,220,1100,2200"}, true,
         nullptr, 11, 100},
        {"five lines, the fifth unused",
         {"100,200,1000,2000", "110,200,1100,2000", "100,220,1000,2200", "110,220,1100,2200", "x"}, true, nullptr,
         11, 100},
        {"blanks", {"100  200 1000 2000", "110 200  1100 2000", "100 220 1000  2200"}, false, nullptr, 11, 100},
        {"empty field", {"100,,200,1000,2000", "110,200,1100,2000", "100,220,1000,2200"}, true, nullptr, 11, 100},
        {"negative numbers keep their sign",
         {"-100,200,-1000,2000", "-90,200,-900,2000", "-100,220,-1000,2200"}, true, nullptr, 11, -100},
        {"exponents", {"100,200,1.0e3,2E3", "110,200,1.1e3,2000", "100,220,1000,2.2e+3"}, true, nullptr, 11, 100},
        {"two lines", {"100,200,1000,2000", "110,200,1100,2000"}, true, "list.size() < 3", 0, 0},
        {"five fields", {"100,200,1000,2000,7", "110,200,1100,2000", "100,220,1000,2200"}, true, "list.size != 4",
         0, 0},
        {"no number", {"100,200,east,2000", "110,200,1100,2000", "100,220,1000,2200"}, true, "Bad number", 0, 0},
        {"a line", {"100,200,1000,2000", "110,210,1100,2100", "120,220,1200,2200"}, true, "not on one line", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        for (const auto& l : c.lines) text << l << "\n";
        const std::string path = dir.filePath("corners.txt").toStdString();
        const std::string body = text.str();
        // Each case rewrites the same file, so it must be complete before import_ascii reads it.
        writeBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
        Reports reports;
        Grid3D g;
        testing::internal::CaptureStdout();
        const bool ok = g.import_ascii(VelmoraAppData::root_path_of(path), c.comma);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.report == nullptr);
        EXPECT_EQ(g.m_valid, ok);
        // The source lines are kept in full, for rejected files and for the unused fifth line too.
        EXPECT_EQ(g.m_sourceLines.size(), c.lines.size());
        if (c.report) {
            EXPECT_TRUE(reports.any(c.report)) << testing::PrintToString(reports.messages());
            // A rejected file has no fitted grid to measure, so the checks below are skipped.
            continue;
        }
        EXPECT_EQ(g.inlineCount(), c.inlines);
        EXPECT_EQ(g.minInline(), c.minInline);
        EXPECT_NEAR(g.binSizeInline(), 10, 1e-6);
        // With X = 10 inline, inline 100 gives 1000 and inline -100 gives -1000, so a lost sign
        // would show here.
        EXPECT_NEAR(g.cdpX(c.minInline, 200), c.minInline * 10.0, 1e-6);
    }
    Reports reports;
    Grid3D g;
    EXPECT_FALSE(g.import_ascii(VelmoraAppData::root_path_of(dir.filePath("missing.txt").toStdString()), true));
    EXPECT_TRUE(reports.any("Failed to read file"));
}
