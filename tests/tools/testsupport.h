#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QProcess;

namespace Tarnwick::Test {

// The temporary home folder that the test main made for this process; HOME and
// XDG_CONFIG_HOME point there before any Qt object exists.
const std::string& testHome();
// The system's temporary folder, outside the test home. The tests' own
// temporary folders lie inside the home's data root (the test main points
// TMPDIR there); this one is for a folder that another user must reach.
const std::string& systemTempPath();

// "49 C7 0C 00" <-> bytes; spaces are ignored when parsing.
std::vector<uint8_t> hexToBytes(const std::string& hex);
std::string bytesToHex(const uint8_t* data, size_t count);

// The reports made through the process-wide ErrorReporter since construction.
class Reports {
public:
    Reports();
    // Each report's whole line: "FILE <source>  LINE <n>  MESSAGE <text>".
    std::vector<std::string> lines() const;
    // Each report from its line number on: "LINE <n>  MESSAGE <text>".
    std::vector<std::string> located() const;
    // The text of each report.
    std::vector<std::string> messages() const;
    // Whether some report's text holds `part`.
    bool any(const std::string& part) const;

private:
    size_t m_start;
};

// Runs this test program again as a child process with one test filter, with
// VELMORA_TEST_CHILD=1 and the extra environment entries ("NAME=value"), and
// waits for it. Child-only tests skip themselves unless VELMORA_TEST_CHILD is
// set. Standard output and error are returned merged. The child gets a new
// temporary home unless VELMORA_TEST_HOME=<folder> (and optionally
// VELMORA_TEST_CONFIG_HOME=<folder> for the settings) is among the entries;
// HOME and XDG_CONFIG_HOME given directly are replaced by the test main.
// The child is waited for while it works (waitForChildWork, up to two
// minutes of its CPU time), so that a loaded machine only makes the wait
// longer; a `timeoutMs` of zero or more stops the wait after that many
// milliseconds of the clock instead (a child left to be killed at a moment).
// A child still running when the wait stops is killed unseen: `crashed`
// stays false.
struct ChildResult {
    int exitCode = -1;
    bool crashed = false;
    std::string output;
};
ChildResult runSelf(const std::string& gtestFilter, const std::vector<std::string>& extraEnv = {},
                    int timeoutMs = -1);
bool isChild();

// Runs this test program again as a child (as runSelf does) under a German
// LC_NUMERIC ("de_DE.UTF-8", decimal commas) that localedef builds for it in
// a folder of its own. `skipped` says why the child did not run when this
// machine cannot build the locale; empty otherwise.
struct GermanLocaleRun {
    std::string skipped;
    ChildResult child;
};
GermanLocaleRun runSelfUnderGermanLocale(const std::string& gtestFilter);
// The parent's side of such a test: the child run passes, printing `passed`
// ("[  PASSED  ] 1 test" unless told otherwise), or the test is skipped with
// the reason the locale could not be had.
void expectPassesUnderGermanLocale(const std::string& gtestFilter, const char* passed = "[  PASSED  ] 1 test");
// In such a child: switches the C library's numbers to the German locale;
// true once "%f" writes 1.5 as "1,500000".
bool germanNumbersInForce();

// A start line for child processes of a test that must act at the same
// time, however long each takes to start on a loaded machine: each child
// calls `startLine_arrive`, which notes it in `folder` and waits there for
// the go (two minutes at most); the test waits with `startLine_wait` until
// `count` children have arrived (false after two minutes) and then calls
// `startLine_go`.
void startLine_arrive(const std::string& folder);
bool startLine_wait(const std::string& folder, int count);
void startLine_go(const std::string& folder);

// The CPU time (user and system, every thread) that the live process `pid`
// has used, in milliseconds; -1 when it cannot be read.
int64_t processCpuMs(int64_t pid);
// Waits for a started child process to end, with a limit that follows the
// work the child does rather than the clock, so that a machine loaded far
// beyond its cores only makes the wait longer: false when the child has used
// `cpuMs` of CPU time, or has used none for a minute (it waits for something
// that does not come; a loaded machine still runs every runnable process
// many times a second). `serve`, when given, runs between looks (every 20 ms
// or so); the child's output is left unread.
bool waitForChildWork(QProcess& child, int64_t cpuMs, const std::function<void()>& serve = nullptr);
// The same limit for a caller that watches several children at once: one
// per started child, asked between looks.
class ChildWorkLimit {
public:
    ChildWorkLimit(const QProcess& child, int64_t cpuMs);
    // True once the child has used `cpuMs` of CPU time, or none for a minute.
    bool reached();

private:
    int64_t m_pid;
    int64_t m_cpuMs;
    int64_t m_used = 0;
    QElapsedTimer m_idle;
};
// Makes every thread this process starts from now on fail to start (a
// default stack size no machine gives); true when a start now fails. A
// child-only test calls it before anything has started its threads.
bool threadStartsFail();

// The lines as one text, each ended by "\n" (to search and to print).
inline std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace Tarnwick::Test
