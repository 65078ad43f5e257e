/*
 * Builds small valid folder trees for the fuzz targets, keeps them in memory and swaps one file at
 * a time for fuzz bytes. A layout function writes its tree once, snapshots it into one or more
 * states, and pairs replaceable files with the index of the state they belong to. For an input,
 * `place` restores that state over the layout's root, then writes the input over the chosen file;
 * `seed` hands out the file's original bytes from the snapshot. Snapshots must therefore be taken
 * after the writers have finished and before any input is placed. `useDataset` is the separate
 * part that drives an opened dataset through its read, pick, kill and sort calls.
 */
#include "fuzz/fuzzfolders.h"

#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Seismic/offset_sort.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/grids.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/Stack/stack_old.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Shared/velmora.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <iostream>

namespace Tarnwick::Fuzz {

namespace {

// A file that can't be opened gives an empty vector, the same result as a file of no bytes, so a
// caller can't tell the two apart.
std::vector<uint8_t> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

// The geometry merge "M" of a data root, with a binary dataset connected.
void writeMerge(const std::string& root)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root)));
    {
        // The inner scope ends this object before the same merge folder is opened again below to
        // receive its polygon, locations, trends and notes.
        Program_Merge created("M", VelmoraAppData::data_root(root), Test::pointTable("Shot", 1000, 3), Test::pointTable("Station", 2000, 3));
    }
    // The dataset's IDs 10, 11 and 20..22 are the merge's 1000, 1001 and
    // 2000..2002 by position. The connection names the folder relative to the
    // data root, so that it is found wherever the root lies.
    Test::writeDatasetFolder(root + "/Datasets/data1");
    auto c = std::make_shared<DataStore>();
    // The path has no leading root because the layout may be built in a different scratch folder
    // on each run; an absolute path would tie the stored connection to one of them.
    c->value_set("Path", "Datasets/data1");
    c->value_set(Hdr::ConnectionID, "1");
    c->value_set("Order", "Shot");
    c->value_set(Hdr::DatasetMethod, Hdr::DatasetMethod_Seismic);
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root + "/Merges/M/DatasetConnections")));
    // The file name carries the same number as the ConnectionID stored inside it, and its folder
    // has to exist before the save.
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(root + "/Merges/M/DatasetConnections/id_1.connection"), c));

    Program_Merge merge("M", VelmoraAppData::data_root(root), false, -9999);
    auto polygon = std::make_shared<Polygon>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{900, 4900}, {1100, 4900}, {1100, 5100}})
        polygon->addPoint(x, y);
    VELMORA_SETUP(merge.polygon_set(polygon));
    auto location = std::make_shared<Location>();
    location->m_x = 1010;
    location->m_y = 5000;
    location->m_name = "P1";
    location->m_pairs = {{5, 800}, {20, 1500}};
    merge.m_locations = {location};
    VELMORA_SETUP(merge.locations_save());
    auto trend = std::make_shared<MoveoutTrendData_Location>();
    trend->m_x = 1000;
    trend->m_y = 5000;
    trend->pick_add(100, 40, 5);
    trend->pick_add(400, 120, 5);
    // The trend with two picks and the azimuth trend with one entry are both filled in before
    // `moveoutTrend_save` is called, as nothing later in this function changes them.
    merge.m_moveoutTrend->m_list.push_back(trend);
    merge.m_moveoutTrendAzimuth->add(1000, 5000, 50)->entry_add(500, 0.5, 120);
    VELMORA_SETUP(merge.moveoutTrend_save());
    VELMORA_SETUP(merge.notes_add("first note"));
    merge.history_append("picked", true, true, true);
    VELMORA_SETUP(merge.pickModHistory_append("Pick_User", "edit", "file"));
}

