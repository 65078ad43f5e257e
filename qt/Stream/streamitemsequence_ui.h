#pragma once

#include <memory>

namespace Tarnwick {

class Buffer;

// The edit-time form of one processing stream: the ordered item editors of a
// stream editor. This build holds no editors yet, so a sequence is always
// empty.
class StreamItemSequence_UI {
public:
    // The switched-on items, in order, as a processing-stream record (int32
    // 3343366, int32 1000, int32 count, then the items) in a new buffer of
    // 1000 bytes, cursor at 0.
    std::shared_ptr<Buffer> serialize_STL() const;
};

}  // namespace Tarnwick
