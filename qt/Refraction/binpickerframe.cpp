/*
 * Builds and runs a three-column picking frame: binning controls and a map on the left, the gather
 * plot in the centre, and stream, display, strip, pick and hot-key tabs on the right. Data moves
 * down a chain of gathers: the bin gather is narrowed to a selection, copied as the stream's
 * input, processed into the display gather, and drawn by loadPlot. A change enters the chain at
 * the step it affects, so a display option redraws while a stream edit reprocesses. Pick edits are
 * saved through m_pickSave, and signals from the merge patch the gathers in memory or reload the
 * bin. The constructor sets only names and paths; buildFrame has to run before any slot that uses
 * the widgets.
 */
#include "qt/Refraction/binpickerframe.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/staticprojectfunctions.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Refraction/stripcounts.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <set>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Refraction/binpickerframe";

// Branch names inside the option record. Import and save both go through these constants; changing
// a string cuts the panel off from the options already stored under the old one.
constexpr const char* kBackgroundKey = "m_backgroundWidget";
constexpr const char* kPickDisplayKey = "m_pickDisplayWidget";
constexpr const char* kDisplayKey = "m_displayWidget";

// Interval of the repeating timer that saves the options and retries unsaved picks, in
// milliseconds.
constexpr int kTimerMs = 5000;
constexpr int kSuggestionMs = 1000;

}  // namespace

BinPickerFrame::BinPickerFrame(const std::shared_ptr<Program_Merge>& merge, int number, const QString& optionPrefix,
                               const std::string& traceName)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_number(number), m_traceName(traceName)
{
    // The prefix and number together name the option file: prefix "Abc" with number 2 gives the
    // key "Abc2" and the file "Abc2.store".
    m_optionKey = optionPrefix + QString::number(number);
    m_optionPath = m_merge->path("PickerGuiOptions").child(m_optionKey.toStdString() + ".store");
    // The stream file name carries the number but not the option prefix, so number 2 gives
    // "DX_DY_Picker_2" whatever prefix was passed.
    m_streamPath = m_merge->path_streamFile("DX_DY_Picker_" + std::to_string(number));
}

BinPickerFrame::~BinPickerFrame() = default;

void BinPickerFrame::trace(const std::string& method) const
{
    std::cout << m_traceName << "::" << method << std::endl;
}

// ---- construction ---------------------------------------------------------------------------

void BinPickerFrame::buildFrame()
{
    std::cout << m_traceName << " 1 wiggles" << std::endl;
    m_wiggles = std::make_shared<PR_Wiggles>();

    std::cout << m_traceName << " 2 columns" << std::endl;
    // The builders run in this order because each adds its column to the splitter, and the stretch
    // factors below address the columns by index: 0 left, 1 centre, 2 right. Only the centre gets
    // a share of extra width.
    buildLeftColumn();
    buildCentreColumn();
    buildRightColumn();
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);
    // Needs m_plot from the centre column and the three count combos from the right column, so it
    // cannot move above their builders.
    makeStrips();

    std::cout << m_traceName << " 3 strips" << std::endl;
    // handleExtraCombo returns at once while this flag is set, so it has to be cleared before the
    // call that first applies the strip counts.
    m_constructing = false;
    handleExtraCombo(0);
    m_plot->placeWidgets();

    std::cout << m_traceName << " 4 options and binnings" << std::endl;
    // Stored options are loaded before the binning list, so the first handleComboBinning already
    // works with the user's settings and not with the panel defaults.
    options_import_from_storage();
    reloadBinningCombo();

    std::cout << m_traceName << " 5 connections" << std::endl;
    // Started after the options were imported, so a timed save cannot write untouched defaults
    // over the stored record.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &BinPickerFrame::handleTimer);
    m_timer->start(kTimerMs);
    // The slots behind these connections use the plot, map and stream editor, which is why they
    // are made after the columns exist. With the frame as receiver, Qt drops them when the frame
    // is destroyed.
    Program_Merge* merge = m_merge.get();
    connect(merge, &Program_Merge::signal_trend_modified, this, &BinPickerFrame::handle_trend_modified);
    connect(merge, &Program_Merge::signal_polarity_flipped, this, &BinPickerFrame::handle_app_polarity_flipped);
    connect(merge, &Program_Merge::signal_station_polarity_flipped, this,
            &BinPickerFrame::handle_station_polarity_flipped);
    connect(merge, &Program_Merge::signal_shot_polarity_flipped, this, &BinPickerFrame::handle_shot_polarity_flipped);
    connect(merge, &Program_Merge::signal_shots_killed, this, &BinPickerFrame::handle_shots_killed);
    connect(merge, &Program_Merge::signal_stations_killed, this, &BinPickerFrame::handle_stations_killed);
    connect(merge, &Program_Merge::ipc_selectTrace, this, &BinPickerFrame::ipc_selectTrace);
    connect(merge, &Program_Merge::signal_picks_modified, this, &BinPickerFrame::handle_picks_modified);
    connect(merge, &Program_Merge::signal_traces_killed, this, &BinPickerFrame::handle_traces_killed);
    connect(merge, &Program_Merge::signal_shot_moved, this, &BinPickerFrame::handle_shot_moved);
    connect(merge, &Program_Merge::signal_station_moved, this, &BinPickerFrame::handle_station_moved);
    connect(merge, &Program_Merge::signal_database_modified, this, &BinPickerFrame::handle_database_modified);

    m_suggestionTimer = new QTimer(this);
    // Fires once, about a second after construction, when the event loop is running;
    // show_suggestions is therefore not called from inside buildFrame.
    m_suggestionTimer->setSingleShot(true);
    m_suggestionTimer->setInterval(kSuggestionMs);
    connect(m_suggestionTimer, &QTimer::timeout, this, &BinPickerFrame::show_suggestions);
    m_suggestionTimer->start();

    std::cout << m_traceName << " 6 pick versions" << std::endl;
    // The combo is still empty here, so this first fill also selects the user pick column.
    fillPickVersions();
}

