/*
 * Converts refractor velocities, delay times and elevations into vertical times, statics and layer
 * thicknesses. DelayTimeMath works on tables: a model sets the refractor count, table_bind
 * resolves the columns, row_load copies one row into the member arrays, and the calculations then
 * read those arrays, so each step relies on the one before it. DelayTimeLayerMath needs no table;
 * it holds one location's layers in its own lists and peels them from the top down to get
 * thicknesses and elevations.
 */
#include "data/DelayTime/delaytimemath.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/delaytimemath";

std::string columnName(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }
}  // namespace

// ============================================================================
// DelayTimeMath
// ============================================================================

DelayTimeMath::DelayTimeMath()
{
    m_T = std::make_shared<Array_Double_1D>(kArrayLength);
    m_V = std::make_shared<Array_Double_1D>(kArrayLength);
    m_Z = std::make_shared<Array_Double_1D>(kArrayLength);
    for (const auto& a : {m_T, m_V, m_Z}) a->fill(0.0);
    m_velocityColumns = std::make_shared<Array_I32_1D>(kArrayLength);
    m_delayColumns = std::make_shared<Array_I32_1D>(kArrayLength);
    m_elevationColumns = std::make_shared<Array_I32_1D>(kArrayLength);
    for (const auto& a : {m_velocityColumns, m_delayColumns, m_elevationColumns}) a->fill(kNoColumn);
}

// Index 0 is the surface layer and 1 to m_refractorCount are the refractors, hence one more entry
// than refractors. Arrays grow but never shrink. Growing replaces the column arrays, which drops
// their bindings, so a table has to be bound again afterwards.
void DelayTimeMath::arrays_fit()
{
    const auto need = static_cast<uint64_t>(std::max(m_refractorCount + 1, kArrayLength));
    if (m_T->length < need) {
        for (const auto& a : {m_T, m_V, m_Z}) a->resize(need);
    }
    if (m_velocityColumns->length < need) {
        m_velocityColumns = std::make_shared<Array_I32_1D>(need);
        m_delayColumns = std::make_shared<Array_I32_1D>(need);
        m_elevationColumns = std::make_shared<Array_I32_1D>(need);
    }
}

// Succeeds only if the table has the velocity column of layer 0 and both a velocity and a delay
// time column for each refractor. Datum and elevation columns are added along the way, so a bind
// that fails midway can still have changed the table.
bool DelayTimeMath::table_bind(const std::shared_ptr<Table>& table, const std::string& finalDatum,
                               const std::string& intermediateDatum)
{
    // Cleared first, so that an early exit leaves the object unbound and row_load and row_store
    // refuse to work.
    m_bound = false;
    arrays_fit();
    for (const auto& a : {m_velocityColumns, m_delayColumns, m_elevationColumns}) a->fill(kNoColumn);
    m_waterDepthColumn = m_depthColumn = m_upholeColumn = m_intermediateColumn = m_finalColumn = kNoColumn;
    m_table = table;
    if (!table || !table->column_exists(columnName(DT_Strings::kVelocity, 0))) return false;
    // These columns are optional: a missing one stays kNoColumn and doesn't fail the bind.
    m_waterDepthColumn = table->column_index("WaterDepth", kNoColumn);
    m_depthColumn = table->column_index("Depth", kNoColumn);
    m_upholeColumn = table->column_index("Uphole", kNoColumn);
    m_intermediateColumn = table->column_add(intermediateDatum, ColumnType::Double);
    m_finalColumn = table->column_add(finalDatum, ColumnType::Double);
    m_velocityColumns->set(0, table->column_index(columnName(DT_Strings::kVelocity, 0), kNoColumn));
    // The surface elevation is in plain "Elevation", without the number that the refractor
    // elevations carry.
    m_elevationColumns->set(0, table->column_add("Elevation", ColumnType::Double));
    // The loop has no end condition of its own. Running past the last refractor is the one exit
    // that sets m_bound; every other break leaves it false.
    for (int32_t i = 1;; ++i) {
        if (i > m_refractorCount) {
            m_bound = true;
            break;
        }
        // Names exist for refractors 1 .. 7 only.
        if (i > DT_Strings::kMaxNumber) break;
        const std::string velocity = columnName(DT_Strings::kVelocity, i);
        const std::string delay = columnName(DT_Strings::kDelayTime, i);
        if (!table->column_exists(velocity)) break;
        m_velocityColumns->set(i, table->column_index(velocity, kNoColumn));
        if (!table->column_exists(delay)) break;
        m_delayColumns->set(i, table->column_index(delay, kNoColumn));
        m_elevationColumns->set(i, table->column_add(columnName(DT_Strings::kElevation, i), ColumnType::Double));
    }
    return m_bound;
}

