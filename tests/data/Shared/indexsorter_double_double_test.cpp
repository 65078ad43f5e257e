/*
 * Checks that the sorter orders rows by two double keys, with ties, a negative key and a missing
 * (NaN) key among them.
 */
#include "data/Shared/indexsorter_double_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarnwick;

TEST(IndexSorterDoubleDouble, OrdersByTheFirstKeyThenTheSecond)
{
    IndexSorter_Double_Double s;
    const double nan = std::nan("");
    // (first, second) per row; row 4 has no first key.
    const std::vector<std::pair<double, double>> keys = {{2, 1}, {1, 9}, {2, -1}, {1, 3}, {nan, 0}, {-5, 7}};
    for (size_t r = 0; r < keys.size(); ++r) s.add(keys[r].first, keys[r].second, int64_t(r));
    s.sort(true);
    std::vector<int64_t> rows;
    for (size_t i = 0; i < s.size(); ++i) rows.push_back(s.entry(i).m_row);
    // Rows 3 and 1 tie on 1 and are ordered by 3 before 9; rows 2 and 0 tie on 2, with -1 before
    // 1.
    EXPECT_EQ(rows, (std::vector<int64_t>{5, 3, 1, 2, 0, 4})) << "a missing key sorts last";
    // Descending order puts the missing key first.
    s.sort(false);
    EXPECT_EQ(s.entry(0).m_row, 4);
    EXPECT_EQ(s.entry(5).m_row, 5);
}
