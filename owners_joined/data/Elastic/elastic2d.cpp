/*
 * Simulates elastic waves in a vertical 2D section by stepping particle velocities and stresses on
 * a staggered grid, and records them along one row as gathers and time histories. The named
 * arrays, indexed column first and then depth, are the shared state: stripe tasks hold raw
 * pointers into them, and a thread pool runs those tasks phase by phase. Each time step updates
 * velocities, the free-surface row, stresses and edge damping in that order, with a wait between
 * phases. Geometry has to be set before acquisition, and shear velocity before the Poisson ratio
 * step that derives compressional velocity and the moduli from it. A time step has to exist before
 * stepping; run clears the wavefield and then steps through the whole record.
 */
#include "data/Elastic/elastic2d.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/math.h"
#include "data/Shared/polygon.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <system_error>

namespace Tarnwick {

namespace {

const char* kSource = "data/Elastic/elastic2d";

}  // namespace

Elastic2D_NodeDefinition::Elastic2D_NodeDefinition(int32_t n)
    : m_matrix(std::make_shared<Matrix>(3, 3)), m_vector(std::make_shared<Matrix>(3, 1))
{
    for (int32_t i = 0; i < n; ++i) nodes.push_back(std::make_shared<Elastic2D_Node>());
}

void Elastic2D_NodeDefinition::applyPoissonRatio(double nu)
{
    // The ratio goes to infinity at 0.5, so the cap keeps the divisor positive; at 0.49999 the
    // factor is about 224.
    const double v = std::min(std::max(nu, 0.0), 0.49999);
    const double factor = std::sqrt(2.0 * (1.0 - v) / (1.0 - 2.0 * v));
    for (const auto& node : nodes)
        if (node) node->value[1] = node->value[2] * factor;
}

// Looks up one node column at a depth by linear interpolation between the two nodes around it;
// column 0 is the depth itself. Nodes have to be sorted by increasing depth. With values 100 at
// depth 0 and 200 at depth 10, depth 4 gives 100 * 4 / 10 + 100 = 140. A bad column is reported
// and yields 1.0, while an empty list yields 0.0.
double Elastic2D_NodeDefinition::value_at_depth(int32_t column, double depth) const
{
    if (column < 0 || column > 3) {
        VELMORA_REPORT("att");
        return 1.0;
    }
    if (nodes.empty()) return 0.0;
    const size_t c = static_cast<size_t>(column);
    if (depth < 0.1) return nodes.front()->value[c];
    // Below the last node its value carries on unchanged, like a half space.
    if (depth >= nodes.back()->value[0]) return nodes.back()->value[c];
    for (size_t i = 1; i < nodes.size(); ++i) {
        const Elastic2D_Node& a = *nodes[i - 1];
        const Elastic2D_Node& b = *nodes[i];
        if (a.value[0] <= depth && depth <= b.value[0]) {
            const double span = b.value[0] - a.value[0];
            // Two neighbouring nodes at the same depth describe a jump; the upper value is taken
            // here instead of dividing by zero.
            if (span == 0.0) return a.value[c];
            return (b.value[c] - a.value[c]) * (depth - a.value[0]) / span + a.value[c];
        }
    }
    return nodes.back()->value[c];
}

}  // namespace Tarnwick

// ============================================================================
// Elastic2D_Thread
// ============================================================================

