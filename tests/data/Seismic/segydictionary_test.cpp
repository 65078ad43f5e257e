/*
 * Checks how lines of a SEG-Y header map become entries, how a dictionary of entries is read,
 * edited and written as a file, and how trace header bytes are decoded through it. The tests go in
 * that order: single lines first, then files in temporary directories, then lookups and edits, and
 * last decoding, where a dictionary is bound to a gather before it fills traces from a buffer.
 * Failures are observed through the one ErrorReporter instance shared by the tests. A test that
 * compares its count with a fixed number without a reset needs that count to be zero when it
 * starts.
 */
#include "data/Seismic/segydictionary.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;

namespace {

// This is the running count of a shared instance, not the count of one call, so a test with
// several cases resets it before each case it wants to measure.
int64_t errors()
{
    return ErrorReporter::instance().errorCount();
}

// The empty check comes first because back() on an empty vector is undefined. With nothing
// recorded, the empty string makes a search for a message fail normally.
std::string lastError()
{
    const auto lines = ErrorReporter::instance().recordedLines();
    return lines.empty() ? std::string() : lines.back();
}

// The file is opened without the text flag, so "\r\n" and NUL bytes arrive as they are on disk and
// comparisons are byte for byte. A file that cannot be opened gives the same empty string as an
// empty file.
std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// ---- reading data lines --------------------------------------------------------

struct LineCase {
    const char* line;
    // When this and reported are both false, the line is expected to be skipped silently, as a
    // comment or a line too short to hold data.
    bool parsed;
    // True expects exactly one report, and that report must quote the line.
    bool reported;
};

TEST(SegyDictionaryEntry, DataLinesAreTakenSkippedOrRejected)
{
    // Bytes count from 1 and the last byte of the span must be at most 240: Int32 at 237 ends at
    // 237 + 4 - 1 = 240 and parses, while at 238 it ends at 241 and is refused. In the number
    // cases, 99999999999 does not fit 32 bits and 1e999 overflows a double. The short line shows
    // that the validity and azimuth fields are not held to a vocabulary, since "h" and "j" still
    // parse.
    const LineCase cases[] = {
        {"123456789", false, false},                                  // 9 characters
        {"# Shot, Easting, 73, Int32, Float64, None, 0, yes, 0, cwdeg", false, false},
        // a first field beginning with "#" would be saved as a comment: it is one
        {" \t#Shot, Easting, 73, Int32, Float64, None, 0, yes, 0, cwdeg", false, false},
        {", #Shot, Easting, 73, Int32, Float64, None, 0, yes, 0, cwdeg", false, false},
        {"Shot,b,1,Int8,Int8,None,1,h,1,j", true, false},             // short fields
        {"Shot,Easting,73,Int32,Float64,None,0,yes,,cwdeg", false, true},  // an empty field: nine remain
        {"Shot, Easting, 73, Int32, Float64, None, 0, yes, 0, cwdeg, extra", false, true},
        // byte offsets: the whole span inside the 240-byte header
        {"Shot, Easting, 0, Int32, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, -4, Int32, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 237, Int32, Float64, None, 0, yes, 0, cwdeg", true, false},
        {"Shot, Easting, 238, Int32, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 239, Int16, Float64, None, 0, yes, 0, cwdeg", true, false},
        {"Shot, Easting, 240, Int16, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 240, Int8, Float64, None, 0, yes, 0, cwdeg", true, false},
        // numbers that do not parse
        {"Shot, Easting, 7x3, Int32, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 99999999999, Int32, Float64, None, 0, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 73, Int32, Float64, None, 1.5, yes, 0, cwdeg", false, true},
        {"Shot, Easting, 73, Int32, Float64, None, 0, yes, abc, cwdeg", false, true},
        {"Shot, Easting, 73, Int32, Float64, None, 0, yes, 1e999, cwdeg", false, true},
        {"Shot, Easting, 73, Int32, Float64, None, 0, yes, nan, cwdeg", false, true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The reset makes the count below belong to this line alone, so it can be compared with 0
        // or 1.
        ErrorReporter::instance().resetCount();
        SegyDictionaryEntry e(c.line);
        EXPECT_EQ(e.parsed(), c.parsed);
        EXPECT_EQ(errors(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_NE(lastError().find(c.line), std::string::npos);
        }
    }
}

// A span outside the trace header is refused naming the field and its bytes.
TEST(SegyDictionaryEntry, SpansOutsideTheHeaderNameTheFieldAndBytes)
{
    // The expected texts are beginnings of the refusal, so some stop early. Int32 at 238 covers
    // 238-241 and Int16 at 0 covers 0-1; a one-byte type is worded as "at byte 241", without a
    // range.
    const std::pair<const char*, const char*> cases[] = {
        {"Shot, Easting, 238, Int32, Float64, None, 0, yes, 0, cwdeg",
         "Refused line (Shot Easting at bytes 238-241 lies outside the 240-byte trace header (bytes 1-240))"},
        {"Station, PointNumber, 0, Int16, Int32, None, 0, yes, 0, cwdeg",
         "Refused line (Station PointNumber at bytes 0-1 lies outside the 240-byte trace header"},
        {"Shot, Elevation, 241, Int8, Int32, None, 0, yes, 0, cwdeg",
         "Refused line (Shot Elevation at byte 241 lies outside"},
    };
    for (const auto& [line, text] : cases) {
        SCOPED_TRACE(line);
        // With false as second argument the refusal is taken from the entry itself, and the
        // reporter is not consulted in this test.
        SegyDictionaryEntry e(line, false);
        EXPECT_TRUE(e.rejected());
        // rfind with position 0 can match at the very start and nowhere else, so a result of 0
        // means the refusal begins with the expected text.
        EXPECT_EQ(e.refusalText().rfind(text, 0), 0u) << e.refusalText();
    }
}

// A word outside the vocabulary would read as Int32 or None and change the
// values: the line is refused, naming the word. The comment block's words
// ("float", "coord", "elev", "Receiver", "ibm") are not the vocabulary.
TEST(SegyDictionaryEntry, LinesWithUnknownWordsAreRefusedNamingTheWord)
{
    struct Case {
        const char* line;
        const char* refusal;
    };
    // One word is named even when several are unknown: in the first line "float" is reported and
    // the later "coord" is not. The lower-case "int32" before it passes, because types match
    // without regard to case.
    const Case cases[] = {
        {"Shot, Easting, 73, int32, float, coord, 1, yes, 0, cwdeg", "unknown database type \"float\""},
        {"Shot, Easting, 73, Int32, Float64, coord, 1, yes, 0, cwdeg", "unknown conversion method \"coord\""},
        {"Shot, Elevation, 45, Int32, Float64, elev, 1, yes, 0, cwdeg", "unknown conversion method \"elev\""},
        {"Shot, Easting, 73, Int32, Float64, coordinate, 0, yes, 0, cwdeg", "unknown conversion method \"coordinate\""},
        {"Shot, Easting, 73, ibm, Float64, None, 0, yes, 0, cwdeg", "unknown header type \"ibm\""},
        {"Receiver, Easting, 81, Int32, Float64, None, 0, yes, 0, cwdeg", "unknown table \"Receiver\""},
        // a word is named before a byte span that the unknown type cannot size
        {"Shot, Easting, 240, int4, Float64, None, 0, yes, 0, cwdeg", "unknown header type \"int4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ErrorReporter::instance().resetCount();
        SegyDictionaryEntry e(c.line);
        EXPECT_FALSE(e.parsed());
        EXPECT_TRUE(e.rejected());
        EXPECT_EQ(errors(), 1);
        // The whole text is compared, so wording and punctuation are fixed here: the reason stands
        // in parentheses and the line follows unchanged after the colon.
        EXPECT_EQ(e.refusalText(), std::string("Refused line (") + c.refusal + "): " + c.line);
        EXPECT_NE(lastError().find(e.refusalText()), std::string::npos);
    }
}

TEST(SegyDictionaryEntry, FieldsAreTrimmedAndNamesMatchedAsTheFormSays)
{
    // Blanks, the tab and the trailing "\r" must all go: a "\r" left on the last field would turn
    // "cwdeg" into an unknown word, and a line from a file with "\r\n" ends would not read
    // cleanly.
    SegyDictionaryEntry e(" shot ,\teasting , 73 , int32 , float64 , Coordinate , 0 , YES , 0 , cwdeg\r");
    ASSERT_TRUE(e.parsed());
    // The table is recognised in any letter case but stored as typed, which lets a file be written
    // back in the user's own spelling.
    EXPECT_EQ(e.m_table, "shot");
    EXPECT_EQ(e.m_column, "easting");
    // The text counts bytes from 1 and the entry from 0, so 73 becomes 72. Writing adds the 1
    // back.
    EXPECT_EQ(e.m_byteOffset, 72);
    EXPECT_EQ(e.m_headerType, SegyType::Int32);
    EXPECT_EQ(e.m_databaseType, SegyType::Float64);
    EXPECT_EQ(e.m_conversionMethod, SegyConversion::Coordinate);
    EXPECT_TRUE(e.m_valid);

    // Types match ignoring case. An unknown azimuth word leaves "cwdeg".
    SegyDictionaryEntry f("Shot, Easting, 73, int32, float_ibm, None, 0, no, 2.5, north");
    ASSERT_TRUE(f.parsed());
    EXPECT_EQ(f.m_headerType, SegyType::Int32);
    EXPECT_EQ(f.m_databaseType, SegyType::FloatIBM);
    EXPECT_EQ(f.m_conversionMethod, SegyConversion::None);
    EXPECT_FALSE(f.m_valid);
    EXPECT_EQ(f.m_defaultValue, 2.5);
    EXPECT_EQ(f.m_azimuthUnit, SegyAzimuth::CwDeg);
    EXPECT_EQ(SegyDictionaryEntry("Trace, Azimuth, 1, Int32, Int32, None, 0, yes, 0, ccwrad").m_azimuthUnit,
              SegyAzimuth::CcwRad);
}

// ---- files -----------------------------------------------------------------------

TEST(SegyDictionary, FileIsWrittenAsTheFormSaysAndRoundTripsByteForByte)
{
    QTemporaryDir dir;
    const std::string first = dir.filePath("first.segy_csv").toStdString();
    const std::string second = dir.filePath("second.segy_csv").toStdString();

    SegyDictionary d;
    d.defaultPrestack();
    // addEntry takes the offset counted from 0, so 196 here is written as 197 below. The pointer
    // it returns is the stored entry, which is why the changes made through it reach the file.
    auto e = d.addEntry("Trace", "Azimuth", 196, SegyType::FloatIBM, SegyType::FloatIEEE, 7, SegyConversion::Time);
    e->m_valid = false;
    e->m_defaultValue = -12.25;
    e->m_azimuthUnit = SegyAzimuth::CcwDeg;
    // Conversion 99 is written as "None" and azimuth 9 as "ccwrad", so even odd numbers in memory
    // give a line made of words the reader accepts. Offset 239 with one byte is the last place in
    // the header, written as 240.
    d.addEntry("Trace", "Flag", 239, SegyType::Int8, SegyType::Int16, 0, 99)->m_azimuthUnit = 9;
    ASSERT_TRUE(d.writeFile(VelmoraAppData::root_path_of(first)));
    EXPECT_EQ(d.fileName().text(), first);

    const std::string text = readAll(first);
    // Lines for entries made in memory carry the type and method names in one fixed spelling and
    // the default value with six decimals, so -12.25 appears as -12.250000. A change of this
    // format changes the files users get.
    const std::string head =
        "# Hash means comment!\n"
        "# Column 1: Table name, should be one of (Trace, Shot, Receiver)\n"
        "# Column 2: Column name, capitalize the first letter\n"
        "# Column 3: Byte offset, 1-based\n"
        "# Column 4: Header type, one of (ibm, ieee, int16, int32)\n"
        "# Column 5: Database type, one of (float, int32)\n"
        "# Column 6: Conversion method, one of (none, rem, div, elev, coord, time)\n"
        "# Column 7: Conversion scalar, used IFF method is rem or div\n"
        "# Column 8: Is value in header valid? One of (yes, no)\n"
        "# Column 9: Default value, used IFF not valid\n"
        "# Column 10: Azimuth definition, used IFF (Trace,Azimuth). One of (cwdeg,ccwrad,cwrad,ccwdeg)\n"
        "# Example on next line....\n"
        "# Shot, Easting, 73, int32, float, coord, 1, yes, 0, cwdeg   \n"
        "# Hash means comment!\n"
        "Scalar, ElevationScalar, 69, Int16, Int16, None, 0, yes, 0.000000, cwdeg\n"
        "Scalar, CoordinateScalar, 71, Int16, Int16, None, 0, yes, 0.000000, cwdeg\n"
        "Shot, LineNumber, 181, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
        "Shot, PointNumber, 181, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
        "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
        "Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail =
        "Station, WaterBottom, 65, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
        "Trace, Azimuth, 197, Float_IBM, Float_IEEE, Time, 7, no, -12.250000, ccwdeg\n"
        "Trace, Flag, 240, Int8, Int16, None, 0, yes, 0.000000, ccwrad\n";
    // This has to stop the test: with a shorter text the unsigned subtraction below would wrap to
    // a huge position and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    SegyDictionary r;
    r.readFile(VelmoraAppData::root_path_of(first));
    EXPECT_EQ(r.entryCount(), d.entryCount());
    ASSERT_TRUE(r.writeFile(VelmoraAppData::root_path_of(second)));
    // Equality of the whole text also covers the entries between head and tail, and shows that the
    // opening comment block is not added a second time to a map that already has one.
    EXPECT_EQ(readAll(second), text);

    // A file that cannot be read leaves the dictionary empty.
    r.readFile(VelmoraAppData::root_path_of(dir.filePath("missing.segy_csv").toStdString()));
    // The dictionary still held the entries of the first file here, so a failed read has to clear
    // them and not just add nothing.
    EXPECT_EQ(r.entryCount(), 0);
}

// A map is read as its bytes are, however short: a file of fewer bytes than
// a word (a lone line end, a comment) is text and is written back as it was;
// an empty one is a map of no entries; a NUL makes even two bytes no map,
// which is then never written over.
TEST(SegyDictionary, TinyMapsAreReadAsTheirBytesAre)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("tiny.segy_csv").toStdString();
    const std::string copy = dir.filePath("copy.segy_csv").toStdString();
    struct Case {
        std::string bytes;
        bool text;
    };
    // The two NULs are built by count because a string literal would end at the first NUL and give
    // an empty string.
    const Case cases[] = {{"", true}, {"\n", true}, {"#\r\n", true}, {"# a\n", true}, {std::string(2, '\0'), false}};
    for (const Case& c : cases) {
        // PrintToString escapes the bytes, so line ends and NULs stay visible in the trace of a
        // failing case.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        {
            // The inner scope destroys the file object, which closes and flushes it before
            // readFile opens the same path.
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The length is passed explicitly, since the overload taking just a pointer would stop
            // at the first NUL.
            ASSERT_EQ(f.write(c.bytes.data(), qint64(c.bytes.size())), qint64(c.bytes.size()));
        }
        SegyDictionary d;
        // The return value tells whether the file was taken as a map, not whether it held entries:
        // an empty file and a lone comment both give true with a count of 0.
        EXPECT_EQ(d.readFile(VelmoraAppData::root_path_of(path)), c.text);
        EXPECT_EQ(d.m_notText, !c.text);
        EXPECT_EQ(d.entryCount(), 0);
        if (!c.text) {
            // Refused whole, so never written over: an edit of the empty map
            // cannot replace the file (a user's SEG-Y) with a map.
            d.addEntry(Hdr::Trace, Hdr::Pick_User, 232, SegyType::FloatIEEE, SegyType::Float64, 1, 0);
            EXPECT_FALSE(d.writeFile(VelmoraAppData::root_path_of(path)));
            EXPECT_EQ(readAll(path), c.bytes);
            // Nor is it by another map, through another spelling of its name.
            SegyDictionary other;
            other.addEntry(Hdr::Trace, Hdr::Pick_User, 232, SegyType::FloatIEEE, SegyType::Float64, 1, 0);
            // This dictionary never read the file, so the refusal cannot come from its own
            // m_notText. The "/./" makes the path a different string for the same file, so
            // comparing names as plain text would not be enough.
            EXPECT_FALSE(other.writeFile(VelmoraAppData::root_path_of(dir.path().toStdString() + "/./tiny.segy_csv")));
            EXPECT_EQ(readAll(path), c.bytes);
            continue;
        }
        if (c.bytes.empty()) continue;
        ASSERT_TRUE(d.writeFile(VelmoraAppData::root_path_of(copy)));
        EXPECT_EQ(readAll(copy), c.bytes);
    }
    // Drops whatever the refusals above added to the shared count, so that a later test expecting
    // a fixed number is not thrown off.
    ErrorReporter::instance().resetCount();
}

TEST(SegyDictionary, ReadingKeepsGoodLinesAfterBadOnes)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("d.segy_csv").toStdString();
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The Northing line is the bad one: Int32 at 300 would end at 303, past byte 240. The
        // comment and the empty line are neither entries nor errors.
        f.write("# comment\n\nShot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n"
                "Shot, Northing, 300, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n"
                "Station, Easting, 81, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n");
    }
    SegyDictionary d;
    d.readFile(VelmoraAppData::root_path_of(path));
    ASSERT_EQ(d.entryCount(), 2);
    // Indexes count the accepted entries, not the lines of the file, so Station follows Shot
    // directly although a refused line lies between them.
    EXPECT_EQ(d.entry(1)->m_table, "Station");
    EXPECT_EQ(errors(), 1);
}

