#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;

// Makes one new merge ("Merge_Name" in the data root "VelmoraPath") over the
// datasets of existing merges, which may lie in other data roots. Each
// "Merges" entry is "<merge>, <data root>"; the merge's connection records
// ("DatasetConnections", and the older "KRV_DatasetConnections" and
// "Seismic_DatasetConnections") give binary dataset folders and SQLite
// files (connections of other kinds, such as Cardovane projects, are left
// out), and the source merges' shot and station tables then overwrite the
// geometry of the new one. A dataset path that no longer exists is looked
// for again as "<root>/<parent>/<name>" in every known data root, the last
// root that holds it winning. "Units" "Feet" gives the bin size 100, any
// other text 50; the merge records "Meters".
//
// The new merge's name must be a single path component and both roots known
// ones; an entry whose name or root is refused is skipped with one line. A
// refused option or a merge that could not be built record "Result"
// "Failed"; the merge is announced only when its folder exists. A source
// that is missing or connects no dataset is left out with one line; when no
// source is left the run makes nothing ("nothing to do", "Failed").
class ProjectMergeJob_Merges : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Project merge"; }
    // The options the job reads ("Merge_Name" and "VelmoraPath" are
    // checked by the launcher for every job).
    static const JobOptions& declaredOptions();

    // A recorded dataset path, or where it lies now in one of the roots.
    static RootPath path_refind(const std::string& path, bool folder, const std::vector<std::string>& roots);

    static constexpr const char* kClassName = "ProjectMergeJob_Merges";
};

}  // namespace Tarnwick
