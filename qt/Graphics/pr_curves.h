#pragma once

// One-dimensional data drawn as lines: a curve of values at equal x steps
// broken at invalid samples, a polyline through a float array, and the
// amplitude spectrum of a 1-D FFT as stems in percent of its peak.

#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QPen>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Double_1D;
class Array_Float_1D;
class FFT_1D;

// Sample k lies at x = k dx; a segment is drawn only between two valid
// samples, so an invalid sample removes both segments that touch it.
class PR_SimpleCurve : public PRInterface {
public:
    // n zeros, all valid, nothing shown until `m_hasData` is set; width 1.
    explicit PR_SimpleCurve(int32_t sampleCount);
    // A copy of the values (20 zeros for none), all valid, shown; width 3.
    explicit PR_SimpleCurve(const std::shared_ptr<Array_Double_1D>& y);
    ~PR_SimpleCurve() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    bool m_inBase = true;
    bool m_inOverlay = false;
    bool m_hasData = false;
    QColor m_color{0, 0, 0};
    float m_lineWidth = 1.0f;
    double m_dx = 1.0;
    std::shared_ptr<Array_Bool_1D> m_valid;
    std::shared_ptr<Array_Double_1D> m_y;

private:
    void drawCurve(QPainter* painter, const Viewport2D& viewport) const;
};

// A polyline through the samples of a float array from x0 in steps of dx.
class PR_Array_Float_1D : public PRInterface {
public:
    PR_Array_Float_1D();
    ~PR_Array_Float_1D() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Array_Float_1D> m_array;
    QPen m_pen;
    double m_x0 = 0.0;
    double m_dx = 1.0;
    bool m_fixedY = false;
    double m_yMin = 0.0;
    double m_yMax = 0.0;
};

// The amplitude spectrum of a transform against frequency in hertz: one stem
// per bin below N/2 from the zero line up to its percentage of the largest
// amplitude, with a square at its top. World x runs 0..m_maxFrequency and y
// -1..101.
class PR_FFT_1D : public PRInterface {
public:
    PR_FFT_1D();
    ~PR_FFT_1D() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<FFT_1D> m_fft;
    bool m_inBase = true;
    bool m_inOverlay = false;
    // of the transformed trace, in milliseconds
    double m_sampleInterval = 4.0;
    double m_maxFrequency = 70.0;
    QPen m_pen;
    int32_t m_symbolSize = 9;
    QColor m_symbolColor{0, 0, 0};

private:
    void drawSpectrum(QPainter* painter, const Viewport2D& viewport) const;
};

}  // namespace Tarnwick
