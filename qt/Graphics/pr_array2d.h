#pragma once

// 2-D arrays of values on a regular x/y lattice painted as images of
// coloured cells through the plot's colour array. The first index runs along
// x, the second along y.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Bool_2D;
class Array_Double_2D;
class Array_Float_2D;

// Float values, each cell centred on its sample, with optional masks, cell
// grid lines, a lower cut-off in y and direction vectors.
class PR_Array2D : public PRInterface {
public:
    // Both copy the values; a negative dy flips the copy along y so that the
    // second index always grows with y.
    PR_Array2D(const std::shared_ptr<Array_Double_2D>& values, double x0, double y0, double dx, double dy);
    PR_Array2D(const std::shared_ptr<Array_Float_2D>& values, double x0, double y0, double dx, double dy);
    ~PR_Array2D() override;

    // Reverses the cell mask along the second index, so that a mask made in
    // the order of the caller's samples lines up with values built with a
    // negative dy; nothing unless mask and values have the same lengths.
    void flipMask();

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Array_Float_2D> m_values;
    double m_x0 = 0.0, m_y0 = 0.0, m_dx = 1.0, m_dy = 1.0;
    bool m_symmetric = false;
    // Used only when its lengths are the values' lengths.
    std::shared_ptr<Array_Bool_2D> m_cellMask;
    // Used only when its length is the values' first length.
    std::shared_ptr<Array_Bool_1D> m_rowMask;
    bool m_gridLines = false;
    bool m_fixedXMax = false;
    double m_xMax = 0.0;
    std::shared_ptr<Array_Float_2D> m_angles;
    bool m_vectors = false;
    int32_t m_vectorLength = 30;
    bool m_cutOff = false;
    double m_cutOffY = 0.0;

private:
    void init(double x0, double y0, double dx, double dy);
    bool rowMaskUsable() const;
    bool cellMaskUsable() const;
};

// Double values with a shown/hidden mask made at construction, optionally
// on a log scale; each cell starts at its sample.
class PR_Array2D_Double : public PRInterface {
public:
    PR_Array2D_Double(const std::shared_ptr<Array_Double_2D>& values, double x0, double y0, double dx, double dy,
                      bool hideBelow, double threshold, bool logScale);
    ~PR_Array2D_Double() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Array_Double_2D> m_values;
    std::shared_ptr<Array_Bool_2D> m_mask;
    double m_x0 = 0.0, m_y0 = 0.0, m_dx = 1.0, m_dy = 1.0;
};

}  // namespace Tarnwick
