/*
 * Turns a header map, a text file of ten-field lines, into entries that say where each value sits
 * in a SEG-Y trace header, and decodes headers through them into the traces of a gather. Reading
 * keeps the lines of the file beside the entries, so that writing can put comments, refused lines
 * and untouched entries back as they stood. Decoding has a fixed order: bindToGather finds the
 * target header of each entry and the scalar entries, then populateHeaderData runs for each trace.
 * Byte offsets are 1-based in the file and 0-based in memory.
 */
#include "data/Seismic/segydictionary.h"

#include "data/Gather/gather_headers.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

namespace {
const char* kSource = "data/Seismic/segydictionary";
// The refusal of a line whose fields do not parse.
const char* const kBadTokens = "bad tokens";

using namespace Tarnwick;

// The six conversion methods in code order.
const char* const kMethodNames[] = {"None", "Coordinate", "Elevation", "Time", "Remainder", "Divide"};
// The position in this list is the unit's code, so the order must not change.
const char* const kAzimuthNames[] = {"cwdeg", "cwrad", "ccwdeg", "ccwrad"};

// Both directions of the method table, built on first use.
struct MethodTable {
    std::map<int32_t, std::string> names;
    std::map<std::string, int32_t> codes;
    MethodTable()
    {
        // The bound has to follow the length of kMethodNames. A seventh name added there alone
        // would be offered by conversionMethodList but refused by the line parser, which looks
        // words up in codes.
        for (int32_t i = 0; i < 6; ++i) {
            names[i] = kMethodNames[i];
            codes[kMethodNames[i]] = i;
        }
    }
};

const MethodTable& methodTable()
{
    // A local static is built once even when several threads arrive together, and lives until the
    // program ends, so references into its maps stay valid.
    static const MethodTable table;
    return table;
}

// A whole field as a decimal integer within int32.
bool parseInt32(const std::string& text, int32_t& value)
{
    if (text.empty()) return false;
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(text.c_str(), &end, &rangeError);
    // The end pointer must have moved and must stand on the terminator: "72" passes, while "72x"
    // and "72.5" stop early and are refused. The output is written only on success, so a caller's
    // earlier value survives a bad field.
    if (rangeError || end == text.c_str() || *end != '\0') return false;
    // The conversion works in 64 bits, so 3000000000 parses without a range error and has to be
    // caught here before the cast.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// A whole field as a finite decimal real.
bool parseReal(const std::string& text, double& value)
{
    if (text.empty()) return false;
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(text.c_str(), &end, &rangeError);
    // An infinity or a NaN is refused too, since it could not serve as a default value.
    if (rangeError || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Written only at the top of a map that has no file lines of its own. Each line begins with "#",
// so the entry parser passes over it when the map is read again.
const char* const kCommentLines[] = {
    "# Hash means comment!",
    "# Column 1: Table name, should be one of (Trace, Shot, Receiver)",
    "# Column 2: Column name, capitalize the first letter",
    "# Column 3: Byte offset, 1-based",
    "# Column 4: Header type, one of (ibm, ieee, int16, int32)",
    "# Column 5: Database type, one of (float, int32)",
    "# Column 6: Conversion method, one of (none, rem, div, elev, coord, time)",
    "# Column 7: Conversion scalar, used IFF method is rem or div",
    "# Column 8: Is value in header valid? One of (yes, no)",
    "# Column 9: Default value, used IFF not valid",
    "# Column 10: Azimuth definition, used IFF (Trace,Azimuth). One of (cwdeg,ccwrad,cwrad,ccwdeg)",
    "# Example on next line....",
    "# Shot, Easting, 73, int32, float, coord, 1, yes, 0, cwdeg   ",
    "# Hash means comment!",
};

// The tables whose values a dictionary places (letter case ignored).
bool tableKnown(const std::string& name)
{
    // "None" is the table of a row the header map editor adds, which places
    // nothing until the user names its table.
    for (const char* table : {Hdr::Trace, Hdr::Shot, Hdr::Station, Hdr::Scalar, Hdr::None})
        if (string_equal_nocase(name, table)) return true;
    return false;
}

// A type name of the shared list (letter case ignored); false, with Int32,
// for any other word.
bool typeFromName(const std::string& name, int32_t& code)
{
    code = SegyType::Int32;
    // Code 7 is not in the list, so a word is not compared with its name.
    for (const int32_t c : {0, 1, 2, 3, 4, 5, 6, 8}) {
        if (string_equal_nocase(name, valueTypeName(c))) {
            code = c;
            return true;
        }
    }
    return false;
}

// A header map is text: a NUL byte among its first bytes (the binary header
// and traces of a SEG-Y file hold many) makes it another kind of file, not
// split into lines.
constexpr size_t kTextProbeBytes = 65536;

// Whether the plain file at `path` is no text: a NUL among its first bytes
// (a SEG-Y file, say). Only those bytes are read.
bool binaryFileAt(const RootPath& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Nothing at the path, or a folder, counts as not binary. writeFile relies on this to create a
    // map under a new name.
    if (!fs.plain_file_at(path)) return false;
    FileReader reader(path);
    const int64_t size = std::min<int64_t>(reader.size(), static_cast<int64_t>(kTextProbeBytes));
    // An empty file is no binary file either, so a map may be saved over it.
    if (size <= 0) return false;
    auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(size));
    if (!fs.buffer_read_fill_buffer(reader, 0, static_cast<uint64_t>(size), buffer)) return false;
    const char* bytes = reinterpret_cast<const char*>(buffer->data());
    // The search runs over the counted bytes, because the NUL it looks for would end any string
    // function early.
    return std::find(bytes, bytes + size, '\0') != bytes + size;
}

// The lines of a text file as they are: each without its line end ("\n", or
// "\r\n", marked), a last line without one included. False when the file
// cannot be read.
bool readFileLines(const RootPath& path, std::vector<SegyDictionary::FileLine>& lines, bool& binary)
{
    binary = false;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A folder or nothing at the name is no map; an empty file is one of no
    // lines. A binary file is told by its first bytes, not read whole.
    if (!fs.plain_file_at(path)) return false;
    if (binaryFileAt(path)) {
        binary = true;
        return false;
    }
    // The size and the read of one open file, so that the bytes are the
    // file's as they are, not padded.
    FileReader reader(path);
    const int64_t size = reader.size();
    std::string bytes;
    if (size > 0) {
        auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(size));
        if (!fs.buffer_read_fill_buffer(reader, 0, static_cast<uint64_t>(size), buffer)) return false;
        bytes.assign(reinterpret_cast<const char*>(buffer->data()), static_cast<size_t>(size));
    }
    // Blank lines are kept, so an index into lines is also the line's place in the file. For
    // example "a\r\n\nb" gives "a" marked crlf, an empty line, and "b" without a mark.
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        const size_t end = newline == std::string::npos ? bytes.size() : newline;
        SegyDictionary::FileLine line;
        // The test end > start keeps an empty line from looking at the byte before it. A "\r" at
        // the very end of the file, with no "\n" after it, stays part of the text.
        line.crlf = newline != std::string::npos && end > start && bytes[end - 1] == '\r';
        line.text = bytes.substr(start, end - start - (line.crlf ? 1 : 0));
        lines.push_back(std::move(line));
        // Steps over the newline. After a last line without one, start passes the size and the
        // loop ends; a file that ends in "\n" gets no extra empty line.
        start = end + 1;
    }
    return true;
}

// Whether the bytes of an entry lie within the header buffer.
bool spanInBuffer(const SegyDictionaryEntry& e, const Buffer& header)
{
    const int64_t first = e.m_byteOffset;
    // Summed in 64 bits, so an offset near the int32 limit cannot wrap around. In a header of 240
    // bytes a four-byte value at offset 236 just fits, and at 237 it does not.
    return first >= 0 && first + SegyDictionaryEntry::byteWidth(e.m_headerType) <= static_cast<int64_t>(header.length());
}

}  // namespace

