/*
 * Turns a pick collection and a binned CMP source into one stacked trace per usable bin. stack
 * interpolates eta and velocity volumes at a fifth of the output sampling, splits the inlines into
 * consecutive ranges and starts one copy of itself per range. run takes each bin's two functions
 * from the volumes, brings them to full sampling, corrects, optionally filters and sums the
 * gather, and collects the traces in its own output gather. Workers thus share the volumes but no
 * output, and the file is opened only after they have finished, when their gathers are appended in
 * range order.
 */
#include "data/Velocity/pick_stacker.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/filter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/velocity_ic.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/pick_stacker";

// Output sample k at fractional index k / decimation of the volume trace,
// linear between samples, the last value past the end.
void resample(const std::vector<float>& coarse, int32_t decimation, Array_Float_1D& out, int32_t count)
{
    const int32_t n = static_cast<int32_t>(coarse.size());
    for (int32_t k = 0; k < count; ++k) {
        const double x = static_cast<double>(k) / decimation;
        const int32_t i = static_cast<int32_t>(x);
        // coarse must hold at least one value, which run ensures by its buffer size. This value
        // stands for points at or beyond the last coarse sample; the others are interpolated. With
        // decimation 5, k = 7 lies at 1.4 and becomes 0.6 * coarse[1] + 0.4 * coarse[2].
        float v = coarse[static_cast<size_t>(n - 1)];
        if (i < n - 1) {
            const double f = x - i;
            v = static_cast<float>(coarse[static_cast<size_t>(i)] * (1.0 - f) + coarse[static_cast<size_t>(i + 1)] * f);
        }
        out.m_data[k] = v;
    }
    // The samples were written straight into m_data, so extremes worked out for the previous
    // contents no longer hold.
    out.minmax_stale = true;
}

}  // namespace

Pick_Stacker::Pick_Stacker() = default;

std::shared_ptr<SegyDictionary> Pick_Stacker::poststack_dictionary()
{
    auto d = std::make_shared<SegyDictionary>();
    const char* names[] = {"CdpX", "CdpY", "Inline", "Crossline"};
    // These offsets count from 0: 180, 184, 188 and 192, four bytes apart because each value is an
    // int32.
    for (int32_t n = 0; n < 4; ++n)
        d->addEntry("Trace", names[n], 180 + 4 * n, SegyType::Int32, SegyType::Int32, 1, SegyConversion::None);
    return d;
}

