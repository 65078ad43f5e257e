#include "data/Job/Import/mergejobstart.h"

#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/job_base.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/Import/mergejobstart";
}

std::shared_ptr<Program_Merge> mergejob_open(Job_Base& job, const std::string& className, const std::string& root,
                                             const std::string& mergeName)
{
    if (root.empty() || !VelmoraFileSystem::instance().dir_exists(root)) {
        job.result_failed(className + ": no data root \"" + name_printable(root) + "\"");
        return nullptr;
    }
    if (!IPC::isKnownDataRoot(root)) {
        VELMORA_REPORT(className + ": refused data root \"" + name_printable(root) +
                       "\", not one of the known data roots");
        job.result_failed(className + ": refused data root");
        return nullptr;
    }
    if (!VelmoraAppData::merge_name_accepted(root, mergeName)) {
        VELMORA_REPORT(className + ": refused merge name \"" + name_printable(mergeName) + "\"");
        job.result_failed(className + ": refused merge name");
        return nullptr;
    }
    if (!VelmoraAppData::merge_exists(root, mergeName)) {
        job.result_failed(className + ": no merge \"" + mergeName + "\" in " + root);
        return nullptr;
    }
    auto merge = std::make_shared<Program_Merge>(mergeName, root, false, -9999);
    if (!merge->valid()) {
        job.result_failed(className + ": the merge \"" + mergeName + "\" cannot be opened");
        return nullptr;
    }
    return merge;
}

bool mergejob_refuse_export(Job_Base& job, const std::string& className, Program_Merge& merge,
                            const std::string& pickName)
{
    const std::string nothing = "; nothing was written";
    const std::vector<std::string> damaged = merge.tables_damaged();
    if (!damaged.empty()) {
        job.result_failed(className + ": " + damaged.front() + " is damaged: its columns are not loaded" + nothing);
        return true;
    }
    const std::string mergeName = "merge \"" + merge.mergeName() + "\"";
    const std::shared_ptr<Table> shots = merge.shot_table();
    const std::shared_ptr<Table> stations = merge.station_table();
    if (!shots || shots->row_count() == 0 || !stations || stations->row_count() == 0) {
        const char* table = !shots || shots->row_count() == 0 ? "shot" : "station";
        job.result_failed(className + ": the " + table + " table of " + mergeName + " is missing or holds no rows" +
                          nothing);
        return true;
    }
    const int count = merge.connection_count();
    if (count == 0) {
        job.result_failed(className + ": " + mergeName + " has no datasets" + nothing);
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<Dataset_Base> dataset = merge.connection(i);
        if (dataset && dataset->m_loaded) continue;
        const std::shared_ptr<DataStore> record = dataset ? dataset->connection_data_store() : nullptr;
        const std::string path =
            record && record->value_exists("Path") ? record->value_get("Path", "") : std::string();
        job.result_failed(className + ": dataset " + std::to_string(i + 1) + " of " + mergeName + " (\"" +
                          name_printable(path) + "\") could not be opened" + nothing);
        return true;
    }
    if (pickName.empty()) return false;
    const std::string missing = DelayTimeJob_BigData::pickColumn_missing(merge, pickName);
    if (missing.empty()) return false;
    job.result_nothing_to_do(missing);
    return true;
}

}  // namespace Tarnwick
