// Every job class of the program run as the program runs it ("velmora
// SingleCPU", one child process each, several at once) on a template data
// root that holds every stored kind the jobs make: a merge over a binary and
// an SQLite dataset, a delay-time, a VNS, an AANS and a surface-wave model,
// CMP, offset and DX/DY sorts and a stack store, each made by the program's
// own code. Each class runs twice on the whole template, with the file layer
// recording every file it read; then each of those files is damaged in turn,
// one way at a time (cut in half, 4 KiB longer, zero-filled, its first bytes
// garbled, a folder in its place, missing, a link out of the data root), and
// the class runs again. Each such run must end "Failed" with its summary
// naming the file, or "Success" with every output as the whole run's, byte
// for byte; leave every entry outside its class's declared outputs as it was;
// and end by itself (a run past its limit is killed and called a hang).
//
// The suite runs a fixed, seeded sample of the cases (a few per class);
// VELMORA_DAMAGE_SWEEP=all runs every case (scripts/damage-sweep), and
// VELMORA_DAMAGE_SWEEP_CLASSES="A,B" those classes only, and
// VELMORA_DAMAGE_SWEEP_FILES="a,b" the damages of the files whose path below
// the data root holds one of the texts. Each run is printed
// as one row: class | file | damage | outcome.
#include "app/jobclasses.h"
#include "app/torchmodule.h"
#include "data/Job/job_launch.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "tests/tools/damage_testing.h"
#include "tests/app/jobrun_testing.h"
#include "tests/app/jobsweep_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/TomoVNS/vns_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The cases of each class the suite runs; the seed picks them.
constexpr int kSamplePerClass = 3;
constexpr uint32_t kSampleSeed = 20270104u;

// The stored kind the program declares a file of the template a part of (by
// its path relative to the data root); empty for none.
std::string declaredKindOf(const std::string& name)
{
    const StoredKind* declared = StoredKind::declaring(name);
    return declared ? declared->kind() : std::string();
}

// The damage of a folder the read files lie in.
const char* const kFolderLinkedOut = "its folder linked out of the data root";

