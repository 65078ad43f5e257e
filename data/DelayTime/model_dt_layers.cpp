// Model_DT: layer thicknesses and refractor elevations from the delay-time
// solution, and the weathering velocity back from the first refractor.
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_vti.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
// Turns the delay times and velocities of each shot and station row into refractor elevations, and
// goes back from the first refractor to the weathering velocity. computeElevations loads a row
// into m_row and the VTI stack, then computeThickness works from the top layer down, leaving each
// thickness in m_tempThickness where the deeper layers read it. The isotropic path uses
// layer_cosTerm, the other computeThickness_VTI. vti_load has to run first, because both table
// loops read the switch, epsilon and delta it sets. Times in the tables are milliseconds; the
// formulas work in seconds.
const char* kSource = "data/DelayTime/model_dt_layers";
// Angle from the vertical of a ray that runs along the refractor, where it is critically
// refracted.
constexpr double kHalfPi = 1.570796327;
constexpr int32_t kVtiEntries = 20;

// Limits epsilon and delta to 0 .. 0.5. A negative value becomes 0, so 1 + epsilon, used as a
// divisor below, is at least 1.
double clampUnitHalf(double v) { return std::min(std::max(v, 0.0), 0.5); }
}  // namespace

void Model_DT::vti_load()
{
    const DT_Strings& names = DT_Strings::instance();
    const int32_t count = m_branch ? m_branch->refractor_count() : 0;
    // Reset before the early return, so a description without the "VTI" record gives an isotropic
    // model and not the values of an earlier load.
    m_epsilon.assign(kVtiEntries, 0.0);
    m_delta.assign(kVtiEntries, 0.0);
    m_vti = false;
    // Looked up without creating the record, so that reading leaves the
    // description as it was.
    if (!m_description || !m_description->tree_exists("VTI")) return;
    auto vti = m_description->tree_get("VTI");
    m_vti = vti->value_get_bool("VTI_In_Use", false);
    for (int32_t n = 0; n <= std::min(count, DT_Strings::kMaxNumber); ++n) {
        m_epsilon[static_cast<size_t>(n)] = vti->value_get_double(names.name(DT_Strings::kEpsilon, n), 0.0);
        m_delta[static_cast<size_t>(n)] = vti->value_get_double(names.name(DT_Strings::kDelta, n), 0.0);
    }
}

// Delay per unit of thickness that layer j adds to a ray critical at velocity k. With 1000 over
// 2000 it is sqrt(4e6 - 1e6) / 2e6 = 0.000866 s, so a delay of 20 ms means a thickness of 0.02 /
// 0.000866 = 23.1.
double Model_DT::layer_cosTerm(int32_t j, int32_t k)
{
    const double vj = m_row.velocity[j];
    const double vk = m_row.velocity[k];
    // Written as a negation so that a velocity that is not a number is caught too. The callers
    // divide by the result, and 1000 keeps that division finite where equal velocities would give
    // 0.
    if (!(vj < vk)) {
        VELMORA_REPORT("Bad velocities");
        return 1000.0;
    }
    return std::sqrt(vk * vk - vj * vj) / (vk * vj);
}

// Thickness of layer k from the ray critical at layer k + 1. It needs the thicknesses of the
// layers above already in the stack, so the calls must go k = 0, 1, 2 and so on, with
// m_tempThickness sized beforehand.
double Model_DT::computeThickness_VTI(int32_t k)
{
    auto& layers = m_vtiLayers->m_layers;
    DelayTime_VTI_Layer& bottom = *layers[static_cast<size_t>(k + 1)];
    bottom.m_angle = kHalfPi;
    // The angles are passed upwards from the critical ray, each layer taking its own from the one
    // beneath. They belong to this refractor only and are worked out again for every k.
    for (int32_t i = k; i >= 0; --i) layers[static_cast<size_t>(i)]->ray_angle(*layers[static_cast<size_t>(i + 1)]);
    const double c = bottom.velocity(kHalfPi);
    DelayTime_VTI_Layer& layer = *layers[static_cast<size_t>(k)];
    const double theta = layer.m_angle;
    // Delay per unit of thickness: the slant time less the time the refractor needs for the same
    // horizontal distance. With sin(theta) = v / c it reduces to cos(theta) / v, which is the
    // value of layer_cosTerm.
    const double b = 1.0 / (layer.velocity(theta) * std::cos(theta)) - std::tan(theta) / c;
    double thickness = 0.0;
    if (k == 0) {
        thickness = m_row.delay[1] * 0.001 / b;
        if (m_thicknessTrace)
            std::cout << "Model_DT::computeThickness_VTI " << " layer " << 0 << " theta0 " << theta << " v0 "
                      << layer.velocity(theta) << " v1 " << c << " temp " << b << " m_tempThickness[0] " << thickness
                      << std::endl;
    } else {
        double s = 0.0;
        for (int32_t j = k - 1; j >= 0; --j) {
            DelayTime_VTI_Layer& above = *layers[static_cast<size_t>(j)];
            // The angles have just changed for this refractor, so the path is updated before its
            // time and distance are read.
            above.update_path();
            s += above.m_time - above.m_horizontalDistance / c;
        }
        // What the layers above leave of the delay belongs to layer k. At least 2 ms are kept, so
        // that an overshoot above cannot give a zero or negative remainder.
        const double g = std::max(m_row.delay[k + 1] * 0.001 - s, 0.002);
        thickness = g / b;
    }
    m_tempThickness[static_cast<size_t>(k)] = thickness;
    // The next deeper call reads this layer through update_path, so its thickness has to be stored
    // here.
    layer.m_thickness = thickness;
    layer.update_path();
    return thickness;
}

