/*
 * Tests the parts a flow is built from, then the offset-plane flow as a whole. The first tests
 * check how a feeder chooses row IDs and hands them to threads, how worker bodies are run when a
 * thread cannot start, and how a gather is split by a header. The fixture then builds a line
 * merge, and its tests add an offset sort before they launch the flow on it. They compare the
 * recorded gathers, the comments and the stored picks with what the bins should give. Runs that
 * fail must do so with a single comment that names the reason.
 */
#include "data/Job/executeflow.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using IDs = std::vector<int64_t>;

// Shots 1..10 at Easting 10, 20, ..., 100 (Northing 0); shot 4 killed.
std::shared_ptr<Table> feedTable()
{
    // Row numbers start at 0 and IDs at 1, so row r holds shot r + 1. Ranges in the tests below
    // are given in rows, results in IDs.
    auto t = std::make_shared<Table>("Shot", 10);
    const int32_t id = t->column_add("ShotID", ColumnType::Int64);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    const int32_t k = t->column_add("Killed", ColumnType::Int32);
    for (int32_t r = 0; r < 10; ++r) {
        t->putInt64(uint64_t(r), id, r + 1);
        t->putDouble(uint64_t(r), e, 10.0 * (r + 1));
        t->putDouble(uint64_t(r), n, 0.0);
        t->putInt32(uint64_t(r), k, r == 3 ? 1 : 0);
    }
    return t;
}

// Takes IDs until next() returns false. They come back in the order handed out, which the
// single-threaded test compares directly.
IDs drain(FeedID& feeder)
{
    IDs ids;
    int64_t id = 0;
    while (feeder.next(id)) ids.push_back(id);
    return ids;
}

}  // namespace

TEST(FeedID, TakesTheLiveRowsOfTheRangeInsideOrOutsideThePolygonAtItsStep)
{
    // Eastings up to 45 inside.
    auto square = std::make_shared<Polygon>();
    // The right edge at 45 lies between the shots at 40 and 50. Shots 1 to 4 are inside, and as
    // shot 4 is killed, 1, 2 and 3 remain.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, -10}, {45, -10}, {45, 10}, {0, 10}})
        square->addPoint(x, y);
    struct Case {
        const char* what;
        bool polygon;
        bool inside;
        bool outside;
        int64_t first;
        int64_t last;
        int32_t step;
        IDs expected;
    };
    // The range includes both ends: rows 2 to 5 are shots 3 to 6, less the killed 4. The step
    // counts live rows, not table rows: of 1, 2, 3, 5, 6, 7, 8, 9, 10 every third is 1, 5, 8.
    // Asking for inside and outside together leaves nothing, while without a polygon both flags
    // are ignored.
    const std::vector<Case> cases = {
        {"all live rows", false, false, false, 0, 9, 1, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"flags without a polygon", false, true, true, 0, 9, 1, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"inside", true, true, false, 0, 9, 1, {1, 2, 3}},
        {"outside", true, false, true, 0, 9, 1, {5, 6, 7, 8, 9, 10}},
        {"inside and outside", true, true, true, 0, 9, 1, {}},
        {"range clamped", false, false, false, -5, 100, 1, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"range inside", false, false, false, 2, 5, 1, {3, 5, 6}},
        {"first after last", false, false, false, 6, 2, 1, {}},
        {"step 3", false, false, false, 0, 9, 3, {1, 5, 8}},
        {"step 0 is 1", false, false, false, 0, 2, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor's output is caught and dropped; only the IDs matter here.
        testing::internal::CaptureStdout();
        FeedID feeder(feedTable(), c.polygon ? square : nullptr, c.inside, c.outside, c.first, c.last);
        testing::internal::GetCapturedStdout();
        // Set before the first ID is taken, so the step holds for the whole range.
        feeder.setStep(c.step);
        EXPECT_EQ(drain(feeder), c.expected);
        int64_t id = -1;
        // An exhausted feeder keeps returning false, which lets each of several workers find the
        // end for itself.
        EXPECT_FALSE(feeder.next(id)) << "nothing left";
        EXPECT_EQ(feeder.m_handedOut, int64_t(c.expected.size()));
        // Without an ID there is no smallest or largest to compare, and min_element on an empty
        // list gives an iterator that must not be read.
        if (!c.expected.empty()) {
            EXPECT_EQ(feeder.m_smallest, *std::min_element(c.expected.begin(), c.expected.end()));
            EXPECT_EQ(feeder.m_largest, *std::max_element(c.expected.begin(), c.expected.end()));
        }
        EXPECT_LT(feeder.fraction(), 1.0) << "the feeder's fraction never reaches the end";
    }
}

TEST(FeedID, HandsEachIDToExactlyOneOfManyThreads)
{
    auto t = std::make_shared<Table>("Station", 20000);
    const int32_t id = t->column_add("StationID", ColumnType::Int64);
    for (int64_t r = 0; r < 20000; ++r) t->putInt64(uint64_t(r), id, 1000 + r);
    testing::internal::CaptureStdout();
    // The last row is 19999; the range end of 20000 is clamped to it.
    FeedID feeder(t, nullptr, false, false, 0, 20000);
    testing::internal::GetCapturedStdout();
    // One list for each thread, so the threads share nothing but the feeder and the test needs no
    // lock that could hide a race in it.
    std::vector<IDs> taken(8);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < taken.size(); ++k)
        threads.emplace_back([&, k] {
            int64_t v = 0;
            while (feeder.next(v)) taken[k].push_back(v);
        });
    // The lists may be read only after every thread has ended.
    for (auto& th : threads) th.join();
    // A multiset keeps repeated IDs. Its size of 20000 shows that none was lost or added, and the
    // set built from it that none came twice.
    std::multiset<int64_t> all;
    for (const IDs& ids : taken) all.insert(ids.begin(), ids.end());
    ASSERT_EQ(all.size(), 20000u);
    EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 20000u) << "no ID twice";
}

