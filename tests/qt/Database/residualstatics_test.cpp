// The residual statics tools of the model database: the import of a
// solution folder and the CMP residual statics set-up.
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/residualstaticsbutton.h"

#include "data/DelayTime/model_dt.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Stream/streameditorwidget.h"
#include "tests/data/Job/Residual/residual_survey.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Each entry gets its own newline, and truncation lets a test write the same file again with new
// content. A failed open ends only this helper, not the calling test.
void writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto& line : lines) file.write((line + "\n").c_str());
}

// Returns a delay-time model built on the merge's own shot table, station table and grid. The
// model's folder is made first, so it exists by the time the constructor receives its path.
std::shared_ptr<Model_DT> newModel(Program_Merge& merge, const std::string& name)
{
    const RootPath folder = merge.path_delayTime(name);
    QDir().mkpath(QString::fromStdString(folder.text()));
    return std::make_shared<Model_DT>(folder, name, merge.shot_table(), merge.station_table(), merge.model_grid());
}

// A merge, a delay-time model of it, the model's database button and an
// empty solution folder.
struct ImportSetup {
    // Members are initialised in the order they are declared, not the order written here: the
    // model needs the finished merge, and the button needs both. The button gets the same shared
    // model the tests read, so an import shows up in the model's tables.
    explicit ImportSetup(const std::string& mergeName)
        : merge(squareMerge(mergeName, false)), model(newModel(*merge, "DT1")), button(merge, model, 0)
    {
    }
    // The tests unpack this struct by position as [merge, model, button, solution, folder]. A
    // member added or moved here changes what those names mean in each test.
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> model;
    ModelDatabaseButton button;
    QTemporaryDir solution;
    // Must stay below the temporary directory, whose path it reads during construction.
    const std::string folder = solution.path().toStdString();
};

// Runs the import with the folder and suffix typed; the modals seen.
std::vector<SeenModal> runImport(ModelDatabaseButton& button, const std::string& folder, const QString& suffix)
{
    // The answer is registered before the import starts, because the dialog is handled while the
    // import call is still running. Only the import dialog gets a scripted answer; a message that
    // follows it is still recorded, as the missing-file test shows with two entries.
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        labeledControl<QLineEdit>(d, "Residual solution directory")->setText(QString::fromStdString(folder));
        labeledControl<QLineEdit>(d, "Suffix appended to statics names")->setText(suffix);
        screenshot(*d, "residual_statics_import", 600, 450);
    });
    // Keeps the import's printing out of the test log. GoogleTest allows one stdout capture at a
    // time, so a caller must end its own capture before it calls this helper.
    testing::internal::CaptureStdout();
    button.import_residual_statics();
    testing::internal::GetCapturedStdout();
    return answers.m_seen;
}

}  // namespace

