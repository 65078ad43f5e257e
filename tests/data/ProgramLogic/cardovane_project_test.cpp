/*
 * Runs the project class against survey folders that SiblingProject writes to disk, from opening
 * and caching through gathers, picks and tables to a trace table larger than one chunk. A test
 * writes its files first, changes them where the case needs it, then opens the project and
 * compares headers, tables or raw file bytes. Cells are read and set through one chunk of rows
 * held in memory, so a set value reaches the file only with a later write such as flush; several
 * tests change the file in between. Problems arrive in two ways, as entries in Reports or as text
 * on standard output, and the tests check which one is used.
 */
#include "data/ProgramLogic/cardovane_project.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/cardovane_lookup.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/cardovanecompressed.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::readBytes;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SiblingProject;

namespace {

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// Reads one column across all traces. A missing column gives -99999 for each trace, so the result
// keeps its length and the comparison fails with readable values.
std::vector<double> headers(Gather& g, const std::string& table, const std::string& column)
{
    std::vector<double> out;
    const int32_t slot = g.headerIndex(table, column);
    for (int32_t i = 0; i < g.traceCount(); ++i)
        out.push_back(slot < 0 ? -99999.0 : g.getTrace(i, false)->getHeader(slot));
    return out;
}

// The step multiplies the index: sequence(0, 50, 50) runs 0, 50, 100 up to 2450.
std::vector<double> sequence(double first, int n, double step = 1.0)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(first + i * step);
    return out;
}

// The byte positions at which two files differ (and the longer one's tail).
std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::vector<size_t> out;
    // The two size tests come first, so neither vector is indexed past its end; each position that
    // only the longer one has counts as a difference.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(i);
    return out;
}

// There is no range check here: at + n must not exceed the size of bytes.
std::string hexAt(const std::vector<uint8_t>& bytes, size_t at, size_t n = 4)
{
    return Tarnwick::Test::bytesToHex(bytes.data() + at, n);
}

// Each test works in a home of its own.
class SiblingProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(QString::fromStdString(Tarnwick::Test::testHome() + "/sibling_XXXXXX"));
        m_home = m_dir->path().toStdString();
    }
    // An empty version stands for the project's own one. Standard output is not captured here, so
    // a test that looks at the messages can put its own capture around the call.
    std::shared_ptr<Cardovane_Project> open(const SiblingProject& p, bool force = false, bool interactive = false,
                                            const std::shared_ptr<ProgressNotice>& progress = nullptr,
                                            const std::string& version = "")
    {
        return std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(m_home), p.m_project, version.empty() ? p.m_version : version,
                                                   force, interactive, true, progress);
    }
    // Owns the folder on disk; Qt removes it with its content when the fixture is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_home;
};

}  // namespace

