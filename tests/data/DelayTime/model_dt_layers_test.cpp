/*
 * Checks how Model_DT turns delay times and velocities into refractor elevations, and how it gets
 * the weathering velocity back from a known elevation. The tests build a small model in a
 * temporary folder, set whole columns to one value so that the rows of both tables agree, run one
 * computation and compare a cell with the closed formula. Some open the model a second time to see
 * that the computation itself saved its result. Anisotropy is switched on through the "VTI" branch
 * of the model's data store, which the next computation picks up.
 */
#include "data/DelayTime/model_dt.h"

#include "data/Shared/datastore.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One refractor: V0 1000, V1 2000, DT1 10 ms gives a weathering layer of
// 0.01 / (sqrt(2000^2 - 1000^2) / (2000 * 1000)) = 11.547.
constexpr double kThickness = 11.547005;

void oneRefractor(Model_DT& m)
{
    // These columns are set in both tables; tests that need another value overwrite it afterwards,
    // so this call has to come first.
    setColumn(m, "Velocity_0", 1000);
    setColumn(m, "Velocity_1", 2000);
    setColumn(m, "DelayTime_1", 10);
    setColumn(m, "Elevation_1", 0);
}

void vtiOn(Model_DT& m, double epsilon0, double delta0, double epsilon1, double delta1)
{
    auto vti = m.dataStore()->tree_get("VTI");
    vti->value_set_bool("VTI_In_Use", true);
    vti->value_set_double("Epsilon_0", epsilon0);
    vti->value_set_double("Delta_0", delta0);
    vti->value_set_double("Epsilon_1", epsilon1);
    vti->value_set_double("Delta_1", delta1);
}

}  // namespace

TEST(Model_DT_Layers, OneRefractorElevationBelowWaterBottomIsSavedWithTheModel)
{
    struct Case {
        double waterDepth;
        double expected;  // Elevation_1 below a surface at 100
    };
    // The surface is at 100, so the elevation is 100 - water depth - thickness. The last case
    // shows the water depth held at 2000: 100 - 2000 = -1900, not -2900.
    for (const Case& c : {Case{0, 100 - kThickness}, Case{30, 70 - kThickness}, Case{3000, -1900 - kThickness}}) {
        DtMerge merge;
        {
            auto m = merge.create({{0, 5000}});
            oneRefractor(*m);
            setColumn(*m, "WaterDepth", c.waterDepth);
            EXPECT_TRUE(m->computeElevations());
            EXPECT_NEAR(cell(m->table_station(), "Elevation_1", 3), c.expected, 1e-4) << c.waterDepth;
        }
        // The first model is gone by now and nobody called save(), so the value can only come from
        // the files. The merge has to outlive both models, because it owns the temporary folder.
        auto reopened = merge.open();
        EXPECT_NEAR(cell(reopened->table_shot(), "Elevation_1", 0), c.expected, 1e-4) << c.waterDepth;
    }
}

TEST(Model_DT_Layers, RowConditioningKeepsLayersIncreasingDownward)
{
    // V2 below V1 + 10 is raised to 2010; DT2 below DT1 + 2 raised to 12.
    DtMerge merge;
    auto m = merge.create({{0, 300}, {300, 5000}});
    oneRefractor(*m);
    setColumn(*m, "Velocity_2", 1500);
    setColumn(*m, "DelayTime_2", 5);
    Reports reports;
    // The conditioning has to run before the layer formulas: with the raw V2 of 1500 below V1 the
    // root would be of a negative number, and the missing "Bad velocities" report shows that they
    // never saw it.
    EXPECT_TRUE(m->computeElevations());
    EXPECT_FALSE(reports.any("Bad velocities"));
    const double v0 = 1000, v1 = 2000, v2 = 2010, t2 = 12;
    const double h0 = kThickness;
    // The delay time spent in the weathering layer on the way to refractor 2, in ms: 11.547 *
    // 1743.59 * 1000 / (2010 * 1000) = 10.017. The remaining 12 - 10.017 = 1.983 ms belongs to
    // layer 1 and makes it about 39.8 thick, well above the minimum of 0.1.
    const double s = h0 * 1000 * std::sqrt(v2 * v2 - v0 * v0) / (v2 * v0);
    const double h1 = std::max((t2 - s) * 0.001 / (std::sqrt(v2 * v2 - v1 * v1) / (v2 * v1)), 0.1);
    EXPECT_NEAR(cell(m->table_shot(), "Elevation_2", 1), 100 - h0 - h1, 1e-4);
}

TEST(Model_DT_Layers, NothingWithoutRefractorsOrDelayTimes)
{
    // Delay times without a branch set and a branch set without delay times both count as nothing
    // to do: the call succeeds and adds no column. Elevation_1 must not be set here, so
    // oneRefractor is not used.
    for (bool withBranch : {false, true}) {
        DtMerge merge;
        auto m = merge.create(withBranch ? std::vector<Window>{{0, 5000}} : std::vector<Window>{});
        setColumn(*m, "Velocity_0", 1000);
        setColumn(*m, "Velocity_1", 2000);
        if (!withBranch) setColumn(*m, "DelayTime_1", 10);
        EXPECT_TRUE(m->computeElevations());
        EXPECT_FALSE(m->table_shot()->column_exists("Elevation_1")) << withBranch;
    }
}