namespace Tarnwick {

// ============================================================================
// SegyDictionaryEntry
// ============================================================================

int32_t SegyDictionaryEntry::byteWidth(int32_t headerType)
{
    if (headerType == SegyType::Int8) return 1;
    if (headerType == SegyType::Int16) return 2;
    // Four bytes stand for all remaining codes, including those that populateHeaderData has no
    // decoding for.
    return 4;
}

bool SegyDictionaryEntry::spanValid() const
{
    // Measures against the nominal header size, for entries being edited; decoding checks the real
    // buffer with spanInBuffer instead.
    return m_byteOffset >= 0 && static_cast<int64_t>(m_byteOffset) + byteWidth(m_headerType) <= kTraceHeaderBytes;
}

std::string SegyDictionaryEntry::conversionMethodName(int32_t code)
{
    const auto& names = methodTable().names;
    const auto it = names.find(code);
    // An unknown code is written as the name of None, so toLine always has a word for this field.
    return it == names.end() ? names.at(SegyConversion::None) : it->second;
}

int32_t SegyDictionaryEntry::conversionMethodFromName(const std::string& name)
{
    const auto& codes = methodTable().codes;
    const auto it = codes.find(name);
    // The search is exact in letter case and an unknown word becomes None. Lines from a file do
    // not get that fallback, as the constructor refuses unknown words before it calls this.
    return it == codes.end() ? SegyConversion::None : it->second;
}

std::string SegyDictionaryEntry::azimuthUnitName(int32_t code)
{
    if (code >= 0 && code < 3) return kAzimuthNames[code];
    // Code 3 and any code out of range share this name, so the table is not read past its ends.
    return kAzimuthNames[3];
}

int32_t SegyDictionaryEntry::azimuthUnitFromName(const std::string& name)
{
    for (int32_t i = 0; i < 4; ++i)
        if (name == kAzimuthNames[i]) return i;
    // Tells an unknown word from a real code, which lets the constructor keep the entry's default
    // unit.
    return -1;
}

// A line ends in one of three states: parsed; rejected, with a reason and the line kept; or
// neither, for comments and very short lines. readFile counts only the rejected ones as refused.
SegyDictionaryEntry::SegyDictionaryEntry(const std::string& line, bool reportBadLine)
{
    m_parsed = false;
    // Ten fields of one letter with nine separators already take 19 characters, so a line under 10
    // cannot be an entry and is passed over without a refusal.
    if (line.size() < 10 || line[0] == '#') return;
    std::vector<std::string> fields;
    string_split(line, fields);
    // A first field that begins with "#" (after blanks, or after empty fields
    // that are dropped) would be written back as a comment line: such a line
    // is a comment already, so that no save loses an entry it read.
    if (!fields.empty() && !fields[0].empty() && fields[0][0] == '#') return;
    int32_t offset = 0;
    int32_t scalar = 0;
    double defaultValue = 0.0;
    // The count is tested first, since the indexes after it rely on it. Scalar and default value
    // must parse even on lines whose method or valid flag makes no use of them.
    bool good = fields.size() == 10 && parseInt32(fields[2], offset) && parseInt32(fields[6], scalar) &&
                parseReal(fields[8], defaultValue);
    int32_t databaseType = SegyType::Int32;
    // The checks form a chain, so the first word that fails gives the reason. The header type has
    // to be settled before the span test, which needs its width.
    if (good) {
        // A word outside the vocabulary would silently read as Int32 or None
        // (a "float" easting as an integer, a "coord" one without its
        // scalar): the line is refused instead.
        if (!tableKnown(fields[0]))
            m_refusal = "unknown table \"" + fields[0] + "\"";
        else if (!typeFromName(fields[3], m_headerType))
            m_refusal = "unknown header type \"" + fields[3] + "\"";
        else if (!typeFromName(fields[4], databaseType))
            m_refusal = "unknown database type \"" + fields[4] + "\"";
        else if (!methodTable().codes.count(fields[5]))
            m_refusal = "unknown conversion method \"" + fields[5] + "\"";
        // 1-based in the file; the whole span must lie in the trace header.
        const int32_t width = byteWidth(m_headerType);
        // The offset is still 1-based here. With a 240-byte header, a four-byte value at 237 ends
        // at 236 + 4 = 240 and passes; at 238 it gives 241 and is refused as bytes 238-241.
        if (m_refusal.empty() && (offset < 1 || static_cast<int64_t>(offset) - 1 + width > kTraceHeaderBytes)) {
            const int64_t last = static_cast<int64_t>(offset) + width - 1;
            m_refusal = fields[0] + " " + fields[1] + " at " +
                        (width == 1 ? "byte " + std::to_string(offset)
                                    : "bytes " + std::to_string(offset) + "-" + std::to_string(last)) +
                        " lies outside the " + std::to_string(kTraceHeaderBytes) + "-byte trace header (bytes 1-" +
                        std::to_string(kTraceHeaderBytes) + ")";
        }
    }
    if (!good || !m_refusal.empty()) {
        // The type lookup may already have stored a header type from this line, so both types go
        // back to Int32. The other entry fields are assigned further down and still hold their
        // defaults.
        m_headerType = SegyType::Int32;
        m_databaseType = SegyType::Int32;
        m_rejected = true;
        m_line = line;
        // No reason set by now means that the field count or a number failed.
        if (m_refusal.empty()) m_refusal = kBadTokens;
        if (reportBadLine) VELMORA_REPORT(refusalText());
        return;
    }
    m_table = fields[0];
    m_column = fields[1];
    // From here on the offset is 0-based; toLine adds the 1 again.
    m_byteOffset = offset - 1;
    m_databaseType = databaseType;
    m_conversionMethod = conversionMethodFromName(fields[5]);
    m_conversionScalar = scalar;
    // Any word other than "yes" reads as no; the line is not refused for it.
    m_valid = string_equal_nocase(fields[7], "yes");
    m_defaultValue = defaultValue;
    const int32_t unit = azimuthUnitFromName(fields[9]);
    // An unknown azimuth word is not refused either: the default unit stays.
    if (unit >= 0) m_azimuthUnit = unit;
    m_parsed = true;
}

std::string SegyDictionaryEntry::refusalText() const
{
    if (!m_rejected) return std::string();
    // A std::string stands on the left, so this compares the characters, not the pointers.
    if (m_refusal == kBadTokens) return "Bad tokens: " + m_line;
    return "Refused line (" + m_refusal + "): " + m_line;
}

// Writes the fields in the order the constructor reads them, so that the line parses back into the
// same entry; the default value keeps six decimals. The offset is widened before adding 1, as the
// largest int32 would overflow.
std::string SegyDictionaryEntry::toLine() const
{
    return m_table + ", " + m_column + ", " + std::to_string(static_cast<int64_t>(m_byteOffset) + 1) + ", " +
           valueTypeName(m_headerType) + ", " + valueTypeName(m_databaseType) + ", " +
           conversionMethodName(m_conversionMethod) + ", " + std::to_string(m_conversionScalar) + ", " +
           (m_valid ? "yes" : "no") + ", " + format_c("%f", m_defaultValue) + ", " + azimuthUnitName(m_azimuthUnit);
}

// ============================================================================
// SegyDictionary: files and entries
// ============================================================================

bool SegyDictionary::readFile(const RootPath& path)
{
    const std::string& name = path.text();
    m_fileName = path;
    // All state of an earlier read goes first, so a failed read leaves an empty dictionary and not
    // the entries of the previous file.
    m_entries.clear();
    m_fileLines.clear();
    m_refusedLines = 0;
    m_refusal.clear();
    m_tooManyEntries = false;
    m_notText = false;
    m_refusedWhole.clear();
    bool binary = false;
    // A missing or unreadable file returns false without a report or a refusal text. Only a binary
    // one is remembered in m_refusedWhole, which bars writeFile from its name.
    if (!readFileLines(path, m_fileLines, binary)) {
        if (binary) {
            m_notText = true;
            m_refusedWhole = name;
            m_refusal = name + " is no header map but a binary file (a SEG-Y file?): a header map is a text file "
                               "(.segy_csv) naming the trace header bytes of each column";
            VELMORA_REPORT(m_refusal);
        }
        return false;
    }
    // A damaged file may hold a bad line for every line: one report for all.
    std::string first;
    for (size_t i = 0; i < m_fileLines.size(); ++i) {
        const std::string& line = m_fileLines[i].text;
        if (line.empty()) continue;
        auto e = std::make_shared<SegyDictionaryEntry>(line, false);
        if (e->rejected()) {
            if (first.empty()) first = e->refusalText();
            ++m_refusedLines;
        } else if (e->parsed()) {
            // Tested before the new entry goes in: exactly kMaxEntries entries are accepted, and
            // one more drops them all. The method must return afterwards, as the lines that the
            // loop walks and that line refers to are gone.
            if (entryCount() == kMaxEntries) {
                m_entries.clear();
                m_fileLines.clear();
                m_tooManyEntries = true;
                m_refusedWhole = name;
                m_refusal = name + " holds more than " + std::to_string(kMaxEntries) +
                            " entries, more than a trace header of " + std::to_string(SegyDictionaryEntry::kTraceHeaderBytes) +
                            " bytes can place: not read";
                VELMORA_REPORT(m_refusal);
                return false;
            }
            // Index and text together tie the entry to its line. writeFile looks for both to put
            // the entry back in its place.
            e->m_fileText = line;
            e->m_fileLine = static_cast<int64_t>(i);
            m_fileLines[i].entry = true;
            m_entries.push_back(std::move(e));
        }
    }
    if (m_refusedLines == 1) {
        m_refusal = first;
    } else if (m_refusedLines > 1) {
        m_refusal = "Refused " + std::to_string(m_refusedLines) + " lines of " + name + ", the first: " + first;
    }
    if (m_refusedLines > 0) VELMORA_REPORT(m_refusal);
    // False does not mean an empty dictionary: the good lines are held as entries even when others
    // were refused.
    return m_refusedLines == 0;
}

bool SegyDictionary::writeFile(const RootPath& path)
{
    const std::string& name = path.text();
    // Neither the file the last read refused whole nor any other file that
    // is no text (a SEG-Y chosen as the map's name) is written over.
    if ((!m_refusedWhole.empty() && name == m_refusedWhole) || binaryFileAt(path)) {
        VELMORA_REPORT(name + " was not read as a header map: it is not written over");
        return false;
    }
    m_fileName = path;
    std::vector<std::string> lines;
    // A new or cleared dictionary, or one read from an empty file, has no lines to preserve and
    // gets the standard heading.
    if (m_fileLines.empty()) {
        lines.assign(std::begin(kCommentLines), std::end(kCommentLines));
        for (const auto& e : m_entries) lines.push_back(e->toLine());
        return VelmoraFileSystem::instance().text_save(path, lines);
    }
    // The entries still held, by the file line they came from; the others
    // (added since, or of another file) follow the file's lines.
    std::vector<const SegyDictionaryEntry*> byLine(m_fileLines.size(), nullptr);
    std::vector<const SegyDictionaryEntry*> added;
    for (const auto& e : m_entries) {
        // The index alone would not do, since an entry taken from another dictionary may carry an
        // index that is in range here. The text compared is the one read, not the present fields,
        // so an edited entry still finds its line. A line is given to one entry only; a second one
        // claiming it is appended.
        const int64_t at = e->m_fileLine;
        const bool fromHere = at >= 0 && at < static_cast<int64_t>(m_fileLines.size()) &&
                              m_fileLines[static_cast<size_t>(at)].entry &&
                              m_fileLines[static_cast<size_t>(at)].text == e->m_fileText &&
                              !byLine[static_cast<size_t>(at)];
        if (fromHere) byLine[static_cast<size_t>(at)] = e.get();
        else added.push_back(e.get());
    }
    const auto text = [](const SegyDictionaryEntry& e) {
        // An untouched entry goes out as it was read, spacing and digits included. Only a changed
        // one, or one that came from no file, is composed anew.
        return e.m_changed || e.m_fileLine < 0 ? e.toLine() : e.m_fileText;
    };
    // Lines are saved with "\n" after each; a "\r\n" line keeps its "\r".
    for (size_t i = 0; i < m_fileLines.size(); ++i) {
        const FileLine& line = m_fileLines[i];
        // Refused lines are not marked as entries, so they pass through unchanged like comments.
        // From "# c", "A", "B" with A removed and C added, the result is "# c", "B", "C".
        if (line.entry && !byLine[i]) continue;  // a removed entry
        lines.push_back(line.entry ? text(*byLine[i]) : line.text);
        if (line.crlf) lines.back() += '\r';
    }
    // Added entries take the line end most of the file has.
    const auto crlfLines =
        std::count_if(m_fileLines.begin(), m_fileLines.end(), [](const FileLine& l) { return l.crlf; });
    // A strict majority is needed: 3 of 5 lines give 6 > 5 and "\r\n", while 2 of 4 give 4 > 4,
    // which fails, and "\n".
    const bool crlf = 2 * static_cast<size_t>(crlfLines) > m_fileLines.size();
    for (const SegyDictionaryEntry* e : added) lines.push_back(text(*e) + (crlf ? "\r" : ""));
    // The lines held are not refreshed by a save, so the next save again starts from the file as
    // last read and places the present entries in it.
    return VelmoraFileSystem::instance().text_save(path, lines);
}

// Updates the first entry with this table and column, letter case ignored, or appends a new one.
// Valid flag, default value and azimuth unit are not set, so an existing entry keeps its own. The
// scalar comes before the method and both are int32, so swapped arguments would compile.
std::shared_ptr<SegyDictionaryEntry> SegyDictionary::addEntry(const std::string& table, const std::string& column,
                                                              int32_t byteOffset, int32_t headerType,
                                                              int32_t databaseType, int32_t conversionScalar,
                                                              int32_t conversionMethod)
{
    std::shared_ptr<SegyDictionaryEntry> e;
    for (const auto& candidate : m_entries) {
        if (string_equal_nocase(candidate->m_table, table) && string_equal_nocase(candidate->m_column, column)) {
            e = candidate;
            break;
        }
    }
    const bool added = !e;
    if (added) e = std::make_shared<SegyDictionaryEntry>();
    e->m_table = table;
    e->m_column = column;
    e->m_byteOffset = byteOffset;
    e->m_headerType = headerType;
    e->m_databaseType = databaseType;
    e->m_conversionScalar = conversionScalar;
    e->m_conversionMethod = conversionMethod;
    e->m_changed = true;
    // A bad offset is reported but the entry is stored all the same. Decoding yields 0 for it when
    // its bytes fall outside the buffer.
    if (!e->spanValid()) VELMORA_REPORT("Bad byte offset " + std::to_string(byteOffset) + " " + table + " " + column);
    if (added) m_entries.push_back(e);
    return e;
}

// The line the entry came from stays in m_fileLines, marked as an entry; writeFile drops it
// because no entry claims it. An index out of range does nothing.
void SegyDictionary::removeEntry(int32_t index)
{
    if (index >= 0 && index < entryCount()) m_entries.erase(m_entries.begin() + index);
}

void SegyDictionary::clear()
{
    m_entries.clear();
    // Without the old lines the next save starts from the standard heading. The name in
    // m_refusedWhole is kept, so a file refused whole is still not written over.
    m_fileLines.clear();
}

std::shared_ptr<SegyDictionaryEntry> SegyDictionary::entry(int32_t index) const
{
    if (index >= 0 && index < entryCount()) return m_entries[static_cast<size_t>(index)];
    VELMORA_REPORT("bad index");
    // The caller gets a detached entry instead of null; changes made to it do not reach the
    // dictionary.
    return std::make_shared<SegyDictionaryEntry>();
}

// Compares letter case exactly, while exists and addEntry ignore it: for an entry stored as
// "trace", exists finds "Trace" and this returns null.
std::shared_ptr<SegyDictionaryEntry> SegyDictionary::find(const std::string& table, const std::string& column) const
{
    for (const auto& e : m_entries)
        if (e->m_table == table && e->m_column == column) return e;
    return nullptr;
}

int32_t SegyDictionary::indexOf(const std::string& table, const std::string& column) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->m_table == table && m_entries[i]->m_column == column) return static_cast<int32_t>(i);
    return kNotFound;
}

