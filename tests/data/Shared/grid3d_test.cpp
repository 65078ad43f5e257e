/*
 * Exercises Grid3D, which ties inline and crossline numbers to X and Y through linear transforms
 * and carries named 2D arrays over its bins. Grids arise in four ways here: from a byte record,
 * from corner points with importCSV, from a ModelGrid, and from cells that add_cell collects and
 * fold_from_segy then turns into transforms and fold arrays. Arrays are indexed from the smallest
 * inline and crossline, not by the numbers themselves. Most input positions obey exact linear
 * rules, so expected slopes and origins follow by hand.
 */
#include "data/Shared/grid3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

// Eight zero bytes, the double 0.0.
const char* const kZero = "00 00 00 00 00 00 00 00 ";

// Inlines 100..102, crosslines 200..201, X = 10 inline, Y = 20 crossline.
std::string headerRecord(const char* version,
                         const char* ranges = "64 00 00 00 66 00 00 00 C8 00 00 00 C9 00 00 00")
{
    // Starting from a std::string makes each + join text, as two character pointers cannot be
    // added. The record is two 32-bit words, 14 doubles and four 32-bit range limits, low byte
    // first: 8 + 112 + 16 = 136 bytes. The default ranges read 100, 102, 200, 201.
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
    // Both range ends belong to the grid: 102 - 100 + 1 = 3 and 201 - 200 + 1 = 2.
    EXPECT_EQ(g.inlineCount(), 3);
    EXPECT_EQ(g.crosslineCount(), 2);
    // X is 10 * 101 = 1010, and below it Y is 20 * 200 = 4000; the inverse gives 0.1 * 1020 = 102.
    EXPECT_EQ(g.cdpX(101, 200), 1010);
    EXPECT_EQ(g.cdpY(101, 200), 4000);
    EXPECT_DOUBLE_EQ(g.inline_of(1020, 0), 102);
    EXPECT_TRUE(g.m_mapArrayFloat2D.empty());

    auto b = std::make_shared<Buffer>(10);
    g.save_header(b);
    // Writing the loaded grid must give back the same bytes, which also fixes the field order.
    EXPECT_EQ(written(*b), hexToBytes(headerRecord("D0 07 00 00 ")));

    // The full record carries the arrays.
    g.array_float(Hdr::Fold, 3.0f)->set(2, 1, 7.0f);
    auto full = std::make_shared<Buffer>(10);
    g.save(full);
    // Saving leaves the position behind the written bytes, so it is set back to the start before
    // loading.
    full->m_position = 0;
    Grid3D back;
    back.load(full);
    ASSERT_TRUE(back.m_valid);
    // Fatal on failure, because the subscript on the next line would insert a null pointer for a
    // missing name.
    ASSERT_EQ(back.m_mapArrayFloat2D.count(Hdr::Fold), 1u);
    EXPECT_EQ(back.m_mapArrayFloat2D[Hdr::Fold]->get(2, 1), 7.0f);
}

TEST(Grid3D, BadRecordsLeaveTheGridNotValid)
{
    struct Case {
        std::string hex;
        const char* report;
    };
    // The first case swaps the leading byte 5D for 5E. The third keeps 60 characters, at three per
    // byte that is 20 bytes, so the record breaks off inside its second double.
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
        // Compares the whole list, so a second message for the same record would fail too.
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report});
    }
}

TEST(Grid3D, ImportFitsThreePointsExactly)
{
    Grid3D g;
    testing::internal::CaptureStdout();
    // The points are (100, 200), (110, 200) and (100, 220). X grows by 100 over 10 inlines and Y
    // by 200 over 20 crosslines, so both bin sizes are 10.
    g.importCSV(3, {100, 110, 100}, {200, 200, 220}, {1000, 1100, 1000}, {2000, 2000, 2200});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(g.m_valid);
    EXPECT_NEAR(g.m_binSizeInline, 10, 1e-9);
    EXPECT_NEAR(g.m_binSizeCrossline, 10, 1e-9);
    // Three points not on one line fix the three coefficients of X and the three of Y exactly, so
    // no misfit is left beyond rounding.
    EXPECT_NEAR(g.m_largestFitError, 0, 1e-6);
    EXPECT_EQ(g.inlineCount(), 11);
    EXPECT_EQ(g.crosslineCount(), 21);
    EXPECT_EQ(g.m_fitTable->row_count(), 3);
}

