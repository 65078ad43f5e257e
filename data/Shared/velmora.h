#pragma once

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class DataStore;
class Line;
class UpholeSurvey;

// ---- Timing ---------------------------------------------------------------

// Elapsed wall-clock time on the monotonic (steady) clock, in nanoseconds from
// the start. A stopwatch belongs to the operation it times and is not shared
// between threads.
class Stopwatch {
public:
    // Starts now.
    Stopwatch();
    // Starts at `startNanoseconds` of the steady clock (see `now`).
    explicit Stopwatch(int64_t startNanoseconds);

    // The current steady-clock time in nanoseconds.
    static int64_t now();

    // Time since the start, truncated toward zero. With `restart` the start is
    // then set to a second clock reading, so the call itself is not counted in
    // the next interval.
    int64_t elapsed_microsec(bool restart = false);
    int64_t elapsed_millisec(bool restart = false);
    int64_t elapsed_sec(bool restart = false);

    // Whole seconds since the start as "%d d %d h %d m %d s", "%d h %d m %d s"
    // or "%d min %d sec", the largest unit first. Does not restart.
    std::string elapsed_text() const;

    int64_t start() const { return m_start; }
    void setStart(int64_t startNanoseconds) { m_start = startNanoseconds; }

private:
    int64_t elapsed(int64_t divisor, bool restart);

    int64_t m_start;
};

// One line "<label>, microsec = <n>" (or millisec, sec) on standard output,
// then the optional restart.
void elapsed_print_microsec(Stopwatch& stopwatch, const std::string& label, bool restart = false);
void elapsed_print_millisec(Stopwatch& stopwatch, const std::string& label, bool restart = false);
void elapsed_print_sec(Stopwatch& stopwatch, const std::string& label, bool restart = false);

// The process-wide shared start time (steady-clock nanoseconds), set on first
// use. Callers restart it by assigning `Stopwatch::now()`; it is unguarded.
int64_t& program_start_time();

// ---- Value-type names -----------------------------------------------------
// Codes of value kinds (SEG-Y header fields, table columns): 0 "Bool",
// 1 "Int32", 2 "Int16", 3 "Int64", 4 "Float_IEEE", 5 "Float_IBM", 6 "Float64",
// 8 "Int8".

// Any code without a name (7, negative, above 8) gives "Int32".
std::string valueTypeName(int code);
// Letter case ignored; an unknown name gives 1 ("Int32").
int valueTypeFromName(const std::string& name);

// ---- Application data ------------------------------------------------------

// The one object per process that knows where the data live. At its first use
// it finds the data root (in this order: a given existing folder, the setting
// VELMORA_DATA_PATH, the "Path" of the defaults record, the folder
// "VelmoraData" in the home folder, which is created) and ends the process
// with a report and ErrorReporter::kExitCode when there is none. It keeps the
// per-user defaults record, the list of data roots and the execution-parameter
// file, and names every standard folder below a data root.
//
// Names joined into paths (merge, dataset, survey, project, model, stream and
// folder names) must pass `path_name_valid` (utilities.h). A refused name is
// reported and gives an empty path (an empty list, an empty record, false), as
// does a root that names nothing (reported where made, `data_root`); callers
// test for the empty path first. The file layer's operations fail on one.
//
// Threads: the defaults record, the data root text and every operation on the
// defaults are guarded by `mutex()`, which is recursive; hold it while using
// the record returned by `defaults_get`. Folder operations that take a data
// root need no object and take no lock.
class VelmoraAppData {
public:
    // The process-wide object, made by the first call with these arguments;
    // later calls ignore them. Processes of the system pass an empty path and
    // false; a cluster worker passes its root and true.
    static VelmoraAppData& instance(const std::string& path = std::string(), bool mpiFlag = false);
    // Why the object has no data root to serve (none given exists, and the
    // home folder's could not be made, with the file layer's reason: "no
    // permission to write in <home>", ...); empty when it has one. The
    // program ends then, through its main, with the reason and a failure
    // code, after a window's process has shown it (ProgramEntry).
    const std::string& startupFailure() const { return m_startupFailure; }