TEST_F(SiblingProjectTest, OpeningCachesGeometryAndLookupsInTheSideFolder)
{
    SiblingProject p(m_home);
    p.write();
    testing::internal::CaptureStdout();
    auto project = open(p);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(project->valid());
    EXPECT_NE(out.find("generate_sort_information() ShotLookup->save()"), std::string::npos);
    for (const char* name : {"data.store", "shot.table", "station.table", "shot.lookup", "station.lookup",
                             "TraceSample.csv", "TraceSample.data", "TraceSample.txt"})
        EXPECT_TRUE(exists(p.sideFolder() + "/" + name)) << name;
    // Four shots with 50 stations each, one row for each pair.
    EXPECT_EQ(project->m_num_traces, 200);
    EXPECT_EQ(project->m_shotTable->row_count(), 4);
    EXPECT_EQ(project->m_stationTable->row_count(), 50);
    // RECEIVER.csv's ReceiverID is this system's StationID; the polarity is kept.
    EXPECT_TRUE(project->m_stationTable->column_exists("StationID"));
    EXPECT_TRUE(project->m_shotTable->column_exists("Polarity_Old"));
    EXPECT_EQ(project->order(), "Shot");
    EXPECT_TRUE(project->m_store->value_get_bool("ShotSortValid", false));
    // Each station comes back every 50 rows, so its rows form no single run. The default passed in
    // both calls is the opposite of the expected value, so a missing key fails the check as well.
    EXPECT_FALSE(project->m_store->value_get_bool("StationSortValid", true));
    // Shot 1001 is the second shot: it starts at row 50 and has 50 rows.
    EXPECT_EQ(project->ShotLookup->range(1001), (std::pair<int64_t, int64_t>(50, 50)));
    EXPECT_EQ(project->m_trend->m_list.size(), 1u);
    EXPECT_EQ(project->m_polygon->pointCount(), 4);
    ASSERT_TRUE(project->m_seismic);
    EXPECT_TRUE(project->m_seismic->valid());
    // The whole table fits one chunk.
    EXPECT_EQ(project->m_chunkRows, 200);
    project.reset();

    // A second open reads the side folder: the CSV files are not read again
    // and the lookups are not rebuilt.
    Tarnwick::Test::writeLines(p.versionFolder() + "/CSV/SHOT.csv", {"ShotID,Easting,Northing", "1000,0,0"});
    testing::internal::CaptureStdout();
    project = open(p);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(project->m_shotTable->row_count(), 4);
    EXPECT_EQ(out.find("generate_sort_information()"), std::string::npos);
    EXPECT_EQ(project->gather_shot(1002, false)->traceCount(), 50);
    project.reset();

    // Another version rebuilds the geometry from its own CSV files.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(p.projectFolder() + "/Versions/V2/CSV")));
    Tarnwick::Test::writeLines(p.projectFolder() + "/Versions/V2/CSV/SHOT.csv",
                               {"ShotID,Easting,Northing", "1000,0,0", "1001,10,0"});
    project = open(p, false, false, nullptr, "V2");
    // Two shots instead of the cached four show that the change of version was noticed. V2 has no
    // RECEIVER.csv, which leaves the station table empty rather than filled from V1.
    EXPECT_EQ(project->m_shotTable->row_count(), 2);
    EXPECT_EQ(project->m_store->value_get("current_version", ""), "V2");
    EXPECT_EQ(project->m_stationTable->row_count(), 0);
    project.reset();

    // A forced rescan rebuilds everything.
    testing::internal::CaptureStdout();
    project = open(p, true);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("generate_sort_information()"), std::string::npos);
    // SHOT.csv of V1 still holds the single shot written above, and only now is it read.
    EXPECT_EQ(project->m_shotTable->row_count(), 1);
    project.reset();

    // A data.store that cannot be read leaves an empty store: the project
    // opens and makes its lookups again.
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.sideFolder() + "/data.store", {1, 2, 3, 4, 5, 6, 7, 8}));
    testing::internal::CaptureStdout();
    project = open(p);
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(project->valid());
    EXPECT_NE(out.find("generate_sort_information() ShotLookup->save()"), std::string::npos);
    EXPECT_EQ(project->order(), "Shot");
    // The geometry knows just shot 1000 by now, yet shot 1003 gathers its 50 traces: the rows come
    // from the lookup, not from the shot table.
    EXPECT_EQ(project->gather_shot(1003, false)->traceCount(), 50);
}

