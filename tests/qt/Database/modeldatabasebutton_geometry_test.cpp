// The geometry moves, the coordinate import and the water velocity of the
// "Model Database" button.

#include "qt/Database/modeldatabasebutton.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/Database/statics_models_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// An index past the last field gives null, so it must fit the dialog. In the move dialog 0 is the
// lower limit and 1 the upper.
QLineEdit* editAt(QWidget* dialog, int index) { return dialog->findChildren<QLineEdit*>().value(index); }

}  // namespace

// Without the azimuth nothing is asked; then only rows whose distance lies in
// the limits move, by D along the azimuth, into the merge's files.
TEST(ModelDatabaseGeometry, MoveToPredictedLocations)
{
    ModelKindsMerge f;
    auto shots = f.dt->table_shot();
    auto stations = f.dt->table_station();
    // 2000 is above the upper limit of 1000 typed later, so rows that keep it must not move.
    for (const auto& t : {shots, stations}) t->column_set_double("GeometryError_Distance", 2000.0);
    ModelDatabaseButton b(f.merge.m_merge, f.dt, 1);
    {
        ScriptedAskScope scope;
        ModalAnswers answers;
        b.geom_move_predicted();
        EXPECT_EQ(scope.ask->boxes(),
                  std::vector<std::string>{"Cannot move geometry / Columns GeometryError_Distance and "
                                           "GeometryError_Azimuth do not exist.\n Run delay time analysis first"});
        EXPECT_TRUE(answers.m_seen.empty());
    }
    // Azimuths are in radians from east towards north: a distance D moves a point by D
    // cos(azimuth) in Easting and D sin(azimuth) in Northing, so pi/2 is a move due north.
    for (const auto& t : {shots, stations}) t->column_set_double("GeometryError_Azimuth", M_PI / 2);
    // Shot 0 at the lower limit, station 1 at the upper one, station 2 due east.
    shots->putDouble(0, shots->column_index("GeometryError_Distance", -1), 0.0);
    // The limit itself counts as inside: 1000 with a limit of 1000 moves station 1 from Northing
    // 5000 to 6000.
    stations->putDouble(1, stations->column_index("GeometryError_Distance", -1), 1000.0);
    stations->putDouble(2, stations->column_index("GeometryError_Distance", -1), 100.0);
    stations->putDouble(2, stations->column_index("GeometryError_Azimuth", -1), 0.0);
    const auto eastBefore = f.onDisk(false, "Easting");
    ScriptedAskScope scope;
    QSignalSpy modified(f.merge.m_merge.get(), &Program_Merge::signal_database_modified);
    ModalAnswers answers;
    // Queued before the call, because the dialog is modal and the call returns only once it has
    // been answered.
    answers.ok([](QWidget* dialog) {
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>()) c->setChecked(true);
        editAt(dialog, 0)->setText("0");
        editAt(dialog, 1)->setText("1000");
        screenshot(*dialog, "modeldatabase_move_predicted", 480, 240);
    });
    // `quiet` hands on what its lambda returns, as the model loads further down use it; here no
    // result is needed, so 0 fills in.
    quiet([&] {
        b.geom_move_predicted();
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Move shots and/or stations");
    const auto north = f.onDisk(false, "Northing");
    ASSERT_EQ(north.size(), 4u);
    // Station 0 keeps distance 2000 and stays; station 2 goes east, so its Northing stays as well.
    // The tolerance leaves room for rounding in the sine and cosine.
    EXPECT_NEAR(north[0], 5000.0, 1e-9);
    EXPECT_NEAR(north[1], 6000.0, 1e-9);
    EXPECT_NEAR(north[2], 5000.0, 1e-9);
    EXPECT_NEAR(f.onDisk(false, "Easting")[2], eastBefore[2] + 100.0, 1e-9);
    // Shot 0 lies within the limits but its move is 0 long, and the other two keep 2000, so exact
    // values can be compared.
    EXPECT_EQ(f.onDisk(true, "Northing"), (std::vector<double>{5000.0, 5000.0, 5000.0}));
    EXPECT_GE(modified.count(), 1);
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Need to recompute analysis / Run analysis again to update "
                                       "GeometryError_Distance"});
}

