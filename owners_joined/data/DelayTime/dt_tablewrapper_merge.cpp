/*
 * Copies the columns of one table into flat arrays and keeps two blocks beside them, indexed by
 * plane, refractor and row: float results and double running sums. Thread objects buffer
 * contributions and add them to the shared sums in batches under a mutex. A pass runs in the order
 * resetSums, accumulation, flush of each thread object, then an update method that turns the sums
 * into new delay times or velocities. The update methods take no lock, so the flushes have to be
 * finished first. Results stay in memory until the copy or save methods write them to the table.
 */
#include "data/DelayTime/dt_tablewrapper_merge.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Starts with every row set to the missing value, so a null table or an absent column still yields
// a vector of the full length. Callers can then index any row without checking whether the column
// existed.
template <typename T>
std::vector<T> columnValues(Table* table, const std::string& name, int32_t rows, T missing)
{
    std::vector<T> values(static_cast<size_t>(rows), missing);
    const int32_t c = table ? table->column_index(name, -1) : -1;
    if (c < 0) return values;
    for (int32_t r = 0; r < rows; ++r) values[static_cast<size_t>(r)] = static_cast<T>(table->getDouble(r, c));
    return values;
}

}  // namespace

// The columns are read once, here; later edits to the table do not reach these vectors. The
// refractor count is clamped because flush uses a stack array sized by kMaxRefractors.
DT_TableWrapper_Merge::DT_TableWrapper_Merge(const std::shared_ptr<Table>& table, int32_t refractors)
    : m_table(table), m_refractorCount(std::clamp(refractors, 0, kMaxRefractors))
{
    Table* t = table.get();
    // A null table gives zero rows and therefore empty vectors. The cap keeps the 64-bit row count
    // within the int32_t row index used throughout.
    m_rowCount = t ? static_cast<int32_t>(std::min<int64_t>(t->row_count(), INT32_MAX)) : 0;
    m_easting = columnValues<double>(t, Hdr::Easting, m_rowCount, -9999.0);
    m_northing = columnValues<double>(t, Hdr::Northing, m_rowCount, -9999.0);
    m_id = columnValues<int32_t>(t, t ? t->id_column_name() : std::string(), m_rowCount, -9999);
    m_killed = columnValues<int32_t>(t, Hdr::Killed, m_rowCount, 0);
    m_depth = columnValues<float>(t, Hdr::Depth, m_rowCount, 0.0f);
    m_waterDepth = columnValues<float>(t, Hdr::WaterDepth, m_rowCount, 0.0f);
    m_uphole = columnValues<float>(t, Hdr::Uphole, m_rowCount, 0.0f);
    // Both corrections stay zero until computeWaterCorrection and computeDepthCorrection are
    // called.
    m_waterCorrection.assign(static_cast<size_t>(m_rowCount), 0.0f);
    m_depthCorrection.assign(static_cast<size_t>(m_rowCount), 0.0f);
    // At least one cell is allocated per refractor, so the arrays have no zero-length dimension
    // even for an empty table. The extra refractor slot lets refractor numbers 1 to
    // m_refractorCount serve directly as indices.
    const int32_t cells = std::max(1, m_rowCount);
    m_values = std::make_shared<Array_Float_3D>(kValuePlanes, m_refractorCount + 1, cells);
    m_sums = std::make_shared<Array_Double_3D>(kSumPlanes, m_refractorCount + 1, cells);
}

DT_TableWrapper_Merge::~DT_TableWrapper_Merge() = default;

// Returns a pointer to the row array of one plane and refractor, without a range check; callers
// validate both indices first.
float* DT_TableWrapper_Merge::values(int32_t plane, int32_t n) const { return m_values->m_data[plane][n]; }

double* DT_TableWrapper_Merge::sums(int32_t plane, int32_t n) const { return m_sums->m_data[plane][n]; }

std::string DT_TableWrapper_Merge::columnName(int32_t plane, int32_t n) const
{
    return DT_Strings::instance().name(plane, n);
}

