#pragma once

// The least concrete model kind, for the tests and benchmarks of the model
// base: every slot of a model kind answers nothing.
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"

#include <memory>
#include <string>

namespace Tarnwick::Test {

// The kind of a test model's folder: the parts every model kind keeps.
inline const StoredKind& testModelKind()
{
    static const StoredKind kind("test model", "Merges/*/TestModels/*", Model_Base::model_parts({}));
    return kind;
}

class TestModel final : public Model_Base {
public:
    using Model_Base::Model_Base;
    // A save's answer as the model's saves keep it.
    using Model_Base::saved;
    // Opening a test model's folder, through its kind.
    TestModel(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
              const std::shared_ptr<const Table>& mergeStations)
        : Model_Base(folder, mergeShots, mergeStations, testModelKind())
    {
    }
    bool vertical_profile(const std::string&, double, double, double, double&,
                          const std::shared_ptr<Array_Double_1D>&) override
    {
        return false;
    }
    bool vertical_cross_section_depth(double, double, double, double, double, double,
                                      const std::shared_ptr<Array_Float_2D>&, const std::shared_ptr<Array_Float_1D>&,
                                      const std::shared_ptr<Array_Bool_1D>&) override
    {
        return false;
    }
    bool vertical_cross_section_elevation(double, double, double, double, double, double, double,
                                          const std::shared_ptr<Array_Float_2D>&,
                                          const std::shared_ptr<Array_Bool_2D>&,
                                          const std::shared_ptr<Array_Float_1D>&,
                                          const std::shared_ptr<Array_Bool_1D>&,
                                          const std::shared_ptr<Array_Double_1D>&) override
    {
        return false;
    }
    int64_t memory_size() const override { return 0; }
};

}  // namespace Tarnwick::Test
