/*
 * Runs the pick operations of StaticProjectFunctions on small merges on disk and checks what each
 * leaves behind: columns, history lines, exported files, messages, or the record handed to a job.
 * An answer is queued with whenDialog before the call that opens the dialog, because that call
 * blocks until the queued timer has pressed a button. For operations that start a job the tests
 * look at the caught launch record, not at the job's result. Stdout is captured around the noisy
 * calls, and one capture must end before the next begins, since gtest allows one at a time.
 */
#include "qt/MergeManager/staticprojectfunctions.h"

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace Tarnwick;
using Tarnwick::Test::PickMerge;
using Tarnwick::Test::whenDialog;

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The column's values on the traces of both shots, in gather order.
std::vector<double> valuesOf(Program_Merge& merge, const std::string& column)
{
    std::vector<double> values;
    // The shot numbers are fixed, so with three stations the result has six values, the first
    // three from shot 1000. Each shot gets a fresh Gather, which keeps the traces of the two
    // apart.
    for (int64_t shot : {1000, 1001}) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, shot, "Shot", false, names, false);
        for (int32_t t = 0; t < g->traceCount(); ++t) values.push_back(g->getHeader(t, "Trace", column));
    }
    return values;
}

// The lines after the file's title block, from the first line that names
// an operation on.
std::vector<std::string> historyFrom(PickMerge& m, const std::string& first)
{
    const auto lines = m.history();
    // If the line is absent, find returns the end and the result is empty. Callers rely on that to
    // show that an operation recorded nothing.
    auto it = std::find(lines.begin(), lines.end(), first);
    return {it, lines.end()};
}

