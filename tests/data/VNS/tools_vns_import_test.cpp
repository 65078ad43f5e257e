/*
 * Checks how Tools_VNS fills a model from outside data and how it writes synthetic uphole files
 * from one. The import tests feed a constant velocity through constantVolume or constantPoints, so
 * the expected slowness is simply 1000 / velocity and a wrong layer range shows up directly. The
 * uphole tests build their own uniform model, let the generator write into a temporary folder and
 * read the text back with numberLines. Places and depths differ between runs, so those tests
 * assert bounds around the requested spacing rather than exact values.
 */
#include "data/VNS/tools_vns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsQuietly;

namespace {

// A constant-valued SEG-Y volume: one trace at every node of the fixture's
// grid, elevations 200 down to -99.
std::shared_ptr<InterpSegy3D> constantVolume(const ModelGrid& g, float value)
{
    auto v = std::make_shared<InterpSegy3D>(50.0, 200.0, 20.0);
    v->m_workers = 2;
    for (int32_t i = 0; i < g.nodeCountX(); ++i)
        for (int32_t j = 0; j < g.nodeCountY(); ++j) {
            auto s = std::make_shared<Array_Float_1D>(300);
            s->fill(value);
            v->add_trace(s, g.nodeX(i, j), g.nodeY(i, j), 200.0, 1.0);
        }
    return v;
}

// The five elevations 100, 90, 80, 70 and 60 are those of the fixture's own nodes, so each node of
// a column has a point exactly on it.
std::shared_ptr<Interpolator3D> constantPoints(const ModelGrid& g, double value)
{
    auto p = std::make_shared<Interpolator3D>(50.0, 25.0, 10.0);
    for (int32_t i = 0; i < g.nodeCountX(); ++i)
        for (int32_t j = 0; j < g.nodeCountY(); ++j)
            for (double z = 100.0; z >= 60.0; z -= 10.0) p->add(g.nodeX(i, j), g.nodeY(i, j), z, value);
    return p;
}

std::vector<float> repeated(std::vector<float> head, size_t n, float rest)
{
    head.resize(n, rest);
    return head;
}

}  // namespace

TEST(ToolsVnsImport, SegyVolumeWritesTheClampedLayerRangeAndSaves)
{
    struct Case {
        int32_t first, last;
        float value;
        std::vector<float> column;  // "Slowness" of a covered column afterwards
    };
    // Velocity 2500 becomes slowness 1000 / 2500 = 0.4, while 0.5 is what the fixture starts with.
    // The range -3 to 2 is clamped to layers 0 to 2, so three nodes change.
    const Case cases[] = {
        {-3, 2, 2500.0f, {0.4f, 0.4f, 0.4f, 0.5f, 0.5f}},
        {3, 1, 2500.0f, {0.5f, 0.5f, 0.5f, 0.4f, 0.5f}},  // last below first: the first only
        {0, 4, 0.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},     // no usable velocity: nodes kept
    };
    for (const auto& c : cases) {
        VnsFixture f;
        f.withFolder = true;
        auto m = f.build();
        // Starting from a nonzero fold lets the later zero prove that the import resets this grid.
        m->grid_get("InterpFold")->fill(3.0f);
        const auto volume = constantVolume(*m->grid(), c.value);
        ASSERT_TRUE(vnsQuietly([&] { return Tools_VNS::importSegyVolume(m, Hdr::Velocity, volume, c.first, c.last); }));
        EXPECT_FLOAT_EQ(m->grid_get("InterpFold")->get(2, 2), 0.0f);
        // A second model read from the folder shows what was saved; m would hold the new values
        // even if nothing had reached the disk.
        const auto reopened = f.open();
        const auto got = columnOf(*reopened, Hdr::Slowness, 2, 3);
        ASSERT_EQ(got.size(), c.column.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.column[k], 1e-4) << c.first << " " << k;
        // The volume has a trace at this uncovered node too, yet the import must not create a
        // column there.
        EXPECT_TRUE(columnOf(*reopened, Hdr::Slowness, 5, 0).empty());
    }
}

