// AANS_Model: the arrays by name, full arrays, profiles, sections, depth
// slices and the edits of the water and air parts of the columns.
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_model";

using Lock = std::lock_guard<std::recursive_mutex>;

// A 1-D array made for `wanted` cells has that length, or its kind's minimum
// length when fewer were wanted.
bool lengthFits(uint64_t length, int64_t wanted, uint64_t minimum)
{
    // The test that wanted is at least 1 comes first, so a negative count is refused before the
    // cast could turn it into a huge unsigned length. With a minimum of 2, wanted 1 accepts length
    // 2, while wanted 5 accepts 5 and refuses 2.
    return wanted >= 1 &&
           (length == static_cast<uint64_t>(wanted) || (static_cast<uint64_t>(wanted) < minimum && length == minimum));
}

// Scans one depth plane and prints its range. The seeds of plus and minus 1e38 are printed as they
// stand when the plane has no cells.
void printPlane(const char* label, const Array_Float_3D& a, int32_t k, int32_t count)
{
    float lo = 1e38f;
    float hi = -1e38f;
    for (int32_t i = 0; i < a.length1; ++i)
        for (int32_t j = 0; j < a.length2; ++j) {
            lo = std::min(lo, a.m_data[i][j][k]);
            hi = std::max(hi, a.m_data[i][j][k]);
        }
    std::cout << label << " iz " << k << " of " << count << " minimum " << lo << " maximum " << hi << std::endl;
}

}  // namespace

// Guards the divisions by the node spacing in the methods below; a spacing that is not a number
// fails the comparison and is refused too. With oncePerModel the message is given by the first
// failing call alone, without it by each failing call.
bool AANS_Model::spacingValid(const char* operation, bool oncePerModel)
{
    if (m_nodeSpacingZ > 0.0) return true;
    // The exchange both reads and sets the flag in one step, so two threads failing together still
    // give one report. It is not reached when oncePerModel is false, so such calls leave the flag
    // untouched.
    if (!oncePerModel || !m_spacingReported.exchange(true))
        VELMORA_REPORT(std::string(operation) + ": node spacing " + format_c("%f", m_nodeSpacingZ) +
                       " is not above 0");
    return false;
}

// ============================================================================
// Arrays by name
// ============================================================================

std::shared_ptr<Partial3D_Float> AANS_Model::array_create()
{
    // Without a grid the result is a single column, and the node count is raised to at least 1, so
    // callers get an array and not a null pointer.
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    auto array = Partial3D_Float::create(nx, ny, std::max(1, m_nodeCountZ));
    if (!m_grid || m_nodeCountZ < 1) return array;
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (cover->get(i, j)) array->trace_pointer(i, j);
    // The pointers returned by trace_pointer in the loop are dropped: the call is made for its
    // effect on the array, and cells without ray path coverage are left out of it.
    return array;
}

