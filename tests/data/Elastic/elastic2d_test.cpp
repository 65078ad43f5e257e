/*
 * Exercises a two-dimensional elastic wave model, its layered velocity definition and its worker
 * pool against values worked out by hand. A typical run fills the vs array, derives vp from it by
 * Poisson's ratio and steps the model in time. The wavefield is then read back from named arrays
 * and the recorded traces from named gathers. Order matters: vp is derived after vs is filled, and
 * a time step that is to follow a new vp needs set_recording afterwards. Bad input is checked
 * through collected report messages, and two helpers supply a small model and a copy of one
 * trace's samples.
 */
#include "data/Elastic/elastic2d.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

// Values between nodes are interpolated linearly over depth, which is column 0. Depth 20 lies
// halfway between the nodes at 10 and 30, so column 1 gives (200 + 600) / 2 = 400.
TEST(Elastic2DNodeDefinition, ValueAtDepth)
{
    // Nodes at depths 0, 10 and 30 with vp 100, 200, 600.
    Elastic2D_NodeDefinition d(3);
    const double depths[] = {0.0, 10.0, 30.0};
    const double vps[] = {100.0, 200.0, 600.0};
    for (int i = 0; i < 3; ++i) {
        d.nodes[i]->value[0] = depths[i];
        d.nodes[i]->value[1] = vps[i];
        d.nodes[i]->value[3] = 2000.0 + i;
    }
    struct Case {
        int column;
        double depth;
        double value;
    };
    // The first case tells the shallow shortcut from interpolation, which would give 100 + 100 *
    // 0.05 / 10 = 100.5. Column 0 interpolates depth against itself and so returns the depth asked
    // for.
    const Case cases[] = {
        {1, 0.05, 100.0},  // above 0.1: the first node
        {1, 5.0, 150.0},   {1, 10.0, 200.0}, {1, 20.0, 400.0},
        {1, 30.0, 600.0},  // at the last depth
        {1, 99.0, 600.0},  // beyond it
        {0, 25.0, 25.0},   {3, 20.0, 2001.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(d.value_at_depth(c.column, c.depth), c.value) << c.column << " " << c.depth;

    // The collector is created after the valid lookups, so the two lines counted below belong to
    // the two columns out of range. Each of those lookups falls back to 1.0.
    const Reports reports;
    EXPECT_DOUBLE_EQ(d.value_at_depth(4, 5.0), 1.0);
    EXPECT_DOUBLE_EQ(d.value_at_depth(-1, 5.0), 1.0);
    ASSERT_EQ(reports.lines().size(), 2u);
    EXPECT_NE(reports.lines()[0].find("FILE data/Elastic/elastic2d "), std::string::npos);
    EXPECT_NE(reports.lines()[0].find("MESSAGE att"), std::string::npos);
}

// ---- the finite-difference model -------------------------------------------------

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// A small model: W 40, H 20, B 10, dx 1, receivers every 2, 20 Hz, vp at
// most 1000, 0.2 s at 4 ms.
std::unique_ptr<Elastic2D> smallModel(int32_t threads)
{
    auto m = std::make_unique<Elastic2D>(40.0, 20.0, 10.0, 1.0, 2.0, 20.0, 1000.0, 0.2, 0.004, 0.3, 1.0);
    m->thread_count = threads;
    m->task_count = 6;
    m->fillArray("e2d_vs", 500.0);
    // Must follow the fill of vs, since vp is computed from it: 500 * sqrt(1.4 / 0.4) is about
    // 935, which stays under the limit of 1000 given to the constructor.
    m->applyPoissonRatio(0.3);
    return m;
}

std::vector<float> samplesOf(const std::shared_ptr<Gather>& g, int32_t t)
{
    const auto s = g->getTrace(t, false)->getSamples();
    // Returns a copy, so a result taken earlier does not change when the model steps on or is
    // reset.
    return std::vector<float>(s->m_data, s->m_data + s->length);
}

}  // namespace

TEST(Elastic2D, GeometryAndReceiverSpacing)
{
    struct Case {
        double spacing;
        int32_t u;
        int32_t nr;
    };
    // The receiver spacing is turned into a whole number of cells, at least 1 here: 2.6 gives 3
    // and 0.5 gives 1. The expected nr is the width of 100 cells divided by that number and
    // rounded down, so 3 gives 33.
    for (const Case& c : {Case{0.5, 1, 100}, Case{2.6, 3, 33}, Case{1.0, 1, 100}}) {
        SCOPED_TRACE(c.spacing);
        Elastic2D m(100.0, 50.0, 20.0, 1.0, c.spacing, 12.0, 1000.0, 1.0, 0.004, 0.3, 1.0);
        EXPECT_EQ(m.nx, 181);
        // 71 is the 51 model rows (depths 0 to 50) plus 20 rows for the border of 20 at the
        // bottom.
        EXPECT_EQ(m.nz, 71);
        EXPECT_EQ(m.nz_model, 51);
        EXPECT_EQ(m.Nt, 21);
        EXPECT_EQ(m.xs, 42);
        EXPECT_EQ(m.u, c.u);
        EXPECT_EQ(m.nr, c.nr);
        EXPECT_EQ(m.ns, 250);
    }
    // A grid beyond memory becomes an inert model whose steps are refused.
    Reports reports;
    // At this spacing the grid would need about 2,000,000 by 200,000 cells for each array. The
    // constructor reports that and falls back to a tiny grid, and the two calls that follow add
    // just one more message between them.
    Elastic2D huge(1e6, 1e5, 10.0, 0.5, 0.3);
    EXPECT_EQ(huge.nx, 1);
    huge.set_recording(1.0, 12.0, 0.1, 0.004, 1.0);
    huge.step(0.01);
    EXPECT_EQ(huge.n, 0);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"grid too large", "grid too small"}));

    // The short constructor sets up the same grid but no gathers; these appear once a recording is
    // set.
    Elastic2D shortForm(100.0, 50.0, 20.0, 1.0, 0.3);
    EXPECT_EQ(shortForm.nx, 181);
    EXPECT_EQ(shortForm.nz, 71);
    EXPECT_TRUE(shortForm.gathers().empty());
    EXPECT_DOUBLE_EQ(shortForm.t0, 0.1);
}

