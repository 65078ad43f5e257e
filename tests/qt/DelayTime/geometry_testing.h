#pragma once

// Hand-built geometry for the geometry error panels and the pick QC window:
// a merge whose shots and stations sit where the test says (with their
// initial positions and move columns), a one-refractor delay-time model over
// copies of its tables, and gathers of one shot or station whose picks were
// made from another place than the recorded one.

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/DelayTime/dt_testing.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

using Points = std::vector<std::pair<double, double>>;

// The table of pointTable with the initial positions, the move columns and
// line and point numbers (line 1, point = row).
inline std::shared_ptr<Table> surveyTable(const std::string& kind, const Points& at, int64_t firstID)
{
    auto t = pointTable(kind, at, firstID);
    t->column_copy("Easting", "Easting_Initial");
    t->column_copy("Northing", "Northing_Initial");
    t->column_set_double("DistanceMoved", 0.0);
    t->column_set_double("DirectionMoved", 0.0);
    const int32_t line = t->column_add("LineNumber", ColumnType::Int32);
    const int32_t point = t->column_add("PointNumber", ColumnType::Int32);
    for (int64_t r = 0; r < t->row_count(); ++r) {
        t->putInt32(r, line, 1);
        t->putInt32(r, point, static_cast<int32_t>(r));
    }
    return t;
}

// A merge of the data root, saved and opened again as the windows open one.
inline std::shared_ptr<Program_Merge> geometryMerge(const std::string& name, const Points& shots, const Points& stations,
                                                    const std::string& order)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    Program_Merge(name, VelmoraAppData::data_root(root), surveyTable("Shot", shots, 1000), surveyTable("Station", stations, 2000));
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    merge->m_order = order;
    merge->m_orderOther = order == "Shot" ? "Station" : "Shot";
    return merge;
}

// A model never saved, over copies of the merge's positions: one refractor
// with V1 2000 and T1 `delay` everywhere, its branch window 0 .. 100000.
inline std::shared_ptr<Model_DT> oneRefractorModel(Program_Merge& merge, double delay = 20.0)
{
    const auto copyOf = [](const std::string& kind, const std::shared_ptr<const Table>& t) {
        Points at;
        for (int64_t r = 0; r < t->row_count(); ++r)
            at.push_back({t->getDouble(r, t->column_index("Easting", -1)), t->getDouble(r, t->column_index("Northing", -1))});
        const auto first = static_cast<int64_t>(t->getDouble(0, t->column_index(kind + "ID", -1)));
        return pointTable(kind, at, first);
    };
    auto shots = copyOf("Shot", merge.shot_table());
    auto stations = copyOf("Station", merge.station_table());
    for (const auto& t : {shots, stations}) {
        t->column_set_double("DelayTime_1", delay);
        t->column_set_double("Velocity_1", 2000.0);
        t->column_set_double("Velocity_0", 800.0);
    }
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(-10000, -10000, 200, 0, 100, 100);
    return std::make_shared<Model_DT>(shots, stations, grid, branchWithWindows({{0, 100000}}));
}

// The gather of one point (`kind` "Shot" or "Station", ID `id`, recorded at
// `recorded`) with one trace to each of `others` (IDs from `firstOther`),
// its pick `pick`(distance from `truth` to the other end).
inline std::shared_ptr<Gather> pointGather(const std::string& kind, int64_t id, std::pair<double, double> recorded,
                                           std::pair<double, double> truth, const Points& others, int64_t firstOther,
                                           const std::function<double(double)>& pick)
{
    const std::string other = kind == "Shot" ? "Station" : "Shot";
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const auto slot = [&](const std::string& table, const std::string& column) {
        return g->headerIndexAdd(table, column, 6);
    };
    const int32_t ownID = slot(kind, kind + "ID"), otherID = slot(other, other + "ID");
    const int32_t ox = slot(kind, "Easting"), oy = slot(kind, "Northing");
    const int32_t oxi = slot(kind, "Easting_Initial"), oyi = slot(kind, "Northing_Initial");
    const int32_t rx = slot(other, "Easting"), ry = slot(other, "Northing");
    const int32_t picks = slot("Trace", "Pick_User"), offset = slot("Trace", "Offset");
    const int32_t azimuth = slot("Trace", "Azimuth");
    for (size_t k = 0; k < others.size(); ++k) {
        auto t = g->newTrace();
        t->setHeader(ownID, static_cast<double>(id));
        t->setHeader(otherID, static_cast<double>(firstOther + static_cast<int64_t>(k)));
        t->setHeader(ox, recorded.first);
        t->setHeader(oy, recorded.second);
        t->setHeader(oxi, recorded.first);
        t->setHeader(oyi, recorded.second);
        t->setHeader(rx, others[k].first);
        t->setHeader(ry, others[k].second);
        for (const char* key : {"LineNumber", "PointNumber", "PointIndex"}) {
            t->setHeader(slot(kind, key), 1);
            t->setHeader(slot(other, key), static_cast<double>(k));
        }
        const double dx = others[k].first - recorded.first, dy = others[k].second - recorded.second;
        t->setHeader(offset, std::hypot(dx, dy));
        t->setHeader(azimuth, std::atan2(dy, dx));
        t->setHeader(picks, pick(std::hypot(others[k].first - truth.first, others[k].second - truth.second)));
    }
    return g;
}

// Points on a ring around (x, y), radii cycling through 1500 .. 1900.
inline Points ring(double x, double y, int count)
{
    Points at;
    for (int k = 0; k < count; ++k) {
        const double a = 2.0 * 3.14159265358979 * k / count, r = 1500.0 + 100.0 * (k % 5);
        at.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
    return at;
}

}  // namespace Tarnwick::Test
