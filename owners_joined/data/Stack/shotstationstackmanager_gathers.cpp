// The stack gathers of the shot/station stack store and the write-back of
// picks made on them.

#include "data/Stack/shotstationstackmanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/gatherheaderupdate.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <atomic>
#include <iostream>

namespace Tarnwick {

namespace {
// Turns table rows into gathers of stacked traces and writes picks made on such gathers back to
// the branch tables. The public gather calls choose rows on the geometry tables, by group value,
// by distance to a line or as a run of a sorted order, and hand them to gather_rows, which takes
// IDs and samples from the branch. One row number therefore has to mean the same shot or station
// in the geometry table, the branch table and the stack array. These calls hold m_mutex while
// gather_rows locks it again, so the mutex has to be recursive. picks_to_table goes the other way
// and finds its rows by ID.
constexpr const char* kSource = "data/Stack/shotstationstackmanager_gathers";
constexpr double kPickLimit = 800.0;
// The row limits are tested after a row has been taken, so a gather can hold one trace more than
// the number says: a limit of 5000 stops at 5001 traces.
constexpr size_t kShotGroupLimit = 200000;
constexpr size_t kLineLimit = 5000;
constexpr size_t kShotSortLimit = 20000000;
constexpr size_t kStationSortLimit = 200000;
// The largest size_t, which no count of taken rows can exceed. Adding 1 to it would wrap to 0, so
// the reserve in gather_rows handles it apart.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// The rows whose `column` (added as int64 when missing) holds `value`.
std::vector<int64_t> rowsWithValue(const Table* table, const std::string& column, int64_t value)
{
    std::vector<int64_t> rows;
    if (!table) return rows;
    // column_grown gives a usable index even for a name the table lacks, so the loop can read the
    // cells without a check for -1.
    const std::shared_ptr<const IColumn> cells = table->column_at(table->column_grown(column, ColumnType::Int64));
    for (int64_t r = 0; r < table->row_count(); ++r)
        if (cells->getInt64(static_cast<uint64_t>(r)) == value) rows.push_back(r);
    return rows;
}
}  // namespace

// Builds one trace per usable row in two stages: a serial pass settles row, ID and sample pointer,
// then newBlankTraces fills the traces through a callback. When positions is given it must be as
// long as rows, since both are read with the same index. Without a sortColumn the traces keep the
// order of rows, which the sorted-run gathers depend on.
std::shared_ptr<Gather> ShotStationStackManagerV2::gather_rows(bool station, int32_t branch,
                                                               const std::vector<int64_t>& rows, size_t limit,
                                                               const std::vector<double>* positions,
                                                               Gather* spares, const std::string* sortColumn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string tableName = station ? "Station" : "Shot";
    // At least one sample is asked for, so a store whose sample count is still 0 gives traces with
    // a single zero sample.
    auto g = Gather::create(nullptr, nullptr, m_minTime, m_sampleInterval, std::max(1, m_sampleCount));
    // Spares the rows do not use go, whatever path the return takes.
    const Gather::SparesScope sparesScope(*g, spares);
    // Every stored sample is written below and the working samples then
    // prepared, so a kept sample array need not be cleared first.
    const bool overwritten = static_cast<uint64_t>(std::max(1, m_sampleCount)) >= Array_Float_1D::kMinLength;
    // The header columns are added before any trace exists, so the callback only has to fill cells
    // by index.
    const int32_t hID = g->headerIndexAdd(tableName, tableName + "ID", ColumnType::Int64);
    const int32_t hRow = g->headerIndexAdd(tableName, tableName + "Row", ColumnType::Int64);
    const int32_t hPos = positions ? g->headerIndexAdd(tableName, "Position", ColumnType::Double) : -1;
    const auto geometry = station ? m_geomStations : m_geomShots;
    const auto own = at(station ? m_stationTables : m_shotTables, branch);
    const auto stacks = at(station ? m_stationStacks : m_shotStacks, branch);
    // A missing geometry or branch table gives a gather without traces, not a null pointer; the
    // line gathers call traceCount on the result unchecked.
    if (!geometry || !own) return g;
    const int32_t cOwn = own->column_index(own->id_column_name(), -1);
    const int32_t cGeom = geometry->column_index(geometry->id_column_name(), -1);
    const std::shared_ptr<IColumn> ownIDs = cOwn >= 0 ? own->column_at(cOwn) : nullptr;
    const std::shared_ptr<const IColumn> geometryIDs = cGeom >= 0 ? geometry->column_at(cGeom) : nullptr;
    int64_t badIDs = 0;
    // The rows taken, in order, each with its ID and its samples: a row
    // inside the stacks is taken whole; the cells past a short stack array
    // read as its nearest edge, as single reads do (read here, in order).
    struct Taken {
        // The same row number indexes the branch table, the geometry table and the stack array.
        int64_t row;
        int64_t id;
        // Not owned: points into the stack array, into partRows or into zeros, all of which must
        // stay alive and unchanged until newBlankTraces has returned.
        const float* from;
    };
    std::vector<Taken> taken;
    std::vector<double> positionOf;
    std::vector<std::vector<float>> partRows;
    // Shared by the rows that have no stack to read; they still become traces, with all samples 0.
    const std::vector<float> zeros(static_cast<size_t>(std::max(1, m_sampleCount)), 0.0f);
    // Room for one row beyond the limit, because the loop stops only once the limit has been
    // passed.
    taken.reserve(std::min(rows.size(), limit == kNoLimit ? rows.size() : limit + 1));
    const int32_t sampleCount = std::max(1, m_sampleCount);
    for (size_t k = 0; k < rows.size(); ++k) {
        const int64_t row = rows[k];
        // Rows outside the branch table are dropped without a report. The position is later taken
        // with k, not with the count of taken rows, so a dropped row does not shift the positions
        // of those after it.
        if (row < 0 || row >= own->row_count()) continue;
        const auto u = static_cast<uint64_t>(row);
        const int64_t id = ownIDs ? ownIDs->getInt64(u) : -9999;
        // A row whose two IDs disagree, or that lies past the end of the geometry table, is only
        // counted and is gathered all the same. A branch table without an ID column gives -9999
        // for its rows, which then count here unless the geometry holds that value too.
        if (!geometryIDs || row >= geometry->row_count() || geometryIDs->getInt64(u) != id) ++badIDs;
        const float* from = zeros.data();
        if (stacks && m_sampleCount > 0) {
            // Both the row and the full sample count must lie inside the array before a raw
            // pointer is taken. With 1000 samples wanted and a second length of 800, the row goes
            // through get cell by cell instead.
            if (row < stacks->length1 && m_sampleCount <= stacks->length2) {
                from = stacks->m_data[row];
                // The direct pointer goes round get, so the flag is cleared by hand. Testing it
                // first avoids a write to the shared flag for each row when it is already false.
                if (stacks->last_read_clamped.load(std::memory_order_relaxed))
                    stacks->last_read_clamped.store(false, std::memory_order_relaxed);
            } else {
                std::vector<float> part(zeros.size());
                for (int32_t j = 0; j < m_sampleCount; ++j)
                    part[static_cast<size_t>(j)] = stacks->get(static_cast<int32_t>(row), j);
                // The moved row keeps its cells where they are.
                partRows.push_back(std::move(part));
                from = partRows.back().data();
            }
        }
        // The ID goes along with the row so that the callback need not read the branch ID column
        // again.
        taken.push_back({row, id, from});
        if (positions) positionOf.push_back((*positions)[k]);
        if (taken.size() > limit) break;
    }
    // Each trace takes the two tables' columns as it is made (a trace whose
    // row lies past a column's end after the others).
    std::unique_ptr<GatherHeaderUpdate> update;
    // Stays null when no row was taken. The callback uses it without a check, which holds because
    // zero traces mean zero callbacks.
    if (!taken.empty())
        update = std::make_unique<GatherHeaderUpdate>(
            g, std::vector<Table::GatherSource>{{geometry.get(), true}, {own.get(), false}});
    // Each trace's sort key as it is made, so that rows already in the key's
    // order (as a group's rows mostly are) need no second pass to find it.
    const int32_t hSort = sortColumn ? g->headerIndex(tableName, *sortColumn) : -1;
    // One slot per trace, sized beforehand: each callback writes only its own slot, so the workers
    // need no lock for the keys.
    std::vector<double> keys(hSort >= 0 ? taken.size() : 0);
    // The one flag that all callbacks share, hence atomic. It only ever goes from true to false,
    // so the order in which workers clear it does not matter.
    std::atomic<bool> keysRead{true};
    g->newBlankTraces(static_cast<int32_t>(taken.size()), overwritten, [&](int32_t k, const std::shared_ptr<Trace>& t) {
        const Taken& r = taken[static_cast<size_t>(k)];
        t->setSamples(sampleCount, r.from, true);
        t->setHeaderInt64(hID, r.id);
        t->setHeaderInt64(hRow, r.row);
        if (hPos >= 0) t->setHeader(hPos, positionOf[static_cast<size_t>(k)]);
        // The table columns are applied before the key is read below, because the sort header may
        // be one of the cells they fill.
        const bool done = update->apply(k, *t);
        if (hSort < 0) return;
        // A trace that waits for finish, or a key past its header row
        // (which the sort's read would grow), leaves the sort to its pass.
        if (!done || !t->m_headers || static_cast<uint64_t>(hSort) >= t->m_headers->length) {
            keysRead.store(false, std::memory_order_relaxed);
            return;
        }
        const double key = t->m_headers->m_data[hSort];
        keys[static_cast<size_t>(k)] = key;
        t->m_sortDouble[0] = t->m_sortDouble[1] = key;
    }, Gather::kCopyWorkers);
    // Has to come before the sort: traces that apply left waiting get their remaining headers
    // here, and the second sort form reads the key from the headers.
    if (update) update->finish();
    if (hSort >= 0 && g->traceCount() > 0) {
        // The collected keys are used only if every trace delivered one. A single missing key
        // would leave a 0 in its slot and put that trace in the wrong place, so the sort then
        // reads all keys itself.
        if (keysRead.load()) g->sortHeader(tableName, *sortColumn, true, keys);
        else g->sortHeader(tableName, *sortColumn, true);
    }
    if (badIDs > 0)
        VELMORA_REPORT("bad id: " + std::to_string(badIDs) +  + tableName +
                       " rows whose branch ID differs from the geometry ID");
    return g;
}

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_shot_group(int32_t branch, const std::string& groupColumn,
                                                                     const std::string& sortColumn, int64_t value,
                                                                     Gather* spares)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The group is looked up in the geometry table, not in the branch table, so the same value
    // selects the same rows for each branch. A null geometry table gives no rows and so an empty
    // gather.
    const std::vector<int64_t> rows = rowsWithValue(m_geomShots.get(), groupColumn, value);
    return gather_rows(false, branch, rows, kShotGroupLimit, nullptr, spares, &sortColumn);
}

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_station_group(int32_t branch,
                                                                        const std::string& groupColumn,
                                                                        const std::string& sortColumn, int64_t value,
                                                                        Gather* spares)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::vector<int64_t> rows = rowsWithValue(m_geomStations.get(), groupColumn, value);
    // Unlike a shot group, a station group is never cut, however many rows carry the value.
    return gather_rows(true, branch, rows, kNoLimit, nullptr, spares, &sortColumn);
}

