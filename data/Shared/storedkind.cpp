/*
 * Checks a folder against a declaration of the files it should hold, and gathers the files and the
 * faults found into one result. Declarations put themselves into a process-wide list under a
 * mutex; lookups by path walk that list, and one of them caches its answers until the list
 * changes. An opening works in passes: the folder, its subfolders, the names each part stands for,
 * then the checks of each file in declared order, so that a rule can ask the parts before it. The
 * result's accessors answer from what was gathered, without going back to the disk.
 */
#include "data/Shared/storedkind.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace Tarnwick {

namespace {

// The statics in these functions are built on first use, so a kind declared as a static of another
// source can list itself whatever the order of initialisation. They are complete before that
// kind's constructor ends, so they also outlive it at exit.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The pointers are not owned: a listed kind takes itself out in its destructor. Hold the
// registry's mutex while using the list.
std::vector<const StoredKind*>& registry()
{
    static std::vector<const StoredKind*> kinds;
    return kinds;
}

// The answers of `placed_whole` by relative path, for the kinds declared
// now: asked on every write in place, answered by a walk of every kind
// once a path. Under the registry's mutex; a kind declared or gone clears
// them, and an answer worked out meanwhile is not kept.
struct PlacedWholeAnswers {
    std::unordered_map<std::string, bool> answers;
    // Counts the changes of the list, so that a lookup which ran unlocked can tell that its answer
    // comes from an older one.
    uint64_t generation = 0;
};
PlacedWholeAnswers& placedWholeAnswers()
{
    static PlacedWholeAnswers kept;
    return kept;
}
// At this many answers the whole map is cleared rather than single entries dropped.
constexpr size_t kPlacedWholeKept = 4096;

// Call it with the registry's mutex held: it takes no lock itself, and a std::mutex cannot be
// locked twice by one thread.
void kindsChanged()
{
    PlacedWholeAnswers& kept = placedWholeAnswers();
    kept.answers.clear();
    ++kept.generation;
}

// Empty components are dropped: "a//b/" gives "a" and "b", and an empty path gives none.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Why the folder `path` below a kind's folder holds none of its parts: it is
// reached through a link out of the data root, or it is an entry that is no
// folder. Empty while it is a folder or not there at all.
std::string subFolderRefusal(VelmoraFileSystem& fs, const RootPath& path)
{
    const std::string out = fs.link_out(path);
    if (!out.empty()) return "is reached through a link out of the data root (" + out + ")";
    if (fs.entry_at(path) && !fs.dir_exists(path)) return "is not a folder";
    return std::string();
}

// The path of `name` ("Sparse/Slowness" goes one folder down) below `folder`.
RootPath below(const RootPath& folder, const std::string& name)
{
    RootPath path = folder;
    for (const std::string& part : components(name)) path = path.child(part);
    return path;
}

}  // namespace

// Listing comes last, once the members are set, because another thread may read the kind as soon
// as the mutex is free. The list holds this address, so the object must stay where it is.
StoredKind::StoredKind(std::string kind, std::string place, std::vector<StoredPart> parts)
    : m_kind(std::move(kind)), m_place(std::move(place)), m_parts(std::move(parts))
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().push_back(this);
    kindsChanged();
}

// Stays out of the list, so a short-lived kind is never found by a lookup and does not clear the
// cached answers.
StoredKind::StoredKind(std::string kind, std::string place, std::vector<StoredPart> parts, Unlisted)
    : m_kind(std::move(kind)), m_place(std::move(place)), m_parts(std::move(parts)), m_listed(false)
{
}

StoredKind::~StoredKind()
{
    if (!m_listed) return;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& kinds = registry();
    kinds.erase(std::remove(kinds.begin(), kinds.end(), this), kinds.end());
    kindsChanged();
}

// Returns a copy, so the caller can walk it without the mutex. The pointers are good only while
// the kinds they point to live.
std::vector<const StoredKind*> StoredKind::declared()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    return registry();
}

namespace {

// The whole record `bytes` hold, or why they hold none (see `record_refusal`).
std::string recordOf(uint64_t size, const std::shared_ptr<Buffer>& bytes, const char* notWhole,
                     std::shared_ptr<DataStore>& record)
{
    // The size decides, not the buffer: an empty file still comes with a few zero bytes in its
    // buffer.
    if (size == 0 || !bytes) return "is empty";
    // The buffer is shared with the opening, so the cursor is set to 0 before the parse and again
    // after it, for whoever reads the bytes next.
    bytes->m_position = 0;
    bool parsed = false;
    record = DataStore::read_untrusted(bytes, parsed);
    bytes->m_position = 0;
    return parsed && record ? std::string() : notWhole;
}

}  // namespace

