#pragma once

// Helpers of the flow job tests: a merge built from the synthetic line with
// the real dataset and merge builders, and a stream item that records every
// gather it is given and picks every trace, so that a test sees what the
// flow hands its stream and whether the picks reach the merge.

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/ProgramLogic/synthetic_line_merge_testing.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// The synthetic line as a seismic dataset "<root>/Datasets/<name>" (with
// `sqlite` an SQLite one, `syntheticLineSqlitePath`) and a merge of the same
// name over it; false when a builder failed.
inline bool buildLineMerge(const std::string& root, const std::string& name, const SyntheticLine& line,
                           bool sqlite = false)
{
    testing::internal::CaptureStdout();
    const bool built = buildSyntheticLineMerge(root, name, line, 25.0, 25.0, sqlite);
    testing::internal::GetCapturedStdout();
    return built;
}

// The merge IDs of a merge table, in row order.
inline std::vector<int64_t> tableIDs(const Table& table)
{
    std::vector<int64_t> ids;
    const int32_t c = table.column_index(table.id_column_name(), -1);
    for (int64_t r = 0; c >= 0 && r < table.row_count(); ++r) ids.push_back(table.getInt64(uint64_t(r), c));
    return ids;
}

// The ("Trace", column) values of a merge's shot or station gather.
inline std::vector<double> gatherValues(Program_Merge& merge, int64_t id, const char* plane, const char* column)
{
    auto g = std::make_shared<Gather>();
    std::vector<std::string> names;
    merge.gather(g, id, plane, true, names, true);
    std::vector<double> values;
    for (int32_t i = 0; i < g->traceCount(); ++i) values.push_back(g->getHeader(i, "Trace", column));
    return values;
}

// What the recording items of one flow run were given, by all workers.
struct FlowLog {
    struct Seen {
        int32_t worker = 0;
        int32_t traces = 0;
        std::string plane;
        int64_t id = 0;
        // The item held no pending picks: they were handed on since the
        // previous gather (or none had been made).
        bool nothingPending = true;
        std::thread::id thread;
        // ("Trace", "Projection") of the first and last trace (DX/DY strips).
        double firstProjection = 0.0;
        double lastProjection = 0.0;
        // ("Trace", column) of the first trace, for the grouping tests.
        double firstValue = 0.0;
        bool hasProjectionLine = false;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    std::string valueColumn = "Counter";
    // Called with the number of gathers seen so far, after each (outside the
    // lock): a test's moment to change the world under the flow.
    std::function<void(size_t)> afterGather;

    std::vector<Seen> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

// Records each gather into the log, then sets ("Trace", column) of every
// trace to `value`, flagged PickModified, and in batch runs collects the
// picks as a picking item does. It reports the column as written.
class RecordingItem : public StreamItem {
public:
    RecordingItem(const std::shared_ptr<StreamSharedData>& shared, std::shared_ptr<FlowLog> log,
                  std::string column = "Pick_User", float value = 321.0f)
        : StreamItem(shared, std::make_shared<DataStore>(), "Test_Recording", "Picking", "Recording picker"),
          m_log(std::move(log)), m_column(std::move(column)), m_value(value)
    {
    }
    std::shared_ptr<StreamItem> clone() override
    {
        return std::make_shared<RecordingItem>(m_shared, m_log, m_column, m_value);
    }
    void parameterSummary(std::vector<std::string>&) override {}
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override
    {
        columns.push_back(m_column);
        descriptions.push_back(m_description);
    }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        FlowLog::Seen s;
        s.worker = m_shared ? m_shared->m_threadIndex : -1;
        s.thread = std::this_thread::get_id();
        s.nothingPending = !m_batchPicks || m_batchPicks->empty();
        s.hasProjectionLine = m_shared && m_shared->m_projectionLineValid;
        if (gather) {
            s.traces = gather->traceCount();
            s.plane = gather->m_options->value_get("Plane", "");
            s.id = gather->m_options->value_get_int64("ID", -9999);
            if (s.traces > 0 && gather->headerExists("Trace", "Projection")) {
                s.firstProjection = gather->getHeader(0, "Trace", "Projection");
                s.lastProjection = gather->getHeader(s.traces - 1, "Trace", "Projection");
            }
            if (s.traces > 0 && gather->headerExists("Trace", m_log->valueColumn))
                s.firstValue = gather->getHeader(0, "Trace", m_log->valueColumn);
            const int32_t slot = gather->headerIndexAdd("Trace", m_column, 6);
            for (int32_t i = 0; i < s.traces; ++i) {
                Trace& t = *gather->getTrace(i, false);
                t.setHeader(slot, m_value);
                t.setFlag(Hdr::PickModified, true);
            }
            m_picksWritten = true;
            if (m_batchRun) collectPicks(gather, m_column);
        }
        size_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->seen.push_back(s);
            seen = m_log->seen.size();
        }
        if (m_log->afterGather) m_log->afterGather(seen);
        return gather;
    }

private:
    std::shared_ptr<FlowLog> m_log;
    std::string m_column;
    float m_value;
};

// A flow whose stream gets a recording item after the items of its record.
template <class Flow>
class RecordedFlow : public Flow {
public:
    std::shared_ptr<FlowLog> m_log = std::make_shared<FlowLog>();
    std::string m_column = "Pick_User";
    float m_value = 321.0f;

protected:
    std::shared_ptr<StreamItemSequence> stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                    const std::shared_ptr<Buffer>& record) override
    {
        std::shared_ptr<StreamItemSequence> stream = Flow::stream_make(shared, record);
        stream->appendItem(std::make_shared<RecordingItem>(shared, m_log, m_column, m_value));
        return stream;
    }
};

// A stream record of the named items, each with an empty options record.
inline std::shared_ptr<Buffer> streamRecord(const std::vector<std::string>& classNames)
{
    auto buffer = std::make_shared<Buffer>(1000);
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> items;
    for (const auto& name : classNames) items.emplace_back(name, std::make_shared<DataStore>());
    StreamItemSequence::writeRecord(buffer, items);
    return buffer;
}

// The execution record of a shot flow over the merge of the data root with
// the items (class name, options), on two threads.
inline std::shared_ptr<DataStore> shotFlowRecord(
    const std::string& root, const std::string& merge,
    const std::vector<std::pair<std::string, std::shared_ptr<DataStore>>>& items)
{
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, items);
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "ExecuteFlow_Shot");
    record->value_set(Hdr::Merge_Name, merge);
    record->value_set(Hdr::VelmoraPath, root);
    record->value_set_int(Hdr::ThreadCount, 2);
    record->buffer_set(Hdr::Stream, stream);
    return record;
}

}  // namespace Tarnwick::Test
