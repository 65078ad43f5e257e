// TomoVNS: the sums of a tomography pass and the checks of the arrays.
#include "data/VNS/tomovns.h"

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
#include <string>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kErrSumSC = "ErrSumSC";

// Both lists drive the reset and the merge, so a name added here is zeroed at the start of a pass
// and summed across models without further code.
const char* const kSumArrays[] = {Hdr::Count, Hdr::Change, Hdr::Weight, Hdr::Error};
const char* const kSlopeSums[] = {Hdr::VNS_SlopeFold, Hdr::VNS_SumXX, Hdr::VNS_SumX,
                                  Hdr::VNS_SumD,      Hdr::VNS_SumXD, Hdr::VNS_SumW};

}  // namespace

// Prepares the model for a new pass: the node arrays go to zero, then on request the decimated
// slope sums and the residual columns of both tables. The scalar sums and the report flags are
// reset in every case.
void TomoVNS::sums_reset(bool withSlopeSums, bool withTables)
{
    for (const char* name : kSumArrays) threeD_Get(name)->fill(0.0f);
    if (withSlopeSums)
        for (const char* name : kSlopeSums) decimated_array(m_slopeDecimation, name)->fill(0.0f);
    // Tiny rather than zero, so that an average over a pass without residuals is 0 / 1e-20 = 0 and
    // not a division by zero. The first count of 1.0 swallows it, since 1e-20 is far below the
    // precision of a double near 1.
    m_sumWeight = 1e-20;
    m_sumAbsResidual = 0.0;
    m_sumWeightedResidual = 0.0;
    m_residualCount = 1e-20;
    // A new pass reports its own bad indices.
    m_reportedBadIx = false;
    m_reportedBadIy = false;
    m_reportedBadIz = false;
    m_reportedBadRayIndex = false;
    if (!withTables) return;
    // Either table may be absent. The weight and count columns start just above zero for the same
    // reason as the scalar sums.
    for (const auto& table : {m_stationTable, m_shotTable}) {
        if (!table) continue;
        table->column_set_double(Hdr::VNS_Weight, 1e-10);
        table->column_set_double(Hdr::VNS_Count, 1e-10);
        table->column_set_double(Hdr::VNS_Residual, 0.0);
        table->column_set_double(Hdr::VNS_Error, 0.0);
    }
}

// Adds the sums another model gathered to this one, array by array and scalar by scalar; the other
// model's sums are left as they are. No lock is taken here, so neither model should still be
// receiving residuals. The withSlopeSums and withTables choices should match those given to
// sums_reset, or old sums are carried along.
void TomoVNS::sums_addModel(const std::shared_ptr<TomoVNS>& other, bool withSlopeSums, bool withTables)
{
    // Adding a model to itself would double each of its sums.
    if (!other || other.get() == this) return;
    for (const char* name : kSumArrays) threeD_Get(name)->add_scaled(other->threeD_Get(name), 1.0f);
    if (withSlopeSums) {
        // The other model is asked for its arrays at this model's decimation, so that the cells of
        // both sides correspond.
        const int32_t d = m_slopeDecimation;
        for (const char* name : kSlopeSums) decimated_array(d, name)->add_scaled(other->decimated_array(d, name), 1.0f);
    }
    m_sumWeight += other->m_sumWeight;
    m_sumAbsResidual += other->m_sumAbsResidual;
    m_sumWeightedResidual += other->m_sumWeightedResidual;
    m_residualCount += other->m_residualCount;
    if (withTables) residual_tables_add(other->m_shotTable, other->m_stationTable);
}

void TomoVNS::residual_tables_add(const std::shared_ptr<Table>& otherShotTable,
                                  const std::shared_ptr<Table>& otherStationTable)
{
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Table>> pairs[] = {{m_shotTable, otherShotTable},
                                                                               {m_stationTable, otherStationTable}};
    // A table missing on either side is skipped, and so is one that both models share, because
    // adding it to itself would double its rows.
    for (const auto& [mine, theirs] : pairs) {
        if (!mine || !theirs || mine == theirs) continue;
        for (const char* column : {kErrSumSC, Hdr::VNS_Weight, Hdr::VNS_Count, Hdr::VNS_Residual, Hdr::VNS_Error})
            mine->column_add_from(column, theirs);
    }
}

// Takes in one residual under the lock, so that the four sums stay consistent between threads.
// Residuals -4 with weight 0.5 and 2 with weight 1 give an absolute sum of 6, a count of 2, a
// weight of 1.5 and a weighted sum of 0.
void TomoVNS::residual_add(double residual, double weight)
{
    Lock lock(m_mutex);
    m_sumAbsResidual += std::fabs(residual);
    m_residualCount += 1.0;
    m_sumWeight += weight;
    m_sumWeightedResidual += residual * weight;
}