std::string StoredKind::record_refusal(uint64_t size, const std::shared_ptr<Buffer>& bytes, const char* notWhole)
{
    std::shared_ptr<DataStore> record;
    return recordOf(size, bytes, notWhole, record);
}

std::string StoredKind::record_kept(const OpenedKind& kind, const std::string& name, uint64_t size,
                                    const std::shared_ptr<Buffer>& bytes, const char* notWhole)
{
    std::shared_ptr<DataStore> record;
    std::string why = recordOf(size, bytes, notWhole, record);
    // Kept only when it parsed. If the calling rule still refuses the part afterwards, `open`
    // erases the kept value again.
    if (why.empty()) kind.keep<DataStore>(name, record);
    return why;
}

// Walks both strings once and remembers the last "*" as the point to return to. For "*ab" and
// "aab" the star first takes nothing, "a" fits and "b" fails on the second "a"; the star then
// takes one character and "ab" fits. A star may also match nothing, so "b_*" accepts "b_".
bool StoredKind::matches(const std::string& pattern, const std::string& name)
{
    // "*" matches any text within one component, never a "/".
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos && name[mark] != '/') {
            // The star takes one more character and the pattern resumes after it. A "/" at `mark`
            // ends this, so "b_*" refuses "b_1/x".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

const StoredKind* StoredKind::declaring(const std::string& relative, const StoredPart** part)
{
    const std::vector<std::string> path = components(relative);
    for (const StoredKind* kind : declared()) {
        const std::vector<std::string> place = components(kind->m_place);
        // A path as long as the place names the kind's folder at most, with nothing left to be a
        // part.
        if (path.size() <= place.size()) continue;
        bool inPlace = true;
        for (size_t i = 0; i < place.size() && inPlace; ++i) inPlace = matches(place[i], path[i]);
        if (!inPlace) continue;
        std::string rest;
        for (size_t i = place.size(); i < path.size(); ++i) rest += (rest.empty() ? "" : "/") + path[i];
        for (const StoredPart& p : kind->m_parts) {
            if (!matches(p.name, rest)) continue;
            if (part) *part = &p;
            return kind;
        }
    }
    return nullptr;
}

bool StoredKind::placed_whole(const std::string& relative)
{
    PlacedWholeAnswers& kept = placedWholeAnswers();
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        const auto known = kept.answers.find(relative);
        if (known != kept.answers.end()) return known->second;
        generation = kept.generation;
    }
    // Worked out without the mutex, because `declaring` takes it through `declared`; holding it
    // here would deadlock.
    const auto answer = [&] {
        // A leading dot in any component, the file's own name included, settles the answer before
        // the kinds are asked.
        for (const std::string& component : components(relative))
            if (!component.empty() && component[0] == '.') return false;
        const StoredPart* part = nullptr;
        return declaring(relative, &part) && part->saves == StoredPart::Saves::Whole;
    }();
    std::lock_guard<std::mutex> lock(registryMutex());
    // If a kind came or went since the first look, the answer is still returned but not kept, so a
    // stale one cannot stay in the cache.
    if (kept.generation == generation) {
        if (kept.answers.size() >= kPlacedWholeKept) kept.answers.clear();
        // When two threads work out the same path, the second emplace leaves the first entry as it
        // is.
        kept.answers.emplace(relative, answer);
    }
    return answer;
}

namespace {

// The link out of the data root `folder` is reached through (the file
// layer's `link_out`), and whether anything stands there (`present`): what
// an opening that found no folder keeps, and `link_refusal` asks.
struct FolderLook {
    std::string linkOut;
    bool present = false;
};

FolderLook folderLook(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    FolderLook look;
    // An invalid path has no link and nothing present, so an opening reports it as absent.
    if (!folder.valid()) return look;
    look.linkOut = fs.link_out(folder);
    // A link out counts as something standing there, whether or not an entry can be seen through
    // it.
    look.present = !look.linkOut.empty() || fs.entry_at(folder);
    return look;
}

std::string refusalOf(const RootPath& folder, const FolderLook& look)
{
    return look.linkOut.empty() ? std::string() : VelmoraFileSystem::instance().failure_reason(folder);
}

}  // namespace

bool StoredKind::present(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    return folder.valid() && (fs.entry_at(folder) || !fs.link_out(folder).empty());
}