TEST(Elastic2D, NewModelVelocitiesAndPoissonClamp)
{
    Elastic2D m(100.0, 50.0, 20.0, 1.0, 0.3);
    EXPECT_EQ(m.arrays().size(), 28u);
    EXPECT_EQ(m.names().size(), 28u);
    EXPECT_DOUBLE_EQ(m.array("e2d_vs")->get(7, 9), 1000.0);
    // vp is vs * sqrt(2 (1 - nu) / (1 - 2 nu)), so 1000 * sqrt(1.4 / 0.4) = 1870.829 for a ratio
    // of 0.3.
    EXPECT_NEAR(m.array("e2d_vp")->get(7, 9), 1870.829, 1e-3);
    EXPECT_DOUBLE_EQ(m.array("e2d_rho")->get(7, 9), 2000.0);
    EXPECT_DOUBLE_EQ(m.array("e2d_mu")->get(0, 0), 2000.0 * 1000.0 * 1000.0);
    const double vp = m.array("e2d_vp")->get(0, 0);
    EXPECT_NEAR(m.array("e2d_lu")->get(0, 0), 2000.0 * vp * vp, 1e-3);

    struct Case {
        double nu;
        double clamped;
        double ratio;
    };
    // A ratio of 0.5 would make the divisor 1 - 2 nu zero, hence the upper bound. At 0.49999 the
    // quotient is 2 * 0.50001 / 0.00002 = 50001. Negative ratios are raised to 0, which gives
    // sqrt(2).
    for (const Case& c : {Case{0.5, 0.49999, std::sqrt(50001.0)}, Case{0.7, 0.49999, std::sqrt(50001.0)}, Case{-0.2, 0.0, std::sqrt(2.0)},
                          Case{0.25, 0.25, std::sqrt(3.0)}}) {
        SCOPED_TRACE(c.nu);
        m.applyPoissonRatio(c.nu);
        EXPECT_DOUBLE_EQ(m.nu, c.clamped);
        EXPECT_NEAR(m.array("e2d_vp")->get(3, 3) / 1000.0, c.ratio, 1e-4);
    }
}