TEST_F(SiblingProjectTest, GathersByShotStationAndRows)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    ASSERT_TRUE(project->valid());

    const auto shot = project->gather_shot(1001, true);
    ASSERT_EQ(shot->traceCount(), 50);
    // Counter is the row number in the trace table, so shot 1001 gives 50 to 99.
    EXPECT_EQ(headers(*shot, "Trace", "Counter"), sequence(50, 50));
    EXPECT_EQ(headers(*shot, "Trace", "StationID"), sequence(5000, 50));
    EXPECT_EQ(headers(*shot, "Station", "StationID"), sequence(5000, 50));
    EXPECT_EQ(headers(*shot, "Shot", "ShotID"), std::vector<double>(50, 1001));
    EXPECT_EQ(headers(*shot, "Station", "Easting"), sequence(0, 50, 50));
    EXPECT_EQ(headers(*shot, "Shot", "Easting"), std::vector<double>(50, SiblingProject::shotX(1)));
    const auto offsets = headers(*shot, "Trace", "Offset");
    // Trace 7 has its station at easting 350 and its shot at 225, with 30 between the northings:
    // the root of 15625 + 900 + 0.0001, about 128.55. The small term keeps the root above zero
    // even where shot and station coincide.
    EXPECT_DOUBLE_EQ(offsets[7], std::sqrt(std::pow(350.0 - 225.0, 2) + 30.0 * 30.0 + 0.0001));
    // The seismic, decoded.
    EXPECT_EQ(shot->m_samplesPerTrace, 24);
    EXPECT_EQ(shot->m_sampleInterval, 2.0f);
    const auto samples = shot->getTrace(3, false)->m_samples;
    ASSERT_EQ(samples->length, 24u);
    // Trace 3 of shot 1001 is row 53. Samples are stored as bytes in blocks of eight with a scale
    // for each block: sample 10 lies in block 1, and its byte is multiplied by 125 and divided by
    // that block's scale.
    for (int32_t j = 0; j < 24; ++j)
        EXPECT_EQ(samples->m_data[j],
                  SiblingProject::sampleByte(53, j) * (125.0f / SiblingProject::blockScale(53, j / 8)))
            << j;

    // Any rows, in any order: ascending, with the columns as headers.
    const auto rows = project->gather_rows({150, 3, 77, -1, 200}, false);
    // Rows -1 and 200 lie outside 0 to 199 and are dropped without failing the call.
    ASSERT_EQ(rows->traceCount(), 3);
    EXPECT_EQ(headers(*rows, "Trace", "Counter"), (std::vector<double>{3, 77, 150}));
    // The written user picks repeat with each shot: row 77 is the 27th station index and holds
    // 127, while row 150 starts a new shot at 100.
    EXPECT_EQ(headers(*rows, "Trace", "Pick_User"), (std::vector<double>{103, 127, 100}));
    EXPECT_EQ(headers(*rows, "Trace", "Static"), (std::vector<double>{0.75, 19.25, 37.5}));
    EXPECT_EQ(headers(*rows, "Trace", "Pick_NearestTime"),
              (std::vector<double>{SiblingProject::pickFloat(3), SiblingProject::pickFloat(77),
                                   SiblingProject::pickFloat(150)}));
    // Without the seismic a trace still has a sample array, of 10 samples instead of the 24 in the
    // file.
    EXPECT_EQ(rows->getTrace(0, false)->m_samples->length, 10u);

    // The rows of a station are not one run in a table sorted by shot.
    EXPECT_EQ(project->gather_station(5003, false)->traceCount(), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(project->gather_shot(999, false)->traceCount(), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Cardovane_Project::gather_shot bad id 999"),
              std::string::npos);

    // A table sorted by station, with one row of a negative shot ID.
    SiblingProject byStation(m_home, "ByStation");
    // Four rows for each station: row 6 is shot 1002 at station 5001. Row 9 would be shot 1001 at
    // station 5002 but gets the ID -1.
    byStation.ids = [](int64_t r) {
        return std::make_pair(r == 9 ? -1 : 1000 + static_cast<int32_t>(r % 4), 5000 + static_cast<int32_t>(r / 4));
    };
    byStation.write();
    auto other = open(byStation);
    EXPECT_EQ(other->order(), "Station");
    const auto station = other->gather_station(5002, false);
    // Station 5002 owns rows 8 to 11. Row 9 lies inside the run but is left out because of its
    // negative shot ID.
    EXPECT_EQ(headers(*station, "Trace", "Counter"), (std::vector<double>{8, 10, 11}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(other->gather_shot(1001, false)->traceCount(), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("bad id 1001"), std::string::npos);
}

TEST_F(SiblingProjectTest, PicksWriteChangesOnlyThePickCells)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    const auto before = readBytes(p.traceDataPath());
    const int64_t row = p.bytesPerRow();

    auto picks = StreamBatchPickData::create("Pick_User");
    picks->add(1, 10, 12.7f);
    picks->add(1, 11, 33.2f);
    // The arguments are connection, row and value. An int column drops the fraction, so 15.9 is
    // stored as 15 and not rounded to 16.
    picks->add(1, 10, 15.9f);  // the later pick of row 10 wins
    picks->add(2, 12, 99.0f);  // another connection: not this project's
    std::shared_ptr<StreamProjectAccess> access = project;
    access->batch_picks_write(picks);
    auto after = readBytes(p.traceDataPath());
    // 110 becomes 15 and 111 becomes 33: only the low bytes of the two cells.
    EXPECT_EQ(differences(before, after), (std::vector<size_t>{size_t(10 * row + 15), size_t(11 * row + 15)}));
    // Cells are stored with the high byte first, so the low byte of the int at offset 12 is byte
    // 15 of the row. With 24 bytes per row, the change for row 10 is at 10 * 24 + 15 = 255.
    EXPECT_EQ(hexAt(after, 10 * row + 12), "00 00 00 0F");
    EXPECT_EQ(hexAt(after, 11 * row + 12), "00 00 00 21");
    // Three picks came in for connection 1, but the two for row 10 count as one.
    EXPECT_EQ(project->m_picksWritten, 2);

    // A float column takes the pick itself.
    auto times = StreamBatchPickData::create("Pick_NearestTime");
    times->add(1, 20, 12.7f);
    EXPECT_TRUE(project->picks_write(times));
    after = readBytes(p.traceDataPath());
    // The float keeps its fraction: 12.7 is 41 4B 33 33, high byte first, in the cell at offset
    // 16.
    EXPECT_EQ(hexAt(after, 20 * row + 16), "41 4B 33 33");

    // Nothing for connection 2 only, or for a pick name without a column.
    const auto unchanged = readBytes(p.traceDataPath());
    auto second = StreamBatchPickData::create("Pick_User");
    second->add(2, 30, 55.0f);
    // Having nothing to write is a success, and so is a null batch below; only a pick name without
    // a column returns false.
    EXPECT_TRUE(project->picks_write(second));
    auto unknown = StreamBatchPickData::create("Pick_Unknown");
    unknown->add(1, 30, 55.0f);
    EXPECT_FALSE(project->picks_write(unknown)) << "a pick name without a column stores nothing";
    EXPECT_TRUE(project->picks_write(nullptr));
    EXPECT_EQ(readBytes(p.traceDataPath()), unchanged);
}

TEST_F(SiblingProjectTest, FlushKeepsOtherProcessesChanges)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    const int64_t row = p.bytesPerRow();
    ASSERT_EQ(project->value_int(0, 0), 1000);  // the chunk is in memory now

    // Another process changes other cells of the file meanwhile: row 30's
    // shot and, in row 10, the cell next to the pick.
    auto bytes = readBytes(p.traceDataPath());
    // The low byte of the shot cell in row 30. The chunk in memory still holds the old value, so
    // writing whole rows or the whole chunk back would undo this change.
    bytes[30 * row + 3] = 0x77;
    bytes[10 * row + 8 + 3] = 0x66;
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.traceDataPath(), bytes));

    project->set_int(10, 12, 777);
    project->set_float(10, 16, 1.5f);
    EXPECT_EQ(project->value_int(10, 12), 777);
    // The flush must write just the cells that were set: the cell at offset 8 is a direct
    // neighbour of the pick and still has to keep the other process's byte.
    ASSERT_TRUE(project->flush());
    const auto after = readBytes(p.traceDataPath());
    EXPECT_EQ(after[30 * row + 3], 0x77);
    EXPECT_EQ(after[10 * row + 8 + 3], 0x66);
    // 777 is hex 309, and 1.5 as a float is 3F C0 00 00; the two cells lie side by side at offsets
    // 12 and 16.
    EXPECT_EQ(hexAt(after, 10 * row + 12, 8), "00 00 03 09 3F C0 00 00");
    for (const size_t at : differences(bytes, after)) {
        EXPECT_GE(at, size_t(10 * row + 12));
        EXPECT_LT(at, size_t(10 * row + 20));
    }

    // Cells outside the table or the row are neither read nor written.
    Reports reports;
    EXPECT_EQ(project->value_int(200, 0), -9999);
    EXPECT_EQ(project->value_int(-1, 0), -9999);
    // A cell has four bytes, so offset 21 would end at byte 25 of a 24-byte row. The last offset
    // that fits is 20.
    EXPECT_EQ(project->value_int(0, 21), -9999);
    project->set_int(200, 0, 1);
    project->set_int(0, -4, 1);
    VELMORA_SETUP(project->flush());
    // The rejected values must not wait for a later write either, hence the flush before the file
    // is compared.
    EXPECT_EQ(readBytes(p.traceDataPath()), after);
    EXPECT_TRUE(reports.lines().empty());
}

