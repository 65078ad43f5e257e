/*
 * Extends a gather by extra traces on both sides and shows the result as wiggles, to compare two
 * ways of filling them. extrapolate() drives each run: it resamples and normalises the traces onto
 * one time axis, puts padding traces around them in m_traces and m_grid, and calls one method.
 * fourier() transforms the whole grid, zeroes part of the spectrum and copies the inverse back
 * over all traces, while local_radon_max() fills the padding one trace at a time from its
 * neighbours. show_result() then draws m_traces, so the row order of m_traces and m_grid must stay
 * the same.
 */
#include "qt/Shared/extrapolationtestwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_2d.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Shared/extrapolationtestwidget";
constexpr int32_t kIntHeader = 1;

// Mean 0, standard deviation 1 (n - 1), then a sum of squares of 1000; an
// all-zero array stays zero.
void normaliseTrace(Array_Float_1D& samples)
{
    samples.normalize();
    samples.normalize_energy(1000.0f);
}

}  // namespace

ExtrapolationTestWidget::ExtrapolationTestWidget() : QSplitter(Qt::Horizontal), m_fft(std::make_shared<FFT_2D>())
{
    setObjectName("ExtrapolationTestWidget");
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    left->addStretch(10);
    m_method = grid->addLabeledComboBox("Method", 0);
    // extrapolate() chooses by index, not by text: 0 runs fourier() and anything else runs
    // local_radon_max(), so the order of these items matters.
    m_method->addItems({"Fourier", "Local radon"});
    connect(m_method, &QComboBox::currentIndexChanged, this, &ExtrapolationTestWidget::extrapolate);
    grid->addLabel(, 1, 0);
    const char* slot = SLOT(extrapolate());
    m_leFraction1 = grid->addLabeledLineEdit("Fourier fraction #1", "0.4", 2, this, slot);
    m_leFraction2 = grid->addLabeledLineEdit("Fourier fraction #2", "0.4", 3, this, slot);
    m_leNoiseLimit = grid->addLabeledLineEdit("Fourier noise limit", "0.4", 4, this, slot);
    m_leNoiseWindow = grid->addLabeledLineEdit("Fourier noise window", "40", 5, this, slot);
    grid->addLabel(, 6, 0);
    m_lePadding = grid->addLabeledLineEdit("Padding (trace count)", "5", 7, this, slot);
    m_leMinTime = grid->addLabeledLineEdit("Minimum time", "-350", 8, this, slot);
    m_leSampleCount = grid->addLabeledLineEdit("Sample count", "250", 9, this, slot);
    m_leCorrTraces = grid->addLabeledLineEdit("Corr traces", "3", 10, this, slot);
    m_leCorrWindow = grid->addLabeledLineEdit("Corr window (samples)", "9", 11, this, slot);
    grid->addPushButton("Extrapolate", 12, 1, this, slot);
    addWidget(left);

    m_plot = new Painter_CompositeWidget(this, false, false, 0, 0);
    addWidget(m_plot);
    setStretchFactor(1, 10);
    // extrapolate() returns at once while this flag is set. Clearing it last keeps a signal sent
    // during construction from reaching controls that do not exist yet.
    m_building = false;
}

ExtrapolationTestWidget::~ExtrapolationTestWidget() = default;

// Only stores the gather; nothing is computed or redrawn until extrapolate() runs.
void ExtrapolationTestWidget::setGather(const std::shared_ptr<Gather>& gather) { m_gather = gather; }

// The pointer is not owned: the display must outlive its use in show_result(), or be replaced by
// null, which skips that step.
void ExtrapolationTestWidget::setDisplayWidget(GatherDisplayWidget* display) { m_display = display; }

