/*
 * Compares the picks of a selected gather with the times the delay-time model predicts. A gather
 * passes through three stages: the one loaded by the map, a working copy taken after its headers
 * were refreshed from the model, and a display copy reduced to traces with a branch, which carries
 * the predictions. reload_current_object starts at the first stage, filterGather at the second,
 * and reloadPlot only draws the third. A change should enter at the earliest stage it affects,
 * since the later ones are rebuilt from there.
 */
#include "qt/DelayTime/dtpickqcwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/pickqc_tools.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QVBoxLayout>


namespace Tarnwick {

// Lays out three columns: controls and geometry panel, the three plots, and the map. The map comes
// up in the gather order of the merge, and its clicks start the path that fills the plots.
DTPickQCWidget::DTPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DTPickQCWidget"));

    auto* controls = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = controls->addGridLayoutWidget(0, 3, 3);
    m_pickVersion = grid->addLabeledComboStringList(QStringLiteral("Pick version (shown in red)"), 0, this,
                                                    SLOT(reload_current_object()));
    pickVersionList_fill(m_pickVersion, m_merge.get());
    // Goes to filterGather, not to a full reload: the choice affects only the predicted times, so
    // the refreshed working copy can be used again.
    m_anisotropy = controls->addCheckBox(QStringLiteral("Use anisotropic refractor velocity to compute travel times"), 0,
                                         this, SLOT(filterGather()));
    m_geometry = new DelayTimeGeometryWidget(m_merge);
    controls->addWidget(m_geometry, 0);
    controls->addPushButton(QStringLiteral("Select shot/station in other windows"), 0, this,
                            SLOT(handleBroadcastSelect()));
    controls->addPushButton(QStringLiteral("Select location in other windows"), 0, this,
                            SLOT(handleBroadcastSelectLocation()));
    controls->addStretch(10);
    Tools_Qt::adjustFontSize(controls, -1, true);

    auto* plots = new QSplitter(Qt::Vertical);
    m_plotTime = PickQC_Tools::makePlot(1301, QStringLiteral("Time"), QStringLiteral("Offset"));
    m_plotOffset = PickQC_Tools::makePlot(1302, QStringLiteral("Error"), QStringLiteral("Offset"));
    m_plotAzimuth = PickQC_Tools::makePlot(1303, QStringLiteral("Error"), QStringLiteral("Azimuth"));
    plots->addWidget(m_plotTime);
    plots->addWidget(m_plotOffset);
    plots->addWidget(m_plotAzimuth);
    plots->setStretchFactor(0, 10);
    plots->setStretchFactor(1, 6);
    plots->setStretchFactor(2, 6);
    connect(m_plotTime, &Painter_CompositeWidget::justPainted, this, &DTPickQCWidget::handleJustPainted);

    auto* right = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* selected = right->addGridLayoutWidget(0, 3, 3);
    m_selectedLine = selected->addLabeledValue(QStringLiteral("Selected LineNumber"), QString(), 0);
    m_selectedPoint = selected->addLabeledValue(QStringLiteral("Selected PointNumber"), QString(), 1);
    // Only the exact word "Station" selects stations; any other order, or no merge at all, gives
    // "Shot".
    const std::string order = m_merge && m_merge->gather_order() == "Station" ? "Station" : "Shot";
    m_map = new RefractionMapWidget(m_merge, m_model, true, order);
    m_map->setColorSource(m_model);
    m_map->setLoadGatherOnClick(true, false);
    connect(m_map, &RefractionMapWidget::mapClicked, this, &DTPickQCWidget::handleMapClicked);
    right->addWidget(m_map, 10);

    addWidget(Tools_Qt::scrollable(controls));
    addWidget(plots);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::ipc_selectLocation, this, &DTPickQCWidget::ipc_selectLocation);
        connect(m_merge.get(), &Program_Merge::ipc_selectShot, this, &DTPickQCWidget::ipc_selectShot);
        connect(m_merge.get(), &Program_Merge::ipc_selectStation, this, &DTPickQCWidget::ipc_selectStation);
        connect(m_merge.get(), &Program_Merge::signal_shot_moved, this, &DTPickQCWidget::handle_shot_moved);
        connect(m_merge.get(), &Program_Merge::signal_station_moved, this, &DTPickQCWidget::handle_station_moved);
        connect(m_merge.get(), &Program_Merge::signal_database_modified, this, &DTPickQCWidget::reload_current_object);
    }
    // The panel needs its model before the error is computed.
    m_geometry->setModel(m_model);
    m_geometry->recomputeError();
}

DTPickQCWidget::~DTPickQCWidget() = default;

std::string DTPickQCWidget::pickColumn() const { return DelayTimeGeometryWidget::pickName(m_pickVersion); }

// Takes over the gather the map has loaded, with its line and point. If the map has none, the
// earlier gather and its plots stay. The slots for moved shots and stations come here too, so they
// pick up the map's present gather and not the one held here.
void DTPickQCWidget::handleMapClicked()
{
    std::shared_ptr<Gather> gather = m_map->m_gather;
    if (!gather) return;
    m_rawGather = gather;
    label_setText_blue(m_selectedLine, QString::number(m_map->m_selectedLine));
    label_setText_blue(m_selectedPoint, QString::number(m_map->m_selectedPoint));
    reload_current_object();
}

