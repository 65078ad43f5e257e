/*
 * Updates the picks of many bins in parallel. run builds one feeder, copies itself once per worker
 * and joins the threads; the copies hold the same feeder pointer, so bins are shared out by demand
 * rather than by fixed ranges. For each bin a worker fetches the gather, passes over those with
 * too few traces or too small a largest offset, and hands the rest to a fresh Pick_AutoUpdate that
 * is given the shared output collection. The feeder must exist before the copies are made, and the
 * counts are summed only after the last worker has ended.
 */
#include "data/Velocity/pick_autoupdate_batch.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Velocity/pick_autoupdate.h"
#include "data/Velocity/velocity_ic.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/pick_autoupdate_batch";

}  // namespace

Pick_AutoUpdate_Batch_IndexFeeder::Pick_AutoUpdate_Batch_IndexFeeder(const std::shared_ptr<Grid3D>& grid,
                                                                     int32_t decimation)
    : m_grid(grid), m_decimation(std::max(decimation, 1))
{
    // A missing or empty grid leaves the list empty, so the first call of next returns false and
    // the workers end at once.
    if (!grid || grid->inlineCount() <= 0 || grid->crosslineCount() <= 0) return;
    // The 64-bit counters can step past a maximum of INT32_MAX and so end the loop. The test is on
    // the bin numbers themselves, not on their distance from the grid's first bin: inlines 1 to 10
    // with decimation 4 give 4 and 8.
    for (int64_t i = grid->minInline(); i <= grid->maxInline(); ++i)
        for (int64_t j = grid->minCrossline(); j <= grid->maxCrossline(); ++j)
            if (i % m_decimation == 0 && j % m_decimation == 0)
                m_bins.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(j));
}

bool Pick_AutoUpdate_Batch_IndexFeeder::next(std::pair<int32_t, int32_t>& bin, int64_t& index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // m_last stops at size(), so late calls from other workers keep getting false. Three bins give
    // index 0, 1 and 2, then 3 with false from there on.
    if (m_last < size()) ++m_last;
    index = m_last;
    if (m_last >= size()) return false;
    bin = m_bins[static_cast<size_t>(m_last)];
    return true;
}

Pick_AutoUpdate_Batch::Pick_AutoUpdate_Batch() = default;

void Pick_AutoUpdate_Batch::run()
{
    const int32_t hardware = static_cast<int32_t>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, which the lower bounds absorb. With 16 hardware threads
    // and no counts set, this gives 14 workers, and 16 / 14 leaves one correction thread each;
    // four workers would get four each.
    const int32_t W = std::max(1, m_workerCount > 0 ? m_workerCount : std::max(2, hardware - 2));
    const unsigned correctors =
        m_correctorWorkers > 0 ? m_correctorWorkers : static_cast<unsigned>(std::max(1, hardware / W));
    m_feeder = std::make_shared<Pick_AutoUpdate_Batch_IndexFeeder>(m_grid, m_decimation);

    std::vector<std::shared_ptr<Pick_AutoUpdate_Batch>> workers;
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Pick_AutoUpdate_Batch>> notStarted;
    for (int32_t w = 0; w < W; ++w) {
        auto worker = std::make_shared<Pick_AutoUpdate_Batch>(*this);
        worker->ThreadIndex = w;
        worker->ThreadCount = W;
        worker->m_correctorWorkers = correctors;
        // The copy brings along this object's totals, which would be added a second time in the
        // sum at the end of run.
        worker->m_totalGathers = worker->m_totalTraces = 0;
        worker->m_input = m_input ? m_input->clone() : std::make_shared<VIC_PickCollection>();
        workers.push_back(worker);
        try {
            threads.emplace_back(&Pick_AutoUpdate_Batch::runthread, worker.get());
        } catch (const std::system_error& e) {
            if (notStarted.empty())
                VELMORA_REPORT(std::string("Pick_AutoUpdate_Batch: worker not started: ") + e.what());
            notStarted.push_back(worker);
        }
        if (w + 1 < W) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The threads use bare pointers to objects owned by the workers vector, so they must end
    // before it is destroyed and before their totals are read.
    for (auto& t : threads) t.join();
    // The share of a worker that could not start is taken here, from the
    // same feeder.
    for (const auto& worker : notStarted) worker->runthread();
    for (const auto& worker : workers) {
        m_totalGathers += worker->m_totalGathers;
        m_totalTraces += worker->m_totalTraces;
    }
}

void Pick_AutoUpdate_Batch::runthread()
{
    if (!m_feeder) return;
    for (;;) {
        std::pair<int32_t, int32_t> bin;
        int64_t index = 0;
        if (!m_feeder->next(bin, index)) {
            // One write per line: the workers end together, and pieces of
            // their lines would otherwise interleave.
            std::ostringstream line;
            line << "Pick_AutoUpdate_Batch::runthread() ThreadIndex = " << ThreadIndex
                 << " ThreadCount = " << ThreadCount << " total_gathers = " << m_totalGathers
                 << " total_traces = " << m_totalTraces << '\n';
            std::cout << line.str() << std::flush;
            return;
        }
        if (ThreadIndex == 0)
            std::cout << "Pick_AutoUpdate_Batch::runthread() progress % = "
                      << std::max<int64_t>(index, 0) * 100.0 / (m_feeder->size() + 1e-6) << std::endl;
        // Without a CMP source the bins are still drawn until the feeder is empty, and the worker
        // ends with zero totals.
        if (!m_cmps) continue;
        const auto all = m_cmps->gather(bin.first, bin.second, m_superGatherSize, m_superGatherSize);
        if (!all) continue;
        const auto kept = all->subset("Trace", "Offset", 0.0, m_maxOffset, true);
        if (!kept) continue;
        const double largest = kept->traceCount() > 0 ? kept->headerMaximum("Trace", "Offset", 0.0) : 0.0;
        // The negated comparison also drops a NaN maximum. With the default limit of 0, a gather
        // holding only zero offsets is dropped too.
        if (kept->traceCount() < m_minFold || !(largest > m_minRequiredOffset)) continue;
        ++m_totalGathers;
        m_totalTraces += kept->traceCount();

        Pick_AutoUpdate update;
        update.m_correctorWorkers = m_correctorWorkers;
        update.m_stretchMute = m_stretchMute;
        update.m_velocityIncrement = m_velocityIncrement;
        update.m_etaIncrement = m_etaIncrement;
        update.m_positive_eta = m_positive_eta;
        update.m_passes = m_passes;
        update.m_crossCorrWindow = m_crossCorrWindow;
        update.m_pickInterval = m_pickInterval;
        update.m_etaWindowFirst = m_etaWindowFirst;
        update.m_etaWindowLast = m_etaWindowLast;
        update.m_velocityWindowFirst = m_velocityWindowFirst;
        update.m_velocityWindowLast = m_velocityWindowLast;
        update.m_output = m_output;
        update.m_input = m_input;
        if (m_useMaxOffsetFunction && m_input)
            update.m_offsetLimit =
                m_input->averaged_function("MaxOffset", bin.first, bin.second, m_time0, m_digi, m_count);
        // Sizes 0 and 1 take the cross-correlation path, which also fills the "CrossCorr" list;
        // from 2 up stack power is used.
        if (m_superGatherSize > 1)
            update.update_picks(bin.first, bin.second, m_time0, m_digi, m_count, kept);
        else
            update.update_picks_crosscorr(bin.first, bin.second, m_time0, m_digi, m_count, kept);
    }
}

}  // namespace Tarnwick
