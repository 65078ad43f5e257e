// Tools_VNS: the per-layer workers, the coverage checks and the plane
// dispatchers that run one thread per layer.
#include "data/VNS/tools_vns.h"

#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tools_vns";

constexpr const char* kSmoothRadius = "SmoothRadius";
// The all-at-once dispatchers keep no more threads than this in flight.
constexpr size_t kMaxInFlight = 64;

// Velocity has no array of its own among the workers here; a request for it is turned into one for
// slowness. Any other name passes through. Applying it to a name that is already mapped changes
// nothing, so dispatchers and workers can both call it on the same name.
std::string stored(const std::string& name) { return name == Hdr::Velocity ? std::string(Hdr::Slowness) : name; }

// Field sizes checked by the workers of one dispatcher call; each kind of
// mismatch is reported once per call.
struct LengthReports {
    // Atomic because the layer threads of a call test and set these flags at the same time;
    // exchange(true) hands back the old value, so just the first thread to find a mismatch sees
    // false and reports it.
    std::atomic<bool> len1{false};
    std::atomic<bool> len2{false};
};
// Set by runPlanes around each worker body, so a worker reaches the flags of its own dispatcher
// call without a parameter. It is null when a worker is called directly, and fieldFits then
// reports each mismatch.
thread_local LengthReports* t_lengthReports = nullptr;

// A null field counts as a mismatch in both lengths, so it can produce both reports. Callers leave
// the layer's values as they are when this returns false, since the loops that follow index the
// field by nx and ny.
bool fieldFits(const std::shared_ptr<Array_Float_2D>& field, int32_t nx, int32_t ny, LengthReports* reports)
{
    bool ok = true;
    if (!field || field->length1 != nx) {
        if (!reports || !reports->len1.exchange(true)) VELMORA_REPORT("len1");
        ok = false;
    }
    if (!field || field->length2 != ny) {
        if (!reports || !reports->len2.exchange(true)) VELMORA_REPORT("len2");
        ok = false;
    }
    return ok;
}

// What a worker needs to walk one layer: the node counts, the grid and the coverage mask. Workers
// visit nodes by (i, j) and skip those the mask leaves out, so values outside the coverage are
// neither read as input nor written.
struct LayerFrame {
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nz = 0;
    std::shared_ptr<ModelGrid> grid;
    std::shared_ptr<Array_Bool_2D> cover;
};

// Fills f and says whether the layer can be worked on. The layer must lie in 0 .. nz-1 and the
// grid must have nodes in both directions. Dispatchers call it with layer 0 as a test that the
// model has at least one layer. On false f may be partly filled and must not be used.
bool frameOf(const std::shared_ptr<TomoVNS>& model, int32_t layer, LayerFrame& f)
{
    if (!model || !model->grid()) return false;
    f.grid = model->grid();
    f.nx = f.grid->nodeCountX();
    f.ny = f.grid->nodeCountY();
    f.nz = model->m_nodeCountZ;
    {
        // The grid's array map is shared by the layer threads.
        std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
        f.cover = f.grid->array_bool(Hdr::RayPath_Coverage, false);
    }
    return layer >= 0 && layer < f.nz && f.nx > 0 && f.ny > 0;
}

// The layer-k sample of a column, or null when the column is missing or too
// short (such a column is skipped).
float* at(const std::shared_ptr<Partial3D_Float>& a, int32_t i, int32_t j, int32_t k)
{
    // Just the upper end is tested, so k must not be negative; the callers get that from frameOf
    // or from loops that start at 0. The pointer refers to the column itself, and writing through
    // it changes the array.
    if (!a || k >= a->length3()) return nullptr;
    float* c = a->trace_data(i, j);
    return c ? c + k : nullptr;
}

// Array_Float_2D::window_mean over the covered cells only: the field holds
// no values outside the coverage, and a mean that took them in would pull
// the edge columns towards 0.
float coveredWindowMean(const Array_Float_2D& field, const Array_Bool_2D& cover, int32_t i, int32_t j, int32_t c)
{
    // Weights fall off with the number of grid steps along both axes: 1 at the node, 1/2 one step
    // away, 1/3 two steps away. With c = 1, a node of 4 whose one other covered neighbour, a step
    // away, holds 1 gives (4 + 0.5) / 1.5 = 3.
    double sum = 0.0;
    // The tiny start value keeps the division defined when no cell in the window is covered; the
    // result is then 0. Beside a real weight it has no effect.
    double weights = 1e-20;
    for (int32_t k = std::max(0, i - c); k <= std::min(field.length1 - 1, i + c); ++k)
        for (int32_t l = std::max(0, j - c); l <= std::min(field.length2 - 1, j + c); ++l) {
            if (!cover.get(k, l)) continue;
            // The distance is |i-k| + |j-l|, not the straight line, so a diagonal neighbour counts
            // as two steps and weighs 1/3.
            const float w = 1.0f / (static_cast<float>(std::abs(i - k) + std::abs(j - l)) + 1.0f);
            sum += static_cast<double>(w) * field.m_data[k][l];
            weights += w;
        }
    return static_cast<float>(sum / weights);
}

// ---- dispatch -------------------------------------------------------------------------

