#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Tarnwick {

// The names of the per-refractor columns and grids of the delay-time model:
// a base word for the quantity (key), an underscore and the refractor number
// 0 to 7 ("DelayTime_1", "Velocity_0"). Number 0 is the weathering layer. A
// process-wide read-only table, built once on first use; any thread may ask
// it for names without a lock.
class DT_Strings {
public:
    static const DT_Strings& instance();

    // The composed name; a pair outside the table (key outside 0 to 22,
    // number outside 0 to 7) prints a line, reports "bad key" and gives
    // "BadColumn".
    std::string name(int32_t key, int32_t number) const;

    // Keys of the quantities.
    static constexpr int32_t kDelayTime = 0;
    static constexpr int32_t kVelocity = 1;
    static constexpr int32_t kAnisotropyPercent = 2;
    static constexpr int32_t kAnisotropyAzimuth = 3;
    static constexpr int32_t kElevation = 4;
    static constexpr int32_t kError = 5;
    static constexpr int32_t kCount = 6;
    static constexpr int32_t kMinOffset = 18;
    static constexpr int32_t kMaxOffset = 19;
    static constexpr int32_t kEpsilon = 21;
    static constexpr int32_t kDelta = 22;
    static constexpr int32_t kLastKey = 22;
    static constexpr int32_t kMaxNumber = 7;

    std::map<int32_t, std::string> m_words;
    std::map<std::pair<int32_t, int32_t>, std::string> m_names;

private:
    DT_Strings();
};

}  // namespace Tarnwick
