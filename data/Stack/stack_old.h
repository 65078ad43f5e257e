#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Partial3D_Float;

// A stack kept in the older model-folder form: a refraction model folder in
// the merge's "Stacks" folder that holds, in "/threed.data", named volumes
// of stacked traces on the model grid's nodes (int32 count, then per volume
// its name as a string record and its `Partial3D_Float` record). Read-only;
// it answers none of the model queries.
class Stack_Old final : public Model_Base {
public:
    // Opens the folder as a model, reads "m_digi" and "m_time0" (default 4)
    // and "m_sampleCount" (default 200) from the description and the volumes
    // of "/threed.data". A damaged volume file is reported once; the volumes
    // read before the damage stay.
    Stack_Old(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
              const std::shared_ptr<Table>& mergeStations);
    ~Stack_Old();

    // Sorted ascending.
    std::vector<std::string> volume_names() const;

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

    int32_t m_sampleCount = 200;
    float m_time0 = 4.0f;
    float m_digi = 4.0f;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_volumes;
};

}  // namespace Tarnwick
