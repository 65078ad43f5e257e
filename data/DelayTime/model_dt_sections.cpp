// Model_DT: the layered model seen as vertical velocity sections along a line
// and as vertical velocity profiles at map positions, and the collections of
// profiles written into the model folder.
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/model_dt_sections";
// Sections show refractors 1 to 5; deeper ones fall into refractor 5.
constexpr int32_t kSectionRefractors = 5;

std::string name(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }
// Index 0 is the ground surface, so loops over k = 0 .. n can treat it as one more layer top.
std::string topName(int32_t k) { return k == 0 ? std::string("Elevation") : name(DT_Strings::kElevation, k); }

// The per-column arrays hold an entry for every column (a flag array is
// never shorter than its minimum of 10, so fewer columns leave it longer).
bool holdsColumns(const Array_Float_1D& values, const Array_Bool_1D& flags, int32_t nc)
{
    // A negative nc becomes a huge unsigned number here and is refused as too long.
    return values.length >= static_cast<uint64_t>(nc) && flags.length >= static_cast<uint64_t>(nc);
}

// Position of sample i of n along 0 .. 1.
double fraction(int32_t i, int32_t n) { return n > 1 ? static_cast<double>(i) / (n - 1) : 0.0; }
}  // namespace

// Answers false for every request and leaves the output arguments untouched.
bool Model_DT::vertical_profile(const std::string&, double, double, double, double&,
                                const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

namespace {
// The layer tops and velocities of a section column, and the velocity of a
// sample at elevation z chosen from them.
struct SectionColumn {
    // Entry k of all four vectors belongs to refractor k, and entry 0 to the surface and the layer
    // under it; m is the last valid index, not the count.
    std::vector<std::shared_ptr<Interpolator2D>> tops;
    std::vector<std::shared_ptr<Interpolator2D>> velocities;
    std::vector<double> e;
    std::vector<double> v;
    int32_t m = 0;

    // Overwrites e and v for one map position, so it must run before value() is asked about that
    // column.
    void evaluate(double x, double y, double radius)
    {
        for (int32_t k = 0; k <= m; ++k) {
            e[static_cast<size_t>(k)] = tops[static_cast<size_t>(k)]->interpolate_idw(x, y, radius);
            v[static_cast<size_t>(k)] = velocities[static_cast<size_t>(k)]->interpolate_idw(x, y, radius);
        }
    }
    // With tops 100, 90, 70, 40 (m = 3), z = 80 lies between tops 1 and 2 and gets v[1], z = 95
    // keeps v[0] and z = 30 gets v[3]. Elevations above the ground also get v[0].
    float value(double z) const
    {
        double out = v[0];
        if (z <= e[static_cast<size_t>(m)]) out = v[static_cast<size_t>(m)];
        // The loop runs downwards without stopping, so where several intervals hold z the deepest
        // one decides. An interval whose lower top lies above its upper one matches nothing.
        for (int32_t k = 2; k <= m; ++k)
            if (e[static_cast<size_t>(k - 1)] >= z && z >= e[static_cast<size_t>(k)]) out = v[static_cast<size_t>(k - 1)];
        return static_cast<float>(out);
    }
};
}  // namespace

// Both sections take the refractors 1 .. m that both tables hold completely,
// stopping at the first one missing, as the refractor count does.
static bool sectionColumn(Model_DT& model, SectionColumn& column)
{
    if (!model.geom_hasColumn(name(DT_Strings::kVelocity, 0))) return false;
    column.tops.push_back(model.geom_interpolator("Elevation"));
    column.velocities.push_back(model.geom_interpolator(name(DT_Strings::kVelocity, 0)));
    for (int32_t n = 1; n <= kSectionRefractors; ++n) {
        // Top and velocity are tested together and pushed as a pair, which keeps both vectors
        // aligned by index.
        if (!model.geom_hasColumn(topName(n)) || !model.geom_hasColumn(name(DT_Strings::kVelocity, n))) break;
        column.tops.push_back(model.geom_interpolator(topName(n)));
        column.velocities.push_back(model.geom_interpolator(name(DT_Strings::kVelocity, n)));
        column.m = n;
    }
    // Sized once m is final, because evaluate() writes by index and does not grow them.
    column.e.assign(static_cast<size_t>(column.m + 1), 0.0);
    column.v.assign(static_cast<size_t>(column.m + 1), 0.0);
    return true;
}

// Rows count depth down from each column's own ground level. False means unusable arrays; a model
// without the first velocity column gives true with every flag false and the section unwritten.
bool Model_DT::vertical_cross_section_depth(double, double x0, double y0, double x1, double y1, double dz,
                                            const std::shared_ptr<Array_Float_2D>& section,
                                            const std::shared_ptr<Array_Float_1D>& columnValues,
                                            const std::shared_ptr<Array_Bool_1D>& columnFlags)
{
    if (!section || !columnValues || !columnFlags) return false;
    const int32_t nc = section->length1;
    const int32_t nr = section->length2;
    if (!holdsColumns(*columnValues, *columnFlags, nc)) return false;
    // Cleared before the model is looked at, so an early return leaves no column marked as filled.
    columnFlags->fill(false);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // The added 10 keeps the length, and with it the search radius, above zero when both ends
    // coincide.
    const double length = std::sqrt(dx * dx + dy * dy + 10.0);
    SectionColumn column;
    if (!sectionColumn(*this, column)) return true;
    for (int32_t i = 0; i < nc; ++i) {
        columnFlags->set(i, true);
        const double f = fraction(i, nc);
        // The radius is about one and a half column widths: a line of 300 in 100 columns gives
        // 4.5.
        column.evaluate(x0 + dx * f, y0 + dy * f, 1.5 * length / nc);
        // Row 0 lies on the interpolated surface; with dz = 2, row 10 is 20 below it.
        for (int32_t j = 0; j < nr; ++j) section->set(i, j, column.value(column.e[0] - j * dz));
    }
    return true;
}

// Here all columns share the same elevations, from top in row 0 to bottom in the last row, so the
// ground cuts through the section and belowSurface records where.
bool Model_DT::vertical_cross_section_elevation(double, double x0, double y0, double x1, double y1, double top,
                                                double bottom, const std::shared_ptr<Array_Float_2D>& section,
                                                const std::shared_ptr<Array_Bool_2D>& belowSurface,
                                                const std::shared_ptr<Array_Float_1D>& columnValues,
                                                const std::shared_ptr<Array_Bool_1D>& columnFlags,
                                                const std::shared_ptr<Array_Double_1D>& surface)
{
    if (!section || !belowSurface || !columnValues || !columnFlags) return false;
    const int32_t nc = section->length1;
    const int32_t nr = section->length2;
    if (!holdsColumns(*columnValues, *columnFlags, nc) || belowSurface->length1 != nc || belowSurface->length2 != nr)
        return false;
    columnFlags->fill(false);
    belowSurface->fill(false);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy + 10.0);
    SectionColumn column;
    if (!sectionColumn(*this, column)) return true;
    for (int32_t i = 0; i < nc; ++i) {
        columnFlags->set(i, true);
        const double f = fraction(i, nc);
        const double x = x0 + dx * f;
        const double y = y0 + dy * f;
        // The optional surface line is read with grid_value, while the mask and velocities below
        // use the interpolated e[0], so the two elevations can differ a little.
        if (surface) surface->set(i, grid_value("Elevation", x, y));
        column.evaluate(x, y, 1.5 * length / nc);
        for (int32_t j = 0; j < nr; ++j) {
            // From top 100 to bottom 0 in 5 rows, row 1 is at 75; a single row is at top.
            const double z = top - (top - bottom) * fraction(j, nr);
            // Needed because value() returns a velocity above the ground too; only this mask tells
            // such samples apart.
            belowSurface->set(i, j, column.e[0] >= z);
            section->set(i, j, column.value(z));
        }
    }
    return true;
}