int32_t hardwareOf(const VNS_Dispatch& d)
{
    // A positive explicit count wins, then the callback, then the standard library.
    // hardware_concurrency may return 0 when the number is unknown; batch_threads raises such a
    // value to 2.
    if (d.hardware > 0) return d.hardware;
    if (d.machine) return static_cast<int32_t>(d.machine());
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

// Runs work(plane) for every plane on its own thread, batched or all at once
// with `pauseMs` between the starts. A plane whose thread cannot start runs
// on the calling thread once the threads before it have joined.
void runPlanes(const std::vector<int32_t>& planes, bool batched, int32_t pauseMs, const VNS_Dispatch& d,
               const std::function<void(int32_t)>& work, const std::string& who)
{
    LengthReports reports;
    // The pointer is cleared again after the work because body also runs on the calling thread for
    // refused planes. That thread outlives reports and would otherwise keep a pointer to a dead
    // local.
    auto body = [&work, &reports](int32_t plane) {
        t_lengthReports = &reports;
        work(plane);
        t_lengthReports = nullptr;
    };
    int32_t refused = 0;
    auto start = [&](int32_t plane, std::deque<std::thread>& running, std::vector<int32_t>& failed) {
        // The refuseStart callback can turn a plane away before a thread is tried; it is then
        // handled just like a failed thread start.
        bool ok = !(d.refuseStart && d.refuseStart(plane));
        if (ok) {
            // The std::thread constructor throws system_error when the system can't supply a
            // thread. The deque is unchanged in that case, so running holds real threads and the
            // plane goes to failed instead.
            try {
                running.emplace_back(body, plane);
            } catch (const std::system_error&) {
                ok = false;
            }
        }
        if (!ok) {
            failed.push_back(plane);
            ++refused;
        }
        // The pause follows a refused start as well as a successful one, so n planes add at least
        // n * pauseMs to the call: 20 planes at 100 ms take 2 seconds in pauses alone.
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    };
    auto joinAll = [](std::deque<std::thread>& running) {
        // A std::thread that is destroyed while still joinable terminates the process, so the
        // joins have to come before clear().
        for (auto& t : running) t.join();
        running.clear();
    };
    std::deque<std::thread> running;
    std::vector<int32_t> failed;
    if (batched) {
        const int32_t threads = Tools_VNS::batch_threads(hardwareOf(d));
        for (const auto& batch : Tools_VNS::batch_planes(static_cast<int32_t>(planes.size()), threads)) {
            // The batches hold positions in planes, not plane numbers. The two differ as soon as
            // the list doesn't start at 0, hence the lookup.
            for (int32_t index : batch) start(planes[static_cast<size_t>(index)], running, failed);
            joinAll(running);
            // Refused planes of this batch run here, after its threads are done and before the
            // next batch starts, so a batch is complete when the loop moves on. failed must be
            // emptied or the planes would run again with the next batch.
            for (int32_t plane : failed) body(plane);
            failed.clear();
        }
    } else {
        for (int32_t plane : planes) {
            // Waits for the oldest thread, not for whichever ends first. A slow oldest plane
            // therefore holds up new starts even if later ones have finished.
            if (running.size() >= kMaxInFlight) {
                running.front().join();
                running.pop_front();
            }
            start(plane, running, failed);
        }
        joinAll(running);
        // In this mode the refused planes wait until the very end, when no layer thread is running
        // any more.
        for (int32_t plane : failed) body(plane);
    }
    if (refused > 0)
        VELMORA_REPORT(who + ": " + std::to_string(refused) + " layer threads could not start; ran them in turn");
}

std::vector<int32_t> allPlanes(int32_t nz)
{
    std::vector<int32_t> p;
    for (int32_t k = 0; k < nz; ++k) p.push_back(k);
    return p;
}

}  // namespace

// ============================================================================
// Workers
// ============================================================================

void VNS_InterpolateUsingGrid_Thread::run()
{
    LayerFrame f;
    const int32_t k = layer;
    if (!frameOf(model, k, f) || !model->grid_exists(gridName)) return;
    TomoVNS& m = *model;
    const auto target = m.threeD_Get(stored(arrayName));
    const auto change = m.threeD_Get(Hdr::Change);
    const auto error = m.threeD_Get(Hdr::Error);
    const auto count = m.threeD_Get(Hdr::Count);
    const auto weight = m.threeD_Get(Hdr::Weight);
    const auto method = m.threeD_Get(Hdr::InterpolationMethod);
    const auto level = m.grid_get(gridName);
    if (!level) return;

    // This mean must be gathered before the next loop, which sets the counts of the replaced nodes
    // to 0 and would drop them from the sum. Nodes with a count of 0.1 or less don't take part.
    // The start weight of 1e-5 avoids a division by zero in a layer without counts.
    double valueSum = 0.0;
    double weightSum = 1e-5;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* v = at(target, i, j, k);
            float* c = at(count, i, j, k);
            if (v && c && *c > 0.1f) {
                valueSum += double(*v) * *c;
                weightSum += *c;
            }
        }

    Interpolator_EmptyGrid interp(f.nx, f.ny, true);
    interp.clear();
    std::vector<std::pair<int32_t, int32_t>> replaced;
    int64_t controls = 0;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* v = at(target, i, j, k);
            float* c = at(count, i, j, k);
            float* w = at(weight, i, j, k);
            float* im = at(method, i, j, k);
            // Nodes that lack any of the six columns are passed over before anything is written.
            // So each node in replaced has them all, and the write loop below can dereference at()
            // without a test.
            if (!v || !c || !w || !im || !at(change, i, j, k) || !at(error, i, j, k)) continue;
            *im = 0.0f;
            // A node is replaced if the control grid marks it or its count is below 10. With the
            // grid at 0, a count of 9 is replaced and a count of 10 becomes a control. Replaced
            // nodes get method 2 and count 0, which is the pairing check_counts looks for: a
            // method above 0.5 must not go with a count of 10 or more.
            if (level->get(i, j) > 0.1f || *c < 10.0f) {
                *im = 2.0f;
                *c = 0.0f;
                *w = 0.0f;
                replaced.emplace_back(i, j);
            } else {
                // The count serves as the weight of the control, so a node with a count of 40 is
                // given four times the weight of one with 10.
                interp.add(i, j, *v, *c);
                ++controls;
            }
        }
    // Without controls there is nothing to interpolate from, and without replaced nodes nothing to
    // fill. The values then stay, while the flags and counts set in the loop above remain in
    // place.
    if (controls == 0 || replaced.empty()) return;
    interp.set_mask(f.cover);
    const auto field = interp.compute(5, true);
    if (!field) return;
    for (const auto& [i, j] : replaced) {
        *at(target, i, j, k) = field->get(i, j);
        *at(change, i, j, k) = 0.0f;
        *at(error, i, j, k) = 0.0f;
    }
    if (!edge) return;
    const float mean = static_cast<float>(valueSum / weightSum);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j))
                if (float* v = at(target, i, j, k)) *v = mean;
}

