#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class StreamItem_UI;
class StreamSharedData;

// The catalogue of the stream item editors: one prototype per editor class,
// made over the registry's shared data and an empty options record, from
// which new editors are made. Registries are made per use (each opening of a
// stream file makes one) and never change after construction.
class StreamItem_UI_List {
public:
    // A null shared data is reported ("bad flow") and replaced by a new one.
    explicit StreamItem_UI_List(std::shared_ptr<StreamSharedData> sharedData);
    ~StreamItem_UI_List();

    // Appends the prototype and indexes it by its class name and by its
    // item's description.
    void registerPrototype(const std::shared_ptr<StreamItem_UI>& editor);
    // A new editor of that editor class name over the registry's shared data
    // and the given options; null, without a message, for a name the registry
    // does not hold (processing-item class names included).
    std::shared_ptr<StreamItem_UI> createByClassName(const std::string& className,
                                                     const std::shared_ptr<DataStore>& options) const;
    // A new editor of the item whose description is `displayName` (exact
    // match) over the given options. Any other name is reported ("Bad desc")
    // and gives an RMS balance editor over a fresh options record: never null.
    std::shared_ptr<StreamItem_UI> createByDisplayName(const std::string& displayName,
                                                       const std::shared_ptr<DataStore>& options) const;
    // The categories of the prototypes' items, each once, in registration
    // order: the groups of the Add menu.
    std::vector<std::string> categories() const;
    // The descriptions of the items of that category (exact match), in
    // registration order; empty for a category no item has.
    std::vector<std::string> displayNames(const std::string& category) const;

    std::vector<std::shared_ptr<StreamItem_UI>> m_prototypes;
    std::shared_ptr<StreamSharedData> m_sharedData;
    std::map<std::string, std::shared_ptr<StreamItem_UI>> m_byClassName;
    std::map<std::string, std::shared_ptr<StreamItem_UI>> m_byDisplayName;
};

}  // namespace Tarnwick
