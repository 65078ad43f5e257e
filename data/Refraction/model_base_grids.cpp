// Model_Base: the named grids over the model grid, their file "grids.data",
// the grids built from the tables or a text file, and the way back into the
// tables.
#include "data/Refraction/model_base.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Refraction/model_base";

// The smallest grid entry: an empty string record and the shortest grid
// record (magic, two lengths, the common header's fixed part).
constexpr uint64_t kMinEntryBytes = 8 + 12;

// A row counts as live when its Killed cell is 0. A table without that column passes killed = -1,
// so its rows are all live and the cell is never read.
bool isLive(Table& t, int32_t killed, int64_t row)
{
    return killed < 0 || t.getInt32(static_cast<uint64_t>(row), killed) == 0;
}
}  // namespace

// Turns map coordinates into the nearest node by shifting to the grid origin, rotating, scaling by
// spacing and adding 0.5 before truncation. With m_cosOverSpacing 0.1, m_sinOverSpacing 0 and
// origin 1000, x = 1026 gives 2.6 + 0.5 = 3.1, node 3. The indices are not clamped, so a point off
// the grid yields an index outside it; m_grid must be set.
void Model_Base::node_of(double x, double y, int32_t& i, int32_t& j) const
{
    const double dx = x - m_grid->originX();
    const double dy = y - m_grid->originY();
    const double c = m_grid->m_cosOverSpacing;
    const double s = m_grid->m_sinOverSpacing;
    i = truncate_index(c * dx + s * dy + 0.5);
    j = truncate_index(c * dy - s * dx + 0.5);
}

// ============================================================================
// The map
// ============================================================================

std::shared_ptr<Array_Float_2D> Model_Base::grid_get(const std::string& name)
{
    // The mutex is recursive, so a method that already holds it can call this one without blocking
    // itself.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lookup inserts an empty entry for an unknown name, and the block below fills it. Asking
    // for a grid therefore creates it, which is why callers that need to know whether it was there
    // call grid_exists first.
    auto& g = m_grids[name];
    if (!g) {
        // Before a model grid is set, a 2 by 2 array stands in so that the caller still gets a
        // usable pointer.
        const int32_t nx = m_grid ? m_grid->nodeCountX() : 2;
        const int32_t ny = m_grid ? m_grid->nodeCountY() : 2;
        g = std::make_shared<Array_Float_2D>(nx, ny);
    }
    return g;
}

// An empty name or null grid is ignored without a report. The map keeps the caller's pointer, not
// a copy, so later changes to the array also show in the stored grid.
void Model_Base::grid_set(const std::string& name, const std::shared_ptr<Array_Float_2D>& grid)
{
    if (!name.empty() && grid) m_grids[name] = grid;
}

bool Model_Base::grid_exists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_grids.count(name) != 0;
}

void Model_Base::grid_remove(const std::string& name)
{
    if (!grid_exists(name)) return;
    try {
        // Only the map's reference goes away; code that still holds the shared pointer keeps a
        // valid array.
        m_grids.erase(name);
    } catch (...) {
        std::cout << "Model_Base::grid_remove() exception" << std::endl;
    }
}

std::vector<std::string> Model_Base::grid_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    // The map is ordered, so the names come back sorted. They are copies and stay valid when grids
    // are later added or removed.
    for (const auto& kv : m_grids) names.push_back(kv.first);
    return names;
}

void Model_Base::grids_serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    buffer->putInt32(kGridsMagic);
    // The count stands ahead of the entries in the record, so null grids are left out of it
    // beforehand. Three entries with one null write a count of 2 followed by two name and array
    // pairs, which is what grids_read_entries expects.
    int32_t count = 0;
    for (const auto& kv : m_grids)
        if (kv.second) ++count;
    buffer->putInt32(count);
    for (const auto& kv : m_grids) {
        if (!kv.second) continue;
        buffer->putStdString(kv.first);
        kv.second->serialize(buffer);
    }
}

