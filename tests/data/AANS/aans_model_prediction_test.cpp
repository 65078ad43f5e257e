/*
 * Predicts pick times for gathers of synthetic traces and compares them with straight rays through
 * a model of constant slowness 0.5. Each prediction builds a new gather, runs
 * gather_PredictedPicks_AANS on it and reads the results back from the trace headers, so runs
 * cannot influence each other. The cases cover worker counts, residual corrections, very short
 * offsets and traces without a usable time. A last pair of tests starts a child process in which
 * no thread can be created.
 */
#include "data/AANS/aans_model.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>


#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::printed;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setEverywhere;

namespace {

// Position of one receiver; the residuals and the offset error default to zero, so a plain {x, y}
// is a clean trace.
struct Receiver {
    double x;
    double y;
    double shotResidual = 0.0;
    double stationResidual = 0.0;
    double offsetError = 0.0;
};

// Traces of one shot at (1000, 2020), elevation 50 and depth 5, to
// receivers at elevation 47 on the surface; the Offset header holds the
// distance (plus the given error).
std::shared_ptr<Gather> gatherOf(const std::vector<Receiver>& receivers)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t d = ColumnType::Double;
    const int32_t offset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, d);
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, d);
    const int32_t sn = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, d);
    const int32_t sz = g->headerIndexAdd(Hdr::Shot, Hdr::Elevation, d);
    const int32_t sd = g->headerIndexAdd(Hdr::Shot, Hdr::Depth, d);
    const int32_t sr = g->headerIndexAdd(Hdr::Shot, Hdr::AANS_Residual, d);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, d);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, d);
    const int32_t rz = g->headerIndexAdd(Hdr::Station, Hdr::Elevation, d);
    const int32_t rd = g->headerIndexAdd(Hdr::Station, Hdr::Depth, d);
    const int32_t rr = g->headerIndexAdd(Hdr::Station, Hdr::AANS_Residual, d);
    for (const Receiver& r : receivers) {
        auto t = g->newTrace();
        // Computed from the same coordinates as the headers below, so it disagrees with them only
        // by offsetError.
        t->setHeader(offset, std::hypot(r.x - 1000.0, r.y - 2020.0) + r.offsetError);
        t->setHeader(se, 1000.0);
        t->setHeader(sn, 2020.0);
        t->setHeader(sz, 50.0);
        // The depth puts the source at 50 - 5 = 45, which is where the expected rays start.
        t->setHeader(sd, 5.0);
        t->setHeader(sr, r.shotResidual);
        t->setHeader(re, r.x);
        t->setHeader(rn, r.y);
        t->setHeader(rz, 47.0);
        t->setHeader(rd, 0.0);
        t->setHeader(rr, r.stationResidual);
    }
    return g;
}

std::vector<double> headerOf(const std::shared_ptr<Gather>& g, const std::string& column)
{
    std::vector<double> out;
    const int32_t i = g->headerIndex(Hdr::Trace, column);
    // Values come out in trace order, which matches the order of the receivers passed in.
    for (int32_t j = 0; j < g->traceCount(); ++j) out.push_back(g->getTrace(j, false)->getHeader(i));
    return out;
}

struct Fixture {
    AansFolder folder;
    // Opened from the folder, so the folder has to stay declared before it.
    std::shared_ptr<AANS_Model> model = folder.open();
    Fixture() { setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f)); }

    // hardware sets how many workers share the traces, and said receives whatever was printed
    // meanwhile.
    std::shared_ptr<Gather> predict(const std::vector<Receiver>& receivers, bool shotResiduals, bool stationResiduals,
                                    bool nearOffsets, unsigned hardware, std::string* said = nullptr)
    {
        auto g = gatherOf(receivers);
        const std::string out = printed([&] {
            AANS_Model::gather_PredictedPicks_AANS(model.get(), g, "Predicted", shotResiduals, stationResiduals,
                                                   nearOffsets, false, hardware);
        });
        if (said) *said = out;
        return g;
    }
};

