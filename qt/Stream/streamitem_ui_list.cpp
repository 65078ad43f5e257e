/*
 * Builds the set of editor prototypes and makes new editors from them by class name or by the
 * item's description. The constructor registers one prototype per editor class, all over one
 * shared data object; registerPrototype puts each into an ordered vector and up to two lookup
 * maps. The create methods find a prototype in a map and call its create with the caller's
 * options, while categories and displayNames walk the vector, so the order of registration decides
 * what a menu shows.
 */
#include "qt/Stream/streamitem_ui_list.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitem_ui_filter.h"
#include "qt/Stream/streamitem_ui_moveout.h"
#include "qt/Stream/streamitem_ui_moveoutmodel.h"
#include "qt/Stream/streamitem_ui_patternrecognition.h"
#include "qt/Stream/streamitem_ui_pickedit.h"
#include "qt/Stream/streamitem_ui_picker.h"
#include "qt/Stream/streamitem_ui_segyexport.h"
#include "qt/Stream/streamitem_ui_sorter.h"
#include "qt/Stream/streamitem_ui_synthetic.h"
#include "qt/Stream/streamitem_ui_timeshift.h"
#include "qt/Stream/streamitem_ui_torch.h"
#include "qt/Stream/streamitem_ui_tracesql.h"

#include <set>
#include <type_traits>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/Stream/streamitem_ui_list";
}

StreamItem_UI_List::StreamItem_UI_List(std::shared_ptr<StreamSharedData> sharedData)
    : m_sharedData(std::move(sharedData))
{
    // This has to come before the first prototype is made, because every prototype is given
    // m_sharedData.
    if (!m_sharedData) {
        VELMORA_REPORT("bad flow");
        m_sharedData = std::make_shared<StreamSharedData>();
    }
    // In the order of the Add menu.
    const auto add = [this](auto* tag) {
        using Editor = std::remove_pointer_t<decltype(tag)>;
        // The tag is a null pointer used for its type alone and is never dereferenced: a
        // StreamItem_UI_AGC* tag makes Editor the class StreamItem_UI_AGC. Every prototype gets an
        // empty options record of its own, so prototypes cannot change each other's settings.
        registerPrototype(std::make_shared<Editor>(m_sharedData, std::make_shared<DataStore>()));
    };
    // Moving a line changes the order of the names within its category, and a category takes the
    // place of its first item. A new editor needs a line here, or neither create method can find
    // it.
    add(static_cast<StreamItem_UI_TraceSQL*>(nullptr));
    add(static_cast<StreamItem_UI_AGC*>(nullptr));
    add(static_cast<StreamItem_UI_STA_LTA*>(nullptr));
    add(static_cast<StreamItem_UI_Center_Window*>(nullptr));
    add(static_cast<StreamItem_UI_Gaussian_Taper*>(nullptr));
    add(static_cast<StreamItem_UI_RMS*>(nullptr));
    add(static_cast<StreamItem_UI_AmplitudeRange*>(nullptr));
    add(static_cast<StreamItem_UI_EdgeDetector*>(nullptr));
    add(static_cast<StreamItem_UI_NLAMP*>(nullptr));
    add(static_cast<StreamItem_UI_AmpSquared*>(nullptr));
    add(static_cast<StreamItem_UI_SimpleEnvelope*>(nullptr));
    add(static_cast<StreamItem_UI_FlipPolarity*>(nullptr));
    add(static_cast<StreamItem_UI_TorchSegmentationPicker*>(nullptr));
    add(static_cast<StreamItem_UI_OutlierFix*>(nullptr));
    add(static_cast<StreamItem_UI_SnapToEvent*>(nullptr));
    add(static_cast<StreamItem_UI_PickerTAP*>(nullptr));
    add(static_cast<StreamItem_UI_PickerTimeZero*>(nullptr));
    add(static_cast<StreamItem_UI_AmpOnset*>(nullptr));
    add(static_cast<StreamItem_UI_PickerQC*>(nullptr));
    add(static_cast<StreamItem_UI_PickerSetValue*>(nullptr));
    add(static_cast<StreamItem_UI_EnergyOnset*>(nullptr));
    add(static_cast<StreamItem_UI_PickerKillOutlier*>(nullptr));
    add(static_cast<StreamItem_UI_V0_Plus_KZ*>(nullptr));
    add(static_cast<StreamItem_UI_PickAverage*>(nullptr));
    add(static_cast<StreamItem_UI_TimeWindow*>(nullptr));
    add(static_cast<StreamItem_UI_SegyExport*>(nullptr));
    add(static_cast<StreamItem_UI_LMO*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutNeighborPicks*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutTrend*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutTrendAzimuth*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutDelayTime*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutDelayTime_Branch*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutVNS*>(nullptr));
    add(static_cast<StreamItem_UI_MoveoutAANS*>(nullptr));
    add(static_cast<StreamItem_UI_ApplyGeometry*>(nullptr));
    add(static_cast<StreamItem_UI_ApplyStatics*>(nullptr));
    add(static_cast<StreamItem_UI_PickShift*>(nullptr));
    add(static_cast<StreamItem_UI_ElevationStatics*>(nullptr));
    add(static_cast<StreamItem_UI_TorchGatherFilter*>(nullptr));
    add(static_cast<StreamItem_UI_Filter_RotatePhase*>(nullptr));
    add(static_cast<StreamItem_UI_Filter_BandPass*>(nullptr));
    add(static_cast<StreamItem_UI_KillNoisyTraces*>(nullptr));
    add(static_cast<StreamItem_UI_FFT_2D*>(nullptr));
    add(static_cast<StreamItem_UI_Filter_FrequencyDespike*>(nullptr));
    add(static_cast<StreamItem_UI_TraceMixer*>(nullptr));
    add(static_cast<StreamItem_UI_WhiteNoise*>(nullptr));
    add(static_cast<StreamItem_UI_BruteStack*>(nullptr));
    add(static_cast<StreamItem_UI_TraceSelector_Header*>(nullptr));
    add(static_cast<StreamItem_UI_Sorter_SingleHeader*>(nullptr));
    add(static_cast<StreamItem_UI_Sorter_TwoHeader*>(nullptr));
    // The class names from here on follow another pattern, which does not matter to add: it needs
    // a constructor taking shared data and options, and a class that converts to StreamItem_UI.
    add(static_cast<Stream_PatternRecognition_V1_UI*>(nullptr));
    add(static_cast<Stream_UI_Synthetic_TrainingData*>(nullptr));
    add(static_cast<Stream_UI_Synthetic*>(nullptr));
    add(static_cast<Stream_UI_Synthetic_NMO*>(nullptr));
}

