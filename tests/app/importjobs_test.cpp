// The SEG-Y import as the program runs it: "velmora SingleCPU" in a child
// process, heard on loopback.
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Starts the child itself instead of going through runJob, so that the messages it sends can be
// matched to its process id.
TEST(ImportJobsProgram, ThreeSegyFilesBecomeOneDatasetAndOneAnnouncedMerge)
{
    ProgramHome home;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string input = home.home() + "/input";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(input)));
    std::vector<std::string> files;
    // The first argument runs 10, 12, 14, so the three files differ while the other two stay the
    // same. `files` keeps the order f0, f1, f2, which the list stored with the dataset must
    // repeat.
    for (int i = 0; i < 3; ++i) files.push_back(writeSurvey(input + "/f" + std::to_string(i) + ".sgy", 10 + 2 * i, 2, 6));
    // Saved before the start, because the child gets nothing but the word SingleCPU on its command
    // line.
    home.record_save(importRecord(home.root(), files, writeDictionary(input + "/survey.dict")));

    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Taken while the child runs: QProcess gives 0 as the id once the process has ended.
    const std::string pid = std::to_string(process.processId());
    ASSERT_TRUE(log.waitForFinished(process, 120000));
    // readAll empties the buffer, so the text is kept here for the checks and failure messages
    // below.
    const std::string out = process.readAll().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << out;
    EXPECT_NE(out.find("SegyImportHDF5::run() launching... BuildMethod 0 BuildMergeInThread 1"), std::string::npos)
        << out;
    EXPECT_EQ(linesOf(home.root() + "/Datasets/Velmora_Seismic/segy_import_Line/segy_files.txt"), files);
    EXPECT_TRUE(fs.dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/Line")));
    // The filter keeps messages with this child's PID, so another program heard on loopback can't
    // add to the count. A second announcement of "Line" fails the check just as a missing one
    // does.
    const auto announced = log.from(
        [&](DataStore& m) {
            return m.value_get("PID", "") == pid && eventOf(m) == "Event_MergeCreated" &&
                   m.value_get("Merge_Name", "") == "Line";
        },
        2, 1000);
    EXPECT_EQ(announced.size(), 1u) << out;
}

// The same reasons are expected on two ways out of the job: the result and comments of its last
// status, and the finished message.
TEST(ImportJobsProgram, TheReasonsOfAnImportReachItsLastStatusAndItsFinishedMessage)
{
    struct Case {
        const char* name;
        bool withGoodFile;
        const char* result;
        int exitCode;
    };
    // The second case pins all or nothing: one missing file also stops the good one beside it.
    const Case cases[] = {
        {"the only file is missing", false, "Failed", 1},
        {"one of two files is missing", true, "Failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so nothing the first case left behind can reach the second.
        ProgramHome home;
        const std::string input = home.home() + "/input";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(input)));
        // This path goes into the record, but no file is ever written there.
        const std::string missing = input + "/missing.sgy";
        std::vector<std::string> files{missing};
        if (c.withGoodFile) files.push_back(writeSurvey(input + "/good.sgy", 10, 2, 6));
        const JobRun run = runJob(home, importRecord(home.root(), files, writeDictionary(input + "/survey.dict")));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;

        // With two files the text is "refused 1 of 2 SEG-Y files: .../missing.sgy (no such file);
        // nothing is imported"; with one it is "refused 1 of 1" and ends after the bracket. The
        // whole list is compared, so an extra comment fails too.
        const std::vector<std::string> reasons{"SegyImportHDF5: refused 1 of " + std::to_string(files.size()) +
                                               " SEG-Y files: " + missing + " (no such file)" +
                                               (c.withGoodFile ? "; nothing is imported" : "")};
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.comments, reasons);
        // The checks below dereference this pointer, so a run without a finished message has to
        // end the test here.
        ASSERT_NE(run.finished, nullptr) << run.output;
        EXPECT_EQ(run.finished->value_get("Result", ""), c.result);
        EXPECT_EQ(run.finished->stringList_get("Comments"), reasons);
    }
}

