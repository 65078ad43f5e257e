/*
 * Runs the model's SEG-Y and CSV exports into a temporary folder and reads the files back byte by
 * byte. Small decoders for big-endian integers, IBM floats and the EBCDIC header let the tests
 * compare trace headers and samples with values worked out by hand. Most models get a constant
 * slowness of 0.5, so an exported velocity sample is 2000 wherever the model has data. Further
 * tests cover what must not happen: files for missing attributes, new folders, half-written files,
 * and numbers shaped by the locale.
 */
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::printed;
using Tarnwick::Test::quietly;
using Tarnwick::Test::setEverywhere;

namespace {

// A path that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                                uint32_t(b[at + 3]));
}

// The cast to int16_t restores the sign: FF FE reads as -2, not 65534.
int32_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>((b[at] << 8) | b[at + 1]); }

// Samples are IBM floats: sign, base-16 exponent biased by 64, 24-bit fraction.
double ibmFloat(const std::vector<uint8_t>& b, size_t at)
{
    // 2000 is stored as 43 7D 00 00: the exponent is 67 - 64 = 3, the fraction 0.48828125, and
    // 0.48828125 * 4096 = 2000.
    const auto u = static_cast<uint32_t>(be32(b, at));
    const double fraction = (u & 0x00FFFFFFu) / 16777216.0;
    const int exponent = static_cast<int>((u >> 24) & 0x7Fu) - 64;
    return ((u & 0x80000000u) ? -1.0 : 1.0) * fraction * std::pow(16.0, exponent);
}

// The trace header of trace t in a file of n samples per trace.
size_t traceAt(int32_t t, int32_t n) { return 3600 + static_cast<size_t>(t) * (240 + 4 * static_cast<size_t>(n)); }

// The EBCDIC textual header read back as ASCII (letters, digits and the few
// signs the exports write).
std::string textualHeader(const std::vector<uint8_t>& b)
{
    // The two tables run in parallel, entry k of one matching entry k of the other, so an addition
    // must go into both at the same place.
    static const std::string ascii =
        " .()+&$*;-/,%_>?:#@'=\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const uint8_t ebcdic[] = {
        0x40, 0x4B, 0x4D, 0x5D, 0x4E, 0x50, 0x5B, 0x5C, 0x5E, 0x60, 0x61, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x7A, 0x7B,
        0x7C, 0x7D, 0x7E, 0x7F, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95,
        0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6,
        0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
        0xE8, 0xE9, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};
    std::string out;
    for (size_t i = 0; i < 3200 && i < b.size(); ++i) {
        // A byte outside the table shows up as '~', so it breaks a text match instead of vanishing
        // from it.
        char c = '~';
        for (size_t k = 0; k < sizeof(ebcdic); ++k)
            if (ebcdic[k] == b[i]) c = ascii[k];
        out += c;
    }
    return out;
}

// A 3 x 2 model grid at (x0, y0), spacing 10, covered everywhere.
std::shared_ptr<ModelGrid> grid3x2(double x0, double y0)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(x0, y0, 10.0, 0.0, 3, 2);
    // The array starts out all false; without the loop no node would count as covered.
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j) cover->set(i, j, true);
    return grid;
}

// Inlines 5 .. 9 and crosslines 20 .. 30 over the fixture's model grid.
std::shared_ptr<Grid3D> grid3d()
{
    auto g = std::make_shared<Grid3D>();
    // The four corners, with 5 per inline in x and 3 per crossline in y: inline 9, crossline 30
    // lands at (1020, 2030).
    const std::vector<int32_t> il = {5, 9, 5, 9};
    const std::vector<int32_t> xl = {20, 20, 30, 30};
    std::vector<double> xs, ys;
    for (size_t k = 0; k < 4; ++k) {
        xs.push_back(1000.0 + 5.0 * (il[k] - 5));
        ys.push_back(2000.0 + 3.0 * (xl[k] - 20));
    }
    quietly([&] {
        g->importCSV(4, il, xl, xs, ys);
        return 0;
    });
    return g;
}

}  // namespace

