/*
 * Checks the stopwatch and its printing helpers, the shared program start time, and the mapping
 * between value type codes and names. Elapsed times are tested without sleeping: a stopwatch is
 * given a start in the past, and the texts and counts it returns are compared with literals or
 * bounds. Exact values are used only where half a second of slack absorbs the running time of the
 * test.
 */
#include "data/Shared/velmora.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace Tarnwick;

namespace {

// Stopwatch times are counted in nanoseconds.
constexpr int64_t kSecond = 1000000000;

// A stopwatch started `seconds` ago. Half a second is added so that the whole
// seconds read back do not depend on how long the test takes to get there.
Stopwatch startedAgo(int64_t seconds)
{
    // startedAgo(5) starts 5.5 seconds back, so the truncated reading stays 5 until another half
    // second has passed.
    return Stopwatch(Stopwatch::now() - seconds * kSecond - kSecond / 2);
}

}  // namespace

TEST(Stopwatch, ElapsedTextPicksTheLargestUnit)
{
    // The wording changes at one hour: 3599 is still in "min" and "sec", 3600 already in "h", "m"
    // and "s". Units of zero below the largest one are printed.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 min 0 sec"},
        {59, "0 min 59 sec"},
        {61, "1 min 1 sec"},
        {3599, "59 min 59 sec"},
        {3600, "1 h 0 m 0 s"},
        {3605, "1 h 0 m 5 s"},
        {86399, "23 h 59 m 59 s"},
        {86400, "1 d 0 h 0 m 0 s"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "1 d 2 h 3 m 4 s"},
        {40 * 86400, "40 d 0 h 0 m 0 s"},
    };
    for (const auto& c : cases) {
        const Stopwatch sw = startedAgo(c.first);
        EXPECT_EQ(sw.elapsed_text(), c.second) << c.first;
        EXPECT_EQ(sw.elapsed_text(), c.second) << "elapsed_text must not restart";
    }
}

TEST(Stopwatch, CountsTruncateAndRestartMeasuresEachInterval)
{
    // Half a millisecond ago: whole milliseconds, truncated, lie between
    // those of the microseconds read before and after (however long the
    // test is held up between the reads).
    Stopwatch fresh(Stopwatch::now() - 500000);
    const int64_t before = fresh.elapsed_microsec();
    const int64_t ms = fresh.elapsed_millisec();
    const int64_t after = fresh.elapsed_microsec();
    // The start lies 500000 ns back, which is 500 microseconds.
    EXPECT_GE(before, 500);
    EXPECT_GE(ms, before / 1000);
    EXPECT_LE(ms, after / 1000);

    Stopwatch sw = startedAgo(5);
    EXPECT_EQ(sw.elapsed_millisec() / 1000, 5);
    // Passing true returns the interval and begins a new one, so the next reading is 0 and not 5.
    EXPECT_EQ(sw.elapsed_sec(true), 5);
    EXPECT_EQ(sw.elapsed_sec(true), 0);  // only the interval since the restart
    EXPECT_LT(sw.elapsed_microsec(), 5 * 1000000);

    Stopwatch kept = startedAgo(2);
    EXPECT_EQ(kept.elapsed_sec(), 2);
    EXPECT_EQ(kept.elapsed_sec(), 2);
}

TEST(Stopwatch, PrintsOneLinePerCallAndOptionallyRestarts)
{
    Stopwatch sw = startedAgo(2);
    testing::internal::CaptureStdout();
    // The restart asked for here is why the second line says 0.
    elapsed_print_sec(sw, "Sort", true);
    elapsed_print_sec(sw, "Again", false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Sort, sec = 2\nAgain, sec = 0\n");

    Stopwatch ms(Stopwatch::now() - 1500 * 1000000LL);
    testing::internal::CaptureStdout();
    elapsed_print_millisec(ms, "Sort");
    // Still at least 1500000: printing without the third argument leaves the start where it was.
    elapsed_print_microsec(ms, "Read");
    const std::string lines = testing::internal::GetCapturedStdout();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines, m, std::regex("Sort, millisec = ([0-9]+)\nRead, microsec = ([0-9]+)\n")))
        << lines;
    EXPECT_GE(std::stoll(m[1]), 1500);
    EXPECT_GE(std::stoll(m[2]), 1500000);
}

TEST(Stopwatch, ProgramStartTimeIsOneSharedValue)
{
    // The function hands out a reference to one value, so an assignment through any call is seen
    // by the next one.
    int64_t& start = program_start_time();
    EXPECT_EQ(&start, &program_start_time());
    EXPECT_LE(start, Stopwatch::now());
    const int64_t restarted = Stopwatch::now();
    program_start_time() = restarted;
    EXPECT_EQ(program_start_time(), restarted);
}

TEST(ValueTypeNames, BothDirections)
{
    // Code 7 has no name and is left out; such codes read as Int32, and names not in the table
    // give its code 1.
    const std::pair<int, const char*> table[] = {{0, "Bool"},       {1, "Int32"},     {2, "Int16"},
                                                 {3, "Int64"},      {4, "Float_IEEE"}, {5, "Float_IBM"},
                                                 {6, "Float64"},    {8, "Int8"}};
    for (const auto& e : table) {
        EXPECT_EQ(valueTypeName(e.first), e.second);
        EXPECT_EQ(valueTypeFromName(e.second), e.first) << e.second;
    }
    for (int code : {7, 9, -1, 1000}) EXPECT_EQ(valueTypeName(code), "Int32") << code;
    EXPECT_EQ(valueTypeFromName("float64"), 6);
    EXPECT_EQ(valueTypeFromName("FLOAT_ibm"), 5);
    for (const char* unknown : {"Text", "", "Int32 ", "Float"}) EXPECT_EQ(valueTypeFromName(unknown), 1) << unknown;
}
