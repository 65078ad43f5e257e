/*
 * Fits a layered density volume to six observed gravity component grids by repeated forward
 * computation and damped correction steps. run() checks the record, copies the input densities to
 * the output volume and then iterates: compute the fields of the current densities, let the
 * workers form a derivative per cell, derive one common step factor, and let the workers apply it.
 * Each worker has its own block of layers, so the shared volumes are written in disjoint layers
 * without a lock. All compute() calls must end before the first change(), because the step factor
 * comes from the sums of all workers.
 */
#include "data/Job/gravityinversion_gaussseidel.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Job/joboptions.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {
const char* kSource = "data/Job/gravityinversion_gaussseidel";
constexpr const char* kRun = "GravityInversion_GaussSeidel::run() ";
constexpr const char* kSuffix = "Inversion";
constexpr const char* kDerivative = "Derivative";
constexpr const char* kDistance = "DistanceFromEdge";
// The position in this list is the component index for observed and computed, so the order has to
// agree with the constants XX to ZZ that cell_derivative() uses.
const char* const kNames[GravityInversion_Derivative::kComponents] = {"Txx", "Txy", "Txz", "Tyy", "Tyz", "Tzz"};

// Runs the body for every worker on a thread of its own and joins them all;
// a worker whose thread cannot start runs on the caller (one report).
void runAll(const std::vector<std::shared_ptr<GravityInversion_Derivative>>& list,
            void (GravityInversion_Derivative::*body)())
{
    std::vector<std::thread> threads;
    std::vector<GravityInversion_Derivative*> here;
    for (const auto& w : list) {
        try {
            // The lambda holds its own shared pointer, so the worker lives at least as long as its
            // thread needs it.
            threads.emplace_back([w, body] { ((*w).*body)(); });
        } catch (const std::system_error&) {
            if (here.empty()) VELMORA_REPORT("cannot start an inversion thread: its layers run here");
            here.push_back(w.get());
        }
    }
    // These run after all threads have been started and before the join, so the caller works
    // alongside the threads instead of delaying their start.
    for (auto* w : here) (w->*body)();
    for (auto& t : threads) t.join();
}

// True also guarantees that the grid and both of its arrays exist, so callers may use them without
// further null checks.
bool gridMatches(const std::shared_ptr<GravityModel_Grid>& g, int32_t nx, int32_t ny)
{
    return g && g->values && g->valid && g->values->length1 == nx && g->values->length2 == ny &&
           g->valid->length1 == nx && g->valid->length2 == ny;
}
}  // namespace

// ---- one worker ------------------------------------------------------------------------

void GravityInversion_Derivative::compute()
{
    // Workers are reused in every iteration, so the previous derivatives and sums have to go
    // first. Cells outside the valid mask are skipped below and keep this 0.
    derivatives->fill(0.0);
    sum_abs = 0.0;
    count = 0.0;
    // The mask of the XX component stands for all six components, here as well as in
    // cell_derivative() and change().
    const Array_Bool_2D& valid = *observed[XX]->valid;
    for (int32_t l = first_layer; l <= last_layer; ++l)
        for (int32_t r = 0; r < valid.length1; ++r)
            for (int32_t c = 0; c < valid.length2; ++c) {
                if (!valid.m_data[r][c]) continue;
                const double g = cell_derivative(r, c, l);
                // The array holds only this worker's layers: with first_layer 4, layer 6 is stored
                // at index 2.
                derivatives->m_data[r][c][l - first_layer] = g;
                count += 1.0;
                sum_abs += std::fabs(g);
            }
}

