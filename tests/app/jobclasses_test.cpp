// The program's job class table: every class name builds its own job.
#include "app/jobclasses.h"

#include "data/Job/dxdyflow.h"
#include "data/Job/executeflow.h"
#include "data/Job/executeflow_cardovane.h"
#include "data/Job/executeflow_shot.h"
#include "data/Job/flow_qc.h"
#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/Shared/datastore.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Tarnwick;

namespace {

// The classes of the batch jobs, as the windows name them.
const std::vector<std::string> kFlows = {"ExecuteFlow", "Flow_QC", "DxDyFlow", "ExecuteFlow_Cardovane",
                                         "ExecuteFlow_Shot"};
// These names build real jobs, but launching one ends as "Failed" with the comment that there is
// nothing to do.
const std::vector<std::string> kRealWithoutWork = {"AANS_Job_SyntheticPick", "CheckFileSystem",
                                                   "ImportOtherProjectAsciiLimit"};
// Names that are only built here, never launched. A name added to any of the three lists also
// changes the total of 49 checked below.
const std::vector<std::string> kOthers = {"AANS_Job_CPU", "TomoVNSJob_CPU", "DelayTimeJob_BigData", "DelayTimeJob_Grid", "GeometrySort", "CMPSort",
                                          "DxDySort", "OffsetSort", "ResidualStatics_Segy", "SegyImportHDF5",
                                          "BinaryImportJob", "ExportSegy", "GenerateProfileStacks",
                                          "GenerateProfileUsingGrid", "GenerateProfileUsingLines", "VolumeStacker",
                                          "SWI_ModelCreation", "SWI_BatchPicker", "SWI_InversionBatch",
                                          "CreateGeometryStacks", "CreateShotStationStack",
                                          "BinaryPickFormatExport_Job", "TraceTableModJob", "TraceTableModification",
                                          "ExportSegyHeaders", "ExportCmpToSegy",
                                          "Gli3DExport_Job", "PickExport_XYP_Job", "PickExport_LinePointPick_Job",
                                          "PickImport_XYP_Job", "PickImport_LinePointPick_Job", "PVO_Job",
                                          "PVO_Gridded_Job", "SyntheticExport", "SyntheticExport_2D",
                                          "SyntheticReflectors", "GliImportJob", "CardovaneDirectImport_Seismic",
                                          "CardovaneDirectImport_Picks", "ProjectMergeJob_Merges",
                                          "GravityInversion_GaussSeidel"};

// Builds a job by name with its printed output swallowed; an unknown name gives an empty pointer.
// GoogleTest allows one stdout capture at a time, so this one is closed before returning and
// callers start their own only afterwards.
std::unique_ptr<Job_Base> built(const std::string& name)
{
    testing::internal::CaptureStdout();
    auto job = JobClassTable::instance().create(name);
    testing::internal::GetCapturedStdout();
    return job;
}

}  // namespace

TEST(JobClasses, EveryClassNameBuildsAJobOfItsOwnAndNothingElseMatches)
{
    jobClasses_register();
    // The second call is deliberate: filling the table again must not add any name twice.
    jobClasses_register();
    std::vector<std::string> all;
    for (const auto* list : {&kFlows, &kRealWithoutWork, &kOthers})
        all.insert(all.end(), list->begin(), list->end());
    const std::vector<std::string> held = JobClassTable::instance().classNames();
    const std::set<std::string> heldSet(held.begin(), held.end());
    // The set drops repeats, so equal sizes mean that the table listed no name twice.
    EXPECT_EQ(heldSet.size(), held.size()) << "each name once, however often the table is filled";
    std::set<std::string> types;
    for (const std::string& name : all) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(heldSet.count(name));
        auto job = built(name);
        // Stops the test here, as the next lines dereference the job.
        ASSERT_TRUE(job);
        EXPECT_FALSE(job->title().empty());
        // typeid of the dereferenced pointer gives the class actually built, not Job_Base.
        types.insert(typeid(*job).name());
    }
    // 5 flows, 3 without work and 41 others.
    EXPECT_EQ(all.size(), 49u);
    // If two names built the same class, the set would hold 48 types against 49 names.
    EXPECT_EQ(types.size(), all.size()) << "no two names build the same class";
    // Not in the three lists, so it isn't part of the 49; the table may hold more names than they
    // do.
    EXPECT_TRUE(heldSet.count("Job_Test_NoOp")) << "the machine check stays";

    // Names match exactly: a trailing blank, lower case or an empty name finds nothing, and
    // neither do two names that the table doesn't hold.
    for (const char* name : {"CMPSort ", "cmpsort", "CMPResidualStatics", "CreateStack", ""})
        EXPECT_FALSE(built(name)) << "\"" << name << "\"";
    // The temporary pointer lives until the end of this statement, long enough for the cast to be
    // tested.
    EXPECT_TRUE(dynamic_cast<ExecuteFlow_Shot*>(built("ExecuteFlow_Shot").get()));
}

