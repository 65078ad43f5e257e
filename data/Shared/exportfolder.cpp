/*
 * Makes a new time-stamped folder for an export and keeps the first failure as text. That text
 * steers the rest: once it is set, create() and saved() return false without further work.
 * finish() comes last, since it removes the folder after a failure.
 */
#include "data/Shared/exportfolder.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/exportfolder";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

}  // namespace

ExportFolder::ExportFolder(const RootPath& parent) : m_parent(parent)
{
    if (!fs().dir_create(m_parent)) {
        fail(m_parent);
        return;
    }
    const std::string stamp = timestamp_string();
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        const std::string name = i == 0 ? stamp : stamp + "_" + std::to_string(i + 1);
        const RootPath folder = m_parent.child(name);
        if (fs().dir_create_new(folder)) {
            m_folder = folder;
            m_stamp = name;
            return;
        }
        // Anything but a name taken already is a failure of the folder.
        if (!fs().file_exists(folder)) {
            fail(folder);
            return;
        }
    }
    // Reached when all 100 names, from the plain stamp to "_100", are taken.
    fail(m_parent.child(stamp));
}

bool ExportFolder::create(const RootPath& folder) { return ok() && (fs().dir_create(folder) || fail(folder)); }

bool ExportFolder::saved(bool written, const RootPath& file) { return ok() && (written || fail(file)); }

RootPath ExportFolder::finish(std::string* failure)
{
    if (ok()) return m_folder;
    // m_folder is set only after dir_create_new succeeded, so a failed constructor leaves nothing
    // to remove.
    if (m_folder.valid() && !fs().dir_remove_within(m_parent, m_folder))
        VELMORA_REPORT("cannot remove the unfinished export " + m_folder.text());
    if (failure) *failure = m_failure;
    return RootPath();
}

// Returns false in every case, so that callers can chain it after ||.
bool ExportFolder::fail(const RootPath& path)
{
    if (m_failure.empty()) m_failure = "cannot write " + path.text() + ": " + fs().failure_reason(path);
    return false;
}

}  // namespace Tarnwick