TEST(AansExports, ModelGridSegyLayoutCornersAndHeaders)
{
    AansFolder f(AansFolder::axis(), 50.0f, grid3x2(1000.0, 2000.0));
    // This grid spans northings 2000 to 2010 only, so the shot and the station are moved onto it
    // before the model is opened.
    for (const auto& t : {f.shots, f.stations}) t->putDouble(0, t->column_index(Hdr::Northing, -1), 2010.0);
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    const std::string path = f.dir.filePath("out.sgy").toStdString();
    const auto out = printed([&] { model->exportSegy_ModelGrid(Hdr::Velocity, VelmoraAppData::root_path_of(path), 5800.0, 3000.0, 10.0); });
    EXPECT_NE(out.find("AANS_Model::exportSegy_ModelGrid done"), std::string::npos);

    // Inlines and crosslines count from 1000, so the last of three columns is 1002 at x = 1000 + 2
    // * 10. The corners go to a second file named after the first.
    EXPECT_EQ(text(path + "_gridcsv"),
              "1000,1000,1000.000000,2000.000000\n1002,1000,1020.000000,2000.000000\n"
              "1000,1001,1000.000000,2010.000000\n1002,1001,1020.000000,2010.000000\n");
    const auto b = bytes(path);
    // Both ends are sampled: (5800 - 3000) / 10 + 1.
    const int32_t n = 281;
    // 3600 bytes of file headers, then six traces of 240 + 4 * 281 = 1364 bytes. Asserted, since
    // the reads below index straight into the bytes.
    ASSERT_EQ(b.size(), traceAt(6, n));
    EXPECT_EQ(be16(b, 3200 + 16), 10000);  // sample interval x 1000
    EXPECT_EQ(be16(b, 3200 + 20), n);
    const auto header = textualHeader(b);
    for (const char* line : {"Datum 5800.000000 (ft/m)", "Output sample spacing 10.000000 (ft/m)",
                             "Output sample count 281"})
        EXPECT_NE(header.find(line), std::string::npos) << line;
    // Inline-major: (1000, 1000), (1000, 1001), (1001, 1000) ...
    struct Trace {
        int32_t inl, xl, x, y;
    };
    // The crossline runs fastest, so the second trace moves 10 in y and the third returns to
    // crossline 1000 at the next x.
    const Trace expected[] = {{1000, 1000, 1000, 2000}, {1000, 1001, 1000, 2010}, {1001, 1000, 1010, 2000}};
    for (int32_t t = 0; t < 3; ++t) {
        const size_t h = traceAt(t, n);
        // Offsets count from zero: 188 and 192 are the SEG-Y trace header bytes 189 and 193,
        // inline and crossline; 180 and 184 hold the coordinates.
        EXPECT_EQ(be32(b, h + 188), expected[t].inl) << t;
        EXPECT_EQ(be32(b, h + 192), expected[t].xl) << t;
        EXPECT_EQ(be32(b, h + 180), expected[t].x) << t;
        EXPECT_EQ(be32(b, h + 184), expected[t].y) << t;
        EXPECT_EQ(be16(b, h + 28), 1) << t;
        EXPECT_EQ(be32(b, h + 36), 50) << t;  // the shots' and stations' elevation
        EXPECT_EQ(be16(b, h + 114), n) << t;
        EXPECT_DOUBLE_EQ(ibmFloat(b, h + 240), 2000.0) << t;
        EXPECT_DOUBLE_EQ(ibmFloat(b, h + 240 + 4 * (n - 1)), 2000.0) << t;
    }
}

