/*
 * Inverts picked dispersion curves into layered models, one per supergather, and saves them
 * together as a named analysis. run() reads the options, has smooth_picks() replace the
 * fundamental-mode picks with values from smoothed maps, then starts workers of the same class
 * whose run_subset() each takes a fixed share of the pick lists. The order matters: the workers
 * read the pick lists and the set of bad ids without a lock, so both must be final before they
 * start. Results meet in one shared collection, while counts stay with each worker and are added
 * up at the end.
 */
#include "data/Job/SWI/swi_inversionbatch.h"

#include "data/Job/SWI/swi_jobtools.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/SWI/swi_inversionbatch";
// The smoothing grid is refined until it has at least this many cells.
constexpr int32_t kMinCells = 30000;
}  // namespace

const JobOptions& SWI_InversionBatch::declaredOptions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the records made from it.
    static const JobOptions options{
        JobOption::count("m_combo_layer_count", 2, 1, 10),
        JobOption::count("m_combo_max_mode", 0, 0, 2),
        JobOption::number("m_le_min_freq", 6.0, 0.0, 100.0),
        JobOption::number("m_le_max_freq", 20.0, 0.0, 1000.0),
        // A Poisson's ratio below one half: vp / vs grows without bound as it
        // nears it.
        JobOption::number("m_le_poisson", 0.3, 0.05, 0.49999),
        JobOption::number("m_le_density", 2.0, 0.5, 12.0),
        JobOption::number("m_le_velstep", 6.0, 1.0, 12.0),
        JobOption::number("m_le_edgedist", 1.0, 0.1, 20.0),
        JobOption::number("m_le_edgeweight", 1.0, 0.0, 1000.0),
        JobOption::number("m_le_total_thickness", 100.0, 10.0, 2000.0),
        JobOption::flag("m_chk_allow_thickness_update", true),
        // The analysis the inversion is stored under.
        JobOption::name("analysis_name", "Inversion"),
        // The model inverted.
        JobOption::name(kSwiModelKey, true),
    };
    return options;
}

// Each object starts with its own set of bad ids; run() then gives its workers the set that
// smooth_picks() filled.
SWI_InversionBatch::SWI_InversionBatch() : m_bad_ids(std::make_shared<std::set<int64_t>>()) {}
SWI_InversionBatch::~SWI_InversionBatch() = default;

// Takes four fifths of the hardware threads, at least 2 but not more than there are locations, and
// at least 1. 16 threads give 12, 1 thread gives 2, and 3 locations hold either down to 3 or less.
// A hardware value of 0 or below asks the machine, which may itself answer 0; that also leads to
// 2.
int32_t SWI_InversionBatch::worker_count(int32_t hardware, size_t locations)
{
    const int64_t h = hardware > 0 ? hardware : static_cast<int64_t>(std::thread::hardware_concurrency());
    int64_t w = std::max<int64_t>(2, (4 * std::max<int64_t>(h, 0)) / 5);
    w = std::min<int64_t>(w, std::max<int64_t>(1, static_cast<int64_t>(locations)));
    return static_cast<int32_t>(w);
}

