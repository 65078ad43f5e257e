/*
 * Compares the picks of one gather with predicted times in four crossplots and a spider on the
 * map. A map click, or a selection from the merge replayed on the map, leads to
 * reload_current_object(), then filterGather(), then reloadPlot(), each stage starting from the
 * gather the one before left in its member. A control enters this chain at the first stage it
 * affects: offsets and residual boxes at filterGather(), pick version, shift and moveout at
 * reloadPlot(). The control and plot pointers are null until build() has run, so it has to come
 * before any of these stages.
 */
#include "qt/AANS/tomopickqcwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/pickqc_tools.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Picks at or below this are missing-value markers.
constexpr double kNoPick = -4000.0;

}  // namespace

// Makes no widgets, because build() calls the pure virtual addKindRows(), which cannot reach the
// derived class while this base constructor runs. The offset text is kept only until build() puts
// it in its field.
TomoPickQCWidget::TomoPickQCWidget(const std::shared_ptr<Program_Merge>& merge,
                                   const std::shared_ptr<Model_Base>& model, const QString& maxOffset)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_modelBase(model), m_maxOffsetText(maxOffset)
{
}

TomoPickQCWidget::~TomoPickQCWidget() = default;

void TomoPickQCWidget::build()
{
    auto* controls = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = controls->addGridLayoutWidget(0, 3, 3);
    // SLOT() names are looked up at run time, so renaming filterGather() or reloadPlot() still
    // compiles but leaves these controls unconnected.
    m_leMinOffset = grid->addLabeledLineEdit(QStringLiteral("Min offset"), QStringLiteral("0"), 0, this,
                                             SLOT(filterGather()));
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Max offset"), m_maxOffsetText, 1, this,
                                             SLOT(filterGather()));
    // Toggling a residual box runs filterGather() and so predict() again, while the pick, shift
    // and moveout controls below only redraw.
    m_chkShotResidual =
        grid->addCheckBox(QStringLiteral("Apply shot residual error term"), 2, 1, this, SLOT(filterGather()));
    m_chkStationResidual =
        grid->addCheckBox(QStringLiteral("Apply station residual error term"), 3, 1, this, SLOT(filterGather()));
    // Rows 0 to 3 are taken above. If the kind adds two rows and returns 6, the pick combo goes to
    // row 6, the shift to 7 and the moveout box to 8.
    int row = addKindRows(grid, 4);
    m_comboPick = grid->addLabeledComboStringList(QStringLiteral("Pick version (red dots)"), row++, this,
                                                  SLOT(reloadPlot()));
    pickVersionList_fill(m_comboPick, m_merge.get());
    // The shift field starts from the model's stored value, or 0 without a model or data store. It
    // is written with six significant digits, so 12.3456789 appears, and is later read back, as
    // 12.3457.
    const std::shared_ptr<DataStore> description = m_modelBase ? m_modelBase->dataStore() : nullptr;
    const double shift = description ? description->value_get_double("AnalysisPickShift", 0.0) : 0.0;
    m_lePickShift = grid->addLabeledLineEdit(QStringLiteral("Pick shift (ms)"), QString::number(shift, 'g', 6), row++,
                                             this, SLOT(reloadPlot()));
    m_chkMoveout = grid->addCheckBox(QStringLiteral("Apply linear moveout"), row++, 1, this, SLOT(reloadPlot()));

    const std::shared_ptr<DataStore> info = m_merge ? m_merge->dataStore() : nullptr;
    // Without a merge or its data store the units count as feet, which decides the slider's
    // starting velocity and range.
    const bool feet = !info || info->value_get("Units", "Feet") == "Feet";
    m_lmo = feet ? new SliderParameter_Double(QStringLiteral("LMO velocity"), 5000.0, 1000.0, 20000.0)
                 : new SliderParameter_Double(QStringLiteral("LMO velocity"), 1000.0, 500.0, 6000.0);
    connect(m_lmo, &SliderParameter_Double::valueChanged, this, &TomoPickQCWidget::handleLmoWidget);
    controls->addWidget(m_lmo, 0);
    controls->addStretch(10);
    controls->addPushButton(QStringLiteral("Select shot/station in other windows"), 0, this,
                            SLOT(handleBroadcastSelect()));
    controls->addPushButton(QStringLiteral("Select location in other windows"), 0, this,
                            SLOT(handleBroadcastSelectLocation()));
    Tools_Qt::adjustFontSize(controls, -1, true);

    // Any order other than "Station", and also a null merge, gives a map of shots.
    const std::string order = m_merge && m_merge->gather_order() == "Station" ? "Station" : "Shot";
    m_map = new RefractionMapWidget(m_merge, m_modelBase, true, order);
    connect(m_map, &RefractionMapWidget::mapClicked, this, &TomoPickQCWidget::handleMapClicked);
    m_map->setColorSource(m_modelBase);
    m_map->setLoadGatherOnClick(true, false);

    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(Tools_Qt::scrollable(controls));
    left->addWidget(m_map);
    left->setStretchFactor(0, 0);
    left->setStretchFactor(1, 10);

    auto* plots = new QSplitter(Qt::Vertical);
    m_plotTime = PickQC_Tools::makePlot(1401, QStringLiteral("Time"), QStringLiteral("Offset"));
    m_plotOffset = PickQC_Tools::makePlot(1402, QStringLiteral("Error"), QStringLiteral("Offset"));
    m_plotAzimuth = PickQC_Tools::makePlot(1403, QStringLiteral("Error"), QStringLiteral("Azimuth"));
    m_plotDepth = PickQC_Tools::makePlot(1404, QStringLiteral("Max depth"), QStringLiteral("Offset"));
    int index = 0;
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth, m_plotDepth}) {
        plots->addWidget(plot);
        plots->setStretchFactor(index++, plot == m_plotTime ? 10 : 6);
    }
    // Only the time plot is connected, so a redraw of all four plots asks for the map's forced
    // paint from one of them, not from each.
    connect(m_plotTime, &Painter_CompositeWidget::justPainted, this, &TomoPickQCWidget::handleJustPainted);

    addWidget(left);
    addWidget(plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::ipc_selectLocation, this, &TomoPickQCWidget::ipc_selectLocation);
        connect(m_merge.get(), &Program_Merge::ipc_selectShot, this, &TomoPickQCWidget::ipc_selectShot);
        connect(m_merge.get(), &Program_Merge::ipc_selectStation, this, &TomoPickQCWidget::ipc_selectStation);
    }
}

