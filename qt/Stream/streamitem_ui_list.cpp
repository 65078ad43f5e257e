#include "qt/Stream/streamitem_ui_list.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "qt/Stream/streamitem_ui_amplitude.h"

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/Stream/streamitem_ui_list";
}

StreamItem_UI_List::StreamItem_UI_List(std::shared_ptr<StreamSharedData> sharedData)
    : m_sharedData(std::move(sharedData))
{
    if (!m_sharedData) {
        VELMORA_REPORT("bad flow");
        m_sharedData = std::make_shared<StreamSharedData>();
    }
    // In the order of the Add menu.
    registerPrototype(std::make_shared<StreamItem_UI_AGC>(m_sharedData, std::make_shared<DataStore>()));
    registerPrototype(std::make_shared<StreamItem_UI_RMS>(m_sharedData, std::make_shared<DataStore>()));
    registerPrototype(std::make_shared<StreamItem_UI_AmpSquared>(m_sharedData, std::make_shared<DataStore>()));
    registerPrototype(std::make_shared<StreamItem_UI_FlipPolarity>(m_sharedData, std::make_shared<DataStore>()));
}

StreamItem_UI_List::~StreamItem_UI_List() = default;

void StreamItem_UI_List::registerPrototype(const std::shared_ptr<StreamItem_UI>& editor)
{
    if (!editor) return;
    m_prototypes.push_back(editor);
    m_byClassName[editor->className()] = editor;
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_List::createByClassName(const std::string& className,
                                                                     const std::shared_ptr<DataStore>& options) const
{
    const auto found = m_byClassName.find(className);
    if (found == m_byClassName.end()) return {};
    return found->second->create(options);
}

}  // namespace Tarnwick