TEST(Elastic2D, TimeStepFollowsTheStabilityRule)
{
    Elastic2D m(100.0, 50.0, 20.0, 1.0, 1.0, 12.0, 1000.0, 1.0, 0.004, 0.3, 1.0);
    EXPECT_EQ(m.E, 9);
    // The step is the sample interval of 0.004 divided by a whole number, so recorded sample times
    // fall on whole steps.
    EXPECT_DOUBLE_EQ(m.dt, 0.004 / 9);
    // A changed vp keeps the constructor's dt until the recording is set again.
    m.fillArray("e2d_vp", 1000.0);
    EXPECT_EQ(m.E, 9);
    m.set_recording(1.0, 12.0, 1.0, 0.004, 1.0);
    EXPECT_EQ(m.E, 12);
    EXPECT_DOUBLE_EQ(m.dt, 0.004 / 12);
    // The extra 0.1 is the time of the wavelet peak at 12 Hz, which comes on top of the 1.0 s of
    // recording.
    EXPECT_EQ(m.L, static_cast<int32_t>((1.0 + 0.1) / (0.004 / 12)));
}

TEST(Elastic2D, TaperFadesTowardsSidesAndBottomOnly)
{
    Elastic2D m(100.0, 50.0, 20.0, 1.0, 0.3);
    const auto t = m.array("e2d_taper");
    // A is chosen so that exp(-A * 21 * 21) = 0.75, the value at the left edge. The right edge
    // lies only 20 cells into its border, so it is slightly weaker at about 0.770. In a bottom
    // corner the side and bottom factors multiply: 0.75 * 0.770 is about 0.578.
    const double A = -std::log(0.75) / (21.0 * 21.0);
    EXPECT_NEAR(t->get(0, 0), 0.75, 1e-12);
    EXPECT_NEAR(t->get(m.nx - 1, 0), std::exp(-A * 20.0 * 20.0), 1e-12);
    EXPECT_DOUBLE_EQ(t->get(m.nx / 2, 0), 1.0);
    // Row 71 - 21 = 50 is the last row of the model itself and is still untouched; fading starts
    // in the row below.
    EXPECT_DOUBLE_EQ(t->get(m.nx / 2, m.nz - m.Nt), 1.0);
    EXPECT_LT(t->get(m.nx / 2, m.nz - 1), 1.0);
    EXPECT_NEAR(t->get(0, m.nz - 1), std::exp(-A * (21.0 * 21.0 + 20.0 * 20.0)), 1e-12);
}

TEST(Elastic2D, RecordedGathersAndTheirTraces)
{
    Elastic2D m(100.0, 50.0, 20.0, 1.0, 2.0, 12.0, 1000.0, 1.0, 0.004, 0.3, 0.5);
    std::set<std::string> names;
    for (const auto& g : m.gathers()) names.insert(g.first);
    EXPECT_EQ(names, (std::set<std::string>{"e2d_vx", "e2d_vz", "e2d_txx", "e2d_tzz", "e2d_txz", "e2d_sum_vx",
                                            "e2d_sum_vz"}));
    const auto g = m.gather("e2d_vz");
    ASSERT_EQ(g->traceCount(), m.nr);
    // The gather holds its interval in milliseconds, while the constructor takes it in seconds.
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 4.0f);
    // Receivers count from 1 and traces from 0, so receiver 1 is trace 0 and already stands one
    // spacing away from xs. The 0.5 in the offset is the constructor's last argument, which scales
    // grid distance to header units.
    for (int32_t i : {1, 7, m.nr}) {
        EXPECT_EQ(g->getHeaderInt64(i - 1, "Trace", "IndexX"), m.xs + i * 2);
        EXPECT_DOUBLE_EQ(g->getHeader(i - 1, "Trace", "Offset"), i * 0.5 * 2 * 1.0);
    }
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->length, 250u);
}

