/*
 * Stacks neighbouring input traces into the traces of one formed gather, on several threads.
 * start_new first turns the inputs into DAF_Gather snapshots on the calling thread, where missing
 * headers and working samples can still be created, and then starts worker objects of its own
 * class that share these snapshots and the formed gather. A worker's form_traces takes interleaved
 * trace indices, so no two workers write the same trace. The snapshots are dropped after the
 * threads are joined and any leftover shares are formed on the calling thread.
 */
#include "data/Gather/digitalarrayforming.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Gather/digitalarrayforming";

// The left-out index of a trace search: none, since -9999 is no index.
constexpr int64_t kNoExclusion = -9999;

// A deep copy that keeps the traces' alignment times too.
std::shared_ptr<Gather> alignedCopy(const std::shared_ptr<Gather>& gather)
{
    // Trace::copyInto leaves the three m_daf times out, so without the loop below the shifts
    // worked out in form_traces would start from wrong times.
    auto copy = gather->copy();
    const int32_t n = std::min(gather->traceCount(), copy->traceCount());
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> from = gather->getTrace(i, false);
        const std::shared_ptr<Trace> to = copy->getTrace(i, false);
        to->m_dafMoveoutTime = from->m_dafMoveoutTime;
        to->m_dafShotElevationTime = from->m_dafShotElevationTime;
        to->m_dafStationElevationTime = from->m_dafStationElevationTime;
    }
    return copy;
}

}  // namespace

// ============================================================================
// DAF_Trace, DAF_Gather
// ============================================================================

DAF_Trace::~DAF_Trace() = default;

