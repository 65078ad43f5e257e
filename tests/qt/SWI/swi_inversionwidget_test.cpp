/*
 * Tests the inversion panel as part of the whole surface-wave window, since a finished inversion
 * also reaches the predicted curves, the f-k plot and the layer builder. Most tests replace the
 * active pick list, call inversion() directly and then read the panel's table, error label and
 * details list. Announcements records the codes sent out, which shows whether the rest of the
 * window was told. Refused input goes to a scripted dialog, and batch jobs go to a recorder that
 * the test reads instead of a running job. Picks must be set after the window is open, because
 * they live in its model.
 */
#include "qt/SWI/swi_inversionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_inversiontestwidget.h"
#include "qt/SWI/swi_mdi_dc_fk_widget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The text of the label left of a control in its grid ("" without one).
QString labelLeftOf(QWidget* control)
{
    // Works only for a control placed directly in the grid of its parent widget. The label is
    // looked up in column 0 of the control's row, so a control that itself sits in column 0 would
    // find itself and give an empty text.
    auto* grid = qobject_cast<QGridLayout*>(control->parentWidget()->layout());
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rs, &cs);
    QLayoutItem* item = grid->itemAtPosition(row, 0);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

QStringList itemsOf(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

QStringList detailsOf(const SWI_InversionWidget& panel)
{
    QStringList out;
    for (int i = 0; i < panel.m_details->count(); ++i) out << panel.m_details->item(i)->text();
    return out;
}

// Mode-0 picks at the grid frequencies nearest to first .. last Hz.
void pickGrid(SWI_Model& model, int first, int last, double velocity)
{
    // Picks have to lie on the frequency grid, so each whole Hz is moved to the nearest multiple
    // of the step: 8 Hz becomes 7.8125 Hz. The old picks are dropped first, which makes repeated
    // calls independent of each other.
    const double df = SWI_Settings::instance().frequency_step;
    model.m_active_picklist->picks.clear();
    for (int f = first; f <= last; ++f) model.m_active_picklist->add_pick(0, std::round(f / df) * df, velocity);
}

}  // namespace

// The three tabs and the rows of "Options" with their first texts, in
// metres and in feet.
TEST(SwiInversionWidget, OptionsAsBuilt)
{
    for (const std::string units : {"Meters", "Feet"}) {
        const bool feet = units == "Feet";
        // The two passes use different model names, so the feet model does not overwrite the metre
        // one.
        auto w = open(feet ? "IW1F" : "IW1", units);
        SWI_InversionWidget& p = *w->m_inversion;
        EXPECT_EQ(p.objectName().toStdString(), "SWI_InversionWidget");
        ASSERT_EQ(p.count(), 3);
        EXPECT_EQ(p.tabText(0).toStdString(), "Options");
        EXPECT_EQ(p.tabText(1).toStdString(), "Inversion profile");
        EXPECT_EQ(p.tabText(2).toStdString(), "Inversion details");
        ASSERT_EQ(p.m_combo_layer_count->count(), 10);
        EXPECT_EQ(p.m_combo_layer_count->itemText(0).toStdString(), "1 layer(s)");
        EXPECT_EQ(p.m_combo_layer_count->itemText(9).toStdString(), "10 layer(s)");
        // Index 1 stands for two layers, as the entries start at one layer.
        EXPECT_EQ(p.m_combo_layer_count->currentIndex(), 1);
        EXPECT_EQ(itemsOf(p.m_combo_max_mode), QStringList({"Just use fundamental mode", "Two modes", "Three modes"}));
        EXPECT_EQ(labelLeftOf(p.m_combo_layer_count).toStdString(), "Number of layers");
        EXPECT_EQ(labelLeftOf(p.m_combo_max_mode).toStdString(), "Maximum mode");
        // Only the thickness has a unit that follows the model, and its default is a round number
        // in each: 40 m or 200 ft, not a conversion of one into the other.
        const std::vector<std::tuple<QLineEdit*, std::string, std::string>> edits = {
            {p.m_le_total_thickness, feet ? "Total initial thickness (ft)" : "Total initial thickness (m)",
             feet ? "200" : "40"},
            {p.m_le_poisson, "Poissons ratio", "0.3"},
            {p.m_le_density, "Density (g/cm^3)", "2"},
            {p.m_le_min_freq, "Minimum frequency", "7"},
            {p.m_le_max_freq, "Maximum frequency", "20"}};
        for (const auto& [edit, label, text] : edits) {
            EXPECT_EQ(labelLeftOf(edit).toStdString(), label);
            EXPECT_EQ(edit->text().toStdString(), text) << label;
        }
        EXPECT_EQ(p.m_chk_allow_thickness_update->text().toStdString(), "Allow thickness update:");
        EXPECT_TRUE(p.m_chk_allow_thickness_update->isChecked());
        EXPECT_EQ(p.m_pb_inversion->text().toStdString(), "Perform inversion on current gather");
        EXPECT_EQ(p.m_pb_batch->text().toStdString(), "Perform batch inversion");
        EXPECT_EQ(p.m_note->text().toStdString(), "<font color=red>This takes a few seconds to run</font>");
        EXPECT_EQ(labelLeftOf(p.m_error).toStdString(), "Inversion error");
        EXPECT_EQ(p.m_chk_show_vns->text().toStdString(), "Show VNS");
        EXPECT_EQ(p.m_chk_show_aans->text().toStdString(), "Show AANS");
        EXPECT_FALSE(p.m_chk_show_vns->isChecked());
    }
}

