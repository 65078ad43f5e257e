#include "data/VNS/vns_profile_base.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

// A profile of `columns` columns laid along a line, each with the same node
// elevations and slowness.
void fillColumns(VNS_Profile_Base& p, const std::vector<float>& nodeZ, const std::vector<float>& slowness)
{
    auto z = p.ColumnArray(Hdr::NodeZ);
    auto s = p.ColumnArray(Hdr::Slowness);
    for (int32_t c = 0; c <= p.MaxValidX; ++c)
        for (int32_t k = 0; k < p.NodeCountZ; ++k) {
            z->m_data[c][k] = nodeZ[k];
            s->m_data[c][k] = slowness[k];
        }
}

// A repeatable stream of numbers in [0, 1) from a seed.
struct Uniform {
    uint32_t seed;
    float operator()()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
};

}  // namespace

// ============================================================================
// Construction and line
// ============================================================================

TEST(VnsProfile, SampleFactorAndSampleWeights)
{
    struct Case {
        int32_t argument;
        int32_t factor;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{7, 5}}) {
        VNS_Profile_Base p(10.0, 10, c.argument);
        EXPECT_EQ(p.SampleFactor, c.factor) << c.argument;
        EXPECT_EQ(p.NodeCountSample, c.factor * 9 + 1);
    }
    VNS_Profile_Base p(10.0, 10, 3);
    // Sample 4 lies a third of the way from node 1 to node 2; sample 6 on node 2.
    EXPECT_EQ(p.SampleLowerNode->m_data[4], 1);
    EXPECT_EQ(p.SampleUpperNode->m_data[4], 2);
    EXPECT_NEAR(p.SampleUpperWeight->m_data[4], 1.0f / 3.0f, 1e-6);
    EXPECT_NEAR(p.SampleLowerWeight->m_data[4], 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(p.SampleLowerNode->m_data[6], 2);
    EXPECT_EQ(p.SampleUpperNode->m_data[6], 2);
    EXPECT_EQ(p.SampleLowerWeight->m_data[6], 1.0f);
}

TEST(VnsProfile, SetLineSpansShotToReceiver)
{
    VNS_Profile_Base p(2.0, 5, 2);
    EXPECT_FALSE(p.setLine(0.0, 0.0, 4.99, 0.0));
    EXPECT_EQ(p.MaxValidX, 0);
    ASSERT_TRUE(p.setLine(0.0, 0.0, 5.0, 0.0));
    EXPECT_EQ(p.MaxValidX, 2 + 4);
    EXPECT_NEAR(p.ColumnX->m_data[p.MaxValidX], 5.0, 1e-9);
    EXPECT_NEAR(p.ColumnStep->m_data[3], 5.0 / 6.0, 1e-5);
    ASSERT_TRUE(p.setLine(10.0, 20.0, 10.0, 120.0));
    EXPECT_NEAR(p.ProfileAngle, M_PI / 2, 1e-12);
    EXPECT_NEAR(p.ColumnY->m_data[p.MaxValidX], 120.0, 1e-6);
    EXPECT_NEAR(p.ColumnDistance->m_data[10], 10 * 100.0 / 54, 1e-4);
    // Longer than (ColumnCount - 5) spacings: the columns grow first.
    ASSERT_TRUE(p.setLine(0.0, 0.0, 2000.0, 0.0));
    EXPECT_EQ(p.ColumnCount, 1000 + 54);
    EXPECT_EQ(p.MaxValidX, 1004);
    EXPECT_EQ(p.ColumnArray(Hdr::NodeZ)->length1, 1054);
}

// ============================================================================
// Land shots
// ============================================================================

TEST(VnsProfile, UniformLandShotAtTheSurface)
{
    VNS_Profile_Base p(10.0, 5, 2);
    ASSERT_TRUE(p.setLine(0.0, 0.0, 333.0, 0.0));
    fillColumns(p, {100, 90, 80, 70, 60}, std::vector<float>(5, 0.5f));
    p.fireShot(-1e6f);
    EXPECT_EQ(p.FireState, 1);
    EXPECT_TRUE(p.ShotValid);
    EXPECT_NEAR(p.ShotWorldZ, 100.0 - 0.0001, 1e-5);
    p.setReceiver(-1e6f);
    EXPECT_NEAR(p.ReceiverTime, std::sqrt(333.0 * 333.0 + 1e-5) * 0.5 + 0.00005, 2e-3);
    EXPECT_EQ(p.MaxDepth, 0.0);
    EXPECT_DOUBLE_EQ(p.ReceiverTime, p.ColumnArray(Hdr::Time)->m_data[p.MaxValidX][0]);
    // The shot on an inner node: time 0 at that sample.
    p.fireShot(80.0f);
    EXPECT_EQ(p.LowerShotIndexZ, 4);
    EXPECT_EQ(p.SampleArray(Hdr::Time)->m_data[0][4], 0.0f);
    // Below the bottom node: just above it.
    p.fireShot(0.0f);
    EXPECT_NEAR(p.ShotWorldZ, 60.001, 1e-4);
}

