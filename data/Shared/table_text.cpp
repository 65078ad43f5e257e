// Tables read from text lines, the header names of their columns, and the
// text and binary geometry forms tables are written in.
#include "data/Shared/table.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <map>
#include <unordered_map>

namespace Tarnwick {

namespace {

// Builds tables from lines of text, gives their columns the standard header names, and writes
// tables out as text or as binary geometry records. The text constructor takes the column names
// from the first line, fixes one type per column, then passes the cells of every later line
// through the integer or real reader, or stores them as text. Renaming is a separate call, so a
// freshly read table keeps the names as its header spells them. The text exports share one routine
// that gathers all lines in memory and saves them at the end; the form decides glue, padding and
// whether a row filter applies.
const char* kSource = "data/Shared/table";

// Clamp bounds of the numbers read from table text.
constexpr int64_t kIntegerBound = 2000000000;
constexpr double kRealBound = 1e20;
// Both number readers return this value, so a cell that really holds -9999 cannot be told apart
// from an unreadable one.
constexpr double kUnreadable = -9999.0;

// An integer cell: decimal digits with an optional sign, read up to the
// first other character ("3.7" gives 3, "12abc" 12); -9999 without a
// number. A number beyond the range the reader can hold stores the nearer
// bound, like any number beyond the bounds.
int64_t integerCell(const std::string& text)
{
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(text.c_str(), &end, &rangeError);
    if (end == text.c_str()) return static_cast<int64_t>(kUnreadable);
    // The range flag needs no look here: "3000000000" fits the reader and is cut to 2000000000,
    // and a number too long for int64 arrives as an extreme that the same clamp cuts.
    return std::max(-kIntegerBound, std::min(kIntegerBound, v));
}

// A real cell: "true" 1, "false" 0, -9999 without a number ("nan" and
// "inf" are none); clamped to +-1e20, an overflowing number ("1e999")
// included. Underflow keeps the tiny value the reader gives.
double realCell(const std::string& text)
{
    // The match is exact, so any other spelling or letter case goes on to the number reader.
    if (text == "true") return 1.0;
    if (text == "false") return 0.0;
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(text.c_str(), &end, &rangeError);
    // Infinity comes in two ways: the text "inf" sets no range error and is unreadable, while
    // "1e999" sets one and goes on to the clamp, giving 1e20. NaN has to be caught here, because
    // both comparisons below are false for it and would let it through.
    if (end == text.c_str() || (!std::isfinite(v) && !rangeError)) return kUnreadable;
    if (v < -kRealBound) return -kRealBound;
    if (v > kRealBound) return kRealBound;
    return v;
}

// Lower-case names read as int64 when the table keeps no text columns.
bool isIntegerKeyName(const std::string& lower)
{
    return lower == "linenumber" || lower == "pointnumber" || lower == "pointindex" || lower == "shotid" ||
           lower == "stationid" || lower == "receiverid";
}

// Expects a lower-case name. These columns stay real numbers even when the table keeps its other
// columns as text.
bool isCoordinateName(const std::string& lower)
{
    return lower == "easting" || lower == "northing" || lower == "elevation";
}

// The keepEmpty choice has no effect on space-separated lines. Otherwise data lines are cut with
// it, so that an empty cell keeps its place and the cells after it stay under their own names.
void cutLine(const std::string& line, bool spaceSeparated, bool keepEmpty, std::vector<std::string>& tokens)
{
    tokens.clear();
    if (spaceSeparated) string_split_spaces(line, tokens);
    else if (keepEmpty) string_split_keep_empty(line, tokens);
    else string_split(line, tokens);
}

// The keys are lower case, so a name must be lowered before the look-up. Several keys can lead to
// one header name ("uphole" and "upholetime" both give "Uphole"), so two columns of a table may
// want the same name.
const std::map<std::string, std::string>& aliases()
{
    static const std::map<std::string, std::string> table = {
        {"elevation", Hdr::Elevation},  {"easting", Hdr::Easting},     {"northing", Hdr::Northing},
        {"linenumber", "LineNumber"},   {"pointnumber", "PointNumber"}, {"pointindex", "PointIndex"},
        {"shotid", Hdr::ShotID},        {"receiverid", Hdr::StationID}, {"stationid", Hdr::StationID},
        {"uphole", "Uphole"},           {"upholetime", "Uphole"},       {"depth", Hdr::Depth},
        {"pointdepth", Hdr::Depth},     {"waterdepth", "WaterDepth"},   {"polarity", Hdr::Polarity},
    };
    return table;
}

}  // namespace

// Without lines the table has neither columns nor rows. A repeated header name leaves the columns
// but no rows, and a caller sees this just from the report and the empty table.
Table::Table(const std::string& name, const std::vector<std::string>& lines, bool spaceSeparated, bool textColumns)
    : Table(name, 0)
{
    if (lines.empty()) return;
    std::vector<std::string> tokens;
    cutLine(lines[0], spaceSeparated, false, tokens);
    std::vector<int32_t> types;
    // Names seen so far, in lower case, with their place: one look-up per
    // name keeps a header of many columns linear.
    std::unordered_map<std::string, size_t> seen;
    std::string repeated;
    for (const auto& token : tokens) {
        const std::string lower = string_to_lower(token);
        // A repeated name leaves the first entry in place, so first->second is the earlier column.
        // For the header "X,Y,x" the third name finds 0 while types holds 2 entries, which reports
        // columns 1 and 3. The second number is right because just the first repeat is recorded,
        // before any name has been skipped.
        const auto [first, fresh] = seen.emplace(lower, types.size());
        if (!fresh) {
            if (repeated.empty())
                repeated = "\"" + token + "\" (columns " + std::to_string(first->second + 1) + " and " +
                           std::to_string(types.size() + 1) + ")";
            continue;
        }
        int32_t type = ColumnType::Double;
        // Text mode goes before the integer names: an identifier column is then stored as text,
        // not as int64.
        if (textColumns) type = isCoordinateName(lower) ? ColumnType::Double : ColumnType::Text;
        else if (isIntegerKeyName(lower)) type = ColumnType::Int64;
        column_append(token, type);
        types.push_back(type);
    }
    // Cells are matched to columns by position. With one repeated name skipped, every cell after
    // it would land one column too far left, so no line is read at all.
    if (!repeated.empty()) {
        VELMORA_REPORT("Table " + name + ": the header names the column " + repeated +
                       " twice (letter case aside); no rows are read");
        return;
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        cutLine(lines[l], spaceSeparated, true, tokens);
        // Cells beyond the last column are ignored, and a short line leaves its remaining columns
        // as addRow made them.
        const size_t k = std::min(tokens.size(), types.size());
        bool any = false;
        for (size_t j = 0; j < k && !any; ++j) any = !tokens[j].empty();
        // The row is added after this test, so a line such as ",,," leaves no empty row behind.
        // Row numbers can therefore lag behind line numbers.
        if (!any) continue;
        const auto row = static_cast<uint64_t>(addRow());
        for (size_t j = 0; j < k; ++j) {
            // An empty cell in a text column is stored as the text "-9999", not as an empty
            // string.
            const std::string cell = tokens[j].empty() ? std::string("-9999") : tokens[j];
            const auto col = static_cast<int32_t>(j);
            if (types[j] == ColumnType::Text) putString(row, col, cell);
            else if (types[j] == ColumnType::Int64) putInt64(row, col, integerCell(cell));
            else putDouble(row, col, realCell(cell));
        }
    }
}

// Renames one column without looking at its neighbours; the table's own method checks for a clash
// before calling it. A name without an alias stays as it is.
void normalize_column_name(IColumn& column)
{
    const auto it = aliases().find(string_to_lower(column.m_name));
    if (it != aliases().end() && it->second != column.m_name) column.m_name = it->second;
}

void Table::normalize_column_names()
{
    for (const auto& column : m_columns) {
        if (!column) continue;
        const auto it = aliases().find(string_to_lower(column->m_name));
        if (it == aliases().end() || it->second == column->m_name) continue;
        // Columns are found by name ignoring letter case: a second column of
        // the header name would never be reached again.
        bool taken = false;
        // The column itself is left out of the comparison, so a mere change of letter case goes
        // through. With "UpholeTime" and "uphole" in one table, the first stays as it is and the
        // second becomes "Uphole", whichever of them comes first.
        for (const auto& other : m_columns)
            if (other && other != column && string_equal_nocase(other->m_name, it->second)) taken = true;
        if (taken) {
            VELMORA_REPORT("column \"" + column->m_name + "\" not renamed: " + m_name + " already has a column \"" +
                           it->second + "\"");
            continue;
        }
        normalize_column_name(*column);
    }
}

// ============================================================================
// Text exports
// ============================================================================

namespace {

// The lines of one export, with the one report of a cell that shifts the
// columns of its line.
class ExportLines {
public:
    ExportLines(const RootPath& file, char separator) : m_file(file), m_separator(separator) {}

