#include "data/AANS/aans_profileinversion.h"

#include "data/Shared/array_velmora.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {

constexpr double kMinSpanNodes = 10.0;
constexpr double kMinWeight = 1000.0;

}  // namespace

AANS_ProfileInversion::AANS_ProfileInversion(int32_t nodeCount, double nodeSpacing)
    : m_nodeCount(std::max<int32_t>(nodeCount, 2)), m_nodeSpacing(nodeSpacing)
{
    m_slowness = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_nodeCount));
}

void AANS_ProfileInversion::sample_add(double weight, double time, double offset)
{
    if (!(weight > 0.0) || !std::isfinite(weight) || !std::isfinite(time) || !std::isfinite(offset)) return;
    m_samples.push_back({weight, time, std::fabs(offset)});
}

void AANS_ProfileInversion::refractors_build()
{
    m_refractors.clear();
    const double dz2 = 2.0 * m_nodeSpacing;
    m_refractors.push_back({0, m_s[0], 0.0, 0.0});
    double slowest = m_s[0];
    for (int32_t k = 1; k < m_nodeCount; ++k) {
        const double p = m_s[static_cast<size_t>(k)];
        if (p < slowest) {
            double intercept = 0.0;
            double crossover = 0.0;
            for (int32_t i = 0; i < k; ++i) {
                const double s = m_s[static_cast<size_t>(i)];
                const double c = std::sqrt(s * s - p * p);
                intercept += dz2 * c;
                crossover += dz2 * p / c;
            }
            m_refractors.push_back({k, p, intercept, crossover});
            slowest = p;
        }
    }
}

double AANS_ProfileInversion::first_arrival(double offset, size_t& refractor) const
{
    double best = std::numeric_limits<double>::infinity();
    refractor = 0;
    for (size_t r = 0; r < m_refractors.size(); ++r) {
        const Refractor& f = m_refractors[r];
        if (offset < f.crossover) continue;
        const double t = offset * f.slowness + f.intercept;
        if (t < best) {
            best = t;
            refractor = r;
        }
    }
    return best;
}

void AANS_ProfileInversion::path_add(const Sample& sample, double residual)
{
    size_t r = 0;
    first_arrival(sample.offset, r);
    const Refractor& f = m_refractors[r];
    const double p = f.slowness;
    // Lengths of the ray in the layers above the refractor, down and up,
    // and along its top.
    double total = sample.offset - f.crossover;
    for (int32_t i = 0; i < f.layer; ++i) {
        const double s = m_s[static_cast<size_t>(i)];
        total += 2.0 * m_nodeSpacing * s / std::sqrt(s * s - p * p);
    }
    if (!(total > 0.0)) return;
    const double share = residual / total;
    for (int32_t i = 0; i <= f.layer; ++i) {
        double length = sample.offset - f.crossover;
        if (i < f.layer) {
            const double s = m_s[static_cast<size_t>(i)];
            length = 2.0 * m_nodeSpacing * s / std::sqrt(s * s - p * p);
        }
        m_sumUpdate[static_cast<size_t>(i)] += sample.weight * length * share;
        m_sumWeight[static_cast<size_t>(i)] += sample.weight * length;
    }
}

void AANS_ProfileInversion::limit(double vMin, double vMax)
{
    const double sMin = 1000.0 / vMax;
    const double sMax = 1000.0 / vMin;
    for (double& s : m_s) s = std::clamp(s, sMin, sMax);
}

void AANS_ProfileInversion::smooth()
{
    std::vector<double> smoothed(m_s.size());
    const int32_t n = m_nodeCount;
    for (int32_t j = 0; j < n; ++j) {
        double sum = 0.0;
        double weights = 0.0;
        for (int32_t d = -3; d <= 3; ++d) {
            const int32_t k = j + d;
            if (k < 0 || k >= n) continue;
            const double w = 1.0 / (std::abs(d) + 1.0);
            sum += w * m_s[static_cast<size_t>(k)];
            weights += w;
        }
        smoothed[static_cast<size_t>(j)] = sum / weights;
    }
    m_s.swap(smoothed);
}

