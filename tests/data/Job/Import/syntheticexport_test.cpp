#include "data/Job/Import/syntheticexport.h"

#include "data/Job/Import/syntheticexport_2d.h"
#include "data/Job/Import/syntheticreflectors.h"

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/exportbinary_tc.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

class SyntheticExportTest : public ::testing::Test {
protected:
    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& values)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set("fs", m_fs);
        o->value_set("leName", "syn");
        for (const auto& [k, v] : values) o->value_set(k, v);
        return o;
    }
    std::string run(const std::map<std::string, std::string>& values, SyntheticExport& job)
    {
        return runJob(job, options(values));
    }
    QTemporaryDir m_dir;
    std::string m_fs = m_dir.path().toStdString();
};

}  // namespace

TEST(ExportBinaryTC, RowsBecomeGeometryRecords)
{
    ExportBinary_TC tc("Shot");
    tc.add(1000, 3, 4, 1, 12.5, 25.0, 1500.25, 7.0);
    EXPECT_GE(tc.m_colFFID, 0);
    EXPECT_EQ(ExportBinary_TC("Station").m_colFFID, -1);
    auto b = tc.to_buffer();
    ASSERT_EQ(b->position(), 72u);
    const std::vector<uint8_t> head(b->data(), b->data() + 24);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x1D, 0x63, 0x01, 0x00, 0xE8, 0x03, 0x00, 0x00, 3, 0, 0, 0, 4, 0, 0, 0,
                                          1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b->getDoubleAt(24), 12.5);
    EXPECT_EQ(b->getDoubleAt(32), 25.0);
    EXPECT_EQ(b->getDoubleAt(40), 1500.25);
    EXPECT_EQ(b->getDoubleAt(48), 7.0);  // depth before uphole
    EXPECT_EQ(b->getDoubleAt(56), 0.0);
    EXPECT_EQ(b->getDoubleAt(64), 0.0);
}

// The defaults: 17 shot lines of 90 shots, 16 receiver lines of 96
// receivers, 794,880 picks; the same bytes on a second run.
TEST_F(SyntheticExportTest, DefaultSurveyWritesItsFilesAndRepeatsThemExactly)
{
    SyntheticExport job;
    run({{"chkGLI", "1"}, {"segy", "0"}}, job);
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.info_get("JobName"), "Synthetic 3D");
    EXPECT_EQ(job.m_totalPicks, 794880);
    EXPECT_EQ(job.m_totalTraces, 0);
    const std::string out = m_fs + "/syn";
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(out + "/shot.dat")), 110160);
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(out + "/rec.dat")), 110592);
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(out + "/pick.dat")), 9538560);
    const std::string gli = textOf(m_fs + "/syn_1.gli");
    EXPECT_EQ(gli.rfind("shot 1000 10012.500000 10012.500000 1498.050839 0 0\ntrace 1000 ", 0), 0u) << gli.substr(0, 200);
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(out + "/seismic_pp.sgy")));

    const std::string shots = textOf(out + "/shot.dat"), picks = textOf(out + "/pick.dat");
    SyntheticExport again;
    run({{"chkGLI", "1"}, {"segy", "0"}}, again);
    EXPECT_TRUE(textOf(out + "/shot.dat") == shots);
    EXPECT_TRUE(textOf(out + "/pick.dat") == picks);
    EXPECT_TRUE(textOf(m_fs + "/syn_1.gli") == gli);
}

