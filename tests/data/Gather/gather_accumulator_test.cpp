/*
 * Feeds one gather of five traces to an accumulator and takes the groups back one ready() call at
 * a time, each call building on the state left by the one before. ready(false) hands out only a
 * group that a later point number closes; ready(true) also releases the open tail.
 */
#include "data/Gather/gather_accumulator.h"

#include "data/Gather/gather.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(GatherAccumulator, CutsAtPointChanges)
{
    auto chunk = std::make_shared<Gather>();
    const int32_t point = chunk->headerIndexAdd("Station", "PointNumber", 1);
    chunk->headerIndexAdd("Station", "LineNumber", 1);
    const std::vector<double> points = {10, 10, 11, 11, 11};
    for (size_t i = 0; i < points.size(); ++i)
        chunk->getTrace(static_cast<int32_t>(i), true)->setHeader(point, points[i]);

    Gather_Accumulator acc;
    acc.m_groupTable = "Station";
    acc.add(chunk);
    EXPECT_TRUE(acc.m_sameDictionary);
    ASSERT_TRUE(acc.ready(false));
    EXPECT_EQ(acc.m_last->traceCount(), 2);
    // The group shares the trace objects of the gather.
    EXPECT_EQ(acc.m_last->getTrace(0, false), chunk->getTrace(0, false));
    EXPECT_FALSE(acc.ready(false));
    ASSERT_TRUE(acc.ready(true));
    EXPECT_EQ(acc.m_last->traceCount(), 3);
    EXPECT_EQ(acc.m_accumulated->traceCount(), 0);
    EXPECT_EQ(acc.m_gathersMade, 2);
    EXPECT_EQ(acc.m_tracesMade, 5);

    auto one = std::make_shared<Gather>();
    one->getTrace(0, true);
    acc.add(one);
    // One trace without Station headers still waits for the flush.
    EXPECT_FALSE(acc.ready(false));
    EXPECT_TRUE(acc.ready(true));
}
