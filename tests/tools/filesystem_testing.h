#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// The file layer's text forms, for its own tests: the program names every
// file by a RootPath, and only the file layer and the data roots' functions
// reach the text forms beneath. A test of how the layer itself takes a text
// (".." in a path, a relative path, a path below no root) calls them here.

#include "data/Shared/filelayertext.h"

namespace Tarnwick {

using FileSystemTestPeer = FileLayerText;

}  // namespace Tarnwick
