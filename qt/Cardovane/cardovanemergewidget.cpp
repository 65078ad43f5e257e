/*
 * Joins the shot and station tables of several projects into one new merge. The constructor lists
 * the project folders as rows of a table; checking a row or changing its version loads that
 * project in updaterow. update_shifts then applies the row's line and point shifts, merges the
 * loaded tables into m_shotUnion and m_stationUnion, and reports counts, conflicts and the map.
 * create_merge runs the same steps again and hands the shifted tables to the builder. Shifts start
 * from input copies of the numbers, so they can be applied repeatedly. m_loading keeps rows from
 * being processed while the window is built.
 */
#include "qt/Cardovane/cardovanemergewidget.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/table_merge_geometry.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// These two columns hold the line and point numbers as loaded. updaterow fills them once after
// loading, and shift_tables copies them back before each shift, so they must never be shifted
// themselves.
constexpr const char* kLineInput = "LineNumberInput";
constexpr const char* kPointInput = "PointNumberInput";

QString grouped(int64_t value) { return QString::fromStdString(int_to_text_grouped(value)); }

QStringList subFolders(const RootPath& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_list(folder, names);
    QStringList out;
    for (const auto& name : names) out << QString::fromStdString(name);
    return out;
}

// A version can be used only when both CSV files exist; one alone is not enough. updaterow marks
// the others "Old" and disables their check box.
bool csvPresent(const RootPath& versionFolder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath csv = versionFolder.child("CSV");
    return fs.file_exists(csv.child("SHOT.csv")) && fs.file_exists(csv.child("RECEIVER.csv"));
}

// Gives the lowest and highest value as text: 101 and 250 become "101 - 250".
QString rangeText(Table& table, const char* column)
{
    int64_t low = 0, high = 0;
    table.column_range_int64(column, low, high);
    return QString::number(low) + " - " + QString::number(high);
}

// The shared and the error counts of a union: the shared count in blue,
// "None found" when there is none; the error count in red, "No errors found".
void showConflicts(const Table_Merge_Geometry& u, ColorLabel* shared, ColorLabel* errors)
{
    if (u.m_repeats.empty()) label_setText_darkgreen(shared, QStringLiteral("None found"));
    else label_setText_blue(shared, grouped(static_cast<int64_t>(u.m_repeats.size())));
    if (u.m_conflicts.empty()) label_setText_darkgreen(errors, QStringLiteral("No errors found"));
    else label_setText_red(errors, grouped(static_cast<int64_t>(u.m_conflicts.size())));
}

// Console trace only; the tables are not changed, and a null table is skipped.
void printPolarity(const char* prefix, const std::shared_ptr<const Table>& shots,
                   const std::shared_ptr<const Table>& stations)
{
    std::cout << prefix << std::endl;
    if (shots) shots->column_printrange(Hdr::Polarity);
    if (stations) stations->column_printrange(Hdr::Polarity);
}

}  // namespace