// A position that cannot be stored is told once, naming the file, and moves
// nothing: the merge's tables (and the model sharing them) and its files stay
// as they were, and no recompute is asked for.
TEST(ModelDatabaseGeometry, MoveThatCannotBeStoredMovesNothing)
{
    ModelKindsMerge f;
    for (const auto& t : {f.dt->table_shot(), f.dt->table_station()}) {
        // Each row is within the limits and would go 50 north, so a change left behind shows up in
        // Northing.
        t->column_set_double("GeometryError_Distance", 50.0);
        t->column_set_double("GeometryError_Azimuth", M_PI / 2);
    }
    ModelDatabaseButton b(f.merge.m_merge, f.dt, 1);
    const auto northBefore = ModelKindsMerge::values(*f.merge->shot_table(), "Northing");
    const auto filesBefore = folderChecksums(f.merge.m_folder);
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>()) c->setChecked(true);
        editAt(dialog, 1)->setText("1000");
    });
    // The move is due north, yet Easting is stored too, so blocking its file is enough to fail the
    // save.
    const std::string file = f.merge.m_folder + "/ShotTable/Easting_column.bin";
    {
        // The obstacle lives only in this block. It has to be gone before the checksums are taken
        // again, or it would count as a changed file.
        FileInTheWay way(file, true);
        quiet([&] {
            b.geom_move_predicted();
            return 0;
        });
    }
    ASSERT_EQ(answers.m_seen.size(), 1u);
    const auto told = scope.ask->boxes();
    ASSERT_EQ(told.size(), 1u);
    // `rfind` with position 0 tests for a prefix, so whatever follows the file name in the message
    // is left open.
    EXPECT_EQ(told[0].rfind("Positions not saved / The positions could not be saved: cannot write " + file, 0), 0u)
        << told[0];
    EXPECT_EQ(ModelKindsMerge::values(*f.merge->shot_table(), "Northing"), northBefore);
    EXPECT_EQ(ModelKindsMerge::values(*f.dt->table_shot(), "Northing"), northBefore);
    EXPECT_EQ(changedFiles(filesBefore, folderChecksums(f.merge.m_folder)), std::vector<std::string>{});
}

// Asked first; No ends the entry, Yes resets and tells to recompute.
TEST(ModelDatabaseGeometry, MoveToOriginalLocations)
{
    ModelKindsMerge f;
    f.setMerge("Northing_Initial", [](const Table&, uint64_t) { return 4000.0; });
    // The initial Easting equals the present one, so only Northing can tell whether the reset ran:
    // 5000 before, 4000 after.
    f.setMerge("Easting_Initial", [](const Table& t, uint64_t r) { return t.getDouble(r, t.column_index("Easting", -1)); });
    ModelDatabaseButton b(f.merge.m_merge, f.dt, 1);
    // No comes first: it must leave 5000 in place, which could not be seen once Yes had written
    // 4000.
    for (const bool yes : {false, true}) {
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.then(ModalAnswers::button(yes ? QMessageBox::Yes : QMessageBox::No));
        quiet([&] {
            b.geom_move_original();
            return 0;
        });
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Confirm move to original locations");
        EXPECT_EQ(f.onDisk(true, "Northing"), std::vector<double>(3, yes ? 4000.0 : 5000.0));
        EXPECT_EQ(scope.ask->boxes().size(), yes ? 1u : 0u);
    }
}

