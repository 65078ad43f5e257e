// Every job class of the program run as the program runs it ("velmora
// SingleCPU", one child process each, several at once, each in a data root of
// its own) on records that leave it nothing to do: only its class name, a
// merge that does not exist, names of columns, models and statics that do
// not exist, a merge whose shot list is cut or gone, and a data root it may
// not write; and on a record that leads into the work (the merge's pick
// column, output files, a SEG-Y dictionary, names for what it makes) over
// the whole merge and on that record with every name the class declares
// one that the name check refuses (refused with its reason), and over the
// merge with one part damaged: a column file
// cut, longer than its table, zero-filled or missing, the table's row count
// raised or its file zero-filled, its dataset removed or linked out of the
// data root, its trace data cut, its folder emptied; and over the merge with
// its delay-time model damaged (its grid or a station column cut, a station
// column longer than the table), for the classes that read it. The merge's
// sorts, a model and the pick file an import reads are
// made by the program's own jobs before the sweep. Each run must end by
// itself, say one outcome everywhere (its summary, its last status message,
// its finished message, its exit code), claim no success it did not earn
// (none where a part it reads is damaged) and leave every stored file as it
// was (its bytes, inode and time), but for what its class declares it
// changes (the class table's JobOutputs) when the merge is whole.
// The failures are printed as one table (class, case, symptom).
#include "app/jobclasses.h"
#include "app/torchmodule.h"
#include "data/Job/job_launch.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "tests/app/jobrun_testing.h"
#include "tests/app/jobsweep_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Shared/velmora.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

enum class Case {
    ClassOnly,
    MissingMerge,
    MissingNames,
    HostileNames,
    ShotListCut,
    ShotListRemoved,
    ReadOnlyRoot,
    Whole,
    ColumnCut,
    ColumnLonger,
    ColumnZeroed,
    RowCountRaised,
    RowCountZeroed,
    ColumnMissing,
    DatasetRemoved,
    DatasetLinkedOut,
    ConnectionLinkedOut,
    TraceTableLinkedOut,
    StationTableLinkedOut,
    TraceDataCut,
    GatherLookupMissing,
    MergeFolderEmpty,
    ModelGridCut,
    ModelColumnCut,
    ModelColumnLonger,
    TracePickCut,
    TracePickLonger,
    TraceShotIDCut,
    StoreCountRaised,
    StoreCountLowered,
    DatasetShotsCut,
    DatasetStationCsvCut,
    SqliteWhole,
    SqliteHeaderZeroed,
    SqliteCut
};

// What a case's record asks: nothing a job can do, the work over the whole
// merge (any outcome that is told alike everywhere), or the work over a
// merge with a damaged part (no "Success" where the job reads it).
enum class Kind { NothingToDo, Work, Damaged };

struct CaseRow {
    Case kase;
    const char* name;
    Kind kind;
};

const std::vector<CaseRow> kCases = {
    {Case::ClassOnly, "class name only", Kind::NothingToDo},
    {Case::MissingMerge, "merge missing", Kind::NothingToDo},
    {Case::MissingNames, "pick/model/statics names missing", Kind::NothingToDo},
    // The work record with every name the class declares made one that the
    // project's name check refuses (a class that declares none is left out).
    {Case::HostileNames, "work, its declared names hostile", Kind::NothingToDo},
    {Case::ShotListCut, "shot list cut", Kind::NothingToDo},
    {Case::ShotListRemoved, "shot list removed", Kind::NothingToDo},
    {Case::ReadOnlyRoot, "read-only data root", Kind::NothingToDo},
    {Case::Whole, "work on the whole merge", Kind::Work},
    {Case::ColumnCut, "work, a station column file cut", Kind::Damaged},
    // A whole record, as the program writes it, of 50 rows more than the
    // table; the table's stored row count raised past its columns.
    {Case::ColumnLonger, "work, a station column 50 rows longer", Kind::Damaged},
    {Case::ColumnZeroed, "work, a station column file zero-filled", Kind::Damaged},
    {Case::RowCountRaised, "work, the station row count raised", Kind::Damaged},
    {Case::RowCountZeroed, "work, the station fulltable.bin zero-filled", Kind::Damaged},
    {Case::ColumnMissing, "work, a shot column file missing", Kind::Damaged},
    {Case::DatasetRemoved, "work, the dataset removed", Kind::Damaged},
    {Case::DatasetLinkedOut, "work, the dataset linked out of the data root", Kind::Damaged},
    {Case::ConnectionLinkedOut, "work, the merge's connection record linked out of the data root", Kind::Damaged},
    // A folder below the dataset and below the merge moved out and linked
    // back: nothing outside may change.
    {Case::TraceTableLinkedOut, "work, the dataset's DiskTable linked out of the data root", Kind::Damaged},
    {Case::StationTableLinkedOut, "work, the merge's StationTable linked out of the data root", Kind::Damaged},
    {Case::TraceDataCut, "work, the trace data cut", Kind::Damaged},
    {Case::GatherLookupMissing, "work, the shot gathers' lookup_count missing", Kind::Damaged},
    {Case::MergeFolderEmpty, "work, the merge folder empty", Kind::Damaged},
    // The delay-time model the work record names (`kMade`).
    {Case::ModelGridCut, "work, the model grid cut", Kind::Damaged},
    {Case::ModelColumnCut, "work, a model station column file cut", Kind::Damaged},
    {Case::ModelColumnLonger, "work, a model station column 30 rows longer", Kind::Damaged},
    // The dataset's trace table: a column shorter than the store's count, one
    // with values past it, and the count itself changed.
    {Case::TracePickCut, "work, a trace-table pick column cut", Kind::Damaged},
    {Case::TracePickLonger, "work, a trace-table pick column longer", Kind::Damaged},
    {Case::TraceShotIDCut, "work, the trace-table ShotID column cut", Kind::Damaged},
    {Case::StoreCountRaised, "work, the trace-table store's count raised", Kind::Damaged},
    {Case::StoreCountLowered, "work, the trace-table store's count lowered", Kind::Damaged},
    // The dataset's own geometry files.
    {Case::DatasetShotsCut, "work, the dataset's shot.bin cut", Kind::Damaged},
    {Case::DatasetStationCsvCut, "work, the dataset's station.csv cut", Kind::Damaged},
    // The same line over an SQLite dataset (`sqliteTemplateRoot`).
    {Case::SqliteWhole, "work on the whole SQLite merge", Kind::Work},
    {Case::SqliteHeaderZeroed, "work, the SQLite dataset's header zeroed", Kind::Damaged},
    {Case::SqliteCut, "work, the SQLite dataset cut in half", Kind::Damaged},
};

