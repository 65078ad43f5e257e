#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Tarnwick {

class HeaderSelectorWidget_Grid;
class SliderParameter_Double;

// Editors of the signal-processing and noise steps of a processing stream.
// Each binds the processing item named in its comment over the editor's
// shared data and options record. Line-edit texts are stored as typed (the
// items apply their own defaults and limits), sliders with "%f", check boxes
// as "1"/"0".

// `Stream_Filter_BandpPass`: "Corner #1" .. "Corner #4" under "Corner1" ..
// "Corner4" (shown 3, 6, 30, 40 when absent). Unlike the other texts each
// corner is applied as the filter takes it: limited to its range, or its
// default when it is not a number, shown so in its field and stored so.
class StreamItem_UI_Filter_BandPass : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Filter_BandPass)
    QLineEdit* m_leCorner[4] = {nullptr, nullptr, nullptr, nullptr};
};

// `Stream_Filter_FrequencyDespike`: "Spike amplitude" (`m_leSpikeLevel`).
class StreamItem_UI_Filter_FrequencyDespike : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Filter_FrequencyDespike)
    QLineEdit* m_leSpikeLevel = nullptr;
};

// `Stream_Filter_RotatePhase`: the "Phase (degrees)" slider under "m_slider".
class StreamItem_UI_Filter_RotatePhase : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Filter_RotatePhase)
    SliderParameter_Double* m_slider = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// `Stream_KillNoisyTraces`: window and ratio sliders and the kill box.
class StreamItem_UI_KillNoisyTraces : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_KillNoisyTraces)
    SliderParameter_Double* m_sliderWindow = nullptr;
    SliderParameter_Double* m_sliderRatio = nullptr;
    QCheckBox* m_chkKill = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// `Stream_SimpleEnvelope`: the refine and Hilbert boxes (both off when
// absent; the item itself refines by default).
class StreamItem_UI_SimpleEnvelope : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_SimpleEnvelope)
    QCheckBox* m_chkRefine = nullptr;
    QCheckBox* m_chkUseHilbert = nullptr;
};

// `Stream_WhiteNoise`: the random-noise level (the item's sine bursts take
// no settings).
class StreamItem_UI_WhiteNoise : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_WhiteNoise)
    QLineEdit* m_leNoiseLevel = nullptr;
};

// `Stream_Filter_FFT_2D`: analysis window and the two cut-offs on the first
// tab, despiking and noisy-trace interpolation on the second.
class StreamItem_UI_FFT_2D : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_FFT_2D)
    QLineEdit* m_leWindowStartTime = nullptr;
    QLineEdit* m_leWindowLength = nullptr;
    SliderParameter_Double* m_slider_1 = nullptr;
    SliderParameter_Double* m_slider_2 = nullptr;
    QCheckBox* m_chkFreqDespike = nullptr;
    QLineEdit* m_leSpikeLevel = nullptr;
    QCheckBox* m_chkIgnoreNoisyTraces = nullptr;
    SliderParameter_Double* m_slider_level = nullptr;
    SliderParameter_Double* m_slider_window = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// `Stream_TraceMixer`: correlation window and shift, noise window, stack
// width (odd, 3..19) and loop count (1..5) as numbers, not list indexes.
// Nothing is stored until the first panel build has ended.
class StreamItem_UI_TraceMixer : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TraceMixer)
    bool m_building = true;
    QLineEdit* m_leCorrMinTime = nullptr;
    QLineEdit* m_leCorrMaxTime = nullptr;
    QLineEdit* m_leCorrShift = nullptr;
    QLineEdit* m_leNoiseWindow = nullptr;
    QComboBox* m_cmbCount = nullptr;
    QCheckBox* m_chkFreqDespike = nullptr;
    QLineEdit* m_leSpikeLevel = nullptr;
    QComboBox* m_cmbLoops = nullptr;
public Q_SLOTS:
    void handleCombo(int index);
};

// `Stream_BruteStack`: two sort headers chosen from the headers of the
// gathers that ran through the stream, the half-width n of the trace window
// (stored as n), the time window and the noise weighting.
class StreamItem_UI_BruteStack : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_BruteStack)
    bool m_building = false;
    HeaderSelectorWidget_Grid* m_sort1HeaderWidget = nullptr;
    HeaderSelectorWidget_Grid* m_sort2HeaderWidget = nullptr;
    QComboBox* m_cmbTraceCount = nullptr;
    QLineEdit* m_leMinTime = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QCheckBox* m_chkApplyNoise = nullptr;
    QLineEdit* m_leNoiseTimeWindow = nullptr;
public Q_SLOTS:
    void handleCombo(int index);
};

}  // namespace Tarnwick
