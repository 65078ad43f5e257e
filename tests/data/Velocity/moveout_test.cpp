#include "data/Velocity/moveout.h"
#include "data/Velocity/semblance.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

std::shared_ptr<Array_Float_1D> filled(uint64_t n, float v)
{
    auto a = std::make_shared<Array_Float_1D>(n);
    a->fill(v);
    return a;
}

// A gather of traces with constant samples (value = the trace's index + 1
// unless given) at the offsets given.
std::shared_ptr<Gather> gatherAt(const std::vector<float>& offsets, int32_t samples, float dt,
                                 const std::vector<float>& values = {})
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, dt, samples);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (size_t i = 0; i < offsets.size(); ++i) {
        auto t = g->newTrace();
        const float v = values.empty() ? static_cast<float>(i + 1) : values[i];
        std::vector<float> x(static_cast<size_t>(samples), v);
        t->setSamples(samples, x.data(), true);
        t->m_startTime = 0.0f;
        t->m_sampleInterval = dt;
        t->setHeader(slot, offsets[i]);
    }
    return g;
}

}  // namespace

TEST(Moveout, TimesAndStretch)
{
    Moveout m(0, 4, 100);
    m.compute_v(true, 0, filled(100, 2000));
    for (int32_t i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(m.m_times->m_data[i], 4.0f * i);
    EXPECT_EQ(m.m_stretch->m_data[0], 1.0f) << "sample 0 copies sample 1";
    EXPECT_FLOAT_EQ(m.m_stretch->m_data[50], 1.0f);

    // Offset 1000 at 2000 units/s: 500 ms of moveout at t0 = 0.
    auto v = filled(100, 2000);
    v->m_data[10] = 0.5f;
    m.compute_v(true, 1000, v);
    EXPECT_FLOAT_EQ(m.m_times->m_data[10], 40.0f) << "a velocity below 1 keeps t0";
    EXPECT_NEAR(m.m_times->m_data[75], 1000.0 * std::sqrt(0.25 + 0.09), 1e-3);
    EXPECT_EQ(m.m_stretch->m_data[1], 5.0f) << "at most 5";
    EXPECT_NEAR(m.m_stretch->m_data[75], std::sqrt(0.34) / 0.3, 1e-5);

    Reports reports;
    const float before = m.m_times->m_data[75];
    m.compute_v(true, 2000, nullptr);
    m.compute_v(true, 2000, filled(99, 2000));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad v", "Incorrect lengths"}));
    EXPECT_EQ(m.m_times->m_data[75], before);
}

// A 25 % mute removes every sample above the deepest whose moveout time
// reaches 1.25 t0; the others are the trace read at their moveout times.
TEST(Moveout, ApplyMutesAndCorrects)
{
    Moveout m(0, 4, 250);
    m.compute_v(true, 1000, filled(250, 2000));
    // Stretch sqrt(0.25 + t0^2) / t0 reaches 1.25 down to t0 = 2/3 s.
    const int32_t mute = m.mute_index(25);
    EXPECT_EQ(mute, 166);
    EXPECT_EQ(m.m_keep->m_data[mute], 0.0f);
    EXPECT_EQ(m.m_keep->m_data[mute + 1], 1.0f);

    // A trace whose value is its time: the corrected samples are the
    // moveout times themselves from the mute on.
    auto trace = std::make_shared<Array_Float_1D>(500);
    for (int32_t i = 0; i < 500; ++i) trace->m_data[i] = 4.0f * i;
    m.apply(trace, 0, 4, 25);
    EXPECT_EQ(m.m_muteIndex, mute);
    for (int32_t i = mute; i < 250; ++i) EXPECT_NEAR(m.m_corrected->m_data[i], m.m_times->m_data[i], 1e-3) << i;
    EXPECT_NEAR(m.m_corrected->m_data[200], 1000.0 * std::sqrt(0.89), 1e-3);
    for (int32_t i = 0; i < mute; ++i) EXPECT_EQ(m.m_corrected->m_data[i], 0.0f);

    // No stretch reaches 1000 %: nothing is muted, sample 0 still not kept.
    EXPECT_EQ(m.mute_index(1000), 0);
    EXPECT_EQ(m.m_keep->m_data[0], 0.0f);
}

// Times of the worked example: offset 1000 at 2000 on a 100 ms axis, and a
// trace whose value is its own time corrected with a 25 % mute.
TEST(Moveout, WorkedExampleWithMute)
{
    Moveout m(0, 100, 11);
    m.compute_v(true, 1000, filled(11, 2000));
    const float expected[] = {500, 509.902f, 538.516f, 583.095f, 640.312f, 707.107f,
                              781.025f, 860.233f, 943.398f, 1029.563f, 1118.034f};
    for (int32_t i = 0; i < 11; ++i) EXPECT_NEAR(m.m_times->m_data[i], expected[i], 2e-3) << i;
    auto ramp = std::make_shared<Array_Float_1D>(2000);
    for (int32_t i = 0; i < 2000; ++i) ramp->m_data[i] = static_cast<float>(i);
    m.apply(ramp, 0, 1, 25);
    EXPECT_EQ(m.m_muteIndex, 6);
    EXPECT_NEAR(m.m_corrected->m_data[6], 781.025f, 2e-3);
    EXPECT_EQ(m.m_corrected->m_data[5], 0.0f);
}

// The three anelliptic forms: eta 0 gives the hyperbolic times; a negative
// square gives time 0, which corrects to the trace's first sample; a zero
// velocity gives no finite time and a muted 0 instead of a read outside the
// trace.
TEST(Moveout, AnellipticForms)
{
    const int32_t n = 50;
    Moveout hyper(0, 20, n);
    hyper.compute_v(true, 1500, filled(n, 2500));
    struct Case {
        const char* name;
        std::function<void(Moveout&)> run;
    };
    const std::vector<Case> cases = {
        {"v function, eta function", [&](Moveout& m) { m.compute_v_eta(true, 1500, filled(n, 2500), filled(n, 0)); }},
        {"v function, one eta", [&](Moveout& m) { m.compute_v_const_eta(true, 1500, filled(n, 2500), 0); }},
        {"one v, eta function", [&](Moveout& m) { m.compute_eta(true, 1500, 2500, filled(n, 0)); }},
    };
    for (const auto& c : cases) {
        Moveout m(0, 20, n);
        c.run(m);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(m.m_times->m_data[i], hyper.m_times->m_data[i], 1e-3) << c.name << " " << i;
    }
    // An eta below -0.5 drives t^2 below 0 at shallow times.
    Moveout m(0, 20, n);
    m.compute_v_const_eta(true, 3000, filled(n, 2000), -1.0f);
    EXPECT_EQ(m.m_times->m_data[1], 0.0f);
    auto ramp = std::make_shared<Array_Float_1D>(4000);
    for (int32_t i = 0; i < 4000; ++i) ramp->m_data[i] = 1.0f + i;
    m.apply(ramp, 0, 1, 100000);
    EXPECT_EQ(m.m_muteIndex, 0);
    EXPECT_EQ(m.m_corrected->m_data[1], 1.0f);

    Moveout zero(0, 20, n);
    zero.compute_eta(true, 1000, 0, filled(n, 0.1f));
    zero.apply(ramp, 0, 1, 100000);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(zero.m_corrected->m_data[i], 0.0f) << i;

    Reports reports;
    m.compute_eta(true, 10, 2000, nullptr);
    m.compute_v_eta(true, 10, filled(n, 2000), nullptr);
    m.compute_v_eta(true, 10, filled(n, 2000), filled(n + 1, 0));
    m.compute_v_const_eta(true, 10, nullptr, 0);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad eta", "Bad eta", "Incorrect lengths", "Bad v"}));
}

// An active range that is empty computes nothing and reads no sample
// before the axis.
TEST(Moveout, EmptyActiveRangeComputesNothing)
{
    for (int32_t at : {0, 5, 20}) {
        Moveout m(0, 4, 20);
        m.m_times->fill(7);
        m.m_stretch->fill(3);
        m.m_first = at;
        m.m_last = at;
        m.compute_v(true, 1000, filled(20, 2000));
        for (int32_t i = 0; i < 20; ++i) {
            EXPECT_EQ(m.m_times->m_data[i], 7.0f) << at;
            EXPECT_EQ(m.m_stretch->m_data[i], 3.0f) << at;
        }
    }
}

// Three workers on seven traces: rows worker by worker, every trace back at
// its own index in the corrected gather.
TEST(MoveoutArray, RowOrderAndCorrectedGather)
{
    auto g = gatherAt({0, 0, 0, 0, 0, 0, 0}, 100, 4);
    Moveout_Array a(0, 4, 100, 3);
    a.apply_v(g, 30, 2000);
    ASSERT_EQ(a.m_correctedCount, 7);
    const int32_t order[] = {0, 3, 6, 1, 4, 2, 5};
    for (int32_t r = 0; r < 7; ++r) {
        EXPECT_EQ(a.m_numbers->m_data[r], order[r]);
        EXPECT_NEAR(a.m_corrected->m_data[r][50], order[r] + 1.0f, 1e-5);
    }
    // A reversed trace is corrected with its polarity and keeps it once.
    g->getTrace(2, false)->m_polarity = -1;
    g->getTrace(2, false)->prepareSamples();
    a.apply_v(g, 30, 2000);
    auto out = a.gather_corrected();
    ASSERT_EQ(out->traceCount(), 7);
    EXPECT_NEAR(out->getTrace(2, false)->getSamples()->m_data[50], -3.0f, 1e-5);
    g->getTrace(2, false)->m_polarity = 1;
    g->getTrace(2, false)->prepareSamples();
    a.apply_v(g, 30, 2000);
    out = a.gather_corrected();
    for (int32_t i = 0; i < 7; ++i) {
        auto s = out->getTrace(i, false)->getSamples();
        ASSERT_EQ(s->length, 100u);
        EXPECT_NEAR(s->m_data[50], i + 1.0f, 1e-5) << i;
    }
    // Fewer traces than workers: the idle ones add no rows.
    Moveout_Array wide(0, 4, 100, 5);
    wide.apply_v(gatherAt({0, 0}, 100, 4), 30, 2000);
    EXPECT_EQ(wide.m_correctedCount, 2);

    Moveout_Array none(0, 4, 100, 2);
    none.apply_v(nullptr, 30, 2000);
    EXPECT_EQ(none.m_correctedCount, 0);
    EXPECT_EQ(none.gather_corrected(), nullptr);
}

// The rows of each trace, its stretch and the largest live offsets do not
// depend on the worker count, nor on other corrections running at the same
// time on other threads.
TEST(MoveoutArray, RowsDoNotDependOnTheWorkerCount)
{
    const int32_t n = 300;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, n);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    std::vector<float> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < 23; ++i) {
        for (int32_t s = 0; s < n; ++s) x[static_cast<size_t>(s)] = std::sin(0.09f * s + 0.4f * i);
        auto t = g->newTrace();
        t->setSamples(n, x.data(), true);
        t->m_sampleInterval = 4.0f;
        t->setHeader(slot, 40.0 + 55.0 * i);
        // Working samples made on first use, with the polarity.
        if (i == 5) {
            t->m_polarity = -1;
            t->m_workingSamples.reset();
        }
    }
    auto v = std::make_shared<Array_Float_1D>(n);
    auto eta = std::make_shared<Array_Float_1D>(n);
    for (int32_t s = 0; s < n; ++s) {
        v->m_data[s] = 1600.0f + 4.0f * s;
        eta->m_data[s] = 0.02f + 0.0005f * s;
    }
    const std::vector<std::function<void(Moveout_Array&)>> bodies = {
        [&](Moveout_Array& a) { a.apply_vfunc(g, 30, v); },
        [&](Moveout_Array& a) { a.apply_vfunc_efunc(g, 30, v, eta); },
        [&](Moveout_Array& a) { a.apply_vfunc_eta(g, 30, v, 0.1f); },
        [&](Moveout_Array& a) { a.apply_v(g, 30, 2100); },
        [&](Moveout_Array& a) { a.apply_v_efunc(g, 30, 2100, eta); },
    };
    // The rows of trace number k, with their stretch, then the largest offsets.
    const auto byTrace = [n](const Moveout_Array& a) {
        std::vector<std::vector<float>> out(static_cast<size_t>(a.m_correctedCount) + 1);
        for (int32_t r = 0; r < a.m_correctedCount; ++r) {
            auto& row = out[static_cast<size_t>(a.m_numbers->m_data[r])];
            row.assign(a.m_corrected->m_data[r], a.m_corrected->m_data[r] + n);
            row.insert(row.end(), a.m_stretch->m_data[r], a.m_stretch->m_data[r] + n);
            row.push_back(a.m_offsets->m_data[r]);
        }
        out.back().assign(a.m_maxOffset->m_data, a.m_maxOffset->m_data + n);
        return out;
    };
    for (size_t b = 0; b < bodies.size(); ++b) {
        Moveout_Array one(0, 4, n, 1);
        bodies[b](one);
        ASSERT_EQ(one.m_correctedCount, 23);
        const auto expected = byTrace(one);
        std::vector<std::vector<std::vector<float>>> got(8);
        std::vector<std::thread> callers;
        const unsigned counts[] = {2, 7, 16, 0, 3, 5, 23, 40};
        for (size_t c = 0; c < 8; ++c)
            callers.emplace_back([&, c] {
                Moveout_Array a(0, 4, n, counts[c]);
                for (int repeat = 0; repeat < 3; ++repeat) bodies[b](a);
                got[c] = byTrace(a);
            });
        for (auto& t : callers) t.join();
        for (size_t c = 0; c < 8; ++c) ASSERT_TRUE(got[c] == expected) << "body " << b << ", " << counts[c] << " workers";
    }
}

