#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Double_1D;
class Array_Double_2D;
class Array_I32_1D;
class Bounds;
class Branch;
class Buffer;
class Line;
class MoveoutTrendData;
class Polygon;
class Table;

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

    // Appends the record at the buffer's cursor. Child records deeper than a
    // reader accepts (kMaxDepth) are left out, with one report.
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
    // Removes the value of the key; an absent key changes nothing.
    void value_remove(const std::string& key);
    void value_set_int(const std::string& key, int32_t value);
    void value_set_int64(const std::string& key, int64_t value);
    void value_set_double(const std::string& key, double value);
    void value_set_bool(const std::string& key, bool value);

    std::string value_get(const std::string& key, const std::string& defaultValue);
    std::string value_get_or_error(const std::string& key);
    // The value of a key that names what the reader makes, opens or writes (a
    // merge, a model, a file, a column): false, with `value` empty and
    // nothing stored, when the record lacks the key, so that the reader
    // refuses instead of making something of a stand-in name.
    bool value_get_required(const std::string& key, std::string& value) const;
    int32_t value_get_int(const std::string& key, int32_t defaultValue);
    int64_t value_get_int64(const std::string& key, int64_t defaultValue);
    double value_get_double(const std::string& key, double defaultValue);
    bool value_get_bool(const std::string& key, bool defaultValue);
    int32_t value_get_int_clamped(const std::string& key, int32_t defaultValue, int32_t minimum, int32_t maximum);
    double value_get_double_clamped(const std::string& key, double defaultValue, double minimum, double maximum);
    bool value_exists(const std::string& key) const;
    // The keys of each section, in key order.
    std::vector<std::string> value_keys() const;
    // The keys of this record's values and string lists (not its child
    // records') whose stored text held a NUL byte with more text after it:
    // read, such a text ends at its first NUL byte, so that a reader that
    // must not take a cut text (the job launcher) can refuse it by this.
    const std::vector<std::string>& texts_cut() const { return m_textsCut; }
    // From now on, each key of a value or string list asked of this record
    // or of a clone of it (read or tested) is noted: the job launcher names
    // the keys of a record that its job neither declares nor reads.
    void reads_track();
    // The keys noted since reads_track (none without it).
    std::vector<std::string> reads() const;

    // ---- string lists ----------------------------------------------------------
    void stringList_set(const std::string& key, const std::vector<std::string>& list);
    std::vector<std::string> stringList_get(const std::string& key);
    bool stringList_exists(const std::string& key) const;
    std::vector<std::string> stringList_keys() const;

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
    std::vector<std::string> buffer_keys() const;
    void buffer_remove(const std::string& key);

    // ---- stored objects ------------------------------------------------------
    // A stored object is a buffer entry holding exactly the object's own
    // record. Setters given a null object do nothing; an empty key is
    // reported ("bad key") by buffer_set. Getters read the entry from its
    // start and leave its cursor as it was, so reading an entry (even one
    // that is damaged or of a newer version) never changes what a save of
    // the record writes for it.
    //
    // The array getters construct the array from `buffer_get`, which stores a
    // 4-byte zero buffer under a missing key; the array reader then reports
    // the wrong magic and gives its fallback array.
    std::shared_ptr<Array_Bool_2D> arrayBool2D_get(const std::string& key);
    void arrayBool2D_set(const std::string& key, const std::shared_ptr<Array_Bool_2D>& array);
    std::shared_ptr<Array_Double_1D> arrayDouble1D_get(const std::string& key);
    void arrayDouble1D_set(const std::string& key, const std::shared_ptr<Array_Double_1D>& array);
    std::shared_ptr<Array_Double_2D> arrayDouble2D_get(const std::string& key);
    void arrayDouble2D_set(const std::string& key, const std::shared_ptr<Array_Double_2D>& array);
    std::shared_ptr<Array_I32_1D> arrayI32_1D_get(const std::string& key);
    void arrayI32_1D_set(const std::string& key, const std::shared_ptr<Array_I32_1D>& array);
    // The getters below give a default for a missing key and store nothing:
    // an empty range, the line (0, 0)-(1, 1), an empty polygon, an empty
    // table "NoName" of 0 rows, a trend with its default settings.
    std::shared_ptr<Bounds> bounds_get(const std::string& key);
    void bounds_set(const std::string& key, const std::shared_ptr<Bounds>& bounds);
    std::shared_ptr<Line> line_get(const std::string& key);
    void line_set(const std::string& key, const std::shared_ptr<Line>& line);
    std::shared_ptr<Polygon> polygon_get(const std::string& key);
    void polygon_set(const std::string& key, const std::shared_ptr<Polygon>& polygon);
    std::shared_ptr<Table> table_get(const std::string& key);
    void table_set(const std::string& key, const std::shared_ptr<Table>& table);
    std::shared_ptr<MoveoutTrendData> moveoutTrend_get(const std::string& key);
    void moveoutTrend_set(const std::string& key, const std::shared_ptr<MoveoutTrendData>& trend);
    void branch_set(const std::string& key, const std::shared_ptr<Branch>& branch);
    // A list of doubles: int32 398226, int32 count, the values (no version).
    // A missing key gives an empty list. A wrong magic is reported and the
    // values are read anyway; a count that the bytes left cannot hold is
    // reported and gives an empty list. Given `sound`, neither is reported:
    // it is set to whether the list was whole, for a caller that reports the
    // lists of many records at once.
    std::vector<double> doubles_get(const std::string& key, bool* sound = nullptr);
    void doubles_set(const std::string& key, const std::vector<double>& values);

    static constexpr int32_t kDoublesMagic = 398226;

    static constexpr int32_t kMagic = 30922109;
    static constexpr int32_t kVersion = 1000;
    // Deepest nesting of child records a reader accepts.
    static constexpr int kMaxDepth = 64;

private:
    struct ReadState;
    // The stored buffer of a key, or null; changes nothing.
    std::shared_ptr<Buffer> storedBuffer(const std::string& key) const;
    // The stored text of a key (a key that is not stored gets `makeDefault`'s
    // text first, as value_get gives it), so that a stored key's default is
    // never formatted.
    template <typename MakeDefault>
    std::string textOrDefault(const std::string& key, MakeDefault makeDefault);
    // Returns false when reading must stop (the buffer is corrupt).
    bool read(Buffer& buffer, int depth, ReadState& state);
    // Writes the record at `depth` below the outermost one; sets `cut` when
    // children had to be left out.
    void write(Buffer& buffer, int depth, bool& cut) const;

    std::map<std::string, std::shared_ptr<DataStore>> m_trees;
    std::map<std::string, std::shared_ptr<Buffer>> m_buffers;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::vector<std::string>> m_stringLists;
    std::vector<std::string> m_textsCut;
    // Shared with clones, which a job's worker threads may read at once;
    // null while reads are not tracked.
    struct Reads;
    std::shared_ptr<Reads> m_reads;
    void read_note(const std::string& key) const;
};

}  // namespace Tarnwick