// Starts at the count, with the magic already consumed by the caller. Each finished grid goes
// straight into the map, so a false return can still leave new entries there.
bool Model_Base::grids_read_entries(const std::shared_ptr<Buffer>& buffer,
                                    std::map<std::string, std::shared_ptr<Array_Float_2D>>& grids)
{
    if (!buffer || buffer->remaining() < 4) {
        VELMORA_REPORT("Model_Base grids: record cut short");
        return false;
    }
    const int32_t count = buffer->getInt32();
    // Bounds the count by the bytes left before the loop starts. With 100 bytes remaining and at
    // least 20 per entry, a count of 5 passes and 6 is refused.
    if (count < 0 || static_cast<uint64_t>(count) > buffer->remaining() / kMinEntryBytes) {
        VELMORA_REPORT("Model_Base grids: bad grid count " + std::to_string(count));
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        // The name record must fit whole before it is read.
        const uint64_t at = buffer->position();
        // Peeks at the name's magic and length without moving the read position, so that
        // getStdString below still starts at the beginning of the record. With fewer than 8 bytes
        // left, the substitutes 0 and -1 make the test fail.
        const int32_t magic = buffer->remaining() >= 8 ? buffer->getInt32At(at) : 0;
        const int32_t n = buffer->remaining() >= 8 ? buffer->getInt32At(at + 4) : -1;
        // The order of the tests matters: n < 0 catches the short buffer first, so remaining() - 8
        // is evaluated only when at least 8 bytes are left and cannot wrap around.
        if (magic != Buffer::kStringMagic || n < 0 || static_cast<uint64_t>(n) > buffer->remaining() - 8) {
            VELMORA_REPORT("Model_Base grids: grid record " + std::to_string(k) + " cut short or damaged");
            return false;
        }
        const std::string name = buffer->getStdString();
        bool ok = false;
        auto grid = std::make_shared<Array_Float_2D>(buffer, &ok);
        if (!ok) return false;  // the array reader has reported it
        // A name that is already in the map, or that occurs twice in the buffer, ends up with the
        // grid read last.
        grids[name] = grid;
    }
    return true;
}

bool Model_Base::grids_unserialize(const std::shared_ptr<Buffer>& buffer)
{
    // The 8 bytes are the magic and the count, the least that a record without grids takes up.
    if (!buffer || buffer->remaining() < 8) return false;
    // Reading the magic also moves the position on to the count, where grids_read_entries begins.
    // The entries are merged into m_grids, so grids whose names are not in the buffer stay.
    if (buffer->getInt32() != kGridsMagic) return false;
    // Grids read before a damaged record are kept: each is whole.
    return grids_read_entries(buffer, m_grids);
}

bool Model_Base::grids_save()
{
    // A model without a folder has nowhere to write, and this counts as success so that callers
    // which return this result do not fail.
    if (!m_folderExists) return true;
    auto buffer = std::make_shared<Buffer>(20000);
    grids_serialize(buffer);
    const RootPath path = path_of("grids.data");
    return saved(VelmoraFileSystem::instance().buffer_save_file(path, buffer, true), path);
}

float Model_Base::grid_value(const std::string& name, double x, double y)
{
    int32_t i = 0;
    int32_t j = 0;
    node_of(x, y, i, j);
    // A point off the grid takes the value of the nearest edge node: with 100 nodes along x, index
    // 120 becomes 99 and -3 becomes 0. The limits come from the model grid, so the named grid must
    // be at least that large.
    i = std::min(std::max(i, 0), m_grid->nodeCountX() - 1);
    j = std::min(std::max(j, 0), m_grid->nodeCountY() - 1);
    return grid_get(name)->get(i, j);
}

// ============================================================================
// Grids from the tables
// ============================================================================

