#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>


namespace Tarnwick {

class Buffer;
class BuildClaim;
class CrudeRayCoverage;
class CrudeRayCoverage_Builder;
class DataStore;
class DiskTable_Base;
class Gather;
class GeometryExtraction;
class Table;

// The gathers file of a binary dataset folder being written, with its two
// lookups: "<plane>Gathers.data" holds the prestack gather blobs back to back
// in the order stored, "<plane>Gathers.lookup_offset" and
// "<plane>Gathers.lookup_count" map each gather ID to its blob's offset and
// length. Blobs are coded one at a time into the blob buffer, collected in
// the pending buffer and appended to the data file once more than
// kBatchGathers wait; the lookups stay in memory until `save_lookups`. A
// second gather of an ID replaces its lookup entries, and the earlier blob
// stays in the file unreferenced.
class DatasetGatherFile {
public:
    DatasetGatherFile(const RootPath& folder, const std::string& plane);

    // Codes the gather into the blob buffer (cursor first set to 0); its
    // length, 0 when the gather codes to nothing (no traces, no plane ID).
    int64_t encode(const std::shared_ptr<Gather>& gather);
    // Enters the blob just coded under the ID and copies it behind the
    // pending blobs.
    void queue(int64_t id, int64_t bytes);
    bool full() const { return m_pendingGathers > kBatchGathers; }
    // Appends the pending blobs to the data file; true when written (or none
    // waited).
    [[nodiscard]] bool flush();
    // Writes both lookup records, empty ones too (16 bytes each).
    [[nodiscard]] bool save_lookups();

    static constexpr int32_t kBatchGathers = 50;
    static constexpr uint64_t kBufferBytes = 200000;
    static constexpr uint64_t kBatchReserveBytes = uint64_t(64) << 20;

    std::string m_plane;
    RootPath m_dataPath;
    RootPath m_offsetPath;
    RootPath m_countPath;
    std::shared_ptr<Buffer> m_blob;
    std::shared_ptr<Buffer> m_pending;
    std::map<int64_t, int64_t> m_offsets;
    std::map<int64_t, int64_t> m_counts;
    int64_t m_runningOffset = 0;
    int32_t m_pendingGathers = 0;
};

// The folder of a binary dataset while a build writes it: a BuildClaim of
// the dataset's parent folder. `claim` refuses a name that is taken
// (`name_taken`: a finished dataset, a folder holding anything, a link), a
// place reached through a link out of the data root, and a parent that
// cannot be made; the dataset is then written in the claim's hidden folder
// (`path`), and `commit` puts it at its name in one rename once whole, held
// (the claim's lock, with its target recorded) until `finished`. A dataset
// that a merge will connect is committed once whole and finished once its
// merge is in place, so that a build killed or failed in between leaves a
// dataset that the next build's `remove_interrupted` removes unless a merge
// uses it; a build killed before leaves only its hidden claim. A build that
// ends uncommitted removes what it wrote. Removals never follow symbolic
// links.
//
// Earlier versions built the folder in place, holding the lock file
// "build_lock" in it: `remove_interrupted` still recognises what they left.
class DatasetBuildFolder {
public:
    explicit DatasetBuildFolder(const RootPath& path);
    ~DatasetBuildFolder();
    DatasetBuildFolder(const DatasetBuildFolder&) = delete;
    DatasetBuildFolder& operator=(const DatasetBuildFolder&) = delete;

    // True when the build holds its claim; false with the reason, nothing
    // changed.
    bool claim(std::string& refusal);
    // Where the build writes: the hidden folder until `commit`, then the
    // dataset's path.
    const RootPath& folder() const;
    // The dataset's path: its name, or the name `commit` took.
    const RootPath& target() const { return m_path; }
    // Puts the whole dataset at its name in one rename (an empty folder
    // there gives way) and holds it until `finished`. When the name was taken
    // meanwhile, `next` (when given) gives the names to try in turn (the
    // k-th after the first, k = 1, 2, ...); without it, or when none is
    // free, the build is refused and removed. False with the reason.
    bool commit(std::string& refusal, const std::function<RootPath(int)>& next = nullptr);
    // The build is complete (for a dataset of a merge, the merge is in
    // place): the folder stays, the lock file goes.
    void finished();
    // Removes what interrupted builds left below `parent` (their lock file
    // is held by no running process): the claims of builds and the datasets
    // they committed but did not finish, as BuildClaim::sweep_held does, and the
    // dataset folders that earlier versions built in place and that hold
    // only what a build writes: those without their information record, and
    // those with it that `inUse` (when given) does not claim; one that
    // `inUse` claims loses its lock file. Answers how many went. Folders
    // reached through a symbolic link stay.
    static int remove_interrupted(const RootPath& parent,
                                  const std::function<bool(const RootPath&)>& inUse = nullptr);
    // Whether a new build must pass `path` by when it looks for a free name:
    // anything but a missing path or an empty folder (which gives way to the
    // commit).
    static bool name_taken(const RootPath& path);
    // Removes what the build wrote: uncommitted (the destructor does so
    // too), or committed and held, from its name.
    void discard();
    // Claimed and not yet committed.
    bool claimed() const;

