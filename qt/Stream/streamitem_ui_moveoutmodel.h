#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;

namespace Tarnwick {

class AANSSelectionWidget;
class ComboStringList;
class DelayTimeSelectionWidget;
class VNSSelectionWidget;

// The moveout steps that take their times from a refraction model of the
// merge: each editor chooses the model by name ("ModelName_AANS",
// "ModelName_VNS", "ModelName_DelayTime") and the options of applying it.
// The model list offers the models of the stream's merge; without a merge it
// is empty and disabled, and applying leaves the stored model name alone, so
// a stream keeps its model when it is opened and saved outside its merge.
// `reload` does nothing.

// Writes its choices in `refreshFromGather`, which `applyToItem` calls.
// "useGaussSeidelTerms" and "useEikonalCode" are read (so the record holds
// them) but never written.
class StreamItem_UI_MoveoutAANS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutAANS)
    AANSSelectionWidget* m_selector = nullptr;
    QCheckBox* m_chkShotResidual = nullptr;
    QCheckBox* m_chkStationResidual = nullptr;
public Q_SLOTS:
    void reload();
};

// Writes its choices in `refreshFromGather`, which `applyToItem` calls.
class StreamItem_UI_MoveoutVNS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutVNS)
    VNSSelectionWidget* m_selector = nullptr;
    QCheckBox* m_chkShotResidual = nullptr;
    QCheckBox* m_chkStationResidual = nullptr;
    QCheckBox* m_chkGaussSeidel = nullptr;
public Q_SLOTS:
    void reload();
};

// The uphole and water combos store their index, limited to 0..2.
class StreamItem_UI_MoveoutDelayTime : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutDelayTime)
    DelayTimeSelectionWidget* m_selector = nullptr;
    QCheckBox* m_chkRemoveTraces = nullptr;
    QCheckBox* m_chkApplyVel = nullptr;
    QCheckBox* m_chkApplyShotDT = nullptr;
    QCheckBox* m_chkApplyStationDT = nullptr;
    QCheckBox* m_chkApplyAnis = nullptr;
    ComboStringList* m_cmbUphole = nullptr;
    ComboStringList* m_cmbWater = nullptr;
public Q_SLOTS:
    void reload();
};

class StreamItem_UI_MoveoutDelayTime_Branch : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutDelayTime_Branch)
    DelayTimeSelectionWidget* m_selector = nullptr;
public Q_SLOTS:
    void reload();
};

}  // namespace Tarnwick