int64_t Model_DT::memory_size() const
{
    if (!m_delayTimeGrid) return 0;
    int64_t bytes = 0;
    for (const auto& kv : m_delayTimeGrid->m_grids)
        if (kv.second) bytes += 4 * static_cast<int64_t>(kv.second->length1) * kv.second->length2;
    return bytes;
}

// ============================================================================
// Vertical profiles
// ============================================================================

RootPath Model_DT::profiles_path() { return path_sub("VerticalProfiles"); }

namespace {
// The refractor count when the shot table holds the surface, the
// weathering velocity and every refractor's top and velocity; 0 otherwise.
int32_t profileRefractors(Model_DT& model)
{
    const int32_t n = model.branch() ? model.branch()->refractor_count() : 0;
    auto shots = model.table_shot();
    if (n < 1 || !shots || !shots->column_exists("Elevation") || !shots->column_exists(name(DT_Strings::kVelocity, 0)))
        return 0;
    // One gap rejects the whole model, unlike sectionColumn, which keeps the refractors before the
    // gap.
    for (int32_t k = 1; k <= n; ++k)
        if (!shots->column_exists(topName(k)) || !shots->column_exists(name(DT_Strings::kVelocity, k))) return 0;
    return n;
}

// The layer grids a profile is read from, fetched once per collection.
struct ProfileGrids {
    std::vector<std::shared_ptr<Array_Float_2D>> tops;  // entry 0 the surface
    std::vector<std::shared_ptr<Array_Float_2D>> velocities;

