#include "qt/Database/modelmergecolumnsave.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/table.h"

namespace Tarnwick {

bool tablesShareColumn(const std::shared_ptr<Table>& model, const std::shared_ptr<Table>& merge,
                  const std::string& column)
{
    if (!model || !merge || model == merge) return false;
    const int32_t mine = model->column_index(column, -1);
    const int32_t theirs = merge->column_index(column, -1);
    if (mine < 0 || theirs < 0) return false;
    const auto object = model->column_at(mine);
    return object && object == merge->column_at(theirs);
}

bool modelMergeColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                          bool* mergeSaved)
{
    if (mergeSaved) *mergeSaved = false;
    const bool saved = model.geom_saveColumn(column);
    if (!merge || !merge->valid()) return saved;
    if (tablesShareColumn(model.table_shot(), merge->shot_table(), column) ||
        tablesShareColumn(model.table_station(), merge->station_table(), column)) {
        merge->geometry_save(column);
        if (mergeSaved) *mergeSaved = true;
    }
    return saved;
}

}  // namespace Tarnwick
