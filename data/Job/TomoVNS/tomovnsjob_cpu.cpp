#include "data/Job/TomoVNS/tomovnsjob_cpu.h"

#include "data/Gather/stream.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/joboptions.h"
#include "data/Job/tomoinversion_table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/anisotropynode.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/iterator_disktable.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "data/VNS/vns_profile_base.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/TomoVNS/tomovnsjob_cpu";
constexpr int64_t kBytesPerMiB = 1048576;
const std::vector<const char*> kTracesColumnsFloat = {Hdr::Offset, Hdr::Azimuth, Hdr::Pick, Hdr::Error};
const char* kResidualBlend = "ResidualBlend";
const char* kResidualScalar = "ResidualScalar";
const char* kVelInit = "VelInit";
// The keys of the sibling-product write-back's record.
const char* kCardovaneHome = "brellinhome";
const char* kCardovaneProject = "project";
const char* kCardovaneInput = "vns_input";
const char* kCardovaneOutput = "vns_output";
const char* kCardovaneVersion = "version";

void history(TomoVNS& model, const std::string& line) { model.history_add(line, false, false, false); }

std::thread startThread(const TomoVNSJob_Machine& machine, std::function<void()> body)
{
    if (machine.threadStarter) return machine.threadStarter(std::move(body));
    return std::thread(std::move(body));
}

// Joins a thread when the scope ends, however it ends.
struct JoinOnExit {
    std::thread* thread;
    ~JoinOnExit()
    {
        if (thread && thread->joinable()) thread->join();
    }
};

void printRange(const char* label, const std::shared_ptr<Array_Double_1D>& a)
{
    double lo = 0.0, hi = 0.0;
    if (a && a->length > 0) {
        lo = hi = a->m_data[0];
        for (uint64_t i = 1; i < a->length; ++i) {
            lo = std::min(lo, a->m_data[i]);
            hi = std::max(hi, a->m_data[i]);
        }
    }
    std::cout << "rs1d_pilot_static" << label << lo << " to " << hi << std::endl;
}

// The sibling-product write-back's record ("cardovane"): the project's home
// folder, the project, its input and output models and its version (only
// printed).
const JobOptions& cardovaneOptions()
{
    static const JobOptions options{
        JobOption::path(kCardovaneHome, true),
        JobOption::name(kCardovaneProject, true),
        JobOption::name(kCardovaneInput, true),
        JobOption::name(kCardovaneOutput, true),
        JobOption::name(kCardovaneVersion, false),
    };
    return options;
}

// The joint inversion's residual-statics record: the residual statics checks
// it as its own.
const JobOptions& jointResidualOptions()
{
    static const JobOptions options{};
    return options;
}

}  // namespace

// ============================================================================
// Options, merge and model
// ============================================================================

const JobOptions& TomoJob_Base::declaredOptions()
{
    static const JobOptions options{
        TomoInversion_Job::sharedOptions(1000.0),
        {
            // The model inverted from.
            JobOption::name(Hdr::ModelName_VNS, true),
            JobOption::number("leMaxAnis", 4.0, 0.01, 10.0),
            JobOption::count("leAnisSmoothH", 4, 1, 20),
            JobOption::count("leAnisSmoothV", 1, 0, 5),
            JobOption::count("le_gauss_num_outer_loops", 6, 2, 20),
            JobOption::count("le_gauss_num_iterations", 4, 2, 10),
            JobOption::number("le_constant_vti_delta", 0.0, 0.0, 0.2).when("chk_apply_constant_vti"),
            JobOption::number("le_constant_vti_eps", 0.1, 0.0, 0.3).when("chk_apply_constant_vti"),
            JobOption::number("leResidualConstraint", 50.0, 10.0, 100.0),
            JobOption::count("leMaxThreads", 64, 4, 256),
            JobOption::count("combo_taper_top", 0, 0, 100000),
            JobOption::count("combo_taper_bottom", 0, 0, 100000),
            JobOption::count("le_near_spray", 2, 0, 1000),
            JobOption::count("le_near_off", 4000, 0, 1000000),
            JobOption::count("le_near_scalar", 0, -1000000, 1000000),
            JobOption::flag("chkComputeAnis", false),
            JobOption::flag("GaussSeidel", false),
            JobOption::flag("chk_new_update", false),
            JobOption::flag("chk_apply_constant_vti", false),
            JobOption::flag("chkNewProfile", false),
            JobOption::flag("chk_save_pick_tomovns", false),
            JobOption::flag("chkExperiment", false),
            JobOption::flag(Hdr::UseBlendFunction, false),
            JobOption::flag("chk_apply_residual", false),
            JobOption::flag("is_cardovane", false),
            JobOption::flag("joint_inversion", false),
            JobOption::flag("chk_taper_mitigation", false),
            JobOption::flag("chkShallowModel", false),
            JobOption::flag("radWeightDepth", false),
            JobOption::flag("radWeightDepthSq", true),
            JobOption::flag("chkEdgeStabilization", false),
            JobOption::flag("chk_near_apply", false),
            // The window's HTI test and travel-time method choices: this job
            // runs its one inversion whatever they say.
            JobOption::ignored("TestHTI"),
            JobOption::ignored("UseHTI"),
            JobOption::ignored("radCompVNS"),
            JobOption::ignored("radCompEikonal"),
            JobOption::ignored("radCompEikonal3D"),
            // The statics column the residual constraint follows.
            JobOption::name("residualCombo", false).when("chk_apply_residual"),
            // The residual-statics options of a joint inversion, handed whole
            // to the residual statics, which reads them as its own.
            JobOption::childRecord("residual_options", jointResidualOptions()).when("joint_inversion"),
            // The sibling project the model is written back into.
            JobOption::childRecord("cardovane", cardovaneOptions()).when("is_cardovane"),
        }};
    return options;
}

TomoJob_Base::TomoJob_Base()
    : TomoInversion_Job({kSource, "TomoJob_Base::prep", "TomoVNSJob_CPU", "VNS", true, 100})
{
    m_machine.hardwareThreads = hardware_thread_count;
    m_machine.physicalMemoryMb = physical_memory_mb;
}

bool TomoJob_Base::prep_fail(const std::string& line)
{
    m_tomo.reset();
    return TomoInversion_Job::prep_fail(line);
}

bool TomoJob_Base::prep_drop()
{
    m_tomo.reset();
    return false;
}

int32_t TomoJob_Base::gauss_seidel_schedule(int32_t outerLoops, int32_t loopIterations, std::set<int32_t>& ends)
{
    ends.clear();
    int32_t total = 0;
    for (int32_t loop = 0; loop < outerLoops; ++loop) {
        total += loop == 0 ? std::max(12, loopIterations) : loopIterations;
        ends.insert(total - 1);
    }
    return total;
}

double TomoJob_Base::vertical_time(const float* slowness, const float* nodeZ, int32_t n)
{
    double t = 0.0;
    for (int32_t i = 0; i < n; ++i)
        t += std::fabs(nodeZ[i] - nodeZ[i + 1]) * (slowness[i] + slowness[i + 1]) * 0.5;
    return t;
}

double TomoJob_Base::residual_scale(const float* slowness, const float* nodeZ, int32_t n, double target)
{
    if (n <= 0) return 0.0;
    // Candidates k = step / 100 for step -50 .. 49. The scaled time is
    // t + k u, linear in k, so the nearest candidate is one of the two around
    // (target - t) / u; both are measured with the full sum and the lower wins
    // a tie, as a search upwards from -0.5 would choose.
    const auto scaledTime = [&](int32_t step) {
        const double k = step * 0.01;
        double t = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const double a = (1.0 + k * static_cast<double>(n - i) / n) * slowness[i];
            const double b = (1.0 + k * static_cast<double>(n - i - 1) / n) * slowness[i + 1];
            t += std::fabs(nodeZ[i] - nodeZ[i + 1]) * (a + b) * 0.5;
        }
        return t;
    };
    const double t0 = scaledTime(0);
    const double u = scaledTime(50) - t0;
    int32_t low = -50;
    if (std::isfinite(u) && u != 0.0) {
        const double guess = std::floor((target - t0) / u * 50.0);
        low = static_cast<int32_t>(std::clamp(guess, -50.0, 49.0));
    }
    int32_t best = low;
    double misfit = std::fabs(scaledTime(low) - target);
    for (const int32_t step : {low - 1, low + 1}) {
        if (step < -50 || step > 49) continue;
        const double e = std::fabs(scaledTime(step) - target);
        if (e < misfit || (e == misfit && step < best)) {
            misfit = e;
            best = step;
        }
    }
    if (!(misfit < 1e10)) return -0.5;
    return best * 0.01;
}

