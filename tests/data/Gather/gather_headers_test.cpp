#include "data/Gather/gather.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

TEST(GatherHeaderCopy, CopiesToTheTargetNameOnEveryTrace)
{
    auto g = gatherOfSamples({{1, 2}, {3, 4}, {5, 6}});
    setHeaderValues(*g, "Trace", "ShotID", {1000.4, 1001.6, -2.5});

    g->headerCopy_Int64("Trace", "ShotID", "Shot", "ShotID");
    EXPECT_EQ(headerValues(*g, "Shot", "ShotID"), (std::vector<double>{1000, 1002, -3}));
    EXPECT_EQ(g->m_dictionary->m_entries.back()->m_valueType, 3);

    g->headerCopy("Trace", "ShotID", "Temp", "Copy");
    EXPECT_EQ(headerValues(*g, "Temp", "Copy"), (std::vector<double>{1000.4, 1001.6, -2.5}));

    // Without the source nothing is made.
    const int32_t before = g->m_dictionary->size();
    g->headerCopy_Int64("Trace", "Missing", "Shot", "Other");
    EXPECT_EQ(g->m_dictionary->size(), before);
}
