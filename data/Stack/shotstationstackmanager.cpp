/*
 * Keeps, for up to seven branches, per-shot and per-station sums of traces on one common time
 * axis, with tables that carry fold and picks. A store starts empty from geometry tables or is
 * opened from a folder written by save(); stack_gather then adds resampled traces and
 * merge_childStack another store's sums, rows being matched by ID. computeCrossCorrelationPicks
 * sums a side's stacks into a pilot, finds each row's best lag and writes it through a merged view
 * into the branch table's column, which column_save stores. A recursive mutex guards the shared
 * maps, so locking methods can call one another.
 */
#include "data/Stack/shotstationstackmanager.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#ifdef __AVX__
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Stack/shotstationstackmanager";
// Set by save() only after the tables and stacks are written; the opening constructor refuses a
// lower number, and a missing one reads as 0.
constexpr int32_t kVersion = 1000;
// Building clamps to this limit while opening refuses: a request for 9 branches builds 7, but a
// stored BranchCount of 9 leaves the store unopened.
constexpr int32_t kMaxBranches = 7;

std::string branch_name(int32_t b) { return "Branch_" + std::to_string(b); }

// The branch table of one side as built: IDs, "StackFold", the pick columns
// and "Polarity_Stack" from the geometry table.
std::shared_ptr<Table> side_table(const char* name, const std::shared_ptr<const Table>& geometry)
{
    auto t = std::make_shared<Table>(name, geometry ? geometry->row_count() : 0);
    if (!geometry) return t;
    const std::string id = t->id_column_name();
    if (geometry->column_index(id, -1) >= 0) {
        t->column_add(id, ColumnType::Int64);
        t->id_column_copy(geometry);
    }
    // The IDs are the merge table's, read from its files.
    t->prepMapIDForLookup();
    // Columns are found by exact name, so these spellings are part of the stored format. StackFold
    // must start at zero because stacking and merging add to what is there.
    for (const char* c : {"StackFold", "Pick_Stack", "Pick_CrossCorr", "Pick_NearestTime", "Pick_Threshhold"}) {
        t->column_add(c, ColumnType::Float);
        t->column_set_float(c, 0.0f);
    }
    // The copy comes in under the geometry's name and stays only as Polarity_Stack. Left under the
    // old name, it would replace the geometry's own Polarity in merged(), where a branch column
    // displaces one of the same name.
    if (geometry->column_index("Polarity", -1) >= 0) {
        t->column_copy_by_id("Polarity", geometry);
        t->column_copy_typed("Polarity", "Polarity_Stack");
        t->column_drop("Polarity");
    } else {
        t->column_set_double("Polarity_Stack", 0.0);
    }
    return t;
}

}  // namespace

ShotStationStackManagerV2::~ShotStationStackManagerV2() = default;

// Builds an empty store: per branch two tables derived from the geometry and two zeroed stack
// arrays. Without a valid parent no folder is set and the store lives in memory, where the saving
// methods have nothing to do and return true.
ShotStationStackManagerV2::ShotStationStackManagerV2(int32_t branchCount, const std::shared_ptr<const Table>& shots,
                                                     const std::shared_ptr<const Table>& stations,
                                                     const RootPath& parent, const std::string& name,
                                                     float minTime, float maxTime, float sampleInterval)
    : m_geomShots(shots), m_geomStations(stations)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_geomShots) m_geomShots->prepMapIDForLookup();
    if (m_geomStations) m_geomStations->prepMapIDForLookup();
    // Folders that cannot be made show as the failures of the saves into
    // them, which report on their own.
    if (parent.valid()) {
        m_folder = parent.child(name);
        static_cast<void>(fs.dir_create(m_folder));
    }
    m_description = std::make_shared<DataStore>();
    m_description->value_set("Name", name);
    m_description->value_set("MinTime", format_c("%f", static_cast<double>(minTime)));
    m_description->value_set("MaxTime", format_c("%f", static_cast<double>(maxTime)));
    m_description->value_set("Digi", format_c("%f", static_cast<double>(sampleInterval)));
    m_minTime = minTime;
    m_sampleInterval = sampleInterval;
    // Adding 0.5 rounds the number of intervals, and the + 1 counts both ends: 0 to 1000 in steps
    // of 4 gives 250.5, cut to 250, so 251 samples. A zero interval makes the quotient infinite or
    // NaN, and that falls back to one sample, as does a negative quotient.
    const float q = (maxTime - minTime) / sampleInterval + 0.5f;
    m_sampleCount = std::isfinite(q) && q > 0.0f ? static_cast<int32_t>(q) + 1 : 1;
    m_branchCount = std::clamp(branchCount, 0, kMaxBranches);
    for (int32_t b = 1; b <= m_branchCount; ++b) {
        m_branchNames[b] = branch_name(b);
        const RootPath branch = m_folder.child(m_branchNames[b]);
        m_branchFolders[b] = branch;
        if (m_folder.valid()) static_cast<void>(fs.dir_create(branch));
        m_shotTables[b] = side_table("Shot", m_geomShots);
        m_stationTables[b] = side_table("Station", m_geomStations);
        // Row r of a stack array belongs to row r of its table; stacking, merging and picking
        // index both with the same number, so table rows must not be reordered or removed on their
        // own.
        m_shotStacks[b] = std::make_shared<Array_Float_2D>(
            static_cast<int32_t>(m_shotTables[b]->row_count()), m_sampleCount);
        m_stationStacks[b] = std::make_shared<Array_Float_2D>(
            static_cast<int32_t>(m_stationTables[b]->row_count()), m_sampleCount);
        m_shotStacks[b]->fill(0.0f);
        m_stationStacks[b]->fill(0.0f);
    }
    m_description->value_set("SampleCount", std::to_string(m_sampleCount));
    m_description->value_set("BranchCount", std::to_string(m_branchCount));
}

