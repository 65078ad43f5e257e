/*
 * Exercises the window that turns Slurm options into a batch script, from its default values up to
 * a job run by a real Slurm. The tests set the window's controls directly, then call
 * build_script() for the lines alone, check_status() for the checks and the preview, or
 * prep_slurm() for the job's copy, the stored options and the script on disk. Questions and
 * message boxes go to a scripted scope, so a test can read what a user would be told. Windows take
 * their starting values from process-wide defaults and a shared data root, which the fixture
 * resets before each test.
 */
#include "qt/Job/slurmjobprepwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/intelmpiwidget.h"
#include "qt/Job/jobmonitorwidget.h"
#include "qt/Job/mpiwidget.h"
#include "qt/Job/openmpiwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Job/job_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    fs().text_read(VelmoraAppData::root_path_of(path), lines, true);
    return lines;
}

std::vector<std::string> listed(const QListWidget* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
}

// Fresh options and the system's clock for every test; the job's parameter
// file waits in the data root as the callers save it.
class SlurmWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        // An empty "slurm" tree makes the next window start from its built-in values; without it
        // the options stored by an earlier prep_slurm() would fill the controls.
        VelmoraAppData::instance().defaults_get()->tree_set("slurm", std::make_shared<DataStore>());
        SlurmJobPrepWidget::setClockForTest(nullptr);
        makeFile(QString::fromStdString(jobSource()), m_job);
        // Several tests assert that this folder does not exist until prep_slurm() makes it, so a
        // copy left by an earlier test must go.
        QDir(jobFolder()).removeRecursively();
    }
    // The clock is static and outlives the windows, so a test's fixed time would otherwise reach
    // the tests after it.
    void TearDown() override { SlurmJobPrepWidget::setClockForTest(nullptr); }

    QString work(const QString& name) const { return m_work.filePath(name); }
    static std::string jobSource() { return root() + "/dovrik_mpi.data"; }
    static QString jobFolder() { return QString::fromStdString(root() + "/MPI_JobFiles"); }
    // A file that cannot be opened gives "(none)" rather than nothing, so a comparison tells a
    // missing file from an empty one.
    static QByteArray bytes(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // A window whose checks all pass: an MPI folder with "bin/mpirun" and
    // "lib", an installation with LibTorch, a log folder and a script path.
    void fillValid(SlurmJobPrepWidget& window)
    {
        // This can be called again on the same window: it puts back the files, folders and path
        // fields that a test case has spoilt. It removes nothing, so a log folder with the job's
        // name stays until the caller deletes it.
        makeFile(work("mpi/bin/mpirun"));
        QDir().mkpath(work("mpi/lib"));
        QDir().mkpath(work("install/libtorch/lib"));
        QDir().mkpath(work("logs"));
        window.m_fs_mpi_path->m_lePath->setText(work("mpi"));
        window.m_fs_velmora_path->m_lePath->setText(work("install"));
        window.m_fs_job_log_path->m_lePath->setText(work("logs"));
        // The script is named but not created, which lets tests take the existence of "job.sh" as
        // the sign that prep_slurm() wrote it.
        window.m_fs_job_file->m_lePath->setText(work("job.sh"));
    }

    // GoogleTest builds a new fixture for each test, so each gets its own folder, deleted with the
    // fixture.
    QTemporaryDir m_work;
    // The length is given because a QByteArray made from the bare literal would end at the NUL. It
    // counts 10 bytes of "job record", the NUL, and 11 bytes after it, 22 in total; a copy that
    // handled the job as a C string would lose the second half.
    const QByteArray m_job = QByteArray("job record\0with a NUL\n", 22);
};

}  // namespace

// The job windows (Slurm preparation, the MPI job list and MPI set-up panels,
// the job monitor) show their labels whole on a large and on a small screen.
TEST_F(SlurmWindow, JobWindowsReadableOnLargeAndSmallScreens)
{
    struct Window {
        const char* name;
        std::function<QWidget*()> make;
    };
    // The windows are made by functions rather than up front, so that each is built inside the
    // loop, under its own trace and output capture.
    const Window windows[] = {
        {"slurm", [] { return new SlurmJobPrepWidget("Velmora_Slurm_Test"); }},
        {"mpi_jobs", [] { return new MPIWidget; }},
        {"open_mpi", [] { return new OpenMPIWidget(VelmoraAppData::data_root(root()), RootPath(), "T"); }},
        {"intel_mpi", [] { return new IntelMPIWidget(VelmoraAppData::data_root(root()), RootPath(), "T", false, false); }},
        {"job_monitor", [] { return new JobMonitorWidget; }}};
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        // Keeps what the window prints out of the test's output. GoogleTest allows one capture of
        // stdout at a time, so it has to end before the next turn begins another.
        testing::internal::CaptureStdout();
        std::unique_ptr<QWidget> w(window.make());
        const std::vector<std::string> unreadable = unreadableOnBothScreens(*w);
        testing::internal::GetCapturedStdout();
        // Comparing with an empty list, instead of asking for its size, makes a failure print the
        // labels that do not fit.
        EXPECT_EQ(unreadable, std::vector<std::string>());
        screenshot(*w, window.name, kSmallScreen.width(), kSmallScreen.height());
    }
}

// The parameter file is named after the construction time; a second window
// in the same millisecond gets the next one. Opening writes nothing. Fresh
// defaults fill the controls; the window is looked at.
TEST_F(SlurmWindow, NamesTheJobCopyAfterItsCreationTimeAndShowsTheDefaults)
{
    // The moment is built as local time, and the name is expected to spell local time, so the text
    // below does not depend on the machine's time zone.
    const int64_t moment = QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9, 123)).toMSecsSinceEpoch();
    SlurmJobPrepWidget::setClockForTest([moment] { return moment; });

    SlurmJobPrepWidget window("Velmora_Slurm_Test");
    EXPECT_EQ(window.m_creationTime, "Monday_March_3_2025_14_05_09_123");
    EXPECT_EQ(window.m_parameterFile.text(), root() + "/MPI_JobFiles/Monday_March_3_2025_14_05_09_123");
    SlurmJobPrepWidget second("Velmora_Slurm_Test");
    // The clock stands still at 123 milliseconds, so the 124 is the window's own doing. Without
    // that step two windows would share one parameter file name, and the second copy would replace
    // the first.
    EXPECT_EQ(second.m_creationTime, "Monday_March_3_2025_14_05_09_124");
    EXPECT_FALSE(QFileInfo::exists(jobFolder()));
    EXPECT_EQ(bytes(jobSource()), m_job);

    EXPECT_EQ(window.styleSheet(), "QSplitter::handle{background: teal;}");
    EXPECT_EQ(window.m_rb_executable->currentText(), "mpirun");
    const std::vector<std::pair<QLineEdit*, QString>> fields{
        {window.m_le_job_name, "Velmora_Slurm_Test"},
        {window.m_le_node_count, "16"},
        {window.m_le_ppn, "2"},
        {window.m_le_tpp, "32"},
        {window.m_le_partition, "dovrik"},
        {window.m_le_priority, "0"},
        {window.m_le_libtorch_threads, "16"},
        {window.m_fs_mpi_path->m_lePath, "/d/sw/openmpi/1.10.7"},
        {window.m_extraLines[0], "export OMPI_MCA_hwloc_base_binding_policy=none"},
        {window.m_le_sbatch_acct, ""},
    };
    for (const auto& [edit, expected] : fields) EXPECT_EQ(edit->text(), expected);
    EXPECT_TRUE(window.m_chk_sbatch->isChecked());
    EXPECT_TRUE(window.m_chk_include_np->isChecked());
    for (const auto& row : window.m_extraRows) EXPECT_FALSE(row->m_chk_include->isChecked());
    // No test code has called check_status() here, so the label shows that the window runs its
    // checks by itself while it is being built.
    EXPECT_EQ(window.m_status->text(), "<font color=red>There are issues with the Slurm options</font>");

    window.resize(1300, 800);
    screenshot(&window, "slurm_window");
}

