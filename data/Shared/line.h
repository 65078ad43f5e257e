#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Buffer;

// A straight segment between two map points (Easting as x, Northing as y),
// with its length and direction angle atan2(y2 - y1, x2 - x1) in radians,
// both recomputed whenever the end points are set or read. A plain value
// object held by shared pointer; no lock.
class Line {
public:
    Line(double x1, double y1, double x2, double y2);
    // Reads the line record at the buffer's cursor: int32 magic 567011, int32
    // version 1, x1, y1, x2, y2 as doubles. Another magic reads nothing more,
    // another version nothing after the version; nothing is reported and the
    // end points stay at 0. A null buffer gives the zero line.
    explicit Line(const std::shared_ptr<Buffer>& buffer);

    // Appends the line record (40 bytes) at the buffer's cursor.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    void set(double x1, double y1, double x2, double y2);

    static constexpr int32_t kMagic = 567011;
    static constexpr int32_t kVersion = 1;

    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double length = 0.0;
    double angle = 0.0;

private:
    void derive();
};

}  // namespace Tarnwick