// ============================================================================
// Planes and columns
// ============================================================================

void DT_TableWrapper_Merge::copyFromDataToTable_Value(int32_t plane, int32_t n)
{
    // Only these three planes have a matching table column. The plane number is passed on to
    // columnName, so it selects both the memory block and the column.
    if (plane != kPlaneDelayTime && plane != kPlaneVelocity && plane != kPlaneError) {
        std::cout << "DT_TableWrapper_Merge::copyFromDataToTable_Value BAD NAME " << plane << std::endl;
        return;
    }
    if (!m_table || n < 0 || n > m_refractorCount) return;
    const int32_t c = m_table->column_add(columnName(plane, n), ColumnType::Float);
    const float* v = values(plane, n);
    // The table may have gained or lost rows since construction, so the copy stops at the shorter
    // of the two lengths.
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t r = 0; r < rows; ++r) m_table->putDouble(static_cast<uint64_t>(r), c, v[r]);
}

// Mirror of copyFromDataToTable_Value, using the same column name, so a saved plane loads back
// into the same place. An unknown plane is ignored without a message.
void DT_TableWrapper_Merge::copyFromTableToData_Value(int32_t plane, int32_t n)
{
    if (plane != kPlaneDelayTime && plane != kPlaneVelocity && plane != kPlaneError) return;
    if (!m_table || n < 0 || n > m_refractorCount) return;
    const int32_t c = m_table->column_add(columnName(plane, n), ColumnType::Float);
    float* v = values(plane, n);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t r = 0; r < rows; ++r) v[r] = m_table->getFloat(static_cast<uint64_t>(r), c);
}

// The count lives in the sums block rather than the values block, as a double, and is narrowed to
// float for the table. Rows rejected by updateDT or updateV have had their count set to zero and
// are saved that way.
void DT_TableWrapper_Merge::copyCountToTable(int32_t n)
{
    if (!m_table || n < 0 || n > m_refractorCount) return;
    const int32_t c = m_table->column_add(columnName(DT_Strings::kCount, n), ColumnType::Float);
    const double* count = sums(kSumCount, n);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t r = 0; r < rows; ++r) m_table->putFloat(static_cast<uint64_t>(r), c, static_cast<float>(count[r]));
}

// The loaded counts land in the same cells that flush adds to and resetSums clears. A later
// resetSums therefore discards them, and a flush without a reset adds on top of them.
void DT_TableWrapper_Merge::copyCountFromTable(int32_t n)
{
    if (!m_table || n < 0 || n > m_refractorCount) return;
    const int32_t c = m_table->column_add(columnName(DT_Strings::kCount, n), ColumnType::Float);
    double* count = sums(kSumCount, n);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_rowCount, m_table->row_count()));
    for (int32_t r = 0; r < rows; ++r) count[r] = m_table->getFloat(static_cast<uint64_t>(r), c);
}

void DT_TableWrapper_Merge::saveAllToTable()
{
    // Refractor numbers start at 1; slot 0 is not written to the table.
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        copyFromDataToTable_Value(kPlaneDelayTime, n);
        copyFromDataToTable_Value(kPlaneError, n);
        copyFromDataToTable_Value(kPlaneVelocity, n);
        copyCountToTable(n);
    }
}

void DT_TableWrapper_Merge::loadAllFromTable()
{
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        copyFromTableToData_Value(kPlaneDelayTime, n);
        copyFromTableToData_Value(kPlaneVelocity, n);
        copyFromTableToData_Value(kPlaneError, n);
        copyCountFromTable(n);
    }
}

// The starting value of 1.0 is positive but fails the test for more than 1.0 in meanDelayTime, so
// rows that still hold it do not affect the mean.
void DT_TableWrapper_Merge::initDelayTimes()
{
    for (int32_t n = 0; n <= m_refractorCount; ++n) {
        float* delay = values(kPlaneDelayTime, n);
        std::fill(delay, delay + m_values->length3, 1.0f);
    }
}

