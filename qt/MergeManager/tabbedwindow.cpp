/*
 * Sets up the frame of the merge manager window around one shared merge object and takes it down
 * again. The constructor checks the merge, takes its lock, opens it, and only then builds tabs,
 * toolbar and menus, because the toolbar asks the open merge what to offer. After that control
 * arrives through Qt signals: menu entries, tab clicks, a timer and the message receiver call
 * slots that work on the same merge. Closing deals with unsaved edits first, then gives up the
 * lock and ends the process.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/MergeManager/mergeinformationwidget.h"
#include "qt/MergeManager/noteswidget.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/processend.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/easyrunguard.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

namespace Tarnwick {

namespace {
const char* kSource = "qt/MergeManager/tabbedwindow";

// Why the merge cannot be opened, or empty when it can: the merge must
// already be there (its "Description.file"), under a name that can be a
// folder, in a data root that exists. Nothing is created by the test.
// `root` is the record's text of the root, `dataRoot` the root made of it.
std::string merge_refusal(const std::string& root, const DataRoot& dataRoot, const std::string& name)
{
    // The tests run from cheap to specific and the first one that fails gives the reason, so a
    // later test may rely on the earlier ones. The last branch uses `merge`, which is assigned
    // inside the condition of the "no such merge" test and is valid once that test has been
    // passed.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::string why;
    RootPath merge;
    // A merge stored before hidden names were refused opens where it is.
    if (!VelmoraAppData::merge_name_accepted(dataRoot, name))
        why = std::string("the name cannot name a folder: ") + path_name_refusal(name);
    else if (!fs.dir_exists(dataRoot.path()))
        why = "the data root does not exist";
    else if (!(merge = VelmoraAppData::merge_path_existing(dataRoot, name)).valid())
        why = "there is no such merge";
    // The window saves into both (its guard, tables, models, histories): a
    // window that could save nothing would fail at every step in silence.
    else if (!fs.file_writable(dataRoot.path()))
        why = "the data root cannot be written";
    else if (!fs.file_writable(merge))
        why = "the merge's folder cannot be written";
    // The empty text is the caller's sign to go on, so the names must not be put around it before
    // this test.
    if (why.empty()) return why;
    // For the name "North" and the root "/data" without such a merge this gives: Merge "North" in
    // the data root "/data": there is no such merge.
    return "Merge \"" + name + "\" in the data root \"" + root + "\": " + why;
}
}  // namespace

// A null record is replaced by an empty one, so the lookups below need no null test. The body
// depends on its order: refusal test, lock, merge, toolbar, tabs, signals, timer. Moving a step up
// can make it use a pointer that is still null, such as `m_merge` in `toolbar_build`.
TabbedWindow::TabbedWindow(const std::shared_ptr<DataStore>& record, bool split, QWidget* parent)
    : QMainWindow(parent), m_record(record ? record : std::make_shared<DataStore>()), m_split(split)
{
    setObjectName("TabbedWindow");
    m_timer = new QTimer(this);

    // The fallback text is not treated specially here. It goes through `merge_refusal` like a name
    // the user gave, and so does the fallback for the root.
    m_mergeName = m_record->value_get(Hdr::Merge_Name, "ERROR");
    const std::string rootText = m_record->value_get(Hdr::VelmoraPath, "ERROR");
    // The text of the root is kept apart from the DataRoot made of it, so that a refusal can quote
    // what the record said.
    m_velmoraPath = VelmoraAppData::data_root(rootText);

    // A merge that is not there is refused before anything is written: the
    // merge layer would otherwise create its folder, and the guard its lock.
    const std::string refusal = merge_refusal(rootText, m_velmoraPath, m_mergeName);
    // The refusal goes to the console, to the error report and to a box. The box has no parent
    // because this window is still being built. The code below counts on the process having ended
    // here, as it does not test the refusal again.
    if (!refusal.empty()) {
        std::cout << "TabbedWindow::TabbedWindow Cannot open merge " << refusal << std::endl;
        VELMORA_REPORT("Cannot open merge: " + refusal);
        AskUser::instance().critical(nullptr, "Cannot open merge", QString::fromStdString(refusal));
        process_end(1);
    }

    // The lock comes before the merge is opened, so that a user who answers No to a duplicate
    // window leaves without this process having opened the tables.
    m_guard = std::make_unique<EasyRunGuard>(m_velmoraPath, m_mergeName);
    if (!m_guard->created()) {
        QMessageBox box(QMessageBox::Critical, "Merge manager already open",
                        QString("An instance of the merge manager window may already be open. ") +
                            "Do you want to open a duplicate? In general this is NOT recommended " +
                            " unless a prior window crashed",
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(static_cast<QPushButton*>(nullptr));
        // Closing the box without an answer counts as No. The exit code is 0 because declining is
        // a choice of the user, whereas a refused merge ends with 1. After Yes the window carries
        // on with a guard that did not create the lock itself.
        if (AskUser::run(box) != QMessageBox::Yes) process_end(0);
        m_guard->join();
    }

    // The tab widgets are made without a parent. The splitter or the main window becomes their
    // parent when they are handed over, and deletes them with itself. Without a split `m_tabRight`
    // and `m_splitter` stay null, and a null `m_tabRight` is how the later code recognises a
    // window with one side.
    m_tabMain = new QTabWidget();
    m_tabWidgets.push_back(m_tabMain);
    if (m_split) {
        m_splitter = new QSplitter(Qt::Horizontal);
        m_tabRight = new QTabWidget();
        m_splitter->addWidget(m_tabMain);
        m_splitter->addWidget(m_tabRight);
        m_tabWidgets.push_back(m_tabRight);
        setCentralWidget(m_splitter);
    } else {
        setCentralWidget(m_tabMain);
    }

    setStyleSheet("QSplitter::handle{background: teal;}");
    m_toolbar = addToolBar("Main");
    m_toolbar->setAutoFillBackground(true);
    m_toolbar->setStyleSheet("QToolBar { background: teal; }");

    // From here on the merge is shared: the widgets below receive the same pointer, so a change
    // made through one of them is made to the object the others hold.
    m_merge = Program_Merge::open_shared(m_mergeName, m_velmoraPath);
    // The window's tables in the smaller form, in memory only: opening
    // changes no file of the merge.
    m_merge->geometry_convert_double_to_float();

    // This needs the open merge, and it creates the model menus whose pointers are null until
    // then. That is why `reload_menus` is called further down and not before.
    toolbar_build();

    setWindowTitle(QString::fromStdString(m_mergeName + "     " + m_velmoraPath.text()));

    // The information widget must be added first: it gets index 0, the one index that
    // `close_tab_main` refuses to close. Notes follows at index 1 and can be closed.
    m_informationWidget = new MergeInformationWidget(m_merge);
    m_tabMain->addTab(m_informationWidget, "Information");
    m_notesWidget = new NotesWidget(m_merge);
    m_tabMain->addTab(m_notesWidget, "Notes");
    m_tabMain->setCurrentIndex(0);

    // Connecting after the first tabs were added keeps the `currentChanged` that Qt sends for the
    // first tab from starting a layout pass during construction. SIGNAL and SLOT are matched as
    // text at run time, so a renamed slot still compiles here and shows up only as a Qt warning
    // and a connection that does nothing.
    connect(m_tabMain, SIGNAL(tabCloseRequested(int)), this, SLOT(close_tab_main(int)));
    connect(m_tabMain, SIGNAL(currentChanged(int)), this, SLOT(handle_tab_index_main(int)));
    m_tabMain->setTabsClosable(true);
    if (m_tabRight) {
        connect(m_tabRight, SIGNAL(tabCloseRequested(int)), this, SLOT(close_tab_right(int)));
        connect(m_tabRight, SIGNAL(currentChanged(int)), this, SLOT(handle_tab_index_right(int)));
        m_tabRight->setTabsClosable(true);
    }

    reload_menus();

    // The argument types in these texts must be spelled as in the declarations,
    // `std::shared_ptr<DataStore>` included, or the connection is not made. Qt drops the
    // connections when the window is destroyed.
    IPC_Receiver* receiver = IPC_Receiver::instance();
    connect(receiver, SIGNAL(ipc_line(double, double, double, double)), this,
            SLOT(ipc_line(double, double, double, double)));
    connect(receiver, SIGNAL(ipc_jobfinished(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobfinished(std::shared_ptr<DataStore>)));
    connect(receiver, SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));

    // The timer starts last, when the merge its slot works on is in place.
    connect(m_timer, SIGNAL(timeout()), this, SLOT(handleTimer()));
    m_timer->start(2000);
}

// The window's share of the merge is released before the lock, so the lock outlasts this window's
// use of the tables. After a normal close the guard is already gone and its reset does nothing.
// Deleting the timer here also takes it out of the window's children, so Qt does not delete it a
// second time.
TabbedWindow::~TabbedWindow()
{
    m_merge.reset();
    m_guard.reset();
    delete m_timer;
    m_timer = nullptr;
}

// ---- toolbar and menus ------------------------------------------------------------------

QPushButton* TabbedWindow::toolbar_button(const char* text, const char* icon, QMenu** menu)
{
    // The toolbar takes over the button in `addWidget`. `setMenu` does not take ownership, so the
    // menu gets the button as its parent and is deleted with it. A null or empty `icon` leaves the
    // button without one, and `menu` may be null when the caller does not want the pointer.
    auto* button = new QPushButton(text);
    if (icon && *icon) button->setIcon(QIcon(icon));
    m_toolbar->addWidget(button);
    auto* m = new QMenu(button);
    button->setMenu(m);
    if (menu) *menu = m;
    return button;
}

void TabbedWindow::toolbar_spacer(int width)
{
    // A label holding one blank serves as the gap; its minimum width, in pixels, keeps the toolbar
    // from squeezing it below `width`.
    auto* label = new QLabel(" ");
    label->setMinimumWidth(width);
    m_toolbar->addWidget(label);
}

void TabbedWindow::toolbar_build()
{
    // Asked once, when the window is built. Without seismic the SWI, velocity, stack and QC
    // buttons are not made and their pointers stay null, so code that fills or enables them has to
    // test for that.
    const bool seismic = m_merge->has_seismic();

    // Menus with fixed entries need a local pointer only, since they are filled at once. The model
    // menus go into members because "reload" fills them again while the window is open.
    QMenu* displays = nullptr;
    m_btnDisplays = toolbar_button("Displays", "", &displays);
    menu_displays(displays, seismic);
    toolbar_spacer(30);

    m_btnDelayTime = toolbar_button("Delay time", ":Images/24x24_blkwht_semblance_horizon.png", &m_menuDelayTime);
    m_btnVNS = toolbar_button("VNS", ":Images/24x24_blkwht_volume.png", &m_menuVNS);
    m_btnAANS = toolbar_button("AANS", ":Images/24x24_blkwht_volume.png", &m_menuAANS);
    if (seismic) {
        m_btnSWI = toolbar_button("SWI", ":Images/24x24_blkwht_volume.png", &m_menuSWI);
        m_btnVelocity = toolbar_button("Stacking velocity", ":Images/24x24_blkwht_semblance.png", &m_menuVelocity);
        m_btnStacks = toolbar_button("Stacks", ":Images/24x24_blkwht_stack.png", &m_menuStacks);
    }

    QAction* reload = Tools_Qt::addIconAction(m_toolbar, QIcon(":Images/42a.png"), "reload", this,
                                              SLOT(reload_menus()));
    reload->setToolTip("Reload model menus");

    if (seismic) {
        toolbar_spacer(10);
        QMenu* qc = nullptr;
        m_btnQC = toolbar_button("QC", "", &qc);
        Tools_Qt::addAction(qc, "Compute trace noise and amplitude attributes", this, SLOT(qc_compute_amplitudes()));
    }

    toolbar_spacer(10);
    QMenu* database = nullptr;
    m_btnDatabase = toolbar_button("Merge Database", "", &database);
    menu_database(database);

    QMenu* picks = nullptr;
    m_btnPicks = toolbar_button("Picks", "", &picks);
    menu_picks(picks);

    toolbar_spacer(10);
    QAction* note = Tools_Qt::addIconAction(m_toolbar, QIcon(":Images/Edit.png"), "reload", this, SLOT(add_note()));
    note->setToolTip("Add project note");

    toolbar_spacer(10);
    m_chkIPC = new QCheckBox("IPC");
    Tools_Qt::adjustFontSizeBold(m_chkIPC, 2);
    m_chkIPC->setAutoFillBackground(true);
    m_chkIPC->setStyleSheet("QCheckBox { background: aquamarine; }");
    m_chkIPC->setToolTip("Accept messages from other applications on the LAN");
    // Messages are accepted from the start; the user has to switch them off.
    m_chkIPC->setChecked(true);
    m_toolbar->addWidget(m_chkIPC);
}

void TabbedWindow::menu_displays(QMenu* menu, bool seismic)
{
    // One row per entry, in menu order. A new display needs a row here and a slot of that exact
    // spelling in the class. `seismicOnly` marks the pickers that work on traces.
    struct Entry {
        const char* text;
        const char* icon;
        const char* slot;
        bool seismicOnly;
    };
    static const Entry kEntries[] = {
        {"Shot Picker - standard shot/cmp plane", ":Images/Wiggles.png", SLOT(tool_picker_shot()), true},
        {"Station Picker - standard station/cmp plane", ":Images/Wiggles.png", SLOT(tool_picker_station()), true},
        {"Picker - DX/DY plane - useful for 3D surveys", ":Images/Wiggles.png", SLOT(tool_dxdy()), true},
        {"Picker - offset plane - useful for 2D surveys", ":Images/Wiggles.png", SLOT(tool_offset()), true},
        {"Multi-map display", ":Images/Windows.png", SLOT(tool_multimap()), false},
        {"Pick time vs Offset", ":Images/PVO.png", SLOT(tool_picktime()), false},
        {"Pick time vs Offset - gridded", ":Images/PVO.png", SLOT(tool_picktime_gridded()), false},
        {"Moveout trend definition", ":Images/trendicon.png", SLOT(tool_trend()), false},
        {"Moveout trend definition with azimuthal variations", ":Images/trendicon.png", SLOT(tool_trendaz()), false},
        {"Vertical profile display", ":Images/vel_int.png", SLOT(tool_vert()), false},
        {"Horizontal profile display", ":Images/32.png", SLOT(tool_horz()), false},
        {"Profile comparison display", ":Images/24x24_blkwht_semblance.png", SLOT(tool_compare_profile()), false},
        {"SEG P1 import", ":Images/Bomb.png", SLOT(tool_segp1()), false},
        {"Display size debugging", ":Images/Construction.png", SLOT(size_debug()), false},
    };
    // With seismic the menu shows 14 entries; without it the four rows marked true are left out
    // and 10 remain.
    for (const Entry& e : kEntries)
        if (seismic || !e.seismicOnly) Tools_Qt::addIconAction(menu, QIcon(e.icon), e.text, this, e.slot);
}

void TabbedWindow::menu_database(QMenu* menu)
{
    // Shortens the entries of the top menu only. Entries of a submenu name their own menu and
    // therefore call `Tools_Qt::addAction` directly.
    const auto add = [&](const char* text, const char* slot) { Tools_Qt::addAction(menu, text, this, slot); };
    add("Reload the Merge geometry tables", SLOT(database_ReloadGeometry()));
    add("Move the shots and stations to their original locations", SLOT(database_MoveToOriginal()));
    menu->addSeparator();
    add("Open SQLite geometry database editor", SLOT(database_OpenSQLiteEditor()));

    QMenu* basic = Tools_Qt::subMenu(menu, "Basic database manipulation options");
    Tools_Qt::addAction(basic, "Copy column", this, SLOT(database_CopyColumn()));
    Tools_Qt::addAction(basic, "Multiple column by constant", this, SLOT(database_MultiplyColumn()));
    Tools_Qt::addAction(basic, "Spatially smooth column then shift. Also extract short wavelength", this,
                        SLOT(database_ComputeSmoothAndHighFrequency()));

    QMenu* polygon = Tools_Qt::subMenu(menu, "Polygon edit options");
    Tools_Qt::addAction(polygon, "Polygon edit - interpolate inside", this, SLOT(polygon_InterpolateInside()));
    Tools_Qt::addAction(polygon, "Polygon edit - extrapolate outside", this, SLOT(polygon_InterpolateOutside()));
    polygon->addSeparator();
    Tools_Qt::addAction(polygon, "Polygon edit - smooth inside", this, SLOT(polygon_SmoothInside()));
    Tools_Qt::addAction(polygon, "Polygon edit - smooth outside", this, SLOT(polygon_SmoothOutside()));
    polygon->addSeparator();
    Tools_Qt::addAction(polygon, "Polygon edit - set constant inside", this, SLOT(polygon_SetConstantInside()));
    Tools_Qt::addAction(polygon, "Polygon edit - set constant outside", this, SLOT(polygon_SetConstantOutside()));
    menu->addSeparator();

    add("Project grid - import from CSV file", SLOT(database_ImportGrid()));
    add("Project grid - define using angle and bin size", SLOT(database_ImportGridBinAngle()));
    add("Project grid - define bin size, autofit angle", SLOT(database_ImportGridAutofit()));
    menu->addSeparator();
    // Offers the sort the merge does not have: gathers in shot order give "Create station sort",
    // gathers in station order give "Create shot sort", and both lead to the same slot. Any other
    // order adds neither, and Qt by default folds the two neighbouring separators into one. The
    // order is read when the menu is built, not when it is opened.
    if (m_merge->gather_order() == Hdr::Shot) add("Create station sort", SLOT(database_GeomSort()));
    if (m_merge->gather_order() == Hdr::Station) add("Create shot sort", SLOT(database_GeomSort()));
    menu->addSeparator();
    add("Create new CMP sort", SLOT(database_CMPSort()));
    add("Export CMP sort to SEGY", SLOT(database_CMPSort_To_Segy()));
    menu->addSeparator();
    add("Import ASCII file", SLOT(database_ImportAsciiFile()));
    add("Open imported ASCII data manager", SLOT(database_AsciiImport()));
    menu->addSeparator();
    add("Recompute geometry corrections", SLOT(database_UpdateGeomError()));
    add("Export geometry/polarity corrections", SLOT(database_ExportGeomError()));
    menu->addSeparator();
    // This entry and the next lead to slots that differ in who picks the columns: the user or the
    // defaults.
    add("Export statics - one statics field per file - user selects columns",
        SLOT(database_ExportAllStatics_OneFile()));
    add("Export statics - one statics field per file - default columns",
        SLOT(database_ExportAllStatics_OneFile_Default()));
    add("Export statics - all statics fields saved in three files", SLOT(database_ExportAllStatics()));
    menu->addSeparator();
    add("Export binary pick file format", SLOT(database_ExportBinarySubset()));
    add("Export GLI3D pick file", SLOT(database_ExportGLI()));
    menu->addSeparator();
    add("Export segy file", SLOT(database_exportSegy()));
    menu->addSeparator();
    add("Unkill traces", SLOT(database_unkill_traces()));
    add("Unkill all shots", SLOT(database_unkill_shots()));
    add("Unkill all stations", SLOT(database_unkill_stations()));
    menu->addSeparator();
    add("Kill shots inside polygon", SLOT(database_kill_shots_inside_polygon()));
    add("Kill stations inside polygon", SLOT(database_kill_stations_inside_polygon()));
    menu->addSeparator();
    add("Interpolate bad values", SLOT(database_interpolate_bad()));
    add("Find shots at same physical location", SLOT(database_SameShotLocations()));
    menu->addSeparator();
    add("Import Echos kill list", SLOT(database_ImportEchosKillList()));
}

void TabbedWindow::menu_picks(QMenu* menu)
{
    // A new pick version needs trace tables that take new columns; a merge
    // without connections counts as such.
    bool arrays = true;
    // One connection whose trace table is not an array is enough to drop the entry: with three
    // connections of which the second fails the test, `arrays` ends false. A null connection is
    // passed over and does not count against it.
    for (int i = 0; i < m_merge->connection_count(); ++i) {
        const std::shared_ptr<Dataset_Base> dataset = m_merge->connection(i);
        if (dataset && !dataset->trace_table_is_array()) arrays = false;
    }
    if (arrays) {
        Tools_Qt::addAction(menu, "Add new pick version", this, SLOT(picks_add()));
        menu->addSeparator();
    }
    Tools_Qt::addAction(menu, "Compute pick fold", this, SLOT(picks_fold()));
    menu->addSeparator();
    Tools_Qt::addAction(menu, "Copy first break picks", this, SLOT(picks_copy()));
    Tools_Qt::addAction(menu, "Kill first break picks", this, SLOT(picks_kill()));
    Tools_Qt::addAction(menu, "Shift first break picks", this, SLOT(picks_shift()));

    // Submenus made by `addMenu` belong to `menu` and are deleted with it.
    QMenu* exports = menu->addMenu("Export picks");
    Tools_Qt::addAction(exports, "Select columns", this, SLOT(picks_selectcol_export()));
    Tools_Qt::addAction(exports, "SEGY file, headers only", this, SLOT(picks_export_segy_headers()));
    Tools_Qt::addAction(exports, "(FFID CHAN PICK) file", this, SLOT(picks_ffidchan_export()));
    Tools_Qt::addAction(exports, "(sx,sy,rx,ry,p) file", this, SLOT(picks_ascii_export()));
    Tools_Qt::addAction(exports, "(sline,spoint,rline,rpoint,pick) file", this,
                        SLOT(picks_ascii_export_linepoint()));
    QMenu* imports = menu->addMenu("Import picks");
    Tools_Qt::addAction(imports, "(sx, sy, rx, ry, p ) file", this, SLOT(picks_ascii_import_xy()));
}

// ---- frame slots ------------------------------------------------------------------------

void TabbedWindow::handleTimer()
{
    if (m_merge) m_merge->model_cache_release();
}

// Cancel and an empty text both end without a save. The note is added while the arguments are
// worked out, so `mergeSaveLanded` is handed the outcome of a save that has already been tried.
void TabbedWindow::add_note()
{
    bool ok = false;
    const QString note = AskUser::instance().text(this, "Add project note", "Enter note:", QString(), &ok);
    if (!ok || note.isEmpty()) return;
    mergeSaveLanded(this, *m_merge, "Note not saved", "notes", m_merge->notes_add(note.toStdString()));
}

void TabbedWindow::size_debug()
{
    const QStringList report = Tools_Qt::sizeReport(this);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(report.size()));
    for (const QString& line : report) lines.push_back(line.toStdString());
    const RootPath folder = m_merge->folder_made("WindowSize");
    // The first free number; the name is taken in the same step as the test,
    // so an earlier report is never overwritten.
    RootPath file;
    // `made` steers the loop: 0 means try the next number, anything else stops. With output_0.txt
    // and output_1.txt present, n = 0 and n = 1 leave it 0 and n = 2 writes output_2.txt. Only a
    // value above 0 counts as saved below, so a negative result and a run through all the numbers
    // are both reported as a failure.
    int made = 0;
    for (int n = 0; n < 1000000 && made == 0; ++n) {
        file = folder.child("output_" + std::to_string(n) + ".txt");
        made = VelmoraFileSystem::instance().text_save_new(file, lines);
    }
    // A report that could not be written is told as such, not as its place.
    if (!saveLanded(this, "Size report not saved", "size report", file.valid() ? file : folder,
                    made > 0))
        return;
    AskUser::instance().message(this, "File location", QString::fromStdString(file.text()));
}

// The index comes from the tab's close button. The page is deleted, not just taken out:
// `deleteLater` waits until control is back in the event loop, so the signal that led here can
// finish first, and Qt removes the tab when its page is destroyed. The QPointer members turn null
// at that moment.
void TabbedWindow::close_tab_main(int index)
{
    std::cout << "TabbedWindow::close_tab_main " << index << std::endl;
    if (index == 0) {
        AskUser::instance().critical(this, "Cannot close", "This tab may not be closed");
        return;
    }
    if (index < 1 || index >= m_tabMain->count()) return;
    m_tabMain->widget(index)->deleteLater();
    std::cout << "TabbedWindow::close_tab_main deleteLater " << index << std::endl;
}

// The first tab may be closed on this side, so index 0 is valid. `removeTab` takes out the page
// without deleting it, unlike the main side, where the page itself is deleted.
void TabbedWindow::close_tab_right(int index)
{
    if (!m_tabRight || index < 0 || index >= m_tabRight->count()) return;
    m_tabRight->removeTab(index);
}

// Walks down the tree of children and places each plot it meets. It does not go inside a plot,
// whose `placeWidgets` is called instead, and it steps over children that are not widgets, such as
// layouts. `widget` itself is not tested, only what lies below it.
void TabbedWindow::relayout_plots(QWidget* widget)
{
    if (!widget) return;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (auto* plot = qobject_cast<Painter_CompositeWidget*>(w))
            plot->placeWidgets();
        else
            relayout_plots(w);
    }
}

void TabbedWindow::handle_tab_index_main(int index)
{
    // Qt sends -1 when the last tab has gone; there is no page to lay out then.
    if (index >= 0) relayout_plots(m_tabMain->widget(index));
}

void TabbedWindow::handle_tab_index_right(int index)
{
    if (m_tabRight && index >= 0) relayout_plots(m_tabRight->widget(index));
}

void TabbedWindow::closeEvent(QCloseEvent* event)
{
    std::cout << "TabbedWindow::closeEvent " << std::endl;
    // This must come before the lock is given up: if the user keeps the window, the event is
    // ignored and the window goes on working with its lock still held.
    if (!closeWithUnsavedEdits(this, true)) {
        event->ignore();
        return;
    }
    // Released here and not left to the destructor, because the process is ended two lines on. A
    // lock left behind would make the next start ask about a duplicate window.
    m_guard.reset();
    event->accept();
    process_end(0);
}

}  // namespace Tarnwick
