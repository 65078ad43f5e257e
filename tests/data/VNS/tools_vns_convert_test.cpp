/*
 * Checks the Tools_VNS conversions between slowness, density and shear quantities, and the filling
 * of slowness from a delay-time model. The tests write known columns into a model, run one
 * conversion and compare the resulting node values with the formula worked by hand. Velocity and
 * slowness are linked by v = 1000 / s throughout. Input that cannot be converted must leave the
 * old node value in place, which is why several tests start from a recognisable value.
 */
#include "data/VNS/tools_vns.h"

#include "data/DelayTime/model_dt.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/VNS/vns_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;

namespace {

// Writes the same column into each trace that exists; columns without a trace give null and are
// skipped. The copy takes its length from the vector, so the vector must not be longer than the
// node column: five values for the default fixture.
void fillArray(TomoVNS& m, const std::string& name, const std::vector<float>& column)
{
    auto a = m.threeD_Get(name);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (float* c = a->trace_data(i, j)) std::copy(column.begin(), column.end(), c);
}

// Without a refractor the table has no Velocity_1 or Elevation_1 column at all, which differs from
// having them with empty values. A weathering of 0 stands for a cell without a usable velocity.
std::shared_ptr<Table> dtTable(const std::string& name, bool withRefractor, double weathering = 800.0)
{
    auto t = std::make_shared<Table>(name, 0);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            const auto r = static_cast<uint64_t>(t->addRow());
            t->putDouble(r, t->column_add(Hdr::Easting, ColumnType::Double), 1000.0 + 50.0 * i);
            t->putDouble(r, t->column_add(Hdr::Northing, ColumnType::Double), 2000.0 + 50.0 * j);
            t->putDouble(r, t->column_add("Velocity_0", ColumnType::Double), weathering);
            if (!withRefractor) continue;
            t->putDouble(r, t->column_add("Velocity_1", ColumnType::Double), 2500.0);
            t->putDouble(r, t->column_add("Elevation_1", ColumnType::Double), 75.0);
        }
    return t;
}

}  // namespace

TEST(ToolsVnsConvert, GardnerDensityAndBackGiveTheSlowness)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    const auto before = columnOf(*m, Hdr::Slowness, 2, 2);
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::computeDensityUsingGardner(m, 0.23, 0.25)); });
    // The top node has slowness 1.0, so v = 1000 and the density is 0.23 * 1000^0.25, about 1.293.
    EXPECT_NEAR(columnOf(*m, "Density", 2, 2)[0], 0.23 * std::pow(1000.0, 0.25), 1e-4);
    const int32_t nodes[4] = {0, 1, 3, 4};
    // With 100 percent at each control the recomputed slowness fully replaces the old one. Since
    // the density came from that same slowness, the round trip must give it back.
    const double full[4] = {100, 100, 100, 100};
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::computeSlownessUsingGardner(m, 0.23, 0.25, nodes, full)); });
    const auto after = columnOf(*m, Hdr::Slowness, 2, 2);
    for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(after[k], before[k], 1e-5) << k;
}

