/*
 * Holds keyed values, string lists, child records and buffers, and turns them into one stored form
 * and back. The write and read methods mirror each other section by section, with one ReadState
 * carried through all nested levels of a read. Typed objects and arrays of doubles are kept as
 * serialized records among the buffers, where a buffer's cursor marks how many bytes count.
 * Several getters add an entry for a key they do not find, so reading can change the store. Once
 * tracking is on, lookups of values and string lists also note their keys in a set that clones
 * share.
 */
#include "data/Shared/datastore.h"

#include "data/DelayTime/branch.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/shownlist.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>

namespace Tarnwick {

namespace {

// Presumably unused text aside, keep it in step with nothing else here.
const char* kSource = "data/Shared/datastore";

// Smallest number of bytes each entry of a section takes in the stored form:
// a string record is at least 8 bytes, a nested buffer record 12, a record 24.
constexpr uint64_t kMinValueEntry = 8 + 8;
// A key record of 8 bytes and a 4-byte item count; the list itself may be empty.
constexpr uint64_t kMinListEntry = 8 + 4;
// List items carry no key, so an item is a single string record.
constexpr uint64_t kMinListItem = 8;
// The 24 bytes are an empty record: magic, version and four section counts of zero, 6 * 4.
constexpr uint64_t kMinTreeEntry = 8 + 24;
// The 12 bytes are the 4-byte magic and 8-byte length of a buffer with no content.
constexpr uint64_t kMinBufferEntry = 8 + 12;

// One test serves both the masking in the dumps and clone_without_passwords, so a change here
// alters both. The key decides; the value is not looked at.
bool isPasswordKey(const std::string& key) { return string_equal_nocase(key, "Password"); }

// Returns a reference, either to the caller's own value or to the mask, so the value passed in
// must outlive the use of the result.
const std::string& shownValue(const std::string& key, const std::string& value)
{
    // Static because a reference to it leaves the function.
    static const std::string kHidden = "****";
    return isPasswordKey(key) ? kHidden : value;
}

}  // namespace

// Shared by all levels of one read: a corrupt buffer is reported once and ends
// the whole read; empty keys are reported once per read.
struct DataStore::ReadState {
    bool stop = false;
    // Also turns false on a wrong magic or version, after which reading goes on. A false result
    // can therefore come with a store that holds entries.
    bool valid = true;
    bool badKeyReported = false;
    bool quiet = false;  // input from outside: nothing is reported or printed

    void corrupt(const Buffer& buffer, const std::string& what)
    {
        if (!quiet)
            VELMORA_REPORT("Corrupt record: " + what + " at position " + std::to_string(buffer.position()) +
                           " of " + std::to_string(buffer.length()));
        stop = true;
        valid = false;
    }

    // Reads a count at the cursor; false (after the report) when it is negative
    // or more entries than the bytes left could hold.
    bool count(Buffer& buffer, const char* section, uint64_t minEntryBytes, int32_t& n)
    {
        if (buffer.remaining() < 4) {
            corrupt(buffer, std::string(section) + " count missing");
            return false;
        }
        // The count is taken first, so remaining() below covers only the bytes after it.
        n = buffer.getInt32();
        // Dividing avoids the overflow a product could have. With 40 bytes left and entries of at
        // least 16, 40 / 16 = 2, so a count of 3 is refused. Callers can then reserve memory for n
        // entries without a damaged count asking for far more than the buffer could fill.
        if (n < 0 || static_cast<uint64_t>(n) > buffer.remaining() / minEntryBytes) {
            // Steps back over the count, so that the report gives the position of the bad number
            // itself.
            buffer.m_position -= 4;
            corrupt(buffer, std::string(section) + " count " + std::to_string(n));
            return false;
        }
        return true;
    }

