/*
 * Runs the model menu of a delay-time panel on a small solved model and compares the refractor
 * elevations, velocities and history lines with numbers worked out by hand. Solved builds the
 * merge, fills the model's shot and station tables and then opens the panel. A test queues dialog
 * answers, calls an action and reads the result back from the tables in the order the depths were
 * given. Refused actions are checked the other way round: the message has to appear while tables
 * and history stay as they were.
 */
#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/Shared/table.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "tests/qt/Database/statics_export_testing.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"

#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>

#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Solved calls this from its constructor, so a Solved must not be created while a test is
// capturing stdout: googletest stops on a second capture.
std::unique_ptr<DelayTimeAnalysisWidgets> panelOn(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto panel = std::make_unique<DelayTimeAnalysisWidgets>(merge, model);
    testing::internal::GetCapturedStdout();
    return panel;
}

// A one-refractor solution on the square merge's four shots and four
// stations: surface 1000, V1 2000, T1 400 ms, and the refractor at the
// depths given (shots first). With these delay times the weathering
// velocity that every depth from 300 to 1200 implies lies within 0.1 .. 0.9
// of V1, so the recomputations keep the refractor where it was put.
struct Solved {
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> model;
    // Declared last and therefore destroyed first, while the model and merge it was made from are
    // still held here.
    std::unique_ptr<DelayTimeAnalysisWidgets> panel;

    // Needs one depth for each shot and station, eight on the square merge. Too few make at()
    // throw; extra ones are ignored.
    Solved(const std::string& name, const std::vector<double>& depths, double v1 = 2000.0)
    {
        merge = squareMerge(name);
        model = squareModel(*merge, "dt", 1);
        // Runs on across both tables, so depths 0 to 3 go to the shots and 4 to 7 to the stations.
        size_t k = 0;
        for (const auto& t : {model->table_shot(), model->table_station()}) {
            t->column_set_double("Elevation", 1000.0);
            t->column_set_double("Velocity_1", v1);
            t->column_set_double("DelayTime_1", 400.0);
            t->column_set_double("Velocity_0", 1000.0);
            const int32_t z = t->column_add("Elevation_1", ColumnType::Double);
            // The table holds elevations, not depths: with the surface at 1000 a depth of 300 is
            // stored as 700.
            for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(r, z, 1000.0 - depths.at(k++));
        }
        // Opened after the columns are filled, so the panel starts on the complete solution.
        panel = panelOn(merge, model);
    }

    // Shots first and then stations, the order in which the constructor hands out the depths, so
    // index k here belongs to depth k. Both tables must still have the Elevation_1 column; tests
    // that drop it do not call this afterwards.
    std::vector<double> z1() const
    {
        std::vector<double> out;
        for (const auto& t : {model->table_shot(), model->table_station()})
            for (int64_t r = 0; r < t->row_count(); ++r)
                out.push_back(t->getDouble(r, t->column_index("Elevation_1", -1)));
        return out;
    }
    // The count is held to the history's length, so asking for more lines than there are gives the
    // whole history and not an iterator before its start.
    std::vector<std::string> lastHistory(size_t n) const
    {
        const auto& h = model->history();
        return std::vector<std::string>(h.end() - static_cast<std::ptrdiff_t>(std::min(n, h.size())), h.end());
    }
};

// Smallest 300 and largest 700, the range that the linear mapping test expects the dialog to show.
const std::vector<double> kDepths = {300, 400, 500, 600, 700, 500, 500, 500};

}  // namespace

