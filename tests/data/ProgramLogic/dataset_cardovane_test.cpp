/*
 * Checks that a dataset backed by a sibling project's files can be read and changed under the
 * merge's names and IDs, using a small project written to a temporary folder. The fixture writes
 * the project, connection() builds the record that locates it, and open() turns both into a
 * dataset that has tried to load, so a test that alters project files does so before open(). Reads
 * are checked through gathers and in-memory tables, while cell writes are checked by decoding
 * Trace.data from disk again, which shows what reached the file. Gathers are requested with
 * project shot IDs and come back with merge IDs; Counter is the trace's row number in the project.
 */
#include "data/ProgramLogic/dataset_cardovane.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/ProgramLogic/copy_plan_testing.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Seismic/dxdy_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Columns of the test project's rows, at 4 bytes each.
enum Col { kShot, kReceiver, kIndex, kUser, kPickT, kStatic, kKilled, kMarker, kColumns };

// A sibling project of 2 shots by 3 stations (rows 0..5) whose geometry
// carries line and point numbers, so that its points match the merge's:
// project shot 1000 + k is merge shot 1 + k, station 5000 + s merge 501 + s.
class CardovaneDataset : public ::testing::Test {
protected:
    // The two pushed columns must stay in this order, Killed then Marker, because the cell helpers
    // find them by their position in Col. The CSV files are written after p.write(), so the lines
    // given here are the geometry the dataset reads.
    void SetUp() override
    {
        m_home = m_dir.path().toStdString();
        p.shots = 2;
        p.stations = 3;
        p.columns.push_back({"Killed", "float"});
        p.columns.push_back({"Marker", "int"});
        p.write();
        writeLines(p.versionFolder() + "/CSV/SHOT.csv",
                   {"ShotID,Easting,Northing,Elevation,Polarity,LineNumber,PointNumber,PointIndex",
                    "1000,25,30,110,1,1,100,1", "1001,225,30,110,-1,1,101,1"});
        writeLines(p.versionFolder() + "/CSV/RECEIVER.csv",
                   {"ReceiverID,Easting,Northing,Elevation,LineNumber,PointNumber,PointIndex", "5000,0,0,100,1,100,1",
                    "5001,50,0,100,1,101,1", "5002,100,0,100,1,102,1"});
    }
    // The connection record, without the key `leftOut`.
    std::shared_ptr<DataStore> connection(const std::string& leftOut = "") const
    {
        auto c = std::make_shared<DataStore>();
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"BrellinHome", m_home}, {"Project", p.m_project}, {"Version", p.m_version}})
            if (key != leftOut) c->value_set(key, value);
        // Set outside the loop, so the ID is present whichever key is left out. The tests use 7
        // wherever a row or entry should belong to this connection.
        c->value_set("ConnectionID", "7");
        return c;
    }
    std::shared_ptr<Dataset_Cardovane> open(const std::shared_ptr<DataStore>& c)
    {
        // The merge's own points: shots from ID 1 and stations from ID 501, the IDs that gathers
        // are expected to carry. The tests read m_loaded as soon as open() returns, so the load
        // must be finished by then. A failed load still returns a dataset, and callers have to
        // check the flag.
        auto d = std::make_shared<Dataset_Cardovane>(pointTable("Shot", 1, 2), pointTable("Station", 501, 3), c);
        d->threaded_load();
        return d;
    }
    std::shared_ptr<Dataset_Cardovane> open() { return open(connection()); }

    // The 4 big-endian bytes of a cell as Trace.data holds them.
    uint32_t bits(int64_t row, Col col) const
    {
        // The file is read anew on each call, so a value written by the dataset just before is
        // seen. A row takes 4 * 8 = 32 bytes; row 4 of kUser, for example, starts at 4 * 32 + 4 *
        // 3 = 140. The offset holds only while the project has exactly the columns of Col.
        const auto bytes = readBytes(p.traceDataPath());
        const size_t at = static_cast<size_t>(row * 4 * kColumns + 4 * col);
        return (uint32_t(bytes.at(at)) << 24) | (uint32_t(bytes.at(at + 1)) << 16) |
               (uint32_t(bytes.at(at + 2)) << 8) | uint32_t(bytes.at(at + 3));
    }
    float floatAt(int64_t row, Col col) const
    {
        const uint32_t b = bits(row, col);
        float f;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
        // 1065353216.0f.
        std::memcpy(&f, &b, 4);
        return f;
    }
    std::vector<float> floats(Col col) const
    {
        std::vector<float> out;
        for (int64_t r = 0; r < 6; ++r) out.push_back(floatAt(r, col));
        return out;
    }
    std::vector<int32_t> ints(Col col) const
    {
        std::vector<int32_t> out;
        for (int64_t r = 0; r < 6; ++r) out.push_back(static_cast<int32_t>(bits(r, col)));
        return out;
    }
    // Sets a float column through the pick path (trace_column_update).
    void setFloats(Dataset_Cardovane& d, const std::string& ourName, const std::vector<float>& values)
    {
        // Builds the smallest table the update accepts here: one row per value, keyed by Counter
        // and ConnectionID. Position r in `values` therefore lands in project row r.
        auto t = std::make_shared<Table>("Trace", static_cast<int64_t>(values.size()));
        const int32_t c = t->column_add("Counter", ColumnType::Int64);
        const int32_t k = t->column_add("ConnectionID", ColumnType::Int32);
        const int32_t v = t->column_add(ourName, ColumnType::Float);
        for (size_t r = 0; r < values.size(); ++r) {
            t->putInt64(r, c, static_cast<int64_t>(r));
            t->putInt32(r, k, 7);
            t->putFloat(r, v, values[r]);
        }
        EXPECT_TRUE(d.trace_column_update(t, ourName)) << ourName;
    }

    // Must be declared before p, whose initializer takes the path of this folder. Being destroyed
    // after p, the folder outlives the project object, and QTemporaryDir then deletes it with
    // everything the test wrote.
    QTemporaryDir m_dir;
    std::string m_home;
    SiblingProject p{m_dir.path().toStdString()};
};

}  // namespace

