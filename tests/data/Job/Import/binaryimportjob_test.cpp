/*
 * Tests an import that turns an exchange folder (shot.dat, rec.dat, pick.dat) into a dataset and a
 * merge under a data root. The fixture writes the exchange files, `record` builds the job's
 * settings, `run` launches the job, and the test then reads back its comments, its messages and
 * what lies on disk. Tests that would kill the process or mount a disk run as the
 * `BinaryImportChild` tests: the parent starts its own program again through `runSelf` and passes
 * the settings in BIJ_ environment variables. These child tests skip themselves unless `isChild()`
 * holds. Since the job refuses a merge name that exists, tests that import more than once into one
 * root give each successful import its own name.
 */
#include "data/Job/Import/binaryimportjob.h"

#include "data/Job/Import/importbinary_tc.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

using Pick = std::tuple<int32_t, int32_t, float>;

// Each test gets its own temporary folder with a data root and an exchange folder side by side, so
// what one test imports cannot block a name in another.
class BinaryImportTest : public ::testing::Test {
protected:
    // Tests that loop over damaged inputs call this again by hand to get whole geometry files
    // back. It rewrites shot.dat and rec.dat but neither writes pick.dat nor empties the data
    // root, so a merge made earlier in the test stays.
    void SetUp() override
    {
        m_root = m_dir.path().toStdString() + "/Root";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        // The job fails for a data root that was not registered, even if the folder exists, as
        // `RefusedRecordsCreateNothingAndFail` checks.
        registerRoot(m_root);
        m_input = m_dir.path().toStdString() + "/exchange";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_input)));
        // Shots 1 and 2 at (1000, 2000) and (1100, 2000), shot 2 killed;
        // stations 10 .. 12 100 m apart from (1000, 2300), station 12 killed.
        writeGeometry("shot.dat", "Shot", {{1, 1000.0, 2000.0}, {2, 1100.0, 2000.0}}, {2});
        writeGeometry("rec.dat", "Station", {{10, 1000.0, 2300.0}, {11, 1100.0, 2300.0}, {12, 1200.0, 2300.0}}, {12});
    }
    // `count` picks over the two shots and three stations.
    void writeManyPicks(int count)
    {
        std::vector<Pick> picks;
        picks.reserve(static_cast<size_t>(count));
        // The remainders by 2 and 3 run through the six shot and station pairs and repeat every
        // six picks; i = 7 gives shot 2, station 11 and 8.0. Times run from 1 to 500, so no pick
        // is 0 and each one names a known point.
        for (int i = 0; i < count; ++i) picks.emplace_back(1 + i % 2, 10 + i % 3, 1.0f + static_cast<float>(i % 500));
        writePicks(picks);
    }
    // Writes one row per point, in the order given, and replaces the file. The ID is written as
    // the point number too, which lets a test find a point again in the merge, where IDs are new.
    // IDs are not checked for repeats, and a test uses that to write a damaged file.
    void writeGeometry(const std::string& file, const std::string& kind,
                       const std::vector<std::tuple<int32_t, double, double>>& points,
                       const std::vector<int32_t>& killed = {})
    {
        ImportBinary_TC tc(kind);
        Table& t = *tc.m_table;
        for (const auto& [id, e, n] : points) {
            const auto row = static_cast<uint64_t>(t.addRow());
            t.putInt32(row, tc.m_colID, id);
            t.putInt32(row, tc.m_colLine, 1);
            t.putInt32(row, tc.m_colPoint, id);
            t.putInt32(row, tc.m_colIndex, 1);
            t.putDouble(row, tc.m_colEasting, e);
            t.putDouble(row, tc.m_colNorthing, n);
            t.putInt32(row, tc.m_colKilled, std::count(killed.begin(), killed.end(), id) > 0 ? 1 : 0);
        }
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(m_input + "/" + file), tc.toBuffer(), true));
    }
    void writePicks(const std::vector<Pick>& picks)
    {
        // A record is two 32-bit integers and a 32-bit float, 12 bytes. The 4 bytes on top keep
        // the size asked for above zero when there are no picks.
        auto b = std::make_shared<Buffer>(12 * picks.size() + 4);
        for (const auto& [shot, station, pick] : picks) {
            b->putInt32(shot);
            b->putInt32(station);
            b->putFloat(pick);
        }
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(m_input + "/pick.dat"), b, true));
    }
    // Settings of a valid import named "Line" with a cell size of 50. `values` is applied last, so
    // a test passes just the fields it changes or adds, such as "leDec", which is not set here;
    // without it the job reports a decimation of every 1.
    std::shared_ptr<DataStore> record(const std::map<std::string, std::string>& values = {})
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("fsbin", m_input);
        r->value_set("leSize", "50");
        r->value_set("leMergeName", "Line");
        r->value_set("cmbVelmoraData", m_root);
        for (const auto& [k, v] : values) r->value_set(k, v);
        return r;
    }
    // Launches the job and holds back what it prints, so that the test's own output stays
    // readable. The job is the caller's, because its result, comments and folder are read from it
    // afterwards. Googletest allows one capture of stdout at a time, so no capture may be open
    // when this is called.
    std::string run(BinaryImportJob& job, const std::shared_ptr<DataStore>& r)
    {
        testing::internal::CaptureStdout();
        job.launch(r);
        return testing::internal::GetCapturedStdout();
    }
    // Dataset folders are named "binary_import_" and the merge's name; callers pass that full
    // name.
    std::string dataset(const std::string& name) const { return m_root + "/Datasets/Velmora_Picks/" + name; }

    // Deletes the folder with everything in it when the test ends, so it must outlive the child
    // processes that work inside it.
    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_input;
};

