#pragma once

#include "data/Shared/rootpath.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarnwick {

// Thrown where library code finds its own state broken past going on (a
// bad index, maps that disagree): reported first, it passes up to the job
// launcher, which ends the run "Failed" with its summary, or to the
// program's `main`. No code but those ends the process.
class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide error reporter. Every internal error (bad index, bad magic,
// failed file operation) is handed here with the source file and line where it
// was found. It prints the error, keeps a formatted copy in memory and ends the
// process (exit code 1) when the count passes 100, so a loop of errors stops.
// A window process (`setEndsAtLimit(false)`) is never ended by its reports:
// the user's work there outweighs a runaway loop, which the user can stop; it
// keeps only the latest `kMaxKeptLines` lines.
// Thread-safe: reports from worker threads are serialised whole.
class ErrorReporter {
public:
    static ErrorReporter& instance();

    // message, line of the call, source file (a relative build path such as
    // "data/Shared/buffer").
    void report(const std::string& message, uint32_t line, const std::string& sourceFile);
    // Reports only when the condition is false.
    void check(bool condition, const std::string& message, uint32_t line, const std::string& sourceFile);
    // The same for literal texts, which become strings only when the check
    // fails: checks in per-sample loops then cost a comparison.
    void check(bool condition, const char* message, uint32_t line, const char* sourceFile)
    {
        if (!condition) report(message, line, sourceFile);
    }

    int64_t errorCount() const;
    std::vector<std::string> recordedLines() const;
    void setErrorFilePath(const RootPath& path);
    // Whether passing the limit ends the process (true, the default, for batch
    // jobs and tools; false for window processes).
    void setEndsAtLimit(bool ends);
    // Names nothing until set.
    RootPath errorFilePath() const;
    // Starts the count again; test programs call it before each test so that
    // one program can run many tests that report on purpose.
    void resetCount();
    // Empties the in-memory copy of the reported lines, which otherwise grows
    // with every report; for programs that run millions of readings in one
    // process (the fuzz targets).
    void forgetLines();

    // A function the process runs once, just before the reporter ends it at the
    // limit (the job launcher sends the job's failed status with it). It runs
    // on the reporting thread, outside the reporter's lock; reports it makes
    // itself are printed but do not re-enter it. Should it not return within
    // kExitHookTimeoutMs, the process ends all the same. A null function
    // removes the hook.
    using ExitHook = void (*)(void* context);
    void setBeforeExit(ExitHook hook, void* context);

    // While one lives, the reports its thread makes are dropped: neither
    // printed, kept nor counted. A window that repeats a failing save (on its
    // timer, after each edit) has reported the failure once already and
    // makes the later tries in one, so that a full disk does not end the
    // window's process at the limit.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    static constexpr int64_t kMaxErrors = 100;
    static constexpr size_t kMaxKeptLines = 2000;
    static constexpr int kExitCode = 1;
    static constexpr int kExitHookTimeoutMs = 5000;

private:
    ErrorReporter() = default;
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    mutable std::mutex m_mutex;
    RootPath m_errorFilePath;
    std::vector<std::string> m_lines;
    // Changed under m_mutex; read without it, as record readers ask for it
    // around every array they read.
    std::atomic<int64_t> m_count{0};
    bool m_endsAtLimit = true;
    ExitHook m_beforeExit = nullptr;
    void* m_beforeExitContext = nullptr;
};

}  // namespace Tarnwick

// Reports through the process-wide reporter with the line of the call. Each
// source file defines `kSource`, its path without extension.
#define VELMORA_REPORT(msg) ::Tarnwick::ErrorReporter::instance().report((msg), __LINE__, kSource)
