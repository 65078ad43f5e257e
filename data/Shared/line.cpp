/*
 * Implements a map segment: its stored record, points and distances along it, parallel moves, and
 * the selection of gather traces near it. Length and angle are derived from the end points, and
 * the moves rely on both being current. The distance methods share `measure`, which leaves the
 * foot point's position in `t`; `projection` reads it from there after each call, so one line must
 * not serve two threads at once.
 */
#include "data/Shared/line.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <mutex>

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
    // The 32 bytes are the four doubles. When they are missing, the end points stay 0 and `derive`
    // yields length 0 and angle 0.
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

std::shared_ptr<Line> Line::clone() const
{
    auto buffer = std::make_shared<Buffer>(48);
    serialize(buffer);
    // Writing left the cursor behind the record, so it must go back to the start before the
    // constructor reads it.
    buffer->m_position = 0;
    return std::make_shared<Line>(buffer);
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

double Line::x_at(double s) const
{
    return x1 + s / (length + 0.001) * (x2 - x1);
}

double Line::y_at(double s) const
{
    return y1 + s / (length + 0.001) * (y2 - y1);
}

// For the line (0, 0) to (10, 0) and the point (15, 5), t is 1.5 and the distance 5 without
// clamping; clamped, t becomes 1, the foot point (10, 0) and the distance about 7.07.
double Line::measure(double px, double py, bool clamp)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double l2 = dx * dx + dy * dy;
    double fx = x1;
    double fy = y1;
    // `l2` is the squared length, so 0.01 means a length of 0.1; the branch keeps the division
    // below away from zero.
    if (l2 < 0.01) {
        t = 0.0;
    } else {
        t = ((py - y1) * dy + (px - x1) * dx) / l2;
        if (clamp) t = std::min(1.0, std::max(0.0, t));
        fx = x1 + t * dx;
        fy = y1 + t * dy;
    }
    m_distance = std::sqrt((px - fx) * (px - fx) + (py - fy) * (py - fy));
    return m_distance;
}

double Line::distance(double px, double py)
{
    return measure(px, py, true);
}

double Line::distance_to_line(double px, double py)
{
    return measure(px, py, false);
}

void Line::shift(double f)
{
    // Length times the cosine of the angle is x2 - x1. Moving both ends equally changes neither
    // length nor angle, so `derive` is not needed.
    const double dx = f * length * std::cos(angle);
    const double dy = f * length * std::sin(angle);
    x1 += dx;
    x2 += dx;
    y1 += dy;
    y2 += dy;
}

void Line::offset(double s)
{
    // A quarter turn counterclockwise: a line pointing east with s = 5 moves 5 north.
    const double dx = s * std::cos(angle + M_PI / 2.0);
    const double dy = s * std::sin(angle + M_PI / 2.0);
    x1 += dx;
    x2 += dx;
    y1 += dy;
    y2 += dy;
}

std::shared_ptr<Gather> Line::projection(const std::shared_ptr<Gather>& gather, double maxDistance, bool segmentOnly)
{
    if (!gather) return nullptr;
    // The header is added under the gather's mutex, before the dictionary is
    // copied, so that the result carries it too.
    const int32_t header = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Projection, 6);
    std::shared_ptr<Gather> result;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        result = Gather::create(gather->m_options->clone(), gather->m_dictionary->copy(), gather->m_startTime,
                                gather->m_sampleInterval, gather->m_samplesPerTrace);
    }
    Gather_Iterator it(gather);
    while (it.next()) {
        const double d = distance_to_line(it.m_midpointEasting, it.m_midpointNorthing);
        // `t` was just set by `distance_to_line`. Storing it before the tests gives rejected
        // traces the header too, and the copies carry it into the sort.
        it.m_trace->setHeader(header, t);
        // Written as a negation so that a NaN distance is dropped as well; a distance equal to the
        // maximum is also out.
        if (!(d < maxDistance)) continue;
        if (segmentOnly && !(t >= 0.0 && t <= 1.0)) continue;
        result->addTrace(it.m_trace->copy());
    }
    result->sortTwoHeaders(Hdr::Trace, Hdr::Projection, Hdr::Trace, Hdr::Projection, true);
    return result;
}

}  // namespace Tarnwick
