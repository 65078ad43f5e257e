/*
 * Records progress and notice calls as entries of one list, in the order in which they get the
 * lock. Each recording method builds a whole entry and passes it to add, which alone appends; the
 * readers return copies, so a caller can go through them while an operation still records.
 */
#include "data/Shared/progressnotice.h"

#include <utility>

namespace Tarnwick {

void ProgressNotice_Log::progress_open(const std::string& label, const std::string& cancelText, int64_t minimum,
                                       int64_t maximum)
{
    add({"open", label, cancelText, minimum, maximum});
}

void ProgressNotice_Log::progress_step(int64_t value)
{
    add({"step", "", "", value, 0});
}

void ProgressNotice_Log::progress_close()
{
    add({"close", "", "", 0, 0});
}

void ProgressNotice_Log::notice(const std::string& title, const std::string& text)
{
    add({"notice", title, text, 0, 0});
}

std::vector<ProgressNotice_Log::Call> ProgressNotice_Log::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<ProgressNotice_Log::Call> ProgressNotice_Log::calls(const std::string& kind) const
{
    // Held for the whole scan, since an append from another thread could reallocate the list under
    // the loop.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Call> out;
    for (const auto& call : m_calls)
        if (call.kind == kind) out.push_back(call);
    return out;
}

void ProgressNotice_Log::add(Call call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

}  // namespace Tarnwick
