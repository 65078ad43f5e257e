// Tables and their columns read from their records. The first byte picks the
// reader (byte % 6): 0 Table, then the uses that stored tables meet (a value
// put by record ID, the geometry view, a new column, a row looked up by ID);
// 1 Column_Double, 2 Column_Float, 3 Column_Int32, 4 Column_Int64,
// 5 Column_Text, whose first rows are then read. The rest is the record.
// Every record read is written back and must read back the same.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

void readTable(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto table = std::make_shared<Table>(buffer);
    requireStableRecord(
        "table", *table, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<Table>(b); },
        [](const Table& t, const std::shared_ptr<Buffer>& b) { t.serialize(b); });

    const int32_t idCol = table->column_index(table->id_column_name(), -1);
    int64_t id = 0;
    beginOperation();
    if (idCol >= 0 && table->row_count() > 0) id = table->getInt64(0, idCol);
    const std::string name = table->column_count() > 0 ? table->column_name(0) : std::string("Easting");
    table->putDoubleByID(id, name, 1.0);

    beginOperation();
    auto geometry = GeometryTable::create(table);
    if (geometry) geometry->easting(0);

    beginOperation();
    table->column_add("FuzzColumn", ColumnType::Double);
    table->getRow(id);
}

template <typename C>
void readColumn(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    C column(buffer);
    requireStableRecord(
        "column", column, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<C>(b); },
        [](const C& c, const std::shared_ptr<Buffer>& b) { c.serialize(b); });
    beginOperation();
    const uint64_t rows = std::min<uint64_t>(column.row_count(), 64);
    for (uint64_t r = 0; r < rows; ++r) {
        column.getString(r);
        column.getDouble(r);
        column.getInt64(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    auto buffer = bufferOf(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0: readTable(buffer); break;
    case 1: readColumn<Column_Double>(buffer); break;
    case 2: readColumn<Column_Float>(buffer); break;
    case 3: readColumn<Column_Int32>(buffer); break;
    case 4: readColumn<Column_Int64>(buffer); break;
    default: readColumn<Column_Text>(buffer); break;
    }
    return 0;
}