// Refills one side of the polygon from the other. Nodes on the side that stays are the controls,
// the interpolated surface spans the layer, and its local mean is written to the side being
// modified. With modifyInside alone, the outside nodes are controls and the inside nodes change.
// With both flags a node is control and target at once, which smooths the layer; with neither
// there are no controls and nothing changes.
void Tools_VNS::polygonEditLayer(VNS_PolygonEditTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (!frameOf(task.model, k, f) || !task.polygon) return;
    // Positions come from the worker's own copy of the grid.
    const ModelGrid grid(*f.grid);
    const auto target = task.model->threeD_Get(stored(task.arrayName));
    Polygon& polygon = *task.polygon;
    Interpolator_EmptyGrid interp(f.nx, f.ny, true);
    // The answers of the inside test are kept from the first pass so the second uses the same
    // classification and doesn't have to ask the polygon again.
    std::vector<std::vector<char>> inside(static_cast<size_t>(f.nx), std::vector<char>(static_cast<size_t>(f.ny), 0));
    int64_t controls = 0;
    int32_t printed = 0;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* v = at(target, i, j, k);
            if (!v) continue;
            const double x = grid.nodeX(i, j);
            const double y = grid.nodeY(i, j);
            const bool in = polygon.isInside(x, y);
            inside[size_t(i)][size_t(j)] = in ? 1 : 0;
            if ((in && task.modifyOutside) || (!in && task.modifyInside)) {
                interp.add(i, j, *v, 1.0f);
                ++controls;
                // Trace output for at most 20 control nodes outside the polygon, on layer 0 alone
                // so the other layer threads don't print as well.
                if (!in && k == 0 && printed < 20) {
                    ++printed;
                    std::cout << " x " << i << " y " << j << " xc " << x << " yc " << y << std::endl;
                }
            }
        }
    if (controls == 0) return;
    const auto field = interp.compute(40, false);
    if (!field) return;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* v = at(target, i, j, k);
            if (!v) continue;
            const bool in = inside[size_t(i)][size_t(j)] != 0;
            // Takes the mean of the field over a window of 3 rather than the node's own field
            // value. The field is separate from the target, so values written earlier in this loop
            // don't feed into later ones.
            if ((in && task.modifyInside) || (!in && task.modifyOutside)) *v = field->window_mean(i, j, 3);
        }
}

// Smooths one layer in two stages: the interpolated field is smoothed under the coverage mask, and
// each node then receives the window mean of that field with the same radius. A radius of 0 or
// less leaves the layer as it is.
void Tools_VNS::smoothLayer(VNS_SmoothTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (task.radius <= 0 || !frameOf(task.model, k, f)) return;
    const auto target = task.model->threeD_Get(stored(task.arrayName));
    Interpolator_EmptyGrid interp(f.nx, f.ny, true);
    int64_t controls = 0;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j))
                if (float* v = at(target, i, j, k)) {
                    interp.add(i, j, *v, 1.0f);
                    ++controls;
                }
    if (controls == 0) return;
    interp.set_mask(f.cover);
    const auto field = interp.compute(4, false);
    // The check must come before the field is used, as it also catches a null result from compute.
    if (!fieldFits(field, f.nx, f.ny, t_lengthReports)) return;
    field->smooth_masked(task.radius, f.cover);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j))
                if (float* v = at(target, i, j, k)) *v = coveredWindowMean(*field, *f.cover, i, j, task.radius);
}

// Computes one layer of a 3D weighted mean, with the window cut at the model edges and at the ends
// of the column. Input comes from source and output goes to target; they have to be different
// arrays, because neighbouring layer threads read the same samples this one would be overwriting.
void Tools_VNS::smooth3DLayer(VNS_Smooth3DTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (!frameOf(task.model, k, f) || !task.source || !task.target) return;
    const int32_t h = std::max(0, task.horizontalRadius);
    const int32_t v = std::max(0, task.verticalRadius);
    const double s = task.verticalScale;
    // The source may hold fewer samples than the model has layers. Limiting the window to the
    // smaller number keeps src[m] inside the column, and layers below it are left unchanged.
    const int32_t depth = std::min(f.nz, task.source->length3());
    if (k >= depth) return;
    const int32_t m0 = std::max(0, k - v);
    const int32_t m1 = std::min(depth - 1, k + v);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* out = at(task.target, i, j, k);
            if (!out) continue;
            double sum = 0.0;
            double weights = 0.0;
            for (int32_t a = std::max(0, i - h); a <= std::min(f.nx - 1, i + h); ++a)
                for (int32_t b = std::max(0, j - h); b <= std::min(f.ny - 1, j + h); ++b) {
                    if (!f.cover->get(a, b)) continue;
                    const float* src = task.source->trace_data(a, b);
                    if (!src) continue;
                    // The horizontal weight drops steeply: 1 at the node, 0.2 / 1.2 = 1/6 one step
                    // away along an axis and 1/36 at a diagonal neighbour. Distant columns add
                    // little even with a large radius.
                    const double wab = 0.2 / (std::abs(a - i) + 0.2) * (0.2 / (std::abs(b - j) + 0.2));
                    for (int32_t m = m0; m <= m1; ++m) {
                        // verticalScale sets how far the mean reaches up and down. With s = 1 the
                        // next layer weighs 1/2 and the one after it 1/3; with s = 4 they weigh
                        // 4/5 and 4/6.
                        const double w = wab * (s / (std::abs(m - k) + s));
                        sum += w * src[m];
                        weights += w;
                    }
                }
            *out = static_cast<float>(sum / (1e-12 + weights));
        }
}