// Reads a cell by the row's ID, not its position. The ID map is prepared before `getRow` uses it.
// Counts such as Fold are read as doubles too, which hold such small whole numbers exactly.
double cell(Table& t, int64_t id, const std::string& column)
{
    t.prepMapID();
    return t.getDouble(static_cast<uint64_t>(t.getRow(id)), t.column_index(column, -1));
}

}  // namespace

// Four traces of known shots and stations (one pick 0), one pick of an
// unknown station: the dataset folder, its tables and record, the merge (the
// points killed in the exchange files killed in it too) and its
// announcement. A second import of the name is refused before it makes
// anything, since the merge exists already.
TEST_F(BinaryImportTest, PicksBecomeADatasetAndAnAnnouncedMerge)
{
    // Shot 2 and station 12 are killed, yet their picks still become traces: a kill is carried
    // over as a flag and drops nothing. Just the pick of station 99 goes, which leaves 4 kept, and
    // 3 of them picked since one is 0.
    writePicks({{1, 10, 5.0f}, {1, 11, 0.0f}, {1, 99, 3.0f}, {2, 10, 7.0f}, {2, 12, 9.0f}});
    MessageLog log;
    BinaryImportJob job;
    run(job, record());
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.comments(),
              (std::vector<std::string>{"BinaryImportJob: 1 of the 5 picks name no shot or station of the geometry "
                                        "and were left out",
                                        "BinaryImportJob: " + m_input + "/pick.dat: 5 picks read, 4 kept (3 of them "
                                        "picked); left out: 1 naming no shot or station of the geometry, 0 by the "
                                        "decimation (every 1)"}));
    // The job monitor's row names the merge the import made.
    const auto updates = log.sentSoFarByPid(QCoreApplication::applicationPid());
    // Stops the test here if nothing was sent, because `back()` on an empty list is undefined.
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back()->tree_get("JobData")->value_get("Merge_Name", ""), "Line");
    const std::string folder = dataset("binary_import_Line");
    EXPECT_EQ(job.m_datasetFolder.text(), folder);
    for (const char* entry : {"shot.csv", "station.csv", "shot.bin", "station.bin", "coverage.buffer", "information"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/" + entry))) << entry;
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(folder + "/DiskTable")));
    EXPECT_EQ(fs().buffer_read_file(VelmoraAppData::root_path_of(folder + "/coverage.buffer"))->getInt32At(0),
              93946622);

    auto info = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/information"));
    EXPECT_EQ(info->value_get("DatasetMethod", ""), "DatasetMethod_KRV");
    EXPECT_EQ(info->value_get_int64("TraceCount", -1), 4);
    EXPECT_EQ(info->value_get("Order", ""), "Shot");
    EXPECT_EQ(info->value_get_int("HasSeismic", -1), 0);
    EXPECT_TRUE(info->buffer_exists("ConvexHull"));

    auto stations = fs().table_read(VelmoraAppData::root_path_of(folder + "/station.bin"));
    auto shots = fs().table_read(VelmoraAppData::root_path_of(folder + "/shot.bin"));
    // Station 10 is hit by shots 1 and 2, both with a time. Shot 1 lies 300 m due south of it;
    // shot 2 lies 100 m further east, so its offset is the hypotenuse of 100 and 300, about 316.2
    // m.
    EXPECT_EQ(cell(*stations, 10, "Fold"), 2);
    EXPECT_EQ(cell(*stations, 10, "PickCount"), 2);
    EXPECT_DOUBLE_EQ(cell(*stations, 10, "MinOffset"), 300.0);
    EXPECT_DOUBLE_EQ(cell(*stations, 10, "MaxOffset"), std::hypot(100.0, 300.0));
    EXPECT_EQ(cell(*stations, 11, "Fold"), 1) << "a pick of 0 is a trace";
    EXPECT_EQ(cell(*stations, 11, "PickCount"), 0);
    // Shot 1 has three picks in the file, but the one to station 99 adds nothing to its fold.
    EXPECT_EQ(cell(*shots, 1, "Fold"), 2);
    EXPECT_EQ(cell(*shots, 2, "PickCount"), 2);

    // Opens the merge by name from the data root, so the checks below see what was saved and not
    // the job's own objects.
    Program_Merge merge("Line", VelmoraAppData::data_root(m_root), false, -9999);
    ASSERT_EQ(merge.connection_count(), 1);
    EXPECT_EQ(merge.connection(0)->trace_count(), 4);
    EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).size(), 1u);
    const std::map<int64_t, double> shotKills = {{1, 0}, {2, 1}}, stationKills = {{10, 0}, {11, 0}, {12, 1}};
    // The merge numbers its points anew: each is found by its point number.
    for (const auto& [table, kills] : {std::pair{merge.shot_table(), shotKills}, {merge.station_table(), stationKills}}) {
        // Comparing whole maps fails on a missing or an extra point number as well as on a wrong
        // flag.
        std::map<int64_t, double> seen;
        for (int64_t r = 0; r < table->row_count(); ++r)
            seen[table->getInt64(static_cast<uint64_t>(r), table->column_index("PointNumber", -1))] =
                table->getDouble(static_cast<uint64_t>(r), table->column_index("Killed", -1));
        EXPECT_EQ(seen, kills) << table->m_name;
    }

    BinaryImportJob again;
    Reports reports;
    run(again, record());
    EXPECT_FALSE(again.m_datasetFolder.valid()) << "refused before a dataset is made";
    EXPECT_EQ(again.info_get("Result"), "Failed");
    EXPECT_EQ(again.comments(),
              std::vector<std::string>{"BinaryImportJob: the merge \"Line\" exists already in " + m_root});
    // The first import already holds the plain dataset name, so this looks for a second dataset
    // under a versioned one.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(dataset("binary_import_v2_Line"))));
    // The log still spans both runs, so a count of 1 means the refused import announced nothing.
    EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).size(), 1u);
}

