// Inputs that hold less, or other, than they seem, each given to the jobs
// that read it, run as the program runs them: a SEG-Y file cut inside a
// trace, listed twice, beside its copy or of two trace lengths, a pick file
// opening with a byte-order mark or of positions off their points, a
// pick.dat cut inside a pick, a flow step that every gather refuses, a
// minimum fold no station reaches, a solve whose last model file cannot be
// saved. Every run must count the units it was asked to do (traces,
// picks, gathers, stations) and end "Success" only when it did them all: the
// counts its result gives are the units done, what the data root holds
// afterwards agrees with them, and a run that did less keeps nothing of it as
// if it were whole.
#include "app/jobclasses.h"
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/tools/foldersnapshot.h"

#include "data/DelayTime/model_dt.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr const char* kMerge = "Line1";
constexpr const char* kMade = "Units";

// The SEG-Y survey of the import rows: 2 shots of 6 traces, 100 samples.
constexpr int32_t kShots = 2;
constexpr int32_t kTraces = 6;
constexpr int32_t kSamples = 100;
constexpr int64_t kTraceBytes = 240 + 4 * kSamples;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// One row's data root, its inputs beside it, and what the row measures there.
struct RowRoot {
    ProgramHome& home;
    std::string input;  // a folder outside the data root
    // The units asked, where the input made tells them.
    int64_t asked = -1;
};

// The line merge of the flow and stack rows with its offset and CMP sorts
// (made by the program's own jobs) and a delay-time model whose refractor
// takes every offset; the offset sort's name.
std::string lineWithSortsAndModel(ProgramHome& home)
{
    SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    EXPECT_TRUE(buildLineMerge(home.root(), kMerge, line));
    EXPECT_TRUE(everyOffsetModelSaved(home.root(), kMerge, kMade));
    jobsRun(home, kMerge, {{{"ClassName", "OffsetSort"}}, {{"ClassName", "CMPSort"}, {"lename", kMade}}});
    std::vector<std::string> sorts;
    fs().dir_list(VelmoraAppData::root_path_of(home.root() + "/Merges/" + kMerge + "/OffsetSorts"), sorts);
    return sorts.empty() ? std::string() : sorts.front();
}

// What a run may write whatever it does: its job files and the merge's log
// of runs.
bool everyRunWrites(const std::string& name)
{
    // The record the run is started with, the scratch area's folder and
    // what a job puts in it.
    if (name == "execution.data" || name == "line.temp" || name == "ScratchDisk/") return true;
    for (const char* folder : {"JobFiles/", "JobDetails/", "ErrorFiles/", "IPC/"})
        if (name.rfind(folder, 0) == 0) return true;
    return name.find("/Flows/") != std::string::npos;
}

// The stored files a run changed or made, beyond what every run writes.
std::vector<std::string> filesChanged(const std::map<std::string, std::string>& before, const std::string& root)
{
    std::vector<std::string> changed;
    for (const std::string& name : changedFiles(before, folderChecksums(root)))
        if (!everyRunWrites(name)) changed.push_back(name);
    return changed;
}