// The classes that the work record leads into reading its delay-time model
// (by "ModelName" with "ModelType", or by "ModelName_DelayTime"): the cases
// of a damaged model are theirs alone, as the others never open it.
const std::vector<std::string> kModelReaders = {"CreateShotStationStack", "CreateGeometryStacks",
                                                "DelayTimeJob_BigData",   "DelayTimeJob_Grid",
                                                "TraceTableModJob",       "TraceTableModification"};

bool modelCase(Case kase)
{
    return kase == Case::ModelGridCut || kase == Case::ModelColumnCut || kase == Case::ModelColumnLonger;
}

bool readsModel(const std::string& className)
{
    return std::find(kModelReaders.begin(), kModelReaders.end(), className) != kModelReaders.end();
}

// The names that no run finds.
constexpr const char* kMissingMerge = "Sweep_NoSuchMerge";
constexpr const char* kMissingModel = "Sweep_NoSuchModel";
constexpr const char* kMissingPick = "Pick_SweepNoSuch";
constexpr const char* kMissingStatics = "Statics_SweepNoSuch";

// Classes whose "Success" is right for a case ("*": every case whose data
// root can be written), with why, and the stored entries that such a run
// makes or changes (path beginnings).
struct RightSuccess {
    const char* className;
    const char* caseName;
    const char* why;
    std::vector<const char*> writes;
};
const std::vector<RightSuccess> kRightlySucceeds = {
    {"Job_Test_NoOp", "*", "the machine check: it reads nothing and writes nothing, by design", {}},
    // The merge is whole, and the names of the record are none that a sort
    // reads: the record asks for the merge's sorts, and they are made.
    {"GeometrySort", "pick/model/statics names missing", "it sorts the line's datasets by station",
     {"Datasets/Line1/StationGathers."}},
    {"DxDySort", "pick/model/statics names missing", "it makes the line's DX/DY sort", {"Datasets/Line1/DX_DY_Sorts/"}},
    {"OffsetSort", "pick/model/statics names missing", "it makes the line's offset sort", {"Merges/Line1/OffsetSorts/"}},
    {"Flow_QC", "pick/model/statics names missing", "it measures the line's noise and amplitudes",
     {"Merges/Line1/ShotTable/", "Merges/Line1/StationTable/", "Merges/Line1/NoiseHistogram.csv",
      "Merges/Line1/RmsHistogram.csv"}},
};

// Failures whose fault lies in code mended by others at the same time,
// expected until their fixes are merged: a symptom of the class ("*": any)
// in the case ("*": any; "shot list *": those it begins) that begins with
// the text. A row that matches no failure is printed, so that it can go.
struct KnownFailure {
    const char* className;
    const char* caseName;
    const char* symptom;
};
const std::vector<KnownFailure> kKnownFailures = {};