bool TomoJob_Base::prep(const JobRecord& o, Job_Base& job)
{
    const std::string modelName = o.text(Hdr::ModelName_VNS);
    m_computeAnis = o.flag("chkComputeAnis");
    m_maxAnis = o.number("leMaxAnis");
    m_anisSmoothH = o.count("leAnisSmoothH");
    m_anisSmoothV = o.count("leAnisSmoothV");
    std::string newName;
    if (!prep_merge(o, modelName, newName)) return prep_drop();
    // The opening hands out no model with a damaged part: the inversion
    // saves the model over it.
    std::string refusal;
    m_tomo = m_merge->vns_open(modelName, false, refusal);
    if (!m_tomo) return prep_fail("TomoJob_Base::prep " + refusal);
    TomoVNS& tomo = *m_tomo;
    if (!prep_geometry(tomo) || !prep_picks(o)) return prep_drop();

    prep_iterations(o, job);
    m_gaussSeidel = o.flag("GaussSeidel");
    m_loopEnds.clear();
    m_loopNumber = 1;
    if (m_gaussSeidel) {
        m_outerLoops = o.count("le_gauss_num_outer_loops");
        m_loopIterations = o.count("le_gauss_num_iterations");
        m_iterations = gauss_seidel_schedule(m_outerLoops, m_loopIterations, m_loopEnds);
    }
    prep_begin(tomo);
    if (!m_justComputeError && m_gaussSeidel) history(tomo, "Gauss-Seidel velocity-residual update");

    history(tomo, o.flag("chk_new_update") ? "New weight update scheme ON"
                                                            : "New weight update scheme OFF");

    const bool constantVti = o.flag("chk_apply_constant_vti");
    const double vtiDelta = o.number("le_constant_vti_delta");
    const double vtiEpsilon = o.number("le_constant_vti_eps");
    if (constantVti) {
        tomo.m_vtiConstantApply = true;
        tomo.m_vtiConstantDelta = vtiDelta;
        tomo.m_vtiConstantEpsilon = vtiEpsilon;
        tomo.dataStore()->value_set("VTI_Constant_Apply", "1");
        tomo.dataStore()->value_set("VTI_Constant_Delta", format_c("%f", vtiDelta));
        tomo.dataStore()->value_set("VTI_Constant_Epsilon", format_c("%f", vtiEpsilon));
        history(tomo, format_c("Apply constant VTI, Delta = %f  Epsilon = %f", vtiDelta, vtiEpsilon));
    } else {
        history(tomo, "Constant VTI NOT applied");
    }

    m_linearSpacing = !o.flag("chkNewProfile");
    history(tomo, m_linearSpacing ? "Linear horizontal node spacing" : "Nonlinear horizontal node spacing");

    m_savePicks = o.flag("chk_save_pick_tomovns");
    m_useExperiment = o.flag("chkExperiment");
    if (m_useExperiment) history(tomo, "Experimental slope code turned on!");

    prep_smoothV(o, tomo);
    prep_smoothH(o, tomo);

    m_blendSlowness.reset();
    m_blendWeights.reset();
    prep_residual(o);

    m_blending = false;
    if (!m_applyResidual && o.flag(Hdr::UseBlendFunction) && tomo.threeD_exists(Hdr::BlendFunction)) {
        m_blending = true;
        m_blendSlowness = tomo.threeD_Get(Hdr::Slowness)->clone();
        m_blendWeights = tomo.threeD_Get(Hdr::BlendFunction)->clone();
        if (!m_justComputeError) history(tomo, "Blending turned on");
    }

    prep_velocities(o, tomo);


    prep_increase(o, tomo);
    prep_interpolation(o, tomo);
    const std::string folderName = m_gaussSeidel ? newName + "_LOOP_" + std::to_string(m_loopNumber) : newName;
    const bool ready =
        prep_output(tomo, newName, folderName, [this, &tomo] { return tomo.save_as(m_newPath, true, false); });
    return ready || prep_drop();
}

void TomoJob_Base::prep_residual(const JobRecord& o)
{
    TomoVNS& tomo = *m_tomo;
    m_applyResidual = o.flag("chk_apply_residual");
    m_residualColumn = o.text("residualCombo");
    m_residualDeepest = 0;
    const auto shots = tomo.table_shot();
    const auto stations = tomo.table_station();
    const auto grid = tomo.grid();
    if (!m_applyResidual || m_residualColumn.empty() || !grid || !shots->column_exists(Hdr::Datum_Intermediate) ||
        !shots->column_exists(m_residualColumn)) {
        m_applyResidual = false;
        history(tomo, "Residual statics constraint NOT applied");
        return;
    }
    history(tomo, format_c("Residual statics constraint applied: %s", m_residualColumn.c_str()));
    m_blendWeights = tomo.threeD_Get(kResidualBlend);
    m_blendWeights->fill(0.0f);
    m_blendSlowness = tomo.threeD_Get(Hdr::Slowness)->clone();

    const int32_t nz = std::max(1, tomo.m_nodeCountZ);
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const double s = grid->nodeSpacingH();
    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> levels;
    for (int32_t k = 0; k < nz; ++k) levels.push_back(Interpolator_EmptyGrid::create(nx, ny, true));
    Interpolator2D locations(s, s);
    int32_t L = 10;

    const auto slowness = tomo.threeD_Get(Hdr::Slowness);
    const auto nodeZ = tomo.threeD_Get(Hdr::NodeZ);
    std::vector<float> taper(static_cast<size_t>(nz) + 1);
    for (const auto& tablePtr : {shots, stations}) {
        Table& t = *tablePtr;
        const auto column = [&t](const std::string& name) {
            const int32_t c = t.column_index(name, -1);
            return c >= 0 ? c : t.column_add(name, ColumnType::Double);
        };
        const int32_t ce = column(Hdr::Easting);
        const int32_t cn = column(Hdr::Northing);
        const int32_t cz = column(Hdr::Elevation);
        const int32_t cd = column(Hdr::Datum_Intermediate);
        const int32_t cv = column(m_residualColumn);
        const int32_t cs = column(kResidualScalar);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto u = static_cast<uint64_t>(r);
            const double x = t.getDouble(u, ce);
            const double y = t.getDouble(u, cn);
            const double e = t.getDouble(u, cz);
            const double d = t.getDouble(u, cd);
            double v = t.getDouble(u, cv);
            locations.add(x, y, 1.0, 1.0);
            t.putDouble(u, cs, 1.0);
            if (!grid->locate(x, y)) {
                t.putDouble(u, cs, 0.0);
                continue;
            }
            const ModelGridLocation at = grid->location();
            const double limit = std::min(e - 5.0, d);
            double scaleSum = 0.0;
            for (int q = 0; q < 4; ++q) {
                const float* G = slowness->trace_if_present(at.node_ix[q], at.node_iy[q]);
                const float* H = nodeZ->trace_if_present(at.node_ix[q], at.node_iy[q]);
                if (!G || !H) continue;
                const int32_t depthNodes = std::min({nz, slowness->length3(), nodeZ->length3()});
                int32_t n = depthNodes - 1;
                for (int32_t k = 0; k < depthNodes; ++k)
                    if (H[k] < limit) {
                        n = k;
                        break;
                    }
                L = std::max(L, n);
                // A column without an interval below its top holds no
                // constraint: its taper would be 0 / 0.
                if (n <= 0) continue;
                const double time = vertical_time(G, H, n);
                if (!(time > 0.0)) continue;
                while (std::fabs(v) > 0.3 * time) v *= 0.9;
                const double k = residual_scale(G, H, n, time + v);
                scaleSum += k;
                const float w = at.weight_x[q] * at.weight_y[q];
                for (int32_t j = 0; j <= n; ++j) {
                    const double b = static_cast<double>(n - j) / n;
                    levels[static_cast<size_t>(j)]->add(at.node_ix[q], at.node_iy[q],
                                                        static_cast<float>((1.0 + k * b) * G[j]), w);
                }
            }
            t.putDouble(u, cs, scaleSum * 0.25);
        }
    }
    // The constrained levels cannot pass the model's own.
    L = std::min(L, nz - 1);
    m_residualDeepest = L;

    const double a = o.number("leResidualConstraint");
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!cover->get(i, j)) continue;
            float* column = m_blendWeights->trace_if_present(i, j);
            if (!column) continue;
            locations.nearest(grid->nodeX(i, j), grid->nodeY(i, j));
            const double f = std::exp(-0.3 * locations.last_distance() / s);
            for (int32_t k = 0; k <= L && k < m_blendWeights->length3(); ++k) {
                double w = (L == 0 || k < L / 2) ? 1.0 : 2.0 * (a / 100.0) * (1.0 - static_cast<double>(k) / L);
                w = std::clamp(w, 0.0, 1.0);
                column[k] = static_cast<float>(w * f);
            }
        }

    // Every level's fill, in batches of the machine's threads; a level whose
    // thread cannot start is filled here.
    std::vector<std::shared_ptr<Array_Float_2D>> filled(static_cast<size_t>(nz));
    const unsigned hardware = m_machine.hardwareThreads ? m_machine.hardwareThreads() : hardware_thread_count();
    const int32_t batch = std::max(1, std::min(static_cast<int32_t>(hardware), 16));
    bool reported = false;
    int32_t started = 0;
    for (int32_t first = 0; first < nz; first += batch) {
        std::vector<std::thread> threads;
        std::vector<int32_t> here;
        for (int32_t k = first; k < std::min(nz, first + batch); ++k) {
            const auto body = [&filled, &levels, k] { filled[static_cast<size_t>(k)] = levels[static_cast<size_t>(k)]->compute(8, true); };
            try {
                threads.push_back(startThread(m_machine, body));
                ++started;
            } catch (const std::system_error&) {
                if (!reported) VELMORA_REPORT("TomoJob_Base::prep_residual a level thread cannot start; it runs here");
                reported = true;
                here.push_back(k);
            }
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
        for (int32_t k : here) filled[static_cast<size_t>(k)] = levels[static_cast<size_t>(k)]->compute(8, true);
    }
    std::cout << "TomoJob_Base::prep_residual " << " finished threads " << started << std::endl;

    for (int32_t j = 0; j <= L; ++j) {
        const auto& level = filled[static_cast<size_t>(j)];
        if (!level || level->length1 < 1 || level->length2 < 1) continue;
        level->smooth(3);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t k = 0; k < ny; ++k) {
                if (!cover->get(i, k) || !m_blendSlowness->has_trace(i, k)) continue;
                const int32_t gi = std::clamp(i, 0, level->length1 - 1);
                const int32_t gk = std::clamp(k, 0, level->length2 - 1);
                m_blendSlowness->set_value(i, k, j, level->m_data[gi][gk]);
            }
    }
}

