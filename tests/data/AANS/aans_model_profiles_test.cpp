/*
 * Tests how an AANS_Model fills profiles from its arrays, adds a path back into its sum arrays,
 * reads profiles for a table of points and counts its memory. Apart from the one-dimensional
 * inversion, the tests use Fixture, a model of uniform slowness on 6 x 5 grid nodes and 11 depth
 * nodes, and setArray where values must vary by node. A profile is built, given a shot and then a
 * receiver, and handed to the summing call; sumOf totals what was written. Sums pile up in the
 * model, so sums_reset precedes the calls whose sums are read. Where exact numbers matter, addNode
 * replaces the traced path.
 */
#include "data/AANS/aans_model.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/AANS/aans_profileinversion.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::aansCovered;
using Tarnwick::Test::printed;
using Tarnwick::Test::quietly;
using Tarnwick::Test::Reports;

namespace {

using NodeValue = std::function<float(int32_t i, int32_t j, int32_t k)>;

// Every covered node's trace of the array set from f; `absent` nodes get
// no trace at all.
void setArray(AANS_Model& model, const std::string& name, const NodeValue& f,
              const std::vector<std::pair<int32_t, int32_t>>& absent = {})
{
    // The sizes match the model that AansFolder opens: 6 x 5 grid nodes, 11 depth nodes.
    auto a = Partial3D_Float::create(6, 5, 11);
    std::vector<float> t(11);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            if (!aansCovered(i, j)) continue;
            // An absent node has no trace, which differs from a trace of zeros: sums can be added
            // to the zeros but not to the gap.
            if (std::find(absent.begin(), absent.end(), std::make_pair(i, j)) != absent.end()) continue;
            for (int32_t k = 0; k < 11; ++k) t[static_cast<size_t>(k)] = f(i, j, k);
            a->set_trace(i, j, t.data());
        }
    // Takes the place of an array already held under that name, so none of its traces remain.
    model.m_arrays[name] = a;
}

// Total over nodes and depths, in double so that many small floats lose few digits. A node without
// a trace adds nothing, and the values left in t from the node before are not counted again. The
// total hides where a value lies, so tests that care about the place read a trace or a cell
// instead.
double sumOf(AANS_Model& model, const std::string& name)
{
    auto a = model.threeD_Get(name);
    double s = 0.0;
    std::vector<float> t(static_cast<size_t>(a->length3()));
    for (int32_t i = 0; i < a->length1(); ++i)
        for (int32_t j = 0; j < a->length2(); ++j)
            if (a->get_trace(i, j, t.data()))
                for (float v : t) s += v;
    return s;
}

// folder is declared before model because members are initialised in that order and the model is
// opened from it. With slowness 0.5 everywhere a time is half the distance: 25 along the line
// takes 12.5.
struct Fixture {
    AansFolder folder;
    std::shared_ptr<AANS_Model> model = folder.open();

    Fixture() { setArray(*model, Hdr::Slowness, [](int32_t, int32_t, int32_t) { return 0.5f; }); }

    // A profile along y = 2020 from x = 1000, with a time field of a shot at
    // elevation 45 and the path to a receiver at 45.
    std::shared_ptr<AANS_Profile> traced(double length, int32_t r = 1)
    {
        // r is the refinement: with r = 4 both columns and depth nodes lie a quarter of the
        // model's spacing apart.
        auto p = model->profile_new(r);
        quietly([&] {
            model->profile_build(p, 1000.0, 2020.0, 1000.0 + length, 2020.0, false);
            return 0;
        });
        // A profile that could not be built is returned without shot and receiver, so callers
        // check m_valid first. The shot goes in before the receiver, whose path is found through
        // the shot's time field.
        if (p->m_valid) {
            p->setShot(45.0);
            p->setReceiver(45.0);
        }
        return p;
    }
};

