/*
 * Exports the picks of a merge as text, in two forms that share their options, their opening
 * checks and their output class. Coordinates are written by walking the trace tables of each
 * connection in turn, line and point numbers by loading one gather per row of the order table. In
 * both, a trace passes a threshold test, is formatted into a fixed buffer and is handed to the
 * output, and a failed write ends the loops. Closing the output comes last and supplies the
 * message for a run in which no pick passed.
 */
#include "data/Job/Import/pickexport_xyp_job.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/pickexport_linepointpick_job.h"
#include "data/Job/Import/picktext.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/pickexport_xyp_job";

// The start shared by both exports: the merge, refused without a pick
// column's name, when it gives nothing to export or when no output file is
// named.
std::shared_ptr<Program_Merge> openExport(Job_Base& job, const char* className, const JobRecord& o,
                                          const std::string& pickName)
{
    // Must be caught here, because `mergejob_refuse_export` takes an empty name as a request to
    // skip the column test.
    if (pickName.empty()) {
        job.result_failed(std::string(className) + ": no pick column named");
        return nullptr;
    }
    auto merge = mergejob_open(job, className, o.root(), o.merge(),
                               Program_Merge::Parts_TablesAndDatasets);
    // The null test has to stay first, since the second call dereferences the merge.
    if (!merge || mergejob_refuse_export(job, className, *merge, pickName)) return nullptr;
    if (o.text("File").empty()) {
        job.result_failed(std::string(className) + ": no output file");
        return nullptr;
    }
    return merge;
}

// `above` is only text: it has to agree with the threshold the calling run compares with, "1" for
// 1.0f and "5" for 5.0.
std::string noPick(const std::string& pickName, const Program_Merge& merge, const char* above)
{
    return "no pick of \"" + pickName + "\" in merge \"" + merge.mergeName() + "\" lies above " + above + " ms";
}

}  // namespace

const JobOptions& PickExport_XYP_Job::declaredOptions()
{
    static const JobOptions options{
        // The receiver first, or the shot first.
        JobOption::choice("combShotOrRec", "0", {"0", "1"}),
        JobOption::choice("Delimit", "Comma", {"Comma", "Space"}),
        // The pick column exported, and the file written.
        JobOption::name("pickName", true),
        JobOption::path("File", true).writtenAt(),
    };
    return options;
}

void PickExport_XYP_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    setJobName("Pick export");
    const bool blank = PickText::blankForm(o.text("Delimit"));
    const bool shotFirst = o.count("combShotOrRec") != 0;
    const std::string pickName = o.text("pickName");
    auto merge = openExport(*this, kClassName, o, pickName);
    if (!merge) return;
    // Created only after every opening check has passed, so a refused job returns before there is
    // an output object.
    PickText::ExportFile out(*this, VelmoraAppData::root_path_of(o.text("File")));
    const int64_t traceCount = merge->dataStore()->value_get_int64("TraceCount", 0);

    // Built once from the merge's shot and station tables and shared by the walks of all
    // connections.
    auto geometry = TomoInversion_Tables::create(merge->shot_table(), merge->station_table());
    int64_t e = 0;
    char line[256];
    for (int c = 0; c < merge->connection_count(); ++c) {
        auto dataset = merge->connection(c);
        if (!dataset) continue;
        Iterator_DiskTableWithMergeGeometry walk(geometry, dataset);
        walk.m_limitColumns = true;
        walk.m_pickColumnName = pickName;
        // Starts afresh for each connection, so every connection without the column is named once,
        // however many windows its walk loads.
        bool missingReported = false;
        while (walk.next()) {
            if (walk.m_newWindow && walk.m_colPick == Iterator_DiskTableWithMergeGeometry::kNoColumn &&
                !missingReported) {
                VELMORA_REPORT("PickExport_XYP_Job: connection " + std::to_string(c) + " has no pick column \"" +
                               pickName + "\"");
                missingReported = true;
            }
            // Counts every trace walked, across connections and before the pick test, so progress
            // follows the work done and not the lines written.
            ++e;
            if (e % 2000000 == 0) {
                // The added 1 keeps the divisor above zero when the store has no TraceCount and
                // the default 0 is used. With a count of 7999999, the report at trace 2000000 is
                // 25 percent.
                setPercent(100.0 * static_cast<double>(e) / static_cast<double>(traceCount + 1));
                std::cout << "PickExport_XYP_Job::run() " << e << std::endl;
            }
            const float pick = walk.Pick;
            // Written as a negated comparison so that a NaN is skipped too. A pick of exactly 1.0
            // is left out, one of 1.5 is written.
            if (!(pick > 1.0f)) continue;
            const int n = PickText::xyp_line(line, sizeof line, blank, shotFirst, walk.m_shotEasting,
                                             walk.m_shotNorthing, walk.m_stationEasting, walk.m_stationNorthing, pick);
            // Leaves only the walk; the test of `out.failed()` below ends the loop over the
            // connections.
            if (!out.write(line, n)) break;
        }
        // The walk also stops when it fails, so its failure text is checked before the traces seen
        // so far can pass for the whole connection.
        if (!walk.failure().empty()) out.abandon("PickExport_XYP_Job: " + walk.failure());
        if (out.failed()) break;
    }
    out.close(noPick(pickName, *merge, "1"));
}