// With above alone and depth 0 the node at depth 0 still changes, so the limit itself belongs to
// the upper side. With below alone and depth 15 the nodes at 20, 30 and 40 change.
TEST(ToolsVnsImport, DepthFormChoosesNodesByDepthBelowTheTop)
{
    struct Case {
        bool above, below;
        double depth;
        std::vector<float> column;
    };
    // Nodes at depths 0, 10, 20, 30, 40; the points give velocity 2500.
    const Case cases[] = {
        {true, false, 0.0, repeated({0.4f}, 5, 0.5f)},
        {true, true, 0.0, repeated({}, 5, 0.4f)},
        {false, true, 15.0, repeated({0.5f, 0.5f}, 5, 0.4f)},
    };
    for (const auto& c : cases) {
        VnsFixture f;
        auto m = f.build();
        vnsQuietly([&] {
            EXPECT_TRUE(Tools_VNS::interpolate3D(m, Hdr::Velocity, constantPoints(*m->grid(), 2500.0), c.above, c.below,
                                                 c.depth));
            return 0;
        });
        const auto got = columnOf(*m, Hdr::Slowness, 1, 2);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.column[k], 1e-4) << c.depth << " " << k;
    }
    VnsFixture f;
    auto m = f.build();
    vnsQuietly([&] {
        // Two integers select the overload that takes a layer range, here 1 to 3 with both ends
        // included. Count is no velocity, so 7 is stored as it is and not as 1000 / 7.
        EXPECT_TRUE(Tools_VNS::interpolate3D(m, "Count", constantPoints(*m->grid(), 7.0), 1, 3));
        return 0;
    });
    const std::vector<float> layers{0, 7, 7, 7, 0};
    const auto got = columnOf(*m, "Count", 1, 2);
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], layers[k], 1e-4) << k;
}

// ---------------------------------------------------------------------------
// Synthetic upholes
// ---------------------------------------------------------------------------

