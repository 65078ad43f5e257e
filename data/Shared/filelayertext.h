#pragma once

// A path from a text as it stands, and the file layer's opener for its own
// free functions. The program names every file by a RootPath; only the file
// layer itself, the data roots' path functions (which make every RootPath
// from the texts they check) and the file layer's own tests reach these. The
// name of this struct is poisoned in every other source of the program
// (data/Shared/sourcerules.h).

#if defined(VELMORA_PROGRAM_SOURCE) && !defined(VELMORA_OWNS_TEXT_FORMS)
#error "a path of a text as it stands and the file layer's own opener are the file layer's and the data roots' own (tests/tools/source_owners.cmake)"
#endif

#include "data/Shared/velmorafilesystem.h"

#include <string>

namespace Tarnwick {

// Defined in the file layer alone (no inline body), so that every use is a
// symbol of the object that makes it, which the object check holds to the
// owners (tests/tools/source_owners.cmake).
struct FileLayerText {
    // A path of the text as it stands, no name in it checked (a path the
    // file layer takes as a user's place): for a text that is the input at
    // the program's edge, before any RootPath of it exists. A clean,
    // absolute text below a known data root holds that root.
    static RootPath path(const std::string& text);
    // `path` of a text the file layer made from `from` (the folder above it,
    // an entry in it, its lock file, a sibling): below the root `from`
    // holds, when the text lies there, with no look-up of a root.
    static RootPath path_from(const RootPath& from, const std::string& text);
    // The data root (the longest known) whose folder holds the text taken
    // absolute and clean, as the path of that root holding the folder opened
    // as the root (none while the folder cannot be opened); names nothing
    // below no root.
    static RootPath root_of(const std::string& text);
    // The data roots' path functions' own forms (VelmoraAppData::
    // root_path_of and data_root): `text` (clean and absolute) below no
    // data root, the user's own as given; `text` below the data root
    // `root`; whether `path` is a data root itself, or a folder of the
    // user's own at a root's top.
    static RootPath outside(const std::string& text);
    static RootPath below(const RootPath& root, const std::string& text);
    static bool root_itself(const RootPath& path);
    static bool user_folder(const RootPath& path);
    // The root `path` holds; null for none.
    static const RootAnchor* anchor(const RootPath& path);
    // The file layer's own free functions' way to its opener: as
    // VelmoraFileSystem::descriptor_open, without noting a read.
    static int open(const RootPath& path, int flags, unsigned mode);
};

}  // namespace Tarnwick
