// The delay-time jobs as the program runs them: "velmora SingleCPU" in a
// child process over synthetic surveys with known models.
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <csignal>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

JobRun runJob(ProgramHome& home, const DelayTimeSurvey& survey, const std::string& className,
             const std::map<std::string, std::string>& options)
{
    return Test::runJob(home, survey.jobRecord(className, home.root(), options));
}

}  // namespace

TEST(DelayTimeJobProgram, SolvesAKnownTwoLayerSurveyInMemoryAndOnDisk)
{
    const DelayTimeSurvey survey;
    std::vector<DelayTimeSolution> solutions;
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory mode" : "disk mode");
        ProgramHome home;
        survey.build(home.root());
        const JobRun run = runJob(home, survey, "DelayTimeJob_BigData", {{"chk_memory", memory ? "1" : "0"}});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Success");
        EXPECT_NE(run.output.find("DelayTimeJob_BigData::prepDatasetTables() Pick_Count " +
                                  std::to_string(survey.refractedPickCount())),
                  std::string::npos);
        EXPECT_EQ(run.output.find("prepDatasetTables() prep memory arrays") != std::string::npos, memory);
        // Picks first, then the passes, ending with the delay times.
        ASSERT_GE(run.steps.size(), 4u);
        EXPECT_EQ(run.steps.front(), "Prepare picks");
        for (const char* step : {"Compute grid velocities", "Compute DT ", "Compute V "})
            EXPECT_NE(std::find(run.steps.begin(), run.steps.end(), step), run.steps.end()) << step;
        EXPECT_EQ(run.steps.back(), "Compute DT ");

        const auto description = VelmoraFileSystem::instance().dataStore_read(
            VelmoraAppData::root_path_of(survey.modelFolder(home.root()) + "/Description.file"));
        ASSERT_TRUE(description);
        EXPECT_EQ(description->value_get("ModelDirty", ""), "1");
        EXPECT_EQ(description->value_get("SolutionDirty", ""), "0");
        EXPECT_EQ(description->value_get("Analysis_UseGrid", ""), "0");
        EXPECT_TRUE(description->tree_exists("LastExecution"));
        EXPECT_EQ(description->tree_get("LastExecution")->value_get("Information", ""), "Ungridded, iteration 13");
        for (const char* table : {"/ShotTable/", "/StationTable/"})
            for (const char* column : {"DelayTime_1", "Velocity_1", "Error_1", "Count_1", "GeometryError_Azimuth",
                                       "GeometryError_Distance"})
                EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
                    VelmoraAppData::root_path_of(survey.modelFolder(home.root()) + table + column + "_column.bin")))
                    << table << column;

        const DelayTimeSolution solved = survey.solution(home.root());
        ASSERT_TRUE(solved.found);
        EXPECT_LT(solved.velocityError, 0.02);
        EXPECT_LT(solved.stationDelayRms, 2.0);
        EXPECT_LT(solved.shotDelayRms, 2.0);
        solutions.push_back(solved);
    }
    ASSERT_EQ(solutions.size(), 2u);
    // The same picks, summed in another order.
    const auto near = [](const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i] - b[i]) > tolerance * std::max(1.0, std::fabs(a[i]))) return false;
        return true;
    };
    EXPECT_TRUE(near(solutions[0].stationDelays, solutions[1].stationDelays, 1e-4));
    EXPECT_TRUE(near(solutions[0].shotDelays, solutions[1].shotDelays, 1e-4));
    EXPECT_TRUE(near(solutions[0].stationVelocities, solutions[1].stationVelocities, 1e-4));
    EXPECT_TRUE(near(solutions[0].shotVelocities, solutions[1].shotVelocities, 1e-4));
}

