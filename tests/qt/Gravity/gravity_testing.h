#pragma once

// Gravity projects and models for the window tests: a project of its own in
// the test data root and a small prism model with the measured grids.

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto result = f();
    testing::internal::GetCapturedStdout();
    return result;
}

// "Easting", "Northing", "Value" rows.
inline std::shared_ptr<Table> pointTable(const std::vector<std::array<double, 3>>& rows)
{
    auto t = std::make_shared<Table>("Points", static_cast<int64_t>(rows.size()));
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    for (uint64_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, e, rows[r][0]);
        t->putDouble(r, n, rows[r][1]);
        t->putDouble(r, v, rows[r][2]);
    }
    return t;
}

// One row per node of an nx by ny lattice (cell `size` at the origin), a
// little inside each cell, with the value f(i, j).
inline std::shared_ptr<Table> latticeTable(double originX, double originY, double size, int32_t nx, int32_t ny,
                                           const std::function<double(int32_t, int32_t)>& f)
{
    std::vector<std::array<double, 3>> rows;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            rows.push_back({originX + size * i + size * 0.1, originY + size * j + size * 0.1, f(i, j)});
    return pointTable(rows);
}

// A new project "<prefix>_<n>" in the test data root.
inline std::shared_ptr<GravityProject> newGravityProject(const std::string& prefix = "P")
{
    static std::atomic<int> counter{0};
    const std::string name = prefix + "_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
                             std::to_string(counter++);
    return quietly([&] { return std::make_shared<GravityProject>(VelmoraAppData::instance().velmoraPath(), name); });
}

// Model geometry of the tests: 12 x 10 nodes of 100 at (1000, 2000), 4 layers.
struct TestModel {
    static constexpr double kOriginX = 1000.0;
    static constexpr double kOriginY = 2000.0;
    static constexpr double kSize = 100.0;
    static constexpr int32_t kNx = 12;
    static constexpr int32_t kNy = 10;
};

// Creates the model with "Surface", "AcquisitionElevation" and the six
// measured grids (Txx = i + 10 j, the others scaled copies), all saved.
inline std::shared_ptr<GravityModel> newGravityModel(const std::shared_ptr<GravityProject>& project,
                                                     const std::string& name = "h100")
{
    using M = TestModel;
    return quietly([&] {
        auto surface = latticeTable(M::kOriginX, M::kOriginY, M::kSize, M::kNx, M::kNy, [](int, int) { return 100.0; });
        auto model = std::make_shared<GravityModel>(name, project->model_path(name), M::kOriginX, M::kOriginY, M::kSize,
                                                    M::kNx, M::kNy, 20, -500.0, 3.0, 4, surface, 1.0);
        model->grid_from_table("AcquisitionElevation",
                               latticeTable(M::kOriginX, M::kOriginY, M::kSize, M::kNx, M::kNy,
                                            [](int, int) { return 110.0; }),
                               1.0);
        const char* components[] = {"Txx", "Txy", "Txz", "Tyy", "Tyz", "Tzz"};
        for (int c = 0; c < 6; ++c)
            model->grid_from_table(components[c],
                                   latticeTable(M::kOriginX, M::kOriginY, M::kSize, M::kNx, M::kNy,
                                                [c](int i, int j) { return (c + 1) * (i + 10.0 * j); }),
                                   1.0);
        EXPECT_TRUE(model->grids_save());
        return model;
    });
}

}  // namespace Tarnwick::Test

#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

namespace Tarnwick::Test {

// Answers the next modal option dialog: checks its title, lets `fill` set
// the controls, then presses OK (or Cancel).
inline void answerDialog(const QString& title, std::function<void(WidgetDialog*)> fill, bool accept = true)
{
    QTimer::singleShot(0, [title, fill, accept] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), title);
        if (fill) fill(d);
        if (accept) d->handleAccept();
        // Cancelled also when OK was refused (the dialog stays open then).
        if (!d->m_accepted) d->handleCancel();
    });
}

inline void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace Tarnwick::Test
