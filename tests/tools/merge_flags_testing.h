#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// Sets the flag column `column` (Killed or Polarity) of one of the merge's
// two tables the one way the program may: through the merge, which stores
// it. `flag` gives a row's flag, or nothing to leave the row as it is. True
// when the change was stored.
inline bool flagsSet(Program_Merge& merge, const std::shared_ptr<const Table>& table, const std::string& column,
                     const std::function<std::optional<int32_t>(int64_t row)>& flag)
{
    std::vector<std::pair<uint64_t, int32_t>> cells;
    for (int64_t r = 0; r < table->row_count(); ++r)
        if (const std::optional<int32_t> value = flag(r)) cells.emplace_back(static_cast<uint64_t>(r), *value);
    return merge.flags_change(table, column, cells, column == Hdr::Killed ? 0 : 1);
}

// The same flag in every row.
inline bool flagsSet(Program_Merge& merge, const std::shared_ptr<const Table>& table, const std::string& column,
                     int32_t every)
{
    return flagsSet(merge, table, column, [every](int64_t) { return std::optional<int32_t>(every); });
}

}  // namespace Tarnwick::Test
