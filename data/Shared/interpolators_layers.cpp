// Interpolator_EmptyGrid_Layers: the passes of an empty-grid fill worked out
// once from where the values lie, then run for blocks of layers whose values
// sit side by side in every cell, so that one window walk serves a whole
// block and the cells of a pass are found without a sweep over the grid.
#include "data/Shared/interpolators.h"

#include "data/Shared/interpolators_window.h"
#include "data/Shared/workerpool.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

constexpr int32_t kLanes = Interpolator_EmptyGrid_Layers::kBlock;
static_assert(kLanes == 8, "the lane types below hold eight layers");

// The values of one block of layers in one cell. Arithmetic on these works
// lane by lane: each layer sees exactly the operations, in the same order,
// that a single grid of floats sees.
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
typedef float HalfLanes __attribute__((vector_size(kLanes / 2 * sizeof(float))));
typedef double HalfLanesD __attribute__((vector_size(kLanes / 2 * sizeof(double))));

struct LanesD {
    HalfLanesD low;
    HalfLanesD high;
};

inline LanesD widen(const Lanes& v)
{
    HalfLanes low;
    HalfLanes high;
    std::memcpy(&low, &v, sizeof(low));
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof(low), sizeof(high));
    return {__builtin_convertvector(low, HalfLanesD), __builtin_convertvector(high, HalfLanesD)};
}

}  // namespace

// One level (the grid or its coarse level): the values added, and the fill
// worked out from where they lie.
struct Interpolator_EmptyGrid_Layers::Level {
    // A cell's index, i ny + j.
    using Cell = int64_t;

    Level(int32_t nx_, int32_t ny_, int32_t layers_)
        : nx(std::max(2, nx_)), ny(std::max(2, ny_)), layers(layers_),
          seedOf(static_cast<size_t>(nx) * static_cast<size_t>(ny), -1)
    {
    }

    size_t cells() const { return seedOf.size(); }

    void add(int32_t i, int32_t j, const float* values, float w)
    {
        const size_t c = static_cast<size_t>(i) * ny + j;
        int32_t s = seedOf[c];
        if (s < 0) {
            s = static_cast<int32_t>(seedCells.size());
            seedOf[c] = s;
            seedCells.push_back(static_cast<Cell>(c));
            seedWeight.push_back(0.0f);
            seedSum.resize(seedSum.size() + static_cast<size_t>(layers), 0.0f);
        }
        float* sum = seedSum.data() + static_cast<size_t>(s) * layers;
        for (int32_t k = 0; k < layers; ++k) sum[k] += w * values[k];
        seedWeight[static_cast<size_t>(s)] += w;
        ++added;
    }

