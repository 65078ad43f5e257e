#include "data/DelayTime/branch.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/DelayTime/branch";

// Bytes of the fixed part of a location record.
constexpr uint64_t kMinLocationBytes = 4 + 4 + 8 + 8;

// The location defines a window for refractor n. A location read from a
// record whose value arrays stop short of n defines none for it.
bool flags(const BranchLocation* location, int32_t n)
{
    if (!location || !location->m_flags || !location->m_flags->get(n)) return false;
    const auto holds = [n](const std::shared_ptr<Array_Float_1D>& a) {
        return a && static_cast<uint64_t>(n) < a->length;
    };
    return holds(location->m_minOffset) && holds(location->m_maxOffset) && holds(location->m_velocity) &&
           holds(location->m_delayTime);
}

// An array record of the given magic starts at the cursor.
bool arrayAhead(Buffer& b, int32_t magic)
{
    return b.remaining() >= 4 && b.getInt32At(b.position()) == magic;
}

}  // namespace

// ============================================================================
// BranchLocation
// ============================================================================

BranchLocation::BranchLocation(double x, double y) : m_x(x), m_y(y)
{
    freshArrays();
}

BranchLocation::BranchLocation(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    if (ok) *ok = false;
    freshArrays();
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < kMinLocationBytes || b.getInt32() != kMagic) {
        VELMORA_REPORT("magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    const double x = b.getDouble();
    const double y = b.getDouble();
    if (!arrayAhead(b, Array_Bool_1D::kMagic)) {
        VELMORA_REPORT("Bad flags record");
        return;
    }
    // The array readers report their own faults.
    auto flags = std::make_shared<Array_Bool_1D>(buffer);
    if (!flags->record_ok()) return;
    std::shared_ptr<Array_Float_1D> values[4];
    for (auto& v : values) {
        if (!arrayAhead(b, Array_Float_1D::kMagic)) {
            VELMORA_REPORT("Bad value record");
            return;
        }
        v = std::make_shared<Array_Float_1D>(buffer);
        if (!v->record_ok()) return;
    }
    m_x = x;
    m_y = y;
    m_flags = std::move(flags);
    m_minOffset = std::move(values[0]);
    m_maxOffset = std::move(values[1]);
    m_velocity = std::move(values[2]);
    m_delayTime = std::move(values[3]);
    if (ok) *ok = true;
}

void BranchLocation::freshArrays()
{
    m_flags = std::make_shared<Array_Bool_1D>(kEntries);
    m_minOffset = std::make_shared<Array_Float_1D>(kEntries);
    m_maxOffset = std::make_shared<Array_Float_1D>(kEntries);
    m_velocity = std::make_shared<Array_Float_1D>(kEntries);
    m_delayTime = std::make_shared<Array_Float_1D>(kEntries);
}

void BranchLocation::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    m_flags->serialize(buffer);
    m_minOffset->serialize(buffer);
    m_maxOffset->serialize(buffer);
    m_velocity->serialize(buffer);
    m_delayTime->serialize(buffer);
}

// ============================================================================
// Branch
// ============================================================================

Branch::Branch(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 12 || b.getInt32() != kMagic) {
        VELMORA_REPORT("magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version != 1000 && version != 1001) {
        VELMORA_REPORT("version - older version of Velmora reading data created by newer");
        return;
    }
    const int32_t n = b.getInt32();
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinLocationBytes) {
        VELMORA_REPORT("Bad location count " + std::to_string(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        auto location = std::make_shared<BranchLocation>(buffer, &ok);
        // What follows a location that could not be read is not a record.
        if (!ok) return;
        m_list.push_back(std::move(location));
    }
    if (version == 1001) {
        if (b.remaining() < 12) {
            VELMORA_REPORT("Bad record");
            return;
        }
        m_weighting = std::min(std::max(b.getInt32(), 0), 1);
        const double scalar = b.getDouble();
        m_scalar = scalar >= 100.0 ? std::min(scalar, 100000.0) : 100.0;
    }
}

void Branch::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_list.size()));
    for (const auto& location : m_list) {
        if (location) location->serialize(buffer);
        else BranchLocation(0.0, 0.0).serialize(buffer);
    }
    b.putInt32(m_weighting);
    b.putDouble(m_scalar);
}

// ============================================================================
// Branch: interpolation and refractor of an offset
// ============================================================================

bool Branch::interpolate(int32_t n, double x, double y)
{
    m_found = false;
    if (n < 1 || n > kMaxRefractors) return false;
    m_lastX = x;
    m_lastY = y;
    double weights = 1e-30;
    double minOffset = 0.0;
    double maxOffset = 0.0;
    double velocity = 0.0;
    double delayTime = 0.0;
    const auto u = static_cast<uint64_t>(n);
    for (const auto& location : m_list) {
        if (!flags(location.get(), n) || !location->m_used) continue;
        const double dx = x - location->m_x;
        const double dy = y - location->m_y;
        const double d = std::sqrt(dx * dx + 1e-20 + dy * dy);
        const double w = m_scalar / (d + m_scalar);
        const double w2 = w * w;
        const double weight = std::max(m_weighting == 0 ? w2 : w2 * w2, 1e-12);
        minOffset += weight * location->m_minOffset->m_data[u];
        maxOffset += weight * location->m_maxOffset->m_data[u];
        velocity += weight * location->m_velocity->m_data[u];
        delayTime += weight * location->m_delayTime->m_data[u];
        weights += weight;
        m_found = true;
    }
    m_minOffset = minOffset / weights;
    m_maxOffset = maxOffset / weights;
    m_velocity = velocity / weights;
    m_delayTime = delayTime / weights;
    return m_found;
}

int32_t Branch::branch_find(double x, double y, double offset)
{
    const int32_t count = refractor_count();
    for (int32_t n = 1; n <= count; ++n)
        if (interpolate(n, x, y) && m_minOffset <= offset && offset <= m_maxOffset) return n;
    return 0;
}

int32_t Branch::refractor_count() const
{
    int32_t count = 0;
    for (int32_t n = 1; n <= kMaxRefractors; ++n) {
        const bool flagged = std::any_of(m_list.begin(), m_list.end(),
                                         [n](const std::shared_ptr<BranchLocation>& l) { return flags(l.get(), n); });
        if (!flagged) break;
        count = n;
    }
    return count;
}

std::shared_ptr<Branch> Branch::clone() const
{
    auto buffer = std::make_shared<Buffer>(2000);
    serialize(buffer);
    buffer->m_position = 0;
    auto copy = std::make_shared<Branch>(buffer);
    const size_t n = std::min(copy->m_list.size(), m_list.size());
    for (size_t i = 0; i < n; ++i)
        if (copy->m_list[i] && m_list[i]) copy->m_list[i]->m_used = m_list[i]->m_used;
    return copy;
}

}  // namespace Tarnwick
