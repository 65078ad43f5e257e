#include "data/Gravity/gravity.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Gravity/gravity";
constexpr const char* kDescription = "Description.file";
constexpr const char* kName = "Name";
}  // namespace

GravityProject::GravityProject(const std::string& root, const std::string& name)
    : m_name(name), m_velmoraPath(root), m_description(std::make_shared<DataStore>())
{
    if (!IPC::isKnownDataRoot(root)) {
        VELMORA_REPORT("Cannot open gravity project \"" + name + "\": \"" + root +
                       "\" is not one of the known data roots");
        return;
    }
    const std::string path = VelmoraAppData::gravityProject_path_get(root, name);
    if (path.empty()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.dir_create(path);
    m_path = path;
    m_descriptionPath = m_path + "/" + kDescription;
    if (fs.file_exists(m_descriptionPath)) {
        if (auto stored = fs.dataStore_read(m_descriptionPath)) m_description = stored;
        return;
    }
    m_description->value_set(kName, name);
    m_description->value_set(Hdr::Time, time_now_string());
}

}  // namespace Tarnwick
