#include "qt/Refraction/moveouttrendwidget_picks.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/moveouttrendwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

MoveoutTrendWidget_Picks::MoveoutTrendWidget_Picks(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrendWidget_Picks"));
    if (m_merge && !m_merge->m_moveoutTrend) m_merge->moveoutTrend_load();
    const bool feet = !m_merge || m_merge->dataStore()->value_get("Units", "Feet") == "Feet";

    m_spider = std::make_shared<PR_GatherSpider>();
    m_locations = std::make_shared<PR_MoveoutTrendLocations>(m_merge);
    m_selectedTime = std::make_shared<PR_MoveoutTrendSelectedLocation>(m_merge, false, false, true);
    m_selectedVelocity = std::make_shared<PR_MoveoutTrendSelectedLocation>(m_merge, false, true, false);
    m_selectedDelay = std::make_shared<PR_MoveoutTrendSelectedLocation>(m_merge, true, false, false);
    m_mapKeys = std::make_shared<KeyClickUIH>();
    m_plotClick = std::make_shared<MouseClickUIH>();
    m_plotKeys = std::make_shared<KeyClickUIH>();
    connect(m_mapKeys.get(), &UIH::userEvent, this, &MoveoutTrendWidget_Picks::handleMapKeyClick);
    connect(m_plotClick.get(), &UIH::userEvent, this, &MoveoutTrendWidget_Picks::handleLeftClick);
    connect(m_plotKeys.get(), &UIH::userEvent, this, &MoveoutTrendWidget_Picks::handleKeyClick);

    // ---- left pane: controls above the map ----
    auto* left = new QSplitter(Qt::Vertical);
    auto* controls = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* common = controls->addGridLayoutGroupBox(QStringLiteral("Common options"), 0);
    m_leLocationSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum location spacing on map (ft/m)"),
                                                     feet ? QStringLiteral("5000") : QStringLiteral("1000"), 0);
    m_lePickSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum pick offset spacing (ft/m)"),
                                                 feet ? QStringLiteral("500") : QStringLiteral("100"), 1);
    m_chkHalo = common->addCheckBox(QStringLiteral("Draw pick acceptance halo"), 2, 1, this, SLOT(reloadPlot()));
    m_leHalo = common->addLabeledLineEdit(QStringLiteral("Pick acceptance halo, milliseconds"), QStringLiteral("100"),
                                          3, this, SLOT(reloadPlot()));
    common->addPushButton(QStringLiteral("Kill bad picks using halo"), 4, 1, this, SLOT(killPicks()));
    controls->addSpacing(10);
    BoxLayoutWidget* moveout = controls->addHBoxLayoutWidget(0, 0, 3);
    moveout->addLabel(QStringLiteral("Select moveout option"), 0);
    m_comboMoveout = moveout->addComboStringList(10);
    m_comboMoveout->setStrings({QStringLiteral("Do not apply moveout"),
                                QStringLiteral("Apply linear moveout (defined below)"),
                                QStringLiteral("Apply picked moveout trend")});
    m_comboMoveout->setCurrentIndex(0);
    connect(m_comboMoveout, &ComboStringList::currentChanged, this, &MoveoutTrendWidget_Picks::applyMoveout);
    m_slider = new SliderParameter_Double(QStringLiteral("Linear moveout velocity"), 8000, 1, 22000);
    controls->addWidget(m_slider, 0);
    m_slider->setVisible(false);
    connect(m_slider, &SliderParameter_Double::valueChanged, this, &MoveoutTrendWidget_Picks::handleLmoWidget);
    BoxLayoutWidget* buttons = controls->addHBoxLayoutWidget(0, 0, 3);
    buttons->addPushButton(QStringLiteral("Delete all locations"), 0, this, SLOT(deleteAll()));
    buttons->addStretch(10);
    buttons->addPushButton(QStringLiteral("Import Cardovane"), 0, this, SLOT(cardovane_csv_import()));
    buttons->addPushButton(QStringLiteral("Export Cardovane"), 0, this, SLOT(cardovane_csv_export()));
    controls->addSpacing(20);
    controls->addStretch(10);
    label_setText_red(controls->addColorLabel(QString(), 0), QStringLiteral("Use the 'D' key to delete picks and locations"));
    Tools_Qt::adjustFontSize(controls, -1, true);
    left->addWidget(controls);

    const std::string order = m_merge ? m_merge->gather_order() : std::string("Shot");
    m_map = new RefractionMapWidget(m_merge, nullptr, true, order);
    m_map->setGreyColorScale();
    m_map->m_forwardClicks = true;
    m_map->setLoadGatherOnClick(true, m_merge && m_merge->has_seismic());
    connect(m_map, &RefractionMapWidget::leftClickSignal, this, &MoveoutTrendWidget_Picks::handleMapLeftClick);
    left->addWidget(m_map);

    // ---- right pane: the plots ----
    auto* right = new QTabWidget;
    auto* seismic = new QSplitter(Qt::Vertical);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1411, 4);
    m_plot->setVerticalAxisTitle(QStringLiteral("Time"));
    m_plot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrendWidget_Picks::handleJustPainted);
    m_velocityPlot = new Painter_CompositeWidget(nullptr, false, false, 1412, 4);
    m_velocityPlot->setVerticalAxisTitle(QStringLiteral("Velocity"));
    m_velocityPlot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    m_delayPlot = new Painter_CompositeWidget(nullptr, false, false, 1413, 4);
    m_delayPlot->setVerticalAxisTitle(QStringLiteral("Delay time"));
    m_delayPlot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    for (Painter_CompositeWidget* p : {m_plot, m_velocityPlot, m_delayPlot}) seismic->addWidget(p);
    for (int i = 0; i < 3; ++i) seismic->setStretchFactor(i, 10);
    right->addTab(seismic, QStringLiteral("Seismic"));

    auto* interp = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = interp->addHBoxLayoutWidget(0, 0, 3);
    m_radioTime = row->addRadioButton(QStringLiteral("Time"), 0, this, SLOT(load_interp()));
    m_radioTime->setChecked(true);
    m_radioVelocity = row->addRadioButton(QStringLiteral("Velocity"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Grid size (ft/m)"), 0);
    m_leGridSize = row->addLineEdit(QStringLiteral("500"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Offset (ft/m)"), 0);
    m_leMapOffset = row->addLineEdit(QStringLiteral("2000"), 0, this, SLOT(load_interp()));
    row->addStretch(10);
    m_interpPlot = new Painter_CompositeWidget(nullptr, true, false, 1414, 4);
    interp->addWidget(m_interpPlot, 10);
    right->addTab(interp, QStringLiteral("Map interpolation"));

    addWidget(left);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    options_import_from_storage();
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &MoveoutTrendWidget_Picks::handleTimer);
    m_timer->start();
    m_map->addExtraUIH(m_mapKeys);
    m_map->addExtraOverlay(m_spider);
    m_map->addExtraOverlay(m_locations);
    m_map->reloadOverlays(false);
    m_constructing = false;
}

MoveoutTrendWidget_Picks::~MoveoutTrendWidget_Picks() = default;

std::shared_ptr<MoveoutTrendData> MoveoutTrendWidget_Picks::trend() const
{
    return m_merge ? m_merge->m_moveoutTrend : nullptr;
}

std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendWidget_Picks::currentLocation() const
{
    const std::shared_ptr<MoveoutTrendData> t = trend();
    return t ? t->m_selected : nullptr;
}

std::string MoveoutTrendWidget_Picks::optionsPath() const
{
    return m_merge ? m_merge->path("PickerGuiOptions") + "/MoveoutTrendWidget_Picks.store" : std::string();
}

void MoveoutTrendWidget_Picks::saveTrend()
{
    if (m_merge) m_merge->moveoutTrend_save();
}

// ---- locations ----------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::handleMapLeftClick(double x, double y)
{
    if (!trend()) return;
    const double s = Tools_Qt::readDoubleClamped(m_leLocationSpacing, 2000.0, 100.0, 100000.0);
    const std::shared_ptr<MoveoutTrendData_Location> location = trend()->add(x, y, s, true);
    saveTrend();
    m_map->leftClick(location->m_x, location->m_y);
    m_map->reloadOverlays(true);
    m_inputGather = m_map->currentGather();
    applyMoveout();
}

void MoveoutTrendWidget_Picks::handleMapKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    if (!h || h->Key != Qt::Key_D || !trend()) return;
    m_inputGather.reset();
    trend()->location_remove_nearest(h->WorldX, h->WorldY);
    saveTrend();
    if (const std::shared_ptr<MoveoutTrendData_Location> current = currentLocation()) {
        m_map->leftClick(current->m_x, current->m_y);
        m_inputGather = m_map->currentGather();
    }
    m_map->reloadOverlays(true);
    applyMoveout();
}

// ---- moveout and drawing --------------------------------------------------------------------

void MoveoutTrendWidget_Picks::applyMoveout()
{
    if (m_constructing) return;
    const int index = m_comboMoveout->currentIndex();
    m_slider->setVisible(index == 1);
    if (m_inputGather) {
        m_reducedGather = m_inputGather->copy();
        const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
        if (index == 2 && location) {
            location->m_applyAzimuth = false;
            location->m_azimuth = 0.0;
            location->m_magnitude = 0.0;
            location->gather_apply(m_reducedGather);
        }
        if (index == 1) Tools_Gather::apply_linear_moveout(m_reducedGather, std::max(m_slider->value(), 0.5));
    } else {
        m_reducedGather = std::make_shared<Gather>();
    }
    reloadPlot();
}

void MoveoutTrendWidget_Picks::reloadPlot()
{
    if (m_constructing) return;
    const int index = m_comboMoveout->currentIndex();
    if (m_plot->m_cursorTrack) m_plot->m_cursorTrack->m_pen = QPen(QColor(255, 0, 255), 2);
    m_map->m_extraOverlays.clear();
    for (Painter_CompositeWidget* p : {m_plot, m_velocityPlot, m_delayPlot}) {
        p->m_plot->clearRenderables();
        p->clearRenderables();
    }
    m_plot->resetUIHs();
    if (!m_reducedGather || m_reducedGather->traceCount() <= 4) {
        for (Painter_CompositeWidget* p : {m_plot, m_velocityPlot, m_delayPlot}) p->mooz();
        return;
    }
    if (index == 2 && m_chkHalo->isChecked()) {
        const double h = Tools_Qt::readDoubleClamped(m_leHalo, 100.0, 5.0, 1000.0);
        auto halo = std::make_shared<PR_Rectangle>();
        halo->setRect(-2000.0, -h, 60000.0, h);
        halo->m_brush = QBrush(QColor(166, 166, 255));
        m_plot->addRenderable(halo, 0);
    }
    auto cross = std::make_shared<PR_HeaderCrossplot>();
    cross->m_gather = m_reducedGather;
    cross->m_xTable = "Trace";
    cross->m_xColumn = "Distance";
    cross->m_xMin = 0.0;
    cross->m_yTable = "Trace";
    cross->m_yColumn = "Pick_User";
    cross->m_yMin = -4000.0;
    cross->m_addTimeShift = true;
    cross->m_pointColor = QColor(0, 0, 0);
    m_plot->addRenderable(cross, 0);
    m_selectedTime->m_reducedTime = index == 1;
    m_selectedTime->m_zeroTimePicks = index == 2;
    m_selectedTime->m_reductionVelocity = std::max(m_slider->value(), 0.5);
    m_plot->addRenderable(m_selectedTime, 0);
    m_plot->addOverlay(m_selectedTime, 0);
    m_velocityPlot->addRenderable(m_selectedVelocity, 0);
    m_delayPlot->addRenderable(m_selectedDelay, 0);
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, 2.0f, QColor(144, 144, 144)), 1000);
    m_plot->addRenderable(std::make_shared<PR_LineSegment>(-1000.0, 0.0, 30000.0, 0.0, QColor(0, 0, 255), 3.0f), 0);
    m_velocityPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    m_delayPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    m_spider = std::make_shared<PR_GatherSpider>();
    m_spider->m_gather = m_reducedGather;
    m_map->addExtraOverlay(m_spider);
    m_map->addExtraOverlay(m_locations);
    m_map->reloadOverlays(true);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
    m_plot->addUIH(m_plotClick);
    m_plot->addUIH(m_plotKeys);
    m_velocityPlot->mooz();
    m_delayPlot->mooz();
}

