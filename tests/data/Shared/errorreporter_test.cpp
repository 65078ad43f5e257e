/*
 * Checks the process-wide ErrorReporter: the printed and recorded text, counting, quiet scopes,
 * concurrent use and the exit after too many reports. The reporter is one shared object, so tests
 * in the same process compare counts and line totals with values taken beforehand. Cases that end
 * the process run in a child, whose exit code or output the parent examines. The
 * ErrorReporterChild tests are those children and skip themselves in an ordinary run.
 */
#include "data/Shared/errorreporter.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

using Tarnwick::ErrorReporter;

namespace {
// The patterns in ConcurrentReportsAreCountedWhole spell this path out, so both have to change
// together.
const char* kSource = "tests/data/Shared/errorreporter_test";
}

TEST(ErrorReporter, PrintsAndRecordsTheFormattedLine)
{
    auto& r = ErrorReporter::instance();
    const int64_t before = r.errorCount();
    testing::internal::CaptureStdout();
    // The message and the path hold %s and %d to show that they are taken as plain text; used as a
    // format, they would be replaced or read arguments that do not exist.
    r.report("bad %s index 7", 42, "data/%d/buffer");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n\nERROR FILE: data/%d/buffer LINE: 42 MESSAGE: bad %s index 7\n");
    EXPECT_EQ(r.errorCount(), before + 1);
    const auto lines = r.recordedLines();
    // One report adds two recorded lines, a single space and the text, so at least two must exist
    // before the index below is formed.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " ");
    EXPECT_EQ(lines.back(), "FILE data/%d/buffer  LINE 42  MESSAGE bad %s index 7");
}

TEST(ErrorReporter, CheckReportsOnlyFalseConditions)
{
    auto& r = ErrorReporter::instance();
    const int64_t before = r.errorCount();
    const size_t linesBefore = r.recordedLines().size();
    testing::internal::CaptureStdout();
    r.check(true, "fine", 1, kSource);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r.errorCount(), before);
    EXPECT_EQ(r.recordedLines().size(), linesBefore);
    testing::internal::CaptureStdout();
    r.check(false, "not fine", 2, kSource);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.errorCount(), before + 1);
}

// Reports made on a thread inside a quiet scope are neither printed, kept nor
// counted, however many (past the limit that ends the process); other
// threads and the thread after the scope report as before.
TEST(ErrorReporter, QuietScopeDropsItsThreadsReportsOnly)
{
    auto& r = ErrorReporter::instance();
    const int64_t before = r.errorCount();
    const size_t linesBefore = r.recordedLines().size();
    testing::internal::CaptureStdout();
    {
        ErrorReporter::Quiet quiet;
        {
            // The inner scope ends before the loop starts, so the reports below stay silent only
            // if leaving it does not lift the outer one.
            ErrorReporter::Quiet nested;
        }
        for (int i = 0; i < 2 * int(ErrorReporter::kMaxErrors); ++i) r.report("retried", 1, kSource);
        // Joined inside the braces, so this report is made while the first thread is still quiet.
        std::thread([&r] { r.report("other thread", 2, kSource); }).join();
    }
    r.report("after", 3, kSource);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("retried"), std::string::npos);
    EXPECT_NE(out.find("other thread"), std::string::npos);
    EXPECT_NE(out.find("after"), std::string::npos);
    // Two reports count, "other thread" and "after", and at two lines each they add four recorded
    // lines.
    EXPECT_EQ(r.errorCount(), before + 2);
    EXPECT_EQ(r.recordedLines().size(), linesBefore + 4);
}

TEST(ErrorReporter, ErrorFilePathNamesNothingUntilSet)
{
    // Holds as long as nothing earlier in this process has set the path.
    EXPECT_FALSE(ErrorReporter::instance().errorFilePath().valid());
}

TEST(ErrorReporter, ConcurrentReportsAreCountedWhole)
{
    auto& r = ErrorReporter::instance();
    const int64_t before = r.errorCount();
    const size_t linesBefore = r.recordedLines().size();
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                ErrorReporter::instance().report("worker " + std::to_string(t) + " item " + std::to_string(i), 7,
                                                 kSource);
        });
    for (auto& th : threads) th.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.errorCount(), before + 80);
    const auto lines = r.recordedLines();
    // 8 threads x 10 reports x 2 lines = 160. This stops the test on a mismatch, because the loop
    // below reads lines[i + 1] on the strength of that total.
    ASSERT_EQ(lines.size(), linesBefore + 160);
    const std::regex line("FILE tests/data/Shared/errorreporter_test  LINE 7  MESSAGE worker [0-7] item [0-9]");
    // Steps by pairs: two reports whose lines were mixed would put text where the single space
    // belongs.
    for (size_t i = linesBefore; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], " ");
        EXPECT_TRUE(std::regex_match(lines[i + 1], line)) << lines[i + 1];
    }
    // Every printed error line is whole.
    const std::regex printed("ERROR FILE: tests/data/Shared/errorreporter_test LINE: 7 MESSAGE: worker [0-7] item [0-9]");
    size_t count = 0, start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string l = out.substr(start, end - start);
        // A printed report starts with two newlines, so empty pieces are expected between the
        // error lines and are not counted.
        if (!l.empty()) {
            EXPECT_TRUE(std::regex_match(l, printed)) << l;
            ++count;
        }
        start = end + 1;
    }
    EXPECT_EQ(count, 80u);
}

