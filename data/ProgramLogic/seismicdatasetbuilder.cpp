/*
 * Builds a survey dataset inside a claimed working place and moves it to its real name only once
 * it is whole. Gathers come in one at a time: headers are completed, samples optionally resampled,
 * location IDs assigned, then trace rows go to a disk table or an SQLite file, and samples of
 * binary datasets to an appended data file with offset and size lookups. finish() writes geometry,
 * coverage and, last, the information record, then commits the claim, which stays held until
 * merged(). A failure latches, discards the claim and makes later gathers no-ops. A smaller
 * builder takes ready trace rows with the project's geometry, and static sweeps clear interrupted
 * builds.
 */
#include "data/ProgramLogic/seismicdatasetbuilder.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/buffer.h"
#include "data/Shared/coordinate_disguise.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/polygon_outline.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/workerpool.h"
#include "data/Sqlite/sqliteshared.h"


#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/ProgramLogic/seismicdatasetbuilder";
constexpr const char* kBufferTable = "Buffer";
constexpr const char* kMethodKRV = "DatasetMethod_KRV";
constexpr const char* kMethodSeismic = "DatasetMethod_Seismic";
constexpr const char* kMethodSQLite = "DatasetMethod_SQLite";
constexpr const char* kMethodHDF5 = "DatasetMethod_HDF5";
constexpr const char* kMethodPSQL = "DatasetMethod_PSQL";
constexpr double kOutlineScale = 10.0;
// Compared with == in coverage_add(), so headers must carry exactly this value for a coordinate to
// count as absent; -9998.9 would be taken as a real position.
constexpr double kMissingCoordinate = -9999.0;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The last component of a path, trailing separators ignored.
std::string last_component(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the folder when nothing is in it.
void removeIfEmpty(const RootPath& folder)
{
    std::vector<std::string> entries;
    fs().dir_entries(folder, entries);
    // The link test comes in because a link must never be passed on to the folder removal, however
    // empty its listing looks.
    if (entries.empty() && !fs().link_at(folder)) fs().dir_remove(folder);
}

// The match is exact: any unit text other than "Feet", "feet" included, gets the second value.
double water_velocity(const std::string& units) { return units == "Feet" ? 5000.0 : 1500.0; }

// The name of a gather file of a binary dataset: "<order>Gathers<extension>".
std::string gathersName(const std::string& order, const char* extension) { return order + "Gathers" + extension; }

// With the order "Shot" these give "ShotGathers.data", "ShotGathers.lookup_offset" and
// "ShotGathers.lookup_count". build_entry() builds its list from the same constants, so a further
// extension has to be added to its loop as well.
constexpr const char* kGathersData = ".data";
constexpr const char* kGathersOffset = ".lookup_offset";
constexpr const char* kGathersCount = ".lookup_count";

}  // namespace

// ============================================================================
// DatasetBuildFolder
// ============================================================================

DatasetBuildFolder::DatasetBuildFolder(const RootPath& path) : m_path(path) {}

// The claim removes an uncommitted build, or leaves the lock of a held one
// for the sweep, when it goes.
DatasetBuildFolder::~DatasetBuildFolder() = default;

// Tells whether a build could have written an entry of this name. remove_interrupted() clears a
// folder only when all its entries pass, so a new output file that is not listed here makes the
// sweep leave interrupted folders holding it where they are.
bool DatasetBuildFolder::build_entry(const std::string& name)
{
    // Filled once, on the first call; C++ makes this initialisation thread safe, and later calls
    // only look up.
    static const std::set<std::string> kEntries = [] {
        std::set<std::string> names = {SeismicDatasetBuilder::kInformation,
                                       SeismicDatasetBuilder::kDiskTable,
                                       SeismicDatasetBuilder::kCoverage,
                                       kBuildLock,
                                       "shot.csv",
                                       "station.csv",
                                       "shot.bin",
                                       "station.bin",
                                       "SourceFiles.txt",
                                       "segy_files.txt"};
        // Two orders times three extensions: six gather file names join the fixed ones.
        for (const char* order : {Hdr::Shot, Hdr::Station})
            for (const char* extension : {kGathersData, kGathersOffset, kGathersCount})
                names.insert(gathersName(order, extension));
        return names;
    }();
    return written_entry(name, kEntries);
}

// Accepts a listed name itself, its lock file or its temporary. For example ".shot.csv.tmp123" has
// ".tmp" at index 9, digits from 13 on, and the 8 characters from index 1 give "shot.csv", which
// is then looked up.
bool DatasetBuildFolder::written_entry(const std::string& name, const std::set<std::string>& entries)
{
    if (entries.count(name)) return true;
    // The file layer's lock file ("<name>_lock") and whole-file temporary
    // (".<name>.tmp<pid>") of such a name.
    const std::string lockSuffix = "_lock";
    // A name ending in the lock suffix is decided here for good: "shot.csv_lock" loses 5
    // characters and is looked up as "shot.csv".
    if (string_ends_with(name, lockSuffix)) return entries.count(name.substr(0, name.size() - lockSuffix.size())) != 0;
    const size_t tmp = name.rfind(".tmp");
    // The last ".tmp" counts, so a base name may contain one itself. The bounds ask for at least
    // one character between the leading dot and ".tmp" and at least one after it, so ".tmp12" and
    // ".a.tmp" are both refused.
    if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos || tmp < 2 || tmp + 4 >= name.size())
        return false;
    // Only digits may follow, since the tail is a process number; ".shot.csv.tmp12x" is somebody
    // else's file.
    for (size_t i = tmp + 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return entries.count(name.substr(1, tmp - 1)) != 0;
}

namespace {

// Whether a dataset of a data root has its place through a link out of that
// root (a linked "Datasets/<kind>"): it is not ours to write into, and the
// refusal names the link.
bool linkedOut(const RootPath& path, const char* what, std::string& refusal)
{
    const std::string link = VelmoraAppData::instance().link_leaving_roots(path.text());
    // No link found means that the path stays under its root; the refusal text is then left
    // untouched.
    if (link.empty()) return false;
    refusal = std::string("the dataset ") + what + " " + path.text() + " is reached through the link " + link +
              ", which leads out of the data root";
    return true;
}

}  // namespace

// The place to write to: the claim's folder while the claim is held, otherwise the target path.
// The answer changes with claim(), commit() and discard(), so ask again after these instead of
// keeping the reference.
const RootPath& DatasetBuildFolder::folder() const { return claimed() ? m_claim->path() : m_path; }

// Both parts matter: the claim object stays in m_claim after a discard, when it no longer holds
// anything.
bool DatasetBuildFolder::claimed() const { return m_claim && m_claim->claimed(); }

