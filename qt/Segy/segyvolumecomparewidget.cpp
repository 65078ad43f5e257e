/*
 * Runs the comparison window of one project: settles its folder from the start record, builds the
 * controls, basemap and centre displays, and imports stacks and CDP gathers. The panels share one
 * SVCW_SharedData, and this widget emits its message signal with 4 after project data was loaded
 * or stacks were imported and with 5 after a display option changed. A stack import passes its
 * grid through accept_grid() before the stack is stored; imported() then saves the project and
 * refreshes the labels. A refused start leaves the controls unbuilt, so update_gui() and
 * update_memory() return at once in that case.
 */
#include "qt/Segy/segyvolumecomparewidget.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Seismic/partial3d_base.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_basemapwidget.h"
#include "qt/Segy/svcw_correlationwidget.h"
#include "qt/Segy/svcw_pickwidget.h"
#include "qt/Segy/svcw_powerwidget.h"
#include "qt/Segy/svcw_profilesidebysidewidget.h"
#include "qt/Segy/svcw_profiletogglewidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Segy/svcw_timeslicewidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "qt/Velocity/svcw_velocitytimeslicewidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "qt/Segy/segyvolumecomparewidget";
const char* kSplitterStyle = "QSplitter::handle{background: teal;}";

std::vector<std::string> horizonNames()
{
    std::vector<std::string> names;
    // Counts from 1, so the first name is "Pick_1_Value". The Pick tab and the horizon box of the
    // Picker tab are both filled from this list and so agree in order.
    for (int n = 1; n <= SVCW_SharedData::kHorizonCount; ++n) names.push_back("Pick_" + std::to_string(n) + "_Value");
    return names;
}
}  // namespace

