#include "data/Shared/polygon.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/polygon";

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
}

double Polygon::getX(int32_t i) const
{
    if (i < 0 || i >= size()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(i)].first;
}

double Polygon::getY(int32_t i) const
{
    if (i < 0 || i >= size()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(i)].second;
}

}  // namespace Tarnwick
