/*
 * Checks the Tools_VNS operations that change or inspect a model layer by layer: the split of
 * planes over threads, smoothing, interpolation, polygon and layer edits, residual correction and
 * the consistency checks. Most tests build a small uniform or two-layer model with VnsFixture,
 * disturb single nodes through setAt, run one operation and compare nodes with values worked out
 * by hand. Operations take the name Velocity but the model stores Slowness, so expectations are in
 * slowness. A VNS_Dispatch argument lets a test refuse the start of chosen planes, and Reports
 * collects the messages that follow.
 */
#include "data/VNS/tools_vns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;
using Tarnwick::Test::vnsPrinted;

namespace {

// The trace pointer is indexed without a check, so (i, j) must be a column that holds data and k
// must be below the layer count.
float at(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k)
{
    return m.threeD_Get(name)->trace_if_present(i, j)[k];
}

// Writes straight into the stored trace, so v must already be in the array's own unit: slowness,
// not velocity.
void setAt(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k, float v)
{
    m.threeD_Get(name)->trace_if_present(i, j)[k] = v;
}

// The bounds 6 and 5 are the fixture's grid size; 24 of these 30 columns are covered.
template <typename F>
void eachCovered(F&& f)
{
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (vnsCovered(i, j)) f(i, j);
}

}  // namespace

// ============================================================================
// Dispatch
// ============================================================================

TEST(ToolsVnsDispatch, BatchesOfTheClampedHardwareCount)
{
    using Batches = std::vector<std::vector<int32_t>>;
    // The thread count is held between 2 and 16, as hardware 0, 1 and 64 show. The cases have nz /
    // threads + 1 batches: 10 planes on 4 threads give 10 / 4 + 1 = 3, and 16 planes on 16 threads
    // give 2, the second one empty. A caller must therefore accept an empty batch.
    struct Case {
        int32_t nz, hardware;
        Batches batches;
    };
    const Case cases[] = {
        {10, 4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
        {10, 16, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {16, 16, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}}},
        {3, 0, {{0, 1}, {2}}},  // no hardware answer: two threads
        {3, 1, {{0, 1}, {2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools_VNS::batch_planes(c.nz, Tools_VNS::batch_threads(c.hardware)), c.batches) << c.nz;
    EXPECT_EQ(Tools_VNS::batch_threads(64), 16);
}

TEST(ToolsVnsDispatch, SmoothingRadiusPerPlane)
{
    struct Case {
        int32_t plane, nz, top, bottom, radius;
    };
    // With 5 at top and bottom, planes 0, 1 and 2 get 3, 2 and 1 extra and plane 3 is back at 5.
    // With 0 at the top and 10 at the bottom, plane 5 of 10 lies halfway and gets 5.
    for (const Case c : {Case{0, 20, 5, 5, 8}, Case{1, 20, 5, 5, 7}, Case{2, 20, 5, 5, 6}, Case{3, 20, 5, 5, 5},
                         Case{0, 10, 2, 2, 5}, Case{5, 10, 0, 10, 5}, Case{9, 10, 4, 0, 0}})
        EXPECT_EQ(Tools_VNS::smoothing_radius(c.plane, c.nz, c.top, c.bottom), c.radius) << c.plane << " " << c.nz;
}

TEST(ToolsVnsDispatch, AThreadThatCannotStartRunsOnTheCallingThread)
{
    VnsFixture f;
    f.nz = 6;
    f.layered = true;
    auto reference = f.build();
    auto refused = f.build();
    Reports reports;
    vnsPrinted([&] {
        EXPECT_TRUE(Tools_VNS::update_SmoothV(reference, Hdr::Slowness, 1, 1, 0.5f));
        VNS_Dispatch failing;
        // Only the second model sees refusals, so any difference between the two comes from where
        // planes 2 and 4 ran.
        failing.refuseStart = [](int32_t plane) { return plane == 2 || plane == 4; };
        EXPECT_TRUE(Tools_VNS::update_SmoothV(refused, Hdr::Slowness, 1, 1, 0.5f, failing));
    });
    eachCovered([&](int32_t i, int32_t j) {
        EXPECT_EQ(columnOf(*refused, Hdr::Slowness, i, j), columnOf(*reference, Hdr::Slowness, i, j)) << i << j;
    });
    // One message covers both refused planes, and the undisturbed run adds none.
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("2 layer threads could not start"));

    // The batched form too.
    auto batched = f.build();
    VNS_Dispatch four;
    // Six planes on four threads form the batches 0 to 3 and 4 to 5, so the refused plane 5 sits
    // in the second batch.
    four.hardware = 4;
    four.refuseStart = [](int32_t plane) { return plane == 5; };
    Tools_VNS::update_SmoothH_Weighted(batched, 1, 1, Hdr::Slowness, Hdr::Count, false, four);
    EXPECT_EQ(reports.messages().size(), 2u);
}

// ============================================================================
// Workers
// ============================================================================

TEST(ToolsVnsLayers, SmoothVReadsTheUnchangedCopy)
{
    VnsFixture f;
    f.nz = 6;
    f.layered = true;  // 1.0 above node 3, 0.5 from there
    auto m = f.build();
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::update_SmoothV(m, Hdr::Velocity, 1, 0, 1.0f)); });
    // Weights 0.5, 1, 0.5 over the nodes above, at and below, all from the
    // values before the call.
    const std::vector<float> expected = {(1.0f + 0.5f) / 1.5f, 1.0f, (0.5f + 1.0f + 0.25f) / 2.0f,
                                         (0.5f + 0.5f + 0.25f) / 2.0f, 0.5f, 0.5f};
    eachCovered([&](int32_t i, int32_t j) {
        const auto c = columnOf(*m, Hdr::Slowness, i, j);
        for (int32_t k = 0; k < 6; ++k) EXPECT_NEAR(c[size_t(k)], expected[size_t(k)], 1e-6) << k;
    });
}

