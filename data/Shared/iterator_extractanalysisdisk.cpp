/*
 * Builds a temporary disk table of picked traces for delay-time or tomography analysis from one
 * dataset joined with the merge geometry. Both extract methods set up an `Extraction`, loop over
 * its iterator, skip killed traces, thin and test the rest, and hand the kept ones to `add`. Rows
 * gather in a memory batch that is appended to the disk table when full; `finish` writes the
 * remainder and has to be called last. The job object carries the settings in and the table and
 * failure text out.
 */
#include "data/Shared/iterator_extractanalysisdisk.h"

#include "data/DelayTime/branch.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// The list order gives the column indexes in both tables. The int32 columns have to come first,
// and the values passed to `add` have to follow the same order.
struct Column {
    const char* name;
    int32_t type;
};

// A new temporary table in the job's scratch folder, the in-memory batch of
// the same columns, and the iterator over the dataset. The batch's cells are
// allocated once, for as many rows as one batch can take, and written in
// place; the row count follows at each flush.
struct Extraction {
    Extraction(AnalysisExtractionJob& job, const std::vector<Column>& columns)
    {
        auto table = std::make_shared<DiskTable>(job.m_scratchFolder, true);
        batch = std::make_shared<Table>(Hdr::Trace, 0);
        for (const Column& c : columns) {
            table->column_add(c.name, c.type);
            batch->column_add(c.name, c.type);
        }
        table->construction_check();
        job.m_table = table;
        // The extract loops divide by this value, so 0 or a negative setting becomes 1, which
        // keeps every row. The job keeps the corrected value.
        job.AnalysisDecimation = std::max<int64_t>(job.AnalysisDecimation, 1);
        // Without a dataset or geometry the iterator stays null, `next` answers false at once, and
        // the job still gets a table, with no rows.
        if (job.m_dataset && job.m_geometry) {
            iterator = Iterator_DiskTableWithMergeGeometry::create(job.m_geometry, job.m_dataset);
            // Both settings have to be in place before the first `next`, because `prep_window`
            // reads them when it loads a window.
            iterator->m_limitColumns = true;
            iterator->m_pickColumnName = job.m_pickColumnName;
        }
        // A batch is written once it holds more than kBatchRows rows, and
        // never holds more rows than the dataset has traces.
        const int64_t traces = iterator ? iterator->m_traceCount : 0;
        // The extra row is needed because `add` flushes only after row number kBatchRows + 1 has
        // been written. A dataset of 500 traces reserves 500 rows if that is less; one without
        // traces reserves 1.
        const auto rows = static_cast<uint64_t>(std::clamp<int64_t>(traces, 1, Iterator_ExtractAnalysisDisk::kBatchRows + 1));
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto col = static_cast<int32_t>(i);
            if (columns[i].type == DiskType::Int32) {
                ints.push_back(cells<int32_t>(col, rows));
            } else {
                floats.push_back(cells<float>(col, rows));
            }
        }
        // A single missing pointer switches the whole batch to the slower cell-by-cell path in
        // `add`, so the two ways of writing are never mixed.
        for (int32_t* p : ints) direct = direct && p;
        for (float* p : floats) direct = direct && p;
    }

    bool next() { return iterator && iterator->m_ready && iterator->next(); }

    // Row `rows` of the batch, the int32 cells in column order, then the
    // float ones; the batch goes to disk once it is full.
    template <size_t NI, size_t NF>
    void add(const AnalysisExtractionJob& job, const int32_t (&i)[NI], const float (&f)[NF])
    {
        const auto r = static_cast<uint64_t>(rows);
        // No bounds are checked on this path. It relies on the space reserved in the constructor
        // and on the flush below, which sets `rows` back to 0 before that space runs out.
        if (direct) {
            for (size_t k = 0; k < NI; ++k) ints[k][r] = i[k];
            for (size_t k = 0; k < NF; ++k) floats[k][r] = f[k];
        } else {
            batch->set_row_count(rows + 1);
            for (size_t k = 0; k < NI; ++k) batch->putInt32(r, static_cast<int32_t>(k), i[k]);
            // Float k sits behind the int32 columns: with the five of `extract_tomo`, the first
            // float goes to column 5.
            for (size_t k = 0; k < NF; ++k) batch->putFloat(r, static_cast<int32_t>(NI + k), f[k]);
        }
        ++rows;
        if (rows > Iterator_ExtractAnalysisDisk::kBatchRows) flushBatch(job);
    }
    void flushBatch(const AnalysisExtractionJob& job)
    {
        if (rows == 0) return;
        // The direct path writes cells without touching the batch's row count, so it has to be set
        // before the append.
        batch->set_row_count(rows);
        job.m_table->table_append(batch);
        batch->set_row_count(0);
        rows = 0;
    }
    void finish(AnalysisExtractionJob& job)
    {
        // The last, partly filled batch is written before the header is saved. After a stopped
        // walk the rows gathered so far are stored too, so the caller has to look at `m_failure`
        // to tell a partial table from a complete one.
        flushBatch(job);
        job.m_table->header_save();
        if (iterator) job.m_failure = iterator->failure();
    }

    // The cells of a batch column of type T, room for `n` rows; null when
    // the column stores another type or the memory cannot be had.
    template <typename T>
    T* cells(int32_t col, uint64_t n)
    {
        // The cast gives null when the column stores another type, and `reserve` comes before
        // `cells` so that the pointer refers to the full-size storage.
        auto* c = dynamic_cast<Column_Numeric<T>*>(batch->column_at(col).get());
        return c && c->reserve(n) ? c->cells() : nullptr;
    }

    std::shared_ptr<Table> batch;
    std::shared_ptr<Iterator_DiskTableWithMergeGeometry> iterator;
    // Int32 columns come before the float ones in both tables.
    std::vector<int32_t*> ints;
    std::vector<float*> floats;
    bool direct = true;
    int64_t rows = 0;
};

