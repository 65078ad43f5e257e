#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Gather;

// One pick of the model-free analysis: the other end and the pick time
// (`m_offset` is not filled by the analysis).
struct GANM_Entry {
    double m_x = 0.0;
    double m_y = 0.0;
    double m_pick = 0.0;
    double m_offset = 0.0;
};

// Where the shot or station of a gather lies, without a model: the position
// from which pick time against offset is best described by t = c x^2 + b x
// (x in km), found by a shrinking grid search. Used like
// DelayTimeGeometryAnalysis.
class GeometryAnalysis_NoModel {
public:
    void compute();
    // Mean absolute misfit of the curve fitted from the trial position.
    double misfit_at(double x, double y);

    static constexpr int32_t kPasses = 12;

    std::vector<std::shared_ptr<GANM_Entry>> m_entries;
    bool m_valid = false;
    std::string m_message;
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
    double m_trialX = 0.0;
    double m_trialY = 0.0;
    double m_currentChange[2] = {0.0, 0.0};
    double m_predictedChange[2] = {0.0, 0.0};
    std::shared_ptr<Gather> m_gather;
    double m_misfit = 0.0;

private:
    // misfit_at's copies of the entries' positions and picks, and the
    // distances (in thousands) of the last trial.
    std::vector<double> m_packedX, m_packedY, m_packedPick, m_packedDistance;
};

}  // namespace Tarnwick
