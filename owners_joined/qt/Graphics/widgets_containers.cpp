// The containers of several plots: rows under one horizontal axis, columns
// beside one vertical axis, and grids of composite plots that follow their
// first plot.

#include "qt/Graphics/widgets.h"

#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Graphics/widgets_containers";

}  // namespace

// ============================================================================
// Painter_HorizontalWidgets_Row
// ============================================================================

Painter_HorizontalWidgets_Row::Painter_HorizontalWidgets_Row(QWidget* parent)
    : QWidget(parent), m_viewport2D(std::make_shared<Viewport2D>())
{
    m_viewport2D->setScaleMethod(Viewport2D_Down);
    m_label = new ColorLabel(this);
    m_label->hide();
    m_colorBar = new Painter_ColorArray_Widget(this);
    m_colorBar->m_colorArray = std::make_shared<Painter_ColorArray>(120);
    m_colorBar->m_colorArray->setStandardColors();
    m_vAxis = new Painter_VerticalWidget(this, m_viewport2D);
    m_vAxis->addRenderable(std::make_shared<VerticalAxisPVI>());
    m_vAxis->m_solidBackground = true;
    m_vAxis->m_background = QColor(211, 211, 211);
    m_plot = new Painter_Widget(this, m_viewport2D, m_colorBar->m_colorArray);
    m_toolbar = new BoxLayoutWidget(new QHBoxLayout, 0, 0);
    m_toolbar->setParent(this);
    m_toolbar->hide();
    connect(m_colorBar, SIGNAL(colorsModified(Painter_ColorArray_Widget*)), this,
            SLOT(handleColorScaleModified(Painter_ColorArray_Widget*)));
    connect(m_vAxis, SIGNAL(unzoom()), this, SLOT(handleVerticalAxisUnzoom()));
    connect(m_vAxis, SIGNAL(zoom(double, double)), this, SLOT(handleVerticalAxisZoom(double, double)));
    connect(m_plot, SIGNAL(justPainted(Painter_Widget*)), this, SLOT(handleWidgetJustPainted(Painter_Widget*)));
}