// The traces of the import's merge ("Line"); 0 when no merge was made.
int64_t importedTraces(ProgramHome& home)
{
    if (!fs().dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/Line"))) return 0;
    const auto info = fs().dataStore_read(
        VelmoraAppData::root_path_of(home.root() + "/Datasets/Velmora_Seismic/segy_import_Line/information"));
    return info ? info->value_get_int64("TraceCount", 0) : -1;
}

// A SEG-Y file of the survey.
std::string survey(const RowRoot& s) { return writeSurvey(s.input + "/f.sgy", 10, kShots, kTraces, kSamples); }

struct Row {
    const char* input;
    const char* className;
    // Makes the input and gives the run's record.
    std::function<std::shared_ptr<DataStore>(RowRoot&)> prepare;
    // The units the run is asked to do.
    int64_t asked;
    // What the run's comments give of the units done: a pattern, and how its
    // groups read as the units done (the first group unless given). Null: a
    // run that names no count; its units done are then what `kept` finds.
    const char* counts;
    std::function<int64_t(const std::smatch&)> done;
    // The units the data root holds done after the run; -1 when only the
    // files changed are looked at (none after a run that did less).
    std::function<int64_t(RowRoot&)> kept;
};

std::shared_ptr<DataStore> mergeRecord(ProgramHome& home, const char* className)
{
    auto r = std::make_shared<DataStore>();
    r->value_set(Hdr::ClassName, className);
    r->value_set(Hdr::Merge_Name, kMerge);
    r->value_set(Hdr::VelmoraPath, home.root());
    return r;
}

// A record whose stream is one step that no gather takes: a column the
// traces lack.
std::shared_ptr<DataStore> refusedStepRecord(RowRoot& s, const char* className)
{
    const std::string offsetSort = lineWithSortsAndModel(s.home);
    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_Nope = 77");
    auto r = shotFlowRecord(s.home.root(), kMerge, {{"Stream_TraceSQL", sql}});
    r->value_set(Hdr::ClassName, className);
    r->value_set("BinType", "2D");
    r->value_set("BinName", offsetSort);
    // The name under the key the class declares ("leName" and "lename" are
    // one key told in two cases, which the launcher refuses beside each
    // other's declaration).
    jobClasses_register();
    const JobOptions* declared = JobClassTable::instance().options(className);
    for (const char* key : {"ModelName", "leName", "lename", "sort"})
        if (!declared || declared->find(key)) r->value_set(key, kMade);
    r->value_set("ModelType", "DelayTime");
    VELMORA_SETUP(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(s.input + "/survey.dict")));
    r->value_set("fsdict", s.input + "/survey.dict");
    r->value_set("fsout", s.input + "/out.sgy");
    r->value_set("leMaxOff", "100000");
    return r;
}