void TomoVNS::sums_bind()
{
    // Runs once per ray: an array the model holds is what threeD_Get gives
    // for its name, found here without the copies; the others go through
    // threeD_Get.
    Lock lock(m_mutex);
    static const std::string names[4] = {Hdr::Weight, Hdr::Change, Hdr::Count, Hdr::Error};
    // Same order as the names above; the loop pairs them by position.
    std::shared_ptr<Partial3D_Float>* const bound[4] = {&m_sampleWeight, &m_sampleChange, &m_sampleCount,
                                                        &m_sampleError};
    for (int v = 0; v < 4; ++v) {
        const auto found = m_threeD.find(names[v]);
        if (found == m_threeD.end() || !found->second)
            *bound[v] = threeD_Get(names[v]);
        else if (*bound[v] != found->second)
            *bound[v] = found->second;
    }
}

// Rebuilds the table that gives, for each grid node, the pointers to its four traces. It works
// from the volumes already bound, so sums_bind comes first.
void TomoVNS::sumNodes_refresh()
{
    Partial3D_Float* const bound[4] = {m_sampleWeight.get(), m_sampleChange.get(), m_sampleCount.get(),
                                       m_sampleError.get()};
    const int32_t nx = m_grid ? std::max(0, m_grid->nodeCountX()) : 0;
    const int32_t ny = m_grid ? std::max(0, m_grid->nodeCountY()) : 0;
    // The table stays valid while the grid size, the four volumes and their trace change counters
    // are the same. A counter that moved means that stored trace pointers may no longer hold.
    bool current = nx == m_sumNodeNx && ny == m_sumNodeNy;
    for (int v = 0; v < 4 && current; ++v)
        current = bound[v] == m_sumNodeVolumes[v].get() &&
                  (!bound[v] || bound[v]->trace_changes() == m_sumNodeChanges[v]);
    if (current) return;
    const uint64_t nodes = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    m_sumNodeChunks.clear();
    m_sumNodeArray.clear();
    m_sumNodeArray.shrink_to_fit();
    // Rounded up, so that a partly filled last chunk gets a slot: with chunks of 1024, 2500 nodes
    // would need 3.
    m_sumNodeChunks.resize(static_cast<size_t>((nodes + kSumNodeChunk - 1) >> kSumNodeShift));
    const std::shared_ptr<Partial3D_Float>* const volumes[4] = {&m_sampleWeight, &m_sampleChange, &m_sampleCount,
                                                                &m_sampleError};
    float* SumNode::*const fields[4] = {&SumNode::weight, &SumNode::change, &SumNode::count, &SumNode::error};
    for (int v = 0; v < 4; ++v) {
        // Keeps a share of the volume, so the traces pointed to outlive a rebinding, and a new
        // volume cannot turn up at the old address and pass for the old one.
        m_sumNodeVolumes[v] = *volumes[v];
        m_sumNodeChanges[v] = bound[v] ? bound[v]->trace_changes() : 0;
        if (!bound[v]) continue;
        // A trace of the volume outside the grid is never reached by a ray.
        bound[v]->for_each_trace([&](int32_t i1, int32_t i2, float* t) {
            if (i1 >= nx || i2 >= ny) return;
            // Nodes are numbered with the second index running fastest: with ny = 100, node (2, 5)
            // is 205. The high bits choose the chunk, the low bits the place in it.
            const uint64_t c = static_cast<uint64_t>(i1) * static_cast<uint64_t>(ny) + static_cast<uint64_t>(i2);
            std::unique_ptr<SumNode[]>& chunk = m_sumNodeChunks[static_cast<size_t>(c >> kSumNodeShift)];
            // Chunks are made only where a trace exists. The empty parentheses clear the pointers,
            // which the completeness test below relies on.
            if (!chunk) chunk.reset(new SumNode[kSumNodeChunk]());
            chunk[c & (kSumNodeChunk - 1)].*fields[v] = t;
        });
    }
    // A node without a trace in one volume takes no share in any: it holds
    // none.
    uint64_t held = 0;
    for (const std::unique_ptr<SumNode[]>& chunk : m_sumNodeChunks) {
        if (!chunk) continue;
        // Places past the last node in the final chunk are visited too; they are still null and so
        // do not count as held.
        for (uint64_t q = 0; q < kSumNodeChunk; ++q) {
            SumNode& n = chunk[q];
            if (!n.weight || !n.change || !n.count || !n.error)
                n = SumNode();
            else
                ++held;
        }
    }
    // One array costs no more than the volumes' own tables once a quarter of
    // the nodes hold traces, and saves the ray loop a look-up per corner.
    if (held > 0 && (nodes <= kSumNodeChunk || held >= nodes / 4)) {
        m_sumNodeArray.resize(static_cast<size_t>(nodes));
        for (size_t k = 0; k < m_sumNodeChunks.size(); ++k) {
            if (!m_sumNodeChunks[k]) continue;
            const uint64_t first = static_cast<uint64_t>(k) << kSumNodeShift;
            // The last chunk is cut at the node count, so the copy stays inside the array.
            const uint64_t n = std::min(kSumNodeChunk, nodes - first);
            std::copy(m_sumNodeChunks[k].get(), m_sumNodeChunks[k].get() + n, m_sumNodeArray.begin() + first);
        }
        m_sumNodeChunks.clear();
    }
    m_sumNodeNx = nx;
    m_sumNodeNy = ny;
}

