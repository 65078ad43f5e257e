/*
 * Refines the velocity and eta picks of one location by trial and error on its gather. Preparation
 * seeds pick lists from averaged input functions, and each pass then tries steps up and down at
 * one pick after another, measuring either the power of the whole stack or the coherence near the
 * pick. After the trials a pass weights, smooths and tapers the picks towards the starting ones,
 * then shrinks the steps. The pick lists, tapers and weights are matched by index, so edits must
 * keep the number and order of picks.
 */
#include "data/Velocity/pick_autoupdate.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/velocity_ic.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/pick_autoupdate";

// Passed to pick_add for edits during the search; seeding passes 1.0 and the final copy 10.0.
constexpr double kReplace = 20.0;

bool inRange(int32_t i, int32_t first, int32_t last)
{
    // An empty range is stored as first 0 and last -1, which the first test turns into false for
    // any index.
    return first <= last && i >= first && i <= last;
}

// A pick whose candidates all measure the same (no data near it) stays
// where it is: taking the first of equals would walk it to lower values by
// one step a pass.
void keepOnTie(double centre, double best, int32_t& kv, int32_t& ke)
{
    // If all nine candidates measure 5.0, the strict comparison in the search picks the first, kv
    // = ke = -1; the centre equals the best, so both go back to 0.
    if (best > 0.0 && centre >= best) kv = ke = 0;
}

}  // namespace

Pick_AutoUpdate::Pick_AutoUpdate()
    : m_traceWeights(std::make_shared<Array_Float_1D>(200)), m_workStack(std::make_shared<Array_Float_1D>(200))
{
}

Pick_AutoUpdate::~Pick_AutoUpdate() = default;

void Pick_AutoUpdate::set_value(VIC_PickList& list, double time, double value)
{
    list.pick_add(time, value, kReplace);
}

