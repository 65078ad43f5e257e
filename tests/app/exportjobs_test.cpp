// The exports of a merge as the program runs them: "velmora SingleCPU" in a
// child process.
#include "tests/app/jobrun_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/setup_saves.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

int runJob(ProgramHome& home, const std::map<std::string, std::string>& values, std::string& out)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::VelmoraPath, home.root());
    for (const auto& [k, v] : values) record->value_set(k, v);
    home.record_save(record);
    return home.run({"SingleCPU"}, out);
}

}  // namespace

TEST(ExportJobsProgram, HeadersAndBinaryPicksOfAMergeAndTheirImport)
{
    ProgramHome home;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    SyntheticLine line;
    line.stations = 4;
    line.shots = 3;
    line.shotStep = 1;
    line.samples = 10;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", line));

    std::string out;
    const std::string headers = home.home() + "/headers.sgy";
    EXPECT_EQ(runJob(home, {{"ClassName", "ExportSegyHeaders"}, {Hdr::Merge_Name, "Line"}, {"fsout", headers},
                            {"c1", "Pick_User"}},
                     out),
              0)
        << out;
    const auto bytes = fs.buffer_read_file(VelmoraAppData::root_path_of(headers));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->length(), 3600u + 240u * 12u);
    EXPECT_EQ(bytes->getByteAt(3202), 0x03);
    EXPECT_EQ(bytes->getByteAt(3203), 0xE8);

    EXPECT_NE(runJob(home, {{"ClassName", "ExportSegyHeaders"}, {Hdr::Merge_Name, "None"}, {"fsout", headers}}, out),
              0)
        << out;

    const std::string folder = home.home() + "/binary";
    EXPECT_EQ(runJob(home, {{"ClassName", "BinaryPickFormatExport_Job"}, {Hdr::Merge_Name, "Line"}, {"path", folder}},
                     out),
              0)
        << out;
    EXPECT_EQ(fs.buffer_read_file(VelmoraAppData::root_path_of(folder + "/pick.dat"))->length(), 12u * 12u);
    EXPECT_EQ(runJob(home, {{"ClassName", "BinaryImportJob"}, {"fsbin", folder}, {"leSize", "25"},
                            {"leMergeName", "Again"}, {"cmbVelmoraData", home.root()}},
                     out),
              0)
        << out;
    Program_Merge again("Again", VelmoraAppData::data_root(home.root()), false, -9999);
    EXPECT_EQ(again.shot_table()->row_count(), 3);
    EXPECT_EQ(again.station_table()->row_count(), 4);
}

namespace {

// One export of the merge "Line" of the home, writing `output` (a file, or
// the folder of the binary export) below "<home>/out".
struct ExportJob {
    std::string className;
    std::map<std::string, std::string> values;
    std::string output;
    bool picks;  // exports one pick column ("pickName")
};

std::vector<ExportJob> exportJobs(ProgramHome& home, const std::string& pickName)
{
    const std::string out = home.home() + "/out";
    const std::string dictionary = out + "/survey.dict";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(out)));
    VELMORA_SETUP(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
    return {
        {"Gli3DExport_Job", {{"file", out + "/picks.gli"}, {"pickName", pickName}}, out + "/picks.gli", true},
        {"PickExport_XYP_Job", {{"File", out + "/picks.xyp"}, {"pickName", pickName}}, out + "/picks.xyp", true},
        {"PickExport_LinePointPick_Job", {{"File", out + "/picks.lpp"}, {"pickName", pickName}}, out + "/picks.lpp",
         true},
        {"BinaryPickFormatExport_Job", {{"path", out + "/binary"}, {"pickName", pickName}}, out + "/binary", true},
        {"ExportSegy",
         {{"fsout", out + "/traces.sgy"}, {"fsdict", dictionary}, {"cmb_shot_col", "PointNumber"},
          {"cmb_station_col", "PointNumber"}},
         out + "/traces.sgy", false},
        {"ExportSegyHeaders", {{"fsout", out + "/headers.sgy"}, {"c1", "Pick_User"}}, out + "/headers.sgy", false},
    };
}

// The export of the class among `jobs`.
ExportJob jobOf(const std::vector<ExportJob>& jobs, const std::string& className)
{
    const auto found =
        std::find_if(jobs.begin(), jobs.end(), [&](const ExportJob& j) { return j.className == className; });
    VELMORA_SETUP(found != jobs.end());
    return found == jobs.end() ? ExportJob{} : *found;
}

