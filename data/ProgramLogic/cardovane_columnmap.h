#pragma once

#include <map>
#include <mutex>
#include <string>

namespace Tarnwick {

// The names of trace-table columns as the sibling product Cardovane writes
// them and as this system knows them. Its receiver is our station, its trace
// index our Counter, and its first-break pick columns begin with "FBP" where
// ours begin with "Pick". A few names are fixed pairs; any other name is
// translated by replacing the first "FBP" with "Pick" (or back), and the
// result is kept so that the rule runs once per name.
//
// Every translation holds the map's mutex, so one map (the process-wide one
// above all) serves any number of threads.
class Cardovane_ColumnMap {
public:
    // Both maps hold the fixed pairs.
    Cardovane_ColumnMap();
    // The process-wide map, made on first use.
    static Cardovane_ColumnMap& instance();

    // Sibling name to ours.
    std::string translate(const std::string& siblingName);
    // Our name to the sibling's.
    std::string translate_reverse(const std::string& ownName);

    std::map<std::string, std::string> m_ownToSibling;
    std::map<std::string, std::string> m_siblingToOwn;

private:
    static std::string translated(std::map<std::string, std::string>& cache, const std::string& name,
                                  const std::string& from, const std::string& to);

    std::mutex m_mutex;
};

}  // namespace Tarnwick