void Painter_HorizontalWidgets_Row::repaintPlot()
{
    m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void Painter_HorizontalWidgets_Row::handleVerticalAxisZoom(double top, double bottom)
{
    if (!m_viewport2D->transformValid()) return;
    m_viewport2D->setBaseY(std::min(top, bottom), std::max(top, bottom));
    m_viewport2D->computeTransform();
    repaintPlot();
}

void Painter_HorizontalWidgets_Row::handleVerticalAxisUnzoom()
{
    if (!m_viewport2D->transformValid()) return;
    const auto y = m_viewport2D->boundsY();
    if (y) m_viewport2D->setBaseY(y->min, y->max);
    m_viewport2D->computeTransform();
    repaintPlot();
}

void Painter_HorizontalWidgets_Row::handleColorScaleModified(Painter_ColorArray_Widget*) { repaintPlot(); }

void Painter_HorizontalWidgets_Row::handleWidgetJustPainted(Painter_Widget*)
{
    if (m_viewport2D->transformValid()) m_vAxis->update();
    m_colorBar->update();
}

void Painter_HorizontalWidgets_Row::resizeEvent(QResizeEvent*) { placeWidgets(); }

void Painter_HorizontalWidgets_Row::placeWidgets()
{
    m_label->setVisible(m_showLabel);
    const int LH = m_showLabel ? m_label->sizeHint().height() : 0;
    const int TH = m_showToolbar ? m_toolbar->sizeHint().height() : 0;
    m_toolbar->setVisible(m_showToolbar);
    // The colour bar's width is taken off even when it is hidden, so that
    // every plot lines up with the shared axis.
    const int PW = width() - m_axisWidth - m_colorBarWidth;
    if (PW < 20) return;
    const int top = LH + TH;
    const int PH = height() - LH - TH;
    m_vAxis->setGeometry(0, top, m_axisWidth, PH);
    m_plot->setGeometry(m_axisWidth, top, PW, PH);
    if (m_showLabel) m_label->setGeometry(m_axisWidth, 0, PW, LH);
    if (m_showToolbar) m_toolbar->setGeometry(m_axisWidth, LH, PW, TH);
    m_viewport2D->setSize(PW, std::max(PH, 5));
    m_viewport2D->computeTransform();
    if (m_showColorBar) m_colorBar->setGeometry(m_axisWidth + PW, top, m_colorBarWidth, PH);
    m_colorBar->setVisible(m_showColorBar);
    repaintPlot();
}

// ============================================================================
// Painter_HorizontalWidgets
// ============================================================================

Painter_HorizontalWidgets::Painter_HorizontalWidgets(QWidget* parent, int rows)
    : QWidget(parent), m_boundsX(std::make_shared<Bounds>()), m_boundsY(std::make_shared<Bounds>())
{
    rows = std::clamp(rows, 1, 10);
    for (int i = 0; i < rows; ++i) m_rows.push_back(new Painter_HorizontalWidgets_Row(this));
    m_visibleCount = rows;
    m_axis = new Painter_HorizontalWidget(this, m_rows.front()->m_viewport2D);
    m_axis->addRenderable(std::make_shared<HorizontalAxisPHI>());
    m_axis->m_dragZoom = true;
    connect(m_axis, SIGNAL(zoom(double, double)), this, SLOT(handleHorzAxis_Zoom(double, double)));
    connect(m_axis, SIGNAL(unzoom()), this, SLOT(handleHorzAxis_Unzoom()));
    connect(m_rows.front()->m_plot, SIGNAL(justPainted(Painter_Widget*)), this,
            SLOT(handleWidgetJustPainted(Painter_Widget*)));
}

Painter_HorizontalWidgets_Row* Painter_HorizontalWidgets::row(int index) const
{
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(index)] : nullptr;
}

void Painter_HorizontalWidgets::addRenderable(int r, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* w = row(r)) w->m_plot->addRenderable(std::move(renderable), layer);
}

void Painter_HorizontalWidgets::addOverlay(int r, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* w = row(r)) w->m_plot->addOverlay(std::move(renderable), layer);
}

void Painter_HorizontalWidgets::clearRenderables(int r)
{
    if (auto* w = row(r)) w->m_plot->clearRenderables();
}

void Painter_HorizontalWidgets::clearOverlays(int r)
{
    if (auto* w = row(r)) w->m_plot->clearOverlays();
}

void Painter_HorizontalWidgets::clearUIH(int r)
{
    if (auto* w = row(r)) w->m_plot->clearUIHs();
}

void Painter_HorizontalWidgets::addUIH(std::shared_ptr<UIH> handler)
{
    for (auto* w : m_rows) w->m_plot->addUIH(handler);
}

void Painter_HorizontalWidgets::setLabel(int r, const QString& text)
{
    if (auto* w = row(r)) {
        w->m_vAxis->m_title = text;
        w->m_vAxis->update();
    }
}

void Painter_HorizontalWidgets::setAxisTitle(const QString& text)
{
    m_axis->m_title = text;
    m_axis->update();
}

void Painter_HorizontalWidgets::setScaleMethod(int r, int method)
{
    if (auto* w = row(r)) w->m_viewport2D->setScaleMethod(method);
}

void Painter_HorizontalWidgets::setWidgetOption(bool show)
{
    for (auto* w : m_rows) w->m_showColorBar = show;
    placeRows();
}

void Painter_HorizontalWidgets::setVisibleCount(int n)
{
    m_visibleCount = std::clamp(n, 1, static_cast<int>(m_rows.size()));
    placeRows();
}

void Painter_HorizontalWidgets::setLabelsVisible(bool show)
{
    for (auto* w : m_rows) {
        w->m_showLabel = show;
        w->placeWidgets();
    }
}

