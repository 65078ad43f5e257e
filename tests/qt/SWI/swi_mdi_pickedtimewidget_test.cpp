#include "qt/SWI/swi_mdi_pickedtimewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The display on a freshly written fixture model, with the codes the model
// announces.
struct PickQc {
    explicit PickQc(const std::string& name)
    {
        folder = SwiFixture::write_model(name);
        quietly([&] {
            model = std::make_shared<SWI_Model>(name, VelmoraAppData::root_path_of(folder));
            widget = std::make_unique<SWI_MDI_PickedTimeWidget>(SwiFixture::merge(), model,
                                                               std::make_shared<SWI_DispersionCurveComputer>());
        });
        QObject::connect(model.get(), &SWI_Model::message, widget.get(),
                         [this] { codes.push_back(model->m_message->value_get_int("Message", -999)); });
    }
    // Selects the frequency entry of that text.
    void frequency(const QString& text)
    {
        widget->m_frequency->setCurrentIndex(widget->m_frequency->findText(text));
        quietly([&] { widget->reload_plot(); });
    }
    SWI_PickedTime_PR* map() const
    {
        const auto maps = bases<SWI_PickedTime_PR>(widget->m_map);
        return maps.size() == 1 ? maps[0] : nullptr;
    }

    std::string folder;
    std::shared_ptr<SWI_Model> model;
    std::unique_ptr<SWI_MDI_PickedTimeWidget> widget;
    std::vector<int> codes;
};

// The frequency of the grid index nearest to f.
double gridFrequency(double f)
{
    const double df = SWI_Settings::instance().frequency_step;
    return std::round(f / df) * df;
}

// A drag on the map surface from (x, y) by (dx, dy) pixels, through the
// handler's input record, ending on world (wx, wy).
void drag(LineDragUIH& h, int dx, int dy, double wx, double wy)
{
    UID& d = *h.m_data;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    d.Which = UID::MousePressed;
    d.pMouseEvent = &press;
    d.ScreenX = 50;
    d.ScreenY = 50;
    d.WorldX = 0.0;
    d.WorldY = 0.0;
    h.update();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50 + dx, 50 + dy), QPointF(50 + dx, 50 + dy),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    d.Which = UID::MouseReleased;
    d.pMouseEvent = &release;
    d.ScreenX = 50 + dx;
    d.ScreenY = 50 + dy;
    d.WorldX = wx;
    d.WorldY = wy;
    h.update();
    d.pMouseEvent = nullptr;
}

}  // namespace

