#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataStore;
class OpenedKind;

// One part of a stored kind: a file of the kind's folder.
struct StoredPart {
    enum class Format { Binary, Text, Record, Table };
    // How the program writes the part's files: in place (ranged saves and
    // appends into the file readers read), or only ever placed whole
    // (written aside, or in a hidden build folder, and renamed over the
    // name). The file layer refuses every write in place to a file of a
    // part placed whole, so a reader of one (`FileReader::set_part`) may
    // read it without the lock: its contents, once open, stay.
    enum class Saves { InPlace, Whole };
    // What the rule is given: the part's size and, for a part read whole,
    // its bytes (null otherwise). Answers empty while the part keeps its
    // rule, else why not ("holds 7 bytes, its header says 4,096"). The
    // other parts of the kind are there to ask (`OpenedKind::bytes`): a rule
    // runs only while every part declared before it was found whole.
    using Rule = std::function<std::string(const OpenedKind& kind, const std::string& name, uint64_t size,
                                           const std::shared_ptr<Buffer>& bytes)>;

    // The file's name; a "*" stands for any text, and the part is then every
    // entry of the folder that matches (none, for a part not required). The
    // folders below the kind's a part lies in may be patterns too
    // ("gathers/b_*/g_*": every file "g_*" of every folder "b_*").
    std::string name;
    Format format = Format::Binary;
    bool required = true;
    // Read whole at the opening (records, indexes, text). A payload read in
    // ranges later is not: its rule sees its size alone, and a range that
    // cannot be read later is damage of the kind (`OpenedKind::damaged`).
    bool whole = true;
    Rule rule;
    // For a part not read whole: its first `head` bytes (all of a shorter
    // file) are read at the opening, given to the rule as its bytes and kept
    // with the opening (`OpenedKind::bytes`), so that its reader takes the
    // header from there rather than reading it again.
    uint64_t head = 0;
    Saves saves = Saves::InPlace;
};

// A kind of stored thing (a merge's sort, a model, a dataset) declared once
// beside its reader: the folder it lies in and each part it is made of. The
// reader opens it only through `open`, which checks every part before any
// of it is used: a required part that is missing, a part that is a folder
// or another entry that is not a plain file, one reached through a link
// that leads out of the data root, one that cannot be read, and one that
// breaks its rule make the whole kind damaged, each named once. So does a
// folder the parts lie in ("Columns/*") that is reached through a link out
// or is no folder: it is named, not each part it should hold. Nothing is
// "empty" because a part could not be had.
class StoredKind {
public:
    // `place` is the kind's folder below a data root as components with
    // "*" for a name given by the user or the program ("Merges/*/CMPSort/*").
    // The kind is kept in the list of declared kinds for its life (declare
    // it as a static of the reader's source).
    StoredKind(std::string kind, std::string place, std::vector<StoredPart> parts);
    ~StoredKind();
    StoredKind(const StoredKind&) = delete;
    StoredKind& operator=(const StoredKind&) = delete;

    const std::string& kind() const { return m_kind; }
    const std::string& place() const { return m_place; }
    const std::vector<StoredPart>& parts() const { return m_parts; }

    // The kind in `folder`, every part checked as said above.
    OpenedKind open(const RootPath& folder) const;
    // One thing of a kind whose folder holds a file for each (the SQLite
    // datasets of "Datasets"): the file `entry` of the folder, checked as
    // the declared part `part` (by its declared name) and required; the
    // folder's other entries are not looked at.
    OpenedKind open_entry(const RootPath& folder, const std::string& part, const std::string& entry) const;

    // Whether anything stands at `folder` for an opening to judge: false
    // only when nothing is there (a kind not made yet, which holds nothing).
    // A folder, a link leading out of the data root (there or in a folder
    // above) and any other entry are there: their opening says what is
    // wrong, and none reads as an absent kind. A reader about to open the
    // kind asks its opening instead (`OpenedKind::absent`), which looks once.
    static bool present(const RootPath& folder);
    // For a kind's folder reached through a link out of the data root, the
    // file layer's words naming the link ("… is reached through the link …,
    // which leads out of the data root"); empty for any other folder.
    static std::string link_refusal(const RootPath& folder);
    // Every kind the program declares.
    static std::vector<const StoredKind*> declared();
    // The declared kind and part that `relative` (a path below a data root,
    // "/" between its components) is a file of; null when it is none.
    static const StoredKind* declaring(const std::string& relative, const StoredPart** part = nullptr);
    // Whether `relative` (as for `declaring`) is a file of a part declared
    // placed whole. A path through a hidden folder (a build folder, put in
    // place whole) is none: its files are written there before they are
    // placed.
    static bool placed_whole(const std::string& relative);
    // Why `bytes` (a part read whole) is not one whole record of the
    // program's (`DataStore`): empty when it is; `notWhole` for a record
    // that does not parse, "is empty" for no bytes. The cursor is left at 0.
    static std::string record_refusal(uint64_t size, const std::shared_ptr<Buffer>& bytes, const char* notWhole);
    // `record_refusal` for a part's rule that leaves the whole record with
    // the opening (`OpenedKind::kept<DataStore>(name)`), for the reader to
    // take rather than parse the bytes again.
    static std::string record_kept(const OpenedKind& kind, const std::string& name, uint64_t size,
                                   const std::shared_ptr<Buffer>& bytes, const char* notWhole);
    // Whether the name matches the pattern ("*" for any text).
    static bool matches(const std::string& pattern, const std::string& name);
    // The lines of the first `size` bytes of a text part (null: none), as
    // `OpenedKind::lines` gives them: for a text part's rule.
    static std::vector<std::string> text_lines(const Buffer* bytes, uint64_t size, bool keepEmpty);

private:
    // The folders below `folder` that `sub` ("gathers/b_*/", its
    // components patterns or names) stands for, each ending in "/": a
    // matching entry reached through a link out, or one that is no folder,
    // is damage of the opening, told once.
    std::vector<std::string> pattern_folders(OpenedKind& opened, const RootPath& folder, const std::string& sub) const;

