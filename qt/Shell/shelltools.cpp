/*
 * Carries out the actions of the shell windows: asks the user for what a tool needs, checks the
 * answers and hands a DataStore of parameters to Tools_Qt::launchTool. Existing stack and velocity
 * projects are found by scanning the data roots, and a chosen one travels as its name together
 * with its root. An MPI test is a request file in the current data root plus an MpiTest kept by
 * the caller, and the two are compared when a success is reported. The current root, the list of
 * roots and the defaults come from the shared VelmoraAppData, so a root changed by `select_path`
 * counts for the calls that follow.
 */
#include "qt/Shell/shelltools.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Gravity/gravityprojectwindow.h"
#include "qt/Residual/residualwidgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

namespace Tarnwick::ShellTools {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
// Fetched at each call, so that a root changed while the program runs is used by the next project.
std::string currentRoot() { return VelmoraAppData::instance().velmoraPath().text(); }

// The values are text only. Flags such as "new" are added to the finished record with
// `value_set_bool`.
std::shared_ptr<DataStore> record(std::initializer_list<std::pair<const char*, std::string>> values)
{
    auto r = std::make_shared<DataStore>();
    for (const auto& [key, value] : values) r->value_set(key, value);
    return r;
}

// Why a removal of `folder` left part of it: the first folder of what is
// left (itself included) that holds entries and takes no changes, else how
// many entries stay in it. Links are not followed.
std::string removalLeft(const RootPath& folder, int depth = 0)
{
    // Bounds the recursion. A folder at depth 64 is still checked itself, but its subfolders are
    // only counted as entries.
    constexpr int kMaxDepth = 64;
    std::vector<std::string> names;
    fs().dir_entries(folder, names);
    // Empty text means that no reason was found here, and the caller goes on with the next entry.
    // An empty folder that stayed is counted as an entry of its parent.
    if (names.empty()) return std::string();
    // Asked before the children are looked at: entries cannot be removed from a folder that takes
    // no changes, so this is the nearest cause.
    if (!fs().file_writable(folder)) return fs().failure_reason(folder);
    for (const std::string& name : names) {
        const RootPath child = folder.child(name);
        if (depth >= kMaxDepth || fs().link_at(child) || !fs().dir_exists(child)) continue;
        // Depth first, and the first reason found wins. If only a/b/c.txt is left and both folders
        // are writable, the text names b with "1 entry" and "c.txt", not a.
        const std::string why = removalLeft(child, depth + 1);
        if (!why.empty()) return why;
    }
    return std::to_string(names.size()) + (names.size() == 1 ? " entry" : " entries") + " could not be removed from " +
           folder.text() + " (\"" + name_printable(names.front()) + "\" among them)";
}

// A project name that is to become a folder: refused under the dialog's
// title unless it is one path component.
bool nameAccepted(QWidget* parent, const QString& title, const std::string& name)
{
    if (path_name_valid(name)) return true;
    AskUser::instance().message(parent, title,
                                QStringLiteral("The name \"%1\" cannot be used as a folder name")
                                    .arg(QString::fromStdString(name_printable(name))));
    return false;
}

// The chosen row of the projects table, -1 when cancelled, -2 when OK was
// pressed without a row.
int chooseRow(const std::shared_ptr<Table>& table, const QString& title)
{
    auto* view = new SimpleTableView();
    view->setTable(table);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->resizeColumnsToContents();
    view->resizeRowsToContents();
    WidgetDialog dialog(nullptr, title, view);
    dialog.exec();
    if (!dialog.m_accepted) return -1;
    // The view makes its first cell current when it takes the focus: only a
    // selected row counts as chosen.
    const bool selected = view->selectionModel() && view->selectionModel()->hasSelection();
    // A missing selection becomes -1 here and is turned into -2 by the return below, since a
    // cancel has already left with -1. Callers test for a negative row when there is nothing to
    // open, and for -2 alone when they want to say so.
    const int row = selected ? view->currentRow() : -1;
    return row >= 0 && row < table->row_count() ? row : -2;
}

// In place of the chooser when no data root holds a project of the kind
// (`what`, as in "RMS velocity project"): true when the user wants a new one.
bool createWhenNone(QWidget* parent, const QString& title, const QString& what)
{
    return AskUser::instance().question(
        parent, title, QStringLiteral("No %1 exists yet in the data roots. Create a new one?").arg(what));
}

// The row must lie in the table: a negative result of `chooseRow` has to be ruled out before the
// call, or the cast would turn it into a huge index.
std::string cell(const std::shared_ptr<Table>& table, int row, int column)
{
    return table->getString(static_cast<uint64_t>(row), column);
}

}  // namespace