// The defaults offered follow the merge's units, but both cases type the same 3000 and 1000, so
// one expected history serves both.
TEST(DelayTimeModelMenu, AssignV0OffersUnitDefaultsAndRecordsHistory)
{
    struct Case {
        const char* units;
        const char* velocity;
        const char* radius;
    };
    for (const Case& c : {Case{"Feet", "3000", "1000"}, Case{"Meters", "1000", "300"}}) {
        SCOPED_TRACE(c.units);
        Solved s(std::string("DTModelV0") + c.units, kDepths);
        // Set after the panel has been opened; the dialog therefore has to look the units up when
        // the action is called.
        s.merge->dataStore()->value_set("Units", c.units);
        QSignalSpy reloads(s.panel.get(), &DelayTimeAnalysisWidgets::reloadAll);
        QString shownVelocity, shownRadius;
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            shownVelocity = labeledControl<QLineEdit>(d, "Weathering velocity")->text();
            shownRadius = labeledControl<QLineEdit>(d, "Refractor surface smoothing radius")->text();
            setLabeledText(d, "Weathering velocity", "3000");
            setLabeledText(d, "Refractor surface smoothing radius", "1000");
        });
        testing::internal::CaptureStdout();
        s.panel->menu_Model_AssignV0();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(answers.m_seen.at(0).title, "Set weathering velocity");
        EXPECT_EQ(shownVelocity, c.velocity);
        EXPECT_EQ(shownRadius, c.radius);
        // The history keeps the velocity as typed, even though 3000 lies above 90% of the
        // refractor velocity, 0.9 * 2000 = 1800. What is stored in such a case is checked in the
        // next test.
        EXPECT_EQ(s.lastHistory(3),
                  (std::vector<std::string>{"Model generation:", " - V0 =  3000.000000", " - Smooth radius =  1000.000000"}));
        EXPECT_EQ(reloads.count(), 1);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(s.model->folder().text())));
    }
}

// The shortcut keeps the weathering velocity between 10% and 90% of the
// refractor velocity: asked beyond, it is stored at the limit as it was,
// and the user is told what was stored and why.
TEST(DelayTimeModelMenu, AssignV0SaysWhatTheRefractorVelocityLetItStore)
{
    struct Case {
        const char* asked;
        double stored;  // at every shot and station
        std::string said;
    };
    const std::string why = "\nThe weathering velocity is kept between 10% and 90% of the refractor velocity (here "
                            "1800): at 8 of 8 shots and stations the value asked lies outside that band, and the "
                            "nearer limit was stored.";
    // With a refractor velocity of 1800 the band runs from 180 to 1620, so 5000 is stored as 1620
    // and 100 as 180. Four shots and four stations make the 8 of 8 in the message.
    const Case cases[] = {
        {"5000", 1620.0, "Weathering velocity stored: 1620 (asked: 5000)." + why},
        {"100", 180.0, "Weathering velocity stored: 180 (asked: 100)." + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The third argument replaces the default refractor velocity of 2000, so the limits follow
        // from the model's own value.
        Solved s(std::string("DTModelHeld") + c.asked, kDepths, 1800.0);
        ModalAnswers answers;
        answers.ok([&](QWidget* d) { setLabeledText(d, "Weathering velocity", c.asked); });
        testing::internal::CaptureStdout();
        s.panel->menu_Model_AssignV0();
        testing::internal::GetCapturedStdout();
        // One answer is queued but two dialogs are expected: the input dialog and then the notice.
        // The notice is indexed below, so its absence has to end the test here.
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].title, "Set weathering velocity");
        EXPECT_EQ(answers.m_seen[1].text.toStdString(), c.said);
        for (const auto& t : {s.model->table_shot(), s.model->table_station()})
            for (int64_t r = 0; r < t->row_count(); ++r)
                EXPECT_NEAR(t->getDouble(r, t->column_index("Velocity_0", -1)), c.stored, 1e-6);
    }
}