TEST(Elastic2D, ThreadPoolProtocol)
{
    {
        Elastic2D_ThreadPool pool(3);
        EXPECT_EQ(pool.thread_count(), 3);
        pool.wait_for_tasks();  // nothing queued: returns at once
    }
    // The counters are declared outside the pool's scope because the tasks hold references to them
    // and may still be running while the pool is destroyed.
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<int> total{0};
    {
        Elastic2D_ThreadPool pool(0);
        EXPECT_GE(pool.thread_count(), 1);
        // The index is captured by value, since the loop variable has moved on by the time a
        // worker runs the task.
        for (int i = 0; i < 1000; ++i)
            pool.push_task([&, i] {
                runs[static_cast<size_t>(i)].fetch_add(1);
                total.fetch_add(1);
            });
        pool.wait_for_tasks();
        EXPECT_EQ(total.load(), 1000);
        // Destruction after more work waits for it and joins every worker.
        for (int i = 0; i < 50; ++i) pool.push_task([&] { total.fetch_add(1); });
    }
    EXPECT_EQ(total.load(), 1050);
    // The total alone would miss one task run twice and another dropped, so each task's own count
    // is checked too.
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
}

TEST(Elastic2D, PoolSizeDoesNotChangeTheResult)
{
    auto one = smallModel(1);
    auto eight = smallModel(8);
    // The extra half step guards against rounding: 200 * dt divided by dt could come out just
    // under 200 and lose a step.
    one->step(200 * one->dt + one->dt / 2);
    eight->step(200 * eight->dt + eight->dt / 2);
    EXPECT_EQ(one->n, 200);
    bool moved = false;
    for (const std::string& name : one->names()) {
        const auto a = one->array(name);
        const auto b = eight->array(name);
        for (int32_t x = 0; x < one->nx; ++x)
            for (int32_t z = 0; z < one->nz; ++z) {
                // Compared for exact equality. Both models split the work into 6 tasks and differ
                // only in threads, so any difference means that a result depends on the order in
                // which tasks run.
                ASSERT_EQ(a->m_data[x][z], b->m_data[x][z]) << name << " " << x << " " << z;
                moved = moved || (name == "e2d_vz" && a->m_data[x][z] != 0.0);
            }
    }
    // Without this, two fields that stayed at zero would pass as equal.
    EXPECT_TRUE(moved);
    EXPECT_EQ(samplesOf(one->gather("e2d_vz"), 3), samplesOf(eight->gather("e2d_vz"), 3));
}

TEST(Elastic2D, RecordingStartsAtThePeakAndStopsAfterTheRecord)
{
    auto m = smallModel(2);
    // Before the wavelet peak nothing is recorded.
    m->step(m->t0 * 0.9);
    EXPECT_EQ(m->k, 0);
    for (float v : samplesOf(m->gather("e2d_txx"), 2)) ASSERT_EQ(v, 0.0f);
    EXPECT_GT(m->array("e2d_txx")->max(), 0.0);
    // Stepping on well past the record fills exactly ns samples.
    m->step(0.6);
    EXPECT_EQ(m->k, m->ns);
    const auto s = samplesOf(m->gather("e2d_vz"), 2);
    EXPECT_NE(s[static_cast<size_t>(m->ns) - 1], 0.0f);
    // A duration below dt only rebuilds the tasks.
    const int32_t n = m->n;
    m->step(m->dt * 0.5);
    EXPECT_EQ(m->n, n);
    EXPECT_EQ(m->tasks.size(), 6u);

    // The reset clears wavefields, sums and recorded samples but keeps the material arrays, as the
    // vs value at the end shows.
    m->resetWavefield();
    EXPECT_EQ(m->n, 0);
    EXPECT_EQ(m->k, 0);
    EXPECT_EQ(m->array("e2d_vz")->max(), 0.0);
    EXPECT_EQ(m->array("e2d_sum_vx")->min(), 0.0);
    for (float v : samplesOf(m->gather("e2d_vz"), 2)) ASSERT_EQ(v, 0.0f);
    EXPECT_DOUBLE_EQ(m->array("e2d_vs")->get(4, 4), 500.0);
}