// A small survey in two chunks with both SEG-Y outputs: names carry the
// chunk, identifiers run on, and the seismic repeats exactly.
TEST_F(SyntheticExportTest, ChunksAndSeismicOutputs)
{
    const std::map<std::string, std::string> small = {{"leWidth", "2"}, {"leHeight", "2"}, {"leChunks", "2"},
                                                      {"segy", "2"}, {"chkGLI", "1"}, {"leActiveLines", "3"},
                                                      {"leActiveChannelsPerLine", "39"}, {"leDigi", "8"}};
    SyntheticExport job;
    run(small, job);
    EXPECT_EQ(job.info_get("Result"), "Success");
    for (const char* f : {"/syn_1/shot.dat", "/syn_2/rec.dat", "/syn_2/pick.dat", "/syn/seismic_1_of_2_pp.sgy",
                          "/syn/seismic_2_of_2_psv.sgy", "/syn_1.gli", "/syn_2.gli"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + f))) << f;
    EXPECT_EQ(job.m_totalTraces, 2 * job.m_totalPicks);
    const int64_t pickBytes = fs().file_size(VelmoraAppData::root_path_of(m_fs + "/syn_1/pick.dat")) +
                              fs().file_size(VelmoraAppData::root_path_of(m_fs + "/syn_2/pick.dat"));
    const int64_t picks = pickBytes / 12;
    EXPECT_EQ(picks, job.m_totalPicks);
    auto second = fs().buffer_read_file(VelmoraAppData::root_path_of(m_fs + "/syn_2/shot.dat"));
    auto first = fs().buffer_read_file(VelmoraAppData::root_path_of(m_fs + "/syn_1/shot.dat"));
    EXPECT_EQ(second->getInt32At(4), 1000 + static_cast<int32_t>(first->length() / 72)) << "shot IDs run on";
    // 400 samples of 4 bytes behind each 240-byte header.
    const int64_t pp = fs().file_size(VelmoraAppData::root_path_of(m_fs + "/syn/seismic_1_of_2_pp.sgy")) - 3600;
    EXPECT_EQ(pp % (240 + 1600), 0);
    const std::string seismic = textOf(m_fs + "/syn/seismic_2_of_2_psv.sgy");
    SyntheticExport again;
    run(small, again);
    EXPECT_TRUE(textOf(m_fs + "/syn/seismic_2_of_2_psv.sgy") == seismic);
}

// The shot and station records of the survey's binary files: the folder,
// or each chunk's folder.
int64_t recordsIn(const std::string& fsFolder, int chunks, const char* file)
{
    int64_t bytes = 0;
    for (int k = 1; k <= chunks; ++k)
        bytes += fs().file_size(VelmoraAppData::root_path_of(
            fsFolder + (chunks == 1 ? std::string("/syn") : "/syn_" + std::to_string(k)) + "/" + file));
    return bytes / 72;
}

// The counts the run states (its estimate and its description) are what it
// writes: the README's survey of 462 shots and 432 stations, chunks that
// number their stations each, counts raised to even ones.
TEST_F(SyntheticExportTest, TheStatedCountsAreWhatTheRunWrites)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> options;
        int chunks;
        int64_t shots, stations;  // 0: no literal figure
    } cases[] = {
        {"the README's survey",
         {{"leWidth", "2"}, {"leHeight", "2"}, {"leActiveLines", "12"}, {"leActiveChannelsPerLine", "180"}},
         1, 462, 432},
        {"three chunks",
         {{"leWidth", "2"}, {"leHeight", "2"}, {"leChunks", "3"}, {"leActiveLines", "4"},
          {"leActiveChannelsPerLine", "40"}},
         3, 0, 0},
        {"odd counts and widths between lines",
         {{"leWidth", "2.1"}, {"leHeight", "2.3"}, {"leLineSpacing", "7"}, {"leActiveLines", "5"},
          {"leActiveChannelsPerLine", "41"}},
         1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticExport job;
        run(c.options, job);
        ASSERT_EQ(job.info_get("Result"), "Success") << joined(job.comments());
        const auto description = fs().dataStore_read(VelmoraAppData::root_path_of(m_fs + "/syn/Description.file"));
        ASSERT_TRUE(description);
        const int64_t shots = recordsIn(m_fs, c.chunks, "shot.dat");
        const int64_t stations = recordsIn(m_fs, c.chunks, "rec.dat");
        EXPECT_EQ(description->value_get_int64("Shots", -1), shots);
        EXPECT_EQ(description->value_get_int64("Stations", -1), stations);
        EXPECT_EQ(description->value_get_int64("Traces", -1), job.m_totalPicks);
        if (c.shots) {
            EXPECT_EQ(shots, c.shots);
            EXPECT_EQ(stations, c.stations);
        }
    }
}