void BinPickerFrame::buildLeftColumn()
{
    auto* left = new QSplitter(Qt::Vertical);
    m_binningPanel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_binningPanel->setMinimumHeight(360);
    BoxLayoutWidget* row = m_binningPanel->addHBoxLayoutWidget(0, 0, 3);
    if (m_binningRowLead > 0) row->addSpacing(m_binningRowLead);
    row->addLabel(QStringLiteral("Binning"), 0, Qt::AlignCenter);
    m_comboBinning = row->addComboStringList(10, this, SLOT(handleComboBinning()));
    row->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload"), 0, this,
                       SLOT(reloadBinningCombo()));
    row->addToolButton(QIcon(QStringLiteral(":Images/95.png")), QStringLiteral("New binning"), 0, this,
                       SLOT(newBinning()));
    buildBinningPanel(m_binningPanel);
    Tools_Qt::adjustFontSize(m_binningPanel, -1, true);
    // The splitter receives whatever widget binningColumnTop returns, so a replacement for the
    // plain panel has to contain the panel, or the binning controls will not be shown.
    left->addWidget(binningColumnTop(m_binningPanel));

    m_map = new RefractionMapWidget(m_merge, nullptr, false, m_merge->gather_order());
    // The map is used here for defining lines: loading gathers by click is switched off, the line
    // mode is locked, and a finished line arrives in handleMapDefineLine.
    m_map->setLoadGatherOnClick(false, false);
    m_map->lockDefineLineMode();
    connect(m_map, &RefractionMapWidget::lineDefined, this, &BinPickerFrame::handleMapDefineLine);
    left->addWidget(m_map);
    left->setStretchFactor(0, 10);
    left->setStretchFactor(1, 10);
    addWidget(left);
}

QWidget* BinPickerFrame::binningColumnTop(BoxLayoutWidget* panel) { return panel; }

void BinPickerFrame::buildCentreColumn()
{
    auto* centre = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_centreRow = centre->addHBoxLayoutWidget(0, 0, 3);
    // Creates the capper on the first click and keeps it in m_screenCapper, so both buttons share
    // one object although each holds its own copy of this lambda. The output directory is read
    // from the merge at that first click.
    auto capper = [this] {
        if (!m_screenCapper) {
            m_screenCapper = std::make_shared<ScreenCapper>(this);
            m_screenCapper->OutputDirectory = m_merge->path_ScreenCaps();
            m_screenCapper->ImageName = QStringLiteral("DXDY_");
        }
        return m_screenCapper;
    };
    QToolButton* clip = m_centreRow->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")),
                                                   QStringLiteral("Screen capture"), 0);
    connect(clip, &QToolButton::clicked, this, [capper] { capper()->screenshot_justclip(); });
    QToolButton* save =
        m_centreRow->addToolButton(QIcon(QStringLiteral(":Images/66.png")),
                                   QStringLiteral("Screen capture - save to disk and copy to clipboard"), 0);
    connect(save, &QToolButton::clicked, this, [capper] { capper()->screenshot(); });
    m_centreRow->addSpacing(20);
    m_centreRow->addStretch(3);
    // Standing between two equal stretches, the extra controls stay centred between the capture
    // buttons and the pick version combo.
    buildCentreRowExtras(m_centreRow);
    m_centreRow->addStretch(3);
    m_centreRow->addLabel(QStringLiteral("Pick edit version"), 0, Qt::AlignRight | Qt::AlignVCenter);
    // Left empty here; fillPickVersions fills it at the end of buildFrame and relies on the empty
    // list to recognise the first fill.
    m_comboPickVersion = m_centreRow->addComboStringList(m_pickVersionStretch);
    m_centreRow->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload pick versions"), 0,
                               this, SLOT(handleReloadPickVersions()));

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    m_plot->m_colorArray->setThreeColors(101, QColor(128, 128, 128), QColor(178, 178, 178),
                                         QColor(222, 222, 222));
    m_plot->m_showTopLabel = true;
    m_plot->m_showCursor = false;
    m_plot->clearRenderables();
    m_plot->setScaleMethod_2();
    // The plot has a capper of its own, apart from the frame's m_screenCapper; the image names
    // differ so that captures of the plot can be told from those of the whole frame.
    std::shared_ptr<ScreenCapper> plotCapper = m_plot->screenCapper();
    plotCapper->OutputDirectory = m_merge->path_ScreenCaps();
    plotCapper->ImageName = QStringLiteral("DXDY_GATHER_");
    // A repaint of the plot also schedules one of the map, which keeps the map's overlays in step
    // with what the plot shows.
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &BinPickerFrame::handleJustPainted);
    centre->addWidget(m_plot, 10);

    // The four handlers are made and connected once and live as long as the frame holds them.
    // prepareUIH installs these same objects again after each reload, so no connection has to be
    // renewed there.
    m_mouseClick = std::make_shared<MouseClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_polyLine = std::make_shared<PolyLineUIH>(1, false, true);
    connect(m_mouseClick.get(), &UIH::userEvent, this, &BinPickerFrame::handleMouseClick);
    connect(m_mouseMove.get(), &UIH::userEvent, this, &BinPickerFrame::handleMouseMove);
    connect(m_keyClick.get(), &UIH::userEvent, this, &BinPickerFrame::handleKeyClick);
    connect(m_polyLine.get(), &UIH::userEvent, this, &BinPickerFrame::handlePolyLine);
    addWidget(centre);
}