TEST(AansExports, CoveredOnlyAndMissingAttributes)
{
    AansFolder f;  // 6 x 5, node (0, 4) and column 5 uncovered
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    const std::string path = f.dir.filePath("valid.sgy").toStdString();
    quietly([&] {
        model->exportSegy_ModelGrid_Valid(Hdr::Velocity, VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0);
        return 0;
    });
    // A node has a profile when its cell's four nodes are covered: i < 4,
    // j < 4, but not the cells next to (0, 4).
    const auto b = bytes(path);
    // The trace count follows from the file size, at 11 samples from 100 down to 0. A file that
    // was not written would give a negative count and fail the first check.
    const int64_t traces = (static_cast<int64_t>(b.size()) - 3600) / (240 + 4 * 11);
    EXPECT_GT(traces, 0);
    EXPECT_LT(traces, 30);

    // An attribute the model lacks touches neither file.
    const std::string none = f.dir.filePath("none.sgy").toStdString();
    // All three exports aim at the same name, so one look at the folder afterwards covers them
    // together.
    const auto g = grid3d();
    quietly([&] {
        model->exportSegy_ModelGrid("NoSuchArray", VelmoraAppData::root_path_of(none), 100.0, 0.0, 10.0);
        model->exportCSV_ModelGrid("NoSuchArray", VelmoraAppData::root_path_of(none), 100.0, 0.0, 10.0);
        model->exportSegy_Grid3D(g, "NoSuchArray", VelmoraAppData::root_path_of(none), 100.0, 0.0, 10.0);
        return 0;
    });
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(none)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(none + "_gridcsv")));
    // No folder is made for a path inside a missing one.
    const std::string deep = f.dir.filePath("missing/deeper/out.sgy").toStdString();
    quietly([&] {
        model->exportSegy_ModelGrid(Hdr::Velocity, VelmoraAppData::root_path_of(deep), 100.0, 0.0, 10.0);
        model->exportCSV_ModelGrid(Hdr::Velocity, VelmoraAppData::root_path_of(deep), 100.0, 0.0, 10.0);
        return 0;
    });
    // Looking for the outermost missing folder is enough; nothing can exist below it.
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("missing")));
}

namespace {

// Decimal commas and thousands groups, as a German locale writes numbers.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: under this locale 1834.27 would print as 1.834,27 and 5800 as 5.800,
    // either of which ruins a comma-separated line.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(AansExports, CsvLinesTruncateCoordinatesInTheCLocale)
{
    // The fractions .7 and .2 tell truncation from rounding: 452301.7 must come out as 452301, not
    // 452302.
    AansFolder f(AansFolder::axis(), 50.0f, grid3x2(452301.7, 4123560.2));
    auto model = f.open();
    setEverywhere(*model, "Weight", std::vector<float>(11, 1834.271f));
    const std::string path = f.dir.filePath("out.csv").toStdString();
    // The locale object owns the new facet and frees it. A locale built this way has no name, so
    // only C++ streams change; the C library's number format is left to the child-process test
    // below.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    quietly([&] {
        model->exportCSV_ModelGrid("Weight", VelmoraAppData::root_path_of(path), 5800.0, 3000.0, 10.0);
        return 0;
    });
    // Put back before the file is read, so neither the streams below nor later tests inherit the
    // commas.
    std::locale::global(before);
    std::istringstream lines(text(path));
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // Values carry six significant digits, so 1834.271 becomes 1834.27. The samples of one node
    // follow each other downward, the next being 10 lower.
    EXPECT_EQ(first, "452301,4123560,5800,1834.27");
    EXPECT_EQ(second, "452301,4123560,5790,1834.27");
    // Two lines have been taken already; the total is 6 nodes of 281 samples.
    int64_t count = 2;
    for (std::string l; std::getline(lines, l);) ++count;
    EXPECT_EQ(count, 6 * 281);
}

namespace {

// The fixture's folder is the one data root the file layer knows while it
// lives.
struct RootsKnown {
    explicit RootsKnown(const std::string& root) { VelmoraFileSystem::instance().data_roots_set({root}); }
    // Leaves an empty list of roots, not the list that was there before.
    ~RootsKnown() { VelmoraFileSystem::instance().data_roots_set({}); }
};

}  // namespace

