#pragma once

// What the sweeps of every job class share: the template merge's names, what
// the program's own jobs made of it, the record that leads a class into its
// work on it, and the entries that any run writes.

#include "app/jobclasses.h"
#include "app/torchmodule.h"
#include "data/Job/jobclasstable.h"
#include "tests/app/programhome.h"
#include "tests/tools/testsupport.h"

#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The merge every case works on, the pick column of the template merge,
// and the name of what a job makes.
constexpr const char* kMerge = "Line1";
constexpr const char* kPick = "Pick_User";
constexpr const char* kMade = "Sweep";

// What the program's own jobs made of the template merge before the sweep:
// its offset and DX/DY sorts (the CMP sort, the SWI model and the
// delay-time model, whose refractor takes every offset, are named `kMade`),
// and a pick file exported from it (outside the data root).
struct Made {
    std::string offsetSort;
    std::string dxdySort;
    std::string picks;
};

// The keys of a record that leads the jobs into their work on the template
// merge: its pick column, sorts and model, outputs in `out` (outside the
// data root), a SEG-Y dictionary there, names for what a job makes, a
// flow's stream and a change of the trace tables.
inline void workRecord(DataStore& record, const std::string& className, const std::string& out, const Made& made)
{
    for (const char* key : {Hdr::Pick, Hdr::Pick_Name, "pickName", "cmb", Hdr::Pick_From})
        record.value_set(key, kPick);
    record.value_set("File", out + "/" + className + ".txt");
    record.value_set("Delimit", "Comma");
    record.value_set("file", out + "/" + className + ".gli");
    record.value_set("path", out + "/" + className + "_binary");
    record.value_set("fsout", out + "/" + className + ".sgy");
    record.value_set("fsdict", out + "/survey.dict");
    record.value_set("outpath", out);
    for (const char* key : {"le_name", "lename", "leName", "ProfileCollectionName", "sort", Hdr::ModelName_SWI,
                            Hdr::ModelName_DelayTime, "ModelName"})
        record.value_set(key, kMade);
    record.value_set("ModelType", "DelayTime");
    record.value_set("BinType", "2D");
    record.value_set("BinName", made.offsetSort);
    record.value_set(Hdr::DX_DY_Name, made.dxdySort);
    record.value_set("cmb_shot_col", "PointNumber");
    record.value_set("cmb_station_col", "PointNumber");
    // A flow's stream: one item that sets every pick.
    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", std::string("update trace set ") + kPick + " = 77");
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_TraceSQL", sql}});
    record.buffer_set(Hdr::Stream, stream);
    // A change of the trace tables: the picks shifted by 5 ms.
    auto shift = std::make_shared<DataStore>();
    shift->value_set(Hdr::Pick_From, kPick);
    shift->value_set(Hdr::Pick_To, kPick);
    shift->value_set("le_shift", "5");
    record.tree_set("PickShift", shift);
}

// A class's own keys of the work record, where its keys mean other things
// than the others' ("Merges" lists sources, "Merge_Name" the merge made).
inline void classWorkRecord(DataStore& record, const std::string& className, const std::string& root)
{
    if (className == "ProjectMergeJob_Merges") {
        record.value_set(Hdr::Merge_Name, kMade);
        record.stringList_set("Merges", {std::string(kMerge) + "," + root});
    }
    if (className == "TorchTraining")
        record.stringList_set("Merges", {root + ", " + kMerge + ", " + kPick + ", 0, 5000"});
}

// Entries the program writes in any run: its job files and details, its error
// reports and messages folders, the data root's scratch folder, and the run
// log in the Flows folder of a merge that existed.
inline bool writtenByEveryRun(const std::string& name, const std::map<std::string, std::string>& before)
{
    // The scratch area's folder stays; what a job puts in it does not.
    if (name == "ScratchDisk/") return true;
    for (const char* folder : {"JobFiles/", "JobDetails/", "ErrorFiles/", "IPC/"})
        if (name.rfind(folder, 0) == 0) return true;
    if (name.rfind("Merges/", 0) == 0) {
        const size_t slash = name.find('/', 7);
        if (slash != std::string::npos && before.count(name.substr(0, slash + 1)) &&
            name.compare(slash + 1, 6, "Flows/") == 0)
            return true;
    }
    return false;
}

// A sweep runs its classes in shards (every kSweepShards-th class of the
// table), one test each, so that the shards run side by side.
constexpr int kSweepShards = 4;

// The program's job classes: its own and the network module's stand-ins
// (registering opens nothing).
inline std::vector<std::string> sweptClasses()
{
    jobClasses_register();
    TorchModule::standIns_register(VELMORA_TORCH_MODULE_PATH);
    return JobClassTable::instance().classNames();
}

// What a sweep keeps of a child run while it runs: its home (a data root of
// its own), its process and the work limit it is held to.
struct SweptChild {
    std::unique_ptr<ProgramHome> home;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<ChildWorkLimit> limit;
    bool started = false;
    // Killed when past its limit.
    bool overLimit = false;
};

// How many runs go at once: half the cores, from 2 to 8.
inline size_t sweepPool() { return static_cast<size_t>(std::clamp(QThread::idealThreadCount() / 2, 2, 8)); }

// Runs every run (a SweptChild), `pool` at a time: `begin` prepares and
// starts one, `ended` takes each as it ends (also one that did not start),
// `heard` is called while the runs go (to read their messages). A run past
// its limit is killed.
template <class Run>
void runPool(const std::vector<Run*>& runs, size_t pool, const std::function<void(Run&)>& begin,
             const std::function<void(Run&)>& ended, const std::function<void()>& heard = {})
{
    std::vector<Run*> running;
    size_t next = 0;
    while (next < runs.size() || !running.empty()) {
        while (running.size() < pool && next < runs.size()) {
            Run& r = *runs[next++];
            begin(r);
            if (r.started) running.push_back(&r);
            else ended(r);
        }
        QCoreApplication::processEvents();
        if (heard) heard();
        for (auto it = running.begin(); it != running.end();) {
            Run& r = **it;
            r.process->waitForFinished(5);
            if (r.process->state() != QProcess::NotRunning && r.limit->reached()) {
                r.overLimit = true;
                r.process->kill();
                r.process->waitForFinished(10000);
            }
            if (r.process->state() != QProcess::NotRunning) {
                ++it;
                continue;
            }
            ended(r);
            it = running.erase(it);
        }
    }
}

// The summary file of a run of the class: the one of its class in the data
// root's job files; empty when there is none.
inline std::string classSummaryIn(const std::string& root, const std::string& className)
{
    QDirIterator it(QString::fromStdString(root + "/JobFiles"), {QString::fromStdString(className + "_*.txt")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

inline std::string shown(const std::string& text)
{
    std::string one = text.substr(0, 160);
    std::replace(one.begin(), one.end(), '\n', ' ');
    return "\"" + one + "\"";
}

}  // namespace Tarnwick::Test