double TomoPickQCWidget::meanPickedError(const std::shared_ptr<Gather>& gather, const std::string& pickColumn)
{
    // A missing gather or column also gives 0, so a result of 0 does not by itself mean a perfect
    // fit.
    if (!gather || !gather->headerExists("Trace", pickColumn) || !gather->headerExists("Trace", "Diff")) return 0.0;
    const int32_t pick = gather->headerIndex("Trace", pickColumn);
    const int32_t diff = gather->headerIndex("Trace", "Diff");
    double sum = 0.0;
    int64_t count = 0;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = gather->getTrace(i, false);
        // Written as a negated comparison so that a NaN pick is skipped too; a pick of exactly
        // -4000 counts as missing.
        if (!(t->getHeader(pick) > kNoPick)) continue;
        const double d = t->getHeader(diff);
        // One NaN or infinite difference would spoil the whole sum, so such a trace is left out of
        // both sum and count. Picks 100, -9999 and 120 with differences 4, 50 and -2 give (4 + 2)
        // / 2 = 3.
        if (!std::isfinite(d)) continue;
        sum += std::fabs(d);
        ++count;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Each limit is held to 0 to 200000 by itself and the two are not put in order, so the minimum can
// come out above the maximum; reloadPlot() allows for that when it locks the axes.
void TomoPickQCWidget::readOffsets(double& minimum, double& maximum)
{
    minimum = Tools_Qt::readDoubleClamped(m_leMinOffset, 0.0, 0.0, 200000.0);
    maximum = Tools_Qt::readDoubleClamped(m_leMaxOffset, 0.0, 0.0, 200000.0);
}

void TomoPickQCWidget::reload_current_object()
{
    if (!m_mapGather) return;
    // The table columns are written into a copy. Starting again from the map gather each time
    // means this slot can be called repeatedly to pick up changed shot and station tables.
    m_workGather = m_mapGather->copy();
    if (m_modelBase) {
        if (const std::shared_ptr<Table> shots = m_modelBase->table_shot()) shots->updateGather(m_workGather, true, false, false);
        if (const std::shared_ptr<Table> stations = m_modelBase->table_station())
            stations->updateGather(m_workGather, true, false, false);
    }
    filterGather();
}

void TomoPickQCWidget::filterGather()
{
    // The controls can fire before a gather has been chosen, and then there is nothing to filter.
    if (!m_workGather) return;
    double minimum = 0.0;
    double maximum = 0.0;
    readOffsets(minimum, maximum);
    // The range and the kind's reduction pick from a list of the working
    // gather's own traces; only the traces kept are copied.
    m_filteredGather = m_workGather->subset_Index(0, m_workGather->traceCount(), false);
    m_filteredGather->keepHeaderRange("Trace", "Offset", minimum, maximum);
    reduceFiltered();
    // The copy has to come before predict(): until here the list shares its traces with the
    // working gather, and the predicted columns would be written into those.
    m_filteredGather = m_filteredGather->copy();
    predict(m_filteredGather);
    reloadPlot();
}

void TomoPickQCWidget::resetPlots()
{
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth, m_plotDepth}) plot->mooz();
}