TEST(FlowWorkers, AThreadThatCannotStartIsReportedAndItsWorkStillDone)
{
    Reports reports;
    // Replaces the way worker threads are started. For index 1 it throws the error that
    // std::thread itself throws when the system has no thread to give.
    flow_thread_starter_set([](size_t index, std::function<void()> body) {
        if (index == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    // Atomic, so that a body run twice on two threads would still be counted correctly. The plain
    // IDs beside it need no lock, as each body writes only its own slot.
    std::vector<std::atomic<int>> runs(4);
    std::vector<std::thread::id> where(4);
    std::vector<std::function<void()>> bodies;
    for (size_t i = 0; i < runs.size(); ++i)
        bodies.emplace_back([&, i] {
            ++runs[i];
            where[i] = std::this_thread::get_id();
        });
    flow_workers_run(bodies, 0);
    // The starter is shared by the whole program; left in place, it would also act on the flows of
    // later tests.
    flow_thread_starter_set(nullptr);
    // The results are read with no further wait, so flow_workers_run() must return only after all
    // bodies have ended.
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "worker " << i;
    EXPECT_EQ(where[1], std::this_thread::get_id()) << "the unstarted worker ran on the caller's thread";
    EXPECT_NE(where[0], std::this_thread::get_id());
    EXPECT_TRUE(reports.any("Cannot start worker thread 1"));
}

TEST(FlowGatherGroups, SplitsByTheDistinctValuesAscendingOnlyWithMethodOneAndTheHeader)
{
    // Makes a new gather for every call, so one split cannot influence the next.
    const auto gather = [] {
        auto g = gatherOfSamples({{1, 2}, {3, 4}, {5, 6}}, 2.0f);
        setHeaderValues(*g, "Trace", "FFID", {5, 2, 5}, 3);
        return g;
    };
    const auto sizes = [](const std::vector<std::shared_ptr<Gather>>& groups) {
        std::vector<int32_t> s;
        for (const auto& g : groups) s.push_back(g->traceCount());
        return s;
    };
    auto groups = flow_gather_groups(gather(), 1, "Trace", "FFID");
    // The header values 5, 2, 5 give two groups in ascending order: one trace with 2, then two
    // traces with 5. The check is fatal, as the lines below index both groups.
    ASSERT_EQ(sizes(groups), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(groups[0]->getHeaderInt64(0, "Trace", "FFID"), 2);
    EXPECT_EQ(groups[1]->getHeaderInt64(0, "Trace", "FFID"), 5);
    EXPECT_EQ(groups[1]->getHeaderInt64(1, "Trace", "FFID"), 5);
    // Any other method leaves the gather whole, here shown with 2: one group of all three traces.
    EXPECT_EQ(sizes(flow_gather_groups(gather(), 2, "Trace", "FFID")), (std::vector<int32_t>{3}));
    EXPECT_EQ(sizes(flow_gather_groups(gather(), 1, "Trace", "Missing")), (std::vector<int32_t>{3}))
        << "a missing header processes the gather whole";
}

// ---------------------------------------------------------------------------
// The offset-plane flow
// ---------------------------------------------------------------------------

namespace {

// Builds the merge for each test but not the offset sort, which a test must add with
// buildOffsetSort() before it launches the flow.
class ExecuteFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_line.stations = 50;
        m_line.shots = 10;
        ASSERT_TRUE(buildLineMerge(root(), "Line1", m_line));
    }
    std::string root() const { return m_root.path().toStdString(); }

    // The offset sort "near" of the merge's shot gathers: 25 bins of 20 m
    // from 0 m (the last ending at 500 m).
    void buildOffsetSort()
    {
        Program_Merge merge("Line1", VelmoraAppData::data_root(root()), false, -9999);
        const RootPath folder = merge.path_OffsetSorts().child("near");
        // The folder is created before the sort that is to write its bins there.
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
        // The last argument is the start of the last bin, not its end: 480 / 20 + 1 makes 25 bins.
        Offset_Sort sort("near", folder, 20.0, 480.0);
        for (const int64_t id : tableIDs(*merge.shot_table())) {
            auto g = std::make_shared<Gather>();
            std::vector<std::string> names;
            merge.gather(g, id, "Shot", true, names, true);
            // A failed ASSERT returns from the function it stands in, which is why this helper
            // returns void.
            ASSERT_TRUE(sort.addGather(g));
        }
        // Called once, after the last gather, to complete the sort before a flow reads it.
        ASSERT_TRUE(sort.finish());
    }

    // Without the flag BinName is not set at all, which is a different case from a name that is
    // empty or unknown.
    std::shared_ptr<DataStore> options(bool withBinName = true) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line1");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("BinType", "2D");
        if (withBinName) o->value_set("BinName", "near");
        o->buffer_set(Hdr::Stream, streamRecord({"Stream_AGC"}));
        return o;
    }

    QTemporaryDir m_root;
    SyntheticLine m_line;
};

}  // namespace

TEST_F(ExecuteFlowTest, RunsTheStreamOverEveryOffsetBinAndWritesThePicksEveryTenBins)
{
    buildOffsetSort();
    RecordedFlow<ExecuteFlow> flow;
    testing::internal::CaptureStdout();
    flow.launch(options());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(flow.info_get("Result"), "Success") << out;
    EXPECT_EQ(flow.info_get("JobName"), "2D offset gathers");
    ASSERT_EQ(flow.m_stream->items().size(), 2u) << "the record's AGC, then the recording item";

    const auto seen = flow.m_log->copy();
    ASSERT_EQ(seen.size(), 25u) << "one gather per bin";
    int32_t traces = 0;
    // The index doubles as the bin number. That holds because the flow takes the bins one after
    // another and logs a gather for each, even for an empty bin.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].plane, "Offset") << "bin " << i;
        traces += seen[i].traces;
        // Picks were handed on after bins 0, 10 and 20: bins 1, 11 and 21 find
        // none pending.
        const bool flushedBefore = i == 0 || i == 1 || i == 11 || i == 21;
        // Compares only where this bin and the one before it both hold traces. An empty bin before
        // would leave no picks pending whether or not they had been handed on.
        if (seen[i].traces > 0 && i > 0 && seen[i - 1].traces > 0) {
            EXPECT_EQ(seen[i].nothingPending, flushedBefore) << "bin " << i;
        }
    }
    // Guards against a run in which all bins are empty and the checks above were skipped.
    EXPECT_GT(traces, 0);
    // Bin 9 covers 180 to 200 m, and the offset printed is its middle, 190.
    EXPECT_NE(out.find("ExecuteFlow::run_offset_2d()  r 9 offset 190 name near g "), std::string::npos) << out;

    // Every trace within 500 m carries the pick, read back through a new merge.
    Program_Merge reopened("Line1", VelmoraAppData::data_root(root()), false, -9999);
    for (const int64_t id : tableIDs(*reopened.shot_table())) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        reopened.gather(g, id, "Shot", true, names, true);
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            // The sign of an offset tells only the side of the shot, so the distance is compared
            // without it.
            const double offset = std::fabs(g->getHeader(i, "Trace", "Offset"));
            // Stays a metre short of the last bin's end at 500 m, so a trace on the very edge is
            // not judged.
            if (offset < 499.0) {
                EXPECT_FLOAT_EQ(g->getHeader(i, "Trace", "Pick_User"), 321.0f) << "shot " << id << " offset " << offset;
            }
        }
    }
}