// Every sample of a column gets its own time, whatever the sample count: in
// uniform slowness no sample of the last column is reached faster than along
// the straight line from the shot, none by a tenth slower, and every back
// pointer names a sample of the column before.
TEST(VnsProfile, EverySampleOfAUniformColumnIsTimedFromTheShot)
{
    struct Case {
        int32_t nodes, factor;
    };
    // 9, 10, 16, 17 and 61 samples: short of, at and past whole blocks of eight.
    for (const Case c : {Case{5, 2}, Case{4, 3}, Case{4, 5}, Case{9, 2}, Case{13, 5}}) {
        VNS_Profile_Base p(4.0, c.nodes, c.factor);
        ASSERT_TRUE(p.setLine(0.0, 0.0, 160.0, 0.0));
        std::vector<float> z(static_cast<size_t>(c.nodes));
        for (int32_t k = 0; k < c.nodes; ++k) z[static_cast<size_t>(k)] = 50.0f - 6.0f * k;
        fillColumns(p, z, std::vector<float>(static_cast<size_t>(c.nodes), 0.5f));
        p.fireShot(-1e6f);
        ASSERT_EQ(p.FireState, 1) << c.nodes << " x " << c.factor;
        const int32_t n = p.NodeCountSample;
        const int32_t M = p.MaxValidX;
        const float* zM = p.SampleArray(Hdr::NodeZ)->m_data[M];
        const float* tM = p.SampleArray(Hdr::Time)->m_data[M];
        const double x = p.ColumnDistance->m_data[M];
        for (int32_t i = 0; i < n; ++i) {
            const double straight = std::hypot(x, p.ShotWorldZ - zM[i]) * 0.5;
            EXPECT_GE(tM[i], straight * (1.0 - 1e-5)) << n << " samples, sample " << i;
            EXPECT_LE(tM[i], straight * 1.1) << n << " samples, sample " << i;
        }
        for (int32_t col = 2; col <= M; ++col)
            for (int32_t i = 0; i < n; ++i) {
                const int32_t from = p.BackSample->m_data[col][i];
                ASSERT_TRUE(from >= 0 && from < n) << n << " samples, column " << col << " sample " << i;
            }
    }
}

TEST(VnsProfile, AColumnBelowACliffTakesTheShortestStepFromTheColumnBefore)
{
    // Column 7 lies 200 below column 6: no sample of column 6 is within the
    // step's vertical reach, so each of its samples takes the shortest step
    // from the samples of column 6 at most 12 rows away (the widest window,
    // for so steep a step), and its back pointer names that sample. 21
    // samples: two whole blocks of eight and a part one.
    VNS_Profile_Base p(10.0, 11, 2);
    ASSERT_TRUE(p.setLine(0.0, 0.0, 100.0, 0.0));
    auto z = p.ColumnArray(Hdr::NodeZ);
    auto s = p.ColumnArray(Hdr::Slowness);
    for (int32_t c = 0; c <= p.MaxValidX; ++c)
        for (int32_t k = 0; k < p.NodeCountZ; ++k) {
            z->m_data[c][k] = (c < 7 ? 0.0f : -200.0f) - 6.0f * k;
            s->m_data[c][k] = 0.5f + 0.01f * k;
        }
    p.fireShot(0.0f);
    ASSERT_EQ(p.FireState, 1);
    const int32_t n = p.NodeCountSample;
    const float* zp = p.SampleArray(Hdr::NodeZ)->m_data[6];
    const float* zc = p.SampleArray(Hdr::NodeZ)->m_data[7];
    const float* sp = p.SampleArray(Hdr::Slowness)->m_data[6];
    const float* sc = p.SampleArray(Hdr::Slowness)->m_data[7];
    const float* tp = p.SampleArray(Hdr::Time)->m_data[6];
    const float* tc = p.SampleArray(Hdr::Time)->m_data[7];
    const double a = p.ColumnStep->m_data[7];
    const auto step = [&](int32_t i, int32_t j) {
        const double g = std::fabs(double(zp[j]) - zc[i]);
        return std::sqrt(g * g + a * a) * ((double(sc[i]) + sp[j]) * 0.5) + tp[j];
    };
    for (int32_t i = 0; i < n; ++i) {
        double shortest = 1e30;
        for (int32_t j = std::max(0, i - 12); j <= std::min(n - 1, i + 12); ++j)
            shortest = std::min(shortest, step(i, j));
        EXPECT_NEAR(tc[i], shortest, shortest * 1e-6) << i;
        const int32_t from = p.BackSample->m_data[7][i];
        ASSERT_TRUE(from >= 0 && from < n) << i;
        EXPECT_NEAR(step(i, from), shortest, shortest * 1e-6) << i;
    }
}