void MoveoutTrendWidget_Picks::handleJustPainted(Painter_CompositeWidget*)
{
    m_map->m_plot->update();
    const double x0 = m_plot->m_viewport2D->viewXMin();
    const double x1 = std::max(m_plot->m_viewport2D->viewXMax(), x0 + 0.0001);
    for (Painter_CompositeWidget* p : {m_velocityPlot, m_delayPlot}) {
        p->m_viewport2D->lockX(x0, x1);
        p->mooz();
    }
}

// ---- picking --------------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::handleLeftClick(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || !m_reducedGather || !location) return;
    const int index = m_comboMoveout->currentIndex();
    const double x = h->WorldX;
    double t = h->WorldY;
    if (index == 2 && !location->m_picks.empty()) t += location->trend_time(x);
    if (index == 1) t += x * 1000.0 / std::max(m_slider->value(), 0.5);
    const double w = Tools_Qt::readDoubleClamped(m_lePickSpacing, 500.0, 10.0, 20000.0);
    location->pick_remove_window(x, w);
    location->pick_add(x, t, w);
    saveTrend();
    applyMoveout();
}

void MoveoutTrendWidget_Picks::handleKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || h->Key != Qt::Key_D || !m_reducedGather || !location) return;
    location->pick_remove_nearest(h->WorldX);
    saveTrend();
    applyMoveout();
}

