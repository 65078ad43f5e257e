#pragma once

// Point sets, line work and filled shapes in world coordinates: points with
// symbols or circles, circles sized in world units, line collections, a
// labelled line segment, a polyline, a filled polygon and a filled
// rectangle.

#include "qt/Graphics/graphics.h"

#include <QBrush>
#include <QColor>
#include <QPen>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Line;
class Polygon;

// Points with square or cross symbols joined by lines, or drawn as circles.
// The lists have equal lengths; drawing walks m_x.
class PR_Points : public PRInterface {
public:
    PR_Points();
    ~PR_Points() override;

    void addPoint(double x, double y);
    // Empties the three lists.
    void clear();
    // Subtracts the mean of the y values from each of them.
    void removeMeanY();

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::vector<double> m_x;
    std::vector<double> m_y;
    // kept for the owning window, not drawn
    std::vector<std::string> m_labels;
    bool m_inBase = true;
    bool m_inOverlay = false;
    bool m_symbols = true;
    bool m_cross = false;
    bool m_connect = true;
    bool m_circles = false;
    int32_t m_symbolSize = 9;
    QColor m_symbolColor{0, 0, 0};
    QColor m_circleColor{255, 0, 255};
    QPen m_pen;
    bool m_fixedX = false;
    double m_xMin = 0.0;
    double m_xMax = 0.0;
    double m_xMargin = 0.0;
    bool m_boundY = true;
    std::shared_ptr<Bounds> m_extraX;
    std::shared_ptr<Bounds> m_extraY;

private:
    void drawPoints(QPainter* painter, const Viewport2D& viewport) const;
};

// Filled circles of world diameters, each in its own colour.
class PR_Circles : public PRInterface {
public:
    PR_Circles();
    ~PR_Circles() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_sizes;
    std::vector<QColor> m_colors;
};

// Straight lines in one pen, drawn as overlay.
class PR_LineCollection : public PRInterface {
public:
    PR_LineCollection();
    ~PR_LineCollection() override;

    // The n - 1 lines joining consecutive samples; nothing unless both
    // arrays are given with the same length.
    void addPolyline(const std::shared_ptr<Array_Float_1D>& x, const std::shared_ptr<Array_Float_1D>& y);
    // Nothing for a null line.
    void addLine(const std::shared_ptr<Line>& line);

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    QPen m_pen;
    std::vector<std::shared_ptr<Line>> m_lines;
};

// One segment, in the overlay with an optional label at its middle, or in the
// cached image (and the world bounds) with m_inBase.
class PR_LineSegment : public PRInterface {
public:
    PR_LineSegment();
    PR_LineSegment(double x1, double y1, double x2, double y2, const QColor& colour, float width);
    ~PR_LineSegment() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    double m_x1 = 0.0, m_y1 = 0.0, m_x2 = 0.0, m_y2 = 0.0;
    QPen m_pen;
    QPen m_selectedPen;
    bool m_selected = false;
    bool m_inBase = false;
    std::string m_label;
};

// A polyline through a list of points.
class PR_LineSegments : public PRInterface {
public:
    PR_LineSegments(std::vector<std::pair<double, double>> points, const QColor& colour, float width);
    ~PR_LineSegments() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::vector<std::pair<double, double>> m_points;
    QPen m_pen;
    QPen m_selectedPen;
    bool m_selected = false;
    bool m_inBase = false;

private:
    void drawLines(QPainter* painter, const Viewport2D& viewport) const;
};

// A filled polygon with an optional black outline, drawn as overlay.
class PR_Polygon : public PRInterface {
public:
    // A null polygon is replaced by an empty one.
    explicit PR_Polygon(std::shared_ptr<Polygon> polygon);
    ~PR_Polygon() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Polygon> m_polygon;
    QBrush m_brush{QColor(122, 122, 122, 115)};
    bool m_outline = true;
};

// A filled rectangle between two world corners, drawn in the cached image;
// it adds nothing to the world bounds.
class PR_Rectangle : public PRInterface {
public:
    PR_Rectangle();
    ~PR_Rectangle() override;

    void setRect(double x1, double y1, double x2, double y2);

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    double m_x1 = 1.0, m_x2 = 2.0, m_y1 = 1.0, m_y2 = 2.0;
    QBrush m_brush{QColor(200, 255, 200)};
};

}  // namespace Tarnwick