namespace Tarnwick {

namespace {

// Weights of the four-point staggered difference. On a field rising by g per cell the inner pair
// differs by g and the outer pair by 3g, so the result is 1.125g - 0.125g = g, a difference per
// cell that still needs dividing by the spacing.
constexpr double kC1 = 1.125;
constexpr double kC2 = 0.041666667;
constexpr double kPi2 = 9.8695877281;

}  // namespace

// Writes the x-difference centred half a cell left of column x into der2[x]. The four-point form
// reads columns x - 2 to x + 1, so columns 1 and nx - 1 fall back to two points.
void Elastic2D_Thread::diff_x_backward(double** F, int32_t x)
{
    double* d = der2[x];
    // Rows above the surface row get a zero derivative, so add_scaled_product can run over the
    // full column without changing them.
    for (int32_t z = 0; z < z0; ++z) d[z] = 0.0;
    if (x >= 2 && x <= nx - 2) {
        const double* f0 = F[x];
        const double* fm1 = F[x - 1];
        const double* fp1 = F[x + 1];
        const double* fm2 = F[x - 2];
        for (int32_t z = z0; z < nz; ++z) d[z] = kC1 * (f0[z] - fm1[z]) - kC2 * (fp1[z] - fm2[z]);
    } else if (x == 0) {
        // The half cell left of the grid is outside it, as row nz - 1 of
        // the forward z-difference: a one-sided F[1] - F[0] here sits half a
        // cell off and grows an unstable mode along the edge.
        for (int32_t z = z0; z < nz; ++z) d[z] = 0.0;
    } else {
        for (int32_t z = z0; z < nz; ++z) d[z] = F[x][z] - F[x - 1][z];
    }
}

// Mirror of diff_x_backward, centred half a cell right of column x. It reads x - 1 to x + 2, which
// leaves columns 0 and nx - 2 with the two-point form.
void Elastic2D_Thread::diff_x_forward(double** F, int32_t x)
{
    double* d = der2[x];
    for (int32_t z = 0; z < z0; ++z) d[z] = 0.0;
    if (x >= 1 && x <= nx - 3) {
        const double* f0 = F[x];
        const double* fp1 = F[x + 1];
        const double* fp2 = F[x + 2];
        const double* fm1 = F[x - 1];
        for (int32_t z = z0; z < nz; ++z) d[z] = kC1 * (fp1[z] - f0[z]) - kC2 * (fp2[z] - fm1[z]);
    } else if (x == nx - 1) {
        // Outside the grid on the right (see diff_x_backward).
        for (int32_t z = z0; z < nz; ++z) d[z] = 0.0;
    } else {
        for (int32_t z = z0; z < nz; ++z) d[z] = F[x + 1][z] - F[x][z];
    }
}

// Writes the z-difference centred half a cell above each row into der1[x]. The loop starts at z0
// and reads f[z - 2], so z0 has to be at least 2. The last row has no neighbour below and uses two
// points.
void Elastic2D_Thread::diff_z_backward(double** F, int32_t x)
{
    double* d = der1[x];
    const double* f = F[x];
    for (int32_t z = 0; z < z0; ++z) d[z] = 0.0;
    for (int32_t z = z0; z <= nz - 2; ++z) d[z] = kC1 * (f[z] - f[z - 1]) - kC2 * (f[z + 1] - f[z - 2]);
    d[nz - 1] = f[nz - 1] - f[nz - 2];
}

// Writes the z-difference centred half a cell below each row. Row z0 uses two points so that
// nothing above the surface row enters, row nz - 2 does so because z + 2 would leave the grid, and
// the half cell below the last row counts as zero.
void Elastic2D_Thread::diff_z_forward(double** F, int32_t x)
{
    double* d = der1[x];
    const double* f = F[x];
    for (int32_t z = 0; z < z0; ++z) d[z] = 0.0;
    d[z0] = f[z0 + 1] - f[z0];
    for (int32_t z = z0 + 1; z <= nz - 3; ++z) d[z] = kC1 * (f[z + 1] - f[z]) - kC2 * (f[z + 2] - f[z - 1]);
    d[nz - 2] = f[nz - 1] - f[nz - 2];
    d[nz - 1] = 0.0;
}

// Adds one time step's change to a split field. C is dt / dx, which supplies both the time step
// and the division by the spacing that the difference operators leave out.
void Elastic2D_Thread::add_scaled_product(double* dest, const double* coefficient, const double* derivative) const
{
    for (int32_t z = 0; z < nz; ++z) dest[z] += C * coefficient[z] * derivative[z];
}

void Elastic2D_Thread::add_components(double* dest, const double* part1, const double* part2) const
{
    for (int32_t z = 0; z < nz; ++z) dest[z] = part1[z] + part2[z];
}

// Velocity change is inverse density times the stress gradient. The x and z contributions build up
// in separate arrays and vx is rebuilt as their sum, so anything written straight into vx lasts
// only until the next call. Neighbouring columns of txx are read, which is why no stress may
// change during this phase.
void Elastic2D_Thread::update_vx()
{
    for (int32_t x = j; x < nx; x += S) {
        diff_x_backward(txx, x);
        diff_z_backward(txz, x);
        add_scaled_product(vxx[x], invrho[x], der2[x]);
        add_scaled_product(vxz[x], invrho[x], der1[x]);
        add_components(vx[x], vxx[x], vxz[x]);
    }
}

void Elastic2D_Thread::update_vz()
{
    for (int32_t x = j; x < nx; x += S) {
        diff_x_forward(txz, x);
        diff_z_forward(tzz, x);
        add_scaled_product(vzx[x], invrho[x], der2[x]);
        add_scaled_product(vzz[x], invrho[x], der1[x]);
        add_components(vz[x], vzx[x], vzz[x]);
    }
}

// Sets the surface row of vx so that the vertical change of vx and the horizontal change of vz
// cancel there, the condition for zero shear stress at a free surface. It reads vz of the column
// to the left, which may belong to another task, so update_vz has to be finished for all columns.
// Column 0 has no left neighbour and is skipped.
void Elastic2D_Thread::free_surface_vx()
{
    for (int32_t x = j; x < nx; x += S) {
        if (x < 1) continue;
        vx[x][z0] = vx[x][z0 + 1] + vz[x][z0] - vz[x - 1][z0];
    }
}

// Advances txx and tzz from the velocity gradients: lu weights the gradient along the stress's own
// axis and lm the one across it. The velocities, including the surface row set by free_surface_vx,
// must be complete before this runs.
void Elastic2D_Thread::update_normal_stresses()
{
    const bool source = owns_source();
    for (int32_t x = j; x < nx; x += S) {
        diff_x_forward(vx, x);
        diff_z_backward(vz, x);
        add_scaled_product(txxx[x], lu[x], der2[x]);
        add_scaled_product(txxz[x], lm[x], der1[x]);
        // The source goes into the split part, not into txx, because txx is overwritten by the sum
        // on the next line. With the source on the surface row itself only tzz is driven.
        if (source && x == xs && z0 < zs) txxx[xs][zs] += amplitude;
        add_components(txx[x], txxx[x], txxz[x]);
        add_scaled_product(tzzx[x], lm[x], der2[x]);
        add_scaled_product(tzzz[x], lu[x], der1[x]);
        // Row z0 takes the negative of the row below, so the vertical stress passes through zero
        // between them, as a free surface requires. Both split parts are mirrored because the
        // total is rebuilt from them.
        tzzx[x][z0] = -tzzx[x][z0 + 1];
        tzzz[x][z0] = -tzzz[x][z0 + 1];
        // Added after the mirroring, which would otherwise overwrite a source placed on row z0.
        if (source && x == xs) tzzx[xs][zs] += amplitude;
        add_components(tzz[x], tzzx[x], tzzz[x]);
    }
}

// Advances txz from both cross gradients of velocity, then clears the surface row in both split
// parts so that the free surface carries no shear stress.
void Elastic2D_Thread::update_shear_stress()
{
    for (int32_t x = j; x < nx; x += S) {
        diff_x_backward(vz, x);
        diff_z_forward(vx, x);
        add_scaled_product(txzx[x], mu[x], der2[x]);
        add_scaled_product(txzz[x], mu[x], der1[x]);
        txzx[x][z0] = 0.0;
        txzz[x][z0] = 0.0;
        add_components(txz[x], txzz[x], txzx[x]);
    }
}

// Damps waves near the absorbing edges and then adds the damped velocities to the running sums.
// The split parts have to be damped along with the totals, since the next update rebuilds each
// total from its parts and would bring the undamped wave back.
void Elastic2D_Thread::taper_and_sum()
{
    double** fields[15] = {vx, vxx, vxz, vz, vzx, vzz, txx, txxx, txxz, tzz, tzzx, tzzz, txz, txzx, txzz};
    for (int32_t x = j; x < nx; x += S) {
        const double* t = taper[x];
        for (int32_t z = 0; z < nz; ++z) {
            const double factor = t[z];
            // Interior cells have a factor of 1, so the test spares them 15 multiplications each.
            if (factor < 0.99999)
                for (double** field : fields) field[x][z] *= factor;
        }
        double* sx = sum_vx[x];
        double* sz = sum_vz[x];
        const double* a = vx[x];
        const double* b = vz[x];
        for (int32_t z = 0; z < nz; ++z) {
            sx[z] += a[z];
            sz[z] += b[z];
        }
    }
}

// ============================================================================
// Elastic2D_ThreadPool
// ============================================================================

Elastic2D_ThreadPool::Elastic2D_ThreadPool(int32_t threads)
{
    // hardware_concurrency may return 0 when the number is unknown; the lower bound on the next
    // line covers that.
    if (threads <= 0) threads = static_cast<int32_t>(std::thread::hardware_concurrency());
    threads = std::min(std::max(threads, 1), kMaxThreads);
    // Set before the first thread starts, because a worker that finds running false returns at
    // once.
    running = true;
    int32_t failed = 0;
    for (int32_t i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back(&Elastic2D_ThreadPool::worker, this);
        } catch (const std::system_error&) {
            // A thread that cannot be created is only counted, and the pool works with those that
            // did start. If none did, push_task runs the work on the calling thread.
            ++failed;
        }
    }
    if (failed > 0) VELMORA_REPORT("thread could not start");
}