    // ---- defaults record and data root --------------------------------------
    // Called by a batch job before the first `instance`: the process then
    // never writes the user's defaults file (its changes stay in memory),
    // and a damaged one is left where it is.
    static void batchRole_set();
    static bool batchRole();
    // Where a damaged defaults file found at the start was moved (the
    // process then works with fresh defaults); empty when none was, for a
    // window to tell the user.
    std::string defaults_damagedCopy();
    // The shared defaults record (made empty when there is none).
    std::shared_ptr<DataStore> defaults_get();
    [[nodiscard]] bool defaults_save();
    RootPath defaults_file_path();
    // Makes an existing folder the data root and stores it as "Path"; false
    // (and nothing changed) when the folder cannot be a data root: its path
    // breaks the names' rule, or it is no folder, and then `refused` (when
    // given) says why, in words for a user. False also when the defaults
    // could not be saved, `refused` left empty: the root then serves this
    // process only.
    [[nodiscard]] bool path_set(const std::string& path, std::string* refused = nullptr);
    // The current data root, taken under the mutex (`data_root` of
    // `m_velmoraPath`); names nothing when the process has none.
    DataRoot velmoraPath();
    // The list of data roots, always holding the current one.
    std::vector<std::string> pathList_get();
    // False when the defaults could not be saved (the list serves this
    // process only).
    [[nodiscard]] bool pathList_set(const std::vector<std::string>& list);
    // True when the folder is one of the data roots (trailing separators
    // ignored).
    bool pathList_contains(const std::string& root);
    // True when the existing file or folder, named by an absolute path, lies
    // below one of the data roots of the list, both taken with their links
    // resolved: a path that only reaches a root through "..", or leaves it
    // through a link, is not held. With `rootItself` a data root is held as
    // well. A dataset named by a stored record is opened only then.
    bool pathList_holds(const std::string& path, bool rootItself = false);
    // True when the absolute path is one of the data roots or lies below
    // one by its cleaned text (it need not exist here: a path named by a
    // process of another host), or is held with `rootItself`.
    bool pathList_names(const std::string& path);
    // Why a user's output may not be written at `path`, in words for a user;
    // empty when it may. `folder`: the path names a folder that the output's
    // files go into, not a file. Refused: a relative path (it would land in
    // whatever folder the process works in), and a path that lies, with
    // every link (a dangling one too, where a write would make its target)
    // and ".." resolved as the system resolves them, at a data root of the
    // list, among the top-level files of one (execution.data, the defaults,
    // lock files) or in one of the program's own folders of one (Merges,
    // Datasets, JobFiles, JobDetails, ScratchDisk, ..., `program_folder`).
    // A folder of the user's own in a data root is the user's.
    std::string output_path_refusal(const std::string& path, bool folder);
    // Whether a top-level entry of a data root is one of the program's own
    // folders (or a hidden entry, which only the program's builds make).
    static bool program_folder(const std::string& name);
    // The names of the program's own top-level folders of a data root.
    static std::vector<std::string> program_folders();
    // The record this process was started with; never absent. A process
    // started by a launch of the system is told its own record file through
    // the environment variable `kExecutionFileVariable` (a name
    // "execution_<unique>.data" in the data root): that file is read once,
    // removed, and its record kept for later calls. Without the variable the
    // record is "execution.data" in the data root, as for jobs started by hand.
    std::shared_ptr<DataStore> executionData_Load();
    // Where the last `executionData_Load` took its record from: the file's
    // path (naming nothing when the data root has no place for it or the
    // launch named no valid file), whether the file was there, and whether
    // it was read as a record. Before any load: nothing, false, false.
    RootPath executionData_path();
    bool executionData_found();
    bool executionData_readable();
    // Replaces "execution.data" with the record; an absent record writes
    // nothing. True when the file was written.
    [[nodiscard]] bool executionData_Save(const std::shared_ptr<DataStore>& store);
    // Saves the record, whole, as a new "execution_<unique>.data" in the data
    // root for one child process; answers the file's name (empty when nothing
    // was written). Launches close together thus never share a record.
    std::string executionData_SaveForLaunch(const std::shared_ptr<DataStore>& store);
    static constexpr const char* kExecutionFileVariable = "VELMORA_EXECUTION_FILE";
    // Whether a name is one `executionData_SaveForLaunch` makes.
    static bool executionData_launchName_valid(const std::string& name);
    bool suggestions_get();
    // False when the defaults could not be saved.
    [[nodiscard]] bool suggestions_set(bool on);

    std::recursive_mutex& mutex() { return m_mutex; }