// The survey turned 30 degrees about its origin and shifted 1 km in X and
// 2 km in Y: every shot and station written where the turn and shift take
// the unturned survey's, the same picks, and the placing stated in the
// description and the SEG-Y text header.
TEST_F(SyntheticExportTest, RotationAndShiftPlaceEveryWrittenCoordinate)
{
    std::map<std::string, std::string> small = {{"leWidth", "2"}, {"leHeight", "2"},         {"leDigi", "8"},
                                                {"segy", "1"},    {"chkGLI", "1"},           {"leActiveLines", "4"},
                                                {"leActiveChannelsPerLine", "40"}};
    SyntheticExport plain;
    run(small, plain);
    ASSERT_EQ(plain.info_get("Result"), "Success");
    std::map<std::string, std::string> unturned;
    for (const char* f : {"shot.dat", "rec.dat", "pick.dat"}) unturned[f] = textOf(m_fs + "/syn/" + f);

    small["leRotate"] = "30";
    small["leShiftX"] = "1";
    small["leShiftY"] = "2";
    SyntheticExport turned;
    run(small, turned);
    ASSERT_EQ(turned.info_get("Result"), "Success") << joined(turned.comments());
    EXPECT_TRUE(textOf(m_fs + "/syn/pick.dat") == unturned["pick.dat"]) << "the travel times do not move";
    const double c = std::cos(M_PI / 6.0), s = 0.5;
    for (const char* f : {"shot.dat", "rec.dat"}) {
        SCOPED_TRACE(f);
        const std::string now = textOf(m_fs + "/syn/" + f);
        ASSERT_EQ(now.size(), unturned[f].size());
        ASSERT_EQ(now.size() % 72, 0u);
        for (size_t at = 0; at < now.size(); at += 72) {
            double x, y, e, n, z0, z1;
            std::memcpy(&x, unturned[f].data() + at + 24, 8);
            std::memcpy(&y, unturned[f].data() + at + 32, 8);
            std::memcpy(&z0, unturned[f].data() + at + 40, 8);
            std::memcpy(&e, now.data() + at + 24, 8);
            std::memcpy(&n, now.data() + at + 32, 8);
            std::memcpy(&z1, now.data() + at + 40, 8);
            ASSERT_NEAR(e, x * c - y * s + 1000.0, 1e-6) << "record " << at / 72;
            ASSERT_NEAR(n, x * s + y * c + 2000.0, 1e-6) << "record " << at / 72;
            ASSERT_EQ(z1, z0);
            // Identifiers, lines and points as they were.
            ASSERT_EQ(now.compare(at, 24, unturned[f], at, 24), 0);
        }
    }
    // The first shot (12.5, 12.5) in the GLI file, 10 km added as ever.
    const std::string gli = textOf(m_fs + "/syn_1.gli");
    const double e0 = 12.5 * c - 12.5 * s + 1000.0 + 10000.0, n0 = 12.5 * s + 12.5 * c + 2000.0 + 10000.0;
    EXPECT_EQ(gli.rfind(format_c("shot 1000 %f %f ", e0, n0), 0), 0u) << gli.substr(0, 80);

    const auto description = fs().dataStore_read(VelmoraAppData::root_path_of(m_fs + "/syn/Description.file"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get_double("RotationDegrees", -1.0), 30.0);
    EXPECT_EQ(description->value_get_double("ShiftX", -1.0), 1000.0);
    EXPECT_EQ(description->value_get_double("ShiftY", -1.0), 2000.0);
    const std::string placing = "Coordinates turned 30 degrees counterclockwise about the survey origin, then "
                                "shifted 1000.0 m in X and 2000.0 m in Y";
    EXPECT_EQ(description->value_get("Placing", ""), placing);
    Buffer text(3200);
    const std::string segy = textOf(m_fs + "/syn/seismic_pp.sgy");
    ASSERT_GT(segy.size(), 3200u);
    std::memcpy(text.data(), segy.data(), 3200);
    text.ebcdicToAscii();
    const std::string header(reinterpret_cast<const char*>(text.data()), 3200);
    EXPECT_EQ(header.substr(160, 80),
              "Coordinates turned 30 degrees counterclockwise about the survey origin,         ");
    EXPECT_EQ(header.substr(240, 80).rfind("then shifted 1000.0 m in X and 2000.0 m in Y   ", 0), 0u);
}

TEST_F(SyntheticExportTest, RefusedRunsWriteNothingAndFail)
{
    // The GLI file cannot be moved into place.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_fs + "/syn_1.gli")));
    const std::vector<std::map<std::string, std::string>> cases = {
        {{"fs", m_fs + "/missing"}},
        {{"leName", "s"}},
        {{"leName", "../x"}},
        // "<name>_1.gli" would be longer than a name may be.
        {{"leName", std::string(196, 'n')}, {"chkGLI", "1"}},
        {{"chkGLI", "1"}, {"segy", "1"}, {"leWidth", "2"}, {"leHeight", "2"}, {"leDigi", "8"}},
    };
    for (const auto& values : cases) {
        SCOPED_TRACE(values.begin()->first + "=" + values.begin()->second);
        SyntheticExport job;
        run(values, job);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/syn/shot.dat")));
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/syn/pick.dat.partial")));
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/syn_1.gli.partial")))
            << "a failed run removes its temporaries";
    }
}

// The second chunk's GLI file cannot land (a folder stands at its name): the
// first chunk, whole, must not stay behind as a smaller survey.
TEST_F(SyntheticExportTest, AChunkThatCannotLandLeavesNoFileOfTheOthers)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_fs + "/syn_2.gli")));
    SyntheticExport job;
    run({{"leWidth", "2"}, {"leHeight", "2"}, {"leChunks", "2"}, {"segy", "1"}, {"chkGLI", "1"},
         {"leActiveLines", "4"}, {"leActiveChannelsPerLine", "40"}, {"leDigi", "8"}},
        job);
    EXPECT_EQ(job.info_get("Result"), "Failed");
    for (const char* folder : {"/syn", "/syn_1", "/syn_2"})
        EXPECT_TRUE(filesIn(m_fs + folder).empty()) << folder << ": " << joined(filesIn(m_fs + folder));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/syn_1.gli")));
}

