#include "data/Refraction/anisotropynode.h"

#include "data/Refraction/model_base.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace Tarnwick {

namespace {
const char* kSource = "velmora_data/Refraction/model_base";
constexpr double kPi = 3.1415926;
}  // namespace

// ============================================================================
// Node
// ============================================================================

AnisotropyNode::AnisotropyNode()
    : m_binSum(std::make_shared<Array_Double_1D>(kBins)),
      m_binCount(std::make_shared<Array_Double_1D>(kBins)),
      m_binFlag(std::make_shared<Array_Bool_1D>(kBins))
{
    m_binSum->fill(0.0);
    m_binCount->fill(0.0);
}

int32_t AnisotropyNode::bin_of(double a)
{
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a, kPi);
    if (a < 0) a += kPi;
    const int32_t b = static_cast<int32_t>(a * kBins / kPi + 0.5);
    return std::min(std::max(b, 0), kBins - 1);
}

void AnisotropyNode::reset()
{
    m_valid = false;
    m_weight = 0.0;
    m_binSum->fill(0.0);
    m_binCount->fill(0.0);
    m_binFlag->fill(false);
}

void AnisotropyNode::merge(const AnisotropyNode& other)
{
    for (int32_t b = 0; b < kBins; ++b) {
        if (!other.m_binFlag->m_data[b]) continue;
        m_binFlag->m_data[b] = true;
        m_binSum->m_data[b] += other.m_binSum->m_data[b];
        m_binCount->m_data[b] += other.m_binCount->m_data[b];
    }
}

void AnisotropyNode::segment_times(double a)
{
    m_timeIsotropic = m_segmentLength * 1000.0 / m_velocity;
    m_timeAnisotropic =
        m_segmentLength * 1000.0 / ((std::cos(2.0 * (a - m_azimuth)) * m_magnitude * 0.01 + 1.0) * m_velocity);
}

bool AnisotropyNode::fit(double M)
{
    m_magnitude = 0.0f;
    m_azimuth = 0.0f;
    m_totalCount = 0.0;
    m_weight = 0.0;
    m_valid = false;
    m_populated.clear();
    for (int32_t b = 0; b < kBins; ++b)
        if (m_binFlag->m_data[b] && m_binCount->m_data[b] > 0.2) m_populated.push_back(b);
    if (m_populated.size() < 2) return false;
    double S = 0.0;
    double C = 0.0;
    for (int32_t b : m_populated) {
        S += m_binSum->m_data[b];
        C += m_binCount->m_data[b];
    }
    m_totalCount = C;
    const double shift = S / (C + 1e-7) - 1.0;
    std::vector<double> ratio(m_populated.size());
    for (size_t k = 0; k < m_populated.size(); ++k) {
        const int32_t b = m_populated[k];
        ratio[k] = m_binSum->m_data[b] / m_binCount->m_data[b] - shift;
        m_binSum->m_data[b] = ratio[k] * m_binCount->m_data[b];
    }
    double best = 1e30;
    for (int32_t c = 0; c < kBins; ++c) {
        const double theta = c * kPi / 90.0;
        for (int32_t k = 0; k < 30; ++k) {
            const double m = k * M / 29.0;
            double misfit = 0.0;
            for (size_t q = 0; q < m_populated.size(); ++q) {
                const int32_t b = m_populated[q];
                misfit += std::fabs(m * 0.01 * std::cos(2.0 * (theta - b * kPi / 90.0)) + 1.0 - ratio[q]) *
                          m_binCount->m_data[b];
            }
            misfit /= C;
            if (misfit < best) {
                best = misfit;
                m_magnitude = static_cast<float>(m);
                m_azimuth = static_cast<float>(theta);
            }
        }
    }
    const double p = static_cast<double>(m_populated.size()) / kBins;
    m_weight = p * p;
    m_valid = true;
    return true;
}

// ============================================================================
// Layer
// ============================================================================

AnisotropyNode_Layer::AnisotropyNode_Layer(const std::shared_ptr<ModelGrid>& grid, int32_t index, double spacing)
    : m_index(index), m_spacing(spacing > 0.0 ? spacing : 500.0), m_grid(grid)
{
}

std::shared_ptr<AnisotropyNode> AnisotropyNode_Layer::node(int32_t i, int32_t j)
{
    auto& n = m_nodes[{i, j}];
    if (!n) {
        n = std::make_shared<AnisotropyNode>();
        n->m_i = i;
        n->m_j = j;
        n->m_x = i * m_spacing;
        n->m_y = j * m_spacing;
    }
    return n;
}

void AnisotropyNode_Layer::merge(const AnisotropyNode_Layer& other)
{
    for (const auto& kv : other.m_nodes) {
        const auto& o = kv.second;
        node(truncate_index(o->m_x / m_spacing + 0.5), truncate_index(o->m_y / m_spacing + 0.5))->merge(*o);
    }
}

int32_t AnisotropyNode_Layer::update(double M)
{
    m_validCount = 0;
    double sum = 0.0;
    for (auto& kv : m_nodes) {
        if (kv.second->fit(M)) {
            ++m_validCount;
            sum += kv.second->m_totalCount;
        }
    }
    m_meanTotalCount = m_validCount > 0 ? sum / m_validCount : 0.0;
    return m_validCount;
}

// ============================================================================
// The model's layers
// ============================================================================

std::shared_ptr<AnisotropyNode_Layer> Model_Base::anisotropy_layer(int32_t level)
{
    auto& layer = m_anisotropyLayers[level];
    if (!layer) layer = std::make_shared<AnisotropyNode_Layer>(m_grid, level, 5.0 * (m_grid ? m_grid->nodeSpacingH() : 100.0));
    return layer;
}