    struct Unlisted {};
    // A kind kept out of the list of declared kinds (`open_entry`'s one part).
    StoredKind(std::string kind, std::string place, std::vector<StoredPart> parts, Unlisted);

    std::string m_kind;
    std::string m_place;
    std::vector<StoredPart> m_parts;
    bool m_listed = true;
};

// A kind as one opening found it. The bytes of the parts read whole stay
// with it; its damage lines name the kind's folder and each damaged part.
class OpenedKind {
public:
    OpenedKind() = default;

    bool whole() const { return m_damage.empty(); }
    // One line per damaged part, "<kind> <folder>: <part> is missing"; empty
    // while every part was read whole and keeps its rule.
    const std::vector<std::string>& damage() const { return m_damage; }
    // The lines on one line, "; " between them.
    std::string damage_text() const;

    const RootPath& folder() const { return m_folder; }
    // What the opening found at the kind's folder when no folder stood
    // there, asked once by the opening (StoredKind::present and
    // link_refusal of the folder): `absent`, nothing at all (a kind not made
    // yet, which holds nothing; its damage says the folder is missing);
    // `folder_refused`, something that is no folder or a link out of the
    // data root; `link_refusal`, the file layer's words naming that link
    // (empty otherwise).
    bool absent() const { return m_folderState == FolderState::Absent; }
    bool folder_refused() const { return m_folderState == FolderState::Refused; }
    const std::string& link_refusal() const { return m_linkRefusal; }
    // Whether the part (a name the opening found) is there.
    bool has(const std::string& name) const { return m_parts.count(name) != 0; }
    // The names the opening found for a declared part's name (its matches,
    // for a pattern), sorted by bytes.
    std::vector<std::string> names(const std::string& declared) const;
    // Whether the opening found an entry of that name for a declared part,
    // whether or not it has been checked yet: a rule asks it for a part
    // declared after its own (an index whose payload must be there).
    bool listed(const std::string& name) const;
    uint64_t size(const std::string& name) const;
    // The bytes of a part read whole (its head, for a part declared with
    // one); null for a part not there (or damaged) or not read whole.
    std::shared_ptr<Buffer> bytes(const std::string& name) const;
    // The lines of a text part read whole, as `VelmoraFileSystem::text_read`
    // gives them (the line feed, and a carriage return before it, taken
    // off; empty lines only with `keepEmpty`); none for a part not there.
    std::vector<std::string> lines(const std::string& name, bool keepEmpty) const;
    // The part's path (one folder down for a name such as "Sparse/Slowness").
    RootPath path(const std::string& name) const;
    // How the declared part of a name the opening found is saved; in place
    // for a name it did not find.
    StoredPart::Saves saves(const std::string& name) const;

    // What the rule of the part `name` parsed from it (a description's
    // values, a lookup's map, an array), left by the rule while it runs: the
    // opening keeps it only when the part then keeps its rule. `kept` gives
    // it to the rules after it, which only look at it, and to the reader,
    // which may take it as its own; null when nothing of that type was kept
    // for the part (a part refused, or missing, keeps nothing).
    template <class T>
    void keep(const std::string& name, std::shared_ptr<T> value) const
    {
        static_assert(!std::is_const<T>::value, "a kept value is the reader's to take");
        m_kept[name] = Kept{std::type_index(typeid(T)), std::move(value)};
    }
    template <class T>
    std::shared_ptr<T> kept(const std::string& name) const
    {
        const auto it = m_kept.find(name);
        if (it == m_kept.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(it->second.value);
    }

    // A damage a later read of a payload found (a range that could not be
    // read, a record of another magic): noted as a line of its own, once.
    void damaged(const std::string& name, const std::string& why);

    // ---- a part's own damage ----
    // Why the part `name` (a name the opening found, or a declared one) is
    // damaged, as its line says it after the name ("is a folder, not a
    // file"); empty while it has no line. For a reader that keeps the rest
    // of a kind when one part of it is damaged (a table's other columns).
    std::string damage_of(const std::string& name) const;
    // The bytes of a part read whole, given up once the reader has taken
    // what it needs of them (a large record parsed): `bytes` answers null
    // for it after; the part stays found, of its size.
    void release(const std::string& name);

private:
    friend class StoredKind;
    struct Part {
        uint64_t size = 0;
        std::shared_ptr<Buffer> bytes;
        StoredPart::Saves saves = StoredPart::Saves::InPlace;
    };
    struct Kept {
        std::type_index type = std::type_index(typeid(void));
        std::shared_ptr<void> value;
    };
    enum class FolderState { Folder, Absent, Refused };
    std::string m_kind;
    RootPath m_folder;
    FolderState m_folderState = FolderState::Folder;
    std::string m_linkRefusal;
    std::map<std::string, Part> m_parts;
    std::map<std::string, std::vector<std::string>> m_names;
    std::vector<std::string> m_damage;
    // Left by the rules, which are given the opening as it stands.
    mutable std::map<std::string, Kept> m_kept;
};

}  // namespace Tarnwick