bool SegyDictionary::exists(const std::string& table, const std::string& column) const
{
    for (const auto& e : m_entries)
        if (string_equal_nocase(e->m_table, table) && string_equal_nocase(e->m_column, column)) return true;
    return false;
}

bool SegyDictionary::conflict(int32_t byteOffset, int32_t byteCount) const
{
    const int64_t first = byteOffset;
    // Both ranges include their last byte. Two bytes at 70 cover 70-71 and leave an Int32 at 72
    // alone; four bytes at 70 cover 70-73 and overlap it.
    const int64_t last = static_cast<int64_t>(byteOffset) + byteCount - 1;
    for (const auto& e : m_entries) {
        const int64_t start = e->m_byteOffset;
        const int64_t end = start + (e->m_headerType == SegyType::Int16 ? 1 : 3);
        if (start <= last && end >= first) {
            std::cout << "SegyDictionary::conflict " << " offset " << byteOffset << " count " << byteCount
                      << " maxo " << last << " first " << start << " last " << end << std::endl;
            // The answer is advice to the caller. addEntry does not ask for it, and
            // defaultPrestack itself places two entries on the same bytes.
            return true;
        }
    }
    return false;
}

// Inline, crossline and both CDP coordinates must all be placed; a map lacking one of them does
// not count as a stack.
bool SegyDictionary::isStack() const
{
    return exists(Hdr::Trace, Hdr::Inline) && exists(Hdr::Trace, Hdr::Crossline) && exists(Hdr::Trace, Hdr::CdpX) &&
           exists(Hdr::Trace, Hdr::CdpY);
}