    // `cut` (optional) is set when the text holds a NUL byte with more
    // than zero bytes after it: read, the text ends at its first NUL byte.
    bool text(Buffer& buffer, std::string& out, bool* cut = nullptr)
    {
        // The header is examined with getInt32At, which takes an explicit position, and the cursor
        // moves only in getStdString once magic and length have passed. A refused record is thus
        // reported at its own start.
        const uint64_t left = buffer.remaining();
        const uint64_t at = buffer.position();
        // The size test must come first: it keeps the magic and the length from being read beyond
        // the end.
        if (left < 8 || buffer.getInt32At(at) != Buffer::kStringMagic) {
            corrupt(buffer, "bad string record");
            return false;
        }
        const int32_t n = buffer.getInt32At(at + 4);
        // The 8 header bytes are already part of `left`: with 20 bytes left, a text may have at
        // most 12.
        if (n < 0 || static_cast<uint64_t>(n) > left - 8) {
            corrupt(buffer, "string length " + std::to_string(n));
            return false;
        }
        // Looks at the raw bytes before getStdString takes them. "AB" followed by NUL and "C"
        // counts as cut; "AB" followed only by NUL bytes is plain padding and does not.
        if (cut) {
            const uint8_t* p = buffer.data() + at + 8;
            const uint8_t* end = p + n;
            const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(n)));
            *cut = zero && std::find_if(zero, end, [](uint8_t b) { return b != 0; }) != end;
        }
        out = buffer.getStdString();
        return true;
    }

    // An empty key does not end the read: it returns true with `usable` false. The caller must
    // still read the rest of the entry, so that the cursor reaches the next one, and then drop it.
    bool key(Buffer& buffer, std::string& out, bool& usable)
    {
        if (!text(buffer, out)) return false;
        usable = !out.empty();
        if (!usable && !badKeyReported && !quiet) {
            VELMORA_REPORT("bad key");
            badKeyReported = true;
        }
        return true;
    }

    // Same approach as text(), with a header of 12 bytes: a 4-byte magic and a 64-bit length. With
    // 50 bytes left, a length above 38 is refused.
    bool nestedBuffer(Buffer& buffer, std::shared_ptr<Buffer>& out)
    {
        const uint64_t left = buffer.remaining();
        const uint64_t at = buffer.position();
        if (left < 12 || buffer.getInt32At(at) != Buffer::kBufferMagic) {
            corrupt(buffer, "bad buffer record");
            return false;
        }
        const int64_t n = buffer.getInt64At(at + 4);
        if (n < 0 || static_cast<uint64_t>(n) > left - 12) {
            corrupt(buffer, "buffer length " + std::to_string(n));
            return false;
        }
        out = buffer.getBuffer();
        return true;
    }
};

DataStore::DataStore() = default;

// Reading starts at the buffer's current cursor, so a caller who has just written the buffer must
// rewind it first, as clone() does. On failure the object still exists, holding what was read
// before the fault; only `ok` tells the difference.
DataStore::DataStore(const std::shared_ptr<Buffer>& buffer, bool reportMissing, bool* ok)
{
    ReadState state;
    if (!buffer) {
        if (reportMissing) VELMORA_REPORT("buffer = 0");
        state.valid = false;
    } else {
        read(*buffer, 0, state);
    }
    if (ok) *ok = state.valid;
}

// Differs from the constructor in setting `quiet`, so faults show up in `ok` alone. The returned
// pointer is never null, even for a null buffer, and may hold part of a damaged record, so callers
// have to test `ok`.
std::shared_ptr<DataStore> DataStore::read_untrusted(const std::shared_ptr<Buffer>& buffer, bool& ok)
{
    auto store = std::make_shared<DataStore>();
    ReadState state;
    state.quiet = true;
    if (!buffer)
        state.valid = false;
    else
        store->read(*buffer, 0, state);
    ok = state.valid;
    return store;
}

