/*
 * Copies the gathers of one Cardovane project version into a new seismic or pick dataset and
 * builds a merge over it. The run refuses bad names, an unknown data root and a taken merge name
 * before it creates a folder. It then walks the IDs of the chosen lookup, reads each one's row
 * range as a gather, cuts it by polygon and offset, and hands what is left to the dataset builder.
 * The builder has to finish before the merge is built, since the merge takes the path it ended on.
 * A merge that fails withdraws the dataset; one that stands gets the moveout trend.
 */
#include "data/Job/Import/cardovanedirectimport.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/cardovane_lookup.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Import/cardovanedirectimport";

// Running minimum seeded with start: a null table, a missing column or a table without rows gives
// start back unchanged, and a NaN cell is passed over because it never compares as smaller.
double tableMinimum(const std::shared_ptr<Table>& table, const std::string& column, double start)
{
    if (!table) return start;
    const int32_t c = table->column_index(column, -1);
    if (c < 0) return start;
    for (int64_t r = 0; r < table->row_count(); ++r) start = std::min(start, table->getDouble(static_cast<uint64_t>(r), c));
    return start;
}

// Sibling geometry that carries no line and point numbers: the IDs become
// the point numbers, on line 0, so that the dataset can place every point.
void pointNumbersFill(Gather& g)
{
    const std::pair<const char*, const char*> sides[] = {{Hdr::Shot, Hdr::ShotID}, {Hdr::Station, Hdr::StationID}};
    for (const auto& [side, idColumn] : sides) {
        if (g.headerExists(side, Hdr::PointNumber)) continue;
        const int32_t id = g.headerIndex(Hdr::Trace, idColumn);
        if (id < 0) continue;
        // Both are asked before the headers are added below; asked afterwards they would find the
        // new headers, and the zeros would not be written.
        const bool hasLine = g.headerExists(side, Hdr::LineNumber);
        const bool hasIndex = g.headerExists(side, "PointIndex");
        int32_t line = 0, point = 0, index = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
            line = g.headerIndexAdd(side, Hdr::LineNumber, 3);
            point = g.headerIndexAdd(side, Hdr::PointNumber, 3);
            index = g.headerIndexAdd(side, "PointIndex", 3);
        }
        for (int32_t t = 0; t < g.traceCount(); ++t) {
            Trace& trace = *g.getTrace(t, false);
            trace.setHeader(point, trace.getHeader(id));
            if (!hasLine) trace.setHeader(line, 0.0);
            if (!hasIndex) trace.setHeader(index, 0.0);
        }
    }
}

// The same for a copy of a project geometry table.
std::shared_ptr<Table> withPointNumbers(const std::shared_ptr<Table>& table, const char* idColumn)
{
    if (!table || table->column_index(Hdr::PointNumber, -1) >= 0) return table;
    const int32_t id = table->column_index(idColumn, -1);
    if (id < 0) return table;
    const bool hasLine = table->column_index(Hdr::LineNumber, -1) >= 0;
    const bool hasIndex = table->column_index("PointIndex", -1) >= 0;
    // The columns go into the table passed in, not into a copy, so the caller must pass one it may
    // change.
    const int32_t point = table->column_add(Hdr::PointNumber, ColumnType::Int64);
    const int32_t line = table->column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t index = table->column_add("PointIndex", ColumnType::Int64);
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        table->putInt64(row, point, table->getInt64(row, id));
        if (!hasLine) table->putInt64(row, line, 0);
        if (!hasIndex) table->putInt64(row, index, 0);
    }
    return table;
}

}  // namespace

const char* CardovaneDirectImport::className() const
{
    return m_seismic ? CardovaneDirectImport_Seismic::kClassName : CardovaneDirectImport_Picks::kClassName;
}

std::string CardovaneDirectImport::dataset_name(const std::string& project, int k, bool sqlite)
{
    // For project "Alpha", k 0 gives "cardovane_import_Alpha" and k 2 gives
    // "cardovane_import_v2_Alpha"; ".db" follows for SQLite.
    return (k == 0 ? std::string("cardovane_import_") : "cardovane_import_v" + std::to_string(k) + "_") + project +
           (sqlite ? ".db" : "");
}