// With two or more data roots the chooser offers them, preselecting the
// stored setting; the choice becomes the run's root and the setting, while the
// job is still taken from the process's own root, and copied at "Prepare".
// Cancel keeps the process's.
TEST_F(SlurmWindow, AsksForTheDataRootAmongSeveral)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    // The path list belongs to the process-wide application data, so it is kept here and put back
    // once the chooser has been tried.
    const std::vector<std::string> saved = appData.pathList_get();
    const std::string other = work("other").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
    EXPECT_TRUE(appData.pathList_set({root(), other}));
    // The stored setting names the second root, so the chooser has to open on index 1 rather than
    // on the process's own root at index 0.
    QSettings().setValue("VELMORA_DATA_PATH", QString::fromStdString(other));

    {
        ScriptedAskScope scope;
        scope.ask->items = {QString::fromStdString(other)};
        SlurmJobPrepWidget window("job");
        ASSERT_EQ(scope.ask->of("item"), std::vector<std::string>{"VELMORA_DATA_PATH / Select VELMORA_DATA_PATH"});
        const ItemOffer& offer = scope.ask->offers.at(0);
        EXPECT_EQ(offer.items, QStringList({QString::fromStdString(root()), QString::fromStdString(other)}));
        EXPECT_EQ(offer.current, 1);
        EXPECT_FALSE(offer.editable);
        EXPECT_EQ(window.m_root.text(), other);
        EXPECT_EQ(window.m_parameterFolder.text(), other + "/MPI_JobFiles");
        fillValid(window);
        EXPECT_TRUE(window.prep_slurm());
        // The copy lies under the chosen root while its bytes come from the process's root:
        // jobSource() is still built from root(), and the fixture wrote the job nowhere else.
        EXPECT_EQ(bytes(window.m_parameterFile.text()), m_job);
    }
    // This path is in neither entry of the list, so the preselection falls back to index 0. It
    // also gives the cancelled chooser something to leave alone, which is checked after the window
    // is built.
    QSettings().setValue("VELMORA_DATA_PATH", work("elsewhere"));
    {
        ScriptedAskScope scope;  // no answer: cancelled
        SlurmJobPrepWidget window("job");
        ASSERT_EQ(scope.ask->offers.size(), 1u);
        EXPECT_EQ(scope.ask->offers[0].current, 0);
        EXPECT_EQ(window.m_root.text(), root());
        EXPECT_EQ(QSettings().value("VELMORA_DATA_PATH").toString(), work("elsewhere"));
    }
    // With the original list back, building a window must ask nothing.
    EXPECT_TRUE(appData.pathList_set(saved));
    {
        ScriptedAskScope scope;
        SlurmJobPrepWidget window("job");
        EXPECT_TRUE(scope.ask->offers.empty());
    }
}

