// Tools_AANS: the model tools outside the ray tracing (polygon edits,
// smoothing, interpolation updates, statics, increase and slope updates) and
// the per-level thread records they start.
#include "data/AANS/tools_aans.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/Refraction/model_base.h"
#include "data/DelayTime/model_dt.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/SWI/swi_inversion.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/workerpool.h"
#include "data/SWI/swi_model.h"
#include "data/Uphole/upholesurvey.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <system_error>
#include <vector>

namespace Tarnwick {

namespace {

// Edits a gridded depth model in place: it smooths, fills, blends, warps and limits 3D arrays, and
// turns slowness profiles into statics and datums. A tool usually fetches the coverage mask and
// the arrays from the shared model first, then either loops over the traces itself or fills one
// record per depth level and runs the records through run_levels or the worker pool. Velocities
// are held as slowness, 1000 / v, so a request for velocity works on the slowness array. Level
// records share arrays but write only their own level, while the SWI records divide the nodes.
// Tools returning void leave saving to their caller.
const char* kSource = "data/AANS/tools_aans";

// InterpFold and InterpWeight are fetched as 2D grids of the model, SmoothRadius and TestFold as
// 3D arrays.
constexpr const char* kInterpFold = "InterpFold";
constexpr const char* kInterpWeight = "InterpWeight";
constexpr const char* kSmoothRadius = "SmoothRadius";
constexpr const char* kTestFold = "TestFold";

// Guards starterSlot. Being a function-local static, it is built on first use, so the order in
// which static objects are initialised does not matter.
std::mutex& starterMutex()
{
    static std::mutex m;
    return m;
}

// Holds the replacement for std::thread creation and is empty until thread_starter_set fills it.
// Hold starterMutex while reading or writing the slot.
Tools_AANS::ThreadStarter& starterSlot()
{
    static Tools_AANS::ThreadStarter starter;
    return starter;
}

// Starts one body, through the installed starter if there is one and as a plain std::thread
// otherwise. Creation may throw std::system_error, and an installed starter may hand back a thread
// that is not joinable, so callers need a fallback for a body that did not start.
std::thread start_level(int32_t level, std::function<void()> body)
{
    Tools_AANS::ThreadStarter starter;
    {
        // The starter is copied under the lock and called after it is released. Calling it while
        // locked would run starts one at a time, and a starter that itself called
        // thread_starter_set would deadlock.
        std::lock_guard<std::mutex> lock(starterMutex());
        starter = starterSlot();
    }
    if (starter) return starter(level, std::move(body));
    return std::thread(std::move(body));
}

// Runs body(k) for the levels 0 .. count - 1, `batch` threads at a time with a
// pause after each start; every batch is joined before the next starts. A
// level whose thread cannot start runs on the caller; one report per call.
void run_levels(const char* operation, int32_t count, int32_t batch, int pauseMs,
                const std::function<void(int32_t)>& body)
{
    // With no levels there is nothing to start, and a model without depth nodes ends here.
    if (count < 1) return;
    // A batch below 1 would leave the loop variable standing still, so at least one level is taken
    // per round.
    batch = std::max(1, batch);
    int64_t failed = 0;
    for (int32_t first = 0; first < count; first += batch) {
        // The last batch is cut short: 25 levels in batches of 10 run as 0 to 9, 10 to 19 and 20
        // to 24.
        const int32_t last = std::min(count, first + batch);
        std::vector<std::thread> threads;
        std::vector<int32_t> onCaller;
        threads.reserve(static_cast<size_t>(last - first));
        for (int32_t k = first; k < last; ++k) {
            try {
                // The body is captured by reference, which holds because the threads of this batch
                // are joined before this function returns.
                std::thread t = start_level(k, [&body, k] { body(k); });
                // A starter signals that it did not start the level by returning an unjoinable
                // thread. The level is then queued for the caller, so such a starter must not have
                // run the body already.
                if (t.joinable())
                    threads.push_back(std::move(t));
                else
                    onCaller.push_back(k);
            } catch (const std::system_error&) {
                onCaller.push_back(k);
            }
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        // The levels that did not start run here while the started threads are still working, so
        // the body has to tolerate running beside other levels on the calling thread too.
        for (int32_t k : onCaller) body(k);
        for (auto& t : threads) t.join();
        failed += static_cast<int64_t>(onCaller.size());
    }
    if (failed > 0)
        VELMORA_REPORT(std::string(operation) + " " + std::to_string(failed) + " of " + std::to_string(count) +
                       " level threads could not start: those levels ran on the calling thread");
}

// Maps the velocity name to the slowness array and passes other names through. It changes only the
// name: a caller that writes velocities must convert the values itself with 1000 / v.
std::string target_name(const std::string& name) { return name == Hdr::Velocity ? Hdr::Slowness : name; }

// Gives the per-node mask that the tools use to skip nodes. Loops also test trace_data for null,
// because the mask and the stored traces can disagree, which checkCoverageArrayConsistency prints.
std::shared_ptr<Array_Bool_2D> coverage_of(AANS_Model& model)
{
    return model.grid()->array_bool(Hdr::RayPath_Coverage, false);
}

// Copies by writing the polygon to a buffer and reading it back, which gives a thread record a
// polygon of its own instead of a shared one.
std::shared_ptr<Polygon> polygon_copy(const Polygon& polygon)
{
    auto buffer = std::make_shared<Buffer>(64 + 16 * static_cast<uint64_t>(polygon.pointCount()));
    polygon.serialize(buffer);
    // Writing leaves the position at the end, so it goes back to 0 before the new object reads the
    // same bytes.
    buffer->m_position = 0;
    return std::make_shared<Polygon>(buffer);
}

// Makes the same round trip as polygon_copy for a grid, so that a thread can query node positions
// and coverage on its own object.
std::shared_ptr<ModelGrid> grid_copy(const ModelGrid& grid)
{
    auto buffer = std::make_shared<Buffer>(1000);
    grid.serialize(buffer);
    buffer->m_position = 0;
    return std::make_shared<ModelGrid>(buffer);
}

// The depth filter of the volume imports.
bool depth_selected(bool above, bool below, double limit, double depth)
{
    // The limit depth belongs to both sides. With both flags set all depths pass, and with neither
    // set none does: for a limit of 50, a depth of 50 passes with either flag, while 60 needs
    // below.
    return (above && limit >= depth) || (below && limit <= depth);
}

// Limits v to lo .. hi. Unlike std::clamp it is defined for lo > hi, where it returns lo. A NaN v
// comes out as hi, because the comparison inside std::min fails and keeps its first argument.
template <typename T>
T clamp_to(T v, T lo, T hi)
{
    return std::max(lo, std::min(hi, v));
}

}  // namespace

// Installs the starter for threads created from now on; threads already running are unaffected. An
// empty function brings back plain std::thread.
void Tools_AANS::thread_starter_set(ThreadStarter starter)
{
    std::lock_guard<std::mutex> lock(starterMutex());
    starterSlot() = std::move(starter);
}

// Keeps the number between 2 and 16: a hardware count of 0 (unknown) gives 2, 8 stays 8 and 64
// gives 16.
unsigned Tools_AANS::batch_thread_count(unsigned hardware) { return std::max(2u, std::min(hardware, 16u)); }

// ============================================================================
// Polygon edits and smoothing
// ============================================================================

void AANS_PolygonEdit_Thread::run()
{
    // Refills one level on the edited side of the polygon from the nodes on the other side. It
    // first sorts the nodes by side and collects the sources, then interpolates, then writes, so
    // no value written here can serve as a source.
    if (!m_model || !m_polygon) return;
    // The record works on its own grid copy, and takes the coverage from that copy, so the level
    // threads do not share a grid object while they query it.
    const auto grid = grid_copy(*m_model->grid());
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto array = m_model->threeD_Get(m_name);
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t k = m_level;
    if (k < 0 || k >= array->length3()) return;
    Interpolator_EmptyGrid interp(nx, ny, true);
    // Node codes: 0 is uncovered or without a trace and is left alone, 1 is inside the polygon, 2
    // is outside.
    std::vector<uint8_t> inside(static_cast<size_t>(nx) * ny, 0);
    int64_t sources = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            const float* t = array->trace_data(i, j);
            if (!t) continue;
            const bool in = m_polygon->isInside(grid->nodeX(i, j), grid->nodeY(i, j));
            inside[static_cast<size_t>(i) * ny + j] = in ? 1 : 2;
            // Sources come from the side that is kept. Editing the inside uses outside nodes and
            // the reverse; with both flags set all usable nodes are sources and targets at once,
            // which smooths the whole level.
            if ((in && m_editOutside) || (!in && m_editInside)) {
                interp.add(i, j, t[k], 1.0f);
                ++sources;
            }
        }
    // No sources means neither side is edited, or the kept side holds no usable node. The level
    // then stays as it was instead of being filled from an empty interpolator.
    if (sources == 0) return;
    const auto filled = interp.compute(10, false);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            const uint8_t side = inside[static_cast<size_t>(i) * ny + j];
            if (side == 0) continue;
            // The write takes a window mean of the filled grid, not the bare node value, so the
            // refilled area is smoother than the plain interpolation.
            if ((side == 1 && m_editInside) || (side == 2 && m_editOutside))
                array->trace_data(i, j)[k] = filled->window_mean(i, j, 3);
        }
}

// Edits all levels, one record and one thread per level, and saves once run_levels has joined
// them. A missing model or polygon counts as nothing to do and returns true.
bool Tools_AANS::update_PolygonEdit(const std::shared_ptr<AANS_Model>& model, bool editInside, bool editOutside,
                                    const std::shared_ptr<Polygon>& polygon, const std::string& name)
{
    if (!model) return true;
    const std::string target = target_name(name);
    std::cout << "Tools_AANS::update_PolygonEdit " << " name " << name << std::endl;
    if (!polygon) return true;
    std::vector<AANS_PolygonEdit_Thread> records(static_cast<size_t>(std::max(0, model->m_nodeCountZ)));
    for (size_t k = 0; k < records.size(); ++k) {
        auto& r = records[k];
        r.m_model = model;
        r.m_name = target;
        r.m_level = static_cast<int32_t>(k);
        r.m_editInside = editInside;
        r.m_editOutside = editOutside;
        // Each record gets a separate polygon, so the isInside calls of different threads do not
        // touch the same object.
        r.m_polygon = polygon_copy(*polygon);
    }
    model->threeD_Get(target);  // made before the threads, under the model's lock
    // The batch equals the level count, so all levels go out in a single batch with 20 ms between
    // the starts.
    run_levels("Tools_AANS::update_PolygonEdit", model->m_nodeCountZ, model->m_nodeCountZ, 20,
               [&records](int32_t k) { records[static_cast<size_t>(k)].run(); });
    return model->threeD_save();
}

