#pragma once

#include <atomic>
#include <memory>

namespace Tarnwick {

class Gather;

// For a reader that hands out one gather after another: the gather it
// handed out last, whose trace objects and arrays the next one takes over
// once nothing else holds it (see Gather::adoptSpares). A gather still held
// elsewhere (by a window, say) keeps its traces, and the next one gets new
// ones. Not synchronised: the reader's lock guards it.
class GatherRecycler {
public:
    // The gather to take spares from: the last one handed out when this
    // holds the only reference, otherwise null. Either way the recycler
    // lets go of it.
    std::shared_ptr<Gather> take()
    {
        std::shared_ptr<Gather> last = std::move(m_last);
        if (!last || last.use_count() != 1) return nullptr;
        // What its last other holder did to it is seen here.
        std::atomic_thread_fence(std::memory_order_acquire);
        return last;
    }
    // Keeps the gather just handed out for the next take.
    void keep(const std::shared_ptr<Gather>& gather) { m_last = gather; }
    // Lets go of the gather kept, and so of its memory.
    void clear() { m_last.reset(); }

private:
    std::shared_ptr<Gather> m_last;
};

}  // namespace Tarnwick
