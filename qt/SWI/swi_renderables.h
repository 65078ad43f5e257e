#pragma once

#include "qt/Graphics/graphics.h"

#include <QColor>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SWI_Model;

// The locations of a surface-wave model on a map (easting x, northing y):
// every offset-valid location as a square coloured by its trace count (base
// image), and, as overlay, the shot-to-station lines of the model's prepared
// copy of the active gather.
class SWI_Shot_Gather_Coordinates_PR : public PRInterface {
public:
    SWI_Shot_Gather_Coordinates_PR();
    ~SWI_Shot_Gather_Coordinates_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // The square size for `visible` locations on a plot of w x h pixels:
    // min(w, h) / (2 trunc(sqrt(visible) / 2)), the divisor at least 1, the
    // size kept within 3 .. 11.
    static int32_t symbol_size(int32_t width, int32_t height, int64_t visible);

    std::shared_ptr<SWI_Model> m_model;
    bool m_traceLines = true;
};

// Rings at the offset-valid locations that carry picks, and a black cross at
// the active location (overlay only).
class SWI_ShotPickLocations_PR : public PRInterface {
public:
    SWI_ShotPickLocations_PR();
    ~SWI_ShotPickLocations_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    bool m_showActiveGather = true;
    int32_t m_symbolSize = 5;
    QColor m_color{0, 255, 255};
    std::shared_ptr<SWI_Model> m_model;
};

}  // namespace Tarnwick
