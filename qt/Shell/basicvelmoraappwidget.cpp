/*
 * Builds the main window: a vertical splitter with the project controls and the merges table
 * above, and tabs for jobs, datasets, history and a tomo model display below. reload() scans the
 * data roots for merge folders that hold a description and keeps a Table and m_rowRoots in step,
 * one entry per row. A click turns a row number into m_selectedMerge and m_selectedPath, which
 * then feed the history tab, the dataset panel and the merge manager launch. The selection lasts
 * until the next reload(), which clears the name and path. Messages from other processes arrive as
 * signals of IPC_Receiver, and an announced merge that can be found triggers another scan.
 */
#include "qt/Shell/basicvelmoraappwidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_tomoexample.h"
#include "qt/Graphics/widgets.h"
#include "qt/Job/jobmonitorwidget.h"
#include "qt/MergeManager/modelhistorywidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/finishedjobs.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/toolstart.h"
#include "qt/Shell/shelltools.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// Plain file-level constant that names this source without its extension.
const char* kSource = "qt/Shell/basicvelmoraappwidget";

// Serves both as the text of the menu entry and as the key by which handle_merge_menu() recognises
// it, so the two places must go on sharing this constant.
constexpr const char* kMergeManagerEntry = "Merge manager window";
// File name looked up directly inside a merge folder. A merge without it is passed over quietly by
// add_velmora_merge_table().
constexpr const char* kTrendFile = "MoveoutTrend";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The merges of a data root, in folder-name order. A root without a
// "Merges" folder (a drive that is not mounted, say) lists none, and asking
// creates nothing there.
std::vector<std::string> mergesOf(const DataRoot& root) { return ShellTools::merges_stored(root); }

// The description record of a merge folder; `present` false when the folder
// holds none (such a folder is no merge). Read as outside input: a damaged
// file gives an empty record and one printed line, no report, so that a scan
// over many merges never reaches the reporter's limit.
std::shared_ptr<DataStore> descriptionRead(const RootPath& mergePath, bool& present)
{
    const RootPath file = mergePath.child(Hdr::DescriptionFile);
    // Starts as true so that only a missing file clears it. A description that exists but cannot
    // be read or parsed still counts as present, and its merge stays listed with fallback values
    // instead of vanishing from the table.
    present = true;
    bool read = false;
    const std::shared_ptr<Buffer> buffer = fs().buffer_read_file(file, &read);
    // A missing file reads as 4 zero bytes; only then is its existence asked.
    if (read && buffer && buffer->length() == 4 && buffer->getInt32At(0) == 0 && !fs().file_exists(file)) {
        // A file that really exists and holds just 4 zero bytes does not get here: it goes on to
        // the parser below as a description that is present.
        present = false;
        return std::make_shared<DataStore>();
    }
    bool parsed = false;
    std::shared_ptr<DataStore> store = DataStore::read_untrusted(buffer, parsed);
    // Both flags are needed: read tells whether the file could be fetched, parsed whether its
    // content made sense. Either failure gives an empty store rather than null, so callers can
    // dereference the result without a check.
    if (!read || !parsed) {
        std::cout << "DataStore::DataStore BAD MAGIC/VERSION  file " << file.text() << std::endl;
        return std::make_shared<DataStore>();
    }
    return store;
}

// The folders of the merges of a root that hold a description, with it.
// Names that cannot be path components are passed over with one line.
template <typename Visit>
void describedMerges(const DataRoot& dataRoot, Visit visit)
{
    // The visitor runs at once, inside this loop, which is why callers may pass lambdas that
    // capture their local variables by reference.
    for (const std::string& merge : mergesOf(dataRoot)) {
        const RootPath mergePath = VelmoraAppData::merge_path_get(dataRoot, merge);
        if (!mergePath.valid()) continue;
        bool present = false;
        const std::shared_ptr<DataStore> description = descriptionRead(mergePath, present);
        if (present) visit(merge, mergePath, description);
    }
}

// Gives the stored text, or the fallback when the key is missing. With the empty record of a
// damaged description each lookup ends in the fallback, so such a merge shows as
// DatasetMethod_Standard with an empty date.
std::string valueOr(DataStore& store, const char* key, const std::string& fallback)
{
    return store.value_exists(key) ? store.value_get(key, fallback) : fallback;
}

