/*
 * Collects Slurm and MPI options in a form, previews the bash job script they give, and writes
 * that script along with a copy of the job's parameter file. An edit runs check_status, which
 * lists the problems found by issues or, when there are none, the lines from build_script.
 * prep_slurm does the writing: it checks the fields, stores the options as defaults, rebuilds the
 * script, copies the job and only then saves the script. The copy is named by m_creationTime and
 * the script exports that same text, so the two must stay tied to one value.
 */
#include "qt/Job/slurmjobprepwidget.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace Tarnwick {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

std::string text(const FileSelectorWidget_Grid* selector) { return selector->text().toStdString(); }

// The job's record copied byte for byte; false when it cannot be read (a
// missing file reads as no bytes) or its copy cannot be written.
bool copied(const RootPath& source, const RootPath& target)
{
    bool read = false;
    const std::shared_ptr<Buffer> bytes = fs().buffer_read_file(source, &read);
    // The read flag alone does not tell a missing file from an empty one. Without the question
    // whether the source exists, a missing job would leave an empty copy that passes for a real
    // one.
    return read && fs().file_exists(source) && fs().buffer_save_file(target, bytes, false);
}


// A folder counts only with a path of more than one character. The
// installations (MPI's, Velmora's), their libraries and the log folder lie
// in the user's own folders, outside the data roots: each is named by the
// text the user chose.
bool folderExists(const std::string& path)
{
    // An empty field or a lone "/" fails on its length, before the file system is asked, so a
    // cleared selector counts as a folder that does not exist.
    return path.size() > 1 && fs().dir_exists(VelmoraAppData::root_path_of(path));
}

// Where MPI keeps "mpirun": in the installation's folder or in its "bin".
bool mpirunFound(const std::string& mpi)
{
    const RootPath folder = VelmoraAppData::root_path_of(mpi);
    return fs().file_exists(folder.child("mpirun")) || fs().file_exists(folder.child("bin", "mpirun"));
}

// An "#SBATCH" value as sbatch reads it: the line stays one line (a control
// character would end the comment and start a command of bash), and a value
// holding more than plain path characters is quoted as one word, which
// sbatch's reader of these lines takes whole.
std::string sbatchValue(const std::string& value) { return shell_word(name_printable(value)); }

// State behind creationTimeText, one for the whole process. The mutex guards the other two: now
// replaces the system clock when it is set, and last is the latest time handed out, in
// milliseconds.
struct CreationClock {
    std::mutex mutex;
    std::function<int64_t()> now;
    int64_t last = 0;
};

CreationClock& creationClock()
{
    static CreationClock clock;
    return clock;
}

}  // namespace

// ---- SbatchExtraRow ---------------------------------------------------------------

SbatchExtraRow::SbatchExtraRow(int number, GridLayoutWidget* grid, int row)
    : m_name("sbatch_extra_" + std::to_string(number))
{
    m_chk_include = grid->addCheckBox(QStringLiteral("Include"), row, 0);
    m_le_key = grid->addLineEdit(QString(), row, 1);
    m_le_value = grid->addLineEdit(QString(), row, 2);
}

// Fills both texts even when it returns false, so the caller must go by the result. A ticked row
// with an empty name or value is left out, since it would give an incomplete "#SBATCH" line.
bool SbatchExtraRow::included(std::string& name, std::string& value) const
{
    name = text(m_le_key);
    value = text(m_le_value);
    return m_chk_include->isChecked() && !name.empty() && !value.empty();
}

void SbatchExtraRow::load(const std::shared_ptr<DataStore>& options)
{
    // The child is named by the row's number, "sbatch_extra_0" for the first row, and save uses
    // the same name. Renumbering the rows would hand stored values to other rows.
    const std::shared_ptr<DataStore> row = options->tree_get(m_name);
    m_chk_include->setChecked(row->value_get_bool("Check", false));
    m_le_key->setText(QString::fromStdString(row->value_get("Key", "")));
    m_le_value->setText(QString::fromStdString(row->value_get("Value", "")));
}

// Stores the texts of an unticked row too, so an option that is switched off comes back with its
// name and value.
void SbatchExtraRow::save(const std::shared_ptr<DataStore>& options) const
{
    const std::shared_ptr<DataStore> row = options->tree_get(m_name);
    row->value_set_bool("Check", m_chk_include->isChecked());
    row->value_set("Key", text(m_le_key));
    row->value_set("Value", text(m_le_value));
}

