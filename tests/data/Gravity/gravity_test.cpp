/*
 * Drives GravityProject against real folders under the application's data root. Text files written
 * to a temporary folder are imported as tables, the tables are gridded into binnings, and generate
 * samples a linked merge at the points of a template table. Results are checked through return
 * values, reports, captured stdout, emitted signals and the files left on disk. A second project
 * object opened under the same name shows what was really stored, so project names differ between
 * tests: opening a name that already has a record continues from that record.
 */
#include "data/Gravity/gravity.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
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

#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// The constructor does the work in both halves: with no record it creates the folder and writes
// one with defaults, and with a record it loads that one. Nothing is called between construction
// and the file checks, so a new project must be on disk as soon as it exists.
TEST(GravityProject, OpensOrStartsTheProjectFolderOfAKnownDataRoot)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    GravityProject created(VelmoraAppData::instance().velmoraPath(), "Survey_A");
    ASSERT_TRUE(created.valid());
    EXPECT_EQ(created.m_folder.text(), root + "/GravityProjects/Survey_A");
    EXPECT_TRUE(fs.dir_exists(created.m_folder));
    EXPECT_EQ(created.m_descriptionPath.text(), created.m_folder.text() + "/Description.file");
    EXPECT_EQ(created.m_description->value_get("Name", ""), "Survey_A");
    EXPECT_FALSE(created.m_description->value_get("Time", "").empty());
    EXPECT_TRUE(fs.file_exists(created.m_descriptionPath)) << "opening writes the record";
    EXPECT_EQ(created.units(), "Meters");

    // This record leaves out Time on purpose. If opening filled in defaults for absent keys, Time
    // would reappear in the opened project and the last check would fail.
    auto stored = std::make_shared<DataStore>();
    stored->value_set("Name", "Survey_A");
    stored->value_set("Units", "Feet");
    ASSERT_TRUE(fs.dataStore_save(created.m_descriptionPath, stored));
    GravityProject opened(VelmoraAppData::instance().velmoraPath(), "Survey_A");
    EXPECT_EQ(opened.m_description->value_get("Units", ""), "Feet");
    EXPECT_FALSE(opened.m_description->value_exists("Time")) << "the stored record as it stands";
}

TEST(GravityProject, RefusesNamesAndDataRootsThatCannotBeItsFolder)
{
    QTemporaryDir elsewhere;
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    struct Case {
        std::string root;
        std::string name;
    };
    // The names "../escape" and "a/b" would put the folder above or below its place directly under
    // GravityProjects. The temporary folder exists but is not the known data root, so existence
    // alone is not enough to be accepted.
    for (const Case& c : {Case{root, "../escape"}, Case{root, ""}, Case{root, "a/b"},
                          Case{elsewhere.path().toStdString(), "Survey"}, Case{"ERROR", "ERROR"}}) {
        // Names the root and project in a failure message, since the five cases share the same
        // checks.
        SCOPED_TRACE(c.root + " " + c.name);
        // Collected afresh for each case, so a report from one refusal cannot satisfy the check of
        // the next.
        Reports reports;
        GravityProject project(VelmoraAppData::data_root(c.root), c.name);
        EXPECT_FALSE(project.valid());
        EXPECT_FALSE(reports.messages().empty());
    }
    // A refused project must leave no trace: neither the GravityProjects folder in the foreign
    // root nor a folder for the unknown root may have been made on the way to the refusal.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::root_path_of(elsewhere.path().toStdString() + "/GravityProjects")));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of("ERROR")));
}

