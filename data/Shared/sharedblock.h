#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Tarnwick {

// One allocation shared by several objects held by shared pointers (each
// with its own control block and counts), for copies made in bulk: a trace
// copy's object and its arrays. The memory is freed when the last of them
// and the builder have let go of it; until then a released piece keeps its
// bytes. Carving is for the one thread that builds; letting go may happen on
// any thread.
class SharedBlock {
public:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    // A block of at least `bytes` bytes, held by the caller (release() once).
    static SharedBlock* create(std::size_t bytes)
    {
        const std::size_t head = roundUp(sizeof(SharedBlock));
        void* memory = ::operator new(head + roundUp(bytes));
        return ::new (memory) SharedBlock(static_cast<char*>(memory) + head, roundUp(bytes));
    }

    // `bytes` more bytes (aligned for any type) with a hold on the block, or
    // null when they do not fit.
    void* take(std::size_t bytes)
    {
        bytes = roundUp(bytes);
        if (bytes > m_left) return nullptr;
        void* p = m_next;
        m_next += bytes;
        m_left -= bytes;
        m_holds.fetch_add(1, std::memory_order_relaxed);
        return p;
    }

    void release()
    {
        if (m_holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        this->~SharedBlock();
        ::operator delete(static_cast<void*>(this));
    }

    static std::size_t roundUp(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

    // The block that the arrays made with inline cells on this thread take
    // their memory from while a BlockScope is open (null otherwise).
    static SharedBlock*& current()
    {
        thread_local SharedBlock* block = nullptr;
        return block;
    }

private:
    SharedBlock(char* next, std::size_t left) : m_next(next), m_left(left) {}
    ~SharedBlock() = default;

    std::atomic<int32_t> m_holds{1};
    char* m_next;
    std::size_t m_left;
};

// Makes `block` the thread's current block for its lifetime (the one before
// comes back after), and lets go of the builder's hold at the end.
class BlockScope {
public:
    explicit BlockScope(SharedBlock* block) : m_block(block), m_before(SharedBlock::current())
    {
        SharedBlock::current() = block;
    }
    ~BlockScope()
    {
        SharedBlock::current() = m_before;
        m_block->release();
    }
    BlockScope(const BlockScope&) = delete;
    BlockScope& operator=(const BlockScope&) = delete;

private:
    SharedBlock* m_block;
    SharedBlock* m_before;
};

// `bytes` bytes aligned for any type, from the thread's current block when
// one is open and has room, from the heap otherwise; each allocation notes
// where it came from, so that blockDeallocate returns it there.
inline void* blockAllocate(std::size_t bytes)
{
    constexpr std::size_t kHead = SharedBlock::kAlign;
    SharedBlock* block = SharedBlock::current();
    void* memory = block ? block->take(kHead + bytes) : nullptr;
    if (!memory) {
        block = nullptr;
        memory = ::operator new(kHead + bytes);
    }
    *static_cast<SharedBlock**>(memory) = block;
    return static_cast<char*>(memory) + kHead;
}

inline void blockDeallocate(void* p) noexcept
{
    char* memory = static_cast<char*>(p) - SharedBlock::kAlign;
    SharedBlock* block = *reinterpret_cast<SharedBlock**>(memory);
    if (block) block->release();
    else ::operator delete(static_cast<void*>(memory));
}

// An allocator for allocate_shared through blockAllocate: the control block
// and object then lie in the thread's current block while one is open.
template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&)
    {
    }
    T* allocate(std::size_t k) { return static_cast<T*>(blockAllocate(sizeof(T) * k)); }
    void deallocate(T* p, std::size_t) noexcept { blockDeallocate(p); }
    template <typename U>
    bool operator==(const BlockAllocator<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const BlockAllocator<U>&) const
    {
        return false;
    }
};

}  // namespace Tarnwick