// The mute: the largest live offset per sample, and a far trace stretched
// beyond the limit everywhere comes back all zeros.
TEST(MoveoutArray, MaxOffsetAndMutedRows)
{
    auto g = gatherAt({100, 500, 20000}, 500, 4);
    Moveout_Array a(0, 4, 500, 2);
    a.apply_vfunc(g, 20, filled(500, 2000));
    ASSERT_EQ(a.m_correctedCount, 3);
    // Deep samples keep 500 alive; the 20000 trace never is.
    EXPECT_EQ(a.m_maxOffset->m_data[499], 500.0f);
    EXPECT_EQ(a.m_maxOffset->m_data[1], 0.0f);
    auto out = a.gather_corrected();
    auto far = out->getTrace(2, false)->getSamples();
    for (int32_t s = 0; s < 500; ++s) ASSERT_EQ(far->m_data[s], 0.0f) << s;
    EXPECT_NE(out->getTrace(0, false)->getSamples()->m_data[400], 0.0f);
}

// The functions are checked once per correction before the workers, and
// short traces become zeros with one report.
TEST(MoveoutArray, BadInputReportedOnce)
{
    auto g = gatherAt({100, 200, 300, 400, 500, 600}, 100, 4);
    Moveout_Array a(0, 4, 100, 3);
    struct Case {
        const char* message;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"Bad v", [&] { a.apply_vfunc(g, 30, nullptr); }},
        {"Bad eta", [&] { a.apply_v_efunc(g, 30, 2000, nullptr); }},
        {"Incorrect lengths", [&] { a.apply_vfunc_efunc(g, 30, filled(100, 2000), filled(99, 0)); }},
        {"Incorrect lengths", [&] { a.apply_vfunc_eta(g, 30, filled(101, 2000), 0.1f); }},
    };
    for (const auto& c : cases) {
        a.apply_v(g, 30, 2000);
        ASSERT_EQ(a.m_correctedCount, 6);
        Reports reports;
        c.run();
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(a.m_correctedCount, 0) << c.message;
    }

    auto shortTraces = gatherAt({100, 200, 300}, 3, 4);
    Reports reports;
    a.apply_v(shortTraces, 30, 2000);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"len < 4"});
    ASSERT_EQ(a.m_correctedCount, 3);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t s = 0; s < 100; ++s) ASSERT_EQ(a.m_corrected->m_data[r][s], 0.0f);
}

