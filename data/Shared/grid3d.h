#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class RootPath;

class Array_Bool_2D;
class Array_Float_2D;
class Array_I32_2D;
class Buffer;
class Segy;
class SegyDictionary;
class Table;

// The traces of one bin collected while a grid is built from trace positions.
// After `Grid3D::fold_from_segy` the three sums hold averages.
struct Grid3D_Cell {
    int32_t m_inline = 0;
    int32_t m_crossline = 0;
    int32_t m_count = 0;
    int32_t m_tagA = 0;
    int32_t m_tagB = 0;
    double m_sumX = 0.0;
    double m_sumY = 0.0;
    double m_sumZ = 0.0;
    double m_largest = 0.0;
};

// The surface layout of a post-stack volume or a CMP bin grid: a range of
// inline and crossline numbers with an affine transform to world coordinates
// (X = X0 + dX/dIL IL + dX/dXL XL, Y likewise) and its inverse, and named 2-D
// arrays of one value per bin ([inline - min][crossline - min]).
//
// No lock: a grid is built on one thread; afterwards several threads may read
// its transforms and arrays while none adds arrays.
class Grid3D {
public:
    // Not valid, no arrays, min inline and crossline 1e9, max -1e9, counts 0.
    Grid3D();

    // ---- building ---------------------------------------------------------------
    // One trace at (x, y) in bin (inline, crossline): the bin's cell (made
    // with the two tags when new) sums x, y and z, keeps the largest value and
    // counts the trace; the ranges widen to the bin.
    void add_cell(int32_t inl, int32_t xl, double z, double value, double x, double y, int32_t tagA, int32_t tagB);
    // add_cell of each trace in turn. Consecutive traces of one bin, as a
    // sorted file gives them, find its cell once.
    struct CellTrace {
        int32_t inl;
        int32_t xl;
        double z;
        double value;
        double x;
        double y;
        int32_t tagA;
        int32_t tagB;
    };
    void add_cells(const CellTrace* traces, size_t count);
    // Finishes a grid from its cells: average positions, the int32 and float
    // "Fold" and the bool "Valid" arrays, both transforms from the position
    // differences of bins 1, 6, 11, ... apart, and the bin sizes. Cells that
    // do not span two inlines and two crosslines give no transform: "Single
    // inline or crossline" becomes the message (and is reported) and the grid
    // stays not valid; so does a range of more bins than the cells can stand
    // for ("Too many bins", see tooManyBins). A second call divides the sums
    // again.
    void fold_from_segy();
    // Least-squares fit of both transforms to the points (inline, crossline,
    // X, Y); the ranges cover the points. Fills the fit table "Grid" (one row
    // per point with its error), prints one line per point and the bin sizes,
    // and makes the grid valid. Fewer than three points, or points on one
    // line (in world or in inline/crossline numbers), have no fit: that is
    // reported and the grid is left not valid and otherwise unchanged; so
    // are points whose ranges span more than kMaxBins bins.
    void importCSV(int32_t count, const std::vector<int32_t>& inlines, const std::vector<int32_t>& crosslines,
                   const std::vector<double>& xs, const std::vector<double>& ys);

    // ---- grids from files (grid3d_import.cpp) ---------------------------------------
    // The grid of the trace headers of a post-stack file, read in blocks of
    // 50,000 traces without samples. Failures are the grid's message, with
    // the grid not valid: "Bad header map" (the dictionary lacks Inline,
    // Crossline, CdpX or CdpY), "Incorrect inlines" / "Incorrect crosslines"
    // (a range of more than 10,000,000), "Too many bins" (see tooManyBins),
    // "Cannot read file" (no open file), "No traces", and those of
    // fold_from_segy.
    static std::shared_ptr<Grid3D> create_from_segy(const std::shared_ptr<Segy>& segy,
                                                    const std::shared_ptr<SegyDictionary>& dictionary);
    static std::shared_ptr<Grid3D> create_from_segy_file(const RootPath& dictionaryPath, const RootPath& segyPath);
    // Fits the grid to the first (up to) four lines "inline,crossline,X,Y" of
    // a corner file, fields cut at commas or, without the flag, at blanks.
    // Each field keeps its letters, digits, ",", ".", "-" and "+" and is read
    // from its leading number. "Failed to read file", "list.size() < 3",
    // "list.size != 4" and a field without a number ("Bad number") are
    // reported and give false; the grid is then not valid.
    bool import_ascii(const RootPath& path, bool commaSeparated);

