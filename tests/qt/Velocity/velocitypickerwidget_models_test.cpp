/*
 * Checks the curves and the synthetic gather that the velocity picker computes, on models of
 * constant slowness whose answers can be worked out by hand. The static curve function is tested
 * alone first, then through the window: a test sets a model, a location and the datum and
 * replacement fields, calls the overlay computation, and reads back the time and RMS arrays and
 * the line given to the panels. The computation takes its input from those members when it is
 * called, so they have to be set beforehand. The synthetic test instead follows an input gather
 * into a second one.
 */
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/VNS/tomovns.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Velocity/velpick_analysis_base.h"
#include "tests/data/AANS/aans_testing.h"
#include "tests/data/VNS/vns_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

class ModelOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_merge = squareMerge(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The constructor's output is captured and dropped. gtest allows one stdout capture at a
        // time, so a capture has to be ended before the next one begins.
        testing::internal::CaptureStdout();
        m_window = std::make_unique<VelocityPickerWidget>(m_merge, "Vel1", 3);
        testing::internal::GetCapturedStdout();
    }

    void at(double x, double y)
    {
        // Sets the location directly, without the map click that would also load and process a
        // gather.
        m_window->m_location = std::make_shared<PickLocation>(x, y, 0.0f, 4.0f, 1000);
    }

    // Surface 500, lowest node 104, slowness 0.5 everywhere.
    std::shared_ptr<TomoVNS> vnsModel()
    {
        auto shots = vnsTable("Shot", 1), stations = vnsTable("Station", 11);
        for (const auto& t : {shots, stations})
            for (int32_t r = 0; r < 4; ++r) t->putDouble(r, t->column_index(Hdr::Elevation, -1), 500.0);
        auto depths = std::make_shared<Array_Float_1D>(uint64_t(5));
        // Node depths 0, 99, 198, 297 and 396: below the surface at 500 the last node lies at 104,
        // and 396 m over 99 steps gives the 4 m spacing the expected times rest on.
        for (int32_t k = 0; k < 5; ++k) depths->m_data[k] = 99.0f * k;
        auto model = vnsQuietly([&] {
            return std::make_shared<TomoVNS>(false, RootPath(), "M", shots, stations, vnsGrid(), depths, "", false, RootPath());
        });
        auto s = model->threeD_Get(Hdr::Slowness);
        // Grid positions without a column give a null pointer and are skipped; the others get 0.5
        // ms/m, which is 2000 m/s.
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j)
                if (float* column = s->trace_if_present(i, j))
                    for (int32_t k = 0; k < 5; ++k) column[k] = 0.5f;
        return model;
    }

    // Declared before the window, so the window is destroyed while the fixture still holds the
    // merge.
    std::shared_ptr<Program_Merge> m_merge;
    std::unique_ptr<VelocityPickerWidget> m_window;
};

}  // namespace

TEST(RmsCurve, DixSumOfAConstantSlowness)
{
    Array_Float_1D slowness(100), time(100), rms(100);
    slowness.fill(0.5f);
    // 0.5 ms/m is 1000 / 0.5 = 2000 m/s, and a 4 m step takes 2 * 4 * 0.5 = 4 ms two-way. Sample i
    // therefore lies at 833.33 + 4i ms, with the start time itself at sample 0.
    ASSERT_TRUE(VelocityPickerWidget::rms_curve(slowness, 4.0, 833.33f, time, rms));
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(rms.m_data[i], 2000.0f, 1e-2) << i;
        EXPECT_NEAR(time.m_data[i], 833.33f + 4.0f * i, 1e-3) << i;
    }
    // A slower top layer: the RMS velocity grows towards the faster one.
    for (int i = 50; i < 100; ++i) slowness.m_data[i] = 0.25f;
    ASSERT_TRUE(VelocityPickerWidget::rms_curve(slowness, 4.0, 0.0f, time, rms));
    // Sample 50 sits at the base of interval 49, so the first fast interval does not count yet.
    EXPECT_NEAR(rms.m_data[50], 2000.0f, 1e-2);
    // Above sample 99 lie 50 steps of 2 ms one-way (0.1 s) at 2000 m/s and 49 steps of 1 ms (0.049
    // s) at 4000 m/s. The time-weighted mean of the squares gives sqrt(1184000 / 0.149), about
    // 2819 m/s.
    EXPECT_NEAR(rms.m_data[99], std::sqrt((2000.0 * 2000 * 0.1 + 4000.0 * 4000 * 0.049) / 0.149), 1.0);

    // No curve rather than infinite or undefined points.
    const struct {
        double dz;
        float bad;
    } refused[] = {{0.0, 0.5f}, {-4.0, 0.5f}, {4.0, 0.0f}, {4.0, -0.1f},
                   {4.0, std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& r : refused) {
        slowness.fill(0.5f);
        slowness.m_data[10] = r.bad;
        // The fill is a marker. The bad slowness sits at index 10, so time[0] keeps its -1 only if
        // the whole input is checked before the first value is written.
        time.fill(-1.0f);
        EXPECT_FALSE(VelocityPickerWidget::rms_curve(slowness, r.dz, 0.0f, time, rms)) << r.dz << " " << r.bad;
        EXPECT_EQ(time.m_data[0], -1.0f) << "nothing written";
    }
}

