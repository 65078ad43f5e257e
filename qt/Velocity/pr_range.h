#pragma once

// A renderable that draws nothing and only widens the plot's world bounds by
// its x and y ranges (each when valid), so that an axis always covers them.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class Bounds;

class PR_Range : public PRInterface {
public:
    PR_Range();
    ~PR_Range() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Bounds> m_x;
    std::shared_ptr<Bounds> m_y;
};

}  // namespace Tarnwick
