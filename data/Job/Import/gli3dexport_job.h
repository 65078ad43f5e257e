#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// GLI text export of a merge's geometry and picks. This build does not hold
// its work yet: a run records "Result" "Failed" with one line naming the
// class. Class name "Gli3DExport_Job".
class Gli3DExport_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "GLI export"; }

    static constexpr const char* kClassName = "Gli3DExport_Job";
};

}  // namespace Tarnwick
