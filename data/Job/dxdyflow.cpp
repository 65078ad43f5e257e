/*
 * Runs a processing stream over strips cut from the gathers of a DX/DY sort, on several threads,
 * and stores the picks in one write or not at all. run checks the options and the merge, copies
 * its findings into worker objects of the same class, runs their work loops and then adds up their
 * counters. Gathers are read through m_merge and picks collected in m_pickMerge, both shared by
 * the workers, while each worker has a stream of its own. Collecting must begin before the first
 * worker starts and end in a commit or a drop after the last one is done.
 */
#include "data/Job/dxdyflow.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"

#include <functional>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
// The declaration and the reads in run both use these keys, so an option cannot be declared under
// one spelling and read under another.
constexpr const char* kRadius = "m_leGuideLineRadius";
constexpr const char* kWorkers = "m_le_batch_num_threads";
}  // namespace

const JobOptions& DxDyFlow::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part(Hdr::Stream),
        // The DX/DY sort worked on.
        JobOption::name(Hdr::DX_DY_Name, true),
        JobOption::number(kRadius, 400.0, 25.0, 2000.0),
        JobOption::count(kWorkers, 4, 1, kMaxWorkers),
        // The guide line drawn in the window: the job lays its own guide
        // lines across the extent of the shots.
        JobOption::ignored("Line"),
        // Whether the window's stream runs on the GPU, for its note; the
        // stream itself says so.
        JobOption::ignored("use_gpu"),
    };
    return options;
}

DxDyFlow::DxDyFlow() = default;
DxDyFlow::~DxDyFlow() = default;

std::shared_ptr<Program_Merge> DxDyFlow::merge_open(const std::string& name, const std::string& root)
{
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
}

std::shared_ptr<StreamItemSequence> DxDyFlow::stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                          const std::shared_ptr<Buffer>& record)
{
    return flow_stream_build(shared, record);
}