TEST_F(SiblingProjectTest, AChunkThatFailedToReadIsNeitherServedNorSaved)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    ASSERT_EQ(project->value_int(3, 8), 3);
    const auto original = readBytes(p.traceDataPath());

    // The file is cut short; the dataset asks for a new read.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(p.traceDataPath()), 100));
    // Without this the chunk already in memory would go on answering, and the shortened file would
    // not be noticed.
    project->m_reloadRequested = true;
    Reports reports;
    // Row 3 takes bytes 72 to 95 and is still present in the 100 bytes left. It reads as -9999 all
    // the same, because the read of the chunk failed as a whole.
    EXPECT_EQ(project->value_int(3, 8), -9999);
    EXPECT_EQ(project->value_int(150, 8), -9999);
    project->set_int(3, 12, 4242);
    // Two reads and one set touched the failed chunk, but the failure is reported once.
    EXPECT_EQ(reports.lines().size(), 1u);

    // The file comes back: nothing was written into it, and the rows read anew.
    ASSERT_TRUE(Tarnwick::Test::writeBytes(p.traceDataPath(), original));
    // The value 4242 was refused when it was set, so nothing is pending and the flush succeeds
    // without touching the file.
    EXPECT_TRUE(project->flush());
    EXPECT_EQ(readBytes(p.traceDataPath()), original);
    EXPECT_EQ(project->value_int(3, 8), 3);
    EXPECT_EQ(project->value_int(3, 12), SiblingProject::pickUser(3));
}

