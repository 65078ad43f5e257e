#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Gather;
class Job_Base;
class Program_Merge;

// What the sort jobs share: the opening of the merge and the check of the
// gathers handed to the DX/DY and offset sorts.

// Reads "Merge_Name" and "VelmoraPath" and opens the merge. A merge name
// that is not a single path component, a missing data root or merge folder:
// "Result" "Failed" with the reason (printed by `who`), no merge made, null.
std::shared_ptr<Program_Merge> sortjob_merge_open(Job_Base& job, const std::string& who, std::string& mergeName);

// The integer part of value + 0.5.
int32_t sortjob_rounded(double value);

// The sample count and interval of the first gather with traces; a later
// gather with a trace of another count, or of an interval more than 0.01
// away, is refused and counted, so that one odd gather does not end a sort.
// Not locked: one per thread.
class SortSampleCheck {
public:
    // True for a gather that may be added (a gather without traces too).
    bool accept(Gather& gather);
    // One report naming `who` and the count, when any gather was refused.
    void report(const std::string& who) const;

    bool m_set = false;
    int32_t m_samples = 0;
    float m_interval = 0.0f;
    int64_t m_refused = 0;
    int64_t m_refusedTraces = 0;

    static constexpr double kIntervalTolerance = 0.01;
};

}  // namespace Tarnwick
