/*
 * Lets a user draw refractor branches by hand and maps the values interpolated from them. A map
 * click leads to reload_gather, which settles the current location and takes the gather the map
 * has loaded; processGather derives the processed gather from it, and reloadPlot draws a copy of
 * that. A line dragged on the plot writes offsets, velocity and delay time into the current
 * location under the current branch number. The overlay, the slots and both branch maps share one
 * Branch object, so edits are made in place, while the branch maps recompute from their own combos
 * and button.
 */
#include "qt/DelayTime/branchwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_branch.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Entry index 0 is branch 1, so code reading these combos adds 1 to currentIndex() to get the
// branch number.
QStringList branchItems()
{
    QStringList items;
    for (int n = 1; n <= 5; ++n) items << QStringLiteral("Branch %1").arg(n);
    return items;
}

}  // namespace

// ============================================================================
// BranchWidget_Map
// ============================================================================

BranchWidget_Map::BranchWidget_Map(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model,
                                   const std::shared_ptr<Branch>& branch)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_merge(merge), m_model(model), m_branch(branch)
{
    setObjectName(QStringLiteral("BranchWidget_Map"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 3);
    m_comboBranch = row->addComboStringList(0, this, SLOT(reload_all()));
    m_comboBranch->setStrings(branchItems());
    m_comboValue = row->addComboStringList(0, this, SLOT(reload_all()));
    // The order of these entries is the index that reload_all() tests as `which`; a new or moved
    // entry needs the same change there.
    m_comboValue->setStrings({QStringLiteral("Minimum offset"), QStringLiteral("Maximum offset"),
                              QStringLiteral("Velocity"), QStringLiteral("Delay time")});
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reload_all()));
    row->addStretch(10);
    m_plot = new Painter_CompositeWidget(nullptr, true, false, 1201, 4);
    m_plot->setScaleMethod_0();
    addWidget(m_plot, 10);
    // While this was true reload_all() returned at once, so a signal sent as the combos were
    // filled could not reach m_plot, which is created after them. Nothing is drawn here, so the
    // map stays empty until a combo changes or Reload is pressed.
    m_loading = false;
}

// Clears the plot, builds the point table if there is none yet, then interpolates the chosen
// branch at each point and colours the points by the chosen value. Only the Value column is
// rewritten on later calls, so edits to the shared Branch show up at the next reload.
void BranchWidget_Map::reload_all()
{
    if (m_loading) return;
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    // The positions are gathered once and kept. Shots or stations that are moved or killed in the
    // model afterwards do not change this table. Without a model it stays empty, with its three
    // columns in place.
    if (!m_table) {
        m_table = std::make_shared<Table>("dt", 0);
        const int32_t e = m_table->column_add("Easting", ColumnType::Double);
        const int32_t n = m_table->column_add("Northing", ColumnType::Double);
        m_table->column_add("Value", ColumnType::Double);
        if (m_model)
            for (const auto& t : {m_model->table_shot(), m_model->table_station()}) {
                if (!t) continue;
                const int32_t te = t->column_index("Easting", -1);
                const int32_t tn = t->column_index("Northing", -1);
                // The Killed column is optional: where it is absent the index is -1 and all rows
                // of that table count as live. Missing coordinates, by contrast, leave the whole
                // table out.
                const int32_t tk = t->column_index("Killed", -1);
                if (te < 0 || tn < 0) continue;
                for (int64_t r = 0; r < t->row_count(); ++r) {
                    const auto row = static_cast<uint64_t>(r);
                    if (tk >= 0 && t->getInt32(row, tk) == 1) continue;
                    const auto o = static_cast<uint64_t>(m_table->addRow());
                    m_table->putDouble(o, e, t->getDouble(row, te));
                    m_table->putDouble(o, n, t->getDouble(row, tn));
                }
            }
    }
    const int32_t n = m_comboBranch->currentIndex() + 1;
    // The plot has already been cleared, so a branch that is not valid leaves an empty map and not
    // the values of the branch shown before.
    if (!m_branch || !m_branch->branchValid(n)) {
        m_plot->mooz();
        return;
    }
    // The indices are looked up by name because those from column_add exist only in the call that
    // built the table.
    const int32_t e = m_table->column_index("Easting", -1);
    const int32_t no = m_table->column_index("Northing", -1);
    const int32_t v = m_table->column_index("Value", -1);
    const int which = m_comboValue->currentIndex();
    for (int64_t r = 0; r < m_table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        double value = 0.0;
        // interpolate() leaves its results in members of the shared Branch, so they must be read
        // before the next call replaces them. A point where it fails is given 0, which also
        // overwrites what an earlier reload stored in that row.
        if (m_branch->interpolate(n, m_table->getDouble(row, e), m_table->getDouble(row, no))) {
            value = which == 0   ? m_branch->m_minOffset
                    : which == 1 ? m_branch->m_maxOffset
                    : which == 2 ? m_branch->m_velocity
                                 : m_branch->m_delayTime;
        }
        m_table->putDouble(row, v, value);
    }
    auto points = std::make_shared<PR_Table>(m_table);
    points->m_colorColumn = "Value";
    points->m_colorByColumn = true;
    points->m_symbolSize = 3;
    m_plot->addRenderable(points, 0);
    m_plot->setScaleMethod_0();
    m_plot->mooz();
}

