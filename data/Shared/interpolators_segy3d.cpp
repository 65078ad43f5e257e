// The seismic trace interpolator: values of regularly sampled traces (a SEG-Y
// velocity volume) at model positions, point by point or layer by layer.
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/interpolators";

// Limits k to 0 through n - 1, so that -3 becomes 0. With n = 0 it would still return 0, which is
// why the callers skip empty traces first.
int64_t clampIndex(int64_t k, int64_t n) { return std::max<int64_t>(0, std::min<int64_t>(k, n - 1)); }

}  // namespace

InterpSegy3D::InterpSegy3D(double binSize, double horizontalScale, double verticalScale)
    : m_binSize(binSize >= 0.001 ? binSize : 1.0),
      m_coarseSize(5.0 * m_binSize),
      m_horizontalScale(horizontalScale >= 1e-6 ? horizontalScale : 1e-6),
      m_verticalScale(verticalScale >= 1e-6 ? verticalScale : 1e-6)
{
}

int32_t InterpSegy3D::coarse_of(double v) const { return truncate_index(v / m_coarseSize + 0.5); }

// Registers one trace whose sample k lies at elevation top - k * step. The sample array is shared,
// not copied. The same trace object goes into m_traces, read by grid_layers, and into a coarse
// bin, searched by select_neighbours. Writing the test as !(step > 0.0) also turns away a NaN
// step.
void InterpSegy3D::add_trace(const std::shared_ptr<Array_Float_1D>& samples, double x, double y, double top,
                             double step)
{
    if (!samples || !(step > 0.0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(top)) return;
    auto trace = std::make_shared<InterpSegy3D_Trace>();
    trace->samples = samples;
    trace->x = x;
    trace->y = y;
    trace->top = top;
    trace->step = step;
    m_traces.push_back(trace);
    const Key key{coarse_of(x), coarse_of(y)};
    auto& big = m_coarse[key];
    if (!big) {
        big = std::make_shared<InterpSegy3D_BigBin>();
        big->i = key.first;
        big->j = key.second;
        big->x = key.first * m_coarseSize;
        big->y = key.second * m_coarseSize;
    }
    big->traces.push_back(std::move(trace));
}

// Chooses the traces that value_at will use and stores each weight in the shared trace object, so
// it must run before value_at for each new position, and another call replaces the selection.
int32_t InterpSegy3D::select_neighbours(double x, double y)
{
    m_neighbours.clear();
    m_weightSum = 0.0;
    m_neighbourCount = 0.0;
    if (m_traces.empty()) return 0;
    const int32_t ci = coarse_of(x);
    const int32_t cj = coarse_of(y);
    // A weight above exp(-4) means a distance under four horizontal scales: 400 for a scale of
    // 100. Each tenfold drop of the threshold adds about 2.3 scales, so the second round reaches
    // about 630.
    double threshold = std::exp(-4.0);
    // Once the threshold has fallen to 0 no weight can pass it any more (a
    // weight that underflowed to 0 never passes): the search ends there with
    // what it found.
    for (int64_t ring = 1; m_neighbours.size() < 3 && threshold > 0.0; ++ring, threshold *= 0.1) {
        const int32_t i0 = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t(ci) - ring));
        const int32_t i1 = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(ci) + ring));
        const int32_t j0 = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t(cj) - ring));
        const int32_t j1 = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(cj) + ring));
        for (auto it = m_coarse.lower_bound({i0, j0}); it != m_coarse.end() && it->first.first <= i1; ++it) {
            // The walk is in key order and passes through columns outside the window between two
            // rows, so they are filtered here.
            if (it->first.second < j0 || it->first.second > j1) continue;
            for (const auto& t : it->second->traces) {
                const double dx = x - t->x;
                const double dy = y - t->y;
                const double w = std::exp(-std::sqrt(dx * dx + dy * dy) / m_horizontalScale);
                t->weight = w;
                if (!(w > threshold)) continue;
                t->weight = std::max(w, 1e-6);
                m_neighbours.push_back(t);
                m_neighbourCount += 1.0;
                m_weightSum += t->weight;
            }
        }
    }
    return static_cast<int32_t>(m_neighbours.size());
}