    // ---- transforms -------------------------------------------------------------------
    double cdpX(double inl, double xl) const { return m_X0 + m_dXdIL * inl + m_dXdXL * xl; }
    double cdpY(double inl, double xl) const { return m_Y0 + m_dYdIL * inl + m_dYdXL * xl; }
    double inline_of(double x, double y) const { return m_IL0 + m_dILdX * x + m_dILdY * y; }
    double crossline_of(double x, double y) const { return m_XL0 + m_dXLdX * x + m_dXLdY * y; }

    // The bin of a world position, rounded (trunc(v + 0.5)).
    int32_t inline_index_of(double x, double y) const;
    int32_t crossline_index_of(double x, double y) const;

    // ---- comparisons --------------------------------------------------------------
    // A bin within `radius` bins of the bin of (x, y) lies in the grid (and,
    // with `foldWanted`, has int32 "Fold" of at least 1).
    bool has_cell_near(double x, double y, int32_t radius, bool foldWanted);
    // Both transforms agree within half an inline bin at every 20th inline
    // and crossline of this grid. False for a null grid.
    bool same_geometry(const std::shared_ptr<Grid3D>& other) const;
    // Widens the ranges to cover the other grid's as well, moving every
    // array's values to their new indices (0 or false in the new bins). False
    // and nothing changed when the geometries differ or the ranges already
    // cover the other's.
    bool expand(const std::shared_ptr<Grid3D>& other);

    // ---- named arrays ---------------------------------------------------------------
    // The named array, made inlineCount x crosslineCount with the fill value
    // when missing.
    std::shared_ptr<Array_Bool_2D> array_bool(const std::string& name, bool fill);
    std::shared_ptr<Array_I32_2D> array_int(const std::string& name, int32_t fill);
    std::shared_ptr<Array_Float_2D> array_float(const std::string& name, float fill);
    // Stores the array under the name (nothing for an empty name or a null
    // array), after reporting "bad count" for each length that differs from
    // the grid's.
    void set_array_bool(const std::string& name, const std::shared_ptr<Array_Bool_2D>& array);
    void set_array_float(const std::string& name, const std::shared_ptr<Array_Float_2D>& array);
    // Names of the float arrays in name order, without those beginning "qqq".
    std::vector<std::string> float_array_names() const;
    // Drops the named array of every kind (bool, int and float); nothing
    // when the grid holds none of that name.
    void array_remove(const std::string& name);
    // An independent copy of the grid with all its named arrays, made
    // through its stored form (version 1000); a null grid gives an empty,
    // not valid grid.
    static std::shared_ptr<Grid3D> clone(const std::shared_ptr<Grid3D>& grid);

    // ---- records ---------------------------------------------------------------------
    // int32 magic 1007709, int32 version (1000 with the three array maps,
    // 2000 the 136-byte header only), the 14 doubles and four range ints.
    void save(const std::shared_ptr<Buffer>& buffer) const;
    void save_header(const std::shared_ptr<Buffer>& buffer) const;
    // Reads either version; "null", "bad magic", "Bad version" or a record
    // cut short ("bad record") is reported and leaves the grid not valid.
    void load(const std::shared_ptr<Buffer>& buffer);
    int64_t memory_size() const;
    // "%d,%d,%0.1f,%0.1f" (inline, crossline, X, Y) of the corners (min, min),
    // (min, max), (max, min), (max, max) of inline and crossline.
    std::vector<std::string> corner_strings() const;
    // The same corners as lines "%d,%d,%0.3f,%0.3f"; false when the file
    // cannot be written.
    [[nodiscard]] bool save_csv(const RootPath& path) const;