TEST_F(ExecuteFlowTest, EndsWithoutDoingItsWorkAsAFailure)
{
    // The sort is there for all cases, so none fails merely because the merge has no bins.
    buildOffsetSort();
    struct Case {
        const char* what;
        // Changes one option of a valid set. A null function marks the case in which BinName is
        // left out.
        std::function<void(DataStore&)> edit;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"no merge name", [](DataStore& o) { o.value_set(Hdr::Merge_Name, ""); }, "no merge name"},
        {"refused merge name", [](DataStore& o) { o.value_set(Hdr::Merge_Name, "../Line1"); }, "refused merge name"},
        {"no data root", [](DataStore& o) { o.value_set(Hdr::VelmoraPath, "/nonexistent/root"); }, "does not exist"},
        {"no merge", [](DataStore& o) { o.value_set(Hdr::Merge_Name, "Other"); }, "no merge \"Other\""},
        {"3D bins", [](DataStore& o) { o.value_set("BinType", "3D"); }, "option \"BinType\" = \"3D\": takes one of \"2D\"; only \"2D\" bins are processed"},
        {"no bin name", nullptr, "\"BinName\" missing"},
        {"no such sort", [](DataStore& o) { o.value_set("BinName", "far"); }, "no offset sort \"far\""},
        {"unknown item", [](DataStore& o) { o.buffer_set(Hdr::Stream, streamRecord({"Stream_Nothing"})); },
         "Stream_Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options(c.edit != nullptr);
        if (c.edit) c.edit(*o);
        RecordedFlow<ExecuteFlow> flow;
        testing::internal::CaptureStdout();
        flow.launch(o);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(flow.info_get("Result"), "Failed");
        // Exactly one comment: the reason is told once and no later step adds another. The check
        // is fatal, as the next line reads it.
        ASSERT_EQ(flow.comments().size(), 1u);
        EXPECT_NE(flow.comments()[0].find(c.said), std::string::npos) << flow.comments()[0];
        // Each of these faults must be found before the first bin is read.
        EXPECT_TRUE(flow.m_log->copy().empty()) << "no gather processed";
    }
    // Opening a merge under an unknown name must not create its folder; the case "no merge" asked
    // for this one.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Other")))
        << "no merge made up";
}