// A missing count is passed on as -9999 and formatted like any other number, so it stays distinct
// from a true count of 0.
std::string countText(DataStore& store, const char* key)
{
    return int_to_text_grouped(store.value_get_int64(key, -9999));
}

}  // namespace

// The widgets come first, then the connections and the timer, and the first scan last, because
// reload() writes into m_mergesTableWidget. Widgets made here without a parent get one when they
// are added to a layout, a tab or the splitter, and Qt deletes them with it.
BasicVelmoraAppWidget::BasicVelmoraAppWidget() : QSplitter(Qt::Vertical)
{
    std::cout << "BasicVelmoraAppWidget::BasicVelmoraAppWidget() " << std::endl;
    setObjectName("BasicVelmoraAppWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");

    // ---- upper part: controls and the merges table ------------------------------
    auto* upper = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* panel = upper->addVBoxLayoutWidget(10, 3, 3);
    BoxLayoutWidget* row = panel->addHBoxLayoutWidget(0, 3, 3);
    m_dataPathsButton = row->addPushButton("VelmoraData directories", 0, this, SLOT(velmora_data_paths()));
    m_dataPathsButton->setIcon(QIcon(":Images/Open folder.png"));

    m_projectButton = row->addPushButton("Project creation", 0);
    m_projectButton->setIcon(QIcon(":Images/78.png"));
    m_projectMenu = new QMenu(m_projectButton);
    // QMenu does not show the tool tips of its actions by default; without this call the Cardovane
    // explanations set below would stay hidden.
    m_projectMenu->setToolTipsVisible(true);
    const QString cardovaneTip = "Multiple projects may be imported simultaneously. \nOne Velmora Merge is created "
                                 "for each selected Cardovane project.\n The new Merges may then be further merged "
                                 "within Velmora.";
    // The SLOT() text is matched with the class's slots at run time. A renamed or misspelled slot
    // still compiles and leaves the entry without effect, apart from a warning, so the names here
    // must be changed together with the header.
    Tools_Qt::addAction(m_projectMenu,
                        "Import Cardovane project data, picks only. This approach converts data to Velmora format",
                        this, SLOT(new_import_cardovane_picks()))
        ->setToolTip(cardovaneTip);
    Tools_Qt::addAction(m_projectMenu,
                        "Import Cardovane projects, including seismic. This approach converts data to Velmora format",
                        this, SLOT(new_import_cardovane_seismic()))
        ->setToolTip(cardovaneTip);
    Tools_Qt::addAction(m_projectMenu,
                        "Merge Cardovane projects. This approach does NOT convert Cardovane into Velmora data", this,
                        SLOT(new_import_cardovane_merge()))
        ->setToolTip("The Velmora merge uses the Cardovane project data directly. \nFor example, this means that "
                     "any picks made within Velmora are stored in the Cardovane trace tables.");
    m_projectMenu->addSeparator();
    Tools_Qt::addAction(m_projectMenu, "SEGY data", this, SLOT(new_import_segy_wizard()));
    Tools_Qt::addAction(m_projectMenu, "GLI3D - import one file", this, SLOT(new_import_gli3d()));
    Tools_Qt::addAction(m_projectMenu, "GLI3D - import multiple files", this, SLOT(new_import_multiple_gli3d()));
    Tools_Qt::addAction(m_projectMenu, "Binary picks format", this, SLOT(new_import_binary_picks()));
    m_projectMenu->addSeparator();
    Tools_Qt::addAction(m_projectMenu, "Merge existing projects - Any dataset format", this, SLOT(new_merge_any()));
    Tools_Qt::addAction(m_projectMenu, "Merge existing projects - Picks only format", this, SLOT(new_merge_picks()));
    Tools_Qt::addAction(m_projectMenu, "Merge existing projects - Seismic format", this, SLOT(new_merge_seismic()));
    m_projectButton->setMenu(m_projectMenu);

    row->addToolButton(QIcon(":Images/42a.png"), "Reload table", 0, this, SLOT(reload()));
    row->addSpacing(20);
    row->addStretch(2);
    m_mpiButton = row->addPushButton("MPI", 0);
    m_mpiMenu = new QMenu(m_mpiButton);
    Tools_Qt::addAction(m_mpiMenu, "Restart most recent MPI job", this, SLOT(restart_mpi()));
    Tools_Qt::addAction(m_mpiMenu, "Test MPI", this, SLOT(test_mpi()));
    m_mpiButton->setMenu(m_mpiMenu);
    row->addToolButton(QIcon(":Images/24x24_blkwht_semblance_horizon.png"), "Open FTG model display", 0, this,
                       SLOT(gravity()));
    row->addPushButton("Uphole surveys", 0, this, SLOT(upholes()));

    m_mergesTableWidget = new SimpleTableWidget;
    panel->addWidget(m_mergesTableWidget, 10);
    panel->addWidget(ToolStarts::label_make(), 0);
    // Clicks arrive through itemClicked, so only cells that hold an item react. The item itself is
    // not used: the slot asks the table for its current row.
    connect(m_mergesTableWidget, SIGNAL(itemClicked(QTableWidgetItem*)), this,
            SLOT(handleItemClicked(QTableWidgetItem*)));
    // With this policy Qt emits customContextMenuRequested instead of handling the right click
    // itself; the connection below depends on it.
    m_mergesTableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_mergesTableWidget, SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(context_menu(const QPoint&)));
    // Made without a title on purpose of the lookup in handle_merge_menu(), which acts only on
    // entries whose menu title is empty. It is refilled at each right click.
    m_contextMenu = new QMenu(this);
    Tools_Qt::adjustFontSize(upper, -1, true);
    addWidget(upper);

    // ---- lower part: tabs ------------------------------------------------------------
    m_tabs = new QTabWidget;
    m_jobMonitor = new JobMonitorWidget;
    // The jobs that ended while no main window was open.
    m_jobMonitor->history_show(VelmoraAppData::instance().pathList_get());
    m_tabs->addTab(m_jobMonitor, "Job monitor");

    auto* datasets = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_datasetLabel = datasets->addColorLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_datasetTableWidget = new SimpleTableWidget;
    datasets->addWidget(m_datasetTableWidget, 10);
    m_tabs->addTab(datasets, "Selected merge datasets");

    m_historyWidget = new ModelHistoryWidget;
    m_tabs->addTab(m_historyWidget, "Selected merge history");

    m_tomoPlot = new Painter_CompositeWidget(nullptr, false, false, 10000, 4);
    m_tomoPlot->clearRenderables();
    m_tomoPlot->addRenderable(std::make_shared<PR_TomoExample>(), 1000);
    m_tomoPlot->setScaleMethod_1();
    m_tomoPlot->unzoom(false);
    m_tabs->addTab(m_tomoPlot, "Tomo model comparison");
    addWidget(m_tabs);

    // ---- messages and timer -----------------------------------------------------------
    IPC_Receiver* receiver = IPC_Receiver::instance();
    // These connections are also matched by their text, and Qt compares the argument types as
    // written. An alias such as int64_t must therefore be spelled the same way in the signal, in
    // the slot and here.
    connect(receiver, SIGNAL(ipc_ping(int64_t)), this, SLOT(ipc_ping(int64_t)));
    connect(receiver, SIGNAL(ipc_message()), this, SLOT(ipc_handle_message()));
    connect(receiver, SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    connect(receiver, SIGNAL(ipc_mergeCreated(const std::string&, const std::string&)), this,
            SLOT(ipc_mergeCreated(const std::string&, const std::string&)));
    connect(receiver, SIGNAL(ipc_datasetsCreated()), this, SLOT(ipc_datasetsCreated()));
    // The timer fires every 2000 ms and does nothing unless m_pendingRow holds a row, so a waiting
    // row is picked up within about two seconds while the event loop runs.
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(handle_timer()));
    m_timer.start(2000);

    // The first scan runs inside the constructor, so the window is not ready until the data roots
    // have been read; many merges or a slow drive lengthen the start.
    reload();
    check_zombie();
}

