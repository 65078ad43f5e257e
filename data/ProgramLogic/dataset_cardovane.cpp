/*
 * Lets a Cardovane project on disk be used as a dataset: its trace columns, picks, gathers, ray
 * coverage and DX/DY sorts. The constructor merely keeps the connection record and the merge
 * tables; threaded_load opens the project and sets m_project, and until that succeeds the methods
 * answer with empty results or with "nothing to do". Column work translates a name to the
 * project's own, finds its cell, loads a row and reads or writes there, with changes held in the
 * project's current chunk until a flush. Gathers come out with the project's IDs and can then be
 * converted to the merge's. The project is shared state, so operations that walk or change its
 * rows hold m_mutex, which is recursive because these methods call one another.
 */
#include "data/ProgramLogic/dataset_cardovane.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/cardovane_columnmap.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Seismic/cardovanecompressed.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/dataset_cardovane";
// Folder below the project's side folder that holds one subfolder per sort. Sorts already on disk
// are found through this name.
constexpr const char* kSorts = "DX_DY_Sorts";

// A float cut towards zero, held within int32.
int32_t cutToInt(float v)
{
    // NaN and infinity have no integer value, and casting them would be undefined, so they become
    // the project's missing mark.
    if (!std::isfinite(v)) return Cardovane_Project::kMissing;
    // The limits are compared in double because int32's maximum has no exact float. 2.9 gives 2,
    // -2.9 gives -2, and 3e9 is held at 2147483647 instead of overflowing the cast.
    const double t = std::trunc(static_cast<double>(v));
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// One column of the project's trace table, by this system's name.
struct Cell {
    // Stays false for an unknown column and for one of an unsupported type. Callers test it before
    // they use offset or isFloat.
    bool exists = false;
    bool isFloat = false;
    int32_t offset = 0;
};

// Looks the column up afresh in the project. The name is first turned into the project's spelling,
// since offsets and types are kept under that.
Cell cellOf(Cardovane_Project& project, const std::string& ownName)
{
    const std::string sibling = Cardovane_ColumnMap::instance().translate_reverse(ownName);
    Cell c;
    c.offset = project.column_offset(sibling);
    const int32_t type = project.column_type(sibling);
    // A column that is neither Int32 nor Float counts as absent, because readCell and writeCell
    // handle just these two types.
    c.exists = c.offset != Cardovane_Project::kMissing && (type == ColumnType::Int32 || type == ColumnType::Float);
    c.isFloat = type == ColumnType::Float;
    return c;
}

// The row must have been loaded first. Double holds both an int32 and a float without loss, so
// callers can compare and pass on one type.
double readCell(Cardovane_Project& project, int64_t row, const Cell& c)
{
    return c.isFloat ? static_cast<double>(project.value_float(row, c.offset))
                     : static_cast<double>(project.value_int(row, c.offset));
}

// Whole numbers are written exactly into either type; a float into an int
// column is cut towards zero.
void writeCell(Cardovane_Project& project, int64_t row, const Cell& c, double value)
{
    // The value passes through float for both column types. For an int column cutToInt then drops
    // the fraction, so 7.8 is stored as 7.
    if (c.isFloat) project.set_float(row, c.offset, static_cast<float>(value));
    else project.set_int(row, c.offset, cutToInt(static_cast<float>(value)));
}

// `row_load` for a walk over every row that must answer for its writes: the
// changed chunk it replaces is saved here, and `saved` turns false when that
// save fails.
bool rowLoadSaving(Cardovane_Project& project, int64_t row, bool& saved)
{
    // The current chunk is given up when a reload was asked for or the row lies outside
    // m_chunkFirst to m_chunkLast, both ends included. With rows 0 to 999 loaded, row 999 stays
    // inside and row 1000 leaves.
    const bool leaves = project.m_reloadRequested || row < project.m_chunkFirst || row > project.m_chunkLast;
    // The save has to come before row_load, while the changed rows are still in memory. `saved` is
    // never set back to true here, so one failed chunk marks the whole walk; the caller starts it
    // as true.
    if (project.m_dirty && leaves && !project.flush()) saved = false;
    return project.row_load(row);
}
}  // namespace