// On rough layers every sample of every column, in whole and part blocks
// alike, is no slower than any step from the samples of the column before
// that every window holds: those at most 4 rows away whose depth step is
// within 3 column steps + 1 m. Its time is the step from the sample its
// back pointer names.
TEST(VnsProfile, EverySampleOfARoughProfileTakesNoSlowerStepThanItsNearestRowsOffer)
{
    struct Case {
        int32_t nodes, factor;
    };
    // 5, 9, 11, 13, 16, 21 and 61 samples.
    for (const Case c : {Case{3, 2}, Case{5, 2}, Case{6, 2}, Case{5, 3}, Case{4, 5}, Case{11, 2}, Case{13, 5}}) {
        VNS_Profile_Base p(4.0, c.nodes, c.factor);
        ASSERT_TRUE(p.setLine(0.0, 0.0, 320.0, 0.0));
        auto z = p.ColumnArray(Hdr::NodeZ);
        auto s = p.ColumnArray(Hdr::Slowness);
        Uniform next{12345u + 7u * static_cast<uint32_t>(c.nodes * c.factor)};
        float top = 100.0f;
        for (int32_t col = 0; col <= p.MaxValidX; ++col) {
            top += (next() - 0.5f) * 6.0f;
            float depth = 0.0f;
            for (int32_t k = 0; k < p.NodeCountZ; ++k) {
                z->m_data[col][k] = top - depth;
                depth += 1.0f + next() * 8.0f;
                s->m_data[col][k] = 0.2f + next() * 2.0f;
            }
        }
        p.fireShot(-1e6f);
        ASSERT_EQ(p.FireState, 1) << c.nodes << " x " << c.factor;
        const int32_t n = p.NodeCountSample;
        const auto Z = p.SampleArray(Hdr::NodeZ)->m_data;
        const auto S = p.SampleArray(Hdr::Slowness)->m_data;
        const auto T = p.SampleArray(Hdr::Time)->m_data;
        // Column 1 (next to the shot) takes the fastest of the samples within
        // eight of its own, the later columns the nearest rows' best.
        for (int32_t col = 1; col <= p.MaxValidX; ++col) {
            const double a = p.ColumnStep->m_data[col];
            const auto step = [&](int32_t i, int32_t j) {
                const double g = std::fabs(double(Z[col - 1][j]) - Z[col][i]);
                return std::sqrt(g * g + a * a) * ((double(S[col][i]) + S[col - 1][j]) * 0.5) + T[col - 1][j];
            };
            const int32_t window = col == 1 ? 8 : 4;
            for (int32_t i = 0; i < n; ++i) {
                const double t = T[col][i];
                const int32_t from = p.BackSample->m_data[col][i];
                ASSERT_TRUE(from >= 0 && from < n) << n << " samples, column " << col << " sample " << i;
                if (col == 1) {
                    ASSERT_LE(std::abs(from - i), 8) << n << " samples, sample " << i;
                }
                EXPECT_NEAR(t, step(i, from), 1e-5 * t) << n << " samples, column " << col << " sample " << i;
                for (int32_t j = std::max(0, i - window); j <= std::min(n - 1, i + window); ++j)
                    if (col == 1 || std::fabs(double(Z[col - 1][j]) - Z[col][i]) <= 3.0 * a + 1.0) {
                        EXPECT_LE(t, step(i, j) * (1.0 + 1e-6))
                            << n << " samples, column " << col << " sample " << i << " from " << j;
                    }
            }
        }
    }
}