// Each failed check is listed in order under the red label; with none the
// list previews the script under the green one. A job that is not there to
// be copied, or a folder for its copy that cannot be made, is a failed check
// of its own.
TEST_F(SlurmWindow, ListsEachFailedCheckOrPreviewsTheScript)
{
    SlurmJobPrepWidget window("myjob");
    fillValid(window);
    window.check_status();
    EXPECT_EQ(window.m_status->text(), "<font color=green>Everything looks OK</font>");
    // The preview is the script itself, line for line, so what the user sees in the list is what
    // prep_slurm() later writes.
    EXPECT_EQ(listed(window.m_statusList), window.m_script);
    EXPECT_EQ(window.m_script.front(), "#!/bin/bash");

    struct Case {
        const char* name;
        // Breaks one thing in a window that is otherwise valid, so that the list of issues can be
        // compared whole and a check that fails by accident shows up too.
        std::function<void()> spoil;
        std::vector<std::string> issues;
    };
    // Two of these cases are about length and not existence: the folder "/" does exist but is too
    // short to count as an MPI path, and "a.s" with its three characters counts as no output file.
    // The case with a plain file at the job folder's path makes it impossible to create a folder
    // there.
    const std::vector<Case> cases{
        {"no log folder", [&] { window.m_fs_job_log_path->m_lePath->setText(""); },
         {"The root path for the log files does not exist"}},
        {"job folder exists", [&] { QDir().mkpath(work("logs/myjob")); },
         {"A job with that name may already exist"}},
        {"no installation", [&] { window.m_fs_velmora_path->m_lePath->setText(work("none")); },
         {"The Velmora executable path does not exist"}},
        {"one-character MPI path", [&] { window.m_fs_mpi_path->m_lePath->setText("/"); },
         {"The MPI path does not exist"}},
        {"script path of 3 characters", [&] { window.m_fs_job_file->m_lePath->setText("a.s"); },
         {"Output file not selected"}},
        {"job missing", [&] { QFile::remove(QString::fromStdString(jobSource())); },
         {"The job parameter file " + jobSource() + " does not exist"}},
        {"a file where the job folder goes", [&] { makeFile(jobFolder()); },
         {"The job parameter folder " + root() + "/MPI_JobFiles cannot be made"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These four lines undo whatever the previous case did, and they have to run before
        // spoil(). QFile::remove() deletes the plain file that the last case puts in the job
        // folder's place; on a real folder it does nothing.
        fillValid(window);
        QDir(work("logs/myjob")).removeRecursively();
        makeFile(QString::fromStdString(jobSource()), m_job);
        QFile::remove(jobFolder());
        c.spoil();
        // Some cases change the disk and touch no control, so the checks are run explicitly.
        window.check_status();
        EXPECT_EQ(window.m_status->text(), "<font color=red>There are issues with the Slurm options</font>");
        EXPECT_EQ(listed(window.m_statusList), c.issues);
    }

    // An empty log folder and a job named so that "/" + name exists: both.
    QFile::remove(jobFolder());
    window.m_fs_job_log_path->m_lePath->setText("");
    window.m_le_job_name->setText("tmp");
    window.m_fs_job_file->m_lePath->setText("");
    window.check_status();
    // The checks do not stop at the first failure. With an empty log folder the job's path becomes
    // "" + "/" + "tmp", that is "/tmp", which exists, so one empty field leads to the first two
    // issues and the empty script path to the third.
    EXPECT_EQ(listed(window.m_statusList),
              (std::vector<std::string>{"The root path for the log files does not exist",
                                        "A job with that name may already exist", "Output file not selected"}));
}

// The script follows the controls: clamped counts shown back in their
// fields, optional "#SBATCH" lines, extra rows only when whole, extra lines of
// two characters or more, the library folders and the run line.
TEST_F(SlurmWindow, BuildsTheScriptFromTheControls)
{
    SlurmJobPrepWidget window("myjob");
    fillValid(window);

    // The preview takes a count limited to its range, or its default when it
    // does not read, and leaves the field as typed (OK refuses it).
    struct Clamp {
        QLineEdit* edit;
        const char* typed;
        const char* line;
    };
    // The rows pin the ranges: nodes 1 to 4096, tasks per node up to 4, CPUs per task 2 to 128,
    // threads 2 to 64. So "0" nodes becomes 1 and "5000" becomes 4096. Text that is no number
    // takes the default of 4 nodes, which is not the 16 that a fresh window shows.
    const std::vector<Clamp> clamps{
        {window.m_le_node_count, "0", "#SBATCH --nodes=1"},
        {window.m_le_node_count, "5000", "#SBATCH --nodes=4096"},
        {window.m_le_ppn, "8", "#SBATCH --ntasks-per-node=4"},
        {window.m_le_tpp, "1", "#SBATCH --cpus-per-task=2"},
        {window.m_le_tpp, "500", "#SBATCH --cpus-per-task=128"},
        {window.m_le_libtorch_threads, "1", "export OMP_NUM_THREADS=2"},
        {window.m_le_libtorch_threads, "100", "export OMP_NUM_THREADS=64"},
        {window.m_le_node_count, "many", "#SBATCH --nodes=4"},
    };
    for (const Clamp& c : clamps) {
        c.edit->setText(c.typed);
        EXPECT_TRUE(contains(window.build_script(), c.line)) << c.typed;
        EXPECT_EQ(c.edit->text(), c.typed);
    }

    // The rows above left "many", "8", "500" and "100" in these fields, so readable counts within
    // range are set again. The process count in the run line below follows from them: 16 nodes x 2
    // tasks = 32.
    window.m_le_node_count->setText("16");
    window.m_le_ppn->setText("2");
    window.m_le_tpp->setText("32");
    window.m_le_libtorch_threads->setText("16");
    window.m_le_options->setText("--mca x y");
    // Splitting at ":" gives four pieces: the installation, an empty one, the MPI "lib" and a
    // folder that does not exist. The empty and the missing piece are dropped; the other two are
    // appended after the LibTorch folders, even though both are already on the path.
    window.m_le_lib_paths->setText(work("install") + "::" + work("mpi/lib") + ":" + work("missing"));
    // One character is too short for the script but is still kept as an option, as the check of
    // "ExtraLine1" shows.
    window.m_extraLines[1]->setText("x");
    window.m_extraLines[2]->setText("ulimit -s unlimited");
    // A row needs its tick, its key and its value. Row 0 has all three and becomes "#SBATCH
    // --mem=10G"; row 1 is ticked but has no value, and row 2 is filled in but not ticked, so
    // neither gives a line.
    window.m_extraRows[0]->m_chk_include->setChecked(true);
    window.m_extraRows[0]->m_le_key->setText("mem");
    window.m_extraRows[0]->m_le_value->setText("10G");
    window.m_extraRows[1]->m_chk_include->setChecked(true);
    window.m_extraRows[1]->m_le_key->setText("time");
    window.m_extraRows[2]->m_le_key->setText("qos");
    window.m_extraRows[2]->m_le_value->setText("high");
    const std::string install = work("install").toStdString();
    const std::string mpi = work("mpi").toStdString();
    const std::string logs = work("logs").toStdString();
    std::vector<std::string> script = window.build_script();

    // The expected script from index 18 on; of the 18 heading lines before it, the test checks the
    // number and two samples. There is no "--priority" and no "--account" line, because the
    // priority is still "0" and the account is empty. The "%j" is left for Slurm, which puts the
    // job's id there.
    const std::vector<std::string> sbatch{" ",
                                          "#SBATCH --job-name=myjob",
                                          "#SBATCH --partition=dovrik",
                                          "#SBATCH --nodes=16",
                                          "#SBATCH --ntasks-per-node=2",
                                          "#SBATCH --cpus-per-task=32",
                                          "#SBATCH --mem=10G",
                                          "#SBATCH --error=" + logs + "/job_%j.err",
                                          "#SBATCH --output=" + logs + "/job_%j.out",
                                          "",
                                          "export OMPI_MCA_hwloc_base_binding_policy=none",
                                          "ulimit -s unlimited",
                                          " ",
                                          "#NOTE - be sure the partition is correct!",
                                          " ",
                                          "set -euo pipefail",
                                          " ",
                                          "VELMORA_INSTALL_DIR=" + install,
                                          "export VELMORA_DATA_PATH=" + root(),
                                          "echo $VELMORA_DATA_PATH",
                                          " ",
                                          " ",
                                          "PATH=" + mpi + ":$PATH",
                                          "PATH=" + mpi + "/bin:$PATH",
                                          "export PATH",
                                          "echo $PATH",
                                          " ",
                                          "LD_LIBRARY_PATH=" + install,
                                          "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + mpi + "/lib",
                                          "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + install + "/libtorch",
                                          "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + install + "/libtorch/lib",
                                          "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + install,
                                          "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + mpi + "/lib",
                                          "export LD_LIBRARY_PATH",
                                          " ",
                                          "# These controls the number of threads used by libtorch",
                                          "export OMP_NUM_THREADS=16",
                                          "export MKL_NUM_THREADS=16",
                                          " ",
                                          "# MPI_NTASKS_PER_NODE, same as sbatch ntasks-per-node option",
                                          "# Added as an environment variable so processes can adjust memory usage",
                                          "export MPI_NTASKS_PER_NODE=2",
                                          " ",
                                          "# DESIRED_THREADS_PER_PROCESS will be overridden by SLURM_CPUS_PER_TASK",
                                          "export DESIRED_THREADS_PER_PROCESS=32",
                                          " ",
                                          " ",
                                          "# Parameter file directory: " + root() + "/MPI_JobFiles",
                                          "export MPI_MARLOWIND_PARAMETER_FILE=" + window.m_creationTime,
                                          " ",
                                          "binary=" + install + "/Dovrik_MPI",
                                          " ",
                                          "echo \"Using these nodes\"",
                                          "echo ${SLURM_JOB_NODELIST}",
                                          " ",
                                          "mpirun --mca x y -np 32 \"${binary}\""};
    // This has to be an ASSERT: in a script of fewer than 18 lines, the slice taken below would
    // begin past its end.
    ASSERT_EQ(script.size(), 18 + sbatch.size());
    EXPECT_EQ(script[0], "#!/bin/bash");
    EXPECT_EQ(script[14], "# Choosing \"srun\" may avoid issues that Slurm has assigning the ");
    EXPECT_EQ(std::vector<std::string>(script.begin() + 18, script.end()), sbatch);
    const std::shared_ptr<DataStore> options = window.m_options;
    // build_script() itself stores the extra lines in the options, so they can be read here
    // although prep_slurm() has not run.
    EXPECT_EQ(options->value_get("ExtraLine1", "?"), "x");
    EXPECT_EQ(options->value_get("ExtraLine2", "?"), "ulimit -s unlimited");

    // Priority "0" only is left out; account when given; log note without a
    // log folder; no "#SBATCH" at all when switched off.
    window.m_le_priority->setText(" 0");
    // The comparison with "0" is literal, so " 0" counts as a priority that was set. Its blank is
    // what brings the quotes into the expected line.
    window.m_le_sbatch_acct->setText("geo");
    // The folder "nologs" was never made. The two lines for "--error" and "--output" then give way
    // to a note, and the script is still built.
    window.m_fs_job_log_path->m_lePath->setText(work("nologs"));
    script = window.build_script();
    EXPECT_TRUE(contains(script, "#SBATCH --account=geo"));
    EXPECT_TRUE(contains(script, "#SBATCH --priority=' 0'"));
    EXPECT_TRUE(contains(script, "# NOTE!!! Log file path not valid, cannot set --output or --error"));
    window.m_chk_sbatch->setChecked(false);
    script = window.build_script();
    // rfind(text, 0) == 0 means "starts with": the search may match at index 0 alone. The note
    // about the log path has to vanish with the options it explains.
    EXPECT_EQ(std::count_if(script.begin(), script.end(),
                            [](const std::string& l) { return l.rfind("#SBATCH", 0) == 0 || l.rfind("# NOTE!!!", 0) == 0; }),
              0);
    // The " " line that opens the options goes away with them, so the empty line that closed them
    // moves up to index 18, right after the heading.
    EXPECT_EQ(script[18], "");

    // The run line by executable and "-np".
    struct Run {
        // Index of the radio button: 0 chooses mpirun, 1 chooses srun. The two name the process
        // count differently, "-np" and "-n".
        int button;
        bool count;
        const char* line;
    };
    for (const Run& r : {Run{0, true, "mpirun --mca x y -np 32 \"${binary}\""},
                         Run{0, false, "mpirun --mca x y \"${binary}\""},
                         Run{1, true, "srun --mca x y -n 32 \"${binary}\""},
                         Run{1, false, "srun --mca x y \"${binary}\""}}) {
        window.m_rb_executable->m_buttons[r.button]->setChecked(true);
        window.m_chk_include_np->setChecked(r.count);
        EXPECT_EQ(window.build_script().back(), r.line);
    }

    // No LibTorch folder: the warning, and the label says so.
    QDir(work("install/libtorch")).removeRecursively();
    window.m_le_lib_paths->clear();
    // The log folder is made valid again because a failed check would put its own text on the
    // label and hide the LibTorch warning.
    window.m_fs_job_log_path->m_lePath->setText(work("logs"));
    window.check_status();
    EXPECT_TRUE(contains(window.m_script, "# WARNING!!! LibTorch library paths may not be defined"));
    EXPECT_EQ(window.m_status->text(), "<font color=red>LibTorch library paths not defined?</font>");

    // No "mpirun" in the MPI folder or its "bin": the note is the script.
    QFile::remove(work("mpi/bin/mpirun"));
    // The count is out of range at the same time, yet the label speaks of the MPI path and the
    // field keeps its "0": without an mpirun the note takes the place of the whole script.
    window.m_le_node_count->setText("0");
    window.check_status();
    EXPECT_EQ(window.m_script, (std::vector<std::string>{"The \"mpirun\" executable could not be found in either",
                                                         mpi + "/mpirun", mpi + "/bin/mpirun"}));
    EXPECT_EQ(window.m_status->text(), "<font color=red>Please check MPI path</font>");
    EXPECT_EQ(window.m_le_node_count->text(), "0");
}

// The script run by bash, for data roots and installation paths holding a
// blank, a quote, a ";" and a command substitution: mpirun and srun get the
// worker's path whole, the worker gets the data root whole, and nothing of
// the names runs. sbatch's own lines quote such values too.
TEST_F(SlurmWindow, ScriptPassesAwkwardPathsWholeToTheWorker)
{
    for (const std::string& name : awkwardNames()) {
        SCOPED_TRACE(name);
        const QString folder = work(QString::fromStdString("run " + name));
        const std::string install = (folder + "/inst all").toStdString();
        const std::string logs = (folder + "/log " + QString::fromStdString(name)).toStdString();
        // Both launchers lie in the "bin" of the MPI folder, which the script puts at the front of
        // PATH, so these are found before any mpirun or srun installed on the machine.
        makeLauncherStub(folder + "/m pi/bin/mpirun");
        makeLauncherStub(folder + "/m pi/bin/srun");
        QDir().mkpath(QString::fromStdString(install + "/libtorch"));
        QDir().mkpath(QString::fromStdString(logs));
        SlurmJobPrepWidget window("myjob");
        // Replaces the root that the constructor chose. build_script() reads m_root at the time of
        // the call, so setting it afterwards is enough.
        window.m_root = VelmoraAppData::data_root((folder + "/" + QString::fromStdString(name)).toStdString());
        window.m_fs_mpi_path->m_lePath->setText(folder + "/m pi");
        window.m_fs_velmora_path->m_lePath->setText(QString::fromStdString(install));
        window.m_fs_job_log_path->m_lePath->setText(QString::fromStdString(logs));
        window.m_le_node_count->setText("2");
        window.m_le_ppn->setText("2");
        for (const int button : {0, 1}) {
            window.m_rb_executable->m_buttons[button]->setChecked(true);
            const std::vector<std::string> script = window.build_script();
            // The path is quoted as a whole with "%j" inside the quotes; it is Slurm and not the
            // shell that replaces it.
            EXPECT_TRUE(contains(script, "#SBATCH --error=" + shell_quote(logs + "/job_%j.err")));
            const std::vector<std::string> got = runScriptWithStubs(script, folder);
            // 2 nodes x 2 tasks give the 4. Comparing the complete list matters: a path split at a
            // blank would arrive as more entries, and a quote or ";" taken by the shell would
            // change their text.
            EXPECT_EQ(got, (std::vector<std::string>{button ? "-n" : "-np", "4", install + "/Dovrik_MPI",
                                                     "VELMORA_DATA_PATH=" + window.m_root.text()}));
        }
        EXPECT_FALSE(QFile::exists(folder + "/INJECTED"));
    }
}

// OK stores the options in the defaults file and writes the script and
// tells the command; a script that cannot be written is said so instead.
TEST_F(SlurmWindow, PrepareStoresTheOptionsAndWritesTheScript)
{
    // Declared before the window and therefore destroyed after it, so the boxes of prep_slurm()
    // are recorded for as long as the window exists.
    ScriptedAskScope scope;
    SlurmJobPrepWidget window("myjob");
    fillValid(window);
    window.m_le_node_count->setText("3");
    window.m_le_sbatch_acct->setText("geo");
    window.m_extraRows[2]->m_chk_include->setChecked(true);
    window.m_extraRows[2]->m_le_key->setText("qos");
    window.m_extraRows[2]->m_le_value->setText("high");
    window.m_rb_executable->m_buttons[1]->setChecked(true);
    window.m_chk_include_np->setChecked(false);
    EXPECT_FALSE(QFileInfo::exists(jobFolder()));
    EXPECT_TRUE(window.prep_slurm());

    const std::string script = work("job.sh").toStdString();
    // The file is compared with m_script, the member that also feeds the preview, so the preview
    // and the file cannot drift apart unnoticed.
    EXPECT_EQ(readLines(script), window.m_script);
    EXPECT_EQ(bytes(window.m_parameterFile.text()), m_job);
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Slurm / Run the following command from a terminal:\nrjs " + script + " &"});

    // Reads the defaults file back from disk instead of asking the copy in memory, which proves
    // that prep_slurm() saved it.
    const std::shared_ptr<DataStore> saved =
        fs().dataStore_read(VelmoraAppData::instance().defaults_file_path())
            ->tree_get("slurm");
    // The options are stored as text under the names of the window's members, with "1" or "0" for
    // a check box. Renaming a key would make values that were saved earlier unreadable.
    EXPECT_EQ(saved->value_get("m_le_node_count", ""), "3");
    EXPECT_EQ(saved->value_get("m_le_sbatch_acct", ""), "geo");
    EXPECT_EQ(saved->value_get("m_le_job_name", ""), "myjob");
    EXPECT_EQ(saved->value_get("m_fs_job_file", ""), script);
    EXPECT_EQ(saved->value_get("m_fs_mpi_path", ""), work("mpi").toStdString());
    EXPECT_EQ(saved->value_get("m_chk_include_np", ""), "0");
    EXPECT_EQ(saved->value_get("m_chk_sbatch", ""), "1");
    // The extra lines are taken up whenever the script is built.
    EXPECT_EQ(window.m_options->value_get("ExtraLine0", ""), "export OMPI_MCA_hwloc_base_binding_policy=none");
    // The number at the end of the key is the row's index in m_extraRows, so the order of the rows
    // is part of what is stored.
    const std::shared_ptr<DataStore> row = saved->tree_get("sbatch_extra_2");
    EXPECT_EQ(row->value_get("Check", ""), "1");
    EXPECT_EQ(row->value_get("Key", ""), "qos");
    EXPECT_EQ(row->value_get("Value", ""), "high");

    // The next window takes them up, but starts with the caller's job name.
    SlurmJobPrepWidget next("other");
    EXPECT_EQ(next.m_le_job_name->text(), "other");
    EXPECT_EQ(next.m_le_node_count->text(), "3");
    EXPECT_TRUE(next.m_extraRows[2]->m_chk_include->isChecked());
    EXPECT_EQ(next.m_extraRows[2]->m_le_value->text(), "high");

    // A folder at the path: not written, said.
    scope.ask->said.clear();
    // A folder in the file's place makes the write fail even for root, whom permission bits would
    // not stop; the Slurm test at the end of these tests needs root. The recorded boxes were
    // cleared first so that the comparison sees this message alone.
    QDir().mkpath(work("taken"));
    window.m_fs_job_file->m_lePath->setText(work("taken"));
    EXPECT_FALSE(window.prep_slurm());
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Slurm / Cannot write the Slurm job file " + work("taken").toStdString()});
}

// A window given the job saves it as the parameter file at "Prepare" and
// copies that, whatever the data root held; until then the root keeps what it
// held. A job that cannot be saved is told, and no script is written.
TEST_F(SlurmWindow, PrepareSavesTheJobItWasGiven)
{
    ScriptedAskScope scope;
    auto job = std::make_shared<DataStore>();
    job->value_set("ProcessMPI", "ProcessMPI_Test");
    SlurmJobPrepWidget window("myjob", job);
    fillValid(window);
    // For a window without a job of its own, a missing source file is a failed check. This window
    // brings the job, so the preview must still start with the script's first line, and running
    // the checks must not create the file.
    QFile::remove(QString::fromStdString(jobSource()));
    window.check_status();
    EXPECT_EQ(window.m_statusList->item(0)->text(), "#!/bin/bash");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(jobSource())));

    EXPECT_TRUE(window.prep_slurm());
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(jobSource()))->value_get("ProcessMPI", ""),
              "ProcessMPI_Test");
    // The job is saved to the data root first and copied from there, so the two files must agree
    // byte for byte.
    EXPECT_EQ(bytes(window.m_parameterFile.text()), bytes(jobSource()));

    scope.ask->said.clear();
    // The successful run above wrote this script, so it has to go before its absence can show that
    // the second run stopped early.
    QFile::remove(work("job.sh"));
    QFile::remove(QString::fromStdString(jobSource()));
    // A folder takes the place of the job file, which makes saving the job fail whatever the
    // user's rights.
    QDir().mkpath(QString::fromStdString(jobSource()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window.prep_slurm());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.ask->boxes().size(), 1u);
    // Compares the start of the message alone; the text after the path is left open and is printed
    // if the check fails.
    EXPECT_EQ(scope.ask->boxes()[0].rfind("Slurm / Cannot write the job parameter file " + jobSource(), 0), 0u)
        << scope.ask->boxes()[0];
    EXPECT_FALSE(QFile::exists(work("job.sh")));
    // The next test's SetUp writes a plain file at this path, which a folder left here would
    // prevent.
    QDir(QString::fromStdString(jobSource())).removeRecursively();
}

