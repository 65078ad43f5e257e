#include "data/Seismic/segy.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;

namespace {

int64_t errors()
{
    return ErrorReporter::instance().errorCount();
}

bool reported(const std::string& text)
{
    for (const auto& line : ErrorReporter::instance().recordedLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A file image: zeros with hand-written bytes placed at absolute offsets.
struct Image {
    std::vector<uint8_t> bytes;
    explicit Image(size_t size) : bytes(size, 0) {}
    Image& at(size_t offset, const std::string& hex)
    {
        const auto b = hexToBytes(hex);
        std::memcpy(bytes.data() + offset, b.data(), b.size());
        return *this;
    }
    // A 4-byte big-endian integer (the trace sequence numbers of a fixture).
    Image& be32(size_t offset, uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        std::memcpy(bytes.data() + offset, b, 4);
        return *this;
    }
    std::string save(const QTemporaryDir& dir, const char* name) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
};

// Big-endian IBM, 4 ms, 3 samples per trace: 252 bytes per trace, 12 traces.
// Trace i: sequence number i + 1 at byte 1, shot 1000 * 7 + i at byte 181,
// samples 1.0, -2.0, 100.0 (trace 0) and zeros elsewhere. `samples` makes
// longer traces of the same headers.
Image ibmFile(int32_t samples = 3)
{
    const size_t bpt = 240 + 4 * size_t(samples);
    Image img(3600 + 12 * bpt);
    img.at(0, "C3 40 F1 40 C3 D3 C9 C5 D5 E3")  // "C 1 CLIENT"
        .at(3216, "0F A0")                     // 4000 µs
        .at(3224, "00 01");                    // IBM
    img.bytes[3220] = uint8_t(samples >> 8);
    img.bytes[3221] = uint8_t(samples);
    for (uint32_t i = 0; i < 12; ++i) {
        img.be32(3600 + i * bpt, i + 1);
        img.be32(3600 + i * bpt + 180, 7000 + i);
    }
    img.at(3600 + 240, "41 10 00 00 C1 20 00 00 42 64 00 00");
    return img;
}

TEST(Segy, OpensAndWorksOutTheLayout)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        Image image;
        bool valid;
        bool swap;
        int32_t format;
        float interval;
        int32_t samples;
        int32_t bytesPerTrace;
        int64_t traces;
    };
    std::vector<Case> cases = {
        {"ibm", ibmFile(), true, true, 1, 4.0f, 3, 252, 12},
        // A little-endian file: its format code reads 256 big-endian.
        {"little", Image(3600 + 2 * 260 + 100).at(3216, "D0 07").at(3220, "05 00").at(3224, "01 00"), true, false, 1,
         2.0f, 5, 260, 2},
        {"one byte over", Image(3601).at(3220, "00 0A").at(3224, "00 05"), true, true, 5, 0.0f, 10, 280, 0},
        {"unsigned interval", Image(4000).at(3216, "9C 40").at(3224, "00 05"), true, true, 5, 40.0f, 0, 240, 1},
        {"format 3", Image(3600 + 2240).at(3220, "03 E8").at(3224, "00 03"), true, true, 3, 0.0f, 1000, 2240, 1},
        {"format 8", Image(3600 + 2 * 1240).at(3220, "03 E8").at(3224, "00 08"), true, true, 8, 0.0f, 1000, 1240, 2},
        // The layout fields are unsigned: 65535 samples, not -1 (or 0) and
        // traces of headers only.
        {"65535 samples", Image(3600 + 480).at(3220, "FF FF").at(3224, "00 01"), true, true, 1, 0.0f, 65535, 262380,
         0},
        {"40000 samples", Image(3600 + 80240).at(3220, "9C 40").at(3224, "00 03"), true, true, 3, 0.0f, 40000, 80240,
         1},
        // Where the binary header gives 0 the first trace header tells, in
        // the file's byte order (bytes 115-116 and 117-118).
        {"trace header counts", Image(3600 + 2 * 260).at(3224, "00 01").at(3714, "00 05").at(3716, "07 D0"), true,
         true, 1, 2.0f, 5, 260, 2},
        {"little trace header counts", Image(3600 + 2 * 260).at(3224, "01 00").at(3714, "05 00").at(3716, "D0 07"),
         true, false, 1, 2.0f, 5, 260, 2},
        {"binary header first", Image(3600 + 2 * 260).at(3216, "0F A0").at(3220, "00 05").at(3224, "00 01")
                                    .at(3714, "00 09").at(3716, "07 D0"),
         true, true, 1, 4.0f, 5, 260, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segy segy;
        EXPECT_EQ(segy.status(), "File name not set");
        segy.setFileName(VelmoraAppData::root_path_of(c.image.save(dir, c.name)));
        ASSERT_EQ(segy.valid(), c.valid);
        EXPECT_EQ(segy.byteSwap(), c.swap);
        EXPECT_EQ(segy.formatCode(), c.format);
        EXPECT_EQ(segy.sampleInterval(), c.interval);
        EXPECT_EQ(segy.samplesPerTrace(), c.samples);
        EXPECT_EQ(segy.bytesPerTrace(), c.bytesPerTrace);
        EXPECT_EQ(segy.traceCount(), c.traces);
        EXPECT_EQ(segy.fileSize(), static_cast<int64_t>(c.image.bytes.size()));
    }
    EXPECT_EQ(errors(), 0);
}

TEST(Segy, RefusesFilesItCannotRead)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(dir.filePath("missing.sgy").toStdString()));
    EXPECT_FALSE(segy.valid());
    EXPECT_EQ(segy.status(), "");
    EXPECT_EQ(errors(), 0);

    // A file shorter than the headers, and one of the headers alone: each
    // refused for what it lacks.
    for (const auto& [bytes, why] : std::vector<std::pair<int, std::string>>{
             {3599, "too short for the SEG-Y file headers (3,599 bytes of the 3,600 they take)"},
             {3600, "no trace: the file holds its textual and binary headers (3,600 bytes) and nothing after them"}}) {
        ErrorReporter::instance().resetCount();
        segy.setFileName(VelmoraAppData::root_path_of(Image(bytes).at(3224, "00 01").save(dir, "short.sgy")));
        EXPECT_FALSE(segy.valid());
        EXPECT_TRUE(reported(why));
        EXPECT_EQ(segy.status(), why);
    }

