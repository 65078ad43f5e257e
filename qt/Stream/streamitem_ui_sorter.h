#pragma once

#include "qt/Stream/streamitem_ui.h"

class QLineEdit;

namespace Tarnwick {

class HeaderSelectorWidget_Grid;

// The trace sorting and selection steps. Each editor binds its processing
// item over its shared data and options record and names trace headers by
// table and column. Until a gather has passed, the selectors list nothing
// and applying stores the names read from the record; a list text shorter
// than 2 characters never replaces a stored name.

// `Stream_TraceSelector_Header`: "Table", "Column" and the range "Minimum"
// .. "Maximum" (stored as typed).
class StreamItem_UI_TraceSelector_Header : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TraceSelector_Header)
    HeaderSelectorWidget_Grid* m_header = nullptr;
    QLineEdit* m_leMinimum = nullptr;
    QLineEdit* m_leMaximum = nullptr;
};

// `Stream_Sorter_SingleHeader`: "Table" and "Column".
class StreamItem_UI_Sorter_SingleHeader : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Sorter_SingleHeader)
    HeaderSelectorWidget_Grid* m_header = nullptr;
};

// `Stream_Sorter_TwoHeader`: "Table1"/"Column1" and "Table2"/"Column2".
class StreamItem_UI_Sorter_TwoHeader : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_Sorter_TwoHeader)
    HeaderSelectorWidget_Grid* m_header1 = nullptr;
    HeaderSelectorWidget_Grid* m_header2 = nullptr;
};

}  // namespace Tarnwick