// A job record, a parameter folder or a copy's name reached through a link
// that leads out of the data root: "Prepare" copies nothing, says which link,
// and writes no script; nothing outside is read into the root or written.
TEST_F(SlurmWindow, PrepareCopiesNoJobThroughALinkOutOfTheRoot)
{
    ScriptedAskScope scope;
    SlurmJobPrepWidget::setClockForTest([] { return int64_t{1741010709123}; });
    // Lies in the system's temporary folder, apart from the data root, so that a link to it does
    // lead out.
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    const QString record = QDir(outside.path()).filePath("record");
    struct Case {
        const char* name;
        std::function<std::string(const SlurmJobPrepWidget&)> place;  // gives the link
    };
    // QFile::link() takes the target first and the link's name second, and it does not replace an
    // existing name. That is why the first case removes the job file before linking. In the second
    // case the target exists, so writing through the link would overwrite the record outside.
    const std::vector<Case> cases{
        {"the job record",
         [&](const SlurmJobPrepWidget&) {
             QFile::remove(QString::fromStdString(jobSource()));
             QFile::link(record, QString::fromStdString(jobSource()));
             return jobSource();
         }},
        {"the copy's name",
         [&](const SlurmJobPrepWidget& window) {
             QDir().mkpath(jobFolder());
             QFile::link(record, QString::fromStdString(window.m_parameterFile.text()));
             return window.m_parameterFile.text();
         }},
        {"the parameter folder",
         [&](const SlurmJobPrepWidget&) {
             QFile::link(outside.path(), jobFolder());
             return jobFolder().toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written again on each turn, because the end of the loop removes the job
        // and a copy through a link could have changed the record.
        makeFile(record, "outside record");
        makeFile(QString::fromStdString(jobSource()), m_job);
        SlurmJobPrepWidget window("myjob");
        fillValid(window);
        // The link is placed after the window is built: the second case needs the copy's name,
        // which the window settles on in its constructor.
        const std::string link = c.place(window);
        scope.ask->said.clear();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(window.prep_slurm());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(scope.ask->boxes().size(), 1u);
        const std::string box = scope.ask->boxes()[0];
        // A linked parameter folder is named among the options' issues, before
        // any copy.
        const std::string start = c.name == std::string("the parameter folder")
                                      ? "Slurm / The Slurm job file cannot be written:\nThe job parameter folder " +
                                            jobFolder().toStdString() + " is reached through the link "
                                      : "Slurm / Cannot copy the job parameter file " + jobSource() + " to " +
                                            window.m_parameterFile.text() + ": ";
        EXPECT_EQ(box.rfind(start, 0), 0u) << box;
        // The wording about the link is common to the three cases; just the beginning of the
        // message depends on whether the check of the options or the copying found it.
        EXPECT_NE(box.find("the link " + link + ", which leads out of the data root"), std::string::npos) << box;
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("record")});
        // The listing above would show a new file outside, while this catches a write into the one
        // that was there already.
        EXPECT_EQ(bytes(record.toStdString()), QByteArray("outside record"));
        EXPECT_FALSE(QFile::exists(work("job.sh")));
        // The order matters. QFile::remove() deletes the link itself; if the link were still
        // there, removeRecursively() would go through it and empty the folder outside. When the
        // job folder is a real one, the first call fails and the second does the work.
        QFile::remove(jobFolder());
        QDir(jobFolder()).removeRecursively();
        QFile::remove(QString::fromStdString(jobSource()));
    }
}