// ============================================================================
// Sibling-product write-back
// ============================================================================

TomoVNSJob_Cardovane::TomoVNSJob_Cardovane(const JobRecord& o, const std::shared_ptr<Program_Merge>& merge,
                                           const std::shared_ptr<TomoVNS>& model)
    : m_merge(merge), m_model(model)
{
    is_cardovane = o.flag("is_cardovane") && o.holds("cardovane");
    if (!is_cardovane) return;
    const JobRecord c = o.child("cardovane");
    for (const char* key : {kCardovaneOutput, kCardovaneHome, kCardovaneProject, kCardovaneInput})
        if (!c.holds(key)) m_missing += (m_missing.empty() ? "" : ", ") + std::string(key);
    m_output = c.text(kCardovaneOutput);
    m_home = c.text(kCardovaneHome);
    m_version = c.text(kCardovaneVersion);
    m_project = c.text(kCardovaneProject);
    m_input = c.text(kCardovaneInput);
}

bool TomoVNSJob_Cardovane::save()
{
    if (!is_cardovane || !m_model) return true;
    std::cout << "TomoJob_Base::save_cardovane " << " brellinhome " << m_home << " vns_output " << m_output
              << " version " << m_version << " project " << m_project << " vns_input " << m_input << std::endl;
    // A record run without the launcher's check: the names as the one name
    // rule takes them.
    std::string refused;
    for (const std::string* name : {&m_project, &m_input, &m_output})
        if (!name->empty() && !path_name_valid(*name)) refused += (refused.empty() ? "\"" : ", \"") + *name + "\"";
    if (!m_missing.empty() || !refused.empty() || m_home.empty()) {
        VELMORA_REPORT("TomoJob_Base::save_cardovane " +
                       (m_missing.empty() ? std::string() : "missing " + m_missing + " ") +
                       (refused.empty() ? std::string() : "refused " + refused + " ") +
                       "; the write-back is off for this run");
        is_cardovane = false;
        return true;
    }
    const RootPath base =
        VelmoraAppData::root_path_of(m_home).child("RefractionProjects", m_project).child("TomoVNS");
    std::cout << " vns_in_path " << base.child(m_input).text() << " vns_out_path " << base.child(m_output).text()
              << std::endl;
    m_target = base.child(m_output);
    // An input model the write-back cannot take its header from (reported
    // there) leaves the project as it is: the write-back is off, as for a
    // refused name.
    bool inputRefused = false;
    if (m_model->cardovane_write(m_home, m_project, m_input, m_output, &inputRefused)) return true;
    if (!inputRefused) return false;
    std::cout << "TomoJob_Base::save_cardovane: the write-back is off for this run" << std::endl;
    is_cardovane = false;
    return true;
}

void TomoVNSJob_Cardovane::finish()
{
    if (!is_cardovane || !m_merge) return;
    const RootPath folder = m_merge->path_description().parent();
    if (!folder.valid()) return;
    if (!VelmoraFileSystem::instance().dead_path_flag_write(folder))
        VELMORA_REPORT("TomoVNSJob_Cardovane cannot flag " + folder.text() + " as dead");
}

// ============================================================================
// Threads, copies, workers and their traces
// ============================================================================

