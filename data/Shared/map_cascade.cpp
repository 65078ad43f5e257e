#include "data/Shared/map_cascade.h"

#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/map_cascade";
}  // namespace

int64_t Map_Cascade_1::get(int64_t k1) const
{
    const auto it = m_map.find(k1);
    if (it != m_map.end()) return it->second;
    VELMORA_REPORT("Bad key");
    return kMissing;
}

bool Map_Cascade_2::contains(int64_t k1, int64_t k2) const
{
    const auto it = m_map.find(k1);
    return it != m_map.end() && it->second->contains(k2);
}

int64_t Map_Cascade_2::get(int64_t k1, int64_t k2) const
{
    const auto it = m_map.find(k1);
    if (it != m_map.end()) {
        const auto inner = it->second->m_map.find(k2);
        if (inner != it->second->m_map.end()) return inner->second;
    }
    VELMORA_REPORT("bad key");
    return Map_Cascade_1::kMissing;
}

void Map_Cascade_2::set(int64_t k1, int64_t k2, int64_t value)
{
    std::shared_ptr<Map_Cascade_1>& inner = m_map[k1];
    if (!inner) inner = std::make_shared<Map_Cascade_1>();
    inner->set(k2, value);
}

bool Map_Cascade_3::contains(int64_t k1, int64_t k2, int64_t k3) const
{
    const auto it = m_map.find(k1);
    return it != m_map.end() && it->second->contains(k2, k3);
}

int64_t Map_Cascade_3::get(int64_t k1, int64_t k2, int64_t k3) const
{
    // One descent through the three levels.
    const auto it = m_map.find(k1);
    if (it != m_map.end()) {
        const auto& twoLevels = it->second->m_map;
        const auto inner = twoLevels.find(k2);
        if (inner != twoLevels.end()) {
            const auto value = inner->second->m_map.find(k3);
            if (value != inner->second->m_map.end()) return value->second;
        }
    }
    VELMORA_REPORT("bad key");
    return Map_Cascade_1::kMissing;
}

void Map_Cascade_3::set(int64_t k1, int64_t k2, int64_t k3, int64_t value)
{
    std::shared_ptr<Map_Cascade_2>& inner = m_map[k1];
    if (!inner) inner = std::make_shared<Map_Cascade_2>();
    inner->set(k2, k3, value);
}

int64_t Map_Cascade_3::size() const
{
    int64_t n = 0;
    for (const auto& [k1, two] : m_map)
        for (const auto& [k2, one] : two->m_map) n += static_cast<int64_t>(one->size());
    return n;
}

}  // namespace Tarnwick
