/*
 * Exercises a minimum/maximum range through its whole life: fed with values, merged, widened,
 * written to a buffer and read back, and printed. A range counts only once it has taken in a
 * number, and most tests also try the empty one. The tests of bad stored data count lines in the
 * process-wide error reporter, so they compare against the count at their start.
 */
#include "data/Shared/bounds.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;

namespace {

std::shared_ptr<Bounds> range(double lo, double hi)
{
    auto b = std::make_shared<Bounds>();
    b->update(lo);
    b->update(hi);
    return b;
}

}  // namespace

TEST(Bounds, UpdateAndMerge)
{
    Bounds b;
    EXPECT_FALSE(b.valid);
    b.update(3);
    b.update(-1);
    b.update(std::nan(""));
    b.update(2);
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(b.min, -1);
    EXPECT_EQ(b.max, 3);

    // A first value that is not a number leaves the range empty, so later
    // values still count.
    Bounds n;
    n.update(std::nan(""));
    EXPECT_FALSE(n.valid);
    n.update(4);
    EXPECT_EQ(n.min, 4);

    Bounds m;
    m.merge(range(2, 3));
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.min, 2);
    EXPECT_EQ(m.max, 3);
    // Neither an empty range nor a null pointer may disturb the limits already held.
    m.merge(std::make_shared<Bounds>());
    m.merge(nullptr);
    EXPECT_EQ(m.min, 2);
    EXPECT_EQ(m.max, 3);
    m.merge(range(-5, 0));
    EXPECT_EQ(m.min, -5);
}

TEST(Bounds, Expand)
{
    struct Case {
        double lo, hi, p, expectLo, expectHi;
    };
    // The third number is a percentage of the width, split over both ends: 0 to 100 at 10 gains 10
    // in all, 5 on each side. A range of no width still opens, by 0.5 each way at 1000 and by 1e-4
    // at 0.
    const Case cases[] = {
        {0, 100, 10, -5, 105},
        {1000, 1000, 10, 999.5, 1000.5},
        {0, 0, 3, -1e-4, 1e-4},
        {-200, -100, 2, -201, -99},
    };
    for (const auto& c : cases) {
        auto b = range(c.lo, c.hi);
        b->expand(c.p);
        EXPECT_DOUBLE_EQ(b->min, c.expectLo) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(b->max, c.expectHi) << c.lo << " " << c.hi;
    }
    Bounds empty;
    empty.expand(10);
    EXPECT_FALSE(empty.valid);
}

TEST(Bounds, StoredForm)
{
    auto b = range(-1.5, 0.1);
    auto buffer = std::make_shared<Buffer>(4);
    b->serialize(buffer);
    // Four bytes of magic, four of version (E8 03 is 1000, low byte first), a 16-bit valid flag at
    // offset 8, then two 8-byte doubles make 26.
    ASSERT_EQ(buffer->m_position, 26u);
    EXPECT_EQ(std::vector<uint8_t>(buffer->data(), buffer->data() + 26),
              hexToBytes("64 23 07 00 E8 03 00 00 01 00 00 00 00 00 00 00 F8 BF 9A 99 99 99 99 99 B9 3F"));

    // Reading starts at the buffer's position, which writing left at the end.
    buffer->m_position = 0;
    Bounds back(buffer);
    EXPECT_TRUE(back.valid);
    // Compared as bytes, since 0.1 has no exact binary form and must still return bit for bit.
    EXPECT_EQ(std::memcmp(&back.min, &b->min, 8), 0);
    EXPECT_EQ(std::memcmp(&back.max, &b->max, 8), 0);
    EXPECT_EQ(buffer->m_position, 26u);

    auto empty = std::make_shared<Buffer>(4);
    Bounds().serialize(empty);
    EXPECT_EQ(empty->getInt16At(8), 0);
}

TEST(Bounds, BadStoredForms)
{
    const size_t start = ErrorReporter::instance().recordedLines().size();
    auto badMagic = bufferOf("65 23 07 00 E8 03 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Bounds a(badMagic);
    EXPECT_FALSE(a.valid);
    // Magic and version are both consumed before the refusal; the flag and limits are not.
    EXPECT_EQ(badMagic->m_position, 8u);
    auto lines = ErrorReporter::instance().recordedLines();
    ASSERT_EQ(lines.size(), start + 2);
    EXPECT_EQ(lines.back(), "FILE data/Shared/bounds  LINE 21  MESSAGE Bad magic");

    auto otherVersion = bufferOf("64 23 07 00 E9 03 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Bounds v(otherVersion);
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(otherVersion->m_position, 8u);
    EXPECT_EQ(ErrorReporter::instance().recordedLines().size(), start + 2);  // silent

    // Twelve bytes hold the header and a set flag but only two bytes of the first limit, so the
    // range must stay invalid despite its flag.
    Bounds cut(bufferOf("64 23 07 00 E8 03 00 00 01 00 00 00"));
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(ErrorReporter::instance().recordedLines().size(), start + 4);
}

TEST(Bounds, Print)
{
    testing::internal::CaptureStdout();
    range(1, 2.5)->print("x");
    Bounds().print("y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bounds::print x  1  2.5\nBounds::print y  Not valid\n");
}