// Only logs. The child widgets are deleted by Qt through their parents, and the shared tables go
// with their last pointer.
BasicVelmoraAppWidget::~BasicVelmoraAppWidget()
{
    std::cout << "BasicVelmoraAppWidget::~BasicVelmoraAppWidget()" << std::endl;
}

// Translates the dataset method of a description into the text of the Database column, which
// select_merge_row() later copies into m_selectedDatabase.
std::string BasicVelmoraAppWidget::dataset_method_list(const std::string& method)
{
    return Program_Merge::storage_name(method);
}

// ---- the merges table ---------------------------------------------------------------

void BasicVelmoraAppWidget::reload()
{
    // The selection is dropped first, because a new scan can add or remove merges and the old row
    // numbers then mean something else. After a reload no merge is selected until a row is
    // clicked.
    m_selectedMerge.clear();
    m_selectedPath = DataRoot();
    m_rowRoots.clear();
    m_mergesTable = std::make_shared<Table>("Merges", 0);
    Table& t = *m_mergesTable;
    // The order of these calls fixes the column numbers: Merge is 0 and Database is 2, and the
    // selection code reads them by those numbers. A column inserted before either one means
    // changing select_merge_row() and context_menu() too.
    const int32_t cMerge = t.column_add("Merge", ColumnType::Text);
    const int32_t cPath = t.column_add("VelmoraData path", ColumnType::Text);
    const int32_t cDatabase = t.column_add("Database", ColumnType::Text);
    const int32_t cSeismic = t.column_add("Seismic?", ColumnType::Text);
    const int32_t cShots = t.column_add("Shot count", ColumnType::Text);
    const int32_t cStations = t.column_add("Station count", ColumnType::Text);
    const int32_t cTraces = t.column_add("Trace count", ColumnType::Text);
    const int32_t cDate = t.column_add("Date created", ColumnType::Text);

    // Rows are grouped by data root, in the order of the path list. Two roots may hold merges of
    // the same name, so a name alone does not identify a row; its root is needed as well.
    for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
        std::cout << "BasicVelmoraAppWidget::reload() " << " velmoraDataPath " << root << std::endl;
        QElapsedTimer clock;
        clock.start();
        const DataRoot dataRoot = VelmoraAppData::data_root(root);
        describedMerges(dataRoot, [&](const std::string& merge, const RootPath&,
                                      const std::shared_ptr<DataStore>& description) {
            const std::string method = valueOr(*description, Hdr::DatasetMethod, "DatasetMethod_Standard");
            const auto r = static_cast<uint64_t>(t.addRow());
            // One root is pushed for each row added, so m_rowRoots[n] belongs to table row n. Any
            // new way of adding or skipping a row has to keep the two in step.
            m_rowRoots.push_back(dataRoot);
            t.putString(r, cMerge, merge);
            t.putString(r, cPath, root);
            t.putString(r, cDatabase, dataset_method_list(method));
            // Everything except DatasetMethod_KRV counts as seismic, including the
            // DatasetMethod_Standard fallback for a description that names no method.
            t.putString(r, cSeismic, method == Hdr::DatasetMethod_KRV ? "No" : "Yes");
            t.putString(r, cShots, countText(*description, Hdr::ShotCount));
            t.putString(r, cStations, countText(*description, Hdr::StationCount));
            t.putString(r, cTraces, countText(*description, Hdr::TraceCount));
            t.putString(r, cDate, valueOr(*description, Hdr::Time, ""));
        });
        // Whole seconds by integer division: 2900 ms prints as 2, and a scan shorter than a second
        // prints as 0.
        std::cout << "Finished scanning path" << ", sec = " << clock.elapsed() / 1000 << std::endl;
    }
    std::cout << "BasicVelmoraAppWidget::reload() merges " << t.row_count() << std::endl;
    m_mergesTableWidget->setTable(m_mergesTable, true, true);
}