// The controls, the frequency list (truncated to hundredths) and the labels
// as a user sees them.
TEST(SwiPickedTimeWidget, AsBuilt)
{
    struct Case {
        int index;
        double df;
        const char* text;
    };
    const Case cases[] = {{0, 0.9765625, "0.000000"}, {1, 0.9765625, "0.970000"}, {2, 0.9765625, "1.950000"},
                          {10, 0.9765625, "9.760000"}, {3, 0.1, "0.300000"}};
    for (const Case& c : cases)
        EXPECT_EQ(SWI_MDI_PickedTimeWidget::frequency_text(c.index, c.df).toStdString(), c.text) << c.index;

    PickQc d("Q1");
    SWI_MDI_PickedTimeWidget& w = *d.widget;
    EXPECT_EQ(w.objectName(), "SWI_MDI_PickedTimeWidget");
    QStringList modes;
    for (int i = 0; i < w.m_mode->count(); ++i) modes << w.m_mode->itemText(i);
    EXPECT_EQ(modes, QStringList({"Mode 0", "Mode 1 ", "Mode 2 ", "Mode 3 "}));
    EXPECT_EQ(w.m_rb_velocity->text().toStdString(), "Display picked phase velocity");
    EXPECT_TRUE(w.m_rb_velocity->isChecked());
    EXPECT_EQ(w.m_rb_minimum->text().toStdString(), "Display minimum picked frequency");
    EXPECT_EQ(w.m_rb_maximum->text().toStdString(), "Display maximum picked frequency");
    EXPECT_EQ(w.m_mouse_mode->itemText(0), "Select location");
    EXPECT_EQ(w.m_mouse_mode->itemText(1), "Draw profile line ");
    EXPECT_EQ(w.m_le_radius->text(), "500");
    EXPECT_TRUE(w.m_cb_picked->isChecked());
    EXPECT_FALSE(w.m_cb_sources->isChecked());
    EXPECT_EQ(w.m_cb_auto_reload->text(), "Automaticlly reload plot when picks updated");
    QStringList buttons;
    for (auto* b : w.findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_TRUE(buttons.contains("Edit the selected frequency"));
    EXPECT_TRUE(buttons.contains("Reload map and profile"));
    EXPECT_EQ(w.m_frequency->currentIndex(), 0);
    EXPECT_EQ(w.m_frequency->currentText(), "0.000000");
    EXPECT_EQ(w.m_profile->m_hAxis->m_title, "Distance along profile");
    EXPECT_EQ(w.m_profile->m_vAxis->m_title, "Frequency");

    d.frequency(SWI_MDI_PickedTimeWidget::frequency_text(10, SWI_Settings::instance().frequency_step));
    const double f = w.m_frequency->currentText().toDouble();
    EXPECT_TRUE(w.m_map->m_topLabel->text().contains("Picked phase velocity at frequency = " + QString::number(f)));
    ASSERT_TRUE(d.map());
    EXPECT_EQ(d.map()->m_frequency, f);
    w.m_rb_minimum->setChecked(true);
    quietly([&] { w.reload_plot(); });
    EXPECT_TRUE(w.m_map->m_topLabel->text().contains("Minimum picked frequency"));
    EXPECT_FALSE(w.m_frequency->isEnabled());
    ASSERT_TRUE(d.map());
    EXPECT_TRUE(d.map()->m_showMinimum);

    // Stepping stops at both ends of the list.
    w.m_frequency->setCurrentIndex(0);
    w.prior_freq();
    EXPECT_EQ(w.m_frequency->currentIndex(), 0);
    w.m_frequency->setCurrentIndex(w.m_frequency->count() - 1);
    quietly([&] { w.next_freq(); });
    EXPECT_EQ(w.m_frequency->currentIndex(), w.m_frequency->count() - 1);
    w.m_frequency->setCurrentIndex(3);
    quietly([&] { w.next_freq(); });
    EXPECT_EQ(w.m_frequency->currentIndex(), 4);
}

// A drag of 12 pixels sets the model's line and announces it (message 0,
// which rebuilds the section); 11 pixels is a click and changes nothing. A
// click on the map or the section makes the nearest location active.
TEST(SwiPickedTimeWidget, DragAndClicks)
{
    PickQc d("Q1");
    SWI_MDI_PickedTimeWidget& w = *d.widget;
    w.m_mouse_mode->setCurrentIndex(1);
    w.load_uih();
    ASSERT_TRUE(w.m_map_drag->m_data);
    const auto before = w.m_model->m_line;
    quietly([&] { drag(*w.m_map_drag, 6, 5, 200, 200); });
    EXPECT_EQ(w.m_model->m_line, before);
    EXPECT_TRUE(d.codes.empty());
    quietly([&] { drag(*w.m_map_drag, 6, 6, 200, 200); });
    ASSERT_NE(w.m_model->m_line, before);
    EXPECT_DOUBLE_EQ(w.m_model->m_line->x2, 200.0);
    EXPECT_EQ(d.codes, std::vector<int>({0}));
    EXPECT_EQ(bases<SWI_PickList_Interpolation_Line_PR>(w.m_profile).size(), 1u);
    EXPECT_EQ(overlays<PR_LineSegment>(w.m_map).size(), 1u);
    ASSERT_TRUE(w.m_line);
    EXPECT_DOUBLE_EQ(w.m_line->y2, 200.0);

    d.codes.clear();
    w.m_map_click->WorldX = SwiFixture::x_of(6) + 4;
    w.m_map_click->WorldY = SwiFixture::y_of(6) - 3;
    quietly([&] { w.handleMapClick(w.m_map_click.get()); });
    EXPECT_EQ(d.codes, std::vector<int>({2}));
    ASSERT_TRUE(w.m_model->m_active_gather);
    EXPECT_EQ(w.m_model->m_active_gather->id, 6);
    // 141.4 along the diagonal line is location 5 (100, 100).
    w.m_profile_click->WorldX = std::sqrt(2.0) * 100.0;
    quietly([&] { w.handleProfileClick(w.m_profile_click.get()); });
    EXPECT_EQ(w.m_model->m_active_gather->id, 5);
}

// The two selected picks of one location, 400 and 420, both become 410 (the
// second pass weighs them alike); picks of another mode or a frequency
// 0.55 df away stay. "pick_shot" is written and message 3 sent. A radius
// that does not read or lies outside 10 .. 1000 is refused under its label,
// as typed: no pick changes, nothing is saved or sent.
TEST(SwiPickedTimeWidget, SmoothingAtOneFrequency)
{
    PickQc d("Q1");
    SWI_MDI_PickedTimeWidget& w = *d.widget;
    SWI_Model& m = *d.model;
    const double df = SWI_Settings::instance().frequency_step;
    const double f = gridFrequency(10.0);
    m.picklist_ensure(5);
    auto& list = *m.MapShotPicks[5];
    list.add_pick(0, f, 400.0);
    list.add_pick(0, f + 0.3 * df, 420.0);
    list.add_pick(0, f + 0.56 * df, 500.0);
    list.add_pick(1, f, 900.0);
    d.frequency(SWI_MDI_PickedTimeWidget::frequency_text(static_cast<int>(std::round(f / df)), df));
    ASSERT_LT(std::fabs(w.m_frequency->currentText().toDouble() - f), 0.05 * df);

    auto& fs = VelmoraFileSystem::instance();
    fs.file_remove(VelmoraAppData::root_path_of(d.folder + "/pick_shot"));
    for (const char* typed : {"5", "5000", "abc", ""}) {
        SCOPED_TRACE(typed);
        w.m_le_radius->setText(typed);
        d.codes.clear();
        ScriptedAskScope refused;
        quietly([&] { w.pick_smooth_one_freq(); });
        ASSERT_EQ(refused.ask->said.size(), 1u);
        EXPECT_EQ(refused.ask->said[0].title, "Pick edit radius (ft/m)");
        EXPECT_EQ(w.m_le_radius->text().toStdString(), typed);
        EXPECT_TRUE(d.codes.empty());
        EXPECT_EQ(list.picks.front()->velocity, 400.0);
    }
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(d.folder + "/pick_shot")));
    for (const char* typed : {"10", "1000", "100"}) {
        w.m_le_radius->setText(typed);
        d.codes.clear();
        quietly([&] { w.pick_smooth_one_freq(); });
        EXPECT_EQ(w.m_le_radius->text().toStdString(), typed);
        EXPECT_EQ(d.codes, std::vector<int>({3}));
    }
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(d.folder + "/pick_shot")));
    std::vector<double> mode0, mode1;
    for (const auto& p : list.picks) (p->mode == 0 ? mode0 : mode1).push_back(p->velocity);
    ASSERT_EQ(mode0.size(), 3u);
    EXPECT_NEAR(mode0[0], 410.0, 0.01);
    EXPECT_NEAR(mode0[1], 410.0, 0.01);
    EXPECT_EQ(mode0[2], 500.0);
    EXPECT_EQ(mode1, std::vector<double>({900.0}));

    // A radius too small for the survey's extent makes no grid: the user is
    // told, however often, and nothing is reported or smoothed.
    m.MapShotGatherInfo.begin()->second->x = 1.0e7;
    w.m_le_radius->setText("10");
    ScriptedAskScope ask;
    Reports reports;
    for (int i = 0; i < 150; ++i) quietly([&] { w.pick_smooth_one_freq(); });
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(ask.ask->of("critical"),
              std::vector<std::string>(150, "Cannot smooth picks / Pick edit radius too small for the survey: grid not made"));
    EXPECT_NEAR(list.picks.front()->velocity, 410.0, 0.01);
}