// Blends up to five samples around z from each selected trace, weighing each by the trace weight
// and by vs2 / (d^2 + vs2), which is 1 at the sample and 0.5 one vertical scale away. With nothing
// selected the result is 0.
double InterpSegy3D::value_at(double z)
{
    double s = 0.0;
    double w = 1e-20;
    const double vs2 = m_verticalScale * m_verticalScale;
    for (const auto& t : m_neighbours) {
        const auto n = static_cast<int64_t>(t->samples->length);
        if (n < 1) continue;
        // Elevation falls as the index rises: with top 0 and step 10, z = -37 gives 3.7, so c is 3
        // and samples 1 to 5 are used. Well beyond either end, both limits clamp to the end
        // sample.
        const int64_t c = truncate_index((t->top - z) / t->step);
        const int64_t k0 = clampIndex(c - 2, n);
        const int64_t k1 = clampIndex(c + 2, n);
        for (int64_t k = k0; k <= k1; ++k) {
            const double d = t->top - static_cast<double>(k) * t->step - z;
            const double v = vs2 / (d * d + vs2) * t->weight;
            s += t->samples->m_data[k] * v;
            w += v;
        }
    }
    return s / w;
}

// Spreads trace values onto the grid nodes around each trace, one fill per layer, and then lets
// the fills complete the empty nodes. Results keep the order of layerGrids; a null layer receives
// no values but keeps its place.
void InterpSegy3D::grid_layers(const std::shared_ptr<ModelGrid>& grid,
                               const std::vector<std::shared_ptr<Array_Float_2D>>& layerGrids)
{
    m_layerResults.clear();
    if (!grid) return;
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> fills;
    fills.reserve(layerGrids.size());
    for (size_t k = 0; k < layerGrids.size(); ++k) fills.push_back(Interpolator_EmptyGrid::create(nx, ny, true));

    for (const auto& t : m_traces) {
        grid->locate(t->x, t->y);
        const ModelGridLocation& l = grid->location();
        if (!l.inside) continue;
        const auto n = static_cast<int64_t>(t->samples->length);
        if (n < 1) continue;
        for (size_t layer = 0; layer < layerGrids.size(); ++layer) {
            const auto& elevation = layerGrids[layer];
            if (!elevation) continue;
            for (int c = 0; c < 4; ++c) {
                const int32_t ix = l.node_ix[c];
                const int32_t iy = l.node_iy[c];
                const double e = elevation->get(ix, iy);
                // The depth below the top loses its fraction before the division: top 100,
                // elevation 62.5 and step 10 give 37 / 10 and so sample 3. Layers above or below
                // the trace take its end sample.
                const int64_t k = clampIndex(truncate_index(std::trunc(t->top - e) / t->step), n);
                fills[layer]->add(ix, iy, t->samples->m_data[k], l.weight_x[c] * l.weight_y[c]);
            }
        }
    }

    // The layers share nothing: workers take them in turn, so the results do
    // not depend on how many workers run.
    const unsigned wanted = m_workers > 0 ? m_workers : worker_thread_count(kMaxWorkers);
    const unsigned workers = std::max(1u, std::min<unsigned>(wanted, static_cast<unsigned>(fills.size())));
    std::atomic<size_t> next{0};
    auto work = [&]() {
        // The atomic counter hands each layer to exactly one worker, so the fills need no lock.
        for (size_t k = next++; k < fills.size(); k = next++) Interpolator_EmptyGrid::run_fill_job(fills[k].get());
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works too. If a thread cannot start, those
    // already running and the caller still finish all layers.
    for (unsigned w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::exception&) {
            VELMORA_REPORT("InterpSegy3D::grid_layers a worker thread could not start");
            break;
        }
    }
    work();
    for (auto& t : threads) t.join();
    for (const auto& f : fills) m_layerResults.push_back(f->result());
}

}  // namespace Tarnwick
