/*
 * Checks the polygon, layer, smoothing, interpolation and update functions of Tools_AANS, mostly
 * on a layered model in which the right slowness of every level is known beforehand. A test plants
 * spikes, counts or sums in that model, calls a tool, and reads nodes through at() or whole arrays
 * through allOf(). Tools called with the name Velocity work on the stored Slowness array, as 1000
 * / velocity, so the checks read Slowness. Threaded tools are run with different thread counts and
 * with failing thread starts, and the arrays must come out identical. The AansFolder has to
 * outlive its model, because it removes the files when it is destroyed.
 */
#include "data/AANS/tools_aans.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/SWI/swi_inversion.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::aansCovered;
using Tarnwick::Test::printed;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setEverywhere;
using Tarnwick::Test::traceOf;

namespace {

// Node (i, j) of the fixture grid lies at (1000 + 10 i, 2000 + 10 j); depth
// node k at elevation 100 - 10 k; the surface at 50.
double nodeX(int32_t i) { return 1000.0 + 10.0 * i; }
// With angle 0 the northing depends on j alone; nodeY(2) is 2020, the position of the shot and the
// station.
double nodeY(int32_t j) { return 2000.0 + 10.0 * j; }

// Grows by 100 per level, so no two levels share a value: 1000 at the top, 1500 at the surface
// node 5, 2000 at node 10.
float layerVelocity(int32_t k) { return 1000.0f + 100.0f * static_cast<float>(k); }

// Runs from 1.0 at level 0 to 0.5 at level 10. nz must be the model's own number of depth nodes,
// because setEverywhere hands the column to set_trace as a bare pointer without a length.
std::vector<float> layeredColumn(int32_t nz)
{
    std::vector<float> s(static_cast<size_t>(nz));
    for (int32_t k = 0; k < nz; ++k) s[static_cast<size_t>(k)] = 1000.0f / layerVelocity(k);
    return s;
}

// Layered slowness in every covered column.
std::shared_ptr<AANS_Model> layeredModel(AansFolder& f)
{
    // Nothing is saved here, so a test that reopens the folder relies on the tool it calls to
    // write the array.
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, layeredColumn(model->m_nodeCountZ));
    return model;
}

// The square over nodes 1 .. 2 along both axes.
std::shared_ptr<Polygon> square()
{
    // The corners lie half way between nodes, so no node falls on an edge, where inside and
    // outside would be a matter of rounding. The four nodes at 1010 and 1020 by 2010 and 2020 are
    // inside.
    auto p = std::make_shared<Polygon>();
    p->addPoint(1005.0, 2005.0);
    p->addPoint(1025.0, 2005.0);
    p->addPoint(1025.0, 2025.0);
    p->addPoint(1005.0, 2025.0);
    return p;
}

// The same four nodes by index; this has to be changed together with square().
bool inSquare(int32_t i, int32_t j) { return i >= 1 && i <= 2 && j >= 1 && j <= 2; }

// For covered nodes only: an absent trace comes back as an empty vector, and the index would run
// past its end.
float at(AANS_Model& model, const std::string& name, int32_t i, int32_t j, int32_t k)
{
    return traceOf(model, name, i, j)[static_cast<size_t>(k)];
}

void setAt(AANS_Model& model, const std::string& name, int32_t i, int32_t j, int32_t k, float v)
{
    model.threeD_Get(name)->set_value(i, j, k, v);
}

// Every covered trace of the array, in node order.
std::vector<float> allOf(AANS_Model& model, const std::string& name)
{
    // Uncovered nodes add nothing, so a model of 11 levels gives 24 x 11 = 264 values. Two results
    // can be compared directly as long as their coverage is the same.
    std::vector<float> out;
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            auto t = traceOf(model, name, i, j);
            out.insert(out.end(), t.begin(), t.end());
        }
    return out;
}

// Starts fail for the odd levels.
struct FailingOddStarts {
    // Installs the starter for the life of the object. The starter is shared by all of Tools_AANS,
    // so the object should enclose just the call under test.
    FailingOddStarts()
    {
        Tools_AANS::thread_starter_set([](int32_t level, std::function<void()> body) {
            // Throws what std::thread itself throws when no thread can be had, so the tool meets
            // the failure in its real form.
            if (level % 2 == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
    }
    // Taking the starter out in the destructor also covers an ASSERT that leaves the test early.
    ~FailingOddStarts() { Tools_AANS::thread_starter_set(nullptr); }
};

}  // namespace

// ---- polygon edits and smoothing --------------------------------------------------

TEST(ToolsAansPolygon, EditInsideTakesTheOutsideValuesAndKeepsTheOutside)
{
    AansFolder f;
    auto model = layeredModel(f);
    // 99 is far from any layer value, so a node inside the square that was left alone, or that
    // used another inside node as a source, would stand out.
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 2; ++j)
            for (int32_t k = 0; k < 11; ++k) setAt(*model, Hdr::Slowness, i, j, k, 99.0f);
    // This spike is also a source for the inside at level 3, which is why that level is only
    // bounded below and not compared with its layer value.
    setAt(*model, Hdr::Slowness, 4, 4, 3, 7.0f);  // an outside node that must stay as it is
    // The first switch edits the inside, the second the outside; here only the inside is replaced.
    const auto out = printed(
        [&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(model, true, false, square(), Hdr::Velocity)); });
    EXPECT_NE(out.find("Tools_AANS::update_PolygonEdit  name Velocity"), std::string::npos) << out;
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            if (!aansCovered(i, j)) continue;
            for (int32_t k = 0; k < 11; ++k) {
                const float s = at(*model, Hdr::Slowness, i, j, k);
                // The spike has to be tested first, since node (4, 4) is outside the square too
                // and would fail the layer comparison. At levels other than 3 all outside nodes
                // hold the same value, so any weighted mean of them gives that value back. At
                // level 3 the mean must stay below the spike's 7.
                if (i == 4 && j == 4 && k == 3)
                    EXPECT_EQ(s, 7.0f);
                else if (!inSquare(i, j))
                    EXPECT_EQ(s, 1000.0f / layerVelocity(k));
                else if (k != 3)  // interpolated from the outside: the level's value
                    EXPECT_NEAR(s, 1000.0f / layerVelocity(k), 1e-5f) << i << " " << j << " " << k;
                else
                    EXPECT_LT(s, 7.0f);
            }
        }
    // Saved: a fresh open sees the edit.
    auto reopened = f.open();
    EXPECT_NEAR(at(*reopened, Hdr::Slowness, 1, 1, 0), 1.0f, 1e-5f);
}

