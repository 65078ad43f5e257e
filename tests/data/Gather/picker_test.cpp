#include "data/Gather/picker.h"

#include "data/Shared/array_velmora.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Tarnwick;

namespace {

std::shared_ptr<Array_Float_1D> floats(std::vector<float> v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    a->set_data(v.size(), v.data(), true);
    return a;
}

}  // namespace

TEST(Picker, ListOfPeaks)
{
    struct Case {
        const char* what;
        std::vector<float> samples;
        std::vector<float> positions;
        std::vector<float> amplitudes;
    };
    const std::vector<Case> cases = {
        {"one refined peak", {0, 1, 3, 2, 0}, {2 + 1.0f / 6}, {3.0416667f}},
        {"two-sample plateau", {0, 2, 2, 0}, {1.5f, 1.5f}, {2.25f, 2.25f}},
        {"negative samples only", {-3, -1, -2, -5}, {}, {}},
        {"end samples never peak", {9, 0, 0, 9}, {}, {}},
        {"two peaks in order", {0, 1, 0, 0, 0, 3, 0}, {1, 5}, {1, 3}},
    };
    Picker picker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto returned = picker.getListOfPeaks(floats(c.samples));
        EXPECT_EQ(returned, picker.m_peakPositions);
        ASSERT_EQ(picker.m_peakPositions.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(picker.m_peakPositions[i], c.positions[i], 1e-6);
            EXPECT_NEAR(picker.m_peakAmplitudes[i], c.amplitudes[i], 1e-6);
        }
    }
    picker.getListOfPeaks(nullptr);
    EXPECT_TRUE(picker.m_peakPositions.empty());
    EXPECT_TRUE(picker.m_peakAmplitudes.empty());
    EXPECT_EQ(picker.m_badPeakCount, 0);
}

TEST(Picker, NonFinitePeaksAreDroppedCountedAndPrintedTenTimesAtMost)
{
    const float inf = std::numeric_limits<float>::infinity();
    Picker picker;
    auto x = floats({0, inf, 0, 2, 0});
    testing::internal::CaptureStdout();
    for (int i = 0; i < 12; ++i) picker.getListOfPeaks(x);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker.m_badPeakCount, 12);
    ASSERT_EQ(picker.m_peakPositions.size(), 1u);  // the finite peak is kept
    EXPECT_FLOAT_EQ(picker.m_peakPositions[0], 3.0f);
    size_t lines = 0;
    for (size_t p = out.find("Picker::getListOfPeaks  BadCounter "); p != std::string::npos;
         p = out.find("Picker::getListOfPeaks  BadCounter ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
}