TEST(ResidualStaticsImport, FillsBothTablesFromTheNearestFilePoint)
{
    // The merge supplies shots with IDs from 1000 and stations from 2000. The solution files hold
    // positions but no IDs, so position alone decides which value a row takes.
    ImportSetup setup("ResidualImport");
    auto& [merge, model, button, solution, folder] = setup;
    // Shot points near 1000 (100,100) and 1001 (400,400), one killed point on
    // 1001; station file without "Statics_Pilot".
    writeLines(folder + "/final_shot.csv", {"Easting,Northing,Statics_NCOR,NCOR_Error,Statics_Pilot,Killed",
                                            "101,99,1.5,0.25,-2,0", "398,401,3.5,0.5,4,0", "400,400,99,99,99,1"});
    // Both stations checked below lie nearer to (250,250) than to (20000,20000), so a 7 in their
    // columns would mean the wrong point was taken. The missing pilot column must come out as
    // -9999 in the station table.
    writeLines(folder + "/final_station.csv",
               {"Easting,Northing,Statics_NCOR,NCOR_Error", "250,250,-1.25,0.125", "20000,20000,7,7"});
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    const auto seen = runImport(button, folder, "run1");
    // A successful import shows its own dialog and no message after it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Import information from CSV files");
    EXPECT_EQ(modified.count(), 1);
    // These pointers are used again after the second import, so the later checks read the same
    // table objects.
    auto shots = model->table_shot();
    auto stations = model->table_station();
    struct Case {
        std::shared_ptr<Table> table;
        const char* column;
        int64_t id;
        double expected;
    };
    // A result column is named from the file's column, an underscore and the suffix:
    // "Statics_NCOR" with "run1" gives "Statics_NCOR_run1". Shot 1001 shows that killed points are
    // skipped: the killed point lies exactly on it with 99, yet the live one at (398,401) supplies
    // 3.5.
    for (const Case& c : {Case{shots, "Statics_NCOR_run1", 1000, 1.5}, Case{shots, "NCOR_Error_run1", 1000, 0.25},
                          Case{shots, "Statics_Pilot_run1", 1000, -2}, Case{shots, "Statics_NCOR_run1", 1001, 3.5},
                          // Far from every point it still takes the nearest one.
                          Case{shots, "Statics_NCOR_run1", 1003, 3.5},
                          Case{stations, "Statics_NCOR_run1", 2000, -1.25},
                          Case{stations, "NCOR_Error_run1", 2001, 0.125},
                          Case{stations, "Statics_Pilot_run1", 2000, -9999}})
        EXPECT_NEAR(valueAt(c.table, c.column, c.id), c.expected, 1e-6) << c.column << " " << c.id;
    // The columns were saved: a reopened model holds them.
    Model_DT reopened(model->folder(), merge->shot_table(), merge->station_table());
    EXPECT_NEAR(valueAt(reopened.table_station(), "Statics_NCOR_run1", 2000), -1.25, 1e-6);

    // An empty suffix keeps the trailing underscore; a repeated header gives
    // no points.
    writeLines(folder + "/final_shot.csv", {"Easting,Northing,Statics_NCOR,statics_ncor", "100,100,5,5"});
    // The station file from the first import is still in place and still gives statics, so only
    // the shot side lacks points here. The headers "Statics_NCOR" and "statics_ncor" differ in
    // case alone and count as repeated.
    runImport(button, folder, "");
    // The value is -9999 and not the 5 in the file, while the next check shows that the columns of
    // the earlier suffix keep their values.
    EXPECT_EQ(valueAt(shots, "Statics_NCOR_", 1000), -9999);
    EXPECT_NEAR(valueAt(shots, "Statics_NCOR_run1", 1000), 1.5, 1e-6);
}

// Solution files that give no statics at a position leave the model as it
// was, the columns of an earlier import of the suffix too, and say so once.
TEST(ResidualStaticsImport, FilesWithoutStaticsChangeNothing)
{
    ImportSetup setup("ResidualRefusal");
    auto& [merge, model, button, solution, folder] = setup;
    writeLines(folder + "/final_shot.csv", {"Easting,Northing,Statics_NCOR,NCOR_Error,Statics_Pilot", "100,100,1,2,3"});
    writeLines(folder + "/final_station.csv", {"Easting,Northing,Statics_NCOR", "250,250,4"});
    // A good import comes first so that the refused ones, which use the same suffix, have columns
    // they could damage. With a single shot point in the file, shot 1000 must read 1.
    runImport(button, folder, "run1");
    ASSERT_NEAR(valueAt(model->table_shot(), "Statics_NCOR_run1", 1000), 1.0, 1e-6);
    // Here the strings are whole file contents, line breaks included, and not lists of lines as in
    // writeLines.
    struct Case {
        const char* name;
        std::string shots, stations;
    };
    // The cases differ in what is lacking: the statics, the positions, or everything. In the
    // second case the values 1 and 4 are readable but have no Easting and Northing to place them.
    const Case cases[] = {
        {"shot coordinate tables", kShotCoordinatesCsv, kShotCoordinatesCsv},
        {"statics without positions", "Statics_NCOR,NCOR_Error\n1,2\n", "Statics_NCOR\n4\n"},
        {"empty files", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFixture(QString::fromStdString(folder + "/final_shot.csv"), c.shots);
        writeFixture(QString::fromStdString(folder + "/final_station.csv"), c.stations);
        // Taken anew for each case, just before the import, from the model's folder and not the
        // solution folder. The comparison below therefore shows only what this import changed on
        // disk.
        const auto before = storedBytes(model->folder().text());
        // A new scope for each case, so the list of boxes holds the messages of this import alone.
        ScriptedAskScope scope;
        QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
        runImport(button, folder, "run1");
        // The whole list is compared, so a second message fails the test as much as a missing one.
        // Title and text are joined by " / ".
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot import residual statics / No statics with "
                                                               "Easting and Northing were read from " +
                                                               folder + ";\nthe model is unchanged."});
        EXPECT_EQ(changedFiles(before, storedBytes(model->folder().text())), std::vector<std::string>{});
        EXPECT_EQ(modified.count(), 0);
        // The byte comparison covers the stored files; this covers the table in memory, which
        // could have changed without being saved.
        EXPECT_NEAR(valueAt(model->table_shot(), "Statics_NCOR_run1", 1000), 1.0, 1e-6);
    }
}