    // A row below 0 means that the text is a column name. The check just reports: the text is
    // written unchanged, and after the first report later cells are not scanned.
    void check(const std::string& text, int64_t row, const std::string& column)
    {
        if (m_shiftReported) return;
        for (const char c : text) {
            if (c != '\n' && c != '\r' && !(m_separator && c == m_separator)) continue;
            m_shiftReported = true;
            const std::string where = row < 0 ? "the name of column \"" + column + "\""
                                              : "row " + std::to_string(row) + " of column \"" + column + "\"";
            VELMORA_REPORT(where + " holds a separator or a line break that shifts the columns of " + m_file.text());
            return;
        }
    }
    bool save()
    {
        if (VelmoraFileSystem::instance().text_save(m_file, lines)) return true;
        VELMORA_REPORT("cannot write " + m_file.text());
        return false;
    }

    std::vector<std::string> lines;

private:
    RootPath m_file;
    char m_separator;
    bool m_shiftReported = false;
};

// Right-aligns to 20 characters: "12.5" gets 16 blanks in front. Longer text is not cut, so it
// pushes the rest of its line to the right.
std::string padded20(const std::string& text)
{
    return text.size() >= 20 ? text : std::string(20 - text.size(), ' ') + text;
}

// One export in the named form over the given rows (every row when null).
enum class TextForm { Csv, Fixed, Space };

// Listed rows are written in the order given, repeats included. A row number outside the table is
// skipped and does not make the result false; a null table or a failed save does.
bool exportForm(const std::shared_ptr<const Table>& table, const RootPath& file, TextForm form,
                const std::vector<int64_t>* rowList)
{
    const std::string& path = file.text();
    if (!table) {
        VELMORA_REPORT("no table to write to " + path);
        return false;
    }
    const Table& t = *table;
    // The fixed form has no separator; with 0 the check looks for line breaks alone.
    const char separator = form == TextForm::Csv ? ',' : form == TextForm::Space ? ' ' : 0;
    const std::string nameGlue = form == TextForm::Csv ? "," : form == TextForm::Space ? "     " : "";
    const std::string cellGlue = form == TextForm::Csv ? "," : form == TextForm::Space ? "    " : "";
    const int32_t columns = t.column_count();
    // Plain pointers into the table, valid while the caller's shared pointer holds it and its
    // columns are not replaced during the export.
    std::vector<const IColumn*> cells(static_cast<size_t>(columns));
    std::vector<bool> text(static_cast<size_t>(columns));
    for (int32_t c = 0; c < columns; ++c) {
        cells[static_cast<size_t>(c)] = t.column_at(c).get();
        text[static_cast<size_t>(c)] = t.column_type(c) == ColumnType::Text;
    }

    ExportLines out(file, separator);
    std::string line;
    for (int32_t c = 0; c < columns; ++c) {
        const std::string& name = cells[static_cast<size_t>(c)]->m_name;
        out.check(name, -1, name);
        if (c) line += nameGlue;
        line += form == TextForm::Fixed ? padded20(name) : name;
    }
    out.lines.push_back(line);

    const int32_t inside = form == TextForm::Csv ? t.column_index("InsideGrid", -1) : -1;
    const int64_t rowCount = t.row_count();
    bool badRowReported = false;
    const auto writeRow = [&](int64_t r) {
        const auto row = static_cast<uint64_t>(r);
        // In the CSV form a table with an "InsideGrid" column loses the rows whose value is not
        // above 0.5, which includes -9999 and NaN. This also holds for rows the caller listed, and
        // no report is made.
        if (inside >= 0 && !(cells[static_cast<size_t>(inside)]->getDouble(row) > 0.5)) return;
        line.clear();
        for (int32_t c = 0; c < columns; ++c) {
            const IColumn& column = *cells[static_cast<size_t>(c)];
            const std::string cell = column.getString(row);
            if (text[static_cast<size_t>(c)]) out.check(cell, r, column.m_name);
            if (c) line += cellGlue;
            line += form == TextForm::Fixed ? padded20(cell) : cell;
        }
        out.lines.push_back(line);
    };
    if (rowList) {
        out.lines.reserve(rowList->size() + 1);
        for (const int64_t r : *rowList) {
            if (r >= 0 && r < rowCount) {
                writeRow(r);
                continue;
            }
            // One report names the first bad row number; later ones are skipped silently.
            if (!badRowReported)
                VELMORA_REPORT("row " + std::to_string(r) + " is not in the table (" + std::to_string(rowCount) +
                               " rows), not written to " + path);
            badRowReported = true;
        }
    } else {
        out.lines.reserve(static_cast<size_t>(rowCount) + 1);
        for (int64_t r = 0; r < rowCount; ++r) writeRow(r);
    }
    return out.save();
}

}  // namespace

bool Table::exportCSV(const std::shared_ptr<const Table>& table, const RootPath& file)
{
    return exportForm(table, file, TextForm::Csv, nullptr);
}

bool Table::exportCSV_rows(const std::shared_ptr<const Table>& table, const RootPath& file,
                           const std::vector<int64_t>& rows)
{
    return exportForm(table, file, TextForm::Csv, &rows);
}

bool Table::exportText(const std::shared_ptr<const Table>& table, const RootPath& file)
{
    return exportForm(table, file, TextForm::Fixed, nullptr);
}

bool Table::exportSpace(const std::shared_ptr<const Table>& table, const RootPath& file)
{
    return exportForm(table, file, TextForm::Space, nullptr);
}

// ============================================================================
// Binary geometry records
// ============================================================================

std::shared_ptr<Buffer> Table::binary_geometry_buffer() const
{
    auto buffer = std::make_shared<Buffer>(10000);
    Buffer& b = *buffer;
    const auto columnOf = [this](const std::string& name) -> IColumn* {
        const int32_t i = column_index(name, -1);
        return i < 0 ? nullptr : m_columns[static_cast<size_t>(i)].get();
    };
    // The order of these two arrays is the layout of the record: marker, five int32, six doubles,
    // so 4 + 20 + 48 = 72 bytes per row. Moving an entry changes the format for whoever reads it.
    IColumn* const ints[] = {columnOf(id_column_name()), columnOf(Hdr::LineNumber), columnOf(Hdr::PointNumber),
                             columnOf(Hdr::PointIndex), columnOf(Hdr::Killed)};
    IColumn* const reals[] = {columnOf(Hdr::Easting), columnOf(Hdr::Northing), columnOf(Hdr::Elevation),
                              columnOf(Hdr::Depth),   columnOf(Hdr::Uphole),   columnOf(Hdr::WaterDepth)};
    // Runs parallel to the array of real columns: a table without a coordinate column writes -9999
    // for it, while absent depth, uphole and water depth columns write 0. The loop bound of 6 must
    // match both arrays.
    constexpr double kRealMissing[] = {-9999.0, -9999.0, -9999.0, 0.0, 0.0, 0.0};
    for (int64_t r = 0; r < m_rowCount; ++r) {
        const auto row = static_cast<uint64_t>(r);
        b.putInt32(kGeometryRecordMarker);
        for (IColumn* c : ints) b.putInt32(c ? c->getInt32(row) : -9999);
        for (size_t i = 0; i < 6; ++i) b.putDouble(reals[i] ? reals[i]->getDouble(row) : kRealMissing[i]);
    }
    return buffer;
}

}  // namespace Tarnwick