// Reserves a working folder beside the target without creating the target itself. A second call
// while the claim is held succeeds and does nothing. On refusal the text says why and m_claim is
// unchanged.
bool DatasetBuildFolder::claim(std::string& refusal)
{
    if (claimed()) return true;
    if (linkedOut(m_path, "folder", refusal)) return false;
    const RootPath& at = m_path;
    const std::string& path = at.text();
    if (fs().link_at(at)) {
        refusal = "the dataset folder is a symbolic link: " + path;
        return false;
    }
    if (fs().entry_at(at) && !fs().dir_exists(at)) {
        refusal = "the dataset path is no folder: " + path;
        return false;
    }
    // The test for a non-empty folder below would catch this too; asking first gives the clearer
    // refusal for a finished dataset.
    if (fs().file_exists(at.child(SeismicDatasetBuilder::kInformation))) {
        refusal = "the dataset exists already: " + path;
        return false;
    }
    // An existing empty folder passes here; commit() removes it when it puts the build in place.
    if (name_taken(at)) {
        refusal = "the dataset folder is not empty: " + path;
        return false;
    }
    // The parent is created if need be, since the claim lives in it. The target folder is not, so
    // that its name stays free for the commit.
    const RootPath parent = at.parent();
    if (!parent.valid() || !fs().dir_create(parent)) {
        refusal = "cannot create the dataset folder: " + path;
        return false;
    }
    // The key is unique to this build, so the claim does not reserve the target name; whether that
    // name is still free is decided in commit(). The claim is kept in a local until it succeeds,
    // so that a refused one never reaches m_claim.
    auto claim = std::make_unique<BuildClaim>(parent, BuildClaim::unique_key());
    if (!claim->claim(refusal)) return false;
    m_claim = std::move(claim);
    return true;
}

// A link, a non-folder and a folder with entries are taken; a missing path or an empty folder is
// free. A missing path is never listed, so its entries stay empty and the answer is false.
bool DatasetBuildFolder::name_taken(const RootPath& at)
{
    if (fs().link_at(at) || (fs().file_exists(at) && !fs().dir_exists(at))) return true;
    std::vector<std::string> entries;
    if (fs().file_exists(at)) fs().dir_entries(at, entries);
    return !entries.empty();
}

// Runs two passes over the parent folder, the claims first and then folders that carry their own
// lock file, and returns how many builds went. inUse tells which finished datasets to keep; with
// an empty function the second pass keeps none on that ground.
int DatasetBuildFolder::remove_interrupted(const RootPath& parentFolder,
                                           const std::function<bool(const RootPath&)>& inUse)
{
    int removed = BuildClaim::sweep_held(parentFolder, inUse);
    // What earlier versions left in place: a folder with its lock file.
    std::vector<std::string> folders;
    fs().dir_list(parentFolder, folders);
    for (const std::string& name : folders) {
        // A name no build gives (made by something else) is left alone, unreported.
        if (!path_name_stored(name)) continue;
        const RootPath folder = parentFolder.child(name);
        const std::string& path = folder.text();
        const RootPath lockFile = folder.child(kBuildLock);
        // Without a plain lock file a folder is not a build and is never touched; neither is one
        // reached through a link.
        if (fs().link_at(folder) || !fs().plain_file_at(lockFile)) continue;
        // Taken only from a process that no longer runs, however old.
        bool busy = false;
        // A negative result means that the lock was not obtained, as when its owner still runs.
        // From here on each way out must close or drop it.
        int lock = build_lock_take(lockFile, false, busy);
        if (lock < 0) continue;
        std::vector<std::string> entries;
        fs().dir_entries(folder, entries);
        // One unknown entry is enough to spare the whole folder, so that a user's own file put
        // there is not deleted with the build.
        const bool ours = std::all_of(entries.begin(), entries.end(), [](const std::string& e) { return build_entry(e); });
        // Finished but for its lock: a build killed once its merge was in
        // place keeps it, and loses the lock file now.
        const bool kept =
            inUse && fs().file_exists(folder.child(SeismicDatasetBuilder::kInformation)) && inUse(folder);
        // Asked before the test for foreign entries, so a dataset in use gives up its lock file
        // even if other files have been added to it. It stays on disk and is not counted as
        // removed.
        if (kept) {
            build_lock_drop(lock, lockFile);
            continue;
        }
        // Closing alone leaves the lock file, and so the folder, just as it was found; a later
        // sweep will look at it again.
        if (!ours) {
            ::close(lock);
            continue;
        }
        std::cout << "DatasetBuildFolder: removing the interrupted build " << path << std::endl;
        // The lock, held all the while, goes last, so that a removal killed
        // half way is taken up by the next sweep.
        for (const std::string& entry : entries) {
            if (entry == kBuildLock) continue;
            const RootPath entryPath = folder.child(entry);
            if (!entryPath.valid()) continue;
            // A real subfolder, such as the trace table's, goes with its contents, bounded to this
            // build's folder. A link to a folder takes the other branch, so that the tree it
            // points to is not walked.
            if (fs().dir_exists(entryPath) && !fs().link_at(entryPath))
                fs().dir_remove_within(folder, entryPath);
            else
                fs().file_remove(entryPath);
        }
        // The lock file has to go before the next step, as it would itself keep the folder from
        // being empty.
        build_lock_drop(lock, lockFile);
        removeIfEmpty(folder);
        // Counted only when the folder is really gone: an entry that could not be removed keeps it
        // on disk and out of the count.
        if (!fs().dir_exists(folder)) ++removed;
    }
    return removed;
}

// Moves the finished build to m_path or, if that is refused, to the names next(1), next(2) and so
// on until one is accepted. On success m_path holds the name used and the claim stays held until
// finished(). On failure the build is discarded and the refusal names the last path, so the caller
// has nothing left to clean up.
bool DatasetBuildFolder::commit(std::string& refusal, const std::function<RootPath(int)>& next)
{
    if (!claimed()) {
        refusal = "the build of " + m_path.text() + " holds no claim";
        return false;
    }
    // Names are tried while the build is the claim's; the bound only keeps
    // a `next` that gives taken names without end from holding us.
    for (int k = 1; k < 100000; ++k) {
        // An empty folder gives way (a build of an earlier version killed
        // between making its folder and locking it left it). The system
        // removes a folder only while it is empty and never through a link;
        // its parent is reached beneath the root.
        const RootPath& at = m_path;
        std::string name;
        if (fs().dir_exists(at) && !fs().link_at(at))
            if (const int parent = fs().parent_open(at, name); parent >= 0) {
                // The result is ignored on purpose: if the folder has entries it stays, and the
                // commit below, which asks for a new name, turns the path down.
                static_cast<void>(::unlinkat(parent, name.c_str(), AT_REMOVEDIR));
                ::close(parent);
            }
        // Also catches a bad path returned by next(), which ends the search.
        if (!m_path.valid()) {
            refusal = "no path to put the build at";
            break;
        }
        // MustBeNew makes the move refuse an existing target, which settles a race between two
        // builds for one name. Hold::Kept leaves the lock in place, so that a process dying before
        // finished() can still be recognised by a sweep.
        if (m_claim->commit(m_path, BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept)) return true;
        // Stops when the claim was lost in the attempt, as there is nothing more to move, or when
        // no alternative names are offered, so that only the requested one is tried.
        if (!m_claim->claimed() || !next) break;
        m_path = next(k);
    }
    refusal = "the dataset " + m_path.text() + " is not put in place: " + refusal;
    discard();
    return false;
}

// Gives up the hold that commit() kept. Call it once the dataset is recorded where inUse looks for
// it; earlier, a crash in between would leave a dataset that no sweep recognises as interrupted.
void DatasetBuildFolder::finished()
{
    if (m_claim) m_claim->finished();
}

// Does nothing if no claim was ever made, so error paths can call it at any stage.
void DatasetBuildFolder::discard()
{
    if (m_claim) m_claim->discard();
}