// Where the processor has AVX-512, a column of 9 to 16 samples steps as one
// block of sixteen lanes, and columns of at most sixteen samples are refined
// into samples and their node times picked in one register; the sampled
// depths and slownesses, the times, the back pointers and the node times are
// those of the 256-bit forms, bit for bit, on rough layers with a cliff down
// and up (where samples take no row within their bound and the 256-bit form
// steps the column) and for column steps from short (wide windows) to long.
TEST(VnsProfile, TheSixteenLanePassesGiveTheEightLaneSamplesTimesAndBackPointers)
{
    if (!wide_array_kernels()) GTEST_SKIP() << "no AVX-512 here: the 256-bit column step is the only one";
    struct Case {
        int32_t nodes, factor;
        double spacing;
    };
    // 5, 9, 10, 11, 13, 15, 16 and 17 samples (5: no sixteen-lane column
    // step; 17: no sixteen-lane pass).
    const Case cases[] = {{3, 2, 4.0}, {5, 2, 4.0}, {4, 3, 4.0}, {6, 2, 4.0}, {6, 2, 1.0},
                          {6, 2, 20.0}, {5, 3, 4.0}, {8, 2, 2.5}, {4, 5, 4.0}, {9, 2, 4.0}};
    for (const Case c : cases) {
        VNS_Profile_Base p(c.spacing, c.nodes, c.factor);
        ASSERT_TRUE(p.setLine(0.0, 0.0, 60.0 * c.spacing, 0.0));
        auto z = p.ColumnArray(Hdr::NodeZ);
        auto s = p.ColumnArray(Hdr::Slowness);
        Uniform next{777u + 31u * static_cast<uint32_t>(c.nodes * c.factor)};
        float top = 100.0f;
        for (int32_t col = 0; col <= p.MaxValidX; ++col) {
            top += (next() - 0.5f) * 8.0f;
            const float cliff = (col >= 20 && col < 35) ? -200.0f : 0.0f;
            float depth = 0.0f;
            for (int32_t k = 0; k < p.NodeCountZ; ++k) {
                z->m_data[col][k] = top + cliff - depth;
                depth += 1.0f + next() * 8.0f;
                s->m_data[col][k] = 0.2f + next() * 2.0f;
            }
        }
        const int32_t n = p.NodeCountSample;
        const int32_t M = p.MaxValidX;
        std::vector<float> times[2];
        std::vector<int32_t> back[2];
        // Sampled depths and slownesses, then the node times.
        std::vector<float> others[2];
        for (int w = 0; w < 2; ++w) {
            set_wide_array_kernels(w == 1);
            // Nothing of the first shot is left for the second to show.
            for (const char* name : {Hdr::NodeZ, Hdr::Slowness, Hdr::Time}) p.SampleArray(name)->fill(-7.0f);
            p.ColumnArray(Hdr::Time)->fill(-7.0f);
            p.BackSample->fill(-7);
            p.fireShot(-1e6f);
            ASSERT_EQ(p.FireState, 1) << n << " samples";
            const auto T = p.SampleArray(Hdr::Time)->m_data;
            for (int32_t col = 0; col <= M; ++col) {
                times[w].insert(times[w].end(), T[col], T[col] + n);
                back[w].insert(back[w].end(), p.BackSample->m_data[col], p.BackSample->m_data[col] + n);
                for (const char* name : {Hdr::NodeZ, Hdr::Slowness}) {
                    const float* row = p.SampleArray(name)->m_data[col];
                    others[w].insert(others[w].end(), row, row + n);
                }
                const float* nodes = p.ColumnArray(Hdr::Time)->m_data[col];
                others[w].insert(others[w].end(), nodes, nodes + p.NodeCountZ);
            }
        }
        set_wide_array_kernels(true);
        ASSERT_EQ(others[0].size(), others[1].size());
        EXPECT_EQ(std::memcmp(others[0].data(), others[1].data(), others[0].size() * sizeof(float)), 0)
            << n << " samples, spacing " << c.spacing << ": sampled depths, slownesses or node times differ";
        for (size_t q = 0; q < times[0].size(); ++q) {
            const auto col = static_cast<int32_t>(q) / n;
            const auto i = static_cast<int32_t>(q) % n;
            ASSERT_EQ(std::memcmp(&times[0][q], &times[1][q], sizeof(float)), 0)
                << n << " samples, spacing " << c.spacing << ", column " << col << " sample " << i << ": "
                << times[0][q] << " against " << times[1][q];
            ASSERT_EQ(back[0][q], back[1][q]) << n << " samples, spacing " << c.spacing << ", column " << col
                                              << " sample " << i;
        }
    }
}

TEST(VnsProfile, RayLeavesTheSurfaceForAFastLayerAndComesBack)
{
    VNS_Profile_Base p(5.0, 11, 2);
    ASSERT_TRUE(p.setLine(0.0, 0.0, 400.0, 0.0));
    std::vector<float> z(11), s(11);
    for (int32_t k = 0; k < 11; ++k) {
        z[k] = -2.0f * k;
        s[k] = k < 5 ? 1.0f : 0.25f;  // 1000 over 4000 from 10 down
    }
    fillColumns(p, z, s);
    p.fireShot(-1e6f);
    p.setReceiver(-1e6f);
    ASSERT_EQ(p.FireState, 1);
    // Faster than the direct wave along the surface, and below it.
    EXPECT_LT(p.ReceiverTime, 400.0 * 0.9);
    EXPECT_GE(p.MaxDepth, 8.0);
    EXPECT_GT(p.DeepestSample, 0);
    EXPECT_EQ(p.RaySample->m_data[p.MaxValidX], 0);
    for (int32_t c = 1; c < p.MaxValidX; ++c) EXPECT_LE(p.RayTime->m_data[c], p.RayTime->m_data[c + 1] + 1e-3) << c;
}

