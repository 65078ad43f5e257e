/*
 * Defines the AGC, squared-amplitude, polarity-flip and RMS editors. An editor's constructor makes
 * its processing item over the same shared data and options record that the editor holds, so the
 * options are the link between panel and item. The panel is built on the first call of
 * editorWidget and kept in m_editor. For AGC, the window text goes from the options into the field
 * when the panel is built, and applyToItem takes it back; the other three have no fields and store
 * nothing.
 */
#include "qt/Stream/streamitem_ui_amplitude.h"

#include "data/Gather/stream_amplitude.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

// The panel frame every amplitude editor starts from.
BoxLayoutWidget* makePanel() { return new BoxLayoutWidget(new QVBoxLayout, 2, 2); }

}  // namespace

// The item is made from the members, not the parameters, because both parameters have already been
// moved into the base class when the body runs. An editor from create shares this editor's shared
// data but works on the options record passed in, so it does not inherit this editor's settings.
#define VELMORA_AMPLITUDE_EDITOR(Class, Item)                                                            \
    Class::Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options)       \
        : StreamItem_UI(std::move(sharedData), std::move(options))                                       \
    {                                                                                                    \
        m_item = std::make_shared<Item>(m_sharedData, m_options);                                        \
    }                                                                                                    \
    std::shared_ptr<StreamItem_UI> Class::create(const std::shared_ptr<DataStore>& options)              \
    {                                                                                                    \
        return std::make_shared<Class>(m_sharedData, options);                                           \
    }                                                                                                    \
    void Class::refreshFromGather() {}

VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_AGC, Stream_AGC)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_AmpSquared, Stream_AmpSquared)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_FlipPolarity, Stream_FlipPolarity)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_RMS, Stream_RMS)

#undef VELMORA_AMPLITUDE_EDITOR

// ---- AGC ------------------------------------------------------------------------------

QWidget* StreamItem_UI_AGC::editorWidget()
{
    // A repeated call returns the existing panel, so text the user is typing is not replaced by
    // the stored value.
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_leWindow = grid->addLabeledLineEdit("Window (ms)", QString::fromStdString(m_options->value_get("Window", "400")),
                                          0, this, SLOT(handleEditor()));
    panel->addStretch(10);
    // Set last: a non-null m_editor means that the window field exists too.
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_AGC::applyToItem()
{
    // Without a panel there is no text to read, and the stored window has to stay as it is.
    if (!m_editor || !m_leWindow) return;
    m_options->value_set("Window", m_leWindow->text().toStdString());
}

// ---- editors without parameters ------------------------------------------------------------

#define VELMORA_EMPTY_PANEL_EDITOR(Class)                                                                \
    QWidget* Class::editorWidget()                                                                       \
    {                                                                                                    \
        if (!m_editor) {                                                                                 \
            auto* panel = makePanel();                                                                   \
            panel->addStretch(10);                                                                       \
            m_editor = panel;                                                                            \
        }                                                                                                \
        return m_editor;                                                                                 \
    }                                                                                                    \
    void Class::applyToItem() {}

// With no fields to read, the panel holds just a stretch, and applyToItem can be called with or
// without it.
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_AmpSquared)
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_FlipPolarity)
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_RMS)

#undef VELMORA_EMPTY_PANEL_EDITOR

}  // namespace Tarnwick
