#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// The file layer's calls by a text as it stands, for its own tests: the
// program names every file by a RootPath made by the data roots' functions,
// which check each name. A test of how the layer itself takes a text (".."
// in a path, a relative path, a path below no root, a name the rule
// refuses) calls it here.

#include "data/Shared/filelayertext.h"

#include <memory>
#include <string>

namespace Tarnwick {

struct FileSystemTestPeer {
    static VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
    static bool file_exists(const std::string& path) { return fs().file_exists(FileLayerText::path(path)); }
    static bool dir_exists(const std::string& path) { return fs().dir_exists(FileLayerText::path(path)); }
    static bool dir_create(const std::string& path) { return fs().dir_create(FileLayerText::path(path)); }
    static bool dir_remove(const std::string& path) { return fs().dir_remove(FileLayerText::path(path)); }
    static bool within_data_roots(const std::string& path) { return fs().within_data_roots(FileLayerText::path(path)); }
    static bool buffer_save_file(const std::string& path, const std::shared_ptr<Buffer>& buffer, bool usedOnly)
    {
        return fs().buffer_save_file(FileLayerText::path(path), buffer, usedOnly);
    }
};

}  // namespace Tarnwick
