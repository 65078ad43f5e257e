#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class SliderParameter_Double;

// Editors of the signal-processing and noise steps of a processing stream.
// Each binds the processing item named in its comment over the editor's
// shared data and options record. Line-edit texts are stored as typed (the
// items apply their own defaults and limits), sliders with "%f", check boxes
// as "1"/"0".

#define VELMORA_FILTER_EDITOR_BODY(Class)                                                          \
public:                                                                                           \
    Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);      \
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;    \
    void refreshFromGather() override;                                                            \
    void applyToItem() override;                                                                  \
    QWidget* editorWidget() override;                                                             \
    std::string className() const override { return #Class; }

// `Stream_Filter_BandpPass`: "Corner #1" .. "Corner #4" under "Corner1" ..
// "Corner4" (shown 3, 6, 30, 40 when absent).
class StreamItem_UI_Filter_BandPass : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_Filter_BandPass)
    QLineEdit* m_leCorner[4] = {nullptr, nullptr, nullptr, nullptr};
};

// `Stream_Filter_FrequencyDespike`: "Spike amplitude" (`m_leSpikeLevel`) and
// "Maximum iterations" ("MaxIter").
class StreamItem_UI_Filter_FrequencyDespike : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_Filter_FrequencyDespike)
    QLineEdit* m_leSpikeLevel = nullptr;
    QLineEdit* m_leMaxIter = nullptr;
};

// `Stream_Filter_RotatePhase`: the "Phase (degrees)" slider under "m_slider".
class StreamItem_UI_Filter_RotatePhase : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_Filter_RotatePhase)
    SliderParameter_Double* m_slider = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender);
};

// `Stream_KillNoisyTraces`: window and ratio sliders and the kill box.
class StreamItem_UI_KillNoisyTraces : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_KillNoisyTraces)
    SliderParameter_Double* m_sliderWindow = nullptr;
    SliderParameter_Double* m_sliderRatio = nullptr;
    QCheckBox* m_chkKill = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender);
};

// `Stream_SimpleEnvelope`: the refine and Hilbert boxes (both off when
// absent; the item itself refines by default).
class StreamItem_UI_SimpleEnvelope : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_SimpleEnvelope)
    QCheckBox* m_chkRefine = nullptr;
    QCheckBox* m_chkUseHilbert = nullptr;
};

// `Stream_WhiteNoise`: random-noise level and the five sine-wave settings.
class StreamItem_UI_WhiteNoise : public StreamItem_UI {
    Q_OBJECT
    VELMORA_FILTER_EDITOR_BODY(StreamItem_UI_WhiteNoise)
    QLineEdit* m_leNoiseLevel = nullptr;
    QLineEdit* m_leSine_Percent = nullptr;
    QLineEdit* m_leSine_MinAmp = nullptr;
    QLineEdit* m_leSine_MaxAmp = nullptr;
    QLineEdit* m_leSine_MinFreq = nullptr;
    QLineEdit* m_leSine_MaxFreq = nullptr;
};

#undef VELMORA_FILTER_EDITOR_BODY

}  // namespace Tarnwick