TEST_F(ModelOverlays, VnsCurveFromTheModel)
{
    m_window->m_vnsModel = vnsModel();
    at(1100.0, 2100.0);
    m_window->m_leDatum->setText("3000");
    m_window->m_leReplacement->setText("3000");
    m_window->computeVnsOverlay(false);
    ASSERT_TRUE(m_window->m_vnsTime);
    const Array_Float_1D& time = *m_window->m_vnsTime;
    const Array_Float_1D& rms = *m_window->m_vnsRms;
    for (int i = 0; i < 100; i += 11) {
        EXPECT_NEAR(rms.m_data[i], 2000.0f, 0.05) << i;
        // The start time is (3000 - 500) / 3000 s = 833.333 ms, from the datum to the surface at
        // the replacement velocity. Steps of 11 reach both ends, 0 and 99.
        EXPECT_NEAR(time.m_data[i], 833.333f + 4.0f * i, 1e-2) << i;
    }
    for (const auto& panel : m_window->m_panels) {
        auto line = std::dynamic_pointer_cast<PR_LineCollection>(panel->m_overlays["VNS"]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->m_pen.width(), 3);
        EXPECT_EQ(line->m_pen.color(), QColor(255, 0, 0));
    }

    // A datum below the lowest node + 20 counts from 124; a replacement
    // velocity of 10 is read as 100.
    m_window->m_leDatum->setText("50");
    m_window->computeVnsOverlay(false);
    // 1000 * (124 - 500) / 3000 = -125.333 ms: a datum below the surface gives a negative start
    // time.
    EXPECT_NEAR(m_window->m_vnsTime->m_data[0], -125.333f, 1e-2);
    m_window->m_leReplacement->setText("10");
    m_window->computeVnsOverlay(false);
    // The raised value is also written back into the field, so the user sees the velocity that was
    // used.
    EXPECT_EQ(m_window->m_leReplacement->text(), "100");

    // Outside the model, or without a location: no curve, empty overlays.
    at(5000.0, 5000.0);
    m_window->computeVnsOverlay(false);
    EXPECT_FALSE(m_window->m_vnsTime);
    EXPECT_FALSE(m_window->m_panels[1]->m_overlays["VNS"]);
    m_window->m_location.reset();
    m_window->computeVnsOverlay(false);
    EXPECT_FALSE(m_window->m_vnsTime);
}

TEST_F(ModelOverlays, AansCurveFromTheModel)
{
    // Ten nodes 44 apart below 500 reach 500 - 9 * 44 = 104, the same depth range as the VNS
    // model, so the same times are expected.
    AansFolder folder({{"m_nodeCountZ", "10"}, {"m_maximumZ", "500"}, {"m_nodeSpacingZ", "44"}}, 500.0f);
    auto model = folder.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(10, 0.5f));
    m_window->m_aansModel = model;
    at(1020.0, 2020.0);
    m_window->m_leDatum->setText("3000");
    m_window->m_leReplacement->setText("3000");
    testing::internal::CaptureStdout();
    m_window->computeAnsOverlay(false);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m_window->m_aansTime);
    for (int i = 0; i < 100; i += 11) {
        EXPECT_NEAR(m_window->m_aansRms->m_data[i], 2000.0f, 0.05) << i;
        EXPECT_NEAR(m_window->m_aansTime->m_data[i], 833.333f + 4.0f * i, 1e-2) << i;
    }
    auto line = std::dynamic_pointer_cast<PR_LineCollection>(m_window->m_panels[1]->m_overlays["ANS"]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->m_pen.color(), QColor(0, 0, 255));

    m_window->m_leDatum->setText("50");
    testing::internal::CaptureStdout();
    m_window->computeAnsOverlay(false);
    testing::internal::GetCapturedStdout();
    // 1000 * (50 - 500) / 3000 = -150 ms: here 50 is used as typed, where the VNS overlay counts
    // from 124.
    EXPECT_NEAR(m_window->m_aansTime->m_data[0], -150.0f, 1e-2) << "no lower bound on the AANS datum";
}

TEST_F(ModelOverlays, SyntheticGatherEvents)
{
    m_window->create_synthetic();
    EXPECT_FALSE(m_window->m_syntheticGather) << "no input gather";

    auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 1000);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    // The input traces are silent, so what shows up in the result comes from the synthetic events
    // and the noise.
    std::vector<float> zero(1000, 0.0f);
    for (int i = 0; i < 2; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(off, i == 0 ? 0.0 : 3000.0);
        t->setSamples(1000, zero.data(), true);
    }
    m_window->m_inputGather = g;
    m_window->create_synthetic();
    ASSERT_TRUE(m_window->m_syntheticGather);
    auto first = m_window->m_syntheticGather->getTrace(0, false)->getSamples();
    auto far = m_window->m_syntheticGather->getTrace(1, false)->getSamples();
    // The Ricker peak (10) over noise in [-3, 3): at offset 0 every event at
    // its t0; at 3000 m the 400 ms event (640.3 ms, stretch 1.6) is left out
    // and the 1000 ms one lies at 1047.8 ms.
    for (const double t0 : {400.0, 600.0, 800.0, 1000.0, 1350.0, 1700.0})
        EXPECT_GT(first->m_data[static_cast<int>(t0 / 2.0)], 6.9f) << t0;
    // Sample 320 is 640 ms at 2 ms per sample. The noise stays below 3, so a value under 3.5 means
    // that no event was added there.
    EXPECT_LT(far->m_data[320], 3.5f) << "640 ms";
    // 1047.8 / 2 rounds to sample 524. A peak of 10 with the lowest noise of -3 still leaves 7,
    // hence the limit of 6.9.
    EXPECT_GT(far->m_data[524], 6.9f) << "1047.8 ms";
    EXPECT_LT(std::fabs(g->getTrace(0, false)->getSamples()->m_data[200]), 1e-6f) << "the input stays";

    // Copied out first, so the comparison does not depend on whether the second run reuses the
    // gather.
    const std::vector<float> before(first->m_data, first->m_data + 1000);
    m_window->create_synthetic();
    auto again = m_window->m_syntheticGather->getTrace(0, false)->getSamples();
    EXPECT_NE(std::vector<float>(again->m_data, again->m_data + 1000), before) << "new noise";
}
