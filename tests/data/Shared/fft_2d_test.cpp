/*
 * Checks FFT_2D mostly against transforms summed term by term in double precision, and partly
 * against the class's own complex transform. A typical test passes a seeded random grid to
 * compute, reads or edits the spectrum in place through the "Real" and "Imag" arrays, then has
 * inverse write a grid of the original size. The spectrum has power-of-two sides, so a comparison
 * must loop to paddedRows and paddedCols there but to the grid's own size after the inverse. Both
 * directions scale by one over the root of the padded cell count. The object remembers the
 * accepted size and its validity between calls, so the order of calls matters.
 */
#include "data/Shared/fft_2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

const double kPi = 3.14159265358979323846;

using Strings = std::vector<std::string>;

// The generator is seeded afresh on each call, so equal arguments give equal grids within a build.
// The refusal and ellipse tests rely on this when they ask for the same grid twice. Values lie
// from -1 up to 1, which is the scale that the absolute tolerances below assume.
std::shared_ptr<Array_Float_2D> randomGrid(int rows, int cols, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    auto g = std::make_shared<Array_Float_2D>(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) g->m_data[i][j] = value(generator);
    return g;
}

}  // namespace

// Both sides are powers of two here, so no padding takes place and the sums can use the grid's own
// sizes as the periods.
TEST(FFT2D, MatchesTheTransformWrittenOut)
{
    const int rows = 8, cols = 16;
    const auto grid = randomGrid(rows, cols, 1);
    // The direction is the sign of the exponent, so 1 and -1 give conjugate spectra for a real
    // grid.
    for (int direction : {1, -1}) {
        FFT_2D fft;
        fft.compute(grid, direction);
        ASSERT_TRUE(fft.valid());
        const auto re = fft.array("Real");
        const auto im = fft.array("Imag");
        for (int k = 0; k < rows; ++k)
            for (int l = 0; l < cols; ++l) {
                std::complex<double> s(0, 0);
                for (int i = 0; i < rows; ++i)
                    for (int j = 0; j < cols; ++j)
                        s += double(grid->m_data[i][j]) *
                             std::polar(1.0, direction * 2 * kPi * (double(i * k) / rows + double(j * l) / cols));
                // The forward transform already carries the factor 1 / sqrt(8 * 16), about 0.0884.
                // With the same factor on the way back, a round trip needs no further scaling.
                s /= std::sqrt(double(rows * cols));
                ASSERT_NEAR(re->m_data[k][l], s.real(), 2e-6) << k << " " << l;
                ASSERT_NEAR(im->m_data[k][l], s.imag(), 2e-6) << k << " " << l;
            }
    }
}

TEST(FFT2D, RealRowsGiveTheComplexTransformsSpectrumAndRealPart)
{
    // Even and odd row counts, padded both ways: the spectrum of compute is
    // that of the complex rows-then-columns transform of the padded grid, and
    // after an edit that breaks the spectrum's symmetry the inverse is still
    // the real part of the complex inverse.
    for (const auto& size : {std::pair<int, int>{8, 16}, {7, 12}, {5, 4}, {31, 20}}) {
        const int rows = size.first, cols = size.second;
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
        const auto grid = randomGrid(rows, cols, 7);
        FFT_2D fft;
        fft.compute(grid, 1);
        FFT_2D reference;
        // The reference skips compute: set_size prepares the arrays, the grid is written into them
        // by hand, and transform then works on both parts in place.
        reference.set_size(rows, cols);
        const auto rr = reference.array("Real");
        const auto ri = reference.array("Imag");
        // Just the corner that the grid covers is written. The spectra can agree only if set_size
        // has left the padding and the whole imaginary part at 0.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) rr->m_data[i][j] = grid->m_data[i][j];
        reference.transform(1);
        const auto re = fft.array("Real");
        const auto im = fft.array("Imag");
        for (int k = 0; k < fft.paddedRows(); ++k)
            for (int l = 0; l < fft.paddedCols(); ++l) {
                ASSERT_NEAR(re->m_data[k][l], rr->m_data[k][l], 2e-6) << k << " " << l;
                ASSERT_NEAR(im->m_data[k][l], ri->m_data[k][l], 2e-6) << k << " " << l;
                // Clears a pattern that does not map onto itself under the mirror (k, l) to (rows
                // - k, cols - l). In the 8 x 16 case (1, 1) gives 10 and is cleared, while its
                // mirror (7, 15) gives 94 and stays. Each cell is compared before it is edited,
                // and both spectra get the same edit so that their inverses remain comparable.
                if ((k * 7 + l * 3) % 5 == 0) {
                    re->m_data[k][l] = rr->m_data[k][l] = 0.0f;
                    im->m_data[k][l] = ri->m_data[k][l] = 0.0f;
                }
            }
        auto out = std::make_shared<Array_Float_2D>(rows, cols);
        fft.inverse(out);
        // The spectrum was made with direction 1, so the way back is -1. The result replaces the
        // reference's own arrays, and rr is read again below as the real part of the output.
        reference.transform(-1);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) ASSERT_NEAR(out->m_data[i][j], rr->m_data[i][j], 2e-6) << i << " " << j;
    }
}

