/*
 * Shows one table row per importable project, checks each row against the disk and starts one
 * import job for each ticked row that passed. list_projects fills several vectors in step,
 * make_grid_pane adds the widget lists in the same order, and one index ties a project to its
 * paths, polygon and fields throughout. update_row stores its verdict in m_row_ok, which
 * launch_import reads before job_record turns the row into a job. The projects must be listed
 * before the panes are built, and the first check runs only after m_loading is cleared.
 */
#include "qt/Cardovane/postgresql_cardovaneimportwidget.h"

#include "data/Job/Import/cardovanedirectimport.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace Tarnwick {

namespace {

// The parts of a folder name split at "." (trimmed, empty parts dropped).
std::vector<std::string> nameParts(const std::string& folder)
{
    // "Survey. .2021" gives "Survey" and "2021": the blank middle part is trimmed to nothing and
    // dropped. list_projects relies on this count to decide which folders get a row.
    std::vector<std::string> parts;
    string_split_nonempty(folder, parts, '.');
    std::vector<std::string> kept;
    for (std::string part : parts) {
        rtrim(ltrim(part));
        if (!part.empty()) kept.push_back(part);
    }
    return kept;
}

// The trace count of a project's Trace.csv: the fourth of exactly four fields
// of its first non-empty line; -1 when the file or that line is not so.
int64_t traceCsvCount(const RootPath& file)
{
    // Only the head of the file is read: the table itself may be large.
    constexpr uint64_t kHeadBytes = 1 << 20;
    constexpr uint64_t kLineBytes = 65535;
    auto& files = VelmoraFileSystem::instance();
    if (!files.plain_file_at(file)) return -1;
    // A negative size is raised to 0 before the cast. Cast directly, -1 would become a huge
    // unsigned number, be cut to kHeadBytes and pass for a file of 1 MiB.
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(files.file_size(file), 0)), kHeadBytes);
    if (count == 0) return -1;
    bool ok = false;
    const std::shared_ptr<Buffer> head = files.buffer_read_range(file, 0, count, &ok);
    if (!ok || !head) return -1;
    const char* bytes = reinterpret_cast<const char*>(head->data());
    uint64_t at = 0;
    // Each pass consumes at least one byte, so the loop ends with the head at the latest. The
    // limit of 1000 matters for a head that is mostly blank lines.
    for (int lines = 0; lines < 1000 && at < count; ++lines) {
        // A line ends after its line feed, or after kLineBytes bytes.
        const uint64_t limit = std::min(count, at + kLineBytes);
        uint64_t end = at;
        while (end < limit && bytes[end] != '\n') ++end;
        // Steps over the line feed so the next line starts behind it; the trim below removes it
        // from this line's text.
        if (end < limit) ++end;
        std::string line(bytes + at, end - at);
        at = end;
        rtrim(ltrim(line));
        // Only blank lines let the loop go on. The first line with content decides the answer, and
        // later lines are never tried.
        if (line.empty()) continue;
        std::vector<std::string> fields;
        // Empty fields are kept, so they count towards the four and a missing value cannot shift
        // another one into the last place.
        string_split_keep_empty(line, fields);
        if (fields.size() != 4) return -1;
        std::string text = fields[3];
        rtrim(ltrim(text));
        if (text.empty()) return -1;
        // strtoll reports overflow through errno and never clears it, so a value left by an
        // earlier call would look like a failure here.
        errno = 0;
        char* stop = nullptr;
        const long long value = std::strtoll(text.c_str(), &stop, 10);
        // The number must fill the whole field: "1200" is taken, while "1200x", "1,200", "-5" and
        // a number too large for the type give -1.
        if (errno != 0 || !stop || *stop != '\0' || value < 0) return -1;
        return static_cast<int64_t>(value);
    }
    // Reached when the lines looked at were all blank.
    return -1;
}

// The order is part of the job's data: job_record sends the index, not the text, so "Receivers
// inside" travels as "2". Moving an entry would change what the job is told.
const QStringList kPolygonChoices = {"Do not apply", "Shots inside", "Receivers inside",
                                     "Shots and receivers inside"};

}  // namespace

