/*
 * Solves small dense linear systems, Hermitian Toeplitz systems and straight-line fits, the last
 * also for many series in parallel. Matrix eliminates on copies of its rows and also accumulates
 * the sums of a quadratic fit; ConjugateGradient iterates in work vectors that it keeps between
 * calls. LineFit needs only running sums, while LinearFit keeps its points because it weights them
 * anew in each pass. LinearFitAB gives each worker thread a LinearFit of its own and drives
 * prepare and pass directly. In LineFit a is the slope and b the intercept; in LinearFit and
 * LinearFitAB it is the other way round.
 */
#include "data/Shared/math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <locale>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/math";

// Diagnostic lines in the stream's default number format, C locale.
class Line {
public:
    Line() { m_text.imbue(std::locale::classic()); }
    ~Line()
    {
        m_text << '\n';
        std::cout << m_text.str() << std::flush;
    }
    template <typename T>
    Line& operator<<(const T& value)
    {
        m_text << value;
        return *this;
    }

private:
    std::ostringstream m_text;
};

// The result of a solve that failed: a single zero, not null. For systems larger than 1 x 1 the
// row count tells it from a solution.
std::shared_ptr<Matrix> failed()
{
    return std::make_shared<Matrix>(1, 1);
}

}  // namespace

// ============================================================================
// Matrix
// ============================================================================

Matrix::Matrix(int rows, int columns) : m_rowCount(rows < 2 ? 1 : rows), m_columnCount(columns < 2 ? 1 : columns)
{
    allocate();
}

Matrix::Matrix(const std::shared_ptr<Matrix>& matrix)
{
    if (!matrix) {
        VELMORA_REPORT("matrix.isNull()");
        allocate();
        return;
    }
    m_rowCount = matrix->m_rowCount;
    m_columnCount = matrix->m_columnCount;
    allocate();
    for (int32_t i = 0; i < m_rowCount; ++i) std::copy(matrix->m_values[i], matrix->m_values[i] + m_columnCount, m_values[i]);
}

Matrix::~Matrix()
{
    for (int32_t i = 0; i < m_rowCount; ++i) delete[] m_values[i];
    delete[] m_values;
}

// The trailing parentheses set the elements to zero, which failed() relies on. The size members
// must be set before the call, and the destructor frees what is allocated here row by row.
void Matrix::allocate()
{
    m_values = new double*[m_rowCount];
    for (int32_t i = 0; i < m_rowCount; ++i) m_values[i] = new double[m_columnCount]();
}

// Gaussian elimination with partial pivoting, then back substitution. It works on copies, so this
// matrix and the right-hand side stay as they are. Example: rows (0, 2) and (1, 1) with right-hand
// side (4, 3) are swapped for the larger pivot; then x1 = 4 / 2 = 2 and x0 = 3 - 2 = 1.
std::shared_ptr<Matrix> Matrix::solve(const std::shared_ptr<Matrix>& rightHandSide) const
{
    if (!rightHandSide) {
        VELMORA_REPORT("rightHandSide.isNull()");
        return failed();
    }
    if (m_rowCount != m_columnCount) {
        VELMORA_REPORT("m_rowCount != m_columnCount");
        return failed();
    }
    if (rightHandSide->rowCount() != m_columnCount) {
        VELMORA_REPORT("rightHandSide->rowCount() != m_columnCount");
        return failed();
    }
    if (rightHandSide->columnCount() != 1) {
        VELMORA_REPORT("rightHandSide->columnCount() != 1");
        return failed();
    }
    const int32_t n = m_rowCount;
    std::vector<std::vector<double>> rows(n);
    // Row pointers, so that exchanging two rows swaps pointers and moves no elements.
    std::vector<double*> A(n);
    std::vector<double> y(n);
    for (int32_t i = 0; i < n; ++i) {
        rows[i].assign(m_values[i], m_values[i] + n);
        A[i] = rows[i].data();
        y[i] = rightHandSide->m_values[i][0];
    }
    for (int32_t p = 0; p < n; ++p) {
        int32_t best = p;
        double bestValue = std::fabs(A[p][p]);
        for (int32_t r = p + 1; r < n; ++r)
            if (std::fabs(A[r][p]) > bestValue) {
                bestValue = std::fabs(A[r][p]);
                best = r;
            }
        std::swap(A[p], A[best]);
        // The right-hand side must follow each row exchange, or its values would belong to other
        // equations.
        std::swap(y[p], y[best]);
        // Written so that a pivot that is not a number counts as singular.
        if (!(std::fabs(A[p][p]) >= 1e-20)) {
            VELMORA_REPORT("Singular matrix");
            return failed();
        }
        for (int32_t i = p + 1; i < n; ++i) y[i] = y[i] - y[p] * A[i][p] / A[p][p];
        for (int32_t i = p + 1; i < n; ++i) {
            const double f = A[i][p] / A[p][p];
            // Starts at p + 1: the elements below the pivot are not cleared, since back
            // substitution reads only the diagonal and what lies right of it.
            for (int32_t j = p + 1; j < n; ++j) A[i][j] = A[i][j] - f * A[p][j];
        }
    }
    auto x = std::make_shared<Matrix>(n, 1);
    // From the last unknown up, because each row needs the unknowns behind it.
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int32_t k = i + 1; k < n; ++k) s -= A[i][k] * x->m_values[k][0];
        x->m_values[i][0] = s / A[i][i];
        // A pivot just above the limit can still overflow the quotient, so each unknown is checked
        // as it is found.
        if (!std::isfinite(x->m_values[i][0])) {
            VELMORA_REPORT("Singular matrix: solution not finite");
            return failed();
        }
    }
    return x;
}

