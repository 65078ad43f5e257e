#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class SliderParameter_Double;

// Editors of the amplitude steps of a processing stream. Each binds its
// processing item of the same name without "UI_" (`Stream_AGC` for
// `StreamItem_UI_AGC`) over the editor's shared data and options record.

// "Window (ms)" under "Window", stored as typed (shown default "400").
class StreamItem_UI_AGC : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_AGC)
    QLineEdit* m_leWindow = nullptr;
};

// The editors without parameters: an empty panel, options never changed.
class StreamItem_UI_AmpSquared : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_AmpSquared)
};

class StreamItem_UI_FlipPolarity : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_FlipPolarity)
};

class StreamItem_UI_RMS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_RMS)
};

// "Power" slider (0.1 .. 10) under "m_slider_power".
class StreamItem_UI_AmplitudeRange : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_AmplitudeRange)
    SliderParameter_Double* m_sliderPower = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// "Window (ms)" and "Taper (ms)" sliders.
class StreamItem_UI_Center_Window : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Center_Window)
    SliderParameter_Double* m_sliderWindow = nullptr;
    SliderParameter_Double* m_sliderTaper = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// Three-point filter box and the window, gap and loop counts.
class StreamItem_UI_EdgeDetector : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_EdgeDetector)
    QCheckBox* m_chkThreePoint = nullptr;
    QLineEdit* m_leWindow = nullptr;
    QLineEdit* m_leGap = nullptr;
    QLineEdit* m_leIterations = nullptr;
};

// A red note that the taper needs moveout, and the "Window (ms)" slider.
class StreamItem_UI_Gaussian_Taper : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Gaussian_Taper)
    SliderParameter_Double* m_sliderWindow = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// "Window length (ms)" and "Peak amplitude, percent" sliders.
class StreamItem_UI_NLAMP : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_NLAMP)
    SliderParameter_Double* m_sliderWindow = nullptr;
    SliderParameter_Double* m_sliderPercent = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// The ratio display box and the long and short windows, read as numbers
// (default 200, 5 .. 5000) and written back into their edits.
class StreamItem_UI_STA_LTA : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_STA_LTA)
    QCheckBox* m_chkOutputRatio = nullptr;
    QLineEdit* m_leLongWindow = nullptr;
    QLineEdit* m_leShortWindow = nullptr;
};

}  // namespace Tarnwick
