#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Double_2D;
class Array_Float_2D;
class EA_DispersionCurveComputer;
class EA_Trace;
class Gather;
class Matrix;
class Polygon;

// One depth node of an elastic model: depth, vp, vs, density.
class Elastic2D_Node {
public:
    double value[4] = {0.0, 0.0, 0.0, 0.0};

    double depth() const { return value[0]; }
    double vp() const { return value[1]; }
    double vs() const { return value[2]; }
    double density() const { return value[3]; }
};

// Depth nodes (depths increasing) from which an elastic model takes its
// velocities by depth.
class Elastic2D_NodeDefinition {
public:
    // n nodes of value 0 (n below 0 counts as 0), the zero 3 x 3 and 3 x 1
    // matrices and four empty lists.
    explicit Elastic2D_NodeDefinition(int32_t n);

    // Every node's vp = vs sqrt(2 (1 - nu) / (1 - 2 nu)), nu first held to
    // 0 .. 0.49999.
    void applyPoissonRatio(double nu);

    // Column 0 depth, 1 vp, 2 vs, 3 density, linear between the nodes around
    // the depth; above 0.1 the first node's value, at or past the last depth
    // (or without an enclosing pair) the last node's. Another column is
    // reported ("att") and gives 1; no nodes give 0.
    double value_at_depth(int32_t column, double depth) const;

    std::vector<std::shared_ptr<Elastic2D_Node>> nodes;
    std::shared_ptr<Matrix> m_matrix;
    std::shared_ptr<Matrix> m_vector;
    std::vector<double> m_list1;
    std::vector<double> m_list2;
    std::vector<double> m_list3;
    std::vector<double> m_list4;
};

// One strip of columns of an elastic model's time step: columns j, j + S,
// j + 2S, ... below nx. Holds views of the model's cells (no copies); every
// operation writes only its own columns.
class Elastic2D_Thread {
public:
    // The fifteen wavefield arrays, in the model's name order.
    double** vx = nullptr;
    double** vxx = nullptr;
    double** vxz = nullptr;
    double** vz = nullptr;
    double** vzx = nullptr;
    double** vzz = nullptr;
    double** txx = nullptr;
    double** txxx = nullptr;
    double** txxz = nullptr;
    double** tzz = nullptr;
    double** tzzx = nullptr;
    double** tzzz = nullptr;
    double** txz = nullptr;
    double** txzx = nullptr;
    double** txzz = nullptr;
    double** der1 = nullptr;
    double** der2 = nullptr;
    double** lu = nullptr;
    double** lm = nullptr;
    double** mu = nullptr;
    double** rho = nullptr;
    double** invrho = nullptr;
    double** temp = nullptr;
    double** taper = nullptr;
    double** sum_vx = nullptr;
    double** sum_vz = nullptr;
    double C = 0.0;
    uint8_t flag = 0;
    int32_t Nt = 0;
    int32_t z0 = 2;
    int32_t zs = 3;
    int32_t xs = 0;
    double amplitude = 0.0;
    int32_t nx = 0;
    int32_t nz = 0;
    int32_t j = 0;
    int32_t S = 1;

    // The six phases of one time step.
    void update_vx();
    void update_vz();
    void free_surface_vx();
    void update_normal_stresses();
    void update_shear_stress();
    void taper_and_sum();

    // Fourth-order staggered differences of column x of F (not divided by
    // dx): x-operators into der2, z-operators into der1, rows above z0 zero.
    void diff_x_backward(double** F, int32_t x);
    void diff_x_forward(double** F, int32_t x);
    void diff_z_backward(double** F, int32_t x);
    void diff_z_forward(double** F, int32_t x);
    // dest += C * coefficient * derivative over the whole column.
    void add_scaled_product(double* dest, const double* coefficient, const double* derivative) const;
    // dest = part1 + part2 over the whole column.
    void add_components(double* dest, const double* part1, const double* part2) const;

    bool owns_source() const { return xs >= j && (xs - j) % S == 0; }
};