// The order matters: the folder is settled first, then entered in the shared data, then the panels
// are built on that data, and only then is the project loaded. A refused folder ends the
// constructor before any panel exists, so whoever creates this widget has to look at
// m_startRefused before using it.
SegyVolumeCompareWidget::SegyVolumeCompareWidget()
    : QSplitter(Qt::Horizontal, nullptr), m_project(std::make_shared<SVCW_SharedData>())
{
    setObjectName("SegyVolumeCompareWidget");
    setStyleSheet(kSplitterStyle);
    m_memoryTimer = new QTimer(this);
    // Stays true while the controls are built, because ticking a box that already has its slot
    // would otherwise send message 5 from a half-built window.
    m_updating = true;

    std::shared_ptr<DataStore> record = VelmoraAppData::instance().executionData_Load();
    if (!record) record = std::make_shared<DataStore>();
    // A start that names its project makes it; one without a record opens
    // the default project, made by its first save.
    const bool named = record->value_exists("Volume");
    const std::string name = record->value_get("Volume", "Default");
    // The record's root, or the current one, as the program holds it.
    const bool recorded = record->value_exists("VelmoraPath");
    const DataRoot current = recorded ? DataRoot() : VelmoraAppData::instance().velmoraPath();
    const std::string root = recorded ? record->value_get("VelmoraPath", "") : current.text();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Decides whether folders may be made: the name becomes one folder below "StackCompare", so it
    // must be valid as such, and the root must be one the program knows. If either fails, the data
    // root stays empty and no folder is made.
    const bool allowed = path_name_valid(name) && IPC::isKnownDataRoot(root);
    const DataRoot dataRoot = !allowed ? DataRoot() : recorded ? VelmoraAppData::data_root(root) : current;
    const RootPath volumesPath = dataRoot.path().child("StackCompare");
    const RootPath folderPath = volumesPath.child(name);
    const RootPath& folder = folderPath;
    // A folder that cannot be made is refused below.
    if (allowed && named) {
        // The parent folder comes first, and && skips the project folder when the parent failed.
        // The result can be dropped because dir_exists() decides below.
        static_cast<void>(fs.dir_create(volumesPath) && fs.dir_create(folderPath));
    } else if (!allowed) {
        VELMORA_REPORT("comparison project \"" + name_printable(name) + "\" of the data root \"" +
                       name_printable(root) + "\" refused");
    }
    std::cout << "SegyVolumeCompareWidget project " << name << std::endl;
    std::cout << "SegyVolumeCompareWidget velmora_path " << root << std::endl;
    std::cout << "SegyVolumeCompareWidget volume_path " << volumesPath.text() << std::endl;
    std::cout << "SegyVolumeCompareWidget path " << folder.text() << std::endl;
    // The default project opens empty until its first save makes it.
    if (!allowed || (named && !fs.dir_exists(folderPath))) {
        AskUser::instance().critical(nullptr, "Cannot start app", "Working directory must exist");
        // Returning from a constructor still leaves a live object, so this flag has to tell the
        // refusal. m_updating stays true as well, which keeps the option and tab slots idle.
        m_startRefused = true;
        return;
    }

    // Entered before any panel is made, since the panels receive the shared data in their
    // constructors.
    m_project->m_folder = folder;
    m_project->m_name = name;
    const RootPath pickVersions = folderPath.child("VelocityPickVersions");
    m_project->m_pickVersionFolder = pickVersions;
    // Made again by each save of the picks, which reports its failure.
    if (named) static_cast<void>(fs.dir_create(pickVersions));

    auto* left = new QSplitter(Qt::Vertical);
    // build_controls() also puts the option widgets, such as the wiggle fields, into the shared
    // data, so it runs before the basemap and the centre displays are made on that data.
    left->addWidget(build_controls());
    m_basemap = new SVCW_BasemapWidget(m_project);
    left->addWidget(m_basemap);
    addWidget(left);

    m_centerTabs = new QTabWidget;
    m_centerTabs->addTab(new SVCW_ProfileToggleWidget(m_project, true, true), "Inline toggle");
    m_centerTabs->addTab(new SVCW_ProfileToggleWidget(m_project, false, true), "Crossline toggle");
    m_centerTabs->addTab(new SVCW_ProfileSideBySideWidget(m_project, 3, true, true), "Inline side by side");
    m_centerTabs->addTab(new SVCW_ProfileSideBySideWidget(m_project, 3, false, true), "Crossline side by side");
    m_centerTabs->addTab(new SVCW_PowerWidget(m_project), "Power compare");
    m_centerTabs->addTab(new SVCW_CorrelationWidget(m_project), "Cross correlation");
    // Connected after the tabs are added, because adding the first tab already changes the current
    // one.
    connect(m_centerTabs, &QTabWidget::currentChanged, this, &SegyVolumeCompareWidget::handle_center_tabs);
    addWidget(m_centerTabs);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    // Gives the overlay a grid object to start with; an import later puts the project grid in its
    // place.
    m_project->m_overlay->m_grid = std::make_shared<Grid3D>();

    connect(m_project.get(), &SVCW_SharedData::message, this, &SegyVolumeCompareWidget::handle_message);
    m_updating = false;

    m_project->load(folder);
    Q_EMIT m_project->message(4);
    update_gui();
    // Saved CDP gathers that were not used are told once the window shows.
    QTimer::singleShot(0, this, [this] {
        // The timer has this widget as its context, so the call is dropped if the widget is
        // destroyed before the event loop gets to it.
        if (m_project->offerCdpRescan(this)) cdpGathersRetaken();
    });

    connect(m_memoryTimer, &QTimer::timeout, this, &SegyVolumeCompareWidget::update_memory);
    // Refreshes the labels every 5000 ms, so volumes that another panel adds or drops show up here
    // without a signal of their own.
    m_memoryTimer->start(5000);
}

SegyVolumeCompareWidget::~SegyVolumeCompareWidget() = default;

