/*
 * Checks the two passes over a project's trace rows that need the geometry: counting picks per
 * shot and station within an offset range, and drawing rays into a grid of coverage cells. Each
 * test writes a project into a folder of its own, changes its files where needed and only then
 * opens it. Coverage results are compared as maps of cells, first against rays added by hand and
 * then against the cache file raycover.bin in the side folder. Console output is captured, while
 * reported problems are collected separately by Reports.
 */
#include "data/ProgramLogic/cardovane_project.h"

#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/velmora.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SiblingProject;

namespace {

using CellMap = std::map<std::pair<int64_t, int64_t>, std::tuple<int64_t, double, double>>;

// Walks the coverage with its own cursor, so m_currentRow is set to -1 first and whatever position
// it had is lost. Dividing by the bin size and rounding gives whole-number keys, which compare
// exactly: an easting of 200 in bins of 100 becomes 2.
CellMap cellsOf(CrudeRayCoverage& c)
{
    CellMap out;
    c.m_currentRow = -1;
    while (c.next())
        out[{std::llround(c.m_currentEasting / c.binSize()), std::llround(c.m_currentNorthing / c.binSize())}] =
            std::make_tuple(c.m_currentCount, c.m_currentMinOffset, c.m_currentMaxOffset);
    return out;
}

// The cells alone, with their offsets: what does not depend on the workers.
std::map<std::pair<int64_t, int64_t>, std::pair<double, double>> offsetsOf(CrudeRayCoverage& c)
{
    std::map<std::pair<int64_t, int64_t>, std::pair<double, double>> out;
    for (const auto& [key, cell] : cellsOf(c)) out[key] = {std::get<1>(cell), std::get<2>(cell)};
    return out;
}

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// GoogleTest makes a new fixture for each test, so no side folder or cache file passes from one
// test to the next. The folder is deleted together with m_dir.
class SiblingCoverageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(QString::fromStdString(Tarnwick::Test::testHome() + "/cover_XXXXXX"));
        m_home = m_dir->path().toStdString();
    }
    std::shared_ptr<Cardovane_Project> open(const SiblingProject& p)
    {
        // GoogleTest allows one capture of standard output at a time, so open must not be called
        // while a test has its own capture running.
        testing::internal::CaptureStdout();
        auto project = std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(m_home), p.m_project, p.m_version, false, false, true);
        testing::internal::GetCapturedStdout();
        return project;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_home;
};

}  // namespace

TEST_F(SiblingCoverageTest, PickFoldCountsPicksAboveTwoWithinTheOffsets)
{
    SiblingProject p(m_home);
    p.write();
    // Every shot at the origin: the offset of station s is 50 s exactly.
    Tarnwick::Test::writeLines(p.versionFolder() + "/CSV/SHOT.csv",
                               {"ShotID,Easting,Northing", "1000,0,0", "1001,0,0", "1002,0,0", "1003,0,0"});
    auto project = open(p);
    const int32_t pick = project->column_offset("FBP_PickT");
    // Rows run through the 50 stations of a shot before the next shot starts, so rows 2 and 3 are
    // stations 5002 and 5003 of shot 1000. Only values above 2 count as picks.
    project->set_float(2, pick, 2.0f);  // shot 1000, offset 100: not a pick
    project->set_float(3, pick, 2.5f);  // shot 1000, offset 150: a pick
    VELMORA_SETUP(project->flush());

    // The stale entry shows that the call empties the maps before it counts.
    std::map<int32_t, int32_t> shots = {{1, 1}};
    std::map<int32_t, int32_t> stations;
    testing::internal::CaptureStdout();
    project->compute_pick_fold("Pick_NearestTime", 100.0, 200.0, shots, stations);
    testing::internal::GetCapturedStdout();
    // Offsets 100, 150 and 200 count, the limits included.
    EXPECT_EQ(shots, (std::map<int32_t, int32_t>{{1000, 2}, {1001, 3}, {1002, 3}, {1003, 3}}));
    // Stations 5002, 5003 and 5004 lie at 100, 150 and 200. The value 2.0 in row 2 takes one pick
    // from shot 1000, leaving 2 of 3, and one from station 5002, leaving 3 of 4.
    EXPECT_EQ(stations, (std::map<int32_t, int32_t>{{5002, 3}, {5003, 4}, {5004, 4}}));

    // A pick name without a column gives empty maps and names the columns.
    testing::internal::CaptureStdout();
    project->compute_pick_fold("Pick_Nope", 0, 1e9, shots, stations);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shots.empty());
    EXPECT_TRUE(stations.empty());
    // The message carries the translated name: Pick_Nope is looked for as FBP_Nope in the trace
    // table.
    EXPECT_NE(out.find("Cardovane_Project::compute_pick_fold ERROR FBP_Nope"), std::string::npos);
    EXPECT_NE(out.find("Cardovane_Project::compute_pick_fold n.first FBP_User"), std::string::npos);
}