TEST(ToolsAansPolygon, NothingChangesWithoutSourcesOrPolygon)
{
    AansFolder f;
    auto model = layeredModel(f);
    // Without this odd value the test would prove little: interpolating an evenly layered model
    // gives the same layers again.
    setAt(*model, Hdr::Slowness, 1, 1, 2, 5.0f);
    const auto before = allOf(*model, Hdr::Slowness);
    // Reaches beyond the grid on all sides, as the nodes end at 1050 and 2040. No node is left
    // outside to serve as a source.
    auto everything = std::make_shared<Polygon>();
    for (auto [x, y] : {std::pair{900.0, 1900.0}, {1100.0, 1900.0}, {1100.0, 2100.0}, {900.0, 2100.0}})
        everything->addPoint(x, y);
    printed([&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(model, true, false, everything, Hdr::Slowness)); });
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);
    // A null polygon and a call with both switches off are accepted in the same way: true is
    // returned and the array stays as it was.
    printed([&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(model, true, true, nullptr, Hdr::Slowness)); });
    printed([&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(model, false, false, square(), Hdr::Slowness)); });
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);
}

TEST(ToolsAansPolygon, LevelsWhoseThreadCannotStartRunOnTheCaller)
{
    // Two equal models: a is edited with ordinary threads as the reference, b with the failing
    // starts.
    AansFolder fa;
    AansFolder fb;
    auto a = layeredModel(fa);
    auto b = layeredModel(fb);
    // Node (1, 2) is inside the square, and this time the outside is filled from the inside, so
    // the spike spreads over level 3 and gives the comparison something other than plain layers.
    for (auto& m : {a, b}) setAt(*m, Hdr::Slowness, 1, 2, 3, 9.0f);
    printed([&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(a, false, true, square(), Hdr::Slowness)); });
    // Declared after the run on a, so that only messages from the run on b are counted.
    Reports reports;
    {
        FailingOddStarts failing;
        printed([&] { EXPECT_TRUE(Tools_AANS::update_PolygonEdit(b, false, true, square(), Hdr::Slowness)); });
    }
    EXPECT_EQ(allOf(*a, Hdr::Slowness), allOf(*b, Hdr::Slowness));
    // One summary message and not one per level. The levels are 0 to 10, of which 1, 3, 5, 7 and 9
    // fail: 5 of 11.
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("5 of 11 level threads could not start"));
}

TEST(ToolsAansLayers, RampsInValueAndInSlowness)
{
    struct Case {
        const char* what;
        int32_t top, bottom;
        double vtop, vbottom;
        bool velocityTool;
        const char* name;
        int32_t level;
        float expected;
    };
    // A velocity ramp is even in slowness: half way between 1 / 3 and 1 / 7 is 0.2381, which is
    // velocity 4200 and not 5000. If top and bottom are the same layer, update_SetLayers takes the
    // mean, 5000, while update_SetLayerVelocity takes the top value, 3000. A bottom of 40 is cut
    // to level 10.
    const Case cases[] = {
        {"velocity ramp is linear in slowness", 0, 10, 3000, 7000, false, Hdr::Velocity, 5, 1000.0f / 4200.0f},
        {"velocity ramp top", 0, 10, 3000, 7000, false, Hdr::Velocity, 0, 1000.0f / 3000.0f},
        {"single layer takes the mean", 4, 4, 3000, 7000, false, "Attr", 4, 5000.0f},
        {"layer velocity single layer takes the top", 4, 4, 3000, 7000, true, Hdr::Slowness, 4, 1000.0f / 3000.0f},
        {"layer velocity ramp", 0, 10, 1000, 2000, true, Hdr::Slowness, 10, 0.5f},
        {"bottom clamped to the last layer", 8, 40, 1, 1, false, "Attr", 10, 1.0f},
    };
    for (const auto& c : cases) {
        AansFolder f;
        auto model = f.open();
        // Two tools share the table of cases; update_SetLayerVelocity takes neither a polygon nor
        // an array name, because it always works on the slowness.
        if (c.velocityTool)
            printed(
                [&] { EXPECT_TRUE(Tools_AANS::update_SetLayerVelocity(model, c.top, c.vtop, c.bottom, c.vbottom)); });
        else
            printed([&] {
                EXPECT_TRUE(
                    Tools_AANS::update_SetLayers(model, false, nullptr, c.name, c.top, c.vtop, c.bottom, c.vbottom));
            });
        // A velocity given by name ends up in the slowness array, so that is the one to read back.
        const std::string stored = std::string(c.name) == Hdr::Velocity ? Hdr::Slowness : c.name;
        EXPECT_NEAR(at(*model, stored, 2, 3, c.level), c.expected, 1e-5f) << c.what;
        // Node (5, 0) is not covered and must stay without a trace, also in "Attr", an array the
        // tool has to create.
        EXPECT_TRUE(traceOf(*model, stored, 5, 0).empty()) << c.what;
    }
}

TEST(ToolsAansLayers, InsidePolygonSwitchLimitsTheNodes)
{
    AansFolder f;
    auto model = layeredModel(f);
    // The same value 4 at top and bottom makes the ramp flat, so only the polygon decides which
    // nodes change.
    printed([&] { EXPECT_TRUE(Tools_AANS::update_SetLayers(model, true, square(), Hdr::Slowness, 0, 4.0, 10, 4.0)); });
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (aansCovered(i, j)) {
                EXPECT_EQ(at(*model, Hdr::Slowness, i, j, 6), inSquare(i, j) ? 4.0f : 1000.0f / layerVelocity(6));
            }
}

TEST(ToolsAansLayers, VelocitiesThatAreNotPositiveAreRefused)
{
    AansFolder f;
    auto model = layeredModel(f);
    const auto before = allOf(*model, Hdr::Slowness);
    Reports reports;
    // Zero or a negative velocity has no usable slowness 1000 / v. One bad end is enough to refuse
    // the whole call, whether it is the top or the bottom. The return value is still true, so the
    // reports and the unchanged array carry the check.
    EXPECT_TRUE(Tools_AANS::update_SetLayers(model, false, nullptr, Hdr::Velocity, 0, 0.0, 10, 7000.0));
    EXPECT_TRUE(Tools_AANS::update_SetLayerVelocity(model, 0, 3000.0, 10, -5.0));
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);
}