// ---- SlurmJobPrepWidget -----------------------------------------------------------

std::string SlurmJobPrepWidget::inUserFolder(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    path.append(1, '/').append(name);
    return path;
}

// Gives the text that names this window's copy of the job in the parameter folder. Two windows
// opened within one millisecond must not get the same name, so the time handed out rises with each
// call.
std::string SlurmJobPrepWidget::creationTimeText()
{
    CreationClock& clock = creationClock();
    int64_t ms = 0;
    {
        // Reading the clock and moving last forward are one step under the lock; otherwise two
        // threads could take the same value. The formatting below works on the copy in ms and
        // needs no lock.
        std::lock_guard<std::mutex> lock(clock.mutex);
        const int64_t now = clock.now ? clock.now() : QDateTime::currentMSecsSinceEpoch();
        // A clock that reads 5000 twice gives 5000 and then 5001; set back to 4000, it gives 5002
        // next.
        clock.last = std::max(now, clock.last + 1);
        ms = clock.last;
    }
    // The C locale keeps the day and month names the same whatever the user's language. The format
    // ends in milliseconds, so that a step of one shows in the text.
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("dddd_MMMM_d_yyyy_hh_mm_ss_zzz"))
        .toStdString();
}

// An empty function brings the system clock back. last is reset as well; otherwise a test clock
// that runs behind the times already handed out would be ignored in favour of last + 1.
void SlurmJobPrepWidget::setClockForTest(std::function<int64_t()> clock)
{
    CreationClock& c = creationClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.now = std::move(clock);
    c.last = 0;
}

