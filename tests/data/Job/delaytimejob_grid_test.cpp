/*
 * Checks the gridded delay-time job in two ways. Some tests write a survey to disk and call
 * prepare() or run(), then look at the workers or at the model's description, history and grids.
 * Others use TinyJob, which builds by hand the state that prepare() would leave, with a few picks
 * whose times can be worked out on paper, and then call single passes such as computeDT_iteration.
 * The job hands each worker a block of the picks and combines the workers' own sums, so expected
 * totals must hold whatever the split.
 */
#include "data/Job/delaytimejob_grid.h"

#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/dtj_wrapper.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/delaytimejob_bigdata_thread.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/jobrecord_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::unique_ptr<DelayTimeJob_Grid> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 4)
{
    auto job = std::make_unique<DelayTimeJob_Grid>();
    job->record_replace(options);
    job->m_hardwareThreads = [threads] { return threads; };
    return job;
}

std::shared_ptr<DataStore> gridOptions(const SurveyRoot& root, const std::map<std::string, std::string>& extra = {})
{
    return root.options(extra, DelayTimeJob_Grid::kClassName);
}

// Catches infinity as well as NaN, since a division by zero can give either. An empty array
// passes.
bool finite(const std::shared_ptr<Array_Float_2D>& a)
{
    for (int32_t i = 0; i < a->length1; ++i)
        for (int32_t j = 0; j < a->length2; ++j)
            if (!std::isfinite(a->m_data[i][j])) return false;
    return true;
}

// One pick of a hand-made job.
struct Pick {
    // The refractor counts from 1, while shot and station are row numbers from 0 into the lists
    // given to TinyJob, not the ids in the tables. The time is in milliseconds.
    int32_t refractor, shot, station;
    float time;
};

// The state `prepare` leaves, without a merge: shots and stations at the
// given positions (velocity 2500, delay time 10), a 10 x 10 model grid of
// 100 m, one refractor, and the picks split over two workers.
class TinyJob {
public:
    // The order of the steps matters: tables first, then the model and the grid that refer to
    // them, then the solutions loaded from the table columns, then the picks on disk, and after
    // them the workers. A killed station is marked in its table before the model or the solutions
    // are built on it.
    TinyJob(const std::vector<std::pair<double, double>>& shots,
            const std::vector<std::pair<double, double>>& stations, const std::vector<Pick>& picks,
            const std::vector<int32_t>& killedStations = {})
    {
        DelayTimeJob_Grid& j = *job;
        j.record_replace(std::make_shared<DataStore>());
        j.m_hardwareThreads = [] { return 2u; };
        j.m_shotTable = table(Hdr::Shot, shots);
        j.m_stationTable = table(Hdr::Station, stations);
        for (int32_t r : killedStations) j.m_stationTable->putInt32(r, j.m_stationTable->column_index(Hdr::Killed, -1), 1);
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0, 0, 100, 0, 10, 10);
        j.m_model = std::make_shared<Model_DT>(j.m_shotTable, j.m_stationTable, grid, DelayTimeSurvey().branch());
        j.m_branch = j.m_model->branch();
        j.m_refractorCount = 1;
        j.m_grid = std::make_shared<DelayTime_Grid>(DelayTimeJob_Grid::modelGrid_copy(grid), j.m_shotTable,
                                                    j.m_stationTable, 1);
        j.m_geometryInterpolator = std::make_shared<Interpolator_Geometry>(1000.0, j.m_shotTable, j.m_stationTable);
        j.m_shotSolution = std::make_shared<DTJ_Wrapper>(j.m_shotTable, 1);
        j.m_stationSolution = std::make_shared<DTJ_Wrapper>(j.m_stationTable, 1);
        j.m_shotSolution->load_solution();
        j.m_stationSolution->load_solution();

