/*
 * Runs the picking window as a chain of stages, each kept in a member so that a change restarts
 * the work only where it must. A map click picks a location and takes its gather as m_inputGather,
 * handleOffsetOptions cuts that to m_binnedGather, and handleStreamChanged processes it into
 * m_processedGather and hands a copy to each analysis column. An edit of the offset options enters
 * at the second stage, an edit of the stream at the third. The columns share the velocity manager
 * and its picks, so a pick changed in one column makes all of them recompute. Saves of picks,
 * options and stream pass through save_all. When the velocity set cannot be opened, m_velocity
 * stays null and no controls are built.
 */
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_velocity.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Velocity/velpick_analysis_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace Tarnwick {

namespace {

// The order sets the starting kind of each column, and make_panel compares these same texts, so a
// changed text must be changed there too.
const QStringList kAnalysisKinds = {"Gather", "Velocity semblance", "Eta semblance", "Variable velocity scans"};

// Six significant digits without trailing zeros: 3996.0 gives "3996" and 0.5 gives "0.5", while
// 1234567 turns into "1.23457e+06".
QString shortest(double value) { return QString::number(value, 'g', 6); }

// Why the merge gives no velocity set of that name.
QString unopenedReason(const Program_Merge* merge, const std::string& name)
{
    // The reasons are tested in turn and the last one is reached by elimination, so a new cause of
    // refusal needs its own test before it.
    if (!merge || !merge->valid()) return QStringLiteral("The merge is not open.");
    if (!path_name_valid(name))
        return QStringLiteral("\"%1\" is not a velocity set name: names may not be empty, \".\" or \"..\", nor "
                              "contain / \\ : or control characters.")
            .arg(QString::fromStdString(name_printable(name)));
    // This name has passed path_name_valid and is shown as it is; the refused one above goes
    // through name_printable because it may hold control characters.
    return QStringLiteral("The folder of velocity set \"%1\" cannot be made in the merge's \"Velocity\" folder.")
        .arg(QString::fromStdString(name));
}

}  // namespace

// The panel count is held to 2 .. 10, so a request for 1 gives 2 columns and one for 12 gives 10.
// Later code sizes its loops by m_panelCount, not by the argument.
VelocityPickerWidget::VelocityPickerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& versionName,
                                           int panelCount)
    : QWidget(nullptr), m_merge(merge), m_versionName(versionName), m_panelCount(std::clamp(panelCount, 2, 10))
{
    setObjectName(QStringLiteral("VelocityPickerWidget"));
    m_velocity = m_merge ? m_merge->velocity_get(m_versionName) : nullptr;
    // Returning here leaves the control pointers null, m_panels empty and no timer running. The
    // destructor and saveUnsavedEdits can still be called on such a window, which is why both test
    // m_velocity first.
    if (!m_velocity) {
        // The merge refused the name (reported there): nothing to pick on.
        Tools_Qt::notice_fill(this, QStringLiteral("Cannot open velocity set"),
                              unopenedReason(m_merge.get(), m_versionName));
        return;
    }
    // Copied before the tabs and panels are built, because build_analysis_tab prints these values
    // and make_panel passes them to each panel.
    m_time0 = m_velocity->m_time0;
    m_digi = m_velocity->m_digi;
    m_count = m_velocity->m_count;
    // The time of the last sample, so count - 1 intervals: from 0 ms with 1000 samples of 4 ms it
    // is 3996, not 4000.
    m_timeEnd = m_time0 + static_cast<float>(m_count - 1) * m_digi;
    m_method = "Eta";

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_gatherInfo = top->addColorLabel("Gather info", 0, Qt::AlignLeft | Qt::AlignVCenter);
    QFont mono(QStringLiteral("Courier"));
    mono.setBold(true);
    mono.setPointSize(m_gatherInfo->font().pointSize() + 2);
    m_gatherInfo->setFont(mono);
    top->addSpacing(12);
    m_capper = std::make_unique<ScreenCapper>(this);
    m_capper->ImageName = QString::fromStdString("RMSVEL_" + m_versionName + "_");
    auto* capture = top->addToolButton(QIcon(":Images/Camera.png"), "Screen capture", 0);
    connect(capture, &QToolButton::clicked, this, [this] {
        // The directory is set at each click, just before the capture that uses it.
        m_capper->OutputDirectory = m_merge->path("ScreenCaps");
        m_capper->screenshot_justclip();
    });
    top->addStretch(10);
    layout->addWidget(top, 0);

    auto* splitter = new QSplitter(Qt::Horizontal);
    layout->addWidget(splitter, 10);

    // Left: the option tabs over the map; the options scroll on a small
    // screen.
    auto* left = new QSplitter(Qt::Vertical);
    auto* tabs = new QTabWidget;
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(build_analysis_tab()), QIcon(":Images/77.png"), QString(), QString());
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(build_offset_tab()), QIcon(":Images/71.png"), QString(), QString());
    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->m_sharedData->setMerge(m_merge);
    m_streamEditor->openPath(m_velocity->m_streamPath);
    // Connected after openPath, so opening the stored stream does not itself run
    // handleStreamChanged.
    connect(m_streamEditor, SIGNAL(changed()), this, SLOT(handleStreamChanged()));
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(m_streamEditor), QIcon(":Images/61.png"), QString(), QString());
    // This widget and the gather display below must exist before the first make_panel call, which
    // hands both pointers to every panel.
    m_hotKeys = new SemblanceHotKeyWidget;
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(m_hotKeys), QIcon(":Images/Pointer.png"), QString(), QString());
    m_gatherDisplay = new GatherDisplayWidget(true, QStringLiteral("Shot"));
    // These starting values go in before the signal is connected, so setting them does not run
    // handleWiggleDisplay.
    m_gatherDisplay->m_wiggleMinSpacing->setText("4");
    m_gatherDisplay->m_wiggleOverlap->setText("2.5");
    m_gatherDisplay->m_chkIndividualScaling->setChecked(true);
    m_gatherDisplay->m_colorPos->m_color = QColor(0, 0, 0);
    connect(m_gatherDisplay, SIGNAL(changed()), this, SLOT(handleWiggleDisplay()));
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(m_gatherDisplay), QIcon(":Images/Wiggles.png"), QString(), QString());
    Tools_Qt::addTab(tabs, Tools_Qt::scrollable(build_tomo_tab()), QIcon(":Images/24x24_blkwht_volume.png"), "Tomo", QString());
    left->addWidget(tabs);

    m_map = new RefractionMapWidget(m_merge, nullptr, true, "Shot");
    // Clicks must load gathers, because handleMapLeftClick reads its input from the map straight
    // after it has clicked there.
    m_map->setLoadGatherOnClick(true, true);
    Tools_Qt::addTab(m_map->m_tabs, new BasemapHotKeyWidget, QIcon(":Images/Pointer.png"), QString(), QString());
    m_locations = std::make_shared<PR_VelocityLocations>();
    // The overlay gets the manager that the panels also work on, so it draws from the set being
    // picked.
    m_locations->m_manager = m_velocity;
    m_map->m_extraOverlays.clear();
    m_map->addExtraOverlay(m_locations);
    m_map->reloadOverlays(true);
    connect(m_map, SIGNAL(leftClickSignal(double, double)), this, SLOT(handleMapLeftClick(double, double)));
    left->addWidget(m_map);
    splitter->addWidget(left);

    // Right: the analysis columns.
    auto* right = new QTabWidget;
    m_plots = new Painter_VerticalWidgets(m_panelCount, 30, true);
    // The full and the visible range both start as the whole time window of the set, first to last
    // sample.
    m_plots->m_fullMin = m_plots->m_rangeMin = m_time0;
    m_plots->m_fullMax = m_plots->m_rangeMax = m_timeEnd;
    m_plots->m_rangeSet = true;
    // Time grows downward in every column.
    m_plots->m_columnScaleMethod = 2;
    m_plots->m_viewport2D->setScaleMethod(2);
    for (int i = 0; i < m_panelCount; ++i) m_plots->widget(i)->m_viewport2D->setScaleMethod(2);
    for (int i = 0; i < m_panelCount; ++i) {
        auto colours = m_plots->widget(i)->m_colorBar->m_colorArray;
        // The scale goes by column number: the first column, which starts as a gather, has white
        // in the middle between blue and red, which suits amplitudes of both signs. The others run
        // from white upward, which suits values that grow from zero.
        if (i == 0) colours->setThreeColors(91, QColor(0, 0, 255), QColor(255, 255, 255), QColor(255, 0, 0));
        else
            colours->setFourColors(91, QColor(255, 255, 255), QColor(192, 192, 192), QColor(255, 0, 0),
                                   QColor(255, 255, 0));
    }
    right->addTab(m_plots, "Picker");
    splitter->addWidget(right);

    for (int i = 0; i < m_panelCount; ++i) {
        BoxLayoutWidget* header = m_plots->toolbox(i);
        auto* row = header->addHBoxLayoutWidget(0, 0, 3);
        auto* combo = new QComboBox;
        combo->addItems(kAnalysisKinds);
        // The kinds repeat after four columns: column 4 starts as a gather again and column 5 as a
        // velocity semblance. The slot is connected further down, so this choice does not build a
        // panel twice.
        combo->setCurrentIndex(i % 4);
        row->addWidget(combo, 10);
        auto* options = row->addToolButton(QIcon(":Images/70.png"), "Options", 0);
        options->setText("Options");
        auto* mouse = row->addCheckBox("Mouse", 0);
        Tools_Qt::adjustFontSize(header, -1, true);
        char name[32];
        // The options record is named by column, not by kind, so a column keeps the same record
        // when its kind is changed.
        std::snprintf(name, sizeof name, "Panel_%d", i);
        m_analysisCombos.push_back(combo);
        m_optionButtons.push_back(options);
        m_mouseBoxes.push_back(mouse);
        m_panelRecords.push_back(m_velocity->m_options->tree_get(name));
        // make_panel reads the button, mouse box and record at index i, so those three must be
        // appended before this call. All five vectors stay in step, one entry per column.
        m_panels.push_back(make_panel(combo->currentText(), i));
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleAnalysisCombo()));
    }
    connect(m_plots, SIGNAL(firstWidgetPainted()), this, SLOT(handleFirstWidgetPainted()));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 20);
    // From here on the combo slots that test this flag do their work.
    m_constructing = false;

    m_timer = new QTimer(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(saveAllOptions()));
    // Saves every 10000 ms, started after everything that saveAllOptions reads has been built.
    m_timer->start(10000);
    reloadVnsModels();
}