SlurmJobPrepWidget::SlurmJobPrepWidget(const std::string& jobName, std::shared_ptr<DataStore> job)
    : QSplitter(Qt::Horizontal), m_job(std::move(job))
{
    setStyleSheet("QSplitter::handle{background: teal;}");
    VelmoraAppData& appData = VelmoraAppData::instance();
    m_options = appData.defaults_get()->tree_get("slurm");
    // Two roots are kept apart: the job is read from below the process's own root, while the
    // parameter folder and the exported VELMORA_DATA_PATH follow m_root, which the question below
    // may change.
    m_processRoot = appData.velmoraPath();
    const std::string processRoot = m_processRoot.text();
    m_root = m_processRoot;
    const std::vector<std::string> roots = appData.pathList_get();
    // With fewer than two roots there is nothing to choose, and the process's root stays.
    if (roots.size() >= 2) {
        QSettings settings;
        const QString stored =
            settings.value(QStringLiteral("VELMORA_DATA_PATH"), QString::fromStdString(processRoot)).toString();
        QStringList items;
        int current = 0;
        for (const std::string& root : roots) {
            // The size before the append is the index this root will get: with roots A and B and B
            // stored, one item is there when B comes up, so current becomes 1. A stored root that
            // is no longer listed leaves the first one selected.
            if (QString::fromStdString(root) == stored) current = items.size();
            items << QString::fromStdString(root);
        }
        bool ok = false;
        const QString chosen = AskUser::instance().item(nullptr, QStringLiteral("VELMORA_DATA_PATH"),
                                                        QStringLiteral("Select VELMORA_DATA_PATH"), items, current,
                                                        false, &ok);
        // Cancelling keeps the process's root and leaves the stored choice as it was.
        if (ok && !chosen.isEmpty()) {
            m_root = VelmoraAppData::data_root(chosen.toStdString());
            settings.setValue(QStringLiteral("VELMORA_DATA_PATH"), chosen);
        }
    }
    const RootPath parameterFolder = m_root.path().child("MPI_JobFiles");
    m_parameterFolder = parameterFolder;
    // Taken once per window and kept, so the file name, the exported variable and a second press
    // of "Prepare" all mean the same copy.
    m_creationTime = creationTimeText();
    m_parameterFile = parameterFolder.child(m_creationTime);
    // Opening writes nothing: the job is copied when the script is written.
    m_jobSource = m_processRoot.path().child("dovrik_mpi.data");

    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 0, 0);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(0, 0);
    grid->m_layout->setColumnStretch(1, 20);
    grid->m_layout->setColumnStretch(2, 0);
    const char* check = SLOT(check_status());
    m_rb_executable = grid->addLabeledRadioBox(QStringLiteral("Command line executable"),
                                               {QStringLiteral("mpirun"), QStringLiteral("srun")}, 0, this, check);
    m_le_job_name = grid->addLabeledLineEdit(QStringLiteral("Job name  (#SBATCH --job-name)"),
                                             QString::fromStdString(jobName), 1, this, check);
    // A count (a range given) is previewed as far as it reads, limited to
    // its range, the field kept as typed; OK and "Prepare" take it as typed
    // or refuse it on its field.
    struct EditRow {
        // Points at the member that is to receive the field, so that the loop below can both make
        // the field and store it.
        QLineEdit** edit;
        const char* label;
        const char* key;
        const char* fallback;
        // The default range, 0 to -1, is empty and marks a row of free text; the loop adds a count
        // check only where maximum is not below minimum.
        int64_t minimum = 0;
        int64_t maximum = -1;
    };
    const EditRow edits[] = {
        {&m_le_node_count, "Node count (#SBATCH --nodes) ", "m_le_node_count", "16", 1, 4096},
        {&m_le_ppn, "Tasks per node (#SBATCH --ntasks-per-node)", "m_le_ppn", "2", 1, 4},
        {&m_le_tpp, "CPUs per task (#SBATCH --cpus-per-task)", "m_le_tpp", "32", 2, 128},
        {&m_le_sbatch_acct, "Account (#SBATCH --account)", "m_le_sbatch_acct", ""},
        {&m_le_partition, "Partition (#SBATCH --partition)", "m_le_partition", "dovrik"},
        {&m_le_priority, "Priority  (#SBATCH --priority, if \"0\" then ignored)", "m_le_priority", "0"},
        {&m_le_lib_paths, "Additional library paths", "m_le_lib_paths", ""},
        {&m_le_libtorch_threads, "Number of LibTorch threads", "m_le_libtorch_threads", "16", 2, 64},
        {&m_le_options, "Command line options", "m_le_options", ""},
    };
    // The nine fields take grid rows 2 to 10, and the rows after them are numbered by hand from
    // 11. One more entry in the list means moving all of those down.
    int row = 2;
    for (const EditRow& e : edits) {
        *e.edit = grid->addLabeledLineEdit(QString::fromUtf8(e.label),
                                           QString::fromStdString(m_options->value_get(e.key, e.fallback)), row++,
                                           this, check);
        if (e.maximum >= e.minimum)
            checkCountOnAccept(*e.edit, QString::fromUtf8(e.label).trimmed(), e.minimum, e.maximum);
    }
    grid->addLabelPair(QStringLiteral("Example option string:"),
                       QStringLiteral(" --mpi=pmix --mca btl_tcp_if_exclude virbr0 --cpu-bind=cores"), 11);
    m_chk_sbatch = grid->addCheckBox(QStringLiteral("Include \"#SBatch\" commands in script"), 12, 1, this, check);
    m_chk_include_np = grid->addCheckBox(QStringLiteral("Include \"-np\" option on command line"), 13, 1, this, check);
    Tools_Qt::loadCheckBox(m_chk_sbatch, m_options, "m_chk_sbatch", true);
    Tools_Qt::loadCheckBox(m_chk_include_np, m_options, "m_chk_include_np", true);

    struct PathRow {
        FileSelectorWidget_Grid** selector;
        int row;
        const char* label;
        const char* key;
        bool isFile;
        std::string fallback;
    };
    const PathRow paths[] = {
        {&m_fs_job_log_path, 14, "Log file storage path", "m_fs_job_log_path", false, ""},
        {&m_fs_velmora_path, 15, "Velmora installation path", "m_fs_velmora_path", false,
         QCoreApplication::applicationDirPath().toStdString()},
        {&m_fs_mpi_path, 17, "MPI installation path", "m_fs_mpi_path", false, "/d/sw/openmpi/1.10.7"},
        {&m_fs_job_file, 18, "Slurm job file name", "m_fs_job_file", true, ""},
    };
    for (const PathRow& p : paths) {
        auto* selector = new FileSelectorWidget_Grid(grid, p.row, QString::fromUtf8(p.label), p.isFile);
        selector->setParent(grid);
        selector->m_openFile = false;
        // The text is set before valueChanged is connected, so filling this selector does not
        // start a check while later fields are still unmade.
        selector->m_lePath->setText(QString::fromStdString(m_options->value_get(p.key, p.fallback)));
        connect(selector, SIGNAL(valueChanged()), this, check);
        *p.selector = selector;
    }
    grid->addLabelPair(QStringLiteral(" "), QString(), 16);
    grid->addLabel(QString(), 19, 1);
    for (int i = 0; i < 3; ++i) {
        const std::string key = "ExtraLine" + std::to_string(i);
        m_extraLines.push_back(grid->addLabeledLineEdit(QStringLiteral("Optional entry in script"),
                                                        QString::fromStdString(m_options->value_get(key, "")),
                                                        20 + i, this, check));
    }
    // Uses the same limit as build_script, which leaves out a line of fewer than two characters.
    // Clearing this first entry therefore lasts only until the next window opens.
    if (m_extraLines[0]->text().size() < 2)
        m_extraLines[0]->setText(QStringLiteral("export OMPI_MCA_hwloc_base_binding_policy=none"));

    left->addSpacing(30);
    GridLayoutWidget* extras = left->addGridLayoutWidget(0, 3, 3);
    extras->addLabel(QStringLiteral(" "), 0, 0);
    extras->addLabel(QStringLiteral("SBATCH option name"), 0, 1);
    extras->addLabel(QStringLiteral("SBATCH option value"), 0, 2);
    for (int i = 0; i < 3; ++i) {
        auto extra = std::make_unique<SbatchExtraRow>(i, extras, i + 1);
        extra->load(m_options);
        // clicked and textEdited come from the user's actions, not from setChecked or setText, so
        // loading stored values into a row starts no check.
        connect(extra->m_chk_include, SIGNAL(clicked()), this, check);
        connect(extra->m_le_key, SIGNAL(textEdited(const QString&)), this, SLOT(handle_text_edit(const QString&)));
        connect(extra->m_le_value, SIGNAL(textEdited(const QString&)), this,
                SLOT(handle_text_edit(const QString&)));
        m_extraRows.push_back(std::move(extra));
    }
    left->addStretch(10);
    Tools_Qt::adjustFontSize(left, -1, true);

    auto* right = new BoxLayoutWidget(new QVBoxLayout(), 0, 0);
    m_status = right->addLabel(QStringLiteral("Status"), 0);
    Tools_Qt::adjustFontSize(m_status, 1, false);
    m_statusList = new QListWidget();
    m_statusList->setMinimumHeight(250);
    m_statusList->setMinimumWidth(400);
    right->addWidget(m_statusList, 10);

    addWidget(left);
    addWidget(right);
    setStretchFactor(0, 10);
    setStretchFactor(1, 10);
    setMinimumWidth(650);
    // OK of the dialog, and "Prepare" itself, write no script that cannot
    // run: the error text of a missing "mpirun" is never offered as one.
    new DialogAcceptCheck(this, [this](QWidget* parent) {
        const QString why = scriptRefusal();
        if (why.isEmpty()) return true;
        // Refreshes the list before the message appears, because the message sends the user there
        // to see what is wrong.
        check_status();
        return refuseField(parent, QStringLiteral("Slurm"), why);
    });
    // The check reads nearly the whole form and writes to the status list, so the first one has to
    // wait until everything above exists.
    check_status();
}