// ---- projects --------------------------------------------------------------------------

std::shared_ptr<Table> projects_table(const std::string& folder, const std::string& nameColumn,
                                      const std::string& trace)
{
    // The name column is added first and the root second. The callers read the chosen row by these
    // positions, 0 and 1, so the order of the two must stay.
    auto table = std::make_shared<Table>("Vols", 0);
    const int32_t nameIndex = table->column_add(nameColumn, ColumnType::Text);
    const int32_t rootIndex = table->column_add("VelmoraData path", ColumnType::Text);
    // Goes through all listed roots, not just the current one. A project name found in two roots
    // gives two rows, told apart by the root column.
    for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
        std::cout << trace << " velmoraDataPath " << root << std::endl;
        // A root that went away is not made again.
        const RootPath base = VelmoraAppData::data_root(root).path();
        if (!fs().dir_exists(base)) continue;
        const RootPath projects = base.child(folder);
        std::cout << trace << " volume_path " << projects.text() << std::endl;
        // Listing makes nothing: a root without the folder lists no project;
        // the tool makes it with its first project.
        std::vector<std::string> names;
        fs().dir_list(projects, names);
        for (const std::string& s : names) {
            const RootPath full = projects.child(s);
            const RootPath desc = full.child("description");
            std::cout << trace << " s " << s << std::endl;
            std::cout << trace << " full " << full.text() << std::endl;
            std::cout << trace << " desc " << desc.text() << std::endl;
            // The file "description" is what makes a folder a project; a folder without it is
            // passed over.
            if (!fs().file_exists(desc)) continue;
            const auto row = static_cast<uint64_t>(table->addRow());
            table->putString(row, nameIndex, s);
            // Stores the root as the list spells it. This text is later sent to the tool as the
            // project's root.
            table->putString(row, rootIndex, root);
        }
    }
    // With nothing found the table is empty but not null, so callers can ask for `row_count`
    // directly.
    return table;
}

// Without a project in the roots, the offer to create one replaces the chooser. Otherwise the name
// goes to the tool with the root it was found in, so a project outside the current root can be
// opened too.
void existing_stack_comparison(QWidget* parent, bool warnWhenNothingChosen)
{
    const QString title = QStringLiteral("Select existing stack comparison project");
    auto table = projects_table("StackCompare", "Volume project name", "existing_stack_comparison");
    if (table->row_count() == 0) {
        if (createWhenNone(parent, title, QStringLiteral("stack comparison project"))) new_stack_comparison(parent);
        return;
    }
    const int row = chooseRow(table, title);
    // Only OK without a row is worth a message. A cancel gives -1 and ends silently at the next
    // test.
    if (row == -2 && warnWhenNothingChosen)
        AskUser::instance().message(parent, QString(), QStringLiteral("No project selected"));
    if (row < 0) return;
    Tools_Qt::launchTool("LCStackCompareWidget",
                         record({{"Volume", cell(table, row, 0)}, {Hdr::VelmoraPath, cell(table, row, 1)}}));
}

void new_stack_comparison(QWidget* parent)
{
    const QString title = QStringLiteral("New stack compare project");
    bool ok = false;
    const QString name = AskUser::instance().text(parent, title, QStringLiteral("Name of the new stack comparison project"),
                                                  QString(), &ok);
    // A name of fewer than two characters ends the action without a message, just as a cancel
    // does: "A" is dropped, "A1" goes on to the folder name check.
    if (!ok || name.size() < 2) return;
    if (!nameAccepted(parent, title, name.toStdString())) return;
    // Only the name and the current root are passed on; this function makes no folder itself.
    Tools_Qt::launchTool("LCStackCompareWidget",
                         record({{"Volume", name.toStdString()}, {Hdr::VelmoraPath, currentRoot()}}));
}