// Looks for the array in memory first, then in the model's folder, and otherwise makes a new one
// that stays in m_arrays. Asking for an unknown name therefore adds it to the model; threeD_exists
// answers without that effect. The mutex is recursive because this method calls itself for the
// velocity.
std::shared_ptr<Partial3D_Float> AANS_Model::threeD_Get(const std::string& name)
{
    Lock lock(m_mutex);
    if (name == Hdr::Velocity) {
        // Velocity is not stored: each request derives it from the slowness, and the result does
        // not enter m_arrays. Edits meant to last have to go to the slowness array, as water_set
        // makes them.
        return threeD_Get(Hdr::Slowness)->clone_reciprocal_1000();
    }
    const auto found = m_arrays.find(name);
    if (found != m_arrays.end() && found->second) return found->second;
    std::shared_ptr<Partial3D_Float> array;
    // The name is checked before it is joined to a folder path. One that cannot serve as a path
    // name still gets an array, held in memory under that name.
    if (!path_name_valid(name)) {
        VELMORA_REPORT("AANS_Model::threeD_Get array \"" + name_printable(name) + "\" made in memory only");
    } else if (m_folderExists && m_opened.listed(folderArray(name))) {
        // An array of the "3D" folder, as the opening found it: one it
        // refused, or one a read now finds not whole, is damage of the model,
        // told once, and no empty array stands in for it in the model (a save
        // would put the empty one in its place).
        const std::string part = folderArray(name);
        if (m_opened.has(part)) {
            bool ok = false;
            const auto buffer = VelmoraFileSystem::instance().buffer_read_file(m_opened.path(part), &ok);
            const auto read = ok && buffer ? std::make_shared<Partial3D_Float>(buffer) : nullptr;
            // Raised to 1 in the same way as in array_create, so an array made there for a model
            // without depth nodes passes the length check when it is read back.
            const int32_t nodes = std::max(1, m_nodeCountZ);
            if (!read)
                part_damaged(part, "could not be read: " +
                                       VelmoraFileSystem::instance().failure_reason(m_opened.path(part)));
            else if (!read->record_ok())
                part_damaged(part, "is not a whole array record");
            else if (read->length3() != nodes)
                part_damaged(part, "holds columns of " + std::to_string(read->length3()) +
                                       " nodes, the description says " + std::to_string(nodes));
            else
                array = read;
        }
        // A null array here means the part was listed but not usable. Returning at this point
        // skips the store into m_arrays, so the blank array belongs to the caller alone: what is
        // written into it does not reach the model, and the next request tries the folder again.
        if (!array) {
            const std::string line = parts_damaged_text();
            if (DamagedFiles::instance().note(line)) VELMORA_REPORT("AANS_Model::threeD_Get " + line);
            return array_create();
        }
    }
    if (!array) array = array_create();
    // The model and the caller share this one array, so edits made through the returned pointer
    // are edits of the model.
    m_arrays[name] = array;
    return array;
}

std::string AANS_Model::folderArray(const std::string& name)
{
    // A part's name below the model's folder, as the kind declares it.
    return std::string(kArrayFolder) + '/' + name;
}

// Answers from memory and from the list made at opening, without reading a file. A listed array
// counts as existing even if threeD_Get later finds it damaged.
bool AANS_Model::threeD_exists(const std::string& name)
{
    Lock lock(m_mutex);
    if (name == Hdr::Velocity) return true;
    const auto found = m_arrays.find(name);
    if (found != m_arrays.end() && found->second) return true;
    if (!m_folderExists || !path_name_valid(name)) return false;
    return m_opened.listed(folderArray(name));
}

std::vector<std::string> AANS_Model::threeD_names()
{
    Lock lock(m_mutex);
    std::vector<std::string> names = {Hdr::Velocity};
    for (const auto& kv : m_arrays)
        if (kv.second) names.push_back(kv.first);
    if (!m_folderExists) return names;
    // An empty name gives the folder with its trailing slash, which serves both as the search
    // prefix and as the length to cut from each part name.
    const std::string folder = folderArray("");
    for (const std::string& part : m_opened.names(folder + "*")) {
        const std::string f = part.substr(folder.size());
        // An array already read from the folder is in m_arrays as well, so without this search it
        // would be named twice.
        if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
    }
    return names;
}

void AANS_Model::threeD_copy(const std::string& source, const std::string& target)
{
    // Both names go through threeD_Get, so a target the model does not hold yet is created and
    // kept, and so is an unknown source.
    threeD_Get(target)->copy_from(threeD_Get(source));
}

// Counts the arrays held in memory; those still waiting in the folder add nothing until threeD_Get
// reads them.
int64_t AANS_Model::memory_size() const
{
    int64_t bytes = 0;
    for (const auto& kv : m_arrays)
        if (kv.second) bytes += kv.second->memory_bytes();
    return bytes;
}

// ============================================================================
// Full arrays
// ============================================================================

