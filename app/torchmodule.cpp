#include "app/torchmodule.h"

#include "data/Gather/stream.h"
#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/torchtrainingoptions.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/PyTorch/stream_torchgatherfilter.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torchmoduleentries.h"
#include "data/PyTorch/torchtraining.h"
#include "data/Shared/errorreporter.h"

#include <QCoreApplication>
#include <QLibrary>

#include <atomic>
#include <iostream>
#include <memory>
#include <utility>

namespace Tarnwick {

namespace {

const char* kSource = "app/torchmodule";

std::atomic<TorchModule*> g_program{nullptr};

// Null both before registration and after a failed open; callers treat the two alike. The first
// call may block while the library loads.
const TorchModuleEntries* programEntries()
{
    TorchModule* module = g_program.load();
    return module ? module->entries() : nullptr;
}

std::string programModulePath()
{
    TorchModule* module = g_program.load();
    return module ? module->path() : std::string();
}

// The job a training job's name makes when the module cannot be opened: it
// fails at once and says why.
class TorchModuleMissing : public Job_Base {
public:
    void run() override
    {
        result_failed("The network module " + programModulePath() + " could not be opened: no network job can run");
    }
    std::string title() override { return "Deep learning (network module missing)"; }
};

std::shared_ptr<StreamItem> standIn_segmentationPicker(const std::shared_ptr<StreamSharedData>& shared,
                                                       const std::shared_ptr<DataStore>& options)
{
    const TorchModuleEntries* entries = programEntries();
    return entries ? entries->segmentationPicker(shared, options) : nullptr;
}

std::shared_ptr<StreamItem> standIn_gatherFilter(const std::shared_ptr<StreamSharedData>& shared,
                                                 const std::shared_ptr<DataStore>& options)
{
    const TorchModuleEntries* entries = programEntries();
    return entries ? entries->gatherFilter(shared, options) : nullptr;
}

// A job object comes back even without the module, so the failure reaches the user as that job's
// result instead of as a null job.
std::unique_ptr<Job_Base> standIn_training()
{
    const TorchModuleEntries* entries = programEntries();
    return entries ? entries->training() : std::make_unique<TorchModuleMissing>();
}

std::unique_ptr<Job_Base> standIn_trainingFC()
{
    const TorchModuleEntries* entries = programEntries();
    return entries ? entries->trainingFC() : std::make_unique<TorchModuleMissing>();
}

bool standIn_cudaTest()
{
    if (const TorchModuleEntries* entries = programEntries()) return entries->cudaTest();
    std::cout << "cuda_test() -- the network module could not be opened" << std::endl;
    return false;
}

RootPath standIn_stopFilePath()
{
    const TorchModuleEntries* entries = programEntries();
    return entries ? entries->stopFilePath() : RootPath();
}

}  // namespace

TorchModule::TorchModule(std::string path) : m_path(std::move(path)) {}

// The outcome is kept either way: after a failed open, later calls return null without another
// attempt or report. Threads arriving during the first open wait for it to finish.
const TorchModuleEntries* TorchModule::entries()
{
    std::call_once(m_once, [this] { m_entries = open(); });
    return m_entries;
}

const TorchModuleEntries* TorchModule::open()
{
    // Every symbol is bound when the module opens, so that a module whose
    // engine symbols this program does not hold fails here, with the
    // loader's reason, not later in the middle of a job. The library is
    // never unloaded: the objects it made live on.
    auto* library = new QLibrary(QString::fromStdString(m_path));
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        VELMORA_REPORT("The network module " + m_path +
                       " could not be opened: " + library->errorString().toStdString());
        // The error string has been copied into the report by now, so the library object can go.
        delete library;
        return nullptr;
    }
    auto entry = reinterpret_cast<TorchModuleEntry>(library->resolve(kTorchModuleEntryName));
    if (!entry) {
        VELMORA_REPORT("The network module " + m_path + " could not be opened: it has no entry " +
                       kTorchModuleEntryName + " (" + library->errorString().toStdString() + ")");
        return nullptr;
    }
    const TorchModuleEntries* entries = entry();
    // The null test must come first, since the other two read through the pointer. The size
    // catches a table whose layout changed under the same version: one more 8-byte function
    // pointer makes the sizes differ, and the module is refused before any entry is called.
    if (!entries || entries->version != TorchModuleEntries::kVersion ||
        entries->size != static_cast<int>(sizeof(TorchModuleEntries))) {
        VELMORA_REPORT("The network module " + m_path + " could not be opened: it belongs to another build");
        return nullptr;
    }
    return entries;
}

std::string TorchModule::besideProgram()
{
    // Needs a constructed QCoreApplication, as Qt otherwise returns an empty directory and the
    // path would start at the root.
    return QCoreApplication::applicationDirPath().toStdString() + "/" + VELMORA_TORCH_MODULE_FILE;
}

void TorchModule::standIns_register(const std::string& path)
{
    // Runs once per process, so the first path wins; a later call with another path changes
    // nothing.
    static const bool registered = [&path] {
        g_program = new TorchModule(path);
        TorchServices::install(&standIn_cudaTest, &standIn_stopFilePath);
        StreamItemSequence::addFactoryEntry(Stream_TorchSegmentationPicker::kClassName, standIn_segmentationPicker);
        StreamItemSequence::addFactoryEntry(Stream_TorchGatherFilter::kClassName, standIn_gatherFilter);
        JobClassTable::instance().add(TorchTraining::kClassName, standIn_training, &TorchTrainingOptions::declared(),
                                      TorchTrainingOptions::outputs());
        JobClassTable::instance().add(TorchTraining_FC::kClassName, standIn_trainingFC, &TorchTrainingOptions::fullyConnected(),
                                      TorchTrainingOptions::outputs());
        return true;
    }();
    (void)registered;
}

TorchModule* TorchModule::program() { return g_program.load(); }

}  // namespace Tarnwick
