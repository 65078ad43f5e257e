#include "data/Job/Import/segyimporthdf5.h"

#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/picktime.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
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
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(input())));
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
        Program_Merge m(merge, VelmoraAppData::data_root(m_root), false, -9999);
        int64_t n = 0;
        for (int i = 0; i < m.connection_count(); ++i) n += m.connection(i)->trace_count();
        return n;
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_dictionary;
};

}  // namespace

// Three files, one not SEG-Y: the import fails naming it, and nothing is
// made. The two good files: one dataset (the list names both), one merge,
// one announcement. With the merge removed, a second import takes the next
// free dataset name.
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
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
        std::vector<std::string> names = files(2);
        std::vector<std::string> withJunk = names;
        const std::string junk = input() + "/notes.sgy";
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(junk), {"not a SEG-Y file"}));
        withJunk.insert(withJunk.begin() + 1, junk);
        const std::map<std::string, std::string> method{{"radMethodSqlite", c.sqlite ? "1" : "0"}};
        {
            SegyImportHDF5 refused;
            Reports reports;
            run(refused, importRecord(m_root, withJunk, m_dictionary, method));
            EXPECT_EQ(refused.info_get("Result"), "Failed");
            const std::string line = "SegyImportHDF5: refused 1 of 3 SEG-Y files: " + junk +
                                     " (too short for the SEG-Y file headers (17 bytes of the 3,600 they take)); "
                                     "nothing is imported";
            EXPECT_EQ(refused.comments(), std::vector<std::string>{line});
            EXPECT_EQ(reports.messages(), std::vector<std::string>{line});
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
            const RootPath dataset = VelmoraAppData::root_path_of(m_root + c.first);
            EXPECT_FALSE(fs().file_exists(dataset) || fs().dir_exists(dataset));
        }
        auto record = importRecord(m_root, names, m_dictionary);
        if (c.sqlite) record->value_set("radMethodSqlite", "1");

        MessageLog log;
        SegyImportHDF5 job;
        Reports reports;
        const std::string out = run(job, record);
        EXPECT_NE(out.find("SegyImportHDF5::run() launching... BuildMethod 0 BuildMergeInThread 1"),
                  std::string::npos)
            << out;
        EXPECT_EQ(job.info_get("Result"), "Success") << (job.comments().empty() ? out : job.comments()[0]);
        EXPECT_EQ(job.comments(),
                  std::vector<std::string>{"SegyImportHDF5: 2 files: 24 traces in the files, 24 read, 24 kept; left "
                                           "out: 0 beyond the maximum offset (30000), 0 repeating an earlier trace "
                                           "of their gather"});
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(job.m_datasetPath.text(), m_root + c.first);
        if (!c.sqlite) {
            EXPECT_EQ(linesOf(m_root + c.first + "/segy_files.txt"), names);
        }
        EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
        EXPECT_EQ(traceCountOf("Line"), 24);
        EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).size(), 1u);
        // The job monitor's row names the merge the import made.
        const auto updates = log.sentSoFarByPid(QCoreApplication::applicationPid());
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back()->tree_get("JobData")->value_get("Merge_Name", ""), "Line");

        ASSERT_TRUE(fs().dir_remove(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
        SegyImportHDF5 again;
        run(again, importRecord(m_root, names, m_dictionary, {{"radMethodSqlite", c.sqlite ? "1" : "0"}}));
        EXPECT_EQ(again.info_get("Result"), "Success");
        EXPECT_EQ(again.m_datasetPath.text(), m_root + c.second);
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(m_root + c.second)));
        EXPECT_EQ(traceCountOf("Line"), 24);
    }
}

