/*
 * Builds three small stored models (delay time, VNS, SWI) on disk once per process and hands out
 * their folders, the files of interest in them, and a way to copy such a folder. The first call of
 * a folder function empties its place under the scratch folder, runs the builder and keeps the
 * path; later calls only return that path. The delay-time and VNS builders start from the same
 * shot and station tables and equal grids, while the SWI builder writes its own files first and
 * then opens a model over them. Fuzz::initialize has to run before any folder function, because
 * the scratch path is empty until then. The built folders serve as templates, so work that changes
 * files belongs in a copy made with copyFolder.
 */
#include "fuzz/modelfolders.h"

#include "fuzz/fuzzsupport.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_weq_data.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <iostream>

namespace Tarnwick::Fuzz {

namespace {

// Quiet while the model classes print their progress.
template <typename F>
void quietly(F&& f)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this line and give
    // standard output back before f runs. Only std::cout is silenced, so a failed require inside f
    // still shows its message on standard error.
    QuietOutput quiet;
    f();
}

// Four points at the corners of a 200 by 200 square, all at elevation 100 and none killed. The ID
// column takes its name from `kind`, and IDs count up from firstID: "Station" with 11 gives a
// column "StationID" holding 11, 12, 13 and 14.
std::shared_ptr<Table> pointTable(const std::string& kind, int64_t firstID)
{
    const double xy[4][2] = {{1000, 2000}, {1200, 2000}, {1000, 2200}, {1200, 2200}};
    auto t = std::make_shared<Table>(kind, 4);
    const int32_t id = t->column_add(kind + "ID", ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int32_t r = 0; r < 4; ++r) {
        t->putInt64(r, id, firstID + r);
        t->putDouble(r, e, xy[r][0]);
        t->putDouble(r, n, xy[r][1]);
        t->putDouble(r, z, 100.0);
        t->putInt32(r, k, 0);
    }
    return t;
}

// A 6 x 5 grid of spacing 50 from (1000, 2000), covered but at its last column.
std::shared_ptr<ModelGrid> modelGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(1000.0, 2000.0, 50.0, 0.0, 6, 5);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    // Column i = 5 stays false, so code that reads the coverage meets both covered and uncovered
    // nodes. The loop bounds repeat the 6 and 5 passed to setup and have to change with them.
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) cover->set(i, j, i < 5);
    return grid;
}

// Starts from an empty folder, so nothing left under the same name can mix with what a builder
// writes. Each builder needs a name of its own, as a second call with the same name deletes the
// first result.
std::string madeFolder(const char* name)
{
    const std::string folder = scratchFolder() + "/templates/" + name;
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// Builds a model with two numbered layers and one branch location, then saves it. The order
// matters: the branch is set before it is turned into grids, and the table columns are added
// before they are filled.
void makeDelayTimeModel(const std::string& folder)
{
    quietly([&] {
        Model_DT model(VelmoraAppData::root_path_of(folder), "dt", modelShots(), modelStations(), modelGrid());
        auto branch = std::make_shared<Branch>();
        auto location = std::make_shared<BranchLocation>(1100, 2100);
        // Layers count from 1 here, and the offset ranges meet without a gap: n = 1 covers 0 to
        // 100 with velocity 1000 and delay time 5, n = 2 covers 100 to 200 with velocity 2000 and
        // delay time 10.
        for (int32_t n = 1; n <= 2; ++n) {
            location->m_flags->set(n, true);
            location->m_minOffset->set(static_cast<uint64_t>(n), 100.0f * (n - 1));
            location->m_maxOffset->set(static_cast<uint64_t>(n), 100.0f * n);
            location->m_velocity->set(static_cast<uint64_t>(n), 1000.0f * n);
            location->m_delayTime->set(static_cast<uint64_t>(n), 5.0f * n);
        }
        branch->m_list.push_back(location);
        model.branch_set(branch);
        for (int32_t n = 1; n <= 2; ++n)
            for (const char* base : {"DelayTime_", "Velocity_", "Elevation_"})
                require(model.geom_addColumn(base + std::to_string(n)), "the model's columns are stored");
        // Added apart from the loop because number 0 gets a velocity only, with no delay time or
        // elevation column.
        require(model.geom_addColumn("Velocity_0"), "the model's columns are stored");
        for (const auto& t : {model.table_shot(), model.table_station()}) {
            t->column_set_double("Velocity_0", 800.0);
            t->column_set_double("DelayTime_1", 10.0);
            t->column_set_double("Velocity_1", 1800.0);
            t->column_set_double("DelayTime_2", 25.0);
            t->column_set_double("Velocity_2", 3000.0);
        }
        // The && chain stops at the first step that returns false, so no later step runs on a
        // half-made model; require then ends the process instead of leaving a broken template.
        require(model.branch_toGrids() && model.computeElevations() &&
                    model.history_add("made for fuzzing", false, false, true),
                "the delay-time model is stored");
        VELMORA_SETUP(model.save());
    });
}

void makeVnsModel(const std::string& folder)
{
    quietly([&] {
        auto depths = std::make_shared<Array_Float_1D>(uint64_t(5));
        // Depths 0, 10, 20, 30 and 40. The five levels are also the bound of the inner loop that
        // fills the slowness below.
        for (int32_t k = 0; k < 5; ++k) depths->m_data[k] = 10.0f * k;
        TomoVNS model(false, VelmoraAppData::root_path_of(folder), "vns", modelShots(), modelStations(), modelGrid(), depths, "", false, RootPath());
        auto slowness = model.threeD_Get(Hdr::Slowness);
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j)
                if (float* column = slowness->trace_if_present(i, j))
                    for (int32_t k = 0; k < 5; ++k) column[k] = k < 2 ? 1.0f : 0.5f;
        require(model.threeD_saveAll() && model.history_add("made for fuzzing", false, false, true),
                "the VNS model is stored");
        VELMORA_SETUP(model.save());
    });
}