TEST(Grid3D, ModelGridBecomesAnInlineCrosslineGrid)
{
    ModelGrid m;
    m.setup(5000, 7000, 25, 0, 101, 51);
    // Node (100, 50) is the last of the 101 by 51 nodes, so a conversion that stops one short in
    // either direction would miss it.
    m.array_bool(Hdr::RayPath_Coverage, false)->set(100, 50, true);
    m.array_float(Hdr::Fold, 0.0f)->set(3, 4, 9.0f);
    testing::internal::CaptureStdout();
    const auto g = m.grid3d();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->inlineCount(), 101);
    EXPECT_EQ(g->crosslineCount(), 51);
    EXPECT_NEAR(g->m_binSizeInline, 25, 1e-6);
    EXPECT_NEAR(g->m_binSizeCrossline, 25, 1e-6);
    // Node (20, 40) must be found 20 inlines and 40 crosslines after the first ones, at the same
    // position as in the model.
    EXPECT_NEAR(g->cdpX(g->minInline() + 20, g->minCrossline() + 40), m.nodeX(20, 40), 1e-6);
    EXPECT_NEAR(g->cdpY(g->minInline() + 20, g->minCrossline() + 40), m.nodeY(20, 40), 1e-6);
    EXPECT_EQ(g->m_mapArrayFloat2D.at(Hdr::Fold)->get(3, 4), 9.0f);
    // The coverage array of the model reappears in the grid under the name Valid.
    EXPECT_TRUE(g->m_mapArrayBool2D.at("Valid")->get(100, 50));
    EXPECT_NE(g->m_mapArrayBool2D.at("Valid"), m.array_bool(Hdr::RayPath_Coverage, false)) << "copies";
}

namespace {

// One trace per bin with X = 10 inline and Y = 20 crossline.
Grid3D gridOfBins(const std::vector<std::pair<int32_t, int32_t>>& bins)
{
    Grid3D g;
    // The zeros are z, value and the two tags, in the argument order inline, crossline, z, value,
    // X, Y, tagA, tagB.
    for (const auto& [il, xl] : bins) g.add_cell(il, xl, 0.0, 0.0, 10.0 * il, 20.0 * xl, 0, 0);
    return g;
}

}  // namespace

TEST(Grid3D, FoldFromCellsFitsTheTransforms)
{
    Grid3D g = gridOfBins({{100, 200}, {101, 200}, {102, 200}, {100, 201}, {101, 201}, {102, 201}});
    g.fold_from_segy();
    ASSERT_TRUE(g.m_valid);
    EXPECT_DOUBLE_EQ(g.m_dXdIL, 10);
    EXPECT_DOUBLE_EQ(g.m_dYdXL, 20);
    EXPECT_DOUBLE_EQ(g.m_dXdXL, 0);
    EXPECT_DOUBLE_EQ(g.m_dYdIL, 0);
    // The origins are the position of inline 0 and crossline 0, far outside the filled range, so
    // an error in a slope would be magnified here.
    EXPECT_DOUBLE_EQ(g.m_X0, 0);
    EXPECT_DOUBLE_EQ(g.m_Y0, 0);
    EXPECT_DOUBLE_EQ(g.m_dILdX, 0.1);
    EXPECT_DOUBLE_EQ(g.m_dXLdY, 0.05);
    EXPECT_DOUBLE_EQ(g.binSizeInline(), 10);
    EXPECT_DOUBLE_EQ(g.binSizeCrossline(), 20);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j) {
            // Fold is stored twice under one name, as integers and as floats; bins with a trace
            // are also marked in Valid.
            EXPECT_EQ(g.m_mapArrayI32_2D.at(Hdr::Fold)->get(i, j), 1);
            EXPECT_EQ(g.m_mapArrayFloat2D.at(Hdr::Fold)->get(i, j), 1.0f);
            EXPECT_TRUE(g.m_mapArrayBool2D.at(Hdr::Valid)->get(i, j));
        }

    // The header record: 136 bytes, read back as the same grid.
    auto b = std::make_shared<Buffer>(10);
    g.save_header(b);
    const auto bytes = written(*b);
    ASSERT_EQ(bytes.size(), Grid3D::kHeaderBytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), hexToBytes("5d 60 0f 00 d0 07 00 00"));
    Grid3D back;
    b->m_position = 0;
    back.load(b);
    EXPECT_TRUE(back.m_valid);
    // The grid is moved into the shared pointer, so g must not be used after this line.
    EXPECT_TRUE(back.same_geometry(std::make_shared<Grid3D>(std::move(g))));
}

