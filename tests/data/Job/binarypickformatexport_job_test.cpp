/*
 * Exports a small synthetic merge with the binary pick export job and checks the files in two
 * ways: by importing them into a second merge, and by decoding their records against expected
 * lists. The tests share one merge, built once for the suite, and run() launches each export on
 * it. The first test compares with the picks as built, while the second overwrites the picks and
 * kills a shot on disk, so they depend on running in the order they stand in.
 */
#include "data/Job/binarypickformatexport_job.h"

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/tracetable_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A file that can't be read gives an empty vector, which the callers then see as a wrong size or a
// missing record.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
    if (!b) return {};
    return std::vector<uint8_t>(b->data(), b->data() + b->length());
}

// (ShotID, StationID, pick) of each record of a "pick.dat".
std::vector<std::tuple<int32_t, int32_t, float>> picksOf(const std::string& path)
{
    const auto b = bytesOf(path);
    std::vector<std::tuple<int32_t, int32_t, float>> out;
    // Records are 12 bytes: two 4-byte integers and a 4-byte float, in the machine's byte order.
    // The bound stops before an incomplete last record, so 30 bytes would give two records and
    // leave 6 bytes unread. The fields are copied out with memcpy because the byte buffer promises
    // no alignment for them.
    for (size_t at = 0; at + 12 <= b.size(); at += 12) {
        int32_t shot, station;
        float pick;
        std::memcpy(&shot, b.data() + at, 4);
        std::memcpy(&station, b.data() + at + 4, 4);
        std::memcpy(&pick, b.data() + at + 8, 4);
        out.emplace_back(shot, station, pick);
    }
    return out;
}

// Decodes the geometry with the importer's own reader, so these checks cover what an import would
// see; kind says whether the records are shots or stations.
std::shared_ptr<Table> geometryOf(const std::string& path, const std::string& kind)
{
    ImportBinary_TC reader(kind);
    reader.append(fs().buffer_read_file(VelmoraAppData::root_path_of(path)));
    return reader.m_table;
}

// A line of 4 stations 10 m apart (Easting 1000 .. 1030) and 3 shots at
// points 102, 103 and 104 (Easting 1020 .. 1040): 12 traces, picks offset / 2.
// The polygon holds Eastings below 1025.
class BinaryPickExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come first: root() reads the path from this object.
        s_dir = new QTemporaryDir;
        s_line.stations = 4;
        s_line.shots = 3;
        s_line.shotStep = 1;
        s_line.samples = 10;
        ASSERT_TRUE(buildLineMerge(root(), "Line", s_line));
        Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
        auto polygon = std::make_shared<Polygon>();
        // The edge at 1025 lies between two points of the line, so no shot or station falls on it.
        // Shot 102 (1020) and stations 100 to 102 are inside; shots 103 and 104 and station 103
        // (1030) are outside.
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{900, 4000}, {1025, 4000}, {1025, 6000}, {900, 6000}})
            polygon->addPoint(x, y);
        VELMORA_SETUP(merge.polygon_set(polygon));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder with the merges and exports in it.
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string root() { return s_dir->path().toStdString(); }

    std::string run(const std::string& out, const std::map<std::string, std::string>& values = {},
                    int64_t chunk = 5, std::string* result = nullptr)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("path", root() + "/" + out);
        // Set after the defaults so that a case can replace them; the missing-merge case passes
        // its own merge name this way.
        for (const auto& [k, v] : values) o->value_set(k, v);
        BinaryPickFormatExport_Job job(chunk);
        // Keeps the job's console output out of the test log. GoogleTest allows one stdout capture
        // at a time, so each capture must be ended before the next begins.
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
        if (result) *result = job.info_get("Result");
        return root() + "/" + out;
    }
    // Merge IDs of the table by PointNumber.
    static std::map<int32_t, int32_t> idsByPoint(const Table& t)
    {
        // Tests name shots and stations by point number, while the pick records hold merge IDs;
        // this map links the two. It relies on unique point numbers, as a repeated one would keep
        // just its last row's ID.
        std::map<int32_t, int32_t> ids;
        const int32_t id = t.column_index(t.id_column_name(), -1);
        const int32_t point = t.column_index(Hdr::PointNumber, -1);
        for (int64_t r = 0; r < t.row_count(); ++r) ids[t.getInt32(uint64_t(r), point)] = t.getInt32(uint64_t(r), id);
        return ids;
    }

    // Static because the suite's setup runs before any fixture object exists.
    static QTemporaryDir* s_dir;
    static SyntheticLine s_line;
};

