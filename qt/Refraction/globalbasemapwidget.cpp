/*
 * Shows the user's own merges and sibling projects together on two maps, one beside the selection
 * lists and one on its own tab. A change in a row's controls leads to `update_row` or
 * `update_row_cardovane`, which reads that row's tables, and then to `reload_plot`, which draws
 * both maps from the same tables and attaches the mouse handlers again. The zipper fits one smooth
 * surface through the checked tables and writes the residual back into them as a column; the flag
 * `m_zipper` makes `draw` colour by it. `m_loading` keeps the own-merge handlers and `load_uih`
 * quiet while controls are being filled.
 */
#include "qt/Refraction/globalbasemapwidget.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablecsvfile.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

// Key of the directory list in the application defaults; `reload_cardovane` reads it and
// `brellinhome_store` writes it, so both must use the same text.
const char* kBrellinHomeList = "BrellinHomeList";
const QColor kFixedColor(122, 122, 122, 255);

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Sub-folder names, ordered by name with letter case ignored (ties by bytes);
// none for a missing folder.
std::vector<std::string> subfolders(const RootPath& folder)
{
    std::vector<std::string> names;
    if (!fs().dir_exists(folder)) return names;
    fs().dir_list(folder, names);
    // The comparison sees lower-case text only, so names such as "Line" and "line" are equal to
    // it. The stable sort then leaves them in the order `dir_list` gave, which is where the order
    // of ties comes from.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return string_to_lower(a) < string_to_lower(b); });
    return names;
}

QStringList qlist(const std::vector<std::string>& names) { return Tools_Qt::toStringList(names); }

// The stored column names of a merge's (or model's) tables as the geometry
// listing gives them, without making a table folder that is not there.
std::vector<std::string> storedColumns(const RootPath& folder, bool shots, bool stations)
{
    if (!folder.valid()) return {};
    const bool shotFolder = fs().dir_exists(folder.child("ShotTable"));
    const bool stationFolder = fs().dir_exists(folder.child("StationTable"));
    const bool wantShots = shots;
    // With neither box ticked the stations are still wanted: `shots` false and `stations` false
    // gives `wantShots` false and `wantStations` true. The folder checks below must follow this
    // same rule to know which folders the listing will touch.
    const bool wantStations = !shots || stations;
    if ((!wantShots || shotFolder) && (!wantStations || stationFolder))
        return TableFileManager::geometry_column_list(folder, shots, stations);
    // Reached when at least one wanted folder is absent. If both were wanted and only ShotTable
    // exists, the listing is asked for shots alone, so the absent folder is not touched; with no
    // wanted folder present the result is empty.
    if (wantShots && shotFolder) return TableFileManager::geometry_column_list(folder, true, false);
    if (wantStations && stationFolder) return TableFileManager::geometry_column_list(folder, false, true);
    return {};
}

// The listed stored columns of a table folder; an empty table when the
// folder is not there (nothing is created).
std::shared_ptr<Table> storedTable(const RootPath& folder, const std::string& name,
                                   const std::vector<std::string>& columns)
{
    // A table with no rows stands for "nothing to show": `hasRows` turns it away in both `draw`
    // and `zipper_compute`, so callers need no null check.
    if (!fs().dir_exists(folder)) return std::make_shared<Table>(name, 0);
    auto table = TableFileManager(folder, name).column_list(columns);
    table->m_name = name;
    return table;
}

// The names both tables have, in the station table's column order.
QStringList commonColumns(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
{
    // A sibling project has one column choice for both its tables, so a name found in just one of
    // them would leave the other without values to colour by.
    QStringList names;
    if (!shots || !stations) return names;
    for (int32_t c = 0; c < stations->column_count(); ++c) {
        const std::string name = stations->column_name(c);
        if (shots->column_exists(name)) names.push_back(QString::fromStdString(name));
    }
    return names;
}

// Common test for taking part in the map or the zipper; it accepts a null pointer as well as an
// empty table.
bool hasRows(const std::shared_ptr<Table>& table) { return table && table->row_count() > 0; }

}  // namespace

// ============================================================================
// Construction
// ============================================================================

GlobalBasemapWidget::GlobalBasemapWidget() : QTabWidget(nullptr), m_zipperMaxCells(Interpolator_Geometry::kMaxCells)
{
    setObjectName("GlobalBasemapWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");
    // Filling combos and ticking boxes below can emit change signals. The own-merge handlers
    // return while this is set, so they do not act on a half-built window.
    m_loading = true;

    // Both plots must exist before `create_bottom` runs, because that method attaches its
    // histogram box to `m_plotA`.
    m_plotA = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    m_plotB = new Painter_CompositeWidget(nullptr, false, true, 1011, 4);

    auto* selection = new QSplitter(Qt::Vertical);
    m_selectionTabs = new QTabWidget;
    m_selectionTabs->addTab(create_velmora(), "Velmora project selection");
    m_selectionTabs->addTab(create_cardovane(), "Cardovane project selection");
    selection->addWidget(m_selectionTabs);
    auto* bottom = new QSplitter(Qt::Horizontal);
    bottom->addWidget(create_bottom());
    bottom->addWidget(m_plotA);
    bottom->setStretchFactor(0, 0);
    bottom->setStretchFactor(1, 10);
    selection->addWidget(bottom);
    addTab(selection, "Project selection");
    addTab(m_plotB, "Map");

    // One collection serves both plots, so a line dragged on either map appears on both, and
    // clearing it clears both.
    m_lineCollection = std::make_shared<PR_LineCollection>();
    m_lineCollection->m_pen = solidPen(QColor(0, 0, 0), 2.0);
    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    m_polyLineUIH = std::make_shared<PolyLineUIH>();
    m_polyLineUIH->Closed = true;
    // The three mouse handlers are shared by the two plots as well. Their events arrive at the
    // same slots whichever map the user works on, and the slots read the result from the handler's
    // own fields.
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &GlobalBasemapWidget::handleUIH_MouseMove);
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &GlobalBasemapWidget::handleUIH_LineDrag);
    connect(m_polyLineUIH.get(), &UIH::userEvent, this, &GlobalBasemapWidget::handleUIH_Polygon);
    m_loading = false;
    reload_cardovane();
}