// Writes the description, lookup and gathers by hand, then uses the SWI classes for tapers, picks,
// the "weq.data" records and the inversion results. The parts are tied together by the supergather
// ID 10 * kx + ky, which gives 0, 1, 10 and 11; a change to that formula has to be made in every
// part.
void makeSwiModel(const std::string& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    QDir().mkpath(QString::fromStdString(folder + "/gathers"));
    auto description = std::make_shared<DataStore>();
    description->value_set("Name", "swi");
    description->value_set("Units", "Meters");
    description->value_set("Method", "CMP");
    description->value_set("BinSpacing", "100");
    description->value_set("BinRadius", "100");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), description));

    // The lookup: int32 count, then per supergather of a 2 x 2 grid of keys
    // its record (version 1001, keys, fold, id, offsets, position).
    auto lookup = std::make_shared<Buffer>(uint64_t(256));
    // Has to equal the number of records the loops below write, 2 x 2 = 4. The fields carry no
    // names, so their order and widths are the format.
    lookup->putInt32(4);
    for (int64_t kx = 0; kx < 2; ++kx)
        for (int64_t ky = 0; ky < 2; ++ky) {
            lookup->putInt32(75461101);
            lookup->putInt32(1001);
            lookup->putInt64(kx);
            lookup->putInt64(ky);
            lookup->putInt64(10);
            lookup->putInt64(10 * kx + ky);
            lookup->putDouble(100.0);
            lookup->putDouble(900.0);
            lookup->putDouble(100.0 * kx);
            lookup->putDouble(100.0 * ky);
        }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup"), lookup, true));
    for (int64_t kx = 0; kx < 2; ++kx)
        for (int64_t ky = 0; ky < 2; ++ky) {
            auto g = std::make_shared<SWI_Shot_Gather>(kx, ky, 10 * kx + ky, false);
            for (int t = 0; t < 4; ++t) {
                auto s = std::make_shared<Array_Float_1D>(uint64_t(64));
                // A repeating whole-number pattern between -3 and 3 that is the same in every run
                // and differs from trace to trace. For t = 0 it starts (0, 3, 6, 2) - 3, that is
                // -3, 0, 3, -1.
                for (int k = 0; k < 64; ++k) s->m_data[k] = static_cast<float>((k * (t + 3)) % 7) - 3.0f;
                // Offsets are 100, 300, 500 and 700, with both ends placed evenly about the
                // supergather's position. For kx = 1 and t = 1 the ends lie at x = -50 and x =
                // 250, whose midpoint is 100.
                const double o = 100.0 + 200.0 * t;
                const double cx = 100.0 * kx, cy = 100.0 * ky;
                g->add_trace(cx - o / 2, cy, 0, cx + o / 2, cy, 0, o, 0.0, s);
                // Set after add_trace, since it is a field of the trace that the call has just put
                // into the gather; index t relies on traces being added in order.
                g->gather->getTrace(t, false)->m_sampleInterval = 2.0f;
            }
            VELMORA_SETUP(SWI_Shot_Gather::save(VelmoraAppData::root_path_of(folder + "/gathers"), g));
        }

    quietly([&] {
        SWI_Model model("swi", VelmoraAppData::root_path_of(folder));
        // ID 11 is left out on purpose of neither loop below: here it gets no taper and no picks,
        // though it has a gather and an inversion result.
        for (int64_t id : {0, 1, 10}) {
            model.taper_ensure(id);
            if (auto& zone = model.m_tapers[id]) {
                zone->velocity1 = 300.0;
                zone->time1 = -20.0;
                zone->velocity2 = 150.0;
                zone->time2 = 100.0;
            }
            model.picklist_ensure(id);
            // Five picks, from 375 at f = 5 down to 275 at f = 25. Steps of 5.0 are exact in a
            // double, so the last value is reached. The pick list is ensured first because the
            // entry is dereferenced without a test.
            for (double f = 5.0; f <= 25.0; f += 5.0) model.MapShotPicks[id]->add_pick(0, f, 400.0 - 5.0 * f);
        }
        VELMORA_SETUP(model.taper_save());
        VELMORA_SETUP(model.picks_save("pick_shot"));

        SWI_WEQ_Data_Collection weq(VelmoraAppData::root_path_of(folder).child("weq.data"));
        auto record = std::make_shared<SWI_WEQ_Data>();
        record->key = 1;
        record->d1 = 100.0;
        record->i1 = 3;
        for (uint64_t k = 0; k < record->array->length; ++k) record->array->m_data[k] = 0.5 * k;
        record->picks_first->add_pick(0, 10.0, 350.0);
        weq.records.push_back(record);
        weq.options->value_set("Layers", "2");
        VELMORA_SETUP(weq.save());

        SWI_Inversion_Results_Collection inversion(2);
        // All four supergathers get a result, and the position is worked back from the ID: 10
        // gives x = 100, y = 0, and 1 gives x = 0, y = 100, the same places as in the lookup.
        for (int64_t id : {0, 1, 10, 11}) {
            auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
            shot->allocate(2);
            shot->id = id;
            shot->x = 100.0 * (id / 10);
            shot->y = 100.0 * (id % 10);
            shot->error_rms = 3.0;
            shot->error_max = 7.0;
            for (int32_t k = 0; k < 3; ++k) {
                // Two layers have two thicknesses (5 and 6) but three values of each other
                // property, the third belonging to what lies below the last layer. The test keeps
                // k = 2 from writing past the thicknesses.
                if (k < 2) shot->thickness->m_data[k] = 5.0 + k;
                shot->vp->m_data[k] = 800.0 + 400.0 * k;
                shot->vs->m_data[k] = 300.0 + 200.0 * k;
                shot->density->m_data[k] = 1.8 + 0.1 * k;
            }
            inversion.add_shot(shot);
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(model.path_inversions()));
        VELMORA_SETUP(inversion.save(model.path_inversions().child("Inv")));
    });
}

}  // namespace

