#pragma once

// A geometry merge of four shots and four stations around the square polygon
// (0,0)-(500,500) in the test data root, opened as the windows open one; the
// scripted answers for the small questions of AskUser come with it.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// A stored table of a merge changed as a fixture's files are: read from its
// folder (`<merge folder>/ShotTable` or `/StationTable`), changed by `edit`
// and stored whole again. A merge object opened afterwards reads the change;
// one open already does not.
inline void storedTableChange(const std::string& mergeFolder, bool shots, const std::function<void(Table&)>& edit)
{
    TableFileManager files(VelmoraAppData::root_path_of(mergeFolder + (shots ? "/ShotTable" : "/StationTable")), shots ? Hdr::Shot : Hdr::Station);
    const std::shared_ptr<Table> table = files.table_load();
    edit(*table);
    VELMORA_SETUP(files.table_save(table, true));
}

inline std::shared_ptr<Table> squarePoints(const char* name, int32_t firstID,
                                           const std::vector<std::pair<double, double>>& xy)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(xy.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    t->column_add(Hdr::Killed, ColumnType::Int32);
    t->column_add(Hdr::Elevation, ColumnType::Double);
    for (size_t r = 0; r < xy.size(); ++r) {
        t->putInt32(r, id, firstID + static_cast<int32_t>(r));
        t->putDouble(r, e, xy[r].first);
        t->putDouble(r, n, xy[r].second);
        t->putDouble(r, v, 10.0 * (r + 1));
    }
    return t;
}

// Shots 1000 (100,100) and 1001 (400,400) inside, 1002 and 1003 outside;
// stations 2000 (250,250) inside, 2001..2003 outside. "Value" is 10, 20,
// 30, 40 in both tables.
// `shape`, when given, changes both tables before the merge is made of them.
inline std::shared_ptr<Program_Merge> squareMerge(const std::string& name, bool withPolygon = true,
                                                  const std::function<void(Table& shots, Table& stations)>& shape = {})
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const auto shots = squarePoints("Shot", 1000, {{100, 100}, {400, 400}, {800, 100}, {900, 900}});
    const auto stations = squarePoints("Station", 2000, {{250, 250}, {1200, 300}, {700, 700}, {300, 1400}});
    if (shape) shape(*shots, *stations);
    Program_Merge(name, VelmoraAppData::data_root(root), shots, stations);
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    // Without datasets a merge counts as station ordered; these stand for a
    // shot-ordered survey.
    merge->m_order = "Shot";
    merge->m_orderOther = "Station";
    if (withPolygon) {
        auto square = std::make_shared<Polygon>();
        for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {500, 0}, {500, 500}, {0, 500}})
            square->addPoint(x, y);
        VELMORA_SETUP(merge->polygon_set(square));
    }
    return merge;
}

}  // namespace Tarnwick::Test