// A number the model would be built with that does not read or lies out of
// its range is refused on its field: the dialog keeps what was typed and
// the model and its history stay.
TEST(DelayTimeModelMenu, NumbersAreRefusedOnTheirField)
{
    // The action is kept as a pointer to member because each case calls it on a panel of its own.
    struct Case {
        void (DelayTimeAnalysisWidgets::*action)();
        const char* field;
        const char* text;
        int unlabeled = -1;  // the field's place among the dialog's line edits, when no label names it
    };
    for (const Case& c : {Case{&DelayTimeAnalysisWidgets::menu_Model_AssignV0, "Weathering velocity", "abc"},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_AssignV0, "Refractor surface smoothing radius",
                               "50"},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_AssignPercentV1, "Percent of refractor velocity",
                               "95"},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_Hybrid, "Percent from V0", ""},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_AssignConstantZ1, "Refractor elevation", "abc"},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_LinearDepthScale, "Final min depth", "abc", 0},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_LinearDepthScale, "Final max depth", "50", 1},
                          Case{&DelayTimeAnalysisWidgets::menu_Model_SetVTI, "Epsilon, refractor #1", "0.7", 2}}) {
        // Numbers the merges DTModelRefused1, 2 and so on, so every case works on its own model.
        static int n = 0;
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        Solved s("DTModelRefused" + std::to_string(++n), kDepths);
        // Taken as copies before the action runs; references into the model would change along
        // with it and make the comparisons at the end meaningless.
        const auto history = s.model->history();
        const auto z1 = s.z1();
        ScriptedAskScope scope;
        bool kept = false;
        ModalAnswers answers;
        answers.then([&](QWidget* d) {
            auto* dialog = qobject_cast<WidgetDialog*>(d);
            // A field that no label names is picked by its place among the line edits. value()
            // gives a null pointer for a place that does not exist, which the assertion below
            // catches. The field name still matters then, as the title expected on the message.
            QLineEdit* edit = c.unlabeled < 0 ? labeledControl<QLineEdit>(d, c.field)
                                              : d->findChildren<QLineEdit*>().value(c.unlabeled);
            ASSERT_NE(edit, nullptr);
            edit->setText(c.text);
            dialog->handleAccept();
            // Has to be read between OK and Cancel: after Cancel the dialog is closed whether or
            // not OK was refused.
            kept = dialog->isVisible() && edit->text() == c.text;
            dialog->handleCancel();
        });
        testing::internal::CaptureStdout();
        ((*s.panel).*c.action)();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(kept);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        // 1000 is the weathering velocity that Solved wrote, so an exact match shows that no row
        // was recomputed before the refusal.
        for (const auto& t : {s.model->table_shot(), s.model->table_station()})
            for (int64_t r = 0; r < t->row_count(); ++r)
                EXPECT_EQ(t->getDouble(r, t->column_index("Velocity_0", -1)), 1000.0);
        EXPECT_EQ(s.z1(), z1);
        EXPECT_EQ(s.model->history(), history);
    }
}

// The model comes straight from squareModel and not from Solved, so its tables have no refractor
// velocity. All three ways of assigning V0 have to stop at that point.
TEST(DelayTimeModelMenu, MissingRefractorVelocityRefusesAndChangesNothing)
{
    auto merge = squareMerge("DTModelNoV1");
    auto model = squareModel(*merge, "dt", 1);
    auto panel = panelOn(merge, model);
    QSignalSpy reloads(panel.get(), &DelayTimeAnalysisWidgets::reloadAll);
    const size_t history = model->history().size();
    for (auto action : {&DelayTimeAnalysisWidgets::menu_Model_AssignV0, &DelayTimeAnalysisWidgets::menu_Model_AssignPercentV1,
                        &DelayTimeAnalysisWidgets::menu_Model_Hybrid}) {
        // Made anew for each action, so one dialog seen means this action showed the refusal and
        // opened no input dialog.
        ModalAnswers answers;
        ((*panel).*action)();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Cannot assign V0");
        EXPECT_EQ(answers.m_seen[0].text, "Invalid refractor velocity");
    }
    // The refusal has to come before the result column is added; a column created and left
    // unfilled would be found here.
    EXPECT_FALSE(model->table_shot()->column_exists("Velocity_0"));
    EXPECT_EQ(model->history().size(), history);
    EXPECT_EQ(reloads.count(), 0);
}