Postgresql_CardovaneImportWidget::Postgresql_CardovaneImportWidget(const std::string& home,
                                                                   const std::string& datasetMethod)
    : QSplitter(Qt::Vertical), m_brellin_home(home), m_dataset_method(datasetMethod),
      m_projects_path(VelmoraAppData::root_path_of(home).child("RefractionProjects"))
{
    setObjectName("Postgresql_CardovaneImportWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");
    setMinimumWidth(900);
    // Comes before both panes, because the upper one shows m_path_list and the grid makes one row
    // for each entry of m_projects.
    list_projects();
    addWidget(make_upper_pane());
    addWidget(make_grid_pane());
    // Filling the combo boxes can already call the slots while the row lists are incomplete.
    // m_loading turns those calls away, and update_all then checks all rows once.
    m_loading = false;
    update_all();
}

Postgresql_CardovaneImportWidget::~Postgresql_CardovaneImportWidget() = default;

void Postgresql_CardovaneImportWidget::list_projects()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> folders;
    const RootPath& projects = m_projects_path;
    fs.dir_list(projects, folders);
    // Case is ignored, so "beta" sorts between "Alpha" and "Gamma". Names that differ only in case
    // keep the order in which they were listed.
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    const bool seismic = m_dataset_method == "DatasetMethod_Seismic";
    for (const auto& folder : folders) {
        const auto parts = nameParts(folder);
        // A project folder needs at least two parts in its name: "Alpha.2020" gets a row and
        // "Alpha" does not.
        if (parts.size() < 2) continue;
        const RootPath projectPath = projects.child(folder);
        // The seismic method can only import a project that has sgy_wcf files in its Data folder,
        // so others are left out of the table.
        if (seismic) {
            std::vector<std::string> files;
            fs.file_list(projectPath.child("Data"), "sgy_wcf", files);
            if (files.empty()) continue;
        }
        // All five vectors grow together, after the last continue. An entry added before a skip
        // would shift the later projects onto each other's paths and polygons.
        m_projects.push_back(folder);
        m_short_names.push_back(parts[0]);
        m_versions_paths.push_back(projectPath.child("Versions"));
        m_trace_csv_paths.push_back(projectPath.child("TraceTable", "Trace.csv"));
        auto polygon = std::make_shared<Polygon>();
        // The result of reading is not tested here. A polygon without an area is recognised in
        // make_grid_pane, which then disables the row's choice.
        polygon->readPT(projectPath.child("polygon.pt"));
        m_polygons.push_back(polygon);
    }
    m_path_list = VelmoraAppData::instance().pathList_get();
}

QWidget* Postgresql_CardovaneImportWidget::make_upper_pane()
{
    auto* pane = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    pane->addTextBrowser(
        {QString("WARNING!!! If the Cardovane database (coords, elevations) has been modified you should create ") +
             "a new backup. Open the project in Cardovane, select \"Database\" then " +
             "select \"Create refraction database backup\".",
         QString("Creating a Velmora project from a Cardovane project is a two step process.<br>") +
             "1) The Cardovane project data (shot and receiver tables, trace table with picks, and optionally "
             "seismic) are " +
             "stored in an Velmora Dataset directory.<br>" +
             "2) Velmora reads the Dataset information and generates a Velmora project",
         QString("In order for a Cardovane project/version to be imported by Velmora it must first ") +
             "be opened by a recent version of Cardovane. Cardovane will automatically generate the required " +
             "CSV database files",
         "If a project shows \"IO error\" under trace count the project needs to be re-opened in Cardovane"},
        10);
    pane->addSpacing(20);
    auto* row = pane->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("All imported data will be saved in this VelmoraData directory");
    m_cmbVelmoraData = row->addComboStringList(10, this, SLOT(handle_velmora_path()));
    // m_loading is still set here, so a change signal from this filling starts no check.
    m_cmbVelmoraData->setStrings(Tools_Qt::toStringList(m_path_list));
    pane->addSpacing(20);
    return pane;
}

