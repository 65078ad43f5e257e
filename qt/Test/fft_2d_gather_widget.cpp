/*
 * Resamples the traces of a gather onto a common time grid, transforms that grid in two dimensions
 * and draws the magnitude. setGather, the check box and the two time fields all lead to compute,
 * which empties the plot and rebuilds everything from the stored gather. The results are cleared
 * first and set after a successful transform, so an early return leaves none behind.
 */
#include "qt/Test/fft_2d_gather_widget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/fft_2d.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

FFT_2D_Gather_Widget::FFT_2D_Gather_Widget(QWidget*)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_fft(std::make_unique<FFT_2D>())
{
    setObjectName("FFT_2D_Gather_Widget");
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_chkDisplay = row->addCheckBox(QStringLiteral("Display 2D FFT"), 0, this, SLOT(compute()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Start time"), 0, Qt::AlignCenter);
    m_leStart = row->addLineEdit(QStringLiteral("-400"), 0, this, SLOT(compute()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("End time"), 0, Qt::AlignCenter);
    m_leEnd = row->addLineEdit(QStringLiteral("400"), 0, this, SLOT(compute()));
    row->addStretch(10);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 10010, 0);
    addWidget(m_plot, 10);
}

// Defined here, where FFT_2D is a complete type, because the unique_ptr m_fft needs that to delete
// it; the header just declares the class.
FFT_2D_Gather_Widget::~FFT_2D_Gather_Widget() = default;

void FFT_2D_Gather_Widget::setGather(const std::shared_ptr<Gather>& gather)
{
    m_gather = gather;
    compute();
}

void FFT_2D_Gather_Widget::compute()
{
    m_plot->m_plot->clearRenderables();
    m_plot->m_plot->clearOverlays();
    m_plot->clearRenderables();
    m_magnitude.reset();
    m_frequencyStep = 0.0;
    // The times are read (and written back) whether or not anything is drawn.
    const float start = static_cast<float>(Tools_Qt::readDoubleClamped(m_leStart, -400.0, -20000.0, 20000.0));
    const float end = static_cast<float>(Tools_Qt::readDoubleClamped(m_leEnd, -400.0, -20000.0, 20000.0));
    if (!m_chkDisplay->isChecked() || !m_gather) {
        m_plot->refresh();
        return;
    }
    Gather& gather = *m_gather;
    const float dt = gather.m_sampleInterval;
    const int32_t traces = gather.traceCount();
    // A zero dt gives an infinite or NaN span, which the test below rejects before the cast to an
    // integer.
    const float span = (end - start) / dt;
    // No interval, or a window too long to hold: nothing is drawn.
    if (!(dt > 0.0f) || !std::isfinite(span) || span > static_cast<float>(kMaximumSamples) || traces < 4) {
        m_plot->refresh();
        return;
    }
    // From -400 to 400 ms at 2 ms the span is 400 samples. A 20 ms window gives 10 and is raised
    // to 32, so the grid then runs past the end time.
    const int32_t n = std::max(static_cast<int32_t>(span), kMinimumSamples);

    m_grid = std::make_shared<Array_Float_2D>(traces, n);
    auto work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    CubicArrayInterpolator1D interpolator;
    for (int32_t j = 0; j < traces; ++j) {
        const auto trace = gather.getTrace(j, false);
        const auto samples = trace ? trace->getSamples() : nullptr;
        // The buffer is shared by all traces, so without this a missing trace, or one under 4
        // samples, would repeat the row before it instead of giving zeros.
        work->fill(0.0f);
        if (samples && samples->length >= 4) {
            interpolator.set_array(samples, trace->m_startTime + trace->m_timeShift, trace->m_sampleInterval);
            interpolator.fill_array(work, start, dt);
        }
        std::copy(work->m_data, work->m_data + n, m_grid->m_data[j]);
    }
    m_fft->compute(m_grid, 1);
    if (!m_fft->valid()) {
        m_plot->refresh();
        return;
    }
    m_magnitude = m_fft->magnitude();
    const double nt = m_fft->paddedCols();
    // The step is one over the padded length in seconds: 512 columns at 2 ms last 1.024 s, about
    // 0.977 Hz per bin. The floor of 0.001 s keeps the divisor above zero.
    m_frequencyStep = 1.0 / std::max(0.001, nt * 0.001 * static_cast<double>(dt));
    m_plot->m_plot->addRenderable(std::make_shared<PR_Array2D>(m_magnitude, 0.0, 0.0, 1.0, m_frequencyStep), 1000);
    m_plot->setScaleMethod_1();
    m_plot->mooz();
}

}  // namespace Tarnwick