// ============================================================================
// BranchWidget
// ============================================================================

BranchWidget::BranchWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("BranchWidget"));
    // Without a model or a branch set an empty Branch takes its place, so the slots can use
    // m_branch with no null test. It has to be set before buildOptions(), which reads the scalar
    // and the weighting from it.
    m_branch = m_model && m_model->branch() ? m_model->branch()->clone() : std::make_shared<Branch>();
    m_hasGathers = m_merge && m_merge->has_seismic();

    m_prBranch = std::make_shared<PR_Branch>();
    // The overlay holds the same object, not a copy, and so do the two branch maps further down.
    // Change m_branch in place and don't point it at another object, or they would go on showing
    // the old one.
    m_prBranch->m_branch = m_branch;
    m_prLocation = std::make_shared<PR_BranchLocation>();
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_plotKeys = std::make_shared<KeyClickUIH>();
    m_plotLine = std::make_shared<LineDragUIH>();
    m_mapKeys = std::make_shared<KeyClickUIH>();
    connect(m_plotKeys.get(), &UIH::userEvent, this, &BranchWidget::handlePlotKey);
    connect(m_plotLine.get(), &UIH::userEvent, this, &BranchWidget::handlePlotLine);
    connect(m_mapKeys.get(), &UIH::userEvent, this, &BranchWidget::handleMapKey);

    // Pane 1: the tabs above the map.
    auto* left = new QSplitter(Qt::Vertical);
    m_tabs = new QTabWidget;
    BoxLayoutWidget* options = buildOptions();
    Tools_Qt::adjustFontSize(options, -1, true);
    m_tabs->addTab(options, QIcon(QStringLiteral(":Images/Gear.png")), QString());
    const QString order = QString::fromStdString(m_merge ? m_merge->gather_order() : std::string(Hdr::Shot));
    m_daf = new DigitalArrayFormingWidget(order);
    connect(m_daf, SIGNAL(changed()), this, SLOT(handle_daf()));
    const int dafTab = m_tabs->addTab(m_daf, QIcon(QStringLiteral(":Images/daf.png")), QString());
    m_tabs->setTabToolTip(dafTab, QStringLiteral("Digital array forming"));
    // Without seismic data neither this widget nor the stream editor is made and both pointers
    // stay null, which is why processGather() and reloadPlot() test them.
    if (m_hasGathers) {
        m_gatherDisplay = new GatherDisplayWidget(false, order);
        connect(m_gatherDisplay, SIGNAL(changed()), this, SLOT(reloadPlot()));
        m_tabs->addTab(m_gatherDisplay, QIcon(QStringLiteral(":Images/Wiggles.png")), QString());
    }
    const std::vector<std::string> picks = m_merge ? m_merge->pick_column_names() : std::vector<std::string>{};
    m_pickDisplay = new PickDisplayWidget(picks, true, false);
    connect(m_pickDisplay, SIGNAL(changed()), this, SLOT(reloadPlot()));
    m_tabs->addTab(m_pickDisplay, QIcon(QStringLiteral(":Images/74.png")), QString());
    if (m_hasGathers) {
        m_streamEditor = new StreamEditorWidget;
        m_streamEditor->m_sharedData->setMerge(m_merge);
        // The stream is opened before changed() is connected, so loading it does not run
        // handleStream().
        m_streamEditor->openPath(m_merge->path_streamFile("BranchAssignment"));
        connect(m_streamEditor, &StreamEditorWidget::changed, this, &BranchWidget::handleStream);
        m_tabs->addTab(m_streamEditor, QIcon(QStringLiteral(":Images/61.png")), QString());
    }
    left->addWidget(Tools_Qt::scrollable(m_tabs));
    m_map = new RefractionMapWidget(m_merge, m_model, true, order.toStdString());
    // The map holds the same array forming widget as the tab, so handle_daf() has the gather
    // loaded again through the map instead of reprocessing m_rawGather.
    m_map->m_dafWidget = m_daf;
    m_map->m_chkAxes->setChecked(false);
    m_map->handle_axes();
    m_map->setLoadGatherOnClick(true, false);
    m_map->m_forwardClicks = true;
    m_map->setGreyColorScale();
    m_map->addExtraOverlay(m_prBranch);
    m_map->addExtraHandler(m_mapKeys);
    connect(m_map, &RefractionMapWidget::leftClickSignal, this, &BranchWidget::handleMapLeftClick);
    connect(m_map, &RefractionMapWidget::mouseMoveSignal, this, &BranchWidget::handleMapMouseMove);
    connect(m_map, &RefractionMapWidget::mapClicked, this, &BranchWidget::handleMapClicked);
    left->addWidget(m_map);

    // Pane 2: the time-offset plot.
    auto* middle = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* labels = middle->addHBoxLayoutWidget(0, 0, 3);
    // Both wrap where the pane is narrower than their text: never cut.
    labels->addLabel(QStringLiteral("Click \"1\" to define branch 1, \"2\" to define branch 2, etc"), 0,
                     Qt::AlignCenter)
        ->setWordWrap(true);
    // The same words as every key gives it, so that a key never changes how
    // many lines the label takes, and the gather below stays where it is.
    m_labelBranch = labels->addColorLabel(QStringLiteral("Defining branch #1"), 10, Qt::AlignCenter);
    m_labelBranch->setWordWrap(true);
    Tools_Qt::adjustFontSize(m_labelBranch, 4, false);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1202, 4);
    m_plot->setScaleMethod_2();
    m_plot->setVerticalAxisTitle(QStringLiteral("Time"));
    m_plot->setHorizontalAxisTitle(QStringLiteral("Offset"));
    middle->addWidget(m_plot, 10);

    // Pane 3: the two branch maps.
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_branchMap1 = new BranchWidget_Map(m_merge, m_model, m_branch);
    m_branchMap2 = new BranchWidget_Map(m_merge, m_model, m_branch);
    right->addWidget(m_branchMap1, 10);
    right->addWidget(m_branchMap2, 10);

    addWidget(left);
    addWidget(middle);
    addWidget(right);
    // The indices follow the order of the addWidget() calls. Factor 0 lets the map pane keep its
    // width when the window grows, and the time-offset plot gets the largest share.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 3);
    // Controls connected above may already have called reloadPlot(), which returned at once
    // because the map or the plot might not exist yet. The call below finds no current location,
    // so it only sets the enabled states and shows an empty plot.
    m_constructing = false;
    reloadPlot();
}