VelocityPickerWidget::~VelocityPickerWidget()
{
    // No window is passed, so a failure at closing is not shown on a widget that is being
    // destroyed.
    if (m_velocity) save_all(nullptr, true, true);
    // The panels hold pointers to the plots, buttons and boxes, so they are released first; Qt
    // deletes the child widgets later, in the QWidget destructor.
    m_panels.clear();
}

// Virtual, so a subclass can supply the gather from elsewhere; handleMapLeftClick goes through
// this call for its input. This version needs the map, which exists only after a full
// construction.
std::shared_ptr<Gather> VelocityPickerWidget::mapGather() { return m_map->currentGather(); }

// ---------------------------------------------------------------------------
// Option tabs
// ---------------------------------------------------------------------------

QWidget* VelocityPickerWidget::build_analysis_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 4, 4);
    auto* method = tab->addGridLayoutGroupBox("Analysis method", 0);
    m_cbMethod = method->addLabeledComboStringListItems("Analysis method", 0, {"Eta", "NMO"});
    connect(m_cbMethod, SIGNAL(currentIndexChanged(int)), this, SLOT(handleAnalysisMethodCombo(int)));
    auto* locations = tab->addGridLayoutGroupBox("Analysis locations, mute options", 0);
    m_cbLocationMethod = locations->addLabeledComboStringListItems("Location method", 0, {"Random", "Pre-defined"});
    connect(m_cbLocationMethod, SIGNAL(currentIndexChanged(int)), this, SLOT(handleLocationCombo(int)));
    m_leMinSpacing = locations->addLabeledLineEdit("Minimum spacing (ft/m)", "2500", 1);
    m_leMuteStretch = locations->addLabeledLineEdit("Mute stretch, percent", "25", 2, this, SLOT(handleMaxStretch()));
    m_chkSynthetic = locations->addCheckBox("Overwrite input data with synthetic", 3, 1, this,
                                            SLOT(handle_synthetic()));
    auto* window = tab->addGridLayoutGroupBox("Analysis time window", 0);
    label_setText_blue(window->addLabeledValue("Minimum time (ms)", "", 0), shortest(m_time0));
    label_setText_blue(window->addLabeledValue("Maximum time (ms)", "", 1), shortest(m_timeEnd));
    label_setText_blue(window->addLabeledValue("Sample interval (ms)", "", 2), shortest(m_digi));
    label_setText_blue(window->addLabeledValue("Sample count", "", 3), QString::number(m_count));
    auto* imports1 = tab->addHBoxLayoutWidget(0, 0, 3);
    imports1->addPushButton("Echos ASCII (XY)", 0, this, SLOT(import_EchosASCII()));
    imports1->addPushButton("Echos ASCII (IC)", 0, this, SLOT(import_EchosASCII_IC()));
    imports1->addPushButton("TGS ASCII", 0, this, SLOT(import_TgsASCII()));
    auto* imports2 = tab->addHBoxLayoutWidget(0, 0, 3);
    imports2->addPushButton("OpenCPS CSV", 0, this, SLOT(import_OpenCPSASCII()));
    imports2->addPushButton("Shift time", 0, this, SLOT(handleShiftAllTimes()));
    imports2->addPushButton("Cardovane XML", 0, this, SLOT(import_CardovaneXML()));
    tab->addSpacing(20);
    tab->addPushButton("Delete all picked locations", 0, this, SLOT(delete_all()));
    tab->addStretch(10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

QWidget* VelocityPickerWidget::build_offset_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 4, 4);
    // SLOT gives a plain string, so the four edit fields can share one variable.
    const char* slot = SLOT(handleOffsetOptions());
    auto* range = tab->addGridLayoutGroupBox("Offset range", 0);
    m_leMinOffset = range->addLabeledLineEdit("Minimum offset", "0", 0, this, slot);
    m_leMaxOffset = range->addLabeledLineEdit("Maximum offset", "20000", 1, this, slot);
    auto* binning = tab->addGridLayoutGroupBox("Offset binning", 0);
    m_cbBinning = binning->addLabeledComboStringListItems(
        "Method", 0,
        {"No binning - use processed input gather", "Create binned gather, but do not stack",
         "Create binned gather, stacking within each bin"});
    // Chosen before the connection is made: handleOffsetOptions reads the bin fields, and those
    // pointers are still null at this point.
    m_cbBinning->setCurrentIndex(1);
    connect(m_cbBinning, SIGNAL(currentIndexChanged(int)), this, SLOT(handleOffsetBinningCombo(int)));
    m_leBinSize = binning->addLabeledLineEdit("Bin size", "50", 1, this, slot);
    m_leTracesPerBin = binning->addLabeledLineEdit("Max traces/bin", "5", 2, this, slot);
    tab->addStretch(10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

// Builds a panel but does not store it; the caller puts it into m_panels. The panel has no
// location or gather yet, so a caller that wants a picture must set both and then call recompute.
std::shared_ptr<VelPick_Analysis_Base> VelocityPickerWidget::make_panel(const QString& kind, int column)
{
    const auto c = static_cast<size_t>(column);
    std::shared_ptr<VelPick_Analysis_Base> panel;
    if (kind == "Velocity semblance")
        panel = std::make_shared<VelPick_Analysis_VelocitySemblance>(m_plots, column, m_velocity, m_optionButtons[c],
                                                                     m_mouseBoxes[c], m_panelRecords[c], m_time0,
                                                                     m_digi, m_count);
    else if (kind == "Eta semblance")
        panel = std::make_shared<VelPick_Analysis_EtaSemblance>(m_plots, column, m_velocity, m_optionButtons[c],
                                                                m_mouseBoxes[c], m_panelRecords[c], m_time0, m_digi,
                                                                m_count);
    else
        panel = std::make_shared<VelPick_Analysis_Gather>(m_plots, column, m_velocity, m_optionButtons[c],
                                                          m_mouseBoxes[c], m_panelRecords[c], m_time0, m_digi,
                                                          m_count);
    panel->m_gatherDisplay = m_gatherDisplay;
    panel->m_hotKeys = m_hotKeys;
    // A panel made later, by a change of kind, thus starts with the method now in force rather
    // than a default.
    panel->setMethod(m_method);
    // The connection ends by itself when the panel is destroyed, so a replaced panel needs no
    // disconnect.
    connect(panel.get(), &VelPick_Analysis_Base::analysisSignal, this, &VelocityPickerWidget::handleAnalysisSignal);
    return panel;
}

// ---------------------------------------------------------------------------
// Locations, gathers and processing
// ---------------------------------------------------------------------------

void VelocityPickerWidget::handleMapLeftClick(double x, double y)
{
    // The earlier selection is dropped first, so nothing processed for the old location remains if
    // the click yields no new one.
    m_location.reset();
    m_processedGather.reset();
    m_binnedGather.reset();
    std::cout << "VelocityPickerWidget::handleMapLeftClick " << std::endl;
    if (m_cbLocationMethod->currentIndex() == 0) {
        // Done before the lookup, so location_get searches only the locations that remain.
        m_velocity->m_picks->remove_empty_locations();
        const double d = Tools_Qt::readDoubleClamped(m_leMinSpacing, 2500, 100, 20000);
        std::cout << "VelocityPickerWidget::handleMapLeftClick minDist " << d << std::endl;
        m_location = m_velocity->m_picks->location_get(x, y, d);
    }
    // Set also when there is no location, which takes the old mark off the map.
    m_locations->m_selected = m_location;
    if (m_location) {
        // Clicks at the coordinates of the location, which can differ from x and y, so the gather
        // belongs to the location and not to the cursor. This has to come before mapGather below.
        m_map->leftClick(m_location->m_x, m_location->m_y);
        computeVnsOverlay(false);
        computeAnsOverlay(false);
        m_inputGather = mapGather();
        m_syntheticGather.reset();
        handleOffsetOptions();
    }
    m_map->forcePaint();
}

// The index is not needed, since handleOffsetOptions reads the combo itself.
void VelocityPickerWidget::handleOffsetBinningCombo(int) { handleOffsetOptions(); }

void VelocityPickerWidget::handleOffsetOptions()
{
    // Written first as the assumed outcome, so the early exits below and in the
    // handleStreamChanged call leave it standing. The green text replaces it once more than four
    // processed traces exist.
    label_setText_red(m_gatherInfo, "No valid traces");
    const double minOffset = Tools_Qt::readDoubleClamped(m_leMinOffset, 0, 0, 20000);
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 20000, 0, 40000);
    const double binSize = Tools_Qt::readDoubleClamped(m_leBinSize, 50, 5, 2000);
    const int perBin = Tools_Qt::readIntClamped(m_leTracesPerBin, 5, 1, 1000);
    // Reached when an option is edited before the first location is clicked; the later stages are
    // emptied to match.
    if (!m_inputGather) {
        m_processedGather.reset();
        m_binnedGather.reset();
        return;
    }
    // Must run before the selection, because both branches below choose traces by offset.
    Tools_Gather::computeOffsetAndAzimuth(m_inputGather, false);
    // This branch compares whole numbers, and the casts cut off fractions: a maximum of 1999.9
    // becomes 1999, so a trace at offset 2000 stays out.
    if (m_cbBinning->currentIndex() == 0)
        m_binnedGather = m_inputGather->subset_Int64(Hdr::Trace, Hdr::Offset, static_cast<int64_t>(minOffset),
                                                     static_cast<int64_t>(maxOffset), true);
    else
        m_binnedGather = m_inputGather->subsetOffsetBinned(minOffset, maxOffset, binSize, perBin);
    if (m_binnedGather) Tools_Gather::set_header_value(m_binnedGather, Hdr::Trace, "Count", 1.0);
    handleStreamChanged();
}

