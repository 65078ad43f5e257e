/*
 * Reads a LAS file whole into memory, cuts it into sections at the lines that begin with "~", and
 * turns header lines into parameters and data rows into one value array per curve. Control runs
 * from setFileName through read to extractInfo and then curves_generate. That order matters,
 * because data tokens are compared with the null text that extractInfo finds. Lookups by name work
 * on the lists a read has filled, and Valid is the only sign of success, since a failed read
 * neither returns a code nor passes on a standard exception.
 */
#include "data/WellLog/welllogparser.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/WellLog/welllogparser";

// Stands in for header numbers until they are read, and is also the bound a data value must exceed
// to count as present.
constexpr double kNull = -999.25;
// Lies below kNull, so no value stored from a data row can equal it.
constexpr double kAbsent = -9999.0;

std::string trimmed(std::string text)
{
    return rtrim(ltrim(text));
}

// string_to_double for a data token, with a quick path for plain decimal
// numbers; other forms ('+5', hexadecimal) go the general way. A number out
// of the range of a double takes the fallback.
double tokenValue(const char* first, const char* last, double fallback)
{
    double v = 0.0;
    const auto r = std::from_chars(first, last, v);
    // from_chars may stop early, so the quick path counts only if the whole token was used:
    // "12.5x" goes the general way. The clamp repeats the limits given to string_to_double, so
    // 1e25 becomes 1e20 on this path.
    if (r.ec == std::errc() && r.ptr == last) return std::clamp(v, -1e20, 1e20);
    if (r.ec == std::errc::result_out_of_range) return fallback;
    return string_to_double(std::string(first, last), fallback, -1e20, 1e20);
}

// Unlike isspace, this does not depend on the locale and is defined for a negative char.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A text table of the named columns.
std::shared_ptr<Table> textTable(const std::string& name, const std::vector<const char*>& columns)
{
    auto table = std::make_shared<Table>(name, 0);
    for (const char* c : columns) table->column_add(c, ColumnType::Text);
    return table;
}

// Cells go in by position, so they must stand in the order in which textTable was given the
// columns.
void appendRow(Table& table, const std::vector<std::string>& cells)
{
    const int64_t row = table.row_count();
    table.set_row_count(row + 1);
    for (size_t c = 0; c < cells.size(); ++c)
        table.putString(static_cast<uint64_t>(row), static_cast<int32_t>(c), cells[c]);
}

}  // namespace

// ============================================================================
// WellLogParameter
// ============================================================================

WellLogParameter::WellLogParameter(const std::string& line) : Line(trimmed(line))
{
    const std::string& L = Line;
    if (L.empty() || L.find(':') == std::string::npos || L.find('.') == std::string::npos) return;
    if (L[0] == '#' || L[0] == '~') return;
    // The first dot ends the key and the last colon starts the description, so the data may hold
    // dots and colons of its own. "STRT.M 1670.0 : START DEPTH" gives d = 4 and c = 14, and so the
    // key "STRT", the units "M", the data "1670.0" and the description " START DEPTH" with its
    // leading space.
    const size_t d = L.find('.');
    if (d == 0) return;
    const size_t c = L.rfind(':');
    Key = trimmed(L.substr(0, d));
    Description = L.substr(c + 1);
    // With nothing between the dot and the colon, the key and description are kept but the line
    // does not become valid.
    if (c == d + 1) return;
    // If the last colon stands before the first dot, nothing marks the end of the data and the
    // rest of the line is taken.
    const std::string M = c > d ? L.substr(d + 1, c - d - 1) : L.substr(d + 1);
    // The first space after the dot ends the units. A space right after the dot means empty units,
    // which is still valid; no space at all makes the line invalid.
    const size_t s = M.find(' ');
    if (M.empty() || s == std::string::npos) return;
    Units = trimmed(M.substr(0, s));
    Data = trimmed(M.substr(s + 1));
    Valid = !Key.empty();
}

// ============================================================================
// WellLogSection
// ============================================================================