// Returns whether the enclosing level may go on, which is not the same as whether the data was
// good: that is state.valid. False means the cursor can no longer be relied on, and each level
// passes it up at once. The section order must match write().
bool DataStore::read(Buffer& buffer, int depth, ReadState& state)
{
    m_trees.clear();
    m_buffers.clear();
    m_values.clear();
    m_stringLists.clear();
    m_textsCut.clear();

    const int32_t magic = buffer.getInt32();
    const int32_t version = buffer.getInt32();
    if (magic != kMagic || version != kVersion) {
        if (!state.quiet)
            std::cout << "DataStore::DataStore BAD MAGIC/VERSION " << " magic " << magic << " version " << version
                      << " buffer->position() " << buffer.position() << std::endl;
        state.valid = false;
        return true;  // this record stays empty; the reader goes on
    }

    int32_t n = 0;
    bool usable = false;
    std::string key;

    // Each section starts with its own count, present even when it is zero.
    if (!state.count(buffer, "value", kMinValueEntry, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        std::string value;
        bool cut = false;
        // Key and text are both consumed before `usable` is looked at, which keeps the cursor
        // aligned when the key is empty.
        if (!state.key(buffer, key, usable) || !state.text(buffer, value, &cut)) return false;
        if (usable && cut) m_textsCut.push_back(key);
        // If a key occurs twice in the input, the later value replaces the earlier one.
        if (usable) m_values[key] = std::move(value);
    }

    if (!state.count(buffer, "string list", kMinListEntry, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!state.key(buffer, key, usable)) return false;
        int32_t items = 0;
        if (!state.count(buffer, "string list item", kMinListItem, items)) return false;
        std::vector<std::string> list;
        // `items` has passed the count check, so this reserves at most one entry for each 8 bytes
        // left.
        list.reserve(static_cast<size_t>(items));
        for (int32_t k = 0; k < items; ++k) {
            std::string item;
            bool cut = false;
            if (!state.text(buffer, item, &cut)) {
                // The items read before the fault are kept under their key instead of being lost
                // with the rest.
                if (usable) m_stringLists[key] = std::move(list);
                return false;
            }
            list.push_back(std::move(item));
            // A list with several cut items is noted once: after the first, its key is already the
            // last one in m_textsCut.
            if (usable && cut && (m_textsCut.empty() || m_textsCut.back() != key)) m_textsCut.push_back(key);
        }
        if (usable) m_stringLists[key] = std::move(list);
    }

    if (!state.count(buffer, "child record", kMinTreeEntry, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!state.key(buffer, key, usable)) return false;
        // Tested inside the loop, so a record at depth kMaxDepth is accepted as long as its child
        // count is zero. write() stops at the same depth.
        if (depth + 1 > kMaxDepth) {
            state.corrupt(buffer, "child records nested deeper than " + std::to_string(kMaxDepth));
            return false;
        }
        auto child = std::make_shared<DataStore>();
        const bool goOn = child->read(buffer, depth + 1, state);
        // Attached before goOn is tested, so a child that broke off halfway keeps what it had
        // read.
        if (usable) m_trees[key] = child;
        if (!goOn) return false;
    }

    if (!state.count(buffer, "buffer", kMinBufferEntry, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<Buffer> nested;
        if (!state.key(buffer, key, usable) || !state.nestedBuffer(buffer, nested)) return false;
        if (usable) m_buffers[key] = std::move(nested);
    }
    return true;
}

// Writes from the buffer's cursor and leaves the cursor behind the record, without rewinding.
// Omitted children are reported once, after the whole tree is written, however many places were
// cut.
void DataStore::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("buffer = 0");
        return;
    }
    bool cut = false;
    write(*buffer, 0, cut);
    if (cut)
        VELMORA_REPORT("Child records nested deeper than " + std::to_string(kMaxDepth) +
                       " levels are not written");
}

// The layout is magic, version, then values, string lists, children and buffers, each led by a
// count. read() relies on exactly this order, so a change to one needs the same change in the
// other. `cut` is only ever set here, never cleared, which lets it collect over all levels.
void DataStore::write(Buffer& b, int depth, bool& cut) const
{
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_values.size()));
    for (const auto& [key, value] : m_values) {
        b.putStdString(key);
        b.putStdString(value);
    }
    b.putInt32(static_cast<int32_t>(m_stringLists.size()));
    for (const auto& [key, list] : m_stringLists) {
        b.putStdString(key);
        b.putInt32(static_cast<int32_t>(list.size()));
        for (const auto& item : list) b.putStdString(item);
    }
    // A reader refuses children deeper than kMaxDepth, and everything after
    // them: they are left out here, so that what is written can be read (a
    // record that holds itself ends here too).
    if (depth >= kMaxDepth && !m_trees.empty()) {
        cut = true;
        // The zero still has to be written: the reader expects a child count here and would
        // otherwise take the buffer count for it.
        b.putInt32(0);
    } else {
        b.putInt32(static_cast<int32_t>(m_trees.size()));
        for (const auto& [key, tree] : m_trees) {
            b.putStdString(key);
            // Called without a null test because tree_set refuses null pointers, while tree_get
            // and read() put a new store in place.
            tree->write(b, depth + 1, cut);
        }
    }
    b.putInt32(static_cast<int32_t>(m_buffers.size()));
    for (const auto& [key, nested] : m_buffers) {
        b.putStdString(key);
        b.putBuffer(nested);
    }
}