// Each input the import cannot use is named with its reason in one report
// and in the job's summary before anything is made: no dataset, no merge, no
// announcement, "Failed", and a merge of that name stays as it was. A file
// cut inside a trace is such an input: it fails the import with its whole
// traces and the bytes left over.
TEST_F(SegyImportTest, InputsAreCheckedBeforeAnythingIsMade)
{
    // 4 shots of 6 traces, 640 bytes each.
    const std::string good = writeSurvey(input() + "/good.sgy", 10, 4, 6);
    const auto bytesOf = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const auto save = [&](const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(input() + "/" + name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return input() + "/" + name;
    };
    const auto withFormat = [&](const std::string& name, char code) {
        QByteArray bytes = bytesOf(good);
        bytes[3224] = 0;
        bytes[3225] = code;
        return save(name, bytes);
    };
    const std::string format4 = withFormat("format4.sgy", 4);
    const std::string format7 = withFormat("format7.sgy", 7);
    const std::string cut = save("cut.sgy", bytesOf(good).left(3600 + 10 * 640 + 123));
    const std::string cutFirst = save("cutfirst.sgy", bytesOf(good).left(3600 + 300));
    const std::string cutByOne = save("cutbyone.sgy", bytesOf(good).left(3600 + 24 * 640 - 1));
    // A layout field zero in the binary header and in the first trace
    // header (0-based offsets).
    const auto withZeros = [&](const std::string& name, int binary, int trace) {
        QByteArray bytes = bytesOf(good);
        for (const int at : {3200 + binary, 3600 + trace}) bytes[at] = bytes[at + 1] = 0;
        return save(name, bytes);
    };
    const std::string noInterval = withZeros("nointerval.sgy", 16, 116);
    const std::string noSamples = withZeros("nosamples.sgy", 20, 114);
    const std::string missing = input() + "/missing.sgy";
    const std::string junk = save("junk.sgy", "nothing here");

    // The survey's map with one more line, or without one entry.
    const auto dictionaryWith = [&](const std::string& name, const std::string& line) {
        std::vector<std::string> lines = linesOf(m_dictionary);
        lines.push_back(line);
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(input() + "/" + name), lines));
        return input() + "/" + name;
    };
    const auto dictionaryWithout = [&](const std::string& name, const char* table, const char* column) {
        auto d = surveyDictionary();
        d->removeEntry(d->indexOf(table, column));
        VELMORA_SETUP(d->writeFile(VelmoraAppData::root_path_of(input() + "/" + name)));
        return input() + "/" + name;
    };
    // The station positions read from bytes that hold 0 in every trace.
    const auto dictionaryMoved = [&](const std::string& name) {
        auto d = surveyDictionary();
        d->addEntry(Hdr::Station, Hdr::Easting, 200, SegyType::Int32, SegyType::Float64, 1, 0);
        d->addEntry(Hdr::Station, Hdr::Northing, 204, SegyType::Int32, SegyType::Float64, 1, 0);
        VELMORA_SETUP(d->writeFile(VelmoraAppData::root_path_of(input() + "/" + name)));
        return input() + "/" + name;
    };
    const std::string moved = dictionaryMoved("moved.dict");
    const std::string pastHeader =
        dictionaryWith("past.dict", "Shot, Elevation, 239, Int32, Float64, Elevation, 0, yes, 0, cwdeg");
    const std::string floatWord =
        dictionaryWith("float.dict", "Shot, Elevation, 45, int32, float, elev, 1, yes, 0, cwdeg");
    const std::string receiver =
        dictionaryWith("receiver.dict", "Receiver, Elevation, 41, Int32, Float64, Elevation, 0, yes, 0, cwdeg");
    const std::string noShotKey = dictionaryWithout("noshot.dict", Hdr::Shot, Hdr::PointNumber);
    const std::string noStationKey = dictionaryWithout("nostation.dict", Hdr::Station, Hdr::PointNumber);
    const std::string noPositions = dictionaryWithout("noeasting.dict", Hdr::Station, Hdr::Easting);

    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string dictionary;
        bool existingMerge;
        std::string result;
        std::string summary;
        int64_t traces;
        std::map<std::string, std::string> values = {};
    };
    const std::vector<Case> cases = {
        {"missing file", {missing}, m_dictionary, false, "Failed", missing + " (no such file)", 0},
        {"not SEG-Y", {junk}, m_dictionary, false, "Failed", junk + " (too short for the SEG-Y file headers", 0},
        {"format 4", {format4}, m_dictionary, false, "Failed", format4 + " (sample format code 4 is not read", 0},
        {"format 7 and a missing file",
         {format7, missing},
         m_dictionary,
         false,
         "Failed",
         "refused 2 of 2 SEG-Y files: " + format7 + " (sample format code 7 is not read (only 1, IBM reals, 2, "
         "32-bit integers, 3, 16-bit integers, 5, IEEE reals, and 8, 8-bit integers)); " + missing + " (no such file)",
         0},
        {"existing merge", {good}, m_dictionary, true, "Failed", "the merge \"Line\" exists already", 24},
        {"comment-style word", {good}, floatWord, false, "Failed", "unknown database type \"float\"", 0},
        {"comment-style table", {good}, receiver, false, "Failed", "unknown table \"Receiver\"", 0},
        {"no shot key", {good}, noShotKey, false, "Failed", "has no shot key (Shot, PointNumber)", 0},
        {"no station key", {good}, noStationKey, false, "Failed", "has no station key (Station, PointNumber)", 0},
        {"no station easting", {good}, noPositions, false, "Failed", "lacks shot or station positions", 0},
        {"missing dictionary", {good}, input() + "/none.dict", false, "Failed", "none.dict\" does not exist", 0},
        {"map past the trace header", {good}, pastHeader, false, "Failed",
         "Shot Elevation at bytes 239-242 lies outside the 240-byte trace header (bytes 1-240)", 0},
        {"map of zero bytes", {good}, moved, false, "Failed",
         good + " (Station Easting (bytes 201-204) and Station Northing (bytes 205-208) read 0 in every one of the "
                "first 24 traces: the header map does not fit this file)",
         0},
        {"cut inside a trace", {cut}, m_dictionary, false, "Failed",
         "SegyImportHDF5: 1 of 1 SEG-Y files cannot be read whole: " + cut +
             " ends inside a trace: 10 whole traces, 123 bytes left over; nothing is imported",
         0},
        {"last trace one byte short", {good, cutByOne}, m_dictionary, false, "Failed",
         cutByOne + " ends inside a trace: 23 whole traces, 639 bytes left over; nothing is imported", 0},
        // The files are the import's units: one missing fails the import.
        {"one usable file of two", {missing, good}, m_dictionary, false, "Failed",
         "refused 1 of 2 SEG-Y files: " + missing + " (no such file); nothing is imported", 0},
        {"cut inside its first trace", {cutFirst}, m_dictionary, false, "Failed",
         cutFirst + " (no whole trace: 300 bytes after the file headers, a trace takes 640)", 0},
        {"no sample interval", {noInterval}, m_dictionary, false, "Failed",
         noInterval + " (no sample interval: 0 in the binary header (bytes 3217-3218) and in the first trace header "
                      "(bytes 117-118))",
         0},
        {"no sample count", {noSamples}, m_dictionary, false, "Failed",
         noSamples + " (no samples per trace: 0 in the binary header (bytes 3221-3222) and in the first trace "
                     "header (bytes 115-116))",
         0},
        // What the filters keep is what the merge would hold: nothing is no merge.
        {"no trace within the maximum offset", {good}, m_dictionary, false, "Failed",
         "SegyImportHDF5: " + good + ": no trace kept: 24 traces in the file, 24 read, 0 kept; left out: 24 "
                                     "beyond the maximum offset (0), 0 repeating an earlier trace of their gather; "
                                     "no merge is made of them",
         0, {{"leMaxOffset", "0"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_root = m_dir.path().toStdString() + "/Case" + std::to_string(++n);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
        std::vector<std::string> connections;
        if (c.existingMerge) {
            SegyImportHDF5 first;
            run(first, importRecord(m_root, {good}, m_dictionary));
            ASSERT_EQ(first.info_get("Result"), "Success");
            connections = filesIn(m_root + "/Merges/Line/DatasetConnections");
        }

        MessageLog log;
        Reports reports;
        SegyImportHDF5 job;
        const std::string out = run(job, importRecord(m_root, c.files, c.dictionary, c.values));
        EXPECT_EQ(job.info_get("Result"), c.result) << out;
        const auto comments = job.comments();
        const auto holds = [&c](const std::string& line) { return line.find(c.summary) != std::string::npos; };
        EXPECT_TRUE(std::any_of(comments.begin(), comments.end(), holds)) << out;
        ASSERT_EQ(reports.messages().size(), 1u) << out;
        EXPECT_TRUE(holds(reports.messages()[0])) << reports.messages()[0];
        const auto announced = log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); });
        if (c.result == "Success") {
            EXPECT_EQ(announced.size(), 1u);
            EXPECT_EQ(traceCountOf("Line"), c.traces);
        } else if (c.existingMerge) {
            EXPECT_TRUE(announced.empty());
            EXPECT_EQ(filesIn(m_root + "/Merges/Line/DatasetConnections"), connections);
            EXPECT_EQ(traceCountOf("Line"), c.traces);
            std::vector<std::string> datasets;
            fs().dir_list(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), datasets);
            EXPECT_EQ(datasets, std::vector<std::string>{"segy_import_Line"});
        } else {
            // A refused file makes nothing; an import that kept nothing
            // leaves at most its empty storage folder.
            EXPECT_TRUE(announced.empty());
            std::vector<std::string> datasets;
            fs().dir_list(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), datasets);
            EXPECT_TRUE(datasets.empty());
            EXPECT_EQ(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Datasets")), !c.values.empty());
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges")));
        }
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
        EXPECT_EQ(job.info_get("Result"), "Success");
        EXPECT_EQ(job.m_blockCount, 2);
        std::set<std::string> announced;
        for (const auto& r : log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }))
            announced.insert(r->value_get("Merge_Name", ""));
        std::set<std::string> expected;
        for (int i = 1; i <= 7; ++i) {
            const std::string name = "Line_file_" + std::to_string(i);
            expected.insert(name);
            EXPECT_EQ(traceCountOf(name), 6) << name;
            EXPECT_TRUE(fs().dir_exists(
                VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic/segy_import_" + name)));
        }
        EXPECT_EQ(announced, expected);
        const auto updates = log.sentSoFarByPid(QCoreApplication::applicationPid());
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back()->tree_get("JobData")->value_get("Merge_Name", ""),
                  "Line_file_1, Line_file_2, Line_file_3, Line_file_4, Line_file_5, Line_file_6, Line_file_7");
        std::vector<std::string> steps;
        for (const auto& r : updates) {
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
        EXPECT_EQ(job.info_get("Result"), "Success");
        Program_Merge merge("All", VelmoraAppData::data_root(m_root), false, -9999);
        EXPECT_EQ(merge.connection_count(), 7);
        EXPECT_EQ(traceCountOf("All"), 42);
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/All_file_1")));
        EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).size(), 1u);
    }
}

