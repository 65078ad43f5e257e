/*
 * Lays a row of plot columns beside one shared time axis and keeps them on the same world window.
 * Zoom gestures from a plot or from the axis end in setView, which stores the window and writes it
 * into the viewport of each visible column and into m_viewport2D, through which the axis draws. An
 * unzoom rebuilds the window from the merged extents of the visible columns and then takes the
 * same path. A plot that has just painted makes its horizontal axis and colour bar repaint, and
 * the first plot also sizes the axis viewport.
 */
#include "qt/Graphics/painter_columnwidgets.h"

#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QHBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Graphics/painter_columnwidgets";

}  // namespace

Painter_ColumnWidgets::Painter_ColumnWidgets(int count)
    : m_axisPainter(std::make_shared<VerticalAxisPVI>()), m_viewport2D(std::make_shared<Viewport2D>()),
      m_zoomer(std::make_shared<ZoomRectUIH>()), m_wheel(std::make_shared<WheelViewportUIH>()),
      m_mouseMove(std::make_shared<MouseMoveUIH>()), m_visibleCount(std::max(count, 0))
{
    // A starting base only; the first setView on a widget with columns replaces both ranges.
    m_viewport2D->setBaseX(0, 100);
    m_viewport2D->setBaseY(0, 3000);
    for (int i = 0; i < count; ++i) {
        auto* c = new Painter_VerticalWidgets_Column(i, 30, new QHBoxLayout);
        // From here the Qt parent owns the column. m_columns only refers to it, so erasing an
        // entry would not delete the widget.
        c->setParent(this);
        c->m_plot->m_drawFrame = true;
        c->m_hAxis->addRenderable(std::make_shared<HorizontalAxisPHI>());
        connect(c->m_plot, SIGNAL(justPainted(Painter_Widget*)), this, SLOT(handleWidgetJustPainted(Painter_Widget*)));
        connect(c->m_colorBar, SIGNAL(colorsModified(Painter_ColorArray_Widget*)), this,
                SLOT(handleColorScaleModified(Painter_ColorArray_Widget*)));
        m_columns.push_back(c);
    }
    m_axis = new Painter_VerticalWidget(this, m_viewport2D);
    m_axis->addRenderable(m_axisPainter);
    m_axis->m_title = QStringLiteral("Time");
    // The axis follows the first column's plot, whose place is known only
    // once that column has laid itself out.
    if (!m_columns.empty())
        connect(m_columns.front(), &Painter_VerticalWidgets_Column::widgetsPlaced, this, [this] {
            const auto* first = m_columns.front();
            m_axis->setGeometry(0, first->m_plotTop, m_axisWidth, first->m_plotHeight);
        });
    // SIGNAL and SLOT connections are matched by their text at run time: renaming a slot or
    // changing its parameters still compiles, but the connection then fails.
    connect(m_axis, SIGNAL(unzoom()), this, SLOT(handleVertAxisUnzoom()));
    connect(m_axis, SIGNAL(zoom(double, double)), this, SLOT(handleVertAxisZoom(double, double)));
    connect(m_wheel.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleWheel(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_zoomer.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleZoomer(UIH*)));
}

Painter_ColumnWidgets::~Painter_ColumnWidgets() = default;

// Gives null for an index outside the list, which the per-column methods test instead of checking
// the range themselves.
Painter_VerticalWidgets_Column* Painter_ColumnWidgets::column(int index) const
{
    return index >= 0 && index < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(index)] : nullptr;
}

void Painter_ColumnWidgets::addRenderable(int index, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* c = column(index)) c->m_plot->addRenderable(std::move(renderable), layer);
}

void Painter_ColumnWidgets::addOverlay(int index, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* c = column(index)) c->m_plot->addOverlay(std::move(renderable), layer);
}

void Painter_ColumnWidgets::addUIH(int index, std::shared_ptr<UIH> handler)
{
    if (auto* c = column(index); c && handler) c->m_plot->addUIH(std::move(handler));
}

void Painter_ColumnWidgets::clearRenderables(int index)
{
    if (auto* c = column(index)) c->m_plot->clearRenderables();
}

