#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Buffer;

// A range of values that grows value by value or by merging. `min` and `max`
// mean something only while `valid` is set; then min <= max.
class Bounds {
public:
    Bounds() = default;
    // Reads the stored form at the buffer's cursor (magic 467812, version
    // 1000, int16 validity, min, max: 26 bytes).
    explicit Bounds(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // Values that are not numbers are ignored.
    void update(double value);
    void merge(const std::shared_ptr<Bounds>& other);
    // Widens a valid range at both ends by the largest of (max - min) p / 200,
    // max(|min|, |max|) p / 20000 and 1e-4.
    void expand(double percentage);
    void print(const std::string& label) const;

    static constexpr int32_t kMagic = 467812;
    static constexpr int32_t kVersion = 1000;
    static constexpr uint64_t kRecordBytes = 26;

    bool valid = false;
    double min = 0.0;
    double max = 0.0;
};

}  // namespace Tarnwick