QWidget* Postgresql_CardovaneImportWidget::make_grid_pane()
{
    auto* grid = new GridLayoutWidget(0, 0);
    grid->m_layout->setHorizontalSpacing(3);
    grid->m_layout->setVerticalSpacing(0);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const QStringList headers = {"",      "Status",    "Cardovane project name", "Velmora project name",
                                 "Velmora name OK?", "Trace count", "Units", "BinSize", "Max Offset",
                                 "Version", "Cardovane CSV OK?", "Polygon limits"};
    for (int c = 0; c < headers.size(); ++c) grid->addLabel(headers[c], 0, c, left);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (size_t r = 0; r < m_projects.size(); ++r) {
        // Grid row 0 holds the headers, so project 0 sits in grid row 1. The lists, m_row_ok and
        // update_row count from 0 without the header.
        const int row = static_cast<int>(r) + 1;
        m_import_list.push_back(grid->addCheckBox("Import", row, 0, this, SLOT(handle_import())));
        m_status_list.push_back(grid->addLabel("", row, 1, left));
        m_name_list.push_back(grid->addLabel(QString::fromStdString(m_projects[r]), row, 2, left));
        auto* name = grid->addLineEdit(QString::fromStdString(m_short_names[r]), row, 3);
        name->setMinimumWidth(170);
        // textEdited is sent for typing only, not when the program sets the text, so the check
        // follows the user's changes.
        connect(name, &QLineEdit::textEdited, this, &Postgresql_CardovaneImportWidget::text_edited);
        m_velmora_name_list.push_back(name);
        m_nameok_list.push_back(grid->addLabel("", row, 4, left));
        m_tracecount_list.push_back(grid->addLabel("", row, 5, left));
        auto* units = grid->addComboBox(row, 6);
        units->addItems({"Feet", "Meters"});
        m_units_list.push_back(units);
        m_binsize_edit_list.push_back(grid->addLineEdit("100", row, 7));
        m_maxoff_edit_list.push_back(grid->addLineEdit("20000", row, 8));
        // The numbers as the import job takes them, asked of the projects
        // ticked for import.
        const QString project = QString::fromStdString(m_projects[r]);
        // The starting values "100" and "20000" lie inside these ranges, so an untouched row is
        // accepted.
        checkNumberOnAccept(m_binsize_edit_list.back(), "BinSize of " + project, 1.0, 2000.0);
        checkNumberOnAccept(m_maxoff_edit_list.back(), "Max Offset of " + project, 10.0, 2000000.0);
        // The pointer is held in a local variable and captured by value. The list's back() names
        // another row's box after the next pass, while the lambda has to keep asking this one.
        QCheckBox* ticked = m_import_list.back();
        for (QLineEdit* edit : {m_binsize_edit_list.back(), m_maxoff_edit_list.back()})
            askChecksWhile(edit, [ticked] { return ticked->isChecked(); });
        std::vector<std::string> versions;
        // The versions are listed once, while the grid is built; the version box is not refilled
        // afterwards.
        fs.dir_list(m_versions_paths[r], versions);
        auto* version = grid->addComboStringList(row, 9, this, SLOT(handle_import()));
        version->setStrings(Tools_Qt::toStringList(versions));
        m_version_list.push_back(version);
        m_csv_list.push_back(grid->addLabel("", row, 10, left));
        auto* poly = grid->addComboBox(row, 11);
        if (m_polygons[r] && m_polygons[r]->hasArea()) {
            poly->addItems(kPolygonChoices);
        } else {
            // The placeholder is the only entry and the box is disabled, which job_record reads as
            // choice 0, no polygon.
            poly->addItem("Polygon not valid");
            poly->setEnabled(false);
        }
        m_poly_list.push_back(poly);
    }
    // The empty row below the last project takes the spare height, so the project rows stay
    // together at the top. With 3 projects that is grid row 4.
    grid->m_layout->setRowStretch(static_cast<int>(m_projects.size()) + 1, 10);
    Tools_Qt::adjustFontSize(grid, -1, true);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(grid);
    return scroll;
}

// Finds the row by comparing the sending widget with the three kinds that trigger a check: tick
// box, version box and name field. A sender of another kind gives -1, which update_row ignores.
// The size tests cover lists that are shorter than m_projects while the grid is being built.
int Postgresql_CardovaneImportWidget::row_of(QObject* sender) const
{
    if (!sender) return -1;
    for (size_t r = 0; r < m_projects.size(); ++r) {
        if ((r < m_import_list.size() && m_import_list[r] == sender) ||
            (r < m_version_list.size() && m_version_list[r] == sender) ||
            (r < m_velmora_name_list.size() && m_velmora_name_list[r] == sender))
            return static_cast<int>(r);
    }
    return -1;
}

