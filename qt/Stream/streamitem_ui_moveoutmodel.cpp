/*
 * Pairs each of the four moveout editor classes with the stream item it edits, one macro line per
 * pair, so this source holds no panel code itself.
 */
#include "qt/Stream/streamitem_ui_moveoutmodel.h"

#include "data/Gather/stream_moveout.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

VELMORA_PANELLESS_EDITOR(StreamItem_UI_MoveoutDelayTime, Stream_MoveoutDelayTime)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_MoveoutDelayTime_Branch, Stream_MoveoutDelayTime_Branch)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_MoveoutVNS, Stream_MoveoutVNS)
VELMORA_PANELLESS_EDITOR(StreamItem_UI_MoveoutAANS, Stream_MoveoutAANS)

}  // namespace Tarnwick