TEST_F(SiblingCoverageTest, UnknownIDsAreReportedOncePerPass)
{
    // 150 rows whose receivers the geometry does not know.
    SiblingProject p(m_home);
    // Rows 0 to 149 name receivers 90000 to 90149, all different. Rows 150 to 199 belong to shot
    // 1003 with stations 5000 to 5049, so only that shot can count.
    p.ids = [](int64_t r) {
        return std::make_pair(1000 + static_cast<int32_t>(r / 50),
                              r < 150 ? 90000 + static_cast<int32_t>(r) : 5000 + static_cast<int32_t>(r % 50));
    };
    p.write();
    auto project = open(p);
    Reports reports;
    std::map<int32_t, int32_t> shots;
    std::map<int32_t, int32_t> stations;
    testing::internal::CaptureStdout();
    project->compute_pick_fold("Pick_User", 0.0, 1e9, shots, stations);
    const auto coverage = project->ray_coverage_compute(100.0);
    testing::internal::GetCapturedStdout();
    // One report from the pick fold and one from the coverage pass, although 150 rows fail in
    // each.
    ASSERT_EQ(reports.lines().size(), 2u);
    EXPECT_TRUE(reports.any("150 rows name 150 shot or station IDs"));
    EXPECT_EQ(shots, (std::map<int32_t, int32_t>{{1003, 50}}));
    EXPECT_GT(coverage->cellCount(), 0);
}