// Fails the test when the entry is missing, since findText then gives -1 and setting that index
// would clear the selection. The ASSERTs leave this helper only; the calling lambda runs on.
void setCombo(WidgetDialog* d, const char* name, const QString& text)
{
    auto* combo = d->findChild<QComboBox*>(QString::fromLatin1(name));
    ASSERT_TRUE(combo) << name;
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Callers use the
// pointer at once, so the name must belong to a widget of type W in the dialog.
template <class W>
W* child(WidgetDialog* d, const char* name)
{
    W* w = d->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// The offset rows' method drop-down: the first combo box with the offsets'
// entries.
QComboBox* offsetMethod(WidgetDialog* d)
{
    for (QComboBox* c : d->findChildren<QComboBox*>())
        if (c->findText(QStringLiteral("Use inside offset range")) >= 0) return c;
    return nullptr;
}

}  // namespace

TEST(PickVersionEdits, AddNamesTheVersionAsksAndRecordsOrRefuses)
{
    // One row per way the add can end. The critical member holds the title of the expected error
    // box, or null when none may appear.
    struct Case {
        const char* label;
        std::vector<std::string> texts;  // empty: the input is cancelled
        std::vector<bool> answers;
        bool added;
        const char* critical;
        // The dataset's column folder takes no new files.
        bool blocked = false;
    };
    const Case cases[] = {
        {"yes", {"A"}, {true}, true, nullptr},
        {"no", {"A"}, {false}, false, nullptr},
        {"cancel", {}, {true}, false, nullptr},
        {"empty text", {""}, {true}, false, nullptr},
        {"path separator", {"a/b"}, {true}, false, "Add pick version"},
        {"a dataset that cannot take it", {"A"}, {true}, false, "Pick version not added", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own merge, Add0 to Add5, so the Pick_A column made by the first case
        // cannot be mistaken for the result of a later one.
        PickMerge m("Add" + std::to_string(n++));
        Tarnwick::Test::ScriptedAskScope scope;
        for (const std::string& t : c.texts) scope.ask->texts.push_back(QString::fromStdString(t));
        scope.ask->yesNo.assign(c.answers.begin(), c.answers.end());
        std::unique_ptr<Tarnwick::Test::Immutable> blocked;
        if (c.blocked) {
            blocked = std::make_unique<Tarnwick::Test::Immutable>(
                m.m_merge->connection(0)->path().child("DiskTable", "Columns").text());
            // The skip ends the whole test, so the blocked case stands last in the table, after
            // the others have run. It also comes before the capture starts, so no capture is left
            // open.
            if (!blocked->held()) GTEST_SKIP() << "this file system has no immutable flag";
        }
        testing::internal::CaptureStdout();
        StaticProjectFunctions::picks_add(m.m_merge, nullptr);
        testing::internal::GetCapturedStdout();
        // Lifts the block before the checks; for the other cases the pointer is already null and
        // this does nothing.
        blocked.reset();

        const auto versions = m.m_merge->pick_column_names();
        // The typed text is A but the column is Pick_A: the operation puts the prefix in front.
        const bool added = std::find(versions.begin(), versions.end(), "Pick_A") != versions.end();
        EXPECT_EQ(added, c.added);
        const auto questions = scope.ask->of("question");
        if (c.critical) {
            EXPECT_EQ(scope.ask->of("critical").size(), 1u);
            EXPECT_EQ(scope.ask->said.back().title, c.critical);
            EXPECT_EQ(versions, (std::vector<std::string>{"Pick_User"}));
        }
        // A name with a path separator is refused before the question. The blocked dataset fails
        // only when the column is written, so there the question has already been asked and it
        // falls to the next branch, together with the plain yes and no cases. Cancelled and empty
        // input ask nothing.
        if (c.critical && !c.blocked) {
            EXPECT_TRUE(questions.empty()) << "a refused name is not offered";
        } else if (!c.texts.empty() && !c.texts[0].empty()) {
            EXPECT_EQ(questions, (std::vector<std::string>{" / OK to add (Pick_A) to the trace tables?"}));
        } else {
            EXPECT_TRUE(questions.empty());
        }
        const auto history = historyFrom(m, "Added pick version");
        if (c.added) {
            ASSERT_EQ(history.size(), 2u);
            EXPECT_EQ(history[1], "Pick version: Pick_A");
            // Reopened: the column is on disk, filled with the missing value.
            auto reopened = std::make_shared<Program_Merge>(m.m_name, VelmoraAppData::data_root(m.m_merge->projectPath()), false, -9999);
            // Two shots of three traces make the six missing values.
            EXPECT_EQ(valuesOf(*reopened, "Pick_A"), std::vector<double>(6, -9999.0));
        } else {
            EXPECT_TRUE(history.empty());
        }
    }
}

TEST(PickVersionEdits, PlainCopyRunsHereAndARestrictedOneStartsTheJob)
{
    PickMerge m("Copy");
    // Adds a second pick column, so that the dialog has a target other than Pick_User to offer as
    // its default.
    VELMORA_SETUP(m.m_merge->trace_column_add("Pick_Back1"));
    Tarnwick::Test::ScriptedAskScope scope;
    Tarnwick::Test::LaunchRecorder launches;
    testing::internal::CaptureStdout();

    // Defaults: from "Pick_User" to "Pick_Back1", nothing restricts.
    whenDialog([](WidgetDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Copy pick column");
        EXPECT_EQ(child<QComboBox>(d, "Pick_From")->currentText(), "Pick_User");
        EXPECT_EQ(child<QComboBox>(d, "Pick_To")->currentText(), "Pick_Back1");
        // No delay-time model: the branch box alone does not make a job.
        child<QCheckBox>(d, "chkBranch")->setChecked(true);
    });
    StaticProjectFunctions::picks_copy(m.m_merge, nullptr);
    EXPECT_EQ(scope.ask->of("message"), (std::vector<std::string>{"Done / Pick copy finished"}));
    EXPECT_TRUE(launches.none());
    // These are the values PickMerge gives Pick_User, 100 to 105 by trace, so the copy reached
    // both shots and kept the trace order.
    EXPECT_EQ(valuesOf(*m.m_merge, "Pick_Back1"), (std::vector<double>{100, 101, 102, 103, 104, 105}));
    const auto history = historyFrom(m, "Begin pick copy ");
    // The space at the end of the first line and after the polygon label belongs to the recorded
    // text; the comparison is exact.
    EXPECT_EQ(history, (std::vector<std::string>{"Begin pick copy ", "From pick version: Pick_User",
                                                 "To pick version: Pick_Back1", "Offset limits: Not used",
                                                 "Polygon: "}));

    // Inside an offset range: the job, with the record the job reads.
    whenDialog([](WidgetDialog* d) {
        // Entry 1 is the inside-range choice, and the record below stores that index as
        // Offset_Method "1". The limits are left alone, so 0 and 20000 are the dialog's own
        // starting values.
        offsetMethod(d)->setCurrentIndex(1);
        child<QCheckBox>(d, "chkOnlyFromValid")->setChecked(true);
    });
    StaticProjectFunctions::picks_copy(m.m_merge, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.ask->said.back().title, " ");
    EXPECT_EQ(scope.ask->said.back().text, "Pick copy running in batch");
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].record);
    DataStore& r = *records[0].record;
    EXPECT_EQ(records[0].argument(), "SingleCPU");
    EXPECT_EQ(r.value_get("ClassName", ""), "TraceTableModification");
    EXPECT_EQ(r.value_get("Merge_Name", ""), "Copy");
    EXPECT_EQ(r.value_get("VelmoraPath", ""), m.m_merge->projectPath());
    EXPECT_EQ(r.value_get("Offset_Method", ""), "1");
    EXPECT_EQ(r.value_get("MinOffset", ""), "0");
    EXPECT_EQ(r.value_get("MaxOffset", ""), "20000");
    EXPECT_EQ(r.value_get("chkOnlyFromValid", ""), "1");
    EXPECT_EQ(r.value_get("chkOnlyToInvalid", ""), "0");
    for (const char* k : {"Polygon_ShotMethod", "Polygon_StationMethod", "Polygon_CdpMethod"})
        EXPECT_EQ(r.value_get(k, ""), "0") << k;
    // The job takes the merge's own polygon.
    EXPECT_FALSE(r.buffer_exists("Polygon"));
    // The merge has no delay-time model, so the key must be absent altogether, not present with an
    // empty name.
    EXPECT_FALSE(r.value_exists("ModelName_DelayTime"));
    ASSERT_TRUE(r.tree_exists("PickCopy"));
    EXPECT_EQ(r.tree_get("PickCopy")->value_get("Pick_From", ""), "Pick_User");
    EXPECT_EQ(r.tree_get("PickCopy")->value_get("Pick_To", ""), "Pick_Back1");

    // A plain copy whose target takes no writes is told once, never as done.
    Tarnwick::Test::Immutable blocked(
        m.m_merge->connection(0)->path().child("DiskTable", "Columns").child("Pick_Back1").text());
    // The earlier capture is already closed at this point, so skipping leaves none open.
    if (!blocked.held()) GTEST_SKIP() << "this file system has no immutable flag";
    whenDialog([](WidgetDialog* d) { child<QComboBox>(d, "Pick_From")->setCurrentText("Pick_User"); });
    // The scope still holds the messages of the two earlier copies, so the check compares counts
    // before and after instead of expecting an empty list.
    const size_t messages = scope.ask->of("message").size();
    testing::internal::CaptureStdout();
    StaticProjectFunctions::picks_copy(m.m_merge, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.ask->of("critical").size(), 1u);
    EXPECT_EQ(scope.ask->said.back().title, "Pick copy not saved");
    EXPECT_EQ(scope.ask->of("message").size(), messages);
}

