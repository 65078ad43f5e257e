#include "data/Shared/largeblocks.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using Tarnwick::Array_Float_1D;
using Tarnwick::Buffer;
using Tarnwick::CellBlocks;
using Tarnwick::LargeBlocks;

namespace {

constexpr std::size_t kLarge = LargeBlocks::kLargeBytes;

bool allZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
}

}  // namespace

// Blocks on both sides of the threshold: zeroed when asked, writable to the
// last byte, and a large one that comes back from the kept ones after
// holding other bytes is cleared again.
TEST(LargeBlocks, BlocksAreZeroedWhenAskedAlsoWhenReused)
{
    const std::size_t sizes[] = {1, 4096, kLarge - 1, kLarge, kLarge + 1, 3 * kLarge + 5};
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        for (int round = 0; round < 2; ++round) {
            void* p = LargeBlocks::take(bytes, true);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(allZero(p, bytes));
#if defined(__linux__)
            EXPECT_EQ(LargeBlocks::mapped(bytes), bytes >= kLarge);
            if (LargeBlocks::mapped(bytes)) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kLarge, 0u);
#endif
            std::memset(p, 0xA5, bytes);
            LargeBlocks::give(p, bytes);
        }
    }
    EXPECT_EQ(LargeBlocks::take(0, true), nullptr);
    LargeBlocks::give(nullptr, 0);
    LargeBlocks::releaseKept();
    EXPECT_EQ(LargeBlocks::keptBytes(), 0u);
}

// What is kept for reuse stays within its bound however much is given back.
TEST(LargeBlocks, KeptBlocksStayWithinTheBound)
{
    LargeBlocks::releaseKept();
    const std::size_t bytes = 100 * kLarge;  // 200 MB, never written
    std::vector<void*> blocks;
    for (int k = 0; k < 4; ++k) blocks.push_back(LargeBlocks::take(bytes, false));
    for (void* p : blocks) {
        LargeBlocks::give(p, bytes);
        EXPECT_LE(LargeBlocks::keptBytes(), LargeBlocks::kKeptBytes);
    }
#if defined(__linux__)
    EXPECT_EQ(LargeBlocks::keptBytes(), bytes);
#endif
    // Larger than all that may be kept: let go at once.
    const std::size_t huge = LargeBlocks::kKeptBytes + kLarge;
    LargeBlocks::give(LargeBlocks::take(huge, false), huge);
    EXPECT_LE(LargeBlocks::keptBytes(), LargeBlocks::kKeptBytes);
    LargeBlocks::releaseKept();
}

// Arrays from shared blocks: apart from each other, zeroed or padded as the
// ordinary constructors make them, alive after the hand-out ends and after
// a resize gives them storage of their own.
TEST(LargeBlocks, CellBlockArraysBehaveAsOrdinaryOnes)
{
    struct Case {
        uint64_t n;
        bool zeroed;
    };
    const Case cases[] = {{1, true}, {1, false}, {1000, true}, {1000, false}, {1003, false}, {kLarge, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.zeroed ? " zeroed" : " unset"));
        std::vector<std::shared_ptr<Array_Float_1D>> arrays;
        {
            CellBlocks blocks;
            for (int k = 0; k < 1200; ++k) {
                auto a = blocks.floats(c.n, c.zeroed);
                ASSERT_EQ(a->length, std::max<uint64_t>(c.n, Array_Float_1D::kMinLength));
                for (uint64_t i = c.n; i < a->length; ++i) EXPECT_EQ(a->m_data[i], 0.0f);
                if (c.zeroed) EXPECT_TRUE(allZero(a->m_data, a->length * sizeof(float)));
                std::fill(a->m_data, a->m_data + c.n, float(k));
                arrays.push_back(std::move(a));
                if (c.n > 1000 && k == 3) break;
            }
        }
        for (size_t k = 0; k < arrays.size(); ++k)
            for (uint64_t i = 0; i < c.n; i += 97) ASSERT_EQ(arrays[k]->m_data[i], float(k)) << k << " " << i;
        arrays[0]->resize(5000);
        arrays[0]->set(4999, 2.0f);
        EXPECT_EQ(arrays[0]->get(4999), 2.0f);
        EXPECT_EQ(arrays[1]->m_data[0], 1.0f);
    }
}

// Buffers past the threshold keep their bytes through growth, copies and
// resets, and what lies beyond the written bytes reads as zeros, also in a
// block that held another buffer's bytes before.
TEST(LargeBlocks, LargeBuffersHoldWhatWasWritten)
{
    const uint64_t large = 3 * kLarge;
    {
        Buffer dirty(large);
        dirty.fill(0x5A);
    }
    Buffer b(large);
    EXPECT_TRUE(allZero(b.data(), large));
    for (uint64_t at = 0; at < large; at += 4096) b.putInt32At(at, int32_t(at / 4096 + 1));
    b.putInt32At(2 * large, 77);  // grows
    ASSERT_GE(b.length(), 2 * large + 4);
    b.ensureSize(4 * large);
    const auto copy = b.clone(false);
    for (Buffer* x : {&b, copy.get()}) {
        for (uint64_t at = 0; at < large; at += 4096) ASSERT_EQ(x->getInt32At(at), int32_t(at / 4096 + 1));
        EXPECT_EQ(x->getInt32At(2 * large), 77);
        EXPECT_TRUE(allZero(x->data() + large, large));
        EXPECT_TRUE(allZero(x->data() + 2 * large + 4, 2 * large - 4));
    }
    b.reset(large);
    EXPECT_TRUE(allZero(b.data(), large));
}
