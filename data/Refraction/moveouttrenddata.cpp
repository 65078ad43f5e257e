#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Refraction/moveouttrenddata";

// Fixed line numbers under which log readers know these reports.
constexpr uint32_t kLineLocationVersion = 69;
constexpr uint32_t kLineBadSort = 431;
constexpr uint32_t kLineTrendVersion = 554;

// Bytes of the smallest location record (version 1000, no pick).
constexpr uint64_t kMinLocationBytes = 4 + 4 + 8 + 8 + 4;

}  // namespace

// ============================================================================
// MoveoutTrendData_Location
// ============================================================================

MoveoutTrendData_Location::MoveoutTrendData_Location(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    if (ok) *ok = false;
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < kMinLocationBytes || b.getInt32() != kMagic) return;
    const int32_t version = b.getInt32();
    if (version != 1000 && version != 1001) {
        ErrorReporter::instance().report("Bad version", kLineLocationVersion, kSource);
        return;
    }
    // X, Y, (azimuth, magnitude, flag,) pick count.
    const uint64_t fixedBytes = version == 1001 ? 8 + 8 + 8 + 8 + 2 + 4 : 8 + 8 + 4;
    if (b.remaining() < fixedBytes) {
        VELMORA_REPORT("Bad location record");
        return;
    }
    const double x = b.getDouble();
    const double y = b.getDouble();
    double azimuth = 0.0;
    double magnitude = 0.0;
    bool apply = false;
    if (version == 1001) {
        azimuth = b.getDouble();
        magnitude = b.getDouble();
        apply = b.getInt16() != 0;
    }
    const int32_t n = b.getInt32();
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 16) {
        VELMORA_REPORT("Bad pick count " + std::to_string(n));
        return;
    }
    m_x = x;
    m_y = y;
    m_azimuth = azimuth;
    m_magnitude = magnitude;
    m_applyAzimuth = apply;
    for (int32_t i = 0; i < n; ++i) {
        const double offset = b.getDouble();
        const double time = b.getDouble();
        pick_add(offset, time, 100.0);
    }
    if (ok) *ok = true;
}

void MoveoutTrendData_Location::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    b.putDouble(m_azimuth);
    b.putDouble(m_magnitude);
    b.putInt16(m_applyAzimuth ? 1 : 0);
    b.putInt32(static_cast<int32_t>(m_picks.size()));
    for (const auto& [offset, time] : m_picks) {
        b.putDouble(offset);
        b.putDouble(time);
    }
}

void MoveoutTrendData_Location::pick_add(double offset, double time, double window)
{
    if (!(offset > 1.0) || !(time > 1.0)) return;
    pick_remove_window(offset, window);
    m_picks.emplace_back(offset, time);
    if (m_picks.size() >= 2) std::sort(m_picks.begin(), m_picks.end());
    for (size_t i = 1; i < m_picks.size(); ++i)
        if (m_picks[i].first < m_picks[i - 1].first) {
            ErrorReporter::instance().report("bad sort", kLineBadSort, kSource);
            break;
        }
}

void MoveoutTrendData_Location::pick_remove_window(double offset, double halfWidth)
{
    picks_backup();
    m_picks.clear();
    for (const auto& pick : m_picksPrevious)
        if (pick.first < offset - halfWidth || pick.first > offset + halfWidth) m_picks.push_back(pick);
}

void MoveoutTrendData_Location::picks_backup()
{
    m_picksPrevious = m_picks;
}

double MoveoutTrendData_Location::trend_time(double offset, double /*azimuth*/) const
{
    const size_t n = m_picks.size();
    if (n == 0) return 0.0;
    const auto line = [offset](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        const double dx = b.first - a.first;
        // Picks of one offset (added with no window) give the first's time.
        if (!(dx > 0.0)) return a.second;
        return a.second + (b.second - a.second) * (offset - a.first) / dx;
    };
    const auto& first = m_picks.front();
    if (n == 1 || offset <= first.first) return first.first > 0.0 ? offset * first.second / first.first : first.second;
    if (offset >= m_picks[n - 1].first) return line(m_picks[n - 2], m_picks[n - 1]);
    for (size_t i = 1; i < n; ++i)
        if (m_picks[i - 1].first <= offset && offset <= m_picks[i].first) return line(m_picks[i - 1], m_picks[i]);
    return line(m_picks[n - 2], m_picks[n - 1]);
}

// ============================================================================
// MoveoutTrendData
// ============================================================================

MoveoutTrendData::MoveoutTrendData(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 12 || b.getInt32() != kMagic) return;
    if (b.getInt32() != kVersion) {
        ErrorReporter::instance().report("Bad version", kLineTrendVersion, kSource);
        return;
    }
    const int32_t n = b.getInt32();
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinLocationBytes) {
        VELMORA_REPORT("Bad location count " + std::to_string(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        auto location = std::make_shared<MoveoutTrendData_Location>(buffer, &ok);
        // The position in the record is lost after a location that could not
        // be read: what follows is not a location.
        if (!ok) break;
        m_list.push_back(std::move(location));
    }
    if (!m_list.empty()) m_selected = m_list.front();
}

void MoveoutTrendData::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_list.size()));
    for (const auto& location : m_list) {
        if (location) location->serialize(buffer);
        else MoveoutTrendData_Location().serialize(buffer);
    }
}

