/*
 * Loads a folder of binned cells, one grid of counts over offset and time per cell, and turns
 * their predicted time curves into moveout trends, map samples and a rejection percentage. `load`
 * comes first: it reads the description and the key list, builds a `PVO_Gridded_Data` per cell
 * file, and accepts cells by comparing their statistics with the means over all cells. The other
 * collection methods work on the accepted cells only and do nothing unless `usable` agrees. The
 * times they use come from the cells' predicted curves.
 */
#include "data/Refraction/pvo_gridded_collection.h"

#include "data/Job/Import/pvo_gridded_job.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {
const char* kSource = "data/Refraction/pvo_gridded_collection";
}  // namespace

// Checks, without moving the cursor, that a point vector can be read here: 4 bytes magic, 4 bytes
// version, 8 bytes count, then 16 bytes per pair. With 48 bytes left a count of 2 passes and 3
// fails.
bool pvo_point_vector_fits(Buffer& b)
{
    if (b.remaining() < 16) return false;
    const uint64_t p = b.position();
    const bool ok = b.getInt32At(p) == Buffer::kPointVectorMagic && b.getInt32At(p + 4) == Buffer::kVersion;
    const int64_t n = b.getInt64At(p + 8);
    // The count is compared with a quotient, since count times 16 could overflow. A negative count
    // must be refused before the cast, which would turn it into a huge one.
    return ok && n >= 0 && static_cast<uint64_t>(n) <= (b.remaining() - 16) / 16;
}

bool pvo_grid_record_fits(Buffer& b)
{
    return Array_Double_2D::record_fits(b);
}

namespace {
bool pointVectorFits(Buffer& b) { return pvo_point_vector_fits(b); }
bool gridFits(Buffer& b) { return pvo_grid_record_fits(b); }
}  // namespace

// A file that is missing, unreadable or of another magic or version leaves the cell empty but not
// marked; one that is too short or breaks off is marked damaged. Parts go into locals first, so a
// damaged cell holds no half-read data.
PVO_Gridded_Data::PVO_Gridded_Data(const RootPath& file, PVO_CellKey key) : m_key(key), m_path(file)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string& path = file.text();
    if (!fs.file_exists(file)) return;
    std::shared_ptr<Buffer> b = fs.buffer_read_file(file);
    if (!b) return;
    auto damaged = [&] {
        // `m_damaged` is set on every read, `m_damagedNew` by the answer of `note`; `load` counts
        // the two separately.
        m_damaged = true;
        m_damagedNew = DamagedFiles::instance().note(path, *b);
    };
    if (b->remaining() < 8) {
        damaged();
        return;
    }
    if (b->getInt32() != PVO_Thread::kMagic || b->getInt32() != PVO_Thread::kVersion) return;
    const uint64_t end = b->length();
    bool ok = false;
    std::shared_ptr<DataStore> record = DataStore::read_untrusted(b, ok);
    if (!ok || !record || !gridFits(*b)) {
        damaged();
        return;
    }
    auto counts = std::make_shared<Array_Double_2D>(b);
    if (b->position() > end || !pointVectorFits(*b)) {
        damaged();
        return;
    }
    std::vector<std::pair<double, double>> profile;
    b->getPointVector(profile);
    if (!pointVectorFits(*b)) {
        damaged();
        return;
    }
    // Can be read straight into the member, as no check that could still fail follows.
    b->getPointVector(m_predicted);
    m_record = record;
    m_counts = counts;
    m_profile = std::move(profile);
    OffsetBin = m_record->value_get_double_clamped("OffsetBin", 25.0, 1.0, 2000.0);
    TimeBin = m_record->value_get_double_clamped("TimeBin", 5.0, 1.0, 2000.0);
    m_latestTime = 1.0;
    // One pass over the rows: their sums (four partial sums, exact for the
    // whole counts the job writes) and the last time bin above 0.5.
    const Array_Double_2D& c = *m_counts;
    const int32_t n2 = c.length2;
    int32_t latest = -1;
    for (int32_t i = 0; i < c.length1; ++i) {
        const double* row = c.m_data[i];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int32_t j = 0;
        for (; j + 4 <= n2; j += 4) {
            s0 += row[j];
            s1 += row[j + 1];
            s2 += row[j + 2];
            s3 += row[j + 3];
        }
        for (; j < n2; ++j) s0 += row[j];
        TraceCount += (s0 + s1) + (s2 + s3);
        // Searches backwards for the last filled time bin; the negated test passes over NaN too. A
        // row of 0, 3, 0.2, 0 gives 1.
        int32_t last = n2 - 1;
        while (last >= 0 && !(row[last] > 0.5)) --last;
        if (last < 0) continue;
        latest = std::max(latest, last);
        // Rows come in rising offset, so the last filled row sets the final maximum. With bins of
        // 25 and rows 2 to 9 filled, the range is 62.5 to 237.5, measured between bin centres.
        OffsetMax = (i + 0.5) * OffsetBin;
        OffsetMin = std::min(OffsetMin, OffsetMax);
    }
    if (latest >= 0) m_latestTime = std::max(m_latestTime, (latest + 0.5) * TimeBin);
    // Without a filled row both limits keep their initial values; the floor of 0 keeps a negative
    // difference from being squared into a weight.
    const double range = std::max(OffsetMax - OffsetMin, 0.0) / 1000.0;
    // The weight grows with the square of the offset range: a range of 2000 with 5000 traces gives
    // 2 * 2 * 5 = 20. A single filled row gives 0.
    Weight = range * range * TraceCount / 1000.0;
}