std::shared_ptr<Array_Float_3D> AANS_Model::threeD_FullArray(const std::string& name)
{
    // Turns the partial array into a full one plane by plane: the cells that have a value at depth
    // node k are handed to a gap-filling interpolator, and its result becomes plane k. Planes are
    // filled independently, so nothing is carried from one depth to another.
    const auto array = threeD_Get(name);
    const int32_t nx = array->length1();
    const int32_t ny = array->length2();
    const int32_t nz = array->length3();
    auto full = std::make_shared<Array_Float_3D>(nx, ny, nz);
    auto plane = std::make_shared<Array_Float_2D>(nx, ny);
    auto valid = std::make_shared<Array_Bool_2D>(nx, ny);
    for (int32_t k = 0; k < nz; ++k) {
        array->extractPlane3(k, plane, valid, 0.0f);
        // A new interpolator for each plane keeps the points of the previous depth out of this
        // one.
        auto interp = Interpolator_EmptyGrid::create(nx, ny, true);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (valid->m_data[i][j]) interp->add(i, j, plane->m_data[i][j], 1.0f);
        // A plane without a single valid cell gives the interpolator nothing to work from, so it
        // keeps the values the full array was constructed with.
        if (interp->num_added() == 0) continue;
        const auto filled = interp->compute(10, false);
        float lo = 1e38f;
        float hi = -1e38f;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                const float v = filled->get(i, j);
                full->m_data[i][j][k] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        std::cout << "AANS_Model::threeD_FullArray " << " z " << k << " minimum " << lo << " maximum " << hi
                  << std::endl;
    }
    // The values were written straight into m_data, so the stored minimum and maximum no longer
    // describe them and have to be marked for renewal.
    full->minmax_stale = true;
    return full;
}

std::shared_ptr<Array_Float_3D> AANS_Model::threeD_FullArray(const std::string& name, double top, double step,
                                                             int32_t count)
{
    if (count < 1) {
        VELMORA_REPORT("AANS_Model::threeD_FullArray sample count " + std::to_string(count) + " raised to 1");
        count = 1;
    }
    // Starts from the filled array on the model's own depth nodes, then resamples each column at
    // the elevations top - k x step. With top 100 and step 25, sample 3 is read at elevation 25.
    const auto full = threeD_FullArray(name);
    auto out = std::make_shared<Array_Float_3D>(full->length1, full->length2, count);
    Interpolator_1D column(full->length3, m_maximumZ, m_nodeSpacingZ);
    // This points into the interpolator's own sample array, so copying a column there is all it
    // takes to switch columns, and one interpolator serves the whole grid.
    float* values = column.values()->m_data;
    for (int32_t i = 0; i < full->length1; ++i)
        for (int32_t j = 0; j < full->length2; ++j) {
            std::copy(full->m_data[i][j], full->m_data[i][j] + full->length3, values);
            for (int32_t k = 0; k < count; ++k) out->m_data[i][j][k] = column.value(top - k * step);
        }
    out->update_min_max();
    std::cout << "AANS_Model::threeD_FullArray done" << " minimum " << out->min_value << " maximum "
              << out->max_value << std::endl;
    return out;
}

std::shared_ptr<Array_Float_3D> AANS_Model::threeD_FullArray_Grid3D(const std::string& name,
                                                                    const std::shared_ptr<Grid3D>& grid3d,
                                                                    double top, double step, int32_t count)
{
    // A missing grid or an empty survey gives a reported 1 x 1 array instead of a null pointer, so
    // callers have to look at the lengths to notice the failure.
    if (!grid3d || !m_grid || grid3d->inlineCount() < 1 || grid3d->crosslineCount() < 1) {
        VELMORA_REPORT("AANS_Model::threeD_FullArray_Grid3D no survey grid");
        return std::make_shared<Array_Float_3D>(1, 1, std::max(1, count));
    }
    const auto resampled = threeD_FullArray(name, top, step, count);
    // The depth length is taken from the resampled array and not from count, because a count below
    // 1 has been raised to 1 on the way.
    auto out = std::make_shared<Array_Float_3D>(grid3d->inlineCount(), grid3d->crosslineCount(),
                                                resampled->length3);
    // The fill reads its grids, input and output from these members, so all of them are set before
    // compute is called.
    Interpolator_FullArray_ModelGrid_To_Grid3D fill;
    fill.m_modelGrid = m_grid;
    fill.m_grid3d = grid3d;
    fill.m_input = resampled;
    fill.m_output = out;
    fill.m_fillRadius = 12;
    fill.compute();
    for (int32_t k = 0; k < out->length3; ++k) printPlane("AANS_Model::threeD_FullArray_Grid3D  ", *out, k, out->length3);
    return out;
}