// The two unions are created once and live as long as the window. update_shifts clears and refills
// them and never replaces them, so they need no null test; their m_merged table does.
CardovaneMergeWidget::CardovaneMergeWidget(const RootPath& home)
    : QSplitter(Qt::Vertical),
      m_home(home),
      m_shotUnion(std::make_shared<Table_Merge_Geometry>()),
      m_stationUnion(std::make_shared<Table_Merge_Geometry>())
{
    setObjectName("CardovaneMergeWidget");
    // Filling the version lists and line edits below can call handle_mod before the rows are
    // complete. While this flag is set, handle_mod, updaterow and update_shifts return at once.
    m_loading = true;
    const RootPath projects = m_home.child("RefractionProjects");
    m_projectsFolder = projects;
    setStyleSheet("QSplitter::handle{background: teal;}");

    // ---- the project folders ----
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> folders;
    fs.dir_list(projects, folders);
    for (const std::string& folder : folders) {
        std::vector<std::string> parts;
        // A folder counts as a project only if its name has at least two non-empty parts around a
        // dot. "North.prj" is listed as "North", while a plain "North" is skipped. The full folder
        // name is kept beside the display name, because "A.x" and "A.y" would look the same.
        string_split_nonempty(folder, parts, '.');
        if (parts.size() < 2) continue;
        ProjectRow row;
        row.folder = folder;
        row.display = parts[0];
        const RootPath project = projects.child(folder);
        const RootPath data = project.child("Data");
        std::vector<std::string> files;
        // The folder is tested before it is listed, so a project without "Data" simply has no
        // seismic. One listed file that really exists is enough to set the flag.
        if (fs.dir_exists(data)) fs.file_list(data, "sgy_wcf", files);
        for (const auto& f : files)
            if (fs.file_exists(data.child(f))) row.hasSeismic = true;
        row.versionsFolder = project.child("Versions");
        m_rows.push_back(row);
    }

    // ---- upper pane: settings and tabs ----
    auto* upper = new QSplitter(Qt::Horizontal);
    auto* settings = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* merge = settings->addGridLayoutWidget(0, 3, 3);
    // Changing the data root checks the name again, because a name can be taken in one root and
    // free in another.
    m_cmbDataRoot = merge->addLabeledComboStringList(QStringLiteral("VelmoraData directory"), 0, this,
                                                     SLOT(check_merge_name()));
    QStringList roots;
    for (const auto& root : VelmoraAppData::instance().pathList_get()) roots << QString::fromStdString(root);
    m_cmbDataRoot->setStrings(roots);
    m_leMergeName = merge->addLabeledLineEdit(QStringLiteral("Merge name"), QString(), 1, this,
                                              SLOT(check_merge_name()));
    // textEdited is sent on each change the user types, so the status follows the typing and does
    // not wait for the edit to finish.
    connect(m_leMergeName, &QLineEdit::textEdited, this, &CardovaneMergeWidget::handle_text_edit);
    m_lblNameStatus = merge->addColorLabel(QString(), 2, 1);
    label_setText_red(m_lblNameStatus, QStringLiteral("Please enter a Merge name"));
    // The field starts at 50 and takes values from 10 to 1000. create_merge stops if the value is
    // refused.
    m_leBinSize = merge->addLabeledLineEdit(QStringLiteral("Default bin size"), QStringLiteral("50"), 3);
    checkNumberOnAccept(m_leBinSize, QStringLiteral("Default bin size"), 10.0, 1000.0);
    m_rbUnits = merge->addLabeledRadioBox(QStringLiteral("Units"), {QStringLiteral("Meters"), QStringLiteral("Feet")},
                                          4);
    settings->addSpacing(30);
    GridLayoutWidget* values = settings->addGridLayoutWidget(0, 3, 3);
    const char* names[11] = {"Included projects",
                             "Shot count - before merge",
                             "Shot count - after merge",
                             "Station count - before merge",
                             "Station count - after merge",
                             "Trace count",
                             "",
                             "Number of shots with shared LPI",
                             "Number of shots with error",
                             "Number of stations with shared LPI",
                             "Number of stations with error"};
    ColorLabel** cells[11] = {&m_lblIncluded,       &m_lblShotsBefore, &m_lblShotsAfter,  &m_lblStationsBefore,
                              &m_lblStationsAfter,  &m_lblTraces,      nullptr,           &m_lblSharedShots,
                              &m_lblErrorShots,     &m_lblSharedStations, &m_lblErrorStations};
    for (int r = 0; r < 11; ++r) {
        ColorLabel* cell = values->addLabeledValue(QString::fromUtf8(names[r]), QString(), r);
        if (cells[r]) *cells[r] = cell;
    }
    settings->addSpacing(30);
    BoxLayoutWidget* buttons = settings->addHBoxLayoutWidget(0, 3, 3);
    // This button recomputes shifts, unions and counts from the tables already in memory. Projects
    // are read from disk in updaterow, not here.
    buttons->addPushButton(QStringLiteral("Rescan selected projects"), 0, this, SLOT(update_shifts()));
    buttons->addPushButton(QStringLiteral("Create new Velmora merge"), 0, this, SLOT(create_merge()));
    settings->addStretch(10);
    upper->addWidget(settings);

    m_tabs = new QTabWidget;
    m_basemap = new Painter_CompositeWidget(nullptr, false, true, 10011, 0);
    m_tabs->addTab(m_basemap, QStringLiteral("Basemap"));
    m_tabs->addTab(new QWidget, QStringLiteral("Help"));
    m_information = new QListWidget;
    m_tabs->addTab(m_information, QStringLiteral("Merge information"));
    upper->addWidget(m_tabs);

    // ---- lower pane: the project table ----
    m_projectTable = new GridLayoutWidget(3, 3);
    GridLayoutWidget& t = *m_projectTable;
    const Qt::Alignment centre = Qt::AlignCenter;
    // The heading takes two grid rows: row 0 names the group, with columns 4 to 7 for receivers
    // and 8 to 11 for shots, and row 1 names the single column. Project rows therefore begin at
    // grid row 2.
    t.addLabel(QStringLiteral("Version"), 0, 2, centre);
    for (int c = 4; c <= 7; ++c) t.addLabel(QStringLiteral(" Receiver "), 0, c, centre);
    for (int c = 8; c <= 11; ++c) t.addLabel(QStringLiteral(" Shot "), 0, c, centre);
    const char* headers[12] = {"Project",      "Version",       "Status",         "Seismic?",
                               " Line range ", " Line shift ",  " Point range ",  " Point shift ",
                               " Line range ", " Line shift ",  " Point range ",  " Point shift "};
    for (int c = 0; c < 12; ++c) t.addLabel(QString::fromUtf8(headers[c]), 1, c, centre);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // A reference is needed here, since the widget pointers are stored in the row itself.
        // handle_mod later finds the changed row by comparing these pointers with the sender.
        ProjectRow& row = m_rows[i];
        const int g = static_cast<int>(i) + 2;
        row.check = t.addCheckBox(QString::fromStdString(row.display), g, 0, this, SLOT(handle_mod()));
        row.version = t.addComboStringList(g, 1, this, SLOT(handle_mod()));
        row.version->setStrings(subFolders(row.versionsFolder));
        row.status = t.addColorLabel(QString(), g, 2, centre);
        row.seismic = t.addColorLabel(QString(), g, 3, centre);
        if (row.hasSeismic) label_setText_darkgreen(row.seismic, QStringLiteral("Yes"));
        else label_setText_red(row.seismic, QStringLiteral("No"));
        row.receiverLineRange = t.addLabel(QString(), g, 4, centre);
        row.receiverLineShift = t.addLineEdit(QStringLiteral("0"), g, 5, this, SLOT(handle_mod()));
        row.receiverPointRange = t.addLabel(QString(), g, 6, centre);
        row.receiverPointShift = t.addLineEdit(QStringLiteral("0"), g, 7, this, SLOT(handle_mod()));
        row.shotLineRange = t.addLabel(QString(), g, 8, centre);
        row.shotLineShift = t.addLineEdit(QStringLiteral("0"), g, 9, this, SLOT(handle_mod()));
        row.shotPointRange = t.addLabel(QString(), g, 10, centre);
        row.shotPointShift = t.addLineEdit(QStringLiteral("0"), g, 11, this, SLOT(handle_mod()));
    }
    for (int c = 0; c < 12; ++c) t.m_layout->setColumnStretch(c, 10);
    // The stretch goes to the first grid row below the projects: five projects fill rows 2 to 6,
    // and row 7 takes the spare height, so the lines stay together at the top.
    t.m_layout->setRowStretch(static_cast<int>(m_rows.size()) + 2, 10);
    Tools_Qt::adjustFontSize(m_projectTable, -1, true);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_projectTable);

    addWidget(upper);
    addWidget(scroll);

    // The flag must be cleared before the loop, or updaterow would return without setting a
    // status. Passing false skips update_shifts, which would otherwise run once for each row.
    m_loading = false;
    for (size_t i = 0; i < m_rows.size(); ++i) updaterow(static_cast<int>(i), false);
    setMinimumWidth(900);
}

