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

// The export file, made at the first line written, so that an export that
// writes no line leaves no file.
class PickTextFile {
public:
    explicit PickTextFile(std::string path) : m_path(std::move(path)) {}
    PickTextFile(const PickTextFile&) = delete;
    PickTextFile& operator=(const PickTextFile&) = delete;
    ~PickTextFile()
    {
        if (m_file) std::fclose(m_file);
    }
    // False once the file cannot be made.
    bool write(const char* line, int n)
    {
        if (!m_file && !m_failed) {
            m_file = std::fopen(m_path.c_str(), "wb");
            m_failed = m_file == nullptr;
        }
        if (!m_file) return false;
        std::fwrite(line, 1, static_cast<size_t>(n), m_file);
        ++m_lines;
        return true;
    }
    bool failed() const { return m_failed; }
    // Ends the run: the file's result recorded in the job, "nothing to do"
    // (`nothing`) when no line was written.
    void close(Job_Base& job, const char* className, const std::string& nothing)
    {
        if (m_failed) {
            job.result_failed(std::string(className) + ": cannot open \"" + m_path + "\" for writing");
            return;
        }
        if (m_lines == 0) {
            job.result_nothing_to_do(nothing);
            return;
        }
        const bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!ok || !closed) {
            job.result_failed(std::string(className) + ": writing \"" + m_path + "\" failed");
            return;
        }
        job.result_success();
    }

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    int64_t m_lines = 0;
};

// The start shared by both exports: the merge, refused when it gives
// nothing to export or when no output file is named.
std::shared_ptr<Program_Merge> openExport(Job_Base& job, const char* className, DataStore& o,
                                          const std::string& pickName)
{
    auto merge = mergejob_open(job, className, o.value_get("VelmoraPath", ""), o.value_get("Merge_Name", ""));
    if (!merge || mergejob_refuse_export(job, className, *merge, pickName)) return nullptr;
    if (o.value_get("File", "").empty()) {
        job.result_failed(std::string(className) + ": no output file");
        return nullptr;
    }
    return merge;
}

std::string noPick(const std::string& pickName, const Program_Merge& merge, const char* above)
{
    return "no pick of \"" + pickName + "\" in merge \"" + merge.mergeName() + "\" lies above " + above + " ms";
}

}  // namespace

void PickExport_XYP_Job::run()
{
    DataStore& o = *m_options;
    o.printContents("", true);
    setJobName("Pick export");
    const bool blank = PickText::blankForm(o.value_get("Delimit", "Comma"));
    const bool shotFirst = o.value_get_int("combShotOrRec", 0) != 0;
    const std::string pickName = o.value_get("pickName", "");
    auto merge = openExport(*this, kClassName, o, pickName);
    if (!merge) return;
    PickTextFile out(o.value_get("File", ""));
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
            if (!out.write(line, n)) break;
        }
        if (out.failed()) break;
    }
    out.close(*this, kClassName, noPick(pickName, *merge, "1"));
}

void PickExport_LinePointPick_Job::run()
{
    DataStore& o = *m_options;
    o.printContents("", true);
    setJobName("Pick export");
    const bool blank = PickText::blankForm(o.value_get("Delimit", "Comma"));
    const bool shotFirst = o.value_get_int("combShotOrRec", 0) != 0;
    const std::string pickName = o.value_get("pickName", "");
    auto merge = openExport(*this, kClassName, o, pickName);
    if (!merge) return;
    PickTextFile out(o.value_get("File", ""));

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
            if (!out.write(line, n)) break;
        }
        if (out.failed()) break;
    }
    out.close(*this, kClassName, noPick(pickName, *merge, "5"));
}

}  // namespace Tarnwick
