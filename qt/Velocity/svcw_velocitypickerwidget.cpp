/*
 * Builds the velocity picker panel and keeps its options, map, gather and three columns in step.
 * Option fields are read into the shared state, load_gather fetches and conditions the gather at
 * the current location, and the columns then compute from that state. Map clicks and keys choose
 * the location through select_location, which ends in load_gather. Changes of version or picks go
 * out as project messages, and handle_message turns them into reloads. While m_updating is set,
 * most slots return at once, so fields and lists can be filled without starting work.
 */
#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/pr_vic.h"
#include "qt/Velocity/svcw_aip_slicewidget.h"
#include "qt/Velocity/svcw_veletapickwidget.h"
#include "qt/Velocity/svcw_velocityprofilewidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Velocity/svcw_velocitypickerwidget";

// The nearest multiple of the spacing: a bin of [k s - s/2, k s + s/2) goes
// to k s, for negative bins too.
int32_t snapped(int32_t bin, int32_t spacing)
{
    // With spacing 48, h is 24: bin 71 has remainder 95 % 48 = 47 and gives 71 + 24 - 47 = 48,
    // while bin 72 has remainder 0 and gives 96. The spacing must be above zero; select_location
    // clamps it to 1 .. 1000.
    const int32_t h = spacing / 2;
    int32_t r = (bin + h) % spacing;
    // The C++ remainder takes the sign of the dividend. For bin -30 and spacing 48 it is -6,
    // raised here to 42, so the result is -30 + 24 - 42 = -48; without this step it would be 0.
    if (r < 0) r += spacing;
    return bin + h - r;
}

QPushButton* menuButton(BoxLayoutWidget* row, const QString& text, QMenu** menu)
{
    QPushButton* button = row->addPushButton(text, 0);
    *menu = new QMenu(button);
    // A button does not take ownership of the menu set on it, so the menu is made a child of the
    // button and is deleted with it.
    button->setMenu(*menu);
    return button;
}

}  // namespace

SVCW_VelocityPickerWidget::SVCW_VelocityPickerWidget(std::shared_ptr<SVCW_SharedData> project)
    : QSplitter(Qt::Horizontal),
      m_project(std::move(project)),
      m_state(std::make_shared<SVCW_VelocitySharedData>()),
      m_mapLeftClick(std::make_shared<MouseClickUIH>()),
      m_mapMouseMove(std::make_shared<MouseMoveUIH>()),
      m_mapKeyClick(std::make_shared<KeyClickUIH>())
{
    setObjectName("SVCW_VelocityPickerWidget");
    // Filling combos and checking buttons below can call the slots, which use the basemap, the
    // columns and fields that are not created yet. The flag turns those calls into no-ops until
    // the whole panel stands.
    m_updating = true;
    // This key names the grid values that reload_map writes its time slice to and then draws from.
    m_panelNumber = m_project->nextPanelKey();

    // Left: the options over the map tabs.
    auto* left = new QSplitter(Qt::Vertical);
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* versionRow = options->addHBoxLayoutWidget(0, 0, 3);
    versionRow->addLabel("Active version", 0);
    m_cbVersion = versionRow->addComboStringList(10, this, SLOT(handle_vel_combo()));
    versionRow->addPushButton("New", 0, this, SLOT(new_vel_version()));
    m_optionTabs = new QTabWidget;
    options->addWidget(m_optionTabs, 10);
    m_optionTabs->addTab(build_semblance_tab(), "Semblance");
    // The display controls are held by the shared project, so a panel builds them only when the
    // project has none. Otherwise it waits for the present ones to be destroyed and then offers to
    // take their place.
    if (!m_project->hasDisplayControls()) m_optionTabs->addTab(build_display_tab(), "Display");
    else watch_display_controls();
    m_velEta = new SVCW_VelEtaPickWidget(m_project, m_state);
    m_optionTabs->addTab(m_velEta, "V-ETA");
    m_optionTabs->addTab(build_picker_tab(), "Picker");
    m_optionTabs->addTab(build_auto_tab(), "Auto");
    m_optionTabs->addTab(build_export_tab(), "Export");
    m_optionTabs->addTab(build_horizon_tab(), "Horizon");
    Tools_Qt::adjustFontSize(options, -1, true);
    // The options scroll on a small screen; the map keeps its share.
    left->addWidget(Tools_Qt::scrollable(options));

    m_mapTabs = new QTabWidget;
    m_mapTabs->addTab(build_map_tab(), "Basemap");
    auto* headers = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_state->m_track_trace_headers = headers->addCheckBox("Track trace headers", 0);
    headers->addWidget(m_state->m_trace_header_view, 10);
    m_mapTabs->addTab(headers, "Trace headers");
    left->addWidget(m_mapTabs);
    left->setStretchFactor(0, 0);
    left->setStretchFactor(1, 10);
    addWidget(left);

    // Right: the three columns, the volume viewer and the debugger.
    m_rightTabs = new QTabWidget;
    m_plots = new Painter_VerticalWidgets(3, 80, false);
    // The full range and the visible range start equal, so the columns open unzoomed. load_gather
    // sets both again when a gather covers other times.
    m_plots->m_fullMin = m_plots->m_rangeMin = m_state->m_time_min;
    m_plots->m_fullMax = m_plots->m_rangeMax = m_state->m_time_max;
    m_plots->m_rangeSet = true;
    m_plots->m_columnScaleMethod = 2;
    m_plots->m_viewport2D->setScaleMethod(2);
    for (int i = 0; i < 3; ++i) m_plots->widget(i)->m_viewport2D->setScaleMethod(2);
    for (int i = 0; i < 3; ++i) {
        auto colours = m_plots->widget(i)->m_colorBar->m_colorArray;
        // Column 0, which shows the gather, gets a scale with white in the middle, between red and
        // blue; the other two run from white through grey and red to yellow.
        if (i == 0) colours->setThreeColors(91, QColor(255, 0, 0), QColor(255, 255, 255), QColor(0, 0, 255));
        else
            colours->setFourColors(91, QColor(255, 255, 255), QColor(192, 192, 192), QColor(255, 0, 0),
                                   QColor(255, 255, 0));
        m_columns.push_back(std::make_shared<SVCW_VelocityPickerWidget_Column>(i, m_project, m_state, m_plots));
        // The back pointer is set only after the column is constructed, so the column's
        // constructor cannot use the panel.
        m_columns.back()->m_panel = this;
    }
    connect(m_plots, SIGNAL(firstWidgetPainted()), this, SLOT(handleFirstWidgetPainted()));
    m_rightTabs->addTab(m_plots, "Picker");
    m_profile = new SVCW_VelocityProfileWidget(m_project);
    m_rightTabs->addTab(m_profile, "Volume viewer");
    m_aip = new SVCW_AIP_SliceWidget(m_project, m_state);
    m_rightTabs->addTab(m_aip, "AIP debugger");
    addWidget(m_rightTabs);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // These connections are made once and belong to the handler objects. reload_map may therefore
    // take the handlers off the basemap and add them again without connecting anew.
    connect(m_mapLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    connect(m_project.get(), SIGNAL(message(int)), this, SLOT(handle_message(int)));

    // The versions of the project's folder, "Default" among them.
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_project->m_pickVersionFolder, "", names);
    QStringList versions;
    for (const auto& n : names) versions << QString::fromStdString(n);
    // A folder that holds no version yet still yields one entry, so the selection below has
    // something to find.
    if (!versions.contains("Default")) versions.prepend("Default");
    m_cbVersion->setStrings(versions);
    m_cbVersion->selectText("Default");
    // The combo's slot does nothing while m_updating is set, so selecting the text alone would
    // leave the project without the matching version. It is selected here directly.
    m_project->selectPickVersion("Default");

    // The flag must fall before the loads that follow: reload_map, reload_combo_volume and
    // load_gather would all return at once if it were still set.
    m_updating = false;
    get_semblance_options();
    reload_map();
    reload_combo_volume();
    load_gather();
}

