#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

// The pick editing and pick QC steps. Each editor binds its processing item over its shared data
// and options record; their panels are empty for now, so they leave the
// record as it was loaded.

class StreamItem_UI_OutlierFix : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_OutlierFix)
};

class StreamItem_UI_PickerQC : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerQC)
};

class StreamItem_UI_PickerSetValue : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerSetValue)
};

class StreamItem_UI_PickerKillOutlier : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickerKillOutlier)
};

class StreamItem_UI_V0_Plus_KZ : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_V0_Plus_KZ)
};

class StreamItem_UI_PickAverage : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickAverage)
};

}  // namespace Tarnwick
