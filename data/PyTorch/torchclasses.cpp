/*
 * Offers the network stream items and training jobs in two ways. registerTorchClasses adds them to
 * the factory and the job table of the process it is linked into, while the exported C function
 * returns the same creators as a table of function pointers. Both ways share the small creator
 * functions below, so a class added to one has to be added to the other as well. Only the exported
 * way tries to load the CUDA library first.
 */
#include "data/PyTorch/torchclasses.h"

#include "data/Gather/stream.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/torchtrainingoptions.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/PyTorch/stream_torchgatherfilter.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torch_tools.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/PyTorch/torchmoduleentries.h"
#include "data/PyTorch/torchtraining.h"

#include <QLibrary>

#include <iostream>

namespace Tarnwick {

namespace {
// Gives each item class a plain function of one common signature, whose address fits both the
// factory and the entry table.
template <typename Item>
std::shared_ptr<StreamItem> make(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<Item>(shared, options);
}

std::unique_ptr<Job_Base> makeTraining() { return std::unique_ptr<Job_Base>(new TorchTraining()); }

// Its construction is announced on standard output, before and after.
std::unique_ptr<Job_Base> makeTrainingFC()
{
    std::cout << "Job_Launch::Job_Launch() TorchTraining_FC 1" << std::endl;
    std::unique_ptr<Job_Base> job(new TorchTraining_FC());
    std::cout << "Job_Launch::Job_Launch() TorchTraining_FC 2" << std::endl;
    return job;
}

// libtorch's optional CUDA library; whether it loads does not matter here.
void cudaLibrary_load()
{
#ifdef _WIN32
    QLibrary library(QStringLiteral("torch_cuda.dll"));
#else
    QLibrary library(QStringLiteral(VELMORA_TORCH_LIBDIR "/libtorch_cuda.so"));
#endif
    // The result is ignored, so a machine without the library carries on. Destroying a QLibrary
    // does not unload it, so a loaded library outlives this function.
    library.load();
}
}  // namespace

void registerTorchClasses()
{
    TorchServices::install(&cuda_test, &stop_file_path);
    StreamItemSequence::addFactoryEntry(Stream_TorchSegmentationPicker::kClassName,
                                        make<Stream_TorchSegmentationPicker>);
    StreamItemSequence::addFactoryEntry(Stream_TorchGatherFilter::kClassName, make<Stream_TorchGatherFilter>);
    // The training jobs, once however often this is called.
    static const bool jobsAdded = [] {
        JobClassTable::instance().add(TorchTraining::kClassName, makeTraining, &TorchTraining::declaredOptions(),
                                      TorchTrainingOptions::outputs());
        JobClassTable::instance().add(TorchTraining_FC::kClassName, makeTrainingFC, &TorchTrainingOptions::fullyConnected(),
                                      TorchTrainingOptions::outputs());
        return true;
    }();
    (void)jobsAdded;
}

}  // namespace Tarnwick

// The module's one entry (see torchmoduleentries.h); the program looks it up
// by name once it has opened the module.
extern "C" const Tarnwick::TorchModuleEntries* velmora_torch_module_entries()
{
    using namespace Tarnwick;
    // Built on the first call; later calls return the same address, which the caller must not
    // free.
    static const TorchModuleEntries entries = [] {
        cudaLibrary_load();
        // The values are positional and must follow the member order of TorchModuleEntries. The
        // two make instances share one type, as do the two training creators, so swapping either
        // pair would still compile.
        return TorchModuleEntries{TorchModuleEntries::kVersion,
                                  static_cast<int>(sizeof(TorchModuleEntries)),
                                  make<Stream_TorchSegmentationPicker>,
                                  make<Stream_TorchGatherFilter>,
                                  makeTraining,
                                  makeTrainingFC,
                                  &cuda_test,
                                  &stop_file_path};
    }();
    return &entries;
}