void WellLogSection::addLine(const std::string& line)
{
    std::string t = trimmed(line);
    if (t.empty()) return;
    // The "~" line is kept as well, so Lines[0] is the section's heading; curves_generate counts
    // on this when it skips one line.
    Lines.push_back(line);
    if (t[0] == '~' && t.size() >= 2) {
        // Two characters name the section, so "~A" and "~ASCII" are the same one. Case counts:
        // "~a" is not taken as data.
        Key = t.substr(0, 2);
        IsData = (Key == "~A");
    }
    if (!IsData) {
        auto p = std::make_shared<WellLogParameter>(t);
        if (p->Valid) {
            Parameters.push_back(p);
            ParameterMap[p->Key] = p;
        }
    }
    // The text is moved away here, so this has to remain the last use of t.
    TrimmedLines.push_back(std::move(t));
}

// The description comes before the value here, while the reader's own parametersTable puts the
// data first.
std::shared_ptr<Table> WellLogSection::parametersTable(const std::string& tableName) const
{
    auto table = textTable(tableName, {"Key", "Units", "Description", "Value"});
    for (const auto& p : Parameters) appendRow(*table, {p->Key, p->Units, p->Description, p->Data});
    return table;
}

// ============================================================================
// WellLogCurve
// ============================================================================

WellLogCurve::WellLogCurve(int32_t rows, const std::string& name, const std::string& units, const std::string& data,
                           const std::string& description)
    : Name(name), Units(units), Data(data), Description(description),
      Values(std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(rows, 0)))),
      Present(std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(std::max(rows, 0))))
{
    // Each row starts as absent, and curves_generate writes only the rows it can use. Values and
    // Present have to be set together to keep that meaning.
    Values->fill(kAbsent);
    Present->fill(false);
}

// ============================================================================
// WellLogParser
// ============================================================================

WellLogParser::WellLogParser()
{
    // An empty path makes read return right after clearing, so a new reader is empty and not
    // valid.
    setFileName(RootPath());
}

void WellLogParser::setFileName(const RootPath& file)
{
    // A file too large for memory ends as an unusable one, not as an
    // exception in the caller.
    try {
        read(file);
    } catch (const std::exception& e) {
        VELMORA_REPORT(file.text() + ": " + e.what());
        // The read may have stopped halfway, and without this the lookups would answer from a part
        // of the file.
        Valid = false;
        Sections.clear();
        Curves.clear();
        Parameters.clear();
        RawLines.clear();
        TrimmedLines.clear();
    }
}

void WellLogParser::read(const RootPath& file)
{
    const std::string& path = file.text();
    // Valid turns true only as the last step of a full read, so every early return below leaves
    // the reader not valid.
    Valid = false;
    FileName = path;
    Sections.clear();
    Curves.clear();
    Parameters.clear();
    RawLines.clear();
    TrimmedLines.clear();
    if (path.empty()) return;
    if (!VelmoraFileSystem::instance().text_read(file, RawLines, false)) return;
    if (Verbose)
        std::cout << "WellLogParser::setFileName " << " FileName " << path << " RawLines.size() " << RawLines.size()
                  << std::endl;
    TrimmedLines.reserve(RawLines.size());
    for (const auto& line : RawLines) TrimmedLines.push_back(trimmed(line));
    if (Verbose) std::cout << "WellLogParser::setFileName " << " TrimmedLines.size() " << TrimmedLines.size() << std::endl;

    std::shared_ptr<WellLogSection> current;
    for (const auto& line : TrimmedLines) {
        if (!line.empty() && line[0] == '~') {
            current = std::make_shared<WellLogSection>();
            Sections.push_back(current);
        }
        // Lines before the first "~" belong to no section; they remain in RawLines and
        // TrimmedLines only.
        if (!current) continue;
        current->addLine(line);
        if (Verbose && !line.empty() && line[0] == '~')
            std::cout << "WellLogParser::setFileName NEW SECTION " << " line " << line << "    section->Key  "
                      << current->Key << std::endl;
    }
    if (Verbose) std::cout << "WellLogParser::setFileName " << " Sections.size() " << Sections.size() << std::endl;

    // A return here leaves the sections filled for lookups, but no curves are made. The "~P"
    // section is optional and not asked for.
    if (!(hasSection("~V") && hasSection("~W") && hasSection("~C") && hasSection("~A"))) return;
    if (Verbose)
        std::cout << "WellLogParser::setFileName has sections! " << " Sections.size() " << Sections.size() << std::endl;
    extractInfo();
    if (Verbose) std::cout << "WellLogParser::setFileName after  extractInfo " << std::endl;
    curves_generate();
    // This says nothing about the amount of data: a file with an empty "~A" section is valid with
    // a Length of 0.
    Valid = true;
    if (Verbose) std::cout << "WellLogParser::setFileName " << " FileName " << path << " VALID!!! " << std::endl;
}