    // No format code in either byte order: not a SEG-Y file, said so.
    for (const auto& [format, codes] : std::vector<std::pair<const char*, std::string>>{
             {"00 00", "0 read big-endian, 0 little-endian"}, {"00 11", "17 read big-endian, 4352 little-endian"}}) {
        ErrorReporter::instance().resetCount();
        segy.setFileName(VelmoraAppData::root_path_of(Image(4000).at(3224, format).save(dir, "bad.sgy")));
        EXPECT_FALSE(segy.valid());
        const std::string why = "no SEG-Y sample format code in bytes 3225-3226 (" + codes +
                                "; the codes are 1 to 16): not a SEG-Y file, or its binary header is damaged";
        EXPECT_EQ(segy.status(), why);
        EXPECT_EQ(segy.path().text(), "");
        EXPECT_TRUE(reported(why));
        EXPECT_TRUE(segy.textHeaderLines(false).empty());
    }

    // Sample formats that are not decoded, the later ones (10-16) too:
    // refused with the code named, rather than read as flat traces.
    for (const auto& [code, hex] : std::vector<std::pair<int, const char*>>{
             {4, "00 04"}, {6, "00 06"}, {7, "07 00"}, {9, "00 09"}, {10, "00 0A"}, {11, "0B 00"}, {16, "00 10"}}) {
        SCOPED_TRACE(code);
        ErrorReporter::instance().resetCount();
        segy.setFileName(
            VelmoraAppData::root_path_of(Image(4000).at(3220, "00 01").at(3224, hex).save(dir, "format.sgy")));
        EXPECT_FALSE(segy.valid());
        const std::string status = "sample format code " + std::to_string(code) +
                                   " is not read (only 1, IBM reals, 2, 32-bit integers, 3, 16-bit integers, 5, "
                                   "IEEE reals, and 8, 8-bit integers)";
        EXPECT_EQ(segy.status(), status);
        EXPECT_TRUE(reported(status));
        EXPECT_EQ(segy.traceCount(), 0);
    }

    // Without reporting (a caller that names the file itself): the same
    // refusals, the status kept, nothing reported.
    ErrorReporter::instance().resetCount();
    segy.setFileName(VelmoraAppData::root_path_of(Image(3600).at(3224, "00 01").save(dir, "short.sgy")), false);
    EXPECT_FALSE(segy.valid());
    EXPECT_EQ(segy.fileSize(), 3600);
    segy.setFileName(VelmoraAppData::root_path_of(Image(4000).at(3224, "00 00").save(dir, "bad.sgy")), false);
    EXPECT_FALSE(segy.valid());
    EXPECT_EQ(segy.status().rfind("no SEG-Y sample format code", 0), 0u) << segy.status();
    EXPECT_EQ(errors(), 0);
}

// The extended textual headers the binary header counts (bytes 3505-3506)
// come before the first trace; -1 counts them up to the one holding the end
// stanza, in ASCII or EBCDIC. A count the file cannot hold is refused with
// that reason. Traces of 5 IBM samples (260 bytes); trace 1 starts 1.0.
// A window or a job holds the path of a file below a data root; the file it
// opens there is the one below the root it holds, even when that root was
// renamed away, another folder took its name and the roots were set again.
TEST(Segy, OpensTheFileBelowTheRootItsPathHolds)
{
    QTemporaryDir home;
    QTemporaryDir other;
    const QString root = home.filePath("root");
    ASSERT_TRUE(QDir().mkpath(root + "/Data"));
    ASSERT_TRUE(QFile::rename(QString::fromStdString(ibmFile().save(home, "a.sgy")), root + "/Data/line.sgy"));
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({root.toStdString()});
    const RootPath file = VelmoraAppData::data_root(root.toStdString()).path().child("Data", "line.sgy");
    ASSERT_TRUE(QFile::rename(root, home.filePath("moved")));
    ASSERT_TRUE(QDir().mkpath(root + "/Data"));
    fs.data_roots_set({other.path().toStdString()});

    Segy segy;
    segy.setFileName(file);
    fs.data_roots_set({});
    EXPECT_TRUE(segy.valid()) << segy.status();
    EXPECT_EQ(segy.traceCount(), 12);
    EXPECT_EQ(segy.path(), file);
}

TEST(Segy, SkipsTheExtendedTextualHeadersItsBinaryHeaderCounts)
{
    const std::string asciiStanza = "28 28 53 45 47 3A 20 45 6E 64 54 65 78 74 29 29";
    const std::string ebcdicStanza = "4D 4D E2 C5 C7 7A 40 C5 95 84 E3 85 A7 A3 5D 5D";
    struct Case {
        const char* label;
        const char* count;  // bytes 3505-3506
        int blocks;         // 3,200-byte blocks after the binary header
        int stanzaBlock;    // the block (from 1) opening with the stanza; 0: none
        const std::string* stanza;
        int traces;  // -1: refused with `why`
        std::string why;
    };
    const std::vector<Case> cases = {
        {"none", "00 00", 0, 0, nullptr, 2, ""},
        {"one", "00 01", 1, 0, nullptr, 2, ""},
        {"two of text, the count kept", "00 02", 2, 2, &asciiStanza, 2, ""},
        {"ended by an ASCII stanza", "FF FF", 2, 2, &asciiStanza, 2, ""},
        {"ended by an EBCDIC stanza", "FF FF", 1, 1, &ebcdicStanza, 2, ""},
        {"more than the file holds", "00 03", 1, 0, nullptr, -1,
         "the binary header (bytes 3505-3506) counts 3 extended textual headers of 3,200 bytes, the file holds "
         "3,720 bytes after its binary header"},
        {"-1 with no end stanza", "FF FF", 1, 0, nullptr, -1,
         "the binary header (bytes 3505-3506) gives -1 extended textual headers, ended by ((SEG: EndText)), and no "
         "3,200-byte block after the binary header holds that stanza"},
        {"a negative count", "FF FE", 1, 0, nullptr, -1,
         "the binary header (bytes 3505-3506) counts -2 extended textual headers of 3,200 bytes: no count (-1 "
         "marks headers ended by ((SEG: EndText)))"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ErrorReporter::instance().resetCount();
        const size_t first = 3600 + 3200 * size_t(c.blocks);
        Image img(first + 2 * 260);
        img.at(3220, "00 05").at(3224, "00 01").at(3504, c.count).at(first + 240, "41 10 00 00");
        // Text in every block, and a text-like first trace header had the
        // blocks been read as traces.
        for (int b = 0; b < c.blocks; ++b) img.at(3600 + 3200 * size_t(b), "C3 40 F1");
        if (c.stanza) img.at(3600 + 3200 * size_t(c.stanzaBlock - 1), *c.stanza);
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(img.save(dir, "ext.sgy")), false);
        if (c.traces < 0) {
            EXPECT_FALSE(segy.valid());
            EXPECT_EQ(segy.status(), c.why);
            continue;
        }
        ASSERT_TRUE(segy.valid()) << segy.status();
        EXPECT_EQ(segy.extendedHeaderCount(), c.blocks);
        EXPECT_EQ(segy.firstTraceOffset(), int64_t(first));
        EXPECT_EQ(segy.traceCount(), c.traces);
        EXPECT_EQ(segy.bytesAfterLastTrace(), 0);
        auto g = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(g, nullptr, true, false, 0, 10), 2);
        EXPECT_EQ(g->getTrace(0, false)->getSamples()->m_data[0], 1.0f);
    }
    EXPECT_EQ(errors(), 0);
}