        bool owned = false;
        std::shared_ptr<DiskTable> disk;
        // The folder path is kept in m_folder because TinyJob, and not a worker, made this table
        // and has to remove it at the end.
        EXPECT_TRUE(DelayTimeJob_BigData_Thread::pickTable_make("test", 0, m_folder, owned, disk));
        auto rows = std::make_shared<Table>("Picks", static_cast<int64_t>(picks.size()));
        const int32_t cb = rows->column_add(Hdr::Branch, ColumnType::Int32);
        const int32_t cs = rows->column_add(Hdr::ShotRow, ColumnType::Int32);
        const int32_t ct = rows->column_add(Hdr::StationRow, ColumnType::Int32);
        const int32_t cp = rows->column_add(Hdr::Pick, ColumnType::Float);
        const int32_t co = rows->column_add(Hdr::Offset, ColumnType::Float);
        const int32_t ca = rows->column_add(Hdr::Azimuth, ColumnType::Float);
        for (size_t i = 0; i < picks.size(); ++i) {
            const Pick& p = picks[i];
            // Offset and azimuth are worked out from the same positions the tables hold, so a pick
            // cannot disagree with its geometry. From (150, 450) to (150, 950) they are 500 m and
            // pi/2, in radians measured from the easting axis.
            const auto [sx, sy] = shots[static_cast<size_t>(p.shot)];
            const auto [rx, ry] = stations[static_cast<size_t>(p.station)];
            rows->putInt32(i, cb, p.refractor);
            rows->putInt32(i, cs, p.shot);
            rows->putInt32(i, ct, p.station);
            rows->putFloat(i, cp, p.time);
            rows->putFloat(i, co, static_cast<float>(std::hypot(rx - sx, ry - sy)));
            rows->putFloat(i, ca, static_cast<float>(std::atan2(ry - sy, rx - sx)));
        }
        disk->table_append(rows);
        disk->header_save();
        j.workers_create({disk});
        testing::internal::CaptureStdout();
        // The grids have to be set up before the velocities of the tables can go into them. A test
        // that wants another velocity at a node must set it after the constructor, as this fill
        // would overwrite it.
        j.grids_init();
        j.m_grid->velocity_from_tables();
        testing::internal::GetCapturedStdout();
    }
    ~TinyJob()
    {
        // The job and its workers use the disk table, so they are released before its folder is
        // removed.
        job.reset();
        DelayTimeJob_BigData_Thread::scratch_remove(m_folder, true);
    }

    std::unique_ptr<DelayTimeJob_Grid> job = std::make_unique<DelayTimeJob_Grid>();

private:
    // All rows get the same velocity and delay time, so an expected pick is distance over 2500 m/s
    // plus two delays: 600 m take 240 + 20 = 260 ms. The ids start at 100, so that none of them is
    // also a row number in these short tables.
    static std::shared_ptr<Table> table(const char* name, const std::vector<std::pair<double, double>>& positions)
    {
        auto t = std::make_shared<Table>(name, static_cast<int64_t>(positions.size()));
        const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
        const int32_t v = t->column_add("Velocity_1", ColumnType::Double);
        const int32_t d = t->column_add("DelayTime_1", ColumnType::Double);
        for (size_t r = 0; r < positions.size(); ++r) {
            t->putInt32(r, id, 100 + static_cast<int32_t>(r));
            t->putDouble(r, e, positions[r].first);
            t->putDouble(r, n, positions[r].second);
            t->putInt32(r, k, 0);
            t->putDouble(r, v, 2500.0);
            t->putDouble(r, d, 10.0);
        }
        return t;
    }
    RootPath m_folder;
};

}  // namespace