// A case name, or a pattern ending in "*" that matches the names it begins.
bool casesMatch(const std::string& pattern, const std::string& caseName)
{
    if (!pattern.empty() && pattern.back() == '*') return caseName.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return pattern == caseName;
}

bool knownFailure(const std::string& className, const std::string& caseName, const std::string& symptom,
                  std::vector<bool>& used)
{
    for (size_t i = 0; i < kKnownFailures.size(); ++i) {
        const KnownFailure& k = kKnownFailures[i];
        if ((className == k.className || std::string(k.className) == "*") &&
            casesMatch(k.caseName, caseName) && symptom.rfind(k.symptom, 0) == 0) {
            used[i] = true;
            return true;
        }
    }
    return false;
}

const RightSuccess* rightSuccess(const std::string& className, const char* caseName)
{
    for (const RightSuccess& r : kRightlySucceeds)
        if (className == r.className && (std::string(r.caseName) == "*" || std::string(r.caseName) == caseName))
            return &r;
    return nullptr;
}

// The name options a class declares, and the name the hostile-names case
// gives each of them.
std::vector<JobOption> declaredNames(const std::string& className)
{
    std::vector<JobOption> names;
    if (const JobOptions* declared = JobClassTable::instance().options(className))
        for (const JobOption& option : declared->options())
            if (option.kind == JobOption::Kind::Name) names.push_back(option);
    return names;
}
constexpr const char* kHostileName = " x";

// The record of a case.
std::shared_ptr<DataStore> caseRecord(const std::string& className, const CaseRow& row, const std::string& root,
                                      const std::string& out, const Made& made)
{
    const Case kase = row.kase;
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, className);
    if (kase == Case::ClassOnly) return record;
    record->value_set(Hdr::VelmoraPath, root);
    record->value_set(Hdr::Merge_Name, kase == Case::MissingMerge ? kMissingMerge : kMerge);
    if (row.kind != Kind::NothingToDo || kase == Case::HostileNames) {
        workRecord(*record, className, out, made);
        classWorkRecord(*record, className, root);
    }
    if (kase == Case::HostileNames) {
        const JobOptions* declared = JobClassTable::instance().options(className);
        for (const JobOption& option : declaredNames(className)) {
            record->value_set(option.key, kHostileName);
            // A name used only while a flag or choice is on is used.
            const JobOption* on = declared && !option.onlyWith.empty() ? declared->find(option.onlyWith) : nullptr;
            if (on && JobOptions::refusal(*on, "1").empty()) record->value_set(option.onlyWith, "1");
        }
        // A required file or list the work record leaves out, or names
        // where nothing is, names the pick file, so that the names are what
        // the launcher refuses.
        if (declared)
            for (const JobOption& option : declared->options()) {
                if (!option.required) continue;
                // (A getter stores the default it is given: asked only when held.)
                const bool holds = record->value_exists(option.key);
                const std::string held = holds ? record->value_get(option.key, "") : std::string();
                if (option.kind == JobOption::Kind::Path &&
                    (!holds || (option.mustExist &&
                                !VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(held)))))
                    record->value_set(option.key, made.picks);
                if (option.kind == JobOption::Kind::List && !record->stringList_exists(option.key))
                    record->stringList_set(option.key, {made.picks});
            }
    }
    if (kase != Case::MissingNames) return record;
    // The names the jobs read of a pick column, a model, a sort or analysis
    // and a statics column.
    for (const char* key : {Hdr::Pick, Hdr::Pick_Name, "pickName", Hdr::Pick_From, Hdr::Pick_To})
        record->value_set(key, kMissingPick);
    for (const char* key : {Hdr::ModelName_DelayTime, Hdr::ModelName_VNS, Hdr::ModelName_AANS, Hdr::ModelName_SWI,
                            "ModelName", Hdr::DX_DY_Name, Hdr::DTA_Analysis, "analysis_name",
                            "ProfileCollectionName"})
        record->value_set(key, kMissingModel);
    record->value_set("residualCombo", kMissingStatics);
    record->value_set_bool("chk_apply_residual", true);
    record->value_set("Statics", kMissingStatics);
    return record;
}

// One run of the sweep.
struct SweepRun : SweptChild {
    std::string className;
    const CaseRow* row = nullptr;
    std::map<std::string, std::string> before;
    std::map<std::string, int64_t> sizesBefore;
    // What the folder a case moved out of the data root held.
    std::map<std::string, std::string> outsideBefore;
    std::string pid;
    // The messages heard before it started.
    size_t heardBefore = 0;
    JobRun run;
    std::vector<std::string> symptoms;
    // Its last comment, shown beside its symptoms, and its result.
    std::string said;
    std::string outcome;
};

constexpr uid_t kNobody = 65534;

bool readOnlyCase(const SweepRun& r) { return r.row->kase == Case::ReadOnlyRoot; }

