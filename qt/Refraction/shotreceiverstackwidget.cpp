#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helptextbrowser.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Tarnwick {

namespace {

constexpr const char* kStreamName = "ShotStationStackPicker";
constexpr const char* kTomographyRecord = "ShotRecStackUpdateVNS";
constexpr double kPickHeaderLimit = 1000.0;

const StackStoreKind kShotStationKind = {"ShotReceiverStackWidget", "ShotStationStacks",
                                         &ShotStationStackStore::open};

QStringList qtNames(const std::vector<std::string>& names)
{
    return Tools_Qt::toStringList(names);
}

// A keyed line of the tomography update, its saved text or the default.
QLineEdit* savedLine(GridLayoutGroupBox* grid, const QString& label, int row, const std::shared_ptr<DataStore>& saved,
                     const std::string& key, const std::string& defaultText)
{
    QLineEdit* edit = grid->addLabeledLineEdit(label, QString(), row);
    Tools_Qt::loadLineEdit(edit, saved, key, defaultText);
    return edit;
}

}  // namespace

// ============================================================================
// Stores
// ============================================================================

StackPickingStore::~StackPickingStore() = default;

ShotStationStackStore::ShotStationStackStore(std::shared_ptr<ShotStationStackManagerV2> manager)
    : m_manager(std::move(manager))
{
}

ShotStationStackStore::~ShotStationStackStore() = default;

std::shared_ptr<StackPickingStore> ShotStationStackStore::open(const std::string& folder,
                                                               const std::shared_ptr<Program_Merge>& merge)
{
    return std::make_shared<ShotStationStackStore>(std::make_shared<ShotStationStackManagerV2>(folder, merge));
}

bool ShotStationStackStore::valid() const
{
    return m_manager && m_manager->valid();
}

int32_t ShotStationStackStore::branchCount() const
{
    return valid() ? m_manager->branch_count() : 0;
}

std::shared_ptr<Table> ShotStationStackStore::branchTable(bool station, int32_t branch)
{
    if (!valid()) return nullptr;
    return station ? m_manager->station_table_merged(branch) : m_manager->shot_table_merged(branch);
}

std::shared_ptr<IndexSorter_Double_Double> ShotStationStackStore::sortOrder(bool station, const std::string& first,
                                                                            const std::string& second)
{
    if (!valid()) return nullptr;
    return station ? m_manager->station_order(first, second) : m_manager->shot_order(first, second);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherColumn(bool station, int32_t branch,
                                                            const std::string& groupColumn,
                                                            const std::string& sortColumn, int64_t key)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_group(branch, groupColumn, sortColumn, key)
                   : m_manager->gather_shot_group(branch, groupColumn, sortColumn, key);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherGuideLine(bool station, int32_t branch,
                                                               const std::shared_ptr<Line>& line, double radius)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_line(branch, line, radius)
                   : m_manager->gather_shot_line(branch, line, radius);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherSort(bool station, int32_t branch,
                                                          const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                          int64_t start, int64_t count)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_sort(branch, order, start, count)
                   : m_manager->gather_shot_sort(branch, order, start, count);
}

void ShotStationStackStore::storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                                       const std::string& column)
{
    if (!valid()) return;
    if (station) m_manager->picks_to_station_table(branch, gather, column);
    else m_manager->picks_to_shot_table(branch, gather, column);
}

void ShotStationStackStore::columnSave(int32_t branch, const std::string& column)
{
    if (valid()) m_manager->column_save(branch, column);
}

bool ShotStationStackStore::tablesSave()
{
    return valid() && m_manager->tables_save();
}

// ============================================================================
// The window
// ============================================================================

ShotReceiverStackWidget::ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Model_DT>& dtModel,
                                                 const std::shared_ptr<AANS_Model>& aansModel,
                                                 const std::shared_ptr<TomoVNS>& vnsModel)
    : ShotReceiverStackWidget(merge, dtModel, aansModel, vnsModel, kShotStationKind)
{
}

