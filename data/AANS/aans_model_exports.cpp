// AANS_Model exports: vertical profiles of a model array as CSV lines and as
// SEG-Y volumes on the model grid, on a Grid3D or at shot and station rows.
#include "data/AANS/aans_model.h"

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
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <locale>
#include <sstream>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_model_exports";

using ModelExports::Corner;
using ModelExports::GridEnsemble;
using ModelExports::kInt32;
using ModelExports::rounded;

// With `withBottom` the count includes the sample at `bottom`, otherwise the profile may end just
// short of it. Sample k lies at top - k * spacing in every export, so a count of 21 from top 500
// at spacing 10 ends at 500 - 20 * 10 = 300. The spacing passed in must already be the raised one.
int32_t sample_count(double top, double bottom, double spacing, bool withBottom)
{
    return ModelExports::sampleCount(top, bottom, spacing, withBottom);
}

double raised_spacing(double spacing) { return ModelExports::spacing(spacing); }

// A false result makes the caller return before it creates its SegyExporter, so no volume is begun
// without its corner file.
bool side_file(const RootPath& path, const std::vector<Corner>& corners)
{
    return ModelExports::cornerFile(path, corners);
}

// Gives the descriptive lines handed to the SegyExporter: three on the sampling, an empty one,
// then one per corner. With a non-null `echo` each corner line is also printed behind that prefix;
// null builds the lines silently.
std::vector<std::string> text_lines(double top, double spacing, int32_t n, const std::vector<Corner>& corners,
                                    const char* echo)
{
    std::vector<std::string> lines;
    lines.push_back(format_c("Datum %f (ft/m)", top));
    lines.push_back(format_c("Output sample spacing %f (ft/m)", spacing));
    lines.push_back(format_c("Output sample count %d", n));
    lines.emplace_back();
    for (const auto& c : corners) {
        lines.push_back(ModelExports::cornerLine(c));
        if (echo) std::cout << echo << lines.back() << std::endl;
    }
    return lines;
}

// The two coordinate names must be the ones given to each GridEnsemble of the same export: "CdpX"
// and "CdpY" on the model grid, Hdr::Easting and Hdr::Northing on a Grid3D.
std::shared_ptr<SegyDictionary> grid_dictionary(const char* xName, const char* yName)
{
    return ModelExports::gridDictionary(xName, yName);
}

// Surface elevation at a node or cell; 0 without a surface.
float surface_at(const std::shared_ptr<Array_Float_2D>& surface, int32_t i, int32_t j)
{
    return surface ? surface->get(i, j) : 0.0f;
}

}  // namespace

// ============================================================================
// Model grid
// ============================================================================

void AANS_Model::exportSegy_ModelGrid(const std::string& attribute, const RootPath& path, double top,
                                      double bottom, double spacing)
{
    if (!m_grid) return;
    const auto surface = grid_CreateFromTables_array(Hdr::Elevation, -1e20f, 1e20f);
    // Tested before any look-up by name, because threeD_Get creates and keeps an array that does
    // not exist; a mistyped attribute would otherwise add an array to the model.
    if (!threeD_exists(attribute)) return;
    // Raised before anything is derived from it: the sample count, the resampling, the text lines
    // and the writer's sample interval must all use the same value. A request of 0.25 is exported
    // at 1.
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, true);
    // The whole volume is resampled and held in memory before the first trace is written: 500 x
    // 400 nodes with 200 samples make 40 million values. Index k of the result is already an
    // output sample, not a depth node.
    const auto V = threeD_FullArray(attribute, top, spacing, n);
    const ModelGrid& g = *m_grid;
    const int32_t nx = g.nodeCountX();
    const int32_t ny = g.nodeCountY();
    // Inline numbers run with i and crossline numbers with j, one per node. With inlineAtOrigin()
    // 100 and 51 nodes in x, the last corner has inline 100 + 50 = 150. The loop below numbers its
    // traces by the same rule, so the two must be changed together.
    const auto corner = [&](int32_t i, int32_t j) {
        return Corner{g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, g.nodeX(i, j), g.nodeY(i, j)};
    };
    const std::vector<Corner> corners = {corner(0, 0), corner(nx - 1, 0), corner(0, ny - 1), corner(nx - 1, ny - 1)};
    if (!side_file(path, corners)) return;
    const auto lines = text_lines(top, spacing, n, corners, "AANS_Model::exportSegy_ModelGrid ");
    SegyExporter writer(grid_dictionary("CdpX", "CdpY"), path, n, static_cast<float>(spacing), lines);
    std::vector<float> samples(static_cast<size_t>(n));
    // One ensemble per inline, handed to the writer when its row of nodes is complete, so only one
    // inline of output traces is gathered at a time.
    for (int32_t i = 0; i < nx; ++i) {
        GridEnsemble e(spacing, n, top, "CdpX", "CdpY");
        for (int32_t j = 0; j < ny; ++j) {
            for (int32_t k = 0; k < n; ++k) samples[static_cast<size_t>(k)] = V->get(i, j, k);
            e.add(g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, g.nodeX(i, j), g.nodeY(i, j),
                  surface_at(surface, i, j), samples.data(), n);
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
    }
    std::cout << "AANS_Model::exportSegy_ModelGrid done " << std::endl;
}