namespace {
// Appends the rows nearer to the line than maxDistance, with their place along it. Rows and
// positions grow together, so equal indexes belong to the same row; a table without Easting or
// Northing adds nothing to either.
void line_rows(const std::shared_ptr<const Table>& t, Line& line, double maxDistance, std::vector<int64_t>& rows,
               std::vector<double>& positions)
{
    if (!t) return;
    const int32_t e = t->column_index("Easting", -1);
    const int32_t n = t->column_index("Northing", -1);
    if (e < 0 || n < 0) return;
    for (int64_t r = 0; r < t->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const double d = line.distance_to_line(t->column_at(e)->getDouble(u), t->column_at(n)->getDouble(u));
        // The comparison is strict: a row exactly at maxDistance is left out, and so is one whose
        // distance is NaN.
        if (d < maxDistance) {
            rows.push_back(r);
            // line.t is read straight after distance_to_line for the same row, so no other call on
            // the line may come between them. A t of 0.25 is stored as 250.
            positions.push_back(1000.0 * line.t);
        }
    }
}
}  // namespace

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_shot_line(int32_t branch, const std::shared_ptr<Line>& line,
                                                                    double maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<int64_t> rows;
    std::vector<double> positions;
    if (line) line_rows(m_geomShots, *line, maxDistance, rows, positions);
    // The line limit cuts in table order, before the sort by position, so which rows remain
    // depends on their row numbers and not on their place along the line.
    auto g = gather_rows(false, branch, rows, kLineLimit, &positions, nullptr);
    // The position exists only as a header written by gather_rows, which is why the sort is a step
    // of its own here.
    if (g->traceCount() > 0) g->sortHeader("Shot", "Position", true);
    return g;
}

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_station_line(int32_t branch,
                                                                       const std::shared_ptr<Line>& line,
                                                                       double maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<int64_t> rows;
    std::vector<double> positions;
    if (line) line_rows(m_geomStations, *line, maxDistance, rows, positions);
    auto g = gather_rows(true, branch, rows, kLineLimit, &positions, nullptr);
    if (g->traceCount() > 0) g->sortHeader("Station", "Position", true);
    return g;
}

