/*
 * Estimates a better position for the shot or station of a gather from the picked times of its
 * traces. compute checks its inputs, reads the present and initial coordinates and calls
 * trace_errors, which also packs the refractors and fills the per-trace caches that collect and
 * readOtherEnds use. It then repeats a damped, weighted shift: each pass assigns refractors at the
 * latest estimate, estimates the point's own delay time per refractor and moves the point along
 * the shot-station directions. m_valid becomes true only after the last pass; a refusal leaves its
 * reason in m_message.
 */
#include "data/DelayTime/delaytimegeometryanalysis.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

std::string name(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

// A negative slot means the header was not found; the caller chooses what it then reads as.
double header(Trace& t, int32_t slot, double missing) { return slot < 0 ? missing : t.getHeader(slot); }

// Grows the pool to one entry more than there are traces, which the size test in collect counts
// on.
void growPool(std::vector<std::shared_ptr<DTGA_Entry>>& pool, int32_t traces)
{
    while (static_cast<int64_t>(pool.size()) <= traces) pool.push_back(std::make_shared<DTGA_Entry>());
}

}  // namespace

int32_t DelayTimeGeometryAnalysis::collect(double x, double y, std::vector<std::shared_ptr<DTGA_Entry>>& pool,
                                           std::vector<std::shared_ptr<DTGA_Entry>>& list)
{
    list.clear();
    int32_t largest = 0;
    const auto count = static_cast<int32_t>(m_cacheTraces.size());
    for (int32_t i = 0; i < count; ++i) {
        const double ox = m_cacheX[i];
        const double oy = m_cacheY[i];
        const double pick = m_cachePick[i];
        // Picks below 10 are treated as absent. The size test leaves the last pool entry unused:
        // 48 traces make a pool of 49, and the list can still reach 48.
        if (pick < 10.0 || list.size() + 1 >= pool.size()) continue;
        const double offset = std::sqrt((x - ox) * (x - ox) + (y - oy) * (y - oy));
        // The refractor is looked up at the midpoint of the two ends with the trial position's
        // offset, so a trace can change refractor from one pass to the next.
        const int32_t refractor = refractorAt((x + ox) / 2.0, (y + oy) / 2.0, offset);
        if (refractor <= 0) continue;
        // Entries are reused, not copied: the next collect on the same pool overwrites what an
        // earlier list still points to.
        auto& e = pool[list.size()];
        e->m_refractor = refractor;
        e->m_pick = pick;
        e->m_x = ox;
        e->m_y = oy;
        e->m_trace = m_cacheTraces[i];
        e->m_index = i;
        e->m_errorX = e->m_errorY = 0.0;
        e->m_offset = offset;
        // Points from the other end towards this point, so a positive distance along it moves the
        // point away from the other end.
        e->m_angle = std::atan2(y - oy, x - ox);
        e->m_velocity = 0.0;
        e->m_delayTime = 0.0;
        list.push_back(e);
        largest = std::max(largest, refractor);
    }
    return largest;
}

void DelayTimeGeometryAnalysis::cacheTraces()
{
    Gather& g = *m_gather;
    const int32_t count = g.traceCount();
    const int32_t ce = g.headerIndex(m_otherTable, "Easting");
    const int32_t cn = g.headerIndex(m_otherTable, "Northing");
    const int32_t cp = g.headerIndex("Trace", m_pickColumn);
    const auto n = static_cast<size_t>(std::max(count, 0));
    m_cacheTraces.resize(n);
    m_cacheX.assign(n, 0.0);
    m_cacheY.assign(n, 0.0);
    m_cachePick.assign(n, 0.0);
    const size_t refractors = m_refractors.size();
    // The outer index is the refractor number and row 0 stays zero. The size comes from
    // m_refractors, so packRefractors has to run first.
    m_cacheVelocity.assign(refractors + 1, std::vector<double>(n, 0.0));
    m_cacheDelay.assign(refractors + 1, std::vector<double>(n, 0.0));
    std::vector<std::pair<int32_t, int32_t>> slots(refractors + 1, {-1, -1});
    for (size_t r = 1; r <= refractors; ++r) {
        const auto layer = static_cast<int32_t>(r);
        slots[r] = {g.headerIndex(m_otherTable, name(DT_Strings::kVelocity, layer)),
                    g.headerIndex(m_otherTable, name(DT_Strings::kDelayTime, layer))};
    }
    for (int32_t i = 0; i < count; ++i) {
        auto trace = g.getTrace(i, false);
        m_cacheTraces[i] = trace;
        m_cacheX[i] = header(*trace, ce, 0.0);
        m_cacheY[i] = header(*trace, cn, 0.0);
        m_cachePick[i] = header(*trace, cp, 0.0);
        for (size_t r = 1; r <= refractors; ++r) {
            m_cacheVelocity[r][i] = header(*trace, slots[r].first, 0.0);
            m_cacheDelay[r][i] = header(*trace, slots[r].second, 0.0);
        }
    }
}

