/*
 * Checks how a delay-time model is created, saved, reopened and cloned, and how it reacts to
 * damaged files and competing saves. The tests share Merge, a temporary folder with four shots,
 * four stations and a grid: create() makes a new model there, and open() builds another object
 * from what the folder holds. Tests of saving change a model, save it and open the folder again,
 * so that the checks run against a fresh object. Where two objects work on one folder, the order
 * of build, change and save decides what each of them sees.
 */
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace Tarnwick;

namespace {

// A merge of 4 shots and 4 stations on a 10 x 10 grid of spacing 100.
struct Merge {
    // Removes the folder and its contents when the Merge is destroyed, so the Merge has to outlive
    // the models that read or write there.
    QTemporaryDir dir;
    std::string folder;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Table> shots = table("Shot", 0);
    std::shared_ptr<Table> stations = table("Station", 50);

    Merge()
    {
        folder = dir.path().toStdString() + "/DelayTime/dt";
        QDir().mkpath(QString::fromStdString(folder));
        grid->setup(0, 0, 100, 0, 10, 10);
    }

    // Rows get the IDs 10 to 13 at Easting 100, 300, 500 and 700 plus shift. With a shift of 50
    // the stations start at (150, 350), so no station falls on a shot.
    static std::shared_ptr<Table> table(const std::string& name, double shift)
    {
        auto t = std::make_shared<Table>(name, 4);
        const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t k = t->column_add("Killed", ColumnType::Int32);
        for (int32_t r = 0; r < 4; ++r) {
            t->putInt64(r, id, 10 + r);
            t->putDouble(r, e, 100.0 + 200.0 * r + shift);
            t->putDouble(r, n, 300.0 + shift);
            t->putInt32(r, k, 0);
        }
        return t;
    }

    std::shared_ptr<Model_DT> create() { return std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "dt", shots, stations, grid); }
    // Passes neither name nor grid: they have to come from the folder, so a model must have been
    // created there before.
    std::shared_ptr<Model_DT> open() { return std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), shots, stations); }
};

// A branch set of one location at (500, 500). Slot n belongs to refractor n and counting starts at
// 1, so slot 0 stays as constructed. Refractor 2, for instance, covers offsets 100 to 200 with
// velocity 2000 and delay time 10.
std::shared_ptr<Branch> branchWith(int32_t refractors)
{
    auto b = std::make_shared<Branch>();
    auto l = std::make_shared<BranchLocation>(500, 500);
    for (int32_t n = 1; n <= refractors; ++n) {
        l->m_flags->set(n, true);
        l->m_minOffset->set(static_cast<uint64_t>(n), 100.0f * (n - 1));
        l->m_maxOffset->set(static_cast<uint64_t>(n), 100.0f * n);
        l->m_velocity->set(static_cast<uint64_t>(n), 1000.0f * n);
        l->m_delayTime->set(static_cast<uint64_t>(n), 5.0f * n);
    }
    b->m_list.push_back(l);
    return b;
}

void addRefractorColumns(Model_DT& m, int32_t n)
{
    for (const char* base : {"DelayTime_", "Velocity_", "Elevation_"})
        EXPECT_TRUE(m.geom_addColumn(base + std::to_string(n)));
    // The result is dropped because the call itself is the point: asking for a grid by name makes
    // it, so that grid_exists() has something to find or miss after reopening.
    m.grid_get("Velocity_" + std::to_string(n));
    m.grid_get("GridAnalysis_Error_" + std::to_string(n));
}

}  // namespace