// Returns the finished panel for the splitter to own. Option widgets other panels need are also
// entered in the shared data, but the widget tree owns them, so they must not be used once this
// window is gone.
QWidget* SegyVolumeCompareWidget::build_controls()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* top = panel->addHBoxLayoutWidget(0, 3, 3);
    auto* saveButton = top->addPushButton("Save");
    auto* saveMenu = new QMenu(saveButton);
    saveMenu->addAction("Save all project data", this, &SegyVolumeCompareWidget::save);
    saveMenu->addAction("Just save horizon picks", this, &SegyVolumeCompareWidget::save_horizons);
    saveButton->setMenu(saveMenu);
    auto* displays = top->addPushButton("Displays");
    auto* displayMenu = new QMenu(displays);
    displayMenu->addAction("Time slice", this, &SegyVolumeCompareWidget::new_timeslice);
    displayMenu->addAction("Horizon pick", this, &SegyVolumeCompareWidget::new_pickdisplay);
    displayMenu->addAction("Basemap", this, &SegyVolumeCompareWidget::new_basemap);
    displays->setMenu(displayMenu);
    top->addStretch(10);

    auto* tabs = new QTabWidget;
    panel->addWidget(tabs, 10);

    // "Volumes"
    auto* volumes = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* g = volumes->addGridLayoutWidget(0, 3, 3);
    auto* units = new BoxLayoutWidget(new QHBoxLayout, 0, 3);
    m_rbFeet = units->addRadioButton("Feet", 0, this, SLOT(update_memory()));
    m_rbMeters = units->addRadioButton("Meters", 0, this, SLOT(update_memory()));
    m_rbFeet->setChecked(true);
    units->addStretch(10);
    g->addLabeledWidget("Units", units, 0);
    m_lblMemory = g->addLabeledValue("Memory", "", 1);
    m_lblArea = g->addLabeledValue("Area", "", 2);
    g->addPushButton("Import SEGY files", 3, 1, this, SLOT(scan_segy_multi()));
    m_volumeList = new QListWidget;
    volumes->addWidget(m_volumeList, 10);
    tabs->addTab(volumes, "Volumes");

    // "CDP Data"
    auto* cdp = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* box = cdp->addGridLayoutGroupBox("CDP gathers - needed for velocity analysis", 0, 3, 3);
    m_lblCdpSegy = box->addLabeledValue("SEGY", "", 0);
    m_lblCdpDictionary = box->addLabeledValue("Dictionary", "", 1);
    box->addPushButton("Select CDP gathers", 2, 1, this, SLOT(scan_cdp_segy()));
    cdp->addStretch(10);
    tabs->addTab(cdp, "CDP Data");

    // "Display"
    SVCW_SharedData& p = *m_project;
    auto* display = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* group = display->addGridLayoutGroupBox("Wiggle display", 0, 3, 3);
    const char* slot = SLOT(handle_wiggle_options());
    p.m_leWiggleOverlap = group->addLabeledLineEdit("Wiggle overlap", "1.5", 0, this, slot);
    p.m_leWiggleClip = group->addLabeledLineEdit("Wiggle clipping", "1.3", 1, this, slot);
    p.m_btnApply = group->addCheckBox("Apply", 1, 2, this, slot);
    p.m_chkFillPositive = group->addCheckBox("Fill positive", 2, 0, this, slot);
    p.m_chkFillPositive->setChecked(true);
    p.m_colorPositive = new ColorPicker(QColor(0, 0, 0));
    group->addWidget(p.m_colorPositive, 2, 1);
    p.m_chkFillNegative = group->addCheckBox("Fill negative", 3, 0, this, slot);
    p.m_colorNegative = new ColorPicker(QColor(255, 0, 0));
    group->addWidget(p.m_colorNegative, 3, 1);
    connect(p.m_colorPositive, SIGNAL(colorChanged()), this, SLOT(handle_wiggle_options()));
    connect(p.m_colorNegative, SIGNAL(colorChanged()), this, SLOT(handle_wiggle_options()));
    p.m_leMinTraceSpacing = group->addLabeledLineEdit("Minimum trace spacing (pixel)", "3", 4, this, slot);
    p.m_chkTraceScaling = group->addCheckBox("Individual trace scaling", 5, 1, this, slot);
    p.m_chkTraceScaling->setChecked(true);
    p.m_chkColorScale = group->addCheckBox("Draw using color scale", 6, 1, this, slot);
    p.m_cbHeaderPlots = group->addLabeledComboBox("Header plot count", 7);
    // With "None" first, the index of an entry equals the number of plots it stands for: index 2
    // is the entry "2".
    p.m_cbHeaderPlots->addItem("None");
    for (int i = 1; i <= p.m_maxHeaderPlots; ++i) p.m_cbHeaderPlots->addItem(QString::number(i));
    p.m_cbHeaderPlots->setEnabled(false);
    Tools_Qt::adjustFontSize(group, -1, true);
    display->addStretch(10);
    display->setMinimumWidth(200);
    tabs->addTab(display, "Display");

    // "Pick"
    p.m_pickDisplay = new PickDisplayWidget(horizonNames(), true, false);
    p.m_pickDisplay->turnAllOn();
    connect(p.m_pickDisplay, SIGNAL(changed()), this, SLOT(handle_wiggle_options()));
    p.m_pickDisplay->setMinimumWidth(200);
    Tools_Qt::adjustFontSize(p.m_pickDisplay, -1, true);
    tabs->addTab(p.m_pickDisplay, "Pick");

    // "Picker"
    auto* picker = new GridLayoutWidget(0, 0);
    QStringList horizons;
    for (const auto& n : horizonNames()) horizons << QString::fromStdString(n);
    p.m_cbHorizon = picker->addLabeledComboStringListItems("Pick this horizon", 0, horizons);
    p.m_cbEvent = picker->addLabeledComboBox("Pick this event", 1);
    p.m_cbEvent->addItems({"Peak", "Trough"});
    // The fields of this tab are given no slot, so editing them sends no message, unlike the
    // options of the Display tab.
    p.m_leMaxShift = picker->addLabeledLineEdit("Maximum track shift (ms)", "3", 2);
    p.m_leMinCorrelation = picker->addLabeledLineEdit("Track minimum correlation", "0.98", 3);
    p.m_leCorrWindow = picker->addLabeledLineEdit("Correlation window (ms)", "240", 4);
    p.m_leSeedRadius = picker->addLabeledLineEdit("Seed pick search radius (bins)", "20", 5);
    p.m_leDeleteRadius = picker->addLabeledLineEdit("Pick deletion radius (F key)", "5", 6);
    picker->m_layout->setRowStretch(7, 10);
    tabs->addTab(picker, "Picker");

    // "Keys"
    auto* keys = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* keyBox = keys->addGridLayoutGroupBox("Horizon picking hot keys", 0, 3, 3);
    // These rows are text only and bind no key. When a key changes in a display, its row has to be
    // changed here by hand.
    const char* rows[][2] = {{"Space bar", "Next inline/crossline"},
                             {"S", "Add seed pick"},
                             {"X", "Delete all picks"},
                             {"A", "Add seed pick - polygon limit"},
                             {"Z", "Delete picks - polygon limit"},
                             {"D", "Delete single pick"},
                             {"F", "Delete picks using radius"},
                             {"N", "Navigate to grid"},
                             {"Escape", "Stack toggle"},
                             {"Down/Left", "Prior inline/crossline"},
                             {"Up/Right", "Next inline/crossline"}};
    // The bound must match the number of rows above. Rows 0 to 7, from the space bar to N, are
    // written in blue, and the last three, Escape and the arrow keys, in red.
    for (int r = 0; r < 11; ++r) {
        ColorLabel* meaning = keyBox->addLabeledValue(rows[r][0], "", r);
        if (r < 8) label_setText_blue(meaning, rows[r][1]);
        else label_setText_red(meaning, rows[r][1]);
    }
    keys->addStretch(10);
    tabs->addTab(keys, "Keys");
    return panel;
}

