#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;

// The keyed record in which parameters, options, defaults and messages are
// kept and exchanged. Four independent maps, each ordered by key (byte order):
// values held as text, lists of texts, child records and buffers. Numbers are
// stored as text in the C locale and converted on every access. A getter given
// a missing key stores its default first, so a record that has been read
// through holds every option its reader used.
//
// Child records and buffers are shared: setters keep the given object and
// getters return the stored one. Values and lists are copied.
//
// No lock: one thread uses a record at a time (getters modify it).
class DataStore {
public:
    DataStore();
    // Reads one record at the buffer's cursor and leaves the cursor after it.
    // `reportMissing` asks for a report when the buffer is missing. A stored
    // count or length larger than the bytes left, or nesting deeper than
    // kMaxDepth, is reported once and ends the reading; the record keeps what
    // was read before. `ok` (optional) is false when the record was missing,
    // had a bad magic or version, or was cut short that way.
    DataStore(const std::shared_ptr<Buffer>& buffer, bool reportMissing, bool* ok = nullptr);
    // Reads a record from bytes that came from outside the process (a datagram,
    // a message file) with the same bounds, but reports and prints nothing, so
    // that bad input never counts towards the error reporter's limit. `ok` is
    // false when the record is not whole and sound; callers then drop it.
    static std::shared_ptr<DataStore> read_untrusted(const std::shared_ptr<Buffer>& buffer, bool& ok);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    std::shared_ptr<DataStore> clone() const;
    // A deep copy (children and buffers copied too) without the values and
    // string lists named "Password" (any letter case) at any level: the form
    // in which a record is broadcast.
    std::shared_ptr<DataStore> clone_without_passwords() const;

    // Dumps; the value of any key named "Password" (any case) shows as "****".
    void printContents(const std::string& prefix, bool outermost) const;
    void printContents_lines(const std::string& prefix, bool outermost, std::vector<std::string>& lines) const;

    // ---- values --------------------------------------------------------------
    void value_set(const std::string& key, const std::string& value);
    void value_set_int(const std::string& key, int32_t value);
    void value_set_int64(const std::string& key, int64_t value);
    void value_set_double(const std::string& key, double value);
    void value_set_bool(const std::string& key, bool value);

    std::string value_get(const std::string& key, const std::string& defaultValue);
    std::string value_get_or_error(const std::string& key);
    int32_t value_get_int(const std::string& key, int32_t defaultValue);
    int64_t value_get_int64(const std::string& key, int64_t defaultValue);
    double value_get_double(const std::string& key, double defaultValue);
    bool value_get_bool(const std::string& key, bool defaultValue);
    int32_t value_get_int_clamped(const std::string& key, int32_t defaultValue, int32_t minimum, int32_t maximum);
    double value_get_double_clamped(const std::string& key, double defaultValue, double minimum, double maximum);
    bool value_exists(const std::string& key) const;

    // ---- string lists ----------------------------------------------------------
    void stringList_set(const std::string& key, const std::vector<std::string>& list);
    std::vector<std::string> stringList_get(const std::string& key);
    bool stringList_exists(const std::string& key) const;

    // ---- child records -----------------------------------------------------------
    void tree_set(const std::string& key, const std::shared_ptr<DataStore>& tree);
    std::shared_ptr<DataStore> tree_get(const std::string& key);
    bool tree_exists(const std::string& key) const;
    std::vector<std::string> tree_keys() const;

    // ---- buffers -------------------------------------------------------------------
    void buffer_set(const std::string& key, const std::shared_ptr<Buffer>& buffer);
    // The stored buffer with its cursor set to 0; a missing key first stores a
    // new 4-byte buffer.
    std::shared_ptr<Buffer> buffer_get(const std::string& key);
    bool buffer_exists(const std::string& key) const;
    void buffer_remove(const std::string& key);

    static constexpr int32_t kMagic = 30922109;
    static constexpr int32_t kVersion = 1000;
    // Deepest nesting of child records a reader accepts.
    static constexpr int kMaxDepth = 64;

private:
    struct ReadState;
    // Returns false when reading must stop (the buffer is corrupt).
    bool read(Buffer& buffer, int depth, ReadState& state);

    std::map<std::string, std::shared_ptr<DataStore>> m_trees;
    std::map<std::string, std::shared_ptr<Buffer>> m_buffers;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::vector<std::string>> m_stringLists;
};

}  // namespace Tarnwick
