// Model_Base: the model's shot and station tables, their statistics and
// transforms, the row selection with its edits, and the line profile.
#include "data/Refraction/model_base.h"

#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Refraction/model_base";

// A negative killedCol means the table has no Killed column, and then each row counts as live.
// Otherwise a row is live while its Killed value is 0. Callers get the index from
// column_index("Killed", -1), so the -1 default leads straight to that first case.
bool live(Table& t, int32_t killedCol, int64_t row)
{
    return killedCol < 0 || t.getInt32(static_cast<uint64_t>(row), killedCol) == 0;
}
}  // namespace

// ============================================================================
// Tables and columns
// ============================================================================

void Model_Base::geom_reload()
{
    // The load comes first because it swaps in new table objects; columns replaced before it would
    // go away with the old ones.
    tables_load();
    geom_replaceModelColumns("Model_Base::geom_reload()");
}

// A table whose store is absent or has no columns ends up null, so code that uses m_shotTable or
// m_stationTable directly has to test the pointer.
void Model_Base::tables_load()
{
    // The lock is taken anew for each table, not held across both, so another thread that takes
    // m_mutex can run between the two loads and see one table reloaded and the other not. The
    // mutex is recursive, so a caller may already hold it.
    auto reloadOne = [this](std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& store) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Dropping the old table before the test means that a store with nothing to load leaves
        // null rather than the previous rows.
        table.reset();
        if (store && !store->column_names().empty()) table = store->table_load();
    };
    reloadOne(m_stationTable, m_stationStore);
    reloadOne(m_shotTable, m_shotStore);
}

// The merge tables stay in members, so geom_reload can apply the same replacement again after each
// load. A table is left as it is when it or its merge partner is null.
void Model_Base::geom_replaceModelColumns(const std::string& label)
{
    if (m_shotTable && m_mergeShotTable) m_shotTable->replace_model_columns(label, m_mergeShotTable, ColumnShare());
    if (m_stationTable && m_mergeStationTable)
        m_stationTable->replace_model_columns(label, m_mergeStationTable, ColumnShare());
}

// A null argument keeps the merge table taken earlier, so shots can be renewed without stations.
// Both pairs are then applied again, including one that did not change.
void Model_Base::geom_mergeTablesTake(const std::shared_ptr<const Table>& mergeShots,
                                      const std::shared_ptr<const Table>& mergeStations, const std::string& label)
{
    if (mergeShots) m_mergeShotTable = mergeShots;
    if (mergeStations) m_mergeStationTable = mergeStations;
    geom_replaceModelColumns(label);
}

void Model_Base::geom_refresh()
{
    if (!m_folderExists) return;
    geom_reload();
    // The reload has replaced the tables, so their ID maps have to be built again before lookups
    // by ID.
    for (const auto& t : tables()) t->prepMapIDForLookup();
}

// True only if both tables exist and both hold the column. A column in just one table gives false,
// which lets geom_addColumn fill in the other.
bool Model_Base::geom_hasColumn(const std::string& name) const
{
    return m_shotTable && m_stationTable && m_shotTable->column_exists(name) && m_stationTable->column_exists(name);
}

std::vector<std::string> Model_Base::geom_columnNames() const
{
    return Table::column_names_common(m_shotTable, m_stationTable);
}

std::vector<std::string> Model_Base::geometry_column_names() const
{
    return Table::column_names_union(m_shotTable, m_stationTable);
}

// Returns false only when a save was tried and reported as failed. No folder, no table, no such
// column or no store all count as success, so true does not prove that anything was written.
bool Model_Base::storeColumn(const std::shared_ptr<Table>& table, const std::string& name)
{
    if (!m_folderExists || !table) return true;
    // Callers have usually just changed values, so the caches go before the early returns below
    // and are cleared even when nothing is stored.
    table->caches_clear();
    // A column the table lacks has nothing to store: not a failed save.
    if (!table->column_exists(name)) return true;
    // The store is chosen by pointer identity: a table that is not the current m_shotTable goes to
    // the station store. Pass the member tables themselves, not copies.
    const bool shots = table == m_shotTable;
    const auto& store = shots ? m_shotStore : m_stationStore;
    if (!store) return true;
    const bool stored = store->column_save(table, name, true);
    return saved(stored, store->save_failure());
}