// Has to run before a new accumulation pass, since flush only adds. It covers the counts as well,
// so save them first if they are still needed.
void DT_TableWrapper_Merge::resetSums()
{
    for (int32_t plane = 0; plane < kSumPlanes; ++plane)
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            double* sum = sums(plane, n);
            std::fill(sum, sum + m_sums->length3, 0.0);
        }
}

// ============================================================================
// Corrections
// ============================================================================

double DT_TableWrapper_Merge::depth_correction(double depth, double waterDepth, double v)
{
    // The comparisons are written in negated form so that a NaN argument also returns zero. Rows
    // with water of 0.5 or more get no depth correction.
    if (!(static_cast<float>(waterDepth) < 0.5f) || !(depth > 1.0) || !(v > 200.0)) return 0.0;
    // The layer above is taken to have half the velocity v, which reduces the result to sqrt(3) *
    // depth * 1000 / v. With depth 10 and v 2000, v0 is 1000 and the correction is about 8.66.
    const double v0 = v / 2.0;
    return std::sqrt(v * v - v0 * v0) * depth * 1000.0 / (v0 * v);
}

double DT_TableWrapper_Merge::water_correction(double depth, double waterDepth, double v1, double waterVelocity)
{
    // Only the water below the given depth counts; a depth at or beneath the water bottom gives no
    // correction.
    const double h = waterDepth - depth;
    if (!(waterVelocity > 0.0) || !(static_cast<float>(waterDepth) > 0.1f) || !(h > 0.0)) return 0.0;
    // The floor of 1.2 times the water velocity keeps the value under the square root positive,
    // even when v1 is low or NaN. For water velocity 1500, v1 1000, depth 0 and water depth 15, v
    // becomes 1800 and the result is about -5.53.
    const double v = std::max(1.2 * waterVelocity, v1);
    return -std::sqrt(v * v - waterVelocity * waterVelocity) * h * 1000.0 / (v * waterVelocity);
}

// Uses the velocity of refractor 1 as it stands now, so it has to be called again after that
// velocity changes. The vector is refilled in place, which keeps the pointers held by thread
// objects valid.
void DT_TableWrapper_Merge::computeDepthCorrection()
{
    std::fill(m_depthCorrection.begin(), m_depthCorrection.end(), 0.0f);
    if (m_refractorCount < 1) return;
    const float* v1 = values(kPlaneVelocity, 1);
    for (int32_t r = 0; r < m_rowCount; ++r)
        m_depthCorrection[r] = static_cast<float>(depth_correction(m_depth[r], m_waterDepth[r], v1[r]));
}

// Clears first, so a call with a zero or negative water velocity switches the correction off
// instead of leaving old values behind.
void DT_TableWrapper_Merge::computeWaterCorrection(double waterVelocity)
{
    std::fill(m_waterCorrection.begin(), m_waterCorrection.end(), 0.0f);
    if (m_refractorCount < 1 || !(waterVelocity > 0.0)) return;
    const float* v1 = values(kPlaneVelocity, 1);
    for (int32_t r = 0; r < m_rowCount; ++r)
        m_waterCorrection[r] = static_cast<float>(water_correction(m_depth[r], m_waterDepth[r], v1[r], waterVelocity));
}

// ============================================================================
// Updates
// ============================================================================