// A level V0 + kZ survey imported by the binary import: every shot, station
// and pick arrives, each pick acosh(1 + k^2 d^2 / (2 V0^2)) * 1000 / k.
TEST_F(SyntheticExportTest, AV0kZSurveyImportsWithTheAnalyticPicks)
{
    SyntheticExport job;
    run({{"leWidth", "2"}, {"leHeight", "2"}, {"v0kz", "1"}, {"rad_surface", "2"}, {"leV0", "1500"}, {"leK", "0.5"}},
        job);
    ASSERT_EQ(job.info_get("Result"), "Success");
    const int64_t shots = fs().file_size(VelmoraAppData::root_path_of(m_fs + "/syn/shot.dat")) / 72;
    const int64_t stations = fs().file_size(VelmoraAppData::root_path_of(m_fs + "/syn/rec.dat")) / 72;

    PickMergeRoot root;
    auto r = std::make_shared<DataStore>();
    r->value_set("fsbin", m_fs + "/syn");
    r->value_set("leSize", "50");
    r->value_set("leMergeName", "Syn");
    r->value_set("cmbVelmoraData", root.m_root);
    BinaryImportJob import;
    runJob(import, r);
    Program_Merge merge("Syn", VelmoraAppData::data_root(root.m_root), false, -9999);
    ASSERT_TRUE(merge.valid());
    EXPECT_EQ(merge.shot_table()->row_count(), shots);
    EXPECT_EQ(merge.station_table()->row_count(), stations);
    auto geometry = TomoInversion_Tables::create(merge.shot_table(), merge.station_table());
    Iterator_DiskTableWithMergeGeometry walk(geometry, merge.connection(0));
    walk.m_limitColumns = true;
    walk.m_pickColumnName = "Pick_User";
    int64_t count = 0;
    double worst = 0.0;
    while (walk.next()) {
        ++count;
        const double d = walk.Offset, k = 0.5, v0 = 1500.0;
        const double expected = std::acosh(1.0 + k * k * d * d / (2.0 * v0 * v0)) * 1000.0 / k;
        worst = std::max(worst, std::fabs(walk.Pick - expected) / std::max(1.0, expected));
    }
    EXPECT_EQ(count, job.m_totalPicks);
    EXPECT_LT(worst, 1e-5);
}

namespace {

const std::map<std::string, std::string> kSmallSurvey = {{"leWidth", "2"},      {"leHeight", "2"},
                                                          {"leDigi", "8"},       {"segy", "1"},
                                                          {"chkGLI", "1"},       {"leActiveLines", "4"},
                                                          {"leActiveChannelsPerLine", "40"}};
const char* const kSurveyFiles[] = {"/syn/seismic_pp.sgy", "/syn_1.gli", "/syn/pick.dat", "/syn/shot.dat",
                                    "/syn/rec.dat"};

}  // namespace