// One table per process, handed out by shared pointer: a change made through it is seen by every
// later caller.
std::shared_ptr<Table> modelShots()
{
    static const auto t = pointTable("Shot", 1);
    return t;
}

std::shared_ptr<Table> modelStations()
{
    static const auto t = pointTable("Station", 11);
    return t;
}

const std::string& delayTimeModelFolder()
{
    static const std::string folder = [] {
        const std::string f = madeFolder("DelayTime");
        makeDelayTimeModel(f);
        return f;
    }();
    return folder;
}

// Paths are relative to the model folder. The two column files carry names of columns added in
// makeDelayTimeModel, so renaming a column there affects this list.
const std::vector<std::string>& delayTimeModelFiles()
{
    static const std::vector<std::string> files = {
        "Description.file",       "ModelGrid",           "grids.data",
        "Branch.csv",             "History.txt",         "error_histogram.csv",
        "error_offset.bin",       "ShotTable/columns.bin", "ShotTable/fulltable.bin",
        "ShotTable/DelayTime_1_column.bin", "StationTable/Velocity_1_column.bin"};
    return files;
}

const std::string& vnsModelFolder()
{
    static const std::string folder = [] {
        const std::string f = madeFolder("VNS");
        makeVnsModel(f);
        return f;
    }();
    return folder;
}

const std::vector<std::string>& vnsModelFiles()
{
    static const std::vector<std::string> files = {"Description.file", "ModelGrid",         "grids.data",
                                                   "Sparse/Slowness",  "Sparse/NodeZ",      "threed.data",
                                                   "History.txt",      "ShotTable/columns.bin"};
    return files;
}

const std::string& swiModelFolder()
{
    static const std::string folder = [] {
        const std::string f = madeFolder("SWI");
        makeSwiModel(f);
        return f;
    }();
    return folder;
}

const std::vector<std::string>& swiModelFiles()
{
    static const std::vector<std::string> files = {"Description.file", "shot_seismic_lookup", "gathers/b_1000_1000/g_0_0",
                                                   "taper_zone",       "pick_shot",           "weq.data",
                                                   "inversions/Inv"};
    return files;
}

// Makes `to` a fresh copy of `from`, hidden files and empty folders included. `to` is deleted
// first, so it must be neither `from` nor a folder that contains it.
void copyFolder(const std::string& from, const std::string& to)
{
    const QString source = QString::fromStdString(from);
    const QString target = QString::fromStdString(to);
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(source).relativeFilePath(path);
        const QFileInfo info = it.fileInfo();
        // Tested before isDir, which is also true for a link that points to a folder.
        if (info.isSymLink()) continue;
        if (info.isDir())
            QDir().mkpath(target + "/" + relative);
        else
            QFile::copy(path, target + "/" + relative);
    }
}

}  // namespace Tarnwick::Fuzz
