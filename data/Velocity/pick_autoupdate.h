#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Gather;
class Moveout_Array;
class VIC_PickCollection;
class VIC_PickList;
class VIC_PickLocation;

// Refines the "Velocity" and "Eta" picks of one analysis location from its
// CMP gather: picks at a regular interval start on the input collection's
// averaged functions and, over a number of passes with shrinking steps, move
// to the neighbouring values that make the corrected gather most coherent
// (stack power or trace-to-stack cross-correlation), smoothed along time and
// blended back toward the start outside the update windows. The result
// replaces the location's lists in the output collection. One thread, one
// location, one use.
class Pick_AutoUpdate {
public:
    Pick_AutoUpdate();
    ~Pick_AutoUpdate();

    // Stack-power update. Without a gather, or with a pick interval below
    // 20 ms (reported), nothing is written.
    void update_picks(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi, int32_t count,
                      const std::shared_ptr<Gather>& gather);
    // Cross-correlation update; also fills the location's "CrossCorr" list.
    void update_picks_crosscorr(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi,
                                int32_t count, const std::shared_ptr<Gather>& gather);

    enum class Functions { Starting, Trial, Current };
    // False when nothing is to be done (no gather, or a refused interval).
    bool prepare(int32_t inlineNumber, int32_t crosslineNumber, float time0, float digi, int32_t count,
                 const std::shared_ptr<Gather>& gather);
    double stack_power(Functions which);
    double crosscorr_power(Functions which, int32_t centre, int32_t window);
    // Weights from per-pick values (power ranges or cross-correlations).
    void pick_weights(const VIC_PickList& values);
    void smooth_picks(int32_t sweeps);
    void taper_blend();

    std::shared_ptr<VIC_PickCollection> m_output;
    std::shared_ptr<VIC_PickCollection> m_input;
    std::shared_ptr<Moveout_Array> m_corrector;
    // Worker count of a corrector made here (0: hardware threads).
    unsigned m_correctorWorkers = 0;
    double m_stretchMute = 30.0;
    std::shared_ptr<Array_Float_1D> m_offsetLimit;
    double m_velocityIncrement = 100.0;
    double m_etaIncrement = 0.02;
    bool m_positive_eta = false;
    int32_t m_passes = 7;
    double m_crossCorrWindow = 200.0;
    double m_pickInterval = 60.0;
    int32_t m_pickIntervalSamples = 25;
    double m_etaWindowFirst = 300.0;
    double m_etaWindowLast = 2000.0;
    double m_velocityWindowFirst = 300.0;
    double m_velocityWindowLast = 2000.0;
    int32_t m_etaRangeFirst = 0, m_etaRangeLast = -1;
    int32_t m_velocityRangeFirst = 0, m_velocityRangeLast = -1;
    int32_t m_searchFirst = 0, m_searchLast = -1;
    std::vector<float> m_etaTaper;
    std::vector<float> m_velocityTaper;
    std::shared_ptr<Array_Float_1D> m_traceWeights;
    std::shared_ptr<Array_Float_1D> m_workStack;
    double m_intial_power = 0.0;
    double m_best_power = 0.0;
    int32_t m_pickCount = 0;
    std::shared_ptr<VIC_PickList> m_startVelocity, m_startEta;
    std::shared_ptr<VIC_PickList> m_velocity, m_eta;
    std::shared_ptr<VIC_PickList> m_trialVelocity, m_trialEta;
    std::shared_ptr<VIC_PickList> m_powerRange;
    std::shared_ptr<VIC_PickList> m_crossCorr;
    std::shared_ptr<Gather> m_gather;
    float m_time0 = 0.0f;
    float m_digi = 0.0f;
    int32_t m_count = 0;
    std::shared_ptr<VIC_PickLocation> m_location;
    std::shared_ptr<Array_Float_1D> m_startVelocityFunction, m_startEtaFunction;
    std::vector<float> m_pickWeights;

    // Shortest pick interval served: every replacement uses 20 ms.
    static constexpr double kMinPickInterval = 20.0;

private:
    void write_result();
    // Sets the pick at the time (replacing within 20 ms).
    static void set_value(VIC_PickList& list, double time, double value);
    double positive(double eta) const { return m_positive_eta && eta <= 0.0 ? 0.0 : eta; }
    void correct(Functions which);
};

}  // namespace Tarnwick
