#include "data/Shared/bounds.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/bounds";

// Fixed line number under which log readers know this report.
constexpr uint32_t kLineBadMagic = 21;

}  // namespace

Bounds::Bounds(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    if (!keep) return;
    Buffer& b = *keep;
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    if (magic != kMagic) {
        ErrorReporter::instance().report("Bad magic", kLineBadMagic, kSource);
        return;
    }
    if (version != kVersion) return;
    if (b.remaining() < kRecordBytes - 8) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    const bool v = b.getInt16() != 0;
    min = b.getDouble();
    max = b.getDouble();
    valid = v;
}

void Bounds::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putInt16(valid ? 1 : 0);
    buffer->putDouble(min);
    buffer->putDouble(max);
}

void Bounds::update(double value)
{
    if (std::isnan(value)) return;
    if (!valid) {
        min = max = value;
        valid = true;
        return;
    }
    if (value < min) min = value;
    if (value > max) max = value;
}

void Bounds::merge(const std::shared_ptr<Bounds>& other)
{
    if (!other || !other->valid) return;
    update(other->max);
    update(other->min);
}

void Bounds::expand(double p)
{
    if (!valid) return;
    const double margin =
        std::max({(max - min) * p / 200.0, std::max(std::fabs(min), std::fabs(max)) * p / 20000.0, 1e-4});
    min -= margin;
    max += margin;
}

void Bounds::print(const std::string& label) const
{
    if (valid) std::cout << "Bounds::print " << label <<  << min <<  << max << std::endl;
    else std::cout << "Bounds::print " << label << "  Not valid" << std::endl;
}

}  // namespace Tarnwick
