/*
 * Runs the Tools_VNS passes that change a model's slowness in place and compares the result with
 * hand-derived numbers. A test builds a small model with VnsFixture, plants values at a few nodes
 * through setAt or slopeSums, runs a pass and reads slowness or velocity back. The fixture's
 * slowness is 0.5, a velocity of 2000, and the expected values follow from that. A test that needs
 * its own node count sets f.nz before build(), because the columns are sized there. The text
 * caught by vnsPrinted shows whether a pass ran, stopped on an error or did nothing.
 */
#include "data/VNS/tools_vns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsTable;

namespace {

// The column must hold a trace: the pointer is indexed without a null check, so callers stay on
// covered columns.
float at(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k)
{
    return m.threeD_Get(name)->trace_if_present(i, j)[k];
}

void setAt(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k, float v)
{
    m.threeD_Get(name)->trace_if_present(i, j)[k] = v;
}

// Calls f(i, j) for the covered columns of the fixture's 6 by 5 nodes, i outermost. The uncovered
// ones are skipped because at() and setAt() need a trace.
template <typename F>
void eachCovered(F&& f)
{
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (vnsCovered(i, j)) f(i, j);
}

// Slowness is in milliseconds per unit length, hence the 1000: 0.5 gives 2000.
float velocity(TomoVNS& m, int32_t i, int32_t j, int32_t k) { return 1000.0f / at(m, Hdr::Slowness, i, j, k); }

}  // namespace

// ============================================================================
// Damped slowness update
// ============================================================================

