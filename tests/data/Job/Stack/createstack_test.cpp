/*
 * Tests three layers of stacking: the quantised accumulator by itself, the functions that derive
 * merge, thread and sample counts, and the two stack jobs run on a small delay-time survey. The
 * fixtures build a survey on disk, start a job with default options that a test can override, and
 * keep the job's info after the job object is gone. The tests then reopen the written stores and
 * compare table rows, file sizes and folds. Folds are the main check, since a trace lost or taken
 * twice changes their sum. Failed runs are checked for what they leave on disk as well as for
 * their result.
 */
#include "data/Job/Stack/createstack.h"

#include "data/Job/executeflow.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/geometrystackmanager.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/ProgramLogic/program_merge.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Copies the bytes with memcpy because reading a float through an integer pointer breaks the
// aliasing rules. Comparing bits pins the scale exactly, where a float comparison with a decimal
// literal would hide which value was meant.
uint32_t bitsOf(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
}

// Turns a stored sample back into an amplitude, as integer times the row's scale. If the row does
// not exist, the expectation fails but the function goes on, and at() then throws on the empty
// vector instead of reading past it. Pass fold to receive the trace count from the same read.
float valueOf(CGS_Stack& s, int32_t branch, int32_t row, int32_t i, int32_t* fold = nullptr)
{
    int32_t f = 0;
    float scale = 0.0f;
    std::vector<int16_t> samples;
    EXPECT_TRUE(s.get(branch, row, f, scale, samples));
    if (fold) *fold = f;
    return static_cast<float>(samples.at(static_cast<size_t>(i))) * scale;
}

// ---- the quantised accumulator ---------------------------------------------

TEST(CGS_Stack, QuantisesToNearlyFullRangeWithScaleBytes)
{
    // One branch, rows 0 to 1 inclusive, three samples per row. Branches count from 1, while the
    // rows run from the first to the last number given.
    CGS_Stack s(1, 0, 1, 3);
    const float trace[3] = {0.0f, 1.0f, -1.0f};
    s.add_trace(1, 1, trace, 1);
    int32_t fold = 0;
    float scale = 0.0f;
    std::vector<int16_t> samples;
    ASSERT_TRUE(s.get(1, 1, fold, scale, samples));
    EXPECT_EQ(fold, 1);
    // The reciprocal of this scale is about 32067.9, and the peak of 1.0 is stored as 32067, so
    // the fraction is cut off, not rounded. Read back, 32067 times the scale gives about 0.99997.
    EXPECT_EQ(bitsOf(scale), 0x3802CB62u);  // bytes 62 CB 02 38
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 32067, -32067}));
    // The untouched row keeps its zeros.
    ASSERT_TRUE(s.get(1, 0, fold, scale, samples));
    EXPECT_EQ(fold, 0);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 0, 0}));
}

TEST(CGS_Stack, SumsAcrossRequantisationAndCountsFold)
{
    CGS_Stack s(2, 10, 11, 2);
    // The running peak grows from 1 to 3 to 6, so integers stored for an earlier sum no longer fit
    // the later scale and have to be requantised with each trace. The second sample follows at
    // half the size: 0.5, 1.5, 3.
    for (float a : {1.0f, 2.0f, 3.0f}) {
        const float trace[2] = {a, 0.5f * a};
        s.add_trace(2, 11, trace, 1);
    }
    int32_t fold = 0;
    // Within one part in 32067 of the peak per trace added.
    const float tolerance = 3 * 6.0f / 32067.0f;
    // The tolerance comes to about 0.00056. Cutting off fractions loses up to one integer step per
    // trace, and the step is largest at the final peak of 6, so three such steps bound the error.
    EXPECT_NEAR(valueOf(s, 2, 11, 0, &fold), 6.0f, tolerance);
    EXPECT_NEAR(valueOf(s, 2, 11, 1), 3.0f, tolerance);
    EXPECT_EQ(fold, 3);
    // The other branch of the row is its own stack.
    EXPECT_EQ(valueOf(s, 1, 11, 0, &fold), 0.0f);
    EXPECT_EQ(fold, 0);
}