// Adds one point to the sums of a least-squares parabola. The order in m_sums is n, y, xy, xxy,
// x^4, x^3, x^2, x, and quadratic_solve unpacks it by the same positions.
void Matrix::quadratic_add(double x, double y)
{
    const double xx = x * x;
    m_sums[0] += 1.0;
    m_sums[1] += y;
    m_sums[2] += x * y;
    m_sums[3] += xx * y;
    m_sums[4] += xx * xx;
    m_sums[5] += xx * x;
    m_sums[6] += xx;
    m_sums[7] += x;
}

// Fills this matrix with the normal equations and solves them; it must be 3 x 3, or solve rejects
// the system. The result holds the factors of x^2, x and 1 in that order: the points (0, 1), (1,
// 2), (2, 5) give rows (17, 9, 5), (9, 5, 3), (5, 3, 3), right-hand side (22, 12, 8) and the
// result (1, 0, 1). The sums are kept, so more points can be added and solved again.
void Matrix::quadratic_solve(std::shared_ptr<Matrix>& out)
{
    const double n = m_sums[0], sy = m_sums[1], sxy = m_sums[2], sxxy = m_sums[3];
    const double s4 = m_sums[4], s3 = m_sums[5], s2 = m_sums[6], s1 = m_sums[7];
    const double rows[3][3] = {{s4, s3, s2}, {s3, s2, s1}, {s2, s1, n}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) set(i, j, rows[i][j]);
    auto rhs = std::make_shared<Matrix>(3, 1);
    rhs->set(0, 0, sxxy);
    rhs->set(1, 0, sxy);
    rhs->set(2, 0, sy);
    out = solve(rhs);
}

// ============================================================================
// ConjugateGradient
// ============================================================================

ConjugateGradient::ConjugateGradient() = default;
ConjugateGradient::~ConjugateGradient() = default;

// Only reports; the helpers below go on over the shortest length whatever it returns. m_size must
// therefore be set before any of them runs.
bool ConjugateGradient::sizes_ok(std::initializer_list<const Vector*> vectors)
{
    bool ok = true;
    for (const Vector* v : vectors) ok = ok && v->size() == m_size;
    if (!ok) VELMORA_REPORT("bad size");
    return ok;
}

// Multiplies by the matrix whose first column is c, without building it: element (i, j) is c[i -
// j] on and below the diagonal and conj(c[j - i]) above. Row 1 of 3 gives c[1] v[0] + c[0] v[1] +
// conj(c[1]) v[2]. out must not be v, whose elements the later rows still read. The cost grows
// with the square of n.
void ConjugateGradient::toeplitz_multiply(const Vector& c, const Vector& v, Vector& out)
{
    sizes_ok({&c, &v, &out});
    // Over the elements all three have, so a short vector is never overrun.
    const size_t n = std::min({static_cast<size_t>(m_size), c.size(), v.size(), out.size()});
    for (size_t i = 0; i < n; ++i) {
        Complex s(0.0, 0.0);
        for (size_t j = 0; j <= i; ++j) s += c[i - j] * v[j];
        for (size_t j = i + 1; j < n; ++j) s += std::conj(c[j - i]) * v[j];
        out[i] = s;
    }
}

