#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class Trace;

// Codes of the conversion from a raw header number to a gather value.
namespace SegyConversion {
inline constexpr int32_t None = 0;
inline constexpr int32_t Coordinate = 1;
inline constexpr int32_t Elevation = 2;
inline constexpr int32_t Time = 3;
inline constexpr int32_t Remainder = 4;
inline constexpr int32_t Divide = 5;
}  // namespace SegyConversion

// Codes of the azimuth definition of an entry: kept and written back only.
namespace SegyAzimuth {
inline constexpr int32_t CwDeg = 0;
inline constexpr int32_t CwRad = 1;
inline constexpr int32_t CcwDeg = 2;
inline constexpr int32_t CcwRad = 3;
}  // namespace SegyAzimuth

// Value type codes of header and database types (the shared vocabulary of
// `valueTypeName`).
namespace SegyType {
inline constexpr int32_t Bool = 0;
inline constexpr int32_t Int32 = 1;
inline constexpr int32_t Int16 = 2;
inline constexpr int32_t Int64 = 3;
inline constexpr int32_t FloatIEEE = 4;
inline constexpr int32_t FloatIBM = 5;
inline constexpr int32_t Float64 = 6;
inline constexpr int32_t Int8 = 8;
}  // namespace SegyType

// One named value of a SEG-Y trace header: which bytes hold it, how they are
// coded and how the raw number becomes the gather's value.
class SegyDictionaryEntry {
public:
    // An empty entry: valid, default value 0, parsed.
    SegyDictionaryEntry() = default;
    // One line of a dictionary file. `parsed()` tells whether it was a data
    // line that could be taken, `rejected()` whether it was a bad data line:
    // one without ten fields, with a number that does not parse or a byte
    // span outside the header ("Bad tokens: <line>"), or with a table, type
    // or method name outside the vocabulary ("Refused line (unknown header
    // type "float"): <line>"). A bad data line is reported unless
    // `reportBadLine` is false (a reader of many lines reports them
    // together).
    explicit SegyDictionaryEntry(const std::string& line, bool reportBadLine = true);
    virtual ~SegyDictionaryEntry() = default;

    // The ten fields joined by ", ", byte offset 1-based.
    std::string toLine() const;
    bool parsed() const { return m_parsed; }
    bool rejected() const { return m_rejected; }
    // The report of a rejected line; empty otherwise.
    std::string refusalText() const;

    // Bytes a header type occupies when decoded or written: 1 (Int8), 2
    // (Int16), 4 otherwise.
    static int32_t byteWidth(int32_t headerType);
    // Whether the entry's bytes lie within a trace header.
    bool spanValid() const;

    static std::string conversionMethodName(int32_t code);
    // Exact match; anything else gives None.
    static int32_t conversionMethodFromName(const std::string& name);
    static std::string azimuthUnitName(int32_t code);
    // Exact match; -1 for any other word.
    static int32_t azimuthUnitFromName(const std::string& name);

    static constexpr int32_t kTraceHeaderBytes = 240;

    std::string m_table;
    std::string m_column;
    int32_t m_byteOffset = 0;  // 0-based
    int32_t m_headerType = SegyType::Int32;
    int32_t m_databaseType = SegyType::Int32;
    int32_t m_conversionScalar = 0;
    int32_t m_conversionMethod = SegyConversion::None;
    int32_t m_azimuthUnit = SegyAzimuth::CwDeg;
    bool m_valid = true;
    double m_defaultValue = 0.0;
    // Slot of this entry's header in the gather last bound.
    int32_t m_gatherHeaderIndex = -9999;
    // The line of the dictionary file this entry was read from (without its
    // line end) and its place among the file's lines (-1 for an entry not
    // read from a file). Until `m_changed` is set, a save writes the entry as
    // that line, byte for byte.
    std::string m_fileText;
    int64_t m_fileLine = -1;
    bool m_changed = false;

private:
    bool m_parsed = true;
    bool m_rejected = false;
    // Why a rejected line was refused, and the line.
    std::string m_refusal;
    std::string m_line;
};

// The header dictionary of a SEG-Y file: which trace-header bytes hold which
// (table, column) value of the system. Read from and written to ".segy_csv"
// text files. No lock: one dictionary serves one reading at a time, since
// binding and decoding write into its entries.
class SegyDictionary {
public:
    SegyDictionary() = default;

    // Empties the entries and appends every good data line of the file; a
    // file that cannot be read leaves the dictionary empty. Bad data lines
    // are skipped and reported once for the file, with their count and the
    // first of them (kept in `m_refusal`). A file of more than kMaxEntries
    // entries is refused whole, with one report (kept in `m_refusal`, and
    // `m_tooManyEntries` set), and leaves the dictionary empty. A binary file
    // (a NUL byte among its first 64 KiB: a SEG-Y file, say) is not split
    // into lines: it is refused at once (`m_notText`, the reason in
    // `m_refusal`, reported once). The file's
    // lines are kept for `writeFile`. True when the file was read and no
    // line was refused.
    bool readFile(const RootPath& path);
    // The comment block, then one line per entry; a dictionary read from a
    // file writes that file's lines instead, in their order and with their
    // line ends: comments, refused lines and unchanged entries as they were
    // read, changed entries as `toLine`, removed entries left out and added
    // ones at the end (a last line without a line end gains one). False when
    // not written; a file the last `readFile` refused whole is not written
    // over, with a report.
    [[nodiscard]] bool writeFile(const RootPath& path);

