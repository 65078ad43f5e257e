#include "qt/Stack/verticalprofilewidget_v2.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/WellLog/welllogparser.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stack/verticalprofilemap.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>
#include <map>

namespace Tarnwick {

namespace {

const QColor kTrendColor(0, 200, 94);

std::shared_ptr<PR_Points> polyline(const QColor& colour, float width)
{
    auto p = std::make_shared<PR_Points>();
    p->m_symbols = false;
    p->m_connect = true;
    p->m_pen = QPen(colour, width);
    return p;
}

// Velocity of a model slowness sample. As in the models' own velocity views
// only samples above 1e-5 are inverted; the others (a column not yet filled,
// a sample that is no number) draw at 0, where 1000 / s would stretch the
// plot to infinity and lose every curve in it.
float velocityOf(float slowness) { return slowness > 1e-5f ? 1000.0f / slowness : 0.0f; }

void legendAdd(PR_Legend& legend, const QString& name, float width, const QColor& colour)
{
    legend.m_names.push_back(name);
    legend.m_widths.push_back(width);
    legend.m_colors.push_back(colour);
}

}  // namespace

VerticalProfileWidget_V2::VerticalProfileWidget_V2(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("VerticalProfileWidget_V2"));
    m_marker = VerticalProfileMap::makeMarker();
    m_marker->m_inBase = false;
    m_marker->m_inOverlay = true;
    m_marker->addPoint(m_x, m_y);
    m_coords = std::make_shared<Table>("Coords", 0);
    m_parser = std::make_shared<WellLogParser>();
    m_parser->Verbose = true;

    addWidget(createLeftPane());
    addWidget(createMiddlePane());
    addWidget(createRightPane());
    setStretchFactor(0, 5);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);
    reload_models();
    connect(&Messenger::instance(), &Messenger::ipc_mouseMove_XY, this, &VerticalProfileWidget_V2::ipc_mouseMove_XY);
    reloadMapPlot();
    m_building = false;
}

VerticalProfileWidget_V2::~VerticalProfileWidget_V2() = default;

QWidget* VerticalProfileWidget_V2::createLeftPane()
{
    auto* left = new QSplitter(Qt::Vertical);
    auto* top = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    top->addLabel(QStringLiteral("Only models open in a window are visible"), 0, Qt::AlignCenter);
    top->addPushButton(QStringLiteral("Reload list of open models"), 0, this, SLOT(reload_models()));
    m_modelGrid = top->addGridLayoutWidget(0, 5, 5);
    const int stretches[5] = {0, 10, 10, 2, 2};
    for (int c = 0; c < 5; ++c) m_modelGrid->m_layout->setColumnStretch(c, stretches[c]);
    top->addStretch(10);
    Tools_Qt::adjustFontSize(top, -1, true);
    left->addWidget(top);

    m_mapPlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_mapPlot->setMinimumHeight(300);
    left->addWidget(m_mapPlot);
    left->setStretchFactor(1, 10);
    m_moveUIH = std::make_shared<MouseMoveUIH>();
    m_clickUIH = std::make_shared<MouseClickUIH>();
    m_keyUIH = std::make_shared<KeyClickUIH>();
    connect(m_moveUIH.get(), &UIH::userEvent, this, &VerticalProfileWidget_V2::handleMapMoveUIH);
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VerticalProfileWidget_V2::handleMapClickUIH);
    connect(m_keyUIH.get(), &UIH::userEvent, this, &VerticalProfileWidget_V2::handleKeyClickUIH);
    return left;
}

