#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

// The VNS tomography model: a refraction model whose velocity lives in the
// cell profiles of the model grid. Opened here from its folder with the
// model base's records and tables; its cell data and queries come with
// the tomography engine.
class TomoVNS final : public Model_Base {
public:
    // Opens the model stored in the folder (description, model grid, tables).
    TomoVNS(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
            const std::shared_ptr<Table>& mergeStations);
    ~TomoVNS();

    // No profile, section or model bytes yet: false, false, false, 0.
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
};

}  // namespace Tarnwick
