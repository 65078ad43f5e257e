#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;
class CrudeRayCoverage;

// Turns a folder holding "shot.dat", "rec.dat" and "pick.dat" (the binary
// exchange files of ImportBinary_TC) into a picks-only binary dataset under
// "<root>/Datasets/Velmora_Picks/binary_import_<merge>" ("binary_import_v2_"
// and so on when taken) and a merge over it, announced with
// "Event_MergeCreated". Picks are read in blocks of 2,000,000 records; the
// rays of each block are added on coverage workers (hardware threads - 2,
// clamped to 4 .. 20), each to its own coverage, summed after the last block.
//
// Options: "fsbin", "leSize" (10 .. 2000, below 66 "Meters" else "Feet"),
// "leDec" (1 .. 200), "chkObfuscate", "leMergeName", "cmbVelmoraData". The
// merge name must be a single path component and the root one of the known
// data roots; a refusal, a missing folder, a merge name that exists already
// or a merge that could not be built record "Result" "Failed", and so does a
// folder without "shot.dat", "rec.dat" or "pick.dat" (or with one of them
// empty), or whose picks name no shot and station of its geometry ("nothing
// to do"), or of which a block of picks could not be read: such a run
// leaves no dataset and no merge. Picks that name no shot or station of the
// geometry are left out, and the summary counts them. A merge that stands
// records "Success", also when an ending signal came after it was moved
// into place and opened (Job_Base::result_work_whole): the result and the
// data root agree. The shots' and stations' kill flags come into the merge.
class BinaryImportJob : public Job_Base {
public:
    BinaryImportJob();
    ~BinaryImportJob() override;

    void run() override;
    std::string title() override { return "Import binary geometry"; }

    // One 12-byte little-endian record of "pick.dat".
    struct PickRecord {
        int32_t shotID;
        int32_t stationID;
        float pick;
    };
    // Records first .. first + count - 1 of the file, decoded into `records`
    // (resized to count). False when they could not be read whole; the
    // records are then all zeros.
    static bool pick_block_read(const RootPath& path, int64_t first, int64_t count,
                                std::vector<PickRecord>& records);

    // Coverage workers for a hardware thread count: count - 2 within 4 .. 20.
    static int32_t coverage_worker_count(unsigned hardwareThreads);

    // The hardware thread count the worker count is taken from (tests set it).
    unsigned m_hardwareThreads;
    // The dataset folder of the last run; names nothing before.
    RootPath m_datasetFolder;

    static constexpr const char* kClassName = "BinaryImportJob";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int64_t kBlockRecords = 2000000;
    static constexpr int32_t kPickRecordBytes = 12;
    // The coordinate disguise: easting and northing swap and both move by this.
    static constexpr double kDisguiseShift = 250000.0;
};

}  // namespace Tarnwick