TEST(Grid3D, SlopesPairBinsOneSixElevenApartOnly)
{
    // Inlines 0, 2, 4 and 6 on two crosslines; X grows 10 a bin except at
    // inline 6 (70). Only 0 and 6 are a pair: dX/dIL = 70 / 6.
    Grid3D g;
    // X at inlines 0, 2, 4, 6 is 0, 20, 40, 70. Pairs 2 or 4 apart would pull the slope towards
    // 10, so an exact 70 / 6 shows that they are left out. The two crosslines are 1 apart and do
    // form pairs.
    for (int32_t xl = 0; xl < 2; ++xl)
        for (int32_t il : {0, 2, 4, 6}) g.add_cell(il, xl, 0.0, 0.0, il == 6 ? 70.0 : 10.0 * il, 20.0 * xl, 0, 0);
    g.fold_from_segy();
    ASSERT_TRUE(g.m_valid);
    EXPECT_DOUBLE_EQ(g.m_dXdIL, 70.0 / 6.0);
    EXPECT_DOUBLE_EQ(g.m_dYdXL, 20);
    // Index 1 is inline 1, which lies within the range but received no trace.
    EXPECT_EQ(g.m_mapArrayI32_2D.at(Hdr::Fold)->get(1, 0), 0);
}

TEST(Grid3D, LongLinesWithEmptyBinsGiveTheSlopesOfTheirPositions)
{
    // 47 inlines by 61 crosslines, X = 10 IL + 3 XL, Y = -2 IL + 20 XL, with
    // empty bins (position 0) scattered over both directions: every pair of
    // filled bins gives the slopes, an empty bin taken as a pair would not.
    Grid3D g;
    // The pattern leaves out about one bin in eleven but keeps the first. Numbers are shifted by
    // +4 and -9, so a mix-up of bin numbers and array indexes would show in the origins.
    for (int32_t il = 0; il < 47; ++il)
        for (int32_t xl = 0; xl < 61; ++xl)
            if ((il * 7 + xl * 3) % 11 != 0 || (il == 0 && xl == 0))
                g.add_cell(il + 4, xl - 9, 0.0, 0.0, 10.0 * il + 3.0 * xl, -2.0 * il + 20.0 * xl, 0, 0);
    g.fold_from_segy();
    ASSERT_TRUE(g.m_valid);
    EXPECT_NEAR(g.m_dXdIL, 10, 1e-9);
    EXPECT_NEAR(g.m_dXdXL, 3, 1e-9);
    EXPECT_NEAR(g.m_dYdIL, -2, 1e-9);
    EXPECT_NEAR(g.m_dYdXL, 20, 1e-9);
    // Inline 4, crossline -9 lies at X = 0, so X0 = 0 - 10 * 4 - 3 * (-9) = -13.
    EXPECT_NEAR(g.m_X0, -40 + 27, 1e-6);
    // For il 1 and xl 5 the pattern gives 7 + 15 = 22, a multiple of 11, so this bin was left out.
    EXPECT_EQ(g.m_mapArrayI32_2D.at(Hdr::Fold)->get(1, 5), 0);
}