std::string SegyDictionary::missingCoordinateNames(bool binShots, bool binStations) const
{
    // Point numbers are needed on the side that is not binned; with both
    // sides binned the shots still need theirs.
    const bool shotPoint = !binShots || binStations;
    // With only the shots binned, the shots need no point number and the stations do; with only
    // the stations binned it is the other way round.
    const bool stationPoint = !binStations;
    // A null column marks a number that is not needed, and the loop skips it. The order of the
    // rows is the order in the message.
    const std::pair<const char*, const char*> needed[] = {
        {Hdr::Shot, shotPoint ? Hdr::PointNumber : nullptr},
        {Hdr::Shot, Hdr::Easting},
        {Hdr::Shot, Hdr::Northing},
        {Hdr::Station, stationPoint ? Hdr::PointNumber : nullptr},
        {Hdr::Station, Hdr::Easting},
        {Hdr::Station, Hdr::Northing}};
    std::string missing;
    for (const auto& [table, column] : needed) {
        if (!column || exists(table, column)) continue;
        // The first gap brings the heading and later ones a comma, so an empty string means
        // nothing is missing, which is what coordinateNames tests.
        missing += (missing.empty() ? "Missing entries: " : ", ") + std::string(table) + " " + column;
    }
    return missing;
}

bool SegyDictionary::coordinateNames(bool binShots, bool binStations) const
{
    return missingCoordinateNames(binShots, binStations).empty();
}