// A record importing the line merge's own picks, exported and then made
// into the file `made` gives of the exported text, with a bin of `bin`; the
// units asked are the file's lines, a pick each.
std::shared_ptr<DataStore> exportedPicksRecord(RowRoot& s, const char* bin,
                                               const std::function<std::string(const std::string&)>& made)
{
    VELMORA_SETUP(buildLineMerge(s.home.root(), kMerge, SyntheticLine::of(12, 2, 6)));
    const std::string exported = s.input + "/picks.txt";
    auto out = mergeRecord(s.home, "PickExport_XYP_Job");
    for (const auto& [k, v] :
         std::map<std::string, std::string>{{"pickName", "Pick_User"}, {"File", exported}, {"Delimit", "Space"}})
        out->value_set(k, v);
    VELMORA_SETUP(runJob(s.home, out).result == "Success");
    std::ifstream in(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(s.input + "/in.txt", std::ios::binary) << made(text);
    s.asked = std::count(text.begin(), text.end(), '\n');
    auto r = mergeRecord(s.home, "PickImport_XYP_Job");
    for (const auto& [k, v] : std::map<std::string, std::string>{
             {"pickName", "Pick_User"}, {"File", s.input + "/in.txt"}, {"leBin", bin}, {"Delimit", "Space"}})
        r->value_set(k, v);
    return r;
}

const auto refusedOnEvery = [](const std::smatch& m) { return std::stoll(m[2]) - std::stoll(m[1]); };

std::vector<Row> rows()
{
    const auto importOf = [](std::vector<std::string> (*files)(RowRoot&)) {
        return [files](RowRoot& s) {
            return importRecord(s.home.root(), files(s), writeDictionary(s.input + "/survey.dict"));
        };
    };
    const auto traces = [](RowRoot& s) { return importedTraces(s.home); };
    std::vector<Row> out = {
        {"a whole SEG-Y file", "SegyImportHDF5", importOf([](RowRoot& s) { return std::vector<std::string>{survey(s)}; }),
         kShots * kTraces, nullptr, nullptr, traces},
        {"a SEG-Y file cut inside its 8th trace", "SegyImportHDF5", importOf([](RowRoot& s) {
             const std::string file = survey(s);
             VELMORA_SETUP(QFile::resize(QString::fromStdString(file), 3600 + 7 * kTraceBytes + 100));
             return std::vector<std::string>{file};
         }),
         kShots * kTraces, "(\\d+) whole traces", nullptr, traces},
        {"one SEG-Y file listed twice", "SegyImportHDF5", importOf([](RowRoot& s) {
             const std::string file = survey(s);
             return std::vector<std::string>{file, file};
         }),
         kShots * kTraces, nullptr, nullptr, traces},
        {"a SEG-Y file and a copy of it", "SegyImportHDF5", importOf([](RowRoot& s) {
             const std::string file = survey(s);
             VELMORA_SETUP(QFile::copy(QString::fromStdString(file), QString::fromStdString(s.input + "/copy.sgy")));
             return std::vector<std::string>{file, s.input + "/copy.sgy"};
         }),
         kShots * kTraces, nullptr, nullptr, traces},
        {"a SEG-Y file whose second shot's traces are longer", "SegyImportHDF5", importOf([](RowRoot& s) {
             const std::string file = survey(s);
             // The second shot written with 150 samples and its own count.
             const std::string longer = writeSurvey(s.input + "/g.sgy", 11, 1, kTraces, 150);
             QFile a(QString::fromStdString(file)), b(QString::fromStdString(longer));
             VELMORA_SETUP(a.open(QIODevice::ReadWrite) && b.open(QIODevice::ReadOnly));
             VELMORA_SETUP(a.resize(3600 + kTraces * kTraceBytes) && a.seek(a.size()));
             VELMORA_SETUP(b.seek(3600) && a.write(b.readAll()) == kTraces * (240 + 4 * 150));
             return std::vector<std::string>{file};
         }),
         kShots * kTraces, nullptr, nullptr, traces},
        {"picks opening with a byte-order mark", "PickImport_XYP_Job",
         [](RowRoot& s) {
             return exportedPicksRecord(s, "2", [](const std::string& text) { return "\xEF\xBB\xBF" + text; });
         },
         -1, "(\\d+) picks set", nullptr, nullptr},
        {"picks 4 cm west of their points, beside the edges of their 4 m bin keys", "PickImport_XYP_Job",
         [](RowRoot& s) {
             return exportedPicksRecord(s, "4", [](const std::string& text) {
                 std::istringstream in(text);
                 std::string line, out;
                 while (std::getline(in, line)) {
                     std::istringstream fields(line);
                     double rx = 0, ry = 0, sx = 0, sy = 0;
                     std::string pick;
                     fields >> rx >> ry >> sx >> sy >> pick;
                     out += format_c("%.2f %.1f %.2f %.1f ", rx - 0.04, ry, sx - 0.04, sy) + pick + "\n";
                 }
                 return out;
             });
         },
         -1, "(\\d+) picks set", nullptr, nullptr},
        {"a pick.dat cut inside its last pick", "BinaryImportJob",
         [](RowRoot& s) {
             VelmoraFileSystem& f = fs();
             const auto at = [&s](const char* name) { return VelmoraAppData::root_path_of(s.input + "/" + name); };
             VELMORA_SETUP(f.buffer_save_file(at("shot.dat"), geometryBuffer("Shot", {{1, 1000.0, 2000.0}}), true));
             VELMORA_SETUP(f.buffer_save_file(
                 at("rec.dat"), geometryBuffer("Station", {{10, 1000.0, 2300.0}, {11, 1100.0, 2300.0}}), true));
             auto b = std::make_shared<Buffer>(100);
             for (const int32_t station : {10, 11}) {
                 b->putInt32(1);
                 b->putInt32(station);
                 b->putFloat(100.0f);
             }
             VELMORA_SETUP(f.buffer_save_file(at("pick.dat"), b, true));
             VELMORA_SETUP(QFile::resize(QString::fromStdString(s.input + "/pick.dat"), 12 + 7));
             auto r = std::make_shared<DataStore>();
             for (const auto& [k, v] : std::map<std::string, std::string>{{"ClassName", "BinaryImportJob"},
                                                                        {"fsbin", s.input},
                                                                        {"leMergeName", "Imported"},
                                                                        {"cmbVelmoraData", s.home.root()}})
                 r->value_set(k, v);
             return r;
         },
         2, nullptr, nullptr, [](RowRoot& s) -> int64_t {
             if (!fs().dir_exists(VelmoraAppData::root_path_of(s.home.root() + "/Merges/Imported"))) return 0;
             const auto info = fs().dataStore_read(VelmoraAppData::root_path_of(
                 s.home.root() + "/Datasets/Velmora_Picks/binary_import_Imported/information"));
             return info ? info->value_get_int64("TraceCount", 0) : -1;
         }},
        {"CMP bins that no midpoint reaches", "SWI_ModelCreation",
         [](RowRoot& s) {
             SyntheticLine line;
             EXPECT_TRUE(buildLineMerge(s.home.root(), kMerge, line));
             auto r = mergeRecord(s.home, "SWI_ModelCreation");
             for (const auto& [k, v] : std::map<std::string, std::string>{
                      {"le_name", kMade}, {"Method", "CMP"}, {"le_cmp_spacing", "30000"}, {"le_cmp_radius", "1"}})
                 r->value_set(k, v);
             return r;
         },
         // One model asked; kept when it holds a supergather.
         1, nullptr, nullptr, [](RowRoot& s) -> int64_t {
             bool read = false;
             const auto lookup = fs().buffer_read_file(
                 VelmoraAppData::root_path_of(s.home.root() + "/Merges/" + kMerge + "/SWI/" + kMade +
                                              "/shot_seismic_lookup"),
                 &read);
             return read && lookup && lookup->remaining() >= 4 && lookup->getInt32() > 0 ? 1 : 0;
         }},
        {"a minimum fold that no station reaches", "DelayTimeJob_BigData",
         [](RowRoot& s) {
             const DelayTimeSurvey survey;
             survey.build(s.home.root());
             return survey.jobRecord("DelayTimeJob_BigData", s.home.root(), {{"leMinFold", "10000000"}});
         },
         -1, "(\\d+) of (\\d+) stations and \\d+ of \\d+ shots reach the minimum fold", nullptr, nullptr},
        {"a solve whose last model file cannot be saved", "DelayTimeJob_BigData",
         [](RowRoot& s) {
             const DelayTimeSurvey survey;
             survey.build(s.home.root());
             // error_offset.csv is written after the description, grids and
             // model grid: a folder takes its place.
             const QString unsaved = QString::fromStdString(survey.modelFolder(s.home.root()) + "/error_offset.csv");
             VELMORA_SETUP(QFile::remove(unsaved) && QDir().mkpath(unsaved + "/taken"));
             return survey.jobRecord("DelayTimeJob_BigData", s.home.root());
         },
         DelayTimeSurvey().stationCount(), nullptr, nullptr, nullptr},
    };
    // The jobs that run a stream over the merge's gathers.
    for (const char* className :
         {"ExecuteFlow_Shot", "ExecuteFlow", "CreateShotStationStack", "CreateGeometryStacks", "ExportCmpToSegy"})
        out.push_back({"a flow step that every gather refuses", className,
                       [className](RowRoot& s) { return refusedStepRecord(s, className); }, -1,
                       "refused on (\\d+) of (\\d+) gathers", refusedOnEvery, nullptr});
    return out;
}

}  // namespace