TEST(ToolsAansSmoothing, HorizontalRadiusByLayerAndVerticalWeights)
{
    AansFolder f;
    auto model = layeredModel(f);
    // A spike at (2, 2) in layers 0, 5 and 10.
    for (int32_t k : {0, 5, 10}) setAt(*model, Hdr::Slowness, 2, 2, k, 10.0f);
    // The radius goes from 5 at layer 0 down to 0 at layer 10. Layer 5 lies in between and loses
    // its spike partly, while layer 10 is skipped and keeps exactly 10.
    printed([&] { EXPECT_TRUE(Tools_AANS::update_SmoothH(model, false, nullptr, Hdr::Slowness, 0, 5, 10, 0)); });
    EXPECT_LT(at(*model, Hdr::Slowness, 2, 2, 0), 10.0f);
    // The spike at (2, 2) must raise the corner above its own value of 1.
    EXPECT_GT(at(*model, Hdr::Slowness, 0, 0, 0), 1.0f);  // radius 5 reaches the corner
    EXPECT_LT(at(*model, Hdr::Slowness, 2, 2, 5), 10.0f);
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, 10), 10.0f);  // radius 0: skipped
    EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 1, 3), 1000.0f / layerVelocity(3), 1e-6f);  // equal layer stays

    // A second folder, since the first model has already been smoothed.
    AansFolder g;
    auto v = layeredModel(g);
    const auto out =
        printed([&] { EXPECT_TRUE(Tools_AANS::update_SmoothV(v, false, nullptr, Hdr::Velocity, 0, 10, 1, 1.0f)); });
    EXPECT_NE(out.find("Tools_AANS::update_SmoothV end 2"), std::string::npos);
    const auto s = layeredColumn(11);
    // The neighbours count 1 / 2 each and the node itself 1: (0.7692 / 2 + 0.7143 + 0.6667 / 2) /
    // 2 = 0.7161. The mean is taken in slowness although the call names Velocity.
    EXPECT_NEAR(at(*v, Hdr::Slowness, 3, 3, 4), (s[3] / 2 + s[4] + s[5] / 2) / 2, 1e-6f);
    // The top level has no neighbour above, so the divisor is 1.5 and not 2: (1 + 0.9091 / 2) /
    // 1.5 = 0.9697.
    EXPECT_NEAR(at(*v, Hdr::Slowness, 3, 3, 0), (s[0] + s[1] / 2) / 1.5f, 1e-6f);
}

TEST(ToolsAansSmoothing, Smooth3DFromTheSnapshot)
{
    AansFolder f;
    auto model = layeredModel(f);
    setAt(*model, Hdr::Slowness, 2, 2, 5, 3.0f);
    const auto before = allOf(*model, Hdr::Slowness);
    // With both radii 0 the array must stay exactly as it is, whatever the coupling.
    Tools_AANS::smooth3D(model, Hdr::Slowness, 0, 0, 0.2f);
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);

    // Vertical only, coupling 1: the neighbours weigh 1 / 2 each, read from the
    // snapshot (not from levels already smoothed).
    Tools_AANS::smooth3D(model, Hdr::Slowness, 1, 0, 1.0f);
    // Level 5 itself falls from 3 to about 1.835. Level 6 must still read the old 3; a loop that
    // smoothed in place from the top would feed it 1.835 and miss the expected value.
    const auto s = layeredColumn(11);
    EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, 4), (s[3] / 2 + s[4] + 3.0f / 2) / 2, 1e-6f);
    EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, 5), (s[4] / 2 + 3.0f + s[6] / 2) / 2, 1e-6f);
    EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, 6), (3.0f / 2 + s[6] + s[7] / 2) / 2, 1e-6f);
}

namespace {

// Both smoothings of one model on the pool's threads (mode 0) or on one
// thread (mode 1).
std::vector<float> smoothedOnThePool(int mode)
{
    // Makes its own folder on each call, so both modes start from the same data.
    AansFolder f;
    auto model = layeredModel(f);
    // Two spikes in slowness, one of them at the top level, and one heavy weight: without them
    // equal layers would come out alike however the levels were divided among threads.
    setAt(*model, Hdr::Slowness, 2, 2, 5, 3.0f);
    setAt(*model, Hdr::Slowness, 4, 1, 0, 0.2f);
    setAt(*model, Hdr::Weight, 1, 3, 2, 50.0f);
    // The second smoothing works on the output of the first, so a difference in either one shows
    // in the array returned.
    Tools_AANS::smooth3D(model, Hdr::Slowness, 1, 1, 0.2f, mode == 1 ? 1u : 0u);
    Tools_AANS::update_SmoothRadius(model, 2, 1, Hdr::Slowness, Hdr::Weight, mode == 1 ? 1u : 16u);
    return allOf(*model, Hdr::Slowness);
}

}  // namespace

// Pool threads that cannot start: reported once, and every level runs on the
// calling thread with the same result as on one thread.
TEST(ToolsAansSmoothingChild, PoolThreadsThatCannotStart)
{
    // Does its work only in the child process started by the
    // ThreadCountsAndFailedStartsGiveIdenticalArrays test; in an ordinary run it is skipped.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    // Before the process-wide pool has started any thread.
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    Reports reports;
    // Has to come before the run on one thread, while the pool has not started any thread yet.
    const auto failing = smoothedOnThePool(0);
    // The model's own loading reports its threads too.
    const auto messages = reports.messages();
    // rfind with position 0 tests whether a message begins with the text. Two smoothings ask for
    // threads here, but the failure may be reported only once; messages of other kinds are not
    // counted.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("worker thread could not start", 0) == 0; }),
              1)
        << testing::PrintToString(messages);
    EXPECT_EQ(failing, smoothedOnThePool(1));
}

TEST(ToolsAansSmoothing, ThreadCountsAndFailedStartsGiveIdenticalArrays)
{
    // Keeps a child from starting another child.
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    EXPECT_EQ(smoothedOnThePool(0), smoothedOnThePool(1));
    // A process of its own is needed because the pool is shared by the whole process: once its
    // threads have started, their failure to start can no longer be tested.
    const auto child = Tarnwick::Test::runSelf("ToolsAansSmoothingChild.PoolThreadsThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The exit code alone is not enough: GoogleTest also returns 0 when the test was skipped, but
    // then it prints that 0 tests passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(ToolsAansSmoothing, SmoothRadiusZeroStillSmoothsTheTopThreeLevels)
{
    AansFolder f;
    auto model = layeredModel(f);
    // Spikes on both sides of the boundary: levels 0 and 2 belong to the top three and must lose
    // height, levels 3 and 8 must keep exactly 10.
    for (int32_t k : {0, 2, 3, 8}) setAt(*model, Hdr::Slowness, 2, 2, k, 10.0f);
    Tools_AANS::update_SmoothRadius(model, 0, 0, Hdr::Slowness, Hdr::Weight, 4);
    EXPECT_LT(at(*model, Hdr::Slowness, 2, 2, 0), 9.0f);
    EXPECT_LT(at(*model, Hdr::Slowness, 2, 2, 2), 9.0f);
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, 3), 10.0f);
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, 8), 10.0f);
    // The call leaves a "SmoothRadius" array behind in the model.
    EXPECT_NE(traceOf(*model, "SmoothRadius", 0, 0).size(), 0u);
}