// Strips the layers from the top. With velocities 1000, 2000, 4000 and delays 20 and 40 ms, layer
// 0 is 23.1 thick; it takes 22.4 ms of the second delay, and the other 17.6 ms give layer 1 a
// thickness of 40.7.
void Model_DT::computeThickness(int32_t n)
{
    if (static_cast<int32_t>(m_tempThickness.size()) < n + 1) m_tempThickness.resize(static_cast<size_t>(n + 1), 0.0);
    for (int32_t k = 0; k < n; ++k) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        double thickness = 0.0;
        if (m_vti) {
            thickness = computeThickness_VTI(k);
            // computeThickness_VTI has already stored its result in m_tempThickness, so the store
            // at the end of the loop is passed over.
            continue;
        }
        if (k == 0) {
            thickness = m_row.delay[1] * 0.001 / layer_cosTerm(0, 1);
        } else {
            double s = 0.0;
            // The terms are taken against velocity k + 1, not against the layer just beneath j,
            // because the ray is critical at refractor k + 1. The factor 1000 keeps the sum in
            // milliseconds like the delays.
            for (int32_t j = 0; j < k; ++j) s += m_tempThickness[static_cast<size_t>(j)] * 1000.0 * layer_cosTerm(j, k + 1);
            thickness = std::max((m_row.delay[k + 1] - s) * 0.001 / layer_cosTerm(k, k + 1), 0.1);
        }
        m_tempThickness[static_cast<size_t>(k)] = thickness;
    }
}

bool Model_DT::computeElevations()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const DT_Strings& names = DT_Strings::instance();
    const int32_t count = std::min(m_branch ? m_branch->refractor_count() : 0, DT_Strings::kMaxNumber);
    const std::string delay1 = names.name(DT_Strings::kDelayTime, 1);
    if (count < 1 || !m_shotTable || !m_stationTable || !m_shotTable->column_exists(delay1) ||
        !m_stationTable->column_exists(delay1))
        return true;
    vti_load();
    auto& layers = m_vtiLayers->m_layers;
    for (const auto& table : {m_shotTable, m_stationTable}) {
        LayerRow& w = m_row;
        // Column positions are looked up for each table, since the shot and station tables need
        // not share them.
        for (int32_t n = 1; n <= count; ++n) {
            w.delayCol[n] = table->column_add(names.name(DT_Strings::kDelayTime, n), ColumnType::Double);
            w.elevationCol[n] = table->column_add(names.name(DT_Strings::kElevation, n), ColumnType::Double);
            w.velocityCol[n] = table->column_add(names.name(DT_Strings::kVelocity, n), ColumnType::Double);
        }
        w.surfaceCol = table->column_add("Elevation", ColumnType::Double);
        w.velocityCol[0] = table->column_add(names.name(DT_Strings::kVelocity, 0), ColumnType::Double);
        w.waterCol = table->column_index("WaterDepth", -1);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            w.surface = table->getDouble(row, w.surfaceCol);
            w.velocity[0] = table->getDouble(row, w.velocityCol[0]);
            w.waterDepth = w.waterCol >= 0 ? std::min(std::max(table->getDouble(row, w.waterCol), 0.0), 2000.0) : 0.0;
            w.waterBottom = w.surface - w.waterDepth;
            w.elevation[0] = w.surface;
            for (int32_t n = 1; n <= count; ++n) {
                w.elevation[n] = std::min(table->getDouble(row, w.elevationCol[n]), w.elevation[n - 1] - 2.0);
                // Forces the velocities to rise by at least 10 per layer and the delays by at
                // least 2 ms, so that every refractor has a critical angle. The raised values stay
                // in the row scratch and are not written to the table.
                w.velocity[n] = std::max(table->getDouble(row, w.velocityCol[n]), w.velocity[n - 1] + 10.0);
                w.delay[n] = table->getDouble(row, w.delayCol[n]);
                if (n >= 2) w.delay[n] = std::max(w.delay[n], w.delay[n - 1] + 2.0);
            }
            // Runs to count inclusive, because the deepest refractor is the bottom layer of the
            // last thickness.
            for (int32_t k = 0; k <= count; ++k) {
                DelayTime_VTI_Layer& layer = *layers[static_cast<size_t>(k)];
                layer.m_epsilon = clampUnitHalf(m_epsilon[static_cast<size_t>(k)]);
                layer.m_delta = clampUnitHalf(m_delta[static_cast<size_t>(k)]);
                // The tables hold the horizontal velocity, which is m_v0 times 1 + epsilon: 2200
                // with epsilon 0.1 gives 2000.
                layer.m_v0 = w.velocity[k] / (1.0 + layer.m_epsilon);
            }
            m_thicknessTrace = r == 0;
            computeThickness(count);
            // Layer 0 starts at the water bottom. Surface 100, water 10 and thicknesses 23.1 and
            // 40.7 give elevations 66.9 and 26.2.
            double e = w.surface - w.waterDepth;
            for (int32_t n = 1; n <= count; ++n) {
                e -= m_tempThickness[static_cast<size_t>(n - 1)];
                table->putDouble(row, w.elevationCol[n], e);
            }
        }
    }
    m_thicknessTrace = false;
    // Saving starts after both tables are filled, so a failed save leaves the new elevations in
    // memory.
    for (int32_t n = 1; n <= count; ++n)
        if (!geom_saveColumn(names.name(DT_Strings::kElevation, n))) return false;
    return true;
}