// A file cut inside a trace tells how many bytes follow its last whole trace.
TEST(Segy, TellsTheBytesAfterTheLastWholeTrace)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(
        Image(3600 + 2 * 260 + 100).at(3220, "00 05").at(3224, "00 01").save(dir, "cut.sgy")));
    ASSERT_TRUE(segy.valid());
    EXPECT_EQ(segy.traceCount(), 2);
    EXPECT_EQ(segy.bytesAfterLastTrace(), 100);
    segy.setFileName(
        VelmoraAppData::root_path_of(Image(3600 + 2 * 260).at(3220, "00 05").at(3224, "00 01").save(dir, "whole.sgy")));
    EXPECT_EQ(segy.bytesAfterLastTrace(), 0);
}

TEST(Segy, ShowsTheTextAndBinaryHeaders)
{
    QTemporaryDir dir;
    Image img = ibmFile();
    img.at(3200, "00 00 30 39")     // job 12345
        .at(3216, "9C 40")         // 40000 µs, unsigned
        .at(3228, "00 02")         // sorting code
        .at(3254, "00 01")         // units
        .at(80, "C1 C2 C3 C4 C5 C6 C7 C8 C9 00 C1");  // line 2: zero byte in column 10
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(img.save(dir, "h.sgy")));
    ASSERT_TRUE(segy.valid());
    const auto ascii = segy.textHeaderLines(false);
    ASSERT_EQ(ascii.size(), 40u);
    EXPECT_EQ(ascii[0], "C 1 CLIENT");
    EXPECT_EQ(ascii[1], "ABCDEFGHI");
    EXPECT_EQ(ascii[2], "");
    EXPECT_EQ(segy.textHeaderLines(true)[0], std::string("\xC3\x40\xF1\x40\xC3\xD3\xC9\xC5\xD5\xE3"));
    EXPECT_EQ(segy.unitsCode(), 1);

    Table& t = *segy.headerTable();
    ASSERT_EQ(t.row_count(), 9);
    const char* bytes[] = {"1", "5", "9", "13", "17", "21", "25", "29", "55"};
    const char* values[] = {"12345", "0", "0", "0", "40000", "3", "1", "2", "1"};
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(t.getString(r, t.column_index("Byte", -1)), bytes[r]);
        EXPECT_EQ(t.getString(r, t.column_index("Value", -1)), values[r]);
    }
    EXPECT_EQ(t.getString(4, t.column_index("Description", -1)), "Sample interval (micro)");
}

// ---- reading traces ---------------------------------------------------------------

std::vector<int64_t> headerColumn(const std::shared_ptr<Gather>& g, const char* table, const char* column)
{
    std::vector<int64_t> out;
    const int32_t slot = g->headerIndex(table, column);
    for (int32_t i = 0; i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeaderInt64(slot));
    return out;
}

TEST(Segy, ReadsRangesOfTracesWithHeadersAndSamples)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(ibmFile().save(dir, "a.sgy")));
    auto d = std::make_shared<SegyDictionary>();
    d->defaultPrestack();
    auto g = std::make_shared<Gather>();

    ASSERT_EQ(segy.readGather(g, d, true, true, 0, 2), 2);
    EXPECT_EQ(g->m_sampleInterval, 4.0f);
    EXPECT_EQ(g->m_samplesPerTrace, 3);
    auto t0 = g->getTrace(0, false);
    auto s = t0->getSamples();
    ASSERT_EQ(s->length, 3u);
    EXPECT_EQ(s->m_data[0], 1.0f);
    EXPECT_EQ(s->m_data[1], -2.0f);
    EXPECT_EQ(s->m_data[2], 100.0f);
    EXPECT_EQ(t0->m_sampleInterval, 4.0f);
    EXPECT_EQ(headerColumn(g, "Shot", "LineNumber"), (std::vector<int64_t>{7, 7}));
    EXPECT_EQ(headerColumn(g, "Shot", "PointNumber"), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(segy.chunkOffset(), 3600);
    EXPECT_EQ(segy.chunkLength(), 504);

    struct Range {
        int64_t first, count;
        std::vector<int64_t> indices;
    };
    const Range ranges[] = {
        {-5, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 10, {10, 11}},
        {3, 0, {}},
        {12, 5, {}},
        {4, 3, {4, 5, 6}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.first);
        EXPECT_EQ(segy.readGather(g, d, false, true, r.first, r.count), static_cast<int32_t>(r.indices.size()));
        EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), r.indices);
        std::vector<int64_t> numbers;
        for (size_t i = 0; i < r.indices.size(); ++i) numbers.push_back(static_cast<int64_t>(i) + 1);
        EXPECT_EQ(headerColumn(g, "Trace", "TraceNumber"), numbers);
        if (!r.indices.empty()) {
            EXPECT_EQ(headerColumn(g, "Shot", "PointNumber"), r.indices);  // 7000 + i
        }
    }

    // Without the dictionary only the two index headers are added.
    auto bare = std::make_shared<Gather>();
    EXPECT_EQ(segy.readGather(bare, nullptr, true, true, 0, 1), 1);
    EXPECT_EQ(bare->m_dictionary->size(), 2);
    EXPECT_EQ(segy.readGather(nullptr, d, true, true, 0, 1), 0);
    EXPECT_EQ(errors(), 0);
}

