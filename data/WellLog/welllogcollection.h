#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Table;
class WellLogParser;

// A project's wells in the SQLite file "marlowind_sqlite.db" of its folder:
// a well list imported from CSV ("Wells") and a catalogue of LAS files
// ("LasFiles").
class WellLogCollection {
public:
    // Makes nothing: the folder is made by the first store into the
    // database (`wells_load_csv`, `lasfiles_save`); the catalogue starts empty with its
    // six columns ("API", "Curves", "Depth_Start", "Depth_Stop",
    // "Depth_Step", "FileName"; the depths are numbers).
    explicit WellLogCollection(const RootPath& folder);

    RootPath databaseFile() const;
    void folder_make() const;

    // Imports a well list: a CSV with a header line, "Easting", "Northing"
    // and "Elevation" as numbers and every other column text. Only a list
    // with rows and an "API" column replaces the database's Wells table, in
    // one transaction: a list that cannot be stored (reported) keeps the old
    // table and `Wells`, and names the database in `failed`; a list that is
    // refused (unreadable, without rows or an "API" column) says why in
    // `refused`. True when the list replaced them.
    [[nodiscard]] bool wells_load_csv(const RootPath& csv, RootPath* failed = nullptr,
                                      std::string* refused = nullptr);
    void columns_find();
    void api_rows_build();
    // One catalogue row for a valid reader; others add nothing.
    void lasfile_add(std::shared_ptr<WellLogParser> parser);
    // Replaces the database's LasFiles table by the catalogue and reads it
    // back, in one transaction: on failure (reported) the old table stays
    // and the catalogue is not read back. True when stored.
    [[nodiscard]] bool lasfiles_save();

    // Writes a velocity-depth profile block for each "DT" curve of the LAS
    // files of the folder (not its subfolders) whose API is in the well
    // list: "API,Easting,Northing,Ekb" and then "depth,velocity" lines.
    // A list without "API", "Easting" or "Northing" writes an empty output.
    // False when the output could not be written; a well list that cannot
    // be read writes nothing (true).
    [[nodiscard]] static bool import_test(const RootPath& lasFolder, const RootPath& wellList,
                                          const RootPath& output);

    RootPath Folder;
    std::shared_ptr<Table> WellsCsv;
    std::shared_ptr<Table> Wells;
    int64_t ApiColumn = -1;
    int64_t EastingColumn = -1;
    int64_t NorthingColumn = -1;
    std::map<std::string, int64_t> ApiRows;
    std::shared_ptr<Table> LasFiles;
    int64_t LasApiColumn = -1;
    int64_t LasFileNameColumn = -1;
    int64_t LasDepthStartColumn = -1;
    int64_t LasDepthStopColumn = -1;
    int64_t LasDepthStepColumn = -1;
    int64_t LasCurvesColumn = -1;
};

}  // namespace Tarnwick
