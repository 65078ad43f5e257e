#pragma once

#include <optional>
#include <string>

namespace Tarnwick {

// A first-break pick as the program stores it: a finite time in
// milliseconds within its trace (0 to the trace's end), or no pick
// (kNoPick). Every reader of picks from outside takes them through `read`,
// so that no value beyond its kind (infinite, NaN, past any trace) is
// stored as a pick.
class PickTime {
public:
    static constexpr float kNoPick = -9999.0f;
    // Where the picks have no trace of their own (an exchange file of picks
    // alone), they lie within the longest trace a dataset holds: the SEG-Y
    // import keeps at most 20,000 ms.
    static constexpr double kLongestTraceMs = 20000.0;

    // No pick.
    PickTime() = default;

    // `value` as a pick of a trace that ends at `traceEnd` ms: 0 (a first
    // break at the shot) to the end is a time; the no-pick value and every
    // other value below 0 (the way exchange files leave a trace unpicked)
    // are no pick. Empty, with `why` ("inf is not a time", "30000 lies
    // after the trace's end (20000 ms)"), for a value that is neither a
    // time within the trace nor no pick.
    static std::optional<PickTime> read(double value, double traceEnd, std::string* why = nullptr);

    bool picked() const { return m_ms != kNoPick; }
    // The value to store: the time, or kNoPick.
    float stored() const { return m_ms; }

private:
    explicit PickTime(float ms) : m_ms(ms) {}
    float m_ms = kNoPick;
};

}  // namespace Tarnwick
