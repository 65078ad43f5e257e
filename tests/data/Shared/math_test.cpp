/*
 * Checks the numerical helpers: a dense matrix solver, a conjugate gradient solver for Toeplitz
 * systems, and line fits for single and many series. Expected values come from small systems
 * solved by hand, or from putting the solution back into the equations. Degenerate input gets as
 * much attention as good input, with the fallback result and the exact message both compared. The
 * fit over many series runs on threads, so its results are compared between worker counts, and a
 * child process with little address space shows what happens when threads cannot start.
 */
#include "data/Shared/math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

using Strings = std::vector<std::string>;
using Complex = std::complex<double>;

std::shared_ptr<Matrix> matrixOf(const std::vector<std::vector<double>>& rows)
{
    // The first row sets the number of columns, so at least one row is needed. A shorter later row
    // leaves zeros, and entries beyond the width are dropped by the guarded set.
    auto m = std::make_shared<Matrix>(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j) m->set(static_cast<int>(i), static_cast<int>(j), rows[i][j]);
    return m;
}

std::shared_ptr<Matrix> column(const std::vector<double>& values)
{
    std::vector<std::vector<double>> rows;
    for (double v : values) rows.push_back({v});
    return matrixOf(rows);
}

}  // namespace

// ---------------------------------------------------------------------------
// Matrix
// ---------------------------------------------------------------------------

// The build's own code generation: some compilers with AVX-512 turned small
// constant double arrays into one broadcast value. Every fixed-coefficient
// table in the program (filters, weights, flags) depends on this.
TEST(BuildCodeGeneration, ConstantDoubleArraysKeepTheirValues)
{
    const std::vector<double> flags{1, 1, 0, 0};
    std::string text;
    for (double d : flags) text += std::to_string(static_cast<int>(d));
    EXPECT_EQ(text, "1100");
    const std::vector<double> weights{0.25, 0.25, 0.5, 0.5, 1.0, 1.0, 2.0, 0.0};
    // The true sum is 0.5 + 1 + 2 + 2 = 5.5. Eight copies of the first weight would give 2, and
    // the flags above would read 1111.
    double sum = 0.0;
    for (double w : weights) sum += w;
    EXPECT_DOUBLE_EQ(sum, 5.5);
}

TEST(Matrix, SizesAndGuardedAccess)
{
    // Each entry holds the two requested sizes and then the two expected ones. Sizes below 1 are
    // raised to 1, so a matrix has at least one element.
    for (const auto& c : std::vector<std::array<int, 4>>{{0, 5, 1, 5}, {-3, 1, 1, 1}, {3, 3, 3, 3}, {2, -1, 2, 1}}) {
        Matrix m(c[0], c[1]);
        EXPECT_EQ(m.rowCount(), c[2]);
        EXPECT_EQ(m.columnCount(), c[3]);
        for (int i = 0; i < m.rowCount(); ++i)
            for (int j = 0; j < m.columnCount(); ++j) EXPECT_EQ(m.get(i, j), 0.0);
    }
    Matrix m(3, 3);
    // Writes outside the matrix are dropped and reads outside it give 0, both without stopping the
    // program.
    m.set(5, 0, 7.0);
    m.set(-1, 0, 7.0);
    EXPECT_EQ(m.get(5, 0), 0.0);
    EXPECT_EQ(m.get(0, -1), 0.0);

    const auto source = matrixOf({{1, 2}, {3, 4}});
    Matrix copy(source);
    EXPECT_EQ(copy.rowCount(), 2);
    EXPECT_EQ(copy.get(1, 0), 3.0);
    Reports reports;
    // The braces are needed, since empty parentheses in their place would make this line declare a
    // function instead of an object.
    Matrix fromNull(std::shared_ptr<Matrix>{});
    EXPECT_EQ(fromNull.rowCount(), 1);
    EXPECT_EQ(fromNull.columnCount(), 1);
    EXPECT_EQ(reports.messages(), Strings{"matrix.isNull()"});
}