// Opens a stored folder. Each side of a branch is judged by itself: a table or stack array that
// cannot be used leaves its map entry empty, and the rest of the store stays usable.
ShotStationStackManagerV2::ShotStationStackManagerV2(const RootPath& folder,
                                                     const std::shared_ptr<Program_Merge>& merge)
    : m_folder(folder), m_merge(merge)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_merge) {
        m_geomShots = m_merge->shot_table();
        m_geomStations = m_merge->station_table();
    }
    m_description = fs.dataStore_read(m_folder.child("description"));
    if (!m_description) m_description = std::make_shared<DataStore>();
    // A folder with no readable description counts as Version 0 and ends here, before m_valid is
    // set.
    if (m_description->value_get_int("Version", 0) < kVersion) return;
    const int32_t branches = m_description->value_get_int("BranchCount", 1);
    if (branches < 0 || branches > kMaxBranches) {
        VELMORA_REPORT("BranchCount " + std::to_string(branches) + " outside 0 .. " + std::to_string(kMaxBranches) +
                       ": the stack store " + folder.text() + " is not opened");
        return;
    }
    // Set before the branches are read, so it speaks for the description only, not for the
    // presence of tables or stacks.
    m_valid = true;
    m_branchCount = branches;
    m_minTime = static_cast<float>(m_description->value_get_double("MinTime", 0.0));
    m_sampleInterval = static_cast<float>(m_description->value_get_double("Digi", 4.0));
    m_sampleCount = m_description->value_get_int("SampleCount", 100);
    bool foldersMissing = false;
    // The table folders this opening makes, each with its branch folder.
    std::vector<std::pair<RootPath, RootPath>> made;
    for (int32_t b = 1; b <= m_branchCount; ++b) {
        m_branchNames[b] = branch_name(b);
        const RootPath branch = m_folder.child(m_branchNames[b]);
        const std::string bf = branch.text();
        m_branchFolders[b] = branch;
        // Prefers the table folder; the single file is read only when that folder does not exist.
        // The manager is registered before the load, so a damaged table still has one, but the
        // saves skip a side whose table entry is empty.
        const auto loadSide = [&](bool shots) -> std::shared_ptr<Table> {
            const RootPath tableFolder = branch.child(shots ? "ShotTable" : "StationTable");
            const char* name = shots ? "Shot" : "Station";
            if (fs.dir_exists(tableFolder)) {
                auto m = std::make_shared<TableFileManager>(tableFolder, name);
                (shots ? m_shotManagers : m_stationManagers)[b] = m;
                // A table whose columns do not hold its rows (reported by
                // the load) opens as a missing one.
                auto loaded = m->table_load();
                return m->rows_damaged() ? nullptr : loaded;
            }
            foldersMissing = true;
            made.emplace_back(branch, tableFolder);
            const RootPath single = branch.child(shots ? "shot.table" : "station.table");
            if (!fs.file_exists(single)) return nullptr;
            auto buffer = fs.buffer_read_file(single);
            return buffer ? std::make_shared<Table>(buffer) : nullptr;
        };
        // A stored table whose IDs repeat (reported by the map) cannot be
        // looked up by ID: that side opens without table, as a missing one,
        // and its files stay as they are.
        const auto repeatsIDs = [](Table& t) {
            return !t.prepMapIDForLookup() && t.column_index(t.id_column_name(), -1) >= 0;
        };
        auto shotTable = loadSide(true);
        auto stationTable = loadSide(false);
        if (shotTable && repeatsIDs(*shotTable)) shotTable.reset();
        if (stationTable && repeatsIDs(*stationTable)) stationTable.reset();
        if (shotTable) m_shotTables[b] = shotTable;
        if (stationTable) m_stationTables[b] = stationTable;
        auto buffer = fs.buffer_read_file(branch.child("stacks.data"));
        std::shared_ptr<Array_Float_2D> shotStacks, stationStacks;
        if (buffer) {
            // One buffer holds the shot array followed by the station array, so the second can be
            // read only after the first. If the first fails, ok stays false and both are dropped.
            bool ok = false;
            shotStacks = std::make_shared<Array_Float_2D>(buffer, &ok);
            if (!ok) shotStacks.reset();
            if (ok) stationStacks = std::make_shared<Array_Float_2D>(buffer, &ok);
            if (!ok) stationStacks.reset();
        }
        // A side whose array does not fit its table holds no stacks: every
        // later operation trusts the sizes.
        const auto fits = [&](const std::shared_ptr<Array_Float_2D>& a, const std::shared_ptr<Table>& t) {
            return a && t && a->length1 == t->row_count() && a->length2 == m_sampleCount;
        };
        bool mismatch = false;
        if (fits(shotStacks, shotTable)) m_shotStacks[b] = shotStacks;
        else if (shotTable) mismatch = true;
        if (fits(stationStacks, stationTable)) m_stationStacks[b] = stationStacks;
        else if (stationTable) mismatch = true;
        if (mismatch)
            VELMORA_REPORT("the stacks of " + bf + " are missing or do not fit its tables and " +
                           std::to_string(m_sampleCount) + " samples: that side has no stacks");
    }
    // The older single-file tables go into table folders. A conversion that
    // cannot be stored takes the folders it made away again, so that the
    // next opening reads the files, which stay, and converts again.
    if (foldersMissing && !tables_save())
        for (const auto& [branchFolder, tableFolder] : made) fs.dir_remove_within(branchFolder, tableFolder);
}

