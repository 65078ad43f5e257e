// Grid pick collections as post-stack SEG-Y volumes: one list interpolated
// over the grid and written trace by trace (CdpX, CdpY, Inline and Crossline
// at bytes 181, 185, 189 and 193), and such a volume sampled back into picks
// every 40 ms.
#include "data/Velocity/velocity_ic.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/pick_stacker.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/velocity_ic_segy";

// The samples between two picks of an imported trace: 40 ms, at least one
// sample (above 80 ms the rounded step would be 0).
int32_t samplingStep(float dt) { return std::max<int32_t>(1, static_cast<int32_t>(40.0f / dt + 0.5f)); }

}  // namespace

// Interpolates the list over the whole grid first, then walks the grid lines at the given step and
// hands the traces to the writer in batches. The result counts the traces put into the gather, so
// it is 0 on every early return.
int64_t VIC_PickCollection::export_segy(const std::shared_ptr<Grid3D>& grid, float time0, float digi, int32_t count,
                                        const std::string& name, const std::string& path, int32_t step)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // This test comes before the grid and count are looked at, so a list without picks removes the
    // file even when no grid is given. A volume from an earlier export then does not stay behind
    // under that path.
    if (pick_count(name) == 0) {
        fs.file_remove(VelmoraAppData::root_path_of(path));
        return 0;
    }
    if (!grid || count <= 0) return 0;
    // A step of 0 would keep both loops below on the same line forever, and a negative one would
    // walk away from the end.
    step = std::max<int32_t>(step, 1);
    const auto volume = interpolate_volume(name, time0, digi, count, grid);
    if (!volume) return 0;
    std::cout << "VIC_PickCollection::export_segy " << " att " << name << "  size1 " << volume->length1()
              << "  size2 " << volume->length2() << "  size3 " << volume->length3() << std::endl;
    const int32_t firstInline = grid->minInline(), lastInline = grid->maxInline();
    const int32_t firstCrossline = grid->minCrossline(), lastCrossline = grid->maxCrossline();
    std::cout << "VIC_PickCollection::export_segy " << " att " << name << "   " << firstInline << "   " << lastInline
              << "   " << firstCrossline << "   " << lastCrossline << std::endl;

    // The writer is constructed only after the volume exists, so a missing grid or a failed
    // interpolation returns before the target path is handed to it.
    SegyExporter writer(Pick_Stacker::poststack_dictionary(), VelmoraAppData::root_path_of(path), count, digi,
                        {format_c("Export %s ", name.c_str())});
    if (!writer.isOpen()) return 0;
    auto gather = Gather::create(nullptr, nullptr, time0, digi, count);
    // The header slots are looked up once here, under the gather's mutex, and reused for every
    // trace in the loops.
    int32_t slotX = 0, slotY = 0, slotInline = 0, slotCrossline = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        slotX = gather->headerIndexAdd("Trace", "CdpX", 1);
        slotY = gather->headerIndexAdd("Trace", "CdpY", 1);
        slotInline = gather->headerIndexAdd("Trace", "Inline", 1);
        slotCrossline = gather->headerIndexAdd("Trace", "Crossline", 1);
    }
    std::vector<float> samples(static_cast<size_t>(count));
    int64_t written = 0;
    // The counters are 64 bits wide, so adding a large step near the top of the 32-bit range
    // cannot overflow before the end test is made.
    for (int64_t il = firstInline; il <= lastInline; il += step) {
        // These two feed only the progress line. The start values lie far outside so that the
        // first trace of the row replaces both.
        int64_t minC = 10000000, maxC = -10000000;
        for (int64_t xl = firstCrossline; xl <= lastCrossline; xl += step) {
            // The volume holds every grid line, whatever the step, so its indexes are plain
            // offsets from the first line. With first inline 100 and step 5, the third exported
            // inline is 110 and reads index 10, not 2.
            const auto ci = static_cast<int32_t>(il - firstInline);
            const auto cj = static_cast<int32_t>(xl - firstCrossline);
            // Cells without a trace are left out of the file and of the count. The sample buffer
            // is used only after get_trace has reported success.
            if (!volume->has_trace(ci, cj) || !volume->get_trace(ci, cj, samples.data())) continue;
            auto trace = gather->newTrace();
            trace->m_startTime = time0;
            trace->m_sampleInterval = digi;
            trace->setHeaderInt(slotInline, static_cast<int32_t>(il));
            trace->setHeaderInt(slotCrossline, static_cast<int32_t>(xl));
            const double x = grid->cdpX(static_cast<double>(il), static_cast<double>(xl));
            const double y = grid->cdpY(static_cast<double>(il), static_cast<double>(xl));
            // For coordinates from zero up this rounds to the nearest whole number: 1234.6 becomes
            // 1235.1 and is cut to 1235.
            trace->setHeader(slotX, std::trunc(x + 0.5));
            trace->setHeader(slotY, std::trunc(y + 0.5));
            trace->setSamples(count, samples.data(), true);
            minC = std::min(minC, xl - firstCrossline);
            maxC = std::max(maxC, xl - firstCrossline);
            ++written;
            // The test follows the insertion, so a batch goes out when it reaches 1001 traces.
            // Batches run on across inlines. The gather must be cleared after each one, or its
            // traces would be written again with the next.
            if (gather->traceCount() > 1000) {
                writer.appendEnsemble(gather, false);
                gather->clearTraces();
            }
        }
        if ((il - firstInline) % 20 == 0)
            std::cout << "VIC_PickCollection::export_segy " << " att " << name << " i " << il << " min c "
                      << minC + firstCrossline << " max c " << maxC + firstCrossline << "   " << firstInline << "   "
                      << lastInline << std::endl;
    }
    // Writes what is left after the last full batch: 2500 traces go out as 1001, 1001 and 498.
    if (gather->traceCount() > 0) writer.appendEnsemble(gather, false);
    return written;
}

