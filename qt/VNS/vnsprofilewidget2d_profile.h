#pragma once

// The entries of a 2-D VNS profile window: one VNS node column per entry,
// taken at a shot or station position, in the order of the window's sort
// keys.

#include "qt/AANS/profilewidget2d_entry.h"

namespace Tarnwick {

struct VNSProfileWidget2D_Profile_Entry : ProfileWidget2D_Entry {
    // The node elevations ("NodeZ"), node 0 the highest, one per value.
    std::shared_ptr<Array_Float_1D> m_nodeZ;

    void makePlaceholder()
    {
        ProfileWidget2D_Entry::makePlaceholder();
        m_nodeZ = std::make_shared<Array_Float_1D>(2);
    }
};

struct VNSProfileWidget2D_Profile
    : ProfileWidget2D_Entries<VNSProfileWidget2D_Profile, VNSProfileWidget2D_Profile_Entry> {};

}  // namespace Tarnwick