CardovaneMergeWidget::~CardovaneMergeWidget()
{
    std::cout << "CardovaneMergeWidget::~CardovaneMergeWidget   " << std::endl;
}

// ---- merge name ---------------------------------------------------------------------------

void CardovaneMergeWidget::check_merge_name()
{
    // The result is false until all tests pass. m_dataRoot and m_mergeName are stored as well, and
    // create_merge takes both from here.
    m_nameValid = false;
    m_dataRoot = VelmoraAppData::data_root(m_cmbDataRoot->currentText().toStdString());
    // The filtered name is what gets measured, looked up and later used for the merge, not the
    // text as typed. It needs at least two characters after filtering.
    m_mergeName = string_keep_chars(m_leMergeName->text().toStdString(), "_");
    if (m_mergeName.size() < 2) {
        label_setText_red(m_lblNameStatus, QStringLiteral("Merge name too short"));
    } else if (VelmoraAppData::merge_name_taken(m_dataRoot, m_mergeName)) {
        label_setText_red(m_lblNameStatus, QStringLiteral("Merge name already used"));
    } else {
        m_nameValid = true;
        label_setText_darkgreen(m_lblNameStatus, QStringLiteral("Merge name OK"));
    }
}

void CardovaneMergeWidget::handle_text_edit(const QString&) { check_merge_name(); }

