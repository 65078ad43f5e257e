#include "data/Job/Import/gli3dexport_job.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/picktext.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

// Nearest integer, halves away from zero; 0 for a value that is not finite.
int64_t roundedID(double v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::llround(v));
}

// The text of a value that reads back as the value stored. Elevations,
// depths and picks are held in float columns and reach the job widened to
// double: a value that is exactly a float is written as the float's shortest
// text (1234.5678, not 1234.5677490234375), which gives that float back;
// any other value, such as an easting held as a double, as the double's.
std::string number(double v)
{
    if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) {
        const auto f = static_cast<float>(v);
        if (static_cast<double>(f) == v) return format_shortest_c(f);
    }
    return format_shortest_c(v);
}

// The pick of a trace whose gather lacks the pick version.
constexpr double kNeverSet = -9999.0;

}  // namespace

const JobOptions& Gli3DExport_Job::declaredOptions()
{
    static const JobOptions options{
        // The file written; the job itself refuses an empty one.
        JobOption::path("file", false).writtenAt(),
        JobOption::flag("poly", false),
        // The pick column exported.
        JobOption::name("pickName", "Pick_User"),
    };
    return options;
}

void Gli3DExport_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("Gli3DExport_Job::run() ", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    auto merge = mergejob_open(*this, kClassName, root, mergeName, Program_Merge::Parts_TablesAndDatasets);
    if (!merge) return;
    setJobName("GLI3D pick export");

    const std::string pickName = o.text("pickName");
    auto polygon = std::make_shared<Polygon>();
    const RootPath polygonFile = merge->m_mergeFolder.child("polygon.csv");
    if (VelmoraFileSystem::instance().file_exists(polygonFile)) polygon->readCSV(polygonFile);
    const bool limit = polygon->pointCount() >= 3 && o.flag("poly");

    // A merge without datasets and a pick column that no dataset has would
    // both give a file of shots without picks told as done.
    if (mergejob_refuse_export(*this, kClassName, *merge, pickName)) return;
    std::shared_ptr<const Table> table = merge->order_table();

    // Made with the first block written: a run that writes no shot leaves no
    // file.
    const std::string file = o.text("file");
    if (file.empty()) {
        result_failed(std::string(kClassName) + ": no output file");
        return;
    }
    PickText::ExportFile out(*this, VelmoraAppData::root_path_of(file));
    const bool stationOrder = merge->m_order == Hdr::Station;
    const std::string kind = stationOrder ? Hdr::Station : Hdr::Shot;
    const std::string other = stationOrder ? Hdr::Shot : Hdr::Station;
    const std::string otherID = other + "ID";
    const Table& t = *table;
    const int32_t colID = t.column_grown(kind + "ID", ColumnType::Int64);
    const int32_t colKilled = t.column_grown(Hdr::Killed, ColumnType::Int32);
    const int32_t colE = t.column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t colN = t.column_grown(Hdr::Northing, ColumnType::Double);
    const int32_t colZ = t.column_grown(Hdr::Elevation, ColumnType::Double);
    const int32_t colDepth = t.column_grown(Hdr::Depth, ColumnType::Double);
    const int32_t colUphole = t.column_grown(Hdr::Uphole, ColumnType::Double);

    auto gather = std::make_shared<Gather>();
    std::vector<std::string> headerNames;
    const int64_t rows = t.row_count();
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (r % 100 == 0) std::cout << "Gli3DExport_Job::run()  " << " r " << r << " of " << rows << std::endl;
        if (t.getInt32(row, colKilled) != 0) continue;
        const int64_t id = t.getInt64(row, colID);
        const double e = t.getDouble(row, colE);
        const double n = t.getDouble(row, colN);
        const double z = t.getDouble(row, colZ);
        if (limit && !polygon->isInside(e, n)) continue;

        gather->clearTraces();
        merge->gather(gather, id, kind, false, headerNames, false);
        std::string text = "shot " + std::to_string(id) + " " + number(e) + " " + number(n) +
                           " " + number(z) + " " + number(t.getDouble(row, colDepth)) + " " +
                           number(t.getDouble(row, colUphole)) + "\n";

        int32_t hID, hE, hN, hZ, hPick;
        bool pickHeld;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            pickHeld = gather->headerExists(Hdr::Trace, pickName);
            hID = gather->headerIndexAdd(other, otherID, ColumnType::Int64);
            hE = gather->headerIndexAdd(other, Hdr::Easting, ColumnType::Double);
            hN = gather->headerIndexAdd(other, Hdr::Northing, ColumnType::Double);
            hZ = gather->headerIndexAdd(other, Hdr::Elevation, ColumnType::Double);
            hPick = gather->headerIndexAdd(Hdr::Trace, pickName, ColumnType::Double);
        }
        const int32_t traces = gather->traceCount();
        for (int32_t i = 0; i < traces; ++i) {
            auto trace = gather->getTrace(i, false);
            const double te = trace->getHeader(hE);
            const double tn = trace->getHeader(hN);
            if (limit && !polygon->isInside(te, tn)) continue;
            text += "trace " + std::to_string(roundedID(trace->getHeader(hID))) + " " + number(te) + " " +
                    number(tn) + " " + number(trace->getHeader(hZ)) + " " +
                    number(pickHeld ? trace->getHeader(hPick) : kNeverSet) + "\n";
        }
        if (!out.write(text)) return;
    }
    out.close(std::string("no live ") + (stationOrder ? "station" : "shot") + " of merge \"" + mergeName + "\"" +
              (limit ? " lies inside its polygon" : ""));
}

}  // namespace Tarnwick