    // A name that a build writes directly into a binary dataset folder,
    // with the file layer's passing files for those names.
    static bool build_entry(const std::string& name);
    // Whether `name` is one of `entries`, or the file layer's lock file or
    // whole-file temporary of one.
    static bool written_entry(const std::string& name, const std::set<std::string>& entries);

    // The lock file of a folder built in place by an earlier version.
    static constexpr const char* kBuildLock = "build_lock";
    // The bytes that an import's dataset name adds, at most, to the name it
    // is made of: its prefix with a version ("segy_import_v<k>_",
    // "binary_import_v<k>_", "gli3d_import_v<k>_") or an SQLite file's
    // "segy_import_<k>_" and
    // ".db", for versions up to 9999. A name of at most kMaxNameBytes less
    // this gives dataset names that are valid path names.
    static constexpr size_t kNameRoom = 20;

private:
    RootPath m_path;
    std::unique_ptr<BuildClaim> m_claim;
};

// The SQLite database file of a dataset while a build writes it, claimed as
// DatasetBuildFolder claims a folder: a BuildClaim of the file's parent
// folder, in whose hidden folder the file is written under its own name
// (`path`; SQLite's side files stay beside it there), and `commit` puts it
// at its name in one rename, held until `finished`. `claim` refuses a name
// at which anything of a database is (the file, SQLite's "-journal", "-wal"
// and "-shm", a lock file of an earlier version). A build that ends
// uncommitted removes what it wrote; one committed and never finished
// leaves its lock for the next build's `remove_interrupted`, which removes
// the file unless a merge uses it.
//
// Earlier versions wrote the file at its name, holding the lock file
// "<file>.build_lock" beside it: `remove_interrupted` still recognises what
// they left. A database without a lock file (of a version before, or the
// user's) is never removed, nor anything reached through a symbolic link.
class DatasetBuildFile {
public:
    explicit DatasetBuildFile(const RootPath& path);
    ~DatasetBuildFile();
    DatasetBuildFile(const DatasetBuildFile&) = delete;
    DatasetBuildFile& operator=(const DatasetBuildFile&) = delete;

    // True when the build holds its claim; false with the reason, nothing
    // changed.
    bool claim(std::string& refusal);
    // Where the build writes the file: in the hidden folder until `commit`,
    // then the dataset's path.
    const RootPath& file() const;
    // The dataset's path: its name, or the name `commit` took.
    const RootPath& target() const { return m_path; }
    // As DatasetBuildFolder::commit, for the file.
    bool commit(std::string& refusal, const std::function<RootPath(int)>& next = nullptr);
    // The build is complete: the file stays, the lock file goes.
    void finished();
    // Removes what the build wrote: uncommitted (the destructor does so
    // too), or committed and held, from its name.
    void discard();
    // Claimed and not yet committed.
    bool claimed() const;

    // Removes what interrupted builds left below `parent`: the claims and
    // held files as DatasetBuildFolder::remove_interrupted does, and the
    // database files that earlier versions wrote in place whose lock file
    // is held by no running process, with their side files and lock file,
    // but those that `inUse` (when given) claims, which lose only their
    // lock file. Answers how many went.
    static int remove_interrupted(const RootPath& parent,
                                  const std::function<bool(const RootPath&)>& inUse = nullptr);
    // Whether a new build must pass `path` by when it looks for a free name:
    // anything at the path, at one of its side files or at its lock file.
    static bool name_taken(const RootPath& path);

    // The lock file beside a database file written in place by an earlier
    // version.
    static constexpr const char* kBuildLockSuffix = ".build_lock";
    // SQLite's own files beside a database, named after it.
    static constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

private:
    // An earlier version's database at `path` whose lock is free goes, with
    // its side files and then the lock file, unless `inUse` claims it: then
    // only the lock file goes. True when the database went.
    static bool remove_unheld(const RootPath& path, const std::function<bool(const RootPath&)>& inUse);

