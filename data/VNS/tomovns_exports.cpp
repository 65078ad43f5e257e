// TomoVNS exports: SEG-Y volumes on the model grid or a Grid3D lattice, SEG-Y
// traces at shot and station rows, and the text listings.
#include "data/VNS/tomovns.h"

#include "data/Gather/gather.h"
#include "data/Refraction/model_exports.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

using ModelExports::Corner;
using ModelExports::GridEnsemble;

// Limits passed with each header-grid request. They lie far beyond any real elevation or depth,
// yet still fit in a float.
constexpr float kGridMin = -1e20f;
constexpr float kGridMax = 1e20f;
// Cubic metres in a cubic foot, applied whatever the merge's unit.
constexpr double kCubicFoot = 0.028316846592;

// A missing polygon, or one with fewer than three points, encloses no area and so excludes
// nothing. Otherwise a zero from isInside drops the position, and any other result keeps it.
bool outsidePolygon(const std::shared_ptr<Polygon>& polygon, double x, double y)
{
    return polygon && polygon->pointCount() >= 3 && polygon->isInside(x, y) == 0;
}

// Text lines handed to the SegyExporter of a lattice volume. The x100 note must stay in step with
// the factor 100.0 that the export loops apply to elevation and datum when they add a trace.
std::vector<std::string> volumeLines(const char* topLabel, double top, double spacing, int32_t n,
                                     const std::vector<Corner>& corners)
{
    std::vector<std::string> lines;
    lines.push_back(format_c("%s %f (ft/m)", topLabel, top));
    lines.push_back(format_c("Output sample spacing %f (ft/m)", spacing));
    lines.push_back(format_c("Output sample count %d", n));
    lines.emplace_back();
    lines.emplace_back("NOTE - Elevation and Datum are x100");
    lines.emplace_back();
    for (const auto& c : corners) lines.push_back(ModelExports::cornerLine(c));
    return lines;
}

// The corner file, or a report when it cannot be written.
bool cornersWritten(const RootPath& path, const std::vector<Corner>& corners)
{
    // The lattice exports call this before they construct their SegyExporter, so a corner file
    // that fails ends the export before the writer for that path exists.
    if (ModelExports::cornerFile(path, corners)) return true;
    VELMORA_REPORT("Could not save file " + path.text() + "_gridcsv");
    return false;
}

// A clamped read of a header grid; 0 without one.
float gridAt(const std::shared_ptr<Array_Float_2D>& g, int32_t i, int32_t j)
{
    // A null or empty grid reads as 0. That is how a missing datum grid reaches the trace headers
    // and a missing elevation grid reaches the listing, without a test in each loop.
    if (!g || g->length1 < 1 || g->length2 < 1) return 0.0f;
    // Indices off the grid take the nearest edge value: with length1 = 50, i = -1 reads row 0 and
    // i = 50 reads row 49.
    return g->get(std::min(std::max(i, 0), g->length1 - 1), std::min(std::max(j, 0), g->length2 - 1));
}

// Corner order is min/min, min/max, max/min, max/max, so the crossline changes first.
// modelGridCorners runs the other way, with the inline changing first.
std::vector<Corner> grid3dCorners(const Grid3D& g)
{
    const auto corner = [&g](int32_t il, int32_t xl) { return Corner{il, xl, g.cdpX(il, xl), g.cdpY(il, xl)}; };
    return {corner(g.minInline(), g.minCrossline()), corner(g.minInline(), g.maxCrossline()),
            corner(g.maxInline(), g.minCrossline()), corner(g.maxInline(), g.maxCrossline())};
}

}  // namespace

namespace {

// The value between nodes m - 1 and m at elevation e.
inline double bracket(const float* z, const float* v, int32_t m, double e)
{
    // Needs m >= 1. Linear between the two nodes: z = 100 and 80 with v = 2000 and 2400 give 2000
    // + 400 * 5 / 20 = 2100 at e = 95. Nodes at equal or rising elevation return v[m], which also
    // keeps the division away from zero.
    const double za = z[m - 1];
    const double zb = z[m];
    return za > zb ? v[m - 1] + (double(v[m]) - v[m - 1]) * (za - e) / (za - zb) : v[m];
}

// Samples k = 0 .. count - 1 at top - k step of a node column: the same
// values as column_at_elevation, found by walking down a strictly falling
// column once (the last bracket holding e is the one of the first node below
// it); other columns are sampled one by one.
void column_in_elevations(const float* z, const float* v, int32_t n, double top, double step, int32_t count,
                          float* out)
{
    // The single walk relies on both e and z falling. An empty column, a step that is not
    // positive, or two nodes at equal elevation clears the flag and sends the column through
    // column_at_elevation instead. A NaN beside another node does so too, because the comparison
    // is then false.
    bool falling = n >= 1 && step > 0.0;
    for (int32_t m = 1; m < n && falling; ++m) falling = z[m] < z[m - 1];
    if (!falling) {
        for (int32_t k = 0; k < count; ++k)
            out[k] = static_cast<float>(TomoVNS::column_at_elevation(z, v, n, top - k * step));
        return;
    }
    int32_t j = 0;  // the first node below e
    // Since e falls with k, j moves forward and is not reset, so the column is passed once for all
    // samples. With z = 100, 80, 60, top = 110 and step = 15, the elevations 110, 95, 80, 65, 50
    // stop at j = 0, 1, 2, 2, 3.
    for (int32_t k = 0; k < count; ++k) {
        const double e = top - k * step;
        while (j < n && z[j] >= e) ++j;
        double value;
        // j = 0 means e is above the first node and takes its value; j = n means no node is below
        // e and the last value holds. An e exactly on the last node still goes through bracket, so
        // that the rounding agrees with column_at_elevation.
        if (j == 0)
            value = v[0];
        else if (j < n)
            value = bracket(z, v, j, e);
        else
            value = n >= 2 && double(z[n - 1]) == e ? bracket(z, v, n - 1, e) : v[n - 1];
        out[k] = static_cast<float>(value);
    }
}

}  // namespace