QWidget* VerticalProfileWidget_V2::createMiddlePane()
{
    auto* middle = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    BoxLayoutWidget* row = middle->addHBoxLayoutWidget(0, 3, 3);
    m_radioMove = row->addRadioButton(QStringLiteral("Mouse move"));
    m_radioClick = row->addRadioButton(QStringLiteral("Mouse click"));
    m_radioMove->setChecked(true);
    m_chkSnap = row->addCheckBox(QStringLiteral("Snap to nearest shot"));
    m_status = row->addColorLabel(QString(), 10, Qt::AlignRight | Qt::AlignVCenter);
    m_profilePlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_profilePlot->m_showColorBar = false;
    m_profilePlot->placeWidgets();
    middle->addWidget(m_profilePlot, 10);
    return middle;
}

QWidget* VerticalProfileWidget_V2::createRightPane()
{
    auto* tabs = new QTabWidget;
    m_locationsWidget = new ProfileLocationsWidget(m_merge, false);
    connect(m_locationsWidget, &ProfileLocationsWidget::signal_mod, this,
            &VerticalProfileWidget_V2::handle_locations_changed);
    tabs->addTab(m_locationsWidget, QStringLiteral("Imported vertical profiles"));

    auto* trend = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* trendGrid = trend->addGridLayoutWidget(0, 3, 3);
    m_chkTrend = trendGrid->addCheckBox(QStringLiteral("Display moveout trend velocity"), 0, 1, this, SLOT(reloadAll()));
    m_editModelDepth = trendGrid->addLabeledLineEdit(QStringLiteral("Model depth"), QStringLiteral("3000"), 1);
    m_editNodeCount = trendGrid->addLabeledLineEdit(QStringLiteral("Node point count"), QStringLiteral("50"), 2);
    checkNumberOnAccept(m_editModelDepth, QStringLiteral("Model depth"), 100, 10000);
    checkCountOnAccept(m_editNodeCount, QStringLiteral("Node point count"), 10, 1000);
    trendGrid->addPushButton(QStringLiteral("Compute velocity field using moveout trend"), 3, 1, this,
                             SLOT(compute_moveout_velocity()));
    trend->addStretch(10);
    tabs->addTab(trend, QStringLiteral("Moveout trend profile"));

    auto* well = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* g = well->addGridLayoutWidget(0, 3, 3);
    m_lasFile = new FileSelectorWidget_Grid(g, 3, QStringLiteral("LAS file"), true);
    connect(m_lasFile, &FileSelectorWidget_Grid::valueChanged, this, &VerticalProfileWidget_V2::handleLASChanged);
    m_labelAPI = g->addLabeledValue(QStringLiteral("Well API"), QString(), 4);
    m_labelUWI = g->addLabeledValue(QStringLiteral("Well UWI"), QString(), 5);
    m_editWellEasting = g->addLabeledLineEdit(QStringLiteral("Easting"), QStringLiteral("807643"), 6, this,
                                              SLOT(reloadMapPlot()));
    m_editWellNorthing = g->addLabeledLineEdit(QStringLiteral("Northing"), QStringLiteral("954021"), 7, this,
                                               SLOT(reloadMapPlot()));
    m_comboSonic = g->addLabeledComboStringList(QStringLiteral("Select sonic curve"), 8, this, SLOT(reloadAll()));
    m_chkSonic = g->addCheckBox(QStringLiteral("Compute and display velocity using sonic"), 9, 1, this,
                                SLOT(reloadAll()));
    m_editScalar = g->addLabeledLineEdit(QStringLiteral("V = Scalar/Sonic, Scalar = "), QStringLiteral("1000000.0"), 10,
                                         this, SLOT(reloadAll()));
    m_editLineThickness =
        g->addLabeledLineEdit(QStringLiteral("Line thickness"), QStringLiteral("1"), 11, this, SLOT(reloadAll()));
    m_lineColor = new ColorPicker(QColor(0, 0, 0));
    g->addLabeledWidget(QStringLiteral("Line color"), m_lineColor, 12);
    connect(m_lineColor, &ColorPicker::colorChanged, this, &VerticalProfileWidget_V2::reloadAll);

    auto* inner = new QTabWidget;
    m_curvesTable = new SimpleTableWidget;
    m_curvesTable->setMinimumHeight(150);
    m_curvesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inner->addTab(m_curvesTable, QStringLiteral("Curve descriptions"));
    m_wellTable = new SimpleTableWidget;
    m_wellTable->setMinimumHeight(150);
    m_wellTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inner->addTab(m_wellTable, QStringLiteral("Well information"));
    auto* coords = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* buttons = coords->addHBoxLayoutWidget(0, 0, 3);
    buttons->addPushButton(QStringLiteral("Import comma-delimited file"), 0, this, SLOT(import_coords_comma()));
    buttons->addPushButton(QStringLiteral("Import space-delimited file"), 0, this, SLOT(import_coords_space()));
    buttons->addStretch(10);
    m_coordsWidget = new SimpleTableWidget;
    coords->addWidget(m_coordsWidget, 10);
    connect(m_coordsWidget, &SimpleTableWidget::entryClicked, this, &VerticalProfileWidget_V2::handleCoordTable);
    inner->addTab(coords, QStringLiteral("Well coordinates"));
    well->addWidget(inner, 10);
    Tools_Qt::adjustFontSize(well, -2, true);
    tabs->addTab(well, QStringLiteral("Well log profile"));
    return tabs;
}