TEST(ToolsVnsConvert, GardnerFractionsFollowTheControls)
{
    struct Case {
        int32_t nodes[4];
        double percents[4];
        std::vector<float> expected;
    };
    // The percentages are joined linearly between the controls. In the second case node 3 lies
    // half way from 100 percent at node 2 to 0 at node 4, giving 0.5. In the third the outer
    // controls act at nodes 0 and 7 whatever was passed, and the inner ones are held to 1 and 6.
    const Case cases[] = {
        {{0, 2, 4, 7}, {0, 0, 0, 0}, std::vector<float>(8, 0.0f)},
        {{0, 2, 4, 7}, {100, 100, 0, 0}, {1, 1, 1, 0.5f, 0, 0, 0, 0}},
        {{5, 0, 9, 0}, {0, 100, 100, 0}, {0, 1, 1, 1, 1, 1, 1, 0}},  // c2 = 1, c3 = nz - 2
    };
    for (const auto& c : cases) {
        const auto f = Tools_VNS::gardner_fractions(8, c.nodes, c.percents);
        ASSERT_EQ(f.size(), c.expected.size());
        for (size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(f[k], c.expected[k], 1e-6) << k;
    }
}

TEST(ToolsVnsConvert, ShearRelations)
{
    VnsFixture f;  // Vp 2000
    auto m = f.build();
    struct Case {
        float vs, low, high, poisson, ratio;
    };
    // Poisson's ratio is (r^2 - 2) / (2 (r^2 - 1)) with r = Vp / Vs. For r = 2 that is 2 / 6 =
    // 1/3. For r = 1 the divisor is 0 and the lower limit is stored. For Vs = 0 the result is the
    // limit 0.5; using the raised Vs of 200 instead would give about 0.495 and fail the tolerance.
    const Case cases[] = {
        {1000.0f, 0.1f, 0.4f, 1.0f / 3.0f, 2.0f},
        {2000.0f, 0.1f, 0.4f, 0.1f, 1.0f},  // Vp = Vs: the floor
        {2000.0f, 0.2f, 0.4f, 0.2f, 1.0f},  // ... clamped into the range
        {0.0f, 0.1f, 0.6f, 0.5f, 10.0f},    // Vs raised to 0.1 Vp for the ratio
    };
    for (const auto& c : cases) {
        fillArray(*m, "Shear_Velocity", std::vector<float>(5, c.vs));
        Tools_VNS::poissonsRatio(m, Hdr::Velocity, "Shear_Velocity", c.low, c.high);
        Tools_VNS::shearRatio(m, Hdr::Velocity, "Shear_Velocity", "Shear_Ratio");
        EXPECT_NEAR(columnOf(*m, "Poissons_Ratio", 1, 1)[2], c.poisson, 1e-6) << c.vs;
        EXPECT_NEAR(columnOf(*m, "Shear_Ratio", 1, 1)[2], c.ratio, 1e-5) << c.vs;
    }
}

TEST(ToolsVnsConvert, ShearFitFindsAPowerLaw)
{
    VnsFixture f;  // Vp 2000 everywhere; Vs from Vp = 2 Vs^1
    auto m = f.build();
    fillArray(*m, "Shear_Velocity", std::vector<float>(5, 1000.0f));
    vnsPrinted([&] { Tools_VNS::shear_ab(m, Hdr::Velocity, "Shear_Velocity", "Shear_Alpha", "Shear_Beta"); });
    // With the same Vp and Vs at all nodes many pairs a, b fit equally well, so the test asks only
    // that the pair reproduces 2000 within 50 and respects the bounds on a and b.
    const float a = columnOf(*m, "Shear_Alpha", 2, 2)[0];
    const float b = columnOf(*m, "Shear_Beta", 2, 2)[0];
    EXPECT_NEAR(a * std::pow(1000.0f, b), 2000.0f, 50.0f);
    EXPECT_GE(a, 1.1f);
    EXPECT_LE(b, 1.4f);
}

// Nodes 100 .. 60 against a refractor at 75: weathering 800 above, 2500 below.
TEST(ToolsVnsConvert, DelayTimeVelocitiesByMode)
{
    struct Case {
        int32_t mode;
        std::vector<float> expected;
    };
    // 1000 / 800 = 1.25 applies to nodes 100, 90 and 80, and 1000 / 2500 = 0.4 to nodes 70 and 60.
    // Mode 0 writes both parts, mode 1 only the part above the refractor and mode 2 only the part
    // below; the other part keeps 0.5.
    const Case cases[] = {
        {0, {1.25f, 1.25f, 1.25f, 0.4f, 0.4f}},
        {1, {1.25f, 1.25f, 1.25f, 0.5f, 0.5f}},
        {2, {0.5f, 0.5f, 0.5f, 0.4f, 0.4f}},
    };
    for (const auto& c : cases) {
        VnsFixture f;
        auto m = f.build();
        auto dt = std::make_shared<Model_DT>(dtTable("Shot", true), dtTable("Station", true), m->grid(), nullptr);
        vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::computeSlownessUsingDT(m, dt, 0, 0, c.mode)); });
        const auto got = columnOf(*m, Hdr::Slowness, 2, 2);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-5) << c.mode << " " << k;
    }
    VnsFixture f;
    auto m = f.build();
    // Without a refractor there is no boundary to sort the nodes by. The call still returns true,
    // and even the weathering velocity of 800 is not written.
    auto none = std::make_shared<Model_DT>(dtTable("Shot", false), dtTable("Station", false), m->grid(), nullptr);
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::computeSlownessUsingDT(m, none, 1, 1, 0)); });
    EXPECT_EQ(columnOf(*m, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));
}