// Writes the small survey into SYN_FS and is killed after SYN_KILL_US
// microseconds, or at its end; only at its end when SYN_KILL_US is
// negative, however long the run takes on a loaded machine.
TEST(SyntheticExportChild, IsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const long long us = std::atoll(std::getenv("SYN_KILL_US"));
    if (us >= 0)
        std::thread([after = std::chrono::microseconds(us)] {
            std::this_thread::sleep_for(after);
            ::raise(SIGKILL);
        }).detach();
    auto o = std::make_shared<DataStore>();
    for (const auto& [k, v] : kSmallSurvey) o->value_set(k, v);
    o->value_set("fs", std::getenv("SYN_FS"));
    o->value_set("leName", "syn");
    SyntheticExport job;
    runJob(job, o);
    ::raise(SIGKILL);
}

// Killed at moments from its start to its end, a run leaves each file
// of the survey whole (as a run to the end writes it) or not at all: never a
// SEG-Y file of fewer traces or a GLI file of fewer shots.
TEST_F(SyntheticExportTest, AKilledRunLeavesEachFileWholeOrNotAtAll)
{
    SyntheticExport whole;
    run(kSmallSurvey, whole);
    ASSERT_EQ(whole.info_get("Result"), "Success");
    std::map<std::string, std::string> reference;
    for (const char* f : kSurveyFiles) reference[f] = textOf(m_fs + f);
    ASSERT_GT(reference["/syn/seismic_pp.sgy"].size(), 3600u);

    int wholeRuns = 0;
    // The last run is killed only once its job has ended.
    for (const int us : {0, 20000, 60000, 120000, 250000, -1}) {
        SCOPED_TRACE(us < 0 ? std::string("killed at its end") : "killed after " + std::to_string(us) + " us");
        const std::string folder = m_fs + "/k" + std::to_string(us);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        const auto child = runSelf("SyntheticExportChild.IsKilled",
                                   {"SYN_FS=" + folder, "SYN_KILL_US=" + std::to_string(us)});
        ASSERT_TRUE(child.crashed) << child.output;
        int present = 0;
        for (const char* f : kSurveyFiles) {
            if (!fs().file_exists(VelmoraAppData::root_path_of(folder + f))) continue;
            ++present;
            EXPECT_TRUE(textOf(folder + f) == reference[f]) << f << " is not the whole file";
        }
        wholeRuns += present == 5;
        // A run killed before any file took its name left no survey: its
        // folder is known as the stopped run's, and the sweep of the folder
        // after the kill (the job monitor's) takes it.
        if (present == 0) {
            std::vector<std::string> left;
            fs().dir_entries(VelmoraAppData::root_path_of(folder + "/syn"), left);
            EXPECT_TRUE(!fs().entry_at(VelmoraAppData::root_path_of(folder + "/syn")) ||
                        PendingFiles::left_by_stopped_run(VelmoraAppData::root_path_of(folder), "syn", VelmoraAppData::root_path_of(folder + "/syn")))
                << joined(left) << "; the list: " << textOf(folder + "/.syn" + PendingFiles::kClaimSuffix);
            PendingFiles::sweep(VelmoraAppData::root_path_of(folder));
            fs().dir_entries(VelmoraAppData::root_path_of(folder), left);
            EXPECT_TRUE(left.empty()) << joined(left);
        }

        // The next run of the name removes what the killed one left and
        // writes the whole survey.
        auto o = std::make_shared<DataStore>();
        for (const auto& [k, v] : kSmallSurvey) o->value_set(k, v);
        o->value_set("fs", folder);
        o->value_set("leName", "syn");
        SyntheticExport again;
        runJob(again, o);
        EXPECT_EQ(again.info_get("Result"), "Success") << joined(again.comments());
        for (const char* f : kSurveyFiles) EXPECT_TRUE(textOf(folder + f) == reference[f]) << f;
        QDirIterator left(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (left.hasNext()) {
            const QString path = left.next();
            EXPECT_FALSE(path.endsWith(QLatin1String(PendingFile::kSuffix)) ||
                         path.endsWith(QLatin1String(PendingFiles::kClaimSuffix)))
                << path.toStdString() << " is left";
        }
        // Each round's survey goes once checked: copies of this test run
        // side by side would otherwise fill a small temporary volume, and
        // their runs would end "Failed" for the full disk.
        fs().dir_remove_within(VelmoraAppData::root_path_of(m_fs), VelmoraAppData::root_path_of(folder));
    }
    EXPECT_GE(wholeRuns, 1) << "the run killed after its end left every file";
}

namespace {

// Runs of the three synthetic jobs whose options ask for more than a few
// hundred MiB at once, each with what its refusal names, and one that fits.
struct MemoryCase {
    const char* name;
    std::function<std::unique_ptr<Job_Base>()> make;
    std::map<std::string, std::string> options;
    const char* refusal;  // empty: the run fits and succeeds
    const char* file = "";  // after the folder, for a job that writes one file
};

std::map<std::string, std::string> everyNumber(const std::vector<const char*>& keys, const char* value)
{
    std::map<std::string, std::string> out;
    for (const char* k : keys) out[k] = value;
    return out;
}

std::vector<MemoryCase> memoryCases()
{
    const auto make3D = [] { return std::unique_ptr<Job_Base>(new SyntheticExport()); };
    const auto make2D = [] {
        auto job = std::make_unique<SyntheticExport_2D>();
        job->m_seedSource = [seed = 7u]() mutable { return seed++; };
        return std::unique_ptr<Job_Base>(std::move(job));
    };
    const auto makeReflectors = [] { return std::unique_ptr<Job_Base>(new SyntheticReflectors()); };
    // Each number at the end of its range that asks the most memory (a
    // number outside its range is the launcher's to refuse).
    const std::map<std::string, std::string> twoD = {{"chkSegy", "1"},      {"leLineLength", "4"},
                                                     {"leShotSpacing", "1"}, {"leRecSpacing", "1"},
                                                     {"leMaxOffset", "200"}, {"leCountGLI", "1"}};
    auto reflectors = everyNumber({"list_a00", "list_a10"}, "1e308");
    for (const auto& [key, value] :
         std::map<std::string, std::string>{{"leDigi", "2"},        {"leTraceTime", "8000"}, {"leTraceCount", "200"},
                                            {"leMaxOffset", "30000"}, {"leNoiseWest", "300"}, {"leNoiseEast", "300"},
                                            {"leNoiseNumFilt", "5"},  {"leWidth", "500"},    {"leHeight", "500"},
                                            {"num_events", "1"},      {"list_t00", "8000"},    {"list_v0", "20000"},
                                            {"list_eta0", "1"}})
        reflectors[key] = value;
    return {
        {"3-D at its clamp maximum", make3D, {{"leWidth", "500"}, {"leHeight", "500"}},
         "SyntheticExport: a survey of 499.8 x 499.5 km (16653330 shots, 16653336 stations) would need about "},
        {"2-D at the ends of its ranges", make2D, twoD,
         "SyntheticExport_2D: lines of 4000 shots and 4000 receivers would need about "},
        {"reflectors at the tops of their ranges", makeReflectors, reflectors, "SyntheticReflectors: inlines of ",
         "/r.sgy"},
        {"a small 3-D survey", make3D, kSmallSurvey, ""},
        {"a small 2-D survey", make2D,
         {{"leLineLength", "4"}, {"leShotSpacing", "300"}, {"leRecSpacing", "500"}, {"chkSegy", "1"},
          {"leCountGLI", "2"}},
         ""},
    };
}

}  // namespace

// Surveys of options in their ranges that would make more traces (or try
// more shot-receiver pairs) than a run may in some minutes are refused
// before anything is made, with the count and the bound.
TEST_F(SyntheticExportTest, SurveysBeyondWhatARunMayDoAreRefusedWithTheirCounts)
{
    const auto make3D = [] { return std::unique_ptr<Job_Base>(new SyntheticExport()); };
    const auto make2D = [] { return std::unique_ptr<Job_Base>(new SyntheticExport_2D()); };
    const struct {
        const char* what;
        std::function<std::unique_ptr<Job_Base>()> make;
        std::map<std::string, std::string> options;
        const char* told;
    } cases[] = {
        {"3-D of 100 x 100 km, 500 channels on 48 lines", make3D,
         {{"leWidth", "100"}, {"leHeight", "100"}, {"leActiveChannelsPerLine", "500"}, {"leActiveLines", "48"}},
         " traces, more than the 2,000,000,000 one run may do"},
        {"2-D of 500 km at 1 m", make2D,
         {{"leLineLength", "500"}, {"leShotSpacing", "1"}, {"leRecSpacing", "1"}, {"leCountGLI", "1"}},
         "SyntheticExport_2D: lines of 500000 shots and 500000 receivers: 250,000,000,000 shot-receiver pairs, more "
         "than the 2,000,000,000 one run may do"},
        {"reflectors of every event over the widest survey", [] { return std::unique_ptr<Job_Base>(new SyntheticReflectors()); },
         {{"num_events", "100"}, {"leWidth", "500"}, {"leHeight", "500"}, {"leTraceCount", "200"}, {"fs", ""}},
         "8,000,000,000,000 trace events, more than the 10,000,000,000 one run may do"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Job_Base> job = c.make();
        auto o = options(c.options);
        if (o->value_get("fs", "").empty()) o->value_set("fs", m_fs + "/r.sgy");
        runJob(*job, o);
        EXPECT_EQ(job->info_get("Result"), "Failed");
        const auto comments = job->comments();
        ASSERT_FALSE(comments.empty());
        EXPECT_NE(comments.back().find(c.told), std::string::npos) << comments.back();
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_fs + "/syn"))) << "a refused run makes no folder";
    }
}

