// Taken by every source of the program before its first line (the compiler's
// -include, set by velmora_source_rules in the top CMakeLists.txt). Names that
// only one owner may use are poisoned here: any other mention, however made
// (a macro, pasted tokens, an alias, an include of the header that declares
// it), does not compile. An owner's sources are compiled with
// VELMORA_OWNS_<thing>, which a source cannot define for itself before this
// header. The owners are listed once, in tests/tools/source_owners.cmake,
// which also holds the check of each object file's undefined symbols for the
// names that cannot be poisoned (exit and open, which are also the names of
// members).
#pragma once

// The system headers that declare the poisoned names come first: a poisoned
// name is refused in a header read after this one too.
#include <cstdio>
#include <cstdlib>
#include <stdio.h>
#include <stdlib.h>
#include <fstream>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

// A source of the program (not a test): the test helpers refuse it.
#define VELMORA_PROGRAM_SOURCE 1

// A path of a text as it stands, and the file layer's own opener, are
// reached by their one friend, whose name only the file layer and the data
// roots' path functions may spell. The friend is declared through an alias
// made before both names are poisoned: a class cannot be defined by an
// alias, so `friend` made into a macro after the headers leaves nothing
// that defines the friend, and the declaration refuses the file that did it.
namespace Tarnwick {
struct FileLayerText;
using TextFormsFriend = FileLayerText;
}  // namespace Tarnwick
#define VELMORA_KEYWORD_TEXT(word) VELMORA_KEYWORD_TEXT_OF(word)
#define VELMORA_KEYWORD_TEXT_OF(word) #word
#define VELMORA_TEXT_FORMS_FRIEND                                                                              \
    friend TextFormsFriend;                                                                                    \
    static_assert(sizeof(VELMORA_KEYWORD_TEXT(friend)) == sizeof("friend"),                                    \
                  "an access keyword is redefined after the path type's header")

#ifndef VELMORA_OWNS_PROCESS_END
#pragma GCC poison _exit _Exit quick_exit at_quick_exit
#endif

#ifndef VELMORA_OWNS_FILE_OPEN
#pragma GCC poison fopen fopen64 freopen freopen64 creat creat64 openat openat64
#pragma GCC poison filebuf basic_filebuf ifstream basic_ifstream ofstream basic_ofstream fstream basic_fstream
#endif

#ifndef VELMORA_OWNS_SQLITE_OPEN
#pragma GCC poison sqlite3_open sqlite3_open16 sqlite3_open_v2
#endif

#ifndef VELMORA_OWNS_SYSCALL
#pragma GCC poison syscall
#endif

#ifndef VELMORA_OWNS_TEXT_FORMS
#pragma GCC poison FileLayerText TextFormsFriend
#endif
