#pragma once

#include "qt/Stream/streamitem_ui.h"

namespace Tarnwick {

class FileSelectorWidget_Grid;

// The SEG-Y export step of a stream (`Stream_SegyExport`): the header
// dictionary file ("m_fs_dict") and the SEG-Y file written ("m_fs_segy"),
// each chosen through a file dialog and stored as chosen, unchecked (the
// item reports what it cannot read or write).
class StreamItem_UI_SegyExport : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_SegyExport)
    FileSelectorWidget_Grid* m_fs_dict = nullptr;
    FileSelectorWidget_Grid* m_fs_segy = nullptr;
};

}  // namespace Tarnwick
