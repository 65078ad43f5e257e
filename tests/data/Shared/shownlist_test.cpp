// A list named in a message: its first items, then a count of the rest.
#include "data/Shared/shownlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

TEST(ShownList, NamesItsFirstItemsAndCountsTheRest)
{
    const std::vector<std::string> three{"a", "b", "c"};
    const struct {
        size_t shown;
        const char* text;
    } cases[] = {{3, "a; b; c"}, {5, "a; b; c"}, {2, "a; b; ... and 1 more"}, {0, "... and 3 more"}};
    for (const auto& c : cases) EXPECT_EQ(shownlist_joined(three, "; ", c.shown), c.text) << c.shown;
    EXPECT_EQ(shownlist_joined({}, "; "), "");
    // 100,000 files: the first 200 and the count of the others.
    const std::vector<std::string> many(100000, "/data/x.sgy");
    const std::string shown = shownlist_joined(many, ", ");
    EXPECT_EQ(shown.size(), 200 * std::string("/data/x.sgy, ").size() + std::string("... and 99,800 more").size());
    EXPECT_EQ(shownlist_rest(200), "");
    EXPECT_EQ(shownlist_rest(1234567, 0), "... and 1,234,567 more");
}