    RootPath m_path;
    // The file's name, in the hidden folder and at its first name.
    std::string m_name;
    RootPath m_building;
    std::unique_ptr<BuildClaim> m_claim;
};

// Turns the gathers of an import into a new dataset that a merge can connect
// to: a binary dataset folder, or one SQLite database file.
//
// The binary dataset folder (the builder's path):
//   "information"      the information record (serialised DataStore); it is
//                      written last, so a folder without it is unfinished
//   "DiskTable/"       the trace table (one file per column, header "store",
//                      shot and station lookups)
//   "<Order>Gathers.data"           HasSeismic only: the prestack gather
//                      blobs, one after the other in arrival order
//   "<Order>Gathers.lookup_offset"  gather ID to byte offset of its blob
//   "<Order>Gathers.lookup_count"   gather ID to byte length of its blob
//   "shot.csv", "station.csv"       the dataset's own geometry as text
//   "shot.bin", "station.bin"       the same as table records
//   "coverage.buffer"  the ray coverage record
// A lookup file is int32 723830011, int32 1000, int64 count, then count
// (int64 ID, int64 value) pairs in ascending ID order, little-endian.
//
// The SQLite dataset: tables "Trace" (one row per trace, no samples),
// "Shot" and "Station", indexes on Trace(ShotID), Trace(StationID) and
// Trace(Counter), and the labels "Coverage" and "Information" (written last)
// of the BLOB table "Buffer"; its information record says "HasSeismic" 0,
// as no gather is stored.
//
// A builder is used once, from one thread: constructed, its settings changed
// before the first gather, fed, finished. Every write is checked: after a
// failed write, or when the builder refused its path or method, nothing more
// is written and `finish` answers false without writing the information
// record. A binary folder is claimed as DatasetBuildFolder says: a build
// that does not finish (a failed write, or the builder destroyed before
// `finish` completed) removes what it wrote. The ray coverage of each
// gather is spread over worker threads, which are joined before
// `add_gather` returns.
class SeismicDatasetBuilder {
public:
    // Method: "DatasetMethod_KRV" or "DatasetMethod_Seismic" (binary folder),
    // "DatasetMethod_SQLite"; "DatasetMethod_HDF5" and "DatasetMethod_PSQL"
    // and any other name are refused ("unsupported dataset method"). Order:
    // "Shot" or "Station". The dataset's name (the last component of the
    // path) must be a valid path name, and the path must not hold a dataset
    // already: a folder is claimed as DatasetBuildFolder says, an SQLite file
    // as DatasetBuildFile says.
    SeismicDatasetBuilder(const std::string& datasetMethod, const RootPath& path, const std::string& order,
                          const std::string& units, bool hasSeismic, double binSize);
    ~SeismicDatasetBuilder();
    SeismicDatasetBuilder(const SeismicDatasetBuilder&) = delete;
    SeismicDatasetBuilder& operator=(const SeismicDatasetBuilder&) = delete;

    // One gather of the import. Gathers without traces are skipped; gathers
    // without (Shot, PointNumber) or (Station, PointNumber) headers cannot be
    // placed and are skipped with one report per build.
    void add_gather(const std::shared_ptr<Gather>& gather);
    // Writes what is not written per gather and, when every write of the
    // build succeeded, the information record. True when the dataset is
    // complete. Called once, after the last gather. The dataset, built
    // aside, is put at its name and held (DatasetBuildFolder::commit,
    // DatasetBuildFile::commit) until `merged`; a name taken meanwhile
    // gives the next of `m_nextName`, or fails the build.
    bool finish();
    // The merge that connects the finished dataset is in place: the build
    // lock goes. A builder that goes without leaves the lock file, and the
    // next import removes the dataset unless a merge connects it.
    void merged();
    // The finished dataset goes again from its name, while the build still
    // holds it: the end of an import whose merge did not come.
    void withdraw();

    // False once the builder refused its settings or a write failed.
    bool ok() const { return !m_failed; }
    // Where the build writes: in the claim's hidden folder until `finish`
    // puts the dataset at its name, then the dataset's path.
    const RootPath& build_place() const;
    // The information record as `finish` writes it (the outline of the
    // extracted geometry when there are 3 or more outline points).
    std::shared_ptr<DataStore> information_record();

    // ---- the binary dataset folder --------------------------------------------
    // The lookup record of one gathers file, replacing the file.
    [[nodiscard]] static bool lookup_save(const RootPath& path, const std::map<int64_t, int64_t>& lookup);
    // The information record of a binary dataset folder.
    [[nodiscard]] static bool information_save(const RootPath& folder, const std::shared_ptr<DataStore>& record);
    // "Shot" gives "<folder>/ShotGathers.data" and so on.
    static RootPath gathers_data_file(const RootPath& folder, const std::string& order);
    static RootPath gathers_offset_file(const RootPath& folder, const std::string& order);
    static RootPath gathers_count_file(const RootPath& folder, const std::string& order);
    // The hardware thread count clamped to 4 .. 16.
    static int32_t default_worker_count(unsigned hardwareThreads);
    // The folder's new trace table "DiskTable" with the columns ShotID,
    // StationID, Pick_User, then MarineDX and MarineDY (marine), then the
    // seismic pick columns and Channel (seismic); null after a report when
    // the folder or a column cannot be made.
    static std::shared_ptr<DiskTable_Base> trace_table_create(const RootPath& folder, bool marine, bool seismic);
    // "shot.csv", "station.csv", "shot.bin" and "station.bin"; on failure
    // false with the file that failed.
    [[nodiscard]] static bool geometry_save(const RootPath& folder, const std::shared_ptr<Table>& shots,
                              const std::shared_ptr<Table>& stations, std::string& failed);