TEST(ToolsAansSmoothing, ConsistencyCheckNamesTheArraysThatDisagree)
{
    AansFolder f;
    auto model = layeredModel(f);
    // Called for its effect only: it makes sure the array exists, with traces where the model is
    // covered, and the check then prints nothing.
    model->threeD_Get(Hdr::Count);
    EXPECT_EQ(printed([&] { Tools_AANS::checkCoverageArrayConsistency(model); }), "");
    const std::vector<float> column(11, 1.0f);
    // Gives the uncovered column i = 5 a trace, so this array no longer agrees with the coverage.
    model->threeD_Get(Hdr::Count)->set_trace(5, 0, column.data());
    EXPECT_EQ(printed([&] { Tools_AANS::checkCoverageArrayConsistency(model); }),
              "Tools_VNS::checkCoverageArrayConsistency ERROR Count\n");
}

// ---- interpolation updates -------------------------------------------------------------

TEST(ToolsAansInterpolation, SegyVolumeByDepthFilter)
{
    struct Case {
        bool above, below;
        int32_t firstChanged, lastChanged;
    };
    // Depth 0 is the surface at 50, depth node 5.
    const Case cases[] = {{true, true, 0, 10}, {true, false, 0, 5}, {false, true, 5, 10}, {false, false, 11, -1}};
    // Node 5 lies exactly at depth 0 and belongs to both halves, so it changes with either switch.
    // With both switches off the range 11 to -1 is empty and no level may change.
    for (const auto& c : cases) {
        AansFolder f;
        auto model = layeredModel(f);
        auto volume = std::make_shared<InterpSegy3D>(10.0, 20.0, 10.0);
        // The samples hold 50, yet the slowness expected below is 10 and not 1000 / 50 = 20. That
        // is the slowness of velocity 100, the same as the value 2 leads to in the next test.
        auto samples = std::make_shared<Array_Float_1D>(40);
        samples->fill(50.0f);
        // The traces run along northing 2020, while the column checked is at 2010, so its values
        // come from interpolation and not from a trace at the same place.
        for (int32_t i = 0; i < 6; ++i) volume->add_trace(samples, nodeX(i), 2020.0, 200.0, 10.0);
        printed([&] { EXPECT_TRUE(Tools_AANS::interpSegy3D(model, Hdr::Velocity, volume, c.above, c.below, 0.0)); });
        for (int32_t k = 0; k < 11; ++k) {
            const bool changed = k >= c.firstChanged && k <= c.lastChanged;
            EXPECT_NEAR(at(*model, Hdr::Slowness, 3, 1, k), changed ? 10.0f : 1000.0f / layerVelocity(k), 1e-5f)
                << c.above << c.below << " " << k;
        }
        EXPECT_GT(model->grid_get("InterpFold")->get(3, 1), 0.0f);
        EXPECT_GT(model->grid_get("InterpWeight")->get(3, 1), 0.0f);
        // The fold is written for covered nodes only; elsewhere the grid keeps 0.
        EXPECT_EQ(model->grid_get("InterpFold")->get(5, 1), 0.0f);  // not covered
    }
}

TEST(ToolsAansInterpolation, EmptyPointInterpolatorWritesItsDefault)
{
    AansFolder f;
    auto model = layeredModel(f);
    // No point is added, so each node gets the interpolator's default of 2. "Attr" stores it as it
    // is, while the velocity is turned into a slowness of 10.
    auto points = std::make_shared<Interpolator3D>(10.0, 10.0, 10.0);
    printed([&] { EXPECT_TRUE(Tools_AANS::interpolate3D(model, "Attr", points, true, true, 0.0)); });
    printed([&] { EXPECT_TRUE(Tools_AANS::interpolate3D(model, Hdr::Velocity, points, true, true, 0.0)); });
    EXPECT_EQ(at(*model, "Attr", 2, 2, 7), 2.0f);
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, 7), 10.0f);
    EXPECT_EQ(f.open()->threeD_Get("Attr")->value(2, 2, 7), 2.0f);  // saved
}

TEST(ToolsAansInterpolation, DelayTimeLayers)
{
    AansFolder f;
    auto model = layeredModel(f);
    const auto before = allOf(*model, Hdr::Slowness);
    // One row per grid node with the same two layers, 500 above elevation 65 and 2500 below. 65
    // lies between the nodes at 70 and 60, so no node sits on the boundary.
    const auto table = [](const std::string& name) {
        auto t = std::make_shared<Table>(name, 0);
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j) {
                const auto r = static_cast<uint64_t>(t->addRow());
                t->putDouble(r, t->column_add(Hdr::Easting, ColumnType::Double), nodeX(i));
                t->putDouble(r, t->column_add(Hdr::Northing, ColumnType::Double), nodeY(j));
                t->putDouble(r, t->column_add("Velocity_0", ColumnType::Double), 500.0);
                t->putDouble(r, t->column_add("Velocity_1", ColumnType::Double), 2500.0);
                t->putDouble(r, t->column_add("Elevation_1", ColumnType::Double), 65.0);
            }
        return t;
    };
    auto dt = std::make_shared<Model_DT>(table("Shot"), table("Station"), model->grid(), nullptr);
    // Three calls with nothing to import: no model, no delay time model, and one whose tables hold
    // no layers. All return true and leave the slowness alone.
    EXPECT_TRUE(Tools_AANS::import_DelayTimeVelocity(nullptr, dt, 1, 0));
    EXPECT_TRUE(Tools_AANS::import_DelayTimeVelocity(model, nullptr, 1, 0));
    auto none = std::make_shared<Model_DT>(std::make_shared<Table>("Shot", 1), std::make_shared<Table>("Station", 1),
                                           model->grid(), nullptr);
    EXPECT_TRUE(Tools_AANS::import_DelayTimeVelocity(model, none, 1, 0));
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);

    printed([&] { EXPECT_TRUE(Tools_AANS::import_DelayTimeVelocity(model, dt, 1, 0)); });
    // Node 3 at 70 is still above the boundary: 1000 / 500 = 2. Node 4 at 60 is below it: 1000 /
    // 2500 = 0.4.
    for (int32_t k = 0; k < 11; ++k)  // elevation 100 - 10 k against 65
        EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, k), k <= 3 ? 2.0f : 0.4f, 1e-5f) << k;
    EXPECT_NEAR(f.open()->threeD_Get(Hdr::Slowness)->value(2, 2, 9), 0.4f, 1e-5f);
}

