#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class PolygonPickerLimitWidget;
class SliderParameter_Double;

// Editors of the picking steps that put first breaks on every gather: the
// threshold auto picker, the amplitude and energy onset pickers, the
// nearest-time picker and snap to event. Each binds its processing item of
// the same name without "UI_". Pick-name lists offer the stream's pick names
// and are refilled after every run; the polygon panel stores
// "PickerShotPolygonRequirement" and "PickerStationPolygonRequirement".
// `handleSlider` and `handleHeaders` only announce the change: the stream
// editor then applies every editor.

class StreamItem_UI_PickerTAP : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerTAP)
    SliderParameter_Double* m_sliderThreshold = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
    ComboStringList* m_comboEvent = nullptr;
    ComboStringList* m_comboPick = nullptr;
    QCheckBox* m_chkSTALTA = nullptr;
    QLineEdit* m_leShortWindow = nullptr;
    QLineEdit* m_leLongWindow = nullptr;
    SliderParameter_Double* m_sliderCutoff = nullptr;
    QCheckBox* m_chkVelFan = nullptr;
    QLineEdit* m_leFanMinVel = nullptr;
    QLineEdit* m_leFanMaxVel = nullptr;
    QCheckBox* m_chkOutliers = nullptr;
    QLineEdit* m_leOutlierDT = nullptr;
    QLineEdit* m_leOutlierLoops = nullptr;
    QCheckBox* m_chkKillOutliers = nullptr;
    QLineEdit* m_leOutlierKillDT = nullptr;
};

class StreamItem_UI_AmpOnset : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_AmpOnset)
    ComboStringList* m_comboPick = nullptr;
    SliderParameter_Double* m_sliderPercent = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
    QCheckBox* m_chkKillOutliers = nullptr;
    QLineEdit* m_leOutlierKillDT = nullptr;
};

class StreamItem_UI_EnergyOnset : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_EnergyOnset)
    ComboStringList* m_comboFrom = nullptr;
    ComboStringList* m_comboTo = nullptr;
    QLineEdit* m_leWindowMin = nullptr;
    QLineEdit* m_leWindowMax = nullptr;
    QLineEdit* m_lePercent = nullptr;
    QCheckBox* m_chkUseHilbert = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
};

class StreamItem_UI_PickerTimeZero : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerTimeZero)
    ComboStringList* m_comboEvent = nullptr;
    ComboStringList* m_comboPick = nullptr;
    SliderParameter_Double* m_sliderShift = nullptr;
    QCheckBox* m_chkApplyLimit = nullptr;
    QLineEdit* m_leLimit = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
};

class StreamItem_UI_SnapToEvent : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_SnapToEvent)
    ComboStringList* m_comboFrom = nullptr;
    ComboStringList* m_comboTo = nullptr;
    ComboStringList* m_comboEvent = nullptr;
    SliderParameter_Double* m_sliderShift = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
};

}  // namespace Tarnwick