TEST(Matrix, SolvesWithRowExchanges)
{
    // A zero first pivot with non-zero entries below it; x = (-1, 1, 3).
    const auto a = matrixOf({{0, 2, 1}, {1, 1, 1}, {2, 1, 3}});
    const auto x = a->solve(column({5, 3, 8}));
    ASSERT_EQ(x->rowCount(), 3);
    ASSERT_EQ(x->columnCount(), 1);
    EXPECT_NEAR(x->get(0, 0), -1.0, 1e-14);
    EXPECT_NEAR(x->get(1, 0), 1.0, 1e-14);
    EXPECT_NEAR(x->get(2, 0), 3.0, 1e-14);
    // The object itself is not changed by the solve.
    EXPECT_EQ(a->get(0, 0), 0.0);
    EXPECT_EQ(a->get(2, 2), 3.0);
    // Pivot limits: 2e-20 is accepted, 9e-21 is singular.
    const auto ok = matrixOf({{2e-20}})->solve(column({1}));
    // The result is 1 / 2e-20 = 5e19. Neighbouring doubles are 8192 apart at that size, so the
    // tolerance of 1e5 allows about a dozen rounding steps.
    EXPECT_EQ(ok->rowCount(), 1);
    EXPECT_NEAR(ok->get(0, 0), 5e19, 1e5);
    Reports reports;
    const auto singular = matrixOf({{9e-21}})->solve(column({1}));
    EXPECT_EQ(singular->get(0, 0), 0.0);
    EXPECT_EQ(reports.messages(), Strings{"Singular matrix"});
}

TEST(Matrix, FailuresGiveOneByOneZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::shared_ptr<Matrix> a;
        std::shared_ptr<Matrix> rhs;
        const char* message;
    };
    // The cases also fix the order of the checks: a null right-hand side comes first, then the
    // square shape, then the rows and columns of the right-hand side. Elimination of the rank 1
    // matrix leaves a second pivot of 4 - 2 * 2 = 0. In the last case the pivot 1e-19 is accepted,
    // but 1e300 / 1e-19 is beyond the range of a double, so the finished solution has to be
    // checked as well.
    const std::vector<Case> cases = {
        {"null right-hand side", matrixOf({{1, 0}, {0, 1}}), nullptr, "rightHandSide.isNull()"},
        {"3 x 2 matrix, looked at first", std::make_shared<Matrix>(3, 2), nullptr, "rightHandSide.isNull()"},
        {"3 x 2 matrix", std::make_shared<Matrix>(3, 2), column({1, 2, 3}), "m_rowCount != m_columnCount"},
        {"right-hand side of 3 rows for 2", matrixOf({{1, 0}, {0, 1}}), column({1, 2, 3}),
         "rightHandSide->rowCount() != m_columnCount"},
        {"right-hand side of 2 columns", matrixOf({{1, 0}, {0, 1}}), matrixOf({{1, 2}, {3, 4}}),
         "rightHandSide->columnCount() != 1"},
        {"rank 1", matrixOf({{1, 2}, {2, 4}}), column({1, 2}), "Singular matrix"},
        {"value that is not a number", matrixOf({{nan, 1}, {1, 1}}), column({1, 2}), "Singular matrix"},
        {"solution out of range", matrixOf({{1e-19}}), column({1e300}), "Singular matrix: solution not finite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        const auto x = c.a->solve(c.rhs);
        EXPECT_EQ(x->rowCount(), 1);
        EXPECT_EQ(x->columnCount(), 1);
        EXPECT_EQ(x->get(0, 0), 0.0);
        EXPECT_EQ(reports.messages(), Strings{c.message});
    }
    // The 3 x 2 case: the shape is refused before the right-hand side is read.
    Reports reports;
    std::make_shared<Matrix>(3, 2)->solve(matrixOf({{1, 2}}));
    EXPECT_EQ(reports.messages(), Strings{"m_rowCount != m_columnCount"});
}

