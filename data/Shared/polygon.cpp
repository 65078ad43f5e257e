/*
 * Keeps an outline as a list of vertices, moves it to and from a binary record and two kinds of
 * file, and answers whether a point lies inside it. The inside test works on copies of the
 * coordinates in two arrays, built when they are absent and dropped when the methods here change
 * the vertices; code that writes m_points directly must drop them too. The test picks a ray that
 * avoids the vertices, counts the edges it crosses and takes an odd count as inside.
 */
#include "data/Shared/polygon.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/polygon";

// Angle step of the search for a ray that passes no vertex: slightly less than
// pi * 1e-5, so the rays never repeat a direction of a regular pattern.
constexpr double kRayStep = 3.141588924340958e-5;
// Directions tried before giving up (a whole turn).
constexpr int64_t kRayTries = 200000;
}  // namespace

Polygon::Polygon(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 12) {
        VELMORA_REPORT("Bad record");
        return;
    }
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    if (magic != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (version != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    const int32_t n = b.getInt32();
    // A vertex takes 16 bytes, so the bytes left bound the count before memory is reserved: with
    // 40 left, 40 / 16 gives 2 and a count of 3 is refused. The sign is tested first, since a
    // negative count would become a huge unsigned one.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 16) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return;
    }
    m_points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double x = b.getDouble();
        const double y = b.getDouble();
        addPoint(x, y);
    }
}

void Polygon::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    // Order and widths must stay those the constructor reads: 12 bytes of header and 16 for each
    // vertex, 60 for a triangle.
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_points.size()));
    for (const auto& [x, y] : m_points) {
        b.putDouble(x);
        b.putDouble(y);
    }
}

void Polygon::addPoint(double x, double y)
{
    m_points.emplace_back(x, y);
    // isInside takes its count from m_points and rebuilds only a missing array, so arrays kept
    // from before would be read past the vertices they were filled with.
    m_x.reset();
    m_y.reset();
}

double Polygon::getX(int32_t n) const
{
    if (n < 0 || n >= pointCount()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(n)].first;
}

double Polygon::getY(int32_t n) const
{
    if (n < 0 || n >= pointCount()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(n)].second;
}

// Needs at least one vertex, as the results of minmax_element are dereferenced; isInside calls it
// with three or more.
void Polygon::buildCache()
{
    const auto n = static_cast<uint64_t>(m_points.size());
    m_x = std::make_shared<Array_Double_1D>(n);
    m_y = std::make_shared<Array_Double_1D>(n);
    for (uint64_t i = 0; i < n; ++i) {
        m_x->m_data[i] = m_points[i].first;
        m_y->m_data[i] = m_points[i].second;
    }
    // The array keeps at least 2 cells; the range covers the vertices only.
    const auto [xlo, xhi] = std::minmax_element(m_x->m_data, m_x->m_data + n);
    const auto [ylo, yhi] = std::minmax_element(m_y->m_data, m_y->m_data + n);
    m_x->min_value = *xlo;
    m_x->max_value = *xhi;
    m_x->minmax_stale = false;
    m_y->min_value = *ylo;
    m_y->max_value = *yhi;
    m_y->minmax_stale = false;
}

