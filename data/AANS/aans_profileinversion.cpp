/*
 * Turns first-arrival times against offset into one slowness per depth node, by two separate
 * routes that both end in m_slowness. run() works on the samples kept by sample_add(): it derives
 * a start model from the time curve, then repeatedly rebuilds the refractors from m_s, traces each
 * sample, applies the averaged corrections, clamps and smooths. update() works on m_picks instead
 * and lets the owned profile trace the rays, scaling node slownesses by the ratio of predicted to
 * observed time. Slowness is 1000 / velocity throughout, so times are in ms and a velocity ceiling
 * is a slowness floor.
 */
#include "data/AANS/aans_profileinversion.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace Tarnwick {

namespace {

// These two gates are read by run(); update() tests the same limits with literals of its own, so a
// change here does not reach it.
constexpr double kMinSpanNodes = 10.0;
constexpr double kMinWeight = 1000.0;

}  // namespace

AANS_Profile_Test1D::AANS_Profile_Test1D(int32_t nodeCount, double nodeSpacing)
    : m_nodeCount(std::max<int32_t>(nodeCount, 2)), m_nodeSpacing(nodeSpacing)
{
    m_slowness = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_nodeCount));
    m_profile = std::make_shared<AANS_Profile>(m_nodeCount, kProfileTop, m_nodeSpacing, 1);
}

AANS_Profile_Test1D::~AANS_Profile_Test1D() = default;

// The negated comparison also turns away a NaN weight. Offsets are stored as distances, so -250
// and 250 fall on the same point of the time curve, and the tracing can rely on offsets of at
// least 0.
void AANS_Profile_Test1D::sample_add(double weight, double time, double offset)
{
    if (!(weight > 0.0) || !std::isfinite(weight) || !std::isfinite(time) || !std::isfinite(offset)) return;
    m_samples.push_back({weight, time, std::fabs(offset)});
}

// Must run again after every change of m_s, since first_arrival() and path_add() combine these
// entries with the slownesses. Entry 0 is the direct wave, with no intercept and valid from offset
// 0. A deeper layer gets an entry when it is strictly faster than everything above it, which keeps
// the square root below real and above zero.
void AANS_Profile_Test1D::refractors_build()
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
                // Example with spacing 10, s = 1.0 above p = 0.6: c = 0.8, so the layer adds 20 *
                // 0.8 = 16 ms of intercept and 20 * 0.6 / 0.8 = 15 of crossover. The crossover is
                // where the head wave begins to exist, not where it becomes first: here it
                // overtakes the direct wave at offset 40.
                const double c = std::sqrt(s * s - p * p);
                intercept += dz2 * c;
                crossover += dz2 * p / c;
            }
            m_refractors.push_back({k, p, intercept, crossover});
            slowest = p;
        }
    }
}

// Entry 0 accepts any offset from 0 up, so with finite slownesses the result is finite. On a tie
// the shallower refractor stays. With slownesses 1.0 over 0.6 at spacing 10, offset 30 gives the
// direct wave (30 against 34 ms) and offset 50 the head wave (46 against 50 ms).
double AANS_Profile_Test1D::first_arrival(double offset, size_t& refractor) const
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

// Spreads the residual evenly over the ray's length, so each layer it touches is asked for the
// same slowness change. For slownesses 1.0 over 0.6 at spacing 10 and offset 50, the ray has 25 in
// the top layer and 35 along the refractor; a residual of 6 ms asks for 6 / 60 = 0.1 in both. The
// sums are weighted by weight * length, and run() divides them to get the mean request per layer.
void AANS_Profile_Test1D::path_add(const Sample& sample, double residual)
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
    // A direct wave at offset 0 has no length and would divide by zero, so it contributes nothing.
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

// The bounds swap on conversion: the highest velocity gives the lowest slowness. A NaN would pass
// through the clamp unchanged, which is why run() replaces non-finite values first.
void AANS_Profile_Test1D::limit(double vMin, double vMax)
{
    const double sMin = 1000.0 / vMax;
    const double sMax = 1000.0 / vMin;
    for (double& s : m_s) s = std::clamp(s, sMin, sMax);
}

