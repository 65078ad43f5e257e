/*
 * Turns the fields of an MPI launch into a script that runs the Dovrik_MPI worker through mpirun,
 * shows it in an editable list, and can write and start it. build() fills the controls from the
 * stored options; after that a changed field calls check_status(), which inspects the chosen
 * folders, calls store_options(), lets generate() fill m_script and copies that to the list.
 * generate() relies on the members and options store_options() has just set, so that order must
 * stay. m_busy holds regeneration back during build(); m_edited tells prep_mpi() to write the
 * list's text instead of m_script.
 */
#include "qt/Job/mpisetupwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The installations (MPI's, Velmora's), their libraries and the host file
// lie in the user's own folders, outside the data roots: each is named by
// the text the user chose.
bool folderAt(const std::string& path) { return fs().dir_exists(VelmoraAppData::root_path_of(path)); }

// A null field reads as an empty text, so callers need no check of their own.
std::string text(const QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); }

std::string text(const FileSelectorWidget_Grid* selector)
{
    return selector ? selector->text().toStdString() : std::string();
}

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// A file's time as the script's comments give it ("MM/dd/yyyy", local);
// empty for a time that is not known (-1).
std::string dateText(int64_t ms)
{
    return ms < 0 ? std::string() : QDateTime::fromMSecsSinceEpoch(ms).toString("MM/dd/yyyy").toStdString();
}

// Multiplies counts and stops at the largest int32_t instead of overflowing. The test divides
// before it multiplies: with 200000 nodes, 128 sockets and 128 processes, the first step gives
// 25600000; 2147483647 / 25600000 is 83, and 128 is more than that, so the result is 2147483647. A
// zero factor gives 0. The arguments are expected not to be negative, since only the upper end is
// limited.
int32_t clampedProduct(int64_t a, int64_t b, int64_t c = 1)
{
    const int64_t limit = std::numeric_limits<int32_t>::max();
    int64_t p = a;
    for (const int64_t f : {b, c}) p = (p > 0 && f > limit / p) ? limit : p * f;
    return static_cast<int32_t>(std::min(p, limit));
}

// The processes a host file line asks for: its "slots=<1..1000>", else 1.
int32_t hostLineSlots(const std::string& line)
{
    std::vector<std::string> pieces;
    string_split_spaces(line, pieces);
    // Only the second word of the line is looked at: "node1 slots=4" gives 4, while "node1 slots =
    // 4" gives 1, because its second word is "slots" alone and does not split into a name and a
    // value.
    if (pieces.size() < 2) return 1;
    std::vector<std::string> entry;
    string_split_nonempty(pieces[1], entry, '=');
    if (entry.size() != 2 || string_to_lower(entry[0]) != "slots") return 1;
    const std::string& value = entry[1];
    // At most four characters, digits only, so std::stoi below can neither throw nor overflow.
    // "9999" passes this test and is turned into 1 by the range check after it.
    if (value.empty() || value.size() > 4 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 1;
    const int slots = std::stoi(value);
    return slots >= 1 && slots <= 1000 ? slots : 1;
}

// The separator line of the script is one space, not an empty text; generate() compares its
// heading lines with it by value to tell separators from comment text.
constexpr const char* kBlank = " ";

}  // namespace

// Intel syntax and batch output exist only for the Intel kind; for OpenMPI both requests are
// ignored. An invalid root falls back to the program's data path, an invalid parameter folder to
// "MPI_JobFiles" below the root, and an empty parameter value to a creation time text, so m_root
// has to be settled before m_parameterFolder. The options must be fetched before build() reads
// them, and check_status() has to follow build(), which suppresses it while the controls are made.
MPISetupWidget::MPISetupWidget(Kind kind, const DataRoot& root, const RootPath& parameterFolder,
                               const std::string& parameterValue, bool intelSyntax, bool batch)
    : BoxLayoutWidget(new QHBoxLayout(), 3, 3),
      m_className(kind == Kind::Intel ? "IntelMPIWidget" : "OpenMPIWidget"),
      m_kind(kind),
      m_intelSyntax(kind == Kind::Intel && intelSyntax),
      m_batch(kind == Kind::Intel && batch)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    m_options = appData.defaults_get()->tree_get(m_className);
    m_root = root.valid() ? root : appData.velmoraPath();
    m_parameterFolder = parameterFolder.valid() ? parameterFolder : m_root.path().child("MPI_JobFiles");
    m_parameterValue = parameterValue.empty() ? SlurmJobPrepWidget::creationTimeText() : parameterValue;
    build();
    check_status();
}

MPISetupWidget::~MPISetupWidget() = default;