QTemporaryDir* BinaryPickExport::s_dir = nullptr;
SyntheticLine BinaryPickExport::s_line;

}  // namespace

// Exported into a folder and imported again, the survey has its geometry and
// its picks.
TEST_F(BinaryPickExport, ImportedAgainGivesTheSameGeometryAndPicks)
{
    const std::string folder = run("all");
    for (const char* name : {"shot.csv", "shot.dat", "rec.csv", "rec.dat", "pick.dat"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/" + name))) << name;
    // The first geometry record, by hand: marker 90909, then the first shot's ID.
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    const auto shotIDs = idsByPoint(*merge.shot_table());
    const auto shotBytes = bytesOf(folder + "/shot.dat");
    // Three records of 72 bytes, 216 in all, leave no room for a file header.
    ASSERT_EQ(shotBytes.size(), 3u * 72u);
    // 90909 is 0x0001631D, stored with the lowest byte first.
    EXPECT_EQ(std::vector<uint8_t>(shotBytes.begin(), shotBytes.begin() + 4), (std::vector<uint8_t>{0x1D, 0x63, 0x01, 0x00}));
    const auto picks = picksOf(folder + "/pick.dat");
    ASSERT_EQ(picks.size(), 12u);

    registerRoot(root());
    BinaryImportJob import;
    auto o = std::make_shared<DataStore>();
    o->value_set("fsbin", folder);
    o->value_set("leSize", "25");
    o->value_set("leMergeName", "Again");
    o->value_set("cmbVelmoraData", root());
    testing::internal::CaptureStdout();
    import.launch(o);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(import.info_get("Result"), "Failed");

    Program_Merge again("Again", VelmoraAppData::data_root(root()), false, -9999);
    // Rows are matched by point number, not by row or ID, because the new merge may order and
    // number them differently.
    for (const auto& [a, b] : {std::make_pair(merge.shot_table(), again.shot_table()),
                               std::make_pair(merge.station_table(), again.station_table())}) {
        ASSERT_EQ(a->row_count(), b->row_count()) << a->m_name;
        std::map<int32_t, std::pair<double, double>> where;
        for (int64_t r = 0; r < a->row_count(); ++r)
            where[a->getInt32(uint64_t(r), a->column_index(Hdr::PointNumber, -1))] = {
                a->getDouble(uint64_t(r), a->column_index(Hdr::Easting, -1)),
                a->getDouble(uint64_t(r), a->column_index(Hdr::Northing, -1))};
        for (int64_t r = 0; r < b->row_count(); ++r) {
            const int32_t point = b->getInt32(uint64_t(r), b->column_index(Hdr::PointNumber, -1));
            const std::pair<double, double> at = {b->getDouble(uint64_t(r), b->column_index(Hdr::Easting, -1)),
                                                  b->getDouble(uint64_t(r), b->column_index(Hdr::Northing, -1))};
            // A point unknown to the original merge gets a new (0, 0) entry here and fails the
            // comparison.
            EXPECT_EQ(at, where[point]) << a->m_name << " point " << point;
        }
    }
    // Picks by (shot point, station point).
    std::map<std::pair<int32_t, int32_t>, double> expected;
    // For example, shot 102 at 1020 and station 100 at 1000 are 20 m apart, so their pick is 10
    // ms.
    for (int32_t k = 0; k < s_line.shots; ++k)
        for (int32_t s = 0; s < s_line.stations; ++s)
            expected[{s_line.shotPoint(k), s_line.stationPoint(s)}] =
                s_line.firstBreakMs(s_line.shotPoint(k), s_line.stationPoint(s));
    std::map<std::pair<int32_t, int32_t>, double> found;
    auto t = traceTable(again);
    auto shots = again.shot_table();
    auto stations = again.station_table();
    // The ID lookup has to be prepared before getRow() turns the trace table's IDs into rows
    // below.
    shots->prepMapIDForLookup();
    stations->prepMapIDForLookup();
    // Without a trace table the loop is skipped, found stays empty and the size check below fails.
    for (int64_t r = 0; t && r < t->row_count(); ++r) {
        const auto u = uint64_t(r);
        const auto a = uint64_t(shots->getRow(t->getInt64(u, t->column_index(Hdr::ShotID, -1))));
        const auto b = uint64_t(stations->getRow(t->getInt64(u, t->column_index(Hdr::StationID, -1))));
        found[{shots->getInt32(a, shots->column_index(Hdr::PointNumber, -1)),
               stations->getInt32(b, stations->column_index(Hdr::PointNumber, -1))}] =
            t->getDouble(u, t->column_index(Hdr::Pick_User, -1));
    }
    ASSERT_EQ(found.size(), expected.size());
    // The tolerance is there because picks pass through 4-byte floats in "pick.dat".
    for (const auto& [key, pick] : expected) EXPECT_NEAR(found[key], pick, 1e-4) << key.first << "/" << key.second;
}

TEST_F(BinaryPickExport, SelectsShotsStationsAndPicks)
{
    // Picks: offset / 2 but 0.5 and 0.51 in rows 1 and 2.
    columnWrite(root(), "Line", Hdr::Pick_User, [](int64_t r, Table&) {
        // Picks now depend on the row alone: row 0 gets 0 and row 7 gets 35. Rows 1 and 2 sit just
        // either side of what the valid-picks case accepts: 0.5 is dropped and 0.51 kept.
        return r == 1 ? 0.5 : r == 2 ? 0.51 : 5.0 * double(r);
    });
    {
        // The inner scope closes this merge before the next one opens the same folder, so the kill
        // is read back from disk.
        Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
        EXPECT_TRUE(merge.geometry_kill_shot(idsByPoint(*merge.shot_table())[103], true));
    }
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    const auto shotIDs = idsByPoint(*merge.shot_table());
    const auto stationIDs = idsByPoint(*merge.station_table());
    // Lists the expected records shot by shot and station by station. The comparison is between
    // vectors, so the order in the file counts too.
    auto pickRows = [&](const std::function<bool(int32_t, int32_t, int64_t)>& keep) {
        std::vector<std::tuple<int32_t, int32_t, float>> rows;
        for (int32_t k = 0; k < s_line.shots; ++k)
            for (int32_t s = 0; s < s_line.stations; ++s) {
                // Row number in the trace table: the second shot (k = 1) at the third station (s =
                // 2) is 1 * 4 + 2 = 6, with pick 30.
                const int64_t r = k * s_line.stations + s;
                if (!keep(s_line.shotPoint(k), s_line.stationPoint(s), r)) continue;
                const float pick = r == 1 ? 0.5f : r == 2 ? 0.51f : float(5.0 * double(r));
                rows.emplace_back(shotIDs.at(s_line.shotPoint(k)), stationIDs.at(s_line.stationPoint(s)), pick);
            }
        return rows;
    };
    const auto offset = [&](int32_t shot, int32_t station) {
        return std::fabs(s_line.easting(shot) - s_line.easting(station));
    };
    // The shots and stations are the point numbers expected in the geometry files, and keep picks
    // the expected pick records. They are separate because the two can differ: shot 103 is killed
    // and so absent from each shot set, yet its picks are still exported.
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::set<int32_t> shots, stations;
        std::function<bool(int32_t, int32_t, int64_t)> keep;
    } cases[] = {
        {"everything; the killed shot's picks too", {}, {102, 104}, {100, 101, 102, 103},
         [](int32_t, int32_t, int64_t) { return true; }},
        {"valid picks only", {{"chk_valid", "1"}}, {102, 104}, {100, 101, 102, 103},
         [](int32_t, int32_t, int64_t r) { return r != 0 && r != 1; }},
        {"shots outside, stations inside", {{"PickerShotPolygonRequirement", "2"}, {"PickerStationPolygonRequirement", "1"}},
         {104}, {100, 101, 102}, [&](int32_t shot, int32_t station, int64_t) {
             // Shots 103 and 104 lie outside and three stations inside, which gives six picks,
             // although just shot 104 has a geometry record.
             return s_line.easting(shot) > 1025 && s_line.easting(station) < 1025;
         }},
        {"one offset", {{"chkOff", "1"}, {"leMinOff", "20"}, {"leMaxOff", "20"}}, {102, 104}, {100, 101, 102, 103},
         [&](int32_t shot, int32_t station, int64_t) { return offset(shot, station) == 20.0; }},
        {"offsets ignored without chkOff", {{"leMinOff", "20"}, {"leMaxOff", "20"}}, {102, 104}, {100, 101, 102, 103},
         [](int32_t, int32_t, int64_t) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases write to the same folder, so records left from the previous case would show up
        // as a mismatch.
        const std::string folder = run("sel", c.values, 2);
        std::set<int32_t> shots, stations;
        const auto s = geometryOf(folder + "/shot.dat", Hdr::Shot);
        for (int64_t r = 0; r < s->row_count(); ++r) shots.insert(s->getInt32(uint64_t(r), s->column_index(Hdr::PointNumber, -1)));
        const auto t = geometryOf(folder + "/rec.dat", Hdr::Station);
        for (int64_t r = 0; r < t->row_count(); ++r) stations.insert(t->getInt32(uint64_t(r), t->column_index(Hdr::PointNumber, -1)));
        EXPECT_EQ(shots, c.shots);
        // In the one-offset case the picks are 102/100, 103/101 and 104/102, which also shows that
        // both limits are inclusive. Station 103 has no pick there but is still expected, as the
        // offset limits leave the geometry alone.
        EXPECT_EQ(stations, c.stations);
        EXPECT_EQ(picksOf(folder + "/pick.dat"), pickRows(c.keep));
        EXPECT_EQ(linesOf(folder + "/shot.csv").size(), c.shots.size() + 1);
    }
    // A second run into the same folder leaves the same bytes, whatever the chunks.
    const std::string once = run("twice", {}, 1000);
    // Read before the second run, which writes to the same paths.
    const auto first = bytesOf(once + "/pick.dat");
    const auto shotFirst = bytesOf(once + "/shot.csv");
    run("twice", {}, 3);
    EXPECT_EQ(bytesOf(once + "/pick.dat"), first);
    EXPECT_EQ(bytesOf(once + "/shot.csv"), shotFirst);

    std::string result;
    auto o = std::map<std::string, std::string>{{Hdr::Merge_Name, "None"}};
    run("none", o, 5, &result);
    EXPECT_EQ(result, "Failed");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/none/pick.dat")));

    // A pick column that no dataset has, or requirements that no pick
    // meets, leave nothing to export: no folder and no file.
    for (const auto& values : std::vector<std::map<std::string, std::string>>{
             {{"pickName", "Pick_None"}}, {{"chkOff", "1"}, {"leMinOff", "900"}, {"leMaxOff", "900"}}}) {
        SCOPED_TRACE(values.begin()->second);
        // Clears the "Failed" of the run before, so that it can't pass for this run's result.
        result.clear();
        run("nothing", values, 5, &result);
        EXPECT_EQ(result, "Failed");
        // Both cases use the same folder name, so neither may create it. The offset case asks for
        // 900 when the longest offset on the line is 40.
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root() + "/nothing")));
    }
    // The counterpart to the failures above: the same merge with default options reports success.
    EXPECT_EQ(run("counted", {}, 5, &result), root() + "/counted");
    EXPECT_EQ(result, "Success");
}
