#pragma once

// Drawing renderables into images the way a plot does, and reading the
// pixels back, for the renderable tests.

#include "data/Shared/bounds.h"
#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// A viewport of w x h pixels showing x0..x1 and y0..y1 with its transform
// computed (y upward unless another scale method is given).
inline std::shared_ptr<Viewport2D> viewOf(int w, int h, double x0, double x1, double y0, double y1,
                                          int method = Viewport2D_Up)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(method);
    v->setBaseX(x0, x1);
    v->setBaseY(y0, y1);
    v->setSize(w, h);
    v->computeTransform();
    return v;
}

// World (x, y) on pixel (x, h - 1 - y).
inline std::shared_ptr<Viewport2D> pixelView(int w, int h) { return viewOf(w, h, 0, w - 1, 0, h - 1); }

// A colour array of 100 entries locked to lo..hi.
inline std::shared_ptr<Painter_ColorArray> lockedColours(double lo, double hi)
{
    auto c = std::make_shared<Painter_ColorArray>(100);
    c->m_locked = true;
    c->setRange(lo, hi);
    return c;
}

enum class Pass { Base, Overlay, Both };

// The renderable drawn on white, in the base pass, the overlay pass or both.
inline QImage draw(PRInterface& r, const std::shared_ptr<Viewport2D>& v, Pass pass = Pass::Base,
                   std::shared_ptr<Painter_ColorArray> colours = nullptr, int layer = 0)
{
    if (!colours) colours = std::make_shared<Painter_ColorArray>(100);
    QImage image(v->m_width, v->m_height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (pass != Pass::Overlay) r.pri_RenderBase(&painter, v, colours, layer);
    if (pass != Pass::Base) r.pri_RenderOverlay(&painter, v, colours, layer);
    return image;
}

inline bool isWhite(const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::white); }

// The columns of row y that are not white.
inline std::vector<int> inkColumns(const QImage& image, int y)
{
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x)
        if (!isWhite(image, x, y)) out.push_back(x);
    return out;
}

// The rows of column x that are not white, as [first, last] runs.
inline std::vector<std::pair<int, int>> inkRuns(const QImage& image, int x)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (isWhite(image, x, y)) continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

// The pixels of the image in exactly this colour.
inline int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

// Both bounds of a world-bounds call.
struct WorldBounds {
    std::shared_ptr<Bounds> x = std::make_shared<Bounds>();
    std::shared_ptr<Bounds> y = std::make_shared<Bounds>();
};
inline WorldBounds worldBounds(PRInterface& r)
{
    WorldBounds b;
    r.pri_WorldBounds(b.x, b.y, 0);
    return b;
}

}  // namespace Tarnwick::Test
