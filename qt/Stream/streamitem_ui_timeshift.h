#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

// The time-shift steps. Each editor binds its processing item over its shared data
// and options record; their panels are empty for now, so they leave the
// record as it was loaded.

class StreamItem_UI_ApplyGeometry : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ApplyGeometry)
};

class StreamItem_UI_ApplyStatics : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ApplyStatics)
};

class StreamItem_UI_PickShift : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_PickShift)
};

class StreamItem_UI_ElevationStatics : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_ElevationStatics)
};

}  // namespace Tarnwick