// Writes a linear ramp between two levels into the traces, inside the polygon if one is used. For
// velocity the end values are converted first, so the ramp is linear in slowness: 1000 to 2000
// over three levels gives slowness 1.0, 0.75, 0.5, which is velocity 1000, 1333, 2000.
bool Tools_AANS::update_SetLayers(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                  const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t top,
                                  double valueTop, int32_t bottom, double valueBottom)
{
    if (!model) return true;
    std::string target = name;
    if (name == Hdr::Velocity) {
        // The negated test also refuses NaN. Zero would become an infinite slowness and a negative
        // velocity a negative one, so nothing is written for either.
        if (!(valueTop > 0.0) || !(valueBottom > 0.0)) {
            VELMORA_REPORT("Tools_AANS::update_SetLayers velocities " + std::to_string(valueTop) + " and " +
                           std::to_string(valueBottom) + " refused: nothing written");
            return true;
        }
        target = Hdr::Slowness;
        valueTop = 1000.0 / valueTop;
        valueBottom = 1000.0 / valueBottom;
    }
    // The levels are clipped to the model before the ramp is built, so valueTop lands on the first
    // level that exists, even when top was negative.
    const int32_t a = std::max(top, 0);
    const int32_t b = std::min(model->m_nodeCountZ - 1, bottom);
    if (a <= b) {
        std::vector<float> values(static_cast<size_t>(b - a + 1));
        // One level has no slope and would divide by zero below, so it takes the mean of the two
        // values.
        if (a == b) {
            values[0] = static_cast<float>((valueTop + valueBottom) / 2.0);
        } else {
            const float s = static_cast<float>((valueBottom - valueTop) / (b - a));
            for (int32_t k = a; k <= b; ++k)
                values[static_cast<size_t>(k - a)] = static_cast<float>(valueTop) + static_cast<float>(k - a) * s;
        }
        const auto array = model->threeD_Get(target);
        const auto grid = model->grid();
        const bool usePolygon = insidePolygon && polygon;
        for (int32_t i = 0; i < array->length1(); ++i)
            for (int32_t j = 0; j < array->length2(); ++j) {
                float* t = array->trace_data(i, j);
                // A volume with fewer levels than the ramp needs is left alone altogether; the
                // ramp is not written in part.
                if (!t || b >= array->length3()) continue;
                if (usePolygon && !polygon->isInside(grid->nodeX(i, j), grid->nodeY(i, j))) continue;
                for (int32_t k = a; k <= b; ++k) t[k] = values[static_cast<size_t>(k - a)];
            }
    }
    return model->threeD_save();
}

// Does the work of update_SetLayers for velocity without a polygon. One difference matters: when
// both levels coincide after clipping, this one writes the top velocity and not the mean.
bool Tools_AANS::update_SetLayerVelocity(const std::shared_ptr<AANS_Model>& model, int32_t top, double velocityTop,
                                         int32_t bottom, double velocityBottom)
{
    if (!model) return true;
    if (!(velocityTop > 0.0) || !(velocityBottom > 0.0)) {
        VELMORA_REPORT("Tools_AANS::update_SetLayerVelocity velocities " + std::to_string(velocityTop) + " and " +
                       std::to_string(velocityBottom) + " refused: nothing written");
        return true;
    }
    const int32_t a = std::max(top, 0);
    const int32_t b = std::min(model->m_nodeCountZ - 1, bottom);
    if (a <= b) {
        const float sa = static_cast<float>(1000.0 / velocityTop);
        const float sb = static_cast<float>(1000.0 / velocityBottom);
        const auto array = model->threeD_Get(Hdr::Slowness);
        for (int32_t i = 0; i < array->length1(); ++i)
            for (int32_t j = 0; j < array->length2(); ++j) {
                float* t = array->trace_data(i, j);
                if (!t || b >= array->length3()) continue;
                for (int32_t k = a; k <= b; ++k)
                    t[k] = a == b ? sa : sa + static_cast<float>(k - a) * (sb - sa) / static_cast<float>(b - a);
            }
    }
    return model->threeD_save();
}

// Smooths levels horizontally with a radius that changes linearly from top to bottom. A polygon
// limits which nodes are written, not which are read, so values from outside still flow into the
// nodes near its edge.
bool Tools_AANS::update_SmoothH(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t top,
                                int32_t radiusTop, int32_t bottom, int32_t radiusBottom)
{
    if (!model) return true;
    checkCoverageArrayConsistency(model);
    const auto array = model->threeD_Get(target_name(name));
    const auto cover = coverage_of(*model);
    const auto grid = model->grid();
    const int32_t nx = std::min(grid->nodeCountX(), array->length1());
    const int32_t ny = std::min(grid->nodeCountY(), array->length2());
    const int32_t a = std::max(top, 0);
    const int32_t b = std::min(std::min(model->m_nodeCountZ, array->length3()) - 1, bottom);
    const bool usePolygon = insidePolygon && polygon;
    // The selection is worked out once, because the polygon test does not depend on the level.
    std::vector<uint8_t> selected(static_cast<size_t>(std::max(0, nx * ny)), 0);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (cover->get(i, j) && array->trace_data(i, j) &&
                (!usePolygon || polygon->isInside(grid->nodeX(i, j), grid->nodeY(i, j))))
                selected[static_cast<size_t>(i) * ny + j] = 1;
    std::vector<float> copy(selected.size(), 0.0f);
    for (int32_t k = a; k <= b; ++k) {
        int32_t r = 0;
        if (a < b) {
            const float g = static_cast<float>(radiusBottom - radiusTop) / static_cast<float>(b - a);
            // Rounds the radius to the nearest whole node. With radius 2 at level 0 and 6 at level
            // 4, level 1 gives 2 + 1 + 0.5 = 3.5, cut to 3.
            r = static_cast<int32_t>(static_cast<float>(radiusTop) + static_cast<float>(k - a) * g + 0.5f);
        } else {
            r = static_cast<int32_t>(static_cast<float>(radiusTop + radiusBottom) / 2.0f + 0.5f);
        }
        // A radius of 0 would only average a node with itself, so the level is skipped; a negative
        // one is skipped too.
        if (r <= 0) continue;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                const float* t = cover->get(i, j) ? array->trace_data(i, j) : nullptr;
                // The level is copied before the averaging. Reading from the array itself would
                // mix nodes already smoothed with those still to come and make the result depend
                // on loop order.
                copy[static_cast<size_t>(i) * ny + j] = t ? t[k] : 0.0f;
            }
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                if (!selected[static_cast<size_t>(i) * ny + j]) continue;
                double sum = 0.0;
                double weights = 0.0;
                for (int32_t m = std::max(0, i - r); m <= std::min(nx - 1, i + r); ++m)
                    for (int32_t n = std::max(0, j - r); n <= std::min(ny - 1, j + r); ++n) {
                        // Uncovered nodes hold a 0 in the copy, so they must be left out of both
                        // sums; counting them would pull the mean towards zero.
                        if (!cover->get(m, n) || !array->trace_data(m, n)) continue;
                        // The weight falls with the number of grid steps: 1 at the node, 1/2 one
                        // step away, 1/3 on the diagonal.
                        const double w = 1.0 / (std::abs(m - i) + std::abs(n - j) + 1);
                        sum += w * copy[static_cast<size_t>(m) * ny + n];
                        weights += w;
                    }
                array->trace_data(i, j)[k] = static_cast<float>(sum / (0.000000000001 + weights));
            }
    }
    return model->threeD_save();
}

// Smooths each selected trace along depth within radius levels. Levels outside top .. bottom are
// not changed, but they are still read as neighbours of the levels inside.
bool Tools_AANS::update_SmoothV(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t top,
                                int32_t bottom, int32_t radius, float strength)
{
    if (!model) return true;
    checkCoverageArrayConsistency(model);
    std::cout << "Tools_AANS::update_SmoothV 1" << std::endl;
    const auto cover = coverage_of(*model);
    const auto array = model->threeD_Get(target_name(name));
    std::cout << "Tools_AANS::update_SmoothV 2" << std::endl;
    // A larger strength flattens the weights. With G = 1 the levels at distance 0, 1 and 2 weigh
    // 1, 1/2 and 1/3; with G = 20 they weigh 1, 0.95 and 0.91. The lower limit keeps the division
    // defined at distance 0.
    const double G = clamp_to(static_cast<double>(strength), 0.05, 20.0);
    const auto grid = model->grid();
    const int32_t nz = std::min(model->m_nodeCountZ, array->length3());
    const bool usePolygon = insidePolygon && polygon;
    std::vector<float> copy(static_cast<size_t>(std::max(0, nz)));
    for (int32_t i = 0; i < array->length1(); ++i)
        for (int32_t j = 0; j < array->length2(); ++j) {
            float* t = array->trace_data(i, j);
            if (!t || !cover->get(i, j)) continue;
            if (usePolygon && !polygon->isInside(grid->nodeX(i, j), grid->nodeY(i, j))) continue;
            // The sums read this copy, so a level already smoothed does not feed into the next
            // one.
            std::copy(t, t + nz, copy.begin());
            for (int32_t l = std::max(top, 0); l <= std::min(nz - 1, bottom); ++l) {
                double sum = 0.0;
                double weights = 0.0;
                for (int32_t m = std::max(l - radius, 0); m <= std::min(nz - 1, l + radius); ++m) {
                    const double w = G / (std::abs(l - m) + G);
                    sum += copy[static_cast<size_t>(m)] * w;
                    weights += w;
                }
                t[l] = static_cast<float>(sum / (0.0000000001 + weights));
            }
        }
    std::cout << "Tools_AANS::update_SmoothV end 1" << std::endl;
    const bool saved = model->threeD_save();
    std::cout << "Tools_AANS::update_SmoothV end 2" << std::endl;
    return saved;
}

// Computes one level of the 3D smoothing as a weighted mean over a box around each node. It reads
// the snapshot and writes only level a of the shared array, which is why the levels can run in any
// order.
void AANS_Smooth3D_Thread::run()
{
    if (!m_model || !m_snapshot || !m_array) return;
    const auto cover = m_coverage ? m_coverage : m_model->grid()->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nx = std::min(m_model->grid()->nodeCountX(), m_array->length1());
    const int32_t ny = std::min(m_model->grid()->nodeCountY(), m_array->length2());
    const int32_t nz = std::min(m_model->m_nodeCountZ, m_array->length3());
    const int32_t a = m_level;
    // The depth index is used in both volumes, so a snapshot of another length stops the level
    // before any read.
    if (a < 0 || a >= nz || m_snapshot->length3() != m_array->length3()) return;
    const int32_t dh = std::max(0, m_horizontalHalfWidth);
    const int32_t dv = std::max(0, m_verticalHalfWidth);
    const double t = m_coupling;
    const int32_t c0 = std::max(a - dv, 0);
    const int32_t c1 = std::min(nz - 1, a + dv);
    // Weights by offset: horizontal factor and vertical divisor.
    std::vector<double> hw(static_cast<size_t>(dh) + 1);
    // Horizontal weights drop quickly: 1 at offset 0, about 0.167 at 1 and 0.091 at 2. The factors
    // for the two directions are multiplied, so a diagonal neighbour gets about 0.028.
    for (int32_t d = 0; d <= dh; ++d) hw[static_cast<size_t>(d)] = 0.2 / (d + 0.2);
    std::vector<double> vw(static_cast<size_t>(c1 - c0 + 1));
    // Together with the factor t in u this gives t / (distance + t): a coupling of 1 weighs the
    // levels at distance 0, 1, 2 as 1, 1/2, 1/3, and a tiny coupling leaves almost only the level
    // itself.
    for (int32_t c = c0; c <= c1; ++c) vw[static_cast<size_t>(c - c0)] = 1.0 / (std::abs(c - a) + t);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* out = m_array->trace_data(i, j);
            if (!out) continue;
            double sum = 0.0;
            double weights = 0.0;
            for (int32_t m = std::max(0, i - dh); m <= std::min(nx - 1, i + dh); ++m)
                for (int32_t n = std::max(0, j - dh); n <= std::min(ny - 1, j + dh); ++n) {
                    if (!cover->get(m, n)) continue;
                    const float* s = m_snapshot->trace_data(m, n);
                    if (!s) continue;
                    const double u =
                        hw[static_cast<size_t>(std::abs(n - j))] * hw[static_cast<size_t>(std::abs(m - i))] * t;
                    for (int32_t c = c0; c <= c1; ++c) {
                        const double w = u * vw[static_cast<size_t>(c - c0)];
                        sum += w * s[c];
                        weights += w;
                    }
                }
            // The small constant keeps the division defined when no neighbour contributed.
            out[a] = static_cast<float>(sum / (0.000000000001 + weights));
        }
}

