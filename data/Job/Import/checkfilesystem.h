#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The file-system check; its run does nothing. Class name "CheckFileSystem".
class CheckFileSystem : public Job_Base {
public:
    void run() override {}
    std::string title() override { return "Check file system"; }

    static constexpr const char* kClassName = "CheckFileSystem";
};

}  // namespace Tarnwick