// A first-in first-out pool of worker threads. A requested count of 0 takes
// the hardware threads (1 when the hardware reports none), capped at
// kMaxThreads; a thread that cannot start is reported and the pool goes on
// with fewer (with none, tasks run on the caller's thread).
class Elastic2D_ThreadPool {
public:
    explicit Elastic2D_ThreadPool(int32_t threads);
    // Waits for the queued tasks, then stops and joins every worker.
    ~Elastic2D_ThreadPool();
    Elastic2D_ThreadPool(const Elastic2D_ThreadPool&) = delete;
    Elastic2D_ThreadPool& operator=(const Elastic2D_ThreadPool&) = delete;

    void push_task(std::function<void()> task);
    // Returns once every pushed task has finished (when paused: once only
    // queued tasks remain).
    void wait_for_tasks();
    // Paused workers take no new task.
    void set_paused(bool paused);
    int32_t thread_count() const { return static_cast<int32_t>(m_threads.size()); }

    static constexpr int32_t kMaxThreads = 256;

    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> waiting{false};

private:
    void worker();

    std::vector<std::thread> m_threads;
    std::queue<std::function<void()>> m_tasks;
    // Queued plus running; changed under m_mutex only.
    std::atomic<int64_t> m_unfinished{0};
    std::mutex m_mutex;
    std::condition_variable m_taskAvailable;
    std::condition_variable m_taskDone;
};

// P-SV elastic waves in a vertical section: velocity-stress formulation on a
// staggered grid, fourth order in space, leapfrog in time, free surface at
// row z0 = 2, an explosive Ricker source at (xs, zs = 3), absorbing tapers on
// the sides and the bottom, receivers on row zr = 4. Every field is a named
// nx x nz array indexed [x][z]. One caller drives a model at a time.
class Elastic2D {
public:
    Elastic2D(double total_model_width, double total_model_height, double total_buffer, double node_spacing,
              double receiver_station_spacing, double dominant_frequency, double maximum_vp,
              double total_record_time, double sample_interval, double poisson, double gather_offset_conversion);
    // Geometry only: set_recording must come before the first step.
    Elastic2D(double total_model_width, double total_model_height, double total_buffer, double node_spacing,
              double poisson);
    ~Elastic2D();
    Elastic2D(const Elastic2D&) = delete;
    Elastic2D& operator=(const Elastic2D&) = delete;

    // The array of the name, made zero-filled at nx x nz when missing.
    std::shared_ptr<Array_Double_2D> array(const std::string& name);
    void fillArray(const std::string& name, double value);
    // `passes` three-point smoothings (0.25, 0.5, 0.25) of the named array
    // down every column, rows 0 and nz - 1 kept; each pass reads the values
    // before it. Fewer than 3 rows change nothing.
    void smoothVertical(const std::string& name, int32_t passes);
    // Every named array but "e2d_taper" set to 0, in name order, and the
    // time-step counter to 0.
    void resetArrays();
    // Per named array in name order, its range recomputed and printed as
    // "array_2d_print_ranges  <label> <name> <min> <max>".
    void printRanges(const std::string& label);
    // A layer of n depth rows of surface vs over a half space (both divided
    // by the conversion k) on a reset model of density 2000, vp from the
    // model's Poisson ratio.
    void setSingleLayerVs(int32_t n, double surfaceVs, double halfSpaceVs, double k);
    void applyPoissonRatio(double nu);
    void update_moduli();
    // "e2d_invrho" = 1 / max("e2d_rho", 1000) at every node.
    void updateInverseDensity();
    // "e2d_vs" = velocity at every x for each depth index from int(top / dx)
    // to int(bottom / dx) inclusive inside the grid.
    void setShearVelocityLayer(double top, double bottom, double velocity);
    // The named array = value at every node (i, j) whose plot position
    // (i dx, -j dx) lies inside the polygon.
    void setInsidePolygon(const std::string& name, const std::shared_ptr<Polygon>& polygon, double value);
    void initialise_arrays();
    void create_taper();
    void resetWavefield();
    void set_recording(double receiver_station_spacing, double dominant_frequency, double total_record_time,
                       double sample_interval, double gather_offset_conversion);
    // Advances int(duration / dt) time steps from the current state.
    void step(double duration);
    // A whole record of T_run seconds after the wavelet peak.
    void run();
    std::shared_ptr<Gather> gather(const std::string& name);
    std::shared_ptr<Array_Double_2D> history_array(const std::string& name);
    // Traces of the history array every `traceSpacing` (in/out: the spacing
    // used) with offsets in [minOffset, maxOffset], resampled at
    // `sampleInterval` (in/out) between the times; one row per trace. Each
    // trace also becomes an EA_Trace appended to `traces`. Null when no
    // column or no sample is taken.
    std::shared_ptr<Array_Float_2D> extract_history_gather(const std::string& name, double minOffset,
                                                           double maxOffset, double& traceSpacing,
                                                           double startTime, double endTime,
                                                           double& sampleInterval,
                                                           std::vector<std::shared_ptr<EA_Trace>>& traces);
    void update_velocity_using_node_definition(const std::shared_ptr<Elastic2D_NodeDefinition>& definition,
                                               double scale);
    void copy_centre_vs_profile();
    std::shared_ptr<Array_Double_1D> vs_profile() const { return m_vsProfile; }
    void prepare_tasks();
    // Left open: what an update from the dispersion picks should do.
    void updateFromDispersion(const std::shared_ptr<EA_DispersionCurveComputer>& computer, int32_t updateCount,
                              double updateDepth);