// The flag is false with fewer than three points, and the time then means nothing. Below the first
// point the curve runs to the origin: a first point (50, 40) gives 20 at offset 25.
std::pair<double, bool> PVO_Gridded_Data::predicted_time(double x) const
{
    const auto& p = m_predicted;
    const size_t n = p.size();
    if (n < 3) return {0.0, false};
    if (x <= p[0].first) return {p[0].first != 0.0 ? x * p[0].second / p[0].first : p[0].second, true};
    // The last segment is the default, which extends the curve past its end: after (1000, 500) and
    // (1100, 530), offset 1200 gives 560.
    size_t k = n - 2;
    for (size_t m = 0; m + 1 < n; ++m)
        if (p[m].first <= x && x <= p[m + 1].first) {
            k = m;
            break;
        }
    const double dx = p[k + 1].first - p[k].first;
    // Two points at one offset would otherwise divide by 0.
    if (dx == 0.0) return {p[k].second, true};
    return {p[k].second + (p[k + 1].second - p[k].second) * (x - p[k].first) / dx, true};
}

// Unlike `predicted_time`, this holds the first and last values constant beyond the ends and
// extends no segment.
std::pair<double, bool> PVO_Gridded_Data::profile_value(double z) const
{
    const auto& p = m_profile;
    const size_t n = p.size();
    if (n < 3) return {0.0, false};
    if (z <= p[0].first) return {p[0].second, true};
    for (size_t k = 0; k + 1 < n; ++k)
        if (p[k].first <= z && z <= p[k + 1].first) {
            const double dz = p[k + 1].first - p[k].first;
            if (dz == 0.0) return {p[k].second, true};
            return {p[k].second + (p[k + 1].second - p[k].second) * (z - p[k].first) / dz, true};
        }
    return {p[n - 1].second, true};
}

// Also the file name under which `load` looks for the cell: key (3, -2) gives "3_-2".
std::string PVO_Gridded_Collection::cell_name(PVO_CellKey key)
{
    return std::to_string(key.first) + "_" + std::to_string(key.second);
}

