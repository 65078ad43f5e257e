/*
 * Bins the picks of a whole merge by offset and time, fits one velocity function to the counts and
 * saves both with a fold map. PVO_Bins turns the options into bin counts and is read before
 * anything is sized or binned; PVO_Walk runs over the traces of one connection and reports a
 * missing pick column. The job estimates its memory, fills the histogram and the fold in one pass,
 * then fits and writes a single file. The bins, the walk, the refusals and the velocity function
 * also serve the gridded job.
 */
#include "data/Job/Import/pvo_job.h"

#include "data/AANS/aans_profileinversion.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/Import/pvo_job";
}

// ---- PVO_Bins -------------------------------------------------------------------

const JobOptions& PVO_Bins::declaredOptions()
{
    static const JobOptions options{
        // The binning made, and the pick column binned.
        JobOption::name("le_name", true),
        JobOption::name("cmb", true),
        JobOption::number("le_max_off", 10000.0, 5.0, 200000.0),
        JobOption::number("le_bin_off", 25.0, 5.0, 2000.0),
        JobOption::number("le_max_time", 3000.0, 5.0, 20000.0),
        JobOption::number("le_bin_time", 5.0, 2.0, 2000.0),
    };
    return options;
}

// Must run before the other methods, which depend on the counts and scales derived here. The
// declared minimums keep both bin widths above zero, so the divisions are defined.
void PVO_Bins::read(const JobRecord& o)
{
    maxOffset = o.number("le_max_off");
    offsetBin = o.number("le_bin_off");
    maxTime = o.number("le_max_time");
    timeBin = o.number("le_bin_time");
    // The added bin gives the maximum itself a place: 10000 / 25 = 400 is a valid index among 401
    // bins. The default times give 3000 / 5 + 1 = 601 in the same way.
    offsetCount = static_cast<int32_t>(std::trunc(maxOffset / offsetBin)) + 1;
    timeCount = static_cast<int32_t>(std::trunc(maxTime / timeBin)) + 1;
    // The fit's cells are as thick as an offset bin and reach down to half the maximum offset:
    // 10000 * 0.5 / 25 = 200 cells. A bin wider than that half would give 0, so at least one cell
    // is kept.
    cellCount = std::max<int32_t>(1, static_cast<int32_t>(std::trunc(maxOffset * 0.5 / offsetBin)));
    offsetScale = 1.0 / offsetBin;
    timeScale = 1.0 / timeBin;
}

std::shared_ptr<Array_Double_2D> PVO_Bins::histogram() const
{
    auto h = std::make_shared<Array_Double_2D>(offsetCount, timeCount);
    // The walks add to the cells with +=, so they must start from zero.
    h->fill(0.0);
    return h;
}

// Describes the cost before anything is allocated. The defaults give 401 x 601 = 241001 bins,
// about 5.8 MB of memory and 1.9 MB on disk for one histogram.
JobEstimate PVO_Bins::estimate(const std::string& who, double histograms, const RootPath& folder) const
{
    // Worked out in double, as byte counts can pass 32 bits: the widest options allowed give 40001
    // x 10001 bins, about 9.6 GB of estimated memory.
    const double bins = static_cast<double>(offsetCount) * static_cast<double>(timeCount);
    JobEstimate e;
    e.what = who + ": " + (histograms == 1.0 ? std::string("a histogram") : format_c("%.0f histograms", histograms)) +
             " of " + int_to_text_grouped(offsetCount) + " x " + int_to_text_grouped(timeCount) + " bins";
    // Each bin a double, and its record's copy in a buffer that grows by
    // doubling.
    e.memoryBytes = histograms * bins * 8.0 * 3.0;
    e.diskBytes = histograms * bins * 8.0;
    e.diskFolder = folder.text();
    // The unit limit applies to the bins of one histogram, not to the total; the number of
    // histograms enters through the byte figures.
    e.units = bins;
    e.unitsMax = kMaxBins;
    e.unitName = "bins in a histogram";
    return e;
}

