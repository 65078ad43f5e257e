#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class DataRoot;
class Job_Base;
class Program_Merge;

// The one start of every job that opens a merge ("Merge_Name" in
// "VelmoraPath") for work: the data root must be a folder and one of the
// known data roots, the merge name a single path component, and the merge
// must exist (a folder without its description is no merge: nothing is
// made in it). The merge is then opened and the parts the job reads
// (`parts`, flags of `Program_Merge::Parts`) are checked whole
// (`Program_Merge::parts_damaged`) before the job writes anything.
// Otherwise the job records "Result" "Failed" with a line naming the class
// and the cause (each damaged part), and null comes back; nothing is
// written.
std::shared_ptr<Program_Merge> mergejob_open(Job_Base& job, const std::string& className, const std::string& root,
                                             const std::string& mergeName, unsigned parts);

// Why a new merge cannot take the name that
// `MergeBuilder_SeismicDataset::merge_taken` found taken, naming the class:
// the merge "<name>" exists already in <root>, or, where its place is
// reached through a link that leads out of the data root, that link.
std::string mergejob_taken_refusal(const std::string& className, const DataRoot& root,
                                   const std::string& mergeName);

// The refusal of a job that exports (or bins) what a merge opened by
// `mergejob_open` holds, made before any output is opened: a merge without
// datasets records "Result" "Failed" with a line naming the class and the
// cause; with a pick column named, no dataset that has it is "nothing to
// do". True when the job was refused.
bool mergejob_refuse_export(Job_Base& job, const std::string& className, Program_Merge& merge,
                            const std::string& pickName = std::string());

}  // namespace Tarnwick