TEST(ToolsVnsLayers, InterpolateUsingGridReplacesLowCountNodes)
{
    VnsFixture f;
    auto m = f.build();
    m->threeD_Get(Hdr::Count)->fill(20.0f);
    m->threeD_Get(Hdr::Change)->fill(3.0f);
    // The operation looks this grid up by name, so it has to be in the model before the call.
    m->grid_set(Hdr::InterpolationLevel, std::make_shared<Array_Float_2D>(6, 5));
    m->grid_get(Hdr::InterpolationLevel)->fill(0.0f);
    // Layer 1: one node of few rays and a wild value. Layer 3: every node
    // below 10 rays, so nothing to interpolate from.
    setAt(*m, Hdr::Count, 2, 2, 1, 5.0f);
    setAt(*m, Hdr::Slowness, 2, 2, 1, 9.0f);
    eachCovered([&](int32_t i, int32_t j) { setAt(*m, Hdr::Count, i, j, 3, 4.0f); });
    setAt(*m, Hdr::Slowness, 1, 1, 3, 7.0f);

    // An unknown grid name must end the call before a node is touched, so the wild value 9 is
    // still there afterwards.
    const std::string bad = vnsPrinted([&] { Tools_VNS::update_InterpolateUsingGrid(m, Hdr::Slowness, "Nope", false); });
    EXPECT_EQ(bad, "Tools_VNS::update_InterpolateUsingGrid bad interpName Nope\n");
    EXPECT_EQ(at(*m, Hdr::Slowness, 2, 2, 1), 9.0f);

    vnsPrinted([&] { Tools_VNS::update_InterpolateUsingGrid(m, Hdr::Slowness, Hdr::InterpolationLevel, false); });
    // The neighbours in layer 1 hold 0.5 and 20 rays, so the wild 9 is replaced by 0.5. Method 2
    // marks the node as interpolated, and its count and change are cleared because they described
    // the replaced value.
    EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 2, 1), 0.5f, 1e-6);
    EXPECT_EQ(at(*m, Hdr::InterpolationMethod, 2, 2, 1), 2.0f);
    EXPECT_EQ(at(*m, Hdr::Count, 2, 2, 1), 0.0f);
    EXPECT_EQ(at(*m, Hdr::Change, 2, 2, 1), 0.0f);
    // A neighbour with enough rays keeps its method 0 and its change of 3.
    EXPECT_EQ(at(*m, Hdr::InterpolationMethod, 3, 2, 1), 0.0f);
    EXPECT_EQ(at(*m, Hdr::Change, 3, 2, 1), 3.0f);
    // Layer 3: flagged and emptied, values kept.
    EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, 3), 7.0f);
    EXPECT_EQ(at(*m, Hdr::InterpolationMethod, 1, 1, 3), 2.0f);
    EXPECT_EQ(at(*m, Hdr::Weight, 1, 1, 3), 0.0f);
    EXPECT_EQ(at(*m, Hdr::Count, 1, 1, 3), 0.0f);

    const std::string counts = vnsPrinted([&] {
        // A node marked with method 2 should have no rays. Setting its count to 10 breaks that
        // rule once, and layers without such a node are not printed.
        setAt(*m, Hdr::Count, 2, 2, 1, 10.0f);
        Tools_VNS::check_counts(m, "A");
    });
    EXPECT_EQ(counts, "Tools_VNS::check_counts  A:  z 1 numbad 1\n");
}

