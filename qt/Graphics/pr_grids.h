#pragma once

// Grids on which surveys and models are laid out: the inline/crossline bin
// grid of a Grid3D, the merge's rotated model-node grid, the nodes of
// proposed model extents, and a rotated grid of node values painted as
// coloured parallelogram cells.

#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QPen>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_2D;
class Grid3D;
class GridExtents;
class Program_Merge;

// Cell outlines of a Grid3D, one of its float arrays as coloured cells
// (masked by one of its bool arrays, limited to a value range) and, as
// overlay, a chosen inline, a chosen crossline and the lines through a
// cursor position.
class PR_Grid3D : public PRInterface {
public:
    explicit PR_Grid3D(std::shared_ptr<Grid3D> grid);
    ~PR_Grid3D() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Grid3D> m_grid;
    bool m_gridLines = true;
    QColor m_gridLineColor{200, 200, 200};
    bool m_showValues = false;
    std::string m_valuesName;
    bool m_useMask = false;
    std::string m_maskName;
    bool m_rangeFilter = false;
    double m_rangeMin = -2000.0;
    double m_rangeMax = 2000.0;
    bool m_fixedColorBounds = false;
    double m_colorMin = 0.0;
    double m_colorMax = 0.0;
    bool m_symmetric = false;
    bool m_showInline = false;
    int32_t m_inline = 0;
    bool m_showCrossline = false;
    int32_t m_crossline = 0;
    bool m_showCursor = false;
    double m_cursorX = 0.0;
    double m_cursorY = 0.0;
    QPen m_linePen;
    QPen m_cursorPen;
    // The bin of the cursor at the last overlay.
    int32_t m_cursorInline = 0;
    int32_t m_cursorCrossline = 0;

private:
    // The grid's arrays of these names; null when absent (never created).
    std::shared_ptr<Array_Float_2D> values() const;
    std::shared_ptr<Array_Bool_2D> mask() const;
    bool shown(const std::shared_ptr<Array_Bool_2D>& mask, int32_t i, int32_t j, float value) const;
    void inlineLine(QPainter* painter, const ScreenMap& m, double inl) const;
    void crosslineLine(QPainter* painter, const ScreenMap& m, double xl) const;
};

// Node lines every few nodes of the merge's model grid and, optionally,
// every cell boundary.
class PR_ModelGrid : public PRInterface {
public:
    explicit PR_ModelGrid(std::shared_ptr<Program_Merge> merge);
    ~PR_ModelGrid() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Program_Merge> m_merge;
    bool m_nodeLines = true;
    QColor m_nodeLineColor{222, 222, 222};
    bool m_cellLines = false;
    QColor m_cellLineColor{111, 111, 111};
    float m_lineWidth = 1.0f;
    int32_t m_lineStep = 20;
};

// One point at every node of proposed model extents.
class PR_GridExtents : public PRInterface {
public:
    PR_GridExtents();
    ~PR_GridExtents() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<GridExtents> m_extents;
    QColor m_color{0, 0, 0};
};

// A grid of node values laid out by an origin, an angle (radians,
// counter-clockwise from x) and two spacings, painted as coloured
// parallelograms; hidden cells by mask, threshold and a filter array; the
// outline of the cells when there are no values; direction vectors as
// overlay. Node (i, j) lies at (x0 + i dx cos a - j dy sin a,
// y0 + i dx sin a + j dy cos a).
class PR_SimpleGrid : public PRInterface {
public:
    PR_SimpleGrid();
    ~PR_SimpleGrid() override;

    // Keeps the array and takes the node counts from its lengths.
    void setValues(std::shared_ptr<Array_Float_2D> values);

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Array_Float_2D> m_values;
    int32_t m_ni = 100;
    int32_t m_nj = 100;
    double m_x0 = 0.0;
    double m_y0 = 0.0;
    double m_angle = 0.0;
    double m_dx = 100.0;
    double m_dy = 100.0;
    int32_t m_firstI = 1;
    int32_t m_firstJ = 1;
    bool m_symmetric = false;
    bool m_drawAll = false;
    std::shared_ptr<Array_Bool_2D> m_mask;
    bool m_thresholdOn = false;
    float m_threshold = 0.001f;
    std::shared_ptr<Array_Float_2D> m_filter;
    float m_filterMin = 0.0f;
    float m_filterMax = 0.0f;
    bool m_vectors = false;
    std::shared_ptr<Array_Float_2D> m_magnitudes;
    std::shared_ptr<Array_Float_2D> m_angles;
    float m_angleOffset = 0.0f;
    double m_vectorLength = 25.0;

private:
    double nodeX(double i, double j) const;
    double nodeY(double i, double j) const;
    bool hidden(int32_t i, int32_t j, float value) const;
};

}  // namespace Tarnwick