TEST(Matrix, ParabolaFit)
{
    Matrix fit(3, 3);
    // Three different x values fix a parabola exactly, here through (-1, 6), (0.5, 0) and (3, 10).
    // The coefficients come back with the highest power first.
    for (double x : {-1.0, 0.5, 3.0}) fit.quadratic_add(x, 2 * x * x - 3 * x + 1);
    std::shared_ptr<Matrix> c;
    fit.quadratic_solve(c);
    ASSERT_EQ(c->rowCount(), 3);
    EXPECT_NEAR(c->get(0, 0), 2.0, 1e-12);
    EXPECT_NEAR(c->get(1, 0), -3.0, 1e-12);
    EXPECT_NEAR(c->get(2, 0), 1.0, 1e-12);

    Matrix flat(3, 3);
    // With x = 0 throughout, the sums that contain x vanish and just the constant term is left, so
    // the system has rank 1.
    for (double y : {1.0, 2.0, 3.0}) flat.quadratic_add(0.0, y);
    Reports reports;
    flat.quadratic_solve(c);
    EXPECT_EQ(reports.messages(), Strings{"Singular matrix"});
    // c still held the first fit, so zeros show that a failed solve replaces it. Reading rows 1
    // and 2 is allowed even from a 1 x 1 result, because reads outside a matrix give 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->get(i, 0), 0.0);
}

// ---------------------------------------------------------------------------
// ConjugateGradient
// ---------------------------------------------------------------------------

TEST(ConjugateGradient, SolvesHermitianToeplitzSystems)
{
    ConjugateGradient cg;
    // The first argument is the first column of the matrix, here 4 times the identity, so the
    // solution is the right-hand side divided by 4. Powers of two make it exact, which allows
    // EXPECT_EQ.
    cg.complex_hermitian_solution({4, 0, 0}, {8, 4, -4});
    EXPECT_EQ(cg.m_x, (ConjugateGradient::Vector{2, 1, -1}));

    cg.complex_hermitian_solution({Complex(2, 0)}, {Complex(3, -1)});
    ASSERT_EQ(cg.m_x.size(), 1u);
    EXPECT_NEAR(std::abs(cg.m_x[0] - Complex(1.5, -0.5)), 0.0, 1e-15);

    // A complex, diagonally dominant system of 40: T x = b by substitution.
    std::mt19937 generator(9);
    std::uniform_real_distribution<double> value(-1, 1);
    const size_t n = 40;
    ConjugateGradient::Vector c(n), b(n);
    c[0] = 6.0;
    // Dividing by k * k keeps the matrix positive definite, which the method relies on. An
    // off-diagonal entry is at most sqrt(2) / k^2 in size, so those in a row add up to less than
    // 4.7, below the diagonal of 6.
    for (size_t k = 1; k < n; ++k) c[k] = Complex(value(generator), value(generator)) / double(k * k);
    for (auto& v : b) v = Complex(value(generator), value(generator));
    cg.m_column = c;
    cg.m_rightHandSide = b;
    // The arguments are the solver's own members, so the solve must also work when its input is
    // the storage it keeps.
    cg.complex_hermitian_solution(cg.m_column, cg.m_rightHandSide);
    ConjugateGradient::Vector tx(n);
    cg.toeplitz_multiply(c, cg.m_x, tx);
    // The solve stops once |r|^2 < 1e-7 |b|^2.
    double residual = 0, norm = 0;
    for (size_t i = 0; i < n; ++i) {
        residual += std::norm(tx[i] - b[i]);
        norm += std::norm(b[i]);
    }
    // The bound is relative to the right-hand side, like the stop rule. A residual above 0 shows
    // that an iterative answer was accepted and not an exact one.
    EXPECT_LT(residual, 1e-7 * norm);
    EXPECT_GT(residual, 0.0);
}