    static constexpr const char* kInformation = "information";
    static constexpr const char* kDiskTable = "DiskTable";
    static constexpr const char* kCoverage = "coverage.buffer";
    static constexpr int32_t kMaxWorkers = 16;

    // ---- settings and state ------------------------------------------------------
    RootPath m_path;
    std::string m_units;
    bool m_hasSeismic = false;
    std::string m_order;
    std::string m_idColumn;
    std::string m_method;
    bool m_isBinary = false;
    bool m_isSqlite = false;
    bool m_isHDF5 = false;
    bool m_isPSQL = false;
    std::shared_ptr<DiskTable_Base> m_traceTable;
    std::shared_ptr<GeometryExtraction> m_shotExtraction;
    std::shared_ptr<GeometryExtraction> m_stationExtraction;
    double m_binSize = 25.0;
    // Coverage workers; may be changed before the first gather (1 .. 16).
    int32_t m_workerCount = 4;
    std::vector<std::unique_ptr<CrudeRayCoverage_Builder>> m_workers;
    std::shared_ptr<CrudeRayCoverage> m_coverage;
    std::unique_ptr<DatasetGatherFile> m_gathers;
    int64_t m_traceCount = 0;
    int64_t m_counterBase = 0;
    bool m_sqliteTableMade = false;
    bool m_addPickColumns = true;
    double Digi = 4.0;
    double MaxTime = 2000.0;
    bool m_logOnce = true;
    bool m_disguise = false;
    double ObfuscateMinX = 0.0;
    double ObfuscateMinY = 0.0;
    double m_recordingSystemDelay = 0.0;
    // The names to try in turn (k = 1, 2, ...) should the dataset's name be
    // taken between the builder's construction and its `finish`; unset,
    // such a build fails. `m_path` then names the one taken.
    std::function<RootPath(int)> m_nextName;
    std::shared_ptr<Table> m_projectShotTable;
    std::shared_ptr<Table> m_projectStationTable;

private:
    void fail(const std::string& message);
    // A report made at most once per build.
    void report_once(const std::string& message);
    void disguise(Gather& gather) const;
    void resample(const std::shared_ptr<Gather>& gather);
    void coverage_add(const std::shared_ptr<Gather>& gather);
    bool finish_sqlite(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations);
    bool finish_binary();
    std::shared_ptr<Buffer> coverage_record();

    bool m_failed = false;
    bool m_finished = false;
    std::unique_ptr<DatasetBuildFolder> m_folder;
    std::unique_ptr<DatasetBuildFile> m_file;
    std::set<std::string> m_reported;
    std::shared_ptr<Table> m_finalShots;
    std::shared_ptr<Table> m_finalStations;
};

// The picks-only dataset of a Cardovane project opened for tomography: slices
// of the project's trace table (ShotID, StationID, Pick_User) and the
// project's own shot and station tables make a binary dataset folder of
// method "DatasetMethod_KRV". Writes are checked, and the folder is claimed
// and removed when unfinished, as in the builder above.
class SeismicDatasetBuilder_CardovanePicks {
public:
    SeismicDatasetBuilder_CardovanePicks(const RootPath& path, const std::shared_ptr<Table>& projectShots,
                                         const std::shared_ptr<Table>& projectStations, const std::string& units);
    ~SeismicDatasetBuilder_CardovanePicks();

    // The rows' ShotID, StationID and Pick_User; a null table is ignored.
    void add_gather(const std::shared_ptr<Table>& rows);
    // Header and lookups of the trace table, the order ("Station" when the
    // rows of every StationID came together, else "Shot"), the project
    // tables and the information record. True when complete.
    bool finish();
    bool ok() const { return !m_failed; }

    RootPath m_path;
    std::string m_units;
    std::shared_ptr<Table> m_projectShotTable;
    std::shared_ptr<Table> m_projectStationTable;
    std::shared_ptr<DiskTable_Base> m_traceTable;
    int64_t m_traceCount = 0;
    std::string m_order;

private:
    void fail(const std::string& message);
    bool m_failed = false;
    bool m_finished = false;
    std::unique_ptr<DatasetBuildFolder> m_folder;
};

}  // namespace Tarnwick