void Painter_HorizontalWidgets::setToolbarsVisible(bool show)
{
    for (auto* w : m_rows) {
        w->m_showToolbar = show;
        w->placeWidgets();
    }
}

ColorLabel* Painter_HorizontalWidgets::label(int r)
{
    if (auto* w = row(r)) return w->m_label;
    VELMORA_REPORT("bad row");
    return nullptr;
}

BoxLayoutWidget* Painter_HorizontalWidgets::toolbar(int r)
{
    if (auto* w = row(r)) return w->m_toolbar;
    VELMORA_REPORT("bad row");
    return nullptr;
}

void Painter_HorizontalWidgets::resizeEvent(QResizeEvent*) { placeRows(); }

void Painter_HorizontalWidgets::placeRows()
{
    const int AW = m_rows.front()->m_axisWidth;
    const int CW = m_rows.front()->m_colorBarWidth;
    int A = height() - 40;
    const int W = width() - AW - CW;
    if (A < 60 || W < 20) return;
    m_axis->setGeometry(AW, 0, W, 40);
    m_axis->show();
    int S = 0;
    for (int i = 0; i < m_visibleCount; ++i) S += m_rows[static_cast<size_t>(i)]->m_weight;
    A -= 4 * m_visibleCount;
    if (A < 40 || S <= 0) return;
    double y = 44;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        auto* w = m_rows[static_cast<size_t>(i)];
        if (i >= m_visibleCount) {
            w->hide();
            continue;
        }
        const int h = static_cast<int>(static_cast<double>(w->m_weight) * A / S + 0.5);
        w->setGeometry(0, static_cast<int>(y), width(), h);
        w->show();
        y += h + 4;
    }
}

void Painter_HorizontalWidgets::handleWidgetJustPainted(Painter_Widget*) { m_axis->update(); }

void Painter_HorizontalWidgets::handleHorzAxis_Zoom(double left, double right)
{
    m_zoomX0 = left;
    m_zoomX1 = right;
    m_xZoomed = true;
    unzoom();
}

void Painter_HorizontalWidgets::handleHorzAxis_Unzoom()
{
    m_xZoomed = false;
    unzoom();
}

void Painter_HorizontalWidgets::unzoom()
{
    *m_boundsX = Bounds();
    *m_boundsY = Bounds();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        auto* w = m_rows[i];
        w->m_plot->m_image->computeWorldBounds();
        const auto bx = w->m_viewport2D->boundsX();
        const auto by = w->m_viewport2D->boundsY();
        if (m_trace) {
            std::cout << " Painter_HorizontalWidgets::unzoom() bx " << i <<  << bx->min <<  << bx->max
                      << std::endl;
            std::cout << " Painter_HorizontalWidgets::unzoom() by " << i <<  << by->min <<  << by->max
                      << std::endl;
        }
        if (bx->valid && by->valid) {
            bx->expand(2);
            m_boundsX->update(bx->min);
            m_boundsX->update(bx->max);
            m_boundsY->update(by->min);
            m_boundsY->update(by->max);
        } else if (m_trace) {
            std::cout << " Painter_HorizontalWidgets::unzoom() INVALID " << i << std::endl;
        }
    }
    if (m_trace) {
        std::cout << " Painter_HorizontalWidgets::unzoom() m_boundsX " << m_boundsX->min <<  << m_boundsX->max
                  << std::endl;
        std::cout << " Painter_HorizontalWidgets::unzoom() m_boundsY " << m_boundsY->min <<  << m_boundsY->max
                  << std::endl;
    }
    if (!m_boundsX->valid) return;
    for (size_t j = 0; j < m_rows.size(); ++j) {
        auto* w = m_rows[j];
        const auto by = w->m_viewport2D->boundsY();
        if (!by->valid) {
            if (m_trace) std::cout << "OpenGL_2D_HorizontalWidgets::unzoom() by not valid " << j << std::endl;
            continue;
        }
        Viewport2D& v = *w->m_viewport2D;
        v.setSize(std::max(w->m_plot->width(), 5), std::max(w->m_plot->height(), 5));
        v.setBaseX(m_boundsX->min, m_boundsX->max);
        v.m_xLocked = m_xZoomed;
        v.m_xLockMin = m_zoomX0;
        v.m_xLockMax = std::max(m_zoomX1, m_zoomX0 + 1e-4);
        if (m_trace)
            std::cout << "OpenGL_2D_HorizontalWidgets::unzoom() unzoom rangeY " << j <<  << by->min << 
                      << by->max << std::endl;
        v.setBaseY(by->min, by->max);
        v.computeTransform();
        if (m_trace)
            std::cout << "OpenGL_2D_HorizontalWidgets::unzoom() vieport valid " << j <<  << v.transformValid()
                      << std::endl;
        w->m_plot->m_image->m_needsRepaint = true;
        w->m_plot->update();
    }
}