// ============================================================================
// Profiles and sections
// ============================================================================

bool AANS_Model::verticalProfile(const std::string& name, double x, double y,
                                 const std::shared_ptr<Array_Float_1D>& elevations,
                                 const std::shared_ptr<Array_Float_1D>& values, bool fillElevations)
{
    // Samples one named array along a vertical line at (x, y), blending the four surrounding
    // columns. On false the values are untouched, but with fillElevations the elevations may
    // already have been overwritten, since the location is tested after they are filled.
    if (!elevations || !values) {
        VELMORA_REPORT("nullptr");
        return false;
    }
    if (elevations->length != values->length) {
        VELMORA_REPORT("invalid length");
        return false;
    }
    // The spacing report is limited to one per model here because the section methods call this
    // once per column, and a bad spacing would otherwise repeat the message along the whole line.
    if (!m_grid || !spacingValid("AANS_Model::verticalProfile", true)) return false;
    const uint64_t n = values->length;
    if (fillElevations) {
        const double surface = grid_value(Hdr::Elevation, x, y);
        // Elevation of the deepest node. With a top of 200 and 31 nodes at spacing 10 it is -100;
        // for a surface at 100 and 5 samples the step is then 50, giving 100, 50, 0, -50 and -100.
        // A single sample gets step 0, which avoids dividing by zero.
        const double bottom = m_maximumZ - (m_nodeCountZ - 1) * m_nodeSpacingZ;
        const double step = n > 1 ? (surface - bottom) / static_cast<double>(n - 1) : 0.0;
        for (uint64_t i = 0; i < n; ++i) elevations->m_data[i] = static_cast<float>(surface - i * step);
        elevations->minmax_stale = true;
    }
    const bool velocity = name == Hdr::Velocity;
    // Velocity is sampled from the slowness itself and converted per sample, which avoids
    // converting the whole array for one profile. The blending is therefore linear in slowness:
    // midway between 0.5 and 0.25 it gives 0.375, a velocity of about 2667 and not the mean 3000
    // of 2000 and 4000.
    const auto array = threeD_Get(velocity ? std::string(Hdr::Slowness) : name);
    if (!m_grid->locate(x, y)) return false;
    // The location is the one left by the locate call just above, so the two must stay together
    // and in this order.
    const ModelGridLocation& l = m_grid->location();
    // The four columns are fetched once; each sample is read as
    // Partial3D_Float::value_at reads it (linear in the fractional depth
    // index, the end values beyond the ends).
    const float* column[4];
    float weight[4];
    for (int c = 0; c < 4; ++c) {
        column[c] = array->trace_if_present(l.node_ix[c], l.node_iy[c]);
        // One absent corner column refuses the whole point, even when its weight is 0; the
        // remaining columns are not reweighted to make up for it.
        if (!column[c]) return false;
        weight[c] = l.weight_x[c] * l.weight_y[c];
    }
    const int32_t last = array->length3() - 1;
    if (n > static_cast<uint64_t>(last) + 1) {
        // More samples than depth nodes: the profile is linear in the four
        // columns, so they are blended once and the samples read the blend.
        thread_local std::vector<float> blend;
        // The buffer keeps its room between calls on the same thread. Each entry up to the last
        // node is rewritten below, so nothing from an earlier profile shows through.
        blend.resize(static_cast<size_t>(last) + 1);
        for (int32_t k = 0; k <= last; ++k)
            blend[static_cast<size_t>(k)] = weight[0] * column[0][k] + weight[1] * column[1][k] +
                                            weight[2] * column[2][k] + weight[3] * column[3][k];
        const float* b = blend.data();
        for (uint64_t i = 0; i < n; ++i) {
            // Fractional depth index, growing downward: with a top of 200 and spacing 10,
            // elevation 165 gives 3.5, halfway between nodes 3 and 4.
            const double g = (m_maximumZ - elevations->m_data[i]) / m_nodeSpacingZ;
            float v;
            // Written as a negation so that an index that is not a number also lands here and
            // never reaches the integer conversion below.
            if (!(g > 0.0)) {
                v = b[0];
            } else if (g >= static_cast<double>(last)) {
                // Catching an index at or beyond the last node here keeps b[k + 1] inside the
                // blend, also for a column of a single node.
                v = b[last];
            } else {
                const auto k = static_cast<int32_t>(g);
                // Weight of the upper node k. For g = 3.25 it is 0.75, so the sample is 0.25 of
                // node 4 plus 0.75 of node 3.
                const auto w = static_cast<float>((k + 1) - g);
                v = (1.0f - w) * b[k + 1] + w * b[k];
            }
            // A slowness of 0.5 becomes velocity 2000. Values of 1e-5 and less, zero included, are
            // passed on unconverted, which avoids a division by zero.
            if (velocity && v > 1e-5f) v = 1000.0f / v;
            values->m_data[i] = v;
        }
        values->minmax_stale = true;
        return true;
    }
    // With no more samples than nodes it is cheaper to interpolate in the four columns at each
    // sample than to blend whole columns first. The index, end and conversion rules must match
    // those of the loop above, or results would change with the number of samples.
    for (uint64_t i = 0; i < n; ++i) {
        const double g = (m_maximumZ - elevations->m_data[i]) / m_nodeSpacingZ;
        float v = 0.0f;
        if (!(g > 0.0)) {
            for (int c = 0; c < 4; ++c) v += weight[c] * column[c][0];
        } else if (g >= static_cast<double>(last)) {
            for (int c = 0; c < 4; ++c) v += weight[c] * column[c][last];
        } else {
            const auto k = static_cast<int32_t>(g);
            const auto w = static_cast<float>((k + 1) - g);
            for (int c = 0; c < 4; ++c) v += weight[c] * ((1.0f - w) * column[c][k + 1] + w * column[c][k]);
        }
        if (velocity && v > 1e-5f) v = 1000.0f / v;
        values->m_data[i] = v;
    }
    values->minmax_stale = true;
    return true;
}