// A user's SEG-Y file read from outside the data roots leaves its folder as
// it was; inside a data root the lock file stays beside it. Every read of
// the reader (runs, lists, header scans, raw headers, gathers reloaded by
// index) goes through the file layer; once the file is gone each that opens
// it says so once.
TEST(Segy, AFileOutsideTheDataRootsIsReadLeavingNothingBesideIt)
{
    QTemporaryDir root;
    QTemporaryDir user;
    VelmoraFileSystem::instance().data_roots_set({root.path().toStdString()});
    for (const QTemporaryDir* dir : {&user, &root}) {
        const bool inside = dir == &root;
        SCOPED_TRACE(inside ? "inside" : "outside");
        Segy segy;
        const std::string path = ibmFile().save(*dir, "line.sgy");
        segy.setFileName(VelmoraAppData::root_path_of(path));
        ASSERT_TRUE(segy.valid());
        auto d = std::make_shared<SegyDictionary>();
        d->defaultPrestack();
        auto g = std::make_shared<Gather>();
        EXPECT_EQ(segy.readGather(g, d, true, true, 0, 12), 12);
        EXPECT_EQ(segy.readTraces(g, d, false, true, {7, 3}), 2);
        segy.rangetable_create(12);
        EXPECT_EQ(segy.rangeTableInt32()->getInt32(0, segy.rangeTableInt32()->column_index("Maximum", -1)), 12);
        EXPECT_EQ(segy.rawHeaderTable(0, 12, SegyType::Int32)->column_count(), 13);
        segy.reloadGather(g, d);
        const QStringList listing = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(listing, inside ? QStringList({"line.sgy", "line.sgy_lock"}) : QStringList{"line.sgy"});
        EXPECT_EQ(errors(), 0);

        // Removed while open: the traces are still read from the file the
        // object opened, the scan of the file by its path finds nothing, and
        // a file named anew is missing.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
        segy.rangetable_create(12);
        EXPECT_EQ(segy.rangeTableInt32()->column_count(), 5);  // names, no values
        EXPECT_EQ(segy.rawHeaderTable(0, 12, SegyType::Int32)->column_count(), 13);
        segy.reloadGather(g, d);
        EXPECT_FALSE(reported("fptr == 0"));
        segy.setFileName(VelmoraAppData::root_path_of(path));
        EXPECT_FALSE(segy.valid());
        EXPECT_EQ(segy.rawHeaderTable(0, 12, SegyType::Int32)->column_count(), 0);
        EXPECT_EQ(errors(), 0);
        ErrorReporter::instance().resetCount();
    }
    VelmoraFileSystem::instance().data_roots_set({});
}

TEST(Segy, ReadsListsInRunsOfConsecutiveTraces)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(ibmFile().save(dir, "a.sgy")));
    auto d = std::make_shared<SegyDictionary>();
    d->defaultPrestack();
    auto g = std::make_shared<Gather>();
    ASSERT_EQ(segy.readTraces(g, d, false, true, {7, 3, 4, 5, 9}), 5);
    EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), (std::vector<int64_t>{3, 4, 5, 7, 9}));
    EXPECT_EQ(headerColumn(g, "Trace", "TraceNumber"), (std::vector<int64_t>{1, 2, 3, 1, 1}));
    EXPECT_EQ(headerColumn(g, "Shot", "PointNumber"), (std::vector<int64_t>{3, 4, 5, 7, 9}));

    ASSERT_EQ(segy.readTraces(g, d, false, true, {2, 2, -1, 11, 12, 40}), 3);
    EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), (std::vector<int64_t>{2, 2, 11}));
    EXPECT_EQ(segy.readTraces(g, d, false, true, {}), 0);
}

TEST(Segy, DecodesEachSampleFormat)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        Image image;
        std::vector<float> samples;
    };
    const std::vector<Case> cases = {
        {"ieee big", Image(3600 + 248).at(3220, "00 02").at(3224, "00 05").at(3840, "3F 80 00 00 C0 40 00 00"),
         {1.0f, -3.0f}},
        {"ieee little", Image(3600 + 248).at(3220, "02 00").at(3224, "05 00").at(3840, "00 00 80 3F 00 00 40 C0"),
         {1.0f, -3.0f}},
        {"int16 big", Image(3600 + 244).at(3220, "00 02").at(3224, "00 03").at(3840, "FF FE 01 00"),
         {-2.0f, 256.0f}},
        {"int16 little", Image(3600 + 244).at(3220, "02 00").at(3224, "03 00").at(3840, "FE FF 00 01"),
         {-2.0f, 256.0f}},
        // Nine samples: eight in one block, one after it.
        {"int32 big",
         Image(3600 + 276).at(3220, "00 09").at(3224, "00 02").at(3840,
             "00 00 00 07 FF FF FF F7 00 01 00 00 80 00 00 00 7F FF FF FF 00 00 00 01 FF FF FF FF 00 00 01 00 "
             "00 00 00 64"),
         {7.0f, -9.0f, 65536.0f, -2147483648.0f, 2147483648.0f, 1.0f, -1.0f, 256.0f, 100.0f}},
        {"int32 little",
         Image(3600 + 276).at(3220, "09 00").at(3224, "02 00").at(3840,
             "07 00 00 00 F7 FF FF FF 00 00 01 00 00 00 00 80 FF FF FF 7F 01 00 00 00 FF FF FF FF 00 01 00 00 "
             "64 00 00 00"),
         {7.0f, -9.0f, 65536.0f, -2147483648.0f, 2147483648.0f, 1.0f, -1.0f, 256.0f, 100.0f}},
        {"int8 big", Image(3600 + 249).at(3220, "00 09").at(3224, "00 08").at(3840, "07 F7 7F 80 00 01 FF 40 9C"),
         {7.0f, -9.0f, 127.0f, -128.0f, 0.0f, 1.0f, -1.0f, 64.0f, -100.0f}},
        {"int8 little", Image(3600 + 249).at(3220, "09 00").at(3224, "08 00").at(3840, "07 F7 7F 80 00 01 FF 40 9C"),
         {7.0f, -9.0f, 127.0f, -128.0f, 0.0f, 1.0f, -1.0f, 64.0f, -100.0f}},
        // Tiny traces are scaled to a largest magnitude of 1; others are kept.
        {"tiny", Image(3600 + 248).at(3220, "00 02").at(3224, "00 01").at(3840, "38 36 F9 BF B7 57 F5 FF"),
         {1.0f, -0.1f}},
        {"small", Image(3600 + 248).at(3220, "00 02").at(3224, "00 01").at(3840, "39 44 B8 2F 00 00 00 00"),
         {1e-9f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(c.image.save(dir, c.name)));
        ASSERT_TRUE(segy.valid());
        auto g = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(g, nullptr, true, false, 0, 1), 1);
        auto s = g->getTrace(0, false)->getSamples();
        ASSERT_EQ(s->length, c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(s->m_data[i], c.samples[i]) << i;
    }
}

