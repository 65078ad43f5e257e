/*
 * Supplies the test gathers and finished DX/DY builders that the sort tests start from. A list of
 * SortTrace goes through sortGather(), which turns it into a gather with samples and headers, and
 * sortOf() feeds such gathers to a manager and flushes its columns to disk. The offset sort tests
 * use sortGather() as well, adding their own headers on top.
 */
#pragma once

// Gathers for DX/DY sorts: one trace per entry, its offset vector given by
// the station position (dx, dy) relative to a shot at the origin.

#include "data/Gather/gather.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/setup_saves.h"

#include <memory>
#include <vector>

namespace Tarnwick::Test {

struct SortTrace {
    int64_t counter;
    int32_t shot;
    int32_t station;
    double dx;
    double dy;
    std::vector<float> samples;
};

// Splits the traces into one list per header, in trace order, so entry i of each list belongs to
// trace i. The samples go first because they create the gather that the headers are then set on.
inline std::shared_ptr<Gather> sortGather(const std::vector<SortTrace>& traces, float dt = 2.0f)
{
    std::vector<std::vector<float>> s;
    for (const auto& t : traces) s.push_back(t.samples);
    auto g = gatherOfSamples(s, dt);
    std::vector<double> c, shot, station, dx, dy, zero;
    for (const auto& t : traces) {
        c.push_back(static_cast<double>(t.counter));
        shot.push_back(t.shot);
        station.push_back(t.station);
        dx.push_back(t.dx);
        dy.push_back(t.dy);
        zero.push_back(0.0);
    }
    setHeaderValues(*g, "Trace", "Counter", c, 3);
    setHeaderValues(*g, "Trace", "ShotID", shot, 3);
    setHeaderValues(*g, "Trace", "StationID", station, 3);
    // With the shot at (0, 0), the station coordinates are themselves the offset vector, so dx and
    // dy reach the sort unchanged.
    setHeaderValues(*g, "Shot", "Easting", zero);
    setHeaderValues(*g, "Shot", "Northing", zero);
    setHeaderValues(*g, "Station", "Easting", dx);
    setHeaderValues(*g, "Station", "Northing", dy);
    return g;
}

// A finished builder in `folder` (created here) holding the gathers.
inline std::shared_ptr<DeltaX_DeltaY_Sort_Manager> sortOf(const std::string& folder, int32_t binSize,
                                                          int32_t maxOffset,
                                                          const std::vector<std::shared_ptr<Gather>>& gathers)
{
    const RootPath place = VelmoraAppData::root_path_of(folder);
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(place));
    auto m = std::make_shared<DeltaX_DeltaY_Sort_Manager>("test", place, binSize, maxOffset, true);
    // The result of adding is not checked here, because some tests pass gathers that must be
    // refused and look at failed() afterwards.
    for (const auto& g : gathers) m->addGather(g);
    // Brings each column's traces to its file, which the callers rely on when they check file
    // sizes or write the sort out.
    for (auto& [x, column] : m->m_columns) VELMORA_SETUP(column->flush(0));
    return m;
}

}  // namespace Tarnwick::Test
