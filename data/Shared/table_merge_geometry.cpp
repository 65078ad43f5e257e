#include "data/Shared/table_merge_geometry.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

void Table_Merge_Geometry::clear()
{
    m_merged.reset();
    m_rowByKey.clear();
    m_repeats.clear();
    m_conflicts.clear();
    m_largestShift.clear();
    m_repeatedIDs = 0;
    m_ids.clear();
}

void Table_Merge_Geometry::merge(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    Table& t = *table;
    if (!m_merged) {
        m_merged = std::make_shared<Table>(t.m_name, 0);
        for (int32_t c = 0; c < t.column_count(); ++c) m_merged->column_add(t.column_name(c), t.column_type(c));
    }
    Table& m = *m_merged;
    const int32_t mergedEasting = m.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t mergedNorthing = m.column_add(Hdr::Northing, ColumnType::Double);
    const int32_t easting = t.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t northing = t.column_add(Hdr::Northing, ColumnType::Double);
    const int32_t line = t.column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t point = t.column_add(Hdr::PointNumber, ColumnType::Int64);
    const int32_t index = t.column_add(Hdr::PointIndex, ColumnType::Int64);

    // The merged columns this table also has, with its column of each.
    struct Pair {
        int32_t merged;
        int32_t source;
        int32_t type;
    };
    std::vector<Pair> pairs;
    for (int32_t c = 0; c < m.column_count(); ++c) {
        const std::string name = m.column_name(c);
        if (!t.column_exists(name)) continue;
        const int32_t type = m.column_type(c);
        pairs.push_back({c, t.column_add(name, type), type});
    }
    const int32_t mergedID = m.column_index(m.id_column_name(), -1);
    int64_t repeatedIDs = 0;

    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const Key key{t.getInt64(row, line), t.getInt64(row, point), t.getInt64(row, index)};
        const auto found = m_rowByKey.find(key);
        if (found != m_rowByKey.end()) {
            m_repeats.push_back(key);
            const auto kept = static_cast<uint64_t>(found->second);
            const double de = m.getDouble(kept, mergedEasting) - t.getDouble(row, easting);
            const double dn = m.getDouble(kept, mergedNorthing) - t.getDouble(row, northing);
            const double d = std::sqrt(de * de + dn * dn);
            if (d > kConflictDistance) {
                m_conflicts.push_back(key);
                if (m_conflicts.size() <= kPrintedConflicts)
                    std::cout << "Table_Merge_Geometry::merge  dist " << d << " line " << std::get<0>(key)
                              << " point " << std::get<1>(key) << " index " << std::get<2>(key) << std::endl;
            }
            const auto shift = m_largestShift.find(key);
            if (shift == m_largestShift.end()) m_largestShift[key] = d;
            else shift->second = std::max(shift->second, d);
            continue;
        }
        const auto g = static_cast<uint64_t>(m.addRow());
        m_rowByKey[key] = static_cast<int64_t>(g);
        for (const Pair& p : pairs) {
            if (p.type == ColumnType::Text) m.putString(g, p.merged, t.getString(row, p.source));
            else if (p.type == ColumnType::Int32 || p.type == ColumnType::Int64)
                m.putInt64(g, p.merged, t.getInt64(row, p.source));
            else m.putDouble(g, p.merged, t.getDouble(row, p.source));
        }
        if (mergedID >= 0 && !m_ids.insert(m.getInt64(g, mergedID)).second) ++repeatedIDs;
    }
    if (repeatedIDs > 0) {
        m_repeatedIDs += repeatedIDs;
        std::cout << "Table_Merge_Geometry::merge  repeated IDs " << repeatedIDs << " table " << t.m_name
                  << " repeated_total " << m_repeatedIDs << std::endl;
    }
}

}  // namespace Tarnwick
