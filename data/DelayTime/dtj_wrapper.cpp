/*
 * Keeps the working values of a delay-time iteration in float planes beside a table and moves them
 * between the two. The constructor takes depths and killed flags from the table and zeroes the
 * sums. From there load_solution or set_initial_delay_times supplies starting values, add_key_to
 * gathers sums from other wrappers, and apply_delay_time_update turns those sums into new delay
 * times. The corrections read the refractor-1 velocities, so that plane has to be filled before
 * they are computed. Results stay in the planes until store_solution and finish_geometry_error
 * write them out.
 */
#include "data/DelayTime/dtj_wrapper.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Tarnwick {

namespace {

constexpr double kMaxDepth = 5000.0;

std::string columnName(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

}  // namespace

DTJ_Wrapper::DTJ_Wrapper(const std::shared_ptr<Table>& table, int32_t refractors)
    : m_table(table), m_refractorCount(std::clamp(refractors, 0, kMaxRefractors))
{
    Table* t = table.get();
    m_killedColumn = t ? t->column_add(Hdr::Killed, ColumnType::Int32) : -1;
    // The row count is fixed here for the life of the wrapper. Every later loop is bounded by it,
    // even if the table grows.
    m_rowCount = t ? static_cast<int32_t>(std::clamp<int64_t>(t->row_count(), 0, INT32_MAX)) : 0;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    // The second dimension is one larger than the refractor count because planes are addressed by
    // refractor number and plane 0 exists too. The last dimension is at least 1, so an empty or
    // absent table still gives a cube with valid planes.
    m_values = std::make_shared<Array_Float_3D>(kKeys, m_refractorCount + 1, std::max(1, m_rowCount));
    m_killed = std::make_shared<Array_Bool_1D>(rows);
    m_depth = std::make_shared<Array_Double_1D>(rows);
    m_waterDepth = std::make_shared<Array_Double_1D>(rows);
    m_waterCorrection = std::make_shared<Array_Double_1D>(rows);
    m_depthCorrection = std::make_shared<Array_Double_1D>(rows);
    for (auto* a : {m_depth.get(), m_waterDepth.get(), m_waterCorrection.get(), m_depthCorrection.get()})
        a->fill(0.0);
    m_killed->fill(false);
    if (t) {
        // A missing depth column gives -1, and the zeros filled in above then stand for its rows.
        const int32_t cw = t->column_index(Hdr::WaterDepth, -1);
        const int32_t cd = t->column_index(Hdr::Depth, -1);
        for (int32_t r = 0; r < m_rowCount; ++r) {
            const auto u = static_cast<uint64_t>(r);
            m_killed->m_data[r] = t->getInt32(u, m_killedColumn) != 0;
            if (cw >= 0) m_waterDepth->m_data[r] = std::min(kMaxDepth, t->getDouble(u, cw));
            if (cd >= 0) m_depth->m_data[r] = std::min(kMaxDepth, t->getDouble(u, cd));
        }
    }
    // This also sets the table's existing columns of these keys to 0, the pick count among them,
    // so constructing a wrapper already writes to the table.
    clear_sums();
}

float* DTJ_Wrapper::plane(int32_t key, int32_t n) const { return m_values->m_data[key][n]; }

void DTJ_Wrapper::clear_key(int32_t key)
{
    if (key < 0 || key >= kKeys) return;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string name = columnName(key, n);
        // Only a column that is already there is zeroed; clearing does not add one.
        if (m_table && m_table->column_index(name, -1) >= 0) m_table->column_set_double(name, 0.0);
        std::fill(plane(key, n), plane(key, n) + m_values->length3, 0.0f);
    }
}

void DTJ_Wrapper::clear_sums()
{
    // Key 14 is left out and keeps its values.
    for (int32_t key : {6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17}) clear_key(key);
}

void DTJ_Wrapper::copy_key_from(int32_t key, const DTJ_Wrapper& other)
{
    // Wrappers of different size are allowed: the refractors and rows both have are copied and the
    // rest of this cube keeps its values. Plane 0 is not copied.
    if (key < 0 || key >= kKeys) return;
    const int32_t top = std::min(m_refractorCount, other.m_refractorCount);
    const int32_t rows = std::min(m_values->length3, other.m_values->length3);
    for (int32_t n = 1; n <= top; ++n)
        std::memcpy(plane(key, n), other.plane(key, n), sizeof(float) * static_cast<size_t>(rows));
}

void DTJ_Wrapper::add_key_to(int32_t key, DTJ_Wrapper& other) const
{
    if (key < 0 || key >= kKeys) return;
    const int32_t top = std::min(m_refractorCount, other.m_refractorCount);
    const int32_t rows = std::min(m_values->length3, other.m_values->length3);
    for (int32_t n = 1; n <= top; ++n) {
        const float* from = plane(key, n);
        float* to = other.plane(key, n);
        // The values are added to what the target holds, so its planes must be cleared before the
        // first contribution of a new iteration, or the previous sums count again.
        for (int32_t r = 0; r < rows; ++r) to[r] += from[r];
    }
}

void DTJ_Wrapper::set_initial_delay_times()
{
    for (int32_t n = 0; n <= m_refractorCount; ++n)
        std::fill(plane(kDelayTime, n), plane(kDelayTime, n) + m_values->length3, 1.0f);
}

void DTJ_Wrapper::load_key(int32_t key, int32_t n)
{
    if (!m_table || key < 0 || key >= kKeys || !refractorOk(n)) return;
    const int32_t c = m_table->column_add(columnName(key, n), ColumnType::Double);
    float* v = plane(key, n);
    // The table may have lost or gained rows since construction. The smaller count keeps both the
    // reads and the plane index in range, and plane cells beyond it keep their old values.
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t r = 0; r < rows; ++r) v[r] = static_cast<float>(m_table->getDouble(static_cast<uint64_t>(r), c));
}