TEST(FFT2D, ConstantGridHasOneBin)
{
    // The sixteen cells of 2.5 sum to 40, and dividing by sqrt(16) leaves 10 in bin (0, 0). In the
    // other bins the terms cancel.
    auto grid = std::make_shared<Array_Float_2D>(4, 4);
    grid->fill(2.5f);
    FFT_2D fft;
    fft.compute(grid, 1);
    const auto re = fft.array("Real");
    const auto im = fft.array("Imag");
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(re->m_data[i][j], i == 0 && j == 0 ? 10.0f : 0.0f, 1e-6);
            EXPECT_NEAR(im->m_data[i][j], 0.0f, 1e-6);
        }
    const auto magnitude = fft.magnitude();
    EXPECT_NEAR(magnitude->m_data[0][0], 10.0f, 1e-6);
    // This compares pointers, not cells: magnitude() hands out the same object that the name
    // "Magnitude" finds.
    EXPECT_EQ(magnitude, fft.array("Magnitude"));
}

TEST(FFT2D, PaddedRoundTripAndSizes)
{
    struct Case {
        int rows, cols, paddedRows, paddedCols;
    };
    FFT_2D fft;  // one object across sizes: the padded sizes follow every grid
    // Each side goes up to the next power of two, and one that already is a power of two stays:
    // 100 becomes 128, 1030 becomes 2048, 64 remains 64. The sizes shrink and then grow again, so
    // anything left over from a larger grid would show in the next case.
    for (const Case c : {Case{100, 300, 128, 512}, Case{64, 64, 64, 64}, Case{4, 4, 4, 4}, Case{5, 1030, 8, 2048}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        const auto grid = randomGrid(c.rows, c.cols, c.rows + c.cols);
        fft.compute(grid, 1);
        ASSERT_TRUE(fft.valid());
        EXPECT_EQ(fft.paddedRows(), c.paddedRows);
        EXPECT_EQ(fft.paddedCols(), c.paddedCols);
        EXPECT_EQ(fft.array("Real")->length1, c.paddedRows);
        EXPECT_EQ(fft.array("Real")->length2, c.paddedCols);
        // Parseval over the padded grid.
        double energy = 0, spectrum = 0;
        // Padding cells are 0 and add no energy, so summing the grid alone is enough. Because of
        // the root scaling the two sums agree without a factor, and the tolerance is relative
        // since the energy grows with the number of cells.
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.cols; ++j) energy += double(grid->m_data[i][j]) * grid->m_data[i][j];
        const auto magnitude = fft.magnitude();
        for (int i = 0; i < c.paddedRows; ++i)
            for (int j = 0; j < c.paddedCols; ++j) spectrum += double(magnitude->m_data[i][j]) * magnitude->m_data[i][j];
        EXPECT_NEAR(spectrum, energy, 1e-5 * energy);

        auto back = std::make_shared<Array_Float_2D>(c.rows, c.cols);
        // 9 lies outside the range of the random values, so a cell that inverse failed to write
        // could not pass the comparison.
        back->fill(9.0f);
        fft.inverse(back);
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.cols; ++j) ASSERT_NEAR(back->m_data[i][j], grid->m_data[i][j], 2e-5) << i << " " << j;
    }
}

