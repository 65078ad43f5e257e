#include "data/PyTorch/torchclasses.h"

#include "data/Gather/stream.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"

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
    StreamItemSequence::addFactoryEntry(Stream_TorchSegmentationPicker::kClassName,
                                        make<Stream_TorchSegmentationPicker>);
}

}  // namespace Tarnwick
