#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// FTG gravity inversion by Gauss-Seidel iterations on worker threads. This
// build does not hold its work yet: a run records "Result" "Failed" with one
// line naming the class. Class name "GravityInversion_GaussSeidel".
class GravityInversion_GaussSeidel : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "FTG Gauss-Seidel inversion"; }

    static constexpr const char* kClassName = "GravityInversion_GaussSeidel";
};

}  // namespace Tarnwick