// One path node of a hand-made path.
AANS_PathNode& addNode(AANS_Profile& p, int32_t ix, int32_t iz, bool vertical, double angle = 0.5,
                       double distance = 10.0)
{
    // The node belongs to the profile's own path list. A test that wants nothing but hand-made
    // nodes sets PathNodeCount to 0 first.
    AANS_PathNode& n = *p.nextPathNode();
    n.IndexX = ix;
    n.IndexZ = iz;
    n.IsVertical = vertical;
    // Halfway between two neighbours, so that each takes half of the node's weight.
    n.Fraction = 0.5;
    n.Angle = angle;
    n.Distance = distance;
    return n;
}

}  // namespace

TEST(AansModelProfiles, PopulationIsBilinearInTheCell)
{
    Fixture f;
    // Linear in all three indices, so bilinear weights must reproduce it: at fx = 1.3, fy = 1.2
    // and k = 0 it is 0.3 + 0.013 + 0.0024 = 0.3154.
    const auto linear = [](int32_t i, int32_t j, int32_t k) { return 0.3f + 0.01f * i + 0.002f * j + 0.001f * k; };
    setArray(*f.model, Hdr::Slowness, linear);
    // Set on the uncovered nodes too, which makes the fill of column 4 visible: the grid itself
    // would give 44.3 there, column 3 has 43.3.
    auto elevation = f.model->grid_get(Hdr::Elevation);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) elevation->set(i, j, 40.0f + i);

    // Columns at fx = 0.3 .. 4.3, fy = 1.2; the last one's cell reaches the
    // uncovered grid column 5 and takes the value of the one before it.
    auto p = f.model->profile_new(1);
    quietly([&] {
        f.model->profile_build(p, 1003.0, 2012.0, 1033.0, 2012.0, false);
        return 0;
    });
    ASSERT_TRUE(p->m_valid);
    // The line runs from 1003 to 1033 at spacing 10; the fifth column stands at 1043, beyond its
    // end point.
    EXPECT_EQ(p->NumColumnsUsed, 5);
    EXPECT_EQ(p->m_validColumns, 4);
    EXPECT_EQ(p->m_invalidColumns, 1);
    for (int32_t c = 0; c < 5; ++c) {
        const double fx = 0.3 + std::min(c, 3);
        const AANS_Column& col = p->column(c);
        for (int32_t k : {0, 4, 10})
            EXPECT_NEAR(col.Slowness->m_data[k], 0.3 + 0.01 * fx + 0.002 * 1.2 + 0.001 * k, 1e-5) << c << " " << k;
        EXPECT_NEAR(col.Elevation, 40.0 + fx, 1e-4) << c;
        // A filled column is counted in m_invalidColumns and still marked valid, so its own flag
        // does not tell whether the values came from the model.
        EXPECT_TRUE(col.m_valid);
    }
    // Column 1 lies at fx = 1.3, fy = 1.2: the cell starts at node (1, 1), and 0.3 and 0.2 are the
    // weights of its far side.
    EXPECT_EQ(p->column(1).m_gridX0, 1);
    EXPECT_EQ(p->column(1).m_gridY0, 1);
    EXPECT_NEAR(p->column(1).m_weightX1, 0.3, 1e-9);
    EXPECT_NEAR(p->column(1).m_weightY1, 0.2, 1e-9);

    // Refined: profile node k lies k / 4 model nodes down.
    auto fine = f.model->profile_new(4);
    quietly([&] {
        f.model->profile_build(fine, 1003.0, 2012.0, 1028.0, 2012.0, false);
        return 0;
    });
    ASSERT_TRUE(fine->m_valid);
    // 11 model nodes have 10 gaps between them, each cut in four, plus the last node: 10 x 4 + 1 =
    // 41.
    EXPECT_EQ(fine->m_nodeCountZ, 41);
    const AANS_Column& col = fine->column(3);
    // The columns are refined as well: three quarter steps from 0.3 lead to fx = 1.05.
    const double fx = 0.3 + 3 * 0.25;
    for (int32_t k : {0, 2, 5, 40})
        EXPECT_NEAR(col.Slowness->m_data[k], 0.3 + 0.01 * fx + 0.002 * 1.2 + 0.001 * k / 4.0, 1e-5) << k;
}

