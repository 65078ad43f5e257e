/*
 * Reads stacked traces of shots and stations, branch by branch, into gathers and writes picks from
 * gathers back into per-branch tables. A gather call makes its branch current, fills the shared
 * m_row_list from the merge's table, reads those records from the branch's stack file and adds
 * headers by row. Shot and station calls share one implementation, steered by a Side that points
 * at the members of one kind. Picks land in the current views and their column names in a modified
 * set, which the next branch change saves before it replaces the views. Because calls nest and
 * share the row list and the current branch, they rely on the recursive mutex being held from
 * start to end.
 */
#include "data/Stack/geometrystackmanager.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Stack/geometrystackmanager";
constexpr const char* kWho = "GeometryStackManager::";
// Bytes of a record before its samples: row, fold, scale.
constexpr int64_t kRecordHead = 12;
}  // namespace


// The pointers in the result refer to members of this object, so writing through s.current or
// s.modified changes the manager itself. The merge table is held as a shared pointer copy. The
// order of the values must follow the field order of Side, since both returns fill it by position.
GeometryStackManager::Side GeometryStackManager::side(bool station)
{
    if (station)
        return {"Station",        "StationID",           "StationRow",
                m_mergeStationTable, &m_currentStationTable, &m_stationStacksPath,
                &m_stationTableManager, &m_modifiedStationColumns};
    return {"Shot", "ShotID", "ShotRow", m_mergeShotTable, &m_currentShotTable, &m_shotStacksPath,
            &m_shotTableManager, &m_modifiedShotColumns};
}

// The constructor builds the folder paths from this name, so branch 3 is looked for in "Branch_3".
// Changing the text would cut existing stores off from their tables and stacks.
std::string GeometryStackManager::branch_folder_name(int32_t branch) { return "Branch_" + std::to_string(branch); }

// m_valid stays false until the version and the branch count have passed, so each early return
// leaves a store with empty path and manager maps that setCurrentBranch refuses.
GeometryStackManager::GeometryStackManager(const RootPath& folder, const std::shared_ptr<Program_Merge>& merge)
    : m_folder(folder), m_merge(merge)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mergeShotTable = merge ? merge->shot_table() : nullptr;
    m_mergeStationTable = merge ? merge->station_table() : nullptr;
    // An empty table stands in for a missing one, because the gather, order and view code uses the
    // merge tables without a null check. With zero rows their loops simply find nothing.
    if (!m_mergeShotTable) m_mergeShotTable = std::make_shared<Table>("Shot", 0);
    if (!m_mergeStationTable) m_mergeStationTable = std::make_shared<Table>("Station", 0);

    m_description = VelmoraFileSystem::instance().dataStore_read(m_folder.child("description"));
    if (!m_description) m_description = std::make_shared<DataStore>();
    // A missing description has become an empty record by now, so it yields version 0 and is
    // turned away by the same test as a wrong version.
    const int32_t version = m_description->value_get_int("Version", 0);
    if (version != kVersion) {
        std::cout << kWho << "GeometryStackManager " << " version " << version << " not readable " << m_folder.text()
                  << std::endl;
        return;
    }
    const int32_t branches = m_description->value_get_int("BranchCount", 1);
    if (branches > kMaxBranches) {
        VELMORA_REPORT("BranchCount " + std::to_string(branches) + " above " + std::to_string(kMaxBranches) +
                       ": the stack store " + m_folder.text() + " is not opened");
        return;
    }
    m_valid = true;
    // A count of zero or below is read as one branch; the upper limit was tested above, so the
    // value lies in 1 .. kMaxBranches from here on.
    m_branchCount = std::max(branches, 1);
    // Absent fields fall back to a start time of 0, an interval of 4 and 100 samples. The sample
    // count also fixes the record size, so a wrong value would shift the offset of each record
    // after row 0.
    m_time0 = static_cast<float>(m_description->value_get_double("MinTime", 0.0));
    m_digi = static_cast<float>(m_description->value_get_double("Digi", 4.0));
    m_sampleCount = m_description->value_get_int("SampleCount", 100);
    std::cout << kWho << "GeometryStackManager " << " m_time0 " << m_time0 << " m_digi " << m_digi
              << " m_sampleCount " << m_sampleCount << std::endl;
    // A bad sample count is only reported and the store stays valid: the branch tables can still
    // be opened and saved, while gather_shot tests the range again and returns no traces.
    if (m_sampleCount < 1 || m_sampleCount > Gather::kMaxSamplesPerTrace)
        std::cout << kWho << "GeometryStackManager " << " SampleCount " << m_sampleCount
                  << " outside 1 .. " << Gather::kMaxSamplesPerTrace << ": the stacks read no traces" << std::endl;

    // Branch numbers start at 1 and each gets an entry in all the maps. view_build and tables_save
    // use the managers without a null check and depend on this.
    for (int32_t b = 1; b <= m_branchCount; ++b) {
        const RootPath path = m_folder.child(branch_folder_name(b));
        m_branchFolderName[b] = branch_folder_name(b);
        m_branchPath[b] = path;
        m_shotStacksPath[b] = path.child("shot.stacks");
        m_stationStacksPath[b] = path.child("station.stacks");
        m_shotTablePath[b] = path.child("ShotTable");
        m_stationTablePath[b] = path.child("StationTable");
        m_shotTableManager[b] = std::make_shared<TableFileManager>(m_shotTablePath[b], "Shot");
        m_stationTableManager[b] = std::make_shared<TableFileManager>(m_stationTablePath[b], "Station");
    }
}

