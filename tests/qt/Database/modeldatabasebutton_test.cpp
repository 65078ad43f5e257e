/*
 * Drives the model database button through its menu as a user would and checks what its edits
 * leave in memory, on disk and in signals. A test typically builds a small merge with a delay-time
 * model, queues the answers its dialogs will get, and triggers a menu entry. The answers have to
 * be queued first, because the dialog opens and closes inside the trigger. Afterwards the test
 * compares column values in the model's and the merge's tables, counts signals through spies set
 * up beforehand, and reads the recorded message boxes. To prove that something was saved, it opens
 * the merge or the model again from its folder and looks at the values there.
 */
#include "qt/Database/modeldatabasebutton.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Database/asciiimportwidget.h"
#include "qt/Database/csv_import2d_pointnumber_widget.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/qt/Database/statics_export_testing.h"
#include "tests/qt/Database/statics_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QUrl>
#include <QMenu>
#include <QSignalSpy>


#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Flattens a menu into one list, with "-" for a separator, so that a single comparison checks
// texts, order and grouping together.
std::vector<std::string> entries(const QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// Reads a column as doubles in row order, ID columns included. A column that does not exist gives
// an empty vector, so a comparison with expected values fails plainly instead of reading out of
// range.
std::vector<double> values(const std::shared_ptr<const Table>& t, const std::string& name)
{
    std::vector<double> v;
    const int32_t c = t->column_index(name, -1);
    if (c < 0) return v;
    for (int64_t r = 0; r < t->row_count(); ++r) v.push_back(t->getDouble(static_cast<uint64_t>(r), c));
    return v;
}

// Writes a column into one table in memory, with no file written here. A test that needs the
// column on disk calls geom_saveColumn() for that name afterwards.
void setValues(const std::shared_ptr<Table>& t, const std::string& name, const std::vector<double>& v)
{
    const int32_t c = t->column_add(name, ColumnType::Double);
    // Value r goes to row r, so the vector may not be longer than the table; rows beyond its end
    // are not written.
    for (size_t r = 0; r < v.size(); ++r) t->putDouble(r, c, v[r]);
}

// The column of both merge tables, stored through the merge.
void setMergeValues(Program_Merge& merge, const std::string& name, const std::vector<double>& shots,
                    const std::vector<double>& stations)
{
    // The callback works on the table it is handed and chooses its values by that table's name:
    // Hdr::Shot takes the shot values, any other name the station values. The column is added
    // under the name passed in, not the captured one.
    VELMORA_SETUP(merge.column_derive(name, [&](Table& t, const std::string& column) {
        const std::vector<double>& v = t.m_name == Hdr::Shot ? shots : stations;
        const int32_t c = t.column_add(column, ColumnType::Double);
        for (size_t r = 0; r < v.size(); ++r) t.putDouble(r, c, v[r]);
    }));
}

// Takes a plain absolute path, as the tests put them together from folder names, and converts it
// to the root path that the file system class works with.
bool exists(const std::string& path)
{
    return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(path));
}

// Two shots and two stations with A and B in the delay-time model "dt".
struct TwoByTwo : StaticsMerge {
    // B is ten times A in every row, and no value occurs twice, so a result shows which columns,
    // rows and tables it was computed from.
    TwoByTwo() : StaticsMerge(false, 2, 2)
    {
        setValues(model->table_shot(), "A", {1, 2});
        setValues(model->table_shot(), "B", {10, 20});
        setValues(model->table_station(), "A", {3, 4});
        setValues(model->table_station(), "B", {30, 40});
        // setValues() only fills memory; these two calls put A and B into the model's folder as
        // well.
        VELMORA_SETUP(model->geom_saveColumn("A"));
        VELMORA_SETUP(model->geom_saveColumn("B"));
    }
};

}  // namespace

// Compares the complete menu for both values of the button's last argument: 0 gives the plain
// list, 1 the same list with the geometry block added.
TEST(ModelDatabaseButton, MenuEntriesInOrder)
{
    const std::vector<std::string> geometry = {"Geometry: Move shots and stations to predicted locations",
                                               "Geometry: Move the shots and stations to their original locations",
                                               "-"};
    std::vector<std::string> expected = {"Open SQLite editor (column math, etc)",
                                         "Import ASCII file",
                                         "-",
                                         "Import: Information from Cardovane CSV files",
                                         "Import: From a Merge database using coordinates",
                                         "Import: From a Model database using coordinates",
                                         "-",
                                         "Import 2D: Shot data from an ASCII file using PointNumber",
                                         "Import 2D: Station data from an ASCII file using PointNumber",
                                         "-",
                                         "Import: Shot data from an ASCII file using coordinates",
                                         "Import: Station data from an ASCII file using coordinates",
                                         "-",
                                         "Import: Residual statics from solution directory",
                                         "-",
                                         "Difference: From a Model database using coordinates",
                                         "-",
                                         "Modify: Add two columns using scalar",
                                         "Modify: Interpolate bad values",
                                         "-",
                                         "Polygon edit - interpolate inside",
                                         "Polygon edit - extrapolate outside",
                                         "Polygon edit - smooth inside",
                                         "Polygon edit - smooth outside",
                                         "Polygon edit - set constant inside",
                                         "Polygon edit - set constant outside",
                                         "-",
                                         "Compute outliers (helps find merge zone issues)",
                                         "Smooth and compute short wavelength residual",
                                         "-",
                                         "Set water velocity"};
    StaticsMerge f(false);
    ModelDatabaseButton plain(f.merge.m_merge, f.model, 0);
    EXPECT_EQ(plain.text(), "Model Database");
    EXPECT_EQ(entries(plain.menu()), expected);
    // The column name the import panels offer until the user has typed another one;
    // PointNumberImportOfStations follows it from here through a dialog.
    EXPECT_EQ(plain.m_columnName, "EDITTHIS");
    // Index 3 is just after the first separator, so the block lands between "Import ASCII file"
    // with its separator and the first "Import:" entry. It brings its own closing separator.
    expected.insert(expected.begin() + 3, geometry.begin(), geometry.end());
    ModelDatabaseButton delayTime(f.merge.m_merge, f.model, 1);
    EXPECT_EQ(entries(delayTime.menu()), expected);
    const QSize menuSize = delayTime.menu()->sizeHint();
    screenshot(*delayTime.menu(), "model_database_menu", menuSize.width(), menuSize.height());
    // These two lines check the expected list itself, so an entry dropped from it by accident is
    // noticed: 31 plain entries with 9 separators, plus 3 geometry entries with 1, make 34 and 10.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "-"), 10);
    EXPECT_EQ(expected.size(), 34u);
}

