#pragma once

#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class SliderParameter_Double;

// Editors of the moveout steps that need no refraction model. Each binds its
// processing item of the same name without "UI_" over the editor's shared
// data and options record; building a panel stores every key it shows.

// "Velocity" slider (read limited to 100..30000, default 4000, written "%f"),
// "Zero mean" ("m_chkZeroMean") and "Use Distance rather than Offset"
// ("m_chkUseDistance").
class StreamItem_UI_LMO : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_LMO)
    SliderParameter_Double* m_sliderVelocity = nullptr;
    QCheckBox* m_chkZeroMean = nullptr;
    QCheckBox* m_chkUseDistance = nullptr;
public Q_SLOTS:
    void handleSlider(QWidget* sender) override;
};

// "MaxOffset" (text, "500"), "Pick" (the stream's pick names, "Pick_User")
// and "m_combo_weight" (0 "Inverse", 1 "Inverse-square", 2 "Inverse-fourth").
class StreamItem_UI_MoveoutNeighborPicks : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutNeighborPicks)
    QLineEdit* m_leDistance = nullptr;
    ComboStringList* m_comboPick = nullptr;
    ComboStringList* m_comboWeight = nullptr;
public Q_SLOTS:
    void reload();
};

// "CDP", "Shot", "Station" (each on by default), "m_leBulk" ("0"), and for the
// plain trend the windowed gather ("m_chkCreateWindowedGather",
// "m_leWindowT0-300", "m_leWindowNumSamp200").
class StreamItem_UI_MoveoutTrend : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutTrend)
    QCheckBox* m_chkCdp = nullptr;
    QCheckBox* m_chkShot = nullptr;
    QCheckBox* m_chkStation = nullptr;
    QLineEdit* m_leBulk = nullptr;
    QCheckBox* m_chkCreateWindowedGather = nullptr;
    QLineEdit* m_leWindowT0 = nullptr;
    QLineEdit* m_leWindowNumSamp = nullptr;
public Q_SLOTS:
    // Reloads the merge's trends (when the stream has a merge), then applies
    // and announces the change.
    void reload();
};

class StreamItem_UI_MoveoutTrendAzimuth : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_MoveoutTrendAzimuth)
    QCheckBox* m_chkCdp = nullptr;
    QCheckBox* m_chkShot = nullptr;
    QCheckBox* m_chkStation = nullptr;
    QLineEdit* m_leBulk = nullptr;
public Q_SLOTS:
    void reload();
};

// "m_leTime" ("-300"), "m_leDigi" ("4"), "m_leSamples" ("200"), as typed.
class StreamItem_UI_TimeWindow : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TimeWindow)
    QLineEdit* m_leTime = nullptr;
    QLineEdit* m_leDigi = nullptr;
    QLineEdit* m_leSamples = nullptr;
public Q_SLOTS:
    void reload();
};

}  // namespace Tarnwick
