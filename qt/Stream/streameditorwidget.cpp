/*
 * Joins the step list, the shown panel and the stream file into one editor. The list widget works
 * on the same sequence object and reports through its changed signal; handleChanged then shows the
 * selected item's panel, applies the panels, announces the change and saves. Edits inside a panel
 * arrive through parametersModified and go to applyEdits instead, which leaves the shown panel
 * alone. The item editors own their panels; the holder only borrows the one on show.
 */
#include "qt/Stream/streameditorwidget.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarnwick {

StreamEditorWidget::StreamEditorWidget()
    : QSplitter(Qt::Vertical),
      m_sharedData(std::make_shared<StreamSharedData>()),
      m_sequence(std::make_shared<StreamItemSequence_UI>())
{
    setObjectName("StreamEditorWidget");

    auto* upper = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    BoxLayoutWidget* tools = upper->addHBoxLayoutWidget(0, 0, 0);
    tools->addPushButton("Open", 0, this, SLOT(open()));
    tools->addPushButton("Save", 0, this, SLOT(save()));
    tools->addPushButton("Save as", 0, this, SLOT(saveAs()));
    tools->addStretch(10);
    m_addButton = tools->addPushButton("Add", 0);
    m_addMenu = new QMenu(QString(), m_addButton);
    m_addButton->setMenu(m_addMenu);
    {
        StreamItem_UI_List registry(m_sharedData);
        for (const std::string& category : registry.categories()) {
            QMenu* group = Tools_Qt::subMenu(m_addMenu, QString::fromStdString(category));
            for (const std::string& name : registry.displayNames(category)) {
                // A throwaway editor is made for each name just to read its item's description.
                // That text is all handleAdd gets back from the action, so it is also the key by
                // which the item is created.
                std::shared_ptr<StreamItem_UI> editor =
                    registry.createByDisplayName(name, std::make_shared<DataStore>());
                if (!editor->m_item) continue;
                Tools_Qt::addAction(group, QString::fromStdString(editor->m_item->description()), this,
                                    SLOT(handleAdd()));
            }
        }
    }
    m_control = new StreamEditorControlWidget(m_sequence, m_sharedData, 15);
    upper->addWidget(m_control, 10);
    connect(m_control, &StreamEditorControlWidget::changed, this, &StreamEditorWidget::handleChanged);

    auto* lower = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    m_runTimeLabel = new ColorLabel(" ");
    m_runTimeLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label_setText_black(m_runTimeLabel, " ");
    lower->addWidget(m_runTimeLabel, 0);
    lower->addSpacing(10);
    m_editorHolder = new SingleChildWidget();
    lower->addWidget(m_editorHolder, 10);

    addWidget(upper);
    addWidget(lower);
    Tools_Qt::adjustFontSize(this, -1, true);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    // A dialog that holds the editor keeps itself open on OK while a panel
    // of the stream refuses a number (said on its field): the job would run
    // the stream as the panels last stored it.
    new DialogAcceptCheck(this, [this](QWidget*) { return m_sequence->panelsAccepted(); });
}

// The holder only borrows the shown panel; its item editor deletes it.
StreamEditorWidget::~StreamEditorWidget()
{
    // Has to happen in the body: the members that keep the item editors alive are released after
    // it, while the holder, a child widget, is deleted later still by the base class.
    if (m_editorHolder) m_editorHolder->clear();
}

void StreamEditorWidget::openPath(const RootPath& path)
{
    // Kept even when nothing is loaded from it, so the next change is written to this path.
    m_path = path;
    m_sequence->openFile(path, std::make_shared<StreamItem_UI_List>(m_sharedData));
    m_control->m_selected = 0;
    m_control->resetWidgets();
}

void StreamEditorWidget::open()
{
    const QString path =
        Tools_Path::getOpenFileName(this, "Select stream file", "Stream files (*.stream)");
    if (path.size() <= 1) return;
    // A file that is not a stream (a header map, say) would empty the list,
    // and the next save would write the empty stream over it.
    // The file the user chose.
    const RootPath file = VelmoraAppData::root_path_of(path.toStdString());
    const std::string refused = StreamItemSequence_UI::refusal(file);
    if (!refused.empty()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot open stream"),
                                     QString::fromStdString(refused) + QStringLiteral(";\nthe stream is unchanged."));
        return;
    }
    openPath(file);
    // openPath emits nothing and leaves the old panel in place, so this call shows row 0,
    // announces the stream and saves it.
    handleChanged();
}

void StreamEditorWidget::newStream() {}

void StreamEditorWidget::saveAs()
{
    const QString path = Tools_Path::getSaveFileName(this, "New stream file name", "Stream");
    if (path.size() <= 1) return;
    // The file the user chose.
    m_path = VelmoraAppData::root_path_of(path.toStdString());
    // m_path has already moved to the new file, so later changes go there whatever this save
    // returns.
    save();
}