TomoVNSJob_CPU::TomoVNSJob_CPU()
{
    m_machine.threadStarter = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

TomoVNSJob_CPU::~TomoVNSJob_CPU() = default;

void TomoVNSJob_CPU::threads_size(unsigned hardwareThreads, int32_t maxThreads, int64_t systemMemoryMb,
                                  int64_t modelSizeMb, int32_t& threads, int32_t& modelCount,
                                  int32_t& threadsPerModel)
{
    const int64_t wanted = std::min<int64_t>(maxThreads, hardwareThreads);
    threads = static_cast<int32_t>(std::clamp<int64_t>(wanted, 2, 256));
    copies_size(threads, systemMemoryMb, modelSizeMb, 10, modelCount, threadsPerModel);
}

bool TomoVNSJob_CPU::prepModels()
{
    const JobRecord o = record(declaredOptions());
    TomoVNS& tomo = *m_tomo;
    for (const char* name : {Hdr::Count, Hdr::Weight, Hdr::Change, Hdr::Error}) tomo.threeD_Get(name);

    stats_create(tomo, false);

    const int64_t modelSizeMb = tomo.memory_total() / kBytesPerMiB + 1;
    const int64_t systemMemory = m_machine.physicalMemoryMb ? m_machine.physicalMemoryMb() : physical_memory_mb();
    const unsigned hardware = m_machine.hardwareThreads ? m_machine.hardwareThreads() : hardware_thread_count();
    const int32_t maxThreads = o.count("leMaxThreads");
    int32_t threads = 2, modelCount = 1;
    threads_size(hardware, maxThreads, systemMemory, modelSizeMb, threads, modelCount, m_threadsPerModel);
    history(tomo, format_c("Number of threads per machine: %d", threads));
    const int32_t totalThreads = modelCount * m_threadsPerModel;
    std::cout << "TomoVNSJob_CPU::prepModels() " << " geometrySizeMB " << 1 << " modelSizeMB " << modelSizeMb
              << " totalMem " << systemMemory << " nthreads " << threads << std::endl;
    std::cout << "TomoVNSJob_CPU::prepModels() " << " modelCount " << modelCount << " numThreadsPerModel "
              << m_threadsPerModel << " totalThreads " << totalThreads << std::endl;
    std::cout << "  m_tomo->shotTable()->row_count() " << tomo.table_shot()->row_count() << std::endl;
    std::cout << "  m_tomo->stationTable()->row_count() " << tomo.table_station()->row_count() << std::endl;

    const TomoInversion_Offsets offsets = TomoInversion_Offsets::read(o);
    const double maxOff = offsets.maxOff;
    const double binWidth = m_merge->dataStore() && m_merge->dataStore()->value_get("Units", "Feet") == "Feet" ? 100.0 : 25.0;
    tomo.errorOffset_setup(maxOff + 1.0, binWidth);
    offsets.history(tomo);

    m_models.clear();
    for (int32_t m = 0; m < modelCount; ++m) {
        auto copy = tomo.clone(true, false);
        copy->errorOffset_setup(maxOff + 1.0, binWidth);
        m_models.push_back(copy);
    }

    if (o.flag("chk_save_pick_tomovns")) {
        // The job goes on and ends "Failed", naming the dataset.
        RootPath failed;
        if (!m_merge->trace_column_add(Hdr::Pick_TomoVNS, &failed)) save_failed(failed);
    }

    m_jobModels.clear();
    for (int32_t j = 0; j < totalThreads; ++j) {
        auto w = std::make_shared<TomoVNSJob_CPU_Model>();
        worker_setup(*w, j);
        w->m_gaussSeidel = m_gaussSeidel;
        w->m_useExperiment = m_useExperiment;
        w->m_excludeOffset = offsets.exclude;
        w->m_excludeMinOffset = offsets.excludeMin;
        w->m_excludeMaxOffset = offsets.excludeMax;
        w->m_minOffset = offsets.minOff;
        w->m_maxOffset = maxOff;
        const int32_t modelIndex = copy_of(j, m_models.size());
        if (modelIndex < 0) continue;
        w->m_model = m_models[static_cast<size_t>(modelIndex)];
        w->m_print = m_jobModels.empty();
        m_jobModels.push_back(w);
    }

    m_pickName = picks_history(o, tomo, true);

    const std::vector<std::shared_ptr<DiskTable_Base>>& tables = m_pickTables;

    // The scratch folders in worker order; a worker's rows are copied when
    // its first pass opens its block (traces_fill).
    const auto workers = static_cast<int32_t>(m_jobModels.size());
    for (int32_t k = 0; k < workers; ++k) {
        TomoVNSJob_CPU_Model& w = *m_jobModels[static_cast<size_t>(k)];
        w.m_traces =
            DelayTimeJob_BigData::workerTraces_create(k, kTracesColumnsFloat, "TomoVNSJob_CPU", w.m_traceFolder);
        if (!w.m_traces) return false;
        w.m_pickName = m_pickName;
        w.m_tracesSource = tables;
        w.m_tracesShares = workers;
    }
    // The last worker to take its rows releases the pick tables.
    m_pickTables.clear();
    return !m_jobModels.empty();
}

namespace {

// A reading handle of its own on a pick table: a table's row window serves
// one reader at a time. The table itself when one window holds it all, or
// when it cannot be opened again.
std::shared_ptr<DiskTable_Base> reader_of(const std::shared_ptr<DiskTable_Base>& table)
{
    const auto* t = dynamic_cast<const DiskTable*>(table.get());
    if (!t || !t->m_valid || t->m_totalRows <= DiskTable::kWindowRows) return table;
    auto own = std::make_shared<DiskTable>(t->m_folder, false);
    if (!own->m_valid || own->m_totalRows != t->m_totalRows || own->m_bytesPerRow != t->m_bytesPerRow) return table;
    return own;
}

}  // namespace

void TomoVNSJob_CPU_Model::traces_fill()
{
    if (m_tracesSource.empty() || !m_traces) return;
    std::vector<std::shared_ptr<DiskTable_Base>> own;
    for (const auto& t : m_tracesSource) own.push_back(reader_of(t));
    DelayTimeJob_BigData::pickShare_append(own, m_tracesShares, ModelID, *m_traces, kFillBlockRows);
    m_traces->header_save();
    m_tracesSource.clear();
}

// ============================================================================
// One worker's pass
// ============================================================================

namespace {

// One staged pick as the worker's trace table holds it.
struct StagedPick {
    int64_t traceRow = -1;
    int64_t datasetTraceRow = -1;
    double pick = 0.0;
    int32_t shot = 0;
    int32_t station = 0;
    int32_t connectionID = -1;
};

}  // namespace

// The picks of one worker in a pass and their traced profiles on the way to
// the worker's copy. Any thread takes the next pick from the worker's trace
// table (under readMutex), at most kWindow ahead of the last one added; a
// traced pick waits in its slot until every earlier one is added (under
// addMutex). Workers that share a copy add into it one after the other, in
// worker order: a block adds its first pick once the block before it on the
// copy has added its last, so the copy's sums are the same on every run.
struct TomoVNSJob_Block {
    static constexpr int64_t kWindow = 32;
    struct Slot {
        StagedPick row;
        // Null when the pick adds nothing.
        std::shared_ptr<VNS_Profile_Base> profile;
        // The block of the thread that traced it, which gets the profile back.
        TomoVNSJob_Block* tracer = nullptr;
        double offset = 0.0;
        std::atomic<bool> ready{false};
    };

    TomoVNSJob_Block(TomoVNSJob_CPU_Model* w, TomoVNSJob_Pass* p) : worker(w), pass(p) {}

    TomoVNSJob_CPU_Model* worker;
    TomoVNSJob_Pass* pass;
    // Opened once, by whichever thread first needs the block.
    std::once_flag opening;
    std::atomic<bool> open{false};
    std::mutex readMutex;
    std::unique_ptr<Iterator_DiskTable> rows;
    int64_t traceRowCount = 0;
    // Picks taken (a copy for other threads choosing a block to help) and,
    // once the table is read to its end, their count.
    int64_t taken = 0;
    std::atomic<int64_t> takenSeen{0};
    std::atomic<int64_t> count{std::numeric_limits<int64_t>::max()};
    std::atomic<int64_t> added{0};
    std::mutex addMutex;
    std::condition_variable allAdded;
    std::atomic<bool> finished{false};
    // The blocks before and after this one on the worker's copy; null for
    // none.
    TomoVNSJob_Block* before = nullptr;
    TomoVNSJob_Block* after = nullptr;
    Slot slots[kWindow];

    // The Gauss-Seidel totals, taken when the block is read.
    std::shared_ptr<Array_Float_1D> shotTotal, stationTotal;
    // Owned by the thread holding addMutex.
    std::shared_ptr<StreamBatchPickData> picksOut;
    Residual_Batch shotBatch, stationBatch;
    // Full batches in the order they filled; stats_add adds them.
    std::vector<Residual_Batch> shotBatches, stationBatches;

    // The profiles of the thread running this block's worker, kept apart so
    // that a thread keeps tracing into the few it has in its caches.
    std::shared_ptr<VNS_Profile_Base> profile_take(TomoVNS& model)
    {
        {
            std::lock_guard<std::mutex> lock(spareMutex);
            if (!spare.empty()) {
                auto p = std::move(spare.back());
                spare.pop_back();
                return p;
            }
        }
        return model.profile_create(2, 1.0);
    }
    void profile_give(std::shared_ptr<VNS_Profile_Base> p)
    {
        if (!p) return;
        std::lock_guard<std::mutex> lock(spareMutex);
        spare.push_back(std::move(p));
    }
    std::mutex spareMutex;
    std::vector<std::shared_ptr<VNS_Profile_Base>> spare;
};

// The workers of one pass. With a source slowness, every copy of the pass
// takes it and clears its sums before its first use, on the first thread
// that needs the copy: the copies get ready side by side.
struct TomoVNSJob_Pass {
    std::vector<TomoVNSJob_Block*> blocks;
    std::shared_ptr<Partial3D_Float> slowness;
    bool slopeSums = false;
    // One entry per copy, made before the threads start.
    std::map<const TomoVNS*, std::once_flag> copies;

    void copy_ready(TomoVNS& copy)
    {
        const auto c = copies.find(&copy);
        if (!slowness || c == copies.end()) return;
        std::call_once(c->second, [this, &copy] {
            copy.threeD_Get(Hdr::Slowness)->copy_from(slowness);
            copy.sums_reset(slopeSums, false);
        });
    }
};

namespace {

constexpr int64_t kNoPick = -1;
constexpr int64_t kWindowFull = -2;

void block_open(TomoVNSJob_Block& b)
{
    std::call_once(b.opening, [&b] {
        TomoVNSJob_CPU_Model& w = *b.worker;
        if (b.pass && w.m_model) b.pass->copy_ready(*w.m_model);
        w.traces_fill();
        if (w.m_traces) {
            b.rows = std::make_unique<Iterator_DiskTable>(w.m_traces, Hdr::Pick);
            b.traceRowCount = b.rows->TraceRowCount;
        }
        if (w.m_tables) {
            std::lock_guard<std::recursive_mutex> lock(w.m_tables->m_mutex);
            b.shotTotal = w.m_tables->m_shotTotalResidualArray;
            b.stationTotal = w.m_tables->m_stationTotalResidualArray;
        }
        b.picksOut = StreamBatchPickData::create(Hdr::Pick_TomoVNS);
        b.open.store(true, std::memory_order_release);
    });
}

void block_drain(TomoVNSJob_Block& b);

// The next pick of the block, read into its slot; kNoPick when the table is
// read to its end (or the block is not open), kWindowFull when it would run
// too far ahead of the picks added.
int64_t pick_take(TomoVNSJob_Block& b)
{
    if (!b.open.load(std::memory_order_acquire)) return kNoPick;
    std::unique_lock<std::mutex> lock(b.readMutex);
    if (b.count.load(std::memory_order_relaxed) != std::numeric_limits<int64_t>::max()) return kNoPick;
    const int64_t i = b.taken;
    if (i >= b.added.load(std::memory_order_acquire) + TomoVNSJob_Block::kWindow) return kWindowFull;
    if (!b.rows || !b.rows->next()) {
        b.count.store(i, std::memory_order_release);
        lock.unlock();
        // The picks may all be added already: the drain ends the block.
        block_drain(b);
        return kNoPick;
    }
    const Iterator_DiskTable& r = *b.rows;
    StagedPick& p = b.slots[i % TomoVNSJob_Block::kWindow].row;
    p.traceRow = r.TraceRow;
    p.datasetTraceRow = r.DatasetTraceRow;
    p.pick = r.Pick;
    p.shot = r.ShotRow;
    p.station = r.StationRow;
    p.connectionID = r.ConnectionID;
    b.taken = i + 1;
    b.takenSeen.store(i + 1, std::memory_order_relaxed);
    return i;
}

// Builds, fires and ends the profile of a pick of `owner`'s block through
// `model` (any copy of the pass); false when the pick adds nothing.
bool pick_trace(const TomoVNSJob_CPU_Model& owner, TomoVNS& model, const std::shared_ptr<VNS_Profile_Base>& held,
                const StagedPick& p, double& offset)
{
    VNS_Profile_Base& profile = *held;
    TomoInversion_Ends at;
    if (!owner.ends(p.shot, p.station, at)) return false;
    offset = std::hypot(at.re - at.se, at.rn - at.sn);
    const double dMin = 1.5 * (model.grid() ? model.grid()->nodeSpacingH() : 1.0);
    if (offset < dMin) return false;
    if (owner.m_excludeOffset && offset >= owner.m_excludeMinOffset && offset <= owner.m_excludeMaxOffset)
        return false;
    if (!model.profile_build(held, at.se, at.sn, at.re, at.rn, false, owner.m_hti, false, false) || !profile.Valid) return false;
    if (owner.m_hti) profile.apply_HTI();
    profile.fireShot(static_cast<float>(at.sz - at.sd));
    if (profile.FireState == 3) return false;
    profile.setReceiver(static_cast<float>(at.rz - at.rd));
    return true;
}

// Adds traced pick i of the block into the worker's copy and batches; the
// caller holds the block's addMutex and adds the picks in order.
void pick_add(TomoVNSJob_Block& b, int64_t i, TomoVNSJob_Block::Slot& s)
{
    TomoVNSJob_CPU_Model& w = *b.worker;
    const StagedPick& row = s.row;
    if (w.m_print && i % 5000 == 0)
        std::cout << "TomoVNSJob_CPU_Model::run_VNS() " << " ModelID " << w.ModelID << " iter->TraceRow "
                  << row.traceRow << " iter->TraceRowCount " << b.traceRowCount << std::endl;
    if (!s.profile) return;
    TomoVNS& model = *w.m_model;
    const auto& profile = s.profile;
    const int32_t shot = row.shot;
    const int32_t station = row.station;
    const auto total = [](const std::shared_ptr<Array_Float_1D>& a, int32_t r) {
        return a && r >= 0 && static_cast<uint64_t>(r) < a->length ? static_cast<double>(a->get(r)) : 0.0;
    };

    double pick = row.pick;
    if (w.m_gaussSeidel) pick -= total(b.stationTotal, station) + total(b.shotTotal, shot);
    const float weight =
        w.m_nearUpdate
            ? model.profile_VNS_AddNearSurface(profile, pick, w.m_residualClip, w.m_nearSpray, w.m_nearOffset)
            : model.profile_VNS_AddRay(profile, pick, w.m_residualClip, w.m_weightOffset, w.m_weightDepth,
                                       w.m_weightDepthSq);
    const double predicted = profile->ReceiverTime;
    if (w.m_savePicks && w.m_merge && row.datasetTraceRow >= 0 && row.connectionID != 0) {
        b.picksOut->add(row.connectionID, row.datasetTraceRow, static_cast<float>(predicted));
        if (b.picksOut->count() > TomoVNSJob_CPU_Model::kPickBatch) {
            w.picks_hand(b.picksOut);
            b.picksOut->clear();
        }
    }
    const double r = predicted - pick;
    if (weight > 0.001f) {
        model.histogram_add(r);
        model.errorOffset_add(s.offset, r);
        ++w.m_traced;
    }
    if (w.m_useExperiment && !w.m_nearUpdate) model.profile_VNS_AddSlope(profile, pick);
    model.residual_add(r, weight);
    b.shotBatch.add(shot, weight, r, TomoInversion_Worker::term(w.m_stationStats->m_sumRow, station));
    b.stationBatch.add(station, weight, r, TomoInversion_Worker::term(w.m_shotStats->m_sumRow, shot));
    if (b.shotBatch.size() > TomoVNSJob_CPU_Model::kStatsBatch) {
        b.shotBatches.push_back(std::move(b.shotBatch));
        b.shotBatch = Residual_Batch();
    }
    if (b.stationBatch.size() > TomoVNSJob_CPU_Model::kStatsBatch) {
        b.stationBatches.push_back(std::move(b.stationBatch));
        b.stationBatch = Residual_Batch();
    }
}

// Adds the block's traced picks that follow the last one added, once the
// block before it on the copy is finished; after its last pick, the predicted
// picks left and the last batches. True when this call finished the block.
bool block_add(TomoVNSJob_Block& b)
{
    std::lock_guard<std::mutex> lock(b.addMutex);
    if (b.finished.load(std::memory_order_relaxed)) return false;
    if (b.before && !b.before->finished.load(std::memory_order_acquire)) return false;
    int64_t a = b.added.load(std::memory_order_relaxed);
    for (;;) {
        TomoVNSJob_Block::Slot& s = b.slots[a % TomoVNSJob_Block::kWindow];
        if (a >= b.count.load(std::memory_order_acquire) || !s.ready.load(std::memory_order_acquire)) break;
        pick_add(b, a, s);
        if (s.tracer) s.tracer->profile_give(std::move(s.profile));
        s.profile.reset();
        s.ready.store(false, std::memory_order_relaxed);
        b.added.store(++a, std::memory_order_release);
    }
    if (a < b.count.load(std::memory_order_acquire)) return false;
    TomoVNSJob_CPU_Model& w = *b.worker;
    if (w.m_savePicks && w.m_merge && b.picksOut->count() > 0) w.picks_hand(b.picksOut);
    b.shotBatches.push_back(std::move(b.shotBatch));
    b.stationBatches.push_back(std::move(b.stationBatch));
    b.finished.store(true, std::memory_order_release);
    b.allAdded.notify_all();
    return true;
}

// Adds what the block can; a block it finished lets the next one on the copy
// go on.
void block_drain(TomoVNSJob_Block& b)
{
    if (block_add(b) && b.after) block_drain(*b.after);
}

}  // namespace

void TomoVNSJob_CPU_Model::pass_join(TomoVNSJob_Pass& pass)
{
    m_block = std::make_shared<TomoVNSJob_Block>(this, &pass);
    m_pass = &pass;
    m_traced = 0;
    for (auto b = pass.blocks.rbegin(); b != pass.blocks.rend(); ++b)
        if (m_model && (*b)->worker->m_model == m_model) {
            m_block->before = *b;
            (*b)->after = m_block.get();
            break;
        }
    pass.blocks.push_back(m_block.get());
    if (!m_model) return;
    if (m_model->histogram()) m_model->histogram()->fill(0);
    m_model->errorOffset_clear();
}

void TomoVNSJob_CPU_Model::stats_add()
{
    if (m_block && m_shotStats && m_stationStats) {
        for (auto& batch : m_block->shotBatches) m_shotStats->add_residuals(batch);
        for (auto& batch : m_block->stationBatches) m_stationStats->add_residuals(batch);
    }
    m_block.reset();
    m_pass = nullptr;
}

void TomoVNSJob_CPU_Model::run_VNS()
{
    m_done = false;
    if (!m_model || !m_traces || !m_tables || !m_shotStats || !m_stationStats) return;
    TomoVNSJob_Pass alone;
    const bool own = m_pass == nullptr;
    if (own) pass_join(alone);
    TomoVNSJob_Pass& pass = *m_pass;
    TomoVNSJob_Block& mine = *m_block;
    TomoVNS& model = *m_model;
    block_open(mine);

    // The own block first, then the block with most picks left, then a block
    // no worker has read yet; done when no read block has a pick left.
    std::shared_ptr<VNS_Profile_Base> profile = mine.profile_take(model);
    for (;;) {
        TomoVNSJob_Block* from = &mine;
        int64_t i = pick_take(mine);
        bool waiting = i == kWindowFull;
        if (i < 0) {
            from = nullptr;
            int64_t most = 0;
            for (TomoVNSJob_Block* b : pass.blocks) {
                if (b == &mine || !b->open.load(std::memory_order_acquire)) continue;
                if (b->count.load(std::memory_order_relaxed) != std::numeric_limits<int64_t>::max()) continue;
                const int64_t next = b->takenSeen.load(std::memory_order_relaxed);
                const int64_t left = std::max<int64_t>(1, b->traceRowCount - next);
                if (next >= b->added.load(std::memory_order_relaxed) + TomoVNSJob_Block::kWindow) {
                    waiting = true;
                    continue;
                }
                if (left > most) {
                    most = left;
                    from = b;
                }
            }
            // Also while waiting: the blocks waited on may wait for a block
            // before them on their copy that nobody has opened.
            if (!from)
                for (TomoVNSJob_Block* b : pass.blocks)
                    if (!b->open.load(std::memory_order_acquire) && b->worker->m_model && b->worker->m_tables) {
                        block_open(*b);
                        from = b;
                        break;
                    }
            if (from) i = pick_take(*from);
        }
        if (i < 0) {
            // Picks of other threads still on their way: look again.
            if (!waiting && !from) break;
            std::this_thread::yield();
            continue;
        }
        TomoVNSJob_Block::Slot& slot = from->slots[i % TomoVNSJob_Block::kWindow];
        if (pick_trace(*from->worker, model, profile, slot.row, slot.offset)) {
            slot.profile = std::move(profile);
            slot.tracer = &mine;
        }
        slot.ready.store(true, std::memory_order_release);
        block_drain(*from);
        // Mostly the profile just added, back from the drain.
        if (!profile) profile = mine.profile_take(model);
    }
    mine.profile_give(std::move(profile));
    {
        std::unique_lock<std::mutex> lock(mine.addMutex);
        mine.allAdded.wait(lock, [&mine] { return mine.finished.load(); });
    }
    if (own) stats_add();
    m_done = true;
}

// ============================================================================
// HTI anisotropy and the joint inversion
// ============================================================================

void TomoVNSJob_CPU::hti_compute()
{
    TomoVNS& tomo = *m_tomo;
    const auto azimuth = tomo.threeD_Get(Hdr::Anisotropy_Azimuth);
    const auto percent = tomo.threeD_Get(Hdr::Anisotropy_Percent);
    azimuth->fill(0.0f);
    percent->fill(0.0f);
    for (auto& m : m_models) {
        m->threeD_Get(Hdr::Anisotropy_Percent)->copy_from(percent);
        m->threeD_Get(Hdr::Anisotropy_Azimuth)->copy_from(azimuth);
    }
    // The workers' own anisotropy pass adds nothing yet: its threads only
    // mark the workers.
    {
        std::vector<std::thread> threads;
        for (auto& w : m_jobModels) {
            TomoVNSJob_CPU_Model* worker = w.get();
            const auto body = [worker] { worker->m_hti = true; };
            try {
                threads.push_back(startThread(m_machine, body));
            } catch (const std::system_error&) {
                body();
            }
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
    std::cout << "TomoVNSJob_CPU::hti_compute threads done " << std::endl;

    for (auto& m : m_models) tomo.anisotropy_merge(*m);
    tomo.anisotropy_update();

    const unsigned hardware = m_machine.hardwareThreads ? m_machine.hardwareThreads() : hardware_thread_count();
    const int32_t threadCount = std::max(1, static_cast<int32_t>(hardware));
    const int32_t nz = percent->length3();
    const int32_t numz = nz % threadCount != 0 ? nz / threadCount + 1 : nz / threadCount;
    std::cout << "TomoVNSJob_CPU::hti_compute  " << " num_threads " << threadCount << " numz_per_thread " << numz
              << " partial_mag->size3() " << nz << std::endl;
    std::vector<std::unique_ptr<Anisotropy_Interpolator_Thread>> interpolators;
    for (int32_t t = 0; t < threadCount; ++t) {
        interpolators.push_back(
            std::make_unique<Anisotropy_Interpolator_Thread>(&tomo, t * numz, numz, azimuth, percent));
        interpolators.back()->prepare();
    }
    {
        std::vector<std::thread> threads;
        std::vector<Anisotropy_Interpolator_Thread*> here;
        for (auto& p : interpolators) {
            Anisotropy_Interpolator_Thread* it = p.get();
            if (it->level_begin() >= it->level_end()) continue;
            try {
                threads.push_back(startThread(m_machine, [it] { it->run(); }));
            } catch (const std::system_error&) {
                here.push_back(it);
            }
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
        for (auto* it : here) it->run();
    }
    std::cout << "TomoVNSJob_CPU::hti_compute inerpolator threads done " << std::endl;
    for (auto& m : m_models) {
        m->threeD_Get(Hdr::Anisotropy_Percent)->copy_from(percent);
        m->threeD_Get(Hdr::Anisotropy_Azimuth)->copy_from(azimuth);
    }
}

void TomoVNSJob_CPU::joint_inversion(ResidualStatics_Segy& residual)
{
    for (int32_t r = 0; r < 4; ++r) {
        std::cout << "TomoVNSJob_CPU::joint_inversion() ============================================== loop " << r
                  << std::endl;
        ++m_jointCycles;
        residual.TotalIterations = 20;
        if (!residual.is_set_up()) continue;
        std::cout << "TomoVNSJob_CPU::run() residual->compute_vns_statics_depth..." << std::endl;
        residual.compute_vns_statics_depth(m_tomo, 500.0);
        std::cout << "TomoVNSJob_CPU::run() residual->generate_stacks..." << std::endl;
        setCurrent("Generate pilot stacks");
        residual.generate_stacks(true, true);
        std::cout << "TomoVNSJob_CPU::run() residual->prepare_pilot_picks..." << std::endl;
        setCurrent("Generate pilot picks");
        residual.prepare_pilot_picks(true);
        std::cout << "TomoVNSJob_CPU::run() decomposition" << std::endl;
        setCurrent("Pilot statics");
        for (int32_t j = 0; j < 20; ++j) {
            residual.error_corner(j, 20);
            if (j % 5 == 0) residual.update_pilot_xterm(j);
            residual.update_pilot_geometry(j);
        }
        const auto pilot = static_cast<size_t>(ResidualStatics_Segy::rs1d_pilot_static);
        if (residual.ShotArrays.size() > pilot && residual.StationArrays.size() > pilot) {
            residual.ShotArrays[pilot]->minmax_stale = true;
            residual.StationArrays[pilot]->minmax_stale = true;
            printRange(" SHOT ", residual.ShotArrays[pilot]);
            printRange(" STATION ", residual.StationArrays[pilot]);
        }
        setCurrent("Residual update");
        residual.vns_update(m_tomo, -1.0, 200.0, 100.0);
    }
}

// ============================================================================
// The run
// ============================================================================

void TomoVNSJob_CPU::finish_averages(const std::shared_ptr<Table>& table, bool gaussSeidel)
{
    if (!table) return;
    Table& t = *table;
    const int32_t cCount = column_of(t, Hdr::VNS_Count);
    const int32_t cError = column_of(t, Hdr::VNS_Error);
    const int32_t cResidual = column_of(t, Hdr::VNS_Residual);
    const int32_t cTotal = gaussSeidel ? column_of(t, Hdr::VNS_TotalResidual) : -1;
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const double residual = means_set(t, u, cCount, cError, cResidual);
        if (cTotal >= 0) t.putDouble(u, cTotal, t.getDouble(u, cTotal) - residual);
    }
}

TomoVNSJob_Plan TomoVNSJob_CPU::plan(int32_t i, bool nearApply, bool joint) const
{
    const int32_t N = m_iterations;
    TomoVNSJob_Plan p;
    p.nearSurface = nearApply && i >= 2 && i % 2 == 0 && i + 1 != N;
    p.hti = m_computeAnis && i + 1 == N;
    p.changeLimit = (m_blending || i < 5) ? 66.0 : 60.0;
    p.slope = !p.nearSurface && m_useExperiment && i > 2 && i < N - 2 && !m_justComputeError;
    p.smoothH = i < 5 || m_smoothH || m_computeAnis;
    const bool earlyH = i < 5 && !m_computeAnis;
    p.smoothTop = earlyH ? 2 : m_smoothRadTop;
    p.smoothBottom = earlyH ? 2 : m_smoothRadBottom;
    const bool earlyV = i < std::min(N / 3, 5);
    p.smoothVRadius = earlyV ? 1 : m_smoothV ? m_smoothVRad : 1;
    p.smoothVStrength = earlyV ? 0.2f : m_smoothV ? m_smoothVStrength : 0.05f;
    const bool late = i >= (N / 3 < 6 ? 5 : N / 3);
    p.increaseRatio = m_increaseFactor;
    p.increaseLayer = 1;
    if (m_forceIncrease) {
        if (late)
            p.increaseLayer = m_increaseLayer;
        else
            p.increaseRatio = std::max(p.increaseRatio, 1.005f);
    } else if (late) {
        p.increase = false;
    } else {
        p.increaseRatio = std::max(p.increaseRatio, 1.005f);
    }
    p.joint = joint && i >= N - 4;
    p.damping = std::min(1.0, 0.3 + 0.07 * i);
    return p;
}

bool TomoVNSJob_CPU::workers_run()
{
    TomoVNSJob_Pass pass;
    pass.slowness = m_tomo->threeD_Get(Hdr::Slowness);
    pass.slopeSums = m_useExperiment;
    for (auto& m : m_models) pass.copies[m.get()];
    for (auto& w : m_jobModels) {
        w->m_hti = m_anisCount > 0;
        // Cleared here too: a thread that never ran its body must not pass
        // for done with the previous pass's flag.
        w->m_done = false;
        w->pass_join(pass);
    }
    // Every worker leaves the pass, its statistics added in worker order.
    struct LeavePass {
        std::vector<std::shared_ptr<TomoVNSJob_CPU_Model>>& workers;
        ~LeavePass()
        {
            for (auto& w : workers) w->stats_add();
        }
    } leave{m_jobModels};
    workers_pass(
        m_jobModels.size(), [this](std::function<void()> body) { return startThread(m_machine, std::move(body)); },
        [this](size_t k) { m_jobModels[k]->run_VNS(); }, false);
    // Predicted picks that did not land fail the job (said once).
    for (auto& w : m_jobModels)
        if (w->m_picksFailed) save_failed(w->m_picksFailure);
    for (auto& w : m_jobModels)
        if (!w->m_done) return false;
    // A copy no worker opened still adds cleared sums.
    for (auto& m : m_models) pass.copy_ready(*m);
    return true;
}

bool TomoVNSJob_CPU::save_iteration(int32_t i)
{
    TomoVNS& tomo = *m_tomo;
    // An array the update tools could not write during the iteration.
    if (tomo.saveFailed()) {
        save_failed(tomo.saveFailure());
        return false;
    }
    tomo.threeD_selection_clear();
    if (m_gaussSeidel && m_loopEnds.count(i) > 0) {
        ++m_loopNumber;
        const std::string folderName = m_newName + "_LOOP_" + std::to_string(m_loopNumber);
        const RootPath folder = m_merge->path("VNS").child(folderName);
        m_newPath = folder;
        if (!save_check(VelmoraFileSystem::instance().dir_create(folder), m_newPath)) return false;
        tomo.dataStore()->value_set("Name", folderName);
        if (!save_check(tomo.save_as(m_newPath, true, false), tomo.saveFailure())) return false;
    } else {
        if (!save_check(tomo.save_as(m_newPath, false, false), tomo.saveFailure())) return false;
    }
    for (const char* column : {Hdr::VNS_Weight, Hdr::VNS_Count, "ErrSumSC", Hdr::VNS_TotalResidual})
        if (tomo.geom_hasColumn(column) && !save_check(tomo.geom_saveColumn(column), tomo.saveFailure())) return false;
    return true;
}

void TomoVNSJob_CPU::run()
{
    // The options as the class declares them; the whole record takes back the
    // iterations run and hands the joint inversion its residual options.
    const JobRecord o = record(declaredOptions());
    info_set(JobInfo::JobName, "VNS tomography");
    setCurrent("Prep picks");
    if (!prep(o, *this)) {
        prep_failed(*this);
        return;
    }
    TomoVNS& tomo = *m_tomo;
    const auto tomoPtr = m_tomo;

    // The residual-statics set-up runs beside the first iterations; it is
    // joined at the first iteration that needs it, or when the run ends.
    const bool joint = o.flag("joint_inversion");
    std::thread setupThread;
    JoinOnExit joinSetup{&setupThread};
    if (joint) {
        m_residual = std::make_shared<ResidualStatics_Segy>();
        const auto residualOptions = o.child_whole("residual_options");
        m_residual->joint_inversion_prep(residualOptions ? residualOptions->clone() : std::make_shared<DataStore>());
        ResidualStatics_Segy* residual = m_residual.get();
        const auto body = [residual] { residual->setup(); };
        try {
            setupThread = startThread(m_machine, body);
        } catch (const std::system_error&) {
            VELMORA_REPORT("TomoVNSJob_CPU: the residual-statics set-up thread cannot start; it runs here");
            body();
        }
    }

    if (tomo.table_shot()->row_count() == 0) {
        std::cout << "TomoJob_Base::run No shots " << std::endl;
        result_failed("TomoJob_Base::run No shots ");
        return;
    }
    if (tomo.table_station()->row_count() == 0) {
        std::cout << "TomoJob_Base::run No stations " << std::endl;
        result_failed("TomoJob_Base::run No stations ");
        return;
    }
    if (!prepModels()) {
        result_failed("TomoVNSJob_CPU::prepModels no worker could be prepared");
        return;
    }
    std::cout << "TomoJob_Base::run  m_useExperiment " << m_useExperiment << std::endl;
    if (m_savePicks) {
        // The inversion goes on; the job ends "Failed", naming the dataset.
        RootPath failed;
        if (!m_merge->trace_column_add(Hdr::Pick_TomoVNS, &failed) ||
            !m_merge->trace_column_fill(Hdr::Pick_TomoVNS, -9999, &failed))
            save_failed(failed);
    }

    const bool taper = o.flag("chk_taper_mitigation") && m_merge->polygon_valid();
    const int32_t taperTop = o.count("combo_taper_top");
    const int32_t taperBottom = o.count("combo_taper_bottom");
    if (taper) history(tomo, format_c("Taper zone applied, layers %d through %d", taperTop + 1, taperBottom + 1));
    const bool shallowModel = o.flag("chkShallowModel");
    if (shallowModel) history(tomo, "Shallow model mitigation applied");
    const bool weightDepth = o.flag("radWeightDepth");
    const bool weightDepthSq = o.flag("radWeightDepthSq");
    history(tomo, weightDepthSq ? "Depth-index weighting - squared"
                  : weightDepth ? "Depth-index weighting - linear"
                                : "Offset weighting (no depth)");
    const bool edgeStabilization = o.flag("chkEdgeStabilization");
    if (edgeStabilization) history(tomo, "Edge stabilization selected");
    if (m_computeAnis)
        history(tomo, format_c("HTI anisotropy, max = %f, smooth %d, %d", m_maxAnis, m_anisSmoothH, m_anisSmoothV));

    TomoVNSJob_Cardovane cardovane(o, m_merge, m_tomo);

    const bool nearApply = o.flag("chk_near_apply");
    const int32_t nearSpray = o.count("le_near_spray");
    const double nearOffset = o.count("le_near_off");
    const double nearScalar = o.count("le_near_scalar");
    if (nearApply) history(tomo, format_c("Near surface stacks, rad=%d off=%f", nearSpray, nearOffset));

    const int32_t N = m_iterations;
    const auto slownessOf = [&tomo] { return tomo.threeD_Get(Hdr::Slowness); };
    for (m_iteration = 0; m_iteration < N; ++m_iteration) {
        const int32_t i = m_iteration;
        std::cout << "\n\n" << std::endl;
        m_stationStats->reset();
        m_shotStats->reset();
        const TomoVNSJob_Plan p = plan(i, nearApply, joint);
        const bool near = p.nearSurface;
        for (auto& w : m_jobModels) {
            w->m_savePicks = m_savePicks;
            w->m_nearUpdate = near;
            w->m_nearSpray = nearSpray;
            w->m_nearOffset = nearOffset;
            w->m_nearScalar = nearScalar;
        }
        std::cout << " m_iteration " << i << " update_near_surface " << near << std::endl;
        tomo.water_set();
        if (p.hti) {
            setCurrent("Computing anisotropy");
            hti_compute();
            ++m_anisCount;
        }
        setCurrent(format_c("Iteration %d of %d", i + 1, N));
        setPercent(static_cast<double>(i) * 100.0 / N);
        for (auto& w : m_jobModels) {
            w->m_weightDepth = weightDepth;
            w->m_weightDepthSq = weightDepthSq;
        }
        Stopwatch clock;
        if (!workers_run()) {
            result_failed(format_c("TomoVNSJob_CPU::run() a worker did not finish iteration %d; it is not saved",
                                   i + 1));
            return;
        }

        if (tomo.histogram()) tomo.histogram()->fill(0);
        tomo.errorOffset_clear();
        for (auto& m : m_models) {
            tomo.histogram_append(m->histogram());
            tomo.errorOffset_append(*m);
        }
        tomo.histogram_total(true, "TomoVNSJob_CPU::run()");
        tomo.sums_reset(m_useExperiment, false);
        for (auto& m : m_models) tomo.sums_addModel(m, m_useExperiment, false);
        tomo.decimated_array(tomo.m_slopeDecimation, "VNS_SlopeFold");

        const double err = tomo.m_sumAbsResidual / tomo.m_residualCount;
        pass_record(tomo, i, err, tomo.m_sumWeightedResidual / tomo.m_sumWeight, clock);
        elapsed_print_sec(clock, "TomoVNSJob_CPU::run() workers");

        const bool gs = m_gaussSeidel && m_loopEnds.count(i) > 0;
        finish_averages(tomo.table_shot(), gs);
        finish_averages(tomo.table_station(), gs);
        if (gs) {
            std::lock_guard<std::recursive_mutex> lock(m_tables->m_mutex);
            m_tables->total_residual_take();
        }

        for (const auto& t : {tomo.table_shot(), tomo.table_station()})
            if (!t->column_exists(Hdr::VNS_ResidualGS)) t->column_add(Hdr::VNS_ResidualGS, ColumnType::Double);
        tomo.grid_CreateFromTables(Hdr::VNS_Error, 0.0f, 500.0f, 0);
        tomo.grid_CreateFromTables(Hdr::VNS_Residual, -500.0f, 500.0f, 0);
        tomo.grid_CreateFromTables(Hdr::VNS_ResidualGS, -500.0f, 500.0f, 0);

        tomo.threeD_copy(Hdr::Velocity, kVelInit);
        Tools_VNS::update_applyChange(tomoPtr, p.changeLimit, !m_justComputeError);

        // Computing the error only leaves the slowness as it is.
        if (!m_justComputeError) {
            if (p.slope) Tools_VNS::update_slope(tomoPtr);
            if (m_interpolate) {
                const bool edge = edgeStabilization && i < std::min(N / 2, 6);
                Tools_VNS::update_InterpolateUsingGrid(tomoPtr, Hdr::Slowness, Hdr::InterpolationLevel, edge);
                Tools_VNS::check_counts(tomoPtr, "A");
            }
            tomo.water_set();
            if (p.smoothH)
                Tools_VNS::update_SmoothH_Weighted(tomoPtr, p.smoothTop, p.smoothBottom, Hdr::Slowness, Hdr::Count,
                                                   false);
            slownessOf()->clip_min_first(static_cast<float>(1000.0 / m_maxVel), static_cast<float>(1000.0 / m_minVel));

            Stopwatch smoothing;
            // A failed save of the update tools leaves saveFailure set, which
            // save_iteration checks and which ends the iterations.
            static_cast<void>(
                Tools_VNS::update_SmoothV(tomoPtr, Hdr::Slowness, p.smoothVRadius, 1, p.smoothVStrength));
            elapsed_print_millisec(smoothing, "Tools_VNS::update_SmoothV ");

            if (p.increase) {
                std::cout << "TomoVNSJob_CPU::run() m_forceIncrease" << " increaseRatio " << p.increaseRatio
                          << " increaseInitialLayer " << p.increaseLayer << std::endl;
                Tools_VNS::update_forceIncrease(tomoPtr, p.increaseRatio, p.increaseLayer);
            }

            if (m_blendSlowness && m_blendWeights) {
                std::cout << "TomoVNSJob_CPU::run() blend" << std::endl;
                slownessOf()->blend(m_blendSlowness, m_blendWeights);
            }

            if (m_residual && p.joint) {
                if (setupThread.joinable()) setupThread.join();
                if (!m_residual->is_set_up() && m_jointCycles == 0)
                    VELMORA_REPORT("TomoVNSJob_CPU: the residual-statics set-up did not complete; the joint "
                                   "inversion changes nothing");
                joint_inversion(*m_residual);
            }

            if (taper) {
                const int32_t last = tomo.m_nodeCountZ - 1;
                // Checked with the others by save_iteration.
                static_cast<void>(Tools_VNS::update_PolygonEdit(tomoPtr, false, true, m_merge->polygon(),
                                                                Hdr::Slowness, std::clamp(taperTop, 0, last),
                                                                std::clamp(taperBottom, 0, last)));
            }
            if (!near && shallowModel && i > 3) {
                const double w = std::min(1.5, (N - 1) * 0.5 - i * 0.5);
                if (w > 0.0) {
                    std::cout << "Tools_VNS::run() " << " m_iteration " << i << " percent_bottom " << w << std::endl;
                    Tools_VNS::vertical_warp(tomoPtr, -w, w * 0.5);
                }
            }
            const auto counts = Tools_VNS::count_by_layer(tomoPtr);
            if (i < N / 2 && !near) {
                int64_t deep = 0;
                const auto n = counts ? static_cast<int64_t>(counts->length) : 0;
                for (int64_t k = std::max<int64_t>(0, n - 5); k < n; ++k) deep += counts->get(k);
                std::cout << "AANS_Job_CPU::run() " << " iter " << i << " deep_fold " << deep << std::endl;
                if (deep <= 9) Tools_VNS::vertical_warp(tomoPtr, 0.5, -0.25);
            }
            if (!near) Tools_VNS::update_clampBottom(tomoPtr);
        }

        terms_update(p.damping);

        tomo.water_set();
        tomo.threeD_difference(Hdr::Velocity, kVelInit, Hdr::Change);
        tomo.threeD_Get(kVelInit)->printRanges(kVelInit);
        tomo.threeD_Get(Hdr::Velocity)->printRanges(Hdr::Velocity);
        tomo.threeD_Get(Hdr::Change)->printRanges(Hdr::Change);
        tomo.threeD_drop(kVelInit);

        // A save that fails ends the iterations: the later ones would fail alike.
        if (!save_iteration(i)) return;
        if (!cardovane.save()) {
            save_failed(cardovane.m_target);
            return;
        }
        const std::string profiles = format_c("H_2000_Iter_%d", i);
        if (!Tools_VNS::export_profileCollection(tomoPtr, profiles, 2000.0)) {
            save_failed(tomo.path_of("VerticalProfiles").child(profiles));
            return;
        }

        const int32_t stamp = m_justComputeError ? 10001 : i + 1;
        if (m_justComputeError) m_iteration = 10000;
        if (!save_check(tomo.data_store_update_finished("Single CPU, iteration " + std::to_string(stamp),
                                                        o.text(Hdr::Pick_Name), err),
                        tomo.saveFailure()))
            return;
        ++m_passesDone;
    }
    cardovane.finish();
    if (setupThread.joinable()) setupThread.join();
    result_success();
}

}  // namespace Tarnwick