// The tree below `root` as it is, every file of it replaced in name order.
FolderLayout wholeTree(const std::string& root)
{
    FolderLayout layout;
    layout.root = root;
    layout.states.emplace_back(root);
    // The position in this list is what a selector picks. With files a, b and c, selector 1 means
    // b; if a writer adds a file "aa", selector 1 means that one and the later files move up, so
    // existing fuzz inputs then land on other files.
    for (const auto& file : layout.states[0].m_files) layout.files.emplace_back(file.first, 0);
    return layout;
}

}  // namespace

// Walks the folder recursively, hidden entries included and symbolic links left out, and holds
// every file's bytes in memory, so trees should stay small. Folders are recorded on their own
// because an empty one would otherwise be lost on restore. A folder that doesn't exist gives an
// empty snapshot.
FolderSnapshot::FolderSnapshot(const std::string& folder)
{
    const QDir base(QString::fromStdString(folder));
    QDirIterator it(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the snapshot's folder, so "/s/tree/Datasets/x" is kept as
        // "Datasets/x" when the folder is "/s/tree". That lets `restore` write the tree to any
        // place and lets layouts name files without the root.
        const std::string relative = base.relativeFilePath(path).toStdString();
        if (it.fileInfo().isDir()) m_folders.insert(relative);
        else m_files[relative] = readAll(path);
    }
}

// Makes `folder` equal to the snapshot, whatever it held before. Everything in it is deleted, so
// it must be a folder that belongs to the fuzz target alone.
void FolderSnapshot::restore(const std::string& folder) const
{
    // Removing first matters: files that the previous input made the program create, such as side
    // tables or lookups, would otherwise survive and change how the next input behaves.
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    // Folders come back before files, so the parent of each file is there when the file is
    // written.
    for (const std::string& f : m_folders) QDir().mkpath(QString::fromStdString(folder + "/" + f));
    for (const auto& [relative, bytes] : m_files) writeFile(folder + "/" + relative, bytes.data(), bytes.size());
}

// A path the snapshot doesn't hold gives an empty vector, as an empty file does.
std::vector<uint8_t> FolderSnapshot::bytes(const std::string& relative) const
{
    const auto it = m_files.find(relative);
    return it == m_files.end() ? std::vector<uint8_t>() : it->second;
}

// Restores the whole tree for the chosen file's state and then overwrites that one file, so an
// input meets exactly one file that differs from the valid tree. Returns the full path written.
std::string FolderLayout::place(uint8_t selector, const uint8_t* data, size_t size) const
{
    // Wraps around the list, which must not be empty. With the 15 files of the merge layout,
    // selector 17 gives 17 % 15 = 2, the third entry, "History.txt".
    const auto& [relative, state] = files[selector % files.size()];
    states[state].restore(root);
    const std::string path = root + "/" + relative;
    // A listed file need not be in the snapshot, so its folder is made here in case the restore
    // did not bring it back.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    writeFile(path, data, size);
    return path;
}

// Reads from the in-memory state rather than the disk, so it gives the valid bytes even after
// `place` has overwritten the file. Unlike a selector, `i` is not wrapped and must be below the
// number of files; a listed file that the state lacks gives an empty seed.
std::vector<uint8_t> FolderLayout::seed(size_t i) const
{
    return states[files[i].second].bytes(files[i].first);
}

