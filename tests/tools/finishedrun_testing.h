#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// The summary that the job launcher leaves in the data root when a run ends,
// for the tests that hand a window a finished-job record: the windows act on
// such a record only once the run's summary confirms it.

#include "tests/tools/setup_saves.h"

#include "data/Shared/datastore.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Writes the summary of the run whose finished-job record is `finished` (its
// "Result" and "Comments" included) into this month's folder of "JobFiles"
// of the data root `root` (the current one when empty), under a new name, as
// the launcher writes it: the class, the run kind, the run time, a blank
// line, the record without its outcome and comments, then the outcome. The
// summary's path.
inline std::string writeRunSummary(DataStore& finished, const std::string& root = std::string())
{
    const std::string className = finished.value_get("ClassName", "");
    auto record = std::make_shared<DataStore>();
    for (const std::string& key : finished.value_keys())
        if (key != "Result") record->value_set(key, finished.value_get(key, ""));
    for (const std::string& key : finished.stringList_keys())
        if (key != "Comments") record->stringList_set(key, finished.stringList_get(key));
    for (const std::string& key : finished.tree_keys()) record->tree_set(key, finished.tree_get(key)->clone());
    for (const std::string& key : finished.buffer_keys()) record->buffer_set(key, finished.buffer_get(key));

    std::vector<std::string> lines{className, "Single CPU (not MPI)", "0.1 seconds", " "};
    record->printContents_lines("", true, lines);
    const std::string result = finished.value_exists("Result") ? finished.value_get("Result", "") : std::string();
    const std::vector<std::string> comments =
        finished.stringList_exists("Comments") ? finished.stringList_get("Comments") : std::vector<std::string>();
    if (!result.empty() || !comments.empty()) lines.emplace_back(" ");
    if (!result.empty()) lines.push_back("Result = " + result);
    for (const std::string& comment : comments) lines.push_back("Comment - " + comment);

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath base = root.empty() ? VelmoraAppData::instance().velmoraPath().path() : VelmoraAppData::root_path_of(root);
    const RootPath month = base.child("JobFiles", VelmoraAppData::month_folder_name(std::time(nullptr)));
    VELMORA_SETUP(fs.dir_create(month));
    const RootPath path = fs.file_create_unique(month.child(className + "_01_02_03_04"), ".txt");
    VELMORA_SETUP(path.valid() && fs.text_save(path, lines));
    return path.text();
}

// The finished-job record, its run's summary written.
inline std::shared_ptr<DataStore> withRunSummary(const std::shared_ptr<DataStore>& finished,
                                                 const std::string& root = std::string())
{
    writeRunSummary(*finished, root);
    return finished;
}

}  // namespace Tarnwick::Test
