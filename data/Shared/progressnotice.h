#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

// How a long engine operation shows its progress and its notices to whoever
// runs it, so that the engine links no widgets. A window hands in one that
// drives a modal progress dialog and message boxes; batch jobs and tests hand
// in a log that records the calls. Operations given no notice (a null
// pointer) show nothing. Calls come from the thread that runs the operation.
class ProgressNotice {
public:
    virtual ~ProgressNotice() = default;

    // A progress display with its label, the text of its cancel button and its
    // range of steps, standing at `minimum`.
    virtual void progress_open(const std::string& label, const std::string& cancelText, int64_t minimum,
                               int64_t maximum) = 0;
    // The step reached. A window also lets its pending events run here.
    virtual void progress_step(int64_t value) = 0;
    // The display is done with and goes away.
    virtual void progress_close() = 0;
    // A message box with its title and text.
    virtual void notice(const std::string& title, const std::string& text) = 0;
};

// The notice of jobs and tests: every call is kept, in order, and can be read
// back (from any thread).
class ProgressNotice_Log : public ProgressNotice {
public:
    struct Call {
        // "open", "step", "close" or "notice".
        std::string kind;
        // open: label and cancel text; notice: title and text.
        std::string first;
        std::string second;
        // open: minimum and maximum; step: the value and 0.
        int64_t a = 0;
        int64_t b = 0;
    };

    void progress_open(const std::string& label, const std::string& cancelText, int64_t minimum,
                       int64_t maximum) override;
    void progress_step(int64_t value) override;
    void progress_close() override;
    void notice(const std::string& title, const std::string& text) override;

    std::vector<Call> calls() const;
    // The calls of one kind, in order.
    std::vector<Call> calls(const std::string& kind) const;

private:
    void add(Call call);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace Tarnwick