bool Pick_AutoUpdate::prepare(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi, int32_t count,
                              const std::shared_ptr<Gather>& gather)
{
    m_time0 = time0;
    m_digi = digi;
    m_count = count;
    m_gather = gather;
    // The corrector and its workers are kept between calls and rebuilt only when the count differs
    // or the axis moves by more than 0.1.
    if (!m_corrector || m_corrector->m_count != count || std::fabs(m_corrector->m_time0 - time0) > 0.1f ||
        std::fabs(m_corrector->m_digi - digi) > 0.1f)
        m_corrector = std::make_shared<Moveout_Array>(time0, digi, count, m_correctorWorkers);
    if (!gather || !m_output || !m_input || count <= 0 || !(digi > 0.0f)) return false;

    // Whole samples, at least one, so the pick loop always advances.
    const int32_t s = std::max<int32_t>(1, static_cast<int32_t>(m_pickInterval / digi + 0.5));
    if (s * static_cast<double>(digi) < kMinPickInterval) {
        VELMORA_REPORT("Pick_AutoUpdate: pick interval " + std::to_string(s * digi) + " ms below 20 ms, not updated");
        return false;
    }
    m_pickIntervalSamples = s;
    m_pickInterval = s * static_cast<double>(digi);

    const int32_t traces = gather->traceCount();
    if (m_traceWeights->length <= static_cast<uint64_t>(traces))
        m_traceWeights = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(traces) + 100);
    m_traceWeights->fill(1.0f);
    // Compared with the clamped length because short arrays are held at kMinLength; comparing with
    // count alone would allocate again on each call.
    if (m_workStack->length != std::max<uint64_t>(static_cast<uint64_t>(count), Array_Float_1D::kMinLength))
        m_workStack = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(count));

    m_startVelocity = VIC_PickList::create("Velocity");
    m_startEta = VIC_PickList::create("Eta");
    {
        // Lookup and insertion happen under one lock, so two callers that take it cannot both add
        // the same location.
        std::lock_guard<std::recursive_mutex> lock(m_output->m_mutex);
        m_location.reset();
        for (const auto& location : m_output->m_locations)
            if (location->m_inline == inlineNumber && location->m_crossline == crosslineNumber) {
                m_location = location;
                break;
            }
        if (!m_location) {
            m_location = VIC_PickLocation::create(inlineNumber, crosslineNumber);
            m_output->m_locations.push_back(m_location);
        }
    }
    m_startVelocityFunction = m_input->averaged_function("Velocity", inlineNumber, crosslineNumber, time0, digi, count);
    m_startEtaFunction = m_input->averaged_function("Eta", inlineNumber, crosslineNumber, time0, digi, count);
    // Needs the starting functions set just above. This power is the reference for the improvement
    // reported after each pass.
    m_intial_power = m_best_power = stack_power(Functions::Starting);

    const double K = 0.5 / m_pickInterval;
    auto taper = [K](double t, double first, double last) {
        // A product of two smooth steps: far from the other end, a pick on a window edge gets 0.5,
        // one interval inside about 0.73 and one interval outside about 0.27.
        return static_cast<float>(0.5 * (1.0 + std::tanh((t - first) * K)) * 0.5 * (1.0 + std::tanh((last - t) * K)));
    };
    m_velocityTaper.clear();
    m_etaTaper.clear();
    m_velocityRangeFirst = m_etaRangeFirst = 0;
    m_velocityRangeLast = m_etaRangeLast = -1;
    bool velocityStarted = false, etaStarted = false;
    int32_t index = 0;
    for (int32_t k = 0; k < count; k += s, ++index) {
        const double t = time0 + static_cast<double>(k) * digi;
        m_startVelocity->pick_add(t, m_startVelocityFunction->m_data[k], 1.0);
        m_startEta->pick_add(t, m_startEtaFunction->m_data[k], 1.0);
        m_velocityTaper.push_back(taper(t, m_velocityWindowFirst, m_velocityWindowLast));
        m_etaTaper.push_back(taper(t, m_etaWindowFirst, m_etaWindowLast));
        if (t >= m_velocityWindowFirst && t <= m_velocityWindowLast) {
            if (!velocityStarted) m_velocityRangeFirst = index;
            velocityStarted = true;
            m_velocityRangeLast = index;
        }
        if (t >= m_etaWindowFirst && t <= m_etaWindowLast) {
            if (!etaStarted) m_etaRangeFirst = index;
            etaStarted = true;
            m_etaRangeLast = index;
        }
    }
    m_pickCount = index;
    // Cloning gives the measurement lists a pick at the same times and indices as the velocity
    // list; the search then overwrites their values.
    m_velocity = m_startVelocity->clone();
    m_powerRange = m_startVelocity->clone();
    m_crossCorr = m_startVelocity->clone();
    m_eta = m_startEta->clone();

    m_searchFirst = 0;
    m_searchLast = -1;
    // The search covers the span from the earlier window's start to the later one's end. Picks in
    // a gap between the windows are visited too, but with the centre as their only candidate.
    if (velocityStarted && etaStarted) {
        m_searchFirst = std::min(m_velocityRangeFirst, m_etaRangeFirst);
        m_searchLast = std::max(m_velocityRangeLast, m_etaRangeLast);
    } else if (velocityStarted) {
        m_searchFirst = m_velocityRangeFirst;
        m_searchLast = m_velocityRangeLast;
    } else if (etaStarted) {
        m_searchFirst = m_etaRangeFirst;
        m_searchLast = m_etaRangeLast;
    }
    return true;
}

void Pick_AutoUpdate::correct(Functions which)
{
    std::shared_ptr<Array_Float_1D> v = m_startVelocityFunction;
    std::shared_ptr<Array_Float_1D> e = m_startEtaFunction;
    if (which == Functions::Trial) {
        v = m_trialVelocity->sample(0.0f, m_time0, m_digi, m_count);
        e = m_trialEta->sample(0.0f, m_time0, m_digi, m_count);
    } else if (which == Functions::Current) {
        v = m_velocity->sample(0.0f, m_time0, m_digi, m_count);
        e = m_eta->sample(0.0f, m_time0, m_digi, m_count);
    }
    m_corrector->apply_vfunc_efunc(m_gather, static_cast<float>(m_stretchMute), v, e);
}