// Creates the controls in the order of their grid rows, each with its stored value, and connects
// them to check_status(). The kind decides which fields exist: processes per node and the debug
// level for Intel; sockets per node, processes per socket and the default options check box for
// OpenMPI. Code that touches one of these has to test the kind or the pointer first.
void MPISetupWidget::build()
{
    const bool intel = m_kind == Kind::Intel;
    const std::shared_ptr<DataStore>& o = m_options;
    const char* check = SLOT(check_status());
    // Filling the controls from the record must not regenerate half-way.
    m_busy = true;

    auto* left = addVBoxLayoutWidget(10, 0, 0);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(1, 10);
    int row = 0;
    m_combo_location = grid->addLabeledComboBox(QStringLiteral("Processes run on"), row++);
    m_combo_location->addItems({QStringLiteral("Local machine"), QStringLiteral("Host list"),
                                QStringLiteral("Host file")});
    // -1 is a valid stored value and means that no location is chosen; a number outside -1 to 2 is
    // brought to the nearer end. The index is set before the signal is connected.
    m_combo_location->setCurrentIndex(std::clamp(o->value_get_int("m_combo_location", 0), -1, 2));
    connect(m_combo_location, SIGNAL(currentIndexChanged(int)), this, check);

    // Adds one labelled line edit in the current grid row. A null key means that the value has no
    // stored option and starts from the fallback. The label is fetched from column 0 of the same
    // row, so this has to happen before the row number moves on; set_visibility() needs the label
    // to hide it together with its field.
    auto edit = [&](QLabel** label, const QString& title, const char* key, const char* fallback) {
        const QString initial = qtext(key ? o->value_get(key, fallback) : std::string(fallback));
        QLineEdit* e = grid->addLabeledLineEdit(title, initial, row, this, check);
        if (label) *label = qobject_cast<QLabel*>(grid->m_layout->itemAtPosition(row, 0)->widget());
        ++row;
        return e;
    };
    // A count of the script: the list shows the script of the counts as
    // far as they read (limited to their range, the fields kept as typed);
    // "Write script" takes them as typed or refuses them on their field.
    auto count = [&](QLabel** label, const QString& title, const char* key, const char* fallback, int64_t minimum,
                     int64_t maximum) {
        QLineEdit* e = edit(label, title, key, fallback);
        checkCountOnAccept(e, title, minimum, maximum);
        return e;
    };
    m_le_processes = count(&m_lbl_processes, QStringLiteral("Number of processes"), "m_le_processes", "2", 2, 32);
    m_le_hosts = edit(&m_lbl_hosts, QStringLiteral("Host names (comma separated)"), "m_le_hosts", "");
    auto selector = [&](const QString& title, const char* key, bool isFile, bool open, const std::string& fallback) {
        auto* s = new FileSelectorWidget_Grid(grid, row++, title, isFile);
        s->setParent(grid);
        s->m_openFile = open;
        s->m_lePath->setText(qtext(o->value_get(key, fallback)));
        connect(s, SIGNAL(valueChanged()), this, check);
        return s;
    };
    m_fs_host_file = selector(QStringLiteral("Host file"), "m_fs_host_file", true, true, "");
    if (intel) {
        m_le_ppn = count(&m_lbl_ppn, QStringLiteral("Number of processes per node"), "m_le_ppn", "2", 2, 128);
    } else {
        m_le_sockets_per_node =
            count(&m_lbl_sockets_per_node, QStringLiteral("Sockets per node"), "m_le_sockets_per_node", "1", 1, 128);
        m_le_processes_per_socket = count(&m_lbl_processes_per_socket, QStringLiteral("Number of processes per socket"),
                                          "m_le_processes_per_socket", "1", 1, 128);
    }
    m_le_tpp = count(nullptr, intel ? QStringLiteral("Threads per process (DESIRED_THREADS_PER_PROCESS)")
                                    : QStringLiteral("Threads per process"),
                     "m_le_tpp", "32", intel ? 2 : 1, 128);
    m_le_libtorch_threads = count(nullptr, QStringLiteral("Number of LibTorch threads"), "m_le_libtorch_threads", "16",
                                  intel ? 2 : 1, 64);
    m_le_lib_paths = edit(nullptr, QStringLiteral("Additional library paths"), "m_le_lib_paths", "");
    m_le_options = edit(nullptr, QStringLiteral("Command line options"), "m_le_options", "");
    m_le_fabric = edit(nullptr, QStringLiteral("Fabric (FI_PROVIDER)"), "fabric", "");
    // The debug level is not kept.
    if (intel) m_le_debug = count(nullptr, QStringLiteral("Debug level (I_MPI_DEBUG)"), nullptr, "0", 0, 100);
    m_fs_mpi_folder = selector(QStringLiteral("MPI installation path"), "mpi_path", false, true, "");
    m_fs_velmora_path = selector(QStringLiteral("Velmora installation path"), "m_fs_velmora_path", false, true,
                                 QCoreApplication::applicationDirPath().toStdString());
    // The selector helper has connected this field to check_status() directly. It is rewired so
    // that a new installation first changes the script file's path and only then leads to
    // regeneration.
    disconnect(m_fs_velmora_path, SIGNAL(valueChanged()), this, check);
    connect(m_fs_velmora_path, SIGNAL(valueChanged()), this, SLOT(handle_velmora_path()));
    m_fs_mpi_path = selector(QStringLiteral("Script file"), "m_fs_mpi_path", true, false, "");
    // The keys "ExtraEntry0" to "ExtraEntry2" serve twice: as the names of the stored options and,
    // in generate(), as the end of shell variable names such as "param_ExtraEntry0". They must
    // therefore remain valid parts of a shell identifier.
    for (int i = 0; i < 3; ++i) {
        const std::string key = "ExtraEntry" + std::to_string(i);
        m_extraEntries.emplace_back(key, edit(nullptr, QStringLiteral("Optional entry in script"), key.c_str(), ""));
    }
    m_chk_path_command =
        grid->addCheckBox(QStringLiteral("Put the search path (PATH) on the command line"), row++, 1, this, check);
    m_chk_library_command = grid->addCheckBox(
        QStringLiteral("Put the library path (LD_LIBRARY_PATH) on the command line"), row++, 1, this, check);
    // Loading a stored state can toggle a box that is already connected to check_status(); m_busy,
    // still set here, keeps that from generating a script while controls are missing.
    Tools_Qt::loadCheckBox(m_chk_path_command, o, "m_chk_path_command", false);
    Tools_Qt::loadCheckBox(m_chk_library_command, o, "m_chk_library_command", false);
    if (!intel) {
        m_chk_include_default_options =
            grid->addCheckBox(QStringLiteral("Include default command line options"), row++, 1, this, check);
        Tools_Qt::loadCheckBox(m_chk_include_default_options, o, "m_chk_include_default_options", true);
    }
    // This box has no effect on the script's text, so it is not connected to check_status(), and
    // store_options() does not keep it. prep_mpi() reads it after writing a shell script.
    m_chk_run = grid->addCheckBox(QStringLiteral("Run the script after writing it"), row++, 1);
    // These conditions mirror the ones in set_visibility(): a count is asked about only at the
    // locations where its field is shown. Processes belong to the local machine (0), processes per
    // node to a host list (1) or host file (2). Change both places together.
    askChecksWhile(m_le_processes, [this] { return m_combo_location->currentIndex() == 0; });
    if (m_le_ppn)
        askChecksWhile(m_le_ppn, [this] {
            const int location = m_combo_location->currentIndex();
            return location == 1 || location == 2;
        });
    BoxLayoutWidget* buttons = left->addHBoxLayoutWidget(0, 3, 3);
    buttons->addPushButton(QStringLiteral("Write script"), 0, this, SLOT(prep_mpi()));
    buttons->addPushButton(QStringLiteral("Check MPI version"), 0, this, SLOT(check_version()));
    buttons->addStretch(10);
    left->addStretch(10);

    auto* right = addVBoxLayoutWidget(10, 0, 3);
    m_status = right->addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_list = new QListWidget();
    m_list->setMinimumSize(400, 250);
    right->addWidget(m_list, 10);
    connect(m_list, SIGNAL(itemChanged(QListWidgetItem*)), this, SLOT(item_changed(QListWidgetItem*)));
    Tools_Qt::adjustFontSize(this, -1, true);
    // Cleared last, when all the controls that check_status() reads exist. The constructor then
    // makes the first script.
    m_busy = false;
}

