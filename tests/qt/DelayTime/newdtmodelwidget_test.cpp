/*
 * Tests the window that lays a node grid over a merge's live shots and stations and creates a
 * delay-time model from it. pointMerge() prepares the merge, and the tests then type into the
 * fields and call reloadPlot() or createNewModel(). Both calls refuse a bad number with one
 * message titled by its field and leave the typed text alone. Dialogs are caught by a
 * ScriptedAskScope, which has to exist before the call that may raise one. Whether a model was
 * made is read from the merge's folders.
 */
#include "qt/DelayTime/newdtmodelwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/merge_flags_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A merge of the given live (and killed) shots and stations.
std::shared_ptr<Program_Merge> pointMerge(const std::string& name, const std::vector<std::pair<double, double>>& shots,
                                          const std::vector<std::pair<double, double>>& stations, const char* units,
                                          int killedShotRow = -1)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    auto s = squarePoints("Shot", 1000, shots);
    // The flag is set before the merge is built from the table, so the merge opened below already
    // has the shot as killed.
    if (killedShotRow >= 0) s->putInt32(killedShotRow, s->column_index(Hdr::Killed, -1), 1);
    testing::internal::CaptureStdout();
    // A temporary that is gone at the end of the statement; the merge handed to the test is opened
    // by name afterwards.
    Program_Merge(name, VelmoraAppData::data_root(root), s, squarePoints("Station", 2000, stations));
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    testing::internal::GetCapturedStdout();
    // Without units the whole description is swapped for an empty one, so that no Units entry is
    // left to find.
    if (units) merge->dataStore()->value_set("Units", units);
    else merge->m_description = std::make_shared<DataStore>();
    return merge;
}

}  // namespace

TEST(NewDTModelWidget, NodeCountsAndSpacingOfTheLiveSurvey)
{
    struct Case {
        const char* units;
        const char* spacing;
        int killedShot;
        const char* inlineCount;
        const char* crossCount;
    };
    int i = 0;
    // Cases with empty counts check the default spacing: 50 for metres, 200 for feet and also 200
    // when no units are known. In the last case the live points are 100 apart in x and level in y,
    // which at spacing 100 gives 4 by 3 nodes. The killed shot, 8000 further east, would add some
    // 80 columns if it counted.
    for (const Case& c : {Case{"Meters", "50", -1, "", ""}, Case{"Feet", "200", -1, "", ""},
                          Case{nullptr, "200", -1, "", ""}, Case{"Feet", "100", 1, "4", "3"}}) {
        SCOPED_TRACE(i);
        // The second shot is far out and killed in the last case.
        auto merge = pointMerge("DTNewCounts" + std::to_string(i++), {{1000, 2000}, {9000, 9000}}, {{1100, 2000}},
                                c.units, c.killedShot);
        NewDTModelWidget w(merge);
        if (*c.inlineCount) {
            w.m_leSpacing->setText(c.spacing);
            w.reloadPlot();
            EXPECT_EQ(w.m_leInline->text(), c.inlineCount);
            EXPECT_EQ(w.m_leCrossline->text(), c.crossCount);
        } else {
            EXPECT_EQ(w.m_leSpacing->text(), c.spacing);
        }
    }
    auto merge = pointMerge("DTNewClamp", {{0, 0}}, {{10, 10}}, "Feet");
    NewDTModelWidget w(merge);
    // "Apply options..." draws with the numbers the fields show or refuses
    // them on their field as OK does, leaving the drawing of the last
    // accepted ones: never a fallback or a bound the field does not show.
    w.m_leSpacing->setText("150");
    w.reloadPlot();
    // The accepted 150 is the mark for the loop below: each refusal must leave the extents at it.
    EXPECT_EQ(w.m_extents->getSizeI(), 150.0);
    struct Refused {
        QLineEdit* edit;
        const char* typed;
        const char* field;
    };
    // 5000 and 1500 read as numbers but are refused all the same, while "abc" does not read at
    // all.
    for (const Refused& c : {Refused{w.m_leSpacing, "5000", "Horizontal node spacing"},
                             Refused{w.m_leSpacing, "abc", "Horizontal node spacing"},
                             Refused{w.m_leAngle, "1500", "Angle (degrees CCW from east)"}}) {
        SCOPED_TRACE(c.typed);
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        // A new scope for each case, so that exactly one message means one from this call.
        ScriptedAskScope refusal;
        testing::internal::CaptureStdout();
        w.reloadPlot();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(refusal.ask->said.size(), 1u);
        EXPECT_EQ(refusal.ask->said[0].title, c.field);
        EXPECT_EQ(w.m_extents->getSizeI(), 150.0);
        EXPECT_EQ(c.edit->text(), c.typed);
        // Puts the good text back; otherwise the next case would start with two bad fields and its
        // message could name the wrong one.
        c.edit->setText(before);
    }
    EXPECT_EQ(w.m_leWaterVelocity->text(), "1501");
    // A drag along the diagonal sets the angle.
    LineDragUIH& drag = *w.m_lineDragUIH;
    // The drag is filled in by hand as a finished one, with both flags off. It runs 100 east and
    // 100 north in world units, so the angle is atan(100 / 100) = 45 degrees.
    drag.Dragging = drag.Click = false;
    drag.m_startScreenX = drag.m_startScreenY = 0;
    drag.m_endScreenX = drag.m_endScreenY = 40;
    drag.m_startWorldX = drag.m_startWorldY = 0;
    drag.m_endWorldX = drag.m_endWorldY = 100;
    w.handleLineDrag(&drag);
    EXPECT_EQ(w.m_leAngle->text(), "45");
}