// While the script cannot be made, OK of the dialog and "Prepare" refuse,
// naming each fault; the dialog stays open and no script file is written. A
// job folder of the same name is only a hint.
TEST_F(SlurmWindow, RefusesOkWhileTheScriptCannotBeMade)
{
    ScriptedAskScope scope;
    auto* window = new SlurmJobPrepWidget("myjob");
    WidgetDialog dialog(nullptr, QStringLiteral("Slurm options"), window);
    const std::string mpi = work("mpi").toStdString();
    const std::string tail = "\nCorrect the options (the status list shows what is wrong) and press OK again.";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string why;
    };
    // The message names the two places tried for mpirun in one sentence, where the status list
    // uses separate lines. In the last case two checks fail together, and their texts are joined
    // by a line end in the order of the checks, the installation before the MPI path.
    const std::vector<Case> cases{
        {"no mpirun", [&] { QFile::remove(work("mpi/bin/mpirun")); },
         "The \"mpirun\" executable could not be found in either " + mpi + "/mpirun or " + mpi + "/bin/mpirun"},
        {"no log folder", [&] { window->m_fs_job_log_path->m_lePath->setText(""); },
         "The root path for the log files does not exist"},
        {"no job to copy", [&] { QFile::remove(QString::fromStdString(jobSource())); },
         "The job parameter file " + jobSource() + " does not exist"},
        {"no MPI folder, no installation",
         [&] {
             window->m_fs_mpi_path->m_lePath->setText(work("none"));
             window->m_fs_velmora_path->m_lePath->setText(work("none"));
         },
         "The Velmora executable path does not exist\nThe MPI path does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillValid(*window);
        makeFile(QString::fromStdString(jobSource()), m_job);
        c.spoil();
        scope.ask->said.clear();
        testing::internal::CaptureStdout();
        // The dialog's OK and a direct prep_slurm() are two ways to the same script, so both are
        // tried on the same fault. The two equal boxes expected below show that each of them
        // refuses with the same reason.
        dialog.handleAccept();
        window->prep_slurm();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(dialog.m_accepted);
        const std::string box = "Slurm / The Slurm job file cannot be written:\n" + c.why + tail;
        EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{box, box}));
        EXPECT_FALSE(QFile::exists(work("job.sh")));
        // A refusal comes before anything is copied, so not even the folder for the job's copy may
        // appear.
        EXPECT_FALSE(QFileInfo::exists(jobFolder()));
    }

    fillValid(*window);
    makeFile(QString::fromStdString(jobSource()), m_job);
    QDir().mkpath(work("logs/myjob"));
    window->check_status();
    // The hint takes the place of the preview in the list, yet m_script is built in full and OK is
    // accepted. The list being free of issues is therefore not the condition for accepting.
    EXPECT_EQ(listed(window->m_statusList), std::vector<std::string>{"A job with that name may already exist"});
    dialog.handleAccept();
    EXPECT_TRUE(dialog.m_accepted);
    window->prep_slurm();
    EXPECT_EQ(readLines(work("job.sh").toStdString()), window->m_script);
    EXPECT_EQ(window->m_script.front(), "#!/bin/bash");
}