GlobalBasemapWidget::~GlobalBasemapWidget() = default;

QWidget* GlobalBasemapWidget::create_velmora()
{
    m_mergePanel = new GridLayoutWidget(3, 3);
    const char* headers[] = {"Velmora path", "Merge", "Shots   ", "Stations  ", "Model type", "Model",
                             " ",            " ",     "Column",   "Color?",     "Size",       "Symbol"};
    for (int c = 0; c < 12; ++c) m_mergePanel->addColorLabel(headers[c], 0, c);
    for (int c = 0; c < 12; ++c) m_mergePanel->m_layout->setColumnStretch(c, c == 5 || c == 8 ? 10 : 0);

    const QStringList modelTypes = {"None", "VNS", "AANS", "Delay time"};
    // Grid row 0 holds the headers. `row` advances only together with `m_rows`, so entry i of
    // `m_rows` sits in grid row i + 1; skipped merges leave no gap.
    int row = 1;
    for (const std::string& rootText : VelmoraAppData::instance().pathList_get()) {
        const DataRoot root = VelmoraAppData::data_root(rootText);
        // Only merges found on disk: nothing is created in a data root.
        if (!VelmoraAppData::merges_path_existing(root).valid()) continue;
        std::vector<std::string> merges = VelmoraAppData::merge_list(root);
        std::stable_sort(merges.begin(), merges.end(), [](const std::string& a, const std::string& b) {
            return string_to_lower(a) < string_to_lower(b);
        });
        for (const std::string& merge : merges) {
            const RootPath folder = VelmoraAppData::merge_path_existing(root, merge);
            if (!folder.valid()) continue;
            auto description = fs().dataStore_read(folder.child(Hdr::DescriptionFile));
            MergeRow r;
            r.dataRoot = root;
            r.root = m_mergePanel->addLabel(QString::fromStdString(rootText), row, 0);
            r.merge = m_mergePanel->addCheckBox(QString::fromStdString(merge), row, 1, this,
                                                SLOT(handle_check_velmora()));
            r.shotCount = m_mergePanel->addLabel(
                QString::fromStdString(int_to_text_grouped(description->value_get_int64(Hdr::ShotCount, -9999))), row,
                2);
            r.stationCount = m_mergePanel->addLabel(
                QString::fromStdString(int_to_text_grouped(description->value_get_int64(Hdr::StationCount, -9999))),
                row, 3);
            r.modelType = m_mergePanel->addComboStringList(row, 4, this, SLOT(handle_combo_velmora()));
            r.modelType->setStrings(modelTypes);
            r.model = m_mergePanel->addComboStringList(row, 5, this, SLOT(handle_combo_velmora()));
            r.model->setMinimumWidth(200);
            r.shots = m_mergePanel->addCheckBox("Shots", row, 6, this, SLOT(handle_check_velmora()));
            r.shots->setChecked(true);
            r.stations = m_mergePanel->addCheckBox("Stations", row, 7, this, SLOT(handle_check_velmora()));
            r.stations->setChecked(true);
            r.column = m_mergePanel->addComboStringList(row, 8, this, SLOT(handle_combo_velmora()));
            r.column->setMinimumWidth(200);
            r.colors = m_mergePanel->addCheckBox("Yes", row, 9, this, SLOT(handle_check_velmora()));
            r.colors->setChecked(true);
            r.size = m_mergePanel->addComboStringList(row, 10, this, SLOT(handle_combo_velmora()));
            r.size->setStrings(m_sizes);
            r.symbol = m_mergePanel->addComboStringList(row, 11, this, SLOT(handle_combo_velmora()));
            r.symbol->setStrings(m_symbols);
            // No table is read while the list is built. The rows start with empty tables, and
            // `update_row` reads the real ones once the user works a control that needs them, so a
            // long list of merges costs little at start.
            r.shotTable = std::make_shared<Table>(Hdr::Shot, 0);
            r.stationTable = std::make_shared<Table>(Hdr::Station, 0);
            m_rows.push_back(r);
            ++row;
        }
    }
    // `row` is now one past the last merge, so the stretch goes to an empty row and keeps the
    // merge rows together at the top.
    m_mergePanel->m_layout->setRowStretch(row, 10);
    Tools_Qt::adjustFontSize(m_mergePanel, -1, true);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_mergePanel);
    return scroll;
}