TEST(NewDTModelWidget, CreatesTheModelWithItsWaterVelocity)
{
    auto merge = pointMerge("DTNewCreate", {{1000, 2000}}, {{1100, 2000}}, "Meters");
    NewDTModelWidget w(merge);
    w.m_leName->setText(" West 1\t");
    // Blanks go everywhere, inside the name as well as at its ends, and the folder is looked up
    // under the shortened name.
    EXPECT_EQ(w.modelName(), "West1");
    // A number that does not read or lies outside its range is refused on
    // its field, kept as typed, and no model folder is made.
    struct Refused {
        QLineEdit* edit;
        const char* field;
        const char* typed;
    };
    // Covers numbers that read but are refused (500, 5000), text that does not read and an empty
    // field. One field is wrong at a time, and it is restored at the end of the pass.
    for (const Refused& c : {Refused{w.m_leWaterVelocity, "Water velocity", "500"},
                             Refused{w.m_leWaterVelocity, "Water velocity", "abc"},
                             Refused{w.m_leSpacing, "Horizontal node spacing", "5000"},
                             Refused{w.m_leAngle, "Angle (degrees CCW from east)", ""}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        ScriptedAskScope refusal;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(w.createNewModel());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(refusal.ask->said.size(), 1u);
        EXPECT_EQ(refusal.ask->said[0].title, c.field);
        EXPECT_EQ(c.edit->text(), c.typed);
        // Checked after each refusal, so a folder made before the numbers are tested would be
        // caught here.
        EXPECT_FALSE(
            VelmoraFileSystem::instance().dir_exists(merge->path_delayTime("West1")));
        c.edit->setText(before);
    }
    // 900 is accepted where 500 was refused, and it differs from the default 1501, so finding it
    // in the description shows that the typed value was stored.
    w.m_leWaterVelocity->setText("900");
    w.m_leSpacing->setText("100");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(w.createNewModel());
    testing::internal::GetCapturedStdout();
    auto description = VelmoraFileSystem::instance().dataStore_read(
        merge->path_delayTime("West1").child("Description.file"));
    ASSERT_TRUE(description);
    // Stored as text with six decimals, so the comparison is on the string.
    EXPECT_EQ(description->value_get("WaterVelocity", ""), "900.000000");
    EXPECT_EQ(merge->m_rayPathGrid, nullptr) << "the coverage grid is released";
    auto model = merge->delayTime_get("West1", true);
    ASSERT_TRUE(model);
    // The points at x 1000 and 1100 with spacing 100 give 4 nodes, the same count as in the
    // killed-shot case of the first test.
    EXPECT_EQ(model->grid()->nodeCountX(), 4);

    // The same name again, a short or unusable name: nothing more is made.
    ScriptedAskScope scope;
    // The model West1 now exists, so this attempt must fail on the name although the numbers are
    // still good.
    EXPECT_FALSE(w.createNewModel());
    EXPECT_EQ(scope.ask->of("critical"), (std::vector<std::string>{"Cannot create new model / Model already exists"}));
    for (const char* name : {" - x - ", "a:b"}) {
        w.m_leName->setText(name);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(w.createNewModel()) << name;
        testing::internal::GetCapturedStdout();
    }
    // The scope spans all three failed attempts, and its list adds up: the two bad names together
    // produce a single "message" entry.
    EXPECT_EQ(scope.ask->of("message").size(), 1u) << "one report for the refused name";
}

TEST(NewDTModelWidget, NoLiveGeometryCreatesNothing)
{
    // Row 0 is the only shot, so no shot is live; the next line kills the stations as well. Both
    // come before the window is built, so it starts without a live point.
    auto merge = pointMerge("DTNewEmpty", {{1000, 2000}}, {{1100, 2000}}, "Meters", 0);
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, merge->station_table(), Hdr::Killed, 1));
    NewDTModelWidget w(merge);
    w.reloadPlot();
    EXPECT_EQ(w.m_leInline->text(), "0");
    EXPECT_EQ(w.m_leCrossline->text(), "0");
    // A usable name, so that the refusal comes from the missing geometry and not from the name.
    w.m_leName->setText("Nothing");
    ScriptedAskScope scope;
    EXPECT_FALSE(w.createNewModel());
    EXPECT_EQ(scope.ask->of("critical"),
              (std::vector<std::string>{
                  "Cannot create new model / No live shot or station to lay the model's node grid over"}));
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(merge->path_delayTime("Nothing")));
}
