#pragma once

// The entries of a 2-D AANS profile window: one AANS column per entry, taken
// at a shot or station position, in the order of the window's sort keys.

#include "data/Shared/array_velmora.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {


struct AANSProfileWidget2D_Profile_Entry {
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
    // One value per depth node, node 0 the highest.
    std::shared_ptr<Array_Float_1D> m_values;
    // Written by the section display: drawn at its last paint, and where.
    bool m_drawn = false;
    int32_t m_screenX = 0;
};

struct AANSProfileWidget2D_Profile {
    std::vector<std::shared_ptr<AANSProfileWidget2D_Profile_Entry>> m_entries;

    // A new section's profile: two placeholder entries of two values each,
    // replaced by the first reload.
    static std::shared_ptr<AANSProfileWidget2D_Profile> placeholder()
    {
        auto p = std::make_shared<AANSProfileWidget2D_Profile>();
        for (int n = 0; n < 2; ++n) {
            auto e = std::make_shared<AANSProfileWidget2D_Profile_Entry>();
            e->m_values = std::make_shared<Array_Float_1D>(2);
            p->m_entries.push_back(e);
        }
        return p;
    }
};

}  // namespace Tarnwick