void BinPickerFrame::buildRightColumn()
{
    m_tabs = new QTabWidget;

    // Collects the finished pages so that arrangeRightTabs alone settles their order and icons,
    // independent of the order in which they are built.
    RightTabs tabs;

    // Pick QC and the stream.
    auto* qc = new BoxLayoutWidget(new QVBoxLayout, m_qcTabMargin, 3);
    buildQCTabLead(qc);
    GridLayoutGroupBox* qcGroup = qc->addGridLayoutGroupBox(QStringLiteral("Pick QC options"), 0);
    // A new window re-runs the stream on the input gather, and loadPlot then computes the QC with
    // it. The starting text matches the fallback value in computePickQC.
    m_lePickQCWindow = qcGroup->addLabeledLineEdit(QStringLiteral("Pick QC Window"), QStringLiteral("20"), 0, this,
                                                   SLOT(processGather()));
    Tools_Qt::adjustFontSize(qcGroup, -1, true);
    buildQCTabExtras(qc);
    m_streamEditor = new StreamEditorWidget;
    // The shared data gets the merge before the stream file is opened, so that it is in place when
    // the stored items are loaded.
    m_streamEditor->m_sharedData->setMerge(m_merge);
    m_streamEditor->openPath(m_streamPath);
    qc->addWidget(m_streamEditor, 10);
    // Connected after openPath, so loading the stored stream does not set off a processing run
    // while the frame is still being built.
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &BinPickerFrame::handleStream);
    tabs.qc = qc;

    // Display options.
    auto* display = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_displayWidget =
        new GatherDisplayWidget(false, QString::fromStdString(m_merge->gather_order()), QStringLiteral("Trace"),
                                QStringLiteral("Offset"), QStringLiteral("Station"), QStringLiteral("LineNumber"),
                                QStringLiteral("Station"), QStringLiteral("PointNumber"));
    display->addWidget(m_displayWidget, 0);
    display->addStretch();
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &BinPickerFrame::handleDisplay);
    Tools_Qt::adjustFontSize(display, -1, true);
    tabs.display = display;

    // Axis lock and strip counts.
    auto* gear = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_axisLock = new AxisLockWidget(QStringLiteral("Lock time axis"));
    gear->addWidget(m_axisLock, 0);
    connect(m_axisLock, &AxisLockWidget::lockChanged, this, &BinPickerFrame::handleAxisLockWidget);
    GridLayoutGroupBox* strips = gear->addGridLayoutGroupBox(QStringLiteral("Header and footer plots"), 0);
    // The three count combos share one slot, which ignores the index it receives and reads all
    // three. Their entries are added later, in makeStrips.
    m_comboHeaderPlots = strips->addLabeledComboBox(QStringLiteral("Header plot count"), 0, this,
                                                    SLOT(handleExtraCombo(int)));
    m_comboFooterPlots = strips->addLabeledComboBox(QStringLiteral("Footer plot count"), 1, this,
                                                    SLOT(handleExtraCombo(int)));
    m_comboHeaderText = strips->addLabeledComboBox(QStringLiteral("Header text count"), 2, this,
                                                   SLOT(handleExtraCombo(int)));
    gear->addStretch();
    Tools_Qt::adjustFontSize(gear, -1, true);
    tabs.gear = gear;

    // Picks and background.
    m_pickDisplayWidget = new PickDisplayWidget(m_merge->pick_column_names(), false, false);
    // Has to exist before buildPickTab runs, which puts this panel inside the pick display panel.
    m_backgroundWidget = new GatherBackgroundWidget;
    tabs.picks = buildPickTab();
    // Pick and background options affect drawing alone, so they go straight to loadPlot and the
    // stream is not run again.
    connect(m_pickDisplayWidget, &PickDisplayWidget::changed, this, &BinPickerFrame::loadPlot);
    connect(m_backgroundWidget, &GatherBackgroundWidget::changed, this, &BinPickerFrame::loadPlot);

    // Hot keys.
    m_hotKeys = new PickerHotKeyWidget(m_merge);
    // The poly line handler holds keys taken from this panel, so a changed hot key takes effect
    // only after prepareUIH has passed the keys on again.
    connect(m_hotKeys, &PickerHotKeyWidget::hotKeysChanged, this, &BinPickerFrame::prepareUIH);
    tabs.hotKeys = Tools_Qt::scrollable(m_hotKeys);

    arrangeRightTabs(tabs);
    addWidget(m_tabs);
}

