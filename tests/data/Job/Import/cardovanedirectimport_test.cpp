/*
 * Runs the two Cardovane import jobs against a small project written to disk and checks the
 * datasets, merges and announcements they leave. A test writes a SiblingProject under the
 * fixture's home folder, fills an option record with record(), launches a job through run() and
 * reads the results back through the file system or Program_Merge. The fixture holds the temporary
 * folders and a counter that gives successive records new merge names. The project has to be on
 * disk and the data root registered before a job is launched.
 */
#include "data/Job/Import/cardovanedirectimport.h"

#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Home folder and data root lie side by side in one temporary folder, and just the root is
// registered. Their parent is thus a real directory that is no data root, which the refusal test
// makes use of.
class CardovaneImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path().toStdString() + "/Root";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
        m_home = m_dir.path().toStdString() + "/Home";
    }
    // A complete set of options for project Survey, version V1. The entries of values are set last
    // and so replace defaults of the same key.
    std::shared_ptr<DataStore> record(const std::map<std::string, std::string>& values = {})
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("m_brellin_home", m_home);
        r->value_set("m_cmbVelmoraData", m_root);
        r->value_set("cardovane_project", "Survey");
        r->value_set("version", "V1");
        // The counter goes up before it is used: the first record of a test names merge P1, the
        // next P2. Afterwards m_merges is the number in the latest default name.
        r->value_set("velmora_project", "P" + std::to_string(++m_merges));
        for (const auto& [k, v] : values) r->value_set(k, v);
        return r;
    }
    // A template, so that the picks and the seismic job are launched by the same steps. What the
    // job prints is captured and returned instead of reaching the test output.
    template <class Job>
    std::string run(Job& job, const std::shared_ptr<DataStore>& r)
    {
        testing::internal::CaptureStdout();
        job.launch(r);
        return testing::internal::GetCapturedStdout();
    }
    // Gives -1 both when the information cannot be read and when it lacks the count, so a missing
    // dataset fails the comparison instead of dereferencing null.
    int64_t traces(const RootPath& folder)
    {
        auto info = fs().dataStore_read(folder.child("information"));
        return info ? info->value_get_int64("TraceCount", -1) : -1;
    }
    std::string datasets() const { return m_root + "/Datasets"; }
    // Whether a merge of that name stands (a name that is no folder name, such
    // as "..", names no merge).
    bool merge(const std::string& name) const
    {
        // The name is tested first because m_root + "/Merges/.." is the root itself: that folder
        // exists and would pass for a merge.
        return path_name_valid(name) && fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/" + name));
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_home;
    int m_merges = 0;
};

}  // namespace

TEST_F(CardovaneImportTest, PicksBecomeADatasetAMergeWithTheTrendAndAnAnnouncement)
{
    SiblingProject p(m_home);
    p.write();
    MessageLog log;
    CardovaneDirectImport_Picks job;
    run(job, record());
    EXPECT_EQ(job.info_get("Result"), "Success");
    const std::string folder = datasets() + "/Velmora_Picks/cardovane_import_Survey";
    EXPECT_EQ(job.m_datasetPath.text(), folder);
    EXPECT_EQ(traces(job.m_datasetPath), 200);
    auto info = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/information"));
    EXPECT_EQ(info->value_get("Order", ""), "Shot");
    EXPECT_EQ(info->value_get("DatasetMethod", ""), "DatasetMethod_KRV");
    ASSERT_TRUE(merge("P1"));
    Program_Merge m("P1", VelmoraAppData::data_root(m_root), false, -9999);
    ASSERT_EQ(m.connection_count(), 1);
    EXPECT_EQ(m.connection(0)->trace_count(), 200);

    // The trend record, up to its last byte.
    auto trend = fs().buffer_read_file(VelmoraAppData::root_path_of(m_root + "/Merges/P1/MoveoutTrend"));
    ASSERT_TRUE(trend);
    ASSERT_GE(trend->length(), 8u);
    // Both numbers have their lowest byte first: 0x0D + 0xFE * 256 + 0x52 * 65536 = 13 + 65024 +
    // 5373952 = 5438989, and 0xE8 + 0x03 * 256 = 232 + 768 = 1000.
    const uint8_t head[8] = {0x0D, 0xFE, 0x52, 0x00, 0xE8, 0x03, 0x00, 0x00};  // 5438989, 1000
    EXPECT_EQ(std::vector<uint8_t>(trend->data(), trend->data() + 8), std::vector<uint8_t>(head, head + 8));
    MoveoutTrendData reread(trend);
    // Made small, so the buffer has to grow while the record goes in. position() counts what was
    // written, not what was allotted; an equal file length shows that the saved record ends where
    // its content ends.
    auto again = std::make_shared<Buffer>(10);
    reread.serialize(again);
    EXPECT_EQ(trend->length(), again->position()) << "no trailing bytes of the grown buffer";

    const auto announced = log.sentSoFar(
        [&](DataStore& r) { return mergeCreated(r, m_root) && r.value_get("Merge_Name", "") == "P1"; });
    EXPECT_EQ(announced.size(), 1u);

    // Importing the same project again keeps the first dataset: the new one has v2 in its name,
    // and record() has moved on to merge P2.
    CardovaneDirectImport_Picks second;
    run(second, record());
    EXPECT_EQ(second.m_datasetPath.text(), datasets() + "/Velmora_Picks/cardovane_import_v2_Survey");
    EXPECT_TRUE(merge("P2"));
}