void DT_TableWrapper_Merge::updateDT(int32_t minFold, double damping)
{
    // Rows form the outer loop because the refractors of one row depend on each other: each delay
    // time is checked against the last accepted one above it.
    for (int32_t r = 0; r < m_rowCount; ++r) {
        double previous = kNoValue;
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            double* count = sums(kSumCount, n);
            const double c = count[r];
            const double w = sums(kSumWeight, n)[r];
            float& delay = values(kPlaneDelayTime, n)[r];
            float& error = values(kPlaneError, n)[r];
            // A row needs enough contributions and also a usable total weight, because the weight
            // is the divisor below.
            if (c >= minFold && w > 0.0001) {
                const double estimate = sums(kSumDelayTime, n)[r] / w;
                const double old = delay;
                // Moves the old value part of the way to the weighted mean. With old 10, estimate
                // 20 and damping 0.5 the result is 15; if the refractor above ended at 14, the
                // next step raises it to 16.
                double updated = std::max(0.1, old + damping * (estimate - old));
                // A deeper refractor stays at least 2 ms below the one above.
                if (n > 1 && previous > 0.0 && previous + 2.0 > updated) updated = previous + 2.0;
                delay = static_cast<float>(updated);
                // Not touched in the rejected branch, so a refractor without data leaves the limit
                // from the one above it in force for the next.
                previous = updated;
                // Mean absolute residual per contribution, divided by the count and not by the
                // weight.
                error = static_cast<float>(sums(kSumAbsResidual, n)[r] / c);
            } else {
                delay = kNoValue;
                error = 0.0f;
                // Clearing the count marks the row as unused for copyCountToTable and for any
                // later fold test on the same sums.
                count[r] = 0.0;
            }
        }
    }
}

// Here the kSumVelocity plane is read as a weighted sum of velocities, so the quotient with the
// weight is a mean velocity.
void DT_TableWrapper_Merge::updateV(int32_t minFold)
{
    const std::string name = m_table ? m_table->m_name : std::string();
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        double sumAbs = 0.0;
        double sum = 0.0;
        // The tiny start value keeps the averages printed below finite when no row qualifies.
        double updatedRows = 0.0001;
        double* count = sums(kSumCount, n);
        float* velocity = values(kPlaneVelocity, n);
        float* error = values(kPlaneError, n);
        for (int32_t r = 0; r < m_rowCount; ++r) {
            const double c = count[r];
            const double w = sums(kSumWeight, n)[r];
            if (c >= minFold && w > 0.001) {
                // Takes 40 percent of the step to the mean: a velocity of 2000 with a mean of 2500
                // becomes 2200. The printed averages use this step before the floor of 500 is
                // applied.
                const double delta = 0.4 * (sums(kSumVelocity, n)[r] / w - velocity[r]);
                velocity[r] = static_cast<float>(std::max(500.0, velocity[r] + delta));
                error[r] = static_cast<float>(sums(kSumAbsResidual, n)[r] / c);
                sumAbs += std::fabs(delta);
                sum += delta;
                updatedRows += 1.0;
            } else {
                velocity[r] = kNoValue;
                error[r] = 0.0f;
                count[r] = 0.0;
            }
        }
        std::cout << "DT_TableWrapper_Merge::updateV " <<  << name << " b " << n << " abs "
                  << sumAbs / updatedRows << " avg " << sum / updatedRows << std::endl;
    }
}

// Fits a weighted straight line of residual against offset for each row and refractor, and uses
// its slope to correct the velocity. The kSumVelocity plane is read here as a sum of residuals, so
// sums gathered for updateV do not serve this method.
void DT_TableWrapper_Merge::updateGrad(double damping)
{
    const std::string name = m_table ? m_table->m_name : std::string();
    int64_t good = 0;
    int64_t bad = 0;
    double largest = 0.0;
    struct Means {
        double old = 0.0, updated = 0.0, changeAbs = 0.0, change = 0.0, rows = 0.0001;
    };
    std::vector<Means> means(static_cast<size_t>(m_refractorCount + 1));
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        float* velocity = values(kPlaneVelocity, n);
        Means& m = means[static_cast<size_t>(n)];
        for (int32_t r = 0; r < m_rowCount; ++r) {
            const double w = sums(kSumWeight, n)[r];
            const double s = sums(kSumOffset, n)[r];
            const double q = sums(kSumOffsetSquared, n)[r];
            const double residual = sums(kSumVelocity, n)[r];
            const double p = sums(kSumOffsetResidual, n)[r];
            const double det = w * q - s * s;
            // The determinant vanishes when all offsets of the row are equal or nothing was added.
            // Such a row keeps its velocity, unlike in updateV, where a rejected row loses it.
            if (!(std::fabs(det) > 0.00001)) {
                ++bad;
                continue;
            }
            const double slope = (w * p - s * residual) / det;
            const double v = velocity[r];
            // Dividing by 1 - v * slope subtracts the slope from the slowness 1 / v. For v 2000
            // and slope 0.0001, 0.0005 - 0.0001 = 0.0004 gives 2500, and damping 0.5 then yields
            // 2250.
            const double updated = v + damping * (v / (1.0 - v * slope) - v);
            // A slope at or beyond the slowness itself has no velocity to
            // give: the row keeps the one it has.
            if (!std::isfinite(updated) || !(updated > 0.0)) {
                ++bad;
                continue;
            }
            velocity[r] = static_cast<float>(updated);
            ++good;
            largest = std::max(largest, std::fabs(slope));
            m.old += v;
            m.updated += updated;
            m.changeAbs += std::fabs(updated - v);
            m.change += updated - v;
            m.rows += 1.0;
        }
    }
    std::cout << "DT_TableWrapper_Merge::updateGrad " <<  << name << " numok " << good << " numbad " << bad
              << " max " << largest << std::endl;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const Means& m = means[static_cast<size_t>(n)];
        std::cout << "DT_TableWrapper_Merge::updateGrad " <<  << name << " b " << n << " currVel "
                  << m.old / m.rows << " newVel " << m.updated / m.rows << " abs " << m.changeAbs / m.rows
                  << " avg " << m.change / m.rows << std::endl;
    }
}

