/*
 * Drives the new-model form over a small merge fixture, from its opening defaults through the
 * preview grid to creation on disk. Each test prepares the merge first, builds the widget with
 * form, types into its line edits and then reads back the fields, the files or the scripted
 * message boxes. Units, water velocity and killed flags belong to the merge, so they are set
 * before the form is built. The create helper runs the creation and hands back its result, and the
 * refusal tests pair that result with what was said and what was left on disk.
 */
#include "qt/AANS/aans_newmodelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/tomowizard_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/merge_flags_testing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Google Test allows one stdout capture at a time, so this helper must not be called while a test
// has its own capture open. The widget shares the fixture's merge, which has to be prepared before
// the call.
std::unique_ptr<AANS_NewModelWidget> form(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<AANS_NewModelWidget>(f.m_merge);
    testing::internal::GetCapturedStdout();
    return w;
}

// Keeps the creation's console output out of the test log and passes on its verdict. The ban on
// nested captures holds here too.
bool create(AANS_NewModelWidget& w)
{
    testing::internal::CaptureStdout();
    const bool made = w.createNewModel();
    testing::internal::GetCapturedStdout();
    return made;
}

// Writes to the merge's data store, not to a form; call it before form so that the defaults are
// taken from the new units.
void setFeet(MergeFixture& f, bool feet) { f.m_merge->dataStore()->value_set("Units", feet ? "Feet" : "Meters"); }

}  // namespace