// A smoothing whose save of "pick_shot" keeps failing is reported and told
// once, however often it is repeated, and the first that can write saves the
// picks; under
// the window that saves the picks on message 3 the display leaves the save,
// and its failure, to it.
TEST(SwiPickedTimeWidget, AFailingPickSaveIsToldOnce)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where "pick_shot" was
        bool hosted;
    } cases[] = {{"a folder in the way", false, false}, {"a full disk", true, false}, {"hosted", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickQc d(std::string("QF") + std::to_string(&c - cases));
        SWI_MDI_PickedTimeWidget& w = *d.widget;
        const double df = SWI_Settings::instance().frequency_step;
        const double f = gridFrequency(10.0);
        d.model->picklist_ensure(5);
        d.model->MapShotPicks[5]->add_pick(0, f, 400.0);
        d.frequency(SWI_MDI_PickedTimeWidget::frequency_text(static_cast<int>(std::round(f / df)), df));
        QObject saver;
        if (c.hosted) w.m_picksSaver = &saver;
        const std::string picks = d.folder + "/pick_shot";
        ScriptedAskScope ask;
        Reports reports;
        {
            std::unique_ptr<FileInTheWay> way;
            std::unique_ptr<FullDisk> full;
            if (c.fullDisk) full = std::make_unique<FullDisk>();
            else way = std::make_unique<FileInTheWay>(picks, true);
            for (int i = 0; i < 4; ++i) quietly([&] { w.pick_smooth_one_freq(); });
        }
        EXPECT_LE(reports.messages().size(), 1u);
        const std::vector<std::string> told = ask.ask->of("critical");
        if (c.hosted) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("Picks not saved / The surface-wave picks could not be saved: cannot write " + picks +
                                    ": ",
                                0),
                  0u)
            << told[0];
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(picks));
        quietly([&] { w.pick_smooth_one_freq(); });
        EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(picks)));
        EXPECT_EQ(ask.ask->of("critical").size(), 1u);
    }
}