TEST_F(CardovaneDataset, LoadsTheProjectAndServesGathersInMergeIDs)
{
    auto d = open();
    ASSERT_TRUE(d->m_loaded);
    EXPECT_EQ(d->name(), "Survey");
    EXPECT_EQ(d->storage(), "DatasetMethod_Cardovane");
    EXPECT_EQ(d->path().text(), m_home + "/RefractionProjects/Survey");
    EXPECT_EQ(d->trace_count(), 6);
    EXPECT_EQ(d->m_sortOrder, "Shot");
    EXPECT_EQ(d->connection_id(), 7);
    // Compares the shared store itself, not its contents: the dataset exposes the project's store
    // as its information.
    EXPECT_EQ(d->m_information, d->m_project->m_store);
    EXPECT_TRUE(d->has_shot_gathers());
    // Names are reported as this system knows them.
    EXPECT_EQ(d->pick_column_names(), (std::vector<std::string>{"Pick_User", "Pick_NearestTime"}));
    // Column 1 is kReceiver in the row layout, and the sibling's geometry calls that point
    // ReceiverID; the dataset reports it as StationID.
    EXPECT_EQ(d->trace_column_names().at(1), "StationID");
    EXPECT_TRUE(d->trace_column_exists("Counter"));
    EXPECT_FALSE(d->trace_column_exists("Pick_Missing"));

    // Asks with the project's shot ID 1001 and gets merge shot 2 back. It is the second shot of 3
    // stations, so its traces are rows 3, 4 and 5.
    auto g = d->gather(1001, true, "Shot");
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{501, 502, 503}));
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{7, 7, 7}));

    // A sort order other than the dataset's "Shot" gives an empty gather and not a null pointer,
    // so callers can ask for traceCount() without a check. The only sign of the miss is the line
    // on standard output, hence the capture around the call.
    testing::internal::CaptureStdout();
    auto none = d->gather(1000, true, "Trace");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none->traceCount(), 0);
    EXPECT_NE(out.find("Dataset_Cardovane::gather (g.get() == nullptr) "), std::string::npos);

    // The comma expression sets the range, runs the query and yields the resulting table, in that
    // order. Both ends are included: 2 to 4 gives three rows, Counter 2, 3 and 4.
    auto t = (d->TraceTable_StartIndex = 2, d->TraceTable_EndIndex = 4, d->traces_by_counter_range(), d->m_traceTable);
    ASSERT_EQ(t->row_count(), 3);
    EXPECT_EQ(t->getInt64(0, t->column_index("Counter", -1)), 2);
    EXPECT_EQ(t->getInt64(2, t->column_index("ConnectionID", -1)), 7);
}

