#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Profile;
class Array_Double_1D;
class Array_I32_1D;

// One-dimensional first-arrival travel-time inversion through one column of
// depth nodes: node j is the top of a layer of constant slowness from
// j * spacing to (j + 1) * spacing below depth 0, the last node a half-space.
// The first arrival at an offset is the fastest of the direct wave along the
// surface and the head waves along the top of every layer faster than all
// layers above it.
//
// The samples (weight, time in ms, offset) are inverted when they span at
// least ten node spacings of offset, their weights add up to at least 1000
// and a straight line fit of time against offset has a positive slope:
// 20 iterations of tracing every sample and updating the slownesses by the
// weighted residuals along the rays (velocities held within 600 .. 21000,
// and within 800 .. 20000 at the end), smoothed over +-3 nodes with weights
// 1 / (distance + 1) in the first nine. Otherwise the inversion declines:
// the slownesses stay 0 and `declined` is true.
//
// It owns the profile its rays are traced on: a level profile of nodeCount
// depth nodes at the spacing, top at elevation 5000, not refined.
//
// Plain object, no lock; one thread uses one inversion.
class AANS_Profile_Test1D {
public:
    // The node count is raised to 2; a spacing that is not above 0 makes
    // every run decline. The samples, the modelled picks and the profile's
    // paths start empty, and the inversion counts as declined.
    AANS_Profile_Test1D(int32_t nodeCount, double nodeSpacing);
    ~AANS_Profile_Test1D();

    static constexpr double kProfileTop = 5000.0;
    const std::shared_ptr<AANS_Profile>& profile() const { return m_profile; }

    int32_t nodeCount() const { return m_nodeCount; }
    double nodeSpacing() const { return m_nodeSpacing; }

    // One observed first arrival; samples of a weight not above 0 or values
    // that are not finite are left out.
    void sample_add(double weight, double time, double offset);
    // Inverts the samples; false when it declined.
    bool run();

    bool declined() const { return m_declined; }
    // Slowness per node, ms per length unit (zeros when declined).
    const std::shared_ptr<Array_Double_1D>& slowness() const { return m_slowness; }
    // Mean absolute time residual of the final model over the samples, ms.
    double residual_mean() const { return m_residualMean; }
    // Deepest turning depth of the final model's rays.
    double depth_deepest() const { return m_depthDeepest; }
    // (offset, time) of the final model at every distinct sample offset, in
    // ascending offset.
    const std::vector<std::pair<double, double>>& picks_modelled() const { return m_modelled; }

    static constexpr int32_t kIterations = 20;
    static constexpr int32_t kSmoothedIterations = 9;

    // ---- inversion by ray tracing on the profile ----------------------------------
    // The same inversion through the profile's own first-arrival times and
    // ray paths: the picks of m_picks on a level profile from a source just
    // below the surface, 20 iterations of moving the slowness of the nodes the
    // rays touch towards agreement. UpdateOK is false (nothing inverted) when
    // the picks span less than 10 node spacings of offset, weigh less than
    // 1000 in all or allow no line fit.
    struct Pick {
        double weight;
        double time;
        double offset;
    };
    void update();

    bool UpdateOK = false;
    std::vector<Pick> m_picks;
    // The predicted time of the first pick at each distinct rounded offset.
    std::vector<std::pair<double, double>> m_predictedCurve;
    std::shared_ptr<Array_Double_1D> m_ratioSum;
    std::shared_ptr<Array_Double_1D> m_weightSum;
    std::shared_ptr<Array_I32_1D> m_hitCount;
    double m_meanAbsResidual = 0.0;
    // Depth below the surface of the deepest ray point of the last iteration.
    double m_maxRayDepth = 0.0;

private:
    struct Sample {
        double weight;
        double time;
        double offset;
    };
    // The refractors of the current model: slowness, intercept time and the
    // offset from which the head wave exists, per layer that carries one.
    struct Refractor {
        int32_t layer;
        double slowness;
        double intercept;
        double crossover;
    };
    // The start of the iterations: the curve's slowness at every offset
    // placed at the turning depth of its ray.
    void start_model();
    void refractors_build();
    // Time of the first arrival at the offset and the refractor that carries
    // it (an index into m_refractors).
    double first_arrival(double offset, size_t& refractor) const;
    // Adds the weighted path lengths of the first arrival at the sample.
    void path_add(const Sample& sample, double residual);
    void limit(double vMin, double vMax);
    void smooth();

    int32_t m_nodeCount;
    double m_nodeSpacing;
    std::vector<Sample> m_samples;
    std::vector<double> m_s;
    std::vector<Refractor> m_refractors;
    std::vector<double> m_sumUpdate;
    std::vector<double> m_sumWeight;
    std::shared_ptr<Array_Double_1D> m_slowness;
    bool m_declined = true;
    double m_residualMean = 0.0;
    double m_depthDeepest = 0.0;
    std::vector<std::pair<double, double>> m_modelled;
    std::shared_ptr<AANS_Profile> m_profile;
};

// The name the moveout-trend inversion knows it by.
using AANS_ProfileInversion = AANS_Profile_Test1D;

}  // namespace Tarnwick