// Samples each node through verticalProfile instead of resampling a full volume, so gaps are not
// filled and the nx x ny x n array is not needed. The file can hold fewer than nx x ny traces, and
// a reader has to place them by their inline and crossline numbers, not by their position in the
// file.
void AANS_Model::exportSegy_ModelGrid_Valid(const std::string& attribute, const RootPath& path, double top,
                                            double bottom, double spacing)
{
    if (!m_grid) return;
    const auto surface = grid_CreateFromTables_array(Hdr::Elevation, -1e20f, 1e20f);
    if (!threeD_exists(attribute)) return;
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, true);
    const ModelGrid& g = *m_grid;
    const int32_t nx = g.nodeCountX();
    const int32_t ny = g.nodeCountY();
    const auto corner = [&](int32_t i, int32_t j) {
        return Corner{g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, g.nodeX(i, j), g.nodeY(i, j)};
    };
    // The corners are those of the whole grid, even when the nodes there have no profile and get
    // no trace.
    const std::vector<Corner> corners = {corner(0, 0), corner(nx - 1, 0), corner(0, ny - 1), corner(nx - 1, ny - 1)};
    if (!side_file(path, corners)) return;
    const auto lines = text_lines(top, spacing, n, corners, nullptr);
    SegyExporter writer(grid_dictionary("CdpX", "CdpY"), path, n, static_cast<float>(spacing), lines);
    auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    // Set once and shared by every node. This holds only because verticalProfile is called with
    // `fillElevations` false; with true it would replace them by elevations hung from the local
    // surface, and the traces would lose their common datum. With top 500 and spacing 10, sample 3
    // is at 470.
    for (int32_t k = 0; k < n; ++k) elevations->m_data[k] = static_cast<float>(top - k * spacing);
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 50 == 0) std::cout << "AANS_Model::exportSegy_ModelGrid_Valid " << " i " << i << std::endl;
        GridEnsemble e(spacing, n, top, "CdpX", "CdpY");
        for (int32_t j = 0; j < ny; ++j) {
            const double X = g.nodeX(i, j);
            const double Y = g.nodeY(i, j);
            // False means the model has no profile at the node, and the node is left out rather
            // than written as zeros. For "Velocity" the values arrive already inverted from
            // slowness.
            if (!verticalProfile(attribute, X, Y, elevations, values, false)) continue;
            e.add(g.inlineAtOrigin() + i, g.crosslineAtOrigin() + j, X, Y, surface_at(surface, i, j),
                  values->m_data, n);
        }
        // An inline on which no node had a profile leaves an empty gather, which is not passed to
        // the writer.
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
    }
    std::cout << "AANS_Model::exportSegy_ModelGrid_Valid done " << std::endl;
}