// Fills the member arrays and scalars that vertical_time reads, overwriting the previous row. On
// false they still hold the older values, so callers must skip the row.
bool DelayTimeMath::row_load(int64_t row)
{
    if (!m_bound || !m_table || row < 0 || row >= m_table->row_count()) return false;
    Table& t = *m_table;
    const auto r = static_cast<uint64_t>(row);
    // Depths are held within 0 to 2000 and a missing column counts as 0: -5 becomes 0 and 2500
    // becomes 2000.
    const auto clamped = [&](int32_t col) {
        return col == kNoColumn ? 0.0 : std::min(std::max(t.getDouble(r, col), 0.0), 2000.0);
    };
    m_waterDepth = clamped(m_waterDepthColumn);
    m_holeDepth = clamped(m_depthColumn);
    m_intermediateDatum = t.getDouble(r, m_intermediateColumn);
    m_finalDatum = t.getDouble(r, m_finalColumn);
    m_V->set(0, t.getDouble(r, m_velocityColumns->get(0)));
    m_Z->set(0, t.getDouble(r, m_elevationColumns->get(0)));
    for (int32_t i = 1; i <= m_refractorCount; ++i) {
        m_V->set(i, t.getDouble(r, m_velocityColumns->get(i)));
        m_T->set(i, t.getDouble(r, m_delayColumns->get(i)));
        m_Z->set(i, t.getDouble(r, m_elevationColumns->get(i)));
    }
    return true;
}

// Writes back velocities, delay times and elevations, but not the depths or datums. It must follow
// a row_load of the same row, or another row's values are written here.
bool DelayTimeMath::row_store(int64_t row)
{
    if (!m_bound || !m_table || row < 0 || row >= m_table->row_count()) return false;
    Table& t = *m_table;
    const auto r = static_cast<uint64_t>(row);
    t.putDouble(r, m_velocityColumns->get(0), m_V->get(0));
    t.putDouble(r, m_elevationColumns->get(0), m_Z->get(0));
    for (int32_t i = 1; i <= m_refractorCount; ++i) {
        t.putDouble(r, m_velocityColumns->get(i), m_V->get(i));
        t.putDouble(r, m_delayColumns->get(i), m_T->get(i));
        t.putDouble(r, m_elevationColumns->get(i), m_Z->get(i));
    }
    return true;
}

