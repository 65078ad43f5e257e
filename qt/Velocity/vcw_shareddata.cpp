/*
 * Keeps the cursor and click positions in two matching forms, map coordinates and line numbers,
 * and parses vertical profiles from text. Each setter converts through the first volume's grid,
 * fills all four members and only then emits its signal, because connected slots read the members
 * at once. Profile loading replaces the whole list and emits pro_changed once at the end.
 */
#include "qt/Velocity/vcw_shareddata.h"

#include "data/Seismic/compressedvolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/location.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace Tarnwick {

namespace {

// trunc(v + 0.5), kept inside the int32 range.
int32_t nearestLine(double v)
{
    const double t = std::trunc(v + 0.5);
    // The negated comparisons decide NaN as well: it fails the first test and yields -2000000000
    // instead of reaching the cast, which would be undefined for it.
    if (!(t > -2.0e9)) return -2000000000;
    if (!(t < 2.0e9)) return 2000000000;
    return static_cast<int32_t>(t);
}

// The longest leading decimal number of the field, 0 when there is none.
// std::from_chars reads in the C locale whatever LC_NUMERIC says.
double leadingNumber(std::string_view field)
{
    // std::from_chars does not accept a leading plus sign, so one is removed.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    // Text after the number is ignored, so "12.5m" gives 12.5; "abc", "inf" and the overflowing
    // "1e999" all give 0.
    if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
    return v;
}

// A fixed set of characters, independent of the locale, that also strips the carriage return of
// Windows line ends.
bool trimmedChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

VCW_SharedData::VCW_SharedData() : QObject(nullptr) {}

VCW_SharedData::~VCW_SharedData() = default;

bool VCW_SharedData::is_ready() const { return m_volume1 && m_volume1->m_grid && m_volume1->m_grid->m_valid; }

void VCW_SharedData::setClickXY(double x, double y)
{
    if (!is_ready()) return;
    const auto& g = *m_volume1->m_grid;
    m_click_x = x;
    m_click_y = y;
    // The coordinates stay exactly as given while the lines are rounded, so they may lie between
    // grid nodes; setClickLines instead stores the node's own coordinates.
    m_click_inline = nearestLine(g.inline_of(x, y));
    m_click_crossline = nearestLine(g.crossline_of(x, y));
    Q_EMIT mouseclick();
}

void VCW_SharedData::setClickLines(int32_t inl, int32_t xl)
{
    if (!is_ready()) return;
    const auto& g = *m_volume1->m_grid;
    m_click_inline = inl;
    m_click_crossline = xl;
    m_click_x = g.cdpX(inl, xl);
    m_click_y = g.cdpY(inl, xl);
    Q_EMIT mouseclick();
}

void VCW_SharedData::setMoveXY(double x, double y)
{
    if (!is_ready()) return;
    const auto& g = *m_volume1->m_grid;
    m_move_x = x;
    m_move_y = y;
    m_move_inline = nearestLine(g.inline_of(x, y));
    m_move_crossline = nearestLine(g.crossline_of(x, y));
    Q_EMIT mousemove();
}

void VCW_SharedData::setMoveLines(int32_t inl, int32_t xl)
{
    if (!is_ready()) return;
    const auto& g = *m_volume1->m_grid;
    m_move_inline = inl;
    m_move_crossline = xl;
    m_move_x = g.cdpX(inl, xl);
    m_move_y = g.cdpY(inl, xl);
    Q_EMIT mousemove();
}

void VCW_SharedData::load_profiles(const RootPath& path)
{
    std::vector<std::string> lines;
    // A failed read may have left some lines behind; clearing them makes the profile list empty
    // rather than partial.
    if (!VelmoraFileSystem::instance().text_read(path, lines, false)) lines.clear();
    load_profile_lines(lines);
}

void VCW_SharedData::load_profile_lines(const std::vector<std::string>& lines)
{
    m_profiles.clear();
    std::shared_ptr<Location> current;
    std::string_view fields[4];
    for (const auto& line : lines) {
        // The non-empty trimmed fields between commas; only the counts 2
        // and 4 matter, so counting stops at 5.
        size_t count = 0;
        size_t start = 0;
        // The bound includes line.size(), so text after the last comma is handled like the rest,
        // and an empty remainder ends the loop through start = stop + 1.
        while (start <= line.size() && count < 5) {
            size_t stop = line.find(',', start);
            if (stop == std::string::npos) stop = line.size();
            size_t a = start, b = stop;
            while (a < b && trimmedChar(line[a])) ++a;
            while (b > a && trimmedChar(line[b - 1])) --b;
            if (b > a) {
                // The views point into the current line, and their contents are copied or
                // converted before the next one is read.
                if (count < 4) fields[count] = std::string_view(line).substr(a, b - a);
                ++count;
            }
            start = stop + 1;
        }
        // Empty fields are not counted, so "W1,,500,600,30" still opens a profile with position
        // 500, 600 and elevation 30.
        if (count == 4) {
            current = std::make_shared<Location>();
            current->m_name = std::string(fields[0]);
            current->m_x = leadingNumber(fields[1]);
            current->m_y = leadingNumber(fields[2]);
            current->m_z = leadingNumber(fields[3]);
            m_profiles.push_back(current);
        } else if (count == 2 && current) {
            // The pair goes to the profile opened last, which the list already shares. Pairs
            // before the first header, and lines with any other field count, are skipped.
            current->m_pairs.emplace_back(leadingNumber(fields[0]), leadingNumber(fields[1]));
        }
    }
    Q_EMIT pro_changed();
}

}  // namespace Tarnwick