bool Model_DT::model_computeWeatheringVelocity(double lower, double upper)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const DT_Strings& names = DT_Strings::instance();
    const std::string v0Name = names.name(DT_Strings::kVelocity, 0);
    const std::string v1Name = names.name(DT_Strings::kVelocity, 1);
    const std::string t1Name = names.name(DT_Strings::kDelayTime, 1);
    const std::string e1Name = names.name(DT_Strings::kElevation, 1);
    if (!geom_hasColumn(e1Name) || !geom_hasColumn(t1Name) || !geom_hasColumn(v1Name)) return true;
    vti_load();
    std::cout << "enter model_computeWeatheringVelocity" << std::endl;
    geom_columnRange_print(v0Name);
    auto& layers = m_vtiLayers->m_layers;
    DelayTime_VTI_Layer& top = *layers[0];
    DelayTime_VTI_Layer& below = *layers[1];
    const double e0 = clampUnitHalf(m_epsilon[0]);
    const double d0 = clampUnitHalf(m_delta[0]);
    for (const auto& table : {m_shotTable, m_stationTable}) {
        const int32_t cV0 = table->column_add(v0Name, ColumnType::Double);
        const int32_t cV1 = table->column_index(v1Name, -1);
        const int32_t cT1 = table->column_index(t1Name, -1);
        const int32_t cE1 = table->column_index(e1Name, -1);
        const int32_t cE = table->column_add("Elevation", ColumnType::Double);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double v1 = table->getDouble(row, cV1);
            // Delay and thickness are held at 1 ms and 1 or more, which keeps the quotients below
            // defined.
            const double t = std::max(table->getDouble(row, cT1), 1.0) * 0.001;
            const double z = std::max(table->getDouble(row, cE) - table->getDouble(row, cE1), 1.0);
            const auto clamp = [&](double v) { return std::min(std::max(v, lower * v1), upper * v1); };
            double v0 = 0.0;
            if (!m_vti) {
                // The layer 0 thickness formula solved for its velocity. Thickness 23.1, delay
                // 0.02 s and v1 2000 give 46188 / 46.19 = 1000, inside the default limits of 200
                // and 1800.
                v0 = clamp(z * v1 / std::sqrt(t * t * v1 * v1 + z * z));
            } else {
                below.m_epsilon = clampUnitHalf(m_epsilon[1]);
                below.m_delta = clampUnitHalf(m_delta[1]);
                below.m_v0 = v1 / (1.0 + below.m_epsilon);
                below.m_angle = kHalfPi;
                // The top layer still holds what the previous row left in it.
                const double theta = top.ray_angle(below);
                // The VTI delay equation of computeThickness_VTI solved for the velocity along the
                // ray at theta.
                const double v = clamp((z / std::cos(theta)) / (std::tan(theta) * z / v1 + t));
                const double s2 = std::sin(theta) * std::sin(theta);
                const double c2 = std::cos(theta) * std::cos(theta);
                top.m_epsilon = e0;
                top.m_delta = d0;
                // Divides the angle's anisotropy out of the ray velocity. The column then takes
                // the horizontal velocity, the form computeElevations expects.
                top.m_v0 = v / (1.0 + d0 * s2 * c2 + e0 * s2);
                v0 = top.velocity(kHalfPi);
            }
            table->putDouble(row, cV0, v0);
        }
    }
    std::cout << "save model_computeWeatheringVelocity" << std::endl;
    geom_columnRange_print(v0Name);
    geom_clearCaches();
    return geom_saveColumn(v0Name);
}

}  // namespace Tarnwick