void ExtrapolationTestWidget::extrapolate()
{
    if (m_building) return;
    // The old results go first, so after an early return m_grid is null, which fourier(),
    // local_radon_max() and show_result() each check for.
    m_traces.clear();
    m_grid.reset();
    if (!m_gather || !m_gather->headerExists("Trace", "Trend_Time")) return;

    // The loop below overwrites samples, start time and interval of the traces, so it works on the
    // result of copy() and not on m_gather.
    auto gather = m_gather->copy();
    m_minTime = static_cast<float>(Tools_Qt::readDoubleClamped(m_leMinTime, -300.0, -2000.0, 0.0));
    m_sampleCount = Tools_Qt::readIntClamped(m_leSampleCount, 200, 100, 1000);
    m_padding = Tools_Qt::readIntClamped(m_lePadding, 5, 1, 50);
    const int noiseWindow = Tools_Qt::readIntClamped(m_leNoiseWindow, 40, 10, 200);
    const double noiseLimit = Tools_Qt::readDoubleClamped(m_leNoiseLimit, 0.4, 0.01, 1.0);
    const bool fourierMethod = m_method->currentIndex() == 0;
    const auto S = static_cast<uint64_t>(m_sampleCount);

    const int32_t count = gather->traceCount();
    for (int32_t i = 0; i < count; ++i) {
        const auto trace = gather->getTrace(i, false);
        // Resampling needs a sample interval; without one the run stops here.
        if (!trace || !(trace->m_sampleInterval > 0.0f)) return;
    }
    // Both arrays are scratch space shared by all extrapolate_trace() calls of a run, and must
    // hold m_sampleCount values.
    m_dips = std::make_shared<Array_Float_1D>(S);
    m_misfits = std::make_shared<Array_Float_1D>(S);
    CubicArrayInterpolator1D interpolator;
    auto work = std::make_shared<Array_Float_1D>(S);
    // With 10 traces and a padding of 5 the grid has 20 rows: 0 to 4 and 15 to 19 are padding, 5
    // to 14 hold the gather. m_traces gets the same layout from the pushes before, in and after
    // the loop.
    m_grid = std::make_shared<Array_Float_2D>(count + 2 * m_padding, m_sampleCount);
    for (int32_t p = 0; p < m_padding; ++p) m_traces.push_back(std::make_shared<Array_Float_1D>(S));

    m_noisy = 0;
    int32_t row = m_padding;
    Gather_Iterator it(gather);
    while (it.next()) {
        const auto& trace = it.m_trace;
        // The time shift is added to the start time here, so the resampled traces line up on the
        // shifted axis.
        interpolator.set_array(trace->getSamples(), trace->m_startTime + trace->m_timeShift, trace->m_sampleInterval);
        interpolator.prepare();
        interpolator.fill_array(work, m_minTime, kSampleInterval);
        normaliseTrace(*work);
        trace->setSamples(static_cast<int64_t>(S), work->m_data, true);
        trace->m_startTime = m_minTime;
        trace->m_sampleInterval = kSampleInterval;
        // A noisy trace is zeroed rather than removed: it adds nothing to the transform, yet keeps
        // its row, so later traces stay in step with the grid. The local radon method keeps such
        // traces as they are.
        if (fourierMethod && work->window_ratio(noiseWindow) > noiseLimit) {
            work->fill(0.0f);
            ++m_noisy;
        }
        // work is reused for the next trace, so the list needs its own copy.
        m_traces.push_back(work->clone());
        if (row < m_grid->length1) std::copy(work->m_data, work->m_data + S, m_grid->m_data[row]);
        ++row;
    }
    std::cout << "ExtrapolationTestWidget::extrapolate() num_noisy " << m_noisy << std::endl;
    for (int32_t p = 0; p < m_padding; ++p) m_traces.push_back(std::make_shared<Array_Float_1D>(S));

    if (fourierMethod)
        fourier();
    else
        local_radon_max();
    show_result();
}

void ExtrapolationTestWidget::fourier()
{
    if (!m_grid) return;
    if (static_cast<size_t>(m_grid->length1) != m_traces.size()) VELMORA_REPORT("bad sizes");
    // The transform needs 4 rows and 4 columns: a smaller grid is shown as
    // resampled, unfiltered.
    if (m_grid->length1 < 4 || m_grid->length2 < 4) {
        show_result();
        return;
    }
    Stopwatch stopwatch;
    m_fft->compute(m_grid, 1);
    elapsed_print_millisec(stopwatch, "ExtrapolationTestWidget::fourier()");
    const int32_t L1 = m_fft->paddedRows();
    const int32_t L2 = m_fft->paddedCols();
    std::cout << "ExtrapolationTestWidget::fourier() " << " len1 " << L1 << " len2 " << L2 << std::endl;

    const auto re = m_fft->array("Real");
    const auto im = m_fft->array("Imag");
    const int32_t H1 = L1 / 2;
    const int32_t H2 = L2 / 2;
    const double f1 = Tools_Qt::readDoubleClamped(m_leFraction1, 0.3, 0.05, 0.94);
    const double f2 = Tools_Qt::readDoubleClamped(m_leFraction2, 0.3, 0.05, 0.94);
    // Example: 32 padded rows give H1 = 16, and a fraction of 0.4 gives r0 = 6 (6.4 cut down), so
    // rows 6 to 16 are zeroed. Columns follow the same rule with H2 and the second fraction. The
    // real and imaginary parts must lose the same cells.
    const auto r0 = static_cast<int32_t>(H1 * f1);
    const auto c0 = static_cast<int32_t>(H2 * f2);
    for (const auto& a : {re, im}) {
        for (int32_t r = r0; r <= H1 && r < a->length1; ++r) std::fill(a->m_data[r], a->m_data[r] + a->length2, 0.0f);
        for (int32_t r = 0; r < a->length1; ++r)
            for (int32_t c = c0; c <= H2 && c < a->length2; ++c) a->m_data[r][c] = 0.0f;
    }
    m_fft->inverse(m_grid);
    // The padding rows are copied back too; this is where the extrapolated traces get their
    // values. The transform pads its own arrays, so both copies are limited to what grid and trace
    // really hold.
    const auto rows = std::min<size_t>(m_traces.size(), static_cast<size_t>(m_grid->length1));
    for (size_t r = 0; r < rows; ++r) {
        auto& trace = *m_traces[r];
        const auto n = std::min<uint64_t>(trace.length, static_cast<uint64_t>(m_grid->length2));
        std::copy(m_grid->m_data[r], m_grid->m_data[r] + n, trace.m_data);
        // The samples were written straight through m_data, so the trace has to be told that its
        // known minimum and maximum no longer hold.
        trace.minmax_stale = true;
    }
    show_result();
}