TEST(Segy, IbmSamplesDecodeAsTheSingleValueDecoderDoes)
{
    // Every exponent with both signs and a spread of fractions, from zero and
    // subnormal results to the overflow into infinity.
    const uint32_t fractions[] = {0x000000, 0x000001, 0x00FFFF, 0x100000, 0x7FFFFF, 0x800000, 0xABCDEF, 0xFFFFFF};
    std::vector<uint8_t> words;
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t e = 0; e < 128; ++e)
            for (uint32_t f : fractions) {
                const uint32_t w = sign | (e << 24) | f;
                for (int k = 3; k >= 0; --k) words.push_back(static_cast<uint8_t>(w >> (8 * k)));
            }
    // A count that is not a multiple of the decoder's block.
    for (uint32_t w : {0x80000000u, 0x00000005u, 0xC2640000u, 0x7FFFFFFFu, 0x3F000001u})
        for (int k = 3; k >= 0; --k) words.push_back(static_cast<uint8_t>(w >> (8 * k)));
    const uint32_t n = static_cast<uint32_t>(words.size() / 4);
    Image img(3600 + 240 + words.size());
    img.at(3224, "00 01");
    img.bytes[3220] = static_cast<uint8_t>(n >> 8);
    img.bytes[3221] = static_cast<uint8_t>(n);
    std::memcpy(img.bytes.data() + 3840, words.data(), words.size());
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(img.save(dir, "ibm.sgy")));
    ASSERT_EQ(segy.samplesPerTrace(), static_cast<int32_t>(n));
    auto g = std::make_shared<Gather>();
    ASSERT_EQ(segy.readGather(g, nullptr, true, false, 0, 1), 1);
    const float* s = g->getTrace(0, false)->m_samples->m_data;
    for (uint32_t i = 0; i < n; ++i) {
        const float expected = Buffer::ibmToFloat(words.data() + 4 * i);
        uint32_t a, b;
        std::memcpy(&a, &s[i], 4);
        std::memcpy(&b, &expected, 4);
        ASSERT_EQ(a, b) << i;
    }
}

TEST(Segy, ReloadsTracesByTheirIndexInTheFile)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(ibmFile().save(dir, "a.sgy")));
    auto d = std::make_shared<SegyDictionary>();
    d->defaultPrestack();
    auto g = std::make_shared<Gather>();
    ASSERT_EQ(segy.readTraces(g, d, true, true, {0, 5}), 2);
    const int32_t point = g->headerIndex("Shot", "PointNumber");
    for (int i = 0; i < 2; ++i) {
        g->getTrace(i, false)->setHeader(point, -1);
        g->getTrace(i, false)->getSamples()->fill(9.0f);
        g->getTrace(i, false)->m_samples->fill(9.0f);
    }
    segy.reloadGather(g, d);
    EXPECT_EQ(headerColumn(g, "Shot", "PointNumber"), (std::vector<int64_t>{0, 5}));
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->m_data[2], 100.0f);
    EXPECT_EQ(g->getTrace(1, false)->getSamples()->m_data[2], 0.0f);

    auto other = std::make_shared<Gather>();
    other->newTrace();
    segy.reloadGather(other, d);
    EXPECT_TRUE(reported("exists(Hdr::Trace, Hdr::IndexinFile()) == false"));
}

// ---- writing a chunk back ----------------------------------------------------------------

std::vector<uint8_t> fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

TEST(Segy, WritesAChunkBackOnlyWhenItWasReadWhole)
{
    QTemporaryDir dir;
    const std::string path = ibmFile().save(dir, "a.sgy");
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(path));
    EXPECT_FALSE(segy.saveChunk());  // nothing read yet
    EXPECT_EQ(errors(), 0);

    auto g = std::make_shared<Gather>();
    // Without a kept chunk there is nothing to write back.
    ASSERT_EQ(segy.readGather(g, nullptr, false, false, 2, 2), 2);
    EXPECT_FALSE(segy.chunkLoaded());
    EXPECT_FALSE(segy.saveChunk());
    EXPECT_EQ(fileBytes(path), ibmFile().bytes);

    const Segy::ChunkKept kept(segy);
    ASSERT_EQ(segy.readGather(g, nullptr, false, false, 2, 2), 2);
    // A pick written into bytes 233-236 of the second trace of the chunk.
    const auto pick = hexToBytes("00 00 01 F4");
    std::memcpy(segy.chunk()->data() + 252 + 232, pick.data(), 4);
    ASSERT_TRUE(segy.saveChunk());
    const auto bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 3600u + 12 * 252);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3600 + 3 * 252 + 232, bytes.begin() + 3600 + 3 * 252 + 236),
              pick);
    Image expected = ibmFile();
    expected.at(3600 + 3 * 252 + 232, "00 00 01 F4");
    EXPECT_EQ(bytes, expected.bytes);

    // The file loses its last trace and a half after opening: only whole
    // traces are handed out, and that chunk is never written back.
    QFile::resize(QString::fromStdString(path), 3600 + 10 * 252 + 100);
    ASSERT_EQ(segy.readGather(g, nullptr, true, false, 8, 4), 2);
    EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), (std::vector<int64_t>{8, 9}));
    EXPECT_TRUE(reported("Traces missing from file"));
    ErrorReporter::instance().resetCount();
    const auto before = fileBytes(path);
    EXPECT_FALSE(segy.saveChunk());
    EXPECT_TRUE(reported("Chunk not read completely"));
    EXPECT_EQ(fileBytes(path), before);

    // Nothing left of the range: no trace, and still no write.
    EXPECT_EQ(segy.readGather(g, nullptr, true, false, 10, 2), 0);
    EXPECT_FALSE(segy.saveChunk());
    // Runs and header rows behind the new end are reported once per call.
    ErrorReporter::instance().resetCount();
    EXPECT_EQ(segy.readTraces(g, nullptr, false, false, {1, 10, 7, 10, 9, 11}), 3);
    EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), (std::vector<int64_t>{1, 7, 9}));
    EXPECT_EQ(errors(), 1);
    auto raw = segy.rawHeaderTable(0, 12, SegyType::Int32);
    EXPECT_EQ(raw->column_count(), 11);
    EXPECT_EQ(errors(), 2);

    // A chunk of one file is never written into the next one opened.
    segy.readGather(g, nullptr, false, false, 0, 1);
    const std::string second = ibmFile().save(dir, "b.sgy");
    segy.setFileName(VelmoraAppData::root_path_of(second));
    EXPECT_FALSE(segy.saveChunk());
    EXPECT_EQ(fileBytes(second), ibmFile().bytes);
}