// The cell count and the two scales are left out because they follow from the stored maximums and
// widths.
void PVO_Bins::store(DataStore& r) const
{
    r.value_set_double("OffsetMax", maxOffset);
    r.value_set_double("OffsetBin", offsetBin);
    r.value_set_int("OffsetCount", offsetCount);
    r.value_set_double("TimeMax", maxTime);
    r.value_set_double("TimeBin", timeBin);
    r.value_set_int("TimeCount", timeCount);
}

// Appends to the fit's points without clearing them, so it expects a fit that has none yet. Each
// point is count, time, offset, the order the gridded workers use too.
void pvo_fit_points(const Array_Double_2D& h, const PVO_Bins& bins, AANS_Profile_Test1D& fit)
{
    for (int32_t i = 0; i < h.length1; ++i)
        for (int32_t j = 0; j < h.length2; ++j) {
            const double count = h.m_data[i][j];
            if (count >= 0.9999) fit.m_picks.push_back({count, bins.timeCentre(j), bins.offsetCentre(i)});
        }
}

// Lists depth and velocity for the cells the fit's rays went below the top of. Skipped cells leave
// gaps, so a point's position in the list need not be its cell number; the result may be empty.
std::vector<std::pair<double, double>> pvo_velocity_function(const AANS_Profile_Test1D& fit, const PVO_Bins& bins)
{
    std::vector<std::pair<double, double>> function;
    const auto& slowness = fit.slowness();
    for (int32_t k = 0; k < bins.cellCount; ++k) {
        const double z = k * bins.offsetBin;
        // The depth is the top of the cell. With bins of 25 and a deepest ray at 60, cells 0, 1
        // and 2 (0, 25, 50) are kept and cell 3 at 75 is not.
        if (!(fit.m_maxRayDepth > z)) continue;
        // A fit without a slowness array, or with a shorter one, gives no point here instead of a
        // read past its end.
        if (!slowness || static_cast<uint64_t>(k) >= slowness->length) continue;
        const double s = slowness->m_data[k];
        // The negated test drops NaN together with zero and negative values, so the division below
        // gives a positive velocity. A slowness of 0.4 becomes 2500.
        if (!(s > 0.0) || !std::isfinite(s)) continue;
        function.emplace_back(z, 1000.0 / s);
    }
    return function;
}

// ---- refusals -------------------------------------------------------------------

namespace {

// Returns true in every case so that callers can join it to their condition with && and hand the
// outcome straight back.
bool pvo_refuse(Job_Base& job, const char* className, const std::string& cause)
{
    VELMORA_REPORT(std::string(className) + ": " + cause + "; nothing is saved");
    job.result_nothing_to_do(cause);
    return true;
}

}  // namespace

// True means the job's result is already recorded and the caller must return. An empty cause means
// the column was found.
bool pvo_refuse_column(Job_Base& job, const char* className, Program_Merge& merge, const std::string& pickName)
{
    const std::string cause = DelayTimeJob_BigData::pickColumn_missing(merge, pickName);
    return !cause.empty() && pvo_refuse(job, className, cause);
}

bool pvo_refuse_no_picks(Job_Base& job, const char* className, const std::string& pickName, int64_t accepted,
                         const std::string& limits)
{
    // The message is put together only when nothing was accepted, thanks to the short circuit.
    return accepted == 0 && pvo_refuse(job, className, DelayTimeJob_BigData::picks_none(pickName, limits, "bin"));
}

// ---- PVO_Walk -------------------------------------------------------------------

PVO_Walk::PVO_Walk(const std::shared_ptr<Iterator_DiskTableWithMergeGeometry>& walk, const std::string& className,
                   int connection, const std::string& pickName)
    : m_walk(walk), m_className(className), m_connection(connection), m_pickName(pickName)
{
    // Both settings are made here, ahead of the first next(), so the iterator knows the wanted
    // pick column when it starts reading.
    m_walk->m_limitColumns = true;
    m_walk->m_pickColumnName = pickName;
}