// Smooths a whole volume through one record per level on the worker pool. It does not save;
// import_DelayTimeVelocity and blend_DT do that after calling it. Mind the argument order: the
// vertical half width comes before the horizontal one.
void Tools_AANS::smooth3D(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                          int32_t verticalHalfWidth, int32_t horizontalHalfWidth, float coupling, unsigned maxThreads)
{
    if (!model) return;
    checkCoverageArrayConsistency(model);
    const auto array = model->threeD_Get(target_name(name));
    // The clone is the fixed input of all levels. It doubles the memory of this volume until the
    // function returns.
    const auto snapshot = array->clone();
    const auto cover = coverage_of(*model);
    const int32_t nz = model->m_nodeCountZ;
    std::vector<AANS_Smooth3D_Thread> records(static_cast<size_t>(std::max(0, nz)));
    for (size_t k = 0; k < records.size(); ++k) {
        auto& r = records[k];
        r.m_model = model;
        r.m_name = target_name(name);
        r.m_level = static_cast<int32_t>(k);
        r.m_verticalHalfWidth = verticalHalfWidth;
        r.m_horizontalHalfWidth = horizontalHalfWidth;
        // The vertical weight divides by distance plus coupling, which at distance 0 is the
        // coupling alone, so zero and negative values are replaced by a tiny positive one.
        r.m_coupling = coupling > 0.0f ? coupling : 1e-6f;
        // The records hold raw pointers to the snapshot and the array. The shared pointers in this
        // function keep both alive until parallel_for is done.
        r.m_snapshot = snapshot.get();
        r.m_array = array.get();
        r.m_coverage = cover;
    }
    // Each level reads only the snapshot: the levels run on the worker pool
    // in any order.
    WorkerPool::instance().parallel_for(
        static_cast<int64_t>(records.size()), [&records](int64_t k) { records[static_cast<size_t>(k)].run(); },
        maxThreads);
}

// Fills and smooths one level with a radius taken from its depth. Values and weights come from the
// same level, so no snapshot is needed although the result goes back into the source array.
void AANS_SmoothRadius_Thread::run()
{
    if (!m_model || !m_array || !m_weights) return;
    const int32_t k = m_level;
    const int32_t n = std::max(1, m_nodeCountZ);
    // Linear in depth and rounded: radii 2 and 6 over 10 levels give 2 + 0.5 + 4 * 5 / 10 = 4.5,
    // cut to 4, at level 5. The last level, 9, gives 6.1, cut to 6.
    int32_t r = static_cast<int32_t>(m_radiusTop + 0.5 + static_cast<double>(m_radiusBottom - m_radiusTop) * k / n);
    // The top three levels get extra smoothing, 3, 2 and 1 nodes for levels 0, 1 and 2. Level 0 is
    // therefore smoothed even when both radii are 0.
    r = std::max(r, 0) + std::max(3 - k, 0);
    if (r < 1 || k < 0 || k >= m_array->length3()) return;
    const auto cover = m_coverage ? m_coverage : m_model->grid()->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nx = m_model->grid()->nodeCountX();
    const int32_t ny = m_model->grid()->nodeCountY();
    Interpolator_EmptyGrid interp(nx, ny, true);
    auto weights = std::make_shared<Array_Float_2D>(nx, ny);
    weights->fill(0.1f);
    int64_t added = 0;
    // A weight volume that does not reach this level is not read; its nodes fall back to the
    // smallest weight.
    const bool weightsUsable = m_weights->length3() > k;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            const float* t = m_array->trace_data(i, j);
            if (!t) continue;
            const float* wt = weightsUsable ? m_weights->trace_data(i, j) : nullptr;
            // Weights have a floor of 0.1, so a node without any hits still counts a little and
            // the weight sums cannot become zero.
            const float w = std::max(0.1f, wt ? wt[k] : 0.0f);
            interp.add(i, j, t[k], w);
            weights->set(i, j, w);
            ++added;
        }
    // Without a single usable node there is nothing to interpolate from, and the level is kept.
    if (added == 0) return;
    // The mask must be in place before compute, and the same mask limits the smoothing that
    // follows.
    interp.set_mask(cover);
    const auto filled = interp.compute(4, true);
    filled->smooth_weighted_masked(weights, cover, r, 0.1f);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* t = m_array->trace_data(i, j);
            if (t) t[k] = filled->get(i, j);
        }
}

// Runs the depth-dependent smoothing on all levels, weighted by a second volume, and leaves saving
// to the caller. A hardwareThreads of 0 means the machine's own count; either number is brought
// into 2 to 16.
void Tools_AANS::update_SmoothRadius(const std::shared_ptr<AANS_Model>& model, int32_t radiusTop,
                                     int32_t radiusBottom, const std::string& name, const std::string& weightName,
                                     unsigned hardwareThreads)
{
    if (!model) return;
    model->threeD_Get(kSmoothRadius)->fill(0.0f);
    const auto array = model->threeD_Get(target_name(name));
    const auto weights = model->threeD_Get(target_name(weightName));
    const auto cover = coverage_of(*model);
    const int32_t nz = model->m_nodeCountZ;
    std::vector<AANS_SmoothRadius_Thread> records(static_cast<size_t>(std::max(0, nz)));
    for (size_t k = 0; k < records.size(); ++k) {
        auto& r = records[k];
        r.m_model = model;
        r.m_name = target_name(name);
        r.m_level = static_cast<int32_t>(k);
        r.m_nodeCountZ = nz;
        r.m_radiusTop = radiusTop;
        r.m_radiusBottom = radiusBottom;
        r.m_array = array.get();
        r.m_weights = weights.get();
        r.m_coverage = cover;
    }
    const unsigned hardware = hardwareThreads > 0 ? hardwareThreads : hardware_thread_count();
    // Each level reads and writes only itself.
    WorkerPool::instance().parallel_for(
        static_cast<int64_t>(records.size()), [&records](int64_t k) { records[static_cast<size_t>(k)].run(); },
        batch_thread_count(hardware));
}

// Compares the coverage mask with the presence of a trace, array by array, and prints the names
// that differ. It repairs nothing and does not stop the calling tool, which has to skip null
// traces itself.
void Tools_AANS::checkCoverageArrayConsistency(const std::shared_ptr<AANS_Model>& model)
{
    if (!model) return;
    const auto cover = coverage_of(*model);
    const int32_t nx = model->grid()->nodeCountX();
    const int32_t ny = model->grid()->nodeCountY();
    for (const auto& name : model->threeD_names()) {
        // The velocity entry is left out; the edits here work on slowness instead.
        if (name == Hdr::Velocity) continue;
        const auto array = model->threeD_Get(name);
        // Both loops stop at the first difference, so an array is printed at most once however
        // many nodes differ.
        bool differs = false;
        for (int32_t i = 0; i < nx && !differs; ++i)
            for (int32_t j = 0; j < ny && !differs; ++j)
                differs = cover->get(i, j) != (array->trace_data(i, j) != nullptr);
        if (differs) std::cout << "Tools_VNS::checkCoverageArrayConsistency ERROR " << name << std::endl;
    }
}

// ============================================================================
// Interpolation updates
// ============================================================================

bool Tools_AANS::interpSegy3D(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                              const std::shared_ptr<InterpSegy3D>& interpolator, bool modifyAbove, bool modifyBelow,
                              double modificationDepth)
{
    // Replaces values in the chosen depth range by those of the interpolator, node by node, and
    // records the number of neighbours and their weight sum in two grids for later inspection.
    if (!model || !interpolator) return true;
    const auto cover = coverage_of(*model);
    const auto fold = model->grid_get(kInterpFold);
    const auto weight = model->grid_get(kInterpWeight);
    // Both grids start at zero, so uncovered nodes show 0 and not the numbers of an earlier run.
    fold->fill(0.0f);
    weight->fill(0.0f);
    const bool velocity = name == Hdr::Velocity;
    const auto array = model->threeD_Get(target_name(name));
    const auto elevation = model->grid_get(Hdr::Elevation);
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t nz = std::min(model->m_nodeCountZ, array->length3());
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 10 == 0) std::cout << "Tools_AANS::interpSegy3D " << i << " of " << nx << std::endl;
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* t = array->trace_data(i, j);
            if (!t) continue;
            // Selecting the neighbours sets the state that weight_sum and value_at read
            // afterwards, so this call has to come first for each node. It is done once per trace
            // because the choice depends on x and y alone.
            const int32_t count = interpolator->select_neighbours(grid->nodeX(i, j), grid->nodeY(i, j));
            weight->set(i, j, static_cast<float>(interpolator->weight_sum()));
            fold->set(i, j, static_cast<float>(count));
            const double surface = elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const double z = model->m_maximumZ - k * model->m_nodeSpacingZ;
                // Depth is counted from the surface at this node, not from the top of the model:
                // with the surface at 480 and a node at 450 the depth is 30. Nodes above the
                // surface have a negative depth and belong to the above side.
                if (!depth_selected(modifyAbove, modifyBelow, modificationDepth, surface - z)) continue;
                const double v = interpolator->value_at(z);
                // The floor of 100 on velocity keeps the slowness at 10 or less and prevents a
                // division by zero; 2000 becomes 0.5.
                t[k] = velocity ? static_cast<float>(1000.0 / std::max(v, 100.0)) : static_cast<float>(v);
            }
        }
    }
    // The volume is saved only if the model itself was saved first, since the second call is
    // skipped after a failure.
    return model->save() && model->threeD_save();
}

// Works like interpSegy3D, but asks the interpolator for each point separately, so no neighbour
// choice is carried down the trace and no fold or weight grid is written. Only the volume is
// saved.
bool Tools_AANS::interpolate3D(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                               const std::shared_ptr<Interpolator3D>& interpolator, bool modifyAbove,
                               bool modifyBelow, double modificationDepth)
{
    if (!model || !interpolator) return true;
    const auto cover = coverage_of(*model);
    const bool velocity = name == Hdr::Velocity;
    const auto array = model->threeD_Get(target_name(name));
    const auto elevation = model->grid_get(Hdr::Elevation);
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t nz = std::min(model->m_nodeCountZ, array->length3());
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 10 == 0) std::cout << "Tools_AANS::interpolate3D " << i << " " << nx << std::endl;
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* t = array->trace_data(i, j);
            if (!t) continue;
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            const double surface = elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const double z = model->m_maximumZ - k * model->m_nodeSpacingZ;
                if (!depth_selected(modifyAbove, modifyBelow, modificationDepth, surface - z)) continue;
                const double v = interpolator->interpolate(x, y, z, 2.0);
                t[k] = velocity ? static_cast<float>(1000.0 / std::max(v, 100.0)) : static_cast<float>(v);
            }
        }
    }
    return model->threeD_save();
}