// The dataset may come from a damaged file, so results are checked before they are used further:
// the gather may be null or empty, and the pick columns may be missing. The IDs are those the
// caller expects in its valid tree, for example shot 10 and station 20 in the tree of
// `datasetLayout`.
void useDataset(Dataset_Base& dataset, int64_t shotID, int64_t stationID)
{
    beginOperation();
    dataset.trace_count();
    dataset.trace_column_names();
    const auto picks = dataset.pick_column_names();
    dataset.has_shot_gathers();
    dataset.has_station_gathers();
    std::shared_ptr<Gather> last;
    // `last` is overwritten on each pass, so the shot gather used below is the one read with
    // `toParent` true; the station gathers are read and dropped.
    for (const bool toParent : {false, true}) {
        beginOperation();
        last = dataset.gather(shotID, toParent, Hdr::Shot);
        beginOperation();
        dataset.gather(stationID, toParent, Hdr::Station);
    }
    beginOperation();
    if (last && last->traceCount() > 0) {
        dataset.gather_by_counters(last);
        // The gather's picks back into the dataset, as the merge's pick
        // journal hands them over.
        const int32_t counter = last->headerIndex(Hdr::Trace, Hdr::Counter);
        // Only the first pick column is sent back. The index stays -1 when the dataset has no pick
        // columns, which also keeps `picks.front()` from being called on an empty list.
        const int32_t pick = picks.empty() ? -1 : last->headerIndex(Hdr::Trace, picks.front());
        if (counter >= 0 && pick >= 0) {
            auto written = StreamBatchPickData_File::create();
            written->PickName = picks.front();
            for (int32_t i = 0; i < last->traceCount(); ++i) {
                // Each trace is sent as its counter and its pick value, the pair by which the
                // merge finds the trace again; the pick is narrowed from double to float.
                const auto trace = last->getTrace(i, false);
                written->add(trace->getHeaderInt64(counter), static_cast<float>(trace->getHeader(pick)));
            }
            // The outcome is deliberately dropped: with a damaged dataset a refusal is as
            // acceptable as a merge.
            static_cast<void>(dataset.merge_picks(written));
        }
    }
    beginOperation();
    // Runs after the gathers and the pick merge, so those work on the dataset before the kill,
    // while the sorts and the coverage below work on it afterwards.
    dataset.trace_kill({{dataset.connection_id(), 0}}, true);
    beginOperation();
    // A dataset without such sorts gives no names, and the loop is skipped.
    for (const std::string& sort : dataset.dxdy_check_map()) {
        dataset.dxdy_info(sort);
        dataset.dxdy_gather(0.0, 0.0, sort);
    }
    beginOperation();
    dataset.coverage();
}

// A single state serves all files. The connected dataset under "Datasets" is part of that state,
// so it is restored for each input, but it isn't listed and so isn't replaced here.
FolderLayout mergeLayout(const std::string& root)
{
    QuietOutput quiet;
    writeMerge(root);
    FolderLayout layout;
    layout.root = root;
    layout.states.emplace_back(root);
    // The order fixes which selector reaches which file. A name added at the end leaves selectors
    // 0 to 14 on their present files; one inserted earlier shifts those after it.
    for (const char* file : {"Description.file", "Model", "History.txt", "grid.csv", "Notes.txt", "polygon.csv",
                             "locations", "MoveoutTrend", "MoveoutTrend_Azimuth", "PickModHistory.tbl",
                             "ShotTable/columns.bin", "ShotTable/fulltable.bin", "ShotTable/Easting_column.bin",
                             "StationTable/StationID_column.bin", "DatasetConnections/id_1.connection"})
        layout.files.emplace_back(std::string("Merges/M/") + file, 0);
    return layout;
}