// Opens nothing. The base class gets null pointers, and the members are filled here and in
// threaded_load.
Dataset_Cardovane::Dataset_Cardovane(const std::shared_ptr<Table>& mergeShotTable,
                                     const std::shared_ptr<Table>& mergeStationTable,
                                     const std::shared_ptr<DataStore>& connection)
    : Dataset_Base(nullptr, nullptr, nullptr)
{
    // Our own copy of the connection record.
    auto copy = connection ? connection->clone() : std::make_shared<DataStore>();
    // A null connection becomes an empty record, so the pointer is valid and threaded_load reports
    // the first key it misses.
    m_connection = copy;
    // Held until the load has matched the project's points to the merge's.
    m_mergeShotTable = mergeShotTable;
    m_mergeStationTable = mergeStationTable;
    // 4.0 stands in when the record carries no sample interval.
    m_sampleInterval = static_cast<float>(copy->value_get_double("SampleInterval", 4.0));
}

Dataset_Cardovane::~Dataset_Cardovane() = default;

// ---- identity -----------------------------------------------------------------------

std::string Dataset_Cardovane::name()
{
    // The opened project's own name wins; before the load the connection record answers, with an
    // empty string if it has no name.
    if (m_project) return m_project->m_project;
    return connection_data_store()->value_get("Project", "");
}

std::string Dataset_Cardovane::storage()
{
    return Hdr::DatasetMethod_Cardovane;
}

RootPath Dataset_Cardovane::path()
{
    // Once loaded, the project tells its place. Before that the path is put together from the
    // connection record, and an invalid path is returned if a part is missing.
    if (m_project) return m_project->project_place();
    auto& c = *connection_data_store();
    if (!c.value_exists("BrellinHome") || !c.value_exists("Project")) return {};
    // A stored name that no project can have names nothing (the opening
    // reports it).
    const std::string project = c.value_get("Project", "");
    if (!path_name_stored(project)) return {};
    return VelmoraAppData::root_path_of(c.value_get("BrellinHome", "")).child("RefractionProjects", project);
}

bool Dataset_Cardovane::data_store_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::cout << "Dataset_Cardovane::data_store_save() " << std::endl;
    // Having no project or no store path counts as success, as there is nothing to save.
    if (!m_project || !m_project->m_storePath.valid()) return true;
    return VelmoraFileSystem::instance().dataStore_save(m_project->m_storePath, m_project->m_store);
}

int64_t Dataset_Cardovane::trace_count()
{
    return m_project ? m_project->m_num_traces : 0;
}

// ---- load ---------------------------------------------------------------------------

