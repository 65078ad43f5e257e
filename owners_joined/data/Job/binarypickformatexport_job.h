#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;
class Table;

// Writes a subset of one merge ("Merge_Name", "VelmoraPath") into the folder
// "path" as binary exchange files: "shot.dat" and "rec.dat" (72-byte
// geometry records) with their comma-separated copies "shot.csv" and
// "rec.csv", holding the shots and stations that are not killed and pass
// the polygon requirements ("PickerShotPolygonRequirement",
// "PickerStationPolygonRequirement": 0 none, 1 inside, 2 outside the merge
// polygon of 3 vertices or more), and "pick.dat": one 12-byte record
// (ShotID, StationID, pick) per trace of every connection whose pick of
// "pickName" is valid ("chk_valid": above 0.5), whose shot and receiver pass
// the same requirements and, with "chkOff", whose offset lies in
// ["leMinOff", "leMaxOff"]. Trace and geometry kill flags do not restrict
// the picks. Picks are written in chunks; every file is written afresh, the
// folder and "pick.dat" with the first chunk, the geometry files after the
// last.
//
// "ResultSuccess" once every file is written. "Failed" with why, writing
// nothing, when the merge cannot be reached or gives nothing to export
// (mergejob_refuse_export: a damaged or empty table, a dataset that could
// not be opened; "nothing to do" when no dataset has the pick column), when
// no output folder is named and ("nothing to do") when no pick passes the
// requirements; a save that fails removes the files (and the folder) the
// run made.
class BinaryPickFormatExport_Job : public Job_Base {
public:
    // `chunkRecords`: the pick records gathered before each append.
    explicit BinaryPickFormatExport_Job(int64_t chunkRecords = kChunkRecords);
    ~BinaryPickFormatExport_Job() override;

    void run() override;
    std::string title() override { return "Export binary  picks"; }

    static constexpr const char* kClassName = "BinaryPickFormatExport_Job";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int64_t kChunkRecords = 10000000;
    static constexpr int32_t kPickRecordBytes = 12;

    std::shared_ptr<Program_Merge> m_merge;
    // The filtered geometry tables of the run.
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    // Of the last run: pick records written and appends made.
    int64_t m_records = 0;
    int64_t m_appends = 0;

private:
    int64_t m_chunkRecords;
};

}  // namespace Tarnwick