void SegyVolumeCompareWidget::save() { m_project->saveLandedIn(this, m_project->save(m_project->m_folder)); }

void SegyVolumeCompareWidget::save_horizons()
{
    QElapsedTimer timer;
    timer.start();
    m_project->saveLandedIn(this, m_project->saveHorizons(m_project->m_folder));
    // Nanoseconds divided by 1000 give microseconds: 2500000 ns prints as 2500. The time includes
    // saveLandedIn() as well as the writing.
    std::cout << "SegyVolumeCompareWidget::save_horizons()" << ", microsec = " << timer.nsecsElapsed() / 1000
              << std::endl;
}

void SegyVolumeCompareWidget::open()
{
    // Loads again from the folder the project already has. The question about the CDP gathers can
    // follow at once here, while the constructor has to put it off.
    m_project->load(m_project->m_folder);
    Q_EMIT m_project->message(4);
    if (m_project->offerCdpRescan(this)) cdpGathersRetaken();
}

void SegyVolumeCompareWidget::cdpGathersRetaken()
{
    // Runs after offerCdpRescan() has returned true. It uses m_basemap with no null test, so it
    // must not be reached after a refused start.
    Q_EMIT m_project->message(4);
    update_gui();
    m_basemap->reload_combo_volume();
}

void SegyVolumeCompareWidget::update_gui()
{
    // After a refused start the list and the labels below were never made.
    if (m_startRefused) return;
    m_volumeList->clear();
    // Entries are used with no null test, so a null pointer must never be put into m_segyFiles.
    for (const auto& segy : m_project->m_segyFiles)
        m_volumeList->addItem(QString::fromStdString(path_last_component(segy->path().text())));
    const auto& cmps = m_project->m_cmpGathers;
    if (!cmps || !cmps->isValid()) {
        label_setText_red(m_lblCdpSegy, "No valid CDP gathers");
        label_setText_red(m_lblCdpDictionary, "No valid CDP gathers");
    } else {
        // Valid gathers may still come without a file or dictionary object; the label then shows
        // an empty name. Otherwise just the last part of the path is shown.
        label_setText_blue(m_lblCdpSegy, QString::fromStdString(path_last_component(cmps->segy ? cmps->segy->path().text() : "")));
        label_setText_blue(m_lblCdpDictionary,
                           QString::fromStdString(path_last_component(cmps->dictionary ? cmps->dictionary->fileName().text() : "")));
    }
    update_memory();
}

