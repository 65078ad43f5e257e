#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarnwick {

class JobOptions;

// Imports one version of a Cardovane project (home "m_brellin_home",
// "cardovane_project", "version") into a new dataset and a new merge
// "velmora_project" in the data root "m_cmbVelmoraData": the project's
// gathers in the order of its sort information (station gathers when its
// station lookup is sequential, else shot gathers), limited by the project's
// polygon ("poly": 1 shots, 2 stations, 3 both inside; a polygon of fewer than
// 3 points limits nothing) and by "m_maxoff_edit_list" (offsets 0 .. max),
// through the dataset builder; then the merge over the dataset, the project's
// moveout trend as "<merge>/MoveoutTrend", and "Event_MergeCreated".
//
// Every name that becomes a path component must be one (the project's with
// room for the dataset's name made of it, `name_limit`), and the data root
// must be a known one; a refused name is said with the reason
// (`path_name_refusal`) before anything is written. A refused option, a
// merge name that exists already (refused before anything is written), an
// unusable project or a merge that could not be built record "Result"
// "Failed"; a merge that stands records "Success".
class CardovaneDirectImport : public Job_Base {
public:
    // The options both imports read, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    void run() override;

    // Set when the job is built.
    bool m_reports = true;
    double m_percent = 0.0;
    // The dataset path of the last run; names nothing before.
    RootPath m_datasetPath;

    // Where a run would make its dataset now for `project` in the data root
    // `root`: the first free version, as the classes below name it (`sqlite`
    // only for the seismic import). `folder` names nothing where the data
    // root has no datasets folder to use; `path` names nothing where `name`
    // cannot be a name (`name_limit` says how long the project's may be).
    struct Place {
        RootPath folder;
        std::string name;
        RootPath path;
    };
    static Place dataset_place(const DataRoot& root, const std::string& project, bool seismic, bool sqlite);
    // The dataset's name for the version `k` (0 the first, unversioned).
    static std::string dataset_name(const std::string& project, int k, bool sqlite);
    // The bytes the project's name may have for the dataset named
    // `datasetName`, made of it with a prefix and a suffix, to be a valid
    // name. The merge name takes nothing more: it becomes the merge's folder
    // only.
    static size_t name_limit(const std::string& datasetName, const std::string& project);

protected:
    explicit CardovaneDirectImport(bool seismic) : m_seismic(seismic) {}

private:
    const char* className() const;
    bool m_seismic;
};

// Picks and geometry only: "<root>/Datasets/Velmora_Picks/cardovane_import_<project>"
// ("cardovane_import_v2_<project>" and so on when taken).
class CardovaneDirectImport_Picks : public CardovaneDirectImport {
public:
    CardovaneDirectImport_Picks() : CardovaneDirectImport(false) {}
    std::string title() override { return "Cardovane/Picks import"; }

    static constexpr const char* kClassName = "CardovaneDirectImport_Picks";
};

// With the samples: a binary dataset under "<root>/Datasets/Velmora_Seismic",
// or with "m_chk_sqlite" one SQLite file "<root>/Datasets/Sqlite/
// cardovane_import_<project>.db" (versions from 1 when taken). Gathers of
// fewer than 2 traces are skipped.
class CardovaneDirectImport_Seismic : public CardovaneDirectImport {
public:
    CardovaneDirectImport_Seismic() : CardovaneDirectImport(true) {}
    std::string title() override { return "Cardovane/Seismic import"; }

    static constexpr const char* kClassName = "CardovaneDirectImport_Seismic";
};

}  // namespace Tarnwick