namespace {

std::string root()
{
    return VelmoraAppData::instance().velmoraPath().text();
}

// Creates the parent folders first, so callers can name nested paths directly. The file is closed
// when f goes out of scope, which puts the text on disk before the caller scans it. A failed
// ASSERT_TRUE leaves only this helper; the calling test runs on.
void writeText(const std::string& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Runs f with stdout captured and returns what it printed, which lets tests check messages and
// keeps the log quiet. Calls must not be nested, because googletest allows one stdout capture at a
// time. An ASSERT inside the lambda ends the lambda and not the test, so results needed later are
// checked again outside.
template <typename F>
std::string printed(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Counts a project's signals from the moment of construction, so creating it after some setup
// leaves that setup out of the counts. The connections hold this object's address: it must stay
// where it is and outlive every emission, which is why it is declared after its project and never
// copied.
struct Counter {
    int bin = 0;
    int ascii = 0;
    int merge = 0;
    int polygon = 0;
    // Sequence of emissions, "a" for ascii_changed and "b" for bin_changed. Merge and polygon
    // signals are counted but not recorded here.
    std::string order;
    explicit Counter(GravityProject& p)
    {
        QObject::connect(&p, &GravityProject::bin_changed, [this] { ++bin; order += "b"; });
        QObject::connect(&p, &GravityProject::ascii_changed, [this] { ++ascii; order += "a"; });
        QObject::connect(&p, &GravityProject::merge_changed, [this] { ++merge; });
        QObject::connect(&p, &GravityProject::polygon_changed, [this] { ++polygon; });
    }
};

}  // namespace

// The inner block ends before the project is opened again, so both the first project and the
// temporary source folder are gone by then. Whatever the second object shows must come from the
// project's own folder.
TEST(GravityProject, ReopeningKeepsTheRecordRangesAndBinnings)
{
    std::string time;
    {
        GravityProject p(VelmoraAppData::instance().velmoraPath(), "Reopen");
        time = p.m_description->value_get("Time", "");
        // Puts 5 into the range before the import. It lies inside the imported 0 to 300, so the
        // range read back later is still exactly that of the points.
        p.m_rangeX->update(5.0);
        EXPECT_TRUE(p.description_save());
        QTemporaryDir dir;
        writeText(dir.path().toStdString() + "/pts.dat", "0 0 1\n300 200 2\n");
        // No description_save follows this import, yet the reopened project must know the range 0
        // to 300. Saving it is therefore up to the project's own calls.
        printed([&] { EXPECT_TRUE(p.scanXYZ(VelmoraAppData::root_path_of(dir.path().toStdString()), "dat", "")); });
        printed([&] { ASSERT_TRUE(p.binnedData_Add("zeta", 50.0)); });
        printed([&] { ASSERT_TRUE(p.binnedData_Add("alpha", 100.0)); });
        // While the project stays open, binnings are listed in the order they were added; the
        // order by name appears only after reopening.
        EXPECT_EQ(p.binnedData_names(), (std::vector<std::string>{"zeta", "alpha"}));
    }
    GravityProject again(VelmoraAppData::instance().velmoraPath(), "Reopen");
    EXPECT_EQ(again.m_description->value_get("Time", ""), time);
    EXPECT_TRUE(again.m_rangeX->valid);
    EXPECT_DOUBLE_EQ(again.m_rangeX->min, 0.0);
    EXPECT_DOUBLE_EQ(again.m_rangeX->max, 300.0);
    EXPECT_EQ(again.binnedData_names(), (std::vector<std::string>{"alpha", "zeta"})) << "folder order on opening";
    EXPECT_EQ(again.imported_list(), (std::vector<std::string>{"pts"}));
    auto bin = again.binnedData_get("alpha");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->grid_list(), (std::vector<std::string>{"pts"}));
    Reports reports;
    EXPECT_FALSE(again.binnedData_get("nope"));
    EXPECT_TRUE(reports.any("Name not found"));
    EXPECT_EQ(again.imported_get("missing")->m_name, "Error");
    EXPECT_EQ(again.imported_get("missing")->row_count(), 0);
}

TEST(GravityProject, BinningOverTheImportedRangesGridsEveryTable)
{
    GravityProject p(VelmoraAppData::instance().velmoraPath(), "Binning");
    Counter signals(p);
    // Without imported data there is no range to lay nodes over, so the call returns null, says so
    // on stdout and must not leave an empty binning folder behind.
    std::string out = printed([&] { EXPECT_FALSE(p.binnedData_Add("early", 100.0)); });
    EXPECT_NE(out.find("GravityProject::binnedData_Add no imported data"), std::string::npos);
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(p.m_folder.child("BinnedData", "early")));

    QTemporaryDir dir;
    writeText(dir.path().toStdString() + "/grav.dat", "1000 500 1\n2000 800 3\n1500 650 2\n850 500 7\n");
    printed([&] { EXPECT_TRUE(p.scanXYZ(VelmoraAppData::root_path_of(dir.path().toStdString()), "dat", "")); });
    std::shared_ptr<GravityProject_BinnedData> bin;
    printed([&] { bin = p.binnedData_Add("b100", 100.0); });
    ASSERT_TRUE(bin);
    EXPECT_EQ(signals.bin, 1);
    // The origin sits one bin below the minimum after rounding down to a whole bin: 850 becomes
    // 800, then 700. The count follows the extent: (2000 - 850) / 100 is 11.5, cut to 11, plus one
    // gives 12.
    EXPECT_DOUBLE_EQ(bin->m_originX, 700.0) << "the point at 850 widened the range";
    EXPECT_EQ(bin->m_binCountX, 12);

