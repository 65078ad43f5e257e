#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;

// A closed outline in map coordinates, given by its vertices in drawing order
// (closed implicitly from the last vertex back to the first). A plain value
// object held by shared pointer; no lock.
class Polygon {
public:
    // An empty polygon (no vertices).
    Polygon() = default;
    // Reads the polygon record at the buffer's cursor: int32 magic 3453455,
    // int32 version 1000, int32 vertex count n, n (x, y) pairs of doubles. A
    // wrong magic ("Bad magic"), version ("Bad version") or a count that the
    // bytes left cannot hold ("Bad count") is reported and leaves the polygon
    // empty; a null buffer gives an empty polygon without a report.
    explicit Polygon(const std::shared_ptr<Buffer>& buffer);

    // Appends the polygon record at the buffer's cursor; nothing for a null
    // buffer.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    void addPoint(double x, double y);
    int32_t size() const { return static_cast<int32_t>(m_points.size()); }
    // x or y of a vertex; an index outside 0 .. n - 1 reports "Bad n" and
    // gives 0.
    double getX(int32_t i) const;
    double getY(int32_t i) const;

    static constexpr int32_t kMagic = 3453455;
    static constexpr int32_t kVersion = 1000;

    std::vector<std::pair<double, double>> m_points;
};

}  // namespace Tarnwick
