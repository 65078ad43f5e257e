#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_2D;
class CubicArrayInterpolator1D;
class Gather;

// Linear Radon transform (slant stack) of a shot gather over apparent
// velocity. The forward transform averages the traces along the lines
// t = tau + offset * 1000 / v (ms, offsets in m from the ("Trace", "Offset")
// header, v in m/s) into a panel of velocity rows by intercept-time columns;
// the inverse is its adjoint: it rebuilds every trace of a copy of the gather
// as the sum of the panel rows of a velocity band read along the same lines.
// The pair is not an exact inverse: amplitudes of the rebuilt gather are not
// those of the input.
//
// Calling order: set_gather, forward, then inverse as often as wanted.
// No lock of its own; one thread uses an object.
class Radon_Linear {
public:
    Radon_Linear();
    ~Radon_Linear();
    Radon_Linear(const Radon_Linear&) = delete;
    Radon_Linear& operator=(const Radon_Linear&) = delete;

    // Takes a private copy of the gather and prepares one interpolator per
    // trace (first sample at 0 ms). A null gather, fewer than 3 traces or no
    // offset header leave the transform empty, without a report. Forgets any
    // earlier panel; the output gather stays.
    void set_gather(const std::shared_ptr<Gather>& gather);

    // Computes the panel (velocityCount rows by tauCount columns) and one
    // interpolator per row. Without a gather no panel is made. A count below
    // 1, a panel larger than kMaxPanelCells or an axis end that is not finite
    // is reported and makes no panel. An axis of one sample holds its first
    // value.
    void forward(double tauFirst, double tauLast, int32_t tauCount, double velocityFirst, double velocityLast,
                 int32_t velocityCount);

    // Replaces the output gather with a copy of the gather rebuilt from the
    // panel rows whose velocity lies in [lowest, highest]; with fewer than two
    // rows the output gather is empty. Never changes the panel.
    void inverse(double lowestVelocity, double highestVelocity);

    const std::shared_ptr<Array_Float_2D>& panel() const { return m_panel; }
    const std::shared_ptr<Gather>& outputGather() const { return m_outputGather; }
    const std::vector<double>& velocities() const { return m_velocities; }

    // 2^28 cells: a panel of 1 GiB.
    static constexpr int64_t kMaxPanelCells = int64_t(1) << 28;

    std::shared_ptr<Gather> m_gather;
    std::vector<std::shared_ptr<CubicArrayInterpolator1D>> m_traceInterpolators;
    std::vector<double> m_offsets;
    double m_tauFirst = 0.0;
    double m_tauLast = 0.0;
    int32_t m_tauCount = 0;
    double m_velocityFirst = 0.0;
    double m_velocityLast = 0.0;
    int32_t m_velocityCount = 0;
    // panel[i][j]: velocity i, intercept time j.
    std::shared_ptr<Array_Float_2D> m_panel;
    std::vector<std::shared_ptr<CubicArrayInterpolator1D>> m_tauInterpolators;
    std::vector<double> m_velocities;
    std::shared_ptr<Gather> m_outputGather;
};

}  // namespace Tarnwick