// One merge per file, each counting its own traces; a refused file fails
// the import before any merge is made; a per-file merge name that exists
// already stops the import before anything is made.
TEST_F(SegyImportTest, PerFileMergesSkipRefusedFilesAndTakenNames)
{
    std::vector<std::string> names = files(2, 1);
    const std::string missing = input() + "/missing.sgy";
    const std::map<std::string, std::string> perFile = {{"radDataset_MultiD_MultiM", "1"}};
    {
        SegyImportHDF5 refused;
        run(refused, importRecord(m_root, {names[0], missing, names[1]}, m_dictionary, perFile));
        EXPECT_EQ(refused.info_get("Result"), "Failed");
        EXPECT_EQ(refused.comments(), std::vector<std::string>{"SegyImportHDF5: refused 1 of 3 SEG-Y files: " +
                                                               missing + " (no such file); nothing is imported"});
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line_file_1")));
    }
    SegyImportHDF5 job;
    run(job, importRecord(m_root, names, m_dictionary, perFile));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(traceCountOf("Line_file_1"), 6);
    EXPECT_EQ(traceCountOf("Line_file_2"), 6);
    const std::string tally = ": 6 traces in the file, 6 read, 6 kept; left out: 0 beyond the maximum offset "
                              "(30000), 0 repeating an earlier trace of their gather";
    EXPECT_EQ(job.comments(), (std::vector<std::string>{"SegyImportHDF5: " + names[0] + tally,
                                                        "SegyImportHDF5: " + names[1] + tally}));

    std::vector<std::string> before;
    fs().dir_list(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), before);
    SegyImportHDF5 again;
    Reports reports;
    run(again, importRecord(m_root, names, m_dictionary, perFile));
    EXPECT_EQ(again.info_get("Result"), "Failed");
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"SegyImportHDF5: the merge \"Line_file_1\" exists already in " +
                                                           m_root});
    std::vector<std::string> after;
    fs().dir_list(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), after);
    EXPECT_EQ(after, before);
}

// What no import may use is refused before anything is made.
TEST_F(SegyImportTest, RefusedRecordsCreateNothingAndFail)
{
    const std::vector<std::string> names = files(1);
    const std::string outside = m_dir.path().toStdString() + "/Unknown";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(outside)));
    struct Case {
        const char* label;
        std::map<std::string, std::string> values;
        std::vector<std::string> files;
        std::string root;
        const char* missing = nullptr;  // a key the record lacks
    };
    const std::vector<Case> cases = {
        {"no merge name", {}, names, m_root, "leMergeName"},
        {"no data root", {}, names, m_root, "cmbVelmoraData"},
        {"empty merge name", {{"leMergeName", ""}}, names, m_root},
        {"merge name with a slash", {{"leMergeName", "a/b"}}, names, m_root},
        {"parent folder", {{"leMergeName", ".."}}, names, m_root},
        {"a name like a merge build's folder", {{"leMergeName", ".building_4000000_1"}}, names, m_root},
        {"a hidden name", {{"leMergeName", ".Line"}}, names, m_root},
        {"no room for the dataset's prefix", {{"leMergeName", std::string(195, 'n')}}, names, m_root},
        {"unknown root", {}, names, outside},
        {"PostgreSQL alone", {{"radMethodPSQL", "1"}}, names, m_root},
        {"no files", {}, {}, m_root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SegyImportHDF5 job;
        Reports reports;
        auto record = importRecord(c.root, c.files, m_dictionary, c.values);
        if (c.missing) record->value_remove(c.missing);
        const std::string out = run(job, record);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(c.root + "/Datasets"))) << out;
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(c.root + "/Merges")));
        if (c.missing)
            EXPECT_EQ(job.comments(),
                      std::vector<std::string>{std::string("SegyImportHDF5: the record names no ") + c.missing});
    }
    SegyImportHDF5 job;
    Reports reports;
    const std::string out = run(job, importRecord(m_root, names, m_dictionary, {{"radMethodPSQL", "1"}}));
    EXPECT_NE(out.find("PostgreSQL storage is not available"), std::string::npos) << out;
}