// Divides the summed east and north misfits by the count to get a mean vector per row, then stores
// its direction and scaled length.
template <class T>
void geometryError_save(Table& table, int32_t rowCount, const T* count, const T* east, const T* north)
{
    const int32_t ca = table.column_add("GeometryError_Azimuth", ColumnType::Double);
    const int32_t cd = table.column_add("GeometryError_Distance", ColumnType::Double);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(rowCount, table.row_count()));
    // All rows are zeroed first, so rows without a count, or a call with null arrays, leave no
    // results from an earlier run.
    for (int32_t r = 0; r < rows; ++r) {
        table.putDouble(static_cast<uint64_t>(r), ca, 0.0);
        table.putDouble(static_cast<uint64_t>(r), cd, 0.0);
    }
    if (!count || !east || !north) return;
    for (int32_t r = 0; r < rows; ++r) {
        const double k = count[r];
        if (!(k > 1e-10)) continue;
        const double e = east[r] / k;
        const double n = north[r] / k;
        // The angle is in radians, measured from east towards north. Sums of 6 east and 8 north
        // over a count of 2 give the mean (3, 4), an angle of about 0.927 and a distance of 1.5 *
        // 5 = 7.5.
        table.putDouble(static_cast<uint64_t>(r), ca, std::atan2(n, e));
        table.putDouble(static_cast<uint64_t>(r), cd, 1.5 * std::sqrt(e * e + n * n));
    }
}

// The template body is in this source file, so other sources can link only against the types
// instantiated here.
template void geometryError_save<float>(Table&, int32_t, const float*, const float*, const float*);
template void geometryError_save<double>(Table&, int32_t, const double*, const double*, const double*);

void DT_TableWrapper_Merge::computeGeometryError()
{
    if (!m_table) return;
    if (m_refractorCount < 1) {
        // The type is spelled out because it cannot be deduced from nullptr. The call only zeroes
        // the two columns.
        geometryError_save<double>(*m_table, m_rowCount, nullptr, nullptr, nullptr);
        return;
    }
    geometryError_save(*m_table, m_rowCount, sums(kSumMisfitCount, 1), sums(kSumMisfitEast, 1),
                       sums(kSumMisfitNorth, 1));
}

double DT_TableWrapper_Merge::meanDelayTime(int32_t n)
{
    if (!refractorOk(n)) return 0.0;
    const int32_t cm = m_table ? m_table->column_index(Hdr::MinOffset, -1) : -1;
    const float* delay = values(kPlaneDelayTime, n);
    double sum = 0.0;
    // Keeps the division defined when no row passes; the mean is then zero.
    double rows = 0.00001;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        if (!(delay[r] > 1.0f)) continue;
        // Applies only if the table has the minimum offset column. Rows whose value is 1000 or
        // more, or NaN, are left out.
        if (cm >= 0 && !(m_table->getDouble(static_cast<uint64_t>(r), cm) < 1000.0)) continue;
        sum += delay[r];
        rows += 1.0;
    }
    return sum / rows;
}