int64_t SegyVolumeCompareWidget::memory_bytes() const
{
    // Adds up each volume's own grid and all its attributes, passing over null ones. The project
    // grid and the CDP gathers are not part of the sum.
    int64_t bytes = 0;
    for (const auto& volume : m_project->m_volumes) {
        if (!volume) continue;
        if (volume->m_grid) bytes += volume->m_grid->memory_size();
        for (const auto& [name, attribute] : volume->m_volumes)
            if (attribute) bytes += attribute->memory_bytes();
    }
    return bytes;
}

double SegyVolumeCompareWidget::area(bool meters) const
{
    // The result is the largest area of a single volume, not the total, since the stacks of a
    // project share one grid and may cover the same ground.
    double largest = 0.0;
    for (const auto& volume : m_project->m_volumes) {
        if (!volume || !volume->m_grid) continue;
        int64_t traces = 0;
        // Attributes of one volume may differ in trace count; the largest count stands for the
        // volume.
        for (const auto& [name, attribute] : volume->m_volumes)
            if (attribute) traces = std::max<int64_t>(traces, attribute->trace_count());
        const double a = volume->m_grid->binSizeInline() * volume->m_grid->binSizeCrossline() * traces;
        // Bin size times trace count, taken in the chosen unit without converting the grid. Bins
        // of 25 by 25 metres and 40000 traces give 25000000 square metres, or 25 square km. For
        // feet the divisor is 5280 * 5280, the square feet in a square mile.
        largest = std::max(largest, meters ? a * 0.000001 : a / 27878400.0);
    }
    // Cuts to two decimals instead of rounding: 12.349 becomes 12.34.
    return std::trunc(largest * 100.0) / 100.0;
}

void SegyVolumeCompareWidget::update_memory()
{
    if (m_startRefused) return;
    label_setText_blue(m_lblMemory, QString::fromStdString(int_to_text_grouped(memory_bytes())));
    // The unit only selects the factor and the label text, so switching it changes the area shown
    // and nothing in the project.
    const bool meters = m_rbMeters->isChecked();
    label_setText_blue(m_lblArea, QString::asprintf("%f", area(meters)) + (meters ? " square km" : " square miles"));
}

void SegyVolumeCompareWidget::handle_wiggle_options()
{
    if (m_updating) return;
    // One message serves all the options. It does not say which one changed, so a receiver has to
    // read the option widgets again from the shared data.
    Q_EMIT m_project->message(5);
}