std::shared_ptr<Array_Float_2D> Model_Base::grid_CreateFromTables_array(const std::string& column, float minimum,
                                                                        float maximum)
{
    if (!geom_hasColumn(column)) {
        std::cout << "Model_Base::grid_CreateFromTables_array !col_ok" << std::endl;
        return nullptr;
    }
    auto interp = newInterpolator(false);
    int64_t added = 0;
    for (const auto& t : {m_stationTable, m_shotTable}) {
        const int32_t c = t->column_index(column, -1);
        const int32_t ce = t->column_index("Easting", -1);
        const int32_t cn = t->column_index("Northing", -1);
        // A table without coordinates adds nothing, but the other table can still supply the grid.
        if (ce < 0 || cn < 0) continue;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (!isLive(*t, k, r)) continue;
            const auto row = static_cast<uint64_t>(r);
            const double v = t->getDouble(row, c);
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is dropped as well.
            if (!(v >= minimum && v <= maximum)) continue;
            int32_t i = 0;
            int32_t j = 0;
            node_of(t->getDouble(row, ce), t->getDouble(row, cn), i, j);
            interp->add(i, j, static_cast<float>(v), 1.0f);
            ++added;
        }
    }
    // Without a single accepted value the method returns before grid_set, so a grid already stored
    // under this name stays as it was.
    if (added == 0) {
        std::cout << "Model_Base::grid_CreateFromTables_array !numok" << std::endl;
        return nullptr;
    }
    auto grid = interp->compute(5, true);
    grid_set(column, grid);
    return grid;
}

bool Model_Base::grid_CreateFromTables(const std::string& column, float minimum, float maximum, int32_t smoothing)
{
    auto grid = grid_CreateFromTables_array(column, minimum, maximum);
    if (!grid) return false;
    // The array is already in the map at this point, so the smoothing also changes the stored
    // grid. Zero or a negative smoothing leaves the interpolated values alone.
    if (smoothing > 0) grid->smooth_masked(smoothing, m_grid->array_bool("RayPath_Coverage", false));
    grid_set(column, grid);
    return true;
}

namespace {
// Adds the live rows that `accept` takes, with the weight it gives (<= 0
// skips the row); the count of rows added.
template <typename F>
int64_t addRows(Model_Base& m, Interpolator_EmptyGrid& interp, const std::shared_ptr<Table>& t,
                const std::string& column, F accept)
{
    // A missing table or column yields 0 rather than an error, so callers can add up both tables
    // and treat only a total of 0 as failure.
    if (!t) return 0;
    const int32_t c = t->column_index(column, -1);
    const int32_t ce = t->column_index("Easting", -1);
    const int32_t cn = t->column_index("Northing", -1);
    if (c < 0 || ce < 0 || cn < 0) return 0;
    const int32_t k = t->column_index("Killed", -1);
    int64_t added = 0;
    for (int64_t r = 0; r < t->row_count(); ++r) {
        if (!isLive(*t, k, r)) continue;
        const auto row = static_cast<uint64_t>(r);
        const double x = t->getDouble(row, ce);
        const double y = t->getDouble(row, cn);
        const double v = t->getDouble(row, c);
        // The callback sees the row, its position and its value, so one loop serves both the
        // selection by range and weight and the selection by polygon.
        const double w = accept(*t, row, x, y, v);
        // The negated test drops a NaN weight along with zero and negative ones.
        if (!(w > 0.0)) continue;
        int32_t i = 0;
        int32_t j = 0;
        m.node_of(x, y, i, j);
        interp.add(i, j, static_cast<float>(v), static_cast<float>(w));
        ++added;
    }
    return added;
}
}  // namespace

