#pragma once

#include "data/Shared/rootpath.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class Table;
class WellLogParser;

// A folder tree of LAS files as a list of readers and the "Wells" summary
// table, one row per valid file.
class WellLogManager {
public:
    WellLogManager();

    // Rescans from scratch: replaces `Wells` and `Parsers`.
    void setPath(const RootPath& folder);
    // Scans one folder's files, then its subfolders depth first. A folder
    // reached again through a link is skipped, so a link loop ends.
    void scan_path(const RootPath& folder);
    // The visited-folder set of a walk: true the first time the folder (by
    // its canonical path, so that links to it count as the folder) is met,
    // false when it was visited already.
    static bool folder_visit(std::set<std::string>& visited, const RootPath& folder);

    bool Valid = false;
    RootPath Path;
    std::shared_ptr<DataStore> Description;
    std::vector<std::shared_ptr<WellLogParser>> Parsers;
    std::shared_ptr<Table> Wells;

private:
    std::set<std::string> m_visited;
};

}  // namespace Tarnwick
