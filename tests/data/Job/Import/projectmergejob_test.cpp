/*
 * Checks that merges kept in different data roots are combined into one new merge in the first
 * root, and that a run which cannot do so leaves nothing behind. Each test first builds small
 * source merges through a real GLI import. It then alters what lies on disk, runs the job on a
 * record naming the sources as "name, root" strings, and reads the outcome back from the result,
 * the printed output, the connection files and the announcements sent. The three roots live in one
 * temporary folder per test and have to be registered before a job runs, since an unknown root is
 * refused.
 */
#include "data/Job/Import/projectmergejob.h"

#include "data/Job/Import/gliimportjob.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shorthand for the one shared instance, so the tests and the jobs they launch work on the same
// file system object.
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Gives each test three empty, registered roots A, B and C as m_roots[0] to m_roots[2]. New merges
// go to A. B and C serve as homes for sources and moved datasets.
class ProjectMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the tests address the roots by index, and the path search is expected
        // to prefer the last one, C.
        for (const char* name : {"A", "B", "C"}) {
            m_roots.push_back(m_dir.path().toStdString() + "/" + name);
            VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots.back())));
            registerRoot(m_roots.back());
        }
    }
    // A picks merge `name` in `root` from one GLI shot with stations
    // first .. first + 3.
    void gliMerge(const std::string& name, const std::string& root, int shot, int first)
    {
        const std::string path = m_dir.path().toStdString() + "/" + name + ".gli";
        // One shot line, then one trace line per station, 50 apart along the first coordinate.
        // With first = 10, station 12 gets 1000 + 50 * (12 - 10) = 1100. The spacing equals the
        // "leSize" of 50 set below.
        std::vector<std::string> lines = {"shot " + std::to_string(shot) + " 1000 2000 30 4 12"};
        for (int s = first; s < first + 4; ++s)
            lines.push_back("trace " + std::to_string(s) + " " + std::to_string(1000 + 50 * (s - first)) +
                            " 2100 31 " + std::to_string(100 + s));
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto& l : lines) f.write((l + "\n").c_str());
        // Closing flushes the lines to disk; the import opens the file by its path and could
        // otherwise read it incomplete.
        f.close();
        auto r = std::make_shared<DataStore>();
        r->value_set("fsgli", path);
        r->value_set("leMergeName", name);
        r->value_set("cmbVelmoraData", root);
        r->value_set("leSize", "50");
        GliImportJob job;
        testing::internal::CaptureStdout();
        job.launch(r);
        testing::internal::GetCapturedStdout();
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the merge. The name in the message tells which import it was.
        ASSERT_EQ(job.info_get("Result"), "Success") << name;
    }
    // Builds the input record of a combining run. The target is root A unless the caller
    // overwrites "VelmoraPath" afterwards.
    std::shared_ptr<DataStore> record(const std::string& name, const std::vector<std::string>& merges)
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("Merge_Name", name);
        r->value_set("VelmoraPath", m_roots[0]);
        r->stringList_set("Merges", merges);
        return r;
    }
    // Launches the job and returns what it printed, so that a test can look for the "skipped"
    // lines. Captures cannot be nested, so a caller must not have one open.
    std::string run(ProjectMergeJob_Merges& job, const std::shared_ptr<DataStore>& r)
    {
        testing::internal::CaptureStdout();
        job.launch(r);
        return testing::internal::GetCapturedStdout();
    }
    // Reads the "Path" of each connection file of a merge in root A, in the order filesIn gives
    // the names. A file that cannot be read is left out, and one without a path adds an empty
    // string, so either shows up as a difference in the comparison.
    std::vector<std::string> connectionPaths(const std::string& merge)
    {
        std::vector<std::string> out;
        const std::string folder = m_roots[0] + "/Merges/" + merge + "/DatasetConnections";
        for (const auto& name : filesIn(folder))
            if (auto c = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/" + name)))
                out.push_back(c->value_get("Path", ""));
        return out;
    }

    // Deletes the whole tree when the fixture is destroyed, so no test sees the merges of another.
    QTemporaryDir m_dir;
    std::vector<std::string> m_roots;
};

}  // namespace