TEST(FFT2D, RefusedGridsAndInverses)
{
    FFT_2D fft;
    fft.compute(randomGrid(16, 16, 3), 1);
    ASSERT_TRUE(fft.valid());
    {
        // A grid of another size than the accepted one.
        Reports reports;
        // 15 columns would pad to 16 just as the accepted grid's 16 do, so this shows that inverse
        // compares with the size given to compute and not with the padded size. The refused grid
        // must keep its 4s.
        auto other = std::make_shared<Array_Float_2D>(16, 15);
        other->fill(4.0f);
        fft.inverse(other);
        EXPECT_EQ(reports.messages(), Strings{"Bad lens"});
        EXPECT_EQ(other->m_data[3][3], 4.0f);
        fft.inverse(nullptr);
        EXPECT_EQ(reports.messages(), (Strings{"Bad lens", "Bad inpuits"}));
    }
    {
        // Too few rows: invalid, nothing transformed, no report until the inverse.
        Reports reports;
        // Three rows are refused however many columns there are. The object turns invalid although
        // an earlier compute succeeded, so the old spectrum can no longer be inverted.
        fft.compute(randomGrid(3, 50, 4), 1);
        EXPECT_FALSE(fft.valid());
        EXPECT_EQ(fft.paddedRows(), 16);  // earlier sizes kept
        auto grid = randomGrid(3, 50, 4);
        fft.inverse(grid);
        // The single message comes from inverse, which proves that the refused compute before it
        // reported nothing. The grid has the size just passed to compute, so its size is not what
        // gets it refused.
        EXPECT_EQ(reports.messages(), Strings{"Bad inpuits"});
        fft.compute(nullptr, 1);
        EXPECT_FALSE(fft.valid());
    }
}

TEST(FFT2D, LowPassEllipse)
{
    struct Cell {
        int row, col;
        bool survives;
    };
    // Cells of a 64 x 64 spectrum, where index i above 32 stands for the frequency 64 - i. Row and
    // column 10 give 10 * 2 / 64 / 0.5 = 0.625 each, with root 0.88, and survive; 12 gives 0.75
    // each, root 1.06, and is cleared. Indices 54 and 52 mirror these two. (1, 16) lies just
    // outside at 1.002, while (0, 40) and (40, 0) are kept because they lie on an axis.
    const std::vector<Cell> cells = {
        {10, 10, true},  {11, 11, true},  {54, 54, true}, {53, 53, true}, {12, 12, false},
        {1, 16, false},  {0, 40, true},   {40, 0, true},  {1, 15, true},  {52, 52, false},
    };
    // compute must run first, as it sizes the arrays and makes the object valid. The ones then
    // replace its result, so after the filter a cell shows directly whether it was kept or
    // cleared.
    auto spectrumOnes = [] {
        auto fft = std::make_shared<FFT_2D>();
        fft->compute(randomGrid(64, 64, 5), 1);
        fft->array("Real")->fill(1.0f);
        fft->array("Imag")->fill(1.0f);
        return fft;
    };
    const auto fft = spectrumOnes();
    fft->low_pass_ellipse(0.5, 0.5);
    for (const auto& c : cells) {
        EXPECT_EQ(fft->array("Real")->m_data[c.row][c.col] == 1.0f, c.survives) << c.row << " " << c.col;
        EXPECT_EQ(fft->array("Imag")->m_data[c.row][c.col] == 1.0f, c.survives) << c.row << " " << c.col;
    }
    // Every cell against the rule itself (the root of the summed squared
    // fractions above 1 clears it; row 0 and column 0 stay), with cells on
    // the ellipse for the fractions 0.5 and 0.25.
    for (const auto& [fa, fb] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {0.25, 0.5}, {0.3, 0.7}, {0.95, 0.025}}) {
        const auto f = spectrumOnes();
        f->low_pass_ellipse(fa, fb);
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                // The index is folded to a distance from 0 and divided by half the side, so 32
                // gives 1: index 40 becomes 24 and then 0.75. The first fraction belongs to the
                // rows and the second to the columns. With a column fraction of 0.025 even column
                // 1 is outside, at 0.03125 / 0.025 = 1.25, so just row 0 and column 0 remain.
                const double fr = (i < 32 ? i : 64 - i) * 2.0 / 64, fc = (j < 32 ? j : 64 - j) * 2.0 / 64;
                const bool cleared = i > 0 && j > 0 && std::sqrt((fc / fb) * (fc / fb) + (fr / fa) * (fr / fa)) > 1.0;
                ASSERT_EQ(f->array("Real")->m_data[i][j], cleared ? 0.0f : 1.0f) << fa << " " << fb << " " << i << " " << j;
                ASSERT_EQ(f->array("Imag")->m_data[i][j], cleared ? 0.0f : 1.0f) << fa << " " << fb << " " << i << " " << j;
            }
    }
    // Fractions above 0.95 act as 0.95, below 0.025 as 0.025.
    for (const auto& pair : std::vector<std::pair<double, double>>{{2.0, 0.95}, {0.0, 0.025}, {-1.0, 0.025}}) {
        const auto a = spectrumOnes();
        const auto b = spectrumOnes();
        // The limits matter to the rule above: a fraction of 0 would divide by 0, and -1 would
        // count as 1 once squared. The column fraction is held at 0.3 so that the row fraction
        // alone decides the outcome.
        a->low_pass_ellipse(pair.first, 0.3);
        b->low_pass_ellipse(pair.second, 0.3);
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) ASSERT_EQ(a->array("Real")->m_data[i][j], b->array("Real")->m_data[i][j]);
    }
}

