#include "data/Shared/largeblocks.h"

#include "data/Shared/array_velmora.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tarnwick {

namespace {

#if defined(__linux__)

constexpr std::size_t kUnit = LargeBlocks::kLargeBytes;

std::size_t roundedBytes(std::size_t bytes)
{
    return (bytes + kUnit - 1) / kUnit * kUnit;
}

// A fresh mapping of `bytes` (a multiple of kUnit) on a kUnit boundary, its
// pages zero; null when the system has none to give. The boundary lets a
// system that gives huge pages to every mapping give them here; they are not
// asked for otherwise (madvise): where the kernel compacts memory for them on
// demand, the first use of a large block stalls for far longer, and less
// predictably, than the faults the huge pages save (the blocks are kept and
// reused, so those faults come once).
void* mapBlock(std::size_t bytes)
{
    const std::size_t span = bytes + kUnit;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kUnit - 1) / kUnit * kUnit;
    const std::size_t head = aligned - start;
    if (head) ::munmap(p, head);
    if (kUnit - head) ::munmap(reinterpret_cast<void*>(aligned + bytes), kUnit - head);
    return reinterpret_cast<void*>(aligned);
}

// Given-back mappings by size, most recent last.
struct Kept {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, void*>> blocks;
    std::size_t bytes = 0;

    // Lets go of the oldest blocks until `more` bytes fit (the mutex is held).
    void makeRoom(std::size_t more)
    {
        std::size_t drop = 0;
        std::size_t held = bytes;
        while (drop < blocks.size() && held + more > LargeBlocks::kKeptBytes) held -= blocks[drop++].first;
        for (std::size_t k = 0; k < drop; ++k) ::munmap(blocks[k].second, blocks[k].first);
        blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(drop));
        bytes = held;
    }
};

// Never destroyed: blocks may be given back from static destructors.
Kept& kept()
{
    static Kept* k = new Kept;
    return *k;
}

#endif

}  // namespace

bool LargeBlocks::mapped(std::size_t bytes)
{
#if defined(__linux__)
    return bytes >= kLargeBytes;
#else
    (void)bytes;
    return false;
#endif
}

void* LargeBlocks::take(std::size_t bytes, bool zeroed)
{
    if (bytes == 0) return nullptr;
#if defined(__linux__)
    if (mapped(bytes)) {
        const std::size_t size = roundedBytes(bytes);
        {
            Kept& k = kept();
            std::lock_guard<std::mutex> lock(k.mutex);
            for (auto it = k.blocks.rbegin(); it != k.blocks.rend(); ++it) {
                if (it->first != size) continue;
                void* p = it->second;
                k.blocks.erase(std::next(it).base());
                k.bytes -= size;
                if (zeroed) std::memset(p, 0, bytes);
                return p;
            }
        }
        if (void* p = mapBlock(size)) return p;
        // Out of address space or memory: what is kept may make room.
        releaseKept();
        if (void* p = mapBlock(size)) return p;
        throw std::bad_alloc();
    }
#endif
    void* p = ::operator new(bytes);
    if (zeroed) std::memset(p, 0, bytes);
    return p;
}

void LargeBlocks::give(void* block, std::size_t bytes) noexcept
{
    if (!block) return;
#if defined(__linux__)
    if (mapped(bytes)) {
        const std::size_t size = roundedBytes(bytes);
        if (size > kKeptBytes) {
            ::munmap(block, size);
            return;
        }
        Kept& k = kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.makeRoom(size);
        try {
            k.blocks.emplace_back(size, block);
            k.bytes += size;
        } catch (...) {
            ::munmap(block, size);
        }
        return;
    }
#endif
    ::operator delete(block);
}

std::size_t LargeBlocks::keptBytes()
{
#if defined(__linux__)
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.bytes;
#else
    return 0;
#endif
}

void LargeBlocks::releaseKept()
{
#if defined(__linux__)
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.makeRoom(kKeptBytes);
#endif
}

// ---- CellBlocks ----------------------------------------------------------------

struct CellBlocks::Block {
    void* cells = nullptr;
    Block() : cells(LargeBlocks::take(LargeBlocks::kLargeBytes, false)) {}
    ~Block() { LargeBlocks::give(cells, LargeBlocks::kLargeBytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

std::shared_ptr<Array_Float_1D> CellBlocks::floats(uint64_t n, bool zeroed)
{
    constexpr std::size_t kAlign = 64;
    const uint64_t length = std::max(n, Array_Float_1D::kMinLength);
    const std::size_t bytes = (static_cast<std::size_t>(length) * sizeof(float) + kAlign - 1) / kAlign * kAlign;
    if (bytes > LargeBlocks::kLargeBytes / 4) {
        return zeroed ? std::make_shared<Array_Float_1D>(n)
                      : std::make_shared<Array_Float_1D>(n, Array_Float_1D::Unset{});
    }
    if (!m_block || m_used + bytes > LargeBlocks::kLargeBytes) {
        m_block = std::make_shared<Block>();
        m_used = 0;
    }
    auto* cells = reinterpret_cast<float*>(static_cast<char*>(m_block->cells) + m_used);
    m_used += bytes;
    if (zeroed) std::memset(cells, 0, static_cast<std::size_t>(n) * sizeof(float));
    return Array_Float_1D::withCellsOf(m_block, cells, n);
}

void CellBlocks::clear()
{
    m_block.reset();
    m_used = 0;
}

}  // namespace Tarnwick
