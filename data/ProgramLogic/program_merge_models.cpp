// The refraction models of a merge, opened through its model caches.

#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

std::shared_ptr<Model_DT> Program_Merge::delayTime_get(const std::string& name, bool reload)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid() || !path_name_valid(name)) return nullptr;
    const std::string folder = file("DelayTime") + "/" + name;
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // Only a model folder with its description is a model: opening anything
    // else would read a model without a record.
    if (!files.dir_exists(folder) || !files.file_exists(folder + "/" + Hdr::DescriptionFile)) return nullptr;
    auto& cached = m_modelsDelayTime[name];
    if (cached && !reload) return cached;
    cached = std::make_shared<Model_DT>(folder, shot_table(), station_table());
    cached->location_clear();
    for (const auto& location : m_locations)
        if (location) cached->location_add(location->copy());
    return cached;
}

}  // namespace Tarnwick