void Dataset_Cardovane::threaded_load()
{
    // Held for the whole load, so an operation that takes the mutex from another thread waits and
    // then sees either a finished load or none.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // m_loaded is set at the very end. A second call after a success does nothing, while a load
    // that gave up early can be tried again.
    if (m_loaded) return;
    auto& c = *connection_data_store();
    // Without these keys there is no project to open; a stand-in name would
    // open (and write into) a project that nobody chose.
    for (const char* key : {"BrellinHome", "Project", "Version"}) {
        // A key that is present but empty is treated like a missing one.
        if (!c.value_exists(key) || c.value_get(key, "").empty()) {
            VELMORA_REPORT(std::string("Cardovane connection without \"") + key + "\": dataset not loaded");
            return;
        }
    }
    // The project checks its own names and folder before it writes anything.
    auto project = std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(c.value_get("BrellinHome", "")),
                                                       c.value_get("Project", ""), c.value_get("Version", ""), false,
                                                       false, true);
    // The check runs on the local pointer. m_project is assigned after it, so a failed open leaves
    // the dataset in its unloaded state.
    if (!project->valid() || !project->m_storePath.valid()) {
        VELMORA_REPORT("Cardovane project \"" + name_printable(project->m_project) + "\" (" +
                       name_printable(project->m_version) + ") of " + name_printable(project->m_home.text()) +
                       " cannot be opened: dataset not loaded");
        return;
    }
    m_project = project;
    m_information = project->m_store;
    // The store is the project's side-folder cache (Cardovane_Project): one
    // that cannot be written is worked out again at the next open.
    static_cast<void>(VelmoraFileSystem::instance().dataStore_save(project->m_storePath, project->m_store));

    m_sortOrder = project->order();
    m_lineShiftShot = c.value_get_int64("LineShiftShot", 0);
    m_lineShiftStation = c.value_get_int64("LineShiftStation", 0);
    // This ID marks the rows of this dataset: it is stamped on gathers and trace tables, and edits
    // that carry another ID are passed over.
    m_connection_id = c.value_get_int(Hdr::ConnectionID, kDefaultConnectionID);
    m_traceCount = project->m_num_traces;

    // The project kept the first row of each ID of its files (and said so).
    if (project->m_shotTable) project->m_shotTable->prepMapIDKeepFirst(project->m_shotCsvPath.text());
    if (project->m_stationTable) project->m_stationTable->prepMapIDKeepFirst(project->m_receiverCsvPath.text());
    // All four tables are needed, two from the merge and two from the project. If one is missing,
    // both connections stay null, gather skips the conversion, and the load still succeeds.
    if (m_mergeShotTable && m_mergeStationTable && project->m_shotTable && project->m_stationTable) {
        // Each connection pairs a merge table with the project's table and takes the line shift
        // from the connection record, which is 0 unless stored.
        StationConn = std::make_shared<Program_Connection_Table>(m_mergeStationTable, project->m_stationTable,
                                                                 static_cast<int32_t>(m_lineShiftStation));
        ShotConn = std::make_shared<Program_Connection_Table>(m_mergeShotTable, project->m_shotTable,
                                                              static_cast<int32_t>(m_lineShiftShot));
    } else {
        VELMORA_REPORT("no merge or project geometry: the gathers of " + project->m_project +
                       " keep their own shot and station IDs");
    }
    // The dataset gives up its own hold on the merge tables here. A second pass through the load
    // would find them null, which the m_loaded test prevents.
    m_mergeShotTable.reset();
    m_mergeStationTable.reset();
    m_loaded = true;
}

// ---- columns ------------------------------------------------------------------------

bool Dataset_Cardovane::trace_column_exists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // True means that the other column methods can read and write it: the column is there and is
    // Int32 or Float.
    return m_project && cellOf(*m_project, name).exists;
}

std::vector<std::string> Dataset_Cardovane::pick_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> out;
    if (!m_project) return out;
    Cardovane_ColumnMap& names = Cardovane_ColumnMap::instance();
    // Names go from the project's spelling to this system's, the opposite direction to cellOf, so
    // the results can be handed back to the methods here.
    for (const auto& column : m_project->m_pickColumns) out.push_back(names.translate(column->m_name));
    return out;
}

std::vector<std::string> Dataset_Cardovane::trace_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> out;
    if (!m_project) return out;
    Cardovane_ColumnMap& names = Cardovane_ColumnMap::instance();
    // No type test is made, unlike in trace_column_exists, so being listed does not by itself mean
    // that a column can be filled or copied.
    for (const auto& column : m_project->m_columns) out.push_back(names.translate(column->m_name));
    return out;
}

bool Dataset_Cardovane::merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks)
{
    // Merging and writing are the same operation for this kind of dataset.
    return write_picks(picks);
}

bool Dataset_Cardovane::write_picks(const std::shared_ptr<StreamBatchPickData_File>& picks)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Nothing to write is a success; false is left for a write that failed.
    if (!m_project || !picks || picks->Map.empty()) return true;
    // The project's writer takes our name and translates it itself; the
    // entry goes in under our name so that it is translated once only.
    auto batch = std::make_shared<StreamBatchPickData>(picks->PickName);
    batch->m_entries[1] = picks;
    return m_project->picks_write(batch);
}

