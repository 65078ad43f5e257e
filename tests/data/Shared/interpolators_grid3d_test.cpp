/*
 * Exercises the interpolator that samples a 3-D float array on a model grid at the bins of a
 * Grid3D, using a field linear in both node indices so that expected values can be worked out by
 * hand. Each test builds a Fixture, adjusts coverage or output through its shared pointers, then
 * calls compute(), which runs the interpolator and returns the text it printed. Results are read
 * from the output array, the printed text or the collected reports.
 */
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Resuming one character past each match also counts overlapping ones: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A turned model grid of 6 x 5 nodes with the value iz 100 + ix 10 + iy at
// node (ix, iy) and depth iz, and the Grid3D of 3 x 3 bins whose bin (i, j)
// lies in the middle of the cell of nodes (i + 1, j + 1) to (i + 2, j + 2).
struct Fixture {
    std::shared_ptr<ModelGrid> model = std::make_shared<ModelGrid>();
    std::shared_ptr<Grid3D> grid = std::make_shared<Grid3D>();
    Interpolator_FullArray_ModelGrid_To_Grid3D interpolator;

    explicit Fixture(int32_t depths)
    {
        model->setup(1000, 2000, 10, 0.3, 6, 5);
        auto input = std::make_shared<Array_Float_3D>(6, 5, depths);
        for (int32_t ix = 0; ix < 6; ++ix)
            for (int32_t iy = 0; iy < 5; ++iy)
                for (int32_t iz = 0; iz < depths; ++iz) input->set(ix, iy, iz, iz * 100.0f + ix * 10.0f + iy);
        testing::internal::CaptureStdout();
        // Three reference bins, (0, 0), (2, 0) and (0, 2), fix the geometry: two bins span two
        // nodes, so bin (i, j) lands on node position (i + 1.5, j + 1.5).
        grid->importCSV(3, {0, 2, 0}, {0, 0, 2},
                        {model->nodeX(1.5, 1.5), model->nodeX(3.5, 1.5), model->nodeX(1.5, 3.5)},
                        {model->nodeY(1.5, 1.5), model->nodeY(3.5, 1.5), model->nodeY(1.5, 3.5)});
        // GoogleTest allows one stdout capture at a time, so this one must end before compute()
        // starts its own.
        testing::internal::GetCapturedStdout();
        interpolator.m_modelGrid = model;
        interpolator.m_grid3d = grid;
        interpolator.m_input = input;
        interpolator.m_output = std::make_shared<Array_Float_3D>(3, 3, depths);
    }

    std::string compute()
    {
        testing::internal::CaptureStdout();
        interpolator.compute();
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST(Interpolator_FullArray_ModelGrid_To_Grid3D, CarriesEveryDepthSampleOntoTheBins)
{
    Fixture f(25);
    f.model->array_bool(Hdr::RayPath_Coverage, true);
    const std::string out = f.compute();
    // The counts fit one line per ten samples: iz 0, 10 and 20 here, with iz 30 as the fourth when
    // there are 31.
    EXPECT_EQ(countOf(out, "compute loop "), 3u);
    EXPECT_EQ(countOf(out, "::run()"), 0u);
    const Array_Float_3D& o = *f.interpolator.m_output;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t iz : {0, 9, 10, 24})
                EXPECT_NEAR(o.get(i, j, iz), iz * 100.0f + (i + 1.5f) * 10.0f + (j + 1.5f), 1e-3) << i << j << iz;
}

TEST(Interpolator_FullArray_ModelGrid_To_Grid3D, BinsWithoutCoverageAreFilled)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> covered;  // nodes
        float expected[3][3];
    };
    // Bin (0, 0) at depth 0 is 1.5 x 10 + 1.5 = 16.5. Bin (1, 0) also needs nodes (3, 1) and (3,
    // 2), which are uncovered, so it takes the spread value.
    const std::vector<Case> cases = {
        {"none", {}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // Only the cell of nodes (1..2, 1..2): bin (0, 0) alone, then spread.
        {"one cell", {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, {{16.5, 16.5, 16.5}, {16.5, 16.5, 16.5}, {16.5, 16.5, 16.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(2);
        auto cover = f.model->array_bool(Hdr::RayPath_Coverage, false);
        for (const auto& [ix, iy] : c.covered) cover->set(ix, iy, true);
        f.compute();
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(f.interpolator.m_output->get(i, j, 0), c.expected[i][j], 1e-3);
    }
}

TEST(Interpolator_FullArray_ModelGrid_To_Grid3D, OnlySampleThirtyTellsItsCounts)
{
    // 31 is the smallest depth count that includes iz 30.
    Fixture f(31);
    f.model->array_bool(Hdr::RayPath_Coverage, true);
    const std::string out = f.compute();
    EXPECT_EQ(countOf(out, "compute loop "), 4u);
    EXPECT_EQ(countOf(out, "::run() "), 1u);
    EXPECT_NE(out.find(" iz 30 numok 9 total 9 numbadindex 0 numbadgrid 0 numbadcover 0"), std::string::npos) << out;
}

TEST(Interpolator_FullArray_ModelGrid_To_Grid3D, AnOutputSmallerThanTheGridIsRefused)
{
    Fixture f(3);
    f.interpolator.m_output = std::make_shared<Array_Float_3D>(2, 3, 3);
    // No field value is negative, so a surviving -1 shows that bin (0, 0) was not written; an
    // interpolated value would be 16.5.
    f.interpolator.m_output->fill(-1.0f);
    Tarnwick::Test::Reports reports;
    f.compute();
    EXPECT_EQ(f.interpolator.m_output->get(0, 0, 0), -1.0f);
    EXPECT_EQ(reports.messages().size(), 1u);
}
