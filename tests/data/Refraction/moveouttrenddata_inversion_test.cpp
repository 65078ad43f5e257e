#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// First breaks over a layer of 1000 units/s, `thickness` thick, on a
// half-space of `fast` units/s, picked every 50 up to `maxOffset`.
std::shared_ptr<MoveoutTrendData_Location> twoLayers(double x, double y, double thickness, double fast,
                                                     double maxOffset)
{
    auto l = std::make_shared<MoveoutTrendData_Location>();
    l->m_x = x;
    l->m_y = y;
    const double s2 = 1000.0 / fast;
    for (double offset = 50; offset <= maxOffset; offset += 50) {
        const double head = offset * s2 + 2.0 * thickness * std::sqrt(1.0 - s2 * s2);
        l->pick_add(offset, std::min(offset, head), 10.0);
    }
    return l;
}

std::vector<double> values(const Array_Double_1D& a)
{
    return std::vector<double>(a.m_data, a.m_data + a.length);
}

}  // namespace

TEST(MoveoutTrendInversion, TwoLayersComeBack)
{
    MoveoutTrendData trend;
    trend.m_list.push_back(twoLayers(0, 0, 100, 3000, 1500));
    trend.compute_inversion(2000, 100);
    const auto& l = *trend.m_list[0];
    ASSERT_TRUE(l.Profile_Valid);
    EXPECT_EQ(l.m_nodeSpacing, 20.0);
    EXPECT_EQ(l.m_maxInputOffset, 1500.0);
    EXPECT_LT(l.Profile_Error, 5.0);
    EXPECT_NEAR(l.m_profile->get(0), 1000.0, 150.0);
    // The smoothed step reaches the half-space velocity near its deepest rays.
    EXPECT_NEAR(l.m_profile->get(11), 3000.0, 450.0);
    EXPECT_GT(l.m_deepestRayDepth, 100.0);
    ASSERT_FALSE(l.m_modelledPicks.empty());
    EXPECT_EQ(l.m_modelledPicks.front().first, 100.0);
    EXPECT_EQ(l.m_modelledPicks.back().first, 1500.0);
}

TEST(MoveoutTrendInversion, SettingsAreLimitedAndTheTrendIsExtended)
{
    struct Case {
        double depth;
        int32_t nodes;
        double depthUsed;
        int32_t nodesUsed;
    };
    for (const Case& c : {Case{5, 5, 10, 10}, Case{50000, 500, 20000, 200}, Case{1000, 50, 1000, 50}}) {
        MoveoutTrendData trend;
        trend.m_list.push_back(twoLayers(0, 0, 50, 2500, 400));
        trend.compute_inversion(c.depth, c.nodes);
        EXPECT_EQ(trend.m_nodeCount, c.nodesUsed);
        EXPECT_EQ(trend.m_maxDepth, c.depthUsed);
        EXPECT_EQ(trend.m_nodeSpacing, c.depthUsed / c.nodesUsed);
        EXPECT_EQ(trend.m_list[0]->m_nodeCount, c.nodesUsed);
        EXPECT_EQ(trend.m_list[0]->m_profile->length, static_cast<uint64_t>(c.nodesUsed));
        // Picks up to 400: sampled up to 1000 along the extended last segment.
        EXPECT_EQ(trend.m_list[0]->m_maxInputOffset, 1000.0);
        if (trend.m_list[0]->Profile_Valid) {
            EXPECT_LE(trend.m_list[0]->m_modelledPicks.back().first, 1000.0);
        }
    }
}

// A location whose inversion declines holds no velocities, and interpolation
// uses only the valid profiles of the trend's node count.
TEST(MoveoutTrendInversion, DeclinedProfilesAndInterpolation)
{
    MoveoutTrendData trend;
    EXPECT_FALSE(trend.interpolate_at(0, 0)) << "before any inversion";
    EXPECT_FALSE(trend.m_profile);

    trend.m_list.push_back(twoLayers(0, 0, 100, 3000, 1500));
    trend.m_list.push_back(std::make_shared<MoveoutTrendData_Location>());  // no picks: times of 0
    trend.m_list[1]->m_x = 5000;
    trend.compute_inversion(2000, 100);
    const auto& valid = *trend.m_list[0];
    const auto& declined = *trend.m_list[1];
    ASSERT_TRUE(valid.Profile_Valid);
    EXPECT_FALSE(declined.Profile_Valid);
    for (double v : values(*declined.m_profile)) EXPECT_EQ(v, 0.0);

    // One valid profile: the interpolation is that profile everywhere.
    for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {5000, 0}, {-3e5, 2e5}}) {
        ASSERT_TRUE(trend.interpolate_at(x, y));
        EXPECT_TRUE(trend.m_profileValid);
        const auto got = values(*trend.m_profile);
        const auto want = values(*valid.m_profile);
        for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(got[j], want[j], 1e-9 * want[j]);
    }
    EXPECT_EQ(trend.m_interpolationX, -3e5);

    // A profile of another node count (made by a window) is left out.
    trend.m_list[0]->m_nodeCount = 60;
    trend.m_list[0]->compute_inversion();
    ASSERT_TRUE(trend.m_list[0]->Profile_Valid);
    EXPECT_FALSE(trend.interpolate_at(0, 0));
    EXPECT_FALSE(trend.m_profileValid);

    // Settings that give no node spacing.
    Reports reports;
    trend.m_list[0]->m_nodeCount = 1;
    trend.m_list[0]->compute_inversion();
    EXPECT_FALSE(trend.m_list[0]->Profile_Valid);
    EXPECT_EQ(reports.messages().size(), 1u);
}

// The locations run on a pool of workers; each comes out as it would alone.
TEST(MoveoutTrendInversion, ThePoolGivesWhatEachLocationGivesAlone)
{
    MoveoutTrendData trend;
    for (int i = 0; i < 40; ++i) trend.m_list.push_back(twoLayers(i * 100.0, 0, 40.0 + 3 * i, 2000.0 + 50 * i, 1200));
    trend.compute_inversion(1500, 75);
    for (const auto& l : trend.m_list) {
        MoveoutTrendData_Location alone;
        alone.m_picks = l->m_picks;
        alone.m_maxInputOffset = l->m_maxInputOffset;
        alone.m_nodeCount = l->m_nodeCount;
        alone.m_maxDepth = l->m_maxDepth;
        alone.compute_inversion();
        ASSERT_EQ(alone.Profile_Valid, l->Profile_Valid);
        EXPECT_EQ(values(*alone.m_profile), values(*l->m_profile));
        EXPECT_EQ(alone.Profile_Error, l->Profile_Error);
        EXPECT_EQ(alone.m_modelledPicks, l->m_modelledPicks);
    }
    // The profiles weigh by distance against the mean spacing (100).
    ASSERT_TRUE(trend.interpolate_at(50, 0));
    double sum = 0.0;
    double weights = 1e-30;
    for (const auto& l : trend.m_list) {
        const double d2 = (l->m_x - 50) * (l->m_x - 50);
        const double wl = 10000.0 / (d2 + 10000.0);
        sum += wl * l->m_profile->get(3);
        weights += wl;
    }
    EXPECT_NEAR(trend.m_profile->get(3), sum / weights, 1e-6);
}