TEST(FFT2D, LowPassInOneCallGivesTheSpectrumAndInverseOfTwoCalls)
{
    struct Case {
        int rows, cols;
        double rowFraction, columnFraction;
        const char* content;
    };
    // Ellipses that leave most columns only their row 0, none, or all; grids
    // with a value that is not finite, with zero columns and all zeros.
    const std::vector<Case> cases = {
        {240, 200, 0.2, 0.2, "random"},  {240, 200, 0.01, 0.01, "random"}, {240, 200, 0.49, 0.49, "random"},
        {17, 33, 0.05, 0.3, "random"},   {5, 4, 0.1, 0.1, "random"},      {64, 100, 0.2, 0.2, "infinity"},
        {64, 100, 0.2, 0.2, "zero columns"}, {64, 64, 0.1, 0.1, "zeros"},  {100, 250, 0.3, 0.05, "random"},
        {64, 100, 0.2, 0.2, "random"},
    };
    for (const Case& c : cases) {
        for (int direction : {1, -1}) {
            SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " " + c.content + " " +
                         std::to_string(c.rowFraction) + " direction " + std::to_string(direction));
            auto grid = randomGrid(c.rows, c.cols, 31);
            for (int i = 0; i < c.rows; ++i)
                for (int j = 0; j < c.cols; ++j) {
                    const std::string content = c.content;
                    if (content == "zeros" || (content == "zero columns" && j % 3 == 0)) grid->m_data[i][j] = 0.0f;
                    // One infinite cell enters the sums of the whole spectrum and leaves values
                    // there that are not finite.
                    if (content == "infinity" && i == 2 && j == 7)
                        grid->m_data[i][j] = std::numeric_limits<float>::infinity();
                }
            FFT_2D two, one;
            two.compute(grid, direction);
            two.low_pass_ellipse(c.rowFraction, c.columnFraction);
            one.compute_low_pass_ellipse(grid, direction, c.rowFraction, c.columnFraction);
            ASSERT_TRUE(one.valid());
            // Bytes are compared because a NaN is unequal even to itself and because == would
            // accept -0 for 0. The single call has to reproduce the two calls bit for bit, not
            // just closely. Rows are compared one at a time through their own pointers.
            for (const char* name : {"Real", "Imag"})
                for (int i = 0; i < one.paddedRows(); ++i)
                    ASSERT_EQ(std::memcmp(one.array(name)->m_data[i], two.array(name)->m_data[i],
                                          sizeof(float) * static_cast<size_t>(one.paddedCols())),
                              0)
                        << name << " row " << i;
            auto back = std::make_shared<Array_Float_2D>(c.rows, c.cols);
            one.inverse(back);
            // Both in one call, into the grid: the same cells.
            auto filtered = std::make_shared<Array_Float_2D>(c.rows, c.cols);
            // low_pass_ellipse_filter overwrites the grid it is given, so it gets a copy.
            for (int i = 0; i < c.rows; ++i)
                std::memcpy(filtered->m_data[i], grid->m_data[i], sizeof(float) * static_cast<size_t>(c.cols));
            FFT_2D inOne;
            inOne.low_pass_ellipse_filter(filtered, direction, c.rowFraction, c.columnFraction);
            for (int i = 0; i < c.rows; ++i)
                ASSERT_EQ(std::memcmp(filtered->m_data[i], back->m_data[i], sizeof(float) * static_cast<size_t>(c.cols)),
                          0)
                    << "row " << i;
            // The inverse against the real part of a direct inverse transform
            // of the cleared spectrum (columns that are 0 below row 0 are
            // filled rather than transformed).
            if (c.rows * c.cols > 20000 || std::string(c.content) == "infinity") continue;
            // Reached by finite grids of at most 20000 cells: 240 x 200 has 48000 and is skipped,
            // as is 100 x 250 with 25000. The spectrum is read from two, on which inverse has not
            // been called.
            const int pr = two.paddedRows(), pc = two.paddedCols();
            const double sign = -direction, scale = 1.0 / std::sqrt(double(pr) * pc);
            // Summing over the columns first and the rows second keeps the direct transform
            // affordable. For 64 x 100, padded to 64 x 128, that takes about 1.2 million terms
            // instead of 52 million. Output columns past the grid's own are padding and are not
            // computed.
            std::vector<std::complex<double>> rowsDone(static_cast<size_t>(pr) * c.cols);
            for (int i = 0; i < pr; ++i)
                for (int l = 0; l < c.cols; ++l) {
                    std::complex<double> sum = 0.0;
                    for (int j = 0; j < pc; ++j)
                        sum += std::complex<double>(two.array("Real")->m_data[i][j], two.array("Imag")->m_data[i][j]) *
                               std::polar(1.0, sign * 2 * kPi * double(j) * l / pc);
                    rowsDone[static_cast<size_t>(i) * c.cols + l] = sum;
                }
            for (int k = 0; k < c.rows; ++k)
                for (int l = 0; l < c.cols; ++l) {
                    std::complex<double> sum = 0.0;
                    for (int i = 0; i < pr; ++i)
                        sum += rowsDone[static_cast<size_t>(i) * c.cols + l] * std::polar(1.0, sign * 2 * kPi * double(i) * k / pr);
                    ASSERT_NEAR(back->m_data[k][l], scale * sum.real(), 2e-6) << k << " " << l;
                }
        }
    }
    // A null or too small grid leaves the object invalid, as compute does.
    FFT_2D fft;
    fft.compute_low_pass_ellipse(nullptr, 1, 0.2, 0.2);
    EXPECT_FALSE(fft.valid());
    fft.compute_low_pass_ellipse(std::make_shared<Array_Float_2D>(3, 40), 1, 0.2, 0.2);
    EXPECT_FALSE(fft.valid());
}