// An import into a data root whose "Merges", "Datasets" or dataset kind
// folder is a link out of it writes nothing where the link leads, fails and
// names the link in its result.
TEST(ImportJobsProgram, AnImportThroughLinksOutOfTheDataRootWritesNothingThere)
{
    for (const std::string linked : {"Merges", "Datasets", "Datasets/Velmora_Seismic"}) {
        SCOPED_TRACE(linked);
        ProgramHome home;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string input = home.home() + "/input";
        // Inside the test's home but beside the data root, so a link to it leads out of the root.
        const std::string outside = home.home() + "/outside";
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(input)));
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(outside)));
        // The dataset kind link needs its parent folder first. When "Datasets" itself is the link,
        // the folder must not be there, as QFile::link doesn't replace an existing entry.
        if (linked != "Datasets") VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(home.root() + "/Datasets")));
        const std::string link = home.root() + "/" + linked;
        ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(link)));
        const std::vector<std::string> files{writeSurvey(input + "/f.sgy", 10, 2, 6)};
        const JobRun run = runJob(home, importRecord(home.root(), files, writeDictionary(input + "/survey.dict")));
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        EXPECT_NE(run.output.find("through the link " + link), std::string::npos) << run.output;
        // The comments are searched as one text, so it doesn't matter which of them names the
        // link.
        const std::string said = joined(run.comments);
        EXPECT_NE(said.find("through the link " + link + ", which leads out of the data root"), std::string::npos)
            << said;
        // A failed result alone isn't enough, since a job could write through the link first and
        // fail later.
        EXPECT_TRUE(QDir(QString::fromStdString(outside)).isEmpty())
            << QDir(QString::fromStdString(outside)).entryList().join(' ').toStdString();
    }
}

// As the program runs it: a field file whose binary header gives no sample
// count imports its traces by the trace headers' count, and an import whose
// filters keep no trace makes no merge and says why.
TEST(ImportJobsProgram, AMergeHoldsTheTracesOfTheFileOrIsNotMade)
{
    struct Case {
        const char* name;
        bool zeroCount;
        std::map<std::string, std::string> values;
        const char* result;
        const char* comment;  // part of the one comment
    };
    // The survey written with 10, 2, 6 holds 12 traces. In the first case all 12 are kept under
    // the maximum offset of 30000; in the second the limit is 0, so all 12 are left out and 0
    // remain. The texts begin with a colon because they are looked for inside a longer comment.
    const Case cases[] = {
        {"no sample count in the binary header", true, {}, "Success",
         ": 12 traces in the file, 12 read, 12 kept; left out: 0 beyond the maximum offset (30000), 0 repeating"},
        {"no trace within the maximum offset", false, {{"leMaxOffset", "0"}}, "Failed",
         ": no trace kept: 12 traces in the file, 12 read, 0 kept; left out: 12 beyond the maximum offset (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHome home;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string input = home.home() + "/input";
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(input)));
        const std::string file = writeSurvey(input + "/f.sgy", 10, 2, 6);
        if (c.zeroCount) {
            // Lives only in this block: its destructor flushes and closes the file before the job
            // reads it.
            QFile f(QString::fromStdString(file));
            // A SEG-Y file opens with 3200 bytes of text header, and the samples per trace stand
            // in bytes 3221 and 3222, so at offset 3220 counted from 0. ReadWrite keeps the rest
            // of the file as it is.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(3220));
            // The length is given because a write without it would stop at the first zero byte and
            // write nothing.
            ASSERT_EQ(f.write("\0\0", 2), 2);
        }
        const JobRun run = runJob(home, importRecord(home.root(), {file}, writeDictionary(input + "/survey.dict"),
                                                     c.values));
        EXPECT_EQ(run.result, c.result) << run.output;
        EXPECT_EQ(run.exitCode, std::string(c.result) == "Success" ? 0 : 1) << run.output;
        // Must hold before `comments[0]` is read below.
        ASSERT_EQ(run.comments.size(), 1u) << run.output;
        EXPECT_NE(run.comments[0].find(c.comment), std::string::npos) << run.comments[0];
        const bool made = std::string(c.result) == "Success";
        // Checked both ways: the merge folder is there after a success and absent after a failure.
        EXPECT_EQ(fs.dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/Line")), made);
        if (!made) continue;
        const auto info = fs.dataStore_read(
            VelmoraAppData::root_path_of(home.root() + "/Datasets/Velmora_Seismic/segy_import_Line/information"));
        ASSERT_TRUE(info);
        // The stored count has to agree with the 12 kept traces of the comment. The default of 0
        // makes a missing key fail as well.
        EXPECT_EQ(info->value_get_int64("TraceCount", 0), 12);
    }
}
