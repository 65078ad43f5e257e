#include "qt/Stream/streamitem_ui.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"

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

void StreamItem_UI::handleEditor()
{
    applyToItem();
    Q_EMIT parametersModified();
}

void StreamItem_UI::handleEditorWidget(QWidget*) { handleEditor(); }

void StreamItem_UI::handleSlider(QWidget*) { Q_EMIT parametersModified(); }
void StreamItem_UI::handleHeaders() { Q_EMIT parametersModified(); }
void StreamItem_UI::handleChange() { Q_EMIT parametersModified(); }

}  // namespace Tarnwick