TEST(Grid3D, AddCellsIsAddCellOfEachTraceInTurn)
{
    // Runs of one bin, returns to earlier bins and new bins below the known
    // ones, tags and values of the first and later traces.
    const std::vector<Grid3D::CellTrace> traces = {
        {5, 5, 1.0, 2.0, 0.1, 0.2, 1, 2},  {5, 5, 0.5, 9.0, 0.3, 0.1, 3, 4},  {5, 6, 0.0, 1.0, 7.0, 8.0, 5, 6},
        {5, 5, 2.0, -1.0, 1e16, 1.0, 0, 0}, {2, 9, 0.0, 4.0, 1.5, 2.5, 7, 8},  {5, 6, 0.0, 3.0, 0.7, 0.9, 0, 0},
        {9, -3, 0.0, 0.0, 1.0, 1.0, 9, 9}, {2, 9, 0.25, 4.5, -1.5, 2.0, 0, 0}};
    Grid3D one, all;
    for (const auto& t : traces) one.add_cell(t.inl, t.xl, t.z, t.value, t.x, t.y, t.tagA, t.tagB);
    // The split after three traces lets bins (5, 5) and (5, 6) go on in the second call, which has
    // to find the cells of the first.
    all.add_cells(traces.data(), 3);
    all.add_cells(traces.data() + 3, traces.size() - 3);
    ASSERT_EQ(all.cells().size(), one.cells().size());
    for (const auto& [bin, cell] : one.cells()) {
        const Grid3D_Cell& c = *all.cells().at(bin);
        EXPECT_EQ(std::make_tuple(c.m_inline, c.m_crossline, c.m_count, c.m_tagA, c.m_tagB),
                  std::make_tuple(cell->m_inline, cell->m_crossline, cell->m_count, cell->m_tagA, cell->m_tagB));
        // The sums are compared exactly and not within a tolerance, so both ways must produce
        // identical doubles.
        EXPECT_EQ(std::make_tuple(c.m_sumX, c.m_sumY, c.m_sumZ, c.m_largest),
                  std::make_tuple(cell->m_sumX, cell->m_sumY, cell->m_sumZ, cell->m_largest));
    }
    EXPECT_EQ(std::make_tuple(all.minInline(), all.maxInline(), all.minCrossline(), all.maxCrossline()),
              std::make_tuple(2, 9, -3, 9));
    // The ranges include empty bins and negative numbers: 9 - 2 + 1 = 8 inlines and 9 - (-3) + 1 =
    // 13 crosslines.
    EXPECT_EQ(std::make_tuple(all.inlineCount(), all.crosslineCount()), std::make_tuple(8, 13));
}

TEST(Grid3D, CellsAverageTheirTracesAndASecondFinishDividesAgain)
{
    Grid3D g = gridOfBins({{1, 1}, {2, 1}, {1, 2}, {2, 2}});
    g.add_cell(1, 1, 4.0, 7.0, 12.0, 24.0, 5, 6);  // bin (1, 1) now holds X 10 and 12
    g.fold_from_segy();
    EXPECT_TRUE(g.m_valid);
    const Grid3D_Cell& c = *g.cells().at({1, 1});
    EXPECT_EQ(c.m_count, 2);
    // fold_from_segy turns the sums into means in place: X is (10 + 12) / 2 = 11 and z is (0 + 4)
    // / 2 = 2. The largest value and the count are not divided.
    EXPECT_DOUBLE_EQ(c.m_sumX, 11);
    EXPECT_DOUBLE_EQ(c.m_sumZ, 2);
    EXPECT_DOUBLE_EQ(c.m_largest, 7);
    EXPECT_EQ(c.m_tagA, 0) << "tags of the first trace";
    EXPECT_EQ(g.m_mapArrayI32_2D.at(Hdr::Fold)->get(0, 0), 2);
    g.fold_from_segy();
    // The count is still 2, so a second call halves the mean 11 to 5.5. Call fold_from_segy once
    // after the cells are filled if the means are needed.
    EXPECT_DOUBLE_EQ(c.m_sumX, 5.5);
}