TEST(AansModelProfiles, GapsAreFilledAlongTheLineOnlyWithoutRefinement)
{
    Fixture f;
    // Not linear along x, so that a gap column's fill differs from the
    // model's value there; no trace at node (2, 2).
    setArray(*f.model, Hdr::Slowness, [](int32_t i, int32_t, int32_t k) { return 0.2f + 0.05f * i * i + 0.01f * k; },
             {{2, 2}});
    auto elevation = f.model->grid_get(Hdr::Elevation);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) elevation->set(i, j, 50.0f + i * i);

    // Columns at x = 1000 .. 1040 on the nodes of row 2: columns 1 and 2
    // touch (2, 2), column 4 the uncovered grid column 5.
    auto p = f.model->profile_new(1);
    quietly([&] {
        f.model->profile_build(p, 1000.0, 2020.0, 1035.0, 2020.0, false);
        return 0;
    });
    ASSERT_TRUE(p->m_valid);
    EXPECT_EQ(p->m_invalidColumns, 3);
    // The gap is filled on a straight line from column 0 to column 3, 0.2 to 0.65, which gives
    // 0.35 and 0.5; the formula itself would give 0.25 and 0.4. Column 4 has no good column after
    // it and repeats column 3.
    const double expected[5] = {0.2, 0.35, 0.5, 0.65, 0.65};
    // The elevations are filled the same way, in steps of 3 from 50 to 59, although the grid holds
    // 51 and 54 in between.
    const double surface[5] = {50.0, 53.0, 56.0, 59.0, 59.0};
    for (int32_t c = 0; c < 5; ++c) {
        EXPECT_NEAR(p->column(c).Slowness->m_data[3], expected[c] + 0.03, 1e-5) << c;
        EXPECT_NEAR(p->column(c).Elevation, surface[c], 1e-4) << c;
    }
    p->setShot(45.0);
    p->setReceiver(45.0);
    // A gap-filled profile adds no sums.
    f.model->sums_reset(false, false);
    // m_valid alone does not admit a profile to the sums: this one is valid and has a path, and
    // still returns 0 because of its filled columns.
    EXPECT_FLOAT_EQ(f.model->profile_addSums(p, 100.0, 50.0, false, false, false), 0.0f);
    EXPECT_DOUBLE_EQ(sumOf(*f.model, Hdr::Count), 0.0);

    // The same line and the same gap, but at refinement 2 nothing is filled and the profile as a
    // whole is invalid. Adding its sums returns 0 even though no shot or receiver was set.
    auto refined = f.model->profile_new(2);
    quietly([&] {
        f.model->profile_build(refined, 1000.0, 2020.0, 1035.0, 2020.0, false);
        return 0;
    });
    EXPECT_FALSE(refined->m_valid);
    EXPECT_FLOAT_EQ(f.model->profile_addSums(refined, 100.0, 50.0, false, false, false), 0.0f);
}