// "Perform inversion on current gather" on picks at 6 .. 14 Hz with the
// window 7 .. 20: the picks from 7.8 Hz are inverted; the table, the misfit,
// the staircase and the predicted curves of modes 0 and 1 follow, message 1
// is announced and the layer builder takes the result.
TEST(SwiInversionWidget, InversionOfTheActivePicks)
{
    auto w = open_at("IW2");
    SWI_InversionWidget& p = *w->m_inversion;
    SWI_Model& model = *w->m_model;
    pickGrid(model, 6, 14, 400.0);
    // Listening starts after the window is open and the picks are set, so only codes sent by the
    // inversion are counted.
    Announcements heard(*w);
    // The count is compared with its value before the run, so copies made while the window opened
    // do not matter.
    const int taken = w->m_layer_builder->m_taken_count;
    quietly([&] { p.inversion(); });

    const SWI_Inversion_New& inv = *p.m_inversion;
    // Nine picks went in. The ones for 6 and 7 Hz land below the minimum of 7 Hz on the grid,
    // which leaves those for 8 .. 14 Hz.
    ASSERT_EQ(inv.picks->pick_count(), 7);
    EXPECT_EQ(inv.picks->picks.front()->frequency, 7.8125);
    EXPECT_TRUE(p.m_result_valid);
    EXPECT_TRUE(detailsOf(p).isEmpty());

    ASSERT_EQ(p.m_table->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << p.m_table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Layer", "V_S", "V_P", "H"}));
    // Two layers, the default, and the half space give three rows. The half space has no lower
    // boundary, so its H cell is empty.
    ASSERT_EQ(p.m_table->rowCount(), 3);
    EXPECT_EQ(p.m_table->item(0, 0)->text().toStdString(), "1");
    EXPECT_EQ(p.m_table->item(1, 0)->text().toStdString(), "2");
    EXPECT_EQ(p.m_table->item(2, 0)->text().toStdString(), "Half space");
    EXPECT_EQ(p.m_table->item(2, 3)->text().toStdString(), "");
    EXPECT_FALSE(p.m_table->item(0, 3)->text().isEmpty());

    EXPECT_EQ(p.m_error->text(), "<font color=blue>" + QString::number(inv.error_rms, 'g', 6) + " m/s</font>");
    // The picks all have one velocity, 400 m/s, which a layered model can match closely. The bound
    // is loose, so that small changes of the solver do not break the test.
    EXPECT_LT(inv.error_rms, 30.0);

    SWI_PredictedCurves* curves = SWI_PredictedCurves::of(&model);
    // Mode 1 has an entry although the panel is set to the fundamental mode only. That entry holds
    // no points, as checked further down.
    ASSERT_EQ(curves->velocity.size(), 2u);
    ASSERT_EQ(curves->wavenumber.size(), 2u);
    const auto forward = inv.forward->mode_curve(0);
    ASSERT_FALSE(forward.empty());
    const PR_Points& velocity = *curves->velocity.at(0);
    const PR_Points& wavenumber = *curves->wavenumber.at(0);
    ASSERT_EQ(velocity.m_x.size(), forward.size());
    for (size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(velocity.m_x[i], forward[i].first);
        EXPECT_EQ(velocity.m_y[i], forward[i].second);
        // The wavenumber is in cycles per metre, without 2 pi: 10 Hz at 400 m/s gives 0.025, a
        // wavelength of 40 m.
        EXPECT_EQ(wavenumber.m_y[i], forward[i].first / forward[i].second) << "1 / wavelength";
    }

    // The f-k plane draws them on its own axis, lowered by its moveout as
    // its picks are (f / v - s(f)), within the wavenumbers of its image.
    SWI_MDI_DC_FK_Widget& fk = *w->m_dc_fk;
    // The moveout has to be on and the plot rebuilt before the overlays are read, else they would
    // still be those of the earlier plot.
    fk.m_cb_lmo->setChecked(true);
    fk.m_slope->m_value->setText("0.3");
    quietly([&] { fk.reload_plot(); });
    // With a slope of zero the moveout would vanish and the comparison below would pass without
    // testing the shift.
    ASSERT_NE(fk.m_lmo_alpha, 0.0);
    std::vector<const PR_Points*> drawn;
    // The overlay list can hold other kinds of renderables, so the cast picks out the curves. They
    // come in mode order, which makes drawn[0] the fundamental mode.
    for (const auto& o : fk.m_plot->m_plot->m_image->m_overlayList)
        if (const auto* points = dynamic_cast<const PR_Points*>(o->m_renderable.get())) drawn.push_back(points);
    ASSERT_EQ(drawn.size(), 2u) << "modes 0 and 1";
    ASSERT_EQ(drawn[0]->m_x.size(), forward.size());
    const SWI_DispersionCurveComputer& dc = *w->m_computer;
    for (size_t i = 0; i < forward.size(); ++i) {
        const auto [f, v] = forward[i];
        const double k = f / v;
        EXPECT_NEAR(drawn[0]->m_y[i], k - fk.moveout(f), 1e-12);
        // The bounds are checked on k before the moveout is taken off, and only from 4 Hz up;
        // lower frequencies are left out of this check.
        if (f >= 4.0) {
            EXPECT_GE(k, dc.kmin) << f;
            EXPECT_LE(k, dc.kmin + dc.nk * dc.dk) << f;
        }
    }
    EXPECT_EQ(drawn[0]->m_pen.color(), QColor(0, 0, 255));
    EXPECT_TRUE(velocity.m_inOverlay);
    EXPECT_FALSE(velocity.m_inBase);
    EXPECT_EQ(velocity.m_pen.color(), QColor(0, 0, 255));
    EXPECT_EQ(curves->velocity.at(1)->m_pen.color(), QColor(255, 0, 0));
    EXPECT_TRUE(curves->velocity.at(1)->m_x.empty()) << "no mode-1 curve: an empty renderable";

    // Exactly one announcement: a second one would make every listener redo its work.
    EXPECT_EQ(heard.codes, std::vector<int>({1}));
    EXPECT_EQ(w->m_layer_builder->m_taken_count, taken + 1);
    ASSERT_EQ(p.m_plot->m_plot->m_image->m_baseList.size(), 1u);
    const auto staircase =
        std::dynamic_pointer_cast<SWI_Inversion_PR>(p.m_plot->m_plot->m_image->m_baseList[0]->m_renderable);
    ASSERT_TRUE(staircase);
    // The plot must point to the very inversion object of the panel, not to an equal one, or a
    // later run could leave an old profile on the screen.
    EXPECT_EQ(staircase->m_inversion, p.m_inversion);
    EXPECT_FALSE(staircase->m_showVp) << "no VNS profile";
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(p.debug_profile_path(), lines, false);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can only match at the start, so this tests that the first line begins
    // with TEMP.
    EXPECT_EQ(lines.front().rfind("TEMP,", 0), 0u);
    EXPECT_EQ(p.debug_profile_path().text(), model.m_folder.child("inversion_profile.csv").text());
    screenshot(p, "swi_inversion_panel", QSize(500, 700));
    // The second picture needs the tab switched first, as only the current tab is drawn.
    p.setCurrentIndex(1);
    screenshot(p, "swi_inversion_profile", QSize(500, 700));
}

// The stops before an inversion: no images, no picks, too few picks, too few
// inside the window, each said. Each attempt first clears the last result.
TEST(SwiInversionWidget, StopsBeforeInverting)
{
    auto w = open_at("IW3");
    SWI_InversionWidget& p = *w->m_inversion;
    SWI_Model& model = *w->m_model;
    // A curve and a valid flag are planted as if left by an earlier run. Without them the checks
    // for clearing would pass even if nothing were cleared.
    SWI_PredictedCurves::of(&model)->velocity[0] = std::make_shared<PR_Points>();
    p.m_result_valid = true;
    Announcements heard(*w);

    // The list is held here while the model has none, and is put back because the later steps
    // write their picks into it.
    const auto keep = model.m_active_picklist;
    model.m_active_picklist.reset();
    quietly([&] { p.inversion(); });
    EXPECT_EQ(detailsOf(p), QStringList({"No picks"}));
    EXPECT_FALSE(p.m_result_valid);
    EXPECT_TRUE(SWI_PredictedCurves::of(&model)->velocity.empty());
    model.m_active_picklist = keep;

    // Two picks are one short of what this check asks for. The next step gets past it and fails at
    // the frequency window instead.
    pickGrid(model, 8, 9, 400.0);
    quietly([&] { p.inversion(); });
    EXPECT_EQ(detailsOf(p), QStringList({"Not enough picks"}));

    // Three picks, one inside 7 .. 20 Hz and above 100 m/s.
    pickGrid(model, 2, 4, 400.0);
    // With this pick and the next the list holds five. Those near 2, 3 and 4 Hz are below the
    // window, 100 m/s is not above the velocity limit, and only 12 Hz at 500 m/s is left.
    model.m_active_picklist->add_pick(0, 10.0, 100.0);
    model.m_active_picklist->add_pick(0, 12.0, 500.0);
    quietly([&] { p.inversion(); });
    const QString few = "Fewer than 2 picks between the minimum and maximum frequency";
    EXPECT_EQ(detailsOf(p), QStringList({few}));
    EXPECT_NE(p.m_error->text().indexOf(few), -1);
    EXPECT_FALSE(p.m_result_valid);
    // A stopped run leaves a table without columns, so no numbers of an older result stand beside
    // the message.
    EXPECT_EQ(p.m_table->columnCount(), 0);
    EXPECT_TRUE(heard.codes.empty());

    // Without a dispersion curve the button says so, beside itself too.
    w->m_computer->computed = false;
    // These are the picks that invert well in the test above, so the missing dispersion curve is
    // the only reason left to stop.
    pickGrid(model, 6, 14, 400.0);
    quietly([&] { p.inversion(); });
    const QString none = "No dispersion curve yet: compute the dispersion image of the gather first";
    EXPECT_EQ(detailsOf(p), QStringList({none}));
    EXPECT_NE(p.m_error->text().indexOf(none), -1);
    EXPECT_TRUE(heard.codes.empty());
}

// A number of the options that does not read or lies outside its range is
// refused under its label, as typed: nothing is inverted, announced or
// cleared. Every field takes what the batch job declares for its key, which
// both buttons read.
TEST(SwiInversionWidget, TypedNumbersAreRefusedOnTheirField)
{
    auto w = open_at("IW6");
    SWI_InversionWidget& p = *w->m_inversion;
    // Guards the cases below: a field that is not tied to a declared key would get no range check
    // at all.
    EXPECT_EQ(unboundFields(&p), std::vector<std::string>());
    pickGrid(*w->m_model, 6, 14, 400.0);
    // A real result comes first, so that the loop can show that a refusal leaves it alone.
    quietly([&] { p.inversion(); });
    ASSERT_TRUE(p.m_result_valid);
    const QString error = p.m_error->text();
    const int used = p.m_inversion->picks->pick_count();
    // Created after the first inversion, whose own announcement must not be counted.
    Announcements heard(*w);
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* field;
    };
    // The cases cover text that is no number, an empty field, and numbers below or above their
    // range.
    for (const Case& c : {Case{p.m_le_poisson, "abc", "Poissons ratio"}, Case{p.m_le_poisson, "0.6", "Poissons ratio"},
                          Case{p.m_le_total_thickness, "5", "Total initial thickness (m)"},
                          Case{p.m_le_density, "", "Density (g/cm^3)"},
                          Case{p.m_le_min_freq, "abc", "Minimum frequency"},
                          Case{p.m_le_max_freq, "2000", "Maximum frequency"}}) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        const QString kept = c.edit->text();
        c.edit->setText(c.text);
        // The picks change on purpose: if a refused inversion ran all the same, it would use three
        // picks and not the seven counted before.
        pickGrid(*w->m_model, 8, 10, 400.0);
        // A new scope for each case starts with no messages, so the count of one belongs to this
        // case.
        ScriptedAskScope scope;
        quietly([&] { p.inversion(); });
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(c.edit->text(), c.text);
        EXPECT_TRUE(p.m_result_valid);
        EXPECT_EQ(p.m_error->text(), error);
        EXPECT_EQ(p.m_inversion->picks->pick_count(), used);
        EXPECT_TRUE(heard.codes.empty());
        // Putting the good text back keeps one bad field per case; otherwise the next refusal
        // could name the wrong label.
        c.edit->setText(kept);
    }
}

