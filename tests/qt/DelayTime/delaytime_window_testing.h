#pragma once

// Delay-time models of the square test merge (tests/qt/MergeManager/
// merge_window_testing.h), made by the model class in the merge's
// "DelayTime" folder, with a branch set of n refractors at one location.

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace Tarnwick::Test {

// Refractor r (1 .. n) of the location: offsets 1000 r .. 1000 (r + 1),
// velocity 2000 r, delay time 10 r.
inline void defineRefractors(BranchLocation& location, int n)
{
    for (int r = 1; r <= n; ++r) {
        const auto u = static_cast<uint64_t>(r);
        location.m_flags->set(r, true);
        location.m_minOffset->m_data[u] = 1000.0f * r;
        location.m_maxOffset->m_data[u] = 1000.0f * (r + 1);
        location.m_velocity->m_data[u] = 2000.0f * r;
        location.m_delayTime->m_data[u] = 10.0f * r;
    }
}

// A saved model of the merge whose branch set holds one location at
// (500, 500) with `refractors` refractors (none for 0), opened afresh
// through the merge.
inline std::shared_ptr<Model_DT> squareModel(Program_Merge& merge, const std::string& name, int refractors)
{
    const RootPath folder = merge.path_delayTime(name);
    QDir().mkpath(QString::fromStdString(folder.text()));
    {
        Model_DT model(folder, name, merge.shot_table(), merge.station_table(), merge.model_grid());
        if (refractors > 0) {
            auto branch = std::make_shared<Branch>();
            auto location = std::make_shared<BranchLocation>(500.0, 500.0);
            defineRefractors(*location, refractors);
            branch->m_list.push_back(location);
            model.branch_set(branch);
        }
    }
    return merge.delayTime_get(name, true);
}

// One refractor under the model's shots and stations: Velocity_0 800,
// Velocity_1 2000, the surface at 100 + x / 20 and the refractor 60 below
// it, deepening northwards; the sparse geometry rebuilt.
inline void layeredColumns(Model_DT& model)
{
    for (const std::shared_ptr<Table>& t : {model.table_shot(), model.table_station()}) {
        const int32_t x = t->column_index("Easting", -1), y = t->column_index("Northing", -1);
        const int32_t z = t->column_add("Elevation", 6), z1 = t->column_add("Elevation_1", 6);
        const int32_t v0 = t->column_add("Velocity_0", 6), v1 = t->column_add("Velocity_1", 6);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto u = static_cast<uint64_t>(r);
            const double e = 100.0 + t->getDouble(u, x) / 20.0;
            t->putDouble(u, z, e);
            t->putDouble(u, z1, e - 60.0 - t->getDouble(u, y) / 25.0);
            t->putDouble(u, v0, 800.0);
            t->putDouble(u, v1, 2000.0);
        }
    }
    model.geom_sparseUpdate();
}

// Shows the window at a size a user would and, with VELMORA_SCREENSHOT_DIR
// set, files a grab of it there.
inline QImage grabWindow(QWidget& w, const std::string& name)
{
    w.resize(1500, 900);
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        image.save(QString(dir) + "/" + QString::fromStdString(name) + ".png");
    return image;
}

// A window of the merge's model, W(merge, model), made without its console
// output.
template <typename W>
std::unique_ptr<W> quietWindow(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<W>(merge, model);
    testing::internal::GetCapturedStdout();
    return w;
}

// The drag as finished from (x1, y1) to (x2, y2).
inline void finishDrag(LineDragUIH& drag, double x1, double y1, double x2, double y2)
{
    drag.Dragging = false;
    drag.m_startWorldX = x1;
    drag.m_startWorldY = y1;
    drag.m_endWorldX = x2;
    drag.m_endWorldY = y2;
}

}  // namespace Tarnwick::Test
