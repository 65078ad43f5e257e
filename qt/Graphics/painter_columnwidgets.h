#pragma once

// Plot columns under one vertical "Time" axis, laid out with fixed gaps, of
// which the window shows the first k; every visible column shares one x and
// one y window, so a zoom in any column, a drag on the time axis or an
// unzoom applies to all of them.

#include <QWidget>

#include <memory>
#include <vector>

namespace Tarnwick {

class BoxLayoutWidget;
class MouseMoveUIH;
class Painter_ColorArray_Widget;
class Painter_VerticalWidget;
class Painter_VerticalWidgets_Column;
class Painter_Widget;
class PRInterface;
class UIH;
class VerticalAxisPVI;
class Viewport2D;
class WheelViewportUIH;
class ZoomRectUIH;

class Painter_ColumnWidgets : public QWidget {
    Q_OBJECT
public:
    explicit Painter_ColumnWidgets(int count);
    ~Painter_ColumnWidgets() override;

    // Each ignores a column outside the list.
    void addRenderable(int column, std::shared_ptr<PRInterface> renderable, int layer);
    void addOverlay(int column, std::shared_ptr<PRInterface> renderable, int layer);
    void addUIH(int column, std::shared_ptr<UIH> handler);
    void clearRenderables(int column);
    void clearOverlays(int column);
    // The column's handlers become the shared zoom, mouse-move and wheel ones.
    void installHandlers(int column);
    void repaintColumn(int column);
    void setColumnTitle(int column, const QString& text);
    void repaintAll();
    // "bad index" and the first column's for a column that does not exist.
    BoxLayoutWidget* toolbox(int column);
    void setColumnCount(int n);
    void setView(double x0, double x1, double y0, double y1);

    std::vector<Painter_VerticalWidgets_Column*> m_columns;
    Painter_VerticalWidget* m_axis = nullptr;
    std::shared_ptr<VerticalAxisPVI> m_axisPainter;
    int m_axisWidth = 60;
    std::shared_ptr<Viewport2D> m_viewport2D;
    std::shared_ptr<ZoomRectUIH> m_zoomer;
    std::shared_ptr<WheelViewportUIH> m_wheel;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    int m_visibleCount;
    double m_viewX0 = 1.0, m_viewX1 = 1222.0, m_viewY0 = 1.0, m_viewY1 = 1222.0;

public Q_SLOTS:
    void unzoom();
    void handleWidgetJustPainted(Painter_Widget* sender);
    void handleVertAxisZoom(double top, double bottom);
    void handleVertAxisUnzoom();
    void handleColorScaleModified(Painter_ColorArray_Widget* sender);
    void handleZoomer(UIH* handler);
    void handleMouseMove(UIH*) {}
    void handleWheel(UIH*) {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Painter_VerticalWidgets_Column* column(int index) const;
    void placeColumns();
    // The window, locks and size of one viewport for the stored view.
    void applyView(Viewport2D& viewport, const QWidget* plot) const;
};

}  // namespace Tarnwick
