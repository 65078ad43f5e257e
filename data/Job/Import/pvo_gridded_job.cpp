/*
 * Sorts a merge's picks into offset-time histograms, one for each centre of a square grid, and
 * fits a velocity function where a centre's offsets reach far enough. The job first settles which
 * centres exist from the shot and station tables, then walks the traces to fill the histograms,
 * then gives each histogram to a PVO_Thread, and last writes the index of centres. The largest
 * offset met in the walk sets the limits for the fits, so no fit may start before the walk has
 * ended. Workers share no histogram and answer through their own members, which the job reads
 * after joining them.
 */
#include "data/Job/Import/pvo_gridded_job.h"

#include "data/AANS/aans_profileinversion.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/pvo_gridded_job";

// trunc(trunc(v) / d + shift) as an integer key; false when it leaves the
// 32-bit range or is not a number.
bool keyBound(double v, double d, double shift, int64_t& key)
{
    // The shift widens the range: with d 5000, an extent of 12345 to 27800 and shifts of -2 and 2
    // give trunc(0.469) = 0 and trunc(7.56) = 7, so keys 0 to 7 are tried.
    const double k = std::trunc(std::trunc(v) / d + shift);
    // The negated comparison refuses NaN as well as large values, so the cast below meets a number
    // that fits.
    if (!(std::fabs(k) < 2.0e9)) return false;
    key = static_cast<int64_t>(k);
    return true;
}

// The smallest distance from (x, y) to a row of the table; false without one.
bool nearest(const Table* t, double x, double y, double& distance)
{
    if (!t || t->row_count() == 0) return false;
    // The search leaves its answer in members of the table, so they are read before another search
    // on the same table replaces them.
    t->closest_row(x, y);
    if (!t->m_closestFound) return false;
    distance = t->m_closestDistance;
    return true;
}

}  // namespace

// Turns the occupied cells into fit points, tests how much offset they cover, fits them and saves
// the result. An early return leaves m_written false and m_failedFile naming nothing, which the
// job does not count as a failure.
void PVO_Thread::run()
{
    AANS_Profile_Test1D& fit = *m_fit;
    const Array_Double_2D& h = *m_histogram;
    // With no occupied cell the minimum keeps this huge start value, which is above
    // m_maxSmallestOffset, so an empty histogram leaves at the coverage test and is not fitted.
    double minOffset = 10000000000.0, maxOffset = 0.0, pickCount = 0.0;
    for (int32_t i = 0; i < h.length1; ++i)
        for (int32_t j = 0; j < h.length2; ++j) {
            const double count = h.m_data[i][j];
            // Counts are sums of 1.0, so the threshold passes one trace or more and drops empty
            // cells with a margin for rounding.
            if (!(count >= 0.9999)) continue;
            const double offset = m_bins.offsetCentre(i);
            fit.m_picks.push_back({count, m_bins.timeCentre(j), offset});
            minOffset = std::min(minOffset, offset);
            maxOffset = std::max(maxOffset, offset);
            pickCount += count;
        }
    std::cout << "PVO_Thread::run() " << " min_off " << minOffset << " max_off " << maxOffset << " pickcount "
              << pickCount << std::endl;
    // With H 10000 the limits are 4000, 6000 and 3000. Offsets from 3500 to 6200 pass the first
    // two tests but span only 2700, so that centre gets no file.
    if (minOffset > m_maxSmallestOffset || maxOffset < m_minLargestOffset || maxOffset - minOffset < m_minSpan)
        return;
    fit.update();
    if (!fit.UpdateOK) {
        std::cout << "PVO_Thread::run() eikonal->UpdateOK " << " min_off " << minOffset << " max_off " << maxOffset
                  << " pickcount " << pickCount << std::endl;
        return;
    }
    const auto function = pvo_velocity_function(fit, m_bins);

    auto record = std::make_shared<DataStore>();
    record->value_set_int("IndexX", IndexX);
    record->value_set_int("IndexY", IndexY);
    m_bins.store(*record);
    record->value_set_double("CenterSpacing", m_centerSpacing);
    record->value_set_double("Radius", m_radius);
    // The first factor is widened to 64 bits so that the cell product is not computed in 32. The
    // size allows 8 bytes a cell and 4096 for the rest.
    auto b = std::make_shared<Buffer>(static_cast<uint64_t>(h.length1) * h.length2 * 8 + 4096);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    record->serialize(b);
    h.serialize(b);
    b->putPointVector(function);
    b->putPointVector(fit.m_predictedCurve);
    const RootPath file = m_folder.child(std::to_string(IndexX) + "_" + std::to_string(IndexY));
    m_written = VelmoraFileSystem::instance().buffer_save_file(file, b, true);
    // The failed path is kept in the worker because it has no access to the job's result; the job
    // looks for it after the joins.
    if (!m_written) m_failedFile = file;
}