void BinPickerFrame::buildQCTabExtras(BoxLayoutWidget* tab)
{
    tab->addSpacing(30);
    tab->addSpacing(30);
}

QWidget* BinPickerFrame::buildPickTab()
{
    // The background panel inside the pick display panel.
    m_pickDisplayWidget->addSpacing(30);
    m_pickDisplayWidget->addWidget(m_backgroundWidget, 0);
    m_pickDisplayWidget->addStretch();
    return m_pickDisplayWidget;
}

void BinPickerFrame::arrangeRightTabs(const RightTabs& tabs)
{
    m_tabs->addTab(tabs.qc, QIcon(QStringLiteral(":Images/61.png")), QString());
    m_tabs->addTab(tabs.display, QIcon(QStringLiteral(":Images/73.png")), QString());
    m_tabs->addTab(tabs.gear, QIcon(QStringLiteral(":Images/Gear.png")), QString());
    m_tabs->addTab(tabs.picks, QIcon(QStringLiteral(":Images/74.png")), QString());
    m_tabs->addTab(tabs.hotKeys, QIcon(QStringLiteral(":Images/Pointer.png")), QString());
}

void BinPickerFrame::makeStrips()
{
    const QColor green(200, 255, 200), cyan(200, 255, 255);
    // Two header plots are requested, and five colours for the text strips. The combos below offer
    // counts up to the same two and five, so a change here has to be matched there.
    addGatherHeaderStrips(m_plot, 2, 60, &m_headerPlots, {green, cyan, green, cyan, green}, m_headerTexts);
    for (int i = 0; i < 2; ++i) {
        auto* strip = new GatherPlot_HeaderWidget(60);
        m_footerPlots.push_back(strip);
        m_plot->addFooterWidget(strip);
    }
    // With "None" first, the position in the list equals the count: index 0 shows no strip and
    // index 2 shows both. handleExtraCombo passes currentIndex on as the number of strips and
    // depends on this order.
    const QStringList two = {QStringLiteral("None"), QStringLiteral("1"), QStringLiteral("2")};
    fillCountCombo(m_comboHeaderPlots, two, 1);
    fillCountCombo(m_comboFooterPlots, two, 0);
    fillCountCombo(m_comboHeaderText,
              {QStringLiteral("None"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
               QStringLiteral("4"), QStringLiteral("5")},
              3);
}

void BinPickerFrame::fillPickVersions()
{
    // Has to be tested before setStrings fills the list. The user pick column is thus chosen on
    // the first fill, and a later reload does not force the selection back to it.
    const bool wasEmpty = m_comboPickVersion->count() == 0;
    m_comboPickVersion->setStrings(Tools_Qt::toStringList(m_merge->pick_column_names()));
    if (wasEmpty) m_comboPickVersion->selectText(QString::fromLatin1(Hdr::Pick_User));
}

// ---- options ----------------------------------------------------------------------------------

std::shared_ptr<DataStore> BinPickerFrame::readOptionFile()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& optionsAt = m_optionPath;
    // A missing file is normal for a frame that has not saved yet. It yields an empty store and
    // not null, as does a damaged file, so callers can use the result unchecked.
    if (!fs.file_exists(optionsAt)) {
        std::cout << m_traceName << "::options_import_from_storage() NOT EXIST " << m_optionPath.text() << std::endl;
        return std::make_shared<DataStore>();
    }
    std::cout << m_traceName << "::options_import_from_storage() Okay " << m_optionPath.text() << std::endl;
    bool ok = true;
    std::shared_ptr<DataStore> record = fs.dataStore_read(optionsAt, &ok);
    if (!ok || !record) {
        // The panels keep their defaults; the next timer save writes a sound file.
        VELMORA_REPORT("Damaged option file " + m_optionPath.text() + ", read as empty");
        return std::make_shared<DataStore>();
    }
    return record;
}

void BinPickerFrame::options_import_from_storage()
{
    // From here on m_options is set, which is what allows options_save_to_storage to write.
    m_options = readOptionFile();
    m_backgroundWidget->loadOptionsFromStore(m_options->tree_get(kBackgroundKey));
    m_pickDisplayWidget->loadOptions(m_options->tree_get(kPickDisplayKey));
    m_displayWidget->loadOptionsFromStore(m_options->tree_get(kDisplayKey));
    loadKindOptions();
}

void BinPickerFrame::options_save_to_storage()
{
    // Without a loaded record the panels hold nothing but defaults, so this call loads instead of
    // saving; otherwise the defaults could replace what is stored.
    if (!m_options) {
        options_import_from_storage();
        return;
    }
    // The panels write into the record that was loaded and not into a new one, so entries under
    // other keys are kept and handed to the save with them.
    m_backgroundWidget->saveOptionsToStore(m_options->tree_get(kBackgroundKey));
    m_pickDisplayWidget->saveOptions(m_options->tree_get(kPickDisplayKey));
    m_displayWidget->saveOptionsToStore(m_options->tree_get(kDisplayKey));
    saveKindOptions();
    saveOptionRecord(m_optionSave, this, m_optionPath, m_options);
}