void SWI_InversionBatch::run()
{
    setJobName("SWI inversion");
    // The options as the class declares them; the whole record takes the
    // settings the inversion ran with and is kept with its results.
    const JobRecord o = record(declaredOptions());
    std::string modelName;
    if (!swi_job_open(*this, o, "SWI_InversionBatch::run()", m_merge, m_model, modelName)) return;
    const std::string analysis = o.text("analysis_name");
    // The name becomes a folder below "inversions", so it is checked before the long work and not
    // at the save.
    if (!path_name_valid(analysis)) {
        return result_failed("SWI_InversionBatch::run() refused analysis name \"" + name_printable(analysis) +
                             "\": " + path_name_refusal(analysis) + "; nothing inverted");
    }
    // A plain list that workers can step through by index. It shares its entries with
    // MapShotPicks, so what smooth_picks() changes through the map is what the workers read here.
    m_model->m_picks_list.clear();
    for (const auto& [id, list] : m_model->MapShotPicks)
        if (list) m_model->m_picks_list.push_back(list);

    // Layer counts outside 1 .. 10 and modes outside 0 .. 2 are clamped: no
    // layer at all would divide by zero in the initial model.
    N = o.count("m_combo_layer_count");
    MaxMode = o.count("m_combo_max_mode");
    MinFreq = o.number("m_le_min_freq");
    MaxFreq = o.number("m_le_max_freq");
    Poisson = o.number("m_le_poisson");
    Rho = o.number("m_le_density");
    VelocityStep = o.number("m_le_velstep");
    EdgeRange = o.number("m_le_edgedist");
    EdgeWeight = o.number("m_le_edgeweight");
    m_total_thickness = o.number("m_le_total_thickness");
    m_allow_thickness_update = o.flag("m_chk_allow_thickness_update");
    AnalysisDF = 0.25;
    const char* who = "SWI_InversionBatch::run() ";
    std::cout << who << " N " << N << std::endl;
    std::cout << who << " MinFreq " << MinFreq << std::endl;
    std::cout << who << " MaxFreq " << MaxFreq << std::endl;
    std::cout << who << " Poisson " << Poisson << std::endl;
    std::cout << who << " Rho " << Rho << std::endl;
    std::cout << who << " VelocityStep " << VelocityStep << std::endl;
    std::cout << who << " EdgeRange " << EdgeRange << std::endl;
    std::cout << who << " EdgeWeight " << EdgeWeight << std::endl;
    std::cout << who << " TotalThickness " << m_total_thickness << std::endl;
    std::cout << who << " AllowThicknessUpdate " << m_allow_thickness_update << std::endl;
    std::cout << who << " Conversion " << m_model->m_unit_factor << std::endl;
    std::cout << who << " MaxMode " << MaxMode << std::endl;
    // The notes go into the job's record, which is cloned into the collection's settings before
    // the save; a note made after that point would not be kept with the results.
    record_note_count("MaxMode", MaxMode);
    record_note("Units", m_model->m_units);
    record_note_count("N", N);
    record_note("Poisson", Poisson);
    record_note("Rho", Rho);
    record_note("VelocityStep", VelocityStep);
    record_note("Conversion", m_model->m_unit_factor);
    record_note("MinFreq", MinFreq);
    record_note("MaxFreq", MaxFreq);
    record_note("EdgeRange", EdgeRange);
    record_note("EdgeWeight", EdgeWeight);
    record_note("AnalysisDF", AnalysisDF);
    record_note("TotalThickness", m_total_thickness);
    record_note("AllowThicknessUpdate", m_allow_thickness_update ? "1" : "0");

    // Must finish before any worker starts, since it rewrites the lists they read and fills the
    // set of ids they skip.
    smooth_picks();

    const size_t locations = m_model->m_picks_list.size();
    m_worker_count = worker_count(m_hardware_threads, locations);
    m_collection = std::make_shared<SWI_Inversion_Results_Collection>(N);
    std::vector<std::unique_ptr<SWI_InversionBatch>> workers;
    for (int32_t m = 0; m < m_worker_count; ++m) {
        // A worker gets its settings by copying from here, not from the record, so a new option
        // that run_subset() uses has to be added to this list as well.
        auto w = std::make_unique<SWI_InversionBatch>();
        w->m_finishOnDestroy = false;
        w->m_merge = m_merge;
        w->m_model = m_model;
        w->m_collection = m_collection;
        w->m_worker_index = m;
        w->m_worker_count = m_worker_count;
        w->N = N;
        w->MaxMode = MaxMode;
        w->m_total_thickness = m_total_thickness;
        w->m_allow_thickness_update = m_allow_thickness_update;
        w->Rho = Rho;
        w->Poisson = Poisson;
        w->VelocityStep = VelocityStep;
        w->MinFreq = MinFreq;
        w->MaxFreq = MaxFreq;
        w->EdgeWeight = EdgeWeight;
        w->EdgeRange = EdgeRange;
        w->AnalysisDF = AnalysisDF;
        w->m_bad_ids = m_bad_ids;
        // Only the first worker reports progress, so the percentage comes from one thread. The
        // shares differ by one location at most, so its own progress stands for the whole.
        w->m_job = m == 0 ? this : nullptr;
        workers.push_back(std::move(w));
    }
    // One task per worker: each worker's share is fixed by its index.
    m_workers_used = swi_run_tasks(workers.size(), static_cast<int32_t>(workers.size()), kStartDelayMs,
                                   "SWI_InversionBatch::run()", [&](size_t t) { workers[t]->run_subset(); });
    // A supergather the work could not read ends it: no inversion without it.
    const std::vector<std::string> damage = m_model->damage();
    // Tested before the tally, because a damaged supergather is a failure even if other locations
    // were inverted.
    if (!damage.empty()) {
        std::string text;
        for (const std::string& line : damage) text += (text.empty() ? "" : "; ") + line;
        return result_failed("SWI_InversionBatch::run() " + text + "; nothing written");
    }
    std::cout << "SWI_InversionBatch::run() Done, save results " << std::endl;
    m_tally = Tally();
    // Each worker counted for itself without a lock; the sums are taken only now that the tasks
    // have returned.
    for (const auto& w : workers) m_tally.add(w->m_tally);
    const auto count = int_to_text_grouped;
    const std::string tally =
        "SWI_InversionBatch: " + count(static_cast<int64_t>(locations)) + " picked locations of the model's " +
        count(static_cast<int64_t>(m_model->MapShotGatherInfo.size())) + " supergathers, " +
        count(m_tally.inverted) + " inverted; left out: " + count(m_tally.withoutSupergather) +
        " without a supergather in the model, " + count(m_tally.fewPicks) +
        " with fewer than 3 fundamental-mode picks from " + format_shortest_c(MinFreq) + " to " +
        format_shortest_c(MaxFreq) + " Hz, " + count(m_tally.unread) + " whose supergather could not be read, " + count(m_tally.unheld) +
        " whose id (0 or below, or given before) an inversion does not hold";
    // Locations none of which could be inverted make no inversion.
    if (m_tally.inverted == 0) return result_nothing_to_do(tally + "; no inversion saved");
    std::cout << tally << std::endl;
    comment_add(tally);

    // A clone, so the settings kept with the results are separate from the job's live record.
    m_collection->settings = record_whole().clone();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = m_model->m_folder.child("inversions");
    // The parent folder has to exist before the collection is saved into it. Success is set only
    // when both steps pass.
    if (!save_check(fs.dir_create(folder), folder)) return;
    m_collection->name = analysis;
    const RootPath saved = folder.child(analysis);
    if (!save_check(m_collection->save(saved), saved)) return;
    result_success();
}