// Takes the same path as `existing_stack_comparison`, except that OK without a selected row ends
// as quietly as a cancel.
void velpicker_existing(QWidget* parent)
{
    auto table = projects_table("VelocityProjects", "Velocity project name", "velpicker_existing");
    if (table->row_count() == 0) {
        if (createWhenNone(parent, QStringLiteral("RMS velocity picker - select project"),
                           QStringLiteral("RMS velocity project")))
            velpicker_new(parent);
        return;
    }
    const int row = chooseRow(table, QStringLiteral("Select existing velocity analysis project"));
    if (row < 0) return;
    auto r = record({{"Velocity_Name", cell(table, row, 0)}, {Hdr::VelmoraPath, cell(table, row, 1)}});
    // Tells the picker to open a stored project. `velpicker_new` starts the same tool with this
    // flag true and adds the two file paths.
    r->value_set_bool("new", false);
    Tools_Qt::launchTool("LCVelPickerWidget", r);
}

// Collects the name and the two file paths in one dialog. The parent is left unnamed because it is
// not used: the dialog is made without one.
void velpicker_new(QWidget*)
{
    const QString title = QStringLiteral("New velocity analysis project");
    auto* grid = new GridLayoutWidget(3, 3);
    const QString nameField = QStringLiteral("Velocity project name");
    QLineEdit* name = grid->addLabeledLineEdit(nameField, QString(), 0);
    name->setObjectName("Velocity_Name");
    // A name that cannot be the project's folder is refused on OK, the
    // dialog kept open with what was typed.
    new DialogAcceptCheck(name, [name, nameField](QWidget* dialog) {
        // Caught before the folder name check, so that the user reads that the field is empty and
        // not that the name is unfit.
        if (name->text().isEmpty())
            return refuseField(dialog, nameField, QStringLiteral("\"%1\" is empty: type the name of the new project.")
                                                      .arg(nameField));
        return Tools_Qt::pathNameAccepted(dialog, nameField, name->text());
    });
    auto* segy = new FileSelectorWidget_Grid(grid, 1, QStringLiteral("SEGY file"), true);
    // Makes the selector a child of the grid, so by Qt's ownership rule it is deleted together
    // with the grid. The same holds for the dictionary selector below.
    segy->setParent(grid);
    segy->m_lePath->setObjectName("segy");
    auto* dict = new FileSelectorWidget_Grid(grid, 2, QStringLiteral("Dictionary file"), true);
    dict->setParent(grid);
    dict->m_lePath->setObjectName("dict");
    WidgetDialog dialog(nullptr, title, grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The fields are read while `dialog` is still in scope, because the grid that holds them was
    // handed to it.
    const std::string projectName = name->text().toStdString();
    auto r = record({{"Velocity_Name", projectName},
                     {"segy", segy->text().toStdString()},
                     {"dict", dict->text().toStdString()},
                     {Hdr::VelmoraPath, currentRoot()}});
    r->value_set_bool("new", true);
    Tools_Qt::launchTool("LCVelPickerWidget", r);
}

// An empty source leaves the key "Source" out of the record altogether instead of sending it with
// empty text.
void volume_compare(const std::string& source)
{
    Tools_Qt::launchTool("LCVelocityCompareWidget",
                         source.empty() ? std::make_shared<DataStore>() : record({{"Source", source}}));
}

void residual_using_segy(QWidget* parent)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    auto options = appData.defaults_get()->tree_get("residstatics");
    // A cancel leaves before the class name is set, so neither a job start nor a save of the
    // defaults follows.
    if (!ResidualWidgets::show_joint_dialog(options, false)) return;
    // Has to be in the options before they are handed to the job start in the next step.
    options->value_set(Hdr::ClassName, "ResidualStatics_Segy");
    Tools_Qt::launchSingleCPU(options, parent);
    // The job carries the options; a failed save of them is told once.
    saveDefaults(parent);
}

void residual_newViewer() { tool_start("LCResidualSolutionWidget"); }

// ---- cluster, GPU and network tests ----------------------------------------------------------

namespace {

// The request of an MPI test, and what identifies it.
std::shared_ptr<DataStore> mpi_test_record(const std::string& process, bool withPath, MpiTest& test)
{
    // Fills the caller's `test` and the record from the same time stamp, so that
    // `mpi_test_current` can later compare the two texts for equality. The root is noted as well,
    // because the current root may be another one by then.
    test = MpiTest{VelmoraAppData::instance().velmoraPath(), process, timestamp_string()};
    auto r = record({{"ProcessMPI", process}, {"JobCreationDate", test.created}});
    // The root goes into the record only on request, while `test.root` is filled in both cases.
    if (withPath) r->value_set(Hdr::VelmoraPath, test.root.text());
    return r;
}

}  // namespace

