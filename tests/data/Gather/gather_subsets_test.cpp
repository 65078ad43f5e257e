#include "data/Gather/gather.h"

#include "data/Shared/array_velmora.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

TEST(GatherSubsets, SubsetIntChoosesTheNearestIntegerInRange)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd("Trace", "Key", 6);
    const double keys[] = {1.5, 2.2, 3.49, 3.5, -2.5};
    for (double k : keys) g->newTrace()->setHeader(slot, k);
    g->m_moveoutMarks[3] = true;

    auto shared = g->subset_Int("Trace", "Key", 2, 3, false);
    ASSERT_EQ(shared->traceCount(), 3);
    EXPECT_EQ(shared->getTrace(0, false), g->getTrace(0, false));
    EXPECT_EQ(shared->getTrace(2, false), g->getTrace(2, false));
    EXPECT_TRUE(shared->m_moveoutMarks.count(3));
    EXPECT_NE(shared->m_dictionary, g->m_dictionary);

    auto deep = g->subset_Int("Trace", "Key", -3, -3, true);
    ASSERT_EQ(deep->traceCount(), 1);
    EXPECT_NE(deep->getTrace(0, false), g->getTrace(4, false));
    EXPECT_EQ(deep->getTrace(0, false)->getHeader(slot), -2.5);

    EXPECT_EQ(g->subset_Int("Trace", "Missing", -100, 100, false)->traceCount(), 0);
    EXPECT_FALSE(g->headerExists("Trace", "Missing"));
}

TEST(GatherSubsets, KeepHeaderRangeFiltersInPlace)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd("Shot", "Easting", 6);
    for (double e : {10.0, 20.0, 20.5, 5.0, 30.0, 15.0}) g->newTrace()->setHeader(slot, e);
    const auto third = g->getTrace(2, false);
    g->m_traceCount = 5;  // five in use, a spare behind them

    g->keepHeaderRange("Shot", "Easting", 10.0, 20.5);
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(g->getTrace(2, false), third);
    EXPECT_EQ(g->m_traceList.size(), 3u) << "the spare goes too";
    g->keepHeaderRange("Shot", "Missing", 0.0, 1.0);
    EXPECT_EQ(g->traceCount(), 3);
    EXPECT_FALSE(g->headerExists("Shot", "Missing"));
    g->keepHeaderRange("Shot", "Easting", 50.0, 60.0);
    EXPECT_EQ(g->traceCount(), 0);
}

TEST(GatherSubsets, PolarityIsTheProductOfTheFourPolarityHeaders)
{
    struct Case {
        double values[4];
        int32_t polarity;
    };
    const Case cases[] = {
        {{-1, 1, 1, 1}, -1}, {{-1, -1, 1, 1}, 1}, {{-1, -1, -1, 1}, -1},
        {{-1, 0, 1, 1}, 1},  {{-1, -9999, 1, 1}, 1}, {{1, 1, 1, 1}, 1},
    };
    const char* tables[] = {"Shot", "Shot", "Station", "Station"};
    const char* columns[] = {"Polarity", "Polarity_Stack", "Polarity", "Polarity_Stack"};
    for (const Case& c : cases) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        auto t = g->newTrace();
        for (int k = 0; k < 4; ++k) t->setHeader(g->headerIndexAdd(tables[k], columns[k], 1), c.values[k]);
        const float s[] = {2.0f, -3.0f};
        t->setSamples(2, s, true);
        g->applyPolarity();
        EXPECT_EQ(t->m_polarity, c.polarity);
        EXPECT_EQ(t->getSamples()->m_data[0], 2.0f * c.polarity);
    }
    // A header the gather lacks counts +1.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    auto t = g->newTrace();
    t->setHeader(g->headerIndexAdd("Station", "Polarity", 1), -1);
    g->applyPolarity();
    EXPECT_EQ(t->m_polarity, -1);
}

}  // namespace