    GravityProject q(VelmoraAppData::instance().velmoraPath(), "Binning2");
    // Goes into a subfolder, and only that subfolder is scanned, so grav.dat with its point at 850
    // stays out of the second project's range.
    writeText(dir.path().toStdString() + "/b/grav2.dat", "1000 500 1\n2000 800 3\n");
    printed([&] { EXPECT_TRUE(q.scanXYZ(VelmoraAppData::root_path_of(dir.path().toStdString() + "/b"), "dat", "")); });
    printed([&] { bin = q.binnedData_Add("b100", 100.0); });
    ASSERT_TRUE(bin);
    auto stored = VelmoraFileSystem::instance().dataStore_read(bin->m_descriptionPath);
    // The same rule without the point at 850: 1000 gives origin 900 and 500 gives 400. The extents
    // 1000 and 300 hold 10 and 3 bins, so the counts are 11 and 4. Origins are stored as text with
    // six decimals.
    EXPECT_EQ(stored->value_get("m_originX", ""), "900.000000");
    EXPECT_EQ(stored->value_get("m_originY", ""), "400.000000");
    EXPECT_EQ(stored->value_get("m_binCountX", ""), "11");
    EXPECT_EQ(stored->value_get("m_binCountY", ""), "4");

    // Built from the folder alone, as when a project is reopened, so name, origin and counts have
    // to come from what was stored.
    GravityProject_BinnedData opened(bin->m_folder);
    EXPECT_EQ(opened.m_name, "b100");
    EXPECT_EQ(opened.m_binCountY, 4);
    std::shared_ptr<GravityGrid> grid;
    printed([&] { grid = opened.grid_open("grav2"); });
    EXPECT_TRUE(grid->m_name.empty());
    EXPECT_DOUBLE_EQ(grid->m_originX, 900.0);
    ASSERT_TRUE(grid->m_values && grid->m_valid);
    EXPECT_EQ(grid->m_values->length1, 11);
    EXPECT_EQ(grid->m_values->length2, 10) << "values cover at least 10 nodes";
    EXPECT_EQ(grid->m_valid->length2, 4);
    auto bx = std::make_shared<Bounds>();
    auto by = std::make_shared<Bounds>();
    EXPECT_TRUE(grid->valid_bounds(bx, by));
    // Last masked node along each axis: 900 + 10 * 100 = 1900 and 400 + 3 * 100 = 700. The values
    // array runs on to ten nodes in y, up to 1300, so bounds taken from its size would be too
    // large.
    EXPECT_DOUBLE_EQ(bx->max, 1900.0);
    EXPECT_DOUBLE_EQ(by->max, 700.0) << "nodes beyond the mask are not valid";

    Reports reports;
    EXPECT_FALSE(q.binnedData_Add("../up", 100.0));
    // A bin of 1e-300 over an extent of 1000 asks for about 1e303 nodes, far beyond an integer
    // count. It has to be refused before the count is converted.
    EXPECT_FALSE(q.binnedData_Add("tiny", 1e-300));
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(q.binnedData_names(), (std::vector<std::string>{"b100"}));
}