std::string StoredKind::link_refusal(const RootPath& folder) { return refusalOf(folder, folderLook(folder)); }

// Answers with an opening in every case; faults are lines in its damage, so callers must ask
// `whole` before relying on the parts.
OpenedKind StoredKind::open(const RootPath& folder) const
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    OpenedKind opened;
    opened.m_kind = m_kind;
    opened.m_folder = folder;
    // `damaged` builds its lines with this same prefix and `damage_of` searches by it, so the
    // three must stay alike.
    const std::string where = m_kind + " " + folder.text() + ": ";
    if (!folder.valid() || !fs.dir_exists(folder)) {
        const FolderLook look = folderLook(folder);
        const std::string& out = look.linkOut;
        // Absent and refused both leave a damage line; the state lets a reader tell a kind not
        // made yet from something standing in its way.
        opened.m_folderState = look.present ? OpenedKind::FolderState::Refused : OpenedKind::FolderState::Absent;
        opened.m_linkRefusal = refusalOf(folder, look);
        opened.m_damage.push_back(where + (out.empty() ? "the folder is missing"
                                                       : "the folder is reached through a link out of the data root (" +
                                                             out + ")"));
        return opened;
    }

    // The folders below the kind's that parts lie in: one reached through a
    // link out of the data root, or an entry that is no folder, is the
    // damage, told once, and the parts it should hold are not looked for.
    std::map<std::string, bool> subWhole;
    const auto subOf = [](const std::string& name) {
        const size_t slash = name.rfind('/');
        return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    };
    // The folders a part's folder pattern ("gathers/b_*/") stands for.
    std::map<std::string, std::vector<std::string>> subFolders;
    for (const StoredPart& part : m_parts) {
        const std::string sub = subOf(part.name);
        if (sub.find('*') == std::string::npos || subFolders.count(sub)) continue;
        subFolders[sub] = pattern_folders(opened, folder, sub);
        // True even when the pattern reached no folder, so that a required part below it is still
        // reported missing. Refused folders were already told by `pattern_folders`.
        subWhole[sub] = true;
    }
    for (const StoredPart& part : m_parts) {
        const std::string sub = subOf(part.name);
        if (sub.empty() || subWhole.count(sub)) continue;
        const std::string why = subFolderRefusal(fs, below(folder, sub));
        // A subfolder that is not there has no refusal and counts as whole; its required parts are
        // then told as missing one by one.
        subWhole[sub] = why.empty();
        if (!why.empty()) opened.damaged(sub.substr(0, sub.size() - 1), why);
    }

    // The names each declared part stands for: itself, or a pattern's
    // matches among the entries of its folder (hidden entries and the file
    // layer's lock files are no parts).
    std::map<std::string, std::vector<std::string>> listed;
    for (const StoredPart& part : m_parts) {
        // Creates the entry even when nothing is found. This pass finishes before the first check,
        // so a rule can ask `listed` about a part declared after its own.
        std::vector<std::string>& found = opened.m_names[part.name];
        const std::string sub = subOf(part.name);
        if (!sub.empty() && !subWhole[sub]) continue;
        if (part.name.find('*') == std::string::npos) {
            // Any entry counts here, even a folder, so that the checks below can say what is wrong
            // with it instead of calling it missing.
            if (fs.entry_at(below(folder, part.name))) found.push_back(part.name);
            continue;
        }
        const auto patterned = subFolders.find(sub);
        for (const std::string& in :
             patterned == subFolders.end() ? std::vector<std::string>{sub} : patterned->second) {
            // Patterns in the same folder share one listing, so they judge the same entries and
            // the folder is read once.
            auto it = listed.find(in);
            if (it == listed.end()) {
                std::vector<std::string> entries;
                fs.dir_entries(in.empty() ? folder : below(folder, in), entries);
                it = listed.emplace(in, std::move(entries)).first;
            }
            for (const std::string& entry : it->second) {
                if (entry.empty() || entry[0] == '.' || string_ends_with(entry, "_lock")) continue;
                if (matches(part.name, in + entry)) found.push_back(in + entry);
            }
        }
    }

    // A file that a named part and a pattern both stand for is checked once,
    // by the part declared first.
    std::set<std::string> checked;
    for (const StoredPart& part : m_parts) {
        const std::vector<std::string>& found = opened.m_names[part.name];
        if (found.empty()) {
            const std::string sub = subOf(part.name);
            // Missing is said only where the folder could be looked in; a refused folder already
            // has its own line.
            if (part.required && (sub.empty() || subWhole[sub]))
                opened.m_damage.push_back(where + part.name + " is missing");
            continue;
        }
        for (const std::string& name : found) {
            if (!checked.insert(name).second) continue;
            const RootPath path = below(folder, name);
            std::string why;
            const std::string out = fs.link_out(path);
            if (!out.empty()) why = "is reached through a link out of the data root (" + out + ")";
            else if (fs.dir_exists(path)) why = "is a folder, not a file";
            else if (!fs.plain_file_at(path)) why = "is not a plain file";
            OpenedKind::Part held;
            if (why.empty()) {
                // A negative size becomes 0 rather than wrapping to a huge unsigned number.
                held.size = static_cast<uint64_t>(std::max<int64_t>(fs.file_size(path), 0));
                if (part.whole) {
                    bool ok = false;
                    // The size was asked in a separate step, so for a file that was not empty the
                    // length actually read replaces it, and the rule sees a size that belongs to
                    // its bytes.
                    std::shared_ptr<Buffer> bytes = fs.buffer_read_file(path, &ok);
                    if (!ok || !bytes) {
                        why = "could not be read: " + fs.failure_reason(path);
                    } else {
                        // An empty file reads as 4 zero bytes (a buffer's least
                        // length); the part's size stays 0.
                        if (held.size != 0) held.size = bytes->length();
                        held.bytes = bytes;
                    }
                } else if (part.head > 0) {
                    // A head of 64 on a file of 10 bytes reads 10. An empty file reads nothing and
                    // is no failure, so its rule must accept null bytes.
                    const uint64_t count = std::min(part.head, held.size);
                    bool ok = count == 0;
                    std::shared_ptr<Buffer> bytes = ok ? nullptr : fs.buffer_read_range(path, 0, count, &ok);
                    if (!ok) why = "could not be read: " + fs.failure_reason(path);
                    else held.bytes = bytes;
                }
            }
            // A rule may ask the parts before it, so it runs only while they are whole.
            if (why.empty() && part.rule && opened.m_damage.empty()) why = part.rule(opened, name, held.size, held.bytes);
            if (!why.empty()) {
                // The rule may have kept a value before it refused the part; neither later rules
                // nor the reader may get it.
                opened.m_kept.erase(name);
                // A file a named part and a pattern both stand for is told once.
                opened.damaged(name, why);
                continue;
            }
            held.saves = part.saves;
            // A damaged part never gets here, so `has` is false for it. Once there is any damage,
            // later parts are still held although their rules did not run: being held does not
            // prove that a rule was kept.
            opened.m_parts[name] = std::move(held);
        }
    }
    return opened;
}

