/*
 * Picks the displayed trace nearest the pointer, cuts a window from it and shows its spectrum, a
 * series of sine fits and the best single fit. setGather, setPointer and the controls all end in
 * recompute, which finds the trace again each time and leaves the window in m_window. The spectrum
 * reads m_window directly, while m_single and m_series each fit a copy of it. Both fits must have
 * run before showSeries and showSignal, because these read the results held in the two objects.
 */
#include "qt/Test/frequencywidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/table.h"
#include "data/Shared/tools_math.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// The layer passed for the renderables and overlays of all three plots.
constexpr int kLayer = 1000;
// An upper bound on the points in the series: a window that cannot be fitted ends it sooner.
constexpr int kSeriesPasses = 10;

// Empties both the inner plot and the composite around it, since renderables are cleared
// separately on each.
void clearPlot(Painter_CompositeWidget* plot)
{
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
}

// A curve of the array's values against their index, as connected lines.
std::shared_ptr<PR_Points> lineOf(const std::shared_ptr<Array_Float_1D>& values, const QColor& colour, int width)
{
    auto curve = std::make_shared<PR_Points>();
    curve->m_symbols = false;
    curve->m_connect = true;
    curve->m_pen = QPen(colour, width);
    // The x value is the sample index, not a time. Null values give a curve without points, which
    // can still be added to a plot.
    if (values)
        for (uint64_t j = 0; j < values->length; ++j) curve->addPoint(static_cast<double>(j), values->m_data[j]);
    return curve;
}

// Called after the curves have been added, so that the scaling is set up with the new content in
// place.
void finishPlot(Painter_CompositeWidget* plot, const QString& xTitle, const QString& yTitle)
{
    plot->setScaleMethod_1();
    plot->mooz();
    plot->setHorizontalAxisTitle(xTitle);
    plot->setVerticalAxisTitle(yTitle);
}

// Builds a tab page headed by a red note. The box has no parent yet; the caller adds its content
// and passes it to the tab widget, which takes ownership.
BoxLayoutWidget* noteBox(const QString& note)
{
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    ColorLabel* label = box->addColorLabel("", 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_red(label, note);
    return box;
}

}  // namespace