bool AANS_ProfileInversion::run()
{
    m_declined = true;
    m_residualMean = 0.0;
    m_depthDeepest = 0.0;
    m_modelled.clear();
    m_slowness->fill(0.0);
    if (!(m_nodeSpacing > 0.0) || !std::isfinite(m_nodeSpacing) || m_samples.empty()) return false;

    double minOffset = m_samples.front().offset;
    double maxOffset = minOffset;
    double sw = 0.0, swx = 0.0, swt = 0.0, swxx = 0.0, swxt = 0.0;
    for (const Sample& s : m_samples) {
        minOffset = std::min(minOffset, s.offset);
        maxOffset = std::max(maxOffset, s.offset);
        sw += s.weight;
        swx += s.weight * s.offset;
        swt += s.weight * s.time;
        swxx += s.weight * s.offset * s.offset;
        swxt += s.weight * s.offset * s.time;
    }
    if (maxOffset - minOffset < kMinSpanNodes * m_nodeSpacing || sw < kMinWeight) return false;
    const double denominator = sw * swxx - swx * swx;
    if (!(denominator > 0.0)) return false;
    const double slope = (sw * swxt - swx * swt) / denominator;
    if (!(slope > 0.0) || !std::isfinite(slope)) return false;

    // Start: a gradient from the apparent velocity of the nearest samples to
    // that of the line fit at a quarter of the largest offset.
    const double far = 1000.0 / slope;
    double near = far;
    double nearTime = 0.0;
    double nearOffset = 0.0;
    for (const Sample& s : m_samples)
        if (s.offset <= minOffset + m_nodeSpacing) {
            nearTime += s.weight * s.time;
            nearOffset += s.weight * s.offset;
        }
    if (nearTime > 0.0 && nearOffset > 0.0) near = 1000.0 * nearOffset / nearTime;
    const double gradient = (far - near) / std::max(maxOffset * 0.25, m_nodeSpacing);
    m_s.assign(static_cast<size_t>(m_nodeCount), 0.0);
    for (int32_t j = 0; j < m_nodeCount; ++j) {
        const double v = std::clamp(near + gradient * j * m_nodeSpacing, 600.0, 21000.0);
        m_s[static_cast<size_t>(j)] = 1000.0 / v;
    }

    m_sumUpdate.assign(m_s.size(), 0.0);
    m_sumWeight.assign(m_s.size(), 0.0);
    for (int32_t iteration = 0; iteration < kIterations; ++iteration) {
        refractors_build();
        std::fill(m_sumUpdate.begin(), m_sumUpdate.end(), 0.0);
        std::fill(m_sumWeight.begin(), m_sumWeight.end(), 0.0);
        for (const Sample& s : m_samples) {
            size_t r = 0;
            path_add(s, s.time - first_arrival(s.offset, r));
        }
        for (size_t i = 0; i < m_s.size(); ++i)
            if (m_sumWeight[i] > 0.0) m_s[i] += m_sumUpdate[i] / m_sumWeight[i];
        for (double& s : m_s)
            if (!std::isfinite(s)) s = 1000.0 / 600.0;
        limit(600.0, 21000.0);
        if (iteration < kSmoothedIterations) smooth();
    }
    limit(800.0, 20000.0);

    refractors_build();
    double residuals = 0.0;
    std::vector<std::pair<double, double>> modelled;
    for (const Sample& s : m_samples) {
        size_t r = 0;
        const double t = first_arrival(s.offset, r);
        residuals += std::fabs(s.time - t);
        m_depthDeepest = std::max(m_depthDeepest, m_refractors[r].layer * m_nodeSpacing);
        modelled.emplace_back(s.offset, t);
    }
    m_residualMean = residuals / static_cast<double>(m_samples.size());
    std::sort(modelled.begin(), modelled.end());
    for (const auto& pick : modelled)
        if (m_modelled.empty() || m_modelled.back().first != pick.first) m_modelled.push_back(pick);
    for (int32_t j = 0; j < m_nodeCount; ++j) m_slowness->set(j, m_s[static_cast<size_t>(j)]);
    m_declined = false;
    return true;
}

}  // namespace Tarnwick