bool mpi_test_write(const std::string& process, bool withPath, MpiTest* written)
{
    MpiTest test;
    // On a failed save `written` stays as it was, so a test the caller was already waiting for is
    // not replaced by one that never reached the file. `written` may be null.
    if (!fs().dataStore_save(mpi_record_path(), mpi_test_record(process, withPath, test)))
        return false;
    if (written) *written = test;
    return true;
}

// There is one such file for each data root, so a new request takes the place of the one before.
// The path follows the current root at the time of the call.
RootPath mpi_record_path() { return VelmoraAppData::instance().velmoraPath().path().child("dovrik_mpi.data"); }

// `what` must be a plural phrase, since "are in" or "could not be written to" follows it: "the
// test's parameters are in", then the path of the file. `saved` selects between the two.
void mpi_tell_not_available(const QString& what, bool saved, QWidget* parent)
{
    Tools_Qt::tellRunNotAvailable(
        QStringLiteral("this program does not start the MPI worker Dovrik_MPI; %1 %2 %3")
            .arg(what, saved ? QStringLiteral("are in") : QStringLiteral("could not be written to"),
                 QString::fromStdString(mpi_record_path().text())),
        parent);
}

void mpi_test_request(const std::string& process, bool withPath, MpiTest* written, QWidget* parent)
{
    // The request is written while the arguments are evaluated, so its outcome is known before the
    // message is put together.
    mpi_tell_not_available(QStringLiteral("the test's parameters"), mpi_test_write(process, withPath, written), parent);
}

void slurm_test(const std::string& process, bool withPath, MpiTest* written)
{
    // The request is written with the script, by OK: a cancelled dialog
    // writes nothing.
    MpiTest test;
    // The record is built before the dialog is shown, so its time stamp is that of the opening and
    // not of OK. The same call fills `test`.
    auto* panel = new SlurmJobPrepWidget("Velmora_Slurm_Test", mpi_test_record(process, withPath, test));
    WidgetDialog dialog(nullptr, QStringLiteral("Slurm options"), panel);
    dialog.exec();
    // The order of the three conditions matters. The script is prepared only after OK, and
    // `written` is tested last: tested first, a null pointer would keep the script from being
    // written at all.
    if (dialog.m_accepted && panel->prep_slurm() && written) *written = test;
}

bool mpi_test_current(const MpiTest& test)
{
    // A default-made MpiTest has an empty process and therefore matches no file.
    if (!test.root.valid() || test.process.empty()) return false;
    // Reads from the root noted with the request and not through `mpi_record_path`, which would
    // look in the wrong folder once the user has changed the data root.
    const std::shared_ptr<DataStore> file = fs().dataStore_read(test.root.path().child("dovrik_mpi.data"));
    // The process alone would not do: a second request for the same test has the same process and
    // is told apart by its stamp. A missing key reads as empty text and cannot equal the process,
    // which is not empty here.
    return file && file->value_get("ProcessMPI", "") == test.process &&
           file->value_get("JobCreationDate", "") == test.created;
}

void mpi_restart(QWidget* parent)
{
    if (!fs().file_exists(mpi_record_path())) {
        AskUser::instance().message(parent, QStringLiteral("Cannot relaunch MPI"),
                                    QStringLiteral("No prior MPI job file exists"));
        return;
    }
    // Nothing is written here. The file was just found, so `saved` is passed as true and the
    // message points to what it already holds.
    mpi_tell_not_available(QStringLiteral("the most recent job's parameters"), true, parent);
}

void mpi_test_ok(QWidget* parent)
{
    AskUser::instance().message(parent, QStringLiteral("MPI OK"), QStringLiteral("MPI Test succeeded"));
}

// The result is only shown; nothing is switched to the CPU here.
void gpu_check(QWidget* parent)
{
    const bool ok = TorchServices::cuda_test();
    AskUser::instance().message(parent, QStringLiteral("CUDA check"),
                                ok ? QStringLiteral("GPU/Cuda OK") : QStringLiteral("GPU/Cuda failed - will run on CPU"));
}

