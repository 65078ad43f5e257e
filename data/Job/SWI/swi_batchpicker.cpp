/*
 * Extends picked dispersion curves over a survey by growing them from neighbour to neighbour, in
 * passes that build on each other through the saved batch picks. run() calls execute_shift(),
 * which sorts the supergathers into grid cells, makes one worker object per cell and has
 * run_chunk() called on threads. A worker ranks neighbours with prep_nearby_lists(), then loops
 * over select_next() and build_guide(), tracking and testing one supergather a turn. Workers edit
 * pick lists shared with the pass's model; no two touch the same list, because a supergather id
 * falls in one cell per pass. The pass saves once the tasks have returned.
 */
#include "data/Job/SWI/swi_batchpicker.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/SWI/swi_jobtools.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/SWI/swi_batchpicker";
// Turns the azimuth options, given in degrees, into the radians that subsetAzimuth() is handed: 45
// becomes about 0.785.
constexpr double kDegrees = 3.14159 / 180.0;
constexpr const char* kBatchPicks = "pick_shot_batch";
}  // namespace

const JobOptions& SWI_BatchPicker::declaredOptions()
{
    // Built on the first call and kept until the program ends, so records made from the returned
    // reference can go on using it. Chunk threads call this too, and C++ lets just one thread
    // initialise a local static.
    static const JobOptions options{
        JobOption::number("m_le_min_required_off", 500.0, 0.0, 100000.0),
        JobOption::number("m_le_max_required_off", 500.0, 0.0, 100000.0),
        JobOption::number("m_le_seismic_min_off", 0.0, 0.0, 100000.0),
        JobOption::number("m_le_seismic_max_off", 0.0, 0.0, 100000.0),
        JobOption::number("m_le_dc_min_vel", 0.0, 0.0, 100000.0),
        JobOption::number("m_le_dc_max_vel", 0.0, 0.0, 100000.0),
        JobOption::number("m_le_dc_min_wavelength", 222.0, 5.0, 100000.0),
        JobOption::number("m_le_dc_max_wavelength", 222.0, 5.0, 100000.0),
        JobOption::number("m_le_dc_min_freq", 3.0, 3.0, 200.0),
        JobOption::number("m_le_dc_max_freq", 4.0, 4.0, 200.0),
        JobOption::number("m_le_dc_diag_weight", 0.01, 0.0001, 20000.0),
        JobOption::number("m_le_batch_max_v_err", 100.0, 10.0, 2000.0),
        JobOption::number("m_le_azimuth_angle", 0.0, -360.0, 360.0).when("m_chk_azimuth_limit"),
        JobOption::number("m_le_azimuth_fan", 45.0, 5.0, 180.0).when("m_chk_azimuth_limit"),
        JobOption::number("m_le_pick_percentmax", 50.0, 5.0, 95.0),
        JobOption::number("m_le_batch_max_freq", 18.0, 6.0, 2000.0),
        JobOption::flag("m_chk_azimuth_limit", false),
        // The model picked.
        JobOption::name(kSwiModelKey, true),
        // The stream each chunk runs, read whole by its own sequence.
        JobOption::part(Hdr::Stream),
        // The window's high-resolution dispersion and pick-change fields,
        // which this picker does not use.
        JobOption::ignored("m_chk_dc_hires"),
        JobOption::ignored("m_le_pick_maxdv"),
    };
    return options;
}

SWI_BatchPicker::SWI_BatchPicker() : m_computer(std::make_shared<SWI_DispersionCurveComputer>()) {}
SWI_BatchPicker::~SWI_BatchPicker() = default;

