/*
 * Checks a geometry table once, in the constructor, and keeps the outcome as a text. The
 * coordinate and elevation columns are scanned first, and only if they pass is the ID column
 * searched for repeats, so the text is about one column at most.
 */
#include "data/Shared/geometryvalues.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <cmath>
#include <unordered_map>

namespace Tarnwick {

namespace {

// 0 gives an empty string, 1 gives " (and 1 more row)" and 3 gives " (and 3 more rows)".
std::string moreRows(int64_t more)
{
    if (more <= 0) return std::string();
    return " (and " + std::to_string(more) + (more == 1 ? " more row)" : " more rows)");
}

}  // namespace

GeometryValues::GeometryValues(const Table& table)
{
    // A negative row count becomes 0 here; cast directly to unsigned it would turn into an
    // enormous loop bound.
    const auto rows = static_cast<uint64_t>(std::max<int64_t>(0, table.row_count()));
    struct Kind {
        const char* column;
        double limit;
        const char* what;
    };
    const Kind kinds[] = {{Hdr::Easting, kMaxCoordinate, "coordinate"},
                          {Hdr::Northing, kMaxCoordinate, "coordinate"},
                          {Hdr::Elevation, kMaxElevation, "elevation"},
                          {Hdr::Easting_Initial, kMaxCoordinate, "coordinate"},
                          {Hdr::Northing_Initial, kMaxCoordinate, "coordinate"},
                          {Hdr::Elevation_Initial, kMaxElevation, "elevation"}};
    for (const Kind& kind : kinds) {
        const int32_t c = table.column_exists(kind.column) ? table.column_index(kind.column, -1) : -1;
        if (c < 0) continue;
        int64_t first = -1, more = 0;
        double value = 0.0;
        for (uint64_t r = 0; r < rows; ++r) {
            const double v = table.getDouble(r, c);
            // The limit itself is allowed. NaN and infinity fail the first half of the test.
            if (std::isfinite(v) && std::fabs(v) <= kind.limit) continue;
            if (first < 0) {
                first = static_cast<int64_t>(r);
                value = v;
            } else {
                ++more;
            }
        }
        if (first < 0) continue;
        m_fault = format_c("column %s row %lld holds %g, ", kind.column, static_cast<long long>(first), value) +
                  (std::isfinite(value) ? format_c("beyond %g of any %s", kind.limit, kind.what)
                                        : std::string("not a finite ") + kind.what) +
                  moreRows(more);
        // The first column with a fault ends the check.
        return;
    }
    const std::string idName = table.id_column_name();
    const int32_t id = table.column_exists(idName) ? table.column_index(idName, -1) : -1;
    if (id < 0) return;
    std::unordered_map<int64_t, int64_t> firstRow;
    firstRow.reserve(rows);
    int64_t repeat = -1, more = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t v = table.getInt64(r, id);
        // emplace keeps the row that held the ID first. For the IDs 5, 7, 5, 5 row 2 is reported
        // as repeating row 0, and row 3 adds one to `more`.
        const auto [at, added] = firstRow.emplace(v, static_cast<int64_t>(r));
        if (added) continue;
        if (repeat >= 0) {
            ++more;
            continue;
        }
        repeat = static_cast<int64_t>(r);
        m_fault = format_c("column %s row %lld repeats the ID %lld of row %lld", idName.c_str(),
                           static_cast<long long>(r), static_cast<long long>(v), static_cast<long long>(at->second));
    }
    if (repeat >= 0) m_fault += moreRows(more);
}

}  // namespace Tarnwick