CardovaneDirectImport::Place CardovaneDirectImport::dataset_place(const DataRoot& root, const std::string& project,
                                                                  bool seismic, bool sqlite)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    sqlite = sqlite && seismic;
    Place place;
    place.folder =
        VelmoraAppData::datasets_kind_path(root, seismic ? (sqlite ? "Sqlite" : "Velmora_Seismic") : "Velmora_Picks");
    if (!place.folder.valid()) return place;
    // The versions after the first count from 1 for seismic datasets and
    // from 2 for pick datasets.
    for (int k = 0;; k = k == 0 ? (seismic ? 1 : 2) : k + 1) {
        place.name = dataset_name(project, k, sqlite);
        place.path = place.folder.child(place.name);
        // A name that cannot be a path ends the search as well, since a higher version does not
        // make it shorter. The place then goes back with an invalid path, and the caller finds the
        // reason through name_limit.
        if (!place.path.valid() || !(fs.dir_exists(place.path) || fs.file_exists(place.path))) break;
    }
    return place;
}

size_t CardovaneDirectImport::name_limit(const std::string& datasetName, const std::string& project)
{
    const size_t name = datasetName.size();
    // What the name holds beyond the project's is the overhead: "cardovane_import_v2_Alpha" is 25
    // bytes, less 5 for "Alpha" leaves 20, so the project may have kMaxNameBytes - 20. The two min
    // calls keep the unsigned subtractions from wrapping below zero; an overhead above the maximum
    // gives 0.
    return kMaxNameBytes - std::min(kMaxNameBytes, name - std::min(name, project.size()));
}

const JobOptions& CardovaneDirectImport::declaredOptions()
{
    static const JobOptions options{
        JobOption::choice("poly", "0", {"0", "1", "2", "3"}),
        JobOption::number("m_maxoff_edit_list", 12000.0, 10.0, 2000000.0),
        JobOption::number("binsize", 100.0, 1.0, 2000.0),
        // The Cardovane home, project and version read, the merge made and
        // the data root it goes into.
        JobOption::path("m_brellin_home", true),
        JobOption::name("cardovane_project", true),
        JobOption::name("version", true),
        JobOption::name("velmora_project", true),
        JobOption::path("m_cmbVelmoraData", true),
        JobOption::flag("m_chk_obfuscate", false),
        JobOption::flag("m_chk_sqlite", false),
        // The units the datasets are stored in.
        JobOption::choice("units", "Meters", {"Feet", "Meters"}),
        // Picks or seismic, as the window chose: the class name carries it.
        JobOption::ignored("seismic"),
    };
    return options;
}

