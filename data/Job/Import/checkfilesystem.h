#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The file-system check; its run does no work and says so. Class name "CheckFileSystem".
class CheckFileSystem : public Job_Base {
public:
    void run() override { result_nothing_to_do("this job does no work"); }
    std::string title() override { return "Check file system"; }

    static constexpr const char* kClassName = "CheckFileSystem";
};

}  // namespace Tarnwick
