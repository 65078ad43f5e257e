/*
 * Checks the first-arrival profile on sections of uniform slowness, where time is offset times
 * slowness and can be worked out by hand. Sections mostly come from one helper that lays a line,
 * fills the used columns and marks them valid. A shot sweep then fills the columns' times, and
 * placing a receiver walks a path back to the shot and sets the receiver time. The shot therefore
 * precedes the receiver, while several receivers can follow one shot. The remaining cases cover
 * clamped elevations, lines that cannot be laid, and the values returned for invalid profiles or
 * queries.
 */
#include "data/AANS/aans_profile.h"

#include "data/AANS/aans_column.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::printed;
using Tarnwick::Test::Reports;

namespace {

int countOf(const std::string& text, const std::string& part)
{
    // The search resumes one character after the last hit, so overlapping occurrences count
    // separately.
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A level profile of uniform slowness as population leaves it: 41 nodes
// from elevation 200 at spacing 10, surface at `surface`.
std::shared_ptr<AANS_Profile> flatProfile(double x1, float slowness = 0.5f, float surface = 150.0f)
{
    // Refinement 1 keeps the 41 nodes as given, so the section reaches down to 200 - 40 * 10 =
    // -200.
    auto p = std::make_shared<AANS_Profile>(41, 200.0, 10.0, 1);
    p->setLine(0.0, 0.0, x1, 0.0);
    // Only the columns in use are filled; the list holds spare ones beyond NumColumnsUsed.
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Slowness->fill(slowness);
        // The header value is written before elevation_update() so that the update runs with this
        // surface.
        c.value(Hdr::Elevation) = surface;
        c.elevation_update();
        c.m_valid = true;
    }
    // The columns' flags are not enough: checkElevations() also refuses a profile whose own flag
    // is false.
    p->m_valid = true;
    return p;
}

}  // namespace

TEST(AansProfile, DepthAxisAndResampling)
{
    struct Case {
        int32_t requested;
        int32_t r;
        int32_t nodes;
    };
    // The requested refinement ends up within 1 to 10, and the nodes follow as (51 - 1) * r + 1,
    // so 4 gives 201. The bottom stays at 100 - 50 * 8 = -300 whatever the refinement.
    for (const Case& c : {Case{0, 1, 51}, Case{1, 1, 51}, Case{4, 4, 201}, Case{25, 10, 501}}) {
        AANS_Profile p(51, 100.0, 8.0, c.requested);
        EXPECT_EQ(p.m_refinement, c.r) << c.requested;
        EXPECT_EQ(p.m_nodeCountZ, c.nodes) << c.requested;
        EXPECT_FLOAT_EQ(p.m_nodeSpacing, 8.0f / c.r);
        EXPECT_FLOAT_EQ(p.m_minimumZ, 100.0f - 400.0f);
        EXPECT_EQ(p.ColumnList.size(), 300u);
    }
    AANS_Profile p(51, 100.0, 8.0, 4);
    EXPECT_EQ(p.m_subSampleCount, 12);
    EXPECT_DOUBLE_EQ(p.m_subSampleStep, 2.0 / 12.0);
    // The expected weights place sample i at i / 4 node spacings: sample 6 at 1.5 is shared
    // equally by nodes 1 and 2, and sample 7 at 1.75 leaves 0.25 to node 1. Sample 8 falls on node
    // 2, which takes the whole weight as the upper node.
    EXPECT_EQ(p.m_upperNode[6], 1);
    EXPECT_EQ(p.m_lowerNode[6], 2);
    EXPECT_DOUBLE_EQ(p.m_upperWeight[6], 0.5);
    EXPECT_DOUBLE_EQ(p.m_lowerWeight[6], 0.5);
    EXPECT_EQ(p.m_upperNode[8], 2);
    EXPECT_DOUBLE_EQ(p.m_upperWeight[8], 1.0);
    EXPECT_DOUBLE_EQ(p.m_lowerWeight[8], 0.0);
    EXPECT_DOUBLE_EQ(p.m_upperWeight[7], 0.25);
    EXPECT_EQ(p.m_lowerNode[7], 2);
}

