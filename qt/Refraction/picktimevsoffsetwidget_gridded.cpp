#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"

#include <QPainter>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

PickTimeVsOffsetWidget_Gridded::PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget_Gridded"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("T Vs X (Gridded)"));
}

}  // namespace Tarnwick

namespace Tarnwick {

// ---- cell widget -------------------------------------------------------------------------------

QColor PVO__Gridded_CellWidget::cellColor(int row, int column)
{
    static const QColor table[3][3] = {{QColor(255, 0, 0), QColor(122, 122, 0), QColor(122, 255, 122)},
                                       {QColor(0, 255, 0), QColor(0, 255, 255), QColor(122, 255, 255)},
                                       {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 122, 255)}};
    if (row < 0 || row > 2 || column < 0 || column > 2) return QColor(255, 255, 255);
    return table[row][column];
}

PVO__Gridded_CellWidget::PVO__Gridded_CellWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, QWidget* parent,
                                                 int row, int column, int index)
    : QWidget(parent), m_row(row), m_column(column), m_index(index), m_color(cellColor(row, column)),
      m_merge(merge), m_viewport(viewport), m_colors(std::make_shared<Painter_ColorArray>(100))
{
    m_colors->setFourColors(100, QColor(255, 255, 255), QColor(211, 211, 211), QColor(255, 0, 0),
                            QColor(255, 255, 0));
    m_label = new ColorLabel(this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_black(m_label, QStringLiteral("Press \"%1\" on the basemap").arg(index + 1));
    m_plot = new Painter_Widget(this, m_viewport, m_colors);
    m_axisX = new Painter_HorizontalWidget(this, m_viewport);
    m_axisX->addRenderable(std::make_shared<HorizontalAxisPHI>());
    m_axisX->m_title = QStringLiteral("Offset");
    m_axisY = new Painter_VerticalWidget(this, m_viewport);
    m_axisY->addRenderable(std::make_shared<VerticalAxisPVI>());
    m_axisY->m_title = QStringLiteral("Time");
    m_axisY->m_background = m_color.lighter(150);
    m_colorBar = new Painter_ColorArray_Widget(this);
    m_colorBar->m_colorArray = m_colors;
    connect(m_colorBar, &Painter_ColorArray_Widget::colorsModified, this,
            &PVO__Gridded_CellWidget::handleColorScaleModified);
    connect(m_plot, &Painter_Widget::justPainted, this, &PVO__Gridded_CellWidget::handleWidgetJustPainted);
}

void PVO__Gridded_CellWidget::reload_plot()
{
    m_plot->clearRenderables();
    m_plot->clearOverlays();
    if (m_data) {
        const PVO_Gridded_Data& d = *m_data;
        std::cout << "PVO__Gridded_CellWidget::reload_plot()  " << " TraceCount " << d.TraceCount << " OffsetMin "
                  << d.OffsetMin << " OffsetMax " << d.OffsetMax << " Weight " << d.Weight << std::endl;
        if (d.m_counts) {
            auto copy = std::make_shared<Array_Double_2D>(d.m_counts->length1, d.m_counts->length2);
            for (int32_t i = 0; i < copy->length1; ++i)
                for (int32_t j = 0; j < copy->length2; ++j) copy->set(i, j, d.m_counts->get(i, j));
            m_plot->addRenderable(std::make_shared<PR_Array2D_Double>(copy, 0.0, 0.0, d.OffsetBin, d.TimeBin, true,
                                                                      0.5, m_logarithm),
                                  1000);
        }
        m_plot->addRenderable(std::make_shared<PR_LineSegments>(d.m_predicted, QColor(0, 0, 0), 3.0f), 1000);
        m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
        m_colorBar->m_logLabels = m_logarithm;
    }
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void PVO__Gridded_CellWidget::handleCombo()
{
    reload_plot();
    Q_EMIT bin_changed();
}

void PVO__Gridded_CellWidget::placeWidgets()
{
    const int l = std::max(m_label->sizeHint().height(), 16);
    int s = std::max(2 * CourierHeightTable::instance().height(12), 40);
    const int d = m_showAxes ? std::max(s + 10, 50) : 0;
    if (!m_showAxes) s = 0;
    const int pw = width() - d - 90;
    const int ph = height() - s - l;
    if (pw < 10 || ph < 10) return;
    m_plotWidth = pw;
    m_plotHeight = ph;
    m_axisX->setVisible(m_showAxes);
    m_axisY->setVisible(m_showAxes);
    m_label->setGeometry(d, 0, pw / 2, l);
    m_axisX->setGeometry(d, l, pw, s);
    m_plot->setGeometry(d, l + s, pw, ph);
    m_axisY->setGeometry(0, l + s, d, ph);
    m_colorBar->setGeometry(width() - 90, l + s, 90, ph);
}

void PVO__Gridded_CellWidget::handleColorScaleModified(Painter_ColorArray_Widget*)
{
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void PVO__Gridded_CellWidget::handleWidgetJustPainted(Painter_Widget*)
{
    m_colorBar->update();
    m_axisX->update();
    m_axisY->update();
}

void PVO__Gridded_CellWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
}

void PVO__Gridded_CellWidget::resizeEvent(QResizeEvent*)
{
    placeWidgets();
}

// ---- container ---------------------------------------------------------------------------------

PVO_Gridded_CellWidgetContainer::PVO_Gridded_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                                 const std::shared_ptr<Viewport2D>& viewport,
                                                                 int rows, int columns)
    : QWidget(nullptr), m_merge(merge), m_viewport(viewport), m_rows(std::max(1, rows)),
      m_columns(std::max(1, columns))
{
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            m_widgets.push_back(new PVO__Gridded_CellWidget(merge, viewport, this, r, c, r + m_rows * c));
    m_visibleRows = std::min(2, m_rows);
    m_visibleColumns = std::min(2, m_columns);
}

void PVO_Gridded_CellWidgetContainer::placeCells()
{
    const int R = std::clamp(m_visibleRows, 1, m_rows);
    const int C = std::clamp(m_visibleColumns, 1, m_columns);
    const int w = (width() - 10 * C - 10) / C;
    const int h = (height() - 10 * R - 10) / R;
    for (PVO__Gridded_CellWidget* cell : m_widgets) {
        const bool shown = cell->m_row < R && cell->m_column < C;
        cell->setVisible(shown);
        if (shown) cell->setGeometry(10 + cell->m_column * (w + 10), 10 + cell->m_row * (h + 10), w, h);
    }
    if (m_widgets.empty()) return;
    m_viewport->setSize(std::max(5, m_widgets.front()->m_plotWidth), std::max(5, m_widgets.front()->m_plotHeight));
    m_viewport->computeTransform();
    for (PVO__Gridded_CellWidget* cell : m_widgets) {
        if (cell->isHidden()) continue;
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
    }
}

void PVO_Gridded_CellWidgetContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
}

void PVO_Gridded_CellWidgetContainer::resizeEvent(QResizeEvent*)
{
    placeCells();
}

}  // namespace Tarnwick
