/*
 * Checks how an AANS model takes up the sums of a copy, how its decimated arrays are sized and
 * kept, what the array check prints and how direct arrivals overwrite shallow slowness. The models
 * come from AansFolder: 6 by 5 columns, 24 of them covered, with 11 nodes from 100 down to 0 and
 * the surface at 50. The summing tests reset the model before sums_add, because adding accumulates
 * on top of what the model already holds.
 */
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::printed;
using Tarnwick::Test::quietly;
using Tarnwick::Test::Reports;
using Tarnwick::Test::traceOf;

namespace {

double cell(const std::shared_ptr<Table>& t, const char* column, int64_t row = 0)
{
    return t->getDouble(static_cast<uint64_t>(row), t->column_index(column, -1));
}

}  // namespace

TEST(AansSums, ResetThenAddACopy)
{
    AansFolder f;
    auto model = f.open();
    auto copy = quietly([&] { return model->clone(true, true); });
    // Both sides are reset, so the copy brings only what the test puts into it. The small starting
    // values are summed like any others: the station count, which nothing here changes, ends at
    // 1e-10 + 1e-10 = 2e-10.
    model->sums_reset(true, true);
    copy->sums_reset(true, true);
    EXPECT_DOUBLE_EQ(model->m_sumWeight, 1e-20);
    EXPECT_DOUBLE_EQ(cell(model->table_station(), Hdr::AANS_Weight), 1e-10);
    EXPECT_DOUBLE_EQ(cell(model->table_shot(), Hdr::AANS_Residual), 0.0);
    // The minimum starts far above the offsets used here, so the first real one replaces it:
    // min(1000000, 500) leaves 500 in cell (0, 0, 1) after the add.
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::AANS_MinOff)->get(0, 0, 0), 1000000.0f);

    for (const char* name : {Hdr::Count, Hdr::Error, Hdr::Weight, Hdr::Change}) copy->threeD_Get(name)->fill(2.0f);
    copy->decimated_array(50, Hdr::AANS_SumW)->fill(3.0f);
    copy->decimated_array(50, Hdr::AANS_MinOff)->set(0, 0, 1, 500.0f);
    copy->decimated_array(50, Hdr::AANS_MaxOff)->set(0, 0, 1, 800.0f);
    // A cell the copy's picks never reached keeps the main model's value.
    model->decimated_array(50, Hdr::AANS_MinOff)->set(0, 0, 2, 300.0f);
    // Each call takes a residual and its weight. The two calls give 2 + 1 = 3 for the absolute
    // sum, 3 + 1 = 4 for the weight and -2 * 3 + 1 * 1 = -5 for the weighted sum.
    copy->misfit_add(-2.0, 3.0);
    copy->misfit_add(1.0, 1.0);
    copy->table_shot()->putDouble(0, copy->table_shot()->column_index(Hdr::AANS_Residual, -1), 1.5);
    // A column both tables have besides the reset ones; one only the copy has.
    model->table_station()->column_set_double("ErrSumSC", 1.0);
    copy->table_station()->column_set_double("ErrSumSC", 4.0);
    copy->table_shot()->column_set_double("ErrSumSC", 4.0);

    model->sums_add(copy, true, true);
    for (const char* name : {Hdr::Count, Hdr::Error, Hdr::Weight, Hdr::Change})
        EXPECT_EQ(traceOf(*model, name, 2, 2), std::vector<float>(11, 2.0f)) << name;
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::AANS_SumW)->get(0, 0, 5), 3.0f);
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::AANS_MinOff)->get(0, 0, 1), 500.0f);
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::AANS_MinOff)->get(0, 0, 2), 300.0f);
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::AANS_MaxOff)->get(0, 0, 1), 800.0f);
    EXPECT_DOUBLE_EQ(model->m_sumAbsResidual, 3.0);
    EXPECT_NEAR(model->m_sumCount, 2.0, 1e-12);
    EXPECT_NEAR(model->m_sumWeight, 4.0, 1e-12);
    EXPECT_DOUBLE_EQ(model->m_sumWeightedResidual, -5.0);
    EXPECT_DOUBLE_EQ(cell(model->table_shot(), Hdr::AANS_Residual), 1.5);
    EXPECT_DOUBLE_EQ(cell(model->table_station(), Hdr::AANS_Count), 2e-10);
    EXPECT_DOUBLE_EQ(cell(model->table_station(), "ErrSumSC"), 5.0);
    // Only columns present in both tables are summed, so the copy's extra shot column is not
    // created in the model.
    EXPECT_FALSE(model->table_shot()->column_exists("ErrSumSC"));
}