bool VIC_PickCollection::import_segy(const std::string& name, const RootPath& segyPath, const RootPath& dictionaryPath)
{
    Segy segy;
    segy.setFileName(segyPath);
    if (!segy.valid() || segy.traceCount() <= 0) return false;
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(dictionaryPath);
    auto gather = Gather::create(nullptr, nullptr, 0.0f, segy.sampleInterval(), segy.samplesPerTrace());
    // Traces past the first million are not read and so give no picks.
    segy.readGather(gather, dictionary, true, true, 0, std::min<int64_t>(segy.traceCount(), 1000000));
    // The numbers that place a trace come from these two headers, so without either of them no
    // location could be found for its picks.
    if (!gather->headerExists("Trace", "Inline") || !gather->headerExists("Trace", "Crossline")) return false;
    const int32_t slotInline = gather->headerIndex("Trace", "Inline");
    const int32_t slotCrossline = gather->headerIndex("Trace", "Crossline");

    // Every trace is taken (or skipped) before the list changes, so that a
    // file that gives no function leaves the picks as they were.
    bool badIntervalReported = false, shortReported = false;
    const int32_t traces = gather->traceCount();
    std::vector<int32_t> used;
    for (int32_t t = 0; t < traces; ++t) {
        const auto trace = gather->getTrace(t, false);
        const float dt = trace->m_sampleInterval;
        // Must come before samplingStep is called, which divides by the interval: zero would give
        // an infinite quotient that has no valid integer conversion.
        if (!std::isfinite(dt) || !(dt > 0.0f)) {
            if (!badIntervalReported)
                VELMORA_REPORT("import_segy: sample interval " + format_c("%g", static_cast<double>(dt)) +
                               " refused in " + segyPath.text());
            badIntervalReported = true;
            continue;
        }
        const auto samples = trace->getSamples();
        // The first pick is taken at index step, so a trace needs at least one sample more than
        // the step. At 4 ms the step is 10: a trace of 10 samples gives nothing, one of 11 gives a
        // single pick at 40 ms.
        if (!samples || samples->length <= static_cast<uint64_t>(samplingStep(dt))) {
            if (!shortReported)
                VELMORA_REPORT("import_segy: traces without samples or too short skipped in " + segyPath.text());
            shortReported = true;
            continue;
        }
        used.push_back(t);
    }
    if (used.empty()) return false;

    // From here on the collection changes. At least one usable trace is known, so the old picks
    // are not dropped for nothing.
    list_clear_all(name);
    for (const int32_t t : used) {
        const auto trace = gather->getTrace(t, false);
        const float dt = trace->m_sampleInterval;
        const auto step = static_cast<uint64_t>(samplingStep(dt));
        const auto samples = trace->getSamples();
        // With whole grid numbers, a limit of 1 accepts only a location at the trace's own inline
        // and crossline; otherwise a new one is made.
        const auto location = location_get(trace->getHeaderInt(slotInline), trace->getHeaderInt(slotCrossline), 1);
        const auto list = location->list_get(name);
        // Sample 0 never becomes a pick, and times count from zero at the trace's first sample. At
        // 4 ms the indexes 10, 20 and 30 give picks at 40, 80 and 120 ms.
        for (uint64_t s = step; s < samples->length; s += step)
            list->pick_add(static_cast<double>(static_cast<float>(s) * dt), samples->m_data[s], 40.0);
    }
    return true;
}

}  // namespace Tarnwick