// Waits for outstanding work, then stops and joins the workers. If the pool is paused the wait
// ends with tasks still queued, and those are dropped because a worker checks running before
// taking a task.
Elastic2D_ThreadPool::~Elastic2D_ThreadPool()
{
    wait_for_tasks();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        running = false;
    }
    m_taskAvailable.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

// Loop of each worker: the lock is held while the queue and counters are touched and released only
// around the task itself. Tasks must not throw, since nothing here catches and an exception
// leaving a thread ends the program.
void Elastic2D_ThreadPool::worker()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_taskAvailable.wait(lock, [this] { return !running || (!paused && !m_tasks.empty()); });
        if (!running) return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop();
        lock.unlock();
        task();
        lock.lock();
        // Lowered only after the task has run and under the lock, so a waiter cannot check the
        // count and fall asleep between this change and the notification.
        m_unfinished.fetch_sub(1);
        if (waiting) m_taskDone.notify_all();
    }
}

void Elastic2D_ThreadPool::push_task(std::function<void()> task)
{
    if (m_threads.empty()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push(std::move(task));
        // Counts queued and running tasks together and rises in the same locked section as the
        // push, so no worker can finish a task before it has been counted.
        m_unfinished.fetch_add(1);
    }
    m_taskAvailable.notify_one();
}

// Blocks until all pushed work is finished or, while paused, until nothing is running any more.
// With 4 unfinished and 3 still queued one task is running, so a paused wait continues until both
// numbers are 3.
void Elastic2D_ThreadPool::wait_for_tasks()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waiting = true;
    m_taskDone.wait(lock, [this] {
        const int64_t left = m_unfinished.load();
        return left == 0 || (paused && left == static_cast<int64_t>(m_tasks.size()));
    });
    waiting = false;
}

void Elastic2D_ThreadPool::set_paused(bool value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        paused = value;
    }
    // Both conditions depend on paused: idle workers may now have work to take, and a waiter may
    // now be satisfied with queued tasks left over.
    m_taskAvailable.notify_all();
    m_taskDone.notify_all();
}

}  // namespace Tarnwick

// ============================================================================
// Elastic2D
// ============================================================================

namespace Tarnwick {

namespace {

// The order matters: initialise_arrays and resetWavefield zero the first kWavefieldCount names, so
// wavefield arrays belong at the front. Each name listed here also gets a time history.
const char* const kArrayNames[28] = {
    "e2d_vx",    "e2d_vxx",  "e2d_vxz",  "e2d_vz",     "e2d_vzx",     "e2d_vzz",  "e2d_txx",
    "e2d_txxx",  "e2d_txxz", "e2d_tzz",  "e2d_tzzx",   "e2d_tzzz",    "e2d_txz",  "e2d_txzx",
    "e2d_txzz",  "e2d_der1", "e2d_der2", "e2d_rho",    "e2d_invrho",  "e2d_mu",   "e2d_lm",
    "e2d_lu",    "e2d_vp",   "e2d_vs",   "e2d_taper",  "e2d_temp",    "e2d_sum_vx", "e2d_sum_vz"};

// Below these the difference operators would leave the grid.
constexpr int32_t kMinimumNx = 5;
constexpr int32_t kMinimumNz = 8;

// Returns the value if it is finite and above zero; NaN, infinity, zero and negative input are
// reported and replaced by the fallback. This guards later divisions by spacing, frequency and
// sample interval.
double positiveOr(double value, double fallback, const char* message)
{
    if (std::isfinite(value) && value > 0.0) return value;
    VELMORA_REPORT(message);
    return fallback;
}

// Gathers of particle velocities carry 1e7 times the velocity, stresses 1e3.
double recordScale(const std::string& name)
{
    if (name == "e2d_vx" || name == "e2d_sum_vx" || name == "e2d_vz" || name == "e2d_sum_vz") return 10000000.0;
    return 1000.0;
}

}  // namespace

constexpr const char* Elastic2D::kRecordedGathers[7];

Elastic2D::Elastic2D(double total_model_width, double total_model_height, double total_buffer, double node_spacing,
                     double receiver_station_spacing, double dominant_frequency, double maximum_vp,
                     double total_record_time, double sample_interval, double poisson, double gather_offset_conversion)
{
    nu = poisson;
    // Geometry comes first because set_acquisition uses dx, nx, W and xs.
    set_geometry(total_model_width, total_model_height, total_buffer, node_spacing);
    set_acquisition(receiver_station_spacing, dominant_frequency, total_record_time, sample_interval,
                    gather_offset_conversion);
    // Splits each sample interval into E steps so that the fastest wave crosses less than half a
    // cell per step, which keeps the explicit scheme stable. With si 0.004, maximum_vp 2000 and dx
    // 1 this is 1 + floor(8 / 0.5) = 17 steps, and the wave moves about 0.47 cells in each.
    E = 1 + static_cast<int32_t>(std::floor(si * maximum_vp / (0.5 * dx)));
    E = std::max(E, 1);
    dt = si / E;
    T_run = total_record_time;
    std::cout << "Elastic2D::Elastic2D  m_dt " << dt << " E " << E << " nr " << nr << " ns " << ns << " u " << u
              << std::endl;
    initialise_arrays();
    fillArray("e2d_rho", 2000.0);
    create_taper();
    m_vsProfile = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(nz, 2)));
    create_gathers();
}