// The sibling writes its geometry files itself; a line written twice (here
// with another easting the second time) costs the repeat only: the project
// loads with the first row of the ID, says so once, and its points still
// match the merge's.
TEST_F(CardovaneDataset, RepeatedGeometryLinesKeepTheFirstRowOfTheirID)
{
    // `lines` replaces the whole geometry file, `shots` selects which of the project's point
    // tables is checked, and `eastings` lists what must remain, in row order. In the shot case the
    // second 1001 line has easting 999, so finding 225 proves that the first row was kept.
    struct Case {
        const char* file;
        std::vector<std::string> lines;
        bool shots;
        std::vector<double> eastings;
    };
    const std::vector<Case> cases = {
        {"SHOT.csv",
         {"ShotID,Easting,Northing,Elevation,Polarity,LineNumber,PointNumber,PointIndex", "1000,25,30,110,1,1,100,1",
          "1001,225,30,110,-1,1,101,1", "1001,999,30,110,-1,1,101,1"},
         true,
         {25, 225}},
        {"RECEIVER.csv",
         {"ReceiverID,Easting,Northing,Elevation,LineNumber,PointNumber,PointIndex", "5000,0,0,100,1,100,1",
          "5001,50,0,100,1,101,1", "5001,50,0,100,1,101,1", "5002,100,0,100,1,102,1"},
         false,
         {0, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Runs again for each case so that both geometry files are whole before one is replaced;
        // otherwise the repeated shot line would still be there in the receiver case and add a
        // second message.
        SetUp();
        // Removes whatever an earlier load left in the side folder, so this load works from the
        // CSV files just written.
        QDir(QString::fromStdString(p.sideFolder())).removeRecursively();
        const std::string file = p.versionFolder() + "/CSV/" + c.file;
        ASSERT_TRUE(writeLines(file, c.lines));
        // Has to exist before open(), since the message about the repeat is issued during the
        // load.
        Reports reports;
        auto d = open();
        ASSERT_TRUE(d->m_loaded);
        ASSERT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        const std::string said = reports.messages().front();
        EXPECT_NE(said.find(file), std::string::npos) << said;
        EXPECT_NE(said.find("1 row repeats"), std::string::npos) << said;

        Table& t = c.shots ? *d->m_project->m_shotTable : *d->m_project->m_stationTable;
        ASSERT_EQ(t.row_count(), static_cast<int64_t>(c.eastings.size()));
        // The ID map must have one entry per kept row; a larger or smaller map would mean that the
        // dropped line had left a trace in the lookup.
        EXPECT_EQ(t.m_mapID.size(), c.eastings.size());
        for (size_t r = 0; r < c.eastings.size(); ++r)
            EXPECT_EQ(t.getDouble(r, t.column_index("Easting", -1)), c.eastings[r]) << "row " << r;
        auto g = d->gather(1001, true, "Shot");
        ASSERT_EQ(g->traceCount(), 3);
        EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{2, 2, 2}));
        EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{501, 502, 503}));
    }
}