// The three coordinate entries, whose work is not built, are shown disabled
// and say why; nothing else is; triggered anyway they change nothing.
TEST(ModelDatabaseButton, CoordinateEntriesAreShownUnavailable)
{
    TwoByTwo f;
    ModelDatabaseButton b(f.merge.m_merge, f.model, 1);
    // Two spies, because an edit can announce itself in two ways: the button reports a changed
    // model, the merge a changed database.
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    QSignalSpy database(f.merge.m_merge.get(), &Program_Merge::signal_database_modified);
    const auto before = f.model->geometry_column_names();
    const std::set<std::string> unavailable = {"Import: From a Merge database using coordinates",
                                               "Import: From a Model database using coordinates",
                                               "Difference: From a Model database using coordinates"};
    // A QMenu does not show the tool tips of its actions unless told to, so without this setting
    // the reason set on the entries would never be seen.
    EXPECT_TRUE(b.menu()->toolTipsVisible());
    for (QAction* a : b.menu()->actions()) {
        if (a->isSeparator()) continue;
        // One flag drives both checks below, so they hold in both directions: a listed entry must
        // be disabled and carry the reason, any other must be enabled and must not carry it.
        const bool off = unavailable.count(a->text().toStdString()) > 0;
        EXPECT_EQ(a->isEnabled(), !off) << a->text().toStdString();
        EXPECT_EQ(a->toolTip() == "Not available in this version", off) << a->text().toStdString();
    }
    // No answer is queued here; the object is used to notice whether a dialog opened at all.
    ModalAnswers answers;
    for (const std::string& text : unavailable) menuEntry(b.menu(), text.c_str())->trigger();
    // Lets queued events run first, so that work started with a delay would still show up in the
    // checks that follow.
    QApplication::processEvents();
    EXPECT_TRUE(answers.m_seen.empty());
    // Counts cannot be negative, so a sum of 0 means that neither signal was sent.
    EXPECT_EQ(modified.count() + database.count(), 0);
    EXPECT_EQ(f.model->geometry_column_names(), before);
}

