#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(PVO_Gridded_CellWidgetContainer, DigitsColoursAndLayout)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    ASSERT_EQ(grid.m_widgets.size(), 9u);
    EXPECT_EQ(grid.m_visibleRows, 2);
    EXPECT_EQ(grid.m_visibleColumns, 2);
    // Creation order is row-major; the digit counts down the columns.
    const PVO__Gridded_CellWidget& w01 = *grid.m_widgets[1];
    EXPECT_EQ(w01.m_row, 0);
    EXPECT_EQ(w01.m_column, 1);
    EXPECT_EQ(w01.m_color, QColor(122, 122, 0));
    EXPECT_EQ(w01.m_label->text().contains("Press \"4\" on the basemap"), true);
    EXPECT_EQ(grid.m_widgets[5]->m_index, 7);  // row 1, column 2: digit 8
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(2, 2), QColor(255, 122, 255));
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(3, 0), QColor(255, 255, 255));

    grid.m_visibleRows = 1;
    grid.m_visibleColumns = 3;
    grid.resize(640, 400);
    grid.placeCells();
    std::vector<int> xs;
    for (PVO__Gridded_CellWidget* w : grid.m_widgets)
        if (!w->isHidden()) {
            EXPECT_EQ(w->width(), 200);
            xs.push_back(w->x());
        }
    EXPECT_EQ(xs, (std::vector<int>{10, 220, 430}));

    // No room: a widget 120 pixels wide keeps its previous layout.
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    const QRect before = w.m_plot->geometry();
    w.resize(120, 300);
    w.placeWidgets();
    EXPECT_EQ(w.m_plot->geometry(), before);
}

TEST(PVO_Gridded_CellWidgetContainer, PlotOfACell)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    w.reload_plot();  // no data: an empty plot
    auto data = std::make_shared<PVO_Gridded_Data>("/nonexistent/0_0", PVO_CellKey{0, 0});
    data->m_counts = std::make_shared<Array_Double_2D>(2, 2);
    data->m_counts->fill(0.0);
    data->m_counts->set(0, 0, 1.0);
    data->m_counts->set(1, 1, 0.4);
    data->m_predicted = {{0, 0}, {50, 10}};
    w.m_data = data;
    w.m_logarithm = true;
    testing::internal::CaptureStdout();
    w.reload_plot();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PVO__Gridded_CellWidget::reload_plot()   TraceCount "), std::string::npos) << out;
    grid.resize(600, 600);
    grid.placeCells();
    w.grab().save("/tmp/f98_gridded_cell.png");
}

namespace {

// A gridded binning folder of cells (i, 0), i = 0..n-1, each 20 offset bins
// of 500 with picks in every bin along t = x / 2 + 20 and that curve.
void writeGriddedBinning(const std::string& folder, int n, double spacing)
{
    QDir().mkpath(QString::fromStdString(folder));
    auto description = std::make_shared<Buffer>(1024);
    description->putInt32(10022982);
    description->putInt32(1000);
    DataStore record;
    record.value_set_double("CenterSpacing", spacing);
    record.value_set("Pick", "Pick_User");
    record.serialize(description);
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (int i = 0; i < n; ++i) keys.push_back({i, 0});
    description->putIntPairVector(keys);
    auto save = [](const std::string& path, const std::shared_ptr<Buffer>& b) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(b->data()), static_cast<qint64>(b->position()));
    };
    save(folder + "/Description.file", description);
    for (int i = 0; i < n; ++i) {
        auto b = std::make_shared<Buffer>(1 << 16);
        b->putInt32(6662982);
        b->putInt32(1000);
        DataStore cell;
        cell.value_set("OffsetBin", "500");
        cell.value_set("TimeBin", "10");
        cell.serialize(b);
        Array_Double_2D counts(20, 600);
        counts.fill(0.0);
        for (int k = 0; k < 20; ++k) counts.set(k, static_cast<int32_t>(((k + 0.5) * 500 / 2 + 20) / 10), 10.0);
        counts.serialize(b);
        b->putPointVector({{0, 1500}, {100, 2000}, {200, 2500}});
        b->putPointVector({{1000, 520}, {5000, 2520}, {10000, 5020}});
        save(folder + "/" + std::to_string(i) + "_0", b);
    }
}