// Writes the same kind of small survey twice, as a binary dataset folder and as an SQLite
// database, and lets the files of both be replaced.
FolderLayout datasetLayout(const std::string& root)
{
    QuietOutput quiet;
    const std::string folder = root + "/Datasets/data1";
    Test::writeDatasetFolder(folder);
    // The random-access lookups, which a load reads when they are there.
    {
        // The scope closes the table before the tree is snapshotted at the end, so the lookups are
        // in the snapshot as finished files.
        DiskArray_Table table(VelmoraAppData::root_path_of(folder + "/DiskTable"));
        table.random_shot_lookup_generate();
        table.random_station_lookup_generate();
    }
    // The SQLite dataset of the same traces, written through the access
    // layer as the dataset builder writes it.
    const RootPath db = VelmoraAppData::root_path_of(root).child("Datasets", "Survey.db");
    SqliteShared& sql = SqliteShared::instance();
    auto trace = std::make_shared<Table>("Trace", 6);
    const int32_t c = trace->column_add("Counter", ColumnType::Int64);
    const int32_t s = trace->column_add("ShotID", ColumnType::Int32);
    const int32_t r = trace->column_add("StationID", ColumnType::Int32);
    const int32_t u = trace->column_add("Pick_User", ColumnType::Double);
    for (int32_t i = 0; i < 6; ++i) {
        const auto row = static_cast<uint64_t>(i);
        trace->putInt64(row, c, i);
        // Two shots of three traces over three shared stations: row 4 gets shot 10 + 4 / 3 = 11,
        // station 20 + 4 % 3 = 21 and pick 104.
        trace->putInt32(row, s, 10 + i / 3);
        trace->putInt32(row, r, 20 + i % 3);
        trace->putDouble(row, u, 100.0 + i);
    }
    VELMORA_SETUP(sql.createTable(db, trace, true));
    VELMORA_SETUP(sql.createTable(db, Test::pointTable("Shot", 10, 2), true));
    VELMORA_SETUP(sql.createTable(db, Test::pointTable("Station", 20, 3), true));
    // The blob table has to exist before the gathers are written into it by ID below.
    sql.buffer_table_create(db, "ShotGather", SqliteShared::BlobKey::ID);
    for (int32_t shot = 0; shot < 2; ++shot) {
        auto blob = std::make_shared<Buffer>(64);
        // The counters must match the Trace table: shot index 1 holds counters 3, 4 and 5, the
        // rows with ShotID 11, and is stored under key 11. Other numbers would give gathers that
        // disagree with the table.
        sql.gather_table_append(Test::blobGather({3 * shot, 3 * shot + 1, 3 * shot + 2}), blob, "Shot");
        VELMORA_SETUP(sql.buffer_id_write(db, "ShotGather", 10 + shot, blob));
    }
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    VELMORA_SETUP(sql.buffer_label_write_datastore(db, "Buffer", "Information", info));

    return wholeTree(root);
}

// The one layout with two states: the sibling's project before this program has opened it, and the
// same project with the side folder that the first open adds.
FolderLayout siblingLayout(const std::string& home)
{
    QuietOutput quiet;
    Test::SiblingProject project(home);
    project.shots = 3;
    project.stations = 4;
    project.write();
    // Geometry with line and point numbers, so that the points match the
    // merge's (`Test::pointTable`: shot 1 + k and station 501 + s).
    std::vector<std::string> shotLines = {"ShotID,Easting,Northing,Elevation,Polarity,LineNumber,PointNumber,PointIndex"};
    for (int k = 0; k < project.shots; ++k)
        shotLines.push_back(std::to_string(1000 + k) + "," + std::to_string(200 * k + 25) + ",30,110,1,1," +
                            std::to_string(100 + k) + ",1");
    std::vector<std::string> stationLines = {"ReceiverID,Easting,Northing,Elevation,LineNumber,PointNumber,PointIndex"};
    for (int s = 0; s < project.stations; ++s)
        stationLines.push_back(std::to_string(5000 + s) + "," + std::to_string(50 * s) + ",0,100,1," +
                               std::to_string(100 + s) + ",1");
    // Written after `project.write()` and before the first snapshot, so that both states hold
    // these tables.
    Test::writeLines(project.versionFolder() + "/CSV/SHOT.csv", shotLines);
    Test::writeLines(project.versionFolder() + "/CSV/RECEIVER.csv", stationLines);
    FolderLayout layout;
    layout.root = home;
    // State 0 has to be taken before the project is opened below, or it would already contain the
    // side folder and the replaced CSV files would not be read.
    layout.states.emplace_back(home);
    // The side folder (record, geometry tables, lookups) as the first open
    // leaves it: the files of the side folder are replaced in that state,
    // the sibling's own files in the state before it (an open with a side
    // folder of the current version reads its tables, not the CSV files).
    { Cardovane_Project opened(VelmoraAppData::root_path_of(home), project.m_project, project.m_version, false, false, true); }
    layout.states.emplace_back(home);
    const std::string base = "RefractionProjects/" + project.m_project + "/";
    for (const char* file : {"Versions/V1/CSV/SHOT.csv", "Versions/V1/CSV/RECEIVER.csv", "TraceTable/Trace.csv",
                             "TraceTable/Trace.data", "Data/seismic.sgy_wcf", "MoveoutTrend.data", "polygon.pt"})
        layout.files.emplace_back(base + file, 0);
    // These carry state index 1. They follow seven files of state 0, so selector 7 restores the
    // opened project and replaces "data.store".
    for (const char* file : {"data.store", "shot.table", "station.table", "shot.lookup", "station.lookup"})
        layout.files.emplace_back(base + "Velmora/" + file, 1);
    return layout;
}