void SWI_BatchPicker::run()
{
    setJobName("SWI picker");
    // execute_shift() passes its number of tasks as the second argument. No chunks exist yet, so a
    // huge number stands in for it and only the hardware counts.
    m_thread_count = swi_thread_limit(m_hardware_threads, 1u << 30);
    // Cells along the longer side of the survey, growing with the square root of the threads
    // because the grid has two directions: 16 threads give 4 + 6 = 10, and 8 give 3 + 6 = 9.
    m_side = static_cast<int32_t>(std::sqrt(static_cast<double>(m_thread_count)) + 0.5) + 6;
    std::string modelName;
    if (!swi_job_open(*this, record(declaredOptions()), "SWI_BatchPicker::run()", m_merge, m_model, modelName))
        return;
    // The passes do not use this model. execute_shift() builds a fresh one each time, which is how
    // a pass reads what the pass before it saved.
    m_model.reset();

    setPercent(0.0);
    bool ok = execute_shift(true, 0.0, 0.0);
    setPercent(10.0);
    double percent = 10.0;
    // Moving the grid moves the cell borders. A supergather cut off from its picked neighbours by
    // a border in one pass can share a cell with them in another.
    for (const double sx : {-0.8, 0.0, 0.8}) {
        for (const double sy : {-0.8, 0.0, 0.8}) {
            // Leaves the inner loop only. The outer loop goes on, but stops here again at once, so
            // no pass runs after a refusal.
            if (m_refused) break;
            // The call stands to the left of && so that a pass still runs after an earlier one has
            // failed, while ok keeps that failure.
            ok = execute_shift(false, sx, sy) && ok;
            percent += 10.0;
            setPercent(percent);
        }
    }
    // Tested before ok, because a refusal also makes execute_shift() return false and would
    // otherwise be reported as picks that could not be saved.
    if (m_refused) {
        if (!flow_refusals_told(*this, m_step_counts, "SWI_BatchPicker::run() ")) result_failed("SWI_BatchPicker::run()");
    } else if (ok) {
        flow_result_from_counts(*this, m_step_counts, "SWI_BatchPicker::run() ");
    } else {
        result_failed("SWI_BatchPicker::run() the batch picks could not be saved");
    }
}