// In feet the typed thickness and the picks are divided by 3.2808: a pick of
// 400 ft/s (121.9 m/s) is used, one of 300 ft/s (91.4 m/s) is not.
TEST(SwiInversionWidget, FeetModel)
{
    auto w = open_at("IW4", 5, "Feet");
    SWI_InversionWidget& p = *w->m_inversion;
    SWI_Model& model = *w->m_model;
    model.m_active_picklist->picks.clear();
    model.m_active_picklist->add_pick(0, 8.0, 400.0);
    model.m_active_picklist->add_pick(0, 9.0, 400.0);
    // 300 / 3.2808 = 91.4 m/s is under the limit of 100 m/s. If the limit were applied to the
    // typed 300 ft/s, this pick would stay. It also brings the list to the three picks needed to
    // start, and the two that remain are just enough.
    model.m_active_picklist->add_pick(0, 10.0, 300.0);
    p.m_chk_allow_thickness_update->setChecked(false);
    p.m_combo_layer_count->setCurrentIndex(0);
    quietly([&] { p.inversion(); });
    const SWI_Inversion_New& inv = *p.m_inversion;
    ASSERT_EQ(inv.picks->pick_count(), 2);
    for (const auto& pick : inv.picks->picks) EXPECT_NEAR(pick->velocity, 400.0 / 3.2808, 1e-9);
    // 200 ft is the untouched default of the edit, 60.96 m after the division.
    EXPECT_NEAR(inv.total_thickness, 200.0 / 3.2808, 1e-9);
    EXPECT_FALSE(inv.allow_thickness_update);
    // The typed 2 g/cm^3 enters the inversion as 2000 kg/m^3, in feet models too.
    EXPECT_EQ(inv.density->get(0), 2000.0);
    EXPECT_TRUE(p.m_error->text().endsWith(" m/s</font>")) << "m/s in feet too";
}

