#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_2D;
class Array_I32_2D;
class Buffer;
class Table;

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
    // Least-squares fit of both transforms to the points (inline, crossline,
    // X, Y); the ranges cover the points. Fills the fit table "Grid" (one row
    // per point with its error), prints one line per point and the bin sizes,
    // and makes the grid valid. Fewer than 3 points leave the transforms at 0.
    void importCSV(int32_t count, const std::vector<int32_t>& inlines, const std::vector<int32_t>& crosslines,
                   const std::vector<double>& xs, const std::vector<double>& ys);

    // ---- transforms -------------------------------------------------------------------
    double cdpX(double inl, double xl) const { return m_X0 + m_dXdIL * inl + m_dXdXL * xl; }
    double cdpY(double inl, double xl) const { return m_Y0 + m_dYdIL * inl + m_dYdXL * xl; }
    double inline_of(double x, double y) const { return m_IL0 + m_dILdX * x + m_dILdY * y; }
    double crossline_of(double x, double y) const { return m_XL0 + m_dXLdX * x + m_dXLdY * y; }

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

    // ---- records ---------------------------------------------------------------------
    // int32 magic 1007709, int32 version (1000 with the three array maps,
    // 2000 the 136-byte header only), the 14 doubles and four range ints.
    void save(const std::shared_ptr<Buffer>& buffer) const;
    void save_header(const std::shared_ptr<Buffer>& buffer) const;
    // Reads either version; "null", "bad magic", "Bad version" or a record
    // cut short ("bad record") is reported and leaves the grid not valid.
    void load(const std::shared_ptr<Buffer>& buffer);
    int64_t memory_size() const;

    int32_t inlineCount() const { return m_inlineCount; }
    int32_t crosslineCount() const { return m_crosslineCount; }
    int32_t minInline() const { return m_minInline; }
    int32_t maxInline() const { return m_maxInline; }
    int32_t minCrossline() const { return m_minCrossline; }
    int32_t maxCrossline() const { return m_maxCrossline; }

    static constexpr int32_t kMagic = 1007709;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kVersionHeader = 2000;
    static constexpr uint64_t kHeaderBytes = 136;
    // Ranges of more bins than this are refused by the reader.
    static constexpr int64_t kMaxBins = int64_t(1) << 31;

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
    double m_largestFitError = 0.0;
    std::vector<std::string> m_sourceLines;
    std::shared_ptr<Table> m_fitTable;

private:
    void writeHeader(Buffer& b, int32_t version) const;
    void updateCounts();
};

}  // namespace Tarnwick
