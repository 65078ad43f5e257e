#pragma once

// Gathers of the pick QC window tests: traces from one shot of the window
// fixture's merge to its stations, with the offsets and picks a test names
// (the positions are the tables'), the screenshot helper, and the steps the
// tomography pick QC windows' tests share.

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "qt/AANS/tomopickqcwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Tarnwick::Test {

struct PickTrace {
    double offset;
    double pick;
};

// Shot `shotRow` of the shot table to station (k mod the station count) for
// trace k.
inline std::shared_ptr<Gather> pickGather(const Table& shots, const Table& stations, int shotRow,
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
    const auto value = [](const Table& t, const char* column, int row) {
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
    const Table& t = station ? *merge.station_table() : *merge.shot_table();
    return static_cast<int>(
        t.getInt64(static_cast<uint64_t>(t.row_count() / 2), t.column_index(station ? "StationID" : "ShotID", -1)));
}

// Every defined column (i, j) of the partial volume set to value(k) at each
// depth index k.
template <typename Volume, typename Value>
void fillColumns(const std::shared_ptr<Volume>& v, Value value)
{
    for (int32_t i = 0; i < v->length1(); ++i)
        for (int32_t j = 0; j < v->length2(); ++j)
            if (v->has_trace(i, j))
                for (int32_t k = 0; k < v->length3(); ++k) v->set_value(i, j, k, static_cast<float>(value(k)));
}

// The window offers "Pick_Alt" and "Pick_User", the latter chosen.
inline void offerTestPicks(TomoPickQCWidget& w)
{
    w.m_comboPick->setStrings({QStringLiteral("Pick_Alt"), QStringLiteral("Pick_User")});
    w.m_comboPick->selectText(QStringLiteral("Pick_User"));
}

// The gather chosen on the window's map, quietly.
inline void showGather(TomoPickQCWidget& w, const std::shared_ptr<Gather>& g)
{
    testing::internal::CaptureStdout();
    w.m_map->m_gather = g;
    w.handleMapClicked();
    testing::internal::GetCapturedStdout();
}

// The window on a uniform survey picked exactly, with a model of the same
// velocity: the merge's middle gather from offset 100 on is predicted within
// 2 % of its largest pick; the grab filed as `name`.
inline void expectSurveyPredicted(TomoPickQCWidget& w, Program_Merge& merge, const char* name)
{
    EXPECT_EQ(w.m_comboPick->currentText(), "Pick_User");
    w.m_leMinOffset->setText("100");
    testing::internal::CaptureStdout();
    w.m_map->moveToID(middleID(merge));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_displayGather) << out.substr(0, 2000);
    ASSERT_GT(w.m_displayGather->traceCount(), 10);
    const double largest = w.m_displayGather->headerMaximum("Trace", "Pick_User", 0.0);
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(w.m_meanError, 0.02 * largest);
    screenshot(w, name);
}

// The shown gather made into one reaching far outside the model
// (outsideGather) is filtered and shown with at most two reports.
inline void expectOutsideGatherShown(TomoPickQCWidget& w)
{
    ASSERT_TRUE(w.m_displayGather);
    const int64_t before = ErrorReporter::instance().errorCount();
    showGather(w, outsideGather(w.m_displayGather));
    EXPECT_GT(w.m_filteredGather->traceCount(), 100);
    EXPECT_LE(ErrorReporter::instance().errorCount() - before, 2);
}

}  // namespace Tarnwick::Test