void SegyDictionary::defaultPrestack()
{
    using namespace SegyType;
    using namespace SegyConversion;
    addEntry(Hdr::Scalar, Hdr::ElevationScalar, 68, Int16, Int16, 0, None);
    addEntry(Hdr::Scalar, Hdr::CoordinateScalar, 70, Int16, Int16, 0, None);
    addEntry(Hdr::Shot, Hdr::LineNumber, 180, Int32, Int32, 1000, Divide);
    addEntry(Hdr::Shot, Hdr::PointNumber, 180, Int32, Int32, 1000, Remainder);
    addEntry(Hdr::Shot, Hdr::PointIndex, 8, Int32, Int32, 0, None);
    addEntry(Hdr::Shot, Hdr::Easting, 72, Int32, Float64, 0, Coordinate);
    addEntry(Hdr::Shot, Hdr::Northing, 76, Int32, Float64, 0, Coordinate);
    addEntry(Hdr::Shot, Hdr::Elevation, 44, Int32, Float64, 0, SegyConversion::Elevation);
    addEntry(Hdr::Shot, Hdr::WaterBottom, 60, Int32, Float64, 0, SegyConversion::Elevation);
    addEntry(Hdr::Station, Hdr::LineNumber, 184, Int32, Int32, 1000, Divide);
    addEntry(Hdr::Station, Hdr::PointNumber, 184, Int32, Int32, 1000, Remainder);
    addEntry(Hdr::Station, Hdr::Easting, 80, Int32, Float64, 0, Coordinate);
    addEntry(Hdr::Station, Hdr::Northing, 84, Int32, Float64, 0, Coordinate);
    addEntry(Hdr::Station, Hdr::Elevation, 40, Int32, Float64, 0, SegyConversion::Elevation);
    addEntry(Hdr::Station, Hdr::WaterBottom, 64, Int32, Float64, 0, SegyConversion::Elevation);
}