// Replaces whatever was loaded before. A missing description or one of another version ends
// quietly with no cells and no damage mark.
void PVO_Gridded_Collection::load(const RootPath& folder)
{
    // The record stays null on every early return below, and that alone makes `usable` answer
    // false; `m_accepted` is emptied only near the end.
    m_record.reset();
    m_keys.clear();
    m_cells.clear();
    m_damaged = false;
    m_damagedCells = 0;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A damaged file is reported the first time it is read with its bytes,
    // not on every reload of the binning.
    DamagedFiles& known = DamagedFiles::instance();
    const RootPath& at = folder;
    const RootPath descriptionPath = at.child("Description.file");
    const std::string description = descriptionPath.text();
    if (!fs.file_exists(descriptionPath)) return;
    std::shared_ptr<Buffer> b = fs.buffer_read_file(descriptionPath);
    if (!b || b->remaining() < 8) return;
    b->getInt32();  // the magic is not tested
    if (b->getInt32() != PVO_Gridded_Job::kVersion) return;
    bool ok = false;
    std::shared_ptr<DataStore> record = DataStore::read_untrusted(b, ok);
    if (!ok || !record) {
        m_damaged = true;
        if (known.note(description, *b)) VELMORA_REPORT("Damaged binning description " + description);
        return;
    }
    // The key list: magic, version, int64 count, count int32 pairs.
    std::vector<PVO_CellKey> keys;
    // Fewer than 16 bytes left counts as having no list, not as damage. A list that is present but
    // does not fit sets the damage mark, yet the record is still kept, with no keys.
    if (b->remaining() >= 16) {
        const uint64_t p = b->position();
        const int64_t n = b->getInt64At(p + 8);
        if (b->getInt32At(p) == Buffer::kIntPairVectorMagic && b->getInt32At(p + 4) == Buffer::kVersion && n >= 0 &&
            static_cast<uint64_t>(n) <= (b->remaining() - 16) / 8) {
            b->getIntPairVector(keys);
        } else {
            m_damaged = true;
            if (known.note(description, *b)) VELMORA_REPORT("Damaged cell list " + description);
        }
    }
    m_record = record;
    m_keys = std::move(keys);
    CenterSpacing = m_record->value_get_double("CenterSpacing", 1.0);
    Radius = m_record->value_get_double("Radius", 1.0);
    OffsetCount = m_record->value_get_int("OffsetCount", 1);
    TimeCount = m_record->value_get_int("TimeCount", 1);
    m_pick = m_record->value_get("Pick", "error");

    int64_t fresh = 0;
    for (const PVO_CellKey& key : m_keys) {
        const RootPath cellPath = at.child(cell_name(key));
        // A listed cell without a file is no fault, so `m_cells` can be smaller than `m_keys`.
        if (!fs.file_exists(cellPath)) continue;
        auto cell = std::make_shared<PVO_Gridded_Data>(cellPath, key);
        if (cell->m_damaged) ++m_damagedCells;
        if (cell->m_damagedNew) ++fresh;
        // Damaged cells are stored as well and count in the number of cells that divides the mean
        // trace count.
        m_cells[key] = cell;
    }
    if (fresh > 0) VELMORA_REPORT("Damaged cell files: " + std::to_string(fresh) + " in " + folder.text());

    // Offset means are weighted by trace count, and the starting 0.001 avoids 0 / 0. Cells of 3000
    // and 1000 traces with ranges 2000 and 1000 give a mean range of about 1750.
    double s = 0.001, sumMax = 0.0, sumMin = 0.0, sumRange = 0.0, sumCount = 0.0;
    for (const auto& [key, c] : m_cells) {
        const double w = c->TraceCount / 1000.0;
        s += w;
        sumMax += w * c->OffsetMax;
        sumMin += w * c->OffsetMin;
        sumRange += w * (c->OffsetMax - c->OffsetMin);
        sumCount += c->TraceCount;
    }
    m_meanOffsetMax = sumMax / s;
    m_meanOffsetMin = sumMin / s;
    m_meanOffsetRange = sumRange / s;
    m_meanTraceCount = sumCount / (static_cast<double>(m_cells.size()) + 1e-7);

    m_accepted.clear();
    m_acceptedOffsetMax = 1.0;
    m_acceptedLatestTime = 1.0;
    for (const auto& [key, c] : m_cells) {
        // Continuing that example, the limits are about 1400 for the range and 600 for the traces:
        // the first cell is accepted, the second fails on its range of 1000.
        if (!(c->OffsetMax - c->OffsetMin > 0.8 * m_meanOffsetRange && c->TraceCount > 0.3 * m_meanTraceCount))
            continue;
        m_accepted[key] = c;
        m_acceptedOffsetMax = std::max(m_acceptedOffsetMax, c->OffsetMax);
        m_acceptedLatestTime = std::max(m_acceptedLatestTime, c->m_latestTime);
    }
}

