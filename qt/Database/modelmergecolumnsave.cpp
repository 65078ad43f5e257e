#include "qt/Database/modelmergecolumnsave.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"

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

bool mergeSharedColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                           SharedTables which)
{
    if (!merge || !merge->valid()) return false;
    bool shared = false;
    const auto saveIfShared = [&](SharedTables kind, const std::shared_ptr<Table>& mine,
                                  const std::shared_ptr<Table>& theirs,
                                  const std::shared_ptr<TableFileManager>& files) {
        if ((static_cast<int>(which) & static_cast<int>(kind)) == 0) return;
        if (!tablesShareColumn(mine, theirs, column)) return;
        shared = true;
        if (files) files->column_save(theirs, column, true);
    };
    saveIfShared(SharedTables::Shot, model.table_shot(), merge->shot_table(), merge->m_shotTableFiles);
    saveIfShared(SharedTables::Station, model.table_station(), merge->station_table(), merge->m_stationTableFiles);
    return shared;
}

bool modelMergeColumnSave(Model_Base& model, const std::shared_ptr<Program_Merge>& merge, const std::string& column,
                          bool* mergeSaved)
{
    const bool saved = model.geom_saveColumn(column);
    const bool shared = mergeSharedColumnSave(model, merge, column);
    if (mergeSaved) *mergeSaved = shared;
    return saved;
}

}  // namespace Tarnwick