// Starts four operations in a row and collects their records together at the end. Each record must
// carry the shared job class and exactly one child tree, whose name tells which operation wrote
// it.
TEST(PickVersionEdits, JobOperationsWriteTheirChildRecordAndHistory)
{
    PickMerge m("Jobs");
    Tarnwick::Test::ScriptedAskScope scope;
    Tarnwick::Test::LaunchRecorder launches;
    testing::internal::CaptureStdout();

    // Fold: no history, the typed column name as typed.
    whenDialog([](WidgetDialog* d) { child<QLineEdit>(d, "Name")->setText("My Fold"); });
    StaticProjectFunctions::picks_fold(m.m_merge, nullptr);
    // Kill: inside the polygon's shots.
    whenDialog([](WidgetDialog* d) {
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->findText("Require item inside") >= 0) {
                c->setCurrentIndex(1);
                break;
            }
    });
    StaticProjectFunctions::picks_kill(m.m_merge, nullptr);
    // Shift: typed texts as typed; no "Pick_Back1" here, so the output list
    // stays on its first entry.
    whenDialog([](WidgetDialog* d) {
        EXPECT_EQ(child<QComboBox>(d, "Pick_To")->currentText(), "Pick_User");
        // Parsing and reprinting this number would give another text, such as 1.5, so finding
        // 1.5e0 in both the record and the history shows that the typed text was passed on.
        child<QLineEdit>(d, "le_shift")->setText("1.5e0");
        child<QCheckBox>(d, "chk_sht")->setChecked(true);
        setCombo(d, "cmb_shot_oper", "Greater than");
        child<QLineEdit>(d, "le_sht")->setText("7");
    });
    StaticProjectFunctions::picks_shift(m.m_merge, nullptr);
    // Kill by delay-time error.
    const RootPath dtFolder = m.m_merge->path_delayTime("dtm");
    // The model gets a folder inside the merge and is built on the merge's own tables and grid.
    // Only its name, dtm, is looked for in the record.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(dtFolder));
    auto dt = std::make_shared<Model_DT>(dtFolder, "dtm", m.m_merge->shot_table(), m.m_merge->station_table(),
                                         m.m_merge->model_grid());
    whenDialog([](WidgetDialog* d) { child<QLineEdit>(d, "leError")->setText("25.0"); });
    StaticProjectFunctions::picks_kill_dt_error(m.m_merge, dt, nullptr);
    // Cancel starts nothing; a null model does nothing at all.
    whenDialog(nullptr, false);
    StaticProjectFunctions::picks_kill(m.m_merge, nullptr);
    StaticProjectFunctions::picks_kill_dt_error(m.m_merge, nullptr, nullptr);
    testing::internal::GetCapturedStdout();

    const auto records = launches.take(4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(launches.none()) << "cancel and a null model start nothing";
    std::map<std::string, std::shared_ptr<DataStore>> byChild;
    for (const auto& launch : records) {
        const std::shared_ptr<DataStore>& r = launch.record;
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value_get("ClassName", ""), "TraceTableModification");
        // Must hold before the next line takes the first key. Records are filed by that key, so
        // the checks do not depend on the order in which the launches were caught.
        ASSERT_EQ(r->tree_keys().size(), 1u);
        byChild[r->tree_keys()[0]] = r;
    }
    DataStore& fold = *byChild.at("PickFold");
    EXPECT_EQ(fold.tree_get("PickFold")->value_get("Pick", ""), "Pick_User");
    EXPECT_EQ(fold.tree_get("PickFold")->value_get("Name", ""), "My Fold");
    EXPECT_EQ(fold.value_get("Offset_Method", ""), "0");
    EXPECT_FALSE(fold.buffer_exists("Polygon"));

    DataStore& kill = *byChild.at("PickKill");
    EXPECT_EQ(kill.tree_get("PickKill")->value_get("Pick", ""), "Pick_User");
    // The combo was set to entry 1, and the index is what the record stores. The history further
    // down spells the same choice out as "Shot inside, ".
    EXPECT_EQ(kill.value_get("Polygon_ShotMethod", ""), "1");
    EXPECT_FALSE(kill.buffer_exists("Polygon"));

    auto shift = byChild.at("PickShift")->tree_get("PickShift");
    EXPECT_EQ(shift->value_get("Pick_From", ""), "Pick_User");
    EXPECT_EQ(shift->value_get("le_shift", ""), "1.5e0");
    EXPECT_EQ(shift->value_get("chk_sht", ""), "1");
    // The column combo was not touched, so it holds the first column of the shot table, stored by
    // name. The operator combo beside it is stored by index: "Greater than" becomes "1".
    EXPECT_EQ(shift->value_get("cmb_sht_col", ""), m.m_merge->shot_table()->column_names().at(0));
    EXPECT_EQ(shift->value_get("cmb_shot_oper", ""), "1");
    EXPECT_EQ(shift->value_get("le_sht", ""), "7");

    DataStore& error = *byChild.at("PickKillDelayTimeError");
    EXPECT_EQ(error.value_get("ModelName_DelayTime", ""), "dtm");
    EXPECT_EQ(error.tree_get("PickKillDelayTimeError")->value_get("leError", ""), "25.0");

    const auto history = historyFrom(m, "Begin pick kill ");
    // The shift opens with the same first line as a copy and is told apart by its Shift line. The
    // search starts at the kill, so what stands before that line is not looked at.
    const std::vector<std::string> expected = {"Begin pick kill ",
                                               "Pick version: Pick_User",
                                               "Offset limits: Not used",
                                               "Polygon: Shot inside, ",
                                               "Begin pick copy ",
                                               "From pick version: Pick_User",
                                               "To pick version: Pick_User",
                                               "Shift: 1.5e0",
                                               "Begin pick kill using delay time model",
                                               "Delay time model: dtm",
                                               "Pick version: Pick_User",
                                               "Error (ms): 25.0"};
    // Each operation's first line follows a separator and a time stamp.
    std::vector<std::string> kept;
    for (const std::string& line : history)
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) kept.push_back(line);
    EXPECT_EQ(kept, expected);
    // The shift and the error kill each bring a separator and a time stamp, which makes the 4
    // extra lines: 12 + 4 = 16. The first kill's pair lies before the line the search starts at.
    // Anything written by the cancelled kill or the null model would raise the count.
    EXPECT_EQ(history.size(), expected.size() + 4);
}