TEST(ToolsAansInterpolation, GapFillingThresholdsAndMarks)
{
    struct Case {
        float largest, low, high;  // the low count is marked, the high one a source
        bool edge;
    };
    // The count that separates marked nodes from sources depends on the largest count of the
    // level. It lies between 7.9 and 8.1 for a largest count of 50, and between 39 and 41 for
    // 1000, so it does not keep growing in proportion: 8 / 50 of 1000 would be 160.
    const Case cases[] = {{50, 7.9f, 8.1f, false}, {1000, 39.0f, 41.0f, false}, {1000, 39.0f, 41.0f, true}};
    for (const auto& c : cases) {
        AansFolder f;
        auto model = layeredModel(f);
        const int32_t k = 4;
        // All nodes start as sources; the lines below then change single nodes of level 4.
        setEverywhere(*model, Hdr::Count, std::vector<float>(11, c.high));
        // A value other than 0, so that the reset of Change at filled nodes can be seen.
        setEverywhere(*model, Hdr::Change, std::vector<float>(11, 5.0f));
        setAt(*model, Hdr::Count, 0, 0, k, c.largest);
        setAt(*model, Hdr::Count, 3, 3, k, c.low);
        setAt(*model, Hdr::Slowness, 3, 3, k, 9.0f);
        // Node (1, 1) keeps its high count and is marked through the grid alone, which tests the
        // second way to be filled.
        model->grid_get("Flag")->set(1, 1, 1.0f);
        setAt(*model, Hdr::Slowness, 1, 1, k, 9.0f);
        Tools_AANS::update_InterpolateUsingGrid(model, Hdr::Slowness, "Flag", 1, c.edge, 4);
        const float level = 1000.0f / layerVelocity(k);
        // The method array tells why a node was filled: 2 for a low count, 1 for the grid mark, 0
        // for a source that was left alone.
        EXPECT_EQ(at(*model, Hdr::InterpolationMethod, 3, 3, k), 2.0f);
        EXPECT_EQ(at(*model, Hdr::InterpolationMethod, 1, 1, k), 1.0f);
        EXPECT_EQ(at(*model, Hdr::InterpolationMethod, 2, 2, k), 0.0f);
        // Change is cleared where the slowness was replaced and kept at the sources.
        EXPECT_EQ(at(*model, Hdr::Change, 3, 3, k), 0.0f);
        EXPECT_EQ(at(*model, Hdr::Change, 2, 2, k), 5.0f);
        if (c.edge) {
            // The count-weighted mean of the level before the fill (the 9s count too).
            EXPECT_GT(at(*model, Hdr::Slowness, 2, 2, k), level);
            // In this mode the whole level takes one value, so the source (2, 2) loses its own and
            // equals the filled node (3, 3).
            EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, k), at(*model, Hdr::Slowness, 3, 3, k));
        } else {
            // Here only the marked nodes are filled. Their sources all hold the layer's value, so
            // both 9s must return to it while the source (2, 2) stays exactly the same.
            EXPECT_NEAR(at(*model, Hdr::Slowness, 3, 3, k), level, 1e-5f);
            EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 1, k), level, 1e-5f);
            EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, k), level);
        }
    }
}

TEST(ToolsAansInterpolation, GapFillingLeavesLevelsWithoutSourcesAndBadNames)
{
    AansFolder f;
    auto model = layeredModel(f);
    setAt(*model, Hdr::Slowness, 3, 3, 2, 9.0f);
    // Makes the grid with no node marked. The first call below then fails on the array name alone,
    // the second on the grid name.
    model->grid_get("Flag");
    const auto before = allOf(*model, Hdr::Slowness);
    EXPECT_EQ(printed([&] { Tools_AANS::update_InterpolateUsingGrid(model, "Nothing", "Flag", 1, true); }),
              "Tools_aans::update_InterpolateUsingGrid bad name Nothing\n");
    EXPECT_EQ(printed([&] { Tools_AANS::update_InterpolateUsingGrid(model, Hdr::Slowness, "NoGrid", 1, true); }),
              "Tools_aans::update_InterpolateUsingGrid bad interpName NoGrid\n");
    // A refused name must be noticed before anything is created in the model.
    EXPECT_FALSE(model->threeD_exists(Hdr::InterpolationMethod));
    // No count above 0.1 anywhere: every node is marked, none is a source.
    Tools_AANS::update_InterpolateUsingGrid(model, Hdr::Slowness, "Flag", 1, true, 2);
    EXPECT_EQ(allOf(*model, Hdr::Slowness), before);
    // The nodes are still marked as too low in count although the level could not be filled; the 9
    // planted there remains.
    EXPECT_EQ(at(*model, Hdr::InterpolationMethod, 3, 3, 2), 2.0f);
}

TEST(ToolsAansInterpolation, GapFillingOnOneAndSixteenThreads)
{
    const auto run = [](unsigned threads) {
        AansFolder f;
        auto model = layeredModel(f);
        for (int32_t i = 0; i < 5; ++i)
            for (int32_t j = 0; j < 5; ++j)
                if (aansCovered(i, j))
                    for (int32_t k = 0; k < 11; ++k) {
                        // A fixed pattern that mixes low and high counts in each level, so there
                        // are both gaps and sources: node (1, 1, 1) gets (7 + 3 + 5) % 40 = 15.
                        setAt(*model, Hdr::Count, i, j, k, static_cast<float>((i * 7 + j * 3 + k * 5) % 40));
                        setAt(*model, Hdr::Slowness, i, j, k, 0.5f + 0.01f * ((i * 3 + j + k) % 7));
                    }
        model->grid_get("Flag")->set(2, 3, 1.0f);
        Tools_AANS::update_InterpolateUsingGrid(model, Hdr::Slowness, "Flag", 1, false, threads);
        return allOf(*model, Hdr::Slowness);
    };
    // Compared exactly; dividing the levels among 16 threads may not change even the last bit.
    EXPECT_EQ(run(1), run(16));
}

TEST(ToolsAansInterpolation, PlanarHitCountOnAShallowModel)
{
    // Six depth nodes, fewer than the ten entries of the result, so the last four must stay 0 and
    // not be read from beyond the column.
    AansFolder f({{"m_nodeCountZ", "6"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}});
    auto model = f.open();
    // One number per depth node; the length has to match m_nodeCountZ above.
    setEverywhere(*model, Hdr::Count, {1.5f, 0.0f, 2.0f, 0.0f, 0.0f, 3.0f});
    std::shared_ptr<Array_I64_1D> hits;
    const auto out = printed([&] { hits = Tools_AANS::planar_hit_count(model); });
    ASSERT_EQ(hits->length, 10u);
    // 24 covered nodes; each addition is truncated (1.5 adds 1).
    const int64_t expected[10] = {24, 0, 48, 0, 0, 72, 0, 0, 0, 0};
    // The sum is cut to a whole number after every addition. Level 0 adds 1.5 at each of 24 nodes
    // and ends at 24 and not at 36; level 2 gives 24 x 2 = 48.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(hits->get(k), expected[k]) << k;
    EXPECT_NE(out.find("deep_count 24 shallow_count 48"), std::string::npos) << out;
    AansFolder g({{"m_nodeCountZ", "2"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}});
    EXPECT_EQ(Tools_AANS::planar_hit_count(g.open())->length, 10u);
}