// ============================================================================
// DatasetBuildFile
// ============================================================================

DatasetBuildFile::DatasetBuildFile(const RootPath& path) : m_path(path), m_name(path.name()) {}

// The claim removes an uncommitted build, or leaves the lock of a held one
// for the sweep, when it goes.
DatasetBuildFile::~DatasetBuildFile() = default;

namespace {

// An SQLite dataset's file and the side files SQLite keeps beside it.
std::vector<RootPath> databaseFiles(const RootPath& path)
{
    // The database itself comes first; the removal in remove_unheld() follows this order.
    std::vector<RootPath> files = {path};
    for (const char* side : DatasetBuildFile::kSideSuffixes) files.push_back(path.suffixed(side));
    return files;
}

// A side file without its database also counts, because SQLite could take a leftover journal for
// that of a new database of the same name.
bool databaseAt(const RootPath& path)
{
    for (const RootPath& file : databaseFiles(path))
        if (fs().entry_at(file)) return true;
    return false;
}

}  // namespace

// The lock file beside the name counts as well: it marks a build written in place, even before its
// database exists.
bool DatasetBuildFile::name_taken(const RootPath& at)
{
    return databaseAt(at) || fs().entry_at(at.suffixed(kBuildLockSuffix));
}

// While claimed, the path inside the claim's folder, else the target; SQLite must open this path
// and not the target.
const RootPath& DatasetBuildFile::file() const { return claimed() ? m_building : m_path; }

bool DatasetBuildFile::claimed() const { return m_claim && m_claim->claimed(); }

// Like the folder's claim, but the target is a single file inside the claimed folder. An existing
// database, side file or lock file refuses it.
bool DatasetBuildFile::claim(std::string& refusal)
{
    if (claimed()) return true;
    if (linkedOut(m_path, "file", refusal)) return false;
    if (name_taken(m_path)) {
        refusal = "the dataset file exists already: " + m_path.text();
        return false;
    }
    const RootPath parent = m_path.parent();
    // The parent must exist already; unlike the folder's claim this one does not create it. The
    // name is checked too, since it becomes a child of the claim's folder.
    if (!parent.valid() || !path_name_valid(m_name) || !fs().dir_exists(parent)) {
        refusal = "cannot write beside the dataset file " + m_path.text();
        return false;
    }
    auto claim = std::make_unique<BuildClaim>(parent, BuildClaim::unique_key());
    if (!claim->claim(refusal)) return false;
    m_claim = std::move(claim);
    // m_name stays the name first asked for even if commit() moves on to another, because that is
    // what the file is called inside the claim.
    m_building = m_claim->path().child(m_name);
    return true;
}

// Works as the folder's commit() does, with next(k) supplying further names, but hands over one
// named file out of the claim. Success leaves the claim held; failure discards it.
bool DatasetBuildFile::commit(std::string& refusal, const std::function<RootPath(int)>& next)
{
    if (!claimed()) {
        refusal = "the build of " + m_path.text() + " holds no claim";
        return false;
    }
    // As for a folder: names are tried while the build is the claim's.
    for (int k = 1; k < 100000; ++k) {
        if (!m_path.valid()) {
            refusal = "no path to put the build at";
            break;
        }
        // The name is tested first so that side files and a lock file of that name also rule it
        // out, not just the database file itself.
        if (!name_taken(m_path) &&
            m_claim->commit(m_path, BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept, m_name))
            return true;
        if (!m_claim->claimed() || !next) break;
        m_path = next(k);
    }
    // name_taken() gives no reason, so if it alone turned the names away the text is still empty
    // and is filled in here.
    if (refusal.empty()) refusal = m_path.text() + " exists already";
    refusal = "the dataset file " + m_path.text() + " is not put in place: " + refusal;
    discard();
    return false;
}

void DatasetBuildFile::finished()
{
    if (m_claim) m_claim->finished();
}

void DatasetBuildFile::discard()
{
    if (m_claim) m_claim->discard();
}

// Removes a database that was built in place and whose lock no running process holds. Returns true
// only if the database was there and is gone. Links and folders of that name are refused before
// the lock is taken.
bool DatasetBuildFile::remove_unheld(const RootPath& at, const std::function<bool(const RootPath&)>& inUse)
{
    const std::string& path = at.text();
    const RootPath lockFile = at.suffixed(kBuildLockSuffix);
    if (fs().link_at(lockFile) || !fs().plain_file_at(lockFile) || fs().link_at(at) || fs().dir_exists(at))
        return false;
    // Taken only from a process that no longer runs, however old.
    bool busy = false;
    int lock = build_lock_take(lockFile, false, busy);
    if (lock < 0) return false;
    // Noted before anything is deleted, as the result depends on it: with only a lock or side
    // files present, these are cleared but false is returned.
    const bool existed = fs().file_exists(at);
    // Whole but for its lock: a build killed once its merge was in place
    // keeps it, and loses the lock file now.
    if (existed && inUse && inUse(at)) {
        // The finished database is kept and only its lock goes, so false here does not mean
        // failure.
        build_lock_drop(lock, lockFile);
        return false;
    }
    if (existed) std::cout << "DatasetBuildFile: removing the interrupted build " << path << std::endl;
    // The database and its side files go, then the lock (held all the
    // while, so that a removal killed half way is taken up by the next one).
    for (const RootPath& file : databaseFiles(at))
        if (!fs().link_at(file) && fs().plain_file_at(file)) fs().file_remove(file);
    build_lock_drop(lock, lockFile);
    return existed && !fs().entry_at(at);
}

// Sweeps claims first, then databases found by the lock files beside them. The listing is taken
// once, so files removed on the way do not disturb the loop.
int DatasetBuildFile::remove_interrupted(const RootPath& parentFolder,
                                         const std::function<bool(const RootPath&)>& inUse)
{
    int removed = BuildClaim::sweep_held(parentFolder, inUse);
    std::vector<std::string> entries;
    fs().dir_entries(parentFolder, entries);
    const std::string suffix = kBuildLockSuffix;
    // The size test demands a real name in front of the suffix; a file named just like the suffix
    // would give an empty one.
    for (const std::string& name : entries) {
        // A claim's own lock file ends alike, and is the sweep's.
        if (name.size() <= suffix.size() || !string_ends_with(name, suffix) || BuildClaim::claim_entry(name)) continue;
        // The database's name is the lock file's without the suffix: for "a.db" followed by the
        // suffix it is "a.db".
        const std::string built = name.substr(0, name.size() - suffix.size());
        if (!path_name_stored(built)) continue;
        if (remove_unheld(parentFolder.child(built), inUse)) ++removed;
    }
    return removed;
}

// ============================================================================
// The binary dataset folder
// ============================================================================

bool SeismicDatasetBuilder::lookup_save(const RootPath& path, const std::map<int64_t, int64_t>& lookup)
{
    // Two 8-byte integers for each entry and 16 bytes on top: 3 entries ask for 64 bytes, an empty
    // map for 16.
    auto b = std::make_shared<Buffer>(16 + 16 * lookup.size());
    Buffer::putInt64Map(lookup, b);
    return fs().buffer_save_file(path, b, true);
}