// Entries already present are updated or left, not removed. The CDP coordinates sit at 180 and
// 184, where defaultPrestack puts the shot and station numbers, so a dictionary that should hold
// one layout must be cleared before changing to the other.
void SegyDictionary::defaultStack()
{
    using namespace SegyType;
    using namespace SegyConversion;
    addEntry(Hdr::Scalar, Hdr::ElevationScalar, 68, Int16, Int16, 0, None);
    addEntry(Hdr::Scalar, Hdr::CoordinateScalar, 70, Int16, Int16, 0, None);
    addEntry(Hdr::Trace, Hdr::Inline, 188, Int32, Int32, 0, None);
    addEntry(Hdr::Trace, Hdr::Crossline, 192, Int32, Int32, 0, None);
    addEntry(Hdr::Trace, Hdr::CdpX, 180, Int32, Float64, 0, Coordinate);
    addEntry(Hdr::Trace, Hdr::CdpY, 184, Int32, Float64, 0, Coordinate);
}

std::vector<std::string> SegyDictionary::conversionMethodList()
{
    // The list is in code order, so the position of a name is its conversion code.
    return std::vector<std::string>(std::begin(kMethodNames), std::end(kMethodNames));
}

// ============================================================================
// SegyDictionary: decoding
// ============================================================================