TEST(ToolsAansInterpolation, DatumAtVelocity)
{
    struct Case {
        double velocity;
        float datum;
    };
    // Velocities 1000 + 100 k at elevations 100 - 10 k: 1450 lies half way
    // between the nodes at 60 and 50; 1000 is never reached from above.
    for (const Case c : {Case{1450.0, 55.0f}, Case{1000.0, 0.0f}}) {
        AansFolder f;
        auto model = layeredModel(f);
        // Kept outside the lambda, because printed returns the captured text and not the result of
        // the call.
        bool ok = false;
        printed([&] { ok = Tools_AANS::datum_atVelocity(model, c.velocity); });
        EXPECT_TRUE(ok);
        // 1450 is half way from 1400 at 60 to 1500 at 50, hence 55. Where the velocity is not
        // crossed on the way down, the datum is 0.
        EXPECT_NEAR(model->grid_get(Hdr::Datum_Intermediate)->get(3, 2), c.datum, 1e-3f);
        // The result goes to the grid and also to the row of both tables.
        for (const auto& t : {model->table_shot(), model->table_station()})
            EXPECT_NEAR(t->getDouble(0, t->column_index(Hdr::Datum_Intermediate, -1)), c.datum, 1e-3) << c.velocity;
        EXPECT_NEAR(f.open()->grid_get(Hdr::Datum_Intermediate)->get(1, 1), c.datum, 1e-3f);
    }
}

// ---- statics, increase and slope updates ---------------------------------------------------

TEST(ToolsAansUpdates, FromSums)
{
    struct Case {
        const char* what;
        float change, weight;
        bool apply;
        float slowness, newChange, error;
    };
    // Change / weight is a velocity ratio, held between 1 / 1.6 and 1.6. Ratio 3 becomes 1.6: the
    // slowness falls to 0.5, the velocity rises from 1250 to 2000, and Change then holds the
    // difference, 750.
    const float s = 0.8f;  // 1250 m/s
    const Case cases[] = {
        {"ratio 3 is limited to 1.6", 3.0f, 1.0f, true, s / 1.6f, 1000.0f / (s / 1.6f) - 1250.0f, 2.0f},
        {"ratio 0.2 is limited to 1 / 1.6", 0.4f, 2.0f, true, s * 1.6f, 1000.0f / (s * 1.6f) - 1250.0f, 1.0f},
        {"without applying", 3.0f, 4.0f, false, s, 0.0f, 0.5f},
        {"weight below 0.01", 3.0f, 0.005f, true, s, 0.0001f, 0.0f},
    };
    for (const auto& c : cases) {
        AansFolder f;
        auto model = f.open();
        setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, s));
        setEverywhere(*model, Hdr::Change, std::vector<float>(11, c.change));
        setEverywhere(*model, Hdr::Weight, std::vector<float>(11, c.weight));
        // The error sum is divided by the weight, so weight 4 leaves 0.5. A weight below 0.01 is
        // not divided by at all: the slowness stays, the error becomes 0 and Change a small
        // 0.0001.
        setEverywhere(*model, Hdr::Error, std::vector<float>(11, 2.0f));
        Tools_AANS::update_FromSums(model, 60.0, c.apply);
        EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 2, 6), c.slowness, 1e-6f) << c.what;
        EXPECT_NEAR(at(*model, Hdr::Change, 1, 2, 6), c.newChange, 1e-3f) << c.what;
        EXPECT_NEAR(at(*model, Hdr::Error, 1, 2, 6), c.error, 1e-6f) << c.what;
    }
}

TEST(ToolsAansUpdates, ForceIncrease)
{
    AansFolder f;
    auto model = f.open();
    std::vector<float> column = layeredColumn(11);
    // Velocities 2000, 1800 and 2500 at the top: a drop followed by a rise, so one level has to be
    // lifted and the next must stay.
    column[0] = 1000.0f / 2000.0f;
    column[1] = 1000.0f / 1800.0f;
    column[2] = 1000.0f / 2500.0f;
    setEverywhere(*model, Hdr::Slowness, column);
    // One value that is not a number. It has to be counted and replaced by 0.5, the slowness the
    // other columns hold at that level.
    setAt(*model, Hdr::Slowness, 2, 2, 0, std::nanf(""));
    // Factor 1 asks only that velocity never falls with depth, so 1800 is raised to 2000.
    const auto out = printed([&] { Tools_AANS::update_forceIncrease(model, 1.0f, 0); });
    EXPECT_NEAR(1000.0f / at(*model, Hdr::Slowness, 1, 1, 1), 2000.0f, 1e-2f);
    EXPECT_NEAR(1000.0f / at(*model, Hdr::Slowness, 1, 1, 2), 2500.0f, 1e-2f);
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 2, 0), 0.5f);
    EXPECT_NE(out.find("Tools_aans::update_forceIncrease numFunky 1"), std::string::npos) << out;

    struct Case {
        int32_t nodes;
        float used;
    };
    // The factor is limited so that the velocity at most doubles over the column. 1.005 to the
    // power 50 is 1.28 and passes; to the power 200 it would be 2.71, so the 200th root of 2,
    // about 1.00347, is used.
    for (const Case c : {Case{50, 1.005f}, Case{200, static_cast<float>(std::exp(std::log(2.0) / 200))}}) {
        AansFolder g({{"m_nodeCountZ", std::to_string(c.nodes)}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "1"}});
        auto m = g.open();
        // A constant column makes the ratio between levels 0 and 1 equal to the factor that was
        // really applied.
        setEverywhere(*m, Hdr::Slowness, std::vector<float>(static_cast<size_t>(c.nodes), 0.5f));
        printed([&] { Tools_AANS::update_forceIncrease(m, 1.005f, 0); });
        EXPECT_NEAR(0.5f / at(*m, Hdr::Slowness, 1, 1, 1), c.used, 1e-6f) << c.nodes;
    }
}

TEST(ToolsAansUpdates, SlopeCorrectsTheFiveDeepestLevels)
{
    struct Case {
        double xd;  // the slope q, with x = d = 0 and xx = 1 per level
        float ratio;
    };
    // The correction is held within 5 percent either way: a slope of 1e-4 already reaches 1.05,
    // and -1 stops at 0.95.
    for (const Case c : {Case{0.0, 1.0f}, Case{1e-4, 1.05f}, Case{-1.0, 0.95f}}) {
        AansFolder f;
        auto model = layeredModel(f);
        // Levels 6 to 10 are the five deepest of 11; the others get no sums and must keep a ratio
        // of 1.
        for (int32_t k = 6; k < 11; ++k) {
            // The sums are put in one cell of the decimated arrays, (0, 0), and the result is read
            // at node (3, 2), which draws on that cell.
            model->decimated_array(50, Hdr::AANS_SumW)->set(0, 0, k, 200.0f);
            model->decimated_array(50, Hdr::AANS_SumXX)->set(0, 0, k, 1.0f);
            model->decimated_array(50, Hdr::AANS_SumXD)->set(0, 0, k, static_cast<float>(c.xd));
        }
        printed([&] { Tools_AANS::update_slope(model); });
        for (int32_t k = 0; k < 11; ++k) {
            const float v = 1000.0f / at(*model, Hdr::Slowness, 3, 2, k);
            EXPECT_NEAR(v / layerVelocity(k), k >= 6 ? c.ratio : 1.0f, 1e-5f) << c.xd << " " << k;
        }
        EXPECT_EQ(at(*model, "TestFold", 3, 2, 7), 200.0f);
    }
    // Four levels are fewer than the five the correction needs, so the call returns without
    // printing.
    AansFolder shallow({{"m_nodeCountZ", "4"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}});
    auto model = shallow.open();
    EXPECT_EQ(printed([&] { Tools_AANS::update_slope(model); }), "");
}