void SegyVolumeCompareWidget::handle_center_tabs(int)
{
    if (m_updating) return;
    QWidget* current = m_centerTabs->currentWidget();
    // Only the tab just shown is laid out, the others when their turn comes. The power and
    // correlation tabs match neither cast and are left alone.
    if (auto* toggle = qobject_cast<SVCW_ProfileToggleWidget*>(current)) toggle->force_layout();
    else if (auto* side = qobject_cast<SVCW_ProfileSideBySideWidget*>(current)) side->force_layout();
}

void SegyVolumeCompareWidget::handle_message(int) {}

// Tries a new grid against the project grid and returns 0 when it became the project grid, 1 when
// it fits as it is, 2 when the project grid was enlarged for it, and -1 when the geometry differs.
// All results but -1 accept the grid, and 0 and 2 have already changed the project, so call it
// after the other checks of a file.
int SegyVolumeCompareWidget::accept_grid(const std::shared_ptr<Grid3D>& grid)
{
    if (!m_project->m_grid || !m_project->m_grid->m_valid) {
        // A copy, so that a later expand() of the project grid does not alter the grid of the
        // volume it came from.
        m_project->m_grid = Grid3D::clone(grid);
        return 0;
    }
    // Tested before expand(), which changes the project grid, so a grid that does not match leaves
    // it untouched.
    if (!m_project->m_grid->same_geometry(grid)) return -1;
    return m_project->m_grid->expand(grid) ? 2 : 1;
}

void SegyVolumeCompareWidget::imported()
{
    // Puts every volume back to its "Data" attribute, the older ones as well as those just added.
    // The entries are used with no null test.
    for (const auto& volume : m_project->m_volumes) {
        volume->m_currentVolumeName = "Data";
        volume->m_currentVolume = volume->volume("Data");
    }
    // Shares the object instead of copying it, so the overlay also sees later expansions. It has
    // to be set again whenever m_grid is replaced by another object.
    m_project->m_overlay->m_grid = m_project->m_grid;
    m_project->saveLandedIn(this, m_project->save(m_project->m_folder));
    update_gui();
    Q_EMIT m_project->message(4);
}

void SegyVolumeCompareWidget::scan_segy()
{
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid segyFile(panel, 0, "SEGY file", true);
    FileSelectorWidget_Grid dictionaryFile(panel, 1, "Dictionary file", true);
    WidgetDialog dialog(this, "Import stack segy", panel, true);
    dialog.exec();
    // The return value of exec() is not used; m_accepted tells whether the user confirmed.
    if (!dialog.m_accepted) return;
    const RootPath path = VelmoraAppData::root_path_of(segyFile.text().toStdString());
    const RootPath dictionaryPath = VelmoraAppData::root_path_of(dictionaryFile.text().toStdString());
    auto segy = std::make_shared<Segy>();
    // A SEG-Y file starts with 3200 bytes of text header and 400 bytes of binary header, so one of
    // 3600 bytes or less holds no trace. It is not opened and is left to the test below.
    if (VelmoraFileSystem::instance().file_size(path) > 3600) segy->setFileName(path, false);
    if (!segy->valid() || segy->traceCount() < 1) {
        AskUser::instance().critical(this, "Cannot import stack", "Not a valid SEGY file");
        return;
    }
    auto dictionary = std::make_shared<SegyDictionary>();
    if (!dictionary->readFile(dictionaryPath) || !dictionary->isStack()) {
        AskUser::instance().critical(this, "Cannot import stack", "Dictionary must define CdpX,CdpY,Inline,Crossline");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto volume = SimpleVolume::create_from_segy(path, dictionaryPath);
    // Restored before any of the boxes below can open, so the user does not answer them under a
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!volume || !volume->m_grid) {
        AskUser::instance().critical(this, "Cannot import stack", "Not a valid SEGY file");
        return;
    }
    // The grid is the last check because accepting it can change the project; a file refused above
    // leaves the project as it was.
    switch (accept_grid(volume->m_grid)) {
    case 0:
        AskUser::instance().message(this, "Stack imported", "Grid extracted from stack file will be used as project grid");
        break;
    case -1: AskUser::instance().critical(this, "Cannot import stack", "Grid does not match existing grid"); return;
    case 2:
        AskUser::instance().message(this, "Project grid expanded",
                                    "Current project grid expanded to accomodate new stack grid");
        break;
    default: break;
    }
    // The entries at one index of these four lists belong to the same stack, so they have to be
    // added and removed together.
    m_project->m_volumeEnabled.push_back(true);
    m_project->m_segyFiles.push_back(segy);
    m_project->m_dictionaries.push_back(dictionary);
    m_project->m_volumes.push_back(volume);
    imported();
}