// The stack of the rows sums, per sample, the rows whose stretch is below
// the mute limit: deep samples take the near traces, the far trace is muted
// everywhere, and the shallowest samples have no live row.
TEST(MoveoutArray, StackOfTheRowsLeavesOutMutedSamples)
{
    auto g = gatherAt({100, 500, 20000}, 500, 4, {1, 2, 4});
    Moveout_Array a(0, 4, 500, 2);
    a.apply_vfunc(g, 20, filled(500, 2000));
    std::vector<float> stack(500, -1.0f);
    a.stack_rows(stack.data());
    ASSERT_EQ(a.m_maxOffset->m_data[400], 500.0f);
    EXPECT_NEAR(stack[400], 3.0f, 1e-5);
    EXPECT_EQ(stack[1], 0.0f);
    for (int32_t s = 0; s < 500; ++s) {
        float live = 0.0f;
        for (int32_t r = 0; r < 3; ++r)
            if (a.m_offsets->m_data[r] <= a.m_maxOffset->m_data[s] && a.m_maxOffset->m_data[s] > 0)
                live += a.m_corrected->m_data[r][s];
        ASSERT_NEAR(stack[static_cast<size_t>(s)], live, 1e-5) << s;
    }
    Moveout_Array none(0, 4, 500, 2);
    none.stack_rows(stack.data());
    EXPECT_EQ(stack[400], 0.0f);
}

