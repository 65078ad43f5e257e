#include "data/Job/Import/tomoinversion_tables.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

std::shared_ptr<Table> stations(const std::vector<int32_t>& ids)
{
    auto t = std::make_shared<Table>(Hdr::Station, static_cast<int64_t>(ids.size()));
    const int32_t id = t->column_add(Hdr::StationID, ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    for (size_t r = 0; r < ids.size(); ++r) {
        t->putInt64(r, id, ids[r]);
        t->putDouble(r, e, 1000.25 + static_cast<double>(r));
        t->putDouble(r, z, 10.5 * static_cast<double>(r));
        t->putInt32(r, line, 7);
    }
    return t;
}

}  // namespace

TEST(TomoInversionTables, ArraysAndMapsFromTheTables)
{
    auto shotTable = stations({});
    shotTable->m_name = Hdr::Shot;
    shotTable->column_add(Hdr::ShotID, ColumnType::Int32);
    shotTable->set_row_count(2);
    shotTable->putInt32(0, shotTable->column_index(Hdr::ShotID, -1), 5);
    shotTable->putInt32(1, shotTable->column_index(Hdr::ShotID, -1), 6);
    auto stationTable = stations({30, 10, 30});

    const auto g = TomoInversion_Tables::create(shotTable, stationTable);
    EXPECT_EQ(g->m_stationCount, 3);
    // A StationID held twice maps to its later row.
    EXPECT_EQ(g->m_stationRow, (std::map<int32_t, int32_t>{{10, 1}, {30, 2}}));
    EXPECT_EQ(g->station_row(10), 1);
    EXPECT_EQ(g->station_row(20), TomoInversion_Tables::kNoRow);
    EXPECT_EQ(g->m_stationEasting[1], 1001.25);
    EXPECT_EQ(g->m_stationElevation[2], 21.0f);
    EXPECT_EQ(g->m_stationLineNumber[0], 7);
    EXPECT_EQ(g->m_stationID[2], 30);
    // The float and double arrays are the tables' own.
    EXPECT_EQ(g->m_stationEastingArray, stationTable->column_array_double(Hdr::Easting));
    // Columns the tables lack are added by taking their arrays.
    EXPECT_TRUE(stationTable->column_exists(Hdr::WaterDepth));
    EXPECT_TRUE(shotTable->column_exists(Hdr::UpdateTime));
    EXPECT_EQ(g->m_shotRow, (std::map<int32_t, int32_t>{{5, 0}, {6, 1}}));
    EXPECT_EQ(g->m_shotCount, 2);

    // Empty and missing tables give no rows; every look-up misses.
    for (const auto& table : {stations({}), std::shared_ptr<Table>()}) {
        const auto empty = TomoInversion_Tables::create(table, table);
        EXPECT_EQ(empty->m_shotCount, 0);
        EXPECT_EQ(empty->m_stationCount, 0);
        EXPECT_TRUE(empty->m_stationRow.empty());
        EXPECT_EQ(empty->shot_row(0), TomoInversion_Tables::kNoRow);
    }
}

// The residual sums start from 0 on both sides, in the arrays and in the
// tables' own columns, whatever the tables held before.
TEST(TomoInversionTables, ResidualSumsStartFromZero)
{
    auto shotTable = stations({1, 2});
    shotTable->m_name = Hdr::Shot;
    shotTable->column_copy(Hdr::StationID, Hdr::ShotID);
    auto stationTable = stations({10, 11, 12});
    for (const auto& t : {shotTable, stationTable}) {
        const int32_t c = t->column_add(Hdr::VNS_TotalResidual, ColumnType::Float);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putFloat(uint64_t(r), c, 7.5f);
    }
    const auto g = TomoInversion_Tables::create(shotTable, stationTable);
    ASSERT_NE(g->m_shotVNS_TotalResidual, nullptr);
    ASSERT_NE(g->m_stationVNS_TotalResidual, nullptr);
    EXPECT_EQ(g->m_shotVNS_TotalResidual[1], 0.0f);
    EXPECT_EQ(g->m_stationVNS_TotalResidual[2], 0.0f);
    for (const auto& t : {shotTable, stationTable}) {
        const int32_t c = t->column_index(Hdr::VNS_TotalResidual, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) EXPECT_EQ(t->getFloat(uint64_t(r), c), 0.0f) << t->m_name;
    }
    // The array is the table's own: a later reader sees the same elements.
    EXPECT_EQ(g->m_shotVNS_TotalResidualArray, shotTable->column_array_float(Hdr::VNS_TotalResidual));
}