    // The passes of Interpolator_EmptyGrid::compute: pass p fills the empty
    // cells next to a cell holding data when it begins, which are the cells
    // p cells (along both axes at most) from the nearest value, with the
    // window half-width min(limit, p + 2). With a coarse level, the cells
    // still empty after kPassesBeforeCoarse passes take its values.
    void plan(int32_t maxRadius, bool weighted, bool withCoarse, int32_t smoothHalfWidth)
    {
        passes.clear();
        coarseCells.clear();
        weight.assign(cells(), 0.0f);
        factor.assign(cells(), 0.0f);
        float minWeight = 0.0f;
        for (size_t s = 0; s < seedCells.size(); ++s) {
            const float w = seedWeight[s];
            minWeight = s > 0 ? std::min(minWeight, w) : w;
            weight[static_cast<size_t>(seedCells[s])] = w;
            factor[static_cast<size_t>(seedCells[s])] = weighted ? w : 1.0f;
        }
        minWeight = std::max(minWeight, 0.001f);
        const float fillWeight = 0.1f * minWeight;
        fillFactor = weighted ? fillWeight : 1.0f;

        // 0 empty, 1 holding data, 2 on the ring being gathered.
        std::vector<uint8_t> state(cells(), 0);
        for (const Cell c : seedCells) state[static_cast<size_t>(c)] = 1;
        size_t empty = cells() - seedCells.size();
        std::vector<Cell> front(seedCells);
        const int32_t radiusLimit = std::max(1, maxRadius);
        const auto restToCoarse = [&]() {
            if (!withCoarse) return;
            for (size_t c = 0; c < cells(); ++c)
                if (state[c] == 0) coarseCells.push_back(static_cast<Cell>(c));
        };
        int32_t n = 2;
        for (int32_t p = 1;; ++p) {
            if (p > Interpolator_EmptyGrid::kPassesBeforeCoarse && withCoarse) {
                restToCoarse();
                break;
            }
            n = std::min(radiusLimit, n + 1);
            if (empty == 0) break;
            std::vector<Cell> ring;
            for (const Cell c : front) {
                const auto i = static_cast<int32_t>(c / ny);
                const auto j = static_cast<int32_t>(c % ny);
                for (int32_t u = std::max(0, i - 1); u <= std::min(nx - 1, i + 1); ++u)
                    for (int32_t v = std::max(0, j - 1); v <= std::min(ny - 1, j + 1); ++v) {
                        const size_t e = static_cast<size_t>(u) * ny + v;
                        if (state[e] != 0) continue;
                        state[e] = 2;
                        ring.push_back(static_cast<Cell>(e));
                    }
            }
            if (ring.empty()) {
                restToCoarse();
                break;
            }
            std::sort(ring.begin(), ring.end());
            for (const Cell c : ring) {
                state[static_cast<size_t>(c)] = 1;
                weight[static_cast<size_t>(c)] = fillWeight;
            }
            empty -= ring.size();
            front = ring;
            passes.push_back({n, std::move(ring)});
        }

        smoothDenominator.clear();
        if (smoothHalfWidth < 0) return;
        // The weight sums of Interpolator_EmptyGrid::smooth: along j, then
        // along i.
        const int32_t h = smoothHalfWidth;
        std::vector<double> rowWeight(cells());
        for (int32_t i = 0; i < nx; ++i) {
            const float* g = weight.data() + static_cast<size_t>(i) * ny;
            for (int32_t j = 0; j < ny; ++j) {
                double sw = 0.0;
                for (int32_t v = std::max(0, j - h); v <= std::min(ny - 1, j + h); ++v) sw += g[v];
                rowWeight[static_cast<size_t>(i) * ny + j] = sw;
            }
        }
        smoothDenominator.resize(cells());
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                double sw = 0.0;
                for (int32_t u = std::max(0, i - h); u <= std::min(nx - 1, i + h); ++u)
                    sw += rowWeight[static_cast<size_t>(u) * ny + j];
                smoothDenominator[static_cast<size_t>(i) * ny + j] = 1e-20 + sw;
            }
    }

    // The filled values of block `block` (layers block x kLanes onwards) into
    // `values`, one Lanes per cell; `coarse` holds the coarse level's filled
    // values of the same block when coarseCells is not empty.
    void fill(int32_t block, const Level* coarseLevel, const std::vector<Lanes>* coarse, std::vector<Lanes>& values,
              std::vector<float>& sources, std::vector<Lanes>& passValues, std::vector<float>& kernel) const
    {
        values.assign(cells(), Lanes{});
        sources = factor;
        const int32_t first = block * kLanes;
        const int32_t count = std::min(kLanes, layers - first);
        for (size_t s = 0; s < seedCells.size(); ++s) {
            Lanes sum{};
            const float* from = seedSum.data() + s * static_cast<size_t>(layers) + first;
            for (int32_t l = 0; l < count; ++l) sum[l] = from[l];
            values[static_cast<size_t>(seedCells[s])] = sum / seedWeight[s];
        }
        for (const Pass& pass : passes) {
            const int32_t n = pass.n;
            EmptyGridWindow::weights(kernel, n, n);
            passValues.resize(pass.cells.size());
            for (size_t q = 0; q < pass.cells.size(); ++q) {
                const Cell c = pass.cells[q];
                passValues[q] = EmptyGridWindow::mean(static_cast<int32_t>(c / ny), static_cast<int32_t>(c % ny), nx, ny,
                                                      n, n, kernel.data(), sources.data(), values.data());
            }
            // Cells filled in this pass are sources from the next one on.
            for (size_t q = 0; q < pass.cells.size(); ++q) {
                const auto c = static_cast<size_t>(pass.cells[q]);
                values[c] = passValues[q];
                sources[c] = fillFactor;
            }
        }
        if (coarseCells.empty() || !coarseLevel || !coarse) return;
        const int32_t cx = coarseLevel->nx - 1;
        const int32_t cy = coarseLevel->ny - 1;
        const int32_t f = Interpolator_EmptyGrid::kCoarseFactor;
        for (const Cell c : coarseCells) {
            const int32_t ci = std::min(cx, static_cast<int32_t>(c / ny) / f);
            const int32_t cj = std::min(cy, static_cast<int32_t>(c % ny) / f);
            values[static_cast<size_t>(c)] = (*coarse)[static_cast<size_t>(ci) * coarseLevel->ny + cj];
        }
    }

    // Interpolator_EmptyGrid::smooth of a block's filled values into its
    // layers at every cell's destination. The sums along j are kept for the
    // 2 h + 1 rows that the sums along i need.
    void smooth(int32_t block, int32_t halfWidth, const std::vector<Lanes>& values, std::vector<LanesD>& rows,
                const std::vector<float*>& destinations) const
    {
        const int32_t h = std::max(0, halfWidth);
        const int32_t span = 2 * h + 1;
        rows.resize(static_cast<size_t>(span) * ny);
        const int32_t first = block * kLanes;
        const int32_t count = std::min(kLanes, layers - first);
        int32_t nextRow = 0;
        for (int32_t i = 0; i < nx; ++i) {
            for (const int32_t last = std::min(nx - 1, i + h); nextRow <= last; ++nextRow) {
                const float* g = weight.data() + static_cast<size_t>(nextRow) * ny;
                const Lanes* r = values.data() + static_cast<size_t>(nextRow) * ny;
                LanesD* row = rows.data() + static_cast<size_t>(nextRow % span) * ny;
                for (int32_t j = 0; j < ny; ++j) {
                    HalfLanesD low{};
                    HalfLanesD high{};
                    for (int32_t v = std::max(0, j - h); v <= std::min(ny - 1, j + h); ++v) {
                        const LanesD x = widen(r[v]);
                        const double gv = g[v];
                        low += gv * x.low;
                        high += gv * x.high;
                    }
                    row[j] = {low, high};
                }
            }
            const int32_t u0 = std::max(0, i - h);
            const int32_t u1 = std::min(nx - 1, i + h);
            for (int32_t j = 0; j < ny; ++j) {
                const size_t c = static_cast<size_t>(i) * ny + j;
                float* to = destinations[c];
                if (!to) continue;
                HalfLanesD low{};
                HalfLanesD high{};
                for (int32_t u = u0; u <= u1; ++u) {
                    const LanesD& x = rows[static_cast<size_t>(u % span) * ny + j];
                    low += x.low;
                    high += x.high;
                }
                const double d = smoothDenominator[c];
                const HalfLanes a = __builtin_convertvector(low / d, HalfLanes);
                const HalfLanes b = __builtin_convertvector(high / d, HalfLanes);
                for (int32_t l = 0; l < count; ++l) to[first + l] = l < kLanes / 2 ? a[l] : b[l - kLanes / 2];
            }
        }
    }

    struct Pass {
        int32_t n = 0;
        std::vector<Cell> cells;
    };

    int32_t nx = 2;
    int32_t ny = 2;
    int32_t layers = 1;
    int64_t added = 0;
    // The seed index of every cell (-1 without values), and per seed its
    // cell, summed weight and summed weighted values (layers of them).
    std::vector<int32_t> seedOf;
    std::vector<Cell> seedCells;
    std::vector<float> seedWeight;
    std::vector<float> seedSum;
    // The plan: the sources' factors before the first pass, the passes, the
    // cells left to the coarse level, the factor of a filled cell, the
    // weights after the fill and the smoothing's denominators.
    std::vector<float> factor;
    std::vector<Pass> passes;
    std::vector<Cell> coarseCells;
    float fillFactor = 1.0f;
    std::vector<float> weight;
    std::vector<double> smoothDenominator;
};