TEST(AansModelProfiles, PickWeightRatioAndResidualOfTheSums)
{
    // g is the expected pick weight and h the expected mean change. The values of g follow 500 /
    // (50 + |pick - predicted|): a misfit of 20 gives 500 / 70. Those of h follow predicted /
    // pick, held between 0.75 and 1.3333: 1.2 stays, 1.5 becomes 1.3333 and 0.5 becomes 0.75. The
    // last case, a pick of 4.9, is refused with weight 0.
    struct Case {
        double predicted;
        double pick;
        float g;
        double h;
    };
    const Case cases[] = {
        {100.0, 100.0, 10.0f, 1.0},      {150.0, 100.0, 5.0f, 1.3333},   {50.0, 100.0, 5.0f, 0.75},
        {120.0, 100.0, 500.0f / 70.0f, 1.2}, {5.0, 5.0, 10.0f, 1.0},     {4.0, 4.9, 0.0f, 0.0},
    };
    Fixture f;
    auto p = f.traced(25.0);
    ASSERT_TRUE(p->m_valid);
    EXPECT_NEAR(p->ReceiverTime, 12.5, 0.3);
    ASSERT_GT(p->PathNodeCount, 0);
    for (const Case& c : cases) {
        f.model->sums_reset(false, false);
        // The predicted time is overwritten while the path stays, so one traced path serves all
        // the cases.
        p->ReceiverTime = static_cast<float>(c.predicted);
        const float g = f.model->profile_addSums(p, c.pick, 50.0, false, false, false);
        EXPECT_NEAR(g, c.g, 1e-5) << c.predicted << " " << c.pick;
        const double weight = sumOf(*f.model, Hdr::Weight);
        // A refused pick leaves the sums empty, and there is no weight to divide by.
        if (c.g == 0.0f) {
            EXPECT_DOUBLE_EQ(sumOf(*f.model, Hdr::Count), 0.0);
            continue;
        }
        ASSERT_GT(weight, 0.0);
        // Each value is summed times its weight, so dividing by the summed weight gives the value
        // back, whatever the shape of the path.
        EXPECT_NEAR(sumOf(*f.model, Hdr::Change) / weight, c.h, 1e-4) << c.predicted << " " << c.pick;
        // The residual is not held to a range as the ratio is: 150 against 100 gives the full -50.
        EXPECT_NEAR(sumOf(*f.model, Hdr::Error) / weight, c.pick - c.predicted, 1e-3) << c.predicted;
    }
    // The node weight grows with the pick weight: half the weight, half the
    // sums.
    f.model->sums_reset(false, false);
    p->ReceiverTime = 100.0f;
    f.model->profile_addSums(p, 100.0, 50.0, false, false, false);
    // The pick weight is 10 here, with no misfit, and 5 for the 150 against 100 that follows, over
    // the same path.
    const double full = sumOf(*f.model, Hdr::Weight);
    f.model->sums_reset(false, false);
    p->ReceiverTime = 150.0f;
    f.model->profile_addSums(p, 100.0, 50.0, false, false, false);
    EXPECT_NEAR(sumOf(*f.model, Hdr::Weight), full / 2.0, full * 1e-5);
}

TEST(AansModelProfiles, AnglesSplitTheVtiSums)
{
    // vertical and horizontal tell which of the two pairs of VTI sums the single path node has to
    // reach.
    struct Case {
        double angle;
        double distance;
        bool vertical;
        bool horizontal;
    };
    // A segment below 1 % of the node spacing (10) adds nothing.
    for (const Case& c : {Case{0.0, 10.0, true, false}, Case{M_PI / 2, 10.0, false, true}, Case{0.7, 10.0, true, true},
                          Case{0.7, 0.05, false, false}}) {
        Fixture f;
        f.model->m_vti = true;
        auto p = f.traced(25.0);
        ASSERT_TRUE(p->m_valid);
        f.model->sums_reset(false, false);
        // Drops the traced path, so that the sums come from the one node added next.
        p->PathNodeCount = 0;
        addNode(*p, 1, 5, true, c.angle, c.distance);
        p->ReceiverTime = 100.0f;
        // The pick weight, 500 / (50 + 10), is returned even when the segment is too short to add
        // anything.
        EXPECT_FLOAT_EQ(f.model->profile_addSums(p, 110.0, 50.0, false, false, false), 500.0f / 60.0f);
        // Compared with 1e-6 and not with 0, since the cosine of M_PI / 2 is not exactly zero in
        // floating point.
        EXPECT_EQ(sumOf(*f.model, Hdr::WeightV) > 1e-6, c.vertical) << c.angle;
        EXPECT_EQ(sumOf(*f.model, Hdr::ChangeV) > 1e-6, c.vertical) << c.angle;
        EXPECT_EQ(sumOf(*f.model, Hdr::WeightH) > 1e-6, c.horizontal) << c.angle;
        EXPECT_EQ(sumOf(*f.model, Hdr::ChangeH) > 1e-6, c.horizontal) << c.angle;
        EXPECT_EQ(sumOf(*f.model, Hdr::Count) > 0.0, c.distance > 1.0);
        EXPECT_EQ(sumOf(*f.model, Hdr::Weight) > 0.0, c.distance > 1.0);
        // With m_vti set the change goes into ChangeV and ChangeH, and the plain Change is left
        // alone.
        EXPECT_DOUBLE_EQ(sumOf(*f.model, Hdr::Change), 0.0);
        // Node weight 1 x 500 / 60, length 1, share 0.5 at depth 5 and 6.
        if (c.distance > 1.0) {
            // At 0.7 both directions take a part, and the two parts still add up to the whole
            // weight of 8.333.
            EXPECT_NEAR(sumOf(*f.model, Hdr::WeightV) + sumOf(*f.model, Hdr::WeightH), 500.0 / 60.0, 1e-3);
        }
    }
}