TEST(ToolsVnsUpdate, ApplyChangeClampsTheRatio)
{
    // The ratio under test is change / weight, since both are accumulated sums. The new slowness
    // is the old one divided by the clamped ratio, and Change then holds the new velocity minus
    // the old.
    struct Case {
        const char* what;
        double limit;
        bool apply;
        float weight, change, error;
        float slowness, newChange, newError;  // slowness factor
    };
    // A limit of 60 percent keeps the ratio within 1 / 1.6 and 1.6. Change 0.2 over weight 2 is
    // 0.1, raised to 1 / 1.6, so slowness grows by 1.6 and velocity falls from 2000 to 1250, a
    // change of -750. The limit itself is held to 5 through 100: 1 acts as 5 (ratio 1.05) and 300
    // as 100 (ratio 2). A weight of 0.005 counts as no rays, and with apply false only the error
    // is averaged, 2 / 4 = 0.5.
    const Case cases[] = {
        {"ratio 3", 60, true, 1.0f, 3.0f, 2.0f, 1 / 1.6f, 2000 * 1.6f - 2000, 2.0f},
        {"ratio 0.1", 60, true, 2.0f, 0.2f, 2.0f, 1.6f, 2000 / 1.6f - 2000, 1.0f},
        {"ratio 1.02", 60, true, 1.0f, 1.02f, 0.0f, 1 / 1.02f, 2000 * 1.02f - 2000, 0.0f},
        {"limit below 5", 1, true, 1.0f, 3.0f, 0.0f, 1 / 1.05f, 2000 * 1.05f - 2000, 0.0f},
        {"limit above 100", 300, true, 1.0f, 3.0f, 0.0f, 1 / 2.0f, 2000.0f, 0.0f},
        {"little weight", 60, true, 0.005f, 3.0f, 2.0f, 1.0f, 0.0001f, 0.0f},
        {"not applied", 60, false, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // A new model per case, because the pass overwrites the sums it reads.
        VnsFixture f;
        auto m = f.build();
        setAt(*m, Hdr::Weight, 2, 2, 3, c.weight);
        setAt(*m, Hdr::Change, 2, 2, 3, c.change);
        setAt(*m, Hdr::Error, 2, 2, 3, c.error);
        Tools_VNS::update_applyChange(m, c.limit, c.apply);
        EXPECT_NEAR(at(*m, Hdr::Slowness, 2, 2, 3), 0.5f * c.slowness, 1e-6) << c.what;
        EXPECT_NEAR(at(*m, Hdr::Change, 2, 2, 3), c.newChange, 0.01) << c.what;
        EXPECT_NEAR(at(*m, Hdr::Error, 2, 2, 3), c.newError, 1e-6) << c.what;
        // Nodes without rays keep their slowness.
        EXPECT_EQ(at(*m, Hdr::Slowness, 2, 2, 2), 0.5f) << c.what;
        // 0.0001 instead of 0 marks a node the pass left out; the "little weight" case expects the
        // same mark.
        EXPECT_EQ(at(*m, Hdr::Change, 2, 2, 2), 0.0001f) << c.what;
    }
}

// ============================================================================
// Slope correction
// ============================================================================

namespace {

// Decimated cell (0, 0): fold `fold` per node at the five deepest nodes, and
// sums of 100 points per node on d = K X with X 500 or 1500.
void slopeSums(TomoVNS& m, float fold, double slope)
{
    // Half the points at X 500 and half at 1500 give, per node, SumX = 50 * 500 + 50 * 1500 =
    // 100000 and SumXX = 50 * 250000 + 50 * 2250000 = 125000000. With d = K X exactly, SumD and
    // SumXD are K times these, so a straight-line fit returns the slope K and no intercept.
    const int32_t nz = m.m_nodeCountZ;
    for (int32_t k = nz - 5; k < nz; ++k) {
        m.decimated_array(50, Hdr::VNS_SlopeFold)->set_value(0, 0, k, fold);
        m.decimated_array(50, Hdr::VNS_SumW)->set_value(0, 0, k, 100.0f);
        m.decimated_array(50, Hdr::VNS_SumX)->set_value(0, 0, k, 100000.0f);
        m.decimated_array(50, Hdr::VNS_SumXX)->set_value(0, 0, k, 125000000.0f);
        m.decimated_array(50, Hdr::VNS_SumD)->set_value(0, 0, k, float(slope * 100000.0));
        m.decimated_array(50, Hdr::VNS_SumXD)->set_value(0, 0, k, float(slope * 125000000.0));
    }
}

}  // namespace

TEST(ToolsVnsUpdate, SlopeCorrectsTheDeepestFiveNodes)
{
    struct Case {
        float fold;
        double slope;
        float deepVelocity;
    };
    // V = 2000: Vn = V / (1 - V K); V + 0.6 (Vn - V), within 5 %.
    const double k1 = 1e-5;
    const float v1 = float(2000 + 0.6 * (2000 / (1 - 2000 * k1) - 2000));
    // For K = 1e-5, Vn = 2000 / 0.98 = 2040.8 and 0.6 of the difference gives 2024.5. For K =
    // 4e-4, Vn = 10000 would lead to 6800, which the 5 % cap holds at 2100. A fold of exactly 100
    // is not enough for a correction; 101 is.
    for (const Case c : {Case{101, k1, v1}, Case{101, 4e-4, 2100}, Case{100, k1, 2000}, Case{99.9f, k1, 2000}}) {
        VnsFixture f;
        f.nz = 8;
        auto m = f.build();
        slopeSums(*m, c.fold, c.slope);
        const std::string out = vnsPrinted([&] { Tools_VNS::update_slope(m); });
        EXPECT_NE(out.find("Tools_VNS::update_slope 2  max_fold "), std::string::npos) << out;
        eachCovered([&](int32_t i, int32_t j) {
            // Node 2 is the first above the deepest five of eight (3 to 7) and has to keep its
            // velocity.
            EXPECT_NEAR(velocity(*m, i, j, 2), 2000.0f, 1e-2);
            for (int32_t k = 3; k < 8; ++k) EXPECT_NEAR(velocity(*m, i, j, k), c.deepVelocity, 0.05) << c.fold;
            // The fold is also left on the model as TestFold, even where it was too low to correct
            // anything.
            EXPECT_EQ(at(*m, "TestFold", i, j, 7), c.fold);
        });
    }
}

TEST(ToolsVnsUpdate, SlopeStopsOnACoverageMismatch)
{
    VnsFixture f;
    f.nz = 8;
    auto m = f.build();
    // Cell (0, 0) gets sums that would be corrected on their own, so the unchanged slowness below
    // comes from the mismatch and not from a lack of data.
    slopeSums(*m, 101, 1e-5);
    // A column at a decimated cell without coverage.
    const std::vector<float> column(8, 1.0f);
    // set_trace reads a whole column through the pointer, so the vector holds nz = 8 values.
    m->decimated_array(50, Hdr::VNS_SlopeFold)->set_trace(1, 1, column.data());
    const std::string out = vnsPrinted([&] { Tools_VNS::update_slope(m); });
    EXPECT_EQ(out, "Tools_VNS::update_slope COVERAGE ERRORS 1\n");
    EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, 7), 0.5f);
}

// ============================================================================
// Monotonic velocity, bottom clamp, vertical warp
// ============================================================================