// Two layers, v1 over v2: the last slow node at depth `top`, the first fast
// one a node interval below (`bottom`), the sampled slowness ramping
// linearly between them. The exact first arrival of that ramp lies between
// those of sharp interfaces at `top` and at `bottom`: the least of the
// direct wave x s1 and the head wave x s2 + 2 h cos(ic) s1.
// What the grid allows: a step's time is its length times the mean of its
// end slownesses, exact wherever the slowness is linear along the step (the
// rows, column 0, every step that crosses no node of the ramp), and on a
// step across a node of the ramp at most half the slowness drop it spans
// times its length early; the ray crosses the ramp on the way down and on
// the way up, on steps at most a column step across and 12 samples (the
// widest window) deep, so it may come (s1 - s2) sqrt(a^2 + (12 dz)^2) early
// (dz the sample interval). It comes no later than the sharp interface at
// `bottom` allows, but for 0.1 ms: the single-precision sums of up to 2,500
// columns (under 3e-5 ms each) and the grid's directions, whose cost near
// the critical ray is second order in their spacing. That holds where the
// window reaches the critical ray: the interior window climbs at least 6
// samples a column, more than a column step's critical climb a cot(ic) in
// every case. Samples of 0.5 under columns 10 apart do not: the legs climb
// at the window's steepest and the head wave comes some 20 ms late
// (bench_vns prints it).
TEST(VnsProfile, TwoLayerFirstArrivalsKeepToTheDirectAndHeadWavesWithinTheGridsError)
{
    struct Case {
        double spacing;   // column spacing
        double interval;  // node interval
        int32_t factor;
        int32_t nodes;
        int32_t lastSlow;  // the last node of the top layer
        double v1, v2;
    };
    // 121, 61, 41 and 15 samples (the 15 in one block of sixteen lanes where
    // the processor has them).
    for (const Case c : {Case{1.0, 1.0, 2, 61, 30, 1000.0, 3000.0}, Case{2.0, 2.0, 3, 21, 10, 1500.0, 2500.0},
                         Case{4.0, 2.0, 2, 21, 10, 1500.0, 2500.0}, Case{2.0, 2.0, 2, 8, 4, 1500.0, 2500.0}}) {
        const double s1 = 1000.0 / c.v1;
        const double s2 = 1000.0 / c.v2;
        const double sinIc = c.v1 / c.v2;
        const double cosIc = std::sqrt(1.0 - sinIc * sinIc);
        const double dz = c.interval / c.factor;
        ASSERT_GT(6.0 * dz, c.spacing * cosIc / sinIc) << c.spacing;
        const double top = c.interval * c.lastSlow;
        const double bottom = top + c.interval;
        const auto firstArrival = [&](double x, double h) { return std::min(x * s1, x * s2 + 2.0 * h * cosIc * s1); };
        const double early = (s1 - s2) * std::hypot(c.spacing, 12.0 * dz);
        const double crossover = 2.0 * bottom * std::sqrt((c.v2 + c.v1) / (c.v2 - c.v1));
        std::vector<float> z(static_cast<size_t>(c.nodes)), s(static_cast<size_t>(c.nodes));
        for (int32_t k = 0; k < c.nodes; ++k) {
            z[static_cast<size_t>(k)] = static_cast<float>(-c.interval * k);
            s[static_cast<size_t>(k)] = static_cast<float>(k <= c.lastSlow ? s1 : s2);
        }
        // One offset short of the crossover, the rest beyond it.
        for (const double x : {0.5 * crossover, 1.1 * crossover, 300.0, 2500.0}) {
            VNS_Profile_Base p(c.spacing, c.nodes, c.factor);
            ASSERT_TRUE(p.setLine(0.0, 0.0, x, 0.0));
            fillColumns(p, z, s);
            p.fireShot(-1e6f);
            ASSERT_EQ(p.FireState, 1);
            p.setReceiver(-1e6f);
            EXPECT_GE(p.ReceiverTime, firstArrival(x, top) - early) << c.spacing << " " << c.v2 << " offset " << x;
            EXPECT_LE(p.ReceiverTime, firstArrival(x, bottom) + 0.1) << c.spacing << " " << c.v2 << " offset " << x;
        }
    }
}

TEST(VnsProfile, ColumnWithoutFallingNodesFailsTheShotOnceReported)
{
    VNS_Profile_Base p(10.0, 5, 2);
    ASSERT_TRUE(p.setLine(0.0, 0.0, 100.0, 0.0));
    fillColumns(p, {100, 100, 100, 100, 100}, std::vector<float>(5, 0.5f));
    Reports reports;
    std::string out;
    for (int shot = 0; shot < 3; ++shot) out += vnsPrinted([&] { p.fireShot(-1e6f); });
    EXPECT_EQ(p.FireState, 3);
    EXPECT_FALSE(p.ShotValid);
    EXPECT_EQ(p.SampleArray(Hdr::Time)->m_data[1][0], 999999.0f);
    EXPECT_EQ(out.rfind("VNS_Profile_Base::fireShot_FirstTwoColumnsV2  NodeCountSample 9 minnodez 100", 0), 0u) << out;
    EXPECT_EQ(out.find("fireShot_FirstTwoColumnsV2", 30), std::string::npos) << out;
    EXPECT_EQ(reports.lines().size(), 1u);

    // Column 0 too slow: the times stay unset, one report for the profile.
    fillColumns(p, {100, 90, 80, 70, 60}, std::vector<float>(5, 5000.0f));
    VNS_Profile_Base q(10.0, 5, 2);
    ASSERT_TRUE(q.setLine(0.0, 0.0, 100.0, 0.0));
    fillColumns(q, {100, 90, 80, 70, 60}, std::vector<float>(5, 5000.0f));
    out = vnsPrinted([&] {
        q.fireShot(70.0f);
        q.fireShot(70.0f);
    });
    EXPECT_EQ(q.FireState, 3);
    EXPECT_NE(out.find("    VNS_Profile_Base::fireShot_FirstColumn ERROR  n 0 m_time[0][n] 150000"), std::string::npos)
        << out;
    EXPECT_EQ(q.SampleArray(Hdr::Time)->m_data[0][0], 999999.0f);
    EXPECT_EQ(reports.lines().size(), 2u);
}

