#pragma once

#include <memory>
#include <vector>

namespace Tarnwick {

// One vertically transverse isotropic layer of a delay-time model: vertical
// velocity, Thomsen's epsilon and delta, and the ray through it (angle from
// the vertical, pi/2 horizontal) with the thickness, ray length, horizontal
// distance and time that the thickness computation derives from it.
class DelayTime_VTI_Layer {
public:
    // Phase velocity at angle theta from the vertical:
    // V0 (1 + delta sin^2 cos^2 + epsilon sin^2).
    double velocity(double theta) const;
    // The angle of the ray in this layer that continues, by Snell's law with
    // direction-dependent velocities, the ray of the layer below; stored and
    // returned. The search starts at the isotropic angle (below 90 degrees)
    // and narrows six times around the best angle found.
    double ray_angle(const DelayTime_VTI_Layer& below);
    // Ray length z / cos(theta), horizontal distance z tan(theta) and time
    // (z / cos(theta)) / v(theta) from the thickness z and the angle.
    void update_path();

    double m_v0 = 1000.0;
    double m_epsilon = 0.0;
    double m_delta = 0.0;
    double m_angle = 0.0;
    double m_thickness = 1.0;
    double m_rayLength = 0.0;
    double m_horizontalDistance = 0.0;
    double m_time = 0.0;
};

// The layer stack of a delay-time model: 20 layers, index 0 the top one.
class DelayTime_VTI {
public:
    DelayTime_VTI();

    static constexpr int32_t kLayers = 20;

    std::vector<std::shared_ptr<DelayTime_VTI_Layer>> m_layers;
};

}  // namespace Tarnwick