// Makes a kind of one part, named by the entry instead of the declared pattern, and opens that. In
// the result `names` therefore answers to the entry's name, not to the declared one.
OpenedKind StoredKind::open_entry(const RootPath& folder, const std::string& part, const std::string& entry) const
{
    std::vector<StoredPart> one;
    for (const StoredPart& declared : m_parts)
        if (declared.name == part) {
            one.push_back(declared);
            one.back().name = entry;
            one.back().required = true;
        }
    // A "*" in the entry would be read as a pattern and a "/" would lead into another folder, so
    // both are refused, as is a part the kind does not declare.
    if (one.empty() || entry.empty() || entry.find('/') != std::string::npos || entry.find('*') != std::string::npos) {
        OpenedKind refused;
        refused.m_kind = m_kind;
        refused.m_folder = folder;
        refused.m_damage.push_back(m_kind + " " + folder.text() + ": " + entry + " is no " + part + " of the kind");
        return refused;
    }
    // The temporary kind is gone after this statement; the opening holds copies of what it needs
    // from it.
    return StoredKind(m_kind, m_place, std::move(one), Unlisted{}).open(folder);
}

std::string OpenedKind::damage_text() const
{
    std::string text;
    for (const std::string& line : m_damage) text += (text.empty() ? "" : "; ") + line;
    return text;
}

