#include "data/Shared/tablecsvfile.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/tablecsvfile";

// As the table's text reader reads a real cell: a leading number, or "true"
// and "false"; "nan" and "inf" are none (an overflowing number is one, read
// at its bound).
bool holdsNumber(const std::string& cell)
{
    if (cell == "true" || cell == "false") return true;
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(cell.c_str(), &end, &rangeError);
    return end != cell.c_str() && (std::isfinite(v) || rangeError);
}

}  // namespace

std::shared_ptr<Table> table_from_csv_file(const RootPath& file, const std::string& name)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const std::string& path = file.text();
    if (!files.file_exists(file)) return nullptr;
    std::vector<std::string> lines;
    if (!files.text_read(file, lines, false)) {
        VELMORA_REPORT("cannot read " + path);
        return nullptr;
    }
    // A line of blanks is an empty line.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find_first_not_of(" \t\r") == std::string::npos; }),
                lines.end());
    if (lines.empty()) return nullptr;

    std::vector<std::string> header;
    string_split(lines[0], header);
    // A column named twice (letter case aside) would leave the table without
    // rows: the file is refused, naming the column.
    std::unordered_map<std::string, size_t> seen;
    for (size_t c = 0; c < header.size(); ++c) {
        if (header[c].empty()) continue;
        const auto [first, fresh] = seen.emplace(string_to_lower(header[c]), c);
        if (fresh) continue;
        VELMORA_REPORT(path + ": the header names the column \"" + header[c] + "\" twice (columns " +
                       std::to_string(first->second + 1) + " and " + std::to_string(c + 1) +
                       "); the file is not read");
        return nullptr;
    }
    int64_t raggedLines = 0;
    int64_t badCells = 0;
    int64_t firstBad = -1;
    std::vector<std::string> cells;
    for (size_t l = 1; l < lines.size(); ++l) {
        cells.clear();
        string_split_keep_empty(lines[l], cells);
        // Empty cells after the last column (a trailing comma) are no fault.
        while (cells.size() > header.size() && cells.back().empty()) cells.pop_back();
        bool bad = cells.size() != header.size();
        if (bad) ++raggedLines;
        for (const std::string& cell : cells) {
            if (cell.empty() || holdsNumber(cell)) continue;
            ++badCells;
            bad = true;
        }
        if (bad && firstBad < 0) firstBad = static_cast<int64_t>(l);
    }
    auto table = std::make_shared<Table>(name, lines, false, false);
    if (firstBad >= 0) {
        // Line numbers count the non-empty lines, the header as line 1.
        VELMORA_REPORT(path + ": " + std::to_string(raggedLines) + " lines with a cell count other than the " +
                       std::to_string(header.size()) + " columns of the header and " + std::to_string(badCells) +
                       " cells without a finite number (read as -9999); first at line " + std::to_string(firstBad + 1) +
                       ": " + lines[static_cast<size_t>(firstBad)].substr(0, 200));
    }
    return table;
}

}  // namespace Tarnwick
