#pragma once

// What the AANS and VNS 2-D profile windows keep of each of their columns,
// and the list of them.

#include "data/Shared/array_velmora.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

// One column of a profile window, taken at a shot or station position.
struct ProfileWidget2D_Entry {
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

    // What a placeholder entry holds: two values.
    void makePlaceholder() { m_values = std::make_shared<Array_Float_1D>(2); }
};

// The entries of a window in the order of its sort keys; `Profile` is the
// window's own profile type, `Entry` its entry type.
template <class Profile, class Entry>
struct ProfileWidget2D_Entries {
    std::vector<std::shared_ptr<Entry>> m_entries;

    // A new section's profile: two placeholder entries, replaced by the
    // first reload.
    static std::shared_ptr<Profile> placeholder()
    {
        auto p = std::make_shared<Profile>();
        for (int n = 0; n < 2; ++n) {
            auto e = std::make_shared<Entry>();
            e->makePlaceholder();
            p->m_entries.push_back(e);
        }
        return p;
    }
};

}  // namespace Tarnwick