void BinPickerFrame::handleTimer()
{
    options_save_to_storage();
    // Picks whose save did not go through are tried again on each tick, until m_pickSave reports
    // nothing unsaved.
    if (m_merge && m_pickSave.unsaved()) m_pickSave.retry(this, *m_merge);
}

// ---- binnings -------------------------------------------------------------------------------

void BinPickerFrame::reloadBinningCombo()
{
    m_comboBinning->setStrings(Tools_Qt::toStringList(binningNames()));
    // Called directly, so the current binning is handled again even if the new list leaves the
    // selection where it was.
    handleComboBinning();
}

void BinPickerFrame::sort_created(const std::string& merge)
{
    // Ignores sorts of other merges, and does nothing while this merge has no binning to list.
    if (!m_merge || merge != m_merge->mergeName() || binningNames().empty()) return;
    reloadBinningCombo();
}

void BinPickerFrame::ipc_dxdy_created(const std::string& merge) { sort_created(merge); }

void BinPickerFrame::newBinning()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    QLineEdit* binSize = grid->addLabeledLineEdit(QStringLiteral("Bin size (ft/m)"), QStringLiteral("100"), 0);
    QLineEdit* maxOffset = grid->addLabeledLineEdit(QStringLiteral("Max offset (ft/m)"), QStringLiteral("5000"), 1);
    // What the sort job would not take as typed is refused on OK, the dialog
    // kept open with it.
    const SortJob job = sortJob();
    // The keys "leBinSize" and "lemaxOff" given to the checks are those written into the job
    // record below. They have to stay the same in both places, or the check would look up a
    // different option than the job is given.
    checkOptionOnAccept(binSize, QStringLiteral("Bin size (ft/m)"), job.options, "leBinSize");
    checkOptionOnAccept(maxOffset, QStringLiteral("Max offset (ft/m)"), job.options, "lemaxOff");
    panel->addTextBrowser({QStringLiteral("This process can make database access very slow."),
                           QStringLiteral("It is recommended to run overnight, or work on another project.")},
                          10);
    WidgetDialog dialog(this, binningDialogTitle(), panel, true);
    dialog.exec();
    // A cancelled dialog ends here, before any record is made or job launched.
    if (!dialog.m_accepted) return;
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    // The sizes are passed on as typed, as text; the accept checks above have already looked at
    // them in that form.
    record->value_set("leBinSize", binSize->text().toStdString());
    record->value_set("lemaxOff", maxOffset->text().toStdString());
    record->value_set(Hdr::ClassName, job.className);
    // The message that the sort has started appears only after a successful launch.
    if (!Tools_Qt::launchSingleCPU(record, this)) return;
    sortStartedMessage();
}

void BinPickerFrame::handleReloadPickVersions()
{
    if (m_constructing) return;
    fillPickVersions();
}

// ---- the gather chain -----------------------------------------------------------------------

void BinPickerFrame::handleNewInputGatherOrModelChanged()
{
    // Makes loadPlot set the scale afresh for the new traces instead of repainting at the current
    // one.
    m_newGather = true;
    // Dropped before the test for a bin gather, so that without a bin no later stream run can pick
    // up the previous bin's traces.
    m_inputGather.reset();
    if (!m_binGather) return;
    // Cleared for each new selection, since processGather hands the flag to the stream as the
    // validity of the projection line; a value left from an earlier selection would mark a line
    // that is not in use.
    m_guideLineUsed = false;
    std::shared_ptr<Gather> selection = selectTraces();
    // A null result from selectTraces means no narrowing, and the whole bin is taken. It is copied
    // so that the selection and the bin remain separate gathers.
    m_selectionGather = selection ? selection : m_binGather->copy();
    m_inputGather = m_selectionGather->copy();
    // Runs on the input copy, so the recomputed offsets and azimuths do not go into
    // m_selectionGather.
    Tools_Gather::computeOffsetAndAzimuth_all(m_inputGather, false);
    processGather();
}

// The guide line can change which traces are selected, so the chain restarts at the selection;
// re-running the stream would not be enough.
void BinPickerFrame::handleGuideLineOptions() { handleNewInputGatherOrModelChanged(); }

void BinPickerFrame::handleStream()
{
    // The traces are the same, only processed differently, so loadPlot keeps the current scale.
    m_newGather = false;
    processGather();
}