// A name is refused up front, saying why, or it imports: the longest name
// taken for one file, and for one dataset and merge per file of two, builds
// its datasets and merges; a byte more is refused with the limit, and a
// hidden name with its reason.
TEST_F(SegyImportTest, ANameIsRefusedUpFrontWithItsReasonOrItImports)
{
    const std::vector<std::string> one = files(1);
    const std::vector<std::string> two = {one[0], writeSurvey(input() + "/g.sgy", 30, 2, 6)};
    const std::map<std::string, std::string> perFile = {{"radDataset_MultiD_MultiM", "1"}};
    const size_t single = SegyImportHDF5::name_limit(1, false);
    const size_t each = SegyImportHDF5::name_limit(2, true);
    EXPECT_EQ(single, 180u);
    EXPECT_EQ(each, 173u);
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::map<std::string, std::string> values;
        std::string refusal;  // empty: imports
    };
    const std::vector<Case> cases = {
        {std::string(single, 'a'), one, {}, ""},
        {std::string(single + 1, 'b'), one, {}, "Names may be at most 180 bytes long (this one has 181)"},
        {std::string(195, 'c'), one, {}, "Names may be at most 180 bytes long (this one has 195)"},
        {std::string(each, 'd'), two, perFile, ""},
        {std::string(each + 1, 'e'), two, perFile, "Names may be at most 173 bytes long (this one has 174)"},
        {std::string(each + 1, 'f'), two, {{"radDataset_MultiD_OneM", "1"}}, "at most 173 bytes long"},
        {".building_4000000_1", one, {}, "Names may not start with a dot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.name.size()));
        auto record = importRecord(m_root, c.files, m_dictionary, c.values);
        record->value_set("leMergeName", c.name);
        SegyImportHDF5 job;
        Reports reports;
        const std::string out = run(job, record);
        if (c.refusal.empty()) {
            EXPECT_EQ(job.info_get("Result"), "Success") << out;
            const std::vector<std::string> merges =
                c.files.size() == 1 ? std::vector<std::string>{c.name}
                                    : std::vector<std::string>{c.name + "_file_1", c.name + "_file_2"};
            for (const std::string& merge : merges) EXPECT_EQ(traceCountOf(merge), 12) << merge;
            EXPECT_TRUE(reports.messages().empty()) << reports.messages()[0];
            continue;
        }
        EXPECT_EQ(job.info_get("Result"), "Failed");
        ASSERT_EQ(reports.messages().size(), 1u) << out;
        EXPECT_NE(reports.messages()[0].find("SegyImportHDF5: refused leMergeName"), std::string::npos)
            << reports.messages()[0];
        EXPECT_NE(reports.messages()[0].find(c.refusal), std::string::npos) << reports.messages()[0];
        const auto comments = job.comments();
        ASSERT_FALSE(comments.empty());
        EXPECT_NE(comments.back().find(c.refusal), std::string::npos) << comments.back();
        std::vector<std::string> datasets, made;
        fs().dir_entries(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), datasets);
        for (const std::string& d : datasets)
            if (d.find(c.name) != std::string::npos) made.push_back(d);
        EXPECT_TRUE(made.empty()) << "nothing is made";
    }
}

// The child of the test below: builds the dataset "segy_import_Line" of
// IMPORT_ROOT as the import does (a binary folder, or with IMPORT_METHOD
// "sqlite" the file "segy_import_Line.db") and is killed at IMPORT_MOMENT:
// while it writes, once the dataset is whole, or once its merge "Killed" is
// in place.
TEST(SegyImportChild, IsKilledAtItsMoment)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = std::getenv("IMPORT_ROOT");
    const std::string moment = std::getenv("IMPORT_MOMENT");
    std::shared_ptr<Dataset_Builder> b;
    if (std::string(std::getenv("IMPORT_METHOD")) == "sqlite") {
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root + "/Datasets/Sqlite")));
        b = std::make_shared<Dataset_Builder_SQLite>(
            0, 0, 25.0, VelmoraAppData::root_path_of(root + "/Datasets/Sqlite/segy_import_Line.db"), "Shot", "Meters",
            true, 100.0);
    } else {
        b = std::make_shared<Dataset_Builder_Binary>(
            0, 0, 25.0, VelmoraAppData::root_path_of(root + "/Datasets/Velmora_Seismic/segy_import_Line"), "Shot",
            "Meters", true, 100.0);
    }
    for (int32_t shot = 10; shot < 14; ++shot) b->geometry_from_gathers(surveyShot(shot, 6, 100));
    if (moment == "writing") ::raise(SIGKILL);
    b->finish_information();
    if (moment == "whole") ::raise(SIGKILL);
    auto merge = std::make_shared<MergeBuilder_SeismicDataset>();
    b->finish(merge);
    if (!merge->build("Killed", VelmoraAppData::data_root(root), 100.0, "Meters")) return;
    ::raise(SIGKILL);
}

