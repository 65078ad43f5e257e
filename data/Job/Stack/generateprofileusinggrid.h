#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Buffer;
class JobOptions;

// The forms of profile generation: along the inlines and crosslines of a
// processing grid file, along model-grid columns and rows, or along drawn
// polylines.
enum class ProfileForm { GridFile, NodeSpacing, Lines };

// Creates new profiles in a profile collection of a merge and fills their
// bins with the traces of every gather of the merge, resampled to the
// profile's time axis; one algorithm for the three forms. `o` is the job's
// record as its class declares it; `lines` the drawn polylines (the
// record's "Profiles" part) of the line form.
void profiles_generate(Job_Base& job, const JobRecord& o, ProfileForm form,
                       const std::shared_ptr<Buffer>& lines = nullptr);

// Profiles along the lines of a grid: the inlines and crosslines of the
// processing grid of "GridFileName" when that file exists ("Inline_<n>",
// "Crossline_<n>"), else model-grid columns and rows every "leSpacingX" and
// "leSpacingY" ("Profile_<n>" from the first free number from 1001). Class
// name "GenerateProfileUsingGrid".
class GenerateProfileUsingGrid : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Generate profiles"; }
    void run_gridfile() { profiles_generate(*this, record(declaredOptions()), ProfileForm::GridFile); }

    static constexpr const char* kClassName = "GenerateProfileUsingGrid";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