DAF_Gather::DAF_Gather(const std::shared_ptr<Gather>& gather) : m_gather(gather)
{
    if (!gather) return;
    // Asking for a missing column adds it to the gather's dictionary. The slots are taken once
    // here, before any worker runs, and getHeader lengthens a row that is too short for a new
    // slot.
    const int32_t se = GatherDictionary::findIndex(gather, Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = GatherDictionary::findIndex(gather, Hdr::Shot, Hdr::Northing, 6);
    const int32_t sz = GatherDictionary::findIndex(gather, Hdr::Shot, Hdr::Elevation, 6);
    const int32_t re = GatherDictionary::findIndex(gather, Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = GatherDictionary::findIndex(gather, Hdr::Station, Hdr::Northing, 6);
    const int32_t rz = GatherDictionary::findIndex(gather, Hdr::Station, Hdr::Elevation, 6);
    const int32_t n = gather->traceCount();
    m_traces.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        auto t = std::make_unique<DAF_Trace>();
        t->m_moveoutTime = trace->m_dafMoveoutTime;
        t->m_shotElevationTime = trace->m_dafShotElevationTime;
        t->m_stationElevationTime = trace->m_dafStationElevationTime;
        t->m_shotEasting = trace->getHeader(se);
        t->m_shotNorthing = trace->getHeader(sn);
        t->m_shotElevation = trace->getHeader(sz);
        t->m_stationEasting = trace->getHeader(re);
        t->m_stationNorthing = trace->getHeader(rn);
        t->m_stationElevation = trace->getHeader(rz);
        // getSamples builds the polarity-corrected samples on first use, so the workers find them
        // ready. Holding the array keeps its memory alive but not its contents: setSampleArray
        // writes into the same array when the lengths match, hence the copy start_new makes of a
        // formed gather that is also an input.
        t->m_sampleArray = trace->getSamples();
        if (t->m_sampleArray) {
            t->m_samples = t->m_sampleArray->m_data;
            t->m_sampleCount = t->m_sampleArray->length;
        }
        m_traces.push_back(std::move(t));
    }
}

DAF_Gather::~DAF_Gather() = default;

// ============================================================================
// DigitalArrayForming
// ============================================================================

DigitalArrayForming::~DigitalArrayForming()
{
    if (m_log) std::cout << "DigitalArrayForming::~DigitalArrayForming()" << std::endl;
}

int32_t DigitalArrayForming::stride() const
{
    // 16 stays 16, 0 becomes 1 and 100 becomes 64. start_new and form_traces must step by the same
    // number, or traces would be skipped or formed twice.
    return std::clamp(m_threadCount, 1, kMaxThreads);
}

void DigitalArrayForming::start_new()
{
    if (!m_formed) return;
    const int32_t traces = m_formed->traceCount();
    if (traces == 0) return;
    if (m_formed->m_samplesPerTrace < 4) {
        VELMORA_REPORT("DigitalArrayForming::start_new too few samples per trace: " +
                       std::to_string(m_formed->m_samplesPerTrace));
        return;
    }

    m_dafGathers.clear();
    for (const auto& [id, gather] : m_inputs) {
        (void)id;
        if (!gather) continue;
        // The workers replace the formed gather's samples while they read
        // the inputs: an input that is the formed gather is read from a copy.
        m_dafGathers.push_back(std::make_shared<const DAF_Gather>(gather == m_formed ? alignedCopy(gather) : gather));
    }

    // The run's own progress lines stay off; the workers copy the flag.
    m_log = false;
    const int32_t threadCount = stride();
    // A worker gets the settings, the snapshots and the clamped thread count, so its own stride()
    // gives the same step. m_inputs is not passed on because form_traces reads the snapshots.
    const auto makeWorker = [this, threadCount](int32_t first) {
        auto worker = std::make_unique<DigitalArrayForming>();
        worker->m_log = m_log;
        worker->m_threadCount = threadCount;
        worker->m_kind = m_kind;
        worker->m_searchDistance = m_searchDistance;
        worker->m_formed = m_formed;
        worker->m_neighbours = m_neighbours;
        worker->m_elevation = m_elevation;
        worker->m_firstTrace = first;
        worker->m_dafGathers = m_dafGathers;
        return worker;
    };
    std::vector<std::unique_ptr<DigitalArrayForming>> workers;
    std::vector<std::thread> threads;
    workers.reserve(static_cast<size_t>(threadCount));
    threads.reserve(static_cast<size_t>(threadCount));
    int32_t started = 0;
    for (; started < threadCount; ++started) {
        workers.push_back(makeWorker(started));
        // The thread keeps a plain pointer. It stays valid because the object belongs to a
        // unique_ptr, which may move within the vector without moving the object, and workers is
        // cleared after the joins.
        DigitalArrayForming* body = workers.back().get();
        try {
            threads.emplace_back([body] { body->form_traces(); });
        } catch (const std::system_error&) {
            // No more threads: the ones running finish first, the rest of
            // the traces are formed here.
            workers.pop_back();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_log) std::cout << "DigitalArrayForming::start_new(), await threads " << std::endl;
    for (auto& t : threads) t.join();

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_log) std::cout << "DigitalArrayForming::start_new(), free DAF workers " << std::endl;
    workers.clear();
    threads.clear();
    // If the thread of worker 5 of 16 cannot start, started is 5: workers 0 to 4 have finished
    // their shares, and one more object takes first traces 5 to 15 in turn.
    if (started < threadCount) {
        VELMORA_REPORT("DigitalArrayForming::start_new " + std::to_string(started) + " of " +
                       std::to_string(threadCount) + " threads started; the other traces are formed on this thread");
        auto worker = makeWorker(started);
        for (int32_t first = started; first < threadCount; ++first) {
            worker->m_firstTrace = first;
            worker->form_traces();
        }
    }
    if (m_log) std::cout << "DigitalArrayForming::start_new(), free DAF_Gathers " << std::endl;
    if (m_log) std::cout << "DigitalArrayForming::start_new(), clear list " << std::endl;
    m_dafGathers.clear();
    if (m_log) std::cout << "DigitalArrayForming::start_new(), exit " << std::endl;
}

void DigitalArrayForming::form_traces()
{
    if (!m_formed) return;
    Gather& formed = *m_formed;
    const bool receivers = m_kind == Hdr::Station;
    const char* positions = receivers ? Hdr::Shot : Hdr::Station;
    const int32_t hx = GatherDictionary::findIndex(m_formed, positions, Hdr::Easting, 6);
    const int32_t hy = GatherDictionary::findIndex(m_formed, positions, Hdr::Northing, 6);
    // Workers may ask for this slot at the same time. headerIndexAdd searches and appends under
    // the gather's lock, so they get the same slot.
    const int32_t hFold = GatherDictionary::findIndex(m_formed, Hdr::Trace, "DAF_Fold", 1);

    const int32_t n = formed.m_samplesPerTrace;
    if (n < 4) return;
    const float dt = formed.m_sampleInterval;
    const auto samples = static_cast<uint64_t>(n);
    // One sum and one scratch array serve the whole worker, since setSampleArray copies the cells
    // out before the next trace clears them.
    auto sum = std::make_shared<Array_Float_1D>(samples);
    auto scratch = std::make_shared<Array_Float_1D>(samples);
    // A shorter input trace, padded with zeros to the formed length.
    std::vector<float> padded(samples);
    CubicArrayInterpolator1D interpolator;
    ClosestElementList nearest;
    nearest.m_referenceID = kNoExclusion;
    nearest.m_maxCount = m_neighbours;
    nearest.m_maxDistance = m_searchDistance;
    nearest.m_elements.reserve(static_cast<size_t>(std::clamp(m_neighbours, 0, 4096)));

    const int32_t step = stride();
    const int32_t traces = formed.traceCount();
    for (int32_t v = m_firstTrace; v < traces; v += step) {
        const std::shared_ptr<Trace> trace = formed.getTrace(v, false);
        const double x = trace->getHeader(hx);
        const double y = trace->getHeader(hy);
        sum->fill(0.0f);
        int32_t fold = 0;
        for (const auto& dafGather : m_dafGathers) {
            const auto& inputs = dafGather->m_traces;
            // Emptied for each input gather, so the neighbour limit holds per gather: 5 neighbours
            // and 3 inputs give a fold of up to 15.
            nearest.m_elements.clear();
            for (size_t i = 0; i < inputs.size(); ++i) {
                const DAF_Trace& t = *inputs[i];
                const double px = receivers ? t.m_shotEasting : t.m_stationEasting;
                const double py = receivers ? t.m_shotNorthing : t.m_stationNorthing;
                const double d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
                // Not a number lies beyond every distance.
                if (!(d <= m_searchDistance)) continue;
                nearest.offer(static_cast<int64_t>(i), d);
            }
            for (const auto& [index, distance] : nearest.m_elements) {
                (void)distance;
                const DAF_Trace& t = *inputs[static_cast<size_t>(index)];
                // An input moveout of 120 ms against 100 ms in the formed trace gives 20. The
                // shift is used as the start time of the input samples, which are then read out
                // from time 0 at the formed gather's interval.
                double shift = t.m_moveoutTime - trace->m_dafMoveoutTime;
                if (m_elevation)
                    shift += (t.m_stationElevationTime - trace->m_dafStationElevationTime) +
                             (t.m_shotElevationTime - trace->m_dafShotElevationTime);
                const float* values = t.m_samples;
                if (!values) continue;
                // With 1000 samples wanted and 800 present, 800 are copied and 200 stay zero. The
                // buffer is cleared first because it may hold an earlier short trace. A longer
                // trace is cut by passing n.
                if (t.m_sampleCount < samples) {
                    std::fill(padded.begin(), padded.end(), 0.0f);
                    std::memcpy(padded.data(), values, t.m_sampleCount * sizeof(float));
                    values = padded.data();
                }
                interpolator.set_values(values, n, static_cast<float>(shift), dt);
                interpolator.fill_array(scratch, 0.0f, dt);
                float* s = sum->m_data;
                const float* a = scratch->m_data;
                for (uint64_t k = 0; k < samples; ++k) s[k] += a[k];
                ++fold;
            }
        }
        // With no neighbour in reach the fold is 0 and the trace's samples become zeros.
        trace->setHeaderInt(hFold, fold);
        trace->setSampleArray(sum);
    }
}

}  // namespace Tarnwick