// FNV-1a: the same number for a text on every machine.
uint32_t textHash(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

std::string baseName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Whether the text names the file: its path relative to the data root, its
// name, its name without its extension, or the column a column file holds.
bool namesFile(const std::string& text, const std::string& name)
{
    std::vector<std::string> forms = {name, baseName(name)};
    const std::string file = baseName(name);
    const size_t dot = file.find('.');
    if (dot != std::string::npos && dot >= 3) forms.push_back(file.substr(0, dot));
    const size_t column = file.find("_column");
    if (column != std::string::npos && column >= 2) forms.push_back(file.substr(0, column));
    return std::any_of(forms.begin(), forms.end(),
                       [&](const std::string& form) { return text.find(form) != std::string::npos; });
}

// The entries that every run writes, and those that are the run's own
// record or a lock file: never damaged, never compared.
bool runOwn(const std::string& name)
{
    static const std::map<std::string, std::string> none;
    // The run log a job keeps in the Flows folder of a merge (of one it made too).
    const size_t slash = name.rfind("Merges/", 0) == 0 ? name.find('/', 7) : std::string::npos;
    const bool runLog = slash != std::string::npos && name.compare(slash, 7, "/Flows/") == 0;
    return name == "execution.data" || (name.size() >= 5 && name.compare(name.size() - 5, 5, "_lock") == 0) ||
           writtenByEveryRun(name, none) || runLog;
}

// ---- the template -----------------------------------------------------------------

// The template data root: the AANS job's line survey (a binary and an SQLite
// dataset, a merge over both) made small, with a delay-time, a VNS and an
// AANS model, then what the program's own jobs make of it.
void templateBuild(const std::string& root, Made& made)
{
    AansSurvey survey = AansSurvey::shortLine(2000.0);
    survey.line.merge = kMerge;
    survey.line.dataset = std::string(kMerge) + "Data";
    VnsSurvey vns;
    bool saved = false;
    survey.buildWith(root, [&](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
        AANS_Model aans(merge, kMade, merge->shot_table(), merge->station_table(), grid, 41, 110.0, 5.0, false, RootPath());
        aans.threeD_Get(Hdr::Slowness)->fill(0.5f);
        const bool aansSaved = aans.threeD_save() && aans.save();
        auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(vns.depths.size()));
        for (size_t k = 0; k < vns.depths.size(); ++k) depths->m_data[k] = vns.depths[k];
        TomoVNS tomo(false, merge->path("VNS").child(kMade), kMade, merge->shot_table(), merge->station_table(), grid,
                     depths, "", false, RootPath());
        tomo.threeD_Get(Hdr::Slowness)->fill(0.5f);
        const bool vnsSaved = tomo.save();
        const RootPath folder = merge->path_DelayTime().child(kMade);
        const bool folderMade = VelmoraFileSystem::instance().dir_create(folder);
        Model_DT model(folder, kMade, merge->shot_table(), merge->station_table(), grid);
        model.branch_set(survey.line.branch());
        saved = aansSaved && vnsSaved && folderMade && model.save();
    });
    ASSERT_TRUE(saved);
    ProgramHome maker;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ASSERT_TRUE(fs.dir_remove(VelmoraAppData::root_path_of(maker.root())) &&
                fs.copy_recursive(VelmoraAppData::root_path_of(root), VelmoraAppData::root_path_of(maker.root()), true));
    ASSERT_TRUE(jobsRun(
        maker, kMerge,
        {
            {{"ClassName", "GeometrySort"}},
            {{"ClassName", "OffsetSort"}},
            {{"ClassName", "DxDySort"}},
            {{"ClassName", "CMPSort"}, {"lename", kMade}},
            {{"ClassName", "SWI_ModelCreation"}, {"le_name", kMade}},
            {{"ClassName", "CreateGeometryStacks"}, {"ModelName", kMade}, {"ModelType", "DelayTime"}, {"leName", kMade}},
            {{"ClassName", "PickExport_XYP_Job"}, {"pickName", kPick}, {"File", made.picks}},
        }));
    std::vector<std::string> names;
    fs.dir_list(VelmoraAppData::root_path_of(maker.root() + "/Merges/" + kMerge + "/OffsetSorts"), names);
    ASSERT_EQ(names.size(), 1u);
    made.offsetSort = names.front();
    names.clear();
    fs.dir_list(VelmoraAppData::root_path_of(maker.root() + "/Datasets/" + survey.line.dataset + "/DX_DY_Sorts"),
                names);
    // Kept in the binary dataset's folder, or as tables of the SQLite one.
    if (names.empty())
        for (const std::string& table :
             SqliteShared::instance().tables(VelmoraAppData::root_path_of(maker.root() + "/Datasets/" + survey.line.dataset + ".db")))
            if (table.rfind("DXDY_", 0) == 0 && table != "DXDY_INFO" && table != "DXDY_MAPS")
                names.push_back(table.substr(5));
    ASSERT_FALSE(names.empty());
    made.dxdySort = names.front();
    for (const char* folder : {"JobFiles", "JobDetails", "ErrorFiles", "IPC", "execution.data"}) {
        const RootPath path = VelmoraAppData::root_path_of(maker.root() + "/" + folder);
        if (fs.dir_exists(path)) ASSERT_TRUE(fs.dir_remove(path));
        else if (fs.file_exists(path)) fs.file_remove(path);
    }
    ASSERT_TRUE(fs.dir_remove(VelmoraAppData::root_path_of(root)) &&
                fs.copy_recursive(VelmoraAppData::root_path_of(maker.root()), VelmoraAppData::root_path_of(root), true));
}

// ---- damage -----------------------------------------------------------------------

// The work record of a class cut to the keys it declares (and those of every
// job: its class, merge and data root), so that the launcher refuses none it
// does not know; a class that declares none keeps them all.
std::shared_ptr<DataStore> declaredOnly(DataStore& record, const std::string& className)
{
    const JobOptions* declared = JobClassTable::instance().options(className);
    if (!declared) return std::make_shared<DataStore>(record);
    std::set<std::string> keys = {Hdr::ClassName, Hdr::Merge_Name, Hdr::VelmoraPath};
    for (const JobOption& option : declared->options()) keys.insert(option.key);
    auto kept = std::make_shared<DataStore>();
    for (const std::string& key : record.value_keys())
        if (keys.count(key)) kept->value_set(key, record.value_get(key, ""));
    for (const std::string& key : record.stringList_keys())
        if (keys.count(key)) kept->stringList_set(key, record.stringList_get(key));
    for (const std::string& key : record.tree_keys())
        if (keys.count(key)) kept->tree_set(key, record.tree_get(key));
    for (const std::string& key : record.buffer_keys())
        if (keys.count(key)) kept->buffer_set(key, record.buffer_get(key));
    return kept;
}

