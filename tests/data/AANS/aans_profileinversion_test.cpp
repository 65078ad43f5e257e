#include "data/AANS/aans_profileinversion.h"

#include "data/Shared/array_velmora.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// First arrivals over a linear velocity gradient v(z) = v0 + k z: the
// turning wave t(x) = (2 / k) asinh(k x / (2 v0)) seconds.
double gradientTime(double offset, double v0, double k)
{
    return 2000.0 / k * std::asinh(k * offset / (2.0 * v0));
}

}  // namespace

TEST(AANSProfileInversion, GradientFirstArrivalsAreFitted)
{
    AANS_ProfileInversion inversion(100, 10.0);
    for (double x = 50; x <= 1500; x += 10) inversion.sample_add(10000, gradientTime(x, 800, 1.5), x);
    ASSERT_TRUE(inversion.run());
    EXPECT_FALSE(inversion.declined());
    EXPECT_LT(inversion.residual_mean(), 1.0);
    const auto& s = *inversion.slowness();
    ASSERT_EQ(s.length, 100u);
    // The gradient comes back down to the deepest rays (the turning depth
    // of offset 1500 is 387); below them the velocity is held.
    EXPECT_GT(inversion.depth_deepest(), 300.0);
    EXPECT_LE(inversion.depth_deepest(), 400.0);
    for (int32_t j = 0; j * 10.0 < inversion.depth_deepest() - 20.0; ++j)
        EXPECT_NEAR(1000.0 / s.m_data[j], 800.0 + 1.5 * 10.0 * j, 20.0) << "depth " << j * 10;
    for (uint64_t j = 0; j < s.length; ++j) {
        EXPECT_GE(1000.0 / s.m_data[j], 800.0 - 1e-9);
        EXPECT_LE(1000.0 / s.m_data[j], 20000.0 + 1e-9);
    }
    // One modelled pick per distinct offset, in ascending order.
    const auto& modelled = inversion.picks_modelled();
    ASSERT_EQ(modelled.size(), 146u);
    EXPECT_EQ(modelled.front().first, 50.0);
    EXPECT_EQ(modelled.back().first, 1500.0);
    for (const auto& [offset, time] : modelled) EXPECT_NEAR(time, gradientTime(offset, 800, 1.5), 2.0) << offset;
}

TEST(AANSProfileInversion, DeclinesWithoutEnoughToGoOn)
{
    struct Case {
        const char* what;
        double spacing;
        std::function<void(AANS_ProfileInversion&)> samples;
    };
    const Case cases[] = {
        {"no samples", 10, [](AANS_ProfileInversion&) {}},
        {"span below ten node spacings", 10,
         [](AANS_ProfileInversion& a) {
             for (double x = 100; x < 199; x += 10) a.sample_add(1000, x, x);
         }},
        {"weights below 1000", 10,
         [](AANS_ProfileInversion& a) {
             for (double x = 100; x <= 1000; x += 100) a.sample_add(99, x, x);
         }},
        {"times that do not grow", 10,
         [](AANS_ProfileInversion& a) {
             for (double x = 100; x <= 1000; x += 100) a.sample_add(10000, 0.0, x);
         }},
        {"no spacing", 0,
         [](AANS_ProfileInversion& a) {
             for (double x = 100; x <= 1000; x += 100) a.sample_add(10000, x, x);
         }},
    };
    for (const Case& c : cases) {
        AANS_ProfileInversion inversion(20, c.spacing);
        c.samples(inversion);
        EXPECT_FALSE(inversion.run()) << c.what;
        EXPECT_TRUE(inversion.declined()) << c.what;
        for (uint64_t j = 0; j < inversion.slowness()->length; ++j)
            EXPECT_EQ(inversion.slowness()->m_data[j], 0.0) << c.what;
        EXPECT_TRUE(inversion.picks_modelled().empty()) << c.what;
    }
}
