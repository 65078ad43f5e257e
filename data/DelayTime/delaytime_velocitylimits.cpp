/*
 * Holds a growable list of velocity ranges by refractor number and moves it to and from a binary
 * buffer. The reading constructor and serialize must keep the same field order and widths, since
 * the entries carry no tags. entry_get appends defaults where the list is too short, so a failed
 * read still leads to usable entries.
 */
#include "data/DelayTime/delaytime_velocitylimits.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <string>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/delaytime_velocitylimits";
}

DelayTime_VelocityLimits::DelayTime_VelocityLimits()
{
    for (int32_t i = 0; i < kDefaultCount; ++i) m_list.push_back(std::make_shared<DelayTime_VelocityLimits_Entry>());
}

DelayTime_VelocityLimits::DelayTime_VelocityLimits(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 4 || b.getInt32() != kMagic) return;
    if (b.remaining() < 4 || b.getInt32() != kVersion) return;
    if (b.remaining() < 4) return;
    const int32_t count = b.getInt32();
    // Dividing the bytes left, instead of multiplying the count, avoids overflow and refuses a bad
    // count before reserve allocates for it. With 40 bytes left, 40 / 18 = 2, so a count of 3 is
    // refused.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kEntryBytes) {
        VELMORA_REPORT("Bad entry count " + std::to_string(count));
        return;
    }
    m_list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto e = std::make_shared<DelayTime_VelocityLimits_Entry>();
        e->Apply = b.getInt16() != 0;
        e->Minimum = b.getDouble();
        e->Maximum = b.getDouble();
        m_list.push_back(std::move(e));
    }
}

void DelayTime_VelocityLimits::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_list.size()));
    for (const auto& e : m_list) {
        b.putInt16(e->Apply ? 1 : 0);
        b.putDouble(e->Minimum);
        b.putDouble(e->Maximum);
    }
}

std::shared_ptr<DelayTime_VelocityLimits_Entry> DelayTime_VelocityLimits::entry_get(int32_t n)
{
    // Slot 0 stays in the list, so reaching entry n takes n + 1 stored entries.
    if (n < 1) n = 1;
    while (static_cast<int64_t>(m_list.size()) <= n) m_list.push_back(std::make_shared<DelayTime_VelocityLimits_Entry>());
    return m_list[static_cast<size_t>(n)];
}

}  // namespace Tarnwick