// True means that the stop file was written, not that the jobs have ended: they save their models
// and end in their own time.
bool halt(QWidget* parent)
{
    const QString title = QStringLiteral("Halt all training");
    const RootPath stop = TorchServices::stop_file_path();
    if (fs().text_save(stop, {"kill"})) {
        AskUser::instance().message(parent, title,
                                    QStringLiteral("The training jobs of this data root were asked to stop: each "
                                                   "saves its model and ends."));
        return true;
    }
    // An invalid path is sorted out first, as it has neither a text to show nor a folder whose
    // failure could be explained.
    const QString why = !stop.valid()
                            ? QStringLiteral("no data root holds the stop file")
                            : QString::fromStdString("the stop file " + stop.text() +
                                                     " could not be written: " + fs().failure_reason(stop));
    AskUser::instance().critical(parent, title, why + QStringLiteral("; no training was asked to stop."));
    return false;
}

// Refreshes both labels and returns whether the port is open. `portLabel` must not be null; it is
// used without a test.
bool udp_status(QLabel* portLabel, QLabel* dropoutLabel)
{
    // Cleared on each call, so that an old count does not stay when the port is closed or no
    // dropouts are counted.
    label_setText_red(dropoutLabel, QString());
    // Read once into a local, so that the text shown and the value returned agree even if the flag
    // changes in between.
    const bool ok = IPC_Sender::instance()->m_udpOk.load();
    if (ok) {
        portLabel->setText(QStringLiteral("<font color=darkgreen>Port 45454 open for UDP communication. </font>"));
        const int64_t dropouts = IPC_Receiver::instance()->m_dropouts;
        if (dropouts > 0) label_setText_red(dropoutLabel, QString::number(dropouts) + QStringLiteral(" dropouts"));
    } else {
        label_setText_red(portLabel, QStringLiteral("Port 45454 NOT open for UDP communication"));
    }
    return ok;
}

bool dataRoot_status(QLabel* label)
{
    const DataRoot dataRoot = VelmoraAppData::instance().velmoraPath();
    // Kept plain here and escaped only for the label, so that a folder name with "<" or "&" in it
    // is not taken for markup.
    const QString root = QString::fromStdString(dataRoot.text());
    // Asked of the folder itself (its permission, an immutable flag, a
    // read-only volume): a look writes nothing there.
    const bool writable = VelmoraFileSystem::instance().file_writable(dataRoot.path());
    // The label may be null for a caller that wants only the answer, which is why the folder is
    // asked before this test.
    if (!label) return writable;
    label->setVisible(!writable);
    if (writable) label->clear();
    else
        label_setText_red(label, QStringLiteral("The VelmoraData folder %1 cannot be written: no tool or job can start")
                                     .arg(root.toHtmlEscaped()));
    return writable;
}

// ---- the sibling application ------------------------------------------------------------------

int cardovane_memory_setting()
{
    bool ok = false;
    const int stored = QSettings().value(QStringLiteral("CardovaneMem")).toInt(&ok);
    // A missing or non-numeric setting gives 16. A stored number is held to the range 1 to 2048,
    // so 0 becomes 1 and 5000 becomes 2048.
    return std::clamp(ok ? stored : 16, 1, 2048);
}

void cardovane_start(QWidget* parent)
{
    bool ok = false;
    // The dialog allows 1 to 1024, less than the setting may hold, so a stored 2048 is offered as
    // 1024 to keep the start value within the limits.
    const int n = AskUser::instance().integerInRange(parent, QStringLiteral("Memory allocation"),
                                                     QStringLiteral("How much memory should be allocated (GB)"),
                                                     std::min(cardovane_memory_setting(), 1024), 1, 1024, &ok);
    if (!ok) return;
    {
        // Stored before java and the jar are looked for, so the choice is kept even when the start
        // fails. `sync` writes it out at once.
        QSettings settings;
        settings.setValue(QStringLiteral("CardovaneMem"), n);
        settings.sync();
    }
    const QString appPath = QCoreApplication::applicationDirPath();
    // Beside the program, outside every data root.
    const QString jar = QDir(appPath).filePath(QStringLiteral("Cardovane.jar"));
    // Largest and initial heap get the same size: 16 gives -Xmx16G and -Xms16G, so java asks for
    // the whole amount at its start. As a list, the arguments need no quoting when the path of the
    // jar contains spaces.
    const QStringList arguments = {QStringLiteral("-Xmx%1G").arg(n), QStringLiteral("-Xms%1G").arg(n),
                                   QStringLiteral("-jar"), jar};
    std::cout << "CardovanePPWidget::cardovane() " << " app_path " << appPath.toStdString() << " cardovane_path "
              << jar.toStdString() << std::endl;
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    // Both requirements are checked before anything is said, so the user learns of a missing java
    // and a missing jar in one message.
    QStringList missing;
    if (java.isEmpty()) missing << QStringLiteral("The program \"java\" was not found");
    if (!fs().plain_file_at(VelmoraAppData::root_path_of(appPath.toStdString()).child("Cardovane.jar")))
        missing << jar + QStringLiteral(" does not exist");
    if (!missing.isEmpty()) {
        AskUser::instance().message(parent, QStringLiteral("Cannot start Cardovane"), missing.join('\n'));
        return;
    }
    // The started process is independent and goes on when this program ends. Success tells only
    // that java was started, not that it could run the jar.
    if (!QProcess::startDetached(java, arguments, QString()))
        AskUser::instance().message(parent, QStringLiteral("Cannot start Cardovane"),
                                    QStringLiteral("The program \"java\" did not start"));
}