// Runs one in-memory gather through each of the sort writers and stores a cut of its blob beside
// them, so that all files in the tree describe the same six traces.
FolderLayout sortLayout(const std::string& root)
{
    QuietOutput quiet;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Six traces of 12 samples from two shots at the origin and (10, 0) to
    // stations along a line, with every header the sorts read.
    auto gather = std::make_shared<Gather>();
    const int32_t counter = gather->headerIndexAdd("Trace", "Counter", 3);
    const int32_t connection = gather->headerIndexAdd("Trace", "ConnectionID", 3);
    const int32_t traceShot = gather->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t traceStation = gather->headerIndexAdd("Trace", "StationID", 3);
    const int32_t shot = gather->headerIndexAdd("Shot", "ShotID", 3);
    const int32_t station = gather->headerIndexAdd("Station", "StationID", 3);
    const int32_t shotE = gather->headerIndexAdd("Shot", "Easting", 6);
    const int32_t shotN = gather->headerIndexAdd("Shot", "Northing", 6);
    const int32_t stationE = gather->headerIndexAdd("Station", "Easting", 6);
    const int32_t stationN = gather->headerIndexAdd("Station", "Northing", 6);
    std::vector<float> samples(12);
    // Trace 5, for example, belongs to shot 11 at (10, 0) and station 22 at (35, 12). The IDs are
    // set in the trace's own headers and in the shot and station headers, and the two must agree.
    for (int32_t i = 0; i < 6; ++i) {
        auto t = gather->getTrace(i, true);
        t->m_sampleInterval = 2.0f;
        // The amplitude grows with the trace number, so traces can be told apart: trace 2 has 3 *
        // 4 - 3 = 9 at sample 4, where trace 0 has 1.
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = float((i + 1) * (int(k) % 5) - 3);
        t->setSamples(12, samples.data(), true);
        t->setHeaderInt64(counter, i);
        t->setHeaderInt64(connection, 1);
        t->setHeaderInt64(traceShot, 10 + i / 3);
        t->setHeaderInt64(shot, 10 + i / 3);
        t->setHeaderInt64(traceStation, 20 + i % 3);
        t->setHeaderInt64(station, 20 + i % 3);
        t->setHeader(shotE, 10.0 * (i / 3));
        t->setHeader(shotN, 0.0);
        t->setHeader(stationE, 30.0 * (i % 3) - 25.0);
        t->setHeader(stationN, 12.0 * (i % 2));
    }

    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root + "/cmp")));
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(-50.0, -50.0, 10.0, 0.0, 12, 12);
    {
        CmpSortManager cmp(VelmoraAppData::root_path_of(root + "/cmp"), grid, 12, 2.0f, 0.0f);
        cmp.addGather(gather);
        cmp.flush(0);
        // The final sort comes after the flush, and the scope then ends the manager before the
        // tree is snapshotted.
        cmp.final_sort();
    }

    const RootPath buildFolder = VelmoraAppData::root_path_of(root + "/build");
    VELMORA_SETUP(fs.dir_create(buildFolder));
    auto builder = std::make_shared<DeltaX_DeltaY_Sort_Manager>("fuzz", buildFolder, 25, 3000, true);
    builder->addGather(gather);
    // The columns are flushed to the build folder before `write_from` takes the builder as its
    // source.
    for (auto& [x, column] : builder->m_columns) VELMORA_SETUP(column->flush(0));
    {
        // The folder name is made from the same 25 and 3000 the builder was given; change them
        // together, or the name no longer describes the sort inside.
        DXDY_Sort dxdy(VelmoraAppData::root_path_of(root + "/" + DXDY_Sort::kSortsFolder + "/" + DXDY_Sort::sort_name(25, 3000)), true);
        VELMORA_SETUP(dxdy.write_from(builder, "fuzz"));
    }
    // The builder is let go before its folder is deleted. The folder is only a work area: left in
    // place, its files would enter the snapshot and take up selectors.
    builder.reset();
    QDir(QString::fromStdString(root + "/build")).removeRecursively();

    const RootPath offsetFolder = VelmoraAppData::root_path_of(root + "/offset");
    VELMORA_SETUP(fs.dir_create(offsetFolder));
    {
        Offset_Sort offsets("offset", offsetFolder, 20.0, 200.0);
        offsets.addGather(gather);
        offsets.finish();
    }

    // The chunk: the trace records of the gather's blob, as the geometry
    // sort cuts them out.
    auto blob = std::make_shared<Buffer>(64);
    const int64_t bytes = SqliteShared::instance().gather_table_append(gather, blob, Hdr::Shot);
    const int64_t length = Gather::prestack_gather_size(blob);
    const int64_t first = Gather::prestack_gather_samples(blob);
    // The chunk runs from the first trace record to the end of the blob, so what precedes the
    // records is left out. When either length is not positive no chunk is written, and the file is
    // then missing from the layout.
    if (bytes > 0 && length > 0)
        writeFile(root + "/chunk", blob->data() + first, static_cast<size_t>(bytes - first));

    FolderLayout layout = wholeTree(root);
    // The chunk has lost the part of the blob in front of its records, so the length read from the
    // whole blob is handed on here for whoever reads the chunk.
    layout.recordLength = length;
    return layout;
}