// The ranges are the grid job's own: 0.5 for leNonlinearCompression is refused here, while the
// ungridded job takes 0.3. A refusal must quote the key, and an accepted value must arrive in its
// field.
TEST(DelayTimeJob_Grid, OptionsAreReadAsGivenWithinTheirRangesAndRefusedOutside)
{
    struct Case {
        const char* key;
        const char* text;
        double expected;  // NAN: refused
    };
    const Case cases[] = {
        {"leMaxAnis", "0", NAN},          {"leMaxAnis", "15", 15},        {"leRaypathFold", "0", NAN},
        {"leRaypathFold", "1", 1},        {"leNonlinearCompression", "0.5", NAN},
        {"leNonlinearCompression", "1", 1}, {"leDecimation", "250", NAN}, {"leSmoothRadius", "nan", NAN},
        {"leSmoothRadius", "2500", 2500}, {"leMinFold", "0", NAN},        {"combo_smooth_method", "7", NAN},
    };
    const JobOptions& declared = DelayTimeJob_Grid::declaredOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        DelayTimeJob_Grid job;
        job.record_replace(std::make_shared<DataStore>());
        // The model a run solves, without which the record does not fit.
        recordOf(job).value_set("ModelName_DelayTime", "Model");
        recordOf(job).value_set(c.key, c.text);
        const std::string refusal = declared.refusal(recordOf(job));
        if (std::isnan(c.expected)) {
            EXPECT_NE(refusal.find(std::string("\"") + c.key + "\""), std::string::npos) << refusal;
            continue;
        }
        EXPECT_EQ(refusal, "");
        job.readOptions();
        const std::map<std::string, double> fields = {
            {"leMaxAnis", job.m_maxAnisotropy},       {"leRaypathFold", job.m_raypathFold},
            {"leNonlinearCompression", job.m_nonlinearCompression}, {"leSmoothRadius", job.m_smoothRadius},
        };
        // The map holds fields just for keys that have an accepted value in the cases; at() throws
        // for another key, so an accepted leDecimation or leMinFold row would need its field added
        // first.
        EXPECT_DOUBLE_EQ(fields.at(c.key), c.expected);
    }
}

// The size is held between three grid spacings and 1200. With method 1 it starts from a twentieth
// of the smoothing radius: 2000 gives 100, raised to 150 by a spacing of 50, and 30000 gives 1500,
// cut to 1200. With method 0 and 100 percent it starts from a tenth of the largest offset: 4000
// gives 400, while 2000 gives 200, raised to 300. In the last row a tenth of 20000 is already
// 2000, so the upper limit decides.
TEST(DelayTimeJob_Grid, BinSizeOfTheCrudeGrids)
{
    struct Case {
        int32_t method;
        double percent, radius, maxOffset, spacing;
        double expected;
    };
    const Case cases[] = {
        {1, 100, 2000, 4000, 50, 150},     // max(150, 100)
        {1, 100, 30000, 4000, 50, 1200},   // min(1200, 1500)
        {0, 100, 2000, 4000, 100, 400},    // 0.1 of the largest branch offset
        {0, 100, 2000, 2000, 100, 300},    // three spacings over 200
        {0, 1000, 2000, 20000, 100, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.maxOffset));
        DelayTimeJob_Grid job;
        DelayTimeSurvey survey;
        survey.maxOffset = c.maxOffset;
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0, 0, c.spacing, 0, 10, 10);
        job.m_model = std::make_shared<Model_DT>(std::make_shared<Table>(Hdr::Shot, 0),
                                                 std::make_shared<Table>(Hdr::Station, 0), grid, survey.branch());
        job.m_branch = job.m_model->branch();
        job.m_smoothMethod = c.method;
        job.m_smoothPercent = c.percent;
        job.m_smoothRadius = c.radius;
        EXPECT_NEAR(job.binSize(1), c.expected, 1e-6);
    }
}

// The threads give between 1 and 16 workers, and each takes the block that diskBlock computes for
// its index, the same split the ungridded job uses on disk. Each worker also needs tables and
// grids of its own, because a pass writes into them; two workers sharing one would mix their sums.
TEST(DelayTimeJob_Grid, WorkersGetTheirBlocksOfPicksAndCopiesOfTheirOwn)
{
    SurveyRoot root;
    const int64_t picks = root.survey().refractedPickCount();
    struct Case {
        unsigned threads;
        size_t workers;
    };
    for (const Case& c : {Case{4, 4}, Case{32, 16}, Case{0, 1}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads));
        testing::internal::CaptureStdout();
        auto job = jobFor(gridOptions(root), c.threads);
        ASSERT_TRUE(job->prepare());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(job->m_workers.size(), c.workers);
        int64_t held = 0;
        for (const auto& w : job->m_workers) {
            int64_t start = 0, count = 0;
            DelayTimeJob_BigData::diskBlock(picks, static_cast<int32_t>(c.workers), w->m_index, start, count);
            EXPECT_EQ(w->m_pickRows, count);
            held += w->m_pickRows;
            // Copies: what a pass writes is the worker's own.
            EXPECT_NE(w->m_shotTable, job->m_shotTable);
            EXPECT_EQ(w->m_shotTable->row_count(), job->m_shotTable->row_count());
            EXPECT_NE(w->m_grid->m_modelGrid, job->m_grid->m_modelGrid);
            EXPECT_EQ(w->m_crudeGrids.size(), 1u);
            EXPECT_EQ(w->m_nodeBranches.size(), 1u);
            EXPECT_EQ(w->m_scratchFolder.text().rfind(VelmoraAppData::instance().velmoraPath().text() + "/ScratchDisk/", 0), 0u);
        }
        EXPECT_EQ(held, picks);
    }
}