void Postgresql_CardovaneImportWidget::handle_import()
{
    if (m_loading) return;
    // sender() is only set while a signal is being delivered, so a direct call of this slot ends
    // at the test below.
    QObject* from = sender();
    if (!from) {
        std::cout << "Postgresql_CardovaneImportWidget::handle_import() bad sender" << std::endl;
        return;
    }
    std::cout << "Postgresql_CardovaneImportWidget::handle_import()" << std::endl;
    update_row(row_of(from));
}

void Postgresql_CardovaneImportWidget::text_edited(const QString&)
{
    if (m_loading) return;
    update_row(row_of(sender()));
}

// The data root is shared by the whole table and decides which merge names are free, so a change
// of it affects every row.
void Postgresql_CardovaneImportWidget::handle_velmora_path()
{
    if (m_loading) return;
    update_all();
}

void Postgresql_CardovaneImportWidget::update_all()
{
    for (size_t r = 0; r < m_projects.size(); ++r) update_row(static_cast<int>(r));
}

void Postgresql_CardovaneImportWidget::select_server() {}

void Postgresql_CardovaneImportWidget::update_row(int row)
{
    if (m_loading || row < 0 || static_cast<size_t>(row) >= m_projects.size() ||
        static_cast<size_t>(row) >= m_import_list.size())
        return;
    const auto r = static_cast<size_t>(row);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The row starts as refused and is released only by the last step, so a verdict from earlier
    // texts cannot survive a new check.
    m_row_ok[row] = false;
    label_setText_red(m_status_list[r], "ERROR");

    // The merge to create: an existing data root, a name that may become a
    // folder of its own and no merge of that name there yet.
    bool nameOk = false;
    const std::string root = m_cmbVelmoraData ? m_cmbVelmoraData->currentText().toStdString() : std::string();
    // The root the user chose.
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    const std::string name = m_velmora_name_list[r]->text().toStdString();
    // Only the bad root branch sets a tool tip. Without this reset its explanation would remain
    // after a good root was chosen.
    m_nameok_list[r]->setToolTip(QString());
    // The tests run from the general to the particular: whether the name is taken is asked only
    // for an existing root and a name the check accepts.
    if (!fs.dir_exists(dataRoot.path())) {
        label_setText_red(m_nameok_list[r], "Bad Velmora path");
        m_nameok_list[r]->setToolTip(QString::fromStdString("The data root \"" + name_printable(root) +
                                                            "\" is not a folder: choose another above"));
    } else if (name.empty()) {
        label_setText_red(m_nameok_list[r], "Name too short");
    } else if (const std::string why = path_name_refusal(name); !why.empty()) {
        // The name check's own words: what the name holds that it may not.
        label_setText_red(m_nameok_list[r], QString::fromStdString(why));
    } else if (VelmoraAppData::merge_name_taken(dataRoot, name)) {
        label_setText_red(m_nameok_list[r], "Already exists");
    } else {
        label_setText_green(m_nameok_list[r], "Name OK");
        nameOk = true;
    }

    m_csv_list[r]->clear();
    bool traceOk = false;
    label_setText_red(m_tracecount_list[r], "IO error");
    // -1 stands for an unreadable count. 0 is a valid answer and lets the row pass.
    const int64_t count = traceCsvCount(m_trace_csv_paths[r]);
    if (count >= 0) {
        label_setText_darkgreen(m_tracecount_list[r], QString::fromStdString(int_to_text_grouped(count)));
        traceOk = true;
    }

    bool csvOk = false;
    const std::string version = m_version_list[r]->currentText().toStdString();
    // An empty version gives an invalid path, so the test below fails at once instead of looking
    // for a CSV folder directly under Versions.
    const RootPath csv = version.empty() ? RootPath()
                                         : m_versions_paths[r].child(version, "CSV");
    if (csv.valid() && fs.file_exists(csv.child("SHOT.csv")) && fs.file_exists(csv.child("RECEIVER.csv"))) {
        label_setText_darkgreen(m_csv_list[r], "CSV conversion OK");
        csvOk = true;
    } else {
        label_setText_red(m_csv_list[r], "CSV conversion not done");
    }

    // The dataset's name is made of the project's (the window's seismic
    // import writes binary datasets).
    const std::string& project = m_projects[r];
    // Only the dataset's name is needed from this place, to work out how long the project's own
    // name may be.
    const CardovaneDirectImport::Place dataset =
        CardovaneDirectImport::dataset_place(dataRoot, project,
                                             m_dataset_method == "DatasetMethod_Seismic", false);
    // The limit depends on the dataset name that is built around the project name, so a project
    // folder that exists on disk can still be refused here.
    const std::string projectRefusal =
        path_name_refusal(project, CardovaneDirectImport::name_limit(dataset.name, project));

    // All four conditions must hold, and the tick is not one of them: an unticked row shows its
    // state too.
    m_row_ok[row] = nameOk && traceOk && csvOk && projectRefusal.empty();
    // When the project name is fine but another check failed, the status keeps the "ERROR" set at
    // the start and the red cell in the row tells which one. A count of 1,200 with SHOT.csv
    // missing ends that way.
    if (m_row_ok[row]) label_setText_green(m_status_list[r], "OK");
    else if (!projectRefusal.empty())
        label_setText_red(m_status_list[r], QString::fromStdString("Cardovane project name: " + projectRefusal));
}

