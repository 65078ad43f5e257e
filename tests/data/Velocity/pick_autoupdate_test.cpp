/*
 * Checks the update of one location's velocity and eta picks, by stack power and by
 * cross-correlation, against gathers whose true velocity is 2500 units/s. A test fills m_input
 * with a start velocity that is off, gives m_output a collection to receive the result, and calls
 * the update with bin, time axis and gather. The outcome is then read from m_output, from the
 * progress lines on stdout or from the collected reports.
 */
#include "data/Velocity/pick_autoupdate.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

constexpr float kDigi = 4.0f;
constexpr int32_t kCount = 600;

// A CMP of 24 traces (offsets 100 ... 2400) with Ricker events at the
// zero-offset times given, all on a hyperbola of 2500 units/s (eta 0).
std::shared_ptr<Gather> cmpFixture(const std::vector<double>& events)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, kCount);
    // The header is added before the traces, and the slot returned here is what setHeader needs to
    // store each offset.
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (int32_t n = 0; n < 24; ++n) {
        const double x = 100.0 * (n + 1);
        std::vector<float> samples(kCount, 0.0f);
        for (const double t0 : events) {
            // The latest arrival the tests ask for, t0 2100 at offset 2400, is sqrt(2100² + 960²)
            // = 2309 ms, inside the 2396 ms the trace reaches. Events add up where their wavelets
            // overlap.
            const double t = std::sqrt(t0 * t0 + 1e6 * x * x / (2500.0 * 2500.0));
            for (int32_t k = 0; k < kCount; ++k) {
                const double a = M_PI * 0.025 * (k * kDigi - t);  // 25 Hz
                samples[k] += static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
            }
        }
        auto trace = g->newTrace();
        trace->setSamples(kCount, samples.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = kDigi;
        trace->setHeader(slot, static_cast<float>(x));
    }
    return g;
}

// A collection of one location (5, 7) with a constant velocity and eta 0.
std::shared_ptr<VIC_PickCollection> startFixture(double velocity)
{
    auto c = std::make_shared<VIC_PickCollection>();
    auto location = c->location_get(5, 7, 1);
    location->list_get("Velocity")->pick_add(0, velocity, 0);
    location->list_get("Eta")->pick_add(0, 0, 0);
    return c;
}

double meanError(const VIC_PickList& list, double first, double last, double truth)
{
    double sum = 0.0;
    int n = 0;
    for (const auto& p : list.m_picks)
        if (p->time >= first && p->time <= last) {
            sum += std::fabs(p->value - truth);
            ++n;
        }
    // No pick in the range counts as a huge error, so an update that leaves the list empty cannot
    // pass as exact.
    return n ? sum / n : 1e9;
}

}  // namespace

TEST(PickAutoUpdate, StackPowerUpdateMovesPicksTowardTheReflections)
{
    std::vector<double> events;
    // Sixteen events from 300 to 2100 ms put reflections all along the 500 to 1800 ms judged
    // below.
    for (double t0 = 300; t0 <= 2100; t0 += 120) events.push_back(t0);
    const auto gather = cmpFixture(events);
    Pick_AutoUpdate update;
    update.m_input = startFixture(2300);
    update.m_output = update.m_input->clone();
    testing::internal::CaptureStdout();
    update.update_picks(5, 7, 0, kDigi, kCount, gather);
    const std::string out = testing::internal::GetCapturedStdout();

    const auto velocity = update.m_output->m_locations[0]->list_get("Velocity");
    EXPECT_EQ(velocity->m_picks.size(), update.m_velocity->m_picks.size());
    // The start is off by 200 everywhere, so a mean below 100 says that more than half of the
    // error is gone. Picks near both ends are left out of the mean.
    EXPECT_LT(meanError(*velocity, 500, 1800, 2500), 100.0);
    std::istringstream lines(out);
    std::string line;
    int passes = 0;
    while (std::getline(lines, line)) {
        const auto at = line.find("Pick_AutoUpdate::update_picks pass = ");
        if (at == std::string::npos) continue;
        ++passes;
        const auto pct = line.find("improvement % = ");
        // The number starts right after "improvement % = ", which is 16 characters long, and stod
        // stops at the first character that does not belong to it.
        EXPECT_GT(std::stod(line.substr(pct + 16)), 0.0) << line;
    }
    // m_passes is not set in this test, so seven is the number of passes in a default run.
    EXPECT_EQ(passes, 7);
}