// Treats the cell as a point mass at its centre and sums, over the grid nodes around it, the
// misfit of each component times the response of that component to the cell. A positive sum means
// that more density here would increase the misfit, which is why change() subtracts it. Only reads
// shared data, so the workers can call it in parallel.
double GravityInversion_Derivative::cell_derivative(int32_t r, int32_t c, int32_t l) const
{
    const double s = cell;
    const double z = centre->get(r, c, l);
    // The volume of the cell, height times the squared side. Density is left out, so the response
    // is per unit of density.
    const double m = height->get(r, c, l) * s * s;
    const Array_Bool_2D& valid = *observed[XX]->valid;
    const int32_t nx = valid.length1;
    const int32_t ny = valid.length2;
    double* const* obs[kComponents];
    double* const* cmp[kComponents];
    for (int k = 0; k < kComponents; ++k) {
        obs[k] = observed[k]->values->m_data;
        cmp[k] = computed[k]->values->m_data;
    }
    double* const* elevation = acquisition->values->m_data;
    double sum = 0.0;
    // The window is a square of nodes, not a circle, and is clipped at the grid edge: with r = 2,
    // radius 20 and nx = 50, i runs from 0 to 22.
    for (int32_t i = std::max(0, r - radius); i <= std::min(nx - 1, r + radius); ++i) {
        const double dx = (i - r) * s;
        for (int32_t j = std::max(0, c - radius); j <= std::min(ny - 1, c + radius); ++j) {
            if (!valid.m_data[i][j]) continue;
            const double dy = (j - c) * s;
            const double dz = elevation[i][j] - z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            // A node exactly at the cell centre would divide by zero below. Written as a negated
            // comparison, the test also skips a distance that is NaN.
            if (!(d2 > 0.0)) continue;
            const double D = std::sqrt(d2);
            // Divides by the fifth power of the distance; the squared offsets in the sum bring
            // this back to an inverse cube. For dx = dy = 0 and dz = 2 the divisor is 4 * 4 * 2 =
            // 32 and the ZZ term has the factor 8, which gives 1/4, or 2 / 2^3.
            const double L = 0.06674 * m / (d2 * d2 * D);
            sum += (cmp[XX][i][j] - obs[XX][i][j]) * (2 * dx * dx - dy * dy - dz * dz) * L +
                   (cmp[YY][i][j] - obs[YY][i][j]) * (2 * dy * dy - dx * dx - dz * dz) * L +
                   (cmp[ZZ][i][j] - obs[ZZ][i][j]) * (2 * dz * dz - dx * dx - dy * dy) * L +
                   (cmp[XY][i][j] - obs[XY][i][j]) * 3 * dx * dy * L +
                   (cmp[YZ][i][j] - obs[YZ][i][j]) * 3 * dy * dz * L +
                   (cmp[XZ][i][j] - obs[XZ][i][j]) * 3 * dx * dz * L;
        }
    }
    return sum;
}

// Turns the derivatives into new densities, layer by layer: remove the layer's mean, correct the
// interior nodes, then fill and smooth the whole layer. Needs the derivatives of compute() and the
// change_scalar that run() sets in between.
void GravityInversion_Derivative::change()
{
    const Array_Bool_2D& valid = *observed[XX]->valid;
    const int32_t nx = valid.length1;
    const int32_t ny = valid.length2;
    // max_layer is inclusive, so 0 lets only layer 0 change. Deeper layers keep both their
    // densities and their values in derivative_volume.
    for (int32_t l = first_layer; l <= last_layer && l <= max_layer; ++l) {
        const int32_t k = l - first_layer;
        double total = 0.0;
        // The tiny start value makes the mean of a layer without interior nodes 0 instead of 0 /
        // 0.
        double n = 1e-10;
        for (int32_t r = 0; r < nx; ++r)
            for (int32_t c = 0; c < ny; ++c) {
                if (valid.m_data[r][c] && distance->get(r, c) > 5) {
                    total += derivatives->m_data[r][c][k];
                    n += 1.0;
                } else {
                    // Nodes at a distance of 5 or less from the edge, and invalid ones, stay out
                    // of the mean.
                    derivatives->m_data[r][c][k] = 0.0;
                }
            }
        const double g_mean = total / n;
        Interpolator_EmptyGrid fill(nx, ny, true);
        int64_t added = 0;
        for (int32_t r = 0; r < nx; ++r)
            for (int32_t c = 0; c < ny; ++c) {
                if (!valid.m_data[r][c] || distance->get(r, c) < 6) {
                    derivative_volume->m_data[r][c][l] = 0.0f;
                    continue;
                }
                // Without its mean the correction moves density around within the layer instead of
                // shifting the whole layer: derivatives of 1, 2 and 6 have the mean 3 and become
                // -2, -1 and 3.
                const double d = derivatives->m_data[r][c][k] - g_mean;
                derivative_volume->m_data[r][c][l] = static_cast<float>(d);
                double u = density->m_data[r][c][l];
                // The step is relative to the current density. With delta 0.02 and an average
                // derivative of 4, change_scalar is 0.005; d = 8 then gives 0.04, and a density of
                // 2.5 becomes 2.4.
                u = u - d * change_scalar * u;
                // Limits the density to the range 1.6 to 3.0 before it enters the fill. With the
                // arguments in this order a NaN ends up as 1.6.
                u = std::min(3.0, std::max(1.6, u));
                fill.add(r, c, static_cast<float>(u), 1.0f);
                ++added;
            }
        // Without an interior node the layer keeps its density: a fill of
        // nothing would be all zeros.
        if (added == 0) continue;
        // Only corrected interior nodes were added, but the loop below writes the result to every
        // node, so the rim and the invalid nodes take their densities from the fill.
        auto result = fill.compute(30, false);
        result->smooth(1);
        double sum = 0.0;
        // These four values serve only the log line.
        double written = 1e-10;
        double lo = 10000000.0;
        double hi = 0.0;
        for (int32_t r = 0; r < nx; ++r)
            for (int32_t c = 0; c < ny; ++c) {
                const float v = result->get(r, c);
                density->m_data[r][c][l] = v;
                sum += v;
                written += 1.0;
                lo = std::min(lo, static_cast<double>(v));
                hi = std::max(hi, static_cast<double>(v));
            }
        if (l < 5) {
            // One write per line, so that the workers' lines do not mix.
            std::ostringstream line;
            line << "GravityInversion_Derivative::change() " << " iz " << l << " average " << g_mean << " averaged "
                 << sum / written << " min " << lo << " max " << hi << " count " << written << "\n";
            std::cout << line.str() << std::flush;
        }
    }
}