bool Model_Base::grid_CreateFromTables_weighted(const std::string& column, const std::string& weightColumn,
                                                float minimum, float maximum)
{
    if (!geom_hasColumn(column)) return false;
    // Makes sure that the weight column is present in the tables before its index is looked up
    // below. A later false return does not take the column away again.
    for (const auto& t : tables()) t->column_add(weightColumn, ColumnType::Double);
    auto interp = newInterpolator(true);
    int64_t added = 0;
    for (const auto& t : {m_stationTable, m_shotTable}) {
        // Looked up per table because the column may sit at a different index in each. The lambda
        // refers to this variable and is used up within the same pass of the loop.
        const int32_t cw = t->column_index(weightColumn, -1);
        added += addRows(*this, *interp, t, column, [&](Table& tt, uint64_t row, double, double, double v) {
            const double w = tt.getDouble(row, cw);
            // A zero weight makes addRows skip the row. For a range of 500 to 5000, a value of
            // 1800 with weight 2.5 is added with 2.5, while weight 0.0005 or value 6000 gives 0
            // and is left out.
            return (v >= minimum && v <= maximum && w >= 0.001) ? w : 0.0;
        });
    }
    if (added == 0) return false;
    grid_set(column, interp->compute(5, true));
    return true;
}

namespace {
// Does the work for both polygon methods; inside chooses which side of the polygon supplies the
// values, and print turns on the progress lines.
bool polygonGrid(Model_Base& m, const std::string& column, const std::shared_ptr<Polygon>& polygon, bool inside,
                 bool print)
{
    // Fewer than three points enclose no area, so the request fails before any table is read.
    if (!polygon || polygon->pointCount() < 3) return false;
    if (print) std::cout << "grid_CreateFromTables_use_outside_polygon 1" << std::endl;
    if (!m.geom_hasColumn(column)) return false;
    if (print) std::cout << "grid_CreateFromTables_use_outside_polygon 2" << std::endl;
    auto interp = Interpolator_EmptyGrid::create(m.m_grid->nodeCountX(), m.m_grid->nodeCountY(), true);
    // The coverage mask has to be set before compute runs at the end.
    interp->set_mask(m.m_grid->array_bool("RayPath_Coverage", false));
    int64_t added = 0;
    for (const auto& t : {m.m_stationTable, m.m_shotTable})
        added += addRows(m, *interp, t, column, [&](Table&, uint64_t, double x, double y, double) {
            // Comparing with the flag covers both cases: with inside false, a point outside gives
            // false == false and so weight 1. The value itself is not range-checked here.
            return polygon->isInside(x, y) == inside ? 1.0 : 0.0;
        });
    if (added == 0) return false;
    if (print) std::cout << "grid_CreateFromTables_use_outside_polygon 3" << std::endl;
    m.grid_set(column, interp->compute(5, true));
    return true;
}
}  // namespace

bool Model_Base::grid_CreateFromPoints(const std::string& column, const std::shared_ptr<Polygon>& polygon)
{
    return polygonGrid(*this, column, polygon, true, false);
}

bool Model_Base::grid_CreateFromTables_use_outside_polygon(const std::string& column,
                                                           const std::shared_ptr<Polygon>& polygon)
{
    return polygonGrid(*this, column, polygon, false, true);
}