// Builds the slowness volume from a layered model: it grids the velocity and top elevation of the
// layers, gives each depth node the velocity of the layer it falls in, and then smooths the steps
// at the interfaces. Without refractors it changes nothing and returns true.
bool Tools_AANS::import_DelayTimeVelocity(const std::shared_ptr<AANS_Model>& model,
                                          const std::shared_ptr<Model_DT>& dt, int32_t horizontalSmoothing,
                                          int32_t verticalSmoothing)
{
    if (!model || !dt) return true;
    const int32_t n = dt->refractor_count();
    if (n < 1) return true;
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    Interpolator_EmptyGrid interp(nx, ny, true);
    const DT_Strings& names = DT_Strings::instance();
    // Grids one named column from the shot and station tables. The same interpolator serves all
    // columns in turn.
    const auto gridded = [&](int32_t key, int32_t layer) {
        return interp.compute_model_grid(grid, names.name(key, layer), dt->table_shot(), dt->table_station(), 20);
    };
    std::vector<std::shared_ptr<Array_Float_2D>> V(static_cast<size_t>(n) + 1);
    // E[m] is the top of layer m. Layer 0 starts at the surface and has no top here, so E[0] stays
    // null and must not be read.
    std::vector<std::shared_ptr<Array_Float_2D>> E(static_cast<size_t>(n) + 1);
    V[0] = gridded(DT_Strings::kVelocity, 0);
    for (int32_t m = 1; m <= n; ++m) {
        V[static_cast<size_t>(m)] = gridded(DT_Strings::kVelocity, m);
        // Layers 1 and deeper are smoothed horizontally; V[0] is used as gridded.
        V[static_cast<size_t>(m)]->smooth(horizontalSmoothing);
        E[static_cast<size_t>(m)] = gridded(DT_Strings::kElevation, m);
    }
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t nz = std::min(model->m_nodeCountZ, slowness->length3());
    int64_t bad = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* t = slowness->trace_data(i, j);
            if (!t) continue;
            for (int32_t k = 0; k < nz; ++k) {
                const double z = model->m_maximumZ - k * model->m_nodeSpacingZ;
                double v = 0.0;
                // With tops at 100 and 60, a node at 120 takes V[0], one at 80 takes V[1] and one
                // at 50 takes V[2]. A node exactly on the first top still belongs to layer 0.
                if (z >= E[1]->get(i, j)) {
                    v = V[0]->get(i, j);
                } else {
                    // Starts from the deepest layer, which is the answer when no interval matches,
                    // and lets the loop replace it. If several intervals touch the same elevation
                    // the last match wins, which is the deeper layer.
                    v = V[static_cast<size_t>(n)]->get(i, j);
                    for (int32_t m = 1; m < n; ++m)
                        if (E[static_cast<size_t>(m)]->get(i, j) >= z && z >= E[static_cast<size_t>(m) + 1]->get(i, j))
                            v = V[static_cast<size_t>(m)]->get(i, j);
                }
                // A layer without a velocity (no rows near the node) leaves the
                // slowness as it was rather than writing an infinite one.
                if (!(v > 0.0) || !std::isfinite(v)) {
                    ++bad;
                    continue;
                }
                t[k] = static_cast<float>(1000.0 / v);
            }
        }
    if (bad > 0)
        std::cout << "Tools_AANS::import_DelayTimeVelocity nodes without a velocity kept " << bad << std::endl;
    // The velocity steps between layers are smoothed before saving. Smoothing acts on the whole
    // slowness volume, so kept nodes change here as well.
    smooth3D(model, Hdr::Slowness, verticalSmoothing, horizontalSmoothing, 1.0f);
    return model->threeD_save();
}

// Replaces slowness down to a depth limit with velocities from the inversion, for the share of
// nodes that belongs to this record. It keeps to its own traces, so records with different indices
// never write the same memory.
void AANS_BlendSWI_Thread::run()
{
    if (!m_model || !m_swi || !m_grid || !m_slowness || !m_elevation || m_count < 1) return;
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    const int32_t nz = std::min(m_model->m_nodeCountZ, m_slowness->length3());
    const int64_t total = static_cast<int64_t>(nx) * ny;
    // Gives about a hundred progress lines however large the grid is, and the + 1 keeps the
    // divisor of the remainder above zero.
    const int64_t every = total / 100 + 1;
    const double f = m_lengthFactor;
    int64_t c = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j, ++c) {
            if (m_index == 0 && c % every == 0)
                std::cout << "AANS_BlendSWI_Thread::run() " << " percent " << 100 * c / total << std::endl;
            // Nodes are dealt out along diagonals: with 4 records node (2, 3) has sum 5 and goes
            // to record 1. Neighbouring nodes fall to different records, which spreads the work
            // evenly, and no node is taken twice.
            if ((i + j) % m_count != m_index) continue;
            float* t = m_slowness->trace_data(i, j);
            if (!t) continue;
            const double x = m_grid->nodeX(i, j);
            const double y = m_grid->nodeY(i, j);
            const double surface = m_elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const float d = static_cast<float>(surface - (m_model->m_maximumZ - k * m_model->m_nodeSpacingZ));
                // Only the lower end is limited: nodes above the surface have a negative depth and
                // are replaced too. A NaN depth fails the test and is skipped.
                if (!(d < m_depthLimit)) continue;
                // The factor converts lengths both ways: the model depth is divided by it for the
                // lookup, and the velocity found is multiplied by it. With 3.2808 a depth of
                // 32.808 is looked up at 10, and a velocity of 1000 becomes 3280.8.
                const double v = m_swi->vp_at(x, y, static_cast<float>(d / f));
                t[k] = static_cast<float>(1000.0 / (v * f));
            }
        }
}

// Refills the weak nodes of one level from the well-sampled ones. A node is weak if the control
// grid marks it or if its hit count is below a threshold taken from the level itself. Change and
// error are cleared where a value was replaced, since they described the old value.
void AANS_InterpGrid_Thread::run()
{
    if (!m_model) return;
    // Everything is fetched through the model's accessors before the loops.
    const auto A = m_model->threeD_Get(m_name);
    const auto C = m_model->threeD_Get(Hdr::Count);
    const auto method = m_model->threeD_Get(Hdr::InterpolationMethod);
    const auto change = m_model->threeD_Get(Hdr::Change);
    const auto error = m_model->threeD_Get(Hdr::Error);
    const auto G = m_model->grid_get(m_gridName);
    const auto cover = m_coverage ? m_coverage : m_model->grid()->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nx = m_model->grid()->nodeCountX();
    const int32_t ny = m_model->grid()->nodeCountY();
    const int32_t k = m_level;
    if (k < 0 || k >= A->length3()) return;
    // Returns the address of this level's value, or null if the node has no trace or the volume is
    // too short, so arrays of different lengths can be handled together.
    const auto at = [k](const std::shared_ptr<Partial3D_Float>& p, int32_t i, int32_t j) -> float* {
        float* t = p->trace_data(i, j);
        return t && k < p->length3() ? t + k : nullptr;
    };

    double S = 0.0;
    // Starts slightly above zero so that the mean is defined on a level without hits.
    double W = 0.00001;
    float largest = 0.0f;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* a = at(A, i, j);
            float* c = at(C, i, j);
            if (!a || !c || !(*c > 0.1f)) continue;
            S += static_cast<double>(*a) * *c;
            W += *c;
            largest = std::max(largest, *c);
        }
    // One tenth of the largest count, held between 8 and 40: a largest count of 50 gives 8, 200
    // gives 20 and 1000 gives 40.
    const float threshold = clamp_to(largest / 10.0f, 8.0f, 40.0f);

    Interpolator_EmptyGrid interp(nx, ny, true);
    std::vector<uint8_t> marked(static_cast<size_t>(nx) * ny, 0);
    int64_t sources = 0;
    int64_t marks = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* a = at(A, i, j);
            if (!a) continue;
            float* c = at(C, i, j);
            const float count = c ? *c : 0.0f;
            float* m = at(method, i, j);
            // The control grid is tested first, so a node it marks gets method 1 even when its
            // count is low; method 2 means low count alone. The remaining nodes are sources,
            // weighted by their count, and keep their old method value.
            if (G->get(i, j) > 0.1f) {
                if (m) *m = 1.0f;
                marked[static_cast<size_t>(i) * ny + j] = 1;
                ++marks;
            } else if (count < threshold) {
                if (m) *m = 2.0f;
                marked[static_cast<size_t>(i) * ny + j] = 1;
                ++marks;
            } else {
                interp.add(i, j, *a, count);
                ++sources;
            }
        }
    // Stops if there is nothing to fill from or nothing to fill. The steps below, the mean
    // included, are then skipped as well.
    if (sources == 0 || marks == 0) return;
    interp.set_mask(cover);
    const auto filled = interp.compute(5, true);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            // Nodes were marked only after their value was found to exist, so the pointer used on
            // the next line cannot be null.
            if (!marked[static_cast<size_t>(i) * ny + j]) continue;
            *at(A, i, j) = filled->get(i, j);
            if (float* p = at(change, i, j)) *p = 0.0f;
            if (float* p = at(error, i, j)) *p = 0.0f;
        }
    if (m_edgeStabilisation) {
        // The mean uses the sums from before the filling, weighted by hits: values 0.4 with 30
        // hits and 0.6 with 10 give 0.45.
        const float mean = static_cast<float>(S / W);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (cover->get(i, j))
                    if (float* a = at(A, i, j)) *a = mean;
    }
}

// Checks both names, then refills all levels in batches of threads. The result stays in memory,
// with nothing saved here. The unnamed integer argument has no effect.
void Tools_AANS::update_InterpolateUsingGrid(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                             const std::string& gridName, int32_t, bool edgeStabilisation,
                                             unsigned hardwareThreads)
{
    if (!model) return;
    if (!model->threeD_exists(name)) {
        std::cout << "Tools_aans::update_InterpolateUsingGrid bad name " << name << std::endl;
        return;
    }
    if (!model->grid_exists(gridName)) {
        std::cout << "Tools_aans::update_InterpolateUsingGrid bad interpName " << gridName << std::endl;
        return;
    }
    const int32_t nz = model->m_nodeCountZ;
    // The shared arrays are made here once, so the threads only find them.
    for (const char* shared : {Hdr::Count, Hdr::InterpolationMethod, Hdr::Change, Hdr::Error}) model->threeD_Get(shared);
    model->threeD_Get(target_name(name));
    const auto cover = coverage_of(*model);
    std::vector<AANS_InterpGrid_Thread> records(static_cast<size_t>(std::max(0, nz)));
    for (size_t k = 0; k < records.size(); ++k) {
        auto& r = records[k];
        r.m_model = model;
        r.m_name = target_name(name);
        r.m_gridName = gridName;
        r.m_level = static_cast<int32_t>(k);
        r.m_edgeStabilisation = edgeStabilisation;
        r.m_coverage = cover;
    }
    const unsigned hardware = hardwareThreads > 0 ? hardwareThreads : hardware_thread_count();
    run_levels("Tools_AANS::update_InterpolateUsingGrid", nz, static_cast<int32_t>(batch_thread_count(hardware)), 10,
               [&records](int32_t k) { records[static_cast<size_t>(k)].run(); });
}