TEST(ToolsVnsLayers, PolygonEditFillsTheOutsideOfTheGivenLayers)
{
    VnsFixture f;
    f.nz = 10;
    auto m = f.build();
    // Inside: the columns i <= 2 (x up to 1100); outside they are 2.0.
    auto polygon = std::make_shared<Polygon>();
    for (auto [x, y] : {std::pair{990.0, 1990.0}, {1110.0, 1990.0}, {1110.0, 2210.0}, {990.0, 2210.0}})
        polygon->addPoint(x, y);
    // Setting the outside columns to 2.0 makes a filled node differ from an untouched one.
    eachCovered([&](int32_t i, int32_t j) {
        if (i > 2)
            for (int32_t k = 0; k < 10; ++k) setAt(*m, Hdr::Slowness, i, j, k, 2.0f);
    });
    const std::string out =
        vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::update_PolygonEdit(m, false, true, polygon, Hdr::Velocity, 3, 100)); });
    // A result of 0 from rfind with start 0 means that the output begins with this text; what
    // follows is left open.
    EXPECT_EQ(out.rfind("Tools_VNS::update_PolygonEdit  name Slowness\n", 0), 0u) << out;
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, k), 0.5f) << k;
        EXPECT_NEAR(at(*m, Hdr::Slowness, 4, 2, k), k < 3 ? 2.0f : 0.5f, 1e-5) << k;
    }
}

TEST(ToolsVnsLayers, WeightedSmoothingLeavesMaskedNodesOut)
{
    VnsFixture f;
    auto m = f.build();
    m->threeD_Get(Hdr::Count)->fill(50.0f);
    // Equal counts of 50 give the other nodes equal weight. If the masked 5.0 took part, its
    // neighbours would rise above 0.5. The masked node itself is also overwritten, with the
    // average of the others.
    setAt(*m, Hdr::Slowness, 2, 2, 2, 5.0f);
    setAt(*m, Hdr::InterpolationMethod, 2, 2, 2, 2.0f);
    vnsPrinted([&] { Tools_VNS::update_SmoothH_Weighted(m, 1, 1, Hdr::Slowness, Hdr::Count, true); });
    eachCovered([&](int32_t i, int32_t j) {
        for (int32_t k = 0; k < 5; ++k) EXPECT_NEAR(at(*m, Hdr::Slowness, i, j, k), 0.5f, 1e-5) << i << j << k;
    });
}

// ============================================================================
// Checks and counts
// ============================================================================

TEST(ToolsVnsLayers, CountByLayerTruncatesAfterEachAddition)
{
    VnsFixture f;
    auto empty = f.build();
    // Without coverage no column is added up, so the sums must be zero whatever the arrays hold.
    empty->grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(false);
    auto zeros = Tools_VNS::count_by_layer(empty);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(zeros->get(k), 0) << k;

    auto m = f.build();
    // The running total is an integer: 0 + 1.5 becomes 1, 1 + 1.5 becomes 2, and so on up to 24,
    // where a plain sum would give 36. In layer 4 one column adds 30.25, of which 30 survives,
    // next to 23 columns that add 1 each.
    m->threeD_Get(Hdr::Count)->fill(1.5f);
    setAt(*m, Hdr::Count, 1, 1, 4, 30.25f);
    auto sums = Tools_VNS::count_by_layer(m);
    // 24 covered columns of 1.5: each addition truncates, + 1 each.
    EXPECT_EQ(sums->get(0), 24);
    EXPECT_EQ(sums->get(4), 23 + 30);
}

TEST(ToolsVnsLayers, CoverageChecksReportEachArrayOnce)
{
    VnsFixture f;
    auto m = f.build();
    m->threeD_Get(Hdr::Count);
    // A column where there is no coverage, and a missing covered column.
    const std::vector<float> column(5, 1.0f);
    m->threeD_Get(Hdr::Count)->set_trace(5, 0, column.data());
    m->threeD_Get(Hdr::Weight)->set_trace(5, 1, column.data());
    Reports reports;
    EXPECT_FALSE(Tools_VNS::checkAllocation(m, Hdr::Count));
    // The second check of Count fails again but adds no message, so three failing calls leave two
    // messages.
    EXPECT_FALSE(Tools_VNS::checkAllocation(m, Hdr::Count));
    EXPECT_TRUE(Tools_VNS::checkAllocation(m, Hdr::Slowness));
    EXPECT_FALSE(Tools_VNS::checkAllocation(m, Hdr::Weight));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"allocation error", "allocation error"}));

    // The printed check names both arrays again, independent of the messages already reported.
    const std::string out = vnsPrinted([&] { Tools_VNS::checkCoverageArrayConsistency(m); });
    EXPECT_EQ(out,
              "Tools_VNS::checkCoverageArrayConsistency ERROR Count\n"
              "Tools_VNS::checkCoverageArrayConsistency ERROR Weight\n");
}