// The first argument is conjugated, so dot(u, u) is the squared length of u, with no imaginary
// part for finite values.
ConjugateGradient::Complex ConjugateGradient::dot(const Vector& u, const Vector& v)
{
    sizes_ok({&u, &v});
    const size_t n = std::min({static_cast<size_t>(m_size), u.size(), v.size()});
    Complex s(0.0, 0.0);
    for (size_t i = 0; i < n; ++i) s += std::conj(u[i]) * v[i];
    return s;
}

void ConjugateGradient::add_scaled(const Vector& u, const Vector& v, Complex s, Vector& out)
{
    sizes_ok({&u, &v, &out});
    const size_t n = std::min({static_cast<size_t>(m_size), u.size(), v.size(), out.size()});
    for (size_t i = 0; i < n; ++i) out[i] = u[i] + s * v[i];
}

// The destination comes first and is not resized; it must have its length already.
void ConjugateGradient::copy(Vector& destination, const Vector& source)
{
    sizes_ok({&destination, &source});
    const size_t n = std::min({static_cast<size_t>(m_size), destination.size(), source.size()});
    std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n), destination.begin());
}

// Zeroes the vector only when the length changes; at the same length the old values stay.
void ConjugateGradient::resize(Vector& vector, uint64_t n)
{
    if (vector.size() == n) return;
    vector.assign(n, Complex(0.0, 0.0));
}

// Conjugate gradients for a Hermitian Toeplitz matrix given by its first column c; the solution is
// left in m_x. Convergence relies on the matrix being positive definite. When sizes differ, m_x
// and m_size stay as they were.
void ConjugateGradient::complex_hermitian_solution(const Vector& c, const Vector& b)
{
    if (c.size() != b.size()) {
        VELMORA_REPORT("bad sizes");
        return;
    }
    m_size = b.size();
    for (Vector* v : {&m_Ap, &m_Ax, &m_x, &m_xNext, &m_p, &m_pNext, &m_r, &m_rNext}) resize(*v, m_size);
    // Needed because resize keeps the values of an earlier solve of the same length. With x = 0
    // the first residual is b itself, so no product is needed to start.
    std::fill(m_x.begin(), m_x.end(), Complex(0.0, 0.0));
    copy(m_r, b);
    copy(m_p, m_r);
    Complex rsold = dot(m_r, m_r);
    if (m_verbose) Line() << "ConjugateGradient::complex_hermitian_solution " << " rsold " << rsold;
    const double rs0 = std::hypot(rsold.real(), rsold.imag());
    // A zero right-hand side: x = 0 solves the system.
    if (rs0 == 0.0) return;
    if (!std::isfinite(rs0)) {
        VELMORA_REPORT("ConjugateGradient: right-hand side not finite");
        return;
    }
    const uint64_t n = m_size;
    // In exact arithmetic n steps reach the solution. If rounding prevents that, the loop ends
    // with the last iterate in m_x and no report.
    for (uint64_t k = 0; k < n; ++k) {
        toeplitz_multiply(c, m_p, m_Ap);
        const Complex pAp = dot(m_p, m_Ap);
        const Complex alpha = rsold / pAp;
        // Catches a zero pAp, where the division gives no finite step; m_x keeps the last accepted
        // iterate.
        if (!std::isfinite(alpha.real()) || !std::isfinite(alpha.imag())) {
            VELMORA_REPORT("ConjugateGradient: degenerate system");
            return;
        }
        add_scaled(m_x, m_p, alpha, m_xNext);
        add_scaled(m_r, m_Ap, -alpha, m_rNext);
        const Complex rsnew = dot(m_rNext, m_rNext);
        if (!std::isfinite(rsnew.real()) || !std::isfinite(rsnew.imag())) {
            VELMORA_REPORT("ConjugateGradient: degenerate system");
            return;
        }
        // Compares squared lengths: 1e-7 means that the residual has shrunk to about 3.2e-4 of the
        // length of b.
        if (std::abs(rsnew) / rs0 < 1e-7) {
            copy(m_x, m_xNext);
            return;
        }
        // Needs the old rsold, which is replaced only at the end of the step.
        const Complex beta = rsnew / rsold;
        add_scaled(m_rNext, m_p, beta, m_pNext);
        if (m_verbose) {
            // A second full product per step, made only for the output. m_x is not yet advanced
            // here, so "diff" belongs to the iterate before this step and "rsnew" to the one after
            // it.
            toeplitz_multiply(c, m_x, m_Ax);
            Vector d(n);
            add_scaled(b, m_Ax, Complex(-1.0, 0.0), d);
            Line() << "complex_hermitian_solution " << " iter " << k << " alpha " << std::abs(alpha) << " direction "
                   << std::abs(dot(m_p, m_p)) << " diff " << std::abs(dot(d, d)) << " rsnew " << rsnew << " average "
                   << std::abs(rsnew) / static_cast<double>(n);
        }
        copy(m_p, m_pNext);
        copy(m_x, m_xNext);
        copy(m_r, m_rNext);
        rsold = rsnew;
    }
}

