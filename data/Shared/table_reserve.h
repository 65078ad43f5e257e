#pragma once

#include <cstdint>

namespace Tarnwick {

class Table;

// Gives every numeric column of the table room for `rows` rows at once, for a
// fill that knows its row count, rather than growth by quarters while it
// writes. Text columns are left alone.
void table_reserve_numeric_rows(Table& table, uint64_t rows);

}  // namespace Tarnwick