TEST(DelayTimeJob_Grid, AJobThatCannotWorkFailsAndSavesNothing)
{
    SurveyRoot root;
    const std::vector<std::string> records = {root.survey().modelFolder(root.root()) + "/Description.file",
                                              root.survey().mergeFolder(root.root()) + "/Description.file"};
    const std::vector<std::string> before = filesHex(records);
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        const char* reported;
    };
    const Case cases[] = {
        {"model name with a path", {{Hdr::ModelName_DelayTime, "../dt"}}, "refused delay-time model name"},
        {"empty model name", {{Hdr::ModelName_DelayTime, ""}}, "refused delay-time model name"},
        {"missing model", {{Hdr::ModelName_DelayTime, "other"}}, "no delay-time model"},
        {"missing merge", {{Hdr::Merge_Name, "Elsewhere"}}, "no merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        testing::internal::CaptureStdout();
        auto job = jobFor(gridOptions(root, c.options));
        job->run();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed);
        EXPECT_TRUE(reports.any(c.reported)) << testing::PrintToString(reports.messages());
        EXPECT_TRUE(job->m_workers.empty());
    }
    const std::vector<std::string> after = filesHex(records);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(after[i], before[i]) << records[i];
    for (const char* absent : {"/Merges/Survey/DelayTime/other", "/Merges/Elsewhere"})
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root.root() + absent))) << absent;
}

