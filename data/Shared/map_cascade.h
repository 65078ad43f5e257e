#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace Tarnwick {

// Maps from one, two or three int64 keys to an int64 value, nested level by
// level: a value (a row, an index, an ID) found from a pair or triple of
// integer header values such as (line, point, index). An inner map exists
// once a value was stored under its key prefix; nothing is removed. A missing
// key asked of `get` is reported ("Bad key" at one level, "bad key" at two
// and three) and gives -9999; callers that may ask for absent keys test them
// with `contains` first. No lock: one owner at a time.
class Map_Cascade_1 {
public:
    bool contains(int64_t k1) const { return m_map.count(k1) != 0; }
    int64_t get(int64_t k1) const;
    void set(int64_t k1, int64_t value) { m_map[k1] = value; }
    size_t size() const { return m_map.size(); }

    static constexpr int64_t kMissing = -9999;

    std::map<int64_t, int64_t> m_map;
};

class Map_Cascade_2 {
public:
    bool contains(int64_t k1, int64_t k2) const;
    int64_t get(int64_t k1, int64_t k2) const;
    void set(int64_t k1, int64_t k2, int64_t value);

    std::map<int64_t, std::shared_ptr<Map_Cascade_1>> m_map;
};

class Map_Cascade_3 {
public:
    bool contains(int64_t k1, int64_t k2, int64_t k3) const;
    int64_t get(int64_t k1, int64_t k2, int64_t k3) const;
    void set(int64_t k1, int64_t k2, int64_t k3, int64_t value);
    // The number of values stored at the innermost level.
    int64_t size() const;

    std::map<int64_t, std::shared_ptr<Map_Cascade_2>> m_map;
};

}  // namespace Tarnwick