TEST(ConjugateGradient, BadAndDegenerateSystems)
{
    ConjugateGradient cg;
    cg.complex_hermitian_solution({4, 0, 0}, {8, 4, -4});
    {
        Reports reports;
        cg.complex_hermitian_solution({1, 2}, {1, 2, 3});
        EXPECT_EQ(reports.messages(), Strings{"bad sizes"});
        // Mismatched sizes are refused before anything is changed, so the solution of the previous
        // solve is still there.
        EXPECT_EQ(cg.m_x, (ConjugateGradient::Vector{2, 1, -1}));
    }
    {
        // A zero right-hand side is solved by zero, without a report.
        Reports reports;
        cg.complex_hermitian_solution({4, 1, 0}, {0, 0, 0});
        EXPECT_EQ(cg.m_x, (ConjugateGradient::Vector{0, 0, 0}));
        EXPECT_TRUE(reports.messages().empty());
    }
    {
        // A zero matrix cannot be solved: reported, no values that are not numbers.
        Reports reports;
        // The step length of the method is a quotient whose divisor contains the matrix, and that
        // is 0 here. Without a check the division would fill the solution with infinities or NaNs.
        cg.complex_hermitian_solution({0, 0, 0}, {1, 2, 3});
        EXPECT_EQ(reports.messages(), Strings{"ConjugateGradient: degenerate system"});
        for (const auto& v : cg.m_x) EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    }
    {
        // The internal operations never run past a short vector.
        Reports reports;
        // The size is set by hand because no solve has run on three elements here. The first
        // vector has two, so two sums 1 + 2 * 1 = 3 are written and the third output keeps its 7.
        cg.m_size = 3;
        ConjugateGradient::Vector out(3, Complex(7, 0));
        cg.add_scaled({1, 1}, {1, 1, 1}, 2.0, out);
        EXPECT_EQ(out, (ConjugateGradient::Vector{3, 3, 7}));
        EXPECT_EQ(reports.messages(), Strings{"bad size"});
    }
}

TEST(ConjugateGradient, VerboseLog)
{
    ConjugateGradient cg;
    cg.m_verbose = true;
    testing::internal::CaptureStdout();
    cg.complex_hermitian_solution({4, 0, 0}, {8, 4, -4});
    // The logged 96 is the squared length of the right-hand side, 64 + 16 + 16, which is the
    // residual of a solve that starts from zero.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ConjugateGradient::complex_hermitian_solution  rsold (96,0)\n");
}

// ---------------------------------------------------------------------------
// LineFit and LinearFit
// ---------------------------------------------------------------------------

TEST(LineFit, ClosedForm)
{
    struct Case {
        std::vector<std::pair<double, double>> points;
        double slope, intercept;
    };
    // A single point, or points that share one x, do not determine a slope. Both give slope 0 and
    // intercept 0 and not the mean of y, so a caller cannot tell them from a real flat line at
    // zero.
    const std::vector<Case> cases = {
        {{{3, 4}}, 0, 0},
        {{{0, 1}, {1, 3}, {2, 5}}, 2, 1},
        {{{2, 1}, {2, 3}, {2, 5}}, 0, 0},
        {{{-1, 4}, {1, 0}}, -2, 2},
    };
    for (const auto& c : cases) {
        LineFit fit;
        for (const auto& p : c.points) fit.add(p.first, p.second);
        EXPECT_NEAR(fit.a(), c.slope, 1e-12);
        EXPECT_NEAR(fit.b(), c.intercept, 1e-12);
        fit.reset();
        EXPECT_EQ(fit.a(), 0.0);
    }
    LineFit fit;
    testing::internal::CaptureStdout();
    fit.test();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Three lines; the slopes come out near 0.5, 1 and 5.
    std::istringstream lines(printed);
    std::string line;
    std::vector<double> slopes;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.rfind("LineFit::test() a = ", 0), 0u) << line;
        // The prefix checked above is 20 characters long, so the number starts there. std::stod
        // stops at the first character that is not part of it, which leaves out the text for b.
        slopes.push_back(std::stod(line.substr(20)));
        EXPECT_NE(line.find("    b = "), std::string::npos);
    }
    ASSERT_EQ(slopes.size(), 3u);
    EXPECT_NEAR(slopes[0], 0.5, 0.05);
    EXPECT_NEAR(slopes[1], 1.0, 0.05);
    EXPECT_NEAR(slopes[2], 5.0, 0.05);
}