TEST_F(SiblingCoverageTest, CoverageIsComputedCachedAndReadBack)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    EXPECT_FALSE(project->has_ray_coverage());

    // One worker: the rays of every row in one coverage of bin 25, merged
    // into cells of 100.
    project->set_coverage_workers(1);
    testing::internal::CaptureStdout();
    const auto one = project->ray_coverage(25.0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(one->binSize(), 100.0);
    auto direct = std::make_shared<CrudeRayCoverage>(25.0);
    for (int64_t r = 0; r < p.rowCount(); ++r) {
        // The row number gives both ends of the ray: with 50 stations, row 53 is shot 1 and
        // station 3.
        const int32_t k = static_cast<int32_t>(r / p.stations);
        const int32_t s = static_cast<int32_t>(r % p.stations);
        direct->add_ray(SiblingProject::shotX(k), SiblingProject::shotY(k), SiblingProject::stationX(s),
                        SiblingProject::stationY(s));
    }
    // The merge has to go from bins of 25 into bins of 100 as in the project. Adding the rays
    // straight to a coverage of 100 would give other counts, since a merged cell counts the cells
    // that went into it.
    CrudeRayCoverage expected(100.0);
    expected.merge(direct);
    EXPECT_EQ(cellsOf(*one), cellsOf(expected));
    EXPECT_TRUE(project->has_ray_coverage());
    ASSERT_TRUE(exists(p.sideFolder() + "/raycover.bin"));

    // Read back from raycover.bin without a new pass, also by a new object.
    project.reset();
    project = open(p);
    testing::internal::CaptureStdout();
    const auto cached = project->ray_coverage(25.0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cellsOf(*cached), cellsOf(*one));

    // More workers: the same cells and offsets; a cell counts the workers'
    // cells merged into it.
    project->set_coverage_workers(3);
    testing::internal::CaptureStdout();
    // The earlier calls passed false; true is passed here because raycover.bin from the one-worker
    // pass still exists.
    const auto three = project->ray_coverage(25.0, true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(offsetsOf(*three), offsetsOf(*one));
    for (const auto& [key, cell] : cellsOf(*three)) {
        EXPECT_GE(std::get<0>(cell), 1);
        // A cell of 100 covers 4 * 4 = 16 cells of 25, and each of the three workers can bring all
        // of them, which makes 48 at most.
        EXPECT_LE(std::get<0>(cell), 3 * 16);
    }

    // The result is kept between 2 and 16: 0 and 1 are raised to 2, 8 stays, and 64 is lowered to
    // 16.
    EXPECT_EQ(Cardovane_Project::coverage_worker_count(0), 2u);
    EXPECT_EQ(Cardovane_Project::coverage_worker_count(1), 2u);
    EXPECT_EQ(Cardovane_Project::coverage_worker_count(8), 8u);
    EXPECT_EQ(Cardovane_Project::coverage_worker_count(64), 16u);
}

TEST_F(SiblingCoverageTest, WhichCacheFileIsTaken)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    auto tiny = std::make_shared<CrudeRayCoverage>(100.0);
    // A single ray of no length makes this file easy to tell from the project's own coverage,
    // which must have more than one cell below.
    tiny->add_ray(0, 0, 0, 0);
    auto buffer = std::make_shared<Buffer>(1000);
    tiny->save(buffer);
    // Only the bytes up to the write position belong to the saved coverage; the buffer was created
    // with a size of 1000.
    std::vector<uint8_t> bytes(buffer->data(), buffer->data() + buffer->position());

    // A file whose name only holds "raycover" is no cache.
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.sideFolder() + "/old_raycover.bin", bytes));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(project->has_ray_coverage());
    // The path is given even though raycover.bin does not exist yet; it is where the computed
    // coverage is then found.
    EXPECT_EQ(project->ray_file_close().text(), p.sideFolder() + "/raycover.bin");
    const auto computed = project->ray_coverage(100.0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(computed->cellCount(), 1);
    EXPECT_TRUE(exists(p.sideFolder() + "/raycover.bin"));

    // raycover.bin sorts before raycover_a.bin.
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.sideFolder() + "/raycover_a.bin", bytes));
    testing::internal::CaptureStdout();
    EXPECT_EQ(project->ray_file_close().text(), p.sideFolder() + "/raycover.bin");
    // The same count as the computed coverage shows that the one-ray file beside it was not read.
    EXPECT_EQ(project->ray_coverage(100.0, false)->cellCount(), computed->cellCount());

    // A damaged cache gives an empty coverage that works like a new one.
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.sideFolder() + "/raycover.bin", {1, 2, 3, 4, 5, 6, 7, 8}));
    Reports reports;
    const auto damaged = project->ray_coverage(100.0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad magic"}));
    EXPECT_EQ(damaged->cellCount(), 0);
    // The failed read must leave a usable bin size and cell store behind, or adding a ray would
    // have no effect.
    damaged->add_ray(0, 0, 100, 0);
    EXPECT_GT(damaged->cellCount(), 0);
}

TEST_F(SiblingCoverageTest, ProjectsThatAreNotValid)
{
    SiblingProject p(m_home);
    p.write();
    // The description names the shot column alone. Without receiver and pick columns the project
    // does not become valid.
    Tarnwick::Test::writeLines(p.traceCsvPath(), {"info,Trace,24,200", "header,ShotID,int,0"});
    auto project = open(p);
    ASSERT_FALSE(project->valid());
    std::map<int32_t, int32_t> shots;
    std::map<int32_t, int32_t> stations;
    project->compute_pick_fold("Pick_User", 0, 1e9, shots, stations);
    EXPECT_TRUE(shots.empty());
    const auto coverage = project->ray_coverage_compute(100.0);
    // An invalid project still returns a coverage object, so the caller can ask for its cells
    // without a null test, and no cache file is left behind.
    EXPECT_EQ(coverage->cellCount(), 0);
    EXPECT_FALSE(exists(p.sideFolder() + "/raycover.bin"));
}