// Write this last. claim() reads the presence of this file as a dataset that exists, and the sweep
// keeps only folders that have it.
bool SeismicDatasetBuilder::information_save(const RootPath& folder, const std::shared_ptr<DataStore>& record)
{
    if (!record || !folder.valid()) return false;
    return fs().dataStore_save(folder.child(kInformation), record);
}

RootPath SeismicDatasetBuilder::gathers_data_file(const RootPath& folder, const std::string& order)
{
    return folder.child(gathersName(order, kGathersData));
}


RootPath SeismicDatasetBuilder::gathers_offset_file(const RootPath& folder, const std::string& order)
{
    return folder.child(gathersName(order, kGathersOffset));
}


RootPath SeismicDatasetBuilder::gathers_count_file(const RootPath& folder, const std::string& order)
{
    return folder.child(gathersName(order, kGathersCount));
}

// Creates the empty trace table with its columns fixed up front. The base has 3 columns, marine
// adds 2, and seismic adds 8 pick columns and the channel: a seismic land table has 12. Returns
// null on a bad path, an invalid table or a refused column, and callers must test for that.
std::shared_ptr<DiskTable_Base> SeismicDatasetBuilder::trace_table_create(const RootPath& folder, bool marine,
                                                                          bool seismic)
{
    std::vector<std::pair<const char*, int32_t>> columns = {
        {Hdr::ShotID, DiskType::Int32}, {Hdr::StationID, DiskType::Int32}, {Hdr::Pick_User, DiskType::Float}};
    if (marine)
        for (const char* marineColumn : {"MarineDX", "MarineDY"}) columns.emplace_back(marineColumn, DiskType::Float);
    if (seismic) {
        for (const char* pick : {Hdr::Pick_Back1, Hdr::Pick_Back2, Hdr::Pick_Back3, Hdr::Pick_Threshhold,
                                 Hdr::Pick_NearestTime, Hdr::Pick_AmplitudeOnset, Hdr::Pick_NN, Hdr::Pick_NN1})
            columns.emplace_back(pick, DiskType::Float);
        columns.emplace_back(Hdr::Channel, DiskType::Int32);
    }
    const RootPath tableFolder = folder.child(kDiskTable);
    if (!tableFolder.valid()) return nullptr;
    auto table = std::make_shared<DiskArray_Table>(tableFolder);
    if (!table->m_valid) return nullptr;
    // Only the refusal value counts as a failure; other results of column_add() are accepted.
    for (const auto& [name, type] : columns)
        if (table->column_add(name, type) == DiskTable_Base::kRefused) return nullptr;
    table->construction_check();
    return table;
}

// Writes each table twice, as text and as binary. It stops at the first failure with `failed`
// naming the file; files written before that stay for the caller's discard to remove.
bool SeismicDatasetBuilder::geometry_save(const RootPath& folder, const std::shared_ptr<Table>& shots,
                                          const std::shared_ptr<Table>& stations, std::string& failed)
{
    // The entries refer to the caller's pointers instead of copying them, which holds because the
    // array does not outlive the call.
    const struct {
        const char* name;
        const std::shared_ptr<Table>& table;
    } files[] = {{"shot", shots}, {"station", stations}};
    for (const auto& f : files) {
        const RootPath base = folder.child(f.name);
        const RootPath csv = base.suffixed(".csv");
        const RootPath bin = base.suffixed(".bin");
        if (!csv.valid() || !Table::exportCSV(f.table, csv)) {
            // An invalid path has no text worth showing, so the folder is named instead.
            failed = csv.valid() ? csv.text() : "the shot and station files of " + folder.text();
            return false;
        }
        if (!fs().table_save(bin, f.table)) {
            failed = bin.valid() ? bin.text() : "the shot and station files of " + folder.text();
            return false;
        }
    }
    return true;
}

// Never fewer than 4, even when 0 or 2 threads are reported, nor more than kMaxWorkers. std::clamp
// needs kMaxWorkers to be at least 4.
int32_t SeismicDatasetBuilder::default_worker_count(unsigned hardwareThreads)
{
    return static_cast<int32_t>(std::clamp(hardwareThreads, 4u, static_cast<unsigned>(kMaxWorkers)));
}

// ============================================================================
// DatasetGatherFile
// ============================================================================

DatasetGatherFile::DatasetGatherFile(const RootPath& folder, const std::string& plane)
    : m_plane(plane),
      m_dataPath(SeismicDatasetBuilder::gathers_data_file(folder, plane)),
      m_offsetPath(SeismicDatasetBuilder::gathers_offset_file(folder, plane)),
      m_countPath(SeismicDatasetBuilder::gathers_count_file(folder, plane)),
      m_blob(std::make_shared<Buffer>(kBufferBytes)), m_pending(std::make_shared<Buffer>(kBufferBytes))
{
}

// Codes the gather into the reused m_blob and returns its size; the builder treats zero or less as
// a failure. The blob must go to queue() before the next encode(), which overwrites it.
int64_t DatasetGatherFile::encode(const std::shared_ptr<Gather>& gather)
{
    m_blob->m_position = 0;
    return SqliteShared::instance().gather_table_append(gather, m_blob, m_plane);
}

// Records where the blob will lie in the data file, then adds it to the pending bytes. Offsets
// count bytes not yet written: blobs of 1000 and 500 bytes get 0 and 1000, and the next starts at
// 1500. flush() must therefore leave m_runningOffset alone. A repeated ID overwrites its lookup
// entries, while the earlier bytes stay in the file unreferenced.
void DatasetGatherFile::queue(int64_t id, int64_t bytes)
{
    m_offsets[id] = m_runningOffset;
    m_counts[id] = bytes;
    // The pending buffer grows by doubling: growing it to each blob's end
    // would copy all pending blobs for every gather. The first growth makes
    // room for a whole batch of blobs of this size (up to kBatchReserveBytes),
    // so that a build of similar gathers copies nothing while it fills.
    const uint64_t need = m_pending->position() + static_cast<uint64_t>(bytes);
    if (need > m_pending->length()) {
        const uint64_t batch =
            std::min<uint64_t>(static_cast<uint64_t>(bytes) * (kBatchGathers + 2), kBatchReserveBytes);
        // `need` is among the three because the capped batch or the doubled length can still be
        // too small for one large blob.
        m_pending->ensureSize(std::max({need, 2 * m_pending->length(), batch}));
    }
    // Relies on m_blob still holding the gather whose size was passed in; otherwise the offsets
    // and the file drift apart.
    m_pending->appendBuffer(m_blob);
    ++m_pendingGathers;
    m_runningOffset += bytes;
}

bool DatasetGatherFile::flush()
{
    // No pending gathers counts as success and does not touch the file, so a build without gathers
    // makes no data file here.
    if (m_pendingGathers == 0) return true;
    const bool ok = fs().buffer_append(m_dataPath, m_pending, m_pending->position());
    // The pending bytes are let go even when the append failed, though their offsets are already
    // recorded. After false the build must be given up, as both callers do.
    m_pending->m_position = 0;
    m_pendingGathers = 0;
    return ok;
}

// Call after the last flush(), or the lookups would point at bytes the data file does not have
// yet. The second lookup is not tried if the first fails.
bool DatasetGatherFile::save_lookups()
{
    return SeismicDatasetBuilder::lookup_save(m_offsetPath, m_offsets) &&
           SeismicDatasetBuilder::lookup_save(m_countPath, m_counts);
}

