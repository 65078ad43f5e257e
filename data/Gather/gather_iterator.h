#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class DataStore;
class Gather;
class Polygon;
class Trace;

// Walks the traces of one gather and gives, for each, its geometry in ready
// form: shot and station identities, coordinates, elevations, depths and
// corrections, the refractor layers at both ends, offset, distance, azimuth,
// midpoint, kill state and pick. Traces can be skipped by offset range and by
// a polygon around the shot, the station or the midpoint. Reads headers only.
//
// Header slots are looked up once, at construction; a header the gather lacks
// gives its default value.
class Gather_Iterator {
public:
    explicit Gather_Iterator(const std::shared_ptr<Gather>& gather);
    virtual ~Gather_Iterator() = default;

    // "Offset_Method" 1 keeps offsets inside ["MinOffset", "MaxOffset"],
    // 2 keeps those outside (the ends pass both tests).
    void setOffsetOptions(const std::shared_ptr<DataStore>& options);
    // With at least 3 vertices, "Polygon_ShotMethod", "Polygon_StationMethod"
    // and "Polygon_CdpMethod" 1 ask for inside and 2 for outside.
    void setPolygon(const std::shared_ptr<Polygon>& polygon, const std::shared_ptr<DataStore>& options);
    // Advances to the next selected trace; false at the end.
    bool next();
    // Loads the trace at the current position and tests the selection.
    void load();
    // Called on every trace after its values are loaded.
    virtual void traceLoaded() {}

    // Layers whose four slots are searched for (1 to 7; 0 has velocities
    // only, 8 and 9 are never named).
    static constexpr int32_t kLastLayer = 7;
    static constexpr int32_t kLayerSlots = 10;
    static constexpr int32_t kNoSlot = -9999;

    std::shared_ptr<Gather> m_gather;
    int32_t m_position = -1;
    std::shared_ptr<Trace> m_trace;

    // ---- slots -------------------------------------------------------------
    int32_t m_hTraceKilled = kNoSlot;
    int32_t m_hCounter = kNoSlot;
    int32_t m_hConnection = kNoSlot;
    int32_t m_hShotKilled = kNoSlot;
    int32_t m_hShotID = kNoSlot;
    int32_t m_hShotEasting = kNoSlot;
    int32_t m_hShotNorthing = kNoSlot;
    int32_t m_hShotElevation = kNoSlot;
    int32_t m_hShotDepth = kNoSlot;
    int32_t m_hShotUphole = kNoSlot;
    int32_t m_hShotLine = kNoSlot;
    int32_t m_hShotPoint = kNoSlot;
    int32_t m_hShotPointIndex = kNoSlot;
    // Delay time of layer i at i, velocity of layer i at 10 + i.
    int32_t m_hShotLayers[2 * kLayerSlots];
    int32_t m_hShotCorrectionUphole = kNoSlot;
    int32_t m_hShotCorrectionWaterBottom = kNoSlot;
    int32_t m_hStationCorrectionUphole = kNoSlot;
    int32_t m_hStationCorrectionWaterBottom = kNoSlot;
    int32_t m_hStationLine = kNoSlot;
    int32_t m_hStationPoint = kNoSlot;
    int32_t m_hStationPointIndex = kNoSlot;
    int32_t m_hStationLayers[2 * kLayerSlots];
    int32_t m_hStationKilled = kNoSlot;
    int32_t m_hStationID = kNoSlot;
    int32_t m_hStationEasting = kNoSlot;
    int32_t m_hStationNorthing = kNoSlot;
    int32_t m_hStationElevation = kNoSlot;
    int32_t m_hStationDepth = kNoSlot;
    int32_t m_hBranch = kNoSlot;
    int32_t m_hPick = kNoSlot;

    // ---- values of the current trace ------------------------------------------
    bool m_killed = false;
    bool m_traceKilled = false;
    int64_t m_counter = -9999;
    int64_t m_connection = -9999;
    int32_t m_layerCount = 0;
    bool m_shotKilled = false;
    int32_t m_shotID = -9999;
    double m_shotEasting = -9999.0;
    double m_shotNorthing = -9999.0;
    double m_shotElevation = -9999.0;
    double m_shotDepth = 0.0;
    double m_shotUphole = 0.0;
    int32_t m_shotLine = -9999;
    int32_t m_shotPoint = -9999;
    int32_t m_shotPointIndex = 1;
    double m_shotLayers[2 * kLayerSlots] = {};
    double m_shotCorrectionUphole = 0.0;
    double m_shotCorrectionWaterBottom = 0.0;
    double m_correctionSum = 0.0;
    double m_stationCorrectionUphole = 0.0;
    double m_stationCorrectionWaterBottom = 0.0;
    int32_t m_stationLine = -9999;
    int32_t m_stationPoint = -9999;
    int32_t m_stationPointIndex = 1;
    double m_stationLayers[2 * kLayerSlots] = {};
    bool m_stationKilled = false;
    int32_t m_stationID = -9999;
    double m_stationEasting = -9999.0;
    double m_stationNorthing = -9999.0;
    double m_stationElevation = -9999.0;
    double m_stationDepth = 0.0;
    int32_t m_branch = -9999;
    double m_pick = -9999.0;
    double m_dx = 0.0;
    double m_dy = 0.0;
    double m_dz = 0.0;
    double m_offset = 0.0;
    double m_distance = 0.0;
    // Radians, counter-clockwise from east.
    double m_azimuth = 0.0;
    double m_midpointEasting = 0.0;
    double m_midpointNorthing = 0.0;

    // ---- selection -------------------------------------------------------------
    bool m_keepInsideOffsets = false;
    bool m_keepOutsideOffsets = false;
    double m_minOffset = 0.0;
    double m_maxOffset = 0.0;
    std::shared_ptr<Polygon> m_polygon;
    bool m_shotInside = false;
    bool m_shotOutside = false;
    bool m_stationInside = false;
    bool m_stationOutside = false;
    bool m_midpointInside = false;
    bool m_midpointOutside = false;
    bool m_selected = false;

private:
    bool selected();
    void findLayers();
};

}  // namespace Tarnwick
