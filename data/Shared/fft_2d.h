#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_2D;

// Two-dimensional transform of a float grid (first index row, second column),
// with the conventions of FFT_1D along each axis: each pass carries
// 1/sqrt(n) and direction +1 is the positive exponent. The grid is padded
// with zeros to powers of two (at least 4) per axis; the spectrum lives in
// the named grids "Real" and "Imag" ("Magnitude" on request) of the padded
// size. Calling order: compute, then low_pass_ellipse / magnitude / writes
// into "Real" and "Imag", then inverse. One thread uses an object at a time.
class FFT_2D {
public:
    FFT_2D();
    ~FFT_2D();
    FFT_2D(const FFT_2D&) = delete;
    FFT_2D& operator=(const FFT_2D&) = delete;

    // Forward transform; a null grid or one with fewer than 4 rows or
    // columns leaves the object invalid and transforms nothing.
    void compute(const std::shared_ptr<Array_Float_2D>& grid, int direction);
    // Transforms back and writes the real part into a grid of the accepted
    // size ("Bad inpuits", "Bad lens" otherwise). "Real" and "Imag" are its
    // scratch: they no longer hold the spectrum afterwards.
    void inverse(const std::shared_ptr<Array_Float_2D>& grid);
    // compute followed by low_pass_ellipse, with the same spectrum; the
    // columns that the ellipse clears in every row but row 0 are transformed
    // for that row only.
    void compute_low_pass_ellipse(const std::shared_ptr<Array_Float_2D>& grid, int direction, double rowFraction,
                                  double columnFraction);
    // compute_low_pass_ellipse and then inverse into the same grid, with the
    // same cells; the inverse takes the band the ellipse cleared as the
    // zeros it holds instead of reading it again.
    void low_pass_ellipse_filter(const std::shared_ptr<Array_Float_2D>& grid, int direction, double rowFraction,
                                 double columnFraction);
    // Zeroes the spectrum outside the ellipse of the given fractions of the
    // Nyquist wavenumbers along rows and columns (row 0 and column 0 stay).
    void low_pass_ellipse(double rowFraction, double columnFraction);
    // sqrt(Real^2 + Imag^2) over the padded grid.
    std::shared_ptr<Array_Float_2D> magnitude();
    // The object's own grid of that name, made zero-filled when missing.
    std::shared_ptr<Array_Float_2D> array(const std::string& name);
    // Accepts a grid size (at least 4 by 4) and derives the padded sizes.
    void set_size(int rows, int cols);
    // Transforms "Real"/"Imag" in place, rows first, then columns.
    void transform(int direction);

    bool valid() const { return m_valid; }
    int32_t paddedRows() const { return m_paddedRows; }
    int32_t paddedCols() const { return m_paddedCols; }
    int32_t rows() const { return m_rows; }
    int32_t cols() const { return m_cols; }

private:
    // The forward transform of an accepted grid; the column pass covers
    // columns 0 ... fullColumns - 1 whole and the rest up to the middle for
    // row 0 only (the other rows 0). With `cuts` (one per padded row, from
    // ellipseCuts) the cells outside the ellipse come out 0.
    void compute(const std::shared_ptr<Array_Float_2D>& grid, int direction, int32_t fullColumns,
                 const int32_t* cuts);
    // Per row, the first column j0 (at most paddedCols/2) of the cleared band
    // j0 ... paddedCols - j0; paddedCols/2 + 1 where nothing is cleared.
    // Kept until the next call.
    const std::vector<int32_t>& ellipseCuts(double rowFraction, double columnFraction);
    // inverse; with `band` (cuts as ellipseCuts gives them) the columns
    // band[i] ... paddedCols - band[i] of row i, where band[i] is at most
    // paddedCols/2, hold +0 and are not read.
    void inverseWithin(const std::shared_ptr<Array_Float_2D>& grid, const int32_t* band);
    void clearOutside(const std::vector<int32_t>& cuts);
    bool m_valid = false;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_arrays;
    int32_t m_paddedRows = 1;
    int32_t m_paddedCols = 1;
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    int32_t m_direction = 1;
    // Scratch of inverse: the columns it fills without transforming them.
    std::vector<int32_t> m_columns;
    // Scratch of inverse: row 0's values in those columns, the real parts
    // (paddedCols/2 + 1 values) and then the imaginary parts.
    std::vector<float> m_fill;
    // Scratch of inverse: the filled columns flagged, and the pair of
    // template rows (real and imaginary parts of both).
    std::vector<uint8_t> m_skip;
    std::vector<float> m_template;
    // Scratch of inverse: runs [begin, end) of the template's cells that are
    // copied into each pair of rows.
    std::vector<int32_t> m_copies;
    // Scratch of compute: an eighth of a padded row of zeros.
    std::vector<float> m_zeros;
    // Scratch of compute: bins 0 of the columns transformed for row 0 only.
    std::vector<float> m_firstBins;
    // The last cuts of ellipseCuts and what they were made for.
    std::vector<int32_t> m_cuts;
    int32_t m_cutsRows = 0;
    int32_t m_cutsCols = 0;
    double m_cutsFractions[2] = {0.0, 0.0};
};

}  // namespace Tarnwick