    ProfileGrids(Model_DT& model, int32_t n)
    {
        for (int32_t k = 0; k <= n; ++k) {
            tops.push_back(model.grid_get(topName(k)));
            velocities.push_back(model.grid_get(name(DT_Strings::kVelocity, k)));
        }
    }
};

// The nearest node of (x, y), limited into the grid, as Model_Base::grid_value
// reads it.
float nodeValue(Model_DT& model, Array_Float_2D& grid, double x, double y)
{
    int32_t i = 0;
    int32_t j = 0;
    model.node_of(x, y, i, j);
    const ModelGrid& g = *model.grid();
    // Indices outside the grid read its edge: of 50 nodes, -1 reads node 0 and 50 reads node 49.
    return grid.get(std::min(std::max(i, 0), g.nodeCountX() - 1), std::min(std::max(j, 0), g.nodeCountY() - 1));
}

// The staircase of the layer tops and the layer velocities at (x, y).
void fillProfile(Model_DT& model, const ProfileGrids& grids, VerticalProfile_Location& location, int32_t n, double x,
                 double y, double surface)
{
    auto elevation = location.array_get("Elevation");
    auto velocity = location.array_get("Velocity");
    // Written through raw pointers up to index 2n + 1, so the location must have been made with 2n
    // + 2 samples, as both callers do.
    float* e = elevation->m_data;
    float* v = velocity->m_data;
    float above = static_cast<float>(surface);
    // Each layer takes two samples, its top and its base. With surface 100 and tops 80 and 50 the
    // elevations are 100, 79.99, 80, 49.99, 50, 0.
    for (int32_t k = 0; k < n; ++k) {
        const float top = nodeValue(model, *grids.tops[static_cast<size_t>(k + 1)], x, y);
        e[2 * k] = above;
        e[2 * k + 1] = top - 0.01f;
        above = top;
    }
    e[2 * n] = above;
    // The deepest layer has no base of its own, so it is drawn as thick as everything above it: 50
    // - (100 - 50) = 0.
    e[2 * n + 1] = above - (static_cast<float>(surface) - above);
    for (int32_t k = 0; k <= n; ++k) {
        const float vk = nodeValue(model, *grids.velocities[static_cast<size_t>(k)], x, y);
        v[2 * k] = vk;
        v[2 * k + 1] = vk;
    }
}
}  // namespace