// ---- the point ---------------------------------------------------------------------------------

int32_t VerticalProfileWidget_V2::statusValue(double v)
{
    if (std::isnan(v)) return -9999;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void VerticalProfileWidget_V2::ipc_mouseMove_XY(double x, double y)
{
    if (m_radioMove->isChecked()) profile(x, y);
}

void VerticalProfileWidget_V2::handleMapMoveUIH(UIH* /*sender*/)
{
    if (m_radioMove->isChecked()) profile(m_moveUIH->WorldX, m_moveUIH->WorldY);
}

void VerticalProfileWidget_V2::handleMapClickUIH(UIH* /*sender*/)
{
    if (m_radioClick->isChecked()) profile(m_clickUIH->WorldX, m_clickUIH->WorldY);
}

void VerticalProfileWidget_V2::handleKeyClickUIH(UIH* /*sender*/)
{
    // P chooses the point under the cursor, as in the first vertical profile
    // window.
    if (m_keyUIH->Key == Qt::Key_P) profile(m_keyUIH->WorldX, m_keyUIH->WorldY);
}

void VerticalProfileWidget_V2::reloadAll()
{
    reloadMapPlot();
    profile(m_x, m_y);
}

bool VerticalProfileWidget_V2::sonicReady() const
{
    if (!m_parser || !m_parser->Valid) return false;
    const std::string name = m_comboSonic->currentText().toStdString();
    return m_parser->hasCurve(name) && m_parser->hasCurve("DEPT");
}

std::shared_ptr<VerticalProfile_Location> VerticalProfileWidget_V2::modelProfile(const std::string& kind,
                                                                                 const std::string& name, double x,
                                                                                 double y)
{
    if (!m_merge) return nullptr;
    if (kind == "DelayTime") {
        if (!m_merge->delayTime_cached(name)) return nullptr;
        const std::shared_ptr<Model_DT> model = m_merge->delayTime_get(name, false);
        return model ? model->verticalProfile_V2(x, y) : nullptr;
    }
    if (kind == "VNS") {
        if (!m_merge->vns_cached(name)) return nullptr;
        const std::shared_ptr<TomoVNS> model = m_merge->vns_get(name, false);
        if (!model || !model->grid()) return nullptr;
        const int32_t n = model->m_nodeCountZ;
        const double water = model->waterVelocity();
        const double elevation = model->grid_value("Elevation", x, y);
        if (n < 1 || !model->grid()->locate(x, y)) return nullptr;
        std::vector<float> nodeZ(static_cast<size_t>(n), 0.0f);
        std::vector<float> slowness(static_cast<size_t>(n), 0.0f);
        if (!model->column_get(model->threeD_Get(Hdr::NodeZ), nodeZ.data(), false) ||
            !model->column_get(model->threeD_Get(Hdr::Slowness), slowness.data(), false))
            return nullptr;
        const bool marine = model->m_marineNodeLayout;
        const int32_t count = marine ? n + 2 : n;
        auto loc = std::make_shared<VerticalProfile_Location>(x, y, elevation, count);
        const std::shared_ptr<Array_Float_1D> velocity = loc->array_get("Velocity");
        const std::shared_ptr<Array_Float_1D> elevations = loc->array_get("Elevation");
        int32_t k = 0;
        if (marine) {
            velocity->set(0, static_cast<float>(water));
            velocity->set(1, static_cast<float>(water));
            elevations->set(0, 0.0f);
            elevations->set(1, nodeZ[0] + 0.2f);
            k = 2;
        }
        for (int32_t j = 0; j < n; ++j, ++k) {
            velocity->set(k, velocityOf(slowness[static_cast<size_t>(j)]));
            elevations->set(k, nodeZ[static_cast<size_t>(j)]);
        }
        return loc;
    }
    if (kind == "AANS") {
        if (!m_merge->aans_cached(name)) return nullptr;
        const std::shared_ptr<AANS_Model> model = m_merge->aans_get(name, false);
        if (!model) return nullptr;
        auto elevations = std::make_shared<Array_Float_1D>(100);
        auto slowness = std::make_shared<Array_Float_1D>(100);
        if (!model->verticalProfile(Hdr::Slowness, x, y, elevations, slowness, true)) return nullptr;
        auto loc = std::make_shared<VerticalProfile_Location>(x, y, model->grid_value("Elevation", x, y), 100);
        const std::shared_ptr<Array_Float_1D> velocity = loc->array_get("Velocity");
        const std::shared_ptr<Array_Float_1D> elevation = loc->array_get("Elevation");
        for (int32_t j = 0; j < 100; ++j) {
            elevation->set(j, elevations->get(j));
            velocity->set(j, velocityOf(slowness->get(j)));
        }
        return loc;
    }
    return nullptr;
}

void VerticalProfileWidget_V2::profile(double x, double y)
{
    if (!(x >= 0.0)) return;
    if (m_chkSnap->isChecked() && m_merge) {
        const std::shared_ptr<const Table> shots = m_merge->shot_table();
        if (shots) {
            shots->closest_row(x, y);
            // Without a nearest shot the point stays: the closest-row
            // coordinates would be those of an earlier search.
            if (shots->m_closestFound) {
                x = shots->m_closestEasting;
                y = shots->m_closestNorthing;
            }
        }
    }
    m_marker->m_x = {x};
    m_marker->m_y = {y};
    m_mapPlot->refresh();

    m_profilePlot->m_plot->clearRenderables();
    m_profilePlot->clearRenderables();
    m_profilePlot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    m_profilePlot->setVerticalAxisTitle(QStringLiteral("Depth"));
    m_x = x;
    m_y = y;
    label_setText_blue(m_status, QString::number(statusValue(x)) + QStringLiteral(", ") +
                                     QString::number(statusValue(y)));
    auto legend = std::make_shared<PR_Legend>();

    // Sonic log.
    if (m_chkSonic->isChecked() && m_parser) {
        std::cout << "VerticalProfileWidget_V2::profile 2 " << std::endl;
        const std::string name = m_comboSonic->currentText().toStdString();
        if (sonicReady()) {
            const double scalar = Tools_Qt::readDouble(m_editScalar, 1000000.0);
            std::cout << "VerticalProfileWidget_V2::profile 2 " << std::endl;
            const std::shared_ptr<WellLogCurve> sonic = m_parser->curve(name);
            const std::shared_ptr<WellLogCurve> depth = m_parser->curve("DEPT");
            auto line = polyline(m_lineColor->m_color, 1.0f);
            const uint64_t n = std::min({sonic->Values->length, depth->Values->length, sonic->Present->length,
                                         depth->Present->length});
            for (uint64_t j = 0; j < n; ++j) {
                if (!sonic->Present->m_data[j] || !depth->Present->m_data[j]) continue;
                const double s = sonic->Values->m_data[j];
                const double d = depth->Values->m_data[j];
                if (!(s > 0.0) || !(d > 0.0)) continue;
                line->addPoint(scalar / s, d);
                if (j % 20 == 0)
                    std::cout << "VerticalProfileWidget_V2::profile " << " n " << j << " t " << s << " d " << d
                              << " v " << scalar / s << std::endl;
            }
            std::cout << "VerticalProfileWidget_V2::profile prl->ListX.size() " << line->m_x.size() << std::endl;
            if (line->m_x.size() >= 4) {
                const int width = Tools_Qt::readIntClamped(m_editLineThickness, 1, 0, 10);
                line->m_pen.setWidth(width);
                m_profilePlot->addRenderable(line, 1000);
            }
        }
    }

    // Imported profile.
    if (m_locationsWidget->m_chkDisplay && m_locationsWidget->m_chkDisplay->isChecked() && m_merge &&
        m_merge->location_count() > 0) {
        const std::shared_ptr<Location> loc = m_merge->location_nearest(x, y);
        if (loc && !loc->m_pairs.empty()) {
            auto line = polyline(QColor(0, 0, 0), 1.0f);
            const std::vector<std::pair<double, double>>& p = loc->m_pairs;
            line->addPoint(p[0].second, p[0].first);
            for (size_t i = 1; i < p.size(); ++i) {
                line->addPoint(p[i].second, p[i - 1].first);
                line->addPoint(p[i].second, p[i].first);
            }
            m_profilePlot->addRenderable(line, 1000);
            legendAdd(*legend, QStringLiteral("Imported profile"), 1.0f, QColor(0, 0, 0));
        }
    }

    // Moveout trend.
    if (m_chkTrend->isChecked() && m_merge) {
        const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
        if (trend && trend->interpolate_at(x, y) && trend->m_profile) {
            auto line = polyline(kTrendColor, 2.0f);
            const uint64_t c = std::min<uint64_t>(static_cast<uint64_t>(std::max(0, trend->m_nodeCount)),
                                                  trend->m_profile->length);
            for (uint64_t j = 0; j < c; ++j) line->addPoint(trend->m_profile->m_data[j], j * trend->m_nodeSpacing);
            m_profilePlot->addRenderable(line, 1000);
            legendAdd(*legend, QStringLiteral("Moveout trend"), 2.0f, kTrendColor);
        }
    }

    // Models.
    for (size_t i = 0; i < m_modelList.size() && i < m_rowVisible.size(); ++i) {
        if (!m_rowVisible[i]->isChecked()) continue;
        const auto& entry = m_modelList[i];
        const std::shared_ptr<VerticalProfile_Location> loc = modelProfile(entry.first, entry.second, x, y);
        if (!loc) continue;
        auto curve = std::make_shared<PR_VerticalProfile_Location>();
        curve->m_location = loc;
        curve->m_arrayName = "Velocity";
        curve->m_elevationMode = false;
        curve->m_lineColor = m_rowColor[i]->m_color;
        curve->m_lineWidth = Tools_Qt::readIntClamped(m_rowThickness[i], 1, 1, 20);
        m_profilePlot->addRenderable(curve, 1);
        legendAdd(*legend, QString::fromStdString(entry.first + ": " + entry.second),
                  static_cast<float>(curve->m_lineWidth), curve->m_lineColor);
    }

    m_profilePlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1);
    m_profilePlot->addOverlay(legend, 1);
    m_profilePlot->setScaleMethod_2();
    m_profilePlot->mooz();
    m_profilePlot->refresh();
}

