#include "qt/Stream/streamitem_ui_pickedit.h"

#include "data/Gather/stream_pickerqc.h"
#include "data/Gather/stream_pickvalue.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

VELMORA_PANELLESS_EDITOR(StreamItem_UI_OutlierFix, Stream_OutlierFix)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_PickerQC, Stream_PickerQC)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_PickerSetValue, Stream_PickerSetValue)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_PickerKillOutlier, Stream_KillOutlier)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_V0_Plus_KZ, Stream_V0_Plus_KZ)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_PickAverage, Stream_PickAverage)

}  // namespace Tarnwick