// ============================================================================
// SeismicDatasetBuilder
// ============================================================================

SeismicDatasetBuilder::SeismicDatasetBuilder(const std::string& datasetMethod, const RootPath& path,
                                             const std::string& order, const std::string& units, bool hasSeismic,
                                             double binSize)
    : m_path(path), m_units(units), m_hasSeismic(hasSeismic), m_order(order), m_idColumn(order + "ID"),
      m_method(datasetMethod), m_binSize(binSize)
{
    m_isBinary = datasetMethod == kMethodKRV || datasetMethod == kMethodSeismic;
    m_isSqlite = datasetMethod == kMethodSQLite;
    m_isHDF5 = datasetMethod == kMethodHDF5;
    m_isPSQL = datasetMethod == kMethodPSQL;
    m_workerCount = default_worker_count(hardware_thread_count());
    m_shotExtraction = std::make_shared<GeometryExtraction>(Hdr::Shot);
    m_stationExtraction = std::make_shared<GeometryExtraction>(Hdr::Station);
    // The coverage object is made before the arguments are checked, so a bad bin size gets a
    // substitute cell here and is refused further down. A bin size of 25 gives a cell of 75.
    const bool binOk = std::isfinite(binSize) && binSize > 0.0;
    m_coverage = std::make_shared<CrudeRayCoverage>(binOk ? 3.0 * binSize : 100.0);

    // A constructor cannot return an error, so each refusal goes through fail(): the object
    // exists, but add_gather() returns at once and finish() gives false. Refusals up to the name
    // check happen before any claim, so nothing is on disk.
    if (!m_isBinary && !m_isSqlite) {
        fail("unsupported dataset method: " + datasetMethod);
        return;
    }
    // The order also forms the ID column's name and the gather files' names, so nothing but these
    // two may pass.
    if (order != Hdr::Shot && order != Hdr::Station) {
        fail("order must be Shot or Station: " + order);
        return;
    }
    if (!binOk) {
        fail("bin size must be a positive number");
        return;
    }
    if (!path.valid() || !path_name_valid(path.name())) {
        fail("bad dataset name: " + path.name());
        return;
    }
    // Only the claim is made for SQLite; the trace table is created by the first add_gather(),
    // which knows the columns.
    if (m_isSqlite) {
        m_file = std::make_unique<DatasetBuildFile>(path);
        std::string refusal;
        if (!m_file->claim(refusal)) fail(refusal);
        return;
    }
    m_folder = std::make_unique<DatasetBuildFolder>(path);
    std::string refusal;
    if (!m_folder->claim(refusal)) {
        fail(refusal);
        return;
    }
    // Possible only after the claim: build_place() now answers with the claimed folder, whereas
    // before it would give the final path.
    m_gathers = std::make_unique<DatasetGatherFile>(build_place(), order);
    m_traceTable = trace_table_create(build_place(), false, hasSeismic);
    if (!m_traceTable) fail("cannot create the trace table in " + path.text());
}

// The folder or the file, whichever this method uses, or the requested path if construction
// stopped before making either. Messages use m_path instead, the name the user knows.
const RootPath& SeismicDatasetBuilder::build_place() const
{
    return m_folder ? m_folder->folder() : m_file ? m_file->file() : m_path;
}

SeismicDatasetBuilder::~SeismicDatasetBuilder()
{
    // The trace table writes its header when it goes: before the folder is
    // cleared.
    m_traceTable.reset();
    m_folder.reset();
    m_file.reset();
}

// Latches the failure, reports it and gives the claim up. The trace table is let go first, since
// it writes its header on destruction and needs the folder for that. m_traceTable may be null
// afterwards, so callers must return right away.
void SeismicDatasetBuilder::fail(const std::string& message)
{
    m_failed = true;
    report_once(message);
    if (m_folder && m_folder->claimed()) {
        m_traceTable.reset();
        m_folder->discard();
    }
    if (m_file && m_file->claimed()) m_file->discard();
}

void SeismicDatasetBuilder::report_once(const std::string& message)
{
    // insert() tells whether the text is new, so a warning repeated for thousands of gathers is
    // reported once; messages with differing text each appear.
    if (m_reported.insert(message).second) VELMORA_REPORT(message);
}

// ---- one gather ------------------------------------------------------------------------

void SeismicDatasetBuilder::disguise(Gather& g) const
{
    // One disguise serves both sides, so shots and stations are moved by the same rule.
    const CoordinateDisguise d(ObfuscateMinX, ObfuscateMinY);
    for (const char* side : {Hdr::Shot, Hdr::Station}) {
        const int32_t e = g.headerIndex(side, Hdr::Easting);
        const int32_t n = g.headerIndex(side, Hdr::Northing);
        const int32_t z = g.headerIndex(side, Hdr::Elevation);
        const int32_t line = g.headerIndex(side, Hdr::LineNumber);
        const int32_t point = g.headerIndex(side, Hdr::PointNumber);
        for (int32_t i = 0; i < g.traceCount(); ++i) {
            Trace& t = *g.getTrace(i, false);
            // The position is changed as a pair, so both headers must exist; with one missing the
            // other is left as it is. The headers below are handled one by one.
            if (e >= 0 && n >= 0) {
                const auto [x, y] = d.position(t.getHeader(e), t.getHeader(n));
                t.setHeader(e, x);
                t.setHeader(n, y);
            }
            if (z >= 0) t.setHeader(z, CoordinateDisguise::elevation(t.getHeader(z)));
            if (line >= 0) t.setHeaderInt64(line, CoordinateDisguise::line_number(t.getHeaderInt64(line)));
            if (point >= 0) t.setHeaderInt64(point, CoordinateDisguise::point_number(t.getHeaderInt64(point)));
        }
    }
}

// Brings the gather to Digi and MaxTime in place. It relies on add_gather() for at least one
// trace, a positive finite input interval and a valid output sampling; the ratios computed here
// only serve the log line.
void SeismicDatasetBuilder::resample(const std::shared_ptr<Gather>& gather)
{
    Gather& g = *gather;
    const float digiInput = g.getTrace(0, false)->m_sampleInterval;
    const float digiRatio = static_cast<float>(Digi / digiInput);
    // Adding 0.5 before the cast rounds to the nearest count: a MaxTime of 2000 at a Digi of 4
    // gives 500.
    const auto samplesOut = static_cast<int32_t>(MaxTime / Digi + 0.5);
    const bool ratioOne = std::fabs(digiRatio - 1.0f) < 0.01f;
    const bool ratioTwo = !ratioOne && std::fabs(digiRatio - 2.0f) < 0.01f;
    // The header ranges and sampling are printed for the first resampled gather only.
    if (m_logOnce) {
        g.printHeaderRanges("SeismicDatasetBuilder::add_gather ");
        std::cout << "SeismicDatasetBuilder::add_gather " << " digi_input " << digiInput << " digi_ratio "
                  << digiRatio << " is_ratio_one " << (ratioOne ? 1 : 0) << " is_ratio_two " << (ratioTwo ? 1 : 0)
                  << " num_samples_output " << samplesOut << " Digi " << Digi << " MaxTime " << MaxTime << std::endl;
        m_logOnce = false;
    }
    // Datasets of this builder keep no time shift.
    // Checked before: the sampling is usable.
    Dataset_Builder::resample_gather(gather, Digi, MaxTime);
    for (int32_t i = 0; i < g.traceCount(); ++i) g.getTrace(i, false)->m_timeShift = 0.0f;
}