Interpolator_EmptyGrid_Layers::Interpolator_EmptyGrid_Layers(int32_t nx, int32_t ny, int32_t layers)
    : m_layers(std::max(1, layers))
{
    m_fine = std::make_unique<Level>(nx, ny, m_layers);
    m_coarse = std::make_unique<Level>(m_fine->nx / Interpolator_EmptyGrid::kCoarseFactor + 2,
                                       m_fine->ny / Interpolator_EmptyGrid::kCoarseFactor + 2, m_layers);
}

Interpolator_EmptyGrid_Layers::~Interpolator_EmptyGrid_Layers() = default;

int32_t Interpolator_EmptyGrid_Layers::nx() const { return m_fine->nx; }
int32_t Interpolator_EmptyGrid_Layers::ny() const { return m_fine->ny; }
int64_t Interpolator_EmptyGrid_Layers::num_added() const { return m_fine->added; }

void Interpolator_EmptyGrid_Layers::add(int32_t i, int32_t j, const float* values, float weight)
{
    if (!values) return;
    const float w = std::max(0.01f, weight);
    for (Level* level : {m_fine.get(), m_coarse.get()}) {
        if (i < 0 || i >= level->nx || j < 0 || j >= level->ny) return;
        level->add(i, j, values, w);
        i /= Interpolator_EmptyGrid::kCoarseFactor;
        j /= Interpolator_EmptyGrid::kCoarseFactor;
    }
}