// A line break in a path would end the comment and start a command.
std::string MPISetupWidget::comment(const std::string& line) const
{
    return (m_batch ? ":: " : "# ") + (m_batch ? line : name_printable(line));
}

// Quotes a path or value so that the shell takes it as one word, even with blanks in it. In batch
// mode the text is passed through unchanged.
std::string MPISetupWidget::word(const std::string& text) const { return m_batch ? text : shell_word(text); }

// Writes name="value" so that the shell variable ends up holding exactly the given text. Inside
// double quotes the shell still acts on $, backquote, double quote and backslash, so each gets a
// backslash: the value -x "A=$B" is written as "-x \"A=\$B\"". Quotes put there by word() thus
// survive the assignment and take effect only when the run line's eval reads the variable.
std::string MPISetupWidget::assignment(const std::string& name, const std::string& value) const
{
    if (m_batch) return name + "=\"" + value + "\"";
    std::string escaped;
    for (const char c : value) {
        if (c == '$' || c == '`' || c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return name + "=\"" + escaped + "\"";
}

void MPISetupWidget::trace(const std::string& line) const { std::cout << line << std::endl; }

// Marks the list as the text to be written. The mark and the edits last only until the next
// check_status(), which clears both, so changing a connected field after editing replaces the
// edited script.
void MPISetupWidget::item_changed(QListWidgetItem*)
{
    m_edited = true;
    label_setText_red(m_status, QStringLiteral("The script has been edited"));
}

void MPISetupWidget::load_list()
{
    // With the list's signals held back, filling it cannot reach item_changed(), which would
    // report a freshly generated script as edited.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const std::string& line : m_script) {
        auto* item = new QListWidgetItem(qtext(line));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->addItem(item);
    }
}

void MPISetupWidget::check_version()
{
    QProcess mpirun;
    mpirun.start(QStringLiteral("mpirun"), {QStringLiteral("--version")}, QIODevice::ReadWrite);
    // Blocks the calling thread until mpirun ends, for at most 30 seconds. If it cannot be
    // started, the output is empty and only the heading is logged.
    mpirun.waitForFinished(30000);
    qDebug().noquote() << QString::fromStdString(m_className + "::check_version() ") +
                              QString::fromLocal8Bit(mpirun.readAllStandardOutput()) + "\n";
}

// Proposes a script file inside the chosen installation: "/opt/velmora" gives
// "/opt/velmora/mpi.sh", or "mpi.bat" in batch mode. A script path entered before is replaced.
void MPISetupWidget::handle_velmora_path()
{
    // build() connects this slot before m_fs_mpi_path is created, so nothing may be done here
    // until the controls are complete.
    if (m_busy) return;
    m_fs_mpi_path->m_lePath->setText(m_fs_velmora_path->text() + (m_batch ? "/mpi.bat" : "/mpi.sh"));
    check_status();
}

// Shows just the fields that the chosen location uses, hiding labels with their fields. With no
// choice (-1) all the fields handled here are hidden. The kind is tested because the fields of the
// other kind were never created.
void MPISetupWidget::set_visibility(int location)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_le_processes, m_lbl_processes}) w->setVisible(location == 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_le_hosts, m_lbl_hosts}) w->setVisible(location == 1);
    m_fs_host_file->setVisible(location == 2);
    if (m_kind == Kind::Intel) {
        m_le_ppn->setVisible(location == 1 || location == 2);
        m_lbl_ppn->setVisible(location == 1 || location == 2);
    } else {
        const bool chosen = location >= 0 && location <= 2;
        for (QWidget* w : std::initializer_list<QWidget*>{m_le_sockets_per_node, m_lbl_sockets_per_node,
                                                          m_le_processes_per_socket, m_lbl_processes_per_socket})
            w->setVisible(chosen);
    }
}