// Returns a signed time in milliseconds between elevation start and datum, for velocities per
// second. Layers above the deepest refractor use their own velocities; the rest of the way uses
// that of the last refractor. Elevations are expected to fall with rising index.
double DelayTimeMath::vertical_time(double start, double datum, bool* ok)
{
    const int32_t n = m_refractorCount;
    bool good = true;
    const auto velocity = [&](int32_t k) {
        double v = m_V->get(k);
        // With VTI on, the velocity is divided by 1 + epsilon: 2500 with epsilon 0.25 becomes
        // 2000.
        if (m_vti && static_cast<size_t>(k) < m_epsilon.size()) v /= 1.0 + m_epsilon[static_cast<size_t>(k)];
        // Written as a negated test so that NaN is refused too; the finite test stops an infinity
        // from passing as a zero time.
        if (!(v > 0.0) || !std::isfinite(v)) good = false;
        return v;
    };
    // A caller that passes ok gets false and no report, so it can count failures itself. Without
    // ok, the report is the only sign that the 0.0 isn't a real time.
    const auto refuse = [&]() {
        if (ok) *ok = false;
        else VELMORA_REPORT("DelayTimeMath::vertical_time a layer velocity is not above 0; no time");
        return 0.0;
    };
    if (ok) *ok = true;
    const double c = m_Z->get(n);
    const double vn = velocity(n);
    if (!good) return refuse();
    double a = start;
    // A start at or below the deepest refractor crosses no upper layer, so one velocity covers the
    // whole path, and the result is positive when the datum is higher.
    if (a <= c) return (datum - a) * 1000.0 / vn;
    double s = 0.0;
    const double w = m_waterDepth;
    const double z0 = m_Z->get(0);
    if (w > 1.0 && a > z0 - w) {
        if (!(m_waterVelocity > 0.0)) return refuse();
        s = (a - (z0 - w)) * 1000.0 / m_waterVelocity;
    }
    // Peels layers downward: layer i - 1 lies above refractor i, and a moves to that refractor
    // once its time is added. Layers wholly above the start are skipped, and their velocities
    // aren't checked.
    for (int32_t i = 1; i <= n; ++i) {
        const double zi = m_Z->get(i);
        if (a > zi) {
            const double v = velocity(i - 1);
            if (!good) return refuse();
            s += (a - zi) * 1000.0 / v;
            a = zi;
        }
    }
    // With start 100, refractor at 80, datum 60 and velocities 1000 and 2000, s is 20 and the
    // lower part 10, giving -30. A datum above the refractor makes the lower part negative.
    return -((c - datum) * 1000.0 / vn + s);
}

bool DelayTimeMath::elevations_separate(float x)
{
    if (!m_bound || !m_table) return false;
    for (int64_t r = 0; r < m_table->row_count(); ++r) {
        if (!row_load(r)) continue;
        // Works from the top down so that a lowered refractor pushes the next one too. With x = 2,
        // elevations 100, 99, 97 become 100, 98, 96.
        for (int32_t j = 1; j <= m_refractorCount; ++j) m_Z->set(j, std::min(m_Z->get(j), m_Z->get(j - 1) - x));
        row_store(r);
    }
    return true;
}

void DelayTimeMath::vti_read(Model_DT& model)
{
    m_vti = false;
    // Zeros go in before any early return, so a model without VTI values doesn't inherit those of
    // the previous one.
    m_epsilon.assign(static_cast<size_t>(std::max(m_refractorCount + 1, 1)), 0.0);
    m_delta = m_epsilon;
    auto description = model.dataStore();
    if (!description || !description->tree_exists("VTI")) return;
    auto vti = description->tree_get("VTI");
    m_vti = vti->value_get_bool("VTI_In_Use", false);
    // Capped at the highest number that has a name; epsilon and delta of deeper layers stay 0.
    for (int32_t c = 0; c <= std::min(m_refractorCount, DT_Strings::kMaxNumber); ++c) {
        m_epsilon[static_cast<size_t>(c)] = vti->value_get_double(columnName(DT_Strings::kEpsilon, c), 0.0);
        m_delta[static_cast<size_t>(c)] = vti->value_get_double(columnName(DT_Strings::kDelta, c), 0.0);
    }
}

// Takes the refractor count from the model and fills out-of-range grid values for refractors 1 and
// up; layer 0 isn't touched. It stops at the first grid that fails, with earlier grids already
// processed.
bool DelayTimeMath::model_prep(const std::shared_ptr<Model_DT>& model, bool* stored)
{
    if (stored) *stored = true;
    if (!model) return false;
    m_refractorCount = model->branch() ? model->branch()->refractor_count() : 0;
    if (m_refractorCount < 1) {
        std::cout << "DelayTimeMath::model_prep error MaxBranch " << m_refractorCount << std::endl;
        return false;
    }
    arrays_fit();
    vti_read(*model);
    for (int32_t i = 1; i <= m_refractorCount; ++i) {
        if (!model->grid_fillOutsideRange(columnName(DT_Strings::kVelocity, i), 100.0f, 25000.0f, stored) ||
            !model->grid_fillOutsideRange(columnName(DT_Strings::kDelayTime, i), 1.0f, 2000.0f, stored)) {
            std::cout << "DelayTimeMath::model_prep error interp " << i << std::endl;
            return false;
        }
    }
    return true;
}

