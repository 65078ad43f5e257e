// The network module as the program opens it: stand-ins registered at start,
// the module opened by the first of them used, a module that cannot be
// opened, and network jobs and flows run by the program.
#include "app/torchmodule.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/PyTorch/torchmoduleentries.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/PyTorch/training_testing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Whether a file whose name holds `part` is mapped into this process.
bool mapped(const std::string& part)
{
    // Linux lists the mapped files here, one mapping a line with its path at the end, so part of a
    // file name is enough. If the list cannot be opened, the loop does not run and the answer is
    // false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

bool hasName(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// Depends on the state of the whole process: it has to see the time before libtorch is mapped, so
// no test that opens the module may run earlier in the same process. The steps build on each
// other: register, look at the names, then create the first item.
TEST(TorchModule, StandInsOpenTheModuleOnFirstUseAndGiveTheRealClasses)
{
    // This test program links neither libtorch nor the networks.
    ASSERT_FALSE(mapped("libtorch_cpu")) << "another test opened the module first";
    TorchModule::standIns_register(VELMORA_TORCH_MODULE_PATH);
    ASSERT_TRUE(TorchModule::program());
    EXPECT_EQ(TorchModule::program()->path(), VELMORA_TORCH_MODULE_PATH);
    // The names have to be known while the module is still closed, so that lists of items and jobs
    // can be filled without loading libtorch.
    for (const char* name : {"Stream_TorchSegmentationPicker", "Stream_TorchGatherFilter"})
        EXPECT_TRUE(hasName(StreamItemSequence::factoryNames(), name)) << name;
    for (const char* name : {"TorchTraining", "TorchTraining_FC"})
        EXPECT_TRUE(JobClassTable::instance().contains(name)) << name;
    EXPECT_TRUE(TorchServices::installed());
    EXPECT_FALSE(mapped("libtorch_cpu")) << "registering opens nothing";
    EXPECT_FALSE(mapped("libvelmora_torch_module"));

    // Compared at the end, so that an error reported on the way fails the test even if every
    // object was made.
    const int64_t reports = ErrorReporter::instance().errorCount();
    // This first creation opens the module: libtorch was not mapped just above and is mapped just
    // below.
    auto picker = StreamItemSequence::makeItem("Stream_TorchSegmentationPicker", std::make_shared<StreamSharedData>(),
                                               std::make_shared<DataStore>());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->description(), "Oxlark - segmentation picker");
    EXPECT_TRUE(mapped("libtorch_cpu"));
    EXPECT_TRUE(mapped("libvelmora_torch_module"));
    const TorchModuleEntries* entries = TorchModule::program()->entries();
    ASSERT_TRUE(entries);
    // The second call has to give the same pointer, not a newly loaded table.
    EXPECT_EQ(TorchModule::program()->entries(), entries) << "opened once";

    auto filter = StreamItemSequence::makeItem("Stream_TorchGatherFilter", std::make_shared<StreamSharedData>(),
                                               std::make_shared<DataStore>());
    ASSERT_TRUE(filter);
    // Different descriptions show that each name leads to a class of its own.
    EXPECT_NE(filter->description(), picker->description());
    auto training = JobClassTable::instance().create("TorchTraining");
    ASSERT_TRUE(training);
    EXPECT_EQ(training->title(), "Deep learning");
    // The text looked for is printed while the job is created, so the capture has to start before
    // create() and is ended by GetCapturedStdout().
    testing::internal::CaptureStdout();
    auto fc = JobClassTable::instance().create("TorchTraining_FC");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("TorchTraining_FC 2"), std::string::npos);
    EXPECT_TRUE(fc);
    // The module's objects use this program's engine: the data root of its
    // stop file is this process's.
    EXPECT_EQ(TorchServices::stop_file_path().text(),
              VelmoraAppData::instance().velmoraPath().text() + "/stop_deep_learning_job.txt");
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports);
}