TEST_F(CardovaneImportTest, SeismicImportsKeepSamplesAndSkipSingleTraceGathers)
{
    SiblingProject p(m_home);
    p.rows = 151;  // shot 1003 holds one trace
    p.write();
    CardovaneDirectImport_Picks picks;
    run(picks, record());
    EXPECT_EQ(traces(picks.m_datasetPath), 151);

    CardovaneDirectImport_Seismic binary;
    run(binary, record());
    EXPECT_EQ(binary.m_datasetPath.text(), datasets() + "/Velmora_Seismic/cardovane_import_Survey");
    // The picks import took all 151 rows; here the lone trace of shot 1003 is dropped, leaving 3 *
    // 50 = 150.
    EXPECT_EQ(traces(binary.m_datasetPath), 150);
    auto info = fs().dataStore_read(binary.m_datasetPath.child("information"));
    EXPECT_EQ(info->value_get("DatasetMethod", ""), "DatasetMethod_Seismic");
    EXPECT_TRUE(fs().file_exists(binary.m_datasetPath.child("ShotGathers.data")));

    CardovaneDirectImport_Seismic binaryAgain;
    run(binaryAgain, record());
    EXPECT_EQ(binaryAgain.m_datasetPath.text(), datasets() + "/Velmora_Seismic/cardovane_import_v1_Survey");

    // SQLite files are numbered apart from the binary datasets: two of those exist by now, yet the
    // first .db file has no number and the second gets v1.
    for (const char* expected : {"cardovane_import_Survey.db", "cardovane_import_v1_Survey.db"}) {
        CardovaneDirectImport_Seismic sqlite;
        run(sqlite, record({{"m_chk_sqlite", "1"}}));
        EXPECT_EQ(sqlite.info_get("Result"), "Success");
        EXPECT_EQ(sqlite.m_datasetPath.text(), datasets() + "/Sqlite/" + expected);
        EXPECT_TRUE(fs().file_exists(sqlite.m_datasetPath));
        EXPECT_TRUE(merge("P" + std::to_string(m_merges)));
    }
}

