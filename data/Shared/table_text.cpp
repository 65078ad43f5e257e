// Tables read from text lines, and the header names of their columns.
#include "data/Shared/table.h"

#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"

#include <iostream>
#include <map>

namespace Tarnwick {

namespace {

// Lower-case names read as int64 when the table keeps no text columns.
bool isIntegerKeyName(const std::string& lower)
{
    return lower == "linenumber" || lower == "pointnumber" || lower == "pointindex" || lower == "shotid" ||
           lower == "stationid" || lower == "receiverid";
}

bool isCoordinateName(const std::string& lower)
{
    return lower == "easting" || lower == "northing" || lower == "elevation";
}

void cutLine(const std::string& line, bool spaceSeparated, bool keepEmpty, std::vector<std::string>& tokens)
{
    tokens.clear();
    if (spaceSeparated) string_split_spaces(line, tokens);
    else if (keepEmpty) string_split_keep_empty(line, tokens);
    else string_split(line, tokens);
}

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

Table::Table(const std::string& name, const std::vector<std::string>& lines, bool spaceSeparated, bool textColumns)
    : Table(name, 0)
{
    if (lines.empty()) return;
    std::vector<std::string> tokens;
    cutLine(lines[0], spaceSeparated, false, tokens);
    std::vector<int32_t> types;
    for (const auto& token : tokens) {
        const std::string lower = string_to_lower(token);
        int32_t type = ColumnType::Double;
        if (textColumns) type = isCoordinateName(lower) ? ColumnType::Double : ColumnType::Text;
        else if (isIntegerKeyName(lower)) type = ColumnType::Int64;
        column_add(token, type);
        types.push_back(type);
    }
    if (static_cast<size_t>(column_count()) != types.size()) {
        std::cout << "Table::Table ERROR "
                  << " column_count() " << column_count() << " type_list.size() " << types.size() << " lines[0] "
                  << lines[0] << std::endl;
        return;
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        cutLine(lines[l], spaceSeparated, true, tokens);
        const size_t k = std::min(tokens.size(), types.size());
        bool any = false;
        for (size_t j = 0; j < k && !any; ++j) any = !tokens[j].empty();
        if (!any) continue;
        const auto row = static_cast<uint64_t>(addRow());
        for (size_t j = 0; j < k; ++j) {
            const std::string cell = tokens[j].empty() ? std::string("-9999") : tokens[j];
            const auto col = static_cast<int32_t>(j);
            if (types[j] == ColumnType::Text) putString(row, col, cell);
            else if (types[j] == ColumnType::Int64)
                putInt64(row, col, string_to_int(cell, -9999, -2000000000, 2000000000));
            else putDouble(row, col, string_to_double(cell, -9999.0, -1e20, 1e20));
        }
    }
}

void normalize_column_name(IColumn& column)
{
    const auto it = aliases().find(string_to_lower(column.m_name));
    if (it != aliases().end() && it->second != column.m_name) column.m_name = it->second;
}

void Table::normalize_column_names()
{
    for (const auto& column : m_columns)
        if (column) normalize_column_name(*column);
}

}  // namespace Tarnwick
