#pragma once

#include "data/Shared/dataroot.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class Program_Merge;

namespace FinishedJobs {
struct JobSummary;
}

// Which finished jobs a window of a merge acts on. A finished-job message
// carries the job's parameter record (the "JobData" of "Event_JobFinished"),
// which names its merge and data root; the information record of a job
// update names them as well. A message is a hint: any process of the
// network may send one, with any names. A window acts on a job's end only
// once the merge's data root confirms it (confirmedHere, endConfirmedHere);
// the names alone (finishedHere) only pick the messages worth that look.
namespace MergeJobs {

// Whether a text (a record's) names the data root's folder: the same folder
// through links when both exist, else the same cleaned path. An empty text
// names no folder.
bool sameDataRoot(const std::string& named, const DataRoot& root);

// Whether the record is of a job of this merge ("Merge_Name") in the merge's
// data root ("VelmoraPath"): a merge of the same name in another data root
// is another merge. With a class name, also whether the job is of that class
// ("ClassName"). A null record is of no merge.
bool finishedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                  const std::string& className = std::string());

// Whether the job ran on this host ("HostName" is the local host name). A job
// of another host that shares the data root wrote its files there as well:
// only a window that acts on this host's state alone asks this. The name is
// the message's own; confirmedHere checks it with the run's summary.
bool ranOnThisHost(const std::shared_ptr<DataStore>& record);

// Whether the merge's data root confirms the finished-job record: a job of
// this merge (finishedHere, with the class when given) whose run left its
// summary in the merge's data root, recording what the message says of the
// run (FinishedJobs::summaries_of_run), and whose summary answers no other
// message: each run's summary confirms one message, so that a message sent
// again is no new run. The windows of one process that hear the same
// message share its summary. Fills `run` (given) with the summary.
bool confirmedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                   const std::string& className = std::string(), FinishedJobs::JobSummary* run = nullptr);

// Whether the merge's data root confirms a job's last status message
// ("Status" "Finished", sent after the finished message), which names the
// job's summary ("SummaryFile"): a job of this merge (finishedHere) whose
// summary of its class lies in the merge's data root, written whole, and
// records the merge, the data root and the message's value of each of
// `keys`.
bool endConfirmedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                      const std::vector<std::string>& keys);

}  // namespace MergeJobs

}  // namespace Tarnwick