// Runs read through a read-ahead window of five traces hold the file's bytes
// wherever they fall against the window; a chunk written back is seen by the
// next run, and a file shortened since opening is read as without a window.
TEST(Segy, ReadAheadRunsHoldTheFileBytes)
{
    QTemporaryDir dir;
    const std::string path = ibmFile().save(dir, "a.sgy");
    Segy segy;
    segy.setKeepChunk(true);
    segy.setFileName(VelmoraAppData::root_path_of(path));
    segy.setReadAhead(5 * 252 + 100);
    auto g = std::make_shared<Gather>();
    const auto runMatchesFile = [&](int64_t first, int64_t count, std::vector<int64_t> indices) {
        SCOPED_TRACE("run " + std::to_string(first) + " + " + std::to_string(count));
        ASSERT_EQ(segy.readGather(g, nullptr, true, false, first, count), static_cast<int32_t>(indices.size()));
        EXPECT_EQ(headerColumn(g, "Trace", "IndexInFile"), indices);
        ASSERT_EQ(segy.chunkOffset(), 3600 + first * 252);
        ASSERT_EQ(segy.chunkLength(), static_cast<int64_t>(indices.size()) * 252);
        const auto bytes = fileBytes(path);
        const auto* chunk = segy.chunk()->data();
        EXPECT_EQ(std::vector<uint8_t>(chunk, chunk + segy.chunkLength()),
                  std::vector<uint8_t>(bytes.begin() + segy.chunkOffset(),
                                       bytes.begin() + segy.chunkOffset() + segy.chunkLength()));
    };
    const struct {
        int64_t first, count;
        std::vector<int64_t> indices;
    } runs[] = {{0, 2, {0, 1}}, {2, 3, {2, 3, 4}}, {4, 3, {4, 5, 6}}, {1, 1, {1}}, {5, 7, {5, 6, 7, 8, 9, 10, 11}},
                {10, 5, {10, 11}}};
    for (const auto& r : runs) runMatchesFile(r.first, r.count, r.indices);

    ASSERT_EQ(segy.readGather(g, nullptr, true, false, 2, 2), 2);
    const auto pick = hexToBytes("00 00 01 F4");
    std::memcpy(segy.chunk()->data() + 252 + 232, pick.data(), 4);
    ASSERT_TRUE(segy.saveChunk());
    runMatchesFile(3, 1, {3});
    EXPECT_EQ(std::vector<uint8_t>(segy.chunk()->data() + 232, segy.chunk()->data() + 236), pick);

    QFile::resize(QString::fromStdString(path), 3600 + 10 * 252 + 100);
    runMatchesFile(8, 4, {8, 9});
    EXPECT_TRUE(reported("Traces missing from file"));
    ErrorReporter::instance().resetCount();
}

// A file of `traces` IBM traces of 1000 samples whose header and sample
// bytes come from a fixed pseudo-random sequence (every exponent, sign and
// scalar shows up); every 97th trace is all zeros and every 89th holds only
// tiny values, which are scaled on reading.
Image scrambledFile(int32_t traces)
{
    constexpr int32_t kSamples = 1000;
    constexpr size_t bpt = 240 + 4 * kSamples;
    Image img(3600 + size_t(traces) * bpt);
    img.at(3216, "07 D0").at(3220, "03 E8").at(3224, "00 01");
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    };
    for (int32_t i = 0; i < traces; ++i) {
        uint8_t* t = img.bytes.data() + 3600 + size_t(i) * bpt;
        for (size_t k = 0; k < bpt; k += 4) {
            uint32_t w = next();
            if (k >= 240 && i % 97 == 0) w = 0;
            if (k >= 240 && i % 89 == 0) w = (w & 0x80FFFFFFu) | 0x30000000u;
            for (int b = 0; b < 4; ++b) t[k + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
        }
    }
    return img;
}

// The IBM single at `p` rounded once to single precision (+0 for a zero
// fraction and exponent whatever the sign).
float ibmRounded(const uint8_t* p)
{
    const uint32_t w = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    const int e = static_cast<int>((w >> 24) & 0x7F);
    const float m = static_cast<float>(std::ldexp(static_cast<double>(w & 0xFFFFFF), 4 * (e - 64) - 24));
    return (w & 0x80000000u) && (w & 0x7FFFFFFFu) ? -m : m;
}

uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Trace `ia` of `a` against trace `ib` of `b`: every header slot but the
// number within the request, and the stored and working samples bit for bit.
void expectSameTrace(const std::shared_ptr<Gather>& a, int32_t ia, const std::shared_ptr<Gather>& b, int32_t ib)
{
    SCOPED_TRACE("trace " + std::to_string(ia) + " against " + std::to_string(ib));
    ASSERT_EQ(a->m_dictionary->size(), b->m_dictionary->size());
    const int32_t number = a->headerIndex("Trace", "TraceNumber");
    auto ta = a->getTrace(ia, false);
    auto tb = b->getTrace(ib, false);
    for (int32_t slot = 0; slot < a->m_dictionary->size(); ++slot)
        if (slot != number) {
            ASSERT_EQ(floatBits(float(ta->getHeader(slot))), floatBits(float(tb->getHeader(slot)))) << "slot " << slot;
        }
    ASSERT_EQ(ta->m_samples->length, tb->m_samples->length);
    ASSERT_TRUE(ta->m_workingSamples && tb->m_workingSamples);
    for (uint64_t k = 0; k < ta->m_samples->length; ++k) {
        ASSERT_EQ(floatBits(ta->m_samples->m_data[k]), floatBits(tb->m_samples->m_data[k])) << "sample " << k;
        ASSERT_EQ(floatBits(ta->m_workingSamples->m_data[k]), floatBits(ta->m_samples->m_data[k])) << "sample " << k;
        ASSERT_EQ(floatBits(tb->m_workingSamples->m_data[k]), floatBits(tb->m_samples->m_data[k])) << "sample " << k;
    }
}

