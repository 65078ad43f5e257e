#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/dataroot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tarnwick {

class JobOptions;

class Gather;

// Turns GLI text files into picks-only binary datasets
// ("<root>/Datasets/Velmora_Picks/gli3d_import_<merge>", then
// "gli3d_import_v2_<merge>" and so on when taken) and merges over them. With
// "cmbDatasetMethod" 1 (or a single file) all files go into one merge, the
// shot and station numbers of file k shifted by k * "leIncrement"; otherwise
// each file becomes its own merge "<leMergeName>_<n>", imported on a thread
// of its own, the threads started 2 s apart. The job sends no merge-created
// message.
//
// A GLI file is one block per shot: a line "shot ID easting northing
// elevation depth uphole" followed by lines "trace station easting northing
// elevation pick" (keywords in any letter case, tokens separated by spaces,
// other lines ignored). Numbers are read in the C locale; a shot or trace
// line whose numbers do not all parse (or whose IDs plus the file's offset
// leave 32 bits, or whose reals lie beyond the range of a float) stops the
// import with "bad number in line <n>", and a shot given a second time (in
// one merge) with "shot <ID> is given twice". Trace lines before a file's
// first shot line are skipped, and the summary and a report say how many.
// Reals keep the precision the file gives them (coordinates are doubles);
// the shot's uphole is its "Uphole".
//
// Options: "cmbDatasetMethod", "fsgli", "Files", "leMergeName" (a single path
// component that leaves room for the names made of it, `name_limit`),
// "cmbVelmoraData" (one of the known data roots), "leSize" (below 66
// "Meters", else "Feet"; bin size 1 .. 1000, default 100),
// "leIncrement". A refused option, a merge name that exists already (every
// merge the import would make is checked before anything is read), a file
// that cannot be opened, a bad number, a repeated shot, files without a
// trace line ("nothing to do") or a merge that could not be built record
// "Result" "Failed" and leave no dataset; an import whose merges all stand
// records "Success" (Job_Base::result_work_whole).
// Each dataset folder is written aside, put at its name once whole and held
// (its build claim) until its merge is in place, and
// every import first removes the datasets that killed imports left
// (MergeBuilder_SeismicDataset::remove_interrupted_datasets).
class GliImportJob : public Job_Base {
public:
    GliImportJob() = default;

    void run() override;
    std::string title() override { return "Import GLI file"; }
    // Imports the job's own file list into one dataset and one merge; true
    // when the merge stands, else false with "Result" "Failed" and nothing
    // left behind.
    bool execute();

    // Counts of one reading, over all files of an import.
    struct Counts {
        int64_t shots = 0;
        int64_t traces = 0;
        int64_t badPicks = 0;
        int64_t validPicks = 0;
        // Trace lines before the first shot line of a file: no shot is
        // theirs, and they are skipped.
        int64_t tracesWithoutShot = 0;
        // The shot IDs read (with their file's offset), and the one read
        // again (RepeatedShot).
        std::unordered_set<int64_t> shotIDs;
        int64_t repeatedShot = 0;
        // Trace lines that repeat an earlier line of their shot, pick and
        // all: read once. A station a shot gives another pick than before
        // (TwoPicks), the shot and the earlier line.
        int64_t repeatedTraces = 0;
        int64_t twoPicksStation = 0, twoPicksShot = 0, twoPicksFirstLine = 0;
        // A pick that is no time within a trace (BadPick): its shot and
        // station, and why (PickTime).
        int64_t badPickShot = 0, badPickStation = 0;
        std::string badPickWhy;
        // The files read, and the position each station (with its file's
        // offset) was first given at, with its line and file. A station
        // given another position (TwoPositions): its first and its other.
        struct Position {
            double easting = 0.0, northing = 0.0, elevation = 0.0;
            int64_t line = 0;
            size_t file = 0;
            bool operator==(const Position& o) const
            {
                return easting == o.easting && northing == o.northing && elevation == o.elevation;
            }
        };
        std::vector<std::string> files;
        std::unordered_map<int64_t, Position> stationPositions;
        int64_t twoPositionsStation = 0;
        Position twoPositionsFirst, twoPositionsOther;
    };
    enum class ReadResult { Ok, CannotOpen, BadNumber, RepeatedShot, TwoPicks, TwoPositions, CutLine, BadPick };
    // Reads one GLI file, handing each shot gather (headers only, no
    // samples) to `sink` once; `everyTenthShot` is called after every tenth
    // shot. On BadNumber `badLine` holds the 1-based line number, on
    // RepeatedShot that of a shot line whose ID (with the offset) came
    // before, in this file or an earlier one of `counts`: its traces would
    // count twice; on TwoPicks that of a trace line giving a station of its
    // shot another pick than an earlier line; on TwoPositions that of a
    // trace line giving a station another position than an earlier line
    // (`counts` holds both); on CutLine that of a last line without its
    // line end (a file cut inside it). The reading stops at any. With
    // `reuseGathers` one gather object serves every shot, its traces reused:
    // for a sink that keeps nothing of the gather once it returns.
    // The bytes a merge name may have where the import makes "<name>_<n>"
    // of it for each of `fileCount` files (`perFile`), and a dataset folder
    // with a versioned prefix of that ("gli3d_import_v<k>_",
    // DatasetBuildFolder::kNameRoom).
    static size_t name_limit(size_t fileCount, bool perFile);
    static ReadResult read_file(const std::string& path, int64_t idOffset, Counts& counts,
                                const std::function<void(const std::shared_ptr<Gather>&)>& sink,
                                const std::function<void(int64_t shots)>& everyTenthShot, int64_t& badLine,
                                bool reuseGathers = false);

    std::string m_mergeName;
    DataRoot m_dataRoot;
    int64_t m_increment = 0;
    double m_size = 200.0;
    std::vector<std::string> m_files;
    bool m_reports = false;
    // The pause after starting each per-file thread.
    int32_t m_startDelayMs = 2000;
    // The dataset folder of the last `execute`; names nothing before.
    RootPath m_datasetFolder;

    static constexpr const char* kClassName = "GliImportJob";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