TEST(Grid3D, GridsWithoutAnAreaAreLeftNotValid)
{
    struct Case {
        const char* name;
        std::function<void(Grid3D&)> build;
    };
    // A grid needs independent slopes in both directions. The diagonal bins (5, 1) and (6, 2) span
    // two inlines and two crosslines, yet share neither, so no slope can be taken along either
    // one.
    const std::vector<Case> cases = {
        {"single inline", [](Grid3D& g) { g = gridOfBins({{5, 1}, {5, 2}, {5, 3}}); g.fold_from_segy(); }},
        {"single crossline", [](Grid3D& g) { g = gridOfBins({{5, 1}, {6, 1}, {7, 1}}); g.fold_from_segy(); }},
        {"diagonal bins", [](Grid3D& g) { g = gridOfBins({{5, 1}, {6, 2}}); g.fold_from_segy(); }},
        {"no cells", [](Grid3D& g) { g.fold_from_segy(); }},
        {"two points", [](Grid3D& g) { g.importCSV(2, {1, 2}, {1, 1}, {0, 10}, {0, 0}); }},
        {"three points on a line",
         [](Grid3D& g) { g.importCSV(3, {1, 2, 3}, {1, 2, 3}, {0, 10, 20}, {0, 10, 20}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        Grid3D g;
        testing::internal::CaptureStdout();
        c.build(g);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(g.m_valid);
        // Each build must report exactly once, whichever way it fails.
        EXPECT_EQ(reports.messages().size(), 1u);
        // A degenerate fit must not leave infinities or NaN from a division by zero in the
        // transforms.
        EXPECT_TRUE(std::isfinite(g.m_dILdX) && std::isfinite(g.m_IL0));
    }
}

TEST(Grid3D, ExpandMovesArraysToTheWiderRanges)
{
    const auto fitted = [](int32_t firstInline) {
        auto g = std::make_shared<Grid3D>();
        testing::internal::CaptureStdout();
        // X = 10 inline and Y = 20 crossline whatever firstInline is, so grids from this helper
        // share their geometry and differ in the inline range alone.
        g->importCSV(3, {firstInline, 110, firstInline}, {1, 1, 5}, {10.0 * firstInline, 1100, 10.0 * firstInline},
                     {20, 20, 100});
        testing::internal::GetCapturedStdout();
        return g;
    };
    auto a = fitted(100);
    auto b = fitted(90);
    ASSERT_EQ(a->inlineCount(), 11);
    a->array_float("Depth", 0.0f)->set(0, 2, 3.5f);
    a->array_bool(Hdr::Valid, false)->set(0, 0, true);
    EXPECT_TRUE(a->same_geometry(a));
    // The range grows from 100..110 to 90..110. Old index 0 becomes 10, so the value at (0, 2)
    // must move to (10, 2), and the newly added cells hold 0.
    EXPECT_TRUE(a->expand(b));
    EXPECT_EQ(a->inlineCount(), 21);
    EXPECT_EQ(a->minInline(), 90);
    EXPECT_EQ(a->m_mapArrayFloat2D.at("Depth")->length1, 21);
    EXPECT_EQ(a->m_mapArrayFloat2D.at("Depth")->get(10, 2), 3.5f);
    EXPECT_EQ(a->m_mapArrayFloat2D.at("Depth")->get(0, 2), 0.0f);
    EXPECT_TRUE(a->m_mapArrayBool2D.at(Hdr::Valid)->get(10, 0));
    EXPECT_FALSE(a->expand(b)) << "already covered";

    // Another geometry (shifted by a whole bin) is not merged.
    auto c = fitted(100);
    // Equal slopes are not enough: with X0 moved by 10 the same inline number means a position one
    // bin further on.
    c->m_X0 += 10.0;
    EXPECT_FALSE(c->same_geometry(a));
    EXPECT_FALSE(a->expand(c));
    // A null grid is refused with false and changes nothing.
    EXPECT_FALSE(a->expand(nullptr));
}

// A clone carries the transforms and every named array, and owns them:
// changing it leaves the original as it was. Removing a name drops it from
// every kind of array.
TEST(Grid3D, CloneIsIndependentAndArraysCanBeRemoved)
{
    auto g = std::make_shared<Grid3D>();
    testing::internal::CaptureStdout();
    g->importCSV(3, {100, 110, 100}, {1, 1, 5}, {1000, 1100, 1000}, {20, 20, 100});
    testing::internal::GetCapturedStdout();
    // One array of each kind, float, bool and int, with a marked cell in each, so a kind left out
    // by clone would be noticed.
    g->array_float("A", 0.0f)->set(3, 2, 7.25f);
    g->array_bool("V", false)->set(10, 4, true);
    g->array_int("Fold", 0)->set(1, 1, 12);

    const auto c = Grid3D::clone(g);
    ASSERT_TRUE(c->m_valid);
    EXPECT_EQ(c->minInline(), 100);
    EXPECT_EQ(c->inlineCount(), 11);
    EXPECT_EQ(c->crosslineCount(), 5);
    EXPECT_DOUBLE_EQ(c->cdpX(105, 3), g->cdpX(105, 3));
    EXPECT_DOUBLE_EQ(c->cdpY(105, 3), g->cdpY(105, 3));
    ASSERT_EQ(c->m_mapArrayFloat2D.count("A"), 1u);
    EXPECT_EQ(c->m_mapArrayFloat2D.at("A")->get(3, 2), 7.25f);
    EXPECT_TRUE(c->m_mapArrayBool2D.at("V")->get(10, 4));
    EXPECT_FALSE(c->m_mapArrayBool2D.at("V")->get(0, 0));
    EXPECT_EQ(c->m_mapArrayI32_2D.at("Fold")->get(1, 1), 12);
    EXPECT_NE(c->m_mapArrayFloat2D.at("A"), g->m_mapArrayFloat2D.at("A"));

    // Overwrites a value and adds a name in the clone; the original must see neither, which shared
    // array pointers would not allow.
    c->m_mapArrayFloat2D.at("A")->set(3, 2, -1.0f);
    c->array_float("B", 1.0f);
    EXPECT_EQ(g->m_mapArrayFloat2D.at("A")->get(3, 2), 7.25f);
    EXPECT_EQ(g->m_mapArrayFloat2D.count("B"), 0u);

    // Cloning null returns an unfilled grid and not a null pointer, so callers can test m_valid
    // directly.
    EXPECT_FALSE(Grid3D::clone(nullptr)->m_valid);

    // Puts the name A into the bool arrays as well, so the removal has to clear it from two maps.
    // Removing an unknown name is harmless.
    g->array_bool("A", true);
    g->array_remove("A");
    g->array_remove("missing");
    EXPECT_EQ(g->m_mapArrayFloat2D.count("A"), 0u);
    EXPECT_EQ(g->m_mapArrayBool2D.count("A"), 0u);
    EXPECT_EQ(g->m_mapArrayBool2D.count("V"), 1u);
}

TEST(Grid3D, CellsNearAPositionNamesAndCorners)
{
    Grid3D g = gridOfBins({{100, 200}, {101, 200}, {102, 200}, {100, 201}, {102, 201}});
    g.fold_from_segy();
    struct Case {
        double x, y;
        // The radius counts bins, not metres. X 1200 is inline 120, which is 18 past the last
        // inline 102, so radius 5 fails and 18 reaches it; a radius of -1 finds nothing.
        int32_t radius;
        // When set, a bin counts only if it holds a trace: the empty bin (101, 201) fails at
        // radius 0, but its neighbours answer at radius 1.
        bool fold;
        bool expected;
    };
    // Bin (101, 201) is at (1010, 4020) and has no trace.
    const Case cases[] = {{1010, 4020, 0, false, true}, {1010, 4020, 0, true, false}, {1010, 4020, 1, true, true},
                          {1200, 4020, 5, false, false}, {1200, 4020, 18, false, true}, {1010, 4020, -1, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(g.has_cell_near(c.x, c.y, c.radius, c.fold), c.expected) << c.x << " " << c.radius << " " << c.fold;

    // Names that begin with qqq are left out of the listing. Fold is listed because fold_from_segy
    // created it, and the names come back sorted.
    g.array_float("qqqScratch", 0.0f);
    g.array_float("Amplitude", 0.0f);
    EXPECT_EQ(g.float_array_names(), (std::vector<std::string>{"Amplitude", "Fold"}));
    // Each string is inline, crossline, X, Y with one decimal for the positions. Both crosslines
    // of the first inline come before those of the last.
    EXPECT_EQ(g.corner_strings(), (std::vector<std::string>{"100,200,1000.0,4000.0", "100,201,1000.0,4020.0",
                                                             "102,200,1020.0,4000.0", "102,201,1020.0,4020.0"}));
}