// Builds a model without an acquisition: it sets no time step and creates no gathers, so
// set_recording has to follow before step can advance anything.
Elastic2D::Elastic2D(double total_model_width, double total_model_height, double total_buffer, double node_spacing,
                     double poisson)
{
    nu = poisson;
    set_geometry(total_model_width, total_model_height, total_buffer, node_spacing);
    si = 0.004;
    c = 1.0;
    f = 12.0;
    t0 = 1.2 / f;
    pi2f2 = kPi2 * f * f;
    pi2f2x2 = 2.0 * kPi2 * f * f;
    u = 1;
    T_run = 2.0;
    L = 10;
    initialise_arrays();
    fillArray("e2d_rho", 2000.0);
    create_taper();
    m_vsProfile = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(nz, 2)));
}

Elastic2D::~Elastic2D() = default;

// Derives the grid from sizes in length units. With W 100, H 50, B 20 and dx 1 it gives nx 181, nz
// 71, nz_model 51, Nt 21 and source column xs 42, leaving two buffer widths on either side of the
// model and one below it.
void Elastic2D::set_geometry(double width, double height, double buffer, double spacing)
{
    W = width;
    H = height;
    B = buffer;
    dx = positiveOr(spacing, 1.0, "bad node spacing");
    nx = static_cast<int32_t>((4.0 * B + W) / dx) + 1;
    nz = static_cast<int32_t>((H + B) / dx) + 1;
    nz_model = static_cast<int32_t>(H / dx + 0.5) + 1;
    Nt = static_cast<int32_t>(B / dx) + 1;
    xs = 2 * Nt;
    nx = std::max(nx, 1);
    nz = std::max(nz, 1);
    // Each of the 28 arrays would take more than 80 MB: an inert 1 x 1 model
    // (its steps are refused) instead of running out of memory.
    if (!(4.0 * B + W >= 0.0) || !(H + B >= 0.0) ||
        static_cast<double>((4.0 * B + W) / dx + 1.0) * ((H + B) / dx + 1.0) > kMaximumCells) {
        // Negative and NaN sizes end up here too, because the size tests are negated comparisons
        // that NaN cannot pass.
        VELMORA_REPORT("grid too large");
        nx = 1;
        nz = 1;
    }
    m_names.assign(std::begin(kArrayNames), std::end(kArrayNames));
    std::cout << "Elastic2D::Elastic2D  W " << W << " H " << H << " B " << B << " dx " << dx << " nx " << nx
              << " nz " << nz << " nz_model " << nz_model << " Nt " << Nt << " xs " << xs << std::endl;
}

// Converts receiver spacing and timing into whole cells and samples, and restarts the sample
// counter k. Existing gathers keep their old layout, so set_recording clears them before calling
// this.
void Elastic2D::set_acquisition(double spacing, double frequency, double recordTime, double interval,
                                double conversion)
{
    // Station spacing in cells, rounded to nearest and at least 1, which also keeps the divisions
    // by u valid.
    u = std::max(1, static_cast<int32_t>(spacing / dx + 0.5));
    nr = std::max(0, static_cast<int32_t>(std::min(W / (u * dx) + 0.5, 1e9)));
    // Receivers stay on the grid (the spread always fits a consistent one).
    nr = std::min(nr, std::max(0, (nx - 1 - xs) / u));
    f = positiveOr(frequency, 12.0, "bad dominant frequency");
    // Delays the source wavelet so that it starts close to zero and peaks at time zero; 12 Hz
    // gives 0.1 s.
    t0 = 1.2 / f;
    pi2f2 = kPi2 * f * f;
    pi2f2x2 = 2.0 * kPi2 * f * f;
    c = conversion;
    si = positiveOr(interval, 0.004, "bad sample interval");
    ns = std::max(0, static_cast<int32_t>(recordTime / si));
    k = 0;
}

// Finds an array by name and creates it on first use, so a mistyped name yields a new array and
// not an error. An existing array is never replaced here, which keeps the raw pointers held by the
// tasks valid.
std::shared_ptr<Array_Double_2D> Elastic2D::array(const std::string& name)
{
    auto& a = m_arrays[name];
    if (!a) a = std::make_shared<Array_Double_2D>(nx, nz);
    return a;
}

void Elastic2D::fillArray(const std::string& name, double value)
{
    array(name)->fill(value);
}

// Stores the clamped ratio, recomputes Vp from Vs everywhere and refreshes the moduli. Vp values
// set by hand do not survive this call. For nu 0.25 the factor is sqrt(0.75 / 0.25), about 1.732.
void Elastic2D::applyPoissonRatio(double ratio)
{
    nu = std::min(std::max(ratio, 0.0), 0.49999);
    const double factor = std::sqrt((1.0 - nu) / (0.5 - nu));
    const auto vs = array("e2d_vs");
    const auto vp = array("e2d_vp");
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z) vp->m_data[x][z] = vs->m_data[x][z] * factor;
    update_moduli();
}