// Smooths one layer with a weight per node. Masked nodes don't serve as controls, yet they still
// receive a value from the smoothed field at the end, so the mask limits what goes in and not what
// is written.
void Tools_VNS::smoothLayerWeighted(VNS_SmoothWeightedTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (task.radius <= 0 || !frameOf(task.model, k, f)) return;
    const auto target = task.model->threeD_Get(stored(task.arrayName));
    auto weightField = std::make_shared<Array_Float_2D>(f.nx, f.ny);
    // Nodes that never become a control keep this floor weight, the same minimum that controls get
    // below, so the weighted smoothing finds a positive weight at each node.
    weightField->fill(0.1f);
    Interpolator_EmptyGrid interp(f.nx, f.ny, true);
    int64_t controls = 0;
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* v = at(target, i, j, k);
            const float* w = at(task.weights, i, j, k);
            if (!v || !w) continue;
            if (task.mask) {
                const float* fixed = at(task.mask, i, j, k);
                // When the mask is the interpolation method array, the threshold leaves out nodes
                // marked 2 by the grid interpolation and keeps those marked 0. A column missing
                // from the mask counts as not masked.
                if (fixed && *fixed >= 0.5f) continue;
            }
            const float wv = std::max(0.1f, *w);
            interp.add(i, j, *v, wv);
            weightField->m_data[i][j] = wv;
            ++controls;
        }
    if (controls == 0) return;
    interp.set_mask(f.cover);
    const auto field = interp.compute(15, true);
    if (!fieldFits(field, f.nx, f.ny, t_lengthReports)) return;
    field->smooth_weighted_masked(weightField, f.cover, task.radius, 0.1f);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j))
                if (float* v = at(target, i, j, k)) *v = field->get(i, j);
}

// ============================================================================
// Checks and counts
// ============================================================================

void Tools_VNS::check_counts(const std::shared_ptr<TomoVNS>& model, const std::string& label)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    const auto method = model->threeD_Get(Hdr::InterpolationMethod);
    const auto count = model->threeD_Get(Hdr::Count);
    for (int32_t k = 0; k < f.nz; ++k) {
        int64_t bad = 0;
        for (int32_t i = 0; i < f.nx; ++i)
            for (int32_t j = 0; j < f.ny; ++j) {
                if (!f.cover->get(i, j)) continue;
                const float* im = at(method, i, j, k);
                const float* c = at(count, i, j, k);
                if (im && c && *im > 0.5f && *c >= 10.0f) ++bad;
            }
        if (bad > 0) std::cout << "Tools_VNS::check_counts " << " " << label << ":  z " << k << " numbad " << bad
                               << std::endl;
    }
}

// Sums the counts of the covered columns per layer. The result has one entry per layer and at
// least one entry, filled with 0, even for a null model, so callers need no null test.
std::shared_ptr<Array_I64_1D> Tools_VNS::count_by_layer(const std::shared_ptr<TomoVNS>& model)
{
    const int32_t nz = model ? std::max(1, model->m_nodeCountZ) : 1;
    auto sums = std::make_shared<Array_I64_1D>(static_cast<uint64_t>(nz));
    sums->fill(0);
    LayerFrame f;
    if (!frameOf(model, 0, f)) return sums;
    const auto count = model->threeD_Get(Hdr::Count);
    const int32_t depth = std::min(nz, count->length3());
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            const float* c = count->trace_data(i, j);
            if (!c) continue;
            // The running sum goes back to a whole number after each column, so with a sum of 5 a
            // count of 2.7 leads to 7.
            for (int32_t k = 0; k < depth; ++k)
                sums->m_data[k] = static_cast<int64_t>(static_cast<double>(sums->m_data[k]) + c[k]);
        }
    return sums;
}

// The rule checked is that a column exists exactly where the node is covered; a covered node
// without a column and a column outside the coverage both count as errors. The search stops at the
// first bad node, and one line is printed per array name.
void Tools_VNS::checkCoverageArrayConsistency(const std::shared_ptr<TomoVNS>& model)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    for (const auto& name : model->threeD_names()) {
        // Velocity is skipped because the code here works on slowness in its place.
        if (name == Hdr::Velocity) continue;
        const auto a = model->threeD_Get(name);
        bool bad = false;
        for (int32_t i = 0; i < f.nx && !bad; ++i)
            for (int32_t j = 0; j < f.ny && !bad; ++j)
                bad = f.cover->get(i, j) != (a->trace_data(i, j) != nullptr);
        if (bad) std::cout << "Tools_VNS::checkCoverageArrayConsistency ERROR " << name << std::endl;
    }
}

// Tests the same rule as checkCoverageArrayConsistency for a single array and returns the outcome.
// A model without a usable frame gives false too, without a report.
bool Tools_VNS::checkAllocation(const std::shared_ptr<TomoVNS>& model, const std::string& name)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return false;
    const auto a = model->threeD_Get(name);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j) != (a->trace_data(i, j) != nullptr)) {
                std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
                // insert().second is true just for the first entry of a name, so an array is
                // reported once per model however often it is checked. The lock guards the set
                // against other threads; the return value is false on every failing call.
                if (model->m_reportedAllocation.insert(name).second) VELMORA_REPORT("allocation error");
                return false;
            }
    return true;
}

std::shared_ptr<VerticalProfile_Collection> Tools_VNS::make_profile_collection(const std::string& name,
                                                                               const RootPath& path,
                                                                               int32_t sampleCount, double spacing)
{
    return std::make_shared<VerticalProfile_Collection>(name, path, sampleCount, spacing);
}

// ============================================================================
// Plane dispatch
// ============================================================================

int32_t Tools_VNS::batch_threads(int32_t hardware) { return std::clamp(hardware, 2, 16); }

// Cuts 0 .. nz-1 into runs of t consecutive indices. For nz = 10 and t = 4 these are 0-3, 4-7 and
// 8-9. When nz is a multiple of t, or 0, the last batch is empty; runPlanes then starts no thread
// for it.
std::vector<std::vector<int32_t>> Tools_VNS::batch_planes(int32_t nz, int32_t threads)
{
    std::vector<std::vector<int32_t>> batches;
    const int32_t t = std::max(1, threads);
    for (int32_t b = 0; b <= std::max(0, nz) / t; ++b) {
        std::vector<int32_t> batch;
        for (int32_t j = 0; j < t; ++j)
            if (b * t + j < nz) batch.push_back(b * t + j);
        batches.push_back(batch);
    }
    return batches;
}