SVCW_VelocityPickerWidget::~SVCW_VelocityPickerWidget() = default;

// ---------------------------------------------------------------------------
// Option tabs
// ---------------------------------------------------------------------------

QWidget* SVCW_VelocityPickerWidget::build_semblance_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* buttons = tab->addHBoxLayoutWidget(0, 0, 3);
    QMenu* clear = nullptr;
    QMenu* import = nullptr;
    QMenu* exportMenu = nullptr;
    menuButton(buttons, "Clear", &clear);
    menuButton(buttons, "Import", &import);
    menuButton(buttons, "Export", &exportMenu);
    buttons->addPushButton("Save", 0, this, SLOT(vel_save()));
    buttons->addPushButton("Stack", 0, this, SLOT(stack()));
    Tools_Qt::addAction(clear, "Remove all unpicked locations", this, SLOT(clear_empty()));
    Tools_Qt::addAction(clear, "Remove all locations", this, SLOT(clear_all()));
    Tools_Qt::addAction(clear, "Remove all Velocity picks", this, SLOT(clear_vel()));
    Tools_Qt::addAction(clear, "Remove all Eta picks", this, SLOT(clear_eta()));
    Tools_Qt::addAction(clear, "Remove all Max offset (mute) picks", this, SLOT(clear_maxoff()));
    Tools_Qt::addAction(import, "Echos format: Velocity", this, SLOT(import_echos_velocity()));
    Tools_Qt::addAction(import, "Echos format: Eta", this, SLOT(import_echos_eta()));
    Tools_Qt::addAction(import, "Echos format: Max offset (mute)", this, SLOT(import_echos_maxoff()));
    Tools_Qt::addAction(import, "SEGY file: Velocity", this, SLOT(import_segy_velocity()));
    Tools_Qt::addAction(import, "SEGY file: Eta", this, SLOT(import_segy_eta()));
    Tools_Qt::addAction(import, "SEGY file: Max offset (mute)", this, SLOT(import_segy_maxoff()));
    Tools_Qt::addAction(exportMenu, "Echos format (Inline/Crossline): Velocity", this, SLOT(export_echos_velocity()));
    Tools_Qt::addAction(exportMenu, "Echos format (Inline/Crossline): Eta", this, SLOT(export_echos_eta()));
    Tools_Qt::addAction(exportMenu, "Echos format (Inline/Crossline): Max offset (mute)", this,
                        SLOT(export_echos_maxoff()));
    exportMenu->addSeparator();
    Tools_Qt::addAction(exportMenu, "Echos format (X/Y): Velocity", this, SLOT(export_echos_velocity_xy()));
    Tools_Qt::addAction(exportMenu, "Echos format (X/Y): Eta", this, SLOT(export_echos_eta_xy()));
    Tools_Qt::addAction(exportMenu, "Echos format (X/Y): Max offset (mute)", this, SLOT(export_echos_maxoff_xy()));

    auto* g = tab->addGridLayoutWidget(0, 0, 3);
    // Fields that decide which traces the gather holds, or how they are scaled, go to load_gather,
    // which fetches it again. The others go to recompute_semblance, which works on the gather
    // already loaded and is the cheaper path.
    const char* load = SLOT(load_gather());
    const char* recompute = SLOT(recompute_semblance());
    g->addLabel("Shared semblance options", 0, 0);
    m_leInlineBins = g->addLabeledLineEdit("Inline bin count", "1", 1, this, load);
    m_leCrosslineBins = g->addLabeledLineEdit("Crossline bin count", "1", 2, this, load);
    m_leAgc = g->addLabeledLineEdit("AGC (millisec)", "200", 3, this, load);
    g->addLabel("Mute method", 4, 0);
    auto* mute = new BoxLayoutWidget(new QHBoxLayout, 0, 3);
    m_rbStretchMute = mute->addRadioButton("Stretch mute", 0, this, recompute);
    m_rbUserOffsets = mute->addRadioButton("User offset picks", 0, this, recompute);
    m_rbStretchMute->setChecked(true);
    g->addWidget(mute, 4, 1);
    // get_semblance_options decodes the choice by its position, so the order of these items must
    // match the index tests there; a new entry belongs at the end or needs those tests changed.
    m_cbMethod = g->addLabeledComboStringListItems("Semblance computation method", 5,
                                                   {"Standard semblance", "xcorr semblance", "Simple +/- count",
                                                    "AB semblance", "AB semblance (show A)", "AB semblance (show B)"},
                                                   this, recompute);
    m_leStretchMute = g->addLabeledLineEdit("Stretch mute (percent)", "30", 6, this, recompute);
    m_leOffsetMin = g->addLabeledLineEdit("Minimum offset", "0", 7, this, load);
    m_leOffsetMax = g->addLabeledLineEdit("Maximum offset", "20000", 8, this, load);
    m_chkOffsetWeight = g->addCheckBox("Experimental offset weight", 9, 1, this, recompute);
    g->addLabel("Velocity semblance options", 10, 0);
    m_leVelMin = g->addLabeledLineEdit("Minimum velocity", "1000", 11, this, recompute);
    m_leVelMax = g->addLabeledLineEdit("Maximum velocity", "20000", 12, this, recompute);
    m_leVelCount = g->addLabeledLineEdit("Number of velocities", "160", 13, this, recompute);
    m_leVelWindow = g->addLabeledLineEdit("Velocity window (samples)", "17", 14, this, recompute);
    m_leVelMinOffsetPercent = g->addLabeledLineEdit("Minimum offset (percent)", "0.0", 15, this, recompute);
    g->addLabel("Eta semblance options", 16, 0);
    m_leEtaMin = g->addLabeledLineEdit("Minimum eta", "-0.3", 17, this, recompute);
    m_leEtaMax = g->addLabeledLineEdit("Maximum eta", "0.3", 18, this, recompute);
    m_leEtaCount = g->addLabeledLineEdit("Number of eta", "150", 19, this, recompute);
    m_leEtaWindow = g->addLabeledLineEdit("Eta window (samples)", "15", 20, this, recompute);
    m_leEtaMinOffsetPercent = g->addLabeledLineEdit("Minimum offset (percent)", "0.0", 21, this, recompute);
    // The semblance display reads these fields clamped; the stretch mute,
    // also what the batch picker and the stack are started with, is read
    // everywhere as its check reads it, and refused outside its range.
    checkNumberOnAccept(m_leStretchMute, QStringLiteral("Stretch mute (percent)"), 1, 99);
    tab->addStretch(10);
    return tab;
}