QWidget* GlobalBasemapWidget::create_cardovane()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* buttons = panel->addHBoxLayoutWidget(0, 3, 3);
    buttons->addPushButton("Add BrellinHome directory", 0, this, SLOT(select_brellinhome()));
    buttons->addPushButton("Clear all BrellinHome directories", 0, this, SLOT(clear_brellinhome()));
    m_cardovaneLabel = buttons->addColorLabel("", 10);
    // The ten headers, the `cells` array in `add_cardovane_row` and the column constants such as
    // `kProject` and `kSize` describe the same order and must change together. The two blank
    // headers stand over the "Shots" and "Stations" boxes, which carry their own text.
    m_cardovaneTable = new QTableWidget(0, 10);
    m_cardovaneTable->setHorizontalHeaderLabels(
        {"BrellinHome", "Project", "Version", "OK?", "", "", "Column", "Scale on?", "Symbol", "Size"});
    panel->addWidget(m_cardovaneTable, 10);
    return panel;
}

QWidget* GlobalBasemapWidget::create_bottom()
{
    std::cout << "GlobalBasemapWidget::create_bottom() 1" << std::endl;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_chkGridLines = grid->addCheckBox("Grid lines", 0, 1, this, SLOT(reload_plot()));
    // `load_uih` compares the current text with "Define polygon", so rewording that entry here
    // without changing it there would leave the line drag as the only mode.
    m_comboMouse = grid->addLabeledComboStringListFrom("Mouse control", 1, {"Drag profile line", "Define polygon"},
                                                       this, SLOT(load_uih()));
    // Has no slot: `handleUIH_MouseMove` reads the box on every move, so a change takes effect at
    // once. The zipper radius below is likewise read only when "Compute zipper" is pressed.
    m_chkBroadcast = grid->addCheckBox("Broadcast mouse movement", 2, 1);
    grid->addPushButton("Clear line", 3, 1, this, SLOT(clear_line()));
    std::cout << "GlobalBasemapWidget::create_bottom() 3" << std::endl;
    grid->addLabel(" ", 4, 1);
    m_leZipperRadius = grid->addLabeledLineEdit("Zipper smooth radius", "1000", 5);
    grid->addPushButton("Compute zipper", 6, 1, this, SLOT(zipper_compute()));
    grid->addPushButton("Clear zipper", 7, 1, this, SLOT(zipper_clear()));
    panel->addSpacing(40);
    m_histogram = new Painter_ColorHistogram_BoxWidget;
    panel->addWidget(m_histogram, 10);
    m_plotA->m_plot->m_histogramBox = m_histogram;
    std::cout << "GlobalBasemapWidget::create_bottom() end" << std::endl;
    return panel;
}

void GlobalBasemapWidget::add_cardovane_row(int row)
{
    auto* home = new QLabel;
    auto* project = new QCheckBox;
    auto* version = new ComboStringList;
    auto* status = new ColorLabel;
    auto* shots = new QCheckBox("Shots");
    auto* stations = new QCheckBox("Stations");
    auto* column = new ComboStringList;
    auto* colors = new QCheckBox("Colors?");
    auto* symbol = new ComboStringList;
    auto* size = new ComboStringList;
    shots->setChecked(true);
    stations->setChecked(true);
    colors->setChecked(true);
    symbol->setStrings(m_symbols);
    size->setStrings(m_sizes);
    // `clicked` comes from the user and not from `setChecked`, so ticking a box in code does not
    // start a reload. The combos are connected only after their fixed lists are set, which keeps
    // that filling from reaching the handler.
    for (QCheckBox* box : {project, shots, stations, colors})
        connect(box, &QCheckBox::clicked, this, &GlobalBasemapWidget::handle_check_cardovane);
    for (ComboStringList* combo : {version, column, symbol, size})
        connect(combo, &ComboStringList::currentChanged, this, &GlobalBasemapWidget::handle_combo_cardovane);
    // The position in this array is the table column, and the accessors cast the cell at that
    // column to the widget type they expect. `setCellWidget` hands ownership of the widget to the
    // table.
    QWidget* cells[] = {home, project, version, status, shots, stations, column, colors, symbol, size};
    for (int c = 0; c < 10; ++c) m_cardovaneTable->setCellWidget(row, c, cells[c]);
    // These three lists grow by one entry for each table row, so the row number indexes them too.
    // Rows are later hidden but not removed, which keeps the lists and the table the same length.
    m_cardovaneShots.push_back(std::make_shared<Table>(Hdr::Shot, 0));
    m_cardovaneStations.push_back(std::make_shared<Table>(Hdr::Station, 0));
    m_cardovaneVersions.emplace_back();
}

// ============================================================================
// Sibling projects
// ============================================================================

bool GlobalBasemapWidget::cardovaneChecked(int row, int column) const
{
    // The table can hold more rows than there are projects, since surplus rows are only hidden.
    // The test against `cardovaneProjectCount()` keeps such a leftover row, whose box may still be
    // ticked, from counting.
    if (row < 0 || row >= m_cardovaneTable->rowCount() || row >= cardovaneProjectCount() || column < 0 ||
        column >= m_cardovaneTable->columnCount())
        return false;
    // The cast gives null for an empty cell or another kind of widget, and that reads as not
    // checked.
    auto* box = qobject_cast<QCheckBox*>(m_cardovaneTable->cellWidget(row, column));
    return box && box->isChecked();
}

QString GlobalBasemapWidget::cardovaneText(int row, int column) const
{
    if (row < 0 || row >= m_cardovaneTable->rowCount() || row >= cardovaneProjectCount() || column < 0 ||
        column >= m_cardovaneTable->columnCount())
        return QString();
    auto* combo = qobject_cast<ComboStringList*>(m_cardovaneTable->cellWidget(row, column));
    return combo ? combo->currentText() : QString();
}