// Nothing is saved on destruction. Pick columns that exist only in a view are lost unless
// column_save, tables_save or a branch change has stored them before.
GeometryStackManager::~GeometryStackManager() = default;

// Null until the first successful setCurrentBranch. A later branch change installs a new view, so
// a pointer kept by the caller then still shows the old branch and no longer follows the manager.
std::shared_ptr<Table> GeometryStackManager::current_shot_table()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_currentShotTable;
}

std::shared_ptr<Table> GeometryStackManager::current_station_table()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_currentStationTable;
}

// Uses find instead of operator[], which would insert a null manager for an unknown branch.
std::shared_ptr<TableFileManager> GeometryStackManager::shot_table_manager(int32_t branch)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_shotTableManager.find(branch);
    return it == m_shotTableManager.end() ? nullptr : it->second;
}

std::shared_ptr<TableFileManager> GeometryStackManager::station_table_manager(int32_t branch)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_stationTableManager.find(branch);
    return it == m_stationTableManager.end() ? nullptr : it->second;
}

// Starts from a shallow copy of the merge's table and attaches the branch's stored columns the
// merge lacks. The branch must lie in 1 .. m_branchCount, because operator[] would otherwise
// insert a null manager that is then dereferenced.
std::shared_ptr<Table> GeometryStackManager::view_build(bool station, int32_t branch)
{
    Side s = side(station);
    std::shared_ptr<Table> view = s.merge->shallow_copy(ColumnShare());
    const std::shared_ptr<Table> stored = (*s.managers)[branch]->table_load();
    // A branch whose table cannot be loaded counts as having no stored columns, and the view is
    // then just the merge's columns.
    const int32_t n = stored ? stored->column_count() : 0;
    std::cout << kWho << "setCurrentBranch " << n << std::endl;
    for (int32_t c = 0; c < n; ++c) {
        const std::string name = stored->column_name(c);
        // The merge's column wins over a stored one of the same name, so a saved copy of a merge
        // column is not shown in the view.
        if (view->column_exists(name)) continue;
        std::cout << kWho << "setCurrentBranch " << name << std::endl;
        view->column_append(stored->column_at(c));
    }
    return view;
}

// Saves first and switches afterwards, so a failed save leaves the current branch and its views
// untouched. Asking for the branch that is already current returns at once, without saving or
// rebuilding, which keeps unsaved picks in place when several calls work on one branch.
bool GeometryStackManager::setCurrentBranch(int32_t branch)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (branch == m_currentBranch && m_valid) return true;
    if (!m_valid || branch < 1 || branch > m_branchCount) {
        std::cout << kWho << "setCurrentBranch " << " branch " << branch << " not in 1 .. "
                  << (m_valid ? m_branchCount : 0) << ": nothing done" << std::endl;
        return false;
    }
    // Before the first switch m_currentBranch is -1 and there is nothing to save.
    if (m_currentBranch > 0) {
        for (bool station : {false, true}) {
            Side s = side(station);
            const auto manager = (*s.managers)[m_currentBranch];
            // The views of the branch left are dropped: an edit that cannot
            // be stored keeps its branch current, and the edit with it.
            for (const std::string& name : *s.modified)
                if (manager && *s.current && (*s.current)->column_exists(name) &&
                    !manager->column_save(*s.current, name, true)) {
                    std::cout << kWho << "setCurrentBranch " << " column " << name << " of branch "
                              << m_currentBranch << " not stored: branch " << branch << " not made current"
                              << std::endl;
                    return false;
                }
            // Reached only when all names of this side are stored. If a later name or the station
            // side fails, the set that failed stays complete and is saved again at the next
            // attempt, while a shot set already stored remains cleared.
            s.modified->clear();
        }
    }
    m_currentBranch = branch;
    m_currentShotTable = view_build(false, branch);
    m_currentStationTable = view_build(true, branch);
    return true;
}