// The final tables of a real run of the CMP residual statics job on a
// synthetic line (shots and stations along easting at 10 m a point, random
// statics), imported into a model whose shots and stations lie at the
// tables' points: every row takes the values of its own point.
TEST(ResidualStaticsImport, TheFinalTablesOfARunReachTheModelRowsAtTheirPoints)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string root = work.path().toStdString();
    {
        // A fixed seed repeats the same statics from run to run, so a failure can be reproduced.
        std::mt19937 random(20261230);
        std::uniform_real_distribution<double> statics(-8.0, 8.0);
        std::map<int32_t, double> shot, station;
        // Shots stand at the even points 2 to 20 and stations at every point from 1 to 24.
        for (int32_t k = 1; k <= 10; ++k) shot[2 * k] = statics(random);
        for (int32_t g = 1; g <= 24; ++g) station[g] = statics(random);
        std::vector<CmpTrace> traces;
        for (int32_t cmp = 3; cmp <= 44; ++cmp)
            for (const auto& [s, ss] : shot) {
                // The CMP number is the sum of the shot and station points, so CMP 10 with shot 4
                // gives station 6. The loop runs from 2 + 1 = 3 to 20 + 24 = 44, which gives each
                // of the 10 x 24 = 240 pairs exactly one trace; the range check drops sums that no
                // station matches.
                const int32_t g = cmp - s;
                // The planted statics are subtracted from a constant 100: a shot static of 3 and a
                // station static of -2 give 99.
                if (g >= 1 && g <= 24) traces.push_back({cmp, 1, s, g, 100.0 - ss - station[g]});
            }
        writeSurvey(root + "/line.sgy", root + "/line.segy_csv", traces);
    }
    ResidualStatics_Segy job;
    // These settings have to be in place before run(). The pauses are set to zero, and a fixed
    // thread count replaces that of the machine the test runs on.
    job.m_finishOnDestroy = false;
    job.m_pauseAnalysisMs = 0;
    job.m_pauseMs = 0;
    job.m_xtermPauseMs = 0;
    job.m_hardwareThreads = [] { return 4u; };
    // The record takes its numbers as text, under the same keys the dialog writes in the button
    // tests below. "outpath" and "leName" together give the folder read afterwards, out/syn.
    auto o = std::make_shared<DataStore>();
    o->stringList_set("fileWidget", {root + "/line.sgy"});
    o->value_set("dictFile", root + "/line.segy_csv");
    o->value_set("outpath", root + "/out");
    o->value_set("leName", "syn");
    o->value_set("leMaxTime", "400");
    o->value_set("leiter", "5");
    job.record_replace(o);
    testing::internal::CaptureStdout();
    job.run();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Stops here on failure, since the tables read below come from this run. The message shows at
    // most the last 3000 characters printed, where the end of the run is found.
    ASSERT_EQ(job.info_get("Result"), "Success") << printed.substr(printed.size() > 3000 ? printed.size() - 3000 : 0);

    // The model's shots and stations at the points of the run's tables.
    const std::string folder = root + "/out/syn";
    const char* kColumns[] = {"Statics_NCOR", "NCOR_Error", "Statics_Pilot"};
    // Row r of the file and entry r of the points belong together; the final comparison relies on
    // that order.
    struct Solution {
        std::shared_ptr<Table> file;
        std::vector<std::pair<double, double>> points;
    };
    std::map<std::string, Solution> solutions;
    for (const char* kind : {"shot", "station"}) {
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(folder + "/final_" + kind + ".csv"), lines,
                                                false);
        Solution& s = solutions[kind];
        s.file = std::make_shared<Table>("Solution", lines, false, false);
        // Enough rows are needed for the later check that more than three different values occur
        // in a column.
        ASSERT_GT(s.file->row_count(), 5) << kind;
        // The -1 is what a missing column returns, and the two assertions below stop the test
        // before it could be used as an index.
        const int32_t e = s.file->column_index(Hdr::Easting, -1), n = s.file->column_index(Hdr::Northing, -1);
        ASSERT_GE(e, 0);
        ASSERT_GE(n, 0);
        for (const char* column : kColumns) ASSERT_TRUE(s.file->column_exists(column)) << kind << " " << column;
        // Without a killed flag each row counts as a live point, so file rows and model rows can
        // be matched one to one.
        EXPECT_FALSE(s.file->column_exists(Hdr::Killed));
        for (int64_t r = 0; r < s.file->row_count(); ++r)
            s.points.emplace_back(s.file->getDouble(uint64_t(r), e), s.file->getDouble(uint64_t(r), n));
    }
    const std::string name = "ResidualImportRun";
    // This temporary merge is gone at the end of the statement. The merge used below is opened
    // again under the same name and path, with its shots and stations at the points of the run.
    Program_Merge(name, VelmoraAppData::instance().velmoraPath(), squarePoints("Shot", 1000, solutions["shot"].points),
                  squarePoints("Station", 2000, solutions["station"].points));
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::instance().velmoraPath(), false, -9999);
    auto model = newModel(*merge, "DT1");
    ModelDatabaseButton button(merge, model, 0);
    // The folder the job wrote is imported as it stands, so this also checks that the job's file
    // names and headers are the ones the import looks for.
    runImport(button, folder, "syn");

    for (const auto& [kind, s] : solutions) {
        const auto table = kind == "shot" ? model->table_shot() : model->table_station();
        // IDs count up from the first one in file order, so file row 3 of the shots is compared
        // with shot 1003.
        const int64_t firstID = kind == "shot" ? 1000 : 2000;
        ASSERT_EQ(table->row_count(), s.file->row_count()) << kind;
        for (const char* column : kColumns) {
            const int32_t c = s.file->column_index(column, -1);
            std::set<double> distinct;
            for (int64_t r = 0; r < s.file->row_count(); ++r) {
                const double expected = s.file->getDouble(uint64_t(r), c);
                distinct.insert(expected);
                // Each model row lies on its own file point at distance zero, so the nearest point
                // must be that very row.
                EXPECT_NEAR(valueAt(table, std::string(column) + "_syn", firstID + r), expected, 1e-6)
                    << kind << " " << column << " row " << r;
            }
            // Values that differ from point to point, so a row given another
            // point's value shows.
            EXPECT_GT(distinct.size(), 3u) << kind << " " << column;
        }
    }
}