const JobOptions& PickExport_LinePointPick_Job::declaredOptions() { return PickExport_XYP_Job::declaredOptions(); }

void PickExport_LinePointPick_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    setJobName("Pick export");
    const bool blank = PickText::blankForm(o.text("Delimit"));
    const bool shotFirst = o.count("combShotOrRec") != 0;
    const std::string pickName = o.text("pickName");
    auto merge = openExport(*this, kClassName, o, pickName);
    if (!merge) return;
    PickText::ExportFile out(*this, VelmoraAppData::root_path_of(o.text("File")));

    // Any order other than Station is treated as shot order; `kind` then selects both the ID
    // column and the kind of gather loaded.
    const bool stationOrder = merge->m_order == Hdr::Station;
    const std::string kind = stationOrder ? Hdr::Station : Hdr::Shot;
    std::shared_ptr<const Table> table = merge->order_table();
    const int32_t colID = table->column_grown(kind + "ID", ColumnType::Int64);
    // One gather serves all rows, emptied before each load so that no trace of the previous row is
    // carried over.
    auto gather = std::make_shared<Gather>();
    std::vector<std::string> headerNames;
    char line[256];
    const int64_t rows = table->row_count();
    for (int64_t i = 0; i < rows; ++i) {
        // Runs only when there is at least one row, so the division is never by zero; row 50 of
        // 200 reports 25 percent.
        if (i % 50 == 0) setPercent(100.0 * static_cast<double>(i) / static_cast<double>(rows));
        const int64_t id = table->getInt64(static_cast<uint64_t>(i), colID);
        gather->clearTraces();
        merge->gather(gather, id, kind, false, headerNames, false);
        int32_t hPick, hShotLine, hShotPoint, hRecLine, hRecPoint;
        bool pickHeld;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            // Has to be asked before `headerIndexAdd`, which adds the column when it is absent and
            // would make the answer true regardless.
            pickHeld = gather->headerExists(Hdr::Trace, pickName);
            hPick = gather->headerIndexAdd(Hdr::Trace, pickName, ColumnType::Float);
            hShotLine = gather->headerIndex(Hdr::Shot, Hdr::LineNumber);
            hShotPoint = gather->headerIndex(Hdr::Shot, Hdr::PointNumber);
            hRecLine = gather->headerIndex(Hdr::Station, Hdr::LineNumber);
            hRecPoint = gather->headerIndex(Hdr::Station, Hdr::PointNumber);
        }
        const int32_t traces = gather->traceCount();
        for (int32_t t = 0; t < traces; ++t) {
            auto trace = gather->getTrace(t, false);
            // A gather without the column gives each trace -9999, which the next test drops, so an
            // added column's contents are never taken for picks.
            const double pick = !pickHeld || hPick < 0 ? -9999.0 : trace->getHeader(hPick);
            // A NaN and a pick of exactly 5.0 are both dropped; 5.5 is written.
            if (!(pick > 5.0)) continue;
            // A line or point number that cannot be had is passed on as -9999; the trace is still
            // written, since only the pick decides.
            const int n = PickText::linePoint_line(
                line, sizeof line, blank, shotFirst, trace->getHeaderIntOr(hShotLine, -9999),
                trace->getHeaderIntOr(hShotPoint, -9999), trace->getHeaderIntOr(hRecLine, -9999),
                trace->getHeaderIntOr(hRecPoint, -9999), pick);
            if (!out.write(line, n)) break;
        }
        if (out.failed()) break;
    }
    // Reached after a failed write as well, so the output object is closed on either way out of
    // the loop.
    out.close(noPick(pickName, *merge, "5"));
}

}  // namespace Tarnwick