TEST(VnsProfile, AShotThatStopsEarlyKeepsNoTimeOfTheShotBefore)
{
    // The profile first carries a good shot; each case then fails the next
    // shot at another step. Columns from `cleared` on must hold no time.
    struct Case {
        const char* name;
        std::vector<float> nodeZ;
        float slowness;
        float slownessColumn0;
        int32_t cleared;
    };
    const std::vector<float> falling{100, 90, 80, 70, 60};
    for (const Case& c : {Case{"no falling nodes", {100, 100, 100, 100, 100}, 0.5f, 0.5f, 0},
                          Case{"column 0 too slow", falling, 5000.0f, 5000.0f, 0},
                          Case{"column 1 too slow", falling, 5000.0f, 0.5f, 2}}) {
        VNS_Profile_Base p(10.0, 5, 2);
        ASSERT_TRUE(p.setLine(0.0, 0.0, 100.0, 0.0));
        fillColumns(p, falling, std::vector<float>(5, 0.5f));
        p.fireShot(-1e6f);
        ASSERT_TRUE(p.ShotValid) << c.name;
        fillColumns(p, c.nodeZ, std::vector<float>(5, c.slowness));
        for (int32_t k = 0; k < 5; ++k) p.ColumnArray(Hdr::Slowness)->m_data[0][k] = c.slownessColumn0;
        vnsPrinted([&] { p.fireShot(-1e6f); });
        EXPECT_FALSE(p.ShotValid) << c.name;
        const auto time = p.SampleArray(Hdr::Time);
        for (int32_t col = c.cleared; col <= p.MaxValidX; ++col)
            for (int32_t s = 0; s < p.NodeCountSample; ++s)
                ASSERT_EQ(time->m_data[col][s], 999999.0f) << c.name << " column " << col << " sample " << s;
    }
}

// ============================================================================
// Marine shots
// ============================================================================

TEST(VnsProfile, MarineShotNearTheReceiverTakesTheWaterPath)
{
    VNS_Profile_Base p(10.0, 5, 2);
    p.Marine = true;
    p.WaterVelocity = 1500.0;
    ASSERT_TRUE(p.setLine(0.0, 0.0, 20.0, 0.0));
    // Level sea floor 10 down, rock 3000.
    fillColumns(p, {-10, -20, -30, -40, -50}, std::vector<float>(5, 1000.0f / 3000.0f));
    p.fireShot(-2.0f);
    EXPECT_EQ(p.FireState, 2);
    EXPECT_EQ(p.FirstMarineColumn, 0);
    EXPECT_NEAR(p.SampleArray(Hdr::Time)->m_data[0][0], 8.0 * 1000.0 / 1500.0, 1e-4);
    p.setReceiver(-2.0f);
    EXPECT_TRUE(p.DirectThroughWater);
    EXPECT_EQ(p.LastMarineColumn, p.MaxValidX);
    EXPECT_EQ(p.MaxDepth, 0.0);
    EXPECT_NEAR(p.ReceiverTime, std::sqrt(20.0 * 20.0 + 1e-5) * 1000.0 / 1500.0, 1e-4);
    // A shot above the sea floor is placed at least half a unit above it.
    p.fireShot(-30.0f);
    EXPECT_DOUBLE_EQ(p.ShotWorldZ, -9.5);
}

TEST(VnsProfile, MarineReceiverFarAwayLeavesTheSeaFloor)
{
    VNS_Profile_Base p(10.0, 5, 2);
    p.Marine = true;
    p.WaterVelocity = 1500.0;
    ASSERT_TRUE(p.setLine(0.0, 0.0, 1000.0, 0.0));
    fillColumns(p, {-10, -20, -30, -40, -50}, std::vector<float>(5, 1000.0f / 3000.0f));
    p.fireShot(0.0f);
    p.setReceiver(0.0f);
    EXPECT_FALSE(p.DirectThroughWater);
    EXPECT_LT(p.ReceiverTime, p.DirectWaterTime);
    EXPECT_GT(p.LastMarineColumn, p.MaxValidX / 2);
    EXPECT_EQ(p.RaySample->m_data[p.LastMarineColumn], 0);
    EXPECT_GE(p.MaxDepth, 10.0);
}

// ============================================================================
// Profiles from the model
// ============================================================================

