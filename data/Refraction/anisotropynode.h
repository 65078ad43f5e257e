#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Double_1D;
class ModelGrid;
class Model_Base;
class Partial3D_Float;

// One point of a coarse lattice that collects, in 90 bins of ray azimuth (2
// degrees each over 0 .. 180 degrees), ratios of predicted to observed travel
// times; a cos 2(azimuth - theta) fit gives the fast direction theta and the
// anisotropy in percent.
class AnisotropyNode {
public:
    AnisotropyNode();

    static constexpr int32_t kBins = 90;
    // The bin of a ray direction (radians): brought into [0, pi), then
    // rounded to a bin and limited to 0 .. 89.
    static int32_t bin_of(double azimuth);

    void reset();
    void merge(const AnisotropyNode& other);
    void segment_times(double angle);
    // The fit of the layer update with largest magnitude M; true when valid.
    bool fit(double maximumMagnitude);

    int32_t m_i = 0;
    int32_t m_j = 0;
    bool m_valid = false;
    double m_weight = 0.0;
    double m_totalCount = 0.0;
    std::vector<int32_t> m_populated;
    double m_segmentLength = 0.0;
    double m_x = 0.0;
    double m_y = 0.0;
    float m_magnitude = 0.0f;
    float m_azimuth = 0.0f;
    float m_velocity = 0.0f;
    double m_fold = 0.0;
    std::shared_ptr<Array_Double_1D> m_binSum;
    std::shared_ptr<Array_Double_1D> m_binCount;
    std::shared_ptr<Array_Bool_1D> m_binFlag;
    double m_velocitySum = 0.0;
    double m_velocityCount = 0.0;
    double m_timeIsotropic = 0.0;
    double m_timeAnisotropic = 0.0;
};

// The nodes of one depth level, by lattice index (i, j).
class AnisotropyNode_Layer {
public:
    AnisotropyNode_Layer(const std::shared_ptr<ModelGrid>& grid, int32_t index, double spacing);

    std::shared_ptr<AnisotropyNode> node(int32_t i, int32_t j);
    void merge(const AnisotropyNode_Layer& other);
    int32_t update(double maximumMagnitude);

    int32_t m_index = 0;
    double m_spacing = 500.0;
    std::shared_ptr<ModelGrid> m_grid;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<AnisotropyNode>> m_nodes;
    int32_t m_validCount = 0;
    double m_meanTotalCount = 0.0;
};

// Interpolates a block of levels of a model's layers into the depth levels
// of two sparse volumes (azimuth, percent). The model's layers of every level
// the thread handles must exist before the threads start (the constructor of
// the caller's set-up, `prepare`, makes them): the threads only read the
// layer map.
class Anisotropy_Interpolator_Thread {
public:
    Anisotropy_Interpolator_Thread(Model_Base* model, int32_t firstLevel, int32_t levelCount,
                                   const std::shared_ptr<Partial3D_Float>& azimuth,
                                   const std::shared_ptr<Partial3D_Float>& percent);
    // Creates the model's layers of the levels `run` will handle; to be
    // called on the owning thread before any thread starts.
    void prepare();
    void run();

    // The levels handled: max(3, first) .. min(nz, first + count) - 1.
    int32_t level_begin() const;
    int32_t level_end() const;

    Model_Base* m_model = nullptr;
    int32_t m_firstLevel = 0;
    int32_t m_levelCount = 0;
    std::shared_ptr<Partial3D_Float> m_azimuth;
    std::shared_ptr<Partial3D_Float> m_percent;
};

}  // namespace Tarnwick