double TomoVNS::column_at_elevation(const float* z, const float* v, int32_t n, double e)
{
    // An empty column reads as 0.
    if (n < 1) return 0.0;
    // The starting value serves elevations outside the nodes: the last value when e is at or below
    // the last node, else the first. An e inside the column is overwritten by the loop.
    double s = z[n - 1] >= e ? v[n - 1] : v[0];
    // The loop does not stop at the first match, so the deepest bracket holding e wins. With z =
    // 100, 80, 60 and e = 80 both pairs match and the second one decides. column_in_elevations
    // depends on this rule for its shortcut.
    for (int32_t m = 1; m < n; ++m)
        if (z[m - 1] >= e && e >= z[m]) s = bracket(z, v, m, e);
    return s;
}

// ============================================================================
// Grid3D lattice
// ============================================================================

namespace {

// What the two lattice exports share before their loops: the checks, the
// sampling and the header grids on the lattice.
struct VolumeExport {
    // Both values are placeholders until volumeExport_prep sets them from the caller's range.
    double spacing = 1.0;
    int32_t count = 10;
    bool water = false;  // velocity of a marine layout: the water column gets the water velocity
    // Required: the preparation fails without it.
    std::shared_ptr<Array_Float_2D> elevation;
    // Null unless water is set. gridAt would then read a depth of 0, but waterFill returns before
    // it looks.
    std::shared_ptr<Array_Float_2D> waterDepth;
    // Optional. When null, the dictionary and the ensembles are told that there is no datum, and
    // the value passed with each trace is 0.
    std::shared_ptr<Array_Float_2D> datum;

    // Samples above the sea floor of node (a, b) take the water velocity.
    void waterFill(std::vector<float>& samples, int32_t a, int32_t b, double top, float vw) const
    {
        if (!water) return;
        // Depth is positive downward from elevation 0, hence the sign change. A depth of 50 puts
        // the floor at -50; with top = 0 and spacing = 20 the samples at 0, -20 and -40 become
        // water and the one at -60 is kept. A sample exactly on the floor is kept too.
        const double floor = -gridAt(waterDepth, a, b);
        for (int32_t k = 0; k < count; ++k)
            if (top - k * spacing > floor) samples[size_t(k)] = vw;
    }
};

// False, after one report, when the volume or a header grid is missing.
bool volumeExport_prep(TomoVNS& tomo, const std::shared_ptr<Grid3D>& grid3d, const std::string& name,
                       const std::string& who, double top, double bottom, double spacing, VolumeExport& out)
{
    const bool isVelocity = name == Hdr::Velocity;
    std::cout << who << "volName " << name << std::endl;
    std::cout << who << "is_vel " << (isVelocity ? 1 : 0) << std::endl;
    std::cout << who << "MarineLayout " << (tomo.m_marineNodeLayout ? 1 : 0) << std::endl;
    // Velocity passes without an existence test. Any other name must already be in the model, so a
    // mistyped name ends in a report before grids are formed or a file is opened.
    if (!isVelocity && !tomo.threeD_exists(name)) {
        VELMORA_REPORT(who + "no array " + name);
        return false;
    }
    // The adjusted spacing has to come first, because the sample count is worked out from it.
    // Callers must go on with out.spacing, not with their own argument, or the count and the
    // sample positions would disagree.
    out.spacing = ModelExports::spacing(spacing);
    out.count = ModelExports::sampleCount(top, bottom, out.spacing, false);
    out.water = isVelocity && tomo.m_marineNodeLayout;
    out.elevation = tomo.grid_CreateOnGrid3D(grid3d, Hdr::Elevation, kGridMin, kGridMax);
    if (!out.elevation) {
        VELMORA_REPORT(who + "cannot form the grid Elevation");
        return false;
    }
    // The depth grid is requested just for the case that uses it, so a model without WaterDepth
    // can still export land volumes and arrays other than velocity.
    out.waterDepth = out.water ? tomo.grid_CreateOnGrid3D(grid3d, Hdr::WaterDepth, kGridMin, kGridMax) : nullptr;
    if (out.water && !out.waterDepth) {
        VELMORA_REPORT(who + "cannot form the grid WaterDepth");
        return false;
    }
    // A datum grid that cannot be formed is not an error; the null pointer is the signal to leave
    // the datum out.
    out.datum = tomo.grid_CreateOnGrid3D(grid3d, Hdr::Datum_Intermediate, kGridMin, kGridMax);
    return true;
}

}  // namespace

