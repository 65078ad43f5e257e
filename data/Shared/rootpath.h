#pragma once

// An access word made into a macro would let the file that made it build a
// path of any text, which only the data root's path functions may do.
#if defined(private) || defined(protected) || defined(public) || defined(class) || defined(friend)
#error "an access keyword is redefined before the path type's header"
#endif

#include <memory>
#include <string>

// Outside the program's sources (the tests), which do not take
// data/Shared/sourcerules.h: there the friend's name is not poisoned.
#ifndef VELMORA_TEXT_FORMS_FRIEND
namespace Tarnwick {
struct FileLayerText;
using TextFormsFriend = FileLayerText;
}  // namespace Tarnwick
#define VELMORA_TEXT_FORMS_FRIEND friend TextFormsFriend
#endif

namespace Tarnwick {

// The data root a path lies below, as the file layer opened it: its folder's
// descriptor and the root's text. Only the file layer reads it.
struct RootAnchor;

// A path as the file layer takes it below a data root. Only the data
// root's path functions make one (VelmoraAppData::data_root and
// root_path_of, which check every component of a path below a known root),
// and `child` appends one component, checked by the one name rule: a name
// that is empty, "." or "..", or holds "/", "\", ":", NUL or a control
// character makes a path that names nothing, after a report, and every
// access of the file layer refuses it. So a path below a root is never a
// join of texts: no name reaches the file system unchecked, and the opener
// resolves it beneath its root (VelmoraFileSystem::descriptor_open).
//
// A path below a data root holds that root as it was opened when the path
// was made (or the path it grew from), and the opener resolves the path
// beneath that folder: a job keeps the root it opened, even when the root is
// renamed away and another folder takes its name, or the list of roots is
// set again without it. A path outside every root holds none. Two paths are
// equal by their text and validity alone.
class RootPath {
public:
    // Names nothing; every access refuses it.
    RootPath() = default;

    bool valid() const { return m_valid; }
    // The path's text, for messages and for functions that take a text.
    const std::string& text() const { return m_text; }
    // The last component.
    std::string name() const;

    // The path one component below; `name` checked as said above. In a
    // user's own place (`user_place`) a name is the user's: only one that is
    // empty, "." or "..", or holds "/" or NUL is refused there.
    RootPath child(const std::string& name) const;
    // `child` of each name in turn.
    RootPath child(const std::string& first, const std::string& second) const { return child(first).child(second); }
    // The path with `suffix` appended to its last component (a lock, a
    // temporary, a sibling by extension), checked as a whole name.
    RootPath suffixed(const std::string& suffix) const;
    // The folder that holds the path, as VelmoraAppData::root_path_of takes
    // it (a data root's own folder is a user's place); names nothing for a
    // path that names nothing, and for "/".
    RootPath parent() const;
    // `name` beside the path: parent().child(name).
    RootPath sibling(const std::string& name) const { return parent().child(name); }

    // True for a path outside every data root, or in a folder of the
    // user's own at the top of one (VelmoraAppData::root_path_of), and for
    // what grows from it: the names there are the user's, as given. A
    // top-level folder of a data root that is none of the program's
    // (VelmoraAppData::program_folder) is named by the rule, and what grows
    // from it is the user's place, so that a path made by `child` from the
    // root is the path root_path_of makes of its text.
    bool user_place() const { return m_userPlace; }

    bool operator==(const RootPath& other) const { return m_valid == other.m_valid && m_text == other.m_text; }
    bool operator!=(const RootPath& other) const { return !(*this == other); }

private:
    // The data roots' path functions reach these through the friend too:
    // a class of another source may take any name, the friend's name is
    // poisoned there (data/Shared/sourcerules.h).
    VELMORA_TEXT_FORMS_FRIEND;
    enum class Level { Below, Root, UserFolder };
    // Defined in rootpath.cpp alone (no inline body): a class of another
    // source that calls itself a friend still needs the symbol, which the
    // object check holds to the file layer and the data roots' path
    // functions (tests/tools/source_owners.cmake).
    RootPath(std::string text, bool valid, bool userPlace = false, Level level = Level::Below);

    std::string m_text;
    bool m_valid = false;
    bool m_userPlace = false;
    // A data root itself, or a folder of the user's own at its top.
    Level m_level = Level::Below;
    // The root the path lies below, and the size of the root's text (the
    // path's text begins with it); none outside every root.
    std::shared_ptr<const RootAnchor> m_anchor;
    size_t m_rootSize = 0;

    // The path `text`, which lies at or below this path's root, holding
    // that root.
    RootPath anchoredAs(std::string text, bool userPlace, Level level) const;
    // The path `text` (clean and absolute) below the data root `root`, as
    // VelmoraAppData::root_path_of makes it: the names below a folder of
    // the user's own at the root's top taken as given, the others checked by
    // `child`.
    static RootPath below(const RootPath& root, const std::string& text);
};

class VelmoraFileSystem;

// What a reader saw of a record saved whole: the identity of the file it
// read (device, inode and, where kept, creation time; every whole-file save
// makes a new file), or that no file was there. Taken before the read, so
// that a save made while the record was read is counted as newer.
class StoredGeneration {
    friend class VelmoraFileSystem;
    std::string m_identity;
    // An untaken one refuses every save.
    bool m_taken = false;
};

}  // namespace Tarnwick