// Copies by writing the store out and reading it back, so children and buffers become separate
// objects. The limits of the stored form apply too: children below kMaxDepth are reported and left
// out of the copy.
std::shared_ptr<DataStore> DataStore::clone() const
{
    auto buffer = std::make_shared<Buffer>(10);
    serialize(buffer);
    // serialize() left the cursor at the end of the record, and the constructor reads from
    // wherever it stands.
    buffer->m_position = 0;
    auto copy = std::make_shared<DataStore>(buffer, true);
    // The pointer is shared, not the content copied: keys looked up in either store appear in
    // reads() of both. It stays null when tracking was not on.
    copy->m_reads = m_reads;
    return copy;
}

// Lives behind a shared pointer so that a store and its clones can use one set. The mutex guards
// `keys` only, not the maps of the stores.
struct DataStore::Reads {
    std::mutex mutex;
    std::set<std::string> keys;
};

// Tracking is off until this is called, and a second call keeps the keys gathered so far. Child
// records are not switched on with their parent, and a clone made earlier does not join in.
void DataStore::reads_track()
{
    if (!m_reads) m_reads = std::make_shared<Reads>();
}

// Gives a sorted copy without duplicates, taken under the lock. Empty both when tracking is off
// and when nothing has been looked up.
std::vector<std::string> DataStore::reads() const
{
    if (!m_reads) return {};
    std::lock_guard<std::mutex> lock(m_reads->mutex);
    return std::vector<std::string>(m_reads->keys.begin(), m_reads->keys.end());
}

// Const, so that const lookups such as value_exists can note their key: it changes the shared set,
// not the store. Keys that turn out to be missing are noted as well.
void DataStore::read_note(const std::string& key) const
{
    if (!m_reads) return;
    std::lock_guard<std::mutex> lock(m_reads->mutex);
    m_reads->keys.insert(key);
}

// Leaves out matching values and string lists, at this level and in each child through the
// recursion. Unlike clone(), it builds the maps directly, so kMaxDepth plays no part, and the copy
// starts without read tracking.
std::shared_ptr<DataStore> DataStore::clone_without_passwords() const
{
    auto copy = std::make_shared<DataStore>();
    for (const auto& entry : m_values)
        if (!isPasswordKey(entry.first)) copy->m_values.insert(copy->m_values.end(), entry);
    for (const auto& entry : m_stringLists)
        if (!isPasswordKey(entry.first)) copy->m_stringLists.insert(copy->m_stringLists.end(), entry);
    for (const auto& [key, tree] : m_trees)
        if (tree) copy->m_trees.emplace_hint(copy->m_trees.end(), key, tree->clone_without_passwords());
    for (const auto& [key, buffer] : m_buffers) {
        if (!buffer) continue;
        // The bytes a serialised copy would hold, with the cursor at 0.
        const uint64_t n = std::min(buffer->position() ? buffer->position() : buffer->length(), buffer->length());
        // In a buffer of 100 bytes, a cursor at 40 gives 40 bytes, a cursor at 0 stands for all
        // 100, and a cursor beyond the end is limited to 100.
        copy->m_buffers.emplace_hint(copy->m_buffers.end(), key, std::make_shared<Buffer>(buffer->data(), n));
    }
    return copy;
}

// ---- dumps ------------------------------------------------------------------------

// A string list shows its size and its first kShownListItems items, then a
// line "... and N more" for the rest (a list of 100,000 files).
void DataStore::printContents(const std::string& prefix, bool outermost) const
{
    // Only the first call prints the BEGIN and END lines; the recursion passes false.
    if (outermost) {
        std::cout << std::endl;
        std::cout << prefix << "DataStore::printContents BEGIN" << std::endl;
    }
    for (const auto& [key, value] : m_values)
        std::cout << prefix << "VALUE: " << key << " = " << shownValue(key, value) << std::endl;
    for (const auto& [key, buffer] : m_buffers)
        std::cout << prefix << "BUFFER: " << key << " total length = " << buffer->length()
                  << " position = " << buffer->position() << std::endl;
    for (const auto& [key, list] : m_stringLists) {
        std::cout << prefix << "STRINGLIST: " << key << " = " << list.size() << std::endl;
        for (size_t i = 0; i < std::min(list.size(), kShownListItems); ++i)
            std::cout << prefix <<  << list[i] << std::endl;
        if (list.size() > kShownListItems)
            std::cout << prefix <<  << shownlist_rest(list.size()) << std::endl;
    }
    for (const auto& [key, tree] : m_trees) {
        std::cout << prefix << "TREE: " << key << std::endl;
        // Each level adds ten dashes to the prefix, which is how the nesting shows in flat output.
        tree->printContents(prefix + "----------", false);
    }
    if (outermost) {
        std::cout << prefix << "DataStore::printContents END" << std::endl;
        std::cout << std::endl;
    }
}