FrequencyWidget::FrequencyWidget(QWidget*)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3),
      m_window(std::make_shared<Array_Float_1D>(10)),
      m_fft(std::make_shared<FFT_1D>()),
      m_single(std::make_shared<DominantFrequency_V2>()),
      m_series(std::make_shared<DominantFrequency_V2>())
{
    setObjectName("FrequencyWidget");
    m_single->m_verbose = false;
    m_series->m_verbose = false;

    // The trace and window choices sit in separate group boxes, so each pair of buttons is a
    // choice of its own. This pair has no slot: a change here takes effect at the next recompute.
    GridLayoutGroupBox* selection = addGridLayoutGroupBox("Trace selection", 0, 3, 3);
    m_chkTrackMouse = selection->addRadioButton("Track mouse movement", 0, 0);
    m_chkUseHotKey = selection->addRadioButton("Use hot key", 0, 1);
    m_chkUseHotKey->setChecked(true);

    GridLayoutGroupBox* window = addGridLayoutGroupBox("Time window selection", 0, 3, 3);
    m_chkUseEntireTrace = window->addRadioButton("Use entire trace", 0, 1, this, SLOT(recompute()));
    m_chkUseTimeWindow = window->addRadioButton("Use time window", 1, 1, this, SLOT(recompute()));
    m_chkUseTimeWindow->setChecked(true);
    m_leWindow = window->addLabeledLineEdit("Analysis time window (ms)", "400", 2, this, SLOT(recompute()));
    m_leMaxFrequency = window->addLabeledLineEdit("Maximum display frequency", "70", 3, this, SLOT(recompute()));

    m_spectrumPlot = new Painter_CompositeWidget(this, false, false, 0, 0);
    m_spectrumPlot->m_showColorBar = false;
    addWidget(m_spectrumPlot, 10);

    m_tabs = new QTabWidget;
    addWidget(m_tabs, 10);
    m_dominantPlot = new Painter_CompositeWidget(this, false, false, 0, 0);
    m_dominantPlot->m_showColorBar = false;
    m_tabs->addTab(m_dominantPlot, "Dominant frequencies");

    BoxLayoutWidget* signal = noteBox("Must use (Time Window) and (Hot Key) options");
    m_table = new SimpleTableWidget;
    signal->addWidget(m_table, 10);
    m_tabs->addTab(signal, "Dominant signal");

    BoxLayoutWidget* curves = noteBox("Must use (Time Window) and (Hot Key) options");
    ColorLabel* legend = curves->addColorLabel("", 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_blue(legend, "RED=input  BLACK=best fit  GREEN=(input - best fit)");
    m_signalPlot = new Painter_CompositeWidget(this, false, false, 0, 0);
    m_signalPlot->m_showColorBar = false;
    curves->addWidget(m_signalPlot, 10);
    m_tabs->addTab(curves, "Signal plots");
}

FrequencyWidget::~FrequencyWidget() = default;

// The pointer position and time are kept, so a new gather is analysed at the place last pointed
// to. With other settings the plots wait for the next setPointer or a change in one of the window
// controls.
void FrequencyWidget::setGather(const std::shared_ptr<Gather>& gather)
{
    m_gather = gather;
    m_trace.reset();
    m_traceIndex = -9999;
    if (m_chkUseHotKey->isChecked() && m_chkUseTimeWindow->isChecked()) recompute();
}

void FrequencyWidget::setPointer(double tracePosition, double time)
{
    m_tracePosition = tracePosition;
    m_time = time;
    m_trace.reset();
    m_traceIndex = -9999;
    recompute();
}

// Works in three stages: find the trace, place the window, then fit and draw. The trace is dropped
// first, so m_trace stays null and m_traceIndex stays -9999 when there is no gather or no
// displayed trace.
void FrequencyWidget::recompute()
{
    const bool useWindow = m_chkUseTimeWindow->isChecked();
    m_leWindow->setEnabled(useWindow);

    m_trace.reset();
    m_traceIndex = -9999;
    if (!m_gather) return;
    // Traces that are not displayed are skipped. The comparison is strict, so a tie goes to the
    // lower index: with traces at 10 and 12 and the pointer at 11, the one at 10 is kept.
    double best = 1e30;
    const int32_t count = m_gather->traceCount();
    for (int32_t i = 0; i < count; ++i) {
        auto trace = m_gather->getTrace(i, false);
        if (!trace || !trace->m_displayed) continue;
        const double distance = std::fabs(trace->m_displayPosition - m_tracePosition);
        if (distance < best) {
            best = distance;
            m_trace = trace;
            m_traceIndex = i;
        }
    }
    if (!m_trace) return;

    const double interval = m_trace->m_sampleInterval;
    // Takes the trace's shift out of the pointer time, to get back to the time axis of its
    // samples. With a pointer at 500 ms, a shift of 20, a start time of 0 and a 2 ms interval, the
    // trace time is 480 and the pointer sample 240.
    m_traceTime = m_time - static_cast<double>(m_trace->m_timeShift);
    m_pointerSample = interval > 0.0 ? static_cast<int32_t>((m_traceTime - m_trace->m_startTime) / interval) : 0;

    const auto samples = m_trace->getSamples();
    const int32_t n = samples ? static_cast<int32_t>(samples->length) : 0;
    // A fit needs at least two samples, and a sample interval to turn its
    // frequency into hertz.
    if (n < 2 || !(interval > 0.0)) return;
    int32_t start = 0;
    int32_t length = n;
    if (useWindow) {
        const double window = Tools_Qt::readDoubleClamped(m_leWindow, 200.0, 20.0, 2000.0);
        // Rounds to the nearest sample count and keeps it between 1 and n: 400 ms at 2 ms gives
        // 200 samples. About pointer sample 240 the window then starts at 140.
        length = std::min(n, static_cast<int32_t>(window / interval + 0.5));
        length = std::max(length, 1);
        start = m_pointerSample - length / 2;
        if (start < 1) start = 0;
        // Near the end of the trace the window slides back instead of shrinking: with n = 250 and
        // 200 samples, a start of 140 becomes 50. Since length never exceeds n, the limit is not
        // negative and the copy below stays inside the samples.
        start = std::min(start, n - length);
    }
    m_windowStart = start;
    m_windowLength = length;
    // The array is replaced only when the length changes; otherwise the new samples overwrite the
    // old ones in place.
    if (static_cast<int32_t>(m_window->length) != length)
        m_window = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(length));
    std::copy(samples->m_data + start, samples->m_data + start + length, m_window->m_data);
    // The samples were written straight through m_data, so the array has to be told that its
    // minimum and maximum are out of date.
    m_window->minmax_stale = true;

    // Each object gets its own clone, so neither fit shares an array with the other or with the
    // spectrum, which reads m_window afterwards.
    m_single->computeDominantFrequency(m_window->clone());
    m_series->computeDominantFrequency(m_window->clone());

    const double maxFrequency = Tools_Qt::readDoubleClamped(m_leMaxFrequency, 70.0, 5.0, 240.0);
    showSpectrum(maxFrequency, interval);
    showSeries(maxFrequency, interval);
    // The table and curves of the best sine are refreshed only for a time window without mouse
    // tracking. A failed fit clears them, so that they do not show the sine of an earlier window.
    if (!m_chkUseEntireTrace->isChecked() && !m_chkTrackMouse->isChecked()) {
        if (m_single->m_valid)
            showSignal();
        else
            clearSignal();
    }
}