bool Model_Base::geom_saveColumn(const std::string& name)
{
    const bool shots = storeColumn(m_shotTable, name);
    // Stations are saved even if shots failed, and that second save may change m_saveFailure. The
    // shot failure is kept here and put back, so when both fail the shot path is the one reported.
    const RootPath failure = m_saveFailure;
    const bool stations = storeColumn(m_stationTable, name);
    if (!shots) m_saveFailure = failure;
    return shots && stations;
}

// When both tables already have the column this returns without saving. Otherwise the table that
// lacks it gets a Double column, and the column is then saved for both.
bool Model_Base::geom_addColumn(const std::string& name)
{
    if (geom_hasColumn(name)) return true;
    for (const auto& t : tables())
        if (!t->column_exists(name)) t->column_add(name, ColumnType::Double);
    return geom_saveColumn(name);
}

bool Model_Base::geom_copyColumn(const std::string& source, const std::string& target)
{
    // column_add runs without an existence check, so this relies on it leaving the values of an
    // existing column alone. Only target is saved; a source column created here stays in memory.
    for (const auto& t : tables()) {
        t->column_add(source, ColumnType::Double);
        t->column_add(target, ColumnType::Double);
        t->column_copy(source, target);
    }
    return geom_saveColumn(target);
}

bool Model_Base::geom_setColumn(const std::string& name, double value)
{
    for (const auto& t : tables()) {
        t->column_add(name, ColumnType::Double);
        // The value goes through column_shift, the call geom_tieColumns uses to move a column by
        // an offset. geom_assignColumn is the method that goes through column_set_double.
        t->column_shift(name, value);
    }
    return geom_saveColumn(name);
}

bool Model_Base::geom_assignColumn(const std::string& name, double value)
{
    for (const auto& t : tables()) t->column_set_double(name, value);
    return geom_saveColumn(name);
}

void Model_Base::geom_clearCaches()
{
    for (const auto& t : tables()) t->caches_clear();
}

// An unknown table name, column or ID returns true without writing, because the result reports a
// failed save and not whether a row was found. tableName must match "Shot" or "Station" exactly.
bool Model_Base::geom_setValueByID(int64_t id, const std::string& tableName, const std::string& column,
                                   double value)
{
    std::shared_ptr<Table> table;
    if (tableName == "Shot") table = m_shotTable;
    if (tableName == "Station") table = m_stationTable;
    if (!table || !table->column_exists(column)) return true;
    // A map size that differs from the row count marks the map as stale. Code that changes IDs but
    // keeps the row count must call prepMapIDForLookup itself.
    if (static_cast<int64_t>(table->m_mapID.size()) != table->row_count()) table->prepMapIDForLookup();
    if (table->m_mapID.find(id) == table->m_mapID.end()) return true;
    table->putDoubleByID(id, column, value);
    return storeColumn(table, column);
}

void Model_Base::gather_update(const std::shared_ptr<Gather>& gather, int32_t flag)
{
    if (!gather) return;
    for (const auto& t : tables()) t->updateGather(gather, flag != 0, false, false);
    // Runs after the tables have updated the gather, so offset and azimuth are worked out from its
    // new contents.
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
}

std::shared_ptr<Interpolator2D> Model_Base::geom_interpolator(const std::string& column)
{
    // Without a grid the spacing falls back to 100, which gives the interpolator 100 and 50 as its
    // two lengths.
    const double h = m_grid ? m_grid->nodeSpacingH() : 100.0;
    auto interp = std::make_shared<Interpolator2D>(h, h / 2.0);
    for (const auto& t : tables()) interp->add_table(t, column);
    return interp;
}

// ============================================================================
// Statistics and transforms
// ============================================================================

std::shared_ptr<Bounds> Model_Base::geom_columnRange(const std::string& name)
{
    auto bounds = std::make_shared<Bounds>();
    // A table without the column adds nothing. If neither has it, the caller gets the Bounds just
    // as constructed, not null.
    for (const auto& t : tables())
        if (t->column_exists(name)) bounds->merge(t->column_range(name, true));
    return bounds;
}

void Model_Base::geom_columnRange_print(const std::string& name)
{
    if (!m_shotTable || !m_stationTable) {
        std::cout << " Model_Base::geom_columnRange_print null ptr " << std::endl;
        return;
    }
    geom_columnRange(name)->print("Model_Base::geom_columnRange_print " + name);
}