TEST_F(CardovaneDataset, ConnectionWithoutProjectKeysStaysUnloadedAndWritesNothing)
{
    // Taken before any dataset is opened, so the comparison at the end covers the failed loads as
    // well as the calls made after them.
    const auto before = readBytes(p.traceDataPath());
    for (const char* key : {"BrellinHome", "Project", "Version"}) {
        auto c = connection(key);
        Reports reports;
        auto d = open(c);
        EXPECT_FALSE(d->m_loaded) << key;
        EXPECT_TRUE(reports.any(key)) << key;
        // Nothing reaches a project: no gathers, no writes.
        EXPECT_TRUE(d->trace_column_fill("Pick_User", 3)) << key;
        // Each entry is a pair of ConnectionID and Counter. The entry carries this connection's
        // own ID, so it is the missing project that stops the write, not a mismatch of IDs.
        d->trace_kill({{7, 1}}, true);
        EXPECT_EQ(d->gather(1000, false, "Shot")->traceCount(), 0);
        EXPECT_TRUE(d->dxdy_check_map().empty());
        EXPECT_EQ(d->trace_count(), 0);
    }
    // A project name that is not one folder name is refused by the reader.
    auto c = connection();
    // Followed as a relative path from the RefractionProjects folder, this would arrive at the
    // real project. The load therefore fails because of the form of the name, not because the
    // folder is absent.
    c->value_set("Project", "../RefractionProjects/Survey");
    Reports reports;
    EXPECT_FALSE(open(c)->m_loaded);
    EXPECT_TRUE(reports.any("dataset not loaded"));

    EXPECT_EQ(readBytes(p.traceDataPath()), before);
    // Walks the whole temporary tree, hidden files included, since a refused load must not leave
    // an error file anywhere, nor create the side folder.
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) EXPECT_FALSE(it.next().contains("ERROR"));
    EXPECT_FALSE(QDir(QString::fromStdString(p.sideFolder())).exists());
}

TEST_F(CardovaneDataset, KillAndFillWriteValuesOfTheColumnsType)
{
    auto d = open();
    // Entries of another connection are ignored; "Killed" is a float column.
    d->trace_kill({{7, 1}, {8, 2}, {7, 4}}, true);
    // The column starts as 50.5 + row. Rows 1 and 4 become 1.0, and row 2 keeps 52.5 because its
    // entry names connection 8.
    EXPECT_EQ(floats(kKilled), (std::vector<float>{50.5f, 1.0f, 52.5f, 53.5f, 1.0f, 55.5f}));
    EXPECT_EQ(bits(1, kKilled), 0x3F800000u);  // 1.0f, not the int 1

    EXPECT_TRUE(d->trace_column_fill("Static", 3));
    EXPECT_EQ(bits(0, kStatic), 0x40400000u);  // 3.0f
    EXPECT_EQ(floats(kStatic), std::vector<float>(6, 3.0f));
    EXPECT_TRUE(d->trace_column_fill("Pick_User", -2));
    EXPECT_EQ(ints(kUser), std::vector<int32_t>(6, -2));
    // Unknown columns change nothing, and there is nothing that failed.
    const auto before = readBytes(p.traceDataPath());
    EXPECT_TRUE(d->trace_column_fill("NoSuchColumn", 5));
    EXPECT_TRUE(d->trace_column_copy("NoSuchColumn", "Static"));
    EXPECT_EQ(readBytes(p.traceDataPath()), before);
}

TEST_F(CardovaneDataset, ProjectWithoutKilledColumnIsLeftUnchanged)
{
    // Removed before open(), so the dataset never sees the column. Marker then moves up one place
    // and the rows get shorter, which makes the cell helpers unusable here; the test compares the
    // whole file instead.
    p.columns.erase(p.columns.begin() + kKilled);
    p.writeTraceTable();
    auto d = open();
    ASSERT_TRUE(d->m_loaded);
    const auto before = readBytes(p.traceDataPath());
    d->trace_kill({{7, 1}}, true);
    EXPECT_EQ(readBytes(p.traceDataPath()), before);
}

TEST_F(CardovaneDataset, ColumnCopyCutsTowardsZero)
{
    auto d = open();
    // The values tell cutting from other conversions: -2.7 gives -2 where rounding down would give
    // -3, and 9.99 gives 9 where rounding to nearest would give 10.
    setFloats(*d, "Pick_NearestTime", {2.7f, -2.7f, 0.4f, -0.0f, 9.99f, 100.5f});
    EXPECT_TRUE(d->trace_column_copy("Pick_NearestTime", "Static"));
    EXPECT_EQ(floats(kStatic), (std::vector<float>{2.0f, -2.0f, 0.0f, 0.0f, 9.0f, 100.0f}));
    // Into an int column the cut value is an int.
    EXPECT_TRUE(d->trace_column_copy("Pick_NearestTime", "Marker"));
    EXPECT_EQ(ints(kMarker), (std::vector<int32_t>{2, -2, 0, 0, 9, 100}));
}