std::vector<Receiver> spread()
{
    std::vector<Receiver> r;
    // Twelve receivers along the shot's northing at offsets 4 to 31.5, then seven on a crossing
    // row at x = 1028. The offsets 4 and 6.5 fall inside the 7.5 below which no depth is kept.
    for (double x = 1004.0; x <= 1032.0; x += 2.5) r.push_back({x, 2020.0});
    for (double y = 2001.0; y <= 2035.0; y += 5.0) r.push_back({1028.0, y});
    return r;
}

}  // namespace

TEST(AansPickPrediction, EveryTracePredictedAlikeOnOneAndFourWorkers)
{
    Fixture f;
    const auto receivers = spread();
    const auto one = f.predict(receivers, false, false, false, 1);
    const auto four = f.predict(receivers, false, false, false, 4);
    const auto near = f.predict(receivers, false, false, true, 4);
    const auto predicted = headerOf(one, "Predicted");
    const auto depth = headerOf(one, Hdr::MaxDepth);
    // Exact equality, with no tolerance: how the traces are divided among workers must not touch a
    // single bit.
    EXPECT_EQ(predicted, headerOf(four, "Predicted"));
    EXPECT_EQ(depth, headerOf(four, Hdr::MaxDepth));
    const auto refined = headerOf(near, "Predicted");
    ASSERT_EQ(predicted.size(), receivers.size());
    for (size_t t = 0; t < receivers.size(); ++t) {
        const double offset = std::hypot(receivers[t].x - 1000.0, receivers[t].y - 2020.0);
        // Shot at 45, receiver at 47, slowness 0.5.
        const double straight = std::hypot(offset, 2.0) * 0.5;
        // For offset 20 the ray is sqrt(400 + 4) = 20.1 long and takes 10.05, with an allowance of
        // about 0.25.
        EXPECT_NEAR(predicted[t], straight, 0.02 * straight + 0.05) << offset;
        EXPECT_NEAR(refined[t], straight, 0.02 * straight + 0.05) << offset;
        // Max depth is kept beyond 1.5 profile spacings (7.5).
        if (offset <= 7.5)
            EXPECT_EQ(depth[t], 0.0) << offset;
        else
            EXPECT_GE(depth[t], 0.0) << offset;
    }
}

TEST(AansPickPrediction, ResidualsBelowTheLimitAreTakenOff)
{
    struct Case {
        double shot;
        double station;
        bool applyShot;
        bool applyStation;
        double change;
    };
    // The limit of 200 is exclusive: 199.9 is subtracted, 200 and -200 are ignored. Each flag
    // governs its own residual, so 30 and 50 with only the shot flag set change the time by -30.
    const Case cases[] = {
        {200.0, 0.0, true, true, 0.0},      {199.9, 0.0, true, true, -199.9}, {-199.9, 0.0, true, true, 199.9},
        {-200.0, 0.0, true, true, 0.0},     {0.0, 50.0, true, true, -50.0},   {30.0, 50.0, true, false, -30.0},
        {30.0, 50.0, false, false, 0.0},
    };
    Fixture f;
    const double base = headerOf(f.predict({{1020.0, 2020.0}}, false, false, false, 1), "Predicted")[0];
    ASSERT_GT(base, 5.0);
    for (const Case& c : cases) {
        Receiver r{1020.0, 2020.0, c.shot, c.station};
        // With a base near 10, a residual of 199.9 leaves about -190; a negative prediction is
        // kept and not cut off at zero.
        const double p = headerOf(f.predict({r}, c.applyShot, c.applyStation, false, 1), "Predicted")[0];
        EXPECT_NEAR(p - base, c.change, 1e-4) << c.shot << " " << c.station;
    }
}