// The mean is pooled over the live rows of both tables, not taken from two table means: shots 10
// and 20 with one station 60 give 30, not 37.5. Both limits are inclusive, and a NaN fails the
// comparison and is left out.
double Model_Base::geom_columnAverage(const std::string& name, double low, double high)
{
    double sum = 0.0;
    int64_t n = 0;
    for (const auto& t : tables()) {
        const int32_t c = t->column_index(name, -1);
        if (c < 0) continue;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (!live(*t, k, r)) continue;
            const double v = t->getDouble(static_cast<uint64_t>(r), c);
            if (v >= low && v <= high) {
                sum += v;
                ++n;
            }
        }
    }
    // With no matching row the result is low, which a caller cannot tell from a real mean of that
    // value.
    return n > 0 ? sum / static_cast<double>(n) : low;
}

// Moves the column so that its mean meets targetMean: a target of 100 and a mean of 130 give a
// shift of -30. The mean uses live rows within low and high, but the shift is not limited to that
// range. Rows can therefore cross a limit, and the mean printed afterwards may differ from the
// target.
bool Model_Base::geom_tieColumns(double targetMean, const std::string& name, double low, double high)
{
    const double a = geom_columnAverage(name, low, high);
    std::cout << "Model_Base::geom_tieColumns " << " avg1 " << targetMean << " avg2 " << a << " shift "
              << a - targetMean << std::endl;
    if (m_stationTable) m_stationTable->column_shift(name, -(a - targetMean));
    if (m_shotTable) m_shotTable->column_shift(name, -(a - targetMean));
    const bool stored = geom_saveColumn(name);
    std::cout << "Model_Base::geom_tieColumns " << " after avg2 " << geom_columnAverage(name, low, high) << std::endl;
    return stored;
}

// Scales each value's distance from the mean by 1 / factor: with mean 100 and factor 2, 140
// becomes 120. A factor below 1 spreads values instead. The change is made in memory and is not
// saved here.
bool Model_Base::geom_compressLinear(const std::string& name, double factor)
{
    // Written as a negated test so that a NaN factor is refused along with zero and negative ones.
    if (!(factor > 0.0)) {
        VELMORA_REPORT("Model_Base::geom_compressLinear factor must be above 0");
        return false;
    }
    const double m = geom_columnAverage(name, -999999, 999999);
    for (const auto& t : tables()) {
        const int32_t c = t->column_index(name, -1);
        if (c < 0) continue;
        // Killed rows are rewritten too, although they had no part in the mean.
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            t->putDouble(row, c, (t->getDouble(row, c) - m) / factor + m);
        }
    }
    return true;
}

// Pulls far values in more strongly than near ones. With mean 100, mean deviation 10 and factor 1,
// the value 120 gives e = 2, then sqrt(0.25 + 2) - 0.5 = 1, so it becomes 110. Mean and deviation
// are both fixed in a first pass, since writing during it would alter what later rows are measured
// against. Nothing is saved here.
void Model_Base::geom_compressNonlinear(const std::string& name, double factor)
{
    const double m = geom_columnAverage(name, -999999, 999999);
    // The tiny start value makes s / n come out as 0 instead of 0 / 0 when no live row is found,
    // and the test on d then returns.
    double n = 1e-10;
    double s = 0.0;
    for (const auto& t : tables()) {
        const int32_t c = t->column_index(name, -1);
        if (c < 0) continue;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (!live(*t, k, r)) continue;
            s += std::fabs(t->getDouble(static_cast<uint64_t>(r), c) - m);
            n += 1.0;
        }
    }
    // A NaN in a live row makes d NaN, and the negated test below stops on that as well, leaving
    // the column untouched.
    const double d = s / n;
    // A constant column has nothing to compress; dividing by its zero
    // deviation would write NaN into every row.
    if (!(d >= 1e-12)) return;
    for (const auto& t : tables()) {
        const int32_t c = t->column_index(name, -1);
        if (c < 0) continue;
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double e = (t->getDouble(row, c) - m) / d;
            // The root works on the size of e alone, so the sign is kept apart and puts the value
            // back on its own side of the mean. A value at the mean stays there.
            const double sign = e > 0 ? 1.0 : (e < 0 ? -1.0 : 0.0);
            t->putDouble(row, c, m + d * sign * (std::sqrt(factor * factor / 4 + std::fabs(e)) - factor / 2));
        }
    }
}

