#pragma once

// Sections through the cell profiles of the test and modelling windows: the
// waveform-modelling grid (one named array as colour cells, the surface and
// the outline of the model inside the absorbing border) and the travel-time
// cell profile with its cells, cell-edge grid and fastest-path links.

#include "qt/Graphics/graphics.h"

#include <memory>
#include <string>

namespace Tarnwick {

class FWI_Profile;
class TomoCellProfile;

// Cell (i, j) of the grid is centred at x = (i - buffer) size and elevation
// MaximumZ - j size, so x = 0 is the first model column.
class PR_FWI_Profile : public PRInterface {
public:
    PR_FWI_Profile();
    ~PR_FWI_Profile() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<FWI_Profile> m_profile;
    std::string m_property = "Velocity";
    bool m_symmetric = false;
};

// The cells from the shot column to the receiver column coloured by one
// named array; with cells of 17 pixels and more, the fastest-path link of
// every edge node as a short line and the grey grid of cell edges. World x
// runs from the shot, y is the elevation.
class PR_TomoCellProfile : public PRInterface {
public:
    PR_TomoCellProfile();
    ~PR_TomoCellProfile() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<TomoCellProfile> m_profile;
    std::string m_property = "Velocity";
    bool m_logScale = false;

private:
    bool drawable() const;
};

}  // namespace Tarnwick
