/*
 * Draws one-dimensional data as line work: a curve with gaps, a plain polyline and a spectrum of
 * stems. In each class pri_WorldBounds reports the world range and the render methods map samples
 * to the screen through a ScreenMap. The curve and the spectrum can appear in the base pass, the
 * overlay pass or both, chosen by two flags, and share one private drawing method between the
 * passes. The spectrum depends on order, because its bounds pass computes the magnitudes that its
 * drawing method reads.
 */
#include "qt/Graphics/pr_curves.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/fft_1d.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>

namespace Tarnwick {

// ============================================================================
// PR_SimpleCurve
// ============================================================================

PR_SimpleCurve::PR_SimpleCurve(int32_t sampleCount)
{
    // A negative count becomes 0 before the cast; converted directly to unsigned it would ask for
    // an enormous array.
    const uint64_t n = static_cast<uint64_t>(std::max<int32_t>(sampleCount, 0));
    m_valid = std::make_shared<Array_Bool_1D>(n);
    m_valid->fill(true);
    m_y = std::make_shared<Array_Double_1D>(n);
    std::fill(m_y->m_data, m_y->m_data + m_y->length, 0.0);
}

// The values are copied, not shared, so later changes to the caller's array do not reach the
// curve.
PR_SimpleCurve::PR_SimpleCurve(const std::shared_ptr<Array_Double_1D>& y) : m_hasData(true), m_lineWidth(3.0f)
{
    if (y) {
        m_y = std::make_shared<Array_Double_1D>(y->length);
        std::copy(y->m_data, y->m_data + std::min(y->length, m_y->length), m_y->m_data);
    } else {
        m_y = std::make_shared<Array_Double_1D>(20);
        std::fill(m_y->m_data, m_y->m_data + m_y->length, 0.0);
    }
    // Sized from m_y once either branch has set it, so there is one flag per sample.
    m_valid = std::make_shared<Array_Bool_1D>(m_y->length);
    m_valid->fill(true);
}

PR_SimpleCurve::~PR_SimpleCurve() = default;

void PR_SimpleCurve::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_hasData || !m_y || !x || !y) return;
    const uint64_t n = m_y->length;
    x->update(-m_dx);
    // The last sample lies at (n - 1) * m_dx, so this leaves one step of margin, as on the left:
    // 20 samples with a step of 1 span -1 to 20.
    x->update(static_cast<double>(n) * m_dx);
    // Invalid samples still take up room along x but do not stretch the y range, so a placeholder
    // value there cannot flatten the curve.
    for (uint64_t k = 0; k < n; ++k)
        if (m_valid && m_valid->get(static_cast<int64_t>(k))) y->update(m_y->m_data[k]);
}

void PR_SimpleCurve::drawCurve(QPainter* painter, const Viewport2D& viewport) const
{
    if (!m_hasData || !m_y || !m_valid) return;
    const ScreenMap s(viewport);
    painter->setPen(solidPen(m_color, m_lineWidth));
    // Starting at 1 keeps the unsigned k - 1 from wrapping, and arrays of zero or one sample draw
    // nothing. With samples 0 to 4 and sample 2 invalid, just the segments 0-1 and 3-4 remain.
    for (uint64_t k = 1; k < m_y->length; ++k) {
        // get() reads false past the flags' end
        if (!m_valid->get(static_cast<int64_t>(k) - 1) || !m_valid->get(static_cast<int64_t>(k))) continue;
        painter->drawLine(QLineF(s.point((k - 1) * m_dx, m_y->m_data[k - 1]), s.point(k * m_dx, m_y->m_data[k])));
    }
}

void PR_SimpleCurve::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inBase && painter && viewport) drawCurve(painter, *viewport);
}

void PR_SimpleCurve::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inOverlay && painter && viewport) drawCurve(painter, *viewport);
}

// ============================================================================
// PR_Array_Float_1D
// ============================================================================

PR_Array_Float_1D::PR_Array_Float_1D() : m_pen(solidPen(QColor(0, 0, 0), 2)) {}