// Appends to `lines` without clearing it. The layout is close to printContents but not equal:
// string lists come before buffers, buffers show no position, and children are labelled CHILD
// TREE.
void DataStore::printContents_lines(const std::string& prefix, bool outermost, std::vector<std::string>& lines) const
{
    if (outermost) lines.push_back(prefix + "DataStore::printContents BEGIN");
    for (const auto& [key, value] : m_values)
        lines.push_back(prefix + "VALUE: " + key + " = " + shownValue(key, value));
    for (const auto& [key, list] : m_stringLists) {
        lines.push_back(prefix + "STRINGLIST: " + key + " = " + std::to_string(list.size()));
        for (size_t i = 0; i < std::min(list.size(), kShownListItems); ++i)
            lines.push_back(prefix +  + list[i]);
        if (list.size() > kShownListItems) lines.push_back(prefix +  + shownlist_rest(list.size()));
    }
    for (const auto& [key, buffer] : m_buffers)
        lines.push_back(prefix + "BUFFER: " + key + " = " + std::to_string(buffer->length()));
    for (const auto& [key, tree] : m_trees) {
        lines.push_back(prefix + "CHILD TREE: " + key);
        tree->printContents_lines(prefix + "----------", false, lines);
    }
    if (outermost) lines.push_back(prefix + "DataStore::printContents END");
}

// ---- values -----------------------------------------------------------------------

void DataStore::value_set(const std::string& key, const std::string& value)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return;
    }
    m_values[key] = value;
}

// Removing a key that is not there does nothing.
void DataStore::value_remove(const std::string& key) { m_values.erase(key); }

void DataStore::value_set_int(const std::string& key, int32_t value) { value_set(key, std::to_string(value)); }

void DataStore::value_set_int64(const std::string& key, int64_t value) { value_set(key, std::to_string(value)); }

// "%f" keeps six decimals, so 0.1234567 is stored as 0.123457.
void DataStore::value_set_double(const std::string& key, double value) { value_set(key, format_c("%f", value)); }

void DataStore::value_set_bool(const std::string& key, bool value) { value_set(key, value ? "1" : "0"); }

// A missing key is stored with the default, so value_exists is true afterwards and the default is
// written by the next save. An empty key gives the default without storing anything.
std::string DataStore::value_get(const std::string& key, const std::string& defaultValue)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return defaultValue;
    }
    read_note(key);
    auto it = m_values.find(key);
    if (it == m_values.end()) it = m_values.emplace(key, defaultValue).first;
    return it->second;
}

// Builds the default text only when it is needed, which spares the numeric getters a conversion on
// each successful lookup. An empty key goes on to value_get, which reports it.
template <typename MakeDefault>
std::string DataStore::textOrDefault(const std::string& key, MakeDefault makeDefault)
{
    read_note(key);
    const auto it = m_values.find(key);
    if (it != m_values.end() && !key.empty()) return it->second;
    return value_get(key, makeDefault());
}

std::string DataStore::value_get_or_error(const std::string& key) { return value_get(key, "Error"); }

// The const counterpart of value_get: a missing key is not added. `value` is overwritten either
// way, with an empty string when the result is false.
bool DataStore::value_get_required(const std::string& key, std::string& value) const
{
    read_note(key);
    const auto it = key.empty() ? m_values.end() : m_values.find(key);
    value = it == m_values.end() ? std::string() : it->second;
    return it != m_values.end();
}