// A count of the script that does not read or lies outside its range is
// refused on its field, by the dialog's OK and by "Prepare" itself: the text
// is kept, no script is written and the options are not saved.
TEST_F(SlurmWindow, CountsAreRefusedOnTheirField)
{
    ScriptedAskScope scope;
    auto* window = new SlurmJobPrepWidget("myjob");
    fillValid(*window);
    WidgetDialog dialog(nullptr, QStringLiteral("Slurm options"), window);
    // The node count as the defaults file holds it.
    const auto stored = [] {
        const auto read =
            fs().dataStore_read(VelmoraAppData::instance().defaults_file_path());
        // Without a readable defaults file, or without the key in it, the answer is "none", so the
        // states before and after can be compared even when nothing has been saved yet.
        return read ? read->tree_get("slurm")->value_get("m_le_node_count", "none") : std::string("none");
    };
    const std::string saved = stored();
    struct Refused {
        QLineEdit* edit;
        const char* field;
        const char* typed;
    };
    // The rows cover the kinds of refusal: "abc" and the empty text do not read, 5000 is above
    // 4096, 8 is above 4, and 1 is below 2. The same "5000" and "8" are quietly limited by
    // build_script(), which serves the preview.
    for (const Refused& c : {Refused{window->m_le_node_count, "Node count (#SBATCH --nodes)", "abc"},
                             Refused{window->m_le_node_count, "Node count (#SBATCH --nodes)", "5000"},
                             Refused{window->m_le_ppn, "Tasks per node (#SBATCH --ntasks-per-node)", "8"},
                             Refused{window->m_le_tpp, "CPUs per task (#SBATCH --cpus-per-task)", ""},
                             Refused{window->m_le_libtorch_threads, "Number of LibTorch threads", "1"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The earlier text is put back at the end of the turn, so one field at a time is wrong and
        // the title can come from no other.
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        scope.ask->said.clear();
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        window->prep_slurm();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(dialog.m_accepted);
        ASSERT_EQ(scope.ask->said.size(), 2u);
        // One message comes from the dialog's OK and one from prep_slurm(). Both carry the field's
        // label as title where the other refusals say "Slurm".
        for (const Said& said : scope.ask->said) EXPECT_EQ(said.title, c.field);
        EXPECT_EQ(c.edit->text(), c.typed);
        EXPECT_FALSE(QFile::exists(work("job.sh")));
        EXPECT_EQ(stored(), saved);
        c.edit->setText(before);
    }
    window->m_le_node_count->setText("3");
    dialog.handleAccept();
    EXPECT_TRUE(dialog.m_accepted);
    window->prep_slurm();
    EXPECT_EQ(readLines(work("job.sh").toStdString()), window->m_script);
    EXPECT_EQ(stored(), "3");
}

// ---- a real single-node Slurm --------------------------------------------------------

namespace {

// munged, slurmctld and slurmd of one test, everything in one temporary
// folder, on free loopback ports; ended by their ids.
class SingleNodeSlurm {
public:
    // Nothing runs until start() is called. The destructor ends whatever was launched by then, so
    // start() can return early on an error without any clean-up of its own.
    explicit SingleNodeSlurm(const QString& folder) : m_folder(folder) {}
    ~SingleNodeSlurm()
    {
        // Last started, first ended.
        for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it) {
            // The reverse order ends slurmd and slurmctld while munged, through which they
            // authenticate, is still there.
            QProcess* daemon = it->get();
            const qint64 pid = daemon->processId();
            // processId() is 0 for a process that is not running, and kill() with id 0 would
            // signal the test's own process group.
            if (pid > 0 && daemon->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(pid), SIGTERM);
                // The daemon gets ten seconds to end by itself before it is killed.
                // waitForFinished() also collects the ended child, so no zombie is left behind.
                if (!daemon->waitForFinished(10000)) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                    daemon->waitForFinished(5000);
                }
            }
        }
    }

    // Empty when started; otherwise what went wrong.
    std::string start()
    {
        // The folders have to exist first: launch() sends output to "log", and the configuration
        // below names "state" and "spool".
        for (const char* dir : {"munge", "state", "spool", "log"}) QDir(m_folder).mkpath(dir);
        // munged refuses a socket folder others cannot enter, and a key
        // others could read.
        QFile::setPermissions(m_folder + "/munge", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ExeGroup | QFile::ExeOther);
        QFile key(m_folder + "/munge/munge.key");
        if (!key.open(QIODevice::WriteOnly)) return "cannot write the munge key";
        // The test makes its own key of 1024 random bytes, each from 0 to 255, so it neither needs
        // nor touches a munge key installed on the machine.
        QByteArray bytes(1024, '\0');
        for (char& b : bytes) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        key.write(bytes);
        key.close();
        key.setPermissions(QFile::ReadOwner);
        m_socket = m_folder + "/munge/munge.socket";

        // "-F" keeps munged in the foreground. If it went to the background, the process started
        // here would end and the destructor would have no id left to signal. "-D" does the same
        // for the two Slurm daemons.
        if (!launch("/usr/sbin/munged", {"-F", "--key-file=" + m_folder + "/munge/munge.key",
                                         "--socket=" + m_socket, "--pid-file=" + m_folder + "/munge/munged.pid",
                                         "--seed-file=" + m_folder + "/munge/munged.seed",
                                         "--log-file=" + m_folder + "/log/munged.log"},
                    "munged"))
            return "munged did not start";
        // A started process does not answer yet; the socket is the sign that munged does, and the
        // Slurm daemons need it from their first message.
        if (!waitFor([&] { return QFileInfo::exists(m_socket); }, 10000)) return "munged made no socket";

        const int controllerPort = freePort();
        const int nodePort = freePort();
        // freePort() gives its port back before it returns, so two calls in a row may yield the
        // same number; the comparison catches that.
        if (controllerPort <= 0 || nodePort <= 0 || controllerPort == nodePort) return "no free loopback ports";
        const QString f = m_folder;
        QFile conf(f + "/slurm.conf");
        if (!conf.open(QIODevice::WriteOnly)) return "cannot write slurm.conf";
        // The node claims 8 CPUs, and "config_overrides" makes slurmd accept this on a smaller
        // machine; the job needs 4 tasks x 2 CPUs = 8. The partition has the name that the window
        // offers by default. The socket and the folder are filled in by one arg() call, so a "%"
        // with a digit in the first cannot be mistaken for a marker of the second.
        conf.write(QStringLiteral("ClusterName=velmoratest\n"
                                  "SlurmctldHost=localhost(127.0.0.1)\n"
                                  "SlurmUser=root\n"
                                  "SlurmdUser=root\n"
                                  "SlurmctldPort=%1\n"
                                  "SlurmdPort=%2\n"
                                  "AuthType=auth/munge\n"
                                  "CredType=cred/munge\n"
                                  "AuthInfo=socket=%3\n"
                                  "StateSaveLocation=%4/state\n"
                                  "SlurmdSpoolDir=%4/spool\n"
                                  "SlurmctldPidFile=%4/slurmctld.pid\n"
                                  "SlurmdPidFile=%4/slurmd.pid\n"
                                  "SlurmctldLogFile=%4/log/slurmctld.log\n"
                                  "SlurmdLogFile=%4/log/slurmd.log\n"
                                  "ProctrackType=proctrack/linuxproc\n"
                                  "TaskPlugin=task/none\n"
                                  "SelectType=select/cons_tres\n"
                                  "SelectTypeParameters=CR_Core\n"
                                  "MpiDefault=none\n"
                                  "ReturnToService=2\n"
                                  "JobAcctGatherType=jobacct_gather/none\n"
                                  "AccountingStorageType=accounting_storage/none\n"
                                  "JobCompType=jobcomp/none\n"
                                  "SlurmdParameters=config_overrides\n"
                                  // "sbatch --wait" polls every 2 s only
                                  // while this is under 4 times that.
                                  "MinJobAge=4\n"
                                  "NodeName=localhost NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN\n"
                                  "PartitionName=dovrik Nodes=localhost Default=YES MaxTime=INFINITE State=UP\n")
                       .arg(controllerPort)
                       .arg(nodePort)
                       .arg(m_socket, f)
                       .toUtf8());
        conf.close();
        m_environment = QProcessEnvironment::systemEnvironment();
        // Has to be set before the next launches. slurmctld, slurmd, sinfo and later sbatch find
        // this configuration through the variable and would otherwise look for the system's.
        m_environment.insert("SLURM_CONF", f + "/slurm.conf");

        if (!launch("/usr/sbin/slurmctld", {"-D", "-i"}, "slurmctld")) return "slurmctld did not start";
        if (!launch("/usr/sbin/slurmd", {"-D", "-N", "localhost"}, "slurmd")) return "slurmd did not start";
        // The node becomes idle once slurmd has registered with slurmctld, some time after both
        // have started. A sinfo that fails or finds no controller prints something else, which
        // simply means another try until the 30 seconds are over.
        const bool idle = waitFor(
            [&] {
                QProcess sinfo;
                sinfo.setProcessEnvironment(m_environment);
                sinfo.start("sinfo", {"-h", "-n", "localhost", "-o", "%t"});
                return sinfo.waitForFinished(5000) && sinfo.readAllStandardOutput().trimmed() == "idle";
            },
            30000);
        return idle ? std::string() : "the node did not become idle";
    }

    // For programs that are to talk to this Slurm. SLURM_CONF is in it once start() has written
    // the configuration.
    const QProcessEnvironment& environment() const { return m_environment; }

    // Every log of the daemons, for a failure's message.
    void printLogs(const QString& extraFolder) const
    {
        for (const QString& folder : {m_folder + "/log", extraFolder}) {
            // An empty path would make QDir list the current folder, so it is skipped; the caller
            // passes one while there is no job log yet.
            if (folder.isEmpty()) continue;
            for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
                QFile file(info.filePath());
                if (!file.open(QIODevice::ReadOnly)) continue;
                std::cout << "==== " << info.filePath().toStdString() << "\n"
                          << file.readAll().toStdString() << std::endl;
            }
        }
    }