// Receivers off the grid are skipped with one report per step call; a gather
// named after no array records nothing and makes no array.
TEST(Elastic2D, BadReceiversAndUnknownGathersAreSkipped)
{
    auto m = smallModel(2);
    const auto g = m->gather("e2d_vz");
    const int32_t h = g->headerIndex("Trace", "IndexX");
    // Recording takes receiver positions from the trace headers, so editing them is enough to move
    // a receiver past the right or the left edge.
    g->getTrace(0, false)->setHeaderInt(h, m->nx + 5);
    g->getTrace(1, false)->setHeaderInt(h, -3);
    const auto unknown = m->gather("not_an_array");
    ASSERT_EQ(unknown->traceCount(), m->nr);

    Reports reports;
    m->step(m->t0 + 30 * m->dt);
    EXPECT_GT(m->k, 1);
    // Two bad receivers over several recorded samples still give a single message, because the
    // report is made once per step call.
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad index"});
    EXPECT_EQ(m->arrays().size(), 28u);
    for (float v : samplesOf(unknown, 3)) ASSERT_EQ(v, 0.0f);
    for (float v : samplesOf(g, 0)) ASSERT_EQ(v, 0.0f);
    // The traces on the grid still record.
    bool recorded = false;
    for (float v : samplesOf(g, 5)) recorded = recorded || v != 0.0f;
    EXPECT_TRUE(recorded);
}

TEST(Elastic2D, HistoryGatherForDispersion)
{
    Elastic2D m(40.0, 20.0, 10.0, 1.0, 0.3);
    m.task_count = 4;
    m.thread_count = 2;
    m.fillArray("e2d_vp", 1000.0);
    // Called after vp is filled, because the time step is worked out from the vp present at this
    // moment.
    m.set_recording(2.0, 20.0, 0.1, 0.004, 1.0);
    ASSERT_EQ(m.L, static_cast<int32_t>((0.1 + 0.06) / m.dt));
    m.run();
    EXPECT_EQ(m.n, static_cast<int32_t>(std::floor((m.T_run + m.t0) / m.dt)));
    const auto history = m.history_array("e2d_vz");
    ASSERT_EQ(history->length1, m.nx);
    ASSERT_EQ(history->length2, m.L);

    double spacing = 4.0;
    double interval = 0.002;
    std::vector<std::shared_ptr<EA_Trace>> traces;
    const auto a = m.extract_history_gather("e2d_vz", 0.0, 20.0, spacing, 0.0, 1.0, interval, traces);
    ASSERT_NE(a, nullptr);
    EXPECT_DOUBLE_EQ(spacing, 4.0);
    // The requested interval is rounded to a whole number of steps, and the value handed back must
    // match it. With dt = 0.004 / 12, for example, 0.002 / dt + 0.5 = 6.5 is cut to 6 steps.
    const int32_t mStep = static_cast<int32_t>(0.002 / m.dt + 0.5);
    EXPECT_DOUBLE_EQ(interval, mStep * m.dt);
    // Columns 0, 4, 8, ... with offsets (x - 22) in [0, 20]: 24 .. 40.
    ASSERT_EQ(a->length1, 5);
    ASSERT_EQ(traces.size(), 5u);
    EXPECT_DOUBLE_EQ(traces[0]->offset, 2.0);
    EXPECT_DOUBLE_EQ(traces[4]->offset, 18.0);
    const int32_t K = static_cast<int32_t>((m.T_run - m.dt) / (mStep * m.dt));
    ASSERT_EQ(a->length2, K);
    // Sample 0 is the first history step at or after the wavelet peak.
    const int32_t first = static_cast<int32_t>(std::ceil(m.t0 / m.dt / mStep - 1e-9)) * mStep;
    // Row 1 of the result is grid column 28, the second one in range.
    EXPECT_FLOAT_EQ(a->m_data[1][0], static_cast<float>(history->m_data[28][first]));
    EXPECT_FLOAT_EQ(a->m_data[1][3], static_cast<float>(history->m_data[28][first + 3 * mStep]));
    EXPECT_FLOAT_EQ(traces[1]->samples->m_data[3], a->m_data[1][3]);

    // No column in range: nothing.
    traces.clear();
    EXPECT_EQ(m.extract_history_gather("e2d_vz", 500.0, 600.0, spacing, 0.0, 1.0, interval, traces), nullptr);
    EXPECT_TRUE(traces.empty());
}