void BinPickerFrame::processGather()
{
    // Cleared first, so that a run without input or without a result leaves no old gather for the
    // picking slots to edit.
    m_displayGather.reset();
    const std::shared_ptr<StreamSharedData>& shared = m_streamEditor->m_sharedData;
    // guideLine() is called before m_guideLineUsed is copied, and both are set before the sequence
    // runs, so the stream sees a line and a flag that belong together.
    shared->m_projectionLine = guideLine();
    shared->m_projectionLineValid = m_guideLineUsed;
    if (m_inputGather) {
        // Emptied for each run, so applyPicks learns which pick columns this run wrote and not
        // those of items since removed or switched off.
        shared->m_writtenPickColumns.clear();
        // The stream runs on a copy: an edit re-runs on the unchanged input.
        m_displayGather = m_streamEditor->m_sequence->processGather(m_inputGather->copy());
        m_streamEditor->showRunTime();
    }
    if (!m_displayGather) return;
    // The kind is later passed to pick_click. Shot is tested first, so a gather that passes both
    // tests counts as a shot gather; one that passes neither gets an empty kind.
    if (Tools_Gather::confirmPointSame(m_displayGather, Hdr::Shot, false))
        m_gatherKind = Hdr::Shot;
    else if (Tools_Gather::confirmPointSame(m_displayGather, Hdr::Station, false))
        m_gatherKind = Hdr::Station;
    else
        m_gatherKind.clear();
    m_displayWidget->setTraceTable(m_displayGather);
    loadPlot();
}

void BinPickerFrame::handleDisplay() { loadPlot(); }

void BinPickerFrame::computePickQC()
{
    // The arguments give 20 as the fallback and 5 to 100 as the range, so an entry of 250 is used
    // as 100.
    const int window = Tools_Qt::readIntClamped(m_lePickQCWindow, 20, 5, 100);
    if (m_displayGather) Tools_Gather::window_qc(m_displayGather, window);
}

void BinPickerFrame::applyPicks()
{
    if (m_picksVisible) {
        std::set<std::string> written;
        // The map holds a flag per column; columns present but switched off are left out of the
        // set.
        for (const auto& [name, on] : m_streamEditor->m_sharedData->m_writtenPickColumns)
            if (on) written.insert(name);
        m_pickDisplayWidget->applyToTraceWiggles(m_wiggles, true, written);
    } else {
        // Hiding removes the entries from the wiggles and leaves the picks in the gather, so
        // showing them again needs no new stream run.
        m_wiggles->m_pickEntries.clear();
    }
}

void BinPickerFrame::loadPlot()
{
    m_map->m_extraOverlays.clear();
    m_plot->clearPlot();
    if (!m_displayGather) {
        m_plot->mooz();
        return;
    }
    // Hidden strips get the gather too, so raising a strip count later needs no reload of the
    // plot.
    for (auto* s : m_headerPlots) s->m_gather = m_displayGather;
    for (auto* s : m_footerPlots) s->m_gather = m_displayGather;
    for (auto* s : m_headerTexts) s->m_gather = m_displayGather;
    // Computed before the wiggles receive the gather, so that drawing starts from QC values for
    // the current window.
    computePickQC();

    m_wiggles->setGather(m_displayGather);
    m_wiggles->m_selectedShotID = m_merge->m_selectedShot;
    m_wiggles->m_selectedStationID = m_merge->m_selectedStation;
    // The order matters: arrangeDisplay comes after the display panel and can adjust what it set,
    // and the background and picks are applied to the wiggles after both.
    m_displayWidget->applyToDisplay(m_wiggles);
    arrangeDisplay();
    m_backgroundWidget->applyToDisplay(m_wiggles);
    applyPicks();
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(m_wiggles, 0);

    // Made anew for each load, because the extra overlays were cleared at the top. It shares the
    // display gather with the plot.
    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = m_displayGather;
    spider->m_showSpiderLines = true;
    spider->m_linePen = QPen(QBrush(Qt::black), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_map->addExtraOverlay(spider);
    addMapOverlays();
    addPlotOverlays();
    // Comes after the spider and the overlays of addMapOverlays have been added, so one reload
    // covers them all.
    m_map->reloadOverlays(true);

    // The flag is read here and not cleared. It holds until a slot sets it again, so a display
    // change straight after a new gather sets the scale afresh as well, while one after a stream
    // edit just repaints.
    if (m_newGather) {
        m_plot->setScaleMethod_2();
        m_plot->mooz();
    } else {
        repaintGather();
    }
    prepareUIH();
}

void BinPickerFrame::repaintGather()
{
    m_plot->repaintPlot();
}

void BinPickerFrame::prepareUIH()
{
    // The handlers are removed before being added again, so repeated calls do not register one
    // twice. Since loadPlot ends here, a poly line under way is reset by every reload that has a
    // gather.
    m_plot->resetUIHs();
    m_hotKeys->setPolyLineKeys(m_polyLine);
    m_polyLine->reset();
    m_plot->addUIH(m_mouseClick);
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_keyClick);
    m_plot->addUIH(m_polyLine);
}

// ---- strips and axis lock -----------------------------------------------------------------

void BinPickerFrame::handleExtraCombo(int /*index*/)
{
    // While the frame is being built, filling the combos can reach this slot before all strips and
    // entries exist.
    if (m_constructing) return;
    showFirstStrips(m_headerPlots, m_comboHeaderPlots->currentIndex());
    showFirstStrips(m_footerPlots, m_comboFooterPlots->currentIndex());
    showFirstStrips(m_headerTexts, m_comboHeaderText->currentIndex());
    m_plot->placeWidgets();
}