    int32_t inlineCount() const { return m_inlineCount; }
    int32_t crosslineCount() const { return m_crosslineCount; }
    int32_t minInline() const { return m_minInline; }
    int32_t maxInline() const { return m_maxInline; }
    int32_t minCrossline() const { return m_minCrossline; }
    int32_t maxCrossline() const { return m_maxCrossline; }
    double binSizeInline() const { return m_binSizeInline; }
    double binSizeCrossline() const { return m_binSizeCrossline; }
    const std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Grid3D_Cell>>& cells() const { return m_cells; }

    static constexpr int32_t kMagic = 1007709;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kVersionHeader = 2000;
    static constexpr uint64_t kHeaderBytes = 136;
    // A grid covers at most this many bins (1 GiB a float array): records,
    // fits, builds from trace positions and expansions beyond it are refused,
    // since every array asked of the grid has one cell per bin.
    static constexpr int64_t kMaxBins = int64_t(1) << 28;
    // A grid built from cells covers at most kMaxBins bins, and at most
    // kFreeBins plus kBinsPerCell bins a cell: a few traces with stray
    // inline or crossline numbers would otherwise ask for gigabytes of empty
    // bins.
    static constexpr int64_t kFreeBins = int64_t(1) << 20;
    static constexpr int64_t kBinsPerCell = 100;
    bool tooManyBins() const;
    static constexpr int32_t kMaxLinesFromSegy = 10000000;
    static constexpr int64_t kSegyBlockTraces = 50000;

    bool m_valid = false;
    std::string m_message;
    std::map<std::string, std::shared_ptr<Array_Bool_2D>> m_mapArrayBool2D;
    std::map<std::string, std::shared_ptr<Array_I32_2D>> m_mapArrayI32_2D;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_mapArrayFloat2D;
    double m_binSizeInline = 0.0;
    double m_binSizeCrossline = 0.0;
    double m_dXdIL = 0.0, m_dXdXL = 0.0, m_X0 = 0.0;
    double m_dYdIL = 0.0, m_dYdXL = 0.0, m_Y0 = 0.0;
    double m_IL0 = 0.0, m_XL0 = 0.0;
    double m_dILdX = 0.0, m_dILdY = 0.0;
    double m_dXLdX = 0.0, m_dXLdY = 0.0;
    int32_t m_minInline = 1000000000;
    int32_t m_maxInline = -1000000000;
    int32_t m_inlineCount = 0;
    int32_t m_minCrossline = 1000000000;
    int32_t m_maxCrossline = -1000000000;
    int32_t m_crosslineCount = 0;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Grid3D_Cell>> m_cells;
    double m_largestFitError = 0.0;
    std::vector<std::string> m_sourceLines;
    std::shared_ptr<Table> m_fitTable;

private:
    // The bin's cell, made with the tags where it is new. A new bin after
    // every bin known, as a sorted file gives them, is placed without a
    // search.
    Grid3D_Cell& cellOf(int32_t inl, int32_t xl, int32_t tagA, int32_t tagB);
    // One trace added to its bin's cell and to the grid's extent.
    void addTo(Grid3D_Cell& c, int32_t inl, int32_t xl, double z, double value, double x, double y);
    static void linePairs(const int32_t* fold, const double* x, const double* y, int32_t n, int32_t a, double& sumX,
                          double& sumY, double& pairs, int64_t& count);
    void writeHeader(Buffer& b, int32_t version) const;
    void updateCounts();
    // The inverse transform and the bin sizes from the forward transform.
    void invert();
};

}  // namespace Tarnwick
