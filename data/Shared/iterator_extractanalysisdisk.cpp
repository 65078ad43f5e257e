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

struct Column {
    const char* name;
    int32_t type;
};

// A new temporary table in the job's scratch folder, the in-memory batch of
// the same columns, and the iterator over the dataset.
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
        job.AnalysisDecimation = std::max<int64_t>(job.AnalysisDecimation, 1);
        if (job.m_dataset && job.m_geometry) {
            iterator = Iterator_DiskTableWithMergeGeometry::create(job.m_geometry, job.m_dataset);
            iterator->m_limitColumns = true;
            iterator->m_pickColumnName = job.m_pickColumnName;
        }
    }

    bool next() { return iterator && iterator->m_ready && iterator->next(); }

    // The batch goes to disk once it is full.
    void rowAdded(const AnalysisExtractionJob& job)
    {
        if (batch->row_count() > Iterator_ExtractAnalysisDisk::kBatchRows) flushBatch(job);
    }
    void flushBatch(const AnalysisExtractionJob& job)
    {
        if (batch->row_count() == 0) return;
        job.m_table->table_append(batch);
        batch->set_row_count(0);
    }
    void finish(const AnalysisExtractionJob& job)
    {
        flushBatch(job);
        job.m_table->header_save();
    }

    std::shared_ptr<Table> batch;
    std::shared_ptr<Iterator_DiskTableWithMergeGeometry> iterator;
};

bool progressDue(int64_t i)
{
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
    Table& batch = *x.batch;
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
        if (it.Row % job.AnalysisDecimation != 0) continue;
        const int32_t branch = job.m_branch ? job.m_branch->branch_find(it.m_midpointX, it.m_midpointY, it.Offset) : 0;
        if (!(it.Pick > 5.0f) || branch <= 0) continue;
        const int64_t r = batch.addRow();
        batch.putInt32(r, 0, it.m_shotRow);
        batch.putInt32(r, 1, it.m_stationRow);
        batch.putInt32(r, 2, branch);
        batch.putFloat(r, 3, static_cast<float>(it.Offset));
        batch.putFloat(r, 4, static_cast<float>(it.m_azimuth));
        batch.putFloat(r, 5, it.Pick);
        x.rowAdded(job);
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
    const double cutoff = 0.25 * job.m_maxOffset;
    std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " cutoff " << cutoff << " AnalysisDecimation "
              << job.AnalysisDecimation << " AnalysisMinOffset " << job.AnalysisMinOffset << std::endl;
    Table& batch = *x.batch;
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
        const bool inRange = job.AnalysisMinOffset <= it.Offset && it.Offset < job.m_maxOffset;
        const float value = it.Pick + job.m_pickShift;
        if (progressDue(i))
            std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " counter " << i << " valid " << valid
                      << " iter->Row " << it.Row << " Dataset->connection_id() " << id << std::endl;
        if (!taken || !inRange || !(value > 10.0f)) continue;
        ++valid;
        const int64_t r = batch.addRow();
        batch.putInt32(r, 0, id);
        batch.putInt32(r, 1, static_cast<int32_t>(it.Row / kRowSplit));
        batch.putInt32(r, 2, static_cast<int32_t>(it.Row % kRowSplit));
        batch.putInt32(r, 3, it.m_shotRow);
        batch.putInt32(r, 4, it.m_stationRow);
        batch.putFloat(r, 5, static_cast<float>(it.Offset));
        batch.putFloat(r, 6, static_cast<float>(it.m_azimuth));
        batch.putFloat(r, 7, value);
        x.rowAdded(job);
    }
    std::cout << "Iterator_ExtractAnalysisDisk::extract_tomo() " << " num_killed_traces " << killed << std::endl;
    x.finish(job);
}

}  // namespace Tarnwick
