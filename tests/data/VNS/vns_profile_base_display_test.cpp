/*
 * Checks what VNS_Profile_Base prepares for display, namely ray paths, cursor position, values
 * under the cursor and velocity steps, and that VNS_3D takes its own copy of a model's slowness.
 * The profile tests fire no shot: profile() writes depths, slowness and back pointers by hand, so
 * the expected paths can be counted out. compute_rays works from those back pointers and needs
 * Valid set first. The VNS_3D test uses a fixture model instead.
 */
#include "data/VNS/vns_profile_base.h"

#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_int32.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::VnsFixture;

namespace {

// Columns 10 apart along X over `length`, 4 depth nodes at 100, 90, 80, 70
// (7 samples, 5 apart), surface 105, slowness 0.5; back pointers step one
// sample deeper per column towards the shot.
std::unique_ptr<VNS_Profile_Base> profile(double length)
{
    // Four nodes at sample factor 2 give 2 * 3 + 1 = 7 samples.
    auto p = std::make_unique<VNS_Profile_Base>(10.0, 4, 2);
    p->setLine(0.0, 0.0, length, 0.0);
    auto nodes = p->ColumnArray(Hdr::NodeZ);
    auto samples = p->SampleArray(Hdr::NodeZ);
    for (int32_t c = 0; c < p->ColumnCount; ++c) {
        for (int32_t k = 0; k < 4; ++k) nodes->m_data[c][k] = 100.0f - 10.0f * k;
        for (int32_t s = 0; s < p->NodeCountSample; ++s) {
            samples->m_data[c][s] = 100.0f - 5.0f * s;
            // Held at the last sample so that a path followed over many columns never indexes past
            // the column.
            p->BackSample->m_data[c][s] = std::min(s + 1, p->NodeCountSample - 1);
        }
    }
    p->ColumnArray(Hdr::Slowness)->fill(0.5f);
    p->LineArray(Hdr::Elevation)->fill(105.0f);
    p->ShotWorldZ = 104.0;
    return p;
}

}  // namespace

TEST(VnsProfileDisplay, RaysFanOutFromTheShot)
{
    struct Case {
        double length;
        int32_t maxValidX, rays, step;
    };
    // MaxValidX is the whole spacings in the length plus 4: 96 + 4 = 100 and 16 + 4 = 20. The long
    // profile draws a ray to every third column, 3 to 99; the short one to each column from 1 to
    // 19.
    const Case cases[] = {{965.0, 100, 33, 3}, {165.0, 20, 19, 1}};
    for (const auto& c : cases) {
        auto p = profile(c.length);
        ASSERT_EQ(p->MaxValidX, c.maxValidX);
        p->compute_rays();
        EXPECT_TRUE(p->m_paths.empty());  // not valid yet
        p->Valid = true;
        p->compute_rays();
        ASSERT_EQ(static_cast<int32_t>(p->m_paths.size()), c.rays);
        for (int32_t r = 0; r < c.rays; ++r) {
            const auto& path = *p->m_paths[static_cast<size_t>(r)];
            // Paths are stored from the far end back to the shot: entry 0 is the end column and
            // entry `end` is column 0, which makes end + 1 points.
            const int32_t end = c.step * (r + 1);
            ASSERT_EQ(path.m_count, end + 1);
            EXPECT_EQ(path.m_columns->m_data[0], end);
            EXPECT_DOUBLE_EQ(path.m_x->m_data[0], p->ColumnDistance->m_data[end]);
            EXPECT_EQ(path.m_columns->m_data[end], 0);
            EXPECT_DOUBLE_EQ(path.m_x->m_data[end], 0.0);
            EXPECT_DOUBLE_EQ(path.m_z->m_data[end], 104.0);
        }
    }
    // Following the back pointers: one sample deeper per column, held at the
    // last sample.
    auto p = profile(165.0);
    p->Valid = true;
    p->compute_rays();
    const auto& ray = *p->m_paths[9];  // ends at column 10
    const std::vector<int32_t> samples{0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 0};
    for (int32_t k = 0; k < ray.m_count; ++k) {
        EXPECT_EQ(ray.m_samples->m_data[k], samples[size_t(k)]) << k;
        // The last point is left out because it lies at the shot's own elevation, 104, and not at
        // the elevation of sample 0.
        if (k + 1 < ray.m_count) {
            EXPECT_DOUBLE_EQ(ray.m_z->m_data[k], 100.0 - 5.0 * samples[size_t(k)]) << k;
        }
    }
}

TEST(VnsProfileDisplay, CursorAndValuesUnderIt)
{
    auto p = profile(165.0);
    // A cursor beyond the line and above the top node is held to the last valid column and node 0.
    // The depth is that of the node below the surface, 105 - 100 = 5, not that of the cursor.
    p->set_cursor(1e6, 150.0);
    EXPECT_EQ(p->CursorColumn, p->MaxValidX);
    EXPECT_EQ(p->CursorNode, 0);
    EXPECT_DOUBLE_EQ(p->CursorDepth, 5.0);
    const double step = p->ColumnDistance->m_data[1];
    // 7.4 steps fall to column 7, and 81 picks the node at 80 over the one at 90, giving a depth
    // of 105 - 80 = 25.
    p->set_cursor(7.4 * step, 81.0);
    EXPECT_EQ(p->CursorColumn, 7);
    EXPECT_EQ(p->CursorNode, 2);
    EXPECT_DOUBLE_EQ(p->CursorDepth, 25.0);
    // profile() fills no velocity; 2000 is 1000 / 0.5. Count is not filled either and gives -9999,
    // the mark for no value.
    EXPECT_DOUBLE_EQ(p->value_at_cursor(Hdr::Velocity), 2000.0);
    EXPECT_DOUBLE_EQ(p->value_at_cursor(Hdr::Slowness), 0.5);
    EXPECT_DOUBLE_EQ(p->value_at_cursor("Count"), -9999.0);
}

TEST(VnsProfileDisplay, VelocityIncreaseBetweenNodes)
{
    auto p = profile(165.0);
    auto s = p->ColumnArray(Hdr::Slowness);
    // Velocities 1000, 2000, 4000 and 4000. Node k holds its velocity less that of the node above:
    // 1000, 2000 and 0 for nodes 1 to 3. Node 0 has none above it and is expected to equal node 1
    // here.
    const float slowness[] = {1.0f, 0.5f, 0.25f, 0.25f};
    for (int32_t c = 0; c <= p->MaxValidX; ++c)
        for (int32_t k = 0; k < 4; ++k) s->m_data[c][k] = slowness[k];
    p->compute_velocity_increase();
    const auto v = p->ColumnArray("VelocityIncrease");
    const float expected[] = {1000, 1000, 2000, 0};
    for (int32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v->m_data[p->MaxValidX][k], expected[k]) << k;
}

TEST(VnsProfileDisplay, ModelHolderMarksTheSlownessColumns)
{
    VnsFixture f;
    auto model = f.build();
    VNS_3D holder(model);
    EXPECT_EQ(holder.m_length1, 6);
    EXPECT_EQ(holder.m_length2, 5);
    EXPECT_EQ(holder.m_length3, 5);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            EXPECT_EQ(holder.m_flags->has_trace(i, j), Tarnwick::Test::vnsCovered(i, j)) << i << " " << j;
    // Overwriting the holder's slowness must not reach the model, which still reads 0.5.
    holder.m_slownessCopy->fill(9.0f);
    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::Slowness)->trace_if_present(2, 2)[0], 0.5f);
    EXPECT_DOUBLE_EQ(holder.m_spacing, 50.0);
}