void chmodTree(const std::string& path, const char* mode)
{
    QProcess::execute("chmod", {"-R", mode, QString::fromStdString(path)});
}

// The table record's int64 row count (after its magic, version and name)
// raised by 99.
void rowCountRaised(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    VELMORA_SETUP(bytes.size() > 16);
    int32_t nameLength = 0;
    std::memcpy(&nameLength, bytes.constData() + 12, 4);
    int64_t rows = 0;
    std::memcpy(&rows, bytes.constData() + 16 + nameLength, 8);
    rows += 99;
    bytes.replace(16 + nameLength, 8, reinterpret_cast<const char*>(&rows), 8);
    VELMORA_SETUP(file.resize(0) && file.write(bytes) == bytes.size());
}

// Keeps the first `rows` rows of a trace-table column file (its 32-byte
// header kept).
void columnCut(const std::string& path, int64_t rows)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.size() > 32 + 4 * rows && file.resize(32 + 4 * rows));
}

// Writes `value` into every row of the column file from `row` on to its end
// (past the store's count: its padding), and `extra` rows more.
void columnOverwriteFrom(const std::string& path, int64_t row, int64_t extra, float value)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::ReadWrite));
    const int64_t rows = (file.size() - 32) / 4 + extra;
    VELMORA_SETUP(file.seek(32 + 4 * row));
    for (int64_t r = row; r < rows; ++r)
        VELMORA_SETUP(file.write(reinterpret_cast<const char*>(&value), 4) == 4);
}

// Sets the trace table's row count in its store.
void storeCountSet(const std::string& dataset, int64_t rows)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = dataset + "/DiskTable/store";
    auto store = fs.dataStore_read(VelmoraAppData::root_path_of(path));
    VELMORA_SETUP(store != nullptr);
    store->value_set_int64("m_totalRows", rows);
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(path), store));
}

// The template data root of the SQLite cases: the same line, merge, sorts
// and model over one SQLite dataset, and what the jobs made of it there (its
// DX/DY sort is named otherwise; its pick file is its own export).
std::string sqliteTemplateRoot;
Made sqliteMade;

// The cases of the dataset's trace table, which read its store's count.
bool traceTableCase(Case kase)
{
    switch (kase) {
    case Case::TracePickCut:
    case Case::TracePickLonger:
    case Case::TraceShotIDCut:
    case Case::StoreCountRaised:
    case Case::StoreCountLowered: return true;
    default: return false;
    }
}

bool sqliteCase(Case kase)
{
    return kase == Case::SqliteWhole || kase == Case::SqliteHeaderZeroed || kase == Case::SqliteCut;
}

// The data root in `root` made the SQLite template's.
void sqliteRootUse(const std::string& root)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(
        fs.dir_remove(VelmoraAppData::root_path_of(root)) &&
        fs.copy_recursive(VelmoraAppData::root_path_of(sqliteTemplateRoot), VelmoraAppData::root_path_of(root), true));
}

