#include "data/PyTorch/torchclasses.h"

#include "data/Gather/stream.h"
#include "data/Job/jobclasstable.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/PyTorch/stream_torchgatherfilter.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torch_tools.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/PyTorch/torchtraining.h"

#include <iostream>

namespace Tarnwick {

namespace {
template <typename Item>
std::shared_ptr<StreamItem> make(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<Item>(shared, options);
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
        jobClass_add<TorchTraining>(TorchTraining::kClassName);
        // Its construction is announced on standard output, before and after.
        JobClassTable::instance().add(TorchTraining_FC::kClassName, [] {
            std::cout << "Job_Launch::Job_Launch() TorchTraining_FC 1" << std::endl;
            std::unique_ptr<Job_Base> job(new TorchTraining_FC());
            std::cout << "Job_Launch::Job_Launch() TorchTraining_FC 2" << std::endl;
            return job;
        });
        return true;
    }();
    (void)jobsAdded;
}

}  // namespace Tarnwick
