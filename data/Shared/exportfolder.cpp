#include "data/Shared/exportfolder.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/exportfolder";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

}  // namespace

ExportFolder::ExportFolder(const std::string& parent) : m_parent(VelmoraAppData::root_path_of(parent))
{
    if (!fs().dir_create(m_parent)) {
        fail(parent, m_parent);
        return;
    }
    const std::string stamp = timestamp_string();
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        const std::string name = i == 0 ? stamp : stamp + "_" + std::to_string(i + 1);
        const RootPath folder = m_parent.child(name);
        if (fs().dir_create_new(folder)) {
            m_folder = folder;
            m_path = folder.text();
            m_stamp = name;
            return;
        }
        // Anything but a name taken already is a failure of the folder.
        if (!fs().file_exists(folder)) {
            fail(folder);
            return;
        }
    }
    fail(m_parent.child(stamp));
}

bool ExportFolder::create(const std::string& folder)
{
    return ok() && (fs().dir_create(VelmoraAppData::root_path_of(folder)) || fail(folder));
}

bool ExportFolder::create(const RootPath& folder) { return ok() && (fs().dir_create(folder) || fail(folder)); }

bool ExportFolder::saved(bool written, const std::string& file) { return ok() && (written || fail(file)); }

bool ExportFolder::saved(bool written, const RootPath& file) { return ok() && (written || fail(file)); }

std::string ExportFolder::finish(std::string* failure)
{
    if (ok()) return m_path;
    if (m_folder.valid() && !fs().dir_remove_within(m_parent, m_folder))
        VELMORA_REPORT("cannot remove the unfinished export " + m_path);
    if (failure) *failure = m_failure;
    return std::string();
}

bool ExportFolder::fail(const std::string& path) { return fail(path, VelmoraAppData::root_path_of(path)); }

bool ExportFolder::fail(const RootPath& path) { return fail(path.text(), path); }

bool ExportFolder::fail(const std::string& named, const RootPath& path)
{
    if (m_failure.empty()) m_failure = "cannot write " + named + ": " + fs().failure_reason(path);
    return false;
}

}  // namespace Tarnwick