TEST(Elastic2D, VelocitiesFromANodeDefinition)
{
    Elastic2D m(40.0, 20.0, 10.0, 1.0, 0.25);
    auto def = std::make_shared<Elastic2D_NodeDefinition>(2);
    def->nodes[0]->value[0] = 0.0;
    def->nodes[0]->value[2] = 400.0;
    def->nodes[1]->value[0] = 20.0;
    def->nodes[1]->value[2] = 800.0;
    // A definition without nodes leaves the velocities as they were, here the initial 1000.
    m.update_velocity_using_node_definition(std::make_shared<Elastic2D_NodeDefinition>(0), 1.0);
    EXPECT_DOUBLE_EQ(m.array("e2d_vs")->get(3, 10), 1000.0);
    // Scale 2: depth 2 i, velocities halved.
    m.update_velocity_using_node_definition(def, 2.0);
    EXPECT_DOUBLE_EQ(m.array("e2d_vs")->get(3, 0), 200.0);
    // Row 5 is depth 10, halfway between the nodes at 0 and 20: (400 + 800) / 2 = 600, halved to
    // 300. Row 15 is depth 30, below the last node, and keeps that node's 800 / 2 = 400.
    EXPECT_DOUBLE_EQ(m.array("e2d_vs")->get(17, 5), (400.0 + 200.0) / 2.0);
    EXPECT_DOUBLE_EQ(m.array("e2d_vs")->get(3, 15), 400.0);
    // vp comes from the interpolated vs and the model's ratio of 0.25, not from the nodes, whose
    // vp column is not set here.
    EXPECT_NEAR(m.array("e2d_vp")->get(3, 5), 300.0 * std::sqrt(3.0), 1e-9);
    m.copy_centre_vs_profile();
    EXPECT_DOUBLE_EQ(m.vs_profile()->get(5), 300.0);
    EXPECT_GE(m.vs_profile()->length, static_cast<uint64_t>(m.nz));
}

// The one physics check: the largest vertical motion along the surface of a
// homogeneous half-space travels at the Rayleigh velocity, 0.9194 vs for
// Poisson's ratio 0.25.
TEST(Elastic2D, RayleighWaveMoveout)
{
    const double vs = 1000.0;
    Elastic2D m(400.0, 100.0, 60.0, 2.0, 2.0, 12.0, vs * std::sqrt(3.0), 1.0, 0.004, 0.25, 1.0);
    m.fillArray("e2d_vs", vs);
    m.applyPoissonRatio(0.25);
    m.run();
    const auto g = m.gather("e2d_vz");
    const auto peakTime = [&](int32_t receiver) {
        const auto s = samplesOf(g, receiver - 1);
        size_t best = 0;
        for (size_t j = 0; j < s.size(); ++j)
            if (std::fabs(s[j]) > std::fabs(s[best])) best = j;
        return best * m.si;
    };
    ASSERT_DOUBLE_EQ(g->getHeader(49, "Trace", "Offset"), 100.0);
    ASSERT_DOUBLE_EQ(g->getHeader(99, "Trace", "Offset"), 200.0);
    // Taking the difference of two peak times cancels the source delay common to both receivers.
    // At 919 the 100 units take about 0.109 s, or 27 samples of 4 ms, so one sample shifts the
    // velocity by almost 4 percent. The bounds below accept 26 to 29 samples.
    const double velocity = 100.0 / (peakTime(100) - peakTime(50));
    std::printf("moveout %g\n", velocity);
    // The farthest receiver is checked for infinities and NaN, the sign of a time step too long
    // for the grid.
    for (float v : samplesOf(g, 199)) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(velocity, 0.85 * vs);
    EXPECT_LT(velocity, 1.0 * vs);
}

