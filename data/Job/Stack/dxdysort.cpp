/*
 * Builds one offset-limited, binned trace sort for each dataset of a merge and hands it to that
 * dataset. One class plays two roles: the job object opens the merge and splits its datasets into
 * batches, and for each dataset it creates a further object of the same class whose run_thread()
 * does the work. Workers share the merge and report back through m_parent, adding to its failure
 * and refused-gather counters. The job reads those counters only after the batches have run, and
 * they decide its final result.
 */
#include "data/Job/Stack/dxdysort.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/dxdysort";
// A working header: 1 on the traces whose shot and station the connection
// tables know.
constexpr const char* kKnown = "DxDySort_KnownIDs";

// Trace headers give IDs as int64 while the connection tables are asked with int32. Without this
// test a cast could turn a foreign ID into a valid one: 4294967297 would become 1.
bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Leaves the traces whose shot and station IDs (connection IDs) both
// connection tables map; the number of traces dropped.
int64_t keep_known_ids(const std::shared_ptr<Gather>& g, const Program_Connection_Table& shots,
                       const Program_Connection_Table& stations)
{
    const int32_t n = g->traceCount();
    if (n == 0) return 0;
    // With either ID header missing no trace can be looked up, so the whole gather is emptied and
    // all its traces count as unknown.
    if (!g->headerExists(Hdr::Trace, Hdr::ShotID) || !g->headerExists(Hdr::Trace, Hdr::StationID)) {
        g->clearTraces();
        return n;
    }
    const int32_t s = g->headerIndex(Hdr::Trace, Hdr::ShotID);
    const int32_t r = g->headerIndex(Hdr::Trace, Hdr::StationID);
    // The verdict is first written to a header on each trace and the filter runs once after the
    // loop, so the indices 0 .. n-1 stay valid while the traces are visited.
    const int32_t k = g->headerIndexAdd(Hdr::Trace, kKnown, 1);
    int64_t unknown = 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = g->getTrace(i, false);
        const int64_t shot = t->getHeaderInt64(s);
        const int64_t station = t->getHeaderInt64(r);
        const bool known = fitsInt32(shot) && fitsInt32(station) && shots.childExists(static_cast<int32_t>(shot)) &&
                           stations.childExists(static_cast<int32_t>(station));
        t->setHeaderInt(k, known ? 1 : 0);
        if (!known) ++unknown;
    }
    // The flag is 0 or 1, so a window of 0.5 to 1.5 keeps exactly the ones. A gather without
    // unknown traces skips the filter.
    if (unknown > 0) g->keepHeaderRange(Hdr::Trace, kKnown, 0.5, 1.5);
    return unknown;
}

}  // namespace

const JobOptions& DxDySort::declaredOptions()
{
    static const JobOptions options{
        JobOption::number("lemaxOff", 20000.0, kSortMaxOffsetMin, kSortMaxOffsetMax),
        JobOption::number("leBinSize", 100.0, kSortBinSizeMin, kSortBinSizeMax),
    };
    return options;
}

DxDySort::DxDySort() = default;
DxDySort::~DxDySort() = default;

void DxDySort::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    setJobName("Generate DX/DY sorts");
    setCurrent("Scanning files");
    std::string mergeName;
    m_merge = sortjob_merge_open(*this, o, "DxDySort::run()", mergeName);
    if (!m_merge) return;
    run_merge();
    // The windows of the merge look again in any case.
    IPC_Sender::instance()->send_dxdyCreated(mergeName);
    // Checked after run_merge(), whose batch loop does nothing for zero connections.
    if (m_merge->connection_count() == 0)
        return result_nothing_to_do("DxDySort::run() the merge \"" + mergeName + "\" has no datasets");
    // One failed dataset is enough to fail the job, although the sorts of the other datasets have
    // been handed over by then.
    if (m_failedSorts > 0)
        return result_failed("DxDySort::run() " + std::to_string(m_failedSorts.load()) +
                             " datasets could not be sorted");
    result_success();
}