// Interpolates the radius from top towards bottom, rounds it, and adds 3, 2 and 1 for planes 0, 1
// and 2. With nz = 10, top = 1 and bottom = 5 the slope is 0.4: plane 0 gets 3 + 1 = 4, plane 5
// gets 3 and plane 9 gets 5. Both parts are held at 0 or above, so the radius is never negative.
int32_t Tools_VNS::smoothing_radius(int32_t plane, int32_t nz, int32_t top, int32_t bottom)
{
    const double slope = nz > 0 ? double(bottom - top) / nz : 0.0;
    return std::max(0, 3 - plane) + std::max(0, static_cast<int32_t>(std::floor(slope * plane + top + 0.5)));
}

// Checks both names up front and prints a message for a bad one, since the workers themselves
// return silently. It changes the model's arrays but doesn't save them, unlike
// update_SmoothRadius, which ends with threeD_save.
void Tools_VNS::update_InterpolateUsingGrid(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                            const std::string& gridName, bool edge, const VNS_Dispatch& dispatch)
{
    if (!model) return;
    const std::string array = stored(name);
    if (!model->threeD_exists(array)) {
        std::cout << "Tools_VNS::update_InterpolateUsingGrid bad name " << name << std::endl;
        return;
    }
    if (!model->grid_exists(gridName)) {
        std::cout << "Tools_VNS::update_InterpolateUsingGrid bad interpName " << gridName << std::endl;
        return;
    }
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    // The results are not used here. The calls make the first request for each array on the
    // calling thread, before the layer threads ask for the same names at the same time.
    for (const char* n : {Hdr::Change, Hdr::Error, Hdr::Count, Hdr::Weight, Hdr::InterpolationMethod})
        model->threeD_Get(n);
    model->threeD_Get(array);
    runPlanes(
        allPlanes(f.nz), true, 100, dispatch,
        [&](int32_t k) {
            VNS_InterpolateUsingGrid_Thread task{model, array, gridName, edge, k};
            task.run();
        },
        "Tools_VNS::update_InterpolateUsingGrid");
}

void Tools_VNS::update_SmoothH_Weighted(const std::shared_ptr<TomoVNS>& model, int32_t radiusTop,
                                        int32_t radiusBottom, const std::string& name, const std::string& weightName,
                                        bool useMask, const VNS_Dispatch& dispatch)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    const std::string array = stored(name);
    model->threeD_Get(array);
    const auto weights = model->threeD_Get(weightName);
    // A null mask tells the worker that no node is held back from the controls.
    const auto mask = useMask ? model->threeD_Get(Hdr::InterpolationMethod) : nullptr;
    runPlanes(
        allPlanes(f.nz), true, 0, dispatch,
        [&](int32_t k) {
            VNS_SmoothWeightedTask task{model, array, k, f.nz, weights, mask,
                                        smoothing_radius(k, f.nz, radiusTop, radiusBottom)};
            smoothLayerWeighted(task);
        },
        "Tools_VNS::update_SmoothH_Weighted");
}

// Returns true when the model has no usable frame, as there is nothing to do; otherwise the result
// is that of saving the array. The radius varies by layer through smoothing_radius, and layers
// where it comes out as 0 keep their values.
bool Tools_VNS::update_SmoothRadius(const std::shared_ptr<TomoVNS>& model, int32_t radiusTop, int32_t radiusBottom,
                                    const std::string& name, const VNS_Dispatch& dispatch)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return true;
    const std::string array = stored(name);
    model->threeD_Get(kSmoothRadius)->fill(0.0f);
    model->threeD_Get(array);
    runPlanes(
        allPlanes(f.nz), true, 0, dispatch,
        [&](int32_t k) {
            VNS_SmoothTask task{model, array, k, f.nz, smoothing_radius(k, f.nz, radiusTop, radiusBottom)};
            smoothLayer(task);
        },
        "Tools_VNS::update_SmoothRadius");
    return model->threeD_save(array);
}

bool Tools_VNS::update_SmoothV(const std::shared_ptr<TomoVNS>& model, const std::string& name, int32_t verticalRadius,
                               int32_t horizontalRadius, float strength, const VNS_Dispatch& dispatch)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return true;
    checkCoverageArrayConsistency(model);
    const std::string array = stored(name);
    const auto target = model->threeD_Get(array);
    // The workers read this copy and write to target. Reading from target would mix smoothed and
    // unsmoothed samples, depending on which layer thread came first.
    const auto source = target->clone();
    runPlanes(
        allPlanes(f.nz), false, 5, dispatch,
        [&](int32_t k) {
            VNS_Smooth3DTask task{model, k, verticalRadius, horizontalRadius, strength, source, target};
            smooth3DLayer(task);
        },
        "Tools_VNS::update_SmoothV");
    return model->threeD_save(array);
}

bool Tools_VNS::update_PolygonEdit(const std::shared_ptr<TomoVNS>& model, bool modifyInside, bool modifyOutside,
                                   const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                                   int32_t bottomLayer, const VNS_Dispatch& dispatch)
{
    if (!model) return true;
    const std::string array = stored(name);
    std::cout << "Tools_VNS::update_PolygonEdit " << " name " << array << std::endl;
    LayerFrame f;
    if (!frameOf(model, 0, f)) return true;
    model->threeD_Get(array);
    std::vector<int32_t> layers;
    // The requested range is clipped to the model, and it may be empty. No worker runs then, so
    // layers.front() in the lambda is not reached with an empty list.
    for (int32_t k = std::max(topLayer, 0); k <= std::min(f.nz - 1, bottomLayer); ++k) layers.push_back(k);
    // Each worker gets its own polygon: the inside test keeps state.
    std::vector<std::shared_ptr<Polygon>> copies;
    for (size_t q = 0; q < layers.size(); ++q) {
        auto buffer = std::make_shared<Buffer>(1024);
        if (polygon) polygon->serialize(buffer);
        // Serializing leaves the position behind the written data; it has to go back to the start
        // so that the new Polygon reads from the first byte.
        buffer->m_position = 0;
        copies.push_back(polygon ? std::make_shared<Polygon>(buffer) : nullptr);
    }
    runPlanes(
        layers, false, 5, dispatch,
        [&](int32_t k) {
            // The layers are consecutive, so the distance from the first one is the index of the
            // matching copy: with layers 5 to 8, layer 7 takes copies[2]. Without a polygon the
            // copy is null and the worker returns at once.
            VNS_PolygonEditTask task{model, array, k, modifyInside, modifyOutside,
                                     copies[size_t(k - layers.front())]};
            polygonEditLayer(task);
        },
        "Tools_VNS::update_PolygonEdit");
    return model->threeD_save(array);
}