void AANS_Model::exportCSV_ModelGrid(const std::string& attribute, const RootPath& path, double top,
                                     double bottom, double spacing)
{
    if (!m_grid || !threeD_exists(attribute)) return;
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, true);
    const auto V = threeD_FullArray(attribute, top, spacing, n);
    std::cout << "AANS_Model::exportCSV_ModelGrid got volume " << std::endl;
    PendingFile out(path);
    if (!out.ok()) {
        VELMORA_REPORT("Could not save file " + path.text());
        return;
    }
    // The stream's default form (six significant digits, C locale), formatted
    // by to_chars into one buffer per column.
    const ModelGrid& g = *m_grid;
    std::string text;
    // 64 characters hold every number written here: an int64 takes at most 20, and a double at six
    // significant digits about 13 with sign and exponent. The error code of to_chars is therefore
    // not looked at.
    char number[64];
    const auto putWhole = [&](int64_t value) {
        text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    };
    // Six significant digits switch to an exponent for large numbers, as a default stream does:
    // 1234.5678 becomes 1234.57 and 1234567 becomes 1.23457e+06.
    const auto putReal = [&](double value) {
        text.append(number, std::to_chars(number, number + sizeof number, value, std::chars_format::general, 6).ptr);
    };
    bool ok = true;
    for (int32_t i = 0; i < g.nodeCountX() && ok; ++i) {
        if (i % 50 == 0) std::cout << "AANS_Model::exportCSV_ModelGrid " << " i " << i << std::endl;
        for (int32_t j = 0; j < g.nodeCountY() && ok; ++j) {
            // Coordinates are cut to whole units toward zero, not rounded: 431250.9 is written as
            // 431250. The SEG-Y exports pass the coordinates on uncut.
            const auto X = static_cast<int64_t>(g.nodeX(i, j));
            const auto Y = static_cast<int64_t>(g.nodeY(i, j));
            text.clear();
            for (int32_t k = 0; k < n; ++k) {
                putWhole(X);
                text.push_back(',');
                putWhole(Y);
                text.push_back(',');
                putReal(top - k * spacing);
                text.push_back(',');
                putReal(V->get(i, j, k));
                text.push_back('\n');
            }
            // A failed append clears `ok`, which ends both loops through their conditions, so
            // nothing more is formatted or appended.
            ok = out.append(text);
        }
    }
    // The short circuit matters: commit is called only when every append succeeded, and a failure
    // of either kind gives one report.
    if (!ok || !out.commit()) VELMORA_REPORT("Could not save file " + path.text());
}

// ============================================================================
// Grid3D
// ============================================================================

namespace {

// The crossline changes first here, while the model-grid exports list the far inline corner
// second. The corner file and the text lines take over whichever order they are given.
std::vector<Corner> grid3d_corners(const Grid3D& g)
{
    const auto corner = [&g](int32_t il, int32_t xl) { return Corner{il, xl, g.cdpX(il, xl), g.cdpY(il, xl)}; };
    return {corner(g.minInline(), g.minCrossline()), corner(g.minInline(), g.maxCrossline()),
            corner(g.maxInline(), g.minCrossline()), corner(g.maxInline(), g.maxCrossline())};
}

}  // namespace