TEST(ToolsAansUpdates, WarpBottomNodeAndMinimumByDepth)
{
    AansFolder f({{"m_nodeCountZ", "101"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "1"}});
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(101, 1.0f));
    // No counts are set yet, so this call must leave the slowness alone. Once they are, the same
    // arguments act as percentages of velocity: -1.5 at the bottom and 0.75 at the top.
    printed([&] { Tools_AANS::vertical_warp(model, -1.5, 0.75); });
    EXPECT_EQ(at(*model, Hdr::Slowness, 1, 1, 0), 1.0f);  // no deep hits
    setEverywhere(*model, Hdr::Count, std::vector<float>(101, 1.0f));
    printed([&] { Tools_AANS::vertical_warp(model, -1.5, 0.75); });
    EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 1, 0), 1.0f / 1.0075f, 1e-6f);
    EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 1, 100), 1.0f / 0.985f, 1e-6f);

    // The warp has just made levels 99 and 100 different, so the copy of level 99 into the bottom
    // node can be seen.
    Tools_AANS::update_BottomNode(model);
    EXPECT_NEAR(at(*model, Hdr::Slowness, 1, 1, 100), at(*model, Hdr::Slowness, 1, 1, 99), 1e-7f);

    // Surface 50: depth d at node k = 50 - (100 - k) ... node k lies k - 50 below it.
    struct Case {
        double d0, m0, d1, m1;
        int32_t level;
        float minimum;
    };
    // The minimum goes linearly from m0 at depth d0 to m1 at d1 and stays constant outside. Node
    // 100 at depth 50 gets 0.05 + 0.05 x 50 / 100 = 0.075, node 95 at depth 45 is past 40 and gets
    // 0.1. In the last case both depths are 20, where a ramp would divide by zero; the deeper
    // value applies.
    const Case cases[] = {{0, 0.05, 100, 0.1, 100, 0.075f},
                          {0, 0.05, 40, 0.1, 95, 0.1f},
                          {0, 0.05, 100, 0.1, 20, 0.05f},
                          {20, 0.05, 20, 0.1, 70, 0.1f}};
    for (const auto& c : cases) {
        // Back to 0 before each case, since a minimum only raises values and an earlier case would
        // hide a lower one.
        setEverywhere(*model, "VTI_Epsilon", std::vector<float>(101, 0.0f));
        Tools_AANS::update_MinimumByDepth(model, "VTI_Epsilon", c.d0, c.m0, c.d1, c.m1);
        EXPECT_NEAR(at(*model, "VTI_Epsilon", 2, 2, c.level), c.minimum, 1e-6f) << c.level;
    }
    // A single depth node leaves no second level to scale or copy from; the calls only have to
    // return.
    AansFolder one({{"m_nodeCountZ", "1"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "1"}});
    auto m1 = one.open();
    printed([&] {
        Tools_AANS::vertical_warp(m1, 1, 1);
        Tools_AANS::update_BottomNode(m1);
    });
}

TEST(ToolsAansUpdates, VerticalProfilesCollection)
{
    AansFolder f;
    auto model = layeredModel(f);
    setEverywhere(*model, Hdr::Weight, std::vector<float>(11, 3.0f));
    // 100 samples per profile on a lattice spaced 500. The model is just 50 wide, so a single
    // lattice point, its origin, falls into it.
    VELMORA_SETUP(Tools_AANS::verticalProfiles_save(model, "H500", 100, 500));
    VerticalProfile_Collection read("", RootPath(), 0, 0);
    ASSERT_TRUE(read.load(VelmoraAppData::root_path_of(f.file("VerticalProfiles/H500"))));
    ASSERT_EQ(read.m_locations.size(), 1u);
    const auto& location = read.m_locations[0];
    EXPECT_EQ(location->m_x, 1000.0);
    EXPECT_EQ(location->m_y, 2000.0);
    EXPECT_EQ(location->m_arrays.count(Hdr::Count), 0u);
    // The profile starts at the surface, elevation 50, where the velocity is 1500, and its last
    // sample, number 99, has reached the 2000 of the deepest level.
    EXPECT_NEAR(location->m_arrays.at(Hdr::Elevation)->get(0), 50.0f, 1e-4f);
    EXPECT_NEAR(location->m_arrays.at(Hdr::Velocity)->get(0), 1500.0f, 1e-2f);
    EXPECT_NEAR(location->m_arrays.at(Hdr::Velocity)->get(99), 2000.0f, 1e-2f);
    EXPECT_EQ(location->m_arrays.at(Hdr::Weight)->get(50), 3.0f);

    // The lattice misses the model: still saved, empty.
    model->table_shot()->putDouble(0, model->table_shot()->column_index(Hdr::Easting, -1), 9000.0);
    // With both rows moved to easting 9000 the lattice, which follows the shots and stations, no
    // longer meets the model.
    model->table_station()->putDouble(0, model->table_station()->column_index(Hdr::Easting, -1), 9000.0);
    VELMORA_SETUP(Tools_AANS::verticalProfiles_save(model, "H_2000_Iter_3", 10, 2000));
    VerticalProfile_Collection empty("", RootPath(), 0, 0);
    EXPECT_TRUE(empty.load(VelmoraAppData::root_path_of(f.file("VerticalProfiles/H_2000_Iter_3"))));
    EXPECT_TRUE(empty.m_locations.empty());

    Reports reports;
    // The name becomes a folder below VerticalProfiles. A parent step, a path of two parts and an
    // empty name are each refused with one report, and no folder may be left behind.
    for (const char* bad : {"..", "a/b", ""}) EXPECT_FALSE(Tools_AANS::verticalProfiles_save(model, bad, 10, 500));
    EXPECT_EQ(reports.messages().size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.file("a"))));
}

namespace {

// "key value" of the first line holding `head`.
double printedValue(const std::string& out, const std::string& head, const std::string& key)
{
    // Gives NAN if the head or the key is missing. Comparisons with NAN are false, so a line that
    // was not printed makes the checks below fail.
    const auto line = out.find(head);
    if (line == std::string::npos) return NAN;
    const auto at = out.find(" " + key + " ", line);
    // The key is searched with a space on either side, so a longer word that contains it does not
    // match; the 2 skips those two spaces.
    return at == std::string::npos ? NAN : std::stod(out.substr(at + key.size() + 2));
}

// Adds the "Stat" column if needed, but looks the elevation up, so the table must already have
// that column, as those from aansTable do.
void setStatic(const std::shared_ptr<Table>& t, double value, double elevation = 50.0)
{
    t->putDouble(0, t->column_add("Stat", ColumnType::Double), value);
    t->putDouble(0, t->column_index(Hdr::Elevation, -1), elevation);
}

}  // namespace