bool progressDue(int64_t i)
{
    // Due at each million up to ten million, then at each ten million: 3,000,000 and 20,000,000
    // are due, 11,000,000 is not.
    return i < 10000000 ? i % 1000000 == 0 : i % 10000000 == 0;
}

int32_t connectionId(const AnalysisExtractionJob& job)
{
    return job.m_dataset ? job.m_dataset->connection_id() : -9999;
}

}  // namespace

void Iterator_ExtractAnalysisDisk::extract_dt(AnalysisExtractionJob& job)
{
    Extraction x(job, {{Hdr::ShotRow, DiskType::Int32},
                       {Hdr::StationRow, DiskType::Int32},
                       {Hdr::Branch, DiskType::Int32},
                       {Hdr::Offset, DiskType::Float},
                       {Hdr::Azimuth, DiskType::Float},
                       {Hdr::Pick, DiskType::Float}});
    int64_t i = 0;
    int64_t killed = 0;
    while (x.next()) {
        const Iterator_DiskTableWithMergeGeometry& it = *x.iterator;
        ++i;
        if (progressDue(i))
            std::cout << "Iterator_ExtractAnalysisDisk::extract_dt() " << " total " << i << " iter->Row " << it.Row
                      << " Dataset->connection_id() " << connectionId(job) << std::endl;
        if (it.m_killed) {
            ++killed;
            continue;
        }
        // Thinning goes by disk row, not by the number of traces kept, so killed traces do not
        // shift the choice. A decimation of 10 considers rows 0, 10, 20 and so on.
        if (it.Row % job.AnalysisDecimation != 0) continue;
        const int32_t branch = job.m_branch ? job.m_branch->branch_find(it.m_midpointX, it.m_midpointY, it.Offset) : 0;
        // Written as a negated comparison so that a NaN pick is dropped too. A pick of exactly 5
        // or the missing value -9999 is dropped, as is a trace without a positive branch number,
        // which includes every trace when the job has no branch.
        if (!(it.Pick > 5.0f) || branch <= 0) continue;
        x.add(job, {it.m_shotRow, it.m_stationRow, branch},
              {static_cast<float>(it.Offset), static_cast<float>(it.m_azimuth), it.Pick});
    }
    std::cout << "Iterator_ExtractAnalysisDisk::extract_dt() " << " num_killed_traces " << killed << std::endl;
    x.finish(job);
}

void Iterator_ExtractAnalysisDisk::extract_tomo(AnalysisExtractionJob& job)
{
    Extraction x(job, {{Hdr::ConnectionID, DiskType::Int32},
                       {Hdr::TraceRowA, DiskType::Int32},
                       {Hdr::TraceRowB, DiskType::Int32},
                       {Hdr::ShotRow, DiskType::Int32},
                       {Hdr::StationRow, DiskType::Int32},
                       {Hdr::Offset, DiskType::Float},
                       {Hdr::Azimuth, DiskType::Float},
                       {Hdr::Pick, DiskType::Float}});
    // Traces nearer than a quarter of the maximum offset escape the thinning. With a maximum of
    // 4,000, all those below 1,000 are considered, and beyond that only every
    // `AnalysisDecimation`-th disk row.
    const double cutoff = 0.25 * job.m_maxOffset;
    std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " cutoff " << cutoff << " AnalysisDecimation "
              << job.AnalysisDecimation << " AnalysisMinOffset " << job.AnalysisMinOffset << std::endl;
    const int32_t id = connectionId(job);
    int64_t i = 0;
    int64_t valid = 0;
    int64_t killed = 0;
    while (x.next()) {
        const Iterator_DiskTableWithMergeGeometry& it = *x.iterator;
        ++i;
        if (it.m_killed) {
            ++killed;
            continue;
        }
        const bool taken = it.Row % job.AnalysisDecimation == 0 || it.Offset < cutoff;
        // The minimum offset belongs to the range, the maximum does not.
        const bool inRange = job.AnalysisMinOffset <= it.Offset && it.Offset < job.m_maxOffset;
        // The shifted pick is both tested and stored: a pick of 8 with a shift of 5 gives 13 and
        // passes the limit of 10.
        const float value = it.Pick + job.m_pickShift;
        if (progressDue(i))
            std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " counter " << i << " valid " << valid
                      << " iter->Row " << it.Row << " Dataset->connection_id() " << id << std::endl;
        if (!taken || !inRange || !(value > 10.0f)) continue;
        ++valid;
        // The disk row is split into quotient and remainder, so TraceRowA × kRowSplit + TraceRowB
        // gives it back from two int32 columns.
        x.add(job,
              {id, static_cast<int32_t>(it.Row / kRowSplit), static_cast<int32_t>(it.Row % kRowSplit), it.m_shotRow,
               it.m_stationRow},
              {static_cast<float>(it.Offset), static_cast<float>(it.m_azimuth), value});
    }
    std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " num_killed_traces " << killed << std::endl;
    x.finish(job);
}

}  // namespace Tarnwick