// An exchange folder that lacks a file, or whose picks name no point of its
// geometry, is nothing to import: the run fails saying why and makes no
// dataset and no merge.
TEST_F(BinaryImportTest, AFolderWithoutASurveyIsNothingToDo)
{
    // `what` labels the case in failures and is also compared in the loop, `change` spoils the
    // exchange folder, and `why` need only occur somewhere in the job's comment.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"no shot.dat", [&] { fs().file_remove(VelmoraAppData::root_path_of(m_input + "/shot.dat")); },
         "no shot.dat (or an empty one)"},
        {"no rec.dat or pick.dat",
         [&] {
             fs().file_remove(VelmoraAppData::root_path_of(m_input + "/rec.dat"));
             fs().file_remove(VelmoraAppData::root_path_of(m_input + "/pick.dat"));
         },
         "no rec.dat, pick.dat (or an empty one)"},
        {"an empty pick.dat", [&] { writePicks({}); }, "no pick.dat (or an empty one)"},
        {"a shot.dat of half a record",
         [&] { VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(m_input + "/shot.dat"), {"90909"})); },
         "no whole record in shot.dat"},
        {"picks of unknown points",
         [&] {
             // One pick has an unknown shot with a known station, the other a known shot with an
             // unknown station: one matching half is not enough.
             writePicks({{7, 10, 1.0f}, {1, 70, 1.0f}});
         },
         "none of the 2 picks of " + m_input + "/pick.dat names a shot and a station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings back the shot.dat or rec.dat that the case before removed or overwrote; otherwise
        // its damage would add to this one's.
        SetUp();
        // The valid pick is written before `change`, which may replace it. The case without
        // rec.dat and pick.dat skips this, and removes the pick.dat that the first case left.
        if (std::string(c.what) != "no rec.dat or pick.dat") writePicks({{1, 10, 5.0f}});
        c.change();
        BinaryImportJob job;
        MessageLog log;
        run(job, record());
        EXPECT_EQ(job.info_get("Result"), "Failed");
        ASSERT_EQ(job.comments().size(), 1u);
        // `rfind` with position 0 matches only at the start, so this tests the prefix of the
        // comment.
        EXPECT_EQ(job.comments()[0].rfind("nothing to do: ", 0), 0u) << job.comments()[0];
        EXPECT_NE(job.comments()[0].find(c.why), std::string::npos) << job.comments()[0];
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(dataset("binary_import_Line"))));
        EXPECT_TRUE(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).empty());
    }
}

