#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QRadioButton>

#include <memory>

class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class Array_Float_1D;
class ColorLabel;
class DominantFrequency_V2;
class FFT_1D;
class Gather;
class Painter_CompositeWidget;
class SimpleTableWidget;
class Trace;

// The frequency content of one trace of a window's gather, chosen by the
// mouse or by a hot key: the amplitude spectrum of the whole trace or of a
// time window about the pointer, a series of ten dominant frequencies (each
// sine fitted to what the earlier fits left over) against their energy
// ratios, and, for a window chosen by hot key, the best sine against the
// input as a table and as curves. Runs on the GUI thread; stores nothing.
class FrequencyWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit FrequencyWidget(QWidget* parent = nullptr);
    ~FrequencyWidget() override;

    // Keeps the gather and forgets the trace; analyses again at once only
    // with "Use hot key" and "Use time window".
    void setGather(const std::shared_ptr<Gather>& gather);
    // The analysis position (display x of the traces, time in ms), then
    // `recompute`.
    void setPointer(double tracePosition, double time);

    // The display reads the trace selection buttons itself.
    QRadioButton* m_chkTrackMouse = nullptr;
    QRadioButton* m_chkUseHotKey = nullptr;
    QRadioButton* m_chkUseEntireTrace = nullptr;
    QRadioButton* m_chkUseTimeWindow = nullptr;
    QLineEdit* m_leWindow = nullptr;
    QLineEdit* m_leMaxFrequency = nullptr;
    Painter_CompositeWidget* m_spectrumPlot = nullptr;
    Painter_CompositeWidget* m_dominantPlot = nullptr;
    Painter_CompositeWidget* m_signalPlot = nullptr;
    SimpleTableWidget* m_table = nullptr;
    QTabWidget* m_tabs = nullptr;

    std::shared_ptr<Gather> m_gather;
    double m_tracePosition = 0.0;
    double m_time = 0.0;
    std::shared_ptr<Trace> m_trace;
    int32_t m_traceIndex = -9999;
    double m_traceTime = 0.0;
    int32_t m_pointerSample = 0;
    // The first sample and length of the last analysed window.
    int32_t m_windowStart = 0;
    int32_t m_windowLength = 0;
    std::shared_ptr<Array_Float_1D> m_window;
    std::shared_ptr<FFT_1D> m_fft;
    std::shared_ptr<DominantFrequency_V2> m_single;
    std::shared_ptr<DominantFrequency_V2> m_series;

public Q_SLOTS:
    void recompute();

private:
    void showSpectrum(double maxFrequency, double sampleInterval);
    void showSeries(double maxFrequency, double sampleInterval);
    void showSignal();
    void clearSignal();
};

}  // namespace Tarnwick
