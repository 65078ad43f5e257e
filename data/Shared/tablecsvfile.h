#pragma once

#include "data/Shared/rootpath.h"

#include <memory>
#include <string>

namespace Tarnwick {

class Table;

// A comma-separated file written by another program (a sibling product's
// geometry, a solution of a batch job), read into a table with the table's
// text reader: the first non-empty line names the columns, every later line
// with a non-empty cell is a row, numbers are clamped and an empty cell reads
// -9999 (Table's text constructor). The file is checked as it is read: lines
// whose cell count differs from the header's and cells that hold no finite number
// are counted, and one report names the file, the counts and the first such
// line; the rows are kept with -9999 in the unreadable cells. Null, after a
// report, when the file exists but cannot be read or its header names a
// column twice (letter case aside); null without a report for
// a missing file or one without a line that is not blank.
std::shared_ptr<Table> table_from_csv_file(const RootPath& file, const std::string& name);

}  // namespace Tarnwick
