#pragma once

// Value columns of both of a merge's tables set the way the program sets
// them: through the merge, which stores what it changes.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "tests/tools/setup_saves.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// `fill` writes the named columns of each table in turn; both are stored.
inline void mergeColumnsWrite(Program_Merge& merge, const std::vector<std::string>& names,
                              const std::function<void(Table&)>& fill)
{
    for (const auto& t : {merge.shot_table(), merge.station_table()}) VELMORA_SETUP(merge.columns_write(t, names, fill));
}

// Every row of both tables at the column's value.
inline void mergeColumnsSet(Program_Merge& merge, const std::vector<std::pair<std::string, double>>& values)
{
    std::vector<std::string> names;
    for (const auto& v : values) names.push_back(v.first);
    mergeColumnsWrite(merge, names, [&](Table& t) {
        for (const auto& [name, value] : values) t.column_set_double(name, value);
    });
}

}  // namespace Tarnwick::Test