// Turns velocities into elastic moduli at a uniform density of 2000. With Vs 1000 and Vp 1732, mu
// and lm both come to about 2e9 and lu to about 6e9.
void Elastic2D::update_moduli()
{
    const auto rho = array("e2d_rho");
    rho->fill(2000.0);
    const auto vs = array("e2d_vs");
    const auto vp = array("e2d_vp");
    const auto mu = array("e2d_mu");
    const auto lm = array("e2d_lm");
    const auto lu = array("e2d_lu");
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z) {
            const double r = rho->m_data[x][z];
            const double s = vs->m_data[x][z];
            const double p = vp->m_data[x][z];
            mu->m_data[x][z] = r * s * s;
            lm->m_data[x][z] = r * (p * p - 2.0 * s * s);
            lu->m_data[x][z] = lm->m_data[x][z] + 2.0 * mu->m_data[x][z];
        }
    // These loops write straight into m_data, so the cached minimum and maximum have to be marked
    // out of date; set_recording later relies on the maximum of Vp.
    for (const auto& a : {vs, vp, rho, mu, lm, lu}) a->minmax_stale = true;
}

void Elastic2D::updateInverseDensity()
{
    const auto rho = array("e2d_rho");
    const auto invrho = array("e2d_invrho");
    // The floor of 1000 avoids a division by zero where density is unset and limits how strongly
    // very light cells respond.
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z) invrho->m_data[x][z] = 1.0 / std::max(rho->m_data[x][z], 1000.0);
    invrho->minmax_stale = true;
}

// Sets Vs over a depth range, both end rows included: with dx 1, depths 2.5 to 5 cover rows 2 to
// 5. Vp and the moduli follow only at the next applyPoissonRatio, which resetWavefield calls.
void Elastic2D::setShearVelocityLayer(double top, double bottom, double velocity)
{
    const auto vs = array("e2d_vs");
    // Depths far outside the grid clamp before the cast.
    const auto index = [this](double depth) {
        return static_cast<int32_t>(std::max(-1.0, std::min(depth / dx, static_cast<double>(nz))));
    };
    const int32_t first = std::max(0, index(top));
    const int32_t last = std::min(nz - 1, index(bottom));
    for (int32_t z = first; z <= last; ++z)
        for (int32_t x = 0; x < nx; ++x) vs->m_data[x][z] = velocity;
    vs->minmax_stale = true;
}

// Assigns the value to each cell whose node lies inside the polygon. Polygon heights are positive
// upwards while rows count downwards, hence the negated z; x is measured from the left edge of the
// grid, buffer included.
void Elastic2D::setInsidePolygon(const std::string& name, const std::shared_ptr<Polygon>& polygon, double value)
{
    if (!polygon) return;
    const auto a = array(name);
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z)
            if (polygon->isInside(x * dx, -z * dx)) a->m_data[x][z] = value;
    a->minmax_stale = true;
}

void Elastic2D::initialise_arrays()
{
    for (const std::string& name : m_names) array(name);
    for (int32_t i = 0; i < kWavefieldCount; ++i) fillArray(m_names[static_cast<size_t>(i)], 0.0);
    fillArray("e2d_rho", 2000.0);
    fillArray("e2d_mu", 0.0);
    fillArray("e2d_lm", 0.0);
    fillArray("e2d_vp", 2000.0);
    fillArray("e2d_vs", 1000.0);
    fillArray("e2d_sum_vx", 0.0);
    fillArray("e2d_sum_vz", 0.0);
    // Needs Vs in place. It replaces the Vp of 2000 filled above by the value that follows from Vs
    // and nu, and fills the moduli.
    applyPoissonRatio(nu);
    n = 0;
}

// Builds the damping factors for the left, right and bottom edges; the top has none because it is
// the free surface. Each step multiplies the fields by them, so a wave fades gradually as it
// crosses the strip.
void Elastic2D::create_taper()
{
    const auto taper = array("e2d_taper");
    taper->fill(1.0);
    // Chosen so that the factor is 0.75 at a distance of Nt cells into the strip, as at column 0;
    // halfway in it is 0.75 to the power 1/4, about 0.93.
    const double A = -std::log(0.75) / (static_cast<double>(Nt) * Nt);
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z) {
            double dX = 0.0;
            if (x < Nt)
                dX = Nt - x;
            else if (x > nx - Nt)
                dX = x + Nt - nx;
            const double dZ = z > nz - Nt ? static_cast<double>(z + Nt - nz) : 0.0;
            taper->m_data[x][z] = std::exp(-A * (dX * dX + dZ * dZ));
        }
    // Only for the log: the product of the factors along row 5, squared to stand for the way in
    // and back out.
    double product = 1.0;
    if (nz > 5)
        for (int32_t x = 0; x < 5 + Nt && x < nx; ++x) {
            const double factor = taper->m_data[x][5];
            product *= factor;
            std::cout << "Elastic2D::create_taper()  x " << x << " Nt " << Nt << " taper " << factor << "\n";
        }
    std::cout << "Elastic2D::create_taper()  A " << A << " suppression " << product * product << std::endl;
}

void Elastic2D::create_gathers()
{
    for (const char* name : kRecordedGathers) gather(name);
}

