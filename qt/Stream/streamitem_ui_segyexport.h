#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

// The SEG-Y export step of a stream. Each editor binds its processing item over its shared data
// and options record; their panels are empty for now, so they leave the
// record as it was loaded.

class StreamItem_UI_SegyExport : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_SegyExport)
};

}  // namespace Tarnwick