// A request far larger than the processor's caches is read piece by piece
// and its gather filled past the caches; it must hand out what requests of
// a few traces each give, and the IBM values rounded once, also where the
// file was cut short after opening. Both with the chunk kept and without,
// where each worker reads its pieces into a buffer of its own.
class SegyLargeRequest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Chunk, SegyLargeRequest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kept" : "NotKept"; });

TEST_P(SegyLargeRequest, ReadsAsManySmallOnes)
{
    const bool kept = GetParam();
    constexpr int32_t kTraces = 2200;
    constexpr int64_t bpt = 4240;
    static_assert(kTraces * 1000 * 2 * int64_t{sizeof(float)} > Segy::kCachedSampleBytes, "filled past the caches");
    static_assert(kTraces * bpt > 20 * Segy::kReadPieceBytes, "read in many pieces");
    QTemporaryDir dir;
    const Image image = scrambledFile(kTraces);
    const std::string path = image.save(dir, "large.sgy");
    Segy segy;
    segy.setKeepChunk(kept);
    segy.setFileName(VelmoraAppData::root_path_of(path));
    ASSERT_EQ(segy.traceCount(), kTraces);
    auto d = std::make_shared<SegyDictionary>();
    d->defaultPrestack();

    auto whole = std::make_shared<Gather>();
    ASSERT_EQ(segy.readGather(whole, d, true, true, 0, kTraces), kTraces);
    ASSERT_EQ(segy.chunkLoaded(), kept);
    if (kept) {
        // The chunk holds the file's bytes, piece after piece.
        ASSERT_EQ(segy.chunkLength(), kTraces * bpt);
        EXPECT_EQ(std::memcmp(segy.chunk()->data(), image.bytes.data() + 3600, size_t(kTraces * bpt)), 0);
    }
    // The last trace's sample bytes stay, as a single-trace decode leaves them.
    EXPECT_EQ(std::memcmp(segy.sampleBytes()->data(), image.bytes.data() + 3600 + (kTraces - 1) * bpt + 240, 4000), 0);
    EXPECT_EQ(headerColumn(whole, "Trace", "IndexInFile").back(), kTraces - 1);
    for (int32_t i = 0; i < kTraces; ++i) {
        if (i % 89 == 0) continue;  // scaled
        const float* s = whole->getTrace(i, false)->m_samples->m_data;
        const uint8_t* bytes = image.bytes.data() + 3600 + i * bpt + 240;
        for (int32_t k = 0; k < 1000; ++k)
            ASSERT_EQ(floatBits(s[k]), floatBits(ibmRounded(bytes + 4 * k))) << i << " " << k;
    }
    EXPECT_EQ(whole->getTrace(89, false)->m_samples->max(), 1.0f);
    // Read again into the traces of the first read (as a reader going from
    // chunk to chunk does), the traces are those of the first read.
    auto again = std::make_shared<Gather>();
    ASSERT_EQ(segy.readGather(again, d, true, true, 0, kTraces), kTraces);
    again->recycleTraces();
    ASSERT_EQ(segy.readGather(again, d, true, true, 0, kTraces), kTraces);
    for (int32_t i = 0; i < kTraces; i += 13) expectSameTrace(whole, i, again, i);
    // Traces still held elsewhere get new slots after the others are
    // filled: a piece is then decoded in two passes, maybe by two workers.
    std::vector<std::shared_ptr<Trace>> held;
    for (int32_t i = 0; i < kTraces; i += 5) held.push_back(again->getTrace(i, false));
    ASSERT_EQ(segy.readGather(again, d, true, true, 0, kTraces), kTraces);
    for (int32_t i = 0; i < kTraces; i += 3) expectSameTrace(whole, i, again, i);

    const auto small = std::make_shared<Gather>();
    for (int64_t first = 0; first < kTraces; first += 7) {
        const int32_t n = segy.readGather(small, d, true, true, first, 7);
        ASSERT_EQ(n, std::min<int64_t>(7, kTraces - first));
        for (int32_t j = 0; j < n; ++j) expectSameTrace(whole, int32_t(first) + j, small, j);
    }
    // Runs of a list fill one gather behind each other.
    std::vector<int64_t> list;
    for (int64_t i = 0; i < kTraces; ++i)
        if (i % 3 != 1) list.push_back(i);
    const auto listed = std::make_shared<Gather>();
    ASSERT_EQ(segy.readTraces(listed, d, true, true, list), static_cast<int32_t>(list.size()));
    for (size_t j = 0; j < list.size(); ++j) expectSameTrace(whole, int32_t(list[j]), listed, int32_t(j));
    EXPECT_EQ(errors(), 0);

    // Cut inside trace 2100 after opening: requests that cross the new end
    // hand out the whole traces before it, the same in one request as in
    // small ones, and are reported once each.
    constexpr int32_t kLeft = 2100;
    QFile::resize(QString::fromStdString(path), 3600 + kLeft * bpt + 1000);
    struct Request {
        const char* name;
        int64_t first, count;
    };
    const Request requests[] = {{"crossing the end", 1700, 500}, {"up to the end", 0, kTraces}, {"one", 2099, 2}};
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        ErrorReporter::instance().resetCount();
        auto cut = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(cut, d, true, true, r.first, r.count), int32_t(kLeft - r.first));
        EXPECT_EQ(errors(), 1);
        EXPECT_TRUE(reported("Traces missing from file"));
        for (int32_t j = 0; j < cut->traceCount(); ++j) expectSameTrace(whole, int32_t(r.first) + j, cut, j);
    }
    // In a list, the run that crosses the end keeps the runs before it.
    ErrorReporter::instance().resetCount();
    auto cutList = std::make_shared<Gather>();
    std::vector<int64_t> tail = {3, 4, 5};
    for (int64_t i = 1800; i < kTraces; ++i) tail.push_back(i);
    ASSERT_EQ(segy.readTraces(cutList, d, true, true, tail), 3 + kLeft - 1800);
    EXPECT_EQ(errors(), 1);
    for (int32_t j = 0; j < cutList->traceCount(); ++j)
        expectSameTrace(whole, int32_t(tail[size_t(j)]), cutList, j);
    ErrorReporter::instance().resetCount();
}