void CardovaneDirectImport::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string name = className();

    const RootPath home = VelmoraAppData::root_path_of(o.text("m_brellin_home"));
    const std::string root = o.text("m_cmbVelmoraData");
    const std::string units = o.text("units");
    const std::string project = o.text("cardovane_project");
    const std::string version = o.text("version");
    int32_t poly = o.count("poly");
    const std::string mergeName = o.text("velmora_project");
    const double maxOffset = o.number("m_maxoff_edit_list");
    const double binSize = o.number("binsize");
    const bool obfuscate = o.flag("m_chk_obfuscate");
    const bool sqlite = m_seismic && o.flag("m_chk_sqlite");

    // The report shows the refused value in printable form, while the recorded result names only
    // the key and the reason.
    const auto refused = [&](const char* key, const std::string& value, const std::string& why) {
        VELMORA_REPORT(name + ": refused " + key + " \"" + name_printable(value) + "\": " + why);
        result_failed(name + ": refused " + key + ": " + why);
    };
    // The merge name becomes the merge's folder and nothing else.
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"cardovane_project", project},
                                     {"version", version}, {"velmora_project", mergeName}}) {
        if (const std::string why = path_name_refusal(value); !why.empty()) return refused(key, value, why);
    }
    if (!IPC::isKnownDataRoot(root)) {
        const std::string why = IPC::dataRootRefusal(name, root);
        VELMORA_REPORT(why);
        result_failed(why);
        return;
    }
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    // The dataset's name is made of the project's: refused before anything
    // is written when it would not be a name.
    const Place place = dataset_place(dataRoot, project, m_seismic, sqlite);
    if (!place.folder.valid()) {
        result_failed(name + ": no datasets folder can be used in " + root + "; nothing imported");
        return;
    }
    // This check on the project name allows for the prefix of the version found and for ".db",
    // which take their share of the length, so it can only follow dataset_place.
    if (const std::string why = path_name_refusal(project, name_limit(place.name, project)); !why.empty())
        return refused("cardovane_project", project, why);
    std::string path = place.path.text();

    if (MergeBuilder_SeismicDataset::merge_taken(mergeName, dataRoot)) {
        const std::string refusal = mergejob_taken_refusal(name, dataRoot, mergeName);
        VELMORA_REPORT(refusal);
        result_failed(refusal);
        return;
    }

    setJobName(m_seismic ? "Cardovane binary import" : "Cardovane >> Picks");

    if (!save_check(fs.dir_create(place.folder), place.folder)) return;
    m_datasetPath = place.path;

    Cardovane_Project p(home, project, version, true, false, true);
    // Both lookups and both tables are required whichever order is used: the choice below asks the
    // station lookup, and the tables of both sides feed the disguise minima and the pick dataset.
    if (!p.valid() || !p.ShotLookup || !p.StationLookup || !p.m_shotTable || !p.m_stationTable) {
        result_failed(name + ": the project " + project + " version " + version + " cannot be used");
        return;
    }

    std::vector<int64_t> ids;
    std::string order;
    std::shared_ptr<Cardovane_Lookup> lookup;
    if (p.StationLookup->sequential()) {
        lookup = p.StationLookup;
        order = "Station";
        log_time("Station sort", false, false, false);
    } else {
        lookup = p.ShotLookup;
        order = "Shot";
        log_time("Shot sort", false, false, false);
    }
    ids = lookup->ids();

    const std::string method = m_seismic ? (sqlite ? "DatasetMethod_SQLite" : "DatasetMethod_Seismic") : "DatasetMethod_KRV";
    SeismicDatasetBuilder builder(method, place.path, order, units, m_seismic, binSize);
    // Should another import take the name meanwhile, the next free one (the
    // k-th after the first, as `dataset_path` counts them).
    builder.m_nextName = [folder = place.folder, project, seismic = m_seismic, db = sqlite && m_seismic](int k) {
        // Captured by value, since the builder keeps the function. With k 1 a seismic dataset
        // becomes v1 and a pick dataset v2, the same numbering dataset_place uses.
        return folder.child(dataset_name(project, seismic ? k : k + 1, db));
    };
    // These hold when no gather gets through; otherwise the first one that does sets both again.
    builder.Digi = 4.0;
    builder.MaxTime = 2000.0;
    if (obfuscate) {
        // The minima are taken over both tables, so shots and stations share one reference point.
        // They come from the whole tables, before the polygon limits anything.
        builder.m_disguise = true;
        builder.ObfuscateMinX =
            std::min(tableMinimum(p.m_shotTable, "Easting", 1e300), tableMinimum(p.m_stationTable, "Easting", 1e300));
        builder.ObfuscateMinY = std::min(tableMinimum(p.m_shotTable, "Northing", 1e300),
                                         tableMinimum(p.m_stationTable, "Northing", 1e300));
    }
    // Has to come before the two flags: with poly left at 3 they would be true without a usable
    // polygon to test against.
    if (!p.m_polygon || p.m_polygon->pointCount() < 3) poly = 0;
    const bool shotsInside = poly == 1 || poly == 3;
    const bool stationsInside = poly == 2 || poly == 3;

    log_time("Project OK", false, false, false);
    log_value("num_gathers", static_cast<int64_t>(ids.size()), false);

    const int32_t minimumTraces = m_seismic ? 2 : 1;
    const int64_t every = m_seismic ? 100 : 1000;
    int64_t badCount = 0, read = 0, handed = 0;
    bool first = true;
    for (size_t g = 0; g < ids.size(); ++g) {
        // Taken from the index before the gather is read, so it stays below 100 in the loop: index
        // 50 of 200 gives 25.
        m_percent = static_cast<double>(g) * 100.0 / static_cast<double>(ids.size());
        if (g % 20 == 0 && m_reports) setPercent(m_percent);
        int64_t firstRow = 0, count = 0;
        lookup->entry(ids[g], firstRow, count);
        auto gather = count > 0 ? p.gather_range(firstRow, count, true) : std::shared_ptr<Gather>();
        const int32_t traces = gather ? gather->traceCount() : 0;
        if (traces < minimumTraces) {
            if (!m_seismic) {
                ++badCount;
                if (badCount % 1000 == 0) std::cout << name << "::run bad count " << badCount << std::endl;
            }
            continue;
        }
        // Counted before the limits, while handed is counted after them, so the difference in the
        // printed line is what polygon and offset removed.
        read += traces;
        if (poly != 0) gather = gather->subsetPolygon(p.m_polygon, shotsInside, stationsInside, false);
        // The offset header has to be filled before the range is applied, as that is the header it
        // reads. With the default maximum of 12000 a trace at 12500 is dropped.
        Tools_Gather::computeOffsetAndAzimuth(gather, false);
        gather->keepHeaderRange("Trace", "Offset", 0.0, maxOffset);
        // The limits can empty a gather. The minimum above is not applied again, so a seismic
        // gather cut down to one trace still goes in.
        if (gather->traceCount() < 1) continue;
        pointNumbersFill(*gather);
        // The trace length comes from the first gather that survives the limits, not the first one
        // read: 500 samples at an interval of 4 give a MaxTime of 2000. A trace without samples
        // gives 0. Later gathers do not change it.
        if (first) {
            const auto trace = gather->getTrace(0, false);
            const auto samples = trace->getSamples();
            builder.Digi = 4.0;
            builder.MaxTime = static_cast<float>(samples ? samples->length : 0) * trace->m_sampleInterval;
            first = false;
        }
        builder.add_gather(gather);
        handed += gather->traceCount();
        if (static_cast<int64_t>(g) % every == 0)
            std::cout << name << "::run gather " << g << " traces_read " << read << " traces_used " << handed
                      << std::endl;
    }
    // The pick dataset also gets the project's shot and station tables, each cut by the polygon
    // only when its side is limited: with poly 1 the station table stays whole.
    if (!m_seismic) {
        // Copies: the project's own tables stay as they are.
        builder.m_projectShotTable = withPointNumbers(
            p.m_shotTable->select_polygon(shotsInside ? p.m_polygon : nullptr, true, false), Hdr::ShotID);
        builder.m_projectStationTable = withPointNumbers(
            p.m_stationTable->select_polygon(stationsInside ? p.m_polygon : nullptr, true, false), Hdr::StationID);
    }
    if (!builder.finish()) {
        result_failed(name + ": the dataset " + path + " could not be finished");
        return;
    }
    // From here on the path the builder ended on counts, which differs from the planned one when
    // it had to take a later name.
    m_datasetPath = builder.m_path;
    path = m_datasetPath.text();

    MergeBuilder_SeismicDataset merge;
    if (sqlite)
        merge.m_sqliteDatasets.push_back(builder.m_path);
    else
        merge.m_binaryDatasets.push_back(builder.m_path);
    // A true result alone does not count: the merge must also be found under the data root before
    // the dataset is kept.
    if (!merge.build(mergeName, dataRoot, binSize, "Meters") ||
        !VelmoraAppData::merge_path_existing(dataRoot, mergeName).valid()) {
        // No merge uses the dataset: it goes from its name.
        builder.withdraw();
        result_failed(name + ": the merge " + mergeName + " could not be built");
        return;
    }
    builder.merged();
    // A project without a trend still gets the file, written from a default MoveoutTrendData.
    auto trend = std::make_shared<Buffer>(200);
    (p.m_trend ? p.m_trend : std::make_shared<MoveoutTrendData>())->serialize(trend);
    // The merge stands and is announced; a trend that did not land fails the
    // job, naming the file.
    const RootPath trendFile = VelmoraAppData::merge_exists(dataRoot, mergeName)
                                   ? VelmoraAppData::merge_file_path(dataRoot, mergeName, "MoveoutTrend")
                                   : RootPath();
    const bool trendSaved = save_check(fs.buffer_save_file(trendFile, trend, true), trendFile);
    IPC_Sender::instance()->send_mergeCreated(mergeName, root);
    if (trendSaved) result_success();
}

}  // namespace Tarnwick