void WellLogParser::extractInfo()
{
    API.clear();
    UWI.clear();
    Label.clear();
    Date.clear();
    WellX = WellY = Depth_Start = Depth_Stop = Depth_Step = kNull;
    Ekb = 0.0;
    NullText.clear();
    NullValue = kNull;
    Parameters.clear();

    // "~W" goes in before "~P", and parameter() returns the first match, so a key found in both
    // takes its value from "~W".
    for (const char* key : {"~W", "~P"}) {
        if (!hasSection(key)) continue;
        for (const auto& p : section(key)->Parameters) {
            Parameters.push_back(p);
            // NULL is matched in any letter case and its last line wins, whereas the keys below
            // need the exact case and the first line wins.
            if (string_to_upper(p->Key) == "NULL") {
                NullText = trimmed(p->Data);
                NullValue = string_to_double(NullText, kNull, -1e20, 1e20);
            }
        }
    }
    // A missing text becomes "ERROR" and not an empty string, so testing for empty does not detect
    // a missing key.
    Date = parameterData("DATE", "ERROR");
    Label = parameterData("LABL", "ERROR");
    API = parameterData("API", "ERROR");
    UWI = parameterData("UWI", "ERROR");
    // A missing key or unreadable number gives the file's own null value, so NULL has to be read
    // before this runs. With a NULL of -9999 and no STEP line, Depth_Step becomes -9999.
    const auto number = [this](const char* key) {
        const auto p = parameter(key);
        return p ? string_to_double(p->Data, NullValue, -1e20, 1e20) : NullValue;
    };
    Depth_Start = number("STRT");
    Depth_Stop = number("STOP");
    Depth_Step = number("STEP");
    WellX = number("WELLX");
    WellY = number("WELLY");
    Ekb = number("EKB");
}