// Adds up the hits of all covered nodes per level and prints how many nodes were hit near the top
// and the bottom. The result has one entry per model level, so entries beyond a shorter count
// volume stay 0, and a null model gives an empty array.
std::shared_ptr<Array_I64_1D> Tools_AANS::planar_hit_count(const std::shared_ptr<AANS_Model>& model)
{
    const int32_t nz = model ? std::max(0, model->m_nodeCountZ) : 0;
    auto out = std::make_shared<Array_I64_1D>(static_cast<uint64_t>(nz));
    out->fill(0);
    if (!model || nz == 0) return out;
    const auto cover = coverage_of(*model);
    const auto count = model->threeD_Get(Hdr::Count);
    const int32_t levels = std::min(nz, count->length3());
    // The deep and shallow levels clipped to the levels that exist.
    const int32_t deepFirst = std::max(0, levels - 3);
    // Shallow means levels 0 to 3 and deep means the last three. With 10 levels these are 0 to 3
    // and 7 to 9; with very few levels the ranges overlap and one hit counts in both.
    const int32_t shallowLast = std::min(3, levels - 1);
    int64_t deep = 0;
    int64_t shallow = 0;
    for (int32_t i = 0; i < model->grid()->nodeCountX(); ++i)
        for (int32_t j = 0; j < model->grid()->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            const float* c = count->trace_data(i, j);
            if (!c) continue;
            for (int32_t k = 0; k < levels; ++k) {
                out->m_data[k] = static_cast<int64_t>(static_cast<float>(out->m_data[k]) + c[k]);
                if (k >= deepFirst && c[k] > 0.0f) ++deep;
                if (k <= shallowLast && c[k] > 0.0f) ++shallow;
            }
        }
    // The values were written directly into the data, so a cached minimum and maximum has to be
    // marked as outdated.
    out->minmax_stale = true;
    std::cout << "Tools_AANS::planar_hit_count " << " deep_count " << deep << " shallow_count " << shallow
              << std::endl;
    return out;
}

// Finds where the velocity first rises through the given value in each trace, grids these
// elevations, and stores the smoothed result as the intermediate datum in the grid and in both
// geometry tables.
bool Tools_AANS::datum_atVelocity(const std::shared_ptr<AANS_Model>& model, double velocity)
{
    if (!model) return false;
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t nz = std::min(model->m_nodeCountZ, slowness->length3());
    const double dz = model->m_nodeSpacingZ;
    Interpolator_EmptyGrid interp(nx, ny, true);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            const float* s = slowness->trace_data(i, j);
            // A trace that already starts at or above the velocity has no crossing to find from
            // above and contributes nothing; the interpolation covers it from its neighbours.
            if (!s || nz < 1 || !(1000.0 / s[0] < velocity)) continue;
            for (int32_t k = 1; k < nz; ++k) {
                const double p = 1000.0 / s[k - 1];
                const double q = 1000.0 / s[k];
                // The half-open test makes sure that q is greater than p, so the division below is
                // defined.
                if (p <= velocity && velocity < q) {
                    // Interpolates linearly in velocity between the two nodes. With the top at
                    // 500, spacing 10, k = 3, p = 1000, q = 2000 and a target of 1500 the result
                    // is 500 - 20 - 5 = 475.
                    const double z = model->m_maximumZ - (k - 1) * dz - (velocity - p) * dz / (q - p);
                    interp.add(i, j, static_cast<float>(z), 1.0f);
                    break;
                }
            }
        }
    const auto datum = interp.compute(10, false);
    datum->smooth(3);
    model->grid_set(Hdr::Datum_Intermediate, datum);
    // A failed grid save ends here, before the tables are touched.
    if (!model->grids_save()) return false;
    // A table the grid cannot fill (reported) keeps its column as it was.
    model->grid_CopyToTable(Hdr::Datum_Intermediate, 0.0f, model->table_shot(), false);
    model->grid_CopyToTable(Hdr::Datum_Intermediate, 0.0f, model->table_station(), false);
    return model->geom_saveColumn(Hdr::Datum_Intermediate);
}

// ============================================================================
// Statics, increase and slope updates
// ============================================================================

void Tools_AANS::update_FromSums(const std::shared_ptr<AANS_Model>& model, double limit, bool apply)
{
    // Turns accumulated sums into averages and, if asked, applies the velocity ratio to the
    // slowness. Change and error are overwritten with the results, so the sums can be used only
    // once: a second call would divide the results again.
    if (!model) return;
    // The limit is a percentage held between 5 and 100. A limit of 20 allows ratios from 1 / 1.2 =
    // 0.833 up to 1.2, so a velocity can grow or shrink by the same factor.
    const float L = 1.0f + static_cast<float>(clamp_to(limit, 5.0, 100.0) / 100.0);
    const float inverse = 1.0f / L;
    const auto cover = coverage_of(*model);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto change = model->threeD_Get(Hdr::Change);
    const auto weight = model->threeD_Get(Hdr::Weight);
    const auto error = model->threeD_Get(Hdr::Error);
    const int32_t nz = std::min({model->m_nodeCountZ, slowness->length3(), change->length3(), weight->length3(),
                                 error->length3()});
    for (int32_t i = 0; i < model->grid()->nodeCountX(); ++i)
        for (int32_t j = 0; j < model->grid()->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            float* s = slowness->trace_data(i, j);
            float* c = change->trace_data(i, j);
            const float* w = weight->trace_data(i, j);
            float* e = error->trace_data(i, j);
            if (!s || !c || !w || !e) continue;
            for (int32_t k = 0; k < nz; ++k) {
                const float W = w[k];
                // Below this weight an average would mean little. Such nodes keep their slowness
                // and get a tiny change and a zero error.
                if (W >= 0.01f) {
                    e[k] = e[k] / W;
                    if (apply) {
                        const float r = clamp_to(c[k] / W, inverse, L);
                        const float old = s[k];
                        // Comes to old / r, so r is a velocity ratio: slowness 0.5 with r = 1.25
                        // becomes 0.4, which is velocity 2000 to 2500.
                        const float updated = old + (old / r - old);
                        s[k] = updated;
                        // From here on change holds the velocity difference that was applied, 500
                        // in that case, and no longer a sum.
                        c[k] = 1000.0f / updated - 1000.0f / old;
                    } else {
                        c[k] = 0.0f;
                    }
                } else {
                    c[k] = 0.0001f;
                    e[k] = 0.0f;
                }
            }
        }
}

// Makes velocity grow downwards by at least the factor f per level. Values that already grow
// faster are kept, so the tool can only raise velocities, apart from repairing unusable ones.
void Tools_AANS::update_forceIncrease(const std::shared_ptr<AANS_Model>& model, float factor, int32_t firstLayer)
{
    if (!model || model->m_nodeCountZ < 1) return;
    const int32_t nz = model->m_nodeCountZ;
    // The largest step allowed is the nz-th root of 2, about 1.007 for 100 levels, so the forced
    // growth at most doubles the velocity over the model's depth.
    const float b = static_cast<float>(std::exp(std::log(2.0) / nz));
    // A factor below 1 is raised to 1, which means velocity must not fall with depth.
    const float f = std::max(1.0f, std::min(factor, b));
    std::cout << "Tools_AANS::update_forceIncrease()" << " max_increase " << b << " increase " << f << std::endl;
    const auto cover = coverage_of(*model);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t levels = std::min(nz, slowness->length3());
    int64_t funky = 0;
    for (int32_t i = 0; i < model->grid()->nodeCountX(); ++i)
        for (int32_t j = 0; j < model->grid()->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            float* s = slowness->trace_data(i, j);
            if (!s || levels < 1) continue;
            // A top node without a usable velocity (no slowness, or none at all).
            if (!std::isfinite(s[0]) || !std::isfinite(1000.0f / s[0])) {
                s[0] = 0.5f;
                ++funky;
            }
            // Runs from the top down and reads the level above after its own update, so a raise
            // carries on downwards. With f = 1 the velocities 1000, 900, 950, 1200 become 1000,
            // 1000, 1000, 1200.
            for (int32_t l = std::max(firstLayer, 1); l < levels; ++l) {
                const float e = (1000.0f / s[l - 1]) * f;
                float g = 1000.0f / s[l];
                if (!std::isfinite(g)) {
                    ++funky;
                    g = e;
                }
                s[l] = 1000.0f / std::max(e, g);
            }
        }
    if (funky != 0) std::cout << "Tools_aans::update_forceIncrease numFunky " << funky << std::endl;
}

// Fits a line to the accumulated sums of each decimated cell over the bottom five levels, and uses
// its slope to correct the slowness of the nodes there. The sums must have been gathered
// beforehand; here they are only read.
void Tools_AANS::update_slope(const std::shared_ptr<AANS_Model>& model)
{
    if (!model || model->m_nodeCountZ < 5) return;
    const int32_t nz = model->m_nodeCountZ;
    // One decimated cell covers dec by dec nodes, so i / dec finds the cell of a node. At least 1
    // is needed as it is a divisor.
    const int32_t dec = std::max(1, model->m_slopeDecimation);
    const auto sumW = model->decimated_array(dec, Hdr::AANS_SumW);
    const auto sumXX = model->decimated_array(dec, Hdr::AANS_SumXX);
    const auto sumX = model->decimated_array(dec, Hdr::AANS_SumX);
    const auto sumD = model->decimated_array(dec, Hdr::AANS_SumD);
    const auto sumXD = model->decimated_array(dec, Hdr::AANS_SumXD);
    const auto testFold = model->threeD_Get(kTestFold);
    const auto cover = coverage_of(*model);
    const int32_t nx = model->grid()->nodeCountX();
    const int32_t ny = model->grid()->nodeCountY();
    const int32_t levels = std::min(nz, sumW->length3);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* t = testFold->trace_data(i, j);
            if (!t || !sumW->inside(i / dec, j / dec, 0)) continue;
            // Spreads the cell weights out to the nodes as a volume to look at. This happens
            // before the fold checks, so it is filled even when no slope is applied.
            for (int32_t k = 0; k < std::min(levels, testFold->length3()); ++k) t[k] = sumW->m_data[i / dec][j / dec][k];
        }
    const int32_t ndx = sumW->length1;
    const int32_t ndy = sumW->length2;
    double F = 0.0;
    for (int32_t k = 0; k < levels; ++k) {
        double fold = 0.0;
        for (int32_t cx = 0; cx < ndx; ++cx)
            for (int32_t cy = 0; cy < ndy; ++cy) fold += sumW->m_data[cx][cy][k];
        F = std::max(F, fold);
    }
    std::cout << "Tools_VNS::update_slope 2 " << " max_fold " << F << " num_dec_x " << ndx << " num_dec_y " << ndy
              << std::endl;
    // Needs a level with a total fold of 100 or more, and sums that reach the bottom level, since
    // the fit reads the last five levels.
    if (F < 100.0 || levels < nz) return;
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    if (slowness->length3() < nz) return;
    for (int32_t cx = 0; cx < ndx; ++cx)
        for (int32_t cy = 0; cy < ndy; ++cy) {
            int64_t cellFold = 0;
            for (int32_t k = nz - 5; k < nz; ++k)
                cellFold = static_cast<int64_t>(static_cast<float>(cellFold) + sumW->m_data[cx][cy][k]);
            // A cell needs a fold above 500 over the five levels together; cells with less keep
            // their slowness.
            if (cellFold <= 500) continue;
            double W = 0.0, X = 0.0, XX = 0.0, D = 0.0, XD = 0.0;
            for (int32_t k = nz - 5; k < nz; ++k) {
                W += sumW->m_data[cx][cy][k];
                X += sumX->get(cx, cy, k);
                XX += sumXX->get(cx, cy, k);
                D += sumD->get(cx, cy, k);
                XD += sumXD->get(cx, cy, k);
            }
            // The determinant of the least-squares line through the weighted points. It approaches
            // zero when the points share nearly the same X, and then no slope can be found.
            const double H = XX * W - X * X;
            if (!(std::abs(H) > 0.0000000001)) continue;
            const double q = (XD * W - X * D) / H;
            for (int32_t a = 0; a < dec; ++a)
                for (int32_t b = 0; b < dec; ++b) {
                    const int32_t i = cx * dec + a;
                    const int32_t j = cy * dec + b;
                    // Cells at the far edges can reach past the grid: with dec = 4 and nx = 10,
                    // cell 2 covers nodes 8 to 11, of which 10 and 11 are skipped.
                    if (i >= nx || j >= ny || !cover->get(i, j)) continue;
                    float* s = slowness->trace_data(i, j);
                    if (!s) continue;
                    for (int32_t k = nz - 5; k < nz; ++k) {
                        const double v = 1000.0 / s[k];
                        // Equals 1 / (1 / v - q), so the slope is taken off the slowness. For v =
                        // 4000 and q = 0.00001 this gives 4000 / 0.96 = 4167.
                        const double lowered = v / (1.0 - q * v);
                        // Only 60 percent of the step is taken, and never more than 5 percent of
                        // the velocity. In the same case the result is 4000 + 0.6 * 167 = 4100,
                        // inside 3800 to 4200.
                        const double updated = clamp_to(v + 0.6 * (lowered - v), 0.95 * v, 1.05 * v);
                        s[k] = static_cast<float>(1000.0 / updated);
                    }
                }
        }
}

