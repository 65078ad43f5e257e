#pragma once

#include <memory>

namespace Tarnwick {

class Array_Float_1D;

// Trace utilities with reusable work arrays, and the least-squares plane fit
// v = c0 + c1 u + c2 w from running sums. One thread uses an object at a time.
class MathTools {
public:
    MathTools();
    ~MathTools();
    MathTools(const MathTools&) = delete;
    MathTools& operator=(const MathTools&) = delete;

    // The count and the eight sums 0; the results keep their values.
    void plane_reset();
    void plane_add(double v, double u, double w);
    // False (results unchanged) with fewer than 3 points; otherwise solves the
    // normal equations and returns true. A singular system is reported by
    // the solver and gives c0 = c1 = c2 = 0.
    bool plane_solve();

    double c0() const { return m_c0; }
    double c1() const { return m_c1; }
    double c2() const { return m_c2; }

    // Plane-fit state.
    double m_n = 0.0;
    double m_sumV = 0.0;
    double m_sumU = 0.0;
    double m_sumW = 0.0;
    double m_sumVU = 0.0;
    double m_sumVW = 0.0;
    double m_sumUW = 0.0;
    double m_sumUU = 0.0;
    double m_sumWW = 0.0;
    double m_c0 = 0.0;
    double m_c1 = 0.0;
    double m_c2 = 0.0;

    // Gain work arrays (1000 samples at construction).
    std::shared_ptr<Array_Float_1D> m_gain1;
    std::shared_ptr<Array_Float_1D> m_gain2;
    std::shared_ptr<Array_Float_1D> m_gain3;
    // Energy-ratio work arrays (made on first use).
    std::shared_ptr<Array_Float_1D> m_energyBackward;
    std::shared_ptr<Array_Float_1D> m_energyForward;
    std::shared_ptr<Array_Float_1D> m_ratio;
    std::shared_ptr<Array_Float_1D> m_noisyCopy;
};

}  // namespace Tarnwick