// A map read from a file is written back as its own lines: comments, empty
// and refused lines, entries as they were typed and "\r\n" line ends stay;
// only changed, removed and added entries differ, and a cleared map is
// written afresh.
TEST(SegyDictionary, ReadMapIsWrittenBackAsItsOwnLines)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("d.segy_csv").toStdString();
    const std::string copy = dir.filePath("copy.segy_csv").toStdString();
    // The text mixes what a rewrite could easily lose: odd spacing and letter case, one "\r\n" end
    // among "\n" ends, a refused line, and a last line without a line end.
    const std::string read =
        "# kept as typed\n"
        "\n"
        "shot ,  easting, 73, int32, float64, Coordinate, 0, YES, 0, cwdeg\r\n"
        "Shot, Northing, 300, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n"
        "Station, Easting, 81, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n"
        "Station, Northing, 85, Int32, Float64, Divide, 0, yes, 0, cwdeg";
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(read.c_str());
    }
    const Tarnwick::Test::Reports reports;
    SegyDictionary d;
    d.readFile(VelmoraAppData::root_path_of(path));
    ASSERT_EQ(d.entryCount(), 3);
    EXPECT_EQ(d.entry(0)->m_column, "easting");
    // Decoding raises the Divide scalar in memory; the file keeps its 0.
    d.entry(2)->m_conversionScalar = 1;
    ASSERT_TRUE(d.writeFile(VelmoraAppData::root_path_of(copy)));
    // The unchanged map comes back as typed, except that the last line gains its missing "\n".
    // Without it, an entry added later would run on from that line.
    EXPECT_EQ(readAll(copy), read + "\n");

    // The pair exists already, so its line is replaced where it stands and written in the fixed
    // format: offset 88 gives byte 89 and the default 0 becomes 0.000000. Its neighbours keep
    // their typed text.
    d.addEntry("Station", "Easting", 88, SegyType::Int32, SegyType::Float64, 0, SegyConversion::Coordinate);
    // Index 0 is the "shot" entry, and its line leaves the file. The refused Northing line stays,
    // because it has no entry that could be removed.
    d.removeEntry(0);
    d.addEntry("Trace", "Inline", 188, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    ASSERT_TRUE(d.writeFile(VelmoraAppData::root_path_of(copy)));
    EXPECT_EQ(readAll(copy), "# kept as typed\n"
                             "\n"
                             "Shot, Northing, 300, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n"
                             "Station, Easting, 89, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
                             "Station, Northing, 85, Int32, Float64, Divide, 0, yes, 0, cwdeg\n"
                             "Trace, Inline, 189, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n");

    // clear() also drops the lines remembered from the file, so the next write starts with the
    // standard comment block in place of "# kept as typed".
    d.clear();
    d.defaultStack();
    ASSERT_TRUE(d.writeFile(VelmoraAppData::root_path_of(copy)));
    EXPECT_EQ(readAll(copy).rfind("# Hash means comment!\n", 0), 0u);
}