TEST(AansProfile, FlatProfileTimesMatchTheStraightRay)
{
    // Shot and receiver on the node at elevation 150: the first arrival
    // runs along the level at slowness 0.5.
    for (double offset : {100.0, 250.0, 555.0, 1000.0, 2000.0}) {
        auto p = flatProfile(offset);
        // The fractional part of the offset is dropped before two columns are added: 555 gives 55
        // + 2 = 57.
        EXPECT_EQ(p->NumColumnsUsed, static_cast<int32_t>(offset / 10.0) + 2);
        EXPECT_GE(p->ColumnList.size(), static_cast<size_t>(p->NumColumnsUsed + 10));
        p->setShot(150.0);
        ASSERT_TRUE(p->setReceiver(150.0)) << offset;
        // The tolerance is 2 percent of the time, so offset 100 must give 50 ms within 1 ms.
        EXPECT_NEAR(p->ReceiverTime, offset * 0.5, offset * 0.5 * 0.02) << offset;
        // Every node handed out belongs to a point of the path, which ends
        // next to the shot.
        EXPECT_EQ(static_cast<size_t>(p->PathNodeCount), p->m_path.size() - 1);
        // The path is stored from receiver to shot, so its last point must lie within two spacings
        // of x = 0.
        EXPECT_LT(p->m_path.back().first, 20.0) << offset;
        EXPECT_NEAR(p->Path_MinimumZ, 150.0, 10.0);
        for (int32_t n = 0; n < p->PathNodeCount; ++n) EXPECT_LE(p->pathNode(n).IndexX, p->m_receiverColumn);
    }
}

TEST(AansProfile, AnIsotropicVtiSweepGivesTheSameTimes)
{
    // Epsilon and delta 0: the anisotropic sweep (in seconds inside) ends
    // in milliseconds like the isotropic one.
    for (double offset : {40.0, 300.0, 1200.0}) {
        auto p = flatProfile(offset);
        p->setShot_VTI(150.0);
        ASSERT_TRUE(p->setReceiver(150.0)) << offset;
        // The tolerance scales with the time: offset 40 allows 0.6 ms around 20 ms. A result left
        // in seconds would miss it by a factor of 1000.
        EXPECT_NEAR(p->ReceiverTime, offset * 0.5, offset * 0.5 * 0.03) << offset;
    }
}

TEST(AansProfile, AWarmProfileKeepsItsNodesBetweenReceivers)
{
    auto p = flatProfile(800.0);
    p->setShot(150.0);
    ASSERT_TRUE(p->setReceiver(150.0));
    const size_t pool = p->m_nodePool.size();
    // The address is kept to compare identity: an equal pool size alone would not show that the
    // first node object is still the same one.
    const AANS_PathNode* first = p->m_nodePool[0].get();
    for (double z : {150.0, 145.0, 120.0}) ASSERT_TRUE(p->setReceiver(z));
    EXPECT_EQ(p->m_nodePool.size(), pool);
    EXPECT_EQ(p->m_nodePool[0].get(), first);
    // A receiver deeper down arrives later than one on the shot's level.
    p->setReceiver(150.0);
    // Copied because the next setReceiver() overwrites ReceiverTime.
    const float level = p->ReceiverTime;
    p->setReceiver(50.0);
    EXPECT_GT(p->ReceiverTime, level);
}

TEST(AansProfile, ReceiverElevationIsClampedInside)
{
    struct Case {
        double z;
        float station;
        int32_t upper;
    };
    // Top 200, bottom -200, spacing 10.
    for (const Case& c : {Case{250.0, 200.0f - 0.001f, 0}, Case{-500.0, -200.0f + 0.001f, 39},
                          Case{150.0, 150.0f, 5}}) {
        auto p = flatProfile(300.0);
        p->setShot(150.0);
        p->setReceiver(c.z);
        EXPECT_FLOAT_EQ(p->Station_Z, c.station) << c.z;
        EXPECT_EQ(p->Station_UpperIndex, c.upper) << c.z;
        EXPECT_EQ(p->Station_LowerIndex, c.upper + 1) << c.z;
        // Only the station is clamped; the first path point keeps the elevation that was asked
        // for.
        EXPECT_DOUBLE_EQ(p->m_path.front().second, c.z);
    }
    auto p = flatProfile(300.0);
    p->setShot(150.0);
    p->setReceiver(150.0);
    // A receiver exactly on a node takes its whole value from the upper node.
    EXPECT_FLOAT_EQ(p->Station_LowerWeight, 0.0f);
    EXPECT_FLOAT_EQ(p->Station_UpperWeight, 1.0f);
}