private:
    // Starts a daemon with both output channels going to one file under "log". The environment,
    // the channels and the file are set before start(), because QProcess takes them up at that
    // moment.
    bool launch(const QString& program, const QStringList& arguments, const QString& name)
    {
        auto daemon = std::make_unique<QProcess>();
        // The first launch takes a copy of the test's environment as it is then; variables set in
        // the test process later do not reach the daemons.
        if (m_environment.isEmpty()) m_environment = QProcessEnvironment::systemEnvironment();
        daemon->setProcessEnvironment(m_environment);
        daemon->setProcessChannelMode(QProcess::MergedChannels);
        daemon->setStandardOutputFile(m_folder + "/log/" + name + ".out");
        daemon->start(program, arguments);
        const bool started = daemon->waitForStarted(5000);
        // The process is kept even when it did not start, so that the destructor alone decides
        // what there is to end.
        m_daemons.push_back(std::move(daemon));
        return started;
    }

    static int freePort()
    {
        QTcpServer server;
        // Port 0 asks the system to pick a free one. The -1 for a failure is covered by the
        // caller's test for values of 0 or less.
        if (!server.listen(QHostAddress::LocalHost, 0)) return -1;
        return server.serverPort();
    }

    // Polls every 100 ms. The time is looked at between calls, so a slow ready() can run past the
    // limit, and the last call after the loop counts a condition that came true during the final
    // sleep.
    template <typename Test>
    static bool waitFor(Test ready, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            if (ready()) return true;
            QThread::msleep(100);
        }
        return ready();
    }

    QString m_folder;
    QString m_socket;
    QProcessEnvironment m_environment;
    // In the order of starting, which the destructor relies on when it walks the list backwards.
    std::vector<std::unique_ptr<QProcess>> m_daemons;
};