void BinPickerFrame::handleAxisLockWidget()
{
    // Reads a limit in the C locale, so the decimal sign is a point on any system. Text that is
    // not a number counts as 0, and large values are held to 1e20 either way: "1e30" becomes 1e20.
    auto value = [](QLineEdit* edit) {
        bool ok = false;
        const double v = QLocale::c().toDouble(edit->text().trimmed(), &ok);
        return ok ? std::clamp(v, -1e20, 1e20) : 0.0;
    };
    const double a = value(m_axisLock->m_minimumEdit);
    const double b = value(m_axisLock->m_maximumEdit);
    // The limits may be typed in either order: 800 and 200 lock the axis from 200 to 800.
    if (m_axisLock->m_lockCheck->isChecked())
        m_plot->m_viewport2D->lockY(std::min(a, b), std::max(a, b));
    else
        m_plot->m_viewport2D->unlockY();
    // Treated like a new gather so that the plot is scaled again with the lock just set or
    // released; a plain repaint would keep the old scale.
    m_newGather = true;
    loadPlot();
}

// ---- picking and trace actions --------------------------------------------------------------

void BinPickerFrame::picksModified(bool broadcast)
{
    // Saves under the pick version selected at this moment, so a later change of the combo does
    // not affect this save. Without a display gather nothing is saved.
    if (m_displayGather)
        m_pickSave.save(this, *m_merge, m_displayGather, m_comboPickVersion->currentText().toStdString(), broadcast);
}

QString BinPickerFrame::saveUnsavedEdits()
{
    // The retry comes first, so the returned text describes what is still unsaved after this last
    // attempt.
    if (m_merge) m_pickSave.retry(this, *m_merge);
    return m_pickSave.unsavedText();
}

void BinPickerFrame::handleMouseClick(UIH* /*handler*/)
{
    if (!m_displayGather) return;
    // The hot-key panel decides whether the click edits a pick. Saving and repainting follow only
    // when it reports a change.
    if (m_hotKeys->pick_click(m_displayGather, m_mouseClick, m_gatherKind,
                              m_comboPickVersion->currentText().toStdString())) {
        picksModified(true);
        repaintGather();
    }
}

void BinPickerFrame::handleMouseMove(UIH* /*handler*/)
{
    // Any mouse movement ends the "PickModified" state of the gather.
    if (m_displayGather) m_displayGather->setFlag("PickModified", false);
}

void BinPickerFrame::handlePolyLine(UIH* /*handler*/)
{
    if (!m_displayGather) return;
    // Events with a code below 1000 are ignored here and leave the points in place; a code of
    // exactly 1000 is handled.
    if (m_polyLine->EventCode < 1000) return;
    if (m_hotKeys->pick_poly(m_displayGather, m_polyLine, Hdr::Trace, m_comboPickVersion->currentText().toStdString()))
        picksModified(true);
    // Repaints even when no pick changed, unlike a mouse click. The points are then cleared, so
    // the next poly line starts empty.
    repaintGather();
    m_polyLine->Points.clear();
}

void BinPickerFrame::handleKeyClick(UIH* /*handler*/)
{
    if (!m_displayGather) return;
    using namespace Hdr::Action;
    // cursorInfo looks up the trace at the key's position and leaves the result in m_cursor, so it
    // has to run before the copy below. Later steps use the copy, which actions on the gather
    // cannot change.
    const bool found = m_displayGather->cursorInfo(m_keyClick->WorldX);
    const Gather::Cursor cursor = m_displayGather->m_cursor;
    const int key = m_keyClick->Key;
    const QString action = m_hotKeys->keyName(key);
    // The selection is sent through the merge and not marked here; this frame updates its own
    // highlight in ipc_selectTrace.
    if (key == Qt::Key_Escape && found && cursor.m_traceIndex >= 0) {
        m_merge->broadcastSelectedTrace(cursor.m_shotID, cursor.m_stationID);
        return;
    }
    // From here the tests run in order of precedence: the first that accepts the key ends the
    // method, and what none of them takes is tried as a pick.
    if (action == ToggleSelectedProcess) {
        m_streamEditor->toggle_selected();
        return;
    }
    // m_traceKeyRows enables the three trace actions as a group. When it is off, their keys fall
    // through to handleKindKey and pick_single.
    if (m_traceKeyRows && action == TogglePicksVisible) {
        m_picksVisible = !m_picksVisible;
        applyPicks();
        repaintGather();
        return;
    }
    if (handleKindKey(action, key)) return;
    if (m_traceKeyRows && action == UnkillTracesOnThisGather) {
        m_merge->gather_unkill_traces(m_displayGather);
        return;
    }
    // All three cursor values have to be valid, since connection id and counter together identify
    // the trace. With any of them negative the key falls through to pick_single. The gathers here
    // are marked when the merge's signal reaches handle_traces_killed.
    if (m_traceKeyRows && action == KillTrace && cursor.m_traceIndex >= 0 && cursor.m_connectionID >= 0 &&
        cursor.m_counter >= 0) {
        m_merge->traces_kill({{cursor.m_connectionID, cursor.m_counter}}, true);
        return;
    }
    if (m_hotKeys->pick_single(m_displayGather, m_keyClick, Hdr::Trace,
                               m_comboPickVersion->currentText().toStdString()))
        picksModified(true);
    repaintGather();
}