// Call this only while the controls exist: the overlap edit stands for the whole set and must not
// be null. With this panel as the receiver, Qt drops the connection when the panel is destroyed
// first.
void SVCW_VelocityPickerWidget::watch_display_controls()
{
    // Queued: the controls' guarded pointers are cleared only once their
    // destruction is complete.
    connect(m_project->m_leWiggleOverlap, &QObject::destroyed, this,
            &SVCW_VelocityPickerWidget::handle_display_controls_gone, Qt::QueuedConnection);
}

void SVCW_VelocityPickerWidget::handle_display_controls_gone()
{
    // A panel that already built its Display tab must not insert a second one.
    if (m_displayTab) return;
    // Another panel may have made new ones meanwhile.
    if (m_project->hasDisplayControls()) {
        // When several panels wait for the same controls, the first to be called builds new ones.
        // The others arrive here and watch those instead, so the handover can be repeated as
        // panels close.
        watch_display_controls();
        return;
    }
    // Index 1 puts the tab right after Semblance, where the constructor would have placed it.
    m_optionTabs->insertTab(1, build_display_tab(), "Display");
    // The gather column was last drawn with the settings of the destroyed controls, so it is
    // computed again with the starting values of the new ones.
    handle_wiggle_options();
}

QWidget* SVCW_VelocityPickerWidget::build_display_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    // Besides holding the tab, this pointer marks the panel as the one that built the controls,
    // which handle_display_controls_gone tests.
    m_displayTab = tab;
    auto* group = tab->addGridLayoutGroupBox("Wiggle display", 0, 3, 3);
    const char* slot = SLOT(handle_wiggle_options());
    // The pointers go into the shared project, while the widgets live in this panel's tab. Their
    // destruction with this tab is what the other panels watch for.
    SVCW_SharedData& p = *m_project;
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
    p.m_chkTraceScaling = group->addCheckBox("Individual trace scaling", 5, 0, this, slot);
    p.m_chkTraceScaling->setChecked(true);
    p.m_chkColorScale = group->addCheckBox("Draw using color scale", 6, 0, this, slot);
    p.m_cbHeaderPlots = group->addLabeledComboBox("Header plot count", 7, this, SLOT(handle_wiggle_options()));
    p.m_cbHeaderPlots->addItem("None");
    // "None" takes index 0, so the combo's index equals the number of header plots: index 2 is the
    // entry "2".
    for (int i = 1; i <= p.m_maxHeaderPlots; ++i) p.m_cbHeaderPlots->addItem(QString::number(i));
    p.m_cbHeaderPlots->setCurrentIndex(0);
    p.m_cbHeaderPlots->setEnabled(false);
    Tools_Qt::adjustFontSize(group, -1, true);
    tab->addSpacing(10);
    std::vector<std::string> picks;
    for (int n = 1; n <= SVCW_SharedData::kHorizonCount; ++n) picks.push_back("Pick_" + std::to_string(n) + "_Value");
    p.m_pickDisplay = new PickDisplayWidget(picks, true, false);
    p.m_pickDisplay->turnAllOn();
    connect(p.m_pickDisplay, SIGNAL(changed()), this, SLOT(handle_wiggle_options()));
    tab->addWidget(p.m_pickDisplay, 10);
    tab->setMinimumWidth(200);
    return tab;
}

QWidget* SVCW_VelocityPickerWidget::build_picker_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* keys = tab->addGridLayoutGroupBox("Semblance picking hot keys / mouse", 0, 3, 3);
    // The table is a legend only and binds no key; a change to a key's handling needs its text
    // changed here as well.
    const char* entries[][2] = {{"Left-click  ", "Add pick"},
                                {"Z", "Select V-Eta time"},
                                {"A", "Add pick"},
                                {"D", "Delete pick"},
                                {"C", "Clear picks"},
                                {"Q", "Auto pick velocity/eta at time"},
                                {"T", "Auto pick velocity/eta (stack power)"},
                                {"Y", "Auto pick velocity/eta (cross corr)"}};
    int row = 0;
    for (const auto& e : entries) label_setText_blue(keys->addLabeledValue(e[0], "", row++), e[1]);
    tab->addSpacing(20);
    auto* g = tab->addGridLayoutWidget(0, 0, 3);
    m_leStackPowerScalar = g->addLabeledLineEdit("Stack power scalar", "1", 0);
    g->addLabel("Shared pick options", 1, 0);
    // The separation, the analysis window and the two check boxes below carry no slot. An edit has
    // no effect until update_picker next copies them into the shared state.
    m_lePickSeparation = g->addLabeledLineEdit("Pick separation, millisec", "60", 2);
    g->addLabel("Automatic eta/velocity options", 3, 0);
    m_leAnalysisWindow = g->addLabeledLineEdit("Analysis window, millisec", "200", 4);
    m_chkOffsetWeighting = g->addCheckBox("Offset weighting", 5, 1);
    m_chkSuperGather = g->addCheckBox("Super gather", 6, 1);
    tab->addStretch(10);
    return tab;
}