// folderStates of a data root, where a model's record counts by its bytes
// without the times of day of its last update (stamped to the minute at each
// save, "UpdateTime" and "LastExecution"/"LastUpdate"): two runs that saved
// the same model compare equal whenever they ran.
std::map<std::string, std::string> rootStates(const std::string& root)
{
    std::map<std::string, std::string> states = folderStates(root);
    for (auto& [name, state] : states) {
        if (baseName(name) != Hdr::DescriptionFile || state.rfind(" inode ") == std::string::npos) continue;
        bool ok = false;
        auto record = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(root + "/" + name), &ok);
        if (!ok || !record) continue;
        record->value_remove(Hdr::UpdateTime);
        if (record->tree_exists("LastExecution")) record->tree_get("LastExecution")->value_remove("LastUpdate");
        auto bytes = std::make_shared<Buffer>(1000);
        record->serialize(bytes);
        const QByteArray sum = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<int>(bytes->position())),
            QCryptographicHash::Sha256);
        state = "record " + sum.toHex().toStdString() + state.substr(state.find(" inode "));
    }
    return states;
}

// ---- runs -------------------------------------------------------------------------

// One run: a class on a copy of the template, whole (recording what it
// reads) or with one file damaged.
struct SweptRun : SweptChild {
    std::string className;
    bool whole = false;
    std::string file;  // relative to the data root
    Damage damage = Damage::Shorter;
    std::string damageName;

    std::map<std::string, std::string> before;
    std::map<std::string, std::string> outsideBefore;

    // What it ended with.
    std::string result;
    std::string summary;
    std::string lastComment;
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::string> after;
    std::map<std::string, std::string> outBytes;
};

std::string outFolder(const SweptRun& r) { return r.home->home() + "/out"; }

void prepare(SweptRun& r, const std::string& templateRoot, const Made& made)
{
    r.home = std::make_unique<ProgramHome>();
    const std::string root = r.home->root();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_remove(VelmoraAppData::root_path_of(root)) &&
                  fs.copy_recursive(VelmoraAppData::root_path_of(templateRoot), VelmoraAppData::root_path_of(root),
                                    true));
    if (!r.whole) damageApply(r.damage, root + "/" + r.file, r.home->home() + "/outside");
    const std::string out = outFolder(r);
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(out)));
    VELMORA_SETUP(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(out + "/survey.dict")));
    if (r.className.find("Import") != std::string::npos)
        VELMORA_SETUP(QFile::copy(QString::fromStdString(made.picks),
                                  QString::fromStdString(out + "/" + r.className + ".txt")));
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, r.className);
    record->value_set(Hdr::VelmoraPath, root);
    record->value_set(Hdr::Merge_Name, kMerge);
    workRecord(*record, r.className, out, made);
    classWorkRecord(*record, r.className, root);
    // The template's VNS and AANS models, and what a tomography makes of
    // them (named apart from them), in one iteration.
    record->value_set(Hdr::ModelName_VNS, kMade);
    record->value_set(Hdr::ModelName_AANS, kMade);
    if (r.className == "TomoVNSJob_CPU" || r.className == "AANS_Job_CPU") {
        record->value_set("leName", std::string(kMade) + "Result");
        record->value_set("leIterations", "6");
    }
    r.home->record_save(declaredOnly(*record, r.className));
    r.before = rootStates(root);
    r.outsideBefore = folderChecksums(r.home->home() + "/outside");
}

void start(SweptRun& r)
{
    r.process = std::make_unique<QProcess>();
    // The child's file layer records what it reads (whole runs only).
    if (r.whole) qputenv("VELMORA_READS_RECORD", QByteArray::fromStdString(r.home->home() + "/reads"));
    r.home->start(*r.process, {"SingleCPU"});
    qunsetenv("VELMORA_READS_RECORD");
    r.started = r.process->waitForStarted(10000);
    if (r.started) r.limit = std::make_unique<ChildWorkLimit>(*r.process, 120000);
}