void VelocityPickerWidget::handle_synthetic() { handleStreamChanged(); }

// Starts from the kept m_binnedGather, so a stream edit repeats neither the map click nor the
// binning.
void VelocityPickerWidget::handleStreamChanged()
{
    m_processedGather.reset();
    if (!m_inputGather) return;
    // The stream gets a copy, because the binned gather must stay unprocessed for the next stream
    // edit. At least five traces are needed: 4 are refused, 5 go through.
    if (m_binnedGather && m_binnedGather->traceCount() > 4)
        m_processedGather = m_streamEditor->m_sequence->processGather(m_binnedGather->copy());
    // The stream can itself remove traces, so its result has to pass the same limit before it
    // reaches the panels.
    if (!m_processedGather || m_processedGather->traceCount() <= 4) return;
    char text[128];
    // The fixed text has 42 characters and each int needs at most 11, so 75 in all fit the buffer
    // with room to spare.
    std::snprintf(text, sizeof text, "%d traces, %d processed traces, %d offset binned", m_inputGather->traceCount(),
                  m_processedGather->traceCount(), m_binnedGather->traceCount());
    label_setText_green(m_gatherInfo, text);
    for (auto& panel : m_panels) {
        panel->setLocation(m_location);
        // Each panel gets its own copy, so work done on the traces in one column cannot change
        // another. recompute comes last because it needs both location and gather.
        panel->setGather(m_processedGather->copy());
        panel->recompute();
    }
    // Only the stream is written, as no picks change in this method.
    save_all(this, false, true);
}

