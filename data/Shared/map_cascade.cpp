#include "data/Shared/map_cascade.h"

#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/map_cascade";

// Entry positions take the low bits of a slot, a hash tag the rest.
constexpr int kIndexBits = 40;
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
constexpr size_t kFirstCapacity = 16;
// The largest share of used slots.
constexpr size_t kLoadNumerator = 3;
constexpr size_t kLoadDenominator = 4;

inline uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// The slot position and the tag of a key. Keys that differ in the low three
// bits of their last level only (the indices of one point, eight neighbouring
// points of a line) share one run of eight slots, so a survey visited in key
// order touches each run once. Runs are placed apart by the hash of the rest
// of the key: a whole line of consecutive points in neighbouring slots would
// form one cluster that every missing key landing in it walks to its end.
template <int N>
inline map_cascade_detail::KeyHash hashOf(const int64_t* key)
{
    const uint64_t last = static_cast<uint64_t>(key[N - 1]);
    if (N == 1) {
        const uint64_t h = mix(last);
        return {h, h};
    }
    uint64_t prefix = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < N - 1; ++i) prefix = mix(prefix ^ static_cast<uint64_t>(key[i]));
    const uint64_t run = mix(prefix ^ (last >> 3)) & ~uint64_t(7);
    return {run | (last & 7), mix(prefix ^ last)};
}

template <int N>
bool sameKey(const int64_t* a, const int64_t* b)
{
    for (int i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

inline uint64_t tagOf(const map_cascade_detail::KeyHash& h) { return (h.tag >> kIndexBits) << kIndexBits; }
}  // namespace

namespace map_cascade_detail {

template <int N>
size_t KeyIndex<N>::position(const int64_t* key, const map_cascade_detail::KeyHash& hash) const
{
    if (m_slots.empty()) return kNone;
    const uint64_t tag = tagOf(hash);
    for (uint64_t s = hash.position & m_mask;; s = (s + 1) & m_mask) {
        const uint64_t slot = m_slots[s];
        if (slot == 0) return kNone;
        if ((slot & ~kIndexMask) == tag) {
            const size_t i = static_cast<size_t>(slot & kIndexMask) - 1;
            if (sameKey<N>(entry(i).key, key)) return i;
        }
    }
}

template <int N>
const int64_t* KeyIndex<N>::find(const int64_t* key) const
{
    const size_t i = position(key, hashOf<N>(key));
    return i == kNone ? nullptr : &entry(i).value;
}

template <int N>
void KeyIndex<N>::set(const int64_t* key, int64_t value)
{
    // At most three slots in four are used, counting the key as new.
    if ((m_count + 1) * kLoadDenominator > m_slots.size() * kLoadNumerator)
        rebuild(m_slots.empty() ? kFirstCapacity : m_slots.size() * 2);
    // One probe finds the key or the empty slot it goes to.
    const KeyHash h = hashOf<N>(key);
    const uint64_t tag = tagOf(h);
    uint64_t s = h.position & m_mask;
    for (;; s = (s + 1) & m_mask) {
        const uint64_t slot = m_slots[s];
        if (slot == 0) break;
        if ((slot & ~kIndexMask) == tag) {
            Entry& e = entry(static_cast<size_t>(slot & kIndexMask) - 1);
            if (sameKey<N>(e.key, key)) {
                e.value = value;
                return;
            }
        }
    }
    if ((m_count >> kBlockBits) == m_blocks.size())
        m_blocks.push_back(std::make_unique<Entry[]>(size_t(1) << kBlockBits));
    Entry& e = entry(m_count);
    for (int i = 0; i < N; ++i) e.key[i] = key[i];
    e.value = value;
    m_slots[s] = tag | static_cast<uint64_t>(++m_count);
}

template <int N>
void KeyIndex<N>::rebuild(size_t capacity)
{
    m_slots.assign(capacity, 0);
    m_mask = capacity - 1;
    for (size_t i = 0; i < m_count; ++i) {
        const KeyHash h = hashOf<N>(entry(i).key);
        uint64_t s = h.position & m_mask;
        while (m_slots[s] != 0) s = (s + 1) & m_mask;
        m_slots[s] = tagOf(h) | static_cast<uint64_t>(i + 1);
    }
}

template class KeyIndex<1>;
template class KeyIndex<2>;
template class KeyIndex<3>;

}  // namespace map_cascade_detail

int64_t Map_Cascade_1::get(int64_t k1) const
{
    if (const int64_t* v = m_index.find(&k1)) return *v;
    VELMORA_REPORT("Bad key");
    return kMissing;
}

bool Map_Cascade_2::contains(int64_t k1, int64_t k2) const
{
    const int64_t key[2] = {k1, k2};
    return m_index.find(key) != nullptr;
}

int64_t Map_Cascade_2::get(int64_t k1, int64_t k2) const
{
    const int64_t key[2] = {k1, k2};
    if (const int64_t* v = m_index.find(key)) return *v;
    VELMORA_REPORT("bad key");
    return Map_Cascade_1::kMissing;
}

void Map_Cascade_2::set(int64_t k1, int64_t k2, int64_t value)
{
    const int64_t key[2] = {k1, k2};
    m_index.set(key, value);
}

bool Map_Cascade_3::contains(int64_t k1, int64_t k2, int64_t k3) const
{
    const int64_t key[3] = {k1, k2, k3};
    return m_index.find(key) != nullptr;
}

int64_t Map_Cascade_3::get(int64_t k1, int64_t k2, int64_t k3) const
{
    const int64_t key[3] = {k1, k2, k3};
    if (const int64_t* v = m_index.find(key)) return *v;
    VELMORA_REPORT("bad key");
    return Map_Cascade_1::kMissing;
}

void Map_Cascade_3::set(int64_t k1, int64_t k2, int64_t k3, int64_t value)
{
    const int64_t key[3] = {k1, k2, k3};
    m_index.set(key, value);
}

const int64_t* Map_Cascade_3::find(int64_t k1, int64_t k2, int64_t k3) const
{
    const int64_t key[3] = {k1, k2, k3};
    return m_index.find(key);
}

}  // namespace Tarnwick