// Fixes the settings once and copies them into each worker, so all datasets get a sort of the same
// name, offset limit and bin size.
void DxDySort::run_merge()
{
    const JobRecord o = record(declaredOptions());
    m_maxOffset = sortjob_rounded(o.number("lemaxOff"));
    m_binSize = sortjob_rounded(o.number("leBinSize"));
    // The name is made from the rounded values: an offset of 20000 and a bin size of 100 give
    // "Offset_20000_BinSize_100". Other settings therefore give another sort name.
    m_sortName = format_c("Offset_%d_BinSize_%d", m_maxOffset, m_binSize);
    std::cout << "DxDySort::run_merge() start " << " MaxOff " << m_maxOffset << " BinSize " << m_binSize
              << std::endl;
    // Loaded here, before the workers share them.
    m_merge->shot_table();
    m_merge->station_table();

    const int connections = m_merge->connection_count();
    // Datasets are taken kBatch at a time, which bounds the number of workers alive together. Were
    // kBatch 4, ten datasets would run as batches starting at 0, 4 and 8, the last with two
    // workers.
    for (int first = 0; first < connections; first += static_cast<int>(kBatch)) {
        std::vector<std::unique_ptr<DxDySort>> workers;
        for (int c = first; c < connections && c < first + static_cast<int>(kBatch); ++c) {
            auto w = std::make_unique<DxDySort>();
            w->m_finishOnDestroy = false;
            w->m_connection = m_merge->connection(c);
            w->m_tempFolder = VelmoraAppData::instance().scratch_path_create();
            // The index restarts at 0 in every batch, so each batch has one worker that reports
            // progress.
            w->m_jobIndex = c - first;
            w->m_parent = this;
            w->m_maxOffset = m_maxOffset;
            w->m_binSize = m_binSize;
            w->m_sortName = m_sortName;
            w->m_merge = m_merge;
            workers.push_back(std::move(w));
        }
        std::vector<std::function<void()>> bodies;
        // The bodies hold plain pointers, and ownership stays in the workers vector. It must not
        // be cleared or resized until the run is over.
        for (const auto& w : workers) bodies.emplace_back([worker = w.get()] { worker->run_thread(); });
        flow_workers_run(bodies, kStartPauseMs);
        workers.clear();
    }
    if (m_refusedGathers > 0)
        VELMORA_REPORT("DxDySort::run_merge() " + std::to_string(m_refusedGathers.load()) +
                       " gathers of another sample count or interval than their dataset's first left out");
}