double Pick_AutoUpdate::stack_power(Functions which)
{
    if (!m_gather) return 0.0;
    correct(which);
    const auto corrected = m_corrector->gather_corrected();
    // Read after the correction, because without a limit of its own the stack uses the largest
    // offsets left by the stretch mute of exactly this correction.
    const auto limit = m_offsetLimit ? m_offsetLimit : m_corrector->m_maxOffset;
    const auto stack = Moveout_Array::stack_offset_limited(corrected, limit, m_count);
    double power = 0.0;
    if (stack)
        for (int32_t k = 0; k < m_count; ++k) power += static_cast<double>(stack->m_data[k]) * stack->m_data[k];
    return power;
}

double Pick_AutoUpdate::crosscorr_power(Functions which, int32_t centre, int32_t window)
{
    if (!m_gather) return 0.0;
    correct(which);
    const auto corrected = m_corrector->gather_corrected();
    const auto limit = m_offsetLimit ? m_offsetLimit : m_corrector->m_maxOffset;
    return Moveout_Array::coherence_offset_limited(corrected, m_traceWeights, limit, m_workStack, m_count, centre,
                                                   window);
}

void Pick_AutoUpdate::pick_weights(const VIC_PickList& values)
{
    const size_t n = values.m_picks.size();
    m_pickWeights.assign(n, 1.0f);
    if (n == 0) return;
    double rmin = values.m_picks[0]->value, rmax = rmin;
    for (const auto& p : values.m_picks) {
        rmin = std::min(rmin, p->value);
        rmax = std::max(rmax, p->value);
    }
    // Values are scaled to 0.1 to 1 and then squared: 0, 50 and 100 give weights 0.01, 0.3025 and
    // 1. The 0.001 avoids a zero divisor when all values are equal, in which case each weight is
    // 0.01.
    const double a = 0.9 / (std::max(rmin + 0.001, rmax) - rmin);
    for (size_t i = 0; i < n; ++i) {
        const double q = a * (values.m_picks[i]->value - rmin) + 0.1;
        m_pickWeights[i] = static_cast<float>(q * q);
    }
}

void Pick_AutoUpdate::smooth_picks(int32_t sweeps)
{
    for (int32_t sweep = 0; sweep < sweeps; ++sweep) {
        for (VIC_PickList* list : {m_velocity.get(), m_eta.get()}) {
            const size_t n = list->m_picks.size();
            if (n < 3 || m_pickWeights.size() < n) continue;
            // Copies let each sweep average the values from before it, not neighbours already
            // smoothed in the same sweep. The first and last pick are never changed.
            std::vector<double> x(n), t(n);
            for (size_t k = 0; k < n; ++k) {
                x[k] = list->m_picks[k]->value;
                t[k] = list->m_picks[k]->time;
            }
            const auto& q = m_pickWeights;
            for (size_t k = 1; k + 1 < n; ++k) {
                // A pick with a strong response resists its neighbours: 2100 between two picks of
                // 2000 becomes 2050 with equal weights, but about 2099 when its weight is 1 and
                // theirs are 0.01.
                double v = (0.5 * q[k] * x[k] + 0.25 * q[k - 1] * x[k - 1] + 0.25 * q[k + 1] * x[k + 1]) /
                           (0.5 * q[k] + 0.25 * q[k - 1] + 0.25 * q[k + 1]);
                if (list == m_eta.get()) v = positive(v);
                set_value(*list, t[k], v);
            }
        }
    }
}