// Copies the fields into the option record and the counts into members. It runs after
// check_status() has read m_mpiPath and m_fabric, which it stores, and before generate(), which
// takes m_tpp, m_ppn, the socket counts and the LibTorch thread count from here rather than from
// the fields.
void MPISetupWidget::store_options()
{
    const bool intel = m_kind == Kind::Intel;
    DataStore& o = *m_options;
    o.value_set("mpi_path", m_mpiPath);
    Tools_Qt::saveCheckBox(m_chk_path_command, m_options, "m_chk_path_command");
    Tools_Qt::saveCheckBox(m_chk_library_command, m_options, "m_chk_library_command");
    if (!intel) Tools_Qt::saveCheckBox(m_chk_include_default_options, m_options, "m_chk_include_default_options");
    if (m_fabric.size() > 1) o.value_set("fabric", m_fabric);
    // The fallback and range given to previewCount() repeat those given to the field in build(),
    // here 32 and 1 (Intel 2) to 128. The same holds for the other counts, also those read in
    // generate() and host_argument(). If they drift apart, the script shown and the check on
    // writing disagree about what is allowed.
    m_tpp = static_cast<int32_t>(previewCount(m_le_tpp, 32, intel ? 2 : 1, 128));
    o.value_set_int("m_le_tpp", m_tpp);
    if (intel) {
        m_ppn = static_cast<int32_t>(previewCount(m_le_ppn, 2, 2, 128));
        o.value_set_int("m_le_ppn", m_ppn);
    } else {
        m_socketsPerNode = static_cast<int32_t>(previewCount(m_le_sockets_per_node, 1, 1, 128));
        m_processesPerSocket = static_cast<int32_t>(previewCount(m_le_processes_per_socket, 1, 1, 128));
        o.value_set_int("m_le_sockets_per_node", m_socketsPerNode);
        o.value_set_int("m_le_processes_per_socket", m_processesPerSocket);
    }
    o.value_set_int("m_le_libtorch_threads", static_cast<int32_t>(previewCount(m_le_libtorch_threads, 16, intel ? 2 : 1, 64)));
    o.value_set("m_fs_host_file", text(m_fs_host_file));
    o.value_set("m_fs_mpi_path", text(m_fs_mpi_path));
    o.value_set("m_fs_velmora_path", text(m_fs_velmora_path));
    o.value_set("m_le_hosts", text(m_le_hosts));
    o.value_set("m_le_lib_paths", text(m_le_lib_paths));
    o.value_set("m_le_processes", text(m_le_processes));
    o.value_set("m_le_options", text(m_le_options));
    o.value_set_int("m_combo_location", m_combo_location->currentIndex());
}

// Rebuilds the script from the current fields, discarding any edits made in the list. It can be
// called at any time after build() and starts from empty results on each call, so repeated calls
// do not pile up lines.
void MPISetupWidget::check_status()
{
    if (m_busy) return;
    m_edited = false;
    label_setText_blue(m_status, QStringLiteral("Automatically generated script"));
    m_list->clear();
    m_script.clear();

    // The installation check.
    m_fabric = text(m_le_fabric);
    m_mpiPath = text(m_fs_mpi_folder);
    m_mpiLib.clear();
    m_mpiBin.clear();
    // The installation the user chose; the script names its folders as texts.
    const RootPath mpiAt = m_mpiPath.size() > 2 ? VelmoraAppData::root_path_of(m_mpiPath) : RootPath();
    if (fs().dir_exists(mpiAt)) {
        m_mpiLib = SlurmJobPrepWidget::inUserFolder(m_mpiPath, "lib");
        m_mpiBin = SlurmJobPrepWidget::inUserFolder(m_mpiPath, "bin");
    }
    // m_mpiBinExists later decides whether generate() writes the PATH section. A missing
    // installation does not end the generation: it adds the explanation below to the script, and
    // the remaining steps still run.
    m_mpiLibExists = !m_mpiLib.empty() && fs().dir_exists(mpiAt.child("lib"));
    m_mpiBinExists = !m_mpiBin.empty() && fs().dir_exists(mpiAt.child("bin"));
    if (!m_batch && !(m_mpiLibExists && m_mpiBinExists && fs().file_exists(mpiAt.child("bin", "mpirun")))) {
        m_script = {"# A valid MPI installation path has not been selected.",
                    "# The selected path must have \"lib\" and \"bin\" subdirectories.",
                    "# The \"mpirun\" executable must be in the \"bin\" subdirectory."};
    }

    set_visibility(m_combo_location->currentIndex());

    // "<parent of the installation>/Libs", when there is one.
    std::string sharedLibs;
    const std::string install = text(m_fs_velmora_path);
    if (!install.empty()) {
        const RootPath libs = fs().resolved_path(VelmoraAppData::root_path_of(install).parent()).child("Libs");
        if (fs().dir_exists(libs)) sharedLibs = libs.text();
    }

    store_options();
    // The counts start at zero because add_location_summary() sets them only for a host list or
    // host file. For the local machine they stay zero, and host_argument() takes the process count
    // from its field.
    m_nodeCount = 0;
    m_totalProcesses = 0;
    // generate() appends to m_script as it goes, so after an early stop the lines made up to then,
    // ending with the error comment, are still there; load_list() below shows them in every case.
    switch (generate(sharedLibs)) {
    case Stop::None:
        label_setText_blue(m_status, QStringLiteral("Automatically generated shell script. The script may be edited"));
        break;
    case Stop::VelmoraPath:
        label_setText_red(m_status, QStringLiteral("Velmora path does not exist!"));
        break;
    case Stop::Executable:
        label_setText_red(m_status, QStringLiteral("MPI executable not found"));
        break;
    }
    load_list();
}

