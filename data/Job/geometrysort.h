#pragma once

#include "data/Job/job_base.h"

#include <memory>
#include <string>

namespace Tarnwick {

class Program_Merge;

// The batch job that gives every dataset of a merge the gather kind it lacks:
// station gathers for a dataset holding only shot gathers, shot gathers for
// one holding only station gathers (`GeometrySort_Dataset`). The datasets are
// sorted in batches of up to four, each on a thread of its own, all joined
// before the next batch; the first dataset of each batch reports progress.
// Options: "Merge_Name" and "VelmoraPath". Class name "GeometrySort".
//
// A binary dataset ordered by shot loses its station gathers first
// (`Dataset_Base::clear_temporary`), so that they are always built anew.
// "Result" is "Success" when every dataset that needed a sort got one, or
// none needed it; "Failed" when the merge does not exist or a sort could not
// do its work.
class GeometrySort : public Job_Base {
public:
    GeometrySort();
    ~GeometrySort() override;

    void run() override;
    std::string title() override { return "Geometry sort"; }

    static constexpr const char* kClassName = "GeometrySort";
    // Datasets sorted at a time, at most.
    static constexpr unsigned kBatch = 4;

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