// A pick that is no time within a trace (infinite, NaN, past the longest
// trace) and a geometry file that gives one ID twice are damage: the import
// fails naming the record, and makes nothing.
TEST_F(BinaryImportTest, PicksBeyondTheirKindAndRepeatedIDsAreRefusedNamingTheRecord)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The bad pick sits in the middle of three records, so the message must give its number,
    // counted from 1, along with its shot and station.
    const std::string picks = m_input + "/pick.dat is damaged: record 2 of 3 (shot 1, station 11): the pick ";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string why;
    };
    // Builds the change for one bad time. `pick` is captured by value because the inner lambda
    // runs in the loop below, long after this parameter is gone.
    const auto badPick = [&](float pick) { return [&, pick] { writePicks({{1, 10, 5.0f}, {1, 11, pick}, {2, 12, 9.0f}}); }; };
    const std::vector<Case> cases = {
        {"+inf", badPick(inf), picks + "inf is not a time; nothing is imported"},
        {"-inf", badPick(-inf), picks + "-inf is not a time; nothing is imported"},
        {"NaN", badPick(std::nanf("")), picks + "nan is not a time; nothing is imported"},
        {"3e38", badPick(3e38f), picks + "3e+38 lies after the trace's end (20000 ms); nothing is imported"},
        {"1e10", badPick(1e10f), picks + "1e+10 lies after the trace's end (20000 ms); nothing is imported"},
        {"a shot ID twice",
         [&] {
             // Replaces the bad pick of the case before, so the repeated ID is the one thing
             // wrong.
             writePicks({{1, 10, 5.0f}});
             writeGeometry("shot.dat", "Shot", {{1, 1000.0, 2000.0}, {2, 1100.0, 2000.0}, {1, 1200.0, 2000.0}});
         },
         m_input + "/shot.dat is damaged: record 3 of 3 repeats the ShotID 1 of record 1: an ID names one point; "
                   "nothing is imported"},
        {"a station ID twice",
         [&] {
             writePicks({{1, 10, 5.0f}});
             writeGeometry("rec.dat", "Station", {{10, 1000.0, 2300.0}, {10, 1100.0, 2300.0}});
         },
         m_input + "/rec.dat is damaged: record 2 of 2 repeats the StationID 10 of record 1: an ID names one point; "
                   "nothing is imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.change();
        BinaryImportJob job;
        Reports reports;
        MessageLog log;
        run(job, record());
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_EQ(job.comments(), std::vector<std::string>{"BinaryImportJob: " + c.why});
        // The same sentence must be reported exactly once as well as kept as the job's comment.
        EXPECT_EQ(reports.messages(), std::vector<std::string>{"BinaryImportJob: " + c.why});
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(dataset("binary_import_Line"))));
        EXPECT_TRUE(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).empty());
    }
    // Picks at 0 (kept, counted as no pick as the exchange counts them),
    // below it (no pick) and at the longest trace's end (a pick).
    SetUp();
    // rec.dat still repeats station 10 from the last case, hence the `SetUp` before this. The
    // limit is inclusive: 20000 ms counts as a pick. The other two are kept as traces without a
    // pick, giving 3 kept and 1 picked. The name "Line" is still free, as the failed cases made no
    // merge.
    writePicks({{1, 10, 0.0f}, {1, 11, -3.0f}, {2, 12, 20000.0f}});
    BinaryImportJob job;
    run(job, record());
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.comments().back(), "BinaryImportJob: " + m_input + "/pick.dat: 3 picks read, 3 kept (1 of them "
                                     "picked); left out: 0 naming no shot or station of the geometry, 0 by the "
                                     "decimation (every 1)");
}