BranchWidget::~BranchWidget() = default;

// Creates the controls that reload_gather() and reloadPlot() read, so it must run before either
// does real work. Defaults and slider ranges depend on the length unit, and feet are assumed when
// there is no merge.
BoxLayoutWidget* BranchWidget::buildOptions()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 0, 3);
    m_leMinOffset = grid->addLabeledLineEdit(QStringLiteral("Minimum offset"), QStringLiteral("0"), 0, this,
                                             SLOT(reload_gather()));
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("25000"), 1, this,
                                             SLOT(reload_gather()));
    const bool feet = !m_merge || m_merge->isFeet();
    // No slot is attached: a new separation is read at the next reload_gather(), for example at
    // the next map click.
    m_leSeparation = grid->addLabeledLineEdit(QStringLiteral("Minimum location separation"),
                                              feet ? QStringLiteral("5000") : QStringLiteral("2000"), 2);
    grid->addLabelPair(QStringLiteral("Delete location hot key:"), QStringLiteral("D"), 3);
    m_leScalar = grid->addLabeledLineEdit(QStringLiteral("Interpolation scalar (ft/m)"),
                                          QString::fromStdString(format_c("%f", m_branch->m_scalar)), 4, this,
                                          SLOT(handleInterpolationScalar()));
    // The maps take the scalar on Return as far as it reads (the field kept
    // as typed); the set stored on OK takes it as typed, or OK refuses it on
    // its field.
    checkNumberOnAccept(m_leScalar, QStringLiteral("Interpolation scalar (ft/m)"), 100.0, 100000.0);
    new DialogAcceptCheck(m_leScalar, [this](QWidget*) {
        m_branch->m_scalar = acceptedNumber(m_leScalar);
        return true;
    });
    m_loading = true;
    m_comboMethod = grid->addLabeledComboBox(QStringLiteral("Interpolation method"), 5);
    m_comboMethod->addItems({QStringLiteral("Inverse squared weighting"), QStringLiteral("Inverse fourth weighting")});
    // The combo index is the weighting itself, 0 for inverse squared and 1 for inverse fourth. A
    // stored value outside that range is moved to the nearer entry, so 5 selects index 1.
    m_comboMethod->setCurrentIndex(std::max(0, std::min(1, m_branch->m_weighting)));
    connect(m_comboMethod, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BranchWidget::handleInterpolationMethod);
    m_loading = false;
    m_comboPick = grid->addLabeledComboStringList(QStringLiteral("Pick version"), 6, this, SLOT(reloadPlot()));
    pickVersionList_fill(m_comboPick, m_merge.get());

    panel->addSpacing(10);
    m_chkMoveout = panel->addCheckBox(QStringLiteral("Apply linear moveout"), 0);
    // clicked() is sent for user actions and not for setChecked(), so ticking the box from code
    // would need its own reloadPlot().
    connect(m_chkMoveout, &QCheckBox::clicked, this, &BranchWidget::handle_lmo_check);
    m_sliderMoveout = feet ? new SliderParameter_Double(QStringLiteral("Linear moveout velocity"), 8000, 1000, 22000)
                           : new SliderParameter_Double(QStringLiteral("Linear moveout velocity"), 2000, 500, 7000);
    panel->addWidget(m_sliderMoveout, 0);
    connect(m_sliderMoveout, &SliderParameter_Double::valueChanged, this, &BranchWidget::handleLmoWidget);
    panel->addSpacing(10);

    auto* box = new GroupBoxLayoutWidget(QStringLiteral("Apply zero-mean delay time options"), new QVBoxLayout);
    m_radioNoDT = box->addRadioButton(QStringLiteral("Do not apply delay times"), 0, this, SLOT(reloadPlot()));
    m_radioNoDT->setChecked(true);
    BoxLayoutWidget* modelRow = box->addHBoxLayoutWidget(0, 0, 3);
    m_radioModelDT = modelRow->addRadioButton(QStringLiteral("Current model delay times"), 0, this, SLOT(reloadPlot()));
    m_comboModelDT = new QComboBox;
    m_comboModelDT->addItems(branchItems());
    modelRow->addWidget(m_comboModelDT, 0);
    BoxLayoutWidget* branchRow = box->addHBoxLayoutWidget(0, 0, 3);
    m_radioBranchDT =
        branchRow->addRadioButton(QStringLiteral("Interpolated/interactive delay times"), 0, this, SLOT(reloadPlot()));
    m_comboBranchDT = new QComboBox;
    m_comboBranchDT->addItems(branchItems());
    branchRow->addWidget(m_comboBranchDT, 0);
    for (QComboBox* c : {m_comboModelDT, m_comboBranchDT})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, &BranchWidget::handle_branch_combo);
    m_comboModelDT->setEnabled(m_model && m_model->maxAnalysisBranch() > 0);
    panel->addWidget(box, 0);
    panel->addStretch(10);
    panel->addPushButton(QStringLiteral("Clear all branch assignment data"), 0, this, SLOT(clearAll()));
    return panel;
}