// Builds TorchModule objects directly instead of using the registered one, so each path starts
// with a module that has not been tried. The cases fail at different stages: no file, a file that
// is no library, and a library without the entry function.
TEST(TorchModule, AModuleThatCannotBeOpenedIsReportedOnceWithItsReason)
{
    QTemporaryDir dir;
    const std::string garbage = dir.path().toStdString() + "/libgarbage.so";
    {
        std::ofstream out(garbage);
        out << "not a library\n";
    }
    const struct {
        // `reason` only has to occur somewhere in the reported line, next to the path.
        std::string path, reason;
    } cases[] = {
        {dir.path().toStdString() + "/libvelmora_torch_module.so", "No such file"},
        {garbage, "could not be opened"},
        // A library that opens but is no network module.
        {SQLITE_LIBRARY_PATH, "has no entry velmora_torch_module_entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TorchModule module(c.path);
        const int64_t before = ErrorReporter::instance().errorCount();
        EXPECT_EQ(module.entries(), nullptr);
        // The repeated call is the point: the first reports the failure, the second has to give
        // null again without another report.
        EXPECT_EQ(module.entries(), nullptr);
        ASSERT_EQ(ErrorReporter::instance().errorCount(), before + 1) << "one report, however often asked";
        // The count was asserted first, so the last recorded line is this module's report and not
        // an older one.
        const std::string line = ErrorReporter::instance().recordedLines().back();
        EXPECT_NE(line.find(c.path), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
}

// The program looks for the module in the folder of its own executable, so a copy started from an
// otherwise empty folder finds none.
TEST(TorchModuleProgram, WithoutItsModuleTheProgramFailsNetworkWorkCleanly)
{
    // A copy of the program in a folder without the module.
    QTemporaryDir dir;
    const QString program = dir.path() + "/velmora";
    ASSERT_TRUE(QFile::copy(VELMORA_EXECUTABLE, program));
    // The copy needs the execute permission of the original, or it could not be started.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(VELMORA_EXECUTABLE)));
    const std::string modulePath = dir.path().toStdString() + "/libvelmora_torch_module.so";

    ProgramHome home;
    auto record = std::make_shared<DataStore>();
    record->value_set(JobInfo::ClassName, "TorchTraining");
    const JobRun run = runJob(home, record, program);
    // Exit code 1 together with the result "Failed" shows a job that ended in an orderly way and
    // said so, not a crash.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.result, "Failed") << run.output;
    EXPECT_NE(run.output.find("The network module " + modulePath + " could not be opened: Cannot load library"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("No such file"), std::string::npos) << run.output;

    // A flow with a network item: the module is reported once, the item is
    // skipped and the flow fails.
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", SyntheticLine()));
    // Both items need the same module, so a program that reported at each attempt would report
    // twice.
    const auto flowRecord = shotFlowRecord(home.root(), "Line1",
                                           {{"Stream_TorchSegmentationPicker", std::make_shared<DataStore>()},
                                            {"Stream_TorchGatherFilter", std::make_shared<DataStore>()}});
    const JobRun flow = runJob(home, flowRecord, program);
    EXPECT_EQ(flow.exitCode, 1) << flow.output;
    EXPECT_EQ(flow.result, "Failed") << flow.output;
    const std::string reported = "The network module " + modulePath + " could not be opened: Cannot load library";
    const size_t first = flow.output.find(reported);
    ASSERT_NE(first, std::string::npos) << flow.output;
    // The search goes on one character after the first hit: with the text found at 40 it starts at
    // 41, so it can find only a further report.
    EXPECT_EQ(flow.output.find(reported, first + 1), std::string::npos) << "reported once";
    // The second item gets no module report of its own but still has to be named in the output.
    EXPECT_NE(flow.output.find("Stream_TorchGatherFilter"), std::string::npos) << flow.output;

    // Jobs without networks run as before.
    record->value_set(JobInfo::ClassName, "Job_Test_NoOp");
    const JobRun noop = runJob(home, record, program);
    EXPECT_EQ(noop.exitCode, 0) << noop.output;
    // The output has no word of the module, although it is still absent.
    EXPECT_EQ(noop.output.find("network module"), std::string::npos) << noop.output;
}

// Two child runs share one home: the training writes the network below the data root, and the flow
// loads it from there by name. The order therefore matters, and a failed training ends the test
// before the flow.
TEST(TorchModuleProgram, TheProgramTrainsANetworkAndPicksAFlowWithIt)
{
    ProgramHome home;
    SyntheticMerge synth(10, 16, nullptr, home.root());
    const JobRun trained = runJob(home, trainingOptions({synth.entry()}, home.root(), "N"));
    ASSERT_EQ(trained.exitCode, 0) << trained.output;
    EXPECT_EQ(trained.result, "Success") << trained.output;
    ASSERT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(home.root() + "/Torch/Unet_Segmentation_3x3/N.pt")))
        << trained.output;

    // A shot flow whose one item is the segmentation picker with that network.
    SyntheticLine line;
    // This is also the number of traces expected in a shot's gather at the end.
    line.stations = 12;
    line.shots = 2;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    auto picker = std::make_shared<DataStore>();
    // Data root and file name together lead the picker to the N.pt checked above.
    picker->value_set("m_combo_velmora_data", home.root());
    picker->value_set("m_combo_model_name", "N.pt");
    const JobRun flow = runJob(home, shotFlowRecord(home.root(), "Line1", {{"Stream_TorchSegmentationPicker", picker}}));
    ASSERT_EQ(flow.exitCode, 0) << flow.output;
    EXPECT_EQ(flow.result, "Success") << flow.output;
    // A flow's output names the items it passes over, so this rules out that the picker was left
    // out.
    EXPECT_EQ(flow.output.find("skipped item"), std::string::npos) << flow.output;

    // Opened in this process after the child has ended, so what is found comes from the merge on
    // disk.
    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    ASSERT_TRUE(merge.valid());
    auto g = std::make_shared<Gather>();
    std::vector<std::string> names;
    // Takes the first shot of the table as a sample; the pick header on its traces is the picker's
    // result.
    merge.gather(g, tableIDs(*merge.shot_table()).front(), Hdr::Shot, true, names, true);
    EXPECT_EQ(g->traceCount(), line.stations);
    EXPECT_TRUE(g->headerExists(Hdr::Trace, "Pick_AmplitudeOnset"));
}