// This and the three getters below hold the lock for the lookup alone. The caller receives the
// live object, which stacking may go on changing, not a snapshot.
std::shared_ptr<Table> ShotStationStackManagerV2::shot_table(int32_t b)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return at(m_shotTables, b);
}
std::shared_ptr<Table> ShotStationStackManagerV2::station_table(int32_t b)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return at(m_stationTables, b);
}
std::shared_ptr<Array_Float_2D> ShotStationStackManagerV2::shot_stacks(int32_t b)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return at(m_shotStacks, b);
}
std::shared_ptr<Array_Float_2D> ShotStationStackManagerV2::station_stacks(int32_t b)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return at(m_stationStacks, b);
}

// Adds the gather's live traces of one branch to the shot and station sums and raises both folds.
// The first half works on local data without the lock; the second, under it, finds the rows and
// adds.
void ShotStationStackManagerV2::stack_gather(const std::shared_ptr<Gather>& gather, int32_t branch)
{
    if (!gather || gather->traceCount() == 0 || gather->headerIndex(Hdr::Trace, Hdr::Branch) < 0) return;
    // The traces are resampled onto the store's time axis before the lock is
    // taken (the axis never changes), so workers sharing the store wait only
    // for the additions.
    struct Resampled {
        // One entry per trace, skipped ones included, so that entry k and the n values from k * n
        // on belong together and the counters can be raised later under the lock.
        int64_t shotID, stationID;
        int32_t branch;
        bool killed;
        bool trace;
        bool samples;
        double rms;
    };
    const int32_t n = std::max(1, m_sampleCount);
    std::vector<Resampled> traces;
    std::vector<float> values;
    traces.reserve(static_cast<size_t>(gather->traceCount()));
    values.reserve(static_cast<size_t>(gather->traceCount()) * static_cast<size_t>(n));
    {
        LinearArrayInterpolator1D interpolator;
        Gather_Iterator it(gather);
        while (it.next()) {
            Resampled r{it.m_shotID, it.m_stationID, it.m_branch, it.m_killed, it.m_trace != nullptr, false, 0.0};
            const size_t at = values.size();
            // Every trace takes its n zeros, also when nothing is interpolated; leaving some out
            // would shift the later ones. With n = 251 the third trace starts at 502.
            values.resize(at + static_cast<size_t>(n), 0.0f);
            auto samples = it.m_trace ? it.m_trace->getSamples() : nullptr;
            if (samples && !it.m_killed && it.m_branch == branch) {
                const Trace& trace = *it.m_trace;
                r.samples = true;
                r.rms = samples->rms_value();
                // The shift is added to the start time and so moves the samples along the store's
                // axis: a start of 0 with a shift of 8 puts the first sample at 8.
                interpolator.set_array(samples, trace.m_startTime + trace.m_timeShift, trace.m_sampleInterval);
                if (interpolator.m_prepared)
                    interpolator.fill_values(values.data() + at, static_cast<uint64_t>(n), m_minTime,
                                             m_sampleInterval);
            }
            traces.push_back(r);
        }
    }

    // Trying first keeps the clock out of the uncontended case, so m_lockWaitNs gathers only real
    // waiting; it is raised with the lock already held.
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        const auto t0 = std::chrono::steady_clock::now();
        lock.lock();
        m_lockWaitNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                            .count();
    }
    const auto shots = at(m_shotTables, branch);
    const auto stations = at(m_stationTables, branch);
    const auto shotStacks = at(m_shotStacks, branch);
    const auto stationStacks = at(m_stationStacks, branch);
    const int32_t cShotFold = shots ? shots->column_index("StackFold", -1) : -1;
    const int32_t cStationFold = stations ? stations->column_index("StackFold", -1) : -1;
    for (size_t k = 0; k < traces.size(); ++k) {
        const Resampled& t = traces[k];
        ++m_tracesSeen;
        if (!shots || !stations) continue;
        // Both IDs must be known before anything is added. A trace with a known shot but an
        // unknown station goes to neither side, so both sides sum the same traces here.
        const int64_t shotFound = shots->rowOfID(t.shotID);
        const int64_t stationFound = stations->rowOfID(t.stationID);
        if (shotFound == Table::kNoRow || stationFound == Table::kNoRow) continue;
        // Tested before the branch, so killed traces of other branches in the gather are counted
        // too.
        if (t.killed) {
            ++m_killedTraces;
            continue;
        }
        if (t.branch != branch || !t.trace) continue;
        // Counted ahead of the sample test: a trace without samples raises this counter but
        // neither a fold nor m_rmsCount.
        ++m_tracesStacked;
        if (!t.samples) continue;
        const auto shotRow = static_cast<int32_t>(shotFound);
        const auto stationRow = static_cast<int32_t>(stationFound);
        m_rmsSum += t.rms;
        ++m_rmsCount;
        const float* out = values.data() + k * static_cast<size_t>(n);
        const auto add = [&](const std::shared_ptr<Array_Float_2D>& a, int32_t row) {
            if (!a || row < 0 || row >= a->length1) return;
            const int32_t count = std::min(a->length2, m_sampleCount);
            float* sum = a->m_data[row];
            for (int32_t j = 0; j < count; ++j) sum[j] += out[j];
        };
        add(shotStacks, shotRow);
        add(stationStacks, stationRow);
        if (cShotFold >= 0) {
            auto c = shots->column_at(cShotFold);
            c->setInt64(static_cast<uint64_t>(shotRow), c->getInt64(static_cast<uint64_t>(shotRow)) + 1);
        }
        if (cStationFold >= 0) {
            auto c = stations->column_at(cStationFold);
            c->setInt64(static_cast<uint64_t>(stationRow), c->getInt64(static_cast<uint64_t>(stationRow)) + 1);
        }
    }
    ++m_gathersStacked;
}

