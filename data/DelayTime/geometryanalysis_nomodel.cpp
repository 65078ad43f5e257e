/*
 * Estimates the position of a gather's shot or station from its picks alone. compute checks the
 * gather, collects the other ends' positions with their picks, and runs a grid search that calls
 * misfit_at for every trial position. misfit_at fits a curve of pick time against distance and
 * returns how badly it matches. Refusals leave m_valid false and a reason in m_message, so callers
 * should test m_valid before using the estimate.
 */
#include "data/DelayTime/geometryanalysis_nomodel.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
double header(Trace& t, int32_t slot, double missing) { return slot < 0 ? missing : t.getHeader(slot); }
}  // namespace

double GeometryAnalysis_NoModel::misfit_at(double x, double y)
{
    m_trialX = x;
    m_trialY = y;
    // The entries packed into plain arrays once (again when the list grew or
    // shrank since); the sums run over those.
    const size_t count = m_entries.size();
    // Only the number of entries is compared, so code that changes entries without changing their
    // number must clear m_packedX to have them packed again.
    if (m_packedX.size() != count) {
        m_packedX.resize(count);
        m_packedY.resize(count);
        m_packedPick.resize(count);
        for (size_t k = 0; k < count; ++k) {
            m_packedX[k] = m_entries[k]->m_x;
            m_packedY[k] = m_entries[k]->m_y;
            m_packedPick[k] = m_entries[k]->m_pick;
        }
    }
    m_packedDistance.resize(count);
    const double* px = m_packedX.data();
    const double* py = m_packedY.data();
    const double* picks = m_packedPick.data();
    double* distances = m_packedDistance.data();
    double sx2 = 0.0, sx3 = 0.0, sx4 = 0.0, sxt = 0.0, sx2t = 0.0;
    for (size_t k = 0; k < count; ++k) {
        const double dx = px[k] - x, dy = py[k] - y;
        const double d = std::sqrt(dx * dx + dy * dy) * 0.001;
        distances[k] = d;
        const double t = picks[k];
        sx2 += d * d;
        sx3 += d * d * d;
        sx4 += d * d * d * d;
        sxt += d * t;
        sx2t += d * d * t;
    }
    // Least-squares solution of t = c d^2 + b d, which has no constant term, so the curve passes
    // through zero. For distances 1 and 2 with picks 3 and 10 the sums are 5, 9, 17, 23 and 43,
    // giving c = (207 - 215) / (81 - 85) = 2 and b = (23 - 18) / 5 = 1.
    const double c = (sxt * sx3 - sx2t * sx2) / (sx3 * sx3 - sx4 * sx2);
    const double b = (sxt - c * sx3) / sx2;
    double sum = 0.0;
    for (size_t k = 0; k < count; ++k) {
        const double d = distances[k];
        sum += std::fabs(picks[k] - (c * d * d + b * d));
    }
    // The small addend keeps the division defined for an empty list.
    m_misfit = sum / (static_cast<double>(count) + 1e-5);
    return m_misfit;
}

void GeometryAnalysis_NoModel::compute()
{
    m_valid = false;
    m_predictedChange[0] = m_predictedChange[1] = 0.0;
    m_message.clear();
    m_entries.clear();
    // Forces misfit_at to repack; a new gather with as many picks as the last would otherwise be
    // searched with the old positions.
    m_packedX.clear();
    if (!m_gather || m_gather->traceCount() < 1) {
        m_message = "No valid gather";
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
    Gather& g = *m_gather;
    m_otherTable = m_kind == "Shot" ? "Station" : "Shot";
    Trace& first = *g.getTrace(0, false);
    m_id = first.getHeaderInt64(g.headerIndex(m_kind, m_kind + "ID"));
    m_currentX = header(first, g.headerIndex(m_kind, "Easting"), 0.0);
    m_currentY = header(first, g.headerIndex(m_kind, "Northing"), 0.0);
    // Without an initial position column the current position is used, which makes the current
    // change 0.
    m_initialX = header(first, g.headerIndex(m_kind, "Easting_Initial"), m_currentX);
    m_initialY = header(first, g.headerIndex(m_kind, "Northing_Initial"), m_currentY);
    m_estimateX = m_currentX;
    m_estimateY = m_currentY;
    m_currentChange[0] = m_currentX - m_initialX;
    m_currentChange[1] = m_currentY - m_initialY;

    const int32_t ce = g.headerIndex(m_otherTable, "Easting");
    const int32_t cn = g.headerIndex(m_otherTable, "Northing");
    const int32_t cp = g.headerIndex("Trace", m_pickColumn);
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        Trace& t = *g.getTrace(i, false);
        const double x = header(t, ce, 0.0);
        const double y = header(t, cn, 0.0);
        // The extent covers every trace, also those without a usable pick.
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
        const double pick = header(t, cp, 0.0);
        if (pick > 1.0) {
            auto e = std::make_shared<GANM_Entry>();
            e->m_x = x;
            e->m_y = y;
            e->m_pick = pick;
            m_entries.push_back(e);
        }
    }
    if (m_entries.size() < 10) {
        m_message = "Not enough valid picks";
        return;
    }
    // The search starts from the middle of the other ends, not from the current position, so a
    // badly wrong header does not steer it.
    m_estimateX = (xMin + xMax) / 2.0;
    m_estimateY = (yMin + yMax) / 2.0;
    // For an extent of 1500 the step is 400, and the first 5 by 5 grid reaches 800 to either side,
    // a little past the half extent of 750. The twelfth pass uses a step just under 1.
    double w = std::max(xMax - xMin, yMax - yMin) * 4.0 / 15.0;
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        double best = 1e40;
        double bx = m_estimateX, by = m_estimateY;
        for (int32_t i = -2; i <= 2; ++i)
            for (int32_t j = -2; j <= 2; ++j) {
                const double x = m_estimateX + i * w;
                const double y = m_estimateY + j * w;
                const double m = misfit_at(x, y);
                // A NaN misfit, as from a degenerate fit, fails this comparison and cannot win. If
                // no trial wins, the centre stays where it was.
                if (m < best) {
                    best = m;
                    bx = x;
                    by = y;
                }
            }
        m_estimateX = bx;
        m_estimateY = by;
        // The next grid reaches 2 * 0.577 = 1.154 old steps from the new centre, so it still
        // covers the neighbouring nodes of this pass.
        w *= 0.577;
    }
    m_predictedChange[0] = m_estimateX - m_currentX;
    m_predictedChange[1] = m_estimateY - m_currentY;
    m_valid = true;
}

}  // namespace Tarnwick