// The order of the two files is relied on: the volume target passes `selector % 2`, with 0 for the
// SEG-Y file and 1 for its header map.
FolderLayout volumeLayout(const std::string& root)
{
    QuietOutput quiet;
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root)));
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->defaultStack();
    // Elevation is added to the default stack map before the map is saved and before the exporter
    // uses it, so the saved map and the SEG-Y file describe the same headers.
    dictionary->addEntry(Hdr::Trace, Hdr::Elevation, 40, SegyType::Int32, SegyType::Float64, 0,
                         SegyConversion::None);
    VELMORA_SETUP(dictionary->writeFile(VelmoraAppData::root_path_of(root + "/stack.segy_csv")));
    auto gather = std::make_shared<Gather>();
    const int32_t inl = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 3);
    const int32_t xl = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 3);
    const int32_t x = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    const int32_t z = gather->headerIndexAdd(Hdr::Trace, Hdr::Elevation, 6);
    std::vector<float> samples(16);
    // The traces fill a grid of 3 inlines by 2 crosslines: trace 3 is inline 11, crossline 21 at
    // (1025, 5025), elevation 103. With 16 samples that makes 96 values, far below the limit of 1
    // << 20 above which the volume target stops early.
    for (int32_t i = 0; i < 6; ++i) {
        auto t = gather->getTrace(i, true);
        t->m_sampleInterval = 4.0f;
        // Values rise with depth from 1500 to 3050 and stay positive, which suits a file that the
        // volume target asks for velocities.
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = 1500.0f + 100.0f * float(k) + 10.0f * float(i);
        t->setSamples(16, samples.data(), true);
        t->setHeaderInt64(inl, 10 + i / 2);
        t->setHeaderInt64(xl, 20 + i % 2);
        t->setHeader(x, 1000.0 + 25.0 * (i / 2));
        t->setHeader(y, 5000.0 + 25.0 * (i % 2));
        t->setHeader(z, 100.0 + i);
    }
    {
        // The scope ends the exporter before the snapshot below reads "stack.sgy".
        SegyExporter exporter(dictionary, VelmoraAppData::root_path_of(root + "/stack.sgy"), 16, 4.0f, {"stack written for the fuzz seeds"});
        exporter.appendEnsemble(gather, false);
    }
    FolderLayout layout;
    layout.root = root;
    layout.states.emplace_back(root);
    layout.files = {{"stack.sgy", 0}, {"stack.segy_csv", 0}};
    return layout;
}