// Two points 4,000 km apart binned at 100: 40001 by 40001 nodes, more than a
// grid may hold. One report names the size, nothing is created or emitted,
// and the project keeps the binning it had; a coarser one still fits.
TEST(GravityProject, RefusesABinningTooLargeForItsGrids)
{
    GravityProject p(VelmoraAppData::instance().velmoraPath(), "FarApart");
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/two.xyz";
    writeText(file, "0 0 1\n4000000 4000000 2\n");
    printed([&] { EXPECT_TRUE(p.loadSingleXYZ(VelmoraAppData::root_path_of(file), "", 1.0)); });
    printed([&] { ASSERT_TRUE(p.binnedData_Add("coarse", 1000000.0)); });
    // Created after the coarse binning, so its own bin_changed is not counted and zero means the
    // refused call emitted nothing.
    Counter signals(p);
    Reports reports;
    std::shared_ptr<GravityProject_BinnedData> refused;
    printed([&] { refused = p.binnedData_Add("b", 100.0); });
    EXPECT_FALSE(refused);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("40001 by 40001 nodes"), std::string::npos) << reports.messages()[0];
    EXPECT_NE(reports.messages()[0].find("25000000"), std::string::npos) << reports.messages()[0];
    EXPECT_EQ(signals.bin, 0);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(p.m_folder.child("BinnedData", "b")));
    EXPECT_EQ(p.binnedData_names(), (std::vector<std::string>{"coarse"}));
    auto kept = p.binnedData_get("coarse");
    ASSERT_TRUE(kept);
    // 4000000 / 1000000 is 4, plus one gives 5 nodes. At a bin of 100 the same rule gives the
    // 40001 in the report.
    EXPECT_EQ(kept->m_binCountX, 5);
    EXPECT_EQ(kept->grid_list(), (std::vector<std::string>{"two"}));

    // A binning of 25 M nodes is the largest; one node more along an axis is
    // refused, also when a stored binning asks for it.
    EXPECT_TRUE(GravityProject_BinnedData::counts_ok(5000, 5000));
    // 5001 * 5000 is 25,005,000, just over the limit of 25,000,000.
    EXPECT_FALSE(GravityProject_BinnedData::counts_ok(5001, 5000));
    EXPECT_FALSE(GravityProject_BinnedData::counts_ok(40001, 40001));
    // A strip is filled ten nodes wide: 10 x 2,500,000 is the longest.
    EXPECT_TRUE(GravityProject_BinnedData::counts_ok(2500000, 1));
    EXPECT_FALSE(GravityProject_BinnedData::counts_ok(1, 2500001));
    // Two nodes across count as ten, so this is 100,000,000 and refused, although 10,000,000 * 2
    // alone would stay under the limit.
    EXPECT_FALSE(GravityProject_BinnedData::counts_ok(10000000, 2));
    auto stored = VelmoraFileSystem::instance().dataStore_read(kept->m_descriptionPath);
    // Writes the oversized counts straight into the stored record, past the check in
    // binnedData_Add, so the size must be checked again when a grid is made.
    stored->value_set_int("m_binCountX", 40001);
    stored->value_set_int("m_binCountY", 40001);
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dataStore_save(kept->m_descriptionPath, stored));
    GravityProject_BinnedData reopened(kept->m_folder);
    Reports gridReports;
    auto points = p.imported_get("two");
    // A true result does not mean a grid was written: here the refusal shows only in the single
    // report and the absent file.
    printed([&] { EXPECT_TRUE(reopened.grid_add("again", points)); });
    EXPECT_EQ(gridReports.messages().size(), 1u);
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(kept->m_folder.child("Grids", "again")));

    GravityProject again(VelmoraAppData::instance().velmoraPath(), "FarApart");
    EXPECT_EQ(again.binnedData_names(), (std::vector<std::string>{"coarse"}));
}

