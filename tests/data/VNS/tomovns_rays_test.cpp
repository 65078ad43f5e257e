/*
 * Checks how rays are back-projected into the sum arrays Weight, Change, Count and Error of a
 * TomoVNS model, and how those sums become a new velocity. Most tests fill a VNS_Profile_Base by
 * hand, pass it to one of the profile_VNS_Add calls and compare single nodes with worked numbers.
 * The near-surface and slope forms have their own sums and limits, tested in the same way. The
 * last test runs a whole pass: reset the sums, trace rays through two uniform models, add them,
 * then apply the change.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tools_vns.h"
#include "data/VNS/vns_profile_base.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

float at(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k)
{
    // The column must have a trace: trace_if_present gives null for a missing one, and that is not
    // checked here. Tests that expect missing traces call trace_if_present themselves.
    return m.threeD_Get(name)->trace_if_present(i, j)[k];
}

float columnSum(TomoVNS& m, const char* name, int32_t i, int32_t j)
{
    float s = 0.0f;
    for (int32_t k = 0; k < m.m_nodeCountZ; ++k) s += at(m, name, i, j, k);
    return s;
}

// A hand-set two-column ray of sample factor 3: column 0 (sample 0) wholly
// at node column (1, 1), column 1 at sample 4 (a third of the way from depth
// node 1 to node 2) wholly at (2, 2); the other corners of each cell get
// weight 0.
std::shared_ptr<VNS_Profile_Base> handRay(int32_t nz, double t, int32_t factor = 3)
{
    auto p = std::make_shared<VNS_Profile_Base>(50.0, nz, factor);
    // MaxValidX is the last column index, not a count, so 1 means two columns.
    p->MaxValidX = 1;
    p->ReceiverTime = t;
    p->Offset = 0.0;
    p->ColumnsOutside = 0;
    p->DeepestSample = 4;
    p->RaySample->m_data[0] = 2;  // ignored: column 0 is always sample 0
    // With factor 3, sample 4 lies at 4 / 3 depth nodes: weight 2/3 on node 1 and 1/3 on node 2.
    // Another factor moves the ray to other nodes.
    p->RaySample->m_data[1] = 4;
    for (int32_t c = 0; c < 2; ++c) {
        p->CellX0->m_data[c] = 1 + c;
        p->CellY0->m_data[c] = 1 + c;
        p->CellX1->m_data[c] = 2 + c;
        p->CellY1->m_data[c] = 2 + c;
        p->CellWeightX0->m_data[c] = 1.0f;
        p->CellWeightY0->m_data[c] = 1.0f;
        p->CellWeightX1->m_data[c] = 0.0f;
        p->CellWeightY1->m_data[c] = 0.0f;
    }
    return p;
}

}  // namespace

// ============================================================================
// Standard back-projection
// ============================================================================

TEST(TomoVnsRays, AddRaySpreadsRatioAndErrorOverTheCellCorners)
{
    struct Case {
        double pick, t;
        float ratio, error;
    };
    // The ratio is t / pick held within 0.75 .. 1.3333, so 200 / 100 becomes 1.3333 and 100 / 200
    // becomes 0.75. The error pick - t is not limited.
    for (const Case c : {Case{100, 110, 1.1f, -10}, Case{100, 200, 1.3333f, -100}, Case{200, 100, 0.75f, 100}}) {
        VnsFixture f;
        auto m = f.build();
        auto p = handRay(f.nz, c.t);
        // Misfit weight: for pick 100 and t 110 it is 2 / 12 = 1/6, so the ray's weight is 1.667.
        // A misfit of 100 lowers it to 2 / 102.
        const double w = 2.0 / (std::fabs(c.pick - c.t) + 2.0);
        const float weight = m->profile_VNS_AddRay(p, c.pick, 2.0, 2000.0, false, false);
        EXPECT_NEAR(weight, 10.0 * w, 1e-5) << c.t;
        // Column 0 lies on depth node 0 of (1, 1); column 1 two thirds on
        // node 1 and a third on node 2 of (2, 2).
        EXPECT_NEAR(at(*m, Hdr::Weight, 1, 1, 0), 10.0 * w, 1e-5);
        EXPECT_NEAR(at(*m, Hdr::Weight, 2, 2, 1), 20.0 / 3.0 * w, 1e-5);
        EXPECT_NEAR(at(*m, Hdr::Weight, 2, 2, 2), 10.0 / 3.0 * w, 1e-5);
        EXPECT_NEAR(columnSum(*m, Hdr::Weight, 1, 1) + columnSum(*m, Hdr::Weight, 2, 2), 20.0 * w, 1e-4);
        for (int32_t k : {1, 2}) {
            // Change and Error hold weighted sums, so dividing by Weight gives back the ray's own
            // ratio and error. Nodes 1 and 2 get different shares but must agree after the
            // division.
            EXPECT_NEAR(at(*m, Hdr::Change, 2, 2, k) / at(*m, Hdr::Weight, 2, 2, k), c.ratio, 1e-5);
            EXPECT_NEAR(at(*m, Hdr::Error, 2, 2, k) / at(*m, Hdr::Weight, 2, 2, k), c.error, 1e-4);
        }
        // Count takes ratio times the vertical weight at every corner, even
        // those of no bilinear weight.
        EXPECT_NEAR(at(*m, Hdr::Count, 2, 3, 1), 2.0f / 3.0f * c.ratio, 1e-5);
        EXPECT_NEAR(at(*m, Hdr::Count, 2, 3, 2), 1.0f / 3.0f * c.ratio, 1e-5);
        EXPECT_EQ(at(*m, Hdr::Weight, 2, 3, 1), 0.0f);
    }
}

TEST(TomoVnsRays, AddRayGivesEachCornerTheNodeSumsWhicheverWayTheRayRuns)
{
    // A hand-set ray whose cells step along and against both axes, stay, and
    // jump, with samples on and between depth nodes: it must add exactly what
    // the node sums add corner by corner, in the same order. Once on the
    // small grid, all but a few nodes covered, and once on a large grid
    // covered in a patch around node 4096, where the ray's view of the sums
    // is kept in parts.
    const int32_t cells[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}, {2, 0}, {1, 0}, {1, 1},
                                {1, 2}, {1, 3}, {1, 2}, {2, 2}, {0, 0}, {3, 1}, {4, 3}, {3, 3}};
    // The list has 16 columns and revisits several cells, so some nodes receive more than one
    // share and the order of the float additions matters.
    const int32_t columns = static_cast<int32_t>(std::size(cells));
    struct Case {
        const char* what;
        int32_t nx, ny, x0, y0;
    };
    for (const Case& c : {Case{"small", 6, 5, 0, 0}, Case{"large", 100, 50, 79, 44}}) {
        VnsFixture f;
        const auto build = [&] {
            if (c.nx == 6) return f.build();
            auto grid = std::make_shared<ModelGrid>();
            grid->setup(1000.0, 2000.0, 50.0, 0.0, c.nx, c.ny);
            auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
            // Leaving out nodes where i + j is a multiple of 7 makes holes in the patch, so some
            // cell corners have no trace. Counting nodes as i * ny + j, node (81, 46) is 81 * 50 +
            // 46 = 4096, inside the patch.
            for (int32_t i = c.x0 - 1; i <= c.x0 + 5; ++i)
                for (int32_t j = c.y0 - 1; j < c.ny; ++j) cover->set(i, j, (i + j) % 7 != 0);
            auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(f.nz));
            for (int32_t k = 0; k < f.nz; ++k) depths->m_data[k] = 10.0f * k;
            return vnsQuietly([&] {
                return std::make_shared<TomoVNS>(false, RootPath(), "M", f.shots, f.stations, grid, depths, "", false, RootPath());
            });
        };
        // Two equal models: one takes the whole ray, the other takes the same shares corner by
        // corner.
        auto viaRay = build();
        auto viaNodes = build();
        auto p = std::make_shared<VNS_Profile_Base>(50.0, f.nz, 3);
        p->MaxValidX = columns - 1;
        p->ReceiverTime = 230.0;
        p->Offset = 700.0;
        p->DeepestSample = 9;
        for (int32_t k = 0; k < columns; ++k) {
            // Steps of 5 samples with factor 3 fall both on depth nodes (multiples of 3) and
            // between them.
            p->RaySample->m_data[k] = (k * 5) % p->NodeCountSample;
            p->CellX0->m_data[k] = c.x0 + cells[k][0];
            p->CellY0->m_data[k] = c.y0 + cells[k][1];
            p->CellX1->m_data[k] = c.x0 + cells[k][0] + 1;
            p->CellY1->m_data[k] = c.y0 + cells[k][1] + 1;
            // Over the 16 columns the weight of X1 rises from 0.1 to 0.85 and that of Y1 falls
            // from 0.9 to 0.3. No corner weight is zero, and each pair adds up to 1.
            p->CellWeightX1->m_data[k] = 0.1f + 0.05f * k;
            p->CellWeightY1->m_data[k] = 0.9f - 0.04f * k;
            p->CellWeightX0->m_data[k] = 1.0f - p->CellWeightX1->m_data[k];
            p->CellWeightY0->m_data[k] = 1.0f - p->CellWeightY1->m_data[k];
        }
        const double pick = 250.0;
        const float weight = viaRay->profile_VNS_AddRay(p, pick, 3.0, 1500.0, false, false);
        ASSERT_GT(weight, 0.0f) << c.what;
        // 230 / 250 = 0.92 lies within the limits. The division is done in double and then cast,
        // since a different rounding could break the exact comparison below.
        const float ratio = std::clamp(static_cast<float>(p->ReceiverTime / pick), 0.75f, 1.3333f);
        const float error = static_cast<float>(pick - p->ReceiverTime);
        viaNodes->sums_bind();
        for (int32_t k = 0; k < columns; ++k) {
            // Column 0 is taken at sample 0 whatever its table entry says, as in handRay.
            const int32_t sample = k >= 1 ? p->RaySample->m_data[k] : 0;
            const int32_t ku = p->SampleUpperNode->m_data[sample];
            const int32_t kl = p->SampleLowerNode->m_data[sample];
            const float wu = p->SampleUpperWeight->m_data[sample];
            const float wl = p->SampleLowerWeight->m_data[sample];
            const int32_t x[2] = {p->CellX0->m_data[k], p->CellX1->m_data[k]};
            const int32_t y[2] = {p->CellY0->m_data[k], p->CellY1->m_data[k]};
            const float wx[2] = {p->CellWeightX0->m_data[k], p->CellWeightX1->m_data[k]};
            const float wy[2] = {p->CellWeightY0->m_data[k], p->CellWeightY1->m_data[k]};
            // The corners go round the cell: (0, 0), (0, 1), (1, 1), (1, 0). Float sums depend on
            // the order of their terms, so changing this order could make the EXPECT_EQ on the
            // nodes fail.
            for (const auto& [a, b] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 0}})
                viaNodes->sums_addTwoNodes(x[a], y[b], ku, kl, ratio, error, wx[a], wy[b], weight, wu, wl);
        }
        int32_t shares = 0;
        for (const char* name : {Hdr::Weight, Hdr::Change, Hdr::Count, Hdr::Error})
            for (int32_t i = 0; i < c.nx; ++i)
                for (int32_t j = 0; j < c.ny; ++j) {
                    const float* got = viaRay->threeD_Get(name)->trace_if_present(i, j);
                    const float* want = viaNodes->threeD_Get(name)->trace_if_present(i, j);
                    // Uncovered nodes must lack a trace in both models; after that, got alone
                    // guards the loop over depth.
                    ASSERT_EQ(got == nullptr, want == nullptr) << c.what << " " << name << " " << i << " " << j;
                    for (int32_t k = 0; got && k < f.nz; ++k) {
                        EXPECT_EQ(got[k], want[k]) << c.what << " " << name << " " << i << " " << j << " " << k;
                        shares += got[k] != 0.0f;
                    }
                }
        // Without this the test would pass on two models that are both empty.
        EXPECT_GT(shares, 0) << c.what;
    }
}

TEST(TomoVnsRays, AddRayReachesSumTracesMadeAndVolumesReplacedSinceItsLastRay)
{
    // One column at sample 0 (depth node 0) in the cell of corners (0, 3) ..
    // (1, 4), all of its bilinear weight at (0, 4), a node without columns
    // at first. Every corner's Count takes the ratio whatever its weight.
    const auto ray = [](int32_t nz) {
        auto p = std::make_shared<VNS_Profile_Base>(50.0, nz, 3);
        // Last column index 0, so the ray has a single column.
        p->MaxValidX = 0;
        p->ReceiverTime = 110.0;
        p->Offset = 0.0;
        p->DeepestSample = 4;
        p->CellX0->m_data[0] = 0;
        p->CellY0->m_data[0] = 3;
        p->CellX1->m_data[0] = 1;
        p->CellY1->m_data[0] = 4;
        p->CellWeightX0->m_data[0] = 1.0f;
        p->CellWeightY0->m_data[0] = 0.0f;
        p->CellWeightX1->m_data[0] = 0.0f;
        p->CellWeightY1->m_data[0] = 1.0f;
        return p;
    };
    const char* const sums[] = {Hdr::Weight, Hdr::Change, Hdr::Count, Hdr::Error};
    const auto eachSum = [&](TomoVNS& m, const std::function<void(Partial3D_Float&)>& f) {
        for (const char* name : sums) f(*m.threeD_Get(name));
    };
    struct Case {
        const char* what;
        // Runs between two identical rays and changes the storage of the sums. A trace or volume
        // pointer kept from the first ray would then miss the new storage.
        std::function<void(TomoVNS&)> between;
        // Where the second ray's share is looked for: the ray's weight in
        // Weight, or the ratio in Count.
        const char* name;
        int32_t i, j;
    };
    const Case cases[] = {
        {"trace_pointer", [&](TomoVNS& m) { eachSum(m, [](Partial3D_Float& v) { v.trace_pointer(0, 4); }); },
         Hdr::Weight, 0, 4},
        {"trace_add",
         [&](TomoVNS& m) {
             eachSum(m, [](Partial3D_Float& v) {
                 const std::vector<float> zeros(static_cast<size_t>(v.length3()), 0.0f);
                 v.trace_add(0, 4, zeros.data());
             });
         },
         Hdr::Weight, 0, 4},
        {"set_trace",
         [&](TomoVNS& m) {
             eachSum(m, [](Partial3D_Float& v) {
                 const std::vector<float> zeros(static_cast<size_t>(v.length3()), 0.0f);
                 v.set_trace(0, 4, zeros.data());
             });
         },
         Hdr::Weight, 0, 4},
        {"copy_traces_from",
         [&](TomoVNS& m) {
             eachSum(m, [](Partial3D_Float& v) {
                 auto from = Partial3D_Float::create(v.length1(), v.length2(), v.length3());
                 from->trace_pointer(0, 4);
                 v.copy_traces_from(from);
             });
         },
         Hdr::Weight, 0, 4},
        {"a new Count volume", [](TomoVNS& m) { m.threeD_drop(Hdr::Count); }, Hdr::Count, 1, 3},
    };
    for (const Case& c : cases) {
        VnsFixture f;
        auto m = f.build();
        const auto p = ray(f.nz);
        ASSERT_GT(m->profile_VNS_AddRay(p, 100.0, 2.0, 2000.0, false, false), 0.0f) << c.what;
        // The first ray must not create the missing trace; its share for (0, 4) is dropped. The
        // cases that create the trace therefore start from zero.
        ASSERT_EQ(m->threeD_Get(Hdr::Weight)->trace_if_present(0, 4), nullptr);
        c.between(*m);
        const float weight = m->profile_VNS_AddRay(p, 100.0, 2.0, 2000.0, false, false);
        const float ratio = static_cast<float>(110.0 / 100.0);
        const float* trace = m->threeD_Get(c.name)->trace_if_present(c.i, c.j);
        ASSERT_NE(trace, nullptr) << c.what;
        // The exact value of one ray is expected, not of two: the new storage has seen only the
        // second ray. A recreated Count holds 1.1 at (1, 3), not 2.2. The name is compared as a
        // string, by content rather than by pointer.
        EXPECT_EQ(trace[0], std::string(c.name) == Hdr::Weight ? weight : ratio) << c.what;
    }
}

TEST(TomoVnsRays, AddRayOffsetAndDepthWeights)
{
    struct Case {
        bool linear, squared;
        // With a depth flag on, the factor is 1 / (1 + deepest - 4), squared on request: deepest 9
        // gives 1/6 or 1/36, and deepest 19 gives 1/256 = 0.0039, which is lifted to 0.005. The
        // offset factor is then left out, as the second case shows with offset 2000 and a factor
        // of 1.
        int32_t deepest;
        double offset;
        double expected;  // times 10 w
    };
    // The last column lies at sample 4.
    const Case cases[] = {
        {false, false, 4, 2000.0, 0.5},        // offset scale / (scale + offset)
        {false, true, 4, 2000.0, 1.0},         // at the deepest sample D = 1
        {true, false, 9, 0.0, 1.0 / 6.0},      // five samples above it
        {false, true, 9, 0.0, 1.0 / 36.0},     // squared
        {false, true, 19, 0.0, 0.005},         // 1/256 is raised to 0.005
    };
    for (const Case& c : cases) {
        VnsFixture f;
        auto m = f.build();
        auto p = handRay(f.nz, 110);
        p->DeepestSample = c.deepest;
        p->Offset = c.offset;
        // 10 / 6 is 10 w for pick 100 and time 110 with the constant 2, so the first case expects
        // 0.5 * 1.667 = 0.833.
        EXPECT_NEAR(m->profile_VNS_AddRay(p, 100, 2.0, 2000.0, c.linear, c.squared), c.expected * 10.0 / 6.0, 1e-6)
            << c.linear << c.squared << c.deepest;
    }
}

TEST(TomoVnsRays, SkippedRaysAddNothing)
{
    struct Case {
        const char* what;
        double pick, t;
        int32_t outside;
    };
    // Picks and times just outside 5 .. 20000 are refused, and so is a ray with even one column
    // outside the model.
    for (const Case c : {Case{"pick 4.9", 4.9, 10, 0}, Case{"T 20001", 100, 20001, 0}, Case{"pick 20001", 20001, 100, 0},
                         Case{"T 4.9", 100, 4.9, 0}, Case{"one column outside", 100, 110, 1}}) {
        VnsFixture f;
        auto m = f.build();
        auto p = handRay(f.nz, c.t);
        p->ColumnsOutside = c.outside;
        EXPECT_EQ(m->profile_VNS_AddRay(p, c.pick, 2.0, 2000.0, false, false), 0.0f) << c.what;
        EXPECT_EQ(m->profile_VNS_AddNearSurface(p, c.pick, 2.0, 0, 0.0), 0.0f) << c.what;
        // Count is the sharpest check here, because it takes the ratio at corners whose bilinear
        // weight is zero.
        EXPECT_EQ(columnSum(*m, Hdr::Count, 1, 1) + columnSum(*m, Hdr::Count, 2, 2), 0.0f) << c.what;
    }
}

TEST(TomoVnsRays, MarineRaysUseTheirMarineColumnsOnly)
{
    // The marine part runs from column 2 to 6 or to 7. A span of 4 is too short and the whole ray
    // is refused; a span of 5 is accepted.
    for (int32_t span : {4, 5}) {
        VnsFixture f;
        auto m = f.build();
        m->m_marineNodeLayout = true;
        auto p = handRay(f.nz, 110);
        p->MaxValidX = 7;
        p->MarineShotValid = true;
        p->DirectThroughWater = false;
        p->FirstMarineColumn = 2;
        p->LastMarineColumn = 2 + span;
        for (int32_t c = 0; c <= 7; ++c) {
            p->RaySample->m_data[c] = 0;
            // Both corners share one node, so column c adds to node (c, 0) alone. Columns 5 to 7
            // reuse x = 4, because i = 5 is not covered in the fixture.
            p->CellX0->m_data[c] = c < 5 ? c : 4;
            p->CellY0->m_data[c] = 0;
            p->CellX1->m_data[c] = c < 5 ? c : 4;
            p->CellY1->m_data[c] = 0;
            p->CellWeightX0->m_data[c] = 1.0f;
            p->CellWeightY0->m_data[c] = 1.0f;
            p->CellWeightX1->m_data[c] = 0.0f;
            p->CellWeightY1->m_data[c] = 0.0f;
        }
        const float w = m->profile_VNS_AddRay(p, 100, 2.0, 2000.0, false, false);
        if (span == 4) {
            EXPECT_EQ(w, 0.0f);
            EXPECT_EQ(columnSum(*m, Hdr::Weight, 2, 0), 0.0f);
            continue;
        }
        EXPECT_GT(w, 0.0f);
        // Columns 0 and 1 come before FirstMarineColumn and must add nothing, though they lie
        // inside the model.
        EXPECT_EQ(columnSum(*m, Hdr::Weight, 0, 0), 0.0f);
        EXPECT_EQ(columnSum(*m, Hdr::Weight, 1, 0), 0.0f);
        EXPECT_GT(columnSum(*m, Hdr::Weight, 2, 0), 0.0f);
    }
}

TEST(TomoVnsRays, ShortRayTablesAreReportedOncePerPass)
{
    VnsFixture f;
    auto m = f.build();
    auto p = handRay(f.nz, 110);
    // The last column index now points past the end of the ray tables, so the call has to give up
    // and return 0.
    p->MaxValidX = static_cast<int32_t>(p->RaySample->length) + 3;
    Reports reports;
    EXPECT_EQ(m->profile_VNS_AddRay(p, 100, 2.0, 2000.0, false, false), 0.0f);
    EXPECT_EQ(m->profile_VNS_AddRay(p, 100, 2.0, 2000.0, false, false), 0.0f);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad index"});
    // Resetting the sums starts a new pass and re-arms the report: the third call adds the second
    // message.
    m->sums_reset(false, false);
    m->profile_VNS_AddRay(p, 100, 2.0, 2000.0, false, false);
    EXPECT_EQ(reports.messages().size(), 2u);
}

// ============================================================================
// Near-surface form and slope sums
// ============================================================================

TEST(TomoVnsRays, NearSurfaceRatioFromTheEndColumns)
{
    // The misfit is limited to 12 before it is used, so a pick of 130 gives the same ratio and
    // weight as 112: 10 / (10 + 3) and 2 / (2 + 12). A pick of 88 turns the sign and gives 10 /
    // (10 - 3).
    struct Case {
        double pick, t;
        double ratio;
        double w;
    };
    // curr 10 in both passes; e limited to +-12.
    for (const Case c : {Case{112, 100, 10.0 / 13.0, 2.0 / 14.0}, Case{130, 100, 10.0 / 13.0, 2.0 / 14.0},
                         Case{88, 100, 10.0 / 7.0, 2.0 / 14.0}}) {
        VnsFixture f;
        auto m = f.build();
        auto p = handRay(f.nz, c.t);
        p->MaxValidX = 3;
        for (int32_t col = 0; col <= 3; ++col) {
            // Times 0, 10, 20, 30: columns 2 and 3, named as start_p and end_p in the printed
            // line, differ by 10, which is curr.
            p->RayTime->m_data[col] = 10.0 * col;
            p->RaySample->m_data[col] = 0;
            p->CellX0->m_data[col] = p->CellX1->m_data[col] = 2;
            p->CellY0->m_data[col] = p->CellY1->m_data[col] = 2;
        }
        p->Offset = 5000.0;
        // Offset 5000 is under the limit 6000, so the ray is refused; with the limit 4000 the same
        // ray is accepted.
        EXPECT_EQ(m->profile_VNS_AddNearSurface(p, c.pick, 2.0, 1, 6000.0), 0.0f) << "below the least offset";
        const std::string out =
            vnsPrinted([&] { EXPECT_NEAR(m->profile_VNS_AddNearSurface(p, c.pick, 2.0, 1, 4000.0), c.w, 1e-6); });
        EXPECT_NE(out.find(" iter 1 start_p 2 end_p 3"), std::string::npos) << out;
        // The line is printed for the first accepted ray only. This second call also adds the ray
        // again, which leaves the quotients below unchanged, since Change, Error and Weight grow
        // alike.
        EXPECT_EQ(vnsPrinted([&] { m->profile_VNS_AddNearSurface(p, c.pick, 2.0, 1, 4000.0); }), "");
        // Nodes 0 and 1 of the 3 x 3 columns around (2, 2) take every box.
        for (int32_t k : {0, 1}) {
            EXPECT_NEAR(at(*m, Hdr::Change, 1, 3, k) / at(*m, Hdr::Weight, 1, 3, k), c.ratio, 1e-5) << c.pick;
            EXPECT_NEAR(at(*m, Hdr::Error, 1, 3, k) / at(*m, Hdr::Weight, 1, 3, k),
                        std::max(-12.0, std::min(12.0, c.pick - c.t)), 1e-4);
        }
        // The boxes reach down to node 1, so node 2 must stay empty.
        EXPECT_EQ(at(*m, Hdr::Weight, 1, 3, 2), 0.0f);
    }
}

TEST(TomoVnsRays, SlopeSumsAtLevelRayNodesAndOutOfRangeNodesSkipped)
{
    VnsFixture f;
    f.nz = 10;
    auto m = f.build();
    auto p = handRay(f.nz, 110, 2);
    p->DeepestSample = 14;
    p->Offset = 1000.0;
    p->MaxValidX = 19;
    Reports reports;
    // The return value 1 does not prove that anything was summed. The fold is fetched afterwards
    // and must still be 0 at node 7.
    EXPECT_EQ(m->profile_VNS_AddSlope(p, 100), 1.0f);
    auto fold = m->decimated_array(50, Hdr::VNS_SlopeFold);
    EXPECT_EQ(fold->value(0, 0, 7), 0.0f) << "MaxValidX 19 counts the call only";

    p->MaxValidX = 30;
    for (int32_t c = 0; c <= 30; ++c) {
        // Factor 2 puts sample 14 on depth node 7. The same sample in neighbouring columns makes
        // the ray level there.
        p->RaySample->m_data[c] = 14;                  // node 7, level
        // The sums sit on a grid 50 times coarser: 10 / 50 gives x 0 and 200 / 50 gives x 4, past
        // max_dec_x 1. Columns from 15 on must be skipped instead of being written outside the
        // arrays.
        p->CellX0->m_data[c] = c < 15 ? 10 : 200;      // cell x 0, or 4 beyond the decimated grid
        p->CellY0->m_data[c] = 0;
    }
    p->RaySample->m_data[12] = 11;  // node 5 at column 12: not deep enough there
    const std::string out = vnsPrinted([&] { EXPECT_EQ(m->profile_VNS_AddSlope(p, 100), 1.0f); });
    EXPECT_NE(out.find("TomoVNS::profile_VNS_AddSlope  x 4 y 0 z 7 max_dec_x 1 max_dec_y 1 max_dec_z 9"),
              std::string::npos)
        << out;
    // Many columns are out of range, yet one report is made.
    ASSERT_EQ(reports.messages().size(), 1u);
    // Columns 10, 11, 13 and 14 are counted (12 is too shallow, its
    // neighbours' windows stay level).
    const double d = 0.010;
    // fold was fetched before this ray and still shows its shares, so decimated_array hands out
    // the live array.
    EXPECT_EQ(fold->value(0, 0, 7), 4.0f);
    EXPECT_EQ(m->decimated_array(50, Hdr::VNS_SumW)->value(0, 0, 7), 4.0f);
    // Each of the four columns adds offset X = 1000 and D = 0.010, the 10 between time 110 and
    // pick 100 divided by 1000. That gives 4000 for X, 4e6 for XX, 0.04 for D and 40 for XD.
    EXPECT_NEAR(m->decimated_array(50, Hdr::VNS_SumX)->value(0, 0, 7), 4000.0f, 1e-3);
    EXPECT_NEAR(m->decimated_array(50, Hdr::VNS_SumXX)->value(0, 0, 7), 4e6f, 1.0);
    EXPECT_NEAR(m->decimated_array(50, Hdr::VNS_SumD)->value(0, 0, 7), 4 * d, 1e-6);
    EXPECT_NEAR(m->decimated_array(50, Hdr::VNS_SumXD)->value(0, 0, 7), 4000 * d, 1e-3);

    // Shallow rays and large misfits are not counted.
    p->DeepestSample = 1;
    EXPECT_EQ(m->profile_VNS_AddSlope(p, 100), 0.0f);
    // Restored first, so that the next refusals come from the pick and the time and not from the
    // depth.
    p->DeepestSample = 14;
    EXPECT_EQ(m->profile_VNS_AddSlope(p, 19), 0.0f);
    p->ReceiverTime = 301;
    EXPECT_EQ(m->profile_VNS_AddSlope(p, 100), 0.0f);
}

// ============================================================================
// A pass through a uniform model
// ============================================================================

namespace {

// Builds a fully covered 9 x 9 grid, 1000 .. 1400 by 2000 .. 2400, with six depth nodes from 0 to
// 100. The velocity is stored as slowness 1000 / velocity, so 2000 becomes 0.5; zero is not a
// usable argument.
std::shared_ptr<TomoVNS> uniformModel(float velocity)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(1000.0, 2000.0, 50.0, 0.0, 9, 9);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(6);
    for (int32_t k = 0; k < 6; ++k) depths->m_data[k] = 20.0f * k;
    auto shots = Tarnwick::Test::vnsTable("Shot", 1);
    auto stations = Tarnwick::Test::vnsTable("Station", 11);
    auto m = vnsQuietly(
        [&] { return std::make_shared<TomoVNS>(false, RootPath(), "M", shots, stations, grid, depths, "", false, RootPath()); });
    m->threeD_Get(Hdr::Slowness)->fill(1000.0f / velocity);
    return m;
}

}  // namespace

TEST(TomoVnsRays, BackProjectionRecoversAUniformModel)
{
    auto truth = uniformModel(2000.0f);
    // 1800 against 2000 makes start's times about 2000 / 1800 = 1.111 times the picks. That is
    // within the ratio limits 0.75 .. 1.3333, so one pass can close the gap; a much slower start
    // would be clipped and fall short.
    auto start = uniformModel(1800.0f);
    vnsQuietly([&] {
        // The sums must be empty before the first ray, since the update below works from what they
        // hold.
        start->sums_reset(false, false);
        return 0;
    });
    // One profile per model is reused for all rays, so each ray has to be built again before it is
    // timed.
    auto pt = truth->profile_create(2, 1.0);
    auto ps = start->profile_create(2, 1.0);
    int32_t rays = 0;
    vnsQuietly([&] {
        for (double x0 = 1020; x0 < 1200; x0 += 37)
            for (double y0 = 2020; y0 < 2380; y0 += 53)
                for (double angle = 0.0; angle < 6.28; angle += 0.7) {
                    const double r = 150.0 + std::fmod(x0 + y0, 100.0);
                    const double x1 = x0 + r * std::cos(angle);
                    const double y1 = y0 + r * std::sin(angle);
                    // Keeps both ends at least 10 inside the grid edges; rays that leave this area
                    // are passed over.
                    if (x1 < 1010 || x1 > 1390 || y1 < 2010 || y1 > 2390) continue;
                    if (!truth->profile_build(pt, x0, y0, x1, y1, false, false, false)) continue;
                    // fireShot comes before setReceiver, and ReceiverTime is read after both. The
                    // time through truth serves as the pick for the same ray through start.
                    pt->fireShot(-1e6f);
                    pt->setReceiver(-1e6f);
                    if (!start->profile_build(ps, x0, y0, x1, y1, false, false, false)) continue;
                    ps->fireShot(-1e6f);
                    ps->setReceiver(-1e6f);
                    if (start->profile_VNS_AddRay(ps, pt->ReceiverTime, 50, 2000, false, false) > 0.0f) ++rays;
                }
        // Turns the collected sums into the new velocity, so it has to follow the last ray.
        Tools_VNS::update_applyChange(start, 60, true);
        return 0;
    });
    // Stops here if too few rays were accepted, since the node checks would then say little.
    ASSERT_GT(rays, 50);
    auto v = start->threeD_Get(Hdr::Velocity);
    auto w = start->threeD_Get(Hdr::Weight);
    int32_t updated = 0, kept = 0;
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = 0; j < 9; ++j)
            for (int32_t k = 0; k < 6; ++k) {
                // Every ray asks for nearly the same ratio, so a node's result hardly depends on
                // which rays hit it: 1800 * 1.111 = 2000. Nodes with less than 0.01 of weight must
                // keep their start value.
                if (w->value(i, j, k) >= 0.01f) {
                    ++updated;
                    EXPECT_NEAR(v->value(i, j, k), 2000.0f, 2.0f) << i << " " << j << " " << k;
                } else {
                    ++kept;
                    EXPECT_NEAR(v->value(i, j, k), 1800.0f, 0.01f);
                }
            }
    // Both branches must have been taken, or half of the check above would be empty.
    EXPECT_GT(updated, 20);
    EXPECT_GT(kept, 0);
}
