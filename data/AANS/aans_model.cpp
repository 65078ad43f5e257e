#include "data/AANS/aans_model.h"

namespace Tarnwick {

AANS_Model::AANS_Model(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
                       const std::shared_ptr<Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations)
{
}

AANS_Model::~AANS_Model() = default;

bool AANS_Model::vertical_profile(const std::string&, double, double, double, double&,
                                  const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

bool AANS_Model::vertical_cross_section_depth(double, double, double, double, double, double,
                                              const std::shared_ptr<Array_Float_2D>&,
                                              const std::shared_ptr<Array_Float_1D>&,
                                              const std::shared_ptr<Array_Bool_1D>&)
{
    return false;
}

bool AANS_Model::vertical_cross_section_elevation(double, double, double, double, double, double, double,
                                                  const std::shared_ptr<Array_Float_2D>&,
                                                  const std::shared_ptr<Array_Bool_2D>&,
                                                  const std::shared_ptr<Array_Float_1D>&,
                                                  const std::shared_ptr<Array_Bool_1D>&,
                                                  const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

int64_t AANS_Model::memory_size() const { return 0; }

}  // namespace Tarnwick