// ---- other slots --------------------------------------------------------------------------------

void BinPickerFrame::handleJustPainted(Painter_CompositeWidget* /*sender*/) { m_map->m_plot->m_plot->update(); }

void BinPickerFrame::pick_kill() { StaticProjectFunctions::picks_kill(m_merge, this); }

void BinPickerFrame::handleDTFinished(const QString& project, const QString& /*model*/)
{
    if (project.toStdString() == m_merge->mergeName()) trace("handleDTFinished");
}

void BinPickerFrame::handleVNSFinished(const QString& project)
{
    if (project.toStdString() == m_merge->mergeName()) trace("handleVNSFinished");
}

// ---- the merge's signals ------------------------------------------------------------------------

void BinPickerFrame::handle_trend_modified()
{
    std::shared_ptr<StreamItemSequence> sequence = m_streamEditor->buildSequence();
    // An empty stream has no item that could depend on the trend, so the displayed gather stands
    // as it is.
    if (!sequence || !sequence->hasItems()) return;
    m_newGather = false;
    processGather();
}

// These five handlers ignore which shots or stations changed and load the whole bin again, unlike
// single killed traces, which are marked in the gathers already in memory.
void BinPickerFrame::handle_app_polarity_flipped() { reloadBin(); }
void BinPickerFrame::handle_station_polarity_flipped(int64_t /*id*/) { reloadBin(); }
void BinPickerFrame::handle_shot_polarity_flipped(int64_t /*id*/) { reloadBin(); }
void BinPickerFrame::handle_shots_killed(std::vector<int64_t> /*list*/, bool /*killed*/) { reloadBin(); }
void BinPickerFrame::handle_stations_killed(std::vector<int64_t> /*list*/, bool /*killed*/) { reloadBin(); }

void BinPickerFrame::ipc_selectTrace(std::string /*merge*/, int64_t shot, int64_t station)
{
    std::cout << m_traceName << "::ipc_selectTrace " << " shot_id " << shot << " station_id " << station
              << std::endl;
    // The ids passed in are only logged. The highlight comes from the merge's own selection, so
    // the merge has to set m_selectedShot and m_selectedStation before it emits the signal.
    if (!m_wiggles) return;
    m_wiggles->m_selectedShotID = m_merge->m_selectedShot;
    m_wiggles->m_selectedStationID = m_merge->m_selectedStation;
    repaintGather();
}

void BinPickerFrame::setAllGathers(const std::function<void(const std::shared_ptr<Gather>&)>& act)
{
    // A kind may keep one gather in two roles (the offset window's grouped
    // gather is also the stream's input).
    std::vector<Gather*> done;
    // The braced list holds copies of the pointers, so the gathers stay alive during the loop even
    // if act replaces a member.
    for (const auto& g : {m_displayGather, m_binGather, m_inputGather, m_selectionGather}) {
        // Skips empty roles and gathers already handled: if the bin and input pointers are equal
        // and the other two differ, act runs three times and not four. This matters for changes
        // that must not be applied twice.
        if (!g || std::find(done.begin(), done.end(), g.get()) != done.end()) continue;
        done.push_back(g.get());
        act(g);
    }
}

void BinPickerFrame::handle_picks_modified(std::shared_ptr<PickModData> pmd)
{
    if (!pmd || !m_displayGather) return;
    // The gathers further up the chain are patched along with the displayed one, so the next
    // stream run starts from the new picks. The stream itself is not run here, just a repaint.
    setAllGathers([&](const std::shared_ptr<Gather>& g) { pmd->apply(g); });
    repaintGather();
}

void BinPickerFrame::handle_traces_killed(std::vector<std::pair<int64_t, int64_t>> list, bool killed)
{
    trace("handle_traces_killed");
    setAllGathers([&](const std::shared_ptr<Gather>& g) { Tools_Gather::set_traces_killed(g, list, killed); });
    // Killed traces can change what the stream computes, so marking them is followed by a full run
    // from the input gather, which was marked above.
    processGather();
}

void BinPickerFrame::refreshGeometry(bool shots, bool stations)
{
    std::vector<std::shared_ptr<const Table>> tables;
    if (shots) tables.push_back(m_merge->shot_table());
    if (stations) tables.push_back(m_merge->station_table());
    for (const auto& table : tables) {
        // A table the merge cannot supply is skipped, and the other one is still applied.
        if (!table) continue;
        setAllGathers([&](const std::shared_ptr<Gather>& g) { table->updateGather(g, true, false, false); });
    }
    // The new positions are drawn with the present traces; neither the selection nor the stream is
    // run again.
    loadPlot();
}

void BinPickerFrame::handle_shot_moved(int64_t /*id*/) { refreshGeometry(true, false); }
// A moved station refreshes from the station table, where its new position is.
void BinPickerFrame::handle_station_moved(int64_t /*id*/) { refreshGeometry(false, true); }
// The signal does not say what changed, so positions are refreshed from both tables.
void BinPickerFrame::handle_database_modified() { refreshGeometry(true, true); }

}  // namespace Tarnwick