namespace {

std::shared_ptr<Table> oneRow(const std::string& name)
{
    auto t = std::make_shared<Table>(name, 1);
    t->putInt64(0, t->column_add(name + "ID", ColumnType::Int64), 1);
    t->putDouble(0, t->column_add(Hdr::Easting, ColumnType::Double), 0.0);
    t->putDouble(0, t->column_add(Hdr::Northing, ColumnType::Double), 0.0);
    t->putDouble(0, t->column_add(Hdr::Elevation, ColumnType::Double), 100.0);
    t->putInt32(0, t->column_add(Hdr::Killed, ColumnType::Int32), 0);
    return t;
}

// Nodes 50 apart from (-300, -300), 13 x 13, all covered; depth nodes every
// 50 down to 500; slowness 0.5; surface 100; one shot and one station at
// (0, 0).
std::shared_ptr<TomoVNS> upholeModel()
{
    auto grid = std::make_shared<ModelGrid>();
    // The last node lies at -300 + 12 * 50 = 300, which leaves room around the survey point for
    // the lattice places at -100, 0 and 100.
    grid->setup(-300.0, -300.0, 50.0, 0.0, 13, 13);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(11);
    for (int32_t k = 0; k < 11; ++k) depths->m_data[k] = 50.0f * k;
    auto m = vnsQuietly([&] {
        return std::make_shared<TomoVNS>(false, RootPath(), "U", oneRow("Shot"), oneRow("Station"), grid, depths, "", false,
                                         RootPath());
    });
    m->threeD_Get(Hdr::Slowness)->fill(0.5f);
    m->grid_get(Hdr::Elevation)->fill(100.0f);
    return m;
}

// A blank line still yields an empty row, which keeps blank and the result in step by index. A
// field that is not a number makes std::stod throw, which fails the test.
std::vector<std::vector<double>> numberLines(const std::string& path, std::vector<bool>* blank = nullptr)
{
    std::vector<std::vector<double>> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        if (blank) blank->push_back(l.empty());
        std::vector<double> v;
        std::stringstream s(l);
        for (std::string field; std::getline(s, field, ',');) v.push_back(std::stod(field));
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(ToolsVnsImport, SyntheticUpholesVisitTheLatticeAroundTheSurvey)
{
    auto m = upholeModel();
    QTemporaryDir dir;
    for (double r : {0.0, 2.0}) {
        const std::string path = dir.filePath("u.txt").toStdString();
        ASSERT_TRUE(vnsQuietly([&] { return Tools_VNS::generateSyntheticUphole(m, VelmoraAppData::root_path_of(path), 100.0, 50.0, 200.0, 10.0, r); }));
        std::vector<bool> blank;
        const auto rows = numberLines(path, &blank);
        std::set<std::pair<long, long>> locations;
        double previous = -1.0;
        // The file is a series of blocks parted by blank lines: x and y come first, then lines of
        // depth and time. The header flag is set again at each blank line so that the next line is
        // read as a place.
        bool header = true;
        for (size_t k = 0; k < rows.size(); ++k) {
            if (blank[k]) {
                header = true;
                continue;
            }
            ASSERT_EQ(rows[k].size(), 2u);
            if (header) {
                // Rounding recovers the lattice index because an offset of at most 25 is less than
                // half the spacing of 100.
                const long ix = std::lround(rows[k][0] / 100.0);
                const long iy = std::lround(rows[k][1] / 100.0);
                EXPECT_LE(std::fabs(rows[k][0] - 100.0 * ix), 25.0);
                EXPECT_LE(std::fabs(rows[k][1] - 100.0 * iy), 25.0);
                locations.insert({ix, iy});
                header = false;
                previous = -1.0;
                continue;
            }
            const double depth = rows[k][0];
            // 0.495 is 0.99 times the model's slowness of 0.5, so depth 100 gives 49.5 before
            // noise.
            const double noise = rows[k][1] - 0.495 * depth;
            if (previous < 0.0) {
                EXPECT_NEAR(depth, 50.0, 2.0 + 1e-6);
            } else {
                // Each depth may lie 2 away from its nominal place, so the step between two
                // neighbours may be off by 2 + 2 = 4.
                EXPECT_NEAR(depth - previous, 10.0, 4.0 + 1e-6);
            }
            previous = depth;
            if (r == 0.0) {
                EXPECT_NEAR(noise, 0.0, 1e-3) << depth;
            } else {
                // The noise band is not centred on zero: for r = 2 it runs from -3 up to 1.
                EXPECT_GE(noise, -1.5 * r - 1e-3);
                EXPECT_LT(noise, 0.5 * r + 1e-3);
            }
        }
        // The indices -1, 0 and 1 on both axes make 3 * 3 = 9 places; the set counts a repeated
        // place once.
        EXPECT_EQ(locations.size(), 9u) << r;
        for (const auto& [ix, iy] : locations) {
            EXPECT_LE(std::labs(ix), 1);
            EXPECT_LE(std::labs(iy), 1);
        }
    }
}

TEST(ToolsVnsImport, SyntheticUpholesInFiveColumnsDifferBetweenRuns)
{
    auto m = upholeModel();
    QTemporaryDir dir;
    const std::string a = dir.filePath("a.txt").toStdString();
    const std::string b = dir.filePath("b.txt").toStdString();
    for (const auto& path : {a, b})
        ASSERT_TRUE(vnsQuietly(
            [&] { return Tools_VNS::generateSyntheticUphole_XYZDT(m, VelmoraAppData::root_path_of(path), 100.0, 50.0, 100.0, 10.0, 0.0); }));
    std::vector<bool> blank;
    const auto rows = numberLines(a, &blank);
    ASSERT_FALSE(rows.empty());
    // This form has no blocks, so each line must stand alone with its place, elevation 100, depth
    // in column 3 and time in column 4.
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_FALSE(blank[k]);
        ASSERT_EQ(rows[k].size(), 5u);
        EXPECT_EQ(rows[k][0], std::trunc(rows[k][0]));
        EXPECT_DOUBLE_EQ(rows[k][2], 100.0);
        EXPECT_NEAR(rows[k][4], 0.495 * rows[k][3], 1e-3);
    }
    // Both files come from equal arguments with the last one 0, so the difference does not depend
    // on that argument.
    EXPECT_NE(numberLines(a), numberLines(b));
}

TEST(ToolsVnsImport, SyntheticUpholeSpacingMustBePositive)
{
    auto m = upholeModel();
    QTemporaryDir dir;
    // Reports has to exist before the call in order to collect its message.
    Tarnwick::Test::Reports reports;
    EXPECT_FALSE(
        Tools_VNS::generateSyntheticUphole(m, VelmoraAppData::root_path_of(dir.filePath("z.txt").toStdString()), 0.0, 50.0, 100.0, 10.0, 0.0));
    EXPECT_EQ(reports.messages().size(), 1u);
}
