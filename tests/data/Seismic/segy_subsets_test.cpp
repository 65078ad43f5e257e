/*
 * Cuts subsets out of small SEG-Y images built in memory and compares the output with the source
 * bytes. Most tests save the image through Source, which opens it at once, then call
 * createFilteredSubset or createSubsetUsingPolygon and rebuild the expected file with
 * expectedSubset from a list of trace indices. The printed progress lines are captured and checked
 * in some tests, the error reports in others. The later tests turn to refusals and failures, where
 * the source and any earlier subset must keep their bytes. Data roots are process-wide state, so a
 * test that sets them has to clear them again.
 */
#include "data/Seismic/segy.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The file headers and then the listed traces of a source image.
std::vector<uint8_t> expectedSubset(const std::vector<uint8_t>& source, size_t bpt, const std::vector<size_t>& traces)
{
    // 3,200 bytes of text and 400 of binary header. This fits sources without extended textual
    // headers, whose traces start at 3600.
    std::vector<uint8_t> out(source.begin(), source.begin() + 3600);
    // With 252 bytes per trace, trace 1 is copied from 3852 up to 4104. The order of the list is
    // the order in the output, and each index must name a whole trace.
    for (size_t t : traces)
        out.insert(out.end(), source.begin() + long(3600 + t * bpt), source.begin() + long(3600 + (t + 1) * bpt));
    return out;
}

// The member order matters: path is initialized by saving bytes into dir, so both must come before
// it. Destruction runs the other way, so segy is gone before the folder is removed.
struct Source {
    QTemporaryDir dir;
    std::vector<uint8_t> bytes;
    std::string path;
    Segy segy;

    Source(const std::vector<SegyWords>& traces, int32_t samples, size_t tail = 0)
        : bytes(segyBytes(traces, samples, tail)), path(savedAt(dir.filePath("source.sgy").toStdString(), bytes))
    {
        segy.setFileName(VelmoraAppData::root_path_of(path));
    }
    // Builds the path only; no file is made.
    std::string out(const char* name) const { return dir.filePath(name).toStdString(); }
};

}  // namespace

TEST(SegySubsets, HeaderRangesKeepTheirTracesByteForByte)
{
    // Field record numbers 3, 5, 5, 6, 5 at byte 9, a second word at byte 21.
    std::vector<SegyWords> traces;
    const int32_t records[] = {3, 5, 5, 6, 5};
    for (int32_t i = 0; i < 5; ++i) traces.push_back({{8, records[i]}, {20, 10 * i}});
    Source s(traces, 3, 7);  // a partial trace at the end is not copied
    // 240 bytes of trace header and 3 samples of 4 bytes.
    const size_t bpt = 252;
    struct Case {
        const char* name;
        std::function<bool(Segy&, const std::string&)> cut;
        // Indices in the source, from 0, of the traces the subset must hold.
        std::vector<size_t> kept;
    };
    const std::vector<Case> cases = {
        {"[5, 5]",
         [](Segy& g, const std::string& o) { return g.createFilteredSubset(VelmoraAppData::root_path_of(o), 8, 5, 5); },
         {1, 2, 4}},
        {"minimum above maximum",
         [](Segy& g, const std::string& o) { return g.createFilteredSubset(VelmoraAppData::root_path_of(o), 8, 6, 5); },
         {}},
        {"everything",
         [](Segy& g, const std::string& o) {
             return g.createFilteredSubset(VelmoraAppData::root_path_of(o), 8, -100, 100);
         },
         {0, 1, 2, 3, 4}},
        {"two ranges",
         [](Segy& g, const std::string& o) {
             // A trace must meet both ranges. The first, 5 to 6 at byte 9, admits traces 1 to 4;
             // the second, 15 to 40 at byte 21, drops trace 1, which holds 10, and keeps trace 4,
             // whose 40 is the upper bound itself.
             return g.createFilteredSubset(VelmoraAppData::root_path_of(o), 8, 5, 6, 20, 15, 40);
         },
         {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one output name, so each subset replaces the one before it. The case
        // that keeps no trace still succeeds and leaves the 3,600 header bytes.
        const std::string out = s.out("subset.sgy");
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT: a fatal failure would return here with stdout still captured.
        EXPECT_TRUE(c.cut(s.segy, out));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(readBytes(out), expectedSubset(s.bytes, bpt, c.kept));
        EXPECT_NE(printed.find("Segy::createFilteredSubset totalValid " + std::to_string(c.kept.size())),
                  std::string::npos);
    }
    EXPECT_EQ(readBytes(s.path), s.bytes) << "the source stays as it was";
}

// A source with an extended textual header: the subset holds it too, after
// the binary header that counts it, and its traces follow it, so that the
// subset opens with the same layout.
TEST(SegySubsets, ExtendedTextualHeadersGoWithTheSubset)
{
    std::vector<SegyWords> traces;
    const int32_t records[] = {3, 5, 6};
    for (int32_t i = 0; i < 3; ++i) traces.push_back({{8, records[i]}});
    std::vector<uint8_t> bytes = segyBytes(traces, 3);
    std::vector<uint8_t> extended(3200, 0x40);
    extended[0] = 0xC3;  // "C"
    bytes.insert(bytes.begin() + 3600, extended.begin(), extended.end());
    // Bytes 3505-3506, big-endian: one extended header, matching the one block inserted.
    bytes[3504] = 0x00;
    bytes[3505] = 0x01;
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(savedAt(dir.filePath("ext.sgy").toStdString(), bytes)));
    ASSERT_TRUE(segy.valid()) << segy.status();
    // Were the block taken for trace data, the 3,956 bytes after 3600 would make 15 traces of 252
    // bytes.
    ASSERT_EQ(segy.traceCount(), 3);
    const std::string out = dir.filePath("subset.sgy").toStdString();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(segy.createFilteredSubset(VelmoraAppData::root_path_of(out), 8, 5, 6));
    testing::internal::GetCapturedStdout();
    const size_t bpt = 252;
    // The traces start at 6800 here, so expectedSubset does not fit. Record 3 lies outside 5 to 6,
    // so the first trace is skipped and the copy goes on from 7052.
    std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 6800);
    expected.insert(expected.end(), bytes.begin() + long(6800 + bpt), bytes.end());
    EXPECT_EQ(readBytes(out), expected);
    Segy subset;
    subset.setFileName(VelmoraAppData::root_path_of(out));
    EXPECT_EQ(subset.extendedHeaderCount(), 1);
    EXPECT_EQ(subset.traceCount(), 2);
}