// Makes the fundamental-mode picks consistent across the survey. Picks are gathered into one grid
// per frequency, each grid is filled and smoothed, and each location then reads its value back.
// Other modes are left as they were picked.
void SWI_InversionBatch::smooth_picks()
{
    SWI_Model& model = *m_model;
    auto xb = model.supergather_x_bounds();
    auto yb = model.supergather_y_bounds();
    // Widening keeps both extents above zero even if the supergathers share one point. With zero
    // extents the grid would stay at 2 by 2 cells and the loop below would not end.
    xb->expand(1.0);
    yb->expand(1.0);
    double g = model.m_units == "Feet" ? 100.0 : 40.0;
    const double xr = xb->max - xb->min;
    const double yr = yb->max - yb->min;
    // The 2 extra cells leave room for cellOf(), which rounds to the nearest cell: the highest
    // index it can give within the bounds is the whole part of xr / g plus 1, which is nx - 1.
    int64_t nx = static_cast<int64_t>(xr / g) + 2;
    int64_t ny = static_cast<int64_t>(yr / g) + 2;
    // Halving the cell size roughly quadruples the count. For 1000 by 1000 starting at 40 the grid
    // goes from 27 by 27 through 52 and 102 to 202 by 202 at a size of 5, or 40804 cells.
    while (nx * ny < kMinCells) {
        g *= 0.5;
        nx = static_cast<int64_t>(xr / g) + 2;
        ny = static_cast<int64_t>(yr / g) + 2;
    }
    m_nx = static_cast<int32_t>(nx);
    m_ny = static_cast<int32_t>(ny);
    m_cell = g;
    std::cout << "SWI_InversionBatch::run() " << " x " << xb->min << " " << xb->max << " y " << yb->min << " "
              << yb->max << std::endl;
    std::cout << "SWI_InversionBatch::run() " << " nx " << nx << " ny " << ny << " bin_size " << g << std::endl;

    const SWI_Settings& s = SWI_Settings::instance();
    const double df = s.frequency_step;
    struct Map {
        int32_t j;
        double f;
        std::shared_ptr<Interpolator_EmptyGrid> grid;
        int32_t count = 0;
    };
    std::vector<Map> maps;
    // One map for each step of the settings' frequency axis that lies within the chosen limits,
    // both ends included.
    for (int32_t j = 0; j < s.frequency_count; ++j) {
        const double f = j * df;
        if (f >= MinFreq && f <= MaxFreq)
            maps.push_back({j, f, std::make_shared<Interpolator_EmptyGrid>(m_nx, m_ny, true), 0});
    }
    auto cellOf = [&](int64_t id, int32_t& ix, int32_t& iy) {
        // at() throws for an unknown id, so callers first make sure that the model has the
        // supergather.
        const auto& info = model.MapShotGatherInfo.at(id);
        ix = static_cast<int32_t>(std::trunc((info->x - xb->min) / g + 0.5));
        iy = static_cast<int32_t>(std::trunc((info->y - yb->min) / g + 0.5));
    };
    for (const auto& [id, list] : model.MapShotPicks) {
        if (!list) continue;
        if (!model.MapShotGatherInfo.count(id)) {
            // Once per list for the whole run; the workers skip it too.
            if (m_bad_ids->insert(id).second) VELMORA_REPORT("BAD ID");
            continue;
        }
        int32_t ix = 0, iy = 0;
        cellOf(id, ix, iy);
        if (ix < 0 || iy < 0 || ix >= m_nx || iy >= m_ny) {
            std::cout << "SWI_InversionBatch::run() ERROR " << " ix " << ix << " iy " << iy << " bin_size " << g
                      << std::endl;
        } else {
            for (const auto& p : list->picks) {
                if (!p || p->mode != 0) continue;
                for (Map& m : maps) {
                    // Puts a pick into the map nearest its frequency. With a step of 0.5, a pick
                    // at 10.2 goes to the map at 10.0, while one at 10.25 lies exactly halfway and
                    // goes to neither neighbour.
                    if (std::fabs(p->frequency - m.f) < 0.5 * df) {
                        m.grid->add(ix, iy, static_cast<float>(p->velocity), 1.0f);
                        ++m.count;
                    }
                }
            }
        }
        // The picks have served as map input and make way for the smoothed values. Without this,
        // the values added below would stand beside the old ones.
        list->remove_mode(0);
    }
    for (Map& m : maps) {
        // Fewer than 3 picks in the whole survey do not make a map. As the old picks are gone by
        // now, no location keeps a fundamental-mode pick at such a frequency.
        if (m.count < 3) continue;
        const std::shared_ptr<Array_Float_2D> filled = m.grid->compute(5, false);
        if (!filled) continue;
        filled->smooth(13);
        // Each list with a supergather gets a value from each filled map, so a location also gains
        // frequencies at which it was never picked, and an empty list becomes a full curve.
        for (const auto& [id, list] : model.MapShotPicks) {
            if (!list || m_bad_ids->count(id) || !model.MapShotGatherInfo.count(id)) continue;
            int32_t ix = 0, iy = 0;
            cellOf(id, ix, iy);
            list->add_pick(0, m.f, filled->get(ix, iy));
        }
    }
}