// Works on the nodes of the given 3D grid, not of the model grid. The result goes only to the
// caller and is not entered in m_grids.
std::shared_ptr<Array_Float_2D> Model_Base::grid_CreateOnGrid3D(const std::shared_ptr<Grid3D>& grid3d,
                                                                const std::string& column, float minimum,
                                                                float maximum)
{
    if (!grid3d || !geom_hasColumn(column)) return nullptr;
    const int32_t ni = grid3d->inlineCount();
    const int32_t nc = grid3d->crosslineCount();
    if (ni < 1 || nc < 1) return nullptr;
    auto interp = Interpolator_EmptyGrid::create(ni, nc, true);
    int64_t added = 0;
    for (const auto& t : {m_stationTable, m_shotTable}) {
        const int32_t c = t->column_index(column, -1);
        const int32_t ce = t->column_index("Easting", -1);
        const int32_t cn = t->column_index("Northing", -1);
        if (ce < 0 || cn < 0) continue;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (!isLive(*t, k, r)) continue;
            const auto row = static_cast<uint64_t>(r);
            const double v = t->getDouble(row, c);
            if (!(v >= minimum && v <= maximum)) continue;
            const double x = t->getDouble(row, ce);
            const double y = t->getDouble(row, cn);
            // Rounds to the nearest inline number, then subtracts the lowest one to get an index
            // from 0. Inline 104.6 with a minimum of 100 gives 105, index 5.
            const int32_t i = truncate_index(grid3d->inline_of(x, y) + 0.5) - grid3d->m_minInline;
            const int32_t j = truncate_index(grid3d->crossline_of(x, y) + 0.5) - grid3d->m_minCrossline;
            // Rows beyond the 3D grid are skipped, not moved to its edge, and do not count as
            // added.
            if (i < 0 || i >= ni || j < 0 || j >= nc) continue;
            interp->add(i, j, static_cast<float>(v), 1.0f);
            ++added;
        }
    }
    if (added == 0) return nullptr;
    return interp->compute(5, true);
}

bool Model_Base::grid_CreateFromFile(const RootPath& file, const std::string& name)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(file, lines, false);
    // With at most one line there are no data rows: the method returns true and leaves the grids
    // and the stored minimum and maximum as they were.
    if (lines.size() < 2) return true;
    // The limits start reversed so that the first accepted value replaces both.
    m_fileGridMaximum = -1e60;
    m_fileGridMinimum = 1e60;
    auto interp = newInterpolator(true);
    // Starts at 1, so the first line of the file is never parsed.
    for (size_t k = 1; k < lines.size(); ++k) {
        std::vector<std::string> f;
        string_split(lines[k], f);
        // A line of fewer than three numbers is skipped.
        if (f.size() < 3) continue;
        double v[3];
        bool ok = true;
        for (int q = 0; q < 3 && ok; ++q) {
            const char* end = nullptr;
            v[q] = strtod_c(f[static_cast<size_t>(q)].c_str(), &end);
            // The field must be a number to its very end: "12.5m" stops at the m and an empty
            // field consumes nothing, so both fail. Infinity and NaN parse but are refused by
            // isfinite.
            ok = end != f[static_cast<size_t>(q)].c_str() && *end == '\0' && std::isfinite(v[q]);
        }
        if (!ok) continue;
        int32_t i = 0;
        int32_t j = 0;
        // The first two numbers are the position, the third is the grid value.
        node_of(v[0], v[1], i, j);
        interp->add(i, j, static_cast<float>(v[2]), 1.0f);
        m_fileGridMaximum = std::max(m_fileGridMaximum, v[2]);
        m_fileGridMinimum = std::min(m_fileGridMinimum, v[2]);
    }
    grid_set(name, interp->compute(5, true));
    return grids_save();
}

// Builds a count per node of how many limits its values break, so 0 marks a node that breaks none.
// The target is created and zeroed before the limits are checked, and stays that way when false is
// returned.
bool Model_Base::grid_CreateFromPolygons(const std::string& name,
                                         const std::vector<std::shared_ptr<Model_Base_GridInterp>>& limits)
{
    auto target = grid_get(name);
    target->fill(0.0f);
    std::vector<std::shared_ptr<Model_Base_GridInterp>> kept;
    for (const auto& l : limits) {
        if (!l || !grid_exists(l->m_name)) continue;
        // The grid is written into the caller's own limit object, which keeps sharing that array
        // after the call.
        l->m_grid = grid_get(l->m_name);
        kept.push_back(l);
    }
    if (kept.empty()) return false;
    for (const auto& l : kept)
        for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
            for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
                const float v = l->m_grid->get(i, j);
                // The bounds themselves are allowed. With limits of 500 to 3000 and 0 to 50, a
                // node holding 3500 and 60 ends at 2, and one holding 3000 and 60 ends at 1.
                if (v < l->m_minimum || v > l->m_maximum) target->set(i, j, target->get(i, j) + 1.0f);
            }
    return true;
}