// Text that is not a number, or a number outside 32 bits, gives the default, while the stored text
// stays as it is.
int32_t DataStore::value_get_int(const std::string& key, int32_t defaultValue)
{
    const std::string text = textOrDefault(key, [&] { return std::to_string(defaultValue); });
    const char* end = nullptr;
    bool rangeError = false;
    // Parsed in 64 bits so that the range can be tested before narrowing: "3000000000" parses,
    // exceeds 2147483647 and so yields the default. If `end` has not moved, no number was found.
    const int64_t v = strtoll_c(text.c_str(), &end, &rangeError);
    if (end == text.c_str() || rangeError || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return static_cast<int32_t>(v);
}

int64_t DataStore::value_get_int64(const std::string& key, int64_t defaultValue)
{
    const std::string text = textOrDefault(key, [&] { return std::to_string(defaultValue); });
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(text.c_str(), &end, &rangeError);
    if (end == text.c_str() || rangeError) return defaultValue;
    return v;
}

// With a missing key the result is parsed back from the stored default, so it too has six
// decimals: a default of 0.1234567 returns 0.123457.
double DataStore::value_get_double(const std::string& key, double defaultValue)
{
    const std::string text = textOrDefault(key, [&] { return format_c("%f", defaultValue); });
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(text.c_str(), &end, &rangeError);
    // An underflow gives the nearest value (0 or a denormal); an overflow is
    // out of range.
    if (end == text.c_str() || (rangeError && std::isinf(v))) return defaultValue;
    return v;
}

// Any non-zero number is true, so "2" counts as true. A word such as "true" is not a number and
// gives the default.
bool DataStore::value_get_bool(const std::string& key, bool defaultValue)
{
    return value_get_int(key, defaultValue ? 1 : 0) != 0;
}

// Only the result is limited; a missing key is still stored with the default as given. The upper
// limit is applied last, so it wins if the two limits cross. With limits 1 and 5, a stored 7
// returns 5.
int32_t DataStore::value_get_int_clamped(const std::string& key, int32_t defaultValue, int32_t minimum,
                                         int32_t maximum)
{
    const int32_t v = value_get_int(key, defaultValue);
    return std::min(std::max(v, minimum), maximum);
}

double DataStore::value_get_double_clamped(const std::string& key, double defaultValue, double minimum,
                                           double maximum)
{
    const double v = value_get_double(key, defaultValue);
    return std::min(std::max(v, minimum), maximum);
}

bool DataStore::value_exists(const std::string& key) const
{
    read_note(key);
    return m_values.count(key) != 0;
}

// ---- string lists -------------------------------------------------------------------

void DataStore::stringList_set(const std::string& key, const std::vector<std::string>& list)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return;
    }
    m_stringLists[key] = list;
}

// A missing key gets an empty list entered by operator[], after which stringList_exists returns
// true. The result is a copy, so changes to it need stringList_set.
std::vector<std::string> DataStore::stringList_get(const std::string& key)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return {};
    }
    read_note(key);
    return m_stringLists[key];
}

bool DataStore::stringList_exists(const std::string& key) const
{
    read_note(key);
    return m_stringLists.count(key) != 0;
}

// ---- child records ------------------------------------------------------------------

void DataStore::tree_set(const std::string& key, const std::shared_ptr<DataStore>& tree)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return;
    }
    if (!tree) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    m_trees[key] = tree;
}

// The result is the stored child itself, created on first use, so values set on it belong to this
// store. For an empty key the returned store is attached to nothing, and what is put in it is not
// saved.
std::shared_ptr<DataStore> DataStore::tree_get(const std::string& key)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return std::make_shared<DataStore>();
    }
    auto& tree = m_trees[key];
    if (!tree) tree = std::make_shared<DataStore>();
    return tree;
}

bool DataStore::tree_exists(const std::string& key) const { return m_trees.count(key) != 0; }

namespace {

// Returns copies of the keys, so a caller may add or remove entries while going through the
// result.
template <typename Map>
std::vector<std::string> keysOf(const Map& map)
{
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

}  // namespace

std::vector<std::string> DataStore::tree_keys() const { return keysOf(m_trees); }
std::vector<std::string> DataStore::value_keys() const { return keysOf(m_values); }
std::vector<std::string> DataStore::stringList_keys() const { return keysOf(m_stringLists); }
std::vector<std::string> DataStore::buffer_keys() const { return keysOf(m_buffers); }

// ---- buffers ----------------------------------------------------------------------------

void DataStore::buffer_set(const std::string& key, const std::shared_ptr<Buffer>& buffer)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return;
    }
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    m_buffers[key] = buffer;
}

