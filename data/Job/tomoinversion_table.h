#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Table;

// What one worker collects before adding it to a TomoInversion_Table: per
// entry the table row, the weight, the residual (or, for direct arrivals,
// the velocity) and the other side's term (0 for direct arrivals).
struct Residual_Batch {
    std::vector<int32_t> m_rows;
    std::vector<double> m_weights;
    std::vector<double> m_residuals;
    std::vector<double> m_terms;

    void add(int32_t row, double weight, double residual, double term)
    {
        m_rows.push_back(row);
        m_weights.push_back(weight);
        m_residuals.push_back(residual);
        m_terms.push_back(term);
    }
    size_t size() const { return m_rows.size(); }
    void clear()
    {
        m_rows.clear();
        m_weights.clear();
        m_residuals.clear();
        m_terms.clear();
    }
};

class TomoInversion_Table;

// One worker's sums of a pass by row, kept apart from the other workers':
// the pass adds each worker's sums into the table in the workers' order once
// all have ended (`TomoInversion_Table::add`), so that a result does not hang
// on which worker finished first (a sum of doubles depends on its order).
// Owned by one worker; takes no lock.
class TomoInversion_Sums {
public:
    explicit TomoInversion_Sums(const TomoInversion_Table& into);
    // As the table's forms of the same names: every entry added and the
    // batch emptied; entries whose row lies outside the table are skipped,
    // with one report for the batch.
    void add_residuals(Residual_Batch& batch);
    void add_direct_velocities(Residual_Batch& batch);

private:
    friend class TomoInversion_Table;
    int64_t m_rows = 0;
    bool m_velocities = false;
    std::vector<double> m_weight, m_count, m_error, m_sumSC, m_residual, m_velocitySum, m_velocityCount;
    int64_t m_added = 0;
    double m_sumAdded = 0.0;
    double m_sumTerms = 0.0;
};

// Per-row residual statistics of a tomography model's shot or station table:
// the sums of a pass in double columns of the table (AANS_ or VNS_ Weight,
// Count, Error, Error_SC, Residual, and ErrSumSC; the AANS kind also the
// direct-arrival sums), added in batches by the worker threads, and the
// surface-consistent term of each row (m_sumRow), the damped mean of its
// residuals less the other side's terms, updated between passes.
//
// add_residuals and add_direct_velocities take the mutex; reset and
// update_terms run while no worker does and take none. The table's row count
// must not change while the object lives.
class TomoInversion_Table {
public:
    TomoInversion_Table(const std::shared_ptr<Table>& table, bool aans);
    static std::shared_ptr<TomoInversion_Table> create(const std::shared_ptr<Table>& table, bool aans);

    // Start of a pass: counters 0, the sums of every row to their start
    // values; the terms stay.
    void reset();
    // Adds every entry and empties the batch. Entries whose row lies outside
    // the table or the terms are skipped, with one report for the batch.
    void add_residuals(Residual_Batch& batch);
    // AANS only: adds velocity and weight sums and empties the batch; without
    // the columns the batch is left as it is.
    void add_direct_velocities(Residual_Batch& batch);
    // Adds one worker's sums of the pass (made for this table).
    void add(const TomoInversion_Sums& sums);
    // The rows the sums are kept for.
    int64_t rows() const;
    // End of a pass: the row's term, ErrSumSC x damping / Count when Count
    // is above 0.5, else 0.
    void update_terms(int32_t row, double damping);

    static constexpr int32_t kNoColumn = -9999;

    std::recursive_mutex m_mutex;
    bool m_aans = true;
    std::shared_ptr<Table> m_table;
    int32_t m_colWeight = kNoColumn;
    int32_t m_colCount = kNoColumn;
    int32_t m_colError = kNoColumn;
    int32_t m_colErrorSC = kNoColumn;
    int32_t m_colResidual = kNoColumn;
    int32_t m_colErrSumSC = kNoColumn;
    int32_t m_colDirectVelocity = kNoColumn;
    int32_t m_colDirectVelocitySum = kNoColumn;
    int32_t m_colDirectVelocityCount = kNoColumn;
    std::shared_ptr<Array_Double_1D> m_sumRow;
    int64_t m_rowCount = 0;
    int64_t m_numAdded = 0;
    double m_sumAdded = 0.01;
    double m_sumSC = 0.0;
};

}  // namespace Tarnwick