    // ---- folders below a given data root ------------------------------------
    // Each "created" folder is made (with its parents) at every request. The
    // merge folders are only named, never made: a writer makes the folder it
    // writes into with `folder_make`. A merge or model folder reached through
    // a symbolic link that leads out of its data root is not used: its path
    // names nothing, after a report that names the link (the root itself may
    // be a link).
    static RootPath merges_path_get(const DataRoot& root);              // <root>/Merges, created
    // <root>/Merges, not created (names nothing, after a report, where a link
    // leads out of the root); merges_path_existing: only when it exists.
    static RootPath merges_path(const DataRoot& root);
    static RootPath merges_path_existing(const DataRoot& root);
    // Whether anything (a folder, a file or a link) stands at the merge's
    // name in <root>/Merges, whatever it holds, or at the same name in
    // another Unicode form (VelmoraFileSystem::lookalike): a new merge
    // cannot take it.
    static bool merge_name_taken(const DataRoot& root, const std::string& merge);
    static RootPath merge_path_get(const DataRoot& root, const std::string& merge);
    // Makes the folder (with its parents) for a writer: false, after a
    // report, when it cannot be made or when it is reached through a link
    // that leads out of the data root `root`.
    [[nodiscard]] static bool folder_make(const DataRoot& root, const RootPath& folder);
    // The path, or one that names nothing after a report that names the link
    // (`what` names the folder in it) when it is reached through a symbolic
    // link that leads out of the data root `root`.
    static RootPath path_within_root(const DataRoot& root, const RootPath& path, const char* what);
    // A data root taken from a text at the program's edge (a record's root,
    // a user's chosen folder, a stored list's item): the root, when the text
    // names one of the known data roots, as the kernel takes it. A folder of
    // the user's own (below no known root, or in a top-level folder of the
    // user's in one: a Cardovane run's work area) is taken as `root_path_of`
    // takes it. A folder inside a root's program folders, a ".." past the
    // start, a NUL or control character name nothing, after a report (an
    // empty text names nothing without one).
    static DataRoot data_root(const std::string& text);
    // The data root that a folder the program already holds as a path
    // serves as (a Cardovane run's work area, grown by `child` from its
    // home): taken and refused as the text form takes and refuses the
    // folder's text, keeping the root the path holds. A path that names
    // nothing names no root, without a report (it was told where made).
    static DataRoot data_root(const RootPath& folder);
    // A path the program holds as text, as the file layer's path type
    // (RootPath): below a known data root each component after the root
    // passes the stored-name rule, or the path names nothing (after a
    // report); a path below no data root (a user's folder), and one in a
    // folder of the user's own in a data root (a top-level folder that is
    // none of the program's, `program_folder`), is taken as it stands, as
    // the file layer takes such files: the user names what lies there.
    static RootPath root_path_of(const std::string& path);
    // The words of that refusal, for a result to say, without a report:
    // "<what> <path> is reached through the link <link>, which leads out of
    // the data root <root>"; empty where no link on the way leads out.
    static std::string link_refusal(const DataRoot& root, const RootPath& path, const char* what);
    // The words of the last such refusal that a look-up of this thread
    // reported (the root's folder functions above and path_within_root),
    // for a caller that saw only the empty path it gave; empty when none
    // was since the thread began or since `link_refusal_clear`.
    static std::string link_refusal_last();
    static void link_refusal_clear();
    // Why no merge can be made at the merge's name: the words of the link
    // that leads its place ("Merges", or the merge's folder) out of the
    // data root; empty where none does.
    static std::string merge_place_refusal(const DataRoot& root, const std::string& merge);
    // Why a merge that `merge_exists` does not find is not there, for a
    // result to say: the place's link refusal, a merge folder whose record
    // ("Description.file") is missing, a folder, or reached through a link
    // out (named), or "no merge "<merge>" in <root>". Reports nothing.
    static std::string merge_absence(const DataRoot& root, const std::string& merge);
    // For a path below a data root of the list (by its text): the first
    // entry of it that is a symbolic link leading out of that root; empty
    // otherwise. Reports nothing.
    std::string link_leaving_roots(const std::string& path);
    // Whether the merge name may be joined below the root: a name that
    // `path_name_valid` takes, or one stored under the rule before hidden
    // names were refused (`path_name_stored`; a merge of such a name, a
    // build's own hidden folder) whose folder exists. Reports nothing.
    static bool merge_name_accepted(const DataRoot& root, const std::string& merge);
    static std::vector<std::string> merge_list(const DataRoot& root);
    // True when the merge folder holds "Description.file".
    static bool merge_exists(const DataRoot& root, const std::string& merge);
    // The folder of a merge that exists (it holds "Description.file"); names
    // nothing otherwise, or for a refused name. Creates nothing: for callers
    // that must leave a data root as they found it.
    static RootPath merge_path_existing(const DataRoot& root, const std::string& merge);
    static std::shared_ptr<DataStore> merge_description_read(const DataRoot& root, const std::string& merge);
    static RootPath merge_datasets_path_get(const DataRoot& root, const std::string& merge);
    // "Datasets.csv": one "name,root" per line. Lines without both a name and
    // a root are skipped.
    static std::vector<std::pair<std::string, std::string>> merge_datasets_read(const DataRoot& root,
                                                                              const std::string& merge);
    [[nodiscard]] static bool merge_datasets_save(const DataRoot& root, const std::string& merge,
                                    const std::vector<std::pair<std::string, std::string>>& datasets);
    // <merge>/<kind>/<model> for any kind folder of a merge ("SWI", "Velocity",
    // ...); not created.
    static RootPath merge_model_path_get(const DataRoot& root, const std::string& merge, const char* kind,
                                         const std::string& model);
    // <merge>/AANS/<model>, /DelayTime/<model>, /VNS/<model>.
    static RootPath merge_aans_path_get(const DataRoot& root, const std::string& merge, const std::string& model);
    static RootPath merge_delayTime_path_get(const DataRoot& root, const std::string& merge,
                                             const std::string& model);
    static RootPath merge_vns_path_get(const DataRoot& root, const std::string& merge, const std::string& model);
    static RootPath merge_flows_path_get(const DataRoot& root, const std::string& merge);
    // <root>/Merges/<merge>/<name> for one entry of a merge folder (a file
    // or a folder such as `Hdr::DatasetConnections`, "MoveoutTrend"); not
    // created. Names nothing, after a report, for a refused name and where a
    // link leads out of the root, the entry itself included.
    static RootPath merge_file_path(const DataRoot& root, const std::string& merge, const std::string& name);
    // The folders below a root that follow name nothing (after a report) for
    // a refused name and where a link leads out of the root.
    static RootPath datasets_path_get(const DataRoot& root);                               // created
    // <root>/Datasets/<kind> ("Velmora_Picks", "Velmora_Seismic", "Sqlite"),
    // not created.
    static RootPath datasets_kind_path(const DataRoot& root, const std::string& kind);
    static RootPath dataset_path_get(const DataRoot& root, const std::string& dataset);    // created
    // Creates only "Datasets".
    static bool dataset_exists(const DataRoot& root, const std::string& dataset);
    static std::shared_ptr<DataStore> dataset_description_read(const DataRoot& root, const std::string& dataset);
    static RootPath gravityProjects_path_get(const DataRoot& root);  // created
    // <root>/GravityProjects and <root>/GravityProjects/<project>, named and
    // not created; refused as said above (the last entry included).
    static RootPath gravityProjects_path(const DataRoot& root);
    static RootPath gravityProject_path(const DataRoot& root, const std::string& project);
    // <root>/ScratchDisk, named as above and not created: the folder of the
    // batch jobs' scratch folders.
    static RootPath scratchDisk_path(const DataRoot& root);
    // The sub-folders of <root>/GravityProjects; makes nothing (none when
    // the folder is missing).
    static std::vector<std::string> gravityProject_list(const DataRoot& root);
    static RootPath gravityProject_path_get(const DataRoot& root, const std::string& project);  // created
    static RootPath upholeSurveys_path_get(const DataRoot& root);                                 // created
    // <root>/UpholeSurveys and <root>/UpholeSurveys/<survey>, named and not
    // created, refused as gravityProjects_path refuses.
    static RootPath upholeSurveys_path(const DataRoot& root);
    static RootPath uphole_path(const DataRoot& root, const std::string& survey);
    // The sub-folders of <root>/UpholeSurveys; makes nothing (none when the
    // folder is missing).
    static std::vector<std::string> uphole_list(const DataRoot& root);
    static RootPath uphole_path_get(const DataRoot& root, const std::string& survey);  // created
    // Makes nothing; false for a refused name and for a survey folder reached
    // through a link that leads out of the root.
    static bool uphole_exists(const DataRoot& root, const std::string& survey);
    // <root>/<name>, created.
    static RootPath path_subdir_create(const DataRoot& root, const std::string& name);