FolderLayout stackLayout(const std::string& root)
{
    QuietOutput quiet;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root)));
    auto shots = Test::pointTable("Shot", 1000, 3);
    auto stations = Test::pointTable("Station", 2000, 3);
    { Program_Merge created("M", VelmoraAppData::data_root(root), shots, stations); }
    const std::string stores = root + "/stores";

    // The 3-D store: inlines 1..3, crosslines 1..2, 5 samples.
    const std::string big = stores + "/big";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(big + "/Volumes")));
    {
        Partial3D_Disk_SegyImport record;
        record.m_path = VelmoraAppData::root_path_of(big).child("Volumes", "stack.db");
        Partial3D_Disk volume(record, 5);
        for (int il = 1; il <= 3; ++il) {
            for (int xl = 1; xl <= 2; ++xl) {
                auto a = std::make_shared<Array_Float_1D>(uint64_t(5));
                // Each value spells its place: inline 2, crossline 1, sample 3 holds 213.
                for (int k = 0; k < 5; ++k) a->m_data[k] = float(100 * il + 10 * xl + k);
                volume.add_trace(il, xl, a);
            }
        }
        // The interval is set on the tree before `finished_adding`, the last call made on this
        // volume.
        volume.m_tree->value_set_double("SampleInterval", 2.0);
        VELMORA_SETUP(volume.finished_adding());
    }
    std::vector<std::string> corners;
    // One line per corner of the grid: inline 3, crossline 2 gives "3,2,75,20". The inlines, the
    // crosslines and the extents saved below must stay in step with the loops that add the traces.
    for (int il : {1, 3})
        for (int xl : {1, 2})
            corners.push_back(std::to_string(il) + "," + std::to_string(xl) + "," + std::to_string(25 * il) + "," +
                              std::to_string(10 * xl));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(big + "/stack_grid.csv"), corners));
    // The binary grid is made by reading the text grid back, so the two files hold the same grid.
    Grid3D grid;
    grid.import_ascii(VelmoraAppData::root_path_of(big + "/stack_grid.csv"), true);
    auto gridRecord = std::make_shared<Buffer>(64);
    grid.save(gridRecord);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(big + "/stack_grid.binary"), gridRecord, true));
    auto extents = std::make_shared<DataStore>();
    extents->value_set_int("m_min1", 1);
    extents->value_set_int("m_max1", 3);
    extents->value_set_int("m_min2", 1);
    extents->value_set_int("m_max2", 2);
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(big + "/description"), extents));

    // The legacy stack: 2 x 2 nodes, 3 samples, one volume "Stack" and one
    // horizon, laid out as the old program wrote them.
    const std::string old = stores + "/old";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(old)));
    auto description = std::make_shared<DataStore>();
    description->value_set_int("m_sampleCount", 3);
    description->value_set_double("m_digi", 2.0);
    description->value_set_double("m_time0", 0.0);
    // Saved before `Stack_Old` is constructed on the folder, so the description is there when the
    // stack is opened.
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(old + "/" + Hdr::DescriptionFile), description));
    {
        Stack_Old stack(VelmoraAppData::root_path_of(old), shots, stations);
        auto fold = stack.grid_get("Fold");
        fold->fill(2.0f);
        VELMORA_SETUP(stack.grids_save());
    }
    Partial3D_Float volume(2, 2, 3);
    const float trace[3] = {1.0f, -2.0f, 3.0f};
    // Only two of the four nodes get a trace, so the stored volume also has nodes that were never
    // set.
    volume.set_trace(0, 0, trace);
    volume.set_trace(1, 1, trace);
    auto threed = std::make_shared<Buffer>(256);
    // The volume count and the name come before the volume itself; the order of these calls is the
    // file format.
    threed->putInt32(1);
    threed->putStdString("Stack");
    volume.serialize(threed);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(old + "/threed.data"), threed, true));
    auto horizons = std::make_shared<Buffer>(64);
    // The store's magic, version and horizon count come first, then the horizon with a magic and
    // version of its own. The constants are taken from the classes, so a changed version carries
    // over to the seed.
    horizons->putInt32(Stack_Old::kHorizonsMagic);
    horizons->putInt32(Stack_Old::kHorizonsVersion);
    horizons->putInt32(1);
    horizons->putInt32(Horizon_Old::kMagic);
    horizons->putInt32(Horizon_Old::kVersion);
    horizons->putInt32(1);
    horizons->putStdString("First");
    for (int32_t v : {7, 8, 9}) horizons->putInt32(v);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(old + "/horizons.data"), horizons, true));

    // The geometry stack store: one branch, 8 samples, a record per row of
    // the merge's tables (int32 row, int32 fold, float scale, int16 samples).
    const std::string geometry = stores + "/geometry";
    auto store = std::make_shared<DataStore>();
    // The numbers depend on each other: 8 samples at a step of 4 from time 0 end at (8 - 1) * 4 =
    // 28. Change one and the others must follow.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"Version", "2000"}, {"Name", "geometry"}, {"BranchCount", "1"}, {"MaxBranch", "1"},
             {"SampleCount", "8"}, {"Digi", "4"}, {"MinTime", "0"}, {"MaxTime", "28"}})
        store->value_set(key, value);
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(geometry + "/Branch_1")));
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(geometry + "/description"), store));
    for (const auto& table : {shots, stations}) {
        const std::string name = table->m_name;
        auto side = std::make_shared<Table>(name, table->row_count());
        const int32_t id = side->column_add(side->id_column_name(), ColumnType::Int32);
        const int32_t fold = side->column_add("StackFold", ColumnType::Int32);
        side->column_set_float("Pick_Stack", 0.0f);
        auto records = std::make_shared<Buffer>(64);
        for (int32_t r = 0; r < table->row_count(); ++r) {
            // The ID is copied from the merge's table row by row, so row r means the same point in
            // the side table, the stack records and the merge.
            side->putInt32(uint64_t(r), id, table->getInt32(uint64_t(r), table->column_index(table->id_column_name(), -1)));
            // The fold is 1 + r here and again in the record below; both must be changed together.
            side->putInt32(uint64_t(r), fold, 1 + r);
            records->putInt32(r);
            records->putInt32(1 + r);
            records->putFloat(0.5f);
            // Row 2 runs from (0 - 3) * 3 = -9 to (7 - 3) * 3 = 12, so the samples cover both
            // signs. With the three fields before them they make a record of 28 bytes.
            for (int16_t k = 0; k < 8; ++k) records->putInt16(static_cast<int16_t>((k - 3) * (r + 1)));
        }
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(geometry + "/Branch_1/" + name + "Table"), name).table_save(side, true));
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(geometry + "/Branch_1/" + (name == Hdr::Shot ? "shot" : "station") + ".stacks"), records,
                            true));
    }

    // The shot/station stack store, as its writer saves a new one.
    {
        // Uses the time range and step of the geometry store, 0 to 28 by 4, and the same shot and
        // station tables.
        ShotStationStackManagerV2 stacks(1, shots, stations, VelmoraAppData::root_path_of(stores), "shotstation", 0.0f, 28.0f, 4.0f);
        VELMORA_SETUP(stacks.save());
    }

    // The layout's root is the "stores" folder, not `root`. The merge "M" lies outside it, so a
    // restore neither deletes nor rewrites the merge, and its files are not among those replaced.
    return wholeTree(stores);
}

}  // namespace Tarnwick::Fuzz