// Adds a child store's sums and folds for one branch to this store. This store's lock is taken
// first and the child's second, so two stores must not be merged into each other at the same time.
void ShotStationStackManagerV2::merge_childStack(int32_t branch, const std::shared_ptr<ShotStationStackManagerV2>& child)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A store merged into itself would double its sums and folds.
    if (!child || child.get() == this) return;
    std::lock_guard<std::recursive_mutex> childLock(child->m_mutex);
    int64_t unknown = 0;
    for (bool shots : {true, false}) {
        const auto mine = at(shots ? m_shotTables : m_stationTables, branch);
        const auto theirs = at(shots ? child->m_shotTables : child->m_stationTables, branch);
        const auto myStacks = at(shots ? m_shotStacks : m_stationStacks, branch);
        const auto theirStacks = at(shots ? child->m_shotStacks : child->m_stationStacks, branch);
        if (!mine || !theirs) continue;
        mine->prepMapIDForLookup();
        const int32_t cMine = mine->column_index("StackFold", -1);
        const int32_t cTheirs = theirs->column_index("StackFold", -1);
        const int32_t cID = theirs->column_index(theirs->id_column_name(), -1);
        if (cMine < 0 || cTheirs < 0 || cID < 0) continue;
        for (int64_t i = 0; i < theirs->row_count(); ++i) {
            const auto u = static_cast<uint64_t>(i);
            const int64_t f = theirs->column_at(cTheirs)->getInt64(u);
            const int64_t id = theirs->column_at(cID)->getInt64(u);
            // Rows are matched by ID and not by position: the child's row 0 may be row 12 here.
            // Unknown IDs are counted and reported once per merge instead of once per row.
            const int64_t found = mine->rowOfID(id);
            if (found == Table::kNoRow) {
                ++unknown;
                continue;
            }
            const auto row = static_cast<uint64_t>(found);
            auto c = mine->column_at(cMine);
            c->setInt64(row, c->getInt64(row) + f);
            // The fold is added before this test, even when there are no samples to add. Folds of
            // 3 and 2 give 5, whereas a child fold of 0 changes nothing and its samples are not
            // read.
            if (f <= 0 || !myStacks || !theirStacks) continue;
            const auto r = static_cast<int32_t>(row);
            const auto ci = static_cast<int32_t>(i);
            if (r >= myStacks->length1 || ci >= theirStacks->length1) continue;
            const int32_t n = std::min({m_sampleCount, myStacks->length2, theirStacks->length2});
            for (int32_t j = 0; j < n; ++j) myStacks->m_data[r][j] += theirStacks->m_data[ci][j];
        }
    }
    if (unknown > 0)
        VELMORA_REPORT("merge_childStack: " + std::to_string(unknown) +
                       " rows of the child store whose ID this store lacks were skipped");
}

// Gets the file manager of one table and makes it on first use, keeping it in the map for later
// saves. A store without a folder gets null, which tables_save takes as nothing to save.
std::shared_ptr<TableFileManager> ShotStationStackManagerV2::manager(int32_t b, bool shots)
{
    auto& m = shots ? m_shotManagers : m_stationManagers;
    auto found = at(m, b);
    if (found || !m_folder.valid()) return found;
    const auto bf = m_branchFolders.find(b);
    if (bf == m_branchFolders.end()) return nullptr;
    const RootPath folder = bf->second.child(shots ? "ShotTable" : "StationTable");
    found = std::make_shared<TableFileManager>(folder, shots ? "Shot" : "Station");
    m[b] = found;
    return found;
}

// Writes the tables of the branches. True also means that there was nothing to do, as for a store
// without a folder. The opening constructor uses it for the conversion and save() as its first
// step; the managers made here are the ones column_save later looks up.
bool ShotStationStackManagerV2::tables_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_folder.valid() || !VelmoraFileSystem::instance().dir_exists(m_folder))
        return true;
    // The first table that cannot be stored ends the saves; a branch folder
    // that cannot be made shows as the failure of its first table.
    for (int32_t b = 1; b <= m_branchCount; ++b) {
        const RootPath branch = m_branchFolders[b];
        static_cast<void>(VelmoraFileSystem::instance().dir_create(branch));
        if (auto t = at(m_shotTables, b))
            if (auto m = manager(b, true); m && !m->table_save(t, true)) return false;
        if (auto t = at(m_stationTables, b))
            if (auto m = manager(b, false); m && !m->table_save(t, true)) return false;
    }
    return true;
}

// Stores tables, then stacks, then the description. The order matters: Version is set only after
// the files before it are written, so a first save that breaks off leaves a folder that the
// opening constructor does not accept.
bool ShotStationStackManagerV2::save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_folder.valid()) return true;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first file that cannot be stored ends the save.
    if (!tables_save()) return false;
    for (int32_t b = 1; b <= m_branchCount; ++b) {
        auto buffer = std::make_shared<Buffer>(1000000);
        auto shots = at(m_shotStacks, b);
        auto stations = at(m_stationStacks, b);
        if (!shots || !stations) continue;
        // Shots before stations, the order in which the opening constructor reads them back.
        shots->serialize(buffer);
        stations->serialize(buffer);
        const RootPath file = m_branchFolders[b].child("stacks.data");
        if (!fs.buffer_save_file(file, buffer, true)) return false;
    }
    m_description->value_set("Version", std::to_string(kVersion));
    return fs.dataStore_save(m_folder.child("description"), m_description);
}