// The percentage of counts lying more than `r` from the predicted time, judged by bin centres:
// with a prediction of 400 and `r` = 50, bins centred below 350 or above 450 are rejected. The
// small term in the divisor gives 0 for an empty grid.
double PVO_Gridded_Data::halo_rejection(double r) const
{
    if (!m_counts || m_counts->length1 < 1 || !has_curve()) return 0.0;
    double total = 0.0;
    double rejected = 0.0;
    const Array_Double_2D& c = *m_counts;
    for (int32_t i = 0; i < c.length1; ++i) {
        const double tp = predicted_time((i + 0.5) * OffsetBin).first;
        for (int32_t j = 0; j < c.length2; ++j) {
            const double n = c.get(i, j);
            const double t = (j + 0.5) * TimeBin;
            total += n;
            if (t > tp + r || t < tp - r) rejected += n;
        }
    }
    return 100.0 * rejected / (0.0001 + total);
}

// The spacing must be finite and above 0 because it divides lengths in `cellsOf` and places every
// cell on the map.
bool PVO_Gridded_Collection::usable() const
{
    return m_record && std::isfinite(CenterSpacing) && CenterSpacing > 0.0 && !m_accepted.empty();
}

// Weighted by trace count: 3000 traces at 10 percent and 1000 at 30 percent give 15.
double PVO_Gridded_Collection::halo_share(double radius) const
{
    if (!usable()) return 0.0;
    double sum = 0.0;
    double counts = 0.0;
    for (const auto& [key, c] : m_accepted) {
        sum += c->TraceCount * c->halo_rejection(radius);
        counts += c->TraceCount;
    }
    return sum / (0.00001 + counts);
}

namespace {

// A step or radius in cells, held within the int range before truncating.
int32_t cellsOf(double length, double spacing)
{
    // The half is added in length units, not in cells, so this does not round to the nearest: 1000
    // over 300 gives 3, and 299.6 over 300 gives 1. NaN and negative results become 0 below.
    const double v = std::trunc((length + 0.5) / spacing);
    if (!(v > 0.0)) return 0;
    return static_cast<int32_t>(std::min(v, 1.0e6));
}

}  // namespace

// Puts a location at every F-th cell and averages the curves of the cells around it. With a cell
// spacing of 100, `spacing` 300 and `radius` 250 give F = 3 and R = 2, a square of 5 by 5 cells.
// The trend is cleared only after the checks, so a refused call leaves it alone.
bool PVO_Gridded_Collection::create_trends(MoveoutTrendData& trend, double spacing, double gap, double radius) const
{
    if (!usable() || !(gap > 0.0)) return false;
    const double cs = CenterSpacing;
    const int32_t F = std::max(1, cellsOf(spacing, cs));
    const int32_t R = cellsOf(radius, cs);
    trend.clear();
    std::vector<std::pair<double, const PVO_Gridded_Data*>> neighbours;
    for (const auto& [key, cell] : m_accepted) {
        const auto [i, j] = key;
        if (i % F != 0 || j % F != 0) continue;
        neighbours.clear();
        // The accepted cells within R cells, through the ordered map: for
        // each row ii, the run of keys (ii, j - R) .. (ii, j + R).
        const int64_t i0 = static_cast<int64_t>(i) - R;
        const int64_t i1 = static_cast<int64_t>(i) + R;
        for (int64_t ii = std::max<int64_t>(i0, std::numeric_limits<int32_t>::min());
             ii <= std::min<int64_t>(i1, std::numeric_limits<int32_t>::max()); ++ii) {
            const int32_t jLow = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(j) - R,
                                                                        std::numeric_limits<int32_t>::min()));
            const int64_t jHigh = static_cast<int64_t>(j) + R;
            // Relies on the map ordering keys by row, then column: the search starts at the first
            // key of the run and stops when the row or the upper column is passed, so missing
            // cells cost nothing.
            for (auto it = m_accepted.lower_bound({static_cast<int32_t>(ii), jLow});
                 it != m_accepted.end() && it->first.first == ii && it->first.second <= jHigh; ++it) {
                // Distance in steps along the two axes. The added 1 gives the cell itself its full
                // weight, while a diagonal neighbour, two steps away, gets a third of its own.
                const int64_t d = std::llabs(ii - i) + std::llabs(static_cast<int64_t>(it->first.second) - j);
                neighbours.push_back({it->second->Weight / static_cast<double>(d + 1), it->second.get()});
            }
        }
        // No seeding, so the location starts without picks. Chosen cells closer than 100 apart
        // share one location.
        std::shared_ptr<MoveoutTrendData_Location> location = trend.add(i * cs, j * cs, 100.0, false);
        if (!location) continue;
        const double extent = (cell->m_counts ? cell->m_counts->length1 : 0) * cell->OffsetBin;
        // Starts one gap out and stops before the end of the grid: 80 bins of 25 with a gap of 100
        // give offsets 100 to 1900.
        for (double x = gap; x < extent; x += gap) {
            double sw = 0.0;
            double st = 0.0;
            bool any = false;
            for (const auto& [w, n] : neighbours) {
                if (!n->has_curve()) continue;
                any = true;
                sw += w;
                st += w * n->predicted_time(x).first;
            }
            // The sum of weights is 0 when the neighbours with a curve all have weight 0, and no
            // pick is made then. Half a gap as the window leaves the pick before in place.
            if (any && sw != 0.0) location->pick_add(x, st / sw, gap / 2.0);
        }
    }
    return true;
}

