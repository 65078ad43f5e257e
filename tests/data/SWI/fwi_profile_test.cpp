/*
 * Builds a wave grid from a small synthetic profile and checks its size, its velocities, its
 * surface rows and the waves that run on it. profileOf supplies the input, buildProfile_AANS lays
 * out the grid, and buildProfile_Layers can then refill it but needs that grid first.
 * wave_propagate advances time and gather turns the recording into traces; where a test changes
 * dt, it calls reset_waves before the run.
 */
#include "data/SWI/fwi_profile.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// `columns` columns 10 apart, 21 depth nodes from elevation 200 down; column
// i has slowness s(i) at every node and its surface at elevation e(i).
std::shared_ptr<AANS_Profile> profileOf(int32_t columns, float (*s)(int32_t), float (*e)(int32_t))
{
    auto p = std::make_shared<AANS_Profile>(21, 200.0, 10.0, 1);
    // The line ends 1 past the second-last column, so that the last one is still needed: 91 long
    // at spacing 10 gives 11 columns.
    p->setLine(0.0, 0.0, 10.0 * (columns - 2) + 1.0, 0.0);
    EXPECT_EQ(p->NumColumnsUsed, columns);
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Slowness->fill(s(i));
        c.value(Hdr::Elevation) = e(i);
        c.elevation_update();
        c.m_valid = true;
    }
    p->m_valid = true;
    return p;
}

// Velocity comes out as 1000 / slowness, so 2.0 gives 500.
float slow2(int32_t) { return 2.0f; }
float rising(int32_t i) { return 1.0f + 0.1f * static_cast<float>(i); }
float top(int32_t) { return 200.0f; }
float sloping(int32_t i) { return 200.0f - static_cast<float>(i); }

}  // namespace

TEST(FWI_Profile, SectionFromAnAansProfile)
{
    struct Case {
        int32_t refinement;
        int32_t buffer;
        int32_t usedBuffer;
        int32_t nx;
        int32_t nz;
    };
    // The requested buffer is held between 10 and 100 nodes, so 5 becomes 10 and 150 becomes 100.
    // Refinement splits each interval: 10 intervals across and 20 down at refinement 3 give 31 by
    // 61 nodes.
    for (const Case& c : {Case{1, 40, 40, 11, 21}, Case{3, 5, 10, 31, 61}, Case{2, 150, 100, 21, 41}}) {
        SCOPED_TRACE(c.refinement);
        FWI_Profile f;
        f.buildProfile_AANS(profileOf(11, slow2, top), c.refinement, c.buffer);
        ASSERT_TRUE(f.ready);
        EXPECT_EQ(f.buffer, c.usedBuffer);
        EXPECT_EQ(f.m_numNodesX_model, c.nx);
        EXPECT_EQ(f.m_numNodesZ_model, c.nz);
        EXPECT_EQ(f.m_numNodesX_withbuffer, c.nx + 2 * c.usedBuffer);
        EXPECT_EQ(f.allocated_x, c.nx + 2 * c.usedBuffer + 100);
        EXPECT_EQ(f.allocated_z, c.nz + 2 * c.usedBuffer);
        EXPECT_EQ(f.Model_index_maxx, c.usedBuffer + c.nx - 1);
        EXPECT_EQ(f.Model_index_maxz, c.usedBuffer + c.nz - 1);
        EXPECT_FLOAT_EQ(f.Size, 10.0f / c.refinement);
        // The buffer also lies above the model: with 40 nodes of size 10 the grid's top is 200 +
        // 400 = 600, and its 101 rows reach down to -400.
        EXPECT_FLOAT_EQ(f.MaximumZ, 200.0f + c.usedBuffer * f.Size);
        EXPECT_FLOAT_EQ(f.MinimumZ, f.MaximumZ - (f.allocated_z - 1) * f.Size);
        const auto v = f.array2D("Velocity");
        for (int32_t x : {0, f.Model_index_minx, f.Model_index_maxx, f.m_numNodesX_withbuffer - 1})
            for (int32_t z : {0, f.Model_index_minz + 3, f.allocated_z - 1}) EXPECT_FLOAT_EQ(v->get(x, z), 500.0f);
        EXPECT_EQ(f.arrayInt("ElevationIndex")->get(0), c.usedBuffer + 1);
        EXPECT_EQ(f.time_index, -100);
        EXPECT_FLOAT_EQ(f.time, -0.1f);
    }
    FWI_Profile none;
    none.buildProfile_AANS(nullptr, 1, 40);
    EXPECT_FALSE(none.ready);
    Reports reports;
    // Refinement 5000 would need 50001 by 100001 nodes. The build is refused before the grid size
    // is set, so allocated_x stays 0.
    none.buildProfile_AANS(profileOf(11, slow2, top), 5000, 40);
    EXPECT_FALSE(none.ready);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"grid too large"});
    EXPECT_EQ(none.allocated_x, 0);
}