// A damaged file with more bad lines than the error reporter's limit: one
// report for the file, and the good lines are kept.
TEST(SegyDictionary, BadLinesAreReportedOncePerFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("damaged.segy_csv").toStdString();
    // The first of these has three fields and 13 characters, long enough to be refused and not
    // skipped as too short. It is written first, so the report quotes it as the first bad line.
    const char* const bad[] = {"Trace, Bad,eg", "Shot, Easting, 7x3, Int32, Float64, None, 0, yes, 0, cwdeg",
                               "Shot, Easting, 238, Int32, Float64, None, 0, yes, 0, cwdeg"};
    // One more than the reporter's limit: a report for each line would pass that limit, while one
    // for the file stays well under it.
    const int32_t badLines = ErrorReporter::kMaxErrors + 1;
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n");
        for (int32_t i = 0; i < badLines; ++i) f.write((std::string(bad[i % 3]) + "\n").c_str());
        // A good line after all the bad ones shows that reading goes on to the end however many
        // lines were refused.
        f.write("Station, Easting, 81, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n");
    }
    const Tarnwick::Test::Reports reports;
    SegyDictionary d;
    d.readFile(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(d.entryCount(), 2);
    const std::string report =
        "Refused " + std::to_string(badLines) + " lines of " + path + ", the first: Bad tokens: Trace, Bad,eg";
    // Comparing the complete list proves both the text and that nothing else was reported.
    EXPECT_EQ(reports.messages(), std::vector<std::string>{report});
    EXPECT_EQ(d.m_refusedLines, badLines);
    EXPECT_EQ(d.m_refusal, report);
}