void BasicVelmoraAppWidget::handle_timer()
{
    // -9999 means that no row is waiting.
    if (m_pendingRow == -9999) return;
    const int row = m_pendingRow;
    // Cleared before the selection is made, so that one request is carried out once and a request
    // made during the selection is not wiped out afterwards.
    m_pendingRow = -9999;
    select_merge_row(row);
}

void BasicVelmoraAppWidget::handleItemClicked(QTableWidgetItem*)
{
    select_merge_row(m_mergesTableWidget->currentRow());
}

void BasicVelmoraAppWidget::select_merge_row(int row)
{
    // Covers a current row of -1, when the table has none, and a waiting row that a reload has
    // since put past the end. The earlier selection then stays as it was.
    if (!m_mergesTable || row < 0 || row >= m_mergesTable->row_count()) return;
    const auto r = static_cast<uint64_t>(row);
    m_selectedMerge = m_mergesTable->getString(r, 0);
    // The root is taken from the scan rather than rebuilt from the path text in column 1. Without
    // an entry for the row an empty root is used, for which create_dataset_table() is expected to
    // show an empty panel.
    m_selectedPath = row < int(m_rowRoots.size()) ? m_rowRoots[r] : DataRoot();
    m_selectedDatabase = m_mergesTable->getString(r, 2);
    m_historyWidget->setMerge(m_selectedPath, m_selectedMerge);
    // Must follow the assignments above, since the dataset panel takes its merge from the members
    // and not from arguments.
    create_dataset_table();
}