// The unit follows the cell size; records are numbered over the whole file
// for the decimation, unknown IDs included, and the summary counts those
// the decimation left out.
TEST_F(BinaryImportTest, UnitsAndDecimation)
{
    // Seven records, the first of an unknown station. Counted from 0, every 3 takes records 0, 3
    // and 6; record 0 names no known point, so 2 traces remain. Every 2 takes 0, 2, 4 and 6, which
    // leaves 3.
    writePicks({{1, 99, 1.0f}, {1, 10, 1.0f}, {1, 11, 1.0f}, {1, 12, 1.0f}, {2, 10, 1.0f}, {2, 11, 1.0f}, {2, 12, 1.0f}});
    struct Case {
        std::string size, dec, units;
        double water;
        int64_t traces;
    };
    const std::vector<Case> cases = {
        {"50", "1", "Meters", 1500.0, 6},
        {"66", "3", "Feet", 5000.0, 2},
        {"10", "2", "Meters", 1500.0, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The cases share one data root, and an import into an existing merge name is refused.
        const std::string merge = "Units" + std::to_string(++n);
        BinaryImportJob job;
        run(job, record({{"leSize", c.size}, {"leDec", c.dec}, {"leMergeName", merge}}));
        auto info =
            fs().dataStore_read(VelmoraAppData::root_path_of(dataset("binary_import_" + merge) + "/information"));
        EXPECT_EQ(info->value_get("Units", ""), c.units);
        EXPECT_DOUBLE_EQ(info->value_get_double("WaterVelocity", 0.0), c.water);
        EXPECT_EQ(info->value_get_int64("TraceCount", -1), c.traces);
        // The three counts add up to the seven records: with every 3, 2 are kept, 1 is unknown and
        // 4 fall to the decimation. The unknown record is counted as unknown whatever the
        // decimation.
        EXPECT_NE(job.comments().back().find("left out: 1 naming no shot or station of the geometry, " +
                                             std::to_string(6 - c.traces) + " by the decimation (every " + c.dec + ")"),
                  std::string::npos)
            << job.comments().back();
    }
}

// The summed coverage does not depend on how many workers added the rays.
TEST_F(BinaryImportTest, TheCoverageIsTheSameForAnyWorkerCount)
{
    std::vector<Pick> picks;
    // Forty picks over six pairs, so the same ray is added several times and the workers' sums
    // overlap in the same cells.
    for (int i = 0; i < 40; ++i) picks.emplace_back(1 + i % 2, 10 + i % 3, 1.0f + i);
    writePicks(picks);
    std::vector<std::vector<uint8_t>> files;
    for (unsigned hardware : {0u, 7u, 64u}) {
        BinaryImportJob job;
        // Must be set before the launch. It replaces the machine's thread count, so the test does
        // the same on any machine.
        job.m_hardwareThreads = hardware;
        run(job, record({{"leMergeName", "Cover" + std::to_string(hardware)}}));
        auto b = fs().buffer_read_file(job.m_datasetFolder.child("coverage.buffer"));
        // Copies the bytes out, since the buffer goes away at the end of each turn.
        files.emplace_back(b->data(), b->data() + b->length());
    }
    // Guards the comparisons below, which would also hold for three files that are empty.
    EXPECT_GT(files[0].size(), 100u);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0], files[2]);
    // The worker count has a fallback of 4 for 0 threads, which is what the standard library
    // reports when the number is unknown. With 15 threads two are left free; with 64 the count
    // stops at 20.
    EXPECT_EQ(BinaryImportJob::coverage_worker_count(0), 4);
    EXPECT_EQ(BinaryImportJob::coverage_worker_count(15), 13);
    EXPECT_EQ(BinaryImportJob::coverage_worker_count(64), 20);
}