TEST_F(CardovaneImportTest, PolygonAndOffsetLimits)
{
    SiblingProject p(m_home);
    // Shots 0 and 1 (x 25, 225) and stations 0 .. 5 (x 0 .. 250) lie inside.
    p.polygonPoints = {{-100, -100}, {300, -100}, {300, 500}, {-100, 500}};
    p.write();
    // Works out the expected count from the geometry: shot k at x = 200k + 25, station s at x =
    // 50s, 30 apart across the line. For 500 that is 11 + 15 + 19 + 20 = 65 traces; for 10 it is
    // none, since the 30 across already exceeds the limit.
    auto within = [](double maxOffset) {
        int64_t n = 0;
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s < 50; ++s)
                n += std::hypot(50.0 * s - (200.0 * k + 25.0), 30.0) <= maxOffset;
        return n;
    };
    struct Case {
        std::map<std::string, std::string> options;
        int64_t traces;
    };
    // poly selects what the polygon is applied to: 1 the shots (2 * 50 = 100), 2 the stations (4 *
    // 6 = 24), 3 both (2 * 6 = 12). Station 6 at x = 300 lies on the edge and is not counted.
    const std::vector<Case> cases = {
        {{{"poly", "1"}}, 100},
        {{{"poly", "2"}}, 24},
        {{{"poly", "3"}}, 12},
        {{{"m_maxoff_edit_list", "500"}}, within(500)},
        {{{"m_maxoff_edit_list", "10"}}, within(10)},
    };
    // Outside their ranges they are the launcher's to refuse.
    for (const auto& [key, value] : std::map<std::string, std::string>{{"poly", "7"}, {"m_maxoff_edit_list", "1"}}) {
        DataStore one;
        one.value_set(key, value);
        EXPECT_NE(CardovaneDirectImport::declaredOptions().refusal(one).find("\"" + key + "\""), std::string::npos);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traces);
        CardovaneDirectImport_Picks job;
        run(job, record(c.options));
        // No trace makes no merge: the import fails and its dataset goes.
        if (c.traces == 0) {
            EXPECT_EQ(job.info_get("Result"), "Failed");
            EXPECT_FALSE(fs().entry_at(job.m_datasetPath));
        } else {
            EXPECT_EQ(traces(job.m_datasetPath), c.traces);
        }
    }
    // A polygon of two points limits nothing.
    p.polygonPoints = {{-100, -100}, {300, -100}};
    // Rewrites the polygon alone; the survey stays as it is. With poly 3 the four-point polygon
    // left 12 traces, now all 200 must come through.
    p.writePolygon();
    CardovaneDirectImport_Picks all;
    run(all, record({{"poly", "3"}}));
    EXPECT_EQ(traces(all.m_datasetPath), 200);
}

TEST_F(CardovaneImportTest, ProjectsSortedByStationAreReadByStation)
{
    SiblingProject p(m_home);
    // Consecutive rows share a station while the shot changes: rows 0 to 3 are shots 1000 to 1003
    // at station 5000, row 4 is shot 1000 at station 5001. No option announces this order, so the
    // import has to find it in the rows.
    p.ids = [](int64_t row) { return std::pair<int32_t, int32_t>(1000 + row % 4, 5000 + row / 4); };
    p.write();
    CardovaneDirectImport_Picks job;
    run(job, record());
    auto info = fs().dataStore_read(job.m_datasetPath.child("information"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value_get("Order", ""), "Station");
    EXPECT_EQ(info->value_get_int64("TraceCount", -1), 200);
    bool logged = false;
    for (const auto& line : job.m_detailsLines) logged |= line.find("Station sort") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(CardovaneImportTest, RefusedOptionsAndUnusableProjectsFail)
{
    SiblingProject p(m_home);
    p.write();
    struct Case {
        std::map<std::string, std::string> options;
        const char* comment;
    };
    // The first two values are well formed but name nothing that was written. The others are
    // refused as values: path parts in a name, an empty name, or a directory that exists but is
    // not a registered data root.
    const std::vector<Case> cases = {
        {{{"version", "V2"}}, "cannot be used"},
        {{{"cardovane_project", "Other"}}, "cannot be used"},
        {{{"cardovane_project", "../Survey"}}, "refused cardovane_project"},
        {{{"version", "V1/.."}}, "refused version"},
        {{{"velmora_project", ""}}, "refused velmora_project"},
        {{{"velmora_project", ".."}}, "refused velmora_project"},
        {{{"m_cmbVelmoraData", m_dir.path().toStdString()}}, "refused data root"},
    };
    // One log spans all 14 runs (7 cases, 2 jobs), so the check after the loops covers them
    // together.
    MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        for (int seismic = 0; seismic < 2; ++seismic) {
            auto r = record(c.options);
            Reports reports;
            RootPath path;
            std::string result;
            std::vector<std::string> comments;
            if (seismic) {
                CardovaneDirectImport_Seismic job;
                run(job, r);
                path = job.m_datasetPath;
                result = job.info_get("Result");
                comments = job.comments();
            } else {
                CardovaneDirectImport_Picks job;
                run(job, r);
                path = job.m_datasetPath;
                result = job.info_get("Result");
                comments = job.comments();
            }
            EXPECT_EQ(result, "Failed");
            ASSERT_EQ(comments.size(), 1u);
            EXPECT_NE(comments[0].find(c.comment), std::string::npos) << comments[0];
            // Two outcomes are accepted: the job stopped before it chose a dataset path, or it
            // chose one and no folder stands there.
            EXPECT_TRUE(!path.valid() || !fs().dir_exists(path)) << "no dataset";
            EXPECT_FALSE(merge(r->value_get("velmora_project", "")) && !r->value_get("velmora_project", "").empty());
        }
    }
    EXPECT_TRUE(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).empty());
}

