#pragma once

// Project data: a merge's named locations on a map, a DX/DY sort as a map of
// coloured bins, and one array of a vertical profile location against
// elevation or depth.

#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QFont>
#include <QPen>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DeltaX_DeltaY_Sort_Map;
class Location;
class Program_Merge;
class VerticalProfile_Location;

// Filled circles with the locations' names. With a merge the list is the
// merge's, read at every paint; without one the window fills it.
class PR_Location_Map : public PRInterface {
public:
    PR_Location_Map();
    explicit PR_Location_Map(std::shared_ptr<Program_Merge> merge);
    ~PR_Location_Map() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Program_Merge> m_merge;
    std::vector<std::shared_ptr<Location>> m_locations;
    QPen m_pen;
    QFont m_font{"Courier", 10};
    bool m_showNames = true;
};

// One square cell per (x difference, y difference) bin, coloured by its value.
class PR_DeltaX_DeltaY_Sort_Map : public PRInterface {
public:
    explicit PR_DeltaX_DeltaY_Sort_Map(std::shared_ptr<DeltaX_DeltaY_Sort_Map> map);
    ~PR_DeltaX_DeltaY_Sort_Map() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_map;
};

// The named array (x) against the "Elevation" array or the depth below the
// location (y). Painting never adds arrays to the location.
class PR_VerticalProfile_Location : public PRInterface {
public:
    PR_VerticalProfile_Location();
    ~PR_VerticalProfile_Location() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<VerticalProfile_Location> m_location;
    bool m_inBase = true;
    QColor m_lineColor{0, 0, 0};
    int32_t m_lineWidth = 2;
    QPen m_pen;
    bool m_elevationMode = true;
    std::string m_arrayName = "Velocity";

private:
    // The sample count the drawing walks: the location's, within both arrays;
    // 0 when either array is missing.
    uint64_t samples() const;
    double yAt(uint64_t i) const;
};

}  // namespace Tarnwick
