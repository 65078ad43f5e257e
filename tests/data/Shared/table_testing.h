#pragma once

// Small in-memory tables for the table tests.

#include "data/Shared/table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A table of the given name whose columns hold the listed values (one row per
// value; all columns as long as the first).
struct Col {
    std::string name;
    int32_t type;
    std::vector<double> values;
};

inline std::shared_ptr<Table> tableOf(const std::string& name, const std::vector<Col>& cols)
{
    const int64_t rows = cols.empty() ? 0 : static_cast<int64_t>(cols[0].values.size());
    auto t = std::make_shared<Table>(name, rows);
    for (const auto& c : cols) {
        const int32_t index = t->column_add(c.name, c.type);
        for (size_t r = 0; r < c.values.size(); ++r) t->putDouble(r, index, c.values[r]);
    }
    return t;
}

// The cells of one column as doubles, row by row.
inline std::vector<double> cells(Table& t, const std::string& name)
{
    std::vector<double> out;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(t.getDouble(static_cast<uint64_t>(r), c));
    return out;
}

}  // namespace Tarnwick::Test