const JobOptions& PVO_Gridded_Job::declaredOptions()
{
    static const JobOptions options{PVO_Bins::declaredOptions(),
                                    {
                                        JobOption::number("le_bin_center", 5000.0, 200.0, 30000.0),
                                        JobOption::number("le_bin_radius", 5000.0, 20.0, 30000.0),
                                    }};
    return options;
}

// Works through the fits in order and waits for a whole batch before starting the next. With
// kBatch 33, 70 fits give batches of 33, 33 and 4; an empty list gives no batch.
std::vector<int32_t> PVO_Gridded_Job::fits_run(const std::vector<std::shared_ptr<PVO_Thread>>& fits, bool refuse)
{
    std::vector<int32_t> batches;
    std::vector<std::thread> threads;
    int32_t waiting = 0;
    const auto joinAll = [&] {
        // Destroying a std::thread that is still joinable ends the program, so the joins come
        // before the clear.
        for (auto& t : threads)
            if (t.joinable()) t.join();
        batches.push_back(waiting);
        threads.clear();
        waiting = 0;
    };
    for (const auto& work : fits) {
        // Counted before the start is tried, so a batch size includes fits that ended up running
        // on the calling thread.
        ++waiting;
        try {
            if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            // The lambda holds its own shared pointer, which keeps the work alive for as long as
            // the thread runs.
            threads.emplace_back([work] { work->run(); });
        } catch (const std::system_error& e) {
            VELMORA_REPORT(std::string(kClassName) + ": a fit thread could not start (" + e.what() +
                           "); the centre runs here");
            work->run();
        }
        if (waiting == kBatch) joinAll();
    }
    // Joins the last, partly filled batch; the vector must not go out of scope with running
    // threads in it.
    if (waiting > 0) joinAll();
    return batches;
}