// Samples the whole volume onto the lattice in one call and then writes it inline by inline.
// exportSegy_Grid3D_Valid instead reads node columns position by position and drops positions the
// model does not cover.
void TomoVNS::exportSegy_Grid3D(const std::shared_ptr<Grid3D>& grid3d, const std::string& name,
                                const RootPath& path, double top, double bottom, double spacing,
                                const std::shared_ptr<Polygon>& polygon)
{
    // These cases return without a report; the corner helper and the loops below need at least one
    // inline and one crossline.
    if (!grid3d || grid3d->inlineCount() < 1 || grid3d->crosslineCount() < 1 || !m_grid) return;
    const std::string who = "TomoVNS::exportSegy_Grid3D ";
    VolumeExport x;
    if (!volumeExport_prep(*this, grid3d, name, who, top, bottom, spacing, x)) return;
    const double s = x.spacing;
    const int32_t n = x.count;
    const auto& elevation = x.elevation;
    const auto& datum = x.datum;
    const auto volume = threeD_FullArray_Grid3D(name, grid3d, top, s, n);
    const Grid3D& g = *grid3d;
    // The loops index m_data directly and copy n samples from each column, with no bounds test of
    // their own. This check on all three lengths is what keeps those reads inside the array.
    if (volume->length1 < g.inlineCount() || volume->length2 < g.crosslineCount() || volume->length3 < n) return;
    const auto dictionary = ModelExports::gridDictionary(Hdr::Easting, Hdr::Northing, datum != nullptr);
    const auto corners = grid3dCorners(g);
    if (!cornersWritten(path, corners)) return;
    // The sample count and spacing given here must match those of every GridEnsemble appended
    // later; both take the same n and s.
    SegyExporter writer(dictionary, path, n, static_cast<float>(s), volumeLines("Datum", top, s, n, corners));
    const float vw = static_cast<float>(waterVelocity());
    std::vector<float> samples(static_cast<size_t>(n));
    for (int32_t il = g.minInline(); il <= g.maxInline(); ++il) {
        // Lattice arrays count from 0 while inline numbers start at minInline: with inlines 100 to
        // 150, il = 120 is row 20.
        const int32_t a = il - g.minInline();
        GridEnsemble e(s, n, top, Hdr::Easting, Hdr::Northing, datum != nullptr);
        for (int32_t xl = g.minCrossline(); xl <= g.maxCrossline(); ++xl) {
            const int32_t b = xl - g.minCrossline();
            const double X = g.cdpX(il, xl);
            const double Y = g.cdpY(il, xl);
            // A position outside the polygon gives no trace at all, so inlines may differ in trace
            // count.
            if (outsidePolygon(polygon, X, Y)) continue;
            const float* v = volume->m_data[a][b];
            // Copied because waterFill overwrites samples in place; the volume itself stays as it
            // was computed.
            std::copy(v, v + n, samples.begin());
            x.waterFill(samples, a, b, top, vw);
            // Elevation and datum go into the headers times 100, so 123.45 is passed as 12345, as
            // the text lines announce.
            e.add(il, xl, X, Y, 100.0 * gridAt(elevation, a, b), samples.data(), n,
                  100.0 * gridAt(datum, a, b));
        }
        // An inline that lies wholly outside the polygon is left out of the file instead of being
        // written as an empty ensemble.
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
        if (il % 20 == 0) std::cout << who << il << std::endl;
    }
}