// Collects up to count neighbours of trace t on one side, with direction 1 towards higher indices
// and -1 towards lower ones. For t = 4, direction 1 and count 3 these are traces 5, 6 and 7. The
// list holds shared pointers to the traces, not copies.
void ExtrapolationTestWidget::takeReferences(int32_t t, int32_t direction, int32_t count)
{
    m_references.clear();
    const auto N = static_cast<int32_t>(m_traces.size());
    for (int32_t l = 1; l <= count; ++l) {
        const int32_t r = t + direction * l;
        // Fewer traces than asked: those that exist, nearest first.
        if (r < 0 || r >= N) break;
        m_references.push_back(m_traces[static_cast<size_t>(r)]);
    }
}

void ExtrapolationTestWidget::local_radon_max()
{
    if (!m_grid) return;
    const auto N = static_cast<int32_t>(m_traces.size());
    if (m_grid->length1 != N) VELMORA_REPORT("bad sizes");
    const int32_t n = Tools_Qt::readIntClamped(m_leCorrTraces, 5, 2, 11);
    auto run = [&](int32_t t, int32_t direction) {
        std::cout << "ExtrapolationTestWidget::local_radon_max() " << " t " << t << std::endl;
        takeReferences(t, direction, n);
        for (const auto& reference : m_references)
            std::cout << "ExtrapolationTestWidget::local_radon_max() " << reference->min() <<  << reference->max()
                      << std::endl;
        // extrapolate_trace() takes its input from m_references and m_target, so both must be set
        // before the call.
        m_target = m_traces[static_cast<size_t>(t)];
        extrapolate_trace();
    };
    // Both loops move outwards from the gather, because each finished trace becomes a reference
    // for the next. With a padding of 5 and three references, trace 4 is built from 5, 6 and 7,
    // then trace 3 from 4, 5 and 6. Going inwards would start from padding that is not filled yet.
    for (int32_t t = m_padding - 1; t >= 0; --t) run(t, 1);
    for (int32_t t = N - m_padding; t <= N - 1; ++t) run(t, -1);
}