// Spreads the gather's rays over several builders and lets them work in parallel. Their partial
// coverages stay separate until coverage_record() merges them.
void SeismicDatasetBuilder::coverage_add(const std::shared_ptr<Gather>& gather)
{
    // Made with the first gather, so a later change of m_workerCount has no effect. The clamp
    // guarantees at least one builder, which the modulo below needs.
    if (m_workers.empty()) {
        const int32_t count = std::clamp(m_workerCount, 1, kMaxWorkers);
        // The same three bin sizes as m_coverage was made with, since the two are merged later.
        for (int32_t w = 0; w < count; ++w)
            m_workers.push_back(std::make_unique<CrudeRayCoverage_Builder>(3.0 * m_binSize));
    }
    const auto workers = static_cast<int32_t>(m_workers.size());
    Gather_Iterator it(gather);
    while (it.next()) {
        // A trace without coordinates would add a ray at the missing value.
        if (it.m_shotEasting == kMissingCoordinate || it.m_shotNorthing == kMissingCoordinate ||
            it.m_stationEasting == kMissingCoordinate || it.m_stationNorthing == kMissingCoordinate)
            continue;
        // Dealt out in turn by trace position: with 4 builders position 5 goes to builder 1. Each
        // task later touches just its own builder, so no lock is needed.
        m_workers[static_cast<size_t>(it.m_position % workers)]->append(it.m_shotEasting, it.m_shotNorthing,
                                                                        it.m_stationEasting, it.m_stationNorthing);
    }
    // Each builder adds its rays to its own coverage, on the worker pool (a
    // pool thread that cannot start is reported there, and the builders
    // run on fewer threads).
    WorkerPool::instance().parallel_for(
        workers, [this](int64_t w) { m_workers[static_cast<size_t>(w)]->flush(); }, static_cast<unsigned>(workers));
}

// Takes one gather through the whole chain and changes it in place: the caller gets it back with
// new headers and, for seismic, resampled traces. Unusable gathers are skipped with one warning,
// whereas write errors and bad settings end the build.
void SeismicDatasetBuilder::add_gather(const std::shared_ptr<Gather>& gather)
{
    if (m_failed || m_finished || !gather || gather->traceCount() <= 0) return;
    Gather& g = *gather;
    if (!g.headerExists(Hdr::Shot, Hdr::PointNumber) || !g.headerExists(Hdr::Station, Hdr::PointNumber)) {
        report_once("gathers without shot or station point numbers cannot be placed and are skipped");
        return;
    }
    if (m_hasSeismic) {
        const float digiInput = g.getTrace(0, false)->m_sampleInterval;
        const double samplesOut = MaxTime / Digi + 0.5;
        // The comparisons are negated so that NaN fails them too. This ends the build instead of
        // skipping, because the output sampling is a setting and would fail for the next gather as
        // well.
        if (!(Digi > 0.0) || !(samplesOut >= 2.0) || samplesOut > Gather::kMaxSamplesPerTrace) {
            fail("bad output sampling: Digi and MaxTime must give 2 to 32767 samples");
            return;
        }
        if (!(digiInput > 0.0f) || !std::isfinite(digiInput)) {
            report_once("gathers with a sample interval that is not a positive number are skipped");
            return;
        }
    }

    // Has to come before offsets, extraction and rows, which are all computed from the headers;
    // later, the real positions would already be in the tables.
    if (m_disguise) disguise(g);
    g.headerCopy(Hdr::Shot, "PointDepth", Hdr::Shot, Hdr::Depth);
    g.headerCopy(Hdr::Station, "PointDepth", Hdr::Station, Hdr::Depth);
    {
        // The flag is set to 0 on each trace, so marks that a gather brings along do not reach the
        // dataset.
        const int32_t killed = g.headerIndexAdd(Hdr::Trace, Hdr::Killed, 1);
        for (int32_t i = 0; i < g.traceCount(); ++i) g.getTrace(i, false)->setHeaderInt(killed, 0);
    }
    if (m_hasSeismic) resample(gather);
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    // Both extractions are needed whatever the order is: each trace row refers to its shot and its
    // station.
    m_shotExtraction->addGather(gather, false);
    m_stationExtraction->addGather(gather, false);

    // The extraction gave every trace its location's ID.
    const int64_t id = g.getHeaderInt64(0, Hdr::Trace, m_idColumn);
    const int32_t n = g.traceCount();
    // Numbers run on over gathers: after one of 100 traces the next starts 100 higher. Skipped
    // gathers have returned before this and use up no numbers.
    g.headerSetSequence(Hdr::Trace, Hdr::Counter, m_counterBase, 1);
    m_counterBase += n;

    // Without seismic the samples are not stored and the trace rows alone make up the dataset.
    if (m_isBinary && m_hasSeismic) {
        const int64_t bytes = m_gathers->encode(gather);
        if (bytes <= 0) {
            fail("a gather could not be coded as a prestack gather");
            return;
        }
        // Must be asked before queue(), which writes the ID into this map.
        if (m_gathers->m_offsets.count(id))
            report_once("gather IDs repeat: a later gather replaces the samples of an earlier one of its ID");
        m_gathers->queue(id, bytes);
        if (m_gathers->full() && !m_gathers->flush()) {
            fail("cannot write the gathers file " + m_gathers->m_dataPath.text());
            return;
        }
    }

    // Taken after IDs, counter and flags are set, so that the rows include them.
    const auto rows = g.header_trace_table(false, false);
    if (m_isBinary) {
        m_traceTable->table_append(rows);
        // Errors of the append are read from the table's state, as no result is looked at above.
        if (m_traceTable->write_failed()) {
            fail("cannot write the trace table of " + m_path.text());
            return;
        }
    } else {
        SqliteShared& sql = SqliteShared::instance();
        // The first gather creates the table and fixes its columns, later ones append. The flag is
        // set only after success.
        const bool ok = m_sqliteTableMade ? sql.appendTable(build_place(), rows, true) : sql.createTable(build_place(), rows, true);
        if (!ok) {
            fail("cannot write the trace table of " + m_path.text());
            return;
        }
        m_sqliteTableMade = true;
    }
    // Counted after the rows were accepted, so TraceCount in the information record leaves out
    // skipped gathers.
    m_traceCount += rows->row_count();
    coverage_add(gather);
}

// ---- the end ----------------------------------------------------------------------------

std::shared_ptr<Buffer> SeismicDatasetBuilder::coverage_record()
{
    // Merges the partial coverages and drops the builders, so calling it again would not add rays
    // twice. Without gathers there is nothing to merge and the empty coverage is saved.
    for (auto& worker : m_workers) m_coverage->merge(worker->m_coverage);
    m_workers.clear();
    auto b = std::make_shared<Buffer>(1000);
    m_coverage->save(b);
    return b;
}