QWidget* SVCW_VelocityPickerWidget::build_auto_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* g = tab->addGridLayoutWidget(0, 0, 3);
    m_lePickedTimeInterval = g->addLabeledLineEdit("Picked time interval", "50", 0);
    m_leUpdateLoopCount = g->addLabeledLineEdit("Update loop count", "10", 1);
    m_leXcorrWindow = g->addLabeledLineEdit("Cross-correlation window", "100", 2);
    // Row 3 is skipped, as are rows 8 and 12 further down, to leave gaps between the groups. The
    // row numbers are explicit, so a field added in between must not reuse a taken row.
    m_leEtaUpdateMin = g->addLabeledLineEdit("Minimum update time - eta", "600", 4);
    m_leEtaUpdateMax = g->addLabeledLineEdit("Maximum update time - eta", "2400", 5);
    m_leEtaUpdateIncrement = g->addLabeledLineEdit("Update increment - eta", "0.04", 6);
    m_chkForcePositiveEta = g->addCheckBox("Force positive eta", 7, 1);
    m_leVelUpdateMin = g->addLabeledLineEdit("Minimum update time - vel", "600", 9);
    m_leVelUpdateMax = g->addLabeledLineEdit("Maximum update time - vel", "3000", 10);
    m_leVelUpdateIncrement = g->addLabeledLineEdit("Update increment - vel", "200", 11);
    g->addLabel("Batch picker options", 13, 0);
    m_leBatchName = g->addLabeledLineEdit("New velocity field name", "TODO", 14);
    m_leBatchBinSpacing = g->addLabeledLineEdit("Bin spacing", "24", 15);
    m_leBatchMinFold = g->addLabeledLineEdit("Minimum required fold/bin", "20", 16);
    m_leBatchMaxOffset = g->addLabeledLineEdit("Maximum offset", "16000", 17);
    m_leBatchMinOffset = g->addLabeledLineEdit("Minimum required offset", "10000", 18);
    m_cbBatchSuperGather = g->addLabeledComboBox("Super gather size", 19);
    // Apart from the first entry, the index is one less than the patch width: index 1 is 2 x 2 and
    // index 3 is 4 x 4. Reordering the entries would break that relation.
    m_cbBatchSuperGather->addItems({"Just use single gather", "2 x 2 patch", "3 x 3 patch", "4 x 4 patch"});
    g->addPushButton("Start picker", 20, 1, this, SLOT(batch_picker()));
    // What the batch picker is started with is used as typed or refused on
    // its field; the columns' automatic updates read the same options as
    // the checks do, and never write into them (update_auto_options).
    m_autoTab = tab;
    checkNumberOnAccept(m_lePickedTimeInterval, QStringLiteral("Picked time interval"), 20, 500);
    checkCountOnAccept(m_leUpdateLoopCount, QStringLiteral("Update loop count"), 2, 12);
    checkNumberOnAccept(m_leXcorrWindow, QStringLiteral("Cross-correlation window"), 20, 2000);
    checkNumberOnAccept(m_leEtaUpdateMin, QStringLiteral("Minimum update time - eta"), 0, 40000);
    checkNumberOnAccept(m_leEtaUpdateMax, QStringLiteral("Maximum update time - eta"), 0, 40000);
    checkNumberOnAccept(m_leEtaUpdateIncrement, QStringLiteral("Update increment - eta"), 0.001, 0.1);
    checkNumberOnAccept(m_leVelUpdateMin, QStringLiteral("Minimum update time - vel"), 0, 40000);
    checkNumberOnAccept(m_leVelUpdateMax, QStringLiteral("Maximum update time - vel"), 0, 40000);
    checkNumberOnAccept(m_leVelUpdateIncrement, QStringLiteral("Update increment - vel"), 1, 1000);
    checkCountOnAccept(m_leBatchBinSpacing, QStringLiteral("Bin spacing"), 1, 200);
    checkCountOnAccept(m_leBatchMinFold, QStringLiteral("Minimum required fold/bin"), 5, 200);
    checkCountOnAccept(m_leBatchMaxOffset, QStringLiteral("Maximum offset"), 1, 200000);
    checkCountOnAccept(m_leBatchMinOffset, QStringLiteral("Minimum required offset"), 1, 200000);
    tab->addStretch(10);
    return tab;
}

QWidget* SVCW_VelocityPickerWidget::build_export_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* g = tab->addGridLayoutWidget(0, 0, 3);
    m_leExportDecimation = g->addLabeledLineEdit("Grid decimation (1 means none)", "1", 0);
    m_leExportInterval = g->addLabeledLineEdit("Sample interval (ms)", "20", 1);
    // The selectors start in the project folder.
    const RootPath& folder = m_project->m_folder;
    // Without a valid project folder the field gets the bare file name, so that no child path is
    // formed from an invalid root. The lambda refers to the local folder reference and is used
    // only within this method.
    const auto preset = [&](const char* name) {
        return QString::fromStdString(folder.valid() ? folder.child(name).text() : std::string(name));
    };
    m_leExportEta = g->addLabeledLineEdit("Eta segy file", preset("eta_20ms.sgy"), 2);
    m_leExportVelocity = g->addLabeledLineEdit("Velocity segy file", preset("velocity_20ms.sgy"), 3);
    m_leExportMaxOffset = g->addLabeledLineEdit("Max offset segy file", preset("maxoff_20ms.sgy"), 4);
    g->addPushButton("Export", 5, 1, this, SLOT(export_segy()));
    checkCountOnAccept(m_leExportDecimation, QStringLiteral("Grid decimation (1 means none)"), 1, 200);
    checkNumberOnAccept(m_leExportInterval, QStringLiteral("Sample interval (ms)"), 2, 200);
    tab->addStretch(10);
    return tab;
}