// Slowness and surface are interpolated between the profile's columns.
TEST(FWI_Profile, RefinedSectionInterpolates)
{
    FWI_Profile f;
    f.buildProfile_AANS(profileOf(4, rising, sloping), 2, 10);
    const auto v = f.array2D("Velocity");
    EXPECT_FLOAT_EQ(v->get(10, 14), 1000.0f);
    // Slowness is averaged, not velocity: halfway between 1.0 and 1.1 it is 1.05, giving 952.4,
    // where the mean of the two velocities would be 954.5.
    EXPECT_NEAR(v->get(11, 14), 1000.0f / 1.05f, 1e-3);
    EXPECT_NEAR(v->get(16, 30), 1000.0f / 1.3f, 1e-3);
    // The zone beyond the last column repeats its values.
    EXPECT_NEAR(v->get(f.m_numNodesX_withbuffer - 1, 0), 1000.0f / 1.3f, 1e-3);
    const auto e = f.array1D("Elevation");
    EXPECT_FLOAT_EQ(e->get(11), 199.5f);
    EXPECT_FLOAT_EQ(e->get(2), 200.0f);
    EXPECT_FLOAT_EQ(e->get(f.m_numNodesX_withbuffer - 1), 197.0f);
    // Surface 197 under MaximumZ 250 at Size 5: row int(53 / 5 + 0.5) + 1.
    EXPECT_EQ(f.arrayInt("ElevationIndex")->get(16), 12);
}

TEST(FWI_Profile, HorizontalLayers)
{
    FWI_Profile f;
    Reports reports;
    f.buildProfile_Layers({20.0, 30.0}, {300.0, 600.0});
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"no grid"});
    f.buildProfile_AANS(profileOf(11, slow2, top), 2, 10);
    ASSERT_FLOAT_EQ(f.Size, 5.0f);
    f.wave_propagate(0.2);
    f.buildProfile_Layers({20.0}, {});
    EXPECT_FLOAT_EQ(f.array2D("Velocity")->get(3, 30), 500.0f);

    // The surface lies 50 below the top, at row 50 / 5 = 10. The first layer is 20 / 5 = 4 rows
    // thick, rows 10 to 13, and its 300 also fills the rows above. The second velocity runs on to
    // the bottom, so 900 is not used.
    f.buildProfile_Layers({20.0, 30.0}, {300.0, 600.0, 900.0});
    const auto v = f.array2D("Velocity");
    for (int32_t z = 0; z < f.allocated_z; ++z)
        for (int32_t x : {0, 17, f.allocated_x - 1})
            ASSERT_FLOAT_EQ(v->get(x, z), z < 14 ? 300.0f : 600.0f) << x << " " << z;
    EXPECT_FLOAT_EQ(f.array1D("Elevation")->get(f.allocated_x - 1), f.MaximumZ - 50.0f);
    EXPECT_EQ(f.arrayInt("ElevationIndex")->get(4), 10);
    EXPECT_EQ(f.time_index, -100);
    EXPECT_EQ(f.array2D("Waveform_p_zero")->max(), 0.0f);
    // The recording of the earlier run stays.
    EXPECT_NE(f.recording->max(), 0.0f);
}

// The Ricker peak leaves the first column at time 0 and reaches the far
// columns later; the gather holds one trace per spacing by offset.
TEST(FWI_Profile, PropagationAndGather)
{
    FWI_Profile f;
    f.buildProfile_AANS(profileOf(11, slow2, top), 2, 10);
    f.dt = 0.001f;
    f.peak_frequency = 20.0f;
    f.reset_waves();
    testing::internal::CaptureStdout();
    f.wave_propagate(0.12);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FWI_Profile::wave_propagate, millisec = "),
              std::string::npos);
    // 0.12 s is 120 steps of 0.001 s, and the count began at -100. At step 20 gather still returns
    // no traces.
    EXPECT_EQ(f.time_index, 20);
    EXPECT_EQ(f.gather(10.0, 2.0)->traceCount(), 0);
    f.wave_propagate(0.1);
    EXPECT_EQ(f.time_index, 120);

    f.wave_propagate(0.3);
    const auto g = f.gather(20.0, 2.0);
    ASSERT_EQ(g->traceCount(), 6);
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
    // Time of the largest absolute sample, so the sign of the peak does not matter; the first of
    // equal samples wins.
    const auto peak = [&](int32_t t) {
        const auto s = g->getTrace(t, false)->getSamples();
        uint64_t best = 0;
        for (uint64_t j = 0; j < s->length; ++j)
            if (std::fabs(s->m_data[j]) > std::fabs(s->m_data[best])) best = j;
        return best * 2.0;  // ms
    };
    // 420 steps of 1 ms give 210 samples of 2 ms; the steps before time 0 are not in the trace.
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->length, 210u);
    EXPECT_DOUBLE_EQ(g->getHeader(5, "Trace", "Offset"), 100.0);
    // 100 units at 500 per second: 200 ms later than the source trace.
    EXPECT_NEAR(peak(5) - peak(0), 200.0, 30.0);
    EXPECT_GT(peak(3), peak(1));
}

TEST(FWI_Profile, RecordingStopsAtItsLength)
{
    FWI_Profile f;
    f.buildProfile_AANS(profileOf(3, slow2, top), 1, 10);
    f.dt = 0.0005f;
    f.reset_waves();
    f.wave_propagate(2.6);
    EXPECT_EQ(f.time_index, 5000);
    const auto g = f.gather(10.0, 3.0);
    ASSERT_EQ(g->traceCount(), 3);
    // Each 3 ms sample covers 6 steps of 0.5 ms. 5000 / 6 rounds down to 833, so the last 2 steps
    // give no sample.
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->length, 5000u / 6u);
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 3.0f);
    for (const auto& name : {"Waveform_p_zero", "Waveform_q_minus"}) {
        // A run that became unstable would push the values up without limit or end in infinities,
        // which these two checks catch.
        EXPECT_LE(f.array2D(name)->max(), 2000.0f);
        EXPECT_TRUE(std::isfinite(f.array2D(name)->min()));
    }
}
