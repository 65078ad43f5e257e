#include "data/Shared/table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A table of `values.size()` rows with one column of the type.
std::shared_ptr<Table> tableWith(const std::string& name, int32_t type, const std::vector<double>& values)
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(values.size()));
    const int32_t c = t->column_add(name, type);
    for (size_t r = 0; r < values.size(); ++r) t->putDouble(r, c, values[r]);
    return t;
}

std::vector<std::string> columnOrder(const Table& t)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < t.column_count(); ++c) names.push_back(t.column_name(c));
    return names;
}

}  // namespace

TEST(TableColumns, RangeSkipsKilledRowsOnlyWhenAsked)
{
    auto t = tableWith(Hdr::Elevation, ColumnType::Double, {100, 250, 175});
    const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
    t->putInt32(1, killed, 1);

    const auto all = t->column_range(Hdr::Elevation, false);
    ASSERT_TRUE(all->valid);
    EXPECT_EQ(all->min, 100);
    EXPECT_EQ(all->max, 250);
    const auto live = t->column_range(Hdr::Elevation, true);
    EXPECT_EQ(live->max, 175);

    for (int64_t r = 0; r < 3; ++r) t->putInt32(static_cast<uint64_t>(r), killed, 1);
    EXPECT_FALSE(t->column_range(Hdr::Elevation, true)->valid);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(t->column_range("Nothing", false)->valid);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Table::column_range ERROR no column Nothing\n");
}

TEST(TableColumns, ConversionsKeepCoordinatesAndRound)
{
    auto t = std::make_shared<Table>("Shot", 2);
    t->column_add(Hdr::ShotID, ColumnType::Int64);
    for (const char* name : {Hdr::Easting, "Velocity", "Time", Hdr::Elevation_Initial})
        t->column_add(name, ColumnType::Double);
    const int32_t e0 = t->column_index(Hdr::Elevation_Initial, -1);
    t->putDouble(0, e0, 100.5);
    t->putDouble(1, e0, -3.7);

    EXPECT_EQ(t->convert_double_to_float(), (std::vector<std::string>{"Time", "Velocity"}));
    EXPECT_EQ(columnOrder(*t),
              (std::vector<std::string>{Hdr::ShotID, Hdr::Easting, Hdr::Elevation_Initial, "Time", "Velocity"}));
    EXPECT_EQ(t->column_type_of("Velocity"), ColumnType::Float);
    EXPECT_EQ(t->column_type_of(Hdr::Easting), ColumnType::Double);

    EXPECT_EQ(t->convert_initial_fields_to_int(), (std::vector<std::string>{Hdr::Elevation_Initial}));
    EXPECT_EQ(t->column_type_of(Hdr::Elevation_Initial), ColumnType::Int32);
    const int32_t converted = t->column_index(Hdr::Elevation_Initial, -1);
    EXPECT_EQ(t->getInt32(0, converted), 101);
    EXPECT_EQ(t->getInt32(1, converted), -3);
}

TEST(TableColumns, ArraysHaveTheKindsMinimumLengthAndShareTheCache)
{
    auto t = tableWith("Static", ColumnType::Double, {1.5, 2.5, 3.5});
    const auto ints = t->column_array_int32("Missing");
    EXPECT_EQ(ints->length, 10u) << "a table of 3 rows gives ten elements";
    EXPECT_TRUE(t->column_exists("Missing"));
    for (uint64_t i = 0; i < ints->length; ++i) EXPECT_EQ(ints->m_data[i], 0);

    // Same row count: the same cached array, refilled.
    auto t4 = tableWith("Static", ColumnType::Double, {1, 2, 3, 4});
    const auto first = t4->column_array_double("Static");
    t4->putDouble(2, t4->column_index("Static", -1), 30);
    const auto second = t4->column_array_double("Static");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->m_data[2], 30);

    // Writing an array back raises the row count to its length.
    auto one = tableWith("Static", ColumnType::Float, {7});
    const auto floats = one->column_array_float("Static");
    ASSERT_EQ(floats->length, 2u);
    one->column_from_array_float("Static", floats);
    EXPECT_EQ(one->row_count(), 2);
    auto five = std::make_shared<Array_Double_1D>(5);
    for (uint64_t i = 0; i < 5; ++i) five->m_data[i] = static_cast<double>(i);
    t->column_from_array_double("Other", five);
    EXPECT_EQ(t->row_count(), 5);
    EXPECT_EQ(t->getDouble(4, t->column_index("Other", -1)), 4);
    EXPECT_EQ(t->getDouble(4, t->column_index("Static", -1)), IColumn::kMissing);
}
