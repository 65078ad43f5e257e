/*
 * Checks the volumes, layer maps and interpolator that TomoVNS derives from its node columns, on a
 * small model whose outer columns are partly uncovered. Each test builds a fresh fixture, asks for
 * one derived product and compares single columns with hand-worked values. Slowness and velocity
 * are tied by v = 1000 / s, so the default slowness 0.5 reads as 2000.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"

#include "tests/data/VNS/vns_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

std::vector<float> columnOf(const Array_Float_3D& a, int32_t i, int32_t j)
{
    return std::vector<float>(a.m_data[i][j], a.m_data[i][j] + a.length3);
}

}  // namespace

// Nodes 100 .. 60; slowness 1.0 at nodes 0-1, 0.5 below.
TEST(TomoVnsVolumes, FullNodeVolumeFillsTheUncoveredColumns)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    std::shared_ptr<Array_Float_3D> full;
    // The 150 in the printed total is 6 x 5 columns by 5 nodes: a sample count of 1 still gives
    // the node volume, not one sample per column.
    const std::string out = vnsPrinted([&] { full = m->threeD_FullArray(Hdr::Slowness, 110.0, 5.0, 1); });
    EXPECT_NE(out.find("TomoVNS::threeD_FullArray total 150\n"), std::string::npos) << out;
    full = vnsQuietly([&] { return m->threeD_FullArray(Hdr::Slowness); });
    const std::vector<float> layered{1.0f, 1.0f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(columnOf(*full, 2, 2), layered);
    EXPECT_EQ(columnOf(*full, 5, 1), layered);  // uncovered
    EXPECT_EQ(columnOf(*full, 0, 4), layered);
}

TEST(TomoVnsVolumes, ElevationSamplesClampToTheEndNodesOnLand)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    // Samples start at 110 and go down by 5. Elevation 85 lies between node 90 (1.0) and node 80
    // (0.5), so linear interpolation gives 0.75.
    const auto v = vnsQuietly([&] { return m->threeD_FullArray(Hdr::Slowness, 110.0, 5.0, 12); });
    ASSERT_EQ(v->length3, 12);
    // 110, 105, 100 (top and above), 95, 90, 85 (half way to 0.5), 80 ... 55 (below the bottom)
    const std::vector<float> expected{1, 1, 1, 1, 1, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const auto got = columnOf(*v, 3, 3);
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

TEST(TomoVnsVolumes, MarineWaterSamples)
{
    VnsFixture f;
    auto m = f.build();
    m->m_marineNodeLayout = true;
    const double vw = m->waterVelocity();
    struct Case {
        const char* name;
        float water, below;
    };
    // Above the top node at 100 the marine layout answers with water, not with the clamped top
    // node: 1000 / vw as slowness, vw as velocity and 0 as weight.
    for (const Case c : {Case{Hdr::Slowness, static_cast<float>(1000.0 / vw), 0.5f},
                         Case{Hdr::Velocity, static_cast<float>(vw), 2000.0f}, Case{Hdr::Weight, 0.0f, 0.0f}}) {
        const auto v = vnsQuietly([&] { return m->threeD_FullArray(c.name, 120.0, 10.0, 4); });
        const auto got = columnOf(*v, 1, 1);  // 120, 110 in the water; 100, 90 in the model
        EXPECT_NEAR(got[0], c.water, 1e-3) << c.name;
        EXPECT_NEAR(got[1], c.water, 1e-3) << c.name;
        EXPECT_NEAR(got[2], c.below, 1e-3) << c.name;
    }
}

TEST(TomoVnsVolumes, LayerMapClampsTheLayer)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    // Layer -5 falls back to the first node layer (1.0) and 99 to the last (0.5).
    EXPECT_NEAR(m->threeD_layerMap(Hdr::Slowness, -5)->get(2, 2), 1.0f, 1e-6);
    EXPECT_NEAR(m->threeD_layerMap(Hdr::Slowness, 99)->get(2, 2), 0.5f, 1e-6);
    EXPECT_NEAR(m->threeD_layerMap(Hdr::Slowness, 99)->get(5, 0), 0.5f, 1e-6);  // filled
}

TEST(TomoVnsVolumes, InterpolatorHoldsTheCoveredNodes)
{
    VnsFixture f;
    auto m = f.build();
    auto interp = m->threeD_interpolator3D(Hdr::Velocity);
    EXPECT_NEAR(interp->interpolate(1100.0, 2100.0, 80.0, -1.0), 2000.0, 1e-3);
}

TEST(TomoVnsVolumes, LayerTaskRadius)
{
    struct Case {
        int32_t layer, count, top, bottom, radius;
    };
    // The radii fit top + (bottom - top) * layer / count, plus 3 - layer for the first three
    // layers. Layer 4 of 8 from 2 to 10 gives 2 + 4 = 6; layer 2 of 4 from 10 to 0 gives 5 + 1.
    const Case cases[] = {
        {0, 8, 0, 0, 3}, {1, 8, 0, 0, 2}, {2, 8, 0, 0, 1}, {3, 8, 0, 0, 0}, {7, 8, 0, 0, 0},
        {4, 8, 2, 10, 6}, {0, 8, 2, 10, 5}, {2, 4, 10, 0, 1 + 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TomoVNS_LayerTask(c.layer, c.count, nullptr, "Slowness", c.top, c.bottom).radius, c.radius)
            << c.layer << " " << c.top << " " << c.bottom;
}