void TomoPickQCWidget::reloadPlot()
{
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth, m_plotDepth}) {
        plot->clearPlot();
    }
    m_map->m_extraOverlays.clear();
    // Without traces to draw the four plots are left empty, and nothing of
    // the gather drawn before stays: neither its mean error nor its spider.
    const auto leaveEmpty = [this] {
        m_meanError = 0.0;
        m_plotOffset->setHorizontalAxisTitle(QStringLiteral("Offset"));
        m_map->reloadOverlays(true);
        resetPlots();
    };
    if (!m_filteredGather) {
        leaveEmpty();
        return;
    }
    // Shift and moveout change the pick column in place, so each redraw starts from an unshifted
    // copy. On a reused gather a shift of 5 would become 10 at the second redraw.
    m_displayGather = m_filteredGather->copy();
    const std::shared_ptr<Gather>& g = m_displayGather;
    std::string pick = m_comboPick->currentText().toStdString();
    // acceptDisplay() may change the pick column name and may also remove traces, hence the second
    // count after it.
    if (g->traceCount() < 1 || !acceptDisplay(pick) || g->traceCount() < 1) {
        leaveEmpty();
        return;
    }

    // The shift is taken off the picks before the moveout and the difference.
    const double shift = Tools_Qt::readDoubleClamped(m_lePickShift, 0.0, -200.0, 200.0);
    // A shift of 5 turns a pick of 105 into 100; against a prediction of 98 the error then has a
    // magnitude of 2 instead of 7.
    if (shift != 0.0) Tools_Gather::add_to_header(g, -shift, pick);
    m_applyMoveout = m_chkMoveout->isChecked();
    // The floor keeps the velocity positive, since linear moveout divides the offset by it.
    m_moveoutVelocity = std::max(10.0, m_lmo->value());
    // Both columns lose the same offset over velocity on a trace, so the moveout flattens the time
    // plot but cancels out of "Diff" and the mean error.
    if (m_applyMoveout) {
        Tools_Gather::remove_linear_moveout(g, m_moveoutVelocity, pick);
        Tools_Gather::remove_linear_moveout(g, m_moveoutVelocity, "Predicted");
    }
    // "Diff" on every trace; the mean only over the picked ones.
    Tools_Gather::header_difference(g, pick, "Predicted", "Diff");
    m_meanError = meanPickedError(g, pick);

    const QColor red(255, 0, 0, 255);
    const QColor blue(0, 0, 255, 255);
    const QColor black(0, 0, 0, 255);
    m_plotTime->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, pick, red), 0);
    m_plotTime->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, "Predicted", blue), 0);
    m_plotOffset->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, "Diff", blue), 0);
    m_plotAzimuth->addRenderable(PickQC_Tools::crossplot(g, "Azimuth", -40.0, "Diff", black), 0);
    m_plotDepth->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, "MaxDepth", blue), 0);
    m_plotOffset->setHorizontalAxisTitle(QString::asprintf("Offset (average magnitude error = %f ms)", m_meanError));

    // A new spider is made at each redraw, since the old one went when the extra overlays were
    // cleared above. It gets the display gather, with shift, moveout and "Diff" already applied.
    auto spider = std::make_shared<PR_GatherSpider>();
    m_map->addExtraOverlay(spider);
    m_map->reloadOverlays(true);
    spider->m_gather = g;
    m_map->setColorSource(m_modelBase);

    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth, m_plotDepth})
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
    double minimum = 0.0;
    double maximum = 0.0;
    readOffsets(minimum, maximum);
    // The azimuth plot is left out because its horizontal axis is not an offset.
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotDepth}) {
        // The small addition keeps the axis wider than zero: limits 0 and 0 give 0 to 0.0001, and
        // 500 with 300 gives 500 to 500.0001.
        plot->m_viewport2D->lockX(minimum, std::max(minimum + 0.0001, maximum));
        plot->m_viewport2D->m_valid = false;
    }
    resetPlots();
}

void TomoPickQCWidget::handleLmoWidget(QWidget*) { reloadPlot(); }

void TomoPickQCWidget::handleMapClicked()
{
    // A click that leaves the map without a gather keeps the one already shown.
    if (!m_map->m_gather) return;
    m_mapGather = m_map->currentGather();
    reload_current_object();
}

void TomoPickQCWidget::ipc_selectShot(const std::string& merge, int64_t id)
{
    PickQC_Tools::followSelection(m_merge, m_map, merge, id, "Shot");
}

void TomoPickQCWidget::ipc_selectStation(const std::string& merge, int64_t id)
{
    PickQC_Tools::followSelection(m_merge, m_map, merge, id, "Station");
}

// Handled as a left click at that point, so it follows the same path as the user's own click. The
// merge name is not used.
void TomoPickQCWidget::ipc_selectLocation(const std::string&, double x, double y) { m_map->leftClick(x, y); }

void TomoPickQCWidget::handleBroadcastSelect() { PickQC_Tools::broadcastSelection(m_merge, m_map); }

void TomoPickQCWidget::handleBroadcastSelectLocation() { PickQC_Tools::broadcastLocation(m_merge, m_map); }

void TomoPickQCWidget::handleJustPainted(Painter_CompositeWidget*) { m_map->forcePaint(); }

}  // namespace Tarnwick