TEST(JobClasses, NoWorkJobsSayThereIsNothingToDoAndFlowsNeedAMerge)
{
    // Repeated here so that this test also works when it is run alone.
    jobClasses_register();
    for (const std::string& name : kRealWithoutWork) {
        SCOPED_TRACE(name);
        auto job = built(name);
        testing::internal::CaptureStdout();
        // The record is empty; the outcome is read from the job object after launch returns.
        job->launch(std::make_shared<DataStore>());
        testing::internal::GetCapturedStdout();
        // Having nothing to do counts as a failure, so such a job can't be taken for one that did
        // its work.
        EXPECT_EQ(job->info_get("Result"), "Failed");
        EXPECT_EQ(job->comments(), std::vector<std::string>{"nothing to do: this job does no work"});
    }
    // The flows without a merge to work on.
    for (const std::string& name : kFlows) {
        SCOPED_TRACE(name);
        auto job = built(name);
        testing::internal::CaptureStdout();
        job->launch(std::make_shared<DataStore>());
        testing::internal::GetCapturedStdout();
        // Only the result is compared for the flows, not their reasons.
        EXPECT_EQ(job->info_get("Result"), "Failed");
    }
}

// Every source of the jobs that opens a merge checks the parts the job reads
// before it works on them (`flow_merge_parts_usable`, which `mergejob_open`
// makes, or `Program_Merge::parts_damaged` itself); the job sweep sees the
// classes that its records lead into their work, this sees the rest.
TEST(JobClasses, EveryJobThatOpensAMergeChecksThePartsItReads)
{
    // A merge object made on the heap or on the stack.
    const std::regex opens(R"(Program_Merge>\(|Program_Merge \w+\()");
    // Each entry ends with the opening bracket, so a longer name that merely starts the same way
    // doesn't count. One of the three anywhere in a source is enough for that source.
    const std::vector<std::string> checks = {"flow_merge_parts_usable(", "mergejob_open(", "parts_damaged("};
    std::vector<std::string> unchecked;
    int opening = 0;
    for (const char* folder : {"data/Job", "data/PyTorch", "data/Gravity"}) {
        QDirIterator it(QString(VELMORA_SOURCE_DIR "/") + folder, {"*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A source that can't be read must stop the test, or it would pass as one that opens
            // no merge.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const std::string text = file.readAll().toStdString();
            // sizeof counts the closing zero of the literal, which here makes up for the slash
            // after the folder: for "/src" it is 5, so "/src/data/Job/a.cpp" becomes
            // "data/Job/a.cpp".
            const std::string name = path.mid(static_cast<int>(sizeof(VELMORA_SOURCE_DIR))).toStdString();
            // Both `make_shared<Program_Merge>(` and `Program_Merge merge(` match. A source that
            // merely takes a merge by reference doesn't, and is skipped.
            if (!std::regex_search(text, opens)) continue;
            ++opening;
            const bool checked = std::any_of(checks.begin(), checks.end(), [&](const std::string& call) {
                return text.find(call) != std::string::npos;
            });
            if (!checked) unchecked.push_back(name);
        }
    }
    // Keeps the check below from passing on nothing: with a wrong source folder or a pattern that
    // no longer fits, `unchecked` would be empty too. At least 21 sources must match.
    EXPECT_GT(opening, 20);
    // Compared with an empty list rather than by size, so a failure prints the names of the
    // sources concerned.
    EXPECT_EQ(unchecked, std::vector<std::string>());
}