TEST(CGS_Stack, EdgeInputs)
{
    CGS_Stack s(1, 0, 0, 3);
    // Keys outside the block leave everything as it was.
    const float one[3] = {1.0f, 1.0f, 1.0f};
    // Branch 2 lies above the single branch, branch 0 below it, and row 1 after the last row.
    // These calls have to return without writing, or they would land in a neighbouring row's
    // memory.
    s.add_trace(2, 0, one, 1);
    s.add_trace(0, 0, one, 1);
    s.add_trace(1, 1, one, 1);
    // Starting from -1 proves that get() wrote the zeros of the untouched row; variables that
    // started at 0 would pass even if it wrote nothing.
    int32_t fold = -1;
    float scale = -1.0f;
    std::vector<int16_t> samples;
    ASSERT_TRUE(s.get(1, 0, fold, scale, samples));
    EXPECT_EQ(fold, 0);
    EXPECT_FALSE(s.get(1, 1, fold, scale, samples));

    // An all-zero trace: zero samples, fold 1, scale 1 / (32100 / 1e-6).
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    s.add_trace(1, 0, zero, 1);
    ASSERT_TRUE(s.get(1, 0, fold, scale, samples));
    EXPECT_EQ(fold, 1);
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 0, 0}));
    EXPECT_FLOAT_EQ(scale, 1.0f / (32100.0f / 1e-6f));

    // Samples that are not numbers add nothing; the others still stack.
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), 2.0f, std::numeric_limits<float>::infinity()};
    // The fold counts traces, not samples: the zero trace before and this one make 2, although two
    // of the three samples here contribute nothing. A NaN or infinity that got into the peak would
    // spoil the scale of the whole row.
    s.add_trace(1, 0, bad, 1);
    // An exact comparison is right here, because a stored integer 0 times a finite scale is
    // exactly 0.
    EXPECT_EQ(valueOf(s, 1, 0, 0, &fold), 0.0f);
    EXPECT_NEAR(valueOf(s, 1, 0, 1), 2.0f, 1e-3f);
    EXPECT_EQ(valueOf(s, 1, 0, 2), 0.0f);
    EXPECT_EQ(fold, 2);
}

// ---- sizing ----------------------------------------------------------------

TEST(GeometryStackSizing, Table)
{
    // The inputs come first, in the order geometry_stack_sizing takes them, followed by the four
    // expected results. Memory is given in units of 1,000,000 bytes, model and geometry sizes in
    // bytes.
    struct Case {
        int64_t hardware, memoryMB, modelBytes, geometryBytes;
        int32_t wanted;
        int32_t merges, perMerge, total, desired;
    };
    // Memory for 3 merges: 5 * 3 * (geometry + 100) bytes.
    const int64_t threeMerges = (3 * 5 * 1000100) / 1000000 + 1;
    // In the second row, threeMerges is 15,001,500 / 1,000,000 + 1 = 16 MB, and 16,000,000 /
    // 5,000,500 leaves room for 3 merges. Four wanted threads over 3 merges round up to 2 per
    // merge, 6 in total. In the fifth row the 100 wanted are first cut to the 8 hardware threads,
    // then 8 over 6 merges again gives 2 each, 12 in total.
    const Case cases[] = {
        {8, 64000, 1000, 1000, 4, 6, 1, 6, 4},             // 6 merges: one thread each
        {8, threeMerges, 1000, 1000000, 4, 3, 2, 6, 4},    // 3 merges, 2 per merge
        {16, threeMerges, 1000, 1000000, 7, 3, 3, 9, 7},   // the total may exceed the wish
        {2, 64000, 1000, 5000000000, 1, 2, 1, 2, 2},       // leThreads 1 is read as 2
        {8, 64000, 1000, 1000, 100, 6, 2, 12, 8},          // at most 6 merges, hardware cap
        {8, 1, int64_t(1) << 40, 1000, 8, 1, 1, 1, 1},     // huge model: one thread
        {0, 64000, 0, 0, 4, 6, 1, 6, 1},                   // no threads reported, empty model
        {32, 4096, 1000, 1000, 32, 6, 6, 36, 32},          // above 2147 MB: no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware << " threads " << c.memoryMB << " MB " << c.wanted);
        const GeometryStackSizing z =
            geometry_stack_sizing(c.hardware, c.memoryMB, c.modelBytes, c.geometryBytes, c.wanted);
        EXPECT_EQ(z.num_merges, c.merges);
        EXPECT_EQ(z.num_threads_per_merge, c.perMerge);
        EXPECT_EQ(z.total_threads, c.total);
        EXPECT_EQ(z.num_desired_threads, c.desired);
        // This also holds for the row whose model has 0 bytes: the reported model size does not
        // drop below 1.
        EXPECT_GE(z.mem_model, 1);
    }
    // 4096 times 1,000,000 is 4,096,000,000, beyond the 2,147,483,647 a 32-bit integer can hold,
    // so both sides need 64-bit arithmetic.
    EXPECT_EQ(geometry_stack_sizing(8, 4096, 1, 1, 4).mem_system, int64_t(4096) * 1000000);
}