// ============================================================================
// Residual correction and layer edits
// ============================================================================

namespace {

// Layers a .. b clipped to the model.
bool layerRange(int32_t nz, int32_t top, int32_t bottom, int32_t& k0, int32_t& k1)
{
    // Clips without reordering: with nz = 10, a request for -2 .. 20 gives 0 .. 9, while 12 .. 15
    // gives 12 .. 9 and returns false. k0 and k1 are written in both cases, so test the result
    // before using them.
    k0 = std::max(top, 0);
    k1 = std::min(nz - 1, bottom);
    return k0 <= k1;
}

// Whether the node may be changed: everywhere without a polygon in use.
bool nodeAllowed(const ModelGrid& grid, Polygon* polygon, int32_t i, int32_t j)
{
    return !polygon || polygon->isInside(grid.nodeX(i, j), grid.nodeY(i, j));
}

}  // namespace

// Turns the residuals in the station and shot tables into a scale factor per node and layer and
// multiplies the slowness by it. Each table row feeds the four nodes around its position, the
// factors are interpolated over the grid on one thread per layer, then smoothed, tapered with
// depth and applied. Missing input returns true with the model unchanged; otherwise the result is
// that of saving the model.
bool Tools_VNS::residual_error(const std::shared_ptr<TomoVNS>& model, int32_t deepestLayer,
                               const VNS_Dispatch& dispatch)
{
    if (!model || !model->grid()) return true;
    const auto shots = model->table_shot();
    const auto stations = model->table_station();
    if (!shots || !shots->column_exists(Hdr::VNS_Residual)) return true;
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t nz = model->m_nodeCountZ;
    if (nz < 2) return true;
    // Uses layer 2 at least, or the deepest one there is. As nz is 2 or more at this point, last
    // is at least 1 and the taper below can divide by it.
    const int32_t last = std::min(nz - 1, std::max(deepestLayer, 2));
    auto slowness = model->threeD_Get(Hdr::Slowness);
    auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    if (slowness->length3() <= last || nodeZ->length3() <= last) return true;
    std::vector<std::unique_ptr<Interpolator_EmptyGrid>> accumulators;
    // One accumulator per layer, all fed with the same samples, so that each thread calls compute
    // on an object of its own.
    for (int32_t l = 0; l <= last; ++l) accumulators.push_back(std::make_unique<Interpolator_EmptyGrid>(nx, ny, true));
    int64_t samples = 0;
    for (const auto& table : {stations, shots}) {
        if (!table) continue;
        auto columnOf = [&](const char* name) {
            const int32_t c = table->column_index(name, -1);
            // A missing column is added to the table, so a run can leave new columns behind in the
            // station or shot table.
            return c >= 0 ? c : table->column_add(name, ColumnType::Double);
        };
        const int32_t cx = columnOf(Hdr::Easting);
        const int32_t cy = columnOf(Hdr::Northing);
        const int32_t cr = columnOf(Hdr::VNS_Residual);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            // locate stores its result in the grid and location reads it back. The two calls
            // belong together, and this loop has to stay on one thread.
            grid->locate(table->getDouble(row, cx), table->getDouble(row, cy));
            const ModelGridLocation l = grid->location();
            if (!l.inside || l.ix0 < 0 || l.iy0 < 0 || l.ix1 >= nx || l.iy1 >= ny) continue;
            // Limits a single residual to -25 .. 25 so that an outlier can't dominate its four
            // nodes.
            const double resid = std::min(25.0, std::max(-25.0, table->getDouble(row, cr)));
            const int32_t ci[4] = {l.ix0, l.ix0, l.ix1, l.ix1};
            const int32_t cj[4] = {l.iy0, l.iy1, l.iy0, l.iy1};
            // Bilinear weights in the order of ci and cj: dx is the share of the ix1 side and dy
            // the share of the iy1 side. With dx = 0.25 and dy = 0.5 the corners get 0.375, 0.375,
            // 0.125 and 0.125.
            const double wx[4] = {1.0 - l.dx, 1.0 - l.dx, l.dx, l.dx};
            const double wy[4] = {1.0 - l.dy, l.dy, 1.0 - l.dy, l.dy};
            for (int32_t c = 0; c < 4; ++c) {
                const float* s = slowness->trace_if_present(ci[c], cj[c]);
                const float* z = nodeZ->trace_if_present(ci[c], cj[c]);
                if (!s || !z) continue;
                double tt = 0.0;
                // Adds up the time from layer 0 to last, taking the mean slowness of the two nodes
                // times their distance. Nodes 10 apart with slowness 0.5 and 0.7 add 6. fabs makes
                // the sum independent of whether z rises or falls with the index.
                for (int32_t m = 1; m <= last; ++m) tt += (s[m - 1] + s[m]) * 0.5 * std::fabs(z[m - 1] - z[m]);
                // For a positive tt the new time stays between 0.75 and 1.4 times the old one.
                // With tt = 100 and a residual of 25 it is 125, and change becomes 0.8; with tt =
                // 20 and the same residual the limit of 28 applies.
                const double better = std::min(1.4 * tt, std::max(0.75 * tt, tt + resid));
                const double change = better != 0.0 ? tt / better : 1.0;
                // Each factor is held at 0.1 or more, so a corner keeps a weight of at least 0.01
                // even when the point lies exactly on the opposite node.
                const float w = static_cast<float>(std::max(wx[c], 0.1) * std::max(wy[c], 0.1));
                // Factors are stored times 1000, so 1000 means no change. The taper works around
                // that value, and the final multiplication by 0.001 takes the scale out again.
                for (auto& a : accumulators) a->add(ci[c], cj[c], static_cast<float>(change * 1000.0), w);
                ++samples;
                if (samples % 200 == 0 && c == 0)
                    std::cout << " tt " << tt << " better_tt " << better << " change " << change << " resid "
                              << resid << std::endl;
            }
        }
    }
    std::vector<std::shared_ptr<Array_Float_2D>> results(static_cast<size_t>(last + 1));
    runPlanes(
        allPlanes(last + 1), false, 0, dispatch,
        [&](int32_t l) { results[size_t(l)] = accumulators[size_t(l)]->compute(3, true); },
        "Tools_VNS::residual_error");
    model->grid_set("ResidChange", results[0]->clone());
    std::vector<std::shared_ptr<Array_Float_2D>> tapered;
    for (int32_t l = 0; l <= last; ++l) {
        auto g = results[size_t(l)]->clone();
        g->smooth(2);
        // Strengthens the correction at the top and weakens it with depth: t runs from 1.5 at
        // layer 0 to 0.2 at last. A stored 800 becomes 700 at layer 0 and 960 at the last layer,
        // while 1000 stays 1000 at any depth.
        const float t = 1.5f - 1.3f * static_cast<float>(l) / static_cast<float>(last);
        for (int32_t i = 0; i < g->length1; ++i)
            for (int32_t j = 0; j < g->length2; ++j) g->m_data[i][j] = (g->m_data[i][j] - 1000.0f) * t + 1000.0f;
        tapered.push_back(g);
    }
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* s = slowness->trace_data(i, j);
            if (!s || !nodeZ->trace_if_present(i, j)) continue;
            for (int32_t l = 0; l <= last; ++l) s[l] *= tapered[size_t(l)]->get(i, j) * 0.001f;
        }
    return model->save();
}