// A typed velocity from 600 to 9000 is stored in the description file as
// typed; one outside, or one that does not read, is refused on its field and
// the stored velocity stays.
TEST(ModelDatabaseGeometry, WaterVelocity)
{
    ModelKindsMerge f;
    ModelDatabaseButton b(f.merge.m_merge, f.aans, 0);
    QSignalSpy changed(&b, &ModelDatabaseButton::waterVelModified);
    struct Case {
        const char* typed;
        const char* stored;
        // `reading` differs from `stored` for the low value: 700 is kept in the file as typed,
        // while the model reports 800. 9000 comes back unchanged.
        double reading;
        bool refused;
    };
    // The cases build on each other: the two refused ones expect the 700 stored by the first.
    for (const Case& c : {Case{"700", "700.000000", 800.0, false}, Case{"12000", "700.000000", 800.0, true},
                          Case{"abc", "700.000000", 800.0, true}, Case{"9000", "9000.000000", 9000.0, false}}) {
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([&](QWidget* dialog) {
            editAt(dialog, 0)->setText(c.typed);
            screenshot(*dialog, "modeldatabase_water_velocity", 320, 120);
        });
        b.setWaterVelocity();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Set water velocity");
        EXPECT_EQ(scope.ask->said.size(), c.refused ? 1u : 0u) << c.typed;
        auto stored =
            VelmoraFileSystem::instance().dataStore_read(f.aans->path_description());
        EXPECT_EQ(stored->value_get("WaterVelocity", ""), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(f.aans->waterVelocity(), c.reading) << c.typed;
    }
    // Only 700 and 9000 were accepted; the two refusals and the cancelled dialog below emit
    // nothing.
    EXPECT_EQ(changed.count(), 2);
    ModalAnswers answers;
    answers.cancel();
    b.setWaterVelocity();
    EXPECT_EQ(changed.count(), 2);
}

// The merge's coordinates into a model table that keeps its own columns (its
// shot table lacks a shot of the merge, so it is not linked), by ID.
TEST(ModelDatabaseGeometry, ImportGeometryFromTheMerge)
{
    ModelKindsMerge f;
    writeDelayTimeModel(*f.merge, "short", "X", [](int64_t) { return 1.0; }, 1001);
    auto model = quiet([&] { return f.merge->delayTime_get("short", true); });
    ASSERT_TRUE(model);
    ASSERT_EQ(model->table_shot()->row_count(), 2);
    // Shots 1000, 1001 and 1002 get 500, 501 and 502. Shot 1002 is row 1 of the model but row 2 of
    // the merge, so the 502 expected below shows a match by ID; a copy row by row would give 501.
    f.setMerge("Elevation", [](const Table& t, uint64_t r) { return t.m_name == "Shot" ? 500.0 + static_cast<double>(r) : 9.0; });
    ModelDatabaseButton b(f.merge.m_merge, model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        auto* page = dialog->findChild<QTextBrowser*>();
        // A failing ASSERT returns from this lambda only, not from the test, and it needs the
        // lambda to return void.
        ASSERT_NE(page, nullptr);
        // `simplified` turns line breaks and runs of blanks into single spaces, so how the page
        // wraps its text makes no difference.
        EXPECT_TRUE(page->toPlainText().simplified().contains("The Easting, Northing, Elevation and Polarity of the model will be "
                                                 "modified using the current Merge coordinates."));
        screenshot(*dialog, "modeldatabase_import_geometry", 480, 200);
    });
    quiet([&] {
        b.project_importGeomFromProject();
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Update Model coordinates");
    EXPECT_EQ(modified.count(), 1);
    auto again = quiet([&] { return f.merge->delayTime_get("short", true); });
    // Shots 1000 and 1002 (rows 0 and 2 of the merge).
    EXPECT_EQ(ModelKindsMerge::values(*again->table_shot(), "Elevation"), (std::vector<double>{500.0, 502.0}));
    const auto history = again->history();
    // The size is asserted first because `back` needs a history that is not empty; the import's
    // entry must be the last one.
    ASSERT_GE(history.size(), 3u);
    EXPECT_EQ(history.back(), "===== Geometry modified - imported from project =====");
}