TEST(Model_DT, NewModelStoresTheBranchRecordAndText)
{
    Merge merge;
    auto m = merge.create();
    EXPECT_EQ(m->m_kind, "DelayTime");
    // Read before any save(): creating the model has to write Description.file with the branch
    // record in it.
    auto stored =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(merge.folder + "/Description.file"));
    ASSERT_TRUE(stored);
    auto record = stored->buffer_get("Branch");
    // magic 3454309, version 1001, no locations, InverseFourth, 1000.0
    const std::vector<uint8_t> expected =
        Tarnwick::Test::hexToBytes("65B53400 E9030000 00000000 01000000 0000000000408F40");
    // The numbers are stored low byte first: 65 B5 34 00 is 0x0034B565 = 3454309. Only the first
    // 24 bytes are compared, so the record may be longer.
    ASSERT_GE(record->length(), expected.size());
    EXPECT_EQ(Tarnwick::Test::bytesToHex(record->data(), expected.size()), Tarnwick::Test::bytesToHex(expected.data(), expected.size()));

    VELMORA_SETUP(m->save());
    std::ifstream in(merge.folder + "/Branch.csv");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "InverseFourth,1000");
}

// The branch set decides what stays: with 2 refractors in it, 3 and 6 lose their table columns,
// column files and grids on opening. Without locations there is nothing to trim by and both are
// kept, and a set of 7 covers both.
TEST(Model_DT, OpeningTrimsRefractorsBeyondTheBranchSet)
{
    struct Case {
        int32_t branchRefractors;  // 0: no Branch.csv locations
        bool refractor3Kept;
        bool refractor6Kept;
    };
    for (const Case& c : {Case{2, false, false}, Case{0, true, true}, Case{7, true, true}}) {
        Merge merge;
        {
            auto m = merge.create();
            for (int32_t n : {1, 2, 3, 6}) addRefractorColumns(*m, n);
            if (c.branchRefractors > 0) m->branch_set(branchWith(c.branchRefractors));
            VELMORA_SETUP(m->save());
        }
        auto m = merge.open();
        EXPECT_EQ(m->branch()->refractor_count(), c.branchRefractors);
        for (const auto& [n, kept] : {std::pair<int32_t, bool>{3, c.refractor3Kept}, {6, c.refractor6Kept}}) {
            const std::string s = std::to_string(n);
            EXPECT_EQ(m->table_shot()->column_exists("Velocity_" + s), kept) << c.branchRefractors << " " << n;
            EXPECT_EQ(m->table_station()->column_exists("Elevation_" + s), kept);
            EXPECT_EQ(QFile::exists(QString::fromStdString(merge.folder + "/ShotTable/DelayTime_" + s + "_column.bin")),
                      kept);
            // The grids stay gone after the model is opened again.
            m->reload();
            EXPECT_EQ(m->grid_exists("Velocity_" + s), kept);
            EXPECT_EQ(m->grid_exists("GridAnalysis_Error_" + s), kept);
        }
        EXPECT_TRUE(m->table_shot()->column_exists("Velocity_2"));
    }
}