// The checks that can refuse the job come before picks_gather_begin, so their early returns have
// no collected picks to drop.
void DxDyFlow::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("DXDY batch picker");
    setCurrent("Loop over gathers");
    if (o.merge().empty() || o.root().empty())
        return result_failed("DxDyFlow::run() \"Merge_Name\" or \"VelmoraPath\" missing; nothing processed");
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    info_set(JobInfo::Merge_Name, mergeName);
    m_sortName = o.text(Hdr::DX_DY_Name);
    m_radius = o.number(kRadius);
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed("DxDyFlow::run() " + reason);
    setPercent(0.0);
    std::cout << "DxDyFlow::run() " << " projectName " << mergeName << " dx_dy_name " << m_sortName
              << " line_radius " << m_radius << std::endl;

    m_merge = merge_open(mergeName, root);
    m_pickMerge = merge_open(mergeName, root);
    if (!m_merge || !m_merge->valid() || !m_pickMerge || !m_pickMerge->valid())
        return result_failed("DxDyFlow::run() the merge could not be opened");
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed("DxDyFlow::run() " + reason);
    m_fold = m_merge->dxdy_get(m_sortName);
    if (!m_fold) return result_failed("DxDyFlow::run() the merge has no DX/DY sort \"" + m_sortName + "\"");
    m_binSize = m_fold->m_binSize;
    m_firstX = m_fold->m_minIndexX;
    m_lastX = m_fold->m_maxIndexX;
    m_firstY = m_fold->m_minIndexY;
    m_lastY = m_fold->m_maxIndexY;

    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    // Without a shot table empty ranges stand in, since the pointers are dereferenced below for
    // every worker.
    m_eastingRange = shots ? shots->column_range(Hdr::Easting, false) : std::make_shared<Bounds>();
    m_northingRange = shots ? shots->column_range(Hdr::Northing, false) : std::make_shared<Bounds>();
    // Lines follow the longer side of the survey, so fewer of them cover it: spans of 8000 north
    // and 3000 east give north-south lines. Equal spans or an invalid range give false.
    m_northSouth = m_northingRange->valid && m_eastingRange->valid &&
                   m_northingRange->max - m_northingRange->min > m_eastingRange->max - m_eastingRange->min;

    m_workerCount = o.count(kWorkers);
    // The stream's steps, each with a declaration of its own.
    const std::shared_ptr<Buffer> steps = record(declaredOptions()).part(Hdr::Stream);
    std::vector<std::unique_ptr<DxDyFlow>> workers;
    for (int32_t t = 0; t < m_workerCount; ++t) {
        auto w = std::make_unique<DxDyFlow>();
        w->m_finishOnDestroy = false;
        w->record_replace(record_whole().clone());
        w->m_workerIndex = t;
        w->m_workerCount = m_workerCount;
        w->m_fold = m_fold;
        w->m_firstX = m_firstX;
        w->m_lastX = m_lastX;
        w->m_firstY = m_firstY;
        w->m_lastY = m_lastY;
        w->m_binSize = m_binSize;
        w->m_sortName = m_sortName;
        w->m_radius = m_radius;
        w->m_merge = m_merge;
        w->m_pickMerge = m_pickMerge;
        w->m_eastingRange = std::make_shared<Bounds>(*m_eastingRange);
        w->m_northingRange = std::make_shared<Bounds>(*m_northingRange);
        w->m_northSouth = m_northSouth;
        // Has to be separate per worker: work puts the current guide line in here before each
        // strip, and workers sharing it would overwrite each other's line.
        w->m_shared = std::make_shared<StreamSharedData>();
        w->m_shared->m_merge = m_merge;
        w->m_shared->m_threadIndex = t;
        w->m_stream = stream_make(w->m_shared, steps);
        if (!w->m_stream || !flow_stream_usable(*w->m_stream, reason))
            return result_failed("DxDyFlow::run() " + reason);
        if (t == 0) w->m_parent = this;
        workers.push_back(std::move(w));
    }

    // Every worker's picks land together at the end: a flow stopped part way
    // has changed no pick.
    m_pickMerge->picks_gather_begin();
    std::vector<std::function<void()>> bodies;
    // The bodies hold raw pointers, so workers must keep its elements until flow_workers_run has
    // returned.
    for (const auto& w : workers) bodies.emplace_back([worker = w.get()] { worker->work(); });
    flow_workers_run(bodies, 0);
    std::string failure;
    std::vector<StreamStepCount> counts;
    // The threads have ended, so the counters are read without a lock. If several workers failed,
    // the text of the lowest-numbered one is reported.
    for (const auto& w : workers) {
        stream_step_counts_add(counts, w->m_stream->stepCounts());
        m_validGathers += w->m_validGathers;
        m_totalTraces += w->m_totalTraces;
        m_stripsProcessed += w->m_stripsProcessed;
        if (failure.empty()) failure = w->m_picksFailure;
    }
    workers.clear();
    std::cout << "DxDyFlow::run() " << " num_valid_gathers " << m_validGathers << " total_traces " << m_totalTraces
              << " strips " << m_stripsProcessed << std::endl;
    // One worker's failure discards the picks of all of them, so the merge does not end up with
    // picks from only some columns.
    if (!failure.empty()) {
        m_pickMerge->picks_gather_drop();
        return result_failed("DxDyFlow::run() " + failure + "; none of the flow's picks is stored");
    }
    // The commit comes before the test for an empty run, so collecting is closed on that path as
    // well.
    if (!m_pickMerge->picks_gather_commit({}))
        return result_failed("DxDyFlow::run() " + m_pickMerge->picks_failure_text());
    // No strip of two traces or more: the stream picked nothing. Shots
    // along one line (a 2-D survey) leave no width across the guide lines,
    // so none is laid.
    if (m_stripsProcessed == 0) {
        // This is the side along which work spaces the lines. At 0 its loop condition fails at
        // once and no line is made; the negated test also catches NaN.
        const double across = m_northSouth ? m_eastingRange->max - m_eastingRange->min
                                           : m_northingRange->max - m_northingRange->min;
        const bool noLines = !m_eastingRange->valid || !m_northingRange->valid || !(across > 0.0);
        return result_nothing_to_do(
            "DxDyFlow::run() " +
            (noLines ? std::string("the shots span no distance across the guide lines (a 2-D line), so no guide "
                                   "line was laid; no gather was processed")
                     : "no strip along the guide lines held more than one trace (" + std::to_string(m_validGathers) +
                           " gathers of " + std::to_string(m_totalTraces) + " traces); no gather was processed"));
    }
    flow_result_from_counts(*this, counts, "DxDyFlow::run() ");
}