std::unique_ptr<PickTimeVsOffsetWidget_Gridded> griddedWindow(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<PickTimeVsOffsetWidget_Gridded>(merge);
    w->resize(1200, 800);
    testing::internal::GetCapturedStdout();
    return w;
}

}  // namespace

TEST(PickTimeVsOffsetWidget_Gridded, BinningCellsTrendsAndPickKill)
{
    auto merge = squareMerge("PvoGridded");
    merge->dataStore()->value_set("Units", "Feet");
    writeGriddedBinning(merge->path("PVO_Gridded") + "/North_2", 3, 1000);
    auto w = griddedWindow(merge);
    EXPECT_EQ(w->objectName(), "PickTimeVsOffsetWidget_Gridded");
    ASSERT_EQ(w->m_comboBinning->count(), 1);
    ASSERT_TRUE(w->m_binning);
    EXPECT_EQ(w->m_binning->m_accepted.size(), 3u);
    EXPECT_EQ(w->m_pickLabel->text().contains("Pick_User"), true);
    EXPECT_EQ(w->m_leMaxOffset->text(), "9850");  // 9750 + 100

    // Every pick lies on the curve: none outside the halo.
    w->m_chkHalo->setChecked(true);
    w->handle_halo();
    EXPECT_EQ(w->m_haloLabel->text().contains("Approximately 0% picks killed"), true)
        << w->m_haloLabel->text().toStdString();

    // Key "4" gives the nearest accepted centre to the widget of digit 4.
    testing::internal::CaptureStdout();
    w->handleKeyMapClick(Qt::Key_4, 1900, 300);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w->m_container->m_widgets[1]->m_data);
    EXPECT_EQ(w->m_container->m_widgets[1]->m_data->m_key, (PVO_CellKey{2, 0}));

    ScriptedAskScope ask;
    ModalAnswers answers;
    QSignalSpy modified(merge.get(), &Program_Merge::signal_trend_modified);
    // A location spacing of one centre spacing puts a location on every cell.
    answers.ok([](QWidget* dialog) {
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->text() == "10000") e->setText("1000");
    });
    w->create_trends();
    EXPECT_EQ(modified.count(), 1);
    ASSERT_TRUE(merge->moveoutTrend());
    ASSERT_EQ(merge->moveoutTrend()->m_list.size(), 3u);
    EXPECT_EQ(merge->moveoutTrend()->m_list[2]->m_x, 2000);
    EXPECT_EQ(merge->moveoutTrend()->m_list[2]->m_picks.front(), std::make_pair(1000.0, 520.0));

    LaunchRecorder recorder;
    w->m_leHalo->setText("1500");
    answers.ok();
    w->pick_kill();
    EXPECT_EQ(w->m_leHalo->text(), "1000");
    std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    EXPECT_EQ(launches[0].record->value_get("ClassName", ""), "TraceTableModification");
    std::shared_ptr<DataStore> kill = launches[0].record->tree_get("PickKillUsingTrend");
    EXPECT_EQ(kill->value_get("MaxError", ""), "1000.000000");
    EXPECT_TRUE(launches[0].record->buffer_get("Trend"));

    answers.ok();
    w->newBinning();
    launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    const std::vector<std::pair<const char*, const char*>> expected{{"ClassName", "PVO_Gridded_Job"},
                                                                    {"le_name", "EDIT"},
                                                                    {"le_bin_center", "5280"},
                                                                    {"le_bin_radius", "5280"}};
    for (auto [key, value] : expected) EXPECT_EQ(launches[0].record->value_get(key, "-"), value) << key;
}

TEST(PickTimeVsOffsetWidget_Gridded, UnusableBinningsDoNothing)
{
    auto merge = squareMerge("PvoGriddedBad");
    writeGriddedBinning(merge->path("PVO_Gridded") + "/Zero", 3, 0);
    auto w = griddedWindow(merge);
    ASSERT_TRUE(w->m_binning);
    ScriptedAskScope ask;
    ModalAnswers answers;
    LaunchRecorder recorder;
    QSignalSpy modified(merge.get(), &Program_Merge::signal_trend_modified);
    w->create_trends();
    w->pick_kill();
    w->handleKeyMapClick(Qt::Key_1, 0, 0);
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_EQ(modified.count(), 0);
    EXPECT_FALSE(w->m_container->m_widgets[0]->m_data);
    EXPECT_TRUE(recorder.none());
}
