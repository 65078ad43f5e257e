#include "data/ProgramLogic/program_merge.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/stack_old.h"
#include "data/VNS/tomovns.h"
#include "data/Velocity/velocitymanager.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SmallMerge;
using Names = std::vector<std::string>;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

void writeFile(const std::string& path, const std::string& text)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// A model folder as the model kinds leave one: "Description.file", the
// grid and the two table folders. The shot table has "Easting" and
// "Statics_A".
void makeModel(const std::string& folder, const std::string& name)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    d->value_set("Name", name);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile), d));
    VELMORA_SETUP(ModelGrid().save(VelmoraAppData::root_path_of(folder + "/ModelGrid")));
    // No grids; an AANS model's array file of no arrays; a VNS model's
    // required arrays without columns, of the 10 nodes a description without
    // a count gives.
    const auto save = [&](const std::string& file, const std::shared_ptr<Buffer>& b) {
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/" + file), b, true));
    };
    auto grids = std::make_shared<Buffer>(8);
    grids->putInt32(Model_Base::kGridsMagic);
    grids->putInt32(0);
    save("grids.data", grids);
    if (folder.find("/AANS/") != std::string::npos) {
        auto arrays = std::make_shared<Buffer>(4);
        arrays->putInt32(0);
        save("threed.data", arrays);
    }
    if (folder.find("/VNS/") != std::string::npos) {
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder + "/Sparse")));
        for (const char* name : {Hdr::Slowness, Hdr::NodeZ}) {
            auto array = std::make_shared<Buffer>(0);
            Partial3D_Float::create(1, 1, 10)->serialize(array);
            save(std::string("Sparse/") + name, array);
        }
    }
    auto shots = Tarnwick::Test::pointTable("Shot", 1000, 3);
    shots->column_set_double("Statics_A", 5.0);
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), "Shot").table_save(shots, true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/StationTable"), "Station").table_save(Tarnwick::Test::pointTable("Station", 2000, 3),
                                                                      true));
}

// Every file and folder of the tree two days old, so that nothing in it
// counts as being written.
void age(const std::string& folder)
{
    namespace sf = std::filesystem;
    const auto old = sf::file_time_type::clock::now() - std::chrono::hours(48);
    for (const auto& entry : sf::recursive_directory_iterator(folder))
        if (!entry.is_symlink()) sf::last_write_time(entry.path(), old);
    sf::last_write_time(folder, old);
}

}  // namespace

TEST(MergeModels, DelayTimeModelsOpenOnceThroughTheCache)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    {
        Program_Merge created("Line1", VelmoraAppData::data_root(root), Tarnwick::Test::pointTable("Shot", 1000, 2),
                              Tarnwick::Test::pointTable("Station", 2000, 3));
        auto location = std::make_shared<Location>();
        location->m_name = "P1";
        created.m_locations.push_back(location);
        EXPECT_TRUE(created.locations_save());
    }
    auto merge = std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root), false, -9999);
    const RootPath kind = merge->path_DelayTime();
    VELMORA_SETUP(fs().dir_create(kind.child("dt")));
    {
        Model_DT made(kind.child("dt"), "dt", merge->shot_table(), merge->station_table(), merge->model_grid());
    }

    auto first = merge->delayTime_get("dt", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->modelName(), "dt");
    EXPECT_EQ(first->table_shot()->row_count(), 2);
    EXPECT_EQ(merge->delayTime_get("dt", false), first);
    EXPECT_TRUE(merge->delayTime_cached("dt"));
    auto reloaded = merge->delayTime_get("dt", true);
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(merge->delayTime_get("dt", false), reloaded);

    // The model holds copies of the merge's locations.
    ASSERT_EQ(reloaded->location_count(), 1);
    reloaded->location_get(0)->m_name = "edited";
    EXPECT_EQ(merge->location(0)->m_name, "P1");

    // No model: nothing, and nothing made. A folder without its description
    // is no model either.
    VELMORA_SETUP(fs().dir_create(kind.child("empty")));
    for (const char* name : {"missing", "empty", "..", "a/b", ""}) {
        EXPECT_EQ(merge->delayTime_get(name, false), nullptr) << name;
        EXPECT_EQ(merge->m_modelsDelayTime.count(name), 0u) << name;
    }
    EXPECT_FALSE(fs().dir_exists(kind.child("missing")));
    EXPECT_TRUE(merge->delayTime_exists("empty"));

    // Removing drops the entry and the folder.
    merge->delayTime_remove("dt");
    EXPECT_FALSE(merge->delayTime_cached("dt"));
    EXPECT_FALSE(fs().dir_exists(kind.child("dt")));
}