// Stores one column of a branch on both sides. The managers are looked up, not made, so a side
// that has none yet is skipped and the call can return true with nothing written. Stations go
// first, and their failure ends the call before the shots.
bool ShotStationStackManagerV2::column_save(int32_t branch, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A table without the column has nothing to store: not a failed save.
    if (auto m = at(m_stationManagers, branch))
        if (auto t = at(m_stationTables, branch); t && t->column_exists(name) && !m->column_save(t, name, true))
            return false;
    if (auto m = at(m_shotManagers, branch))
        if (auto t = at(m_shotTables, branch); t && t->column_exists(name) && !m->column_save(t, name, true))
            return false;
    return true;
}

void ShotStationStackManagerV2::print_avg_abs()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int32_t b = 1; b <= m_branchCount; ++b)
        if (auto a = at(m_shotStacks, b))
            std::cout << "ShotStationStackManagerV2::print_avg_abs() shot   " << b << "  " << a->mean_abs()
                      << std::endl;
    for (int32_t b = 1; b <= m_branchCount; ++b)
        if (auto a = at(m_stationStacks, b))
            std::cout << "ShotStationStackManagerV2::print_avg_abs() station   " << b << "  " << a->mean_abs()
                      << std::endl;
}

// Builds a view of the geometry with the branch's own columns laid over it. These are appended as
// the very pointers the branch table holds, which is how picks written through a view reach the
// table that column_save stores.
std::shared_ptr<Table> ShotStationStackManagerV2::merged(int32_t branch, bool shots)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto geometry = shots ? m_geomShots : m_geomStations;
    const auto own = at(shots ? m_shotTables : m_stationTables, branch);
    if (!geometry) return nullptr;
    auto view = geometry->shallow_copy(ColumnShare());
    if (own) {
        for (int32_t c = 0; c < own->column_count(); ++c) {
            auto column = own->column_at(c);
            // The view keeps the geometry's ID column. A column of the same name is dropped before
            // the branch's one is appended, so that the name stays unique: if both have
            // Pick_Stack, the view shows the branch's.
            if (!column || column->m_name == view->id_column_name()) continue;
            view->column_drop(column->m_name);
            view->column_append(column);
        }
    }
    // The geometry's IDs come from the merge's files. The view's own ID
    // column keeps the map its copy built; the appended columns leave it.
    if (view->m_mapID.empty() || view->m_mapID.size() != static_cast<uint64_t>(view->row_count())) view->prepMapIDForLookup();
    return view;
}

// Tells whether a kept view may serve again. Columns are compared by pointer, which is reliable
// because the kept lists hold shared pointers, so an address cannot be reused meanwhile. New
// values inside a shared column need no new view; a column added, dropped, replaced or moved does.
bool ShotStationStackManagerV2::keptViewHolds(const KeptView& kept, const std::shared_ptr<const Table>& geometry,
                                              const std::shared_ptr<Table>& own) const
{
    if (!kept.view || kept.geometry != geometry || kept.own != own) return false;
    const auto sameColumns = [](const Table& t, const std::vector<std::shared_ptr<const IColumn>>& columns) {
        if (static_cast<size_t>(t.column_count()) != columns.size()) return false;
        for (int32_t c = 0; c < t.column_count(); ++c)
            if (t.column_at(c) != columns[static_cast<size_t>(c)]) return false;
        return true;
    };
    if (geometry->row_count() != kept.geometryRows || !sameColumns(*geometry, kept.geometryColumns)) return false;
    if (own && (own->row_count() != kept.ownRows || !sameColumns(*own, kept.ownColumns))) return false;
    // The view's IDs are a copy of the geometry's, made with the view.
    Table& view = *kept.view;
    const int32_t ids = geometry->column_index(geometry->id_column_name(), -1);
    const int32_t copied = view.column_index(view.id_column_name(), -1);
    if (ids < 0 || copied < 0 || view.row_count() != geometry->row_count()) return false;
    const std::shared_ptr<const IColumn> from = geometry->column_at(ids);
    const std::shared_ptr<IColumn> to = view.column_at(copied);
    // IDs are compared by value: a change inside the geometry's column would not reach the view's
    // copy, and the view's lookup map would be out of step.
    for (uint64_t r = 0; r < static_cast<uint64_t>(geometry->row_count()); ++r)
        if (from->getInt32(r) != to->getInt32(r)) return false;
    return true;
}

// Returns the merged view used for updating gathers, rebuilt only when keptViewHolds refuses the
// kept one. Without geometry there is no view and null comes back.
std::shared_ptr<Table> ShotStationStackManagerV2::gather_update_view(int32_t branch, bool shots)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto geometry = shots ? m_geomShots : m_geomStations;
    const auto own = at(shots ? m_shotTables : m_stationTables, branch);
    if (!geometry) return nullptr;
    KeptView& kept = m_keptViews[{branch, shots}];
    if (!keptViewHolds(kept, geometry, own)) {
        kept = KeptView{};
        kept.view = merged(branch, shots);
        if (!kept.view) return nullptr;
        // A view whose IDs are refused reports so on every build, as a new
        // view would: it is not kept.
        if (kept.view->m_mapID.size() == static_cast<uint64_t>(kept.view->row_count())) {
            // The snapshot that keptViewHolds compares with; a set geometry pointer also marks the
            // entry as kept.
            kept.geometry = geometry;
            kept.own = own;
            kept.geometryRows = geometry->row_count();
            for (int32_t c = 0; c < geometry->column_count(); ++c) kept.geometryColumns.push_back(geometry->column_at(c));
            if (own) {
                kept.ownRows = own->row_count();
                for (int32_t c = 0; c < own->column_count(); ++c) kept.ownColumns.push_back(own->column_at(c));
            }
        }
    }
    // Copied out first: clearing an entry that was not marked as kept would otherwise release the
    // view about to be returned.
    const std::shared_ptr<Table> view = kept.view;
    if (!kept.geometry) kept = KeptView{};
    return view;
}