// ---- gravity projects ---------------------------------------------------------------------------

void ftg_new(QWidget* parent)
{
    const QString title = QStringLiteral("Create new gravity project");
    NewGravityProject chosen;
    if (!askNewGravityProject(nullptr, chosen)) return;
    // These are references into `chosen`, which therefore has to stay in scope until the launch at
    // the end.
    const std::string& root = chosen.root;
    const std::string& projectName = chosen.name;
    std::cout << "CardovanePPWidget::ftg_new() a" << std::endl;
    // Unlike stack and velocity projects, a gravity project is set up here before its tool starts,
    // and the tool then receives just the root and the name.
    GravityProject project(VelmoraAppData::data_root(root), projectName);
    std::cout << "CardovanePPWidget::ftg_new() b" << std::endl;
    if (!project.valid()) {
        AskUser::instance().message(parent, title, QStringLiteral("The gravity project could not be created"));
        return;
    }
    project.m_description->value_set("Units", chosen.units);
    const bool described = project.description_save();
    // The window opens the project from its description: start it only when
    // that was saved with the units chosen.
    bool read = false;
    auto saved = fs().dataStore_read(project.m_descriptionPath, &read);
    // The order of the tests matters: `saved` is dereferenced only after `read` has confirmed that
    // the file was read. Comparing the units also catches a save that reported success but left
    // other content.
    if (!described || !read || saved->value_get("Units", "") != chosen.units) {
        AskUser::instance().message(parent, title, QStringLiteral("The project description could not be saved"));
        return;
    }
    Tools_Qt::launchTool("LCGravityProjectWidget", record({{Hdr::VelmoraPath, root}, {"Name", projectName}}));
}

void ftg_open(QWidget* parent)
{
    auto* chooser = new GravityWidget_SelectProject();
    WidgetDialog dialog(nullptr, QStringLiteral("Open gravity project"), chooser);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Root and project are read as a pair, since the tool needs both to find the project.
    const QString root = chooser->m_comboPath->currentText();
    const QString project = chooser->m_comboProject->currentText();
    // A data root without projects offers none: said here rather than by a
    // window started for nothing.
    if (project.isEmpty()) {
        AskUser::instance().message(parent, QStringLiteral("Open gravity project"),
                                    QStringLiteral("No gravity project was chosen: the data root \"%1\" holds none "
                                                   "yet. Make one with \"Create a new FTG project\".")
                                        .arg(root));
        return;
    }
    Tools_Qt::launchTool("LCGravityProjectWidget",
                         record({{Hdr::VelmoraPath, root.toStdString()}, {"Name", project.toStdString()}}));
}

// ---- data roots, merges and scratch folders ------------------------------------------------------

std::vector<std::string> merges_stored(const DataRoot& root)
{
    std::vector<std::string> names, kept;
    // Without a valid merges folder the result is an empty list; the caller gets no separate sign
    // of it.
    const RootPath merges = VelmoraAppData::merges_path_existing(root);
    if (!merges.valid()) return kept;
    fs().dir_list(merges, names, true);
    // Names that do not pass as merge names are dropped, so that stray folders are not offered as
    // merges. The order of the listing is kept.
    for (const std::string& name : names)
        if (VelmoraAppData::merge_name_accepted(root, name)) kept.push_back(name);
    return kept;
}