TEST(AansSums, AVtiModelAddsItsHorizontalAndVerticalParts)
{
    AansFolder f;
    auto model = f.open();
    auto copy = quietly([&] { return model->clone(true, false); });
    // Set after the clone was made, so the copy's own flag stays off: the flag of the receiving
    // model is enough to select the horizontal and vertical arrays.
    model->m_vti = true;
    model->sums_reset(false, false);
    for (const char* name : {Hdr::ChangeH, Hdr::WeightH, Hdr::ChangeV, Hdr::WeightV, Hdr::Change})
        copy->threeD_Get(name)->fill(1.0f);
    // With both flags false the 3D arrays are still added; the flags do not switch those off.
    model->sums_add(copy, false, false);
    for (const char* name : {Hdr::ChangeH, Hdr::WeightH, Hdr::ChangeV, Hdr::WeightV})
        EXPECT_EQ(traceOf(*model, name, 1, 1), std::vector<float>(11, 1.0f)) << name;
    // The copy's Change was filled with 1 as well, but a VTI model takes the separate parts in its
    // place, so its own Change keeps the reset value 0.
    EXPECT_EQ(traceOf(*model, Hdr::Change, 1, 1), std::vector<float>(11, 0.0f));
}

TEST(AansSums, TablesOfOtherLengths)
{
    AansFolder f;
    auto model = f.open();
    // Both clones below are made after this reset and start from the reset values.
    model->sums_reset(false, true);
    // A copy without tables: nothing to add, one report for the call.
    auto bare = quietly([&] { return model->clone(true, false); });
    {
        Reports reports;
        model->sums_add(bare, false, true);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("lacks rows"));
    }
    // A copy with an extra row: only this model's rows are summed.
    auto longer = quietly([&] { return model->clone(true, true); });
    longer->table_shot()->addRow();
    // Filled after addRow, so the extra row holds 2.0 too. The model still ends with one row and
    // 2.0 in it, the contribution of row 0 alone.
    longer->table_shot()->column_set_double(Hdr::AANS_Error, 2.0);
    Reports reports;
    model->sums_add(longer, false, true);
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(model->table_shot()->row_count(), 1);
    EXPECT_DOUBLE_EQ(cell(model->table_shot(), Hdr::AANS_Error), 2.0);
}

TEST(AansSums, DecimatedArraySizes)
{
    AansFolder f;
    auto model = f.open();
    struct Case {
        int32_t decimation;
        int32_t n1, n2;
        bool report;
    };
    // The sizes follow n / decimation + 1 in whole numbers on the 6 by 5 grid: 2 gives 4 by 3, 50
    // gives 1 by 1. A decimation below 2 is treated as 1, giving 7 by 6. The depth axis is not
    // decimated and keeps its 11 nodes.
    for (const auto& c : std::vector<Case>{{50, 1, 1, false}, {2, 4, 3, false}, {1, 7, 6, true}, {0, 7, 6, true},
                                           {-4, 7, 6, true}}) {
        Reports reports;
        const auto a = model->decimated_array(c.decimation, Hdr::AANS_SumX);
        EXPECT_EQ(a->length1, c.n1) << c.decimation;
        EXPECT_EQ(a->length2, c.n2) << c.decimation;
        EXPECT_EQ(a->length3, 11) << c.decimation;
        // The arrays are kept under the decimation as requested, not as corrected: 0 and -4 report
        // again although an array for 1, of the same size, already exists.
        EXPECT_EQ(reports.any("decimation < 2"), c.report) << c.decimation;
        // The entry is kept: a second request neither reports nor makes one.
        Reports again;
        EXPECT_EQ(model->decimated_array(c.decimation, Hdr::AANS_SumX), a) << c.decimation;
        EXPECT_TRUE(again.messages().empty()) << c.decimation;
    }
}