TEST_F(SiblingProjectTest, NamesAndFolderAreCheckedBeforeAnythingIsWritten)
{
    SiblingProject p(m_home);
    p.write();
    struct Case {
        const char* project;
        const char* version;
    };
    // The cases are steps to a parent folder in either name, an empty name, a line break and a
    // colon. Each must be refused with one report before the side folder is created.
    for (const Case& c : std::vector<Case>{{"..", "V1"},
                                           {"Survey/../Survey", "V1"},
                                           {"Survey", "../V1"},
                                           {"", "V1"},
                                           {"Survey", "V1\n"},
                                           {"Sur:vey", "V1"}}) {
        Reports reports;
        Cardovane_Project project(VelmoraAppData::root_path_of(m_home), c.project, c.version, false, false, true);
        EXPECT_FALSE(project.valid()) << c.project << " " << c.version;
        EXPECT_EQ(reports.lines().size(), 1u) << c.project << " " << c.version;
        EXPECT_FALSE(exists(p.sideFolder())) << c.project << " " << c.version;
        // An invalid project must still answer calls: gathers are empty objects rather than null,
        // and cells read as -9999.
        EXPECT_EQ(project.gather_shot(1000, false)->traceCount(), 0);
        EXPECT_EQ(project.gather_station(5000, false)->traceCount(), 0);
        EXPECT_EQ(project.value_int(0, 0), -9999);
    }

    // A project folder that is a link out of the projects folder.
    const std::string elsewhere = m_home + "/Elsewhere";
    // The name Linked is a plain one and passes the checks on names, so the project can be refused
    // only by looking at where the folder really lies.
    SiblingProject outside(elsewhere, "Real");
    outside.write();
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside.projectFolder()),
                            QString::fromStdString(m_home + "/RefractionProjects/Linked")));
    Reports reports;
    Cardovane_Project linked(VelmoraAppData::root_path_of(m_home), "Linked", "V1", false, false, true);
    EXPECT_FALSE(linked.valid());
    EXPECT_EQ(reports.lines().size(), 1u);
    EXPECT_FALSE(exists(outside.sideFolder()));

    // A missing project or version is said on standard output only.
    Reports none;
    testing::internal::CaptureStdout();
    Cardovane_Project missing(VelmoraAppData::root_path_of(m_home), "Nothing", "V1", false, false, true);
    Cardovane_Project noVersion(VelmoraAppData::root_path_of(m_home), "Survey", "V9", false, false, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Cardovane_Project::Cardovane_Project PROJECT ERROR " + m_home + "/RefractionProjects/Nothing"),
              std::string::npos);
    EXPECT_NE(out.find("Cardovane_Project::Cardovane_Project VERSION ERROR"), std::string::npos);
    // A folder that does not exist is an ordinary answer and not a reported problem, unlike the
    // refused names above.
    EXPECT_TRUE(none.lines().empty());
    EXPECT_FALSE(exists(p.sideFolder()));
}