// The lock covers the update as well, because later calls for the same branch and side may use the
// same view. Without a view the gather stays as it is.
void ShotStationStackManagerV2::update_gather_merged(const std::shared_ptr<Gather>& gather, int32_t branch, bool shots)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (const std::shared_ptr<Table> view = gather_update_view(branch, shots))
        view->updateGather(gather, false, false, false);
}

// Builds a fresh view at each call, so a caller adding or dropping columns does not disturb the
// one kept for gathers.
std::shared_ptr<Table> ShotStationStackManagerV2::shot_table_merged(int32_t branch) { return merged(branch, true); }
std::shared_ptr<Table> ShotStationStackManagerV2::station_table_merged(int32_t branch)
{
    return merged(branch, false);
}

// ---- cross-correlation picks --------------------------------------------------------

std::shared_ptr<Array_Float_1D> ShotStationStackManagerV2::stack_sum(const std::shared_ptr<Array_Float_2D>& stacks)
{
    // Missing or empty stacks give one zero sample, so the result is never null or of length 0.
    const int32_t n = stacks ? stacks->length2 : 0;
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(1, n)));
    std::fill(out->m_data, out->m_data + out->length, 0.0f);
    for (int32_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (int32_t i = 0; i < stacks->length1; ++i) s += stacks->m_data[i][j];
        out->m_data[j] = static_cast<float>(s);
    }
    return out;
}

namespace {

// The sum of one lag's products in the order the kernel has always used:
// eight running double sums over the overlap (product m into sum m % 8) up
// to the last whole group of four, those sums folded as
// ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)), then the last products
// one by one. Each product is the float product of the two samples.
// `acc` holds the eight sums after the first `done` products.
double finishLagSum(const float* p, const float* r, int32_t len, int32_t done, double* acc)
{
    // For len = 14, whole is 12: products 0 to 11 go into sums 0 to 7 and again 0 to 3, and
    // products 12 and 13 are added after the fold. The sum is picked by m & 7, so `done` must
    // count the products from the start of the overlap.
    const int32_t whole = len & ~3;
    for (int32_t m = done; m < whole; ++m) acc[m & 7] += static_cast<double>(r[m] * p[m]);
    double s = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    for (int32_t m = whole; m < len; ++m) s += static_cast<double>(r[m] * p[m]);
    return s;
}

double lagSum(const float* reference, const float* row, int32_t n, int32_t L)
{
    const int32_t lo = std::max(0, -L);
    double acc[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    return finishLagSum(reference + lo, row + lo + L, n - std::abs(L), 0, acc);
}

#ifdef __AVX__
// Four lags at once, one lag per lane, each lane adding its products in the
// order of lagSum. `fixed` is the sample both overlaps start at (broadcast),
// `moving + j` that of lane j; lane j's overlap is `len0 - j` long.
// Lane j's sum goes to out[j * step].
void fourLagSums(const float* fixed, const float* moving, int32_t len0, double* out, int32_t step)
{
    // The shortest lane has len0 - 3 products. For len0 = 14 the lanes have 14, 13, 12 and 11, so
    // common is 8, the first three lanes have one more group of four, and 2, 1, 0 and 3 products
    // are left for the end.
    const int32_t common = std::max(0, (len0 - 3) & ~3);  // whole groups of four in every lane
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
// Loading four neighbours from moving + m + k gives lane j the sample of its own lag. The product
// is formed in float and widened afterwards, as in finishLagSum; a fused or double product would
// round differently.
#define VELMORA_LAG_PRODUCTS(acc, k)                                                                      \
    acc = _mm256_add_pd(acc, _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(moving + m + (k)),               \
                                                        _mm_broadcast_ss(fixed + m + (k)))))
    int32_t m = 0;
    for (; m + 8 <= common; m += 8) {
        VELMORA_LAG_PRODUCTS(a0, 0);
        VELMORA_LAG_PRODUCTS(a1, 1);
        VELMORA_LAG_PRODUCTS(a2, 2);
        VELMORA_LAG_PRODUCTS(a3, 3);
        VELMORA_LAG_PRODUCTS(a4, 4);
        VELMORA_LAG_PRODUCTS(a5, 5);
        VELMORA_LAG_PRODUCTS(a6, 6);
        VELMORA_LAG_PRODUCTS(a7, 7);
    }
    // common is a multiple of four, not always of eight: 12 leaves one group, and as m is a
    // multiple of eight here, it belongs to sums 0 to 3.
    if (m < common) {
        VELMORA_LAG_PRODUCTS(a0, 0);
        VELMORA_LAG_PRODUCTS(a1, 1);
        VELMORA_LAG_PRODUCTS(a2, 2);
        VELMORA_LAG_PRODUCTS(a3, 3);
        m += 4;
    }
#undef VELMORA_LAG_PRODUCTS
    // The lanes with one more whole group of four (at most one: the lanes'
    // lengths differ by less than four) add it, the others add +0.0, which
    // leaves a sum started at +0.0 as it is. The masked load reads nothing
    // past a lane's overlap.
    int32_t whole[4];
    alignas(16) int32_t more[4];
    alignas(32) int64_t keep[4];
    for (int32_t j = 0; j < 4; ++j) {
        whole[j] = (len0 - j) & ~3;
        more[j] = whole[j] > common ? -1 : 0;
        keep[j] = more[j];
    }
    // Lane 0 is the longest, so if it has no further group, no lane has one.
    if (more[0]) {
        const __m128i loadMask = _mm_load_si128(reinterpret_cast<const __m128i*>(more));
        const __m256d sumMask = _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(keep)));
