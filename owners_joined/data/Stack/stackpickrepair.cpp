// The pick repairs of the stack stores in map view: the shot and station
// rows of a branch on one grid of square bins, clipped, interpolated or
// cleaned of outliers and smoothed.

#include "data/Stack/stackpicking.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Repairs pick columns by spreading picks over a map grid and reading them back at the row
// positions. Each repair marks the picks it trusts with 1 in the Use column, adds those of both
// tables to one interpolator and computes the grid before it writes any pick, so new values never
// feed the grid they came from. clip and interpolate replace only rows not in use, while
// outlier_and_smooth rewrites each placed row. A false result means that no pick was changed,
// though the Use column may have been.
constexpr const char* kUse = "Use";
constexpr const char* kFold = "StackFold";
// Picks this close to 0 are no picks.
constexpr double kNoPick = 0.001;

// The common grid of both tables.
struct MapGrid {
    double minE = 0.0;
    double minN = 0.0;
    // May be larger than the size asked for, since grid_dimensions doubles it for wide maps.
    // Anything converted to bins has to use this value.
    double bin = 1.0;
    int32_t nx = 0;
    int32_t ny = 0;

    // Rounds to the nearest bin, so bin k is centred on minE + k * bin. With minE 1000 and bin 25,
    // an easting of 1060 gives 2.4 + 0.5 and so bin 2, while 1065 gives bin 3.
    int32_t ix(double e) const { return static_cast<int32_t>((e - minE) / bin + 0.5); }
    int32_t iy(double n) const { return static_cast<int32_t>((n - minN) / bin + 0.5); }
    // Clamped to the grid, as the nearest-bin read of a row.
    float nearest(Array_Float_2D& a, double e, double n) const { return a.get(ix(e), iy(n)); }
};

// One table's columns used by a repair; a table without Easting or Northing
// places no row on the map.
struct Rows {
    // Not owned; the table must outlive this object. The indexes below are looked up once, in the
    // constructor.
    Table* table = nullptr;
    int32_t e = -1;
    int32_t n = -1;
    int32_t pick = -1;
    int32_t use = -1;
    int32_t weight = -1;

    Rows(Table& t, const std::string& pickColumn, const std::string& weightColumn)
        : table(&t), e(t.column_index("Easting", -1)), n(t.column_index("Northing", -1)),
          pick(t.column_add(pickColumn, 6)), use(t.column_add(kUse, 1)),
          weight(weightColumn.empty() ? -1 : t.column_index(weightColumn, -1))
    {
    }
    // Has to be checked before east or north is called, as those pass the index on even when it is
    // -1.
    bool placed() const { return e >= 0 && n >= 0; }
    int64_t count() const { return table->row_count(); }
    double east(int64_t r) const { return table->getDouble(static_cast<uint64_t>(r), e); }
    double north(int64_t r) const { return table->getDouble(static_cast<uint64_t>(r), n); }
    double pickAt(int64_t r) const { return table->getDouble(static_cast<uint64_t>(r), pick); }
    // Only the value 1 counts as in use.
    bool used(int64_t r) const { return table->getInt32(static_cast<uint64_t>(r), use) == 1; }
    void setUse(int64_t r, int32_t v) const { table->putInt32(static_cast<uint64_t>(r), use, v); }
    // A cell never written reads as 0.
    double weightAt(int64_t r) const
    {
        // Without a weight column each row weighs 0, so a test against a minimum fold of 0 or more
        // rejects them all.
        if (weight < 0) return 0.0;
        const double w = table->getDouble(static_cast<uint64_t>(r), weight);
        return w <= IColumn::kMissing ? 0.0 : w;
    }
};

// Bins of the size that fit both ways within the largest grid: the size is
// doubled until they do (margin 20 bins on the first try, 10 after).
void grid_dimensions(MapGrid& g, double rangeE, double rangeN, double bin)
{
    g.bin = bin;
    // The cap at 2.0e9 keeps the quotient plus margin within int32 when the bin is tiny against
    // the range. A range of 1000 with bins of 25 gives 40 + 20 = 60 bins.
    g.nx = static_cast<int32_t>(std::min(rangeE / bin, 2.0e9)) + 20;
    g.ny = static_cast<int32_t>(std::min(rangeN / bin, 2.0e9)) + 20;
    // Both directions share one bin size, so the longer side decides and the bins stay square.
    while (g.nx > StackPickRepair::kMaxGridBins || g.ny > StackPickRepair::kMaxGridBins) {
        g.bin *= 2.0;
        g.nx = static_cast<int32_t>(rangeE / g.bin) + 10;
        g.ny = static_cast<int32_t>(rangeN / g.bin) + 10;
    }
}