// One case of memoryCases (MEMORY_CASE) under an address-space limit of
// 256 MiB above what the process holds: prints the run's result and comments.
TEST(SyntheticMemoryChild, Run)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const MemoryCase c = memoryCases().at(size_t(std::atoi(std::getenv("MEMORY_CASE"))));
    int64_t resident = 0, virtualSize = 0;
    ASSERT_TRUE(process_memory_bytes(resident, virtualSize));
    const rlim_t limit = rlim_t(virtualSize) + (rlim_t(256) << 20);
    const rlimit rl{limit, limit};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
    auto o = std::make_shared<DataStore>();
    const std::string folder = std::getenv("MEMORY_FS");
    o->value_set("fs", folder + c.file);
    o->value_set("leName", "syn");
    for (const auto& [k, v] : c.options) o->value_set(k, v);
    std::unique_ptr<Job_Base> job = c.make();
    runJob(*job, o);
    std::printf("result: %s\n", job->info_get("Result").c_str());
    for (const std::string& comment : job->comments()) std::printf("comment: %s\n", comment.c_str());
}

// What cannot fit is refused before it is made, with the estimated figure:
// the run ends "Failed" by itself under the limit instead of dying of it;
// what fits still runs.
TEST_F(SyntheticExportTest, WorkThatCannotFitInMemoryIsRefusedWithItsSize)
{
    const std::vector<MemoryCase> cases = memoryCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const MemoryCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string folder = m_fs + "/case" + std::to_string(i);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        const auto child =
            runSelf("SyntheticMemoryChild.Run", {"MEMORY_CASE=" + std::to_string(i), "MEMORY_FS=" + folder});
        ASSERT_FALSE(child.crashed) << child.output;
        EXPECT_EQ(child.exitCode, 0) << child.output;
        if (*c.refusal) {
            EXPECT_NE(child.output.find("result: Failed\n"), std::string::npos) << child.output;
            const size_t at = child.output.find(std::string("comment: ") + c.refusal);
            ASSERT_NE(at, std::string::npos) << child.output;
            EXPECT_NE(child.output.find(" GB of memory, more than the ", at), std::string::npos) << child.output;
            EXPECT_TRUE(filesIn(folder).empty()) << joined(filesIn(folder));
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(folder + "/syn")))
                << "a refused run makes no folder";
        } else {
            EXPECT_NE(child.output.find("result: Success\n"), std::string::npos) << child.output;
        }
    }
}

