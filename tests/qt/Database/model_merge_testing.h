#pragma once

// Delay-time models of a test merge, written by the model class itself into
// the merge's "DelayTime" folder: one value column in both model tables,
// each cell a function of the point's ID.

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Test {

// The column's value at the row of that ID; NaN when the table has no such
// column or row.
inline double valueAt(const std::shared_ptr<const Table>& table, const std::string& column, int64_t id)
{
    const int32_t idc = table->column_index(table->id_column_name(), -1);
    const int32_t c = table->column_index(column, -1);
    if (c < 0) return std::nan("");
    for (int64_t r = 0; r < table->row_count(); ++r)
        if (table->getInt64(static_cast<uint64_t>(r), idc) == id) return table->getDouble(static_cast<uint64_t>(r), c);
    return std::nan("");
}

// A copy of the ID and coordinates of every row but the one of `id`.
inline std::shared_ptr<Table> tableWithout(const std::shared_ptr<const Table>& table, int64_t id)
{
    const std::string idName = table->id_column_name();
    const int32_t srcID = table->column_index(idName, -1);
    const int32_t srcE = table->column_index(Hdr::Easting, -1);
    const int32_t srcN = table->column_index(Hdr::Northing, -1);
    auto out = std::make_shared<Table>(table->m_name, 0);
    const int32_t dstID = out->column_add(idName, ColumnType::Int64);
    const int32_t dstE = out->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t dstN = out->column_add(Hdr::Northing, ColumnType::Double);
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (table->getInt64(row, srcID) == id) continue;
        const auto o = static_cast<uint64_t>(out->addRow());
        out->putInt64(o, dstID, table->getInt64(row, srcID));
        out->putDouble(o, dstE, table->getDouble(row, srcE));
        out->putDouble(o, dstN, table->getDouble(row, srcN));
    }
    return out;
}

// Writes the model; `missingShot` (when not -1) is left out of its shot table.
inline void writeDelayTimeModel(Program_Merge& merge, const std::string& name, const std::string& column,
                                const std::function<double(int64_t)>& value, int64_t missingShot = -1)
{
    const RootPath folder = merge.path_delayTime(name);
    QDir().mkpath(QString::fromStdString(folder.text()));
    const std::shared_ptr<const Table> shots =
        missingShot < 0 ? merge.shot_table() : tableWithout(merge.shot_table(), missingShot);
    Model_DT model(folder, name, shots, merge.station_table(), merge.model_grid());
    for (const auto& t : {model.table_shot(), model.table_station()}) {
        const int32_t id = t->column_index(t->id_column_name(), -1);
        const int32_t c = t->column_add(column, ColumnType::Double);
        for (int64_t r = 0; r < t->row_count(); ++r)
            t->putDouble(static_cast<uint64_t>(r), c, value(t->getInt64(static_cast<uint64_t>(r), id)));
    }
    VELMORA_SETUP(model.geom_saveColumn(column));
}

}  // namespace Tarnwick::Test