TEST(PickAutoUpdate, PicksWithoutDataStayAndEtaRulesHold)
{
    // One event at 1000 ms: the picks far from it measure the same for every
    // candidate and keep their start, instead of walking down a step a pass.
    Pick_AutoUpdate update;
    update.m_correctorWorkers = 2;
    update.m_passes = 3;
    update.m_positive_eta = true;
    update.m_pickInterval = 60;
    update.m_input = startFixture(2300);
    update.m_input->m_locations[0]->list_get("Eta")->pick_add(0, -0.05, 0);
    update.m_output = std::make_shared<VIC_PickCollection>();
    testing::internal::CaptureStdout();
    // The gather has 600 samples of 4 ms while the update asks for 300 of 8 ms. Both span 2400 ms,
    // but the picks have to follow the axis given in the call.
    update.update_picks(5, 7, 0, 8.0f, 300, cmpFixture({1000}));
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(update.m_pickIntervalSamples, 8) << "60 ms on 8 ms samples: 64 ms";
    ASSERT_EQ(update.m_output->m_locations.size(), 1u);
    const auto location = update.m_output->m_locations[0];
    const auto velocity = location->list_get("Velocity");
    // Picks stand at samples 0, 8, 16 ... 296, which makes 38 over 300 samples, the last at 2368
    // ms.
    ASSERT_EQ(velocity->m_picks.size(), 38u);
    EXPECT_DOUBLE_EQ(velocity->m_picks[1]->time, 64.0);
    // At offset 2400 the event arrives at sqrt(1000² + 960²) = 1386 ms, so from 1600 ms on the
    // gather holds no signal and the start value must survive three passes.
    for (const auto& p : velocity->m_picks)
        if (p->time >= 1600) EXPECT_NEAR(p->value, 2300.0, 1.0) << p->time;
    // The input was given an eta of -0.05, which must not come through with m_positive_eta set.
    // The picks at 0, 64 and 128 ms have to be exactly 0.
    for (const auto& p : location->list_get("Eta")->m_picks) {
        EXPECT_GE(p->value, 0.0);
        if (p->time < 150) EXPECT_EQ(p->value, 0.0);
    }
}

TEST(PickAutoUpdate, RefusedRequestsChangeNothing)
{
    struct Case {
        const char* what;
        double interval;
        bool gather;
        int reports;
    };
    // The sampling is 4 ms, so 12 ms is a whole three samples and still refused, while 1 ms is
    // less than one sample. A null gather is turned down without a report.
    const std::vector<Case> cases = {
        {"no gather", 60, false, 0},
        {"interval below 20 ms", 12, true, 1},
        {"interval below one sample", 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pick_AutoUpdate update;
        update.m_correctorWorkers = 1;
        update.m_pickInterval = c.interval;
        update.m_input = startFixture(2300);
        update.m_output = startFixture(2000);
        Reports reports;
        update.update_picks(5, 7, 0, kDigi, kCount, c.gather ? cmpFixture({1000}) : nullptr);
        update.update_picks_crosscorr(5, 7, 0, kDigi, kCount, c.gather ? cmpFixture({1000}) : nullptr);
        // Both updates run on each case, so a refusal reported once by each gives two messages.
        EXPECT_EQ(static_cast<int>(reports.messages().size()), 2 * c.reports);
        ASSERT_EQ(update.m_output->m_locations.size(), 1u);
        const auto& location = *update.m_output->m_locations[0];
        // Velocity and Eta with one velocity pick are what startFixture made. A CrossCorr list, or
        // a velocity list filled at the pick interval, would raise these counts.
        EXPECT_EQ(location.m_lists.size(), 2u);
        EXPECT_EQ(location.m_lists.at("Velocity")->m_picks.size(), 1u);
    }
}

TEST(PickAutoUpdate, CrossCorrelationUpdateFillsItsList)
{
    Pick_AutoUpdate update;
    update.m_correctorWorkers = 2;
    update.m_passes = 1;
    update.m_input = startFixture(2300);
    update.m_output = std::make_shared<VIC_PickCollection>();
    update.update_picks_crosscorr(5, 7, 0, 8.0f, 300, cmpFixture({1000}));
    const auto location = update.m_output->m_locations[0];
    ASSERT_TRUE(location->has_list("CrossCorr"));
    EXPECT_EQ(location->pick_count("CrossCorr"), location->pick_count("Velocity"));
    // Only picks near the event at 1000 ms can correlate well, so the highest value is tested and
    // not the mean.
    double best = 0.0;
    for (const auto& p : location->list_get("CrossCorr")->m_picks) best = std::max(best, p->value);
    EXPECT_GT(best, 0.5) << "the picks at the event correlate";
}
