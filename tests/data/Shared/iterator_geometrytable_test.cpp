/*
 * Walks small station tables with the geometry iterator and checks which rows it yields and which
 * grid node it assigns to them. stations() builds a table and walk() drains an iterator into a
 * list of IDs, so a new iterator is made for the next case. The tests about killed rows pass a
 * null grid, as they look at no nodes.
 */
#include "data/Shared/iterator_geometrytable.h"

#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Row r gets the ID 2000 + r. Northing is added but not written, and the grid test relies on it
// reading as 0. The killed list must be at least as long as eastings.
std::shared_ptr<Table> stations(const std::vector<double>& eastings, const std::vector<int>& killed)
{
    auto t = std::make_shared<Table>("Station", static_cast<int64_t>(eastings.size()));
    const int32_t id = t->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < eastings.size(); ++r) {
        t->putInt32(r, id, static_cast<int32_t>(2000 + r));
        t->putDouble(r, e, eastings[r]);
        t->putInt32(r, k, killed[r]);
    }
    return t;
}

std::vector<int32_t> walk(Iterator_GeometryTable& it)
{
    std::vector<int32_t> ids;
    while (it.next()) ids.push_back(it.m_id);
    return ids;
}

}  // namespace

TEST(IteratorGeometryTable, SkipsKilledRowsUnlessToldOtherwise)
{
    const auto t = stations({0, 10, 20}, {0, 1, 0});
    // Made before the iterator so that messages from its constructor would be caught too.
    Reports reports;
    Iterator_GeometryTable live(t, nullptr);
    EXPECT_EQ(walk(live), (std::vector<int32_t>{2000, 2002}));
    EXPECT_EQ(live.m_lineNumber, -9999) << "no line numbers: read silently as missing";
    EXPECT_TRUE(reports.messages().empty());

    Iterator_GeometryTable all(t, nullptr);
    all.m_skipKilled = false;
    EXPECT_EQ(walk(all), (std::vector<int32_t>{2000, 2001, 2002}));

    Iterator_GeometryTable none(stations({0, 1}, {1, 1}), nullptr);
    EXPECT_FALSE(none.next());

    auto noNorthing = std::make_shared<Table>("Station", 2);
    noNorthing->column_add(Hdr::Easting, ColumnType::Double);
    Iterator_GeometryTable invalid(noNorthing, nullptr);
    EXPECT_FALSE(invalid.Valid);
    EXPECT_FALSE(invalid.next());
}

TEST(IteratorGeometryTable, GridNodesRoundHalfUp)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 10, 0, 5, 5);
    struct Case {
        double easting;
        int32_t node;
        bool inside;
    };
    // trunc(f + 0.5): 0.7 spacings before the origin still gives node 0.
    for (const Case& c : {Case{-7, 0, true}, Case{-16, -1, false}, Case{14, 1, true}, Case{46, 5, false}}) {
        // With spacing 10, -7 gives trunc(-0.7 + 0.5) = 0, -16 gives trunc(-1.1) = -1, and 46
        // gives trunc(5.1) = 5, one past the last node 4. Rounding down instead would put -7 on
        // node -1.
        Iterator_GeometryTable it(stations({c.easting}, {0}), grid);
        ASSERT_TRUE(it.next());
        EXPECT_EQ(it.m_nodeI, c.node) << c.easting;
        EXPECT_EQ(it.m_nodeJ, 0);
        EXPECT_EQ(it.m_insideGrid, c.inside) << c.easting;
    }

    // A grid turned a quarter turn: its X axis points north.
    grid->setup(100, 0, 10, M_PI / 2, 5, 5);
    const auto northOf = stations({86}, {0});
    // The point is now 14 west and 14 north of the origin (100, 0). North is the grid's X and west
    // its Y, so both give trunc(1.4 + 0.5) = 1.
    northOf->putDouble(0, northOf->column_index(Hdr::Northing, -1), 14);
    Iterator_GeometryTable turned(northOf, grid);
    ASSERT_TRUE(turned.next());
    EXPECT_EQ(turned.m_nodeI, 1);
    EXPECT_EQ(turned.m_nodeJ, 1);
    EXPECT_TRUE(turned.m_insideGrid);
}
