#pragma once

#include <memory>

namespace Tarnwick {

class DataStore;

// The option dialogs of the residual statics computation on SEG-Y files.
namespace ResidualWidgets {

// The dialog "Residual statics" on the options record: shows the record's
// values and, on OK, writes the chosen ones back (texts as typed, check
// boxes as "1"/"0", the SEG-Y files as a string list) and answers true;
// Cancel writes nothing. The SEG-Y file list always starts empty. The
// stand-alone form (`joint` false) also holds the results folder "outpath"
// and the statics name "leName" beside a help page, and its OK refuses an
// empty SEG-Y file list (the dialog stays open); the joint form opens with
// "Compute CMP term" off.
bool show_joint_dialog(const std::shared_ptr<DataStore>& options, bool joint);
// The window "Joint inversion explanation": the steps of the joint inversion
// of VNS tomography with residual statics; true when closed with OK.
bool show_joint_help();

}  // namespace ResidualWidgets

}  // namespace Tarnwick