// A model without complete refractors or without a grid has nothing to profile and counts as
// success, even before the spacing and name are checked.
bool Model_DT::verticalProfile_Create(const std::string& collectionName, double spacing)
{
    const int32_t n = profileRefractors(*this);
    if (n < 1 || !m_grid) return true;
    // Written as a negation so that NaN is refused as well.
    if (!(spacing > 0.0)) {
        VELMORA_REPORT("Model_DT::verticalProfile_Create location spacing " + std::to_string(spacing) +
                       " is not above 0");
        return false;
    }
    // The name becomes a folder below profiles_path(), so it is checked before the path is built.
    if (!path_name_valid(collectionName)) {
        VELMORA_REPORT("Model_DT::verticalProfile_Create bad collection name " + name_printable(collectionName));
        return false;
    }
    const RootPath folder = profiles_path().child(collectionName);
    VerticalProfile_Collection collection(collectionName, folder, 2 * n + 2, spacing);
    std::cout << "Model_DT::verticalProfile_Create " << folder.text() << std::endl;
    auto xb = std::make_shared<Bounds>();
    auto yb = std::make_shared<Bounds>();
    Table::geometry_bounds(m_shotTable, xb, yb);
    Table::geometry_bounds(m_stationTable, xb, yb);
    if (!xb->valid || !yb->valid) return true;
    const ProfileGrids grids(*this, n);
    // The cast cuts towards zero, so one extra step outwards is taken: at spacing 5, -12 becomes
    // -2 and then -3, which is -15 and covers it.
    const auto first = [&](double v) { return static_cast<int64_t>(v / spacing) - 1; };
    const auto last = [&](double v) { return static_cast<int64_t>(v / spacing) + 1; };
    const int64_t lattice = (last(xb->max) - first(xb->min) + 1) * (last(yb->max) - first(yb->min) + 1);
    // Only an upper estimate, since positions off the grid are dropped; counts of 2^26 or more are
    // not reserved ahead.
    if (lattice > 0 && lattice < (int64_t(1) << 26)) collection.m_locations.reserve(static_cast<size_t>(lattice));
    for (int64_t ix = first(xb->min); ix <= last(xb->max); ++ix)
        for (int64_t iy = first(yb->min); iy <= last(yb->max); ++iy) {
            // Positions are whole multiples of the spacing, not offsets from the bounds, so they
            // stay put when the survey extent changes.
            const double x = static_cast<double>(ix) * spacing;
            const double y = static_cast<double>(iy) * spacing;
            if (!m_grid->locate(x, y)) continue;
            const double surface = nodeValue(*this, *grids.tops[0], x, y);
            fillProfile(*this, grids, *collection.location_add(x, y, surface), n, x, y, surface);
        }
    // Without a model folder nothing is written and the result is still true.
    return !m_folderExists || saved(collection.save(), folder);
}

// Builds one profile in the same way as a collection does, but at any position and without saving
// it. Null means an incomplete model or a position that the grid does not locate.
std::shared_ptr<VerticalProfile_Location> Model_DT::verticalProfile_V2(double x, double y)
{
    const int32_t n = profileRefractors(*this);
    if (n < 1 || !m_grid) return nullptr;
    if (!m_grid->locate(x, y)) return nullptr;
    const ProfileGrids grids(*this, n);
    const double surface = nodeValue(*this, *grids.tops[0], x, y);
    auto location = std::make_shared<VerticalProfile_Location>(x, y, surface, 2 * n + 2);
    fillProfile(*this, grids, *location, n, x, y, surface);
    return location;
}

// Renews the layer grids from the tables before the profiles are read from them, and stops if the
// model cannot be saved.
bool Model_DT::verticalProfiles_compute()
{
    const int32_t n = m_branch ? m_branch->refractor_count() : 0;
    if (n >= 1) {
        for (int32_t k = 0; k <= n; ++k) {
            grid_CreateFromTables(topName(k), -9999.0f, 99999.0f, 0);
            grid_CreateFromTables(name(DT_Strings::kVelocity, k), 100.0f, 99999.0f, 0);
        }
        if (!save()) return false;
    }
    if (!m_grid) return true;
    // Profiles stand five node spacings apart: nodes 20 apart give profiles 100 apart.
    const double spacing = 5.0 * m_grid->nodeSpacingH();
    // The time-stamped copy is made only if "Current" succeeded; its name goes down to the minute,
    // so runs within one minute share it.
    return verticalProfile_Create("Current", spacing) &&
           verticalProfile_Create(local_time_text("%B_%d_%Y_%H_%M", std::time(nullptr)), spacing);
}

}  // namespace Tarnwick
