/*
 * Gathers the residuals of a tomography pass into per-row sums and turns those sums into one
 * damped term per row. A batch reaches the table by one of two ways: added directly under the
 * mutex, or first summed into a worker's own TomoInversion_Sums, which is merged into the table
 * later. Both ways share the same row check and report the entries they leave out. A pass runs in
 * a fixed order: reset, then the adding, then update_terms for the rows, which reads the sums the
 * adding left behind.
 */
#include "data/Job/tomoinversion_table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/tomoinversion_table";

constexpr const char* kErrSumSC = "ErrSumSC";

using Lock = std::lock_guard<std::recursive_mutex>;

// Calls add(row, entry) for each entry of the batch whose row lies in
// [0, rows); answers how many do not.
template <class Add>
int64_t entriesAdd(const Residual_Batch& batch, int64_t rows, Add&& add)
{
    // The range check keeps a bad row from indexing past the sums. With rows = 3 and batch rows 0,
    // 3 and -1, only row 0 is added and 2 is returned; with rows = 0 the whole batch is skipped.
    int64_t skipped = 0;
    for (size_t e = 0; e < batch.size(); ++e) {
        const int32_t r = batch.m_rows[e];
        if (r < 0 || r >= rows)
            ++skipped;
        else
            add(r, e);
    }
    return skipped;
}

// Call it before the batch is cleared, since the message quotes the batch's size. A count of 0
// prints nothing.
void skippedTell(const char* who, int64_t skipped, const Residual_Batch& batch)
{
    if (skipped > 0)
        VELMORA_REPORT(std::string(who) + " " + std::to_string(skipped) + " of " + std::to_string(batch.size()) +
                       " entries name a row outside the table");
}

}  // namespace

TomoInversion_Table::TomoInversion_Table(const std::shared_ptr<Table>& table, bool aans)
    : m_aans(aans), m_table(table)
{
    m_rowCount = table ? table->row_count() : 0;
    // The term array gets at least one element even for a missing or empty table. rows() still
    // answers 0 then, because it takes the smallest of the lengths.
    m_sumRow = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max<int64_t>(m_rowCount, 1)));
    m_sumRow->fill(0.0);
    // Without a table the column numbers stay kNoColumn, and the methods below test m_table before
    // they touch a column.
    if (!table) return;
    Table& t = *table;
    const int32_t d = ColumnType::Double;
    m_colErrSumSC = t.column_add(kErrSumSC, d);
    if (aans) {
        m_colWeight = t.column_add(Hdr::AANS_Weight, d);
        m_colCount = t.column_add(Hdr::AANS_Count, d);
        m_colError = t.column_add(Hdr::AANS_Error, d);
        m_colErrorSC = t.column_add(Hdr::AANS_Error_SC, d);
        m_colResidual = t.column_add(Hdr::AANS_Residual, d);
        m_colDirectVelocity = t.column_add(Hdr::AANS_DirectVelocity, d);
        m_colDirectVelocitySum = t.column_add(Hdr::AANS_DirectVelocity_Sum, d);
        m_colDirectVelocityCount = t.column_add(Hdr::AANS_DirectVelocity_Count, d);
    } else {
        // The direct-arrival columns stay kNoColumn for this kind; add_direct_velocities and
        // TomoInversion_Sums test for that to leave the velocities out.
        m_colWeight = t.column_add(Hdr::VNS_Weight, d);
        m_colCount = t.column_add(Hdr::VNS_Count, d);
        m_colError = t.column_add(Hdr::VNS_Error, d);
        m_colErrorSC = t.column_add(Hdr::VNS_Error_SC, d);
        m_colResidual = t.column_add(Hdr::VNS_Residual, d);
    }
}

std::shared_ptr<TomoInversion_Table> TomoInversion_Table::create(const std::shared_ptr<Table>& table, bool aans)
{
    return std::make_shared<TomoInversion_Table>(table, aans);
}

