#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_1D;
class Array_I32_1D;
class Table;

// The shot and station geometry of one merge as plain arrays, with maps from
// ShotID and StationID to array index (the row of the table), so that code
// walking millions of trace rows joins each to its shot and station without
// touching table cells. The double and float arrays are the tables' own
// column arrays; the int32 arrays are copies. A column a table lacks is added
// by taking its array. Nothing changes after construction, so any number of
// threads may read at once; the mutex is for callers that change the arrays.
//
// Made over tables it may write (a tomography model's own), each side also
// holds the table's "VNS_TotalResidual" array, which the tomography sums
// into; construction sets it and the table's column to 0. Made over
// read-only tables (a merge's shot and station tables) it is the geometry
// alone: no residual is taken (those members stay null) and no cell of the
// tables changes.
class TomoInversion_Tables {
public:
    // Either table may be null: its side then has no rows.
    TomoInversion_Tables(const std::shared_ptr<Table>& shotTable, const std::shared_ptr<Table>& stationTable);
    TomoInversion_Tables(const std::shared_ptr<const Table>& shotTable,
                         const std::shared_ptr<const Table>& stationTable);
    static std::shared_ptr<TomoInversion_Tables> create(const std::shared_ptr<Table>& shotTable,
                                                        const std::shared_ptr<Table>& stationTable);
    static std::shared_ptr<TomoInversion_Tables> create(const std::shared_ptr<const Table>& shotTable,
                                                        const std::shared_ptr<const Table>& stationTable);

    std::recursive_mutex m_mutex;

    // ---- stations ---------------------------------------------------------------
    int64_t m_stationCount = 0;
    // StationID to index; an ID held by two rows maps to the later one.
    std::map<int32_t, int32_t> m_stationRow;
    std::shared_ptr<const Table> m_stationTable;
    std::shared_ptr<Array_Double_1D> m_stationEastingArray;
    std::shared_ptr<Array_Double_1D> m_stationNorthingArray;
    std::shared_ptr<Array_Float_1D> m_stationElevationArray;
    std::shared_ptr<Array_Float_1D> m_stationDepthArray;
    std::shared_ptr<Array_Float_1D> m_stationWaterDepthArray;
    std::shared_ptr<Array_I32_1D> m_stationLineNumberArray;
    std::shared_ptr<Array_I32_1D> m_stationPointNumberArray;
    std::shared_ptr<Array_I32_1D> m_stationPointIndexArray;
    std::shared_ptr<Array_I32_1D> m_stationIDArray;
    const double* m_stationEasting = nullptr;
    const double* m_stationNorthing = nullptr;
    const float* m_stationElevation = nullptr;
    const float* m_stationDepth = nullptr;
    const float* m_stationWaterDepth = nullptr;
    const int32_t* m_stationLineNumber = nullptr;
    const int32_t* m_stationPointNumber = nullptr;
    const int32_t* m_stationPointIndex = nullptr;
    const int32_t* m_stationID = nullptr;
    std::shared_ptr<Array_Float_1D> m_stationVNS_TotalResidualArray;
    float* m_stationVNS_TotalResidual = nullptr;

    // ---- shots ------------------------------------------------------------------
    int64_t m_shotCount = 0;
    std::map<int32_t, int32_t> m_shotRow;
    std::shared_ptr<const Table> m_shotTable;
    std::shared_ptr<Array_Double_1D> m_shotEastingArray;
    std::shared_ptr<Array_Double_1D> m_shotNorthingArray;
    std::shared_ptr<Array_Float_1D> m_shotElevationArray;
    std::shared_ptr<Array_Float_1D> m_shotDepthArray;
    std::shared_ptr<Array_Float_1D> m_shotUpdateTimeArray;
    std::shared_ptr<Array_Float_1D> m_shotWaterDepthArray;
    std::shared_ptr<Array_I32_1D> m_shotLineNumberArray;
    std::shared_ptr<Array_I32_1D> m_shotPointNumberArray;
    std::shared_ptr<Array_I32_1D> m_shotPointIndexArray;
    std::shared_ptr<Array_I32_1D> m_shotIDArray;
    const double* m_shotEasting = nullptr;
    const double* m_shotNorthing = nullptr;
    const float* m_shotElevation = nullptr;
    const float* m_shotDepth = nullptr;
    const float* m_shotUpdateTime = nullptr;
    const float* m_shotWaterDepth = nullptr;
    const int32_t* m_shotLineNumber = nullptr;
    const int32_t* m_shotPointNumber = nullptr;
    const int32_t* m_shotPointIndex = nullptr;
    const int32_t* m_shotID = nullptr;
    std::shared_ptr<Array_Float_1D> m_shotVNS_TotalResidualArray;
    float* m_shotVNS_TotalResidual = nullptr;

    // ---- Gauss-Seidel statics ----------------------------------------------------
    // The tables' VNS_TotalResidual as float arrays; null until taken. The
    // caller holds m_mutex.
    std::shared_ptr<Array_Float_1D> m_stationTotalResidualArray;
    std::shared_ptr<Array_Float_1D> m_shotTotalResidualArray;
    void total_residual_take();

    // The index of a merge ID, or -9999 when the side has no such ID.
    int32_t shot_row(int32_t shotID) const
    {
        const auto it = m_shotRow.find(shotID);
        return it == m_shotRow.end() ? kNoRow : it->second;
    }
    int32_t station_row(int32_t stationID) const
    {
        const auto it = m_stationRow.find(stationID);
        return it == m_stationRow.end() ? kNoRow : it->second;
    }

    static constexpr int32_t kNoRow = -9999;
};

}  // namespace Tarnwick
