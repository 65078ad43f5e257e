#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class Dataset_Base;
class Job_Base;

// One chunk of a geometry sort: the trace records whose target ID (shot or
// station) falls into the chunk's range. Records are raw trace records of
// prestack gather blobs (start time, largest and smallest sample, ShotID at
// offset 12, StationID at 16, [Counter], the 16-bit samples), never decoded.
// While the input is scanned they are held in memory and spilled to the
// chunk file; afterwards the file is read back, the records are ordered by
// their key and cut into one output gather per key.
//
// Chunk file: the records one after the other, no header; its length is a
// multiple of the record length.
class GeometrySort_Chunk {
public:
    explicit GeometrySort_Chunk(const RootPath& file);

    // Appends one record and counts it for its source gather. A record whose
    // size is not the record length is dropped (it would shift every later
    // record of the file); the first such record of the chunk is reported as
    // "bad len". False when it was dropped.
    bool add_trace(int32_t sourceID, const std::shared_ptr<Buffer>& record);
    // Appends the held records to the chunk file and releases them (also when
    // the file refused them). False when not every byte was written.
    [[nodiscard]] bool flush();
    // Releases the held records and cuts the whole chunk file into records.
    // A length that is not a multiple of the record length is reported as
    // "bad file length" and only the whole records are kept. False when the
    // file could not be read or its length was bad.
    bool load();
    // Orders the held records by key, ascending; records of one key keep the
    // order in which they arrived.
    void sort();
    // Fills the gather starts (first record index, key), a new gather at each
    // change of key. A key smaller than the one before it (records not in
    // order) prints the error line, is reported and answers false with the
    // gather starts empty.
    bool create_gathers();
    // The output buffer := the blob of gather j (header of this chunk's
    // layout, then the gather's records), cursor at its end.
    void write_gather(size_t j);
    // The number of records of gather j.
    int64_t gather_trace_count(size_t j) const;
    // The key of a held record.
    int32_t key(size_t record) const;
    int64_t held_bytes() const { return static_cast<int64_t>(m_records.size()) * m_recordLength; }
    void release();

    std::vector<std::shared_ptr<Buffer>> m_records;
    std::map<int32_t, int64_t> m_sourceCounts;
    std::vector<std::pair<int64_t, int32_t>> m_gatherStarts;
    std::shared_ptr<Buffer> m_output;
    RootPath m_file;
    // 12 (ShotID) when sorting into shot gathers, 16 (StationID) into station
    // gathers.
    int32_t m_keyOffset = 16;
    int64_t m_recordLength = 0;
    // The layout written into every output gather: the first input gather's.
    int32_t m_magic = 82827736;
    int32_t m_version = 1000;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 4.0f;
    // Records written to the chunk file so far.
    int64_t m_flushedRecords = 0;

private:
    bool m_badLengthReported = false;
};

// The geometry sort of one dataset: a dataset that holds only shot gathers
// gets station gathers, one that holds only station gathers gets shot gathers,
// made from the same trace records. The traces are spread over chunk files in
// a new folder under the data root's "ScratchDisk" by their target ID (about
// 100 IDs per chunk) without holding more than the memory budget; then each
// chunk is sorted and cut into gathers, which are appended to the dataset.
// The work folder, which the sort made itself, is removed at the end.
//
// The source gathers are those of the dataset's connection table of their
// kind (`Program_Connection_Table::ids`), read in ascending ID; the target
// count is the number of IDs of the other table. Records whose IDs lie
// outside the chunk ranges go to the first or the last chunk, so none is lost.
//
// A sort that cannot do its work (dataset not loaded, no work folder, a chunk
// file that cannot be written) reports why and leaves the dataset as it was;
// `m_ok` is false afterwards. A chunk that cannot be read back once the
// gathers are being appended is reported and skipped, also with `m_ok` false.
//
// Each object sorts one dataset once, on a thread of its own; only the
// dataset, its chunks and its work folder are touched (the dataset's and the
// file layer's locks cover the reads and writes).
class GeometrySort_Dataset {
public:
    GeometrySort_Dataset();

    // The thread body: `sort_station` when the dataset has shot gathers and no
    // station gathers, else `sort_shot` when it has station gathers and no shot
    // gathers; a dataset with both kinds or neither is left alone.
    void run();
    // Shot gathers from the station gathers; false when nothing was built.
    bool sort_shot();
    // Station gathers from the shot gathers; false when nothing was built.
    bool sort_station();

    // Receives the steps "Preliminary scan", "Generate gathers", "Clean up"
    // and their percentages; none when null.
    Job_Base* m_job = nullptr;
    std::shared_ptr<Dataset_Base> m_dataset;
    // The number of datasets of the merge; divides the memory budget.
    int32_t m_connectionCount = 1;
    // The megabytes (10^6 bytes) of records held before every chunk spills to
    // its file. Negative: the machine's physical memory in MiB divided by the
    // connection count plus 8 (shot sort) or plus 10 (station sort).
    int64_t m_maxMeg = -1;

    // ---- results ---------------------------------------------------------------
    // False after a run that could not do all of its work (reported).
    bool m_ok = true;
    // Why the last run failed on the dataset's own data (a gather that could
    // not be read), naming the file; empty otherwise.
    std::string m_failure;
    // Chunks of the last sort, times they were spilled during the scan
    // (the final spill not counted), gathers appended, traces appended.
    int64_t m_chunkCount = 0;
    int64_t m_spills = 0;
    int64_t m_gathersWritten = 0;
    int64_t m_tracesWritten = 0;

private:
    struct Plane;
    bool sort_plane(const Plane& plane);
};

}  // namespace Tarnwick