TEST(AansModelProfiles, ANodeWithoutItsTraceIsSkippedWhole)
{
    Fixture f;
    auto p = f.traced(25.0);
    ASSERT_TRUE(p->m_valid);
    f.model->sums_reset(false, false);
    // Set after the reset, so that nothing comes between the missing trace and the summing.
    setArray(*f.model, Hdr::Count, [](int32_t, int32_t, int32_t) { return 0.0f; }, {{1, 2}});
    // Two nodes on column 1, whose cell corners are (1, 2), (2, 2), (2, 3)
    // and (1, 3); the first corner has no Count trace.
    p->PathNodeCount = 0;
    addNode(*p, 1, 5, true);
    addNode(*p, 1, 6, false);
    p->ReceiverTime = 100.0f;
    Reports reports;
    // One message comes from each call with its number of skipped nodes, not one for each node, so
    // two calls give two.
    for (int call = 0; call < 2; ++call) EXPECT_GT(f.model->profile_addSums(p, 90.0, 50.0, false, false, false), 0.0f);
    const auto messages = reports.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The three are depths 5 and 6 of the upright node on column 1 and the near end of the level
    // node; its far end, on column 2, has its trace.
    for (const auto& m : messages) EXPECT_NE(m.find("m_pCount[ix][iy] != nullptr (3 nodes)"), std::string::npos) << m;
    // The columns stand on grid nodes: column 1 writes only (1, 2), column
    // 2 only (2, 2).
    for (const char* name : {Hdr::Error, Hdr::Weight, Hdr::Change}) {
        // These arrays do have a trace at (1, 2). It stays zero because a node that lacks one
        // array is skipped in the others too, which keeps the sums in step with each other.
        EXPECT_EQ(Tarnwick::Test::traceOf(*f.model, name, 1, 2), std::vector<float>(11, 0.0f)) << name;
        EXPECT_NE(Tarnwick::Test::traceOf(*f.model, name, 2, 2)[6], 0.0f) << name;
    }
}