TEST_F(SiblingProjectTest, TraceDescriptionIsBoundedByTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool valid;
        int64_t rows;
        size_t reports;
    };
    const std::vector<std::string> columns = {"header,ShotID,int,0", "header,ReceiverID,int,4",
                                              "header,IndexInFile,int,8", "header,FBP_User,int,12"};
    // Takes its lists by value, so appending leaves the shared columns list as it is for the next
    // case.
    auto with = [&](std::vector<std::string> first, std::vector<std::string> rest = {}) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    int n = 0;
    // The file holds 200 rows of 24 bytes, so a claim of 900 rows is cut to 200. An int at offset
    // 21 or 24 does not fit the row and is dropped with a report. After the bad cell at 21 the
    // usual columns still supply ShotID at offset 0; in the case with 24 no other shot column
    // remains and the project is not valid.
    for (const Case& c : std::vector<Case>{
             {"as written", with({"info,Trace,24,200"}, columns), true, 200, 0},
             {"more rows than the file holds", with({"info,Trace,24,900"}, columns), true, 200, 1},
             {"a cell past the end of the row", with({"info,Trace,24,200", "header,ShotID,int,21"}, columns), true,
              200, 1},
             {"the shot cell past the end of the row",
              with({"info,Trace,24,200", "header,ReceiverID,int,4", "header,FBP_User,int,12", "header,ShotID,int,24"}),
              false, 200, 1},
             {"a row of no bytes", with({"info,Trace,0,200"}, columns), false, 200, 1},
             {"no info line", columns, false, 0, 0},
             {"no pick column", with({"info,Trace,24,200", "header,ShotID,int,0", "header,ReceiverID,int,4"}), false,
              200, 0},
             {"offsets that are not numbers", with({"info,Trace,24,200", "header,Junk,int,4x"}, columns), true, 200,
              1},
         }) {
        // A folder name for each case, Bounds1, Bounds2 and so on, keeps the cached side folder of
        // one case from answering for the next.
        SiblingProject p(m_home, "Bounds" + std::to_string(++n));
        p.write();
        Tarnwick::Test::writeLines(p.traceCsvPath(), c.lines);
        Reports reports;
        auto project = open(p);
        EXPECT_EQ(project->valid(), c.valid) << c.what;
        EXPECT_EQ(project->m_num_traces, c.rows) << c.what;
        EXPECT_EQ(reports.lines().size(), c.reports) << c.what;
        // The geometry is there whatever the trace table.
        EXPECT_EQ(project->m_stationTable->row_count(), 50) << c.what;
        // Being valid has to mean that gathers work despite the dropped lines, while an invalid
        // project has no shot lookup object at all.
        if (c.valid) {
            EXPECT_EQ(project->gather_shot(1002, false)->traceCount(), 50) << c.what;
        }
        else EXPECT_FALSE(project->ShotLookup) << c.what;
    }

    // Types other than int and float read as int; a repeated name keeps the
    // later column in the map and both in the list.
    SiblingProject p(m_home, "Types");
    p.write();
    Tarnwick::Test::writeLines(p.traceCsvPath(), {"info,Trace,24,200", "header,ShotID,int,0", "header,ReceiverID,int,4",
                                                  "header,FBP_User,int,12", "header,Static,double,20",
                                                  "header,Static,float,20"});
    auto project = open(p);
    ASSERT_TRUE(project->valid());
    EXPECT_EQ(project->m_columns.size(), 5u);
    // column_type answers from the first Static, whose type double is taken as int and gives 1.
    // The map holds the later float, type 4.
    EXPECT_EQ(project->column_type("Static"), 1);
    EXPECT_EQ(project->m_columnsByName.at("Static")->m_type, 4);
    EXPECT_EQ(project->column_offset("FBP_User"), 12);
    EXPECT_EQ(project->column_offset("Nothing"), -9999);
}

TEST_F(SiblingProjectTest, TraceSampleFiles)
{
    // Fewer than 11 rows: empty sample files.
    SiblingProject tiny(m_home, "Tiny");
    // Two shots with four stations make 8 rows, below the 11 needed for a sample.
    tiny.shots = 2;
    tiny.stations = 4;
    tiny.write();
    auto project = open(tiny);
    ASSERT_TRUE(project->valid());
    EXPECT_EQ(QFileInfo(QString::fromStdString(tiny.sideFolder() + "/TraceSample.data")).size(), 0);
    EXPECT_EQ(QFileInfo(QString::fromStdString(tiny.sideFolder() + "/TraceSample.txt")).size(), 0);

    // 30 rows: 20 sampled, one text line for each from row 1.
    SiblingProject small(m_home, "Small");
    // Six shots with five stations make the 30 rows.
    small.shots = 6;
    small.stations = 5;
    small.write();
    project = open(small);
    EXPECT_EQ(QFileInfo(QString::fromStdString(small.sideFolder() + "/TraceSample.data")).size(), 20 * 24);
    std::vector<std::string> lines;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(
        VelmoraAppData::root_path_of(small.sideFolder() + "/TraceSample.txt"), lines, false));
    // Row 0 has no row before it to be compared with, so 20 sampled rows give 19 lines and
    // lines[i] describes row i + 1.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], format_c("%8d%8d%8d%30s%30s", 1, 1000, 5001, "", "REC NEW ENTRY"));
    // Row 5 is the first row of the second shot. Its shot is new, while station 5000 was already
    // met in row 0.
    EXPECT_EQ(lines[4], format_c("%8d%8d%8d%30s%30s", 5, 1001, 5000, "SHOT NEW ENTRY", "REC PRIOR ROW 0"));
    std::vector<std::string> csv;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(small.sideFolder() + "/TraceSample.csv"), csv,
                                            false);
    // TraceSample.csv is a copy of the description lines the project was opened with.
    EXPECT_EQ(csv, project->m_description);
}