// Adds one ray sample to the 3 by 3 columns around (ix, iy), over the node span from izA to izB
// widened by one node at each end. The two ends may come in either order: izA = 5 and izB = 3 in
// long traces touch nodes 2 to 6. At the grid's edges the block is clipped.
void TomoVNS::sums_addNeighbourhood(int32_t ix, int32_t iy, int32_t izA, int32_t izB, float ratio, float timeError)
{
    if (!m_grid) return;
    if (!m_sampleWeight || !m_sampleChange || !m_sampleCount || !m_sampleError) sums_bind();
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    // The shortest of the four volumes and the node count sets the limit, so that k is valid in
    // each trace.
    const int32_t length = std::min({m_nodeCountZ, m_sampleWeight->length3(), m_sampleChange->length3(),
                                     m_sampleCount->length3(), m_sampleError->length3()});
    const int32_t k0 = std::max(0, std::min(izA, izB) - 1);
    const int32_t k1 = std::min(length - 1, std::max(izA, izB) + 1);
    for (int32_t i = std::max(0, ix - 1); i <= std::min(nx - 1, ix + 1); ++i)
        for (int32_t j = std::max(0, iy - 1); j <= std::min(ny - 1, iy + 1); ++j) {
            float* weight = m_sampleWeight->trace_data(i, j);
            float* change = m_sampleChange->trace_data(i, j);
            float* count = m_sampleCount->trace_data(i, j);
            float* error = m_sampleError->trace_data(i, j);
            // A column takes its share in all four sums or in none, which keeps them comparable
            // node by node.
            if (!weight || !change || !count || !error) continue;
            for (int32_t k = k0; k <= k1; ++k) {
                weight[k] = static_cast<float>(double(weight[k]) + 1.0);
                change[k] = static_cast<float>(double(change[k]) + ratio);
                count[k] = static_cast<float>(double(count[k]) + ratio);
                error[k] = static_cast<float>(double(error[k]) + timeError);
            }
        }
}

// Compares each stored array with the coverage grid and reports the differences; it repairs
// nothing. "bad1" is a covered node without a trace, "bad2" a trace at a node that is not covered.
void TomoVNS::checkAllData()
{
    if (!m_grid) return;
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    for (const auto& [name, array] : m_threeD) {
        if (!array) continue;
        if (array->length1() != nx) VELMORA_REPORT("nx error");
        if (array->length2() != ny) VELMORA_REPORT("nyerror");
        int32_t bad1 = 0;
        int32_t bad2 = 0;
        for (int32_t x = 0; x < nx; ++x)
            for (int32_t y = 0; y < ny; ++y) {
                const bool covered = cover->get(x, y);
                const bool present = array->trace_if_present(x, y) != nullptr;
                // The counter moves only on a mismatch and is raised before the comparison, so at
                // most 19 lines appear per array and kind.
                if (covered && !present && ++bad1 < 20)
                    std::cout << "TomoVNS::checkAllData() bad1 " << "  name  " << name << "  x  " << x << "  y  " << y
                              << std::endl;
                if (!covered && present && ++bad2 < 20)
                    std::cout << "TomoVNS::checkAllData() bad2 " << "  name  " << name << "  x  " << x << "  y  " << y
                              << std::endl;
            }
    }
}

bool TomoVNS::check_index(const std::shared_ptr<Partial3D_Float>& array, int32_t ix, int32_t iy)
{
    // A null array counts as size 0, so it fails the x test and is never dereferenced below.
    const int32_t n1 = array ? array->length1() : 0;
    const int32_t n2 = array ? array->length2() : 0;
    if (ix < 0 || ix >= n1) {
        std::cout << "TomoVNS::check_index ERROR index x " << ix << std::endl;
        return false;
    }
    if (iy < 0 || iy >= n2) {
        std::cout << "TomoVNS::check_index ERROR index y " << iy << std::endl;
        return false;
    }
    if (!array->trace_if_present(ix, iy)) {
        std::cout << "TomoVNS::check_index ERROR invalid x " << ix << " y " << iy << std::endl;
        return false;
    }
    return true;
}

}  // namespace Tarnwick
