#include "qt/Stream/streamitem_ui_segyexport.h"

#include "data/Gather/stream_filter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

VELMORA_PANELLESS_EDITOR(StreamItem_UI_SegyExport, Stream_SegyExport)

}  // namespace Tarnwick