TEST(VnsProfileFromModel, EndToEndLandPickThroughUniformSlowness)
{
    VnsFixture f;
    auto model = f.build();
    auto profile = model->profile_create(2, 1.0);
    EXPECT_EQ(profile->ColumnSpacing, 50.0);
    // Shot and receiver on covered nodes 100 apart.
    ASSERT_TRUE(model->profile_build(profile, 1050.0, 2050.0, 1150.0, 2050.0, false, false, false));
    EXPECT_TRUE(profile->Valid);
    EXPECT_EQ(profile->MaxValidX, 6);
    EXPECT_EQ(profile->ColumnsInside, 7);
    EXPECT_FLOAT_EQ(profile->ColumnArray(Hdr::Velocity)->m_data[3][2], 2000.0f);
    EXPECT_NEAR(profile->LineArray(Hdr::Elevation)->m_data[3], 100.0f, 1e-3);
    profile->fireShot(100.0f);
    profile->setReceiver(100.0f);
    EXPECT_EQ(profile->FireState, 1);
    EXPECT_NEAR(profile->ReceiverTime, profile->Offset * 0.5 + 0.00005, 1e-3);
}

TEST(VnsProfileFromModel, EveryColumnIsTheModelColumnAtItsPointWhicheverWayTheLineRuns)
{
    // A model whose every node differs. The profile keeps a volume's corner
    // traces from one cell to the next: along and against both axes, on a
    // slant, several columns to a cell, and past the uncovered corner node.
    VnsFixture f;
    f.nz = 6;
    auto model = f.build();
    auto z = model->threeD_Get(Hdr::NodeZ);
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            float* zc = z->trace_if_present(i, j);
            float* sc = s->trace_if_present(i, j);
            if (!zc || !sc) continue;
            for (int32_t k = 0; k < f.nz; ++k) {
                zc[k] = 100.0f - 10.0f * k - 0.7f * i + 0.3f * j;
                sc[k] = 0.3f + 0.011f * i + 0.017f * j + 0.005f * k;
            }
        }
    struct Line {
        double x0, y0, x1, y1, spacing;
    };
    const Line lines[] = {
        {1010.0, 2020.0, 1235.0, 2020.0, 1.0}, {1235.0, 2130.0, 1010.0, 2130.0, 1.0},
        {1060.0, 2005.0, 1060.0, 2190.0, 1.0}, {1180.0, 2190.0, 1180.0, 2005.0, 1.0},
        {1005.0, 2010.0, 1240.0, 2195.0, 1.0}, {1230.0, 2005.0, 1020.0, 2180.0, 0.3},
        {1010.0, 2160.0, 1200.0, 2190.0, 1.0},
    };
    // Without the model grids along the line the columns are filled by the
    // quiet walk: they must come out the same.
    for (const bool lineArrays : {true, false}) {
        for (const Line& line : lines) {
            SCOPED_TRACE(std::to_string(line.x0) + ", " + std::to_string(line.y0) + " to " + std::to_string(line.x1) +
                         ", " + std::to_string(line.y1) + (lineArrays ? " with" : " without") + " line arrays");
            auto profile = model->profile_create(2, line.spacing);
            model->profile_build(profile, line.x0, line.y0, line.x1, line.y1, false, false, false, lineArrays);
            const auto zp = profile->ColumnArray(Hdr::NodeZ);
            const auto sp = profile->ColumnArray(Hdr::Slowness);
            std::vector<float> expected(static_cast<size_t>(f.nz));
            int32_t inside = 0;
            for (int32_t c = 0; c <= profile->MaxValidX; ++c) {
                const bool located = model->grid()->locate(profile->ColumnX->m_data[c], profile->ColumnY->m_data[c]);
                if (!located) {
                    EXPECT_FALSE(profile->ColumnInside->m_data[c]) << c;
                    continue;
                }
                ASSERT_TRUE(profile->ColumnInside->m_data[c]) << c;
                ++inside;
                EXPECT_EQ(profile->CellX0->m_data[c], model->grid()->location().ix0) << c;
                EXPECT_EQ(profile->CellY0->m_data[c], model->grid()->location().iy0) << c;
                for (const auto& [array, columns] : {std::pair{z, zp}, std::pair{s, sp}}) {
                    ASSERT_TRUE(model->column_get(array, expected.data(), false));
                    for (int32_t k = 0; k < f.nz; ++k)
                        EXPECT_FLOAT_EQ(columns->m_data[c][k], expected[k]) << c << " " << k;
                }
            }
            EXPECT_GT(inside, 3);
        }
    }
}

TEST(VnsProfileFromModel, ColumnsOutsideTheCoverage)
{
    VnsFixture f;
    auto model = f.build();
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i : {3, 4})
        for (int32_t j = 0; j < 5; ++j)
            if (float* c = s->trace_if_present(i, j)) c[0] = 0.0f;
    auto profile = model->profile_create(2, 1.0);
    // The receiver end lies past the covered nodes (i = 5 has none).
    EXPECT_FALSE(model->profile_build(profile, 1050.0, 2050.0, 1240.0, 2050.0, false, false, false));
    EXPECT_FALSE(profile->Valid);
    ASSERT_TRUE(model->profile_build(profile, 1050.0, 2050.0, 1240.0, 2050.0, false, false, true));
    const int32_t M = profile->MaxValidX;
    EXPECT_FALSE(profile->ColumnInside->m_data[M]);
    auto velocity = profile->ColumnArray(Hdr::Velocity);
    // The outside columns take the last inside column's values: slowness 0
    // at node 0 gives 1000 / 0.001.
    int32_t lastInside = M;
    while (!profile->ColumnInside->m_data[lastInside]) --lastInside;
    EXPECT_FLOAT_EQ(profile->ColumnArray(Hdr::Slowness)->m_data[M][1],
                    profile->ColumnArray(Hdr::Slowness)->m_data[lastInside][1]);
    EXPECT_FLOAT_EQ(velocity->m_data[M][0], 1000000.0f);
    // One column inside: false even with the gaps filled.
    EXPECT_FALSE(model->profile_build(profile, 1000.0, 1950.0, 1040.0, 2010.0, false, false, true));
}

