#include "data/Job/Import/tomoinversion_tables.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

namespace Tarnwick {

namespace {

template <typename A>
auto elements(const std::shared_ptr<A>& array) -> decltype(array->m_data)
{
    return array ? array->m_data : nullptr;
}

// Index by ID over the first `count` cells; the last row of an ID wins.
void fillRows(std::map<int32_t, int32_t>& rows, const int32_t* ids, int64_t count)
{
    rows.clear();
    if (!ids) return;
    for (int64_t i = 0; i < count; ++i) rows[ids[i]] = static_cast<int32_t>(i);
}

}  // namespace

TomoInversion_Tables::TomoInversion_Tables(const std::shared_ptr<Table>& shotTable,
                                           const std::shared_ptr<Table>& stationTable)
    : m_stationTable(stationTable), m_shotTable(shotTable)
{
    if (Table* t = stationTable.get()) {
        m_stationCount = t->row_count();
        m_stationEastingArray = t->column_array_double(Hdr::Easting);
        m_stationNorthingArray = t->column_array_double(Hdr::Northing);
        m_stationElevationArray = t->column_array_float(Hdr::Elevation);
        m_stationDepthArray = t->column_array_float(Hdr::Depth);
        m_stationWaterDepthArray = t->column_array_float(Hdr::WaterDepth);
        m_stationLineNumberArray = t->column_array_int32(Hdr::LineNumber);
        m_stationPointNumberArray = t->column_array_int32(Hdr::PointNumber);
        m_stationPointIndexArray = t->column_array_int32(Hdr::PointIndex);
        m_stationIDArray = t->column_array_int32(Hdr::StationID);
        m_stationEasting = elements(m_stationEastingArray);
        m_stationNorthing = elements(m_stationNorthingArray);
        m_stationElevation = elements(m_stationElevationArray);
        m_stationDepth = elements(m_stationDepthArray);
        m_stationWaterDepth = elements(m_stationWaterDepthArray);
        m_stationLineNumber = elements(m_stationLineNumberArray);
        m_stationPointNumber = elements(m_stationPointNumberArray);
        m_stationPointIndex = elements(m_stationPointIndexArray);
        m_stationID = elements(m_stationIDArray);
        fillRows(m_stationRow, m_stationID, m_stationCount);
    }
    if (Table* t = shotTable.get()) {
        m_shotCount = t->row_count();
        m_shotEastingArray = t->column_array_double(Hdr::Easting);
        m_shotNorthingArray = t->column_array_double(Hdr::Northing);
        m_shotElevationArray = t->column_array_float(Hdr::Elevation);
        m_shotDepthArray = t->column_array_float(Hdr::Depth);
        m_shotUpdateTimeArray = t->column_array_float(Hdr::UpdateTime);
        m_shotWaterDepthArray = t->column_array_float(Hdr::WaterDepth);
        m_shotLineNumberArray = t->column_array_int32(Hdr::LineNumber);
        m_shotPointNumberArray = t->column_array_int32(Hdr::PointNumber);
        m_shotPointIndexArray = t->column_array_int32(Hdr::PointIndex);
        m_shotIDArray = t->column_array_int32(Hdr::ShotID);
        m_shotEasting = elements(m_shotEastingArray);
        m_shotNorthing = elements(m_shotNorthingArray);
        m_shotElevation = elements(m_shotElevationArray);
        m_shotDepth = elements(m_shotDepthArray);
        m_shotUpdateTime = elements(m_shotUpdateTimeArray);
        m_shotWaterDepth = elements(m_shotWaterDepthArray);
        m_shotLineNumber = elements(m_shotLineNumberArray);
        m_shotPointNumber = elements(m_shotPointNumberArray);
        m_shotPointIndex = elements(m_shotPointIndexArray);
        m_shotID = elements(m_shotIDArray);
        fillRows(m_shotRow, m_shotID, m_shotCount);
    }
}

std::shared_ptr<TomoInversion_Tables> TomoInversion_Tables::create(const std::shared_ptr<Table>& shotTable,
                                                                   const std::shared_ptr<Table>& stationTable)
{
    return std::make_shared<TomoInversion_Tables>(shotTable, stationTable);
}

}  // namespace Tarnwick
