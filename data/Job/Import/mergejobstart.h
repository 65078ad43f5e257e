#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class Job_Base;
class Program_Merge;

// The common start of the jobs that read one merge ("Merge_Name" in
// "VelmoraPath"): the data root must be a folder and one of the known data
// roots, the merge name a single path component, and the merge must exist.
// Otherwise the job records "Result" "Failed" with a line naming the class
// and the cause, and null comes back; nothing is created.
std::shared_ptr<Program_Merge> mergejob_open(Job_Base& job, const std::string& className, const std::string& root,
                                             const std::string& mergeName);

// The refusal of a job that exports (or bins) what an open merge holds,
// made before any output is opened: a shot or station table whose column list is
// damaged (its columns are not loaded) or that holds no rows (a missing
// table opens empty), a dataset of the merge that could not be opened (a
// folder found in no known data root, for one), or none at all, record
// "Result" "Failed" with a line naming the class and the cause; with a pick
// column named, no dataset that has it is "nothing to do". True when the
// job was refused.
bool mergejob_refuse_export(Job_Base& job, const std::string& className, Program_Merge& merge,
                            const std::string& pickName = std::string());

}  // namespace Tarnwick