// ============================================================================
// Grids into the tables
// ============================================================================

bool Model_Base::grid_CopyToTable(const std::string& name, float defaultValue, const std::shared_ptr<Table>& table,
                                  bool save)
{
    if (!table) return false;
    const int32_t ce = table->column_index("Easting", -1);
    const int32_t cn = table->column_index("Northing", -1);
    if (ce < 0 || cn < 0) return false;
    // The test must come before grid_get, which would create the grid and hide that it was
    // missing. A new grid holds defaultValue at each node.
    if (!grid_exists(name)) grid_get(name)->fill(defaultValue);
    auto grid = grid_get(name);
    const int32_t k = table->column_index("Killed", -1);
    // Every value is read first: a node below -999 (never filled, or a
    // -9999 default) must not leave a half-written column behind.
    std::vector<std::pair<uint64_t, float>> values;
    values.reserve(static_cast<size_t>(table->row_count()));
    for (int64_t r = 0; r < table->row_count(); ++r) {
        // Killed rows are neither checked nor written, so a missing node value under one does not
        // stop the copy.
        if (!isLive(*table, k, r)) continue;
        const auto row = static_cast<uint64_t>(r);
        int32_t i = 0;
        int32_t j = 0;
        node_of(table->getDouble(row, ce), table->getDouble(row, cn), i, j);
        const float v = grid->get(i, j);
        // Exactly -999 still passes; a value such as -1000 ends the copy.
        if (v < -999.0f) {
            std::cout << "Model_Base::grid_CopyToTable " << i << "  " << j << std::endl;
            VELMORA_REPORT("Model_Base::grid_CopyToTable grid " + name + " has no value at a row's node; " + name +
                           " of table " + table->m_name + " left unchanged");
            return false;
        }
        values.emplace_back(row, v);
    }
    // The column is added only now, after the check of the rows, so a refused copy does not leave
    // a new column in the table either.
    const int32_t c = table->column_add(name, ColumnType::Double);
    for (const auto& rv : values) table->putDouble(rv.first, c, rv.second);
    if (save) {
        // The table's name decides which member table is stored, so a table named "Shot" or
        // "Station" is expected to be that member. Under other names the values change in memory
        // only and the result is true.
        if (table->m_name == "Shot") return storeColumn(m_shotTable, name);
        if (table->m_name == "Station") return storeColumn(m_stationTable, name);
    }
    return true;
}

bool Model_Base::grid_CopyToTableOutsideRange(const std::string& name, float defaultValue, float minimum,
                                              float maximum, const std::shared_ptr<Table>& table, bool save)
{
    // Nothing to fill counts as success here, unlike in grid_CopyToTable, which returns false for
    // a missing table or missing coordinates.
    if (!table) return true;
    const int32_t ce = table->column_index("Easting", -1);
    const int32_t cn = table->column_index("Northing", -1);
    if (ce < 0 || cn < 0) return true;
    if (!grid_exists(name)) grid_get(name)->fill(defaultValue);
    auto grid = grid_get(name);
    const int32_t k = table->column_index("Killed", -1);
    const int32_t c = table->column_add(name, ColumnType::Double);
    int64_t written = 0;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const double v = table->getDouble(row, c);
        // Only live rows inside the range keep their value. With 500 to 3000, a live 1800 stays,
        // while a live 3500, a killed 1800 and a NaN are replaced by the grid value.
        if (isLive(*table, k, r) && v >= minimum && v <= maximum) continue;
        int32_t i = 0;
        int32_t j = 0;
        node_of(table->getDouble(row, ce), table->getDouble(row, cn), i, j);
        table->putDouble(row, c, grid->get(i, j));
        ++written;
    }
    // If no row was replaced, the store is skipped.
    if (save && written > 0) {
        if (table->m_name == "Shot") return storeColumn(m_shotTable, name);
        if (table->m_name == "Station") return storeColumn(m_stationTable, name);
    }
    return true;
}

