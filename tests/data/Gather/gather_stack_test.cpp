#include "data/Gather/gather.h"

#include "data/Shared/array_velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setHeaderValues;

namespace {

std::vector<float> valuesOf(const std::shared_ptr<Array_Float_1D>& a)
{
    return std::vector<float>(a->m_data, a->m_data + a->length);
}

}  // namespace

TEST(GatherStack, StackSumsCubicResampledTracesWithTheirPolarity)
{
    auto g = gatherOfSamples({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}});
    // Every sample is kept, the first and the last included; outside the
    // traces nothing is added.
    const struct {
        double t0;
        int32_t n;
        std::vector<float> sum;
    } cases[] = {
        {0.0, 5, {2, 4, 6, 8, 10}},
        {-8.0, 4, {0, 0, 2, 4}},
        {12.0, 4, {8, 10, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(valuesOf(g->stack(c.t0, 4.0f, c.n)), c.sum) << c.t0;

    // A shot of polarity -1 is subtracted; killed traces still count.
    setHeaderValues(*g, "Shot", "Polarity", {1, -1});
    setHeaderValues(*g, "Trace", "Killed", {1, 1});
    EXPECT_EQ(valuesOf(g->stack(0.0, 4.0f, 5)), (std::vector<float>{0, 0, 0, 0, 0}));
    EXPECT_EQ(g->negativePolarityCount(), 1);

    // No traces: n zeros. A trace too short to interpolate adds nothing, with
    // one report for the call.
    EXPECT_EQ(valuesOf(std::make_shared<Gather>()->stack(0.0, 4.0f, 3)), (std::vector<float>{0, 0, 0}));
    auto shortTraces = gatherOfSamples({{1, 2}, {1, 2}, {1, 2, 3, 4, 5}});
    Reports reports;
    EXPECT_EQ(valuesOf(shortTraces->stack(0.0, 4.0f, 5)), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(GatherStack, StackFirstTracesAddsWorkingSamplesOfTheFirstTraces)
{
    auto g = gatherOfSamples({{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 200}});
    struct Case {
        int32_t limit;
        std::vector<float> sum;
    };
    for (const Case& c : std::vector<Case>{{0, {1, 2, 3, 4}},
                                           {1, {1, 2, 3, 4}},
                                           {2, {11, 22, 33, 44}},
                                           // The short third trace adds what it has, without reports.
                                           {10, {111, 222, 33, 44}}}) {
        Reports reports;
        EXPECT_EQ(valuesOf(g->stackFirstTraces(c.limit)), c.sum) << c.limit;
        EXPECT_TRUE(reports.messages().empty()) << c.limit;
    }
    EXPECT_EQ(std::make_shared<Gather>()->stackFirstTraces(3)->length, 5u);
}