TEST(SegySubsets, AFileOfManyChunksIsCopiedWhole)
{
    std::vector<SegyWords> traces(120000);
    // The first word differs in every trace, so a chunk lost, repeated or out of place changes the
    // bytes. The word at byte 9 reaches 17142, well inside the range asked for.
    for (int32_t i = 0; i < 120000; ++i) traces[size_t(i)] = {{0, i + 1}, {8, i / 7}};
    Source s(traces, 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(s.out("all.sgy")), 8, 0, 1 << 30));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(readBytes(s.out("all.sgy")) == s.bytes);
    // One line per 50,000 traces, the last for a part chunk: its traceIndex goes on to 150000
    // while totalValid stops at 120000.
    EXPECT_EQ(countOf(printed, " traceIndex "), 3u);
    for (const char* line : {"traceIndex 50000  totalValid 50000", "traceIndex 100000  totalValid 100000",
                             "traceIndex 150000  totalValid 120000", "tracesRead 120000"})
        EXPECT_NE(printed.find(line), std::string::npos) << line;
}

TEST(SegySubsets, PolygonKeepsTracesWithShotAndStationInside)
{
    // Shots at easting 10 s, stations at 10 r: shot 2 with stations 1 to 4.
    std::vector<SegyWords> traces;
    for (int32_t r = 1; r <= 4; ++r) traces.push_back(prestackTrace(2, r));
    Source s(traces, 2);
    auto square = std::make_shared<Polygon>();
    // Spans eastings 15 to 35. The shot at 20 is inside for all four traces, so the stations
    // decide: 20 and 30 are in, 10 and 40 out.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{15, 0}, {35, 0}, {35, 1000}, {15, 1000}})
        square->addPoint(x, y);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(
        s.segy.createSubsetUsingPolygon(prestackDictionary(), VelmoraAppData::root_path_of(s.out("poly.sgy")), square));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(readBytes(s.out("poly.sgy")), expectedSubset(s.bytes, 248, {1, 2}));  // stations 2 and 3
    EXPECT_NE(printed.find("Segy::createSubsetUsingPolygon  bytesPerTrace 248"), std::string::npos);

    // Nothing at all, not even the file headers.
    auto line = std::make_shared<Polygon>();
    line->addPoint(0, 0);
    line->addPoint(100, 100);
    struct Case {
        const char* name;
        std::shared_ptr<SegyDictionary> dictionary;
        std::shared_ptr<Polygon> polygon;
    };
    // Each case spoils one argument of the call that succeeded above.
    const std::vector<Case> cases = {{"two vertices", prestackDictionary(), line},
                                     {"no shot points", prestackDictionary(false, true), square},
                                     {"no dictionary", nullptr, square}};
    for (const Case& c : cases) {
        EXPECT_FALSE(
            s.segy.createSubsetUsingPolygon(c.dictionary, VelmoraAppData::root_path_of(s.out(c.name)), c.polygon))
            << c.name;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(s.out(c.name)))) << c.name;
    }
}

