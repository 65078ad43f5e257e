/*
 * Drives the raw gather display by filling in its input handlers' fields and calling its slots
 * directly, so no real mouse or key events are needed. The first test runs the display inside its
 * window and follows each edit from the handler, through the model's active taper zone, to the
 * announced codes and the saved files. The second builds the display alone on a model and checks
 * clearing the zones and computing the Radon panel. Each step starts from the zone values left by
 * the one before, so the order of the drags matters.
 */
#include "qt/SWI/swi_mdi_rawgatherwidget.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/radon_linear.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/tools/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Stands in for one mouse move with the left button held, at offset x and time t in ms. The mouse
// mode must be set before the slot runs, as it decides which zone value changes. LeftDown stays
// true on return.
void drag(SWI_MDI_RawGatherWidget& d, int mode, double x, double t)
{
    d.m_mouse_mode->setCurrentIndex(mode);
    d.m_move->LeftDown = true;
    d.m_move->WorldX = x;
    d.m_move->WorldY = t;
    quietly([&] { d.handleSeismicMove(d.m_move.get()); });
}

// A file that cannot be opened gives an empty array, just as an empty file does, so a comparison
// with expected bytes also fails when the file is missing.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The display in the window: the gather with the shaded zone; keys 1 .. 4
// choose the mouse mode; a mode-0 drag to (500, 300) over intercept 0 sets
// the fast velocity to 1666.67 and announces 4, on which the window
// recomputes and saves; mode 1 moves the fast intercept time, mode 2 sets
// the slow velocity through the slow intercept, and mode 3 moves the slow
// intercept time along a slow line that must exist.
TEST(SwiRawGatherWidget, TaperZoneEditing)
{
    auto w = open_at("RG1");
    SWI_MDI_RawGatherWidget& d = *w->m_raw_gather;
    EXPECT_EQ(d.tabText(0).toStdString(), "Seismic");
    EXPECT_EQ(d.tabText(2).toStdString(), "Linear Radon transform");
    ASSERT_EQ(d.m_mouse_mode->count(), 4);
    EXPECT_EQ(d.m_mouse_mode->itemText(3).toStdString(), "Define slow intercept time");
    ASSERT_EQ(d.m_plot->m_plot->m_image->m_baseList.size(), 1u);
    EXPECT_EQ(d.m_plot->m_plot->m_image->m_baseList[0]->m_renderable, d.m_wiggles);
    ASSERT_TRUE(d.m_taper);
    ASSERT_TRUE(w->m_model->m_active_taper);
    EXPECT_EQ(d.m_taper->m_taperZone, w->m_model->m_active_taper);

    // The order matters: key 3 first selects index 2, so 5 and Q show that other keys leave the
    // mode alone, and 1 then moves it back to 0.
    for (const auto& [key, mode] : std::vector<std::pair<int, int>>{{Qt::Key_3, 2}, {Qt::Key_5, 2}, {Qt::Key_Q, 2},
                                                                    {Qt::Key_1, 0}}) {
        d.m_key->Key = key;
        d.handleKeySeismicClick(d.m_key.get());
        EXPECT_EQ(d.m_mouse_mode->currentIndex(), mode) << key;
    }

    // A reference to the model's own zone: values assigned here are what the next drag starts
    // from.
    SWI_SimpleTaperZone& z = *w->m_model->m_active_taper;
    z.time1 = 0.0;
    Announcements heard(*w);
    // Removed first, so that finding the file after the drag proves it was written again.
    QFile::remove(QString::fromStdString(w->m_model->m_folder.child("taper_zone").text()));
    // 1000 * 500 / (300 - 0) = 1666.67 m/s.
    drag(d, 0, 500.0, 300.0);
    EXPECT_NEAR(z.velocity1, 1666.67, 0.01);
    EXPECT_EQ(heard.codes, std::vector<int>({4, 6}));
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(w->m_model->m_folder.child("taper_zone")));
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(w->m_model->m_folder.child("pick_shot")));

    heard.codes.clear();
    drag(d, 0, 500.0, 0.5);
    EXPECT_NEAR(z.velocity1, 1666.67, 0.01) << "less than 1 ms below the intercept";
    EXPECT_TRUE(heard.codes.empty());
    z.velocity1 = 500.0;
    // The fast line keeps its velocity of 500 and passes through the point: 300 - 1000 * 100 / 500
    // = 100 ms.
    drag(d, 1, 100.0, 300.0);
    EXPECT_DOUBLE_EQ(z.time1, 100.0);
    z.time2 = 200.0;
    // 1000 * 300 / (500 - 200) = 1000.
    drag(d, 2, 300.0, 500.0);
    EXPECT_DOUBLE_EQ(z.velocity2, 1000.0);
    // With the slow velocity now 1000, 600 - 1000 * 300 / 1000 = 300 ms.
    drag(d, 3, 300.0, 600.0);
    EXPECT_DOUBLE_EQ(z.time2, 300.0);
    z.velocity2 = 5.0;
    heard.codes.clear();
    drag(d, 3, 300.0, 700.0);
    EXPECT_DOUBLE_EQ(z.time2, 300.0) << "line not set";
    EXPECT_EQ(heard.codes.front(), 4) << "still announced";
    d.m_move->LeftDown = false;
    heard.codes.clear();
    drag(d, 1, 0.0, 0.0);
    d.m_move->LeftDown = false;
    quietly([&] { d.handleSeismicMove(d.m_move.get()); });
    screenshot(*w, "swi_raw_gather", QSize(1600, 1200));
}

