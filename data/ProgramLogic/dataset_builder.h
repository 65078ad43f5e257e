#pragma once

#include "data/Shared/rootpath.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class CrudeRayCoverage;
class CrudeRayCoverage_Builder;
class DataStore;
class DatasetBuildFile;
class DatasetBuildFolder;
class DatasetGatherFile;
class DiskTable_Base;
class Gather;
class Gather_Accumulator;
class GeometryExtraction;
class MergeBuilder_SeismicDataset;

// The builder of a new dataset from the gathers of an import, the binary
// dataset folder (Dataset_Builder_Binary) or one SQLite database
// (Dataset_Builder_SQLite). The import job constructs it, sets the import
// options, hands every gather to `geometry_from_gathers` (the intake), calls
// `finish_information`, `save_source_files` and `finish`.
//
// The intake drops traces outside the rectangle, decimates, puts marine
// stations on a grid, optionally regroups chunks into whole gathers, removes
// the recording delay, resamples to the output sampling, feeds the geometry
// extractions, numbers the traces ("Trace" "Counter", running on across
// gathers), stores the gather and adds its rays to the coverage on worker
// threads (hardware concurrency clamped to 2 .. 16), joined before it
// returns.
//
// The dataset's name (the last component of its path) must be a single path
// component; a builder refused its name, a path that names nothing, or its
// folder reports it once and writes nothing at all. One thread uses a
// builder at a time. Held by a shared pointer of the concrete type: the base
// is never deleted as such.
class Dataset_Builder {
public:
    // ---- the intake --------------------------------------------------------------
    void geometry_from_gathers(const std::shared_ptr<Gather>& gather);
    // Stores one prepared gather (the job's final accumulator flush calls it
    // directly).
    void trace_table_from_gathers(const std::shared_ptr<Gather>& gather);
    // The finishing sequence: the accumulator's last group (when
    // accumulating), picks-only flush, geometry, trace tables, coverage, the
    // information record.
    void finish_information();

    // ---- storage steps -------------------------------------------------------------
    virtual void save_source_files(const std::vector<std::string>& names) = 0;
    virtual void handle_gather(int64_t id, const std::shared_ptr<Gather>& gather) = 0;
    virtual void save_picks_only() = 0;
    virtual void save_trace_tables() = 0;
    virtual void save_coverage() = 0;
    virtual void save_information(const std::shared_ptr<DataStore>& record) = 0;
    virtual void finish(const std::shared_ptr<MergeBuilder_SeismicDataset>& mergeBuilder) = 0;
    // The merge that connects the dataset is in place. A binary folder or an
    // SQLite file is written aside, put at its name by `finish` and held
    // (its claim's lock) until then, so that an import killed or failed in
    // between leaves a dataset that the next import's sweep removes
    // (DatasetBuildFolder, DatasetBuildFile).
    virtual void merged() {}
    // The dataset goes again, from its name too, while the build still holds
    // it: the end of an import whose merge did not come.
    virtual void withdraw() {}
    // Where `finish` put the whole dataset; invalid until then.
    virtual RootPath placed_path() const { return RootPath(); }

    // Adds the microseconds since the stopwatch's last restart to the label
    // and restarts it.
    void timing_add(const std::string& label);
    // Resamples every trace to `interval` (ms) over `length` (ms): the same
    // interval copies, twice the input interval averages 0.25, 0.5, 0.25
    // around every other input sample, any other ratio interpolates
    // cubically. Start times become 0 and the gather takes the new layout.
    // False, and nothing changed, when the input interval is not a positive
    // number or the output gives no sample count of 1 .. 32767.
    static bool resample_gather(const std::shared_ptr<Gather>& gather, double interval, double length);
    // The hardware thread count clamped to 2 .. 16.
    static int32_t coverage_thread_count(unsigned hardwareThreads);

    // False when the builder refused its dataset name or folder, or (binary
    // folder) a write failed: nothing more is written then.
    bool usable() const { return !m_refused; }
    // Whether the builder took its dataset's place for itself. Only then is
    // what stands there its own to remove when the import fails: a place it
    // was refused may hold another build's dataset, finished or not.
    bool owns_dataset() const { return m_ownsDataset; }
    // The first message of a failed write with why it failed ("…: disk
    // full: N bytes free on <folder>"), taken before the unfinished build
    // was cleared, or why the dataset's place was refused; empty while none
    // failed.
    const std::string& write_failure() const { return m_writeFailure; }