TEST(AansProfile, ReceiverCloserThanOneSpacing)
{
    // Offset 6 is below the spacing of 10, so the receiver falls in column 0 and the two extra
    // columns make up the whole section. The expected time is 6 * 0.5 = 3 ms.
    auto p = flatProfile(6.0);
    EXPECT_EQ(p->m_receiverColumn, 0);
    EXPECT_EQ(p->NumColumnsUsed, 2);
    p->setShot(150.0);
    EXPECT_TRUE(p->setReceiver(150.0));
    EXPECT_NEAR(p->ReceiverTime, 3.0, 0.5);
    EXPECT_EQ(static_cast<size_t>(p->PathNodeCount), p->m_path.size() - 1);
}

TEST(AansProfile, AWalkThatNeverReachesTheShotGivesUp)
{
    auto p = flatProfile(100.0);
    // The shot is set first and its times are then overwritten, so setReceiver() walks the field
    // written below.
    p->setShot(150.0);
    // A time field that pulls the walk up and down between two rows of one
    // cell column instead of towards the shot.
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        float* t = p->column(i).m_pTime;
        for (int32_t k = 0; k < p->m_nodeCountZ; ++k) t[k] = i % 2 == 0 ? 50000.0f : 0.0f;
    }
    // Starts as true so that only the call's own result can make the check below pass.
    bool ok = true;
    const std::string out = printed([&] { ok = p->setReceiver(150.0); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(countOf(out, "AANS_Profile::setReceiver "), 4) << out;
    // The walk's limit grows with the section: offset 100 uses 12 columns, which gives 240 loops.
    EXPECT_NE(out.find(" maxKeepGoingLoops " + std::to_string(20 * p->NumColumnsUsed)), std::string::npos);
    EXPECT_NE(out.find(" colShot->Shot_UpperIndex "), std::string::npos);
}

TEST(AansProfile, ALineThatCannotBeLaidComputesNothing)
{
    // The first offset would need 100002 columns at spacing 10; infinity and NaN give no column
    // count at all.
    for (double x : {1000000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        auto p = flatProfile(200.0);
        const size_t columns = p->ColumnList.size();
        Reports reports;
        p->setLine(0.0, 0.0, x, 0.0);
        EXPECT_FALSE(p->m_valid);
        // A refused line leaves the column list at its earlier size.
        EXPECT_EQ(p->ColumnList.size(), columns);
        p->setShot(150.0);
        EXPECT_FALSE(p->setReceiver(150.0));
        const auto messages = reports.messages();
        // Three calls fail, yet exactly two messages are expected, in this order. Searching
        // backwards from position 0 makes each comparison a prefix test.
        ASSERT_EQ(messages.size(), 2u) << x;
        EXPECT_EQ(messages[0].rfind("Bad num col", 0), 0u) << messages[0];
        EXPECT_EQ(messages[1].rfind("bad numcol", 0), 0u) << messages[1];
        // The profile takes the next good line as usual.
        p = flatProfile(200.0);
        p->setShot(150.0);
        EXPECT_TRUE(p->setReceiver(150.0));
    }
}

// Offsets that do not fit are said once per line, however often they come.
TEST(AansProfile, BadColumnSaidOncePerLine)
{
    auto p = flatProfile(200.0);
    Reports reports;
    for (int n = 0; n < 5; ++n) EXPECT_FALSE(p->receiver_move(1e12));
    // A new line allows the message once more: five bad moves before it and three after it give
    // two reports.
    p->setLine(0.0, 0.0, 1000.0, 0.0);
    for (int n = 0; n < 3; ++n) EXPECT_FALSE(p->receiver_move(-5.0));
    int said = 0;
    for (const std::string& m : reports.messages()) said += m.rfind("Bad num col", 0) == 0;
    EXPECT_EQ(said, 2);
}

TEST(AansProfile, ColumnsAboveTheTopFailTheCheck)
{
    // The surface at 250 lies above the top node at 200. The failed check also clears m_valid, so
    // the profile stays refused afterwards.
    auto bad = flatProfile(100.0, 0.5f, 250.0f);
    EXPECT_FALSE(bad->checkElevations("caller"));
    EXPECT_FALSE(bad->m_valid);
    auto p = flatProfile(100.0);
    EXPECT_TRUE(p->checkElevations("caller"));
    p->m_valid = false;
    EXPECT_FALSE(p->checkElevations("caller"));
}

TEST(AansProfile, TheEndOfABadProfileIsPrinted)
{
    auto p = flatProfile(100.0, 0.5f, 250.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p->checkElevations("caller"));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("AANS_Profile::checkElevations() bad profile"), std::string::npos);
    // Offset 100 uses 10 + 2 = 12 columns, all with the surface above the top. The double blank
    // before the second 12 is part of the expected text.
    EXPECT_NE(output.find("   caller num bad columns 12 of out  12"), std::string::npos) << output;
}

TEST(AansProfile, DisplayFanAndQueryPoint)
{
    struct Case {
        int32_t k;
        size_t paths;
    };
    // 22 used columns.
    for (const Case& c : {Case{1, 0}, Case{0, 0}, Case{11, 10}, Case{50, 21}, Case{5, 5}}) {
        // The counts agree with a stride of 22 / k columns, at least 1, starting one stride in and
        // staying below 22: k = 5 steps by 4 and reaches 4, 8, 12, 16 and 20, k = 50 steps by 1
        // and gives 21. For k = 0 no path is drawn.
        auto p = flatProfile(200.0);
        p->setShot(150.0);
        p->tracePathsToColumns(c.k);
        EXPECT_EQ(p->m_displayPaths.size(), c.paths) << c.k;
        // Drawing the fan leaves the line's own column count and offset in place.
        EXPECT_EQ(p->NumColumnsUsed, 22);
        EXPECT_DOUBLE_EQ(p->Offset, 200.0);
    }

    auto p = flatProfile(200.0);
    // Elevation 121 is 7.9 spacings below the top and goes to the nearest node, 8. The depth is
    // measured from the surface, 150 - 121 = 29, not from the top of the section.
    p->setQueryPoint(54.0, 121.0);
    EXPECT_TRUE(p->m_queryValid);
    EXPECT_EQ(p->m_queryColumn, 5);
    EXPECT_EQ(p->m_queryNode, 8);
    EXPECT_DOUBLE_EQ(p->m_queryDepth, 29.0);
    EXPECT_DOUBLE_EQ(p->queryValue(Hdr::Slowness), 0.5);
    EXPECT_DOUBLE_EQ(p->queryValue(Hdr::Velocity), 2000.0);
    // An unknown array name and a line too short to query return different values, -600 and -9999,
    // so callers can tell them apart.
    EXPECT_DOUBLE_EQ(p->queryValue("NoSuchArray"), -600.0);
    auto shortLine = flatProfile(15.0);
    shortLine->setQueryPoint(5.0, 100.0);
    EXPECT_DOUBLE_EQ(shortLine->queryValue(Hdr::Slowness), -9999.0);

    EXPECT_FLOAT_EQ(p->maximumVelocity(), 2000.0f);
    EXPECT_FLOAT_EQ(p->minimumVelocity(), 2000.0f);
    // An invalid profile answers with fixed limits instead of the 2000 its columns would still
    // give.
    p->m_valid = false;
    EXPECT_FLOAT_EQ(p->maximumVelocity(), 10000.0f);
    EXPECT_FLOAT_EQ(p->minimumVelocity(), 1000.0f);
    // Indices outside the section still return its values instead of failing.
    EXPECT_FLOAT_EQ(p->column_elevation(-3), 150.0f);
    EXPECT_FLOAT_EQ(p->slowness_at(1000, -5), 0.5f);
}