// The common result for refused or empty requests: no traces, but the store's time axis. An
// out-of-range sample count is not passed on, so the gather keeps its own default length.
std::shared_ptr<Gather> GeometryStackManager::empty_gather() const
{
    auto g = std::make_shared<Gather>();
    g->m_startTime = m_time0;
    g->m_sampleInterval = m_digi;
    if (m_sampleCount >= 1 && m_sampleCount <= Gather::kMaxSamplesPerTrace) g->m_samplesPerTrace = m_sampleCount;
    return g;
}

// Turns m_row_list into file ranges, reads them in one call and makes one trace per record. The
// list must be filled beforehand and is left sorted. Duplicate rows are kept and give duplicate
// traces.
std::shared_ptr<Gather> GeometryStackManager::gather_shot(const std::string& tableName, const RootPath& stacks)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Gather> g = empty_gather();
    if (m_row_list.empty() || m_sampleCount < 1 || m_sampleCount > Gather::kMaxSamplesPerTrace) return g;
    // Ascending rows make the file offsets ascend and fix the trace order that callers get when
    // they do not sort. Buffer n is later matched with m_row_list[n], so the list must not change
    // after this.
    std::sort(m_row_list.begin(), m_row_list.end());
    // Two bytes per sample follow the head: 100 samples give 212 bytes, and row 3 then starts at
    // byte 636. The sum is done in 64 bits because offsets in a large file exceed the int32 range.
    const int64_t recordBytes = kRecordHead + 2 * int64_t(m_sampleCount);
    std::vector<uint64_t> positions;
    std::vector<uint64_t> counts;
    positions.reserve(m_row_list.size());
    for (int32_t row : m_row_list) {
        // A negative row would turn into a huge unsigned offset. The gather has no traces yet, so
        // the whole request comes back empty.
        if (row < 0) return g;
        positions.push_back(static_cast<uint64_t>(int64_t(row) * recordBytes));
        counts.push_back(static_cast<uint64_t>(recordBytes));
    }
    std::vector<std::shared_ptr<Buffer>> buffers;
    VelmoraFileSystem::instance().buffer_read(stacks, positions, counts, buffers);
    // Buffers are paired with rows by position, so with a different number of them no pairing can
    // be relied on and no trace is made.
    if (buffers.size() != m_row_list.size()) return g;

    const int32_t rowH = g->headerIndexAdd(tableName, tableName + "Row", 1);
    const int32_t foldH = g->headerIndexAdd(tableName, "StackFold", 1);
    const int32_t scaleH = g->headerIndexAdd(tableName, "Scalar", 6);
    std::vector<float> samples(static_cast<size_t>(m_sampleCount));
    for (size_t n = 0; n < buffers.size(); ++n) {
        Buffer& b = *buffers[n];
        // The reads advance through the buffer and must follow the record layout: row, fold,
        // scale, then the samples.
        const int32_t row = b.getInt32();
        // Each record names its own row, which shows whether the offset hit the right place. A
        // mismatch ends the loop, and the traces made before it stay in the gather.
        if (row != m_row_list[n]) {
            std::cout << kWho << "gather_shot() ERROR " << " n " << n << " row " << row << " m_row_list[n] "
                      << m_row_list[n] << std::endl;
            break;
        }
        const int32_t fold = b.getInt32();
        const float scale = b.getFloat();
        for (int32_t j = 0; j < m_sampleCount; ++j) {
            const int16_t v = b.getInt16();
            // A stored -1200 with scale 0.5 becomes -600. Without fold there is no stack, so the
            // trace is still added, keeping its row visible, but with zeros whatever the record
            // holds.
            samples[static_cast<size_t>(j)] = fold > 0 ? static_cast<float>(v) * scale : 0.0f;
        }
        const std::shared_ptr<Trace> t = g->newTrace();
        t->setSamples(m_sampleCount, samples.data(), true);
        t->setHeaderInt(rowH, row);
        t->setHeaderInt(foldH, fold);
        t->setHeader(scaleH, static_cast<double>(scale));
    }
    return g;
}

