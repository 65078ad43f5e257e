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

std::string stored(const std::string& name) { return name == Hdr::Velocity ? std::string(Hdr::Slowness) : name; }

// Field sizes checked by the workers of one dispatcher call; each kind of
// mismatch is reported once per call.
struct LengthReports {
    std::atomic<bool> len1{false};
    std::atomic<bool> len2{false};
};
thread_local LengthReports* t_lengthReports = nullptr;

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

struct LayerFrame {
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nz = 0;
    std::shared_ptr<ModelGrid> grid;
    std::shared_ptr<Array_Bool_2D> cover;
};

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
    if (!a || k >= a->length3()) return nullptr;
    float* c = a->trace_data(i, j);
    return c ? c + k : nullptr;
}

// Array_Float_2D::window_mean over the covered cells only: the field holds
// no values outside the coverage, and a mean that took them in would pull
// the edge columns towards 0.
float coveredWindowMean(const Array_Float_2D& field, const Array_Bool_2D& cover, int32_t i, int32_t j, int32_t c)
{
    double sum = 0.0;
    double weights = 1e-20;
    for (int32_t k = std::max(0, i - c); k <= std::min(field.length1 - 1, i + c); ++k)
        for (int32_t l = std::max(0, j - c); l <= std::min(field.length2 - 1, j + c); ++l) {
            if (!cover.get(k, l)) continue;
            const float w = 1.0f / (static_cast<float>(std::abs(i - k) + std::abs(j - l)) + 1.0f);
            sum += static_cast<double>(w) * field.m_data[k][l];
            weights += w;
        }
    return static_cast<float>(sum / weights);
}

// ---- dispatch -------------------------------------------------------------------------

int32_t hardwareOf(const VNS_Dispatch& d)
{
    if (d.hardware > 0) return d.hardware;
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

// Runs work(plane) for every plane on its own thread, batched or all at once
// with `pauseMs` between the starts. A plane whose thread cannot start runs
// on the calling thread once the threads before it have joined.
void runPlanes(const std::vector<int32_t>& planes, bool batched, int32_t pauseMs, const VNS_Dispatch& d,
               const std::function<void(int32_t)>& work, const std::string& who)
{
    LengthReports reports;
    auto body = [&work, &reports](int32_t plane) {
        t_lengthReports = &reports;
        work(plane);
        t_lengthReports = nullptr;
    };
    int32_t refused = 0;
    auto start = [&](int32_t plane, std::deque<std::thread>& running, std::vector<int32_t>& failed) {
        bool ok = !(d.refuseStart && d.refuseStart(plane));
        if (ok) {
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
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    };
    auto joinAll = [](std::deque<std::thread>& running) {
        for (auto& t : running) t.join();
        running.clear();
    };
    std::deque<std::thread> running;
    std::vector<int32_t> failed;
    if (batched) {
        const int32_t threads = Tools_VNS::batch_threads(hardwareOf(d));
        for (const auto& batch : Tools_VNS::batch_planes(static_cast<int32_t>(planes.size()), threads)) {
            for (int32_t index : batch) start(planes[static_cast<size_t>(index)], running, failed);
            joinAll(running);
            for (int32_t plane : failed) body(plane);
            failed.clear();
        }
    } else {
        for (int32_t plane : planes) {
            if (running.size() >= kMaxInFlight) {
                running.front().join();
                running.pop_front();
            }
            start(plane, running, failed);
        }
        joinAll(running);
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
            if (!v || !c || !w || !im || !at(change, i, j, k) || !at(error, i, j, k)) continue;
            *im = 0.0f;
            if (level->get(i, j) > 0.1f || *c < 10.0f) {
                *im = 2.0f;
                *c = 0.0f;
                *w = 0.0f;
                replaced.emplace_back(i, j);
            } else {
                interp.add(i, j, *v, *c);
                ++controls;
            }
        }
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
            if ((in && task.modifyInside) || (!in && task.modifyOutside)) *v = field->window_mean(i, j, 3);
        }
}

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
    if (!fieldFits(field, f.nx, f.ny, t_lengthReports)) return;
    field->smooth_masked(task.radius, f.cover);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j))
                if (float* v = at(target, i, j, k)) *v = coveredWindowMean(*field, *f.cover, i, j, task.radius);
}

void Tools_VNS::smooth3DLayer(VNS_Smooth3DTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (!frameOf(task.model, k, f) || !task.source || !task.target) return;
    const int32_t h = std::max(0, task.horizontalRadius);
    const int32_t v = std::max(0, task.verticalRadius);
    const double s = task.verticalScale;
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
                    const double wab = 0.2 / (std::abs(a - i) + 0.2) * (0.2 / (std::abs(b - j) + 0.2));
                    for (int32_t m = m0; m <= m1; ++m) {
                        const double w = wab * (s / (std::abs(m - k) + s));
                        sum += w * src[m];
                        weights += w;
                    }
                }
            *out = static_cast<float>(sum / (1e-12 + weights));
        }
}