void Pick_AutoUpdate::taper_blend()
{
    const size_t nv = std::min({m_velocity->m_picks.size(), m_startVelocity->m_picks.size(), m_velocityTaper.size()});
    for (size_t i = 0; i < nv; ++i) {
        // Weight 1 keeps the updated pick and 0 restores the starting one. Values are written
        // directly into the picks, so times and count stay as they are.
        const float w = m_velocityTaper[i];
        const float v = (1.0f - w) * static_cast<float>(m_startVelocity->m_picks[i]->value) +
                        w * static_cast<float>(m_velocity->m_picks[i]->value);
        m_velocity->m_picks[i]->value = v;
    }
    const size_t ne = std::min({m_eta->m_picks.size(), m_startEta->m_picks.size(), m_etaTaper.size()});
    const double E = m_etaWindowFirst;
    for (size_t i = 0; i < ne; ++i) {
        const float w = m_etaTaper[i];
        float e = (1.0f - w) * static_cast<float>(m_startEta->m_picks[i]->value) +
                  w * static_cast<float>(m_eta->m_picks[i]->value);
        e = static_cast<float>(positive(e));
        const double t = m_eta->m_picks[i]->time;
        // Eta fades in ahead of its window, the starting share included: with E = 1000 it is 0
        // before 500, halved at 750 and whole from 1000 on.
        if (t < E / 2)
            e = 0.0f;
        else if (t <= E)
            e = static_cast<float>(e * (t - E / 2) * 2 / E);
        m_eta->m_picks[i]->value = positive(e);
    }
}

void Pick_AutoUpdate::write_result()
{
    auto eta = m_location->list_get("Eta");
    auto velocity = m_location->list_get("Velocity");
    // Emptied first so that picks from an earlier update at other times do not survive among the
    // new ones.
    eta->m_picks.clear();
    velocity->m_picks.clear();
    for (const auto& p : m_eta->m_picks) eta->pick_add(p->time, p->value, 10.0);
    for (const auto& p : m_velocity->m_picks) velocity->pick_add(p->time, p->value, 10.0);
}

void Pick_AutoUpdate::update_picks(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi,
                                   int32_t count, const std::shared_ptr<Gather>& gather)
{
    if (!prepare(inlineNumber, crosslineNumber, time0, digi, count, gather)) return;
    double dv = m_velocityIncrement;
    double de = m_etaIncrement;
    for (int32_t p = 0; p < m_passes; ++p) {
        const bool last = p == m_passes - 1;
        // Winners go into m_velocity and m_eta, while the trial lists get their old values back
        // after each pick. Each pick is thus judged against the state at the start of the pass,
        // not against neighbours already moved.
        m_trialVelocity = m_velocity->clone();
        m_trialEta = m_eta->clone();
        for (int32_t i = m_searchFirst; i <= m_searchLast; ++i) {
            const double vp = m_velocity->pick_at(i)->value;
            const double ep = m_eta->pick_at(i)->value;
            const double t = m_velocity->pick_at(i)->time;
            // Half-width of the trial grid in each direction: nine candidates inside both windows,
            // three inside one, one inside neither. Each candidate costs a correction and stack of
            // the whole gather.
            const int32_t a = inRange(i, m_velocityRangeFirst, m_velocityRangeLast) ? 1 : 0;
            const int32_t b = inRange(i, m_etaRangeFirst, m_etaRangeLast) ? 1 : 0;
            int32_t bestKv = 0, bestKe = 0;
            double best = 0.0, largest = 0.0, smallest = 1e40, centre = -1.0;
            for (int32_t ke = -b; ke <= b; ++ke) {
                for (int32_t kv = -a; kv <= a; ++kv) {
                    set_value(*m_trialVelocity, t, vp + kv * dv);
                    set_value(*m_trialEta, t, ep + ke * de);
                    const double power = stack_power(Functions::Trial);
                    if (kv == 0 && ke == 0) centre = power;
                    if (power > best) {
                        best = power;
                        bestKv = kv;
                        bestKe = ke;
                    }
                    largest = std::max(largest, power);
                    smallest = std::min(smallest, power);
                    if (last && i % 10 == 0)
                        std::cout << "Pick_AutoUpdate::update_picks candidate pick = " << i << " kv = " << kv
                                  << " ke = " << ke << " power = " << power << std::endl;
                }
            }
            keepOnTie(centre, best, bestKv, bestKe);
            // The spread tells how strongly the stack reacts to this pick and becomes its
            // smoothing weight.
            set_value(*m_powerRange, t, largest - smallest);
            set_value(*m_velocity, t, vp + bestKv * dv);
            set_value(*m_eta, t, positive(ep + bestKe * de));
            set_value(*m_trialVelocity, t, vp);
            set_value(*m_trialEta, t, ep);
            if (last)
                std::cout << "Pick_AutoUpdate::update_picks pick = " << i << " range = " << (largest - smallest)
                          << " kv = " << bestKv << " ke = " << bestKe << " dv = " << dv << " de = " << de
                          << std::endl;
        }
        // The order matters: weights come from this pass's spreads, smoothing uses them, and the
        // blend comes last to pull picks outside the windows back to the start.
        pick_weights(*m_powerRange);
        // With 10 passes, passes 0 to 6 get three sweeps and the last three get one, so late, fine
        // steps are smoothed less.
        smooth_picks(p < m_passes - 3 ? 3 : 1);
        taper_blend();
        // Holds the power after this pass, whether or not an earlier pass reached more.
        m_best_power = stack_power(Functions::Current);
        const double improvement = m_intial_power > 0.0 ? m_best_power * 100.0 / m_intial_power - 100.0 : 0.0;
        std::cout << "Pick_AutoUpdate::update_picks pass = " << p << " improvement % = " << improvement
                  << " best power = " << m_best_power << " initial power = " << m_intial_power << std::endl;
        dv *= 0.8;
        de *= 0.8;
    }
    write_result();
}