// A file of more entries than any trace header can place is refused whole,
// with one report, and leaves the dictionary empty; up to the bound it reads.
TEST(SegyDictionary, FilesOfTooManyEntriesAreRefusedWhole)
{
    QTemporaryDir dir;
    // The bound itself must still read, one more must not, and 100000 stands for a file far beyond
    // it.
    for (const int32_t count : {SegyDictionary::kMaxEntries, SegyDictionary::kMaxEntries + 1, 100000}) {
        SCOPED_TRACE(count);
        const std::string path = dir.filePath(QString("long%1.segy_csv").arg(count)).toStdString();
        {
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The number in the column name keeps the entries distinct; equal names would be one
            // entry updated again and again, and the bound would not be reached. They all share
            // byte 9, which reading allows.
            for (int32_t i = 0; i < count; ++i)
                f.write(("Trace, Value" + std::to_string(i) + ", 9, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n")
                            .c_str());
        }
        const Tarnwick::Test::Reports reports;
        SegyDictionary d;
        // An entry that is present beforehand shows that reading replaces the contents: it is not
        // counted after a good read, and it is gone after a refused one.
        d.addEntry("Shot", "Easting", 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
        const bool read = d.readFile(VelmoraAppData::root_path_of(path));
        if (count <= SegyDictionary::kMaxEntries) {
            EXPECT_TRUE(read);
            EXPECT_EQ(d.entryCount(), count);
            EXPECT_FALSE(d.m_tooManyEntries);
            EXPECT_TRUE(reports.messages().empty());
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(d.entryCount(), 0);
        EXPECT_TRUE(d.m_tooManyEntries);
        const std::string report =
            path + " holds more than 4096 entries, more than a trace header of 240 bytes can place: not read";
        EXPECT_EQ(d.m_refusal, report);
        EXPECT_EQ(reports.messages(), std::vector<std::string>{report});
    }
}

// ---- entries ---------------------------------------------------------------------------

TEST(SegyDictionary, EntriesAreFoundUpdatedAndChecked)
{
    SegyDictionary d;
    d.defaultPrestack();
    ASSERT_EQ(d.entryCount(), 15);
    // The pointer is kept to show later that addEntry changes this same object and does not put a
    // new one in its place.
    auto easting = d.find("Shot", "Easting");
    ASSERT_TRUE(easting);
    EXPECT_EQ(d.indexOf("Shot", "Easting"), 5);
    // indexOf and find compare letter case exactly, while exists and addEntry ignore it. A pair
    // can therefore exist and still not be found under another spelling.
    EXPECT_EQ(d.indexOf("shot", "easting"), SegyDictionary::kNotFound);
    EXPECT_FALSE(d.find("shot", "Easting"));
    EXPECT_TRUE(d.exists("SHOT", "easting"));

    // The same pair in other letter case updates the entry, names included.
    auto same = d.addEntry("shot", "EASTING", 100, SegyType::FloatIEEE, SegyType::Float64, 0, SegyConversion::None);
    // Updating in place keeps pointers held elsewhere valid, and they see the new names and offset
    // at once.
    EXPECT_EQ(same, easting);
    EXPECT_EQ(d.entryCount(), 15);
    EXPECT_EQ(easting->m_table, "shot");
    EXPECT_EQ(easting->m_byteOffset, 100);

    // conflict: Int16 spans two bytes, every other type four (Int8 too).
    EXPECT_TRUE(d.conflict(70, 2));   // CoordinateScalar at 70
    EXPECT_FALSE(d.conflict(20, 2));  // no entry between bytes 12 and 39
    SegyDictionary small;
    small.addEntry("Trace", "Byte", 68, SegyType::Int8, SegyType::Int32, 0, SegyConversion::None);
    // The Int8 entry at 68 counts as bytes 68-71 here, so 71 collides and 72 is the first free
    // byte.
    EXPECT_TRUE(small.conflict(71, 1));
    EXPECT_FALSE(small.conflict(72, 1));

    EXPECT_FALSE(d.isStack());
    SegyDictionary stack;
    stack.defaultStack();
    EXPECT_TRUE(stack.isStack());

    ErrorReporter::instance().resetCount();
    // The 15 entries have indexes 0 to 14, so 15 is the first bad one. The call reports it and
    // returns an entry that is not part of the map, leaving the count as it was.
    auto detached = d.entry(15);
    EXPECT_EQ(errors(), 1);
    EXPECT_EQ(lastError().find("bad index") != std::string::npos, true);
    EXPECT_EQ(d.entryCount(), 15);
    EXPECT_NE(detached, d.entry(14));

    d.removeEntry(0);
    EXPECT_EQ(d.entry(0)->m_column, "CoordinateScalar");
    // An index past the end removes nothing: 15 entries less the one removed above leave 14.
    d.removeEntry(99);
    EXPECT_EQ(d.entryCount(), 14);
}

// The entries a pre-stack sort needs follow the binning switches, and a
// refusal names the entries that are missing.
TEST(SegyDictionary, PrestackPrerequisitesFollowTheBinningSwitches)
{
    struct Case {
        bool binShots, binStations, shotPoint, stationPoint;
        const char* missing;
    };
    const char* const shot = "Missing entries: Shot PointNumber";
    const char* const station = "Missing entries: Station PointNumber";
    // Binning shots lifts the need for Shot PointNumber, and binning stations lifts that for
    // Station PointNumber. With both on the rule is not symmetric: Shot PointNumber is needed
    // again and Station PointNumber is not, as the two rows starting true, true show.
    const Case cases[] = {
        {false, false, true, true, ""},     {false, false, true, false, station}, {false, false, false, true, shot},
        {false, true, true, false, ""},     {false, true, false, true, shot},     {true, false, false, true, ""},
        {true, false, true, false, station}, {true, true, true, false, ""},       {true, true, false, true, shot},
        {false, false, false, false, "Missing entries: Shot PointNumber, Station PointNumber"},
    };
    for (const Case& c : cases) {
        SegyDictionary d;
        // The coordinates are present in every case, so the point numbers alone decide the result.
        for (const char* t : {"Shot", "Station"})
            for (const char* col : {"Easting", "Northing"})
                d.addEntry(t, col, 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::Coordinate);
        // The lower-case names show that the check for required entries ignores letter case.
        if (c.shotPoint) d.addEntry("shot", "pointnumber", 180, 1, 1, 0, 0);
        if (c.stationPoint) d.addEntry("Station", "PointNumber", 184, 1, 1, 0, 0);
        SCOPED_TRACE(testing::Message() << c.binShots << c.binStations << c.shotPoint << c.stationPoint);
        // An empty text has its terminating NUL first, so the comparison is true exactly when
        // nothing is missing. The two methods must agree on that.
        EXPECT_EQ(d.coordinateNames(c.binShots, c.binStations), *c.missing == 0);
        EXPECT_EQ(d.missingCoordinateNames(c.binShots, c.binStations), c.missing);
    }
    // With both switches on, an empty map lists everything needed in a fixed order, and Station
    // PointNumber is not in it.
    SegyDictionary none;
    EXPECT_FALSE(none.coordinateNames(true, true));
    EXPECT_EQ(none.missingCoordinateNames(true, true),
              "Missing entries: Shot PointNumber, Shot Easting, Shot Northing, Station Easting, Station Northing");
}

// ---- decoding ------------------------------------------------------------------------------

std::shared_ptr<Buffer> header(const std::string& hexAt, bool bigEndian)
{
    auto b = std::make_shared<Buffer>(240);
    // Swapping stands for big-endian bytes, which holds on a little-endian machine; there the
    // other order is read as it lies.
    b->m_swap = bigEndian;
    // "offset:hex bytes;..." placed by hand.
    size_t at = 0;
    // Offsets are decimal and count from 0, so "70:FF 9C" puts FF at 70 and 9C at 71. An empty
    // text places nothing.
    while (at < hexAt.size()) {
        const size_t colon = hexAt.find(':', at);
        // The last piece has no semicolon, so find gives npos; min cuts that to the text length,
        // and the next start then lies past the end and stops the loop.
        const size_t semi = std::min(hexAt.find(';', at), hexAt.size());
        const uint64_t offset = std::stoull(hexAt.substr(at, colon - at));
        const auto bytes = hexToBytes(hexAt.substr(colon + 1, semi - colon - 1));
        // The copy checks no range, so a caller must keep the offset plus the byte count within
        // 240.
        std::memcpy(b->data() + offset, bytes.data(), bytes.size());
        at = semi + 1;
    }
    return b;
}

TEST(SegyDictionary, ScalarRuleMultipliesOrDivides)
{
    auto e = std::make_shared<SegyDictionaryEntry>();
    e->m_byteOffset = 70;
    e->m_headerType = SegyType::Int16;
    // A stored 0 means no scaling and becomes 1. Other values keep their sign, FF 9C giving -100,
    // because scaled() uses the sign to choose between dividing and multiplying.
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:00 00", true)), 1.0);
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:FF 9C", true)), -100.0);
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:00 0A", true)), 10.0);
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:0A 00", false)), 10.0);
    e->m_headerType = SegyType::Int32;
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:FF FF FF FE", true)), -2.0);
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:80 00 00 00", true)), -2147483648.0);
    e->m_headerType = SegyType::FloatIBM;
    // The first byte 41 is a power of 16 raised by 64, here 16 to the power 1, and the fraction 10
    // 00 00 is 1/16, so the product is 1.
    EXPECT_EQ(SegyDictionary::scalarOf(e, header("70:41 10 00 00", true)), 1.0);
    // An absent scalar entry is an ordinary case and gives 1 silently, whereas an absent buffer
    // gives 1 with a report.
    EXPECT_EQ(SegyDictionary::scalarOf(nullptr, header("", true)), 1.0);
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(SegyDictionary::scalarOf(e, nullptr), 1.0);
    EXPECT_EQ(errors(), 1);

    // A negative scalar divides: the value is the nearest double to the
    // quotient, not to the product with 1/|s| (123456.70000000001).
    struct Case {
        // The last row needs the magnitude taken as a double, since 2147483648 does not fit a
        // signed 32-bit integer.
        double value, scalar, expected;
    } cases[] = {{1234567, -10, 123456.7}, {1234567, -100, 12345.67}, {-1234567, -10, -123456.7},
                 {33, -1000, 0.033},      {1234567, 10, 12345670}, {1234567, 1, 1234567},
                 {5, -2147483648.0, 5 / 2147483648.0}};
    // Exact comparison is intended: a tolerance would hide the difference between dividing and
    // multiplying by the reciprocal.
    for (const Case& c : cases) EXPECT_EQ(SegyDictionary::scaled(c.value, c.scalar), c.expected) << c.value << " " << c.scalar;
}

TEST(SegyDictionary, TraceHeadersAreDecodedThroughTheEntries)
{
    SegyDictionary d;
    d.defaultPrestack();
    // This shares the word at 180 with LineNumber and PointNumber, so one header value is decoded
    // in three ways.
    d.addEntry("Shot", "LineReal", 180, SegyType::Int32, SegyType::Float64, 1000, SegyConversion::Divide);
    d.addEntry("Trace", "Up", 200, SegyType::FloatIEEE, SegyType::Int32, 0, SegyConversion::None);
    d.addEntry("Trace", "Down", 204, SegyType::FloatIEEE, SegyType::Int32, 0, SegyConversion::None);
    d.addEntry("Trace", "Ibm", 208, SegyType::FloatIBM, SegyType::Float64, 4, SegyConversion::Divide);
    d.addEntry("Trace", "Byte", 212, SegyType::Int8, SegyType::Int32, 0, SegyConversion::None);
    d.addEntry("Trace", "Short", 213, SegyType::Int16, SegyType::Float64, 0, SegyConversion::None);
    d.addEntry("Trace", "Kept", 216, SegyType::Int32, SegyType::Int16, 0, SegyConversion::None);
    d.addEntry("Trace", "Wide", 220, SegyType::Int64, SegyType::Float64, 0, SegyConversion::None);

    auto gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    // Binding has to come before decoding: it creates the gather's headers that the values are
    // stored under and picks out the scalar entries. The default map gives a coordinate and an
    // elevation scalar but no time scalar.
    d.bindToGather(gather);
    ASSERT_TRUE(d.m_coordinateScalar);
    ASSERT_TRUE(d.m_elevationScalar);
    EXPECT_FALSE(d.m_timeScalar);
    EXPECT_TRUE(gather->headerExists("Scalar", "CoordinateScalar"));
    EXPECT_EQ(gather->m_dictionary->m_entries[gather->headerIndex("Shot", "Easting")]->m_valueType, 6);

    // byte 181: -1234567; coordinate scalar -100, elevation scalar 10;
    // easting 51234567, elevation 25; 2.5 and -2.5 as IEEE; IBM 100.0;
    // byte -3, short -2; 77 under an Int16 database type (not stored).
    const std::string big =
        "180:FF ED 29 79;70:FF 9C;68:00 0A;72:03 0D C7 07;44:00 00 00 19;200:40 20 00 00;204:C0 20 00 00;"
        "208:42 64 00 00;212:FD;213:FF FE;216:00 00 00 4D;220:00 00 00 05";
    // The multi-byte values are reversed against the text above, except the IBM float at 208: its
    // bytes are the same in both, so it is read in one fixed order whatever the buffer's swap flag
    // says.
    const std::string little =
        "180:79 29 ED FF;70:9C FF;68:0A 00;72:07 C7 0D 03;44:19 00 00 00;200:00 00 20 40;204:00 00 20 C0;"
        "208:42 64 00 00;212:FD;213:FE FF;216:4D 00 00 00;220:05 00 00 00";
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        // A fresh trace for each byte order keeps values of the first pass from making the second
        // one succeed.
        auto trace = gather->newTrace();
        d.populateHeaderData(trace, header(bigEndian ? big : little, bigEndian), false);
        auto value = [&](const char* t, const char* c) { return trace->getHeader(gather->headerIndex(t, c)); };
        // Whole numbers divide towards zero: -1234567 by 1000 gives -1234 with remainder -567, and
        // the pair adds up to the stored word. With Float64 as database type the fraction stays,
        // giving -1234.567.
        EXPECT_EQ(value("Shot", "LineNumber"), -1234);
        EXPECT_EQ(value("Shot", "PointNumber"), -567);
        EXPECT_DOUBLE_EQ(value("Shot", "LineReal"), -1234.567);
        // Coordinate scalar -100 divides, so 51234567 becomes 512345.67; elevation scalar 10
        // multiplies, so 25 becomes 250.
        EXPECT_DOUBLE_EQ(value("Shot", "Easting"), 512345.67);
        EXPECT_EQ(value("Shot", "Elevation"), 250.0);
        // Halves are rounded away from zero when a float goes into an Int32, so 2.5 gives 3 and
        // -2.5 gives -3. Rounding to even would give 2 and -2.
        EXPECT_EQ(value("Trace", "Up"), 3.0);
        EXPECT_EQ(value("Trace", "Down"), -3.0);
        // The bytes 42 64 00 00 are 100, and the Divide scalar 4 makes it 25.
        EXPECT_EQ(value("Trace", "Ibm"), 25.0);
        EXPECT_EQ(value("Trace", "Byte"), -3.0);
        EXPECT_EQ(value("Trace", "Short"), -2.0);
        EXPECT_EQ(value("Trace", "Kept"), 0.0);
        // The bytes at 220 are not zero, so this shows that an Int64 header type is not decoded.
        EXPECT_EQ(value("Trace", "Wide"), 0.0);
        // The scalar is applied to the coordinates but, having an Int16 database type, is not
        // itself stored in the trace.
        EXPECT_EQ(value("Scalar", "CoordinateScalar"), 0.0);
    }
    // Conversion scalars below 1 are raised to 1 in the entries.
    EXPECT_EQ(d.find("Shot", "Easting")->m_conversionScalar, 1);
    EXPECT_EQ(errors(), 0);
}

TEST(SegyDictionary, EntriesOutsideTheHeaderAreReportedAndDecodeAsZero)
{
    SegyDictionary d;
    d.addEntry("Trace", "Past", 238, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    d.addEntry("Trace", "Before", -4, SegyType::Int16, SegyType::Float64, 0, SegyConversion::None);
    // One report per entry, made when it is added. Both entries are kept all the same, so the
    // headers looked up below exist.
    EXPECT_EQ(errors(), 2);
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    d.bindToGather(gather);
    auto trace = gather->newTrace();
    // Bytes 236-239 are filled and not zero, so a partial read at 238 would show up as a value
    // other than 0.
    auto b = header("236:01 02 03 04", true);
    d.populateHeaderData(trace, b, false);
    EXPECT_EQ(trace->getHeader(gather->headerIndex("Trace", "Past")), 0.0);
    EXPECT_EQ(trace->getHeader(gather->headerIndex("Trace", "Before")), 0.0);
    // Decoding must not lengthen the buffer to satisfy an entry that reaches past it, and it adds
    // no reports to the two above.
    EXPECT_EQ(b->length(), 240u);
    EXPECT_EQ(errors(), 2);
}

TEST(SegyHeaderValue, ReadsFourOrTwoBytesInTheBufferOrder)
{
    auto b = std::make_shared<Buffer>(400);
    b->m_swap = true;
    const auto bytes = hexToBytes("FF FF FF FE 9C 40");
    std::memcpy(b->data() + 10, bytes.data(), bytes.size());
    // Four bytes from offset 10, FF FF FF FE in big-endian order, are -2 as a signed number.
    EXPECT_EQ(SegyHeaderValue("a", 10, 4, b).m_value, -2);
    // A length of 3 is read as two bytes, and m_length holds the 2 that was used. The bytes 9C 40
    // are 40000 unsigned, and as a signed 16-bit number 40000 - 65536 = -25536.
    SegyHeaderValue two("b", 14, 3, b);
    EXPECT_EQ(two.m_length, 2);
    EXPECT_EQ(two.m_value, -25536);
}

}  // namespace