bool SWI_BatchPicker::execute_shift(bool first, double shiftX, double shiftY)
{
    const JobRecord o = record(declaredOptions());
    const std::string name = o.text(kSwiModelKey);
    const RootPath folder = m_merge ? m_merge->path_swi(name) : RootPath();
    if (!folder.valid()) return false;
    auto model = std::make_shared<SWI_Model>(name, folder);
    // The first pass starts from the picks the model was built with; later ones start from the
    // batch picks and so also grow from curves found before.
    if (!first) model->picks_load(kBatchPicks);

    const auto xb = model->supergather_x_bounds();
    const auto yb = model->supergather_y_bounds();
    // The longer extent sets the cell size for both directions: 9000 by 3000 with a side of 9
    // gives cells of 1000.
    const double maxDimension = std::max(xb->max - xb->min, yb->max - yb->min);
    double binSize = maxDimension / m_side;
    // Supergathers at one place make one chunk.
    if (!(binSize > 0.0)) binSize = 1.0;
    std::cout << "SWI_BatchPicker::execute_shift " << " MaxThreads " << m_thread_count << " Side " << m_side
              << " max_dimension " << maxDimension << " bin_size " << binSize << " frac_shift_x " << shiftX
              << std::endl;

    const double R = o.number("m_le_min_required_off");
    const double V = o.number("m_le_max_required_off");

    std::map<std::pair<int64_t, int64_t>, std::unique_ptr<SWI_BatchPicker>> chunks;
    int32_t nextChunk = 0;
    for (const auto& [id, info] : model->MapShotGatherInfo) {
        // The gather's offsets must reach down to the first limit and up to the second. One that
        // fails joins no chunk, so it is neither picked nor used as a guide, and its stored picks
        // pass through the save unchanged.
        if (!info || !(info->min_offset <= R && info->max_offset >= V)) continue;
        info->offset_ok = true;
        info->offset_range = info->max_offset - info->min_offset;
        // The cell indices, with the shift counted in cells. With cells of 100 and the lowest x at
        // 0, a supergather at x = 150 gives 1.51: cell 1 unshifted, cell 0 at -0.8 and cell 2 at
        // 0.8.
        const std::pair<int64_t, int64_t> key(
            static_cast<int64_t>((info->x - (xb->min - 1.0)) / binSize + shiftX),
            static_cast<int64_t>((info->y - (yb->min - 1.0)) / binSize + shiftY));
        auto& chunk = chunks[key];
        if (!chunk) {
            chunk = std::make_unique<SWI_BatchPicker>();
            chunk->m_finishOnDestroy = false;
            chunk->m_chunk_id = nextChunk++;
        }
        chunk->m_chunk_list.push_back(info);
        chunk->m_chunk_supergathers[id] = info;
        const auto held = model->MapShotPicks.find(id);
        if (held != model->MapShotPicks.end() && held->second) {
            // The list is shared with the model, not copied, so the worker's new picks go straight
            // into it. The seed count decides below whether the chunk is run at all.
            chunk->m_chunk_picks[id] = held->second;
            chunk->m_seed_count += held->second->pick_count();
        } else {
            auto list = std::make_shared<SWI_PickList>();
            list->id = id;
            list->reset_interpolations();
            chunk->m_chunk_picks[id] = list;
        }
    }
    size_t largest = 0;
    for (const auto& [key, chunk] : chunks) largest = std::max(largest, chunk->m_chunk_list.size());
    std::cout << "SWI_BatchPicker::execute_shift " << " max_gathers " << largest << std::endl;

    std::vector<SWI_BatchPicker*> running;
    for (const auto& [key, chunk] : chunks) {
        // Without a single pick select_next() would find no candidate. The chunk stays in the map,
        // though, and its lists are still handed to the model below.
        if (chunk->m_seed_count <= 0) continue;
        std::cout << "SWI_BatchPicker::execute_shift " << " key " << key.first << " " << key.second << " gathers "
                  << chunk->m_chunk_list.size() << std::endl;
        chunk->m_model = model;
        chunk->m_merge = m_merge;
        chunk->m_chunk_options = record_whole().clone();
        running.push_back(chunk.get());
    }
    // running holds plain pointers to workers that chunks owns, so chunks must not change until
    // this call has returned.
    m_pass_threads = swi_run_tasks(running.size(), swi_thread_limit(m_hardware_threads, running.size()),
                                   kStartDelayMs, "SWI_BatchPicker::execute_shift",
                                   [&](size_t t) { running[t]->run_chunk(); });

    for (const SWI_BatchPicker* chunk : running)
        if (chunk->m_stream) stream_step_counts_add(m_step_counts, chunk->m_stream->stepCounts());
    bool everyGather = false;
    // Only the flag is wanted here; the text is dropped. The counts cover the passes so far, not
    // just this one.
    static_cast<void>(stream_refusals_text(m_step_counts, everyGather));
    // A step that did none of its work leaves the stored picks as they are.
    if (everyGather || m_refused) {
        m_refused = true;
        return false;
    }
    int64_t total = 0;
    for (const auto& [key, chunk] : chunks) {
        total += chunk->m_new_curves;
        // Needed for the lists made above for supergathers that had none; those the model already
        // held are put back as the same objects.
        for (const auto& [id, list] : chunk->m_chunk_picks) model->MapShotPicks[id] = list;
    }
    std::cout << "SWI_BatchPicker::execute_shift " << " totalNewPicks " << total << std::endl;
    chunks.clear();
    return model->picks_save(kBatchPicks);
}