// True means that the user agreed and the removal was tried, even if part of the merge is left, so
// a list of merges is out of date after it. False means that nothing was touched: no usable name,
// a refusal by the user, or a folder that cannot be reached.
bool merge_delete(QWidget* parent, const DataRoot& root, const std::string& merge)
{
    const QString title = QStringLiteral("Delete merge");
    // Checked before the name is made part of a path: something that is not a single path
    // component must not reach the removal.
    if (!root.valid() || !path_name_valid(merge)) {
        AskUser::instance().message(parent, title, QStringLiteral("No merge selected"));
        return false;
    }
    const QString m = QString::fromStdString(merge);
    const QString text = "Are you sure you want to delete " + m + "? Action cannot be undone. \n\n" +
                         "Be sure to close all windows and halt all batch jobs using " + m +
                         " before continuing\n\n" + "This will fail if you do not have adequate permissions";
    if (!AskUser::instance().question(parent, title, text)) return false;
    const RootPath merges = VelmoraAppData::merges_path_existing(root);
    // Worked out after the question, so it reflects the state at the time of the answer. An
    // invalid merges folder gives an invalid RootPath, which the next test catches.
    const RootPath folder = merges.valid() ? VelmoraAppData::merge_path_get(root, merge) : RootPath();
    if (!folder.valid()) {
        AskUser::instance().message(parent, title, QStringLiteral("The merge ") + m + QStringLiteral(" cannot be reached"));
        return false;
    }
    std::cout << "BasicVelmoraAppWidget::merge_delete() " << folder.text() << std::endl;
    // A failed removal counts only if the folder is still there. If it has gone in the meantime,
    // the aim is reached and nothing is said.
    if (!fs().dir_remove_within(merges, folder) && fs().dir_exists(folder)) {
        const std::string why = removalLeft(folder);
        // `why` is empty when the merge folder was emptied but stayed itself; a general wording
        // then takes its place.
        AskUser::instance().critical(
            parent, title,
            QStringLiteral("The merge %1 could only partly be deleted: %2.\nWhat is left stays in %3.")
                .arg(m, QString::fromStdString(why.empty() ? std::string("it could not be removed") : why),
                     QString::fromStdString(folder.text())));
    }
    return true;
}

// Each root with leftovers gets its own question, and a "no" goes on to the next root instead of
// ending the round. Roots without scratch entries are passed over silently.
void check_zombie(QWidget* parent)
{
    for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
        const RootPath scratchPath = VelmoraAppData::scratchDisk_path(VelmoraAppData::data_root(root));
        if (!fs().dir_exists(scratchPath)) continue;
        std::vector<std::string> names;
        fs().dir_list(scratchPath, names);
        if (names.empty()) continue;
        const QString text =
            "There are " + QString::number(names.size()) + " temporary \"scratch\" directories under " +
            QString::fromStdString(scratchPath.text()) + "\n\n" +
            "These directories are created and used by some batch processes. If these processes are improperly "
            "shut down the associated scratch directories will NOT be automatically deleted.\n\n" +
            "If you are sure that no batch processes are currently running it is recommended that these "
            "directories be removed  \n\n" +
            "Should these directories be removed?";
        if (!AskUser::instance().question(parent, QStringLiteral("Delete \"zombie\" temporary paths"), text)) continue;
        // Works on the list taken before the question, so a directory that a job creates while the
        // question is open is not removed.
        for (const std::string& name : names) {
            const RootPath entry = scratchPath.child(name);
            if (entry.valid()) fs().dir_remove_within(scratchPath, entry);
        }
    }
}

bool select_path()
{
    const QString folder = Tools_Path::getPath(QStringLiteral("Select path"));
    // A path of fewer than three characters is treated like a cancel: "/" and "C:" end here, "C:/"
    // goes on.
    if (folder.size() < 3) return false;
    VelmoraAppData& app = VelmoraAppData::instance();
    const std::string chosen = folder.toStdString();
    std::string refused;
    // There are two kinds of failure. Text in `refused` means that the folder was not taken as the
    // root; false with no such text means that the root is in use but its defaults were not
    // stored.
    const bool saved = app.path_set(chosen, &refused);
    // A folder that path_set refuses as a data root (its path breaks the
    // names' rule, or it is gone) is told as such, not as a save that
    // failed; the data root and the settings stay as they were.
    if (!refused.empty()) {
        AskUser::instance().critical(nullptr, QStringLiteral("Data root refused"),
                                     QStringLiteral("The folder %1 cannot be the data root: %2.\n\nThe data root "
                                                    "stays %3.")
                                         .arg(QString::fromStdString(name_printable(chosen)),
                                              QString::fromStdString(refused),
                                              QString::fromStdString(app.velmoraPath().text())));
        return false;
    }
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Path"), folder);
        settings.sync();
    }
    // The root serves this process even when its defaults cannot be stored.
    saveLanded(nullptr, QStringLiteral("Data root not saved"), QStringLiteral("data root"),
               app.defaults_file_path(), saved);
    // Reached even after a failed save, since the return value tells whether the root changed.
    return true;
}