JobRun runExport(ProgramHome& home, const ExportJob& job)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, job.className);
    record->value_set(Hdr::Merge_Name, "Line");
    record->value_set(Hdr::VelmoraPath, home.root());
    for (const auto& [k, v] : job.values) record->value_set(k, v);
    return runJob(home, record);
}

SyntheticLine smallLine()
{
    SyntheticLine line;
    line.stations = 4;
    line.shots = 3;
    line.shotStep = 1;
    line.samples = 10;
    return line;
}

}  // namespace

// Every export of a merge that holds what it asks for writes its output and
// says "Success" in its last status, its finished message and its exit code.
TEST(ExportJobsProgram, EveryExportThatWritesSaysSuccess)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", smallLine()));
    for (const ExportJob& job : exportJobs(home, "Pick_User")) {
        SCOPED_TRACE(job.className);
        const JobRun run = runExport(home, job);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Success") << run.output;
        ASSERT_NE(run.finished, nullptr) << run.output;
        EXPECT_EQ(run.finished->value_get("Result", ""), "Success");
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(job.output))) << run.output;
    }
}

// A merge that gives an export nothing to write (no such pick column, a
// damaged or missing shot or station list, datasets that could not be
// opened) fails every export with why, and no output is made.
TEST(ExportJobsProgram, AnExportWithNothingToWriteFailsSayingWhyAndWritesNothing)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto built = [](ProgramHome& home) { return buildLineMerge(home.root(), "Line", smallLine()); };
    struct Case {
        const char* what;
        // Builds the merge "Line" of the home as the case has it.
        std::function<bool(ProgramHome&)> prepare;
        std::string pickName;
        bool pickJobsOnly;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a pick column that no dataset has", built, "Pick_None", true,
         "nothing to do: no dataset of merge \"Line\" has the pick column \"Pick_None\""},
        {"a damaged shot column list",
         [&](ProgramHome& home) {
             const QString list = QString::fromStdString(home.root() + "/Merges/Line/ShotTable/columns.bin");
             return built(home) && QFile::remove(list) &&
                    QFile::copy(VELMORA_SOURCE_DIR "/fuzz/reproducers/merge/"
                                                   "merge-shottable-columns-bin-many-rows-quadratic-list-save-hang",
                                list);
         },
         "Pick_User", false, "ShotTable column list (columns.bin) is damaged; nothing was written"},
        {"a missing station list",
         [&](ProgramHome& home) {
             return built(home) &&
                    fs.dir_remove(VelmoraAppData::root_path_of(home.root() + "/Merges/Line/StationTable"));
         },
         "Pick_User", false, "its station table has no rows (its list is missing)"},
        // A data root copied without its datasets while the original stands:
        // the merge's datasets name the original, which is no known data
        // root, and the copy holds none at their place.
        {"datasets found in no data root",
         [&](ProgramHome& home) {
             const std::string original = home.home() + "/Original";
             return buildLineMerge(original, "Line", smallLine()) &&
                    fs.copy_recursive(VelmoraAppData::root_path_of(original), VelmoraAppData::root_path_of(home.root()),
                                      true) &&
                    fs.dir_remove(VelmoraAppData::root_path_of(home.root() + "/Datasets"));
         },
         "Pick_User", false, "dataset 1 (\"Line\") is missing or could not be opened; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        ASSERT_TRUE(c.prepare(home));
        for (const ExportJob& job : exportJobs(home, c.pickName)) {
            if (c.pickJobsOnly && !job.picks) continue;
            SCOPED_TRACE(job.className);
            const JobRun run = runExport(home, job);
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_NE(run.exitCode, -1) << run.output;
            EXPECT_EQ(run.result, "Failed") << run.output;
            const std::string said = joined(run.comments);
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            ASSERT_NE(run.finished, nullptr) << run.output;
            EXPECT_EQ(run.finished->value_get("Result", ""), "Failed");
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(job.output))) << run.output;
        }
    }
}

// A merge whose datasets lost their gathers' trace file gives the SEG-Y
// export no trace: it fails saying the gathers are missing, counted, not
// that the offset requirements kept none, and writes no file.
TEST(ExportJobsProgram, TheSegyExportOfMissingGathersSaysTheyAreMissing)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", smallLine()));
    int removed = 0;
    QDirIterator it(QString::fromStdString(home.root() + "/Datasets"), {"ShotGathers.data"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) removed += QFile::remove(it.next()) ? 1 : 0;
    ASSERT_GT(removed, 0);
    const std::vector<ExportJob> jobs = exportJobs(home, "Pick_User");
    const ExportJob job = jobOf(jobs, "ExportSegy");
    const JobRun run = runExport(home, job);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result, "Failed") << run.output;
    const std::string said = joined(run.comments);
    // The dataset's trace data is gone: the export is refused naming it.
    EXPECT_TRUE(QRegularExpression(R"(ShotGathers\.data is missing; nothing was written)")
                    .match(QString::fromStdString(said))
                    .hasMatch())
        << said;
    EXPECT_EQ(said.find("offset requirements"), std::string::npos) << said;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(job.output))) << run.output;
}