// Every number of the pick dialogs that start a job is bound to the job's
// declaration, and swept with texts the job cannot take.
TEST(PickVersionEdits, EveryFieldThatFeedsAJobTakesItsRange)
{
    PickMerge m("Sweep");
    const RootPath dtFolder = m.m_merge->path_delayTime("dtm");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(dtFolder));
    auto dt = std::make_shared<Model_DT>(dtFolder, "dtm", m.m_merge->shot_table(), m.m_merge->station_table(),
                                         m.m_merge->model_grid());
    // The offset rows are asked once a method uses them.
    const auto offsetsUsed = [](QWidget* d) {
        // Entry 1 is the inside-range method. The dialog is searched by entry text, so the lambda
        // also does nothing in a dialog without offset rows.
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->findText("Use inside offset range") >= 0) c->setCurrentIndex(1);
    };
    // Each row gives a label, the call that opens the dialog, and an optional step that prepares
    // the dialog. Here that step turns the offset range on or fills in an output path; null means
    // the dialog is swept as it opens.
    Tarnwick::Test::sweepDialogs({
        {"pick kill", [&] { StaticProjectFunctions::picks_kill(m.m_merge, nullptr); }, offsetsUsed},
        {"pick shift", [&] { StaticProjectFunctions::picks_shift(m.m_merge, nullptr); }, nullptr},
        {"kill by delay-time error", [&] { StaticProjectFunctions::picks_kill_dt_error(m.m_merge, dt, nullptr); },
         nullptr},
        {"coordinate import", [&] { StaticProjectFunctions::picks_ascii_import_xy(m.m_merge, nullptr); }, nullptr},
        {"SEG-Y header export", [&] { StaticProjectFunctions::picks_export_segy_headers(m.m_merge, nullptr); },
         [](QWidget* d) { d->findChild<QLineEdit*>("fsout")->setText("/out/h.sgy"); }},
        {"pick text export", [&] { StaticProjectFunctions::picks_ascii_export(m.m_merge, nullptr); },
         [](QWidget* d) { d->findChild<QLineEdit*>("File")->setText("/out/p.txt"); }},
    });
}