std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendData::location_get(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_list.size() || !m_list[static_cast<size_t>(index)])
        return std::make_shared<MoveoutTrendData_Location>();
    return m_list[static_cast<size_t>(index)];
}

int32_t MoveoutTrendData::location_count() const
{
    int32_t n = 0;
    for (const auto& location : m_list)
        if (location && !location->m_picks.empty()) ++n;
    return n;
}

double MoveoutTrendData::trend_at(double x, double y, double offset, double azimuth)
{
    if (location_count() == 0) return -9999.0;
    if (m_radius < 10.0) m_radius = 10.0;
    const double s = m_radius * m_radius * 0.03 / 0.97;
    double sum = 0.0;
    double weights = 1e-30;
    for (const auto& location : m_list) {
        if (!location || location->m_picks.empty()) continue;
        const double dy = y - location->m_y;
        const double dx = x - location->m_x;
        const double w = s / (dy * dy + dx * dx + s);
        sum += w * location->trend_time(offset, azimuth);
        weights += w;
    }
    return sum / weights;
}

double MoveoutTrendData::velocity_at(double x, double y, double offset, double azimuth)
{
    if (location_count() == 0) return 5000.0;
    const double step = offset / 20.0;
    const double t1 = trend_at(x, y, offset - step, azimuth) / 1000.0;
    const double t2 = trend_at(x, y, offset + step, azimuth) / 1000.0;
    if (!(t1 < t2)) return 5000.0;
    return step * 2.0 / (t2 - t1);
}

namespace {

double locationDistance(const MoveoutTrendData_Location& a, const MoveoutTrendData_Location& b)
{
    const double dx = a.m_x - b.m_x;
    const double dy = a.m_y - b.m_y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

double MoveoutTrendData::location_spacing_mean()
{
    m_meanSpacing = 1000.0;
    if (m_list.size() < 2) return m_meanSpacing;
    double sum = 0.0;
    for (size_t i = 0; i < m_list.size(); ++i) {
        double nearest = 1e30;
        for (size_t j = 0; j < m_list.size(); ++j)
            if (i != j && m_list[i] && m_list[j]) nearest = std::min(nearest, locationDistance(*m_list[i], *m_list[j]));
        sum += nearest;
    }
    m_meanSpacing = sum / static_cast<double>(m_list.size());
    return m_meanSpacing;
}

double MoveoutTrendData::location_spacing_min() const
{
    if (m_list.size() < 2) return 0.0;
    double smallest = 1e30;
    for (size_t i = 0; i < m_list.size(); ++i)
        for (size_t j = i + 1; j < m_list.size(); ++j)
            if (m_list[i] && m_list[j]) smallest = std::min(smallest, locationDistance(*m_list[i], *m_list[j]));
    return smallest;
}

}  // namespace Tarnwick

// ============================================================================
// The sibling product's trend file
// ============================================================================

namespace Tarnwick {

namespace {

constexpr int32_t kSiblingTrendMagic = 34534511;
constexpr int32_t kSiblingLocationMagic = 20987654;
constexpr int32_t kSiblingVersion = 1000;
// Location magic and version, X, Y and the pick count.
constexpr uint64_t kSiblingLocationBytes = 4 + 4 + 8 + 8 + 4;

}  // namespace

void MoveoutTrendData::read_cardovane(const std::string& path)
{
    m_list.clear();
    m_selected.reset();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (!files.file_exists(path)) return;
    const auto buffer = files.buffer_read_file(path);
    if (!buffer) return;
    Buffer& b = *buffer;
    b.m_position = 0;
    b.m_swap = true;
    if (b.remaining() < 12 || b.getInt32() != kSiblingTrendMagic || b.getInt32() != kSiblingVersion) return;
    const int32_t count = b.getInt32();
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / 8) {
        VELMORA_REPORT("Bad location count " + std::to_string(count) + " in " + path);
        return;
    }
    for (int32_t n = 0; n < count; ++n) {
        if (b.remaining() < 8) {
            VELMORA_REPORT("Trend file cut short in " + path);
            return;
        }
        if (b.getInt32() != kSiblingLocationMagic) return;
        if (b.getInt32() != kSiblingVersion) continue;
        if (b.remaining() < kSiblingLocationBytes - 8) {
            VELMORA_REPORT("Trend file cut short in " + path);
            return;
        }
        auto location = std::make_shared<MoveoutTrendData_Location>();
        location->m_x = b.getDouble();
        location->m_y = b.getDouble();
        const int32_t picks = b.getInt32();
        if (picks < 0 || static_cast<uint64_t>(picks) > b.remaining() / 8) {
            VELMORA_REPORT("Bad pick count " + std::to_string(picks) + " in " + path);
            return;
        }
        for (int32_t i = 0; i < picks; ++i) {
            const float time = b.getFloat();
            const float offset = b.getFloat();
            location->pick_add(offset, time, 100.0);
        }
        m_list.push_back(location);
        m_selected = location;
    }
}

void MoveoutTrendData::clear_empty()
{
    m_meanSpacing = -9999.0;
    for (size_t i = m_list.size(); i-- > 0;) {
        if (m_list[i] && !m_list[i]->m_picks.empty()) continue;
        std::cout << "MoveoutTrendData::clear_empty() "
                  << " n " << i << " m_list.size() " << m_list.size() << std::endl;
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace Tarnwick
