#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Bounds;
class Table;

// The rotated rectangle, cell size and cell counts of a model grid before the
// grid exists. Positions are taken in the rotated coordinates u = cos x +
// sin y and v = cos y - sin x (the model grid's inline and crossline
// directions); each position adds the four corners of a square of half-side
// `margin` around it. No lock.
class GridExtents {
public:
    // Empty ranges, angle 0, margin 10, cell sizes 100 and 100, counts 0.
    GridExtents();

    // Empties both ranges and sets both counts to 0.
    void reset();
    // As reset, then the angle (radians, counter-clockwise from east).
    void set_angle(double radians);
    // The margin becomes the value, at least 0.01; then as reset.
    void set_node_spacing(double margin);
    // Every row of the table whose "Killed" is not 1 (the column is added,
    // int64, when missing) adds the square around its "Easting"/"Northing".
    // Nothing for a null table or one without both coordinates.
    void add_table(const std::shared_ptr<const Table>& table);
    void add_point(double x, double y);
    // Each size at least 0.1; countI = trunc((max u - min u) / size along u)
    // + 1 and countC likewise along v. Without positions both counts are 0.
    void set_cell_size(double sizeU, double sizeV);

    // World position of the rotated minimum corner; 0 after reporting
    // "Invalid" when a range is empty.
    double originX() const;
    double originY() const;
    // World position of cell corner (i, j); no check.
    double nodeX(int32_t i, int32_t j) const;
    double nodeY(int32_t i, int32_t j) const;
    bool valid() const;

    double getSizeI() const { return m_sizeU; }
    double getSizeC() const { return m_sizeV; }
    int32_t countI() const { return m_countI; }
    int32_t countC() const { return m_countC; }
    double angle() const { return m_angle; }
    double margin() const { return m_margin; }
    const std::shared_ptr<Bounds>& rangeX() const { return m_rangeU; }
    const std::shared_ptr<Bounds>& rangeY() const { return m_rangeV; }

    static constexpr double kMinMargin = 0.01;
    static constexpr double kMinCellSize = 0.1;

private:
    std::shared_ptr<Bounds> m_rangeU;
    std::shared_ptr<Bounds> m_rangeV;
    double m_angle = 0.0;
    double m_cos = 1.0;
    double m_sin = 0.0;
    double m_margin = 10.0;
    double m_sizeU = 100.0;
    double m_sizeV = 100.0;
    int32_t m_countI = 0;
    int32_t m_countC = 0;
};

}  // namespace Tarnwick