void AANS_Model::exportSegy_Grid3D(const std::shared_ptr<Grid3D>& grid, const std::string& attribute,
                                   const RootPath& path, double top, double bottom, double spacing)
{
    if (!grid || !threeD_exists(attribute)) return;
    const auto surface = grid_CreateOnGrid3D(grid, Hdr::Elevation, -1e20f, 1e20f);
    spacing = raised_spacing(spacing);
    // Without the extra bottom sample, unlike the model-grid exports, so the same top, bottom and
    // spacing can give a different trace length there.
    const int32_t n = sample_count(top, bottom, spacing, false);
    const auto V = threeD_FullArray_Grid3D(attribute, grid, top, spacing, n);
    const Grid3D& g = *grid;
    const auto corners = grid3d_corners(g);
    if (!side_file(path, corners)) return;
    const auto lines = text_lines(top, spacing, n, corners, nullptr);
    SegyExporter writer(grid_dictionary(Hdr::Easting, Hdr::Northing), path, n, static_cast<float>(spacing), lines);
    std::vector<float> samples(static_cast<size_t>(n));
    // Both line ranges include their maximum, hence the `<=`. The volume and the surface are
    // indexed from 0, so the minimum is subtracted: with minInline() 1000, inline 1003 is index 3.
    for (int32_t il = g.minInline(); il <= g.maxInline(); ++il) {
        if (il % 20 == 0) std::cout << "AANS_Model::exportSegy_Grid3D " << " inline " << il << std::endl;
        GridEnsemble e(spacing, n, top, Hdr::Easting, Hdr::Northing);
        const int32_t a = il - g.minInline();
        for (int32_t xl = g.minCrossline(); xl <= g.maxCrossline(); ++xl) {
            const int32_t b = xl - g.minCrossline();
            for (int32_t k = 0; k < n; ++k) samples[static_cast<size_t>(k)] = V->get(a, b, k);
            e.add(il, xl, g.cdpX(il, xl), g.cdpY(il, xl), surface_at(surface, a, b), samples.data(), n);
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
    }
}

// Samples the model at each cell's own coordinates with verticalProfile, so values come from the
// four model nodes around the cell and not from a window fill. Cells without a profile get no
// trace, and an inline without traces gets no ensemble.
void AANS_Model::exportSegy_Grid3D_Valid(const std::shared_ptr<Grid3D>& grid, const std::string& attribute,
                                         const RootPath& path, double top, double bottom, double spacing)
{
    if (!grid || !threeD_exists(attribute)) return;
    const auto surface = grid_CreateOnGrid3D(grid, Hdr::Elevation, -1e20f, 1e20f);
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, false);
    const Grid3D& g = *grid;
    const auto corners = grid3d_corners(g);
    if (!side_file(path, corners)) return;
    const auto lines = text_lines(top, spacing, n, corners, nullptr);
    SegyExporter writer(grid_dictionary(Hdr::Easting, Hdr::Northing), path, n, static_cast<float>(spacing), lines);
    auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int32_t k = 0; k < n; ++k) elevations->m_data[k] = static_cast<float>(top - k * spacing);
    for (int32_t il = g.minInline(); il <= g.maxInline(); ++il) {
        if (il % 20 == 0) std::cout << "AANS_Model::exportSegy_Grid3D_Valid " << " inline " << il << std::endl;
        GridEnsemble e(spacing, n, top, Hdr::Easting, Hdr::Northing);
        for (int32_t xl = g.minCrossline(); xl <= g.maxCrossline(); ++xl) {
            const double X = g.cdpX(il, xl);
            const double Y = g.cdpY(il, xl);
            if (!verticalProfile(attribute, X, Y, elevations, values, false)) continue;
            // The profile is found by coordinates, but the surface array is still indexed by cell,
            // so it needs the line numbers less their minimum.
            e.add(il, xl, X, Y, surface_at(surface, il - g.minInline(), xl - g.minCrossline()), values->m_data, n);
        }
        if (e.gather->traceCount() > 0) writer.appendEnsemble(e.gather, false);
    }
}

void AANS_Model::exportCSV_Grid3D(const std::shared_ptr<Grid3D>& grid, const std::string& attribute,
                                  const RootPath& path, double top, double bottom, double spacing)
{
    if (!grid || !threeD_exists(attribute)) return;
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, false);
    const auto V = threeD_FullArray_Grid3D(attribute, grid, top, spacing, n);
    PendingFile file(path);
    if (!file.ok()) {
        VELMORA_REPORT("Could not save file " + path.text());
        return;
    }
    // One column's lines formatted at a time, in the C locale.
    std::ostringstream out;
    // A new stream takes the global locale. One with digit grouping or a decimal comma would put
    // extra commas into the numbers, for example 431,250, and shift the columns of the line.
    out.imbue(std::locale::classic());
    const Grid3D& g = *grid;
    bool ok = true;
    for (int32_t il = g.minInline(); il <= g.maxInline() && ok; ++il) {
        if (il % 20 == 0) std::cout << "AANS_Model::exportCSV_Grid3D " << " inline " << il << std::endl;
        for (int32_t xl = g.minCrossline(); xl <= g.maxCrossline() && ok; ++xl) {
            const auto X = static_cast<int64_t>(g.cdpX(il, xl));
            const auto Y = static_cast<int64_t>(g.cdpY(il, xl));
            // Replaces only the text; the locale set above stays in force for the next column.
            out.str(std::string());
            for (int32_t k = 0; k < n; ++k)
                out << X << "," << Y << "," << (top - k * spacing) << ","
                    << V->get(il - g.minInline(), xl - g.minCrossline(), k) << "\n";
            ok = file.append(out.str());
        }
    }
    if (!ok || !file.commit()) VELMORA_REPORT("Could not save file " + path.text());
}