TEST(DelayTimeJob_Grid, PicksThatCannotBeUsedAreLeftOutAndSaidOnce)
{
    // Shots at (150, 450) and (750, 450); stations at (750, 450), (150, 950)
    // and (850, 450), the last one killed; the node at (200, 700) has no
    // velocity.
    const std::vector<Pick> picks = {
        {1, 0, 0, 260.0f},  // 600 m at 2500 m/s and two delay times of 10 ms
        {3, 0, 0, 260.0f},  // a refractor the model does not have
        {1, 0, 2, 300.0f},  // a killed station
        {1, 1, 0, 20.0f},   // a shot on its station: a path time of 0
        {1, 0, 1, 220.0f},  // a path through the node without velocity
    };
    // Two workers take the five picks in blocks of three and two, so the two usable ones, the
    // first and the fourth, fall to different workers. The last argument kills station row 2.
    TinyJob tiny({{150, 450}, {750, 450}}, {{750, 450}, {150, 950}, {850, 450}}, picks, {2});
    DelayTimeJob_Grid& job = *tiny.job;
    // Node (2, 7) is at (200, 700) with the 100 m spacing. The path from (150, 450) to (150, 950)
    // runs midway between columns 1 and 2 and so draws on it. The constructor has filled the grid
    // already, so the zero stays.
    job.m_grid->grid(1, "Velocity")->set(2, 7, 0.0f);

    Reports reports;
    testing::internal::CaptureStdout();
    // The same pass runs twice, so that a message repeated for each pass would be seen, and counts
    // carried over from the first pass as well.
    job.computeDT_iteration(1, 1, false, 1);
    job.computeDT_iteration(1, 1, false, 1);
    job.computeV_Grid(1.06, 20.0, 25.0f);
    const std::string out = testing::internal::GetCapturedStdout();

    // The delay-time passes used the first pick and the shot on its station.
    int64_t histogram = 0;
    const auto& bins = *job.m_model->histogram();
    for (uint64_t b = 0; b < bins.length; ++b) histogram += bins.m_data[b];
    // Two picks a pass and still 2 after two passes, so the histogram starts again each time. The
    // fourth pick counts because its 20 ms are exactly the two delays of 10 with a path time of 0.
    EXPECT_EQ(histogram, 2);
    EXPECT_EQ(job.m_stationSolution->plane(DTJ_Wrapper::kCount, 1)[0], 2.0f);
    // The workers' own sums of the last delay-time pass, by station.
    std::vector<float> counts(3, 0.0f);
    for (const auto& w : job.m_workers)
        for (size_t r = 0; r < 3; ++r) counts[r] += w->m_stationSolution->plane(DTJ_Wrapper::kCount, 1)[r];
    EXPECT_EQ(counts, (std::vector<float>{2.0f, 0.0f, 0.0f})) << "no path time to station 1, station 2 killed";
    // Said once, however many passes.
    size_t lines = 0;
    for (size_t at = out.find("picks of refractors above"); at != std::string::npos;
         at = out.find("picks of refractors above", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    const auto messages = reports.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("no path time") != std::string::npos; }),
              1)
        << testing::PrintToString(messages);
    // No infinite ratio, no infinite misfit.
    for (const char* name : {"SumW", "SumWF", "Velocity"}) EXPECT_TRUE(finite(job.m_grid->grid(1, name))) << name;
    for (const auto& t : {job.m_shotTable, job.m_stationTable})
        for (const char* column : {"GeometryError_Azimuth", "GeometryError_Distance"})
            for (int64_t r = 0; r < t->row_count(); ++r)
                EXPECT_TRUE(std::isfinite(t->getDouble(static_cast<uint64_t>(r), t->column_index(column, -1))))
                    << column;
    // The velocity pass: the good pick only (the shot on its station has no
    // path time to compare with).
    double used = 0.0;
    for (const auto& w : job.m_workers) used += w->m_pickTotal;
    EXPECT_EQ(used, 1.0);
}