TEST(AansModelProfiles, SlopeSumsTakeLevelStretchesOfAcceptedPicks)
{
    // bottom is set as the path's deepest index, nodes is its length. The short path is an
    // accepted pick that still gives no slope nodes: ten are left off at each end, so nothing
    // remains of 20, and nodes 10 .. 19 remain of 30.
    struct Case {
        const char* what;
        double predicted;
        double pick;
        int32_t bottom;
        int32_t nodes;
        float result;
    };
    const Case cases[] = {
        {"late by 250 ms", 350.0, 100.0, 8, 30, 0.0f},
        {"pick of 40 ms", 45.0, 40.0, 8, 30, 0.0f},
        {"shallow path", 120.0, 100.0, 4, 30, 0.0f},
        {"short path", 120.0, 100.0, 8, 20, 1.0f},
        {"accepted", 120.0, 100.0, 8, 30, 1.0f},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto p = f.traced(25.0);
        ASSERT_TRUE(p->m_valid);
        f.model->m_slopeDecimation = 2;
        f.model->sums_reset(true, false);
        p->PathNodeCount = 0;
        // A level path at depth node 7 over columns 0 .. 3 (grid nodes 0 .. 3
        // of row 2); node 21 lies two nodes deeper, so that node 15 (six
        // before it) is not level.
        for (int32_t i = 0; i < c.nodes; ++i) addNode(*p, i % 4, i == 21 ? 9 : 7, false);
        p->m_pathBottomIndex = c.bottom;
        p->ReceiverTime = static_cast<float>(c.predicted);
        EXPECT_FLOAT_EQ(f.model->slope_addSums(p, c.pick), c.result) << c.what;
        // Refused picks count as calls too; m_slopePicks counts the accepted ones.
        EXPECT_EQ(f.model->m_slopeCalls, 1) << c.what;
        EXPECT_EQ(f.model->m_slopePicks, c.result > 0.0f ? 1 : 0) << c.what;
        auto w = f.model->decimated_array(2, Hdr::AANS_SumW);
        if (std::string(c.what) != "accepted") {
            EXPECT_EQ(f.model->m_slopeNodes, 0) << c.what;
            EXPECT_FLOAT_EQ(w->get(0, 1, 7), 0.0f) << c.what;
            continue;
        }
        // Nodes 10 .. 19 but 15: columns 0 and 1 fall into cell 0, 2 and 3
        // into cell 1 (decimation 2); row 2 into cell 1.
        EXPECT_EQ(f.model->m_slopeNodes, 9);
        // Nodes 12, 13, 16 and 17 lie on columns 0 and 1, nodes 10, 11, 14, 18 and 19 on columns 2
        // and 3. Each adds a weight of 1.
        EXPECT_FLOAT_EQ(w->get(0, 1, 7), 4.0f);
        EXPECT_FLOAT_EQ(w->get(1, 1, 7), 5.0f);
        // The 20 ms by which 120 is later than 100, in seconds. The offset X is 25, the length of
        // the profile.
        const double D = 0.02;
        EXPECT_NEAR(f.model->decimated_array(2, Hdr::AANS_SumX)->get(0, 1, 7), 4 * 25.0, 1e-4);
        EXPECT_NEAR(f.model->decimated_array(2, Hdr::AANS_SumXX)->get(0, 1, 7), 4 * 625.0, 1e-2);
        EXPECT_NEAR(f.model->decimated_array(2, Hdr::AANS_SumD)->get(0, 1, 7), 4 * D, 1e-5);
        EXPECT_NEAR(f.model->decimated_array(2, Hdr::AANS_SumXD)->get(0, 1, 7), 4 * 25.0 * D, 1e-4);
        EXPECT_FLOAT_EQ(f.model->decimated_array(2, Hdr::AANS_MinOff)->get(0, 1, 7), 25.0f);
        EXPECT_FLOAT_EQ(f.model->decimated_array(2, Hdr::AANS_MaxOff)->get(0, 1, 7), 25.0f);
        // No node reached depth 6, so the smallest offset still has its starting value there.
        EXPECT_FLOAT_EQ(f.model->decimated_array(2, Hdr::AANS_MinOff)->get(0, 1, 6), 1000000.0f);
    }
}

