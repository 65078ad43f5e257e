#pragma once

#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace Tarnwick {

// The device and inode of the file or folder a path names, a link there
// followed as the file layer's opener follows it (beneath its data root);
// empty when nothing can be opened there. Two paths that name one file,
// through symbolic or hard links, give one identity, and a file saved whole
// over the name gives another.
inline std::string file_identity(const RootPath& path)
{
    const int fd = VelmoraFileSystem::instance().descriptor_open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return std::string();
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known) return std::string();
    return std::to_string(static_cast<uint64_t>(info.st_dev)) + ":" + std::to_string(static_cast<uint64_t>(info.st_ino));
}

// Whether two paths name one file (through links too).
inline bool same_file(const RootPath& a, const RootPath& b)
{
    const std::string identity = file_identity(a);
    return !identity.empty() && identity == file_identity(b);
}

}  // namespace Tarnwick
