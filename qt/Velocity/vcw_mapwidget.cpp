#include "qt/Velocity/vcw_mapwidget.h"

#include "data/Seismic/compressedvolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Velocity/vcw_shareddata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

struct MapType {
    const char* entry;
    bool depth;
    const char* stem;
    const char* okStem;
};

constexpr MapType kTypes[4] = {
    {"Velocity at constant elevation", false, "VE", "VE_OK"},
    {"Velocity at depth", true, "VD", "VD_OK"},
    {"Travel time to constant elevation", false, "TE", "TE_OK"},
    {"Travel time to depth", true, "TD", "TD_OK"},
};

int typeIndex(const QComboBox* combo)
{
    const int i = combo ? combo->currentIndex() : 1;
    return (i >= 0 && i < 4) ? i : 1;
}

bool usable(const std::shared_ptr<CompressedVolume>& v)
{
    return v && v->m_valid && v->data() && v->m_grid && v->m_grid->m_valid;
}

bool runMap(CompressedVolume& volume, int type, double value, const std::string& name, const std::string& ok)
{
    switch (type) {
    case 0: return volume.map_velocity_at_elevation(value, name, ok);
    case 1: return volume.map_velocity_at_depth(value, name, ok);
    case 2: return volume.map_time_to_elevation(value, name, ok);
    default: return volume.map_time_to_depth(value, name, ok);
    }
}

std::shared_ptr<PR_Grid3D> valueMap(const std::shared_ptr<Grid3D>& grid, const std::string& values,
                                    const std::string& mask)
{
    auto r = std::make_shared<PR_Grid3D>(grid);
    r->m_gridLines = false;
    r->m_showValues = true;
    r->m_valuesName = values;
    r->m_useMask = true;
    r->m_maskName = mask;
    return r;
}

}  // namespace

VCW_MapWidget::VCW_MapWidget(bool sideBySide, int number, std::shared_ptr<VCW_SharedData> data)
    : VCW_ChildWidget(number, std::move(data))
{
    m_kind = "Map";
    setObjectName(QStringLiteral("VCW_MapWidget"));
    m_moveUIH = std::make_shared<MouseMoveUIH>();
    m_clickUIH = std::make_shared<MouseClickUIH>();
    connect(m_moveUIH.get(), &UIH::userEvent, this, &VCW_MapWidget::handleMap_MouseMove);
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VCW_MapWidget::handleMap_MouseClick);
    m_screenCapper = std::make_shared<ScreenCapper>(this);

    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 0);
    m_comboType = new QComboBox;
    for (const auto& t : kTypes) m_comboType->addItem(QString::fromLatin1(t.entry));
    m_comboType->setCurrentIndex(1);
    connect(m_comboType, &QComboBox::currentIndexChanged, this, &VCW_MapWidget::handle_type_combo);
    row->addWidget(m_comboType, 1);
    row->addSpacing(20);
    m_labelValue = row->addLabel(QStringLiteral("Elevation:"), 0, Qt::AlignRight | Qt::AlignVCenter);
    m_editValue = row->addLineEdit(QStringLiteral("900000"), 0, this, SLOT(reload()));
    row->addSpacing(20);
    row->addPushButton(QStringLiteral("Lock color range"), 0, this, SLOT(lock_range()));
    m_checkAxes = row->addCheckBox(QStringLiteral("Show axes"), 0, this, SLOT(handle_axes()));
    m_checkAxes->setChecked(true);
    row->addSpacing(20);
    m_checkShots = row->addCheckBox(QStringLiteral("Shots"), 0, this, SLOT(reload()));
    m_checkStations = row->addCheckBox(QStringLiteral("Stations"), 0, this, SLOT(reload()));
    row->addStretch(10);
    row->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")), QStringLiteral("Screen shot"), 0,
                       m_screenCapper.get(), SLOT(screenshot_justclip()));
    Tools_Qt::adjustFontSize(row, -1, true);

    const int rows = sideBySide ? 1 : 3;
    const int columns = sideBySide ? 3 : 1;
    m_plots = new Painter_CompositeWidget_Grid(rows, columns, false, true);
    for (int p = 0; p < 3; ++p) {
        m_row[p] = sideBySide ? 0 : p;
        m_column[p] = sideBySide ? p : 0;
    }
    m_plots->top_label_visible();
    addWidget(m_plots, 10);

    m_busy = false;
    setValueControls();
    reload();
    connect(m_data.get(), &VCW_SharedData::changed, this, &VCW_MapWidget::reload);
    connect(m_data.get(), &VCW_SharedData::mousemove, this, &VCW_MapWidget::handle_mouse_move);
    connect(m_data.get(), &VCW_SharedData::mouseclick, this, &VCW_MapWidget::handle_mouse_click);
}

VCW_MapWidget::~VCW_MapWidget() = default;

ColorLabel* VCW_MapWidget::plot_label(int plot) const
{
    if (plot < 0 || plot > 2) return nullptr;
    return m_plots->item(m_row[plot], m_column[plot])->m_topLabel;
}

std::string VCW_MapWidget::map_name(int type) const
{
    return kTypes[std::clamp(type, 0, 3)].stem + std::to_string(m_number);
}

std::string VCW_MapWidget::ok_name(int type) const
{
    return kTypes[std::clamp(type, 0, 3)].okStem + std::to_string(m_number);
}

void VCW_MapWidget::setValueControls()
{
    const bool depth = kTypes[typeIndex(m_comboType)].depth;
    m_labelValue->setText(depth ? QStringLiteral("Depth:") : QStringLiteral("Elevation"));
    m_editValue->setText(QString::number(depth ? m_depth : m_elevation, 'g', 6));
}

void VCW_MapWidget::handle_type_combo()
{
    if (m_busy) return;
    setValueControls();
    reload();
}