void Pick_Stacker::stack()
{
    m_tracesWritten = 0;
    // The negated comparison refuses a NaN interval as well as zero and negative ones.
    if (!m_picks || !m_grid || !m_cmps || m_count <= 0 || !(m_digi > 0.0f)) {
        VELMORA_REPORT("Pick_Stacker::stack: picks, grid, CMP source or time axis missing");
        return;
    }
    const int32_t hardware = static_cast<int32_t>(std::thread::hardware_concurrency());
    const int32_t W = std::max(1, m_workerCount > 0 ? m_workerCount : hardware);
    const unsigned correctors =
        m_correctorWorkers > 0 ? m_correctorWorkers : static_cast<unsigned>(std::max(1, hardware / W));

    m_decimation = 5;
    // The volumes are sampled five times more coarsely than the output, and m_decimation carries
    // the same factor to resample. The extra sample covers the end: 1001 output samples give 201
    // coarse ones, the last falling exactly on output sample 1000. The volumes must be built
    // before the workers are copied, since the copies take over the pointers.
    m_volumeInterval = m_digi * 5;
    m_volumeSamples = m_count / 5 + 1;
    m_etaVolume = m_picks->interpolate_volume("Eta", m_time0, m_volumeInterval, m_volumeSamples, m_grid);
    m_velocityVolume = m_picks->interpolate_volume("Velocity", m_time0, m_volumeInterval, m_volumeSamples, m_grid);
    if (!m_etaVolume || !m_velocityVolume) {
        VELMORA_REPORT("Pick_Stacker::stack: no volumes (grid without \"Valid\" array or inlines)");
        return;
    }

    const int32_t first = m_grid->minInline();
    // Each worker takes n + 1 inlines, so the ranges cover the grid even when the division leaves
    // a remainder. Inlines 100 to 199 with 8 workers give n = 12: 100 to 112, 113 to 125, and so
    // on up to 191 to 203. The last ranges can pass the end of the grid; run relies on has_trace
    // to skip such inlines.
    const int32_t n = (m_grid->maxInline() - first + 1) / W;
    auto gridRecord = std::make_shared<Buffer>(1000);
    m_grid->save(gridRecord);

    std::vector<std::shared_ptr<Pick_Stacker>> workers;
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Pick_Stacker>> notStarted;
    for (int32_t m = 0; m < W; ++m) {
        auto worker = std::make_shared<Pick_Stacker>(*this);
        worker->m_workerIndex = m;
        worker->m_firstInline = first + m * (n + 1);
        worker->m_lastInline = worker->m_firstInline + n;
        worker->m_correctorWorkers = correctors;
        worker->m_output.reset();
        auto grid = std::make_shared<Grid3D>();
        // Each worker gets its own grid, read from the one saved record, so reading has to start
        // at the beginning again every time.
        gridRecord->m_position = 0;
        grid->load(gridRecord);
        worker->m_grid = grid;
        workers.push_back(worker);
        try {
            threads.emplace_back(&Pick_Stacker::run, worker.get());
        } catch (const std::system_error& e) {
            if (notStarted.empty()) VELMORA_REPORT(std::string("Pick_Stacker: worker not started: ") + e.what());
            notStarted.push_back(worker);
        }
        if (m + 1 < W) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& t : threads) t.join();
    // The inline range of a worker that could not start is stacked here.
    for (const auto& worker : notStarted) worker->run();

    SegyExporter writer(poststack_dictionary(), m_outputFile, m_count, m_digi, {});
    // When the file cannot be opened, m_tracesWritten keeps the 0 set at the start.
    if (!writer.isOpen()) return;
    // The workers vector is in order of rising inline ranges, including workers run late on this
    // thread, so appending in this order keeps the file sorted by inline, then crossline.
    for (const auto& worker : workers) {
        if (!worker->m_output) continue;
        m_tracesWritten += worker->m_output->traceCount();
        writer.appendEnsemble(worker->m_output, false);
    }
    std::cout << "Pick_Stacker::stack traces = " << m_tracesWritten << " file = " << m_outputFile.text() << std::endl;
}

