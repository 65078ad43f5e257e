#pragma once

// A dataset kind of the tests' own over a real column-file disk table, until
// the binary dataset kinds exist: the trace table reads and writes that the
// trace-table iterators use, the rest of the interface empty. The benchmarks
// use it too.

#include "data/ProgramLogic/program_connection.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

class ColumnFileDataset : public EmptyDataset {
public:
    explicit ColumnFileDataset(std::shared_ptr<DiskArray_Table> traces, int32_t connectionId = 1000)
        : EmptyDataset(nullptr), m_traces(std::move(traces))
    {
        m_connection_id = connectionId;
        m_loaded = true;
    }

    // Connection tables from child-to-parent pairs.
    static std::shared_ptr<Program_Connection_Table> connection(const std::string& name,
                                                                const std::map<int32_t, int32_t>& childToParent)
    {
        auto c = std::make_shared<Program_Connection_Table>();
        c->m_name = name;
        c->m_childToParent = childToParent;
        for (const auto& [child, parent] : childToParent) c->m_parentToChild[parent] = child;
        return c;
    }

    std::string name() override { return "columnfile"; }
    std::string storage() override { return "Datasets"; }
    RootPath path() override { return m_traces ? m_traces->m_folder : RootPath(); }
    int64_t trace_count() override { return m_traces ? m_traces->m_totalRows : 0; }
    bool trace_column_exists(const std::string& name) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_traces && m_traces->column_exists(name);
    }
    std::vector<std::string> pick_column_names() override
    {
        return m_traces ? m_traces->column_names(true) : std::vector<std::string>{};
    }
    std::vector<std::string> trace_column_names() override
    {
        return m_traces ? m_traces->column_names(false) : std::vector<std::string>{};
    }
    bool trace_column_update(const std::shared_ptr<Table>& table, const std::string& column) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ++m_columnUpdates[column];
        return !m_traces || m_traces->picks_update_from_table(table, column, m_connection_id);
    }
    // Disk rows TraceTable_StartIndex .. TraceTable_EndIndex, killed ones
    // too, with the dataset's column selection, into a new "Trace" table.
    void traces_by_counter_range() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_traceTable = std::make_shared<Table>(Hdr::Trace, 0);
        if (!m_traces) return;
        m_traces->m_table_columns.clear();
        m_traces->m_table_all_columns = m_traceAllColumns || m_traceColumns.size() < 2;
        if (!m_traces->m_table_all_columns) m_traces->m_table_columns = m_traceColumns;
        m_traces->table_sequential(m_traceTable, TraceTable_StartIndex,
                                   TraceTable_EndIndex - TraceTable_StartIndex + 1, m_traceDecimation, true, true);
        m_traceTable->column_set_int32(Hdr::ConnectionID, m_connection_id);
        ++m_rangeReads;
    }
    bool trace_table_is_array() override { return true; }

    std::shared_ptr<DiskArray_Table> m_traces;
    // Write-backs by column name, and range reads, for the tests.
    std::map<std::string, int32_t> m_columnUpdates;
    int32_t m_rangeReads = 0;
};

}  // namespace Tarnwick::Test
