#pragma once

// Stable sorting of (key, row) pairs by an unsigned 64-bit key: a
// least-significant-digit radix sort with 11-bit digits. One counting pass
// fills every digit's histogram; a digit in which all keys agree is not
// scattered, so keys that vary in few bits (integral coordinates, line and
// point numbers, IDs) cost two or three passes. Equal keys keep their
// order in the input, as with std::stable_sort.
//
// The key helpers map a double or a signed integer to a key whose unsigned
// order is the value's order: for doubles, -0 equals +0 and every
// not-a-number is one key after +infinity.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tarnwick {

struct RadixItem {
    uint64_t key;
    uint64_t row;
};

inline uint64_t radix_key(double v)
{
    if (std::isnan(v)) return ~uint64_t(0);
    if (v == 0.0) v = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : (bits | (uint64_t(1) << 63));
}

inline uint64_t radix_key(int64_t v)
{
    return static_cast<uint64_t>(v) ^ (uint64_t(1) << 63);
}

// Sorts `items` by key, stably; `scratch` is working space (resized).
inline void radix_sort_stable(std::vector<RadixItem>& items, std::vector<RadixItem>& scratch)
{
    const size_t n = items.size();
    if (n < 256) {
        std::stable_sort(items.begin(), items.end(),
                         [](const RadixItem& a, const RadixItem& b) { return a.key < b.key; });
        return;
    }
    constexpr int kBits = 11;
    constexpr int kDigits = (64 + kBits - 1) / kBits;
    constexpr size_t kBuckets = size_t(1) << kBits;
    constexpr uint64_t kMask = kBuckets - 1;
    std::vector<size_t> counts(kDigits * kBuckets, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = items[i].key;
        for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((k >> (d * kBits)) & kMask)];
    }
    scratch.resize(n);
    RadixItem* from = items.data();
    RadixItem* to = scratch.data();
    for (int d = 0; d < kDigits; ++d) {
        size_t* c = &counts[d * kBuckets];
        const uint64_t first = (from[0].key >> (d * kBits)) & kMask;
        if (c[first] == n) continue;
        size_t offset = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const size_t count = c[b];
            c[b] = offset;
            offset += count;
        }
        const int shift = d * kBits;
        for (size_t i = 0; i < n; ++i) {
            const RadixItem item = from[i];
            to[c[(item.key >> shift) & kMask]++] = item;
        }
        std::swap(from, to);
    }
    if (from != items.data()) items.swap(scratch);
}

}  // namespace Tarnwick