void Pick_Stacker::run()
{
    // The gather and its header slots are made before the checks below, so an early return still
    // leaves stack an empty output to append.
    m_output = Gather::create(nullptr, nullptr, m_time0, m_digi, m_count);
    const int32_t slotX = m_output->headerIndexAdd("Trace", "CdpX", 1);
    const int32_t slotY = m_output->headerIndexAdd("Trace", "CdpY", 1);
    const int32_t slotInline = m_output->headerIndexAdd("Trace", "Inline", 1);
    const int32_t slotCrossline = m_output->headerIndexAdd("Trace", "Crossline", 1);
    if (!m_grid || !m_cmps || !m_etaVolume || !m_velocityVolume || m_count <= 0) return;

    Moveout_Array corrector(m_time0, m_digi, m_count, m_correctorWorkers);
    auto response = std::make_shared<FilterResponse_BandPass>();
    // Each limit is spread by 2 to either side: Freq1 = 10 and Freq2 = 60 give the corners 8, 12,
    // 58 and 62.
    response->set(static_cast<float>(Freq1 - 2), static_cast<float>(Freq1 + 2), static_cast<float>(Freq2 - 2),
                  static_cast<float>(Freq2 + 2));
    Filter_FreqDomain filter;
    filter.set_response(response);
    if (m_workerIndex == 3)
        std::cout << "Pick_Stacker::run MinOffset = " << MinOffset << " MaxOffset = " << MaxOffset
                  << " Filter = " << Filter << " Freq1 = " << Freq1 << " Freq2 = " << Freq2 << std::endl;

    const int32_t I0 = m_grid->minInline();
    const int32_t C0 = m_grid->minCrossline();
    const double firstTraces = std::floor(MaxOffset + 20000.0);
    // The bounds are tested before the cast because converting a double beyond the int32 range is
    // undefined. A MaxOffset of 3000 gives 23000, while 1e30 gives INT32_MAX.
    const int32_t stackCount =
        firstTraces >= INT32_MAX ? INT32_MAX : firstTraces < 1 ? 1 : static_cast<int32_t>(firstTraces);
    // At least one element, since resample reads the last one. The buffers and function arrays are
    // allocated once and reused for every bin.
    std::vector<float> eta(static_cast<size_t>(std::max(m_volumeSamples, 1)));
    std::vector<float> velocity(eta.size());
    auto etaFunction = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_count));
    auto velocityFunction = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_count));
    int64_t nonFinite = 0;

    for (int32_t i = m_firstInline; i <= m_lastInline; ++i) {
        if (m_workerIndex == 3 && i % 2 == 0) std::cout << "Pick_Stacker::run inline = " << i << std::endl;
        for (int32_t j = C0; j <= m_grid->maxCrossline(); ++j) {
            // The volumes are indexed from the grid's first bin, whereas the CMP source is asked
            // by the inline and crossline numbers themselves.
            const int32_t ci = i - I0;
            const int32_t cj = j - C0;
            if (!m_etaVolume->has_trace(ci, cj) || !m_velocityVolume->has_trace(ci, cj)) continue;
            const auto all = m_cmps->gather(i, j, 0, 0);
            if (!all) continue;
            const auto kept = all->subset("Trace", "Offset", MinOffset, MaxOffset, true);
            // A bin needs at least three traces within the offset range to produce an output
            // trace, so the file can hold fewer traces than the grid has bins.
            if (!kept || kept->traceCount() <= 2) continue;
            if (m_workerIndex == 3 && i == m_firstInline + 30 && j == C0 + 30)
                std::cout << "Pick_Stacker::run bin inline = " << i << " crossline = " << j
                          << " traces = " << kept->traceCount() << std::endl;
            m_etaVolume->get_trace(ci, cj, eta.data());
            m_velocityVolume->get_trace(ci, cj, velocity.data());
            // Both functions must be refilled before the correction, as the arrays still hold the
            // values of the previous bin.
            resample(eta, m_decimation, *etaFunction, m_count);
            resample(velocity, m_decimation, *velocityFunction, m_count);
            corrector.apply_vfunc_efunc(kept, static_cast<float>(m_stretchMute), velocityFunction, etaFunction);
            const auto corrected = corrector.gather_corrected();
            if (!corrected || corrected->traceCount() <= 0) continue;
            if (Filter) {
                for (int32_t t = 0; t < corrected->traceCount(); ++t) {
                    const auto trace = corrected->getTrace(t, false);
                    const auto samples = trace->getSamples();
                    if (!samples) continue;
                    // Counting has to come before the filter: a frequency-domain filter spreads a
                    // single NaN or infinity over the whole trace, and the count would then no
                    // longer tell how many samples were bad on input. With Filter off nothing is
                    // counted.
                    for (uint64_t k = 0; k < samples->length; ++k)
                        if (!std::isfinite(samples->m_data[k])) ++nonFinite;
                    filter.apply(samples, trace->m_sampleInterval);
                }
            }
            const auto sum = corrected->stackFirstTraces(stackCount);
            auto out = m_output->newTrace();
            out->setSamples(m_count, sum->m_data, true);
            out->m_startTime = m_time0;
            out->m_sampleInterval = m_digi;
            out->setHeaderInt(slotInline, i);
            out->setHeaderInt(slotCrossline, j);
            // The origin belongs to inline 0, crossline 0, so the full numbers i and j enter here,
            // not the grid-relative ci and cj.
            const double x = i * m_grid->m_dXdIL + j * m_grid->m_dXdXL + m_grid->m_X0;
            const double y = i * m_grid->m_dYdIL + j * m_grid->m_dYdXL + m_grid->m_Y0;
            // The header slot holds whole numbers; adding 0.5 before the cast turns 1234.6 into
            // 1235 instead of 1234.
            out->setHeaderInt(slotX, static_cast<int32_t>(x + 0.5));
            out->setHeaderInt(slotY, static_cast<int32_t>(y + 0.5));
        }
    }
    if (nonFinite > 0)
        std::cout << "Pick_Stacker::run non-finite samples before filtering = " << nonFinite << std::endl;
}

}  // namespace Tarnwick