// Reads the rows in m_row_list from the current branch's stack file, then adds the ID and the
// merge's columns. The listed rows must exist in the merge's table, because they are used as
// indexes there without a further test.
std::shared_ptr<Gather> GeometryStackManager::gather_rows(bool station)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Side s = side(station);
    const auto path = s.stacks->find(m_currentBranch);
    // Also taken when no branch has been made current yet, since -1 is not a key of the map.
    if (path == s.stacks->end()) return empty_gather();
    std::shared_ptr<Gather> g = gather_shot(s.table, path->second);
    const int32_t n = g->traceCount();
    if (n == 0) return g;
    const int32_t idH = g->headerIndexAdd(s.table, s.idColumn, 1);
    const int32_t rowH = g->headerIndex(s.table, s.rowHeader);
    const int32_t idC = s.merge->column_grown(s.idColumn, 1);
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = g->getTrace(i, false);
        // The row comes from the trace's header and not from the loop index, so the ID belongs to
        // the record that was actually read.
        const int32_t row = t->getHeaderInt(rowH);
        t->setHeaderInt(idH, s.merge->getInt32(static_cast<uint64_t>(row), idC));
    }
    s.merge->updateGather(g, true, false, false);
    return g;
}

std::shared_ptr<Gather> GeometryStackManager::gather_shot_rows() { return gather_rows(false); }
std::shared_ptr<Gather> GeometryStackManager::gather_station_rows() { return gather_rows(true); }

// Scans the whole merge table for rows whose group value matches and loads those. Like the other
// branch-taking gather calls it may write to disk, because changing the branch first saves the
// modified columns of the previous one.
std::shared_ptr<Gather> GeometryStackManager::gather_group(bool station, int32_t branch,
                                                           const std::string& groupColumn,
                                                           const std::string& sortColumn, int64_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return empty_gather();
    // The list is shared by all gather calls and may hold the rows of an earlier one. The lock
    // taken above keeps it unchanged until gather_rows has used it.
    m_row_list.clear();
    Side s = side(station);
    const int32_t c = s.merge->column_grown(groupColumn, 3);
    const int64_t rows = s.merge->row_count();
    for (int64_t r = 0; r < rows; ++r)
        if (s.merge->getInt64(static_cast<uint64_t>(r), c) == value) m_row_list.push_back(static_cast<int32_t>(r));
    std::shared_ptr<Gather> g = gather_rows(station);
    // If the merge's table lacks the sort column, the traces stay in the ascending row order of
    // gather_shot.
    if (g->traceCount() > 0 && s.merge->column_exists(sortColumn)) g->sortHeader(s.table, sortColumn, true);
    return g;
}

std::shared_ptr<Gather> GeometryStackManager::gather_shot_group(int32_t branch, const std::string& groupColumn,
                                                                const std::string& sortColumn, int64_t value)
{
    return gather_group(false, branch, groupColumn, sortColumn, value);
}

std::shared_ptr<Gather> GeometryStackManager::gather_station_group(int32_t branch, const std::string& groupColumn,
                                                                   const std::string& sortColumn, int64_t value)
{
    return gather_group(true, branch, groupColumn, sortColumn, value);
}

// Picks a run of positions from an order made by shot_order or station_order. The order decides
// which rows belong to the run, but not the trace order, since gather_shot sorts the rows again. A
// null order, a negative start or a count below 1 gives an empty gather.
std::shared_ptr<Gather> GeometryStackManager::gather_run(bool station, int32_t branch,
                                                         const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                         int64_t start, int64_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return empty_gather();
    m_row_list.clear();
    Side s = side(station);
    if (order && start >= 0 && count > 0) {
        const int64_t rows = s.merge->row_count();
        // Cuts the last run short: with start 90, count 20 and 95 rows, the end is 95 and five
        // rows are taken. A start at or past the end takes none.
        const int64_t end = std::min({start + count, rows, static_cast<int64_t>(order->size())});
        for (int64_t i = start; i < end; ++i) {
            const int64_t row = order->entry(static_cast<size_t>(i)).m_row;
            // The order is handed in by the caller and might have been built for the other table
            // or another row count, so each row is tested before it is used as an index.
            if (row >= 0 && row < rows) m_row_list.push_back(static_cast<int32_t>(row));
        }
    }
    return gather_rows(station);
}

std::shared_ptr<Gather> GeometryStackManager::gather_shot_run(int32_t branch,
                                                              const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                              int64_t start, int64_t count)
{
    return gather_run(false, branch, order, start, count);
}