// ---- the job -------------------------------------------------------------------------------

const JobOptions& GravityInversion_GaussSeidel::declaredOptions()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const JobOptions options{
        JobOption::count("leInversionIter", 2, 1, 100),
        JobOption::count("leInversionRadius", 20, 5, 100),
        JobOption::count("leInversionSmoothRadius", 0, 0, 10),
        JobOption::count("comboInversionMaxLayer", 0, 0, 1000),
        // The project and model inverted, and the density columns read and
        // written.
        JobOption::name("GravityProject", true),
        JobOption::name("GravityModel", true),
        JobOption::name("comboInversionDensityIn", true),
        JobOption::name("comboInversionDensityOut", true),
    };
    return options;
}

// Splits the layers into exactly count blocks of equal size, rounded up; both ends are inclusive.
// 10 layers for 4 workers give blocks of 3: 0-2, 3-5, 6-8 and 9-9. Trailing blocks can be empty,
// with first above last: 5 layers for 4 workers give 0-1, 2-3, 4-4 and 5-4, and the loops over the
// last one do nothing.
std::vector<std::pair<int32_t, int32_t>> GravityInversion_GaussSeidel::layer_ranges(int32_t layers, unsigned count)
{
    std::vector<std::pair<int32_t, int32_t>> ranges;
    if (layers < 1 || count < 1) return ranges;
    const int32_t b = static_cast<int32_t>((layers + static_cast<int64_t>(count) - 1) / count);
    for (unsigned i = 0; i < count; ++i) {
        // Computed in 64 bits, since the start of a trailing block can lie beyond the layer count;
        // it is cut back to layers before it is narrowed.
        const int64_t first = static_cast<int64_t>(b) * i;
        const int64_t last = std::min<int64_t>(layers - 1, first + b - 1);
        ranges.emplace_back(static_cast<int32_t>(std::min<int64_t>(first, layers)), static_cast<int32_t>(last));
    }
    return ranges;
}

// Builds the workers with their layer ranges and buffers; run() hands them the grids and volumes
// later. A count of 0 leaves the number to worker_thread_count(), and there are never more workers
// than layers. Without a model or a layer the list stays empty.
void GravityInversion_GaussSeidel::workers_create(unsigned count)
{
    workers.clear();
    if (!model || model->m_numZ < 1) return;
    const unsigned cap = static_cast<unsigned>(model->m_numZ);
    const unsigned n = count > 0 ? std::min(count, cap) : worker_thread_count(cap);
    const auto ranges = layer_ranges(model->m_numZ, n);
    // The first block is always a full one, so its length is the block size. Every worker gets a
    // buffer of this depth, also one whose own block is shorter.
    const int32_t b = ranges.empty() ? 1 : ranges.front().second - ranges.front().first + 1;
    for (const auto& [first, last] : ranges) {
        auto w = std::make_shared<GravityInversion_Derivative>();
        w->first_layer = first;
        w->last_layer = last;
        w->derivatives = std::make_shared<Array_Double_3D>(model->m_numX, model->m_numY, b);
        workers.push_back(w);
    }
}

