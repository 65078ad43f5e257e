/*
 * Lays the shot and station tables out as plain arrays with maps from ID to row. Construction
 * takes the arrays column by column and builds each map from the ID array just taken. Tables
 * passed as writable also get their residual column and its array zeroed; tables passed as const
 * skip that step. The constness of the arguments alone decides between the two, in the
 * constructors and in create alike. total_residual_take is a later, separate step that snapshots
 * the residual columns.
 */
#include "data/Job/Import/tomoinversion_tables.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <string>

namespace Tarnwick {

namespace {

// The unnamed pointer is never read: its type picks the overload, so take gets the array type that
// matches the member it fills.
std::shared_ptr<Array_Double_1D> columnArray(const Table& t, const std::string& name, const double*)
{
    return t.column_array_double(name);
}
std::shared_ptr<Array_Float_1D> columnArray(const Table& t, const std::string& name, const float*)
{
    return t.column_array_float(name);
}
std::shared_ptr<Array_I32_1D> columnArray(const Table& t, const std::string& name, const int32_t*)
{
    return t.column_array_int32(name);
}

// The column's array, added when the table lacks it, and its elements.
template <typename A, typename T>
void take(const Table& t, const std::string& name, std::shared_ptr<A>& array, const T*& data)
{
    array = columnArray(t, name, data);
    // The bare pointer points into the array, so it is good only while the shared pointer beside
    // it holds that array.
    data = array ? array->m_data : nullptr;
}

// The table's residual sum array and column, both set to 0.
void takeResidual(Table& t, std::shared_ptr<Array_Float_1D>& array, float*& data)
{
    // The cells are zeroed before the array is taken and the array is zeroed as well, so sums
    // start from 0 on both sides.
    t.column_set_float(Hdr::VNS_TotalResidual, 0.0f);
    array = t.column_array_float(Hdr::VNS_TotalResidual);
    data = array ? array->m_data : nullptr;
    if (array) array->fill(0.0f);
}

// Index by ID over the first `count` cells; the last row of an ID wins.
void fillRows(std::map<int32_t, int32_t>& rows, const int32_t* ids, int64_t count)
{
    // IDs 7, 9, 7 give 7 to row 2 and 9 to row 1. Without an ID array the map stays empty and
    // every lookup answers kNoRow.
    rows.clear();
    if (!ids) return;
    for (int64_t i = 0; i < count; ++i) rows[ids[i]] = static_cast<int32_t>(i);
}

}  // namespace

TomoInversion_Tables::TomoInversion_Tables(const std::shared_ptr<const Table>& shotTable,
                                           const std::shared_ptr<const Table>& stationTable)
    : m_stationTable(stationTable), m_shotTable(shotTable)
{
    if (const Table* t = stationTable.get()) {
        m_stationCount = t->row_count();
        take(*t, Hdr::Easting, m_stationEastingArray, m_stationEasting);
        take(*t, Hdr::Northing, m_stationNorthingArray, m_stationNorthing);
        take(*t, Hdr::Elevation, m_stationElevationArray, m_stationElevation);
        take(*t, Hdr::Depth, m_stationDepthArray, m_stationDepth);
        take(*t, Hdr::WaterDepth, m_stationWaterDepthArray, m_stationWaterDepth);
        take(*t, Hdr::LineNumber, m_stationLineNumberArray, m_stationLineNumber);
        take(*t, Hdr::PointNumber, m_stationPointNumberArray, m_stationPointNumber);
        take(*t, Hdr::PointIndex, m_stationPointIndexArray, m_stationPointIndex);
        take(*t, Hdr::StationID, m_stationIDArray, m_stationID);
        // Must follow the taking of the ID array and the row count, which it walks.
        fillRows(m_stationRow, m_stationID, m_stationCount);
    }
    if (const Table* t = shotTable.get()) {
        m_shotCount = t->row_count();
        take(*t, Hdr::Easting, m_shotEastingArray, m_shotEasting);
        take(*t, Hdr::Northing, m_shotNorthingArray, m_shotNorthing);
        take(*t, Hdr::Elevation, m_shotElevationArray, m_shotElevation);
        take(*t, Hdr::Depth, m_shotDepthArray, m_shotDepth);
        take(*t, Hdr::UpdateTime, m_shotUpdateTimeArray, m_shotUpdateTime);
        take(*t, Hdr::WaterDepth, m_shotWaterDepthArray, m_shotWaterDepth);
        take(*t, Hdr::LineNumber, m_shotLineNumberArray, m_shotLineNumber);
        take(*t, Hdr::PointNumber, m_shotPointNumberArray, m_shotPointNumber);
        take(*t, Hdr::PointIndex, m_shotPointIndexArray, m_shotPointIndex);
        take(*t, Hdr::ShotID, m_shotIDArray, m_shotID);
        fillRows(m_shotRow, m_shotID, m_shotCount);
    }
}

// The casts to const pick the other constructor, which fills the geometry; without them this one
// would delegate to itself. The residuals are taken afterwards, through the writable pointers,
// since the members keep the tables as const.
TomoInversion_Tables::TomoInversion_Tables(const std::shared_ptr<Table>& shotTable,
                                           const std::shared_ptr<Table>& stationTable)
    : TomoInversion_Tables(std::shared_ptr<const Table>(shotTable), std::shared_ptr<const Table>(stationTable))
{
    if (stationTable) takeResidual(*stationTable, m_stationVNS_TotalResidualArray, m_stationVNS_TotalResidual);
    if (shotTable) takeResidual(*shotTable, m_shotVNS_TotalResidualArray, m_shotVNS_TotalResidual);
}

void TomoInversion_Tables::total_residual_take()
{
    // The mutex is recursive, so a caller that already holds it, as the header asks, can lock it
    // again here.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Copies: the table refills its kept array on the next request, and the
    // workers of a pass must see one set of values.
    if (m_stationTable) m_stationTotalResidualArray = m_stationTable->column_array_float(Hdr::VNS_TotalResidual)->clone();
    if (m_shotTable) m_shotTotalResidualArray = m_shotTable->column_array_float(Hdr::VNS_TotalResidual)->clone();
}

// This overload zeroes the tables' residuals. A caller with writable tables who wants to keep them
// must pass pointers to const; if either argument is const, the overload below is the one that
// fits.
std::shared_ptr<TomoInversion_Tables> TomoInversion_Tables::create(const std::shared_ptr<Table>& shotTable,
                                                                   const std::shared_ptr<Table>& stationTable)
{
    return std::make_shared<TomoInversion_Tables>(shotTable, stationTable);
}

std::shared_ptr<TomoInversion_Tables> TomoInversion_Tables::create(const std::shared_ptr<const Table>& shotTable,
                                                                   const std::shared_ptr<const Table>& stationTable)
{
    return std::make_shared<TomoInversion_Tables>(shotTable, stationTable);
}

}  // namespace Tarnwick