TEST(ToolsVnsUpdate, ForceIncreaseCapsTheRatioAndRepairsBadNodes)
{
    // `used` is the ratio expected after limiting. The upper bound lets velocity at most double
    // over nz steps: 2^(1/10) = 1.072 for 10 nodes, which 1.5 exceeds. Below 1 the ratio becomes
    // 1, so velocity may stay level but not fall; 1.01 passes unchanged.
    struct Case {
        float ratio;
        double used;
    };
    for (const Case c : {Case{1.5f, std::exp(std::log(2.0) / 10)}, Case{0.9f, 1.0}, Case{1.01f, 1.01}}) {
        VnsFixture f;
        f.nz = 10;
        auto m = f.build();
        // Two unusable nodes, a zero inside a column and a NaN at the top of another, make up the
        // count of 2 in the printed line.
        setAt(*m, Hdr::Slowness, 2, 2, 3, 0.0f);
        setAt(*m, Hdr::Slowness, 1, 1, 0, NAN);
        const std::string out = vnsPrinted([&] { Tools_VNS::update_forceIncrease(m, c.ratio, 1); });
        EXPECT_EQ(out, "Tools_VNS::update_forceIncrease numFunky 2\n") << c.ratio;
        EXPECT_EQ(at(*m, Hdr::Slowness, 1, 1, 0), 0.5f);
        // From a uniform 2000 each node must reach `used` times the one above, so the increase
        // compounds: at the upper bound node 9 has 2000 * 2^0.9 = 3732.
        for (int32_t k = 1; k < 10; ++k)
            EXPECT_NEAR(velocity(*m, 3, 3, k), 2000.0 * std::pow(c.used, k), 0.05) << c.ratio << " " << k;
        // The zeroed node is rebuilt from the node above it and so fits the same progression.
        EXPECT_NEAR(velocity(*m, 2, 2, 3), velocity(*m, 2, 2, 2) * c.used, 0.05);
    }
}

TEST(ToolsVnsUpdate, ClampBottomAndVerticalWarp)
{
    VnsFixture f;
    f.nz = 6;
    auto m = f.build();
    // The bottom node may not be slower than the column above it: 0.8 returns to 0.5, while 0.2, a
    // faster bottom, stays.
    setAt(*m, Hdr::Slowness, 2, 2, 5, 0.8f);
    setAt(*m, Hdr::Slowness, 3, 2, 5, 0.2f);
    Tools_VNS::update_clampBottom(m);
    EXPECT_EQ(at(*m, Hdr::Slowness, 2, 2, 5), 0.5f);
    EXPECT_EQ(at(*m, Hdr::Slowness, 3, 2, 5), 0.2f);

    // 19 deep nodes with rays: nothing; 20: the warp.
    int32_t placed = 0;
    eachCovered([&](int32_t i, int32_t j) {
        if (placed++ < 19) setAt(*m, Hdr::Count, i, j, 5, 1.0f);
    });
    // One ray at a top node shows up as the shallow count; the warp below goes ahead with this
    // single shallow node.
    setAt(*m, Hdr::Count, 1, 1, 0, 1.0f);
    EXPECT_EQ(vnsPrinted([&] { Tools_VNS::vertical_warp(m, -1.5, 0.75); }),
              "Tools_VNS::vertical_warp  deep_count 19 shallow_count 1\n");
    EXPECT_EQ(at(*m, Hdr::Slowness, 1, 2, 0), 0.5f);
    // The twentieth deep node. Node 3 of 6 already counts as deep, so the deep group is more than
    // the bottom node.
    setAt(*m, Hdr::Count, 4, 3, 3, 1.0f);
    vnsPrinted([&] { Tools_VNS::vertical_warp(m, -1.5, 0.75); });
    // The two arguments are percentages of velocity: 0.75 raises the top node to 2015 and -1.5
    // lowers the bottom one to 1970.
    EXPECT_NEAR(velocity(*m, 1, 2, 0), 2000.0f * 1.0075f, 0.01);
    EXPECT_NEAR(velocity(*m, 1, 2, 5), 2000.0f * 0.985f, 0.01);
}