void Pick_AutoUpdate::update_picks_crosscorr(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi,
                                             int32_t count, const std::shared_ptr<Gather>& gather)
{
    if (!prepare(inlineNumber, crosslineNumber, time0, digi, count, gather)) return;
    double dv = m_velocityIncrement;
    double de = m_etaIncrement;
    const int32_t w = static_cast<int32_t>(m_crossCorrWindow / digi + 0.5);
    for (int32_t p = 0; p < m_passes; ++p) {
        m_trialVelocity = m_velocity->clone();
        m_trialEta = m_eta->clone();
        auto crossCorr = m_location->list_get("CrossCorr");
        crossCorr->m_picks.clear();
        // Unlike the power search, this one tries nine candidates at each pick whatever the
        // windows; the taper blend afterwards limits the effect outside them.
        const int32_t n = static_cast<int32_t>(m_velocity->m_picks.size());
        for (int32_t u = 0; u < n; ++u) {
            const double vp = m_velocity->pick_at(u)->value;
            const double ep = positive(m_eta->pick_at(u)->value);
            const double t = m_velocity->pick_at(u)->time;
            const int32_t c = static_cast<int32_t>((t - time0) / digi + 0.5);
            int32_t bestKv = 0, bestKe = 0;
            double best = 0.0, centre = -1.0;
            for (int32_t ke = -1; ke <= 1; ++ke) {
                for (int32_t kv = -1; kv <= 1; ++kv) {
                    set_value(*m_trialVelocity, t, vp + kv * dv);
                    double e = ep + ke * de;
                    // With ep = 0.02 and de = 0.05 the lower trial would be -0.03 and is measured
                    // at 0 instead.
                    if (m_positive_eta && e < 0.0) e = 0.0;
                    set_value(*m_trialEta, t, e);
                    const double value = crosscorr_power(Functions::Trial, c, w);
                    if (kv == 0 && ke == 0) centre = value;
                    // Starting from 0 means a negative coherence never wins, so a pick with no
                    // positive candidate stays in place and records 0.
                    if (value > best) {
                        best = value;
                        bestKv = kv;
                        bestKe = ke;
                    }
                }
            }
            keepOnTie(centre, best, bestKv, bestKe);
            // This copy goes to the output location and is refilled in each pass; the one in
            // m_crossCorr supplies the smoothing weights.
            crossCorr->pick_add(t, best, kReplace);
            set_value(*m_crossCorr, t, best);
            set_value(*m_velocity, t, vp + bestKv * dv);
            set_value(*m_eta, t, positive(ep + bestKe * de));
            set_value(*m_trialVelocity, t, vp);
            set_value(*m_trialEta, t, ep);
        }
        pick_weights(*m_crossCorr);
        // The last pass skips smoothing, so the final picks are the winning candidates changed
        // only by the taper blend.
        if (p < m_passes - 1) smooth_picks(1);
        taper_blend();
        m_best_power = stack_power(Functions::Current);
        dv *= 0.8;
        de *= 0.8;
    }
    write_result();
}

}  // namespace Tarnwick
