// Kill lists, the duplicate-shot report and the repair of bad column values.

#include "data/ProgramLogic/program_merge.h"

#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kDuplicatesFile = "shot_duplicates.txt";

// Rows from..to-1 closer than 10 units to (x, y), four independent sums so
// that the comparisons overlap.
int64_t closeCount(const double* e, const double* n, int64_t from, int64_t to, double x, double y)
{
    int64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    auto close = [&](int64_t j) {
        const double dE = e[j] - x;
        const double dN = n[j] - y;
        return (dE * dE + dN * dN < 100.0) ? 1 : 0;
    };
    int64_t j = from;
    for (; j + 4 <= to; j += 4) {
        c0 += close(j);
        c1 += close(j + 1);
        c2 += close(j + 2);
        c3 += close(j + 3);
    }
    for (; j < to; ++j) c0 += close(j);
    return c0 + c1 + c2 + c3;
}

// The report's lines: one per reference row before its first pair, one per
// pair.
std::vector<std::string> duplicateLines(const std::shared_ptr<Table>& shots)
{
    std::vector<std::string> lines;
    if (!shots) return lines;
    Table& t = *shots;
    const int64_t n = t.row_count();
    const int32_t cE = t.column_index(Hdr::Easting, -1);
    const int32_t cN = t.column_index(Hdr::Northing, -1);
    const int32_t cId = t.column_index(t.id_column_name(), -1);
    const int32_t cLine = t.column_index(Hdr::LineNumber, -1);
    const int32_t cPoint = t.column_index(Hdr::PointNumber, -1);
    auto real = [&](int32_t c, int64_t r) { return c < 0 ? -9999.0 : t.getDouble(static_cast<uint64_t>(r), c); };
    auto whole = [&](int32_t c, int64_t r) {
        return c < 0 ? int64_t(-9999) : t.getInt64(static_cast<uint64_t>(r), c);
    };
    std::vector<double> east(static_cast<size_t>(n)), north(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; ++r) {
        east[static_cast<size_t>(r)] = real(cE, r);
        north[static_cast<size_t>(r)] = real(cN, r);
    }
    auto rowText = [&](int64_t r) {
        return std::to_string(r) + ", ID = " + std::to_string(whole(cId, r)) + ", Line = " +
               std::to_string(whole(cLine, r)) + ", Point = " + std::to_string(whole(cPoint, r));
    };
    std::ostringstream distance;
    distance.imbue(std::locale::classic());
    const double* e = east.data();
    const double* no = north.data();
    // Pairs are rare: each block of later rows is first counted in a loop
    // the compiler vectorises, and only a block that holds a pair is walked
    // again to write it.
    constexpr int64_t kBlock = 4096;
    for (int64_t i = 0; i < n; ++i) {
        bool first = true;
        const double ei = e[i], ni = no[i];
        for (int64_t jb = i + 1; jb < n; jb += kBlock) {
            const int64_t je = std::min(n, jb + kBlock);
            if (closeCount(e, no, jb, je, ei, ni) == 0) continue;
            for (int64_t j = jb; j < je; ++j) {
                const double dE = e[j] - ei;
                const double dN = no[j] - ni;
                const double d2 = dE * dE + dN * dN;
                if (!(d2 < 100.0)) continue;
                if (first) {
                    lines.push_back(rowText(i));
                    first = false;
                }
                distance.str(std::string());
                distance << std::sqrt(d2);
                lines.push_back("\t" + rowText(j) + ", Distance = " + distance.str());
            }
        }
    }
    return lines;
}

}  // namespace

std::string Program_Merge::shot_duplicates_text(const std::shared_ptr<Table>& shots)
{
    std::string text;
    for (const std::string& line : duplicateLines(shots)) text += line + "\n";
    return text;
}

std::string Program_Merge::shot_duplicates_report()
{
    if (!valid()) return {};
    const RootPath path = file(kDuplicatesFile);
    if (!path.valid() || !VelmoraFileSystem::instance().text_save(path, duplicateLines(shots_owned()))) return {};
    return path.text();
}

std::set<int32_t> Program_Merge::echos_kill_set(const std::vector<std::string>& lines, int64_t& skipped)
{
    // One pass per line, without copies: a blank ends a piece, characters
    // other than letters and digits are dropped inside it, and the piece's
    // number is the run of digits it begins with.
    std::set<int32_t> values;
    skipped = 0;
    for (const std::string& line : lines) {
        enum { Between, Digits, Done } state = Between;
        int64_t value = 0;
        bool overflow = false;
        auto finish = [&] {
            if (state == Between) return;
            if (overflow || value > std::numeric_limits<int32_t>::max()) ++skipped;
            else values.insert(static_cast<int32_t>(value));
            state = Between;
            value = 0;
            overflow = false;
        };
        for (const char c : line) {
            if (c == ' ') {
                finish();
                continue;
            }
            const bool digit = c >= '0' && c <= '9';
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!digit && !letter) continue;
            if (state == Done) continue;
            if (letter) {
                state = Done;  // a piece's number ends at its first letter; one beginning with it is 0
                continue;
            }
            state = Digits;
            if (!overflow &&
                (__builtin_mul_overflow(value, int64_t(10), &value) || __builtin_add_overflow(value, c - '0', &value)))
                overflow = true;
        }
        finish();
    }
    if (skipped > 0)
        std::cout << "Program_Merge::echos_kill_set skipped " << skipped
                  << " pieces whose numbers are too large for a point number" << std::endl;
    return values;
}

bool Program_Merge::geometry_kill_listed_shots(const std::set<int32_t>& values)
{
    if (!valid()) return true;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto table = shots_owned();
    std::vector<std::pair<uint64_t, int32_t>> cells;
    for (const char* name : {Hdr::PointNumber, Hdr::PointIndex})
        for (const uint64_t row : table->rows_listed(name, values)) cells.emplace_back(row, 1);
    return flags_change(table, Hdr::Killed, cells, 0);
}

bool Program_Merge::geometry_interpolate_bad(const std::string& column, double low, double high, bool& stored)
{
    stored = true;
    if (!valid()) return false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Interpolator_Geometry interpolator(300.0, shots_owned(), stations_owned());
        // Not valid: the interpolation says so and returns before touching a column.
        interpolator.interpolate(column, low, high, "Unused", -1e20, 1e20);
        if (!interpolator.valid()) return false;
        stored = geometry_save(column);
    }
    Q_EMIT signal_database_modified();
    return true;
}

}  // namespace Tarnwick