void DelayTimeGeometryAnalysis::packRefractors()
{
    m_refractors.clear();
    const int32_t count = m_model && m_model->branch() ? m_model->branch()->refractor_count() : 0;
    for (int32_t n = 1; n <= count; ++n) m_refractors.push_back(m_model->branch()->refractor(n));
}

int32_t DelayTimeGeometryAnalysis::refractorAt(double x, double y, double offset) const
{
    double minOffset = 0.0, maxOffset = 0.0, velocity = 0.0, delay = 0.0;
    // Both offset limits are inclusive, and where ranges overlap the lowest refractor number wins.
    for (size_t k = 0; k < m_refractors.size(); ++k)
        if (m_refractors[k].at(x, y, minOffset, maxOffset, velocity, delay) && minOffset <= offset &&
            offset <= maxOffset)
            return static_cast<int32_t>(k + 1);
    return 0;
}

void DelayTimeGeometryAnalysis::readOtherEnds(std::vector<std::shared_ptr<DTGA_Entry>>& list)
{
    for (auto& e : list) {
        const auto r = static_cast<size_t>(e->m_refractor);
        const auto i = static_cast<size_t>(e->m_index);
        // A refractor beyond the cache reads as velocity 0, which the loops over the entries skip.
        e->m_velocity = r < m_cacheVelocity.size() ? m_cacheVelocity[r][i] : 0.0;
        e->m_delayTime = r < m_cacheDelay.size() ? m_cacheDelay[r][i] : 0.0;
    }
}

void DelayTimeGeometryAnalysis::trace_errors()
{
    m_traceErrors.clear();
    m_traceErrorCount = 0;
    for (int32_t k = 0; k <= kMaxKey; ++k) m_pointDelayTimes[k] = m_estimatedDelayTimes[k] = 0.0;
    if (!m_gather || !m_model || !m_model->branch()) return;
    growPool(m_traceErrorPool, m_gather->traceCount());
    packRefractors();
    cacheTraces();
    // Uses a pool of its own, so the passes in compute do not overwrite these errors, which belong
    // to the current position.
    const int32_t largest = collect(m_currentX, m_currentY, m_traceErrorPool, m_traceErrors);
    m_traceErrorCount = static_cast<int32_t>(m_traceErrors.size());
    readOtherEnds(m_traceErrors);
    for (int32_t r = 1; r <= largest; ++r) {
        double sum = 0.0;
        double n = 0.0;
        for (const auto& e : m_traceErrors) {
            if (e->m_refractor != r || !(e->m_velocity > 0.0)) continue;
            sum += e->m_pick - e->m_offset * 1000.0 / e->m_velocity - e->m_delayTime;
            n += 1.0;
        }
        // The mean residual stands in for the point's own delay time at this refractor; the tiny
        // term avoids 0 / 0 when no entry qualifies.
        const double mu = sum / (n + 1e-10);
        for (auto& e : m_traceErrors) {
            if (e->m_refractor != r || !(e->m_velocity > 0.0)) continue;
            // Distance implied by the pick minus the actual offset. Pick 600, other delay 50, mu
            // 50 and velocity 2000 imply 1000; at offset 900 the error is 100, pointing away from
            // the other end.
            const double d = (e->m_pick - e->m_delayTime - mu) * e->m_velocity * 0.001 - e->m_offset;
            e->m_errorX = std::cos(e->m_angle) * d;
            e->m_errorY = std::sin(e->m_angle) * d;
        }
    }
}