// Writes statics and intermediate times to the shot and station tables. The datum values are read
// from the named columns of each row, so they must be filled in beforehand.
void DelayTimeMath::computeStatics(const std::shared_ptr<Model_DT>& model, const std::string& finalDatum,
                                   const std::string& intermediateDatum, const std::string& staticsColumn,
                                   double replacementVelocity)
{
    if (!model) return;
    if (!(replacementVelocity > 0.0) || !std::isfinite(replacementVelocity)) {
        VELMORA_REPORT("DelayTimeMath::computeStatics replacement velocity " + std::to_string(replacementVelocity) +
                       " is not above 0; statics left as they were");
        return;
    }
    // The layers are the model's, not what this context last worked on.
    m_refractorCount = model->branch() ? model->branch()->refractor_count() : 0;
    if (m_refractorCount < 1) {
        VELMORA_REPORT("DelayTimeMath::computeStatics the model has no refractor (no branch set); statics left as they were");
        return;
    }
    // Comes before vti_read, which takes its values from the model's data store.
    model->vti_load();
    arrays_fit();
    vti_read(*model);
    m_waterVelocity = model->waterVelocity();
    int64_t refused = 0;
    for (const auto& table : {model->table_shot(), model->table_station()}) {
        if (!table) continue;
        // If the bind fails, row_load turns down each row: the table gains the result columns but
        // no values, and refused doesn't count those rows.
        table_bind(table, finalDatum, intermediateDatum);
        const int32_t cStatics = table->column_add(staticsColumn, ColumnType::Double);
        const int32_t cTime = table->column_add("Time_Intermediate", ColumnType::Double);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            if (!row_load(r)) continue;
            bool ok = true;
            // The start is the surface elevation less the hole depth, which is 0 for a table
            // without a "Depth" column.
            const double h = vertical_time(m_Z->get(0) - m_holeDepth, m_intermediateDatum, &ok);
            if (!ok) {
                ++refused;
                continue;
            }
            const auto row = static_cast<uint64_t>(r);
            // With final datum 100, intermediate datum 60, replacement velocity 2000 and h = -30,
            // the static is 20 - 30 = -10, and the time stored below is 30.
            table->putDouble(row, cStatics, (m_finalDatum - m_intermediateDatum) * 1000.0 / replacementVelocity + h);
            table->putDouble(row, cTime, -h);
        }
    }
    if (refused > 0)
        VELMORA_REPORT("DelayTimeMath::computeStatics " + std::to_string(refused) +
                       " rows have a layer velocity not above 0; their statics were left as they were");
}

// ============================================================================
// DelayTimeLayerMath
// ============================================================================

DelayTimeLayerMath::DelayTimeLayerMath()
{
    // Starting values rise from 3000 to 3190, so each deeper velocity exceeds the one above until
    // real values are set.
    for (auto* list : {&m_V, &m_T, &m_Z, &m_H}) {
        list->resize(20);
        for (size_t i = 0; i < list->size(); ++i) (*list)[i] = 3000.0 + 10.0 * static_cast<double>(i);
    }
}