// Imports many stacks with one dictionary, which is checked first because no file can be read
// without it. A file that fails is reported with its path and skipped, and the others go on. When
// the project has no grid yet, the first accepted file sets it, so the order of the files can
// decide which later ones match.
void SegyVolumeCompareWidget::import_stacks(const std::vector<std::string>& files, const std::string& dictionaryFile)
{
    std::cout << "SegyVolumeCompareWidget::scan_segy_multi " << std::endl;
    const RootPath dictionaryPath = VelmoraAppData::root_path_of(dictionaryFile);
    auto dictionary = std::make_shared<SegyDictionary>();
    if (!dictionary->readFile(dictionaryPath) || !dictionary->isStack()) {
        AskUser::instance().critical(this, "Cannot import stack", "Dictionary must define CdpX,CdpY,Inline,Crossline");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const auto& path : files) {
        const QString title = QString::fromStdString("Cannot import stack " + path);
        auto segy = std::make_shared<Segy>();
        const RootPath at = VelmoraAppData::root_path_of(path);
        if (VelmoraFileSystem::instance().file_size(at) > 3600) segy->setFileName(at, false);
        if (!segy->valid() || segy->traceCount() < 1) {
            AskUser::instance().critical(this, title, "Not a valid SEGY file");
            continue;
        }
        auto volume = SimpleVolume::create_from_segy(at, dictionaryPath);
        if (!volume || !volume->m_grid) {
            AskUser::instance().critical(this, title, "Not a valid SEGY file");
            continue;
        }
        // Only a mismatch is told here. A grid that was taken over or enlarged passes without the
        // message scan_segy() shows, so a long list does not stop at each file.
        if (accept_grid(volume->m_grid) < 0) {
            AskUser::instance().critical(this, title, "Grid does not match existing grid");
            continue;
        }
        m_project->m_volumeEnabled.push_back(true);
        m_project->m_segyFiles.push_back(segy);
        // All the stacks of one call share this one dictionary object, so a change made through
        // one entry shows in all of them.
        m_project->m_dictionaries.push_back(dictionary);
        m_project->m_volumes.push_back(volume);
    }
    QApplication::restoreOverrideCursor();
    // Called once after the loop, so the whole batch costs a single save and a single message.
    imported();
}

void SegyVolumeCompareWidget::scan_segy_multi()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* list = new MultiFileSelectionWidget("SEGY files");
    panel->addWidget(list, 10);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    FileSelectorWidget_Grid dictionaryFile(grid, 0, "Dictionary file", true);
    WidgetDialog dialog(this, "Import stack segy files", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The choices are read while the dialog that was given their panel still exists.
    import_stacks(list->selectedFiles(), dictionaryFile.text().toStdString());
}