namespace {

// Values of a station column of the solved model with their positions.
std::vector<std::pair<std::pair<double, double>, double>> stationColumn(const DelayTimeSurvey& survey,
                                                                        const std::string& root,
                                                                        const std::string& column)
{
    std::vector<std::pair<std::pair<double, double>, double>> values;
    Program_Merge opened(survey.merge, VelmoraAppData::data_root(root), false, -9999);
    const auto solved = opened.delayTime_get(survey.model, true);
    const auto t = solved ? solved->table_station() : nullptr;
    const int32_t c = t ? t->column_index(column, -1) : -1;
    if (c < 0) return values;
    const int32_t ce = t->column_index(Hdr::Easting, -1);
    const int32_t cn = t->column_index(Hdr::Northing, -1);
    for (int64_t r = 0; r < t->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        values.push_back({{t->getDouble(u, ce), t->getDouble(u, cn)}, t->getDouble(u, c)});
    }
    return values;
}

double median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An areal survey: stations 50 m apart on lines 50 m apart, shots on every
// n-th station of every n-th line.
DelayTimeSurvey arealSurvey(int32_t side, int32_t lines, int32_t shotEvery, double maxOffset)
{
    DelayTimeSurvey s;
    s.spacing = 50.0;
    s.lineSpacing = 50.0;
    s.stations = side;
    s.lines = lines;
    s.shotEvery = shotEvery;
    s.shotLineEvery = shotEvery;
    s.shots = (side - 1) / shotEvery + 1;
    s.maxOffset = maxOffset;
    return s;
}

void expectGriddedRun(const JobRun& run, const DelayTimeSurvey& survey, const std::string& root, bool anisotropy)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result, "Success");
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front(), "Prepare picks");
    for (const char* step : {"Compute grid velocities", "Compute DT "})
        EXPECT_NE(std::find(run.steps.begin(), run.steps.end(), step), run.steps.end()) << step;
    EXPECT_EQ(std::find(run.steps.begin(), run.steps.end(), "Compute azimuth ") != run.steps.end(), anisotropy);
    const auto description = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::root_path_of(survey.modelFolder(root) + "/Description.file"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get("Analysis_UseGrid", ""), "1");
    EXPECT_EQ(description->value_get("Analysis_Anisotropy", ""), anisotropy ? "1" : "0");
    EXPECT_EQ(description->tree_get("LastExecution")->value_get("Information", ""), "Gridded, iteration 13");
}

}  // namespace

TEST(DelayTimeJobProgram, GriddedVelocitiesRecoverTwoBlocks)
{
    // 4 km x 1 km; the refractor 2500 m/s west of 2000 m and 2650 m/s east.
    DelayTimeSurvey survey = arealSurvey(81, 21, 4, 800.0);
    survey.boundaryX = 2000.0;
    survey.v2 = 2500.0;
    survey.v2East = 2650.0;
    survey.amplitude = 2.0;
    ProgramHome home;
    survey.build(home.root());
    const JobRun run = runJob(home, survey, "DelayTimeJob_Grid", {});
    expectGriddedRun(run, survey, home.root(), false);

    // Stations farther from the boundary than the longest offset.
    std::vector<double> west, east;
    for (const auto& [at, v] : stationColumn(survey, home.root(), "Velocity_1")) {
        if (std::fabs(at.first - survey.boundaryX) <= survey.maxOffset) continue;
        (at.first < survey.boundaryX ? west : east).push_back(v);
    }
    ASSERT_FALSE(west.empty());
    ASSERT_FALSE(east.empty());
    const double w = median(west), e = median(east);
    EXPECT_NEAR(w, survey.v2, 0.02 * survey.v2);
    EXPECT_NEAR(e, survey.v2East, 0.02 * survey.v2East);
    // The blocks are told apart, not both met by one mean velocity.
    EXPECT_GT(e - w, 0.4 * (survey.v2East - survey.v2));
    const DelayTimeSolution solved = survey.solution(home.root());
    ASSERT_TRUE(solved.found);
    EXPECT_LT(solved.stationDelayRms, 2.5);
}