TEST(UnitsDoneProgram, EveryRunCountsTheUnitsItDidAndSucceedsOnlyWhenItDidThemAll)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.className) + " | " + row.input);
        ProgramHome home;
        RowRoot s{home, home.home() + "/input"};
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(s.input)));
        const std::shared_ptr<DataStore> record = row.prepare(s);
        if (HasFatalFailure()) return;
        const auto before = folderChecksums(home.root());
        const JobRun run = runJob(home, record);
        const std::string said = joined(run.comments);
        ASSERT_TRUE(run.result == "Success" || run.result == "Failed") << run.output;
        EXPECT_EQ(run.exitCode == 0, run.result == "Success") << run.output;

        // The units the run says it did, of those asked.
        int64_t done = -1, asked = s.asked >= 0 ? s.asked : row.asked;
        if (row.counts) {
            std::smatch m;
            if (!std::regex_search(said, m, std::regex(row.counts))) {
                // A run that did all it was asked need not count them.
                EXPECT_EQ(run.result, "Success") << "no count \"" << row.counts << "\" in: " << said;
            } else {
                done = row.done ? row.done(m) : std::stoll(m[1]);
                if (asked < 0) asked = std::stoll(m[2]);
            }
        }
        const int64_t kept = row.kept ? row.kept(s) : -1;
        if (done < 0) done = kept;
        const std::string seen = "result " + run.result + ", units done " + std::to_string(done) + " of " +
                                 std::to_string(asked) + ", kept " + std::to_string(kept) + ": " + said;
        std::cout << "Units done | " << row.className << " | " << row.input << " | " << seen << std::endl;
        SCOPED_TRACE(seen);
        if (done >= 0 && asked >= 0) EXPECT_EQ(run.result == "Success", done == asked);
        if (run.result == "Success") {
            if (kept >= 0) EXPECT_EQ(kept, asked);
        } else {
            // Nothing of a run that did less stands as if it were whole.
            if (kept >= 0) EXPECT_EQ(kept, 0);
            else EXPECT_EQ(filesChanged(before, home.root()), std::vector<std::string>{});
            EXPECT_FALSE(said.empty());
        }
    }
}