// Delay time per unit of thickness of layer j for a wave refracted along layer k. For 3000 over
// 5000 it is 4000 / 15000000, so a delay of 20 ms means a thickness of 75. The upper velocity
// divides, so it must be above 0.
double DelayTimeLayerMath::velocity_term(int32_t j, int32_t k)
{
    const double va = m_V[static_cast<size_t>(j)];
    const double vb = m_V[static_cast<size_t>(k)];
    if (!(vb > va)) {
        std::cout << "DelayTimeLayerMath::velocity_term " << " layer1 " << j << " layer2 " << k << " va " << va
                  << " vb " << vb << std::endl;
        std::cout << " DelayTimeLayerMath::velocity_term()" << " MaxRefractor " << m_maxRefractor << " H[0] "
                  << m_H[0] << std::endl;
        // As a divisor this large value makes the layer's thickness almost nil; in the sum over
        // upper layers it makes their share of the delay very large.
        return 1000.0;
    }
    return std::sqrt(vb * vb - va * va) / (vb * va);
}

// Needs m_V, m_T and m_Z[0] set; overwrites m_H and the deeper elevations. Each thickness depends
// on those above it, so layers are solved from the top down.
void DelayTimeLayerMath::thickness_compute()
{
    const int32_t n = std::max(m_maxRefractor, 1);
    const auto need = static_cast<size_t>(n + 1);
    for (auto* list : {&m_V, &m_T, &m_Z, &m_H})
        if (list->size() < need) list->resize(need, 0.0);
    m_H[0] = m_T[1] * 0.001 / velocity_term(0, 1);
    for (int32_t i = 1; i < n; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < i; ++j) s += m_H[static_cast<size_t>(j)] * 1000.0 * velocity_term(j, i + 1);
        // What the upper layers leave of the delay is kept at 0.1 ms or more, so thickness can't
        // turn negative: a delay of 12 with s = 15 counts as 0.1.
        m_H[static_cast<size_t>(i)] = std::max(m_T[static_cast<size_t>(i + 1)] - s, 0.1) * 0.001 / velocity_term(i, i + 1);
    }
    double z = m_Z[0];
    for (int32_t j = 1; j <= n; ++j) {
        z -= m_H[static_cast<size_t>(j - 1)];
        m_Z[static_cast<size_t>(j)] = z;
    }
}

// Solves the same layers as thickness_compute, but a layer whose velocities give no valid term
// gets thickness 0. Returns how many layers that happened to.
int32_t DelayTimeLayerMath::thickness_compute_bounded()
{
    const int32_t n = std::max(m_maxRefractor, 1);
    const auto need = static_cast<size_t>(n + 1);
    for (auto* list : {&m_V, &m_T, &m_Z, &m_H})
        if (list->size() < need) list->resize(need, 0.0);
    int32_t zero = 0;
    for (int32_t i = 0; i < n; ++i) {
        const auto ui = static_cast<size_t>(i);
        bool defined = true;
        const auto term = [&](size_t j, size_t k) {
            const double va = m_V[j];
            const double vb = m_V[k];
            if (!(va > 0.0) || !(vb > va)) {
                defined = false;
                return 0.0;
            }
            return std::sqrt(vb * vb - va * va) / (vb * va);
        };
        double s = 0.0;
        // Layers of zero thickness are passed over, so one velocity inversion doesn't spoil every
        // deeper layer. With velocities 3000, 2500, 4000, layer 0 gets 0 and layer 1 is still
        // solved.
        for (size_t j = 0; j < ui; ++j)
            if (m_H[j] > 0.0) s += m_H[j] * 1000.0 * term(j, ui + 1);
        const double q = term(ui, ui + 1);
        // Tested before the division, because q is 0 when its own term is undefined.
        if (!defined) {
            m_H[ui] = 0.0;
            ++zero;
            continue;
        }
        m_H[ui] = (i == 0 ? m_T[1] : std::max(m_T[ui + 1] - s, 0.1)) * 0.001 / q;
    }
    // A layer of zero thickness puts its refractor at the same elevation as the one above.
    double z = m_Z[0];
    for (int32_t j = 1; j <= n; ++j) {
        z -= m_H[static_cast<size_t>(j - 1)];
        m_Z[static_cast<size_t>(j)] = z;
    }
    return zero;
}

}  // namespace Tarnwick