// Returns the gather of that name, building it on first use with nr empty traces. Trace i sits i
// stations right of the source: with xs 42, u 2, dx 1 and c 1, the first trace has column 44 and
// offset 2.
std::shared_ptr<Gather> Elastic2D::gather(const std::string& name)
{
    auto& g = m_gathers[name];
    if (g) return g;
    g = std::make_shared<Gather>();
    g->m_sampleInterval = static_cast<float>(si * 1000.0);
    g->m_samplesPerTrace = std::max(ns, 1);
    const int32_t hOffset = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t hIndexX = g->headerIndexAdd("Trace", "IndexX", 1);
    for (int32_t i = 1; i <= nr; ++i) {
        const auto t = g->newTrace();
        t->setHeader(hOffset, i * c * u * dx);
        // record_sample reads this header to find the grid column, so it has to match the grid and
        // not the converted offset.
        t->setHeaderInt(hIndexX, xs + i * u);
        t->prepareSamples();
    }
    return g;
}

// Holds one row of the grid over time, column by time step. A change of nx or L replaces the array
// and loses what it held.
std::shared_ptr<Array_Double_2D> Elastic2D::history_array(const std::string& name)
{
    auto& h = m_histories[name];
    const int32_t length = std::max(L, 1);
    if (!h || h->length1 != nx || h->length2 != length) h = std::make_shared<Array_Double_2D>(nx, length);
    return h;
}

// Returns to time zero while keeping Vs. It clears the fields, sums, counters and recorded
// samples, and the applyPoissonRatio call makes earlier Vs edits effective in Vp and the moduli.
void Elastic2D::resetWavefield()
{
    for (int32_t i = 0; i < kWavefieldCount; ++i) fillArray(m_names[static_cast<size_t>(i)], 0.0);
    fillArray("e2d_sum_vx", 0.0);
    fillArray("e2d_sum_vz", 0.0);
    n = 0;
    k = 0;
    applyPoissonRatio(nu);
    for (const auto& entry : m_gathers) {
        const auto& g = entry.second;
        const int32_t count = std::min(nr, g->traceCount());
        for (int32_t i = 0; i < count; ++i) {
            const auto t = g->getTrace(i, false);
            if (t->m_samples) t->m_samples->fill(0.0f);
            t->getSamples()->fill(0.0f);
        }
    }
}

// Redefines the spread and timing for the current model. The time step comes from the largest Vp
// at this moment, so velocities changed later do not alter it.
void Elastic2D::set_recording(double receiver_station_spacing, double dominant_frequency, double total_record_time,
                              double sample_interval, double gather_offset_conversion)
{
    m_gathers.clear();
    set_acquisition(receiver_station_spacing, dominant_frequency, total_record_time, sample_interval,
                    gather_offset_conversion);
    const double vmax = array("e2d_vp")->max();
    // A tighter limit than in the constructor: 0.35 cells per step. With si 0.004, Vp 2000 and dx
    // 1 this gives 1 + floor(22.86) = 23 steps per sample.
    E = std::max(1, 1 + static_cast<int32_t>(std::floor(si * vmax / (0.35 * dx))));
    dt = si / E;
    T_run = total_record_time;
    // Long enough for the lead-in t0 as well as the record, the same span that run steps through.
    L = std::max(1, static_cast<int32_t>((total_record_time + t0) / dt));
    std::cout << "Elastic2D::set_recording  m_dt " << dt << " E " << E << " L " << L << " nr " << nr << " ns "
              << ns << std::endl;
    create_gathers();
}

// Builds the S stripe tasks. Task j owns columns j, j + S, j + 2S and so on, so tasks write to
// separate columns and share the tapered edges evenly. They hold copies of dt, sizes and pointers,
// which is why step rebuilds them on each call.
void Elastic2D::prepare_tasks()
{
    tasks.clear();
    int32_t count = task_count;
    if (count <= 0) count = static_cast<int32_t>(std::thread::hardware_concurrency());
    S = std::min(std::max(count, 4), 64);
    const auto rho = array("e2d_rho");
    const auto invrho = array("e2d_invrho");
    for (int32_t x = 0; x < nx; ++x)
        for (int32_t z = 0; z < nz; ++z) invrho->m_data[x][z] = 1.0 / std::max(rho->m_data[x][z], 1000.0);
    invrho->minmax_stale = true;
    const auto view = [this](const char* name) { return array(name)->m_data; };
    for (int32_t j = 0; j < S; ++j) {
        auto t = std::make_shared<Elastic2D_Thread>();
        t->vx = view("e2d_vx");
        t->vxx = view("e2d_vxx");
        t->vxz = view("e2d_vxz");
        t->vz = view("e2d_vz");
        t->vzx = view("e2d_vzx");
        t->vzz = view("e2d_vzz");
        t->txx = view("e2d_txx");
        t->txxx = view("e2d_txxx");
        t->txxz = view("e2d_txxz");
        t->tzz = view("e2d_tzz");
        t->tzzx = view("e2d_tzzx");
        t->tzzz = view("e2d_tzzz");
        t->txz = view("e2d_txz");
        t->txzx = view("e2d_txzx");
        t->txzz = view("e2d_txzz");
        t->der1 = view("e2d_der1");
        t->der2 = view("e2d_der2");
        t->lu = view("e2d_lu");
        t->lm = view("e2d_lm");
        t->mu = view("e2d_mu");
        t->rho = view("e2d_rho");
        t->invrho = view("e2d_invrho");
        t->temp = view("e2d_temp");
        t->taper = view("e2d_taper");
        t->sum_vx = view("e2d_sum_vx");
        t->sum_vz = view("e2d_sum_vz");
        t->C = dt / dx;
        t->Nt = Nt;
        t->z0 = z0;
        t->zs = zs;
        t->xs = xs;
        t->nx = nx;
        t->nz = nz;
        t->j = j;
        t->S = S;
        tasks.push_back(t);
    }
}

// Copies row zr of each listed array into column n of its history. Steps beyond L are not stored,
// which keeps the write in bounds.
void Elastic2D::record_history()
{
    if (n >= L) return;
    for (const std::string& name : m_names) {
        const auto it = m_arrays.find(name);
        if (it == m_arrays.end()) continue;
        const auto h = history_array(name);
        double** a = it->second->m_data;
        for (int32_t x = 0; x < nx; ++x) h->m_data[x][n] = a[x][zr];
    }
}