ShotReceiverStackWidget::ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Model_DT>& dtModel,
                                                 const std::shared_ptr<AANS_Model>& aansModel,
                                                 const std::shared_ptr<TomoVNS>& vnsModel, const StackStoreKind& kind)
    : QSplitter(Qt::Horizontal), m_kind(kind), m_merge(merge), m_dtModel(dtModel), m_aansModel(aansModel),
      m_vnsModel(vnsModel)
{
    setObjectName(QString::fromLatin1(m_kind.className));
    m_timer = new QTimer(this);
    if (m_dtModel) m_geometryModel = m_dtModel;
    if (m_aansModel) m_geometryModel = m_aansModel;
    if (m_vnsModel) m_geometryModel = m_vnsModel;
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_pickVersions = stackPickVersions();
    build();
    m_busy = false;
    reloadComboStack();
    connectSignals();
    m_timer->start(kTimerMs);
}

ShotReceiverStackWidget::~ShotReceiverStackWidget() = default;

std::vector<std::string> ShotReceiverStackWidget::stackPickVersions()
{
    return {"Pick_Stack", Hdr::Pick_CrossCorr, Hdr::Pick_Threshhold, Hdr::Pick_NearestTime,
            Hdr::Pick_AmplitudeOnset};
}

bool ShotReceiverStackWidget::clipStackPickHeaders(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return false;
    for (const std::string& version : stackPickVersions())
        for (const char* table : {Hdr::Shot, Hdr::Station})
            gather->header_clip(table, version, -kPickHeaderLimit, kPickHeaderLimit, 0.0, false);
    return false;
}

bool ShotReceiverStackWidget::shotPlane() const
{
    return !m_rbShots || m_rbShots->isChecked();
}

std::string ShotReceiverStackWidget::planeTable() const
{
    return shotPlane() ? Hdr::Shot : Hdr::Station;
}

int32_t ShotReceiverStackWidget::branchNumber() const
{
    return m_comboBranch ? m_comboBranch->currentIndex() + 1 : 1;
}

// ---- construction -------------------------------------------------------------------------------

void ShotReceiverStackWidget::build()
{
    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);
}

QWidget* ShotReceiverStackWidget::buildLeftPane()
{
    m_tabs = new QTabWidget;
    Tools_Qt::addTab(m_tabs, buildSelectionPanel(), QIcon(QStringLiteral(":Images/Gear.png")), QString(),
                     QStringLiteral("Select plane, branch, visible picks"));
    Tools_Qt::addTab(m_tabs, buildModelUpdatePanel(), QIcon(QStringLiteral(":Images/Up.png")), QString(),
                     QStringLiteral("Update model with picks"));
    Tools_Qt::addTab(m_tabs, buildPickingPanel(), QIcon(QStringLiteral(":Images/73.png")), QString(),
                     QStringLiteral("Batch picking"));

    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->m_sharedData->setMerge(m_merge);
    if (m_merge) m_streamEditor->openPath(m_merge->path_streamFile(kStreamName));
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &ShotReceiverStackWidget::handleStream);
    Tools_Qt::addTab(m_tabs, m_streamEditor, QIcon(QStringLiteral(":Images/61.png")), QString(),
                     QStringLiteral("Processing flow"));

    m_hotKeys = new PickerHotKeyWidget(m_merge);
    connect(m_hotKeys, &PickerHotKeyWidget::hotKeysChanged, this, &ShotReceiverStackWidget::prepareUIH);
    Tools_Qt::addTab(m_tabs, m_hotKeys, QIcon(QStringLiteral(":Images/Pointer.png")), QString(), QString());

    Tools_Qt::addTab(m_tabs, buildDisplayPanel(), QIcon(QStringLiteral(":Images/Wiggles.png")), QString(), QString());

    auto* help = new HelpTextBrowser;
    if (m_dtModel) help->setHtml(help_stack_display_page());
    Tools_Qt::adjustFontSize(help, 3, false);
    m_helpBrowser = help;
    Tools_Qt::addTab(m_tabs, help, QIcon(QStringLiteral(":Images/Help.png")), QString(), QString());
    return m_tabs;
}