TEST(LinearFit, WeightedRobustLine)
{
    LinearFit line;
    for (double x : {0.0, 1.0, 2.0, 5.0}) line.add(x, 2 * x + 1, 1.0);
    EXPECT_TRUE(line.compute(1));
    // Here m_a is the intercept and m_b the slope, the reverse of a() and b() in LineFit.
    EXPECT_NEAR(line.m_a, 1.0, 1e-12);
    EXPECT_NEAR(line.m_b, 2.0, 1e-12);
    EXPECT_NEAR(line.m_meanResidual, 0.0, 1e-12);
    // Points exactly on the line keep full weight in later passes.
    EXPECT_TRUE(line.compute(10));
    EXPECT_NEAR(line.m_a, 1.0, 1e-12);
    EXPECT_NEAR(line.m_b, 2.0, 1e-12);
    EXPECT_EQ(line.m_minX, 0.0);
    EXPECT_EQ(line.m_maxX, 5.0);
    EXPECT_EQ(line.m_sumW, 4.0);

    // One outlier: reweighting pulls the fit back towards the line.
    LinearFit robust;
    for (int i = 0; i < 20; ++i) robust.add(i, 0.5 * i - 3, 1.0);
    // The line has the value 2 at x = 10, so this point lies 38 above it. It is close to the
    // middle of the x range and lifts the intercept far more than it tilts the slope, hence the
    // strict tenfold demand on the intercept and the weak one on the slope.
    robust.add(10, 40, 1.0);
    ASSERT_TRUE(robust.compute(1));
    const double oneSlope = robust.m_b, oneIntercept = robust.m_a;
    ASSERT_TRUE(robust.compute(10));
    EXPECT_LT(std::fabs(robust.m_a + 3), std::fabs(oneIntercept + 3) / 10);
    EXPECT_LT(std::fabs(robust.m_b - 0.5), std::fabs(oneSlope - 0.5) + 1e-12);
    EXPECT_LT(robust.m_entries.back()->robustFactor, 0.01);

    // A weight of 0 becomes 1e-10 at the first compute.
    LinearFit zero;
    zero.add(0, 0, 0.0);
    zero.add(1, 1, 1.0);
    zero.compute(1);
    EXPECT_EQ(zero.m_entries[0]->w, 1e-10);
}

TEST(LinearFit, InvalidAndDegenerateFits)
{
    LinearFit narrow;
    // Values set before the fit make it visible that a refused fit leaves them alone. The x values
    // span just 1e-11, too little to determine a slope, so callers have to look at the returned
    // flag and not at the coefficients.
    narrow.m_a = 4;
    narrow.m_b = 5;
    narrow.add(0, 1, 1);
    narrow.add(1e-11, 2, 1);
    EXPECT_FALSE(narrow.compute(3));
    EXPECT_FALSE(narrow.m_valid);
    EXPECT_EQ(narrow.m_a, 4);
    EXPECT_EQ(narrow.m_b, 5);

    LinearFit single;
    single.add(1, 1, 1);
    EXPECT_FALSE(single.prepare());

    // A value that is not a number: reported, not valid, previous a and b kept.
    LinearFit bad;
    bad.add(0, 1, 1);
    bad.add(1, std::numeric_limits<double>::quiet_NaN(), 1);
    bad.add(2, 3, 1);
    Reports reports;
    EXPECT_FALSE(bad.compute(3));
    EXPECT_FALSE(bad.m_valid);
    EXPECT_EQ(bad.m_a, 0.0);
    EXPECT_EQ(bad.m_b, 0.0);
    EXPECT_EQ(reports.messages(), Strings{"LinearFit: degenerate weighted system"});
}

// ---------------------------------------------------------------------------
// LinearFitAB
// ---------------------------------------------------------------------------

namespace {

// A full set of inputs and outputs for the many-series fit, with sample positions in the first
// index of the 2D arrays and series in the second. The outputs start with marks, 7 in pred and -1
// in a and b, so a test can tell an untouched value from a computed zero. The arrays are shared
// pointers so that a test can swap in a wrong or missing one before run.
struct SeriesSet {
    int numX, numY;
    std::shared_ptr<Array_Float_2D> Y, pred;
    std::shared_ptr<Array_Float_1D> valid, X, a, b;
    std::shared_ptr<Array_I32_1D> last;