// ---- header scans -------------------------------------------------------------------------

TEST(Segy, RangeTablesListTheExtremesOfEveryWindow)
{
    // Short traces are read many at a time, long ones header by header.
    for (int32_t samples : {3, 1100}) {
        SCOPED_TRACE(samples);
        QTemporaryDir dir;
        Image img = ibmFile(samples);
        const size_t bpt = 240 + 4 * size_t(samples);
        for (size_t i = 0; i < 12; ++i) img.at(3600 + i * bpt + 200, i == 4 ? "C1 20 00 00" : "41 10 00 00");
        const std::string path = img.save(dir, "a.sgy");
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path));
        segy.rangetable_create(1000);

        Table& t32 = *segy.rangeTableInt32();
        ASSERT_EQ(t32.row_count(), 237);
        const int32_t cMin = t32.column_index("Minimum", -1);
        const int32_t cMax = t32.column_index("Maximum", -1);
        const int32_t cMinIndex = t32.column_index("Min Index", -1);
        const int32_t cMaxIndex = t32.column_index("Max Index", -1);
        EXPECT_EQ(t32.getString(0, t32.column_index("Bytes", -1)), "1-4");
        EXPECT_EQ(t32.getString(236, t32.column_index("Bytes", -1)), "237-240");
        // Bytes 1-4: the sequence numbers 1 ... 12.
        EXPECT_EQ(t32.getInt32(0, cMin), 1);
        EXPECT_EQ(t32.getInt64(0, cMinIndex), 1);
        EXPECT_EQ(t32.getInt32(0, cMax), 12);
        EXPECT_EQ(t32.getInt64(0, cMaxIndex), 12);
        // A constant word: equal extremes, both found in trace 1.
        EXPECT_EQ(t32.getInt32(100, cMin), 0);
        EXPECT_EQ(t32.getInt32(100, cMax), 0);
        EXPECT_EQ(t32.getInt64(100, cMaxIndex), 1);
        // Bytes 201-204: the smallest word in trace 5, the largest first in trace 1.
        EXPECT_EQ(t32.getInt32(200, cMin), int32_t(0xC1200000u));
        EXPECT_EQ(t32.getInt64(200, cMinIndex), 5);
        EXPECT_EQ(t32.getInt64(200, cMaxIndex), 1);

        Table& ibm = *segy.rangeTableFloatIBM();
        EXPECT_EQ(ibm.getDouble(200, ibm.column_index("Minimum", -1)), -2.0);
        EXPECT_EQ(ibm.getDouble(200, ibm.column_index("Maximum", -1)), 1.0);
        Table& ieee = *segy.rangeTableFloatIEEE();
        EXPECT_EQ(ieee.getDouble(200, ieee.column_index("Maximum", -1)), 9.0);  // 41 10 00 00 as IEEE
        EXPECT_EQ(ieee.getDouble(200, ieee.column_index("Minimum", -1)), -10.0);
        Table& t16 = *segy.rangeTableInt16();
        ASSERT_EQ(t16.row_count(), 239);
        EXPECT_EQ(t16.getString(238, t16.column_index("Bytes", -1)), "239-240");
        EXPECT_EQ(t16.getInt32(200, t16.column_index("Minimum", -1)), -16096);  // C1 20
        Table& t8 = *segy.rangeTableInt8();
        ASSERT_EQ(t8.row_count(), 240);
        EXPECT_EQ(t8.getString(239, t8.column_index("Bytes", -1)), "240-240");
        EXPECT_EQ(t8.getInt32(200, t8.column_index("Minimum", -1)), -63);
        EXPECT_EQ(t8.getInt32(200, t8.column_index("Maximum", -1)), 65);

        // The maximum cuts the scan; a file shortened after opening loses the
        // traces whose headers are no longer there.
        segy.rangetable_create(3);
        EXPECT_EQ(segy.rangeTableInt32()->getInt32(0, cMax), 3);
        QFile::resize(QString::fromStdString(path), qint64(3600 + 6 * bpt + 239));
        segy.rangetable_create(1000);
        EXPECT_EQ(segy.rangeTableInt32()->getInt32(0, cMax), 6);
        EXPECT_EQ(segy.rangeTableInt32()->getInt64(0, cMaxIndex), 6);

        // Zero traces: names without values.
        segy.rangetable_create(0);
        EXPECT_EQ(segy.rangeTableInt32()->getInt32(0, cMax), 0);
        EXPECT_EQ(segy.rangeTableInt32()->column_count(), 5);
        EXPECT_EQ(segy.rangeTableFloatIBM()->column_count(), 3);
    }
}

TEST(Segy, RawHeaderTableShowsEveryWindowOfTheChosenTraces)
{
    QTemporaryDir dir;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(ibmFile().save(dir, "a.sgy")));
    auto t = segy.rawHeaderTable(10, 3, SegyType::Int16);
    EXPECT_EQ(t->m_name, "Trace");
    ASSERT_EQ(t->row_count(), 239);
    ASSERT_EQ(t->column_count(), 3);
    EXPECT_EQ(t->column_name(1), "11");
    EXPECT_EQ(t->column_name(2), "12");
    EXPECT_EQ(t->getString(0, 0), "1-2");
    EXPECT_EQ(t->getInt32(2, 1), 11);     // bytes 3-4 of trace 11
    EXPECT_EQ(t->getInt32(182, 2), 7011);  // bytes 183-184 of 00 00 1B 63

    auto b = segy.rawHeaderTable(0, 1, SegyType::Int8);
    ASSERT_EQ(b->row_count(), 240);
    EXPECT_EQ(b->getString(239, 0), "240");
    EXPECT_EQ(b->getInt32(3, 1), 1);
    auto f = segy.rawHeaderTable(0, 1, SegyType::FloatIBM);
    ASSERT_EQ(f->row_count(), 237);
    EXPECT_EQ(f->getString(0, 0), "1-4");
    EXPECT_EQ(f->column_type(1), ColumnType::Float);

    auto none = segy.rawHeaderTable(0, 3, SegyType::Int64);
    EXPECT_EQ(none->m_name, "Trace");
    EXPECT_EQ(none->row_count(), 0);
    EXPECT_EQ(none->column_count(), 0);
}

}  // namespace