SlurmJobPrepWidget::~SlurmJobPrepWidget() = default;

void SlurmJobPrepWidget::add_sbatch_line(const std::string& name, const std::string& value)
{
    // The name is only made printable, while the value is also quoted where needed: "nodes" and
    // "16" give "#SBATCH --nodes=16".
    m_script.push_back("#SBATCH --" + name_printable(name) + "=" + sbatchValue(value));
}

// Rebuilds m_script from the form and returns that member itself, so the next call changes what
// the caller holds. It also empties the status list, stores the extra lines in m_options and may
// turn the status label red, so it is more than a plain getter.
const std::vector<std::string>& SlurmJobPrepWidget::build_script()
{
    m_script.clear();
    m_statusList->clear();
    std::vector<std::string>& s = m_script;
    const std::string jobName = text(m_le_job_name);
    const std::string partition = text(m_le_partition);
    const std::string account = text(m_le_sbatch_acct);
    const std::string priority = text(m_le_priority);
    const std::string logPath = text(m_fs_job_log_path);
    const std::string install = text(m_fs_velmora_path);
    const std::string mpi = text(m_fs_mpi_path);
    const std::string options = text(m_le_options);
    const std::string executable = m_rb_executable->currentText().toStdString();

    // Here m_script becomes an error text of three lines instead of a script. scriptRefusal makes
    // the same mpirunFound test, which is what keeps these lines from being saved as a job file.
    if (!mpirunFound(mpi)) {
        s = {"The \"mpirun\" executable could not be found in either", mpi + "/mpirun", mpi + "/bin/mpirun"};
        label_setText_red(m_status, QStringLiteral("Please check MPI path"));
        return m_script;
    }

    // A shell that knows "pipefail": /bin/sh may not.
    s = {"#!/bin/bash",
         " ",
         "#=======================================================================",
         "# Recommendations - please read!",
         "# ",
         "# NOTE ===> If CPU usage is very low please change Tasks per node to 2",
         "# ",
         "# 1) Leave priority \"0\", unless system admin says otherwise!",
         "# 2) One or two tasks per node. The tomography algorithms are optimized for this.",
         "# 3) The CPUs per task should be at least half of the threads available.",
         "# ",
         "# Due to a complicated tiling algorithm, VNS tomo inversions may attempt",
         "# to exceed the thread count set in --cpus-per-task.",
         "# ",
         "# Choosing \"srun\" may avoid issues that Slurm has assigning the ",
         "# correct rank to processes. ",
         "#=======================================================================",
         " "};
    // The preview never fails on a half-typed count: 9 tasks per node are taken as 4, the top of
    // the range. All later lines use these three numbers and not the field texts, so the script
    // agrees with itself.
    const int64_t nodes = previewCount(m_le_node_count, 4, 1, 4096);
    const int64_t cpusPerTask = previewCount(m_le_tpp, 32, 2, 128);
    const int64_t tasksPerNode = previewCount(m_le_ppn, 2, 1, 4);

    // sbatch stops looking for "#SBATCH" lines at the first command of the script. This block
    // therefore has to stay ahead of the user's extra lines, "set" and the exports; the comments
    // and blank lines before it do no harm.
    if (m_chk_sbatch->isChecked()) {
        s.push_back(" ");
        add_sbatch_line("job-name", jobName);
        add_sbatch_line("partition", partition);
        // The counts as the rest of the script takes them.
        add_sbatch_line("nodes", std::to_string(nodes));
        add_sbatch_line("ntasks-per-node", std::to_string(tasksPerNode));
        add_sbatch_line("cpus-per-task", std::to_string(cpusPerTask));
        if (!account.empty()) add_sbatch_line("account", account);
        if (priority != "0") add_sbatch_line("priority", priority);
        for (const auto& extra : m_extraRows) {
            std::string name, value;
            if (extra->included(name, value)) add_sbatch_line(name, value);
        }
        if (folderExists(logPath)) {
            // sbatch replaces "%j" with the job's number, so separate jobs get separate log files.
            add_sbatch_line("error", inUserFolder(logPath, "job_%j.err"));
            add_sbatch_line("output", inUserFolder(logPath, "job_%j.out"));
        } else {
            s.push_back("# NOTE!!! Log file path not valid, cannot set --output or --error");
        }
    }

    bool extraAdded = false;
    for (size_t i = 0; i < m_extraLines.size(); ++i) {
        const std::string line = text(m_extraLines[i]);
        if (line.size() > 1) {
            // One blank line goes ahead of the first entry that is written, and none when all are
            // left out.
            if (!extraAdded) s.push_back("");
            extraAdded = true;
            s.push_back(line);
        }
        // Stored as typed, even when too short for the script. As this happens in build_script, a
        // mere preview already changes m_options.
        m_options->value_set("ExtraLine" + std::to_string(i), line);
    }

    // From "set -euo pipefail" on, a failing command, an unset variable or a failed part of a pipe
    // ends the script. The user's extra lines stand before it, so a failure there does not stop
    // the job.
    s.insert(s.end(), {" ", "#NOTE - be sure the partition is correct!", " ", "set -euo pipefail", " "});
    // Every path is one word of the shell, whatever it holds: a blank, a
    // quote or a ";" in a data root reaches the worker whole and runs nothing.
    s.insert(s.end(), {"VELMORA_INSTALL_DIR=" + shell_word(install), "export VELMORA_DATA_PATH=" + shell_word(m_root.text()),
                       "echo $VELMORA_DATA_PATH", " ", " ", "PATH=" + shell_word(mpi) + ":$PATH",
                       "PATH=" + shell_word(mpi + "/bin") + ":$PATH", "export PATH", "echo $PATH"});

    // The order is the search order: the installation first, then MPI's folders, LibTorch's and
    // the user's own. The installation goes in without a test, so front() below has an element.
    // Its line sets LD_LIBRARY_PATH afresh, which also keeps "set -u" from failing on an unset
    // variable.
    std::vector<std::string> libraries{install};
    for (const char* sub : {"/lib", "/libfabric", "/libfabric/lib", "/libfabric/lib/prov"})
        if (folderExists(mpi + sub)) libraries.push_back(mpi + sub);
    for (const char* sub :
         {"/libtorch_cpu", "/libtorch_cpu/lib", "/libtorch_gpu", "/libtorch_gpu/lib", "/libtorch", "/libtorch/lib"})
        if (folderExists(install + sub)) libraries.push_back(install + sub);
    const std::string extraLibraries = text(m_le_lib_paths);
    // Text of up to three characters is ignored. "/opt/a:/opt/b" gives two folders, and a piece
    // that does not exist is dropped without a message.
    if (extraLibraries.size() > 3) {
        std::vector<std::string> pieces;
        string_split_nonempty(extraLibraries, pieces, ':');
        for (const std::string& piece : pieces)
            if (folderExists(piece)) libraries.push_back(piece);
    }
    s.push_back(" ");
    s.push_back("LD_LIBRARY_PATH=" + shell_word(libraries.front()));
    for (size_t i = 1; i < libraries.size(); ++i)
        s.push_back("LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + shell_word(libraries[i]));
    s.push_back("export LD_LIBRARY_PATH");
    // Goes by the path text alone, in any letter case: a folder the user added counts, and so does
    // an installation path that happens to contain "libtorch". A miss gives a warning, and the
    // script is still completed.
    const bool libtorch = std::any_of(libraries.begin(), libraries.end(), [](const std::string& folder) {
        return string_to_lower(folder).find("libtorch") != std::string::npos;
    });
    if (!libtorch) {
        s.insert(s.end(), {" ", "# WARNING!!! LibTorch library paths may not be defined", " "});
        label_setText_red(m_status, QStringLiteral("LibTorch library paths not defined?"));
    }

    const std::string threads = std::to_string(previewCount(m_le_libtorch_threads, 16, 2, 64));
    s.insert(s.end(), {" ", "# These controls the number of threads used by libtorch",
                       "export OMP_NUM_THREADS=" + threads, "export MKL_NUM_THREADS=" + threads});
    s.insert(s.end(), {" ", "# MPI_NTASKS_PER_NODE, same as sbatch ntasks-per-node option",
                       "# Added as an environment variable so processes can adjust memory usage",
                       "export MPI_NTASKS_PER_NODE=" + std::to_string(tasksPerNode)});
    s.insert(s.end(), {" ", "# DESIRED_THREADS_PER_PROCESS will be overridden by SLURM_CPUS_PER_TASK",
                       "export DESIRED_THREADS_PER_PROCESS=" + std::to_string(cpusPerTask)});
    // The folder appears only in a comment, made printable so that a line break in its name cannot
    // start a command. What is exported is the bare file name, the one copyJob writes inside that
    // folder.
    s.insert(s.end(), {" ", " ", "# Parameter file directory: " + name_printable(m_parameterFolder.text()),
                       "export MPI_MARLOWIND_PARAMETER_FILE=" + shell_word(m_creationTime)});
    // Quoted here as one word and again as "${binary}" in the launch line, so a blank in the
    // installation path splits it in neither place.
    s.insert(s.end(), {" ", "binary=" + shell_word(install + "/Dovrik_MPI"), " ", "echo \"Using these nodes\"",
                       "echo ${SLURM_JOB_NODELIST}", " "});

    // The number of processes over all nodes: 16 nodes with 2 tasks each give 32, passed as "-n
    // 32" to srun or "-np 32" to mpirun.
    const std::string total = std::to_string(tasksPerNode * nodes);
    const bool withCount = m_chk_include_np->isChecked();
    // The options are the user's own shell words, as typed.
    if (executable == "srun")
        s.push_back(withCount ? "srun " + options + " -n " + total + " \"${binary}\""
                              : "srun " + options + " \"${binary}\"");
    else
        s.push_back(withCount ? "mpirun " + options + " -np " + total + " \"${binary}\""
                              : "mpirun " + options + " \"${binary}\"");
    return m_script;
}

// Collects all problems instead of stopping at the first. check_status asks with warnings and
// scriptRefusal without, so a job name that may be taken is shown to the user but does not block
// the writing.
QStringList SlurmJobPrepWidget::issues(bool withWarnings) const
{
    const std::string jobName = text(m_le_job_name);
    const std::string logPath = text(m_fs_job_log_path);
    const std::string install = text(m_fs_velmora_path);
    const std::string mpi = text(m_fs_mpi_path);
    const std::string script = text(m_fs_job_file);
    QStringList issues;
    if (!folderExists(logPath)) issues << QStringLiteral("The root path for the log files does not exist");
    // The script does not use that folder: a hint, not a fault.
    if (withWarnings && folderExists(inUserFolder(logPath, jobName)))
        issues << QStringLiteral("A job with that name may already exist");
    if (!folderExists(install)) issues << QStringLiteral("The Velmora executable path does not exist");
    if (!folderExists(mpi)) issues << QStringLiteral("The MPI path does not exist");
    // A path shorter than four characters counts as not chosen: "/ab" is reported and "/a/b"
    // passes.
    if (script.size() < 4) issues << QStringLiteral("Output file not selected");
    // The script would name a parameter file the worker cannot find: the
    // job to be copied must be there, and its folder one that can be made.
    // A link there is left to the copy, which names it when it leads out.
    if (!m_job && !fs().plain_file_at(m_jobSource) && !fs().link_at(m_jobSource))
        issues << QStringLiteral("The job parameter file ") + QString::fromStdString(m_jobSource.text()) +
                      QStringLiteral(" does not exist");
    // A folder reached through a link out of the root shows nothing there:
    // the link is named.
    const std::string linked = VelmoraAppData::link_refusal(m_root, m_parameterFolder,
                                                             "The job parameter folder");
    // Only one of the two messages is given. The folder itself may be missing, provided its parent
    // exists and no file has its name, because copyJob creates it.
    if (!linked.empty())
        issues << QString::fromStdString(linked);
    else if (!fs().dir_exists(m_parameterFolder) && (!fs().dir_exists(m_parameterFolder.parent()) ||
                                                     fs().file_exists(m_parameterFolder)))
        issues << QStringLiteral("The job parameter folder ") + QString::fromStdString(m_parameterFolder.text()) +
                      QStringLiteral(" cannot be made");
    return issues;
}

// An empty result means the script may be written. The "mpirun" test is added only when the MPI
// folder exists; otherwise issues has already reported the folder, and the user would read about
// one mistake twice.
QString SlurmJobPrepWidget::scriptRefusal() const
{
    QStringList why = issues(false);
    const std::string mpi = text(m_fs_mpi_path);
    if (folderExists(mpi) && !mpirunFound(mpi))
        why << QStringLiteral("The \"mpirun\" executable could not be found in either ") +
                   QString::fromStdString(mpi + "/mpirun or " + mpi + "/bin/mpirun");
    if (why.isEmpty()) return QString();
    return QStringLiteral("The Slurm job file cannot be written:\n") + why.join(QLatin1Char('\n')) +
           QStringLiteral("\nCorrect the options (the status list shows what is wrong) and press OK again.");
}

// Shows either the problems or the script, never both, as a finding ends the method before
// build_script is reached. A warning counts as a finding here.
void SlurmJobPrepWidget::check_status()
{
    m_statusList->clear();
    const QStringList found = issues(true);
    m_statusList->addItems(found);
    if (!found.isEmpty()) {
        label_setText_red(m_status, QStringLiteral("There are issues with the Slurm options"));
        return;
    }
    // Set before the script is built, because build_script may replace it with a red text about
    // MPI or LibTorch.
    label_setText_green(m_status, QStringLiteral("Everything looks OK"));
    // build_script is called once, ahead of the first addItem, so its emptying of the list removes
    // none of these lines.
    for (const std::string& line : build_script()) m_statusList->addItem(QString::fromStdString(line));
}

void SlurmJobPrepWidget::handle_text_edit(const QString&)
{
    check_status();
}

// Puts the job where the script will name it. A job held in memory is first saved to m_jobSource
// and then copied from there, so the copy is taken from the file and not from m_job. On failure it
// tells the user why and returns false, and the caller must then write no script.
bool SlurmJobPrepWidget::copyJob()
{
    const QString title = QStringLiteral("Slurm");
    const RootPath& source = m_jobSource;
    const RootPath& target = m_parameterFile;
    // Without a job in memory, the file already at m_jobSource is used as it is.
    if (m_job && !fs().dataStore_save(source, m_job)) {
        AskUser::instance().message(this, title,
                                    QString::fromStdString("Cannot write the job parameter file " + m_jobSource.text() + ": " +
                                                           fs().failure_reason(source) +
                                                           "; no Slurm job file was written."));
        return false;
    }
    // "Prepare" pressed again keeps the copy it made; a link out of the root
    // at its name is no copy (and the save refuses it).
    if (fs().dir_create(m_parameterFolder) &&
        ((fs().file_exists(target) && fs().link_out(target).empty()) || copied(source, target)))
        return true;
    // A link out of the root on the way of either file is named, as it is now.
    std::string why = VelmoraAppData::link_refusal(m_processRoot, source, "File");
    // Each reason is looked for only when the one before gave nothing. The source is tested
    // against the process's root and the target against the chosen one, since the two files may
    // lie under different roots.
    if (why.empty()) why = VelmoraAppData::link_refusal(m_root, target, "File");
    if (why.empty()) why = fs().failure_reason(target);
    AskUser::instance().message(this, title,
                                QString::fromStdString("Cannot copy the job parameter file " + m_jobSource.text() + " to " +
                                                       m_parameterFile.text() + ": " + why +
                                                       "; no Slurm job file was written."));
    return false;
}

// The order matters. The fields are checked first, so a refusal writes no file, and the job is
// copied before the script is saved, so a failed copy leaves no new script that names a missing
// parameter file.
bool SlurmJobPrepWidget::prep_slurm()
{
    if (!fieldsAccepted(this)) return false;
    const std::string script = text(m_fs_job_file);
    // The keys must match the ones the constructor reads; under another spelling a field would
    // open with its fallback next time.
    for (auto [edit, key] : {std::pair<QLineEdit*, const char*>{m_le_lib_paths, "m_le_lib_paths"},
                             {m_le_node_count, "m_le_node_count"},
                             {m_le_partition, "m_le_partition"},
                             {m_le_sbatch_acct, "m_le_sbatch_acct"},
                             {m_le_priority, "m_le_priority"},
                             {m_le_job_name, "m_le_job_name"}})
        m_options->value_set(key, text(edit));
    m_options->value_set("m_fs_job_log_path", text(m_fs_job_log_path));
    m_options->value_set("m_fs_velmora_path", text(m_fs_velmora_path));
    m_options->value_set("m_fs_mpi_path", text(m_fs_mpi_path));
    m_options->value_set("m_fs_job_file", script);
    for (auto [edit, key] : {std::pair<QLineEdit*, const char*>{m_le_libtorch_threads, "m_le_libtorch_threads"},
                             {m_le_tpp, "m_le_tpp"},
                             {m_le_ppn, "m_le_ppn"},
                             {m_le_options, "m_le_options"}})
        m_options->value_set(key, text(edit));
    Tools_Qt::saveCheckBox(m_chk_sbatch, m_options, "m_chk_sbatch");
    Tools_Qt::saveCheckBox(m_chk_include_np, m_options, "m_chk_include_np");
    for (const auto& extra : m_extraRows) extra->save(m_options);
    // Saved ahead of the files, so the user's entries are kept even when the copy or the script
    // fails.
    saveDefaults(this);
    // Built again from the accepted fields, because m_script may still hold an earlier preview and
    // is what text_save writes below.
    build_script();
    if (!copyJob()) return false;
    const QString path = QString::fromStdString(script);
    if (!fs().text_save(VelmoraAppData::root_path_of(script), m_script)) {
        AskUser::instance().message(this, QStringLiteral("Slurm"), QStringLiteral("Cannot write the Slurm job file ") + path);
        return false;
    }
    // Nothing is submitted here: the job starts when the user runs the command shown.
    AskUser::instance().message(this, QStringLiteral("Slurm"),
                                QStringLiteral("Run the following command from a terminal:\nrjs ") + path +
                                    QStringLiteral(" &"));
    return true;
}

}  // namespace Tarnwick