TEST(AansModelProfiles, ProfileTableStopsAtTheFirstPointOutsideTheCoverage)
{
    Fixture f;
    setArray(*f.model, Hdr::Slowness,
             [](int32_t i, int32_t j, int32_t k) { return 0.25f + 0.01f * i + 0.001f * j * k; });
    const auto table = [](std::vector<std::pair<double, double>> points) {
        auto t = std::make_shared<Table>("Points", static_cast<int64_t>(points.size()));
        const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
        for (size_t r = 0; r < points.size(); ++r) {
            t->putDouble(r, e, points[r].first);
            t->putDouble(r, n, points[r].second);
        }
        return t;
    };
    std::map<std::string, std::shared_ptr<Array_Float_2D>> out;
    // In grid steps the points lie at (0.5, 1.0), (1.5, 1.2) and (0, 3.5). The last is inside the
    // grid but not inside the coverage.
    const auto three = table({{1005, 2010}, {1015, 2012}, {1000, 2035}});
    std::string said = printed([&] { out = f.model->profile_table(three); });
    EXPECT_NE(said.find("AANS_Model::profile_Populate bad n   it 2"), std::string::npos) << said;
    // A stop on the way leaves Velocity out, while the rows read before it stay in Slowness and
    // the failed row stays zero.
    EXPECT_EQ(out.count(Hdr::Velocity), 0u);
    ASSERT_EQ(out.count(Hdr::Slowness), 1u);
    EXPECT_NEAR(out[Hdr::Slowness]->get(0, 3), 0.25 + 0.005 + 0.001 * 1.0 * 3, 1e-5);
    EXPECT_NEAR(out[Hdr::Slowness]->get(1, 3), 0.25 + 0.015 + 0.001 * 1.2 * 3, 1e-5);
    EXPECT_FLOAT_EQ(out[Hdr::Slowness]->get(2, 3), 0.0f);

    // 900 is ten steps left of the grid, which is refused with another message than a point
    // without coverage.
    said = printed([&] { out = f.model->profile_table(table({{1005, 2010}, {900, 2010}})); });
    EXPECT_NE(said.find("AANS_Model::profile_table bad   it 1"), std::string::npos) << said;

    out = f.model->profile_table(table({{1005, 2010}}));
    ASSERT_EQ(out.count(Hdr::Velocity), 1u);
    // Velocity is 1000 / slowness, here 1000 / 0.258 or about 3876.
    EXPECT_NEAR(out[Hdr::Velocity]->get(0, 3), 1000.0 / (0.25 + 0.005 + 0.003), 1e-2);
    // No points at all is no failure and still gives a Velocity array; a table without the
    // coordinate columns gives an empty result.
    EXPECT_EQ(f.model->profile_table(table({})).count(Hdr::Velocity), 1u);
    EXPECT_TRUE(f.model->profile_table(std::make_shared<Table>("NoPoints", 3)).empty());
}

TEST(AansModelProfiles, MemoryFigures)
{
    // Columns keep room for 1000 cells to start with.
    Table t("T", 3);
    t.column_add("A", ColumnType::Double);
    t.column_add("B", ColumnType::Int32);
    // Eight bytes for a double and four for an int32, times 1000 cells, although the table has 3
    // rows.
    EXPECT_EQ(t.memory_bytes(), 8000u + 4000u);

    Fixture f;
    AANS_Model& m = *f.model;
    // Without grids the total comes down to memory_size and the two tables.
    m.m_grids.clear();
    const int64_t bare = m.memory_total();
    EXPECT_EQ(bare, m.memory_size() + static_cast<int64_t>(m.table_shot()->memory_bytes() +
                                                            m.table_station()->memory_bytes()));
    // A lower bound from Fixture's Slowness: 24 covered nodes with 11 floats of 4 bytes, 1056
    // bytes.
    EXPECT_GE(m.memory_size(), 24 * 11 * 4);
    m.grid_get(Hdr::Elevation);
    m.grid_get(Hdr::WaterDepth);
    // grid_get makes a grid that is not there. Each has a cell for every node, covered or not: 30
    // x 4 bytes, twice.
    EXPECT_EQ(m.memory_total(), bare + 2 * 6 * 5 * 4);
}

TEST(AansModelProfiles, TheOneDimensionalInversionWorksOnALevelProfile)
{
    AANS_Profile_Test1D inversion(30, 12.5);
    const auto& p = inversion.profile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nodeCountZ, 30);
    EXPECT_EQ(p->m_refinement, 1);
    // Not worked out from the arguments: 30 nodes 12.5 apart span 362.5.
    EXPECT_FLOAT_EQ(p->m_maximumZ, 5000.0f);
    EXPECT_FLOAT_EQ(p->m_nodeSpacing, 12.5f);
    // Nothing has been modelled at this point, so there are neither picks nor a path.
    EXPECT_TRUE(inversion.declined());
    EXPECT_TRUE(inversion.picks_modelled().empty());
    EXPECT_TRUE(p->m_path.empty());
}