// Damages the part of the merge in `root` that the case names (a folder
// moved out of the data root goes to `outside`).
void damage(Case kase, const std::string& root, const std::string& outside)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string merge = root + "/Merges/" + kMerge;
    const std::string dataset = root + "/Datasets/" + kMerge;
    const std::string model = merge + "/DelayTime/" + kMade;
    const std::string columns = dataset + "/DiskTable/Columns/";
    // The trace count of the template line.
    int64_t traces = 0;
    if (traceTableCase(kase)) {
        auto store = fs.dataStore_read(VelmoraAppData::root_path_of(dataset + "/DiskTable/store"));
        VELMORA_SETUP(store != nullptr);
        traces = store->value_get_int64("m_totalRows", 0);
        VELMORA_SETUP(traces > 2);
    }
    const std::string database = syntheticLineSqlitePath(root, kMerge);
    if (sqliteCase(kase)) sqliteRootUse(root);
    switch (kase) {
    case Case::ShotListCut: return fileCut(merge + "/ShotTable/columns.bin", 8);
    case Case::ShotListRemoved: return fileRemove(merge + "/ShotTable/columns.bin");
    case Case::ColumnCut: return fileCut(merge + "/StationTable/Easting_column.bin", 8);
    case Case::ColumnLonger: return columnFileLonger(merge + "/StationTable/Easting_column.bin", 50);
    case Case::ColumnZeroed: return fileZeroed(merge + "/StationTable/Elevation_column.bin");
    case Case::RowCountRaised: return rowCountRaised(merge + "/StationTable/fulltable.bin");
    case Case::RowCountZeroed: return fileZeroed(merge + "/StationTable/fulltable.bin");
    case Case::ColumnMissing: return fileRemove(merge + "/ShotTable/Elevation_column.bin");
    case Case::DatasetRemoved:
        VELMORA_SETUP(fs.dir_remove(VelmoraAppData::root_path_of(dataset)) &&
                      !fs.dir_exists(VelmoraAppData::root_path_of(dataset)));
        return;
    case Case::DatasetLinkedOut: return linkedOut(dataset, outside);
    case Case::ConnectionLinkedOut: return linkedOut(merge + "/DatasetConnections/id_1000.connection", outside);
    case Case::TraceTableLinkedOut: return linkedOut(dataset + "/DiskTable", outside);
    case Case::StationTableLinkedOut: return linkedOut(merge + "/StationTable", outside);
    case Case::TraceDataCut: return fileCut(SeismicDatasetBuilder::gathers_data_file(VelmoraAppData::root_path_of(dataset), Hdr::Shot).text(), 8);
    case Case::GatherLookupMissing: return fileRemove(
        SeismicDatasetBuilder::gathers_count_file(VelmoraAppData::root_path_of(dataset), Hdr::Shot).text());
    case Case::MergeFolderEmpty:
        VELMORA_SETUP(fs.dir_remove(VelmoraAppData::root_path_of(merge)) &&
                      fs.dir_create(VelmoraAppData::root_path_of(merge)));
        return;
    case Case::ModelGridCut: return fileCut(model + "/ModelGrid", 8);
    case Case::ModelColumnCut: return fileCut(model + "/StationTable/Elevation_column.bin", 8);
    case Case::ModelColumnLonger: return columnFileLonger(model + "/StationTable/Easting_column.bin", 30);
    case Case::TracePickCut: return columnCut(columns + kPick, traces / 2);
    // Picks of 50 ms over the padding and 10 rows past it.
    case Case::TracePickLonger: return columnOverwriteFrom(columns + kPick, traces, 10, 50.0f);
    case Case::TraceShotIDCut: return columnCut(columns + Hdr::ShotID, traces / 2);
    case Case::StoreCountRaised: return storeCountSet(dataset, 3000);
    case Case::StoreCountLowered: return storeCountSet(dataset, traces / 2);
    case Case::DatasetShotsCut: return fileCut(dataset + "/shot.bin", 8);
    case Case::DatasetStationCsvCut: return fileCut(dataset + "/station.csv", 8);
    case Case::SqliteHeaderZeroed: {
        QFile file(QString::fromStdString(database));
        VELMORA_SETUP(file.open(QIODevice::ReadWrite) && file.write(QByteArray(100, '\0')) == 100);
        return;
    }
    case Case::SqliteCut: return fileCut(database, 8);
    default: return;
    }
}

// Makes the run's data root and saves its record.
void prepare(SweepRun& r, const std::string& templateRoot, const Made& binaryMade)
{
    const Made& made = sqliteCase(r.row->kase) ? sqliteMade : binaryMade;
    const bool asOther = readOnlyCase(r) && ::geteuid() == 0;
    r.home = std::make_unique<ProgramHome>(asOther);
    const std::string root = r.home->root();
    const std::string out = r.home->home() + "/out";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (r.row->kase != Case::ClassOnly)
        VELMORA_SETUP(
            fs.copy_recursive(VelmoraAppData::root_path_of(templateRoot), VelmoraAppData::root_path_of(root), true));
    damage(r.row->kase, root, r.home->home() + "/outside");
    if (r.row->kind != Kind::NothingToDo) {
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(out)));
        VELMORA_SETUP(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(out + "/survey.dict")));
        // The input of an import is its "File".
        if (r.className.find("Import") != std::string::npos)
            VELMORA_SETUP(QFile::copy(QString::fromStdString(made.picks),
                                      QString::fromStdString(out + "/" + r.className + ".txt")));
    }
    r.home->record_save(caseRecord(r.className, *r.row, root, out, made));
    r.before = folderStates(root);
    r.sizesBefore = folderSizes(root);
    r.outsideBefore = folderChecksums(r.home->home() + "/outside");
    if (readOnlyCase(r)) {
        // Root writes everywhere, whatever the modes say: its child runs as
        // another user, who may read the data root and write only the
        // settings.
        if (asOther) {
            chmodTree(r.home->home(), "a+rX");
            VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(r.home->home() + "/.config")));
            chmodTree(r.home->home() + "/.config", "a+rwX");
        }
        chmodTree(root, "a-w");
    }
}

void start(SweepRun& r, MessageLog& log)
{
    r.heardBefore = log.heard();
    r.process = std::make_unique<QProcess>();
    if (readOnlyCase(r) && ::geteuid() == 0)
        r.process->setChildProcessModifier([] {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(97);
        });
    r.home->start(*r.process, {"SingleCPU"});
    r.started = r.process->waitForStarted(10000);
    if (!r.started) return;
    r.pid = std::to_string(r.process->processId());
    r.limit = std::make_unique<ChildWorkLimit>(*r.process, 120000);
}

