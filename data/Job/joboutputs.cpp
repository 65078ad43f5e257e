/*
 * Turns the kinds of output a job class declares into folder prefixes: declared() gives them
 * relative to the data root, and places() sets the root before each and adds the run's own
 * folders.
 */
#include "data/Job/joboutputs.h"

#include "data/Shared/utilities.h"

namespace Tarnwick {

std::vector<std::string> JobOutputs::declared(const std::string& merge) const
{
    std::vector<std::string> places;
    // One empty relative place: places() joins it to the root, so "/data" gives "/data/", which
    // covers the whole root.
    if (writes(DataRoot)) return {""};
    // A merge name that is no folder name names no place.
    const bool named = path_name_valid(merge);
    // "Merges/" already contains the single merge, so Merge adds nothing beside it.
    if (writes(Merges)) places.push_back("Merges/");
    else if (writes(Merge) && named) places.push_back("Merges/" + merge + "/");
    if (writes(Datasets)) places.push_back("Datasets/");
    if (writes(Networks)) places.push_back("Torch/");
    return places;
}

std::vector<std::string> JobOutputs::places(const std::string& root, const std::string& merge) const
{
    std::vector<std::string> places;
    if (root.empty()) return places;
    const std::string base = root.back() == '/' ? root : root + "/";
    for (const std::string& place : declared(merge)) places.push_back(base + place);
    // The run's own files.
    for (const char* folder : {"JobFiles/", "JobDetails/", "ErrorFiles/", "MPI_JobFiles/", "ScratchDisk/", "IPC/",
                               "AppLockFiles/", "TemporaryVelmora/"})
        places.push_back(base + folder);
    if (path_name_valid(merge)) places.push_back(base + "Merges/" + merge + "/Flows/");
    return places;
}

}  // namespace Tarnwick
