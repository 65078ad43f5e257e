#pragma once

// Guides and notes drawn over a plot in screen space: grid lines at the major
// ticks, a cursor cross-hair, a text box anchored at a world position and a
// legend. None of them adds to the world or colour bounds.

#include "qt/Graphics/graphics.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <vector>

namespace Tarnwick {

// Lines at the major ticks of the visible ranges, from two ticks before the
// visible range, so that a panned grid stays at fixed world values.
class PR_AxisLines : public PRInterface {
public:
    PR_AxisLines(bool horizontal, bool vertical);
    PR_AxisLines(bool horizontal, bool vertical, float width, const QColor& colour);
    PR_AxisLines(bool horizontal, bool vertical, const QColor& colour, int32_t maxTicks);

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    bool m_horizontalLines;
    bool m_verticalLines;
    int32_t m_maxTicks = 20;
    QPen m_pen;
};

// A cross-hair through (m_cursorX, m_cursorY).
class PR_CursorTrack : public PRInterface {
public:
    PR_CursorTrack();

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    double m_cursorX = 0.0;
    double m_cursorY = 0.0;
    bool m_vertical = true;
    bool m_horizontal = true;
    QPen m_pen;
};

// Lines of text (line feeds separate them; blank lines dropped, each trimmed)
// on a translucent box whose bottom-left corner is the world point (m_x, m_y).
class PR_TextBox : public PRInterface {
public:
    PR_TextBox();

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    QString m_text;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_visible = true;
    QPen m_pen;
    QFont m_font;
    QBrush m_brush;
};

// A legend in the top right corner: a line sample and a name per row. Rows
// are drawn only as far as all three lists reach.
class PR_Legend : public PRInterface {
public:
    PR_Legend() = default;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::vector<float> m_widths;
    std::vector<QColor> m_colors;
    std::vector<QString> m_names;

private:
    void draw(QPainter* painter, const std::shared_ptr<Viewport2D>& viewport);
};

}  // namespace Tarnwick