TEST(GeometryStackSizing, RowsPerBlockAndSampleCount)
{
    // Rows are divided by 1000 and rounded up, with a minimum of 1: 1000 rows give 1, 1001 give 2,
    // 2002 give 3, and an empty table still gives 1.
    const std::pair<int32_t, int32_t> blocks[] = {{0, 1}, {1000, 1}, {1001, 2}, {2000, 2}, {2002, 3}, {1000000, 1000}};
    for (const auto& [rows, k] : blocks) EXPECT_EQ(geometry_stack_rows_per_block(rows), k) << rows;
    struct T {
        float minTime, maxTime, digi;
        int32_t count;
    };
    // The span is divided by the interval, the fraction is dropped, and one is added for the
    // sample at the start. The third row has 399.96 / 4 = 99.99, which becomes 99 + 1 = 100;
    // rounding would give 101. A span of zero still has one sample.
    const T times[] = {{0, 0, 4, 1}, {-20, 80, 4, 26}, {0, 99.99f * 4, 4, 100}, {0, 1000, 4, 251}};
    for (const T& t : times) EXPECT_EQ(geometry_stack_sample_count(t.minTime, t.maxTime, t.digi), t.count);
}

// ---- the job on a small survey ---------------------------------------------

class CreateGeometryStacksJob : public testing::Test {
protected:
    // Called from the initialiser of m_root, while the fixture is still being constructed, so it
    // must not read any member.
    DelayTimeSurvey survey() const
    {
        DelayTimeSurvey s;
        s.stations = 12;
        s.shots = 3;
        return s;
    }
    // Runs a new job with the defaults below, where an entry in extra replaces the default of the
    // same key. The job is local, so its info is copied to m_info before it goes; a later run
    // overwrites that copy. Pass printed to get the job's output.
    std::string run(const std::map<std::string, std::string>& extra, std::string* printed = nullptr)
    {
        std::map<std::string, std::string> values = {{"ClassName", "CreateGeometryStacks"},
                                                     {"ModelType", "DelayTime"},
                                                     {"ModelName", m_root.survey().model},
                                                     {"leName", "S"},
                                                     {"leMinTime", "-20"},
                                                     {"leMaxTime", "80"},
                                                     {"leDigi", "4"}};
        for (const auto& [k, v] : extra) values[k] = v;
        CreateGeometryStacks job;
        const std::string result = runSortJob(job, m_root.root(), m_root.survey().merge, values, printed);
        m_info = job.info();
        return result;
    }
    std::string storeFolder() const { return m_root.survey().modelFolder(m_root.root()) + "/GeometryStacks/S"; }

    SurveyRoot m_root{survey()};
    std::map<std::string, std::string> m_info;
};

// Returns -1 for a file that does not exist, which keeps it apart from an existing empty file of
// size 0.
int64_t fileSize(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.exists() ? f.size() : -1;
}