void DxDyFlow::work()
{
    const int32_t t = m_workerIndex;
    if (t == 0 && m_parent) m_parent->setJobName("Offset plane scan");
    m_stream->setBatchRun(true);

    // The guide lines, one radius apart across the survey.
    std::vector<std::shared_ptr<Line>> lines;
    const Bounds& e = *m_eastingRange;
    const Bounds& n = *m_northingRange;
    if (e.valid && n.valid) {
        if (m_northSouth) {
            // The far edge is left out: an extent from 0 to 1000 with a radius of 400 gives lines
            // at 0, 400 and 800. The option's lower limit of 25 keeps the step above 0, without
            // which the loop would not end.
            for (double x = e.min; x < e.max; x += m_radius)
                lines.push_back(std::make_shared<Line>(x, n.min, x, n.max));
        } else {
            for (double y = n.min; y < n.max; y += m_radius)
                lines.push_back(std::make_shared<Line>(e.min, y, e.max, y));
        }
    }

    // Widened to 64 bits so neither this difference nor the stepping past m_lastX below can
    // overflow 32 bits.
    const int64_t columns = static_cast<int64_t>(m_lastX) - m_firstX + 1;
    // Columns are dealt out in turn: with 4 workers and a first column of 10, worker 1 takes 11,
    // 15, 19 and so on. This covers each column once only if all workers hold the same
    // m_workerCount and distinct indexes.
    for (int64_t ix = static_cast<int64_t>(m_firstX) + t; ix <= m_lastX; ix += m_workerCount) {
        for (int64_t iy = m_firstY; iy <= m_lastY; ++iy) {
            std::shared_ptr<Gather> gather =
                m_merge->gather_dxdy(static_cast<double>(ix) * m_binSize, static_cast<double>(iy) * m_binSize,
                                     m_sortName);
            if (!gather || gather->traceCount() == 0) continue;
            ++m_validGathers;
            m_totalTraces += gather->traceCount();
            if (m_validGathers < 10 || m_validGathers % 50 == 0)
                std::cout << " DxDyFlow::run() " << " ThreadID " << t << " ix " << ix << " iy " << iy
                          << " num_valid_gathers " << m_validGathers << " total_traces " << m_totalTraces
                          << " gather->traceCount " << gather->traceCount() << std::endl;
            for (const std::shared_ptr<Line>& line : lines) {
                std::shared_ptr<Gather> strip = line->projection(gather, m_radius, true);
                if (!strip || strip->traceCount() <= 1) continue;
                m_shared->m_projectionLine = line;
                m_shared->m_projectionLineValid = true;
                m_stream->process(strip);
                ++m_stripsProcessed;
            }
        }
        // Worker 0's position stands for the whole job, as the workers advance side by side: at
        // column 14 of 10 to 29 it reports 20 percent.
        if (t == 0 && m_parent)
            m_parent->setPercent(static_cast<double>(ix - m_firstX) * 100.0 / static_cast<double>(columns));
        // Picks that cannot be stored end this worker's part (said once).
        if (!flow_picks_flush(*m_stream, m_pickMerge, m_picksFailure)) return;
    }
    // A worker with no column of its own, such as worker 3 when there are only two, does its only
    // flush here. The result is ignored because run reads any failure from m_picksFailure.
    static_cast<void>(flow_picks_flush(*m_stream, m_pickMerge, m_picksFailure));
}

}  // namespace Tarnwick