// After an import killed at any moment, the next one removes what it left
// that no merge connects and takes its name; a dataset whose merge was in
// place stays (and loses its lock). Every dataset folder or file then
// belongs to a merge, and no lock or SQLite side file is left.
TEST_F(SegyImportTest, AfterAKilledImportEveryDatasetBelongsToAMerge)
{
    const std::vector<std::string> names = files(1);
    const struct {
        const char* moment;
        const char* method;
        const char* rerunDataset;
    } cases[] = {
        {"writing", "binary", "segy_import_Line"},
        {"whole", "binary", "segy_import_Line"},
        {"merged", "binary", "segy_import_v1_Line"},
        {"writing", "sqlite", "segy_import_Line.db"},
        {"whole", "sqlite", "segy_import_Line.db"},
        {"merged", "sqlite", "segy_import_1_Line.db"},
    };
    for (const auto& c : cases) {
        const bool sqlite = std::string(c.method) == "sqlite";
        SCOPED_TRACE(std::string(c.moment) + " " + c.method);
        m_root = m_dir.path().toStdString() + "/Killed_" + c.moment + "_" + c.method;
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
        const auto child = runSelf("SegyImportChild.IsKilledAtItsMoment",
                                   {"IMPORT_ROOT=" + m_root, std::string("IMPORT_MOMENT=") + c.moment,
                                    std::string("IMPORT_METHOD=") + c.method});
        ASSERT_TRUE(child.crashed) << child.output;
        const std::string datasets = m_root + (sqlite ? "/Datasets/Sqlite" : "/Datasets/Velmora_Seismic");
        // The lock is the build's claim's, beside the dataset.
        std::vector<std::string> left;
        fs().dir_entries(VelmoraAppData::root_path_of(datasets), left);
        ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& e) {
            return BuildClaim::claim_entry(e) && string_ends_with(e, BuildClaim::kLockSuffix);
        })) << "left by the killed build";

        SegyImportHDF5 job;
        const auto values = sqlite ? std::map<std::string, std::string>{{"radMethodSqlite", "1"}}
                                   : std::map<std::string, std::string>{};
        const std::string out = run(job, importRecord(m_root, names, m_dictionary, values));
        ASSERT_EQ(job.info_get("Result"), "Success") << out;
        EXPECT_EQ(job.m_datasetPath.text(), datasets + "/" + c.rerunDataset);
        std::vector<std::string> entries;
        fs().dir_entries(VelmoraAppData::root_path_of(datasets), entries);
        EXPECT_FALSE(entries.empty());
        for (const std::string& entry : entries) {
            EXPECT_TRUE(MergeBuilder_SeismicDataset::dataset_connected(VelmoraAppData::data_root(m_root), VelmoraAppData::root_path_of(datasets).child(entry))) << entry;
            EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(datasets + "/" + entry + "/build_lock")))
                << entry;
        }
        EXPECT_EQ(traceCountOf("Line"), 12);
    }
}

// An import whose merge cannot be made (a file stands where the merges
// folder must be) fails and leaves no dataset, hidden build, SQLite side
// file or build lock; the next import takes the name.
TEST_F(SegyImportTest, AnImportWhoseMergeFailsLeavesNoDataset)
{
    const std::vector<std::string> names = files(1);
    for (const bool sqlite : {true, false}) {
        SCOPED_TRACE(sqlite ? "sqlite" : "binary");
        const auto values = sqlite ? std::map<std::string, std::string>{{"radMethodSqlite", "1"}}
                                   : std::map<std::string, std::string>{};
        const auto record = [&] { return importRecord(m_root, names, m_dictionary, values); };
        const std::string datasets = m_root + (sqlite ? "/Datasets/Sqlite" : "/Datasets/Velmora_Seismic");
        const std::string dataset = datasets + (sqlite ? "/segy_import_Line.db" : "/segy_import_Line");
        {
            FileInTheWay merges(m_root + "/Merges");
            SegyImportHDF5 job;
            Reports reports;
            const std::string out = run(job, record());
            EXPECT_EQ(job.info_get("Result"), "Failed") << out;
            EXPECT_EQ(job.m_datasetPath.text(), dataset);
            std::vector<std::string> left;
            fs().dir_entries(VelmoraAppData::root_path_of(datasets), left);
            EXPECT_TRUE(left.empty()) << left[0];
        }
        SegyImportHDF5 again;
        const std::string out = run(again, record());
        EXPECT_EQ(again.info_get("Result"), "Success") << out;
        EXPECT_EQ(again.m_datasetPath.text(), dataset);
        fs().dir_remove_within(VelmoraAppData::root_path_of(m_root), VelmoraAppData::root_path_of(m_root + "/Merges"));
    }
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
        EXPECT_EQ(job.info_get("Result"), "Success");
        EXPECT_EQ(traceCountOf("Order" + std::to_string(n)), 24);
    }
}