TEST_F(CreateGeometryStacksJob, WritesTheStore)
{
    ASSERT_EQ(run({}), "Success");
    EXPECT_EQ(m_info["JobName"], "Shot/Station Stacks");
    EXPECT_EQ(m_info["ModelName"], m_root.survey().model);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(storeFolder() + "/description"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value_get("Version", ""), "2000");
    EXPECT_EQ(d->value_get("Digi", ""), "4.000000");
    EXPECT_EQ(d->value_get("MinTime", ""), "-20.000000");
    EXPECT_EQ(d->value_get("SampleCount", ""), "26");
    EXPECT_EQ(d->value_get("BranchCount", ""), "1");

    const std::string branch = storeFolder() + "/Branch_1";
    TableFileManager stationFiles(VelmoraAppData::root_path_of(branch + "/StationTable"), "Station");
    TableFileManager shotFiles(VelmoraAppData::root_path_of(branch + "/ShotTable"), "Shot");
    auto stations = stationFiles.table_load();
    auto shots = shotFiles.table_load();
    // A fatal assertion, because the lines below dereference both tables.
    ASSERT_TRUE(stations && shots);
    ASSERT_EQ(stations->row_count(), m_root.survey().stationCount());
    ASSERT_EQ(shots->row_count(), m_root.survey().shotCount());
    for (const char* c : {"StationID", "Pick_Stack", "Pick_CrossCorr", "Pick_NearestTime", "Pick_Threshhold",
                          "StackFold"})
        EXPECT_GE(stations->column_index(c, -1), 0) << c;
    EXPECT_GE(shots->column_index("ShotID", -1), 0);
    // A record is 12 bytes plus 26 two-byte samples, 64 bytes in all. Multiplied by the row count
    // it must match the file length exactly, so a skipped row or one written twice shows up.
    const int64_t record = 12 + 2 * 26;
    EXPECT_EQ(fileSize(branch + "/station.stacks"), record * stations->row_count());
    EXPECT_EQ(fileSize(branch + "/shot.stacks"), record * shots->row_count());

    // Every stacked trace adds one to its shot's and its station's fold.
    const auto foldSum = [](const std::shared_ptr<Table>& t) {
        const int32_t c = t->column_index("StackFold", -1);
        int64_t sum = 0;
        for (int64_t r = 0; r < t->row_count(); ++r) sum += t->column_at(c)->getInt64(static_cast<uint64_t>(r));
        return sum;
    };
    // Without this check, two stores that stacked nothing would pass the equality below with 0 on
    // both sides.
    EXPECT_GT(foldSum(stations), 0);
    EXPECT_EQ(foldSum(stations), foldSum(shots));

    // The picking window's store opens it.
    {
        GeometryStackManager opened(VelmoraAppData::root_path_of(storeFolder()), std::make_shared<Program_Merge>(m_root.survey().merge,
                                                                                  VelmoraAppData::data_root(m_root.root()), false, -9999));
        EXPECT_TRUE(opened.valid());
        EXPECT_EQ(opened.branch_count(), 1);
    }

    // A second run under the same name replaces the records, never extends.
    ASSERT_EQ(run({}), "Success");
    EXPECT_EQ(fileSize(branch + "/station.stacks"), record * stations->row_count());
}