// The summary the run left: the one its updates named, else the one file of
// its class in the data root's job files.
std::string summaryOf(const SweepRun& r)
{
    if (!r.run.summaryFile.empty()) return r.run.summaryFile;
    return classSummaryIn(r.home->root(), r.className);
}

void check(SweepRun& r)
{
    auto& out = r.symptoms;
    const bool readOnly = readOnlyCase(r);
    if (!r.started) {
        out.push_back("did not start");
        return;
    }
    if (r.overLimit) out.push_back("did not end within its limit (two minutes of CPU time, or idle a minute)");
    else if (r.run.exitCode == -2) out.push_back("ended by a signal");
    else if (r.run.exitCode == 97 && readOnly) out.push_back("the child could not become another user");
    if (readOnly) chmodTree(r.home->root(), "u+w");

    const RightSuccess* right = readOnly ? nullptr : rightSuccess(r.className, r.row->name);
    std::string summaryResult;
    std::vector<std::string> summaryComments;
    bool outcome = false;
    const std::string summary = summaryOf(r);
    if (!summary.empty()) outcome = job_summary_outcome(linesOf(summary), summaryResult, summaryComments);
    if (!readOnly && !r.overLimit) {
        if (summary.empty()) out.push_back("no summary");
        else if (!outcome) out.push_back("summary without a \"Result\" line");
    }
    if (readOnly && !r.overLimit && !summary.empty())
        out.push_back("a summary was written into the read-only data root: " + summary);

    const std::string said = outcome ? summaryResult : std::string("Failed");
    r.outcome = said;
    const Kind kind = r.row->kind;
    if (!r.overLimit) {
        if (said == "Success" && kind == Kind::NothingToDo && (readOnly || !right))
            out.push_back("\"Success\" for a record that left nothing to do");
        if (said == "Success" && kind == Kind::Damaged && !right)
            out.push_back("\"Success\" over a damaged part of the merge");
        if (r.run.result != said)
            out.push_back("last status says " + shown(r.run.result) + ", the summary " + shown(said));
        else if (outcome && r.run.comments != summaryComments)
            out.push_back("last status comments differ from the summary's");
        const std::string finished = r.run.finished ? r.run.finished->value_get("Result", "") : "(none)";
        if (finished != said) out.push_back("finished message says " + shown(finished) + ", the summary " + shown(said));
        if (r.run.exitCode >= 0 && (r.run.exitCode == 0) != (said == "Success"))
            out.push_back("exit code " + std::to_string(r.run.exitCode) + " for " + shown(said));
        if (said == "Failed" && outcome && summaryComments.empty()) out.push_back("\"Failed\" without a reason");
        // The launcher's word for a job that recorded nothing: the job's own
        // reason is missing.
        if (std::find(summaryComments.begin(), summaryComments.end(), "the job did not report its result") !=
            summaryComments.end())
            out.push_back("the job recorded no result of its own");
        if (said != "Success" && said != "Failed") out.push_back("result " + shown(said));
        // A refused name is refused with the name check's reason.
        if (r.row->kase == Case::HostileNames &&
            (summaryComments.empty() || summaryComments.back().find(": Names may ") == std::string::npos))
            out.push_back("a hostile name refused without the name check's reason");
    }

    // Work on the whole merge changes what its class declares it changes
    // (the class table's own declaration), and nothing else: every other
    // entry keeps its bytes, inode and time. Any other case changes nothing.
    const std::map<std::string, std::string> after = folderStates(r.home->root());
    const std::vector<std::string> declared =
        kind == Kind::Work ? JobClassTable::instance().outputs(r.className).declared(kMerge) : std::vector<std::string>();
    std::string changed;
    int count = 0;
    for (const std::string& name : changedFiles(r.before, after)) {
        if (writtenByEveryRun(name, r.before)) continue;
        if (std::any_of(declared.begin(), declared.end(), [&](const std::string& place) {
                return name.rfind(place, 0) == 0 || name + "/" == place || name == place;
            }))
            continue;
        if (right && said == "Success" &&
            std::any_of(right->writes.begin(), right->writes.end(),
                        [&](const char* prefix) { return name.rfind(prefix, 0) == 0; }))
            continue;
        if (count++ < 4) changed += (changed.empty() ? "" : ", ") + name + (after.count(name) ? "" : " (gone)");
    }
    if (count > 0)
        out.push_back(std::string(kind == Kind::Work ? "entries outside its declared outputs" : "stored entries") +
                      " changed or made: " + changed + (count > 4 ? ", ..." : ""));
    if (kind == Kind::Work) {
        // No job adds traces to a dataset it was given: its trace table's
        // files keep their sizes.
        const std::map<std::string, int64_t> sizes = folderSizes(r.home->root());
        std::string grown;
        for (const auto& [name, size] : r.sizesBefore) {
            if (name.rfind("Datasets/", 0) != 0) continue;
            const auto now = sizes.find(name);
            if (name.find("/DiskTable/") != std::string::npos && (now == sizes.end() || now->second != size))
                grown += (grown.empty() ? "" : ", ") + name + " (" + std::to_string(size) + " -> " +
                         (now == sizes.end() ? std::string("gone") : std::to_string(now->second)) + " bytes)";
        }
        if (!grown.empty()) out.push_back("trace-table files changed their sizes: " + grown);
    }
    // Nothing outside the data root is reached through a link below it.
    std::string reached;
    for (const std::string& name : changedFiles(r.outsideBefore, folderChecksums(r.home->home() + "/outside")))
        reached += (reached.empty() ? "" : ", ") + name;
    if (!reached.empty()) out.push_back("entries outside the data root changed through a link: " + reached);
    if (!r.run.comments.empty()) r.said = shown(r.run.comments.back());
}

