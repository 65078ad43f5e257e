/*
 * Takes a merge job from its option texts to an opened merge, or ends it with a recorded result.
 * Each check relies on the ones before it, and the first that fails writes its reason to the job,
 * so a caller that gets null or a refusal has only to return. The export check works on a merge
 * opened this way, while the taken-name text serves jobs that make a new merge and records nothing
 * itself.
 */
#include "data/Job/Import/mergejobstart.h"

#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/executeflow.h"
#include "data/Job/job_base.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/Import/mergejobstart";
}

std::shared_ptr<Program_Merge> mergejob_open(Job_Base& job, const std::string& className, const std::string& root,
                                             const std::string& mergeName, unsigned parts)
{
    // An empty root is refused before the folder test sees it.
    if (root.empty() || !VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root))) {
        job.result_failed(className + ": no data root \"" + name_printable(root) + "\"");
        return nullptr;
    }
    // An existing folder is not enough: the root must also be a known one before a DataRoot is
    // made from it.
    if (!IPC::isKnownDataRoot(root)) {
        const std::string why = IPC::dataRootRefusal(className, root);
        VELMORA_REPORT(why);
        job.result_failed(why);
        return nullptr;
    }
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    if (!VelmoraAppData::merge_name_accepted(dataRoot, mergeName)) {
        VELMORA_REPORT(className + ": refused merge name \"" + name_printable(mergeName) + "\"");
        job.result_failed(className + ": refused merge name");
        return nullptr;
    }
    // Tested before the merge object is constructed, so that a missing merge gets its own cause in
    // the message.
    if (!VelmoraAppData::merge_exists(dataRoot, mergeName)) {
        job.result_failed(className + ": " + VelmoraAppData::merge_absence(dataRoot, mergeName));
        return nullptr;
    }
    auto merge = std::make_shared<Program_Merge>(mergeName, dataRoot, false, -9999);
    if (!merge->valid()) {
        job.result_failed(className + ": the merge \"" + mergeName + "\" cannot be opened");
        return nullptr;
    }
    // A merge that opened can still have damaged parts; `reason` then carries the cause, and the
    // opened object is released on return.
    std::string reason;
    if (flow_merge_parts_usable(*merge, parts, reason)) return merge;
    job.result_failed(className + ": " + reason);
    return nullptr;
}

std::string mergejob_taken_refusal(const std::string& className, const DataRoot& root,
                                   const std::string& mergeName)
{
    const std::string link = VelmoraAppData::merge_place_refusal(root, mergeName);
    // An empty text means the place itself is no obstacle, which leaves the taken name as the
    // cause.
    if (!link.empty()) return className + ": the merge \"" + name_printable(mergeName) + "\" cannot be made: " + link;
    return className + ": the merge \"" + name_printable(mergeName) + "\" exists already in " + root.text();
}

bool mergejob_refuse_export(Job_Base& job, const std::string& className, Program_Merge& merge,
                            const std::string& pickName)
{
    const std::string nothing = "; nothing was written";
    const std::string mergeName = "merge \"" + merge.mergeName() + "\"";
    const int count = merge.connection_count();
    if (count == 0) {
        job.result_failed(className + ": " + mergeName + " has no datasets" + nothing);
        return true;
    }
    // Without a pick name the column test is skipped, and a merge with datasets passes.
    if (pickName.empty()) return false;
    const std::string missing = DelayTimeJob_BigData::pickColumn_missing(merge, pickName);
    if (missing.empty()) return false;
    // A missing column ends the job as nothing to do, not as failed, yet the caller still gets
    // true and must stop.
    job.result_nothing_to_do(missing);
    return true;
}

}  // namespace Tarnwick
