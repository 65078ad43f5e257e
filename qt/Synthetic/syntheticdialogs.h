#pragma once

class QWidget;

namespace Tarnwick {

namespace Tools_Qt {

// The synthetic-data dialogs: each collects its options and, when accepted,
// starts its own batch job; none waits for the job. This build holds their
// entry points only, which open nothing yet.
//
// Random 2-D lines in GLI3D form.
void create_synthetic_2D();
// A 3-D survey over a near surface of layers (kind 0) or of V0 + kZ (kind 1).
void create_synthetic_3D(QWidget* parent, int nearSurfaceKind);
// Simple reflectors in CMP gathers.
void create_synthetic_reflection_3D();

}  // namespace Tools_Qt

}  // namespace Tarnwick