// Writes the comments about the chosen nodes and works out m_nodeCount and m_totalProcesses for
// host_argument(), handing the host names or the host file's path back through its last two
// parameters. A location other than 1 or 2 adds nothing. For example, 3 listed hosts with 2
// processes per node make 6; with OpenMPI, 3 hosts, 2 sockets and 4 processes per socket make 24.
void MPISetupWidget::add_location_summary(int location, std::vector<std::string>& hosts, std::string& hostFile)
{
    std::vector<std::string>& s = m_script;
    const bool intel = m_kind == Kind::Intel;
    if (location == 1) {
        string_split(text(m_le_hosts), hosts);
        if (intel) {
            s.push_back(comment("NOTE! If you want to run more than one process per node then "));
            s.push_back(comment("please set \"Number of processes per node\" to a value greater than 1."));
        }
        s.push_back(comment("Selected hosts:"));
        for (const std::string& host : hosts) s.push_back(comment(host));
        m_nodeCount = static_cast<int32_t>(std::min<size_t>(hosts.size(), std::numeric_limits<int32_t>::max()));
        if (intel) {
            m_totalProcesses = clampedProduct(m_nodeCount, m_ppn);
            s.push_back(comment("Total processes: " + std::to_string(m_totalProcesses)));
        } else {
            m_totalProcesses = clampedProduct(m_nodeCount, m_socketsPerNode, m_processesPerSocket);
            s.push_back(comment("Total processes = (node count) * (sockets per node) * (processes per socket) "));
            s.push_back(comment("Total processes = " + std::to_string(m_totalProcesses)));
        }
        s.push_back(kBlank);
        return;
    }
    if (location != 2) return;
    hostFile = text(m_fs_host_file);
    s.push_back(kBlank);
    s.push_back(comment("Processing nodes will be read from a file"));
    if (intel) {
        s.push_back(comment("For OpenMPI: If you want to run more than one process per node then "));
        s.push_back(comment("please set \"slots\" option in the hostfile to a value greater than 1."));
    }
    std::vector<std::string> lines;
    const RootPath hostsAt = VelmoraAppData::root_path_of(hostFile);
    if (!fs().file_exists(hostsAt) || !fs().text_read(hostsAt, lines, false)) {
        s.push_back(comment("Host file does not exist"));
        return;
    }
    s.push_back(comment("Selected host file contents:"));
    int64_t total = 0;
    for (const std::string& line : lines) {
        s.push_back(comment(line));
        // Slots are added up only for the Intel kind with OpenMPI syntax: the lines "n1 slots=4"
        // and "n2" make 5. With Intel syntax each line counts as one node, and host_argument()
        // multiplies by the processes per node. The OpenMPI kind does not use this sum; it
        // multiplies the node count below.
        total += intel && !m_intelSyntax ? hostLineSlots(line) : 1;
    }
    m_nodeCount = static_cast<int32_t>(std::min<size_t>(lines.size(), std::numeric_limits<int32_t>::max()));
    if (intel) {
        // Multiplying by 1 only brings the 64-bit sum into the range of int32_t.
        m_totalProcesses = clampedProduct(total, 1);
        s.push_back(comment("Total processes: " + std::to_string(m_totalProcesses)));
    } else {
        m_totalProcesses = clampedProduct(m_nodeCount, m_socketsPerNode, m_processesPerSocket);
        s.push_back(comment("Total processes = (node count) * (sockets per node) * (processes per socket) "));
        s.push_back(comment("Total processes = " + std::to_string(m_totalProcesses)));
    }
    s.push_back(kBlank);
}

// Builds the part of the run line that says where and how many processes run, in the syntax of the
// chosen MPI. It needs the totals of add_location_summary() and must be called once per
// generation: one branch multiplies m_totalProcesses again, another appends a line to the script.
// With no location chosen the result is empty.
std::string MPISetupWidget::host_argument(int location, const std::vector<std::string>& hosts,
                                          const std::string& hostFile)
{
    const bool intel = m_kind == Kind::Intel;
    const std::string total = std::to_string(m_totalProcesses);
    if (location == 2) {
        if (!m_intelSyntax) return " -np " + total + " --hostfile " + word(hostFile) + " ";
        // Up to here the total counts the lines of the host file. A file of 3 nodes with 4
        // processes per node gives "-n 12 -ppn 4". The text in total was made before this step,
        // which is why the new number is converted again.
        m_totalProcesses = clampedProduct(m_totalProcesses, m_ppn);
        return " -n " + std::to_string(m_totalProcesses) + " -ppn " + std::to_string(m_ppn) + " --hostfile " +
               word(hostFile) + " ";
    }
    if (location == 1) {
        if (m_intelSyntax)
            return " -host " + word(text(m_le_hosts)) + " -n " + total + " -ppn " + std::to_string(m_ppn) + " ";
        if (!intel) return " -host " + word(text(m_le_hosts)) + " -np " + total + " ";
        std::string list;
        // Attaches the process count to each host: "n1" and "n2" with 2 processes per node become
        // "n1:2,n2:2", which goes with "-np 4".
        for (const std::string& host : hosts) list += (list.empty() ? "" : ",") + host + ":" + std::to_string(m_ppn);
        return " -host " + word(list) + " -np " + total + " ";
    }
    if (location == 0) {
        m_script.push_back(kBlank);
        return " -np " + std::to_string(previewCount(m_le_processes, 2, 2, 32)) + " ";
    }
    return std::string();
}