void TomoInversion_Table::reset()
{
    m_numAdded = 0;
    m_sumAdded = 0.0;
    m_sumSC = 0.0;
    if (!m_table) return;
    Table& t = *m_table;
    // The smaller of the row count at construction and the present one, so that no row past the
    // table's end is written.
    const auto rows = static_cast<uint64_t>(std::min(m_rowCount, t.row_count()));
    for (uint64_t r = 0; r < rows; ++r) {
        // The tiny start values are part of the sums from here on: a row with one entry holds a
        // count of 1.00001. A row without entries stays far below the 0.5 that update_terms asks
        // for, so its term becomes 0.
        t.putDouble(r, m_colErrSumSC, 0.00001);
        t.putDouble(r, m_colWeight, 0.00001);
        t.putDouble(r, m_colCount, 0.00001);
        t.putDouble(r, m_colError, 0.0);
        // Only the column is zeroed. m_sumRow keeps the terms of the last update, so the two
        // differ until update_terms runs again.
        t.putDouble(r, m_colErrorSC, 0.0);
        t.putDouble(r, m_colResidual, 0.0);
        if (m_aans) {
            t.putDouble(r, m_colDirectVelocitySum, 0.0);
            // Starting at 0.1 keeps this count above zero for a row that no direct arrival
            // reaches.
            t.putDouble(r, m_colDirectVelocityCount, 0.1);
        }
    }
}

void TomoInversion_Table::add_residuals(Residual_Batch& batch)
{
    Lock lock(m_mutex);
    // Starts as the whole batch, so that without a table every entry is reported as skipped.
    int64_t skipped = static_cast<int64_t>(batch.size());
    if (m_table) {
        Table& t = *m_table;
        const int64_t count = rows();
        // Double columns that hold every row are added into directly; other
        // columns (read from a file with another type) go through the cells.
        const auto cellsOf = [&](int32_t col) -> double* {
            // A column of another type casts to null. The row count and the capacity are both
            // checked because the fast path writes through a bare pointer, with no bounds check
            // beyond r < count.
            const auto c = std::dynamic_pointer_cast<Column_Double>(t.column_at(col));
            return c && c->row_count() >= static_cast<uint64_t>(count) && c->capacity() >= static_cast<uint64_t>(count)
                       ? c->cells()
                       : nullptr;
        };
        double* const weight = cellsOf(m_colWeight);
        double* const counts = cellsOf(m_colCount);
        double* const error = cellsOf(m_colError);
        double* const sumSC = cellsOf(m_colErrSumSC);
        double* const residual = cellsOf(m_colResidual);
        int64_t added = 0;
        double sumAdded = 0.0;
        double sumTerms = 0.0;
        // Books one entry in the pass totals and hands back its residual and the other side's
        // term. A residual of -4 with a term of 1 adds 4 to sumAdded and -5 to sumTerms.
        const auto sums = [&](size_t e) {
            const double a = batch.m_residuals[e];
            const double b = batch.m_terms[e];
            added += 1;
            sumAdded += std::fabs(a);
            sumTerms += a - b;
            return std::make_pair(a, b);
        };
        // All five columns or none: if one cannot be written directly, the whole batch goes
        // through the cells, so each entry is added to a column exactly once.
        if (weight && counts && error && sumSC && residual) {
            skipped = entriesAdd(batch, count, [&](int32_t r, size_t e) {
                const auto [a, b] = sums(e);
                weight[r] += batch.m_weights[e];
                counts[r] += 1.0;
                error[r] += std::fabs(a);
                sumSC[r] += a - b;
                residual[r] += a;
            });
        } else {
            skipped = entriesAdd(batch, count, [&](int32_t r, size_t e) {
                const auto [a, b] = sums(e);
                const auto row = static_cast<uint64_t>(r);
                t.addDouble(row, m_colWeight, batch.m_weights[e]);
                t.addDouble(row, m_colCount, 1.0);
                t.addDouble(row, m_colError, std::fabs(a));
                t.addDouble(row, m_colErrSumSC, a - b);
                t.addDouble(row, m_colResidual, a);
            });
        }
        m_numAdded += added;
        m_sumAdded += sumAdded;
        m_sumSC += sumTerms;
    }
    skippedTell("TomoInversion_Table::add_residuals", skipped, batch);
    batch.clear();
}

void TomoInversion_Table::add_direct_velocities(Residual_Batch& batch)
{
    Lock lock(m_mutex);
    if (!m_table || m_colDirectVelocitySum == kNoColumn) return;
    Table& t = *m_table;
    // In these batches m_residuals holds velocities, and the weights are summed as the count, so
    // the two columns together describe a weighted sum.
    const int64_t skipped = entriesAdd(batch, std::min(m_rowCount, t.row_count()), [&](int32_t r, size_t e) {
        t.addDouble(static_cast<uint64_t>(r), m_colDirectVelocitySum, batch.m_residuals[e]);
        t.addDouble(static_cast<uint64_t>(r), m_colDirectVelocityCount, batch.m_weights[e]);
    });
    skippedTell("TomoInversion_Table::add_direct_velocities", skipped, batch);
    batch.clear();
}

int64_t TomoInversion_Table::rows() const
{
    if (!m_table) return 0;
    return std::min(std::min(m_rowCount, m_table->row_count()), static_cast<int64_t>(m_sumRow->length));
}

