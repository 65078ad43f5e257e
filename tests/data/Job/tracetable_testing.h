#pragma once

// Helpers of the trace-table job tests: the cells of one column of a
// connection's whole trace table, read and written through the dataset.

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// The whole trace table of connection i, with merge shot and station IDs.
inline std::shared_ptr<Table> traceTable(Program_Merge& merge, int i = 0)
{
    auto d = merge.connection(i);
    if (!d) return nullptr;
    d->m_traceAllColumns = true;
    d->m_traceDecimation = 1;
    d->TraceTable_StartIndex = 0;
    d->TraceTable_EndIndex = d->trace_count() - 1;
    d->traces_by_counter_range();
    auto t = d->m_traceTable;
    if (t && d->ShotConn) static_cast<void>(d->ShotConn->convertID_ChildToParent(t));
    if (t && d->StationConn) static_cast<void>(d->StationConn->convertID_ChildToParent(t));
    return t;
}

inline std::vector<double> columnValues(const std::string& root, const std::string& mergeName,
                                        const std::string& column, int i = 0)
{
    Program_Merge merge(mergeName, VelmoraAppData::data_root(root), false, -9999);
    auto t = traceTable(merge, i);
    std::vector<double> values;
    const int32_t c = t ? t->column_index(column, -1) : -1;
    for (int64_t r = 0; c >= 0 && r < t->row_count(); ++r) values.push_back(t->getDouble(uint64_t(r), c));
    return values;
}

using ColumnFill = std::pair<std::string, std::function<double(int64_t, Table&)>>;

// Writes value(row, table) into each column of every row (a float column,
// "Killed" an int32 one, added to the dataset when missing), through one
// opening of the merge.
inline void columnsWrite(const std::string& root, const std::string& mergeName, const std::vector<ColumnFill>& fills,
                         int i = 0)
{
    Program_Merge merge(mergeName, VelmoraAppData::data_root(root), false, -9999);
    for (const auto& [column, value] : fills)
        if (!merge.connection(i)->trace_column_exists(column)) ASSERT_TRUE(merge.trace_column_add(column));
    auto t = traceTable(merge, i);
    if (!t) return;
    for (const auto& [column, value] : fills) {
        const int32_t c = t->column_add(column, column == Hdr::Killed ? ColumnType::Int32 : ColumnType::Float);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(uint64_t(r), c, value(r, *t));
        EXPECT_TRUE(merge.connection(i)->trace_column_update(t, column)) << column;
    }
}

inline void columnWrite(const std::string& root, const std::string& mergeName, const std::string& column,
                        const std::function<double(int64_t, Table&)>& value, int i = 0)
{
    columnsWrite(root, mergeName, {{column, value}}, i);
}

}  // namespace Tarnwick::Test