TEST_F(ProjectMergeTest, CombinesTheDatasetsAndEditedGeometryOfMergesInSeveralRoots)
{
    gliMerge("North", m_roots[0], 1, 10);
    gliMerge("South", m_roots[1], 2, 20);
    // An edited elevation in North, and a connection to a sibling project.
    const std::string north = m_roots[0] + "/Merges/North";
    {
        TableFileManager files(VelmoraAppData::root_path_of(north + "/StationTable"), "Station");
        auto stations = files.table_load();
        stations->prepMapID();
        // Station 11 is the second of North's stations 10 to 13. The change is made in memory only
        // and reaches the job through the table_save that follows.
        stations->putDouble(static_cast<uint64_t>(stations->getRow(11)), stations->column_index("Elevation", -1), 77.0);
        VELMORA_SETUP(files.table_save(stations, true));
    }
    // The project folder named here is never created and lies outside the three roots. The run is
    // still expected to succeed, so this connection has to be left out rather than treated as a
    // lost dataset, which fails a run.
    auto cardovane = std::make_shared<DataStore>();
    cardovane->value_set("Path", m_dir.path().toStdString() + "/Home/RefractionProjects/Survey");
    cardovane->value_set("DatasetMethod", "DatasetMethod_Cardovane");
    VELMORA_SETUP(
        fs().dataStore_save(VelmoraAppData::root_path_of(north + "/DatasetConnections/id_5000.connection"), cardovane));
    // Listed by the merge, as a record its build wrote.
    const RootPath description = VelmoraAppData::root_path_of(north + "/Description.file");
    const auto stored = fs().dataStore_read(description);
    ASSERT_TRUE(stored);
    stored->value_set("DatasetConnectionList", stored->value_get("DatasetConnectionList", "") + ",id_5000.connection");
    VELMORA_SETUP(fs().dataStore_save(description, stored));

    // Opened after the source merges are built, because North is itself made in root A and the
    // count at the end is meant for the combined merge.
    MessageLog log;
    ProjectMergeJob_Merges job;
    // Two usable sources among five: the blanks and the tab around North and its root must be
    // trimmed. Ghost does not exist, /not/a/root is no known root, and "../North" is no merge
    // name.
    const std::string out = run(job, record("Both", {" North ,\t" + m_roots[0] + " ", "South, " + m_roots[1],
                                                     "Ghost, " + m_roots[0], "South, /not/a/root", "../North, " + m_roots[0]}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(connectionPaths("Both"),
              (std::vector<std::string>{m_roots[0] + "/Datasets/Velmora_Picks/gli3d_import_North",
                                        m_roots[1] + "/Datasets/Velmora_Picks/gli3d_import_South"}));
    EXPECT_EQ(out.find("DatasetMethod_Cardovane"), std::string::npos);
    EXPECT_NE(out.find("skipped \"South, /not/a/root\""), std::string::npos);
    EXPECT_NE(out.find("skipped \"../North"), std::string::npos);

    Program_Merge merge("Both", VelmoraAppData::data_root(m_roots[0]), false, -9999);
    auto stations = merge.station_table();
    const int32_t z = stations->column_index("Elevation", -1);
    int edited = 0;
    // Adds 1 for each station at exactly 77.0. A total of 0 would mean the edit was lost, and more
    // than 1 that it spread to other stations.
    for (int64_t r = 0; r < stations->row_count(); ++r) edited += stations->getDouble(static_cast<uint64_t>(r), z) == 77.0;
    EXPECT_EQ(edited, 1) << "the geometry as edited in North";
    EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_roots[0]); }).size(), 1u);
}