    // ---- folders and files below the current data root ----------------------
    RootPath subdir_path_get(const std::string& name);  // created
    // The same path, made nothing: for windows that only look until they
    // save (the save makes the folder).
    RootPath subdir_path(const std::string& name);
    // JobFiles/<month> and JobDetails/<month> (`month_folder_name` of now),
    // created; naming nothing, after a report naming the link, when reached
    // through a symbolic link that leads out of the data root.
    RootPath jobFiles_path_get();
    RootPath jobDetails_path_get();
    // The month folder name "%B_%Y" of a local time, English month names
    // ("December_2026").
    static std::string month_folder_name(std::time_t when);
    // A new empty folder ScratchDisk/temp_<n>, n from 1000: the first number
    // whose folder this call itself made, so no two callers (threads or
    // processes) get the same folder. Names nothing when ScratchDisk itself
    // is refused (a link out of the root).
    RootPath scratch_path_create();
    // Streams/<name>.stream, made nothing (the stream editor's save makes
    // the folder); naming nothing, after a report, where the file is reached
    // through a link that leads out of the root.
    RootPath stream_path_get(const std::string& name);
    // The picker windows' stream file "Streams<file>" in the root, where they
    // have always kept it (beside the "Streams" folder); made nothing;
    // naming nothing, after a report, for a refused name or where the file
    // is reached through a link that leads out of the root.
    RootPath pickerStream_path_get(const std::string& file);
    RootPath sqlCommands_path();
    std::vector<std::string> sqlCommands_load();
    // Adds a command at the front unless one equal to it ignoring case is
    // saved already.
    void sqlCommand_add(const std::string& command);
    void sqlCommands_clear();
    // The line segment shared by every window and process of the user, kept
    // in "line.temp" of the current root. A missing file is first written
    // with the segment from (0, 0) to (1, 1); a null line saves that segment.
    std::shared_ptr<Line> lineTemp_load();
    void lineTemp_save(const std::shared_ptr<Line>& line);
    // The uphole survey of a root: rebuilt from its "data" file when that
    // exists, else opened (and created) in its folder.
    static std::shared_ptr<UpholeSurvey> uphole_read(const DataRoot& root, const std::string& survey);
    // Picker hot-key settings in the home folder's "picker_controls.ds", one
    // child record per version name.
    std::shared_ptr<DataStore> pickerControls_get(const std::string& version);
    // False when the file could not be written (a null record writes
    // nothing: true).
    [[nodiscard]] bool pickerControls_set(const std::string& version, const std::shared_ptr<DataStore>& store);
    // The file of the picker controls, for a message.
    RootPath pickerControls_path() const;
    // The version names in key order; always at least "Default".
    std::vector<std::string> pickerControls_versions();