bool AANS_Model::vertical_profile(const std::string& name, double x, double y, double step, double& surface,
                                  const std::shared_ptr<Array_Double_1D>& values)
{
    if (!values || !m_grid) return false;
    // The surface is handed back before the profile is tried, so it is set even when the profile
    // then fails.
    surface = grid_value(Hdr::Elevation, x, y);
    const uint64_t n = values->length;
    auto elevations = std::make_shared<Array_Float_1D>(n);
    auto samples = std::make_shared<Array_Float_1D>(n);
    // Samples go down from the local surface, sample 0 lying on it, so equal indices at different
    // places mean equal depths and not equal elevations.
    for (uint64_t i = 0; i < n; ++i) elevations->m_data[i] = static_cast<float>(surface - i * step);
    if (!verticalProfile(name, x, y, elevations, samples, false)) return false;
    for (uint64_t i = 0; i < n; ++i) values->m_data[i] = samples->m_data[i];
    values->minmax_stale = true;
    return true;
}

bool AANS_Model::vertical_cross_section_depth(double, double x0, double y0, double x1, double y1, double dz,
                                              const std::shared_ptr<Array_Float_2D>& section,
                                              const std::shared_ptr<Array_Float_1D>& columnValues,
                                              const std::shared_ptr<Array_Bool_1D>& columnFlags)
{
    // Builds a velocity section whose row i is a point on the line and whose index j is the depth
    // j x dz below the surface there. A true result means the arguments fitted; whether a given
    // point has data is told by columnFlags.
    if (!section || !columnValues || !columnFlags) return false;
    const int32_t h = section->length1;
    const int32_t m = section->length2;
    if (!lengthFits(columnValues->length, h, Array_Float_1D::kMinLength) ||
        !lengthFits(columnFlags->length, h, Array_Bool_1D::kMinLength))
        return false;
    // Cleared first because a point without a profile is skipped below: its flag stays false, and
    // its section row and column value keep whatever the caller had in them.
    columnFlags->fill(false);
    auto samples = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m));
    // An array made for fewer samples than its kind's minimum has that
    // minimum: only the section's m are copied.
    for (int32_t i = 0; i < h; ++i) {
        // Fraction along the line with both ends included: 5 columns lie at 0, 0.25, 0.5, 0.75 and
        // 1. A single column sits at the start point.
        const double f = h > 1 ? static_cast<double>(i) / (h - 1) : 0.0;
        double surface = 0.0;
        if (!vertical_profile(Hdr::Velocity, x0 + f * (x1 - x0), y0 + f * (y1 - y0), dz, surface, samples)) continue;
        for (int32_t j = 0; j < m; ++j) section->m_data[i][j] = static_cast<float>(samples->m_data[j]);
        columnValues->m_data[i] = static_cast<float>(surface);
        columnFlags->m_data[i] = true;
    }
    section->minmax_stale = true;
    columnValues->minmax_stale = true;
    return true;
}