// Works through one chunk until select_next() has no candidate left. A supergather that fails a
// test is left unpicked and not tried again in this pass, but a later pass has new workers and may
// take it up once more.
void SWI_BatchPicker::run_chunk()
{
    m_computer = std::make_shared<SWI_DispersionCurveComputer>();
    m_guide = std::make_shared<SWI_PickList_Interpolation>(0);
    prep_nearby_lists();

    // The chunk's copy of the job's whole record: its options as declared,
    // and the stream handed whole to the chunk's own sequence.
    DataStore& whole = *m_chunk_options;
    const JobRecord o(whole, declaredOptions());
    m_stream_data = std::make_shared<StreamSharedData>();
    m_stream_data->m_merge = m_merge;
    m_stream = std::make_shared<StreamItemSequence>(m_stream_data, whole.buffer_exists("Stream") ? whole.buffer_get("Stream")
                                                                                                 : nullptr);
    m_stream->setBatchRun(true);

    const double minOff = o.number("m_le_seismic_min_off");
    const double maxOff = o.number("m_le_seismic_max_off");
    const double minVel = o.number("m_le_dc_min_vel");
    const double maxVel = o.number("m_le_dc_max_vel");
    const double minWl = o.number("m_le_dc_min_wavelength");
    const double maxWl = o.number("m_le_dc_max_wavelength");
    const double minF = o.number("m_le_dc_min_freq");
    const double maxF = o.number("m_le_dc_max_freq");
    const double diag = o.number("m_le_dc_diag_weight");
    const double maxErr = o.number("m_le_batch_max_v_err");
    const bool azLimit = o.flag("m_chk_azimuth_limit");
    const double azAngle = o.number("m_le_azimuth_angle") * kDegrees;
    const double azFan = o.number("m_le_azimuth_fan") * kDegrees;
    m_computer->tracking_percent = o.number("m_le_pick_percentmax");
    m_computer->tracking_max_frequency = o.number("m_le_batch_max_freq");
    const double df = SWI_Settings::instance().frequency_step;

    while (true) {
        select_next();
        if (m_current_id == kNoId || !m_current_gather || !m_current_gather->gather) break;
        ++m_tried;
        // A copy, so that the header and trace changes below do not reach the model's own gather.
        std::shared_ptr<Gather> g = m_current_gather->gather->copy();
        // Has to come before the selections below, which work on azimuth and offset.
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        if (azLimit) g = g->subsetAzimuth(azAngle, azFan);
        if (g) g->keepHeaderRange(Hdr::Trace, Hdr::Offset, minOff, maxOff);
        if (g) g = m_stream->process(g);
        // The selections and the stream can leave nothing, or too few traces for an image; at
        // least 9 are needed.
        if (!g || g->traceCount() <= 8) continue;
        m_computer->set_gather(g);
        m_computer->compute(minVel, maxVel, minWl, maxWl, 600, minF, maxF, false, 0, diag);
        build_guide();
        if (!m_guide->valid) continue;
        auto all = std::make_shared<SWI_PickList_Interpolation>(0);
        auto tracked = std::make_shared<SWI_PickList_Interpolation>(0);
        m_computer->track_fk(m_guide, all, tracked);
        if (!all->valid || !tracked->valid) continue;
        ++m_found2;
        // compare() comes first because compared_count is read from the same guide after it.
        // Acceptance needs a difference below the limit over at least 9 frequencies, and a NaN
        // difference fails the test too.
        const double difference = m_guide->compare(tracked);
        if (!(difference < maxErr && m_guide->compared_count > 8)) continue;
        ++m_new_curves;
        m_current_picks->remove_mode(0);
        // Keeps the index within the velocity array. An empty array gives -1, and the loop does
        // not run.
        const int32_t last = std::min(tracked->last_inside, static_cast<int32_t>(tracked->velocity.size()) - 1);
        for (int32_t i = std::max(0, tracked->first_inside); i <= last; ++i) {
            const double f = i * df;
            const double tv = tracked->velocity[static_cast<size_t>(i)];
            // Velocity divides the frequency in the next step, so an untracked entry of zero must
            // be left out.
            if (!(tv > 0.0)) continue;
            // The tracked curve only says where to look: at 10 Hz and a velocity of 250 the search
            // starts at wavenumber 0.04. The value stored is the one pick_fk() returns from the
            // image.
            const double v = m_computer->pick_fk(f, f / tv, m_computer->image_fk, 0.0);
            // A frequency without an image peak gets no pick: a stored -9999
            // would guide the next pass and the inversion.
            if (v == -9999.0) continue;
            m_current_picks->add_pick(0, f, v);
        }
        // build_guide() reads the interpolations and not the picks, so they have to follow the
        // change before this curve can guide the next supergather.
        m_current_picks->reset_interpolations();
    }
    if (m_new_curves > 0)
        std::cout << "SWI_BatchPicker::run_chunk() DONE " << " ID " << m_chunk_id << " fold " << m_chunk_list.size()
                  << " total " << m_tried << " num_found2 " << m_found2 << " TotalNewPicks " << m_new_curves
                  << std::endl;
}

