/*
 * Solves symmetric Toeplitz systems, each given by the first row r of its matrix, and compares the
 * solution written into x with known answers. A caller passes r, the right side g and an x that
 * already has its length, then reads maxError() and maxG() from the same object. Refused arguments
 * leave x as it was, while a system that cannot be solved sets it to 0; both send a message that
 * Reports collects.
 */
#include "data/Shared/toeplitz.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/arraysupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::doubles;

namespace {

using Strings = std::vector<std::string>;

}  // namespace

TEST(Toeplitz, SolvesTheExampleSystems)
{
    struct Case {
        std::vector<double> r, g, x;
    };
    // The matrix of the last case has the rows (4, 2, 1), (2, 4, 2) and (1, 2, 4), so x = (1, 1,
    // 1) gives g = (7, 8, 7).
    const std::vector<Case> cases = {
        {{4}, {6}, {1.5}},
        {{2, 1}, {3, 3}, {1, 1}},
        {{1, 0, 0, 0}, {3, -1, 2, 5}, {3, -1, 2, 5}},
        {{4, 2, 1}, {7, 8, 7}, {1, 1, 1}},
    };
    Toeplitz toeplitz;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r.size());
        // x starts at 9, which is in none of the solutions, so an element the solver skipped would
        // show.
        const auto r = doubles(c.r), g = doubles(c.g), x = doubles(std::vector<double>(c.r.size(), 9.0));
        toeplitz.levinson_real(r, g, x, true, false);
        ASSERT_EQ(x->length, c.x.size());
        for (size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(x->m_data[i], c.x[i], 1e-14) << i;
        EXPECT_LT(toeplitz.maxError(), 1e-14);
        EXPECT_EQ(cells(*r), c.r);  // inputs not changed
        EXPECT_EQ(cells(*g), c.g);
    }
}

TEST(Toeplitz, ResidualCheckAndPrint)
{
    Toeplitz toeplitz;
    const auto x = doubles({0, 0});
    testing::internal::CaptureStdout();
    toeplitz.levinson_real(doubles({2, 1}), doubles({3, 3}), x, true, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Toeplitz::levinson_real  n 2 maxError 0 maxG 3 percentError 0\n");

    // A larger positive definite system (autocorrelation of an AR(1) process).
    const int n = 200;
    std::vector<double> r(n), g(n);
    for (int k = 0; k < n; ++k) {
        r[k] = std::pow(0.9, k);
        g[k] = std::sin(0.1 * k) + 1;
    }
    const auto big = doubles(std::vector<double>(n, 0.0));
    toeplitz.levinson_real(doubles(r), doubles(g), big, true, false);
    EXPECT_LT(toeplitz.maxError() / toeplitz.maxG(), 1e-12);
}

TEST(Toeplitz, RefusedAndSingularSystems)
{
    Toeplitz toeplitz;
    {
        Reports reports;
        const auto x = doubles(std::vector<double>(49, 3.0));
        toeplitz.levinson_real(doubles(std::vector<double>(50, 1.0)), doubles(std::vector<double>(49, 1.0)), x, false,
                               false);
        // g and x differ in length here too, so the message shows that null is tested before the
        // lengths.
        toeplitz.levinson_real(nullptr, doubles({1, 2}), x, false, false);
        EXPECT_EQ(reports.messages(), (Strings{"invalid array lengths", "invalid arrays"}));
        EXPECT_EQ(cells(*x), std::vector<double>(49, 3.0));
    }
    struct Case {
        const char* what;
        std::vector<double> r;
        const char* message;
    };
    // {1, 1, 1} makes all rows equal, so the second pivot is 1 - 1 = 0. In the last case the
    // diagonal is good and the NaN comes in later; a plain comparison with 0 would let it through.
    const std::vector<Case> cases = {
        {"zero diagonal (dead trace)", {0, 0, 0}, "Does not handle case where diagonal is zero"},
        {"singular", {1, 1, 1}, "Singular Toeplitz system"},
        {"not a number", {1, std::nan(""), 0}, "Singular Toeplitz system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        const auto x = doubles({5, 5, 5});
        toeplitz.levinson_real(doubles(c.r), doubles({1, 2, 3}), x, true, false);
        EXPECT_EQ(cells(*x), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(reports.messages(), Strings{c.message});
    }
}

TEST(Toeplitz, PredictionFilterFollowsTheSize)
{
    Toeplitz toeplitz;
    auto solve = [&](int n) {
        std::vector<double> r(n, 0.0);
        r[0] = 2;
        r[1] = 0.5;
        toeplitz.levinson_real(doubles(r), doubles(std::vector<double>(n, 1.0)), doubles(std::vector<double>(n, 0.0)),
                               false, false);
        return toeplitz.m_prediction;
    };
    const auto ten = solve(10);
    const auto twenty = solve(20);
    // Compares which array is held, not the contents: a new size brings another array, a repeated
    // size keeps the present one.
    EXPECT_NE(ten, twenty);
    EXPECT_EQ(twenty->length, 20u);
    EXPECT_EQ(solve(20), twenty);
}
