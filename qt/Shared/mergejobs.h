#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class DataStore;
class Program_Merge;

// Which finished jobs a window of a merge acts on. A finished-job message
// carries the job's parameter record (the "JobData" of "Event_JobFinished"),
// which names its merge and data root; the information record of a job
// update names them as well.
namespace MergeJobs {

// Whether two texts name the same data root folder: the same folder through
// links when both exist, else the same cleaned path. An empty text names no
// folder.
bool sameDataRoot(const std::string& a, const std::string& b);

// Whether the record is of a job of this merge ("Merge_Name") in the merge's
// data root ("VelmoraPath"): a merge of the same name in another data root
// is another merge. With a class name, also whether the job is of that class
// ("ClassName"). A null record is of no merge.
bool finishedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                  const std::string& className = std::string());

// Whether the job ran on this host ("HostName" is the local host name). A job
// of another host that shares the data root wrote its files there as well:
// only a window that acts on this host's state alone asks this.
bool ranOnThisHost(const std::shared_ptr<DataStore>& record);

}  // namespace MergeJobs

}  // namespace Tarnwick
