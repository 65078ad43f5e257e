#include "data/Job/Stack/offsetsort.h"

#include "data/Gather/gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>

namespace Tarnwick {

const JobOptions& OffsetSort::declaredOptions()
{
    static const JobOptions options{
        JobOption::number("lemaxOff", 20000.0, kSortMaxOffsetMin, kSortMaxOffsetMax),
        JobOption::number("leBinSize", 100.0, kSortBinSizeMin, kSortBinSizeMax),
    };
    return options;
}

OffsetSort::OffsetSort() { std::cout << "OffsetSort::OffsetSort()" << std::endl; }
OffsetSort::~OffsetSort() = default;

void OffsetSort::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    setJobName("Generate offset sorts");
    setCurrent("Scanning files");
    std::string mergeName;
    m_merge = sortjob_merge_open(*this, o, "OffsetSort::run()", mergeName);
    if (!m_merge) return;

    const double maxOffset = o.number("lemaxOff");
    const double binSize = o.number("leBinSize");
    const std::string name =
        format_c("MaxOff_%d__BinSize_%d", sortjob_rounded(maxOffset), sortjob_rounded(binSize));
    const RootPath sorts = m_merge->folder_made("OffsetSorts");
    if (!sorts.valid()) return result_failed("OffsetSort::run() no OffsetSorts folder; nothing sorted");
    const RootPath folder = sorts.child(name);
    // The sort is written in a claim of the folder of sorts and takes the
    // place of the one of its name in one rename once whole: a run that
    // fails or is killed leaves the old sort as it was (what killed runs
    // left goes first).
    BuildClaim::sweep(sorts);
    BuildClaim claim(sorts, BuildClaim::unique_key());
    std::string refusal;
    if (!claim.claim(refusal)) return result_failed("OffsetSort::run() " + refusal + "; nothing sorted");
    std::cout << "OffsetSort::run() " << " folder " << folder.text() << std::endl;

    Offset_Sort sort(name, claim.path(), binSize, maxOffset);
    const std::shared_ptr<const Table> table = m_merge->order_table();
    const std::string plane = table ? table->m_name : std::string("Shot");
    const int32_t idColumn = table ? table->column_grown(table->id_column_name(), 3) : -1;
    const int64_t rows = table ? table->row_count() : 0;
    auto gather = std::make_shared<Gather>();
    SortSampleCheck samples;
    std::vector<std::string> names;
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t id = table->getInt64(static_cast<uint64_t>(i), idColumn);
        gather->clearTraces();
        m_merge->gather(gather, id, plane, true, names, true);
        if (i % 100 == 0) setPercent(static_cast<double>(i) * 100.0 / static_cast<double>(rows));
        if (samples.accept(*gather)) sort.addGather(gather);
    }
    samples.report("OffsetSort::run()");
    if (!sort.finish()) {
        // Said with why (a full disk, an ended job) before the part written
        // goes with the claim: the old sort stays, and nobody is told that
        // one was made.
        save_failed(claim.path());
        return;
    }
    if (!claim.commit(folder, BuildClaim::Target::Replaced, refusal))
        return result_failed("OffsetSort::run() " + refusal + "; the sort is not in place");
    IPC_Sender::instance()->send_offsetCreated(mergeName);
    result_success();
}

}  // namespace Tarnwick