TEST(ResidualStaticsImport, RefusesMissingFilesAndBadSuffixes)
{
    ImportSetup setup("ResidualImportBad");
    auto& [merge, model, button, solution, folder] = setup;
    writeLines(folder + "/final_shot.csv", {"Easting,Northing,Statics_NCOR", "100,100,5"});
    // The spy covers both refused attempts, so the count of zero at the end speaks for the two
    // together.
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    const auto seen = runImport(button, folder, "a");
    // The first entry is the import dialog, the second the refusal that follows because the
    // station file is absent.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Cannot import residual statics");
    EXPECT_EQ(seen[1].text, "Required ahot/station files do not exist");

    // With both files present, the suffix is the only reason left to refuse: "x/y" contains a
    // slash.
    writeLines(folder + "/final_station.csv", {"Easting,Northing,Statics_NCOR", "100,100,5"});
    auto ask = std::make_shared<ScriptedAsk>();
    AskUser::install(ask);
    runImport(button, folder, "x/y");
    // Removed before the assertions, because a failed ASSERT leaves the test at once and the
    // scripted object would stay installed for the tests that follow.
    AskUser::install(nullptr);
    ASSERT_EQ(ask->said.size(), 1u);
    EXPECT_EQ(ask->said[0].title, "Suffix appended to statics names");
    EXPECT_EQ(modified.count(), 0);
    EXPECT_FALSE(model->table_shot()->column_exists("Statics_NCOR_a"));
}

