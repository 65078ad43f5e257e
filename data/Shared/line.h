#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Buffer;
class Gather;

// A straight segment between two map points (Easting as x, Northing as y),
// with its length and direction angle atan2(y2 - y1, x2 - x1) in radians,
// both recomputed whenever the end points are set or read (the moves keep
// them). A plain value object held by shared pointer; no lock. Profile lines
// of the map windows are lines: the arrow keys move them sideways (`offset`)
// and along themselves (`shift`).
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
    // A new shared copy, made through the record.
    std::shared_ptr<Line> clone() const;

    // The point s map units from the first end point towards the second. The
    // divisor is length + 0.001, so a zero-length line stays finite and s =
    // length stops just short of the second end point.
    double x_at(double s) const;
    double y_at(double s) const;

    // Distance from the point to the segment; `t` (the foot point's position,
    // 0 at the first end point, 1 at the second) is clamped to 0..1. A line
    // shorter than 0.1 measures from its first end point with t = 0. Both
    // results are also kept in `t` and `m_distance`.
    double distance(double px, double py);
    // As `distance`, to the infinite line through both end points: `t` is not
    // clamped.
    double distance_to_line(double px, double py);

    // Moves both end points along the line by f times its length.
    void shift(double f);
    // Moves both end points sideways by s; positive s moves the line to the
    // left of its direction.
    void offset(double s);

    // A new gather of deep copies of the traces whose midpoint lies closer
    // than `maxDistance` to the infinite line (with `segmentOnly`, also with
    // its foot point between the end points), sorted by their position along
    // the line. Every trace of the input gets that position (unclamped t) in
    // its double header ("Trace", "Projection"). Null for a null gather.
    std::shared_ptr<Gather> projection(const std::shared_ptr<Gather>& gather, double maxDistance, bool segmentOnly);

    static constexpr int32_t kMagic = 567011;
    static constexpr int32_t kVersion = 1;

    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double length = 0.0;
    double angle = 0.0;
    // Result of the latest distance computation: the foot point's position
    // along the line and the distance itself.
    double t = 0.0;
    double m_distance = 0.0;

private:
    void derive();
    double measure(double px, double py, bool clamp);
};

}  // namespace Tarnwick
