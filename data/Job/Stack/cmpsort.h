#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;

// The CMP sort of a merge: every trace whose offset lies in ["leminoff",
// "lemaxoff"] (0 .. 100000 m, defaults 0 and 30000) is binned by its
// midpoint into the bins of the merge's model grid, in the folder
// "<merge>/SortCMP/<lename>". Bins are buffered per grid column and written
// in pieces of more than 500 traces, tested every 100 gathers; the final
// sort writes the description ("MinBinX" ... "Grid"). A read-back of every
// 100th bin only prints.
//
// "Result" "Failed": a merge that cannot be opened or whose shot or station
// table cannot give gathers, a sort name that is not
// a single path component, no gather keeping a trace (one line; nothing
// written), or a sort that could not be written whole. Class name "CMPSort".
class CMPSort : public Job_Base {
public:
    CMPSort();
    ~CMPSort() override;

    void run() override;
    std::string title() override { return "CMP sort"; }

    static constexpr const char* kClassName = "CMPSort";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    // Buffers above this many traces are written every kFlushEvery gathers.
    static constexpr int32_t kFlushThreshold = 500;
    static constexpr int32_t kFlushEvery = 100;
    // Every this many bins each way are read back.
    static constexpr int32_t kCheckStep = 100;

    std::string m_sortName;
    RootPath m_sortFolder;
    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