bool Dataset_Cardovane::trace_column_update(const std::shared_ptr<Table>& table, const std::string& column)
{
    // Recasts the table as one set of picks named after the column, keyed by trace counter, and
    // sends it through write_picks.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Nothing to write, as for `write_picks`.
    if (!m_project || !table || table->row_count() <= 0 || !table->column_exists(column) ||
        !table->column_exists(Hdr::Counter) || !table->column_exists(Hdr::ConnectionID))
        return true;
    const int32_t value = table->column_index(column, -1);
    const int32_t counter = table->column_index(Hdr::Counter, -1);
    const int32_t connection = table->column_index(Hdr::ConnectionID, -1);
    auto file = StreamBatchPickData_File::create();
    file->PickName = column;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        // The table may mix datasets. With m_connection_id 3, a row of connection 2 is left out,
        // since its counter belongs to another dataset's traces.
        if (table->getInt64(row, connection) != m_connection_id) continue;
        file->add(table->getInt64(row, counter), static_cast<float>(table->getDouble(row, value)));
    }
    // If no row matched, the set is empty and write_picks returns true without touching the
    // project. It locks the mutex again, which the recursive type allows.
    if (write_picks(file)) return true;
    VELMORA_REPORT("the column " + name_printable(column) + " could not be written into the Cardovane project " +
                   path().text());
    return false;
}

void Dataset_Cardovane::trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) return;
    // Looked up once ahead of the loop, as the column is the same for the whole list.
    const Cell killed = cellOf(*m_project, Hdr::Killed);
    if (!killed.exists) return;
    for (const auto& [connection, row] : traces) {
        // Pairs of another connection and rows that cannot be loaded are passed over; the rest of
        // the list is still handled.
        if (connection != m_connection_id || !m_project->row_load(row)) continue;
        // Killing writes 1 and reviving writes 0, in whichever type the column has. The edits sit
        // in the loaded chunk until it is flushed.
        writeCell(*m_project, row, killed, kill ? 1.0 : 0.0);
    }
    // The connection's edits give no result; the file layer reports a failure.
    static_cast<void>(m_project->flush());
}

bool Dataset_Cardovane::trace_column_fill(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) return true;
    const Cell c = cellOf(*m_project, name);
    // A project without this column has nothing to fill, which counts as success.
    if (!c.exists) return true;
    // Gathers failures from chunks left during the walk. The final flush stands to the left of &&
    // so that the last chunk is written even when an earlier save failed; swapped, it would be
    // skipped.
    bool saved = true;
    for (int64_t r = 0; r < m_project->m_num_traces; ++r) {
        // A row that cannot be loaded is skipped and does not by itself make the result false.
        if (!rowLoadSaving(*m_project, r, saved)) continue;
        // The int branch writes the value directly, not by way of writeCell, so a large int32 does
        // not lose digits in a float.
        if (c.isFloat) m_project->set_float(r, c.offset, static_cast<float>(value));
        else m_project->set_int(r, c.offset, value);
    }
    // The file layer reports a failure.
    return m_project->flush() && saved;
}

bool Dataset_Cardovane::trace_column_copy(const std::string& source, const std::string& target)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) return true;
    const Cell from = cellOf(*m_project, source);
    const Cell to = cellOf(*m_project, target);
    // Both columns must be usable; otherwise nothing is changed and the call counts as done.
    if (!from.exists || !to.exists) return true;
    bool saved = true;
    for (int64_t r = 0; r < m_project->m_num_traces; ++r) {
        if (!rowLoadSaving(*m_project, r, saved)) continue;
        const double v = readCell(*m_project, r, from);
        // The value is cut to a whole number even when both columns are float: 12.7 arrives as 12,
        // and NaN arrives as the missing mark.
        writeCell(*m_project, r, to, static_cast<double>(cutToInt(static_cast<float>(v))));
    }
    // The file layer reports a failure.
    return m_project->flush() && saved;
}