// Collects what readers need to open the dataset. The final tables are used once finish() has set
// them, so that the hull includes what the project's tables brought in.
std::shared_ptr<DataStore> SeismicDatasetBuilder::information_record()
{
    auto shots = m_finalShots ? m_finalShots : m_shotExtraction->table();
    auto stations = m_finalStations ? m_finalStations : m_stationExtraction->table();
    auto info = std::make_shared<DataStore>();
    Polygon_Outline outline(kOutlineScale);
    const auto hull = outline.compute({shots, stations});
    // Fewer than 3 points enclose no area; the "ConvexHull" entry is then missing and readers must
    // allow for that.
    if (hull && hull->pointCount() >= 3) info->polygon_set("ConvexHull", hull);
    info->value_set_int64("TraceCount", m_traceCount);
    // The SQLite kind of this builder stores the trace rows only, never the
    // gathers' samples.
    info->value_set_bool("HasSeismic", m_hasSeismic && !m_isSqlite);
    info->value_set("Order", m_order);
    info->value_set("Units", m_units);
    info->value_set_double("SampleInterval", Digi);
    // The recorded method follows the content, not the request: a binary build asked for as
    // kMethodKRV but with seismic is recorded as kMethodSeismic.
    std::string method = m_hasSeismic ? kMethodSeismic : kMethodKRV;
    if (m_isSqlite) method = kMethodSQLite;
    if (m_isHDF5) method = kMethodHDF5;
    if (m_isPSQL) method = kMethodPSQL;
    info->value_set("DatasetMethod", method);
    info->value_set_double(Hdr::WaterVelocity, water_velocity(m_units));
    info->value_set_double("RecordingSystemDelay", m_recordingSystemDelay);
    return info;
}

// Completes the database after the last gather with geometry tables, indexes and extra columns.
// The first failing statement ends the build and discards the file.
bool SeismicDatasetBuilder::finish_sqlite(const std::shared_ptr<Table>& shots,
                                          const std::shared_ptr<Table>& stations)
{
    SqliteShared& sql = SqliteShared::instance();
    const auto start = std::chrono::steady_clock::now();
    if (!sql.createTable(build_place(), shots, true) || !sql.createTable(build_place(), stations, true)) {
        fail("cannot write the geometry tables of " + m_path.text());
        return false;
    }
    // Indexes are made once all rows are in, which is cheaper in SQLite than updating them with
    // each insert.
    for (const char* column : {Hdr::ShotID, Hdr::StationID, Hdr::Counter})
        if (!sql.createIndex(build_place(), "Trace", column)) {
            fail("cannot index the trace table of " + m_path.text());
            return false;
        }
    // SQLite gives existing rows NULL in an added column, hence the update to 0. Writing "trace"
    // for "Trace" works because SQLite table names ignore case.
    if (!sql.addColumn(build_place(), "Trace", Hdr::Killed, ColumnType::Int32) ||
        !sql.runStatement(build_place(), "update trace set killed = 0")) {
        fail("cannot write the Killed column of " + m_path.text());
        return false;
    }
    std::cout << "SeismicDatasetBuilder::finish() sqlite index" << ", millisec = "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << std::endl;
    // Optional: nine empty float columns for picks to be stored in later.
    if (m_addPickColumns) {
        const auto picks = std::chrono::steady_clock::now();
        for (const char* pick : {Hdr::Pick_Back1, Hdr::Pick_Back2, Hdr::Pick_Back3, Hdr::Pick_Threshhold,
                                 Hdr::Pick_NearestTime, Hdr::Pick_AmplitudeOnset, Hdr::Pick_NN, Hdr::Pick_NN1,
                                 Hdr::Pick_User})
            if (!sql.addColumn(build_place(), "Trace", pick, ColumnType::Float)) {
                fail("cannot add the pick columns of " + m_path.text());
                return false;
            }
        std::cout << "SeismicDatasetBuilder::finish() ADD COL " << ", millisec = "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - picks)
                         .count()
                  << std::endl;
    }
    return true;
}

// Pending rows go out first, then the header, then the lookup is generated from the complete
// table. One check at the end covers the three steps.
bool SeismicDatasetBuilder::finish_binary()
{
    m_traceTable->flush();
    m_traceTable->header_save();
    m_traceTable->lookup_generate();
    if (m_traceTable->write_failed()) {
        fail("cannot write the trace table of " + m_path.text());
        return false;
    }
    return true;
}

// Turns the collected build into a dataset; true means that it stands under its final name, which
// may differ from the one requested. The claim is then still held, and the caller ends with
// merged() or withdraw(). Works once only.
bool SeismicDatasetBuilder::finish()
{
    if (m_finished) {
        report_once("finish: the dataset is finished already");
        return false;
    }
    // Set before the failure test, so a second call is refused even if this one fails, and
    // add_gather() does nothing from now on.
    m_finished = true;
    if (m_failed) {
        VELMORA_REPORT("dataset not finished, no information record written: " + m_path.text());
        return false;
    }
    // The SQLite file comes into being with the first stored gather; without it the steps below
    // would create a database that has no trace table.
    if (m_isSqlite && !fs().file_exists(build_place())) {
        fail("no traces were added: no dataset written at " + m_path.text());
        return false;
    }

    if (m_isBinary && m_hasSeismic) {
        // Writes the gathers left over since the last full batch; the lookups may only follow once
        // this has succeeded.
        if (!m_gathers->flush()) {
            fail("cannot write the gathers file " + m_gathers->m_dataPath.text());
            return false;
        }
        if (!m_gathers->save_lookups()) {
            fail("cannot write the gather lookups of " + m_path.text());
            return false;
        }
    }

    // The tables are fetched after finalize(), which completes them.
    m_shotExtraction->finalize();
    m_stationExtraction->finalize();
    const auto shots = m_shotExtraction->table();
    const auto stations = m_stationExtraction->table();

    // Stations all on line 1 (a survey without line numbers) get lines from
    // their positions; the shot table is never renumbered.
    if (stations->row_count() > 0 && stations->column_exists(Hdr::LineNumber)) {
        const auto lines = stations->column_range(Hdr::LineNumber, false);
        if (lines && lines->valid) {
            const double dp = lines->max - 1.0;
            const double dn = 1.0 - lines->min;
            std::cout << "SeismicDatasetBuilder::finish() dp " << dp << std::endl;
            std::cout << "SeismicDatasetBuilder::finish() dn " << dn << std::endl;
            if (std::fabs(dp) < 0.5 && std::fabs(dn) < 0.5) GeometryTable::create_line_numbers(stations);
        }
    }

    // The SQLite geometry tables are written here, before the project's tables join in; the binary
    // geometry files are written after that. Line numbers made above are in both.
    if (m_isSqlite && !finish_sqlite(shots, stations)) return false;
    if (m_isBinary && !finish_binary()) return false;

    // The project's own tables bring their points and further columns into
    // the extracted ones; a disguised import keeps the project's away.
    if (!m_disguise) {
        // A project table that is null, empty or named for the other side is passed over, and the
        // extracted table stays as it is.
        const auto bring = [](const std::shared_ptr<Table>& extracted, const std::shared_ptr<Table>& project,
                              const char* name) {
            if (project && project->row_count() > 0 && project->m_name == name)
                Program_Connection_Table(false, extracted, project, 0);
        };
        bring(stations, m_projectStationTable, Hdr::Station);
        bring(shots, m_projectShotTable, Hdr::Shot);
    }
    m_finalShots = shots;
    m_finalStations = stations;

    if (m_isBinary) {
        std::string failed;
        if (!geometry_save(build_place(), shots, stations, failed)) {
            fail("cannot write " + failed);
            return false;
        }
    }

    // Taken once for both kinds, as it uses up the partial coverages.
    const auto coverage = coverage_record();
    if (m_isBinary && !fs().buffer_save_file(build_place().child(kCoverage), coverage, true)) {
        fail("cannot write " + m_path.child(kCoverage).text());
        return false;
    }
    if (m_isSqlite && !SqliteShared::instance().buffer_label_write(build_place(), kBufferTable, "Coverage", coverage)) {
        fail("cannot write the coverage of " + m_path.text());
        return false;
    }

    // Last: the record that marks the dataset as finished.
    const auto info = information_record();
    const bool saved = m_isBinary ? information_save(build_place(), info)
                                  : SqliteShared::instance().buffer_label_write_datastore(build_place(), kBufferTable,
                                                                                         Hdr::Information, info);
    if (!saved) {
        fail("cannot write the information record of " + m_path.text());
        return false;
    }
    if (m_folder) {
        // Whole: to its name, held until `merged`. The trace table has
        // written all it holds; it goes before the rename.
        m_traceTable.reset();
        std::string refusal;
        if (!m_folder->commit(refusal, m_nextName)) {
            // commit() has discarded the build already, so fail() finds no claim and merely
            // reports and latches.
            fail(refusal);
            return false;
        }
        // commit() may have settled on an alternative name, so m_path is brought up to date for
        // the caller.
        m_path = m_folder->target();
    }
    if (m_file) {
        std::string refusal;
        if (!m_file->commit(refusal, m_nextName)) {
            fail(refusal);
            return false;
        }
        m_path = m_file->target();
    }
    return true;
}