TEST(ErrorReporterDeathTest, HundredFirstReportEndsTheProcessWithFailure)
{
    // The child fills the count up to 99 from wherever the parent had it, so the next report is
    // the hundredth and must return. The one after it has to end the process; if it did not, exit
    // code 0 would fail the test.
    EXPECT_EXIT(
        {
            auto& r = ErrorReporter::instance();
            while (r.errorCount() < 99) r.report("filler", 1, kSource);
            r.report("hundredth", 2, kSource);
            std::printf("still alive after 100\n");
            std::fflush(stdout);
            r.report("one too many", 3, kSource);
            std::printf("not reached\n");
            std::exit(0);
        },
        testing::ExitedWithCode(ErrorReporter::kExitCode), "");
}

// A window process outlives any number of reports and keeps only the latest
// lines; a batch process still ends at the limit (the tests above).
TEST(ErrorReporter, AWindowProcessIsNeverEndedByItsReports)
{
    auto& r = ErrorReporter::instance();
    r.setEndsAtLimit(false);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3000; ++i) r.report("report " + std::to_string(i), 5, kSource);
    testing::internal::GetCapturedStdout();
    // The limit is back in force while the count is still 3000 or more, so no report may come
    // before resetCount below.
    r.setEndsAtLimit(true);
    EXPECT_GE(r.errorCount(), 3000);
    // 3000 reports would make 6000 lines. Older ones may be gone, but the last one, number 2999,
    // must be there.
    const auto lines = r.recordedLines();
    EXPECT_LE(lines.size(), ErrorReporter::kMaxKeptLines);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("MESSAGE report 2999"), std::string::npos) << lines.back();
    r.resetCount();
}

TEST(ErrorReporter, HundredFirstReportOutputInChild)
{
    // The death test above checks the exit code; this one reads the whole
    // output of a real child process.
    const auto child = Tarnwick::Test::runSelf("ErrorReporterChild.Overflow");
    ASSERT_FALSE(child.crashed);
    EXPECT_EQ(child.exitCode, ErrorReporter::kExitCode);
    const std::string& out = child.output;
    // The output has to end with report 101 and the closing message, which shows both that report
    // 100 did not end the process and that nothing is printed afterwards.
    const std::string tail =
        "\n\nERROR FILE: child LINE: 101 MESSAGE: report 101\nToo many serious errors, exiting program\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_NE(out.find("MESSAGE: report 100\n"), std::string::npos);
}

TEST(ErrorReporterChild, Overflow)
{
    // In an ordinary run the 101 reports below would end the whole test process.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs only as the child of HundredFirstReportOutputInChild";
    auto& r = ErrorReporter::instance();
    // The number is used for the line as well as the text, so the parent can tell from the output
    // which report was the last.
    for (uint32_t i = 1; i <= 101; ++i) r.report("report " + std::to_string(i), i, "child");
}

// The exit hook: it runs once, a report made inside it neither re-enters it
// nor hangs, and a hook that never returns does not keep the process alive.
TEST(ErrorReporter, ExitHookRunsOnceBeforeTheExit)
{
    struct Case {
        const char* mode;
        const char* expected;
    };
    // In "report" mode the hook makes a report and finishes; a second run would repeat "hook ran".
    // In "block" mode it never returns, and the child must still leave with the same exit code.
    const Case cases[] = {{"report", "hook ran\nhook done\n"}, {"block", "hook ran\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto child = Tarnwick::Test::runSelf("ErrorReporterChild.ExitHook", {std::string("HOOK_MODE=") + c.mode});
        ASSERT_FALSE(child.crashed);
        EXPECT_EQ(child.exitCode, ErrorReporter::kExitCode);
        const std::string& out = child.output;
        const size_t limit = out.find("Too many serious errors, exiting program\n");
        ASSERT_NE(limit, std::string::npos) << out;
        // 41 is the length of the limit message with its newline, so the search starts right
        // behind it.
        const std::string after = out.substr(limit + 41);
        // Only the hook's own lines (and the report it made) follow the limit.
        std::string hookLines;
        for (size_t start = 0; start < after.size();) {
            const size_t end = after.find('\n', start);
            const std::string line = after.substr(start, end - start);
            // Keeps lines that begin with "hook ". The report made by the hook starts with "ERROR
            // FILE:" and is passed over, though its message contains the word.
            if (line.rfind("hook ", 0) == 0) hookLines += line + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(hookLines, c.expected) << out;
        EXPECT_EQ(out.find("not reached"), std::string::npos);
    }
}

TEST(ErrorReporterChild, ExitHook)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs only as the child of ExitHookRunsOnceBeforeTheExit";
    // Static, so the lambda below can read it without a capture and still convert to a plain
    // function pointer. The null test matters because a std::string must not be built from a null
    // pointer.
    static const std::string mode = std::getenv("HOOK_MODE") ? std::getenv("HOOK_MODE") : "";
    auto& r = ErrorReporter::instance();
    r.setBeforeExit(
        [](void*) {
            std::printf("hook ran\n");
            // Flushed at once: in "block" mode nothing after this line would push the text out.
            std::fflush(stdout);
            if (mode == "block")
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            ErrorReporter::instance().report("from the hook", 7, kSource);
            std::printf("hook done\n");
            std::fflush(stdout);
        },
        nullptr);
    for (uint32_t i = 1; i <= 101; ++i) r.report("report " + std::to_string(i), i, "child");
    // Runs only if report 101 returned, and the parent checks that this text is absent.
    std::printf("not reached\n");
}
