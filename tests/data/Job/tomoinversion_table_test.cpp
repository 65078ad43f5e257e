/*
 * Checks the sums that tomography residuals leave in a shot or station table, and the correction
 * term worked out from them for each row. Residuals are gathered in a batch, the batch is added to
 * the table's columns, and update_terms then turns a row's sums into its term. A reset comes
 * before the first batch and again between passes; it restarts the sums but not the terms. Batches
 * may be added from several threads at once, each thread filling its own.
 */
#include "data/Job/tomoinversion_table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

double cell(const std::shared_ptr<Table>& t, const char* column, int64_t row)
{
    return t->getDouble(static_cast<uint64_t>(row), t->column_index(column, -1));
}

}  // namespace

TEST(TomoInversionTable, OnePassOfResidualsGivesTheTerms)
{
    auto table = std::make_shared<Table>("Station", 3);
    auto stats = TomoInversion_Table::create(table, true);
    stats->reset();
    Residual_Batch batch;
    batch.add(0, 2.0, 4.0, 1.0);
    batch.add(2, 1.0, -3.0, 0.5);
    batch.add(2, 1.0, -1.0, 0.5);
    stats->add_residuals(batch);
    // Adding empties the batch, so a caller can fill it again without counting entries twice.
    EXPECT_EQ(batch.size(), 0u);

    // Counts, weights and ErrSumSC start at 0.00001 after a reset, which keeps a division by the
    // count defined; the residual and error sums start at 0.
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Count, 0), 1.00001);
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Weight, 0), 2.00001);
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Residual, 0), 4.0);
    // Errors add up as absolute values: |-3| + |-1| = 4.
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Error, 2), 4.0);
    EXPECT_DOUBLE_EQ(cell(table, "ErrSumSC", 0), 3.00001);
    // Each entry adds its residual less its last argument: (-3 - 0.5) + (-1 - 0.5) = -5, plus the
    // starting 0.00001.
    EXPECT_DOUBLE_EQ(cell(table, "ErrSumSC", 2), -4.99999);
    EXPECT_EQ(stats->m_numAdded, 3);
    // The totals run over the whole batch: 4 + 3 + 1 = 8 in absolute values, and 3 - 5 = -2 for
    // the corrected ones.
    EXPECT_DOUBLE_EQ(stats->m_sumAdded, 8.0);
    EXPECT_DOUBLE_EQ(stats->m_sumSC, -2.0);

    for (int32_t row = 0; row < 3; ++row) stats->update_terms(row, 0.3);
    EXPECT_DOUBLE_EQ(stats->m_sumRow->get(0), 3.00001 * 0.3 / 1.00001);
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Error_SC, 0), 3.00001 * 0.3 / 1.00001);
    EXPECT_DOUBLE_EQ(stats->m_sumRow->get(2), -4.99999 * 0.3 / 2.00001);
    // No ray reached row 1.
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Count, 1), 0.00001);
    EXPECT_DOUBLE_EQ(cell(table, "ErrSumSC", 1), 0.00001);
    // The formula alone would give 0.00001 * 0.3 / 0.00001 = 0.3 here, a term out of nothing, so a
    // row without rays has to be left out.
    EXPECT_DOUBLE_EQ(stats->m_sumRow->get(1), 0.0);

    // The next pass starts its sums again but keeps the terms.
    stats->reset();
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_Residual, 0), 0.0);
    EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_DirectVelocity_Count, 0), 0.1);
    EXPECT_EQ(stats->m_numAdded, 0);
    EXPECT_DOUBLE_EQ(stats->m_sumRow->get(0), 3.00001 * 0.3 / 1.00001);
}

TEST(TomoInversionTable, DirectVelocitiesOnlyForTheAansKind)
{
    for (bool aans : {true, false}) {
        auto table = std::make_shared<Table>("Shot", 2);
        auto stats = TomoInversion_Table::create(table, aans);
        stats->reset();
        Residual_Batch batch;
        batch.add(1, 0.5, 1800.0, 0.0);
        stats->add_direct_velocities(batch);
        EXPECT_EQ(table->column_exists(Hdr::VNS_Count), !aans);
        EXPECT_EQ(table->column_exists(Hdr::AANS_Count), aans);
        if (aans) {
            EXPECT_EQ(batch.size(), 0u);
            EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_DirectVelocity_Sum, 1), 1800.0);
            // The count starts at 0.1 and grows by the entry's 0.5.
            EXPECT_DOUBLE_EQ(cell(table, Hdr::AANS_DirectVelocity_Count, 1), 0.6);
        } else {
            // For the VNS kind the call does nothing: the batch keeps its entry and no column is
            // added.
            EXPECT_EQ(batch.size(), 1u);
            EXPECT_FALSE(table->column_exists(Hdr::AANS_DirectVelocity_Sum));
        }
    }
}

TEST(TomoInversionTable, RowsOutsideTheTableAreSkippedWithOneReport)
{
    auto table = std::make_shared<Table>("Station", 2);
    auto stats = TomoInversion_Table::create(table, false);
    stats->reset();
    Residual_Batch batch;
    // With two rows only 0 and 1 are valid; row 2 is the first one past the end. The three bad
    // entries are dropped and the two good ones still count.
    for (int32_t row : {0, -1, 2, 5000, 1}) batch.add(row, 1.0, 2.0, 0.0);
    Reports reports;
    stats->add_residuals(batch);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("3 of 5"), std::string::npos);
    EXPECT_EQ(table->row_count(), 2);
    EXPECT_EQ(stats->m_numAdded, 2);
    EXPECT_DOUBLE_EQ(cell(table, Hdr::VNS_Residual, 1), 2.0);
    // Rows out of range are passed over here too, and the table must not grow to hold them.
    stats->update_terms(7, 0.5);
    stats->update_terms(-1, 0.5);
    EXPECT_EQ(table->row_count(), 2);
}

TEST(TomoInversionTable, ConcurrentBatchesAddUp)
{
    auto table = std::make_shared<Table>("Shot", 4);
    auto stats = TomoInversion_Table::create(table, true);
    stats->reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stats, t] {
            Residual_Batch batch;
            for (int b = 0; b < 50; ++b) {
                // A batch gives each row 25 entries. The values are quarters, exact in binary, so
                // the residual sum does not depend on the order in which the threads get in.
                for (int e = 0; e < 100; ++e) batch.add(e % 4, 1.0, (t + 1) * 0.25, 0.0);
                stats->add_residuals(batch);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(stats->m_numAdded, 4 * 50 * 100);
    for (int64_t row = 0; row < 4; ++row) {
        EXPECT_NEAR(cell(table, Hdr::AANS_Count, row), 5000.00001, 1e-6);
        // 50 batches of 25 entries per thread, with values 0.25, 0.5, 0.75 and 1.0: 1250 * 2.5 =
        // 3125. A lost update would make it smaller.
        EXPECT_NEAR(cell(table, Hdr::AANS_Residual, row), 3125.0, 1e-6);
    }
}