// "Clear taper" removes every location's zone, leaves the file with none and
// gives the active location a fresh zone; the Radon transform of 200 x 200
// cells, its edits read with their fallbacks; two traces compute nothing.
TEST(SwiRawGatherWidget, ClearTaperAndRadon)
{
    const std::string folder = SwiFixture::write_model("RG2");
    std::shared_ptr<SWI_Model> model;
    quietly([&] {
        model = std::make_shared<SWI_Model>("RG2", VelmoraAppData::root_path_of(folder));
        model->select_nearest_supergather(100.0, 100.0, false);
    });
    // Several zones, including that of active location 5, so the single one left afterwards must
    // be the fresh one.
    for (int64_t id : {1, 2, 5}) model->taper_ensure(id);
    std::unique_ptr<SWI_MDI_RawGatherWidget> d;
    quietly([&] { d = std::make_unique<SWI_MDI_RawGatherWidget>(SwiFixture::merge(), model); });
    quietly([&] { d->nuke_all_taper(); });
    // Comparing the whole file means a zone record left behind would fail here.
    EXPECT_EQ(fileBytes(folder + "/taper_zone").toHex(' ').toStdString(), "e8 03 00 00 00 00 00 00");
    EXPECT_EQ(model->m_tapers.size(), 1u);
    ASSERT_TRUE(model->m_active_taper);
    EXPECT_EQ(model->m_active_taper, model->m_tapers[5]);
    EXPECT_EQ(d->m_taper->m_taperZone, model->m_active_taper);

    d->m_le_max_velocity->setText("");
    testing::internal::CaptureStdout();
    d->compute_radon();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SWI_MDI_RawGatherWidget::compute_radon(), millisec = "),
              std::string::npos);
    EXPECT_EQ(d->m_le_max_velocity->text().toStdString(), "4000");
    ASSERT_TRUE(d->m_radon->panel());
    EXPECT_EQ(d->m_radon->panel()->length1, 200);
    EXPECT_EQ(d->m_radon->panel()->length2, 200);
    const auto& base = d->m_radon_plot->m_plot->m_image->m_baseList;
    ASSERT_EQ(base.size(), 1u);
    const auto image = std::dynamic_pointer_cast<PR_Array2D>(base[0]->m_renderable);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->m_x0, 1500.0);
    EXPECT_EQ(image->m_y0, 0.0);
    // 200 samples from 1500 to 4000 have 199 intervals, hence the divisor.
    EXPECT_DOUBLE_EQ(image->m_dx, 2500.0 / 199.0);
    EXPECT_DOUBLE_EQ(image->m_dy, 1000.0 / 199.0);
    EXPECT_TRUE(image->m_symmetric);
    EXPECT_EQ(d->m_radon_plot->m_colorArray->colorCount(), 101);

    d->m_gather = model->m_active_gather->gather->subset_Index(0, 2, true);
    quietly([&] { d->handle_active_gather_modified(); });
    // Unreadable text marks whether the edits were read: a computation would have replaced it with
    // a fallback, as it did for the empty maximum above.
    d->m_le_min_velocity->setText("x");
    quietly([&] { d->compute_radon(); });
    EXPECT_EQ(d->m_le_min_velocity->text().toStdString(), "x") << "two traces: nothing computed";
    // The panel of the earlier computation must not outlive the change of gather.
    EXPECT_FALSE(d->m_radon->panel());
}
