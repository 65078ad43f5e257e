#include "data/Job/Import/segyimporthdf5.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

class SegyImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString() + "/Root";
        fs().dir_create(m_root);
        fs().dir_create(input());
        registerRoot(m_root);
        m_dictionary = writeDictionary(input() + "/survey.dict");
    }
    std::string input() const { return m_dir.path().toStdString() + "/input"; }
    // `count` files of `shots` shots of 6 traces each, shot numbers running on.
    std::vector<std::string> files(int count, int shots = 2)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(writeSurvey(input() + "/f" + std::to_string(i) + ".sgy", 10 + i * shots, shots, 6));
        return names;
    }
    // Runs the job as the launcher does; its standard output.
    std::string run(SegyImportHDF5& job, const std::shared_ptr<DataStore>& record)
    {
        testing::internal::CaptureStdout();
        job.launch(record);
        return testing::internal::GetCapturedStdout();
    }
    int64_t traceCountOf(const std::string& merge)
    {
        Program_Merge m(merge, m_root, false, -9999);
        int64_t n = 0;
        for (int i = 0; i < m.connection_count(); ++i) n += m.connection(i)->trace_count();
        return n;
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_dictionary;
};

}  // namespace

// Three files, one not SEG-Y: one dataset of the two good files (the list
// names all three), one merge, one announcement. A second import of the same
// name takes the next free dataset name and leaves the merge of the first
// alone: its own merge cannot be built, so it fails and announces nothing.
TEST_F(SegyImportTest, OneDatasetAndMergeFromAllFilesAndTheNextFreeNameOnARerun)
{
    struct Case {
        bool sqlite;
        std::string first, second;
    };
    const std::vector<Case> cases = {
        {false, "/Datasets/Velmora_Seismic/segy_import_Line", "/Datasets/Velmora_Seismic/segy_import_v1_Line"},
        {true, "/Datasets/Sqlite/segy_import_Line.db", "/Datasets/Sqlite/segy_import_1_Line.db"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlite ? "sqlite" : "binary");
        m_root = m_dir.path().toStdString() + (c.sqlite ? "/RootS" : "/RootB");
        fs().dir_create(m_root);
        registerRoot(m_root);
        std::vector<std::string> names = files(2);
        const std::string junk = input() + "/notes.sgy";
        fs().text_save(junk, {"not a SEG-Y file"});
        names.insert(names.begin() + 1, junk);
        auto record = importRecord(m_root, names, m_dictionary);
        if (c.sqlite) record->value_set("radMethodSqlite", "1");

        MessageLog log;
        SegyImportHDF5 job;
        const std::string out = run(job, record);
        EXPECT_NE(out.find("SegyImportHDF5::run() launching... BuildMethod 0 BuildMergeInThread 1"),
                  std::string::npos)
            << out;
        EXPECT_EQ(job.info_get("Result"), "") << (job.comments().empty() ? out : job.comments()[0]);
        EXPECT_EQ(job.m_datasetPath, m_root + c.first);
        if (!c.sqlite) {
            EXPECT_EQ(linesOf(m_root + c.first + "/segy_files.txt"), names);
        }
        EXPECT_TRUE(fs().dir_exists(m_root + "/Merges/Line"));
        EXPECT_EQ(traceCountOf("Line"), 24);
        EXPECT_EQ(log.from([&](DataStore& r) { return mergeCreated(r, m_root); }, 2, 1500).size(), 1u);

        const auto before = filesIn(m_root + "/Merges/Line/DatasetConnections");
        SegyImportHDF5 again;
        Reports reports;
        run(again, importRecord(m_root, names, m_dictionary, {{"radMethodSqlite", c.sqlite ? "1" : "0"}}));
        EXPECT_EQ(again.m_datasetPath, m_root + c.second);
        EXPECT_TRUE(fs().file_exists(m_root + c.second) || fs().dir_exists(m_root + c.second));
        EXPECT_EQ(again.info_get("Result"), "Failed");
        EXPECT_EQ(filesIn(m_root + "/Merges/Line/DatasetConnections"), before);
        EXPECT_EQ(log.from([&](DataStore& r) { return mergeCreated(r, m_root); }, 2, 500).size(), 1u);
    }
}

// Seven files go in blocks of five and two. One merge per file, each
// announced, or one merge over all seven datasets after the last block.
TEST_F(SegyImportTest, SevenFilesInTwoBlocksGiveAMergePerFileOrOneOverAll)
{
    const std::vector<std::string> names = files(7, 1);
    {
        SCOPED_TRACE("one merge per file");
        MessageLog log;
        SegyImportHDF5 job;
        run(job, importRecord(m_root, names, m_dictionary, {{"radDataset_MultiD_MultiM", "1"}, {"radDataset_MultiD_OneM", "1"}}));
        EXPECT_EQ(job.info_get("Result"), "");
        EXPECT_EQ(job.m_blockCount, 2);
        std::set<std::string> announced;
        for (const auto& r : log.from([&](DataStore& r) { return mergeCreated(r, m_root); }, 8, 2000))
            announced.insert(r->value_get("Merge_Name", ""));
        std::set<std::string> expected;
        for (int i = 1; i <= 7; ++i) {
            const std::string name = "Line_file_" + std::to_string(i);
            expected.insert(name);
            EXPECT_EQ(traceCountOf(name), 6) << name;
            EXPECT_TRUE(fs().dir_exists(m_root + "/Datasets/Velmora_Seismic/segy_import_" + name));
        }
        EXPECT_EQ(announced, expected);
        std::vector<std::string> steps;
        for (const auto& r : log.fromPid(QCoreApplication::applicationPid(), 1000, 200)) {
            const std::string current = r->tree_get("JobData")->value_get("Current", "");
            if (current.rfind("Block", 0) == 0 && (steps.empty() || steps.back() != current)) steps.push_back(current);
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"Block 1 of 2", "Block 2 of 2"}));
    }
    {
        SCOPED_TRACE("one merge over all");
        MessageLog log;
        SegyImportHDF5 job;
        run(job, importRecord(m_root, names, m_dictionary, {{"radDataset_MultiD_OneM", "1"}, {"leMergeName", "All"}}));
        EXPECT_EQ(job.info_get("Result"), "");
        Program_Merge merge("All", m_root, false, -9999);
        EXPECT_EQ(merge.connection_count(), 7);
        EXPECT_EQ(traceCountOf("All"), 42);
        EXPECT_FALSE(fs().dir_exists(m_root + "/Merges/All_file_1"));
        EXPECT_EQ(log.from([&](DataStore& r) { return mergeCreated(r, m_root); }, 2, 1500).size(), 1u);
    }
}