void DT_TableWrapper_Merge::shiftDelayTimes(int32_t n, double delta)
{
    if (!refractorOk(n)) return;
    float* delay = values(kPlaneDelayTime, n);
    for (int32_t r = 0; r < m_rowCount; ++r) delay[r] = static_cast<float>(delay[r] + delta);
}

// ============================================================================
// DT_TableWrapper_Thread
// ============================================================================

DT_TableWrapper_Thread::DT_TableWrapper_Thread(const std::shared_ptr<DT_TableWrapper_Merge>& merge)
    : m_merge(merge), m_plane(kFlushEntries + 1), m_row(kFlushEntries + 1), m_refractor(kFlushEntries + 1),
      m_value(kFlushEntries + 1)
{
    // Without a merge object the pointers are not set here, and flush merely drops what was
    // buffered.
    if (!merge) return;
    m_refractorCount = merge->m_refractorCount;
    m_rowCount = merge->m_rowCount;
    // These are borrowed pointers into the merge object's vectors, which must not be resized while
    // this object exists. Corrections recomputed in place are visible through them at once.
    m_easting = merge->m_easting.data();
    m_northing = merge->m_northing.data();
    m_id = merge->m_id.data();
    m_killed = merge->m_killed.data();
    m_depth = merge->m_depth.data();
    m_waterDepth = merge->m_waterDepth.data();
    m_waterCorrection = merge->m_waterCorrection.data();
    m_uphole = merge->m_uphole.data();
    m_depthCorrection = merge->m_depthCorrection.data();
    m_values = merge->m_values;
}

// Adds the buffered entries to the shared sums under one lock for the whole batch, which costs far
// less than locking per entry. It has to be called once more after the last contribution, or the
// remainder never reaches the sums.
void DT_TableWrapper_Thread::flush()
{
    if (m_merge && m_pending > 0) {
        Array_Double_3D& sums = *m_merge->m_sums;
        // For an empty table the array still has one cell, but m_rowCount is zero, so every entry
        // is skipped.
        const int32_t rows = std::min(m_rowCount, sums.length3);
        const int32_t refractors = std::min(sums.length2, DT_TableWrapper_Merge::kMaxRefractors + 1);
        const int32_t planes = std::min(sums.length1, DT_TableWrapper_Merge::kSumPlanes);
        std::lock_guard<std::mutex> lock(m_merge->m_flushMutex);
        // The rows of every (plane, refractor) pair, looked up once.
        double* cells[DT_TableWrapper_Merge::kSumPlanes][DT_TableWrapper_Merge::kMaxRefractors + 1] = {};
        for (int32_t plane = 0; plane < planes; ++plane)
            for (int32_t n = 0; n < refractors; ++n) cells[plane][n] = sums.m_data[plane][n];
        const size_t count = m_pending;
        for (size_t i = 0; i < count; ++i) {
            // The unsigned casts let one comparison catch both ends: an index of -1 becomes
            // 4294967295 and fails the upper bound.
            const auto plane = static_cast<uint32_t>(m_plane[i]);
            const auto n = static_cast<uint32_t>(m_refractor[i]);
            const auto row = static_cast<uint32_t>(m_row[i]);
            if (plane >= static_cast<uint32_t>(planes) || n >= static_cast<uint32_t>(refractors) ||
                row >= static_cast<uint32_t>(rows))
                continue;
            cells[plane][n][row] += m_value[i];
        }
    }
    clear();
}

// Only the fill level is reset; the buffers keep their size and are overwritten by the next
// entries.
void DT_TableWrapper_Thread::clear() { m_pending = 0; }

}  // namespace Tarnwick
