#include "data/Shared/orderedsum.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Cells laid out as runs of the given lengths, one after the other.
struct Cells {
    std::vector<float> values;
    std::unique_ptr<bool[]> valid;
    std::vector<OrderedSum::Run> runs;
};

Cells cellsOf(const std::vector<size_t>& lengths, const std::function<float(size_t)>& value,
              const std::function<bool(size_t)>& valid)
{
    Cells c;
    size_t total = 0;
    for (const size_t n : lengths) total += n;
    c.values.resize(total);
    c.valid = std::make_unique<bool[]>(total);
    for (size_t k = 0; k < total; ++k) {
        c.values[k] = value(k);
        c.valid[k] = valid(k);
    }
    size_t at = 0;
    for (const size_t n : lengths) {
        c.runs.push_back({c.values.data() + at, c.valid.get() + at, n});
        at += n;
    }
    return c;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint32_t g_state = 88172645u;
uint32_t nextRandom()
{
    g_state ^= g_state << 13;
    g_state ^= g_state >> 17;
    g_state ^= g_state << 5;
    return g_state;
}

// A float of random sign, exponent in [low, high] and mantissa.
float randomFloat(int low, int high)
{
    const uint32_t r = nextRandom();
    const float m = 1.0f + float(r & 0xFFFFFF) / float(1 << 24);
    const float v = std::ldexp(m, low + int(nextRandom() % uint32_t(high - low + 1)));
    return (r >> 31) ? -v : v;
}

// The sums against the plain loops of their contract, bit for bit, over
// runs shorter and longer than a block: terms of every size and sign, sums
// hovering around zero, crossing binades and landing on powers of two, every
// addition a tie, down to the edge of a binade, -0, subnormal terms, sums
// that overflow, terms that are not numbers.
TEST(OrderedSum, SumsAreThoseOfThePlainLoops)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        double start;
        std::function<float(size_t)> value;
        std::function<bool(size_t)> valid;
    };
    const auto all = [](size_t) { return true; };
    const auto most = [](size_t k) { return (k * 7 + k / 13) % 11 != 0; };
    const Case cases[] = {
        {"mixed sizes and signs", 0.0, [](size_t) { return randomFloat(-40, 12); }, most},
        {"slice values", 0.0,
         [](size_t k) { return std::sin(0.01f * float(k % 1000 + k / 1000)) + 0.1f * randomFloat(-8, -1); }, all},
        {"near zero", 0.0, [](size_t k) { return (k % 2 ? -1.0f : 1.0f) * (1.0f + float(k % 5) * 0x1p-23f); }, most},
        {"positive, crossing binades", 0.00001, [](size_t) { return std::fabs(randomFloat(-30, 0)); }, most},
        {"ones onto powers of two", 0.0, [](size_t) { return 1.0f; }, all},
        {"every addition a tie", 1.0 + 0x1p-52, [](size_t) { return 0x1p-53f; }, all},
        {"ties among others", 1024.0 + 0x1p-42,
         [](size_t k) { return k % 3 ? 0x1p-43f : std::fabs(randomFloat(-20, -2)); }, all},
        // Down to the lower edge of the binade, where the grid turns finer:
        // 1 + u - 1.3 u is 1 - u / 2, not the 1 that rounding the term to
        // the binade's step u would give.
        {"onto the edge of a binade", 1.0 + 0x1p-52,
         [](size_t k) { return k % 350 == 39 ? -1.3f * 0x1p-52f : 0.0f; }, all},
        // Up into the next binade, whose step drops the start's last bit,
        // and back.
        {"across a binade and back", 2047.0 + 0x1p-42, [](size_t k) { return k % 2 ? -1.0f : 1.0f; }, all},
        // The same after blocks that keep below the next binade: terms on a
        // grid the start's last bit is not on.
        {"across a binade after blocks below it", 2047.0 + 0x1p-42,
         [](size_t k) { return k < 2800 ? (k % 2 ? 0.5f : -0.5f) : (k % 2 ? -1.0f : 1.0f); }, all},
        {"negative zeros", -0.0, [](size_t) { return -0.0f; }, all},
        {"negative zeros, one +0", -0.0, [](size_t k) { return k == 70000 || k == 9 ? 0.0f : -0.0f; }, all},
        {"subnormal terms", 0.0, [](size_t k) { return float(k % 7) * 1e-45f; }, all},
        {"overflow", 0.0, [](size_t) { return FLT_MAX; }, all},
        {"one NaN", 5.0, [nan](size_t k) { return k == 40000 || k == 20 ? nan : randomFloat(-3, 3); }, all},
        {"both infinities", 0.0, [inf](size_t k) { return k == 30 || k == 50000 ? inf : k == 31 || k == 50001 ? -inf : 1.0f; }, all},
        {"nothing valid", 0.25, [](size_t) { return 3.0f; }, [](size_t) { return false; }},
    };
    const std::vector<std::vector<size_t>> layouts = {
        {0, 1, 7, 31, 32, 33, 1023, 1024, 1025, 1500},  // runs about a block long
        std::vector<size_t>(120, 700),                  // many rows
        {3, 70000, 1, 12345, 0, 515},                   // long and odd runs
    };
    for (const Case& c : cases)
        for (size_t l = 0; l < layouts.size(); ++l) {
            SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(l));
            const Cells cells = cellsOf(layouts[l], c.value, c.valid);
            double plain = c.start;
            int64_t held = 0;
            for (size_t k = 0; k < cells.values.size(); ++k) {
                plain += cells.valid[k] ? double(cells.values[k]) : 0.0;
                held += cells.valid[k];
            }
            int64_t counted = -1;
            const double sum = OrderedSum::values(c.start, cells.runs, &counted);
            EXPECT_TRUE(sameBits(sum, plain)) << sum << " for " << plain;
            EXPECT_EQ(counted, held);
            for (const double centre : {plain / double(std::max<int64_t>(held, 1)), 1.0 / 3.0, -7.5e-9}) {
                double deviations = c.start;
                for (size_t k = 0; k < cells.values.size(); ++k)
                    deviations += cells.valid[k] ? std::fabs(cells.values[k] - centre) : 0.0;
                const double d = OrderedSum::deviations(c.start, cells.runs, centre);
                EXPECT_TRUE(sameBits(d, deviations)) << d << " for " << deviations << " about " << centre;
            }
        }
}

// 1 added count times, from starts below 1, at the edge of a power of two
// and where 1 no longer is a whole step, against the plain loop at every
// count up to 20,000 and at a few large ones.
TEST(OrderedSum, OnesAreThoseOfThePlainLoop)
{
    for (const double start : {0.00001, 0.0, -0.0, 0.3, 1.0, 1023.75, -2.5, 0x1p52 - 3.0, 0x1p53 + 2.0, 1e-300}) {
        SCOPED_TRACE(start);
        double plain = start;
        int64_t wrong = 0;
        for (int64_t count = 0; count <= 3000000; ++count) {
            if (count > 0) plain += 1.0;
            if ((count <= 20000 || count % 999983 == 0 || count == 3000000) &&
                !sameBits(OrderedSum::ones(start, count), plain) && ++wrong <= 3)
                ADD_FAILURE() << count << ": " << OrderedSum::ones(start, count) << " for " << plain;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(sameBits(OrderedSum::ones(start, -4), start));
    }
}

}  // namespace
}  // namespace Tarnwick::Test