bool Model_Base::grid_CopyToSelected(const std::string& name, const std::shared_ptr<Array_Float_2D>& grid, bool save,
                                     const std::shared_ptr<Polygon>& polygon, int32_t polygonType,
                                     const std::string& rangeColumn, int32_t rangeType, double low, double high)
{
    if (!grid) return true;
    // The selection calls come before the copying, which takes its rows from m_selectedShots and
    // m_selectedStations. They work on the model's own selection, not on a local one.
    select_polygon(polygon, polygonType);
    select_range(rangeColumn, rangeType, low, high);
    select_combine();
    auto one = [&](const std::shared_ptr<Table>& t, const std::vector<int32_t>& rows) {
        if (!t) return;
        const int32_t ce = t->column_index("Easting", -1);
        const int32_t cn = t->column_index("Northing", -1);
        if (ce < 0 || cn < 0) return;
        const int32_t c = t->column_add(name, ColumnType::Double);
        // The rows come from the selection as it stands; Killed is not tested again here.
        for (int32_t r : rows) {
            const auto row = static_cast<uint64_t>(r);
            int32_t i = 0;
            int32_t j = 0;
            node_of(t->getDouble(row, ce), t->getDouble(row, cn), i, j);
            t->putDouble(row, c, grid->get(i, j));
        }
    };
    one(m_shotTable, m_selectedShots);
    one(m_stationTable, m_selectedStations);
    return !save || geom_saveColumn(name);
}

// No interpolation from points takes place: an existing grid, or a new one filled with
// defaultValue, is copied to the selected rows. With a new grid the selected rows thus all receive
// that one value.
bool Model_Base::grid_CreateFromPointsInPolygon(const std::string& name, float defaultValue, bool save,
                                                const std::shared_ptr<Polygon>& polygon, int32_t polygonType,
                                                const std::string& rangeColumn, int32_t rangeType, double low,
                                                double high)
{
    if (!grid_exists(name)) grid_get(name)->fill(defaultValue);
    return grid_CopyToSelected(name, grid_get(name), save, polygon, polygonType, rangeColumn, rangeType, low, high);
}

bool Model_Base::grid_fillOutsideRange(const std::string& column, float minimum, float maximum, bool* stored)
{
    // Set to true at the start so that the caller can tell two false results apart: with *stored
    // true no grid could be built, with *stored false the filled column could not be stored.
    if (stored) *stored = true;
    // The grid is interpolated from in-range values alone, so the rows replaced below get values
    // drawn from their accepted neighbours. Because the grid then exists, the 0.0 default is not
    // used.
    if (!grid_CreateFromTables(column, minimum, maximum, 0)) return false;
    // If the shot table fails, the station table is not touched.
    const bool ok = grid_CopyToTableOutsideRange(column, 0.0f, minimum, maximum, m_shotTable, true) &&
                    grid_CopyToTableOutsideRange(column, 0.0f, minimum, maximum, m_stationTable, true);
    if (stored) *stored = ok;
    return ok;
}

// ============================================================================
// Column smoothing through a grid
// ============================================================================

bool Model_Base::grid_smooth(const std::string& column, double radius)
{
    return grid_smoothApply(column, nullptr, 0, radius);
}

