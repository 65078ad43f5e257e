#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_Float_3D;
class Array_I32_1D;
class Gather;
class Moveout_Array;
class Moveout_Picker;
class Semblance;
class VIC_PickCollection;
class VIC_PickLocation;

// The volumes of the action-integral picker and its eikonal solver. A node
// (i, j, k) is trial velocity i, trial eta j, time sample k; the time is
// propagated along k, layer by layer, with second-order upwind updates (and
// a first-order fallback) swept over each layer in four directions, twice.
class AI_3D_Eikonal {
public:
    AI_3D_Eikonal(int32_t nv, int32_t ne, int32_t nt);
    virtual ~AI_3D_Eikonal() = default;

    // The named volume, made as nv x ne x nt zeros on first use.
    std::shared_ptr<Array_Float_3D> volume_get(const std::string& name);
    // One coherence trace of nt samples at (i, j) of "Input", negative values
    // as 0; "bad" outside the volume, "bad3" for a trace of another length.
    void input_set(int32_t i, int32_t j, const std::shared_ptr<Array_Float_1D>& trace);
    // Slowness (s + M) / (s + input), M the largest input (at least 1e-4)
    // and s = M * fraction: 1 at the strongest coherence.
    void convert_input_to_slowness(double fraction);
    void propagate();
    // Back-tracks from the smallest time of the last layer through the
    // 3 x 3 neighbourhoods of each layer above (first of equal minima).
    void compute_minimum_time_path();
    void print_layer_stat_min(const std::string& name, int32_t every);
    // An nv x ne copy of the named volume at layer k (clamped).
    std::shared_ptr<Array_Float_2D> layer_slice(const std::string& name, int32_t k);

    void update_node(int32_t i, int32_t j, int32_t k);
    void update_node_first_order(int32_t i, int32_t j, int32_t k);
    void term_first_order(int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1, double weight);
    void term_second_order(int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1, int32_t i2,
                           int32_t j2, int32_t k2, double weight);
    void term_second_order_axis1(int32_t i, int32_t j, int32_t k);
    void term_second_order_axis2(int32_t i, int32_t j, int32_t k);
    void term_second_order_axis3(int32_t i, int32_t j, int32_t k);

    double m_spacing = 10.0;
    double m_layerSpacing = 10.0;
    int32_t m_n1;
    int32_t m_n2;
    int32_t m_n3;
    std::map<std::string, std::shared_ptr<Array_Float_3D>> m_volumes;
    std::shared_ptr<Array_I32_1D> m_pathI;
    std::shared_ptr<Array_I32_1D> m_pathJ;
    std::shared_ptr<Array_Float_3D> m_slowness;
    std::shared_ptr<Array_Float_3D> m_input;
    std::shared_ptr<Array_Float_3D> m_time;
    float m_timeInit = 3.4028235e38f;
    float m_timeKnown = 1.7014117e38f;
    double m_h = 10.0;
    double m_invH = 0.1;
    double m_invH2 = 0.01;
    double m_hz = 10.0;
    double m_invHz = 0.1;
    double m_invHz2 = 0.01;
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
    int32_t m_terms = 0;

private:
    bool inside(int32_t i, int32_t j, int32_t k) const
    {
        return i >= 0 && i < m_n1 && j >= 0 && j < m_n2 && k >= 0 && k < m_n3;
    }
    // The node arithmetic, once, over two kinds of access: the volumes
    // themselves, and the contiguous layer copies that `propagate` sweeps.
    template <class Access>
    void solve_node(Access& access, int32_t i, int32_t j, int32_t k);
    template <class Access>
    void solve_node_first_order(Access& access, int32_t i, int32_t j, int32_t k);
    template <class Access>
    void add_first_order(Access& access, int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1,
                         double weight);
    template <class Access>
    void add_second_order(Access& access, int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1,
                          int32_t i2, int32_t j2, int32_t k2, double weight);
    template <class Access>
    void straight_step(Access& access, int32_t i, int32_t j, int32_t k);
};

// Picks the velocity and eta functions of one analysis location: a
// pair-correlation coherence volume over trial velocity x trial eta x time
// becomes a slowness, a first-arrival time is propagated through it from the
// shallowest time to the deepest, and the minimum-time path back gives one
// velocity and one eta index per time sample. The "Velocity" and "Eta" lists
// of `m_location` (set by the caller) are replaced by picks every 15 samples
// from sample 10 on.
class ActionIntegralPicker {
public:
    ActionIntegralPicker() = default;

    // `count` arrives as a floating value and is truncated.
    void update(float time0, float digi, double count, const std::shared_ptr<Gather>& gather);
    // Keeps the time axis and rebuilds the picker, correction and semblance
    // objects and the eikonal volumes where they do not fit it.
    void prep(float time0, float digi, double count, const std::shared_ptr<Gather>& gather);

    std::shared_ptr<VIC_PickCollection> m_collection;
    std::shared_ptr<Moveout_Picker> m_picker;
    std::shared_ptr<Moveout_Array> m_moveoutArray;
    std::shared_ptr<Semblance> m_semblance;
    double m_etaMin = -0.2;
    double m_etaMax = 0.4;
    int32_t m_etaCount = 60;
    double m_etaStep = 0.0;
    double m_velocityMin = 5000.0;
    double m_velocityMax = 18000.0;
    int32_t m_velocityCount = 180;
    double m_velocityStep = 0.0;
    int32_t m_window = 31;
    double m_mutePercent = 30.0;
    std::shared_ptr<AI_3D_Eikonal> m_eikonal;
    std::shared_ptr<Gather> m_gather;
    float m_time0 = 0.0f;
    float m_digi = 0.0f;
    int32_t m_count = 0;
    std::shared_ptr<VIC_PickLocation> m_location;

private:
    // Empties the location's "Velocity" and "Eta" lists; false without a
    // location.
    bool picks_clear();
};

}  // namespace Tarnwick