bool AANS_Model::vertical_cross_section_elevation(double, double x0, double y0, double x1, double y1, double top,
                                                  double bottom, const std::shared_ptr<Array_Float_2D>& section,
                                                  const std::shared_ptr<Array_Bool_2D>& belowSurface,
                                                  const std::shared_ptr<Array_Float_1D>& columnValues,
                                                  const std::shared_ptr<Array_Bool_1D>& columnFlags,
                                                  const std::shared_ptr<Array_Double_1D>& surface)
{
    // Unlike the depth section, all columns here share one set of elevations from top to bottom,
    // so the surface cuts through the section and belowSurface marks which samples lie under it.
    if (!section || !belowSurface || !columnValues || !columnFlags || !surface || !m_grid) return false;
    const int32_t h = section->length1;
    const int32_t m = section->length2;
    if (belowSurface->length1 != h || belowSurface->length2 != m ||
        !lengthFits(columnValues->length, h, Array_Float_1D::kMinLength) ||
        !lengthFits(columnFlags->length, h, Array_Bool_1D::kMinLength) ||
        !lengthFits(surface->length, h, Array_Double_1D::kMinLength))
        return false;
    columnFlags->fill(false);
    // Columns skipped for want of a profile stay marked as not below the surface in all their
    // samples.
    belowSurface->fill(false);
    auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m));
    auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m));
    // Arrays made for one sample hold the minimum of two: the elevations
    // beyond the section repeat its last.
    for (uint64_t j = 0; j < elevations->length; ++j) {
        // For 5 samples from 100 to -100 the elevations are 100, 50, 0, -50 and -100. Limiting j
        // to m - 1 keeps the padding elements at the last fraction instead of running past the
        // bottom.
        const double f = m > 1 ? static_cast<double>(std::min<uint64_t>(j, uint64_t(m - 1))) / (m - 1) : 0.0;
        elevations->m_data[j] = static_cast<float>(top - (top - bottom) * f);
    }
    for (int32_t i = 0; i < h; ++i) {
        const double f = h > 1 ? static_cast<double>(i) / (h - 1) : 0.0;
        const double x = x0 + f * (x1 - x0);
        const double y = y0 + f * (y1 - y0);
        const double s = grid_value(Hdr::Elevation, x, y);
        // Stored before the profile is tried, so the surface line has a value at each column,
        // including those without velocity.
        surface->m_data[i] = s;
        if (!verticalProfile(Hdr::Velocity, x, y, elevations, values, false)) continue;
        columnFlags->m_data[i] = true;
        for (int32_t j = 0; j < m; ++j) {
            // A sample exactly on the surface counts as below it. The velocity is copied for
            // samples above the surface too, so a reader needs this mask to tell them apart.
            belowSurface->m_data[i][j] = elevations->m_data[j] <= s;
            section->m_data[i][j] = values->m_data[j];
        }
    }
    section->minmax_stale = true;
    surface->minmax_stale = true;
    return true;
}