// ============================================================================
// Painter_VerticalWidgets_Column
// ============================================================================

Painter_VerticalWidgets_Column::Painter_VerticalWidgets_Column(int index, int toolboxHeight, QBoxLayout* layout)
    : m_index(index), m_toolboxHeight(toolboxHeight), m_viewport2D(std::make_shared<Viewport2D>())
{
    m_toolbox = new BoxLayoutWidget(layout, 3, 3);
    m_toolbox->setParent(this);
    m_colorBar = new Painter_ColorArray_Widget(this);
    m_hAxis = new Painter_HorizontalWidget(this, m_viewport2D);
    m_plot = new Painter_Widget(this, m_viewport2D, m_colorBar->m_colorArray);
}

void Painter_VerticalWidgets_Column::resizeEvent(QResizeEvent*) { placeWidgets(); }

void Painter_VerticalWidgets_Column::placeWidgets()
{
    const int PH = height() - m_toolboxHeight - m_axisHeight - m_colorBarHeight;
    m_plotHeight = PH;
    m_plotTop = m_toolboxHeight + m_axisHeight;
    if (PH < 10) return;
    const int w = width();
    m_toolbox->setGeometry(0, 0, w, m_toolboxHeight);
    m_hAxis->setGeometry(0, m_toolboxHeight, w, m_axisHeight);
    m_plot->setGeometry(0, m_plotTop, w, PH);
    m_colorBar->setGeometry(0, m_plotTop + PH, w, m_colorBarHeight);
    Q_EMIT widgetsPlaced();
}

// ============================================================================
// Painter_VerticalWidgets
// ============================================================================

Painter_VerticalWidgets::Painter_VerticalWidgets(int columns, int toolboxHeight, bool horizontalToolbox)
    : m_viewport2D(std::make_shared<Viewport2D>())
{
    columns = std::clamp(columns, 2, 20);
    m_viewport2D->setBaseX(0, 100);
    m_axis = new Painter_VerticalWidget(this, m_viewport2D);
    m_axis->addRenderable(std::make_shared<VerticalAxisPVI>());
    m_axis->m_title = QStringLiteral("Time");
    connect(m_axis, SIGNAL(unzoom()), this, SLOT(handleVertAxisUnzoom()));
    connect(m_axis, SIGNAL(zoom(double, double)), this, SLOT(handleVertAxisZoom(double, double)));
    m_splitter = new QSplitter(Qt::Horizontal, this);
    for (int i = 0; i < columns; ++i) {
        QBoxLayout* layout = horizontalToolbox ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                               : static_cast<QBoxLayout*>(new QVBoxLayout);
        auto* c = new Painter_VerticalWidgets_Column(i, toolboxHeight, layout);
        m_columns.push_back(c);
        m_splitter->addWidget(c);
        c->m_hAxis->addRenderable(std::make_shared<HorizontalAxisPHI>());
        connect(c->m_plot, SIGNAL(justPainted(Painter_Widget*)), this, SLOT(handleWidgetPainted(Painter_Widget*)));
        connect(c->m_colorBar, SIGNAL(colorsModified(Painter_ColorArray_Widget*)), this,
                SLOT(handleColorScaleModified(Painter_ColorArray_Widget*)));
    }
    connect(m_columns.front(), SIGNAL(widgetsPlaced()), this, SLOT(handleFirstColumnResized()));
}