    SeriesSet(int nx, int ny) : numX(nx), numY(ny)
    {
        Y = std::make_shared<Array_Float_2D>(nx, ny);
        pred = std::make_shared<Array_Float_2D>(nx, ny);
        pred->fill(7.0f);
        valid = std::make_shared<Array_Float_1D>(ny);
        valid->fill(10.0f);
        X = std::make_shared<Array_Float_1D>(nx);
        a = std::make_shared<Array_Float_1D>(ny);
        b = std::make_shared<Array_Float_1D>(ny);
        a->fill(-1.0f);
        b->fill(-1.0f);
        last = std::make_shared<Array_I32_1D>(ny);
        // Holds the index of the last sample to use, not a count, so nx - 1 means all of them and
        // -1 means none.
        last->fill(nx - 1);
        for (int j = 0; j < nx; ++j) X->m_data[j] = 0.5f * j;
        // Series i: y = i + (0.1 i - 1) x, with a small wobble.
        for (int j = 0; j < nx; ++j)
            for (int i = 0; i < ny; ++i)
                Y->m_data[j][i] = i + (0.1f * i - 1.0f) * X->m_data[j] + 0.01f * ((i + j) % 3 - 1);
    }
    void run(LinearFitAB& fit) { fit.compute(numX, numY, Y, pred, valid, last, X, a, b); }
};

}  // namespace

TEST(LinearFitAB, FitsEverySeriesOnWorkers)
{
    SeriesSet s(30, 1000);
    s.valid->m_data[1] = 5.0f;    // skipped: a = b = 0, pred untouched
    s.valid->m_data[2] = 5.5f;    // fitted
    s.last->m_data[3] = -1;       // fitted over no rows: a = b = 0, pred 0
    s.last->m_data[4] = 100000;   // past the rows: fitted over all of them
    s.last->m_data[5] = 9;        // the first ten rows only
    LinearFitAB fit;
    s.run(fit);
    EXPECT_EQ(fit.NumX, 30);
    EXPECT_EQ(fit.NumY, 1000);
    // Series 2 shows that the valid count has to exceed 5, as 5.0 is skipped and 5.5 is fitted.
    // Series 5 is fitted on ten samples, yet its prediction is checked on all 30, so the fitted
    // line is extended beyond the samples used.
    for (int i : {0, 2, 4, 5, 17, 999}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s.a->m_data[i], i, 0.02);
        EXPECT_NEAR(s.b->m_data[i], 0.1 * i - 1, 0.01);
        for (int j = 0; j < 30; ++j)
            ASSERT_FLOAT_EQ(s.pred->m_data[j][i], s.X->m_data[j] * s.b->m_data[i] + s.a->m_data[i]);
    }
    EXPECT_EQ(s.a->m_data[1], 0.0f);
    EXPECT_EQ(s.b->m_data[1], 0.0f);
    EXPECT_EQ(s.pred->m_data[0][1], 7.0f);
    EXPECT_EQ(s.a->m_data[3], 0.0f);
    EXPECT_EQ(s.b->m_data[3], 0.0f);
    EXPECT_EQ(s.pred->m_data[29][3], 0.0f);

    // Any number of workers gives the same answer.
    for (unsigned workers : {1u, 3u}) {
        SeriesSet t(30, 1000);
        t.valid->m_data[1] = 5.0f;
        t.valid->m_data[2] = 5.5f;
        t.last->m_data[3] = -1;
        t.last->m_data[4] = 100000;
        t.last->m_data[5] = 9;
        LinearFitAB few;
        few.m_maxThreads = workers;
        t.run(few);
        for (int i = 0; i < 1000; ++i) {
            // Compared for exact equality on purpose. Float sums depend on the order of the
            // additions, so sharing out the work must not alter the order within a series.
            ASSERT_EQ(t.a->m_data[i], s.a->m_data[i]) << workers << " " << i;
            ASSERT_EQ(t.b->m_data[i], s.b->m_data[i]) << workers << " " << i;
        }
    }
}

