// The function tables of the velocity picker panel, the removal of unpicked
// locations and the velocity analysis along a picked horizon.

#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

namespace Tarnwick {

namespace {

// Gives the receiver an array of its own, so later changes to the source do not reach it. A null
// input stays null, which lets callers pass on a missing function without testing for it.
std::shared_ptr<Array_Float_1D> copyOf(const std::shared_ptr<Array_Float_1D>& a)
{
    return a ? a->clone() : nullptr;
}

// Uses find() because the table is const and operator[] would insert the key. A missing key and a
// key whose pointer was reset both come back as null, so callers need only one test.
std::shared_ptr<Array_Float_1D> entry(const SVCW_FunctionTable& table, int key)
{
    const auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

// Returns null when the collection holds no picks of this kind, and otherwise a copy that the
// caller may change freely. The time axis is the panel's own start, interval and count, so an
// index into the result matches an index into a trace. A current collection must exist, since it
// is used without a test.
std::shared_ptr<Array_Float_1D> SVCW_VelocityPickerWidget::interpolated_at(const std::string& kind,
                                                                           int32_t inlineNumber,
                                                                           int32_t crosslineNumber) const
{
    const auto collection = m_project->currentPickCollection();
    if (collection->pick_count(kind) <= 0) return nullptr;
    const SVCW_VelocitySharedData& s = *m_state;
    return copyOf(collection->averaged_function(kind, inlineNumber, crosslineNumber, s.m_start_time,
                                                s.m_sample_interval, s.m_sample_count));
}

// Rebuilds the panel's own tables for the current location. Velocity and eta reach the columns
// through copy_functions(), while the maximum offset tables are passed on by
// compute_max_offset_functions() at the end.
void SVCW_VelocityPickerWidget::compute_functions()
{
    // Walks the keys as consecutive integers, so a function key added to the enumeration has to
    // lie between these two to be cleared here. Resetting first means that an early return leaves
    // null tables rather than those of the previous location.
    for (int key = FunctionInterpolatedVelocity; key <= FunctionMaxOffset; ++key) m_functions[key].reset();
    const auto collection = m_project->currentPickCollection();
    const auto location = collection->location_current();
    if (!location) return;
    const SVCW_VelocitySharedData& s = *m_state;
    // Without a gather that has traces, the velocity, eta and interpolated maximum offset tables
    // stay null. The call after this block still runs, because a picked maximum offset needs only
    // a location and a sample count.
    if (s.m_gather && s.m_gather->traceCount() > 0 && s.m_sample_count > 0) {
        const float t0 = s.m_start_time, dt = s.m_sample_interval;
        const int32_t n = s.m_sample_count, il = location->m_inline, xl = location->m_crossline;
        m_functions[FunctionInterpolatedVelocity] =
            copyOf(collection->averaged_function_others("Velocity", il, xl, t0, dt, n));
        m_functions[FunctionPickedVelocity] = collection->current_function("Velocity", t0, dt, n);
        m_functions[FunctionInterpolatedEta] = copyOf(collection->averaged_function_others("Eta", il, xl, t0, dt, n));
        m_functions[FunctionPickedEta] = collection->current_function("Eta", t0, dt, n);
        m_functions[FunctionInterpolatedMaxOffset] =
            copyOf(collection->averaged_function_others("MaxOffset", il, xl, t0, dt, n));
    }
    // Has to come after the interpolated maximum offset has been stored, since that table is the
    // fallback it chooses from.
    compute_max_offset_functions();
}

// Can be called alone after a change to the maximum offset picks: it resets only the picked and
// the effective table and reuses the interpolated one from the last compute_functions().
void SVCW_VelocityPickerWidget::compute_max_offset_functions()
{
    m_functions[FunctionPickedMaxOffset].reset();
    m_functions[FunctionMaxOffset].reset();
    const auto location = m_project->currentPickCollection()->location_current();
    if (!location) return;
    const SVCW_VelocitySharedData& s = *m_state;
    if (location->pick_count("MaxOffset") > 0 && s.m_sample_count > 0)
        m_functions[FunctionPickedMaxOffset] = copyOf(location->list_get("MaxOffset")->sample(
            10000.0f, s.m_start_time, s.m_sample_interval, s.m_sample_count));
    // A picked function wins over the interpolated one, and with neither the entry is null. The
    // entry shares its array with the table it was taken from, so changing one in place changes
    // both.
    m_functions[FunctionMaxOffset] = m_functions[FunctionPickedMaxOffset] ? m_functions[FunctionPickedMaxOffset]
                                                                          : m_functions[FunctionInterpolatedMaxOffset];
    // Only the three maximum offset tables are replaced in the columns; their velocity and eta
    // tables are left alone. Each column gets separate copies, nulls included, so an outdated
    // function disappears there too.
    for (auto& column : m_columns)
        for (int key : {FunctionInterpolatedMaxOffset, FunctionPickedMaxOffset, FunctionMaxOffset})
            column->m_functions[key] = copyOf(entry(m_functions, key));
}

// Overwrites the columns' entries for the keys present in m_functions, including those that are
// null. Each column receives its own clones, so one can alter its tables without affecting the
// panel or its neighbours.
void SVCW_VelocityPickerWidget::copy_functions()
{
    for (auto& column : m_columns)
        for (const auto& f : m_functions) column->m_functions[f.first] = copyOf(f.second);
}

// The locations are removed from memory in either case. Saving and announcing the change depend on
// a consistent project, while the map is always reloaded so that it shows the remaining locations.
void SVCW_VelocityPickerWidget::clear_empty()
{
    m_project->currentPickCollection()->locations_remove_unpicked();
    if (m_project->isConsistent()) {
        save_current_version();
        Q_EMIT m_project->message(11);
    }
    reload_map();
}

// For each horizon bin with a usable time, collects the gathers of the surrounding patch and picks
// velocity and eta at that time. The results go into the volume grid's rms, eta, xcorr and valid
// layers, and refine_horizon() later builds its smoothed layers from the first three.
void SVCW_VelocityPickerWidget::compute_horizon()
{
    const int volumeIndex = m_cbVolume->currentIndex();
    const int n = m_cbHorizonNumber->currentIndex() + 1;
    // The combo position is the half width of the patch: 0 uses the bin alone, 2 uses 5 by 5 = 25
    // bins. An empty selection of -1 is raised to 0.
    const int a = std::max(0, m_cbPatchSize->currentIndex());
    for (QLineEdit* edit : {m_leHorizonMaxOffset, m_leHorizonMinOffset, m_leHorizonMinFold})
        if (!fieldsAccepted(edit)) return;
    const double minOffset = acceptedNumber(m_leHorizonMinOffset);
    const int64_t minFold = acceptedCount(m_leHorizonMinFold);
    const double maxOffset = acceptedNumber(m_leHorizonMaxOffset);
    if (volumeIndex < 0 || volumeIndex >= static_cast<int>(m_project->m_volumes.size())) return;
    const auto volume = m_project->m_volumes[static_cast<size_t>(volumeIndex)];
    const SVCW_VelocitySharedData& s = *m_state;
    if (!volume || !volume->m_grid || s.m_sample_count < 1) return;
    Grid3D& grid = *volume->m_grid;
    const std::string valueName = SimpleVolume::pick_name_value(n);
    // The layer is looked up in the map before array_float() is asked for it, so a horizon without
    // picked times ends the run before the result layers are requested.
    if (grid.m_mapArrayFloat2D.find(valueName) == grid.m_mapArrayFloat2D.end()) return;

    const auto times = grid.array_float(valueName, -9999.0f);
    // count() is tested first because operator[] would add an empty entry for a horizon without a
    // mask. With no mask name, the time alone decides whether a bin is used.
    const auto maskName = volume->m_validLayers.count(valueName) ? volume->m_validLayers[valueName] : std::string();
    const auto mask = maskName.empty() ? nullptr : grid.array_bool(maskName, false);
    const auto rms = grid.array_float(SimpleVolume::velocity_name_rms(n), -9999.0f);
    const auto eta = grid.array_float(SimpleVolume::velocity_name_eta(n), -9999.0f);
    const auto xcorr = grid.array_float(SimpleVolume::velocity_name_xcorr(n), -9999.0f);
    const auto valid = grid.array_bool(SimpleVolume::velocity_name_valid(n), false);
    // Cleared before the loop so that the flags describe this run only. The other three layers are
    // written only where a pick is made and otherwise keep what they held.
    valid->fill(false);
    Moveout_Picker picker(s.m_start_time, s.m_sample_interval, s.m_sample_count);
    picker.m_windowLength = 120.0f;
    picker.m_stretchLimit = 1.3f;
    picker.m_offsetWeighting = false;

    using Bin = std::pair<int32_t, int32_t>;
    // Holds the gathers of the last patch that was worked on, since neighbouring patches overlap.
    // With a half width of 2, moving on by one crossline reuses 20 of the 25 gathers and fetches
    // 5.
    std::map<Bin, std::shared_ptr<Gather>> previous;
    int numpick = 0, na = 0;
    for (int32_t ti = 0; ti < times->length1; ++ti) {
        for (int32_t ci = 0; ci < times->length2; ++ci) {
            const float T = times->m_data[ti][ci];
            // Written as a negated comparison so that NaN is skipped along with zero, negative
            // times and the -9999 fill value.
            if (!(T > 0.0f) || (mask && !mask->get(ti, ci))) continue;
            const int32_t I = grid.minInline() + ti, C = grid.minCrossline() + ci;
            const auto velocity = interpolated_at("Velocity", I, C);
            double v0 = 0.0;
            if (velocity) {
                // Picks the sample nearest to the horizon time, limited to the ends of the trace.
                // With start 0 and interval 4, T = 1501 gives 375.25 + 0.5, cut to 375, the sample
                // at 1500.
                const int k = std::min(s.m_sample_count - 1,
                                       std::max(0, static_cast<int>((T - s.m_start_time) / s.m_sample_interval + 0.5)));
                if (static_cast<uint64_t>(k) < velocity->length) v0 = velocity->m_data[k];
            }
            ++numpick;
            std::map<Bin, std::shared_ptr<Gather>> patch;
            std::vector<std::shared_ptr<Gather>> gathers;
            int64_t fold = 0;
            double largest = 0.0;
            for (int32_t dI = -a; dI <= a; ++dI)
                for (int32_t dC = -a; dC <= a; ++dC) {
                    const Bin bin{I + dI, C + dC};
                    std::shared_ptr<Gather> g;
                    const auto kept = previous.find(bin);
                    if (kept != previous.end()) {
                        g = kept->second;
                    } else {
                        g = m_project->cmp_gather(bin.first, bin.second, 0, 0);
                        // Trimming is done once, when the gather is fetched. A reused gather needs
                        // no second pass because maxOffset stays fixed for the whole run.
                        g->keepHeaderRange(Hdr::Trace, Hdr::Offset, 0.0, maxOffset);
                    }
                    // Stored before the trace count is looked at, so that a bin without traces is
                    // remembered as well and is not fetched again for the next patch.
                    patch[bin] = g;
                    if (!g || g->traceCount() < 1) continue;
                    gathers.push_back(g);
                    fold += g->traceCount();
                    largest = std::max(largest, g->headerMaximum(Hdr::Trace, Hdr::Offset, 0.0));
                }
            // Replacing the cache rather than adding to it drops gathers outside the current
            // patch, which keeps memory bound to the patch size and not to the horizon.
            previous = std::move(patch);
            // Both limits are strict and apply to the patch as a whole: with a minimum fold of 50,
            // at least 51 traces are needed over all its gathers, and the largest offset among
            // them must exceed the minimum.
            if (largest > minOffset && fold > minFold) {
                ++na;
                picker.gathers_set(gathers);
                // The last two arguments lie 1500 either side of the interpolated velocity: 2500
                // gives 1000 and 4000.
                picker.pick(T, -0.3f, 0.35f, static_cast<float>(v0 - 1500.0), static_cast<float>(v0 + 1500.0));
                rms->set(ti, ci, picker.m_velocityPicked);
                eta->set(ti, ci, picker.m_etaPicked);
                xcorr->set(ti, ci, picker.m_coherence);
                valid->set(ti, ci, true);
            }
        }
        std::cout << "compute_horizon() " << " i1 " << ti << " of " << times->length1 << " numpick " << numpick
                  << " na " << na << std::endl;
    }
    std::cout << "SVCW_VelocityPickerWidget::compute_horizon() " << " num_valid_picks " << numpick << std::endl;
}

// Turns the scattered picks of compute_horizon() into filled, smoothed layers. It writes only the
// final layers and leaves the raw picks alone, so it can be repeated with another minimum
// correlation without picking again.
void SVCW_VelocityPickerWidget::refine_horizon()
{
    const int volumeIndex = m_cbVolume->currentIndex();
    const int n = m_cbHorizonNumber->currentIndex() + 1;
    if (!fieldsAccepted(m_leMinXcorr)) return;
    const double minXcorr = acceptedNumber(m_leMinXcorr);
    if (volumeIndex < 0 || volumeIndex >= static_cast<int>(m_project->m_volumes.size())) return;
    const auto volume = m_project->m_volumes[static_cast<size_t>(volumeIndex)];
    if (!volume || !volume->m_grid) return;
    Grid3D& grid = *volume->m_grid;
    const std::string valueName = SimpleVolume::pick_name_value(n);
    if (grid.m_mapArrayFloat2D.find(valueName) == grid.m_mapArrayFloat2D.end()) return;
    const auto times = grid.array_float(valueName, -9999.0f);
    const auto rmsFinal = grid.array_float(SimpleVolume::velocity_name_rms_final(n), -9999.0f);
    const auto etaFinal = grid.array_float(SimpleVolume::velocity_name_eta_final(n), -9999.0f);
    const auto xcorrFinal = grid.array_float(SimpleVolume::velocity_name_xcorr_final(n), -9999.0f);
    const auto rms = grid.array_float(SimpleVolume::velocity_name_rms(n), -9999.0f);
    const auto eta = grid.array_float(SimpleVolume::velocity_name_eta(n), -9999.0f);
    const auto xcorr = grid.array_float(SimpleVolume::velocity_name_xcorr(n), -9999.0f);
    grid.array_bool(SimpleVolume::velocity_name_valid(n), false);

    const int32_t ni = times->length1, nc = times->length2;
    Interpolator_EmptyGrid velocity(ni, nc, true), etaGrid(ni, nc, true), weight(ni, nc, true);
    for (int32_t ti = 0; ti < ni; ++ti)
        for (int32_t ci = 0; ci < nc; ++ci) {
            const float x = xcorr->get(ti, ci);
            // A bin counts only when its correlation is strictly above the minimum: with 0.5, a
            // value of 0.5 is left out. The negated form also drops NaN.
            if (!(minXcorr < x)) continue;
            // Velocity and eta are weighted by their correlation, so a pick at 0.9 counts for more
            // than one at 0.6. The correlation is itself gridded with equal weights of 1.
            velocity.add(ti, ci, rms->get(ti, ci), x);
            etaGrid.add(ti, ci, eta->get(ti, ci), x);
            weight.add(ti, ci, x, 1.0f);
        }
    auto v = velocity.compute(20, true);
    // Smoothing comes before the copy, so the stored final layer is the smoothed one; the
    // correlation and eta below follow the same order.
    v->smooth(3);
    rmsFinal->copy_from(v);
    auto w = weight.compute(10, false);
    w->smooth(3);
    xcorrFinal->copy_from(w);
    auto e = etaGrid.compute(10, true);
    e->smooth(3);
    etaFinal->copy_from(e);
}

}  // namespace Tarnwick
