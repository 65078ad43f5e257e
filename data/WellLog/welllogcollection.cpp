/*
 * Stores a well list and a catalogue of LAS files as tables of one SQLite database, and writes
 * velocity profiles from "DT" curves to a text file. Both stores go the same way: the table is
 * written to the database, read back as a new table object, and its column positions are looked up
 * again. The row index by API is built from the well table after an import. The profile export
 * stands apart: it is static, reads its own copy of the well list and uses neither the database
 * nor the members.
 */
#include "data/WellLog/welllogcollection.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/WellLog/welllogparser.h"

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// The import and the profile export both build their table here, so one list gives the same
// columns and types in both.
std::shared_ptr<Table> wellTable(const std::vector<std::string>& lines)
{
    return std::make_shared<Table>("Wells", lines, false, true);
}

// Truncated toward zero, held within the range of an int.
int truncated(double v)
{
    // Only NaN differs from itself. It has to be caught first, because both range tests below are
    // false for it and the cast would be undefined.
    if (!(v == v)) return 0;
    // Casting a double beyond the int range is undefined, so the limit is returned: 3e9 gives
    // 2147483647, while -2.7 reaches the cast and gives -2.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

WellLogCollection::WellLogCollection(const RootPath& folder)
    : Folder(folder), Wells(std::make_shared<Table>("Wells", 0)), LasFiles(std::make_shared<Table>("LasFiles", 0))
{
    // The depth columns are added as Double before columns_find asks for the same names as Text;
    // this order is what makes them numbers.
    LasFiles->column_add("API", ColumnType::Text);
    LasFiles->column_add("Curves", ColumnType::Text);
    LasFiles->column_add("Depth_Start", ColumnType::Double);
    LasFiles->column_add("Depth_Stop", ColumnType::Double);
    LasFiles->column_add("Depth_Step", ColumnType::Double);
    LasFiles->column_add("FileName", ColumnType::Text);
    columns_find();
}

void WellLogCollection::folder_make() const
{
    // A folder that cannot be made shows as the failure of the database's
    // first statement, which reports on its own.
    static_cast<void>(VelmoraFileSystem::instance().dir_create(Folder));
}

RootPath WellLogCollection::databaseFile() const
{
    return Folder.child("marlowind_sqlite.db");
}

// The checks run before the database is touched, and Wells changes only after the store succeeded.
// A refusal fills `refused` and a failed store fills `failed`, so the caller can tell them apart;
// either pointer may be null. WellsCsv takes the new list as soon as it is read, even if the list
// is then refused.
bool WellLogCollection::wells_load_csv(const RootPath& csv, RootPath* failed, std::string* refused)
{
    const auto refuse = [refused](const char* why) {
        if (refused) *refused = why;
        return false;
    };
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(csv, lines, false))
        return refuse("the file could not be read");
    WellsCsv = wellTable(lines);
    if (WellsCsv->row_count() < 1) return refuse("the list has no rows");
    if (!WellsCsv->column_exists("API")) return refuse("the list has no \"API\" column");
    SqliteShared& sql = SqliteShared::instance();
    const RootPath db = databaseFile();
    // SQLite creates a missing database file but not its folder, so the folder has to come first.
    folder_make();
    // A list that cannot be stored keeps the old table and Wells.
    if (!sql.replaceTable(db, WellsCsv, true)) {
        if (failed) *failed = db;
        return false;
    }
    Wells = sql.extractData(db, "Wells", "SELECT * FROM Wells");
    // Wells is now another table, so the old column positions no longer count. The row index reads
    // through ApiColumn and must follow.
    columns_find();
    api_rows_build();
    return true;
}

// Has to run again whenever Wells or LasFiles is replaced, since the positions belong to one table
// object. column_add serves as the lookup, so a well list without "Easting" still ends up with a
// column of that name.
void WellLogCollection::columns_find()
{
    ApiColumn = Wells->column_add("API", ColumnType::Text);
    EastingColumn = Wells->column_add("Easting", ColumnType::Text);
    NorthingColumn = Wells->column_add("Northing", ColumnType::Text);
    LasApiColumn = LasFiles->column_add("API", ColumnType::Text);
    LasCurvesColumn = LasFiles->column_add("Curves", ColumnType::Text);
    LasDepthStartColumn = LasFiles->column_add("Depth_Start", ColumnType::Text);
    LasDepthStopColumn = LasFiles->column_add("Depth_Stop", ColumnType::Text);
    LasDepthStepColumn = LasFiles->column_add("Depth_Step", ColumnType::Text);
    LasFileNameColumn = LasFiles->column_add("FileName", ColumnType::Text);
}

// Rows are keyed by the exact API text, and a later duplicate replaces an earlier one: if rows 2
// and 5 share an API, the index gives 5.
void WellLogCollection::api_rows_build()
{
    ApiRows.clear();
    const int32_t col = static_cast<int32_t>(ApiColumn);
    for (int64_t r = 0; r < Wells->row_count(); ++r) ApiRows[Wells->getString(static_cast<uint64_t>(r), col)] = r;
}

