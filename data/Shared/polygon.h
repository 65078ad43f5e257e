#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Buffer;

// A closed outline in map coordinates (Easting as x, Northing as y), given by
// its vertices in drawing order; the last vertex joins the first implicitly.
// Used wherever the system selects shots, stations or midpoints by area.
//
// The inside test caches the vertex coordinates and keeps its ray direction
// and test point in the object, so one polygon is tested from one thread at a
// time.
class Polygon {
public:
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

    static constexpr int32_t kMagic = 3453455;
    static constexpr int32_t kVersion = 1000;

    void addPoint(double x, double y);
    int32_t pointCount() const { return static_cast<int32_t>(m_points.size()); }
    // At least three vertices: the polygon encloses something.
    bool hasArea() const { return m_points.size() >= 3; }
    // A vertex coordinate; an index outside the vertices reports "Bad n" and
    // gives 0.
    double getX(int32_t n) const;
    double getY(int32_t n) const;

    // Point-in-polygon test by counting the edges that a ray from the point
    // crosses. Fewer than 3 vertices: false. A point within a millionth of
    // the polygon's extent of a vertex is inside; a point on or outside the
    // bounding box (and not at a vertex) is outside.
    bool isInside(double x, double y);

    // Replaces the vertices with those of a polygon text file (a merge's
    // "polygon.csv"): one "x,y" vertex per line. A missing file, or one of
    // fewer than 3 non-empty lines, leaves the polygon empty. A line that is
    // not two numbers is printed ("Polygon::readCSV BAD TOKENS line ") and
    // skipped.
    void readCSV(const RootPath& path);
    // Writes the polygon text file, each vertex as "%f,%f". False (after a
    // report) when the file could not be written.
    [[nodiscard]] bool saveCSV(const RootPath& path) const;
    // Replaces the vertices with those of the sibling product's binary
    // polygon file ("polygon.pt", either byte order): int32 magic 941854, one
    // ignored int32, int32 count n (2 to 200), n (x, y) pairs of doubles. A
    // file that is missing, too short for its count, of another magic or of
    // another count leaves the polygon empty, silently.
    void readPT(const RootPath& path);

    static constexpr int32_t kMagicPT = 941854;
    static constexpr int32_t kMinPointsPT = 2;
    static constexpr int32_t kMaxPointsPT = 200;

    std::vector<std::pair<double, double>> m_points;

    // Vertex coordinates, built by the first inside test and dropped whenever
    // the vertices change.
    std::shared_ptr<Array_Double_1D> m_x;
    std::shared_ptr<Array_Double_1D> m_y;
    // Ray direction and test point of the latest inside test.
    double m_rayCos = 1.0;
    double m_raySin = 0.0;
    double m_testX = 0.0;
    double m_testY = 0.0;

private:
    void buildCache();
    // Drops the vertices and the coordinate caches.
    void clear();
};

}  // namespace Tarnwick