// ---- map, deletion, exchange ----------------------------------------------------------------

void MoveoutTrendWidget_Picks::load_interp()
{
    if (m_constructing || !m_merge || !trend()) return;
    const std::shared_ptr<Bounds> x = m_merge->geometry_bounds("Easting");
    const std::shared_ptr<Bounds> y = m_merge->geometry_bounds("Northing");
    const double c = Tools_Qt::readDoubleClamped(m_leGridSize, 500.0, 20.0, 2000.0);
    const double o = Tools_Qt::readDoubleClamped(m_leMapOffset, 500.0, 10.0, 40000.0);
    m_interpPlot->m_plot->clearRenderables();
    m_interpPlot->clearRenderables();
    if (!x || !y || !x->valid || !y->valid) {
        m_interpPlot->mooz();
        return;
    }
    const std::shared_ptr<Array_Float_2D> grid = m_radioVelocity->isChecked()
                                                     ? trend()->map_velocity(o, x->min, x->max, y->min, y->max, c)
                                                     : trend()->map_trend_time(o, x->min, x->max, y->min, y->max, c);
    m_interpPlot->addRenderable(std::make_shared<PR_Array2D>(grid, x->min, y->min, c, c), 1000);
    m_interpPlot->addOverlay(m_locations, 1000);
    m_interpPlot->setScaleMethod_0();
    m_interpPlot->mooz();
}