// A run of a survey name that another run writes now (its claim held, its
// temporaries half written) is refused and says why, and touches none of
// the other run's files; the 2-D generator shares the claim of the name.
TEST_F(SyntheticExportTest, ARunOfANameBeingWrittenIsRefusedAndSaysWhy)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_fs + "/syn")));
    PendingFiles running(VelmoraAppData::root_path_of(m_fs), "syn");
    std::string refusal;
    ASSERT_TRUE(running.claim(refusal)) << refusal;
    PendingFile& half = running.add(VelmoraAppData::root_path_of(m_fs + "/syn/seismic_pp.sgy"));
    ASSERT_TRUE(half.append("half a survey\n") && half.finish());

    SyntheticExport second;
    run(kSmallSurvey, second);
    SyntheticExport_2D second2D;
    runJob(second2D, options({}));
    for (Job_Base* job : std::initializer_list<Job_Base*>{&second, &second2D}) {
        EXPECT_EQ(job->info_get("Result"), "Failed");
        const auto comments = job->comments();
        ASSERT_EQ(comments.size(), 1u);
        EXPECT_NE(comments[0].find("the survey \"syn\" is not written: another run is writing \"syn\""),
                  std::string::npos)
            << comments[0];
    }
    EXPECT_EQ(textOf(half.path().text()), "half a survey\n");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/syn/seismic_pp.sgy")));
    RootPath failed;
    ASSERT_TRUE(running.commit(failed)) << failed.text();
    EXPECT_EQ(textOf(m_fs + "/syn/seismic_pp.sgy"), "half a survey\n");
}