// Each case spoils one field of a valid record: an empty name, a name that would climb out of the
// Merges folder, a data root that exists but is not registered, and a missing exchange folder. The
// root is new, so not even the parent folders Datasets and Merges may appear.
TEST_F(BinaryImportTest, RefusedRecordsCreateNothingAndFail)
{
    writePicks({{1, 10, 5.0f}});
    const std::string outside = m_dir.path().toStdString() + "/Unknown";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(outside)));
    const std::vector<std::map<std::string, std::string>> cases = {
        {{"leMergeName", ""}},
        {{"leMergeName", "../Line"}},
        {{"cmbVelmoraData", outside}},
        {{"fsbin", m_input + "/missing"}},
    };
    for (const auto& values : cases) {
        SCOPED_TRACE(values.begin()->first + "=" + values.begin()->second);
        BinaryImportJob job;
        Reports reports;
        run(job, record(values));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Datasets")));
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(outside + "/Datasets")));
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges")));
    }
}

namespace {

// The import of the child tests below, from the environment the parent gave.
std::shared_ptr<DataStore> childRecord(const std::string& root)
{
    // The child tests do not use the fixture, so they cannot call `record`. The parent must set
    // BIJ_INPUT and BIJ_MERGE, as `getenv` gives null for a variable that is not set.
    auto r = std::make_shared<DataStore>();
    r->value_set("fsbin", std::getenv("BIJ_INPUT"));
    r->value_set("leSize", "50");
    r->value_set("leMergeName", std::getenv("BIJ_MERGE"));
    r->value_set("cmbVelmoraData", root);
    return r;
}

std::vector<std::string> listed(const std::string& folder)
{
    std::vector<std::string> names;
    fs().dir_list(VelmoraAppData::root_path_of(folder), names);
    return names;
}

// Unlike `listed`, this is used where hidden entries must show up too, to prove that nothing was
// left behind.
std::vector<std::string> allEntries(const std::string& folder)
{
    std::vector<std::string> names;
    fs().dir_entries(VelmoraAppData::root_path_of(folder), names);
    return names;
}

}  // namespace

// Imports and is killed after BIJ_KILL_US microseconds, or at its end.
TEST(BinaryImportChild, IsKilled)
{
    // In a normal run this must skip, or it would kill the whole test program.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = std::getenv("BIJ_ROOT");
    registerRoot(root);
    // Negative: killed only once the job has ended, however long it takes.
    const long long us = std::atoll(std::getenv("BIJ_KILL_US"));
    // The timer starts before the job is made, so a short delay can strike before any work is
    // done. SIGKILL ends the whole process whichever thread raises it, and no destructor or
    // cleanup runs. The thread is detached because nothing will join it. If the job is quicker
    // than the timer, the last line kills instead, so the parent sees a killed child either way.
    if (us >= 0)
        std::thread([after = std::chrono::microseconds(us)] {
            std::this_thread::sleep_for(after);
            ::raise(SIGKILL);
        }).detach();
    BinaryImportJob job;
    job.launch(childRecord(root));
    ::raise(SIGKILL);
}

