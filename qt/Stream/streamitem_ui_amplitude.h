#pragma once

#include "qt/Stream/streamitem_ui.h"

class QLineEdit;

namespace Tarnwick {

// Editors of the amplitude steps of a processing stream. Each binds its
// processing item of the same name without "UI_" (`Stream_AGC` for
// `StreamItem_UI_AGC`) over the editor's shared data and options record.

#define VELMORA_AMPLITUDE_EDITOR_BODY(Class)                                                       \
public:                                                                                           \
    Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);      \
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;    \
    void refreshFromGather() override;                                                            \
    void applyToItem() override;                                                                  \
    QWidget* editorWidget() override;                                                             \
    std::string className() const override { return #Class; }

// "Window (ms)" under "Window", stored as typed (shown default "400").
class StreamItem_UI_AGC : public StreamItem_UI {
    Q_OBJECT
    VELMORA_AMPLITUDE_EDITOR_BODY(StreamItem_UI_AGC)
    QLineEdit* m_leWindow = nullptr;
};

// The editors without parameters: an empty panel, options never changed.
class StreamItem_UI_AmpSquared : public StreamItem_UI {
    Q_OBJECT
    VELMORA_AMPLITUDE_EDITOR_BODY(StreamItem_UI_AmpSquared)
};

class StreamItem_UI_FlipPolarity : public StreamItem_UI {
    Q_OBJECT
    VELMORA_AMPLITUDE_EDITOR_BODY(StreamItem_UI_FlipPolarity)
};

class StreamItem_UI_RMS : public StreamItem_UI {
    Q_OBJECT
    VELMORA_AMPLITUDE_EDITOR_BODY(StreamItem_UI_RMS)
};

#undef VELMORA_AMPLITUDE_EDITOR_BODY

}  // namespace Tarnwick
