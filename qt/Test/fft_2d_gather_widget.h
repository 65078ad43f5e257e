#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Array_Float_2D;
class FFT_2D;
class Gather;
class Painter_CompositeWidget;

// The magnitude of the 2-D Fourier transform (trace index by time) of the
// gather on display, over the time window "Start time" to "End time" (ms).
// Each trace is resampled at the gather's sample interval from the window's
// start (cubic, zero outside the trace), the grid is transformed with
// zero padding to powers of two, and the magnitude is drawn with x the
// wavenumber bin (transform order) and y the frequency in Hz.
//
// Nothing is drawn while "Display 2D FFT" is off, without a gather, for a
// gather of fewer than 4 traces, a sample interval not above 0 or a window of
// more than 2^20 samples. Runs on the GUI thread; nothing is stored.
class FFT_2D_Gather_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit FFT_2D_Gather_Widget(QWidget* unused = nullptr);
    ~FFT_2D_Gather_Widget() override;

    // Keeps the gather and computes.
    void setGather(const std::shared_ptr<Gather>& gather);

    static constexpr int kMinimumSamples = 32;
    static constexpr int kMaximumSamples = 1 << 20;

    std::shared_ptr<Gather> m_gather;
    // One row per trace, one column per window sample, of the last
    // computation.
    std::shared_ptr<Array_Float_2D> m_grid;
    std::unique_ptr<FFT_2D> m_fft;
    // What the last computation drew (null when it drew nothing).
    std::shared_ptr<Array_Float_2D> m_magnitude;
    double m_frequencyStep = 0.0;
    Painter_CompositeWidget* m_plot = nullptr;
    QCheckBox* m_chkDisplay = nullptr;
    QLineEdit* m_leStart = nullptr;
    QLineEdit* m_leEnd = nullptr;

public Q_SLOTS:
    void compute();
};

}  // namespace Tarnwick