void WellLogCollection::lasfile_add(std::shared_ptr<WellLogParser> parser)
{
    if (!parser || !parser->Valid) return;
    // The old row count is the index of the new row: with three rows stored, the new one is row 3.
    // Nothing looks for duplicates, so adding a file twice gives two rows.
    const int64_t row = LasFiles->row_count();
    LasFiles->set_row_count(row + 1);
    const auto r = static_cast<uint64_t>(row);
    LasFiles->putString(r, static_cast<int32_t>(LasApiColumn), parser->API);
    LasFiles->putString(r, static_cast<int32_t>(LasFileNameColumn), parser->FileName);
    LasFiles->putDouble(r, static_cast<int32_t>(LasDepthStartColumn), parser->Depth_Start);
    LasFiles->putDouble(r, static_cast<int32_t>(LasDepthStopColumn), parser->Depth_Stop);
    LasFiles->putDouble(r, static_cast<int32_t>(LasDepthStepColumn), parser->Depth_Step);
    LasFiles->putString(r, static_cast<int32_t>(LasCurvesColumn), parser->CurveNames);
    parser.reset();
}

bool WellLogCollection::lasfiles_save()
{
    SqliteShared& sql = SqliteShared::instance();
    const RootPath db = databaseFile();
    folder_make();
    // A catalogue that cannot be stored keeps the old table, and the
    // catalogue in memory as it is.
    if (!sql.replaceTable(db, LasFiles, true)) return false;
    LasFiles = sql.extractData(db, "LasFiles", "SELECT * FROM LasFiles");
    columns_find();
    return true;
}

bool WellLogCollection::import_test(const RootPath& lasFolder, const RootPath& wellList, const RootPath& output)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> lines;
    if (!fs.text_read(wellList, lines, false)) return true;
    const auto wells = wellTable(lines);
    // The -9999 comes back for a missing column, so a negative index means that the list lacks it.
    const int32_t colApi = wells->column_index("API", -9999);
    const int32_t colX = wells->column_index("Easting", -9999);
    const int32_t colY = wells->column_index("Northing", -9999);
    std::cout << "WellLogCollection::import_test " << " col_x " << colX << " col_y " << colY << " col_api " << colApi
              << " row " << wells->row_count() << std::endl;
    std::vector<std::string> profiles;
    // The columns are checked once: a list without them matches no well.
    if (colApi < 0 || colX < 0 || colY < 0) {
        std::cout << "WellLogCollection::import_test the well list needs the columns API, Easting and Northing"
                  << std::endl;
        return fs.text_save(output, profiles);
    }
    std::map<std::string, int64_t> apiRows;
    for (int64_t r = 0; r < wells->row_count(); ++r) apiRows[wells->getString(static_cast<uint64_t>(r), colApi)] = r;

    std::vector<std::string> names;
    fs.file_list(lasFolder, "", names);
    int count = 0, numok = 0, numlas = 0, numdt = 0;
    for (const auto& name : names) {
        ++count;
        auto p = std::make_shared<WellLogParser>();
        // A folder of the user's, outside the data roots as a rule: its
        // names are taken as they are.
        p->setFileName(lasFolder.child(name));
        if (!p->Valid) continue;
        ++numlas;
        // A file without an API line carries the text "ERROR" as its API, so it is looked up under
        // that text and normally finds no well.
        const auto found = apiRows.find(p->API);
        if (found == apiRows.end()) continue;
        ++numok;
        const auto row = static_cast<uint64_t>(found->second);
        const double x = wells->getDouble(row, colX);
        const double y = wells->getDouble(row, colY);
        for (const auto& curve : p->Curves) {
            // The name must match exactly, including case. A file with two "DT" curves can give
            // two blocks.
            if (curve->Name != "DT") continue;
            std::cout << "WellLogCollection::import_test " << " p->API " << p->API << " p->Ekb " << p->Ekb << " x "
                      << x << " y " << y << " p->Depth_Start " << p->Depth_Start << " p->Depth_Stop "
                      << p->Depth_Stop << " p->Depth_Step " << p->Depth_Step << std::endl;
            std::vector<std::string> block;
            block.push_back(format_c("%s,%d,%d,%d", p->API.c_str(), truncated(x), truncated(y), truncated(p->Ekb)));
            const auto length = static_cast<int32_t>(curve->Values->length);
            for (int32_t i = 0; i < length; ++i) {
                const double v = curve->Values->get(i);
                // Written as a negation so that NaN is dropped too. The limit of 40 keeps zero out
                // of the division below and every velocity under 1000000 / 40 = 25000.
                if (!(v > 40.0) || !curve->Present->get(i)) continue;
                // The depth comes from the row number and the header, not from a depth curve:
                // start 1000, step 0.5 and row 4 give 1002.00. Rows the reader could not use still
                // count in i, so later depths do not shift.
                const double depth = i * p->Depth_Step + p->Depth_Start;
                const double velocity = 1000000.0 / v;
                block.push_back(format_c("%0.2f,%0.2f", static_cast<double>(static_cast<float>(depth)),
                                         static_cast<double>(static_cast<float>(velocity))));
            }
            // The size includes the heading line, so a block needs at least three samples: two
            // give a size of 3 and are dropped.
            if (block.size() > 3) {
                profiles.insert(profiles.end(), block.begin(), block.end());
                ++numdt;
            }
        }
    }
    std::cout << "WellLogCollection::import_test " << " count " << count << " numok " << numok << " numlas "
              << numlas << " numdt " << numdt << std::endl;
    return fs.text_save(output, profiles);
}

}  // namespace Tarnwick
