#pragma once

// The entries of a 2-D AANS profile window: one AANS column per entry, taken
// at a shot or station position, in the order of the window's sort keys.

#include "qt/AANS/profilewidget2d_entry.h"

namespace Tarnwick {

struct AANSProfileWidget2D_Profile_Entry : ProfileWidget2D_Entry {};

struct AANSProfileWidget2D_Profile
    : ProfileWidget2D_Entries<AANSProfileWidget2D_Profile, AANSProfileWidget2D_Profile_Entry> {};

}  // namespace Tarnwick