QWidget* SVCW_VelocityPickerWidget::build_horizon_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* g = tab->addGridLayoutWidget(0, 0, 3);
    // The list stays empty here and is filled by reload_combo_volume, which the constructor calls
    // once the panel is complete and the button beside it calls on demand.
    m_cbVolume = g->addLabeledComboStringList("Volume", 0);
    g->addToolButton(QIcon(":Images/42a.png"), "Reload volume list", 0, 2, this, SLOT(reload_combo_volume()));
    m_cbHorizonNumber = g->addLabeledComboBox("Horizon number", 1);
    // The numbering starts at 1 but the combo's index at 0, so Horizon_1 has index 0.
    for (int n = 1; n <= SVCW_SharedData::kHorizonCount; ++n) m_cbHorizonNumber->addItem(QString("Horizon_%1").arg(n));
    m_cbPatchSize = g->addLabeledComboBox("Analysis patch size", 2);
    m_cbPatchSize->addItem("Just use single CDP gather");
    // Only odd widths are offered, so that a patch has a middle bin. Index k above 0 means a width
    // of 2 k + 1: index 1 is 3 by 3 with 9 bins, index 4 is 9 by 9 with 81.
    for (int n = 3; n <= 9; n += 2)
        m_cbPatchSize->addItem(QString::asprintf("%d by %d bins - total bin count = %d", n, n, n * n));
    m_leHorizonMaxOffset = g->addLabeledLineEdit("Maximum offset", "14000", 3);
    m_leHorizonMinOffset = g->addLabeledLineEdit("Min required offset", "12000", 4);
    m_leHorizonMinFold = g->addLabeledLineEdit("Min required fold", "15", 5);
    g->addPushButton("Analysis on selected horizon", 6, 1, this, SLOT(compute_horizon()));
    g->addLabel("", 7, 0);
    g->addLabel("Refinement options", 8, 0);
    m_leMinXcorr = g->addLabeledLineEdit("Minimim cross correlation", "0.5", 9);
    g->addPushButton("Refine/finalize analysis", 10, 1, this, SLOT(refine_horizon()));
    // The horizon analysis keeps its maps in the volume's grid: what it is
    // run with is used as typed or refused on its field.
    checkNumberOnAccept(m_leHorizonMaxOffset, QStringLiteral("Maximum offset"), 100, 2000000);
    checkNumberOnAccept(m_leHorizonMinOffset, QStringLiteral("Min required offset"), 0, 300000);
    checkCountOnAccept(m_leHorizonMinFold, QStringLiteral("Min required fold"), 5, 100000);
    checkNumberOnAccept(m_leMinXcorr, QStringLiteral("Minimim cross correlation"), 0.01, 0.999);
    tab->addStretch(10);
    return tab;
}

QWidget* SVCW_VelocityPickerWidget::build_map_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* row = tab->addHBoxLayoutWidget(0, 0, 3);
    row->addLabel("Time", 0);
    m_leMapTime = row->addLineEdit("1000", 0, this, SLOT(reload_map()));
    row->addLabel("Attribute", 0);
    m_cbAttribute = row->addComboStringList(10, this, SLOT(reload_map()));
    // reload_map uses these texts unchanged as pick kinds and as names of grid values, so they are
    // keys as well as labels and must match the names used there.
    m_cbAttribute->setStrings({"MaxOffset", "Fold", "Velocity", "Eta"});
    row->addPushButton("Reload", 0, this, SLOT(reload_map()));
    auto* grid = tab->addHBoxLayoutWidget(0, 0, 3);
    m_chkLocationsOnGrid = grid->addCheckBox("Locations on grid", 0);
    m_chkLocationsOnGrid->setChecked(true);
    grid->addLabel("Location  grid spacing (bins)", 0);
    // The spacing has no slot: a new value counts from the next choice of a location and moves
    // none of the existing ones.
    m_leLocationSpacing = grid->addLineEdit("48", 0);
    auto* lines = tab->addHBoxLayoutWidget(0, 0, 3);
    lines->addLabel("Inline: ", 0);
    // load_gather fills these two labels with the bins of the gather in use and empties them when
    // there is no current location.
    m_inlineLabel = lines->addColorLabel("", 10, Qt::AlignLeft);
    lines->addLabel("Crossline: ", 0);
    m_crosslineLabel = lines->addColorLabel("", 10, Qt::AlignLeft);
    m_basemap = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    tab->addWidget(m_basemap, 10);
    return tab;
}

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

void SVCW_VelocityPickerWidget::get_semblance_options()
{
    SVCW_VelocitySharedData& s = *m_state;
    // The stretch mute as its check reads it, as the batch picker and the
    // stack take it; the field keeps what was typed.
    s.m_stretch_mute = previewNumber(m_leStretchMute, 30);
    s.m_eta_min_offset_percent = Tools_Qt::readDoubleClamped(m_leEtaMinOffsetPercent, 0, 0, 95);
    // The lower eta limit is held at -0.1 or below and the upper one at 0.1 or above. The range
    // therefore spans zero and cannot be empty or reversed, whatever is typed.
    s.m_eta_min = Tools_Qt::readDoubleClamped(m_leEtaMin, -0.4, -2, -0.1);
    s.m_eta_max = Tools_Qt::readDoubleClamped(m_leEtaMax, 0.4, 0.1, 2);
    s.m_eta_count = Tools_Qt::readIntClamped(m_leEtaCount, 100, 30, 300);
    s.m_eta_window = Tools_Qt::readIntClamped(m_leEtaWindow, 11, 5, 77);
    s.m_vel_min_offset_percent = Tools_Qt::readDoubleClamped(m_leVelMinOffsetPercent, 0, 0, 95);
    s.m_vel_min = Tools_Qt::readDoubleClamped(m_leVelMin, 3000, 500, 20000);
    s.m_vel_max = Tools_Qt::readDoubleClamped(m_leVelMax, 19000, 500, 30000);
    s.m_vel_count = Tools_Qt::readIntClamped(m_leVelCount, 100, 30, 300);
    s.m_vel_window = Tools_Qt::readIntClamped(m_leVelWindow, 11, 5, 77);
    // Index 0 leaves all three flags false, which is standard semblance. Indices 3, 4 and 5 are
    // the AB variants with modes 0, 1 and 2; below 3 the mode is negative and has meaning only
    // together with m_ab_semblance.
    const int k = m_cbMethod->currentIndex();
    s.m_xcorr_semblance = k == 1;
    s.m_simple_count = k == 2;
    s.m_ab_semblance = k > 2;
    s.m_ab_mode = k - 3;
    s.m_offset_weight = m_chkOffsetWeight->isChecked();
    // Mute method 1 takes the user's offset picks and 0 the stretch mute.
    s.m_mute_method = m_rbUserOffsets->isChecked() ? 1 : 0;
}

void SVCW_VelocityPickerWidget::update_picker()
{
    // The state is only as fresh as the last call, because the Picker tab's fields do not report
    // their edits. Code that uses these four values should call this first.
    SVCW_VelocitySharedData& s = *m_state;
    s.m_analysis_window = Tools_Qt::readDoubleClamped(m_leAnalysisWindow, 200, 20, 600);
    s.m_pick_separation = Tools_Qt::readDoubleClamped(m_lePickSeparation, 60, 10, 1000);
    s.m_super_gather = m_chkSuperGather->isChecked();
    s.m_offset_weighting = m_chkOffsetWeighting->isChecked();
}