// Copies the row's texts as they stand, without checking them; launch_import has already passed
// the number checks and the row's verdict. A row out of range gives an empty record.
std::shared_ptr<DataStore> Postgresql_CardovaneImportWidget::job_record(size_t row) const
{
    auto record = std::make_shared<DataStore>();
    if (row >= m_projects.size() || row >= m_import_list.size()) return record;
    // A method other than these two sets no "seismic" value, although ClassName below still falls
    // to the picks import.
    if (m_dataset_method == "DatasetMethod_Seismic") record->value_set("seismic", "1");
    else if (m_dataset_method == "DatasetMethod_KRV") record->value_set("seismic", "0");
    record->value_set("units", m_units_list[row]->currentText().toStdString());
    record->value_set("cardovane_project", m_projects[row]);
    record->value_set("version", m_version_list[row]->currentText().toStdString());
    record->value_set("m_maxoff_edit_list", m_maxoff_edit_list[row]->text().toStdString());
    // A disabled box means there is no usable polygon and gives 0. The lower limit turns the -1
    // that Qt reports for no current entry into 0 as well.
    const int poly = m_poly_list[row]->isEnabled() ? std::max(0, m_poly_list[row]->currentIndex()) : 0;
    record->value_set("poly", std::to_string(poly));
    record->value_set("velmora_project", m_velmora_name_list[row]->text().toStdString());
    record->value_set("binsize", m_binsize_edit_list[row]->text().toStdString());
    record->value_set("m_brellin_home", m_brellin_home);
    record->value_set("m_cmbVelmoraData", m_cmbVelmoraData ? m_cmbVelmoraData->currentText().toStdString() : "");
    record->value_set("ClassName", m_dataset_method == "DatasetMethod_Seismic" ? "CardovaneDirectImport_Seismic"
                                                                                : "CardovaneDirectImport_Picks");
    return record;
}

void Postgresql_CardovaneImportWidget::launch_import()
{
    // Nothing is started while a ticked project's number is refused.
    if (!fieldsAccepted(this)) return;
    for (size_t row = 0; row < m_import_list.size(); ++row) {
        std::cout << "Postgresql_CardovaneImportWidget::launch_import() row " << row << std::endl;
        if (!m_import_list[row] || !m_import_list[row]->isChecked()) continue;
        // Uses the verdict of the row's last update_row call. A ticked row that was refused is
        // passed over without a message, and the rows after it are still launched.
        const auto ok = m_row_ok.find(static_cast<int>(row));
        if (ok == m_row_ok.end() || !ok->second) continue;
        // One refusal says enough: the next projects would meet the same.
        if (!Tools_Qt::launchSingleCPU(job_record(row), this)) return;
        // The wait runs on the window's own thread and follows each launch, the last one included:
        // three launched rows hold the window for at least 1.5 s.
        QThread::msleep(500);
    }
}

}  // namespace Tarnwick
