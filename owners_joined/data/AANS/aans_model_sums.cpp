// AANS_Model: the sums of a tomography pass, the decimated sum arrays, the
// check of the arrays against the coverage and the direct-arrival constraint.
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_model";

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kErrSumSC = "ErrSumSC";

// The decimated sums that add cell by cell.
const char* const kAddedSlopeSums[] = {Hdr::AANS_SumXX, Hdr::AANS_SumX, Hdr::AANS_SumD, Hdr::AANS_SumXD,
                                       Hdr::AANS_SumW};

}  // namespace

// Puts the sums in the state that sums_add and misfit_add build on. The decimated arrays and the
// tables are cleared only when their flag is set, so a pass that merges them later must also reset
// them here, or old sums mix with the new ones.
void AANS_Model::sums_reset(bool slopeSums, bool tables)
{
    if (m_vti)
        for (const char* name : {Hdr::ChangeV, Hdr::WeightV, Hdr::ChangeH, Hdr::WeightH}) threeD_Get(name)->fill(0.0f);
    for (const char* name : {Hdr::Count, Hdr::Change, Hdr::Weight, Hdr::Error}) threeD_Get(name)->fill(0.0f);
    if (slopeSums) {
        for (const char* name : kAddedSlopeSums) decimated_array(m_slopeDecimation, name)->fill(0.0f);
        // The minimum starts high and the maximum at zero, so a first value such as 350 replaces
        // both. A minimum that started at zero would stay there.
        decimated_array(m_slopeDecimation, Hdr::AANS_MinOff)->fill(1000000.0f);
        decimated_array(m_slopeDecimation, Hdr::AANS_MaxOff)->fill(0.0f);
        decimated_array(m_slopeDecimation, Hdr::AANS_OffRange)->fill(0.0f);
    }
    // Weight and count start just above zero, so a mean taken before the first misfit is 0 / 1e-20
    // = 0 and not NaN. The seed is lost against real data: 1e-20 + 1.0 is 1.0 in double.
    m_sumWeight = 1e-20;
    m_sumAbsResidual = 0.0;
    m_sumWeightedResidual = 0.0;
    m_sumCount = 1e-20;
    if (!tables) return;
    for (const auto& table : {m_stationTable, m_shotTable}) {
        if (!table) continue;
        // sums_add also adds the seeds of the other table, so a weight or count without data grows
        // slightly with each merge. Compare such a row with a threshold, not with zero.
        table->column_set_double(Hdr::AANS_Weight, 1e-10);
        table->column_set_double(Hdr::AANS_Count, 1e-10);
        table->column_set_double(Hdr::AANS_Residual, 0.0);
        table->column_set_double(Hdr::AANS_Error, 0.0);
        table->column_set_double(Hdr::AANS_DirectVelocity, 1e-10);
        table->column_set_double(Hdr::AANS_DirectVelocity_Sum, 1e-10);
        table->column_set_double(Hdr::AANS_DirectVelocity_Count, 1e-10);
    }
}

// Adds the other model's sums to this one. This model itself is refused as the argument because
// its sums would double. The scalar totals change here without m_mutex, so misfit_add must not be
// running on either model.
void AANS_Model::sums_add(const std::shared_ptr<AANS_Model>& other, bool slopeSums, bool tables)
{
    if (!other || other.get() == this) return;
    for (const char* name : {Hdr::Count, Hdr::Error, Hdr::Weight}) threeD_Get(name)->add_scaled(other->threeD_Get(name), 1.0f);
    // With m_vti set, the change is held in the H and V arrays with their own weights, and
    // Hdr::Change is left out of the merge. Count, Error and Weight are merged in both cases.
    if (m_vti) {
        for (const char* name : {Hdr::ChangeH, Hdr::WeightH, Hdr::ChangeV, Hdr::WeightV})
            threeD_Get(name)->add_scaled(other->threeD_Get(name), 1.0f);
    } else {
        threeD_Get(Hdr::Change)->add_scaled(other->threeD_Get(Hdr::Change), 1.0f);
    }
    if (slopeSums) {
        // This model's decimation is used on both sides so that the cells correspond.
        // decimated_array creates an array that is not there yet, so the call can also add arrays
        // to the other model.
        const int32_t d = m_slopeDecimation;
        for (const char* name : kAddedSlopeSums) decimated_array(d, name)->add(other->decimated_array(d, name), 1.0f);
        // Extremes merge by comparison: minima 300 and 450 give 300, maxima 900 and 700 give 900.
        decimated_array(d, Hdr::AANS_MinOff)->min_with(other->decimated_array(d, Hdr::AANS_MinOff));
        decimated_array(d, Hdr::AANS_MaxOff)->max_with(other->decimated_array(d, Hdr::AANS_MaxOff));
    }
    m_sumWeight += other->m_sumWeight;
    m_sumAbsResidual += other->m_sumAbsResidual;
    m_sumWeightedResidual += other->m_sumWeightedResidual;
    m_sumCount += other->m_sumCount;
    if (!tables) return;
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Table>> pairs[] = {{m_shotTable, other->m_shotTable},
                                                                               {m_stationTable, other->m_stationTable}};
    std::string shorter;
    for (const auto& [mine, theirs] : pairs) {
        if (!mine || !theirs) continue;
        // A table of fewer rows (a copy made without tables has none) is no
        // copy of this one: it is left out, with one report for the call.
        if (theirs->row_count() < mine->row_count()) {
            shorter +=  + mine->m_name + " (" + std::to_string(theirs->row_count()) + " rows of " +
                       std::to_string(mine->row_count()) + ")";
            continue;
        }
        // Sum and count of the direct velocity are merged, not the velocity itself, which is not
        // additive: 6000 over 3 and 2000 over 1 become 8000 over 4.
        for (const char* column : {Hdr::AANS_DirectVelocity_Sum, Hdr::AANS_DirectVelocity_Count, kErrSumSC,
                                   Hdr::AANS_Weight, Hdr::AANS_Count, Hdr::AANS_Residual, Hdr::AANS_Error})
            mine->column_add_from(column, theirs);
    }
    if (!shorter.empty()) VELMORA_REPORT("AANS_Model::sums_add the other model lacks rows:" + shorter);
}