// ============================================================================
// LineFit
// ============================================================================

void LineFit::reset()
{
    m_n = m_sumX = m_sumXX = m_sumXY = m_sumY = 0.0;
}

void LineFit::add(double x, double y)
{
    m_n += 1.0;
    m_sumX += x;
    m_sumXX += x * x;
    m_sumY += y;
    m_sumXY += x * y;
}

// The slope, from the sums alone. For (0, 1) and (2, 5), d = 4 - 8 = -4 and the slope is (12 - 20)
// / -4 = 2.
double LineFit::a() const
{
    // The count is a double; 1.5 separates one point from two. Too few points give 0, as does a
    // single abscissa, for which d vanishes.
    if (m_n < 1.5) return 0.0;
    const double d = m_sumX * m_sumX - m_n * m_sumXX;
    if (std::fabs(d) < 1e-20) return 0.0;
    return (m_sumX * m_sumY - m_n * m_sumXY) / d;
}

// The intercept, with the same d and the same limits as a(). The two points above give (20 - 24) /
// -4 = 1.
double LineFit::b() const
{
    if (m_n < 1.5) return 0.0;
    const double d = m_sumX * m_sumX - m_n * m_sumXX;
    if (std::fabs(d) < 1e-20) return 0.0;
    return (m_sumX * m_sumXY - m_sumXX * m_sumY) / d;
}

// Prints fits of noisy lines for comparison by eye with the slopes and intercepts below; it checks
// nothing itself. It discards the sums gathered so far and leaves those of the last line.
void LineFit::test()
{
    static std::mt19937 generator{std::random_device{}()};
    const double slopes[3] = {0.5, 1.0, 5.0};
    const double intercepts[3] = {0.0, 10.0, 10.0};
    for (int f = 0; f < 3; ++f) {
        reset();
        for (int k = 0; k < 10001; ++k) {
            const uint32_t r1 = generator();
            const uint32_t r2 = generator();
            // The shift keeps ten bits, 0 to 1023, so x lies in [-50, 50) and the noise in [-5,
            // 5).
            const double x = (static_cast<double>(r1 >> 22) / 1024.0 - 0.5) * 100.0;
            const double noise = (static_cast<double>(r2 >> 22) / 1024.0 - 0.5) * 10.0;
            add(x, noise + slopes[f] * x + intercepts[f]);
        }
        Line() << "LineFit::test() a = " << a() << "    b = " << b();
    }
}

// ============================================================================
// LinearFit
// ============================================================================

void LinearFit::add(double x, double y, double w)
{
    auto e = std::make_shared<LinearFitEntry>();
    e->x = x;
    e->y = y;
    e->w = w;
    e->effectiveWeight = w;
    m_entries.push_back(std::move(e));
    m_minX = std::min(m_minX, x);
    m_maxX = std::max(m_maxX, x);
    m_minY = std::min(m_minY, y);
    m_maxY = std::max(m_maxY, y);
    m_minW = std::min(m_minW, w);
    m_maxW = std::max(m_maxW, w);
    m_sumW += w;
}

// Must succeed before pass is called. It takes the range from the entries and not from m_minX and
// m_maxX, since LinearFitAB fills m_entries without add.
bool LinearFit::prepare()
{
    m_valid = false;
    if (m_entries.size() < 2) return false;
    double lo = m_entries[0]->x, hi = lo;
    for (const auto& e : m_entries) {
        // Raised in the entry itself, so that no zero or negative weight reaches the sums.
        if (e->w < 1e-10) e->w = 1e-10;
        lo = std::min(lo, e->x);
        hi = std::max(hi, e->x);
    }
    m_valid = (hi - lo) > 1e-10;
    return m_valid;
}

