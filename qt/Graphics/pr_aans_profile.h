#pragma once

// A 2-D AANS profile: its columns' property values gridded once onto a fine
// grid, smoothed, hidden above the ground surface and painted as an array
// image, with the surface line and optionally the ray paths over it.

#include "qt/Graphics/graphics.h"

#include <memory>
#include <string>

namespace Tarnwick {

class AANS_Column;
class AANS_Profile;
class Array_Float_1D;
class Array_Float_2D;
class PR_Array2D;

class PR_AANS_Profile : public PRInterface {
public:
    PR_AANS_Profile();
    ~PR_AANS_Profile() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    // The column's array of that name without adding one to the column;
    // null when it has none.
    static std::shared_ptr<Array_Float_1D> columnArray(AANS_Column& column, const std::string& name);

    std::shared_ptr<AANS_Profile> m_profile;
    std::string m_property = "Velocity";
    bool m_logScale = false;
    bool m_showRays = false;
    // Kept for the owning window; the drawing reads neither.
    bool m_drawLocations = false;
    bool m_drawAboveSurface = false;
    // Built by the first render; the window clears it with a new profile.
    std::shared_ptr<Array_Float_2D> m_cachedGrid;
    std::shared_ptr<PR_Array2D> m_cellImage;

private:
    // Columns and depth nodes that can be drawn (0 when none).
    int32_t columnCount() const;
    int32_t nodeCount() const;
    void buildGrid();
};

}  // namespace Tarnwick