TEST_F(SiblingProjectTest, ProbesOfAProjectFolder)
{
    SiblingProject p(m_home);
    p.write();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Cardovane_Project::has_seismic(VelmoraAppData::root_path_of(p.projectFolder())));
    EXPECT_FALSE(Cardovane_Project::has_seismic(VelmoraAppData::root_path_of(m_home + "/RefractionProjects/None")));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Cardovane_Project::has_trend(VelmoraAppData::root_path_of(p.projectFolder())));
    // The names come translated to this system's Pick_ form and in the order of the columns.
    EXPECT_EQ(Cardovane_Project::pick_column_names(VelmoraAppData::root_path_of(p.projectFolder())),
              (std::vector<std::string>{"Pick_User", "Pick_NearestTime"}));
    EXPECT_EQ(Cardovane_Project::trace_count(VelmoraAppData::root_path_of(p.projectFolder())), 200);

    // Empty lines before the first are passed over.
    Tarnwick::Test::writeLines(p.traceCsvPath(), {"", "info,Trace,24,200"});
    EXPECT_EQ(Cardovane_Project::trace_count(VelmoraAppData::root_path_of(p.projectFolder())), 200);

    // A trend of empty locations only; a first line that is not four fields.
    SiblingProject q(m_home, "Second");
    // Both locations exist but carry no values, so a trend file by itself is not enough for
    // has_trend.
    q.trend = {{10, 10, {}}, {20, 20, {}}};
    q.write();
    Tarnwick::Test::writeLines(q.traceCsvPath(), {"# columns", "info,Trace,24,200"});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Cardovane_Project::has_trend(VelmoraAppData::root_path_of(q.projectFolder())));
    testing::internal::GetCapturedStdout();
    // Only the first line that is not empty is looked at. Here it is a remark, so the info line
    // after it is not found and the count is 0.
    EXPECT_EQ(Cardovane_Project::trace_count(VelmoraAppData::root_path_of(q.projectFolder())), 0);
    EXPECT_FALSE(Cardovane_Project::has_trend(VelmoraAppData::root_path_of(m_home + "/RefractionProjects/None")));

    // Two compressed files: the one whose name sorts last is used.
    SiblingProject r(m_home, "Third");
    r.seismicName = "b.sgy_wcf";
    r.sampleInterval = 4.0f;
    r.write();
    // a.sgy_wcf is written after b.sgy_wcf, so the time of writing and the name point to different
    // files. The sample intervals, 1 and 4, tell which one was opened.
    r.seismicName = "a.sgy_wcf";
    r.sampleInterval = 1.0f;
    r.writeSeismic(r.seismicPath(), 200);
    auto project = open(r);
    ASSERT_TRUE(project->m_seismic);
    EXPECT_EQ(project->m_seismicPath.text(), r.projectFolder() + "/Data/b.sgy_wcf");
    EXPECT_EQ(project->m_seismic->sampleInterval(), 4.0f);
}

TEST_F(SiblingProjectTest, PicksIntoGathersAndRowsIntoTables)
{
    SiblingProject p(m_home);
    p.write();
    auto project = open(p);
    auto gather = project->gather_rows({5, 6, 7, 8}, false);
    const int32_t connection = gather->headerIndexAdd("Trace", "ConnectionID", 3);
    const int32_t pick = gather->headerIndex("Trace", "Pick_User");
    for (int32_t i = 0; i < 4; ++i) {
        // Rows 5 and 7 get connection 2, rows 6 and 8 connection 1.
        gather->getTrace(i, false)->setHeaderInt64(connection, i % 2 == 0 ? 2 : 1);
        // Clears the pick that gather_rows has just read, so that a value seen later must come
        // from picks_fill.
        gather->getTrace(i, false)->setHeader(pick, 0);
    }
    project->picks_fill(gather, 1);
    // Sorted by connection, then Counter: rows 6 and 8 (connection 1) first.
    EXPECT_EQ(headers(*gather, "Trace", "Counter"), (std::vector<double>{6, 8, 5, 7}));
    // Only traces of the connection passed in are filled from the table: row 6 gets 106 and row 8
    // gets 108, while the zeros of connection 2 stay.
    EXPECT_EQ(headers(*gather, "Trace", "Pick_User"), (std::vector<double>{106, 108, 0, 0}));

    const auto table = project->table_rows(198, 5);
    EXPECT_EQ(table->m_name, "Trace");
    // Five rows are asked for from 198 on, but the table ends at row 199.
    ASSERT_EQ(table->row_count(), 2);
    EXPECT_EQ(table->getInt32(1, table->column_index("Counter", -1)), 199);
    // Row 198 is 48 rows into the last shot, which gives station 5048.
    EXPECT_EQ(table->getInt32(0, table->column_index("StationID", -1)), 5048);
    EXPECT_EQ(table->getFloat(1, table->column_index("Static", -1)), 199 / 4.0f);
    EXPECT_EQ(table->column_type_of("Pick_NearestTime"), 4);
    // Rows -5 to -3 all lie before the table, and the result is an empty table rather than null.
    EXPECT_EQ(project->table_rows(-5, 3)->row_count(), 0);
}

