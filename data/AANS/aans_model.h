#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;
class Partial3D_Float;

// The AANS tomography model of a merge: a refraction model whose velocity
// field is held as named sparse 3-D arrays on the model-grid nodes, one
// vertical trace of depth nodes per covered node. Depth node k lies at
// m_maximumZ - k m_nodeSpacingZ. Slowness is held as 1000 / velocity;
// "Velocity" is never stored but derived from "Slowness" on request.
//
// This is the model as far as the volumes need it: opening a model folder,
// its arrays in memory and the vertical profile. The arrays are not read from
// or written to the folder here.
class AANS_Model : public Model_Base {
public:
    // Opens an existing model folder: the base part, the depth axis from the
    // description ("m_nodeCountZ" default 10, "m_maximumZ" and
    // "m_nodeSpacingZ" default 0, "VTI" default false) and a cleaned
    // "Slowness" (samples that are not finite numbers become 0.1).
    AANS_Model(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
               const std::shared_ptr<Table>& mergeStations);
    ~AANS_Model();

    // Slot 0: the named profile below the surface at (x, y), the values
    // array's length of samples `step` apart from the surface ("Elevation"
    // grid) down.
    bool vertical_profile(const std::string& name, double x, double y, double step, double& surface,
                          const std::shared_ptr<Array_Double_1D>& values) override;
    // The sections are not offered yet: false.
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
    // The memory of the arrays held.
    int64_t memory_size() const override;

    // The named array, never null, under the model's mutex: "Velocity" is a
    // new copy of "Slowness" with every sample above 1e-5 replaced by 1000 /
    // sample; a name not held is created over the coverage and kept.
    std::shared_ptr<Partial3D_Float> threeD_Get(const std::string& name);
    // nodeCountX x nodeCountY x m_nodeCountZ with a zero trace at every node
    // set in the grid's "RayPath_Coverage".
    std::shared_ptr<Partial3D_Float> array_create();

    // Values (as many as the elevations) of the named array at the map point,
    // bilinear between the four surrounding nodes and linear in depth. With
    // `fillElevations` the elevations are first set evenly from the surface
    // down to the last depth node. For "Velocity" the slowness is sampled and
    // inverted at the end (samples not above 1e-5 stay, as in the
    // "Velocity" array). False when the point's four nodes are not all
    // inside the grid, covered and holding traces; "nullptr" or "invalid
    // length" is reported, with false, for missing or unequal arrays.
    bool verticalProfile(const std::string& name, double x, double y, const std::shared_ptr<Array_Float_1D>& elevations,
                         const std::shared_ptr<Array_Float_1D>& values, bool fillElevations);

    double m_maximumZ = 0.0;
    double m_nodeSpacingZ = 0.0;
    // Description counts outside 1 .. kMaxNodeCountZ are reported and give 10.
    static constexpr int32_t kMaxNodeCountZ = 10000;

    int32_t m_nodeCountZ = 10;
    bool m_vti = false;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_arrays;
};

}  // namespace Tarnwick