// A store an earlier run left is opened through its kind before it is
// written over: a branch table's column list damaged in any way refuses the
// run, naming the file, and the store stays as it was.
TEST_F(CreateGeometryStacksJob, AnEarlierStoreWithADamagedBranchTableIsRefusedNamingIt)
{
    const std::string list = storeFolder() + "/Branch_1/StationTable/columns.bin";
    const QString file = QString::fromStdString(list);
    // Declared outside the loop so that the target of the link case still exists while the refused
    // run looks at it.
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    const std::string moved = outside.path().toStdString() + "/columns.bin";
    // damage changes the column list of a finished store and returns whether that worked. why is a
    // piece of the text the refused run must print, so a refusal for some other reason does not
    // pass.
    struct Case {
        const char* what;
        std::function<bool()> damage;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"cut short", [&] { return QFile(file).resize(10); }, "holds no column list"},
        {"zero-filled",
         [&] {
             QFile f(file);
             // The size has to be read before the file is opened: WriteOnly truncates it, and
             // size() would then be 0, turning the zero-filled case into an empty file.
             const qint64 size = f.size();
             return f.open(QIODevice::WriteOnly) && f.write(QByteArray(static_cast<int>(size), '\0')) == size;
         },
         "holds no column list"},
        {"a folder", [&] { return QFile::remove(file) && QDir().mkdir(file); }, "is a folder"},
        {"missing beside its columns", [&] { return QFile::remove(file); }, "StationTable/fulltable.bin is stored without"},
        {"a link out of the data root",
         [&] { return QFile::rename(file, QString::fromStdString(moved)) && QFile::link(QString::fromStdString(moved), file); },
         "link out of the data root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store damaged by the previous case has to go first, since the run that prepares this
        // case would otherwise be refused too.
        QDir(QString::fromStdString(storeFolder())).removeRecursively();
        // QFile::rename does not overwrite an existing file, so nothing may be left at the target
        // of the link case.
        QFile::remove(QString::fromStdString(moved));
        ASSERT_EQ(run({}), "Success");
        ASSERT_TRUE(c.damage());
        // Taken after the damage and before the second run, so that any difference found later
        // comes from the refused run alone.
        const auto before = folderStates(storeFolder());
        std::string printed;
        EXPECT_EQ(run({}, &printed), "Failed");
        EXPECT_NE(printed.find("Branch_1"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.why), std::string::npos) << printed;
        EXPECT_EQ(folderStates(storeFolder()), before);
    }
}

TEST_F(CreateGeometryStacksJob, RefusesWhatItCannotStack)
{
    const std::map<std::string, std::string> bad[] = {
        {{"ModelType", "Elastic"}},
        {{"ModelName", "NoSuchModel"}},
        {{"leName", "../S"}},
        {{"ModelName", "a/b"}},
    };
    for (const auto& extra : bad) {
        // Each entry holds a single option, so its value is enough to tell the cases apart in a
        // failure.
        SCOPED_TRACE(extra.begin()->second);
        EXPECT_EQ(run(extra), "Failed");
        // No successful run comes before these in the fixture's own root, so the store folder can
        // exist only if a refused run made it.
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(storeFolder())));
    }
}

}  // namespace
}  // namespace Tarnwick::Test