TEST(AANSNewModel, OpensWithTheUnitsDefaults)
{
    MergeFixture f;
    struct Case {
        bool feet;
        const char* water;  // stored "WaterVelocity"; null: none
        std::vector<QString> velocities;  // water, surface, bottom
    };
    // In feet the stored 1480 replaces the default 1501 in the water field alone. In meters the
    // same stored 1480 is not shown: water and surface both open with 1510.
    const std::vector<Case> cases = {
        {true, nullptr, {"1501", "3000", "19000"}},
        {true, "1480", {"1480", "3000", "19000"}},
        {false, "1480", {"1510", "1510", "4000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feet);
        setFeet(f, c.feet);
        // The cases share one fixture, so a case without a water velocity has to remove the value;
        // otherwise one stored by another case could leak into it.
        if (c.water)
            f.m_merge->dataStore()->value_set("WaterVelocity", c.water);
        else
            f.m_merge->dataStore()->value_remove("WaterVelocity");
        auto w = form(f);
        EXPECT_EQ(w->m_leAngle->text(), "0");
        EXPECT_EQ(w->m_leVerticalSpacing->text(), "40");
        EXPECT_EQ(w->m_leHorizontalSpacing->text(), "120");
        EXPECT_EQ(w->m_leDepth->text(), "2000");
        EXPECT_EQ(w->m_leWaterVelocity->text(), c.velocities[0]);
        EXPECT_EQ(w->m_leVelocitySurface->text(), c.velocities[1]);
        EXPECT_EQ(w->m_leVelocityBottom->text(), c.velocities[2]);
        EXPECT_TRUE(w->m_radInterpolate->isChecked());
        EXPECT_EQ(w->m_leMinElevation->text(), "100");
        EXPECT_EQ(w->m_leMaxElevation->text(), "300");
        // (300 - (100 - 2000)) / 40 + 2
        EXPECT_EQ(w->m_leNodeCountZ->text(), "57");
        // Just the first case meets this condition, so the picture is taken once and not
        // overwritten by the later ones.
        if (c.feet && !c.water) screenshot(*w, "aans_newmodelwidget", 1200, 700);
    }
}

TEST(AANSNewModel, PreviewCoversTheLiveSurveyAndTakesTheDraggedAngle)
{
    MergeFixture f;
    auto w = form(f);
    // A reference into the widget, read again after the drag below. It sees the new angle only
    // because the widget keeps updating this same object.
    const GridExtents& e = *w->m_extents;
    EXPECT_DOUBLE_EQ(e.margin(), 300.0);  // 2.5 node spacings of 120
    EXPECT_DOUBLE_EQ(e.getSizeI(), 120.0);
    // Stations span easting 25..410, shots northing 250, stations 150.
    EXPECT_DOUBLE_EQ(e.rangeX()->min, 25.0 - 300.0);
    EXPECT_DOUBLE_EQ(e.rangeX()->max, 410.0 + 300.0);
    EXPECT_EQ(w->m_leCountI->text().toInt(), e.countI());
    // The width is 710 - (-275) = 985; 985 / 120 is 8.2, cut to 8, plus one gives 9 cells.
    EXPECT_EQ(e.countI(), static_cast<int>((985.0) / 120.0) + 1);
    // Northings 150 to 250 with 300 added on both sides make 700; 700 / 120 is 5.8, cut to 5, plus
    // one gives 6.
    EXPECT_EQ(e.countC(), static_cast<int>((700.0) / 120.0) + 1);

    LineDragUIH& drag = *w->m_lineDrag;
    drag.Dragging = false;
    drag.Click = false;
    drag.m_startScreenX = 0;
    drag.m_startScreenY = 0;
    drag.m_endScreenX = 4;
    drag.m_endScreenY = 0;
    // The world line runs from (0, 0) to (100, 100), which is 45 degrees. It is already set for
    // the first call, so an angle still at 0 shows that the short drag was ignored.
    drag.m_startWorldX = drag.m_startWorldY = 0;
    drag.m_endWorldX = drag.m_endWorldY = 100;
    testing::internal::CaptureStdout();
    w->handleLineDrag(&drag);  // under 5 pixels
    EXPECT_EQ(w->m_leAngle->text(), "0");
    // Now about 57 pixels long, well over the limit. Screen y grows downwards, so -40 points up,
    // in agreement with the world line.
    drag.m_endScreenX = 40;
    drag.m_endScreenY = -40;
    w->handleLineDrag(&drag);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->m_leAngle->text(), "45");
    // The tolerance is tighter than the rounding of this pi: an angle made with full-precision pi
    // would be off by about 1.3e-8 and fail here.
    EXPECT_NEAR(e.angle(), 3.1415926 / 4.0, 1e-9);
}

TEST(AANSNewModel, CreatesTheCleanedNameWithItsVerticalLayout)
{
    MergeFixture f;
    setFeet(f, true);
    f.m_merge->dataStore()->value_remove("WaterVelocity");
    auto w = form(f);
    w->m_leName->setText("my-model 1");
    // The bottom velocity is just 1 above the surface one, so creation is also shown to accept a
    // very small increase.
    w->m_leVelocitySurface->setText("2000");
    w->m_leVelocityBottom->setText("2001");
    // The dash and the space are dropped, and the folder checked below carries this cleaned name,
    // not the typed one.
    EXPECT_EQ(w->modelName(), "mymodel1");
    ASSERT_TRUE(create(*w));
    const std::string folder = f.folder() + "/AANS/mymodel1";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const char* file : {"History.txt", "grids.data", "threed.data", "Description.file"})
        EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(folder + "/" + file))) << file;
    auto description = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get("m_nodeCountZ", ""), "57");
    // 57 nodes 40 apart span 56 * 40 = 2240, so from 320 they reach down to -1920. That takes in
    // both the highest elevation 300 and the deepest point 100 - 2000 = -1900.
    EXPECT_DOUBLE_EQ(description->value_get_double("m_maximumZ", 0), 320.0);
    EXPECT_DOUBLE_EQ(description->value_get_double("m_nodeSpacingZ", 0), 40.0);
    // Compared as text, so the six decimals of the stored number are part of the expectation.
    EXPECT_EQ(description->value_get("WaterVelocity", ""), "1501.000000");

    auto model = f.reopen()->aans_get("mymodel1", false);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->m_nodeCountZ, 57);
}