void BranchWidget::handle_daf() { reload_gather(); }

// Empties the branch set in place and drops the current location, which sends reloadPlot() through
// its early exit and leaves the plot blank.
void BranchWidget::clearAll()
{
    m_rawGather.reset();
    m_cloneGather.reset();
    m_currentLocation.reset();
    m_branch->m_list.clear();
    m_prBranch->setSelected(nullptr);
    m_prLocation->setLocation(nullptr);
    reloadPlot();
    // With no current location reloadPlot() puts the branch overlay back on its list but does not
    // redraw the map, so the redraw is asked for here.
    m_map->reloadOverlays(true);
}

void BranchWidget::handle_just_painted(Painter_CompositeWidget*) {}

void BranchWidget::handleInterpolationScalar() { updateInterpolationOptions(); }

void BranchWidget::handleInterpolationMethod(int)
{
    if (!m_loading) updateInterpolationOptions();
}

// Copies the method and the scalar into the shared Branch and redraws nothing. The branch maps use
// the new values at their next reload, and the gather plot at its next reloadPlot().
void BranchWidget::updateInterpolationOptions()
{
    m_branch->m_weighting = std::max(0, std::min(1, m_comboMethod->currentIndex()));
    m_branch->m_scalar = previewNumber(m_leScalar, 1000.0, 100.0, 100000.0);
}