// Hands out the stored buffer, not a copy, and rewinds it, which loses the mark of where the
// written bytes end. Callers that must keep that mark use storedBuffer instead. A missing key gets
// an empty buffer entered.
std::shared_ptr<Buffer> DataStore::buffer_get(const std::string& key)
{
    if (key.empty()) {
        VELMORA_REPORT("bad key");
        return std::make_shared<Buffer>(0);
    }
    auto& buffer = m_buffers[key];
    if (!buffer) buffer = std::make_shared<Buffer>(0);
    buffer->m_position = 0;
    return buffer;
}

bool DataStore::buffer_exists(const std::string& key) const { return m_buffers.count(key) != 0; }

void DataStore::buffer_remove(const std::string& key) { m_buffers.erase(key); }

// ---- stored objects ----------------------------------------------------------------

namespace {

// The object's record in a new buffer whose cursor marks its end.
template <typename T>
std::shared_ptr<Buffer> recordOf(const T& object)
{
    auto buffer = std::make_shared<Buffer>(100);
    object.serialize(buffer);
    return buffer;
}

// The object read from a copy of a stored entry, from its start. A reader
// moves the cursor (which marks the bytes a save writes) and grows a buffer
// it reads past; the entry itself stays as it was.
template <typename T>
std::shared_ptr<T> readCopyOf(const std::shared_ptr<Buffer>& stored)
{
    return std::make_shared<T>(stored->clone(false));
}

}  // namespace

// Looks up without creating an entry, reporting or moving the cursor, so the typed getters can
// tell a missing entry from an empty one.
std::shared_ptr<Buffer> DataStore::storedBuffer(const std::string& key) const
{
    const auto it = m_buffers.find(key);
    return it == m_buffers.end() ? nullptr : it->second;
}

std::shared_ptr<Array_Bool_2D> DataStore::arrayBool2D_get(const std::string& key)
{
    if (const auto stored = storedBuffer(key)) return readCopyOf<Array_Bool_2D>(stored);
    // For a missing key, buffer_get enters an empty buffer in the store and the array is built on
    // that one, so the key exists afterwards. The other array getters work the same way.
    return std::make_shared<Array_Bool_2D>(buffer_get(key));
}

void DataStore::arrayBool2D_set(const std::string& key, const std::shared_ptr<Array_Bool_2D>& array)
{
    // A null pointer is ignored silently and leaves an existing entry unchanged; without the test,
    // recordOf would dereference it.
    if (array) buffer_set(key, recordOf(*array));
}

std::shared_ptr<Array_Double_1D> DataStore::arrayDouble1D_get(const std::string& key)
{
    if (const auto stored = storedBuffer(key)) return readCopyOf<Array_Double_1D>(stored);
    return std::make_shared<Array_Double_1D>(buffer_get(key));
}

void DataStore::arrayDouble1D_set(const std::string& key, const std::shared_ptr<Array_Double_1D>& array)
{
    if (array) buffer_set(key, recordOf(*array));
}

std::shared_ptr<Array_Double_2D> DataStore::arrayDouble2D_get(const std::string& key)
{
    if (const auto stored = storedBuffer(key)) return readCopyOf<Array_Double_2D>(stored);
    return std::make_shared<Array_Double_2D>(buffer_get(key));
}

void DataStore::arrayDouble2D_set(const std::string& key, const std::shared_ptr<Array_Double_2D>& array)
{
    if (array) buffer_set(key, recordOf(*array));
}

std::shared_ptr<Array_I32_1D> DataStore::arrayI32_1D_get(const std::string& key)
{
    if (const auto stored = storedBuffer(key)) return readCopyOf<Array_I32_1D>(stored);
    return std::make_shared<Array_I32_1D>(buffer_get(key));
}

void DataStore::arrayI32_1D_set(const std::string& key, const std::shared_ptr<Array_I32_1D>& array)
{
    if (array) buffer_set(key, recordOf(*array));
}