// Writes a linear ramp of values from the top to the bottom layer, at all nodes or just those
// inside the polygon, and saves the array. It returns true without saving when the clipped range
// is empty.
bool Tools_VNS::update_SetLayers(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                                 const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                                 double valueTop, int32_t bottomLayer, double valueBottom)
{
    if (!model || !model->grid()) return true;
    const std::string array = stored(name);
    if (name == Hdr::Velocity) {
        // For velocity the end values are converted first, so the ramp is linear in slowness and
        // not in velocity. From 1000 to 2000 over three layers the slowness is 1, 0.75 and 0.5,
        // and the middle layer has a velocity of about 1333.
        valueTop = 1000.0 / valueTop;
        valueBottom = 1000.0 / valueBottom;
    }
    int32_t k0 = 0;
    int32_t k1 = 0;
    if (!layerRange(model->m_nodeCountZ, topLayer, bottomLayer, k0, k1)) return true;
    const auto target = model->threeD_Get(array);
    const ModelGrid& grid = *model->grid();
    Polygon* p = usePolygon && polygon ? polygon.get() : nullptr;
    // The ramp spans the clipped range: if the requested top lies above the model, valueTop lands
    // on layer 0. With a single layer there is no ramp, and the loop writes the average of the two
    // values.
    const float step = k1 > k0 ? static_cast<float>((valueBottom - valueTop) / (k1 - k0)) : 0.0f;
    for (int32_t i = 0; i < grid.nodeCountX(); ++i)
        for (int32_t j = 0; j < grid.nodeCountY(); ++j) {
            float* c = target->trace_data(i, j);
            if (!c || !nodeAllowed(grid, p, i, j)) continue;
            for (int32_t k = k0; k <= std::min(k1, target->length3() - 1); ++k)
                c[k] = k1 > k0 ? static_cast<float>(valueTop + (k - k0) * step)
                               : static_cast<float>((valueTop + valueBottom) / 2.0);
        }
    return model->threeD_save(array);
}

// The same kind of ramp for slowness alone, given as velocities and without a polygon. A single
// layer takes velocityTop here, where update_SetLayers would take the average.
bool Tools_VNS::update_SetLayerVelocity(const std::shared_ptr<TomoVNS>& model, int32_t topLayer, double velocityTop,
                                        int32_t bottomLayer, double velocityBottom)
{
    if (!model || !model->grid()) return true;
    int32_t k0 = 0;
    int32_t k1 = 0;
    if (!layerRange(model->m_nodeCountZ, topLayer, bottomLayer, k0, k1)) return true;
    const auto target = model->threeD_Get(Hdr::Slowness);
    const double st = 1000.0 / velocityTop;
    const double step = k1 > k0 ? (1000.0 / velocityBottom - st) / (k1 - k0) : 0.0;
    const ModelGrid& grid = *model->grid();
    for (int32_t i = 0; i < grid.nodeCountX(); ++i)
        for (int32_t j = 0; j < grid.nodeCountY(); ++j) {
            float* c = target->trace_data(i, j);
            if (!c) continue;
            for (int32_t k = k0; k <= std::min(k1, target->length3() - 1); ++k)
                c[k] = static_cast<float>(st + (k - k0) * step);
        }
    return model->threeD_save(Hdr::Slowness);
}