    const std::vector<std::string>& names() const { return m_names; }
    const std::map<std::string, std::shared_ptr<Array_Double_2D>>& arrays() const { return m_arrays; }
    const std::map<std::string, std::shared_ptr<Gather>>& gathers() const { return m_gathers; }

    static constexpr int32_t kWavefieldCount = 15;
    static constexpr double kMaximumCells = 1e7;
    static constexpr const char* kRecordedGathers[7] = {"e2d_vx",  "e2d_vz",     "e2d_txx",   "e2d_tzz",
                                                       "e2d_txz", "e2d_sum_vx", "e2d_sum_vz"};

    // Geometry.
    double W = 0.0;
    double H = 0.0;
    double B = 0.0;
    double dx = 1.0;
    int32_t nx = 0;
    int32_t nz = 0;
    int32_t nz_model = 0;
    int32_t Nt = 0;
    int32_t xs = 0;
    int32_t z0 = 2;
    int32_t zs = 3;
    int32_t zr = 4;
    // Acquisition.
    int32_t u = 1;
    int32_t nr = 0;
    double f = 12.0;
    double t0 = 0.1;
    double pi2f2 = 0.0;
    double pi2f2x2 = 0.0;
    double nu = 0.3;
    double si = 0.004;
    double c = 1.0;
    double dt = 0.0;
    int32_t E = 0;
    int32_t n = 0;
    double tau = 0.0;
    int32_t k = 0;
    int32_t ns = 0;
    double T_run = 2.0;
    int32_t L = 10;

    // Worker threads of the step's pool (0: the hardware threads) and task
    // records per phase (0: the hardware threads clamped to 4 .. 64).
    int32_t thread_count = 0;
    int32_t task_count = 0;
    int32_t S = 0;
    std::vector<std::shared_ptr<Elastic2D_Thread>> tasks;

private:
    void set_geometry(double width, double height, double buffer, double spacing);
    void set_acquisition(double spacing, double frequency, double recordTime, double interval, double conversion);
    void create_gathers();
    void record_history();
    void record_sample(int32_t& badReceivers);

    std::vector<std::string> m_names;
    std::map<std::string, std::shared_ptr<Array_Double_2D>> m_arrays;
    std::map<std::string, std::shared_ptr<Gather>> m_gathers;
    std::map<std::string, std::shared_ptr<Array_Double_2D>> m_histories;
    std::shared_ptr<Array_Double_1D> m_vsProfile;
};

}  // namespace Tarnwick