QWidget* ShotReceiverStackWidget::buildSelectionPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_pickDisplay = new PickDisplayWidget(m_pickVersions, true, false);
    m_pickDisplay->turnAllOff();
    m_pickDisplay->setPickVisible(m_pickVersions.front(), true);
    connect(m_pickDisplay, &PickDisplayWidget::changed, this, &ShotReceiverStackWidget::loadPlot);
    panel->addWidget(m_pickDisplay, 0);
    panel->addSpacing(30);

    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    const char* regroup = SLOT(handleGroupMethod());
    m_comboGroupMethod = grid->addLabeledComboStringListItems(
        QStringLiteral("Grouping method"), 0,
        {QStringLiteral("Group by column"), QStringLiteral("Group by count"), QStringLiteral("Use guide line")}, this,
        regroup);
    m_comboGroupMethod->setCurrentIndex(0);
    m_comboGroupColumn = grid->addLabeledComboStringList(QStringLiteral("Group by column: column"), 1, this, regroup);
    m_comboGroupSort = grid->addLabeledComboStringList(QStringLiteral("Group by column: sort"), 2, this, regroup);
    m_comboCountSort1 =
        grid->addLabeledComboStringList(QStringLiteral("Group by count: sort column #1"), 3, this, regroup);
    m_comboCountSort2 =
        grid->addLabeledComboStringList(QStringLiteral("Group by count: sort column #2"), 4, this, regroup);
    m_leGroupCount = grid->addLabeledLineEdit(QStringLiteral("Group by count: group count"), QStringLiteral("100"), 5,
                                              this, regroup);
    m_leGuideLineRadius = grid->addLabeledLineEdit(QStringLiteral("Guide line acceptance radius (ft/m)"),
                                                   QStringLiteral("500"), 6, this, regroup);

    m_listWidget = new QListWidget;
    panel->addWidget(m_listWidget, 10);
    connect(m_listWidget, &QListWidget::currentRowChanged, this, &ShotReceiverStackWidget::handleListWidget);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildModelUpdatePanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addSpacing(10);
    const QStringList versions = qtNames(m_pickVersions);

    if (m_dtModel) {
        GroupBoxLayoutWidget* box =
            panel->addGroupBoxLayoutWidget(0, QStringLiteral("Model delay time update"), new QVBoxLayout);
        label_setText_red(box->addColorLabel(QString(), 0, Qt::AlignCenter),
                          QStringLiteral("NOTE - Model delay times are NOT updated automatically!"));
        label_setText_blue(box->addColorLabel(QString(), 0, Qt::AlignCenter),
                           QStringLiteral("Model DT = Stack DT + 0.01 * Percent * Pick"));
        GridLayoutWidget* grid = box->addGridLayoutWidget(0);
        m_leUpdatePercentDT = grid->addLabeledLineEdit(QStringLiteral("Update percentage"), QStringLiteral("50"), 0);
        m_comboPickVersionDT = grid->addLabeledComboStringListItems(QStringLiteral("Pick version"), 1, versions);
        box->addPushButton(QStringLiteral("Update model delay times"), 0, this, SLOT(updateModelDelayTimes()));
    }

    if (m_vnsModel || m_aansModel) {
        GridLayoutGroupBox* grid = panel->addGridLayoutGroupBox(QStringLiteral("Tomography velocity update"), 0);
        m_chkCreateNewModel = grid->addCheckBox(QStringLiteral("Create new model"), 0);
        m_chkCreateNewModel->setChecked(true);
        m_chkCreateNewModel->setEnabled(false);
        m_chkDeviationsFromMean = grid->addCheckBox(QStringLiteral("Just use deviations from mean"), 1);
        m_chkDeviationsFromMean->setChecked(false);
        const std::string base = m_aansModel ? m_aansModel->modelName() : m_vnsModel->modelName();
        m_leNewModelName = grid->addLabeledLineEdit(QStringLiteral("New model name"),
                                                    QString::fromStdString(base + "_StackUpdate"), 2);

        // The child record is made here when the merge has none; the update
        // itself writes it.
        const std::shared_ptr<DataStore> saved =
            m_merge ? m_merge->dataStore()->tree_get(kTomographyRecord) : std::make_shared<DataStore>();
        const bool feet = !m_merge || m_merge->isFeet();
        m_leMaxUpdateDepthVNS = savedLine(grid, QStringLiteral("Max update depth (ft/m)"), 3, saved,
                                          "m_leMaxUpdateDepthVNS", feet ? "600" : "200");
        m_comboPickVersionVNS = grid->addLabeledComboStringListItems(QStringLiteral("Pick version"), 4, versions);
        m_leUpdatePercentVNS =
            savedLine(grid, QStringLiteral("Update percent"), 5, saved, "m_leUpdatePercentVNS", "25");
        m_leUpdateBinSmoothVNS =
            savedLine(grid, QStringLiteral("Bin smooth radius"), 6, saved, "m_leUpdateBinSmoothVNS", "2");
        m_leMinVelUpdateTomo =
            savedLine(grid, QStringLiteral("Min allowed velocity"), 7, saved, "m_leMinVelUpdateTomo", "800");
        m_leMaxVelUpdateTomo =
            savedLine(grid, QStringLiteral("Max allowed velocity"), 8, saved, "m_leMaxVelUpdateTomo", "21000");
        grid->addPushButton(QStringLiteral("Update velocity - create new Tomography model"), 9, 1, this,
                            SLOT(updateVNS()));
    }

    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, false);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildPickingPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    const QStringList versions = qtNames(m_pickVersions);
    const QStringList events = qtNames(Picker::snapModeNames());

    panel->addPushButton(QStringLiteral("Interpolate shot picks from station picks"), 0, this,
                         SLOT(interpolatePicks_ShotUsingStation()));
    panel->addPushButton(QStringLiteral("Interpolate station picks from shot picks"), 0, this,
                         SLOT(interpolatePicks_StationUsingShot()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* threshold =
        panel->addGroupBoxLayoutWidget(0, QStringLiteral("Threshold picks"), new QHBoxLayout);
    threshold->addLabel(QStringLiteral("Threshold"), 0, Qt::AlignCenter);
    m_leThreshold = threshold->addLineEdit(QStringLiteral("0.8"));
    m_comboThresholdEvent = threshold->addComboStringList();
    m_comboThresholdEvent->setStrings(events);
    threshold->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeThresholdPicks()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* nearest =
        panel->addGroupBoxLayoutWidget(0, QStringLiteral("Pick event nearest time"), new QHBoxLayout);
    nearest->addLabel(QStringLiteral("Time (ms)"), 0, Qt::AlignCenter);
    m_leNearestTime = nearest->addLineEdit(QStringLiteral("0.0"));
    m_comboNearestEvent = nearest->addComboStringList();
    m_comboNearestEvent->setStrings(events);
    nearest->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeNearestTimePicks()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* onset = panel->addGroupBoxLayoutWidget(
        0, QStringLiteral("Pick amplitude onset (must apply amplitude envelope)"), new QHBoxLayout);
    onset->addLabel(QStringLiteral("Amplitude onset percent"), 0, Qt::AlignCenter);
    m_leOnsetPercent = onset->addLineEdit(QStringLiteral("50.0"));
    onset->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeOnsetPicks()));

    panel->addSpacing(10);
    GridLayoutGroupBox* correlation =
        panel->addGridLayoutGroupBox(QStringLiteral("Compute picks using trace/stack cross correlation"), 0);
    m_leCorner = correlation->addLabeledLineEdit(QStringLiteral("Corner (ms)"), QStringLiteral("5"), 0);
    correlation->addPushButton(QStringLiteral("Compute picks"), 1, 1, this, SLOT(computeCrossCorrelationPicks()));

    panel->addSpacing(10);
    label_setText_blue(panel->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Automated pick edit options"));
    m_editTabs = new QTabWidget;
    panel->addWidget(m_editTabs, 10);
    auto editTab = [this](const QString& name, const QString& title) {
        auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        label_setText_blue(tab->addColorLabel(QString(), 0, Qt::AlignCenter), title);
        GridLayoutWidget* grid = tab->addGridLayoutWidget(0);
        tab->addStretch(10);
        m_editTabs->addTab(tab, name);
        return grid;
    };

    GridLayoutWidget* fold =
        editTab(QStringLiteral("StackFold Edit"), QStringLiteral("Pick interpolation using StackFold"));
    m_leStackFoldCutoff = fold->addLabeledLineEdit(QStringLiteral("StackFold cutoff"), QStringLiteral("20"), 0);
    m_leInterpolationGrid =
        fold->addLabeledLineEdit(QStringLiteral("Interpolation grid (ft/m)"), QStringLiteral("200"), 1);
    m_comboPickVersionInterpolate = fold->addLabeledComboStringListItems(QStringLiteral("Pick version"), 2, versions);
    m_chkInterpolateShots = fold->addCheckBox(QStringLiteral("Interpolate shot picks"), 3);
    m_chkInterpolateStations = fold->addCheckBox(QStringLiteral("Interpolate station picks"), 4);
    fold->addPushButton(QStringLiteral("Interpolate low StackFold picks"), 5, 1, this, SLOT(interpolate_picks()));

    GridLayoutWidget* outlier =
        editTab(QStringLiteral("Smooth/Outlier"), QStringLiteral("Pick smoothing, outlier editor"));
    m_leOutlierRadius =
        outlier->addLabeledLineEdit(QStringLiteral("Outlier smoothing radius"), QStringLiteral("1000"), 0);
    m_leOutlierTime = outlier->addLabeledLineEdit(QStringLiteral("Outlier time (ms)"), QStringLiteral("30"), 1);
    m_leSmoothRadius = outlier->addLabeledLineEdit(QStringLiteral("Smoothing radius"), QStringLiteral("300"), 2);
    m_leMinPickCount = outlier->addLabeledLineEdit(QStringLiteral("Minimum pick count"), QStringLiteral("10"), 3);
    m_comboPickVersionOutlier =
        outlier->addLabeledComboStringListItems(QStringLiteral("Pick version"), 4, versions);
    m_comboPickVersionOutlier->setCurrentIndex(1);
    outlier->addPushButton(QStringLiteral("Modify picks"), 5, 1, this, SLOT(outlierSmooth()));

    GridLayoutWidget* clip = editTab(QStringLiteral("Outlier clipping"), QStringLiteral("Pick outlier clips"));
    m_leMinPick = clip->addLabeledLineEdit(QStringLiteral("Minimum allowed pick"), QStringLiteral("-50"), 0);
    m_leMaxPick = clip->addLabeledLineEdit(QStringLiteral("Maximum allowed pick"), QStringLiteral("50"), 1);
    m_comboPickVersionClip = clip->addLabeledComboStringListItems(QStringLiteral("Pick version"), 2, versions);
    clip->addPushButton(QStringLiteral("Clip picks"), 3, 1, this, SLOT(pickClips()));

    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildDisplayPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_displayWidget = new GatherDisplayWidget(false, QString::fromLatin1(Hdr::Shot), QStringLiteral("Trace"),
                                              QStringLiteral("Offset"), QStringLiteral("Station"),
                                              QStringLiteral("LineNumber"), QStringLiteral("Station"),
                                              QStringLiteral("PointNumber"));
    panel->addWidget(m_displayWidget, 0);
    panel->addStretch(10);
    m_displayWidget->m_colorPos->m_color = QColor(0, 0, 0, 255);
    m_displayWidget->m_colorPos->update();
    m_displayWidget->m_wiggleOverlap->setText(QStringLiteral("2"));
    // Stacks keep the order of their group; the sort selectors stay unused.
    m_displayWidget->m_disableSort = true;
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &ShotReceiverStackWidget::loadPlot);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildMiddlePane()
{
    auto* pane = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* bar = pane->addHBoxLayoutWidget(0, 3, 3);
    const QStringList versions = qtNames(m_pickVersions);
    auto box = [bar](int stretch, const QString& title) {
        return bar->addGroupBoxLayoutWidget(stretch, title, new QHBoxLayout, 2, 2);
    };

    GroupBoxLayoutWidget* pick = box(0, QStringLiteral("Pick this version"));
    m_comboPickThisVersion = pick->addComboStringList();
    m_comboPickThisVersion->setMinimumWidth(120);
    m_comboPickThisVersion->setStrings(versions);
    bar->addSpacing(20);

    GroupBoxLayoutWidget* fold = box(2, QStringLiteral("Min StackFold"));
    m_leMinStackFold = fold->addLineEdit(QStringLiteral("1"), 0, this, SLOT(processGather()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* stacks = box(10, QStringLiteral("Stack selection"));
    m_comboStack = stacks->addComboStringList(10, this, SLOT(handleComboStack()));
    m_comboBranch = stacks->addComboStringList(0, this, SLOT(handleComboBranch()));
    stacks->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload list of stacks"), 0, this,
                          SLOT(reloadComboStack()));
    stacks->addToolButton(QIcon(QStringLiteral(":Images/78.png")), QStringLiteral("Create new stack"), 0, this,
                          SLOT(generateNewStacks()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* plane = box(0, QStringLiteral("Stack plane"));
    m_rbShots = plane->addRadioButton(QStringLiteral("Shots"), 0, this, SLOT(handlePlane()));
    m_rbShots->setChecked(true);
    m_rbStations = plane->addRadioButton(QStringLiteral("Stations"), 0, this, SLOT(handlePlane()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* kills = box(0, QStringLiteral("Kill/unkill options"));
    m_btnKillStatus = kills->addPushButton(QStringLiteral("Kill status"));
    m_killMenu = new QMenu(m_btnKillStatus);
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill shots/stations on current gather"), this,
                        SLOT(unkill_current_gather()));
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill all shots"), this, SLOT(unkill_all_shots()));
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill all stations"), this, SLOT(unkill_all_stations()));
    m_btnKillStatus->setMenu(m_killMenu);
    Tools_Qt::adjustFontSize(bar, -1, true);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    pane->addWidget(m_plot, 10);
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &ShotReceiverStackWidget::handleJustPainted);
    for (int i = 0; i < 2; ++i) {
        auto* strip = new GatherPlot_HeaderWidget(60);
        m_headerPlots.push_back(strip);
        m_plot->addHeaderWidget(strip);
    }
    const QColor white(255, 255, 255, 255);
    for (int i = 0; i < 3; ++i) {
        auto* strip = new GatherText_HeaderWidget(24);
        strip->setColors(i == 1 ? QColor(200, 255, 200, 255) : QColor(200, 255, 255, 255), white);
        m_headerTexts.push_back(strip);
        m_plot->addHeaderWidget(strip);
    }

    m_mouseClick = std::make_shared<MouseClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_polyLine = std::make_shared<PolyLineUIH>();
    connect(m_mouseClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseClick);
    connect(m_mouseMove.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseMove);
    connect(m_keyClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleKeyClick);
    connect(m_polyLine.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handlePolyLine);
    return pane;
}

QWidget* ShotReceiverStackWidget::buildRightPane()
{
    auto* pane = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    pane->setMinimumWidth(300);
    GridLayoutGroupBox* options = pane->addGridLayoutGroupBox(QStringLiteral("Options"), 0, 3, 3);
    const char* reload = SLOT(reloadMapPlot());
    m_comboColorScale = options->addLabeledComboStringList(QStringLiteral("Color scale"), 0, this, reload);
    m_mapValue1 = options->addLabeledValue(QStringLiteral(" "), QString(), 1);
    m_mapValue2 = options->addLabeledValue(QStringLiteral(" "), QString(), 2);
    m_leDotSize = options->addLabeledLineEdit(QStringLiteral("Dot size"), QStringLiteral("3"), 3, this, reload);
    m_chkShowOverlay = options->addCheckBox(QStringLiteral("Show overlay"), 4, 1, this, reload);
    m_chkShowOverlay->setChecked(true);
    options->addPushButton(QStringLiteral("Reload map plot"), 5, 1, this, reload);

    auto* split = new QSplitter(Qt::Vertical);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 1001, 4);
    m_histogram = new Painter_ColorHistogram_BoxWidget;
    m_histogram->setMinimumHeight(400);
    m_mapPlot->m_plot->m_histogramBox = m_histogram;
    m_histogram->setColorArray(m_mapPlot->m_colorArray);
    split->addWidget(m_mapPlot);
    split->addWidget(m_histogram);
    split->setStretchFactor(0, 10);
    split->setStretchFactor(1, 10);
    pane->addWidget(split, 10);

    m_mapClick = std::make_shared<MouseClickUIH>();
    m_mapLineDrag = std::make_shared<LineDragUIH>();
    connect(m_mapClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseClick_Map);
    connect(m_mapLineDrag.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleLineDrag_Map);
    m_spider = std::make_shared<PR_GatherSpider>();
    m_shotPoints = std::make_shared<PR_Table>();
    m_stationPoints = std::make_shared<PR_Table>();
    return pane;
}

void ShotReceiverStackWidget::connectSignals()
{
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, this,
            &ShotReceiverStackWidget::handle_job_finished);
    connect(m_timer, &QTimer::timeout, this, &ShotReceiverStackWidget::handleTimer);
    Program_Merge* merge = m_merge.get();
    if (!merge) return;
    connect(merge, &Program_Merge::signal_shot_killed, this, &ShotReceiverStackWidget::handle_shot_killed);
    connect(merge, &Program_Merge::signal_station_killed, this, &ShotReceiverStackWidget::handle_station_killed);
    connect(merge, &Program_Merge::signal_shots_killed, this, &ShotReceiverStackWidget::handle_shots_killed);
    connect(merge, &Program_Merge::signal_stations_killed, this, &ShotReceiverStackWidget::handle_stations_killed);
    connect(merge, &Program_Merge::signal_database_modified, this,
            &ShotReceiverStackWidget::handle_database_modified);
    connect(merge, &Program_Merge::signal_station_polarity_flipped, this,
            &ShotReceiverStackWidget::handle_station_polarity_flipped);
    connect(merge, &Program_Merge::signal_shot_polarity_flipped, this,
            &ShotReceiverStackWidget::handle_shot_polarity_flipped);
}

// ---- merge and job reactions ---------------------------------------------------------------------

void ShotReceiverStackWidget::reprocessKeepingView()
{
    if (!m_processedGather) return;
    Viewport2D& view = *m_plot->m_viewport2D;
    const double x0 = view.viewXMin();
    view.lockX(x0, std::max(x0 + 0.0001, view.viewXMax()));
    view.lockY(std::min(view.viewYMin(), view.viewYMax()), std::max(view.viewYMin(), view.viewYMax()));
    view.unzoom();
    processGather();
    view.unlockX();
    view.unlockY();
}

void ShotReceiverStackWidget::handle_shot_killed(int64_t /*id*/, bool /*killed*/)
{
    if (shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_shot_polarity_flipped(int64_t /*id*/)
{
    if (shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_station_killed(int64_t /*id*/, bool /*killed*/)
{
    if (!shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_station_polarity_flipped(int64_t /*id*/)
{
    if (!shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_shots_killed(std::vector<int64_t> /*ids*/, bool /*killed*/)
{
    loadGather();
}

void ShotReceiverStackWidget::handle_stations_killed(std::vector<int64_t> /*ids*/, bool /*killed*/)
{
    loadGather();
}

void ShotReceiverStackWidget::handle_database_modified()
{
    loadGather();
}

void ShotReceiverStackWidget::handle_job_finished(std::shared_ptr<DataStore> /*record*/)
{
    reloadComboStack();
}

void ShotReceiverStackWidget::handleListWidget(int /*row*/)
{
    loadGather();
}

void ShotReceiverStackWidget::handleTimer()
{
    savePicks();
}

void ShotReceiverStackWidget::handleStream()
{
    processGather();
}

void ShotReceiverStackWidget::handleJustPainted(Painter_CompositeWidget* /*sender*/)
{
    m_mapPlot->m_plot->m_image->m_needsRepaint = true;
    m_mapPlot->m_plot->update();
}

void ShotReceiverStackWidget::forceLayout()
{
    m_plot->placeWidgets();
}

void ShotReceiverStackWidget::unkill_all_shots()
{
    if (m_merge) m_merge->geometry_unkill_shots();
}

void ShotReceiverStackWidget::unkill_all_stations()
{
    if (m_merge) m_merge->geometry_unkill_stations();
}

// ---- grouping, stack list, picking and model updates -----------------------------------------------
// These do nothing in this build yet.

void ShotReceiverStackWidget::handleGroupMethod() {}
void ShotReceiverStackWidget::handlePlane() {}
void ShotReceiverStackWidget::handleComboBranch()
{
    // The selector is filled while a stack opens; until then it means nothing.
    if (m_branchFillGuard) return;
}
void ShotReceiverStackWidget::reloadColumnCombos() {}
void ShotReceiverStackWidget::prepareUIH() {}
void ShotReceiverStackWidget::handleKeyClick(UIH* /*handler*/) {}
void ShotReceiverStackWidget::handleMouseClick(UIH* /*handler*/) {}
void ShotReceiverStackWidget::handlePolyLine(UIH* /*handler*/) {}
void ShotReceiverStackWidget::handleMouseMove(UIH* /*handler*/) {}
void ShotReceiverStackWidget::handleMouseClick_Map(UIH* /*handler*/) {}
void ShotReceiverStackWidget::handleLineDrag_Map(UIH* /*handler*/) {}

void ShotReceiverStackWidget::generateNewStacks() {}
void ShotReceiverStackWidget::reloadComboStack() {}
void ShotReceiverStackWidget::handleComboStack() {}
void ShotReceiverStackWidget::loadGather() {}
void ShotReceiverStackWidget::processGather() {}
void ShotReceiverStackWidget::loadPlot() {}
void ShotReceiverStackWidget::forceWidgetLayout() {}

void ShotReceiverStackWidget::computeThresholdPicks() {}
void ShotReceiverStackWidget::computeNearestTimePicks() {}
void ShotReceiverStackWidget::computeOnsetPicks() {}
void ShotReceiverStackWidget::computeCrossCorrelationPicks() {}
void ShotReceiverStackWidget::interpolatePicks_ShotUsingStation() {}
void ShotReceiverStackWidget::interpolatePicks_StationUsingShot() {}
void ShotReceiverStackWidget::interpolate_picks() {}
void ShotReceiverStackWidget::outlierSmooth() {}
void ShotReceiverStackWidget::pickClips() {}
void ShotReceiverStackWidget::savePicks() {}
void ShotReceiverStackWidget::unkill_current_gather() {}

void ShotReceiverStackWidget::updateModelDelayTimes() {}
void ShotReceiverStackWidget::updateModelDelayTimes_Shot() {}
void ShotReceiverStackWidget::updateModelDelayTimes_Station() {}
void ShotReceiverStackWidget::updateVNS() {}
void ShotReceiverStackWidget::updateAANS() {}
void ShotReceiverStackWidget::reloadMapPlot() {}

}  // namespace Tarnwick
