#pragma once

// Gathers of the pick QC window tests: traces from one shot of the window
// fixture's merge to its stations, with the offsets and picks a test names
// (the positions are the tables'), and the screenshot helper.

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct PickTrace {
    double offset;
    double pick;
};

// Shot `shotRow` of the shot table to station (k mod the station count) for
// trace k.
inline std::shared_ptr<Gather> pickGather(Table& shots, Table& stations, int shotRow,
                                          const std::vector<PickTrace>& traces)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const auto slot = [&](const char* table, const char* column) { return g->headerIndexAdd(table, column, 6); };
    const int32_t sid = slot("Shot", "ShotID"), rid = slot("Station", "StationID");
    const int32_t sx = slot("Shot", "Easting"), sy = slot("Shot", "Northing"), sz = slot("Shot", "Elevation");
    const int32_t sd = slot("Shot", "Depth");
    const int32_t rx = slot("Station", "Easting"), ry = slot("Station", "Northing"), rz = slot("Station", "Elevation");
    const int32_t rd = slot("Station", "Depth");
    const int32_t off = slot("Trace", "Offset"), az = slot("Trace", "Azimuth"), pick = slot("Trace", "Pick_User");
    const auto value = [](Table& t, const char* column, int row) {
        return t.getDouble(static_cast<uint64_t>(row), t.column_index(column, -1));
    };
    const int stationCount = static_cast<int>(stations.row_count());
    for (size_t k = 0; k < traces.size(); ++k) {
        const int r = static_cast<int>(k) % stationCount;
        auto t = g->newTrace();
        t->setHeader(sid, static_cast<double>(shots.getInt64(static_cast<uint64_t>(shotRow), shots.column_index("ShotID", -1))));
        t->setHeader(rid, static_cast<double>(stations.getInt64(static_cast<uint64_t>(r), stations.column_index("StationID", -1))));
        t->setHeader(sx, value(shots, "Easting", shotRow));
        t->setHeader(sy, value(shots, "Northing", shotRow));
        t->setHeader(sz, value(shots, "Elevation", shotRow));
        t->setHeader(sd, 0.0);
        t->setHeader(rx, value(stations, "Easting", r));
        t->setHeader(ry, value(stations, "Northing", r));
        t->setHeader(rz, value(stations, "Elevation", r));
        t->setHeader(rd, 0.0);
        t->setHeader(off, traces[k].offset);
        t->setHeader(az, 10.0 * static_cast<double>(k % 36));
        t->setHeader(pick, traces[k].pick);
    }
    return g;
}

// The gather's record, as written.
inline std::vector<char> bytesOf(const std::shared_ptr<Gather>& g)
{
    auto b = std::make_shared<Buffer>(1024);
    g->toBuffer(b);
    return std::vector<char>(b->data(), b->data() + b->position());
}

inline void screenshot(QWidget& w, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    w.resize(1500, 900);
    w.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

// The shown gather made into one of more than 100 traces whose stations lie
// far outside any model, under IDs no table holds (so that the tables do not
// bring them back).
inline std::shared_ptr<Gather> outsideGather(const std::shared_ptr<Gather>& shown)
{
    auto g = shown->copy();
    while (g->traceCount() <= 100) g->append(shown);
    const int32_t id = g->headerIndex("Station", "StationID");
    const int32_t x = g->headerIndex("Station", "Easting");
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const std::shared_ptr<Trace> t = g->getTrace(i, false);
        t->setHeader(id, 900000.0 + i);
        t->setHeader(x, t->getHeader(x) + 1.0e5);
    }
    return g;
}

// The ID of the merge's middle shot or station, by the merge's order.
inline int middleID(Program_Merge& merge)
{
    const bool station = merge.gather_order() == "Station";
    Table& t = station ? *merge.station_table() : *merge.shot_table();
    return static_cast<int>(
        t.getInt64(static_cast<uint64_t>(t.row_count() / 2), t.column_index(station ? "StationID" : "ShotID", -1)));
}

}  // namespace Tarnwick::Test