void SegyDictionary::bindToGather(const std::shared_ptr<Gather>& gather)
{
    // Scalars of an earlier binding are dropped first. An entry since removed would otherwise go
    // on scaling values, as the shared pointer keeps it alive.
    m_coordinateScalar.reset();
    m_elevationScalar.reset();
    m_timeScalar.reset();
    if (!gather) return;
    for (const auto& e : m_entries) {
        // The index is stored in the entry itself, so a dictionary serves one gather layout at a
        // time and must be bound again before traces of another one are filled.
        e->m_gatherHeaderIndex = GatherDictionary::findIndex(gather, e->m_table, e->m_column, e->m_databaseType);
        if (e->m_table != Hdr::Scalar) continue;
        if (e->m_column == Hdr::CoordinateScalar) m_coordinateScalar = e;
        else if (e->m_column == Hdr::ElevationScalar) m_elevationScalar = e;
        else if (e->m_column == Hdr::TimeScalar) m_timeScalar = e;
    }
}

double SegyDictionary::scalarOf(const std::shared_ptr<SegyDictionaryEntry>& entry,
                                const std::shared_ptr<Buffer>& header)
{
    // A map without such a scalar entry leaves its values unscaled.
    if (!entry) return 1.0;
    if (!header) {
        VELMORA_REPORT("bad buff");
        return 1.0;
    }
    double s = 1.0;
    if (spanInBuffer(*entry, *header)) {
        const auto at = static_cast<uint64_t>(entry->m_byteOffset);
        // Only the two integer types are read as scalars; any other type, or a span outside the
        // header, leaves the factor at 1.
        if (entry->m_headerType == SegyType::Int32) s = header->getInt32At(at);
        else if (entry->m_headerType == SegyType::Int16) s = header->getInt16At(at);
    }
    // A header field left at 0 means no scaling, so it becomes 1.
    return s == 0.0 ? 1.0 : s;
}

// The sign chooses the operation, as SEG-Y scalars do: 1234567 with -100 becomes 12345.67, and
// with 10 it becomes 12345670.
double SegyDictionary::scaled(double value, double scalar)
{
    if (scalar > 0.0) return value * scalar;
    if (scalar < 0.0) return value / -scalar;
    return value;
}

