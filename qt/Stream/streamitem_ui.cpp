/*
 * Keeps an item editor's options, shared data and settings panel together and passes panel edits
 * on. A field edit is checked, applied to the item and then announced by parametersModified, while
 * the slider, header and change slots only announce. The editor owns its panel and deletes it.
 */
#include "qt/Stream/streamitem_ui.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/Stream/streamitem_ui";
}

StreamItem_UI::StreamItem_UI(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options)
    : m_options(std::move(options)), m_sharedData(std::move(sharedData))
{
    if (!m_sharedData) {
        VELMORA_REPORT("Invalid flow");
        m_sharedData = std::make_shared<StreamSharedData>();
    }
    if (!m_options) m_options = std::make_shared<DataStore>();
}

StreamItem_UI::~StreamItem_UI()
{
    if (m_editor) {
        m_editor->setParent(nullptr);
        delete m_editor;
        m_editor = nullptr;
    }
}

std::string StreamItem_UI::defaultPickEvent() const
{
    if (!m_item || !m_item->m_shared || !m_item->m_shared->m_merge) return "Peak";
    return m_item->m_shared->m_merge->pickEvent();
}

bool StreamItem_UI::panelAccepted(bool say)
{
    if (!m_editor) return true;
    QStringList texts;
    for (const QLineEdit* edit : m_editor->findChildren<QLineEdit*>()) texts << edit->text();
    // The newline keeps fields 1 and 23 apart from 12 and 3.
    const QString typed = texts.join(QChar('\n'));
    // With say false, texts already refused are refused again without running fieldsAccepted,
    // which would tell the user once more. Once 12a is edited to 12 the texts differ and the check
    // runs.
    if (!say && m_refusedTexts && *m_refusedTexts == typed) return false;
    if (fieldsAccepted(m_editor)) {
        m_refusedTexts.reset();
        return true;
    }
    m_refusedTexts = typed;
    return false;
}

void StreamItem_UI::handleEditor()
{
    if (!panelAccepted(true)) return;
    applyToItem();
    Q_EMIT parametersModified();
}

void StreamItem_UI::handleEditorWidget(QWidget*) { handleEditor(); }

void StreamItem_UI::handleSlider(QWidget*) { Q_EMIT parametersModified(); }
void StreamItem_UI::handleHeaders() { Q_EMIT parametersModified(); }
void StreamItem_UI::handleChange() { Q_EMIT parametersModified(); }

}  // namespace Tarnwick