// Interpolates each trace from the model's own node columns, so that lattice positions the model
// grid cannot locate are absent from the file. The checks, headers and water fill are shared with
// exportSegy_Grid3D.
void TomoVNS::exportSegy_Grid3D_Valid(const std::shared_ptr<Grid3D>& grid3d, const std::string& name,
                                      const RootPath& path, double top, double bottom, double spacing,
                                      const std::shared_ptr<Polygon>& polygon)
{
    const std::string who = "TomoVNS::exportSegy_Grid3D_Valid ";
    std::cout << who << std::endl;
    if (!grid3d || grid3d->inlineCount() < 1 || grid3d->crosslineCount() < 1 || !m_grid) return;
    VolumeExport x;
    if (!volumeExport_prep(*this, grid3d, name, who, top, bottom, spacing, x)) return;
    const double s = x.spacing;
    const int32_t n = x.count;
    const auto& elevation = x.elevation;
    const auto& datum = x.datum;
    const auto array = threeD_Get(name);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const Grid3D& g = *grid3d;
    const auto dictionary = ModelExports::gridDictionary(Hdr::Easting, Hdr::Northing, datum != nullptr);
    const auto corners = grid3dCorners(g);
    if (!cornersWritten(path, corners)) return;
    SegyExporter writer(dictionary, path, n, static_cast<float>(s), volumeLines("Datum", top, s, n, corners));
    const float vw = static_cast<float>(waterVelocity());
    // At least one node, so the column buffers are not empty and their data pointers can be handed
    // on.
    const int32_t nz = std::max(1, m_nodeCountZ);
    // The buffers are declared outside the loops and refilled for each position; z and v must come
    // from the same position before they are used together.
    std::vector<float> z(static_cast<size_t>(nz));
    std::vector<float> v(static_cast<size_t>(nz));
    std::vector<float> samples(static_cast<size_t>(n));
    int64_t counter = 0;
    for (int32_t il = g.minInline(); il <= g.maxInline(); ++il) {
        const int32_t a = il - g.minInline();
        GridEnsemble e(s, n, top, Hdr::Easting, Hdr::Northing, datum != nullptr);
        for (int32_t xl = g.minCrossline(); xl <= g.maxCrossline(); ++xl) {
            const int32_t b = xl - g.minCrossline();
            const double X = g.cdpX(il, xl);
            const double Y = g.cdpY(il, xl);
            if (outsidePolygon(polygon, X, Y)) continue;
            // Must come before the column reads: column_get is given no position and works from
            // the one that locate has just found. Moving it would pair a trace with the columns of
            // another position.
            if (!m_grid->locate(X, Y)) continue;
            // A corner without its column (coverage changed after the arrays
            // were made) gives no trace.
            if (!column_get(nodeZ, z.data(), true) || !column_get(array, v.data(), true)) continue;
            column_in_elevations(z.data(), v.data(), nz, top, s, n, samples.data());
            // Runs after the interpolation, since it replaces samples that were filled from the
            // nodes.
            x.waterFill(samples, a, b, top, vw);
            e.add(il, xl, X, Y, 100.0 * gridAt(elevation, a, b), samples.data(), n,
                  100.0 * gridAt(datum, a, b));
            // Counts the traces added over all inlines so far, not those of the current inline.
            ++counter;
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
        if (il % 20 == 0) std::cout << who << " i " << il << " counter " << counter << std::endl;
    }
}

// ============================================================================
// Model grid lattice
// ============================================================================

namespace {

// Inline numbers follow i and crossline numbers follow j, both offset by the numbers at the
// origin. Needs at least one node each way, which the callers check first.
std::vector<Corner> modelGridCorners(const ModelGrid& g)
{
    const int32_t nx = g.nodeCountX();
    const int32_t ny = g.nodeCountY();
    const auto corner = [&g](int32_t i, int32_t j) {
        return Corner{g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, g.nodeX(i, j), g.nodeY(i, j)};
    };
    return {corner(0, 0), corner(nx - 1, 0), corner(0, ny - 1), corner(nx - 1, ny - 1)};
}

}  // namespace

// Writes the volume at the model's own nodes, one ensemble per i, from an array computed in one
// call. Coordinates and line numbers come from the lattice argument, samples and header grids from
// the model.
void TomoVNS::exportSegy_ModelGrid(const std::shared_ptr<ModelGrid>& lattice, const std::string& name,
                                   const RootPath& path, double top, double bottom, double spacing,
                                   const std::shared_ptr<Polygon>& polygon)
{
    if (!lattice || lattice->nodeCountX() < 1 || lattice->nodeCountY() < 1 || !m_grid) return;
    const std::string who = "TomoVNS::exportSegy_ModelGrid ";
    // Samples and header grids are indexed by the model's nodes, so both node counts must agree.
    // Just the counts are compared, not the origin or the spacing.
    if (lattice->nodeCountX() != m_grid->nodeCountX() || lattice->nodeCountY() != m_grid->nodeCountY()) {
        VELMORA_REPORT(who + "the lattice is not the model's grid");
        return;
    }
    if (name != Hdr::Velocity && !threeD_exists(name)) {
        VELMORA_REPORT(who + "no array " + name);
        return;
    }
    const double s = ModelExports::spacing(spacing);
    const int32_t n = ModelExports::sampleCount(top, bottom, s, false);
    const auto elevation = grid_CreateFromTables_array(Hdr::Elevation, kGridMin, kGridMax);
    if (!elevation) {
        VELMORA_REPORT(who + "cannot form the grid Elevation");
        return;
    }
    const auto datum = grid_CreateFromTables_array(Hdr::Datum_Intermediate, kGridMin, kGridMax);
    std::cout << who << "datum_ok " << (datum ? 1 : 0) << std::endl;
    const auto volume = threeD_FullArray(name, top, s, n);
    const ModelGrid& g = *lattice;
    const int32_t nx = g.nodeCountX();
    const int32_t ny = g.nodeCountY();
    // Guards the direct m_data reads below, where each trace takes n samples straight from the
    // array.
    if (volume->length1 < nx || volume->length2 < ny || volume->length3 < n) return;
    const auto dictionary = ModelExports::gridDictionary("CdpX", "CdpY", datum != nullptr);
    const auto corners = modelGridCorners(g);
    if (!cornersWritten(path, corners)) return;
    SegyExporter writer(dictionary, path, n, static_cast<float>(s),
                        volumeLines("Surface elevation", top, s, n, corners));
    for (int32_t i = 0; i < nx; ++i) {
        GridEnsemble e(s, n, top, "CdpX", "CdpY", datum != nullptr);
        for (int32_t j = 0; j < ny; ++j) {
            const double X = g.nodeX(i, j);
            const double Y = g.nodeY(i, j);
            if (outsidePolygon(polygon, X, Y)) continue;
            // The column is passed on without a copy, since this method changes no samples.
            e.add(g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, X, Y, 100.0 * gridAt(elevation, i, j),
                  volume->m_data[i][j], n, 100.0 * gridAt(datum, i, j));
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
        if (i % 20 == 0) std::cout << who << i << std::endl;
    }
}

// Takes the stored node columns of the model instead of a full volume, and leaves out nodes that
// have no column. Unlike the Grid3D exports, it finds the water from the top node of the column
// and not from a depth grid.
void TomoVNS::exportSegy_ModelGrid_Valid(const std::shared_ptr<ModelGrid>& lattice, const std::string& name,
                                         const RootPath& path, double top, double bottom, double spacing,
                                         const std::shared_ptr<Polygon>& polygon)
{
    if (!lattice || lattice->nodeCountX() < 1 || lattice->nodeCountY() < 1 || !m_grid) return;
    const std::string who = "TomoVNS::exportSegy_ModelGrid_Valid ";
    if (lattice->nodeCountX() != m_grid->nodeCountX() || lattice->nodeCountY() != m_grid->nodeCountY()) {
        VELMORA_REPORT(who + "the lattice is not the model's grid");
        return;
    }
    const bool isVelocity = name == Hdr::Velocity;
    if (!isVelocity && !threeD_exists(name)) {
        VELMORA_REPORT(who + "no array " + name);
        return;
    }
    const double s = ModelExports::spacing(spacing);
    const int32_t n = ModelExports::sampleCount(top, bottom, s, false);
    const auto elevation = grid_CreateFromTables_array(Hdr::Elevation, kGridMin, kGridMax);
    if (!elevation) {
        VELMORA_REPORT(who + "cannot form the grid Elevation");
        return;
    }
    const auto datum = grid_CreateFromTables_array(Hdr::Datum_Intermediate, kGridMin, kGridMax);
    const ModelGrid& g = *lattice;
    const int32_t nx = g.nodeCountX();
    const int32_t ny = g.nodeCountY();
    const int32_t i0 = g.inlineAtOrigin();
    const int32_t c0 = g.crosslineAtOrigin();
    std::cout << who << "datum_ok " << (datum ? 1 : 0) << std::endl;
    std::cout << "exportSegy_ModelGrid_Valid " << " num " << n << std::endl;
    std::cout << "exportSegy_ModelGrid_Valid " << " minI " << i0 << " minC " << c0 << " numI " << nx << " numC "
              << ny << " maxI " << (i0 + nx - 1) << " maxC " << (c0 + ny - 1) << std::endl;
    const auto array = threeD_Get(name);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto dictionary = ModelExports::gridDictionary("CdpX", "CdpY", datum != nullptr);
    const auto corners = modelGridCorners(g);
    if (!cornersWritten(path, corners)) return;
    SegyExporter writer(dictionary, path, n, static_cast<float>(s),
                        volumeLines("Surface elevation", top, s, n, corners));
    const double vw = waterVelocity();
    // Water has to be written in the unit of the exported array. Slowness is 1000 / velocity, so a
    // water velocity of 1500 gives about 0.667; an array that is neither velocity nor slowness
    // gets 0.
    const float waterValue = isVelocity ? static_cast<float>(vw)
                             : name == Hdr::Slowness ? static_cast<float>(1000.0 / vw)
                                                     : 0.0f;
    // The columns are read through raw pointers, so the node count is held to the shortest of the
    // model's count and the two array depths.
    const int32_t nz = std::min({std::max(1, m_nodeCountZ), array->length3(), nodeZ->length3()});
    std::vector<float> samples(static_cast<size_t>(n));
    for (int32_t i = 0; i < nx; ++i) {
        GridEnsemble e(s, n, top, "CdpX", "CdpY", datum != nullptr);
        for (int32_t j = 0; j < ny; ++j) {
            const double X = g.nodeX(i, j);
            const double Y = g.nodeY(i, j);
            if (outsidePolygon(polygon, X, Y)) continue;
            // A null pointer marks a node without a stored column. Both the values and the node
            // elevations are needed, so a node lacking either gives no trace.
            const float* v = array->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!v || !z) continue;
            column_in_elevations(z, v, nz, top, s, n, samples.data());
            // Samples run downward, so the loop can end at the first one not above the top node.
            // With top = 0, s = 10 and z[0] = -25, samples 0, 1 and 2 become water and sample 3 at
            // -30 keeps its interpolated value.
            if (m_marineNodeLayout)
                for (int32_t k = 0; k < n && top - k * s > z[0]; ++k) samples[size_t(k)] = waterValue;
            e.add(i0 + i, c0 + j, X, Y, 100.0 * gridAt(elevation, i, j), samples.data(), n,
                  100.0 * gridAt(datum, i, j));
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
        if (i % 20 == 0) std::cout << "TomoVNS::exportSegy_ModelGrid " << i << std::endl;
    }
}

// ============================================================================
// Shot and station rows
// ============================================================================

void TomoVNS::exportSegy_Locations(const std::string& tableName, const std::shared_ptr<const Table>& table,
                                   const std::string& name, const RootPath& path, double top, double bottom,
                                   double spacing)
{
    if (!table || !m_grid) return;
    const bool isVelocity = name == Hdr::Velocity;
    if (!isVelocity && !threeD_exists(name)) {
        VELMORA_REPORT("TomoVNS::exportSegy_Locations no array " + name);
        return;
    }
    const double s = ModelExports::spacing(spacing);
    const int32_t n = ModelExports::sampleCount(top, bottom, s, false);
    // Velocity is not read as an array of its own here; it is derived from slowness in the
    // sampling function, so the pointer stays null and is not used in that case.
    const auto array = isVelocity ? nullptr : threeD_Get(name);
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const double vw = waterVelocity();
    const int32_t nz = std::max(1, m_nodeCountZ);
    auto zColumn = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    // Room for two values at least, even when the model has a single node in depth.
    std::vector<float> sColumn(static_cast<size_t>(std::max<uint64_t>(zColumn->length, 2)));
    std::vector<float> aColumn(sColumn.size());
    std::fill(zColumn->m_data, zColumn->m_data + zColumn->length, 0.0f);
    // A row off the covered model has no columns to read: it keeps its trace
    // (rows and traces stay one to one) with zero samples.
    const int64_t zeroRows = ModelExports::locationsExport(
        tableName, table, name, path, top, s, n, [&](double x, double y, float* samples) {
            // The order matters: locate selects the position that the column reads use, and
            // resample_setup needs the node elevations already in zColumn. The first step that
            // fails skips the rest. The slowness column is required for other arrays too.
            const bool have = m_grid->locate(x, y) && column_get(nodeZ, zColumn->m_data, false) &&
                              column_get(slowness, sColumn.data(), false) &&
                              (isVelocity || column_get(array, aColumn.data(), false)) &&
                              resample_setup(zColumn, static_cast<float>(top), static_cast<float>(s), n);
            if (!have) return false;
            // resample_setup leaves its result in these members, and the next row overwrites it,
            // so they are fetched anew for each row.
            const int32_t* below = m_resampleIndexBelow->m_data;
            const int32_t* above = m_resampleIndexAbove->m_data;
            const float* wb = m_resampleWeightBelow->m_data;
            const float* wa = m_resampleWeightAbove->m_data;
            const float topNode = zColumn->m_data[0];
            for (int32_t k = 0; k < n; ++k) {
                if (isVelocity) {
                    // Slowness is blended first and inverted afterwards. Equal weights on 0.5 and
                    // 0.25 give 0.375, a velocity of about 2667, where averaging the velocities
                    // 2000 and 4000 would give 3000.
                    double S = wb[k] * sColumn[size_t(below[k])] + wa[k] * sColumn[size_t(above[k])];
                    // The water is put in as slowness so that the inversion on the next line turns
                    // it back into the water velocity.
                    if (m_marineNodeLayout && top - k * s > topNode) S = 1000.0 / vw;
                    // Zero slowness is written as velocity 0, which avoids a division by zero.
                    samples[k] = S != 0.0 ? static_cast<float>(1000.0 / S) : 0.0f;
                } else {
                    samples[k] = wb[k] * aColumn[size_t(below[k])] + wa[k] * aColumn[size_t(above[k])];
                }
            }
            return true;
        });
    // The count covers the rows for which the function above returned false.
    if (zeroRows > 0)
        std::cout << "TomoVNS::exportSegy_Locations rows off the model written with zero samples " << zeroRows
                  << std::endl;
}

// ============================================================================
// Text listings
// ============================================================================

void TomoVNS::exportAsciiSpace(const std::string& name, const RootPath& path, bool halfway)
{
    if (!m_grid) return;
    // An array the model lacks is not made (and stored) by a listing.
    if (name != Hdr::Velocity && !threeD_exists(name)) {
        VELMORA_REPORT("TomoVNS::exportAsciiSpace no array " + name);
        return;
    }
    const auto array = threeD_Get(name);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    // May be null; the elevation column of the listing then shows 0.
    const auto elevation = grid_get(Hdr::Elevation);
    // The lines go to a pending file that becomes final on commit. After a failed append the loops
    // end and commit is not called.
    PendingFile f(path);
    if (!f.ok()) {
        VELMORA_REPORT("Could not save file " + path.text());
        return;
    }
    const ModelGrid& g = *m_grid;
    // Horizontal area of a square cell around a node, used for the volumes of the halfway listing.
    const double area = g.nodeSpacingH() * g.nodeSpacingH();
    const int32_t nz = std::min({std::max(1, m_nodeCountZ), array->length3(), nodeZ->length3()});
    // Halfway rows lie between two nodes, so there is one fewer than there are nodes. This also
    // keeps k + 1 within the column; a single node gives no rows.
    const int32_t rows = halfway ? nz - 1 : nz;
    bool ok = true;
    for (int32_t i = 0; i < g.nodeCountX() && ok; ++i)
        for (int32_t j = 0; j < g.nodeCountY() && ok; ++j) {
            const float* v = array->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!v || !z) continue;
            const double X = g.nodeX(i, j);
            const double Y = g.nodeY(i, j);
            const double e = gridAt(elevation, i, j);
            for (int32_t k = 0; k < rows && ok; ++k) {
                // Midpoint of the interval: nodes at 100 and 80 are listed at 90, with the mean of
                // their two values.
                const double zk = halfway ? (double(z[k]) + z[k + 1]) * 0.5 : z[k];
                const double vk = halfway ? (double(v[k]) + v[k + 1]) * 0.5 : v[k];
                // Cell volume, converted from cubic feet: a thickness of 20 and a spacing of 50
                // give 20 * 2500 * 0.0283168, about 1415.8. Rows at the nodes have no thickness
                // and carry -9999.
                const double last = halfway ? (double(z[k]) - z[k + 1]) * kCubicFoot * area : -9999.0;
                ok = f.append(format_c("%10.3f  %10.3f  %10.3f  %10.3f  %10.3f  %10.3f\n", X, Y, e, zk, vk, last));
            }
        }
    // The short circuit matters: commit runs just when every line was appended. Either failure
    // ends in the same report.
    if (!ok || !f.commit()) VELMORA_REPORT("Could not save file " + path.text());
}

namespace {

// One input line of seven numbers. v[0] and v[1] are the position and v[4] is the elevation at
// which the model is read. On output the first six are written back and the seventh is replaced by
// the model value.
struct TemplateLine {
    std::string text;
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The distinct positions (key trunc(p / 4 + 0.5)), sorted.
std::vector<double> templatePositions(const std::vector<TemplateLine>& lines, int axis)
{
    std::set<int64_t> keys;
    std::vector<double> out;
    for (const auto& l : lines) {
        const double p = l.v[axis];
        // Positive positions are grouped in bins 4 wide: 100 and 101.9 both give key 25, while 102
        // gives 26. The first position met in a bin stands for it, so small differences in the
        // input do not add lattice columns.
        if (keys.insert(static_cast<int64_t>(std::trunc(p * 0.25 + 0.5))).second) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Column value at elevation Z: the end values beyond the nodes, else every
// node weighted by (20 / (|Z - z| + 20))^3.
double templateValue(const float* z, const float* a, int32_t n, double Z)
{
    // Expects at least one node, with the highest first. Outside the nodes the end value is
    // returned unweighted.
    if (Z >= z[0]) return a[0];
    if (Z <= z[n - 1]) return a[n - 1];
    double sum = 0.0;
    // A tiny start value keeps the divisor above zero and has no visible effect on the result.
    double weights = 1e-20;
    for (int32_t m = 0; m < n; ++m) {
        // The weight is 1 at the node itself, 1/8 at a distance of 20 and 1/64 at 60. Since every
        // node takes part, the value at a node's own elevation is generally a smoothed one and not
        // exactly that node's value.
        const double w = std::pow(20.0 / (std::fabs(Z - z[m]) + 20.0), 3.0);
        sum += a[m] * w;
        weights += w;
    }
    return sum / weights;
}

}  // namespace

void TomoVNS::exportAsciiTemplate(const std::string& name, const RootPath& exportFolder, const std::string& root,
                                  const RootPath& templatePath)
{
    const std::string who = "TomoVNS::exportAsciiTemplate ";
    auto& fs = VelmoraFileSystem::instance();
    std::vector<std::string> input;
    fs.text_read(templatePath, input, false);
    std::vector<TemplateLine> lines;
    std::vector<std::string> tokens;
    for (const auto& text : input) {
        string_split_spaces(text, tokens);
        // Lines with another number of fields, such as headings or blanks, are passed over without
        // a message. Seven fields that are not all numbers are logged below.
        if (tokens.size() != 7) continue;
        TemplateLine l;
        l.text = text;
        bool numbers = true;
        for (size_t t = 0; t < 7 && numbers; ++t) {
            const char* end = nullptr;
            l.v[t] = strtod_c(tokens[t].c_str(), &end);
            // The whole field must be consumed, so 12abc is refused, and infinities and NaN are
            // refused too. The loop stops at the first bad field.
            numbers = end && *end == '\0' && end != tokens[t].c_str() && std::isfinite(l.v[t]);
        }
        if (!numbers) {
            std::cout << who << " skipped a line that is not seven numbers: " << text << std::endl;
            continue;
        }
        lines.push_back(l);
    }
    std::cout << who << " total lines in input file =  " << input.size() << std::endl;
    std::cout << who << " total lines with 7 values =  " << lines.size() << std::endl;
    // Tested after the template is read, so the line counts are printed even without a model grid.
    if (!m_grid) return;
    if (name != Hdr::Velocity && !threeD_exists(name)) {
        VELMORA_REPORT(who + "no array " + name);
        return;
    }
    const auto xs = templatePositions(lines, 0);
    const auto ys = templatePositions(lines, 1);
    // Two X positions are needed because the spacing below is divided by nX - 1.
    if (lines.empty() || xs.size() < 2 || ys.empty()) {
        std::cout << who << " the template needs lines at two X positions at least; nothing written" << std::endl;
        return;
    }
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto array = threeD_Get(name);
    const int32_t nz = std::min({std::max(1, m_nodeCountZ), array->length3(), nodeZ->length3()});
    std::vector<float> zColumn(static_cast<size_t>(std::max(2, m_nodeCountZ)));
    std::vector<float> aColumn(zColumn.size());

    const auto nX = static_cast<int32_t>(xs.size());
    const auto nY = static_cast<int32_t>(ys.size());
    double d = 0.0;
    // The mean gap between neighbours, equal to (last - first) / (nX - 1): 0, 50, 100, 150 give
    // 50. The positions are distinct and sorted, so d is above zero and nodeOf can divide by it.
    for (size_t k = 1; k < xs.size(); ++k) d += xs[k] - xs[k - 1];
    d /= (nX - 1);
    const double x0 = xs.front();
    const double y0 = ys.front();
    std::cout << who << " computed node spacing = " << d << std::endl;
    std::cout << who << " Minimum X coordinate = " << x0 << std::endl;
    std::cout << who << " Minimum Y coordinate = " << y0 << std::endl;
    std::cout << who << " Node count, X direction = " << nX << std::endl;
    std::cout << who << " Node count, Y direction = " << nY << std::endl;
    std::cout << who << " nodes per plane = " << int64_t(nX) * nY << std::endl;
    // Nearest lattice node. The X spacing serves both axes, so the template is taken to have
    // square cells. With x0 = 1000 and d = 50, x = 1098 gives 1.96 + 0.5, cut to node 2.
    const auto nodeOf = [&](const TemplateLine& l, int32_t& ix, int32_t& iy) {
        ix = static_cast<int32_t>(std::trunc((l.v[0] - x0) / d + 0.5));
        iy = static_cast<int32_t>(std::trunc((l.v[1] - y0) / d + 0.5));
    };

    const std::string combinedPath = exportFolder.child(root + ".dat").text();
    PendingFile combined(exportFolder.child(root + ".dat"));
    if (!combined.ok()) {
        VELMORA_REPORT("Could not save file " + combinedPath);
        return;
    }
    bool combinedOk = true;
    const RootPath layersPath = exportFolder.child("Layers");
    // A folder that cannot be made shows as the report of each layer file
    // that cannot be opened in it.
    if (!fs.dir_exists(layersPath)) static_cast<void>(fs.dir_create(layersPath));
    // The node of the first line marks the planes: each time it comes round again, a new plane
    // begins. The template must therefore list its planes one after another, each starting at the
    // same position.
    int32_t ix0 = 0;
    int32_t iy0 = 0;
    nodeOf(lines.front(), ix0, iy0);
    const double originX = lines.front().v[0];
    const double originY = lines.front().v[1];

    // One interpolator serves all planes, so it has to be cleared between them or values from one
    // depth would leak into the next.
    Interpolator_EmptyGrid interp(nX, nY, true);
    std::vector<const TemplateLine*> plane;
    int32_t p = 0;
    int64_t c = 0;
    for (size_t t = 0; t < lines.size(); ++t) {
        const TemplateLine& l = lines[t];
        const bool last = t + 1 == lines.size();
        int32_t ix = 0;
        int32_t iy = 0;
        nodeOf(l, ix, iy);
        // The first line matches itself. Its plane is still empty, so nothing is written, but p
        // goes from 0 to 1, and the first layer file is therefore layer-101.dat.
        if ((ix == ix0 && iy == iy0) || last) {
            // A plane with fewer than two lines is not written, though p still advances past it.
            if (plane.size() >= 2) {
                if (last && plane.size() < size_t(nX) * size_t(nY)) plane.push_back(&l);
                std::cout << "\n\n";
                std::cout << "        Exporting plane_number " << p << std::endl;
                std::cout << "        First line of this plane: " << plane.front()->text << std::endl;
                std::cout << "        Number of VNS interpolation points " << c << std::endl;
                std::cout << "        Number of input strings on this plane " << plane.size() << std::endl;
                std::cout << "        X origin " << originX << std::endl;
                std::cout << "        Y origin " << originY << std::endl;
                const auto filled = interp.compute(12, false);
                const RootPath layerPath = layersPath.child(format_c("layer-%d.dat", 100 + p));
                // The combined file still gets the plane; a layer file that cannot be
                // written is said once.
                PendingFile layer(layerPath);
                bool layerOk = layer.ok();
                // The lines are written in template order and with their own first six values;
                // just the last column comes from the model.
                for (const TemplateLine* q : plane) {
                    int32_t qi = 0;
                    int32_t qj = 0;
                    nodeOf(*q, qi, qj);
                    // Read from the filled lattice, not from the model column, so a line off the
                    // model can still get a value. A node index outside the lattice takes the edge
                    // value.
                    const float value = gridAt(filled, qi, qj);
                    const std::string out = format_c("%14.2f%14.2f%13.2f%13.2f%13.2f%13.2f%13.4f\n", q->v[0],
                                                     q->v[1], q->v[2], q->v[3], q->v[4], q->v[5], double(value));
                    // The two flags are separate: a failed layer file does not stop the combined
                    // one, and the reverse.
                    if (layerOk) layerOk = layer.append(out);
                    if (combinedOk) combinedOk = combined.append(out);
                }
                if (!layerOk || !layer.commit()) VELMORA_REPORT("Could not save file " + layerPath.text());
            }
            // Reset after the plane is written and before the current line is added, because that
            // line belongs to the new plane.
            plane.clear();
            interp.clear();
            ++p;
            c = 0;
        }
        if (!last) {
            plane.push_back(&l);
            // The line is already in the plane at this point, so one without model columns is
            // still written; it just adds no data to the interpolator. As elsewhere, locate must
            // precede the column reads.
            if (m_grid->locate(l.v[0], l.v[1]) && column_get(nodeZ, zColumn.data(), false) &&
                column_get(array, aColumn.data(), false)) {
                const double W = templateValue(zColumn.data(), aColumn.data(), nz, l.v[4]);
                // Positions that round to a node outside the lattice are kept out of the
                // interpolator.
                if (ix >= 0 && ix < nX && iy >= 0 && iy < nY) interp.add(ix, iy, static_cast<float>(W), 1.0f);
                ++c;
            }
        }
    }
    // The combined file is committed after the last plane, and just when all its lines were
    // appended.
    if (!combinedOk || !combined.commit()) VELMORA_REPORT("Could not save file " + combinedPath);
}

}  // namespace Tarnwick
