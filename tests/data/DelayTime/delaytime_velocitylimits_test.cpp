/*
 * Checks how a list of velocity limits is written, read back and looked up by refractor number.
 * Records are spelled out in hex, which pins the byte layout itself and not just a round trip. A
 * lookup can lengthen the list, so the order of lookups and size checks matters.
 */
#include "data/DelayTime/delaytime_velocitylimits.h"

#include "data/Shared/buffer.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

std::shared_ptr<Buffer> bufferOf(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

// magic 97747, version 1000
const char* kHeader = "D37D0100 E8030000";
// Apply 1, 500.0, 4000.0
const char* kEntry = "0100 0000000000407F40 000000000040AF40";

}  // namespace

TEST(DelayTime_VelocityLimits, DefaultSetBytes)
{
    DelayTime_VelocityLimits limits;
    auto b = std::make_shared<Buffer>(10);
    limits.serialize(b);
    // 8 header bytes, 4 for the count and 20 entries of 18 (2 for Apply, 8 for each limit) make
    // 372.
    ASSERT_EQ(b->position(), 372u);
    // header, count 20, then "not applied, 10, 30000"
    EXPECT_EQ(bytesToHex(b->data(), 30),
              bytesToHex(hexToBytes(std::string(kHeader) + "14000000 0000 0000000000002440 00000000004CDD40").data(),
                         30));
}

TEST(DelayTime_VelocityLimits, ReadsWrittenBytesAndHandsOutDefaults)
{
    auto b = bufferOf(std::string(kHeader) + "03000000" + "0000 0000000000002440 0000000000002440" + kEntry + kEntry);
    DelayTime_VelocityLimits limits(b);
    ASSERT_EQ(limits.m_list.size(), 3u);
    EXPECT_TRUE(limits.entry_get(2)->Apply);
    EXPECT_EQ(limits.entry_get(2)->Minimum, 500.0);
    EXPECT_EQ(limits.entry_get(1)->Maximum, 4000.0);
    // Below 1 is refractor 1; beyond the list, defaults are appended.
    EXPECT_EQ(limits.entry_get(0), limits.entry_get(1));
    EXPECT_EQ(limits.entry_get(-3), limits.entry_get(1));
    // The list holds indices 0 to 2, so asking for 7 appends 3 to 7.
    auto e7 = limits.entry_get(7);
    EXPECT_EQ(limits.m_list.size(), 8u);
    EXPECT_FALSE(e7->Apply);
    EXPECT_EQ(e7->Maximum, 30000.0);
    // The entry is shared with the list, so a change made through it shows in the next lookup.
    e7->Minimum = 123.0;
    EXPECT_EQ(limits.entry_get(7)->Minimum, 123.0);

    // What serialize writes reads back entry for entry.
    auto out = std::make_shared<Buffer>(10);
    limits.serialize(out);
    // Writing leaves the position at the end, and reading starts from it.
    out->m_position = 0;
    DelayTime_VelocityLimits back(out);
    ASSERT_EQ(back.m_list.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(back.m_list[i]->Apply, limits.m_list[i]->Apply);
        EXPECT_EQ(back.m_list[i]->Minimum, limits.m_list[i]->Minimum);
        EXPECT_EQ(back.m_list[i]->Maximum, limits.m_list[i]->Maximum);
    }
}

TEST(DelayTime_VelocityLimits, BadRecordsGiveAnEmptySet)
{
    struct Case {
        std::string hex;
        bool reported;
    };
    // A wrong magic or version, or a cut header, is dropped silently; a bad count is reported.
    // Count 2 needs 36 entry bytes where 18 follow.
    const Case cases[] = {
        {"D47D0100 E8030000 01000000" + std::string(kEntry), false},  // magic
        {"D37D0100 E9030000 01000000" + std::string(kEntry), false},  // version
        {std::string(kHeader) + "FFFFFF7F" + kEntry, true},          // count beyond the bytes
        {std::string(kHeader) + "02000000" + kEntry, true},
        {std::string(kHeader) + "FFFFFFFF", true},
        {"D37D01", false},
    };
    for (const Case& c : cases) {
        Reports reports;
        DelayTime_VelocityLimits limits(bufferOf(c.hex));
        EXPECT_TRUE(limits.m_list.empty()) << c.hex;
        EXPECT_EQ(reports.messages().size(), c.reported ? 1u : 0u) << c.hex;
        // This lookup appends defaults, so it has to come after the emptiness check.
        EXPECT_EQ(limits.entry_get(3)->Minimum, 10.0);
    }
}
