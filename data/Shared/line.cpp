#include "data/Shared/line.h"

#include "data/Shared/buffer.h"

#include <cmath>

namespace Tarnwick {

Line::Line(double ax, double ay, double bx, double by)
{
    set(ax, ay, bx, by);
}

Line::Line(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    Buffer& b = *buffer;
    // Reads stay within the buffer: a short record reads nothing more.
    if (b.remaining() < 8 || b.getInt32() != kMagic) return;
    if (b.getInt32() == kVersion && b.remaining() >= 32) {
        x1 = b.getDouble();
        y1 = b.getDouble();
        x2 = b.getDouble();
        y2 = b.getDouble();
    }
    derive();
}

void Line::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(x1);
    b.putDouble(y1);
    b.putDouble(x2);
    b.putDouble(y2);
}

void Line::set(double ax, double ay, double bx, double by)
{
    x1 = ax;
    y1 = ay;
    x2 = bx;
    y2 = by;
    derive();
}

void Line::derive()
{
    length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    angle = std::atan2(y2 - y1, x2 - x1);
}

}  // namespace Tarnwick
