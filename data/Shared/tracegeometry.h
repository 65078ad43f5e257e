#pragma once

#include <cstdint>

namespace Tarnwick {

// The shot and station of the current trace of a walk over a trace table
// joined with its geometry, and the midpoint and direction between them.
struct TraceGeometry {
    // Rows of the shot and station tables.
    int32_t m_shotRow = 0;
    int32_t m_stationRow = 0;
    int32_t m_shotLineNumber = 0;
    int32_t m_shotPointNumber = 0;
    int32_t m_shotPointIndex = 0;
    double m_shotEasting = 0.0;
    double m_shotNorthing = 0.0;
    double m_shotElevation = 0.0;
    double m_shotDepth = 0.0;
    int32_t m_stationLineNumber = 0;
    int32_t m_stationPointNumber = 0;
    int32_t m_stationPointIndex = 0;
    double m_stationEasting = 0.0;
    double m_stationNorthing = 0.0;
    double m_stationElevation = 0.0;
    double m_stationDepth = 0.0;
    double m_midpointX = 0.0;
    double m_midpointY = 0.0;
    // Station minus shot.
    double m_dx = 0.0;
    double m_dy = 0.0;
    // Radians from the easting axis.
    double m_azimuth = 0.0;
};

}  // namespace Tarnwick
