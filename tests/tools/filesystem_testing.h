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

#include <string>
#include <utility>

namespace Tarnwick {

// Each call of the file layer by a path, with the path given as a text.
struct FileSystemTestPeer {
#define VELMORA_TEST_BY_TEXT(name)                                                                  \
    template <typename... Args>                                                                     \
    static decltype(auto) name(const std::string& path, Args&&... args)                             \
    {                                                                                               \
        return VelmoraFileSystem::instance().name(FileLayerText::path(path), std::forward<Args>(args)...); \
    }
    VELMORA_TEST_BY_TEXT(buffer_save_file)
    VELMORA_TEST_BY_TEXT(dir_create)
    VELMORA_TEST_BY_TEXT(dir_exists)
    VELMORA_TEST_BY_TEXT(dir_identity)
    VELMORA_TEST_BY_TEXT(dir_remove)
    VELMORA_TEST_BY_TEXT(disk_space)
    VELMORA_TEST_BY_TEXT(entry_at)
    VELMORA_TEST_BY_TEXT(entry_identity)
    VELMORA_TEST_BY_TEXT(file_exists)
    VELMORA_TEST_BY_TEXT(file_size)
    VELMORA_TEST_BY_TEXT(file_writable)
    VELMORA_TEST_BY_TEXT(link_at)
    VELMORA_TEST_BY_TEXT(permissions_text)
    VELMORA_TEST_BY_TEXT(plain_file_at)
    VELMORA_TEST_BY_TEXT(within_data_roots)
#undef VELMORA_TEST_BY_TEXT
};

}  // namespace Tarnwick