TEST_F(CardovaneDataset, PicksCopyWhereHonoursBothConditions)
{
    struct Case {
        bool sourcePositive;
        bool targetNegative;
        std::vector<float> expected;
    };
    // Source 5, -3, 0, 7, 2, 0.5 over target -1, -1, -1, 4, -9999, 8.
    const std::vector<float> source = {5.0f, -3.0f, 0.0f, 7.0f, 2.0f, 0.5f};
    const std::vector<float> target = {-1.0f, -1.0f, -1.0f, 4.0f, -9999.0f, 8.0f};
    // With the source condition, rows 1 and 2 keep their -1 because -3 and 0 are not positive.
    // With the target condition, rows 3 and 5 keep 4 and 8 because they are not negative, while
    // -9999 in row 4 counts as negative and is replaced by 2. With both, a row must pass both
    // tests.
    const std::vector<Case> cases = {
        {false, false, source},
        {true, false, {5.0f, -1.0f, -1.0f, 7.0f, 2.0f, 0.5f}},
        {false, true, {5.0f, -3.0f, 0.0f, 4.0f, 2.0f, 8.0f}},
        {true, true, {5.0f, -1.0f, -1.0f, 4.0f, 2.0f, 8.0f}},
    };
    for (const auto& c : cases) {
        // Both columns are written again for each case, because the copy before has already
        // changed Static in the same project file.
        auto d = open();
        setFloats(*d, "Pick_NearestTime", source);
        setFloats(*d, "Static", target);
        d->m_copySource = "Pick_NearestTime";
        d->m_copyTarget = "Static";
        d->m_copyOnlySourcePositive = c.sourcePositive;
        d->m_copyOnlyTargetNegative = c.targetNegative;
        EXPECT_TRUE(copyWhere(*d));
        EXPECT_EQ(floats(kStatic), c.expected) << c.sourcePositive << c.targetNegative;
    }
    // An int source over a float target: the int is written exactly, and
    // "positive" means at least 1.
    auto d = open();
    // Every target is negative, so the target condition would let all rows through whatever its
    // setting. Pick_User starts as 100 + row, so all six values also pass the source condition.
    setFloats(*d, "Static", std::vector<float>(6, -1.0f));
    d->m_copySource = "Pick_User";
    d->m_copyTarget = "Static";
    d->m_copyOnlySourcePositive = true;
    EXPECT_TRUE(copyWhere(*d));
    EXPECT_EQ(floats(kStatic), (std::vector<float>{100, 101, 102, 103, 104, 105}));
}

TEST_F(CardovaneDataset, PicksGoIntoTheProjectUnderTheSiblingsNames)
{
    auto d = open();
    // Picks by Counter: only those rows change.
    auto t = StreamBatchPickData_File::create();
    t->PickName = "Pick_NearestTime";
    t->add(0, 11.5f);
    t->add(2, 13.5f);
    // The pick name is this system's; the values arrive in kPickT. Row 1 has no pick and keeps its
    // starting 51.5.
    EXPECT_TRUE(d->merge_picks(t));
    EXPECT_EQ(floats(kPickT), (std::vector<float>{11.5f, 51.5f, 13.5f, 53.5f, 54.5f, 55.5f}));

    // An int pick column takes the pick cut towards zero.
    auto f = StreamBatchPickData_File::create();
    f->PickName = "Pick_User";
    f->add(4, 77.9f);
    EXPECT_TRUE(d->merge_picks(f));
    EXPECT_EQ(static_cast<int32_t>(bits(4, kUser)), 77);

    // The project's picks come back by Counter in this system's names.
    auto cells = sortGather({{4, 1001, 5001, 0.0, 0.0, {0.0f}}, {0, 1000, 5000, 0.0, 0.0, {0.0f}}});
    // The counters alone do not say which project they belong to; the cells get this connection's
    // ID before the picks are looked up.
    setHeaderValues(*cells, "Trace", "ConnectionID", {7, 7}, 3);
    d->gather_by_counters(cells);
    // The cells were listed as Counter 4 then 0 and are expected as 0 then 4. Pick_User shows the
    // 77 merged above for row 4 and the untouched 100 for row 0.
    EXPECT_EQ(headerValues(*cells, "Trace", "Counter"), (std::vector<double>{0, 4}));
    EXPECT_EQ(headerValues(*cells, "Trace", "Pick_User"), (std::vector<double>{100, 77}));
    EXPECT_EQ(headerValues(*cells, "Trace", "Pick_NearestTime"), (std::vector<double>{11.5, 54.5}));
}

