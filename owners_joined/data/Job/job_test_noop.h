#pragma once

#include "data/Job/job_base.h"

namespace Tarnwick {

// A job that does no work: it names itself, reports one step and half way,
// and records "ResultSuccess". It checks the job framework of a machine
// (messages, job files) and serves the start-up benchmark and the program's
// end-to-end test. Class name "Job_Test_NoOp".
class Job_Test_NoOp : public Job_Base {
public:
    void run() override;
    std::string title() override;

    static constexpr const char* kClassName = "Job_Test_NoOp";
};

}  // namespace Tarnwick