TEST(SegySubsets, TheSourceIsNeverTheOutput)
{
    Source s({{{8, 1}}, {{8, 2}}}, 2);
    ASSERT_TRUE(QFile::link(QString::fromStdString(s.path), QString::fromStdString(s.out("link.sgy"))));
    // A hard link has a path of its own that resolves to no other, so comparing paths cannot tell
    // that it is the source.
    ASSERT_EQ(::link(s.path.c_str(), s.out("hard.sgy").c_str()), 0);
    for (const std::string& out :
         {s.path, s.out("link.sgy"), s.out("hard.sgy"), s.dir.path().toStdString() + "/./source.sgy"}) {
        // Made anew for each output, so the count of one message is per attempt.
        Reports reports;
        EXPECT_FALSE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(out), 8, 2, 2)) << out;
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(readBytes(s.path), s.bytes);
    }
    // An output that cannot be made is reported; nothing else happens.
    Reports reports;
    EXPECT_FALSE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(s.out("missing/folder/out.sgy")), 8, 2, 2));
    EXPECT_TRUE(reports.any("Cannot create the subset file"));
    Segy closed;
    EXPECT_FALSE(closed.createFilteredSubset(VelmoraAppData::root_path_of(s.out("closed.sgy")), 8, 2, 2));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(s.out("closed.sgy"))));
}

// A subset is written aside and takes its name only whole: on a full disk the
// failure is reported and the subset there before keeps its bytes, with no
// temporary left; a file cut short since it was opened gives no subset of
// fewer traces; below a data root an output folder that is a link leading out
// is refused, and nothing is written where it leads.
TEST(SegySubsets, AFailedSubsetLeavesWhatWasThere)
{
    Source s({{{8, 1}}, {{8, 2}}, {{8, 2}}}, 2);
    const std::string out = s.out("subset.sgy");
    ASSERT_TRUE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(out), 8, 1, 1));
    const std::vector<uint8_t> before = readBytes(out);
    ASSERT_EQ(before, expectedSubset(s.bytes, 248, {0}));
    {
        Reports reports;
        FullDisk full;
        // The range 1 to 2 matches all three traces, so a subset that got through would differ
        // from the one-trace file already there.
        EXPECT_FALSE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(out), 8, 1, 2));
        full.restore();
        EXPECT_TRUE(reports.any("Cannot write the subset file " + out + ": "));
    }
    EXPECT_EQ(readBytes(out), before);
    // QDir::Hidden is needed to list the names that start with a dot.
    const QStringList left = QDir(s.dir.path()).entryList({"*.partial", ".*.writing"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();

    // Two of the three traces stay, while segy was opened when there were three.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(s.path), 3600 + 2 * 248));
    EXPECT_FALSE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(out), 8, 1, 2));
    EXPECT_EQ(readBytes(out), before);

    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(QFile::link(outside.path(), s.dir.filePath("Linked")));
    VelmoraFileSystem::instance().data_roots_set({s.dir.path().toStdString()});
    {
        Reports reports;
        EXPECT_FALSE(s.segy.createFilteredSubset(VelmoraAppData::root_path_of(s.out("Linked/subset.sgy")), 8, 1, 2));
        // The source is already cut short by now, so the false result alone would not show that
        // the folder was refused; the message does.
        EXPECT_TRUE(reports.any("Cannot create the subset file " + s.out("Linked/subset.sgy") + ": cannot write beside"));
    }
    // The file system object is shared by the whole process; roots left set would carry over into
    // later tests.
    VelmoraFileSystem::instance().data_roots_set({});
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(readBytes(s.path), std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + 3600 + 2 * 248));
}