void Painter_ColumnWidgets::clearOverlays(int index)
{
    if (auto* c = column(index)) c->m_plot->clearOverlays();
}

// Replaces whatever handlers the plot had, so a handler added through addUIH must be added after
// this call. The same three objects serve each column they are installed on; their events don't
// tell which column was used, which suffices because the visible columns share one window.
void Painter_ColumnWidgets::installHandlers(int index)
{
    auto* c = column(index);
    if (!c) return;
    c->m_plot->clearUIHs();
    c->m_plot->addUIH(m_zoomer);
    c->m_plot->addUIH(m_mouseMove);
    c->m_plot->addUIH(m_wheel);
}

void Painter_ColumnWidgets::repaintColumn(int index)
{
    if (auto* c = column(index)) {
        // The image is flagged as well because update() by itself only schedules a paint of the
        // widget.
        c->m_plot->m_image->m_needsRepaint = true;
        c->m_plot->update();
    }
}

void Painter_ColumnWidgets::setColumnTitle(int index, const QString& text)
{
    if (auto* c = column(index)) {
        c->m_hAxis->m_title = text;
        c->m_hAxis->update();
    }
}

void Painter_ColumnWidgets::repaintAll()
{
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) repaintColumn(i);
}

BoxLayoutWidget* Painter_ColumnWidgets::toolbox(int index)
{
    if (auto* c = column(index)) return c->m_toolbox;
    VELMORA_REPORT("bad index");
    // Without columns there is nothing to fall back on, and the caller gets null.
    return m_columns.empty() ? nullptr : m_columns.front()->m_toolbox;
}

void Painter_ColumnWidgets::setColumnCount(int n)
{
    // With four columns, 0 becomes 1 and 9 becomes 4. The inner max keeps the upper limit at 1 for
    // an empty list, since std::clamp needs low <= high.
    m_visibleCount = std::clamp(n, 1, std::max(1, static_cast<int>(m_columns.size())));
    placeColumns();
}

void Painter_ColumnWidgets::resizeEvent(QResizeEvent*) { placeColumns(); }

void Painter_ColumnWidgets::placeColumns()
{
    const int n = static_cast<int>(m_columns.size());
    // The gaps of hidden columns are reserved too, so the gap total doesn't depend on the visible
    // count. Width 1000 with four columns, two of them visible, and the axis at 60 leaves 900:
    // each column is 450 wide, at x 70 and 530.
    const int free = width() - n * 10 - m_axisWidth;
    // In a window too narrow for this, widgets keep their former place and visibility. The last
    // test also guards the division below.
    if (free < 20 || n == 0 || m_visibleCount < 1) return;
    const int c = free / m_visibleCount;
    int x = m_axisWidth + 10;
    for (int i = 0; i < n; ++i) {
        auto* col = m_columns[static_cast<size_t>(i)];
        col->setVisible(i < m_visibleCount);
        if (i < m_visibleCount) col->setGeometry(x, 0, c, height());
        x += c + 10;
    }
    const auto* first = m_columns.front();
    m_axis->setGeometry(0, first->m_plotTop, m_axisWidth, first->m_plotHeight);
}

void Painter_ColumnWidgets::applyView(Viewport2D& v, const QWidget* plot) const
{
    v.setScaleMethod(Viewport2D_Down);
    v.setBaseX(m_viewX0, m_viewX1);
    v.setBaseY(m_viewY0, m_viewY1);
    // The upper lock stays at least 1e-4 above the lower one, so an empty range such as 5 to 5
    // locks to 5 to 5.0001. X must arrive in ascending order, whereas the y locks are sorted here.
    v.lockX(m_viewX0, std::max(m_viewX0 + 1e-4, m_viewX1));
    v.lockY(std::min(m_viewY0, m_viewY1), std::max(m_viewY0, m_viewY1));
    v.setSize(std::max(plot->width(), 5), std::max(plot->height(), 5));
    // Comes last because the transform has to reflect the window, locks and size set above.
    v.computeTransform();
}