// Builds m_target in two steps: for each sample it finds the slope along which the references
// agree best, then it averages the references along a smoothed version of those slopes.
void ExtrapolationTestWidget::extrapolate_trace()
{
    if (!m_target) return;
    m_target->fill(0.0f);
    m_dips->fill(0.0f);
    // Samples outside the scanned range keep slope 0 and this large misfit, so their weight in the
    // smoothing below is only about 0.0001.
    m_misfits->fill(10000.0f);
    std::cout << std::endl << std::endl;
    const int32_t S = m_sampleCount;
    // Half the window on each side of the centre: 9 gives 4, hence 9 samples. An even 8 also gives
    // 4, and 0 or 1 uses the centre alone.
    const int32_t h = Tools_Qt::readIntClamped(m_leCorrWindow, 9, 0, 31) / 2;
    // The steepest scan moves 3 * m_padding samples over n traces, so this margin keeps reads
    // inside the references. With 250 samples and a padding of 5, j runs from 15 to 233 and the
    // positions read lie between 0 and 248.
    const int32_t j0 = 3 * m_padding;
    const int32_t j1 = S - 3 * m_padding - 1;
    const auto count = static_cast<int32_t>(m_references.size());
    // A target without references stays zero.
    if (j0 >= j1 || count == 0) return;
    // The slope per trace is k / n with n the references asked for; with
    // fewer references the same slopes are scanned over those that exist.
    const int32_t n = Tools_Qt::readIntClamped(m_leCorrTraces, 5, 2, 11);
    std::vector<float> values(static_cast<size_t>(count));
    std::vector<const Array_Float_1D*> refs;
    for (const auto& r : m_references) refs.push_back(r.get());
    // R(x): linear between samples, the end value outside the trace.
    const auto at = [](const Array_Float_1D& r, float x) {
        // Written as a negated comparison so that a NaN position also ends here and never reaches
        // the integer conversion. Between samples, x = 2.25 gives 0.75 of sample 2 plus 0.25 of
        // sample 3.
        if (!(x > 0.0f) || r.length < 2) return r.length ? r.m_data[0] : 0.0f;
        if (x >= static_cast<float>(r.length - 1)) return r.m_data[r.length - 1];
        const auto i = static_cast<uint64_t>(x);
        const float f = x - static_cast<float>(i);
        return (1.0f - f) * r.m_data[i] + f * r.m_data[i + 1];
    };

    for (int32_t j = j0; j < j1; ++j) {
        float bestDip = 0.0f;
        double bestMisfit = 1e30;
        for (int32_t k = -3 * m_padding; k <= 3 * m_padding; ++k) {
            const float slope = static_cast<float>(k) / static_cast<float>(n);
            double mean = 0.0;
            for (int32_t l = 1; l <= count; ++l) {
                // Reference l lies l traces away from the target, so its shift grows with l. With
                // k = 6 and n = 3 the slope is 2, and the three references are read at j + 2, j +
                // 4 and j + 6.
                const float x = static_cast<float>(j) + static_cast<float>(l) * slope;
                values[static_cast<size_t>(l - 1)] = at(*refs[static_cast<size_t>(l - 1)], x);
                mean += values[static_cast<size_t>(l - 1)];
            }
            mean /= count;
            double misfit = 0.0;
            for (float v : values) misfit += std::fabs(v - mean);
            // The strict comparison keeps the first of equal misfits, which is the lowest k.
            if (misfit < bestMisfit) {
                bestMisfit = misfit;
                bestDip = static_cast<float>(k);
            }
        }
        // What is stored is the step k, not the slope; the division by n follows when the
        // references are averaged.
        m_dips->m_data[j] = bestDip;
        m_misfits->m_data[j] = static_cast<float>(bestMisfit);
    }

    for (int32_t i = j0; i < j1; ++i) {
        double weighted = 0.0;
        double weights = 1e-15;
        // Positions before the first or past the last sample add nothing.
        for (int32_t m = std::max(0, i - h); m <= std::min(S - 1, i + h); ++m) {
            // The small constant avoids a division by zero and caps the weight at 10000 for a
            // perfect fit. A misfit of 1 weighs about 1, so well-matched samples dominate the
            // averaged slope.
            const double w = 1.0 / (static_cast<double>(m_misfits->m_data[m]) + 1e-4);
            weighted += w * m_dips->m_data[m];
            weights += w;
        }
        const auto dip = static_cast<float>(weighted / weights);
        double sum = 0.0;
        for (int32_t l = 1; l <= count; ++l) {
            const float x = static_cast<float>(i) + static_cast<float>(l) * dip / static_cast<float>(n);
            sum += at(*refs[static_cast<size_t>(l - 1)], x);
        }
        m_target->m_data[i] = static_cast<float>(sum / count);
    }
    // Averaging and smoothing change the energy, so normalising comes last. It brings the trace to
    // the scale of the others before it serves as a reference itself.
    m_target->smooth3();
    normaliseTrace(*m_target);
    m_target->minmax_stale = true;
}

void ExtrapolationTestWidget::show_result()
{
    // The plot is emptied before the grid check, so a call without a grid leaves it blank.
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    if (!m_grid) return;
    auto result = std::make_shared<Gather>(nullptr, nullptr, m_minTime, kSampleInterval, m_sampleCount);
    const int32_t indexSlot = result->headerIndexAdd("Trace", "IndexInFile", kIntHeader);
    const int32_t interpSlot = result->headerIndexAdd("Trace", "Interp", kIntHeader);
    const auto N = static_cast<int32_t>(m_traces.size());
    for (int32_t i = 0; i < N; ++i) {
        auto trace = result->newTrace();
        const auto& samples = *m_traces[static_cast<size_t>(i)];
        trace->setSamples(static_cast<int64_t>(samples.length), samples.m_data, true);
        trace->m_startTime = m_minTime;
        trace->m_sampleInterval = kSampleInterval;
        trace->setHeaderInt(indexSlot, i);
        // The padding traces get 0 and the traces of the gather 1. With 20 traces and a padding of
        // 5, traces 5 to 14 carry 1.
        trace->setHeaderInt(interpSlot, i < m_padding || i >= N - m_padding ? 0 : 1);
    }
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_wiggles->setGather(result);
    if (m_display) m_display->applyToDisplay(m_wiggles);
    // Set after applyToDisplay(), so these values stand whatever that call writes to m_wiggles.
    // The table and column names must match the "Interp" header added above.
    m_wiggles->m_alternateBackground = true;
    m_wiggles->m_alternateColor = QColor(200, 255, 255);
    m_wiggles->m_alternateTable = "Trace";
    m_wiggles->m_alternateColumn = "Interp";
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
}

}  // namespace Tarnwick