// Why this machine cannot run the test's own Slurm; empty when it can.
std::string slurmMissing()
{
    if (::geteuid() != 0) return "the test's Slurm runs its daemons as root (SlurmUser=root); not root here";
    // The daemons are looked for at the very paths that start() launches, since "/usr/sbin" need
    // not be in PATH. The client programs below are started by name and are therefore searched for
    // in PATH.
    for (const char* program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"})
        if (!QFileInfo(program).isExecutable()) return std::string(program) + " is not installed (scripts/setup)";
    for (const char* program : {"sbatch", "sinfo", "mpirun"})
        if (QStandardPaths::findExecutable(program).isEmpty())
            return std::string(program) + " is not installed (scripts/setup)";
    if (dovrikStandIn().isEmpty()) return "this build has no MPI stand-in worker (MPI not found by CMake)";
    return std::string();
}

}  // namespace

// A run prepared through the window and submitted with "sbatch --wait" to a
// Slurm of the test's own: mpirun starts four ranks of one world of size 4,
// each seeing the script's environment and the parameter file that holds the
// job.
TEST_F(SlurmWindow, RealSlurmRunsTheWorkerOnFourRanks)
{
    const std::string missing = slurmMissing();
    if (!missing.empty()) GTEST_SKIP() << "cannot run Slurm here: " << missing;

    // Open MPI refuses to run as root unless both variables are set, and this test runs as root.
    // They must be set before slurm.start(), which copies the environment that sbatch then gets
    // and by default hands on to the job.
    qputenv("OMPI_ALLOW_RUN_AS_ROOT", "1");
    qputenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1");
    // munged wants every folder above its socket open to all, which the
    // test's home is not: the daemons' folder lies in the system's.
    QTemporaryDir daemons(QString::fromStdString(systemTempPath()) + "/velmora_slurm_XXXXXX");
    ASSERT_TRUE(daemons.isValid());
    QFile::setPermissions(daemons.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                              QFile::ExeOther);
    // Declared after the temporary folder and so destroyed before it: the daemons end while their
    // sockets, logs and state files still exist.
    SingleNodeSlurm slurm(daemons.path());
    const std::string started = slurm.start();
    // The logs are printed first because the ASSERT leaves the test, and the folder that holds
    // them goes with it.
    if (!started.empty()) slurm.printLogs(QString());
    ASSERT_EQ(started, "");

    const QString dataRoot = QString::fromStdString(root());
    // The data root is shared between runs, and a report left by an earlier one would be taken for
    // this one's.
    removeRankReports(dataRoot, 4);
    ASSERT_TRUE(installDovrikStandIn(work("install")));
    // The blank in the folder's name is deliberate: the log path has to pass through the quoting
    // of the "#SBATCH" lines to a real sbatch.
    QDir().mkpath(work("log files"));

    ScriptedAskScope scope;
    SlurmJobPrepWidget window("velmora_slurm_test");
    // 1 node x 4 tasks gives the four ranks, and 4 tasks x 2 CPUs takes up the 8 CPUs that the
    // test's node declares. Larger counts would ask for more than this one node has.
    window.m_le_node_count->setText("1");
    window.m_le_ppn->setText("4");
    window.m_le_tpp->setText("2");
    // With "/usr" as MPI folder the installed mpirun is found as "/usr/bin/mpirun", the second of
    // the two places that are tried.
    window.m_fs_mpi_path->m_lePath->setText("/usr");
    window.m_fs_job_log_path->m_lePath->setText(work("log files"));
    window.m_fs_velmora_path->m_lePath->setText(work("install"));
    window.m_fs_job_file->m_lePath->setText(work("job.sh"));
    window.check_status();
    ASSERT_EQ(window.m_statusList->item(0)->text(), "#!/bin/bash");
    window.resize(1300, 800);
    screenshot(&window, "slurm_window_ready");
    window.prep_slurm();
    ASSERT_EQ(scope.ask->boxes().size(), 1u);

    QProcess sbatch;
    sbatch.setProcessEnvironment(slurm.environment());
    sbatch.setProcessChannelMode(QProcess::MergedChannels);
    // With "--wait" sbatch returns when the job has ended and passes on the job's exit code, so
    // the check for 0 below covers the run and not just the submission.
    sbatch.start("sbatch", {"--wait", work("job.sh")});
    const bool finished = sbatch.waitForFinished(45000);
    const std::string said = sbatch.readAll().toStdString();
    // From here on the checks are EXPECTs, so a failure does not leave the test before the logs
    // are printed at its end.
    EXPECT_TRUE(finished);
    EXPECT_EQ(sbatch.exitCode(), 0) << said;

    // sbatch took the quoted "#SBATCH --output" path whole.
    const QStringList outputs = QDir(work("log files")).entryList({"job_*.out"}, QDir::Files);
    EXPECT_EQ(outputs.size(), 1) << outputs.join(", ").toStdString();

    const std::vector<RankReport> reports = awaitRankReports(dataRoot, 4, 60000);
    for (int rank = 0; rank < 4; ++rank) {
        SCOPED_TRACE("rank " + std::to_string(rank));
        // A copy, because reading with [] adds an empty entry for a key that is not there. A value
        // the worker did not report then fails its comparison instead of stopping the test.
        RankReport r = reports[rank];
        EXPECT_EQ(r["rank"], std::to_string(rank));
        EXPECT_EQ(r["size"], "4");
        // 0 + 1 + 2 + 3 = 6. Four processes that had each started a world of their own would be
        // rank 0 of size 1 and sum to 0.
        EXPECT_EQ(r["rank_sum"], "6");
        // Each rank must name the same world as rank 0. If rank 0 reported none, the "?" stands in
        // the comparison and makes it fail.
        EXPECT_EQ(r["world"], reports[0].count("world") ? reports[0].at("world") : "?");
        EXPECT_FALSE(r["world"].empty());
        EXPECT_EQ(r["VELMORA_DATA_PATH"], root());
        EXPECT_EQ(r["MPI_MARLOWIND_PARAMETER_FILE"], window.m_creationTime);
        EXPECT_EQ(r["DESIRED_THREADS_PER_PROCESS"], "2");
        EXPECT_EQ(r["MPI_NTASKS_PER_NODE"], "4");
        // The thread count was not set in this test, so the 16 is the window's default arriving at
        // the worker through the script.
        EXPECT_EQ(r["OMP_NUM_THREADS"], "16");
        EXPECT_EQ(r["parameter_file_is_job"], "1");
    }
    // Printed here because the daemons' folder and the job's logs are deleted when the test
    // returns.
    if (HasFailure()) {
        std::cout << "sbatch said: " << said << std::endl;
        slurm.printLogs(work("log files"));
    }
    removeRankReports(dataRoot, 4);
}