void SVCW_VelocityPickerWidget::update_auto_options()
{
    SVCW_VelocitySharedData& s = *m_state;
    // As the checks read them (what the batch picker is started with), the
    // fields left as typed.
    s.m_picked_time_interval = previewNumber(m_lePickedTimeInterval, 100);
    s.m_update_loop_count = static_cast<int>(previewCount(m_leUpdateLoopCount, 6));
    // This comes from the same field as m_stretch_mute but is stored apart: that one is renewed by
    // get_semblance_options, this one only here. The same holds for the user-offset flag and
    // m_mute_method.
    s.m_auto_stretch_mute = previewNumber(m_leStretchMute, 30);
    s.m_xcorr_window = previewNumber(m_leXcorrWindow, 200);
    s.m_eta_update_time_min = previewNumber(m_leEtaUpdateMin, 0);
    s.m_eta_update_time_max = previewNumber(m_leEtaUpdateMax, 0);
    s.m_vel_update_time_min = previewNumber(m_leVelUpdateMin, 0);
    s.m_vel_update_time_max = previewNumber(m_leVelUpdateMax, 0);
    s.m_vel_update_increment = previewNumber(m_leVelUpdateIncrement, 100);
    s.m_eta_update_increment = previewNumber(m_leEtaUpdateIncrement, 0.02);
    s.m_auto_user_offset_mute = m_rbUserOffsets->isChecked();
    s.m_force_positive_eta = m_chkForcePositiveEta->isChecked();
}

void SVCW_VelocityPickerWidget::recompute_semblance()
{
    if (m_updating) return;
    // The columns compute from the shared state, so the fields must be read into it first; in the
    // other order the panels would show the previous options.
    get_semblance_options();
    recompute_columns();
}

void SVCW_VelocityPickerWidget::recompute_columns()
{
    // There is no m_updating test here, so callers check the flag themselves. All three columns
    // run, in order from the gather column to the right.
    for (auto& c : m_columns) c->compute();
}

// Wiggle options are read at the next computation of the gather column;
// redraw it now so that the change shows at once.
void SVCW_VelocityPickerWidget::handle_wiggle_options()
{
    // Besides saving work, the test protects the next line: while the constructor builds the
    // Display tab, m_columns is still empty.
    if (m_updating) return;
    m_columns[0]->compute();
}

void SVCW_VelocityPickerWidget::force_layout()
{
    m_plots->resetVerticalRange();
    m_plots->updateVerticalRange();
}

void SVCW_VelocityPickerWidget::handleFirstWidgetPainted()
{
    // The first painting of the columns leads here through a signal, and select_location calls it
    // directly to show the newly current location.
    m_basemap->repaintPlot();
}

// ---------------------------------------------------------------------------
// The analysis gather
// ---------------------------------------------------------------------------

void SVCW_VelocityPickerWidget::load_gather()
{
    if (m_updating) return;
    SVCW_VelocitySharedData& s = *m_state;
    m_inlineLabel->setText("");
    m_crosslineLabel->setText("");
    // The old gather is dropped before any early return, so the state never pairs a new location,
    // or none, with the traces of the previous one.
    s.m_gather = std::make_shared<Gather>();
    const int ni = Tools_Qt::readIntClamped(m_leInlineBins, 1, 1, 20);
    const int nc = Tools_Qt::readIntClamped(m_leCrosslineBins, 1, 1, 20);
    if (!m_project->isConsistent()) return;
    const double agc = Tools_Qt::readDoubleClamped(m_leAgc, 200, 50, 2000);
    const auto location = m_project->currentPickCollection()->location_current();
    if (!location) {
        // Without a current location the columns still compute, now on the empty gather, so that
        // they do not go on showing the last location.
        recompute_columns();
        return;
    }
    const int32_t il = location->m_inline, xl = location->m_crossline;
    // The patch starts at the location and grows towards higher numbers; it is not centred on it.
    // Three inline bins at inline 100 read "100 - 102".
    label_setText_blue(m_inlineLabel, ni == 1 ? QString::number(il) : QString("%1 - %2").arg(il).arg(il + ni - 1));
    label_setText_blue(m_crosslineLabel, nc == 1 ? QString::number(xl) : QString("%1 - %2").arg(xl).arg(xl + nc - 1));
    get_semblance_options();
    s.m_offset_min = Tools_Qt::readDoubleClamped(m_leOffsetMin, 0, 0, 2000000);
    s.m_offset_max = Tools_Qt::readDoubleClamped(m_leOffsetMax, 14000, 100, 2000000);

    // The method takes the number of bins beyond the first, so a count of 1 becomes 0.
    auto gather = m_project->cmp_gather(il, xl, ni - 1, nc - 1);
    gather->keepHeaderRange(Hdr::Trace, Hdr::Offset, s.m_offset_min, s.m_offset_max);
    // The count is taken after the offset filter. With fewer than three traces left, the gather
    // stays empty and the start time, interval and sample count in the state keep their previous
    // values.
    if (gather->traceCount() < 3) {
        s.m_gather = std::make_shared<Gather>();
    } else {
        auto first = gather->getTrace(0, false);
        // The first trace sets the timing for the whole gather, including its time shift; the
        // other traces are not compared with it.
        s.m_start_time = first->m_startTime + first->m_timeShift;
        s.m_sample_interval = first->m_sampleInterval;
        s.m_sample_count = static_cast<int>(first->getSamples()->length);
        // Adding 0.5 before the cast rounds times of zero and above to the nearest integer. Start
        // 0 with 751 samples at 4 gives v = 0.5 and w = 3004.5, hence a range of 0 to 3004, one
        // interval past the last sample at 3000.
        const double v = s.m_start_time + 0.5;
        const double w = s.m_sample_count * s.m_sample_interval + v;
        // The ranges are reset only when the limits differ, so a vertical zoom survives a move to
        // another location with the same times.
        if (static_cast<int>(v) != s.m_time_min || static_cast<int>(w) != s.m_time_max) {
            s.m_time_min = static_cast<int>(v);
            s.m_time_max = static_cast<int>(w);
            m_plots->m_fullMin = m_plots->m_rangeMin = s.m_time_min;
            m_plots->m_fullMax = m_plots->m_rangeMax = s.m_time_max;
            m_plots->m_rangeSet = true;
            m_plots->resetVerticalRange();
        }
        std::cout << "SVCW_VelocityPickerWidget::load_gather  agc " << agc << std::endl;
        // Offset is the leading key; inline decides the order among traces of equal offset, which
        // a patch of several bins can contain.
        gather->sortTwoHeaders(Hdr::Trace, Hdr::Offset, Hdr::Trace, Hdr::Inline, true);
        MathTools tools;
        for (int32_t i = 0; i < gather->traceCount(); ++i) {
            auto trace = gather->getTrace(i, false);
            // The window is turned from milliseconds into samples: 200 at an interval of 4 gives
            // 50. The floor of 0.01 avoids a division by zero. A window of 5 samples or fewer is
            // skipped, as with 50 at an interval of 10, and the trace keeps its amplitudes.
            const double g = agc / std::max<double>(trace->m_sampleInterval, 0.01);
            if (g > 5) {
                tools.agc(trace->getSamples(), static_cast<int>(g));
                // The gain has changed the samples in place, so an interpolator set up from the
                // old ones would no longer fit them.
                trace->resetInterpolator();
            }
        }
        s.m_gather = gather;
    }
    // These steps also run when too few traces were left, so the functions and columns follow the
    // new location even with an empty gather. The columns come last because they draw what the
    // steps before them prepare.
    compute_functions();
    compute_max_offset_functions();
    copy_functions();
    recompute_columns();
}