TEST(PickImports, CoordinateImportStartsTheJobAndFieldFileImportIsRefused)
{
    // Makes three calls of which only the first may start a job: an accepted import, a cancelled
    // one, and the field file import, which answers with an error message and so needs no dialog
    // answer queued.
    PickMerge m("Import");
    Tarnwick::Test::ScriptedAskScope scope;
    Tarnwick::Test::LaunchRecorder launches;
    testing::internal::CaptureStdout();

    whenDialog([](WidgetDialog* d) {
        EXPECT_EQ(d->windowTitle(), "ASCII import");
        child<QLineEdit>(d, "File")->setText("/data/picks.txt");
    });
    StaticProjectFunctions::picks_ascii_import_xy(m.m_merge, nullptr);
    whenDialog(nullptr, false);
    StaticProjectFunctions::picks_ascii_import_xy(m.m_merge, nullptr);
    StaticProjectFunctions::picks_ffidchan_import(m.m_merge, nullptr);
    testing::internal::GetCapturedStdout();

    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    // The first launch was taken above, so anything caught here would come from one of the other
    // two calls.
    EXPECT_TRUE(launches.take(1, 300).empty()) << "cancel and the field file import start nothing";
    ASSERT_TRUE(records[0].record);
    DataStore& r = *records[0].record;
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"ClassName", "PickImport_XYP_Job"}, {"pickName", "Pick_User"}, {"File", "/data/picks.txt"},
        {"Delimit", "Comma"},                {"leBin", "20"},           {"Kill", "0"},
        {"combShotOrRec", "0"},              {"Merge_Name", "Import"}};
    // The fallback "?" matches none of the expected values, so a missing key fails, even where the
    // expected value is "0".
    for (const auto& [k, v] : keys) EXPECT_EQ(r.value_get(k, "?"), v) << k;
    EXPECT_EQ(historyFrom(m, "Pick ASCII import, XY"),
              (std::vector<std::string>{"Pick ASCII import, XY", "Pick version: Pick_User", "File: /data/picks.txt"}));
    EXPECT_EQ(scope.ask->of("message"), (std::vector<std::string>{"  / Pick import running in batch"}));
    EXPECT_EQ(scope.ask->of("critical"),
              (std::vector<std::string>{"ASCII import / Field file and channel import is not available"}));
}