// Needs at least one sample, which run() checks beforehand. Picks at 0, 100 and 200 with times 0,
// 100 and 150 give slownesses 1, 0.75 and 0.5 and turning depths of about 0, 12.7 and 51.6; a node
// halfway between the last two depths gets 0.625.
void AANS_Profile_Test1D::start_model()
{
    // The mean time of every distinct offset, in ascending offset.
    std::vector<Sample> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end(), [](const Sample& a, const Sample& b) { return a.offset < b.offset; });
    std::vector<double> x;
    std::vector<double> t;
    for (size_t i = 0; i < sorted.size();) {
        double weight = 0.0;
        double time = 0.0;
        size_t k = i;
        for (; k < sorted.size() && sorted[k].offset == sorted[i].offset; ++k) {
            weight += sorted[k].weight;
            time += sorted[k].weight * sorted[k].time;
        }
        x.push_back(sorted[i].offset);
        t.push_back(time / weight);
        i = k;
    }
    // Slowness of the curve at every offset, made non-increasing (the rays
    // of larger offsets turn deeper, in faster layers).
    const size_t n = x.size();
    const double fastest = 1000.0 / 21000.0;
    const double slowest = 1000.0 / 600.0;
    std::vector<double> p(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i == 0 ? 0 : i - 1;
        const size_t b = i + 1 < n ? i + 1 : n - 1;
        // A central difference inside the curve, one-sided at both ends; a single distinct offset
        // gives slope 0, which the clamp turns into the fastest slowness. Capping by the previous
        // value before clamping keeps the sequence non-increasing.
        double slope = x[b] > x[a] ? (t[b] - t[a]) / (x[b] - x[a]) : 0.0;
        if (i > 0) slope = std::min(slope, p[i - 1]);
        p[i] = std::clamp(slope, fastest, slowest);
    }
    // Turning depth of the ray that emerges at each offset (Herglotz-
    // Wiechert): z = (1 / pi) * integral over 0 .. x of acosh(p(x') / p(x)).
    std::vector<double> depth(n);
    for (size_t i = 0; i < n; ++i) {
        // The floor of 1 keeps rounding from pushing the argument out of the domain of acosh.
        const auto f = [&](size_t j) { return std::acosh(std::max(1.0, p[j] / p[i])); };
        // The stretch from offset 0 to the first pick has no data, so it is taken at the first
        // pick's slowness.
        double integral = f(0) * x[0];
        for (size_t j = 0; j < i; ++j) integral += 0.5 * (f(j) + f(j + 1)) * (x[j + 1] - x[j]);
        depth[i] = integral / 3.14159265358979323846;
    }
    // The nodes take the slowness at their depth: that of the shallowest
    // ray above the first turning depth, that of the deepest below the last.
    m_s.assign(static_cast<size_t>(m_nodeCount), p[0]);
    // The index only moves forward, which works because both the node depths and the turning
    // depths never decrease. Where several rays share a depth, the last of them is used.
    size_t i = 0;
    for (int32_t j = 0; j < m_nodeCount; ++j) {
        const double z = j * m_nodeSpacing;
        while (i + 1 < n && depth[i + 1] <= z) ++i;
        double s = p[i];
        if (z > depth[i] && i + 1 < n && depth[i + 1] > depth[i])
            s = p[i] + (p[i + 1] - p[i]) * (z - depth[i]) / (depth[i + 1] - depth[i]);
        m_s[static_cast<size_t>(j)] = s;
    }
}

// Dividing by the weights actually used leaves a constant model unchanged, also at the ends: node
// 0 sums 1 + 1/2 + 1/3 + 1/4 over itself and the three nodes below. The separate buffer keeps
// already smoothed values out of later sums.
void AANS_Profile_Test1D::smooth()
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

// Results are reset before any check, so a declined run leaves zeros rather than the previous
// model. The samples are kept, and a further run starts again from them, not from the last result.
bool AANS_Profile_Test1D::run()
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
    // The weighted least-squares slope serves only as a gate here; the start model comes from the
    // local slopes of the curve.
    const double slope = (sw * swxt - swx * swt) / denominator;
    if (!(slope > 0.0) || !std::isfinite(slope)) return false;

    start_model();

    m_sumUpdate.assign(m_s.size(), 0.0);
    m_sumWeight.assign(m_s.size(), 0.0);
    for (int32_t iteration = 0; iteration < kIterations; ++iteration) {
        refractors_build();
        std::fill(m_sumUpdate.begin(), m_sumUpdate.end(), 0.0);
        std::fill(m_sumWeight.begin(), m_sumWeight.end(), 0.0);
        // All samples are traced on the same model and the corrections applied afterwards, so the
        // order of the samples does not steer the result beyond rounding. Nodes below the deepest
        // ray have no weight and keep their slowness until smoothing.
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

    // The last correction and the tighter limits changed m_s, so the refractors are rebuilt before
    // the final residuals are taken.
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
    // Equal offsets have equal modelled times, since the time depends on the offset alone, so
    // dropping repeats loses nothing.
    std::sort(modelled.begin(), modelled.end());
    for (const auto& pick : modelled)
        if (m_modelled.empty() || m_modelled.back().first != pick.first) m_modelled.push_back(pick);
    for (int32_t j = 0; j < m_nodeCount; ++j) m_slowness->set(j, m_s[static_cast<size_t>(j)]);
    m_declined = false;
    return true;
}

