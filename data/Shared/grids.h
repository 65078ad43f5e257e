#pragma once

#include "data/Shared/array_velmora.h"
#include "data/Shared/rootpath.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class CrudeRayCoverage;
class Grid3D;
class ProgressNotice;
class Table;

// trunc(v), toward zero, limited to +-2^30 (a value that is not a number gives
// -2^30), so that index arithmetic on the result stays defined for any input.
inline int32_t truncate_index(double v)
{
    constexpr double kLimit = 1073741824.0;
    if (!(v > -kLimit)) return -1073741824;
    if (v >= kLimit) return 1073741824;
    return static_cast<int32_t>(v);
}

// The result of the latest `ModelGrid::to_grid` or `ModelGrid::locate`. The
// four corner entries are, in order, the nodes (ix0, iy0), (ix0, iy0 + 1),
// (ix0 + 1, iy0) and (ix0 + 1, iy0 + 1) of the cell that holds the point.
struct ModelGridLocation {
    bool inside = false;
    bool covered = false;
    double x = 0.0;
    double y = 0.0;
    bool outside = false;
    // Fractional node indices along the inline and crossline axes.
    double fx = 0.0;
    double fy = 0.0;
    // Rounded node indices (`to_grid`): trunc(f + 0.5).
    int32_t rx = 0;
    int32_t ry = 0;
    // Base node of the cell and the node after it (`locate`).
    int32_t ix0 = 0;
    int32_t iy0 = 0;
    int32_t ix1 = 0;
    int32_t iy1 = 0;
    float dx = 0.0f;
    float dy = 0.0f;
    float one_minus_dx = 0.0f;
    float one_minus_dy = 0.0f;
    bool node_inside[4] = {false, false, false, false};
    int32_t node_ix[4] = {0, 0, 0, 0};
    int32_t node_iy[4] = {0, 0, 0, 0};
    // Bilinear weights of each corner along the inline and crossline axes.
    float weight_x[4] = {0, 0, 0, 0};
    float weight_y[4] = {0, 0, 0, 0};
    // Point minus node position, and their distance.
    double delta_x[4] = {0, 0, 0, 0};
    double delta_y[4] = {0, 0, 0, 0};
    double distance[4] = {0, 0, 0, 0};
    bool node_covered[4] = {false, false, false, false};
};

// The horizontal node lattice of a merge and of every refraction model: a
// rectangle of m_nodeCountX x m_nodeCountY nodes spaced m_nodeSpacingH apart,
// turned counter-clockwise by m_angle (radians from east) about node (0, 0).
// The inline axis points along (cos a, sin a), the crossline axis along
// (-sin a, cos a). Node (ix, iy) carries inline m_inlineAtOrigin + ix and
// crossline m_crosslineAtOrigin + iy.
//
// Besides its geometry a grid owns named bool and float arrays of one value per
// node ([ix][iy]), created on first request; changing the geometry leaves them
// at their old size.
//
// No lock: `to_grid`, `locate` and `checkGeometryTable` write the location
// record inside the object, so one grid serves one thread at a time. Threads
// that locate points each take their own copy (a version-8888 record, or the
// copy constructor, which shares the arrays by pointer).
class ModelGrid {
public:
    ModelGrid();
    // Reads a grid record at the buffer's cursor (inline and crossline at
    // origin 0 unless the record carries them).
    explicit ModelGrid(const std::shared_ptr<Buffer>& buffer);

    // ---- geometry ------------------------------------------------------------
    // Spacing raised to 0.5 when smaller; arrays stay as they are.
    void setup(double originX, double originY, double spacing, double angle, int32_t nodeCountX, int32_t nodeCountY);
    // The smallest-area rectangle over the live ("Killed" = 0) "Easting" /
    // "Northing" positions of the tables, with a margin of two spacings, found
    // by a search over angles between 0 and pi/2. A list without live rows
    // leaves the grid as it was (reported), spacing included.
    // fit_to_geometry keeps the grid's spacing unless the positions spread so
    // far that the grid would hold more than kMaxFitNodes nodes: the spacing
    // then becomes the smallest whole multiple of it that stays within (said
    // on standard output). autofit keeps the spacing it is given.
    void fit_to_geometry(const std::vector<std::shared_ptr<Table>>& tables);
    void autofit(const std::vector<std::shared_ptr<Table>>& tables, double spacing);
    // The same fit for one given angle.
    void fit_with_angle(const std::vector<std::shared_ptr<Table>>& tables, double angle, double spacing);
    // Recomputes cos, sin and their products with the spacing (raised to 0.5
    // first when smaller).
    void update_derived();

    // World position of a (fractional) node.
    double nodeX(double ix, double iy) const { return m_originX + ix * m_spacingCos - iy * m_spacingSin; }
    double nodeY(double ix, double iy) const { return m_originY + ix * m_spacingSin + iy * m_spacingCos; }
    // Fractional node indices of a world point.
    void fractional(double x, double y, double& fx, double& fy) const
    {
        const double ex = x - m_originX;
        const double ey = y - m_originY;
        fx = ex * m_cosOverSpacing + ey * m_sinOverSpacing;
        fy = ey * m_cosOverSpacing - ex * m_sinOverSpacing;
    }