// Scales the slowness with a factor that runs linearly from the top to the bottom level. The
// percentages describe velocity, and the one for the bottom comes first in the argument list.
void Tools_AANS::vertical_warp(const std::shared_ptr<AANS_Model>& model, double percentBottom, double percentTop)
{
    if (!model || model->m_nodeCountZ < 2) return;
    const int32_t nz = model->m_nodeCountZ;
    const auto cover = coverage_of(*model);
    const int32_t nx = model->grid()->nodeCountX();
    const int32_t ny = model->grid()->nodeCountY();
    int64_t deep = 0;
    int64_t shallow = 0;
    // Without a count volume both totals stay 0, so the tool then ends at the check for deep hits.
    if (model->threeD_exists(Hdr::Count)) {
        const auto count = model->threeD_Get(Hdr::Count);
        const int32_t levels = std::min(nz, count->length3());
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                const float* c = cover->get(i, j) ? count->trace_data(i, j) : nullptr;
                if (!c) continue;
                for (int32_t k = std::max(0, levels - 3); k < levels; ++k) deep += c[k] > 0.0f;
                for (int32_t k = 0; k <= std::min(3, levels - 1); ++k) shallow += c[k] > 0.0f;
            }
    }
    std::cout << "Tools_AANS::vertical_warp " << " deep_count " << deep << " shallow_count " << shallow << std::endl;
    // Fewer than 20 hits in the last three levels leave the model unchanged, because the deep part
    // is then hardly sampled.
    if (deep < 20) return;
    // A positive percentage raises velocity and so lowers slowness: 25 percent gives a factor of 1
    // / 1.25 = 0.8.
    const double ft = 1.0 / (1.0 + percentTop / 100.0);
    const double fb = 1.0 / (1.0 + percentBottom / 100.0);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t levels = std::min(nz, slowness->length3());
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* s = cover->get(i, j) ? slowness->trace_data(i, j) : nullptr;
            if (!s) continue;
            // With factors 1 at the top and 0.8 at the bottom of 11 levels, level 5 is scaled by
            // 0.9. Having at least two levels keeps nz - 1 above zero.
            for (int32_t l = 0; l < levels; ++l) s[l] = static_cast<float>(s[l] * (ft + l * (fb - ft) / (nz - 1)));
        }
}

void Tools_AANS::update_BottomNode(const std::shared_ptr<AANS_Model>& model)
{
    if (!model || model->m_nodeCountZ < 2) return;
    const int32_t nz = model->m_nodeCountZ;
    const auto cover = coverage_of(*model);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    if (slowness->length3() < nz) return;
    for (int32_t i = 0; i < model->grid()->nodeCountX(); ++i)
        for (int32_t j = 0; j < model->grid()->nodeCountY(); ++j) {
            float* s = cover->get(i, j) ? slowness->trace_data(i, j) : nullptr;
            if (s) s[nz - 1] = std::min(s[nz - 1], s[nz - 2]);
        }
}

// Raises values to a minimum that depends on depth below the surface: m0 above d0, m1 from d1
// down, and a linear ramp between. Larger values are never changed.
void Tools_AANS::update_MinimumByDepth(const std::shared_ptr<AANS_Model>& model, const std::string& name, double d0,
                                       double m0, double d1, double m1)
{
    if (!model) return;
    const auto cover = coverage_of(*model);
    const auto array = model->threeD_Get(target_name(name));
    const auto elevation = model->grid_get(Hdr::Elevation);
    const int32_t nz = std::min(model->m_nodeCountZ, array->length3());
    for (int32_t i = 0; i < model->grid()->nodeCountX(); ++i)
        for (int32_t j = 0; j < model->grid()->nodeCountY(); ++j) {
            float* t = cover->get(i, j) ? array->trace_data(i, j) : nullptr;
            if (!t) continue;
            const double surface = elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const double d = surface - (model->m_maximumZ - k * model->m_nodeSpacingZ);
                float u = t[k];
                if (d < d0) u = std::max(u, static_cast<float>(m0));
                if (d >= d1) u = std::max(u, static_cast<float>(m1));
                // Equal depths have no ramp: the node at that depth took m1 above.
                if (d0 <= d && d <= d1 && d1 != d0)
                    u = std::max(u, static_cast<float>(m0 + (d - d0) * (m1 - m0) / (d1 - d0)));
                t[k] = u;
            }
        }
}

// Samples the model on a regular lattice over the area of the shots and stations, and writes the
// profiles as a named collection. Positions without a slowness profile are left out. If the tables
// give no valid area, the collection is saved without locations.
bool Tools_AANS::verticalProfiles_save(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                       int32_t samples, double spacing)
{
    if (!model) return false;
    // The name becomes part of a folder path, so it is checked before any path is built from it.
    if (!path_name_valid(name)) {
        VELMORA_REPORT("Tools_AANS::verticalProfiles_save refused collection name \"" + name_printable(name) + "\"");
        return false;
    }
    if (samples < 1 || !(spacing > 0.0) || !std::isfinite(spacing)) {
        VELMORA_REPORT("Tools_AANS::verticalProfiles_save bad samples " + std::to_string(samples) + " or spacing " +
                       std::to_string(spacing));
        return false;
    }
    // The collections' folder, made with the model's.
    const RootPath folder = model->path_sub("VerticalProfiles");
    VerticalProfile_Collection collection(name, folder.child(name), samples, spacing);
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    // Both calls extend the same bounds, so the area covers shots and stations together.
    Table::geometry_bounds(model->table_shot(), x, y);
    Table::geometry_bounds(model->table_station(), x, y);
    if (x->valid && y->valid) {
        auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(samples));
        auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(samples));
        const bool weights = model->threeD_exists(Hdr::Weight);
        const bool counts = model->threeD_exists(Hdr::Count);
        // Copies into the location's own array, up to the shorter length. The copy matters because
        // one values buffer is refilled for velocity, weight and count in turn.
        const auto store = [](VerticalProfile_Location& location, const char* key, const Array_Float_1D& from) {
            auto to = location.array_get(key);
            for (uint64_t s = 0; s < std::min(to->length, from.length); ++s) to->m_data[s] = from.m_data[s];
            to->minmax_stale = true;
        };
        // Lattice points are multiples of the spacing, with a margin. The cast cuts towards zero,
        // and the extra step makes up for it on both signs: with spacing 100 a minimum of 1234
        // starts at 1100 and one of -250 at -300.
        const int64_t i0 = static_cast<int64_t>(x->min / spacing) - 1;
        const int64_t i1 = static_cast<int64_t>(x->max / spacing) + 1;
        const int64_t m0 = static_cast<int64_t>(y->min / spacing) - 1;
        const int64_t m1 = static_cast<int64_t>(y->max / spacing) + 1;
        for (int64_t i = i0; i <= i1; ++i)
            for (int64_t m = m0; m <= m1; ++m) {
                const double X = i * spacing;
                const double Y = m * spacing;
                const double E = model->grid_value(Hdr::Elevation, X, Y);
                if (!model->verticalProfile(Hdr::Slowness, X, Y, elevations, values, true)) continue;
                // The profile is read as slowness and turned into velocity in place before it is
                // stored.
                for (uint64_t s = 0; s < values->length; ++s) values->m_data[s] = 1000.0f / values->m_data[s];
                auto location = collection.location_add(X, Y, E);
                store(*location, Hdr::Elevation, *elevations);
                store(*location, Hdr::Velocity, *values);
                // Weight and count are optional; the profile is kept without them if the array is
                // missing or cannot be sampled here.
                if (weights && model->verticalProfile(Hdr::Weight, X, Y, elevations, values, false))
                    store(*location, Hdr::Weight, *values);
                if (counts && model->verticalProfile(Hdr::Count, X, Y, elevations, values, false))
                    store(*location, Hdr::Count, *values);
            }
    }
    return collection.save();
}