TEST(DelayTimeJobProgram, GriddedAnisotropyFindsTheFastDirection)
{
    // 1.5 km x 1.5 km; 4 % faster along 30 degrees than across.
    DelayTimeSurvey survey = arealSurvey(31, 31, 5, 1000.0);
    survey.anisotropyPercent = 4.0;
    survey.fastAzimuth = 30.0 * M_PI / 180.0;
    ProgramHome home;
    survey.build(home.root());
    const JobRun run = runJob(home, survey, "DelayTimeJob_Grid", {{"chkUseAnis", "1"}});
    expectGriddedRun(run, survey, home.root(), true);

    // Stations 300 m or more inside the survey.
    const double high = (survey.stations - 1) * survey.spacing - 300.0;
    const auto inside = [&](const std::pair<double, double>& at) {
        const double y = at.second - survey.northing;
        return at.first >= 300.0 && at.first <= high && y >= 300.0 && y <= high;
    };
    std::vector<double> azimuths, percents;
    for (const auto& [at, v] : stationColumn(survey, home.root(), "Anisotropy_Azimuth_1"))
        if (inside(at)) azimuths.push_back(v);
    for (const auto& [at, v] : stationColumn(survey, home.root(), "Anisotropy_Percent_1"))
        if (inside(at)) percents.push_back(v);
    ASSERT_FALSE(azimuths.empty());
    ASSERT_EQ(azimuths.size(), percents.size());
    EXPECT_NEAR(median(azimuths) * 180.0 / M_PI, 30.0, 10.0);
    EXPECT_NEAR(median(percents), 4.0, 1.5);
}