std::vector<std::string> OpenedKind::names(const std::string& declared) const
{
    const auto it = m_names.find(declared);
    if (it == m_names.end()) return {};
    // The names found include entries that the checks refused, so they are filtered by `has`, then
    // sorted because `open` keeps them in listing order.
    std::vector<std::string> out;
    for (const std::string& name : it->second)
        if (has(name)) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

// Counts damaged entries too, unlike `has`.
bool OpenedKind::listed(const std::string& name) const
{
    for (const auto& [declared, found] : m_names)
        if (std::find(found.begin(), found.end(), name) != found.end()) return true;
    return false;
}

// 0 stands for an empty part and for an unknown or damaged one; `has` tells them apart.
uint64_t OpenedKind::size(const std::string& name) const
{
    const auto it = m_parts.find(name);
    return it == m_parts.end() ? 0 : it->second.size;
}

RootPath OpenedKind::path(const std::string& name) const { return below(m_folder, name); }

StoredPart::Saves OpenedKind::saves(const std::string& name) const
{
    const auto it = m_parts.find(name);
    // For an unknown name this is the cautious answer: it does not promise that the contents stay
    // unchanged.
    return it == m_parts.end() ? StoredPart::Saves::InPlace : it->second.saves;
}

std::shared_ptr<Buffer> OpenedKind::bytes(const std::string& name) const
{
    const auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : it->second.bytes;
}

// The text "a\r\n\nb" gives "a" and "b", with an empty line between them if `keepEmpty` is set. A
// line feed at the very end adds no further line.
std::vector<std::string> StoredKind::text_lines(const Buffer* bytes, uint64_t size, bool keepEmpty)
{
    std::vector<std::string> out;
    if (!bytes) return out;
    const char* text = reinterpret_cast<const char*>(bytes->data());
    // `size` keeps the zero bytes in an empty file's buffer from being read as a line; the
    // buffer's length bounds it when only a head was read.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes->length()));
    size_t start = 0;
    while (start < n) {
        const char* feed = static_cast<const char*>(std::memchr(text + start, '\n', n - start));
        const size_t end = feed ? static_cast<size_t>(feed - text) : n;
        std::string line(text + start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (keepEmpty || !line.empty()) out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> OpenedKind::lines(const std::string& name, bool keepEmpty) const
{
    return StoredKind::text_lines(bytes(name).get(), size(name), keepEmpty);
}

// Adds the line alone: a part already held stays held, but `whole` is false from then on.
void OpenedKind::damaged(const std::string& name, const std::string& why)
{
    const std::string line = m_kind + " " + m_folder.text() + ": " + name + " " + why;
    if (std::find(m_damage.begin(), m_damage.end(), line) == m_damage.end()) m_damage.push_back(line);
}

// ---- a part's own damage ----

std::string OpenedKind::damage_of(const std::string& name) const
{
    // The space at the end keeps a part "Index" from matching the line of a part "Index2". Of
    // several lines for one part, the first is given.
    const std::string start = m_kind + " " + m_folder.text() + ": " + name + " ";
    for (const std::string& line : m_damage)
        if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
    return std::string();
}

void OpenedKind::release(const std::string& name)
{
    const auto it = m_parts.find(name);
    // Drops only this opening's hold on the buffer; a reader that still has the pointer keeps the
    // bytes alive.
    if (it != m_parts.end()) it->second.bytes.reset();
}

// ---- parts in folders named by a pattern ------------------------------------

std::vector<std::string> StoredKind::pattern_folders(OpenedKind& opened, const RootPath& folder,
                                                     const std::string& sub) const
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Whether the folder `name` ("gathers/b_1000_1000") is one to look in:
    // one refused is damage; one that is not there holds nothing.
    const auto usable = [&](const std::string& name) {
        const RootPath path = below(folder, name);
        const std::string why = subFolderRefusal(fs, path);
        if (!why.empty()) {
            opened.damaged(name, why);
            return false;
        }
        return fs.dir_exists(path);
    };
    std::vector<std::string> reached = {std::string()};
    for (const std::string& step : components(sub)) {
        std::vector<std::string> next;
        for (const std::string& at : reached) {
            if (step.find('*') == std::string::npos) {
                if (usable(at + step)) next.push_back(at + step + "/");
                continue;
            }
            std::vector<std::string> entries;
            fs.dir_entries(at.empty() ? folder : below(folder, at), entries);
            // Sorted so that folders, and the damage told about them, come in the same order
            // whatever the listing's order.
            std::sort(entries.begin(), entries.end());
            for (const std::string& entry : entries) {
                if (entry.empty() || entry[0] == '.' || string_ends_with(entry, "_lock")) continue;
                // The match must come first: `usable` records damage, and an entry outside the
                // pattern is not this kind's concern.
                if (matches(step, entry) && usable(at + entry)) next.push_back(at + entry + "/");
            }
        }
        reached = std::move(next);
    }
    return reached;
}

}  // namespace Tarnwick
