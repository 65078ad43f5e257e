#pragma once

#include "data/DelayTime/branch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Gather;
class Model_DT;
class Trace;

// One trace of a geometry analysis: its refractor, pick, the solution at the
// other end of the ray and the distance error it implies.
struct DTGA_Entry {
    int32_t m_refractor = 0;
    double m_pick = 0.0;
    double m_velocity = 0.0;
    double m_delayTime = 0.0;
    double m_x = 0.0;
    double m_y = 0.0;
    std::shared_ptr<Trace> m_trace;
    double m_errorX = 0.0;
    double m_errorY = 0.0;
    double m_offset = 0.0;
    double m_angle = 0.0;
    int32_t m_index = 0;  // the trace's place in the gather
};

// Where the shot or station of a gather really lies, judged against a
// delay-time model: each trace's time misfit becomes a distance along its
// ray, and the point is moved iteratively towards the position the picks
// imply. The caller sets the gather, the model and optionally the pick
// column, calls compute and reads the members. A refusal leaves `m_valid`
// false and its reason in `m_message`; nothing is thrown or reported.
//
// Entries whose other end has no refractor velocity (not above 0) play no
// part in the sums.
class DelayTimeGeometryAnalysis {
public:
    void compute();
    // The per-trace distance errors at the current position.
    void trace_errors();

    static constexpr int32_t kIterations = 20;
    static constexpr int32_t kMaxKey = 20;

    bool m_valid = false;
    std::string m_message;
    int32_t m_entryCount = 0;
    std::vector<std::shared_ptr<DTGA_Entry>> m_entryPool;
    std::vector<std::shared_ptr<DTGA_Entry>> m_entries;
    int32_t m_traceErrorCount = 0;
    std::vector<std::shared_ptr<DTGA_Entry>> m_traceErrorPool;
    std::vector<std::shared_ptr<DTGA_Entry>> m_traceErrors;
    std::string m_kind;
    std::string m_otherTable;
    int64_t m_id = -9999;
    std::string m_pickColumn = "Pick_User";
    double m_initialX = 0.0;
    double m_initialY = 0.0;
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    double m_estimateX = 0.0;
    double m_estimateY = 0.0;
    double m_currentChange[2] = {0.0, 0.0};
    double m_predictedChange[2] = {0.0, 0.0};
    std::map<int32_t, double> m_pointDelayTimes;
    std::map<int32_t, double> m_estimatedDelayTimes;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<Model_DT> m_model;

private:
    // The traces seen from (x, y) into the list, taken from the pool; the
    // largest refractor met.
    int32_t collect(double x, double y, std::vector<std::shared_ptr<DTGA_Entry>>& pool,
                    std::vector<std::shared_ptr<DTGA_Entry>>& list);
    // Velocity and delay time of each entry's refractor at its other end.
    void readOtherEnds(std::vector<std::shared_ptr<DTGA_Entry>>& list);
    // The model's refractors packed once per analysis; refractorAt gives
    // what Branch::branch_find gives at the same point.
    void packRefractors();
    int32_t refractorAt(double x, double y, double offset) const;

    std::vector<Branch_Refractor> m_refractors;
    // The gather's traces with the headers the passes read, taken once per
    // analysis (the gather does not change meanwhile); velocity and delay
    // time indexed [refractor][trace].
    void cacheTraces();
    std::vector<std::shared_ptr<Trace>> m_cacheTraces;
    std::vector<double> m_cacheX, m_cacheY, m_cachePick;
    std::vector<std::vector<double>> m_cacheVelocity, m_cacheDelay;
};

}  // namespace Tarnwick