// Appends the script section by section: heading, nodes, worker check, search paths, exported
// variables, the param_ variables and finally the run line that uses them. The order is part of
// the result, since a shell variable must be set before the run line expands it. A missing
// installation folder or worker ends the work early with its reason.
MPISetupWidget::Stop MPISetupWidget::generate(const std::string& sharedLibs)
{
    std::vector<std::string>& s = m_script;
    const bool intel = m_kind == Kind::Intel;
    const int location = m_combo_location->currentIndex();
    const std::string install = text(m_fs_velmora_path);
    // The option by which mpirun passes an environment variable on to the started processes: -genv
    // for Intel MPI, -x for Open MPI.
    const std::string env = m_intelSyntax ? " -genv " : " -x ";
    const char* separator = m_batch ? ";" : ":";

    // Header.
    s.push_back(m_batch ? "@ECHO OFF" : "#!/bin/sh");
    s.push_back(kBlank);
    if (intel) {
        s.push_back(comment("NOTE - script automatically generated by Velmora"));
        s.push_back(kBlank);
    } else {
        const std::string stars(78, '*');
        // Entries equal to kBlank become plain separator lines, while the others go through
        // comment(). The array holds only pointers, so stars has to outlive the loop.
        for (const char* line :
             {"This script was automatically generated by Velmora", kBlank, stars.c_str(), "Explanation, please read",
              kBlank,
              "A \"node\" (or \"host\") is an indepedent compute unit, typically one physical server or machine.",
              kBlank, "A \"socket\" is roughly equivalent to a CPU chip. Each node will have at least one socket, ",
              "and modern nodes will likely have two or more. if unsure, leave \"Sockets per node\" to \"1\"", kBlank,
              "A \"core\" is a processing unit inside a CPU/socket. If hyper-threading is enabled  ",
              "each core can run 2 or more threads.", kBlank,
              "A \"process\" runs its own copy of the executable. It is a separate, independent ",
              "operating system process with its own private memory. Each process is assigned a \"rank\"", kBlank,
              "For Velmora tomography jobs, a common set of options would be:",
              "  - \"Sockets per node\" = \"1\". (Possibly more depending on hardware)",
              "  - \"Number of processes per socket\" = \"1\". ",
              "  - \"Threads per process\" = \"32\". (Or whatever your hardware will permit)", kBlank,
              "The \"Include default command line options\" option adds the following:",
              "  - \"--map-by socket:PE=(NumThreads) --bind-to core:overload-allowed --report-bindings\" command "
              "line option",
              "  - \"export OMP_PLACES=cores\"", "  - \"export OMP_PROC_BIND=spread\"", kBlank, stars.c_str()})
            s.push_back(std::string(line) == kBlank ? std::string(kBlank) : comment(line));
        s.push_back(kBlank);
    }

    std::vector<std::string> hosts;
    std::string hostFile;
    add_location_summary(location, hosts, hostFile);

    // The worker.
    const RootPath installAt = VelmoraAppData::root_path_of(install);
    if (!fs().dir_exists(installAt)) {
        s.push_back(comment(" ERROR - Velmora path does not exist! "));
        return Stop::VelmoraPath;
    }
    const RootPath executableAt = installAt.child(m_batch ? "Dovrik_MPI.exe" : "Dovrik_MPI");
    const std::string executable = executableAt.text();
    if (!fs().file_exists(executableAt)) {
        s.push_back(comment(" ERROR - " + executable + " not found! "));
        return Stop::Executable;
    }
    s.push_back(comment(" MPI executable creation date: " +
                        dateText(fs().entry_time(executableAt, VelmoraFileSystem::Time::Created))));
    s.push_back(comment(" MPI executable modification date: " + dateText(fs().entry_time(executableAt))));
    s.push_back(kBlank);

    // In the PATH line below, $PATH stands outside word() so that the shell expands it when the
    // script runs. The chosen folder comes first and its mpirun is found before others.
    if (m_mpiBinExists) {
        s.push_back("PATH=" + word(m_mpiBin) + separator + "$PATH");
        s.push_back("export PATH");
        if (!m_batch) s.push_back("echo $PATH");
        s.push_back(kBlank);
    }

    // The order of this list is the search order of the libraries: the installation, the MPI
    // folders, the shared "Libs" folder, the user's additional folders, then LibTorch. Folders
    // other than the installation are added only when they exist.
    std::vector<std::string> libraries{install};
    for (const char* sub : {"/lib", "/lib/release", "/libfabric", "/libfabric/lib", "/libfabric/lib/prov"})
        if (folderAt(m_mpiPath + sub)) libraries.push_back(m_mpiPath + sub);
    if (!sharedLibs.empty()) libraries.push_back(sharedLibs);
    const std::string extraLibraries = text(m_le_lib_paths);
    // Several additional folders are separated by colons, as in "/a/lib:/b/lib"; each piece is
    // checked alone, so one that does not exist is dropped without affecting the others.
    if (extraLibraries.size() > 3) {
        std::vector<std::string> pieces;
        string_split_nonempty(extraLibraries, pieces, ':');
        for (const std::string& piece : pieces)
            if (folderAt(piece)) libraries.push_back(piece);
    }
    for (const char* sub :
         {"/libtorch_cpu", "/libtorch_cpu/lib", "/libtorch_gpu", "/libtorch_gpu/lib", "/libtorch", "/libtorch/lib"})
        if (folderAt(install + sub)) libraries.push_back(install + sub);

    const int32_t libtorchThreads = m_options->value_get_int("m_le_libtorch_threads", 16);
    // Intel scripts take the thread count for OMP_NUM_THREADS and MKL_NUM_THREADS from the
    // LibTorch field, OpenMPI scripts from the threads per process. The same text is used again
    // for the run line's variables, so the exports and the command line agree.
    const std::string threadCount = std::to_string(intel ? libtorchThreads : m_tpp);
    std::string libraryPath;
    if (!m_batch) {
        for (const std::string& folder : libraries) {
            s.push_back("LD_LIBRARY_PATH=$LD_LIBRARY_PATH:" + word(folder));
            // Collects the folders unquoted, since the joined text is quoted once as a whole when
            // param_library_path is written; quoting each folder here as well would put quote
            // signs into the value.
            libraryPath += (libraryPath.empty() ? "" : ":") + folder;
        }
        s.insert(s.end(), {"export LD_LIBRARY_PATH", "echo $LD_LIBRARY_PATH", kBlank});
        const bool libtorch = std::any_of(libraries.begin(), libraries.end(), [](const std::string& folder) {
            return string_to_lower(folder).find("libtorch") != std::string::npos;
        });
        if (!libtorch) s.insert(s.end(), {"# WARNING!!! libtorch library paths may not be defined", kBlank});
        s.push_back(kBlank);
        if (intel) {
            s.push_back(comment(" These control the number of threads used by libtorch"));
            s.push_back("export OMP_NUM_THREADS=" + threadCount);
        } else {
            s.push_back("export OMP_NUM_THREADS=" + threadCount);
            if (m_chk_include_default_options->isChecked())
                s.insert(s.end(), {"export OMP_PLACES=cores", "export OMP_PROC_BIND=spread"});
        }
        s.push_back("export MKL_NUM_THREADS=" + threadCount);
        s.push_back(kBlank);
    }

    std::string debug;
    // The debug level field exists only for the Intel kind, so the pointer itself serves as the
    // test, here and twice below.
    if (m_le_debug) {
        debug = std::to_string(previewCount(m_le_debug, 0, 0, 100));
        s.insert(s.end(), {"export I_MPI_DEBUG=" + debug, kBlank});
    }
    s.insert(s.end(), {"export VELMORA_DATA_PATH=" + word(m_root.text()), "echo $VELMORA_DATA_PATH", kBlank});
    const std::string tpp = std::to_string(m_tpp);
    s.insert(s.end(), {"export DESIRED_THREADS_PER_PROCESS=" + tpp, "echo $DESIRED_THREADS_PER_PROCESS", kBlank});
    s.insert(s.end(), {comment(" Parameter file directory: " + m_parameterFolder.text()),
                       "export MPI_MARLOWIND_PARAMETER_FILE=" + word(m_parameterValue),
                       "echo $MPI_MARLOWIND_PARAMETER_FILE"});

    std::vector<std::pair<std::string, std::string>> extraVariables;
    bool lineAdded = false;
    // An optional entry is used in one of two ways. "export FOO=1" (the word in any letter case)
    // loses its first word, and "FOO=1" is handed to the processes through mpirun by a variable
    // such as param_ExtraEntry0, without an export line in the script. Any other text becomes a
    // script line exactly as typed. Entries of at most one character, and "export" with nothing
    // after it, add nothing. The fields' texts are stored here, not in store_options().
    for (const auto& [key, edit] : m_extraEntries) {
        const std::string entry = text(edit);
        m_options->value_set(key, entry);
        if (entry.size() <= 1) continue;
        if (string_to_lower(entry.substr(0, 6)) == "export") {
            std::vector<std::string> pieces;
            string_split_spaces(entry, pieces);
            if (pieces.size() < 2) continue;
            std::string value;
            for (size_t i = 1; i < pieces.size(); ++i) value += (i > 1 ? " " : "") + pieces[i];
            extraVariables.emplace_back("param_" + key, value);
            continue;
        }
        if (!lineAdded) s.push_back("");
        lineAdded = true;
        s.push_back(entry);
    }
    s.push_back(kBlank);

    // For the local machine this call also appends a separator line to m_script, so it stands
    // before the assignments rather than among them.
    const std::string hostArgument = host_argument(location, hosts, hostFile);
    std::string run = "mpirun ${param_options}";
    const bool withFabric = m_fabric.size() > 1;
    // The run line's words live in variables: each holds its words quoted
    // (paths whole, the user's own options as typed), and the run line
    // hands them to eval, which takes each quoted path as one word.
    if (withFabric) s.push_back(assignment("param_fabric", env + "FI_PROVIDER=" + word(m_fabric)));
    if (m_le_debug) s.push_back(assignment("param_debug", env + "I_MPI_DEBUG=" + debug));
    for (const auto& [name, value] : extraVariables) {
        s.push_back(assignment(name, env + " " + value));
        run += " ${" + name + "}";
    }
    // The check box is not created for the Intel kind, so the kind must be tested before the
    // pointer is used.
    const bool withDefaults = !intel && m_chk_include_default_options->isChecked();
    if (withDefaults)
        s.push_back(assignment("param_defaults", " --map-by socket:PE=" + tpp +
                                                     " --bind-to core:overload-allowed --report-bindings "));
    s.push_back(assignment("param_options", text(m_le_options)));
    s.push_back(assignment("param_host", hostArgument));
    // The name and value are quoted together, because mpirun expects NAME=value as one word; a
    // data root with a blank in it would otherwise be split into two arguments.
    s.push_back(assignment("param_velmora_data_path", env + word("VELMORA_DATA_PATH=" + m_root.text())));
    s.push_back(assignment("param_exe", word(install + "/Dovrik_MPI") + " " + word(m_root.text())));
    // Takes this program's own search path at the moment of generation and writes it into the
    // script as fixed text, unlike the PATH section above, which the shell expands at run time.
    // getenv() returns null when the variable is not set; then only the MPI folder is named.
    const char* path = std::getenv("PATH");
    s.push_back(assignment("param_path", env + word("PATH=" + m_mpiBin + (path ? separator + std::string(path) : ""))));
    s.push_back(assignment("param_library_path", env + word("LD_LIBRARY_PATH=" + libraryPath)));
    s.push_back(assignment("param_tpp", env + "DESIRED_THREADS_PER_PROCESS=" + tpp));
    s.push_back(assignment("param_file", env + word("MPI_MARLOWIND_PARAMETER_FILE=" + m_parameterValue)));
    s.push_back(assignment("param_omp_nt", env + "OMP_NUM_THREADS=" + threadCount));
    s.push_back(assignment("param_mkl_nt", env + "MKL_NUM_THREADS=" + threadCount));
    s.push_back(kBlank);

    // Both variables are assigned above in any case; the check boxes only decide whether the run
    // line refers to them.
    if (m_chk_path_command->isChecked()) run += " ${param_path}";
    if (m_chk_library_command->isChecked()) run += " ${param_library_path}";
    if (withDefaults) run += " ${param_defaults}";
    if (withFabric) run += " ${param_fabric}";
    if (m_le_debug) run += " ${param_debug}";
    // param_exe has to come last: mpirun takes what follows the program's name as arguments of
    // that program, so an option placed after it would go to the worker.
    run += " ${param_tpp} ${param_velmora_data_path} ${param_file} ${param_omp_nt} ${param_mkl_nt} ${param_host} "
           "${param_exe}";
    // The shell first expands the variables inside the double quotes; eval then reads the
    // resulting line again, so the quotes held in the variables group words. Without eval they
    // would be passed to mpirun as plain characters, and paths with blanks would fall apart. A
    // variable the user wrote in the command line options is expanded at this second reading too.
    s.push_back(m_batch ? run : "eval \"" + run + "\"");
    return Stop::None;
}

