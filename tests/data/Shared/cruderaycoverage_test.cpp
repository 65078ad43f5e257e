#include "data/Shared/cruderaycoverage.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::Reports;

namespace {

struct Cell {
    int64_t count;
    double minOffset;
    double maxOffset;
    bool operator==(const Cell& o) const
    {
        return count == o.count && minOffset == o.minOffset && maxOffset == o.maxOffset;
    }
};

// Every cell by its (IndexX, IndexY), through the coverage's own iterator.
std::map<std::pair<int64_t, int64_t>, Cell> cellsOf(CrudeRayCoverage& c)
{
    std::map<std::pair<int64_t, int64_t>, Cell> out;
    c.m_currentRow = -1;
    while (c.next()) {
        const auto key = std::make_pair(static_cast<int64_t>(std::llround(c.m_currentEasting / c.binSize())),
                                        static_cast<int64_t>(std::llround(c.m_currentNorthing / c.binSize())));
        out[key] = {c.m_currentCount, c.m_currentMinOffset, c.m_currentMaxOffset};
    }
    return out;
}

}  // namespace

TEST(CrudeRayCoverage, RaySamplesFallIntoCells)
{
    // h = 1000, n = 20: 25 samples from x = -100 to 1100 in steps of 50.
    CrudeRayCoverage c(100.0);
    c.add_ray(0, 0, 1000, 0);
    const auto cells = cellsOf(c);
    ASSERT_EQ(cells.size(), 12u);
    for (int64_t x = 0; x <= 11; ++x) {
        ASSERT_EQ(cells.count({x, 0}), 1u) << x;
        EXPECT_EQ(cells.at({x, 0}), (Cell{x == 0 ? 3 : 2, 1000, 1000})) << x;
    }
    EXPECT_TRUE(c.m_rangeX->valid);
    EXPECT_EQ(c.m_rangeX->min, 0.0);
    EXPECT_EQ(c.m_rangeX->max, 1100.0);
    EXPECT_EQ(c.m_rangeY->max, 0.0);

    // A zero-length ray: n = 10, 15 samples in the source's cell.
    CrudeRayCoverage z(100.0);
    z.add_ray(250, 250, 250, 250);
    EXPECT_EQ(cellsOf(z), (std::map<std::pair<int64_t, int64_t>, Cell>{{{3, 3}, {15, 0, 0}}}));

    // Rays that are not numbers add nothing.
    z.add_ray(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1);
    z.add_ray(0, 0, std::numeric_limits<double>::infinity(), 1);
    EXPECT_EQ(z.cellCount(), 1);

    // A wild coordinate (an easting of 1.56e11 in a geometry file) gives a
    // bounded walk: kMaxRaySteps + 15 samples, each in a cell of its own.
    CrudeRayCoverage wild(100.0);
    wild.add_ray(500000, 0, 1.56e11, 0);
    int64_t samples = 0;
    for (const auto& [cell, value] : cellsOf(wild)) samples += value.count;
    EXPECT_EQ(samples, CrudeRayCoverage::kMaxRaySteps + 15);
    EXPECT_EQ(wild.cellCount(), CrudeRayCoverage::kMaxRaySteps + 15);
}

TEST(CrudeRayCoverage, ManyRaysAgreeWithTheSamplingRule)
{
    // Rays across a few thousand cells (of both signs), against the rule
    // itself counted in a plain map.
    CrudeRayCoverage c(30.0);
    std::map<std::pair<int64_t, int64_t>, Cell> expected;
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 40) / 16777216.0;
    };
    for (int ray = 0; ray < 400; ++ray) {
        const double sx = next() * 6000 - 3000, sy = next() * 6000 - 3000;
        const double rx = next() * 6000 - 3000, ry = next() * 6000 - 3000;
        c.add_ray(sx, sy, rx, ry);
        const double dx = rx - sx, dy = ry - sy, h = std::sqrt(dx * dx + dy * dy);
        const int64_t n = static_cast<int64_t>(h / 30.0) + 10;
        for (int64_t i = -2; i <= n + 2; ++i) {
            const double x = sx + static_cast<double>(i) * dx * (1.0 / n);
            const double y = sy + static_cast<double>(i) * dy * (1.0 / n);
            auto& cell = expected.try_emplace({static_cast<int64_t>(x * (1.0 / 30.0) + 0.5),
                                               static_cast<int64_t>(y * (1.0 / 30.0) + 0.5)},
                                              Cell{0, 1e10, 0})
                             .first->second;
            cell.count += 1;
            cell.minOffset = std::min(cell.minOffset, h);
            cell.maxOffset = std::max(cell.maxOffset, h);
        }
    }
    ASSERT_GT(expected.size(), 3000u);
    EXPECT_EQ(cellsOf(c), expected);
    EXPECT_EQ(c.cellCount(), static_cast<int64_t>(expected.size()));
}