// SEG-Y coordinates stored as integers under a coordinate scalar of -10 are
// tenths: imported and exported as GLI text by the program, 1234567 is
// "123456.7", the quotient, not the product with 0.1 (123456.70000000001).
TEST(ExportJobsProgram, CoordinatesUnderANegativeScalarAreImportedAsTheirQuotient)
{
    ProgramHome home;
    const std::string input = home.home() + "/input";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(input)));
    // The file: stations 25 m apart from 123456.7, shots 50 m apart from
    // 123481.7, all at northing 5000.3, in tenths.
    const auto stationTenths = [](int32_t s) { return 1234567.0 + 250.0 * (s - 100); };
    const auto shotTenths = [](int32_t k) { return 1234817.0 + 500.0 * k; };
    auto written = surveyDictionary();
    written->addEntry(Hdr::Scalar, Hdr::CoordinateScalar, 70, SegyType::Int16, SegyType::Int16, 0,
                      SegyConversion::None);
    written->addEntry(Hdr::Trace, Hdr::Pick_User, 220, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    {
        SegyExporter writer(written, VelmoraAppData::root_path_of(input + "/tenths.sgy"), 10, 4.0f, {});
        for (int32_t k = 0; k < 2; ++k) {
            auto g = surveyShot(k + 1, 6, 10);
            std::vector<double> stations;
            for (int32_t s = 100; s < 106; ++s) stations.push_back(stationTenths(s));
            setHeaderValues(*g, Hdr::Scalar, Hdr::CoordinateScalar, std::vector<double>(6, -10.0), 1);
            setHeaderValues(*g, Hdr::Trace, Hdr::Pick_User, std::vector<double>(6, 100.0), 1);
            setHeaderValues(*g, Hdr::Shot, Hdr::Easting, std::vector<double>(6, shotTenths(k)));
            setHeaderValues(*g, Hdr::Station, Hdr::Easting, stations);
            for (const char* table : {Hdr::Shot, Hdr::Station})
                setHeaderValues(*g, table, Hdr::Northing, std::vector<double>(6, 50003.0));
            ASSERT_TRUE(writer.appendEnsemble(g, false));
        }
    }
    auto read = surveyDictionary();
    read->addEntry(Hdr::Scalar, Hdr::CoordinateScalar, 70, SegyType::Int16, SegyType::Int16, 0, SegyConversion::None);
    read->addEntry(Hdr::Trace, Hdr::Pick_User, 220, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    for (const char* table : {Hdr::Shot, Hdr::Station})
        for (const char* column : {Hdr::Easting, Hdr::Northing})
            read->find(table, column)->m_conversionMethod = SegyConversion::Coordinate;
    VELMORA_SETUP(read->writeFile(VelmoraAppData::root_path_of(input + "/tenths.dict")));
    const JobRun import = runJob(home, importRecord(home.root(), {input + "/tenths.sgy"}, input + "/tenths.dict",
                                                    {{"leSize", "1"}}));
    ASSERT_EQ(import.exitCode, 0) << import.output;

    const std::string gli = input + "/tenths.gli";
    const JobRun run = runExport(home, {"Gli3DExport_Job", {{"file", gli}}, gli, true});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = joined(linesOf(gli));
    EXPECT_NE(text.find("shot 1000 123481.7 5000.3 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 123456.7 5000.3 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 123581.7 5000.3 "), std::string::npos) << text;
    EXPECT_EQ(text.find("0000000"), std::string::npos) << text;
}

// An export killed while it writes leaves at the user's name the file that
// stood there, or the whole new one, never a shorter file that reads as a
// smaller export: each is run once to its end for the whole file, then again
// over an old file and killed once its output has begun (the temporary
// beside the name, or the name itself, has bytes).
TEST(ExportJobsProgram, AnExportKilledWhileItWritesLeavesTheOldFileOrTheWholeNewOne)
{
    ProgramHome home;
    // Files of several blocks, so that a kill finds one half written.
    SyntheticLine line = SyntheticLine::of(400, 250, 1);
    line.samples = 10;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", line));
    for (const ExportJob& job : exportJobs(home, "Pick_User")) {
        if (job.className != "ExportSegy" && job.className != "Gli3DExport_Job") continue;
        SCOPED_TRACE(job.className);
        const QString target = QString::fromStdString(job.output);
        const JobRun whole = runExport(home, job);
        ASSERT_EQ(whole.result, "Success") << whole.output;
        QFile done(target);
        ASSERT_TRUE(done.open(QIODevice::ReadOnly));
        const QByteArray wholeBytes = done.readAll();
        done.close();
        const QByteArray old = "the file that stood here\n";
        ASSERT_TRUE(QFile::remove(target));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }

        auto record = std::make_shared<DataStore>();
        record->value_set(Hdr::ClassName, job.className);
        record->value_set(Hdr::Merge_Name, "Line");
        record->value_set(Hdr::VelmoraPath, home.root());
        for (const auto& [k, v] : job.values) record->value_set(k, v);
        home.record_save(record);
        QProcess process;
        home.start(process, {"SingleCPU"});
        ASSERT_TRUE(process.waitForStarted(10000));
        const QString partial = target + ".partial";
        bool begun = false;
        while (!begun && process.state() != QProcess::NotRunning) {
            begun = QFileInfo(partial).size() > 0 || QFileInfo(target).size() != old.size();
            if (!begun) process.waitForFinished(2);
        }
        if (begun) process.kill();
        ASSERT_TRUE(process.waitForFinished(60000));
        // A loaded machine may let the export end before it is seen writing:
        // then its file must be the whole one.
        QFile left(target);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        const QByteArray bytes = left.readAll();
        EXPECT_TRUE(bytes == old || bytes == wholeBytes)
            << bytes.size() << " bytes of a whole " << wholeBytes.size();
        // The next run puts the whole file at its name, over what the kill left.
        const JobRun again = runExport(home, job);
        EXPECT_EQ(again.result, "Success") << again.output;
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), wholeBytes);
        EXPECT_FALSE(QFileInfo::exists(partial));
    }
}

