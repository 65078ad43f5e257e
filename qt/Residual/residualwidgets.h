#pragma once

#include <memory>

namespace Tarnwick {

class DataStore;

// The option dialogs of the residual statics computation on SEG-Y files.
namespace ResidualWidgets {

// The dialog "Residual statics" on the options record: shows the record's
// values and, on OK, writes the chosen ones back and answers true; Cancel
// writes nothing. The stand-alone form (`joint` false) also holds the
// results folder "outpath". This holds the results folder; the SEG-Y file
// list and the statics options join it here.
// On OK it also writes the SEG-Y file list ("fileWidget") and the header
// dictionary ("dictFile").
bool show_joint_dialog(const std::shared_ptr<DataStore>& options, bool joint);
// The window "Joint inversion explanation": the steps of the joint inversion
// of VNS tomography with residual statics; returns when it is closed.
void show_joint_help();

}  // namespace ResidualWidgets

}  // namespace Tarnwick