// ---- the dataset panel ------------------------------------------------------------------

void BasicVelmoraAppWidget::create_dataset_table()
{
    // The panel is emptied before anything is looked up, so each early return below leaves an
    // empty table rather than the datasets of the merge selected before.
    m_datasetTable = std::make_shared<Table>("error", 0);
    m_datasetTableWidget->setTable(m_datasetTable, true, true);
    label_setText_black(m_datasetLabel, QString());

    // Looked up, not created.
    const DataRoot& root = m_selectedPath;
    // The name is checked before a path is built from it; a refused name gives an empty path,
    // which the next test turns away.
    const RootPath mergePath = VelmoraAppData::merge_name_accepted(root, m_selectedMerge)
                                   ? VelmoraAppData::merge_path_get(root, m_selectedMerge)
                                   : RootPath();
    if (!m_selectedPath.valid() || !mergePath.valid() || !fs().dir_exists(mergePath)) {
        std::cout << "create_dataset_table error " << mergePath.text() << std::endl;
        return;
    }
    label_setText_blue(m_datasetLabel, QString::fromStdString(mergePath.text()).toHtmlEscaped());

    bool seismic = false;
    bool picksOnly = false;
    // Three folders are tried in turn and the first with connection files wins: the general one,
    // then the seismic one, then the picks-only one. Files in a later folder are not looked at
    // once an earlier one has some.
    RootPath folder = VelmoraAppData::merge_file_path(root, m_selectedMerge, Hdr::DatasetConnections);
    std::vector<std::string> files;
    fs().file_list(folder, "connection", files);
    if (files.empty()) {
        folder = VelmoraAppData::merge_file_path(root, m_selectedMerge, Hdr::Seismic_DatasetConnections);
        fs().file_list(folder, "connection", files);
        // Set only when the files came from this folder. It then stands for the method of each
        // file, so a record without a DatasetMethod still gets its seismic row.
        seismic = !files.empty();
    }
    if (files.empty()) {
        folder = VelmoraAppData::merge_file_path(root, m_selectedMerge, Hdr::KRV_DatasetConnections);
        fs().file_list(folder, "connection", files);
        picksOnly = !files.empty();
    }
    if (files.empty()) {
        std::cout << "create_dataset_table error " << folder.text() << std::endl;
        return;
    }

    auto table = std::make_shared<Table>("Datasets", 0);
    const int32_t cType = table->column_add("Dataset type", ColumnType::Text);
    const int32_t cLocation = table->column_add("Location (path or database name, etc)", ColumnType::Text);
    const int32_t cInfo = table->column_add("Addition information", ColumnType::Text);
    auto add = [&](const std::string& type, const std::string& location, const std::string& info) {
        const auto r = static_cast<uint64_t>(table->addRow());
        table->putString(r, cType, type);
        table->putString(r, cLocation, location);
        table->putString(r, cInfo, info);
    };
    for (const std::string& name : files) {
        // folder still points to the place where the files were found, so the names resolve
        // against the right one of the three.
        const std::shared_ptr<DataStore> record =
            fs().dataStore_read(folder.child(name));
        DataStore& c = *record;
        const std::string method = valueOr(c, Hdr::DatasetMethod, "");
        // The tests are independent, not a chain of else branches. A file in the seismic folder
        // whose method is Cardovane gives two rows, while one in the general folder with an
        // unlisted method gives none.
        if (seismic || method == Hdr::DatasetMethod_Seismic) add("  Velmora, has seismic  ", valueOr(c, "Path", ""), "");
        if (method == Hdr::DatasetMethod_Cardovane)
            add("  Cardovane  ",
                valueOr(c, "BrellinHome", "ERROR") + "/RefractionProjects/" + valueOr(c, "Project", "ERROR"),
                "Version = " + valueOr(c, "Version", "ERROR"));
        if (method == Hdr::DatasetMethod_SQLite)
            add("  SQLite database  ", valueOr(c, "Path", ""), "All dataset info is stored in SQLite database");
        if (picksOnly || method == Hdr::DatasetMethod_KRV) add("  Velmora, just picks  ", valueOr(c, "Path", ""), "");
    }
    // Built in a local table and put in place only when complete, so the member does not refer to
    // a half-filled one.
    m_datasetTable = table;
    m_datasetTableWidget->setTable(m_datasetTable, true, true);
}