// Fills each supergather's nearest distance and its list of close neighbours, drawn from this
// chunk only. Both loops compare every pair, so the time grows with the square of the chunk's
// size.
void SWI_BatchPicker::prep_nearby_lists()
{
    const size_t n = m_chunk_list.size();
    for (size_t i = 0; i < n; ++i) {
        auto& a = *m_chunk_list[i];
        a.nearest_distance = 1e30;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double d = std::hypot(a.x - m_chunk_list[j]->x, a.y - m_chunk_list[j]->y);
            a.nearest_distance = std::min(a.nearest_distance, d);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        auto& a = *m_chunk_list[i];
        a.nearby.clear();
        std::vector<std::pair<double, int64_t>> near;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double d = std::hypot(a.x - m_chunk_list[j]->x, a.y - m_chunk_list[j]->y);
            // The reach scales with the local spacing: a nearest neighbour at 20 admits others up
            // to 180. A supergather alone in its chunk keeps 1e30 and an empty list.
            if (d <= 9.0 * a.nearest_distance) near.emplace_back(d, m_chunk_list[j]->id);
        }
        // Sorted by distance and then by id, so the cut at kMaxNearby keeps the closest and equal
        // distances give the same choice each time.
        std::sort(near.begin(), near.end());
        for (const auto& [d, id] : near) {
            if (static_cast<int32_t>(a.nearby.size()) >= kMaxNearby) break;
            a.nearby.emplace_back(id, d);
        }
        if (i % 1000 == 0) {
            std::cout << "SWI_BatchPicker::prep_nearby_lists() " << " id " << a.id << " nearest "
                      << a.nearest_distance << " nearby " << a.nearby.size() << std::endl;
        }
    }
}

// Chooses the next supergather from the picks as they stand now, so a curve accepted a moment ago
// already counts. When nothing qualifies the current id stays kNoId, which ends the loop in
// run_chunk().
void SWI_BatchPicker::select_next()
{
    m_current_id = kNoId;
    m_current_gather.reset();
    m_current_picks.reset();
    auto count = [&](int64_t id) {
        const auto it = m_chunk_picks.find(id);
        return it != m_chunk_picks.end() && it->second ? it->second->pick_count() : 0;
    };
    int64_t best = kNoId;
    double bestScore = 0.0;
    bool scored = false;
    for (const auto& [id, info] : m_chunk_supergathers) {
        // Anything that already has picks is passed over, so existing picks are not replaced.
        if (m_visited.count(id) || count(id) > 0) continue;
        bool has = false;
        double score = 0.0;
        for (const auto& [n, d] : info->nearby) {
            const int32_t c = count(n);
            if (c <= 3) continue;
            has = true;
            // Many picks close by score highest. Neighbours with 12 picks at distance 20 and 8
            // picks at 40 give 12/400 + 8/1600 = 0.035. Those with 3 picks or fewer do not count.
            score += static_cast<double>(c) / (d * d);
        }
        if (!has) continue;
        if (!scored || score > bestScore) {
            scored = true;
            bestScore = score;
            best = id;
        }
    }
    if (!scored) return;
    // Marked before any work is done on it, so a supergather that is rejected cannot be chosen
    // again and the loop comes to an end.
    m_visited.insert(best);
    m_current_id = best;
    m_current_gather = m_model ? m_model->supergather(best) : nullptr;
    m_current_picks = m_chunk_picks[best];
}