    std::vector<std::pair<std::string, std::string>> m_extraInformation;
    // The names to try in turn (k = 1, 2, ...) should the dataset's name be
    // taken between the builder's construction and its `finish`; unset, such
    // a build fails.
    std::function<RootPath(int)> m_nextName;
    int64_t m_tracesRead = 0;
    int64_t m_tracesKept = 0;
    // Of the traces read and not kept: those outside the bounding rectangle,
    // and those the decimation left out.
    int64_t m_tracesOutsideRectangle = 0;
    int64_t m_tracesDecimated = 0;
    int64_t m_traceRowsStored = 0;
    // Traces kept whose samples are not stored: left out whole for want of
    // a usable sampling, or stored as rows only (no plane ID).
    int64_t m_tracesUnsampled = 0;
    int64_t m_intakeMicro = 0;
    int64_t m_storageMicro = 0;
    int64_t m_coverageMicro = 0;
    std::chrono::steady_clock::time_point m_stopwatch;
    std::map<std::string, int64_t> m_timings;
    std::string m_units;
    std::string m_plane;
    std::string m_planeIDColumn;
    int64_t m_traceCount = 0;
    int32_t m_hasSeismic = 0;
    std::shared_ptr<GeometryExtraction> m_shotExtraction;
    std::shared_ptr<GeometryExtraction> m_stationExtraction;
    double m_gridSize = 40.0;
    int32_t m_threadCount = 2;
    std::vector<std::shared_ptr<CrudeRayCoverage_Builder>> m_coverageBuilders;
    std::shared_ptr<CrudeRayCoverage> m_coverage;
    int64_t m_nextCounter = 0;

    // ---- import options --------------------------------------------------------------
    bool m_rectangle = false;
    double m_rectangleMinEasting = 0.0;
    double m_rectangleMaxEasting = 0.0;
    double m_rectangleMinNorthing = 0.0;
    double m_rectangleMaxNorthing = 0.0;
    int32_t m_marine = 0;
    int32_t m_marinePointBase = 0;
    double m_marineCellSize = 0.0;
    bool m_regularDecimation = true;
    // Off: the gathers' rays are not added to the coverage.
    bool m_coverageThreads = true;
    // Rays buffered in the coverage builders and not yet added.
    int64_t m_pendingRays = 0;
    bool m_sensorOption = false;
    int32_t m_sensorValueA = 6;
    int32_t m_sensorValueB = 6;
    bool m_jobFlag = false;
    double m_maximumOffset = 50000.0;
    double m_outputLength = 2000.0;
    double m_outputSampleInterval = 4.0;
    double m_recordingDelay = 0.0;
    int32_t m_decimationStep = 1;
    int32_t m_decimationMode = 0;
    bool m_accumulate = false;
    std::string m_accumulationTable = "Shot";
    std::shared_ptr<Gather_Accumulator> m_accumulator;

    static constexpr int32_t kMinThreads = 2;
    static constexpr int32_t kMaxThreads = 16;
    static constexpr int64_t kNoID = -9999;

protected:
    Dataset_Builder(int32_t marine, int32_t marinePointBase, double marineCellSize, const RootPath& path,
                    const std::string& plane, const std::string& units, bool includeSeismic, double gridSize);
    ~Dataset_Builder();
    Dataset_Builder(const Dataset_Builder&) = delete;
    Dataset_Builder& operator=(const Dataset_Builder&) = delete;

    // A report made at most once per build.
    void report_once(const std::string& message);
    // The report of a gather of `traces` traces that codes to no blob (no
    // plane ID): its trace rows are stored, its samples are not.
    void report_unstored(int64_t id, int64_t traces);
    // Buffers the gather's rays in the coverage builders; they are added on
    // the coverage threads once `kRayBatch` rays wait, and the rest by
    // `flush_rays` before the coverage is merged.
    void add_rays(const std::shared_ptr<Gather>& gather);
    void flush_rays();
    static constexpr int64_t kRayBatch = 250000;