void DTPickQCWidget::reload_current_object()
{
    if (!m_rawGather) {
        // An empty gather makes reloadPlot clear the plots and stop before it looks for headers.
        m_displayGather = std::make_shared<Gather>();
        reloadPlot();
        return;
    }
    // The headers are refreshed in the raw gather itself, before the copy is taken, so that the
    // working and display copies both start from the model's present state.
    if (m_model) m_model->gather_update(m_rawGather, 0);
    m_workGather = m_rawGather->copy();
    m_workGather->printHeaderRange("DTPickQCWidget::reload_current_object", "Shot", "Easting");
    filterGather();
}

// Writes the model's times into the gather's "Predicted" header, which reloadPlot subtracts and
// draws. Without a model the gather is left as it is.
void DTPickQCWidget::predict(const std::shared_ptr<Gather>& gather)
{
    if (!m_model) return;
    m_model->gather_PredictedPicks_DT(gather, "Predicted", true, true, true, m_anisotropy->isChecked(), 2, 2);
}

// Makes the display gather anew from the working copy each time, so traces dropped by an earlier
// pass can come back when their branch has changed.
void DTPickQCWidget::filterGather()
{
    if (!m_workGather) return;
    m_displayGather = m_workGather->copy();
    if (m_model && m_model->branch()) m_model->branch()->gather_assign(m_displayGather);
    // Has to follow the branch assignment above. The lower limit of 0.5 lies between the whole
    // numbers: a trace with branch 0 is dropped and one with branch 1 is kept. Predictions are
    // then made for the remaining traces only.
    m_displayGather->keepHeaderRange("Trace", "Branch", 0.5, 10000.0);
    predict(m_displayGather);
    // The geometry panel gets the working copy, which still holds the traces without a branch.
    m_geometry->setGather(m_workGather, true);
    reloadPlot();
}

// Draws the display gather as it stands, without computing predictions. The plots are cleared
// first, so when there are no traces, no offsets or no such pick column, they end up empty and do
// not keep the previous gather.
void DTPickQCWidget::reloadPlot()
{
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth}) {
        plot->clearPlot();
    }
    // Otherwise the spider of each earlier gather would stay on the map beside the new one.
    m_map->m_extraOverlays.clear();
    const std::string pick = pickColumn();
    const std::shared_ptr<Gather>& g = m_displayGather;
    if (!g || g->traceCount() < 1 || !g->headerExists("Trace", "Offset") || pick.empty() ||
        !g->headerExists("Trace", pick)) {
        for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth}) plot->mooz();
        return;
    }
    // Must come before the error plots, which read "Diff". It is worked out at each redraw, as it
    // depends on the pick version chosen.
    Tools_Gather::header_difference(g, pick, "Predicted", "Diff");
    // Picks are red, as the label of the pick list says, and predicted times blue, both against
    // offset in the same plot, so a misfit shows as a gap between the colours.
    m_plotTime->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, pick, QColor(255, 0, 0)), 0);
    m_plotTime->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, "Predicted", QColor(0, 0, 255)), 0);
    m_plotOffset->addRenderable(PickQC_Tools::crossplot(g, "Offset", 0.0, "Diff", QColor(0, 0, 0)), 0);
    m_plotAzimuth->addRenderable(PickQC_Tools::crossplot(g, "Azimuth", -40.0, "Diff", QColor(0, 0, 0)), 0);
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth})
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = g;
    spider->m_showSpiderLines = true;
    m_map->addExtraOverlay(spider);
    m_map->setColorSource(m_model);
    m_map->reloadOverlays(true);
    for (Painter_CompositeWidget* plot : {m_plotTime, m_plotOffset, m_plotAzimuth}) plot->mooz();
}

// A shorter way than reload_current_object: headers and predictions are renewed in the display
// gather itself, and the traces stay those that the last filterGather kept.
void DTPickQCWidget::handleMoved(int64_t)
{
    if (!m_displayGather) return;
    if (m_model) m_model->gather_update(m_displayGather, 0);
    predict(m_displayGather);
    m_geometry->setGather(m_workGather, true);
    reloadPlot();
}

// The merge name goes along with the id because ids alone do not tell which merge a selection
// belongs to. ipc_selectStation differs only in the kind of object it asks for.
void DTPickQCWidget::ipc_selectShot(const std::string& merge, int64_t id)
{
    PickQC_Tools::followSelection(m_merge, m_map, merge, id, "Shot");
}

void DTPickQCWidget::ipc_selectStation(const std::string& merge, int64_t id)
{
    PickQC_Tools::followSelection(m_merge, m_map, merge, id, "Station");
}

// The location is handed on as a left click on the map, so it takes the same way as a click by the
// user.
void DTPickQCWidget::ipc_selectLocation(const std::string&, double x, double y) { m_map->leftClick(x, y); }

void DTPickQCWidget::handle_shot_moved(int64_t) { handleMapClicked(); }

void DTPickQCWidget::handle_station_moved(int64_t) { handleMapClicked(); }

void DTPickQCWidget::handleBroadcastSelect() { PickQC_Tools::broadcastSelection(m_merge, m_map); }

void DTPickQCWidget::handleBroadcastSelectLocation() { PickQC_Tools::broadcastLocation(m_merge, m_map); }

void DTPickQCWidget::handleJustPainted(Painter_CompositeWidget*) { m_map->forcePaint(); }

void DTPickQCWidget::handleLmoWidget(QWidget*) { reloadPlot(); }

}  // namespace Tarnwick