bool Dataset_Cardovane::picks_copy_plan(const CopyAdd& add)
{
    // Writes no picks itself: it walks the rows and hands those that pass the filters to `add`.
    // The two column names and the two filter flags are members, which must be set before the
    // call.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) return true;
    const Cell from = cellOf(*m_project, m_copySource);
    const Cell to = cellOf(*m_project, m_copyTarget);
    if (!from.exists || !to.exists) return true;
    // Turns false when changes left in a chunk by earlier edits cannot be saved as the walk moves
    // on.
    bool saved = true;
    for (int64_t r = 0; r < m_project->m_num_traces; ++r) {
        if (!rowLoadSaving(*m_project, r, saved)) continue;
        const double source = readCell(*m_project, r, from);
        const double target = readCell(*m_project, r, to);
        // With this filter on, a float source of 0.4 passes, while an int source needs at least 1.
        // NaN fails the comparison and is skipped.
        if (m_copyOnlySourcePositive && !(from.isFloat ? source > 0.0 : source >= 1.0)) continue;
        // With this filter on, a target of -1 is open for copying, while 0 or above is kept as it
        // is.
        if (m_copyOnlyTargetNegative && !(target < 0.0)) continue;
        // The source goes out with its fraction, unlike in trace_column_copy, which cuts it.
        add(r, static_cast<float>(source));
    }
    return saved;
}

void Dataset_Cardovane::traces_by_counter_range()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) {
        // Callers get a table without rows, not a null pointer, when no project is open.
        m_traceTable = std::make_shared<Table>(Hdr::Trace, 0);
        return;
    }
    // Both ends belong to the range: start 10 and end 19 give 10 rows.
    const int64_t count = TraceTable_EndIndex - TraceTable_StartIndex + 1;
    m_traceTable = m_project->table_rows(TraceTable_StartIndex, count);
    // The rows come from the project, so this dataset's ID is put on them here;
    // trace_column_update later picks its rows by that column.
    m_traceTable->column_set_int32(Hdr::ConnectionID, m_connection_id);
}

void Dataset_Cardovane::trace_table_set_flag()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Just leaves a request. rowLoadSaving reads it as leaving the current chunk, so unsaved
    // changes are flushed before the next row is loaded.
    if (m_project) m_project->m_reloadRequested = true;
}

// ---- seismic and coverage -------------------------------------------------------------

bool Dataset_Cardovane::has_shot_gathers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_project && m_project->m_seismic && m_project->m_seismic->valid();
}

bool Dataset_Cardovane::has_station_gathers()
{
    // One seismic store serves both kinds of gather, so the answer is the same.
    return has_shot_gathers();
}

std::shared_ptr<CrudeRayCoverage> Dataset_Cardovane::coverage()
{
    // A computed coverage walks the trace rows, so it shares the project with
    // the other operations only under the mutex.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_project) return nullptr;
    // Has to be set before ray_coverage is called, which then works with the current flag.
    m_project->m_coverageInteractive = m_coverageFlag;
    m_coverage = m_project->ray_coverage(m_coverageCellSize, false);
    return m_coverage;
}

bool Dataset_Cardovane::has_coverage()
{
    return m_project && m_project->has_ray_coverage();
}

// ---- gathers ----------------------------------------------------------------------------

std::shared_ptr<Gather> Dataset_Cardovane::gather(int64_t childID, bool toParent, const std::string& kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Gather> g;
    if (m_project) {
        // A project without valid seismic can still be asked for a gather; the flag tells it which
        // case it has.
        const bool seismic = has_shot_gathers();
        if (kind == Hdr::Shot) g = m_project->gather_shot(childID, seismic);
        else if (kind == Hdr::Station) g = m_project->gather_station(childID, seismic);
    }
    // Reached without a project, for a kind other than shot or station, or when the project
    // returns none. The caller gets an empty gather, never null.
    if (!g) {
        std::cout << "Dataset_Cardovane::gather (g.get() == nullptr) " << std::endl;
        return std::make_shared<Gather>();
    }
    g->headerSetSequence(Hdr::Trace, Hdr::ConnectionID, m_connection_id, 0);
    // Conversion comes after the lookup because childID is the project's own ID. A null connection
    // leaves that kind of ID as the project has it.
    if (toParent) {
        if (ShotConn) ShotConn->convertGatherIDs_ChildToParent(g);
        if (StationConn) StationConn->convertGatherIDs_ChildToParent(g);
    }
    return g;
}

