#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class Model_Base;
class Program_Merge;
class Table;

// Whether both tables hold the one column object under that name (a model's
// table shares the columns it linked from the merge's table).
bool tablesShareColumn(const std::shared_ptr<Table>& model, const std::shared_ptr<Table>& merge,
                       const std::string& column);

// Saves a column of the model's shot and station tables after an edit, and
// the merge's column of that name too when the model's table holds the
// merge table's very column object (the columns linked into the model when
// it opened, "Elevation" among them): saved only in the model, the edit
// would be lost at the next opening, which links the merge's unchanged
// column again. A column of the same name that the model holds as a copy of
// its own leaves the merge's files alone. True when the model's save
// succeeded; `mergeSaved` (when given) says whether the merge's column was
// saved as well.
bool modelMergeColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                          bool* mergeSaved = nullptr);

}  // namespace Tarnwick