TEST(PickExports, SelectedColumnsGiveTheKnownFile)
{
    // Stations 2000 and 2001 at eastings 100 and 150.25 (which rounds to
    // even); on shot 1000 the picks 12.34 and -9999 (unpicked).
    PickMerge m("Export", true, [](Table&, Table& stations) {
        // The eastings are changed before the merge is built from the tables. The third station
        // keeps its 1020, which the export must show unchanged.
        stations.putDouble(0, stations.column_index("Easting", -1), 100.0);
        stations.putDouble(1, stations.column_index("Easting", -1), 150.25);
    });
    testing::internal::CaptureStdout();
    {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        m.m_merge->gather(g, 1000, "Shot", false, names, false);
        const int32_t pick = g->headerIndex("Trace", "Pick_User");
        ASSERT_GE(pick, 0);
        g->getTrace(0, false)->setHeader(pick, 12.34);
        g->getTrace(1, false)->setHeader(pick, -9999.0);
        // Marks just the two edited traces as modified before saving. The third trace keeps its
        // 102, and the export below shows all three values.
        for (int32_t t = 0; t < 2; ++t) g->getTrace(t, false)->setFlag("PickModified", true);
        VELMORA_SETUP(m.m_merge->gather_picks_save(g, "Pick_User", false));
    }
    const std::string out = VelmoraAppData::instance().velmoraPath().text() + "/export.csv";
    // Shot columns come first, then station columns, then picks, although the picks are the first
    // list passed in. Shot and station names get their table's name in front, while pick columns
    // keep theirs. Numbers with decimals are written with one digit, so 12.34 becomes 12.3, and
    // the IDs stay whole.
    ASSERT_TRUE(
        StaticProjectFunctions::selectcol_write(m.m_merge, out, {"Pick_User"}, {"ShotID"}, {"Easting", "StationID"}));
    EXPECT_EQ(fileText(out),
              "Shot_ShotID,Station_Easting,Station_StationID,Pick_User\n"
              "1000,100.0,2000,12.3\n1000,150.2,2001,-9999.0\n1000,1020.0,2002,102.0\n"
              "1001,100.0,2000,103.0\n1001,150.2,2001,104.0\n1001,1020.0,2002,105.0\n");

    // A column the gathers do not carry is written as missing, not as 0.
    ASSERT_TRUE(StaticProjectFunctions::selectcol_write(m.m_merge, out, {"Pick_Gone"}, {}, {}));
    // The export still succeeds: one header and six rows, two shots of three traces.
    EXPECT_EQ(fileText(out), "Pick_Gone\n-9999.0\n-9999.0\n-9999.0\n-9999.0\n-9999.0\n-9999.0\n");
    // Nothing chosen: an empty header and one empty line per trace.
    ASSERT_TRUE(StaticProjectFunctions::selectcol_write(m.m_merge, out, {}, {}, {}));
    // Seven line ends: one for the empty header and one for each of the six traces.
    EXPECT_EQ(fileText(out), "\n\n\n\n\n\n\n");
    // An unwritable file is left alone and reported as failed.
    EXPECT_FALSE(StaticProjectFunctions::selectcol_write(m.m_merge, out + "/x.csv", {"Pick_User"}, {}, {}));
    EXPECT_EQ(fileText(out), "\n\n\n\n\n\n\n");
    testing::internal::GetCapturedStdout();
    // On a full disk the export fails and the file keeps its bytes.
    {
        Tarnwick::Test::FullDisk full;
        // The block keeps the full disk in force for this one call. The file holds seven bare line
        // ends, which differ from what this export would write, so a partial or truncated write
        // would show in the comparison after it.
        EXPECT_FALSE(StaticProjectFunctions::selectcol_write(m.m_merge, out, {"Pick_User"}, {"ShotID"}, {}));
    }
    EXPECT_EQ(fileText(out), "\n\n\n\n\n\n\n");
    // A folder of the data root that is a link leading out of it is not
    // followed: the export fails and nothing is written where it leads.
    QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    const std::string linked = VelmoraAppData::instance().velmoraPath().text() + "/ExportLink";
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(linked)));
    EXPECT_FALSE(StaticProjectFunctions::selectcol_write(m.m_merge, linked + "/export.csv", {"Pick_User"}, {}, {}));
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // Removes the link itself and not the folder it points to, so that later tests in the same
    // data root do not meet it. QTemporaryDir deletes the outside folder on its own.
    QFile::remove(QString::fromStdString(linked));
}

