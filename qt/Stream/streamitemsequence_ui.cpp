#include "qt/Stream/streamitemsequence_ui.h"

#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"

namespace Tarnwick {

std::shared_ptr<Buffer> StreamItemSequence_UI::serialize_STL() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(buffer, {});
    return buffer;
}

}  // namespace Tarnwick