TEST_F(CardovaneDataset, DxdySortsLiveInTheProjectsSideFolder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto d = open();
    ASSERT_TRUE(d->m_loaded);
    EXPECT_TRUE(d->dxdy_check_map().empty());  // no "DX_DY_Sorts" yet
    // A sort that does not exist gives a null info but an empty gather, so only the info needs a
    // null check.
    EXPECT_EQ(d->dxdy_info("binsize_25____offset_3000"), nullptr);
    EXPECT_EQ(d->dxdy_gather(0.0, 0.0, "binsize_25____offset_3000")->traceCount(), 0);

    const std::string scratch = m_home + "/scratch";
    // The sort is built in a scratch folder and must end up under the project's side folder. Its
    // traces carry project IDs, and its name comes from the bin size 25 and the offset 3000.
    EXPECT_TRUE(d->dxdy_create(sortOf(scratch, 25, 3000,
                                      {sortGather({{1, 1000, 5001, -37.5, 12.4, {2.0f, 0.0f}},
                                                   {4, 1001, 5001, -40.0, 0.0, {-5.0f, 0.0f}},
                                                   {2, 1000, 5002, 10.0, 0.0, {1.0f, 0.0f}}})}),
                               "ignored"));
    const std::string folder = p.sideFolder() + "/DX_DY_Sorts/binsize_25____offset_3000";
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(folder + "/lookup")));
    // The number in the file name is the bin: -37.5 / 25 = -1.5 and -40 / 25 = -1.6 both fall in
    // bin -2, while 10 / 25 = 0.4 falls in bin 0.
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(folder + "/" + DXDY_Sort::data_file_name(-2))));
    EXPECT_EQ(d->dxdy_check_map(), (std::vector<std::string>{"binsize_25____offset_3000"}));

    auto g = d->dxdy_gather(-37.5, 12.4, "binsize_25____offset_3000");
    // Counters 1 and 4 share the requested bin; Counter 2 lies in bin 0 and is left out.
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{1, 4}));
    EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{1, 2}));  // merge IDs
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{502, 502}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{7, 7}));
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{101, 104}));  // from the project
    auto info = d->dxdy_info("binsize_25____offset_3000");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_binSize, 25);

    // Rebuilding the open sort: the new files are served, not the old lookup.
    EXPECT_TRUE(d->dxdy_create(
        sortOf(m_home + "/scratch2", 25, 3000, {sortGather({{5, 1001, 5002, -37.5, 0.0, {3.0f, 0.0f}}})}), "ignored"));
    // The same name and position as before, but only the rebuilt sort's single trace may appear.
    // Getting Counter 1 and 4 again would mean that the lookup read earlier was still in use.
    auto again = d->dxdy_gather(-37.5, 12.4, "binsize_25____offset_3000");
    ASSERT_EQ(again->traceCount(), 1);
    EXPECT_EQ(headerValues(*again, "Trace", "Counter"), (std::vector<double>{5}));

    // Names that would lead out of the sorts folder are refused.
    VELMORA_SETUP(fs.copy_recursive(VelmoraAppData::root_path_of(folder),
                                    VelmoraAppData::root_path_of(p.projectFolder() + "/outside"), false));
    // A full copy of the sort was placed outside the sorts folder, so that the relative name has
    // real data to reach and an empty answer is not just the result of missing files. "missing"
    // covers the plain case of a well-formed name without a sort.
    for (const char* name : {"../../outside", "..", "", "missing"}) {
        EXPECT_EQ(d->dxdy_gather(0.0, 0.0, name)->traceCount(), 0) << name;
        EXPECT_EQ(d->dxdy_info(name), nullptr) << name;
    }
}
