#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Buffer;

// The velocity range of one refractor.
struct DelayTime_VelocityLimits_Entry {
    bool Apply = false;
    double Minimum = 10.0;
    double Maximum = 30000.0;
};

// Per-refractor velocity ranges of a delay-time analysis, indexed by
// refractor number (index 0 is stored but never handed out). Stored as the
// "DTVL" buffer of the delay-time jobs' parameters: magic 97747, version
// 1000, the entry count, then per entry an int16 flag and two doubles.
class DelayTime_VelocityLimits {
public:
    // 20 default entries.
    DelayTime_VelocityLimits();
    // Reads the buffer form at the cursor. A wrong magic or version gives an
    // empty set; a count that the bytes left cannot hold is reported and
    // gives an empty set as well (entry_get then hands out defaults).
    explicit DelayTime_VelocityLimits(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // Entry n (below 1 taken as 1), default entries appended up to it. The
    // stored entry: changes through it change the set.
    std::shared_ptr<DelayTime_VelocityLimits_Entry> entry_get(int32_t n);

    static constexpr int32_t kMagic = 97747;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kDefaultCount = 20;
    static constexpr uint64_t kEntryBytes = 2 + 8 + 8;

    std::vector<std::shared_ptr<DelayTime_VelocityLimits_Entry>> m_list;
};

}  // namespace Tarnwick