Painter_VerticalWidgets_Column* Painter_VerticalWidgets::column(int index) const
{
    return index >= 0 && index < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(index)] : nullptr;
}

Painter_VerticalWidgets_Column* Painter_VerticalWidgets::widget(int index)
{
    if (auto* c = column(index)) return c;
    VELMORA_REPORT("bad index");
    return m_columns.front();
}

BoxLayoutWidget* Painter_VerticalWidgets::toolbox(int index) { return widget(index)->m_toolbox; }

void Painter_VerticalWidgets::addRenderable(int index, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* c = column(index)) c->m_plot->addRenderable(std::move(renderable), layer);
}

void Painter_VerticalWidgets::addOverlay(int index, std::shared_ptr<PRInterface> renderable, int layer)
{
    if (auto* c = column(index)) c->m_plot->addOverlay(std::move(renderable), layer);
}

void Painter_VerticalWidgets::setLabel(int index, const QString& text)
{
    if (auto* c = column(index)) {
        c->m_hAxis->m_title = text;
        c->m_hAxis->update();
    }
}

void Painter_VerticalWidgets::resizeEvent(QResizeEvent*)
{
    m_splitter->setGeometry(m_axisWidth, 0, width() - m_axisWidth, height());
}

void Painter_VerticalWidgets::handleFirstColumnResized()
{
    const auto* first = m_columns.front();
    m_axis->setGeometry(0, first->m_plotTop, m_axisWidth, first->m_plotHeight);
    resetVerticalRange();
}

void Painter_VerticalWidgets::resetVerticalRange()
{
    m_viewport2D->setSize(std::max(m_axisWidth, 5), std::max(m_columns.front()->m_plotHeight, 5));
    m_viewport2D->setBaseX(0, 100);
    m_viewport2D->setBaseY(m_rangeMin, m_rangeMax);
    m_viewport2D->computeTransform();
    m_axis->update();
}

void Painter_VerticalWidgets::updateVerticalRange()
{
    for (auto* c : m_columns) {
        c->m_viewport2D->setBaseY(m_rangeMin, m_rangeMax);
        c->m_viewport2D->computeTransform();
        c->m_plot->m_image->m_needsRepaint = true;
        c->m_plot->update();
    }
}

void Painter_VerticalWidgets::handleVertAxisZoom(double top, double bottom)
{
    m_rangeSet = true;
    m_rangeMin = std::min(top, bottom);
    m_rangeMax = std::max(top, bottom);
    resetVerticalRange();
    updateVerticalRange();
}

void Painter_VerticalWidgets::handleVertAxisUnzoom()
{
    m_rangeMin = m_fullMin;
    m_rangeMax = m_fullMax;
    m_rangeSet = true;
    resetVerticalRange();
    updateVerticalRange();
}

void Painter_VerticalWidgets::unzoomColumn(int index)
{
    auto* c = column(index);
    if (!c) return;
    c->m_plot->m_image->computeWorldBounds();
    const auto bx = c->m_viewport2D->boundsX();
    if (bx && bx->valid && m_rangeSet) {
        c->m_viewport2D->setScaleMethod(m_columnScaleMethod);
        c->m_viewport2D->setBaseX(bx->min, bx->max);
        c->m_viewport2D->setBaseY(m_rangeMin, m_rangeMax);
        c->m_viewport2D->computeTransform();
    }
    c->m_plot->m_image->m_needsRepaint = true;
    c->m_plot->update();
}

void Painter_VerticalWidgets::handleWidgetPainted(Painter_Widget* sender)
{
    for (auto* c : m_columns) {
        if (c->m_plot != sender) continue;
        c->m_hAxis->update();
        c->m_colorBar->update();
        if (c == m_columns.front()) {
            resetVerticalRange();
            Q_EMIT firstWidgetPainted();
        }
        return;
    }
}

