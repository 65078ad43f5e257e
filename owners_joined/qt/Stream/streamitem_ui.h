#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace Tarnwick {

class DataStore;
class GatherDictionary;
class StreamItem;
class StreamSharedData;

// The editor of one step of a processing stream: it owns the processing
// item, shares that item's options record, carries the on/off and lock flags
// the stream editor shows, and builds on demand the panel through which the
// user sets the options. Always held by shared pointer.
class StreamItem_UI : public QObject {
    Q_OBJECT
public:
    // A null shared data is reported ("Invalid flow") and replaced by a new
    // one; a null options record by a new empty one. The subclass then makes
    // its processing item over the same pair.
    StreamItem_UI(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);
    // Deletes the panel (detached first from whoever shows it).
    ~StreamItem_UI() override;

    // A new editor of the same class over this editor's shared data and the
    // given options record (not a copy of this editor's).
    virtual std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) = 0;
    // After the item has processed a gather: editors offering header names
    // reload them from `m_headerDictionary`.
    virtual void refreshFromGather() = 0;
    // The panel's values into `m_options`; nothing while the panel was never
    // made.
    virtual void applyToItem() = 0;
    // The panel, made on the first call from `m_options`.
    virtual QWidget* editorWidget() = 0;
    // The editor's class name: the registry key and the name stream files store.
    virtual std::string className() const = 0;

    // The picking event a new picker editor proposes: "PickEvent" of the
    // description record of the merge that the item's shared data holds;
    // "Peak" when there is no item, shared data or merge, or the merge names
    // none.
    std::string defaultPickEvent() const;

    // Whether the panel's checked fields (checkNumberOnAccept and the like)
    // hold what they take; true while the panel was never made. The first
    // refused field is said on its field; asked again without `say` while
    // the panel's fields hold the same texts and its boxes and lists the
    // same choices (every panel is applied after any change of the stream),
    // it refuses without a word. A panel stores its fields only once they
    // are accepted; a host asks with `say` before it starts work with the
    // stream.
    bool panelAccepted(bool say = false);

    // Switched on: only such items run and go into executable streams.
    bool m_enabled = true;
    // Left alone by the stream editor's hot-key toggle.
    bool m_locked = true;
    std::shared_ptr<StreamItem> m_item;
    std::shared_ptr<DataStore> m_options;
    std::shared_ptr<StreamSharedData> m_sharedData;
    QWidget* m_editor = nullptr;
    // The headers of the gather as it reached this item in the last run.
    std::shared_ptr<GatherDictionary> m_headerDictionary;

private:
    // The texts and choices of the panel when it last refused a field.
    std::optional<QString> m_refusedTexts;

Q_SIGNALS:
    void parametersModified();

public Q_SLOTS:
    // `applyToItem`, then `parametersModified`; nothing while a field of
    // the panel is refused (said on its field).
    void handleEditor();
    // The same; the argument is ignored.
    void handleEditorWidget(QWidget* sender);
    // Only `parametersModified`: the stream editor then applies every
    // editor. Editors whose sliders apply at once override `handleSlider`.
    virtual void handleSlider(QWidget* sender);
    void handleHeaders();
    void handleChange();
};

// The declarations every editor class repeats: the constructor over the
// shared data and options (it makes the item over the same pair) and the
// five overrides, `className` giving the class's own name.
#define VELMORA_STREAM_EDITOR_BODY(Class)                                                        public:                                                                                               Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);          std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;        void refreshFromGather() override;                                                                void applyToItem() override;                                                                      QWidget* editorWidget() override;                                                                 std::string className() const override { return #Class; }

// The constructor and `create` of an editor whose item class is `Item`
// (for source files that include the item's header).
#define VELMORA_STREAM_EDITOR_MAKE(Class, Item)                                                      Class::Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options)         : StreamItem_UI(std::move(sharedData), std::move(options))                                    {                                                                                                     m_item = std::make_shared<Item>(m_sharedData, m_options);                                     }                                                                                                 std::shared_ptr<StreamItem_UI> Class::create(const std::shared_ptr<DataStore>& options)           {                                                                                                     return std::make_shared<Class>(m_sharedData, options);                                        }

// An editor without options of its own to show yet: an empty vertical panel;
// applying and refreshing leave the record as it is (for source files that
// also include qt/Shared/boxlayoutwidget.h and <QVBoxLayout>).
#define VELMORA_PANELLESS_EDITOR(Class, Item)                                                        VELMORA_STREAM_EDITOR_MAKE(Class, Item)                                                           void Class::refreshFromGather() {}                                                                void Class::applyToItem() {}                                                                      QWidget* Class::editorWidget()                                                                    {                                                                                                     if (!m_editor) m_editor = new BoxLayoutWidget(new QVBoxLayout, 2, 2);                             return m_editor;                                                                              }

}  // namespace Tarnwick