// Writes sample k of each gather from the array that shares its name. A receiver without a valid
// column, or with too few samples, is skipped and counted once per sample, so the caller can
// report once at the end.
void Elastic2D::record_sample(int32_t& badReceivers)
{
    for (const auto& entry : m_gathers) {
        // A gather named after no array records nothing.
        const auto it = m_arrays.find(entry.first);
        if (it == m_arrays.end()) continue;
        double** a = it->second->m_data;
        const double scale = recordScale(entry.first);
        const auto& g = entry.second;
        const int32_t hIndexX = g->headerIndex("Trace", "IndexX");
        const int32_t count = std::min(nr, g->traceCount());
        for (int32_t i = 0; i < count; ++i) {
            const auto t = g->getTrace(i, false);
            const int32_t x = hIndexX >= 0 ? t->getHeaderInt(hIndexX) : -1;
            const auto samples = t->getSamples();
            if (x < 0 || x >= nx || static_cast<uint64_t>(k) >= samples->length) {
                ++badReceivers;
                continue;
            }
            const float value = static_cast<float>(scale * a[x][zr]);
            samples->m_data[k] = value;
            samples->minmax_stale = true;
            if (t->m_samples && static_cast<uint64_t>(k) < t->m_samples->length) {
                t->m_samples->m_data[k] = value;
                t->m_samples->minmax_stale = true;
            }
        }
    }
}

// Advances the model by as many whole time steps as fit into the duration. The counters n and k
// carry on between calls, so a run can be split into several; resetWavefield starts again from
// zero.
void Elastic2D::step(double duration)
{
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        VELMORA_REPORT("no recording set");
        return;
    }
    prepare_tasks();
    const double steps = std::floor(duration / dt);
    // The range test comes before the cast because converting a NaN or an oversized double to an
    // integer is undefined.
    const int32_t N = steps > 0.0 && steps < 2e9 ? static_cast<int32_t>(steps) : 0;
    std::cout << "Elastic2D::step  m_dt " << dt << " steps " << N << " n " << n << std::endl;
    if (N == 0) return;
    if (nx < kMinimumNx || nz < kMinimumNz) {
        VELMORA_REPORT("grid too small");
        return;
    }
    if (m_gathers.empty()) create_gathers();
    const bool historyRow = zr < nz;
    if (!historyRow) VELMORA_REPORT("Bad index");
    // Histories are cleared only at time zero, so a continued run keeps its earlier steps.
    if (n == 0)
        for (const std::string& name : m_names)
            if (m_arrays.count(name)) history_array(name)->fill(0.0);

    int32_t badReceivers = 0;
    Elastic2D_ThreadPool pool(thread_count);
    // Runs one operation on all stripes and waits for them. The wait is essential: the next phase
    // reads neighbouring columns that other tasks have just written.
    const auto phase = [&](void (Elastic2D_Thread::*operation)()) {
        for (const auto& t : tasks) pool.push_task([t, operation] { ((*t).*operation)(); });
        pool.wait_for_tasks();
    };
    for (int32_t s = 0; s < N; ++s) {
        tau = n * dt - t0;
        // Ricker wavelet, peaking at 100000 when tau is 0. For 12 Hz it begins at tau -0.1 with a
        // about 14.2 and an amplitude near -1.8, small enough not to start with a jolt.
        const double a = pi2f2 * tau * tau;
        const double amplitude = 100000.0 * (1.0 - 2.0 * a) * std::exp(-a);
        for (const auto& t : tasks) {
            t->amplitude = amplitude;
            t->xs = xs;
            t->zs = zs;
            t->flag = 0;
        }
        phase(&Elastic2D_Thread::update_vx);
        phase(&Elastic2D_Thread::update_vz);
        phase(&Elastic2D_Thread::free_surface_vx);
        phase(&Elastic2D_Thread::update_normal_stresses);
        phase(&Elastic2D_Thread::update_shear_stress);
        phase(&Elastic2D_Thread::taper_and_sum);

        if (historyRow) record_history();
        // Recording begins at the wavelet peak, so sample times count from there. Samples are
        // taken E steps apart, which is one sample interval, until ns have been taken.
        if (tau >= 0.0) {
            const int32_t w = static_cast<int32_t>(tau / dt + 0.5);
            if (E > 0 && w % E == 0 && k < ns) {
                if (historyRow) record_sample(badReceivers);
                ++k;
            }
        }
        ++n;
    }
    if (badReceivers > 0) VELMORA_REPORT("Bad index");
    for (const auto& entry : m_arrays) entry.second->minmax_stale = true;
}

// Smooths each column with weights 1/4, 1/2, 1/4 per pass, leaving the first and last rows as they
// are. A column 0, 4, 0, 0 becomes 0, 2, 1, 0 after one pass.
void Elastic2D::smoothVertical(const std::string& name, int32_t passes)
{
    const auto a = array(name);
    const int32_t rows = a->length2;
    if (rows < 3) return;
    // Results are collected here first; writing in place would feed already smoothed values into
    // the row below.
    std::vector<double> scratch(static_cast<size_t>(rows));
    for (int32_t p = 0; p < passes; ++p) {
        for (int32_t j = 0; j < a->length1; ++j) {
            double* column = a->m_data[j];
            for (int32_t k = 1; k < rows - 1; ++k)
                scratch[static_cast<size_t>(k)] = 0.25 * column[k - 1] + 0.5 * column[k] + 0.25 * column[k + 1];
            for (int32_t k = 1; k < rows - 1; ++k) column[k] = scratch[static_cast<size_t>(k)];
        }
    }
    a->minmax_stale = true;
}

// Zeroes velocities, density and moduli along with the fields, so the model has to be filled again
// before use, as setSingleLayerVs does. The taper depends only on geometry and is kept.
void Elastic2D::resetArrays()
{
    for (const auto& [name, a] : m_arrays)
        if (name != "e2d_taper" && a) a->fill(0.0);
    n = 0;
}