// Inverts every m_worker_count-th list, starting at the worker's own index: worker 1 of 4 takes 1,
// 5, 9 and so on. Shares therefore do not overlap and need no queue. Each location ends up in
// exactly one counter of the tally.
void SWI_InversionBatch::run_subset()
{
    SWI_Inversion_New inv;
    if (m_job) m_job->setPercent(0.0);
    const auto& lists = m_model->m_picks_list;
    // A step of 0 would keep the loops below on the same index for ever.
    const int32_t count = m_worker_count > 0 ? m_worker_count : 1;
    // Velocities and the total thickness are divided by this before the inversion; a factor that
    // is not positive is taken as 1.
    const double uf = m_model->m_unit_factor > 0.0 ? m_model->m_unit_factor : 1.0;
    int32_t own = 0;
    for (size_t b = static_cast<size_t>(m_worker_index); b < lists.size(); b += static_cast<size_t>(count)) ++own;
    // One more than the share, which avoids a division by zero and keeps the progress below 100
    // while work remains: a share of 4 shows 0, 20, 40 and 60.
    const double L = own + 1;
    std::vector<double> minh(static_cast<size_t>(N), 100000.0), maxh(static_cast<size_t>(N), 0.0);
    int32_t a = 0;
    for (size_t b = static_cast<size_t>(m_worker_index); b < lists.size(); b += static_cast<size_t>(count), ++a) {
        if (m_job) m_job->setPercent(a * 100.0 / L);
        const std::shared_ptr<SWI_PickList>& list = lists[b];
        // Ids that smooth_picks() found to have no supergather are counted here instead of being
        // reported a second time.
        if (!list || m_bad_ids->count(list->id)) {
            ++m_tally.withoutSupergather;
            continue;
        }
        // inv is reused from one location to the next, so it gets a new pick list each time;
        // otherwise the picks of earlier locations would add up.
        inv.picks = std::make_shared<SWI_PickList>();
        int32_t mode0 = 0;
        for (const auto& p : list->picks) {
            if (!p) continue;
            const double v = p->velocity / uf;
            // The limit of 100 applies after the unit conversion. It also drops zero velocities,
            // which carry no measurement.
            if (v > 100.0 && p->frequency >= MinFreq && p->frequency <= MaxFreq) {
                inv.picks->add_pick(p->mode, p->frequency, v);
                if (p->mode == 0) ++mode0;
            }
        }
        // Only fundamental-mode picks count towards the minimum; higher modes alone do not make a
        // location usable.
        if (mode0 < 3) {
            ++m_tally.fewPicks;
            continue;
        }
        inv.max_mode = MaxMode;
        inv.setup(N, Poisson);
        inv.initial_model(m_total_thickness / uf);
        inv.allow_thickness_update = m_allow_thickness_update;
        // The density option is the same for all layers and is scaled by 1000, so the default 2.0
        // becomes 2000. It is filled in after the model has been set up and before run() uses it.
        if (inv.density)
            for (uint64_t i = 0; i < inv.density->length; ++i) inv.density->m_data[i] = Rho * 1000.0;
        inv.run();
        if (m_worker_index == 0)
            std::cout << "SWI_InversionBatch::run_subset() " << " Error_RMS " << inv.error_rms << " Error_MAX "
                      << inv.error_max << " Error_ABS " << inv.error_abs << std::endl;
        const auto gather = m_model->supergather(list->id);
        if (!gather) {
            std::cout << "SWI_InversionBatch::run_subset() " << " ThreadIndex " << m_worker_index
                      << " location index " << b << " failed to load associated gather " << std::endl;
            ++m_tally.unread;
            continue;
        }
        std::shared_ptr<SWI_Inversion_Results_Shot> result;
        {
            // interpolate_at() leaves its answer in the shared point_model, so the call and the
            // clone need one lock. Otherwise another worker could replace the model between them
            // and this location would get the wrong one.
            std::lock_guard<std::recursive_mutex> lock(m_collection->m_mutex);
            m_collection->interpolate_at(gather->x, gather->y);
            result = m_collection->point_model ? m_collection->point_model->clone()
                                               : std::make_shared<SWI_Inversion_Results_Shot>();
        }
        // Sizes the arrays for the loops below, which overwrite thickness, velocities and density
        // from the clone with this location's own results.
        result->allocate(N);
        result->x = gather->x;
        result->y = gather->y;
        result->error_max = inv.error_max;
        result->error_rms = inv.error_rms;
        result->id = list->id;
        for (int32_t k = 0; k < N; ++k) {
            const double h = inv.thickness ? inv.thickness->get(static_cast<uint64_t>(k)) : 0.0;
            result->thickness->m_data[k] = h;
            minh[static_cast<size_t>(k)] = std::min(minh[static_cast<size_t>(k)], h);
            maxh[static_cast<size_t>(k)] = std::max(maxh[static_cast<size_t>(k)], h);
        }
        // Runs to N inclusive: velocities and density have one entry more than thickness, for the
        // material below the last layer, which has no thickness of its own.
        for (int32_t i = 0; i <= N; ++i) {
            result->vp->m_data[i] = inv.vp ? inv.vp->get(static_cast<uint64_t>(i)) : 0.0;
            result->vs->m_data[i] = inv.vs ? inv.vs->get(static_cast<uint64_t>(i)) : 0.0;
            result->density->m_data[i] = inv.density ? inv.density->get(static_cast<uint64_t>(i)) : 0.0;
        }
        // The collection may decline a result because of its id; the location then counts as
        // unheld, not as inverted.
        if (m_collection->add_shot(result))
            ++m_tally.inverted;
        else
            ++m_tally.unheld;
    }
    // The range of thicknesses over this worker's inverted locations. If there were none, the
    // start values 100000 and 0 are printed.
    for (int32_t k = 0; k < N; ++k)
        std::cout << "SWI_InversionBatch::run_subset() " << " ThreadIndex " << m_worker_index << " k " << k
                  << " minh " << minh[static_cast<size_t>(k)] << " maxh " << maxh[static_cast<size_t>(k)]
                  << std::endl;
}

}  // namespace Tarnwick