#define VELMORA_LAG_PRODUCTS(acc, k)                                                                          \
    acc = _mm256_add_pd(acc, _mm256_and_pd(sumMask, _mm256_cvtps_pd(_mm_mul_ps(                               \
                                                         _mm_maskload_ps(moving + m + (k), loadMask),         \
                                                         _mm_broadcast_ss(fixed + m + (k))))))
        // The group continues where the loop stopped: after 12 common products it falls on sums 4
        // to 7, after 8 on sums 0 to 3.
        if (m & 7) {
            VELMORA_LAG_PRODUCTS(a4, 0);
            VELMORA_LAG_PRODUCTS(a5, 1);
            VELMORA_LAG_PRODUCTS(a6, 2);
            VELMORA_LAG_PRODUCTS(a7, 3);
        } else {
            VELMORA_LAG_PRODUCTS(a0, 0);
            VELMORA_LAG_PRODUCTS(a1, 1);
            VELMORA_LAG_PRODUCTS(a2, 2);
            VELMORA_LAG_PRODUCTS(a3, 3);
        }
#undef VELMORA_LAG_PRODUCTS
    }
    // The fold of finishLagSum, lane by lane, then each lane's last products.
    const __m256d folded = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a4), _mm256_add_pd(a1, a5)),
                                         _mm256_add_pd(_mm256_add_pd(a2, a6), _mm256_add_pd(a3, a7)));
    alignas(32) double sums[4];
    _mm256_store_pd(sums, folded);
    for (int32_t j = 0; j < 4; ++j) {
        const float* r = moving + j;
        double v = sums[j];
        for (int32_t k = whole[j]; k < len0 - j; ++k) v += static_cast<double>(r[k] * fixed[k]);
        out[j * step] = v;
    }
}
#endif

}  // namespace

// Returns the lag with the largest weighted correlation and puts its value in `best`. A positive
// lag means that the row shows the reference's shape later by that many samples. Only values above
// zero compete, so a silent or purely opposed row gives lag 0 and best 0.
int32_t ShotStationStackManagerV2::best_lag(const float* reference, const float* row, int32_t n, double weight,
                                            double& best)
{
    best = 0.0;
    int32_t lag = 0;
    // The floor keeps the divisor |L| + w above zero at lag 0. The factor w / (|L| + w) favours
    // small lags: with w = 10 it is 1 at lag 0 and 0.5 at lag 10.
    const double w = std::max(0.1, weight);
    // Below 10 samples the lag range can be empty: n = 9 gives first 1 and last -1, while n = 10
    // leaves just lag 0.
    if (n < 10) return lag;
    // The energies of the overlaps from running sums of the squares. Each
    // product and square is the float of the plain loop; only the order of
    // the double additions differs from it.
    // Every cell of the work arrays below is written before it is read.
    thread_local std::vector<double> energies;
    // Two arrays of n + 1 entries; entry k is the sum of the first k squares, so the energy over
    // [a, b) is entry b minus entry a. Being thread_local, the storage is reused between rows and
    // not shared by threads.
    energies.resize(2 * (static_cast<size_t>(n) + 1));
    double* ep = energies.data();
    double* er = ep + n + 1;
    double runningReference = 0.0, runningRow = 0.0;  // kept in registers
    ep[0] = er[0] = 0.0;
    for (int32_t l = 0; l < n; ++l) {
        runningReference += static_cast<double>(reference[l] * reference[l]);
        runningRow += static_cast<double>(row[l] * row[l]);
        ep[l + 1] = runningReference;
        er[l + 1] = runningRow;
    }
    // The products' sums of every lag first, four neighbouring lags at a
    // time (lags L >= 0 slide the row, lags L < 0 the reference), then the
    // scan for the best one in lag order.
    const int32_t first = 5 - n / 2, last = n / 2 - 5;
    const size_t count = static_cast<size_t>(last - first + 1);
    thread_local std::vector<double> lagStore;
    lagStore.resize(3 * count);
    // The pointers are moved by -first so that a negative lag indexes directly: with first = -45,
    // sums[-45] is the first stored cell. The three blocks of count cells follow one another.
    double* sums = lagStore.data() - first;   // products' sum of lag L
    double* energy = sums + count;            // product of the overlaps' energies
    double* scale = energy + count;           // |L| + w
    int32_t up = 0, down = 1;  // next lag L >= 0, next -L for L < 0
#ifdef __AVX__
    for (; up + 3 <= last; up += 4) fourLagSums(reference, row + up, n - up, sums + up, 1);
    // For negative lags the roles swap: the row stays fixed and the reference slides. Step -1
    // stores downwards, so with down = 1 the lanes fill sums[-1] to sums[-4].
    for (; down + 3 <= -first; down += 4) fourLagSums(row, reference + down, n - down, sums - down, -1);
#endif
    for (; up <= last; ++up) sums[up] = lagSum(reference, row, n, up);
    for (; down <= -first; ++down) sums[-down] = lagSum(reference, row, n, -down);
    // Lag L >= 0 overlaps the reference over [0, n - L) and the row over
    // [L, n); lag L < 0 the reference over [-L, n) and the row over [0, n + L).
    const auto overlapEnergy = [&](int32_t L) {
        // With n = 100 and L = 3, lo is 0 and hi is 97: the reference gives ep[97] - ep[0] and the
        // row er[100] - er[3]. The 1e-20 keeps the later division defined for a silent overlap.
        const int32_t lo = std::max(0, -L);
        const int32_t hi = std::min(n, n - L);
        const double energyReference = 1e-20 + (ep[hi] - ep[lo]);
        const double energyRow = 1e-20 + (er[hi + L] - er[lo + L]);
        energy[L] = energyRow * energyReference;
        scale[L] = std::abs(L) + w;
    };
    up = 0;
    down = 1;
#ifdef __AVX__
    {
        const __m256d tiny = _mm256_set1_pd(1e-20), wv = _mm256_set1_pd(w);
        const __m256d epFirst = _mm256_set1_pd(ep[0]), epAll = _mm256_set1_pd(ep[n]);
        const __m256d erFirst = _mm256_set1_pd(er[0]), erAll = _mm256_set1_pd(er[n]);
        const auto reversed = [](__m256d v) {  // halves swapped, then the pairs within them (AVX only)
            return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 5);
        };
        // The reference's overlap ends at n - up and moves down as the lag rises, while the load
        // goes upwards, hence the reversal. The row's starts rise with the lag and need none.
        for (; up + 3 <= last; up += 4) {  // lags up .. up + 3
            const __m256d energyReference =
                _mm256_add_pd(tiny, _mm256_sub_pd(reversed(_mm256_loadu_pd(ep + n - up - 3)), epFirst));
            const __m256d energyRow = _mm256_add_pd(tiny, _mm256_sub_pd(erAll, _mm256_loadu_pd(er + up)));
            _mm256_storeu_pd(energy + up, _mm256_mul_pd(energyRow, energyReference));
            const __m128i lags = _mm_setr_epi32(up, up + 1, up + 2, up + 3);
            _mm256_storeu_pd(scale + up, _mm256_add_pd(_mm256_cvtepi32_pd(lags), wv));
        }
        // The cells are filled from lag -(down + 3) up, but the reference's starts are loaded from
        // down to down + 3, so its energies are reversed; the row's ends already stand in lag
        // order.
        for (; down + 3 <= -first; down += 4) {  // lags -down .. -(down + 3), stored in lag order
            const __m256d energyReference =
                reversed(_mm256_add_pd(tiny, _mm256_sub_pd(epAll, _mm256_loadu_pd(ep + down))));
            const __m256d energyRow =
                _mm256_add_pd(tiny, _mm256_sub_pd(_mm256_loadu_pd(er + n - down - 3), erFirst));
            _mm256_storeu_pd(energy - down - 3, _mm256_mul_pd(energyRow, energyReference));
            const __m128i lags = _mm_setr_epi32(down + 3, down + 2, down + 1, down);  // |L|
            _mm256_storeu_pd(scale - down - 3, _mm256_add_pd(_mm256_cvtepi32_pd(lags), wv));
        }
    }