// A bin whose file has the length its fold implies but a record that is not
// its own is found when its gather is read: the flow ends there, "Failed"
// naming the file, told once; the bins before it were processed.
TEST_F(ExecuteFlowTest, ABinFoundDamagedByItsReadEndsTheFlowNamingIt)
{
    buildOffsetSort();
    std::string bin;
    {
        Program_Merge merge("Line1", VelmoraAppData::data_root(root()), false, -9999);
        // The path comes from the sort's own naming, so the test does not repeat how bin files are
        // named.
        bin = Offset_Sort::bin_path(merge.path_OffsetSorts().child("near"), 5).text();
    }
    // Done after the sort is finished and before the launch, so the flow meets a complete sort in
    // which one file's content is wrong.
    fileHeadGarbled(bin, 4);

    // Set up before the launch, so that it gathers the messages reported during the run.
    Reports reports;
    RecordedFlow<ExecuteFlow> flow;
    testing::internal::CaptureStdout();
    flow.launch(options());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flow.info_get("Result"), "Failed") << out;
    ASSERT_EQ(flow.comments().size(), 1u) << out;
    EXPECT_NE(flow.comments()[0].find("Bin_5.data has a record 0 that is not one of bin 5's"), std::string::npos)
        << flow.comments()[0];
    // The bins are read in order, so five gathers mean that bins 0 to 4 were processed and the
    // flow stopped at bin 5.
    EXPECT_EQ(flow.m_log->copy().size(), 5u) << "bins 0 to 4, and none after the damaged one";
    const std::vector<std::string> told = reports.messages();
    // Reports and the job's comments are separate lists. The damaged file must be named once in
    // each, not again by every caller that passes the failure on.
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& m) { return m.find("Bin_5.data") != std::string::npos; }),
              1)
        << testing::PrintToString(told);
}