void Elastic2D::printRanges(const std::string& label)
{
    for (const auto& [name, a] : m_arrays) {
        if (!a) continue;
        a->minmax_stale = true;
        a->update_min_max();
        std::cout << "array_2d_print_ranges " <<  << label <<  << name <<  << a->min_value << 
                  << a->max_value << std::endl;
    }
}

// Builds a layer over a half space: the top rows, as many as layers says, get surfaceVs and the
// rest halfSpaceVs. Both are divided by k, with 0 treated as 1, so 200 with k 2 is stored as 100.
void Elastic2D::setSingleLayerVs(int32_t layers, double surfaceVs, double halfSpaceVs, double k)
{
    resetArrays();
    fillArray("e2d_rho", 2000.0);
    updateInverseDensity();
    const double factor = k != 0.0 ? k : 1.0;
    fillArray("e2d_vs", halfSpaceVs / factor);
    const auto vs = array("e2d_vs");
    for (int32_t j = 0; j < vs->length1; ++j)
        for (int32_t i = 0; i < std::min(layers, vs->length2); ++i) vs->m_data[j][i] = surfaceVs / factor;
    vs->minmax_stale = true;
    applyPoissonRatio(nu);
}

void Elastic2D::run()
{
    resetWavefield();
    // Adds the lead-in t0 so that a full T_run remains after the wavelet peak.
    step(T_run + t0);
}

// Cuts traces out of a recorded history by offset and time window. traceSpacing and sampleInterval
// are changed to the nearest whole number of cells and steps, so the caller must use the returned
// values. Traces are appended to the list, not replaced. It returns null without a time step, a
// matching column or at least one sample.
std::shared_ptr<Array_Float_2D> Elastic2D::extract_history_gather(const std::string& name, double minOffset,
                                                                  double maxOffset, double& traceSpacing,
                                                                  double startTime, double endTime,
                                                                  double& sampleInterval,
                                                                  std::vector<std::shared_ptr<EA_Trace>>& traces)
{
    if (!(dt > 0.0)) return nullptr;
    // With dx 1, a spacing of 2.4 becomes 2 cells, and anything below 1.5 becomes 1.
    int32_t h = static_cast<int32_t>(traceSpacing / dx + 0.5);
    if (h < 2) h = 1;
    traceSpacing = h * dx;
    int32_t m = static_cast<int32_t>(sampleInterval / dt + 0.5);
    if (m < 2) m = 1;
    sampleInterval = m * dt;
    const double end = std::min(T_run - dt, endTime);
    const double count = std::floor((end - startTime) / (m * dt));
    const int32_t K = count > 0.0 && count < 1e8 ? static_cast<int32_t>(count) : 0;
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < nx; x += h) {
        const double offset = (x - xs) * dx;
        if (offset >= minOffset && offset <= maxOffset) columns.push_back(x);
    }
    if (columns.empty() || K < 1) return nullptr;
    const auto history = history_array(name);
    auto result = std::make_shared<Array_Float_2D>(static_cast<int32_t>(columns.size()), K);
    for (size_t r = 0; r < columns.size(); ++r) {
        const int32_t x = columns[r];
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(K, 2)));
        samples->fill(0.0f);
        int32_t taken = 0;
        for (int32_t a = 0; a < L && taken < K; a += m) {
            // The same shift by t0 as in step, so time zero is the wavelet peak; the limit K keeps
            // rounding at the window's end from writing past the row.
            const double time = a * dt - t0;
            if (time < startTime || time > end) continue;
            const float value = static_cast<float>(history->m_data[x][a]);
            result->m_data[r][taken] = value;
            samples->m_data[taken] = value;
            ++taken;
        }
        auto trace = std::make_shared<EA_Trace>();
        trace->set_trace(samples, (x - xs) * dx, 0.0);
        traces.push_back(trace);
    }
    result->minmax_stale = true;
    return result;
}

// Fills the grid from a depth table, the same in each column. The scale shrinks depth and velocity
// together, which keeps travel times unchanged: with scale 2 and dx 1, row 10 takes the table at
// depth 20, and a Vs of 400 is stored as 200.
void Elastic2D::update_velocity_using_node_definition(const std::shared_ptr<Elastic2D_NodeDefinition>& definition,
                                                      double scale)
{
    if (!definition || definition->nodes.empty()) return;
    const auto vs = array("e2d_vs");
    const auto vp = array("e2d_vp");
    for (int32_t i = 0; i < nz; ++i) {
        const double d = i * dx * scale;
        const double vpN = definition->value_at_depth(1, d);
        const double vsN = definition->value_at_depth(2, d);
        for (int32_t x = 0; x < nx; ++x) {
            vs->m_data[x][i] = vsN / scale;
            vp->m_data[x][i] = vpN / scale;
        }
        std::cout << "update_velocity_using_node_definition  z " << i << " depth " << d << " vp " << vpN << " vs "
                  << vsN << "\n";
    }
    std::cout.flush();
    applyPoissonRatio(nu);
    // The old wavefield and records belong to the previous velocities, so they are cleared.
    resetWavefield();
}

// Copies Vs down the middle column of the grid into the profile array.
void Elastic2D::copy_centre_vs_profile()
{
    const auto vs = array("e2d_vs");
    const int32_t x = nx / 2;
    for (int32_t z = 0; z < nz; ++z) {
        // One extension is enough per row because z grows by one at a time and each extension asks
        // for 50 more places.
        if (static_cast<uint64_t>(z) >= m_vsProfile->length) m_vsProfile->extend(m_vsProfile->length + 50);
        m_vsProfile->m_data[z] = vs->m_data[x][z];
    }
    m_vsProfile->minmax_stale = true;
}

void Elastic2D::updateFromDispersion(const std::shared_ptr<EA_DispersionCurveComputer>&, int32_t, double)
{
}

}  // namespace Tarnwick
