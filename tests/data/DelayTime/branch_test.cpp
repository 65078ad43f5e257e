#include "data/DelayTime/branch.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

struct Window {
    int32_t refractor;
    float minOffset;
    float maxOffset;
};

std::shared_ptr<BranchLocation> location(double x, double y, const std::vector<Window>& windows)
{
    auto l = std::make_shared<BranchLocation>(x, y);
    for (const Window& w : windows) {
        l->m_flags->set(w.refractor, true);
        l->m_minOffset->set(static_cast<uint64_t>(w.refractor), w.minOffset);
        l->m_maxOffset->set(static_cast<uint64_t>(w.refractor), w.maxOffset);
    }
    return l;
}

}  // namespace

TEST(Branch, RefractorOfAnOffsetIsTheFirstWindowHoldingIt)
{
    Branch b;
    b.m_list.push_back(location(0, 0, {{1, 0, 100}, {2, 150, 400}, {4, 400, 900}}));
    // Refractor 3 is flagged nowhere: the count stops at 2, and refractor 4's
    // window is never asked.
    EXPECT_EQ(b.refractor_count(), 2);
    struct Case {
        double offset;
        int32_t refractor;
    };
    for (const Case& c : {Case{50, 1}, Case{125, 0}, Case{250, 2}, Case{401, 0}, Case{600, 0}, Case{-1, 0}})
        EXPECT_EQ(b.branch_find(500, 500, c.offset), c.refractor) << c.offset;
    // Both ends of a window belong to it.
    b.interpolate(1, 500, 500);
    const double end1 = b.m_maxOffset;
    b.interpolate(2, 500, 500);
    const double start2 = b.m_minOffset;
    const double end2 = b.m_maxOffset;
    EXPECT_EQ(b.branch_find(500, 500, end1), 1);
    EXPECT_EQ(b.branch_find(500, 500, std::nextafter(end1, 1e9)), 0);
    EXPECT_EQ(b.branch_find(500, 500, start2), 2);
    EXPECT_EQ(b.branch_find(500, 500, end2), 2);
    EXPECT_EQ(b.branch_find(500, 500, std::nextafter(end2, 1e9)), 0);

    // Locations that are not used take no part.
    b.m_list[0]->m_used = false;
    EXPECT_EQ(b.branch_find(0, 0, 50), 0);
    EXPECT_FALSE(b.m_found);
    EXPECT_EQ(b.m_maxOffset, 0);
    EXPECT_EQ(Branch().branch_find(0, 0, 50), 0);
}

TEST(Branch, WindowsAreInterpolatedByInverseDistanceWeights)
{
    // At location A the weights are 1 for A and (1000 / 2000)^k for B.
    struct Case {
        int32_t weighting;
        double maxOffset;
    };
    for (const Case& c : {Case{1, (100 + 0.0625 * 200) / 1.0625}, Case{0, (100 + 0.25 * 200) / 1.25}}) {
        Branch b;
        b.m_weighting = c.weighting;
        b.m_list.push_back(location(0, 0, {{1, 0, 100}}));
        b.m_list.push_back(location(1000, 0, {{1, 0, 200}}));
        ASSERT_TRUE(b.interpolate(1, 0, 0));
        EXPECT_NEAR(b.m_maxOffset, c.maxOffset, 1e-9) << c.weighting;
        EXPECT_EQ(b.m_lastX, 0);
        // Refractor numbers outside 1 .. 7 leave the results alone.
        EXPECT_FALSE(b.interpolate(8, 5, 5));
        EXPECT_NEAR(b.m_maxOffset, c.maxOffset, 1e-9);
    }
}

TEST(Branch, LocationWithoutValuesForARefractorDefinesNoWindowForIt)
{
    // A record may carry value arrays shorter than its flags.
    Branch b;
    auto l = location(0, 0, {{1, 0, 100}, {2, 100, 400}});
    l->m_minOffset = std::make_shared<Array_Float_1D>(2);
    b.m_list.push_back(l);
    Reports reports;
    EXPECT_EQ(b.refractor_count(), 1);
    EXPECT_EQ(b.branch_find(0, 0, 200), 0);
    EXPECT_TRUE(reports.messages().empty());
}

TEST(Branch, CloneIsAnIndependentCopyThatKeepsTheUsedFlags)
{
    Branch b;
    b.m_weighting = 0;
    b.m_scalar = 2500.0;
    // Enough locations that the record outgrows the first buffer.
    for (int i = 0; i < 40; ++i) b.m_list.push_back(location(i * 10.0, 0, {{1, 0, 100}, {2, 100, 500}}));
    b.m_list[3]->m_used = false;
    b.m_list[7]->m_used = false;

    auto copy = b.clone();
    ASSERT_EQ(copy->m_list.size(), b.m_list.size());
    EXPECT_EQ(copy->m_weighting, 0);
    EXPECT_DOUBLE_EQ(copy->m_scalar, 2500.0);
    for (size_t i = 0; i < b.m_list.size(); ++i) {
        EXPECT_EQ(copy->m_list[i]->m_used, b.m_list[i]->m_used) << i;
        EXPECT_NE(copy->m_list[i], b.m_list[i]);
    }
    EXPECT_EQ(copy->branch_find(50, 0, 300), 2);

    // Editing the source leaves the copy as it was.
    b.m_list[0]->m_maxOffset->set(uint64_t(2), 200.0f);
    b.m_list.clear();
    EXPECT_EQ(copy->m_list.size(), 40u);
    EXPECT_EQ(copy->branch_find(50, 0, 300), 2);
}