TEST_F(SiblingProjectTest, TablesOfMoreThanOneChunk)
{
    // 5,000,100 rows of 12 bytes, sorted by shot: 100 rows per shot. The
    // receivers are left out of the geometry, so the coverage pass draws no ray.
    SiblingProject p(m_home, "Large");
    p.shots = 50001;
    p.stations = 100;
    p.columns = {{"ShotID", "int"}, {"ReceiverID", "int"}, {"FBP_User", "int"}};
    p.seismic = false;
    for (int32_t s = 0; s < p.stations; ++s) p.stationsLeftOut.push_back(5000 + s);
    p.write();
    auto progress = std::make_shared<ProgressNotice_Log>();
    testing::internal::CaptureStdout();
    auto project = open(p, false, true, progress);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(project->valid());
    // One row chunk is limited to 5,000,000 rows, which leaves the last 100 rows of this table
    // outside the first chunk.
    EXPECT_EQ(project->m_chunkRows, 5000000);
    const auto opened = progress->calls("open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "Generating preliminary sorts. \n Only done first time project opened");
    EXPECT_EQ(opened[0].second, "Cannot cancel");
    EXPECT_EQ(opened[0].b, 6);
    const auto steps = progress->calls("step");
    // The notice was opened with a total of 6, so exactly six steps must follow, the last one
    // numbered 6, before it is closed once.
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.back().a, 6);
    EXPECT_EQ(progress->calls("close").size(), 1u);
    // Shot 51000 is number 50000 counted from zero, and 50000 * 100 gives its first row, 5000000.
    EXPECT_EQ(project->ShotLookup->range(51000), (std::pair<int64_t, int64_t>(5000000, 100)));

    // The last shot lies past the first chunk: the chunk moves to end at the
    // last row.
    testing::internal::CaptureStdout();
    const auto last = project->gather_shot(51000, false);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(last->traceCount(), 100);
    EXPECT_EQ(headers(*last, "Trace", "Counter").front(), 5000000);
    // A full chunk that ends at the last row, 5000099, starts at 5000100 - 5000000 = 100.
    EXPECT_EQ(project->m_chunkFirst, 100);
    EXPECT_EQ(project->m_chunkLast, 5000099);

    // Cells written on both sides of a chunk move are all saved.
    EXPECT_EQ(project->value_int(0, 0), 1000);
    // This is the last row of the first chunk. The next set lies beyond it and moves the chunk, so
    // this value must be written or kept before its rows leave memory.
    project->set_int(4999999, 8, 11);
    project->set_int(5000099, 8, 22);
    VELMORA_SETUP(project->flush());
    // Reads just the two cells, at row * 12 + 8, instead of loading the whole file of about 60 MB.
    std::vector<uint64_t> positions = {4999999ull * 12 + 8, 5000099ull * 12 + 8};
    std::vector<uint64_t> counts = {4, 4};
    std::vector<std::shared_ptr<Buffer>> cells;
    VelmoraFileSystem::instance().buffer_read(VelmoraAppData::root_path_of(p.traceDataPath()), positions, counts,
                                              cells);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(cells[0]->data(), 4), "00 00 00 0B");
    EXPECT_EQ(Tarnwick::Test::bytesToHex(cells[1]->data(), 4), "00 00 00 16");

    // The coverage pass shows its progress and reports the missing
    // receivers once.
    project->m_coverageInteractive = true;
    Reports reports;
    testing::internal::CaptureStdout();
    const auto coverage = project->ray_coverage_compute(100.0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(coverage->cellCount(), 0);
    // All 5,000,100 rows name a receiver that the geometry lacks, yet one report covers them.
    EXPECT_EQ(reports.lines().size(), 1u);
    EXPECT_FALSE(project->m_coverageInteractive);
    const auto opens = progress->calls("open");
    // The log still holds the call made when the project was opened, so the coverage pass is the
    // second entry.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].first, "Generating raypath coverage. \n Takes roughly 1 minute per 100 million traces");
    EXPECT_EQ(opens[1].b, 6);
}
