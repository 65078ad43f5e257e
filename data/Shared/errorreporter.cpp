/*
 * Takes error reports from the program's threads, prints and stores each under one mutex, and
 * decides whether the process must end. The decision is made under the lock but acted on after its
 * release, because the exit hook may itself report and the mutex is not recursive. Past the limit,
 * one thread runs the hook and ends the process while other reporting threads sleep. The quiet
 * depth is kept per thread, so it needs no lock.
 */
#include "data/Shared/errorreporter.h"

#include "data/Shared/processend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace Tarnwick {

namespace {

// A depth rather than a flag, so that Quiet objects can nest: the inner one's end takes 2 to 1,
// and reports stay dropped until the outer one ends.
thread_local int quietDepth = 0;

}  // namespace

ErrorReporter::Quiet::Quiet() { ++quietDepth; }

ErrorReporter::Quiet::~Quiet() { --quietDepth; }

ErrorReporter& ErrorReporter::instance()
{
    static ErrorReporter reporter;
    return reporter;
}

void ErrorReporter::report(const std::string& message, uint32_t line, const std::string& sourceFile)
{
    if (quietDepth > 0) return;
    bool limitReached = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string formatted = "FILE " + sourceFile + "  LINE " + std::to_string(static_cast<int32_t>(line)) +
                                "  MESSAGE " + message;
        m_lines.emplace_back(" ");
        m_lines.push_back(std::move(formatted));
        std::cout << "\n\n"
                  << "ERROR FILE: " << sourceFile << " LINE: " << line << " MESSAGE: " << message << std::endl;
        ++m_count;
        if (!m_endsAtLimit) {
            // Each report adds two entries, a blank and its text, so they are dropped in pairs:
            // the 1001st report makes 2002 entries, and erasing the oldest two brings back 2000.
            if (m_lines.size() > kMaxKeptLines) m_lines.erase(m_lines.begin(), m_lines.begin() + 2);
        } else if (m_count > kMaxErrors) {
            limitReached = true;
            if (m_count == kMaxErrors + 1) std::cout << "Too many serious errors, exiting program" << std::endl;
        }
    }
    if (!limitReached) return;

    // A report made by the exit hook itself: the process is ending already.
    static thread_local bool inExitHook = false;
    // The hook's own report must return here: `exiting` is already true by then, so going on would
    // put this thread to sleep for good inside the hook.
    if (inExitHook) return;

    // Only the first thread past the limit ends the process; the others wait
    // for the exit instead of running static destructors twice.
    static std::atomic<bool> exiting{false};
    if (!exiting.exchange(true)) {
        ExitHook hook = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook = m_beforeExit;
            context = m_beforeExitContext;
        }
        if (hook) {
            // The hook may wait on a lock that a thread now parked below holds.
            try {
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kExitHookTimeoutMs));
                    std::fflush(nullptr);
                    process_end_at_once(kExitCode);
                }).detach();
            } catch (...) {
            }
            inExitHook = true;
            hook(context);
            inExitHook = false;
        }
        process_end(kExitCode);
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void ErrorReporter::setBeforeExit(ExitHook hook, void* context)
{
    // Both fields change under one lock, so report() copies a hook with its own context.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beforeExit = hook;
    m_beforeExitContext = hook ? context : nullptr;
}

void ErrorReporter::check(bool condition, const std::string& message, uint32_t line, const std::string& sourceFile)
{
    if (!condition) report(message, line, sourceFile);
}

int64_t ErrorReporter::errorCount() const
{
    return m_count.load();
}

std::vector<std::string> ErrorReporter::recordedLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void ErrorReporter::resetCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
}

void ErrorReporter::forgetLines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

void ErrorReporter::setEndsAtLimit(bool ends)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counting goes on while this is false: after 150 reports, a switch to true makes the next
    // report end the process.
    m_endsAtLimit = ends;
}

void ErrorReporter::setErrorFilePath(const RootPath& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorFilePath = path;
}

RootPath ErrorReporter::errorFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorFilePath;
}

}  // namespace Tarnwick