// Gives an index that can be used directly: a combo with nothing selected reports -1, which
// becomes 0 here, as do a bad row and a cell that holds no combo.
int GlobalBasemapWidget::cardovaneIndex(int row, int column) const
{
    if (row < 0 || row >= m_cardovaneTable->rowCount() || row >= cardovaneProjectCount() || column < 0 ||
        column >= m_cardovaneTable->columnCount())
        return 0;
    auto* combo = qobject_cast<ComboStringList*>(m_cardovaneTable->cellWidget(row, column));
    return combo ? std::max(0, combo->currentIndex()) : 0;
}

void GlobalBasemapWidget::reload_cardovane()
{
    {
        VelmoraAppData& app = VelmoraAppData::instance();
        // The shared defaults are read under the lock, and the block ends it before the folders
        // are scanned, so slow disk access does not hold up other users of the defaults.
        std::lock_guard<std::recursive_mutex> lock(app.mutex());
        m_brellinHomes = app.defaults_get()->stringList_get(kBrellinHomeList);
    }
    for (const std::string& home : m_brellinHomes)
        std::cout << "GlobalBasemapWidget::reload_cardovane() " << home << std::endl;
    m_loading = true;
    // Home, name and path are parallel lists, filled together below; an index into one must fit
    // the other two.
    m_siblingHomes.clear();
    m_siblingNames.clear();
    m_siblingPaths.clear();
    for (const std::string& home : m_brellinHomes) {
        const RootPath projects = VelmoraAppData::root_path_of(home).child("RefractionProjects");
        std::cout << " cardovane_path " << projects.text() << std::endl;
        for (const std::string& name : subfolders(projects)) {
            std::vector<std::string> parts;
            string_split_nonempty(name, parts, '.');
            // A project folder has exactly one dot with text on both sides. "A.B" passes; "A.B.C"
            // splits into three parts; ".A" gives one part; "A..B" gives two non-empty parts and
            // is stopped only by the dot count.
            if (parts.size() != 2 || std::count(name.begin(), name.end(), '.') != 1) continue;
            m_siblingHomes.push_back(home);
            m_siblingNames.push_back(name);
            m_siblingPaths.push_back(projects.child(name));
        }
    }
    const int n = cardovaneProjectCount();
    // Rows are added but not taken away, so existing rows keep their widgets, ticks and choices
    // when the directory list changes. A row belongs to a position in the list, not to a fixed
    // project, and `update_row_cardovane` puts the current name into it.
    if (m_cardovaneTable->rowCount() < n) {
        const int first = m_cardovaneTable->rowCount();
        m_cardovaneTable->setRowCount(n);
        for (int row = first; row < n; ++row) add_cardovane_row(row);
    }
    for (int row = 0; row < n; ++row) update_row_cardovane(row);
    // Hidden rows keep their widgets and can be shown again by `update_row_cardovane` when the
    // list grows back.
    for (int row = n; row < m_cardovaneTable->rowCount(); ++row) m_cardovaneTable->hideRow(row);
    m_loading = false;
}

void GlobalBasemapWidget::update_row_cardovane(int row)
{
    if (row < 0 || row >= cardovaneProjectCount()) return;
    if (row >= m_cardovaneTable->rowCount()) {
        std::cout << "  GlobalBasemapWidget::update_row_cardovane() error " << row << std::endl;
        return;
    }
    const auto index = static_cast<size_t>(row);
    m_cardovaneTable->showRow(row);
    auto* project = qobject_cast<QCheckBox*>(m_cardovaneTable->cellWidget(row, kProject));
    auto* home = qobject_cast<QLabel*>(m_cardovaneTable->cellWidget(row, kHome));
    auto* version = qobject_cast<ComboStringList*>(m_cardovaneTable->cellWidget(row, kVersion));
    auto* status = qobject_cast<QLabel*>(m_cardovaneTable->cellWidget(row, kStatus));
    auto* column = qobject_cast<ComboStringList*>(m_cardovaneTable->cellWidget(row, kColumn));
    if (!project || !home || !version || !status || !column) return;
    // The old texts must be taken before the widgets are refilled: the project name helps decide
    // whether tables can be reused, and the version and column are selected again afterwards.
    const QString oldProject = project->text();
    const QString oldVersion = version->currentText();
    const QString oldColumn = column->currentText();
    const QString name = QString::fromStdString(m_siblingNames[index]);
    project->setText(name);
    home->setText(QString::fromStdString(m_siblingHomes[index]));
    // An unticked project gets its name and home and nothing more, so its version folders and CSV
    // files are not read until the user selects it.
    if (!project->isChecked()) return;

    const RootPath versions = m_siblingPaths[index].child("Versions");
    version->setStrings(qlist(subfolders(versions)));
    version->selectText(oldVersion);
    const QString chosen = version->currentText();
    // These are references into the lists, so assigning to them further down replaces the row's
    // stored tables, the ones `draw` and `zipper_compute` use.
    auto& shots = m_cardovaneShots[index];
    auto& stations = m_cardovaneStations[index];
    // The combo already shows a version the user picked: what counts is the
    // version the tables were read from.
    const bool load = !(oldProject == name && shots && shots->row_count() >= 2 &&
                        m_cardovaneVersions[index] == chosen);
    // Records the version that the stored tables belong to, and must come after the comparison
    // above, which needs the former value. A read that fails leaves a table with 0 rows, below the
    // required 2, so the next update of the row tries the files again.
    m_cardovaneVersions[index] = chosen;
    status->clear();
    if (load) {
        std::shared_ptr<Table> shotTable;
        std::shared_ptr<Table> stationTable;
        // Without a version there is no CSV folder to look in.
        const RootPath csv = chosen.isEmpty() ? RootPath() : versions.child(chosen.toStdString(), "CSV");
        const RootPath shotFile = csv.child("SHOT.csv");
        const RootPath stationFile = csv.child("RECEIVER.csv");
        // Both files are required. A project with only one of them is marked invalid and gets two
        // empty tables, so the map does not show half of it.
        if (csv.valid() && fs().file_exists(shotFile) && fs().file_exists(stationFile)) {
            shotTable = table_from_csv_file(shotFile, Hdr::Shot);
            stationTable = table_from_csv_file(stationFile, Hdr::Station);
        }
        if (shotTable && stationTable) {
            // Column names are normalized before `commonColumns` compares the two tables, so the
            // comparison works on names treated the same way on both sides.
            shotTable->normalize_column_names();
            stationTable->normalize_column_names();
            shotTable->prepMapIDKeepFirst(shotFile.text());
            stationTable->prepMapIDKeepFirst(stationFile.text());
            shots = shotTable;
            stations = stationTable;
            label_setText_green(status, "Okay");
        } else {
            shots = std::make_shared<Table>(Hdr::Shot, 0);
            stations = std::make_shared<Table>(Hdr::Station, 0);
            label_setText_red(status, "INVALID!!!");
        }
    }
    column->setStrings(commonColumns(shots, stations));
    column->selectText(oldColumn);
}

