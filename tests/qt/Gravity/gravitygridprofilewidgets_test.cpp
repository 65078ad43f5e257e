/*
 * Drives the profile panel through its combos, check boxes and lines, then reads back the drawn
 * objects from the image lists instead of comparing pixels. A Panel fixture builds a new project,
 * a model and the panel. Grid slots are numbered through all plots, so with four grids per plot
 * slot 4 is the first slot of plot 1. A line reaches the panel as a broadcast message, by a direct
 * call of ipc_line or from the line handler, and the curves must be redrawn before that call
 * returns.
 */
#include "qt/Gravity/gravitygridprofilewidgets.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Gravity/gravity_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The curves drawn in one profile plot.
std::vector<std::shared_ptr<PR_Points>> curves(Painter_CompositeWidget* plot)
{
    // Keeps the order of the image's base list, so the tests can take curve 0 as the first visible
    // slot of the plot and curve 1 as the next one.
    std::vector<std::shared_ptr<PR_Points>> out;
    for (const auto& w : plot->m_plot->m_image->m_baseList)
        if (auto p = std::dynamic_pointer_cast<PR_Points>(w->m_renderable)) out.push_back(p);
    return out;
}

double mean(const std::vector<double>& v)
{
    // An empty vector gives 0 here, which avoids a division by zero.
    double s = 0;
    for (const double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// The default of 4 plots with 4 grids makes 16 slots. Project and model stay reachable, so a test
// can change the model's grids and then ask the panel to reload.
struct Panel {
    explicit Panel(int plots = 4, int grids = 4)
    {
        project = newGravityProject();
        model = newGravityModel(project);
        panel = quietly([&] { return std::make_unique<GravityGridProfileWidgets>(project, model, plots, grids); });
    }
    // Members are destroyed in reverse order, so the panel goes first, while the project and model
    // it was built on still exist.
    std::shared_ptr<GravityProject> project;
    std::shared_ptr<GravityModel> model;
    std::unique_ptr<GravityGridProfileWidgets> panel;
};

}  // namespace

// In name order the model's grids begin "AcquisitionElevation", "Surface", "Txx", which makes
// "Surface" the second entry.
TEST(GravityGridProfileWidgets, StartsWithTheSecondGridEverySlotOffAndSlotColours)
{
    Panel p(2, 6);
    GravityGridProfileWidgets& w = *p.panel;
    ASSERT_EQ(w.m_gridCombos.size(), 12u);
    for (ComboStringList* combo : w.m_gridCombos) EXPECT_EQ(combo->currentText(), "Surface");
    EXPECT_EQ(w.m_basemap->currentText(), "Surface");
    // The map shows the grid its combo names.
    std::shared_ptr<PR_GravityModel_Grid> map;
    // The loop does not stop at a match, so the last grid in the list is the one checked.
    for (const auto& e : w.m_map->m_plot->m_image->m_baseList)
        if (auto g = std::dynamic_pointer_cast<PR_GravityModel_Grid>(e->m_renderable)) map = g;
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_grid->name, "Surface");
    const std::vector<QColor> colours{QColor(0, 0, 0), QColor(0, 0, 255), QColor(255, 0, 255),
                                      QColor(0, 255, 255), QColor(0, 255, 0), QColor(0, 0, 0)};
    // With six grids per plot, slot % 6 is the position inside the plot. Slot 7, for example, is
    // the second slot of plot 1 and must be blue like slot 1.
    for (size_t slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(w.m_colorPickers[slot]->m_color, colours[slot % 6]) << slot;
        EXPECT_FALSE(w.m_visibleBoxes[slot]->isChecked());
    }
    for (QCheckBox* tie : w.m_tieBoxes) EXPECT_FALSE(tie->isChecked());
    QStringList labels;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text().startsWith("Grid number")) labels << l->text();
    // Each number appears twice because the numbering restarts in each of the two plots.
    EXPECT_EQ(labels.count("Grid number 1"), 2);
    EXPECT_EQ(labels.count("Grid number 6"), 2);
    // Without a line the plots hold no curve.
    for (auto* plot : w.m_plots) EXPECT_TRUE(curves(plot).empty());

    // Fewer than three grids: the first fill keeps the first entry.
    const auto project = newGravityProject();
    const auto model = newGravityModel(project);
    // The six erased names leave "Surface" and "Txx". Taking the second entry would now give
    // "Txx", so "Surface" shows that the other rule was used. The panel gets this model object
    // itself, so the change needs no saving.
    model->grids.erase("Txy");
    for (const char* n : {"AcquisitionElevation", "Txz", "Tyy", "Tyz", "Tzz"}) model->grids.erase(n);
    GravityGridProfileWidgets two(project, model, 1, 2);
    EXPECT_EQ(two.m_gridCombos[0]->currentText(), "Surface");  // "Surface", "Txx"
    EXPECT_EQ(two.m_basemap->currentText(), "Surface");
}

