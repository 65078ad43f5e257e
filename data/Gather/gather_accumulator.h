#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Gather;

// Collects the traces of a stream of gathers that arrive in arbitrary chunks
// and cuts them into one gather per point of a grouping table: a cut falls
// wherever the group table's "LineNumber", "PointNumber" or "PointIndex"
// changes. The traces are shared, not copied.
//
// Use: add a chunk, then hand on `m_last` while `ready(false)` answers true;
// after the last chunk do the same with `ready(true)`.
class Gather_Accumulator {
public:
    Gather_Accumulator();

    void add(const std::shared_ptr<Gather>& gather);
    // True when a group was cut off into `m_last`. Without `flush` the last
    // group waits for more traces.
    bool ready(bool flush);
    // Moves the first n traces into a new gather in `m_last`; its trace count.
    int32_t cut(int32_t n);

    std::shared_ptr<Gather> m_accumulated;
    std::string m_groupTable;
    bool m_sameDictionary = false;
    std::shared_ptr<Gather> m_last;
    int32_t m_gathersMade = 0;
    int64_t m_tracesMade = 0;
};

}  // namespace Tarnwick
