#include "qt/Stream/streamitem_ui_timeshift.h"

#include "data/Gather/stream_applygeometry.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

VELMORA_PANELLESS_EDITOR(StreamItem_UI_ApplyGeometry, Stream_ApplyGeometry)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_ApplyStatics, Stream_ApplyStatics)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_PickShift, Stream_PickShift)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_ElevationStatics, Stream_ElevationStatics)

}  // namespace Tarnwick
