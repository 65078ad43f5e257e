/*
 * Draws straight lines through the peaks of a trace and checks the samples in between. envelope()
 * returns a new array, though it zeroes the ends of its input; envelope_peaks() works in place;
 * join_peaks() takes the peak positions and heights ready made.
 */
#include "data/Shared/tools_array.h"

#include "data/Gather/picker.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;

namespace {

void expectNear(const std::vector<float>& got, const std::vector<float>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "sample " << i;
}

}  // namespace

TEST(ToolsArray, EnvelopeJoinsPeaksAndLiftsByTheSmallestJoinedValue)
{
    Tools_Array tools;
    EXPECT_FALSE(tools.m_picker);
    auto x = floats({1, -2, 0, 0, 3, 1});
    auto env = tools.envelope(x, false);
    EXPECT_EQ(cells(*x), (std::vector<float>{0, -2, 0, 0, 3, 0}));  // the caller's ends are zeroed
    // Joining the magnitudes 2 at sample 1 and 3 at sample 4 puts 7/3 and 8/3 between them. The
    // smaller, 7/3, is subtracted from the inner samples, which takes both joined ends down as
    // well: 2 - 7/3 = -1/3.
    expectNear(cells(*env), {0, -1.0f / 3, 0, 1.0f / 3, 2.0f / 3, 0});
    EXPECT_EQ(tools.m_abs->length, 6u);

    // Squared: joined samples are squared, peaks are not.
    auto sq = tools.envelope(floats({0, 2, 0, 0, 4, 0}), true);
    // The joined samples are 8/3 and 10/3, squared 64/9 and 100/9.
    const float m = 64.0f / 9;
    expectNear(cells(*sq), {0, 2 - m, 0, 100.0f / 9 - m, 4 - m, 0});

    // Every inner sample a peak: nothing joined, nothing subtracted.
    EXPECT_EQ(cells(*tools.envelope(floats({5, 5, 5, 5}), false)), (std::vector<float>{0, 5, 5, 0}));

    auto none = tools.envelope(nullptr, false);
    EXPECT_EQ(cells(*none), std::vector<float>(10, 0.0f));
}

TEST(ToolsArray, EnvelopePeaksDrawsLinesBetweenRefinedPeaks)
{
    Tools_Array tools;
    auto x = floats({0, 1, 0, 0, 0, 3, 0});
    tools.envelope_peaks(x);
    ASSERT_TRUE(tools.m_picker);
    expectNear(cells(*x), {0, 1, 1.5f, 2, 2.5f, 3, 0});

    auto one = floats({0, 1, 0, -1});
    tools.envelope_peaks(one);
    EXPECT_EQ(cells(*one), (std::vector<float>{0, 1, 0, -1}));
    tools.envelope_peaks(nullptr);
}

TEST(ToolsArray, NotANumberBetweenPeaksIsReportedAndThrown)
{
    Array_Float_1D x(4);
    testing::internal::CaptureStdout();
    // Two peaks at one position make the interpolation 0/0, a NaN. The text searched for stops
    // before its value, since NaN is printed differently between platforms.
    EXPECT_THROW(Tools_Array::join_peaks(x, {2.0f, 2.0f}, {1.0f, 1.0f}), InternalError);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Tools_Array::envelope_peaks isnan  s 2 t1 2 t2 2 a1 1 a2 1 alpha "), std::string::npos)
        << output;
}