std::shared_ptr<Bounds> DataStore::bounds_get(const std::string& key)
{
    const auto stored = storedBuffer(key);
    // A missing key gives a default object and leaves the store untouched, unlike the array
    // getters. The getters for lines, polygons, tables and trends follow this pattern.
    if (!stored) return std::make_shared<Bounds>();
    return readCopyOf<Bounds>(stored);
}

void DataStore::bounds_set(const std::string& key, const std::shared_ptr<Bounds>& bounds)
{
    if (bounds) buffer_set(key, recordOf(*bounds));
}

std::shared_ptr<Line> DataStore::line_get(const std::string& key)
{
    const auto stored = storedBuffer(key);
    if (!stored) return std::make_shared<Line>(0.0, 0.0, 1.0, 1.0);
    return readCopyOf<Line>(stored);
}

void DataStore::line_set(const std::string& key, const std::shared_ptr<Line>& line)
{
    if (line) buffer_set(key, recordOf(*line));
}

std::shared_ptr<Polygon> DataStore::polygon_get(const std::string& key)
{
    const auto stored = storedBuffer(key);
    if (!stored) return std::make_shared<Polygon>();
    return readCopyOf<Polygon>(stored);
}

void DataStore::polygon_set(const std::string& key, const std::shared_ptr<Polygon>& polygon)
{
    if (polygon) buffer_set(key, recordOf(*polygon));
}

std::shared_ptr<Table> DataStore::table_get(const std::string& key)
{
    const auto stored = storedBuffer(key);
    if (!stored) return std::make_shared<Table>("NoName", 0);
    return readCopyOf<Table>(stored);
}

void DataStore::table_set(const std::string& key, const std::shared_ptr<Table>& table)
{
    if (table) buffer_set(key, recordOf(*table));
}

std::shared_ptr<MoveoutTrendData> DataStore::moveoutTrend_get(const std::string& key)
{
    const auto stored = storedBuffer(key);
    if (!stored) return std::make_shared<MoveoutTrendData>();
    return readCopyOf<MoveoutTrendData>(stored);
}

void DataStore::moveoutTrend_set(const std::string& key, const std::shared_ptr<MoveoutTrendData>& trend)
{
    if (trend) buffer_set(key, recordOf(*trend));
}

void DataStore::branch_set(const std::string& key, const std::shared_ptr<Branch>& branch)
{
    if (branch) buffer_set(key, recordOf(*branch));
}

// Faults go to `sound` when it is given and are reported otherwise. A missing key is no fault: it
// returns an empty vector with `sound` true.
std::vector<double> DataStore::doubles_get(const std::string& key, bool* sound)
{
    std::vector<double> values;
    if (sound) *sound = true;
    const auto stored = storedBuffer(key);
    if (!stored) return values;
    Buffer& b = *stored;
    const uint64_t cursor = b.m_position;
    // Reads the stored buffer in place instead of a copy, so the destructor puts the cursor back
    // on each way out, early returns included.
    struct Restore {
        Buffer& b;
        uint64_t at;
        ~Restore() { b.m_position = at; }
    } restore{b, cursor};
    const auto fault = [&](const std::string& what) {
        if (sound)
            *sound = false;
        else
            VELMORA_REPORT(what);
    };
    b.m_position = 0;
    if (b.remaining() < 8) {
        fault("Bad record");
        return values;
    }
    // A wrong magic is flagged but does not stop the read, so values can be returned along with
    // `sound` set to false.
    if (b.getInt32() != kDoublesMagic) fault("Bad magic");
    const int32_t n = b.getInt32();
    // With 24 bytes left after the header, 24 / 8 = 3 values fit and a count of 4 is refused. The
    // check also keeps the loop below from reading beyond the end.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 8) {
        fault("Bad count " + std::to_string(n));
        return values;
    }
    values.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) values.push_back(b.getDouble());
    return values;
}

// Writes the layout doubles_get expects: magic, 32-bit count, then the values, so three values
// take 4 + 4 + 24 = 32 bytes. The cursor is left at the end, marking the extent of the record.
void DataStore::doubles_set(const std::string& key, const std::vector<double>& values)
{
    auto buffer = std::make_shared<Buffer>(100);
    buffer->putInt32(kDoublesMagic);
    buffer->putInt32(static_cast<int32_t>(values.size()));
    for (double v : values) buffer->putDouble(v);
    buffer_set(key, buffer);
}

}  // namespace Tarnwick