    // ---- members read directly ------------------------------------------------
    // True only in a cluster worker; selects the worker's defaults file.
    bool m_mpiFlag;
    std::string m_homePath;
    // The data root without a trailing separator; changed only by `path_set`.
    std::string m_velmoraPath;
    std::string m_startupFailure;
    // Fixed switches: extra progress lines, developer output, the
    // surface-wave entry points of the merge manager.
    bool m_verbose = false;
    bool m_developer = false;
    bool m_swiEnabled = true;
    // The global colour range of the colour scales, set by the user's copy of
    // a plot's range.
    bool m_globalColorRangeSet = false;
    double m_globalColorMin = 0.0;
    double m_globalColorMax = 0.0;

private:
    VelmoraAppData(const std::string& path, bool mpiFlag);
    // Tells the file layer the data roots (the stored list and the current
    // root), whose files it guards with lock files beside them; changes
    // nothing stored.
    void dataRootsShare();
    // The one check of both `data_root` forms: the root named by `text`,
    // spelt as `held` when the caller holds the path already, else as
    // `root_path_of` spells the text.
    static DataRoot rootTaken(const std::string& text, const RootPath* held);
    // "picker_controls.ds" as stored; empty after one report when damaged.
    std::shared_ptr<DataStore> pickerControls_read(const RootPath& file);
    // The record of a launch's own file, once read (guarded by `m_mutex`).
    std::shared_ptr<DataStore> m_launchRecord;
    // Where the record came from (executionData_path), guarded by `m_mutex`.
    RootPath m_executionPath;
    bool m_executionFound = false;
    bool m_executionReadable = false;
    VelmoraAppData(const VelmoraAppData&) = delete;
    VelmoraAppData& operator=(const VelmoraAppData&) = delete;

    // The record of a defaults file when the file exists and is larger than
    // 10 bytes; absent otherwise.
    static std::shared_ptr<DataStore> defaultsRead(const RootPath& file);
    // The user's defaults file (`defaults_file_path`) as `defaultsRead`
    // reads it, except that a damaged one is absent and never replaced: see
    // `batchRole_set` and `defaults_damagedCopy`.
    std::shared_ptr<DataStore> userDefaultsRead();
    bool m_defaultsDamaged = false;
    bool m_damagedDefaultsKept = false;
    std::string m_damagedDefaultsCopy;
    RootPath monthFolder(const char* parent);

    std::recursive_mutex m_mutex;
    std::shared_ptr<DataStore> m_defaultDataStore;
};

}  // namespace Tarnwick
