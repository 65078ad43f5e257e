/*
 * Runs the sorts of a merge in four stages: open the merge, collect its datasets, check whether
 * any of them lacks a gather kind, and sort batch by batch. The check only decides whether there
 * is work; once there is, every collected dataset gets a GeometrySort_Dataset. Each sort leaves
 * its outcome in its own slot, and the job's thread reads the slots after the join to build the
 * comments and the final Result.
 */
#include "data/Job/geometrysort.h"

#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/joboptions.h"

#include "data/ProgramLogic/geometrysort.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/geometrysort";
}

GeometrySort::GeometrySort() = default;
GeometrySort::~GeometrySort() = default;

void GeometrySort::run()
{
    record_whole().printContents("", true);
    setJobName("Generate shot/station sorts");
    setCurrent("Scanning files");

    std::string mergeName;
    // Only the merge and the data root are read.
    m_merge = sortjob_merge_open(*this, record(JobOptions::none()), "GeometrySort:", mergeName);
    if (!m_merge) return;

    std::vector<std::shared_ptr<Dataset_Base>> datasets;
    // Null connections are dropped, so positions in this list can differ from connection numbers,
    // while the count handed to the sorts still covers them all.
    for (int i = 0; i < m_merge->connection_count(); ++i)
        if (auto d = m_merge->connection(i)) datasets.push_back(d);
    // Must come before the scan below, so that gathers dropped here count as lacking.
    for (const auto& d : datasets)
        if (d->m_sortOrder == Hdr::Shot) d->clear_temporary();

    // The largest dataset that lacks a gather kind; none: nothing to do.
    int64_t maxTraces = 0;
    int maxIndex = -1;
    for (size_t i = 0; i < datasets.size(); ++i) {
        Dataset_Base& d = *datasets[i];
        if (d.has_shot_gathers() && d.has_station_gathers()) continue;
        const int64_t traces = d.trace_count();
        if (traces > maxTraces) {
            maxTraces = traces;
            maxIndex = static_cast<int>(i);
        }
    }
    if (maxIndex < 0)
        return result_nothing_to_do(datasets.empty() ? "GeometrySort: the merge \"" + mergeName + "\" has no datasets"
                                                     : "GeometrySort: every dataset of the merge \"" + mergeName +
                                                           "\" has its shot and station gathers");
    std::cout << "GeometrySort::run() " << " maxtraces " << maxTraces << " max_n " << maxIndex << std::endl;

    const unsigned batch = worker_thread_count(kBatch);
    const auto connections = static_cast<int32_t>(m_merge->connection_count());
    size_t failed = 0;
    // With 10 datasets and a batch of 4, start takes 0, 4 and 8 and the batches hold 4, 4 and 2
    // sorts.
    for (size_t start = 0; start < datasets.size(); start += batch) {
        // Sized once and never grown, because the threads hold references to its elements.
        std::vector<GeometrySort_Dataset> sorts(std::min<size_t>(batch, datasets.size() - start));
        std::vector<std::thread> threads;
        for (size_t k = 0; k < sorts.size(); ++k) {
            GeometrySort_Dataset& sort = sorts[k];
            sort.m_job = k == 0 ? this : nullptr;
            sort.m_dataset = datasets[start + k];
            sort.m_connectionCount = connections;
            try {
                threads.emplace_back([&sort] { sort.run(); });
            } catch (const std::system_error&) {
                VELMORA_REPORT("Cannot start a sort thread; sorting on this thread");
                // Runs in the same slot, so the outcome is collected like that of a thread.
                sort.run();
            }
        }
        // Every thread must end before m_ok and m_failure are read and before sorts is destroyed.
        for (auto& t : threads) t.join();
        for (const auto& sort : sorts) {
            failed += sort.m_ok ? 0 : 1;
            if (!sort.m_failure.empty()) comment_add("GeometrySort: " + sort.m_failure);
        }
    }
    if (failed > 0)
        comment_add("GeometrySort: " + std::to_string(failed) + " of " + std::to_string(datasets.size()) +
                    " datasets could not be sorted");
    info_set(JobInfo::Result, failed == 0 ? JobInfo::Success : JobInfo::Failed);
}

}  // namespace Tarnwick