// ---- models --------------------------------------------------------------------------------------

void VerticalProfileWidget_V2::add_model_row()
{
    const int row = m_rowCount++;
    auto* visible = m_modelGrid->addCheckBox(QStringLiteral("Visible"), row, 0, this, SLOT(reloadAll()));
    QLabel* kind = m_modelGrid->addLabel(QString(), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* name = m_modelGrid->addLabel(QString(), row, 2, Qt::AlignLeft | Qt::AlignVCenter);
    auto* colour = new ColorPicker(QColor(0, 0, 0));
    m_modelGrid->addWidget(colour, row, 3);
    connect(colour, &ColorPicker::colorChanged, this, &VerticalProfileWidget_V2::reloadAll);
    QLineEdit* thickness = m_modelGrid->addLineEdit(QStringLiteral("3"), row, 4, this, SLOT(reloadAll()));
    m_rowVisible.push_back(visible);
    m_rowKind.push_back(kind);
    m_rowName.push_back(name);
    m_rowColor.push_back(colour);
    m_rowThickness.push_back(thickness);
}

void VerticalProfileWidget_V2::reload_models()
{
    std::map<std::pair<std::string, std::string>, std::pair<QColor, QString>> kept;
    for (size_t i = 0; i < m_modelList.size() && i < m_rowVisible.size(); ++i)
        if (m_rowVisible[i]->isChecked()) kept[m_modelList[i]] = {m_rowColor[i]->m_color, m_rowThickness[i]->text()};

    m_modelList = m_merge ? m_merge->models_open() : std::vector<std::pair<std::string, std::string>>();
    while (m_rowCount <= static_cast<int>(m_modelList.size())) add_model_row();
    for (size_t i = 0; i < m_rowVisible.size(); ++i) {
        const bool used = i < m_modelList.size();
        for (QWidget* w : {static_cast<QWidget*>(m_rowVisible[i]), static_cast<QWidget*>(m_rowKind[i]),
                           static_cast<QWidget*>(m_rowName[i]), static_cast<QWidget*>(m_rowColor[i]),
                           static_cast<QWidget*>(m_rowThickness[i])})
            w->setVisible(used);
        if (!used) continue;
        m_rowKind[i]->setText(QString::fromStdString(m_modelList[i].first));
        m_rowName[i]->setText(QString::fromStdString(m_modelList[i].second));
        const auto it = kept.find(m_modelList[i]);
        if (it != kept.end()) {
            m_rowColor[i]->m_color = it->second.first;
            m_rowColor[i]->update();
            m_rowThickness[i]->setText(it->second.second);
        }
    }
    reloadMapPlot();
    profile(m_x, m_y);
}

// ---- map ------------------------------------------------------------------------------------------

void VerticalProfileWidget_V2::reloadMapPlot()
{
    m_mapPlot->resetUIHs();
    m_mapPlot->m_plot->clearRenderables();
    m_mapPlot->clearRenderables();
    VerticalProfileMap::addShotsAndStations(m_mapPlot, m_merge);
    if (m_locationsWidget->m_chkDisplay && m_locationsWidget->m_chkDisplay->isChecked()) {
        std::cout << "VerticalProfileWidget_V2::reloadMapPlot() m_loc_widget" << std::endl;
        m_mapPlot->addOverlay(std::make_shared<PR_Location_Map>(m_merge), 0);
    }
    if (m_chkSonic->isChecked() && sonicReady()) {
        auto well = std::make_shared<PR_Points>();
        well->m_connect = false;
        well->m_symbolSize = 11;
        well->m_symbolColor = m_lineColor->m_color;
        well->addPoint(Tools_Qt::readDouble(m_editWellEasting, 0.0), Tools_Qt::readDouble(m_editWellNorthing, 0.0));
        m_mapPlot->addRenderable(well, 1000);
    }
    m_mapPlot->addOverlay(m_marker, 1);
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
    m_mapPlot->addUIH(m_clickUIH);
    m_mapPlot->addUIH(m_keyUIH);
}

// ---- moveout trend, LAS file, coordinates ----------------------------------------------------------

void VerticalProfileWidget_V2::compute_moveout_velocity()
{
    // The velocity field stays in the merge's trend: it is computed with
    // what was typed, or not at all.
    for (QLineEdit* edit : {m_editModelDepth, m_editNodeCount})
        if (!fieldsAccepted(edit)) return;
    const double depth = acceptedNumber(m_editModelDepth);
    const int nodes = static_cast<int>(acceptedCount(m_editNodeCount));
    const std::shared_ptr<MoveoutTrendData> trend = m_merge ? m_merge->moveoutTrend() : nullptr;
    if (trend) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        trend->compute_inversion(depth, nodes);
        QApplication::restoreOverrideCursor();
    }
    reloadMapPlot();
    profile(m_x, m_y);
}