// ---- project rows -------------------------------------------------------------------------

void CardovaneMergeWidget::handle_mod()
{
    // sender() is null when the function is called directly and not through a signal, so the test
    // below also covers that case.
    QObject* from = sender();
    if (m_loading || !from || m_rows.empty()) return;
    for (const ProjectRow& row : m_rows)
        if (from == row.receiverLineShift || from == row.receiverPointShift || from == row.shotLineShift ||
            from == row.shotPointShift) {
            // A shift changes only numbers in loaded tables, so recomputing is enough and no
            // project is read again. The shifts of all rows are read there, so the row does not
            // matter.
            update_shifts();
            return;
        }
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (from == m_rows[i].version || from == m_rows[i].check) {
            // A new version or check state can change which tables are loaded, so this row is read
            // again, and the true makes the totals follow.
            updaterow(static_cast<int>(i), true);
            return;
        }
}

void CardovaneMergeWidget::updaterow(int r, bool rescan)
{
    if (m_loading || r < 0 || r >= static_cast<int>(m_rows.size())) return;
    // Override cursors are stacked, so this needs exactly one restore. A return added between here
    // and the restore would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProjectRow& row = m_rows[static_cast<size_t>(r)];
    label_setText_red(row.status, QStringLiteral("ERROR"));
    // Dropping the project first is what takes a row out of the merge: update_shifts,
    // reload_basemap and create_merge skip rows without one. An unchecked row stays that way.
    row.project.reset();
    const std::string version = row.version->currentText().toStdString();
    // An empty version is ruled out first, because there is then no version folder to look into.
    if (!version.empty() && csvPresent(row.versionsFolder.child(version))) {
        label_setText_darkgreen(row.status, QStringLiteral("Valid"));
        row.check->setEnabled(true);
        if (row.check->isChecked()) {
            std::cout << "CardovaneMergeWidget::updaterow "
                      << " m_projects[row] " << row.folder << " m_project_root[row] " << row.display << std::endl;
            // Only a checked row gets its tables loaded; an unchecked one shows "Valid" without
            // the cost of reading them.
            row.project = std::make_shared<Cardovane_Project>(m_home, row.folder, version, false, true, false);
            for (const auto& table : {row.project->m_shotTable, row.project->m_stationTable}) {
                if (!table) continue;
                // The copies must be made right after loading, before any shift touches the number
                // columns. The range labels and shift_tables both read them.
                table->column_copy_int64(Hdr::LineNumber, kLineInput);
                table->column_copy_int64(Hdr::PointNumber, kPointInput);
            }
            printPolarity("CardovaneMergeWidget::updaterow() Polarity...", row.project->m_shotTable,
                          row.project->m_stationTable);
        }
    } else {
        label_setText_red(row.status, QStringLiteral("Old"));
        // The box is cleared as well as disabled, so a version that cannot be used does not stay
        // selected with no way to deselect it.
        row.check->setChecked(false);
        row.check->setEnabled(false);
    }
    QApplication::restoreOverrideCursor();
    // Runs after the cursor is restored, because update_shifts may open message boxes that wait
    // for the user.
    if (rescan) update_shifts();
}

