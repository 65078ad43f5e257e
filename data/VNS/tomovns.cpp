#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {
const char* kSource = "data/VNS/tomovns";
}  // namespace

TomoVNS::TomoVNS(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
                 const std::shared_ptr<Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations)
{
    m_kind = "VNS";
    std::cout << "TomoVNS::TomoVNS version 1" << std::endl;
    if (m_description) {
        m_marineNodeLayout = m_description->value_get_bool("MarineNodeLayout", false);
        m_nodeCountZ = m_description->value_get_int("m_nodeCountZ", 10);
        // A count no model has would make every column that long.
        if (m_nodeCountZ < 1 || m_nodeCountZ > kMaxNodeCountZ) {
            VELMORA_REPORT("bad m_nodeCountZ");
            m_nodeCountZ = 10;
        }
    }
    threeD_Get(Hdr::Velocity);
    threeD_Get(Hdr::NodeZ);
    if (m_description) {
        m_vtiConstantApply = m_description->value_get_bool("VTI_Constant_Apply", false);
        m_vtiConstantDelta = m_description->value_get_double("VTI_Constant_Delta", 0.0);
        m_vtiConstantEpsilon = m_description->value_get_double("VTI_Constant_Epsilon", 0.1);
    }
    geom_replaceModelColumns("TomoVNS::TomoVNS A");
}

TomoVNS::~TomoVNS() = default;

std::shared_ptr<Partial3D_Float> TomoVNS::array_create()
{
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    auto array = Partial3D_Float::create(nx, ny, m_nodeCountZ);
    if (!m_grid) return array;
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (cover->get(i, j)) array->trace_pointer(i, j);
    return array;
}

std::shared_ptr<Partial3D_Float> TomoVNS::threeD_Get(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (name == Hdr::Velocity) {
        auto velocity = threeD_Get(Hdr::Slowness)->clone();
        velocity->reciprocal_1000();
        return velocity;
    }
    auto& array = m_arrays[name];
    if (!array) array = array_create();
    return array;
}

bool TomoVNS::vertical_profile(const std::string&, double, double, double, double&,
                               const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

bool TomoVNS::vertical_cross_section_depth(double, double, double, double, double, double,
                                           const std::shared_ptr<Array_Float_2D>&,
                                           const std::shared_ptr<Array_Float_1D>&,
                                           const std::shared_ptr<Array_Bool_1D>&)
{
    return false;
}

bool TomoVNS::vertical_cross_section_elevation(double, double, double, double, double, double, double,
                                               const std::shared_ptr<Array_Float_2D>&,
                                               const std::shared_ptr<Array_Bool_2D>&,
                                               const std::shared_ptr<Array_Float_1D>&,
                                               const std::shared_ptr<Array_Bool_1D>&,
                                               const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

int64_t TomoVNS::memory_size() const
{
    int64_t bytes = 0;
    for (const auto& kv : m_arrays)
        if (kv.second) bytes += kv.second->memory_bytes();
    return bytes;
}

}  // namespace Tarnwick