// ---------------------------------------------------------------------------
// Locations and the basemap
// ---------------------------------------------------------------------------

void SVCW_VelocityPickerWidget::select_location(int32_t i, int32_t c, bool nearestPicked)
{
    const int spacing = Tools_Qt::readIntClamped(m_leLocationSpacing, 24, 1, 1000);
    auto collection = m_project->currentPickCollection();
    std::shared_ptr<VIC_PickLocation> location;
    if (nearestPicked) {
        // A search for the nearest picked location takes the bin as given: neither the grid option
        // nor the spacing plays a part.
        location = collection->location_select_nearest_picked(i, c);
    } else {
        if (m_chkLocationsOnGrid->isChecked()) {
            // Both bins snap with the same spacing, so clicks anywhere in one cell lead to the
            // same location. With spacing 48, a click at inline 70 and crossline 75 selects inline
            // 48 and crossline 96.
            c = snapped(c, spacing);
            i = snapped(i, spacing);
        }
        location = collection->location_select(i, c, spacing - 1);
    }
    std::cout << "SVCW_VelocityPickerWidget::select_location" << " i " << i << " c " << c << std::endl;
    if (location) {
        location->list_get("Eta")->working_reset();
        const auto velocity = location->list_get("Velocity");
        velocity->working_reset();
        for (const auto& p : velocity->m_picks) std::cout << "  pick " << p->time << " " << p->value << std::endl;
        m_profile->set_inline_crossline(location->m_inline, location->m_crossline);
    }
    handleFirstWidgetPainted();
    // This runs even when no location was returned. load_gather asks the collection for its
    // current location rather than using the one found here.
    load_gather();
}

void SVCW_VelocityPickerWidget::map_bin(UIH* sender, int32_t& inlineNumber, int32_t& crosslineNumber) const
{
    // The sender is either a click or a key press, and each carries its own world position. For
    // another kind of handler both coordinates stay 0, so callers check the type first.
    double x = 0.0, y = 0.0;
    if (auto* click = qobject_cast<MouseClickUIH*>(sender)) {
        x = click->WorldX;
        y = click->WorldY;
    } else if (auto* key = qobject_cast<KeyClickUIH*>(sender)) {
        x = key->WorldX;
        y = key->WorldY;
    }
    // The cast to an integer drops any fraction. The grid is used without a null test, so callers
    // first make sure that the project is consistent.
    inlineNumber = static_cast<int32_t>(m_project->m_grid->inline_of(x, y));
    crosslineNumber = static_cast<int32_t>(m_project->m_grid->crossline_of(x, y));
}

void SVCW_VelocityPickerWidget::handleMapLeftClick(UIH* sender)
{
    auto* click = qobject_cast<MouseClickUIH*>(sender);
    if (!click || !click->LeftButton || !m_project->isConsistent()) return;
    int32_t i = 0, c = 0;
    map_bin(sender, i, c);
    select_location(i, c, false);
}

void SVCW_VelocityPickerWidget::handleMapKeyClick(UIH* sender)
{
    auto* key = qobject_cast<KeyClickUIH*>(sender);
    if (!key || !m_project->isConsistent()) return;
    int32_t i = 0, c = 0;
    map_bin(sender, i, c);
    if (key->Key == Qt::Key_S) {
        select_location(i, c, true);
    } else if (key->Key == Qt::Key_D || key->Key == Qt::Key_X) {
        // The search starts from the bin under the pointer, not from a snapped one. Afterwards the
        // nearest picked location becomes current, so the panel does not stay on the one just
        // removed.
        m_project->currentPickCollection()->location_remove_nearest(i, c);
        select_location(i, c, true);
    } else {
        // Other keys leave before the reloads below, so typing over the map costs no redraw.
        return;
    }
    reload_map();
    load_gather();
}

void SVCW_VelocityPickerWidget::handleMapMouseMove(UIH*) {}

void SVCW_VelocityPickerWidget::reload_map()
{
    if (m_updating || !m_project->isConsistent()) return;
    Painter_Widget* plot = m_basemap->m_plot;
    plot->clearRenderables();
    m_basemap->clearRenderables();
    // The three handlers are added again further down. Without the reset, each reload would add
    // them once more.
    m_basemap->resetUIHs();
    const double t = Tools_Qt::readDoubleClamped(m_leMapTime, 1000, 0, 33333);
    const std::string attribute = m_cbAttribute->currentText().toStdString();
    const auto grid = m_project->m_grid;
    const auto collection = m_project->currentPickCollection();
    QString title;
    // Draws one named set of grid values as cells, masked by the grid's Valid header. The name may
    // be the panel's own key or an attribute the grid holds itself.
    auto cells = [&](const std::string& name) {
        auto r = std::make_shared<PR_Grid3D>(grid);
        r->m_showValues = true;
        r->m_valuesName = name;
        r->m_useMask = true;
        r->m_maskName = Hdr::Valid;
        r->m_gridLines = false;
        m_basemap->addRenderable(r, 0);
    };
    // The slice must be written to the grid before the cells that read it are added. An attribute
    // without picks gets no slice: for Velocity or Eta the map then shows the locations alone,
    // under an empty title.
    if (collection->pick_count(attribute) > 0) {
        collection->time_slice_to_grid(attribute, t, grid, m_panelNumber);
        cells(m_panelNumber);
        title = QString::fromStdString(attribute) + " at time = " + QString::number(static_cast<int>(t));
    }
    // These two exist as grid values of their own. For MaxOffset with picks both blocks run, so
    // the grid's values are added after the time slice and the title loses its time.
    if (attribute == "MaxOffset" || attribute == "Fold") {
        title = QString::fromStdString(attribute);
        cells(attribute);
    }
    m_basemap->setColorBarTitle(title);
    // The overlay holds the collection that is current now, so a change of version needs this
    // reload for its locations to appear.
    m_basemap->addOverlay(std::make_shared<PR_VIC_PickCollection>(collection, grid), 1000);
    m_basemap->addUIH(m_mapLeftClick);
    m_basemap->addUIH(m_mapKeyClick);
    m_basemap->addUIH(m_mapMouseMove);
    m_basemap->setScaleMethod_0();
    m_basemap->unzoom(false);
}