// The absolute sum ignores the weight and the weighted sum keeps the sign. Residuals 4 and -4 with
// weight 1 give 8 and 0, which tells scatter from a constant shift. The lock keeps the four totals
// consistent when threads add at once.
void AANS_Model::misfit_add(double residual, double weight)
{
    Lock lock(m_mutex);
    m_sumAbsResidual += std::fabs(residual);
    m_sumCount += 1.0;
    m_sumWeight += weight;
    m_sumWeightedResidual += residual * weight;
}

// Returns the array for this decimation and name, creating it on first use. The size is fixed at
// that moment, so a grid set later does not resize it. The lock covers lookup and creation, so two
// threads asking for the same array get one object.
std::shared_ptr<Array_Float_3D> AANS_Model::decimated_array(int32_t decimation, const std::string& name)
{
    Lock lock(m_mutex);
    auto& array = m_decimatedArrays[{decimation, name}];
    if (array) return array;
    if (decimation < 2) VELMORA_REPORT("decimation < 2: " + std::to_string(decimation) + " for " + name);
    const int32_t d = std::max(1, decimation);
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    // The extra cell holds the last node: with nx = 101 and d = 10, node 100 falls in cell 10,
    // which needs 11 cells.
    array = std::make_shared<Array_Float_3D>(nx / d + 1, ny / d + 1, std::max(1, m_nodeCountZ));
    return array;
}

void AANS_Model::checkAllData()
{
    Lock lock(m_mutex);
    if (!m_grid) return;
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    for (const auto& [name, array] : m_arrays) {
        if (!array) continue;
        if (array->length1() != nx) VELMORA_REPORT("nx error");
        if (array->length2() != ny) VELMORA_REPORT("nyerror");
        int64_t missing = 0;
        int64_t extra = 0;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                // A covered cell without a trace counts as missing (numBad1), a trace outside the
                // coverage as extra (numBad2). Nothing is repaired, and an array without either
                // prints nothing.
                const bool covered = cover->get(i, j);
                const bool present = array->has_trace(i, j);
                if (covered && !present) ++missing;
                if (!covered && present) ++extra;
            }
        if (missing > 0 || extra > 0)
            std::cout << "AANS_Model::checkAllData() ========= ERROR ============ " << "  name  " << name
                      << "  numBad1  " << missing << "  numBad2  " << extra << std::endl;
    }
}

// Overwrites the slowness from the top of the model down to the given thickness below the surface,
// using the smoothed direct velocity. The earlier slowness of those nodes is lost.
void AANS_Model::constrainUsingDirectArrivals(double thickness)
{
    Lock lock(m_mutex);
    if (!m_grid || !spacingValid("AANS_Model::constrainUsingDirectArrivals", false)) return;
    std::cout << "AANS_Model::constrainUsingDirectArrivals " << std::endl;
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto elevation = grid_get(Hdr::Elevation);
    // Smoothing works on a clone, so the stored direct velocities are not smoothed again on each
    // call.
    const auto direct = grid_get(Hdr::AANS_DirectVelocity)->clone();
    direct->smooth(2);
    const int32_t nz = std::min(m_nodeCountZ, slowness->length3());
    int64_t replaced = 0;
    int64_t without = 0;
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!slowness->has_trace(i, j)) continue;
            // The negated test below also catches NaN. Such a trace keeps its slowness and counts
            // once in without, while replaced counts single nodes.
            const float v = direct->get(i, j);
            // No direct velocity here: 1000 / v would be infinite or negative.
            if (!(v > 0.0f)) {
                ++without;
                continue;
            }
            float* s = slowness->trace_pointer(i, j);
            const double surface = elevation->get(i, j);
            // Depth is negative above the surface, so those nodes are replaced too. With
            // m_maximumZ 1000, spacing 10, surface 950 and thickness 30, nodes 0 to 7 change and
            // node 8, exactly 30 deep, does not. A velocity of 2000 gives slowness 0.5.
            for (int32_t k = 0; k < nz; ++k)
                if (surface - (m_maximumZ - k * m_nodeSpacingZ) < thickness) {
                    s[k] = 1000.0f / v;
                    ++replaced;
                }
        }
    std::cout << "AANS_Model::constrainUsingDirectArrivals " << replaced << " nodes without a direct velocity "
              << without << std::endl;
}

}  // namespace Tarnwick