TEST(FFT2D, InverseOfAnEditedSpectrumIsTheRealPartOfItsTransform)
{
    // Spectra as the ellipse leaves them (most columns 0 below row 0), then
    // edited the way a caller may between the calls: -0 in row 0 of such a
    // column (and its mirror image, so that the symmetric part keeps it), at
    // column pc/2, an imaginary part there, a value below row 0 (also at
    // pc/2, just left of it, and right of it only, in lanes that are not
    // the first of their group of eight).
    struct Edit {
        const char* name;
        bool imaginary;
        int row, column;  // column -1: pc/2, -2: 3 pc/8 and 5 pc/8, -3: pc/2 - 1, -4: 5 pc/8 + 3
        float value;
    };
    // With 100 columns padded to 128, the codes -1 to -4 stand for columns 64, 48 with 80, 63 and
    // 83. All of them lie in the range that the 0.2 ellipse clears below row 0, which begins at
    // column 13 and ends at 115. The first entry also writes: it puts 0 into the real part of bin
    // (0, 0).
    const std::vector<Edit> edits = {
        {"none", false, 0, 0, 0.0f},
        {"-0 in row 0", false, 0, -2, -0.0f},
        {"-0 at pc/2", false, 0, -1, -0.0f},
        {"imaginary part at pc/2", true, 0, -1, 0.25f},
        {"below row 0", false, 32, -2, 0.01f},
        {"below row 0 at pc/2", false, 5, -1, 0.5f},
        {"below row 0 left of pc/2", true, 9, -3, 0.125f},
        {"below row 0 right of pc/2 only", false, 3, -4, 0.375f},
    };
    for (const int rows : {64, 63})
        for (const Edit& e : edits)
            for (int direction : {1, -1}) {
                SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(rows) + " rows, direction " +
                             std::to_string(direction));
                const int cols = 100;
                FFT_2D fft;
                fft.compute_low_pass_ellipse(randomGrid(rows, cols, 41), direction, 0.2, 0.2);
                const int pr = fft.paddedRows(), pc = fft.paddedCols();
                const int column = e.column == -1   ? pc / 2
                                   : e.column == -2 ? 3 * pc / 8
                                   : e.column == -3 ? pc / 2 - 1
                                   : e.column == -4 ? 5 * pc / 8 + 3
                                                    : e.column;
                fft.array(e.imaginary ? "Imag" : "Real")->m_data[e.row][column] = e.value;
                // The mirror image of (row, column) is (pr - row, pc - column). Entries with code
                // -2 use rows 0 and 32, which are their own mirrors for 64 padded rows, so only
                // the column has to be reflected.
                if (e.column == -2) fft.array(e.imaginary ? "Imag" : "Real")->m_data[e.row][pc - column] = e.value;
                // The edited spectrum is copied before inverse runs, so the reference does not
                // depend on what inverse leaves in the arrays.
                std::vector<std::complex<double>> spectrum(static_cast<size_t>(pr) * pc);
                for (int i = 0; i < pr; ++i)
                    for (int j = 0; j < pc; ++j)
                        spectrum[static_cast<size_t>(i) * pc + j] = {fft.array("Real")->m_data[i][j],
                                                                     fft.array("Imag")->m_data[i][j]};
                auto back = std::make_shared<Array_Float_2D>(rows, cols);
                fft.inverse(back);
                const double sign = -direction, scale = 1.0 / std::sqrt(double(pr) * pc);
                std::vector<std::complex<double>> rowsDone(static_cast<size_t>(pr) * cols);
                for (int i = 0; i < pr; ++i)
                    for (int l = 0; l < cols; ++l) {
                        std::complex<double> sum = 0.0;
                        for (int j = 0; j < pc; ++j)
                            sum += spectrum[static_cast<size_t>(i) * pc + j] * std::polar(1.0, sign * 2 * kPi * double(j) * l / pc);
                        rowsDone[static_cast<size_t>(i) * cols + l] = sum;
                    }
                for (int k = 0; k < rows; ++k)
                    for (int l = 0; l < cols; ++l) {
                        std::complex<double> sum = 0.0;
                        for (int i = 0; i < pr; ++i)
                            sum += rowsDone[static_cast<size_t>(i) * cols + l] * std::polar(1.0, sign * 2 * kPi * double(i) * k / pr);
                        // Just the real part counts, so an edit may rightly change nothing. The
                        // 0.25 in the imaginary part at (0, 64) is multiplied by factors of 1 and
                        // -1 alone and therefore stays imaginary.
                        ASSERT_NEAR(back->m_data[k][l], scale * sum.real(), 2e-6) << k << " " << l;
                    }
            }
}
