#include "data/Shared/geometryextraction.h"

#include "data/Gather/gather.h"
#include "data/Shared/table.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One trace per entry at station point p with Easting e and offset o; no
// LineNumber or PointIndex headers.
std::shared_ptr<Gather> stations(const std::vector<double>& points, const std::vector<double>& eastings,
                                 const std::vector<double>& offsets)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(points.size(), std::vector<float>(4, 0.0f)));
    setHeaderValues(*g, "Station", "PointNumber", points, 1);
    setHeaderValues(*g, "Station", "Easting", eastings);
    setHeaderValues(*g, "Station", "Elevation", std::vector<double>(points.size(), 12.5));
    setHeaderValues(*g, "Trace", "Offset", offsets);
    return g;
}

}  // namespace

TEST(GeometryExtraction, GivesEachLocationAnIDAndItsFoldAndOffsets)
{
    GeometryExtraction x("Station");
    // Points 5, 6, 5: the return to 5 is an order conflict; 103.5 against
    // 100 is a position error, 102.9 is not.
    auto g = stations({5, 6, 5, 5}, {100, 200, 103.5, 102.9}, {30, 40, 10, 50});
    x.addGather(g, false);
    x.finalize();
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{1000, 1001, 1000, 1000}));
    EXPECT_EQ(headerValues(*g, "Station", "StationID"), (std::vector<double>{1000, 1001, 1000, 1000}));
    EXPECT_EQ(x.order_conflicts(), 1);
    EXPECT_FALSE(x.in_order());
    EXPECT_EQ(x.position_errors(), 1);

    const auto& t = *x.table();
    ASSERT_EQ(t.row_count(), 2);
    struct Row {
        int32_t id, line, point, index, fold;
        float minOffset, maxOffset;
        double easting;
    };
    const Row expect[] = {{1000, 1, 5, 1, 3, 10, 50, 100}, {1001, 1, 6, 1, 1, 40, 40, 200}};
    auto& table = *x.table();
    for (uint64_t r = 0; r < 2; ++r) {
        const Row& e = expect[r];
        EXPECT_EQ(table.getInt32(r, table.column_index("StationID", -1)), e.id);
        EXPECT_EQ(table.getInt32(r, table.column_index("LineNumber", -1)), e.line);
        EXPECT_EQ(table.getInt32(r, table.column_index("PointNumber", -1)), e.point);
        EXPECT_EQ(table.getInt32(r, table.column_index("PointIndex", -1)), e.index);
        EXPECT_EQ(table.getInt32(r, table.column_index("Fold", -1)), e.fold);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("MinOffset", -1)), e.minOffset);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("MaxOffset", -1)), e.maxOffset);
        EXPECT_DOUBLE_EQ(table.getDouble(r, table.column_index("Easting", -1)), e.easting);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("Elevation", -1)), 12.5f);
    }
    EXPECT_EQ(t.column_type_of("Easting"), ColumnType::Double);

    // A second gather continues the numbering; one without the side's
    // point numbers changes nothing.
    auto h = stations({7, 6}, {300, 200}, {0, 0});
    x.addGather(h, false);
    EXPECT_EQ(headerValues(*h, "Trace", "StationID"), (std::vector<double>{1002, 1001}));
    GeometryExtraction shots("Shot");
    shots.addGather(h, false);
    EXPECT_EQ(shots.table()->row_count(), 0);
    EXPECT_FALSE(h->headerExists("Trace", "ShotID"));
}