    // Claims the dataset's place through `claim` (which gives the reason of
    // a refusal): the builder then owns it, or refuses all that follows,
    // with the reason reported and kept as its failure.
    bool take_place(const std::function<bool(std::string&)>& claim, const std::string& who);

    bool m_refused = false;
    bool m_ownsDataset = false;
    std::string m_writeFailure;
    // The dataset's path as given, once its name passed; names nothing when
    // refused.
    RootPath m_place;

private:
    std::vector<std::string> m_reported;
};

// The builder of a binary dataset folder (the folder is claimed as
// DatasetBuildFolder says, with its parent folders, and its trace table
// "DiskTable" made, at construction). The folder is written aside and
// put at its name by `finish`, held until `merged`; a name taken meanwhile
// fails the build. After a failed write nothing more is written and no
// information record; a build that is not in place removes what it wrote
// when the builder goes.
class Dataset_Builder_Binary : public Dataset_Builder {
public:
    Dataset_Builder_Binary(int32_t marine, int32_t marinePointBase, double marineCellSize, const RootPath& path,
                           const std::string& plane, const std::string& units, bool includeSeismic, double gridSize);
    ~Dataset_Builder_Binary();

    void save_source_files(const std::vector<std::string>& names) override;
    void handle_gather(int64_t id, const std::shared_ptr<Gather>& gather) override;
    void save_picks_only() override;
    void save_trace_tables() override;
    void save_coverage() override;
    void save_information(const std::shared_ptr<DataStore>& record) override;
    void finish(const std::shared_ptr<MergeBuilder_SeismicDataset>& mergeBuilder) override;
    void merged() override;
    void withdraw() override;
    RootPath placed_path() const override;
    // Whether `finish` put the whole dataset at its name.
    bool placed() const;

    // Where the dataset is written (the hidden build folder), and once
    // `placed`, where it stands.
    RootPath m_datasetPath;
    bool m_include_seismic = false;
    std::shared_ptr<DiskTable_Base> m_traceTable;
    std::unique_ptr<DatasetGatherFile> m_gathers;
    int32_t m_gathersHandled = 0;

private:
    // A failed write: reported once, the build stops and its files go.
    void write_failed(const std::string& message);

    std::unique_ptr<DatasetBuildFolder> m_folder;
    bool m_informationSaved = false;
    bool m_placed = false;
};

// The builder of an SQLite dataset: tables "Trace", plane + "Gather" (one
// blob per gather ID), "Shot", "Station", "Buffer" (labels "Coverage" and
// "Information") and "SourceFiles", all through the process's shared SQLite
// object. The file is claimed as DatasetBuildFile says at construction,
// written aside and put at its name by `finish`, held until `merged`; a
// failed write, or a builder that goes before its file is in place,
// removes what was written.
class Dataset_Builder_SQLite : public Dataset_Builder {
public:
    Dataset_Builder_SQLite(int32_t marine, int32_t marinePointBase, double marineCellSize, const RootPath& path,
                           const std::string& plane, const std::string& units, bool includeSeismic, double gridSize);
    ~Dataset_Builder_SQLite();

    void save_source_files(const std::vector<std::string>& names) override;
    void handle_gather(int64_t id, const std::shared_ptr<Gather>& gather) override;
    void save_picks_only() override;
    void save_trace_tables() override;
    void save_coverage() override;
    void save_information(const std::shared_ptr<DataStore>& record) override;
    void finish(const std::shared_ptr<MergeBuilder_SeismicDataset>& mergeBuilder) override;
    void merged() override;
    void withdraw() override;
    RootPath placed_path() const override;
    // Whether `finish` put the whole dataset at its name.
    bool placed() const;

    // Where the database is written (in the claim's hidden folder), and
    // once `placed`, where it stands.
    RootPath m_databaseFile;
    bool m_tablesCreated = false;

private:
    // A write's outcome: a failed one is reported once, with the reason, and
    // nothing more is written (the dataset is not handed to the merge; an
    // unfinished file goes).
    bool stored(bool written, const std::string& what);

    std::unique_ptr<DatasetBuildFile> m_file;
    bool m_informationSaved = false;
    bool m_placed = false;
};

}  // namespace Tarnwick