// Adds to the trend without clearing it, each cell giving its own curve unaveraged. A location
// closer than 200 is reused, and picks it already held also make the answer true.
bool PVO_Gridded_Collection::pick_kill_trend(MoveoutTrendData& trend) const
{
    if (!usable()) return false;
    bool pairs = false;
    for (const auto& [key, cell] : m_accepted) {
        std::shared_ptr<MoveoutTrendData_Location> location =
            trend.add(key.first * CenterSpacing, key.second * CenterSpacing, 200.0, false);
        if (!location) continue;
        for (const auto& [x, t] : cell->m_predicted) location->pick_add(x, t, 20.0);
        pairs = pairs || !location->m_picks.empty();
    }
    return pairs;
}

// Returns the number of cells with a curve, not of nodes filled; at 0 the map is untouched.
int64_t PVO_Gridded_Collection::predicted_time_samples(const ModelGrid& grid, double offset, int32_t gap,
                                                       Interpolator_EmptyGrid& map) const
{
    if (!usable()) return 0;
    // The cells' centres and times at the offset, side by side for the
    // node loop.
    std::vector<double> cx, cy, ct;
    cx.reserve(m_accepted.size());
    cy.reserve(m_accepted.size());
    ct.reserve(m_accepted.size());
    for (const auto& [key, cell] : m_accepted) {
        const auto [t, defined] = cell->predicted_time(offset);
        if (!defined) continue;
        cx.push_back(key.first * CenterSpacing);
        cy.push_back(key.second * CenterSpacing);
        ct.push_back(t);
    }
    const size_t n = ct.size();
    if (n == 0) return 0;
    // The weight falls to half at a quarter of the cell spacing: for 400 it is 1 at the centre,
    // 0.5 at 100 and 0.1 at 300.
    const double q = CenterSpacing / 4.0;
    const double q2 = q * q;
    // A step of 0 or less would keep the node loops from advancing.
    const int32_t g = std::max(1, gap);
    const double* px = cx.data();
    const double* py = cy.data();
    const double* pt = ct.data();
    for (int32_t h = 0; h < grid.nodeCountX(); h += g)
        for (int32_t l = 0; l < grid.nodeCountY(); l += g) {
            const double x = grid.nodeX(h, l);
            const double y = grid.nodeY(h, l);
            double sw = 0.0;
            double st = 0.0;
            for (size_t c = 0; c < n; ++c) {
                const double dx = x - px[c];
                const double dy = y - py[c];
                const double w = q2 / (dx * dx + dy * dy + q2);
                sw += w;
                st += w * pt[c];
            }
            // The sum of weights goes along with the mean time, so nodes close to cell centres are
            // passed with larger weights than remote ones.
            if (sw > 0.0) map.add(h, l, static_cast<float>(st / sw), static_cast<float>(sw));
        }
    return static_cast<int64_t>(n);
}

}  // namespace Tarnwick