TEST(ToolsAansUpdates, UsingStaticsTargetTime)
{
    struct Case {
        double shot, station;
        bool removeAverage;
        double ratio;  // TN / TC
    };
    // With the average removed, two equal statics of 10 become 0 and the target time equals the
    // present one. Without that, statics of 99 and -99 ask for more than is allowed, and the ratio
    // stops at 1.6 and 0.6.
    const Case cases[] = {{10.0, 10.0, true, 1.0}, {99.0, 99.0, false, 1.6}, {-99.0, -99.0, false, 0.6}};
    for (const auto& c : cases) {
        AansFolder f;
        auto model = layeredModel(f);
        const auto shots = Tarnwick::Test::aansTable("Shot", 1);
        const auto stations = Tarnwick::Test::aansTable("Station", 2);
        setStatic(shots, c.shot);
        setStatic(stations, c.station);
        const auto out = printed([&] {
            Tools_AANS::update_UsingStatics(model, 1.0, "Stat", shots, stations, 100, 100, 0, c.removeAverage, 300,
                                            20000);
        });
        const double tc = printedValue(out, "update_UsingStatics_Depth  A", "TC");
        const double tn = printedValue(out, "update_UsingStatics_Depth  A", "TN");
        // Makes sure that a real travel time was printed before it is used as a divisor.
        EXPECT_GT(tc, 30.0) << out;
        EXPECT_NEAR(tn / tc, c.ratio, 1e-4) << out;
        // With ratio 1 nothing should change, but the column is rebuilt from samples, so it
        // follows the layers within 2e-3 and not exactly.
        if (c.ratio == 1.0) {
            // A = 1: below the surface the rebuilt column follows the model.
            for (int32_t k = 6; k < 11; ++k)
                EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, k), 1000.0f / layerVelocity(k), 2e-3f) << k;
        }
    }
}

TEST(ToolsAansUpdates, UsingStaticsReportsOnceAndRefusesABadSpacing)
{
    AansFolder f;
    auto model = layeredModel(f);
    const auto shots = Tarnwick::Test::aansTable("Shot", 1);
    const auto stations = Tarnwick::Test::aansTable("Station", 2);
    // Elevation 500 is far above the model's top at 100, so both rows are bad and must be counted
    // in one message.
    setStatic(shots, 0.0, 500.0);
    setStatic(stations, 0.0, 500.0);
    {
        Reports reports;
        const auto out = printed([&] {
            Tools_AANS::update_UsingStatics(model, 1.0, "Stat", shots, stations, 100, 25, 2, true, 800, 20000);
        });
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("bad z: 2 rows"));
        EXPECT_TRUE(reports.lines()[0].find("data/AANS/tools_aans") != std::string::npos);
        EXPECT_EQ(out.find("nan"), std::string::npos) << out;
        // The last two arguments, 800 and 20000, bound the velocity, so the slowness must stay
        // between 0.05 and 1.25; the small margin allows for float rounding.
        for (float v : allOf(*model, Hdr::Slowness)) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 1000.0f / 20000.0f - 1e-6f);
            EXPECT_LE(v, 1000.0f / 800.0f + 1e-6f);
        }
    }
    // An update depth below the model is sampled on the repeated deepest value.
    printed([&] {
        Tools_AANS::update_UsingStatics(model, 1.0, "Stat", shots, stations, 20000, 25, 2, true, 800, 20000);
    });
    for (float v : allOf(*model, Hdr::Slowness)) EXPECT_TRUE(std::isfinite(v));

    // A depth spacing of 0 would be divided by, so the call has to stop before any column is
    // computed: one report, no line for a depth and an unchanged array.
    AansFolder flat({{"m_nodeCountZ", "11"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "0"}});
    auto bad = flat.open();
    setEverywhere(*bad, Hdr::Slowness, layeredColumn(11));
    Reports reports;
    const auto out = printed([&] {
        Tools_AANS::update_UsingStatics(bad, 1.0, "Stat", shots, stations, 100, 25, 2, true, 800, 20000);
    });
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(out.find("update_UsingStatics_Depth"), std::string::npos) << out;
    // layeredModel(f) opens the folder again and sets the layers anew, so it is a fresh reference
    // although f's model was updated above.
    EXPECT_EQ(allOf(*bad, Hdr::Slowness), allOf(*layeredModel(f), Hdr::Slowness));
}

TEST(ToolsAansInterpolation, BlendThreadsShareTheNodesAndKeepTheDeepOnes)
{
    AansFolder f;
    auto model = layeredModel(f);
    // The records below hold bare pointers to this array and this grid, so the two shared pointers
    // must stay alive until the last run.
    auto slowness = model->threeD_Get(Hdr::Slowness);
    auto elevation = model->grid_get(Hdr::Elevation);
    // Without profiles the collection answers 3000; in feet (factor 2) the
    // slowness becomes 1000 / (3000 x 2) above 25 below the surface.
    auto swi = std::make_shared<SWI_Inversion_Results_Collection>(3);
    std::vector<AANS_BlendSWI_Thread> records(2);
    for (int32_t t = 0; t < 2; ++t) {
        auto& r = records[static_cast<size_t>(t)];
        r.m_model = model;
        r.m_index = t;
        r.m_count = 2;
        r.m_lengthFactor = 2.0;
        r.m_depthLimit = 25.0;
        // Each record gets its own copy of the profiles and of the grid; only the slowness and the
        // elevation are shared.
        r.m_swi = swi->clone();
        r.m_grid = std::make_shared<ModelGrid>(*model->grid());
        r.m_slowness = slowness.get();
        r.m_elevation = elevation.get();
    }
    // run() is called directly, one record after the other, without starting a thread. The nodes
    // of the second share can thus be seen unchanged after the first.
    printed([&] { records[0].run(); });
    EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 2, 0), 1000.0f / 6000.0f, 1e-6f);  // (i + j) even
    EXPECT_EQ(at(*model, Hdr::Slowness, 2, 1, 0), 1000.0f / layerVelocity(0));  // the other thread's
    records[1].run();
    // Node 7 at depth 20 is within the limit of 25 and takes 1000 / 6000 = 0.1667; node 8 at depth
    // 30 is below it and keeps its layer value.
    for (int32_t k = 0; k < 11; ++k)  // depth 10 k - 50 against 25
        EXPECT_NEAR(at(*model, Hdr::Slowness, 2, 1, k), k <= 7 ? 1000.0f / 6000.0f : 1000.0f / layerVelocity(k), 1e-6f)
            << k;
}