TEST(LinearFitAB, BadArraysArePrintedAndNothingIsDone)
{
    struct Case {
        const char* what;
        std::function<void(SeriesSet&)> spoil;
        const char* printed;
    };
    // Sizes are 8 samples by 12 series, and each case replaces one array after the set is built.
    // The texts are compared in full, including their order of sizes. A missing b prints nothing,
    // but the fit must still not start.
    const std::vector<Case> cases = {
        {"pred of another size", [](SeriesSet& s) { s.pred = std::make_shared<Array_Float_2D>(6, 10); },
         "LinearFitAB::compute pred bad  NumX 8 NumY 12 pred->length2() 10 pred->length1() 6\n"},
        {"short valid_count", [](SeriesSet& s) { s.valid = std::make_shared<Array_Float_1D>(11); },
         "LinearFitAB::compute pred valid_count  NumX 8 NumY 12\n"},
        {"short max_index", [](SeriesSet& s) { s.last = std::make_shared<Array_I32_1D>(11); },
         "LinearFitAB::compute pred max_index  max_index->length() 11 NumY 12 NumX 8\n"},
        {"short a", [](SeriesSet& s) { s.a = std::make_shared<Array_Float_1D>(3); },
         "LinearFitAB::compute pred ab  NumX 8 NumY 12\n"},
        {"Y of another size", [](SeriesSet& s) { s.Y = std::make_shared<Array_Float_2D>(8, 11); },
         "LinearFitAB::compute Y bad  NumX 8 NumY 12 Y->length2() 11 Y->length1() 8\n"},
        {"short X", [](SeriesSet& s) { s.X = std::make_shared<Array_Float_1D>(7); },
         "LinearFitAB::compute X bad  X->length() 7 NumX 8\n"},
        {"missing X", [](SeriesSet& s) { s.X = nullptr; }, "LinearFitAB::compute missing array\n"},
        {"missing b", [](SeriesSet& s) { s.b = nullptr; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SeriesSet s(8, 12);
        c.spoil(s);
        LinearFitAB fit;
        testing::internal::CaptureStdout();
        s.run(fit);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // The case with a short a has no 12 elements to look at. In the others the -1 marks must
        // still be there, which shows that the arrays are checked before the first write.
        if (s.a->length >= 12) {
            for (int i = 0; i < 12; ++i) EXPECT_EQ(s.a->m_data[i], -1.0f);
        }
    }
}

TEST(LinearFitAB, SeriesWithValuesThatAreNotNumbersAreReportedOnce)
{
    SeriesSet s(10, 50);
    // One bad sample is enough to spoil a series, so 20 of the 50 fail. They share a single report
    // that carries their count, instead of one report for each series.
    for (int i = 0; i < 20; ++i) s.Y->m_data[4][i] = std::numeric_limits<float>::quiet_NaN();
    LinearFitAB fit;
    Reports reports;
    s.run(fit);
    EXPECT_EQ(reports.messages(), Strings{"LinearFitAB::compute 20 series with a degenerate fit got a = b = 0"});
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(s.a->m_data[i], 0.0f);
        EXPECT_EQ(s.pred->m_data[9][i], 0.0f);
    }
    EXPECT_NEAR(s.a->m_data[30], 30, 0.02);
}

// Threads that cannot start (address space too small for their stacks): the
// failure is reported once and the work is done by the threads there are.
TEST(LinearFitABChild, WorkersThatCannotStart)
{
    // Runs only in the child process, because the memory limit set below holds for the whole
    // process and would disturb the tests after it.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP();
    SeriesSet s(30, 2000);
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t vmKb = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) vmKb = std::stoull(line.substr(7));
    ASSERT_GT(vmKb, 0u);
    // Room for the heap and at most a couple of 8 MiB thread stacks.
    const rlim_t limit = (vmKb + 20 * 1024) * 1024;
    const rlimit rl{limit, limit};
    // Comes after the arrays are built and just before the fit, so that the threads run short of
    // space and not the test's own data.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
    LinearFitAB fit;
    fit.m_maxThreads = 16;
    s.run(fit);
    bool right = true;
    for (int i = 0; i < 2000; ++i) right = right && std::fabs(s.a->m_data[i] - i) < 0.02;
    std::printf("all series fitted: %s\n", right ? "yes" : "no");
}

TEST(LinearFitAB, WorkersThatCannotStart)
{
    // The child is this same program, so without the skip it could start children of its own.
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("LinearFitABChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // A skipped test also ends with exit code 0, so the printed line is what proves that the child
    // ran the fit and got the series right.
    EXPECT_NE(child.output.find("all series fitted: yes"), std::string::npos) << child.output;
    // With few processors there may be too few workers to use up the space, so the failure message
    // is expected only above 3.
    if (std::thread::hardware_concurrency() > 3) {
        EXPECT_NE(child.output.find("LinearFitAB::compute could not start "), std::string::npos) << child.output;
    }
}