void Dataset_Cardovane::gather_by_counters(const std::shared_ptr<Gather>& gather)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_project && gather) m_project->picks_fill(gather, m_connection_id);
}

// ---- DX/DY sorts --------------------------------------------------------------------------

RootPath Dataset_Cardovane::dxdy_sorts_folder()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An invalid path is the sign for "no place for sorts"; dxdy_check_map and dxdy_create test
    // for it.
    if (!m_project || !m_project->m_sideFolder.valid()) return {};
    return m_project->m_sideFolder.child(kSorts);
}

std::vector<std::string> Dataset_Cardovane::dxdy_check_map()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> out;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath sorts = dxdy_sorts_folder();
    // No folder yet simply means no sorts, so the list is empty and nothing is reported.
    if (!sorts.valid() || !fs.dir_exists(sorts)) return out;
    std::vector<std::string> names;
    fs.dir_list(sorts, names);
    for (const auto& n : names)
        if (fs.file_exists(sorts.child(n, "lookup"))) out.push_back(n);
    return out;
}

bool Dataset_Cardovane::dxdy_sort_open(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An opened sort stays in m_dxdy_sorts and is reused, so its files are opened once until
    // dxdy_create drops the entry.
    if (m_dxdy_sorts.count(sortName)) return true;
    // The list is read from disk at each attempt, so a sort created since the last failure can be
    // found.
    auto sort = DXDY_Sort::open_listed(dxdy_sorts_folder(), sortName, dxdy_check_map());
    if (!sort) return false;  // a later open tries again
    m_dxdy_sorts[sortName] = sort;
    return true;
}

std::shared_ptr<Gather> Dataset_Cardovane::dxdy_gather(double x, double y, const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!dxdy_sort_open(sortName)) return std::make_shared<Gather>();
    // The successful open guarantees an entry under this name, so the [] lookup cannot insert a
    // null one.
    auto g = m_dxdy_sorts[sortName]->gather(x, y);
    dxdy_cell_to_merge(g);
    return g;
}

std::shared_ptr<DeltaX_DeltaY_Sort_Map> Dataset_Cardovane::dxdy_info(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Null means that the sort could not be opened, whereas dxdy_gather answers the same case with
    // an empty gather.
    if (!dxdy_sort_open(sortName)) return nullptr;
    return m_dxdy_sorts[sortName]->m_foldMap;
}

bool Dataset_Cardovane::dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort, const std::string&)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!sort || sort->failed()) {
        // A failed sort must not replace the finished sort of that name.
        VELMORA_REPORT(sort ? "dxdy_create: the sort failed, nothing written" : "dxdy_create: no sort");
        return false;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath sorts = dxdy_sorts_folder();
    // The folder is created on first use. If that fails, the path below stays invalid and the call
    // ends in the error branch.
    const bool folderOk = sorts.valid() && (fs.dir_exists(sorts) || fs.dir_create(sorts));
    // The name comes from bin size and maximum offset alone, so creating a sort with the same pair
    // replaces the earlier one.
    const std::string name = DXDY_Sort::sort_name(sort->BinSize, sort->MaxOffset);
    const RootPath path = folderOk ? sorts.child(name) : RootPath();
    std::cout << "Dataset_Cardovane::dxdy_create  " << " pathdxdy " << path.text() << std::endl;
    if (!path.valid() || sort->BinSize < 1) {
        std::cout << "Dataset_Cardovane::dxdy_create ERROR " << " pathdxdy " << path.text() << std::endl;
        VELMORA_REPORT("dxdy_create: no project side folder or a bin size below 1");
        return false;
    }
    // An open sort of that name describes the files about to be replaced.
    m_dxdy_sorts.erase(name);
    // This writer is local and is not put into m_dxdy_sorts; the next dxdy_sort_open reads the new
    // files from disk.
    DXDY_Sort out(path, true);
    if (!out.m_ok) {
        std::cout << "Dataset_Cardovane::dxdy_create ERROR " << " pathdxdy " << path.text() << std::endl;
        return false;
    }
    return out.write_from(sort, "Dataset_Cardovane::dxdy_create");
}

}  // namespace Tarnwick
