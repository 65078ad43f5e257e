/*
 * Runs the CMPSort job on a small synthetic merge and checks the sort folder it leaves behind. The
 * fixture builds the merge anew for each test and can work out, straight from the merge's shot
 * gathers, which trace belongs in which bin. The tests read a finished sort back through
 * CmpSortManager, bin by bin, and hold it against that separate answer. Runs that must fail are
 * judged by their result and by the absence of a Description.file.
 */
#include "data/Job/Stack/cmpsort.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using TraceKey = std::tuple<int64_t, int64_t, int64_t>;  // ConnectionID, ShotID, StationID
using Bin = std::pair<int32_t, int32_t>;

class CMPSortJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(buildMerge(root(), "Line1", smallLines())); }
    std::string root() const { return m_root.path().toStdString(); }
    // Must match where the job writes. The name is pasted in as it is, so "../ShotTable" gives a
    // path beside SortCMP, which the failure test relies on.
    std::string sortFolder(const std::string& name) const { return root() + "/Merges/Line1/SortCMP/" + name; }

    // Every trace of the merge within the offsets, with the bin of its
    // midpoint on the merge's model grid.
    std::map<TraceKey, Bin> expectedBins(double minOffset, double maxOffset)
    {
        Program_Merge merge("Line1", VelmoraAppData::data_root(root()), false, -9999);
        const std::shared_ptr<ModelGrid> grid = merge.model_grid();
        std::map<TraceKey, Bin> bins;
        std::vector<std::string> names;
        const Table& shots = *merge.shot_table();
        const int32_t id = shots.column_index("ShotID", -1);
        for (int64_t r = 0; r < shots.row_count(); ++r) {
            auto g = std::make_shared<Gather>();
            merge.gather(g, shots.getInt64(uint64_t(r), id), "Shot", true, names, true);
            Tools_Gather::computeOffsetAndAzimuth(g, false);
            for (int32_t i = 0; i < g->traceCount(); ++i) {
                const double offset = g->getHeader(i, "Trace", "Offset");
                // Both limits belong to the range: with 20 and 60, traces at exactly 20 or 60 stay
                // in.
                if (offset < minOffset || offset > maxOffset) continue;
                double u = 0, v = 0;
                grid->fractional(g->getHeader(i, "Trace", "CdpX"), g->getHeader(i, "Trace", "CdpY"), u, v);
                // The fraction is cut off, so a midpoint at grid position (12.7, 3.2) belongs to
                // bin (12, 3).
                bins[{g->getHeaderInt64(i, "Trace", "ConnectionID"), g->getHeaderInt64(i, "Trace", "ShotID"),
                      g->getHeaderInt64(i, "Trace", "StationID")}] = {int32_t(std::trunc(u)), int32_t(std::trunc(v))};
            }
        }
        return bins;
    }

    // GoogleTest makes a new fixture object for each test, so no test sees another's sorts; the
    // folder is deleted with the fixture.
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(CMPSortJobTest, EveryTraceWithinTheOffsetsIsReadBackOnceFromTheBinOfItsMidpoint)
{
    CMPSort job;
    EXPECT_EQ(runSortJob(job, root(), "Line1", {{"lename", "near"}, {"leminoff", "20"}, {"lemaxoff", "60"}}),
              "Success");
    const auto description = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::root_path_of(sortFolder("near") + "/Description.file"));
    for (const char* key : {"MinBinX", "MaxBinX", "MinBinY", "MaxBinY", "SamplesPerTrace", "BytesPerTrace",
                            "SampleInterval", "MinTime"})
        EXPECT_TRUE(description->value_exists(key)) << key;
    EXPECT_TRUE(description->buffer_exists("Grid"));
    EXPECT_EQ(description->value_get("SamplesPerTrace", ""), "40");

    const std::map<TraceKey, Bin> expected = expectedBins(20.0, 60.0);
    // Two empty maps would compare equal, so the comparison below needs a filled one.
    ASSERT_GT(expected.size(), 10u);
    std::map<TraceKey, Bin> found;
    size_t traces = 0;
    CmpSortManager sort(VelmoraAppData::root_path_of(sortFolder("near")));
    testing::internal::CaptureStdout();
    for (int32_t x = sort.MinBinX; x <= sort.MaxBinX; ++x)
        for (int32_t y = sort.MinBinY; y <= sort.MaxBinY; ++y) {
            // The result is used without a null check, so a bin inside the range that holds no
            // trace must still give a gather, with a count of 0.
            const auto g = sort.gather(x, y);
            for (int32_t i = 0; i < g->traceCount(); ++i, ++traces)
                found[{g->getHeaderInt64(i, "Trace", "ConnectionID"), g->getHeaderInt64(i, "Trace", "ShotID"),
                       g->getHeaderInt64(i, "Trace", "StationID")}] = {x, y};
        }
    testing::internal::GetCapturedStdout();
    // The map has one entry per trace, so a trace stored in two bins would overwrite its own
    // entry; the plain count shows such a repeat.
    EXPECT_EQ(traces, expected.size()) << "each trace once";
    EXPECT_EQ(found, expected);
}

// Every failure leaves no finished sort behind.
TEST_F(CMPSortJobTest, RunsThatCannotSortFailWithoutADescription)
{
    struct Case {
        const char* what;
        std::string merge;
        std::map<std::string, std::string> options;
        std::string folder;
    };
    // The empty name points at SortCMP itself and "../ShotTable" at a folder beside it, so neither
    // names a folder of the sort's own.
    const std::vector<Case> cases = {
        {"missing merge", "Nowhere", {{"lename", "a"}}, root() + "/Merges/Nowhere"},
        {"empty sort name", "Line1", {{"lename", ""}}, sortFolder("")},
        {"sort name leaving the folder", "Line1", {{"lename", "../ShotTable"}}, sortFolder("../ShotTable")},
        {"no trace within the offsets", "Line1", {{"lename", "far"}, {"leminoff", "99000"}}, sortFolder("far")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        CMPSort job;
        EXPECT_EQ(runSortJob(job, root(), c.merge, c.options), "Failed");
        EXPECT_FALSE(
            VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(c.folder + "/Description.file")));
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Nowhere")))
        << "no merge made for the job";
}

TEST_F(CMPSortJobTest, OffsetLimitsAreClampedToTheirRange)
{
    // 150000 reads as 100000: every trace of the merge is sorted.
    CMPSort job;
    ASSERT_EQ(runSortJob(job, root(), "Line1", {{"lename", "all"}, {"lemaxoff", "150000"}}), "Success");
    CmpSortManager sort(VelmoraAppData::root_path_of(sortFolder("all")));
    size_t traces = 0;
    testing::internal::CaptureStdout();
    for (int32_t x = sort.MinBinX; x <= sort.MaxBinX; ++x)
        for (int32_t y = sort.MinBinY; y <= sort.MaxBinY; ++y) traces += size_t(sort.gather(x, y)->traceCount());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(traces, expectedBins(0.0, 1e9).size());
    // A fixed number beside the computed one, so that traces lost from both sides alike still
    // show. The merge has four shots, but the one on both lines brings two spreads of 12 traces,
    // which makes five spreads.
    EXPECT_EQ(traces, size_t(5 * 12));
}