void SegyDictionary::populateHeaderData(const std::shared_ptr<Trace>& trace, const std::shared_ptr<Buffer>& header,
                                        bool verbose)
{
    if (!trace || !header) return;
    Buffer& b = *header;
    // The scalars are read from the header of this very trace, so they may differ from one trace
    // to the next. They are taken before the loop, which makes the order of the entries in the map
    // irrelevant.
    const double coordinate = scalarOf(m_coordinateScalar, header);
    const double elevation = scalarOf(m_elevationScalar, header);
    const double time = scalarOf(m_timeScalar, header);
    for (const auto& ptr : m_entries) {
        SegyDictionaryEntry& e = *ptr;
        // A divisor of 0 would break the remainder and the integer division below. The raised
        // value stays in the entry, so toLine prints 1 for it from then on.
        if (e.m_conversionScalar < 1) e.m_conversionScalar = 1;
        const int32_t method = e.m_conversionMethod;
        const double scalar = method == SegyConversion::Coordinate  ? coordinate
                              : method == SegyConversion::Elevation ? elevation
                              : method == SegyConversion::Time      ? time
                                                                    : 1.0;
        // Bytes outside the header decode as 0, like the types without a coding.
        const bool inside = spanInBuffer(e, b);
        // A negative offset turns into a huge number in this cast, which does no harm because it
        // is used only when the span lies inside.
        const auto at = static_cast<uint64_t>(e.m_byteOffset);
        double x = 0.0;
        switch (inside ? e.m_headerType : -1) {
        case SegyType::FloatIBM:
        case SegyType::FloatIEEE:
            x = e.m_headerType == SegyType::FloatIBM ? b.getFloatIBMAt(at) : b.getFloatAt(at);
            // Remainder has no meaning for a real value: its scalar is 1, so the value passes
            // through unchanged.
            if (method == SegyConversion::Divide) x /= e.m_conversionScalar;
            else x = scaled(x, scalar);
            break;
        case SegyType::Int32:
        case SegyType::Int16:
        case SegyType::Int8: {
            // The cast gives a single byte its sign: 255 reads as -1.
            const int32_t h = e.m_headerType == SegyType::Int32   ? b.getInt32At(at)
                              : e.m_headerType == SegyType::Int16 ? b.getInt16At(at)
                                                                  : static_cast<int8_t>(b.getByteAt(at));
            if (verbose)
                std::cout << "SegyDictionary::populateHeaderData " << e.m_table << " " << e.m_column << " "
                          << e.m_byteOffset << " " << h << std::endl;
            if (method == SegyConversion::Remainder) {
                // The remainder takes the sign of the header value: -12045 with 1000 gives -45.
                x = h % e.m_conversionScalar;
            } else if (method == SegyConversion::Divide) {
                // The target type decides the kind of division: 1500 by 1000 is 1.5 for a real
                // column and 1 for an integer one, where the fraction is cut toward zero.
                if (e.m_databaseType == SegyType::FloatIEEE || e.m_databaseType == SegyType::Float64)
                    x = static_cast<double>(h) / e.m_conversionScalar;
                else
                    x = h / e.m_conversionScalar;
            } else {
                x = scaled(h, scalar);
            }
            break;
        }
        default:
            break;
        }
        // An entry never bound to a gather has no header to store into.
        if (e.m_gatherHeaderIndex < 0) continue;
        // Only Float64, FloatIEEE and Int32 columns are stored. The Int16 scalar entries of the
        // default maps therefore reach no trace header; they act through scalarOf alone.
        if (e.m_databaseType == SegyType::Float64 || e.m_databaseType == SegyType::FloatIEEE) {
            setHeaderValue(*trace, e.m_gatherHeaderIndex, x);
            if (verbose && e.m_databaseType == SegyType::Float64)
                std::cout << "SegyDictionary::populateHeaderData tempDouble " << e.m_gatherHeaderIndex << " "
                          << e.m_table << " " << e.m_column << " " << x << std::endl;
        } else if (e.m_databaseType == SegyType::Int32) {
            // A scaled value may carry a fraction, so it is brought to an integer before being
            // stored, although the header setter takes a double.
            setHeaderValue(*trace, e.m_gatherHeaderIndex, static_cast<double>(Trace::nearestInt32(x)));
            if (verbose && x >= 0.0)
                std::cout << "SegyDictionary::populateHeaderData tempDouble " << e.m_gatherHeaderIndex << " "
                          << e.m_table << " " << e.m_column << " " << x << std::endl;
        }
    }
}

// ============================================================================
// SegyHeaderValue
// ============================================================================

SegyHeaderValue::SegyHeaderValue(const std::string& name, int32_t byteOffset, int32_t length,
                                 const std::shared_ptr<Buffer>& header, bool isUnsigned)
    : m_name(name), m_byteOffset(byteOffset), m_length(length == 4 ? 4 : 2)
{
    // The check uses the settled length, which is 2 for any request other than 4. On failure the
    // name, offset and length are set, but no value is read.
    if (!header || byteOffset < 0 || static_cast<uint64_t>(byteOffset) + m_length > header->length()) {
        VELMORA_REPORT("bad buff");
        return;
    }
    const auto at = static_cast<uint64_t>(byteOffset);
    // The unsigned choice counts for two bytes only: 0xFFFE reads as 65534 with it and as -2
    // without. Four bytes are always read as signed.
    m_value = m_length == 4 ? header->getInt32At(at)
              : isUnsigned  ? header->getUInt16At(static_cast<int32_t>(at))
                            : header->getInt16At(at);
}

}  // namespace Tarnwick