TEST(ToolsVnsLayers, SmoothRadiusSpreadsASpikeWithinItsLayer)
{
    VnsFixture f;
    f.layered = true;  // 1.0 above node 2, 0.5 from there
    auto m = f.build();
    m->threeD_Get("SmoothRadius")->fill(3.0f);
    // The spike sits in one layer, so a rise in layers 2 or 4 would show that smoothing leaks
    // vertically. The step between layers 1 and 2 must stay sharp for the same reason.
    setAt(*m, Hdr::Slowness, 2, 2, 3, 5.0f);
    EXPECT_TRUE(Tools_VNS::update_SmoothRadius(m, 1, 1, Hdr::Slowness));
    const float spike = at(*m, Hdr::Slowness, 2, 2, 3);
    // The bounds are loose on purpose: the spike must lose height and its neighbour must gain
    // some, without fixing the weights.
    EXPECT_LT(spike, 4.0f);
    EXPECT_GT(spike, 0.5f);
    EXPECT_GT(at(*m, Hdr::Slowness, 3, 2, 3), 0.5f);
    eachCovered([&](int32_t i, int32_t j) {
        for (int32_t k : {0, 1, 2, 4}) EXPECT_NEAR(at(*m, Hdr::Slowness, i, j, k), f.slowness(k), 1e-5) << k;
        // The radius is used up by the call, so it has to be set again before another smoothing.
        EXPECT_EQ(at(*m, "SmoothRadius", i, j, 0), 0.0f);
    });
}

// ============================================================================
// Residual correction and layer edits
// ============================================================================

namespace {

// Adds the residual column to both tables and gives each row the same value, so averages equal the
// residual itself.
void setResiduals(TomoVNS& m, double residual)
{
    for (const auto& t : {m.table_shot(), m.table_station()}) {
        const int32_t c = t->column_add(Hdr::VNS_Residual, ColumnType::Double);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(static_cast<uint64_t>(r), c, residual);
    }
}

}  // namespace

// Uniform slowness 0.5, nodes 10 apart: tt through nodes 0..4 is 20 ms.
TEST(ToolsVnsEdits, ResidualErrorScalesTheShallowSlowness)
{
    struct Case {
        double residual;
        float change;
    };
    // Residuals 10 and 100 give the same change, so the lower limit is already reached at 10. A
    // positive residual lowers the slowness and a negative one raises it.
    for (const Case c : {Case{10.0, 0.714286f}, Case{-10.0, 1.333333f}, Case{100.0, 0.714286f}}) {
        VnsFixture f;
        auto m = f.build();
        setResiduals(*m, c.residual);
        VNS_Dispatch refusing;
        refusing.refuseStart = [](int32_t plane) { return plane == 1; };
        Reports reports;
        vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::residual_error(m, 4, refusing)); });
        EXPECT_TRUE(reports.any("could not start"));
        ASSERT_TRUE(m->grid_exists("ResidChange"));
        // The grid stores the change times 1000, so 0.714286 appears as 714.286.
        EXPECT_NEAR(m->grid_get("ResidChange")->get(2, 2), c.change * 1000.0f, 0.05f) << c.residual;
        // Taper 1.5 at node 0, 0.2 at node 4.
        const float g0 = (c.change - 1.0f) * 1.5f + 1.0f;
        const float g4 = (c.change - 1.0f) * 0.2f + 1.0f;
        EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 2, 0), 0.5f * g0, 1e-4) << c.residual;
        EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 2, 4), 0.5f * g4, 1e-4) << c.residual;
    }
}

TEST(ToolsVnsEdits, ResidualErrorNeedsTheShotResiduals)
{
    VnsFixture f;
    auto m = f.build();
    // The call returns true although nothing was corrected, so a caller cannot take true as proof
    // of a change.
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::residual_error(m, 4)); });
    EXPECT_FALSE(m->grid_exists("ResidChange"));
    EXPECT_EQ(at(*m, Hdr::Slowness, 2, 2, 0), 0.5f);
}