namespace Tarnwick::Test {
namespace {

TEST(ShotStationStackSizing, Table)
{
    // Inputs first, then the expected results. In the rows below, threads equals merges times
    // perMerge.
    struct Case {
        int64_t hardware, memoryMB, modelBytes;
        bool delayTime;
        int32_t wanted;
        int32_t threads, merges, perMerge, modelCount;
        int64_t modelMB, maxModels;
    };
    // The third row wants 6 threads, which 4 merges share as 2 each, giving 8. For the
    // 3,000,000,000-byte model the size in MB is 3000 + 1 = 3001, and 64000 / 3001 leaves room for
    // 21 copies. The added 1 also keeps the divisor above zero for models smaller than a megabyte,
    // which count as 1 MB.
    const Case cases[] = {
        {16, 64000, 1000, true, 1, 2, 2, 1, 6, 1, 64000},               // leThreads 1: 2 threads on 2 merges
        {16, 64000, 1000, true, 32, 16, 4, 4, 6, 1, 64000},             // 16 threads on 4 merges; at most 6 DT copies
        {16, 64000, 1000, false, 6, 8, 4, 2, 8, 1, 64000},              // 6 wanted: 8 workers
        {16, 64000, 3000000000, false, 32, 16, 4, 4, 5, 3001, 21},      // 3000 MB VNS model
        {16, 64000, 3000000000, false, 4, 4, 4, 1, 4, 3001, 21},        // copies at most one per thread
        {0, 0, 0, false, 4, 2, 2, 1, 2, 1, 0},                          // nothing reported: still 2 copies
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware << " threads, wanted " << c.wanted << ", model " << c.modelBytes);
        const ShotStationStackSizing z =
            shot_station_stack_sizing(c.hardware, c.memoryMB, c.modelBytes, c.delayTime, c.wanted);
        EXPECT_EQ(z.num_threads, c.threads);
        EXPECT_EQ(z.num_merges, c.merges);
        EXPECT_EQ(z.num_threads_per_merge, c.perMerge);
        EXPECT_EQ(z.model_count, c.modelCount);
        EXPECT_EQ(z.model_memory_mb, c.modelMB);
        EXPECT_EQ(z.max_models, c.maxModels);
    }
}

class CreateShotStationStackJob : public testing::Test {
protected:
    std::string run(const std::map<std::string, std::string>& extra)
    {
        std::map<std::string, std::string> values = {{"ClassName", "CreateShotStationStack"},
                                                     {"ModelType", "DelayTime"},
                                                     {"ModelName", m_root.survey().model},
                                                     {"leName", "S"},
                                                     {"leThreads", "4"},
                                                     {"leMinTime", "-20"},
                                                     {"leMaxTime", "80"},
                                                     {"leDigi", "4"}};
        for (const auto& [k, v] : extra) values[k] = v;
        CreateShotStationStack job;
        // The merge is a separate argument of runSortJob, so a Merge_Name among the options has to
        // be picked out and passed here; otherwise the survey's own merge is used.
        const std::string result = runSortJob(job, m_root.root(), values.count("Merge_Name") ? values["Merge_Name"]
                                                                                           : m_root.survey().merge,
                                              values, &m_printed);
        m_info = job.info();
        return result;
    }
    std::string storeFolder() const { return m_root.survey().modelFolder(m_root.root()) + "/ShotStationStacks/S"; }

