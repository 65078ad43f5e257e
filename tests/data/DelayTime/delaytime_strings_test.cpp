/*
 * Checks that a key and a number select a column name from one shared table, and that a pair
 * outside it yields a fallback name and exactly one reported error.
 */
#include "data/DelayTime/delaytime_strings.h"

#include "data/Shared/errorreporter.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(DT_Strings, Names)
{
    const DT_Strings& s = DT_Strings::instance();
    EXPECT_EQ(&s, &DT_Strings::instance());
    struct Case {
        int32_t key;
        int32_t number;
        const char* name;
    };
    for (const auto& c : std::vector<Case>{{0, 1, "DelayTime_1"}, {1, 0, "Velocity_0"}, {4, 7, "Elevation_7"},
                                           {22, 3, "Delta_3"}, {15, 2, "_2"}})
        EXPECT_EQ(s.name(c.key, c.number), c.name);
    // Keys 0 to 22 times numbers 0 to 7: 23 * 8 = 184 names.
    EXPECT_EQ(s.m_names.size(), 184u);
}

TEST(DT_Strings, UnknownPairs)
{
    const DT_Strings& s = DT_Strings::instance();
    for (const auto& [key, number] : std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {23, 1}, {-1, 0}}) {
        // The count belongs to a shared reporter that other tests may also raise, so only its
        // growth across the call is compared.
        const int64_t before = ErrorReporter::instance().errorCount();
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.name(key, number), "BadColumn");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ERROR DT_Strings::name  " + std::to_string(key) + " " + std::to_string(number)),
                  std::string::npos);
        EXPECT_NE(out.find("MESSAGE: bad key"), std::string::npos);
        EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    }
}