void MoveoutTrendWidget_Picks::deleteAll()
{
    m_inputGather.reset();
    m_reducedGather.reset();
    if (trend()) trend()->clear();
    saveTrend();
    reloadPlot();
    m_map->reloadOverlays(true);
}

void MoveoutTrendWidget_Picks::cardovane_csv_export() { MoveoutTrendWidget::csv_export(this, trend()); }

void MoveoutTrendWidget_Picks::cardovane_csv_import()
{
    const std::shared_ptr<MoveoutTrendData_Location> first = MoveoutTrendWidget::csv_import(this, trend());
    if (first) handleMapLeftClick(first->m_x, first->m_y);
}

void MoveoutTrendWidget_Picks::killPicks()
{
    MoveoutTrendWidget::kill_picks(this, m_merge, Tools_Qt::readDoubleClamped(m_leHalo, 100.0, 5.0, 1000.0));
}

void MoveoutTrendWidget_Picks::test_inversion()
{
    if (trend()) trend()->compute_inversion(2000.0, 100);
}

void MoveoutTrendWidget_Picks::reloadPlot_Picks()
{
    if (!m_reducedGather) return;
    auto cross = std::make_shared<PR_HeaderCrossplot>();
    cross->m_gather = m_reducedGather;
    cross->m_xTable = "Trace";
    cross->m_xColumn = "Offset";
    cross->m_xMin = 0.0;
    cross->m_yTable = "Trace";
    cross->m_yColumn = "Pick_User";
    cross->m_yMin = -4000.0;
    cross->m_pointColor = QColor(0, 0, 0);
    m_plot->addRenderable(cross, 0);
    m_plot->mooz();
}

// ---- options ----------------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::options_import_from_storage()
{
    const std::string path = optionsPath();
    if (path.empty()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A file that cannot be read counts as missing.
    std::shared_ptr<DataStore> read = fs.file_exists(path) ? fs.dataStore_read(path) : nullptr;
    m_options = read ? read : std::make_shared<DataStore>();
    fs.dataStore_save(path, m_options);
}

void MoveoutTrendWidget_Picks::options_save_to_storage()
{
    if (!m_options) {
        options_import_from_storage();
        return;
    }
    VelmoraFileSystem::instance().dataStore_save(optionsPath(), m_options);
}

}  // namespace Tarnwick
