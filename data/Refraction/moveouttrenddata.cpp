#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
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
