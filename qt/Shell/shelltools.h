#pragma once

// The operations that the launcher, the main application window and the
// free tools window share: tool projects outside merges, cluster, GPU and
// network tests, the sibling application, gravity projects, merge and
// scratch-folder removal and the machine speed test. Each takes the window
// that owns the calling slot as the parent of its boxes; option dialogs have
// no parent. GUI thread only.

#include "data/Shared/dataroot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QString;
class QWidget;

namespace Tarnwick {

class DataRoot;
class DataStore;
class Table;

namespace ShellTools {

// ---- stack comparison, velocity picker and residual statics projects ---------
// The projects of every existing data root: sub-folders of
// "<root>/<folder>" ("StackCompare" or "VelocityProjects") that hold a
// "description" file; a table "Vols" with the text columns `nameColumn` and
// "VelmoraData path". Makes nothing: a root without the folder has none.
// Trace lines begin with `trace`.
std::shared_ptr<Table> projects_table(const std::string& folder, const std::string& nameColumn,
                                      const std::string& trace);
// With no project in any root, each of the two asks whether to create one
// and opens the new-project dialog only on Yes.
// `warnWhenNothingChosen`: "No project selected" when OK is pressed without a
// row (the main window's copy is silent).
void existing_stack_comparison(QWidget* parent, bool warnWhenNothingChosen);
void new_stack_comparison(QWidget* parent);
void velpicker_existing(QWidget* parent);
void velpicker_new(QWidget* parent);
// "Source" given ("SEGY" or "Models"), or an empty record for an empty source.
void volume_compare(const std::string& source);
void residual_using_segy(QWidget* parent);
void residual_newViewer();

// ---- cluster, GPU and network tests ------------------------------------------------
// An MPI test request as written into a data root.
struct MpiTest {
    DataRoot root;
    std::string process;  // "ProcessMPI"
    std::string created;  // "JobCreationDate"
};
// "<current data root>/dovrik_mpi.data": the MPI worker's parameter file.
RootPath mpi_record_path();
// After a request for the MPI worker was written into that file (`saved`) or
// could not be: this program does not start the worker, so the user is told
// that the run is not available (`Tools_Qt::tellRunNotAvailable`) and that
// `what` ("the test's parameters") are in the file for a worker started by
// hand, or could not be written to it.
void mpi_tell_not_available(const QString& what, bool saved, QWidget* parent);
// "<root>/dovrik_mpi.data" with "ProcessMPI" = `process`, "JobCreationDate"
// and, with `withPath`, "VelmoraPath"; replaces an earlier file. `written`
// (given) gets the request once it is saved.
bool mpi_test_write(const std::string& process, bool withPath, MpiTest* written = nullptr);
// The same, for a test run from a window, then `mpi_tell_not_available`.
void mpi_test_request(const std::string& process, bool withPath, MpiTest* written, QWidget* parent);
// The "Slurm options" dialog for the job "Velmora_Slurm_Test" with that
// request: OK writes the request, its copy and the script, Cancel nothing;
// `written` (given) gets the request once the dialog wrote the job.
void slurm_test(const std::string& process, bool withPath, MpiTest* written = nullptr);
// Whether the request is still the one its data root holds: the worker
// reads the file when it starts, and a later request replaces it.
bool mpi_test_current(const MpiTest& test);
// "Cannot relaunch MPI" when no job file exists; otherwise that the run is
// not available (`mpi_tell_not_available`). Nothing is started.
void mpi_restart(QWidget* parent);
void mpi_test_ok(QWidget* parent);
void gpu_check(QWidget* parent);
// "kill" into the training jobs' stop file; says whether it was written.
bool halt(QWidget* parent);
// The port label green while UDP works (and the dropouts, when any, in red),
// else red; answers whether UDP works.
bool udp_status(QLabel* portLabel, QLabel* dropoutLabel);
// Whether a file can be made in the data root (a real write: permission bits
// do not tell for every user); the label is hidden while it can, else shows
// in red that no tool or job can start.
bool dataRoot_status(QLabel* label);

// ---- the sibling application -----------------------------------------------------
// The memory proposed: the setting CardovaneMem, 16 when unset or not a
// number, limited to 1..2048.
int cardovane_memory_setting();
void cardovane_start(QWidget* parent);

// ---- gravity projects ----------------------------------------------------------------
void ftg_new(QWidget* parent);
// The chooser "Open gravity project" (data roots unfiltered); OK starts the
// gravity window on the chosen root and project, or says that none was
// chosen (the root holds none) and starts nothing.
void ftg_open(QWidget* parent);

// ---- data roots, merges and scratch folders -------------------------------------------
// Asks, then removes "<root>/Merges/<merge>"; true when it asked and removal
// was tried. No merge selected, or a name that cannot be a folder name:
// "Delete merge" / "No merge selected" and nothing is removed. A removal
// that leaves part of the merge says so in a critical "Delete merge" box,
// with why (the folder that takes no changes) and where the rest stays.
bool merge_delete(QWidget* parent, const DataRoot& root, const std::string& merge);
// The merge folders of a data root that the program opens
// (`VelmoraAppData::merge_name_accepted`), hidden ones stored before such
// names were refused included; nothing for a root without "Merges".
std::vector<std::string> merges_stored(const DataRoot& root);
// One question per data root whose "ScratchDisk" holds folders; Yes removes
// those folders (never what lies outside "ScratchDisk").
void check_zombie(QWidget* parent);
// The folder dialog "Select path"; a chosen folder becomes the setting
// "Path" and the data root. True when one was chosen.
bool select_path();

// ---- tools and layouts -------------------------------------------------------------------
// The name a launcher gives the tool of a launch code while it starts;
// empty for a code it does not name.
QString toolName(const std::string& launchCode);
// Starts the tool with an empty record, shown as starting until its window
// appears.
void tool_start(const std::string& launchCode, QWidget* parent = nullptr);
void window_layout_set(QWidget* parent, const std::string& layout);

// ---- machine speed test ---------------------------------------------------------------
// n times the sum of sin(cos(j)) over j = 1 .. 9,999,999 and of sin(log(j))
// over j = 2 .. 9,999,999; 0 for n below 1.
double math_speed_sum_sincos(int n);
double math_speed_sum_sinlog(int n);
// The "Iterations" dialog (cancel runs 1), then both sums timed on standard
// output.
void math_speed(QWidget* parent);

}  // namespace ShellTools

}  // namespace Tarnwick