// Blends the mode 0 curves of picked supergathers in the chunk into one expected curve at the
// current location. It looks at all lists of the chunk, not just the nearby ones used for scoring.
void SWI_BatchPicker::build_guide()
{
    const SWI_Settings& s = SWI_Settings::instance();
    if (s.mode_count <= 0 || !m_guide) return;
    const int32_t N = std::max(0, s.frequency_count);
    const double df = s.frequency_step;
    SWI_PickList_Interpolation& G = *m_guide;
    // Cleared first, so that an early return or a lack of usable neighbours does not leave the
    // last supergather's guide in force.
    G.valid = false;
    const auto current = m_chunk_supergathers.find(m_current_id);
    if (current == m_chunk_supergathers.end() || !(df > 0.0)) return;
    G.x = current->second->x;
    G.y = current->second->y;
    G.ensure_size(N);
    G.sum_velocity.assign(static_cast<size_t>(N), 0.0);
    // The tiny start value keeps the division below defined: a frequency that no neighbour covers
    // ends up with velocity 0.
    G.sum_weight.assign(static_cast<size_t>(N), 1e-20);
    G.sum_first = 0.0;
    G.sum_last = 0.0;
    G.total_weight = 1e-20;

    struct Neighbour {
        double q;
        std::shared_ptr<SWI_PickList_Interpolation> curve;
    };
    std::vector<Neighbour> valid;
    double d = 1e30;
    for (const auto& [id, list] : m_chunk_picks) {
        if (id == m_current_id || !list) continue;
        const auto info = m_chunk_supergathers.find(id);
        if (info == m_chunk_supergathers.end()) {
            if (!m_bad_id_reported) {
                m_bad_id_reported = true;
                VELMORA_REPORT("BAD ID");
            }
            continue;
        }
        const auto curve = list->interpolations.find(0);
        if (curve == list->interpolations.end() || !curve->second || !curve->second->valid) continue;
        const double dx = info->second->x - G.x;
        const double dy = info->second->y - G.y;
        const double q = dx * dx + dy * dy;
        d = std::min(d, q);
        valid.push_back({q, curve->second});
    }
    for (const Neighbour& n : valid) {
        // q and d are squared distances, so the factor 20 admits neighbours up to about 4.5 times
        // as far away as the nearest.
        if (!(n.q < 20.0 * d)) continue;
        G.valid = true;
        // Falls with the fourth power of distance, as q is already squared: a neighbour at 20
        // weighs about 6250 and one at 40 about 391. Adding 1 keeps the weight finite at distance
        // zero.
        const double w = 1e9 / (n.q * n.q + 1.0);
        const SWI_PickList_Interpolation& c = *n.curve;
        G.sum_first += w * c.first_inside * df;
        G.sum_last += w * c.last_inside * df;
        G.total_weight += w;
        const int32_t m = std::min({N, static_cast<int32_t>(c.velocity.size()), static_cast<int32_t>(c.weight.size())});
        for (int32_t i = 0; i < m; ++i) {
            G.sum_velocity[static_cast<size_t>(i)] += w * c.weight[static_cast<size_t>(i)] * c.velocity[static_cast<size_t>(i)];
            G.sum_weight[static_cast<size_t>(i)] += w * c.weight[static_cast<size_t>(i)];
        }
    }
    if (!G.valid) return;
    // The ends are averaged in frequency and turned back into indices. Averages of 7.3 and 40.6
    // give 7 to 40; the upper end is cut inward, so an average of exactly 40 gives 39.
    G.first_inside = static_cast<int32_t>(G.sum_first / G.total_weight / df + 0.5);
    G.last_inside = static_cast<int32_t>(G.sum_last / G.total_weight / df - 0.5);
    for (int32_t i = 0; i < N; ++i) {
        G.velocity[static_cast<size_t>(i)] = G.sum_velocity[static_cast<size_t>(i)] / G.sum_weight[static_cast<size_t>(i)];
        G.weight[static_cast<size_t>(i)] = 1.0;
        G.inside[static_cast<size_t>(i)] = i >= G.first_inside && i <= G.last_inside;
    }
}

}  // namespace Tarnwick