TEST(PickExports, SelectedColumnsThroughTheDialogAndAnUnreadableGather)
{
    // A shot no connection holds: counted and reported once.
    PickMerge m("ExportDialog", true, [](Table& shots, Table&) {
        // Adds shot 1005 to the table while the connection holds data for 1000 and 1001 only, so
        // one of the three shots has no gather to read.
        const auto row = static_cast<uint64_t>(shots.addRow());
        shots.putInt32(row, shots.column_index("ShotID", -1), 1005);
    });
    const std::string out = VelmoraAppData::instance().velmoraPath().text() + "/dialog.csv";
    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    whenDialog([&](WidgetDialog* d) {
        child<QLineEdit>(d, "File")->setText(QString::fromStdString(out));
        auto* picks = child<QListWidget>(d, "picks");
        // Inside the lambda an ASSERT leaves only the lambda; the dialog is then still accepted,
        // and the checks after the call run.
        ASSERT_EQ(picks->count(), 1);
        picks->item(0)->setSelected(true);
        auto* stations = child<QListWidget>(d, "stations");
        for (int i = 0; i < stations->count(); ++i)
            if (stations->item(i)->text() == "StationID") stations->item(i)->setSelected(true);
    });
    StaticProjectFunctions::picks_selectcol_export(m.m_merge, nullptr);
    testing::internal::GetCapturedStdout();
    // The unreadable shot does not stop the export: all six rows of the other two shots are there,
    // and it adds no row of its own.
    EXPECT_EQ(fileText(out), "Station_StationID,Pick_User\n2000,100.0\n2001,101.0\n2002,102.0\n"
                             "2000,103.0\n2001,104.0\n2002,105.0\n");
    ASSERT_EQ(reports.messages().size(), 1u);
    // The 3 counts every row of the shot table, the added one included.
    EXPECT_NE(reports.messages()[0].find("1 of 3 gathers could not be read"), std::string::npos);
}