void DelayTimeGeometryAnalysis::compute()
{
    m_valid = false;
    m_predictedChange[0] = m_predictedChange[1] = 0.0;
    m_entries.clear();
    m_entryCount = 0;
    m_message.clear();
    if (!m_gather || m_gather->traceCount() < 1) {
        m_message = "No valid gather";
        return;
    }
    if (!m_model) {
        m_message = "No valid delay time model";
        return;
    }
    if (!m_model->branch() || m_model->branch()->refractor_count() <= 0) {
        m_message = "Branch not valid";
        return;
    }
    m_kind = Tools_Gather::gather_kind(m_gather);
    if (m_kind != "Shot" && m_kind != "Station") {
        m_message = "Must be shot or station";
        return;
    }
    if (!m_gather->headerExists("Trace", m_pickColumn)) {
        m_message = "Invalid pick name";
        return;
    }
    for (int32_t k = 0; k <= kMaxKey; ++k) m_estimatedDelayTimes[k] = 0.0;
    // Comes before the header checks and slot lookups below, so these see the gather as this call
    // leaves it.
    m_model->gather_update(m_gather, 0);
    Gather& g = *m_gather;
    const std::string delay1 = name(DT_Strings::kDelayTime, 1);
    const std::string velocity1 = name(DT_Strings::kVelocity, 1);
    if (!g.headerExists("Shot", delay1) || !g.headerExists("Station", delay1) || !g.headerExists("Shot", velocity1) ||
        !g.headerExists("Station", velocity1)) {
        m_message = "Invalid delay time solution";
        return;
    }
    // The traces of a shot gather share the shot and differ in station, so the varying end is read
    // from the opposite table.
    m_otherTable = m_kind == "Shot" ? "Station" : "Shot";
    Trace& first = *g.getTrace(0, false);
    m_id = first.getHeaderInt64(g.headerIndex(m_kind, m_kind + "ID"));
    growPool(m_entryPool, g.traceCount());
    m_currentX = header(first, g.headerIndex(m_kind, "Easting"), 0.0);
    m_currentY = header(first, g.headerIndex(m_kind, "Northing"), 0.0);
    // Without an initial coordinate the current one is used, which makes the current change 0.
    m_initialX = header(first, g.headerIndex(m_kind, "Easting_Initial"), m_currentX);
    m_initialY = header(first, g.headerIndex(m_kind, "Northing_Initial"), m_currentY);
    m_estimateX = m_currentX;
    m_estimateY = m_currentY;
    m_currentChange[0] = m_currentX - m_initialX;
    m_currentChange[1] = m_currentY - m_initialY;

    // Needs the coordinates and m_otherTable set above. It also zeroes m_pointDelayTimes, so the
    // loop that fills them has to follow it.
    trace_errors();
    const int32_t refractors = m_model->branch()->refractor_count();
    for (int32_t r = 1; r <= std::min(refractors, DT_Strings::kMaxNumber); ++r)
        m_pointDelayTimes[r] = header(first, g.headerIndex(m_kind, name(DT_Strings::kDelayTime, r)), 0.0);

    for (int32_t k = 0; k < kIterations; ++k) {
        const int32_t largest = collect(m_estimateX, m_estimateY, m_entryPool, m_entries);
        m_entryCount = static_cast<int32_t>(m_entries.size());
        // Counts entries of all refractors together, including those without a velocity. Leaving
        // here keeps m_valid false even if earlier passes already moved the estimate.
        if (m_entryCount < 5) {
            m_message = "Not enough valid picks";
            return;
        }
        readOtherEnds(m_entries);
        double sx = 0.0, sy = 0.0, sw = 1e-10;
        for (int32_t r = 1; r <= largest; ++r) {
            double n = 0.0, delays = 0.0, residuals = 0.0;
            for (const auto& e : m_entries) {
                if (e->m_refractor != r || !(e->m_velocity > 0.0)) continue;
                n += 1.0;
                delays += e->m_delayTime;
                residuals += std::max(1.0, e->m_pick - e->m_offset * 1000.0 / e->m_velocity - e->m_delayTime);
            }
            if (n == 0.0) continue;
            const double m1 = delays / (n + 1e-10);
            const double m2 = k > 2 ? residuals / n : 0.0;
            // Through k = 15 the point is assumed to have the mean delay time of the other ends;
            // after that the mean residual at the moved position takes over. Either way the value
            // is at least 1.
            const double d = k > 15 ? std::max(1.0, m2) : std::max(1.0, m1);
            m_estimatedDelayTimes[r] = d;
            const double s = 2000.0 / (k + 1);
            for (const auto& e : m_entries) {
                if (e->m_refractor != r || !(e->m_velocity > 0.0)) continue;
                const double a = (e->m_pick - e->m_delayTime - d) * e->m_velocity * 0.001;
                // Skips picks whose time is used up by the two delay times, as they imply no
                // usable distance.
                if (!(a > 1.0)) continue;
                const double misfit = std::fabs(e->m_offset * 1000.0 / e->m_velocity + d + e->m_delayTime - e->m_pick);
                // The scale shrinks with each pass, so poorly fitting picks lose influence as the
                // position settles. A misfit of 100 weighs (2000 / 2100)^2 = 0.91 at k = 0 and
                // (200 / 300)^2 = 0.44 at k = 9.
                const double w = (s / (s + misfit)) * (s / (s + misfit));
                sx += std::cos(e->m_angle) * (a - e->m_offset) * w;
                sy += std::sin(e->m_angle) * (a - e->m_offset) * w;
                sw += w;
            }
        }
        // Moves by 0.4 of the weighted mean shift, which damps overshoot between passes. sw starts
        // at 1e-10, so a pass without contributions leaves the point where it is.
        m_estimateX += 0.4 * sx / sw;
        m_estimateY += 0.4 * sy / sw;
        m_predictedChange[0] = m_estimateX - m_currentX;
        m_predictedChange[1] = m_estimateY - m_currentY;
    }
    m_valid = true;
}

}  // namespace Tarnwick
