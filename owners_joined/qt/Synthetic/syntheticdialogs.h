#pragma once

class QWidget;

namespace Tarnwick {

namespace Tools_Qt {

// The synthetic-data dialogs: each is modal, has no parent window, collects
// its options as typed (the jobs parse and limit the numbers) and, on OK,
// starts its own batch job with every key of the form; none waits for the
// job. OK refuses, saying why and keeping the dialog open, an output folder
// that is empty or not there, and an empty output file or one whose folder
// is not there. Cancel stores nothing and starts nothing.
//
// Random 2-D lines in GLI3D form ("SyntheticExport_2D"); OK remembers the
// output folder as "synthetics_dir" of the defaults record.
void create_synthetic_2D();
// A 3-D survey ("SyntheticExport") over a near surface of layers (kind 0)
// or of V0 + kZ (kind 1, "v0kz1"); the parent is not used. Remembers the
// folder as the 2-D dialog does. "Rotate and then shift" travels in the
// record, but the job applies neither.
void create_synthetic_3D(QWidget* parent, int nearSurfaceKind);
// Simple reflectors in CMP gathers ("SyntheticReflectors"); every value is
// remembered in the child "Reflection3D" of the defaults record, which is
// also the job record.
void create_synthetic_reflection_3D();

}  // namespace Tools_Qt

}  // namespace Tarnwick
