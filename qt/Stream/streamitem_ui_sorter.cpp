#include "qt/Stream/streamitem_ui_sorter.h"

#include "data/Gather/stream_sorter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

VELMORA_PANELLESS_EDITOR(StreamItem_UI_TraceSelector_Header, Stream_TraceSelector_Header)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_Sorter_SingleHeader, Stream_Sorter_SingleHeader)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_Sorter_TwoHeader, Stream_Sorter_TwoHeader)

}  // namespace Tarnwick
