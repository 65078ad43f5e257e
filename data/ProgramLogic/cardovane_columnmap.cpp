/*
 * Translates column names in both directions through two maps that start with the same fixed
 * pairs. Each public translation takes the lock, then hands its own map and its pair of prefixes
 * to one shared routine. A name worked out in one direction is stored for that direction only.
 */
#include "data/ProgramLogic/cardovane_columnmap.h"

#include <utility>

namespace Tarnwick {

Cardovane_ColumnMap::Cardovane_ColumnMap()
{
    static const std::pair<const char*, const char*> kFixed[] = {
        {"ReceiverID", "StationID"},       {"IndexInFile", "Counter"},
        {"FBP_PickT", "Pick_NearestTime"}, {"FBP_TAP", "Pick_Threshhold"},
        {"FBP_AMP", "Pick_AmplitudeOnset"}, {"FBP_User", "Pick_User"},
    };
    for (const auto& [sibling, own] : kFixed) {
        m_siblingToOwn[sibling] = own;
        m_ownToSibling[own] = sibling;
    }
}

Cardovane_ColumnMap& Cardovane_ColumnMap::instance()
{
    static Cardovane_ColumnMap map;
    return map;
}

std::string Cardovane_ColumnMap::translated(std::map<std::string, std::string>& cache, const std::string& name,
                                            const std::string& from, const std::string& to)
{
    // Fixed pairs are found here, before the replacement rule: "FBP_TAP" gives "Pick_Threshhold",
    // not "Pick_TAP".
    const auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::string result = name;
    const auto at = result.find(from);
    // A name without `from` stays as it is and is cached as its own translation.
    if (at != std::string::npos) result.replace(at, from.size(), to);
    cache.emplace(name, result);
    return result;
}

std::string Cardovane_ColumnMap::translate(const std::string& siblingName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return translated(m_siblingToOwn, siblingName, "FBP", "Pick");
}

std::string Cardovane_ColumnMap::translate_reverse(const std::string& ownName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return translated(m_ownToSibling, ownName, "Pick", "FBP");
}

}  // namespace Tarnwick