bool Model_Base::grid_smoothApply(const std::string& column, const std::shared_ptr<Polygon>& polygon, int32_t type,
                                  double radius)
{
    bool built = false;
    // Type 1 takes the points inside the polygon, type 2 those outside. Other types, or a missing
    // polygon, fall through to the live rows of both tables.
    if (type == 1 && polygon)
        built = grid_CreateFromPoints(column, polygon);
    else if (type == 2 && polygon)
        built = grid_CreateFromTables_use_outside_polygon(column, polygon);
    else
        built = grid_CreateFromTables(column, -1e20f, 1e20f, 0);
    // Without a rebuilt grid there is nothing to smooth: an old or empty grid
    // of that name must not be written over the column.
    if (!built) return true;
    // Converts the radius from map units to nodes and adds 2: a radius of 100 at a spacing of 25
    // gives 6. The stored array is smoothed in place, so grids_save below writes the smoothed
    // values.
    grid_get(column)->smooth(static_cast<int>(radius / m_grid->nodeSpacingH() + 2));
    // The column is not written from a grid that could not be stored.
    if (!grids_save()) return false;
    // Both copies run with save off, so that the column is stored once after both tables are
    // filled.
    grid_CopyToTable(column, -9999.0f, m_shotTable, false);
    grid_CopyToTable(column, -9999.0f, m_stationTable, false);
    return geom_saveColumn(column);
}

bool Model_Base::grid_outlier(const std::string& input, const std::string& output, double radius)
{
    // The output column starts as a copy of the input, so the grid can be built under the output
    // name without changing the input column.
    if (!geom_copyColumn(input, output)) return false;
    // If no value lies in the range, the method returns true and output remains the copy of the
    // input.
    if (!grid_CreateFromTables(output, -9999.0f, 500000.0f, 0)) return true;
    auto g = grid_get(output);
    g->smooth_masked(static_cast<int>(radius / m_grid->nodeSpacingH()) + 2,
                     m_grid->array_bool("RayPath_Coverage", false));
    grid_set(output, g);
    // The column is stored once, whole, after the combination below.
    grid_CopyToTable(output, 3000.0f, m_shotTable, false);
    grid_CopyToTable(output, 3000.0f, m_stationTable, false);
    // At this point output holds the smoothed values. The combination reads them together with the
    // untouched input, using factor -1.0, and puts the result back into output, so it must run
    // after both copies.
    for (const auto& t : tables()) t->column_combine(input, output, -1.0, output);
    return geom_saveColumn(output);
}

bool Model_Base::grid_smoothAndShortWavelength(const std::string& input, const std::string& smoothed,
                                               const std::string& shortWavelength, double radius, double shift)
{
    // "Temp" serves as the working name for both a column and a grid; whatever stood in that
    // column is overwritten.
    if (!geom_copyColumn(input, "Temp")) return false;
    grid_CreateFromTables_array("Temp", -9999.0f, 500000.0f);
    auto g = grid_get("Temp");
    g->smooth_masked(static_cast<int>(radius / m_grid->nodeSpacingH()) + 2,
                     m_grid->array_bool("RayPath_Coverage", false));
    for (int32_t i = 0; i < g->length1; ++i)
        for (int32_t j = 0; j < g->length2; ++j) g->m_data[i][j] += static_cast<float>(shift);
    // The loop writes to m_data directly, so the cached minimum and maximum have to be marked as
    // out of date by hand.
    g->minmax_stale = true;
    // The same array is now stored under "Temp" and under the smoothed name, so a change through
    // one name shows under the other.
    grid_set(smoothed, g);
    // Both columns are stored below, once each.
    grid_CopyToTable(smoothed, 3000.0f, m_shotTable, false);
    grid_CopyToTable(smoothed, 3000.0f, m_stationTable, false);
    for (const auto& t : tables()) {
        t->column_combine("Temp", smoothed, -1.0, shortWavelength);
        // The smoothed column already includes the shift, so the difference is too low by that
        // amount and is raised again here. With input 1800, smoothed 1750 and shift 100, the
        // column holds 1850, the difference is -50 and the result is 50, which is 1800 - 1750.
        t->column_shift(shortWavelength, shift);
    }
    // The short wavelength column is stored only if storing the smoothed one succeeded.
    return geom_saveColumn(smoothed) && geom_saveColumn(shortWavelength);
}

}  // namespace Tarnwick
