/*
 * Sorts a merge's traces into midpoint bins, in a named folder that appears only once it is whole.
 * The run reads the merge gather by gather, computes offsets, drops traces outside the limits and
 * hands the rest to one sort manager writing into a claimed folder. Buffers are flushed on the way
 * and emptied at the end, then the final sort runs and the claim is committed under the sort's
 * name. The manager has to be gone before the commit, and the read-back after it opens the sort at
 * its final place.
 */
#include "data/Job/Stack/cmpsort.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace Tarnwick {

namespace {

// The offset window keeps a trace only with its maximum at or above its
// minimum.
JobOption::Window maxOffsetWindow(const JobOptions& declared, DataStore& record)
{
    // A minimum of 40000 lifts the 30000 to 40000, so the window's first value cannot fall below
    // the minimum.
    const double minimum = declared.number(record, "leminoff");
    return JobOption::Window{std::max(30000.0, minimum), minimum, 100000.0, "\"leminoff\"", minimum};
}

}  // namespace

const JobOptions& CMPSort::declaredOptions()
{
    static const JobOptions options{
        // The sort made.
        JobOption::name("lename", true),
        JobOption::number("leminoff", 0.0, 0.0, 100000.0),
        JobOption::number("lemaxoff", 30000.0, 0.0, 100000.0).placedBy(maxOffsetWindow),
    };
    return options;
}

CMPSort::CMPSort() = default;
CMPSort::~CMPSort() = default;

void CMPSort::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    setJobName("Generate CMP sort");
    setCurrent("Scanning files");
    std::string mergeName;
    m_merge = sortjob_merge_open(*this, o, "CMPSort::run()", mergeName);
    if (!m_merge) return;

    m_sortName = o.text("lename");
    // The name becomes one folder under "SortCMP", so it is checked before any folder is made or
    // swept.
    if (const std::string why = path_name_refusal(m_sortName); !why.empty())
        return result_failed("CMPSort::run() refused sort name \"" + name_printable(m_sortName) + "\": " + why +
                             "; nothing sorted");
    const RootPath sorts = m_merge->folder_made("SortCMP");
    if (!sorts.valid()) return result_failed("CMPSort::run() no SortCMP folder; nothing sorted");
    const RootPath sortFolder = sorts.child(m_sortName);
    m_sortFolder = sortFolder;
    // The sort is written in a claim of the folder of sorts and takes the
    // place of the one of its name in one rename once whole: a run that
    // fails or is killed leaves the old sort (or none) at the name.
    BuildClaim::sweep(sorts);
    BuildClaim claim(sorts, BuildClaim::unique_key());
    if (std::string refusal; !claim.claim(refusal))
        return result_failed("CMPSort::run() " + refusal + "; nothing sorted");

    const double minOffset = o.number("leminoff");
    const double maxOffset = o.number("lemaxoff");
    const std::shared_ptr<ModelGrid> grid = m_merge->model_grid();

    std::shared_ptr<CmpSortManager> sort;
    const auto start = std::chrono::steady_clock::now();
    int64_t gathers = 0;
    m_merge->gather_iterator_start(true);
    while (m_merge->gather_iterator_next()) {
        const std::shared_ptr<Gather> g = m_merge->m_iterator_gather;
        // The range filter below reads the "Offset" header, so the offsets are computed first.
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        g->keepHeaderRange("Trace", "Offset", minOffset, maxOffset);
        if (g->traceCount() > 0) {
            // The manager is made at the first gather that keeps a trace, because the sample count
            // and interval come from that trace. A null manager after the loop therefore means
            // that no trace was kept.
            if (!sort) {
                const std::shared_ptr<Trace> first = g->getTrace(0, false);
                const std::shared_ptr<Array_Float_1D> samples = first->getSamples();
                const auto count = static_cast<int32_t>(samples ? samples->length : 0);
                sort = std::make_shared<CmpSortManager>(claim.path(), grid, count, first->m_sampleInterval, 0.0f);
            }
            sort->addGather(g);
        }
        setPercent(m_merge->m_iterator_percent);
        // Gathers that kept nothing count too, so the test comes after 100, 200, 300 gathers read,
        // whether or not a manager exists yet.
        if (++gathers % kFlushEvery == 0) {
            const auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cout << "CMPSort::run() " << " gathers " << gathers << " seconds " << seconds << std::endl;
            if (sort) sort->flush(kFlushThreshold);
        }
    }
    if (!sort)
        return result_failed("CMPSort::run() no gather keeps a trace within the offsets; nothing sorted");

    // A threshold of 0 asks for what is still buffered, including pieces too small for the flushes
    // above, before the final sort.
    sort->flush(0);
    setCurrent("final sort");
    const bool complete = sort->final_sort() && !sort->failed();
    // The manager was built on the claim's path, which the commit renames, so it is released
    // first.
    sort.reset();
    std::string refusal;
    if (complete && !claim.commit(sortFolder, BuildClaim::Target::Replaced, refusal))
        return result_failed("CMPSort::run() " + refusal + "; the sort is not in place");

    // Read-back of every kCheckStep-th bin; it only prints.
    if (complete) {
        CmpSortManager check(m_sortFolder);
        // The upper bound is left out: with bins from 10 to 250 the check reads 10, 110 and 210.
        for (int64_t x = check.MinBinX; x < check.MaxBinX; x += kCheckStep)
            for (int64_t y = check.MinBinY; y < check.MaxBinY; y += kCheckStep) {
                const auto t0 = std::chrono::steady_clock::now();
                const std::shared_ptr<Gather> bin = check.gather(static_cast<int32_t>(x), static_cast<int32_t>(y));
                const auto ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                std::cout << "CMPSort::run() " << " check " << x << " " << y << " traces " << bin->traceCount()
                          << " ms " << ms << std::endl;
            }
    }
    // An incomplete sort skipped the commit, so a sort already at the name is still there.
    if (!complete)
        return result_failed("CMPSort::run() the sort " + m_sortFolder.text() + " could not be written whole");
    result_success();
}

}  // namespace Tarnwick