// ---- the per-merge menu ---------------------------------------------------------------

void BasicVelmoraAppWidget::context_menu(const QPoint& position)
{
    if (!m_mergesTable || m_mergesTable->row_count() == 0) return;
    // For a table view the position is relative to the viewport, as rowAt() expects; the same
    // point is mapped through the viewport again when the menu opens. Below the last row rowAt()
    // gives -1 and no menu appears.
    const int row = m_mergesTableWidget->rowAt(position.y());
    if (row < 0 || row >= m_mergesTable->row_count()) return;
    const auto r = static_cast<uint64_t>(row);
    // The selection is set before the menu opens because its entry launches whatever is selected.
    // Unlike a left click this does not refresh the history and dataset tabs.
    m_selectedMerge = m_mergesTable->getString(r, 0);
    m_selectedPath = row < int(m_rowRoots.size()) ? m_rowRoots[r] : DataRoot();
    m_selectedDatabase = m_mergesTable->getString(r, 2);
    // Removes the entry left from the last right click; otherwise the menu would grow by one at
    // each opening.
    m_contextMenu->clear();
    merge_action_add(QIcon(":Images/Globe.png"), m_contextMenu, kMergeManagerEntry);
    m_contextMenu->addSeparator();
    m_contextMenu->exec(m_mergesTableWidget->viewport()->mapToGlobal(position));
}

MergeAction* BasicVelmoraAppWidget::merge_action_add(const QIcon& icon, QMenu* menu, const QString& text)
{
    if (!menu) return nullptr;
    // The menu's title is stored in the action, so that the one shared slot can tell which menu an
    // entry came from.
    auto* action = new MergeAction(icon, text, menu, menu->title());
    menu->addAction(action);
    connect(action, SIGNAL(triggered()), this, SLOT(handle_merge_menu()));
    return action;
}

void BasicVelmoraAppWidget::handle_merge_menu()
{
    // sender() is set only while a signal is being delivered. Called directly, the slot gets null
    // here and returns.
    auto* action = qobject_cast<MergeAction*>(sender());
    if (!action) return;
    std::cout << "BasicVelmoraAppWidget::handle_merge_menu()" << "   title   " << action->text().toStdString()
              << "   menu    " << action->m_menuTitle.toStdString() << std::endl;
    // Both conditions must hold, so an entry of the same text in a menu with a title does nothing
    // here.
    if (action->m_menuTitle.isEmpty() && action->text() == kMergeManagerEntry)
        open_merge_manager(Hdr::LCRefractionProject);
}

void BasicVelmoraAppWidget::open_merge_manager(const std::string& launchCode)
{
    // The started tool learns its merge from this record alone: the name and the text of its root,
    // as they stand at the moment of the launch.
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, m_selectedMerge);
    record->value_set(Hdr::VelmoraPath, m_selectedPath.text());
    // The window takes seconds to show on a loaded machine: the start is
    // shown until it does.
    Tools_Qt::launchTool(launchCode, record, this,
                         QStringLiteral("Merge manager for %1").arg(QString::fromStdString(m_selectedMerge)));
}

// ---- seismic merges with a trend ---------------------------------------------------------