TEST(ToolsVnsUpdate, ModelsUnderTheNodeLimitsAreLeftAlone)
{
    VnsFixture f;
    f.nz = 2;
    auto m = f.build();
    auto shots = vnsTable("Shot", 1);
    shots->column_add("pick", ColumnType::Double);
    for (int64_t r = 0; r < 4; ++r) shots->putDouble(uint64_t(r), shots->column_index("pick", -1), 50.0);
    // With two nodes both passes must return before they print or change anything.
    const std::string out = vnsPrinted([&] {
        Tools_VNS::update_slope(m);
        Tools_VNS::update_UsingStatics(m, 1, "pick", shots, vnsTable("Station", 11), 100, 30, 0, false, 400, 21000);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(columnOf(*m, Hdr::Slowness, 2, 2), (std::vector<float>{0.5f, 0.5f}));
}

// ============================================================================
// Update from statics
// ============================================================================

namespace {

// Builds a table whose four rows carry the same static in "pick", so a mean over any of them is
// that value.
std::shared_ptr<Table> withStatics(const std::string& name, int64_t firstId, double value)
{
    auto t = vnsTable(name, firstId);
    const int32_t c = t->column_add("pick", ColumnType::Double);
    for (int64_t r = 0; r < 4; ++r) t->putDouble(uint64_t(r), c, value);
    return t;
}

}  // namespace

TEST(ToolsVnsStatics, ShallowLayersFollowTheStatics)
{
    VnsFixture f;
    f.nz = 10;
    auto m = f.build();
    // Shots 150 ms (applied 30 %: 45 ms wanted, TC 20 ms, so 1.6 TC); the
    // stations' -250 ms lie outside the accepted range.
    const std::string out = vnsPrinted([&] {
        // The cap of 1.6 TC means a mean rise of 0.6. The layer weights 0.8, 0.65, 0.5, 0.35 and
        // 0.2, averaged by thickness over 40, give 0.5, hence the scale 0.6 / 0.5 = 1.2. The top
        // node becomes 0.5 * (1 + 1.2 * 0.8) = 0.98.
        Tools_VNS::update_UsingStatics(m, 1, "pick", withStatics("Shot", 1, 150), withStatics("Station", 11, -250),
                                       5, 30, 0, false, 400, 21000);
    });
    EXPECT_EQ(out.rfind("Tools_VNS::update_UsingStatics N 4\n", 0), 0u) << out;
    // N 4: layer weights 0.8 ... 0.2, thicknesses 5, 10, 10, 10, 5; scale 1.2.
    const std::vector<float> expected = {0.98f, 0.89f, 0.80f, 0.71f, 0.62f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    eachCovered([&](int32_t i, int32_t j) {
        const auto c = columnOf(*m, Hdr::Slowness, i, j);
        for (int32_t k = 0; k < 10; ++k) EXPECT_NEAR(c[size_t(k)], expected[size_t(k)], 1e-5) << i << j << k;
    });
    ASSERT_TRUE(m->grid_exists("pick"));
    // The pass leaves the gridded statics on the model under the column's name. A value of 150
    // shows that the stations' -250 did not enter the mean.
    EXPECT_NEAR(m->grid_get("pick")->get(1, 1), 150.0f, 1e-3);
}

TEST(ToolsVnsStatics, VelocitiesStayInTheirRangeAndNoRowsChangeNothing)
{
    VnsFixture f;
    f.nz = 10;
    auto m = f.build();
    vnsPrinted([&] {
        Tools_VNS::update_UsingStatics(m, 1, "pick", withStatics("Shot", 1, 150), withStatics("Station", 11, 150), 5,
                                       30, 0, false, 1500, 21000);
    });
    // The statics ask for 0.98 at the top, a velocity of 1020, which the lower bound of 1500
    // stops. Node 4 at 0.62 is 1613, inside the range, and is kept.
    EXPECT_NEAR(at(*m, Hdr::Slowness, 1, 1, 0), 1000.0f / 1500.0f, 1e-5);
    EXPECT_NEAR(at(*m, Hdr::Slowness, 1, 1, 4), 0.62f, 1e-5);

    auto untouched = f.build();
    // The shots' 20 would be usable, but every shot row is killed, and the stations' 200 is not
    // accepted either, so no static remains.
    auto killed = withStatics("Shot", 1, 20);
    for (int64_t r = 0; r < 4; ++r) killed->putInt32(uint64_t(r), killed->column_index(Hdr::Killed, -1), 1);
    const std::string out = vnsPrinted([&] {
        Tools_VNS::update_UsingStatics(untouched, 1, "pick", killed, withStatics("Station", 11, 200), 5, 30, 0, false,
                                       400, 21000);
    });
    EXPECT_NE(out.find("Tools_VNS::update_UsingStatics no static fell on the model"), std::string::npos) << out;
    eachCovered([&](int32_t i, int32_t j) {
        EXPECT_EQ(columnOf(*untouched, Hdr::Slowness, i, j), std::vector<float>(10, 0.5f));
    });
}