// Both times fit 2500 m/s exactly, 240 + 20 and 280 + 20 ms, so nothing pulls the velocities
// apart. Highest and lowest value are then the same, and a compression scaled by their difference
// would divide 0 by 0 and spread NaN through the grid and the tables; the job has to notice this
// and skip the step.
TEST(DelayTimeJob_Grid, AConstantCrudeGridIsNotCompressedIntoNaN)
{
    // Two picks: no cell of the crude grid gets more than ten pairs.
    TinyJob tiny({{150, 450}}, {{750, 450}, {850, 450}}, {{1, 0, 0, 260.0f}, {1, 0, 1, 300.0f}});
    DelayTimeJob_Grid& job = *tiny.job;
    testing::internal::CaptureStdout();
    job.computeGridVelocities(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Velocity_1 is constant: no nonlinear compression"), std::string::npos);
    EXPECT_TRUE(finite(job.m_grid->grid(1, "Velocity")));
    for (const auto& t : {job.m_shotTable, job.m_stationTable})
        for (int64_t r = 0; r < t->row_count(); ++r)
            EXPECT_TRUE(std::isfinite(t->getDouble(static_cast<uint64_t>(r), t->column_index("Velocity_1", -1))));
}

// The grid job has a worker class of its own, so the rule about scratch folders is tried on it
// too: the destructor deletes a folder the worker created with pickTable_create and leaves one
// whose path was merely assigned.
TEST(DelayTimeJob_Grid, WorkersRemoveOnlyTheScratchFoldersTheyMade)
{
    RootPath made;
    {
        DelayTimeJob_Grid_Thread worker;
        ASSERT_TRUE(worker.pickTable_create());
        made = worker.m_scratchFolder;
        EXPECT_TRUE(fs().dir_exists(made));
    }
    EXPECT_FALSE(fs().dir_exists(made));
    QTemporaryDir other;
    const RootPath kept = VelmoraAppData::root_path_of(other.path().toStdString()).child("picks");
    VELMORA_SETUP(fs().dir_create(kept));
    {
        DelayTimeJob_Grid_Thread worker;
        worker.m_scratchFolder = kept;
    }
    EXPECT_TRUE(fs().dir_exists(kept));
}

// One full run with anisotropy and one without, each on a survey of its own. The checks follow
// what the run leaves behind: the job's result, the model's description, its history, its grids,
// the table columns and finally how close the solution comes to the survey's true values.
TEST(DelayTimeJob_Grid, ARunSolvesTheLineAndRecordsWhatItDid)
{
    struct Case {
        bool anisotropy;
        const char* smoothLine;
    };
    // Both runs ask for 30 percent, but with anisotropy the job records twice that, 60. The six
    // decimals belong to the expected text.
    for (const Case& c : {Case{true, "Refractor smooth percent: 60.000000"},
                          Case{false, "Refractor smooth percent: 30.000000"}}) {
        SCOPED_TRACE(c.anisotropy ? "anisotropy" : "isotropic");
        SurveyRoot root;
        testing::internal::CaptureStdout();
        auto job = jobFor(gridOptions(root, {{"chkUseAnis", c.anisotropy ? "1" : "0"}, {"leSmoothPercent", "30"}}));
        job->run();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success);
        EXPECT_EQ(job->info_get(JobInfo::JobName), "Delay time analysis");

        const auto description = root.description();
        EXPECT_EQ(description->value_get("Analysis_UseGrid", ""), "1");
        EXPECT_EQ(description->value_get("Analysis_Anisotropy", ""), c.anisotropy ? "1" : "0");
        EXPECT_EQ(description->value_get("SolutionDirty", ""), "0");
        EXPECT_EQ(description->value_get("ModelDirty", ""), "1");
        EXPECT_EQ(description->tree_get("LastExecution")->value_get("Information", ""), "Gridded, iteration 13");

        const auto history = linesOf(root.survey().modelFolder(root.root()) + "/History.txt");
        // Lines are compared whole and not searched for a part, so the job's wording must match to
        // the letter, spaces and dashes included.
        const auto has = [&](const std::string& line) {
            return std::find(history.begin(), history.end(), line) != history.end();
        };
        for (const char* line : {"Using gridded velocities", "---Experimental big data code---",
                                 "Polygon extrapolation OFF", "Pick verson: Pick_User", c.smoothLine})
            EXPECT_TRUE(has(line)) << line;
        EXPECT_EQ(has("Computing anisotropic velocity"), c.anisotropy);

        const auto model = root.model();
        ASSERT_TRUE(model);
        // The azimuth and percent grids are listed for both runs, as they have to exist even
        // without anisotropy. The fold grid, checked after this loop, is the one that depends on
        // the option.
        for (const char* name : {"Velocity_1", "DelayTime_1", "GridAnalysis_Error_1", "GridAnalysis_SumW_1",
                                 "GridAnalysis_VelUpdateRatio_1", "Anisotropy_Azimuth_1", "Anisotropy_Percent_1"}) {
            ASSERT_TRUE(model->grid_exists(name)) << name;
            EXPECT_TRUE(finite(model->grid_get(name))) << name;
        }
        EXPECT_EQ(model->grid_exists("Anisotropy_Fold_1"), c.anisotropy);
        // Unlike the grids of the same names, these table columns are written just with
        // anisotropy. The column files are looked up on disk, where a column kept in memory alone
        // would not be found.
        for (const char* table : {"/ShotTable/", "/StationTable/"})
            for (const char* column : {"Anisotropy_Percent_1", "Anisotropy_Azimuth_1"})
                EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(root.survey().modelFolder(root.root()) + table +
                                                                        column + "_column.bin")),
                          c.anisotropy)
                    << table << column;

        const DelayTimeSolution solved = root.survey().solution(root.root());
        ASSERT_TRUE(solved.found);
        EXPECT_LT(solved.velocityError, 0.01);
        EXPECT_LT(solved.stationDelayRms, 1.0);
        EXPECT_LT(solved.shotDelayRms, 1.0);
    }
}