bool Polygon::isInside(double x, double y)
{
    const int32_t n = pointCount();
    if (n < 3) return false;
    if (!m_x || !m_y) buildCache();
    m_testX = x;
    m_testY = y;
    const double* vx = m_x->m_data;
    const double* vy = m_y->m_data;
    const double xmin = m_x->min_value;
    const double xmax = m_x->max_value;
    const double ymin = m_y->min_value;
    const double ymax = m_y->max_value;
    // Tolerances follow the longer side of the box: for an outline 1000 wide and 400 high, a
    // vertex within 0.0001 of the ray blocks it, and a point within 0.001 of a vertex counts as on
    // it.
    const double extent = std::max(xmax - xmin, ymax - ymin);
    const double tolerance = extent * 1e-7;

    // One pass over the vertices finds the nearest one and whether one lies
    // on the first ray (angle 0: cosine 1, sine 0).
    const auto blocks = [&](int32_t i, double c, double s) {
        // p is how far along the direction (c, s) the vertex lies. Only a vertex ahead of the
        // point blocks, when its distance from the ray, as the sum of the x and y differences, is
        // under the tolerance.
        const double p = (vy[i] - y) * s + (vx[i] - x) * c;
        return (p > 0.0) & (std::fabs(vx[i] - (x + p * c)) + std::fabs(vy[i] - (y + p * s)) < tolerance);
    };
    double nearest = 1e300;
    bool blocked = false;
    for (int32_t i = 0; i < n; ++i) {
        const double m = std::fabs(x - vx[i]) + std::fabs(y - vy[i]);
        nearest = m < nearest ? m : nearest;
        blocked |= blocks(i, 1.0, 0.0);
    }
    // Comes before the box test because the outermost vertices lie on the box itself and would be
    // turned away there.
    if (nearest < extent * 1e-6) return true;
    if (y >= ymax || y <= ymin || x >= xmax || x <= xmin) return false;

    // A ray that passes no vertex, so that every crossing is a clean one.
    double c = 1.0;
    double s = 0.0;
    // Through a vertex, the two edges that meet there could both count or neither, so the ray is
    // turned step by step until it is free. When no direction is free, the last one tried is used.
    for (int64_t k = 1; blocked && k < kRayTries; ++k) {
        const double theta = static_cast<double>(k) * kRayStep;
        c = std::cos(theta);
        s = std::sin(theta);
        blocked = false;
        for (int32_t i = 0; i < n && !blocked; ++i) blocked = blocks(i, c, s);
    }
    m_rayCos = c;
    m_raySin = s;

    const auto crosses = [&](double x1, double y1, double x2, double y2) {
        // q is the place on the edge, 0 at its first end and 1 at its second, where the line of
        // the ray meets it. A d near 0 means an edge parallel to the ray or of no length, which is
        // not counted.
        const double d = (x2 - x1) * s - (y2 - y1) * c;
        if (std::fabs(d) < 1e-7) return false;
        const double q = ((x - x1) * s - (y - y1) * c) / d;
        if (!(q > 0.0 && q < 1.0)) return false;
        // The line runs both ways from the point, so only a meeting ahead of it counts. The sine
        // takes over where the cosine is too near 0 to divide by.
        if (std::fabs(c) > 0.01) return (x1 + q * (x2 - x1) - x) / c > 0.0;
        return (y1 + q * (y2 - y1) - y) / s > 0.0;
    };
    // On the ray of angle 0 an edge wholly above or wholly below the point
    // has q <= 0 or q >= 1: it is passed over without the division.
    const bool level = (s == 0.0 && c == 1.0);
    const auto skip = [&](double y1, double y2) { return level && ((y1 > y && y2 > y) || (y1 < y && y2 < y)); };
    // In the square (0,0), (10,0), (10,10), (0,10), the point (5,5) meets the edge x = 10 at q =
    // 0.5, 5 ahead, and the edge x = 0 5 behind: the count is 1, inside.
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (!skip(vy[i], vy[i + 1]) && crosses(vx[i], vy[i], vx[i + 1], vy[i + 1])) ++count;
    // The closing edge from the last vertex to the first. Where a list repeats its first vertex at
    // the end, this edge has no length and adds nothing.
    if (!skip(vy[0], vy[n - 1]) && crosses(vx[0], vy[0], vx[n - 1], vy[n - 1])) ++count;
    return (count % 2) == 1;
}

void Polygon::clear()
{
    m_points.clear();
    m_x.reset();
    m_y.reset();
}

void Polygon::readPT(const RootPath& path)
{
    clear();
    const auto buffer = VelmoraFileSystem::instance().buffer_read_file(path);
    if (!buffer || buffer->length() <= 11) return;
    Buffer& b = *buffer;
    // The magic is tried in one byte order, then the other; the setting that matches stays on the
    // buffer for the count and the coordinates.
    b.m_swap = false;
    if (b.getInt32At(0) != kMagicPT) {
        b.m_swap = true;
        if (b.getInt32At(0) != kMagicPT) return;
    }
    const int32_t n = b.getInt32At(8);
    if (n < kMinPointsPT || n > kMaxPointsPT) return;
    // A file cut short would read zeros as vertices: it is refused whole.
    if (b.length() < 12 + 16 * static_cast<uint64_t>(n)) return;
    b.m_position = 12;
    m_points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double x = b.getDouble();
        const double y = b.getDouble();
        m_points.emplace_back(x, y);
    }
}

// ---- polygon text file --------------------------------------------------------

namespace {

// The whole token as a finite decimal number (C locale).
bool parseCoordinate(const std::string& token, double& value)
{
    // An empty token needs its own refusal: a parse that stops at once would end at the token's
    // end too, and pass as a number.
    if (token.empty()) return false;
    const char* end = nullptr;
    value = strtod_c(token.c_str(), &end);
    return end == token.c_str() + token.size() && std::isfinite(value);
}

}  // namespace

void Polygon::readCSV(const RootPath& path)
{
    clear();
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(path, lines, false)) return;
    // This counts lines, not vertices: once bad lines are skipped fewer than 3 vertices may
    // remain, and isInside then answers false.
    if (lines.size() < 3) return;
    std::vector<std::string> tokens;
    for (const auto& line : lines) {
        tokens.clear();
        string_split_keep_empty(line, tokens);
        double x = 0.0;
        double y = 0.0;
        if (tokens.size() != 2 || !parseCoordinate(tokens[0], x) || !parseCoordinate(tokens[1], y)) {
            std::cout << "Polygon::readCSV BAD TOKENS line " << line << std::endl;
            continue;
        }
        m_points.emplace_back(x, y);
    }
}

bool Polygon::saveCSV(const RootPath& path) const
{
    std::vector<std::string> lines;
    lines.reserve(m_points.size());
    // Six decimals are kept, so 1.23456789 is written as 1.234568 and reads back as that.
    for (const auto& [x, y] : m_points) lines.push_back(format_c("%f,%f", x, y));
    if (VelmoraFileSystem::instance().text_save(path, lines)) return true;
    VELMORA_REPORT("Failed to save " + path.text());
    return false;
}

}  // namespace Tarnwick