#endif
    for (; up <= last; ++up) overlapEnergy(up);
    for (; down <= -first; ++down) overlapEnergy(-down);
    // c = s / sqrt(energies) * w / (|L| + w), then the first largest.
    double* correlation = energy;
    int32_t L = first;
#ifdef __AVX__
    const __m256d wv = _mm256_set1_pd(w);
    for (; L + 4 <= last + 1; L += 4) {
        const __m256d c = _mm256_div_pd(
            _mm256_mul_pd(_mm256_div_pd(_mm256_loadu_pd(sums + L), _mm256_sqrt_pd(_mm256_loadu_pd(energy + L))), wv),
            _mm256_loadu_pd(scale + L));
        _mm256_storeu_pd(correlation + L, c);
    }
#endif
    for (; L <= last; ++L) correlation[L] = sums[L] / std::sqrt(energy[L]) * w / scale[L];
    // Scanned from the most negative lag with a strict comparison: of equal values the first
    // stays, and a NaN never wins.
    for (L = first; L <= last; ++L) {
        if (correlation[L] > best) {
            best = correlation[L];
            lag = L;
        }
    }
    return lag;
}

// Sets Pick_CrossCorr of each row to the time by which its stack best matches the pilot, the sum
// of the side's stacks. The stream argument is not used. A side without geometry, stacks or the
// column is skipped, and the result is that of the final save.
bool ShotStationStackManagerV2::computeCrossCorrelationPicks(int32_t branch, double weight,
                                                             const std::shared_ptr<StreamItemSequence>&)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_correlationWeight = std::max(0.1, weight);
    std::cout << "ShotStationStackManagerV2::computeCrossCorrelationPicks 1" << std::endl;
    for (bool shots : {true, false}) {
        const auto view = merged(branch, shots);
        const auto stacks = at(shots ? m_shotStacks : m_stationStacks, branch);
        if (!view || !stacks) continue;
        auto& pilots = shots ? m_shotPilots : m_stationPilots;
        // The pilot is made once per branch and side and then kept in the map.
        if (!at(pilots, branch)) pilots[branch] = stack_sum(stacks);
        const auto pilot = pilots[branch];
        const int32_t c = view->column_index("Pick_CrossCorr", -1);
        if (c < 0) continue;
        const int32_t n = std::min<int32_t>(stacks->length2, static_cast<int32_t>(pilot->length));
        const int64_t rows = std::min<int64_t>(view->row_count(), stacks->length1);
        for (int64_t i = 0; i < rows; ++i) {
            std::lock_guard<std::recursive_mutex> rowLock(m_mutex);
            const int32_t lag =
                best_lag(pilot->m_data, stacks->m_data[i], n, m_correlationWeight, m_bestCorrelation);
            // m_bestLag and m_bestCorrelation are overwritten with each row and end up describing
            // the last one.
            m_bestLag = lag;
            // The pick is lag times sample interval: 7 samples at an interval of 4 give 28, and a
            // negative lag gives a negative pick.
            view->column_at(c)->setDouble(static_cast<uint64_t>(i),
                                          static_cast<double>(static_cast<float>(lag) * m_sampleInterval));
        }
    }
    return column_save(branch, "Pick_CrossCorr");
}

}  // namespace Tarnwick
