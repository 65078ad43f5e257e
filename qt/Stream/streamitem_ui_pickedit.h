#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace Tarnwick {

class ComboStringList;
class OffsetRangeWidget_Grid;
class PolygonActionWidget_Grid;
class SliderParameter_Double;

// Editors of the steps that edit, check or predict first-break picks:
// outlier repair and kill, pick averaging, the STA/LTA pick check, setting a
// pick value and predicted picks through a V0 + kZ velocity. Pick-name lists
// offer the stream's pick names. Controls wired to `handleEditor` apply at
// once; the `handleSlider`, `handleHeaders`, `handleEdit` and `handleChange`
// slots only announce the change, after which the stream editor applies
// every editor.

class StreamItem_UI_OutlierFix : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_OutlierFix)
    ComboStringList* m_comboEvent = nullptr;
    ComboStringList* m_comboPick = nullptr;
    QLineEdit* m_leOutlierDT = nullptr;
    QLineEdit* m_leOutlierLoops = nullptr;
    QCheckBox* m_chkKillOutliers = nullptr;
    QLineEdit* m_leOutlierKillDT = nullptr;
};

class StreamItem_UI_PickerQC : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerQC)
    ComboStringList* m_comboName = nullptr;
    QLineEdit* m_leWindowSTA = nullptr;
    QLineEdit* m_leWindowLTA = nullptr;
    QLineEdit* m_leHeaderName = nullptr;
    QCheckBox* m_chkKill = nullptr;
    SliderParameter_Double* m_sliderCutoff = nullptr;
public Q_SLOTS:
    void handleEdit();
};

// Shows the stored value, offset range and polygon actions, so that applying
// writes back what was loaded unless the user changes it.
class StreamItem_UI_PickerSetValue : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerSetValue)
    QLineEdit* m_leValue = nullptr;
    OffsetRangeWidget_Grid* m_offsets = nullptr;
    PolygonActionWidget_Grid* m_polygons = nullptr;
};

class StreamItem_UI_PickerKillOutlier : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerKillOutlier)
    ComboStringList* m_comboPick = nullptr;
    SliderParameter_Double* m_sliderShift = nullptr;
    SliderParameter_Double* m_sliderRadius = nullptr;
};

// The pick-name list is filled once, when the panel is built.
class StreamItem_UI_V0_Plus_KZ : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_V0_Plus_KZ)
    ComboStringList* m_comboPick = nullptr;
    QLineEdit* m_le_ztop = nullptr;
    QLineEdit* m_le_v0 = nullptr;
    QLineEdit* m_le_k = nullptr;
};

// Only "Apply options" applies. The input versions stored in "m_listWidget"
// are selected when the panel is built; a refill keeps the selection shown.
// A stored version the stream's pick names do not offer is listed after
// them, selected. Applying writes the selected versions that were stored, in
// their stored order, then the newly selected ones.
class StreamItem_UI_PickAverage : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickAverage)
    ComboStringList* m_comboPick = nullptr;
    QLineEdit* m_leMaxStdDev = nullptr;
    QListWidget* m_listWidget = nullptr;

private:
    // Fills the list with the stream's pick names and selects `chosen`;
    // chosen names the stream does not offer follow them.
    void fillList(const std::vector<std::string>& chosen);
    std::vector<std::string> selectedVersions() const;
};

}  // namespace Tarnwick