void VerticalProfileWidget_V2::handleLASChanged()
{
    m_parser->Verbose = true;
    m_parser->setFileName(VelmoraAppData::root_path_of(m_lasFile->text().toStdString()));
    m_labelAPI->clear();
    m_labelUWI->clear();
    if (m_parser->Valid) {
        label_setText_blue(m_labelAPI, QString::fromStdString(m_parser->parameterData("API", "")));
        label_setText_blue(m_labelUWI, QString::fromStdString(m_parser->parameterData("UWI", "")));
    }
    QStringList names;
    for (const std::shared_ptr<WellLogCurve>& c : m_parser->Curves)
        if (c) names << QString::fromStdString(c->Name);
    m_comboSonic->setStrings(names);
    m_curvesTable->setTable(m_parser->curvesTable(), true, true);
    m_wellTable->setTable(m_parser->parametersTable(), true, true);
    for (const char* preferred : {"DT", "DT_PRE", "DTCO"}) {
        if (m_parser->hasCurve(preferred)) {
            m_comboSonic->selectText(QString::fromLatin1(preferred));
            break;
        }
    }
    reloadMapPlot();
    profile(m_x, m_y);
}

void VerticalProfileWidget_V2::import_coords_comma() { import_coords(true); }

void VerticalProfileWidget_V2::import_coords_space() { import_coords(false); }

