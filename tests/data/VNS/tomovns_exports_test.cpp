/*
 * Runs the SEG-Y and ASCII exports of TomoVNS into temporary folders and reads the files back to
 * check headers, samples, text rows and failure reports. Most tests take their model from
 * ExportFixture; the plain space listing uses the smaller smallModel. SEG-Y output is parsed by
 * segyioRead, whose header keys are byte positions in the trace header, while listings are
 * compared line by line. Failure tests collect messages in a Reports object created before the
 * export, then check that no partial file appeared or that the old one kept its bytes.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/VNS/vns_segyio.h"
#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::segyioRead;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// rather than throws.
std::string text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines come without their terminators, and a final newline adds no extra entry. A missing file
// gives an empty vector, just as an empty file does, so callers that care about the difference ask
// exists().
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// Writes one value to every row and adds the column first if the table lacks it, so it serves for
// optional columns such as the intermediate datum as well as for those the fixture already has.
void setColumn(Table& t, const char* column, double value)
{
    int32_t c = t.column_index(column, -1);
    if (c < 0) c = t.column_add(column, ColumnType::Double);
    for (int64_t r = 0; r < t.row_count(); ++r) t.putDouble(r, c, value);
}

// The fixture's model (6 x 5 nodes 50 apart from (1000, 2000), 24 covered,
// nodes 100 .. 60 when nz is 5), its folder for the output files.
struct ExportFixture {
    // Declared before the model so that it is destroyed after it; the output folder belongs to
    // this member and lasts as long as the fixture.
    VnsFixture f;
    std::shared_ptr<TomoVNS> model;

    explicit ExportFixture(bool layered = false, double elevation = 100.0)
    {
        // Layering and elevations must be in place before build(), which makes the model from this
        // state. Changing them later is a different case, which some tests use on purpose through
        // the model's own tables.
        f.layered = layered;
        for (const auto& t : {f.shots, f.stations}) setColumn(*t, Hdr::Elevation, elevation);
        model = f.build();
    }
    // Only forms the name inside the fixture's folder. Subfolders are not created, which the
    // unwritable-file test relies on.
    std::string path(const std::string& name) const { return f.dir.filePath(QString::fromStdString(name)).toStdString(); }
};

// Inlines 1 .. 3 and crosslines 1 .. 2 on 25-unit steps from (1000, 2000),
// inlines along X.
std::shared_ptr<Grid3D> lattice()
{
    auto g = std::make_shared<Grid3D>();
    vnsQuietly([&] {
        // The four corners are given as parallel lists of inline, crossline, X and Y. Inlines 1 to
        // 3 span 50 units in X and crosslines 1 to 2 span 25 in Y, hence the 25-unit steps.
        g->importCSV(4, {1, 3, 1, 3}, {1, 1, 2, 2}, {1000, 1050, 1000, 1050}, {2000, 2000, 2025, 2025});
        return 0;
    });
    return g;
}

}  // namespace

TEST(TomoVnsExports, ModelGridValidFilesHeadersAndSamples)
{
    // Elevation 123.456 is picked to show scaling and rounding: the trace header holds it times
    // 100, as 12346.
    ExportFixture x(false, 123.456);
    const std::string out = x.path("out.sgy");
    vnsQuietly([&] {
        // From 100 down to 95 in steps of 10 there is less than one step, so the count comes from
        // the minimum of 10. The interval field is the spacing times 1000, here 10000.
        x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Velocity, VelmoraAppData::root_path_of(out), 100.0, 95.0, 10.0, nullptr);
        return 0;
    });
    // Corner rows hold inline, crossline, X and Y. Numbers are the node index plus 1000, so the
    // last node (5, 4) becomes 1005, 1004 at X 1250, Y 2200. All four corners are listed although
    // column i = 5 is uncovered.
    EXPECT_EQ(text(out + "_gridcsv"),
              "1000,1000,1000.000000,2000.000000\n"
              "1005,1000,1250.000000,2000.000000\n"
              "1000,1004,1000.000000,2200.000000\n"
              "1005,1004,1250.000000,2200.000000\n");
    const auto r = segyioRead(out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.interval, 10000);
    EXPECT_EQ(r.sampleCount, 10);
    // Skips the first two text lines and compares the next ten, among them the corner list that
    // also goes to the corner file.
    const std::vector<std::string> header(r.text.begin() + 2, r.text.begin() + 12);
    const std::vector<std::string> expected = {
        "Surface elevation 100.000000 (ft/m)",
        "Output sample spacing 10.000000 (ft/m)",
        "Output sample count 10",
        "",
        "NOTE - Elevation and Datum are x100",
        "",
        "      1000      1000    1000.000000    2000.000000",
        "      1005      1000    1250.000000    2000.000000",
        "      1000      1004    1000.000000    2200.000000",
        "      1005      1004    1250.000000    2200.000000",
    };
    EXPECT_EQ(header, expected);
    // One trace per covered node (all but column i = 5 and node (0, 4)), in
    // inline then crossline order.
    ASSERT_EQ(r.traces.size(), 24u);
    const auto& first = r.traces[0];
    // As the values show, bytes 189 and 193 hold inline and crossline, 181 and 185 X and Y, 37 the
    // elevation and 55 the intermediate datum.
    EXPECT_EQ(first.header.at(29), 1);
    EXPECT_EQ(first.header.at(37), 12346);
    EXPECT_EQ(first.header.at(189), 1000);
    EXPECT_EQ(first.header.at(193), 1000);
    EXPECT_EQ(first.header.at(181), 1000);
    EXPECT_EQ(first.header.at(185), 2000);
    EXPECT_EQ(first.header.at(55), 0);  // no intermediate datum
    const auto& fifth = r.traces[4];     // (1, 0): node (0, 4) has no trace
    EXPECT_EQ(fifth.header.at(189), 1001);
    EXPECT_EQ(fifth.header.at(193), 1000);
    EXPECT_EQ(fifth.header.at(181), 1050);
    // The plain fixture has slowness 0.5 throughout, so every velocity sample is 1000 / 0.5 =
    // 2000, also above and below the nodes.
    for (const auto& t : r.traces)
        for (double s : t.samples) ASSERT_DOUBLE_EQ(s, 2000.0);
}

TEST(TomoVnsExports, IntermediateDatumHeaderOnlyWithItsGrid)
{
    ExportFixture x;
    // The column is added after the model was built, and the export still finds it. The value
    // 12.34 is stored times 100, as 1234, in both the dense and the covered-only file.
    for (const auto& t : {x.model->table_shot(), x.model->table_station()})
        setColumn(*t, Hdr::Datum_Intermediate, 12.34);
    const std::string dense = x.path("dense.sgy");
    const std::string valid = x.path("valid.sgy");
    vnsQuietly([&] {
        x.model->exportSegy_ModelGrid(x.model->grid(), Hdr::Slowness, VelmoraAppData::root_path_of(dense), 100.0, 0.0, 10.0, nullptr);
        x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Slowness, VelmoraAppData::root_path_of(valid), 100.0, 0.0, 10.0, nullptr);
        return 0;
    });
    for (const auto& path : {dense, valid}) {
        const auto r = segyioRead(path);
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.traces.empty());
        EXPECT_EQ(r.traces[0].header.at(55), 1234) << path;
        EXPECT_EQ(r.traces[0].header.at(37), 10000) << path;
        EXPECT_NEAR(r.traces[0].samples[0], 0.5, 1e-6) << path;
    }
    // The dense volume writes every node, the covered ones only the rest.
    EXPECT_EQ(segyioRead(dense).traces.size(), 30u);
    EXPECT_EQ(segyioRead(valid).traces.size(), 24u);
}

TEST(TomoVnsExports, SampleCountAndSpacing)
{
    struct Case {
        double top, bottom, spacing;
        int64_t count, interval;
    };
    // The count is the height divided by the spacing and leaves out the bottom: (5800 - 3000) / 10
    // = 280, with the last sample at 3010. A negative height falls to the minimum of 10. In the
    // third case 100 / 0.5 would be 200, but the spacing is raised to 1 first, which gives 100
    // samples and interval 1000.
    const Case cases[] = {
        {100, 95, 10, 10, 10000},   // at least 10
        {5800, 3000, 10, 280, 10000},
        {100, 0, 0.5, 100, 1000},   // spacing raised to 1
        {100, 200, 10, 10, 10000},  // bottom above top
    };
    ExportFixture x;
    for (const auto& c : cases) {
        // The name is the same for each case, so every export also has to replace the file of the
        // one before.
        const std::string path = x.path("n.sgy");
        vnsQuietly([&] {
            x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Velocity, VelmoraAppData::root_path_of(path), c.top, c.bottom, c.spacing,
                                                nullptr);
            return 0;
        });
        const auto r = segyioRead(path);
        EXPECT_EQ(r.sampleCount, c.count) << c.top << " " << c.bottom << " " << c.spacing;
        EXPECT_EQ(r.interval, c.interval) << c.top << " " << c.bottom << " " << c.spacing;
    }
}

// Above the top node (100): land models keep the top value; marine models
// take the water (velocity, its slowness, 0 for other arrays).
TEST(TomoVnsExports, ModelGridValidWaterAboveTheTopNode)
{
    struct Case {
        bool marine;
        const char* name;
        double above;
    };
    // The third field is the value expected at 120 and 110. The land case repeats the layered
    // model's top velocity of 1000, and the marine cases take 1500, its slowness 1000 / 1500, or
    // 0.
    const Case cases[] = {
        {false, Hdr::Velocity, 1000.0}, {true, Hdr::Velocity, 1500.0},
        {true, Hdr::Slowness, 1000.0 / 1500.0}, {true, "Shear_Velocity", 0.0},
    };
    for (const auto& c : cases) {
        ExportFixture x(true);
        x.model->m_marineNodeLayout = c.marine;
        // A constant 700 makes the water value 0 easy to tell from the array's own value.
        x.model->threeD_Get("Shear_Velocity")->fill(700.0f);
        const std::string path = x.path("w.sgy");
        vnsQuietly([&] {
            x.model->exportSegy_ModelGrid_Valid(x.model->grid(), c.name, VelmoraAppData::root_path_of(path), 120.0, 50.0, 10.0, nullptr);
            return 0;
        });
        const auto r = segyioRead(path);
        ASSERT_FALSE(r.traces.empty());
        const auto& s = r.traces[0].samples;
        // 120, 110 above the top; 100 the top node itself.
        EXPECT_NEAR(s[0], c.above, 1e-4) << c.name << " marine " << c.marine;
        EXPECT_NEAR(s[1], c.above, 1e-4) << c.name << " marine " << c.marine;
        // At the node itself the model value returns, marine or not: velocity 1000, slowness 1, or
        // the filled 700.
        const double top = std::string(c.name) == Hdr::Velocity ? 1000.0 : std::string(c.name) == Hdr::Slowness ? 1.0 : 700.0;
        EXPECT_NEAR(s[2], top, 1e-4) << c.name << " marine " << c.marine;
    }
}

TEST(TomoVnsExports, Grid3DPolygonDropsWholeInlinesAndKeepsNumbers)
{
    ExportFixture x;
    // Keeps X below 1030: inlines 1 (X 1000) and 2 (X 1025), not 3 (X 1050).
    auto polygon = std::make_shared<Polygon>();
    // A rectangle over X 990 to 1030 and Y 1990 to 2100. Both crosslines, at Y 2000 and 2025, lie
    // inside, so only the X limit drops anything.
    polygon->addPoint(990, 1990);
    polygon->addPoint(1030, 1990);
    polygon->addPoint(1030, 2100);
    polygon->addPoint(990, 2100);
    const std::string dense = x.path("g.sgy");
    const std::string valid = x.path("gv.sgy");
    const auto g = lattice();
    vnsQuietly([&] {
        x.model->exportSegy_Grid3D(g, Hdr::Velocity, VelmoraAppData::root_path_of(dense), 100.0, 0.0, 10.0, polygon);
        x.model->exportSegy_Grid3D_Valid(g, Hdr::Velocity, VelmoraAppData::root_path_of(valid), 100.0, 0.0, 10.0, polygon);
        return 0;
    });
    // The corner file still describes the whole lattice up to inline 3; the polygon removes
    // traces, not numbering.
    EXPECT_EQ(text(dense + "_gridcsv"),
              "1,1,1000.000000,2000.000000\n1,2,1000.000000,2025.000000\n"
              "3,1,1050.000000,2000.000000\n3,2,1050.000000,2025.000000\n");
    for (const auto& path : {dense, valid}) {
        const auto r = segyioRead(path);
        ASSERT_EQ(r.traces.size(), 4u) << path;
        EXPECT_EQ(r.text[2], "Datum 100.000000 (ft/m)");
        // Two inlines with two crosslines each are left, crossline running fastest.
        const int64_t inl[] = {1, 1, 2, 2};
        const int64_t xl[] = {1, 2, 1, 2};
        for (size_t t = 0; t < 4; ++t) {
            EXPECT_EQ(r.traces[t].header.at(189), inl[t]) << path;
            EXPECT_EQ(r.traces[t].header.at(193), xl[t]) << path;
            // The position follows from the kept number: inline 2 gives 1000 + 25 = 1025.
            // Renumbering after the cut would break this relation.
            EXPECT_EQ(r.traces[t].header.at(181), 1000 + 25 * (inl[t] - 1)) << path;
            EXPECT_EQ(r.traces[t].header.at(185), 2000 + 25 * (xl[t] - 1)) << path;
            EXPECT_NEAR(r.traces[t].samples[3], 2000.0, 1e-3) << path;
        }
    }
}

TEST(TomoVnsExports, Grid3DValidSkipsNodesOffTheCoveredModel)
{
    ExportFixture x;
    // Inlines across X 1150 .. 1300: the cells past X 1200 touch the
    // uncovered column i = 5, and X 1300 lies off the grid.
    auto g = std::make_shared<Grid3D>();
    vnsQuietly([&] {
        // Seven inlines over 150 units again give steps of 25. The crosslines at Y 2000 and 2025
        // stay well away from the uncovered node (0, 4), so only X decides which traces remain.
        g->importCSV(4, {1, 7, 1, 7}, {1, 1, 2, 2}, {1150, 1300, 1150, 1300}, {2000, 2000, 2025, 2025});
        return 0;
    });
    const std::string valid = x.path("gv.sgy");
    vnsQuietly([&] {
        x.model->exportSegy_Grid3D_Valid(g, Hdr::Velocity, VelmoraAppData::root_path_of(valid), 100.0, 0.0, 10.0, nullptr);
        return 0;
    });
    const auto r = segyioRead(valid);
    // Inlines 1 .. 2 (X 1150, 1175) lie in cells of covered corners; X 1200
    // is a node of the covered column 4 whose cell reaches column 5.
    ASSERT_EQ(r.traces.size(), 4u);
    EXPECT_EQ(r.traces.back().header.at(189), 2);
}

TEST(TomoVnsExports, MarineGrid3DVelocityTakesWaterAboveTheSeaFloor)
{
    ExportFixture x;
    x.model->m_marineNodeLayout = true;
    // A negative depth puts the floor at +80, inside the node range 100 to 60, so samples fall
    // both above it and exactly on it.
    for (const auto& t : {x.model->table_shot(), x.model->table_station()}) setColumn(*t, Hdr::WaterDepth, -80.0);
    // Sea floor at elevation 80: samples above it carry the water velocity,
    // the sample at 80 keeps the model value; slowness never changes.
    for (const char* name : {Hdr::Velocity, Hdr::Slowness}) {
        const std::string path = x.path("m.sgy");
        const auto g = lattice();
        vnsQuietly([&] {
            x.model->exportSegy_Grid3D_Valid(g, name, VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0, nullptr);
            return 0;
        });
        const auto r = segyioRead(path);
        ASSERT_FALSE(r.traces.empty());
        const auto& s = r.traces[0].samples;
        const bool velocity = std::string(name) == Hdr::Velocity;
        // Sample k lies at 100 - 10 k. The floor comparison is strict: 90 is water, while 80
        // already belongs to the model.
        EXPECT_NEAR(s[1], velocity ? 1500.0 : 0.5, 1e-4) << name;  // 90
        EXPECT_NEAR(s[2], velocity ? 2000.0 : 0.5, 1e-4) << name;  // 80
    }
}

TEST(TomoVnsExports, UnwritableCornerFileIsReportedAndNothingWritten)
{
    ExportFixture x;
    // The folder "missing" is never created, so the first file to be written, the corner file,
    // cannot be opened.
    const std::string path = x.path("missing/out.sgy");
    Tarnwick::Test::Reports reports;
    vnsQuietly([&] {
        x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Velocity, VelmoraAppData::root_path_of(path), 100.0, 0.0, 10.0, nullptr);
        return 0;
    });
    // Exactly one message, naming the corner file: the export stops there and does not go on to
    // the SEG-Y file.
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Could not save file " + path + "_gridcsv"});
    EXPECT_FALSE(exists(path));
}

TEST(TomoVnsExports, ElevationGridThatCannotBeFormedStopsTheExport)
{
    ExportFixture x;
    // With every shot and station row killed, no live row is left to form the elevation grid from.
    for (const auto& t : {x.model->table_shot(), x.model->table_station()}) {
        const int32_t k = t->column_index(Hdr::Killed, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putInt32(r, k, 1);
    }
    const std::string a = x.path("a.sgy");
    const std::string b = x.path("b.sgy");
    const auto g = lattice();
    Tarnwick::Test::Reports reports;
    vnsQuietly([&] {
        x.model->exportSegy_ModelGrid(x.model->grid(), Hdr::Velocity, VelmoraAppData::root_path_of(a), 100.0, 0.0, 10.0, nullptr);
        x.model->exportSegy_Grid3D_Valid(g, Hdr::Velocity, VelmoraAppData::root_path_of(b), 100.0, 0.0, 10.0, nullptr);
        return 0;
    });
    // One report per export. The corner files are missing too, so the elevation grid has to be
    // formed before anything is written.
    ASSERT_EQ(reports.messages().size(), 2u);
    for (const auto& m : reports.messages()) EXPECT_NE(m.find("Elevation"), std::string::npos) << m;
    for (const auto& p : {a, b}) {
        EXPECT_FALSE(exists(p));
        EXPECT_FALSE(exists(p + "_gridcsv"));
    }
}

TEST(TomoVnsExports, LocationsOneTracePerRow)
{
    ExportFixture x(true);
    const int64_t rows = 2500;
    auto table = std::make_shared<Table>("Station", rows);
    const int32_t e = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = table->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = table->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t line = table->column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t point = table->column_add(Hdr::PointNumber, ColumnType::Int64);
    for (int64_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        // The last row lies off the grid.
        table->putDouble(u, e, r + 1 == rows ? 5000.0 : 1010.0 + (r % 19) * 10.0);
        table->putDouble(u, n, 2010.0);
        table->putDouble(u, z, 1234.6);
        table->putInt64(u, line, 7);
        table->putInt64(u, point, 100 + r);
    }
    const std::string path = x.path("loc.sgy");
    vnsQuietly([&] {
        x.model->exportSegy_Locations("Station", table, Hdr::Velocity, VelmoraAppData::root_path_of(path), 120.0, 50.0, 10.0);
        return 0;
    });
    // The export changes the caller's table: it adds the point index column if it was not there.
    EXPECT_TRUE(table->column_index(Hdr::PointIndex, -1) >= 0);
    const auto r = segyioRead(path);
    ASSERT_EQ(r.traces.size(), static_cast<size_t>(rows));
    EXPECT_EQ(r.text[2], "Export Velocity at Station locations");
    EXPECT_EQ(r.text[4], "Surface elevation 120.000000 (ft/m)");
    EXPECT_EQ(r.text[6], "Output sample count 10");
    EXPECT_EQ(r.sampleCount, 10);
    // Traces keep the row order, so trace t carries point 100 + t. The elevation is rounded but
    // not scaled here: 1234.6 becomes 1235, unlike the grid exports, which store it times 100.
    for (size_t t : {size_t(0), size_t(1000), size_t(1001), size_t(2499)}) {
        EXPECT_EQ(r.traces[t].header.at(29), 1);
        EXPECT_EQ(r.traces[t].header.at(37), 1235);
        EXPECT_EQ(r.traces[t].header.at(189), 7);
        EXPECT_EQ(r.traces[t].header.at(193), static_cast<int64_t>(100 + t));
        EXPECT_EQ(r.traces[t].header.at(185), 2010);
    }
    // Layered: slowness 1 at nodes 100 and 90, 0.5 from 80 down; velocity is
    // 1000 / the interpolated slowness (85 lies half way: 1000 / 0.75).
    const auto& s = r.traces[0].samples;
    EXPECT_NEAR(s[0], 1000.0, 1e-3);  // 120: above the top node
    EXPECT_NEAR(s[3], 1000.0, 1e-3);  // 90
    EXPECT_NEAR(s[4], 2000.0, 1e-3);  // 80
    // A row off the grid still gets its trace, with zero samples and its real X in the header, so
    // the trace count equals the row count.
    for (double v : r.traces[2499].samples) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.traces[2499].header.at(181), 5000);
}

namespace {

// A 2 x 2 model, nodes 10 apart from (0, 0), all covered; three depth nodes
// at 100, 90, 80 below the surface 100; slowness 0.5.
std::shared_ptr<TomoVNS> smallModel()
{
    // Every node is marked covered, so listings have a row set for each of the four nodes and the
    // expected line counts can be worked out by hand.
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 10.0, 0.0, 2, 2);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    cover->fill(true);
    auto shots = Tarnwick::Test::vnsTable("Shot", 1);
    auto stations = Tarnwick::Test::vnsTable("Station", 11);
    for (const auto& t : {shots, stations}) {
        const int32_t e = t->column_index(Hdr::Easting, -1);
        const int32_t n = t->column_index(Hdr::Northing, -1);
        // Four rows, one on each node: row 1 lands on (10, 0), row 2 on (0, 10) and row 3 on (10,
        // 10).
        for (uint64_t r = 0; r < 4; ++r) {
            t->putDouble(r, e, (r % 2) * 10.0);
            t->putDouble(r, n, (r / 2) * 10.0);
        }
    }
    auto depths = std::make_shared<Array_Float_1D>(3);
    for (int32_t k = 0; k < 3; ++k) depths->m_data[k] = 10.0f * k;
    auto model = vnsQuietly(
        [&] { return std::make_shared<TomoVNS>(false, RootPath(), "M", shots, stations, grid, depths, "", false, RootPath()); });
    // Both arrays are filled after construction, so the listings show 0.5 and 100 whatever the
    // tables hold.
    model->threeD_Get(Hdr::Slowness)->fill(0.5f);
    model->grid_get(Hdr::Elevation)->fill(100.0f);
    return model;
}

}  // namespace

TEST(TomoVnsAscii, SpaceListingNodeAndHalfwayRows)
{
    auto model = smallModel();
    QTemporaryDir dir;
    const std::string nodes = dir.filePath("nodes.txt").toStdString();
    const std::string half = dir.filePath("half.txt").toStdString();
    model->exportAsciiSpace(Hdr::Slowness, VelmoraAppData::root_path_of(nodes), false);
    model->exportAsciiSpace(Hdr::Slowness, VelmoraAppData::root_path_of(half), true);
    const auto n = lines(nodes);
    // The third column stays at 100 while the fourth falls with the node. In node rows the sixth
    // column is the filler -9999.000; halfway rows carry a number there.
    ASSERT_EQ(n.size(), 12u);  // 4 nodes x 3
    EXPECT_EQ(n[0], "     0.000       0.000     100.000     100.000       0.500   -9999.000");
    EXPECT_EQ(n[2], "     0.000       0.000     100.000      80.000       0.500   -9999.000");
    EXPECT_EQ(n[3], "     0.000      10.000     100.000     100.000       0.500   -9999.000");  // j before i
    const auto h = lines(half);
    ASSERT_EQ(h.size(), 8u);  // 4 nodes x 2 layers
    // Three nodes enclose two layers, so each column has two rows, the first at (100 + 90) / 2 =
    // 95.
    EXPECT_EQ(h[0], "     0.000       0.000     100.000      95.000       0.500      28.317");
}

TEST(TomoVnsAscii, SpaceListingThatCannotBeOpenedIsReported)
{
    auto model = smallModel();
    QTemporaryDir dir;
    const std::string path = dir.filePath("none/out.txt").toStdString();
    Tarnwick::Test::Reports reports;
    model->exportAsciiSpace(Hdr::Slowness, VelmoraAppData::root_path_of(path), false);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Could not save file " + path});
}

namespace {

// Two planes of 3 x 3 points (X 1000, 1025, 1050; Y 2000, 2025, 2050) on the
// fixture's model: the first at elevation 150 (above every top node), the
// second at 0 (below every bottom node).
std::string templateText()
{
    // The header line and the blank line carry no data. X runs fastest, then Y, then the plane, so
    // the first nine data lines form the upper plane. The seventh value, 0, is the place the
    // export fills with the model value.
    std::string t = "a header line\n\n";
    for (double z : {150.0, 0.0})
        for (double y : {2000.0, 2025.0, 2050.0})
            for (double x : {1000.0, 1025.0, 1050.0})
                t += format_c("%.1f %.1f 1 2 %.1f 3 0\n", x, y, z);
    return t;
}

void writeText(const std::string& path, const std::string& content)
{
    // The stream closes on return, so the content is on disk before an export opens it. The folder
    // must exist already; a failed open passes unnoticed here.
    std::ofstream out(path);
    out << content;
}

}  // namespace

TEST(TomoVnsAscii, TemplateWritesPlanesAndCombinedFile)
{
    ExportFixture x(true);  // velocity 1000 at the top nodes, 2000 at the bottom
    const std::string tpl = x.path("template.txt");
    writeText(tpl, templateText());
    const std::string folder = x.path("out");
    // The output folder has to exist before the call. The subfolder "Layers" is not made here; the
    // export creates it.
    QDir().mkpath(QString::fromStdString(folder));
    const std::string printed =
        vnsPrinted([&] { x.model->exportAsciiTemplate(Hdr::Velocity, VelmoraAppData::root_path_of(folder), "VNS_Velocity", VelmoraAppData::root_path_of(tpl)); });
    // 2 planes of 9 points plus the header line make 19; the blank line is not counted.
    EXPECT_NE(printed.find(" total lines in input file =  19"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" total lines with 7 values =  18"), std::string::npos);
    EXPECT_NE(printed.find(" computed node spacing = 25"), std::string::npos);
    const auto first = lines(folder + "/Layers/layer-101.dat");
    const auto second = lines(folder + "/Layers/layer-102.dat");
    const auto all = lines(folder + "/VNS_Velocity.dat");
    ASSERT_EQ(first.size(), 9u);
    ASSERT_EQ(second.size(), 9u);
    ASSERT_EQ(all.size(), 18u);
    // Elevation 150 is above the top node and takes its velocity, 1000; elevation 0 is below the
    // bottom node and takes 2000. The other template values are copied through.
    EXPECT_EQ(first[0], "       1000.00       2000.00         1.00         2.00       150.00         3.00    1000.0000");
    EXPECT_EQ(second[0], "       1000.00       2000.00         1.00         2.00         0.00         3.00    2000.0000");
    // The last template line is never interpolated: it takes its filled node.
    EXPECT_EQ(second[8], "       1050.00       2050.00         1.00         2.00         0.00         3.00    2000.0000");
    // The combined file holds the planes one after the other, so the second begins at entry 9.
    EXPECT_EQ(all[9], second[0]);
}

TEST(TomoVnsAscii, TemplatesThatCannotBeUsed)
{
    struct Case {
        const char* name;
        std::string content;
        size_t combinedLines;  // 0: no file
    };
    // Lines without seven numbers leave nothing to work on, and points that share one X give no
    // node spacing; both end without a file. A single bad line among good ones is printed and
    // skipped, and the 18 good ones are still written.
    const Case cases[] = {
        {"no template lines", "one two three\n", 0},
        {"a single X position", "1000 2000 1 2 50 3 0\n1000 2025 1 2 50 3 0\n", 0},
        {"a line with a word", templateText() + "1000 2000 1 2 fifty 3 0\n", 18},
    };
    for (const auto& c : cases) {
        ExportFixture x;
        const std::string tpl = x.path("t.txt");
        writeText(tpl, c.content);
        const std::string folder = x.path("out");
        QDir().mkpath(QString::fromStdString(folder));
        const std::string printed =
            vnsPrinted([&] { x.model->exportAsciiTemplate(Hdr::Velocity, VelmoraAppData::root_path_of(folder), "R", VelmoraAppData::root_path_of(tpl)); });
        if (c.combinedLines == 0) {
            // Checked with exists(), since lines() would return nothing for an empty file as well.
            EXPECT_FALSE(exists(folder + "/R.dat")) << c.name;
            EXPECT_NE(printed.find("nothing written"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(lines(folder + "/R.dat").size(), c.combinedLines) << c.name;
            EXPECT_NE(printed.find("fifty"), std::string::npos) << c.name;
        }
    }
}

// The fixture's folder is the one data root the file layer knows while it
// lives.
struct RootsKnown {
    // The root list belongs to a process-wide instance. The destructor empties it rather than
    // restoring an earlier list, so these objects must not be nested.
    explicit RootsKnown(const std::string& root) { VelmoraFileSystem::instance().data_roots_set({root}); }
    ~RootsKnown() { VelmoraFileSystem::instance().data_roots_set({}); }
};

// Each listing, the template's combined and layer files and the SEG-Y
// export's corner file: through a link that leads out of the data root in
// place of the folder nothing is written where it leads; on a full disk the
// file at the name keeps its bytes and nothing is left beside it. Either
// failure is reported.
TEST(TomoVnsAscii, ListingsLandWholeOrLeaveTheOldFile)
{
    struct Case {
        const char* name;
        // The file written in `folder`, as named by the export.
        const char* file;
        // Runs one export into the given folder. The template cases read a file that must have
        // been written in the fixture's folder beforehand.
        std::function<void(ExportFixture&, const std::string& folder)> write;
    };
    // The template, written before the export.
    const auto tpl = [](ExportFixture& x) { return x.path("template.txt"); };
    // Some of these lambdas hold tpl by reference, so tpl has to be declared first and outlive the
    // array.
    const Case cases[] = {
        {"space listing", "out.txt",
         [](ExportFixture& x, const std::string& folder) {
             x.model->exportAsciiSpace(Hdr::Velocity, VelmoraAppData::root_path_of(folder).child("out.txt"), true);
         }},
        {"template, combined", "R.dat",
         [&](ExportFixture& x, const std::string& folder) {
             x.model->exportAsciiTemplate(Hdr::Velocity, VelmoraAppData::root_path_of(folder), "R", VelmoraAppData::root_path_of(tpl(x)));
         }},
        {"template, layer", "Layers/layer-101.dat",
         [&](ExportFixture& x, const std::string& folder) {
             x.model->exportAsciiTemplate(Hdr::Velocity, VelmoraAppData::root_path_of(folder), "R", VelmoraAppData::root_path_of(tpl(x)));
         }},
        {"corner file", "out.sgy_gridcsv",
         [](ExportFixture& x, const std::string& folder) {
             x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Velocity, VelmoraAppData::root_path_of(folder).child("out.sgy"), 100.0, 0.0,
                                                 10.0, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ExportFixture x(true);
            writeText(tpl(x), templateText());
            // Declared after the fixture, so the root is withdrawn before its folder is removed.
            const RootsKnown roots(x.f.dir.path().toStdString());
            QTemporaryDir outside;
            const std::string linked = x.path("linked");
            // The link itself lies inside the data root and its target outside, so the path looks
            // acceptable until the link is followed.
            ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(linked)));
            Tarnwick::Test::Reports reports;
            vnsQuietly([&] {
                c.write(x, linked);
                return 0;
            });
            EXPECT_TRUE(reports.any("Could not save file")) << c.name;
            EXPECT_TRUE(Tarnwick::Test::folderBytes(outside.path().toStdString()).empty());
        }
        {
            ExportFixture x(true);
            writeText(tpl(x), templateText());
            const std::string folder = x.path("full");
            // "Layers" is made up front because the layer case needs its old file in there before
            // the export runs.
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/Layers")));
            writeText(folder + "/" + c.file, "old\n");
            // Taken with the old file in place, so the later comparison covers its bytes and also
            // shows any extra file, such as a leftover temporary or another layer.
            const auto before = Tarnwick::Test::folderBytes(folder);
            Tarnwick::Test::Reports reports;
            {
                // The full disk lasts only for this inner block; the template and the old file are
                // written before it, and the checks run after it ends.
                Tarnwick::Test::FullDisk full;
                vnsQuietly([&] {
                    c.write(x, folder);
                    return 0;
                });
            }
            EXPECT_TRUE(reports.any("Could not save file"));
            EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
        }
    }
}

TEST(TomoVnsExports, ValidSamplesFollowTheColumnRuleAtAndBetweenNodes)
{
    ExportFixture x;
    // The values go up and down irregularly, so picking a wrong neighbour or weight changes the
    // result.
    const std::vector<float> values{3.0f, 1.7f, 2.9f, 0.4f, 5.0f};
    // Node (0, 0) is the first trace of the export, which is why traces[0] is read below.
    std::copy(values.begin(), values.end(), x.model->threeD_Get(Hdr::Slowness)->trace_if_present(0, 0));
    const std::string path = x.path("rule.sgy");
    // 105 down to 55 in steps of 5: above the top, on every node, between
    // them and below the bottom.
    vnsQuietly([&] {
        // 53 / 5 = 10.6 gives 11 samples, the last at 55, which is below the bottom node at 60.
        x.model->exportSegy_ModelGrid_Valid(x.model->grid(), Hdr::Slowness, VelmoraAppData::root_path_of(path), 105.0, 52.0, 5.0, nullptr);
        return 0;
    });
    const auto r = segyioRead(path);
    ASSERT_FALSE(r.traces.empty());
    const auto z = columnOf(*x.model, Hdr::NodeZ, 0, 0);
    const auto& s = r.traces[0].samples;
    ASSERT_EQ(s.size(), 11u);
    // Halfway samples are plain averages: 95 lies between 3.0 and 1.7 and gives 2.35. Samples at
    // 105 and 55 repeat the end nodes.
    const double expected[] = {3.0, 3.0, 2.35, 1.7, 2.3, 2.9, 1.65, 0.4, 2.7, 5.0, 5.0};
    for (size_t k = 0; k < s.size(); ++k) {
        EXPECT_NEAR(s[k], expected[k], 1e-5) << k;
        // The static column rule must give the same numbers to float precision, so the export and
        // single lookups cannot drift apart.
        EXPECT_FLOAT_EQ(static_cast<float>(s[k]),
                        static_cast<float>(TomoVNS::column_at_elevation(z.data(), values.data(), 5, 105.0 - 5.0 * k)))
            << k;
    }
}

// The listing and the template (read and written) under a German
// LC_NUMERIC, in a child process that switches the C library's locale.
TEST(TomoVnsAscii, NumbersStayInTheCLocaleUnderAGermanLocale)
{
    // The string must match the suite and name of the test below; renaming one without the other
    // breaks the pair.
    Tarnwick::Test::expectPassesUnderGermanLocale("TomoVnsAsciiChild.NumbersUnderAGermanLocale");
}

TEST(TomoVnsAsciiChild, NumbersUnderAGermanLocale)
{
    // In an ordinary run this test skips itself, because its checks mean something only in the
    // child with the locale switched.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by another test";
    // Without the German locale in force the checks below would pass without proving anything.
    ASSERT_TRUE(Tarnwick::Test::germanNumbersInForce());  // the locale is in force
    auto model = smallModel();
    QTemporaryDir dir;
    const std::string half = dir.filePath("half.txt").toStdString();
    model->exportAsciiSpace(Hdr::Slowness, VelmoraAppData::root_path_of(half), true);
    // The same row as in the listing test above, with points and not commas as decimal marks.
    EXPECT_EQ(lines(half).at(0), "     0.000       0.000     100.000      95.000       0.500      28.317");
    ExportFixture x;
    const std::string tpl = x.path("template.txt");
    writeText(tpl, templateText());
    const std::string folder = x.path("out");
    QDir().mkpath(QString::fromStdString(folder));
    vnsQuietly([&] {
        x.model->exportAsciiTemplate(Hdr::Velocity, VelmoraAppData::root_path_of(folder), "V", VelmoraAppData::root_path_of(tpl));
        return 0;
    });
    // This fixture is not layered, so even above the top node the velocity is 2000, not the 1000
    // of the layered template test. Reading the template is covered too: 1000.0 and 150.0 must
    // survive parsing whole.
    EXPECT_EQ(lines(folder + "/V.dat").at(0),
              "       1000.00       2000.00         1.00         2.00       150.00         3.00    2000.0000");
}
