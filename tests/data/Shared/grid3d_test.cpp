#include "data/Shared/grid3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

const char* const kZero = "00 00 00 00 00 00 00 00 ";

// Inlines 100..102, crosslines 200..201, X = 10 inline, Y = 20 crossline.
std::string headerRecord(const char* version,
                         const char* ranges = "64 00 00 00 66 00 00 00 C8 00 00 00 C9 00 00 00")
{
    return std::string("5D 60 0F 00 ") + version +
           "00 00 00 00 00 00 24 40 "   // bin size inline 10
           "00 00 00 00 00 00 34 40 "   // bin size crossline 20
           "9A 99 99 99 99 99 B9 3F " + // dIL/dX 0.1
           kZero + kZero + kZero +      // dIL/dY, IL0, dXL/dX
           "9A 99 99 99 99 99 A9 3F " + // dXL/dY 0.05
           kZero +                      // XL0
           "00 00 00 00 00 00 24 40 " + // dX/dIL 10
           kZero + kZero + kZero +      // dX/dXL, X0, dY/dIL
           "00 00 00 00 00 00 34 40 " + // dY/dXL 20
           kZero +                      // Y0
           ranges;
}

}  // namespace

TEST(Grid3D, HeaderRecordReadsAndWritesItsBytes)
{
    Grid3D g;
    g.load(bufferOf(headerRecord("D0 07 00 00 ")));
    ASSERT_TRUE(g.m_valid);
    EXPECT_EQ(g.inlineCount(), 3);
    EXPECT_EQ(g.crosslineCount(), 2);
    EXPECT_EQ(g.cdpX(101, 200), 1010);
    EXPECT_EQ(g.cdpY(101, 200), 4000);
    EXPECT_DOUBLE_EQ(g.inline_of(1020, 0), 102);
    EXPECT_TRUE(g.m_mapArrayFloat2D.empty());

    auto b = std::make_shared<Buffer>(10);
    g.save_header(b);
    EXPECT_EQ(written(*b), hexToBytes(headerRecord("D0 07 00 00 ")));

    // The full record carries the arrays.
    g.array_float(Hdr::Fold, 3.0f)->set(2, 1, 7.0f);
    auto full = std::make_shared<Buffer>(10);
    g.save(full);
    full->m_position = 0;
    Grid3D back;
    back.load(full);
    ASSERT_TRUE(back.m_valid);
    ASSERT_EQ(back.m_mapArrayFloat2D.count(Hdr::Fold), 1u);
    EXPECT_EQ(back.m_mapArrayFloat2D[Hdr::Fold]->get(2, 1), 7.0f);
}

TEST(Grid3D, BadRecordsLeaveTheGridNotValid)
{
    struct Case {
        std::string hex;
        const char* report;
    };
    const std::vector<Case> cases = {
        {std::string("5E") + headerRecord("D0 07 00 00 ").substr(2), "bad magic"},
        {headerRecord("D1 07 00 00 "), "Bad version"},
        {headerRecord("D0 07 00 00 ").substr(0, 60), "bad record"},
        // Inlines from 102 down to 100.
        {headerRecord("D0 07 00 00 ", "66 00 00 00 64 00 00 00 C8 00 00 00 C9 00 00 00"), "bad record"},
    };
    for (const Case& c : cases) {
        Reports reports;
        Grid3D g;
        g.load(bufferOf(c.hex));
        EXPECT_FALSE(g.m_valid) << c.report;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report});
    }
}

TEST(Grid3D, ImportFitsThreePointsExactly)
{
    Grid3D g;
    testing::internal::CaptureStdout();
    g.importCSV(3, {100, 110, 100}, {200, 200, 220}, {1000, 1100, 1000}, {2000, 2000, 2200});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(g.m_valid);
    EXPECT_NEAR(g.m_binSizeInline, 10, 1e-9);
    EXPECT_NEAR(g.m_binSizeCrossline, 10, 1e-9);
    EXPECT_NEAR(g.m_largestFitError, 0, 1e-6);
    EXPECT_EQ(g.inlineCount(), 11);
    EXPECT_EQ(g.crosslineCount(), 21);
    EXPECT_EQ(g.m_fitTable->row_count(), 3);
}

TEST(Grid3D, ModelGridBecomesAnInlineCrosslineGrid)
{
    ModelGrid m;
    m.setup(5000, 7000, 25, 0, 101, 51);
    m.array_bool(Hdr::RayPath_Coverage, false)->set(100, 50, true);
    m.array_float(Hdr::Fold, 0.0f)->set(3, 4, 9.0f);
    testing::internal::CaptureStdout();
    const auto g = m.grid3d();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->inlineCount(), 101);
    EXPECT_EQ(g->crosslineCount(), 51);
    EXPECT_NEAR(g->m_binSizeInline, 25, 1e-6);
    EXPECT_NEAR(g->m_binSizeCrossline, 25, 1e-6);
    EXPECT_NEAR(g->cdpX(g->minInline() + 20, g->minCrossline() + 40), m.nodeX(20, 40), 1e-6);
    EXPECT_NEAR(g->cdpY(g->minInline() + 20, g->minCrossline() + 40), m.nodeY(20, 40), 1e-6);
    EXPECT_EQ(g->m_mapArrayFloat2D.at(Hdr::Fold)->get(3, 4), 9.0f);
    EXPECT_TRUE(g->m_mapArrayBool2D.at("Valid")->get(100, 50));
    EXPECT_NE(g->m_mapArrayBool2D.at("Valid"), m.array_bool(Hdr::RayPath_Coverage, false)) << "copies";
}