// The dataset's name is the project's with a prefix (and ".db"), the merge's
// folder the merge name alone: each at its limit is imported, one byte more
// is refused with the reason before anything is written.
TEST_F(CardovaneImportTest, NamesLeaveRoomForTheNamesMadeOfThem)
{
    struct Case {
        bool seismic;
        bool sqlite;
        size_t project;  // bytes of the project's name
        size_t merge;    // bytes of the merge name
        const char* why;  // empty: imported
    };
    // The prefix "cardovane_import_" takes 17 bytes: 183 + 17 = 200, and with ".db" 180 + 17 + 3 =
    // 200. The merge folder has no prefix and may use the 200 bytes itself.
    const std::vector<Case> cases = {
        {false, false, 183, 200, ""},  // "cardovane_import_<project>"
        {false, false, 184, 4, "refused cardovane_project: Names may be at most 183 bytes long (this one has 184)"},
        {false, false, 4, 201, "refused velmora_project: Names may be at most 200 bytes long (this one has 201)"},
        {true, true, 180, 4, ""},  // "cardovane_import_<project>.db"
        {true, true, 181, 4, "refused cardovane_project: Names may be at most 180 bytes long (this one has 181)"},
    };
    char letter = 'a';
    for (const Case& c : cases) {
        // A new letter for each case, from 'b' on, keeps later names apart from those of
        // successful imports, so the search for leftovers below cannot match an older dataset.
        ++letter;
        const std::string project(c.project, letter);
        const std::string mergeName(c.merge, letter);
        SCOPED_TRACE(project.size());
        SCOPED_TRACE(mergeName.size());
        SiblingProject p(m_home, project);
        p.shots = 2;
        p.stations = 3;
        p.seismic = c.seismic;
        p.write();
        auto r = record({{"cardovane_project", project}, {"velmora_project", mergeName}});
        if (c.sqlite) r->value_set("m_chk_sqlite", "1");
        Reports reports;
        std::string result;
        std::vector<std::string> comments;
        if (c.seismic) {
            CardovaneDirectImport_Seismic job;
            run(job, r);
            result = job.info_get("Result");
            comments = job.comments();
        } else {
            CardovaneDirectImport_Picks job;
            run(job, r);
            result = job.info_get("Result");
            comments = job.comments();
        }
        if (*c.why == '\0') {
            EXPECT_EQ(result, "Success");
            EXPECT_TRUE(merge(mergeName));
            continue;
        }
        EXPECT_EQ(result, "Failed");
        const std::string who = c.seismic ? "CardovaneDirectImport_Seismic: " : "CardovaneDirectImport_Picks: ";
        EXPECT_EQ(comments, std::vector<std::string>{who + c.why});
        EXPECT_FALSE(merge(mergeName));
        for (const char* kind : {"/Velmora_Picks", "/Velmora_Seismic", "/Sqlite"}) {
            std::vector<std::string> left;
            fs().dir_entries(VelmoraAppData::root_path_of(datasets() + kind), left);
            for (const auto& entry : left) EXPECT_EQ(entry.find(project), std::string::npos) << "no dataset";
        }
    }
}
