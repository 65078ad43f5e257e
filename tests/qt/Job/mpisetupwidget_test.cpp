/*
 * Drives the two MPI setup panels without a user: values go straight into their fields,
 * check_status() regenerates the script, and the tests compare script(), the stored options and
 * the status label with expected text. prep_mpi() is the second stage, which writes the shown list
 * to disk and can start it, so tests that check files, permissions or launched processes go
 * through it. The fixture gives each test its own folder tree and empty option records, because
 * the defaults are shared by the whole process. A field set after check_status() is not reflected
 * in the script until the next call, so the order is fill, adjust, generate, compare. The last
 * tests need an installed mpirun and skip themselves when there is none.
 */
#include "qt/Job/mpisetupwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/intelmpiwidget.h"
#include "qt/Job/openmpiwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/qt/Job/job_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Data root of the running process. Panels built without arguments use it, while panels given a
// root such as "/r" show that one, so only tests of the first kind compare against this.
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// The line that begins with `prefix`; empty when none does.
std::string lineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    // The first match wins, so a prefix shared by several lines, such as LD_LIBRARY_PATH, shows
    // only the earliest. A match contains its prefix and therefore can't be empty, which lets
    // callers compare with "" to state that a line is absent.
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return std::string();
}

// Fake trees: an MPI folder with "lib" and "bin/mpirun", an installation with
// the worker and "libtorch/lib"; fresh options of both panels.
class MPIPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes googletest skip the test body, so no test runs on a
        // folder that could not be created.
        ASSERT_TRUE(m_work.isValid());
        auto defaults = VelmoraAppData::instance().defaults_get();
        // The panels keep their options in these children of the process-wide defaults. They are
        // replaced before a test builds a panel; otherwise values typed in one test would turn up
        // as the starting values of the next.
        defaults->tree_set("IntelMPIWidget", std::make_shared<DataStore>());
        defaults->tree_set("OpenMPIWidget", std::make_shared<DataStore>());
        // Having bin/mpirun in place keeps the three warnings about an invalid MPI installation
        // out of the script, which would shift every line index the tests use.
        makeFile(work("mpi/bin/mpirun"));
        QDir().mkpath(work("mpi/lib"));
        makeFile(work("install/Dovrik_MPI"));
        // With this folder present the script carries no libtorch warning and lists both libtorch
        // and libtorch/lib among the library paths. A test that wants the warning removes it.
        QDir().mkpath(work("install/libtorch/lib"));
    }

    QString work(const QString& name) const { return m_work.filePath(name); }
    std::string path(const QString& name) const { return work(name).toStdString(); }

    // The fake trees and the script file chosen.
    void fill(MPISetupWidget& panel)
    {
        // QLineEdit::setText() emits textChanged but not editingFinished, so filling the fields
        // does not stand for a finished edit, and tests call check_status() themselves afterwards.
        panel.m_fs_mpi_folder->m_lePath->setText(work("mpi"));
        panel.m_fs_velmora_path->m_lePath->setText(work("install"));
        // The script itself does not exist yet. Only prep_mpi() creates it, which is why a test
        // can take its absence as proof that nothing was written.
        panel.m_fs_mpi_path->m_lePath->setText(work("install/mpi.sh"));
    }

    // Googletest builds a new fixture object for each test, and QTemporaryDir deletes its tree on
    // destruction, so files made or removed by one test never reach another.
    QTemporaryDir m_work;
};

}  // namespace