TEST(ResidualStaticsButton, NeedsAVelocityAndACmpSort)
{
    // The merge starts with neither a velocity nor a CMP sort. Adding one at a time shows the
    // order of the checks: velocity first, then the sort.
    auto merge = squareMerge("ResidualCmpRefusals", false);
    ResidualStaticsButton button("Residual statics", merge, nullptr);
    LaunchRecorder launches;
    {
        ModalAnswers answers;
        button.compute_residual_statics();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Cannot create stacks");
        EXPECT_EQ(answers.m_seen[0].text, "Need to define a stacking velocity");
    }
    // An empty folder below "Velocity" is enough to count as a velocity; the next press gets past
    // that check and stops at the sort.
    QDir().mkpath(QString::fromStdString(merge->path("Velocity").child("Vel1").text()));
    {
        ModalAnswers answers;
        button.compute_residual_statics();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].text, "Need to create a CMP sort first");
    }
    // One recorder spans both presses, so this shows that neither of them started a job.
    EXPECT_TRUE(launches.take(1, 300).empty());
}

TEST(ResidualStaticsButton, StartsTheJobAndRemembersTheWindows)
{
    auto merge = squareMerge("ResidualCmp", false);
    QDir().mkpath(QString::fromStdString(merge->path("Velocity").child("Vel1").text()));
    // A second velocity gives the dialog a real choice, so that finding "Vel2" again later proves
    // it was remembered and not just the first entry.
    QDir().mkpath(QString::fromStdString(merge->path("Velocity").child("Vel2").text()));
    QDir().mkpath(QString::fromStdString(merge->path("SortCMP").child("Cmp1").text()));
    auto model = newModel(*merge, "DT1");
    LaunchRecorder launches;
    {
        // The button lives only in this block. What the second button below remembers must
        // therefore come through the merge and not from this object. With no model given, the
        // record must say "None" and carry no model name.
        ResidualStaticsButton button("Residual statics", merge, nullptr);
        ModalAnswers answers;
        answers.ok([](QWidget* d) {
            EXPECT_NE(d->findChild<StreamEditorWidget*>(), nullptr);
            setLabeledText(d, "Statics name", "mine");
            setLabeledText(d, "Minimum offset", "150");
            setLabeledText(d, "Update iterations", "7");
            chooseLabeled(d, "Velocity field", "Vel2");
            chooseLabeled(d, "Input data", "Synthetic data - alternate static");
            screenshot(*d, "residual_statics_generation", 700, 800);
        });
        testing::internal::CaptureStdout();
        button.compute_residual_statics();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Residual statics generation");
    }
    auto started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argument(), "SingleCPU");
    auto r = started[0].record;
    ASSERT_TRUE(r);
    // Typed values must arrive as typed, and fields left alone must arrive with their defaults,
    // such as 20000 for "leMaxOff". The input choice travels as the number "2" and not as its
    // label, while velocity and sort travel as folder names.
    const std::map<std::string, std::string> expected = {
        {Hdr::ClassName, "CMPResidualStatics"}, {"ModelType", "None"}, {"leName", "mine"}, {"leMinOff", "150"},
        {"leMaxOff", "20000"}, {"leMinTime", "500"}, {"leMaxTime", "1500"}, {"leGridSmooth", "2"}, {"leiter", "7"},
        {"leMaxSep", "500"}, {"Velocity", "Vel2"}, {"Sort", "Cmp1"}, {"comboInput", "2"},
        {"Merge_Name", "ResidualCmp"}, {"VelmoraPath", merge->projectPath()}};
    // The fallback text makes a missing key fail visibly instead of passing for an empty value.
    for (const auto& [key, value] : expected) EXPECT_EQ(r->value_get(key, "<absent>"), value) << key;
    EXPECT_FALSE(r->value_exists("ModelName"));
    // The stream goes along inside the record and is also saved in the merge's "Streams" folder,
    // which the next check looks at.
    EXPECT_TRUE(r->buffer_exists("Stream"));
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        merge->path("Streams").child("ResidualStatics.stream")));

    // Opened again, with a model: the windows are remembered, the name, the
    // iterations and the input are not.
    ResidualStaticsButton button("Residual statics", merge, model);
    ModalAnswers answers;
    // The texts are copied while the dialog is open, because its fields can be read only then; the
    // checks follow once the call has returned.
    std::map<std::string, QString> shown;
    answers.ok([&](QWidget* d) {
        for (const char* label : {"Statics name", "Minimum offset", "Update iterations"})
            shown[label] = labeledControl<QLineEdit>(d, label)->text();
        shown["Velocity field"] = labeledControl<QComboBox>(d, "Velocity field")->currentText();
        shown["Input data"] = labeledControl<QComboBox>(d, "Input data")->currentText();
    });
    testing::internal::CaptureStdout();
    button.compute_residual_statics();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown["Statics name"], "synthetic");
    EXPECT_EQ(shown["Minimum offset"], "150");
    EXPECT_EQ(shown["Update iterations"], "20");
    EXPECT_EQ(shown["Velocity field"], "Vel2");
    EXPECT_EQ(shown["Input data"], "Just use project data");
    started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].record->value_get("ModelType", ""), "DelayTime");
    EXPECT_EQ(started[0].record->value_get("ModelName", ""), "DT1");
}