// ---------------------------------------------------------------------------
// Panels and options
// ---------------------------------------------------------------------------

void VelocityPickerWidget::handleAnalysisCombo()
{
    if (m_constructing) return;
    // The column is found by looking up the combo that sent the signal. A direct call has no
    // sender, finds nothing and returns.
    const auto found = std::find(m_analysisCombos.begin(), m_analysisCombos.end(), sender());
    if (found == m_analysisCombos.end()) return;
    const int column = static_cast<int>(found - m_analysisCombos.begin());
    auto panel = make_panel((*found)->currentText(), column);
    // Replacing the entry drops this window's hold on the old panel; the new one has been built by
    // then, so both exist for a moment.
    m_panels[static_cast<size_t>(column)] = panel;
    // The gather is null until a location has been processed, and the panel is then given null.
    panel->setGather(m_processedGather ? m_processedGather->copy() : nullptr);
    panel->setLocation(m_location);
    panel->recompute();
}

// Needs no test of m_constructing: while the window is being built the loop has no panels to
// visit.
void VelocityPickerWidget::handleAnalysisMethodCombo(int)
{
    m_method = m_cbMethod->currentText().toStdString();
    for (auto& panel : m_panels) {
        panel->setMethod(m_method);
        panel->recompute();
    }
}

void VelocityPickerWidget::handleLocationCombo(int)
{
    if (m_constructing) return;
    // The spacing is read only for clicks in the first mode, "Random", so the field is disabled in
    // the other.
    m_leMinSpacing->setEnabled(m_cbLocationMethod->currentIndex() == 0);
}

