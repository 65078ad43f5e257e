// AANS_Model: first-break times of a gather's traces predicted through the
// model on profiles, split over worker threads.
#include "data/AANS/aans_model.h"

#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

// Predicts first-break times for a gather by laying a profile between each trace's shot and
// station, tracing it and storing the receiver time in the trace headers. One call resolves the
// header slots, copies that setup into one worker object per thread and deals the traces out in
// turn. Each worker keeps its own profiles, traces and counter, while the model is shared by all
// of them. The threads are joined before the counters are added up, so the headers are filled when
// the call returns.
const char* kSource = "data/AANS/aans_model";

// No more workers than this, whatever the machine reports.
constexpr unsigned kMaxWorkers = 64;

}  // namespace

// Builds its profiles once and refills them for each trace, so their buffers are reused.
// Everything changed between traces lives in those local profiles, which is why they must not be
// shared between workers.
void AANS_Model_PickPrediction::run()
{
    m_badOffsets = 0;
    if (!m_model) return;
    AANS_Model& model = *m_model;
    const double band = m_nearOffsetLimit / 3.0;
    std::shared_ptr<AANS_Profile> near[3];
    // Refinements 4, 3 and 2 for the three bands, so the shortest offsets get the finest depth
    // nodes.
    if (m_nearOffsetProfiles)
        for (int b = 0; b < 3; ++b) near[b] = model.profile_new(4 - b);
    const auto general = model.profile_new(2);
    for (const auto& trace : m_traces) {
        if (!trace) continue;
        Trace& t = *trace;
        const double offset = t.getHeader(m_offset);
        const double sx = t.getHeader(m_shotEasting);
        const double sy = t.getHeader(m_shotNorthing);
        const double sz = t.getHeader(m_shotElevation);
        const double sd = t.getHeader(m_shotDepth);
        const double rx = t.getHeader(m_stationEasting);
        const double ry = t.getHeader(m_stationNorthing);
        const double rz = t.getHeader(m_stationElevation);
        const double rd = t.getHeader(m_stationDepth);
        // Zeros go in before any step that can skip the trace, so a skipped trace holds 0 and not
        // a value from an earlier prediction.
        t.setHeader(m_prediction, 0.0);
        t.setHeader(m_maxDepth, 0.0);

        AANS_Profile* profile = general.get();
        const std::shared_ptr<AANS_Profile>* chosen = &general;
        int32_t bandIndex = -9999;
        if (m_nearOffsetProfiles && offset < m_nearOffsetLimit) {
            // With a limit of 300 the band is 100, so offset 250 gives index 2 and refinement 2.
            // The clamp sends a negative offset to the first band and a quotient rounded up to 3
            // to the last.
            bandIndex = std::min(std::max(truncate_index(offset / band), 0), 2);
            chosen = &near[bandIndex];
            profile = chosen->get();
        }
        model.profile_build(*chosen, sx, sy, rx, ry, false);
        // The negated comparison also counts a NaN difference. The trace is still predicted.
        if (!(std::fabs(offset - profile->Offset) < 5.0)) ++m_badOffsets;
        // A profile that could not be filled has no slowness to sweep: the
        // trace keeps 0 like one whose ray cannot be traced.
        if (!profile->m_valid) continue;

        const double zs = sz - sd;
        if (std::fabs(zs) > 200000.0)
            std::cout << "AANS_Model_PickPrediction::run() " << " shot_z " << zs << " sz " << sz << " sd " << sd
                      << std::endl;
        if (model.m_vti)
            profile->setShot_VTI(zs);
        else
            profile->setShot(zs);
        if (!profile->setReceiver(rz - rd)) continue;

        double P = profile->ReceiverTime;
        // Depth of the lowest path point below the higher end: station 120, shot 100 and minimum
        // -300 give 420.
        const double md = std::max(profile->Station_Z, profile->Shot_Z) - profile->Path_MinimumZ;
        if (P < 2.0)
            std::cout << "AANS_Model_PickPrediction::run() error " << " off " << offset << " predicted " << P
                      << " index_profile " << bandIndex << " md " << md << std::endl;
        // Slot -9999 marks a residual that was not requested. Values outside the limit, or NaN,
        // are ignored; a time of 812 with residuals 4 and -6 becomes 814.
        for (const int32_t slot : {m_shotResidual, m_stationResidual}) {
            if (slot == -9999) continue;
            const double residual = t.getHeader(slot);
            if (residual > -kResidualLimit && residual < kResidualLimit) P -= residual;
        }
        t.setHeader(m_prediction, P);
        // Shorter offsets keep depth 0 although they have a prediction.
        if (offset > 1.5 * profile->m_nodeSpacing) t.setHeader(m_maxDepth, md);
    }
}