namespace {
// Translates a run of places in the sorted order into table rows, keeping that order. The run is
// cut at both ends: with 100 entries, start 90 and count 20 give places 90 to 99, and start -5
// with count 20 gives places 0 to 14.
std::vector<int64_t> sort_rows(const std::shared_ptr<const Table>& t, const std::shared_ptr<IndexSorter_Double_Double>& order,
                               int64_t start, int64_t count)
{
    std::vector<int64_t> rows;
    if (!t || !order || count <= 0) return rows;
    const int64_t end = std::min<int64_t>(start + count, static_cast<int64_t>(order->size()));
    for (int64_t i = std::max<int64_t>(0, start); i < end; ++i) {
        // An order built earlier may name rows the table does not have now; those are skipped, so
        // the result can be shorter than the run.
        const int64_t row = order->entry(static_cast<size_t>(i)).m_row;
        if (row >= 0 && row < t->row_count()) rows.push_back(row);
    }
    return rows;
}
}  // namespace

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_shot_sort(
    int32_t branch, const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start, int64_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only a notice: sort_rows gives no rows for a null order, and the call still returns an empty
    // gather.
    if (!order) std::cout << "ShotStationStackManagerV2::gather_shot_sort nullptr" << std::endl;
    return gather_rows(false, branch, sort_rows(m_geomShots, order, start, count), kShotSortLimit, nullptr, nullptr);
}

