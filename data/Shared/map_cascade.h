#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

namespace map_cascade_detail {

// Where a key's probe starts, and the bits of its hash a slot keeps.
struct KeyHash {
    uint64_t position;
    uint64_t tag;
};

// A hash index over fixed-size integer keys: entries in insertion order, in
// blocks that never move, and an open-addressing table of slots (linear
// probing) that holds each entry's position with a few bits of its hash, so
// most probes never touch an entry of another key. Nothing is removed.
template <int N>
class KeyIndex {
public:
    struct Entry {
        int64_t key[N];
        int64_t value;
    };

    // The stored value of the key, or null.
    const int64_t* find(const int64_t* key) const;
    void set(const int64_t* key, int64_t value);
    size_t size() const { return m_count; }

private:
    static constexpr int kBlockBits = 12;
    Entry& entry(size_t i) const { return m_blocks[i >> kBlockBits][i & ((size_t(1) << kBlockBits) - 1)]; }
    static constexpr size_t kNone = ~size_t(0);
    size_t position(const int64_t* key, const KeyHash& hash) const;
    void rebuild(size_t capacity);

    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    size_t m_count = 0;
    // 0 for an empty slot, else (hash tag << kIndexBits) | (entry + 1).
    std::vector<uint64_t> m_slots;
    uint64_t m_mask = 0;
};

}  // namespace map_cascade_detail

// Maps from one, two or three int64 keys to an int64 value: a value (a row,
// an index, an ID) found from a pair or triple of integer header values such
// as (line, point, index). Nothing is removed. A missing key asked of `get` is
// reported ("Bad key" at one level, "bad key" at two and three) and gives
// -9999; callers that may ask for absent keys test them with `contains`
// first. No lock: one owner at a time.
class Map_Cascade_1 {
public:
    bool contains(int64_t k1) const { return m_index.find(&k1) != nullptr; }
    int64_t get(int64_t k1) const;
    void set(int64_t k1, int64_t value) { m_index.set(&k1, value); }
    size_t size() const { return m_index.size(); }

    static constexpr int64_t kMissing = -9999;

private:
    map_cascade_detail::KeyIndex<1> m_index;
};

class Map_Cascade_2 {
public:
    bool contains(int64_t k1, int64_t k2) const;
    int64_t get(int64_t k1, int64_t k2) const;
    void set(int64_t k1, int64_t k2, int64_t value);
    size_t size() const { return m_index.size(); }

private:
    map_cascade_detail::KeyIndex<2> m_index;
};

class Map_Cascade_3 {
public:
    bool contains(int64_t k1, int64_t k2, int64_t k3) const;
    int64_t get(int64_t k1, int64_t k2, int64_t k3) const;
    // The stored value of the key, or null: contains and get in one look-up.
    const int64_t* find(int64_t k1, int64_t k2, int64_t k3) const;
    void set(int64_t k1, int64_t k2, int64_t k3, int64_t value);
    // The number of values stored at the innermost level.
    int64_t size() const { return static_cast<int64_t>(m_index.size()); }

private:
    map_cascade_detail::KeyIndex<3> m_index;
};

}  // namespace Tarnwick