void Model_Base::anisotropy_merge(Model_Base& other)
{
    for (const auto& kv : other.m_anisotropyLayers)
        if (kv.second) anisotropy_layer(kv.first)->merge(*kv.second);
}

void Model_Base::anisotropy_update()
{
    std::vector<std::shared_ptr<AnisotropyNode_Layer>> layers;
    for (const auto& kv : m_anisotropyLayers)
        if (kv.second) layers.push_back(kv.second);
    if (layers.empty()) return;
    // Each worker fits whole layers taken in turn; the layers share nothing,
    // so the results do not depend on the number of workers.
    const unsigned workers =
        std::min<unsigned>(worker_thread_count(16), static_cast<unsigned>(layers.size()));
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t k = next++; k < layers.size(); k = next++) layers[k]->update(10.0);
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::exception&) {
            VELMORA_REPORT("Model_Base::anisotropy_update a worker thread could not start");
            break;
        }
    }
    work();
    for (auto& t : threads) t.join();
}

bool Model_Base::anisotropy_interpolate(int32_t level, int32_t width, const std::shared_ptr<Array_Float_2D>& azimuth,
                                        const std::shared_ptr<Array_Float_2D>& percent)
{
    if (!azimuth || !percent || !m_grid) return false;
    azimuth->fill(0.0f);
    percent->fill(0.0f);
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    if (azimuth->length1 != nx || percent->length1 != nx) VELMORA_REPORT("bad nx");
    if (azimuth->length2 != ny || percent->length2 != ny) VELMORA_REPORT("bad ny");
    AnisotropySmoother_Grid smoother(nx, ny);
    // Read without creating: the interpolation threads share the layer map.
    auto it = m_anisotropyLayers.find(level);
    if (it == m_anisotropyLayers.end() || !it->second) return false;
    const auto& layer = *it->second;
    int32_t placed = 0;
    const double s = m_grid->nodeSpacingH();
    for (const auto& kv : layer.m_nodes) {
        const auto& n = *kv.second;
        if (!n.m_valid || !(n.m_weight > 0.1)) continue;
        const double dx = n.m_x - m_grid->originX();
        const double dy = n.m_y - m_grid->originY();
        const int32_t ix = truncate_index((dx * m_grid->cosAngle() + dy * m_grid->sinAngle()) / s);
        const int32_t iy = truncate_index((dy * m_grid->cosAngle() - dx * m_grid->sinAngle()) / s);
        if (ix < 0 || ix >= nx || iy < 0 || iy >= ny) continue;
        ++placed;
        smoother.set(ix, iy, n.m_azimuth, n.m_magnitude,
                     static_cast<float>(n.m_totalCount / (layer.m_meanTotalCount + 0.01) * n.m_weight));
    }
    if (placed < 100) return false;
    smoother.interpolate();
    smoother.smooth(width);
    const int32_t n1 = std::min(nx, azimuth->length1);
    const int32_t n2 = std::min(ny, azimuth->length2);
    for (int32_t i = 0; i < std::min(n1, percent->length1); ++i)
        for (int32_t j = 0; j < std::min(n2, percent->length2); ++j) {
            azimuth->m_data[i][j] = smoother.m_azimuth->m_data[i][j];
            percent->m_data[i][j] = smoother.m_magnitude->m_data[i][j] * 1.5f;
        }
    azimuth->minmax_stale = true;
    percent->minmax_stale = true;
    return true;
}

// ============================================================================
// Interpolation thread
// ============================================================================

Anisotropy_Interpolator_Thread::Anisotropy_Interpolator_Thread(Model_Base* model, int32_t firstLevel,
                                                               int32_t levelCount,
                                                               const std::shared_ptr<Partial3D_Float>& azimuth,
                                                               const std::shared_ptr<Partial3D_Float>& percent)
    : m_model(model), m_firstLevel(firstLevel), m_levelCount(levelCount), m_azimuth(azimuth), m_percent(percent)
{
}

int32_t Anisotropy_Interpolator_Thread::level_begin() const { return std::max(3, m_firstLevel); }

int32_t Anisotropy_Interpolator_Thread::level_end() const
{
    const int32_t nz = m_azimuth ? m_azimuth->length3() : 0;
    return std::min(nz, m_firstLevel + m_levelCount);
}

void Anisotropy_Interpolator_Thread::prepare()
{
    if (!m_model) return;
    for (int32_t iz = level_begin(); iz < level_end(); ++iz) m_model->anisotropy_layer(iz);
}

void Anisotropy_Interpolator_Thread::run()
{
    if (!m_model || !m_azimuth || !m_percent || !m_model->m_grid) return;
    const int32_t nx = m_model->m_grid->nodeCountX();
    const int32_t ny = m_model->m_grid->nodeCountY();
    const int32_t nz = m_azimuth->length3();
    auto az = std::make_shared<Array_Float_2D>(nx, ny);
    auto pc = std::make_shared<Array_Float_2D>(nx, ny);
    for (int32_t iz = level_begin(); iz < level_end(); ++iz) {
        const auto start = std::chrono::steady_clock::now();
        m_model->anisotropy_interpolate(iz, 5, az, pc);
        for (int32_t ix = 0; ix < std::min(nx, m_azimuth->length1()); ++ix)
            for (int32_t iy = 0; iy < std::min(ny, m_azimuth->length2()); ++iy) {
                if (m_azimuth->has_trace(ix, iy)) m_azimuth->set_value(ix, iy, iz, az->m_data[ix][iy]);
                if (m_percent->has_trace(ix, iy)) m_percent->set_value(ix, iy, iz, pc->m_data[ix][iy]);
            }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << " Anisotropy_Interpolator_Thread::run() " << " iz " << iz << " of " << nz << " time " << sec
                  << std::endl;
    }
}

}  // namespace Tarnwick