// The digit key codes are consecutive, so Key_3 - Key_0 gives 3. Only the target of the next
// dragged line changes; lines already stored stay as they are, and other keys are ignored.
void BranchWidget::handlePlotKey(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    if (!h || h->Key < Qt::Key_1 || h->Key > Qt::Key_5) return;
    m_currentBranch = h->Key - Qt::Key_0;
    label_setText_black(m_labelBranch, QStringLiteral("Defining branch #%1").arg(m_currentBranch));
}

// D and R both delete the location nearest to the cursor. The current location and its gathers are
// dropped whichever location was deleted, so a later line cannot be written into one that has left
// the set.
void BranchWidget::handleMapKey(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    if (!h || (h->Key != Qt::Key_D && h->Key != Qt::Key_R)) return;
    m_branch->location_deleteNearest(h->WorldX, h->WorldY);
    m_currentLocation.reset();
    m_prLocation->setLocation(nullptr);
    m_prBranch->setSelected(nullptr);
    m_rawGather.reset();
    m_processedGather.reset();
    m_cloneGather.reset();
    m_map->reloadOverlays(true);
    reloadPlot();
}

// Turns a finished drag into the current branch of the current location. Offsets divided by
// velocity are multiplied by 1000, so times are in milliseconds when velocity is per second. For
// example, a line from offset 1000 at 300 to offset 5000 at 700 gives a velocity of 4000 * 1000 /
// 400 = 10000, an intercept of 300 - 100 = 200 and a delay time of 100.
void BranchWidget::handlePlotLine(UIH* sender)
{
    auto* h = qobject_cast<LineDragUIH*>(sender);
    if (!h || !m_currentLocation) return;
    double x1 = h->m_startWorldX, t1 = h->m_startWorldY, x2 = h->m_endWorldX, t2 = h->m_endWorldY;
    if (std::fabs(x2 - x1) < 10.0) return;
    // A line may be drawn in either direction. After the swap x1 is the smaller offset, as the
    // minimum and maximum stored below require.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(t1, t2);
    }
    // On a reduced plot the drawn times lack the moveout, so it is added back before fitting. At a
    // moveout velocity of 8000, points (1000, 175) and (5000, 75) become times 300 and 700. The
    // members hold what the last reloadPlot() drew with, so they match the picture the line was
    // drawn on.
    if (m_moveout) {
        t1 += x1 * 1000.0 / m_moveoutVelocity;
        t2 += x2 * 1000.0 / m_moveoutVelocity;
    }
    // Horizontal and vertical screen travel are added, in 64 bits so that the difference cannot
    // overflow. A slip of 7 and 4 pixels makes 11 and is ignored.
    const int64_t moved = std::llabs(int64_t(h->m_endScreenX) - h->m_startScreenX) +
                          std::llabs(int64_t(h->m_endScreenY) - h->m_startScreenY);
    // Nothing is stored while the drag is still going on. Nearly equal times are refused too,
    // since the next line divides by their difference.
    if (std::fabs(t2 - t1) < 0.001 || h->Dragging || moved < 12) return;
    const double v = (x2 - x1) * 1000.0 / (t2 - t1);
    // The line is carried back to zero offset and its intercept halved, because in the delay-time
    // method that intercept is the sum of a shot and a receiver delay.
    const double dt = (t1 - x1 * 1000.0 / v) / 2.0;
    const int n = m_currentBranch;
    const auto u = static_cast<uint64_t>(n);
    // Limits the value to what a float can hold before the cast; converting a double beyond the
    // float range is undefined behaviour.
    const auto clampFloat = [](double value) { return static_cast<float>(std::max(-1e30, std::min(1e30, value))); };
    // The branch number is used directly as the index: branch 1 is element 1, and element 0 is not
    // written here.
    m_currentLocation->m_flags->set(n, true);
    m_currentLocation->m_minOffset->m_data[u] = clampFloat(x1);
    m_currentLocation->m_maxOffset->m_data[u] = clampFloat(x2);
    m_currentLocation->m_velocity->m_data[u] = clampFloat(v);
    m_currentLocation->m_delayTime->m_data[u] = clampFloat(dt);
    reloadPlot();
}