// Divides summed datum differences by summed shifted times, so rows with long times weigh more.
// Differences 50 and 100, times 20 and 30 and a shift of 5 give 1000 * 150 / (2 * 5 + 50) = 2500.
double Model_Base::geom_replacementVelocity(double timeShift)
{
    // Summed as the per-row ratio's parts; a row whose time (with the shift)
    // is 0 would make the whole sum meaningless, so it is skipped.
    double a = 0.0;
    double t = 0.0;
    double n = 1e-10;
    // n starts just above 0 and so cannot show whether a row was used; this flag does.
    bool any = false;
    for (const auto& table : tables()) {
        const int32_t cf = table->column_index("Datum_Final", -1);
        const int32_t ci = table->column_index("Datum_Intermediate", -1);
        const int32_t ct = table->column_index("Time_Intermediate", -1);
        if (cf < 0 || ci < 0 || ct < 0) continue;
        const int32_t k = table->column_index("Killed", -1);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            if (!live(*table, k, r)) continue;
            const auto row = static_cast<uint64_t>(r);
            const double time = table->getDouble(row, ct);
            if (time + timeShift == 0.0) continue;
            a += table->getDouble(row, cf) - table->getDouble(row, ci);
            t += time;
            n += 1.0;
            any = true;
        }
    }
    // The shift belongs to each counted row, hence n times. Shifted times of opposite sign can
    // still cancel to 0, which is answered with -9999 like the case of no rows.
    const double denominator = n * timeShift + t;
    if (!any || denominator == 0.0) return -9999.0;
    return 1000.0 * a / denominator;
}

// Averages the ratio of each row, so rows weigh the same whatever their time, unlike
// geom_replacementVelocity. The statics value is added to the row's time before dividing. A table
// takes part only if it has all four columns.
double Model_Base::geom_effectiveReplacementVelocity(const std::string& staticsColumn)
{
    double sum = 0.0;
    int64_t n = 0;
    for (const auto& table : tables()) {
        const int32_t cf = table->column_index("Datum_Final", -1);
        const int32_t ci = table->column_index("Datum_Intermediate", -1);
        const int32_t ct = table->column_index("Time_Intermediate", -1);
        const int32_t cs = table->column_index(staticsColumn, -1);
        if (cf < 0 || ci < 0 || ct < 0 || cs < 0) continue;
        const int32_t k = table->column_index("Killed", -1);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            if (!live(*table, k, r)) continue;
            const auto row = static_cast<uint64_t>(r);
            const double denominator = table->getDouble(row, ct) + table->getDouble(row, cs);
            if (denominator == 0.0) continue;
            sum += (table->getDouble(row, cf) - table->getDouble(row, ci)) * 1000.0 / denominator;
            ++n;
        }
    }
    // The 0.001 lowers the mean slightly, most with few rows: a single row of 2000 gives about
    // 1998. The history entry below is added for -9999 too.
    const double v = n > 0 ? sum / (0.001 + static_cast<double>(n)) : -9999.0;
    history_add("Effective replacement velocity = " + format_c("%f", v), false, false, false);
    return v;
}

// ============================================================================
// Row selection and edits
// ============================================================================

void Model_Base::select_polygon(const std::shared_ptr<Polygon>& polygon, int32_t polygonType)
{
    // Type 0 or a null polygon takes each row, 1 the rows inside, 2 those outside, and another
    // type none. Killed rows are not left out. The result is one half of a selection and takes
    // effect once select_combine has run.
    auto one = [&](const std::shared_ptr<Table>& t, std::set<int32_t>& set) {
        // Cleared before the null test, so a missing table cannot leave row numbers from an
        // earlier selection.
        set.clear();
        if (!t) return;
        const int32_t ce = t->column_index("Easting", -1);
        const int32_t cn = t->column_index("Northing", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            if (polygonType == 0 || !polygon) {
                set.insert(static_cast<int32_t>(r));
                continue;
            }
            // Without coordinate columns a row counts as outside, so type 1 selects nothing and
            // type 2 the whole table.
            const bool inside = ce >= 0 && cn >= 0 && polygon->isInside(t->getDouble(row, ce), t->getDouble(row, cn));
            if ((inside && polygonType == 1) || (!inside && polygonType == 2)) set.insert(static_cast<int32_t>(r));
        }
    };
    one(m_shotTable, m_polygonShots);
    one(m_stationTable, m_polygonStations);
}