void GlobalBasemapWidget::brellinhome_store()
{
    VelmoraAppData& app = VelmoraAppData::instance();
    // Held over both the change and the save, so the list cannot be altered by another thread
    // between them. The mutex is recursive, so code called from here may lock it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    app.defaults_get()->stringList_set(kBrellinHomeList, m_brellinHomes);
    saveDefaults(this);
}

void GlobalBasemapWidget::select_brellinhome()
{
    const std::string path = Tools_Path::getPath("Select BrellinHome directory").toStdString();
    // An empty text or one of up to two characters, such as "C:", is not accepted as a directory,
    // and neither is a path that is not on disk.
    if (path.size() <= 2 || !fs().dir_exists(VelmoraAppData::root_path_of(path))) return;
    // A repeated home would list each of its projects twice.
    if (std::find(m_brellinHomes.begin(), m_brellinHomes.end(), path) != m_brellinHomes.end()) return;
    m_brellinHomes.push_back(path);
    brellinhome_store();
    reload_cardovane();
}

void GlobalBasemapWidget::clear_brellinhome()
{
    m_brellinHomes.clear();
    brellinhome_store();
    reload_cardovane();
}

// ============================================================================
// Own merges
// ============================================================================

void GlobalBasemapWidget::update_row(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    MergeRow& r = m_rows[static_cast<size_t>(row)];
    // The row is about to get fresh tables without a "Zipper" column, and the surface was fitted
    // to the former set, so the map goes back to the chosen columns until the zipper is computed
    // again.
    m_zipper = false;
    // Refilling the combos below can emit their change signals; with this set
    // `handle_combo_velmora` returns at once instead of calling back into this method.
    m_loading = true;
    // The tables are emptied first, so a merge whose folder has gone ends with nothing to draw
    // instead of its former points.
    r.shotTable = std::make_shared<Table>(Hdr::Shot, 0);
    r.stationTable = std::make_shared<Table>(Hdr::Station, 0);
    const std::string merge = r.merge->text().toStdString();
    const QString oldModel = r.model->count() > 0 ? r.model->currentText() : QString();
    QString oldColumn = r.column->count() > 0 ? r.column->currentText() : QString();
    // Without a usable earlier choice, the elevation is tried as the column to colour by.
    if (oldColumn.size() < 2) oldColumn = Hdr::Elevation;

    // The folder as it is on disk: a merge removed meanwhile gives nothing.
    const RootPath merged = VelmoraAppData::merge_path_existing(r.dataRoot, merge);
    // The list is emptied whatever the model type. For "None" no kind folder is set, so it stays
    // empty, and that is what later selects the merge's own tables.
    r.model->setStrings({});
    RootPath kindFolder;
    const QString type = r.modelType->currentText();
    if (merged.valid()) {
        if (type == "Delay time") kindFolder = merged.child("DelayTime");
        else if (type == "VNS") kindFolder = merged.child("VNS");
        else if (type == "AANS") kindFolder = merged.child("AANS");
    }
    if (kindFolder.valid()) {
        std::vector<std::string> models;
        // Only a sub-folder with a description file counts as a model, so other folders beside the
        // models stay out of the list.
        for (const std::string& name : subfolders(kindFolder))
            if (fs().file_exists(kindFolder.child(name, Hdr::DescriptionFile))) models.push_back(name);
        r.model->setStrings(qlist(models));
        if (oldModel.size() > 2) r.model->selectText(oldModel);
    }
    // The tables come from the merge unless a model is available. With type "VNS" and a model M
    // the base is the merge's VNS/M folder; with "None", or a type that has no models, it stays
    // the merge folder.
    RootPath baseFolder = merged;
    if (r.model->count() > 0) baseFolder = kindFolder.child(r.model->currentText().toStdString());
    const RootPath shotPath = baseFolder.child("ShotTable");
    const RootPath stationPath = baseFolder.child("StationTable");
    std::cout << "GlobalBasemapWidget::update_row()  "
              << " modelPath " << kindFolder.text() << " shot_path " << shotPath.text() << " station_path "
              << stationPath.text() << std::endl;

    r.column->setStrings({});
    r.column->setStrings(qlist(storedColumns(baseFolder, r.shots->isChecked(), r.stations->isChecked())));
    if (r.column->count() > 0) r.column->selectText(oldColumn);
    const std::string column = r.column->currentText().toStdString();
    if (baseFolder.valid()) {
        // Only the coordinates, the ID and the chosen column are read, which keeps large tables
        // light. This is why a new column choice has to come through `update_row` again and not
        // just through a redraw.
        r.shotTable = storedTable(shotPath, Hdr::Shot, {Hdr::Easting, Hdr::Northing, Hdr::ShotID, column});
        r.stationTable =
            storedTable(stationPath, Hdr::Station, {Hdr::Easting, Hdr::Northing, Hdr::StationID, column});
    }
    m_loading = false;
}