void GravityInversion_GaussSeidel::fail(const std::string& reason)
{
    result_failed(kRun + reason);
}

void GravityInversion_GaussSeidel::run()
{
    setJobName("Gravity inversion");
    const JobRecord o = record(declaredOptions());
    // The project, model and density columns are opened and written: a
    // record without one of them is refused.
    const std::string root = o.root();
    if (root.empty()) return fail(std::string("the record names no ") + Hdr::VelmoraPath);
    std::string projectName, modelName, densityIn, densityOut;
    for (const auto& [key, value] : {std::pair<const char*, std::string*>{"GravityProject", &projectName},
                                     {"GravityModel", &modelName},
                                     {"comboInversionDensityIn", &densityIn},
                                     {"comboInversionDensityOut", &densityOut}}) {
        // Tested for each key in turn, so the message names the first one that is absent.
        if (!o.holds(key)) return fail(std::string("the record names no ") + key);
        *value = o.text(key);
    }
    const int32_t iterations = o.count("leInversionIter");
    const int32_t radius = o.count("leInversionRadius");
    const int32_t smoothRadius = o.count("leInversionSmoothRadius");
    const int32_t maxLayer = o.count("comboInversionMaxLayer");

    // The names become parts of folder and file paths, so they are checked before any path is
    // built from them.
    for (const std::string* name : {&projectName, &modelName, &densityIn, &densityOut})
        if (!path_name_valid(*name)) return fail("refused name \"" + name_printable(*name) + "\"");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The project must be there already: the job never creates one.
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    const RootPath projectFolder = VelmoraAppData::gravityProject_path(dataRoot, projectName);
    if (!fs.dir_exists(dataRoot.path()) || !fs.dir_exists(projectFolder))
        return fail("no gravity project \"" + projectName + "\" under \"" + root + "\"");
    project = std::make_shared<GravityProject>(dataRoot, projectName);
    if (!project->valid()) return fail("cannot open gravity project \"" + projectName + "\"");
    // Looks for the options file of the model first, so that a missing model is refused before
    // model_open() is called.
    if (!fs.file_exists(projectFolder.child("Models", modelName).child("options.data")))
        return fail("no gravity model \"" + modelName + "\"");
    model = project->model_open(modelName);
    if (!model->valid()) return fail("cannot open gravity model \"" + modelName + "\"");
    if (model->m_numZ < 1) return fail("the model has no layer");
    const int32_t nx = model->m_numX;
    const int32_t ny = model->m_numY;

    auto in = model->volume_get(densityIn);
    auto out = model->volume_get(densityOut);
    auto derivative = model->volume_get(kDerivative);
    if (!model->forward_inputs_match(densityOut)) return fail("the model's volumes do not match its lattice");
    if (derivative->length1 != nx || derivative->length2 != ny || derivative->length3 != model->m_numZ)
        return fail("the volume \"Derivative\" does not match the model's lattice");
    // Every iteration starts from the output volume, so it has to hold the input densities before
    // the first forward computation.
    out->copy_from(in);

    std::shared_ptr<GravityModel_Grid> observed[GravityInversion_Derivative::kComponents];
    for (int k = 0; k < GravityInversion_Derivative::kComponents; ++k) {
        auto g = model->grid_get(kNames[k]);
        if (!gridMatches(g, nx, ny)) return fail(std::string("the grid \"") + kNames[k] + "\" does not match the model's lattice");
        // The smoothing here and the mean shift in every iteration change the grid, so they are
        // applied to a clone.
        observed[k] = g->clone();
        observed[k]->values->smooth(smoothRadius);
    }
    // Measured on the XX mask, the same one the workers test. The workers use this array; the grid
    // filled below is the copy stored with the model.
    auto distance = observed[0]->valid->distance_from_edge();
    auto distanceGrid = model->grid_get(kDistance);
    if (!gridMatches(distanceGrid, nx, ny)) {
        distanceGrid = std::make_shared<GravityModel_Grid>(kDistance, nx, ny);
        // Has to be entered in the model's grids, or grids_save() would not write it.
        model->grids[kDistance] = distanceGrid;
    }
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            distanceGrid->valid->m_data[i][j] = observed[0]->valid->m_data[i][j];
            distanceGrid->values->m_data[i][j] = distance->get(i, j);
        }
    // The values were written directly into the array, so the cached minimum and maximum have to
    // be marked as outdated.
    distanceGrid->values->minmax_stale = true;
    if (!save_check(model->grids_save(), model->folder.child("grids.data")))
        return;

    // Created once, since the layer split does not change between iterations.
    workers_create();
    // The relative density change that a derivative of average size causes. It shrinks by a factor
    // of 0.8 per iteration: 0.02, 0.016, 0.0128.
    double delta = 0.02;
    for (int32_t iter = 1; iter <= iterations; ++iter) {
        char text[64];
        std::snprintf(text, sizeof text, "%d of %d", iter, iterations);
        setCurrent(text);
        // Reads the output volume, and so includes the corrections of the previous iteration.
        if (!model->computeForward_Integration(kSuffix, static_cast<double>(radius), densityOut, false))
            return fail("the forward computation could not run");
        std::shared_ptr<GravityModel_Grid> computed[GravityInversion_Derivative::kComponents];
        std::cout << kRun << " iter " << iter;
        for (int k = 0; k < GravityInversion_Derivative::kComponents; ++k) {
            computed[k] = model->grid_get(std::string(kNames[k]) + "_" + kSuffix);
            // Must precede the shift, which uses the mean it refreshes. The shift in turn precedes
            // the error printout and the derivatives, so both see the shifted observed grid.
            computed[k]->statistics_update();
            observed[k]->mean_shift(computed[k]->mean);
        }
        for (int k = 0; k < GravityInversion_Derivative::kComponents; ++k)
            std::cout << " " << kNames[k] << " error " << observed[k]->mean_abs_difference(computed[k]);
        std::cout << std::endl;
        setCurrent("computing derivatives");
        // Set anew in every iteration because the computed grids are looked up again after each
        // forward computation. The workers share these objects and have only their derivatives and
        // sums to themselves.
        for (const auto& w : workers) {
            w->max_layer = maxLayer;
            w->distance = distance;
            w->derivative_volume = derivative;
            w->radius = radius;
            w->cell = model->m_size;
            w->density = out;
            w->centre = model->volume_get(Hdr::PrismCenterZ);
            w->height = model->volume_get(Hdr::PrismHeight);
            w->acquisition = model->grid_get(Hdr::AcquisitionElevation);
            for (int k = 0; k < GravityInversion_Derivative::kComponents; ++k) {
                w->observed[k] = observed[k];
                w->computed[k] = computed[k];
            }
        }
        runAll(workers, &GravityInversion_Derivative::compute);
        double sum = 0.0;
        double count = 0.0;
        // The threads have been joined, so the sums can be read without a lock. Adding sums and
        // counts, rather than averaging the workers' averages, gives each cell the same weight
        // even when the blocks differ in size.
        for (const auto& w : workers) {
            sum += w->sum_abs;
            count += w->count;
        }
        const double average = sum / (count + 1e-10);
        // No misfit left (or none that can be measured): nothing to change.
        const bool step = std::isfinite(average) && average >= 1e-30;
        // One factor for all workers, so that a layer's step does not depend on how the layers
        // were split.
        const double changeScalar = step ? delta / average : 0.0;
        // Reduced before the log line, which therefore shows the delta of the next iteration. It
        // also shrinks when the step is skipped.
        delta *= 0.8;
        std::cout << kRun << " iter " << iter << " average_derivative " << average << " change_scalar "
                  << changeScalar << " delta_density " << delta << std::endl;
        if (step) {
            for (const auto& w : workers) w->change_scalar = changeScalar;
            runAll(workers, &GravityInversion_Derivative::change);
            // change() writes straight into the arrays of both volumes, so their cached ranges are
            // outdated.
            out->minmax_stale = true;
            derivative->minmax_stale = true;
            out->decay_max(1.001f);
        }
        // The first volume that cannot be stored ends the iterations.
        if (!save_check(model->volume_set(densityOut, out), model->volume_file(densityOut)) ||
            !save_check(model->volume_set(kDerivative, derivative), model->volume_file(kDerivative)))
            return;
    }
    // Reached only when both volumes were stored in every iteration.
    result_success();
}

}  // namespace Tarnwick
