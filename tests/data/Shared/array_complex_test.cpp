/*
 * Checks the two-dimensional complex array through its cell accessors and its normalisation. The
 * first test drives set, add_to and get inside and outside the lengths and compares the cells with
 * the lines the error reporter collected; the second writes cells straight into the storage and
 * compares normalize with a mean worked out by hand.
 */
#include "data/Shared/array_complex.h"

#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

TEST(ArrayComplex, ConstructionAndBadIndex)
{
    const Reports reports;
    auto g = Array_Complex_2D::create(0, 3);
    ASSERT_EQ(g->length1, 1);
    ASSERT_EQ(g->length2, 3);
    EXPECT_EQ(g->get(0, 2), Array_Complex_2D::Cell(0, 0));
    g->add_to(0, 2, {1, -1});
    g->add_to(0, 2, {1, -1});
    EXPECT_EQ(g->get(0, 2), Array_Complex_2D::Cell(2, -2));
    EXPECT_EQ(g->get(1, 0), Array_Complex_2D::Cell(0, 0));
    g->add_to(0, -1, {5, 5});
    g->set(0, 1, {7, 8});
    g->set(0, 1, {-1, 2});
    EXPECT_EQ(g->get(0, 1), Array_Complex_2D::Cell(-1, 2)) << "set replaces the cell";
    g->set(0, 3, {9, 9});
    EXPECT_EQ(g->get(0, 2), Array_Complex_2D::Cell(2, -2)) << "a write past the row changes nothing";
    const auto lines = reports.lines();
    // Four reports in call order: the zero length1 at creation, then get(1, 0), add_to(0, -1) and
    // set(0, 3).
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find("MESSAGE Bad index"), std::string::npos);
    EXPECT_NE(lines[0].find("FILE data/Shared/array_complex "), std::string::npos);
    EXPECT_NE(lines[0].find("MESSAGE length1 < 1"), std::string::npos);
    EXPECT_NE(lines[1].find("FILE data/Shared/array_complex "), std::string::npos);
    EXPECT_NE(lines[1].find("MESSAGE Bad index"), std::string::npos);
    EXPECT_NE(lines[2].find("MESSAGE Bad index"), std::string::npos);
}

TEST(ArrayComplex, NormalizeByMeanMagnitude)
{
    auto g = Array_Complex_2D::create(1, 3);
    g->m_data[0][0] = {3, 4};   // 5
    g->m_data[0][1] = {0, 0};   // not counted
    g->m_data[0][2] = {0, -15};  // 15
    // The mean magnitude of the non-zero cells is (5 + 15) / 2 = 10, so 3 becomes 0.3 and -15
    // becomes -1.5.
    g->normalize();
    EXPECT_DOUBLE_EQ(g->m_data[0][0].real(), 0.3);
    EXPECT_DOUBLE_EQ(g->m_data[0][0].imag(), 0.4);
    EXPECT_DOUBLE_EQ(g->m_data[0][2].imag(), -1.5);

    // Without a non-zero cell there is no mean to divide by; the cells stay zero instead of
    // turning into NaN.
    auto zero = Array_Complex_2D::create(2, 2);
    zero->normalize();
    EXPECT_EQ(zero->get(1, 1), Array_Complex_2D::Cell(0, 0));
}