void StreamEditorWidget::handleAdd()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    m_control->handleAddStreamItem(action->text().toStdString());
}

void StreamEditorWidget::delete_all()
{
    while (m_sequence->count() > 0) m_sequence->removeAt(m_sequence->count() - 1);
    m_control->m_selected = 0;
    m_control->resetWidgets();
    // The items have left the sequence, and m_current may be the last owner of the shown one; the
    // holder lets go first because reset() can delete the panel.
    m_editorHolder->clear();
    m_current.reset();
    label_setText_black(m_runTimeLabel, "");
    // resetWidgets emits nothing, so handleChanged does not run and this method has to save and
    // announce by itself.
    saveEdit();
    Q_EMIT changed();
    Q_EMIT m_sequence->sequenceModified();
}

std::shared_ptr<StreamItemSequence> StreamEditorWidget::buildSequence()
{
    return m_sequence->buildSequence(m_sharedData);
}

void StreamEditorWidget::showRunTime()
{
    // Cleared first so that the early return leaves no time of an earlier item.
    label_setText_black(m_runTimeLabel, "");
    if (!m_current || !m_current->m_item) return;
    label_setText_blue(m_runTimeLabel,
                       QString::fromStdString("Process run time: " +
                                              int_to_text_grouped(m_current->m_item->lastRunMicros()) +
                                              " microseconds"));
}

bool StreamEditorWidget::addItemByClassName(const std::string& className, bool emitChanged)
{
    StreamItem_UI_List registry(m_sharedData);
    std::shared_ptr<StreamItem_UI> item = registry.createByClassName(className, std::make_shared<DataStore>());
    if (!item) return false;
    m_sequence->append(item);
    m_control->m_selected = m_sequence->count() - 1;
    m_control->resetWidgets();
    // Without emitChanged the new item is in the stream but not yet in the file; the next saved
    // change writes it. In either case this method marks the new row but does not switch the
    // panel.
    if (emitChanged) {
        Q_EMIT changed();
        saveEdit();
    }
    return true;
}

std::set<std::string> StreamEditorWidget::sharedPickNames() const
{
    std::set<std::string> names;
    for (const auto& [name, on] : m_sharedData->m_writtenPickColumns)
        if (on) names.insert(name);
    return names;
}

void StreamEditorWidget::toggle_selected() { m_control->toggle_selected(); }

void StreamEditorWidget::applyEdits()
{
    // Comes before the signal so that listeners re-running the stream work with the new values.
    m_sequence->applyAll();
    Q_EMIT changed();
    saveEdit();
}

void StreamEditorWidget::handleChanged()
{
    label_setText_black(m_runTimeLabel, "");
    const int selected = m_control->m_selected;
    if (m_sequence->count() == 0) {
        // The last item was deleted: the empty stream is what the user has.
        m_editorHolder->clear();
        m_current.reset();
        Q_EMIT changed();
        saveEdit();
        return;
    }
    if (selected < 0 || selected >= m_sequence->count()) {
        m_editorHolder->clear();
        return;
    }
    m_current = m_sequence->m_items[static_cast<size_t>(selected)];
    // Read before editorWidget(), which may create the panel; a panel made now has not been
    // connected yet.
    const bool panelExisted = m_current->m_editor != nullptr;
    m_editorHolder->setWidget(m_current->editorWidget());
    // Unique: an editor that shows no panel (no merge yet) is asked again
    // at every selection.
    if (!panelExisted)
        connect(m_current.get(), &StreamItem_UI::parametersModified, this, &StreamEditorWidget::applyEdits,
                Qt::UniqueConnection);
    m_sequence->applyAll();
    Q_EMIT changed();
    saveEdit();
    // Comes last because a listener may run the stream during changed, and the time shown is that
    // of the item's latest run.
    showRunTime();
}

bool StreamEditorWidget::save()
{
    // Without a usable path there is nothing to write, which counts as success.
    if (!m_path.valid() || m_path.text().size() <= 2) return true;
    if (!userSaveLanded(this, m_path, m_sequence->saveToFile(m_path))) return false;
    // A fresh object forgets an earlier failed edit save, so saveUnsavedEdits has nothing left to
    // retry.
    m_editSave = RetriedSave(QStringLiteral("stream"));
    return true;
}

bool StreamEditorWidget::saveEdit()
{
    if (!m_path.valid() || m_path.text().size() <= 2) return true;
    return m_editSave.run(this, m_path, [this] { return m_sequence->saveToFile(m_path); });
}

QString StreamEditorWidget::saveUnsavedEdits()
{
    // Without a pending failure the result is empty and nothing is written. Otherwise saveEdit
    // runs once: success gives an empty text, another failure its sentence.
    return !m_editSave.failing() || saveEdit() ? QString() : m_editSave.failureText();
}

}  // namespace Tarnwick