std::shared_ptr<Array_Float_2D> AANS_Model::depth_slice(const std::string& name, double depth)
{
    // Takes the array at a constant depth below each cell's own surface, not at a constant
    // elevation. Covered cells supply the points and the interpolator fills the others from them.
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    if (!m_grid || !spacingValid("AANS_Model::depth_slice", false)) return std::make_shared<Array_Float_2D>(nx, ny);
    auto interp = Interpolator_EmptyGrid::create(nx, ny, true);
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto elevation = grid_get(Hdr::Elevation);
    const bool heights = name == "z";
    // The existence test comes first because threeD_Get would add an empty array to the model for
    // an unknown name. The name "z" stands for the elevation of the slice itself and needs no
    // array.
    const auto array = heights || !threeD_exists(name) ? nullptr : threeD_Get(name);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            const double surface = elevation->get(i, j);
            if (heights) {
                interp->add(i, j, static_cast<float>(surface - depth), 1.0f);
            } else if (array && array->has_trace(i, j)) {
                // With a top of 200, a surface at 150, depth 30 and spacing 10, the slice lies at
                // elevation 120, which is index 8.
                const double g = (m_maximumZ - (surface - depth)) / m_nodeSpacingZ;
                interp->add(i, j, array->value_at(i, j, g), 1.0f);
            }
        }
    const auto filled = interp->compute(12, false);
    if (filled->length1 == nx && filled->length2 == ny) return filled;
    // The interpolator works on at least 2 x 2 cells.
    auto out = std::make_shared<Array_Float_2D>(nx, ny);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) out->m_data[i][j] = filled->get(i, j);
    return out;
}

// ============================================================================
// Water, air and surface
// ============================================================================

void AANS_Model::water_set()
{
    // Overwrites the slowness of the nodes above the water bottom with that of water, directly in
    // the array the model holds. Columns without coverage, without a slowness trace or with 0.1 or
    // less of water are left alone, and so is the whole model when it has no water bottom grid.
    if (!m_grid || !spacingValid("AANS_Model::water_set", false)) return;
    const double v = m_description ? m_description->value_get_double_clamped(Hdr::WaterVelocity, 5000.0, 800.0, 9000.0)
                                   : 5000.0;
    if (!grid_exists(Hdr::WaterBottom)) return;
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto depth = grid_get(Hdr::WaterDepth);
    const auto bottom = grid_get(Hdr::WaterBottom);
    // Slowness is kept as 1000 / velocity, so the fallback of 5000 gives 0.2.
    const float water = static_cast<float>(1000.0 / v);
    // The smaller of the two counts keeps the loop inside the trace should the array hold fewer
    // nodes than the model.
    const int32_t nz = std::min(m_nodeCountZ, slowness->length3());
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!cover->get(i, j) || !slowness->has_trace(i, j) || !(depth->get(i, j) > 0.1f)) continue;
            float* s = slowness->trace_pointer(i, j);
            const double floor = bottom->get(i, j);
            // With a top of 100, spacing 10 and a floor at 75, nodes 0 to 2 (100, 90, 80) are set
            // and node 3 at 70 keeps its value. The test has no upper limit, so nodes above the
            // water surface are set as well.
            for (int32_t k = 0; k < nz; ++k)
                if (m_maximumZ - k * m_nodeSpacingZ > floor) s[k] = water;
        }
}