TEST(GravityGridProfileWidgets, BroadcastLineRedrawsEveryVisibleCurve)
{
    Panel p;
    GravityGridProfileWidgets& w = *p.panel;
    w.m_gridCombos[0]->selectText("Txx");
    w.m_visibleBoxes[0]->setChecked(true);
    w.m_gridCombos[1]->selectText("Tyy");
    w.m_visibleBoxes[1]->setChecked(true);
    w.m_gridCombos[4]->selectText("Txx");  // plot 1, tied
    w.m_visibleBoxes[4]->setChecked(true);
    w.m_tieBoxes[1]->setChecked(true);

    // A line message as another process broadcasts it.
    auto message = std::make_shared<DataStore>();
    // The line runs 1000 long along the lower edge of the lattice. No event loop runs between the
    // delivery and the checks, so the receiver has to hand the message on within the call.
    message->value_set(Hdr::Event::Event_Type, IPC::Event_Line);
    message->value_set_double(IPC::X1, 1000);
    message->value_set_double(IPC::Y1, 2000);
    message->value_set_double(IPC::X2, 2000);
    message->value_set_double(IPC::Y2, 2000);
    IPC_Receiver::instance()->handleDataStore(message);
    ASSERT_TRUE(w.m_currentLine);
    EXPECT_EQ(w.m_currentLine->x2, 2000);
    EXPECT_EQ(w.m_receivedLine, w.m_currentLine);
    ASSERT_EQ(w.m_lineCollection->m_lines.size(), 1u);

    const auto first = curves(w.m_plots[0]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(first[0]->m_x.size(), 1000u);
    EXPECT_EQ(first[0]->m_x.front(), 0);
    // The tolerance leaves room for a last sample that lies one step short of the end: 1000
    // samples over a length of 1000 are about 1 apart.
    EXPECT_NEAR(first[0]->m_x.back(), 1000, 1.5);
    // The curve starts on node (0, 0) of its grid, and Tyy is 4 Txx.
    EXPECT_NEAR(first[0]->m_y.front(), p.model->grid_get("Txx")->values->get(0, 0), 1e-6);
    EXPECT_NEAR(first[1]->m_y[500], 4 * first[0]->m_y[500], 1e-6);
    EXPECT_EQ(first[0]->m_pen.color(), QColor(0, 0, 0));
    EXPECT_EQ(first[1]->m_pen.color(), QColor(0, 0, 255));
    EXPECT_FALSE(first[0]->m_symbols);
    // Shows that the untied curve has a mean clearly away from zero. Without this the zero mean of
    // the tied curve would prove nothing.
    EXPECT_GT(std::fabs(mean(first[0]->m_y)), 1);
    // "Tie values" removes the curve's own mean.
    const auto tied = curves(w.m_plots[1]);
    ASSERT_EQ(tied.size(), 1u);
    EXPECT_NEAR(mean(tied[0]->m_y), 0, 1e-9);
    // Removing a mean shifts all samples by the same amount, so the difference between two samples
    // must match the untied curve of the same grid.
    EXPECT_NEAR(tied[0]->m_y[10] - tied[0]->m_y[0], first[0]->m_y[10] - first[0]->m_y[0], 1e-9);
    EXPECT_TRUE(curves(w.m_plots[2]).empty());
    EXPECT_EQ(w.m_plots[0]->m_hAxis->m_title, "Distance along profile");

    // A stored segment changes nothing on screen; a short drag replaces the
    // line at once.
    w.iam_lineSegment(false, std::make_shared<Line>(0, 0, 1, 1));
    EXPECT_EQ(w.m_currentLine->x2, 2000);
    // The handler's end points are set by hand in place of mouse events. The drag is 0.5 long, and
    // the last distance on the axis must follow it.
    w.m_lineHandler->m_startWorldX = 1500;
    w.m_lineHandler->m_startWorldY = 2500;
    w.m_lineHandler->m_endWorldX = 1500.5;
    w.m_lineHandler->m_endWorldY = 2500;
    w.handleLineUIH(w.m_lineHandler.get());
    EXPECT_EQ(w.m_currentLine->x1, 1500);
    EXPECT_NEAR(curves(w.m_plots[0])[0]->m_x.back(), 0.5, 0.01);
}

// A grid smaller than the lattice is reported the first time it is drawn,
// not once per curve, line or reload.
TEST(GravityGridProfileWidgets, GridSmallerThanTheLatticeIsReportedOnce)
{
    Panel p;
    GravityGridProfileWidgets& w = *p.panel;
    // The lattice has 12 x 10 nodes and this grid only 3 x 3. It goes straight into the map, so
    // the combos must be reloaded before its name can be selected.
    p.model->grids["Small"] = std::make_shared<GravityModel_Grid>("Small", 3, 3);
    w.reload_combos();
    for (size_t slot : {0u, 1u}) {
        w.m_gridCombos[slot]->selectText("Small");
        w.m_visibleBoxes[slot]->setChecked(true);
    }
    // Opened before the first line is set, so that it catches the message of the first drawing.
    Reports reports;
    w.ipc_line(1000, 2000, 2000, 2000);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad index"});  // two curves of 1000 points
    // These lines all differ in their start point, and the reloads after them repeat the last one.
    // Neither may add a second message.
    for (int i = 0; i < 150; ++i) w.ipc_line(1000, 2000 + i, 2000, 2000);
    for (int i = 0; i < 150; ++i) w.reload_plots();
    EXPECT_EQ(reports.messages().size(), 1u);
    // Returns to the first line, whose start lies on node (0, 0), inside the small grid, and whose
    // end lies ten cells further, far outside it.
    w.ipc_line(1000, 2000, 2000, 2000);
    const auto drawn = curves(w.m_plots[0]);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->m_y.front(), 0);
    EXPECT_LT(drawn[0]->m_y.back(), -900000);  // corners beyond the grid count as -999999
}