void Painter_VerticalWidgets::handleColorScaleModified(Painter_ColorArray_Widget* sender)
{
    for (auto* c : m_columns)
        if (c->m_colorBar == sender) {
            c->m_plot->m_image->m_needsRepaint = true;
            c->m_plot->update();
        }
}

// ============================================================================
// Painter_CompositeWidget_Grid
// ============================================================================

Painter_CompositeWidget_Grid::Painter_CompositeWidget_Grid(int rows, int columns, bool colourBarBottom,
                                                           bool colourBarRight)
    : m_rows(std::clamp(rows, 1, 10)), m_columns(std::clamp(columns, 1, 10))
{
    for (int k = 0; k < m_rows * m_columns; ++k) {
        auto* item = new Painter_CompositeWidget(this, colourBarBottom, colourBarRight, k, 1);
        m_items.push_back(item);
        connect(item, SIGNAL(justPainted(Painter_CompositeWidget*)), this,
                SLOT(handleJustPainted(Painter_CompositeWidget*)));
    }
}

Painter_CompositeWidget* Painter_CompositeWidget_Grid::item(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return m_items.front();
    return m_items[static_cast<size_t>(column + row * m_columns)];
}

void Painter_CompositeWidget_Grid::resizeEvent(QResizeEvent*)
{
    const int ch = height() / m_rows, cw = width() / m_columns;
    if (ch - 10 < 10 || cw - 10 < 10) return;
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_columns; ++j) item(i, j)->setGeometry(10 + j * cw, 10 + i * ch, cw - 10, ch - 10);
}

void Painter_CompositeWidget_Grid::handleJustPainted(Painter_CompositeWidget* sender)
{
    if (sender != m_items.front() || !sender->m_viewport2D->transformValid()) return;
    const Viewport2D& first = *sender->m_viewport2D;
    const double x0 = first.viewXMin(), x1 = std::max(first.viewXMax(), first.viewXMin() + 1e-4);
    const double y0 = std::min(first.viewYMin(), first.viewYMax()), y1 = std::max(first.viewYMin(), first.viewYMax());
    for (size_t k = 1; k < m_items.size(); ++k) {
        auto* other = m_items[k];
        other->m_viewport2D->m_valid = false;
        other->m_viewport2D->lockX(x0, x1);
        other->m_viewport2D->lockY(y0, y1);
        other->mooz();
    }
}

void Painter_CompositeWidget_Grid::setShowCursor(bool showCursor)
{
    for (auto* item : m_items) item->m_showCursor = showCursor;
}

void Painter_CompositeWidget_Grid::set_show_axes(bool show)
{
    for (auto* item : m_items) {
        item->m_showAxes = show;
        item->placeWidgets();
    }
}

void Painter_CompositeWidget_Grid::set_skinny_axes()
{
    for (auto* item : m_items) {
        item->m_skinnyAxes = true;
        item->placeWidgets();
    }
}

void Painter_CompositeWidget_Grid::top_label_visible()
{
    for (auto* item : m_items) {
        item->m_showTopLabel = true;
        item->placeWidgets();
    }
}

void Painter_CompositeWidget_Grid::unzoomAll_map()
{
    for (auto* item : m_items) {
        item->setScaleMethod_0();
        item->mooz();
    }
}

void Painter_CompositeWidget_Grid::unzoomAll()
{
    for (auto* item : m_items) item->mooz();
}

void Painter_CompositeWidget_Grid::addUIH(std::shared_ptr<UIH> handler)
{
    for (auto* item : m_items) item->m_plot->addUIH(handler);
}

void Painter_CompositeWidget_Grid::clearUIH()
{
    for (auto* item : m_items) item->resetUIHs();
}

void Painter_CompositeWidget_Grid::clearAll()
{
    for (auto* item : m_items) {
        item->clearPlot();
    }
}

}  // namespace Tarnwick
