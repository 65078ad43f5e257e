#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

// The trace sorting and selection steps. Each editor binds its processing item over its shared data
// and options record; their panels are empty for now, so they leave the
// record as it was loaded.

class StreamItem_UI_TraceSelector_Header : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TraceSelector_Header)
};

class StreamItem_UI_Sorter_SingleHeader : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Sorter_SingleHeader)
};

class StreamItem_UI_Sorter_TwoHeader : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Sorter_TwoHeader)
};

}  // namespace Tarnwick