TEST(ModelDatabaseButton, ColumnAdditionWritesBothTablesAndSavesThem)
{
    struct Case {
        const char* scalar;
        const char* output;
        std::vector<double> shots, stations;  // empty: the column is not made
        const char* box;                      // refusal shown, or ""
    };
    // The result is column 1 plus scalar times column 2, row by row. With -1 the first shot gives
    // 1 - 10 = -9 and the second station 4 - 40 = -36; with 1 they give 11 and 44. The remaining
    // cases are refusals: a scalar that is no number, an empty name, which is dropped without a
    // message, a name with path characters, and the name of an ID column.
    const std::vector<Case> cases = {
        {"-1", "Diff", {-9, -18}, {-27, -36}, ""},
        {"1", "Sum", {11, 22}, {33, 44}, ""},
        {"not a number", "Sum", {}, {}, "Scalar / \"Scalar\": \"not a number\" is not a number."},
        {"2", "", {}, {}, ""},
        {"-1", "../x", {}, {}, "Cannot import / Column name not valid: Names may not contain / \\ : or control characters"},
        {"-1", "ShotID", {}, {}, "Cannot import / Column name not valid: the ID columns stay as they are"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A new fixture for each case, so a column made by an earlier case cannot satisfy or
        // disturb a later one.
        TwoByTwo f;
        // Has to be in place before the trigger: it records the message boxes, which are read back
        // below as "title / text".
        ScriptedAskScope scope;
        ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
        QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
        // Kept for the case that names ShotID as its output: the IDs must come through unchanged,
        // and the other cases are held to the same.
        const auto ids = values(f.model->table_shot(), "ShotID");
        ModalAnswers answers;
        // Runs when the dialog opens during the trigger, fills the fields by their labels, and the
        // dialog is then accepted.
        answers.ok([&](QWidget* dialog) {
            chooseLabeled(dialog, "Column 1", "A");
            chooseLabeled(dialog, "Column 2", "B");
            setLabeledText(dialog, "Scalar", c.scalar);
            setLabeledText(dialog, "Output columns", c.output);
            if (std::string(c.output) == "Diff") screenshot(*dialog, "column_addition", 460, 200);
        });
        menuEntry(b.menu(), "Modify: Add two columns using scalar")->trigger();
        // The dialog opens once even in the refused cases, since the input is judged after it is
        // accepted. The assertion also guards the access to the first element below.
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Add two columns using scalar");
        // An empty text in the case stands for no box at all, so it is compared with an empty list
        // and not with a list holding an empty string.
        EXPECT_EQ(scope.ask->boxes(), c.box[0] ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(values(f.model->table_shot(), "ShotID"), ids);
        // The refused cases stop here: no signal and no new column.
        if (c.shots.empty()) {
            EXPECT_EQ(modified.count(), 0);
            // With an empty output there is no column name to look up. The station table is the
            // one asked because the shot table does have a ShotID column, which the last case
            // names.
            if (*c.output) {
                EXPECT_FALSE(f.model->table_station()->column_exists(c.output));
            }
            continue;
        }
        EXPECT_EQ(modified.count(), 1);
        // Exact comparison is fine here, as small whole numbers and their sums are held exactly in
        // a double.
        EXPECT_EQ(values(f.model->table_shot(), c.output), c.shots);
        EXPECT_EQ(values(f.model->table_station(), c.output), c.stations);
        // Saved: a model read again from its folder has the column.
        Model_DT reread(VelmoraAppData::root_path_of(f.folder), f.merge->shot_table(), f.merge->station_table());
        // This model is a separate object built on the folder, so the values cannot come from the
        // memory of the one that was edited.
        EXPECT_EQ(values(reread.table_shot(), c.output), c.shots);
        EXPECT_EQ(values(reread.table_station(), c.output), c.stations);
    }
}

// An edit whose save fails says so once, naming the file and why: a column
// of the model, the model's water velocity, the datum passed on to the
// merge. A water velocity that was not stored recomputes no water column.
TEST(ModelDatabaseButton, EditsThatCannotBeSavedAreTold)
{
    // The obstacle and the expected message are functions of the fixture, because its folders are
    // known only once a case has built it.
    struct Case {
        const char* name;
        const char* entry;
        std::function<void(QWidget*)> fill;
        std::function<std::string(StaticsMerge&)> inTheWay;  // a plain file there (a folder for a file)
        std::function<std::string(StaticsMerge&)> told;     // the message's start
    };
    // The smoothed datum passed on to the merge, one of whose table folders
    // cannot store it.
    const auto datumCase = [](const char* name, std::string table) {
        // Builds the same smoothing case for either table folder of the merge. The folder name is
        // captured by value, since the stored functions are called long after this one has
        // returned.
        return Case{name, "Smooth and compute short wavelength residual",
                    [](QWidget* dialog) {
                        chooseLabeled(dialog, "Input column", "A");
                        setLabeledText(dialog, "Output column, smoothed", "Datum_Final");
                        setLabeledText(dialog, "Output column, short wavelength", "Short");
                    },
                    [table](StaticsMerge& f) { return f.merge.m_folder + table; },
                    [table](StaticsMerge& f) {
                        // The text stops after the colon: what follows is the reason for the
                        // failure, which the test leaves open.
                        return "Datum not saved / The project datum could not be saved: cannot write " +
                               f.merge.m_folder + table + "/Datum_Final_column.bin: ";
                    }};
    };
    // Three kinds of save are blocked in turn: a table folder of the model, the model's
    // description file, and the merge's shot and station folders. The last two show that it does
    // not matter which of the merge's tables fails.
    const std::vector<Case> cases = {
        {"a column of the model", "Modify: Add two columns using scalar",
         [](QWidget* dialog) {
             chooseLabeled(dialog, "Column 1", "A");
             chooseLabeled(dialog, "Column 2", "B");
             setLabeledText(dialog, "Output columns", "Diff");
         },
         [](StaticsMerge& f) { return f.folder + "/ShotTable"; },
         [](StaticsMerge& f) {
             return "Column not saved / The column \"Diff\" could not be saved: cannot write " + f.folder +
                    "/ShotTable/Diff_column.bin: ";
         }},
        {"the water velocity", "Set water velocity",
         [](QWidget* dialog) { setLabeledText(dialog, "Water velocity", "1600"); },
         [](StaticsMerge& f) { return f.model->path_description().text(); },
         [](StaticsMerge& f) {
             return "Model not saved / The model could not be saved: cannot write " +
                    f.model->path_description().text() + ": ";
         }},
        datumCase("the datum of the merge", "/ShotTable"),
        datumCase("the datum of the merge, its station side", "/StationTable"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoByTwo f;
        // Without coverage the smoothing entry is refused before its dialog opens, and the datum
        // cases would never get as far as saving. The other cases do not depend on it.
        f.model->grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
        ScriptedAskScope scope;
        ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
        // Stays silent in every case, and that matters most for the water velocity: a value that
        // could not be stored must not set off the work that hangs on this signal.
        QSignalSpy water(&b, &ModelDatabaseButton::waterVelModified);
        ModalAnswers answers;
        answers.ok(c.fill);
        // The merge's tables as stored: a failed edit stores none of it,
        // neither in the table that failed nor in the other.
        const auto tables = [&f] {
            return std::make_pair(Tarnwick::Test::folderBytes(f.merge.m_folder + "/ShotTable"),
                                  Tarnwick::Test::folderBytes(f.merge.m_folder + "/StationTable"));
        };
        // Taken before the obstacle is put in place, so the snapshot shows the folders in their
        // ordinary state.
        const auto stored = tables();
        {
            const std::string path = c.inTheWay(f);
            // The second argument is worked out before the obstacle exists: if the path is a file
            // now, a folder takes its place, otherwise a plain file does. The object lives to the
            // end of this block, so the obstacle is gone again when the folders are compared.
            FileInTheWay way(path, QFileInfo(QString::fromStdString(path)).isFile());
            // Keeps the output of the operation out of the test log; the captured text is dropped.
            // Every capture needs its matching end, as a second one may not start while the first
            // is running.
            testing::internal::CaptureStdout();
            menuEntry(b.menu(), c.entry)->trigger();
            testing::internal::GetCapturedStdout();
        }
        ASSERT_EQ(answers.m_seen.size(), 1u);
        const std::vector<std::string> told = scope.ask->boxes();
        // Exactly one box: a failure told twice, by the model and again by the merge, would fail
        // here.
        ASSERT_EQ(told.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the expected text.
        EXPECT_EQ(told[0].rfind(c.told(f), 0), 0u) << told[0];
        EXPECT_TRUE(tables() == stored) << "the merge's tables, byte for byte";
        EXPECT_EQ(water.count(), 0);
    }
}

// An edit of a column the model shares with the merge ("Datum_Final") that
// the merge's shot or station folder cannot store is told once, and both
// merge tables, and the model's view of them, keep what the merge's files
// hold: both tables are stored or neither.
TEST(ModelDatabaseButton, ASharedColumnTheMergeCannotStoreKeepsItsFiles)
{
    // The refusing folder changes sides. When the station folder refuses, the shot side could have
    // been stored, and the test shows that it is not left changed on its own.
    for (const char* refusing : {"ShotTable", "StationTable"}) {
        SCOPED_TRACE(refusing);
        TwoByTwo f;
        // Written through the merge although the model already exists; the next line makes sure
        // the model sees the values, which it can only do by sharing the column.
        setMergeValues(*f.merge.m_merge, "Datum_Final", {7, 8}, {9, 10});
        ASSERT_EQ(values(f.model->table_station(), "Datum_Final"), (std::vector<double>{9, 10})) << "shared";
        ScriptedAskScope scope;
        ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
        ModalAnswers answers;
        answers.ok([](QWidget* dialog) {
            chooseLabeled(dialog, "Column 1", "A");
            chooseLabeled(dialog, "Column 2", "B");
            // With scalar 1 the edit would give 11 and 22 for the shots and 33 and 44 for the
            // stations, so any of it left behind stands out from 7, 8, 9 and 10.
            setLabeledText(dialog, "Scalar", "1");
            setLabeledText(dialog, "Output columns", "Datum_Final");
        });
        {
            // Makes the folder refuse new files while the object lives. The inner block ends that
            // before the merge is opened again below.
            Immutable held(f.merge.m_folder + "/" + refusing);
            // Where the flag cannot be set, the save would succeed and the checks would mean
            // nothing. Skipping leaves the whole test, so the second folder is not tried either.
            if (!held.held()) GTEST_SKIP() << "no immutable flag on this file system";
            testing::internal::CaptureStdout();
            menuEntry(b.menu(), "Modify: Add two columns using scalar")->trigger();
            testing::internal::GetCapturedStdout();
        }
        const std::vector<std::string> told = scope.ask->boxes();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("Column not saved / The column \"Datum_Final\" could not be saved: cannot write " +
                                    f.merge.m_folder + "/" + refusing + "/Datum_Final_column.bin",
                                0),
                  0u)
            << told[0];
        // Three views have to agree on the old values: the merge's tables in memory, the model's
        // table that shares the column, and a merge freshly read from the files.
        EXPECT_EQ(values(f.merge->shot_table(), "Datum_Final"), (std::vector<double>{7, 8}));
        EXPECT_EQ(values(f.merge->station_table(), "Datum_Final"), (std::vector<double>{9, 10}));
        EXPECT_EQ(values(f.model->table_shot(), "Datum_Final"), (std::vector<double>{7, 8}));
        const auto reread = f.merge.reopen();
        EXPECT_EQ(values(reread->shot_table(), "Datum_Final"), (std::vector<double>{7, 8}));
        EXPECT_EQ(values(reread->station_table(), "Datum_Final"), (std::vector<double>{9, 10}));
    }
}

// A constant column has no outliers: the output is 0 in every row of both
// tables, and saved.
TEST(ModelDatabaseButton, OutlierOfAConstantColumnIsZero)
{
    // Different row counts for shots and stations, so that a result of the wrong table's length is
    // noticed.
    StaticsMerge f(false, 3, 4);
    f.setColumn("Flat", 7.0);
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        chooseLabeled(dialog, "Input column", "Flat");
        // The radius has no influence on the expected result: in a constant column the smoothed
        // value equals the value itself, 7 - 7 = 0, however wide the neighbourhood.
        setLabeledText(dialog, "Smooth radius (ft/m)", "10");
        screenshot(*dialog, "outlier", 420, 140);
    });
    testing::internal::CaptureStdout();
    menuEntry(b.menu(), "Compute outliers (helps find merge zone issues)")->trigger();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Outlier computation");
    // The operation prints its own name and the column it makes, and the captured text is kept
    // here to check for that line.
    EXPECT_NE(out.find("ModelDatabaseButton::computeOutlier() Outlier"), std::string::npos);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(values(f.model->table_shot(), "Outlier"), std::vector<double>(3, 0.0));
    EXPECT_EQ(values(f.model->table_station(), "Outlier"), std::vector<double>(4, 0.0));
    // The file itself is looked for, since the values above were read from memory.
    EXPECT_TRUE(exists(f.folder + "/StationTable/Outlier_column.bin"));
}

// Smoothing into "Datum_Final" also saves the datum in the merge's tables; a
// name differing only in letter case leaves the merge's files as they were.
TEST(ModelDatabaseButton, SmoothingIntoTheFinalDatumUpdatesTheMerge)
{
    // The name has to match exactly to count as the merge's datum; the second spelling goes
    // through the same steps and must stay an ordinary column of the model.
    for (const char* name : {"Datum_Final", "datum_final"}) {
        SCOPED_TRACE(name);
        StaticsMerge f(false, 2, 3);
        f.setColumn("Flat", 250.0);
        // The smoothing needs a covered grid; SmoothingWithoutCoverageIsRefused shows what happens
        // without this line.
        f.model->grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
        // Read from the files, as this is what the second spelling must leave untouched.
        const auto savedBefore = values(f.merge.reopen()->station_table(), "Datum_Final");
        ASSERT_EQ(savedBefore.size(), 3u);
        // If the stored datum were 260 already, the test could not tell an update from no update.
        ASSERT_NE(savedBefore[0], 260.0);
        ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
        QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
        ModalAnswers answers;
        answers.ok([name](QWidget* dialog) {
            chooseLabeled(dialog, "Input column", "Flat");
            setLabeledText(dialog, "Output column, smoothed", name);
            setLabeledText(dialog, "Output column, short wavelength", "Short");
            // A constant 250 stays 250 when smoothed, and the shift of 10 is added to it: every
            // row of the output becomes 260.
            setLabeledText(dialog, "Smoothed output shift", "10");
            if (std::string(name) == "Datum_Final") screenshot(*dialog, "smooth", 460, 200);
        });
        testing::internal::CaptureStdout();
        menuEntry(b.menu(), "Smooth and compute short wavelength residual")->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Smooth and short wavelength computation");
        EXPECT_EQ(modified.count(), 1);
        // The model gets the column under the name as typed, in both spellings; only the merge's
        // side differs below.
        EXPECT_EQ(values(f.model->table_station(), name), std::vector<double>(3, 260.0));
        // What the merge's folders hold now.
        const auto merge = f.merge.reopen();
        if (std::string(name) == "Datum_Final") {
            EXPECT_EQ(values(merge->station_table(), "Datum_Final"), std::vector<double>(3, 260.0));
            EXPECT_EQ(values(merge->shot_table(), "Datum_Final"), std::vector<double>(2, 260.0));
        } else {
            EXPECT_EQ(values(merge->station_table(), "Datum_Final"), savedBefore);
        }
    }
}

// Without ray coverage (a model of a merge just imported) the smoothing
// would change nothing: the user is told, no dialog opens, nothing is saved.
TEST(ModelDatabaseButton, SmoothingWithoutCoverageIsRefused)
{
    // Differs from the previous test in that the coverage is not filled, which is what the refusal
    // depends on.
    StaticsMerge f(false, 2, 3);
    f.setColumn("Flat", 250.0);
    ScriptedAskScope scope;
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    ModalAnswers answers;
    menuEntry(b.menu(), "Smooth and compute short wavelength residual")->trigger();
    // The refusal comes before the dialog, so the user does not fill in a form for nothing.
    EXPECT_TRUE(answers.m_seen.empty());
    const std::vector<std::string> told = scope.ask->boxes();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Cannot perform operation / The model grid has no ray coverage yet", 0), 0u) << told[0];
    EXPECT_EQ(modified.count(), 0);
    EXPECT_FALSE(f.model->table_station()->column_exists("Short"));
    EXPECT_FALSE(f.merge.reopen()->station_table()->column_exists("Short"));
}

// Whatever the dialog's end, the merge hears that its database may have
// changed.
TEST(ModelDatabaseButton, AsciiImportAlwaysTellsTheMerge)
{
    TwoByTwo f;
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy database(f.merge.m_merge.get(), &Program_Merge::signal_database_modified);
    ModalAnswers answers;
    // Answers are used up in the order they are queued: the first opening is cancelled, the second
    // gets the function below.
    answers.cancel();
    // Unlike ok(), this hands the dialog over entirely, so the function closes it itself with
    // accept() as its last step.
    answers.then([](QWidget* dialog) {
        auto* panel = dialog->findChild<ASCIIImportWidget*>();
        ASSERT_NE(panel, nullptr);
        // The model's tables are the ones changed.
        EXPECT_EQ(panel->m_stationTable, panel->m_model->table_station());
        screenshot(*dialog, "ascii_import", 640, 560);
        ModalAnswers::accept()(dialog);
    });
    menuEntry(b.menu(), "Import ASCII file")->trigger();
    menuEntry(b.menu(), "Import ASCII file")->trigger();
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[0].title, "Import ASCII data");
    // One signal for the cancelled dialog and one for the accepted one, although nothing was
    // imported in either.
    EXPECT_EQ(database.count(), 2);
}