// Gives the build up on the caller's wish, without the report that fail() makes. Setting m_failed
// keeps later add_gather() and finish() calls from using the released table.
void SeismicDatasetBuilder::withdraw()
{
    m_traceTable.reset();
    if (m_folder) m_folder->discard();
    if (m_file) m_file->discard();
    m_failed = true;
}

// Call after a successful finish(), once the dataset is recorded in the project. Until then the
// lock remains, and a sweep asks inUse whether to keep the dataset.
void SeismicDatasetBuilder::merged()
{
    if (m_folder) m_folder->finished();
    if (m_file) m_file->finished();
}

// ============================================================================
// SeismicDatasetBuilder_CardovanePicks
// ============================================================================

SeismicDatasetBuilder_CardovanePicks::SeismicDatasetBuilder_CardovanePicks(
    const RootPath& path, const std::shared_ptr<Table>& projectShots,
    const std::shared_ptr<Table>& projectStations, const std::string& units)
    : m_path(path), m_units(units), m_projectShotTable(projectShots), m_projectStationTable(projectStations)
{
    // Only the name is checked here; missing project tables are noticed in finish(). As in the
    // larger builder, a refusal leaves an object that ignores rows and cannot finish.
    if (!path.valid() || !path_name_valid(path.name())) {
        fail("bad dataset name: " + path.name());
        return;
    }
    m_folder = std::make_unique<DatasetBuildFolder>(path);
    std::string refusal;
    if (!m_folder->claim(refusal)) {
        fail(refusal);
        return;
    }
    // Neither marine nor seismic: the table has just the shot ID, station ID and user pick
    // columns.
    m_traceTable = SeismicDatasetBuilder::trace_table_create(m_folder->folder(), false, false);
    if (!m_traceTable) fail("cannot create the trace table in " + path.text());
}

SeismicDatasetBuilder_CardovanePicks::~SeismicDatasetBuilder_CardovanePicks()
{
    // The table writes its header when it goes, so it must be released while its folder still
    // exists.
    m_traceTable.reset();
    m_folder.reset();
}

void SeismicDatasetBuilder_CardovanePicks::fail(const std::string& message)
{
    // Only the first message is reported; later failures merely confirm the state.
    if (!m_failed) VELMORA_REPORT(message);
    m_failed = true;
    if (m_folder && m_folder->claimed()) {
        m_traceTable.reset();
        m_folder->discard();
    }
}

// Takes finished trace rows, which must already carry the shot and station IDs of the project's
// tables, as no geometry is extracted here.
void SeismicDatasetBuilder_CardovanePicks::add_gather(const std::shared_ptr<Table>& rows)
{
    if (m_failed || m_finished || !rows) return;
    m_traceTable->table_append(rows);
    if (m_traceTable->write_failed()) {
        fail("cannot write the trace table of " + m_path.text());
        return;
    }
    m_traceCount += rows->row_count();
}

// Writes the project's shot and station tables beside the trace rows, then the information record,
// and commits. It can run once only, whatever the outcome.
bool SeismicDatasetBuilder_CardovanePicks::finish()
{
    if (m_finished) {
        VELMORA_REPORT("finish: the dataset is finished already");
        return false;
    }
    m_finished = true;
    // Both tables are required because they become the dataset's geometry. The failure raised here
    // is picked up by the next test, which ends the call.
    if (!m_failed && (!m_projectShotTable || !m_projectStationTable))
        fail("no project shot or station table for " + m_path.text());
    if (m_failed) {
        VELMORA_REPORT("dataset not finished, no information record written: " + m_path.text());
        return false;
    }
    m_traceTable->flush();
    m_traceTable->header_save();
    m_traceTable->lookup_generate();
    if (m_traceTable->write_failed()) {
        fail("cannot write the trace table of " + m_path.text());
        return false;
    }
    const auto stations = m_traceTable->station_lookup();
    // Needs the lookup generated above: a valid, non-empty station lookup makes the order Station,
    // anything else Shot.
    m_order = stations && stations->m_valid && !stations->m_count.empty() ? Hdr::Station : Hdr::Shot;

    std::string failed;
    if (!SeismicDatasetBuilder::geometry_save(m_folder->folder(), m_projectShotTable, m_projectStationTable, failed)) {
        fail("cannot write " + failed);
        return false;
    }
    auto info = std::make_shared<DataStore>();
    info->value_set_int64("TraceCount", m_traceCount);
    // No samples are stored, so the sample interval recorded below is a constant and not a value
    // read from the rows.
    info->value_set_bool("HasSeismic", false);
    info->value_set("Order", m_order);
    info->value_set("Units", m_units);
    info->value_set_double("SampleInterval", 4.0);
    info->value_set("DatasetMethod", kMethodKRV);
    info->value_set_double(Hdr::WaterVelocity, water_velocity(m_units));
    info->value_set_double("RecordingSystemDelay", 0.0);
    if (!SeismicDatasetBuilder::information_save(m_folder->folder(), info)) {
        fail("cannot write the information record of " + m_path.text());
        return false;
    }
    // Released before the commit, so that its last header write happens while the folder is still
    // at its building place.
    m_traceTable.reset();
    std::string refusal;
    // No alternative names are passed: if the requested one has been taken in the meantime, the
    // build is discarded.
    if (!m_folder->commit(refusal)) {
        fail(refusal);
        return false;
    }
    // The hold ends at once, so this builder needs no merged() call from its user.
    m_folder->finished();
    return true;
}

}  // namespace Tarnwick