// Both tables must exist and hold the input columns; the callers test for the tables first. The
// numbers are restored from the input copies and then shifted, so repeated calls do not add up:
// input point 1001 with a shift of 500 gives 1501 on the first call and again on the second, not
// 2001.
void CardovaneMergeWidget::shift_tables(ProjectRow& row)
{
    Table& shots = *row.project->m_shotTable;
    Table& stations = *row.project->m_stationTable;
    for (Table* table : {&shots, &stations}) {
        table->column_copy_int64(kLineInput, Hdr::LineNumber);
        table->column_copy_int64(kPointInput, Hdr::PointNumber);
    }
    shots.column_shift_int64(Hdr::PointNumber, Tools_Qt::readLongLong(row.shotPointShift, 0));
    stations.column_shift_int64(Hdr::PointNumber, Tools_Qt::readLongLong(row.receiverPointShift, 0));
    shots.column_shift_int64(Hdr::LineNumber, Tools_Qt::readLongLong(row.shotLineShift, 0));
    stations.column_shift_int64(Hdr::LineNumber, Tools_Qt::readLongLong(row.receiverLineShift, 0));
}

// Rebuilds everything that depends on the shifts. It always starts from empty unions and covers
// all rows, so the result does not depend on which row changed or on earlier runs.
void CardovaneMergeWidget::update_shifts()
{
    if (m_loading) return;
    m_shotUnion->clear();
    m_stationUnion->clear();
    int64_t included = 0, shotsBefore = 0, stationsBefore = 0, traces = 0;
    for (ProjectRow& row : m_rows) {
        // The ranges are blanked for every row before the skip below, so a row that was just
        // unchecked loses its old values.
        for (QLabel* label : {row.receiverLineRange, row.receiverPointRange, row.shotLineRange, row.shotPointRange})
            label->setText(QString());
        if (!row.project) continue;
        // A loaded project counts as included here, before its tables are tested. The shot,
        // station and trace totals grow only when both tables are present.
        ++included;
        const auto shots = row.project->m_shotTable;
        const auto stations = row.project->m_stationTable;
        if (!shots || !stations) continue;
        shotsBefore += shots->row_count();
        stationsBefore += stations->row_count();
        traces += row.project->m_num_traces;
        // The ranges come from the input columns, so they show the numbers as loaded. They do not
        // move when a shift is typed, which gives the user a fixed base for choosing one.
        row.receiverPointRange->setText(rangeText(*stations, kPointInput));
        row.shotPointRange->setText(rangeText(*shots, kPointInput));
        row.receiverLineRange->setText(rangeText(*stations, kLineInput));
        row.shotLineRange->setText(rangeText(*shots, kLineInput));
        // The shift has to come before the merge, because the unions find shared and conflicting
        // entries by the numbers the tables hold at that moment.
        shift_tables(row);
        m_stationUnion->merge(stations);
        m_shotUnion->merge(shots);
    }
    showConflicts(*m_shotUnion, m_lblSharedShots, m_lblErrorShots);
    showConflicts(*m_stationUnion, m_lblSharedStations, m_lblErrorStations);
    AskUser& ask = AskUser::instance();
    // Conflicts are only reported. Nothing is undone, and the counts and the map below are still
    // updated. Since create_merge calls this function too, the same boxes can appear there, and
    // creation goes on after them.
    if (!m_stationUnion->m_conflicts.empty())
        ask.critical(this, QStringLiteral("Receiver conflicts found"),
                     QStringLiteral("Recommend modifying the receiver LineNumber and/or PointNumber shifts \n"
                                    "for one or more Cardovane projects"));
    if (!m_shotUnion->m_conflicts.empty())
        ask.critical(this, QStringLiteral("Shot conflicts found"),
                     QStringLiteral("Recommend modifying the shot LineNumber and/or PointNumber shifts \n"
                                    "for one or more Cardovane projects"));
    // A union into which nothing was merged has no table, and counts as 0 rows.
    const auto rows = [](const Table_Merge_Geometry& u) { return u.m_merged ? u.m_merged->row_count() : 0; };
    label_setText_black(m_lblIncluded, grouped(included));
    label_setText_black(m_lblShotsBefore, grouped(shotsBefore));
    label_setText_black(m_lblShotsAfter, grouped(rows(*m_shotUnion)));
    label_setText_black(m_lblStationsBefore, grouped(stationsBefore));
    label_setText_black(m_lblStationsAfter, grouped(rows(*m_stationUnion)));
    label_setText_black(m_lblTraces, grouped(traces));
    reload_basemap();
}

