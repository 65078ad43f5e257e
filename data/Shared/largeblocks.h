#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;

// Memory for large buffers and arrays. A block of kLargeBytes or more is
// mapped on its own (on Linux: whole 2 MB units, 2 MB aligned) and, when
// given back, kept for the next request of the same rounded size, up to
// kKeptBytes in all: a reader that drops one chunk and makes the next of the
// same size gets pages that are already there instead of faulting fresh ones
// in. Smaller blocks come from the heap. Thread safe.
class LargeBlocks {
public:
    static constexpr std::size_t kLargeBytes = std::size_t(2) << 20;
    static constexpr std::size_t kKeptBytes = std::size_t(256) << 20;

    // A block of at least `bytes` bytes (null for 0), all zero when `zeroed`.
    // Throws std::bad_alloc when no memory can be had, as new does.
    static void* take(std::size_t bytes, bool zeroed);
    // Gives back a block from take(bytes, ...), with the same byte count.
    static void give(void* block, std::size_t bytes) noexcept;
    // Whether a block of `bytes` is mapped on its own (and kept when given back).
    static bool mapped(std::size_t bytes);
    // Bytes of given-back blocks kept for reuse now.
    static std::size_t keptBytes();
    // Lets go of every kept block.
    static void releaseKept();

    // The deleter for a unique_ptr holding a block from take.
    struct Release {
        std::size_t bytes = 0;
        void operator()(void* block) const noexcept { give(block, bytes); }
    };
};

// Hands out float arrays whose cells lie one after another in blocks of
// LargeBlocks::kLargeBytes: many arrays of one kind made in a row (the
// traces of a large gather) then take their cells from a few blocks instead
// of the heap one by one. A block goes back when its last array goes. An
// array longer than a quarter block gets storage of its own. Not
// synchronised: the owner serialises the calls (the arrays themselves may be
// used and freed on any thread).
class CellBlocks {
public:
    CellBlocks() = default;
    CellBlocks(const CellBlocks&) = delete;
    CellBlocks& operator=(const CellBlocks&) = delete;

    // An array as Array_Float_1D(n) makes it (zeroed) or, without `zeroed`,
    // as Array_Float_1D(n, Unset) makes it.
    std::shared_ptr<Array_Float_1D> floats(uint64_t n, bool zeroed);
    // Stops filling the current block (the arrays in it keep it).
    void clear();

private:
    struct Block;
    std::shared_ptr<Block> m_block;
    std::size_t m_used = 0;
};

}  // namespace Tarnwick