// ============================================================================
// Shot and station locations
// ============================================================================

void AANS_Model::exportSegy_Locations(const std::string& tableName, const std::shared_ptr<const Table>& table,
                                      const std::string& attribute, const RootPath& path, double top,
                                      double bottom, double spacing)
{
    if (!table || !m_grid) return;
    spacing = raised_spacing(spacing);
    const int32_t n = sample_count(top, bottom, spacing, false);
    // "Velocity" is not sampled as such: the slowness column is interpolated and each sample
    // inverted afterwards, which also avoids building a velocity copy of the whole array.
    const bool velocity = attribute == Hdr::Velocity;
    // An attribute the model lacks is not made here: its rows get zeros.
    const auto A = !velocity && threeD_exists(attribute) ? threeD_Get(attribute) : nullptr;
    const auto S = threeD_Get(Hdr::Slowness);
    // Null only for an attribute the model lacks. The rows are still exported then, with zeros,
    // whereas the grid exports return without a file.
    const auto source = velocity ? S : A;
    Interpolator_1D interp(m_nodeCountZ, m_maximumZ, m_nodeSpacingZ);
    // This is the interpolator's own array: copying a column into it is what sets the data that
    // interp.value reads. One interpolator thus serves all rows, each overwriting the column of
    // the row before.
    float* values = interp.values()->m_data;
    const int32_t nz = std::min<int32_t>(m_nodeCountZ, static_cast<int32_t>(interp.values()->length));
    const ModelGrid& g = *m_grid;
    // Called with a row's coordinates and its sample buffer. Returning false reports that the
    // model has no column there, and the row is written with zero samples and counted in
    // `zeroRows`.
    const int64_t zeroRows = ModelExports::locationsExport(
        tableName, table, attribute, path, top, spacing, n, [&](double x, double y, float* samples) {
            double fx = 0.0;
            double fy = 0.0;
            g.fractional(x, y, fx, fy);
            const float* column = nullptr;
            // The test against 0 has to come before the cast, which cuts toward zero: a position
            // of -0.4 would otherwise become node 0 and give a point outside the grid a column.
            if (source && fx >= 0.0 && fy >= 0.0 && fx < g.nodeCountX() && fy < g.nodeCountY()) {
                // The column is that of the node at the lower indices, with no blending between
                // neighbours: position (12.8, 3.1) uses node (12, 3).
                const auto i = static_cast<int32_t>(fx);
                const auto j = static_cast<int32_t>(fy);
                // The array's own lengths are checked as well as the grid's, since trace_data is
                // indexed by the array.
                if (i < source->length1() && j < source->length2()) column = source->trace_data(i, j);
            }
            if (!column) return false;
            // Limited by the model's depth count, the interpolator's length and the array's depth,
            // so neither the read nor the write passes its end.
            std::copy(column, column + std::min(nz, source->length3()), values);
            for (int32_t k = 0; k < n; ++k) {
                const float v = interp.value(top - k * spacing);
                // Slowness is held as 1000 / velocity, so 0.4 gives 2500. A slowness of 0 gives 0
                // instead of a division by zero.
                samples[k] = velocity ? (v != 0.0f ? 1000.0f / v : 0.0f) : v;
            }
            return true;
        });
    if (zeroRows > 0)
        std::cout << "AANS_Model::exportSegy_Locations rows outside the model written with zero samples " << zeroRows
                  << std::endl;
}

}  // namespace Tarnwick