void VelocityPickerWidget::handleMaxStretch()
{
    // In percent, within 5 .. 200, so an entry of 500 is used as 200.
    const double stretch = Tools_Qt::readDoubleClamped(m_leMuteStretch, 30, 5, 200);
    for (auto& panel : m_panels) panel->setMaxStretch(static_cast<float>(stretch));
}

void VelocityPickerWidget::handleWiggleDisplay()
{
    for (auto& panel : m_panels) {
        panel->m_gatherDisplay = m_gatherDisplay;
        // The traces stay the same here, so the panels are told of new display settings and not
        // given a new gather.
        panel->displayOptionsChanged();
    }
}

// Events are told apart by their text, and one that matches neither is ignored. The column number
// is unused, because a changed pick concerns every column.
void VelocityPickerWidget::handleAnalysisSignal(int, const std::string&, const std::string& event)
{
    if (event == "MouseMoved") {
        saveAllOptions();
    } else if (event == "PicksModified") {
        save_velocity_set();
        for (auto& panel : m_panels) panel->recompute();
    }
}

// Needs a non-null m_velocity. The result is true when all requested parts were written; failed
// carries the path of the first part that was not.
bool VelocityPickerWidget::save_all(QWidget* window, bool velocity, bool stream)
{
    RootPath failed;
    const bool saved = m_save.attempt([&] {
        // The argument asks for a report only while no earlier failure is outstanding, so a disk
        // that stays full is not reported again every 10 seconds.
        if (velocity && !m_velocity->save(!m_save.failing())) failed = m_velocity->m_picksPath;
        // The stream is written even when the picks failed, because the test of failed comes after
        // saveToFile. If both fail, the path of the picks is the one kept.
        if (stream && m_streamEditor && m_streamEditor->m_sequence &&
            !m_streamEditor->m_sequence->saveToFile(m_velocity->m_streamPath) && !failed.valid())
            failed = m_velocity->m_streamPath;
        return !failed.valid();
    });
    return m_save.landed(window, failed, saved);
}