TEST(DelayTimeJobProgram, AJobWithNothingToSolveOrThatCannotSaveEndsFailedWithTheModelKept)
{
    // As a new user meets them: a pick column the merge lacks, branch windows
    // without picks, a model fresh from "Create new delay time model" and a
    // model file that cannot be written (a folder in the way, which stops
    // root as well). And a stored part of the model cut in half: its grid,
    // or a solution column of a model solved before; both jobs refuse it
    // before they write, naming the part.
    DelayTimeSurvey noPicks;
    noPicks.minOffset = 50000.0;
    struct Case {
        const char* what;
        DelayTimeSurvey survey;
        std::map<std::string, std::string> options;
        const char* said;      // in the output; null: a save failed
        bool freshModel;
        const char* cut = nullptr;  // a file of the model cut in half
        bool solvedFirst = false;   // the job has run once before the cut
        const char* className = "DelayTimeJob_BigData";
        const char* removed = nullptr;  // a file of the merge folder removed
    };
    const char* cutGrid = "/DelayTime/dt: ModelGrid is not a whole grid record";
    const char* cutColumn = "delay-time model \"dt\": StationTable column DelayTime_1 is damaged";
    const Case cases[] = {
        {"missing pick column", DelayTimeSurvey(), {{"Pick_Name", "Pick_Other"}},
         "has the pick column \"Pick_Other\"", false},
        {"no pick in the windows", noPicks, {}, "no pick of \"Pick_User\" lies inside", false},
        {"no branch set", DelayTimeSurvey(), {{Hdr::ModelName_DelayTime, "fresh"}}, "has no branch set", true},
        {"a model file cannot be saved", DelayTimeSurvey(), {}, nullptr, false},
        {"a cut model grid", DelayTimeSurvey(), {}, cutGrid, false, "ModelGrid"},
        {"a cut model grid, gridded", DelayTimeSurvey(), {}, cutGrid, false, "ModelGrid", false, "DelayTimeJob_Grid"},
        {"a cut solution column", DelayTimeSurvey(), {}, cutColumn, false, "StationTable/DelayTime_1_column.bin",
         true},
        {"a cut solution column, gridded", DelayTimeSurvey(), {}, cutColumn, false,
         "StationTable/DelayTime_1_column.bin", true, "DelayTimeJob_Grid"},
        // A record gone from a folder that is there: the merge or model is
        // not whole, and the file is named (never "no merge", never a grid
        // of its own making).
        {"no model grid", DelayTimeSurvey(), {}, "/DelayTime/dt: ModelGrid is missing", false, nullptr,
         false, "DelayTimeJob_BigData", "DelayTime/dt/ModelGrid"},
        {"no model record", DelayTimeSurvey(), {}, "/DelayTime/dt: Description.file is missing", false, nullptr,
         false, "DelayTimeJob_BigData", "DelayTime/dt/Description.file"},
        {"no merge grid", DelayTimeSurvey(), {}, "Model is missing beside Description.file", false, nullptr, false,
         "DelayTimeJob_BigData", "Model"},
        {"no merge record", DelayTimeSurvey(), {}, "is not whole: its record", false, nullptr, false,
         "DelayTimeJob_BigData", "Description.file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        c.survey.build(home.root());
        const std::string model = c.survey.modelFolder(home.root());
        const std::string unsaved = model + "/error_offset.csv";
        if (c.freshModel) {
            Program_Merge opened(c.survey.merge, VelmoraAppData::data_root(home.root()), false, -9999);
            const RootPath fresh = VelmoraAppData::root_path_of(c.survey.mergeFolder(home.root())).child("DelayTime", "fresh");
            VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(fresh));
            Model_DT created(fresh, "fresh", opened.shot_table(), opened.station_table(), opened.model_grid());
        }
        if (c.solvedFirst) {
            ASSERT_EQ(runJob(home, c.survey, c.className, c.options).result, "Success");
        }
        if (c.cut) {
            QFile file(QString::fromStdString(model + "/" + c.cut));
            ASSERT_TRUE(file.exists()) << c.cut;
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(c.survey.mergeFolder(home.root()) + "/" + c.removed)))
                << c.removed;
        }
        // error_offset.csv is written, never read: a folder takes its place.
        if (!c.said) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(unsaved)) &&
                        QDir().mkpath(QString::fromStdString(unsaved + "/taken")));
        }
        // The models of the merge (the launcher adds the run to "Flows").
        const std::string models = c.survey.mergeFolder(home.root()) + "/DelayTime";
        const auto before = folderBytes(models);
        const JobRun run = runJob(home, c.survey, c.className, c.options);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "the job ended";
        EXPECT_EQ(run.result, "Failed");
        const auto after = folderBytes(models);
        if (c.said) {
            EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            EXPECT_EQ(changedFiles(before, after), std::vector<std::string>{});
            continue;
        }
        // The description, grids and solution columns written before the
        // failed file are not kept either: the model is as it was, and the
        // summary names the file.
        EXPECT_EQ(changedFiles(before, after), std::vector<std::string>{});
        const std::string jobFiles = home.root() + "/JobFiles/" + VelmoraAppData::month_folder_name(std::time(nullptr));
        const auto names = filesIn(jobFiles);
        const auto summary = std::find_if(names.begin(), names.end(), [](const std::string& n) {
            return n.rfind("DelayTimeJob_BigData_", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".txt";
        });
        ASSERT_NE(summary, names.end());
        const auto lines = linesOf(jobFiles + "/" + *summary);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Save failed: " + unsaved), lines.end());
    }
}