// An export told to write among the program's own files of the data root
// (a merge's dataset connection, a merge's folder, the root's own files),
// reached as it stands, through "..", through a link from outside (a
// dangling one too) or by a relative path, ends "Failed" saying why before
// it writes: the merge keeps its dataset and nothing of the root changes.
TEST(ExportJobsProgram, AnOutputAmongTheProgramsOwnFilesIsRefusedBeforeAnythingIsWritten)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", smallLine()));
    const std::string root = home.root();
    const std::string connection = root + "/Merges/Line/DatasetConnections/id_1000.connection";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(connection)));
    const std::string outside = home.home() + "/outside";
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(outside)));
    ASSERT_EQ(::symlink((root + "/Merges").c_str(), (outside + "/merges").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (outside + "/root").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/JobFiles/made.txt").c_str(), (outside + "/dangling").c_str()), 0);

    constexpr const char* kOwnFolder = "which holds the program's own files";
    struct Case {
        const char* what;
        std::string file;  // the output named (a folder for the binary export)
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a merge's dataset connection", connection, kOwnFolder},
        {"the same through \"..\"", outside + "/../VelmoraData/Merges/Line/../Line/DatasetConnections/id_1000.connection",
         kOwnFolder},
        {"the same through a link from outside", outside + "/merges/Line/DatasetConnections/id_1000.connection",
         kOwnFolder},
        {"a file of the root, through a link to the root", outside + "/root/picks.txt",
         "itself, where the program keeps its own files"},
        {"a dangling link into the job files", outside + "/dangling", kOwnFolder},
        {"a relative path", "picks.txt", "a relative path"},
    };
    const auto expectRefused = [&](const ExportJob& job, const std::string& said) {
        const auto before = folderChecksums(root);
        const JobRun run = runExport(home, job);
        EXPECT_EQ(run.exitCode, ErrorReporter::kExitCode) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        const std::string comments = joined(run.comments);
        EXPECT_NE(comments.find(said), std::string::npos) << comments;
        EXPECT_EQ(changedBesidesTheRun(before, folderChecksums(root)), std::vector<std::string>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused({"PickExport_XYP_Job", {{"File", c.file}, {"pickName", "Pick_User"}}, c.file, true}, c.said);
    }
    // Nothing was written in the folder the job worked in, nor where the
    // dangling link leads.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.home() + "/picks.txt")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/JobFiles/made.txt")));

    // Every other export, at the merge's connection (the binary export, whose
    // output is a folder, at the merge's folder).
    for (ExportJob job : exportJobs(home, "Pick_User")) {
        if (job.className == "PickExport_XYP_Job") continue;
        SCOPED_TRACE(job.className);
        for (const char* key : {"File", "file", "fsout"})
            if (job.values.count(key)) job.values[key] = connection;
        if (job.values.count("path")) job.values["path"] = root + "/Merges/Line";
        expectRefused(job, kOwnFolder);
    }
    Program_Merge merge("Line", VelmoraAppData::data_root(root), false, -9999);
    EXPECT_EQ(merge.connection_count(), 1);
}

// A merge whose shot table, or whose dataset's folder, is a link that leads
// out of the data root (to a whole copy there) is not read: every export
// ends "Failed" naming that link, and writes nothing.
TEST(ExportJobsProgram, AnExportOverALinkOutOfTheDataRootNamesTheLink)
{
    const auto moveOut = [](ProgramHome& home, const std::string& entry) {
        const QString at = QString::fromStdString(entry);
        const QString away = QString::fromStdString(home.home() + "/away");
        return QDir().rename(at, away) && QFile::link(away, at);
    };
    struct Case {
        const char* what;
        // The entry below the root that becomes a link out of it.
        std::function<std::string(ProgramHome&)> entry;
    };
    const std::vector<Case> cases = {
        {"the merge's shot table", [](ProgramHome& home) { return home.root() + "/Merges/Line/ShotTable"; }},
        {"the dataset's folder", [](ProgramHome& home) { return home.root() + "/Datasets/Line"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        ASSERT_TRUE(buildLineMerge(home.root(), "Line", smallLine()));
        const std::string link = c.entry(home);
        ASSERT_FALSE(link.empty());
        ASSERT_TRUE(moveOut(home, link));
        for (const ExportJob& job : exportJobs(home, "Pick_User")) {
            SCOPED_TRACE(job.className);
            const JobRun run = runExport(home, job);
            EXPECT_EQ(run.result, "Failed") << run.output;
            const std::string said = joined(run.comments);
            EXPECT_NE(said.find("is reached through the link " + link + ", which leads out of the data root"),
                      std::string::npos)
                << said;
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(job.output))) << run.output;
        }
    }
}

// An export whose name holds no regular file (a link, a FIFO) fails saying
// so and leaves it as it was; a multi-file SEG-Y export one of whose names
// is a folder, or whose set's record name is a FIFO, is refused before it
// reads a gather, and the earlier export at the other names stays whole; a
// binary pick export whose folder another run writes is refused. None
// leaves a file beside the output.
TEST(ExportJobsProgram, AnExportPutsItsFilesOnlyWhereFilesCanGoAndLeavesTheEarlierOnesWhole)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", smallLine()));
    const std::vector<ExportJob> jobs = exportJobs(home, "Pick_User");
    const std::string out = home.home() + "/out";
    const auto entries = [](const std::string& folder) {
        return QDir(QString::fromStdString(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(' ')
            .toStdString();
    };
    const auto failedSaying = [](const JobRun& run, const std::string& text) {
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        EXPECT_NE(joined(run.comments).find(text), std::string::npos) << joined(run.comments);
    };
    for (const ExportJob& job : jobs) {
        if (job.className != "Gli3DExport_Job" && job.className != "PickExport_XYP_Job" &&
            job.className != "ExportSegy" && job.className != "ExportSegyHeaders")
            continue;
        SCOPED_TRACE(job.className);
        const QString name = QString::fromStdString(job.output);
        {
            SCOPED_TRACE("a link to a file");
            VELMORA_SETUP(QFile::link("survey.dict", name));
            const std::string before = entries(out);
            failedSaying(runExport(home, job), "is a symbolic link, not a regular file");
            EXPECT_TRUE(QFileInfo(name).isSymLink());
            EXPECT_EQ(entries(out), before);
            VELMORA_SETUP(QFile::remove(name));
        }
        {
            SCOPED_TRACE("a FIFO");
            VELMORA_SETUP(::mkfifo(job.output.c_str(), 0600) == 0);
            const std::string before = entries(out);
            failedSaying(runExport(home, job), "is a FIFO, not a regular file");
            EXPECT_TRUE(QFileInfo(name).exists() && !QFileInfo(name).isFile());
            EXPECT_EQ(entries(out), before);
            VELMORA_SETUP(QFile::remove(name));
        }
    }

    {
        SCOPED_TRACE("a SEG-Y export in three files, one name a folder");
        const std::string folder = out + "/three";
        VELMORA_SETUP(QDir().mkpath(QString::fromStdString(folder + "/e_3_of_3.sgy")));
        for (const char* name : {"/e_1_of_3.sgy", "/e_2_of_3.sgy"}) {
            QFile earlier(QString::fromStdString(folder + name));
            VELMORA_SETUP(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        }
        ExportJob job = jobOf(jobs, "ExportSegy");
        job.values["fsout"] = folder + "/e.sgy";
        job.values["leFileCount"] = "3";
        failedSaying(runExport(home, job), "e_3_of_3.sgy is a folder, not a regular file");
        EXPECT_EQ(entries(folder), "e_1_of_3.sgy e_2_of_3.sgy e_3_of_3.sgy");
        for (const char* name : {"/e_1_of_3.sgy", "/e_2_of_3.sgy"}) {
            QFile earlier(QString::fromStdString(folder + name));
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), QByteArray("earlier")) << name;
        }
    }

    {
        // Found before any gather is read, not at the commit after them all.
        SCOPED_TRACE("a SEG-Y export whose set's record name is a FIFO");
        const ExportJob job = jobOf(jobs, "ExportSegy");
        const std::string record = out + "/.traces.sgy.set";
        VELMORA_SETUP(::mkfifo(record.c_str(), 0600) == 0);
        const std::string before = entries(out);
        const JobRun run = runExport(home, job);
        failedSaying(run, record + " is a FIFO, not a regular file");
        EXPECT_EQ(run.output.find("% channel_sorted"), std::string::npos) << "no gather was read: " << run.output;
        EXPECT_EQ(entries(out), before);
        VELMORA_SETUP(QFile::remove(QString::fromStdString(record)));
    }

    {
        SCOPED_TRACE("a binary pick export while another run writes its folder");
        const ExportJob job = jobOf(jobs, "BinaryPickFormatExport_Job");
        VELMORA_SETUP(QDir().mkpath(QString::fromStdString(job.output)));
        {
            PendingFile other(VelmoraAppData::root_path_of(job.output + "/pick.dat"));
            ASSERT_TRUE(other.ok()) << other.refusal();
            failedSaying(runExport(home, job), "binary/pick.dat now; nothing written");
        }
        EXPECT_EQ(entries(job.output), "");
        const JobRun run = runExport(home, job);
        EXPECT_EQ(run.result, "Success") << run.output;
        EXPECT_EQ(entries(job.output), "pick.dat rec.csv rec.dat shot.csv shot.dat") << "no lock file is left";
    }
}

// A SEG-Y export in three files run again over fewer gathers writes one file
// and takes the earlier run's other two with it; a file of the earlier run
// that was changed since stays.
TEST(ExportJobsProgram, AShorterReRunOfAMultiFileExportLeavesNoneOfTheEarlierRunsFiles)
{
    ProgramHome home;
    SyntheticLine line = smallLine();
    // Enough shots for three files of gathers.
    line.shots = 15;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", line));
    const std::vector<ExportJob> jobs = exportJobs(home, "Pick_User");
    ExportJob job = jobOf(jobs, "ExportSegy");
    const std::string folder = home.home() + "/out/three";
    VELMORA_SETUP(QDir().mkpath(QString::fromStdString(folder)));
    job.values["fsout"] = folder + "/e.sgy";
    job.values["leFileCount"] = "3";
    const auto entries = [&] {
        return QDir(QString::fromStdString(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
            .join(' ')
            .toStdString();
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the third file changed since" : "as the earlier run left them");
        job.values["chk_maxgathers"] = "0";
        JobRun run = runExport(home, job);
        ASSERT_EQ(run.result, "Success") << run.output;
        ASSERT_EQ(entries(), ".e.sgy.set e_1_of_3.sgy e_2_of_3.sgy e_3_of_3.sgy");
        if (changed) {
            QFile third(QString::fromStdString(folder + "/e_3_of_3.sgy"));
            VELMORA_SETUP(third.open(QIODevice::Append) && third.write("mine") == 4);
        }
        job.values["chk_maxgathers"] = "1";
        job.values["leMaxGathers"] = "2";
        run = runExport(home, job);
        EXPECT_EQ(run.result, "Success") << run.output;
        EXPECT_EQ(entries(), changed ? ".e.sgy.set e_1_of_3.sgy e_3_of_3.sgy" : ".e.sgy.set e_1_of_3.sgy");
    }
}