bool VelocityPickerWidget::save_velocity_set() { return save_all(this, true, false); }

void VelocityPickerWidget::saveAllOptions() { save_all(this, true, true); }

QString VelocityPickerWidget::saveUnsavedEdits()
{
    // An empty text means nothing is left unsaved. Without a set, or with no failure outstanding,
    // it is returned at once; otherwise the save is tried again, and the failure text comes back
    // only if that fails too.
    return !m_velocity || !m_save.failing() || save_all(this, true, true) ? QString() : m_save.failureText();
}

void VelocityPickerWidget::handleShiftAllTimes()
{
    bool ok = false;
    const double shift = AskUser::instance().number(this, "Shift time", "Enter shift time (ms)", 0.0, -20000.0,
                                                    20000.0, 4, 1.0, &ok);
    // Cancelling is told by ok and not by the number, since 0 is a valid entry.
    if (!ok) return;
    m_velocity->m_picks->shift_all_times(static_cast<float>(shift));
    saveAllOptions();
    // Runs the chain again from the binning, so the columns are recomputed with the shifted picks.
    handleOffsetOptions();
}

void VelocityPickerWidget::delete_all()
{
    if (!AskUser::instance().question(this, QString(), "Really delete all picked locations?")) return;
    m_velocity->m_picks->m_locations.clear();
    // Saved at once, so the stored set is emptied as well and closing the window does not bring
    // the picks back.
    save_velocity_set();
    m_map->forcePaint();
}

void VelocityPickerWidget::handleFirstWidgetPainted()
{
    m_map->m_plot->repaintPlot();
}

void VelocityPickerWidget::handleDisplay() {}

}  // namespace Tarnwick
