#include "qt/Velocity/svcw_velocitytimeslicewidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarnwick {

SVCW_VelocityTimeSliceWidget::SVCW_VelocityTimeSliceWidget(std::shared_ptr<SVCW_SharedData> project,
                                                           int32_t sliceCount)
    : QSplitter(Qt::Horizontal), m_shared(std::move(project)), m_sliceCount(std::max(sliceCount, 1))
{
    setObjectName("SVCW_VelocityTimeSliceWidget");
    for (int32_t i = 0; i < m_sliceCount; ++i) {
        SVCW_VelocityTimeSlice s;
        auto* column = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        BoxLayoutWidget* row = column->addHBoxLayoutWidget(0, 3, 3);
        row->addLabel("Time", 0);
        s.time = row->addLineEdit("1000", 0, this, SLOT(handle()));
        row->addLabel("Attribute", 0);
        s.attribute = row->addComboStringList(0, this, SLOT(handle()));
        s.attribute->setStrings({"Velocity", "Eta"});
        s.reload = row->addPushButton("Reload", 0, this, SLOT(handle()));
        s.plot = new Painter_CompositeWidget(nullptr, false, true, 100 + i, 4);
        column->addWidget(s.plot, 10);
        s.name = m_shared->nextPanelKey();
        addWidget(column);
        m_slices.push_back(s);
    }
    m_mapLeftClick = std::make_shared<MouseClickUIH>();
    m_mapMouseMove = std::make_shared<MouseMoveUIH>();
    m_mapKeyClick = std::make_shared<KeyClickUIH>();
    connect(m_mapLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_VelocityTimeSliceWidget::handle_message);
    m_busy = false;
}

SVCW_VelocityTimeSliceWidget::~SVCW_VelocityTimeSliceWidget()
{
    // The slice maps belong to this panel: the project grid (saved as
    // "/grid") does not keep them.
    if (m_shared->m_grid)
        for (const auto& s : m_slices) m_shared->m_grid->array_remove(s.name);
}

void SVCW_VelocityTimeSliceWidget::recompute(size_t slice)
{
    if (m_busy || !m_shared->isConsistent() || !m_shared->m_grid || slice >= m_slices.size()) return;
    const auto collection = m_shared->currentPickCollection();
    SVCW_VelocityTimeSlice& s = m_slices[slice];
    s.plot->clearPlot();
    const double t = Tools_Qt::readDoubleClamped(s.time, 1000.0, 0.0, 33333.0);
    const std::string attribute = s.attribute->currentText().toStdString();
    if (collection && collection->pick_count(attribute) > 0) {
        collection->time_slice_to_grid(attribute, t, m_shared->m_grid, s.name);
        auto cells = std::make_shared<PR_Grid3D>(m_shared->m_grid);
        cells->m_showValues = true;
        cells->m_valuesName = s.name;
        cells->m_gridLines = false;
        cells->m_useMask = true;
        cells->m_maskName = Hdr::Valid;
        s.plot->addRenderable(cells, 1000);
        if (m_shared->m_overlay) s.plot->addOverlay(m_shared->m_overlay, 1000);
    }
    // The map handlers come back after the plot's own ones, so that a
    // click selects the location.
    s.plot->addUIH(m_mapLeftClick);
    s.plot->addUIH(m_mapMouseMove);
    s.plot->addUIH(m_mapKeyClick);
    s.plot->setScaleMethod_0();
    s.plot->unzoom(false);
}

void SVCW_VelocityTimeSliceWidget::load_plots()
{
    if (m_busy || !m_shared->isConsistent()) return;
    for (size_t i = 0; i < m_slices.size(); ++i) recompute(i);
}

void SVCW_VelocityTimeSliceWidget::handle()
{
    QObject* from = sender();
    for (size_t i = 0; i < m_slices.size(); ++i) {
        const SVCW_VelocityTimeSlice& s = m_slices[i];
        if (from == s.time || from == s.reload || from == s.attribute) recompute(i);
    }
}

void SVCW_VelocityTimeSliceWidget::handle_message(int) {}

void SVCW_VelocityTimeSliceWidget::handleMapKeyClick(UIH*) {}

void SVCW_VelocityTimeSliceWidget::handleMapMouseMove(UIH*) {}

void SVCW_VelocityTimeSliceWidget::handleMapLeftClick(UIH*)
{
    if (!m_shared->isConsistent() || !m_shared->m_grid) return;
    const Grid3D& grid = *m_shared->m_grid;
    const double x = m_mapMouseMove->WorldX, y = m_mapMouseMove->WorldY;
    const auto i = static_cast<int32_t>(grid.inline_of(x, y) + 0.5);
    const auto c = static_cast<int32_t>(grid.crossline_of(x, y) + 0.5);
    SVCW_Location& s = m_shared->m_selection;
    s.inlineNumber = i;
    s.crosslineNumber = c;
    s.x = grid.cdpX(i, c);
    s.y = grid.cdpY(i, c);
    s.time = -9999.0f;
    s.timeValid = false;
    s.onInline = false;
    s.onCrossline = false;
    m_shared->m_selectedGather = m_shared->cmp_gather(i, c, 0, 0);
    Q_EMIT m_shared->message(3);
}

}  // namespace Tarnwick
