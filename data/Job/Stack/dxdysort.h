#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Dataset_Base;
class DeltaX_DeltaY_Sort_Manager;
class Program_Merge;

// The DX/DY sorts of a merge: every dataset gets a sort of its gathers by
// offset vector, out to "lemaxOff" (20000, limited to 100 .. 2000000 m) in
// cells of "leBinSize" (100, limited to 2 .. 2000 m), named
// "Offset_<max>_BinSize_<bin>" (both rounded). Each dataset's sort is built
// by a worker in a scratch folder of its own and handed to the dataset
// (`Dataset_Base::dxdy_create`); the scratch folder is removed afterwards.
// Workers run four at a time, started 500 ms apart, each with the job's
// values (they read no record) and its own sort; the first of each batch reports
// progress. At the end "Event_DXDYCreated" with "Merge_Name" is broadcast,
// also when no dataset made a sort.
//
// The job object and its workers are `DxDySort` objects; the workers are
// never launched and send no job status. Gathers whose traces differ in
// sample count or interval from the worker's first gather are left out
// (reported once for the job), and so are traces whose shot or station the
// dataset's connection tables do not know (reported once per worker).
// "Result" "Failed" when the merge cannot be opened or its shot or station
// table cannot give gathers (no message then) or a dataset's sort could not
// be built or stored. Class name "DxDySort".
class DxDySort : public Job_Base {
public:
    DxDySort();
    ~DxDySort() override;

    void run() override;
    std::string title() override { return "DX/DY sort"; }

    // The parent's work: the workers of every batch.
    void run_merge();
    // A worker's work: one connection.
    void run_thread();

    static constexpr const char* kClassName = "DxDySort";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr unsigned kBatch = 4;
    static constexpr int kStartPauseMs = 500;

    int32_t m_maxOffset = 20000;
    int32_t m_binSize = 100;
    std::shared_ptr<Dataset_Base> m_connection;
    RootPath m_tempFolder;
    std::string m_sortName;
    std::shared_ptr<Program_Merge> m_merge;
    int32_t m_jobIndex = 0;
    DxDySort* m_parent = nullptr;
    std::shared_ptr<DeltaX_DeltaY_Sort_Manager> m_dxdySort;

    // Gathers of other samples left out, and sorts that failed to be built
    // or stored, by all workers.
    std::atomic<int64_t> m_refusedGathers{0};
    std::atomic<int64_t> m_failedSorts{0};
};

}  // namespace Tarnwick
