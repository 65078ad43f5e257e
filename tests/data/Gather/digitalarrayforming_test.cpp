#include "data/Gather/digitalarrayforming.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>


#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::samplesOf;

namespace {

constexpr int32_t kSamples = 8;
constexpr float kDt = 4.0f;

// One input or formed trace: station and shot positions, alignment times
// (moveout, shot and station elevation) and a spike of `value` at `at`.
struct TraceLayout {
    double stationX;
    double shotX;
    double moveout;
    double shotElevation;
    double stationElevation;
    int at;
    float value;
    int samples = kSamples;
};

std::shared_ptr<Gather> gatherOf(const std::vector<TraceLayout>& layouts)
{
    auto g = std::make_shared<Gather>();
    g->m_samplesPerTrace = kSamples;
    g->m_sampleInterval = kDt;
    const int32_t rx = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t ry = g->headerIndexAdd("Station", "Northing", 6);
    const int32_t sx = g->headerIndexAdd("Shot", "Easting", 6);
    const int32_t sy = g->headerIndexAdd("Shot", "Northing", 6);
    for (size_t i = 0; i < layouts.size(); ++i) {
        const TraceLayout& s = layouts[i];
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->m_sampleInterval = kDt;
        std::vector<float> x(static_cast<size_t>(s.samples), 0.0f);
        if (s.at >= 0 && s.at < s.samples) x[static_cast<size_t>(s.at)] = s.value;
        t->setSamples(s.samples, x.data(), true);
        t->setHeader(rx, s.stationX);
        t->setHeader(ry, 0.0);
        t->setHeader(sx, s.shotX);
        t->setHeader(sy, 0.0);
        t->m_dafMoveoutTime = s.moveout;
        t->m_dafShotElevationTime = s.shotElevation;
        t->m_dafStationElevationTime = s.stationElevation;
    }
    return g;
}

std::vector<float> spikes(std::initializer_list<std::pair<int, float>> values)
{
    std::vector<float> x(kSamples, 0.0f);
    for (const auto& [at, v] : values) x[static_cast<size_t>(at)] = v;
    return x;
}

void expectSamples(Gather& g, int32_t trace, const std::vector<float>& expected)
{
    const std::vector<float> got = samplesOf(g, trace);
    ASSERT_EQ(got.size(), expected.size()) << "trace " << trace;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-5) << "trace " << trace << " k " << k;
}

// Formed traces at stations 0 and 100 (moveout 0 and -8 ms); the inputs are
// the formed gather's own copy with a spike per trace, a neighbour whose
// trace at 10 lies 1 sample late by moveout (and 1 more by its station
// elevation time) and whose trace at 60 is 40 from the second formed trace,
// and a gather far away.
struct Fixture {
    std::shared_ptr<Gather> formed;
    DigitalArrayForming daf;

    explicit Fixture(bool elevation, const char* kind = "Shot")
    {
        const std::vector<TraceLayout> own = {{0, 0, 0, 0, 0, 2, 1.0f}, {100, 0, -8, 0, 0, 4, 2.0f}};
        formed = gatherOf(own);
        daf.m_formed = formed;
        daf.m_inputs[1] = formed->copy();
        for (int32_t i = 0; i < 2; ++i) {
            daf.m_inputs[1]->getTrace(i, false)->m_dafMoveoutTime = own[static_cast<size_t>(i)].moveout;
        }
        daf.m_inputs[2] = gatherOf({{10, 0, -4, 0, -4, 3, 3.0f}, {60, 0, -12, 0, 0, 5, 5.0f}});
        daf.m_inputs[3] = gatherOf({{1000, 0, 0, 0, 0, 2, 100.0f}});
        daf.m_kind = kind;
        daf.m_searchDistance = 50.0;
        daf.m_neighbours = 2;
        daf.m_elevation = elevation;
    }
};

}  // namespace