void VCW_MapWidget::handle_axes()
{
    m_plots->set_show_axes(m_checkAxes->isChecked());
}

void VCW_MapWidget::lock_range()
{
    auto range = std::make_shared<Bounds>();
    for (int p = 0; p < 2; ++p) {
        auto b = std::make_shared<Bounds>();
        if (m_drawn[p]) m_drawn[p]->pri_ColorBounds(b, 1000);
        if (!b->valid) return;
        range->merge(b);
    }
    range->expand(1.0);
    for (int p = 0; p < 2; ++p) {
        Painter_CompositeWidget* plot = m_plots->item(m_row[p], m_column[p]);
        plot->m_colorArray->m_locked = true;
        plot->m_colorArray->setRange(range->min, range->max);
        plot->mooz();
    }
}

void VCW_MapWidget::reload()
{
    if (m_busy || !m_data || !m_data->m_volume1) return;
    m_plots->clearAll();
    for (auto& drawn : m_drawn) drawn.reset();
    for (int p = 0; p < 2; ++p) m_plots->item(m_row[p], m_column[p])->m_colorArray->m_locked = false;
    for (int p = 0; p < 3; ++p) plot_label(p)->setText(QString());

    std::shared_ptr<PR_Table> shots, stations;
    if (m_checkShots->isChecked() && m_data->m_shots) shots = std::make_shared<PR_Table>(m_data->m_shots);
    if (m_checkStations->isChecked() && m_data->m_stations)
        stations = std::make_shared<PR_Table>(m_data->m_stations);

    const auto v1 = m_data->m_volume1;
    const auto v2 = m_data->m_volume2_converted;
    if (v1->m_grid) label_setText_blue(plot_label(0), QString::fromStdString(v1->m_name));
    if (v2 && v2->m_grid && m_data->m_volume2)
        label_setText_blue(plot_label(1), QString::fromStdString(m_data->m_volume2->m_name));

    const int type = typeIndex(m_comboType);
    double value = 0.0;
    if (kTypes[type].depth) {
        value = m_depth = Tools_Qt::readDoubleClamped(m_editValue, 0.0, 0.0, 1000000.0);
    } else {
        value = m_elevation = Tools_Qt::readDoubleClamped(m_editValue, 0.0, -1000000.0, 1000000.0);
    }
    for (int p = 0; p < 2; ++p) m_plots->item(m_row[p], m_column[p])->setColorBarTitle(m_comboType->currentText());
    m_plots->item(m_row[2], m_column[2])->setColorBarTitle(QStringLiteral("Difference"));

    const std::string name = map_name(type);
    const std::string ok = ok_name(type);
    const bool mapped1 = usable(v1);
    const bool mapped2 = usable(v2);
    if (mapped1) runMap(*v1, type, value, name, ok);
    if (mapped2) runMap(*v2, type, value, name, ok);

    const auto draw = [&](int p, const std::shared_ptr<PR_Grid3D>& map) {
        Painter_CompositeWidget* plot = m_plots->item(m_row[p], m_column[p]);
        m_drawn[p] = map;
        plot->addRenderable(map, 1000);
        if (shots) plot->addRenderable(shots, 1000);
        if (stations) plot->addRenderable(stations, 1000);
    };
    if (mapped1) draw(0, valueMap(v1->m_grid, name, ok));
    if (mapped2) draw(1, valueMap(v2->m_grid, name, ok));

    if (mapped1 && mapped2 && v1->m_grid->same_geometry(v2->m_grid)) {
        const std::string diffName = "Diff" + std::to_string(m_number);
        const std::string diffOk = "DiffOK" + std::to_string(m_number);
        const auto a = v1->m_grid->array_float(name, 0.0f);
        const auto aOk = v1->m_grid->array_bool(ok, false);
        const auto b = v2->m_grid->array_float(name, 0.0f);
        const auto bOk = v2->m_grid->array_bool(ok, false);
        const auto d = v1->m_grid->array_float(diffName, 0.0f);
        const auto dOk = v1->m_grid->array_bool(diffOk, false);
        if (a && aOk && b && bOk && d && dOk) {
            dOk->fill(false);
            // Only the cells that every one of the maps holds.
            const int32_t n1 = std::min({a->length1, aOk->length1, b->length1, bOk->length1, d->length1, dOk->length1});
            const int32_t n2 = std::min({a->length2, aOk->length2, b->length2, bOk->length2, d->length2, dOk->length2});
            for (int32_t i = 0; i < n1; ++i)
                for (int32_t j = 0; j < n2; ++j) {
                    if (!aOk->m_data[i][j] || !bOk->m_data[i][j]) continue;
                    d->m_data[i][j] = a->m_data[i][j] - b->m_data[i][j];
                    dOk->m_data[i][j] = true;
                }
            auto diff = valueMap(v1->m_grid, diffName, diffOk);
            diff->m_symmetric = true;
            draw(2, diff);
            label_setText_blue(plot_label(2), QStringLiteral("Difference"));
        }
    }
    for (auto* plot : m_plots->m_items) {
        plot->setScaleMethod_0();
        plot->mooz();
    }
    m_plots->addUIH(m_clickUIH);
    m_plots->addUIH(m_moveUIH);
}

void VCW_MapWidget::handle_mouse_move() {}

void VCW_MapWidget::handle_mouse_click() {}

void VCW_MapWidget::handleMap_MouseClick(UIH*)
{
    if (m_data) m_data->setClickXY(m_clickUIH->WorldX, m_clickUIH->WorldY);
}

void VCW_MapWidget::handleMap_MouseMove(UIH*)
{
    if (m_data) m_data->setMoveXY(m_moveUIH->WorldX, m_moveUIH->WorldY);
}

}  // namespace Tarnwick