std::shared_ptr<Table> BasicVelmoraAppWidget::add_velmora_merge_table(QTableWidget* tableWidget)
{
    auto table = std::make_shared<Table>("name", 0);
    const int32_t cName = table->column_add("Name", ColumnType::Text);
    const int32_t cPath = table->column_add("VelmoraData path of merge", ColumnType::Text);
    const int32_t cShots = table->column_add("Shot count", ColumnType::Text);
    const int32_t cStations = table->column_add("Station count", ColumnType::Text);
    const int32_t cTraces = table->column_add("Trace count", ColumnType::Text);
    const int32_t cDate = table->column_add("Date created", ColumnType::Text);
    // A damaged trend file leaves its merge out; the first of a scan is
    // reported, unless it was reported before by an earlier scan.
    bool damageReported = false;
    for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
        const DataRoot dataRoot = VelmoraAppData::data_root(root);
        describedMerges(dataRoot, [&](const std::string& merge, const RootPath& mergePath,
                                      const std::shared_ptr<DataStore>& description) {
            // The fallback is not the seismic method, so a merge with a damaged description is
            // left out here although reload() still lists it.
            if (valueOr(*description, Hdr::DatasetMethod, "DatasetMethod_Standard") != Hdr::DatasetMethod_Seismic)
                return;
            const RootPath trendFile = mergePath.child(kTrendFile);
            // Asked before reading, so that a merge which simply has no trend is not taken for one
            // with a damaged file.
            if (!fs().file_exists(trendFile)) return;
            bool read = false;
            const std::shared_ptr<Buffer> buffer = fs().buffer_read_file(trendFile, &read);
            bool whole = false;
            const MoveoutTrendData trend(buffer, &whole);
            if (!read || !whole) {
                DamagedFiles& known = DamagedFiles::instance();
                // Each damaged file is noted, also after one was reported. With files A, B and C
                // damaged and A already known, A stays silent, B is reported and C is noted
                // without a report.
                const bool fresh = buffer ? known.note(trendFile.text(), *buffer) : known.note(trendFile.text());
                if (fresh && !damageReported)
                    VELMORA_REPORT("Damaged moveout trend, merge left out: " + trendFile.text());
                damageReported = damageReported || fresh;
                return;
            }
            // A trend that is whole but holds no locations is of no use to the list and is passed
            // over without a report.
            if (trend.location_count() <= 0) return;
            const auto r = static_cast<uint64_t>(table->addRow());
            table->putString(r, cName, merge);
            table->putString(r, cPath, root);
            table->putString(r, cShots, countText(*description, Hdr::ShotCount));
            table->putString(r, cStations, countText(*description, Hdr::StationCount));
            table->putString(r, cTraces, countText(*description, Hdr::TraceCount));
            table->putString(r, cDate, valueOr(*description, Hdr::Time, ""));
        });
    }
    // A SimpleTableWidget takes the Table as it is; a plain QTableWidget is filled cell by cell
    // below. With a null pointer neither branch runs and only the table is returned.
    if (auto* simple = qobject_cast<SimpleTableWidget*>(tableWidget)) {
        simple->setTable(table, true, true);
    } else if (tableWidget) {
        // clear() drops the items and headers but keeps the old dimensions, hence the explicit
        // counts, which must be set before setItem() can place anything.
        tableWidget->clear();
        tableWidget->setColumnCount(table->column_count());
        tableWidget->setRowCount(static_cast<int>(table->row_count()));
        QStringList headers;
        for (int32_t c = 0; c < table->column_count(); ++c) headers << QString::fromStdString(table->column_name(c));
        tableWidget->setHorizontalHeaderLabels(headers);
        for (int64_t r = 0; r < table->row_count(); ++r)
            for (int32_t c = 0; c < table->column_count(); ++c)
                tableWidget->setItem(static_cast<int>(r), c,
                                     new QTableWidgetItem(QString::fromStdString(
                                         table->getString(static_cast<uint64_t>(r), c))));
        tableWidget->resizeColumnsToContents();
    }
    if (tableWidget) {
        tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Each click switches one row on or off without a modifier key, so several merges can be
        // chosen.
        tableWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    }
    // Returned also when there was nothing to show; it is never null, but may have no rows.
    return table;
}

// ---- inter-process slots -----------------------------------------------------------------

void BasicVelmoraAppWidget::ipc_ping(int64_t) {}
// Empty, yet still named in a connection of the constructor, so removing it means removing that
// connection too. The same holds for ipc_datasetsCreated().
void BasicVelmoraAppWidget::ipc_handle_message() {}
// A failed job started here (an import, a merge of merges) is told as the
// launcher tells its own.
void BasicVelmoraAppWidget::ipc_jobupdate(std::shared_ptr<DataStore> record)
{
    FinishedJobs::started_job_update(m_jobBox, this, record);
}
void BasicVelmoraAppWidget::ipc_datasetsCreated() {}

void BasicVelmoraAppWidget::ipc_mergeCreated(const std::string& merge, const std::string& path)
{
    std::cout << "BasicVelmoraAppWidget::ipc_mergeCreated() merge " << merge << std::endl;
    std::cout << "BasicVelmoraAppWidget::ipc_mergeCreated() path " << path << std::endl;
    // Any process can announce a merge: the list is read again only for one
    // that the data root holds.
    if (!path_name_stored(merge) || !VelmoraAppData::merge_path_existing(VelmoraAppData::data_root(path), merge).valid()) return;
    // A full scan of all roots, which also clears the current selection, even when the new merge
    // lies in another root than the selected one.
    reload();
}

}  // namespace Tarnwick
