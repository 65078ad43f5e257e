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
        if (!c.sqlite) EXPECT_EQ(linesOf(m_root + c.first + "/segy_files.txt"), names);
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
