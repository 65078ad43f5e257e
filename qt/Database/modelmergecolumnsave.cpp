/*
 * Carries an edited column from a model to the files of the model and of the merge it was linked
 * from. Sharing is decided by object identity: when a model table and a merge table hold the same
 * column object, an edit made through one is already in the other, and only the files need
 * writing. The model is saved first, then the shared merge columns, and a failed path travels back
 * through the optional out parameters to the variant that tells the user. A separate check refuses
 * smoothing on a grid without covered nodes.
 */
#include "qt/Database/modelmergecolumnsave.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"

#include <vector>

namespace Tarnwick {

// Equal names or equal values are not enough; the two tables must point to one object. The same
// table passed twice gives false, as does a name that either table lacks.
bool tablesShareColumn(const std::shared_ptr<const Table>& model, const std::shared_ptr<const Table>& merge,
                       const std::string& column)
{
    if (!model || !merge || model == merge) return false;
    const int32_t mine = model->column_index(column, -1);
    const int32_t theirs = merge->column_index(column, -1);
    if (mine < 0 || theirs < 0) return false;
    const auto object = model->column_at(mine);
    return object && object == merge->column_at(theirs);
}

// The result says whether a merge table shares the column, not whether the save worked: it is true
// after a failed save as well, so callers that need to know must pass failure.
bool mergeSharedColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                           SharedTables which, RootPath* failure)
{
    if (!merge || !merge->valid()) return false;
    // The merge's tables whose column the model shares.
    std::vector<std::shared_ptr<const Table>> shared;
    const auto share = [&](SharedTables kind, const std::shared_ptr<const Table>& mine,
                           const std::shared_ptr<const Table>& theirs) {
        // The kinds are bits: Both is 3, so 3 & 1 and 3 & 2 are both non-zero and each table is
        // looked at, while Shot alone gives 1 & 2 = 0 and skips the stations.
        if ((static_cast<int>(which) & static_cast<int>(kind)) != 0 && tablesShareColumn(mine, theirs, column))
            shared.push_back(theirs);
    };
    share(SharedTables::Shot, model.table_shot(), merge->shot_table());
    share(SharedTables::Station, model.table_station(), merge->station_table());
    if (shared.empty()) return false;
    // A flag column is the merge's to change (its edits store it at once):
    // the model's view of it refuses writes, so there is nothing to store.
    if (Program_Merge::flag_column_name(column)) return true;
    // The edit is in the merge's columns already: the merge stores them,
    // both tables or neither, and a failure leaves them as their files hold
    // them.
    const bool stored = shared.size() == 2 ? merge->column_derive(column, [](Table&, const std::string&) {})
                                           : merge->columns_write(shared.front(), {column}, [](Table&) {});
    if (!stored && failure) *failure = merge->saveFailure();
    return true;
}

bool modelMergeColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                          bool* mergeSaved, RootPath* failure)
{
    if (mergeSaved) *mergeSaved = false;
    if (!model.geom_saveColumn(column)) {
        // When the model names no failed file, its folder is reported, so the caller still has a
        // path to show.
        if (failure) *failure = model.saveFailure().valid() ? model.saveFailure() : model.folder();
        return false;
    }
    RootPath failed;
    // A local path is used because the return value alone cannot tell a failed save from a good
    // one; a valid path here means that the merge save failed.
    const bool shared = mergeSharedColumnSave(model, merge, column, SharedTables::Both, &failed);
    if (mergeSaved) *mergeSaved = shared && !failed.valid();
    if (!failed.valid()) return true;
    if (failure) *failure = failed;
    return false;
}

bool modelMergeColumnSaveTold(QWidget* window, Model_Base& model, const std::shared_ptr<Program_Merge>& merge,
                              const std::string& column)
{
    RootPath failure;
    const bool saved = modelMergeColumnSave(model, merge, column, nullptr, &failure);
    return saveLanded(window, QStringLiteral("Column not saved"),
                      QStringLiteral("column \"%1\"").arg(QString::fromStdString(column)), failure, saved);
}

bool smoothCoverageTold(QWidget* window, const std::shared_ptr<ModelGrid>& grid)
{
    // A missing grid is treated like one without coverage, and the order of the test keeps a null
    // grid from being read.
    if (grid && grid->array_bool(Hdr::RayPath_Coverage, false)->any()) return true;
    AskUser::instance().critical(window, QStringLiteral("Cannot perform operation"),
                                 QStringLiteral("The model grid has no ray coverage yet: the smoothing keeps to the "
                                                "covered nodes, so it would change nothing. Nothing was computed "
                                                "or saved."));
    return false;
}

}  // namespace Tarnwick