// Turns static corrections into slowness changes near the surface. For each live row it samples
// the slowness below the point, stretches the upper part so that its travel time matches the
// corrected time, and adds the result to the surrounding nodes. Gridding and writing come after
// both tables, so all rows sample the unchanged model.
void Tools_AANS::update_UsingStatics(const std::shared_ptr<AANS_Model>& model, double scalar,
                                     const std::string& column, const std::shared_ptr<Table>& first,
                                     const std::shared_ptr<Table>& second, double updateDepth, double updatePercent,
                                     int32_t binSmoothing, bool removeAverage, double minimumVelocity,
                                     double maximumVelocity)
{
    if (!model) return;
    const double dz = model->m_nodeSpacingZ;
    const int32_t nz = model->m_nodeCountZ;
    if (!(dz > 0.0) || nz < 1) {
        VELMORA_REPORT("Tools_AANS::update_UsingStatics node spacing " + std::to_string(dz) + " with " +
                       std::to_string(nz) + " depth nodes: nothing updated");
        return;
    }
    float average = 0.0f;
    float deviation = 0.0f;
    Table::column_mean_robust(column, first, second, average, true, deviation);
    std::cout << "Tools_AANS::update_UsingStatics   " << " deviation " << deviation << " average " << average
              << " min " << average - 3 * deviation << " max " << average + 3 * deviation << std::endl;
    // With removeAverage only the deviation from the mean static is applied, so a common shift
    // does not change the velocities.
    const double a = removeAverage ? average : 0.0;

    // The update reaches at least three depth nodes. Steps are a little finer than half a node:
    // with spacing 10 and depth 30 there are n = 6 + 2 = 8 steps of 3.75.
    const double D = std::max(3 * dz, updateDepth);
    const int32_t n = static_cast<int32_t>(D / (0.5 * dz)) + 2;
    const double o = D / n;
    const int32_t nt = static_cast<int32_t>(nz * dz / o);
    std::cout << "update_UsingStatics_Depth " << " max_depth " << D << " dz " << o << " max_index " << n << " nz "
              << nt + 1 << std::endl;
    // Sampled down to the deeper of the update depth and the model's depth
    // range; below the model the deepest value repeats.
    const int32_t last = std::max(n, nt);
    auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(last) + 1);
    auto g = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(last) + 1);
    const double bottom = model->m_maximumZ - (nz - 1) * dz;
    const float slowest = static_cast<float>(1000.0 / minimumVelocity);
    const float fastest = static_cast<float>(1000.0 / maximumVelocity);
    // Sorting the two limits keeps the range valid if the velocities are given in the wrong order.
    // Limits of 500 and 5000 give slowness 0.2 to 2.
    const float lo = std::min(fastest, slowest);
    const float hi = std::max(fastest, slowest);

    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t levels = std::min(nz, slowness->length3());
    std::vector<std::unique_ptr<Interpolator_EmptyGrid>> interps;
    interps.reserve(static_cast<size_t>(levels));
    // One interpolator per level collects points from all rows, so the memory grows with nodes
    // times levels until the last loop releases them.
    for (int32_t k = 0; k < levels; ++k) interps.push_back(std::make_unique<Interpolator_EmptyGrid>(nx, ny, true));

    int64_t badZ = 0;
    int64_t used = 0;
    for (const auto& table : {first, second}) {
        if (!table) continue;
        const int32_t cKilled = table->column_add(Hdr::Killed, ColumnType::Int32);
        const int32_t cEast = table->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t cNorth = table->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t cStatic = table->column_add(column, ColumnType::Double);
        const int32_t cElev = table->column_add(Hdr::Elevation, ColumnType::Double);
        for (int64_t row = 0; row < table->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            if (table->getInt32(r, cKilled) != 0) continue;
            const double C = table->getDouble(r, cStatic);
            // Drops statics 100 or more away from the reference, which removes fill values such as
            // -9999 as well as NaN.
            if (!(std::abs(C - a) < 100.0)) continue;
            const double X = table->getDouble(r, cEast);
            const double Y = table->getDouble(r, cNorth);
            const double H = table->getDouble(r, cElev);
            for (int32_t l = 0; l <= last; ++l) elevations->m_data[l] = static_cast<float>(H - l * o);
            if (!(bottom > H - nt * o)) ++badZ;
            if (!model->verticalProfile(Hdr::Slowness, X, Y, elevations, g, false)) continue;
            float* s = g->m_data;
            double TC = 0.0;
            // The present travel time down to the update depth, by the trapezoid rule over the n
            // steps.
            for (int32_t l = 1; l <= n; ++l) TC += o * static_cast<float>((s[l - 1] + s[l]) / 2.0f);
            double TN = scalar * (updatePercent / 100.0) * (C - a) + TC;
            // The wanted time may not leave 0.6 to 1.6 times the present one, so a single bad
            // static cannot distort the profile without limit.
            TN = std::max(static_cast<double>(0.6f) * TC, std::min(static_cast<double>(1.6f) * TC, TN));
            // M and N split the trapezoid sum of the stretched profile into a fixed part and a
            // part multiplied by A. The stretch is A at the surface and fades to 1 at step n, so
            // the new time is o / 2 * (A * N + M).
            double M = s[n];
            double N = s[0];
            for (int32_t l = 1; l < n; ++l) {
                M += 2.0 * s[l] * l / n;
                N += 2.0 * s[l] * (1.0 - static_cast<double>(l) / n);
            }
            // Solves that equation for A. With slowness 0.5 throughout, n = 8 and o = 3.75, the
            // time is 15 and M = N = 4; a wanted time of 16.5 gives A = (8.8 - 4) / 4 = 1.2.
            double A = (2.0 * TN / o - M) / N;
            if (!std::isfinite(A)) A = 1.0;
            if (used % 100 == 0)
                std::cout << "update_UsingStatics_Depth " << " A " << A << " TC " << TC << " TN " << TN << std::endl;
            ++used;
            // A second limit, on the factor itself. When it takes effect, the wanted time is only
            // partly reached.
            A = clamp_to(A, 0.5, 1.5);
            // Applies the fading factor to the steps 0 to n. Deeper samples stay as read, and the
            // factor 1 at step n avoids a jump there.
            for (int32_t l = 0; l <= n; ++l) s[l] = static_cast<float>((A + (1.0 - A) * l / n) * s[l]);

            // The grid keeps the result of its last lookup, and loc refers to that result, so no
            // other lookup on this grid may come before the loop over the four corner nodes is
            // finished.
            grid->locate(X, Y);
            const ModelGridLocation& loc = grid->location();
            if (loc.outside) continue;
            for (int c = 0; c < 4; ++c) {
                const int32_t ix = loc.node_ix[c];
                const int32_t iy = loc.node_iy[c];
                if (!loc.node_inside[c] || !slowness->trace_data(ix, iy)) continue;
                // The floor keeps a corner with nearly no share from having a zero weight.
                const float q = std::max(0.01f, loc.weight_x[c] * loc.weight_y[c]);
                for (int32_t k = 0; k < levels; ++k) {
                    const float z = static_cast<float>(model->m_maximumZ - k * dz);
                    float w = 0.0f;
                    float weight = q;
                    if (z <= H) {
                        // The position in the profile is the depth below the row's elevation in
                        // steps, which may be fractional.
                        w = g->value_at((H - z) / o);
                    } else {
                        const float rr = static_cast<float>((z - H) / o);
                        // Above the surface there is no profile, so the slowness at the surface is
                        // extended upwards, rising to at most 1.2 times. Half a step above gives
                        // 1.1 times the surface value with weight 0.55 q; from one step up it is
                        // 1.2 times with weight 0.1 q.
                        w = std::min(1.2f * s[0], (1.0f + 0.2f * rr) * s[0]);
                        weight = std::max(0.1f, 1.0f - 0.9f * rr) * q;
                    }
                    // The velocity limits are applied before gridding, so an extreme profile
                    // cannot spread into its neighbours.
                    w = clamp_to(w, lo, hi);
                    interps[static_cast<size_t>(k)]->add(ix, iy, w, weight);
                }
            }
        }
    }
    if (badZ > 0)
        VELMORA_REPORT("bad z: " + std::to_string(badZ) +
                       " rows sampled above the model's bottom (used all the same)");
    const auto cover = coverage_of(*model);
    for (int32_t k = 0; k < levels; ++k) {
        auto& interp = *interps[static_cast<size_t>(k)];
        // A level that no row reached keeps its slowness.
        if (interp.num_added() == 0) continue;
        interp.set_mask(cover);
        const auto level = interp.compute(4, true);
        if (binSmoothing > 0) level->smooth_masked(binSmoothing, cover);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (float* t = slowness->trace_data(i, j)) t[k] = level->get(i, j);
        // Frees the level's points as soon as it has been written, which lowers the memory during
        // the loop.
        interps[static_cast<size_t>(k)].reset();
    }
}

// ============================================================================
// Blending
// ============================================================================

namespace {

// Depth below the surface of depth node k.
inline double node_depth(const AANS_Model& model, double surface, int32_t k)
{
    return surface - (model.m_maximumZ - k * model.m_nodeSpacingZ);
}

}  // namespace

// Fills the blend function with one constant per layer of the layered model and softens the steps.
// The list needs refractors + 1 values: entry 0 is for everything above the first refractor, entry
// n for the layer below refractor n.
bool Tools_AANS::blend_DT(const std::shared_ptr<AANS_Model>& model, const std::shared_ptr<Model_DT>& dt,
                          const std::vector<double>& blendList)
{
    if (!model || !dt) return true;
    const int32_t count = dt->refractor_count();
    if (count < 1) return true;
    if (blendList.size() < static_cast<size_t>(count) + 1) {
        std::cout << "Tools_AANS::blend_DT " << " blendList " << blendList.size() << " values for " << count
                  << " refractors, nothing changed" << std::endl;
        return true;
    }
    const auto blend = model->threeD_Get(Hdr::BlendFunction);
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    Interpolator_EmptyGrid interp(nx, ny, true);
    const DT_Strings& names = DT_Strings::instance();
    std::vector<std::shared_ptr<Array_Float_2D>> E(static_cast<size_t>(count) + 1);
    for (int32_t r = 1; r <= count; ++r)
        E[static_cast<size_t>(r)] = interp.compute_model_grid(grid, names.name(DT_Strings::kElevation, r),
                                                              dt->table_shot(), dt->table_station(), 20);
    for (size_t n = 0; n < blendList.size(); ++n)
        std::cout << "Tools_AANS::blend_DT " << " n " << n << " blendList[n] " << blendList[n] << std::endl;
    const int32_t nz = std::min(model->m_nodeCountZ, blend->length3());
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* t = blend->trace_data(i, j);
            if (!t) continue;
            for (int32_t k = 0; k < nz; ++k) {
                const float z = static_cast<float>(model->m_maximumZ - k * model->m_nodeSpacingZ);
                double value = 0.0;
                // Uses the same layer choice as import_DelayTimeVelocity, so the blend values and
                // the imported velocities meet at the same interfaces.
                if (z >= E[1]->get(i, j)) {
                    value = blendList[0];
                } else {
                    value = blendList[static_cast<size_t>(count)];
                    for (int32_t n = 1; n < count; ++n)
                        if (E[static_cast<size_t>(n)]->get(i, j) >= z && z >= E[static_cast<size_t>(n) + 1]->get(i, j))
                            value = blendList[static_cast<size_t>(n)];
                }
                t[k] = static_cast<float>(value);
            }
        }
    // Half widths of 1 soften the steps between layers over the direct neighbours only.
    smooth3D(model, Hdr::BlendFunction, 1, 1, 1.0f);
    return model->threeD_save();
}