// Checks an ended run and removes its home.
void finish(SweepRun& r)
{
    check(r);
    r.process.reset();
    r.home.reset();
}

// Runs every run, `pool` at a time, all heard by one listener, each in a copy
// of `templateRoot` (where its case needs a merge).
void runAll(std::vector<SweepRun>& runs, const std::string& templateRoot, const Made& made, size_t pool)
{
    MessageLog log;
    std::vector<SweepRun*> order;
    for (SweepRun& r : runs) order.push_back(&r);
    runPool<SweepRun>(
        order, pool,
        [&](SweepRun& r) {
            prepare(r, templateRoot, made);
            start(r, log);
        },
        [&](SweepRun& r) {
            if (r.started) r.run = jobRun_read(log, *r.process, r.pid, r.heardBefore);
            finish(r);
        },
        [&] { log.read(); });
}

// Builds the template data root in `templateRoot` (with `sqlite` over an
// SQLite dataset) and what the program's own jobs make of it.
void templateMake(const std::string& templateRoot, bool sqlite, Made& made)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ProgramHome built;
    SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    ASSERT_TRUE(buildLineMerge(built.root(), kMerge, line, sqlite));
    ASSERT_TRUE(everyOffsetModelSaved(built.root(), kMerge, kMade));
    ASSERT_TRUE(jobsRun(built, kMerge,
                        {
                            {{"ClassName", "OffsetSort"}},
                            {{"ClassName", "DxDySort"}},
                            {{"ClassName", "CMPSort"}, {"lename", kMade}},
                            {{"ClassName", "SWI_ModelCreation"}, {"le_name", kMade}},
                            {{"ClassName", "PickExport_XYP_Job"}, {"pickName", kPick}, {"File", made.picks}},
                        }));
    std::vector<std::string> names;
    fs.dir_list(VelmoraAppData::root_path_of(built.root() + "/Merges/" + kMerge + "/OffsetSorts"), names);
    ASSERT_EQ(names.size(), 1u);
    made.offsetSort = names.front();
    names.clear();
    if (sqlite) {
        for (const std::string& table : SqliteShared::instance().tables(VelmoraAppData::root_path_of(syntheticLineSqlitePath(built.root(), kMerge))))
            if (table.rfind("DXDY_", 0) == 0 && table != "DXDY_INFO" && table != "DXDY_MAPS")
                names.push_back(table.substr(5));
    } else {
        fs.dir_list(VelmoraAppData::root_path_of(built.root() + "/Datasets/" + kMerge + "/DX_DY_Sorts"), names);
    }
    ASSERT_EQ(names.size(), 1u);
    made.dxdySort = names.front();
    // The runs' own job files are the only ones of a copy.
    for (const char* folder : {"JobFiles", "JobDetails", "ErrorFiles"})
        ASSERT_TRUE(!fs.dir_exists(VelmoraAppData::root_path_of(built.root() + "/" + folder)) ||
                    fs.dir_remove(VelmoraAppData::root_path_of(built.root() + "/" + folder)));
    ASSERT_TRUE(fs.copy_recursive(VelmoraAppData::root_path_of(built.root()),
                                  VelmoraAppData::root_path_of(templateRoot), true));
}

}  // namespace

class JobSweepProgram : public testing::TestWithParam<int> {};

