#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Tarnwick {

class MergeBuilder_SeismicDataset;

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
// into one dataset: it keeps the valid files, lets them vote for the gather
// order (or takes the user's), creates "<root>/Datasets/Velmora_Seismic/
// segy_import_<DatasetName>" (then "segy_import_v1_..." and so on) or, with
// "radMethodSqlite", "<root>/Datasets/Sqlite/segy_import_<DatasetName>.db"
// (then "segy_import_1_...db"), reads and filters every gather and hands it
// to the dataset builder, then builds and announces its merge or enters the
// dataset into the shared merge builder.
//
// Refused with a report, before anything is created, and recorded as
// "Result" "Failed": merge and dataset names that are not single path
// components, a data root that is not one of the known roots, PostgreSQL
// storage, an empty file list. An import without a valid file builds its
// empty dataset and merge and still records "Failed"; so does a merge that
// could not be built (and then nothing is announced).
class SegyImportHDF5 : public Job_Base {
public:
    SegyImportHDF5();
    ~SegyImportHDF5() override;

    void run() override;
    std::string title() override { return "SEG-Y >> Import"; }

    // Imports the files of this job's "Files" into one dataset.
    void run_thread_new();

    static constexpr const char* kClassName = "SegyImportHDF5";
    static constexpr int32_t kMaxFilesPerBlock = 5;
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
    // Set by a worker that could not do its work (refused names, storage, no
    // valid file, a merge that could not be built).
    bool m_failed = false;
    // The dataset folder or database file of the last `run_thread_new`.
    std::string m_datasetPath;
    // The gather order the last `run_thread_new` chose.
    std::string m_order;

private:
    // Refuses (with a report, and "Failed") what no import may use: the
    // storage, the root and "leMergeName" (planName) or "MergeName" and
    // "DatasetName" (workerNames).
    bool options_refused(bool planName, bool workerNames);
};

}  // namespace Tarnwick