// The current depths 300 to 700 are mapped to 400 to 1200. Alpha is (1200 - 400) / (700 - 300) = 2
// and Beta is 400 - 2 * 300 = -200, so a depth of 500 becomes 800 and its elevation 200.
TEST(DelayTimeModelMenu, LinearDepthMappingScalesTheCurrentRange)
{
    Solved s("DTModelLinear", kDepths);
    QString shownMin, shownMax;
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        auto edits = d->findChildren<QLineEdit*>();
        // The edits have no labels to find them by here, so they are taken by position: minimum
        // first, maximum second. The count is asserted before they are indexed.
        ASSERT_EQ(edits.size(), 2);
        shownMin = edits[0]->text();
        shownMax = edits[1]->text();
        edits[0]->setText("400");
        edits[1]->setText("1200");
    });
    QSignalSpy reloads(s.panel.get(), &DelayTimeAnalysisWidgets::reloadAll);
    testing::internal::CaptureStdout();
    s.panel->menu_Model_LinearDepthScale();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shownMin, "300");
    EXPECT_EQ(shownMax, "700");
    EXPECT_EQ(s.lastHistory(4), (std::vector<std::string>{"Model modification, Linear refractor elevation scaling:",
                                                          " - New depth = Alpha * (current depth) + Beta  ",
                                                          " - Alpha =  2.000000", " - Beta =  -200.000000"}));
    const std::vector<double> z1 = s.z1();
    // Elevations are turned back into depths to apply the formula from the history. A tolerance of
    // 1 leaves room for the recomputation that follows the scaling.
    for (size_t k = 0; k < z1.size(); ++k) EXPECT_NEAR(1000.0 - z1[k], 2.0 * kDepths[k] - 200.0, 1.0) << k;
    EXPECT_EQ(reloads.count(), 1);
}

TEST(DelayTimeModelMenu, LinearDepthMappingRefusesModelsItCannotScale)
{
    // Equal depths give no scale; a station table without the refractor
    // elevation would be read cell by cell.
    struct Case {
        const char* name;
        std::vector<double> depths;
        bool dropStationZ1;
    };
    for (const Case& c : {Case{"DTModelFlat", std::vector<double>(8, 500.0), false},
                          Case{"DTModelNoZ1", kDepths, true}}) {
        SCOPED_TRACE(c.name);
        Solved s(c.name, c.depths);
        // Dropped from the stations alone: the shot table still has the column, so a check of the
        // shots by themselves would let this model through.
        if (c.dropStationZ1) s.model->table_station()->column_drop("Elevation_1");
        // Left empty in the case without the column, because z1() reads it from both tables.
        const std::vector<double> before = c.dropStationZ1 ? std::vector<double>() : s.z1();
        const size_t history = s.model->history().size();
        ModalAnswers answers;
        s.panel->menu_Model_LinearDepthScale();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Cannot perform operation");
        EXPECT_EQ(answers.m_seen[0].text, "Invalid refractor model");
        if (!c.dropStationZ1) EXPECT_EQ(s.z1(), before);
        EXPECT_EQ(s.model->history().size(), history);
    }
}

