/*
 * Walks a folder tree and builds a list of valid LAS readers with a text table beside it, one row
 * per reader in the same order. setPath clears the earlier results, picks up an optional
 * description store and starts the walk, and scan_path calls itself for each subfolder. The set of
 * visited folders is shared by the whole walk; setPath empties it, or a rescan would skip
 * everything.
 */
#include "data/WellLog/welllogmanager.h"

#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/WellLog/welllogparser.h"
#include "data/Shared/velmora.h"

#include <QString>

#include <iostream>

namespace Tarnwick {

WellLogManager::WellLogManager() : Description(std::make_shared<DataStore>()) {}

void WellLogManager::setPath(const RootPath& folder)
{
    Wells = std::make_shared<Table>("Wells", 0);
    Valid = false;
    Parsers.clear();
    Path = folder;
    m_visited.clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The results are already cleared here, so a missing folder leaves an empty table, no readers
    // and Valid false.
    if (!fs.dir_exists(folder)) return;
    // The LAS folder the user chose, outside the data roots as a rule: its
    // names are taken as they are.
    const RootPath description = folder.child("marlowind_description.dat");
    if (fs.file_exists(description)) Description = fs.dataStore_read(description);
    scan_path(folder);
    Valid = !Parsers.empty();
}

bool WellLogManager::folder_visit(std::set<std::string>& visited, const RootPath& folder)
{
    // One folder reached by two names (a link) is visited once.
    const std::string identity = VelmoraFileSystem::instance().dir_identity(folder);
    // The insert tells in one step whether the entry is new. A folder without an identity is known
    // by its path text instead.
    return visited.insert(identity.empty() ? folder.text() : identity).second;
}

void WellLogManager::scan_path(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(folder)) return;
    if (!folder_visit(m_visited, folder)) return;
    if (!Wells) Wells = std::make_shared<Table>("Wells", 0);
    std::cout << "WellLogManager::scan_path " << folder.text() << std::endl;

    std::vector<std::string> names;
    fs.file_list(folder, "", names);
    for (const auto& name : names) {
        // The ending is compared without case and without a dot, so this only narrows the choice;
        // the reader's Valid decides below.
        if (name.empty() || name[0] == '.' || !string_ends_with(string_to_lower(name), "las")) continue;
        const RootPath path = folder.child(name);
        auto parser = std::make_shared<WellLogParser>();
        parser->setFileName(path);
        if (!parser->Valid) continue;
        Parsers.push_back(parser);
        const int64_t row = Wells->row_count();
        Wells->set_row_count(row + 1);
        for (const char* key : {"UWI", "API", "WELLX", "WELLY", "WELL", "EKB", "STRT", "STOP", "STEP"}) {
            Wells->column_add(key, ColumnType::Text);
            // A key the file lacks shows as "?", which keeps it apart from a key with empty data.
            Wells->putString(static_cast<uint64_t>(row), key, parser->parameterData(key, "?"));
        }
        Wells->column_add("FILE", ColumnType::Text);
        Wells->putString(static_cast<uint64_t>(row), "FILE", path.text());
    }

    std::vector<std::string> folders;
    fs.dir_list(folder, folders);
    for (const auto& sub : folders) scan_path(folder.child(sub));
}

}  // namespace Tarnwick
