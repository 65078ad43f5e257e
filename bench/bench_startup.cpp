// Start-to-exit time of a batch-job process, `velmora SingleCPU` running the
// no-op job (data root, messages, job files included), against a bare Qt
// program that makes its core application and exits. Both are started as
// child processes and waited for. A third program, the bare one linked with
// libtorch, shows how much of the start is the loading and static set-up of
// libtorch and its libraries; the program loads them only with its network
// module, which the fourth run opens (the training job "TorchTraining_FC",
// made by the module, does nothing). Prints the ratios after the table.
#include "bench/ratioreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A home whose data root holds the execution record of one job class;
// messages stay on loopback.
struct JobHome {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit JobHome(const std::string& className)
    {
        const std::string root = home.path().toStdString() + "/VelmoraData";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root)));
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", className);
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::root_path_of(root + "/execution.data"), record));
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("VELMORA_IPC_ADDRESS", "127.255.255.255");
    }
};

JobHome& jobHome(const std::string& className = "Job_Test_NoOp")
{
    static std::map<std::string, std::unique_ptr<JobHome>> homes;
    std::unique_ptr<JobHome>& home = homes[className];
    if (!home) home = std::make_unique<JobHome>(className);
    return *home;
}

void runChild(benchmark::State& state, const QString& program, const QStringList& arguments,
              const std::string& className = "Job_Test_NoOp")
{
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(jobHome(className).env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForStarted(10000) || !process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("the child did not run to a normal end");
            break;
        }
    }
}

void bmVelmoraSingleCPU(benchmark::State& state) { runChild(state, VELMORA_EXECUTABLE, {"SingleCPU"}); }
void bmVelmoraNetworkJob(benchmark::State& state)
{
    runChild(state, VELMORA_EXECUTABLE, {"SingleCPU"}, "TorchTraining_FC");
}
void bmBareQt(benchmark::State& state) { runChild(state, BARE_QT_EXECUTABLE, {}); }
void bmBareQtTorch(benchmark::State& state) { runChild(state, BARE_QT_TORCH_EXECUTABLE, {}); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("bare Qt program", bmBareQt)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("bare Qt program with libtorch", bmBareQtTorch)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("velmora SingleCPU no-op job", bmVelmoraSingleCPU)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("velmora SingleCPU network job", bmVelmoraNetworkJob)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return runWithRatios(argc, argv,
                         {
                             {"velmora SingleCPU vs bare Qt", "velmora SingleCPU no-op job/real_time",
                              "bare Qt program/real_time"},
                             {"velmora SingleCPU vs bare Qt with libtorch", "velmora SingleCPU no-op job/real_time",
                              "bare Qt program with libtorch/real_time"},
                             {"velmora network job vs bare Qt with libtorch", "velmora SingleCPU network job/real_time",
                              "bare Qt program with libtorch/real_time"},
                             {"bare Qt with libtorch vs bare Qt", "bare Qt program with libtorch/real_time",
                              "bare Qt program/real_time"},
                         },
                         "Ratios of start-to-exit times:");
}