void SVCW_VelocityPickerWidget::handle_message(int code)
{
    if (m_updating) return;
    SVCW_VelocitySharedData& s = *m_state;
    switch (code) {
    case 17:
        // The cast cuts the time to whole units: 1234.7 appears as 1234.
        m_velEta->m_leTime->setText(QString::number(static_cast<int>(s.m_veta_time)));
        break;
    // Sent after a change of version. Map and gather are both reloaded, because the current
    // location and its picks now come from another collection.
    case 12:
        reload_map();
        load_gather();
        break;
    case 16: {
        const int direction = m_project->m_wheelDirection;
        if (direction != 0) {
            // One wheel step moves the visible range by a twentieth of its length: 0 to 3000 moves
            // by 150, to 150 .. 3150 or, for a negative direction, -150 .. 2850. Both ends move
            // alike, so the zoom is kept; nothing here stops at the full range.
            const double step = 0.05 * (m_plots->m_rangeMax - m_plots->m_rangeMin);
            const double shift = direction < 0 ? -step : step;
            m_plots->m_rangeMin += shift;
            m_plots->m_rangeMax += shift;
            m_plots->m_rangeSet = true;
            m_plots->resetVerticalRange();
        }
        m_plots->updateVerticalRange();
        break;
    }
    case 13:
    case 14:
        // Only columns whose tracking box is checked recompute, which limits the work for these
        // messages.
        for (auto& c : m_columns)
            if (c->m_chkTrackMouse->isChecked()) c->compute();
        break;
    // Sent when picks have changed, by clear_kind among others. The traces are the same, so the
    // map is redrawn and the columns recompute without fetching the gather.
    case 11:
        reload_map();
        recompute_columns();
        break;
    case 3:
        // The selected bins go through the same path as a map click, so they too snap to the
        // location grid when that option is on.
        select_location(m_project->m_selection.inlineNumber, m_project->m_selection.crosslineNumber, false);
        break;
    case 5:
        m_columns[0]->compute();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Pick versions
// ---------------------------------------------------------------------------

bool SVCW_VelocityPickerWidget::save_current_version()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto collection = m_project->currentPickCollection();
    const RootPath& folder = m_project->m_pickVersionFolder;
    if (!folder.valid()) return false;
    const RootPath path = folder.child(m_project->m_pickVersion);
    // The version's path lies inside the folder, so the folder is created first. If that fails,
    // the reason is reported and false comes back without an attempt to save.
    return m_versionSave.run(this, path, [&] {
        if (fs.dir_create(folder)) return collection->save(path, true);
        VELMORA_REPORT("cannot create " + folder.text());
        return false;
    });
}

void SVCW_VelocityPickerWidget::vel_save()
{
    if (!m_project->isConsistent()) return;
    save_current_version();
}

void SVCW_VelocityPickerWidget::handle_vel_combo()
{
    if (m_updating) return;
    // The current location must be taken before the switch, since currentPickCollection then
    // returns the new version's collection. Selecting the same bins there keeps the user at the
    // same place on the map.
    auto previous = m_project->currentPickCollection()->location_current();
    m_project->selectPickVersion(m_cbVersion->currentText().toStdString());
    if (previous)
        m_project->currentPickCollection()->location_select(previous->m_inline, previous->m_crossline, 10);
    Q_EMIT m_project->message(12);
}

void SVCW_VelocityPickerWidget::new_vel_version()
{
    if (m_updating) return;
    bool ok = false;
    const std::string name =
        AskUser::instance().text(this, "New velocity", "Enter name", QString(), &ok).toStdString();
    // Cancelling, or a name shorter than two bytes, ends quietly without a message.
    if (!ok || name.size() < 2) return;
    // The typed name becomes a file name: the user corrects it.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, "New velocity", Tools_Qt::nameRefusal(QStringLiteral("Version name"), name));
        return;
    }
    m_project->selectPickVersion(name);
    // Adding the item and making it current can call handle_vel_combo, which would select the
    // version and send the message a second time. The flag suppresses that.
    m_updating = true;
    m_cbVersion->addItem(QString::fromStdString(name));
    m_cbVersion->setCurrentIndex(m_cbVersion->count() - 1);
    // The flag has to be cleared before the message goes out, because this panel's own
    // handle_message would otherwise ignore it and keep showing the old version.
    m_updating = false;
    Q_EMIT m_project->message(12);
}

void SVCW_VelocityPickerWidget::reload_combo_volume()
{
    if (m_updating || !m_project->isConsistent()) return;
    QStringList names;
    // Only the last extension is removed, so "line.a.sgy" is listed as "line.a". The names follow
    // the order of m_segyFiles, and files of equal name in different folders give equal entries.
    for (const auto& segy : m_project->m_segyFiles)
        names << QFileInfo(QString::fromStdString(segy->path().text())).completeBaseName();
    m_updating = true;
    m_cbVolume->setStrings(names);
    m_updating = false;
}

void SVCW_VelocityPickerWidget::clear_kind(const std::string& kind)
{
    if (!m_project->isConsistent()) return;
    auto collection = m_project->currentPickCollection();
    // An empty kind removes the locations themselves, with the picks of every kind; a named kind
    // empties only its lists and leaves the locations on the map.
    if (kind.empty()) {
        // The members are changed directly here, so the collection's mutex is held for both lines.
        // The current location must go with the list, or it would still point to a location no
        // longer in it. The block ends the lock before the save.
        std::lock_guard<std::recursive_mutex> lock(collection->m_mutex);
        collection->m_locations.clear();
        collection->m_current.reset();
    } else {
        collection->list_clear_all(kind);
    }
    // The clearing is written to the version's file at once, without waiting for the Save button,
    // and the message then redraws the map and the columns.
    save_current_version();
    Q_EMIT m_project->message(11);
}

// The menu actions connect to slots without arguments, so each choice needs a small slot of its
// own that supplies the kind.
void SVCW_VelocityPickerWidget::clear_all() { clear_kind(""); }
void SVCW_VelocityPickerWidget::clear_vel() { clear_kind("Velocity"); }
void SVCW_VelocityPickerWidget::clear_eta() { clear_kind("Eta"); }
void SVCW_VelocityPickerWidget::clear_maxoff() { clear_kind("MaxOffset"); }

}  // namespace Tarnwick
