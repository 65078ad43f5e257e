/*
 * Checks a polygon's point-in-polygon test, its vertex access by index, and its reading and
 * writing of text and binary files. The reading tests write a small file into the test home
 * folder, load it into a polygon that already holds a stray vertex, and compare the vertices
 * afterwards. That stray vertex shows that a read replaces the old content even when it fails.
 * Paths pass through root_path_of before the polygon gets them.
 */
#include "data/Shared/polygon.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::testHome;

TEST(Polygon, InsideTest)
{
    Polygon two;
    two.addPoint(0, 0);
    two.addPoint(10, 10);
    // Two vertices enclose no area, so even (5, 5), which lies on the line between them, counts as
    // outside.
    EXPECT_FALSE(two.isInside(5, 5));

    Polygon square;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        square.addPoint(x, y);
    struct Case {
        double x, y;
        bool inside;
    };
    // Points on the boundary do not all give the same answer: the corners (0, 0) and (10, 10)
    // count as inside, while (5, 10), halfway along the top side, counts as outside. A change to
    // the ray or to the crossing rule can flip these cases.
    for (const auto& c : std::vector<Case>{{5, 5, true},
                                           {15, 5, false},
                                           {5, 10, false},
                                           {0, 0, true},
                                           {10, 10, true},
                                           {10 - 1e-9, 5, true},
                                           {9.9, 0.1, true},
                                           {-1, 5, false}})
        EXPECT_EQ(square.isInside(c.x, c.y), c.inside) << c.x << " " << c.y;

    // The vertex (10, 5) lies straight ahead of (5, 5) on the first ray.
    Polygon triangle;
    triangle.addPoint(0, 0);
    triangle.addPoint(10, 5);
    triangle.addPoint(0, 10);
    EXPECT_TRUE(triangle.isInside(5, 5));
    // A ray along y = 5 would meet two sides at their shared vertex, where counting crossings is
    // ambiguous. A sine above 0 after the call shows that the ray was turned off the horizontal.
    EXPECT_GT(triangle.m_raySin, 0.0);
    // At x = 9 the triangle spans only y = 4.5 to 5.5, so (9, 1) is outside although it lies
    // within the bounding box.
    EXPECT_FALSE(triangle.isInside(9, 1));

    // A concave outline: the notch is outside.
    Polygon u;
    // The notch covers x from 10 to 20 above y = 10, so (15, 20) falls in it, while (5, 20) and
    // (25, 25) lie in the two arms.
    const std::vector<std::pair<double, double>> outline = {{0, 0},   {30, 0},  {30, 30}, {20, 30},
                                                            {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    for (const auto& [x, y] : outline) u.addPoint(x, y);
    EXPECT_FALSE(u.isInside(15, 20));
    EXPECT_TRUE(u.isInside(5, 20));
    EXPECT_TRUE(u.isInside(25, 25));
}

TEST(Polygon, VertexAccess)
{
    Polygon p;
    p.addPoint(1.5, -2);
    EXPECT_EQ(p.getX(0), 1.5);
    EXPECT_EQ(p.getY(0), -2.0);
    // The error count belongs to a shared instance and may already be above 0, so the test
    // compares the difference. Index 1, just past the single vertex, and index -1 each return 0
    // and add one error.
    const int64_t before = ErrorReporter::instance().errorCount();
    EXPECT_EQ(p.getX(1), 0.0);
    EXPECT_EQ(p.getY(-1), 0.0);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 2);
}

namespace {

// Writes the bytes unchanged, since binary mode leaves line ends alone, and replaces any earlier
// file of that name. The path comes back even if the file can't be opened, in which case the
// failure shows up in the caller's checks.
std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = Tarnwick::Test::testHome() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::string writeText(const std::string& name, const std::string& text)
{
    return writeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::pair<double, double>> vertices(const Polygon& p)
{
    return p.m_points;
}

using Points = std::vector<std::pair<double, double>>;

}  // namespace

TEST(Polygon, ReadCSV)
{
    struct Case {
        const char* what;
        std::string text;
        Points points;
        std::string printed;
    };
    // Each refused line is printed as this prefix, the line's own text and a newline, in file
    // order.
    const std::string bad = "Polygon::readCSV BAD TOKENS line ";
    // Fewer than three vertices leave the polygon empty without a message. Blank lines are skipped
    // silently and spaces around numbers are accepted, but a line with an extra, empty,
    // non-numeric or nan field is reported and dropped while reading goes on.
    const std::vector<Case> cases = {
        {"two lines", "0,0\n1,1\n", {}, ""},
        {"three vertices, CRLF and blanks", "0,0\r\n 1 , 2 \r\n\n\t3.5,-4e1\r\n", {{0, 0}, {1, 2}, {3.5, -40}}, ""},
        {"bad lines skipped", "0,0\n1,2,3\n10,0\nabc,5\n1,,2\n7,nan\n10,10\n",
         {{0, 0}, {10, 0}, {10, 10}},
         bad + "1,2,3\n" + bad + "abc,5\n" + bad + "1,,2\n" + bad + "7,nan\n"},
        {"number followed by text", "0,0\n5x,1\n1,0\n0,1\n", {{0, 0}, {1, 0}, {0, 1}}, bad + "5x,1\n"},
    };
    for (const auto& c : cases) {
        const std::string path = writeText("polygon.csv", c.text);
        Polygon p;
        p.addPoint(99, 99);
        // Capturing has to start before the read and end before the comparison, so that just the
        // reader's own output is checked.
        testing::internal::CaptureStdout();
        p.readCSV(VelmoraAppData::root_path_of(path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(vertices(p), c.points) << c.what;
    }

    // A missing file empties the polygon, and the inside test sees the
    // vertices read, not the old ones.
    Polygon p;
    for (const auto& [x, y] : Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}) p.addPoint(x, y);
    // Asking before the reload gives the polygon a chance to keep working values for the old
    // square, which would make the later answers wrong if they outlived the read.
    EXPECT_TRUE(p.isInside(5, 5));
    p.readCSV(VelmoraAppData::root_path_of(testHome() + "/no such polygon.csv"));
    EXPECT_EQ(p.pointCount(), 0);
    p.readCSV(VelmoraAppData::root_path_of(writeText("moved.csv", "100,100\n110,100\n110,110\n100,110\n")));
    EXPECT_FALSE(p.isInside(5, 5));
    EXPECT_TRUE(p.isInside(105, 105));
}

TEST(Polygon, SaveCSV)
{
    Polygon p;
    p.addPoint(1.5, -2);
    // Six decimals are written: 0.1234567 rounds to 0.123457, and 1e6 appears in full rather than
    // with an exponent.
    p.addPoint(1e6, 0.1234567);
    const std::string path = testHome() + "/saved.csv";
    ASSERT_TRUE(p.saveCSV(VelmoraAppData::root_path_of(path)));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char text[256] = {};
    // The length comes from the number of bytes read, so the comparison covers the whole file,
    // line ends included.
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "1.500000,-2.000000\n1000000.000000,0.123457\n");

    Reports reports;
    // Saving doesn't create the missing folder; it returns false and leaves exactly one report.
    EXPECT_FALSE(p.saveCSV(VelmoraAppData::root_path_of(testHome() + "/no such folder/saved.csv")));
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(Polygon, ReadPT)
{
    // (0, 0), (10, 0), (10, 10), (0, 10) as doubles, little- and big-endian.
    const std::string le = "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 24 40  00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 24 40  00 00 00 00 00 00 24 40 "
                           "00 00 00 00 00 00 00 00  00 00 00 00 00 00 24 40";
    const std::string be = "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                           "40 24 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                           "40 24 00 00 00 00 00 00  40 24 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 00 00  40 24 00 00 00 00 00 00";
    const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* what;
        std::string hex;
        Points points;
    };
    // A 12-byte header of three 4-byte fields, with the magic first and the count last, precedes
    // the x, y pairs. The magic's byte order decides how the rest is read. The four points take 4
    // * 16 = 64 bytes, so a count of 5, needing 80, is refused as a whole rather than giving the
    // four points present. The last case stops one byte short of a full header.
    const std::vector<Case> cases = {
        {"little-endian", "1E 5F 0E 00  07 00 00 00  04 00 00 00 " + le, square},
        {"big-endian", "00 0E 5F 1E  00 00 00 07  00 00 00 04 " + be, square},
        {"count 201", "1E 5F 0E 00  00 00 00 00  C9 00 00 00 " + le, {}},
        {"count 1", "1E 5F 0E 00  00 00 00 00  01 00 00 00 " + le, {}},
        {"cut short", "1E 5F 0E 00  00 00 00 00  05 00 00 00 " + le, {}},
        {"wrong magic", "1F 5F 0E 00  00 00 00 00  04 00 00 00 " + le, {}},
        {"11 bytes", "1E 5F 0E 00  00 00 00 00  04 00 00", {}},
    };
    for (const auto& c : cases) {
        Polygon p;
        // Refused files must clear this vertex too, since their expected list is empty.
        p.addPoint(99, 99);
        p.readPT(VelmoraAppData::root_path_of(writeFile("polygon.pt", hexToBytes(c.hex))));
        EXPECT_EQ(vertices(p), c.points) << c.what;
    }
    // A file that can't be opened empties the polygon just as a malformed one does.
    Polygon missing;
    missing.addPoint(1, 1);
    missing.readPT(VelmoraAppData::root_path_of(testHome() + "/no such polygon.pt"));
    EXPECT_EQ(missing.pointCount(), 0);
}