// The renderable shares m_fft instead of holding a copy, so the next compute on m_fft also changes
// the data behind the plot.
void FrequencyWidget::showSpectrum(double maxFrequency, double sampleInterval)
{
    m_fft->compute(m_window, 1);
    clearPlot(m_spectrumPlot);
    auto spectrum = std::make_shared<PR_FFT_1D>();
    spectrum->m_fft = m_fft;
    spectrum->m_sampleInterval = sampleInterval;
    spectrum->m_symbolSize = 7;
    spectrum->m_maxFrequency = maxFrequency;
    m_spectrumPlot->addRenderable(spectrum, kLayer);
    m_spectrumPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), kLayer);
    finishPlot(m_spectrumPlot, "Frequency", "Amplitude");
}

// Expects m_series to hold the fit of the whole window already. The loop plots that fit and then
// replaces it with a fit of its residual, so m_series no longer describes the original window on
// return.
void FrequencyWidget::showSeries(double maxFrequency, double sampleInterval)
{
    auto points = std::make_shared<PR_Points>();
    points->m_symbols = true;
    points->m_connect = false;
    points->m_symbolSize = 9;
    points->m_fixedX = true;
    points->m_xMin = 0.0;
    points->m_xMax = maxFrequency;
    // Each pass fits the residual of the one before; the series ends at the
    // first window without a fit rather than repeating the last one.
    for (int k = 0; k < kSeriesPasses && m_series->m_valid; ++k) {
        // Converts radians per sample to hertz, with the interval in ms: 0.2513 at 2 ms is 0.2513
        // / (6.28318 * 0.002), about 20 Hz.
        const double f = m_series->Optimum_Frequency / (6.28318 * sampleInterval * 0.001);
        // Guards the division: a pass whose Energy_Output is zero is plotted with a ratio of 0.
        const double ratio =
            m_series->Energy_Output > 0.0 ? m_series->Energy_Sine / m_series->Energy_Output : 0.0;
        points->addPoint(f, ratio);
        // The clone keeps the input apart from m_residual, which belongs to the very object that
        // runs the fit.
        m_series->computeDominantFrequency(m_series->m_residual->clone());
    }
    clearPlot(m_dominantPlot);
    m_dominantPlot->addRenderable(points, kLayer);
    m_dominantPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), kLayer);
    finishPlot(m_dominantPlot, "Frequency", "Energy ratio");
}

// Needs a valid m_single, which recompute checks before the call. The table and the curves show
// the same three series: the input with its mean removed, the fitted sine and their difference, so
// an input of 3 against a fit of 2.5 gives an error of 0.5.
void FrequencyWidget::showSignal()
{
    const int64_t n = m_single->m_n;
    auto table = std::make_shared<Table>("sig", n);
    const auto input = table->column(table->column_name(table->column_add("Input", ColumnType::Double)));
    const auto fit = table->column(table->column_name(table->column_add("Best sine curve", ColumnType::Double)));
    const auto error = table->column(table->column_name(table->column_add("Error ", ColumnType::Double)));
    for (int64_t j = 0; j < n; ++j) {
        const float in = m_single->m_demeaned->get(static_cast<uint64_t>(j));
        const float model = m_single->m_model->get(static_cast<uint64_t>(j));
        input->setFloat(static_cast<uint64_t>(j), in);
        fit->setFloat(static_cast<uint64_t>(j), model);
        error->setFloat(static_cast<uint64_t>(j), in - model);
    }
    m_table->setTable(table, true, true);

    // Subtracts in a clone, because m_demeaned itself is drawn as the red curve.
    auto difference = m_single->m_demeaned->clone();
    for (uint64_t j = 0; j < difference->length; ++j) difference->m_data[j] -= m_single->m_model->m_data[j];
    clearPlot(m_signalPlot);
    m_signalPlot->addRenderable(lineOf(m_single->m_demeaned, Qt::red, 2), kLayer);
    m_signalPlot->addRenderable(lineOf(m_single->m_model, Qt::black, 1), kLayer);
    m_signalPlot->addRenderable(lineOf(difference, Qt::green, 2), kLayer);
    m_signalPlot->addOverlay(std::make_shared<PR_AxisLines>(true, false), kLayer);
    finishPlot(m_signalPlot, "Sample", "Amplitude");
}

// Puts an empty table in place of the old one and leaves the curve plot without curves.
void FrequencyWidget::clearSignal()
{
    m_table->setTable(std::make_shared<Table>("sig", 0), true, true);
    clearPlot(m_signalPlot);
    m_signalPlot->mooz();
}

}  // namespace Tarnwick