void collect(SweptRun& r)
{
    r.output = r.process->readAll().toStdString();
    r.exitCode = r.process->exitStatus() == QProcess::NormalExit ? r.process->exitCode() : -2;
    const std::string summary = classSummaryIn(r.home->root(), r.className);
    if (!summary.empty()) {
        const std::vector<std::string> lines = linesOf(summary);
        std::vector<std::string> comments;
        if (job_summary_outcome(lines, r.result, comments) && !comments.empty()) r.lastComment = comments.back();
        r.summary = joined(lines);
    }
    r.after = rootStates(r.home->root());
    r.outBytes = folderChecksums(outFolder(r));
}

// Runs every run, `pool` at a time, each in a copy of the template.
void runAll(std::vector<SweptRun*>& runs, const std::string& templateRoot, const Made& made, size_t pool,
            const std::function<void(SweptRun&)>& ended)
{
    runPool<SweptRun>(
        runs, pool,
        [&](SweptRun& r) {
            prepare(r, templateRoot, made);
            start(r);
        },
        [&](SweptRun& r) {
            if (!r.started) return ended(r);
            collect(r);
            ended(r);
            r.process.reset();
            r.home.reset();
        });
}

// What a class did on the whole template: its outputs (the entries of the
// data root it changed or made, and the files it wrote outside), the names
// whose bytes differ between its two whole runs (left out of comparisons),
// and the files of the data root it read.
struct Baseline {
    std::string skipped;  // why its damage cases are not run
    std::map<std::string, std::string> changed;
    std::map<std::string, std::string> out;
    std::set<std::string> unsteady;
    std::vector<std::pair<std::string, int64_t>> read;  // with their sizes
};

// The entries of the data root a run changed or made, with their sums
// ("(gone)" for those it removed), without its own; inode and time left
// out, so that two runs that saved the same bytes compare equal.
std::map<std::string, std::string> changedEntries(const std::map<std::string, std::string>& before,
                                                  const std::map<std::string, std::string>& after)
{
    const auto sum = [](const std::string& state) { return state.substr(0, state.find(" inode ")); };
    std::map<std::string, std::string> changed;
    for (const std::string& name : changedFiles(before, after)) {
        if (runOwn(name)) continue;
        const auto found = after.find(name);
        changed[name] = found == after.end() ? std::string("(gone)") : sum(found->second);
    }
    return changed;
}

// The entries that changed outside the class's declared outputs.
std::vector<std::string> outsideDeclared(const SweptRun& r)
{
    const std::vector<std::string> declared = JobClassTable::instance().outputs(r.className).declared(kMerge);
    std::vector<std::string> names;
    for (const std::string& name : changedFiles(r.before, r.after)) {
        if (runOwn(name)) continue;
        if (std::any_of(declared.begin(), declared.end(), [&](const std::string& place) {
                return name.rfind(place, 0) == 0 || name + "/" == place;
            }))
            continue;
        names.push_back(name);
    }
    return names;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < 4; ++i) text += (i ? ", " : "") + names[i];
    return text + (names.size() > 4 ? ", ..." : "");
}

// What is wrong with a damaged run ("" when nothing is).
std::string verdict(const SweptRun& r, const Baseline& whole)
{
    if (!r.started) return "did not start";
    if (r.overLimit) return "hang: did not end within its limit (two minutes of CPU time, or idle a minute)";
    if (r.exitCode == -2) return "ended by a signal";
    if (r.summary.empty()) return "no summary";
    std::vector<std::string> problems;
    if (r.result == "Failed") {
        if (!namesFile(r.summary, r.file)) problems.push_back("\"Failed\" without naming the file");
    } else if (r.result == "Success") {
        std::map<std::string, std::string> changed = changedEntries(r.before, r.after);
        // What the whole run made of the file the case damaged is compared
        // with what this run made of it only when the class writes it.
        std::map<std::string, std::string> expected = whole.changed;
        for (auto* entries : {&changed, &expected}) {
            for (const std::string& name : whole.unsteady) entries->erase(name);
            for (auto it = entries->begin(); it != entries->end();)
                it = it->first == r.file || it->first.rfind(r.file + "/", 0) == 0 ? entries->erase(it) : std::next(it);
        }
        std::vector<std::string> differ;
        for (const auto& [name, sum] : expected) {
            const auto found = changed.find(name);
            if (found == changed.end() || found->second != sum) differ.push_back(name);
        }
        for (const auto& entry : changed)
            if (!expected.count(entry.first)) differ.push_back(entry.first);
        for (const auto& [name, sum] : whole.out)
            if (!whole.unsteady.count("out/" + name) && (!r.outBytes.count(name) || r.outBytes.at(name) != sum))
                differ.push_back("out/" + name);
        if (!differ.empty()) problems.push_back("\"Success\" with outputs unlike the whole run's: " + listed(differ));
    } else {
        problems.push_back("result " + shown(r.result));
    }
    if (r.exitCode >= 0 && (r.exitCode == 0) != (r.result == "Success"))
        problems.push_back("exit code " + std::to_string(r.exitCode) + " for " + shown(r.result));
    const std::vector<std::string> outside = outsideDeclared(r);
    if (!outside.empty()) problems.push_back("entries outside its declared outputs changed: " + listed(outside));
    if (!r.outsideBefore.empty() && folderChecksums(r.home ? r.home->home() + "/outside" : "") != r.outsideBefore)
        problems.push_back("the file linked out of the data root changed");
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    return text;
}