std::shared_ptr<Gather> ShotStationStackManagerV2::gather_station_sort(
    int32_t branch, const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start, int64_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return gather_rows(true, branch, sort_rows(m_geomStations, order, start, count), kStationSortLimit, nullptr,
                       nullptr);
}

namespace {
// Collects the two key columns with their row numbers and sorts once after the last add. The row
// number has to travel with the keys, since it is how sort_rows finds the way back to the table. A
// null table gives an empty sorter, never a null pointer.
std::shared_ptr<IndexSorter_Double_Double> order_of(const std::shared_ptr<const Table>& t, const std::string& x,
                                                    const std::string& y)
{
    auto sorter = std::make_shared<IndexSorter_Double_Double>();
    if (!t) return sorter;
    const int32_t a = t->column_grown(x, ColumnType::Double);
    const int32_t b = t->column_grown(y, ColumnType::Double);
    for (int64_t r = 0; r < t->row_count(); ++r)
        sorter->add(t->column_at(a)->getDouble(static_cast<uint64_t>(r)),
                    t->column_at(b)->getDouble(static_cast<uint64_t>(r)), r);
    sorter->sort(true);
    return sorter;
}
}  // namespace

std::shared_ptr<IndexSorter_Double_Double> ShotStationStackManagerV2::shot_order(const std::string& x,
                                                                                 const std::string& y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return order_of(m_geomShots, x, y);
}

std::shared_ptr<IndexSorter_Double_Double> ShotStationStackManagerV2::station_order(const std::string& x,
                                                                                    const std::string& y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return order_of(m_geomStations, x, y);
}

// Copies the pick header of each trace into the branch table, adding the column on both sides
// first. The gather changes too, since rejected picks are zeroed in its headers. If two traces
// carry the same ID, the later one sets the cell.
void ShotStationStackManagerV2::picks_to_table(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                                               const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto table = at(station ? m_stationTables : m_shotTables, branch);
    if (!gather || !table) return;
    const std::string tableName = station ? "Station" : "Shot";
    const int32_t hID = gather->headerIndexAdd(tableName, tableName + "ID", ColumnType::Int64);
    const int32_t hPick = gather->headerIndexAdd(tableName, column, ColumnType::Double);
    const int32_t c = table->column_add(column, ColumnType::Double);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        auto t = gather->getTrace(i, false);
        double v = t->getHeader(hPick);
        // Written as a negated range test so that NaN fails it as well. Picks of -800 and 800 are
        // kept, while 800.5 and NaN become 0, in the header as well as in the table.
        if (!(v >= -kPickLimit && v <= kPickLimit)) {
            v = 0.0;
            t->setHeader(hPick, 0.0);
        }
        // The row is looked up by ID and not taken from the row header, so the gather may be in
        // any order. Traces with an ID unknown to the table are passed over.
        const int64_t found = table->rowOfID(t->getHeaderInt64(hID));
        if (found != Table::kNoRow) table->column_at(c)->setDouble(static_cast<uint64_t>(found), v);
    }
}

void ShotStationStackManagerV2::picks_to_shot_table(int32_t branch, const std::shared_ptr<Gather>& gather,
                                                    const std::string& column)
{
    picks_to_table(false, branch, gather, column);
}

void ShotStationStackManagerV2::picks_to_station_table(int32_t branch, const std::shared_ptr<Gather>& gather,
                                                       const std::string& column)
{
    picks_to_table(true, branch, gather, column);
}

}  // namespace Tarnwick