// What no import may use is refused before anything is made.
TEST_F(SegyImportTest, RefusedRecordsCreateNothingAndFail)
{
    const std::vector<std::string> names = files(1);
    const std::string outside = m_dir.path().toStdString() + "/Unknown";
    fs().dir_create(outside);
    struct Case {
        const char* label;
        std::map<std::string, std::string> values;
        std::vector<std::string> files;
        std::string root;
    };
    const std::vector<Case> cases = {
        {"empty merge name", {{"leMergeName", ""}}, names, m_root},
        {"merge name with a slash", {{"leMergeName", "a/b"}}, names, m_root},
        {"parent folder", {{"leMergeName", ".."}}, names, m_root},
        {"unknown root", {}, names, outside},
        {"PostgreSQL alone", {{"radMethodPSQL", "1"}}, names, m_root},
        {"no files", {}, {}, m_root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SegyImportHDF5 job;
        Reports reports;
        const std::string out = run(job, importRecord(c.root, c.files, m_dictionary, c.values));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_FALSE(fs().dir_exists(c.root + "/Datasets")) << out;
        EXPECT_FALSE(fs().dir_exists(c.root + "/Merges"));
    }
    SegyImportHDF5 job;
    Reports reports;
    const std::string out = run(job, importRecord(m_root, names, m_dictionary, {{"radMethodPSQL", "1"}}));
    EXPECT_NE(out.find("PostgreSQL storage is not available"), std::string::npos) << out;
}

// The files vote for the order in which their gathers are read; the user's
// order overrides the vote.
TEST_F(SegyImportTest, TheGatherOrderFollowsTheFilesOrTheUser)
{
    const std::string byShot = writeSurvey(input() + "/shots.sgy", 10, 4, 6);
    const std::string byStation = writeSurveyByStation(input() + "/stations.sgy", 10, 4, 6);
    struct Case {
        std::string file;
        std::map<std::string, std::string> values;
        std::string order;
    };
    const std::vector<Case> cases = {
        {byShot, {}, "Shot"},
        {byStation, {}, "Station"},
        {byShot, {{"radUserSort", "1"}, {"comboUserSort", "Station"}}, "Station"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order + " " + c.file);
        auto record = importRecord(m_root, {c.file}, m_dictionary, c.values);
        record->value_set("leMergeName", "Order" + std::to_string(++n));
        SegyImportHDF5 job;
        run(job, record);
        EXPECT_EQ(job.m_order, c.order);
        EXPECT_EQ(job.info_get("Result"), "");
        EXPECT_EQ(traceCountOf("Order" + std::to_string(n)), 24);
    }
}

// Offsets beyond "leMaxOffset" are dropped; a sensor filter without the
// sensor header keeps everything.
TEST_F(SegyImportTest, GathersLoseTracesBeyondTheLargestOffset)
{
    // Shot 10 at easting 1500, stations 100 .. 105 at 3500 .. 3625.
    const std::string file = writeSurvey(input() + "/one.sgy", 10, 1, 6);
    struct Case {
        std::map<std::string, std::string> values;
        int64_t traces;
    };
    const std::vector<Case> cases = {
        {{}, 6},
        {{{"leMaxOffset", "2060"}}, 3},
        {{{"chkSensor", "1"}, {"leMinSensor", "5"}, {"leMaxSensor", "6"}}, 6},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        auto record = importRecord(m_root, {file}, m_dictionary, c.values);
        record->value_set("leMergeName", "Offsets" + std::to_string(++n));
        SegyImportHDF5 job;
        run(job, record);
        EXPECT_EQ(traceCountOf("Offsets" + std::to_string(n)), c.traces);
    }
}

// An import without a valid file still makes and announces its empty dataset
// and merge, but it did not do its work.
TEST_F(SegyImportTest, NoValidFileFails)
{
    const std::string junk = input() + "/junk.sgy";
    fs().text_save(junk, {"nothing here"});
    MessageLog log;
    SegyImportHDF5 job;
    Reports reports;
    run(job, importRecord(m_root, {junk}, m_dictionary));
    EXPECT_EQ(job.info_get("Result"), "Failed");
    EXPECT_TRUE(fs().dir_exists(m_root + "/Datasets/Velmora_Seismic/segy_import_Line"));
    EXPECT_TRUE(fs().dir_exists(m_root + "/Merges/Line"));
    EXPECT_EQ(log.from([&](DataStore& r) { return mergeCreated(r, m_root); }, 1, 1500).size(), 1u);
}
