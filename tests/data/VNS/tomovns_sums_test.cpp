/*
 * Checks how a TomoVNS model gathers its sums: clearing them, adding single shares and whole
 * neighbourhoods, merging a second model, and the two consistency checks. Models come from
 * VnsFixture, whose grid of 6 x 5 nodes has 24 covered ones. The tests that add shares keep one
 * order: sums_reset clears the arrays, m_mutex is locked, sums_bind runs, and then the shares go
 * in. Results are read back through the arrays the model hands out by name, and a Reports object
 * has to exist before the calls whose messages it collects.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;
using Tarnwick::Test::vnsPrinted;

namespace {

const char* const kSums[] = {Hdr::Weight, Hdr::Change, Hdr::Count, Hdr::Error};
const char* const kSlopes[] = {Hdr::VNS_SumXX, Hdr::VNS_SumX,  Hdr::VNS_SumD,
                               Hdr::VNS_SumXD, Hdr::VNS_SumW, Hdr::VNS_SlopeFold};

// The column must exist: trace_if_present gives null for a node without one, and the result is
// indexed unchecked, so pass covered nodes only.
float at(TomoVNS& m, const char* name, int32_t i, int32_t j, int32_t k)
{
    return m.threeD_Get(name)->trace_if_present(i, j)[k];
}

int64_t count_nonzero(TomoVNS& m, const char* name)
{
    int64_t n = 0;
    auto a = m.threeD_Get(name);
    for (int32_t i = 0; i < a->length1(); ++i)
        for (int32_t j = 0; j < a->length2(); ++j)
            if (const float* c = a->trace_if_present(i, j))
                for (int32_t k = 0; k < a->length3(); ++k) n += c[k] != 0.0f;
    return n;
}

}  // namespace

TEST(TomoVnsSums, ResetClearsTheTenSumsTotalsAndTables)
{
    VnsFixture f;
    auto model = f.build();
    for (const char* name : kSums) model->threeD_Get(name)->fill(2.0f);
    for (const char* name : kSlopes) model->decimated_array(50, name)->fill(2.0f);
    model->residual_add(3.0, 2.0);
    model->sums_reset(true, true);
    for (const char* name : kSums) EXPECT_EQ(count_nonzero(*model, name), 0) << name;
    for (const char* name : kSlopes) {
        auto a = model->decimated_array(50, name);
        EXPECT_EQ(a->trace_count(), 1) << name;
        EXPECT_EQ(a->value(0, 0, 4), 0.0f) << name;
    }
    // The divisors restart at 1e-20 rather than 0, so both averages below come out as 0 / 1e-20 =
    // 0 and not as NaN.
    EXPECT_DOUBLE_EQ(model->m_sumWeight, 1e-20);
    EXPECT_DOUBLE_EQ(model->m_residualCount, 1e-20);
    EXPECT_EQ(model->m_sumAbsResidual / model->m_residualCount, 0.0);
    EXPECT_EQ(model->m_sumWeightedResidual / model->m_sumWeight, 0.0);
    for (const auto& t : {model->table_shot(), model->table_station()}) {
        EXPECT_DOUBLE_EQ(t->getDouble(0, t->column_index(Hdr::VNS_Weight, -1)), 1e-10);
        EXPECT_DOUBLE_EQ(t->getDouble(3, t->column_index(Hdr::VNS_Residual, -1)), 0.0);
    }
}

TEST(TomoVnsSums, TwoNodeShareAddsItsWeightsAtBothDepths)
{
    VnsFixture f;
    auto model = f.build();
    model->sums_reset(false, false);
    std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
    model->sums_bind();
    // base = 0.5 x 0.8 x 2 = 0.8; upper weight 0.25, lower 0.75.
    model->sums_addTwoNodes(2, 3, 1, 2, 1.2f, -4.0f, 0.5f, 0.8f, 2.0f, 0.25f, 0.75f);
    // Weight takes base x depth weight, 0.8 x 0.25 = 0.2. Change multiplies that by 1.2 and Error
    // by -4, giving 0.24 and -0.8. Count leaves the base out: 1.2 x 0.25 = 0.3.
    EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, 2, 3, 1), 0.2f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Change, 2, 3, 1), 0.24f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Count, 2, 3, 1), 0.3f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Error, 2, 3, 1), -0.8f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, 2, 3, 2), 0.6f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Count, 2, 3, 2), 0.9f);
    // One depth node for both: it takes both shares.
    model->sums_addTwoNodes(1, 1, 4, 4, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, 1, 1, 4), 1.0f);
    EXPECT_EQ(count_nonzero(*model, Hdr::Weight), 3);
}

TEST(TomoVnsSums, BadIndicesDropTheShareAndReportOncePerPass)
{
    VnsFixture f;
    auto model = f.build();
    model->sums_reset(false, false);
    struct Case {
        int32_t ix, iy, izUpper, izLower;
        const char* message;
    };
    // The bad values lie just outside the 6 x 5 x 5 nodes, and each index fails twice, once below
    // and once above its range.
    const Case cases[] = {{-1, 0, 0, 1, "bad ix"}, {6, 0, 0, 1, "bad ix"}, {1, 5, 0, 1, "bad iy"},
                          {1, -1, 0, 1, "bad iy"}, {1, 1, 0, 5, "bad iz"}, {1, 1, -1, 0, "bad iz"}};
    Reports reports;
    // The mutex is recursive, so a call in the loop that locks it again on this thread does not
    // block.
    std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
    for (int pass = 0; pass < 2; ++pass) {
        model->sums_bind();
        for (const auto& c : cases)
            model->sums_addTwoNodes(c.ix, c.iy, c.izUpper, c.izLower, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        if (pass == 0) model->sums_reset(false, false);
    }
    EXPECT_EQ(count_nonzero(*model, Hdr::Weight), 0);
    // An uncovered node takes nothing and says nothing.
    model->sums_addTwoNodes(5, 0, 0, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // Six cases a pass give three messages, one for each index, so repeats within a pass are
    // silent.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad ix", "bad iy", "bad iz", "bad ix", "bad iy", "bad iz"}));
}

TEST(TomoVnsSums, NeighbourhoodAtACornerTouchesFourColumnsAndTwoDepths)
{
    VnsFixture f;
    auto model = f.build();
    model->sums_reset(false, false);
    std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
    model->sums_bind();
    // A share reaches one column to each side and one depth above and below. At this corner that
    // is cut to 0 and 1 for i, j and k.
    model->sums_addNeighbourhood(0, 0, 0, 0, 1.1f, -3.0f);
    EXPECT_EQ(count_nonzero(*model, Hdr::Weight), 4 * 2);
    for (int32_t i = 0; i <= 1; ++i)
        for (int32_t j = 0; j <= 1; ++j)
            for (int32_t k = 0; k <= 1; ++k) {
                EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, i, j, k), 1.0f);
                EXPECT_FLOAT_EQ(at(*model, Hdr::Change, i, j, k), 1.1f);
                EXPECT_FLOAT_EQ(at(*model, Hdr::Count, i, j, k), 1.1f);
                EXPECT_FLOAT_EQ(at(*model, Hdr::Error, i, j, k), -3.0f);
            }
    // Beside the uncovered node (0, 4) and the uncovered column i = 5.
    Reports reports;
    model->sums_addNeighbourhood(5, 4, 2, 3, 1.0f, 1.0f);
    // Of the columns around (5, 4) only (4, 3) and (4, 4) are covered. Depths 2 and 3 widen to 1
    // to 4, so 2 x 4 values join the earlier 8.
    EXPECT_EQ(count_nonzero(*model, Hdr::Weight), 8 + 2 * 4);
    EXPECT_TRUE(reports.lines().empty());
}

TEST(TomoVnsSums, AddModelSumsColumnsPresentInBothTotalsAndTables)
{
    VnsFixture f;
    auto model = f.build();
    model->sums_reset(true, true);
    auto copy = model->clone(true, true);
    copy->sums_reset(true, true);
    // The copy lacks one column the model has.
    copy->threeD_Get(Hdr::Weight)->fill(1.5f);
    copy->threeD_Get(Hdr::Count);
    auto weight = copy->threeD_Get(Hdr::Weight);
    auto fresh = Partial3D_Float::create(weight->length1(), weight->length2(), weight->length3());
    // Node (2, 2) is left out, so the copy has no Weight column there and the model must keep its
    // own 0 from the reset.
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (vnsCovered(i, j) && !(i == 2 && j == 2)) fresh->trace_pointer(i, j)[0] = 1.5f;
    copy->m_threeD[Hdr::Weight] = fresh;
    copy->decimated_array(50, Hdr::VNS_SumW)->fill(2.0f);
    copy->residual_add(-2.0, 0.5);
    copy->table_shot()->column_set_double(Hdr::VNS_Residual, 4.0);
    copy->table_station()->column_set_double("ErrSumSC", 1.0);

    model->sums_addModel(copy, true, true);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, 1, 1, 0), 1.5f);
    EXPECT_FLOAT_EQ(at(*model, Hdr::Weight, 2, 2, 0), 0.0f);
    EXPECT_FLOAT_EQ(model->decimated_array(50, Hdr::VNS_SumW)->value(0, 0, 3), 2.0f);
    // One residual was added on top of seeds of 1e-20, hence the near comparison. The absolute sum
    // ignores the weight, |-2| = 2, while the weighted one is -2 x 0.5 = -1.
    EXPECT_NEAR(model->m_residualCount, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(model->m_sumAbsResidual, 2.0);
    EXPECT_DOUBLE_EQ(model->m_sumWeightedResidual, -1.0);
    auto shots = model->table_shot();
    EXPECT_DOUBLE_EQ(shots->getDouble(2, shots->column_index(Hdr::VNS_Residual, -1)), 4.0);
    // A column the model's table lacks is skipped.
    EXPECT_FALSE(model->table_station()->column_exists("ErrSumSC"));
}

TEST(TomoVnsSums, CheckAllDataPrintsAtMostNineteenLinesOfAKind)
{
    VnsFixture f;
    auto model = f.build();
    // 24 covered nodes without columns in "Count".
    auto count = Partial3D_Float::create(6, 5, 5);
    // The single column sits on an uncovered node, which gives the one bad2 line; the covered
    // nodes without a column give the bad1 lines.
    count->trace_pointer(5, 0);
    model->m_threeD[Hdr::Count] = count;
    // Its first length is 5 where the grid has 6 nodes along X, which is what the nx error
    // reports.
    model->m_threeD["Small"] = Partial3D_Float::create(5, 5, 5);
    Reports reports;
    const std::string out = vnsPrinted([&] { model->checkAllData(); });
    auto lines = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(lines("bad1   name  Count"), 19u);
    EXPECT_EQ(lines("bad2   name  Count"), 1u);
    EXPECT_NE(out.find("TomoVNS::checkAllData() bad2   name  Count  x  5  y  0"), std::string::npos) << out;
    EXPECT_EQ(lines("name  Slowness"), 0u);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"nx error"}));
}

TEST(TomoVnsSums, CheckIndexSaysWhichIndexFails)
{
    VnsFixture f;
    auto model = f.build();
    auto slowness = model->threeD_Get(Hdr::Slowness);
    struct Case {
        int32_t ix, iy;
        const char* line;
    };
    // (6, 0) and (1, -1) lie outside the grid, (5, 2) lies inside but is not covered, and (1, 2)
    // passes without a word.
    const Case cases[] = {{6, 0, "TomoVNS::check_index ERROR index x 6\n"},
                          {1, -1, "TomoVNS::check_index ERROR index y -1\n"},
                          {5, 2, "TomoVNS::check_index ERROR invalid x 5 y 2\n"},
                          {1, 2, ""}};
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(vnsPrinted([&] { ok = model->check_index(slowness, c.ix, c.iy); }), c.line);
        // An empty expected line stands for success, so the return value has to agree with the
        // printed text.
        EXPECT_EQ(ok, std::string(c.line).empty());
    }
}