// Uses the same type codes as select_polygon, with inclusive limits. A NaN is never in range, so
// type 2 selects it.
void Model_Base::select_range(const std::string& column, int32_t rangeType, double low, double high)
{
    auto one = [&](const std::shared_ptr<Table>& t, std::set<int32_t>& set) {
        set.clear();
        if (!t) return;
        const int32_t c = t->column_index(column, -1);
        // A missing column selects nothing for type 1 and also for type 2, unlike missing
        // coordinates in select_polygon. Type 0 never reads the column, so it need not exist.
        if (rangeType != 0 && c < 0) return;
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (rangeType == 0) {
                set.insert(static_cast<int32_t>(r));
                continue;
            }
            const double v = t->getDouble(static_cast<uint64_t>(r), c);
            const bool in = v >= low && v <= high;
            if ((in && rangeType == 1) || (!in && rangeType == 2)) set.insert(static_cast<int32_t>(r));
        }
    };
    one(m_shotTable, m_rangeShots);
    one(m_stationTable, m_rangeStations);
}

// Keeps the rows found in both the polygon and the range set, so both selections must have run on
// the current tables. The lists hold row numbers, not IDs, and need rebuilding after a reload or a
// change of rows.
void Model_Base::select_combine()
{
    auto one = [](const std::shared_ptr<Table>& t, const std::set<int32_t>& a, const std::set<int32_t>& b,
                  std::vector<int32_t>& selected) {
        selected.clear();
        if (!t) return;
        const int32_t c = t->column_add("Editable", ColumnType::Int32);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto i = static_cast<int32_t>(r);
            const bool on = a.count(i) && b.count(i);
            // Each row is written, 0 as well as 1, so marks from an earlier selection do not
            // linger.
            t->putInt32(static_cast<uint64_t>(r), c, on ? 1 : 0);
            if (on) selected.push_back(i);
        }
    };
    one(m_shotTable, m_polygonShots, m_rangeShots, m_selectedShots);
    one(m_stationTable, m_polygonStations, m_rangeStations, m_selectedStations);
}

namespace {
// Replaces each listed value with f(old value). Row numbers are not checked against the table, so
// the list must come from a select_combine run on this same table. A column the table lacks is
// added first.
template <typename F>
void forSelected(const std::shared_ptr<Table>& t, const std::vector<int32_t>& rows, const std::string& column, F f)
{
    if (!t) return;
    const int32_t c = t->column_add(column, ColumnType::Double);
    for (int32_t r : rows) {
        const auto row = static_cast<uint64_t>(r);
        t->putDouble(row, c, f(t->getDouble(row, c)));
    }
}
}  // namespace

bool Model_Base::geom_setSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                  int32_t polygonType, const std::string& rangeColumn, int32_t rangeType, double low,
                                  double high, double value)
{
    // The order matters: select_combine reads the sets that the two calls before it fill. The new
    // selection and its Editable marks remain after the edit.
    select_polygon(polygon, polygonType);
    select_range(rangeColumn, rangeType, low, high);
    select_combine();
    auto f = [value](double) { return value; };
    forSelected(m_shotTable, m_selectedShots, column, f);
    forSelected(m_stationTable, m_selectedStations, column, f);
    return geom_saveColumn(column);
}

bool Model_Base::geom_clipSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                   int32_t polygonType, const std::string& rangeColumn, int32_t rangeType,
                                   double low, double high, double minimum, double maximum)
{
    select_polygon(polygon, polygonType);
    select_range(rangeColumn, rangeType, low, high);
    select_combine();
    auto f = [minimum, maximum](double v) {
        // The maximum is applied last, so minimum must not exceed it; otherwise each selected
        // number would end at maximum. A NaN passes both tests unchanged.
        if (v < minimum) v = minimum;
        if (v > maximum) v = maximum;
        return v;
    };
    forSelected(m_shotTable, m_selectedShots, column, f);
    forSelected(m_stationTable, m_selectedStations, column, f);
    return geom_saveColumn(column);
}

bool Model_Base::geom_clipPercentSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                          int32_t polygonType, const std::string& rangeColumn, int32_t rangeType,
                                          double low, double high, double percent)
{
    // The mean comes from the live rows of the whole column, not from the selection. A mean of 200
    // with percent 10 clips the selected rows to 180 through 220.
    const double m = geom_columnAverage(column, -999999, 999999);
    const double g = percent / 100.0;
    return geom_clipSelected(column, polygon, polygonType, rangeColumn, rangeType, low, high, (1 - g) * m,
                             (1 + g) * m);
}

