#pragma once

// Gravity data on the standard plot: a binned grid of a project, a grid of a
// model, and a cross plot of two model grids around a chosen map position.
// Node (i, j) of a grid stands at (originX + i size, originY + j size), i
// being the first index. Every renderable keeps its grids alive and does
// nothing while it has none or while the viewport is missing or not set up.

#include "qt/Graphics/graphics.h"

#include <QPen>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Bounds;
class GravityGrid;
class GravityModel_Grid;

// Coloured squares at the valid nodes of a project's binned grid, at least 3
// pixels and always of odd side, and optionally the outline of the valid
// area (overlay).
class PR_GravityGrid : public PRInterface {
public:
    PR_GravityGrid();
    ~PR_GravityGrid() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<GravityGrid> m_grid;
    // Squares grow with the zoom; false: always 3 pixels.
    bool m_cellSized = true;
    QPen m_outlinePen;
    bool m_drawOutline = false;
    bool m_drawCells = true;
};

// Coloured squares at every node of a model grid, valid or not (the colour
// array alone decides what is drawn), shrinking to one pixel when zoomed out,
// and the outline of its valid nodes (overlay).
class PR_GravityModel_Grid : public PRInterface {
public:
    PR_GravityModel_Grid(std::shared_ptr<GravityModel_Grid> grid, double originX, double originY, double size);
    ~PR_GravityModel_Grid() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<GravityModel_Grid> m_grid;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_size = 1.0;
    QPen m_outlinePen;
    bool m_drawOutline = true;
    bool m_drawCells = true;
};

// One black 7 x 7 square per node near the chosen position where both grids
// are valid, at (value in grid X, value in grid Y). The nodes are chosen at
// construction: the window of half-width nodes around the node nearest to
// (clickX, clickY), kept where it lies inside both grids.
class PR_GravityModel_GridCrossPlot : public PRInterface {
public:
    PR_GravityModel_GridCrossPlot(std::shared_ptr<GravityModel_Grid> gridX, std::shared_ptr<GravityModel_Grid> gridY,
                                  double originX, double originY, double size, double clickX, double clickY,
                                  int32_t halfWidth);
    ~PR_GravityModel_GridCrossPlot() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<GravityModel_Grid> m_gridX;
    std::shared_ptr<GravityModel_Grid> m_gridY;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_size = 1.0;
    double m_clickX = 0.0;
    double m_clickY = 0.0;
    int32_t m_halfWidth = 7;
    int32_t m_centreRow = 0;
    int32_t m_centreColumn = 0;
    std::vector<std::pair<int32_t, int32_t>> m_nodes;
};

// The outline of the valid cells of a lattice: for each valid node the edges
// of its cell (half a size each way) that face an invalid neighbour or the
// border of the lattice. `valid(i, j)` is asked only inside 0..nx-1, 0..ny-1.
void gravity_drawValidOutline(QPainter* painter, const Viewport2D& viewport, int32_t nx, int32_t ny,
                              double originX, double originY, double size,
                              const std::function<bool(int32_t, int32_t)>& valid);

}  // namespace Tarnwick