// Finds the row by comparing widget pointers. A null sender, as when a slot is called directly and
// not by a signal, gives -1, and the handlers then do nothing.
int GlobalBasemapWidget::velmoraRowOf(QObject* sender) const
{
    if (!sender) return -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const MergeRow& r = m_rows[i];
        // Each control connected to one of the two own-merge handlers must be in this list; one
        // left out would be ignored when the user changes it.
        const QObject* widgets[] = {r.merge, r.modelType, r.model,  r.shots, r.stations,
                                    r.column, r.colors,   r.size,   r.symbol};
        for (const QObject* w : widgets)
            if (w == sender) return static_cast<int>(i);
    }
    return -1;
}

int GlobalBasemapWidget::cardovaneRowOf(QObject* sender) const
{
    if (!sender) return -1;
    // Hidden leftover rows are outside the search, so a sender there gives -1.
    const int rows = std::min(m_cardovaneTable->rowCount(), cardovaneProjectCount());
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < m_cardovaneTable->columnCount(); ++c)
            if (m_cardovaneTable->cellWidget(row, c) == sender) return row;
    return -1;
}

void GlobalBasemapWidget::handle_check_velmora()
{
    if (m_loading) return;
    QObject* s = sender();
    const int row = velmoraRowOf(s);
    if (row < 0) return;
    const MergeRow& r = m_rows[static_cast<size_t>(row)];
    // Shots and stations decide which columns are listed, so they need the row read again. The
    // colour box only changes how the loaded tables are drawn, and a redraw is enough.
    if (s == r.merge || s == r.shots || s == r.stations) update_row(row);
    reload_plot();
}

void GlobalBasemapWidget::handle_combo_velmora()
{
    if (m_loading) return;
    QObject* s = sender();
    const int row = velmoraRowOf(s);
    if (row < 0) return;
    const MergeRow& r = m_rows[static_cast<size_t>(row)];
    // Size and symbol are drawing choices and need no reading; the other three decide which folder
    // or column the tables come from.
    if (s == r.modelType || s == r.model || s == r.column) update_row(row);
    reload_plot();
}

void GlobalBasemapWidget::handle_check_cardovane()
{
    const int row = cardovaneRowOf(sender());
    if (row < 0) return;
    // Runs for any box or combo of the row, including symbol and size. Repeated reading is avoided
    // inside, where tables of the same project and version are kept.
    update_row_cardovane(row);
    reload_plot();
}

void GlobalBasemapWidget::handle_combo_cardovane()
{
    const int row = cardovaneRowOf(sender());
    if (row < 0) return;
    update_row_cardovane(row);
    reload_plot();
}

// ============================================================================
// Drawing and mouse modes
// ============================================================================

void GlobalBasemapWidget::draw(Painter_CompositeWidget* plot)
{
    // Everything is rebuilt on each call, so the former layers have to go first or they would pile
    // up with every redraw.
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    const auto layer = [&](const std::shared_ptr<Table>& table, const std::string& column, bool colors, int symbol,
                           int size) {
        auto r = std::make_shared<PR_Table>();
        r->setTable(table);
        // The choice is made for each table: one without a "Zipper" column, for instance because
        // it lacks the chosen column, keeps its normal colour column even while the zipper is on.
        r->m_colorColumn = m_zipper && table->column_exists("Zipper") ? std::string("Zipper") : column;
        r->m_colorByColumn = colors;
        r->m_color = kFixedColor;
        r->m_symbol = symbol;
        r->m_symbolSize = size;
        plot->addRenderable(r, 0);
    };
    for (int row = 0; row < cardovaneProjectCount(); ++row) {
        if (!cardovaneChecked(row, kProject)) continue;
        const auto index = static_cast<size_t>(row);
        const int symbol = cardovaneIndex(row, kSymbol);
        // Odd sizes from the combo index: 0, 1, 2 give 1, 3, 5 here. Own merges below add 3
        // instead of 1 and get 3, 5, 7, so at the same setting they stand out one step larger than
        // sibling projects.
        const int size = 2 * cardovaneIndex(row, kSize) + 1;
        const std::string column = cardovaneText(row, kColumn).toStdString();
        const bool colors = cardovaneChecked(row, kColors);
        if (cardovaneChecked(row, kStations) && hasRows(m_cardovaneStations[index]))
            layer(m_cardovaneStations[index], column, colors, symbol, size);
        if (cardovaneChecked(row, kShots) && hasRows(m_cardovaneShots[index]))
            layer(m_cardovaneShots[index], column, colors, symbol, size);
    }
    for (const MergeRow& r : m_rows) {
        if (!r.merge->isChecked()) continue;
        const int symbol = std::max(0, r.symbol->currentIndex());
        const int size = 2 * std::max(0, r.size->currentIndex()) + 3;
        const std::string column = r.column->currentText().toStdString();
        if (r.shots->isChecked() && hasRows(r.shotTable))
            layer(r.shotTable, column, r.colors->isChecked(), symbol, size);
        if (r.stations->isChecked() && hasRows(r.stationTable))
            layer(r.stationTable, column, r.colors->isChecked(), symbol, size);
    }
    if (m_chkGridLines->isChecked()) plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    plot->addOverlay(m_lineCollection, 1000);
    plot->setScaleMethod_0();
    plot->mooz();
}