// A batch of gathers gives each gather the stack, byte for byte, of a
// one-worker array correcting and stacking the gathers in turn, on any
// worker count and with one function per gather; a null gather stacks to
// zeros.
TEST(MoveoutArray, BatchStacksEqualThoseOfOneGatherAtATime)
{
    const int32_t n = 300;
    std::vector<std::shared_ptr<Gather>> gathers;
    std::vector<std::shared_ptr<Array_Float_1D>> functions;
    for (int32_t k = 0; k < 13; ++k) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, n);
        const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
        std::vector<float> x(static_cast<size_t>(n));
        for (int32_t i = 0; i < 17 + k; ++i) {
            for (int32_t s = 0; s < n; ++s) x[static_cast<size_t>(s)] = std::sin(0.09f * s + 0.4f * i + 0.7f * k);
            auto t = g->newTrace();
            t->setSamples(n, x.data(), true);
            t->m_sampleInterval = 4.0f;
            t->setHeader(slot, 40.0 + 55.0 * i);
            if (i == k) {
                t->m_polarity = -1;
                t->m_workingSamples.reset();
            }
            // Shifted traces: some moveout times fall before or after them.
            if (i % 5 == 2) t->addTimeShift(i == 2 ? 30.0f : -45.0f);
        }
        g->newTrace();  // a trace without samples gets no row
        if (k % 4 == 1) {
            // A trace under 4 samples among the others: a row of zeros.
            auto t = g->newTrace();
            t->setSamples(3, x.data(), true);
            t->m_sampleInterval = 4.0f;
            t->setHeader(slot, 90.0);
        }
        gathers.push_back(k == 6 ? nullptr : g);
        auto v = std::make_shared<Array_Float_1D>(n);
        for (int32_t s = 0; s < n; ++s) v->m_data[s] = 1600.0f + (4.0f + k) * s;
        // Below 1 the times are t0 itself; a velocity that is not a number
        // gives times that are not finite, which correct to 0.
        v->m_data[40 + k] = 0.5f;
        v->m_data[200 + k] = std::nanf("");
        functions.push_back(v);
    }
    for (const bool perGather : {false, true}) {
        const std::vector<std::shared_ptr<Array_Float_1D>> used =
            perGather ? functions : std::vector<std::shared_ptr<Array_Float_1D>>{functions[0]};
        Moveout_Array one(0, 4, n, 1);
        std::vector<std::vector<float>> expected;
        for (size_t k = 0; k < gathers.size(); ++k) {
            std::vector<float> stack(static_cast<size_t>(n), 0.0f);
            if (gathers[k]) {
                one.apply_vfunc(gathers[k], 30, used[perGather ? k : 0]);
                one.stack_rows(stack.data());
            }
            expected.push_back(stack);
        }
        for (const unsigned workers : {1u, 3u, 16u, 0u}) {
            Moveout_Array a(0, 4, n, workers);
            for (int repeat = 0; repeat < 2; ++repeat) {
                Reports reports;
                const auto stacks = a.stack_vfunc(gathers, used, 30);
                EXPECT_EQ(reports.messages(), std::vector<std::string>{"len < 4"});
                ASSERT_EQ(stacks->length1, 13);
                ASSERT_EQ(stacks->length2, n);
                for (size_t k = 0; k < gathers.size(); ++k)
                    ASSERT_TRUE(std::vector<float>(stacks->m_data[k], stacks->m_data[k] + n) == expected[k])
                        << workers << " workers, gather " << k << (perGather ? ", a function per gather" : "");
                EXPECT_EQ(a.m_correctedCount, 0);
            }
        }
    }
    Moveout_Array a(0, 4, n, 4);
    EXPECT_EQ(a.stack_vfunc({}, functions, 30), nullptr);
}

