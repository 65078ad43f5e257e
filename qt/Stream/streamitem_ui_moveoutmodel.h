#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

// The moveout steps that take their times from a refraction model of the merge. Each editor binds its processing item over its shared data
// and options record; their panels are empty for now, so they leave the
// record as it was loaded.

class StreamItem_UI_MoveoutDelayTime : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutDelayTime)
};

class StreamItem_UI_MoveoutDelayTime_Branch : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutDelayTime_Branch)
};

class StreamItem_UI_MoveoutVNS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutVNS)
};

class StreamItem_UI_MoveoutAANS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutAANS)
};

}  // namespace Tarnwick