void Painter_ColumnWidgets::setView(double x0, double x1, double y0, double y1)
{
    if (m_viewport2D->m_debug) std::cout << "Viewport2D::setScaleMethod " << m_viewport2D->m_scaleMethod << " 2" << std::endl;
    m_viewX0 = x0;
    m_viewX1 = x1;
    m_viewY0 = y0;
    m_viewY1 = y1;
    // The window is stored before this test, so it is kept even when there is no column to show
    // it.
    if (m_columns.empty()) return;
    // The axis viewport borrows the first plot's size here; handleWidgetJustPainted later gives it
    // the axis width.
    applyView(*m_viewport2D, m_columns.front()->m_plot);
    for (int i = 0; i < m_visibleCount && i < static_cast<int>(m_columns.size()); ++i) {
        auto* c = m_columns[static_cast<size_t>(i)];
        applyView(*c->m_viewport2D, c->m_plot);
        c->m_plot->update();
    }
    m_axis->update();
}

// Shows the full extent of the visible columns: x extents of 0 to 100 and 20 to 150 give 0 to 150.
// The shared bounds are emptied first, since merging only widens and an old extent would otherwise
// survive.
void Painter_ColumnWidgets::unzoom()
{
    auto bx = m_viewport2D->boundsX();
    auto by = m_viewport2D->boundsY();
    *bx = Bounds();
    *by = Bounds();
    m_viewport2D->setScaleMethod(Viewport2D_Down);
    for (int i = 0; i < m_visibleCount && i < static_cast<int>(m_columns.size()); ++i) {
        auto* c = m_columns[static_cast<size_t>(i)];
        // Must run before the merge, which reads the bounds of this column's viewport.
        c->m_plot->m_image->computeWorldBounds();
        bx->merge(c->m_viewport2D->boundsX());
        by->merge(c->m_viewport2D->boundsY());
    }
    // When no visible column yields an extent, the stored window stays as it was.
    if (!bx->valid || !by->valid) return;
    setView(bx->min, bx->max, by->min, by->max);
}

void Painter_ColumnWidgets::handleZoomer(UIH*)
{
    // A press with hardly any movement counts as a click and unzooms instead of zooming to a tiny
    // rectangle.
    if (m_zoomer->smallMotion()) {
        unzoom();
        return;
    }
    const ZoomRectUIH& z = *m_zoomer;
    // Sorting the corners makes the drag direction irrelevant: a drag from x 80 to 20 shows 20 to
    // 80.
    setView(std::min(z.m_startWorldX, z.m_endWorldX), std::max(z.m_startWorldX, z.m_endWorldX),
            std::min(z.m_startWorldY, z.m_endWorldY), std::max(z.m_startWorldY, z.m_endWorldY));
}

void Painter_ColumnWidgets::handleVertAxisZoom(double top, double bottom)
{
    // Only y changes; the stored x window is passed back unchanged.
    setView(m_viewX0, m_viewX1, std::min(top, bottom), std::max(top, bottom));
}

void Painter_ColumnWidgets::handleVertAxisUnzoom() { unzoom(); }

void Painter_ColumnWidgets::handleWidgetJustPainted(Painter_Widget* sender)
{
    if (!sender) {
        std::cout << "Painter_ColumnWidgets::handleWidgetJustPainted w == nullptr " << std::endl;
        return;
    }
    for (auto* c : m_columns) {
        if (c->m_plot != sender) continue;
        // The time axis lines up with the first plot, so only that plot's height sets the scale of
        // the axis.
        if (c == m_columns.front()) {
            m_viewport2D->setSize(std::max(m_axisWidth, 5), std::max(c->m_plot->height(), 5));
            m_viewport2D->computeTransform();
            m_axis->update();
        }
        c->m_hAxis->update();
        c->m_colorBar->update();
        return;
    }
}

void Painter_ColumnWidgets::handleColorScaleModified(Painter_ColorArray_Widget* sender)
{
    // Hidden columns are searched too, and only the column that owns the colour bar is redrawn.
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i)
        if (m_columns[static_cast<size_t>(i)]->m_colorBar == sender) {
            repaintColumn(i);
            return;
        }
    std::cout << "Painter_ColumnWidgets::handleColorScaleModified error" << std::endl;
}

}  // namespace Tarnwick
