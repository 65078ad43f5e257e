#pragma once

// The entries of a 2-D VNS profile window: one VNS node column per entry,
// taken at a shot or station position, in the order of the window's sort
// keys.

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;

struct VNSProfileWidget2D_Profile_Entry {
    // Row of the entry's shot or station in its table.
    int64_t m_row = 0;
    // The sort keys.
    double m_primary = 0.0;
    double m_secondary = 0.0;
    double m_easting = 0.0;
    double m_northing = 0.0;
    double m_elevation = 0.0;
    double m_waterDepth = 0.0;
    double m_depth = 0.0;
    // The node elevations ("NodeZ"), node 0 the highest, and one value per
    // node.
    std::shared_ptr<Array_Float_1D> m_nodeZ;
    std::shared_ptr<Array_Float_1D> m_values;
    // Written by the section display: drawn at its last paint, and where.
    bool m_drawn = false;
    int32_t m_screenX = 0;
};

struct VNSProfileWidget2D_Profile {
    std::vector<std::shared_ptr<VNSProfileWidget2D_Profile_Entry>> m_entries;
};

}  // namespace Tarnwick