// Both maps are drawn from the same tables, so they show the same selection. The call to
// `load_uih` also resets the mouse handlers, which drops a polygon or drag that is still under
// way.
void GlobalBasemapWidget::reload_plot()
{
    draw(m_plotA);
    draw(m_plotB);
    load_uih();
}

void GlobalBasemapWidget::load_uih()
{
    if (m_loading) return;
    const bool polygon = m_comboMouse->currentText() == "Define polygon";
    // Both handlers are reset, not just the one in use, so a half-finished gesture does not carry
    // over when the mode changes.
    m_lineDragUIH->reset();
    m_polyLineUIH->reset();
    for (Painter_CompositeWidget* plot : {m_plotA, m_plotB}) {
        // The plot's handlers are cleared before the shared ones are added, since this method runs
        // after every redraw and would otherwise attach them again and again.
        plot->resetUIHs();
        plot->addUIH(m_mouseMoveUIH);
        if (polygon) plot->addUIH(m_polyLineUIH);
        else plot->addUIH(m_lineDragUIH);
    }
}

void GlobalBasemapWidget::clear_line()
{
    // Empties the list in place. The collection object must stay the same one, because both plots
    // hold it as an overlay.
    m_lineCollection->m_lines.clear();
    for (Painter_CompositeWidget* plot : {m_plotA, m_plotB}) {
        plot->repaintPlot();
    }
}

void GlobalBasemapWidget::handleUIH_MouseMove(UIH*)
{
    // Leaving the plot is reported too; only cursor positions are sent.
    if (!m_chkBroadcast->isChecked() || m_mouseMoveUIH->Outside) return;
    IPC_Sender::instance()->send_mouseMoveXY("", m_mouseMoveUIH->WorldX, m_mouseMoveUIH->WorldY);
}

void GlobalBasemapWidget::handleUIH_LineDrag(UIH*)
{
    // Events during the drag are passed over, so the line is sent and drawn once, when the drag
    // has ended.
    if (m_lineDragUIH->Dragging) return;
    m_line = m_lineDragUIH->segment();
    // The finished line is sent whether or not the broadcast box is ticked; that box governs only
    // the mouse positions.
    IPC_Sender::instance()->send_line("", m_line->x1, m_line->y1, m_line->x2, m_line->y2);
    // The map shows one profile line at a time, so the former one is removed before the new one
    // goes in.
    m_lineCollection->m_lines.clear();
    m_lineCollection->addLine(m_line);
    for (Painter_CompositeWidget* plot : {m_plotA, m_plotB}) plot->m_plot->update();
}

void GlobalBasemapWidget::handleUIH_Polygon(UIH*)
{
    if (m_polyLineUIH->Picking || m_polyLineUIH->EventCode == 0) return;
    // Fewer than three points enclose no area; the earlier `m_polygon` is then kept.
    if (m_polyLineUIH->Points.size() >= 3) m_polygon = m_polyLineUIH->polygon();
    // The next press starts a new polygon.
    m_polyLineUIH->reset();
}

// ============================================================================
// Zipper
// ============================================================================

GlobalBasemapWidget::ZipperGrid GlobalBasemapWidget::zipper_grid(double width, double height, double radius,
                                                                 int64_t maxCells)
{
    // Besides the sides' limit the grid holds at most the cell cap: a small
    // radius over a wide survey would otherwise ask for hundreds of millions
    // of cells. Coarsening for that cap is recorded, so that the user is
    // told.
    ZipperGrid out;
    // A cell is a fifth of the radius: radius 1000 gives cells of 200. The radius must be above
    // zero or the division below has no meaning; `zipper_compute` sees to that by clamping it.
    double cell = 0.2 * radius;
    int64_t nx = 0;
    int64_t ny = 0;
    for (;;) {
        // The division drops the partial cell at the far edge, and the 2 makes up for it. Width
        // 100000 with cell 240 is 416.67 cells, so nx is 418, and a point there has both index 416
        // and its neighbour 417 inside the grid.
        nx = static_cast<int64_t>(width / cell) + 2;
        ny = static_cast<int64_t>(height / cell) + 2;
        const bool sides = nx <= 20000 && ny < 20000;
        // With width 100000, height 50000 and cell 200 the grid is 502 x 252 = 126504 cells. For a
        // cap of 100000 that is too many, so the cell grows to 240 and 418 x 210 = 87780 fits.
        // Neither side goes below 2, so `maxCells` must be at least 4 for the loop to end.
        if (sides && nx * ny <= maxCells) break;
        // Set only when the sides fit and the cell count does not. A pass that fails on the sides,
        // such as width 100000 with cell 2 and nx = 50002, coarsens the grid without setting it.
        if (sides) out.capped = true;
        cell *= 1.2;
    }
    out.cell = cell;
    // The narrowing loses nothing, since the loop ends only once both sides are within 20000.
    out.nx = static_cast<int32_t>(nx);
    out.ny = static_cast<int32_t>(ny);
    return out;
}