// ---- tools and layouts -----------------------------------------------------------------------------

QString toolName(const std::string& launchCode)
{
    // Built once, at the first call. The names are converted with `fromLatin1`, so new entries
    // must stay within Latin-1.
    static const std::vector<std::pair<const char*, const char*>> names = {
        {"LCCardovaneTomoExport", "Cardovane tomography export"},
        {"LCCardovaneTomography", "Cardovane tomography"},
        {"LCVelmora", "Velmora"},
        {"LCDepthBuilder", "Depth model builder"},
        {"LCUpholeProjectWidget", "Uphole survey manager"},
        {"LCWellCollectionWidget", "Well collection"},
        {"LCGlobalBasemap", "Global basemap"},
        {"LCStackViewer", "Stack viewer"},
        {"LCSegyMapEditor", "SEG-Y header map editor"},
        {"LCElastic2D", "Elastic wave equation test"},
        {"LCCardovaneProject", "Oxlark on Cardovane project"},
        {"LCSegyPicker", "Oxlark SEG-Y picker"},
        {"LCVolumeEditorWidget", "Volume editor"},
        {"LCVelocityCompareWidget", "Velocity volume comparison"},
        {"LCResidualSolutionWidget", "Residual statics viewer"},
    };
    for (const auto& [code, name] : names)
        if (launchCode == code) return QString::fromLatin1(name);
    // A code outside the table, such as "LCStackCompareWidget", gives a null string and no error.
    return QString();
}

void tool_start(const std::string& launchCode, QWidget* parent)
{
    // Sends an empty record rather than a null one, for tools that need no parameters. The
    // readable name goes along with the launch code.
    Tools_Qt::launchTool(launchCode, std::make_shared<DataStore>(), parent, toolName(launchCode));
}

void window_layout_set(QWidget* parent, const std::string& layout)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    appData.defaults_get()->value_set("WindowLayout", layout);
    // The change is already in the defaults in memory, but it is meant for the next start. It is
    // therefore confirmed only once it has been saved.
    if (!saveDefaults(parent)) return;
    AskUser::instance().message(parent, QStringLiteral("Window layout changed"),
                                QStringLiteral("Change will take effect next time Velmora started"));
}

// ---- machine speed test --------------------------------------------------------------------------------

double math_speed_sum_sincos(int n)
{
    // The sum is returned and printed by `math_speed`, so the calculation has a result that is
    // used. A count of 0 or less gives 0.0.
    double sum = 0.0;
    // One iteration adds 9,999,999 terms, j from 1 to 9,999,999, so a count of 2 makes 19,999,998.
    for (int it = 0; it < n; ++it)
        for (int j = 1; j < 10000000; ++j) sum += std::sin(std::cos(static_cast<double>(j)));
    return sum;
}

double math_speed_sum_sinlog(int n)
{
    double sum = 0.0;
    // Starts at 2, one term less than the loop above. Nothing is lost by it: log(1) is 0 and
    // sin(0) would add 0.
    for (int it = 0; it < n; ++it)
        for (int j = 2; j < 10000000; ++j) sum += std::sin(std::log(static_cast<double>(j)));
    return sum;
}

void math_speed(QWidget* parent)
{
    bool ok = false;
    const int n = AskUser::instance().integer(parent, QString(), QStringLiteral("Iterations"), 1, &ok);
    // Started after the question is answered, so the time the user takes to type is not measured.
    Stopwatch clock;
    char text[64];
    // The sum is calculated as an argument of this call, so the work being timed happens here,
    // before the elapsed time is printed.
    std::snprintf(text, sizeof(text), "%f", math_speed_sum_sincos(n));
    elapsed_print_millisec(clock, std::string("BasicVelmoraAppWidget::math_speed() ") + text, true);
    std::snprintf(text, sizeof(text), "%f", math_speed_sum_sinlog(n));
    elapsed_print_millisec(clock, std::string("BasicVelmoraAppWidget::math_speed() ") + text, false);
}

}  // namespace Tarnwick::ShellTools