// Bad functions and short traces are reported once per batch, however many
// gathers they concern; the gathers of a bad function stack to zeros, the
// others as they would alone.
TEST(MoveoutArray, BatchReportsOncePerProblem)
{
    const auto good = filled(100, 2000);
    std::vector<std::shared_ptr<Gather>> gathers;
    for (int32_t k = 0; k < 8; ++k) gathers.push_back(gatherAt({100, 200, 300}, 100, 4));
    gathers.push_back(gatherAt({100, 200}, 3, 4));
    gathers.push_back(gatherAt({100, 200}, 2, 4));
    const std::vector<std::shared_ptr<Array_Float_1D>> functions = {
        good, nullptr, filled(99, 2000), good, nullptr, filled(101, 2000), good, good, good, good};
    Moveout_Array one(0, 4, 100, 1);
    one.apply_vfunc(gathers[0], 30, good);
    std::vector<float> alone(100);
    one.stack_rows(alone.data());

    Moveout_Array a(0, 4, 100, 5);
    Reports reports;
    const auto stacks = a.stack_vfunc(gathers, functions, 30);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad v", "Incorrect lengths", "len < 4"}));
    for (size_t k = 0; k < 8; ++k) {
        const bool bad = functions[k] != good;
        for (int32_t s = 0; s < 100; ++s)
            ASSERT_EQ(stacks->m_data[k][s], bad ? 0.0f : alone[static_cast<size_t>(s)]) << k << " " << s;
    }
    for (size_t k = 8; k < 10; ++k)
        for (int32_t s = 0; s < 100; ++s) ASSERT_EQ(stacks->m_data[k][s], 0.0f) << "short traces, rows of zeros";

    // Fewer functions than gathers, and more than one: the rest have none
    // and are not corrected.
    Reports fewer;
    const auto partly = a.stack_vfunc(gathers, {good, good}, 30);
    EXPECT_EQ(fewer.messages(), std::vector<std::string>{"Bad v"});
    EXPECT_EQ(partly->m_data[1][50], alone[50]);
    EXPECT_EQ(partly->m_data[2][50], 0.0f);
}