// Callers read the trace through it() but must advance through this method, or a missing pick
// column goes unreported.
bool PVO_Walk::next()
{
    if (!m_walk->next()) return false;
    // The column is looked at when a new window begins, and the flag keeps it to one line per
    // walk. The trace is still returned; the caller's limits decide about it.
    if (m_walk->m_newWindow && m_walk->m_colPick == Iterator_DiskTableWithMergeGeometry::kNoColumn && !m_reported) {
        VELMORA_REPORT(m_className + ": connection " + std::to_string(m_connection) + " has no pick column \"" +
                       m_pickName + "\"");
        m_reported = true;
    }
    return true;
}

// ---- PVO_Job ---------------------------------------------------------------------

const JobOptions& PVO_Job::declaredOptions()
{
    static const JobOptions options{PVO_Bins::declaredOptions(),
                                    {
                                        JobOption::choice("PickerShotPolygonRequirement", "0", {"0", "1", "2"}),
                                        JobOption::choice("PickerStationPolygonRequirement", "0", {"0", "1", "2"}),
                                    }};
    return options;
}

void PVO_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    record_whole().printContents("PVO_Job::PVO_Job ", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    auto merge = mergejob_open(*this, kClassName, root, mergeName, Program_Merge::Parts_TablesAndDatasets);
    if (!merge) return;
    const int64_t traceCount = merge->dataStore()->value_get_int64("TraceCount", 0);
    const std::string name = o.text("le_name");
    const std::string pickName = o.text("cmb");
    // The binning is saved as "<name>.pvo".
    if (const std::string why = path_name_refusal(name, kMaxNameBytes - 4); !why.empty()) {
        VELMORA_REPORT(std::string(kClassName) + ": refused binning name \"" + name_printable(name) + "\": " + why);
        result_failed(std::string(kClassName) + ": refused binning name \"" + name_printable(name) + "\": " + why);
        return;
    }
    if (mergejob_refuse_export(*this, kClassName, *merge) || pvo_refuse_column(*this, kClassName, *merge, pickName))
        return;
    PVO_Bins bins;
    bins.read(o);
    // Comes before the histogram is made, so a refused size costs no memory.
    if (const std::string refusal = estimate_refusal(bins.estimate(kClassName, 1.0, merge->path("PVO")));
        !refusal.empty()) {
        result_failed(refusal + "; nothing made");
        return;
    }
    auto histogram = bins.histogram();

    int32_t shotRequirement = o.count("PickerShotPolygonRequirement");
    int32_t stationRequirement = o.count("PickerStationPolygonRequirement");
    std::shared_ptr<Polygon> polygon = merge->polygon();
    // An empty polygon stands in for a missing one, because it is both asked for its points and
    // written to the file.
    if (!polygon) polygon = std::make_shared<Polygon>();
    // Fewer than three points enclose no area, so both requirements are dropped; "PolygonUsed" is
    // then saved as "0" even if the options asked for a polygon.
    if (polygon->pointCount() < 3) shotRequirement = stationRequirement = 0;

    // A copy of the model grid through its record.
    auto gridRecord = std::make_shared<Buffer>(4096);
    merge->model_grid()->serialize(gridRecord);
    // The new buffer covers just the bytes written, up to the position. The same copy places the
    // midpoints and is saved, so the fold matches the grid in the file.
    auto grid = std::make_shared<ModelGrid>(std::make_shared<Buffer>(gridRecord->data(), gridRecord->position()));
    // A grid without nodes still gets a 1 x 1 array to save, while the bounds below use the true
    // counts, so nothing is added to it.
    auto fold = std::make_shared<Array_Double_2D>(std::max(1, grid->nodeCountX()), std::max(1, grid->nodeCountY()));
    fold->fill(0.0);
    const int32_t foldX = grid->nodeCountX(), foldY = grid->nodeCountY();

    auto geometry = TomoInversion_Tables::create(merge->shot_table(), merge->station_table());
    int64_t counter = 0;
    // A member keeps its value between runs, so it is set back here.
    m_accepted = 0;
    for (int c = 0; c < merge->connection_count(); ++c) {
        auto dataset = merge->connection(c);
        if (!dataset) continue;
        PVO_Walk walk(Iterator_DiskTableWithMergeGeometry::create(geometry, dataset), kClassName, c, pickName);
        Iterator_DiskTableWithMergeGeometry& it = walk.it();
        for (; walk.next(); ++counter) {
            if (counter % 2000000 == 0) {
                setPercent(100.0 * static_cast<double>(counter) / static_cast<double>(traceCount + 1));
                std::cout << "PVO_Job::run() " << " traces " << counter << " accepted " << m_accepted << std::endl;
            }
            const double pick = it.Pick;
            const double offset = it.Offset;
            if (!bins.accepted(pick, offset)) continue;
            // Requirement 1 keeps shots inside the polygon and 2 those outside. For 2, an inside
            // shot compares true with false, differs and is skipped. Stations are tested likewise,
            // and a trace must pass both.
            if (shotRequirement > 0 &&
                polygon->isInside(it.m_shotEasting, it.m_shotNorthing) != (shotRequirement == 1))
                continue;
            if (stationRequirement > 0 &&
                polygon->isInside(it.m_stationEasting, it.m_stationNorthing) != (stationRequirement == 1))
                continue;
            ++m_accepted;
            double fx = 0.0, fy = 0.0;
            grid->fractional(it.m_midpointX, it.m_midpointY, fx, fy);
            fx = std::trunc(fx);
            fy = std::trunc(fy);
            // Compared as doubles before the casts, so NaN or a far-off midpoint never becomes an
            // index. A trace off the grid is left out of the fold but can still enter the
            // histogram.
            if (fx >= 0.0 && fx < foldX && fy >= 0.0 && fy < foldY)
                fold->m_data[static_cast<int32_t>(fx)][static_cast<int32_t>(fy)] += 1.0;
            int32_t i = 0, j = 0;
            // A trace without a bin stays out of the histogram although it was accepted and may be
            // in the fold.
            if (bins.bin(offset, pick, i, j)) histogram->m_data[i][j] += 1.0;
        }
        // A walk that broke off leaves partial counts, so the run stops before fitting or saving
        // them.
        if (!it.failure().empty()) {
            result_failed(std::string(kClassName) + ": " + it.failure() + "; nothing saved");
            return;
        }
    }

    if (pvo_refuse_no_picks(*this, kClassName, pickName, m_accepted,
                            shotRequirement > 0 || stationRequirement > 0
                                ? "the maximum offset and time and the polygon requirements"
                                : "the maximum offset and time"))
        return;

    AANS_Profile_Test1D fit(bins.cellCount, bins.offsetBin);
    pvo_fit_points(*histogram, bins, fit);
    fit.update();
    const auto function = pvo_velocity_function(fit, bins);
    for (const auto& [z, v] : function) std::cout << "PVO_Job::run() " << " z " << z << " v " << v << std::endl;

    auto record = std::make_shared<DataStore>();
    bins.store(*record);
    record->value_set("Pick", pickName);
    record->value_set("PolygonUsed", shotRequirement > 0 || stationRequirement > 0 ? "1" : "0");
    // A starting size: the default histogram alone needs about 1.9 MB, so the buffer grows while
    // it is filled.
    auto b = std::make_shared<Buffer>(1 << 20);
    // The parts follow one another in a fixed order, so a reader must take them in the same order;
    // the magic and version come first to identify the layout.
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    record->serialize(b);
    histogram->serialize(b);
    fold->serialize(b);
    grid->serialize(b);
    polygon->serialize(b);
    b->putPointVector(function);
    b->putPointVector(fit.m_predictedCurve);

    // Asked for after the walk and the fit, so a refused or failed walk does not create the
    // folder.
    const RootPath folder = merge->folder_made("PVO");
    if (!folder.valid()) {
        result_failed(std::string(kClassName) + ": no PVO folder in the merge; the statistics could not be saved");
        return;
    }
    // The name check above held back four bytes for this extension, so the full file name stays
    // within the limit.
    const RootPath file = folder.child(name + ".pvo");
    if (!save_check(VelmoraFileSystem::instance().buffer_save_file(file, b, true), file)) return;
    result_success();
}

}  // namespace Tarnwick