// The baseline of a class from its two whole runs.
Baseline baselineOf(const SweptRun& first, const SweptRun& second)
{
    Baseline b;
    for (const SweptRun* r : {&first, &second}) {
        if (!r->started || r->overLimit || r->result != "Success") {
            b.skipped = "on the whole template it ends " +
                        (r->overLimit ? std::string("past its limit") : shown(r->result.empty() ? "(no result)" : r->result)) +
                        (r->lastComment.empty() ? "" : ": " + shown(r->lastComment));
            return b;
        }
    }
    b.changed = changedEntries(first.before, first.after);
    const std::map<std::string, std::string> again = changedEntries(second.before, second.after);
    for (const auto& [name, sum] : b.changed)
        if (!again.count(name) || again.at(name) != sum) b.unsteady.insert(name);
    for (const auto& entry : again)
        if (!b.changed.count(entry.first)) b.unsteady.insert(entry.first);
    b.out = first.outBytes;
    for (const auto& [name, sum] : b.out)
        if (!second.outBytes.count(name) || second.outBytes.at(name) != sum) b.unsteady.insert("out/" + name);
    return b;
}

}  // namespace

class DamageSweepProgram : public testing::TestWithParam<int> {};

TEST_P(DamageSweepProgram, EveryFileAClassReadsDamagedEndsFailedNamingItOrLeavesItsResultAsItWas)
{
    const std::vector<std::string> classes = sweptClasses();
    ASSERT_GT(classes.size(), 40u);
    const bool all = qEnvironmentVariable("VELMORA_DAMAGE_SWEEP") == "all";
    const QStringList only = qEnvironmentVariable("VELMORA_DAMAGE_SWEEP_CLASSES").split(',', Qt::SkipEmptyParts);
    const QStringList onlyFiles = qEnvironmentVariable("VELMORA_DAMAGE_SWEEP_FILES").split(',', Qt::SkipEmptyParts);
    const auto fileSwept = [&](const std::string& name) {
        if (onlyFiles.isEmpty()) return true;
        for (const QString& text : onlyFiles)
            if (name.find(text.toStdString()) != std::string::npos) return true;
        return false;
    };

    QTemporaryDir shared;
    const std::string templateRoot = shared.path().toStdString() + "/VelmoraData";
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(templateRoot)));
    Made made;
    made.picks = shared.path().toStdString() + "/picks.xyp";
    templateBuild(templateRoot, made);
    ASSERT_FALSE(HasFatalFailure());
    const std::map<std::string, int64_t> sizes = folderSizes(templateRoot);
    // VELMORA_DAMAGE_SWEEP_TEMPLATE=<folder> keeps a copy of the template
    // data root there ("VelmoraData"), with the pick file an import reads
    // ("picks.xyp"), for runs by hand.
    const std::string keep = qEnvironmentVariable("VELMORA_DAMAGE_SWEEP_TEMPLATE").toStdString();
    if (!keep.empty() && GetParam() == 0) {
        ASSERT_TRUE(VelmoraFileSystem::instance().copy_recursive(
            VelmoraAppData::root_path_of(templateRoot), VelmoraAppData::root_path_of(keep + "/VelmoraData"), true));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(made.picks), QString::fromStdString(keep + "/picks.xyp")));
    }

    // Two whole runs of each class of the shard.
    std::vector<std::string> swept;
    for (size_t c = 0; c < classes.size(); ++c)
        if (static_cast<int>(c % kSweepShards) == GetParam() &&
            (only.isEmpty() || only.contains(QString::fromStdString(classes[c]))))
            swept.push_back(classes[c]);
    // The second runs of the classes follow the first ones, so that what a
    // job stamps with the time of day differs between them.
    std::vector<std::unique_ptr<SweptRun>> wholeRuns(2 * swept.size());
    std::vector<SweptRun*> firstRuns;
    std::vector<SweptRun*> secondRuns;
    for (size_t i = 0; i < wholeRuns.size(); ++i) {
        wholeRuns[i] = std::make_unique<SweptRun>();
        wholeRuns[i]->className = swept[i / 2];
        wholeRuns[i]->whole = true;
        (i % 2 == 0 ? firstRuns : secondRuns).push_back(wholeRuns[i].get());
    }
    // VELMORA_DAMAGE_SWEEP_POOL: how many runs at once.
    const int asked = qEnvironmentVariableIntValue("VELMORA_DAMAGE_SWEEP_POOL");
    const size_t pool = asked > 0 ? static_cast<size_t>(std::min(asked, 32)) : sweepPool();
    std::map<SweptRun*, std::vector<std::string>> readBy;
    const auto noteReads = [&](SweptRun& r) {
        std::vector<std::string> lines;
        if (r.home) VelmoraFileSystem::instance().text_read(
            VelmoraAppData::root_path_of(r.home->home() + "/reads"), lines, false);
        // The files of its own data root, by their names there.
        const std::string prefix = r.home ? r.home->root() + "/" : std::string("\n");
        for (const std::string& path : lines)
            if (path.rfind(prefix, 0) == 0) readBy[&r].push_back(path.substr(prefix.size()));
        if (!only.isEmpty())
            std::cout << "==== " << r.className << " whole: " << r.result << ", " << lines.size() << " paths read\n"
                      << r.output << std::endl;
    };
    runAll(firstRuns, templateRoot, made, pool, noteReads);
    QThread::sleep(1);
    runAll(secondRuns, templateRoot, made, pool, noteReads);

    std::map<std::string, Baseline> baselines;
    std::vector<std::unique_ptr<SweptRun>> damaged;
    std::vector<std::string> failures;
    for (size_t i = 0; i < swept.size(); ++i) {
        SweptRun& first = *wholeRuns[2 * i];
        SweptRun& second = *wholeRuns[2 * i + 1];
        Baseline b = baselineOf(first, second);
        // What differs between its two whole runs (a time of day written
        // into it, say) is compared in no damaged run: printed, to be seen.
        if (!b.unsteady.empty())
            std::cout << "sweep | " << swept[i] << " | - | - | note: not compared, unlike in its two whole runs: "
                      << listed({b.unsteady.begin(), b.unsteady.end()}) << std::endl;
        // The files of the template the run read (plain files only).
        std::set<std::string> read;
        for (const std::string& name : readBy[&first])
            if (!runOwn(name) && sizes.count(name)) read.insert(name);
        for (const std::string& name : read) b.read.emplace_back(name, sizes.at(name));
        if (b.skipped.empty() && b.read.empty()) b.skipped = "it read no stored file of the template";
        // Work on the whole template changes what its class declares, and
        // nothing else.
        const std::vector<std::string> outside = outsideDeclared(first);
        if (b.skipped.empty() && !outside.empty()) {
            const std::string row = swept[i] + " | - | whole | FAIL: entries outside its declared outputs changed: " +
                                    listed(outside);
            std::cout << "sweep | " << row << std::endl;
            failures.push_back(row);
        }
        if (!b.skipped.empty()) {
            std::cout << "sweep | " << swept[i] << " | - | - | skipped: " << b.skipped << std::endl;
            baselines[swept[i]] = b;
            continue;
        }
        std::vector<std::unique_ptr<SweptRun>> cases;
        for (const auto& [name, size] : b.read)
            for (const auto& [damage, damageName] : kFileDamages) {
                if (!damageApplies(damage, size) || !fileSwept(name)) continue;
                cases.push_back(std::make_unique<SweptRun>());
                SweptRun& r = *cases.back();
                r.className = swept[i];
                r.file = name;
                r.damage = damage;
                r.damageName = damageName;
            }
        // The folders those files lie in, from a merge's or a dataset's own
        // folder down, each in turn linked out of the data root.
        std::set<std::string> folders;
        for (const auto& entry : b.read) {
            const std::string& name = entry.first;
            const size_t top = name.find('/');
            if (top == std::string::npos) continue;
            for (size_t slash = name.find('/', top + 1); slash != std::string::npos; slash = name.find('/', slash + 1))
                folders.insert(name.substr(0, slash));
        }
        for (const std::string& folder : folders) {
            if (!fileSwept(folder)) continue;
            cases.push_back(std::make_unique<SweptRun>());
            SweptRun& r = *cases.back();
            r.className = swept[i];
            r.file = folder;
            r.damage = Damage::LinkedOut;
            r.damageName = kFolderLinkedOut;
        }
        if (!all) {
            // A fixed sample: the class's cases shuffled by the seed, the
            // first few kept.
            std::mt19937 random(kSampleSeed ^ textHash(swept[i]));
            for (size_t k = cases.size(); k > 1; --k) std::swap(cases[k - 1], cases[random() % k]);
            if (cases.size() > static_cast<size_t>(kSamplePerClass)) cases.resize(kSamplePerClass);
        }
        baselines[swept[i]] = b;
        for (auto& c : cases) damaged.push_back(std::move(c));
    }

    // The classes' cases in turn, so that a sweep cut short has reached
    // every class.
    std::vector<SweptRun*> damagedOrder;
    std::map<std::string, std::vector<SweptRun*>> byClass;
    for (auto& r : damaged) byClass[r->className].push_back(r.get());
    for (size_t k = 0; damagedOrder.size() < damaged.size(); ++k)
        for (const std::string& className : swept)
            if (byClass.count(className) && k < byClass[className].size())
                damagedOrder.push_back(byClass[className][k]);
    // Every stored file a class read is a part of a kind the program
    // declares: its readers open it through the declaration, which checks it
    // whole. A file no kind declares is read past every such check, and is a
    // failure of the class that read it.
    size_t readCount = 0;
    for (const std::string& className : swept) {
        const auto found = baselines.find(className);
        if (found == baselines.end()) continue;
        for (const auto& entry : found->second.read) {
            ++readCount;
            if (!declaredKindOf(entry.first).empty()) continue;
            const std::string row = className + " | " + entry.first + " | whole | FAIL: it read a stored file that no " +
                                    "stored kind declares";
            std::cout << "sweep | " << row << std::endl;
            failures.push_back(row);
        }
    }
    std::cout << "Damage sweep: " << readCount << " stored files read by the classes" << std::endl;

    runAll(damagedOrder, templateRoot, made, pool, [&](SweptRun& r) {
        const std::string wrong = verdict(r, baselines.at(r.className));
        const std::string kind = declaredKindOf(r.file);
        const std::string outcome =
            (wrong.empty() ? (r.result == "Success" ? "ok: Success, outputs as whole" : "ok: Failed naming it")
                           : "FAIL: " + wrong + (r.lastComment.empty() ? "" : "  [said " + shown(r.lastComment) + "]")) +
            " (" + (r.damageName == kFolderLinkedOut ? "a folder of stored files"
                    : kind.empty()                   ? "declared by no kind"
                                                     : kind) +
            ")";
        const std::string row = r.className + " | " + r.file + " | " + r.damageName + " | " + outcome;
        // Each row as its run ends ("sweep | " before it, for the script).
        std::cout << "sweep | " << row << std::endl;
        if (!wrong.empty()) failures.push_back(row);
        if (!wrong.empty() && !only.isEmpty()) std::cout << "==== " << row << "\n" << r.output << std::endl;
        // The whole sweep keeps many runs: what was checked goes.
        r.before.clear();
        r.after.clear();
        r.outBytes.clear();
        r.output.clear();
        r.summary.clear();
    });
    std::cout << "Damage sweep: " << damaged.size() << " damaged runs, " << failures.size() << " failed" << std::endl;
    for (const std::string& row : failures) ADD_FAILURE() << row;
}

INSTANTIATE_TEST_SUITE_P(Shards, DamageSweepProgram, testing::Range(0, kSweepShards));