PR_Array_Float_1D::~PR_Array_Float_1D() = default;

void PR_Array_Float_1D::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_array || !x || !y) return;
    x->update(m_x0);
    // One step past the last sample: 100 samples from 10 in steps of 2 end at 208, and the range
    // ends at 210.
    x->update(static_cast<double>(m_array->length) * m_dx + m_x0);
    // A fixed range replaces the data's own extremes, so the vertical scale holds still while the
    // samples change.
    if (m_fixedY) {
        y->update(m_yMin);
        y->update(m_yMax);
        return;
    }
    // Marks the stored extremes as out of date before they are read, so that values written
    // straight into m_data are counted.
    m_array->minmax_stale = true;
    y->update(m_array->min());
    y->update(m_array->max());
}

void PR_Array_Float_1D::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_array || !painter || !viewport || !viewport->transformValid()) return;
    const ScreenMap s(*viewport);
    painter->setPen(m_pen);
    for (uint64_t k = 1; k < m_array->length; ++k)
        painter->drawLine(s.pixel((k - 1) * m_dx + m_x0, m_array->m_data[k - 1]),
                          s.pixel(k * m_dx + m_x0, m_array->m_data[k]));
}

// ============================================================================
// PR_FFT_1D
// ============================================================================

PR_FFT_1D::PR_FFT_1D() : m_pen(solidPen(QColor(0, 0, 255), 0)) {}

PR_FFT_1D::~PR_FFT_1D() = default;

void PR_FFT_1D::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_inBase || !m_fft || !x || !y) return;
    // drawSpectrum is const and reads the magnitudes without computing them, so this has to run
    // after the transform changes and before painting.
    m_fft->compute_magnitude_phase_power();
    x->update(0.0);
    x->update(m_maxFrequency);
    // The stems run from 0 to 100 percent; one unit on either side keeps the foot and the peak off
    // the border.
    y->update(-1.0);
    y->update(101.0);
}

void PR_FFT_1D::drawSpectrum(QPainter* painter, const Viewport2D& viewport) const
{
    if (!m_fft) return;
    const uint64_t N = m_fft->array("Real")->length;
    if (N <= 1) return;
    const auto M = m_fft->magnitude();
    if (!M) return;
    // For a real trace the bins above N / 2 mirror those below it, so the lower half carries the
    // whole amplitude spectrum.
    const uint64_t half = std::min<uint64_t>(N / 2, M->length);
    // The floor prevents a division by zero for a silent trace, whose stems then have no height. A
    // peak below it does not reach full height: 1e-6 is drawn at 10 percent.
    float mmax = 1e-5f;
    for (uint64_t j = 0; j < half; ++j) mmax = std::max(mmax, M->m_data[j]);
    const ScreenMap s(viewport);
    // The offset oy is the screen position of world y = 0, where the stems stand.
    const int y0 = screenPixel(s.oy);
    const int size = m_symbolSize;
    for (uint64_t j = 0; j < half; ++j) {
        // Bin j has the frequency j / (N dt), and 0.001 turns milliseconds into seconds. With 4 ms
        // and N = 1000, bin 10 lies at 10 / (0.004 * 1000) = 2.5 Hz.
        const double f = static_cast<double>(j) / (m_sampleInterval * 0.001 * static_cast<double>(N));
        const int X = s.px(f);
        const int Y = s.py((100.0 / mmax) * M->m_data[j]);
        painter->setPen(m_pen);
        painter->drawLine(X, Y, X, y0);
        // Integer halving centres an odd size exactly: 9 covers X - 4 to X + 4.
        painter->fillRect(X - size / 2, Y - size / 2, size, size, m_symbolColor);
    }
}

void PR_FFT_1D::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                               std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inBase && painter && viewport) drawSpectrum(painter, *viewport);
}

void PR_FFT_1D::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inOverlay && painter && viewport) drawSpectrum(painter, *viewport);
}

}  // namespace Tarnwick