void DTJ_Wrapper::load_solution()
{
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        for (int32_t key : {kDelayTime, kVelocity, kCount, kError}) load_key(key, n);
}

void DTJ_Wrapper::store_solution()
{
    if (!m_table) return;
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        for (int32_t key : {kDelayTime, kVelocity, kError, kCount}) {
            const int32_t c = m_table->column_add(columnName(key, n), ColumnType::Double);
            const float* v = plane(key, n);
            for (int32_t r = 0; r < rows; ++r) m_table->putDouble(static_cast<uint64_t>(r), c, v[r]);
        }
}

void DTJ_Wrapper::compute_depth_correction()
{
    // Zeroing first means that a wrapper without refractors, which has no velocity plane 1, ends
    // with corrections of 0 instead of old ones.
    m_depthCorrection->fill(0.0);
    if (m_refractorCount < 1) return;
    const float* v1 = plane(kVelocity, 1);
    for (int32_t r = 0; r < m_rowCount; ++r)
        m_depthCorrection->m_data[r] =
            DT_TableWrapper_Merge::depth_correction(m_depth->m_data[r], m_waterDepth->m_data[r], v1[r]);
}

void DTJ_Wrapper::compute_water_correction(double waterVelocity)
{
    m_waterCorrection->fill(0.0);
    if (m_refractorCount < 1) return;
    const float* v1 = plane(kVelocity, 1);
    for (int32_t r = 0; r < m_rowCount; ++r)
        m_waterCorrection->m_data[r] = DT_TableWrapper_Merge::water_correction(
            m_depth->m_data[r], m_waterDepth->m_data[r], v1[r], waterVelocity);
}

void DTJ_Wrapper::order_velocities(int32_t key, double percent)
{
    if (key < 0 || key >= kKeys) return;
    const auto factor = static_cast<float>(1.0 + percent * 0.01);
    // Going from shallow to deep lets a raised velocity lift the next one. With 10 percent, 2000,
    // 1500 and 2100 become 2000, 2200 and about 2420.
    for (int32_t n = 2; n <= m_refractorCount; ++n) {
        const float* above = plane(key, n - 1);
        float* v = plane(key, n);
        for (int32_t r = 0; r < m_rowCount; ++r) v[r] = std::max(v[r], above[r] * factor);
    }
}

void DTJ_Wrapper::shift_key(int32_t key, int32_t n, double value)
{
    if (key < 0 || key >= kKeys || n < 0 || n > m_refractorCount) return;
    float* v = plane(key, n);
    for (int32_t r = 0; r < m_rowCount; ++r) v[r] = static_cast<float>(v[r] + value);
}

double DTJ_Wrapper::mean_delay_time(int32_t key, int32_t n, double offsetLimit) const
{
    if (key < 0 || key >= kKeys || n < 0 || n > m_refractorCount) return 0.0;
    const int32_t cm = m_table ? m_table->column_index(Hdr::MinOffset, -1) : -1;
    const float* v = plane(key, n);
    double sum = 0.0;
    // The small start value keeps the division defined when no cell qualifies, which gives a mean
    // of 0. Its effect is otherwise slight: cells of 10 and 20 give 30 / 2.00001, just under 15.
    double count = 0.00001;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        // Written as a negated comparison so that NaN cells are skipped along with unsolved cells
        // of -9999.
        if (!(v[r] > 1.0f)) continue;
        if (cm >= 0 && !(m_table->getDouble(static_cast<uint64_t>(r), cm) < offsetLimit)) continue;
        sum += v[r];
        count += 1.0;
    }
    return sum / count;
}

void DTJ_Wrapper::apply_delay_time_update(int32_t minimumFold, double damping)
{
    for (int32_t r = 0; r < m_rowCount; ++r) {
        // Holds the last solved delay time of this row. An unsolved refractor leaves it unchanged,
        // so refractor 3 is compared with refractor 1 when 2 has no solution.
        double previous = kNoValue;
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            float& delay = plane(kDelayTime, n)[r];
            float& error = plane(kError, n)[r];
            float& count = plane(kCount, n)[r];
            const double c = count;
            const double w = plane(kSumWeight, n)[r];
            if (c >= minimumFold && w > 0.0001) {
                // With a weighted sum of 60, a weight of 2, a delay of 20 and a damping of 0.5,
                // the estimate is 30 and the update 25. If the refractor above came out at 24, the
                // spacing rule raises it to 26.
                double updated = (plane(kSumDelayTime, n)[r] / w - delay) * damping + delay;
                updated = std::max(0.1, updated);
                // A deeper refractor stays at least 2 ms below the one above.
                if (n >= 2 && previous > 0.0) updated = std::max(previous + 2.0, updated);
                delay = static_cast<float>(updated);
                // The residual sum is divided by the pick count, not by the weight, so the error
                // is an unweighted mean.
                error = static_cast<float>(plane(kSumAbsResidual, n)[r] / c);
                previous = updated;
            } else {
                delay = kNoValue;
                error = 0.0f;
                count = 0.0f;
            }
        }
    }
}

void DTJ_Wrapper::finish_geometry_error()
{
    if (!m_table) return;
    if (m_refractorCount < 1) {
        // The template argument is spelled out because it cannot be deduced from null pointers.
        geometryError_save<float>(*m_table, m_rowCount, nullptr, nullptr, nullptr);
        return;
    }
    geometryError_save(*m_table, m_rowCount, plane(kGeometryCount, 1), plane(kGeometryCos, 1),
                       plane(kGeometrySin, 1));
}

}  // namespace Tarnwick