// Writes the script and starts it if asked. Each step depends on the one before: fields that are
// not accepted leave the file untouched, and a failed write or permission change ends the work
// before anything is started, with the reason in the status label.
void MPISetupWidget::prep_mpi()
{
    const std::string& name = m_className;
    trace(" " + name + "::prep_mpi() ");
    if (m_busy) return;
    trace(" " + name + "::prep_mpi() 2");
    trace(" " + name + "::prep_mpi() 3");
    if (!fieldsAccepted(this)) return;
    // An unedited script is made again so that it matches the folders as they are now. An edited
    // shell script is left alone, since regenerating would discard the edits; batch output is
    // always generated anew.
    if (m_batch || !m_edited) check_status();
    saveDefaults(this);
    std::vector<std::string> lines = m_script;
    // With edits present, the list is the only place that holds them; m_script still has the
    // generated text.
    if (m_edited && !m_batch) {
        lines.clear();
        for (int i = 0; i < m_list->count(); ++i) lines.push_back(m_list->item(i)->text().toStdString());
    }
    const std::string script = text(m_fs_mpi_path);
    // The file the user chose.
    const RootPath scriptAt = VelmoraAppData::root_path_of(script);
    // An old file at the path is never made executable or started.
    if (!fs().text_save(scriptAt, lines)) {
        label_setText_red(m_status, QStringLiteral("Cannot write the script file"));
        return;
    }
    // A batch file is started as soon as it is written. The permission step and the run check box
    // below concern shell scripts only.
    if (m_batch) {
        QProcess::startDetached(qtext(script), {});
        return;
    }
    trace(" " + name + "::prep_mpi()4 ");
    // Owner rwx, group and others r-x: no one else may change what the user runs.
    if (!fs().permissions_set(scriptAt, 0755)) {
        label_setText_red(m_status, QStringLiteral("Cannot make the script file executable: ") +
                                        QString::fromStdString(fs().failure_reason(scriptAt)));
        return;
    }
    trace(name + "::prep_mpi chmod chmod 755 " + script);
    QThread::msleep(100);
    if (m_chk_run->isChecked()) {
        trace(" " + name + "::prep_mpi() 5 ");
        // The script runs as a detached process, so it goes on when this program is closed, and
        // its end is not waited for here.
        QProcess::startDetached(qtext(script), {});
    }
}

}  // namespace Tarnwick
