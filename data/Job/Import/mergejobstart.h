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

}  // namespace Tarnwick
