#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

// The picks of one dataset connection waiting to be written into its trace
// table: the pick column, the smallest and largest Counter added, the pick
// time (milliseconds) of every Counter, a later pick of a Counter replacing
// the earlier one, and every (Counter, pick) in the order added, repeats
// included. One thread fills a collection; a disk table's `merge_picks` or
// `SqliteShared::updateTraceFromPicks` then reads it.
class StreamBatchPickData_File {
public:
    static std::shared_ptr<StreamBatchPickData_File> create()
    {
        return std::make_shared<StreamBatchPickData_File>();
    }

    void add(int64_t counter, float pick)
    {
        if (Map.empty()) {
            m_counterMin = counter;
            m_counterMax = counter;
        }
        if (counter < m_counterMin) m_counterMin = counter;
        if (counter > m_counterMax) m_counterMax = counter;
        Map[counter] = pick;
        m_arrivals.emplace_back(counter, pick);
    }

    // Forgets every pick (once they are written), keeping the column.
    void clear()
    {
        Map.clear();
        m_arrivals.clear();
        m_counterMin = 0;
        m_counterMax = 0;
    }

    // The pick column.
    std::string PickName;
    // Set from the first pick added.
    int64_t m_counterMin = 0;
    int64_t m_counterMax = 0;
    // Counter (the row of the trace table) to pick time.
    std::map<int64_t, float> Map;
    // (Counter, pick) in the order added.
    std::vector<std::pair<int64_t, float>> m_arrivals;
};

}  // namespace Tarnwick