// With every location picked at 400 m/s (mode 0, 5 to 15 Hz) the velocity
// map at 9.76 Hz and a section across the grid read 400 in every cell.
TEST(SwiPickedTimeWidget, UniformPicksEndToEnd)
{
    PickQc d("Q1");
    SWI_MDI_PickedTimeWidget& w = *d.widget;
    SWI_Model& m = *d.model;
    const double df = SWI_Settings::instance().frequency_step;
    for (int id = 1; id <= SwiFixture::kLocations; ++id) {
        m.picklist_ensure(id);
        for (int i = static_cast<int>(std::ceil(5.0 / df)); i * df <= 15.0; ++i)
            m.MapShotPicks[id]->add_pick(0, i * df, 400.0);
    }
    d.frequency("9.760000");
    SWI_PickedTime_PR* map = d.map();
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->m_hasData);
    const auto& g = *map->m_velocityGrid;
    for (int i = 0; i < g.length1; ++i)
        for (int j = 0; j < g.length2; ++j) ASSERT_NEAR(g.m_data[i][j], 400.0f, 0.5f) << i << "," << j;

    m.m_line = std::make_shared<Line>(-20, -10, 220, 210);
    m.line_interpolations_reset();
    quietly([&] { m.send_message(0); });
    const auto sections = bases<SWI_PickList_Interpolation_Line_PR>(w.m_profile);
    ASSERT_EQ(sections.size(), 1u);
    const auto& line = *sections[0]->m_line;
    ASSERT_TRUE(line.flag);
    int cells = 0;
    for (int k = 0; k < line.points_used; ++k) {
        const auto& c = *line.interpolations[k];
        if (!c.valid) continue;
        for (int j = c.first_inside; j <= c.last_inside; ++j, ++cells)
            ASSERT_NEAR(c.velocity[j], 400.0, 0.5) << k << "," << j;
    }
    EXPECT_GT(cells, 1000);
    grab(w, "swi_pick_qc");
}