// Over a model solved once: a minimum fold that no station reaches ends the
// run "Failed" with both counts and saves nothing; a run stopped by a signal
// part way ends "Failed" and leaves the stored description with the stored
// solution it describes (a signal that comes once the work is done changes
// nothing, and the run then stands as done).
TEST(DelayTimeJobProgram, AnEmptyOrStoppedSolveLeavesTheSolvedModelAsItWas)
{
    struct Case {
        const char* className;
        int signal;  // 0: the minimum fold of 10,000,000 instead
    };
    const Case cases[] = {{"DelayTimeJob_BigData", 0},       {"DelayTimeJob_Grid", 0},
                          {"DelayTimeJob_BigData", SIGTERM}, {"DelayTimeJob_Grid", SIGHUP},
                          {"DelayTimeJob_BigData", SIGINT}};
    const DelayTimeSurvey survey;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.signal));
        ProgramHome home;
        survey.build(home.root());
        ASSERT_EQ(runJob(home, survey, c.className, {}).result, "Success");
        const std::string model = survey.modelFolder(home.root());
        const auto before = folderBytes(model);
        if (c.signal == 0) {
            const JobRun run = runJob(home, survey, c.className, {{"leMinFold", "10000000"}});
            EXPECT_EQ(run.result, "Failed");
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.output.find("0 of " + std::to_string(survey.stationCount()) + " stations and 0 of"), std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("shots reach the minimum fold of 10,000,000 picks; nothing is saved"),
                      std::string::npos);
            EXPECT_EQ(changedFiles(before, folderBytes(model)), std::vector<std::string>{});
            continue;
        }
        // Stopped once its third iteration is told.
        home.record_save(survey.jobRecord(c.className, home.root(), {}));
        MessageLog log;
        QProcess process;
        home.start(process, {"SingleCPU"});
        ASSERT_TRUE(process.waitForStarted(10000));
        const std::string pid = std::to_string(process.processId());
        std::string heard;
        bool sent = false;
        ASSERT_TRUE(waitForChildWork(process, 240000, [&] {
            QCoreApplication::processEvents();
            log.read();
            if (sent) return;
            heard += process.readAll().toStdString();
            if (heard.find(" iter 3 ") == std::string::npos) return;
            ::kill(static_cast<pid_t>(process.processId()), c.signal);
            sent = true;
        }));
        const JobRun run = jobRun_read(log, process, pid);
        if (run.result != "Failed") continue;
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(changedFiles(before, folderBytes(model)), std::vector<std::string>{});
    }
}

// In a mount namespace of its own, on a new tmpfs (DTFULL_MOUNT) that holds
// the survey with a few kilobytes left: the picks' scratch tables cannot be
// written. Each job ends "Failed" naming the full disk, not a lack of picks,
// and leaves the models as they were.
TEST(DelayTimeJobFullDiskChild, NamesTheFullDisk)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string mount = std::getenv("DTFULL_MOUNT");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16m") != 0) {
        std::cout << "NO MOUNT NAMESPACE" << std::endl;
        GTEST_SKIP();
    }
    qputenv("TMPDIR", QByteArray::fromStdString(mount));
    for (const char* className : {"DelayTimeJob_BigData", "DelayTimeJob_Grid"}) {
        SCOPED_TRACE(className);
        ProgramHome home;
        const DelayTimeSurvey survey;
        survey.build(home.root());
        // Everything but 8 KiB goes to a filler.
        struct statvfs volume {};
        ASSERT_EQ(::statvfs(mount.c_str(), &volume), 0);
        const auto free = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
        QFile filler(QString::fromStdString(home.home() + "/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 16, '\0');
        for (int64_t left = free - 8 * 1024; left > 0; left -= block.size())
            ASSERT_EQ(filler.write(block.constData(), std::min<int64_t>(left, block.size())),
                      std::min<int64_t>(left, block.size()));
        filler.close();
        const std::string models = survey.mergeFolder(home.root()) + "/DelayTime";
        const auto before = folderBytes(models);
        const JobRun run = runJob(home, survey, className, {});
        EXPECT_EQ(run.result, "Failed");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find("the scratch table for the picks of \"Pick_User\" could not be written: disk full"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("lies inside"), std::string::npos);
        EXPECT_EQ(changedFiles(before, folderBytes(models)), std::vector<std::string>{});
    }
}

TEST(DelayTimeJobProgram, AFullDiskIsNamedAsAFullDisk)
{
    QTemporaryDir mount;
    ASSERT_TRUE(mount.isValid());
    const ChildResult child =
        runSelf("DelayTimeJobFullDiskChild.NamesTheFullDisk", {"DTFULL_MOUNT=" + mount.path().toStdString()}, 600000);
    if (child.output.find("NO MOUNT NAMESPACE") != std::string::npos)
        GTEST_SKIP() << "this machine gives a test no mount namespace of its own";
    EXPECT_FALSE(child.crashed);
    EXPECT_EQ(child.exitCode, 0) << child.output.substr(child.output.size() > 6000 ? child.output.size() - 6000 : 0);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos);
}
