#pragma once

#include <memory>
#include <string>

class QString;
class QWidget;

namespace Tarnwick {

class DataStore;

// Shared helpers of the windows.
namespace Tools_Qt {

// Visits the widget and all its child widgets depth first and raises the two
// integers to the largest minimum width and minimum height met. With `print`
// each widget gives one line on standard output, "<prefix><class> min(w,h)
// max(w,h)", its children with the prefix extended by "|    ".
void dumpWidgetSizes(bool print, QWidget* widget, const std::string& prefix, int& largestMinWidth,
                     int& largestMinHeight);

// Tools and jobs run in processes of their own: the program's own executable
// is started detached, in the current folder, with exactly one argument. The
// record of each launch travels in a file of its own in the data root
// (`VelmoraAppData::executionData_SaveForLaunch`), named to the child in its
// environment, so that launches close together, from one process or several,
// never hand a child another launch's record. Both return at once; true when
// the process started. A record that cannot be saved starts nothing (false).
//
// The tool of a launch code; a given record is printed (passwords hidden) and
// saved first; without one the child reads "execution.data" as it stands.
bool launchTool(const std::string& launchCode, const std::shared_ptr<DataStore>& record);
// A batch job ("SingleCPU"): the record gets "User" (the environment's USER,
// empty when unset) and is saved. A null record starts nothing.
bool launchSingleCPU(const std::shared_ptr<DataStore>& record);

// The program that launches start; empty (the default) means the running
// executable. Tests start a stand-in.
void launchProgram_set(const QString& program);

// The contents of a tool window whose tool this build does not hold yet: the
// tool's title and a line saying so, centred in a layout of the widget.
void placeholder_fill(QWidget* widget, const QString& title);

}  // namespace Tools_Qt

}  // namespace Tarnwick
