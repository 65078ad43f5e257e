#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Partial3D_Float;

// The VNS tomography model: node columns hanging below a top surface at the
// model-grid nodes, every property a named sparse 3-D array of one column
// per covered node (nodeCountX x nodeCountY x m_nodeCountZ). "NodeZ" holds
// the elevation of each node (falling as the node index grows), "Slowness"
// 1000 / velocity; "Velocity" is derived from "Slowness" on request.
//
// This is the model as far as the volumes need it: opening a model folder,
// the node count and the arrays in memory. The arrays are not read from or
// written to the folder here (the model stays memory-only).
class TomoVNS : public Model_Base {
public:
    // Opens an existing model folder: the base part, "MarineNodeLayout"
    // (default false), "m_nodeCountZ" (default 10) and the constant-VTI keys
    // from the description; "Slowness" and "NodeZ" are made present.
    TomoVNS(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
            const std::shared_ptr<Table>& mergeStations);
    ~TomoVNS();

    // The VNS model offers no profile through slot 0; the sections are not
    // offered yet: false.
    bool vertical_profile(const std::string& name, double x, double y, double step, double& surface,
                          const std::shared_ptr<Array_Double_1D>& values) override;
    bool vertical_cross_section_depth(double unused, double x0, double y0, double x1, double y1, double dz,
                                      const std::shared_ptr<Array_Float_2D>& section,
                                      const std::shared_ptr<Array_Float_1D>& columnValues,
                                      const std::shared_ptr<Array_Bool_1D>& columnFlags) override;
    bool vertical_cross_section_elevation(double unused, double x0, double y0, double x1, double y1, double top,
                                          double bottom, const std::shared_ptr<Array_Float_2D>& section,
                                          const std::shared_ptr<Array_Bool_2D>& belowSurface,
                                          const std::shared_ptr<Array_Float_1D>& columnValues,
                                          const std::shared_ptr<Array_Bool_1D>& columnFlags,
                                          const std::shared_ptr<Array_Double_1D>& surface) override;
    int64_t memory_size() const override;

    // The named array, never null, under the model's mutex: "Velocity" is a
    // new copy of "Slowness" with every sample above 1e-5 replaced by 1000 /
    // sample (not kept); a name not held is created with a zero column at
    // every node set in "RayPath_Coverage" and kept.
    std::shared_ptr<Partial3D_Float> threeD_Get(const std::string& name);

    // Description counts outside 1 .. kMaxNodeCountZ are reported and give 10.
    static constexpr int32_t kMaxNodeCountZ = 10000;

    int32_t m_nodeCountZ = 10;
    bool m_marineNodeLayout = false;
    bool m_vtiConstantApply = false;
    double m_vtiConstantDelta = 0.0;
    double m_vtiConstantEpsilon = 0.1;
    bool m_memoryOnly = true;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_arrays;

private:
    std::shared_ptr<Partial3D_Float> array_create();
};

}  // namespace Tarnwick
