#pragma once

#include <complex>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;

// ============================================================================
// Dense matrix of doubles with a direct solver for one right-hand side and
// the running sums of a least-squares parabola.
// ============================================================================
class Matrix {
public:
    // A count below 2 becomes 1; all values 0.
    Matrix(int rows, int columns);
    // Copies the size and values of another matrix (sums start at 0); a null
    // pointer is reported and gives a 1 x 1 zero matrix.
    explicit Matrix(const std::shared_ptr<Matrix>& matrix);
    virtual ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int32_t rowCount() const { return m_rowCount; }
    int32_t columnCount() const { return m_columnCount; }

    // Guarded access without report: outside the matrix a read gives 0 and a
    // write does nothing.
    double get(int row, int column) const
    {
        if (static_cast<uint32_t>(row) < static_cast<uint32_t>(m_rowCount) &&
            static_cast<uint32_t>(column) < static_cast<uint32_t>(m_columnCount))
            return m_values[row][column];
        return 0.0;
    }
    void set(int row, int column, double value)
    {
        if (static_cast<uint32_t>(row) < static_cast<uint32_t>(m_rowCount) &&
            static_cast<uint32_t>(column) < static_cast<uint32_t>(m_columnCount))
            m_values[row][column] = value;
    }

    // Gaussian elimination with partial pivoting of this square matrix
    // against a single-column right-hand side; the solution column, or a new
    // 1 x 1 zero matrix after a reported failure (bad shapes, a pivot below
    // 1e-20 or not a number, a solution that is not finite). The object is
    // not changed.
    std::shared_ptr<Matrix> solve(const std::shared_ptr<Matrix>& rightHandSide) const;

    // Adds a point to the parabola sums.
    void quadratic_add(double x, double y);
    // Solves y = c2 x^2 + c1 x + c0 (out: 3 x 1 of c2, c1, c0, or the 1 x 1
    // failure result). The object must be 3 x 3: the normal equations are
    // written into its values.
    void quadratic_solve(std::shared_ptr<Matrix>& out);

private:
    int32_t m_rowCount = 1;
    int32_t m_columnCount = 1;
    double** m_values = nullptr;
    // n, sum y, sum xy, sum x^2 y, sum x^4, sum x^3, sum x^2, sum x
    double m_sums[8] = {};

    void allocate();
};

// ============================================================================
// Conjugate gradients for a complex Hermitian Toeplitz system given by its
// first column c: T(i, j) = c[i - j] for i >= j, conj(c[j - i]) otherwise.
// ============================================================================
class ConjugateGradient {
public:
    using Complex = std::complex<double>;
    using Vector = std::vector<Complex>;

    ConjugateGradient();
    virtual ~ConjugateGradient();

    // Solves T x = b; the solution stays in m_x. Lengths that differ are
    // reported ("bad sizes") and change nothing. A zero right-hand side gives
    // x = 0; a breakdown (a search direction with p'Tp zero or not finite) is
    // reported and leaves the last finite iterate.
    void complex_hermitian_solution(const Vector& c, const Vector& b);

    // out = T v
    void toeplitz_multiply(const Vector& c, const Vector& v, Vector& out);
    // sum conj(u[i]) v[i]
    Complex dot(const Vector& u, const Vector& v);
    // out = u + s v
    void add_scaled(const Vector& u, const Vector& v, Complex s, Vector& out);
    void copy(Vector& destination, const Vector& source);
    // Refilled with n zeros when the length differs.
    void resize(Vector& vector, uint64_t n);

    bool m_verbose = false;
    uint64_t m_size = 0;
    Vector m_Ap;
    Vector m_Ax;
    Vector m_x;
    Vector m_xNext;
    Vector m_p;
    Vector m_pNext;
    Vector m_r;
    Vector m_rNext;
    Vector m_column;
    Vector m_rightHandSide;

private:
    bool sizes_ok(std::initializer_list<const Vector*> vectors);
};

// ============================================================================
// Line fits.
// ============================================================================

// Unweighted straight line from five running sums; a() is the slope and b()
// the intercept.
class LineFit {
public:
    LineFit() = default;

    void reset();
    void add(double x, double y);
    double a() const;
    double b() const;
    // Prints three fits of noisy lines (slopes 0.5, 1 and 5).
    void test();

    double m_n = 0.0;
    double m_sumX = 0.0;
    double m_sumXX = 0.0;
    double m_sumXY = 0.0;
    double m_sumY = 0.0;
};

struct LinearFitEntry {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double effectiveWeight = 0.0;
    double residual = 0.0;
    double robustFactor = 1.0;
};

// Weighted straight line y = a + b x, made robust by iterative reweighting.
class LinearFit {
public:
    LinearFit() = default;

    void add(double x, double y, double w);
    // Valid when there are two entries or more and an x range above 1e-10;
    // raises weights below 1e-10 to 1e-10.
    bool prepare();
    // prepare, then the passes (reweighted from the second on, factor
    // 1/(i + 1)). A degenerate pass is reported; the fit is then not valid and
    // keeps the a and b it had before.
    bool compute(int passes);
    // One weighted least-squares pass; false (a, b unchanged) when the
    // weighted system is degenerate or its solution is not finite.
    bool pass(bool reweight, double factor);

    std::vector<std::shared_ptr<LinearFitEntry>> m_entries;
    double m_minX = 1e30;
    double m_maxX = -1e30;
    double m_minY = 1e30;
    double m_maxY = -1e30;
    double m_minW = 1e30;
    double m_maxW = -1e30;
    double m_sumW = 0.0;
    bool m_valid = false;
    double m_a = 0.0;
    double m_b = 0.0;
    double m_meanResidual = 0.0;
    double m_scale = 1.0;
};

// Many robust line fits y = a + b x at once, one per series, on worker
// threads.
class LinearFitAB {
public:
    LinearFitAB();

    // Y and pred: [row j][series i], NumX rows by NumY series; valid_count
    // and max_index: NumY values; X: NumX abscissae; a, b: NumY outputs.
    // Series with valid_count > 5 are fitted over rows 0 .. max_index[i]
    // (limited to the NumX rows) with weights j + 1 and three passes; pred
    // receives the fitted line. A bad array is printed and nothing is done.
    void compute(int NumX, int NumY, const std::shared_ptr<Array_Float_2D>& Y,
                 const std::shared_ptr<Array_Float_2D>& pred, const std::shared_ptr<Array_Float_1D>& valid_count,
                 const std::shared_ptr<Array_I32_1D>& max_index, const std::shared_ptr<Array_Float_1D>& X,
                 const std::shared_ptr<Array_Float_1D>& a, const std::shared_ptr<Array_Float_1D>& b);

    int32_t NumX = 0;
    int32_t NumY = 0;
    // Most worker threads to start (at least 1).
    unsigned m_maxThreads = 32;
};

}  // namespace Tarnwick