// The samples per trace as the file's headers give them: the trace headers'
// count where the binary header gives 0 (common in field files), and a
// binary count beyond 32767 as the unsigned number it is. Either read as 0
// would take every 240 bytes for a trace and invent shots.
TEST_F(SegyImportTest, TheSampleCountComesFromTheTraceHeadersOrIsUnsigned)
{
    const auto patched = [&](const std::string& path, const std::vector<std::pair<int, uint16_t>>& fields) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        for (const auto& [at, value] : fields) {
            const char word[2] = {char(value >> 8), char(value & 0xFF)};
            EXPECT_TRUE(f.seek(at));
            EXPECT_EQ(f.write(word, 2), 2);
        }
        return path;
    };
    // 4 shots of 6 traces of 100 samples, the binary header's count 0.
    const std::string zero =
        patched(writeSurvey(input() + "/zero.sgy", 10, 4, 6), {{3220, 0}});
    // One trace of 40000 samples, a count above the largest signed one: the
    // two traces of 20000 samples of a file as one, the second header gone.
    const QByteArray two = [&] {
        QFile f(QString::fromStdString(writeSurvey(input() + "/two.sgy", 10, 2, 1, 20000)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    const std::string wide = input() + "/wide.sgy";
    {
        QFile f(QString::fromStdString(wide));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(two.left(3600 + 240 + 80000) + two.mid(3600 + 2 * 240 + 80000));
    }
    patched(wide, {{3220, 40000}, {3600 + 114, 40000}});
    // 2 traces of 20000 samples and 40000 in the binary header: the trace
    // headers' count fills the file, the binary header's does not.
    const std::string over =
        patched(writeSurvey(input() + "/over.sgy", 10, 2, 1, 20000), {{3220, 40000}});
    // 65535 in the binary header over traces of 501 samples.
    const std::string most = patched(writeSurvey(input() + "/most.sgy", 10, 4, 6, 501), {{3220, 65535}});
    struct Case {
        std::string file;
        int64_t traces;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{{zero, 24}, {wide, 1}, {over, 2}, {most, 24}}) {
        SCOPED_TRACE(c.file);
        auto record = importRecord(m_root, {c.file}, m_dictionary);
        record->value_set("leMergeName", "Samples" + std::to_string(++n));
        SegyImportHDF5 job;
        const std::string out = run(job, record);
        EXPECT_EQ(job.info_get("Result"), "Success") << out;
        EXPECT_EQ(traceCountOf("Samples" + std::to_string(n)), c.traces);
    }
}

// The traces of a file are read at one length. A file whose trace headers
// give other lengths is refused, naming the first trace that differs: found
// up front when the traces do not fill the file, by the header scan or the
// reads when they do; nothing is made of it, nor a merge of the files
// beside it that would stand for all. A file listed twice (by name
// or through a link) is read once, and a file that holds its traces twice,
// or a copy of an earlier file, stores them once; both are told in the
// summary.
TEST_F(SegyImportTest, VaryingTraceLengthsAreRefusedAndRepeatsReadOnce)
{
    const auto bytesOf = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const auto save = [&](const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(input() + "/" + name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return input() + "/" + name;
    };
    // 4 shots of 6 traces: the even traces (from 0) of 100 samples, the odd
    // ones of `odd` samples, each trace header saying its own count; the
    // binary header says `binary`.
    const auto varying = [&](const std::string& name, int even, int odd, uint16_t binary) {
        const QByteArray a = bytesOf(writeSurvey(input() + "/a.sgy", 10, 4, 6, even));
        const QByteArray b = bytesOf(writeSurvey(input() + "/b.sgy", 10, 4, 6, odd));
        QByteArray bytes = a.left(3600);
        bytes[3220] = char(binary >> 8);
        bytes[3221] = char(binary & 0xFF);
        for (int i = 0; i < 24; ++i)
            bytes += i % 2 == 0 ? a.mid(3600 + i * (240 + 4 * even), 240 + 4 * even)
                                : b.mid(3600 + i * (240 + 4 * odd), 240 + 4 * odd);
        return save(name, bytes);
    };
    const std::string odd400 = varying("odd400.sgy", 100, 400, 100);
    const std::string binaryZero = varying("binaryzero.sgy", 100, 400, 0);
    // Traces of 50 and 150 samples fill the file as traces of 100 would.
    const std::string filling = varying("filling.sgy", 150, 50, 100);
    const std::string good = writeSurvey(input() + "/good.sgy", 10, 4, 6);
    const std::string link = input() + "/link.sgy";
    ASSERT_TRUE(QFile::link(QString::fromStdString(good), QString::fromStdString(link)));
    const QByteArray goodBytes = bytesOf(good);
    const std::string twice = save("twice.sgy", goodBytes + goodBytes.mid(3600));
    const std::string copy = save("copy.sgy", goodBytes);

    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string result;
        std::string summary;
        int64_t traces;
        bool userOrder = false;
        std::map<std::string, std::string> values = {};
    };
    const std::string differs400 = "trace 2 holds 400 samples by its header (bytes 115-116), the file's traces 100 by its ";
    const std::vector<Case> cases = {
        {"odd traces of 400 samples", {odd400}, "Failed",
         odd400 + ": " + differs400 + "binary header: the trace lengths vary, which is not read; nothing is imported",
         0},
        {"binary header 0", {binaryZero}, "Failed", binaryZero + ": " + differs400 + "first trace header", 0},
        {"lengths that fill the file", {filling}, "Failed",
         "SegyImportHDF5: " + filling + ": trace 1 holds 150 samples by its header (bytes 115-116), the file's "
                                        "traces 100 by its binary header: the trace lengths vary, which is not "
                                        "read; nothing is imported",
         0},
        {"lengths that fill the file, the user's order", {filling}, "Failed",
         filling + ": trace 1 holds 150 samples", 0, true},
        // The good file's dataset makes no merge that would stand for both.
        {"a good file beside one whose lengths fill it, one merge over a dataset each", {good, filling}, "Failed",
         filling + ": trace 1 holds 150 samples", 0, false, {{"radDataset_MultiD_OneM", "1"}}},
        {"one file listed twice", {good, good}, "Success",
         "SegyImportHDF5: " + good + " is the file listed as " + good + " already: it is read once", 24},
        {"one file and a link to it", {good, link}, "Success", link + " is the file listed as " + good, 24},
        {"a file holding its traces twice", {twice}, "Success",
         "SegyImportHDF5: 24 of 48 traces read repeat an earlier trace of their gather (the same shot, station "
         "and offset) and are not stored again",
         24},
        {"a file and a copy of it", {good, copy}, "Success",
         "SegyImportHDF5: 24 of 48 traces read repeat an earlier trace of their gather", 24},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_root = m_dir.path().toStdString() + "/Case" + std::to_string(++n);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
        MessageLog log;
        Reports reports;
        SegyImportHDF5 job;
        auto record = importRecord(m_root, c.files, m_dictionary, c.values);
        if (c.userOrder) {
            record->value_set("radUserSort", "1");
            record->value_set("comboUserSort", "Shot");
        }
        const std::string out = run(job, record);
        EXPECT_EQ(job.info_get("Result"), c.result) << out;
        const auto comments = job.comments();
        const auto holds = [&c](const std::string& line) { return line.find(c.summary) != std::string::npos; };
        EXPECT_TRUE(std::any_of(comments.begin(), comments.end(), holds)) << out;
        const auto announced = log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); });
        std::vector<std::string> datasets;
        fs().dir_list(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Seismic"), datasets);
        if (c.result == "Success") {
            EXPECT_EQ(announced.size(), 1u);
            EXPECT_EQ(traceCountOf("Line"), c.traces);
            EXPECT_EQ(datasets.size(), 1u);
        } else {
            EXPECT_FALSE(reports.messages().empty());
            EXPECT_TRUE(announced.empty());
            EXPECT_TRUE(datasets.empty());
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m_root + "/Merges/Line")));
        }
    }
}