TEST(AansPickPrediction, AVeryShortTimeIsWrittenAndPrinted)
{
    Fixture f;
    for (bool nearOffsets : {false, true}) {
        std::string said;
        // The ray from 45 to 47 at offset 1 takes sqrt(5) * 0.5 = 1.12, short enough to be printed
        // as an error, yet the time is still stored.
        const auto g = f.predict({{1001.0, 2020.0}}, false, false, nearOffsets, 1, &said);
        const double p = headerOf(g, "Predicted")[0];
        EXPECT_GT(p, 0.0);
        EXPECT_LT(p, 2.0);
        // Near-offset profiles give the trace profile 0; without them the index stays at -9999,
        // meaning none.
        const std::string band = nearOffsets ? " index_profile 0 " : " index_profile -9999 ";
        EXPECT_NE(said.find("AANS_Model_PickPrediction::run() error  off 1 predicted "), std::string::npos) << said;
        EXPECT_NE(said.find(band), std::string::npos) << said;
        EXPECT_NE(said.find(" md "), std::string::npos) << said;
    }
}

TEST(AansPickPrediction, TracesThatCannotBePredictedKeepZero)
{
    Fixture f;
    // The middle receiver is 200 away and gets no time, while its Offset header agrees with its
    // position. The outer two are predicted although their headers are wrong.
    std::vector<Receiver> receivers = {{1020.0, 2020.0}, {1200.0, 2020.0, 0.0, 0.0, 0.0}, {1015.0, 2020.0}};
    // Two Offset headers that disagree with the positions.
    receivers[0].offsetError = 7.0;
    receivers[2].offsetError = -9.0;
    Reports reports;
    const auto g = f.predict(receivers, false, false, false, 3);
    const auto p = headerOf(g, "Predicted");
    EXPECT_GT(p[0], 5.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(headerOf(g, Hdr::MaxDepth)[1], 0.0);
    EXPECT_GT(p[2], 5.0);
    const auto messages = reports.messages();
    // Three workers meet two mismatches, and still one message carries the total.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Bad off diff: 2 traces", 0), 0u) << messages[0];

    // Nothing to do, nothing done.
    const auto none = AANS_Model::gather_PredictedPicks_AANS(f.model.get(), nullptr, "Predicted", true, true, true,
                                                             false);
    // Without a gather the settings come back untouched, with -9999 for an index that was not
    // looked up.
    EXPECT_EQ(none.m_index, -9999);
    EXPECT_EQ(none.m_shotResidual, -9999);
    EXPECT_FALSE(none.m_nearOffsetProfiles);
    // A gather with no traces still gets its settings resolved and both result headers added. Only
    // the requested shot residual receives an index.
    auto empty = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const auto settings =
        AANS_Model::gather_PredictedPicks_AANS(f.model.get(), empty, "Predicted", true, false, true, false, 0);
    EXPECT_TRUE(settings.m_nearOffsetProfiles);
    EXPECT_DOUBLE_EQ(settings.m_nearOffsetLimit, 200.0);
    EXPECT_NE(settings.m_shotResidual, -9999);
    EXPECT_EQ(settings.m_stationResidual, -9999);
    EXPECT_TRUE(empty->headerExists(Hdr::Trace, "Predicted"));
    EXPECT_TRUE(empty->headerExists(Hdr::Trace, Hdr::MaxDepth));
}

// No thread can start (every stack too large to map): one report, and the
// traces are predicted on the calling thread as one worker predicts them.
TEST(AansPickPredictionChild, WorkersThatCannotStart)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    Fixture f;
    const auto receivers = spread();
    // Taken first, because once thread creation has been made to fail it stays that way for this
    // process.
    const auto expected = headerOf(f.predict(receivers, false, false, false, 1), "Predicted");
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    Reports reports;
    EXPECT_EQ(headerOf(f.predict(receivers, false, false, false, 4), "Predicted"), expected);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("4 of 4 workers could not start"), std::string::npos);
}

TEST(AansPickPrediction, WorkersThatCannotStart)
{
    // The child must not run this test, or it would start a child of its own.
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("AansPickPredictionChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // A skipped test also exits with 0, so the exit code is not enough; the count of one shows
    // that the child's test really ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}