// The model's text parts are declared with their rules: a branch file, a
// history or an error histogram cut, zero-filled, garbled, of another field
// count or a folder is a damaged part named with the model's folder (so the
// merge hands out no such model), while the whole parts open as they were
// saved. A missing one is no damage: a model need not have them.
TEST(Model_DT, ADamagedTextPartIsADamagedPartOfTheModel)
{
    // A folder or a missing file reads as an empty string; the last check in the loop relies on
    // that for the cases that delete the file.
    const auto bytesOf = [](const std::string& path) {
        if (QFileInfo(QString::fromStdString(path)).isDir()) return std::string();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto put = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* what;
        const char* file;
        // Null means the file is deleted. If the label also contains "folder", a folder of the
        // same name takes its place, so the wording of a label decides what the case does.
        std::function<std::string(const std::string&)> damage;  // the old bytes to the new
        const char* said;  // empty: whole
    };
    const auto keep = [](const std::string& b) { return b; };
    // "histogram cut" stops before the line of bin 25 and so leaves the 25 lines of bins 0 to 24;
    // the cut history loses its last three bytes and with them the final line end. A missing
    // Branch.csv is damage here because the description still records one location. Fields are
    // checked by value too: an infinite velocity and refractor 9 draw the same message as a
    // missing field.
    const std::vector<Case> cases = {
        {"whole", "Branch.csv", keep, ""},
        {"branch file missing", "Branch.csv", nullptr,
         "Branch.csv is missing, and the description holds a branch set of 1 location"},
        {"branch file cut inside a line", "Branch.csv", [](const std::string& b) { return b.substr(0, b.size() / 2); },
         "Branch.csv ends inside its last line: it is cut"},
        {"branch file empty", "Branch.csv", [](const std::string&) { return std::string(); }, "Branch.csv holds no line"},
        {"branch file zero-filled", "Branch.csv", [](const std::string& b) { return std::string(b.size(), '\0'); },
         "Branch.csv holds a NUL byte at byte 0: it is no text"},
        {"branch file's first bytes garbled", "Branch.csv", [](const std::string& b) { return "Xq#" + b.substr(3); },
         "Branch.csv line 1 is not the weighting (InverseSquare or InverseFourth) and a scalar"},
        {"branch line of 7 fields", "Branch.csv", [](const std::string&) { return "InverseFourth,1000\n1000, 500, 500, 1, 0, 100, 1000\n"; },
         "Branch.csv line 2 is not 8 numbers"},
        {"branch line of an infinite velocity", "Branch.csv",
         [](const std::string&) { return "InverseFourth,1000\n1000, 500, 500, 1, 0, 100, inf, 5\n"; },
         "Branch.csv line 2 is not 8 numbers"},
        {"branch line of refractor 9", "Branch.csv",
         [](const std::string&) { return "InverseFourth,1000\n1000, 500, 500, 9, 0, 100, 1000, 5\n"; },
         "Branch.csv line 2 is not 8 numbers"},
        {"branch file a folder", "Branch.csv", nullptr, "Branch.csv is a folder, not a file"},
        {"histogram cut", "error_histogram.csv", [](const std::string& b) { return b.substr(0, b.find("25,")); },
         "error_histogram.csv holds 25 lines, not one for each of the 50 bins"},
        {"histogram zero-filled", "error_histogram.csv", [](const std::string& b) { return std::string(b.size(), '\0'); },
         "error_histogram.csv holds a NUL byte at byte 0"},
        {"histogram count negative", "error_histogram.csv",
         [](const std::string& b) { return std::string("0,-4") + b.substr(b.find('\n')); },
         "error_histogram.csv line 1 is not \"0,<count>\""},
        {"histogram a folder", "error_histogram.csv", nullptr, "error_histogram.csv is a folder, not a file"},
        {"history zero-filled", "History.txt", [](const std::string& b) { return std::string(b.size(), '\0'); },
         "History.txt holds a NUL byte at byte 0"},
        {"history cut inside a line", "History.txt", [](const std::string& b) { return b.substr(0, b.size() - 3); },
         "History.txt ends inside its last line: it is cut"},
        {"history a folder", "History.txt", nullptr, "History.txt is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Merge merge;
        {
            auto m = merge.create();
            m->branch_set(branchWith(2));
            // 3.5 falls into bin 3, which the whole case reads back as 1.
            m->histogram_add(3.5);
            VELMORA_SETUP(m->save());
        }
        const std::string path = merge.folder + "/" + c.file;
        const std::string saved = bytesOf(path);
        // An empty file would leave nothing to damage, and substr(3) on it would throw.
        ASSERT_FALSE(saved.empty());
        if (c.damage) {
            put(path, c.damage(saved));
        } else {
            QFile::remove(QString::fromStdString(path));
            if (std::string(c.what).find("folder") != std::string::npos) QDir().mkpath(QString::fromStdString(path));
        }
        // Opening gives an object even when a part is damaged; the damage is listed in
        // parts_damaged(), which the caller has to look at.
        auto m = merge.open();
        if (!*c.said) {
            EXPECT_TRUE(m->parts_damaged().empty()) << m->parts_damaged_text();
            EXPECT_EQ(m->branch()->refractor_count(), 2);
            EXPECT_EQ(m->histogram()->get(3), 1);
            EXPECT_EQ(m->history().back(), "Initial model created");
            continue;
        }
        ASSERT_EQ(m->parts_damaged().size(), 1u) << m->parts_damaged_text();
        const std::string line = "delay-time model " + merge.folder + ": " + c.said;
        EXPECT_EQ(m->parts_damaged().front().substr(0, line.size()), line) << m->parts_damaged().front();
        // Applying the damage to the saved bytes again gives what the test put into the file, so
        // equality shows that opening neither repaired nor replaced it.
        EXPECT_EQ(bytesOf(path), c.damage ? c.damage(saved) : std::string()) << "the opening writes nothing";
    }
}

TEST(Model_DT, RefractorCountAndAnalysisSwitches)
{
    Merge merge;
    auto m = merge.create();
    m->table_shot()->column_add("Velocity_0", ColumnType::Double);
    EXPECT_EQ(m->refractor_count(), 0);
    m->table_station()->column_add("Velocity_0", ColumnType::Double);
    for (int32_t n = 1; n <= 7; ++n)
        for (const char* base : {"Velocity_", "Elevation_"})
            for (const auto& t : {m->table_shot(), m->table_station()})
                t->column_add(base + std::to_string(n), ColumnType::Double);
    EXPECT_EQ(m->refractor_count(), 7);
    // Losing one column in one table is enough: counting stops at the first incomplete refractor,
    // so 5 to 7 no longer count although their columns are still there.
    m->table_station()->column_drop("Elevation_4");
    EXPECT_EQ(m->refractor_count(), 3);

    EXPECT_EQ(m->maxAnalysisBranch(), 0);
    m->table_shot()->column_add("DelayTime_1", ColumnType::Double);
    // DelayTime_1 in the shot table alone lifts the result from 0 to 1. The option set next
    // overrides what the tables say, even with a value of 5 that has no delay times behind it.
    EXPECT_EQ(m->maxAnalysisBranch(), 1);
    m->analysisOptions()->value_set_int("DTA_MaxAnalysisBranch", 5);
    EXPECT_EQ(m->maxAnalysisBranch(), 5);

    EXPECT_FALSE(m->useAnisotropy());
    m->dataStore()->value_set_bool("Analysis_Anisotropy", true);
    // Anisotropy takes both switches; without Analysis_UseGrid, Analysis_Anisotropy has no effect.
    EXPECT_FALSE(m->useAnisotropy());
    m->dataStore()->value_set_bool("Analysis_UseGrid", true);
    EXPECT_TRUE(m->useAnisotropy());
}

TEST(Model_DT, CloneSharesNothingWithItsSource)
{
    Merge merge;
    auto m = merge.create();
    m->branch_set(branchWith(2));
    EXPECT_TRUE(m->geom_addColumn("Velocity_1"));
    auto copy = m->clone();
    EXPECT_NE(copy->table_shot(), m->table_shot());
    EXPECT_NE(copy->grid(), m->grid());
    EXPECT_NE(copy->branch(), m->branch());
    // Copying the list alone would still share the locations, so their pointers have to differ as
    // well.
    EXPECT_NE(copy->branch()->m_list[0], m->branch()->m_list[0]);
    EXPECT_EQ(copy->branch()->refractor_count(), 2);
    // Changes go into the copy and are looked for in the source, whose Velocity_1 column still
    // holds the 0 it was created with.
    copy->table_shot()->putDouble(0, copy->table_shot()->column_index("Velocity_1", -1), 777);
    copy->table_shot()->column_add("Extra", ColumnType::Double);
    copy->branch()->m_list.clear();
    EXPECT_EQ(m->table_shot()->getDouble(0, m->table_shot()->column_index("Velocity_1", -1)), 0);
    EXPECT_FALSE(m->table_shot()->column_exists("Extra"));
    EXPECT_EQ(m->branch()->refractor_count(), 2);
    EXPECT_EQ(copy->grid()->nodeCountX(), 10);
}

TEST(Model_DT, BranchWindowsOntoGrids)
{
    Merge merge;
    auto m = merge.create();
    m->branch_set(branchWith(2));
    VELMORA_SETUP(m->branch_toGrids());
    // With a single location there is nothing to weight it against, so its values spread over the
    // grid: nodes far from (500, 500), such as (0, 0) and (9, 9), hold them too.
    EXPECT_NEAR(m->grid_get("Velocity_2")->get(3, 7), 2000.0f, 1e-2);
    EXPECT_NEAR(m->grid_get("MaxOffset_1")->get(0, 0), 100.0f, 1e-3);
    EXPECT_NEAR(m->grid_get("DelayTime_2")->get(9, 9), 10.0f, 1e-3);
}

TEST(Model_DT, ReopenedModelPredictsWithTheVelocitiesOfTheLastJob)
{
    Merge merge;
    {
        auto m = merge.create();
        m->branch_set(branchWith(1));
        m->grid_get("Velocity_1")->fill(2000.0f);
        m->analysisOptions()->value_set_int("DTA_MaxAnalysisBranch", 1);
        VELMORA_SETUP(m->save());
    }
    auto window = merge.open();
    // At 2000 the distance of 800 takes 800 / 2000 * 1000 = 400 ms. This first call also builds
    // the object's grid, which is why it has to come before the job changes the velocities.
    EXPECT_NEAR(window->delayTimeGrid()->path_time(1, 0, 0, 800, 0), 400.0f, 1e-2);

    // A job opens its own model object, changes the velocities and saves.
    {
        auto job = merge.open();
        job->grid_get("Velocity_1")->fill(4000.0f);
        VELMORA_SETUP(job->save());
    }
    // The window's object keeps the grid it built; the model fetched again
    // after the job predicts with the new velocities.
    EXPECT_NEAR(window->delayTimeGrid()->path_time(1, 0, 0, 800, 0), 400.0f, 1e-2);
    EXPECT_NEAR(merge.open()->delayTimeGrid()->path_time(1, 0, 0, 800, 0), 200.0f, 1e-2);
}

// Two runs that save one model at once: a whole save that cannot land while
// the other run's whole save takes the folder's place says so, and the
// folder is the other run's, whole; a save that fails on its own does not.
TEST(Model_DT, AWholeSaveOvertakenByAnotherRunsSaveSaysSo)
{
    Merge merge;
    testing::internal::CaptureStdout();
    merge.create();
    struct Case {
        const char* what;
        bool raced;
    };
    // Both cases use the same folder, and the first expects no SavedBy entry there, so the case
    // that fails alone has to run before the raced one.
    for (const Case& c : {Case{"fails alone", false}, Case{"another run saved meanwhile", true}}) {
        SCOPED_TRACE(c.what);
        auto loser = merge.open();
        auto winner = merge.open();
        // The result of the callback says whether the save may land. Returning false makes this
        // save fail in both cases; only in the raced one does the winner complete a whole save
        // before that.
        const bool saved = loser->save_whole([&] {
            loser->dataStore()->value_set("SavedBy", "loser");
            if (c.raced) {
                winner->dataStore()->value_set("SavedBy", "winner");
                EXPECT_TRUE(winner->save_whole([&] { return winner->description_save(); }));
            }
            return false;
        });
        EXPECT_FALSE(saved);
        EXPECT_EQ(loser->saveSuperseded(), c.raced);
        const auto stored = VelmoraFileSystem::instance().dataStore_read(
            VelmoraAppData::root_path_of(merge.folder + "/Description.file"));
        ASSERT_TRUE(stored);
        // The loser set its own value in memory, but its save never landed, so the folder shows
        // the winner's entry or none.
        EXPECT_EQ(stored->value_get("SavedBy", "none"), c.raced ? "winner" : "none");
        // A later save that lands on its own is no longer overtaken.
        EXPECT_TRUE(loser->save_whole([] { return true; }));
        EXPECT_FALSE(loser->saveSuperseded());
    }
    testing::internal::GetCapturedStdout();
}
