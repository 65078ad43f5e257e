/*
 * Builds small surveys on disk, runs the extraction of analysis tables over them and compares the
 * resulting disk tables with hand-worked values. Survey writes traces and matching geometry, job()
 * turns them into a request with a scratch folder, and an extract call leaves its result in the
 * job's m_table. The last two tests make a disk table by hand and walk it with the iterator for
 * such tables. With the shot at the origin and stations on the easting axis, offset equals easting
 * and azimuth is 0.
 */
#include "data/Shared/iterator_extractanalysisdisk.h"

#include "data/DelayTime/branch.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Shared/columnfile_dataset_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::ColumnFileDataset;

namespace {

// One trace of shot 1 (at the origin) to a station on the easting axis.
struct Trace {
    double offset;
    float pick;
    int32_t killed = 0;
};

// Serves shots and stations alike. Row r gets the ID 1000 + r, and northing stays 0, which is why
// the expected azimuth is 0 in the tests below.
std::shared_ptr<Table> points(const char* name, const std::vector<double>& eastings)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(eastings.size()));
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Float);
    for (size_t r = 0; r < eastings.size(); ++r) {
        t->putInt32(r, id, 1000 + static_cast<int32_t>(r));
        t->putDouble(r, e, eastings[r]);
        t->putDouble(r, n, 0.0);
        t->putFloat(r, z, 0.0f);
    }
    return t;
}

// A dataset of one shot and one station per trace, in trace order; the merge
// shot is 1000 and station k is 1000 + k.
struct Survey {
    explicit Survey(const std::vector<Trace>& traces)
    {
        std::vector<double> eastings;
        for (const Trace& t : traces) eastings.push_back(t.offset);
        geometry = TomoInversion_Tables::create(points(Hdr::Shot, {0.0}), points(Hdr::Station, eastings));

        auto disk =
            std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(dir.path().toStdString() + "/Traces"));
        auto t = std::make_shared<Table>(Hdr::Trace, static_cast<int64_t>(traces.size()));
        const int32_t shot = t->column_add(Hdr::ShotID, ColumnType::Int32);
        const int32_t station = t->column_add(Hdr::StationID, ColumnType::Int32);
        const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
        const int32_t pick = t->column_add(Hdr::Pick_User, ColumnType::Float);
        for (const char* name : {Hdr::ShotID, Hdr::StationID, Hdr::Killed}) disk->column_add(name, DiskType::Int32);
        disk->column_add(Hdr::Pick_User, DiskType::Float);
        // Maps the StationID stored in the traces to the ID used in the geometry. The two
        // numberings differ: trace row 4 stores StationID 5, which leads to ID 1004 and so to
        // station row 4.
        std::map<int32_t, int32_t> stations;
        for (size_t r = 0; r < traces.size(); ++r) {
            t->putInt32(r, shot, 1);
            t->putInt32(r, station, static_cast<int32_t>(r) + 1);
            t->putInt32(r, killed, traces[r].killed);
            t->putFloat(r, pick, traces[r].pick);
            stations[static_cast<int32_t>(r) + 1] = 1000 + static_cast<int32_t>(r);
        }
        disk->table_append(t);
        disk->header_save();
        // The 77 comes back as ConnectionID in the expected rows of the tomography table.
        dataset = std::make_shared<ColumnFileDataset>(disk, 77);
        dataset->ShotConn = ColumnFileDataset::connection(Hdr::Shot, {{1, 1000}});
        dataset->StationConn = ColumnFileDataset::connection(Hdr::Station, stations);
    }

    // Decimation, branches, offset limits and pick shift keep their defaults until a test sets
    // them. A second call asks for another scratch path.
    AnalysisExtractionJob job()
    {
        AnalysisExtractionJob j;
        j.m_dataset = dataset;
        j.m_geometry = geometry;
        j.m_pickColumnName = Hdr::Pick_User;
        j.m_scratchFolder = VelmoraAppData::instance().scratch_path_create();
        return j;
    }

    // Declared first so that it is destroyed last: QTemporaryDir deletes the folder in its
    // destructor, and the survey's dataset is released before that.
    QTemporaryDir dir;
    std::shared_ptr<TomoInversion_Tables> geometry;
    std::shared_ptr<ColumnFileDataset> dataset;
};

// Refractor 1 from 0 to 100, refractor 2 from 100 to 1000, everywhere.
std::shared_ptr<Branch> branches()
{
    auto b = std::make_shared<Branch>();
    auto l = std::make_shared<BranchLocation>(0.0, 0.0);
    for (int32_t n : {1, 2}) l->m_flags->set(n, true);
    l->m_minOffset->set(uint64_t(1), 0.0f);
    l->m_maxOffset->set(uint64_t(1), 100.0f);
    l->m_minOffset->set(uint64_t(2), 100.0f);
    l->m_maxOffset->set(uint64_t(2), 1000.0f);
    b->m_list.push_back(l);
    return b;
}