// Runs for a map click and again when the offset limits or the array forming change, reusing the
// last click position. The order matters: the location is settled first, the map then loads the
// gather there, and only after that is currentGather() read.
void BranchWidget::reload_gather()
{
    // m_clickX starts at -9999, so editing the offset limits before the first map click does
    // nothing.
    if (m_clickX < 0.0) return;
    updateInterpolationOptions();
    const double separation = Tools_Qt::readDoubleClamped(m_leSeparation, 5000.0, 5.0, 10000000.0);
    m_currentLocation = m_branch->location_nearestOrNew(m_clickX, m_clickY, separation);
    m_prLocation->setLocation(m_currentLocation);
    m_prBranch->setSelected(m_currentLocation);
    // The click snaps to the location's own coordinates, so the gather belongs to the location and
    // not to the exact point clicked, and later reloads start from the same place.
    m_clickX = m_currentLocation->m_x;
    m_clickY = m_currentLocation->m_y;
    m_map->leftClick(m_clickX, m_clickY);
    m_map->reloadOverlays(true);
    const double minOffset = Tools_Qt::readDoubleClamped(m_leMinOffset, 0.0, 0.0, 10000000.0);
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 25000.0, 0.0, 10000000.0);
    std::shared_ptr<Gather> current = m_map->currentGather();
    // A copy is taken so that the work done here leaves the map's own gather alone. No gather
    // gives null, which processGather() turns into an empty one.
    m_rawGather = current ? current->copy() : nullptr;
    if (m_rawGather) m_rawGather = m_rawGather->subset("Trace", "Offset", minOffset, maxOffset, true);
    m_fitView = true;
    processGather();
    reloadPlot();
}

// Only the processing has changed, so it is run again from m_rawGather without loading anything,
// and the current zoom is kept.
void BranchWidget::handleStream()
{
    m_fitView = false;
    processGather();
    reloadPlot();
}

// Starts from a copy of m_rawGather, so a changed stream can be applied again to the unprocessed
// data. With no raw gather the result is an empty Gather and not null, and reloadPlot() then
// leaves through its "no traces" exit.
void BranchWidget::processGather()
{
    if (m_streamEditor) {
        m_processedGather = m_rawGather ? m_streamEditor->m_sequence->processGather(m_rawGather->copy())
                                        : std::make_shared<Gather>();
        return;
    }
    m_processedGather = m_rawGather ? m_rawGather->copy() : std::make_shared<Gather>();
}