// Three-point smoothing down each column: rows 0 and nz - 1 stay, every pass
// reads the values before it; fewer than 3 rows change nothing.
TEST(Elastic2DSmoothVertical, PassesOnAColumn)
{
    struct Case {
        int passes;
        std::vector<double> expected;
    };
    // The weights are 1/4, 1/2, 1/4. The first pass turns the spike of 4 into 1, 2, 1; the second
    // gives (1 + 2 * 2 + 1) / 4 = 1.5 in the middle and (0 + 2 * 1 + 2) / 4 = 1 beside it.
    for (const Case& c : {Case{1, {0, 1, 2, 1, 0}}, Case{2, {0, 1, 1.5, 1, 0}}, Case{0, {0, 0, 4, 0, 0}}}) {
        SCOPED_TRACE(c.passes);
        Elastic2D m(2.0, 2.0, 2.0, 1.0, 0.25);
        ASSERT_EQ(m.nz, 5);
        m.fillArray("e2d_vs", 0.0);
        const auto a = m.array("e2d_vs");
        a->m_data[3][2] = 4.0;
        a->m_data[7][0] = 9.0;
        // Brings the array's cached range up to date, so that the stale flag checked below must
        // come from the smoothing and not from the direct writes above.
        a->max();
        m.smoothVertical("e2d_vs", c.passes);
        for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(a->m_data[3][k], c.expected[static_cast<size_t>(k)]) << k;
        EXPECT_DOUBLE_EQ(a->m_data[7][0], 9.0);
        EXPECT_TRUE(a->minmax_stale || c.passes == 0);
    }
    Elastic2D flat(2.0, 1.0, 0.5, 1.0, 0.25);
    ASSERT_EQ(flat.nz, 2);
    flat.array("e2d_vs")->m_data[0][1] = 5.0;
    flat.smoothVertical("e2d_vs", 3);
    EXPECT_DOUBLE_EQ(flat.array("e2d_vs")->m_data[0][1], 5.0);
}

// vp from vs by the Poisson ratio, the ratio held to 0 .. 0.49999.
TEST(Elastic2DNodeDefinition, ApplyPoissonRatio)
{
    // The ratio 0.6 is held to 0.49999 and -1 to 0, giving the same factors as in the model's own
    // clamp. Column 2 of a node is vs and column 1 receives vp.
    for (const auto& [nu, factor] : std::vector<std::pair<double, double>>{
             {0.25, std::sqrt(3.0)}, {0.6, std::sqrt(2 * 0.50001 / (1 - 2 * 0.49999))}, {-1.0, std::sqrt(2.0)}}) {
        Elastic2D_NodeDefinition d(3);
        ASSERT_TRUE(d.m_matrix);
        EXPECT_TRUE(d.m_list1.empty());
        for (const auto& node : d.nodes) node->value[2] = 100.0;
        d.applyPoissonRatio(nu);
        for (const auto& node : d.nodes) EXPECT_NEAR(node->value[1], 100.0 * factor, 1e-6) << nu;
    }
}

// A reset model with a single layer: density 2000, vs layer over a half
// space, both divided by the conversion; the taper survives the reset.
TEST(Elastic2DSingleLayer, ResetAndFill)
{
    Elastic2D m(2.0, 4.0, 2.0, 1.0, 0.25);
    const double taper = m.array("e2d_taper")->get(0, 0);
    // Leaves a non-zero wavefield behind, so the zero expected after the call shows that the reset
    // took place.
    m.fillArray("e2d_vx", 3.0);
    m.setSingleLayerVs(2, 500.0, 1000.0, 2.0);
    EXPECT_EQ(m.array("e2d_vx")->get(1, 1), 0.0);
    EXPECT_EQ(m.array("e2d_taper")->get(0, 0), taper);
    EXPECT_EQ(m.array("e2d_rho")->get(3, 3), 2000.0);
    EXPECT_DOUBLE_EQ(m.array("e2d_invrho")->get(3, 3), 1.0 / 2000.0);
    // Row 1 is still in the layer, 500 / 2 = 250. The half space starts at row 2 with 1000 / 2 =
    // 500, and vp is derived from these converted values.
    EXPECT_EQ(m.array("e2d_vs")->get(4, 1), 250.0);
    EXPECT_EQ(m.array("e2d_vs")->get(4, 2), 500.0);
    EXPECT_NEAR(m.array("e2d_vp")->get(4, 2), 500.0 * std::sqrt(3.0), 1e-6);
    testing::internal::CaptureStdout();
    m.printRanges("lbl");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("array_2d_print_ranges  lbl e2d_vs 250 500\n"), std::string::npos) << out;
}