TEST(ToolsVnsEdits, SetLayersRampsValuesOrVelocities)
{
    VnsFixture f;
    auto m = f.build();
    EXPECT_TRUE(Tools_VNS::update_SetLayers(m, false, nullptr, Hdr::Velocity, 0, 1000, 2, 2000));
    // The ramp is linear in slowness: 1000 and 2000 become 1.0 and 0.5, and the middle layer gets
    // 0.75, not 1000 / 1500 = 0.667.
    EXPECT_EQ(columnOf(*m, Hdr::Slowness, 1, 1), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(Tools_VNS::update_SetLayerVelocity(m, 3, 4000, 3, 8000));  // one layer: 1000 / top
    EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, 3), 0.25f);

    // Inside the polygon (x up to 1100) only.
    auto polygon = std::make_shared<Polygon>();
    for (auto [x, y] : {std::pair{990.0, 1990.0}, {1110.0, 1990.0}, {1110.0, 2210.0}, {990.0, 2210.0}})
        polygon->addPoint(x, y);
    // Plain values are not converted, so the single layer gets (7 + 9) / 2 = 8. The single-layer
    // velocity form above uses its top value alone.
    EXPECT_TRUE(Tools_VNS::update_SetLayers(m, true, polygon, Hdr::Slowness, 4, 7, 4, 9));  // single layer: the mean
    EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, 4), 8.0f);
    EXPECT_EQ(at(*m, Hdr::Slowness, 4, 1, 4), 0.5f);
}

TEST(ToolsVnsEdits, VelocityFromElevationHasAFloor)
{
    VnsFixture f;  // nodes at 100, 90, 80, 70, 60
    auto m = f.build();
    const std::string out = vnsPrinted([&] { Tools_VNS::update_SetVel_Elev(m, 95, 1000, 75, 50); });
    // 1000 above 95; (e - 75) * 950 / 20 + 50 between; 50 -> 100 below 75.
    const std::vector<float> expected{1.0f, static_cast<float>(1000.0 / (15 * 47.5 + 50)),
                                      static_cast<float>(1000.0 / (5 * 47.5 + 50)), 10.0f, 10.0f};
    const auto got = columnOf(*m, Hdr::Slowness, 2, 2);
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-5) << k;
    EXPECT_NE(out.find("update_SetVel_Elev  iz 0 elev "), std::string::npos) << out;
    EXPECT_NE(out.find(" iz 0 iz 0\n"), std::string::npos) << out;
}

TEST(ToolsVnsEdits, HorizontalAndVerticalSmoothingOfALayerRange)
{
    VnsFixture f;
    auto m = f.build();
    setAt(*m, Hdr::Slowness, 2, 2, 0, 1.5f);
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::update_SmoothH(m, false, nullptr, Hdr::Velocity, 0, 1, 0, 1, false)); });
    // Radius 1 around (2, 2): weights 1 at the centre, 1/2 at the four sides, 1/3 at the corners.
    const double wsum = 1.0 + 4 * 0.5 + 4.0 / 3.0;
    EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 2, 0), (1.5 + (wsum - 1.0) * 0.5) / wsum, 1e-5);
    EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 1, 0), (0.5 * (wsum - 0.5) + 0.5 * 1.5) / wsum, 1e-5);
    EXPECT_EQ(at(*m, Hdr::Slowness, 2, 2, 1), 0.5f);  // outside the range

    VnsFixture g;
    auto v = g.build();
    setAt(*v, Hdr::Slowness, 1, 1, 2, 2.0f);
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::update_SmoothVLayers(v, false, nullptr, Hdr::Slowness, 1, 3, 1, 1.0f)); });
    // Weights 1 / (|l - m| + 1) over layers l - 1 .. l + 1, for layers 1 .. 3 only.
    const auto col = columnOf(*v, Hdr::Slowness, 1, 1);
    // Layer 1 becomes 0.875 and layer 2 becomes 1.25. Layer 2 still reads the old 0.5 of layer 1;
    // with the new value it would be about 1.344. Layers 0 and 4 are read as neighbours but not
    // written.
    EXPECT_NEAR(col[1], (0.5 * 1.0 + 0.5 * 0.5 + 2.0 * 0.5) / 2.0, 1e-5);
    EXPECT_NEAR(col[2], (2.0 * 1.0 + 0.5 * 0.5 * 2) / 2.0, 1e-5);
    EXPECT_EQ(col[0], 0.5f);
    EXPECT_EQ(col[4], 0.5f);
}