// Both CSV exports: through a link that leads out of the data root in place
// of the folder nothing is written where it leads; on a full disk the file
// at the name keeps its bytes and nothing is left beside it. Either failure
// is reported.
TEST(AansExports, CsvExportsLandWholeOrLeaveTheOldFile)
{
    struct Case {
        const char* name;
        // Hides which export is meant, so both go through the same two failures.
        std::function<void(AANS_Model&, const std::string& path)> write;
    };
    const auto lattice = grid3d();
    const Case cases[] = {
        {"model grid", [](AANS_Model& m, const std::string& path) { m.exportCSV_ModelGrid("Weight", VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0); }},
        {"grid 3D",
         [&](AANS_Model& m, const std::string& path) { m.exportCSV_Grid3D(lattice, "Weight", VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            AansFolder f;
            auto model = f.open();
            setEverywhere(*model, "Weight", std::vector<float>(11, 2.0f));
            // Declared after the folder, so the root is withdrawn before the folder itself is
            // removed.
            const RootsKnown roots(f.dir.path().toStdString());
            QTemporaryDir outside;
            const QString linked = f.dir.filePath("linked");
            // The link's name is inside the data root while its target is a separate temporary
            // folder, so a check of the path text alone would let the write through.
            ASSERT_TRUE(QFile::link(outside.path(), linked));
            Tarnwick::Test::Reports reports;
            quietly([&] {
                c.write(*model, (linked + "/out.csv").toStdString());
                return 0;
            });
            EXPECT_TRUE(reports.any("Could not save file"));
            EXPECT_TRUE(Tarnwick::Test::folderBytes(outside.path().toStdString()).empty());
        }
        {
            AansFolder f;
            auto model = f.open();
            setEverywhere(*model, "Weight", std::vector<float>(11, 2.0f));
            const std::string folder = f.dir.filePath("full").toStdString();
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
            {
                // The inner scope closes the stream, so the old bytes are on disk before the
                // snapshot is taken.
                std::ofstream old(folder + "/out.csv");
                old << "old\n";
            }
            const auto before = Tarnwick::Test::folderBytes(folder);
            Tarnwick::Test::Reports reports;
            {
                // The full disk lasts for the export alone; the checks after it run with writing
                // restored.
                Tarnwick::Test::FullDisk full;
                quietly([&] {
                    c.write(*model, folder + "/out.csv");
                    return 0;
                });
            }
            EXPECT_TRUE(reports.any("Could not save file"));
            // The whole folder is compared, not just out.csv, so a leftover temporary file fails
            // the test too.
            EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
        }
    }
}

TEST(AansExports, Grid3DCornersAndSampleCounts)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    const auto g = grid3d();
    ASSERT_EQ(g->minInline(), 5);
    ASSERT_EQ(g->maxCrossline(), 30);
    const std::string path = f.dir.filePath("g3.sgy").toStdString();
    quietly([&] {
        model->exportSegy_Grid3D(g, Hdr::Velocity, VelmoraAppData::root_path_of(path), 5800.0, 3000.0, 10.0);
        return 0;
    });
    std::istringstream corners(text(path + "_gridcsv"));
    std::vector<std::string> il_xl;
    // Cuts each line at its second comma, leaving inline and crossline.
    for (std::string l; std::getline(corners, l);) il_xl.push_back(l.substr(0, l.find(',', l.find(',') + 1)));
    EXPECT_EQ(il_xl, (std::vector<std::string>{"5,20", "5,30", "9,20", "9,30"}));
    const auto b = bytes(path);
    // Five inlines by eleven crosslines. This export leaves out the end sample: 2800 / 10 = 280,
    // where the model grid export above gives 281.
    ASSERT_EQ(b.size(), traceAt(5 * 11, 280));
    EXPECT_EQ(be32(b, traceAt(0, 280) + 188), 5);
    EXPECT_EQ(be32(b, traceAt(1, 280) + 192), 21);
    // Eleven crosslines fill inline 5, so trace 11 is the first of inline 6.
    EXPECT_EQ(be32(b, traceAt(11, 280) + 188), 6);

    // Spacing 0.5 counts as 1; a negative span gives 10 samples.
    const std::string small = f.dir.filePath("small.sgy").toStdString();
    quietly([&] {
        model->exportSegy_Grid3D(g, Hdr::Velocity, VelmoraAppData::root_path_of(small), 3000.0, 3005.0, 0.5);
        return 0;
    });
    // The span 3000 - 3005 is negative, and the interval field holds the raised spacing of 1 times
    // 1000.
    EXPECT_EQ(be16(bytes(small), 3200 + 20), 10);
    EXPECT_EQ(be16(bytes(small), 3200 + 16), 1000);
}

TEST(AansExports, LocationsWriteOneTracePerRowInRowOrder)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    auto t = std::make_shared<Table>("Station", 0);
    struct Row {
        double x, y, z;
        int64_t line, point;
        int32_t killed;
    };
    const Row rows[] = {
        {1020.4, 2010.6, 50.4, 7, 101, 0},
        {1030.0, 2020.0, 61.5, 7, 102, 1},  // killed: still written
        {9000.0, 9000.0, 10.0, 8, 103, 0},  // outside the model: zeros
        {1010.0, 2000.0, 20.0, 8, 104, 0},
    };
    for (const auto& r : rows) {
        const auto k = static_cast<uint64_t>(t->addRow());
        // Runs for every row, so adding a column that is already there has to return its existing
        // index.
        t->putDouble(k, t->column_add(Hdr::Easting, ColumnType::Double), r.x);
        t->putDouble(k, t->column_add(Hdr::Northing, ColumnType::Double), r.y);
        t->putDouble(k, t->column_add(Hdr::Elevation, ColumnType::Double), r.z);
        t->putInt64(k, t->column_add(Hdr::LineNumber, ColumnType::Int64), r.line);
        t->putInt64(k, t->column_add(Hdr::PointNumber, ColumnType::Int64), r.point);
        // The rows all share point index 0; line and point number are what tell them apart.
        t->putInt64(k, t->column_add(Hdr::PointIndex, ColumnType::Int64), 0);
        t->putInt32(k, t->column_add(Hdr::Killed, ColumnType::Int32), r.killed);
    }
    const std::string path = f.dir.filePath("loc.sgy").toStdString();
    Tarnwick::Test::Reports reports;
    const auto out = printed([&] { model->exportSegy_Locations("Station", t, Hdr::Velocity, VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0); });
    EXPECT_TRUE(reports.messages().empty());
    // Only the row at (9000, 9000) is counted here. It still gets its trace, which keeps trace i
    // matched to row i.
    EXPECT_NE(out.find("zero samples 1"), std::string::npos);
    const auto b = bytes(path);
    const int32_t n = 10;
    ASSERT_EQ(b.size(), traceAt(4, n));
    for (int32_t i = 0; i < 4; ++i) {
        const size_t h = traceAt(i, n);
        EXPECT_EQ(be32(b, h + 188), rows[i].line) << i;
        EXPECT_EQ(be32(b, h + 192), rows[i].point) << i;
        // Headers round to the nearest whole number, unlike the CSV lines: elevation 61.5 becomes
        // 62 and 50.4 becomes 50.
        EXPECT_EQ(be32(b, h + 180), static_cast<int32_t>(rows[i].x + 0.5)) << i;
        EXPECT_EQ(be32(b, h + 36), static_cast<int32_t>(rows[i].z + 0.5)) << i;
        EXPECT_DOUBLE_EQ(ibmFloat(b, h + 240), i == 2 ? 0.0 : 2000.0) << i;  // 1000 / slowness 0.5
    }
}