// A trace keeps the samples the file holds: 501 samples at 4 ms are stored
// as 501 at 4 ms (0 .. 2000 ms), 251 at 8 ms, and a shorter "leMaxTime"
// keeps the samples up to it, that one included.
TEST_F(SegyImportTest, TracesKeepTheSamplesTheFileHoldsAndNoneBeyond)
{
    const std::string file = writeSurvey(input() + "/long.sgy", 10, 2, 3, 501);
    struct Case {
        std::string digi, maxTime;
        int32_t samples;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{{"4", "2000", 501}, {"4", "20000", 501}, {"8", "2000", 251},
                                           {"4", "1000", 251}}) {
        SCOPED_TRACE(c.digi + " ms to " + c.maxTime);
        const std::string merge = "Length" + std::to_string(++n);
        auto record = importRecord(m_root, {file}, m_dictionary, {{"leDigi", c.digi}, {"leMaxTime", c.maxTime}});
        record->value_set("leMergeName", merge);
        SegyImportHDF5 job;
        const std::string out = run(job, record);
        ASSERT_EQ(job.info_get("Result"), "Success") << out;
        Program_Merge m(merge, VelmoraAppData::data_root(m_root), false, -9999);
        ASSERT_GT(m.connection_count(), 0);
        std::shared_ptr<Gather> g;
        testing::internal::CaptureStdout();
        for (int32_t id = 0; id < 2000 && !(g && g->traceCount() > 0); ++id)
            g = m.connection(0)->gather_using_parent_id(id, true, "Shot");
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g && g->traceCount() > 0);
        auto samples = g->getTrace(0, false)->getSamples();
        ASSERT_TRUE(samples);
        EXPECT_EQ(static_cast<int64_t>(samples->length), c.samples);
    }
}