TEST(DigitalArrayForming, EachTraceIsTheSumOfItsAlignedNeighbours)
{
    struct Case {
        bool elevation;
        std::vector<float> first;
        std::vector<float> second;
    };
    // Off: the neighbour's spike moves 4 ms earlier onto the formed trace's.
    // On: its station elevation time moves it 4 ms more.
    const Case cases[] = {
        {false, spikes({{2, 4.0f}}), spikes({{4, 7.0f}})},
        {true, spikes({{1, 3.0f}, {2, 1.0f}}), spikes({{4, 7.0f}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation ? "elevation" : "no elevation");
        Fixture f(c.elevation);
        f.daf.start_new();
        expectSamples(*f.formed, 0, c.first);
        expectSamples(*f.formed, 1, c.second);
        EXPECT_EQ(headerValues(*f.formed, "Trace", "DAF_Fold"), (std::vector<double>{2, 2}));
        const int32_t fold = f.formed->headerIndex("Trace", "DAF_Fold");
        EXPECT_EQ(f.formed->m_dictionary->m_entries[static_cast<size_t>(fold)]->m_valueType, 1);
        EXPECT_TRUE(f.daf.m_dafGathers.empty());
    }
}

TEST(DigitalArrayForming, ReceiverGathersCompareShotPositions)
{
    // Every shot lies at 0, so every input trace is within reach: two of
    // each of the first two inputs and the far gather's one.
    Fixture f(false, "Station");
    f.daf.start_new();
    EXPECT_EQ(headerValues(*f.formed, "Trace", "DAF_Fold"), (std::vector<double>{5, 5}));
    EXPECT_TRUE(f.formed->headerExists("Shot", "Easting"));
}

TEST(DigitalArrayForming, TheNearestTracesOfAGatherReplaceTheFarthestFirst)
{
    // Seven traces at 10, 20, 30, 40, 50, 15 and 5 with spikes 1, 2, 4, ...:
    // the five kept are those at 10, 20, 30, 15 and 5.
    const double at[] = {10, 20, 30, 40, 50, 15, 5};
    std::vector<TraceLayout> layouts;
    for (int i = 0; i < 7; ++i) layouts.push_back({at[i], 0, 0, 0, 0, 3, static_cast<float>(1 << i)});
    struct Case {
        double distance;
        int32_t neighbours;
        float sum;
        double fold;
    };
    const Case cases[] = {
        {100.0, 5, 1 + 2 + 4 + 32 + 64, 5},
        // A trace at exactly the distance is taken, one beyond it is not.
        {50.0, 7, 127, 7},
        {49.999, 7, 127 - 16, 6},
        {4.0, 7, 0, 0},
        {100.0, 0, 0, 0},
        {100.0, -3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " neighbours " << c.neighbours);
        auto formed = gatherOf({{0, 0, 0, 0, 0, -1, 0.0f}});
        DigitalArrayForming daf;
        daf.m_formed = formed;
        daf.m_inputs[7] = gatherOf(layouts);
        daf.m_searchDistance = c.distance;
        daf.m_neighbours = c.neighbours;
        daf.start_new();
        expectSamples(*formed, 0, c.sum == 0 ? spikes({}) : spikes({{3, c.sum}}));
        EXPECT_EQ(headerValues(*formed, "Trace", "DAF_Fold"), (std::vector<double>{c.fold}));
    }
}

TEST(DigitalArrayForming, AnyThreadCountFormsEveryTraceAlike)
{
    Fixture reference(false);
    reference.daf.start_new();
    for (int32_t threads : {0, -5, 1, 2, 16, 1000}) {
        SCOPED_TRACE(threads);
        Fixture f(false);
        f.daf.m_threadCount = threads;
        f.daf.start_new();
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(samplesOf(*f.formed, i), samplesOf(*reference.formed, i));
        EXPECT_EQ(headerValues(*f.formed, "Trace", "DAF_Fold"), (std::vector<double>{2, 2}));
    }
}

TEST(DigitalArrayForming, OddInputsAreReadSafely)
{
    // The formed gather among its own inputs is read from a copy: the same
    // sums as with the copy.
    Fixture reference(false);
    reference.daf.start_new();
    Fixture self(false);
    self.daf.m_inputs[1] = self.formed;
    self.daf.start_new();
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(samplesOf(*self.formed, i), samplesOf(*reference.formed, i));

    // An input trace shorter than the formed ones counts as zero past its
    // end; a null input is skipped.
    auto formed = gatherOf({{0, 0, 0, 0, 0, -1, 0.0f}});
    DigitalArrayForming daf;
    daf.m_formed = formed;
    TraceLayout shortTrace{0, 0, 0, 0, 0, 4, 9.0f};
    shortTrace.samples = 5;
    daf.m_inputs[1] = gatherOf({shortTrace});
    daf.m_inputs[2] = nullptr;
    daf.start_new();
    expectSamples(*formed, 0, spikes({{4, 9.0f}}));
}

TEST(DigitalArrayForming, TooFewSamplesPerTraceAreReportedAndLeftAlone)
{
    Fixture f(false);
    f.formed->m_samplesPerTrace = 3;
    const std::vector<float> before = samplesOf(*f.formed, 0);
    Tarnwick::Test::Reports reports;
    f.daf.start_new();
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("too few samples"));
    EXPECT_EQ(samplesOf(*f.formed, 0), before);
    EXPECT_FALSE(f.formed->headerExists("Trace", "DAF_Fold"));

    // Nothing to form: no report, nothing added.
    DigitalArrayForming none;
    none.start_new();
    none.m_formed = std::make_shared<Gather>();
    none.start_new();
    EXPECT_EQ(reports.messages().size(), 1u);
}

// No thread can start (every stack too large to map): the failure is
// reported once and the traces are formed on the calling thread.
TEST(DigitalArrayFormingChild, WorkersThatCannotStart)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    Fixture f(false);
    f.daf.m_threadCount = 16;
    f.daf.start_new();
    expectSamples(*f.formed, 0, spikes({{2, 4.0f}}));
    expectSamples(*f.formed, 1, spikes({{4, 7.0f}}));
}

TEST(DigitalArrayForming, WorkersThatCannotStart)
{
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("DigitalArrayFormingChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("0 of 16 threads started"), std::string::npos) << child.output;
}