bool Model_Base::geom_resetColumn(const std::string& column, double value)
{
    // Both type codes are 0, so each row is selected, killed ones included, and the limits and
    // range column play no part. This also replaces the current selection with the full tables.
    return geom_setSelected(column, nullptr, 0, column, 0, -1e30, 1e30, value);
}

// ============================================================================
// Line profile
// ============================================================================

double Model_Base::profile_setLine(double x1, double y1, double x2, double y2, int32_t count)
{
    // Cached columns belong to the old line's points, so they are dropped before a new line is
    // set.
    m_profile.clear();
    m_profileDefined = 1;
    // At least 50 points keeps n - 1 above zero in the divisions below. A line from x = 0 to 490
    // with count 10 gets 50 points, 10 apart, with both ends included.
    const int32_t n = std::max(count, 50);
    m_profilePoints = n;
    auto e = std::make_shared<Array_Double_1D>(n);
    auto no = std::make_shared<Array_Double_1D>(n);
    auto w = std::make_shared<Array_Double_1D>(n);
    for (int32_t i = 0; i < n; ++i) {
        e->m_data[i] = x1 + i * (x2 - x1) / (n - 1);
        no->m_data[i] = y1 + i * (y2 - y1) / (n - 1);
        w->m_data[i] = 0.0;
    }
    m_profile["Easting"] = e;
    m_profile["Northing"] = no;
    m_profile["Weight"] = w;
    m_profileLength = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    m_profileSpacing = m_profileLength / (n - 1);
    return m_profileSpacing;
}

// Gives each profile point a distance-weighted mean of the live rows in both tables. Returns null
// until profile_setLine has run. Results are cached by name, so pass recompute after editing the
// column or the old profile comes back.
std::shared_ptr<Array_Double_1D> Model_Base::profile_column(const std::string& name, bool recompute)
{
    if (!m_profileDefined) return nullptr;
    if (name == "Easting" || name == "Northing" || name == "Weight") return m_profile[name];
    auto it = m_profile.find(name);
    if (it != m_profile.end() && !recompute) return it->second;
    const int32_t n = m_profilePoints;
    auto values = std::make_shared<Array_Double_1D>(n);
    // One Weight array serves all columns and is overwritten in place. It holds the weights of the
    // column computed last, and a cached return does not bring it back in step.
    auto& weight = m_profile["Weight"];
    const auto& pe = m_profile["Easting"];
    const auto& pn = m_profile["Northing"];
    for (int32_t k = 0; k < n; ++k) {
        values->m_data[k] = 0.0;
        weight->m_data[k] = 0.0;
    }
    const double s2 = m_profileSpacing * m_profileSpacing;
    for (const auto& t : tables()) {
        const int32_t c = t->column_index(name, -1);
        const int32_t ce = t->column_index("Easting", -1);
        const int32_t cn = t->column_index("Northing", -1);
        if (c < 0 || ce < 0 || cn < 0) continue;
        const int32_t kc = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (!live(*t, kc, r)) continue;
            const auto row = static_cast<uint64_t>(r);
            const double x = t->getDouble(row, ce);
            const double y = t->getDouble(row, cn);
            const double v = t->getDouble(row, c);
            for (int32_t k = 0; k < n; ++k) {
                const double d2 = (x - pe->m_data[k]) * (x - pe->m_data[k]) + (y - pn->m_data[k]) * (y - pn->m_data[k]);
                // The weight is 1 at the point itself, 0.25 one spacing away and 0.04 two spacings
                // away. Adding s2 avoids a division by zero when a row lies on a point, as long as
                // the line has length. On a line of zero length no weight ends above 0, so the
                // points become -9999.
                const double q = s2 / (d2 + s2);
                const double w = q * q;
                values->m_data[k] += w * v;
                weight->m_data[k] += w;
            }
        }
    }
    // A point that no live row weights has no value: -9999, the model's mark
    // of a missing value, rather than 0 / 0.
    for (int32_t k = 0; k < n; ++k)
        values->m_data[k] = weight->m_data[k] > 0.0 ? values->m_data[k] / weight->m_data[k] : -9999.0;
    m_profile[name] = values;
    return values;
}

}  // namespace Tarnwick