StreamItem_UI_List::~StreamItem_UI_List() = default;

void StreamItem_UI_List::registerPrototype(const std::shared_ptr<StreamItem_UI>& editor)
{
    // A null editor is dropped without a message, before its class name is asked for.
    if (!editor) return;
    m_prototypes.push_back(editor);
    // A map entry is overwritten when the name is already there, while the vector keeps both
    // editors. With two items of the same description, displayNames would list it twice and
    // createByDisplayName would use the one registered last.
    m_byClassName[editor->className()] = editor;
    // An editor without an item can be found by class name but has no description to be listed or
    // looked up under.
    if (editor->m_item) m_byDisplayName[editor->m_item->description()] = editor;
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_List::createByClassName(const std::string& className,
                                                                     const std::shared_ptr<DataStore>& options) const
{
    const auto found = m_byClassName.find(className);
    if (found == m_byClassName.end()) return {};
    // The prototype serves as a factory: its own empty options are not used, and the new editor
    // works on the caller's record.
    return found->second->create(options);
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_List::createByDisplayName(const std::string& displayName,
                                                                       const std::shared_ptr<DataStore>& options) const
{
    const auto found = m_byDisplayName.find(displayName);
    if (found != m_byDisplayName.end()) return found->second->create(options);
    VELMORA_REPORT("Bad desc");
    return std::make_shared<StreamItem_UI_RMS>(m_sharedData, std::make_shared<DataStore>());
}

std::vector<std::string> StreamItem_UI_List::categories() const
{
    std::vector<std::string> names;
    // The set just remembers what has been seen; the result is built in the vector, because a set
    // would return the names sorted. Items with the categories B, A, B give B, A.
    std::set<std::string> seen;
    for (const auto& prototype : m_prototypes) {
        // Prototypes without an item have no category and are passed over, as they are in
        // displayNames.
        if (!prototype->m_item) continue;
        const std::string& category = prototype->m_item->category();
        if (seen.insert(category).second) names.push_back(category);
    }
    return names;
}

std::vector<std::string> StreamItem_UI_List::displayNames(const std::string& category) const
{
    // Compares whole strings, so a difference in case or a trailing space gives an empty list.
    // Names returned here are the keys that createByDisplayName expects.
    std::vector<std::string> names;
    for (const auto& prototype : m_prototypes)
        if (prototype->m_item && prototype->m_item->category() == category)
            names.push_back(prototype->m_item->description());
    return names;
}

}  // namespace Tarnwick