void PVO_Gridded_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    record_whole().printContents("PVO_Gridded_Job::PVO_Gridded_Job ", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    auto merge = mergejob_open(*this, kClassName, root, mergeName, Program_Merge::Parts_TablesAndDatasets);
    if (!merge) return;
    setJobName("Pick vs Offset");
    // Used for the progress figure alone. A missing count reads as 0, and the + 1 in the
    // percentage then avoids a division by zero.
    const int64_t traceCount = merge->dataStore()->value_get_int64("TraceCount", 0);
    const std::string name = o.text("le_name");
    const std::string pickName = o.text("cmb");
    // The name becomes a folder under "PVO_Gridded", so it is checked before any path is built
    // from it.
    if (const std::string why = path_name_refusal(name); !why.empty()) {
        VELMORA_REPORT(std::string(kClassName) + ": refused binning name \"" + name_printable(name) + "\": " + why);
        result_failed(std::string(kClassName) + ": refused binning name \"" + name_printable(name) + "\": " + why);
        return;
    }
    if (mergejob_refuse_export(*this, kClassName, *merge) || pvo_refuse_column(*this, kClassName, *merge, pickName))
        return;
    PVO_Bins bins;
    bins.read(o);

    // The extent of every shot and station, killed ones included.
    std::shared_ptr<const Table> shots = merge->shot_table();
    std::shared_ptr<const Table> stations = merge->station_table();
    auto rangeX = std::make_shared<Bounds>();
    auto rangeY = std::make_shared<Bounds>();
    for (const auto& t : {shots, stations}) {
        if (!t || t->row_count() == 0) continue;
        rangeX->merge(t->column_range("Easting", false));
        rangeY->merge(t->column_range("Northing", false));
    }
    const double d = o.number("le_bin_center");
    const double r = o.number("le_bin_radius");
    m_centres.clear();
    m_batches.clear();
    // These start values describe an empty key range: without valid extents the loops below do not
    // run and no centre is made.
    int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    if (rangeX->valid && rangeY->valid && keyBound(rangeX->min, d, -2.0, x0) && keyBound(rangeX->max, d, 2.0, x1) &&
        keyBound(rangeY->min, d, -2.0, y0) && keyBound(rangeY->max, d, 2.0, y1)) {
        // Tested before the loops because each key costs up to two nearest-row searches.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxKeys) {
            VELMORA_REPORT(std::string(kClassName) + ": the survey spans too many centres");
            result_failed(std::string(kClassName) + ": the survey spans too many centres");
            return;
        }
    }
    // The centres near a shot or station, counted before any histogram is
    // made.
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (int64_t ix = x0; ix <= x1; ++ix)
        for (int64_t iy = y0; iy <= y1; ++iy) {
            const double cx = static_cast<double>(ix) * d, cy = static_cast<double>(iy) * d;
            double shotDistance = 0.0, stationDistance = 0.0;
            // Half the radius decides whether a centre exists, the full radius which traces it
            // takes. With r 5000 a shot 2000 away keeps the centre and one 2500 away does not, as
            // the test is strict.
            const bool nearShot = nearest(shots.get(), cx, cy, shotDistance) && r * 0.5 > shotDistance;
            const bool nearStation = nearest(stations.get(), cx, cy, stationDistance) && r * 0.5 > stationDistance;
            if (nearShot || nearStation) centres.emplace_back(static_cast<int32_t>(ix), static_cast<int32_t>(iy));
        }
    // The centre count is known here but no histogram is allocated yet, so a run that is too large
    // stops before taking the memory. An empty survey is estimated as one histogram.
    if (const std::string refusal = estimate_refusal(
            bins.estimate(kClassName, static_cast<double>(std::max<size_t>(centres.size(), 1)), merge->path("PVO")));
        !refusal.empty()) {
        result_failed(refusal + "; nothing made");
        return;
    }
    for (const auto& key : centres) m_centres[key] = bins.histogram();
    std::cout << "PVO_Gridded_Job::run() " << " pt_map " << m_centres.size() << " bin_radius " << r << " bin_center "
              << d << std::endl;

    // Every accepted trace into the centres around its midpoint.
    auto geometry = TomoInversion_Tables::create(shots, stations);
    const double inverse = 1.0 / d;
    const double r2 = r * r;
    int64_t counter = 0, accepted = 0, added = 0;
    m_largestOffset = 0.0;
    for (int c = 0; c < merge->connection_count(); ++c) {
        auto dataset = merge->connection(c);
        if (!dataset) continue;
        PVO_Walk walk(Iterator_DiskTableWithMergeGeometry::create(geometry, dataset), kClassName, c, pickName);
        Iterator_DiskTableWithMergeGeometry& it = walk.it();
        for (; walk.next(); ++counter) {
            if (counter % 2000000 == 0) {
                setPercent(100.0 * static_cast<double>(counter) / static_cast<double>(traceCount + 1));
                std::cout << "PVO_Gridded_Job::run() " << " traces " << counter << " accepted " << accepted
                          << " added " << added << std::endl;
            }
            const double pick = it.Pick, offset = it.Offset;
            if (!bins.accepted(pick, offset)) continue;
            // Counted before the bin and distance tests. Traces within the limits but near no
            // centre therefore still count as picks found, and the run goes on to write its index.
            ++accepted;
            int32_t i = 0, j = 0;
            if (!bins.bin(offset, pick, i, j)) continue;
            const double mx = it.m_midpointX, my = it.m_midpointY;
            // With d 5000 a midpoint at 12600 gives trunc(2.52 + 0.5) = 3, so keys 1 to 5 are
            // looked up on that axis.
            const double fu = std::trunc(mx * inverse + 0.5), fw = std::trunc(my * inverse + 0.5);
            // Refuses NaN and values too large for the casts, and leaves room for u + 2 and w + 2
            // within 32 bits.
            if (!(std::fabs(fu) < 2.0e9 && std::fabs(fw) < 2.0e9)) continue;
            const auto u = static_cast<int32_t>(fu), w = static_cast<int32_t>(fw);
            // The reach is two keys either way whatever the radius is. One trace may be added to
            // several centres, so "added" can exceed "accepted".
            for (int32_t a = u - 2; a <= u + 2; ++a)
                for (int32_t bkey = w - 2; bkey <= w + 2; ++bkey) {
                    const auto found = m_centres.find({a, bkey});
                    if (found == m_centres.end()) continue;
                    const double dx = mx - a * d, dy = my - bkey * d;
                    if (!(r2 > dx * dx + dy * dy)) continue;
                    found->second->m_data[i][j] += 1.0;
                    ++added;
                    // Taken from traces that landed in a centre, so a long offset far from every
                    // centre does not raise the limits the fits must meet.
                    m_largestOffset = std::max(m_largestOffset, offset);
                }
        }
        // The loop ends in the same way at the end of the data and on a failure, so the failure
        // text must be looked at before the histograms are used.
        if (!it.failure().empty()) {
            result_failed(std::string(kClassName) + ": " + it.failure() + "; nothing saved");
            return;
        }
    }

    if (pvo_refuse_no_picks(*this, kClassName, pickName, accepted, "the maximum offset and time")) return;

    // Made after the walk and the refusals, so a run stopped by them creates no output folder.
    const RootPath fitsFolder = merge->folder_made("PVO_Gridded");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fitsFolder.valid()) {
        result_failed(std::string(kClassName) + ": no output folder");
        return;
    }
    const RootPath folder = fitsFolder.child(name);
    // A folder this run makes goes again with a failed save: no index-less
    // set of fits is left under the binning's name.
    const bool folderMade = !fs.dir_exists(folder);
    const auto failed = [&](const RootPath& file) {
        save_failed(file);
        if (folderMade) fs.dir_remove(folder);
    };
    if (!fs.dir_create(folder)) return failed(folder);

    // The fits, at most kBatch threads at a time.
    const double H = m_largestOffset;
    std::vector<std::shared_ptr<PVO_Thread>> fits;
    fits.reserve(m_centres.size());
    for (const auto& [key, histogram] : m_centres) {
        auto work = std::make_shared<PVO_Thread>();
        work->IndexX = key.first;
        work->IndexY = key.second;
        work->m_histogram = histogram;
        work->m_folder = folder;
        work->m_pickName = pickName;
        work->m_centerSpacing = d;
        work->m_radius = r;
        work->m_bins = bins;
        work->m_halfMaxOffset = bins.maxOffset * 0.5;
        work->m_minSpan = 0.3 * H;
        work->m_minLargestOffset = 0.6 * H;
        work->m_maxSmallestOffset = 0.4 * H;
        // Each worker gets a fit object of its own, since the run adds points to it and updates
        // it.
        work->m_fit = std::make_shared<AANS_Profile_Test1D>(bins.cellCount, bins.offsetBin);
        fits.push_back(work);
    }
    // All threads are joined on return, so the workers' members can be read without a lock.
    m_batches = fits_run(fits, m_refuseThreads);
    // A fit whose file could not be written fails the job; no index names
    // the fits then.
    for (const auto& fit : fits)
        if (fit->m_failedFile.valid()) return failed(fit->m_failedFile);

    auto record = std::make_shared<DataStore>();
    bins.store(*record);
    record->value_set("Pick", pickName);
    record->value_set_double("CenterSpacing", d);
    record->value_set_double("Radius", r);
    std::vector<std::pair<int32_t, int32_t>> keys;
    keys.reserve(m_centres.size());
    // Every centre is listed, including those that wrote no fit, so a reader of the index must
    // accept a key without a file. The map gives the keys ordered by X, then Y.
    for (const auto& entry : m_centres) keys.push_back(entry.first);
    auto b = std::make_shared<Buffer>(8 * keys.size() + 4096);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    record->serialize(b);
    b->putIntPairVector(keys);
    const RootPath description = folder.child("Description.file");
    // The index comes after all the fits, so a folder made by this run holds one only when no fit
    // failed to save.
    if (!fs.buffer_save_file(description, b, true)) return failed(description);
    result_success();
}

}  // namespace Tarnwick