// "Perform batch inversion": the job record with the texts as typed once
// they pass their checks (a refused one starts nothing and asks no name);
// Cancel and a name that cannot be a file name start nothing (the latter
// with one report).
TEST(SwiInversionWidget, BatchInversion)
{
    auto w = open("IW5");
    SWI_InversionWidget& p = *w->m_inversion;
    LaunchRecorder recorder;
    ScriptedAskScope scope;
    p.m_combo_layer_count->setCurrentIndex(9);
    p.m_combo_max_mode->setCurrentIndex(2);
    p.m_le_min_freq->setText("abc");
    p.m_chk_allow_thickness_update->setChecked(false);
    // One answer is queued before the refused attempt. As that attempt asks for no name, the
    // answer is still there for the second one.
    scope.ask->texts = {"run1"};
    p.inversion_batch();
    EXPECT_TRUE(recorder.none());
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Minimum frequency");
    EXPECT_EQ(p.m_le_min_freq->text(), "abc");
    p.m_le_min_freq->setText("5.0");
    // Forgets the refusal, so that what is said from here on comes from the accepted attempt.
    scope.ask->said.clear();
    p.inversion_batch();
    // Takes the launch out of the recorder, so that the later check for none sees only what the
    // last two attempts do.
    const auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(scope.ask->of("text"), std::vector<std::string>({"Batch SWI / Analysis name"}));
    EXPECT_EQ(launches[0].argument(), "SingleCPU");
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "SWI_InversionBatch");
    // The layer box is stored as a number of layers, index 9 + 1 = 10, while the mode box below is
    // stored as its plain index. The defaults of -1 would expose a missing key.
    EXPECT_EQ(r.value_get_int("m_combo_layer_count", -1), 10);
    EXPECT_EQ(r.value_get_int("m_combo_max_mode", -1), 2);
    // The text goes over as typed: a value turned into a number and back would read 5.
    EXPECT_EQ(r.value_get("m_le_min_freq", ""), "5.0");
    EXPECT_EQ(r.value_get("m_le_max_freq", ""), "20");
    EXPECT_EQ(r.value_get("m_le_total_thickness", ""), "40");
    EXPECT_EQ(r.value_get("m_le_poisson", ""), "0.3");
    EXPECT_EQ(r.value_get("m_le_density", ""), "2");
    // The default is true, so a key that was never written would fail here.
    EXPECT_FALSE(r.value_get_bool("m_chk_allow_thickness_update", true));
    EXPECT_EQ(r.value_get("analysis_name", ""), "run1");
    EXPECT_EQ(r.value_get("ModelName_SWI", ""), "IW5");
    EXPECT_EQ(r.value_get("Merge_Name", ""), "M1");
    EXPECT_EQ(r.value_get("VelmoraPath", ""), w->m_merge->projectPath());
    EXPECT_TRUE(r.value_exists("User"));

    // The single queued name was used up by the launch above, so this dialog comes back without an
    // answer.
    p.inversion_batch();  // no answer: Cancel
    // Reports are collected only around the bad name, which has to appear as a message to the user
    // and nowhere else.
    Reports reports;
    scope.ask->texts = {"../up"};
    p.inversion_batch();
    EXPECT_TRUE(recorder.none());
    // A typed name is the user's to correct: told, not reported.
    EXPECT_EQ(scope.ask->of("critical").back(), "Batch SWI / Analysis name not valid: Names may not contain / \\ : or control characters");
    EXPECT_TRUE(reports.messages().empty());
}