// One weighted least-squares fit of y = b x + a, followed by new robust factors for the next pass.
// The first pass must have reweight false, which ignores factors left from earlier use. On failure
// m_a and m_b are unchanged.
bool LinearFit::pass(bool reweight, double factor)
{
    double S = 0.0, Sx = 0.0, Sy = 0.0, Sxx = 0.0, Sxy = 0.0;
    for (const auto& e : m_entries) {
        if (!reweight) e->robustFactor = 1.0;
        e->residual = 0.0;
        e->effectiveWeight = reweight ? e->robustFactor * e->w : e->w;
        const double w = e->effectiveWeight;
        S += w;
        Sx += w * e->x;
        Sy += w * e->y;
        Sxx += w * e->x * e->x;
        Sxy += w * e->x * e->y;
    }
    const double D = Sxx * S - Sx * Sx;
    const double b = (Sxy * S - Sy * Sx) / D;
    const double a = (Sxx * Sy - Sxy * Sx) / D;
    // D is positive for distinct abscissae and positive weights; a value at
    // or below 0 is rounding on a degenerate system.
    if (!(D > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return false;
    m_a = a;
    m_b = b;
    double sum = 0.0;
    for (const auto& e : m_entries) {
        e->residual = std::fabs(b * e->x + a - e->y);
        sum += e->residual;
    }
    m_meanResidual = sum / static_cast<double>(m_entries.size());
    // A smaller factor judges outliers more strictly: with mean residual 2 and factor 0.5 the
    // scale is 1, and a point 3 off the line keeps 1 / (9 + 1) of its weight.
    m_scale = m_meanResidual * factor;
    for (const auto& e : m_entries) {
        // A zero scale means every point lies on the line: all keep full weight.
        const double u = m_scale > 0.0 ? e->residual / m_scale : 0.0;
        e->robustFactor = 1.0 / (u * u + 1.0);
        e->effectiveWeight = e->robustFactor * e->w;
    }
    return true;
}

// The factors run 1, 1/2, 1/3 and so on, so each pass narrows the scale relative to the mean
// residual. With passes at 0 or below nothing is fitted, and the result tells only whether the
// points could be. A failed pass restores the line held before the call.
bool LinearFit::compute(int passes)
{
    const double a0 = m_a, b0 = m_b;
    if (!prepare()) return false;
    for (int i = 0; i < passes; ++i)
        if (!pass(i > 0, 1.0 / (i + 1))) {
            VELMORA_REPORT("LinearFit: degenerate weighted system");
            m_valid = false;
            m_a = a0;
            m_b = b0;
            return false;
        }
    return m_valid;
}

// ============================================================================
// LinearFitAB
// ============================================================================

LinearFitAB::LinearFitAB() = default;

// Fits each series i over the rows j of Y[j][i] and writes the line to a[i], b[i] and the column
// pred[j][i]. All sizes are checked before a and b are cleared, so a rejected call leaves the
// arrays untouched.
void LinearFitAB::compute(int numX, int numY, const std::shared_ptr<Array_Float_2D>& Y,
                          const std::shared_ptr<Array_Float_2D>& pred, const std::shared_ptr<Array_Float_1D>& valid_count,
                          const std::shared_ptr<Array_I32_1D>& max_index, const std::shared_ptr<Array_Float_1D>& X,
                          const std::shared_ptr<Array_Float_1D>& a, const std::shared_ptr<Array_Float_1D>& b)
{
    if (!b) return;
    NumX = numX;
    NumY = numY;
    if (!Y || !pred || !valid_count || !max_index || !X || !a) {
        Line() << "LinearFitAB::compute missing array";
        return;
    }
    // A negative size would turn into a huge unsigned one, hence the limit at 0.
    const auto ny = static_cast<uint64_t>(std::max(NumY, 0));
    const auto nx = static_cast<uint64_t>(std::max(NumX, 0));
    if (pred->length1 != NumX || pred->length2 != NumY) {
        Line() << "LinearFitAB::compute pred bad " << " NumX " << NumX << " NumY " << NumY << " pred->length2() "
               << pred->length2 << " pred->length1() " << pred->length1;
        return;
    }
    if (valid_count->length < ny) {
        Line() << "LinearFitAB::compute pred valid_count " << " NumX " << NumX << " NumY " << NumY;
        return;
    }
    if (max_index->length < ny) {
        Line() << "LinearFitAB::compute pred max_index " << " max_index->length() " << max_index->length << " NumY "
               << NumY << " NumX " << NumX;
        return;
    }
    if (a->length < ny || b->length < ny) {
        Line() << "LinearFitAB::compute pred ab " << " NumX " << NumX << " NumY " << NumY;
        return;
    }
    if (Y->length1 != NumX || Y->length2 != NumY) {
        Line() << "LinearFitAB::compute Y bad " << " NumX " << NumX << " NumY " << NumY << " Y->length2() "
               << Y->length2 << " Y->length1() " << Y->length1;
        return;
    }
    if (X->length < nx) {
        Line() << "LinearFitAB::compute X bad " << " X->length() " << X->length << " NumX " << NumX;
        return;
    }
    a->fill(0.0f);
    b->fill(0.0f);

    float* const* y = Y->m_data;
    float* const* p = pred->m_data;
    const float* xs = X->m_data;
    const float* count = valid_count->m_data;
    const int32_t* last = max_index->m_data;
    float* outA = a->m_data;
    float* outB = b->m_data;
    const int32_t numRows = NumX;
    const int32_t numSeries = NumY;

    // Series are handed out in small chunks, so any number of workers covers
    // them all.
    constexpr int32_t kChunk = 8;
    std::atomic<int32_t> next{0};
    std::atomic<int64_t> degenerate{0};
    // Run by all workers at once. No lock is needed for the output, because fetch_add gives each
    // chunk to one worker and a series writes only its own elements. With 20 series the chunks
    // start at 0, 8 and 16; a worker that draws 24 stops.
    auto work = [&] {
        LinearFit fit;
        std::vector<std::shared_ptr<LinearFitEntry>> pool;
        for (;;) {
            const int32_t first = next.fetch_add(kChunk);
            if (first >= numSeries) break;
            for (int32_t i = first; i < std::min(first + kChunk, numSeries); ++i) {
                // Skips counts that are not a number too. A skipped series has a = b = 0, and its
                // column of pred is not written.
                if (!(count[i] > 5.0f)) continue;
                fit.m_a = 0.0;
                fit.m_b = 0.0;
                // max_index is the last row to use, inclusive: 9 with 8 rows gives min(9, 7) + 1 =
                // 8.
                const int32_t rows = std::min(last[i], numRows - 1) + 1;  // 0 when max_index < 0
                const size_t used = static_cast<size_t>(std::max(rows, 0));
                // The entry objects are kept from series to series.
                while (pool.size() < used) pool.push_back(std::make_shared<LinearFitEntry>());
                // Only the first entries of the pool take part; those beyond may hold values of a
                // longer series.
                fit.m_entries.assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(used));
                for (size_t j = 0; j < used; ++j) {
                    LinearFitEntry& e = *pool[j];
                    e.x = xs[j];
                    e.y = y[j][i];
                    // Later rows weigh more: the first counts 1, the tenth 10.
                    e.w = static_cast<double>(j + 1);
                    e.effectiveWeight = e.w;
                }
                if (fit.prepare()) {
                    // The same three passes as LinearFit::compute(3), which would report each
                    // failed series separately; here they are counted and reported once.
                    const bool ok = fit.pass(false, 1.0) && fit.pass(true, 0.5) && fit.pass(true, 1.0 / 3.0);
                    if (!ok) {
                        // An earlier pass may have stored a line already.
                        fit.m_a = 0.0;
                        fit.m_b = 0.0;
                        degenerate.fetch_add(1);
                    }
                }
                outA[i] = static_cast<float>(fit.m_a);
                outB[i] = static_cast<float>(fit.m_b);
                // Covers all rows, also those behind max_index, where the line is extrapolated. It
                // uses the rounded floats, so pred agrees with the stored a and b.
                for (int32_t j = 0; j < numRows; ++j) p[j][i] = xs[j] * outB[i] + outA[i];
            }
        }
    };

    const unsigned workers = worker_thread_count(std::max(1u, m_maxThreads));
    std::vector<std::thread> threads;
    unsigned notStarted = 0;
    // The calling thread is one of the workers.
    for (unsigned t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // A thread that does not start loses no work, as the others draw its chunks.
            ++notStarted;
        }
    }
    if (notStarted)
        VELMORA_REPORT("LinearFitAB::compute could not start " + std::to_string(notStarted) + " of " +
                       std::to_string(workers - 1) + " worker threads; going on with fewer");
    work();
    // The workers hold references to locals of this call, so all must end before it returns; the
    // degenerate count is final only then.
    for (auto& t : threads) t.join();
    // The values were written through raw pointers, so the arrays are flagged here by hand.
    pred->minmax_stale = true;
    a->minmax_stale = true;
    b->minmax_stale = true;
    if (degenerate.load())
        VELMORA_REPORT("LinearFitAB::compute " + std::to_string(degenerate.load()) +
                       " series with a degenerate fit got a = b = 0");
}

}  // namespace Tarnwick