    // Nearest node: fills x, y, fx, fy, rx, ry and `inside` (fx > 0, rx below
    // the node count, the same along y) of the location record.
    bool to_grid(double x, double y);
    // The cell around the point: true when all four surrounding nodes lie in
    // the grid and are set in "RayPath_Coverage" (fetched, created all false
    // when missing, by the first call and kept).
    bool locate(double x, double y);
    // The cell `locate` finds for the point: its base node (ix0, iy0) and the
    // point's offsets dx, dy from it, true under the same test. The location
    // record is left as it was (nothing else of it is worked out).
    // Inline: profile building calls it for every column of every profile.
    __attribute__((always_inline)) bool locate_cell(double x, double y, int32_t& ix0, int32_t& iy0, float& dx,
                                                    float& dy)
    {
        double fx = 0.0;
        double fy = 0.0;
#if defined(__FMA__)
        // `fractional` as it is fused inside `locate`, so that both give the
        // same cell and offsets.
        const double ex = x - m_originX;
        const double ey = y - m_originY;
        fx = std::fma(ey, m_sinOverSpacing, ex * m_cosOverSpacing);
        fy = std::fma(ey, m_cosOverSpacing, -(ex * m_sinOverSpacing));
#else
        fractional(x, y, fx, fy);
#endif
        if (fx < 0.0 || fy < 0.0) return false;
        ix0 = truncate_index(fx);
        iy0 = truncate_index(fy);
        dx = static_cast<float>(fx - ix0);
        dy = static_cast<float>(fy - iy0);
        // A point that is not a number gives a negative index.
        if (ix0 < 0 || iy0 < 0 || ix0 + 1 >= m_nodeCountX || iy0 + 1 >= m_nodeCountY) return false;
        if (!m_coverage) coverage_create();
        const Array_Bool_2D& cover = *m_coverage;
        return cover.get(ix0, iy0) && cover.get(ix0, iy0 + 1) && cover.get(ix0 + 1, iy0) &&
               cover.get(ix0 + 1, iy0 + 1);
    }

    // locate_cell for the points (x[c], y[c]), c = 0 .. count - 1: where it
    // finds a cell, found[c] is set and ix0[c], iy0[c], dx[c], dy[c] hold
    // what it gives; the other entries are left as they are. Returns how many
    // points were found.
    int32_t locate_cells(const double* x, const double* y, int32_t count, bool* found, int32_t* ix0, int32_t* iy0,
                         float* dx, float* dy);

    // ---- named arrays ---------------------------------------------------------
    // The named array, created m_nodeCountX x m_nodeCountY with the fill value
    // when missing. The pointer shares the stored array.
    std::shared_ptr<Array_Bool_2D> array_bool(const std::string& name, bool fill);
    std::shared_ptr<Array_Float_2D> array_float(const std::string& name, float fill);
    // Replaces the array of that name; nothing for an empty name or a null
    // array. No size check.
    void set_array_bool(const std::string& name, const std::shared_ptr<Array_Bool_2D>& array);

    // The column of the live rows of both tables, placed at their nearest
    // nodes and spread over the grid by the empty-grid interpolator (radius 5,
    // unweighted). An output of the grid's node counts is filled in place;
    // otherwise it is replaced by a new grid. Returns the filled grid.
    std::shared_ptr<Array_Float_2D> fill_from_geometry(std::shared_ptr<Array_Float_2D>& output,
                                                       const std::string& column,
                                                       const std::shared_ptr<Table>& shots,
                                                       const std::shared_ptr<Table>& stations);
    // Prints how many live rows fall outside the grid's nodes (when any).
    void checkGeometryTable(const std::shared_ptr<Table>& table);
    // Spreads a ray coverage over the nodes (cruderaycoverage.cpp): every
    // node within trunc(bin size / spacing) + 2 nodes of a cell's nearest node
    // is set in "RayPath_Coverage", its "Fold" grows by the cell's count and
    // "RayPath_MinOffset" / "RayPath_MaxOffset" take the cell's offsets where
    // they are smaller / larger (arrays made when missing: false, 0). Nothing
    // for a coverage without cells.
    void crude_cover_append(const std::shared_ptr<CrudeRayCoverage>& coverage);

    int64_t memory_size() const;

    // The inline/crossline grid of the node lattice (fitted to the four
    // corner nodes, so inline index ix and crossline index iy address node
    // (ix, iy)) with copies of the named arrays; "RayPath_Coverage" is also
    // stored as "Valid". Defined with Grid3D (grid3d.cpp).
    std::shared_ptr<Grid3D> grid3d();