// ============================================================================
// Inversion by ray tracing on the profile
// ============================================================================

void AANS_Profile_Test1D::update()
{
    UpdateOK = false;
    AANS_Profile& p = *m_profile;
    const int32_t n = p.m_nodeCountZ;
    const double sp = p.m_nodeSpacing;
    const auto un = static_cast<uint64_t>(n);
    m_ratioSum = std::make_shared<Array_Double_1D>(un);
    m_weightSum = std::make_shared<Array_Double_1D>(un);
    m_hitCount = std::make_shared<Array_I32_1D>(un);
    // A new array replaces the old one, so a pointer copied from slowness() earlier keeps the
    // former values; run() by contrast refills the existing array in place.
    m_slowness = std::make_shared<Array_Double_1D>(un);
    double* S = m_slowness->m_data;
    double* ratio = m_ratioSum->m_data;
    double* weight = m_weightSum->m_data;
    int32_t* hits = m_hitCount->m_data;
    std::fill(S, S + n, 0.0);
    std::fill(ratio, ratio + n, 0.0);
    std::fill(weight, weight + n, 0.0);
    std::fill(hits, hits + n, 0);

    // A level profile with its surface just below elevation 0.
    double maxOffset = 0.0;
    for (const auto& k : m_picks) maxOffset = std::max(maxOffset, k.offset);
    const double lineLength = maxOffset + 5.0 * sp;
    p.setLine(0.0, 0.0, lineLength, 0.0);
    const float bottom = static_cast<float>(-(n - 1) * sp);
    p.m_maximumZ = 0.0f;
    p.m_minimumZ = bottom;
    for (const auto& c : p.ColumnList) {
        c->MaximumZ = 0.0f;
        c->MinimumZ = bottom;
        c->value(Hdr::Elevation) = -0.00001;
        c->elevation_update();
    }
    if (!p.m_valid && p.NumColumnsUsed >= AANS_Profile::kMaxColumns) return;

    LinearFit fit;
    double minX = 1e30, maxX = -1e30, weightSum = 0.0;
    for (const auto& k : m_picks) {
        fit.add(k.offset, k.time, k.weight);
        minX = std::min(minX, k.offset);
        maxX = std::max(maxX, k.offset);
        weightSum += k.weight;
    }
    // Written as negated comparisons so that a NaN span or weight also ends the update. The fit is
    // prepared last and must succeed before it is computed.
    if (m_picks.empty() || !(maxX - minX >= 10.0 * sp) || !(weightSum >= 1000.0) || !fit.prepare()) return;
    fit.compute(10);
    const double slope = fit.m_b;

    // Starting model from the line fit; a slope that is not positive (or not
    // a number) has no velocity of its own and starts at the lower limits.
    double vTop = 800.0;
    double vBottom = 880.0;
    if (slope > 0.0 && std::isfinite(slope)) {
        // The line's own velocity is 1000 / slope; the model starts at a fifth of it and ends at
        // twice that, within the limits. A slope of 0.1 gives 2000 at the top and 20000 at the
        // bottom. The factor 1.1 keeps velocity growing with depth when the top is held at its
        // lower limit.
        vTop = std::clamp(200.0 / slope, 800.0, 8000.0);
        vBottom = std::min(std::max(1.1 * vTop, 2000.0 / slope), 22000.0);
    }
    const double g = (vBottom - vTop) / (n - 1);
    for (int32_t k = 0; k < n; ++k) S[k] = 1000.0 / (vTop + k * g);

    const double zs = -static_cast<double>(0.01f * static_cast<float>(sp));
    std::vector<std::pair<int32_t, double>> entries;
    std::set<int64_t> seen;
    for (int32_t h = 1; h <= kIterations; ++h) {
        m_maxRayDepth = 0.0;
        std::fill(ratio, ratio + n, 0.0);
        // The tiny start value keeps the later division defined for nodes no ray touches.
        std::fill(weight, weight + n, 1e-20);
        std::fill(hits, hits + n, 0);
        for (int32_t k = 0; k < n; ++k) {
            const float v = std::clamp(static_cast<float>(1000.0 / S[k]), 600.0f, 21000.0f);
            S[k] = 1000.0 / v;
        }
        // Every column gets the same slownesses, which keeps the traced model one-dimensional.
        for (const auto& c : p.ColumnList) {
            float* cs = c->Slowness->m_data;
            const int32_t m = std::min<int32_t>(n, static_cast<int32_t>(c->Slowness->length));
            for (int32_t k = 0; k < m; ++k) cs[k] = static_cast<float>(S[k]);
        }
        // The residual at which a pick's weight is halved; it tightens from about 273 ms in the
        // first iteration to about 15 in the last, so outliers count less and less.
        const double R = 300.0 / (h + 0.1);
        // The time field covers the whole line, whatever receiver came last.
        p.receiver_move(lineLength);
        p.m_azimuth = 0.0;
        p.setShot(zs);
        double N = 1e-10;
        double total = 0.0;
        // Refilled in each iteration and traced before that iteration's correction, so the final
        // curve, mean residual and ray depth describe the model just before the last change of S.
        m_predictedCurve.clear();
        seen.clear();
        for (const auto& pick : m_picks) {
            const double x = pick.offset;
            p.receiver_move(x);
            p.m_azimuth = 0.0;
            p.setReceiver(zs);
            const double P = p.ReceiverTime;
            const double zmin = p.Path_MinimumZ;
            const auto key = static_cast<int64_t>(x + 0.5);
            if (seen.insert(key).second) m_predictedCurve.emplace_back(x, P);
            m_maxRayDepth = std::max(m_maxRayDepth, -zmin);
            N += 1.0;
            const double r = P - pick.time;
            total += std::abs(r);
            const double m = std::abs(zs - zmin);
            // Deep and far rays count less. With spacing 10, ray depth 10, offset 30 and a
            // residual equal to R, the pick's weight is multiplied by 1/2 * 1/4 * 1/2 = 1/16.
            const double W = (sp / (m + sp)) * (sp / (x + sp)) * (R / (std::abs(r) + R)) * pick.weight;
            // Above 1 the model is too slow. The clamp limits the pull of a single pick, and a
            // pick time of 0 gives a neutral 1 instead of a division by zero.
            const double q = pick.time != 0.0 ? std::clamp(P / pick.time, 0.75, 1.3333) : 1.0;
            entries.clear();
            const AANS_Column& shot = p.column(0);
            entries.emplace_back(shot.Shot_UpperIndex, shot.m_shotWeightUpper);
            entries.emplace_back(shot.Shot_LowerIndex, shot.m_shotWeightLower);
            entries.emplace_back(p.Station_UpperIndex, p.Station_UpperWeight);
            entries.emplace_back(p.Station_LowerIndex, p.Station_LowerWeight);
            const int32_t nodes = std::min<int32_t>(p.PathNodeCount, static_cast<int32_t>(p.m_nodePool.size()));
            for (int32_t i = 0; i < nodes; ++i) {
                const AANS_PathNode& node = p.pathNode(i);
                // A point on a vertical grid line lies between two depth nodes and is shared by
                // its fraction: 0.25 gives 0.75 to the upper and 0.25 to the lower.
                if (node.IsVertical) {
                    entries.emplace_back(node.IndexZ, 1.0 - node.Fraction);
                    entries.emplace_back(node.IndexZ + 1, node.Fraction);
                } else {
                    entries.emplace_back(node.IndexZ, 1.0);
                }
            }
            for (const auto& [k, factor] : entries) {
                // The lower neighbour of the last node falls outside the arrays and is skipped.
                if (k < 0 || k >= n) continue;
                hits[k] += 1;
                ratio[k] += q * W * factor;
                weight[k] += W * factor;
            }
        }
        m_meanAbsResidual = total / N;
        for (int32_t k = 0; k < n; ++k) {
            // A node needs at least two hits to move; several may come from one ray, because each
            // path entry counts.
            if (hits[k] <= 1) continue;
            const double a = ratio[k] / weight[k];
            const double s = S[k];
            // Goes half way to the slowness that would cancel the mean ratio: for a = 1.1 and s =
            // 0.5 the target is 0.4545 and the new value about 0.477.
            double s1 = a > 0.0 ? s + 0.5 * (s / a - s) : s;
            s1 = std::max(s1, 0.001);
            double v = std::max(1000.0 / std::min(s1, 1000.0), 800.0);
            S[k] = 1000.0 / std::min(v, 21000.0);
        }
        if (h < 10) {
            // Smoothing reads from a copy so that neighbours already rewritten do not feed into
            // the next node.
            const std::vector<double> copy(S, S + n);
            for (int32_t k = 0; k < n; ++k) {
                double sum = 0.0;
                double wsum = 1e-12;
                for (int32_t l = std::max(0, k - 3); l <= std::min(n - 1, k + 3); ++l) {
                    const double w = 1.0 / (std::abs(k - l) + 1);
                    sum += w * copy[static_cast<size_t>(l)];
                    wsum += w;
                }
                const double s = std::max(sum / wsum, 0.001);
                const double v = std::max(1000.0 / std::min(s, 1000.0), 800.0);
                S[k] = 1000.0 / std::min(v, 20000.0);
            }
        }
    }
    UpdateOK = true;
}

}  // namespace Tarnwick