// The table editor's recorded columns reach the merge; a recorded name that
// cannot be a column file does not, and the others still do.
TEST(ModelDatabaseButton, EditedColumnsGoOnToTheMerge)
{
    StaticsMerge f(false, 2, 2);
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    {
        // Cancelled: nothing changes, nothing is said.
        ModalAnswers answers;
        // No answer was queued, and a dialog without one ends as cancelled.
        menuEntry(b.menu(), "Open SQLite editor (column math, etc)")->trigger();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "SQLite database editor");
        EXPECT_EQ(modified.count(), 0);
    }
    // A column of each side's own (the model shares the columns it was
    // built with).
    setMergeValues(*f.merge, "Edited", {0, 0}, {0, 0});
    // The model's values differ between its two tables and from the zeros in the merge, so the
    // checks below show exactly which side was copied where.
    setValues(f.model->table_station(), "Edited", {101, 102});
    setValues(f.model->table_shot(), "Edited", {111, 112});
    testing::internal::CaptureStdout();
    // Each pair names a table and a column. The first is no valid column name and the last is an
    // ID column, so both are passed over; the middle one is copied, and that one change is enough
    // for the result to be true.
    const bool changed = b.mergeEditedColumns({{"Shot", "../Edited"}, {"Station", "Edited"}, {"Shot", "ShotID"}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(changed);
    EXPECT_NE(out.find("ModelDatabaseButton::openSQLEditor() Station Edited"), std::string::npos);
    EXPECT_EQ(values(f.merge->station_table(), "Edited"), (std::vector<double>{101, 102}));
    // Still 0, although the model's shot table has 111 and 112 under this name: only the side
    // named in a pair is copied, and the shot side was named just with the refused "../Edited".
    EXPECT_EQ(values(f.merge->shot_table(), "Edited"), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(f.merge->shot_table(), "ShotID"), (std::vector<double>{1000, 1001}));
    // Reads the station table straight from the merge's folder, which shows that the copy was
    // stored and not merely made in memory.
    EXPECT_EQ(values(TableFileManager::read_table(VelmoraAppData::root_path_of(f.merge.m_folder + "/StationTable"), Hdr::Station), "Edited"),
              (std::vector<double>{101, 102}));
    // This is where "../Edited" would have ended up if it had been joined to a table folder as it
    // stands: one level up, beside the tables.
    EXPECT_FALSE(exists(f.merge.m_folder + "/Edited_column.bin"));
    // A name that the table does not have is no error; it changes nothing and the result is false.
    EXPECT_FALSE(b.mergeEditedColumns({{"Shot", "NoSuchColumn"}}));

    // "Elevation" came from the merge: the model's table holds the merge's
    // own column, so the edit is saved into the merge's folder as well.
    setValues(f.model->table_station(), "Elevation", {120, 121});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(b.mergeEditedColumns({{"Station", "Elevation"}}));
    testing::internal::GetCapturedStdout();
    // Read from the files again: sharing the column explains the new values in memory but not on
    // disk.
    EXPECT_EQ(values(f.merge.reopen()->station_table(), "Elevation"), (std::vector<double>{120, 121}));
}

// The PointNumber panel opens with the remembered name and remembers the one
// typed; the station column takes each line's value by PointNumber.
TEST(ModelDatabaseButton, PointNumberImportOfStations)
{
    StaticsMerge f(false, 1, 4);  // PointNumbers 100..103
    const std::string file = f.merge.m_folder + "/points.csv";
    // Two of the four stations get a line, and the file has no heading, so its first line already
    // counts as data.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(file), {"101,5.5", "102,7"}));
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    // Declared out here because the panel exists only while the dialog is open, and the value is
    // checked after it has closed.
    QString offered;
    ModalAnswers answers;
    answers.ok([&](QWidget* dialog) {
        auto* panel = dialog->findChild<CSV_Import2D_PointNumber_Widget*>();
        ASSERT_NE(panel, nullptr);
        // Has to be read before the field is overwritten two lines further down.
        offered = panel->m_leColumn->text();
        panel->m_file->m_lePath->setText(QString::fromStdString(file));
        panel->m_leColumn->setText("Imported");
        screenshot(*dialog, "pointnumber_import", 520, 160);
    });
    testing::internal::CaptureStdout();
    menuEntry(b.menu(), "Import 2D: Station data from an ASCII file using PointNumber")->trigger();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Import 2D information from file");
    EXPECT_EQ(offered, "EDITTHIS");
    // The typed name is kept in the button, so it replaces "EDITTHIS" as the name to offer next
    // time.
    EXPECT_EQ(b.m_columnName, "Imported");
    EXPECT_EQ(modified.count(), 1);
    // Stations 101 and 102 take 5.5 and 7. Stations 100 and 103 have no line in the file and hold
    // -999999 in the new column.
    EXPECT_EQ(values(f.model->table_station(), "Imported"), (std::vector<double>{-999999, 5.5, 7, -999999}));
}

// The station statics of one model, exported with the statics menu, read
// back through "Import ASCII file" of a second model: the nearest point of
// each station is its own exported row, so the statics come back.
TEST(ModelDatabaseButton, ExportedStationStaticsImportBack)
{
    StaticsMerge f(true, 2, 6);
    // Six different elevations, so that the statics differ between stations and a value brought
    // back to the wrong station can be noticed.
    setValues(f.model->table_station(), "Elevation_1", {80, 83.5, 77, 91.25, 85, 79.125});
    VELMORA_SETUP(f.model->geom_saveColumn("Elevation_1"));
    {
        ScriptedAskScope scope;
        StaticsComputationWidget w(f.merge.m_merge, f.model, nullptr, nullptr);
        // The name typed here becomes the ending of the result column, which is read below as
        // "Statics_KA".
        w.m_leName->setText("KA");
        w.m_cmbTie->setCurrentIndex(3);
        testing::internal::CaptureStdout();
        w.do_stuff();
        testing::internal::GetCapturedStdout();
    }
    const auto statics = values(f.model->table_station(), "Statics_KA");
    ASSERT_EQ(statics.size(), 6u);
    // If the statics were equal, the comparison at the end could not tell one station from
    // another.
    ASSERT_NE(statics[0], statics[1]);

    StaticsButton exporter(f.merge.m_merge);
    exporter.setModelDT(f.model);
    // Catches the folder the exporter opens when it has finished, which is how the test learns
    // where the files were written.
    OpenedFolders opened;
    {
        ModalAnswers answers;
        testing::internal::CaptureStdout();
        menuEntry(exporter.menu(), "Export statics - all statics fields saved in three files")->trigger();
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(opened.m_urls.size(), 1u);
    const QString folder = opened.m_urls[0].toLocalFile();
    // The last part of the folder's path is also the start of the exported file names, so it is
    // needed to find the station file.
    const QString stamp = QDir(folder).dirName();
    // The export may write a column under another name than the model's; the legend file gives the
    // name for "Statics_KA", which is then picked as the value column.
    const QString exportName =
        QString::fromStdString(exportedName(exportFile(folder, "_legend.txt", true), "", "Statics_KA"));
    ASSERT_FALSE(exportName.isEmpty());
    const QString csv = folder + "/" + stamp + "_station.csv";

    const RootPath folder2 = f.merge->path_delayTime("dt2");
    // The second model gets a folder of its own, which is created before the model is built on it.
    // It rests on the same merge tables, so its stations have the same coordinates as the exported
    // ones.
    QDir().mkpath(QString::fromStdString(folder2.text()));
    auto second = std::make_shared<Model_DT>(folder2, "dt2", f.merge->shot_table(), f.merge->station_table(), f.grid);
    ModelDatabaseButton importer(f.merge.m_merge, second, 1);
    ScriptedAskScope scope;
    // Answers the question whether the column may be modified, which the import asks before it
    // writes.
    scope.ask->yesNo = {true};
    ModalAnswers answers;
    answers.then([&](QWidget* dialog) {
        auto* panel = dialog->findChild<ASCIIImportWidget*>();
        ASSERT_NE(panel, nullptr);
        panel->m_file->m_lePath->setText(csv);
        // The separator is set before the file is loaded, and the file is loaded before the
        // columns are picked, since their names come from its heading line.
        panel->m_radComma->setChecked(true);
        panel->load_file();
        panel->m_comboEasting->selectText("Easting");
        panel->m_comboNorthing->selectText("Northing");
        panel->m_comboValue->selectText(exportName);
        // Only the stations are to receive the values; the last check of the test makes sure that
        // the shot table got no such column.
        panel->m_chkShot->setChecked(false);
        panel->load_combo();
        panel->m_comboColumn->setEditText("Statics_Back");
        panel->m_radNearest->setChecked(true);
        testing::internal::CaptureStdout();
        // The import runs from the panel while the dialog is still open; accepting afterwards
        // merely closes it.
        panel->import();
        testing::internal::GetCapturedStdout();
        ModalAnswers::accept()(dialog);
    });
    menuEntry(importer.menu(), "Import ASCII file")->trigger();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    // Exactly one question, and it names the typed column, not the one from the file.
    EXPECT_EQ(scope.ask->of("question"), std::vector<std::string>{"Database modification / Ok to modify Statics_Back?"});

    // By station ID, in memory and as saved.
    Model_DT reread(folder2, f.merge->shot_table(), f.merge->station_table());
    // The same checks run on the model that imported and on one read again from its folder.
    for (const auto& table : {second->table_station(), reread.table_station()}) {
        const auto back = values(table, "Statics_Back");
        ASSERT_EQ(back.size(), statics.size());
        // The six stations have the IDs 2000 to 2005. Looking values up by ID makes the comparison
        // independent of row order, and the tolerance allows for the digits lost when the numbers
        // were written as text.
        for (int64_t id = 2000; id < 2006; ++id)
            EXPECT_NEAR(cellOf(*table, id, "Statics_Back"), cellOf(*f.model->table_station(), id, "Statics_KA"), 1e-6)
                << "station " << id;
    }
    EXPECT_FALSE(second->table_shot()->column_exists("Statics_Back"));
}


// A model column linked from the merge ("Elevation") edited in the model's
// SQL editor: the merge's file changes too, and the merge says so.
TEST(ModelDatabaseButton, EditorUpdateOfAMergeColumnReachesTheMerge)
{
    StaticsMerge f(false, 2, 3);
    ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
    QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
    QSignalSpy database(f.merge.m_merge.get(), &Program_Merge::signal_database_modified);
    ModalAnswers answers;
    // The statement is executed while the editor is open, and the dialog is accepted after the
    // function returns. The change then has to get from the editor's database back into the
    // tables.
    answers.ok([](QWidget* dialog) {
        auto* editor = dialog->findChild<SqliteWidget*>();
        ASSERT_NE(editor, nullptr);
        editor->m_leExecute->setText("UPDATE STATION SET Elevation = Elevation + 1");
        editor->execute();
        screenshot(*dialog, "f124b_model_sql_editor", 900, 600);
    });
    testing::internal::CaptureStdout();
    menuEntry(b.menu(), "Open SQLite editor (column math, etc)")->trigger();
    // This test passes the captured output on to the log instead of dropping it.
    std::cout << testing::internal::GetCapturedStdout();
    EXPECT_EQ(modified.count(), 1);
    // One signal from the merge for the whole edit, although all three station rows changed.
    EXPECT_EQ(database.count(), 1);
    // The fixture's elevations are 100, so adding 1 gives 101 in each of the three rows.
    EXPECT_EQ(values(f.model->table_station(), "Elevation"), std::vector<double>(3, 101.0));
    EXPECT_EQ(values(f.merge.reopen()->station_table(), "Elevation"), std::vector<double>(3, 101.0));
}

// The editor's hand-back counts a merge change as its merge operation does:
// a move of 0.005 is copied but changes nothing, so no merge signal and no
// save; two changed columns reach the merge with one signal.
TEST(ModelDatabaseButton, EditorChangesAreCountedOnceAndOnlyWhenTheyMove)
{
    // The last two fields hold what the merge's files must contain afterwards, which can differ
    // from what the model holds.
    struct Case {
        const char* name;
        std::vector<QString> statements;
        int mergeSignals;
        std::vector<double> savedVa, savedVb;
    };
    // In the first case 3 becomes 3.005, too small a move to count, so the files keep 3 and 4. In
    // the second, Va goes from 3 and 4 to 4 and 5 and Vb from 30 and 40 to 60 and 80, and the two
    // columns together send one signal.
    const std::vector<Case> cases = {
        {"a move of 0.005", {"UPDATE STATION SET Va = Va + 0.005"}, 0, {3, 4}, {30, 40}},
        {"two columns", {"UPDATE STATION SET Va = Va + 1", "UPDATE STATION SET Vb = Vb * 2"}, 1, {4, 5}, {60, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticsMerge f(false, 2, 2);
        // Va and Vb in the merge and, as copies of its own, in the model.
        for (const auto& [name, v] : std::vector<std::pair<std::string, std::vector<double>>>{{"Va", {3, 4}}, {"Vb", {30, 40}}}) {
            // Model and merge start from equal values, so any difference found after the editor
            // closes comes from the statements alone.
            setMergeValues(*f.merge, name, {0, 0}, v);
            setValues(f.model->table_station(), name, v);
            setValues(f.model->table_shot(), name, {0, 0});
            VELMORA_SETUP(f.model->geom_saveColumn(name));
        }
        // The button and the spies come after the columns are set up, so signals sent while
        // preparing the merge are not counted.
        ModelDatabaseButton b(f.merge.m_merge, f.model, 0);
        QSignalSpy modified(&b, &ModelDatabaseButton::modelModified);
        QSignalSpy database(f.merge.m_merge.get(), &Program_Merge::signal_database_modified);
        ModalAnswers answers;
        answers.ok([&](QWidget* dialog) {
            auto* editor = dialog->findChild<SqliteWidget*>();
            ASSERT_NE(editor, nullptr);
            // The statements run one after the other in the same editor session, so their changes
            // are handed back together when it closes.
            for (const QString& statement : c.statements) {
                editor->m_leExecute->setText(statement);
                editor->execute();
            }
        });
        testing::internal::CaptureStdout();
        menuEntry(b.menu(), "Open SQLite editor (column math, etc)")->trigger();
        testing::internal::GetCapturedStdout();
        // The model reports a change in both cases, even where the merge sees none.
        EXPECT_EQ(modified.count(), 1);
        EXPECT_EQ(database.count(), c.mergeSignals);
        const auto reopened = f.merge.reopen();
        EXPECT_EQ(values(reopened->station_table(), "Va"), c.savedVa);
        EXPECT_EQ(values(reopened->station_table(), "Vb"), c.savedVb);
    }
}

// A kill typed in the model's SQLite editor, on the kill flags the model
// shares with the merge, is the merge's kill: stored through the merge, seen
// by both, and there after a reopening.
TEST(ModelDatabaseButton, AKillInTheModelsEditorIsTheMergesKill)
{
    StaticsMerge f(false, 2, 2);
    const auto shots = f.merge->shot_table();
    // Taken from the first row and not written as a number, so the statement below is sure to hit
    // an existing shot.
    const int64_t id = shots->getInt64(0, shots->column_index(Hdr::ShotID, -1));
    // The merge's flags stored, then a model that shares them.
    ASSERT_TRUE(f.merge->flags_change(shots, Hdr::Killed, {{0, 0}}, 0));
    // The fixture's own model was built before the flags were stored, so a second one is made on
    // the same folder, and the button below works on that one.
    auto model = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(f.folder), "dt", f.merge->shot_table(), f.merge->station_table(), f.grid);
    // The test rests on this: if the column were a copy, a kill seen in both tables would prove
    // something else.
    ASSERT_TRUE(tablesShareColumn(model->table_shot(), f.merge->shot_table(), Hdr::Killed));
    ScriptedAskScope scope;
    ModelDatabaseButton b(f.merge.m_merge, model, 0);
    ModalAnswers answers;
    answers.ok([id](QWidget* d) {
        auto* editor = d->findChild<SqliteWidget*>();
        ASSERT_TRUE(editor);
        // Limited to one shot by its ID, the same ID by which the three results are looked up.
        editor->m_leExecute->setText(QString("UPDATE SHOT SET Killed = 1 WHERE ShotID = %1").arg(id));
        editor->execute();
    });
    testing::internal::CaptureStdout();
    // Called directly and not through the menu entry; the dialog that opens is answered in the
    // same way.
    b.openSQLEditor();
    testing::internal::GetCapturedStdout();
    // A box here would mean that storing the kill was refused or had failed.
    EXPECT_TRUE(scope.ask->boxes().empty());
    // The flag is checked in three places: the merge's table in memory, the model's table, and a
    // merge opened again from its files.
    EXPECT_EQ(Tarnwick::Test::cellOf(*f.merge->shot_table(), id, Hdr::Killed), 1.0);
    EXPECT_EQ(Tarnwick::Test::cellOf(*model->table_shot(), id, Hdr::Killed), 1.0);
    EXPECT_EQ(Tarnwick::Test::cellOf(*f.merge.reopen()->shot_table(), id, Hdr::Killed), 1.0);
}