TEST(GravityProject, ImportsTheTreeOfTextFiles)
{
    GravityProject p(VelmoraAppData::instance().velmoraPath(), "Import");
    QTemporaryDir dir;
    const std::string top = dir.path().toStdString();
    // Two of these six lines become rows. The fourth number on the first line is ignored and extra
    // spaces are accepted, while the short line, the tab-separated line, the header and the value
    // 1e999, too large for a double, are dropped.
    writeText(top + "/Survey A/line1.dat",
              "100 200 3.5 9\n"
              "1 2\n"
              "1\t2\t3\n"
              "Easting Northing Value\n"
              "5 6 1e999\n"
              "  300   400   -1.25  \n");
    writeText(top + "/ZMAP_grids/x.dat", "1 2 3\n");
    writeText(top + "/b.DAT", "1 2 3\n");
    writeText(top + "/empty.dat", "\n\n");
    // A link back up the tree is not followed.
    ASSERT_TRUE(QFile::link(QString::fromStdString(top), QString::fromStdString(top + "/Survey A/up")));
    const std::string out = printed([&] { EXPECT_TRUE(p.scanXYZ(VelmoraAppData::root_path_of(top), "dat", "")); });
    // Only line1 arrives: the file under ZMAP_grids is passed over, b.DAT does not match "dat"
    // because case counts, and a file with only blank lines makes no table.
    EXPECT_EQ(p.imported_list(), (std::vector<std::string>{"line1"}));
    EXPECT_NE(out.find("GravityProject::loadSingleXYZ skipped lines 2"), std::string::npos) << out;

    auto t = p.imported_get("line1");
    ASSERT_EQ(t->row_count(), 2);
    const int32_t id = t->column_index("line1ID", -9999);
    ASSERT_GE(id, 0);
    // IDs start at 1000 and number the accepted rows, so the dropped lines between the two points
    // leave no gap.
    EXPECT_EQ(t->getInt64(0, id), 1000);
    EXPECT_EQ(t->getInt64(1, id), 1001);
    struct Cell {
        int64_t row;
        const char* column;
        double value;
    };
    for (const Cell& c : {Cell{0, "Easting", 100}, Cell{0, "Northing", 200}, Cell{0, "Value", 3.5},
                          Cell{1, "Easting", 300}, Cell{1, "Value", -1.25}})
        EXPECT_DOUBLE_EQ(t->getDouble(c.row, t->column_index(c.column, -9999)), c.value) << c.column << c.row;

    writeText(top + "/named/Area7.Final.dat", "1 2 3\n");
    writeText(top + "/named/.dat", "1 2 3\n");
    Reports reports;
    printed([&] { EXPECT_TRUE(p.loadSingleXYZ(VelmoraAppData::root_path_of(top + "/named/Area7.Final.dat"), "", 2.0)); });
    printed([&] { EXPECT_TRUE(p.loadSingleXYZ(VelmoraAppData::root_path_of(top + "/named/.dat"), "", 1.0)); });
    EXPECT_EQ(reports.messages().size(), 1u) << "the empty name is refused";
    // Only the last suffix is cut from the file name and the rest is put in lower case, so
    // Area7.Final.dat becomes area7.final, which also names the ID column.
    auto area = p.imported_get("area7.final");
    EXPECT_TRUE(area->column_exists("area7.finalID"));
    // The last argument of loadSingleXYZ multiplies the value: 3 * 2.0 = 6.
    EXPECT_DOUBLE_EQ(area->getDouble(0, area->column_index("Value", -9999)), 6.0);
    EXPECT_EQ(p.imported_list(), (std::vector<std::string>{"area7.final", "line1"}));
}