// A path that still exists is kept. Otherwise the expected results share its last two parts with
// the recorded one: ".../Velmora_Picks/gli3d_import_X" is found directly under root B, although
// the record had a "Datasets" level above. Where nothing fits, the path comes back unchanged.
TEST_F(ProjectMergeTest, RecordedPathsAreFoundAgainInTheKnownRoots)
{
    const std::string moved = "/old/root/Datasets/Velmora_Picks/gli3d_import_X";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[1] + "/Velmora_Picks/gli3d_import_X")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[0] + "/Datasets/gli3d_import_Y")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[2] + "/Datasets/gli3d_import_Y")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[2] + "/Sqlite")));
    {
        // An empty file is enough, as only its presence and its being a file count. It is closed
        // at the end of the block.
        QFile f(QString::fromStdString(m_roots[2] + "/Sqlite/d.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        std::string path;
        bool folder;
        std::string expected;
    };
    // The last three paths offer no usable pair of parts: "lonely" has no parent, and the others
    // contain "..". Root C does have a Datasets folder, so "/x/Datasets/.." would lead to the root
    // itself if it were followed.
    const std::vector<Case> cases = {
        {m_roots[1] + "/Velmora_Picks/gli3d_import_X", true, m_roots[1] + "/Velmora_Picks/gli3d_import_X"},
        {moved, true, m_roots[1] + "/Velmora_Picks/gli3d_import_X"},
        {"/gone/Datasets/gli3d_import_Y", true, m_roots[2] + "/Datasets/gli3d_import_Y"},  // the last root wins
        {"/gone/Sqlite/d.db", false, m_roots[2] + "/Sqlite/d.db"},
        {"/gone/Sqlite/d.db", true, "/gone/Sqlite/d.db"},  // a file is no folder
        {"/nowhere/at/all", true, "/nowhere/at/all"},
        {"lonely", true, "lonely"},
        {"/x/Datasets/..", true, "/x/Datasets/.."},
        {"/x/../Datasets", true, "/x/../Datasets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProjectMergeJob_Merges::path_refind(c.path, c.folder, m_roots), VelmoraAppData::root_path_of(c.expected));
    }
}

// The merge East stays in root B throughout; only the dataset its connection points to is moved
// and later deleted. This separates a lost dataset from a missing source merge.
TEST_F(ProjectMergeTest, AMovedDatasetIsUsedAndAMissingOneFailsWithoutAnnouncement)
{
    gliMerge("East", m_roots[1], 3, 30);
    // The dataset moves to root C.
    const std::string from = m_roots[1] + "/Datasets/Velmora_Picks/gli3d_import_East";
    const std::string to = m_roots[2] + "/Velmora_Picks/gli3d_import_East";
    // The rename does not create parent folders, so the target's parent has to exist first.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[2] + "/Velmora_Picks")));
    ASSERT_TRUE(QDir().rename(QString::fromStdString(from), QString::fromStdString(to)));
    ProjectMergeJob_Merges job;
    run(job, record("Moved", {"East," + m_roots[1]}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    // The new merge records the place where the dataset was found, not the outdated path stored in
    // East.
    EXPECT_EQ(connectionPaths("Moved"), (std::vector<std::string>{to}));

    ASSERT_TRUE(QDir(QString::fromStdString(to)).removeRecursively());
    MessageLog log;
    ProjectMergeJob_Merges lost;
    Reports reports;
    run(lost, record("Lost", {"East," + m_roots[1]}));
    EXPECT_EQ(lost.info_get("Result"), "Failed");
    // The failed run must not leave a partly built merge folder either.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_roots[0] + "/Merges/Lost")));
    EXPECT_TRUE(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_roots[0]); }).empty());

    for (const auto& [name, root] : {std::pair<std::string, std::string>{"", m_roots[0]}, {"a/b", m_roots[0]},
                                     {"Fine", m_dir.path().toStdString()}}) {
        SCOPED_TRACE(name + " in " + root);
        ProjectMergeJob_Merges refused;
        auto r = record(name, {"East," + m_roots[1]});
        // Replaces the root A that record() filled in, so that the last case can name the
        // unregistered folder above the roots.
        r->value_set("VelmoraPath", root);
        run(refused, r);
        EXPECT_EQ(refused.info_get("Result"), "Failed");
    }
}

// A run with no merge it can combine makes no merge, announces none and says
// why; a run that builds its merge says "Success".
TEST_F(ProjectMergeTest, WithoutAUsableSourceNoMergeIsMadeAndTheRunSaysWhy)
{
    gliMerge("West", m_roots[1], 4, 40);
    // A merge folder that exists but is empty, to tell "holds no dataset" from "does not exist".
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_roots[1] + "/Merges/Hollow")));
    struct Case {
        const char* name;
        std::vector<std::string> merges;
        const char* result;
        // Text that must occur somewhere in the job's comments; it need not be the whole of them.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"every source missing", {"Ghost," + m_roots[0], "Nowhere," + m_roots[1]}, "Failed",
         "the merge " + m_roots[1] + "/Merges/Nowhere does not exist"},
        {"every source refused", {"a/b," + m_roots[1], "West, /not/a/root", "..," + m_roots[1]}, "Failed",
         "\"West, /not/a/root\" is not a merge name and a known data root"},
        {"no source named", {}, "Failed", "none named"},
        {"the only source an empty folder", {"Hollow," + m_roots[1]}, "Failed",
         "nothing to do: no merge to combine into Combined4 (the merge " + m_roots[1] +
             "/Merges/Hollow holds no dataset)"},
        {"one usable source beside a missing one", {"Ghost," + m_roots[0], "West," + m_roots[1]}, "Success",
         "Left out: the merge " + m_roots[0] + "/Merges/Ghost does not exist"},
    };
    // Numbers the target merges from 1, so each case has its own folder to check. The empty-folder
    // case spells out "Combined4" in its reason, so it has to stay fourth in the list.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Combined" + std::to_string(++n);
        MessageLog log;
        ProjectMergeJob_Merges job;
        run(job, record(name, c.merges));
        // Result, folder and announcement must agree: a success leaves the merge and exactly one
        // announcement, a failure neither.
        const bool built = std::string(c.result) == "Success";
        EXPECT_EQ(job.info_get("Result"), c.result);
        std::string said;
        for (const std::string& comment : job.comments()) said += comment + "\n";
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(fs().dir_exists(VelmoraAppData::root_path_of(m_roots[0] + "/Merges/" + name)), built);
        EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_roots[0]); }).size(), built ? 1u : 0u);
    }
}