// Redraws the time-offset plot from the current location and the processed gather, with the
// optional delay times and moveout applied on the way. It also records the moveout state that
// handlePlotLine() needs to undo the reduction.
void BranchWidget::reloadPlot()
{
    if (m_constructing) return;
    m_comboModelDT->setEnabled(m_radioModelDT->isChecked());
    m_comboBranchDT->setEnabled(m_radioBranchDT->isChecked());
    // The map's extra overlays are emptied on each pass, so each way out below has to add
    // m_prBranch again or the branch locations vanish from the map.
    m_map->m_extraOverlays.clear();
    m_plot->clearPlot();
    if (!m_currentLocation || !m_processedGather) {
        std::cout << "BranchWidget::reloadPlot " << (m_currentLocation ? "gather is null" : "branch is null")
                  << std::endl;
        m_map->addExtraOverlay(m_prBranch);
        m_plot->mooz();
        return;
    }
    // Shifts and moveout are applied to a fresh copy. Working on m_processedGather itself would
    // add them again at each redraw, for instance at each step of the velocity slider.
    m_cloneGather = m_processedGather->copy();
    const std::string pick = m_comboPick->currentText().toStdString();
    if (!m_cloneGather || m_cloneGather->traceCount() == 0 || !m_cloneGather->headerExists("Trace", "Offset") ||
        pick.empty() || !m_cloneGather->headerExists("Trace", pick)) {
        std::cout << "BranchWidget::reloadPlot no traces or offset or pick is null" << std::endl;
        m_map->addExtraOverlay(m_prBranch);
        m_plot->mooz();
        return;
    }
    m_moveout = m_chkMoveout->isChecked();
    m_moveoutVelocity = std::max(10.0, m_sliderMoveout->value());
    m_prLocation->setLocation(m_currentLocation);
    // The location's lines are reduced along with the data, so they stay on the arrivals they were
    // drawn over.
    m_prLocation->m_reduce = m_moveout;
    m_prLocation->m_reductionVelocity = std::max(100.0, m_moveoutVelocity);
    m_plot->addRenderable(m_prLocation, 0);
    if (m_radioModelDT->isChecked() && m_model) {
        const int32_t n = m_comboModelDT->currentIndex() + 1;
        // The shift is made only if the shot table has the delay time column of the chosen branch;
        // otherwise the gather is drawn unshifted, with no message.
        if (m_model->table_shot() &&
            m_model->table_shot()->column_exists(DT_Strings::instance().name(DT_Strings::kDelayTime, n)))
            m_model->gather_shiftByDelayTimes(n, m_cloneGather);
    }
    if (m_radioBranchDT->isChecked()) {
        const int32_t n = m_comboBranchDT->currentIndex() + 1;
        if (m_branch->branchValid(n)) m_branch->gather_applyDelayTimes(n, m_cloneGather);
    }
    // With seismic data the traces are drawn as wiggles. Without it the picks are plotted against
    // offset, and the moveout call is given the pick column to work on, as there are no traces to
    // shift.
    if (m_hasGathers) {
        if (m_moveout) Tools_Gather::apply_linear_moveout(m_cloneGather, m_moveoutVelocity);
        m_wiggles->setGather(m_cloneGather);
        if (m_gatherDisplay) m_gatherDisplay->applyToDisplay(m_wiggles);
        m_wiggles->m_axisMode = 1;
        m_wiggles->m_axisTable = "Trace";
        m_wiggles->m_axisColumn = "Offset";
        m_pickDisplay->applyToWiggles("Trace", m_wiggles, true,
                                      m_streamEditor ? m_streamEditor->sharedPickNames() : std::set<std::string>{});
        m_plot->addRenderable(m_wiggles, 0);
        m_plot->addOverlay(m_wiggles, 0);
    } else {
        if (m_moveout) Tools_Gather::remove_linear_moveout(m_cloneGather, m_moveoutVelocity, pick);
        auto cross = std::make_shared<PR_HeaderCrossplot>();
        cross->m_gather = m_cloneGather;
        cross->m_xTable = "Trace";
        cross->m_xColumn = "Offset";
        cross->m_xMin = 0.0;
        cross->m_yTable = "Trace";
        cross->m_yColumn = pick;
        cross->m_yMin = -4000.0;
        cross->m_pointColor = QColor(0, 0, 0);
        m_plot->addRenderable(cross, 0);
    }
    // The refractor lines and their labels over the grid lines, the traces
    // and their picks: a label's box is never crossed.
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
    m_plot->addOverlay(m_prLocation, 0);
    m_map->addExtraOverlay(m_prBranch);
    m_map->reloadOverlays(true);
    // m_fitView keeps its value between calls, so a redraw asked for by another control follows
    // whichever slot set it last. A new gather or the moveout box sets it, while the velocity
    // slider or a stream change clears it to keep the zoom.
    if (m_fitView) m_plot->mooz();
    else m_plot->refresh();
    // These are attached only on the path that draws a gather, so until the first one is shown,
    // digit keys and dragged lines on the plot have no effect.
    m_plot->addUIH(m_plotKeys);
    m_plot->addUIH(m_plotLine);
}

void BranchWidget::handle_lmo_check()
{
    // Switching moveout on or off moves the arrivals far in time, so the view is fitted again.
    m_fitView = true;
    reloadPlot();
}

void BranchWidget::handleLmoWidget(QWidget*)
{
    // The zoom is held while the velocity slider moves, so the user can watch the arrivals flatten
    // on fixed axes.
    m_fitView = false;
    reloadPlot();
}

void BranchWidget::handleMapClicked() {}

void BranchWidget::handleMapLeftClick(double x, double y)
{
    // Drops locations left without a branch, such as those made by clicks where no line was drawn.
    // It must come before reload_gather(), which may add a location that is itself still empty.
    m_branch->removeEmptyLocations();
    m_clickX = x;
    m_clickY = y;
    reload_gather();
}

void BranchWidget::handleMapMouseMove(double, double) {}

void BranchWidget::handle_branch_combo(int) { reloadPlot(); }

}  // namespace Tarnwick