// The depths average 500, so the mean elevation is 500 as well. Compressing by 2 halves the
// distance to it: 600 becomes 550 and 400 becomes 450. The shift of -50 then works on that result,
// taking 550 to 500.
TEST(DelayTimeModelMenu, CompressAndShiftTheFirstRefractor)
{
    Solved s("DTModelCompress", {400, 500, 600, 500, 400, 600, 500, 500});
    const std::vector<double> before = s.z1();
    double mean = 0.0;
    // Every elevation is divided by the count before it is added, so the sum is the mean itself.
    for (double z : before) mean += z / before.size();
    ModalAnswers answers;
    answers.ok([](QWidget* w) {
        // The factor is typed into a QInputDialog; the cast leaves a dialog of another kind as it
        // is.
        if (auto* d = qobject_cast<QInputDialog*>(w)) d->setDoubleValue(2.0);
    });
    testing::internal::CaptureStdout();
    s.panel->menu_Model_CompressZ1();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answers.m_seen.at(0).title, "Compression factor");
    EXPECT_EQ(s.model->history().back(), "Compressed refractor elevation dynamic range 2.000000");
    std::vector<double> after = s.z1();
    for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(after[k] - mean, (before[k] - mean) / 2.0, 1.0) << k;

    answers.ok([](QWidget* w) {
        if (auto* d = qobject_cast<QInputDialog*>(w)) d->setDoubleValue(-50.0);
    });
    testing::internal::CaptureStdout();
    s.panel->menu_Model_ShiftZ1();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.model->history().back(), "Shifted refractor elevation by -50.000000");
    const std::vector<double> shifted = s.z1();
    // Compared with the compressed elevations and not with the first ones, since the two actions
    // build on each other.
    for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(shifted[k], after[k] - 50.0, 1.0) << k;

    // Without the refractor elevation the three Z1 actions refuse at once.
    s.model->table_shot()->column_drop("Elevation_1");
    for (auto action : {&DelayTimeAnalysisWidgets::menu_Model_CompressZ1, &DelayTimeAnalysisWidgets::menu_Model_ShiftZ1,
                        &DelayTimeAnalysisWidgets::menu_Model_RecomputeV0}) {
        ModalAnswers refusal;
        ((*s.panel).*action)();
        ASSERT_EQ(refusal.m_seen.size(), 1u);
        EXPECT_EQ(refusal.m_seen[0].text, "Refractor elevation not yet computed");
    }
}

// Both exports write to disk, so the folders are inspected directly. The statics part runs twice,
// first with the way clear and then with the export folder's path blocked.
TEST(DelayTimeModelMenu, VerticalProfilesAndStaticsExport)
{
    Solved s("DTModelProfiles", kDepths);
    testing::internal::CaptureStdout();
    s.panel->menu_Model_ComputeVerticalProfiles();
    testing::internal::GetCapturedStdout();
    const QDir profiles(QString::fromStdString(s.model->folder().child("VerticalProfiles").text()));
    // One stored collection for "Current" and one named by the time.
    const QStringList sets = profiles.entryList(QDir::Files);
    EXPECT_TRUE(sets.contains("Current"));
    EXPECT_EQ(sets.size(), 2) << sets.join(",").toStdString();

    // A statics field to export (without one there is nothing to export).
    VELMORA_SETUP(s.model->geom_setColumn("Statics_Final", 2.5));
    const QDir exports(QString::fromStdString(s.merge->path_StaticsExport().text()));
    // Counted first and compared as a difference, so export folders that are already there do not
    // matter. A missing folder lists nothing and counts as 0.
    const int before = exports.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    {
        // The inner block ends these recorders before the second export sets up its own, so the
        // counts of the two runs stay apart.
        Tarnwick::Test::OpenedFolders opened;
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        s.panel->menu_Statics_ExportAll();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(exports.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before + 1);
        EXPECT_EQ(s.model->history().back(), "Exported ALL project statics");
        ASSERT_EQ(scope.ask->boxes().size(), 1u);
        // Checked by its beginning, because the path that follows depends on where the merge lies.
        EXPECT_EQ(scope.ask->boxes()[0].rfind("Statics exported / Statics stored in path ", 0), 0u);
        EXPECT_EQ(opened.m_urls.size(), 1u);
    }

    // An export the disk refuses says why and leaves the history as it was.
    const size_t history = s.model->history().size();
    // A plain file takes the place of the export folder, so nothing can be created beneath it. It
    // stays until the test ends, and the history length was noted before it was put there.
    Tarnwick::Test::FileInTheWay file(s.merge->m_mergeFolder.text() + "/StaticsExport");
    Tarnwick::Test::OpenedFolders opened;
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    s.panel->menu_Statics_ExportAll();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.ask->boxes().size(), 1u);
    EXPECT_EQ(scope.ask->boxes()[0].rfind("Statics not exported / The export failed: cannot write ", 0), 0u)
        << scope.ask->boxes()[0];
    EXPECT_EQ(s.model->history().size(), history);
    // With nothing exported there is no folder to show, so none may be opened.
    EXPECT_TRUE(opened.m_urls.empty());
}
