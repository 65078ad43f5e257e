#pragma once

#include "data/Job/job_base.h"

#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;

// The offset sort of a merge: the traces of every gather of the merge's
// order, out to "lemaxOff" (20000, limited to 100 .. 2000000 m) in bins of
// "leBinSize" (100, limited to 2 .. 2000 m), into the folder
// "<merge>/OffsetSorts/MaxOff_<max>__BinSize_<bin>" (both rounded), which is
// rebuilt on every run. Then "Event_OffsetCreated" with "Merge_Name".
//
// Gathers whose traces differ in sample count or interval from the first
// gather are left out (counted, one report). The folder is removed only
// when it is a real folder inside "OffsetSorts" (no link followed).
// "ResultFailed": a merge that cannot be opened or whose shot or station
// table cannot give gathers (no message then), a folder that cannot be made
// anew, or a sort that could not be written (its folder is removed, no
// message is sent).
// Class name "OffsetSort".
class OffsetSort : public Job_Base {
public:
    OffsetSort();
    ~OffsetSort() override;

    void run() override;
    std::string title() override { return "Offset sort"; }

    static constexpr const char* kClassName = "OffsetSort";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