    // The lambda is called on the spot, which allows the survey's fields to be set before
    // SurveyRoot receives it.
    SurveyRoot m_root{[] {
        DelayTimeSurvey s;
        s.stations = 12;
        s.shots = 3;
        return s;
    }()};
    std::map<std::string, std::string> m_info;
    std::string m_printed;
};

TEST_F(CreateShotStationStackJob, MergesWorkerStoresIntoOneSavedStore)
{
    ASSERT_EQ(run({}), "Success");
    EXPECT_NE(m_printed.find("CreateShotStationStack::run() after status_SetMap"), std::string::npos);
    auto merge = std::make_shared<Program_Merge>(m_root.survey().merge, VelmoraAppData::data_root(m_root.root()), false, -9999);
    // Opened from the folder with a merge object of its own, so the checks below see what was
    // saved and not what the job held in memory.
    ShotStationStackManagerV2 store(VelmoraAppData::root_path_of(storeFolder()), merge);
    ASSERT_TRUE(store.valid());
    EXPECT_EQ(store.branch_count(), 1);
    EXPECT_EQ(store.sample_count(), 26);  // (80 + 20) / 4 + 0.5, truncated, + 1
    auto shots = store.shot_table(1);
    auto stations = store.station_table(1);
    ASSERT_TRUE(shots && stations && store.shot_stacks(1) && store.station_stacks(1));
    // "stacks.data": the shot array record (magic, rows, samples, values),
    // then the station array.
    auto bytes = VelmoraFileSystem::instance().buffer_read_file(
        VelmoraAppData::root_path_of(storeFolder() + "/Branch_1/stacks.data"));
    // Three 32-bit integers are read below, which takes 12 bytes; a shorter file stops the test
    // here.
    ASSERT_TRUE(bytes && bytes->length() >= 12);
    bytes->m_position = 0;
    EXPECT_EQ(bytes->getInt32(), 5436658);
    EXPECT_EQ(bytes->getInt32(), shots->row_count());
    EXPECT_EQ(bytes->getInt32(), 26);
    const auto foldSum = [](const std::shared_ptr<Table>& t) {
        const int32_t c = t->column_index("StackFold", -1);
        int64_t sum = 0;
        for (int64_t r = 0; r < t->row_count(); ++r) sum += t->column_at(c)->getInt64(static_cast<uint64_t>(r));
        return sum;
    };
    // Every shot gather was taken by one worker of one of the merges; the
    // merged folds count each stacked trace once on each side, and agree
    // with the geometry job's folds.
    EXPECT_GT(foldSum(shots), 0);
    EXPECT_EQ(foldSum(shots), foldSum(stations));
    // This job gets no time window, so its sample count may differ from the other store's. That
    // does not matter, as just the folds are compared.
    CreateGeometryStacks geometryJob;
    std::map<std::string, std::string> g = {{"ModelType", "DelayTime"}, {"ModelName", m_root.survey().model},
                                            {"leName", "G"}};
    ASSERT_EQ(runSortJob(geometryJob, m_root.root(), m_root.survey().merge, g), "Success");
    TableFileManager files(VelmoraAppData::root_path_of(m_root.survey().modelFolder(m_root.root()) + "/GeometryStacks/G/Branch_1/ShotTable"), "Shot");
    auto geometryShots = files.table_load();
    ASSERT_TRUE(geometryShots);
    // The loop below uses one row number for both tables, so their lengths must agree first.
    ASSERT_EQ(geometryShots->row_count(), shots->row_count());
    const int32_t a = shots->column_index("StackFold", -1), b = geometryShots->column_index("StackFold", -1);
    // Comparing row by row catches a trace credited to the wrong shot, which leaves the total
    // unchanged.
    for (int64_t r = 0; r < shots->row_count(); ++r)
        EXPECT_EQ(shots->column_at(a)->getInt64(static_cast<uint64_t>(r)),
                  geometryShots->column_at(b)->getInt64(static_cast<uint64_t>(r)))
            << r;
}

// Workers that cannot start run their loops on the job's own thread: the
// work list hands every gather out once all the same, and every trace in the
// refractor's offset window is stacked.
TEST_F(CreateShotStationStackJob, WorkersThatCannotStartStackOnTheJobsThread)
{
    // Throws the same kind of error that std::thread raises when the system cannot start a thread,
    // so the job goes through its handling for that case.
    flow_thread_starter_set([](size_t, std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    Reports reports;
    const std::string result = run({});
    // The starter is global and has to be put back before the first fatal assertion. ASSERT_EQ
    // returns from the test on failure, and the throwing starter would then stay in place for
    // later tests in this process.
    flow_thread_starter_set(nullptr);
    ASSERT_EQ(result, "Success");
    // Shows that the throwing starter was really reached; the fold sum alone would also be right
    // with ordinary threads.
    EXPECT_TRUE(reports.any("Cannot start worker thread"));
    auto merge = std::make_shared<Program_Merge>(m_root.survey().merge, VelmoraAppData::data_root(m_root.root()), false, -9999);
    ShotStationStackManagerV2 store(VelmoraAppData::root_path_of(storeFolder()), merge);
    auto t = store.shot_table(1);
    ASSERT_TRUE(t);
    const int32_t c = t->column_index("StackFold", -1);
    int64_t sum = 0;
    for (int64_t r = 0; r < t->row_count(); ++r) sum += t->column_at(c)->getInt64(r);
    // An exact count works in both directions: a gather left out makes the sum too small, and one
    // handed out twice makes it too large.
    EXPECT_EQ(sum, m_root.survey().refractedPickCount());
}

TEST_F(CreateShotStationStackJob, FailsWithoutMergeOrModel)
{
    EXPECT_EQ(run({{"Merge_Name", "Missing"}}), "Failed");
    EXPECT_EQ(run({{"ModelType", "Unknown"}}), "Failed");
    EXPECT_EQ(run({{"leName", ".."}}), "Failed");
    EXPECT_EQ(run({{"ModelName", "NoSuchModel"}}), "Failed");
    // One check at the end covers the four runs, because they share a root in which no run has
    // succeeded.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(storeFolder())));
}

}  // namespace
}  // namespace Tarnwick::Test