// Kills at moments from the start to the end of an import of 100,000
// picks: a merge is listed only whole, and what a killed import left never
// blocks its name and is gone after the next import.
TEST_F(BinaryImportTest, AKilledImportLeavesNoMergeThatIsListedOrBlocksItsName)
{
    constexpr int kPicks = 100000;
    writeManyPicks(kPicks);
    // Where in the import a given delay strikes depends on the machine, hence the spread. The last
    // entry, -1, is killed once the job has ended, which makes sure there is a finished merge to
    // check.
    const std::vector<int> killAfterUs = {0, 300, 1000, 3000, 6000, 10000, 20000, 40000, 80000, 160000, -1};
    std::vector<std::string> names;
    for (size_t i = 0; i < killAfterUs.size(); ++i) {
        const std::string name = "K" + std::to_string(i);
        names.push_back(name);
        SCOPED_TRACE(name + (killAfterUs[i] < 0 ? std::string(" killed at its end")
                                                : " killed after " + std::to_string(killAfterUs[i]) + " us"));
        const auto child = runSelf("BinaryImportChild.IsKilled",
                                   {"BIJ_ROOT=" + m_root, "BIJ_INPUT=" + m_input, "BIJ_MERGE=" + name,
                                    "BIJ_KILL_US=" + std::to_string(killAfterUs[i])});
        // Here a crash is the expected end; a child that exits by itself did not run the import as
        // planned.
        ASSERT_TRUE(child.crashed) << child.output;
        if (killAfterUs[i] < 0)
            EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/" + name)))
                << "the import killed at its end left its merge";
        // Looks at the merges of earlier turns too, so an import that harms a finished merge while
        // clearing away leftovers is noticed.
        for (const std::string& merge : listed(m_root + "/Merges")) {
            SCOPED_TRACE(merge);
            EXPECT_TRUE(
                fs().file_exists(VelmoraAppData::root_path_of(m_root + "/Merges/" + merge + "/Description.file")));
            Program_Merge opened(merge, VelmoraAppData::data_root(m_root), false, -9999);
            ASSERT_EQ(opened.connection_count(), 1);
            EXPECT_EQ(opened.connection(0)->trace_count(), kPicks);
            EXPECT_EQ(opened.shot_table()->row_count(), 2);
        }
    }

    // What the killed imports left, for a failure's message.
    std::string left;
    // Gathered before the imports below, which are expected to clear these leftovers away.
    for (const std::string& folder : allEntries(m_root + "/Datasets/Velmora_Picks")) {
        left += "\n" + folder + ":";
        for (const std::string& entry : allEntries(m_root + "/Datasets/Velmora_Picks/" + folder)) left += " " + entry;
    }
    SCOPED_TRACE("left by the killed imports:" + left);

    // Every name that did not become a merge is free; once imported again,
    // only whole merges and their datasets are left, nothing hidden.
    Reports reports;
    for (const std::string& name : names) {
        // A merge that exists would make the import fail, so it is passed over. A half-made folder
        // under its final name would be passed over as well, but then fails when each merge is
        // opened at the end.
        if (fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/" + name))) continue;
        BinaryImportJob job;
        run(job, record({{"leMergeName", name}}));
        EXPECT_EQ(job.info_get("Result"), "Success") << name;
        // The summary's count only: nothing left out, nothing else said.
        const std::string tally = "BinaryImportJob: " + m_input + "/pick.dat: 100,000 picks read, 100,000 kept";
        for (const std::string& comment : job.comments())
            if (comment.rfind(tally, 0) != 0) ADD_FAILURE() << name << ": " << comment;
    }
    // Takes a copy, so the callers' lists keep their order. The names need sorting too: as text,
    // K10 comes before K2.
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(allEntries(m_root + "/Merges")), sorted(names));
    std::vector<std::string> datasets;
    for (const std::string& name : names) datasets.push_back("binary_import_" + name);
    // The plain dataset names are expected, so what a killed import left must not push the next
    // one to a versioned name.
    EXPECT_EQ(sorted(allEntries(m_root + "/Datasets/Velmora_Picks")), sorted(datasets));
    for (const std::string& name : names) {
        Program_Merge opened(name, VelmoraAppData::data_root(m_root), false, -9999);
        ASSERT_EQ(opened.connection_count(), 1) << name;
        EXPECT_EQ(opened.connection(0)->trace_count(), kPicks) << name;
    }
}