// Writes inversion velocities into the slowness down to a maximum depth, with the nodes divided
// between n records. It does not use the level-based run_levels, because here a record owns whole
// traces.
bool Tools_AANS::blend_SWI(const std::shared_ptr<AANS_Model>& model, const std::shared_ptr<SWI_Model>& swi,
                           const std::shared_ptr<SWI_Inversion_Results_Collection>& inversion, double maximumDepth,
                           unsigned hardwareThreads)
{
    if (!model || !swi || !inversion || inversion->profile_count() < 1) return true;
    const unsigned hardware = hardwareThreads > 0 ? hardwareThreads : std::thread::hardware_concurrency();
    // At least one record is needed even if the hardware count is unknown and comes back as 0; the
    // upper limit stops an excessive request.
    const int32_t n = static_cast<int32_t>(std::min<unsigned>(std::max(1u, hardware), 1024u));
    const auto start = std::chrono::steady_clock::now();
    const auto micros = [&start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto elevation = model->grid_get(Hdr::Elevation);
    std::vector<AANS_BlendSWI_Thread> records(static_cast<size_t>(n));
    for (int32_t w = 0; w < n; ++w) {
        auto& r = records[static_cast<size_t>(w)];
        r.m_model = model;
        r.m_index = w;
        r.m_count = n;
        r.m_lengthFactor = swi->isFeet() ? 3.2808 : 1.0;
        r.m_depthLimit = maximumDepth;
        // Each record gets its own copy of the inversion and its own grid, so the lookups in
        // different threads share no object state.
        r.m_swi = inversion->clone();
        auto header = std::make_shared<Buffer>(100);
        // The header alone goes into the copy. The record asks this grid for its size and node
        // positions, and gets the elevations separately.
        model->grid()->serialize_header(header);
        header->m_position = 0;
        r.m_grid = std::make_shared<ModelGrid>(header);
        r.m_slowness = slowness.get();
        r.m_elevation = elevation.get();
        std::cout << "Tools_VNS::blend_SWI create thread" << " " << micros() << std::endl;
    }
    std::cout << "Tools_VNS::blend_SWI all threads" << std::endl;
    std::vector<std::thread> threads;
    std::vector<int32_t> onCaller;
    for (int32_t w = 0; w < n; ++w) {
        // The vector is not resized after this point, so the address handed to the thread stays
        // valid until the join.
        auto* record = &records[static_cast<size_t>(w)];
        try {
            threads.push_back(start_level(w, [record] { record->run(); }));
            std::cout << "Tools_VNS::blend_SWI start thread" << std::endl;
            std::this_thread::sleep_for(std::chrono::microseconds(5000));
        } catch (const std::system_error&) {
            // The share of a record that could not start must still be computed, or its diagonals
            // would keep their old slowness.
            onCaller.push_back(w);
        }
    }
    std::cout << "Tools_VNS::blend_SWI started all thread" << std::endl;
    if (!onCaller.empty())
        VELMORA_REPORT("blend_SWI: " + std::to_string(onCaller.size()) + " threads could not start, run on the caller");
    for (int32_t w : onCaller) records[static_cast<size_t>(w)].run();
    for (auto& t : threads)
        if (t.joinable()) t.join();
    // The copies of the inversion are released before saving; this has to wait until the threads
    // are joined.
    records.clear();
    return model->threeD_save();
}

// Mixes uphole velocities into the slowness with a share that changes with depth. The mix is
// linear in slowness, not in velocity, and the result is not saved here.
void Tools_AANS::blend_UpholeSurvey(const std::shared_ptr<AANS_Model>& model,
                                    const std::shared_ptr<UpholeSurvey>& survey, double surfaceFraction,
                                    double maximumDepth, double depthFraction)
{
    if (!model || !survey) return;
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto elevation = model->grid_get(Hdr::Elevation);
    const auto grid = model->grid();
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nz = std::min(model->m_nodeCountZ, slowness->length3());
    const double a = surfaceFraction;
    const double b = maximumDepth;
    const double c = depthFraction;
    bool first = true;
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            float* t = slowness->trace_data(i, j);
            if (!t) continue;
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            const double surface = elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const double d = node_depth(*model, surface, k);
                // Since d < b holds from here on, b is above zero whenever d is at or below the
                // surface, so the division for the share is defined.
                if (!(d < b)) continue;
                double V = survey->velocity_blend(x, y, d, 1000.0);
                // The share runs from a at the surface to c at the maximum depth, and nodes above
                // the surface use a. With a = 0.8, c = 0.2 and b = 100 a depth of 50 gives 0.5.
                const double f = d >= 0.0 ? a + (c - a) * d / b : a;
                V = std::max(V, 100.0);
                const double S0 = t[k];
                // For a share of 0.5, slowness 0.5 and an uphole velocity of 1000 this gives 0.25
                // + 0.5 = 0.75, a velocity of 1333.
                const double S = (1.0 - f) * S0 + f * 1000.0 / V;
                t[k] = static_cast<float>(S);
                if (first)
                    std::cout << "Tools_AANS::blend_UpholeSurvey " << " depth " << d << " upholeVel " << V
                              << " fraction " << f << " currSlow " << S0 << " s " << S << std::endl;
            }
            // Limits the printing to the first trace that is used.
            first = false;
        }
}

// The form without a survey: the null pointer makes the lateral weight 1 everywhere.
void Tools_AANS::blend_simple(const std::shared_ptr<AANS_Model>& model, double topDepth, double topValue,
                              bool extendAbove, double bottomDepth, double bottomValue, bool extendBelow)
{
    blend_simple(model, topDepth, topValue, extendAbove, bottomDepth, bottomValue, extendBelow, nullptr, 0.0);
}

// Writes a depth ramp into the blend function, scaled at each node by its weight from the survey.
// Depths outside the ramp are written only if the matching extend flag is set and otherwise keep
// their earlier value.
void Tools_AANS::blend_simple(const std::shared_ptr<AANS_Model>& model, double topDepth, double topValue,
                              bool extendAbove, double bottomDepth, double bottomValue, bool extendBelow,
                              const std::shared_ptr<UpholeSurvey>& survey, double radius)
{
    if (!model) return;
    const auto blend = model->threeD_Get(Hdr::BlendFunction);
    const auto elevation = model->grid_get(Hdr::Elevation);
    const auto grid = model->grid();
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nz = std::min(model->m_nodeCountZ, blend->length3());
    const double a = topDepth;
    const double b = topValue;
    const double d = bottomDepth;
    const double e = bottomValue;
    double decaymax = 0.0;
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            float* t = blend->trace_data(i, j);
            if (!t) continue;
            const double w = survey ? survey->blend_weight(grid->nodeX(i, j), grid->nodeY(i, j), radius) : 1.0;
            decaymax = std::max(decaymax, w);
            const double surface = elevation->get(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                const double l = node_depth(*model, surface, k);
                // The order of the three writes settles the boundaries: the ramp comes last and
                // decides the values exactly at the two depths.
                if (extendAbove && l <= a) t[k] = static_cast<float>(b * w);
                if (extendBelow && l >= d) t[k] = static_cast<float>(e * w);
                // A zero-length ramp has only its top value.
                if (a <= l && l <= d) t[k] = static_cast<float>((d > a ? (e - b) * (l - a) / (d - a) + b : b) * w);
            }
        }
    if (survey) std::cout << "Tools_AANS::blend_simple decaymax " << decaymax << std::endl;
}

// ============================================================================
// Statics
// ============================================================================

bool Tools_AANS::computeStatics_table(const std::shared_ptr<AANS_Model>& model, const std::string& finalDatum,
                                      const std::string& intermediateDatum, const std::shared_ptr<Table>& table,
                                      const std::string& statics, bool applyResidual, double residualScalar,
                                      double replacementVelocity, bool timeOnly)
{
    if (!model || !table) return false;
    // Looks the column up first and adds it only if it is missing.
    const auto column = [&table](const std::string& name, int32_t type) {
        const int32_t c = table->column_index(name, -1);
        return c >= 0 ? c : table->column_add(name, type);
    };
    const int32_t cX = column(Hdr::Easting, ColumnType::Double);
    const int32_t cY = column(Hdr::Northing, ColumnType::Double);
    const int32_t cE = column(Hdr::Elevation, ColumnType::Double);
    const int32_t cD = column(Hdr::Depth, ColumnType::Double);
    const int32_t cK = column(Hdr::Killed, ColumnType::Int64);
    const int32_t cF = column(finalDatum, ColumnType::Double);
    const int32_t cI = column(intermediateDatum, ColumnType::Double);
    const int32_t cT = column(Hdr::Time_Intermediate, ColumnType::Double);
    const int32_t cS = column(statics, ColumnType::Double);
    // The residual column is looked up but never created. If it is missing, the index stays -1 and
    // no residual is added.
    const int32_t cR = table->column_index(Hdr::AANS_Residual, -1);
    constexpr int32_t kSamples = 100;
    auto z = std::make_shared<Array_Float_1D>(kSamples);
    auto S = std::make_shared<Array_Float_1D>(kSamples);
    for (int64_t row = 0; row < table->row_count(); ++row) {
        const auto r = static_cast<uint64_t>(row);
        // The marker is written before any test, so killed rows and rows without a profile end
        // with it and not with a value from an earlier run.
        table->putDouble(r, cS, -9999.0);
        if (table->getInt64(r, cK) != 0) continue;
        const double X = table->getDouble(r, cX);
        const double Y = table->getDouble(r, cY);
        const double depth = std::clamp(table->getDouble(r, cD), 0.0, 10000.0);
        // The path starts at the buried point: elevation minus depth, where a negative depth
        // counts as 0.
        const double w = table->getDouble(r, cE) - depth;
        const double F = table->getDouble(r, cF);
        const double I = table->getDouble(r, cI);
        float* const zs = z->m_data;
        const float* const ss = S->m_data;
        // The 100 samples make 99 equal intervals, with the first sample at the buried point and
        // the last one on the intermediate datum.
        for (int32_t i = 0; i < kSamples; ++i) zs[i] = static_cast<float>(w + i * (I - w) / (kSamples - 1));
        if (!model->verticalProfile(Hdr::Slowness, X, Y, z, S, false)) continue;
        double T = 0.0;
        // Trapezoid rule over the intervals. The absolute height difference keeps the time
        // positive when the datum lies above the point.
        for (int32_t i = 1; i < kSamples; ++i)
            T += (ss[i - 1] + ss[i]) / 2.0 * std::abs(static_cast<double>(zs[i - 1]) - zs[i]);
        table->putDouble(r, cT, T);
        // With F = 520, I = 400, a replacement velocity of 2000 and T = 50 the static is 120 *
        // 1000 / 2000 - 50 = 10.
        double value = (F - I) * 1000.0 / replacementVelocity - T;
        if (applyResidual && cR >= 0) value += table->getDouble(r, cR) * residualScalar;
        // With timeOnly the statics column receives the travel time itself, and datum and residual
        // terms have no influence.
        table->putDouble(r, cS, timeOnly ? T : value);
    }
    return true;
}

// Computes the statics of shots and stations, interpolates the column across both tables, and ties
// it to a given value if asked. The second table is processed even when the first one fails; the
// failure shows only in the return value.
bool Tools_AANS::computeStatics(const std::shared_ptr<AANS_Model>& model, const std::string& finalDatum,
                                const std::string& intermediateDatum, const std::string& statics, bool tie,
                                double tieValue, bool applyResidual, double residualScalar,
                                double replacementVelocity, bool timeOnly)
{
    if (!model) return false;
    const bool a = computeStatics_table(model, finalDatum, intermediateDatum, model->table_shot(), statics,
                                        applyResidual, residualScalar, replacementVelocity, timeOnly);
    const bool b = computeStatics_table(model, finalDatum, intermediateDatum, model->table_station(), statics,
                                        applyResidual, residualScalar, replacementVelocity, timeOnly);
    Interpolator_Geometry interp(300.0, model->table_shot(), model->table_station());
    // The -9999 marker lies outside the range -2000 to 3000 given here, unlike ordinary statics.
    interp.interpolate(statics, -2000.0, 3000.0, "Unused", -1e20, 1e20);
    // The tie comes after the interpolation so that it works on the completed column. If it fails
    // the function returns false, but the computed statics stay in the tables.
    if (tie && !model->geom_tieColumns(tieValue, statics, -999.0, 1999.0)) return false;
    return a && b;
}

}  // namespace Tarnwick
