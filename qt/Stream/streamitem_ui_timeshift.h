#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Database_ColumnWidget;
class HeaderSelectorWidget_Grid;

// The time-shift steps. Each editor binds its processing item over its shared
// data and options record. Line edits are stored as typed; the items read
// them with their own defaults and limits.

// `Stream_ApplyGeometry`: a shot and/or station column of the merge or of
// one of its models ("Type", "Model", "Column", "useShot", "useStation") and
// the two multipliers. Without a merge in the shared data there is no panel:
// "shared data???" is reported once per editor.
class StreamItem_UI_ApplyGeometry : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ApplyGeometry)
    Database_ColumnWidget* m_columnSelector = nullptr;
    QLineEdit* m_le_scalar_shot = nullptr;
    QLineEdit* m_le_scalar_station = nullptr;
    bool m_reportedNoMerge = false;
};

// `Stream_ApplyStatics`: the same column choice, offering only the columns
// whose names begin with "Statics".
class StreamItem_UI_ApplyStatics : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ApplyStatics)
    Database_ColumnWidget* m_columnSelector = nullptr;
    bool m_reportedNoMerge = false;
};

// `Stream_PickShift`: the trace header holding the pick times ("Table",
// "Column").
class StreamItem_UI_PickShift : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickShift)
    HeaderSelectorWidget_Grid* m_pickHeader = nullptr;
};

// `Stream_ElevationStatics`: datum, replacement velocity and the zero-mean,
// shot and station boxes.
class StreamItem_UI_ElevationStatics : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ElevationStatics)
    QCheckBox* m_chk_zero_mean = nullptr;
    QCheckBox* m_chk_shot = nullptr;
    QCheckBox* m_chk_station = nullptr;
    QLineEdit* m_le_datum = nullptr;
    QLineEdit* m_le_velocity = nullptr;
};

}  // namespace Tarnwick