// The CSV lines and the corner file under a German LC_NUMERIC, in a child
// process that switches the C library's locale.
TEST(AansExports, NumbersStayInTheCLocaleUnderAGermanLocale)
{
    Tarnwick::Test::expectPassesUnderGermanLocale("AansExportsChild.NumbersUnderAGermanLocale");
}

TEST(AansExportsChild, NumbersUnderAGermanLocale)
{
    // Skipped in a normal run, where the locale has not been switched.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by another test";
    ASSERT_TRUE(Tarnwick::Test::germanNumbersInForce());  // the locale is in force
    AansFolder f(AansFolder::axis(), 50.0f, grid3x2(452301.7, 4123560.2));
    auto model = f.open();
    setEverywhere(*model, "Weight", std::vector<float>(11, 1834.271f));
    const std::string csv = f.dir.filePath("out.csv").toStdString();
    const std::string sgy = f.dir.filePath("out.sgy").toStdString();
    quietly([&] {
        model->exportCSV_ModelGrid("Weight", VelmoraAppData::root_path_of(csv), 5800.0, 3000.0, 10.0);
        // The datum has a fraction so that the textual header contains a decimal sign to check.
        model->exportSegy_ModelGrid("Weight", VelmoraAppData::root_path_of(sgy), 5800.5, 3000.0, 10.0);
        return 0;
    });
    // The leading line break pins the match to a whole line, the second one of the file.
    EXPECT_NE(text(csv).find("\n452301,4123560,5790,1834.27\n"), std::string::npos);
    EXPECT_EQ(text(sgy + "_gridcsv").substr(0, 36), "1000,1000,452301.700000,4123560.2000");
    EXPECT_NE(textualHeader(bytes(sgy)).find("Datum 5800.500000 (ft/m)"), std::string::npos);
}