// The Easting and Northing ranges of the live rows of both tables, widened;
// false when no row is live (nothing to place).
bool map_ranges(Table& s, Table& t, Bounds& e, Bounds& n)
{
    for (const char* name : {"Easting", "Northing"}) {
        // The first letter of the name chooses which of the two results is filled.
        Bounds& range = name[0] == 'E' ? e : n;
        // Reset first, so nothing the caller left in the bounds can widen the merged range.
        range = Bounds();
        for (Table* table : {&s, &t})
            if (table->column_exists(name)) range.merge(table->column_range(name, true));
        // One table with the column and a live row is enough; the other may lack it and is then
        // skipped by the placed checks.
        if (!range.valid) return false;
        range.expand(2.0);
    }
    return true;
}

bool map_grid(Table& s, Table& t, double bin, MapGrid& g)
{
    Bounds e, n;
    if (!map_ranges(s, t, e, n)) return false;
    g.minE = e.min;
    g.minN = n.min;
    grid_dimensions(g, e.max - e.min, n.max - n.min, bin);
    return true;
}

bool stopped(const char* who, const char* operation, const std::string& why)
{
    std::cout << who << operation <<  << why << ": no pick changed" << std::endl;
    return false;
}

}  // namespace

namespace StackPickRepair {

// Replaces picks outside the open interval from minimum to maximum with the map value of the good
// ones. The shots and stations switches only choose which table is written: good picks of both
// feed the grid in any case.
bool clip(const char* who, Table& s, Table& t, double binSize, bool shots, bool stations, const std::string& column,
          double minimum, double maximum)
{
    // The negated test also stops a NaN bin size, and it comes before the Use columns are touched.
    if (!(binSize > 0.0)) return stopped(who, "modPicks_Clip", "bin size not positive");
    s.column_set_int32(kUse, 0);
    t.column_set_int32(kUse, 0);
    MapGrid g;
    if (!map_grid(s, t, binSize, g)) return stopped(who, "modPicks_Clip", "no live row");
    std::cout << who << "modPicks_Clip " << " minp " << minimum << " maxp " << maximum << std::endl;
    std::cout << who << "modPicks_Clip " << " nx " << g.nx << " ny " << g.ny << std::endl;
    std::cout << who << "modPicks_Clip " << " pick " << column << std::endl;

    const auto grid = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
    const Rows rows[2] = {Rows(s, column, ), Rows(t, column, )};
    int64_t good = 0, bad = 0;
    for (const Rows& r : rows) {
        for (int64_t i = 0; i < r.count(); ++i) {
            const double p = r.pickAt(i);
            // Strict at both ends: with limits 0 and 100, picks of exactly 0 and 100 are replaced.
            // A NaN pick fails the test too and is filled from the map.
            if (minimum < p && p < maximum) {
                r.setUse(i, 1);
                ++good;
                if (r.placed()) grid->add(g.ix(r.east(i)), g.iy(r.north(i)), static_cast<float>(p), 1.0f);
            } else {
                ++bad;
            }
        }
    }
    std::cout << who << "modPicks_Clip " << " num_w_ok " << good << " num_w_bad " << bad << std::endl;
    // Nothing to do without a bad pick, and too little to interpolate from with fewer than two
    // good ones.
    if (bad < 1 || good < 2) return false;
    const std::shared_ptr<Array_Float_2D> a = grid->compute(10, true);
    for (int k = 0; k < 2; ++k) {
        if ((k == 0 && !shots) || (k == 1 && !stations) || !rows[k].placed()) continue;
        const Rows& r = rows[k];
        // The Use marks set in the first loop decide here, so good picks keep their exact value.
        for (int64_t i = 0; i < r.count(); ++i)
            if (!r.used(i))
                r.table->putDouble(static_cast<uint64_t>(i), r.pick, g.nearest(*a, r.east(i), r.north(i)));
    }
    return true;
}

// Fills rows whose pick is missing or whose fold is too low from the trusted picks around them. A
// nonzero pick with low fold is overwritten as well, not just the empty ones.
bool interpolate(const char* who, Table& s, Table& t, double binSize, bool shots, bool stations,
                 const std::string& column, int32_t minimumFold)
{
    if (!(binSize > 0.0)) return stopped(who, "modPicks_Interpolate", "bin size not positive");
    // Both tables need the fold column, even when only one is to be written, because both supply
    // picks. Failing here leaves the Use columns as they were.
    if (!s.column_exists(kFold) || !t.column_exists(kFold)) {
        std::cout << who << "modPicks_Interpolate " << " invalid count name " << " count_name " << kFold
                  << std::endl;
        return false;
    }
    s.column_set_int32(kUse, 0);
    t.column_set_int32(kUse, 0);
    MapGrid g;
    if (!map_grid(s, t, binSize, g)) return stopped(who, "modPicks_Interpolate", "no live row");
    const auto grid = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
    const Rows rows[2] = {Rows(s, column, kFold), Rows(t, column, kFold)};
    int64_t added = 0;
    for (const Rows& r : rows) {
        for (int64_t i = 0; i < r.count(); ++i) {
            const double fold = r.weightAt(i);
            const double p = r.pickAt(i);
            // The fold must exceed the minimum: with minimumFold 5, a fold of 5 is rejected and 6
            // is accepted. The fold then serves as the weight of the pick in the grid.
            if (fold > minimumFold && std::fabs(p) > kNoPick) {
                r.setUse(i, 1);
                ++added;
                if (r.placed())
                    grid->add(g.ix(r.east(i)), g.iy(r.north(i)), static_cast<float>(p), static_cast<float>(fold));
            }
        }
    }
    std::cout << who << "modPicks_Interpolate " << " nx " << g.nx << " ny " << g.ny << " num_ok "
              << added << std::endl;
    if (added < 2) return false;
    const std::shared_ptr<Array_Float_2D> a = grid->compute(10, true);
    for (int k = 0; k < 2; ++k) {
        if ((k == 0 && !shots) || (k == 1 && !stations) || !rows[k].placed()) continue;
        const Rows& r = rows[k];
        for (int64_t i = 0; i < r.count(); ++i)
            if (!r.used(i))
                r.table->putDouble(static_cast<uint64_t>(i), r.pick, g.nearest(*a, r.east(i), r.north(i)));
    }
    return true;
}

// Removes picks that differ too much from a smoothed map of their surroundings, in up to four
// passes, then replaces all picks with a smoothed map of the survivors. Both tables are always
// treated; there are no switches as in the other two repairs.
bool outlier_and_smooth(const char* who, Table& s, Table& t, int32_t branch, double outlierRadius,
                        double smoothRadius, double maxDifference, const std::string& column, int32_t minimumFold)
{
    const std::string kWho = std::string(who) + "modPicks_OutlierAndSmooth ";
    if (!(outlierRadius > 0.0) || !(smoothRadius > 0.0) || !(maxDifference > 0.0))
        return stopped(who, "modPicks_OutlierAndSmooth", "radius or maximum difference not positive");
    std::string w = DT_Strings::instance().name(DT_Strings::kCount, branch);
    // The branch's own count column is used only if both tables have it, so shots and stations are
    // weighted by the same column. Otherwise both fall back to the stack fold.
    if (!s.column_exists(w) || !t.column_exists(w)) w = kFold;
    if (!s.column_exists(w) || !t.column_exists(w)) {
        std::cout << kWho << " invalid count name " << " count_name " << w << std::endl;
        return false;
    }
    // All rows start in use here, the reverse of the other repairs, and are struck out step by
    // step; nothing sets a row back to 1 later.
    s.column_set_int32(kUse, 1);
    t.column_set_int32(kUse, 1);
    Bounds e, n;
    if (!map_ranges(s, t, e, n)) return stopped(who, "modPicks_OutlierAndSmooth", "no live row");
    MapGrid g;
    g.minE = e.min;
    g.minN = n.min;
    // A quarter of the smaller radius: radii of 200 and 100 give bins of 25, thus 8 outlier bins
    // and 4 smoothing bins, unless the grid limit makes the bins larger.
    grid_dimensions(g, e.max - e.min, n.max - n.min, std::min(outlierRadius, smoothRadius) / 4.0);
    // The bins may have been doubled beyond the radii. Raising each radius to at least one bin
    // keeps the bin counts below from becoming 0: with bins of 200, a radius of 100 becomes 200
    // and counts as 1.
    smoothRadius = std::max(g.bin, smoothRadius);
    outlierRadius = std::max(g.bin, outlierRadius);
    const auto outlierBins = static_cast<int32_t>(std::min(outlierRadius / g.bin, 1.0e6));
    const auto smoothBins = static_cast<int32_t>(std::min(smoothRadius / g.bin, 1.0e6));
    std::cout << kWho << " nx " << g.nx << " ny " << g.ny << " minx " << g.minE << " miny " << g.minN << std::endl;
    std::cout << kWho << " bin_size " << g.bin << " outlierRadius " << outlierRadius << " smoothRadius "
              << smoothRadius << " num_outlier_bins " << outlierBins << " num_smooth_bins " << smoothBins
              << std::endl;

    const Rows rows[2] = {Rows(s, column, w), Rows(t, column, w)};
    int64_t nonZero = 0, zero = 0, good = 0;
    for (const Rows& r : rows) {
        for (int64_t i = 0; i < r.count(); ++i) {
            // Missing picks are struck out first, so they neither pull the map towards 0 nor count
            // as good.
            if (std::fabs(r.pickAt(i)) < kNoPick) {
                r.setUse(i, 0);
                ++zero;
                continue;
            }
            ++nonZero;
            if (r.weightAt(i) > minimumFold)
                ++good;
            else
                r.setUse(i, 0);
        }
    }
    std::cout << kWho << " num_non_zero " << nonZero << " num_zero " << zero << " num_w_ok " << good << std::endl;
    // Fewer than ten good picks end the repair, with the picks untouched but the Use marks already
    // changed.
    if (good < 10) return false;

    for (int32_t pass = 0;; ++pass) {
        // A fresh grid for each pass, so picks struck out in the pass before no longer influence
        // the map the rest are compared with.
        const auto grid = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
        int64_t added = 0, killed = 0;
        double sum = 0.0, maxDiff = 0.0;
        for (int k = 0; k < 2; ++k) {
            const Rows& r = rows[k];
            std::cout << kWho << " colW " << r.weight << " loop " << pass << " iter " << k << " count_name " << w
                      << std::endl;
            for (int64_t i = 0; i < r.count(); ++i) {
                const double weight = r.weightAt(i);
                if (weight > minimumFold && r.used(i) && r.placed()) {
                    const double p = r.pickAt(i);
                    grid->add(g.ix(r.east(i)), g.iy(r.north(i)), static_cast<float>(p),
                              static_cast<float>(weight / 100.0));
                    ++added;
                    sum += p;
                } else {
                    // Also takes rows of a table without coordinates out of use, which is what
                    // lets the comparison below read east and north without a placed check.
                    r.setUse(i, 0);
                }
            }
        }
        const std::shared_ptr<Array_Float_2D> a = grid->compute(10, true);
        a->smooth(outlierBins);
        for (const Rows& r : rows) {
            for (int64_t i = 0; i < r.count(); ++i) {
                if (!r.used(i)) continue;
                // Compared with the smoothed map, to which the pick itself has contributed, so a
                // lone outlier differs from it by less than from its neighbours.
                const double d = std::fabs(r.pickAt(i) - g.nearest(*a, r.east(i), r.north(i)));
                maxDiff = std::max(maxDiff, d);
                if (d > maxDifference) {
                    r.setUse(i, 0);
                    ++killed;
                }
            }
        }
        // The added 1 keeps the division valid when no pick was added; the average goes only to
        // the log.
        std::cout << kWho << " loop " << pass << " avg " << sum / static_cast<double>(added + 1) << " numok "
                  << added << " maxdiff " << maxDiff << " num_killed " << killed << std::endl;
        // Ends as soon as a pass strikes nothing out, or after pass 3, the fourth. Picks struck
        // out in that last pass are still left out of the final grid, which checks the Use marks
        // again.
        if (killed == 0 || pass >= 3) break;
    }

    std::cout << kWho << " nx " << g.nx << " ny " << g.ny << " smoothRadius " << smoothRadius << std::endl;
    // Built anew, because the grid of the last pass was smoothed with the outlier radius and may
    // still contain picks that pass struck out.
    const auto grid = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
    for (const Rows& r : rows)
        for (int64_t i = 0; i < r.count(); ++i)
            if (r.used(i) && r.placed())
                grid->add(g.ix(r.east(i)), g.iy(r.north(i)), static_cast<float>(r.pickAt(i)),
                          static_cast<float>(r.weightAt(i) / 100.0));
    const std::shared_ptr<Array_Float_2D> a = grid->compute(10, true);
    a->smooth(smoothBins);
    // Writing starts only after the grid has been computed from both tables. Each row of a placed
    // table gets a map value, including rows without a pick and those struck out.
    for (const Rows& r : rows) {
        if (!r.placed()) continue;
        for (int64_t i = 0; i < r.count(); ++i)
            r.table->putDouble(static_cast<uint64_t>(i), r.pick,
                               a->interpolate((r.east(i) - g.minE) / g.bin, (r.north(i) - g.minN) / g.bin));
    }
    return true;
}

}  // namespace StackPickRepair

}  // namespace Tarnwick