TEST(VnsProfileFromModel, ACoveredNodeWithoutATraceLeavesItsColumnsOutAndIsReportedEitherWay)
{
    // Node (0, 4) has no trace; covering it sends the columns of its cells
    // through the reporting walk, with or without the line arrays.
    VnsFixture f;
    auto model = f.build();
    model->grid()->array_bool(Hdr::RayPath_Coverage, false)->set(0, 4, true);
    std::vector<bool> insideBefore;
    std::string reportsBefore;
    for (const bool lineArrays : {true, false}) {
        SCOPED_TRACE(lineArrays);
        auto profile = model->profile_create(2, 1.0);
        bool built = true;
        const std::string reports = vnsPrinted([&] {
            built = model->profile_build(profile, 1010.0, 2190.0, 1190.0, 2160.0, false, false, true, lineArrays);
        });
        EXPECT_TRUE(built);
        std::vector<bool> inside;
        for (int32_t c = 0; c <= profile->MaxValidX; ++c) inside.push_back(profile->ColumnInside->m_data[c]);
        ASSERT_FALSE(inside.front());
        EXPECT_TRUE(inside.back());
        EXPECT_NE(reports.find("invalid"), std::string::npos) << reports;
        if (!lineArrays) {
            EXPECT_EQ(inside, insideBefore);
            EXPECT_EQ(reports, reportsBefore);
        }
        insideBefore = inside;
        reportsBefore = reports;
        EXPECT_FALSE(model->profile_build(profile, 1010.0, 2190.0, 1190.0, 2160.0, false, false, false, lineArrays));
    }
}

TEST(VnsProfileFromModel, MarineModelProfileStartsFromTheWaterVelocityOption)
{
    VnsFixture f;
    auto model = f.build();
    model->m_marineNodeLayout = true;
    model->dataStore()->value_set_double(Hdr::WaterVelocity, 900.0);
    auto profile = model->profile_create(2, 1.0);
    EXPECT_TRUE(profile->Marine);
    EXPECT_DOUBLE_EQ(profile->WaterVelocity, 1200.0);
    ASSERT_TRUE(model->profile_build(profile, 1050.0, 2050.0, 1070.0, 2050.0, false, false, false));
    profile->fireShot(110.0f);
    profile->setReceiver(110.0f);
    EXPECT_EQ(profile->FireState, 2);
    EXPECT_TRUE(profile->DirectThroughWater);
    EXPECT_EQ(profile->MaxDepth, 0.0);
    // A changed option reaches the next profile.
    model->dataStore()->value_set_double(Hdr::WaterVelocity, 2500.0);
    ASSERT_TRUE(model->profile_build(profile, 1050.0, 2050.0, 1070.0, 2050.0, false, false, false, false));
    EXPECT_DOUBLE_EQ(profile->WaterVelocity, 2500.0);
}

TEST(VnsProfileFromModel, ProfileTableStopsAtTheFirstPointOutside)
{
    VnsFixture f;
    auto model = f.build();
    auto table = std::make_shared<Table>("Points", 4);
    const int32_t e = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = table->column_add(Hdr::Northing, ColumnType::Double);
    const double points[4][2] = {{1050, 2050}, {1125, 2125}, {1300, 2000}, {1100, 2100}};
    for (int32_t r = 0; r < 4; ++r) {
        table->putDouble(r, e, points[r][0]);
        table->putDouble(r, n, points[r][1]);
    }
    std::map<std::string, std::shared_ptr<Array_Float_2D>> arrays;
    const std::string out = vnsPrinted([&] { arrays = model->profile_table(table); });
    EXPECT_EQ(out, "TomoVNS::profile_table bad   it 2\n");
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_FALSE(arrays.count(Hdr::Velocity));
    EXPECT_FLOAT_EQ(arrays[Hdr::Slowness]->m_data[1][3], 0.5f);
    EXPECT_FLOAT_EQ(arrays[Hdr::Slowness]->m_data[2][3], 0.0f);

    table->set_row_count(2);
    arrays = model->profile_table(table);
    EXPECT_FLOAT_EQ(arrays[Hdr::Velocity]->m_data[1][3], 2000.0f);
    table->column_drop(Hdr::Northing);
    EXPECT_TRUE(model->profile_table(table).empty());
}