// Sets the slowness from the elevation of each node instead of its layer number, so layers that
// follow the terrain cut through the velocity ramp. The change stays in the model's array; this
// method doesn't save it.
void Tools_VNS::update_SetVel_Elev(const std::shared_ptr<TomoVNS>& model, double topElevation, double topVelocity,
                                   double bottomElevation, double bottomVelocity)
{
    if (!model || !model->grid()) return;
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::min({model->m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    const ModelGrid& grid = *model->grid();
    bool printed = false;
    for (int32_t i = 0; i < grid.nodeCountX(); ++i)
        for (int32_t j = 0; j < grid.nodeCountY(); ++j) {
            float* s = slowness->trace_data(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!s || !z) continue;
            // Just the first column with both arrays is printed, as a sample of the result.
            const bool print = !printed;
            printed = true;
            for (int32_t k = 0; k < nz; ++k) {
                const double e = z[k];
                // Below the bottom elevation this value stands, above the top it is topVelocity,
                // and between them the velocity is linear. With 1000 at elevation 100 and 3000 at
                // elevation 0, a node at 50 gets 2000 and a slowness of 0.5. Equal elevations are
                // tested first to avoid a division by zero.
                double v = bottomVelocity;
                if (e > topElevation)
                    v = topVelocity;
                else if (e >= bottomElevation)
                    v = topElevation != bottomElevation
                            ? (e - bottomElevation) * (topVelocity - bottomVelocity) / (topElevation - bottomElevation) +
                                  bottomVelocity
                            : topVelocity;
                // The floor of 100 keeps the division below defined and limits the slowness to 10,
                // even for velocities of 0 or less.
                v = std::max(100.0, v);
                s[k] = static_cast<float>(1000.0 / v);
                if (print)
                    std::cout << "update_SetVel_Elev " << " iz " << k << " elev "
                              << model->grid_get(Hdr::Elevation)->get(i, j) << " z " << e << " v " << v << " iz "
                              << k << " iz " << k << std::endl;
            }
        }
}

// Smooths layer by layer on the calling thread, with a radius that runs from radiusTop to
// radiusBottom across the range. With toDeepest the layers below the range are smoothed too, with
// radiusBottom. The polygon limits which nodes are written; nodes outside it still contribute to
// the means.
bool Tools_VNS::update_SmoothH(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                               const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                               int32_t radiusTop, int32_t bottomLayer, int32_t radiusBottom, bool toDeepest)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return true;
    checkCoverageArrayConsistency(model);
    const std::string array = stored(name);
    const auto target = model->threeD_Get(array);
    const int32_t k0 = std::max(topLayer, 0);
    const int32_t k1 = std::min(f.nz - 1, bottomLayer);
    Polygon* p = usePolygon && polygon ? polygon.get() : nullptr;
    const int32_t deepest = toDeepest ? f.nz - 1 : k1;
    Array_Float_2D copy(f.nx, f.ny);
    Array_Bool_2D present(f.nx, f.ny);
    for (int32_t k = k0; k <= deepest && k < target->length3(); ++k) {
        int32_t r = radiusBottom;
        // Linear between the two radii and rounded: from 2 at layer 0 to 6 at layer 4, layer 1
        // gets 3. With one layer in the range it is the rounded average of both.
        if (k <= k1)
            r = k1 > k0 ? static_cast<int32_t>(std::floor(static_cast<float>(radiusTop) +
                                                          static_cast<float>(k - k0) *
                                                              static_cast<float>(radiusBottom - radiusTop) /
                                                              static_cast<float>(k1 - k0) +
                                                          0.5f))
                        : static_cast<int32_t>(std::floor((radiusTop + radiusBottom) / 2.0f + 0.5f));
        if (r <= 0) continue;
        for (int32_t i = 0; i < f.nx; ++i)
            for (int32_t j = 0; j < f.ny; ++j) {
                // The layer is copied before anything is written, so the means use the original
                // values and don't depend on the order of the nodes. present marks real samples;
                // the 0 stored for the others must not enter a mean.
                const float* c = f.cover->get(i, j) ? target->trace_if_present(i, j) : nullptr;
                copy.m_data[i][j] = c ? c[k] : 0.0f;
                present.set(i, j, c != nullptr);
            }
        for (int32_t i = 0; i < f.nx; ++i)
            for (int32_t j = 0; j < f.ny; ++j) {
                if (!present.get(i, j) || !nodeAllowed(*f.grid, p, i, j)) continue;
                double sum = 0.0;
                double weights = 1e-12;
                for (int32_t a = std::max(0, i - r); a <= std::min(f.nx - 1, i + r); ++a)
                    for (int32_t b = std::max(0, j - r); b <= std::min(f.ny - 1, j + r); ++b) {
                        if (!present.get(a, b)) continue;
                        const double w = 1.0 / (std::abs(a - i) + std::abs(b - j) + 1);
                        sum += w * copy.m_data[a][b];
                        weights += w;
                    }
                target->trace_data(i, j)[k] = static_cast<float>(sum / weights);
            }
    }
    return model->threeD_save(array);
}

// Smooths along each column within a range of layers. The window may reach past the range, up to
// the ends of the column, so the edge layers blend with neighbours that are themselves left
// unchanged. An empty range changes nothing but still saves the array.
bool Tools_VNS::update_SmoothVLayers(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                                     const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                     int32_t topLayer, int32_t bottomLayer, int32_t radius, float strength)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return true;
    checkCoverageArrayConsistency(model);
    const std::string array = stored(name);
    const auto target = model->threeD_Get(array);
    const int32_t nz = std::min(f.nz, target->length3());
    int32_t k0 = 0;
    int32_t k1 = 0;
    if (!layerRange(nz, topLayer, bottomLayer, k0, k1)) {
        return model->threeD_save(array);
    }
    // Strength is kept within 0.05 .. 20. At 0.05 the next layer weighs 0.05 / 1.05, about 0.05,
    // and the result stays close to the input; at 20 it weighs 20 / 21, about 0.95, which is
    // nearly a plain mean.
    const double s = std::min(20.0, std::max(0.05, static_cast<double>(strength)));
    Polygon* p = usePolygon && polygon ? polygon.get() : nullptr;
    std::vector<float> copy(static_cast<size_t>(nz));
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j) {
            if (!f.cover->get(i, j)) continue;
            float* c = target->trace_data(i, j);
            if (!c || !nodeAllowed(*f.grid, p, i, j)) continue;
            // The window reads from this copy, because c[l] is overwritten on the way down and the
            // next layer would otherwise take in a value that is already smoothed. One buffer of
            // nz samples is reused for the columns.
            std::copy(c, c + nz, copy.begin());
            for (int32_t l = k0; l <= k1; ++l) {
                double sum = 0.0;
                double weights = 1e-10;
                for (int32_t m = std::max(0, l - radius); m <= std::min(nz - 1, l + radius); ++m) {
                    const double w = s / (std::abs(l - m) + s);
                    sum += w * copy[size_t(m)];
                    weights += w;
                }
                c[l] = static_cast<float>(sum / weights);
            }
        }
    return model->threeD_save(array);
}

}  // namespace Tarnwick