// The script names the worker's modification date, and the shared
// libraries beside the installation's folder: "Libs" in the folder that
// holds it, resolved where the installation is named through a link.
TEST_F(MPIPanels, TheWorkersDateAndTheLibrariesBesideItsInstallation)
{
    QDir().mkpath(work("real/install/libtorch/lib"));
    QDir().mkpath(work("real/Libs"));
    // Both candidate parents hold a "Libs" folder, so a panel that picks the wrong parent still
    // finds an existing folder and writes a wrong line, which the notLibs check then catches.
    QDir().mkpath(work("Libs"));
    makeFile(work("real/install/Dovrik_MPI"));
    // Through this link the textual parent of "linked/install" is "linked", but the expected
    // library folder is real/Libs, so the installation path has to be resolved before its parent
    // is taken.
    ASSERT_TRUE(QFile::link(work("real"), work("linked")));
    const int64_t modified = 1741010709;  // 3 March 2025
    // The first entry is the access time, left alone by UTIME_OMIT, and the second is the
    // modification time, the one the script prints.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("real/install/Dovrik_MPI").c_str(), times, 0), 0);
    // The temporary folder may itself lie behind a link, so the expected paths are resolved too.
    // This has to come after the folders are made, since canonicalFilePath() returns an empty
    // string for a path that does not exist.
    const std::string real = QFileInfo(work("real")).canonicalFilePath().toStdString();
    const std::string here = QFileInfo(m_work.path()).canonicalFilePath().toStdString();

    const struct {
        QString install;
        std::string libs, notLibs;
    } cases[] = {
        {work("real/install"), real + "/Libs", here + "/Libs"},
        {work("linked/install"), real + "/Libs", here + "/Libs"},
        {work("install"), here + "/Libs", real + "/Libs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.install.toStdString());
        OpenMPIWidget panel(VelmoraAppData::data_root("/data/root"), RootPath(), "T");
        fill(panel);
        // Replaces the installation that fill() has just set, so the order of these two calls
        // matters.
        panel.m_fs_velmora_path->m_lePath->setText(c.install);
        panel.check_status();
        const std::vector<std::string>& s = panel.script();
        // Looks for the text anywhere within a line, not for a whole line, so the checks below do
        // not depend on what surrounds the path or the date.
        const auto holds = [&s](const std::string& text) {
            return std::any_of(s.begin(), s.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(holds("LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + c.libs)) << ::testing::PrintToString(s);
        EXPECT_FALSE(holds("LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + c.notLibs)) << ::testing::PrintToString(s);
        // Only the worker in real/install had its date set, and the link leads to that same file.
        // The plain installation's worker carries the time of its creation. Both sides format in
        // local time, so the time zone does not matter.
        if (c.install != work("install"))
            EXPECT_TRUE(holds("MPI executable modification date: " +
                              QDateTime::fromSecsSinceEpoch(modified).toString("MM/dd/yyyy").toStdString()))
                << ::testing::PrintToString(s);
    }
}

// OpenMPI on a host list: the explained header, the hosts, the total and the
// variables of the run line.
TEST_F(MPIPanels, OpenMPIScriptForAHostList)
{
    OpenMPIWidget panel(VelmoraAppData::data_root("/data/root"), RootPath(), "Monday_March_3_2025_14_05_09_123");
    fill(panel);
    // Location 1 is the typed host list, 0 the local machine and 2 a host file. The index decides
    // which fields count and which are visible.
    panel.m_combo_location->setCurrentIndex(1);
    panel.m_le_hosts->setText("n1,n2");
    panel.m_le_tpp->setText("32");
    panel.check_status();
    const std::vector<std::string>& s = panel.script();
    // The rule is 80 columns wide: two for the comment prefix and 78 stars.
    const std::string stars = "# " + std::string(78, '*');
    const std::vector<std::string> head{"#!/bin/sh", " ", "# This script was automatically generated by Velmora", " ",
                                        stars, "# Explanation, please read", " "};
    ASSERT_GT(s.size(), 40u);
    // Spacer lines in the header hold one blank and are not empty strings. The fixed indices used
    // below rely on these seven lines and on no warning coming before them.
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 7), head);
    EXPECT_EQ(s[9], "# A \"socket\" is roughly equivalent to a CPU chip. Each node will have at least one socket, ");
    EXPECT_EQ(s[25], "#   - \"export OMP_PLACES=cores\"");
    EXPECT_EQ(s[26], "#   - \"export OMP_PROC_BIND=spread\"");
    EXPECT_EQ(s[28], stars);
    EXPECT_EQ(s[29], " ");
    const std::vector<std::string> summary{"# Selected hosts:", "# n1", "# n2",
                                           "# Total processes = (node count) * (sockets per node) * (processes per "
                                           "socket) ",
                                           "# Total processes = 2", " "};
    EXPECT_EQ(std::vector<std::string>(s.begin() + 30, s.begin() + 36), summary);
    // Two hosts with one socket each and one process per socket give 2 * 1 * 1 = 2. The member
    // values must agree with the total printed in the summary above.
    EXPECT_EQ(panel.m_nodeCount, 2);
    EXPECT_EQ(panel.m_totalProcesses, 2);
    // The 32 after PE= is the threads-per-process field, so each rank is bound to as many
    // processing elements as it has threads.
    EXPECT_TRUE(contains(s, "param_defaults=\" --map-by socket:PE=32 --bind-to core:overload-allowed --report-bindings \""));
    EXPECT_TRUE(contains(s, "param_host=\" -host n1,n2 -np 2 \""));
    EXPECT_TRUE(contains(s, "param_exe=\"" + path("install") + "/Dovrik_MPI /data/root\""));
    EXPECT_TRUE(contains(s, "export OMP_PLACES=cores"));
    EXPECT_TRUE(contains(s, "# " " Parameter file directory: /data/root/MPI_JobFiles"));
    EXPECT_TRUE(contains(s, "export MPI_MARLOWIND_PARAMETER_FILE=Monday_March_3_2025_14_05_09_123"));
    EXPECT_FALSE(contains(s, "# WARNING!!! libtorch library paths may not be defined"));
    // The run line only refers to variables set earlier in the script. Fabric and extra entries
    // were left unset, and their variables are missing from the line altogether instead of being
    // passed empty.
    EXPECT_EQ(s.back(), "eval \"mpirun ${param_options} ${param_defaults} ${param_tpp} ${param_velmora_data_path} "
                        "${param_file} ${param_omp_nt} ${param_mkl_nt} ${param_host} ${param_exe}\"");
    EXPECT_EQ(panel.m_status->text(),
              "<font color=blue>Automatically generated shell script. The script may be edited</font>");
    // The list shows one item per script line, and prep_mpi() writes from that list, so a mismatch
    // here would also change the file.
    ASSERT_EQ(panel.m_list->count(), static_cast<int>(s.size()));
    EXPECT_TRUE(panel.m_list->item(3)->flags() & Qt::ItemIsEditable);
    // isVisibleTo() tells whether the field would show if the panel were shown, so visibility can
    // be tested without opening a window. A host list needs hosts and sockets per node, but no
    // plain process count.
    EXPECT_FALSE(panel.m_le_processes->isVisibleTo(&panel));
    EXPECT_TRUE(panel.m_le_hosts->isVisibleTo(&panel));
    EXPECT_TRUE(panel.m_le_sockets_per_node->isVisibleTo(&panel));

    panel.resize(1400, 900);
    screenshot(&panel, "openmpi_panel");

    // 2 sockets, 3 processes per socket: 12, the hosts as typed.
    panel.m_le_hosts->setText("a,b");
    panel.m_le_sockets_per_node->setText("2");
    panel.m_le_processes_per_socket->setText("3");
    panel.check_status();
    EXPECT_TRUE(contains(panel.script(), "param_host=\" -host a,b -np 12 \""));
}

// The Intel panel counts a host file's slots with OpenMPI syntax, and lines
// times processes per node with Intel MPI syntax; host lists get ":ppn".
TEST_F(MPIPanels, IntelPanelCountsHostsBySyntax)
{
    // In OpenMPI syntax the slots add up as 4 + 1 + 2 + 1 + 1 = 9: a node with no slots entry,
    // with zero or with unreadable text counts as one, the key is read in either case, and the
    // blank line is skipped.
    makeFile(work("hosts"), "nodeA slots=4\nnodeB\n\nnodeC SLOTS=2\nnodeD slots=0\nnodeE slots=abc\n");
    const std::string hosts = path("hosts");
    // One expected result per syntax. The environment member is the launcher flag that comes
    // before each exported variable, "-x" or "-genv".
    struct Case {
        bool intelSyntax;
        const char* total;
        std::string host;
        const char* environment;
    };
    // In Intel MPI syntax the slots are ignored: five lines that are not blank give the printed
    // total of 5, and with 2 processes per node -n becomes 5 * 2 = 10.
    for (const Case& c : {Case{false, "# Total processes: 9", " -np 9 --hostfile " + hosts + " ", " -x "},
                          Case{true, "# Total processes: 5", " -n 10 -ppn 2 --hostfile " + hosts + " ", " -genv "}}) {
        SCOPED_TRACE(c.intelSyntax ? "Intel MPI syntax" : "OpenMPI syntax");
        IntelMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T", c.intelSyntax, false);
        fill(panel);
        panel.m_combo_location->setCurrentIndex(2);
        panel.m_fs_host_file->m_lePath->setText(work("hosts"));
        panel.m_le_ppn->setText("2");
        panel.check_status();
        const std::vector<std::string>& s = panel.script();
        EXPECT_EQ(s[0], "#!/bin/sh");
        EXPECT_EQ(s[2], "# NOTE - script automatically generated by Velmora");
        // The host file's lines are copied into the script as comments, including those whose slot
        // count can't be read.
        EXPECT_TRUE(contains(s, "# nodeE slots=abc"));
        EXPECT_TRUE(contains(s, c.total));
        EXPECT_EQ(lineStarting(s, "param_host="), "param_host=\"" + c.host + "\"");
        // The threads field was not touched, so this is the default of 32, carried by the flag of
        // the syntax in use.
        EXPECT_EQ(lineStarting(s, "param_tpp="), "param_tpp=\"" + std::string(c.environment) +
                                                     "DESIRED_THREADS_PER_PROCESS=32\"");
        EXPECT_EQ(lineStarting(s, "param_debug="), "param_debug=\"" + std::string(c.environment) + "I_MPI_DEBUG=0\"");
        EXPECT_TRUE(contains(s, "# " " These control the number of threads used by libtorch"));
        EXPECT_TRUE(contains(s, "export OMP_NUM_THREADS=16"));
        EXPECT_TRUE(panel.m_le_ppn->isVisibleTo(&panel));
        panel.resize(1400, 900);
        screenshot(&panel, c.intelSyntax ? "intelmpi_panel_intel_syntax" : "intelmpi_panel_openmpi_syntax");
    }

    IntelMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T", false, false);
    fill(panel);
    panel.m_combo_location->setCurrentIndex(1);
    // Blanks around names are trimmed and the empty entry between the commas is dropped, which
    // leaves a, b and c. With 2 per node that is 3 * 2 = 6 processes, and each host gets ":2".
    panel.m_le_hosts->setText("a, b,,c");
    panel.m_le_ppn->setText("2");
    panel.check_status();
    EXPECT_TRUE(contains(panel.script(), "# Total processes: 6"));
    EXPECT_EQ(lineStarting(panel.script(), "param_host="), "param_host=\" -host a:2,b:2,c:2 -np 6 \"");
    // A missing host file does not stop the generation. The script says so in a comment and the
    // total becomes 0 instead of keeping the 6 of the list before.
    panel.m_fs_host_file->m_lePath->setText(work("none"));
    panel.m_combo_location->setCurrentIndex(2);
    panel.check_status();
    EXPECT_TRUE(contains(panel.script(), "# Host file does not exist"));
    EXPECT_EQ(panel.m_totalProcesses, 0);
    // With no location selected the host variable is still written, but empty, and each of the
    // three location fields checked here is hidden.
    panel.m_combo_location->setCurrentIndex(-1);
    panel.check_status();
    EXPECT_EQ(lineStarting(panel.script(), "param_host="), "param_host=\"\"");
    EXPECT_FALSE(panel.m_le_ppn->isVisibleTo(&panel));
    EXPECT_FALSE(panel.m_le_hosts->isVisibleTo(&panel));
    EXPECT_FALSE(panel.m_le_processes->isVisibleTo(&panel));
}

// Both panels' scripts run by bash, for data roots and paths holding a blank,
// a quote, a ";" and a command substitution: mpirun gets each path whole
// (the worker, its data root, the environment it passes on) and nothing of
// the names runs. The user's own options reach it as typed.
TEST_F(MPIPanels, ScriptsPassAwkwardPathsWholeToTheWorker)
{
    for (const std::string& name : awkwardNames()) {
        for (const bool intel : {false, true}) {
            SCOPED_TRACE(name + (intel ? " (Intel MPI)" : " (OpenMPI)"));
            // The awkward name appears in the parent folder, so it is part of the MPI,
            // installation and script paths alike. The subfolders "m pi" and "inst all" add a
            // blank of their own even where the name has none.
            const QString folder = work(QString::fromStdString("run " + name));
            const std::string install = (folder + "/inst all").toStdString();
            const std::string dataRoot = (folder + "/" + QString::fromStdString(name)).toStdString();
            // This stub takes the place of mpirun and reports what it received, which lets the
            // test check how bash split the words without starting any MPI process.
            makeLauncherStub(folder + "/m pi/bin/mpirun");
            QDir().mkpath(folder + "/m pi/lib");
            makeFile(QString::fromStdString(install + "/Dovrik_MPI"));
            QDir().mkpath(QString::fromStdString(install + "/libtorch/lib"));
            std::unique_ptr<MPISetupWidget> panel;
            if (intel)
                panel = std::make_unique<IntelMPIWidget>(VelmoraAppData::data_root(dataRoot), RootPath(), "T", false, false);
            else
                panel = std::make_unique<OpenMPIWidget>(VelmoraAppData::data_root(dataRoot), RootPath(), "T");
            panel->m_fs_mpi_folder->m_lePath->setText(folder + "/m pi");
            panel->m_fs_velmora_path->m_lePath->setText(QString::fromStdString(install));
            panel->m_fs_mpi_path->m_lePath->setText(folder + "/mpi.sh");
            panel->m_combo_location->setCurrentIndex(0);
            // The quotes are typed by the user and meant for the shell, so the stub must receive
            // tcp,self as one word without them. Escaping this field like a path would break that.
            panel->m_le_options->setText("--mca btl \"tcp,self\"");
            panel->check_status();
            const std::vector<std::string> got = runScriptWithStubs(panel->script(), folder);
            // The checks below take three entries from each end of the report, so a shorter one
            // has to stop the test before the iterators leave the vector. Its first entry is
            // printed as a hint.
            ASSERT_GE(got.size(), 4u) << (got.empty() ? "" : got[0]);
            EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
                      (std::vector<std::string>{"--mca", "btl", "tcp,self"}));
            // The worker and its data root are the last two arguments of the launcher, and the
            // entry after them is the variable as the launcher itself sees it in its environment.
            EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
                      (std::vector<std::string>{install + "/Dovrik_MPI", dataRoot,
                                                "VELMORA_DATA_PATH=" + dataRoot}));
            // Passed on by "-x"/"-genv", and seen by the launcher itself.
            EXPECT_EQ(std::count(got.begin(), got.end(), "VELMORA_DATA_PATH=" + dataRoot), 2);
            // The library path is checked only if it was reported. When it is there, it must
            // contain the installation path unbroken.
            const auto library = std::find_if(got.begin(), got.end(), [](const std::string& a) {
                return a.rfind("LD_LIBRARY_PATH=", 0) == 0;
            });
            if (library != got.end()) EXPECT_NE(library->find(install), std::string::npos) << *library;
            // A file of this name in the run folder is the sign that a part of some path was
            // executed as a command.
            EXPECT_FALSE(QFile::exists(folder + "/INJECTED"));
        }
    }
}

// A missing installation or worker ends the script with its error line and a
// red status; an incomplete MPI folder puts three warnings first.
TEST_F(MPIPanels, StopsAtAMissingInstallationOrWorker)
{
    OpenMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T");
    fill(panel);
    // The generation ends at the error, so the message is the last line of the script. The status
    // label shows the same reason in red.
    panel.m_fs_velmora_path->m_lePath->setText(work("nothing"));
    panel.check_status();
    EXPECT_EQ(panel.script().back(), "#  ERROR - Velmora path does not exist! ");
    EXPECT_EQ(panel.m_status->text(), "<font color=red>Velmora path does not exist!</font>");

    QFile::remove(work("install/Dovrik_MPI"));
    panel.m_fs_velmora_path->m_lePath->setText(work("install"));
    panel.check_status();
    EXPECT_EQ(panel.script().back(), "#  ERROR - " + path("install") + "/Dovrik_MPI not found! ");
    EXPECT_EQ(panel.m_status->text(), "<font color=red>MPI executable not found</font>");
    // The PATH lines come after the check for the worker, so their absence shows that the script
    // really ended there and did not just gain an error line.
    EXPECT_FALSE(contains(panel.script(), "export PATH"));

    // The worker is restored first, because its absence would end the script before this case
    // could be seen. A missing mpirun is only a warning: three lines move "#!/bin/sh" to index 3,
    // and the status stays blue.
    makeFile(work("install/Dovrik_MPI"));
    QFile::remove(work("mpi/bin/mpirun"));
    panel.check_status();
    EXPECT_EQ(panel.script()[0], "# A valid MPI installation path has not been selected.");
    EXPECT_EQ(panel.script()[3], "#!/bin/sh");
    EXPECT_EQ(panel.m_status->text(),
              "<font color=blue>Automatically generated shell script. The script may be edited</font>");
}

// Integer fields are clamped and shown back; the options record keeps the
// typed process count; fabric, extra entries and library folders as the
// script needs them.
TEST_F(MPIPanels, ClampsStoresAndUsesTheOptions)
{
    // One panel of each kind, because their lower limits differ: a thread count of 1 is raised to
    // 2 by the Intel panel and kept by the OpenMPI panel.
    IntelMPIWidget intel(VelmoraAppData::data_root("/r"), RootPath(), "T", false, false);
    OpenMPIWidget open(VelmoraAppData::data_root("/r"), RootPath(), "T");
    // The script shown takes a count limited to its range, or its default
    // when it does not read, and the field keeps what was typed ("Write
    // script" refuses it).
    struct Clamp {
        MPISetupWidget* panel;
        QLineEdit* edit;
        const char* key;
        const char* typed;
        const char* used;
    };
    for (const Clamp& c : {Clamp{&intel, intel.m_le_tpp, "m_le_tpp", "abc", "32"},
                           Clamp{&intel, intel.m_le_tpp, "m_le_tpp", "1", "2"},
                           Clamp{&open, open.m_le_tpp, "m_le_tpp", "1", "1"},
                           Clamp{&open, open.m_le_tpp, "m_le_tpp", "500", "128"},
                           Clamp{&intel, intel.m_le_libtorch_threads, "m_le_libtorch_threads", "100", "64"},
                           Clamp{&intel, intel.m_le_libtorch_threads, "m_le_libtorch_threads", "1", "2"},
                           Clamp{&open, open.m_le_libtorch_threads, "m_le_libtorch_threads", "1", "1"}}) {
        fill(*c.panel);
        c.edit->setText(c.typed);
        c.panel->check_status();
        // The options record holds the value the script used, while the field keeps the typed
        // text: "500" threads are stored as 128, and "abc" becomes the default 32.
        EXPECT_EQ(c.panel->m_options->value_get(c.key, ""), c.used) << c.typed;
        EXPECT_EQ(c.edit->text(), c.typed);
    }

    open.m_combo_location->setCurrentIndex(0);
    // Above the limit of 32 on purpose. Unlike the thread counts, the process count is stored as
    // typed, "40", and only the run line is limited, to -np 32.
    open.m_le_processes->setText("40");
    open.m_le_fabric->setText("x");
    // Four entries of which two count: the empty one between the double colon and the folder that
    // does not exist are both left out of the library lines.
    open.m_le_lib_paths->setText(work("mpi/lib") + "::" + work("install") + ":" + work("missing"));
    // The three entries cover the three forms: an export with names becomes a "-x" parameter with
    // repeated blanks reduced to one, another command is written as a line of its own, and a bare
    // "export" is stored but adds nothing to the run line.
    open.m_extraEntries[0].second->setText("export FOO=1  BAR");
    open.m_extraEntries[1].second->setText("echo hi");
    open.m_extraEntries[2].second->setText("export");
    open.check_status();
    // The shared record is updated in place by check_status(), so this pointer also shows the
    // values of the second generation below.
    const std::shared_ptr<DataStore> o = open.m_options;
    EXPECT_EQ(o->value_get("m_le_processes", ""), "40");
    EXPECT_EQ(open.m_le_processes->text(), "40");
    EXPECT_EQ(o->value_get("fabric", "?"), "");  // one character: not stored
    EXPECT_EQ(o->value_get("ExtraEntry2", ""), "export");
    // A copy of the lines, not a reference, so it has to be fetched again after the next
    // check_status().
    std::vector<std::string> s = open.script();
    EXPECT_EQ(lineStarting(s, "param_host="), "param_host=\" -np 32 \"");
    EXPECT_EQ(lineStarting(s, "param_fabric="), "");
    EXPECT_EQ(lineStarting(s, "param_ExtraEntry0="), "param_ExtraEntry0=\" -x  FOO=1 BAR\"");
    EXPECT_EQ(lineStarting(s, "eval"), "eval \"mpirun ${param_options} ${param_ExtraEntry0} ${param_defaults} "
                                       "${param_tpp} ${param_velmora_data_path} ${param_file} ${param_omp_nt} "
                                       "${param_mkl_nt} ${param_host} ${param_exe}\"");
    // The plain command follows the only truly empty line of the script. Other spacers hold one
    // blank, so counting empty strings finds exactly this one.
    const auto echo = std::find(s.begin(), s.end(), "echo hi");
    ASSERT_NE(echo, s.end());
    EXPECT_EQ(*(echo - 1), "");
    EXPECT_EQ(std::count(s.begin(), s.end(), std::string()), 1);
    // Location 0: a blank line before the variables, two in all.
    const auto first = std::find_if(s.begin(), s.end(), [](const std::string& l) { return l.rfind("param_", 0) == 0; });
    EXPECT_EQ(*(first - 1), " ");
    EXPECT_EQ(*(first - 2), " ");
    // The order is installation, MPI library folder, the user's two folders as typed, then
    // libtorch and its lib folder. Duplicates are kept, so mpi/lib and install each appear twice.
    const std::vector<std::string> libraries{"LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("install"),
                                             "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("mpi/lib"),
                                             "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("mpi/lib"),
                                             "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("install"),
                                             "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("install/libtorch"),
                                             "LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + path("install/libtorch/lib")};
    const auto ld = std::find(s.begin(), s.end(), libraries[0]);
    ASSERT_NE(ld, s.end());
    EXPECT_EQ(std::vector<std::string>(ld, ld + 6), libraries);
    // The same six folders in the same order, joined by colons into one variable for the remote
    // ranks.
    EXPECT_EQ(lineStarting(s, "param_library_path="),
              "param_library_path=\" -x LD_LIBRARY_PATH=" + path("install") + ":" + path("mpi/lib") + ":" +
                  path("mpi/lib") + ":" + path("install") + ":" + path("install/libtorch") + ":" +
                  path("install/libtorch/lib") + "\"");

    // The second round changes four things at once: a fabric name long enough to be stored, the
    // path parameter added, the default options taken out together with their OMP exports, and the
    // libtorch folder removed to bring up its warning.
    open.m_le_fabric->setText("tcp");
    open.m_chk_path_command->setChecked(true);
    open.m_chk_include_default_options->setChecked(false);
    QDir(work("install/libtorch")).removeRecursively();
    open.check_status();
    s = open.script();
    EXPECT_EQ(o->value_get("fabric", ""), "tcp");
    EXPECT_EQ(lineStarting(s, "param_fabric="), "param_fabric=\" -x FI_PROVIDER=tcp\"");
    EXPECT_EQ(lineStarting(s, "eval"), "eval \"mpirun ${param_options} ${param_ExtraEntry0} ${param_path} "
                                       "${param_fabric} ${param_tpp} ${param_velmora_data_path} ${param_file} "
                                       "${param_omp_nt} ${param_mkl_nt} ${param_host} ${param_exe}\"");
    EXPECT_TRUE(contains(s, "# WARNING!!! libtorch library paths may not be defined"));
    EXPECT_FALSE(contains(s, "export OMP_PLACES=cores"));
}

// Edits of the list are written as edited until the next generation; the
// busy flag leaves everything alone; a new installation proposes its
// "mpi.sh"; the script is made 0755 without a process, and a script that
// cannot be written is neither made executable nor started.
TEST_F(MPIPanels, WritesTheScriptAsShownOrSaysItCannot)
{
    OpenMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T");
    fill(panel);
    panel.check_status();
    // Changing an item sets the edited flag and turns the status red. From here on the list and
    // the generated script differ, and the list is what gets written.
    panel.m_list->item(0)->setText("#!/bin/sh -e");
    EXPECT_TRUE(panel.m_edited);
    EXPECT_EQ(panel.m_status->text(), "<font color=red>The script has been edited</font>");

    testing::internal::CaptureStdout();
    panel.prep_mpi();
    const std::string said = testing::internal::GetCapturedStdout();
    const std::string script = path("install/mpi.sh");
    std::vector<std::string> written;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(script), written, true));
    EXPECT_EQ(written.front(), "#!/bin/sh -e");
    EXPECT_EQ(written.size(), panel.script().size());
    // The progress lines are compared exactly. There is no step 5 because the run box is not
    // checked, and later tests take "prep_mpi() 5" as the mark of a started script.
    EXPECT_EQ(said, " OpenMPIWidget::prep_mpi() \n OpenMPIWidget::prep_mpi() 2\n OpenMPIWidget::prep_mpi() 3\n"
                    " OpenMPIWidget::prep_mpi()4 \nOpenMPIWidget::prep_mpi chmod chmod 755 " + script + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permission and set-id bits.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // Generating again throws the manual edit away and clears the flag, so the first line is the
    // standard one once more.
    panel.check_status();
    EXPECT_FALSE(panel.m_edited);
    EXPECT_EQ(panel.m_list->item(0)->text(), "#!/bin/sh");

    // Busy: nothing changes, on screen or on disk.
    const std::vector<std::string> before = panel.script();
    // While busy, check_status() does not store the 7, handle_velmora_path() changes nothing, and
    // prep_mpi() returns after its first progress line, before it touches the file.
    panel.m_busy = true;
    panel.m_le_tpp->setText("7");
    panel.check_status();
    panel.handle_velmora_path();
    testing::internal::CaptureStdout();
    panel.prep_mpi();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " OpenMPIWidget::prep_mpi() \n");
    EXPECT_EQ(panel.script(), before);
    EXPECT_EQ(panel.m_options->value_get("m_le_tpp", ""), "32");
    panel.m_busy = false;

    // Any script path already chosen is replaced when the installation is handled, here by mpi.sh
    // inside the installation.
    panel.m_fs_mpi_path->m_lePath->setText(work("elsewhere.sh"));
    panel.handle_velmora_path();
    EXPECT_EQ(panel.m_fs_mpi_path->text(), work("install/mpi.sh"));

    // A folder in the script's place: not written, not touched, not started.
    QDir().mkpath(work("taken"));
    // Opening a folder for writing fails whatever rights the user has, so the case also works as
    // root. The mode starts as 0700 so that a stray change to 0755 would show in the check at the
    // end.
    QFile::setPermissions(work("taken"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    panel.m_fs_mpi_path->m_lePath->setText(work("taken"));
    // The run box is checked, so the missing step 5 shows that the failed write prevented the
    // start, not that no start was asked for.
    panel.m_chk_run->setChecked(true);
    testing::internal::CaptureStdout();
    panel.prep_mpi();
    const std::string failed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed.find("chmod"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("prep_mpi() 5"), std::string::npos) << failed;
    EXPECT_EQ(panel.m_status->text(), "<font color=red>Cannot write the script file</font>");
    ASSERT_EQ(::stat(path("taken").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // The options reached the defaults file.
    const std::shared_ptr<DataStore> saved =
        fs().dataStore_read(VelmoraAppData::instance().defaults_file_path())
            ->tree_get("OpenMPIWidget");
    EXPECT_EQ(saved->value_get("m_fs_velmora_path", ""), path("install"));
    EXPECT_EQ(saved->value_get("mpi_path", ""), path("mpi"));
}

// A count that does not read or lies outside its range is refused on its
// field by "Write script": the text is kept and nothing is written or
// started. The count of a location not chosen is not asked (the script shown
// takes it clamped, as it takes every count).
TEST_F(MPIPanels, WriteScriptRefusesACountOnItsField)
{
    // While this object lives, messages are recorded in its ask->said list instead of opening a
    // dialog, so it must outlast the panels' prep_mpi() calls.
    ScriptedAskScope scope;
    IntelMPIWidget intel(VelmoraAppData::data_root("/r"), RootPath(), "T", false, false);
    OpenMPIWidget open(VelmoraAppData::data_root("/r"), RootPath(), "T");
    struct Case {
        MPISetupWidget* panel;
        int location;
        QLineEdit* edit;
        const char* field;  // empty: not read, the script is written
        const char* typed;
    };
    // Covers text that is no number, an empty field, a fraction, and values below or above the
    // range. The last two rows hold bad text in a field that the chosen location does not use:
    // processes with a host list, and processes per node on the local machine.
    const Case cases[] = {
        {&intel, 0, intel.m_le_tpp, "Threads per process (DESIRED_THREADS_PER_PROCESS)", "abc"},
        {&intel, 0, intel.m_le_debug, "Debug level (I_MPI_DEBUG)", "200"},
        {&intel, 1, intel.m_le_ppn, "Number of processes per node", "1"},
        {&intel, 0, intel.m_le_libtorch_threads, "Number of LibTorch threads", "1"},
        {&open, 0, open.m_le_processes, "Number of processes", "40"},
        {&open, 2, open.m_le_sockets_per_node, "Sockets per node", ""},
        {&open, 0, open.m_le_processes_per_socket, "Number of processes per socket", "2.5"},
        {&open, 1, open.m_le_processes, "", "abc"},
        {&intel, 0, intel.m_le_ppn, "", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        fill(*c.panel);
        c.panel->m_combo_location->setCurrentIndex(c.location);
        // Asked to start it where it is refused: it is not started.
        c.panel->m_chk_run->setChecked(*c.field != '\0');
        // The two panels are reused for every row, so the old text is kept and put back at the
        // end. Otherwise the bad count of one row would also be reported in the next.
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        scope.ask->said.clear();
        testing::internal::CaptureStdout();
        c.panel->prep_mpi();
        const std::string said = testing::internal::GetCapturedStdout();
        if (*c.field) {
            EXPECT_EQ(c.edit->text(), c.typed);
            // Exactly one message, titled with the field's label, so the user can tell which count
            // is meant. No script file may exist at this point.
            ASSERT_EQ(scope.ask->said.size(), 1u);
            EXPECT_EQ(scope.ask->said[0].title, c.field);
            EXPECT_FALSE(QFile::exists(work("install/mpi.sh")));
            EXPECT_EQ(said.find("prep_mpi() 5"), std::string::npos) << said;
        } else {
            EXPECT_TRUE(scope.ask->said.empty());
            EXPECT_TRUE(QFile::exists(work("install/mpi.sh")));
            // Removed so that a script written for this row can't be mistaken for the result of
            // another one.
            QFile::remove(work("install/mpi.sh"));
        }
        c.panel->m_chk_run->setChecked(false);
        c.edit->setText(before);
    }
}

// Both panels are built by class name; built so, they take the process's data
// root, its "MPI_JobFiles" and a creation time text of their own, and their
// options are their own defaults children.
TEST_F(MPIPanels, BuiltByClassNameWithTheirOwnOptions)
{
    for (const QMetaObject* meta : {&IntelMPIWidget::staticMetaObject, &OpenMPIWidget::staticMetaObject}) {
        // newInstance() works only with a constructor marked Q_INVOKABLE and returns null
        // otherwise, so the check below also guards that the constructor without arguments stays
        // invokable.
        std::unique_ptr<QObject> made(meta->newInstance());
        auto* panel = qobject_cast<MPISetupWidget*>(made.get());
        ASSERT_NE(panel, nullptr) << meta->className();
        // The stored class name has no namespace. It is also the key of the panel's options in the
        // defaults, so renaming a class would detach its saved values.
        EXPECT_EQ("Tarnwick::" + panel->m_className, meta->className());
        EXPECT_EQ(panel->m_root.text(), root());
        EXPECT_EQ(panel->m_parameterFolder.text(), root() + "/MPI_JobFiles");
        // Weekday, month, day, year, then hour, minute, second and milliseconds, as in
        // Monday_March_3_2025_14_05_09_123.
        EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]+day_[A-Z][a-z]+_[0-9]{1,2}_[0-9]{4}(_[0-9]{2}){3}_[0-9]{3}$")
                        .match(QString::fromStdString(panel->m_parameterValue))
                        .hasMatch())
            << panel->m_parameterValue;
        // Compares pointers: the panel works on the defaults child itself, not on a copy, so its
        // changes reach whatever saves the defaults.
        EXPECT_EQ(panel->m_options, VelmoraAppData::instance().defaults_get()->tree_get(panel->m_className));
    }
    // Both panels are alive at once and use the same key, m_le_tpp. If they shared a record, the
    // second check_status() would overwrite the 7 with 9.
    IntelMPIWidget intel;
    OpenMPIWidget open;
    intel.m_le_tpp->setText("7");
    open.m_le_tpp->setText("9");
    intel.check_status();
    open.check_status();
    EXPECT_EQ(intel.m_options->value_get("m_le_tpp", ""), "7");
    EXPECT_EQ(open.m_options->value_get("m_le_tpp", ""), "9");
    EXPECT_NE(intel.m_parameterValue, open.m_parameterValue);
}

// The Windows batch target, generated here only: its first line, comment
// prefix, search path separator and the left-out library lines.
TEST_F(MPIPanels, BatchTargetLines)
{
    // The last argument selects the batch target and the one before it the OpenMPI syntax, which
    // is why "-x" still appears in the library variable.
    IntelMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T", false, true);
    fill(panel);
    makeFile(work("install/Dovrik_MPI.exe"));
    // Without bin/mpirun the shell target begins with three warnings, but here the first line must
    // still be "@ECHO OFF", so that check does not apply to the batch target.
    QFile::remove(work("mpi/bin/mpirun"));
    panel.check_status();
    const std::vector<std::string>& s = panel.script();
    EXPECT_EQ(s[0], "@ECHO OFF");
    EXPECT_EQ(s[2], ":: NOTE - script automatically generated by Velmora");
    EXPECT_TRUE(contains(s, "PATH=" + path("mpi/bin") + ";$PATH"));
    EXPECT_FALSE(contains(s, "echo $PATH"));
    EXPECT_EQ(lineStarting(s, "LD_LIBRARY_PATH"), "");
    EXPECT_EQ(lineStarting(s, "export OMP_NUM_THREADS"), "");
    // The variable is still written, with an empty value, although the separate library lines are
    // left out.
    EXPECT_EQ(lineStarting(s, "param_library_path="), "param_library_path=\" -x LD_LIBRARY_PATH=\"");
    EXPECT_EQ(lineStarting(s, "param_exe="), "param_exe=\"" + path("install") + "/Dovrik_MPI /r\"");
}

// "mpirun --version" reaches the debug log.
TEST_F(MPIPanels, VersionGoesToTheDebugLog)
{
    if (QStandardPaths::findExecutable("mpirun").isEmpty()) GTEST_SKIP() << "no mpirun here (scripts/setup)";
    // Static because a Qt message handler is a plain function pointer, so the lambda can't capture
    // a local. It is cleared since a static keeps its text if the test is repeated in one process.
    static QString logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtDebugMsg) logged += message;
        });
    OpenMPIWidget panel(VelmoraAppData::data_root("/r"), RootPath(), "T");
    panel.check_version();
    // The former handler is put back before the check, so later messages no longer go into this
    // string. The text is read right after the call, so check_version() must have logged the
    // answer by the time it returns.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged.startsWith("OpenMPIWidget::check_version() mpirun (Open MPI) ")) << logged.toStdString();
}

// The panels' scripts run for real on this machine: "run after writing"
// starts the script, and mpirun starts four ranks of one world of size 4,
// each seeing the exported environment and the data root as its argument.
TEST_F(MPIPanels, RealOpenMPIRunThroughBothPanels)
{
    // Looks in /usr/bin only, because the panels below are given /usr as their MPI folder and
    // would not use an mpirun found elsewhere.
    if (QStandardPaths::findExecutable("mpirun", {"/usr/bin"}).isEmpty())
        GTEST_SKIP() << "Open MPI is not installed (scripts/setup)";
    if (dovrikStandIn().isEmpty()) GTEST_SKIP() << "this build has no MPI stand-in worker (MPI not found by CMake)";
    // As root (in CI) Open MPI needs to be told; the started script inherits it.
    qputenv("OMPI_ALLOW_RUN_AS_ROOT", "1");
    qputenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1");
    // Replaces the empty worker of the fixture with a program that takes part in the MPI run and
    // reports what each rank sees.
    ASSERT_TRUE(installDovrikStandIn(work("install")));
    const QString dataRoot = QString::fromStdString(root());

    struct Run {
        const char* name;
        // Returns a new panel that the caller owns. The loop puts it in a unique_ptr at once.
        std::function<MPISetupWidget*()> make;
        const char* threads;
    };
    const std::vector<Run> runs{
        {"OpenMPIWidget, local machine",
         [] {
             auto* p = new OpenMPIWidget();
             p->m_combo_location->setCurrentIndex(0);
             p->m_le_processes->setText("4");
             p->m_le_sockets_per_node->setText("1");
             p->m_le_processes_per_socket->setText("1");
             p->m_le_tpp->setText("1");
             return p;
         },
         "1"},
        {"IntelMPIWidget, OpenMPI syntax, host list",
         [] {
             auto* p = new IntelMPIWidget();
             p->m_combo_location->setCurrentIndex(1);
             p->m_le_hosts->setText("localhost");
             p->m_le_ppn->setText("4");
             // Two threads and not one, since 2 is the lowest count this panel accepts. The ranks
             // come from one host times 4 processes per node.
             p->m_le_tpp->setText("2");
             return p;
         },
         "2"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // Reports left by an earlier run would be taken for new ones and hide a script that never
        // started.
        removeRankReports(dataRoot, 4);
        std::unique_ptr<MPISetupWidget> panel(run.make());
        panel->m_fs_mpi_folder->m_lePath->setText("/usr");
        panel->m_fs_velmora_path->m_lePath->setText(work("install"));
        panel->m_fs_mpi_path->m_lePath->setText(work("mpi_run.sh"));
        panel->m_chk_run->setChecked(true);
        testing::internal::CaptureStdout();
        panel->prep_mpi();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("prep_mpi() 5"), std::string::npos) << said;

        // prep_mpi() only starts the script, so the ranks may still be running here, and the test
        // has to wait for their reports.
        const std::vector<RankReport> reports = awaitRankReports(dataRoot, 4, 30000);
        for (int rank = 0; rank < 4; ++rank) {
            SCOPED_TRACE("rank " + std::to_string(rank));
            // A copy, because operator[] adds missing keys. A value that a rank did not report
            // then reads as empty and fails its comparison instead of throwing.
            RankReport r = reports[rank];
            EXPECT_EQ(r["rank"], std::to_string(rank));
            EXPECT_EQ(r["size"], "4");
            // The sum over all ranks, 0 + 1 + 2 + 3 = 6, comes out only if the four processes
            // really communicate. Four separate worlds of size 1 would each report 0.
            EXPECT_EQ(r["rank_sum"], "6");
            EXPECT_FALSE(r["world"].empty());
            // The "?" can't match an empty entry, so a rank 0 without a world does not pass by
            // accident.
            EXPECT_EQ(r["world"], reports[0].count("world") ? reports[0].at("world") : "?");
            EXPECT_EQ(r["argument"], root());
            EXPECT_EQ(r["VELMORA_DATA_PATH"], root());
            EXPECT_EQ(r["MPI_MARLOWIND_PARAMETER_FILE"], panel->m_parameterValue);
            EXPECT_EQ(r["DESIRED_THREADS_PER_PROCESS"], run.threads);
        }
        // Prints the whole script after a failure, since the cause of a failed launch is seldom
        // visible in the reports. The state covers the whole test, so a failure in the first run
        // also prints the second script.
        if (HasFailure()) {
            for (const std::string& line : panel->script()) std::cout << line << "\n";
            std::cout << std::endl;
        }
    }
    removeRankReports(dataRoot, 4);
}