// In a mount namespace of its own, imports into a data root on a new tmpfs of
// BIJ_FREE bytes, which the import cannot fill whole. It fails at its first
// write that does not land, names the full disk, and leaves nothing.
TEST(BinaryImportChild, FindsAFullDisk)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = std::getenv("BIJ_ROOT");
    // The order matters: the process first gets its own mount namespace, then its mounts are made
    // private so that the new one does not spread to the rest of the system, and only then is the
    // small disk mounted over the root. The first step that fails ends the chain. The steps need
    // rights that a test may lack.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", root.c_str(), "tmpfs", 0, ("size=" + std::string(std::getenv("BIJ_FREE"))).c_str()) != 0) {
        // A skipped child also exits with 0, so the parent looks for this text to tell a skip from
        // a pass.
        std::cout << "NO MOUNT NAMESPACE" << std::endl;
        GTEST_SKIP();
    }
    registerRoot(root);
    BinaryImportJob job;
    Reports reports;
    testing::internal::CaptureStdout();
    job.launch(childRecord(root));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(job.info_get("Result"), "Failed");
    bool named = false;
    for (const std::string& comment : job.comments()) named = named || comment.find("disk full: ") != std::string::npos;
    EXPECT_TRUE(named) << "no comment names the full disk";
    EXPECT_LT(reports.lines().size(), 20u) << "one failed write, not one report per block";
    // Leftovers have to be looked for here in the child: the parent cannot see this mount, and it
    // goes away with the process. Each one is named in its own failure.
    for (const std::string& left : allEntries(root + "/Merges")) ADD_FAILURE() << "left in Merges: " << left;
    EXPECT_TRUE(allEntries(root + "/Datasets/Velmora_Picks").empty());
}

// A full disk at several sizes and import sizes: from one that takes hardly
// a folder to one that takes the dataset and not its merge.
TEST_F(BinaryImportTest, AFullDiskEndsTheImportFailedNamingTheDiskAndLeavesNothing)
{
    struct Case {
        int picks;
        const char* free;
    };
    // The smaller import fills the disk at its coverage, the merge's
    // description and its tables.
    const std::vector<Case> cases = {{200000, "16k"}, {200000, "256k"}, {200000, "1536k"},
                                     {2000, "320k"},  {2000, "384k"},   {2000, "640k"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picks) + " picks, " + c.free);
        writeManyPicks(c.picks);
        // Picks and size make the folder's name differ in each case. It must exist beforehand, as
        // the child mounts its disk on it.
        const std::string small = m_dir.path().toStdString() + "/Small" + std::to_string(c.picks) + c.free;
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(small)));
        const auto child =
            runSelf("BinaryImportChild.FindsAFullDisk",
                    {"BIJ_ROOT=" + small, "BIJ_INPUT=" + m_input, "BIJ_MERGE=Full", std::string("BIJ_FREE=") + c.free});
        // Skips the whole test, not just this case, since the other cases would meet the same
        // limit.
        if (child.output.find("NO MOUNT NAMESPACE") != std::string::npos)
            GTEST_SKIP() << "this machine gives a test no mount namespace of its own";
        EXPECT_FALSE(child.crashed);
        // An exit code of 0 means the child's own checks passed. On failure just the last 4000
        // characters are shown; the size is compared first because the subtraction is unsigned and
        // would wrap around for shorter output.
        EXPECT_EQ(child.exitCode, 0) << child.output.substr(child.output.size() > 4000 ? child.output.size() - 4000 : 0);
    }
}