TEST(GravityProject, GeneratesATableFromTheLinkedMerge)
{
    GravityProject p(VelmoraAppData::instance().velmoraPath(), "Generate");
    Counter signals(p);
    QTemporaryDir dir;
    writeText(dir.path().toStdString() + "/tmpl.dat", "0 0 1\n1000 0 1\n0 500 1\n1000 500 1\n");
    printed([&] { EXPECT_TRUE(p.scanXYZ(VelmoraAppData::root_path_of(dir.path().toStdString()), "dat", "")); });
    // generate returns true even when it makes nothing, as with no merge, an empty template or a
    // refused name below. The table list and the signals tell whether a table was written.
    printed([&] { EXPECT_TRUE(p.generate("Elevation", "none", "tmpl")); });
    EXPECT_EQ(p.imported_list().size(), 1u) << "no merge linked: nothing written";

    auto shots = std::make_shared<Table>("Shot", 2);
    auto stations = std::make_shared<Table>("Station", 2);
    // Shots get elevation 10 and stations 30 at the same two positions, so values sampled from the
    // merge should stay between the two, which the later check allows with a margin of 0.01.
    for (auto& [t, z] : {std::make_pair(shots, 10.0), std::make_pair(stations, 30.0)}) {
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t v = t->column_add("Elevation", ColumnType::Double);
        for (int64_t r = 0; r < 2; ++r) {
            t->putDouble(r, e, 1000.0 * r);
            t->putDouble(r, n, 250.0);
            t->putDouble(r, v, z);
        }
    }
    // The object is dropped at once; constructing it is enough for merge_select to find the merge
    // by name under the data root.
    printed([&] { Program_Merge made("GravMerge", VelmoraAppData::data_root(root()), shots, stations); });
    printed([&] { EXPECT_TRUE(p.merge_select(root(), "GravMerge")); });
    ASSERT_TRUE(p.m_merge);
    EXPECT_EQ(signals.merge, 1);
    EXPECT_EQ(p.m_description->value_get("Velmora", ""), "GravMerge");

    printed([&] { ASSERT_TRUE(p.binnedData_Add("b", 250.0)); });
    // Clears the "b" from adding the binning, so the order seen next belongs to generate alone:
    // the new table is announced first, then the binning that now holds its grid.
    signals.order.clear();
    const std::string out = printed([&] { EXPECT_TRUE(p.generate("Elevation", "Velmora_Elevation", "tmpl")); });
    EXPECT_NE(out.find(" bin 29.4174"), std::string::npos) << out;
    EXPECT_NE(out.find(" nx 37 ny 20"), std::string::npos) << out;
    EXPECT_EQ(signals.order, "ab");
    // The requested name Velmora_Elevation is stored in lower case, and lookups have to use that
    // form.
    auto made = p.imported_get("velmora_elevation");
    ASSERT_EQ(made->row_count(), 4);
    EXPECT_TRUE(made->column_exists("tmplID")) << "the template's columns are kept";
    for (int64_t r = 0; r < 4; ++r) {
        const double v = made->getDouble(r, made->column_index("Value", -9999));
        EXPECT_GT(v, 9.99);
        EXPECT_LT(v, 30.01);
    }
    EXPECT_EQ(p.binnedData_get("b")->grid_list(), (std::vector<std::string>{"tmpl", "velmora_elevation"}));

    // A killed template row lies outside the merge grid: one report, -999999.
    auto killed = p.imported_get("tmpl")->buffer();
    const int64_t far = killed->addRow();
    killed->putDouble(far, killed->column_index("Easting", -9999), 90000.0);
    killed->putDouble(far, killed->column_index("Northing", -9999), 90000.0);
    const int32_t k = killed->column_add("Killed", ColumnType::Int32);
    for (int64_t r = 0; r <= far; ++r) killed->putInt32(r, k, r == far ? 1 : 0);
    // Saved directly into the Imported folder, without an import call; generate and imported_list
    // still find it there by name.
    ASSERT_TRUE(
        VelmoraFileSystem::instance().table_save(p.m_folder.child("Imported", "killed"), killed));
    {
        Reports reports;
        printed([&] { EXPECT_TRUE(p.generate("Elevation", "withkilled", "killed")); });
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("Bad index"));
        auto out = p.imported_get("withkilled");
        EXPECT_DOUBLE_EQ(out->getDouble(far, out->column_index("Value", -9999)), -999999.0);
    }
    // A template without rows, or a refused new name, makes nothing.
    signals.order.clear();
    // The unknown template arrives as the empty "Error" table, so it is caught by its row count.
    const std::string none = printed([&] { EXPECT_TRUE(p.generate("Elevation", "fromnothing", "missing")); });
    EXPECT_NE(none.find("GravityProject::generate template without rows"), std::string::npos);
    {
        Reports reports;
        printed([&] { EXPECT_TRUE(p.generate("Elevation", "a/b", "tmpl")); });
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    EXPECT_EQ(signals.order, "");
    EXPECT_EQ(p.imported_list(), (std::vector<std::string>{"killed", "tmpl", "velmora_elevation", "withkilled"}));

    // Reopening links the merge again.
    GravityProject again(VelmoraAppData::instance().velmoraPath(), "Generate");
    EXPECT_TRUE(again.m_merge);
}

TEST(GravityProject, PolygonIsReadOnceAndWrittenOnSet)
{
    GravityProject p(VelmoraAppData::instance().velmoraPath(), "Polygon");
    Counter signals(p);
    // With no stored polygon the getter returns an empty one, not null, and reading must not
    // create the file.
    EXPECT_EQ(p.polygon_get()->pointCount(), 0);
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(p.m_folder.child("polygon.csv")));
    auto poly = std::make_shared<Polygon>();
    poly->addPoint(1.0, 2.0);
    poly->addPoint(3.5, 4.0);
    poly->addPoint(7.0, 1.0);
    VELMORA_SETUP(p.polygon_set(poly));
    EXPECT_EQ(signals.polygon, 1);
    // Opened while the first project still exists, so the three points can be seen only if
    // polygon_set has already written them.
    GravityProject again(VelmoraAppData::instance().velmoraPath(), "Polygon");
    EXPECT_EQ(again.polygon_get()->pointCount(), 3);
    EXPECT_DOUBLE_EQ(again.polygon_get()->getX(1), 3.5);
}