// Picks a header map reads with the wrong type (a float word read as Int32:
// about 1.1e9 ms) are no time within their trace: the traces import
// unpicked, and the summary counts the picks left out, with the first's
// trace and why; read as written they are all inside, and stored.
TEST_F(SegyImportTest, PicksOutsideTheirTraceAreCounted)
{
    auto written = surveyDictionary();
    written->addEntry(Hdr::Trace, Hdr::Pick_User, 232, SegyType::FloatIEEE, SegyType::Float64, 1, 0);
    const std::string file = input() + "/picked.sgy";
    {
        SegyExporter writer(written, VelmoraAppData::root_path_of(file), 100, 4.0f, {});
        for (int32_t shot = 10; shot < 12; ++shot) {
            auto g = surveyShot(shot, 6, 100);
            setHeaderValues(*g, Hdr::Trace, Hdr::Pick_User, std::vector<double>(6, 120.0));
            writer.appendEnsemble(g, false);
        }
    }
    struct Case {
        const char* merge;
        int32_t type;
        std::vector<std::string> comments;
        double stored;  // the pick every trace holds after the import
    };
    const std::string tally = "SegyImportHDF5: " + file + ": 12 traces in the file, 12 read, 12 kept; left out: 0 "
                                                          "beyond the maximum offset (30000), 0 repeating an earlier "
                                                          "trace of their gather";
    const std::vector<Case> cases = {
        {"PicksAsFloat", SegyType::FloatIEEE, {tally}, 120.0},
        {"PicksAsInt",
         SegyType::Int32,
         {tally, "SegyImportHDF5: " + file + ": 12 of 12 picks (Pick_User) are no time within their trace and are "
                 "left out, the traces kept unpicked (the first, shot point 10, station point 100, trace 1 of its gather: 1123024896 lies after the "
                 "trace's end (400 ms)): check the type and byte of Pick_User in the header map"},
         PickTime::kNoPick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        auto map = surveyDictionary();
        map->addEntry(Hdr::Trace, Hdr::Pick_User, 232, c.type, SegyType::Float64, 1, 0);
        const std::string mapFile = input() + "/" + c.merge + ".dict";
        VELMORA_SETUP(map->writeFile(VelmoraAppData::root_path_of(mapFile)));
        auto record = importRecord(m_root, {file}, mapFile, {{"leMergeName", c.merge}});
        SegyImportHDF5 job;
        const std::string out = run(job, record);
        EXPECT_EQ(job.info_get("Result"), "Success") << out;
        EXPECT_EQ(job.comments(), c.comments);
        Program_Merge m(c.merge, VelmoraAppData::data_root(m_root), false, -9999);
        ASSERT_GT(m.connection_count(), 0);
        int64_t traces = 0;
        testing::internal::CaptureStdout();
        for (int32_t id = 0; id < 2000; ++id) {
            std::shared_ptr<Gather> g = m.connection(0)->gather_using_parent_id(id, true, "Shot");
            const int32_t h = g ? g->headerIndex(Hdr::Trace, Hdr::Pick_User) : -1;
            for (int32_t t = 0; h >= 0 && t < g->traceCount(); ++t, ++traces)
                EXPECT_EQ(g->getTrace(t, false)->getHeader(h), c.stored);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(traces, 12);
    }
}

// Offsets beyond "leMaxOffset" are dropped; a sensor filter without the
// sensor header keeps everything. The summary counts what each selection
// left out: the offset, the bounding rectangle (in the scan and in the
// build), the decimation.
TEST_F(SegyImportTest, GathersLoseTracesBeyondTheLargestOffset)
{
    // Shot 10 at easting 1500, stations 100 .. 105 at 3500 .. 3625.
    const std::string one = writeSurvey(input() + "/one.sgy", 10, 1, 6);
    // Shots 10 and 11: gathers of two traces or more, which the decimation
    // halves.
    const std::string two = writeSurvey(input() + "/two.sgy", 10, 2, 6);
    struct Case {
        std::map<std::string, std::string> values;
        int64_t traces;
        std::string tally;
        bool twoShots = false;
    };
    const std::string none = "0 beyond the maximum offset (30000), ";
    const std::vector<Case> cases = {
        {{}, 6, "6 traces in the file, 6 read, 6 kept; left out: " + none + "0 repeating"},
        {{{"leMaxOffset", "2060"}},
         3,
         "6 traces in the file, 6 read, 3 kept; left out: 3 beyond the maximum offset (2060), 0 repeating"},
        {{{"chkSensor", "1"}, {"leMinSensor", "5"}, {"leMaxSensor", "6"}},
         6,
         "6 traces in the file, 6 read, 6 kept; left out: " + none + "0 outside the sensor range, 0 repeating"},
        {{{"chkBoundingRectangle", "1"},
          {"leBoundingRectangleMinX", "0"},
          {"leBoundingRectangleMaxX", "3560"},
          {"leBoundingRectangleMinY", "0"},
          {"leBoundingRectangleMaxY", "10000"}},
         3,
         "6 traces in the file, 3 read, 3 kept; left out: " + none + "3 outside the bounding rectangle, 0 repeating"},
        {{{"comboDecimate", "1"}, {"leDecimate", "2"}},
         6,
         "12 traces in the file, 12 read, 6 kept; left out: " + none + "6 by the decimation, 0 repeating",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string& file = c.twoShots ? two : one;
        auto record = importRecord(m_root, {file}, m_dictionary, c.values);
        record->value_set("leMergeName", "Offsets" + std::to_string(++n));
        SegyImportHDF5 job;
        run(job, record);
        EXPECT_EQ(traceCountOf("Offsets" + std::to_string(n)), c.traces);
        ASSERT_FALSE(job.comments().empty());
        EXPECT_EQ(job.comments()[0].find("SegyImportHDF5: " + file + ": " + c.tally), 0u) << job.comments()[0];
    }
}

// A file with an extended textual header imports the traces segyio reads:
// the header is no trace, and makes no shot or station.
TEST_F(SegyImportTest, AnExtendedTextualHeaderIsNoTrace)
{
    const std::string file = writeSurvey(input() + "/ext.sgy", 10, 2, 6);
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    bytes.insert(3600, QByteArray(3200, ' '));
    bytes[3504] = 0;
    bytes[3505] = 1;
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    SegyImportHDF5 job;
    run(job, importRecord(m_root, {file}, m_dictionary));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(traceCountOf("Line"), 12);
    Program_Merge merge("Line", VelmoraAppData::data_root(m_root), false, -9999);
    EXPECT_EQ(merge.shot_table()->row_count(), 2);
    EXPECT_EQ(merge.station_table()->row_count(), 6);
}

// The bytes an import writes, file by file, for a shot-ordered file, a
// station-ordered one and the user's order over accumulated runs: digests
// taken from the import as it was before its reads reused trace objects and
// its rays were added in batches (the gathers of 250 samples at 4 ms since
// hold those 250 samples, no 251st invented beyond the record). Left out: the log and the file lists,
// which carry times and paths, and the coverage, whose fold depends on the
// machine's count of coverage threads.
TEST_F(SegyImportTest, TheDatasetFilesStayTheSameByteForByte)
{
    const std::string byShot = writeSurvey(input() + "/shots.sgy", 10, 5, 24, 250);
    const std::string byStation = writeSurveyByStation(input() + "/stations.sgy", 20, 4, 12, 250);
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::map<std::string, std::string> values;
        std::string digests;
    };
    const std::vector<Case> cases = {
        {"Shots", {byShot}, {},
         "ShotGathers.data 3dfaf7802a8e741d\n"
         "ShotGathers.lookup_count f51da75b5b68ff7e\n"
         "ShotGathers.lookup_offset d89398c3eb39b072\n"
         "information 18788f3123692853\n"
         "shot.bin 0e46ca1110974d27\n"
         "shot.csv 53e4a64f575ce354\n"
         "station.bin af7db88e20f197b7\n"
         "station.csv c54eba948364858f\n"},
        {"Stations", {byStation}, {{"leDigi", "8"}},
         "StationGathers.data c15f56cf9a9a2dec\n"
         "StationGathers.lookup_count bd7642bf2fe5ffc4\n"
         "StationGathers.lookup_offset f069d4103e6abe7c\n"
         "information a9302579ec80c507\n"
         "shot.bin 36942292617987f9\n"
         "shot.csv 882f21acd9628f58\n"
         "station.bin a920fc23de4f1b4b\n"
         "station.csv dc40e49bbcd9f533\n"},
        {"User", {byShot, byStation}, {{"radUserSort", "1"}, {"comboUserSort", "Station"}, {"leMaxOffset", "2500"}},
         "StationGathers.data eae52cc09603270c\n"
         "StationGathers.lookup_count 2b08ce0c669ff005\n"
         "StationGathers.lookup_offset 3a5e11fe4e7f459f\n"
         "information 7f599cc67e9a2862\n"
         "shot.bin 0e16e7acc00902e2\n"
         "shot.csv 9d5e8cd02187b0ed\n"
         "station.bin 92bef47842feb8e6\n"
         "station.csv 4e56bd0ad546f659\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = importRecord(m_root, c.files, m_dictionary, c.values);
        record->value_set("leMergeName", c.name);
        SegyImportHDF5 job;
        run(job, record);
        ASSERT_EQ(job.info_get("Result"), "Success");
        std::string digests;
        const QDir folder(QString::fromStdString(job.m_datasetPath.text()));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(".log") || name.endsWith("_lock") || name == "segy_files.txt" ||
                name == "SourceFiles.txt" || name == "coverage.buffer")
                continue;
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
            digests += name.toStdString() + " " + sha.left(16).toStdString() + "\n";
        }
        EXPECT_EQ(digests, c.digests);
    }
}
