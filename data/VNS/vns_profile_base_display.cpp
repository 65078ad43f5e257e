// VNS_Profile_Base for the profile window: velocity increase, cursor read-out
// and the display rays; the pick-QC window's model holder VNS_3D.
#include "data/VNS/vns_profile_base.h"

#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_int32.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Stands for "nothing to read" in value_at_cursor: the named array is absent, or the slowness is
// not positive.
constexpr double kNoValue = -9999.0;

}  // namespace

// Turns slowness into velocity as 1000 / s and stores at each node the gain over the node above.
// Slowness 0.5 above 0.4 means 2000 above 2500, so the lower node gets 500.
void VNS_Profile_Base::compute_velocity_increase()
{
    if (NodeCountZ < 2) return;
    const auto S = ColumnArray(Hdr::Slowness);
    const auto V = ColumnArray("VelocityIncrease");
    const int32_t last = std::min({MaxValidX, S->length1 - 1, V->length1 - 1});
    const int32_t nz = std::min({NodeCountZ, S->length2, V->length2});
    for (int32_t c = 0; c <= last; ++c) {
        const float* s = S->m_data[c];
        float* v = V->m_data[c];
        for (int32_t k = 1; k < nz; ++k) v[k] = 1000.0f / s[k] - 1000.0f / s[k - 1];
        // The top node has nothing above it to subtract, so it repeats the first difference.
        v[0] = v[1];
    }
    V->minmax_stale = true;
}

// Settles the column by distance first and only then the node by z, because NodeZ holds a separate
// set of heights for each column.
void VNS_Profile_Base::set_cursor(double distance, double z)
{
    CursorDistance = distance;
    CursorZ = z;
    const int32_t last = std::max(0, std::min(MaxValidX, static_cast<int32_t>(ColumnDistance->length) - 1));
    int32_t best = 0;
    double bestGap = std::fabs(distance - ColumnDistance->m_data[0]);
    for (int32_t c = 1; c <= last; ++c) {
        const double gap = std::fabs(distance - ColumnDistance->m_data[c]);
        // The strict test keeps the lower index on a tie: with columns at 0 and 10, a distance of
        // 5 stays on column 0.
        if (gap < bestGap) {
            bestGap = gap;
            best = c;
        }
    }
    CursorColumn = std::min(std::max(best, 0), std::max(0, MaxValidX));
    const auto Z = ColumnArray(Hdr::NodeZ);
    const int32_t column = std::min(CursorColumn, Z->length1 - 1);
    const int32_t nz = std::min(NodeCountZ, Z->length2);
    const float* zc = Z->m_data[column];
    int32_t node = 0;
    double nodeGap = std::fabs(z - zc[0]);
    for (int32_t k = 1; k < nz; ++k) {
        const double gap = std::fabs(z - zc[k]);
        if (gap < nodeGap) {
            nodeGap = gap;
            node = k;
        }
    }
    CursorNode = node;
    // Depth counts downward from the elevation of the column: elevation 100 and a node at z -400
    // read as 500.
    CursorDepth = LineArray(Hdr::Elevation)->m_data[column] - zc[node];
}

double VNS_Profile_Base::value_at_cursor(const std::string& name)
{
    // Velocity is derived through a second call for the slowness. If that array is missing, the
    // -9999 it returns fails the positive test and kNoValue comes out here too.
    if (name == Hdr::Velocity) {
        const double s = value_at_cursor(Hdr::Slowness);
        return s > 0.0 ? 1000.0 / s : kNoValue;
    }
    const auto found = ColumnArrays.find(name);
    if (found == ColumnArrays.end() || !found->second) return kNoValue;
    const Array_Float_2D& a = *found->second;
    // The clamped indices are stored back, so reading a smaller array also moves the cursor for
    // later reads.
    CursorColumn = std::min(std::max(CursorColumn, 0), a.length1 - 1);
    CursorNode = std::min(std::max(CursorNode, 0), a.length2 - 1);
    return a.m_data[CursorColumn][CursorNode];
}

void VNS_Profile_Base::compute_rays()
{
    // Cleared before the validity test, so a profile that is no longer valid keeps no old rays.
    m_paths.clear();
    if (!Valid) return;
    const auto Z = SampleArray(Hdr::NodeZ);
    const int32_t samples = std::min(NodeCountSample, Z->length2);
    const int32_t last = std::min({MaxValidX, Z->length1 - 1, BackSample->length1 - 1,
                                   static_cast<int32_t>(ColumnDistance->length) - 1});
    // Thins the receivers to fewer than 40 rays: MaxValidX 100 gives a step of 3 and rays from
    // columns 3, 6 and so on to 99.
    const int32_t step = MaxValidX / 40 + 1;
    for (int32_t r = step; r < MaxValidX && r <= last; r += step) {
        auto path = std::make_shared<VNS_Profile_Base_Path>();
        // One point for each column from r down to 1, plus the shot: r = 3 needs 4.
        const auto points = static_cast<uint64_t>(r + 1);
        path->m_x = std::make_shared<Array_Double_1D>(points);
        path->m_z = std::make_shared<Array_Double_1D>(points);
        path->m_columns = std::make_shared<Array_I32_1D>(points);
        path->m_samples = std::make_shared<Array_I32_1D>(points);
        int32_t count = 0;
        const auto add = [&](int32_t column, int32_t sample, double distance, double z) {
            path->m_columns->m_data[count] = column;
            path->m_samples->m_data[count] = sample;
            path->m_x->m_data[count] = distance;
            path->m_z->m_data[count] = z;
            ++count;
        };
        add(r, 0, ColumnDistance->m_data[r], Z->m_data[r][0]);
        // The pointer stored in column c + 1 at sample s names the sample to use in column c, so
        // the walk has to go one column at a time towards the shot.
        int32_t s = 0;
        for (int32_t c = r - 1; c >= 1; --c) {
            // A back pointer off the column (a shot that never reached it)
            // is held to the column's samples.
            s = std::min(std::max(BackSample->m_data[c + 1][s], 0), samples - 1);
            add(c, s, ColumnDistance->m_data[c], Z->m_data[c][s]);
        }
        // Column 0 stands for the shot itself, which is why the loop above stops at column 1.
        add(0, 0, 0.0, ShotWorldZ);
        path->m_count = count;
        m_paths.push_back(path);
    }
}

VNS_3D::VNS_3D(const std::shared_ptr<TomoVNS>& model) : m_model(model)
{
    if (!model) {
        // Without a model the flags still exist as a single cell, so m_flags is not null.
        m_flags = std::make_shared<Partial3D_Int32>(1, 1, 1);
        return;
    }
    m_grid = model->grid();
    m_spacing = m_grid ? m_grid->nodeSpacingH() : 1.0;
    m_slowness = model->threeD_Get(Hdr::Slowness);
    m_nodeZ = model->threeD_Get(Hdr::NodeZ);
    m_slownessCopy = m_slowness->clone();
    m_length1 = m_slowness->length1();
    m_length2 = m_slowness->length2();
    m_length3 = m_slowness->length3();
    m_flags = std::make_shared<Partial3D_Int32>(m_length1, m_length2, m_length3);
    // Only traces present in the slowness volume get flags, so both volumes cover the same (i, j)
    // positions.
    for (int32_t i = 0; i < m_length1; ++i)
        for (int32_t j = 0; j < m_length2; ++j)
            if (m_slowness->has_trace(i, j)) m_flags->fill_trace(i, j, 0);
}

}  // namespace Tarnwick