    // ---- records and files ----------------------------------------------------
    // Version 1001: header, inline and crossline at origin, both array maps.
    // Arrays left at another size by a change of geometry are not written
    // (one report names them): the reader refuses a record whose arrays
    // disagree with its node counts, and the rest of the grid must stay
    // readable.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // Version 8888: the 48-byte header only.
    void serialize_header(const std::shared_ptr<Buffer>& buffer) const;
    // Reads versions 1000, 1001 and 8888. A refused record is reported once
    // and leaves the grid and the cursor as they were; false then. Refused:
    // a bad magic or version, a header cut short, node counts beyond
    // kMaxNodes, an array map that cannot be read whole, a stored array whose
    // lengths are not the node counts, and more than kMaxRecordNodes nodes in
    // a record without arrays. The arrays read replace those of the same
    // names; the others stay.
    bool deserialize(const std::shared_ptr<Buffer>& buffer);
    [[nodiscard]] bool save(const RootPath& path) const;
    // A missing file leaves the geometry as it was (true). A file that
    // cannot be read or whose record is refused (`deserialize`) leaves it as
    // it was too, and answers false: the stored grid is damaged.
    bool load_file(const RootPath& path);
    // The same for the bytes of a whole file already read: false when they
    // are not one whole record (`deserialize`, and no byte after it).
    bool load_bytes(const std::shared_ptr<Buffer>& bytes);
    // The node counts of a record's header at the start of `bytes`; false
    // when the bytes do not open with a grid record's magic and header.
    static bool record_node_counts(Buffer& bytes, int32_t& countX, int32_t& countY);
    // Four lines "inline,crossline,X,Y" for the corner nodes.
    [[nodiscard]] bool save_csv(const RootPath& path) const;
    // Sets the geometry from the first three lines "inline,crossline,X,Y" of
    // a file: the origin node, the last node along the inline axis (same
    // crossline, larger inline) and the last along the crossline axis (same
    // inline, larger crossline), which must give equal bins (within 0.1) and
    // right-handed axes at a right angle. A failure is shown through the
    // notice ("Cannot import grid"), written as the last line of the notes
    // file (the path + "_comments", after the input lines) and leaves the grid
    // as it was; false then. A file of fewer than three lines gives false
    // with neither.
    bool importThreeCornerCSV(const RootPath& path, const std::shared_ptr<ProgressNotice>& notice = nullptr);

    // ---- accessors ------------------------------------------------------------
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }
    double nodeSpacingH() const { return m_nodeSpacingH; }
    int32_t inlineAtOrigin() const { return m_inlineAtOrigin; }
    int32_t crosslineAtOrigin() const { return m_crosslineAtOrigin; }
    double angle() const { return m_angle; }
    double cosAngle() const { return m_cos; }
    double sinAngle() const { return m_sin; }
    int32_t nodeCountX() const { return m_nodeCountX; }
    int32_t nodeCountY() const { return m_nodeCountY; }
    const ModelGridLocation& location() const { return m_location; }

    static constexpr int32_t kMagic = 19364777;
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kVersionNoNumbers = 1000;
    static constexpr int32_t kVersionHeader = 8888;
    static constexpr double kMinSpacing = 0.5;
    // Grids of more nodes than this are refused by the readers and fits.
    static constexpr int64_t kMaxNodes = int64_t(1) << 31;
    // The most nodes a record without arrays may give (a 16384 x 16384 grid,
    // 1 GiB a float array): nothing in such a record vouches for its counts,
    // and every array asked of the grid afterwards has one cell per node.
    static constexpr int64_t kMaxRecordNodes = int64_t(1) << 28;
    // The most nodes a fit to the geometry gives at the grid's own spacing
    // (2048 x 2048, 16 MiB a float array): every model of the merge keeps
    // several arrays of one cell per node and writes them on each save, so a
    // stray far position or a survey in odd units must not size the grid.
    static constexpr int64_t kMaxFitNodes = int64_t(1) << 22;

    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_nodeSpacingH = 100.0;
    int32_t m_inlineAtOrigin = 1000;
    int32_t m_crosslineAtOrigin = 1000;
    double m_angle = 0.0;
    double m_cos = 1.0;
    double m_sin = 0.0;
    double m_spacingCos = 100.0;
    double m_spacingSin = 0.0;
    double m_cosOverSpacing = 0.01;
    double m_sinOverSpacing = 0.0;
    int32_t m_nodeCountY = 2;
    int32_t m_nodeCountX = 2;
    ModelGridLocation m_location;
    std::map<std::string, std::shared_ptr<Array_Bool_2D>> m_mapArrayBool2D;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_mapArrayFloat2D;
    std::shared_ptr<Array_Bool_2D> m_coverage;

private:
    // m_coverage from the named array (created uncovered when missing).
    [[gnu::noinline]] void coverage_create();
    // Grows the inline (u) and crossline (v) ranges of the tables' live
    // positions for one angle; false when no live row was found.
    static bool live_ranges(const std::vector<std::shared_ptr<Table>>& tables, double angle, double spacing,
                            double& minU, double& maxU, double& minV, double& maxV);
    // The angle search of the fits; the grid changes only when it succeeds.
    // With `maxNodes` the spacing grows by whole multiples until the grid
    // holds at most that many nodes.
    bool fit_search(const std::vector<std::shared_ptr<Table>>& tables, double spacing, int64_t maxNodes = 0);
    // Places the grid over the ranges (the last step of every fit).
    bool place(double spacing, double angle, double minU, double maxU, double minV, double maxV);
};

}  // namespace Tarnwick
