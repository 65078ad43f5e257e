#include "data/AANS/aans_model.h"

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
const char* kSource = "data/AANS/aans_model";
}  // namespace

AANS_Model::AANS_Model(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
                       const std::shared_ptr<Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations)
{
    m_kind = "ANS";
    if (m_description) {
        m_vti = m_description->value_get_bool("VTI", false);
        std::cout << "AANS_Model::AANS_Model  " << m_name << std::endl;
        std::cout << "AANS_Model::AANS_Model  " << m_folder << std::endl;
        std::cout << "AANS_Model::AANS_Model VTI " << m_vti << std::endl;
        m_nodeCountZ = m_description->value_get_int("m_nodeCountZ", 10);
        // A count no model has would make every column that long.
        if (m_nodeCountZ < 1 || m_nodeCountZ > kMaxNodeCountZ) {
            VELMORA_REPORT("bad m_nodeCountZ");
            m_nodeCountZ = 10;
        }
        m_maximumZ = m_description->value_get_double("m_maximumZ", 0.0);
        m_nodeSpacingZ = m_description->value_get_double("m_nodeSpacingZ", 0.0);
        std::cout << "AANS_Model::AANS_Model B2 " << m_name << std::endl;
    }
    const auto slowness = threeD_Get(Hdr::Slowness);
    slowness->checkForCrap("AANS_Model::AANS_Model", 0.1f);
    slowness->printRanges("AANS_Model::AANS_Model slow range");
}

AANS_Model::~AANS_Model() = default;

std::shared_ptr<Partial3D_Float> AANS_Model::array_create()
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

std::shared_ptr<Partial3D_Float> AANS_Model::threeD_Get(const std::string& name)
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

bool AANS_Model::verticalProfile(const std::string& name, double x, double y,
                                 const std::shared_ptr<Array_Float_1D>& elevations,
                                 const std::shared_ptr<Array_Float_1D>& values, bool fillElevations)
{
    if (!elevations || !values) {
        VELMORA_REPORT("nullptr");
        return false;
    }
    if (elevations->length != values->length) {
        VELMORA_REPORT("invalid length");
        return false;
    }
    if (!m_grid) return false;
    const uint64_t n = values->length;
    if (fillElevations) {
        const double surface = grid_value(Hdr::Elevation, x, y);
        const double bottom = m_maximumZ - (m_nodeCountZ - 1) * m_nodeSpacingZ;
        const double step = n > 1 ? (surface - bottom) / static_cast<double>(n - 1) : 0.0;
        for (uint64_t i = 0; i < n; ++i) elevations->m_data[i] = static_cast<float>(surface - i * step);
    }
    const bool velocity = name == Hdr::Velocity;
    const auto array = threeD_Get(velocity ? std::string(Hdr::Slowness) : name);
    if (!m_grid->locate(x, y)) return false;
    const ModelGridLocation& l = m_grid->location();
    for (int c = 0; c < 4; ++c)
        if (!array->has_trace(l.node_ix[c], l.node_iy[c])) return false;
    for (uint64_t i = 0; i < n; ++i) {
        const double g = (m_maximumZ - elevations->m_data[i]) / m_nodeSpacingZ;
        float v = 0.0f;
        for (int c = 0; c < 4; ++c)
            v += l.weight_x[c] * l.weight_y[c] * array->value_at(l.node_ix[c], l.node_iy[c], g);
        if (velocity && v > 1e-5f) v = 1000.0f / v;
        values->m_data[i] = v;
    }
    return true;
}

bool AANS_Model::vertical_profile(const std::string& name, double x, double y, double step, double& surface,
                                  const std::shared_ptr<Array_Double_1D>& values)
{
    if (!values || !m_grid) return false;
    surface = grid_value(Hdr::Elevation, x, y);
    const uint64_t n = values->length;
    auto elevations = std::make_shared<Array_Float_1D>(n);
    auto samples = std::make_shared<Array_Float_1D>(n);
    for (uint64_t i = 0; i < n; ++i) elevations->m_data[i] = static_cast<float>(surface - i * step);
    if (!verticalProfile(name, x, y, elevations, samples, false)) return false;
    for (uint64_t i = 0; i < n; ++i) values->m_data[i] = samples->m_data[i];
    return true;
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

int64_t AANS_Model::memory_size() const
{
    int64_t bytes = 0;
    for (const auto& kv : m_arrays)
        if (kv.second) bytes += kv.second->memory_bytes();
    return bytes;
}

}  // namespace Tarnwick