TEST(PickExports, JobExportsWriteTheirRecords)
{
    PickMerge m("ExportJobs");
    Tarnwick::Test::ScriptedAskScope scope;
    Tarnwick::Test::LaunchRecorder launches;
    testing::internal::CaptureStdout();
    whenDialog([](WidgetDialog* d) {
        child<QLineEdit>(d, "File")->setText("/out/p.txt");
        // The delimiter is stored as its text, "Space", while the column layout chosen on the next
        // line is stored as its index, "1".
        setCombo(d, "Delimit", "Space");
        setCombo(d, "combShotOrRec", "ShotLine,ShotPoint,RecLine,RecPoint,Pick");
    });
    StaticProjectFunctions::picks_ascii_export_linepoint(m.m_merge, nullptr);
    // Without a polygon of three points the polygon boxes are off, and a
    // checked but disabled box is stored as "0".
    whenDialog([](WidgetDialog* d) {
        auto* shot = child<QCheckBox>(d, "chk_poly_shot_inside");
        EXPECT_FALSE(shot->isEnabled());
        // Checking by code works on a disabled box too, so the box really is checked when the
        // dialog is accepted, and the "0" in the record comes from its being disabled.
        shot->setChecked(true);
        setCombo(d, "c2", "Pick_User");
        child<QLineEdit>(d, "fsout")->setText("/out/h.sgy");
    });
    StaticProjectFunctions::picks_export_segy_headers(m.m_merge, nullptr);
    testing::internal::GetCapturedStdout();

    const auto records = launches.take(2);
    ASSERT_EQ(records.size(), 2u);
    std::map<std::string, std::shared_ptr<DataStore>> byClass;
    for (const auto& launch : records) {
        ASSERT_TRUE(launch.record);
        // Filed by class name, so the order in which the two launches were caught does not matter.
        byClass[launch.record->value_get("ClassName", "")] = launch.record;
    }
    DataStore& lp = *byClass.at("PickExport_LinePointPick_Job");
    EXPECT_EQ(lp.value_get("Delimit", ""), "Space");
    EXPECT_EQ(lp.value_get("combShotOrRec", ""), "1");
    EXPECT_EQ(lp.value_get("File", ""), "/out/p.txt");
    EXPECT_EQ(lp.value_get("pickName", ""), "Pick_User");
    DataStore& h = *byClass.at("ExportSegyHeaders");
    EXPECT_EQ(h.value_get("chk_poly_shot_inside", ""), "0");
    // c1 was left alone and shows the starting entry; only c2 was chosen.
    EXPECT_EQ(h.value_get("c1", ""), "Unused");
    EXPECT_EQ(h.value_get("c2", ""), "Pick_User");
    EXPECT_EQ(h.value_get("leMaxOff", ""), "10000");
    EXPECT_EQ(h.value_get("fsout", ""), "/out/h.sgy");
    // Two jobs were started but one message is expected, so just one of the two exports announces
    // its start this way.
    EXPECT_EQ(scope.ask->of("message"), (std::vector<std::string>{"  / Pick export running in batch"}));
}