// The vectors are sized once from the table's rows. The velocity vectors stay empty when the table
// has no such columns, and the merge passes over empty vectors.
TomoInversion_Sums::TomoInversion_Sums(const TomoInversion_Table& into)
    : m_rows(into.rows()), m_velocities(into.m_aans && into.m_colDirectVelocitySum != TomoInversion_Table::kNoColumn)
{
    const auto n = static_cast<size_t>(m_rows);
    for (std::vector<double>* v : {&m_weight, &m_count, &m_error, &m_sumSC, &m_residual}) v->assign(n, 0.0);
    if (m_velocities) {
        m_velocitySum.assign(n, 0.0);
        m_velocityCount.assign(n, 0.0);
    }
}

void TomoInversion_Sums::add_residuals(Residual_Batch& batch)
{
    // The same arithmetic as the table's add_residuals, but starting from 0.0: the small start
    // values already stand in the table when these sums are merged into it.
    const int64_t skipped = entriesAdd(batch, m_rows, [&](int32_t r, size_t e) {
        const double a = batch.m_residuals[e];
        const double b = batch.m_terms[e];
        m_weight[r] += batch.m_weights[e];
        m_count[r] += 1.0;
        m_error[r] += std::fabs(a);
        m_sumSC[r] += a - b;
        m_residual[r] += a;
        m_added += 1;
        m_sumAdded += std::fabs(a);
        m_sumTerms += a - b;
    });
    skippedTell("TomoInversion_Sums::add_residuals", skipped, batch);
    batch.clear();
}

void TomoInversion_Sums::add_direct_velocities(Residual_Batch& batch)
{
    if (!m_velocities) return;
    const int64_t skipped = entriesAdd(batch, m_rows, [&](int32_t r, size_t e) {
        m_velocitySum[r] += batch.m_residuals[e];
        m_velocityCount[r] += batch.m_weights[e];
    });
    skippedTell("TomoInversion_Sums::add_direct_velocities", skipped, batch);
    batch.clear();
}

// The sums are read and not cleared, so adding the same object twice counts its entries twice. The
// lock is held for the whole merge, which keeps the columns and the three totals in step.
void TomoInversion_Table::add(const TomoInversion_Sums& sums)
{
    Lock lock(m_mutex);
    if (!m_table) return;
    Table& t = *m_table;
    const int64_t count = std::min(rows(), sums.m_rows);
    const auto addColumn = [&](int32_t col, const std::vector<double>& values) {
        if (col == kNoColumn || values.empty()) return;
        // Zero sums are skipped, since adding them would change nothing and most cost is in the
        // cell access.
        for (int64_t r = 0; r < count; ++r)
            if (values[static_cast<size_t>(r)] != 0.0) t.addDouble(static_cast<uint64_t>(r), col, values[static_cast<size_t>(r)]);
    };
    addColumn(m_colWeight, sums.m_weight);
    addColumn(m_colCount, sums.m_count);
    addColumn(m_colError, sums.m_error);
    addColumn(m_colErrSumSC, sums.m_sumSC);
    addColumn(m_colResidual, sums.m_residual);
    addColumn(m_colDirectVelocitySum, sums.m_velocitySum);
    addColumn(m_colDirectVelocityCount, sums.m_velocityCount);
    m_numAdded += sums.m_added;
    m_sumAdded += sums.m_sumAdded;
    m_sumSC += sums.m_sumTerms;
}

void TomoInversion_Table::update_terms(int32_t row, double damping)
{
    if (!m_table || row < 0 || row >= std::min<int64_t>(m_rowCount, m_table->row_count()) ||
        static_cast<uint64_t>(row) >= m_sumRow->length)
        return;
    Table& t = *m_table;
    const auto r = static_cast<uint64_t>(row);
    // Cleared first, so that a row with too few entries ends with 0 and not with the term of an
    // earlier pass.
    m_sumRow->m_data[row] = 0.0;
    t.putDouble(r, m_colErrorSC, 0.0);
    const double count = t.getDouble(r, m_colCount);
    if (count > 0.5) {
        // With residuals less terms summing to 6, three entries and damping 0.5, the term is about
        // 6 x 0.5 / 3 = 1. The sums are left as they are, so a repeated call gives the same term
        // and does not damp it twice.
        const double term = t.getDouble(r, m_colErrSumSC) * damping / count;
        m_sumRow->m_data[row] = term;
        t.putDouble(r, m_colErrorSC, term);
    }
}

}  // namespace Tarnwick