// A density or slowness of 0, or a weathering velocity of 0 in the
// delay-time model (as gridded where it has no value), keeps those nodes as they were instead of storing an
// infinite or not-a-number value; the other nodes are converted.
TEST(ToolsVnsConvert, ValuesThatCannotBeUsedKeepTheirNodes)
{
    const int32_t nodes[4] = {0, 1, 3, 4};
    const double full[4] = {100, 100, 100, 100};
    // The inverse of the exponent 0.25 is the fourth power: density 1 gives v = (1 / 0.23)^4,
    // about 357.3, and a slowness of about 2.798.
    const float gardnerSlowness = static_cast<float>(1000.0 / std::pow(1.0 / 0.23, 4.0));
    const float gardnerDensity = static_cast<float>(0.23 * std::pow(2000.0, 0.25));
    struct Case {
        const char* name;
        std::function<bool(const std::shared_ptr<TomoVNS>&)> run;
        const char* array;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"density 0 to slowness",
         [&](const std::shared_ptr<TomoVNS>& m) {
             // The -1 at the last node shows that a negative density is kept out like a zero one.
             fillArray(*m, "Density", {0.0f, 1.0f, 0.0f, 1.0f, -1.0f});
             return Tools_VNS::computeSlownessUsingGardner(m, 0.23, 0.25, nodes, full);
         },
         Hdr::Slowness, {0.5f, gardnerSlowness, 0.5f, gardnerSlowness, 0.5f}},
        {"slowness 0 to density",
         [](const std::shared_ptr<TomoVNS>& m) {
             // The old density of 7 differs clearly from the computed value of about 1.538, so a
             // kept node cannot be mistaken for a converted one.
             fillArray(*m, "Density", std::vector<float>(5, 7.0f));
             fillArray(*m, Hdr::Slowness, {0.0f, 0.5f, 0.5f, 0.0f, 0.5f});
             return Tools_VNS::computeDensityUsingGardner(m, 0.23, 0.25);
         },
         "Density", {7.0f, gardnerDensity, gardnerDensity, 7.0f, gardnerDensity}},
        {"weathering velocity 0",
         [](const std::shared_ptr<TomoVNS>& m) {
             // Only the weathering is unusable here: the three nodes above 75 keep 0.5, while the
             // two below still get 1000 / 2500 = 0.4.
             auto dt = std::make_shared<Model_DT>(dtTable("Shot", true, 0.0), dtTable("Station", true, 0.0),
                                                  m->grid(), nullptr);
             return Tools_VNS::computeSlownessUsingDT(m, dt, 0, 0, 0);
         },
         Hdr::Slowness, {0.5f, 0.5f, 0.5f, 0.4f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VnsFixture f;
        auto m = f.build();
        const std::string out = vnsPrinted([&] { EXPECT_TRUE(c.run(m)); });
        // Told once for the whole model, not once per node.
        const std::string told = "nodes kept for values that cannot be used";
        // The second search starts one past the first hit, so a repeated message would be found.
        const size_t at = out.find(told);
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find(told, at + 1), std::string::npos) << out;
        const auto got = columnOf(*m, c.array, 2, 2);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-4) << k;
    }
}