void AANS_Model::slowness_above_surface(float factor)
{
    // Rewrites the slowness from the surface upward so that it falls off no faster than the factor
    // allows from node to node. The nodes below the surface are read but not changed.
    if (!m_grid || !spacingValid("AANS_Model::slowness_above_surface", false)) return;
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto elevation = grid_get(Hdr::Elevation);
    const int32_t nz = std::min(m_nodeCountZ, slowness->length3());
    int64_t above = 0;
    int64_t below = 0;
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!cover->get(i, j) || !slowness->has_trace(i, j)) continue;
            // Index of the node just above the surface: with a top of 200, spacing 10 and
            // elevation 165, 3.5 becomes 3, so node 3 at 170 is above ground and node 4 at 160
            // below.
            const int32_t top = truncate_index((m_maximumZ - elevation->get(i, j)) / m_nodeSpacingZ);
            // A surface outside the column leaves the column as it is.
            if (top < 0) {
                ++above;
                continue;
            }
            // The step below reads node top + 1, so the last usable top is nz - 2.
            if (top > nz - 2) {
                ++below;
                continue;
            }
            float* s = slowness->trace_pointer(i, j);
            s[top] = std::max(s[top], s[top + 1]);
            // Must run upward from the surface, since each node uses the value just set below it.
            // With 1.0 at the top node and a factor of 1.5, the nodes above get at least 1.5, then
            // 2.25, then the cap of 2.5. The cap also lowers larger values already present.
            for (int32_t k = top - 1; k >= 0; --k) s[k] = std::min(2.5f, std::max(s[k], factor * s[k + 1]));
        }
    // The columns are counted in the loop and reported here, so a call gives at most one message
    // of each kind however many columns are affected.
    if (above > 0) VELMORA_REPORT("bad i1: " + std::to_string(above) + " columns with the surface above the model");
    if (below > 0) VELMORA_REPORT("bad i2: " + std::to_string(below) + " columns with the surface below the model");
}

// ============================================================================
// Residual columns
// ============================================================================

bool AANS_Model::residual_tables(const RootPath& at, bool adopt, bool flag)
{
    // Writes the model, its arrays and its residual columns below the given folder. The old folder
    // is remembered because the saving steps work on m_folder, which is pointed at the new place
    // meanwhile. The early return for a folder that cannot be created comes before that switch, so
    // it has nothing to restore.
    const RootPath oldFolder = m_folder;
    const bool oldExists = m_folderExists;
    auto& fs = VelmoraFileSystem::instance();
    if (!at.valid() || !fs.dir_create(at)) {
        VELMORA_REPORT("AANS_Model::residual_tables cannot create \"" + at.text() + "\"");
        return saved(false, at);
    }
    m_folder = at;
    m_folderExists = true;
    // After a failed write the rest would fail alike: nothing more is tried.
    bool ok = Model_Base::save() && threeD_save();
    const RootPath shotFolder = at.child("ShotTable");
    const RootPath stationFolder = at.child("StationTable");
    auto shots = std::make_shared<TableFileManager>(shotFolder, "Shot");
    auto stations = std::make_shared<TableFileManager>(stationFolder, "Station");
    const std::vector<std::pair<std::shared_ptr<TableFileManager>, std::shared_ptr<Table>>> stores = {
        {shots, m_shotTable}, {stations, m_stationTable}};
    // The whole table is written only to a store with fewer than 2 rows; a fuller one keeps its
    // rows and receives just the residual columns below. Absent tables are skipped.
    for (const auto& [store, table] : stores)
        if (ok && table && store->row_count() < 2)
            ok = saved(store->table_save(table, flag), table == m_shotTable ? shotFolder : stationFolder);
    for (const char* column : {Hdr::AANS_Residual, Hdr::AANS_Error, Hdr::AANS_Error_SC, Hdr::AANS_DirectVelocity,
                               Hdr::AANS_DirectVelocity_Count})
        for (const auto& [store, table] : stores)
            if (ok && table && table->column_exists(column)) {
                // The result is held in a variable so that save_failure is asked after the write
                // has finished; as arguments of one call the two could be evaluated in either
                // order.
                const bool stored = store->column_save(table, column, true);
                ok = saved(stored, store->save_failure());
            }
    // Adopting leaves m_folder on the new place and switches to the new stores, whether or not
    // every write succeeded; the return value carries that. Without it the model goes back to its
    // former folder and keeps its former stores, so the call acts as an export.
    if (adopt) {
        m_shotStore = shots;
        m_stationStore = stations;
        return ok;
    }
    m_folder = oldFolder;
    m_folderExists = oldExists;
    return ok;
}

}  // namespace Tarnwick