std::shared_ptr<Gather> GeometryStackManager::gather_station_run(
    int32_t branch, const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start, int64_t count)
{
    return gather_run(true, branch, order, start, count);
}

// Measures each row's distance to the line, loads the near ones and sorts them along it. Without
// an Easting or Northing column the loop does not run, the gather is empty, and the early return
// keeps the index -1 from being used for the headers.
std::shared_ptr<Gather> GeometryStackManager::gather_line(bool station, int32_t branch,
                                                          const std::shared_ptr<Line>& line, double maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return empty_gather();
    m_row_list.clear();
    if (!line) return empty_gather();
    Side s = side(station);
    const int32_t e = s.merge->column_index("Easting", -1);
    const int32_t n = s.merge->column_index("Northing", -1);
    // Keyed by row, so each trace finds its value through its row header even if reading stopped
    // before the end of the list.
    std::map<int32_t, double> positions;
    const int64_t rows = s.merge->row_count();
    for (int64_t r = 0; e >= 0 && n >= 0 && r < rows; ++r) {
        const double d = line->distance_to_line(s.merge->getDouble(static_cast<uint64_t>(r), e),
                                                s.merge->getDouble(static_cast<uint64_t>(r), n));
        // Strictly closer: a row at exactly maxDistance is left out, and so is one whose distance
        // is not a number, because that comparison is false.
        if (d < maxDistance) {
            m_row_list.push_back(static_cast<int32_t>(r));
            positions[static_cast<int32_t>(r)] = line->t;
        }
    }
    std::shared_ptr<Gather> g = gather_rows(station);
    const int32_t count = g->traceCount();
    if (count == 0) return g;
    const int32_t rowH = g->headerIndex(s.table, s.rowHeader);
    const int32_t eH = g->headerIndexAdd(s.table, "Easting", 6);
    const int32_t nH = g->headerIndexAdd(s.table, "Northing", 6);
    const int32_t pH = g->headerIndexAdd(s.table, "Position", 6);
    for (int32_t i = 0; i < count; ++i) {
        const std::shared_ptr<Trace> t = g->getTrace(i, false);
        const int32_t row = t->getHeaderInt(rowH);
        t->setHeader(eH, s.merge->getDouble(static_cast<uint64_t>(row), e));
        t->setHeader(nH, s.merge->getDouble(static_cast<uint64_t>(row), n));
        // The key is present, since gather_shot only makes traces whose record row equals an entry
        // of m_row_list.
        t->setHeader(pH, positions[row]);
    }
    g->sortHeader(s.table, "Position", true);
    return g;
}

std::shared_ptr<Gather> GeometryStackManager::gather_shot_line(int32_t branch, const std::shared_ptr<Line>& line,
                                                               double maxDistance)
{
    return gather_line(false, branch, line, maxDistance);
}

std::shared_ptr<Gather> GeometryStackManager::gather_station_line(int32_t branch, const std::shared_ptr<Line>& line,
                                                                  double maxDistance)
{
    return gather_line(true, branch, line, maxDistance);
}

// Works on the merge's table alone, so it needs no current branch and the result can serve all
// branches. Each entry carries its row number, which gather_run reads back as m_row.
std::shared_ptr<IndexSorter_Double_Double> GeometryStackManager::order(bool station, const std::string& first,
                                                                       const std::string& second)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Side s = side(station);
    auto sorter = std::make_shared<IndexSorter_Double_Double>();
    const int32_t a = s.merge->column_grown(first, 6);
    const int32_t b = s.merge->column_grown(second, 6);
    const int64_t rows = s.merge->row_count();
    sorter->reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    for (int64_t r = 0; r < rows; ++r)
        sorter->add(s.merge->getDouble(static_cast<uint64_t>(r), a), s.merge->getDouble(static_cast<uint64_t>(r), b),
                    r);
    sorter->sort(true);
    return sorter;
}

std::shared_ptr<IndexSorter_Double_Double> GeometryStackManager::shot_order(const std::string& first,
                                                                            const std::string& second)
{
    return order(false, first, second);
}

std::shared_ptr<IndexSorter_Double_Double> GeometryStackManager::station_order(const std::string& first,
                                                                               const std::string& second)
{
    return order(true, first, second);
}

