#include "data/Job/Import/pickexport_xyp_job.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/pickexport_linepointpick_job.h"
#include "data/Job/Import/picktext.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/pickexport_xyp_job";

// The output file, or null after the failure line.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> openOutput(const std::string& file, const char* failure)
{
    std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "wb");
    if (!f) std::cout << failure << file << std::endl;
    return {f, &std::fclose};
}

}  // namespace

void PickExport_XYP_Job::run()
{
    DataStore& o = *m_options;
    o.printContents("", true);
    setJobName("Pick export");
    const std::string mergeName = o.value_get("Merge_Name", "");
    const std::string root = o.value_get("VelmoraPath", "");
    const bool blank = PickText::blankForm(o.value_get("Delimit", "Comma"));
    const bool shotFirst = o.value_get_int("combShotOrRec", 0) != 0;
    if (root.empty() || !VelmoraFileSystem::instance().dir_exists(root)) {
        result_failed(std::string(kClassName) + ": no data root \"" + root + "\"");
        return;
    }
    const std::string file = o.value_get("File", "");
    auto out = openOutput(file, "PickExport_XYP_Job::run() FAIL:  ");
    if (!out) {
        result_failed(std::string(kClassName) + ": cannot open \"" + file + "\" for writing");
        return;
    }
    auto merge = mergejob_open(*this, kClassName, root, mergeName);
    if (!merge) return;
    const std::string pickName = o.value_get("pickName", "");
    const int64_t traceCount = merge->dataStore()->value_get_int64("TraceCount", 0);

    auto geometry = TomoInversion_Tables::create(merge->shot_table(), merge->station_table());
    int64_t e = 0;
    char line[256];
    for (int c = 0; c < merge->connection_count(); ++c) {
        auto dataset = merge->connection(c);
        if (!dataset) continue;
        Iterator_DiskTableWithMergeGeometry walk(geometry, dataset);
        walk.m_limitColumns = true;
        walk.m_pickColumnName = pickName;
        bool missingReported = false;
        while (walk.next()) {
            if (walk.m_newWindow && walk.m_colPick == Iterator_DiskTableWithMergeGeometry::kNoColumn &&
                !missingReported) {
                VELMORA_REPORT("PickExport_XYP_Job: connection " + std::to_string(c) + " has no pick column \"" +
                               pickName + "\"");
                missingReported = true;
            }
            ++e;
            if (e % 2000000 == 0) {
                setPercent(100.0 * static_cast<double>(e) / static_cast<double>(traceCount + 1));
                std::cout << "PickExport_XYP_Job::run() " << e << std::endl;
            }
            const float pick = walk.Pick;
            if (!(pick > 1.0f)) continue;
            const int n = PickText::xyp_line(line, sizeof line, blank, shotFirst, walk.m_shotEasting,
                                             walk.m_shotNorthing, walk.m_stationEasting, walk.m_stationNorthing, pick);
            std::fwrite(line, 1, static_cast<size_t>(n), out.get());
        }
    }
    const bool ok = std::fflush(out.get()) == 0 && !std::ferror(out.get());
    out.reset();
    if (!ok) {
        result_failed(std::string(kClassName) + ": writing \"" + file + "\" failed");
        return;
    }
    finish();
}

void PickExport_LinePointPick_Job::run()
{
    DataStore& o = *m_options;
    o.printContents("", true);
    setJobName("Pick export");
    const std::string mergeName = o.value_get("Merge_Name", "");
    const std::string root = o.value_get("VelmoraPath", "");
    const bool blank = PickText::blankForm(o.value_get("Delimit", "Comma"));
    const bool shotFirst = o.value_get_int("combShotOrRec", 0) != 0;
    if (root.empty() || !VelmoraFileSystem::instance().dir_exists(root)) {
        result_failed(std::string(kClassName) + ": no data root \"" + root + "\"");
        return;
    }
    const std::string file = o.value_get("File", "");
    auto out = openOutput(file, "PickExport_LinePointPick_Job::run() FAIL:  ");
    if (!out) {
        result_failed(std::string(kClassName) + ": cannot open \"" + file + "\" for writing");
        return;
    }
    auto merge = mergejob_open(*this, kClassName, root, mergeName);
    if (!merge) return;
    const std::string pickName = o.value_get("pickName", "");

    const bool stationOrder = merge->m_order == Hdr::Station;
    const std::string kind = stationOrder ? Hdr::Station : Hdr::Shot;
    std::shared_ptr<Table> table = merge->order_table();
    const int32_t colID = table->column_add(kind + "ID", ColumnType::Int64);
    auto gather = std::make_shared<Gather>();
    std::vector<std::string> headerNames;
    char line[256];
    const int64_t rows = table->row_count();
    for (int64_t i = 0; i < rows; ++i) {
        if (i % 50 == 0) setPercent(100.0 * static_cast<double>(i) / static_cast<double>(rows));
        const int64_t id = table->getInt64(static_cast<uint64_t>(i), colID);
        gather->clearTraces();
        merge->gather(gather, id, kind, false, headerNames, false);
        int32_t hPick, hShotLine, hShotPoint, hRecLine, hRecPoint;
        bool pickHeld;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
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
            const double pick = !pickHeld || hPick < 0 ? -9999.0 : trace->getHeader(hPick);
            if (!(pick > 5.0)) continue;
            const int n = PickText::linePoint_line(
                line, sizeof line, blank, shotFirst, trace->getHeaderIntOr(hShotLine, -9999),
                trace->getHeaderIntOr(hShotPoint, -9999), trace->getHeaderIntOr(hRecLine, -9999),
                trace->getHeaderIntOr(hRecPoint, -9999), pick);
            std::fwrite(line, 1, static_cast<size_t>(n), out.get());
        }
    }
    const bool ok = std::fflush(out.get()) == 0 && !std::ferror(out.get());
    out.reset();
    if (!ok) {
        result_failed(std::string(kClassName) + ": writing \"" + file + "\" failed");
        return;
    }
    finish();
}

}  // namespace Tarnwick