void Interpolator_EmptyGrid_Layers::compute_smoothed(int32_t maxRadius, bool weighted, int32_t halfWidth,
                                                     int32_t workers,
                                                     const std::function<float*(int32_t, int32_t)>& destination,
                                                     const std::function<void(int32_t)>& progress)
{
    std::vector<float*> destinations(m_fine->cells(), nullptr);
    if (destination)
        for (int32_t i = 0; i < m_fine->nx; ++i)
            for (int32_t j = 0; j < m_fine->ny; ++j)
                destinations[static_cast<size_t>(i) * m_fine->ny + j] = destination(i, j);
    // Nothing added: the single interpolator's result stays zero, and so
    // does its smoothing.
    if (m_fine->added < 1) {
        for (float* to : destinations)
            if (to) std::fill(to, to + m_layers, 0.0f);
        if (progress) progress(m_layers);
        return;
    }
    m_coarse->plan(2, true, false, -1);
    m_fine->plan(maxRadius, weighted, true, std::max(0, halfWidth));

    const int32_t blocks = (m_layers + kLanes - 1) / kLanes;
    std::mutex doneMutex;
    std::vector<char> done(static_cast<size_t>(blocks), 0);
    int32_t leading = 0;
    const auto work = [&](int64_t block) {
        const auto b = static_cast<int32_t>(block);
        std::vector<Lanes> coarse;
        std::vector<Lanes> values;
        std::vector<float> sources;
        std::vector<Lanes> passValues;
        std::vector<float> kernel;
        std::vector<LanesD> rows;
        m_coarse->fill(b, nullptr, nullptr, coarse, sources, passValues, kernel);
        m_fine->fill(b, m_coarse.get(), &coarse, values, sources, passValues, kernel);
        m_fine->smooth(b, halfWidth, values, rows, destinations);
        std::lock_guard<std::mutex> lock(doneMutex);
        done[static_cast<size_t>(b)] = 1;
        const int32_t before = leading;
        while (leading < blocks && done[static_cast<size_t>(leading)]) ++leading;
        if (progress && leading > before) progress(std::min(m_layers, leading * kLanes));
    };
    WorkerPool::instance().parallel_for(blocks, work, static_cast<unsigned>(std::max(1, std::min(workers, blocks))));
}

}  // namespace Tarnwick