    // Updates the entry of (table, column) (letter case ignored), names
    // included, and marks it changed, or appends a new one. A byte span outside the trace header is
    // reported; such an entry decodes as 0 and is not written.
    std::shared_ptr<SegyDictionaryEntry> addEntry(const std::string& table, const std::string& column,
                                                  int32_t byteOffset, int32_t headerType, int32_t databaseType,
                                                  int32_t conversionScalar, int32_t conversionMethod);
    void removeEntry(int32_t index);
    // Removes all entries and forgets the file's lines: the next save writes
    // a new file.
    void clear();

    int32_t entryCount() const { return static_cast<int32_t>(m_entries.size()); }
    // The file last read or written; names nothing before.
    const RootPath& fileName() const { return m_fileName; }
    const std::vector<std::shared_ptr<SegyDictionaryEntry>>& entries() const { return m_entries; }
    // Outside the list: "bad index" and a new entry that is not in the
    // dictionary.
    std::shared_ptr<SegyDictionaryEntry> entry(int32_t index) const;
    // Exact names; null when absent.
    std::shared_ptr<SegyDictionaryEntry> find(const std::string& table, const std::string& column) const;
    // Exact names; -9999 when absent.
    int32_t indexOf(const std::string& table, const std::string& column) const;
    // Letter case ignored.
    bool exists(const std::string& table, const std::string& column) const;
    // Whether bytes [offset, offset + count) overlap an entry (an Int16 entry
    // spans 2 bytes, every other type 4).
    bool conflict(int32_t byteOffset, int32_t byteCount) const;
    bool isStack() const;
    // The entries a pre-stack sort needs, given the two binning switches.
    bool coordinateNames(bool binShots, bool binStations) const;
    // Those of them the dictionary lacks, as a line for a message: "Missing
    // entries: " and each as table and column ("Station PointNumber"), Shot
    // before Station, separated by ", "; empty when none is missing.
    std::string missingCoordinateNames(bool binShots, bool binStations) const;
    // Point numbers, eastings and northings of shots and of stations.
    bool hasPrestackEntries() const { return coordinateNames(false, false); }

    void defaultPrestack();
    void defaultStack();
    static std::vector<std::string> conversionMethodList();

    // Registers every entry as a header of the gather and finds the scalar
    // entries.
    void bindToGather(const std::shared_ptr<Gather>& gather);
    // Decodes one trace header into the trace's header values (the trace
    // belongs to the gather last bound).
    void populateHeaderData(const std::shared_ptr<Trace>& trace, const std::shared_ptr<Buffer>& header,
                            bool verbose);
    // The scalar s of the entry in the trace header: the integer stored at
    // its bytes (Int32 or Int16), 1 for 0, for another header type and
    // without an entry.
    static double scalarOf(const std::shared_ptr<SegyDictionaryEntry>& entry, const std::shared_ptr<Buffer>& header);
    // The SEG-Y scalar rule: a value times s for s > 0, divided by |s| for
    // s < 0 (a division, not a product with 1/|s|: 1234567 under -10 is
    // 123456.7, not 123456.70000000001), unchanged for 0.
    static double scaled(double value, double scalar);

    static constexpr int32_t kNotFound = -9999;
    // The most entries a dictionary file may hold. A trace header has 240
    // bytes: even an entry at every start byte for each of the four tables
    // a dictionary places (Trace, Shot, Station, Scalar) makes under 1000,
    // and real maps hold a few dozen, so a longer file is damaged or no
    // dictionary (and would ask the editor for a row of widgets per entry).
    static constexpr int32_t kMaxEntries = 4096;

    std::vector<std::shared_ptr<SegyDictionaryEntry>> m_entries;
    std::shared_ptr<SegyDictionaryEntry> m_coordinateScalar;
    std::shared_ptr<SegyDictionaryEntry> m_elevationScalar;
    std::shared_ptr<SegyDictionaryEntry> m_timeScalar;
    RootPath m_fileName;
    // The data lines the last `readFile` refused, and its report of them
    // (empty when none).
    int64_t m_refusedLines = 0;
    std::string m_refusal;
    // The last `readFile` refused the file for holding more than kMaxEntries
    // entries.
    bool m_tooManyEntries = false;
    // The last `readFile` refused the file as no text.
    bool m_notText = false;
    // The file the last `readFile` refused whole (no text, too many
    // entries): `writeFile` never writes over it, so that an edit of the
    // empty dictionary cannot replace a user's SEG-Y file with a map.
    std::string m_refusedWhole;

    // One line of the file last read: its text without the line end, whether
    // it ended with "\r\n" rather than "\n", and whether it became an entry.
    struct FileLine {
        std::string text;
        bool crlf = false;
        bool entry = false;
    };
    std::vector<FileLine> m_fileLines;
};

// One named field of a SEG-Y binary header, read once from the header buffer
// (in its byte order): 4 bytes, or 2 bytes for every other length; signed,
// or with `isUnsigned` a 2-byte count of 0 .. 65535.
class SegyHeaderValue {
public:
    SegyHeaderValue(const std::string& name, int32_t byteOffset, int32_t length,
                    const std::shared_ptr<Buffer>& header, bool isUnsigned = false);
    virtual ~SegyHeaderValue() = default;

    std::string m_name;
    int32_t m_byteOffset = 0;
    int32_t m_length = 4;
    int32_t m_value = 0;
};

}  // namespace Tarnwick