// The static offset-limited stack and coherence.
TEST(MoveoutArray, OffsetLimitedStackAndCoherence)
{
    auto g = gatherAt({100, 200, 300}, 20, 4, {1, 2, 4});
    auto limit = filled(20, 250);
    auto stack = Moveout_Array::stack_offset_limited(g, limit, 20);
    EXPECT_EQ(stack->m_data[7], 3.0f);
    auto work = filled(20, 0);
    // Constant traces correlate perfectly with their stack.
    EXPECT_NEAR(Moveout_Array::coherence_offset_limited(g, filled(3, 1), limit, work, 20, 10, 11), 1.0f, 1e-6);
    // Fewer than 6 live samples in the window: 0.
    EXPECT_EQ(Moveout_Array::coherence_offset_limited(g, filled(3, 1), limit, work, 20, 10, 5), 0.0f);

    Reports reports;
    auto bare = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 20);
    bare->newTrace();
    EXPECT_EQ(Moveout_Array::stack_offset_limited(bare, limit, 20)->m_data[0], 0.0f);
    Moveout_Array::stack_offset_limited(g, limit, 21);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"no offset", "bad len", "bad len", "bad len"}));
}

// Worker threads that cannot start: the pool reports it once, and the
// workers' bodies run on the calling thread with the rows of the same worker
// count; the pair sums on four workers equal those on one.
TEST(MoveoutArrayChild, WorkersThatCannotStart)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    auto g = gatherAt({0, 100, 200, 300, 400, 500, 600}, 100, 4);
    // Before the process-wide pool has started any thread.
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    Reports reports;
    auto a = std::make_shared<Moveout_Array>(0, 4, 100, 3);
    a->apply_v(g, 30, 2000);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0].rfind("worker thread could not start", 0), 0u);
    // One worker needs no thread of the pool.
    Moveout_Array one(0, 4, 100, 1);
    one.apply_v(g, 30, 2000);
    ASSERT_EQ(a->m_correctedCount, 7);
    const int32_t order[] = {0, 3, 6, 1, 4, 2, 5};
    for (int32_t r = 0; r < 7; ++r) {
        ASSERT_EQ(a->m_numbers->m_data[r], order[r]);
        for (int32_t s = 0; s < 100; ++s) ASSERT_EQ(a->m_corrected->m_data[r][s], one.m_corrected->m_data[order[r]][s]);
    }
    Semblance pairs(0, 4, 100, 4);
    pairs.offset_limit_set(nullptr);
    Semblance single(0, 4, 100, 1);
    single.offset_limit_set(nullptr);
    const auto got = pairs.compute_pairs(a, 5)->clone();
    const auto expected = single.compute_pairs(a, 5);
    EXPECT_EQ(reports.messages().size(), 1u) << "reported once, not once per call";
    for (int32_t s = 0; s < 100; ++s) ASSERT_EQ(got->m_data[s], expected->m_data[s]) << s;
}