// Draws the stations and shots of all loaded projects from scratch. Position comes from Easting
// and Northing, which the shifts do not touch, so a point stays in place when its numbers change.
void CardovaneMergeWidget::reload_basemap()
{
    m_basemap->m_plot->clearRenderables();
    m_basemap->clearRenderables();
    for (const ProjectRow& row : m_rows) {
        if (!row.project) continue;
        for (const auto& table : {row.project->m_stationTable, row.project->m_shotTable}) {
            if (!table) continue;
            auto points = std::make_shared<PR_Table>(table);
            points->m_xColumn = Hdr::Easting;
            points->m_yColumn = Hdr::Northing;
            points->m_colorColumn = Hdr::Elevation;
            // Colouring by elevation is switched on only where the table has that column; the
            // others have just the grey set below.
            points->m_colorByColumn = table->column_exists(Hdr::Elevation);
            points->m_color = QColor(122, 122, 122);
            points->m_symbolSize = 3;
            m_basemap->addRenderable(points, 0);
        }
    }
    m_basemap->setScaleMethod_0();
    m_basemap->mooz();
}

// ---- creation -------------------------------------------------------------------------------

void CardovaneMergeWidget::create_merge()
{
    AskUser& ask = AskUser::instance();
    // The name is tested again at this moment, because a merge with that name may have been made
    // since the field was last edited.
    check_merge_name();
    if (!m_nameValid) {
        ask.critical(this, QStringLiteral("Cannot create merge"), QStringLiteral("Invalid merge name"));
        return;
    }
    // Nothing is built with a bin size refused on its field.
    if (!fieldsAccepted(m_leBinSize)) return;
    // Refreshes the unions from the shift fields as they stand now, so the test for empty geometry
    // below sees the same numbers the builder will get.
    update_shifts();
    // Both shots and stations are needed. This also catches the case where no project is checked,
    // since the unions are then empty.
    const auto empty = [](const Table_Merge_Geometry& u) { return !u.m_merged || u.m_merged->row_count() == 0; };
    if (empty(*m_shotUnion) || empty(*m_stationUnion)) {
        ask.critical(this, QStringLiteral("Cannot create merge"), QStringLiteral("Invalid geometry"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MergeBuilder_SeismicDataset builder;
    for (ProjectRow& row : m_rows) {
        // The same condition as in update_shifts, so the builder receives exactly the projects
        // that went into the unions.
        if (!row.project || !row.project->m_shotTable || !row.project->m_stationTable) continue;
        // The tables were already shifted by update_shifts. Repeating it is harmless because each
        // call starts from the input columns.
        shift_tables(row);
        printPolarity("CardovaneMergeWidget::create_merge() Polarity...", row.project->m_shotTable,
                      row.project->m_stationTable);
        builder.add_cardovane_project(row.project->m_shotTable, row.project->m_stationTable, m_home, row.folder,
                                      row.version->currentText().toStdString(), row.project->order(),
                                      row.project->m_num_traces);
    }
    const std::string units = m_rbUnits->currentText().toStdString();
    const double binSize = acceptedNumber(m_leBinSize);
    // Root and name are copied because check_merge_name rewrites the members. The build and the
    // message sent afterwards must use the same pair, even if events handled in between change
    // them.
    const DataRoot root = m_dataRoot;
    const std::string name = m_mergeName;

    // The builder opens the merge it made; the wait message covers both.
    auto* wait = new WaitDialog(this, QStringLiteral("Initializing merge"),
                                QStringLiteral("Creating merge data structures. \nRun time is roughly a few minutes "
                                               "per 100M traces. \nThis process is only performed the first time "
                                               "\nVelmora opens a Cardovane project."));
    // Modal, so the user cannot change rows or start a second merge meanwhile. It is opened with
    // show and not exec, because exec would wait for the dialog to close before the build could
    // start.
    wait->setModal(true);
    wait->show();
    // The build blocks this thread, so the dialog must be painted before it begins. Events are
    // handled twice, with a 20 ms pause between, to pick up paint events that arrive a little
    // after show.
    QApplication::processEvents();
    QThread::msleep(20);
    QApplication::processEvents();
    const bool built = builder.build(name, root, binSize, units);
    // A failed build and a finished one without a merge both end as null here, so a single test
    // covers both further down.
    const std::shared_ptr<Program_Merge> merge = built ? builder.m_merge : nullptr;
    if (merge) {
        printPolarity("CardovaneMergeWidget::create_merge() merge Polarity...", merge->shot_table(),
                      merge->station_table());
        auto extents = std::make_shared<GridExtents>();
        extents->set_angle(0.0);
        // The spacing follows the bin size: with the default of 50 the nodes are 150 apart and the
        // cells measure 50 by 50. The extents are grown from the finished merge's tables, not from
        // the separate projects.
        extents->set_node_spacing(3.0 * binSize);
        for (const auto& table : {merge->shot_table(), merge->station_table()})
            if (table) extents->add_table(table);
        extents->set_cell_size(binSize, binSize);
        std::cout << "CardovaneMergeWidget::create_merge() "
                  << " gridExtents->getSizeI() " << extents->getSizeI() << " gridExtents->countI() "
                  << extents->countI() << " gridExtents->countC() " << extents->countC() << std::endl;
        merge->rayPath_Prep(extents, false);
    }
    // Dialog and cursor are cleaned up before the result is tested, so failure and success both
    // leave the window usable, and the boxes below do not open under a wait cursor.
    wait->hide();
    delete wait;
    QApplication::restoreOverrideCursor();
    if (!merge) {
        ask.critical(this, QStringLiteral("Cannot create merge"), QStringLiteral("The merge could not be built"));
        return;
    }
    // Sent only after a successful build, with the name and root that were used for it.
    IPC_Sender::instance()->send_mergeCreated(name, root.text());
    // The new merge now holds this name, so the status is checked again; another merge needs
    // another name or root.
    check_merge_name();
    ask.message(this, QStringLiteral("Merge created"),
                QStringLiteral("This window will not be closed automatically. You can either create additional "
                               "merges or close the window. The new merge may be opened from the main Velmora "
                               "display"));
}

}  // namespace Tarnwick