// Returns true on every path, so the result does not tell whether curves were made; look at Curves
// and Length for that.
bool WellLogParser::curves_generate()
{
    Curves.clear();
    Length = 0;
    CurveNames.clear();
    const auto C = section("~C");
    const auto A = section("~A");
    if (!C || !A) return true;
    const size_t numCurves = C->Parameters.size();
    // The heading line is not a row: five lines in "~A" give a Length of 4. The test for an empty
    // list prevents the unsigned size from wrapping below zero.
    Length = static_cast<int32_t>(A->Lines.empty() ? 0 : A->Lines.size() - 1);
    if (Verbose) {
        std::cout << "WellLogParser::curves_generate() " << " FileName " << FileName << " Length " << Length
                  << std::endl;
        std::cout << "WellLogParser::curves_generate() " << " numCurves " << numCurves << std::endl;
    }
    for (size_t j = 0; j < numCurves; ++j) {
        const auto& p = C->Parameters[j];
        if (j) CurveNames += ",";
        CurveNames += p->Key;
        Curves.push_back(std::make_shared<WellLogCurve>(Length, p->Key, p->Units, p->Data, p->Description));
        if (Verbose)
            std::cout << "WellLogParser::curves_generate() " << ", p->Key " << p->Key << ", p->Units " << p->Units
                      << ", p->Data " << p->Data << ", p->Description " << p->Description << std::endl;
    }

    // Rows of any length: the tokens are cut from the line itself.
    // Each token as its place in the row: (first, length).
    std::vector<std::pair<size_t, size_t>> tokens;
    tokens.reserve(numCurves + 1);
    for (int32_t i = 0; i < Length; ++i) {
        const std::string& row = A->Lines[static_cast<size_t>(i) + 1];
        if (Verbose && (i < 10 || i % 1000 == 0))
            std::cout << "WellLogParser::curves_generate() " << " row " << i << " " << row << std::endl;
        tokens.clear();
        size_t at = 0;
        const size_t n = row.size();
        while (at < n) {
            while (at < n && isBlank(row[at])) ++at;
            size_t end = at;
            while (end < n && !isBlank(row[end])) ++end;
            if (end > at) {
                // One token too many is enough to turn the row down: with three curves a fourth
                // token is stored and a fifth ends the scan. The list therefore never outgrows its
                // reserve.
                if (tokens.size() > numCurves) break;
                tokens.emplace_back(at, end - at);
            }
            at = end;
        }
        // A row with too few or too many values stays absent in every curve but keeps its number,
        // so the rows after it do not move.
        if (tokens.size() != numCurves) continue;
        for (size_t j = 0; j < numCurves; ++j) {
            const char* token = row.data() + tokens[j].first;
            const size_t length = tokens[j].second;
            // The null mark is compared as text, before any conversion. With a NULL of "-999.25"
            // the token "-999.2500" gets past this line, but equals kNull as a number and fails
            // the test below.
            if (length == NullText.size() && NullText.compare(0, length, token, length) == 0) continue;
            // Texts that are no number, or beyond the range of a double,
            // take the fallback and stay absent.
            const double x = tokenValue(token, token + length, -9999999.0);
            // The bound holds whatever NULL the file states: -1200 counts as absent, and so do the
            // fallback and NaN, for which the comparison is false.
            if (x > kNull) {
                Curves[j]->Values->set(i, x);
                Curves[j]->Present->set(i, true);
            }
        }
    }
    return true;
}

// Reports nothing, unlike section(), so it is the way to ask for a section that may be missing.
bool WellLogParser::hasSection(const std::string& key) const
{
    for (const auto& s : Sections)
        if (s->Key == key) return true;
    return false;
}

std::shared_ptr<WellLogSection> WellLogParser::section(const std::string& key) const
{
    for (const auto& s : Sections)
        if (s->Key == key) return s;
    VELMORA_REPORT("Key not found");
    return nullptr;
}

// Searches only what extractInfo gathered from "~W" and "~P"; the lines of "~C" are reached
// through their section.
std::shared_ptr<WellLogParameter> WellLogParser::parameter(const std::string& key) const
{
    for (const auto& p : Parameters)
        if (p->Key == key) return p;
    return nullptr;
}

// The fallback stands for a missing key only; a key with empty data returns the empty text.
std::string WellLogParser::parameterData(const std::string& key, const std::string& fallback) const
{
    const auto p = parameter(key);
    return p ? p->Data : fallback;
}

bool WellLogParser::hasCurve(const std::string& name) const
{
    return static_cast<bool>(curve(name));
}

// Of several curves with one name the first is returned; the others can be reached only through
// Curves.
std::shared_ptr<WellLogCurve> WellLogParser::curve(const std::string& name) const
{
    for (const auto& c : Curves)
        if (c->Name == name) return c;
    return nullptr;
}

// Lists what describes each curve, in file order, and not its values.
std::shared_ptr<Table> WellLogParser::curvesTable() const
{
    if (!Valid || Curves.empty() || Length < 1) return std::make_shared<Table>("Curves", 0);
    auto table = textTable("Curves", {"Name", "Units", "Data", "Description"});
    for (const auto& c : Curves) appendRow(*table, {c->Name, c->Units, c->Data, c->Description});
    return table;
}

std::shared_ptr<Table> WellLogParser::parametersTable() const
{
    // Length is tested here as well, so a valid file without data rows gives no parameters in this
    // table, although the Parameters list holds them.
    if (!Valid || Parameters.empty() || Length < 1) return std::make_shared<Table>("ParameterList", 0);
    auto table = textTable("ParameterList", {"Key", "Units", "Data", "Description"});
    for (const auto& p : Parameters) appendRow(*table, {p->Key, p->Units, p->Data, p->Description});
    return table;
}

}  // namespace Tarnwick