// Blocks until every trace is done. The returned object carries the settings and header slots but
// no traces, and the bad offset total is only reported, not stored in it.
AANS_Model_PickPrediction AANS_Model::gather_PredictedPicks_AANS(AANS_Model* model,
                                                                  const std::shared_ptr<Gather>& gather,
                                                                  const std::string& name, bool applyShotResiduals,
                                                                  bool applyStationResiduals, bool nearOffsetProfiles,
                                                                  bool singleThread, unsigned hardwareThreads)
{
    AANS_Model_PickPrediction result;
    if (!gather || !model) return result;
    result.m_nearOffsetProfiles = nearOffsetProfiles;
    result.m_model = model;
    const std::shared_ptr<ModelGrid> grid = model->grid();
    // Twenty horizontal nodes: a spacing of 15 gives a limit of 300.
    result.m_nearOffsetLimit = grid ? 20.0 * grid->nodeSpacingH() : 0.0;

    Gather& g = *gather;
    const int32_t type = ColumnType::Double;
    result.m_offset = g.headerIndexAdd(Hdr::Trace, Hdr::Offset, type);
    result.m_shotEasting = g.headerIndexAdd(Hdr::Shot, Hdr::Easting, type);
    result.m_shotNorthing = g.headerIndexAdd(Hdr::Shot, Hdr::Northing, type);
    result.m_shotElevation = g.headerIndexAdd(Hdr::Shot, Hdr::Elevation, type);
    result.m_shotDepth = g.headerIndexAdd(Hdr::Shot, Hdr::Depth, type);
    result.m_stationEasting = g.headerIndexAdd(Hdr::Station, Hdr::Easting, type);
    result.m_stationNorthing = g.headerIndexAdd(Hdr::Station, Hdr::Northing, type);
    result.m_stationElevation = g.headerIndexAdd(Hdr::Station, Hdr::Elevation, type);
    result.m_stationDepth = g.headerIndexAdd(Hdr::Station, Hdr::Depth, type);
    if (applyStationResiduals) result.m_stationResidual = g.headerIndexAdd(Hdr::Station, Hdr::AANS_Residual, type);
    if (applyShotResiduals) result.m_shotResidual = g.headerIndexAdd(Hdr::Shot, Hdr::AANS_Residual, type);
    result.m_maxDepth = g.headerIndexAdd(Hdr::Trace, Hdr::MaxDepth, type);
    result.m_prediction = g.headerIndexAdd(Hdr::Trace, name, type);

    const int32_t traces = g.traceCount();
    if (traces <= 0) return result;
    const unsigned hardware = hardwareThreads > 0 ? hardwareThreads : hardware_thread_count();
    unsigned n = singleThread ? 1u : worker_thread_count(kMaxWorkers, hardware);
    // With no more workers than traces, each worker has at least one trace.
    n = std::min<unsigned>(n, static_cast<unsigned>(traces));

    // The threads keep pointers to these elements, so the vector must not grow or move until they
    // are joined.
    std::vector<AANS_Model_PickPrediction> workers(n, result);
    for (unsigned i = 0; i < n; ++i) workers[i].m_index = static_cast<int32_t>(i);
    // Dealt in turn: of 10 traces and 4 workers, worker 1 gets traces 1, 5 and 9.
    for (int32_t j = 0; j < traces; ++j) workers[static_cast<unsigned>(j) % n].m_traces.push_back(g.getTrace(j, false));

    std::vector<std::thread> threads;
    std::vector<AANS_Model_PickPrediction*> onCaller;
    if (n == 1) {
        onCaller.push_back(&workers[0]);
    } else {
        threads.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            try {
                threads.emplace_back([w = &workers[i]] { w->run(); });
            } catch (const std::system_error&) {
                onCaller.push_back(&workers[i]);
            }
            if (i + 1 < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!onCaller.empty())
            VELMORA_REPORT("AANS_Model::gather_PredictedPicks_AANS " + std::to_string(onCaller.size()) + " of " +
                           std::to_string(n) + " workers could not start: their traces are predicted on this thread");
    }
    // Runs after the other threads have started and before the joins, so both groups work at the
    // same time.
    for (AANS_Model_PickPrediction* w : onCaller) w->run();
    for (auto& t : threads) t.join();

    int64_t badOffsets = 0;
    for (const auto& w : workers) badOffsets += w.m_badOffsets;
    if (badOffsets > 0)
        VELMORA_REPORT("Bad off diff: " + std::to_string(badOffsets) + " traces whose Offset differs by 5 or more");
    return result;
}

}  // namespace Tarnwick