void SegyVolumeCompareWidget::import_cdp(const RootPath& segyFile, const RootPath& dictionary)
{
    // Noted before the scan, since it decides both what the scan is given and how its grid is
    // treated afterwards.
    const bool defined = m_project->m_grid && m_project->m_grid->m_valid;
    // A reference to the project's own pointer, so the assignments below replace the gathers held
    // by the project.
    auto& cmps = m_project->m_cmpGathers;
    if (!cmps) cmps = std::make_shared<SegyCmpManager_NoGeometry>();
    // With a project grid the gathers are tied to it, and offGridTraces tells below whether they
    // fit. Without one, null is passed and the project grid is taken from the gathers afterwards.
    cmps->scan(defined ? m_project->m_grid : nullptr, segyFile, dictionary);
    if (!cmps->refusal.empty()) {
        AskUser::instance().critical(this, "Cannot use CDP gathers", QString::fromStdString(cmps->refusal));
        // A refused scan may have changed the manager, so the labels are brought up to date, but
        // nothing is saved.
        update_gui();
        return;
    }
    if (!defined) {
        m_project->m_grid = Grid3D::clone(cmps->grid);
        AskUser::instance().message(this, "CDP gathers imported", "Grid extracted from cdp file will be used as project grid");
    } else if (cmps->offGridTraces == 0) {
        if (cmps->grid && !m_project->m_grid->same_geometry(cmps->grid)) VELMORA_REPORT("Logic error 1");
        if (cmps->grid && m_project->m_grid->expand(cmps->grid))
            AskUser::instance().message(this, "Project grid expanded",
                                        "Current project grid expanded to accomodate CDP grid");
    } else {
        AskUser::instance().critical(this, "Cannot use CDP gathers", "Grid used by gathers does not match current grid");
        // Puts a new manager in place of the gathers that do not fit, so they are neither kept in
        // use nor written by the save below.
        cmps = std::make_shared<SegyCmpManager_NoGeometry>();
    }
    // Set after the branches, because the first of them may have replaced the project grid by a
    // new object.
    m_project->m_overlay->m_grid = m_project->m_grid;
    m_project->saveLandedIn(this, m_project->save(m_project->m_folder));
    update_gui();
    m_basemap->reload_combo_volume();
}

void SegyVolumeCompareWidget::scan_cdp_segy()
{
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid segyFile(panel, 0, "SEGY file", true);
    FileSelectorWidget_Grid dictionaryFile(panel, 1, "Dictionary file", true);
    WidgetDialog dialog(this, "Import CDP gathers", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    import_cdp(VelmoraAppData::root_path_of(segyFile.text().toStdString()),
               VelmoraAppData::root_path_of(dictionaryFile.text().toStdString()));
}

void SegyVolumeCompareWidget::show_panel(QWidget* panel, const QString& title)
{
    auto* window = new QMainWindow(nullptr);
    // The window has no parent, so this attribute is what frees it: closing it deletes the window
    // and, with it, the panel it owns as central widget.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setStyleSheet(kSplitterStyle);
    panel->setMinimumSize(900, 700);
    window->setCentralWidget(panel);
    window->setWindowTitle(title);
    Tools_Qt::showOver(window, this);
}

void SegyVolumeCompareWidget::new_velpicker()
{
    // Keeps to one picker at a time. An open one is found by the type of its central widget, not
    // by its title, and is brought to the front even when the gathers are no longer valid; the
    // test for gathers applies only to a new one.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(w);
        if (window && qobject_cast<SVCW_VelocityPickerWidget*>(window->centralWidget())) {
            window->show();
            window->activateWindow();
            std::cout << "SegyVolumeCompareWidget::new_velpicker() open old" << std::endl;
            return;
        }
    }
    if (m_project->m_cmpGathers && m_project->m_cmpGathers->isValid()) {
        std::cout << "SegyVolumeCompareWidget::new_velpicker() open new" << std::endl;
        show_panel(new SVCW_VelocityPickerWidget(m_project),
                   QString::fromStdString("Velmora velocity picker - project " + m_project->m_name));
        return;
    }
    AskUser::instance().critical(this, "Cannot open velocity picker", "Need to import CDP gathers first");
}

void SegyVolumeCompareWidget::new_veltimeslice()
{
    // window() is the top-level window around this widget, so the new panel carries the same
    // title. The three functions below do likewise.
    show_panel(new SVCW_VelocityTimeSliceWidget(m_project, 3), window()->windowTitle());
}
void SegyVolumeCompareWidget::new_timeslice() { show_panel(new SVCW_TimeSliceWidget(m_project), window()->windowTitle()); }
void SegyVolumeCompareWidget::new_pickdisplay() { show_panel(new SVCW_PickWidget(m_project), window()->windowTitle()); }
void SegyVolumeCompareWidget::new_basemap() { show_panel(new SVCW_BasemapWidget(m_project), window()->windowTitle()); }

}  // namespace Tarnwick