void Tools_VNS::smoothLayerWeighted(VNS_SmoothWeightedTask& task)
{
    LayerFrame f;
    const int32_t k = task.layer;
    if (task.radius <= 0 || !frameOf(task.model, k, f)) return;
    const auto target = task.model->threeD_Get(stored(task.arrayName));
    auto weightField = std::make_shared<Array_Float_2D>(f.nx, f.ny);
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
            for (int32_t k = 0; k < depth; ++k)
                sums->m_data[k] = static_cast<int64_t>(static_cast<double>(sums->m_data[k]) + c[k]);
        }
    return sums;
}

void Tools_VNS::checkCoverageArrayConsistency(const std::shared_ptr<TomoVNS>& model)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    for (const auto& name : model->threeD_names()) {
        if (name == Hdr::Velocity) continue;
        const auto a = model->threeD_Get(name);
        bool bad = false;
        for (int32_t i = 0; i < f.nx && !bad; ++i)
            for (int32_t j = 0; j < f.ny && !bad; ++j)
                bad = f.cover->get(i, j) != (a->trace_data(i, j) != nullptr);
        if (bad) std::cout << "Tools_VNS::checkCoverageArrayConsistency ERROR " << name << std::endl;
    }
}

bool Tools_VNS::checkAllocation(const std::shared_ptr<TomoVNS>& model, const std::string& name)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return false;
    const auto a = model->threeD_Get(name);
    for (int32_t i = 0; i < f.nx; ++i)
        for (int32_t j = 0; j < f.ny; ++j)
            if (f.cover->get(i, j) != (a->trace_data(i, j) != nullptr)) {
                std::lock_guard<std::recursive_mutex> lock(model->m_mutex);
                if (model->m_reportedAllocation.insert(name).second) VELMORA_REPORT("allocation error");
                return false;
            }
    return true;
}

std::shared_ptr<VerticalProfile_Collection> Tools_VNS::make_profile_collection(const std::string& name,
                                                                               const std::string& path,
                                                                               int32_t sampleCount, double spacing)
{
    return std::make_shared<VerticalProfile_Collection>(name, path, sampleCount, spacing);
}

// ============================================================================
// Plane dispatch
// ============================================================================

int32_t Tools_VNS::batch_threads(int32_t hardware) { return std::clamp(hardware, 2, 16); }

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

int32_t Tools_VNS::smoothing_radius(int32_t plane, int32_t nz, int32_t top, int32_t bottom)
{
    const double slope = nz > 0 ? double(bottom - top) / nz : 0.0;
    return std::max(0, 3 - plane) + std::max(0, static_cast<int32_t>(std::floor(slope * plane + top + 0.5)));
}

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

void Tools_VNS::update_SmoothRadius(const std::shared_ptr<TomoVNS>& model, int32_t radiusTop, int32_t radiusBottom,
                                    const std::string& name, const VNS_Dispatch& dispatch)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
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
    model->threeD_save(array);
}

void Tools_VNS::update_SmoothV(const std::shared_ptr<TomoVNS>& model, const std::string& name, int32_t verticalRadius,
                               int32_t horizontalRadius, float strength, const VNS_Dispatch& dispatch)
{
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    checkCoverageArrayConsistency(model);
    const std::string array = stored(name);
    const auto target = model->threeD_Get(array);
    const auto source = target->clone();
    runPlanes(
        allPlanes(f.nz), false, 5, dispatch,
        [&](int32_t k) {
            VNS_Smooth3DTask task{model, k, verticalRadius, horizontalRadius, strength, source, target};
            smooth3DLayer(task);
        },
        "Tools_VNS::update_SmoothV");
    model->threeD_save(array);
}

void Tools_VNS::update_PolygonEdit(const std::shared_ptr<TomoVNS>& model, bool modifyInside, bool modifyOutside,
                                   const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                                   int32_t bottomLayer, const VNS_Dispatch& dispatch)
{
    if (!model) return;
    const std::string array = stored(name);
    std::cout << "Tools_VNS::update_PolygonEdit " << " name " << array << std::endl;
    LayerFrame f;
    if (!frameOf(model, 0, f)) return;
    model->threeD_Get(array);
    std::vector<int32_t> layers;
    for (int32_t k = std::max(topLayer, 0); k <= std::min(f.nz - 1, bottomLayer); ++k) layers.push_back(k);
    // Each worker gets its own polygon: the inside test keeps state.
    std::vector<std::shared_ptr<Polygon>> copies;
    for (size_t q = 0; q < layers.size(); ++q) {
        auto buffer = std::make_shared<Buffer>(1024);
        if (polygon) polygon->serialize(buffer);
        buffer->m_position = 0;
        copies.push_back(polygon ? std::make_shared<Polygon>(buffer) : nullptr);
    }
    runPlanes(
        layers, false, 5, dispatch,
        [&](int32_t k) {
            VNS_PolygonEditTask task{model, array, k, modifyInside, modifyOutside,
                                     copies[size_t(k - layers.front())]};
            polygonEditLayer(task);
        },
        "Tools_VNS::update_PolygonEdit");
    model->threeD_save(array);
}

}  // namespace Tarnwick