// The open models by kind, VNS, AANS, then delay time, each in name order;
// those only the cache holds are let go first.
TEST(MergeModels, OpenModelsAreThoseSomeoneStillHolds)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    {
        Program_Merge created("Line1", VelmoraAppData::data_root(root), Tarnwick::Test::pointTable("Shot", 1000, 2),
                              Tarnwick::Test::pointTable("Station", 2000, 3));
    }
    auto merge = std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root), false, -9999);
    const RootPath kind = merge->path_DelayTime();
    for (const char* name : {"b", "a"}) {
        VELMORA_SETUP(fs().dir_create(kind.child(name)));
        Model_DT made(kind.child(name), name, merge->shot_table(), merge->station_table(), merge->model_grid());
    }
    auto a = merge->delayTime_get("a", false);
    auto b = merge->delayTime_get("b", false);
    ASSERT_TRUE(a && b);
    using List = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(merge->models_open(), (List{{"DelayTime", "a"}, {"DelayTime", "b"}}));
    EXPECT_FALSE(merge->vns_cached("a"));
    EXPECT_FALSE(merge->aans_cached("a"));
    a.reset();
    EXPECT_EQ(merge->models_open(), (List{{"DelayTime", "b"}}));
    EXPECT_FALSE(merge->delayTime_cached("a"));
    EXPECT_TRUE(merge->delayTime_cached("b"));
}

// Every model folder of the merge is listed whatever it holds, so that a
// damaged one is offered and its opening says so; a listing deletes
// nothing, and leaves out what is no model folder of the merge's.
TEST(MergeModels, ListingShowsEveryModelFolderAndDeletesNone)
{
    SmallMerge m;
    QTemporaryDir outside;
    const std::string kind = m.m_folder + "/DelayTime";
    makeModel(kind + "/A", "A");
    // Without its description, and one holding only a stray file.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(kind + "/B")));
    writeFile(kind + "/B/leftover", "x");
    makeModel(kind + "/C_ShotTable", "C_ShotTable");
    // A model still being written by another process: the lock of its
    // description is held.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(kind + "/E")));
    writeFile(kind + "/E/Description.file_lock", "");
    const int writer = ::open((kind + "/E/Description.file_lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    // A link to a folder elsewhere, a plain file, a name no model has.
    const std::string target = outside.path().toStdString() + "/elsewhere";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(target)));
    writeFile(target + "/keep", "x");
    std::filesystem::create_directory_symlink(target, kind + "/L");
    writeFile(kind + "/P", "x");
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(kind + "/a:b")));
    age(kind);
    age(target);
    const auto before = Tarnwick::Test::folderBytes(kind);

    testing::internal::CaptureStdout();
    const Names listed = m->delayTime_list();
    const int count = m->delayTime_count();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listed, (Names{"A", "B", "C_ShotTable", "E"}));
    EXPECT_EQ(count, 4);
    ::close(writer);
    EXPECT_EQ(Tarnwick::Test::folderBytes(kind), before);
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(target + "/keep")));

    // The damaged one listed is refused when opened, naming its description.
    std::string refusal;
    testing::internal::CaptureStdout();
    EXPECT_EQ(m->delayTime_open("B", false, refusal), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(refusal.find("/DelayTime/B: Description.file is missing"), std::string::npos) << refusal;

    // The same folders as inversions.
    const std::string swi = m.m_folder + "/SWI";
    makeModel(swi + "/A", "A");
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(swi + "/B")));
    makeModel(swi + "/C_ShotTable", "C");
    age(swi);
    EXPECT_EQ(m->swi_list(), (Names{"A", "B", "C_ShotTable"}));

    // Sorted by bytes.
    for (const char* name : {"b", "A", "a"})
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m.m_folder + "/Stacks/" + name)));
    EXPECT_EQ(m->stacks_list(), (Names{"A", "a", "b"}));
}

