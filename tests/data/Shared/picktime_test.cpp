#include "data/Shared/picktime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;

// A pick is a time within its trace or no pick: every value beyond that
// (not finite, past the trace's end) is
// refused with why; 0 is a time (a first break at the shot); no pick and
// the values below 0 store as the no-pick value.
TEST(PickTime, ReadsATimeWithinTheTraceOrNoPickAndRefusesTheRest)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        double end;
        bool read;
        float stored;  // when read
        std::string why;  // when refused
    };
    const std::vector<Case> cases = {
        {250.5, 1000.0, true, 250.5f, ""},
        {1000.0, 1000.0, true, 1000.0f, ""},
        {-9999.0, 1000.0, true, PickTime::kNoPick, ""},
        {0.0, 1000.0, true, 0.0f, ""},
        {-1.0, 1000.0, true, PickTime::kNoPick, ""},
        {1000.01, 1000.0, false, 0.0f, "1000.01 lies after the trace's end (1000 ms)"},
        {inf, 1000.0, false, 0.0f, "inf is not a time"},
        {-inf, 1000.0, false, 0.0f, "-inf is not a time"},
        {std::nan(""), 1000.0, false, 0.0f, "nan is not a time"},
        {3e38, PickTime::kLongestTraceMs, false, 0.0f, "3e+38 lies after the trace's end (20000 ms)"},
        {1e10, PickTime::kLongestTraceMs, false, 0.0f, "1e+10 lies after the trace's end (20000 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        std::string why;
        const auto pick = PickTime::read(c.value, c.end, &why);
        ASSERT_EQ(pick.has_value(), c.read) << why;
        if (pick) {
            EXPECT_EQ(pick->stored(), c.stored);
            EXPECT_EQ(pick->picked(), c.stored != PickTime::kNoPick);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
    EXPECT_FALSE(PickTime().picked());
    EXPECT_FALSE(PickTime::read(std::nan(""), 1.0).has_value()) << "no reason asked";
}