// Copies one header of each trace into the current view, in memory only. The branch must be made
// current before s.current is dereferenced, because the views are null until then.
void GeometryStackManager::picks_to_table(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                                          const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    Side s = side(station);
    // Marks the column for saving at the next branch change. This happens even for a null gather;
    // a marked column that the view lacks is skipped there.
    s.modified->insert(column);
    if (!gather) return;
    const int32_t idH = gather->headerIndexAdd(s.table, s.idColumn, 3);
    const int32_t pH = gather->headerIndexAdd(s.table, column, 6);
    Table& table = **s.current;
    const int32_t c = table.column_add(column, 6);
    const int32_t idC = table.column_index(s.idColumn, -1);
    // The stack's row is the table's row of its ID unless the trace was
    // given another ID; the ID map decides then.
    const int32_t rowH = gather->headerIndex(s.table, s.rowHeader);
    // The ID map is taken as usable when it has one entry per row. It must be ready before the
    // loop, which falls back on rowOfID.
    if (table.m_mapID.size() != static_cast<size_t>(table.row_count())) table.prepMapIDForLookup();
    const int64_t rows = table.row_count();
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = gather->getTrace(i, false);
        double v = t->getHeader(pH);
        // Written as a negated range so that a pick that is not a number also fails and becomes 0.
        // The limits themselves pass: 800 is kept, while 800.5 and -9999 become 0.
        if (!(v >= -kPickLimit && v <= kPickLimit)) {
            v = 0.0;
            // The header is changed along with the value, so the gather shows the same pick as the
            // table.
            t->setHeader(pH, 0.0);
        }
        const int64_t id = t->getHeaderInt64(idH);
        // Without a row header the hint is -1, which the test below rejects, so the ID map
        // decides.
        const int64_t hinted = rowH >= 0 ? t->getHeaderInt64(rowH) : -1;
        // The hint is used only if that row really holds the trace's ID. A trace with row 12 and
        // ID 512 is written straight to row 12 if the table has 512 there; if its ID was changed
        // to 530, the row of 530 is looked up instead.
        if (idC >= 0 && hinted >= 0 && hinted < rows && table.getInt64(static_cast<uint64_t>(hinted), idC) == id) {
            table.putDouble(static_cast<uint64_t>(hinted), c, v);
            continue;
        }
        const int64_t row = table.rowOfID(id);
        // An ID the table does not know is passed over, and its pick is not stored anywhere.
        if (row != Table::kNoRow) table.putDouble(static_cast<uint64_t>(row), c, v);
    }
}

void GeometryStackManager::picks_to_shot_table(int32_t branch, const std::shared_ptr<Gather>& gather,
                                               const std::string& column)
{
    picks_to_table(false, branch, gather, column);
}

void GeometryStackManager::picks_to_station_table(int32_t branch, const std::shared_ptr<Gather>& gather,
                                                  const std::string& column)
{
    picks_to_table(true, branch, gather, column);
}

// Makes the branch current and stores the named column from both views. When the switch fails, the
// result tells the two causes apart: true for a branch outside the store, false when the previous
// branch's edits could not be saved. The modified sets are not cleared here, so the next branch
// change writes a marked column again.
bool GeometryStackManager::column_save(int32_t branch, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A branch outside the stack stores nothing (one line).
    if (!setCurrentBranch(branch)) return !branch_inside(branch);
    // A table without the column has nothing to store: not a failed save.
    const auto stored = [&name](const std::shared_ptr<TableFileManager>& m, const std::shared_ptr<Table>& t) {
        // Tested from left to right: a missing manager, table or column already counts as success,
        // and column_save runs only when all three are there.
        return !m || !t || !t->column_exists(name) || m->column_save(t, name, true);
    };
    // Stations go first, and if they fail the shot table is not tried.
    return stored(station_table_manager(branch), m_currentStationTable) &&
           stored(shot_table_manager(branch), m_currentShotTable);
}

// Walks through the branches by making each one current, which also saves the modified columns of
// the one just left. After full success the last branch is current, so a caller that was working
// on another must select it again. A failure leaves the walk at the branch it had reached.
bool GeometryStackManager::tables_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An invalid store or a folder that does not exist has nothing to write to and counts as
    // success.
    if (!m_valid || !VelmoraFileSystem::instance().dir_exists(m_folder)) return true;
    // Every branch lies inside the stack: a branch that cannot be made
    // current could not store its edits. The first failure ends the saves.
    for (int32_t b = 1; b <= m_branchCount; ++b)
        if (!setCurrentBranch(b) || !shot_table_manager(b)->table_save(m_currentShotTable, true) ||
            !station_table_manager(b)->table_save(m_currentStationTable, true))
            return false;
    return true;
}

}  // namespace Tarnwick