// A number the model would be made with that does not read or lies outside
// its range is refused under its field, the form keeping what was typed, and
// nothing is made; the preview run before draws with its own limits and
// leaves the field as typed.
TEST(AANSNewModel, CreationRefusesNumbersOnTheirField)
{
    struct Case {
        // A pointer to member lets one loop body fill and read back whichever field the case
        // names.
        QLineEdit* AANS_NewModelWidget::*edit;
        const char* text;
        const char* field;
    };
    // The first four texts are readable numbers that get refused for their value; "abc" and the
    // empty text do not read as numbers at all.
    for (const Case& c : {Case{&AANS_NewModelWidget::m_leVerticalSpacing, "1500", "Vertical node spacing"},
                          Case{&AANS_NewModelWidget::m_leDepth, "100", "Model depth (ft/m)"},
                          Case{&AANS_NewModelWidget::m_leVelocityBottom, "100", "Velocity at max depth"},
                          Case{&AANS_NewModelWidget::m_leWaterVelocity, "90000", "Water velocity"},
                          Case{&AANS_NewModelWidget::m_leHorizontalSpacing, "abc", "Horizontal node spacing"},
                          Case{&AANS_NewModelWidget::m_leAngle, "", "Angle (degrees CCW from east)"}}) {
        SCOPED_TRACE(c.field);
        MergeFixture f;
        auto w = form(f);
        // A usable name, so that the refusal comes from the number and not from the name.
        w->m_leName->setText("deep");
        w->m_leVelocitySurface->setText("3000");
        ((*w).*c.edit)->setText(c.text);
        QPushButton* apply = pushButton(*w, "Apply options...");
        ASSERT_TRUE(apply);
        testing::internal::CaptureStdout();
        apply->click();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(((*w).*c.edit)->text(), c.text);
        // Opened after the preview has run, so the single message counted below belongs to the
        // creation.
        ScriptedAskScope scope;
        EXPECT_FALSE(create(*w));
        EXPECT_EQ(((*w).*c.edit)->text(), c.text);
        // An assertion that stops the test, because the next line indexes the first message.
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_FALSE(f.m_merge->aans_exists("deep"));
    }
}

TEST(AANSNewModel, RefusalsSayWhyAndMakeNoFolder)
{
    MergeFixture f;
    ScriptedAskScope scope;
    struct Case {
        QString name;
        bool importCsv;
        bool killAll;
        // The reason alone; the checks below put "Cannot create new model / " in front of it.
        std::string said;
    };
    // " - x - " is cleaned to "x" before its length is measured, hence the count of 1. The slashes
    // in "../../x" are refused rather than cleaned away.
    const std::vector<Case> cases = {
        {"x", false, false, "Model name not valid: Names must be at least 2 bytes long (this one has 1)"},
        {" - x - ", false, false, "Model name not valid: Names must be at least 2 bytes long (this one has 1)"},
        {"../../x", false, false, "Model name not valid: Names may not contain / \\ : or control characters"},
        {"M1", false, false, "Model already exists"},
        {"fromcsv", true, false, "Cannot read CSV elevation file"},
        {"nolive", false, true, "No live shots or stations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A fixture of its own for each case, so that the killed flags of one do not spoil the
        // next.
        MergeFixture g;
        if (c.killAll)
            for (const auto& t : {g.m_merge->shot_table(), g.m_merge->station_table()})
                ASSERT_TRUE(Tarnwick::Test::flagsSet(*g.m_merge, t, Hdr::Killed, 1));
        // Cleared before the form is built: a box raised while it opens would also show up in the
        // exact comparison below.
        scope.ask->said.clear();
        auto w = form(g);
        w->m_leName->setText(c.name);
        if (c.importCsv) {
            w->m_radImport->setChecked(true);
            w->m_csvFile->m_lePath->setText(QString::fromStdString(g.m_root + "/missing.csv"));
        }
        const std::vector<std::string> before = g.m_merge->aans_list();
        EXPECT_FALSE(create(*w));
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot create new model / " + c.said});
        EXPECT_EQ(g.m_merge->aans_list(), before);
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(g.m_root + "/x")));
        // M1 is exempt since its folder belongs to the model that already exists.
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
                         VelmoraAppData::root_path_of(g.folder() + "/AANS/" + w->modelName())) &&
                     c.name != "M1");

        // Shown in a dialog, the form refuses on OK already and stays as typed.
        expectNewModelFormRefusedOnOk(std::move(w), *scope.ask, "Cannot create new model / " + c.said);
    }
}

// The form shows its plots and labels readable on every tab on a large and on
// a small screen.
TEST(AANSNewModel, ReadableOnLargeAndSmallScreens)
{
    MergeFixture f;
    // The form is a temporary that is destroyed at the end of this statement, so the reference is
    // good just for the length of the call.
    expectReadableOnBothScreens(*form(f));
}