void VerticalProfileWidget_V2::import_coords(bool commas)
{
    const QString file = Tools_Path::getOpenFileName(this, QStringLiteral("Select CSV file"), QString());
    if (file.isEmpty()) return;
    auto table = std::make_shared<Table>("Coords", 0);
    const int32_t uwi = table->column_add("UWI", ColumnType::Text);
    const int32_t easting = table->column_add("Easting", ColumnType::Text);
    const int32_t northing = table->column_add("Northing", ColumnType::Text);
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file.toStdString()), lines, false);
    for (const std::string& line : lines) {
        std::vector<std::string> tokens;
        if (commas)
            string_split(line, tokens);
        else
            string_split_spaces(line, tokens);
        if (tokens.size() != 3) continue;
        const auto row = static_cast<uint64_t>(table->addRow());
        table->putString(row, uwi, tokens[0]);
        table->putString(row, easting, tokens[1]);
        table->putString(row, northing, tokens[2]);
    }
    m_coords = table;
    m_coordsWidget->setTable(m_coords, true, true);
}

void VerticalProfileWidget_V2::handleCoordTable(int row, int column)
{
    if (!m_coords || row < 0 || row >= m_coords->row_count() || column < 0 || column >= m_coords->column_count())
        return;
    m_editWellEasting->setText(QString::fromStdString(m_coords->getString(static_cast<uint64_t>(row), 1)));
    m_editWellNorthing->setText(QString::fromStdString(m_coords->getString(static_cast<uint64_t>(row), 2)));
    reloadMapPlot();
}

}  // namespace Tarnwick