TEST(CrudeRayCoverage, MergeCountsCellsNotSamples)
{
    CrudeRayCoverage a(100.0);
    a.add_ray(0, 0, 1000, 0);
    a.add_ray(0, 100, 300, 100);
    auto other = std::make_shared<CrudeRayCoverage>(100.0);
    other->add_ray(0, 0, 1000, 0);
    other->add_ray(0, 100, 300, 100);

    // Into a new coverage of the same bins: one row per cell, count 1.
    CrudeRayCoverage same(100.0);
    same.merge(other);
    const auto merged = cellsOf(same);
    const auto source = cellsOf(a);
    ASSERT_EQ(merged.size(), source.size());
    for (const auto& [key, cell] : source) EXPECT_EQ(merged.at(key), (Cell{1, cell.minOffset, cell.maxOffset}));

    // Coarser bins: cells of 25 centred at 0 and 25 fall into the cell of 100
    // at 0, those at 50 and 75 into the next; each counts 2.
    auto fine = std::make_shared<CrudeRayCoverage>(25.0);
    fine->add_ray(0, 0, 60, 0);
    ASSERT_EQ(fine->cellCount(), 4);
    CrudeRayCoverage coarse(100.0);
    coarse.merge(fine);
    coarse.merge(nullptr);
    coarse.merge(std::make_shared<CrudeRayCoverage>(100.0));
    EXPECT_EQ(cellsOf(coarse),
              (std::map<std::pair<int64_t, int64_t>, Cell>{{{0, 0}, {2, 60, 60}}, {{1, 0}, {2, 60, 60}}}));
}

TEST(CrudeRayCoverage, RecordRoundTrip)
{
    CrudeRayCoverage c(100.0);
    c.add_ray(0, 0, 1000, 0);
    c.add_ray(-500, 200, 400, -300);
    auto buffer = std::make_shared<Buffer>(100);
    c.save(buffer);
    // magic 93946622, version 1000, bin size 100.0, then the X range record.
    EXPECT_EQ(bytesToHex(buffer->data(), 20), "FE 82 99 05 E8 03 00 00 00 00 00 00 00 00 59 40 64 23 07 00");

    buffer->m_position = 0;
    CrudeRayCoverage back(buffer);
    EXPECT_EQ(back.binSize(), 100.0);
    EXPECT_EQ(cellsOf(back), cellsOf(c));
    EXPECT_EQ(back.m_rangeX->min, c.m_rangeX->min);
    EXPECT_EQ(back.m_rangeY->max, c.m_rangeY->max);
    // The cell index was rebuilt: a new ray finds the old cells.
    back.add_ray(0, 0, 0, 0);
    EXPECT_EQ(back.cellCount(), c.cellCount());
    EXPECT_EQ(cellsOf(back).at({0, 0}).count, cellsOf(c).at({0, 0}).count + 15);
}

TEST(CrudeRayCoverage, UnreadableRecordsGiveAnEmptyUsableCoverage)
{
    struct Case {
        const char* what;
        std::string hex;
        bool reported;
    };
    for (const Case& k : std::vector<Case>{
             {"bad magic", "01 02 03 04 E8 03 00 00", true},
             {"other version", "FE 82 99 05 E9 03 00 00 00 00 00 00 00 00 59 40", false},
             {"zero bin size", "FE 82 99 05 E8 03 00 00 00 00 00 00 00 00 00 00", true},
             {"no ranges", "FE 82 99 05 E8 03 00 00 00 00 00 00 00 00 59 40 01 02 03 04", true},
         }) {
        Reports reports;
        CrudeRayCoverage c(Tarnwick::Test::bufferOf(k.hex));
        EXPECT_EQ(!reports.lines().empty(), k.reported) << k.what;
        EXPECT_LE(reports.lines().size(), 1u) << k.what;
        EXPECT_EQ(c.cellCount(), 0) << k.what;
        EXPECT_FALSE(c.m_rangeX->valid) << k.what;
        EXPECT_EQ(c.binSize(), 100.0) << k.what;
        c.add_ray(0, 0, 1000, 0);
        EXPECT_EQ(c.cellCount(), 12) << k.what;
    }
}

TEST(CrudeRayCoverage, SpreadOverModelGrid)
{
    ModelGrid grid;
    grid.setup(0.0, 0.0, 50.0, 0.0, 20, 10);
    grid.crude_cover_append(std::make_shared<CrudeRayCoverage>(100.0));
    EXPECT_EQ(grid.m_mapArrayFloat2D.count("Fold"), 0u);

    // One cell at the grid's first node: radius trunc(100 / 50) + 2 = 4.
    auto c = std::make_shared<CrudeRayCoverage>(100.0);
    c->add_ray(0, 0, 0, 0);
    testing::internal::CaptureStdout();
    grid.crude_cover_append(c);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ModelGrid::crude_cover_append  numx 20 numy 10 radius 4"), std::string::npos) << out;
    const auto covered = grid.array_bool("RayPath_Coverage", false);
    const auto fold = grid.array_float("Fold", 0.0f);
    for (int32_t ix = 0; ix < 20; ++ix)
        for (int32_t iy = 0; iy < 10; ++iy) {
            const bool near = ix <= 4 && iy <= 4;
            EXPECT_EQ(covered->get(ix, iy), near) << ix << " " << iy;
            EXPECT_EQ(fold->get(ix, iy), near ? 15.0f : 0.0f) << ix << " " << iy;
        }
    // Offsets widen only: a minimum made here starts at 0 and stays there.
    EXPECT_EQ(grid.array_float("RayPath_MinOffset", 0.0f)->get(0, 0), 0.0f);
    c->add_ray(0, 0, 0, 100);
    grid.crude_cover_append(c);
    EXPECT_EQ(grid.array_float("RayPath_MaxOffset", 0.0f)->get(0, 0), 100.0f);
    // Node (0, 0) lies within reach of both cells now.
    int64_t samples = 0;
    for (const auto& [key, cell] : cellsOf(*c)) samples += cell.count;
    ASSERT_EQ(cellsOf(*c).size(), 2u);
    EXPECT_EQ(grid.array_float("Fold", 0.0f)->get(0, 0), static_cast<float>(15 + samples));
}
