#pragma once

#include <memory>
#include <string>

class QWidget;

namespace Tarnwick {

class Model_Base;
class ModelGrid;
class Program_Merge;
class RootPath;
class Table;

// Whether both tables hold the one column object under that name (a model's
// table shares the columns it linked from the merge's table).
bool tablesShareColumn(const std::shared_ptr<const Table>& model, const std::shared_ptr<const Table>& merge,
                       const std::string& column);

// The model tables a shared-column save looks at.
enum class SharedTables { Shot = 1, Station = 2, Both = 3 };

// Saves the merge's column of that name in each merge table (of the chosen
// kinds) whose very column object the model's table of that kind holds: an
// edit of such a column is already in the merge's table in memory, so a
// comparison of the two finds nothing to carry, and saved only in the model
// the edit would be lost at the next opening, which links the merge's
// unchanged column again. True when one of the tables shares it (the edit
// counts as a change of the merge). Both tables are stored or neither: a
// save that fails leaves the merge's column, and so the model's view of it,
// as the merge's files hold it, and names its column file in `failure` (when
// given; left as it was when every save landed).
[[nodiscard]] bool mergeSharedColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                           SharedTables which = SharedTables::Both, RootPath* failure = nullptr);

// Saves a column of the model's shot and station tables after an edit, then
// `mergeSharedColumnSave` of it ("Elevation" and the other columns linked
// into the model when it opened). A column of the same name that the model
// holds as a copy of its own leaves the merge's files alone. True when the
// model's save and the merge's saves it made succeeded (a failed model save
// leaves the merge's files alone); `mergeSaved` (when given) says whether the
// merge's column was saved as well, `failure` (when given) names the file
// that could not be written.
[[nodiscard]] bool modelMergeColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                          bool* mergeSaved = nullptr, RootPath* failure = nullptr);
// `modelMergeColumnSave` for a window's edit of a column: a failure is told
// under "Column not saved" (`saveLanded`). True when saved.
bool modelMergeColumnSaveTold(QWidget* window, Model_Base& model, const std::shared_ptr<Program_Merge>& merge,
                              const std::string& column);

// The smoothing of "Smooth and short wavelength computation" keeps to the
// covered nodes of the model grid ("RayPath_Coverage"): without any (a merge
// just imported) it would save its input as the smoothed column and zeros
// as the short wavelength. False, after telling the user so (nothing is
// computed or saved then), when the grid has no covered node.
bool smoothCoverageTold(QWidget* window, const std::shared_ptr<ModelGrid>& grid);

}  // namespace Tarnwick
