#include "data/Shared/geometryextraction.h"

#include "data/Gather/gather.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Shared/geometryextraction";
constexpr int32_t kTypeInt64 = 3;
}  // namespace

GeometryExtraction::GeometryExtraction(const std::string& name)
    : m_name(name), m_idColumn(name + "ID"), m_table(std::make_shared<Table>(name, 0)),
      m_mapID(std::make_shared<Map_Cascade_3>()), m_seen(std::make_shared<Map_Cascade_3>())
{
    m_table->column_add(m_idColumn, ColumnType::Int32);
    m_table->column_add(Hdr::LineNumber, ColumnType::Int32);
    m_table->column_add(Hdr::PointNumber, ColumnType::Int32);
    m_table->column_add(Hdr::PointIndex, ColumnType::Int32);
    m_table->column_add(Hdr::Fold, ColumnType::Int32);
    m_table->column_add(Hdr::MinOffset, ColumnType::Float);
    m_table->column_add(Hdr::MaxOffset, ColumnType::Float);
}

void GeometryExtraction::addGather(const std::shared_ptr<Gather>& gather, bool reportFold)
{
    if (!gather || !gather->headerExists(m_name, Hdr::PointNumber)) return;
    Gather& g = *gather;
    int32_t hTraceID, hSideID;
    std::vector<std::shared_ptr<GatherDictionaryEntry>> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        hTraceID = g.headerIndexAdd(Hdr::Trace, m_idColumn, kTypeInt64);
        hSideID = g.headerIndexAdd(m_name, m_idColumn, kTypeInt64);
        entries = g.m_dictionary->entriesOfTable(m_name);
    }
    const int32_t hPoint = g.headerIndex(m_name, Hdr::PointNumber);
    const int32_t hLine = g.headerIndex(m_name, Hdr::LineNumber);
    const int32_t hIndex = g.headerIndex(m_name, Hdr::PointIndex);
    const int32_t hEasting = g.headerIndex(m_name, Hdr::Easting);
    const int32_t hNorthing = g.headerIndex(m_name, Hdr::Northing);
    const int32_t hOffset = g.headerIndex(Hdr::Trace, Hdr::Offset);

    Table& t = *m_table;
    const int32_t cID = t.column_add(m_idColumn, ColumnType::Int32);
    const int32_t cLine = t.column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t cPoint = t.column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t cIndex = t.column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t cFold = t.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t cMin = t.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t cMax = t.column_add(Hdr::MaxOffset, ColumnType::Float);

    // The other headers of this side, with the column each is copied into.
    struct Copy {
        int32_t header;
        int32_t column;
        int32_t kind;  // column type code of the written value
    };
    std::vector<Copy> copies;
    for (const auto& e : entries) {
        if (!e || e->m_column == m_idColumn) continue;
        int32_t kind = ColumnType::Float;
        if (e->m_column == Hdr::Easting || e->m_column == Hdr::Northing) kind = ColumnType::Double;
        else if (e->m_valueType == 1) kind = ColumnType::Int32;
        else if (e->m_valueType == kTypeInt64) kind = ColumnType::Int64;
        copies.push_back({e->m_index, t.column_add(e->m_column, kind), kind});
    }

    const int32_t n = g.traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& trace = *g.getTrace(i, false);
        const int64_t line = hLine < 0 ? 1 : trace.getHeaderInt64(hLine);
        const int64_t point = trace.getHeaderInt64(hPoint);
        const int64_t index = hIndex < 0 ? 1 : trace.getHeaderInt64(hIndex);
        const Location here{line, point, index};
        if (here != m_previous && m_eastings.count(here)) {
            ++m_orderConflicts;
            m_inOrder = false;
        }
        m_previous = here;

        const double offset = hOffset < 0 ? 0.0 : trace.getHeader(hOffset);
        const double x = hEasting < 0 ? -9999.0 : trace.getHeader(hEasting);
        const double y = hNorthing < 0 ? -9999.0 : trace.getHeader(hNorthing);
        for (auto [map, v] : {std::pair<std::map<Location, double>*, double>{&m_eastings, x}, {&m_northings, y}}) {
            const auto found = map->find(here);
            if (found == map->end()) map->emplace(here, v);
            else if (std::fabs(found->second - v) > kPositionTolerance) ++m_positionErrors;
        }

        int32_t id;
        if (m_seen->contains(line, point, index)) {
            id = static_cast<int32_t>(m_mapID->get(line, point, index));
            const int32_t row = m_rowOfID[id];
            if (!m_minOffset.count(row)) {
                if (!m_badRowReported) VELMORA_REPORT("addGather: a known location has no row");
                m_badRowReported = true;
                continue;
            }
            m_maxOffset[row] = std::max(m_maxOffset[row], offset);
            m_minOffset[row] = std::min(m_minOffset[row], offset);
            ++m_fold[row];
        } else {
            id = m_nextID++;
            m_seen->set(line, point, index, 1);
            const auto row = static_cast<int32_t>(t.addRow());
            const auto r = static_cast<uint64_t>(row);
            m_maxOffset[row] = offset;
            m_minOffset[row] = offset;
            m_fold[row] = 1;
            m_rowOfID[id] = row;
            t.putInt32(r, cID, id);
            t.putInt32(r, cLine, static_cast<int32_t>(line));
            t.putInt32(r, cPoint, static_cast<int32_t>(point));
            t.putInt32(r, cIndex, static_cast<int32_t>(index));
            t.putInt32(r, cFold, 1);
            t.putFloat(r, cMin, static_cast<float>(offset));
            t.putFloat(r, cMax, static_cast<float>(offset));
            for (const Copy& c : copies) {
                const double v = trace.getHeader(c.header);
                if (c.kind == ColumnType::Int32) t.putInt32(r, c.column, Trace::nearestInt32(v));
                else if (c.kind == ColumnType::Int64) t.putInt64(r, c.column, Trace::nearestInt64(v));
                else if (c.kind == ColumnType::Double) t.putDouble(r, c.column, v);
                else t.putFloat(r, c.column, static_cast<float>(v));
            }
            m_mapID->set(line, point, index, id);
        }
        trace.setHeaderInt64(hTraceID, id);
        trace.setHeaderInt64(hSideID, id);
    }

    if (reportFold && t.row_count() > 0) {
        const auto fold = t.column_range(Hdr::Fold, false);
        std::cout << "GeometryExtraction::addGather " << " min fold " << (fold ? fold->min : 0.0) << " max fold "
                  << (fold ? fold->max : 0.0) << std::endl;
    }
}

void GeometryExtraction::finalize()
{
    Table& t = *m_table;
    const int32_t cFold = t.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t cMin = t.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t cMax = t.column_add(Hdr::MaxOffset, ColumnType::Float);
    bool reported = false;
    for (int64_t i = 0; i < t.row_count(); ++i) {
        const auto row = static_cast<int32_t>(i);
        if (!m_minOffset.count(row)) {
            if (!reported) VELMORA_REPORT("bad row");
            reported = true;
            continue;
        }
        const auto r = static_cast<uint64_t>(i);
        t.putInt32(r, cFold, m_fold[row]);
        t.putFloat(r, cMin, static_cast<float>(m_minOffset[row]));
        t.putFloat(r, cMax, static_cast<float>(m_maxOffset[row]));
    }
}

}  // namespace Tarnwick
