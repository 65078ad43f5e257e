#include "data/Velocity/moveout.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

std::shared_ptr<Array_Float_1D> filled(uint64_t n, float v)
{
    auto a = std::make_shared<Array_Float_1D>(n);
    a->fill(v);
    return a;
}

}  // namespace

TEST(Moveout, TimesAndStretch)
{
    Moveout m(0, 4, 100);
    m.compute_v(true, 0, filled(100, 2000));
    for (int32_t i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(m.m_times->m_data[i], 4.0f * i);
    EXPECT_EQ(m.m_stretch->m_data[0], 1.0f) << "sample 0 copies sample 1";
    EXPECT_FLOAT_EQ(m.m_stretch->m_data[50], 1.0f);

    // Offset 1000 at 2000 units/s: 500 ms of moveout at t0 = 0.
    auto v = filled(100, 2000);
    v->m_data[10] = 0.5f;
    m.compute_v(true, 1000, v);
    EXPECT_FLOAT_EQ(m.m_times->m_data[10], 40.0f) << "a velocity below 1 keeps t0";
    EXPECT_NEAR(m.m_times->m_data[75], 1000.0 * std::sqrt(0.25 + 0.09), 1e-3);
    EXPECT_EQ(m.m_stretch->m_data[1], 5.0f) << "at most 5";
    EXPECT_NEAR(m.m_stretch->m_data[75], std::sqrt(0.34) / 0.3, 1e-5);

    Reports reports;
    const float before = m.m_times->m_data[75];
    m.compute_v(true, 2000, nullptr);
    m.compute_v(true, 2000, filled(99, 2000));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad v", "Incorrect lengths"}));
    EXPECT_EQ(m.m_times->m_data[75], before);
}

// A 25 % mute removes every sample above the deepest whose moveout time
// reaches 1.25 t0; the others are the trace read at their moveout times.
TEST(Moveout, ApplyMutesAndCorrects)
{
    Moveout m(0, 4, 250);
    m.compute_v(true, 1000, filled(250, 2000));
    // Stretch sqrt(0.25 + t0^2) / t0 reaches 1.25 down to t0 = 2/3 s.
    const int32_t mute = m.mute_index(25);
    EXPECT_EQ(mute, 166);
    EXPECT_EQ(m.m_keep->m_data[mute], 0.0f);
    EXPECT_EQ(m.m_keep->m_data[mute + 1], 1.0f);

    // A trace whose value is its time: the corrected samples are the
    // moveout times themselves from the mute on.
    auto trace = std::make_shared<Array_Float_1D>(500);
    for (int32_t i = 0; i < 500; ++i) trace->m_data[i] = 4.0f * i;
    m.apply(trace, 0, 4, 25);
    EXPECT_EQ(m.m_muteIndex, mute);
    for (int32_t i = mute; i < 250; ++i) EXPECT_NEAR(m.m_corrected->m_data[i], m.m_times->m_data[i], 1e-3) << i;
    EXPECT_NEAR(m.m_corrected->m_data[200], 1000.0 * std::sqrt(0.89), 1e-3);
    for (int32_t i = 0; i < mute; ++i) EXPECT_EQ(m.m_corrected->m_data[i], 0.0f);

    // No stretch reaches 1000 %: nothing is muted, sample 0 still not kept.
    EXPECT_EQ(m.mute_index(1000), 0);
    EXPECT_EQ(m.m_keep->m_data[0], 0.0f);
}