// Gives the names in stored order, so a comparison also checks the column order. The static_cast
// is unchecked: the table passed in must really be a DiskTable.
std::vector<std::string> columns(const std::shared_ptr<DiskTable_Base>& t)
{
    std::vector<std::string> names;
    for (const auto& c : static_cast<DiskTable&>(*t).m_columns) names.push_back(c->m_name);
    return names;
}

// Reads integer and float columns alike as double so that one literal can hold a whole row. Values
// such as 25.5 have an exact float form and can be compared exactly.
std::vector<std::vector<double>> rows(DiskTable_Base& t)
{
    std::vector<std::vector<double>> out;
    for (int64_t r = 0; r < t.m_totalRows; ++r) {
        std::vector<double> row;
        for (int32_t c = 0; c < t.column_count(); ++c) row.push_back(t.getDouble(r, c));
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST(IteratorExtractAnalysisDisk, DelayTimeTableKeepsPickedUnkilledTracesOnABranch)
{
    Survey survey({
        {50, 20.0f},       // 0 kept, branch 1
        {300, 5.0f},       // 1 a pick of exactly 5 is dropped
        {400, 30.0f, 1},   // 2 killed
        {2000, 40.0f},     // 3 on no branch
        {600, 25.5f},      // 4 kept, branch 2
        {700, 26.0f},      // 5 off the decimation of 2
    });
    auto job = survey.job();
    job.m_branch = branches();
    // Leaves trace rows 0, 2 and 4 in play. Rows 1 and 3 fall to the decimation here in any case,
    // so it is the second run, with decimation 1, that tests their own rules.
    job.AnalysisDecimation = 2;
    Iterator_ExtractAnalysisDisk::extract_dt(job);
    ASSERT_TRUE(job.m_table);
    EXPECT_EQ(columns(job.m_table),
              (std::vector<std::string>{"ShotRow", "StationRow", "Branch", "Offset", "Azimuth", "Pick"}));
    EXPECT_EQ(rows(*job.m_table), (std::vector<std::vector<double>>{{0, 0, 1, 50, 0, 20}, {0, 4, 2, 600, 0, 25.5}}));

    // The same with decimation 1 keeps row 5 too; a fresh open of the folder
    // reads what was appended.
    auto all = survey.job();
    all.m_branch = branches();
    Iterator_ExtractAnalysisDisk::extract_dt(all);
    // Rows 0, 4 and 5 make the 3. The job must still hold its table here, because the scratch
    // folder is removed with it, as a later test checks.
    DiskTable reopened(all.m_scratchFolder, false);
    EXPECT_EQ(reopened.m_totalRows, 3);
}

TEST(IteratorExtractAnalysisDisk, TomographyTableDecimatesOnlyFarOffsets)
{
    // Maximum offset 4000: the cutoff is 1000; decimation 10.
    Survey survey({
        {4000, 20.0f},   // 0 on the decimation, but the upper end is out of range
        {900, 20.0f},    // 1 kept: near offsets are never decimated
        {2000, 20.0f},   // 2 far, off the decimation
        {100, 20.0f},    // 3 exactly the minimum offset: kept
        {99, 20.0f},     // 4 below the minimum
        {500, 7.5f},     // 5 shifted to 10.5: kept
        {500, 7.0f},     // 6 shifted to exactly 10: dropped
        {500, 30.0f, 1}, // 7 killed
        {2000, 20.0f},   // 8 off the decimation
        {2000, 20.0f},   // 9 off the decimation
        {2000, 21.0f},   // 10 far, on the decimation
    });
    auto job = survey.job();
    // Row 10 passes since 10 % 10 is 0, while rows 2, 8 and 9 at the same offset fail. Rows 1, 3
    // and 5 are not multiples of 10 either but lie nearer than the cutoff.
    job.AnalysisDecimation = 10;
    job.AnalysisMinOffset = 100;
    job.m_maxOffset = 4000;
    // Added before the pick is tested, and kept in the stored value: 7.5 passes as 10.5, 7.0 fails
    // as exactly 10, and 20 is written as 23.
    job.m_pickShift = 3.0f;
    Iterator_ExtractAnalysisDisk::extract_tomo(job);
    ASSERT_TRUE(job.m_table);
    EXPECT_EQ(columns(job.m_table),
              (std::vector<std::string>{"ConnectionID", "TraceRowA", "TraceRowB", "ShotRow", "StationRow", "Offset",
                                        "Azimuth", "Pick"}));
    // TraceRowA is 0 and TraceRowB is the trace row itself for these small rows; the next iterator
    // test shows the split for a larger one.
    EXPECT_EQ(rows(*job.m_table), (std::vector<std::vector<double>>{{77, 0, 1, 0, 1, 900, 0, 23},
                                                                    {77, 0, 3, 0, 3, 100, 0, 23},
                                                                    {77, 0, 5, 0, 5, 500, 0, 10.5},
                                                                    {77, 0, 10, 0, 10, 2000, 0, 24}}));
}

TEST(IteratorExtractAnalysisDisk, NotReadyDatasetGivesAnEmptyTableAndTheFolderGoesWithIt)
{
    Survey survey({{50, 20.0f}});
    survey.dataset->ShotConn.reset();  // a dataset whose load failed
    auto job = survey.job();
    job.m_branch = branches();
    Iterator_ExtractAnalysisDisk::extract_dt(job);
    ASSERT_TRUE(job.m_table);
    EXPECT_EQ(job.m_table->m_totalRows, 0);
    EXPECT_TRUE(job.m_table->column_exists(Hdr::Pick));
    // This drops the last reference, which destroys the table and the folder on disk with it. Code
    // that needs the files must keep the table alive.
    job.m_table.reset();
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(job.m_scratchFolder));
}

TEST(IteratorDiskTable, RebuildsTheDiskRowAndResetsTheErrorOfEveryRowVisited)
{
    const RootPath folder = VelmoraAppData::instance().scratch_path_create();
    auto table = std::make_shared<DiskTable>(folder, true);
    for (const char* c : {Hdr::ConnectionID, Hdr::TraceRowA, Hdr::TraceRowB, Hdr::ShotRow, Hdr::StationRow})
        table->column_add(c, DiskType::Int32);
    table->column_add(Hdr::Pick, DiskType::Float);
    table->column_add(Hdr::Error, DiskType::Float);
    table->construction_check();
    auto batch = std::make_shared<Table>(Hdr::Trace, 2);
    const std::vector<std::vector<double>> cells = {{5, 12, 345678, 3, 4, 17.5, 8}, {6, 0, 9, 1, 2, 12, 9}};
    // The batch repeats the disk table's columns in name, order and type: five integers, then pick
    // and error as floats. Index 6 is therefore the error column in the checks below.
    for (int32_t c = 0; c < 7; ++c) {
        batch->column_add(table->m_columns[c]->m_name, c < 5 ? ColumnType::Int32 : ColumnType::Float);
        for (int64_t r = 0; r < 2; ++r) batch->putDouble(r, c, cells[r][c]);
    }
    table->table_append(batch);
    table->header_save();

    Iterator_DiskTable it(table, Hdr::Pick);
    ASSERT_TRUE(it.Valid);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.ConnectionID, 5);
    // The two parts are joined as 12 * 1000000 + 345678 = 12345678.
    EXPECT_EQ(it.DatasetTraceRow, 12345678);
    EXPECT_EQ(it.ShotRow, 3);
    EXPECT_EQ(it.StationRow, 4);
    EXPECT_DOUBLE_EQ(it.Pick, 17.5);
    EXPECT_DOUBLE_EQ(it.Percent, 0.0);
    EXPECT_EQ(table->getDouble(0, 6), -1000000.0);
    // Row 1 still holds its 9: the error is reset when a row is visited, not for the whole table
    // up front.
    EXPECT_EQ(table->getDouble(1, 6), 9.0);
    ASSERT_TRUE(it.next());
    // Percent counts the rows before the current one: 1 of 2 gives 50, and the next() that finds
    // no more rows leaves it at 100.
    EXPECT_DOUBLE_EQ(it.Percent, 50.0);
    EXPECT_EQ(it.DatasetTraceRow, 9);
    EXPECT_FALSE(it.next());
    EXPECT_EQ(it.Percent, 100.0);
}

TEST(IteratorDiskTable, EmptyOrForeignTables)
{
    const RootPath folder = VelmoraAppData::instance().scratch_path_create();
    auto table = std::make_shared<DiskTable>(folder, true);
    table->column_add(Hdr::ShotRow, DiskType::Int32);
    table->column_add(Hdr::StationRow, DiskType::Int32);
    table->construction_check();
    table->header_save();
    Iterator_DiskTable empty(table, Hdr::Pick);
    // A table without rows counts as valid here even though it has no pick column; next() then
    // ends at once with Percent at 100.
    EXPECT_TRUE(empty.Valid);
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.Percent, 100.0);

    Iterator_DiskTable none(nullptr, Hdr::Pick);
    EXPECT_FALSE(none.Valid);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(none.next());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Iterator_DiskTable::next()  Valid 0\n");
}