TEST(MergeModels, TomographyModelsOpenThroughTheirCaches)
{
    SmallMerge m;
    auto location = std::make_shared<Location>();
    location->m_name = "P";
    m->m_locations.push_back(location);
    makeModel(m.m_folder + "/AANS/a", "a");
    makeModel(m.m_folder + "/VNS/v", "v");
    EXPECT_EQ(m->aans_list(), (Names{"a"}));
    EXPECT_EQ(m->vns_list(), (Names{"v"}));

    auto aans = m->aans_get("a", false);
    auto vns = m->vns_get("v", false);
    ASSERT_TRUE(aans && vns);
    EXPECT_EQ(m->aans_get("a", false), aans);
    EXPECT_EQ(vns->modelName(), "v");
    EXPECT_EQ(vns->location_count(), 1);
    EXPECT_EQ(aans->location_count(), 0);
    // The model's tables share the merge's geometry columns.
    EXPECT_EQ(vns->table_shot()->row_count(), 3);

    testing::internal::CaptureStdout();
    EXPECT_EQ(m->vns_get("none", false), nullptr);
    EXPECT_EQ(m->aans_get("none", false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Program_Merge::vns_get no path: " + m.m_folder + "/VNS/none\n");

    // A released cache keeps only the models that someone holds.
    m->model_cache_release();
    EXPECT_EQ(m->m_modelsAANS.size(), 1u);
    aans.reset();
    m->model_cache_release();
    EXPECT_TRUE(m->m_modelsAANS.empty());
    EXPECT_EQ(m->m_modelsVNS.size(), 1u);
}

// No look-up hands out a model of any kind with a damaged stored part: the
// opening says which part, the plain look-up gives nothing, the cache keeps
// nothing and nothing is written into the model (a VNS model converts no
// arrays). Once the part is whole again the model opens.
TEST(MergeModels, AModelWithADamagedPartIsHandedOutByNoLookUp)
{
    SmallMerge m;
    struct Kind {
        const char* word;
        const char* kind;
        std::function<bool(std::string&)> open;
        std::function<bool()> get;
        std::function<bool()> cached;
    };
    Program_Merge& merge = *m;
    const std::vector<Kind> kinds = {
        {"DelayTime", "delay-time", [&](std::string& r) { return merge.delayTime_open("m", false, r) != nullptr; },
         [&] { return merge.delayTime_get("m", false) != nullptr; }, [&] { return merge.delayTime_cached("m"); }},
        {"AANS", "AANS", [&](std::string& r) { return merge.aans_open("m", false, r) != nullptr; },
         [&] { return merge.aans_get("m", false) != nullptr; }, [&] { return merge.aans_cached("m"); }},
        {"VNS", "VNS", [&](std::string& r) { return merge.vns_open("m", false, r) != nullptr; },
         [&] { return merge.vns_get("m", false) != nullptr; }, [&] { return merge.vns_cached("m"); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.word);
        const std::string folder = m.m_folder + "/" + k.word + "/m";
        makeModel(folder, "m");
        writeFile(folder + "/ModelGrid", "not a grid");
        const auto before = Tarnwick::Test::folderBytes(folder);
        std::string refusal;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(k.open(refusal));
        EXPECT_EQ(refusal, std::string(k.kind) + " model \"m\": " + k.kind + " model " + folder +
                               ": ModelGrid is not a grid record");
        EXPECT_FALSE(k.get());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Program_Merge model not opened: " + refusal), std::string::npos) << out;
        EXPECT_FALSE(k.cached());
        EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);

        // A grid gone is a part missing, never a fresh grid.
        fs().file_remove(VelmoraAppData::root_path_of(folder + "/ModelGrid"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(k.open(refusal));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(refusal, std::string(k.kind) + " model \"m\": " + k.kind + " model " + folder + ": ModelGrid is missing");
        VELMORA_SETUP(ModelGrid().save(VelmoraAppData::root_path_of(folder + "/ModelGrid")));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(k.open(refusal));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(refusal, "");
        EXPECT_TRUE(k.cached());
    }

    // What is no model is refused with its reason, and nothing is made; a
    // folder without its description is a model whose opening names it.
    writeFile(m.m_folder + "/DelayTime/file", "a file");
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime/bare")));
    const std::vector<std::pair<std::string, std::string>> none = {
        {"file", "delay-time model \"file\": " + m.m_folder + "/DelayTime/file is not a folder"},
        {"bare", "delay-time model \"bare\": delay-time model " + m.m_folder +
                     "/DelayTime/bare: Description.file is missing; "},
        {"gone", "no delay-time model \"gone\" in the merge"},
        {"..", "refused delay-time model name \"..\""},
    };
    for (const auto& [name, said] : none) {
        std::string refusal;
        testing::internal::CaptureStdout();
        EXPECT_EQ(merge.delayTime_open(name, false, refusal), nullptr) << name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(refusal.substr(0, said.size()), said);
    }
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime/gone")));
}

TEST(MergeModels, ModelTablesFromCacheOrFolder)
{
    SmallMerge m;
    makeModel(m.m_folder + "/DelayTime/dt", "dt");
    // Not cached: read without the geometry columns that the merge holds.
    auto stored = m->delayTime_shot_table("dt");
    EXPECT_FALSE(stored->column_exists(Hdr::Easting));
    EXPECT_TRUE(stored->column_exists("Statics_A"));
    EXPECT_EQ(stored->row_count(), 3);
    EXPECT_FALSE(m->delayTime_cached("dt"));
    // Cached: the open model's own table.
    auto model = m->delayTime_get("dt", false);
    ASSERT_TRUE(model);
    EXPECT_EQ(m->delayTime_shot_table("dt"), model->table_shot());
    EXPECT_EQ(m->delayTime_station_table("dt"), model->table_station());

    // The memory figures count a column shared by the model and the merge
    // once, the model's own columns besides.
    m->memory_share_and_account("test");
    EXPECT_EQ(m->m_columnMemoryShot.size(), static_cast<size_t>(m->shot_table()->column_count()) + 1);
    m->models_memory_update();
    EXPECT_GT(m->m_memoryDelayTime[0], 0);
    EXPECT_EQ(m->m_memoryDelayTime[2], m->m_memoryDelayTime[0] + m->m_memoryDelayTime[1]);
}

// The merge's tables read again from disk (after another window stored a
// column) reach the models it holds open: their views show what was read,
// not the columns of the tables before the reload.
// Both reloads: the whole geometry, and the columns a job stored (a new one,
// and one stored in another type, whose column objects are new).
TEST(MergeModels, OpenModelsFollowAReloadOfTheTables)
{
    const std::vector<std::pair<const char*, std::function<void(Program_Merge&)>>> reloads = {
        {"geometry", [](Program_Merge& merge) { merge.geometry_reload(); }},
        {"columns", [](Program_Merge& merge) { merge.columns_reload({Hdr::Elevation, "Scaled"}, false); }},
        {"all columns", [](Program_Merge& merge) { merge.columns_reload({}, true); }},
    };
    for (const auto& [what, reload] : reloads) {
        SCOPED_TRACE(what);
        SmallMerge m;
        makeModel(m.m_folder + "/DelayTime/dt", "dt");
        auto model = m->delayTime_get("dt", false);
        ASSERT_TRUE(model);
        {
            Program_Merge other("M", VelmoraAppData::data_root(m.m_root), false, -9999);
            ASSERT_TRUE(other.geometry_column_multiply(Hdr::Easting, Hdr::Elevation, 2.0));
            ASSERT_TRUE(other.geometry_column_multiply(Hdr::Easting, "Scaled", 3.0));
        }
        reload(*m);
        const double easting = Tarnwick::Test::cellOf(*m->shot_table(), 1001, Hdr::Easting);
        ASSERT_EQ(Tarnwick::Test::cellOf(*m->shot_table(), 1001, Hdr::Elevation), 2.0 * easting);
        EXPECT_EQ(Tarnwick::Test::cellOf(*model->table_shot(), 1001, Hdr::Elevation), 2.0 * easting);
        EXPECT_EQ(Tarnwick::Test::cellOf(*model->table_shot(), 1001, "Scaled"), 3.0 * easting);
        EXPECT_EQ(Tarnwick::Test::cellOf(*model->table_station(), 2001, "Scaled"),
                  3.0 * Tarnwick::Test::cellOf(*m->station_table(), 2001, Hdr::Easting));
        EXPECT_EQ(Tarnwick::Test::cellOf(*model->table_shot(), 1001, "Statics_A"), 5.0) << "the model's own column";
    }
}

TEST(MergeModels, RefusedNamesReachNoFolder)
{
    SmallMerge m;
    QTemporaryDir outside;
    const std::string target = outside.path().toStdString() + "/model";
    makeModel(target, "model");
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime")));
    std::filesystem::create_directory_symlink(target, m.m_folder + "/DelayTime/linked");
    Reports reports;
    for (const std::string name : {"..", "a/b", "", ".", "a\\b", "x:y"}) {
        EXPECT_FALSE(m->path_delayTime(name).valid()) << name;
        EXPECT_FALSE(m->path_vns(name).valid()) << name;
        EXPECT_FALSE(m->aans_exists(name)) << name;
        EXPECT_EQ(m->velocity_get(name), nullptr) << name;
        EXPECT_EQ(m->stack_open(name), nullptr) << name;
        EXPECT_EQ(m->cmpSort_get(name), nullptr) << name;
        m->delayTime_remove(name);
    }
    EXPECT_FALSE(reports.messages().empty());
    // A model folder reached through a link is not the merge's to delete.
    m->delayTime_remove("linked");
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(target + "/" + Hdr::DescriptionFile)));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime")));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_root + "/Merges/M")));
}

TEST(MergeModels, VelocitySetsStacksAndSorts)
{
    SmallMerge m;
    EXPECT_TRUE(m->velocity_create("v1", 10.0f, 2.0f, 500));
    auto set = m->velocity_get("v1");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->m_time0, 10.0f);
    EXPECT_EQ(set->m_digi, 2.0f);
    EXPECT_EQ(set->m_count, 500);
    // A new name: a new empty folder and the default axis.
    auto fresh = m->velocity_get("v2");
    EXPECT_EQ(fresh->m_digi, 4.0f);
    EXPECT_EQ(fresh->m_count, 1000);
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_folder + "/Velocity/v2")));
    // Opening writes both record files.
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(m.m_folder + "/Velocity/v2/options.ds")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(m.m_folder + "/Velocity/v2/picks")));
    // Creating stores exactly the three keys of the axis.
    EXPECT_TRUE(m->velocity_create("V1", 0.0f, 4.0f, 1001));
    const auto created = fs().dataStore_read(VelmoraAppData::root_path_of(m.m_folder + "/Velocity/V1/options.ds"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->value_keys(), (Names{"Count", "Digi", "Time0"}));
    EXPECT_EQ(created->value_get("Time0", ""), "0.000000");
    EXPECT_EQ(created->value_get("Digi", ""), "4.000000");
    EXPECT_EQ(created->value_get("Count", ""), "1001");
    EXPECT_EQ(m->velocity_list(), (Names{"V1", "v1", "v2"}));

    // A legacy stack with one volume; a damaged file keeps what came before.
    const std::string stack = m.m_folder + "/Stacks/s";
    makeModel(stack, "s");
    auto b = std::make_shared<Buffer>(64);
    b->putInt32(2);
    b->putStdString("Amp");
    Partial3D_Float(2, 2, 3).serialize(b);
    b->putStdString("Cut");
    b->putInt32(288651);
    b->putInt32(999);  // no version of the volume record
    for (int i = 0; i < 5; ++i) b->putInt32(0);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(stack + "/threed.data"), b, true));
    {
        Reports reports;
        auto opened = m->stack_open("s");
        ASSERT_TRUE(opened);
        // "Stack" is the empty volume that the valid mask adds.
        EXPECT_EQ(opened->volume_names(), (Names{"Amp", "Stack"}));
        EXPECT_EQ(opened->m_sampleCount, 200);
        EXPECT_EQ(reports.messages().size(), 2u);
    }
    EXPECT_TRUE(m->stack_open("new"));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_folder + "/Stacks/new")));

    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m.m_folder + "/SortCMP/cmp")));
    EXPECT_EQ(m->cmpSort_list(), (Names{"cmp"}));
    EXPECT_TRUE(m->cmpSort_get("cmp"));
}