TEST(AansSums, CheckAllDataNamesTheArraysThatDisagree)
{
    AansFolder f;
    auto model = f.open();
    model->threeD_Get("Weight");
    EXPECT_EQ(printed([&] { model->checkAllData(); }), "");

    auto odd = model->threeD_Get("Odd");
    // Asking for the pointer is enough to create the trace, which is then the one trace outside
    // the coverage (numBad2).
    odd->trace_pointer(5, 0);  // not covered
    auto fresh = Partial3D_Float::create(6, 5, 11);
    // Put into the map directly, because threeD_Get would create the traces over the coverage. All
    // 24 covered columns therefore count as missing (numBad1).
    model->m_arrays["Gaps"] = fresh;  // no trace anywhere
    const std::string out = printed([&] { model->checkAllData(); });
    EXPECT_EQ(out,
              "AANS_Model::checkAllData() ========= ERROR ============   name  Gaps  numBad1  24  numBad2  0\n"
              "AANS_Model::checkAllData() ========= ERROR ============   name  Odd  numBad1  0  numBad2  1\n");

    Reports reports;
    model->m_arrays.erase("Gaps");
    // 3 by 4 differs from the 6 by 5 grid along both axes, which gives one report for each axis.
    // "Odd" is still held, but its disagreement is printed, not reported.
    model->m_arrays["Narrow"] = Partial3D_Float::create(3, 4, 11);
    printed([&] { model->checkAllData(); });
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"nx error", "nyerror"}));
}

TEST(AansSums, DirectArrivalsReplaceTheShallowSlowness)
{
    struct Case {
        const char* what;
        double thickness;
        float velocity;
        int replacedNodes;  // per column, from the top
        const char* print;
    };
    // The printed number is nodes per column times 24 columns. With thickness 0 the nodes 100 to
    // 60 lie above the surface at 50: 5 * 24 = 120. With 25 the limit is elevation 25, so nodes
    // down to 30 count: 8 * 24 = 192.
    const std::vector<Case> cases = {
        {"thickness 0: above the surface only", 0.0, 500.0f, 5, "AANS_Model::constrainUsingDirectArrivals 120 "},
        {"25 below the surface", 25.0, 500.0f, 8, "AANS_Model::constrainUsingDirectArrivals 192 "},
        {"no direct velocity", 25.0, 0.0f, 0,
         "AANS_Model::constrainUsingDirectArrivals 0 nodes without a direct velocity 24"},
    };
    for (const auto& c : cases) {
        AansFolder f;
        auto model = f.open();
        Tarnwick::Test::setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 1.0f));
        model->grid_get(Hdr::AANS_DirectVelocity)->fill(c.velocity);
        const std::string out = printed([&] { model->constrainUsingDirectArrivals(c.thickness); });
        EXPECT_NE(out.find(c.print), std::string::npos) << c.what << "\n" << out;
        const auto s = traceOf(*model, Hdr::Slowness, 4, 3);
        // The new slowness is 1000 / velocity, so 500 gives 2.0. A velocity of 0 has no such
        // value, and those columns keep their 1.0.
        for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(s[size_t(k)], k < c.replacedNodes ? 2.0f : 1.0f) << c.what << k;
    }
}