TEST_P(JobSweepProgram, EveryJobClassEndsOnceAndTrulyAndNeverSucceedsOverADamagedPartItReads)
{
    const std::vector<std::string> classes = sweptClasses();
    ASSERT_GT(classes.size(), 40u);

    // The merge is built once and kept apart; the data root where it was
    // built goes, so that each copy's merge finds its dataset in its own
    // data root, as a data root moved to another folder does.
    // The program's own jobs make its sorts, a model and a pick file first.
    QTemporaryDir shared;
    const std::string templateRoot = shared.path().toStdString() + "/VelmoraData";
    Made made;
    made.picks = shared.path().toStdString() + "/picks.xyp";
    templateMake(templateRoot, false, made);
    ASSERT_FALSE(HasFatalFailure());
    sqliteTemplateRoot = shared.path().toStdString() + "/SqliteData";
    sqliteMade = made;
    sqliteMade.picks = shared.path().toStdString() + "/sqlite_picks.xyp";
    templateMake(sqliteTemplateRoot, true, sqliteMade);
    ASSERT_FALSE(HasFatalFailure());
    // VELMORA_SWEEP_TEMPLATE=<folder> keeps a copy of the template data root
    // there ("VelmoraData", and the SQLite one as "SqliteData"), beside the inputs of the work record
    // ("survey.dict", "picks.xyp", "sqlite_picks.xyp"), for runs by hand.
    const std::string keep = qEnvironmentVariable("VELMORA_SWEEP_TEMPLATE").toStdString();
    if (!keep.empty()) {
        ASSERT_TRUE(VelmoraFileSystem::instance().copy_recursive(
            VelmoraAppData::root_path_of(templateRoot), VelmoraAppData::root_path_of(keep + "/VelmoraData"), true));
        ASSERT_TRUE(VelmoraFileSystem::instance().copy_recursive(VelmoraAppData::root_path_of(sqliteTemplateRoot),
                                                                 VelmoraAppData::root_path_of(keep + "/SqliteData"),
                                                                 true));
        ASSERT_TRUE(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(keep + "/survey.dict")));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(made.picks), QString::fromStdString(keep + "/picks.xyp")));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(sqliteMade.picks),
                                QString::fromStdString(keep + "/sqlite_picks.xyp")));
    }

    // VELMORA_SWEEP_CLASSES="A,B" runs those classes only and prints the
    // output of each run that failed.
    const QStringList only = qEnvironmentVariable("VELMORA_SWEEP_CLASSES").split(',', Qt::SkipEmptyParts);
    std::vector<SweepRun> runs;
    for (size_t c = 0; c < classes.size(); ++c) {
        const std::string& className = classes[c];
        if (static_cast<int>(c % kSweepShards) != GetParam()) continue;
        if (only.isEmpty() || only.contains(QString::fromStdString(className)))
        for (const CaseRow& row : kCases) {
            if (row.kase == Case::HostileNames && declaredNames(className).empty()) continue;
            if (modelCase(row.kase) && !readsModel(className)) continue;
            SweepRun r;
            r.className = className;
            r.row = &row;
            runs.push_back(std::move(r));
        }
    }
    runAll(runs, templateRoot, made, sweepPool());

    std::string table;
    std::vector<bool> used(kKnownFailures.size(), false);
    std::vector<std::string> unknown;
    for (const SweepRun& r : runs)
        for (const std::string& symptom : r.symptoms) {
            const bool known = knownFailure(r.className, r.row->name, symptom, used);
            const std::string row = r.className + " | " + r.row->name + " | " + symptom;
            table += (known ? "  known  | " : "  NEW    | ") + row + (r.said.empty() ? "" : "  [said " + r.said + "]") + "\n";
            if (!known) unknown.push_back(row);
        }
    const auto swept = [&runs](const char* className) {
        return std::string(className) == "*" ||
               std::any_of(runs.begin(), runs.end(), [&](const SweepRun& r) { return r.className == className; });
    };
    for (size_t i = 0; i < kKnownFailures.size(); ++i)
        if (!used[i] && swept(kKnownFailures[i].className))
            table += std::string("  passes | ") + kKnownFailures[i].className + " | " + kKnownFailures[i].caseName +
                     " | " + kKnownFailures[i].symptom + " | its row of the known failures can go\n";
    if (!table.empty()) std::cout << "Job sweep failures (class | case | symptom):\n" << table << std::flush;
    // Which classes the work record leads into their work: their results on
    // the whole merge.
    std::string work;
    for (const SweepRun& r : runs)
        if (r.row->kind == Kind::Work || (!only.isEmpty() && r.row->kind == Kind::Damaged))
            work += "  " + r.className + " | " + r.row->name + " | " + r.outcome + " | " + r.said + "\n";
    std::cout << "Job sweep, work on the whole merge (and, for the classes named, on a damaged one; class | case | "
                 "result | last comment):\n"
              << work << std::flush;
    for (const std::string& row : unknown) ADD_FAILURE() << row;
    if (!only.isEmpty())
        for (const SweepRun& r : runs)
            if (!r.symptoms.empty())
                std::cout << "==== " << r.className << " | " << r.row->name << "\n" << r.run.output << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Shards, JobSweepProgram, testing::Range(0, kSweepShards));