// Puts the points of all entries into one grid, smooths it, and samples it back at each table's
// own points. Because the tables share one surface, a level difference between neighbouring
// surveys shows up in the residual. It changes the tables passed in, and false means no
// coordinates were found and `out` was not written.
bool GlobalBasemapWidget::zipper_tables(const ZipperEntries& entries, double radius, ZipperGrid& out,
                                        int64_t maxCells)
{
    // Tables read without a "Killed" column (own merges load only their
    // coordinates, ID and colour column; sibling files have none) count as
    // live, so that every row takes part in the grid and gets its "Smooth".
    // Drawing is unchanged: only non-zero "Killed" rows are left out.
    for (const auto& [table, column] : entries)
        if (!table->column_exists(Hdr::Killed)) table->column_add(Hdr::Killed, ColumnType::Int32);

    auto xRange = std::make_shared<Bounds>();
    auto yRange = std::make_shared<Bounds>();
    for (const auto& [table, column] : entries) {
        // A table that lacks a coordinate column adds nothing to that range; the work stops only
        // if one of the two ranges stays invalid over all tables.
        if (table->column_exists(Hdr::Easting)) xRange->merge(table->column_range(Hdr::Easting, true));
        if (table->column_exists(Hdr::Northing)) yRange->merge(table->column_range(Hdr::Northing, true));
    }
    if (!xRange->valid || !yRange->valid) return false;
    // The ranges are widened before the grid size and the origin are taken from them, so both
    // describe the same area.
    xRange->expand(2.0);
    yRange->expand(2.0);

    out = zipper_grid(xRange->max - xRange->min, yRange->max - yRange->min, radius, maxCells);
    const double cell = out.cell;
    out.x0 = xRange->min;
    out.y0 = yRange->min;

    Interpolator_EmptyGrid grid(out.nx, out.ny, true);
    // Points go in with the same origin and cell size that `sample_to_table` uses further down; a
    // difference between the two would shift the surface against the points.
    for (const auto& [table, column] : entries) grid.add_points(table, column, out.x0, out.y0, cell);
    // The grid is computed only after every table has added its points, then smoothed, and only
    // then sampled. Sampling inside the first loop would give the early tables a surface that
    // lacks the later ones.
    grid.compute(20, false);
    grid.result()->smooth(10);
    for (const auto& [table, column] : entries) {
        grid.sample_to_table(table, "Smooth", out.x0, out.y0, cell);
        // A table without the colour column has no residual to show (and
        // gets no column of zeros under an empty name).
        if (!column.empty() && table->column_exists(column)) table->column_combine(column, "Smooth", -1.0, "Zipper");
    }
    return true;
}

void GlobalBasemapWidget::zipper_compute()
{
    m_zipper = false;
    // The entered radius is held between 10 and 10000, with 1000 as the default, so an entry of 5
    // works as 10. The cell size therefore starts at 2 or more, and the loop in `zipper_grid` does
    // not meet a zero.
    const double radius = Tools_Qt::readDoubleClamped(m_leZipperRadius, 1000.0, 10.0, 10000.0);

    ZipperEntries entries;
    // The same tests as in `draw` choose the tables, so the surface is fitted to what the current
    // ticks put on the map. The entries share the table objects with `draw`, which is how the new
    // columns reach the map without being copied back.
    for (int row = 0; row < cardovaneProjectCount(); ++row) {
        if (!cardovaneChecked(row, kProject)) continue;
        const auto index = static_cast<size_t>(row);
        const std::string column = cardovaneText(row, kColumn).toStdString();
        if (cardovaneChecked(row, kStations) && hasRows(m_cardovaneStations[index]))
            entries.emplace_back(m_cardovaneStations[index], column);
        if (cardovaneChecked(row, kShots) && hasRows(m_cardovaneShots[index]))
            entries.emplace_back(m_cardovaneShots[index], column);
    }
    for (const MergeRow& r : m_rows) {
        if (!r.merge->isChecked()) continue;
        const std::string column = r.column->currentText().toStdString();
        if (r.shots->isChecked() && hasRows(r.shotTable)) entries.emplace_back(r.shotTable, column);
        if (r.stations->isChecked() && hasRows(r.stationTable)) entries.emplace_back(r.stationTable, column);
    }
    if (!zipper_tables(entries, radius, m_zipperGrid, m_zipperMaxCells)) return;
    // The fit is still carried out on the coarser grid; the message gives the cell size asked for,
    // the one used and the grid's dimensions.
    if (m_zipperGrid.capped)
        AskUser::instance().message(
            this, QStringLiteral("Compute zipper"),
            QStringLiteral("The tables span too wide an area for cells of %1 (a fifth of the smooth radius): the grid "
                           "was coarsened to cells of %2 (%3 x %4, at most %5 cells).")
                .arg(QString::number(0.2 * radius, 'g', 6), QString::number(m_zipperGrid.cell, 'g', 6))
                .arg(m_zipperGrid.nx)
                .arg(m_zipperGrid.ny)
                .arg(m_zipperMaxCells));
    // Set only after the tables have their new columns and before the redraw, since `draw` reads
    // the flag to choose the colour column.
    m_zipper = true;
    reload_plot();
}

void GlobalBasemapWidget::zipper_clear()
{
    // Only the flag changes. The "Smooth" and "Zipper" columns stay in the loaded tables, unused
    // for colouring unless the user picks them, until the tables are read again.
    m_zipper = false;
    reload_plot();
}

}  // namespace Tarnwick