TEST(Model_DT_Layers, WeatheringVelocityComesBackAndIsClampedToFractionsOfV1)
{
    struct Case {
        double depthOfRefractor;
        double lower, upper;
        double expected;
    };
    // z taken as at least 1: a refractor 0.5 below gives a velocity far below
    // 0.1 V1, held at 200.
    for (const Case& c : {Case{kThickness, 0.1, 0.9, 1000}, Case{0.5, 0.1, 0.9, 200}, Case{kThickness, 0.1, 0.4, 800}}) {
        DtMerge merge;
        {
            auto m = merge.create({{0, 5000}});
            oneRefractor(*m);
            setColumn(*m, "Elevation_1", 100 - c.depthOfRefractor);
            // The old velocity is wiped, so that 1000 has to be computed and cannot be left over
            // from oneRefractor.
            setColumn(*m, "Velocity_0", 0);
            EXPECT_TRUE(m->model_computeWeatheringVelocity(c.lower, c.upper));
            EXPECT_NEAR(cell(m->table_shot(), "Velocity_0", 2), c.expected, 0.05) << c.depthOfRefractor;
        }
        EXPECT_NEAR(cell(merge.open()->table_station(), "Velocity_0", 0), c.expected, 0.05);
    }
}

TEST(Model_DT_Layers, VtiWithoutAnisotropyGivesTheIsotropicModel)
{
    DtMerge merge;
    auto m = merge.create({{0, 300}, {300, 5000}});
    oneRefractor(*m);
    setColumn(*m, "Velocity_2", 3000);
    setColumn(*m, "DelayTime_2", 20);
    EXPECT_TRUE(m->computeElevations());
    const double iso1 = cell(m->table_shot(), "Elevation_1", 0);
    const double iso2 = cell(m->table_shot(), "Elevation_2", 0);
    // With all parameters zero the VTI path must reproduce the isotropic elevations. They are
    // compared within a tolerance, wider for the second refractor, whose elevation also carries
    // the error of the first layer.
    vtiOn(*m, 0, 0, 0, 0);
    EXPECT_TRUE(m->computeElevations());
    EXPECT_TRUE(m->m_vti);
    EXPECT_NEAR(cell(m->table_shot(), "Elevation_1", 0), iso1, 0.01);
    EXPECT_NEAR(cell(m->table_shot(), "Elevation_2", 0), iso2, 0.05);

    // The row velocity is the horizontal one: an anisotropic weathering
    // layer is slower vertically, so the same delay time makes it thinner.
    vtiOn(*m, 0.2, 0.1, 0, 0);
    EXPECT_TRUE(m->computeElevations());
    EXPECT_GT(cell(m->table_shot(), "Elevation_1", 0), iso1 + 0.5);
}

TEST(Model_DT_Layers, VtiWeatheringVelocityDependsOnlyOnTheRowOrder)
{
    // Each row starts from the layer-0 ray the previous row left, so the
    // result follows the row order; the same order gives the same numbers.
    const auto run = [] {
        DtMerge merge;
        auto m = merge.create({{0, 5000}});
        oneRefractor(*m);
        setColumn(*m, "Elevation_1", 100 - kThickness);
        auto shots = m->table_shot();
        const int32_t c = shots->column_index("Elevation_1", -1);
        // The shots' refractor lies 20, 25, 30 and 35 below the surface while the stations keep
        // 11.547, so consecutive rows need different rays and a dependence on the order can show.
        for (int64_t r = 0; r < shots->row_count(); ++r) shots->putDouble(static_cast<uint64_t>(r), c, 80.0 - 5.0 * r);
        vtiOn(*m, 0.1, 0.05, 0.1, 0.05);
        EXPECT_TRUE(m->model_computeWeatheringVelocity());
        std::vector<double> v;
        for (const auto& t : {m->table_shot(), m->table_station()})
            for (int64_t r = 0; r < t->row_count(); ++r) v.push_back(cell(t, "Velocity_0", r));
        return v;
    };
    const auto first = run();
    // The comparison is exact, without tolerance. Each run builds its own model, so no ray is
    // carried from one run to the next.
    EXPECT_EQ(first, run());
    for (double v : first) {
        EXPECT_TRUE(std::isfinite(v));
        // The limits are 0.1 and 0.9 of V1 2000, the upper one widened by 1.1, which is 1 +
        // Epsilon_0.
        EXPECT_GE(v, 200 - 1e-9);
        EXPECT_LE(v, 1800 * 1.1 + 1e-9);
    }
}

TEST(Model_DT_Layers, CosTermRefusesVelocitiesThatDoNotIncrease)
{
    DtMerge merge;
    auto m = merge.create({{0, 5000}});
    m->m_row.velocity[0] = 2000;
    m->m_row.velocity[1] = 2000;
    Reports reports;
    // Equal velocities already count as not increasing: the call reports them and returns the
    // fixed 1000.
    EXPECT_EQ(m->layer_cosTerm(0, 1), 1000.0);
    EXPECT_TRUE(reports.any("Bad velocities"));
}