// Sorts one dataset: makes the scratch folder, reads the gathers in the dataset's own order,
// filters them, adds them to the sort, flushes it and hands it over. Each early return first adds
// one to the parent's failure count.
void DxDySort::run_thread()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::cout << "DxDySort::run_thread() " << " temp " << m_tempFolder.text() << " name " << m_sortName << std::endl;
    // A dataset that gets no sort is counted, so that the job does not say
    // it sorted what it did not.
    const RootPath& temp = m_tempFolder;
    if (!temp.valid() || !fs.dir_create(temp)) {
        std::cout << "DxDySort::run_thread() no scratch folder: "
                  << (!temp.valid() ? std::string("none could be made") : fs.failure_reason(temp)) << std::endl;
        if (m_parent) ++m_parent->m_failedSorts;
        return;
    }
    // The parent folder is kept as the boundary passed to each removal of the worker's own folder
    // below.
    const RootPath scratch = temp.parent();
    if (m_jobIndex == 0 && m_parent) {
        m_parent->setJobName("Generate DX/DY sorts");
        m_parent->setCurrent("Scanning files");
    }
    m_dxdySort =
        std::make_shared<DeltaX_DeltaY_Sort_Manager>(m_sortName, m_tempFolder, m_binSize, m_maxOffset, true);

    std::vector<int32_t> ids;
    std::string tableName;
    Dataset_Base* d = m_connection.get();
    if (d && d->m_loaded && d->ShotConn && d->StationConn) {
        // Gathers are read by the key the dataset is sorted on, with the IDs from the matching
        // connection table. Any other order leaves ids empty and ends in the failure branch below.
        if (d->m_sortOrder == Hdr::Station) {
            tableName = Hdr::Station;
            ids = d->StationConn->ids();
        } else if (d->m_sortOrder == Hdr::Shot) {
            tableName = Hdr::Shot;
            ids = d->ShotConn->ids();
        }
    }
    std::cout << "DxDySort::run_thread() " << " table " << tableName << " ids " << ids.size() << std::endl;
    if (ids.empty()) {
        std::cout << "DxDySort::run_thread() dataset " << (d ? d->name() : std::string())
                  << " was not opened or has no shot or station order: not sorted" << std::endl;
        if (m_parent) ++m_parent->m_failedSorts;
        fs.dir_remove_within(scratch, temp);
        return;
    }

    // From here d and both its connection tables are known to be set, since ids could only be
    // filled inside the check above.
    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    // One checker per worker, so the sample count and interval are compared within a dataset and
    // not across the merge.
    SortSampleCheck samples;
    int64_t read = 0, kept = 0, unknown = 0;
    for (size_t l = 0; l < ids.size(); ++l) {
        const std::shared_ptr<Gather> g = d->gather(ids[l], false, tableName);
        if (!g) continue;
        // Counted before any filter, whereas kept is counted after all of them. The difference
        // covers unknown IDs, offsets out of range and refused gathers.
        read += g->traceCount();
        // The order of these steps matters. The lookup needs the connection's own IDs, so it comes
        // before the conversion to parent IDs. The merge tables are then applied to the converted
        // gather, and the offset is computed after that, just before the filter that reads it.
        unknown += keep_known_ids(g, *d->ShotConn, *d->StationConn);
        d->ShotConn->convertGatherIDs_ChildToParent(g);
        d->StationConn->convertGatherIDs_ChildToParent(g);
        if (shots) shots->updateGather(g, true, false, false);
        if (stations) stations->updateGather(g, true, false, false);
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        g->keepHeaderRange(Hdr::Trace, Hdr::Offset, 0.0, static_cast<double>(m_maxOffset));
        if (samples.accept(*g)) {
            kept += g->traceCount();
            m_dxdySort->addGather(g);
        }
        // Only the first worker of a batch reports, every tenth gather: at l = 20 of 200 it sets
        // 10 percent. The figure follows that one dataset, so it starts again with the next batch.
        if (m_jobIndex == 0 && l % 10 == 0) {
            std::cout << "DxDySort::run_thread() " << " l " << l << " traces read " << read << " kept " << kept
                      << std::endl;
            if (m_parent) m_parent->setPercent(static_cast<double>(l) * 100.0 / static_cast<double>(ids.size()));
        }
    }
    if (unknown > 0)
        VELMORA_REPORT("DxDySort::run_thread() " + std::to_string(unknown) + " traces of dataset " +
                       (d ? d->name() : std::string()) + " name a shot or station the merge does not know");
    if (m_parent) m_parent->m_refusedGathers += samples.m_refused;
    std::cout << "DxDySort::run_thread() " << " total read " << read << " kept " << kept << " job index "
              << m_jobIndex << std::endl;
    // Every column is flushed before failed() is asked, so that a write error at this late point
    // still marks the sort as failed.
    for (auto& [x, column] : m_dxdySort->m_columns)
        if (column && !column->flush(0)) m_dxdySort->m_failed = true;
    std::cout << "DxDySort::run_thread() flushed.... " << m_sortName << std::endl;
    // A failed sort is still handed over: the dataset says that it keeps
    // its old one. Either way the sort is counted once.
    const bool built = !m_dxdySort->failed();
    const bool stored = d->dxdy_create(m_dxdySort, m_sortName);
    if ((!built || !stored) && m_parent) ++m_parent->m_failedSorts;
    // The scratch folder is removed only after the handover, because the sort was built on it.
    fs.dir_remove_within(scratch, temp);
}

}  // namespace Tarnwick