// OK refuses a number the residual statics job reads with its own ends
// when it does not read or lies outside them: the dialog stays open with
// what was typed, says why under the field, and neither the merge's options
// nor the stream are written, nor a job started.
TEST(ResidualStaticsButton, OkRefusesNumbersTheJobWouldReplace)
{
    // All cases share this merge. Velocity and sort must exist, or the button would stop at its
    // own refusals before showing the dialog. Options written by one case would also fail the
    // empty check of the cases after it.
    auto merge = squareMerge("ResidualCmpRefusals", false);
    QDir().mkpath(QString::fromStdString(merge->path("Velocity").child("Vel1").text()));
    QDir().mkpath(QString::fromStdString(merge->path("SortCMP").child("Cmp1").text()));
    struct Case {
        const char* name;
        QString field, typed, said;
    };
    // The wording depends on the failure: text that does not read is quoted with "does not fit", a
    // readable number outside the range gets only the range, and an empty field is called empty.
    // So "1.5" is quoted where a whole number is needed, while 200000 is simply above 100000.
    const std::vector<Case> cases = {
        {"offset not a number", "Minimum offset", "abc",
         "\"Minimum offset\": \"abc\" does not fit: it takes a number from 0 to 100000."},
        {"time beyond the job's end", "Maximum time", "200000",
         "\"Maximum time\" takes a number from 0 to 100000."},
        {"iterations below the job's end", "Update iterations", "2",
         "\"Update iterations\" takes a whole number from 5 to 50."},
        {"smoother not whole", "Grid smoother (bins)", "1.5",
         "\"Grid smoother (bins)\": \"1.5\" does not fit: it takes a whole number from 0 to 20."},
        {"separation empty", "Maximum separation", "",
         "\"Maximum separation\" is empty: it takes a number from 10 to 20000."},
        {"a name that cannot be a folder", "Statics name", "a/b",
         "\"Statics name\": \"a/b\" does not fit: it takes a name for a file or folder: Names may not contain / \\ : "
         "or control characters."},
    };
    const RootPath stream = merge->path("Streams").child("ResidualStatics.stream");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResidualStaticsButton button("Residual statics", merge, nullptr);
        ScriptedAskScope scope;
        LaunchRecorder launches;
        // Types a single value, leaves the other fields at their defaults and presses OK, so the
        // one message expected below can only concern this field.
        const auto ok = pressOkWith([&] { button.compute_residual_statics(); }, {{c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        // Looks the field up before reading it, since at() throws on a missing key and would hide
        // which case failed.
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
        EXPECT_TRUE(launches.none());
        // These are the options in which an accepted OK would leave its windows for the next
        // opening; no key may appear after a refusal.
        EXPECT_TRUE(merge->dataStore()->tree_get("ResidualStaticsOptions")->value_keys().empty());
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(stream));
    }
}

// Every field of the dialog takes what the residual statics job declares
// for its key, swept with texts that job cannot take.
TEST(ResidualStaticsButton, EveryFieldTakesTheDeclaredRange)
{
    // The sweep needs the dialog to open, so the merge gets the velocity and the CMP sort that the
    // button asks for first.
    auto merge = squareMerge("ResidualCmpSweep", false);
    QDir().mkpath(QString::fromStdString(merge->path("Velocity").child("Vel1").text()));
    QDir().mkpath(QString::fromStdString(merge->path("SortCMP").child("Cmp1").text()));
    ResidualStaticsButton button("Residual statics", merge, nullptr);
    sweepDialogs({{"residual statics", [&] { button.compute_residual_statics(); }, nullptr}});
}