// A survey one of whose names cannot take a file (a folder, a FIFO or a link
// stands at it, or a file at a chunk's folder) is refused before any work,
// naming that entry and what it is: the earlier survey stays as it was, and
// nothing (no temporary, no lock, no folder) is left beside it.
TEST_F(SyntheticExportTest, ANameThatCannotTakeAFileRefusesTheRunBeforeAnyWork)
{
    struct Case {
        const char* what;
        const char* entry;  // below the run's folder
        std::function<bool(const QString&)> make;
        const char* said;
        bool chunked;
    };
    const auto folderAt = [](const QString& at) { return QFile::remove(at) && QDir().mkdir(at); };
    const std::vector<Case> cases = {
        {"a folder at the geometry", "/syn/rec.dat", folderAt, " is a folder, not a regular file", false},
        {"a FIFO at the picks", "/syn/pick.dat",
         [](const QString& at) { return QFile::remove(at) && ::mkfifo(at.toStdString().c_str(), 0600) == 0; },
         " is a FIFO, not a regular file", false},
        {"a link at the SEG-Y file", "/syn/seismic_pp.sgy",
         [](const QString& at) { return QFile::remove(at) && QFile::link("shot.dat", at); },
         " is a symbolic link, not a regular file", false},
        {"a file at the second chunk's folder", "/syn_2",
         [](const QString& at) { return QFile(at).open(QIODevice::WriteOnly); }, " is no folder to write in", true},
    };
    // Every entry below the folder (links not followed) with what a regular
    // file holds.
    const auto state = [](const std::string& folder) {
        std::map<std::string, std::string> entries;
        QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::Hidden | QDir::System |
                                                            QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const bool plain = info.isFile() && !info.isSymLink();
            entries[info.filePath().toStdString()] = plain ? textOf(info.filePath().toStdString()) : "(other)";
        }
        return entries;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = m_fs + "/case" + std::to_string(i);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        std::map<std::string, std::string> values = kSmallSurvey;
        values["fs"] = folder;
        {
            SyntheticExport earlier;
            run(values, earlier);
            ASSERT_EQ(earlier.info_get("Result"), "Success");
        }
        VELMORA_SETUP(c.make(QString::fromStdString(folder + c.entry)));
        if (c.chunked) values["leChunks"] = "2";
        const auto before = state(folder);
        SyntheticExport job;
        const std::string output = run(values, job);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        const auto comments = job.comments();
        ASSERT_EQ(comments.size(), 1u) << joined(comments);
        EXPECT_NE(comments[0].find(folder + c.entry + c.said), std::string::npos) << comments[0];
        EXPECT_TRUE(string_ends_with(comments[0], "; nothing written")) << comments[0];
        EXPECT_EQ(output.find("ShotLineIndex"), std::string::npos) << "no shot was made";
        EXPECT_TRUE(state(folder) == before);
    }
}