TEST(MoveoutArray, WorkersThatCannotStart)
{
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("MoveoutArrayChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// A time window: inside it the anelliptic times (eta 0: hyperbolic), outside
// it the times of the worker's previous trace, 0 before the first.
TEST(MoveoutArray, TimeWindowCorrection)
{
    std::vector<float> ramp(500);
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 500);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    auto t = g->newTrace();
    for (int32_t s = 0; s < 500; ++s) ramp[static_cast<size_t>(s)] = 4.0f * s;
    t->setSamples(500, ramp.data(), true);
    t->m_sampleInterval = 4.0f;
    t->setHeader(slot, 1000);
    Moveout_Array full(0, 4, 500, 1);
    full.apply_v(g, 1000, 2000);
    Moveout_Array a(0, 4, 500, 1);
    a.apply_v_eta_window(g, 1000, 2000, 0, 201, 299);
    // Samples 50 (200 ms) up to 74: 201 / 4 + 0.5 truncates to 50, 299 / 4 + 0.5 to 75.
    for (int32_t s = 0; s < 500; ++s) {
        if (s >= 50 && s < 75)
            ASSERT_NEAR(a.m_corrected->m_data[0][s], full.m_corrected->m_data[0][s], 1e-2) << s;
        else
            ASSERT_EQ(a.m_corrected->m_data[0][s], 0.0f) << s;
    }
    EXPECT_EQ(a.m_workers[0]->m_moveout->m_first, 0) << "the whole axis again";
    EXPECT_EQ(a.m_workers[0]->m_moveout->m_last, 500);
}

// After a correction without a window, a windowed one on several workers
// keeps outside the window the times of each worker's own previous trace,
// the last one that worker corrected before: each worker's rows equal those
// of one worker that first corrects only that trace (eta 0 over the whole
// axis: the hyperbolic times) and then the worker's traces.
TEST(MoveoutArray, TimeWindowAfterAFullCorrectionOnSeveralWorkers)
{
    const int32_t n = 200;
    const auto gatherOf = [n](const std::vector<int32_t>& traces) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, n);
        const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
        std::vector<float> x(static_cast<size_t>(n));
        for (int32_t i : traces) {
            for (int32_t s = 0; s < n; ++s) x[static_cast<size_t>(s)] = std::sin(0.11f * s + 0.5f * i);
            auto t = g->newTrace();
            t->setSamples(n, x.data(), true);
            t->m_sampleInterval = 4.0f;
            t->setHeader(slot, 100.0 + 150.0 * i);
        }
        return g;
    };
    Moveout_Array a(0, 4, n, 3);
    a.apply_v(gatherOf({0, 1, 2, 3, 4, 5, 6}), 1000, 1800);
    a.apply_v_eta_window(gatherOf({0, 1, 2, 3, 4, 5, 6}), 1000, 2400, 0.05f, 150, 450);
    ASSERT_EQ(a.m_correctedCount, 7);
    int32_t row = 0;
    for (const auto& traces : std::vector<std::vector<int32_t>>{{0, 3, 6}, {1, 4}, {2, 5}}) {
        Moveout_Array one(0, 4, n, 1);
        one.apply_v_eta_window(gatherOf({traces.back()}), 1000, 1800, 0.0f, 0, 1e6f);
        one.apply_v_eta_window(gatherOf(traces), 1000, 2400, 0.05f, 150, 450);
        for (int32_t r = 0; r < one.m_correctedCount; ++r, ++row) {
            ASSERT_EQ(a.m_numbers->m_data[row], traces[static_cast<size_t>(r)]);
            for (int32_t s = 0; s < n; ++s) {
                ASSERT_EQ(a.m_corrected->m_data[row][s], one.m_corrected->m_data[r][s]) << row << " " << s;
                ASSERT_EQ(a.m_stretch->m_data[row][s], one.m_stretch->m_data[r][s]) << row << " " << s;
            }
        }
    }
}
