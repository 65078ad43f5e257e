#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Dataset_Builder;
class JobOptions;
class MergeBuilder_SeismicDataset;
class Segy;

// Imports pre-stack SEG-Y files ("Files", read through the header dictionary
// "Dictionary") into datasets of the data root "cmbVelmoraData" and builds
// merges over them. Build methods: 0 (the default) one dataset and one merge
// from all files; 1 ("radDataset_MultiD_OneM") one dataset per file and one
// merge over all of them after the last block; 2 ("radDataset_MultiD_MultiM",
// which wins over 1) one dataset and one merge per file, named "<leMergeName>
// _file_<n>". With several files in methods 1 and 2 the files go in blocks
// of at most five, one per-file job (an object of this class) on a thread
// each; the per-file job of the block's largest file reports progress to
// this job.
//
// `run_thread_new` (segyimporthdf5_worker.cpp) imports the files of one job
// into one dataset: it keeps the usable files, lets them vote for the gather
// order (or takes the user's), creates "<root>/Datasets/Velmora_Seismic/
// segy_import_<DatasetName>" (then "segy_import_v1_..." and so on) or, with
// "radMethodSqlite", "<root>/Datasets/Sqlite/segy_import_<DatasetName>.db"
// (then "segy_import_1_...db"), reads and filters every gather and hands it
// to the dataset builder, then builds and announces its merge or enters the
// dataset into the shared merge builder.
//
// Refused with a report, before anything is created, and recorded as
// "Result" "Failed": a record that lacks the data root or a merge or dataset
// name ("the record names no <key>"), merge and dataset names that are not
// single path components or leave no room for the names made of them
// (`name_limit`), a data root that is not one of the known roots, PostgreSQL
// storage, an empty file list, a header dictionary that is missing, has a
// refused line or no shot or station key or positions, a list without a
// usable file, and a merge name (one per file in method 2) that exists
// already. Files that are missing, not SEG-Y, hold samples in a format
// that is not decoded, give no samples per trace or sample interval or hold
// no whole trace are left out, named in one report and one summary
// ("Comments") line; a file listed more than once is read once, and said
// so. A file that ends inside a trace, and one whose trace headers give
// another sample count than the file's (its trace lengths vary), is refused
// with the import: "Failed" with its whole traces and the bytes left over,
// or naming the first trace that differs, and nothing is made; a varying
// trace found only by the header scan or the reads fails the import the
// same way. A trace that repeats an earlier trace of its gather (the same
// shot, station and offset) is not stored again; their count is a summary
// line. A dataset or merge that could not be built,
// and an import whose traces did not all come from the files, were left
// without their samples or of which the filters kept none, records "Failed"
// with the counts, announces nothing and leaves no dataset behind; otherwise
// "Result" is "Success".
class SegyImportHDF5 : public Job_Base {
public:
    SegyImportHDF5();
    ~SegyImportHDF5() override;

    void run() override;
    std::string title() override { return "SEG-Y >> Import"; }

    // Imports the files of this job's "Files" into one dataset.
    void run_thread_new();

    static constexpr const char* kClassName = "SegyImportHDF5";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kMaxFilesPerBlock = 5;
    // The first traces of each file through which the header map is checked
    // before anything is made (Segy::headerMapMisfit).
    static constexpr int64_t kMapScanTraces = 1000;
    static constexpr int32_t kSortThreads = 4;
    static constexpr int64_t kUserOrderRun = 20000;

    int32_t m_buildMethod = 0;
    bool m_buildMergeInThread = true;
    std::shared_ptr<MergeBuilder_SeismicDataset> m_sharedMergeBuilder;
    // Guards the shared merge builder; shared with the per-file jobs.
    std::shared_ptr<std::mutex> m_sharedMutex;
    int32_t m_fileNumber = 1;
    int32_t m_fileCount = 0;
    int64_t m_totalTraces = 0;
    int64_t m_tracesPriorBlocks = 0;
    int32_t m_filesPerBlock = 0;
    int32_t m_blockCount = 1;
    int32_t m_blockNumber = 1;
    int64_t m_ownTraceCount = 0;
    SegyImportHDF5* m_reporter = nullptr;
    // Set by a job or worker that could not do its work (refused names,
    // storage or inputs, a dataset or merge that could not be built).
    bool m_failed = false;
    // The dataset folder or database file of the last `run_thread_new`.
    RootPath m_datasetPath;
    // The gather order the last `run_thread_new` chose.
    std::string m_order;
    // The builder of a per-file job's dataset that the shared merge will
    // connect: it holds the dataset (its build lock) until the merge is in
    // place.
    std::shared_ptr<Dataset_Builder> m_builder;

    // The longest "leMergeName" that an import of `fileCount` files takes:
    // every merge and dataset name made of it ("segy_import_v<k>_<name>",
    // "segy_import_<k>_<name>.db", with "_file_<n>" when each file gets a
    // dataset of its own) stays a valid path name. The wizard and the job
    // refuse longer names, saying the limit.
    static size_t name_limit(size_t fileCount, bool perFile);

private:
    // Refuses (with a report, and "Failed") what no import may use: the
    // storage, the root and "leMergeName" (planName) or "MergeName" and
    // "DatasetName" (workerNames).
    bool options_refused(bool planName, bool workerNames);
    // Checks the header dictionary and the files before anything is made:
    // false, with the reasons reported and "Failed", for a dictionary that is
    // missing, cannot be read, has a refused line or lacks the shot or
    // station key or the positions, or when no file is usable. Otherwise `usable` holds the
    // indices of the files that can be imported, the refused ones are named
    // with their reasons in one report and one summary line, and each file
    // that ends inside a trace gets a report and a summary line with its
    // whole traces and the bytes left over. Sums `m_totalTraces`.
    bool inputs_usable(const std::vector<std::string>& files, std::vector<size_t>& usable);
    // Why a file cannot be imported (missing, not SEG-Y, samples in a format
    // that is not decoded, no samples per trace or sample interval, no whole
    // trace); empty when it can, with `segy` open on it. The
    // reader reports nothing: the caller names the file.
    static std::string file_refusal(Segy& segy, const RootPath& path);
    // What tells a file from the others of the list: its device and inode,
    // so that one file listed twice (by the same name, another name or a
    // link) is read once; the path itself when it cannot be looked up.
    static std::string file_identity(const std::string& path);
};

}  // namespace Tarnwick
