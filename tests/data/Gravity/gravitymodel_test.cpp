/*
 * Drives GravityModel and GravityModel_Grid through real files in temporary folders and compares
 * numbers, stored bytes and report counts with values worked out by hand. Most model tests create
 * a small model on a flat surface, sometimes change its files, and open the same folder again, so
 * the disk is what the two models share. Grid tests build lattices in memory and check gridding,
 * statistics and comparisons. Forward tests replace the volumes of a one-layer model, so that the
 * expected field is that of a single mass. Reports objects are set up before the call under test,
 * since their messages are then compared or counted.
 */
#include "data/Gravity/gravitymodel.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"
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

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;
using Strings = std::vector<std::string>;

namespace {

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

struct Point {
    double x;
    double y;
    double v;
};

// The table gets its row count up front, and the index returned by each column_add is what
// putDouble needs, so the columns must exist before the loop fills the rows.
std::shared_ptr<Table> points(const std::vector<Point>& rows)
{
    auto t = std::make_shared<Table>("Points", static_cast<int64_t>(rows.size()));
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    for (uint64_t r = 0; r < rows.size(); ++r) {
        const Point& p = rows[r];
        t->putDouble(r, e, p.x);
        t->putDouble(r, n, p.y);
        t->putDouble(r, v, p.v);
    }
    return t;
}

// One point per node of an nx by ny lattice of 100-unit cells at (1000, 2000).
std::shared_ptr<Table> flatSurface(int32_t nx, int32_t ny, double value)
{
    std::vector<Point> rows;
    // The extra 10 units put each point a tenth of a cell past its node: (1000 + 100 i + 10 -
    // 1000) / 100 = i + 0.1, which cuts to i. A point exactly on the node would depend on
    // rounding.
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) rows.push_back({1000.0 + 100.0 * i + 10.0, 2000.0 + 100.0 * j + 10.0, value});
    return points(rows);
}

// Runs f with its standard output captured and thrown away, and hands back its result. f must
// return a value, which is why callers with nothing to return end in "return 0". It must not
// capture output itself, because googletest allows one stdout capture at a time.
template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto result = f();
    testing::internal::GetCapturedStdout();
    return result;
}

// Builds the model most tests start from: origin (1000, 2000), cells of 100, n by n nodes, and 4
// layers between elevation 0 and a flat surface at 100, with the bottom layer 3 times as thick as
// the top one. The constructor also writes the folder, so a later openModel on the same folder
// finds it.
std::shared_ptr<GravityModel> createModel(const std::string& folder, int32_t numBuffer = 80, int32_t n = 12)
{
    return quietly([&] {
        return std::make_shared<GravityModel>("M1", VelmoraAppData::root_path_of(folder),
                                              1000.0, 2000.0, 100.0, n, n, numBuffer, 0.0, 3.0, 4,
                                              flatSurface(n, n, 100.0), 1.0);
    });
}

// Uses the two-argument constructor, which takes lattice, layers and options from the stored
// folder. The name must suit the folder's model; here it is the one createModel uses.
std::shared_ptr<GravityModel> openModel(const std::string& folder)
{
    return quietly([&] { return std::make_shared<GravityModel>("M1", VelmoraAppData::root_path_of(folder)); });
}

// A file that can't be read or is too short gives the text "short", so a comparison with hex
// digits fails with a readable message and no byte is read past the end of the buffer.
std::string hexOf(const std::string& file, uint64_t offset, uint64_t count)
{
    const auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(file));
    if (!b || b->length() < offset + count) return "short";
    return bytesToHex(b->data() + offset, count);
}

// A grid of n by n nodes, every node valid, value f(i, j).
std::shared_ptr<GravityModel_Grid> filled(const std::string& name, int32_t n,
                                          const std::function<double(int32_t, int32_t)>& f)
{
    auto g = std::make_shared<GravityModel_Grid>(name, n, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            g->values->set(i, j, f(i, j));
            g->valid->set(i, j, true);
        }
    return g;
}

}  // namespace

// ---- model creation, files and reopening ---------------------------------------------

TEST(GravityModel, CreatesThePrismLayeringAndReadsItBack)
{
    // The temporary folder is removed when dir is destroyed, so dir is declared before the models
    // that use it. "Models" does not exist yet, so creation has to make the parent folder as well.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Models/M1";
    auto created = createModel(folder);
    ASSERT_TRUE(created->valid());

    // Four layers fill the 100 units from the surface down to 0 and grow by equal steps to a ratio
    // of 3: 12.5 + 20.83 + 29.17 + 37.5 = 100. A centre is the surface less the layers above and
    // half its own height: 100 - 12.5 - 20.83 / 2 = 77.08 for the second layer.
    const std::vector<double> centers = {93.75, 77.083333, 52.083333, 18.75};
    const std::vector<double> heights = {12.5, 20.833333, 29.166667, 37.5};
    // Run once on the created model and once on the reopened one, so anything that is right in
    // memory but lost or altered by storing shows up in the second run.
    auto check = [&](GravityModel& m) {
        EXPECT_EQ(m.m_numX, 12);
        EXPECT_EQ(m.m_numZ, 4);
        EXPECT_EQ(m.m_originX, 1000.0);
        EXPECT_EQ(m.m_bottomTopRatio, 3.0);
        const auto c = m.volume_get("PrismCenterZ");
        const auto h = m.volume_get("PrismHeight");
        const auto d = m.volume_get("Density");
        // The surface is flat, so the columns are alike, and two opposite corners with one inner
        // node are enough to catch a layering that depends on the node.
        for (auto [i, j] : {std::pair{0, 0}, std::pair{5, 7}, std::pair{11, 11}})
            for (int32_t k = 0; k < 4; ++k) {
                SCOPED_TRACE("node " + std::to_string(i) + "," + std::to_string(j) + " layer " + std::to_string(k));
                EXPECT_NEAR(c->get(i, j, k), centers[size_t(k)], 1e-4);
                EXPECT_NEAR(h->get(i, j, k), heights[size_t(k)], 1e-4);
                EXPECT_FLOAT_EQ(d->get(i, j, k), 2.3f);
            }
        EXPECT_NEAR(m.grid_get("Surface")->values->get(3, 4), 100.0, 1e-9);
        ASSERT_EQ(m.layer_z_ranges.size(), 4u);
        // The labels cut to whole numbers and do not round: the top centre 93.75 prints as 93, and
        // its depth 100 - 93.75 = 6.25 as 6. Both ends of a range agree because the flat surface
        // gives one centre elevation per layer.
        EXPECT_EQ(m.layer_z_ranges[0], "Layer 1, Z range 93 to 93");
        EXPECT_EQ(m.layer_z_ranges[3], "Layer 4, Z range 18 to 18");
        EXPECT_EQ(m.layer_depth_ranges[0], "Layer 1, Depth range 6 to 6");
        EXPECT_EQ(m.layer_depth_ranges[3], "Layer 4, Depth range 81 to 81");
    };
    check(*created);
    auto reopened = openModel(folder);
    ASSERT_TRUE(reopened->valid());
    check(*reopened);
    EXPECT_EQ(reopened->grid_list(), Strings{"Surface"});
    EXPECT_FALSE(reopened->history.empty());
}

// Pins the stored layout byte by byte, so a change to the serialization that still reads its own
// output back, but would no longer read existing models, fails here.
TEST(GravityModel, FolderHoldsItsFilesInTheirStoredLayouts)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    createModel(folder);
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/History.txt")));
    const auto options = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/options.data"));
    // Options are stored as text, and a double is written with six decimals, so the comparison is
    // with the exact string.
    EXPECT_EQ(options->value_get("m_size", ""), "100.000000");
    EXPECT_EQ(options->value_get("m_numZ", ""), "4");
    EXPECT_EQ(options->value_get("Units", ""), "Meters");

    // grids.data: magic, version, one grid; key "Surface", then the grid
    // record with its name and the heads of its two arrays.
    const std::string grids = folder + "/grids.data";
    // The offsets follow from the pieces before them: 12 bytes of file head, 15 for the key (12 +
    // 15 = 27), then 23 for the start of the grid record (27 + 23 = 50), where the header of the
    // values array begins.
    EXPECT_EQ(hexOf(grids, 0, 12), "F0 1E 96 00 E8 03 00 00 01 00 00 00");
    EXPECT_EQ(hexOf(grids, 12, 15), "49 C7 0C 00 07 00 00 00 53 75 72 66 61 63 65");
    EXPECT_EQ(hexOf(grids, 27, 23), "7E 02 22 00 E8 03 00 00 49 C7 0C 00 07 00 00 00 53 75 72 66 61 63 65");
    EXPECT_EQ(hexOf(grids, 50, 12), "69 38 7A 00 0C 00 00 00 0C 00 00 00");
    const auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(grids));
    // The values array starts at 50 with a 12-byte header and holds 12 * 12 doubles of 8 bytes, so
    // nothing of the mask can begin before 50 + 12 + 1152 = 1214.
    const uint64_t mask = 50 + 12 + 12 * 12 * 8;
    // The array header after the values, then the mask record.
    bool found = false;
    // The mask header is searched for from there on instead of being expected at a fixed offset.
    // The bound at + 12 keeps the last comparison inside the buffer.
    for (uint64_t at = mask; at + 12 <= b->length() && !found; ++at)
        found = bytesToHex(b->data() + at, 12) == "2D 4C 08 00 0C 00 00 00 0C 00 00 00";
    EXPECT_TRUE(found);

    for (const char* v : {"Density", "PrismCenterZ", "PrismHeight"}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(hexOf(folder + "/Volumes/" + v, 0, 16), "13 AE 01 00 0C 00 00 00 0C 00 00 00 04 00 00 00");
    }
    auto m = openModel(folder);
    EXPECT_EQ(m->volume_list(), (Strings{"Density", "PrismCenterZ", "PrismHeight"}));
}

TEST(GravityModel, ClampsTheBufferWhenCreatingAndKeepsTheStoredOne)
{
    QTemporaryDir dir;
    // Creation holds the buffer between 20 and 200: 5 is raised to 20, 500 lowered to 200, and 80
    // is left alone. The second check shows that the limited value is the one stored.
    for (auto [given, stored] : {std::pair{5, 20}, std::pair{500, 200}, std::pair{80, 80}}) {
        SCOPED_TRACE(given);
        const std::string folder = dir.path().toStdString() + "/B" + std::to_string(given);
        EXPECT_EQ(createModel(folder, given)->m_numBuffer, stored);
        EXPECT_EQ(openModel(folder)->m_numBuffer, stored);
    }
    // A stored value outside the creation range is kept on opening, and the
    // opening rewrites the option record.
    const std::string folder = dir.path().toStdString() + "/B80";
    auto options = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/options.data"));
    // 7 lies below the lower limit of 20, so it would come back as 20 if opening applied the
    // creation limits. The folder is the one the last pass of the loop left behind.
    options->value_set_int("m_numBuffer", 7);
    options->value_set("Units", "Feet");
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/options.data"), options));
    auto m = openModel(folder);
    EXPECT_EQ(m->m_numBuffer, 7);
    EXPECT_FALSE(m->is_metric());
    // Opening writes the options again, so the file is read once more to show that the rewrite
    // carried the 7 along.
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/options.data"))->value_get("m_numBuffer", ""),
              "7");
}

TEST(GravityModel, MovesAnOlderVolumesFileIntoTheVolumesFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    createModel(folder, 80, 12);
    // While the Volumes folder exists it takes precedence over volumes.data, as the end of this
    // test shows, so it has to go before the older file is looked at.
    QDir(QString::fromStdString(folder + "/Volumes")).removeRecursively();

    // volumes.data: magic 3453454, version, count 1, the name, the volume.
    auto density = std::make_shared<Array_Float_3D>(12, 12, 4);
    density->fill(1.9f);
    const std::vector<uint8_t> head = hexToBytes("0E B2 34 00 E8 03 00 00 01 00 00 00 49 C7 0C 00 07 00 00 00");
    auto b = std::make_shared<Buffer>(1000);
    b->putBytes(head.data(), head.size());
    b->putBytes("Density", 7);
    density->serialize(b);
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/volumes.data"), b, true));

    // Set up before opening, since a report made while the constructor runs would otherwise be
    // missed. Moving an older file is a normal step and must not report anything.
    Reports reports;
    auto m = openModel(folder);
    EXPECT_TRUE(reports.messages().empty());
    // Creation gives Density 2.3, so 1.9 can only have come from the older file.
    EXPECT_FLOAT_EQ(m->volume_get("Density")->get(3, 3, 2), 1.9f);
    EXPECT_EQ(hexOf(folder + "/Volumes/Density", 0, 4), "13 AE 01 00");
    // The move copies the volumes into the folder and leaves the older file where it was.
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/volumes.data")));

    // Afterwards the folder is read, not the older file.
    density->fill(0.5f);
    // Rewinding lets the same buffer be written over in place. The new content has the same length
    // as the old, so no earlier bytes remain behind it.
    b->m_position = 0;
    b->putBytes(head.data(), head.size());
    b->putBytes("Density", 7);
    density->serialize(b);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/volumes.data"), b, true));
    EXPECT_FLOAT_EQ(openModel(folder)->volume_get("Density")->get(3, 3, 2), 1.9f);
}

// Damaged grids.data, volume files and volumes.data: one report each; what
// could be read is kept and nothing stored is overwritten.
TEST(GravityModel, DamagedFilesGiveOneReportAndLoseNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    {
        // A grid asked for by a new name is made on demand in memory, so grids_save is needed to
        // get "Txx" into the file as its second grid. The block ends the model before its files
        // are altered.
        auto m = createModel(folder);
        m->grid_get("Txx")->values->fill(4.0);
        EXPECT_TRUE(m->grids_save());
    }
    const std::string gridsFile = folder + "/grids.data";
    const auto whole = fs().buffer_read_file(VelmoraAppData::root_path_of(gridsFile));
    const uint64_t length = whole->length();
    // The record of the second grid ("Txx") begins at the second grid magic.
    uint64_t second = 0;
    // The first grid's magic stands at offset 27, so a search from 28 passes over it and the first
    // match belongs to the second grid. The loop ends as soon as second is set, and at + 4 keeps
    // the read inside the buffer.
    for (uint64_t at = 28, seen = 0; at + 4 <= length && !second; ++at)
        if (whole->getInt32At(at) == GravityModel_Grid::kMagic && ++seen == 1) second = at;
    ASSERT_GT(second, 0u);

    // Each case starts from the undamaged bytes: the first keep bytes are copied, then damage
    // changes the copy. grids lists what must still be readable afterwards.
    struct Case {
        const char* label;
        std::function<void(Buffer&)> damage;
        uint64_t keep;
        Strings grids;
    };
    // The count sits at offset 8, and one that the bytes cannot hold refuses the whole file, so
    // not even "Surface" is kept. The second grid alone has 12 * 12 * 8 = 1152 bytes of values, so
    // losing the last 100 bytes cuts into it and leaves the first grid whole.
    const std::vector<Case> cases = {
        {"a count beyond the bytes", [](Buffer& b) { b.putInt32At(8, 0x7FFFFFF0); }, length, {}},
        {"cut inside the second grid", [](Buffer&) {}, length - 100, {"Surface"}},
        {"the second grid's magic", [&](Buffer& b) { b.putInt32At(second, 0); }, length, {"Surface"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto b = std::make_shared<Buffer>(whole->data(), c.keep);
        c.damage(*b);
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(gridsFile), b, false));
        Reports reports;
        auto m = openModel(folder);
        // One damaged file must give one message, however many later reads would fail as a result.
        // The message is printed on failure to show which one came.
        EXPECT_EQ(reports.messages().size(), 1u) << (reports.messages().empty() ? "" : reports.messages()[0]);
        EXPECT_EQ(m->grid_list(), c.grids);
        // A grid that could not be read is made on demand.
        EXPECT_EQ(m->grid_get("Txx")->nx(), 12);
    }

    // Puts the original bytes back, so the following part starts from a model whose grids are
    // whole.
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(gridsFile), whole, false));
    EXPECT_EQ(openModel(folder)->grid_list(), (Strings{"Surface", "Txx"}));

    // A volume file of other lengths: zeros in memory, the file untouched.
    const std::string densityFile = folder + "/Volumes/Density";
    // 3 by 3 by 3 does not match the model's 12 by 12 by 4, though the file itself is well formed.
    // The fill of 7 makes it visible if these values were taken over.
    auto other = std::make_shared<Array_Float_3D>(3, 3, 3);
    other->fill(7.0f);
    auto vb = std::make_shared<Buffer>(1000);
    other->serialize(vb);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(densityFile), vb, true));
    const int64_t size = fs().file_size(VelmoraAppData::root_path_of(densityFile));
    Reports reports;
    auto m = openModel(folder);
    const auto d = m->volume_get("Density");
    EXPECT_EQ(reports.messages(), Strings{"bad lengths: " + densityFile});
    // The volume handed out has the model's lengths, so callers can index it as usual. Its 0 is
    // neither the 7 from the file nor the 2.3 set at creation.
    EXPECT_EQ(d->length1, 12);
    EXPECT_EQ(d->get(1, 1, 1), 0.0f);
    // Not written over: the save answers false.
    quietly([&] {
        // The zeros in memory stand in for data that could not be used, so saving them would
        // destroy the stored volume. The save refuses with false, and the size and length bytes
        // checked below stay as they were.
        EXPECT_FALSE(m->volume_save("Density"));
        return 0;
    });
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(densityFile)), size);
    EXPECT_EQ(hexOf(densityFile, 4, 4), "03 00 00 00");

    // volume_set of other lengths stores nothing.
    Reports setReports;
    // The return value is true although nothing is stored; the report is the sign of the refusal.
    // Comparing pointers shows that the model still holds the very same volume as before.
    EXPECT_TRUE(m->volume_set("Density", other));
    EXPECT_EQ(setReports.messages(), Strings{"bad lengths"});
    EXPECT_EQ(m->volume_get("Density"), d);
}

// An older volumes.data that cannot be read whole: one report, the volumes
// read before the damage are moved, none of other lengths is written.
TEST(GravityModel, DamagedOlderVolumesFileGivesOneReport)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    createModel(folder);
    const std::vector<uint8_t> head = hexToBytes("0E B2 34 00 E8 03 00 00");
    // Writes an older volumes file whose count is given separately from the volumes that follow,
    // so that a case can state a count the content does not bear out.
    const auto file = [&](int32_t count, const std::vector<std::pair<std::string, std::shared_ptr<Array_Float_3D>>>& vs) {
        auto b = std::make_shared<Buffer>(1000);
        b->putBytes(head.data(), head.size());
        b->putInt32(count);
        for (const auto& [name, v] : vs) {
            b->putStdString(name);
            v->serialize(b);
        }
        return b;
    };
    auto good = std::make_shared<Array_Float_3D>(12, 12, 4);
    good->fill(1.5f);
    auto small = std::make_shared<Array_Float_3D>(2, 2, 2);
    small->fill(9.0f);
    // An empty message marks the case that is cut short: it leads to the shorter copy below, and
    // its report is counted without comparing the text. moved names the volumes that must end up
    // in the folder.
    struct Case {
        const char* label;
        std::shared_ptr<Buffer> bytes;
        std::string message;
        Strings moved;
    };
    // In the first case 1 << 30 = 1073741824 volumes are announced, and the count is refused
    // before anything is read, so the good "Density" behind it is not moved either. In the other
    // two, "Density" comes before the damage and is kept.
    const std::vector<Case> cases = {
        {"a count beyond the bytes", file(1 << 30, {{"Density", good}}), "bad volume count 1073741824", {}},
        {"a volume of other lengths", file(2, {{"Density", good}, {"Other", small}}),
         "bad lengths in " + folder + "/volumes.data: Other", {"Density"}},
        {"cut inside the second volume", file(2, {{"Density", good}, {"Late", good}}), "", {"Density"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Volumes moved by the pass before would hide the older file, so the folder is removed for
        // each case.
        QDir(QString::fromStdString(folder + "/Volumes")).removeRecursively();
        // The second volume ends the file with 12 * 12 * 4 floats, 2304 bytes, so taking 40 bytes
        // off the end always cuts inside it and never reaches the first.
        const uint64_t keep = c.message.empty() ? c.bytes->position() - 40 : c.bytes->position();
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/volumes.data"),
                                            std::make_shared<Buffer>(c.bytes->data(), keep), false));
        Reports reports;
        auto m = openModel(folder);
        EXPECT_EQ(reports.messages().size(), 1u);
        if (!c.message.empty() && !reports.messages().empty()) {
            EXPECT_EQ(reports.messages()[0], c.message);
        }
        for (const std::string& v : c.moved)
            EXPECT_EQ(hexOf(folder + "/Volumes/" + v, 0, 8), "13 AE 01 00 0C 00 00 00");
        // A volume that was refused or only partly read must not leave a file, since a later
        // opening would take it for a good one.
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/Volumes/Other")));
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/Volumes/Late")));
        if (!c.moved.empty()) {
            EXPECT_FLOAT_EQ(m->volume_get("Density")->get(1, 1, 1), 1.5f);
        }
    }
}

// Goes through what must leave the disk untouched: volume names unfit for a file, a model name
// unfit for a folder, a folder without options, and lattices beyond the node limit when opening as
// well as when creating.
TEST(GravityModel, RefusedNamesAndMissingOptionsCreateNothing)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    {
        Reports reports;
        auto m = createModel(root + "/M1");
        // Counted before the refused names are tried and compared after the loop, so a stray file
        // under an unexpected name is noticed too.
        const size_t files = QDir(QString::fromStdString(root + "/M1/Volumes")).entryList(QDir::Files).size();
        for (const std::string& bad : Strings{"", "..", "a/b", "x:y", "t\x01"}) {
            SCOPED_TRACE(bad);
            Reports one;
            // A refused name still yields a volume with the model's 4 layers, so a caller need not
            // test for null, but the volume is not entered in the model's map.
            const auto v = m->volume_get(bad);
            EXPECT_EQ(one.messages().size(), 1u);
            EXPECT_EQ(v->length3, 4);
            EXPECT_FALSE(m->volumes.count(bad));
            EXPECT_FALSE(m->volume_file(bad).valid());
            // Setting and saving answer true for a refused name, so the return value does not tell
            // that nothing was stored. With volume_file they bring the reports from 1 to 4.
            EXPECT_TRUE(m->volume_set(bad, v));
            EXPECT_TRUE(m->volume_save(bad));
            EXPECT_EQ(one.messages().size(), 4u);
            EXPECT_FALSE(m->volume_exists(bad));
        }
        EXPECT_EQ(QDir(QString::fromStdString(root + "/M1/Volumes")).entryList(QDir::Files).size(), files);
        // Had "a/b" been used as a path, a folder "a" would have appeared here.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/M1/Volumes/a")));
    }
    {
        Reports reports;
        auto m = quietly([&] {
            return std::make_shared<GravityModel>("a/b", VelmoraAppData::root_path_of(root + "/M2"),
                                                  0.0, 0.0, 100.0, 12, 12, 80, 0.0, 3.0, 4,
                                                  flatSurface(12, 12, 100.0), 1.0);
        });
        EXPECT_FALSE(m->valid());
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/M2")));
    }
    {
        QDir().mkpath(QString::fromStdString(root + "/Empty"));
        // The model is built directly and not through openModel, because the text on standard
        // output is itself checked, and openModel would capture it and throw it away.
        testing::internal::CaptureStdout();
        GravityModel m("Empty", VelmoraAppData::root_path_of(root + "/Empty"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("GravityModel::GravityModel no options.data " + root + "/Empty/options.data"),
                  std::string::npos);
        EXPECT_FALSE(m.valid());
        // On a model that is not valid the saves answer true but write nothing; the check for an
        // empty folder at the end of the block covers both of them and the volume request.
        EXPECT_TRUE(m.grids_save());
        EXPECT_TRUE(m.options_save());
        m.volume_get("Density");
        EXPECT_TRUE(QDir(QString::fromStdString(root + "/Empty")).isEmpty());
    }
    // Stored lattices too large to hold: beyond the nodes any grid may have
    // (25 M), whatever the prisms.
    for (const auto& [numX, numY] : {std::pair{1000000, 1000000}, std::pair{5001, 5000}}) {
        // 1000000 * 1000000 is far beyond 32 bits, so the check must not multiply in that width.
        // 5001 * 5000 = 25005000 lies just above the limit of 25 million and tests the edge.
        SCOPED_TRACE(std::to_string(numX) + " x " + std::to_string(numY));
        auto options = std::make_shared<DataStore>();
        options->value_set_int("m_numX", numX);
        options->value_set_int("m_numY", numY);
        options->value_set_int("m_numZ", 1);
        VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(root + "/Empty/options.data"), options));
        Reports reports;
        auto m = openModel(root + "/Empty");
        EXPECT_FALSE(m->valid());
        EXPECT_EQ(reports.messages().size(), 1u);
        // The refused model hands out a volume of a small default size and not of the stored
        // lattice, so no huge allocation is made on the way.
        EXPECT_EQ(m->volume_get("Density")->length1, 10);
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Empty/Volumes")));
    }
    {
        Reports reports;
        // The same 5001 by 5000 lattice, now given to the creating constructor, is refused before
        // the folder is made.
        auto m = quietly([&] {
            return std::make_shared<GravityModel>("Big", VelmoraAppData::root_path_of(root + "/M3"),
                                                  0.0, 0.0, 100.0, 5001, 5000, 80, 0.0, 3.0, 1,
                                                  flatSurface(12, 12, 100.0), 1.0);
        });
        EXPECT_FALSE(m->valid());
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/M3")));
    }
}

// A creation that cannot store the model (a plain file where its folder
// goes, a folder where its grid file goes) ends with a model that is not
// valid, after one report of the file layer, and writes nothing after the
// failure.
TEST(GravityModel, ACreationThatCannotStoreTheModelIsNotValid)
{
    struct Case {
        const char* what;
        bool plainFolder;  // else a folder stands at grids.data
    };
    for (const Case c :
         {Case{"a plain file holds the folder's name", true}, Case{"a folder holds grids.data", false}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/M1";
        if (c.plainFolder) {
            // Opening for writing creates the empty file, and the end of this block closes it
            // before the model is created.
            QFile plain(QString::fromStdString(folder));
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        } else {
            // The inner folder keeps grids.data from being an empty directory that could simply be
            // removed to make room for the file.
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/grids.data/inside")));
        }
        Reports reports;
        const auto m = createModel(folder);
        EXPECT_FALSE(m->valid());
        EXPECT_FALSE(reports.messages().empty());
        // With a folder at grids.data this holds only as long as the grids are written before the
        // volumes and options and a failure there ends the creation. A change of that order would
        // leave files of a model that is not valid.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/Volumes")));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/options.data")));
    }
}

// ---- grids ---------------------------------------------------------------------------

TEST(GravityModelGrid, GridsTablePointsOnTheLattice)
{
    // Origin (0, 0), cells of 10, 12 by 12 nodes.
    struct Case {
        const char* label;
        Point p;
        int32_t i;
        int32_t j;  // -1: no node
    };
    // A node index is the distance from the origin in cells, cut towards zero: 25 / 10 = 2.5 gives
    // 2. So -9 / 10 = -0.9 gives 0 and still counts, while -10 / 10 = -1 falls outside. In the
    // east 120 / 10 = 12 is one past the last index, 11.
    const std::vector<Case> cases = {
        {"inside", {25.0, 37.0, 5.0}, 2, 3},
        {"just west and south of the origin", {-9.0, -0.5, 5.0}, 0, 0},
        {"on the east edge", {120.0, 50.0, 5.0}, -1, -1},
        {"one cell west", {-10.0, 50.0, 5.0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GravityModel_Grid g(0.0, 0.0, 10.0, 12, 12, points({c.p}), "G");
        int64_t valid = 0;
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 12; ++j) valid += g.valid->get(i, j);
        // Only the node that received a point is marked valid. The filled-in values elsewhere do
        // not count as data, which is why the far corner has a value below without being valid.
        EXPECT_EQ(valid, c.i < 0 ? 0 : 1);
        if (c.i >= 0) {
            EXPECT_TRUE(g.valid->get(c.i, c.j));
        }
        // One point fills the whole lattice with its value (the fill sums in
        // single precision); none leaves zeros.
        EXPECT_NEAR(g.values->get(11, 11), c.i < 0 ? 0.0 : 5.0, 1e-5);
    }

    // A lattice under 10 nodes keeps its lengths.
    GravityModel_Grid small(0.0, 0.0, 10.0, 3, 4, points({{15.0, 15.0, 2.0}}), "S");
    EXPECT_EQ(small.nx(), 3);
    EXPECT_EQ(small.ny(), 4);
    EXPECT_EQ(small.valid->length1, 3);
    EXPECT_TRUE(small.valid->get(1, 1));
    // The point at (15, 15) lands on node (1, 1), and the fill must reach the corner (2, 3) of
    // this oblong lattice too, which swapped lengths would miss.
    EXPECT_NEAR(small.values->get(2, 3), 2.0, 1e-5);
}

TEST(GravityModelGrid, RecordsCloneAndRefuseDamage)
{
    // The value names its node: (10, 9) gives 1009, while exchanged indexes would give 910.
    auto g = filled("Tzz", 11, [](int32_t i, int32_t j) { return i * 100.0 + j; });
    g->valid->set(2, 2, false);
    g->statistics_update();
    const auto copy = g->clone();
    EXPECT_EQ(copy->name, "Tzz");
    EXPECT_EQ(copy->values->get(10, 9), 1009.0);
    EXPECT_FALSE(copy->valid->get(2, 2));
    EXPECT_EQ(copy->count, 0) << "statistics wait for statistics_update";
    copy->statistics_update();
    // 11 * 11 nodes less the one marked invalid leave 120, so the clone has taken over the mask
    // and not just the values.
    EXPECT_EQ(copy->count, 120);
    EXPECT_DOUBLE_EQ(copy->mean, g->mean);

    for (auto [offset, message] : {std::pair{0, "bad magic"}, std::pair{4, "bad version"}}) {
        auto b = std::make_shared<Buffer>(100);
        g->serialize(b);
        // Overwrites one header field at a time, magic at offset 0 or version at 4, leaving the
        // rest well formed. The position must go back to 0 afterwards, because the constructor
        // reads from where the buffer stands.
        b->putInt32At(static_cast<uint64_t>(offset), 1);
        b->m_position = 0;
        Reports reports;
        GravityModel_Grid read(b);
        EXPECT_FALSE(read.record_ok());
        // A refused record has no values array, so record_ok must be asked before the arrays are
        // used.
        EXPECT_FALSE(read.values);
        EXPECT_EQ(reports.messages(), Strings{message});
    }
}

TEST(GravityModelGrid, ComparesGrids)
{
    const int32_t n = 12;
    auto a = filled("A", n, [](int32_t i, int32_t j) { return std::sin(0.7 * i) + std::cos(1.3 * j) + 0.1 * i * j; });
    // b = 2a + 1 fixes the results at each node: correlation 1, slope 2 with a as x (0.5 if the
    // two were exchanged), and difference b - a = a + 1.
    auto b = filled("B", n, [&](int32_t i, int32_t j) { return 2.0 * a->values->get(i, j) + 1.0; });

    const auto corr = GravityModel_Grid::correlation_windowed(a, b, 1);
    EXPECT_EQ(corr->name, "XCORR");
    const auto slope = GravityModel_Grid::slope_windowed(a, b, 1);
    const auto wd = GravityModel_Grid::difference(b, a);
    EXPECT_EQ(wd->name, "WD");
    const auto nd = GravityModel_Grid::difference_normalized(a, a);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            EXPECT_NEAR(corr->values->get(i, j), 1.0, 1e-9);
            EXPECT_NEAR(slope->values->get(i, j), 2.0, 1e-9);
            EXPECT_NEAR(wd->values->get(i, j), a->values->get(i, j) + 1.0, 1e-12);
            EXPECT_NEAR(nd->values->get(i, j), 0.0, 1e-12);
        }
    // With a half width of 1 a corner window holds 2 by 2 = 4 nodes, just enough for a
    // coefficient, so all 144 nodes count.
    EXPECT_EQ(corr->count, n * n);

    // Windows of fewer than 4 common nodes: no coefficient, but a slope.
    auto sparse = filled("S", n, [](int32_t i, int32_t) { return i; });
    sparse->valid->fill(false);
    sparse->valid->set(5, 5, true);
    sparse->valid->set(5, 6, true);
    EXPECT_EQ(GravityModel_Grid::correlation_windowed(a, sparse, 2)->count, 0);
    const auto few = GravityModel_Grid::slope_windowed(sparse, a, 2);
    // Windows around neighbouring nodes also hold both points, yet the count is 2: a result is
    // given only at nodes valid in both grids.
    EXPECT_EQ(few->count, 2);
    EXPECT_EQ(few->values->get(5, 5), 0.0) << "two points of one x have no slope";

    // No common node; a missing grid.
    auto none = filled("N", n, [](int32_t, int32_t) { return 1.0; });
    none->valid->fill(false);
    EXPECT_EQ(a->mean_abs_difference(none), 0.0);
    EXPECT_EQ(GravityModel_Grid::slope_windowed(a, none, 1)->count, 0);
    // A missing grid gives a nameless 10 by 1 grid and not null, so callers can go on without a
    // test, but must not expect the lattice of the other operand.
    for (const auto& r : {GravityModel_Grid::difference(a, nullptr), GravityModel_Grid::correlation_windowed(nullptr, b, 1)}) {
        EXPECT_EQ(r->name, "");
        EXPECT_EQ(r->nx(), 10);
        EXPECT_EQ(r->ny(), 1);
    }
    EXPECT_EQ(a->mean_abs_difference(nullptr), 0.0);

    // mean_shift moves the valid nodes only; without one it changes nothing.
    auto s = filled("M", n, [](int32_t i, int32_t) { return i; });
    // The invalid node holds -50 to show two things: it is left out of the mean that decides the
    // shift, and it is not moved along with the others.
    s->valid->set(0, 0, false);
    s->values->set(0, 0, -50.0);
    s->mean_shift(100.0);
    s->statistics_update();
    EXPECT_NEAR(s->mean, 100.0, 1e-9);
    EXPECT_EQ(s->values->get(0, 0), -50.0);
    none->mean_shift(5.0);
    EXPECT_EQ(none->values->get(3, 3), 1.0);
}

TEST(GravityModelGrid, MeanAbsoluteDifferenceKeepsItsSmallTerm)
{
    auto a = filled("A", 10, [](int32_t, int32_t) { return 0.0; });
    auto b = filled("B", 10, [](int32_t, int32_t) { return 3.0; });
    // The sum 100 * 3 = 300 is divided by the node count plus 1e-5, which gives 2.9999997 and not
    // 3. The small term keeps the division defined when no node is common, and dropping it would
    // fail this comparison.
    EXPECT_DOUBLE_EQ(a->mean_abs_difference(b), 300.0 / (1e-5 + 100.0));
}

TEST(GravityModel, DeletesComputedGridsAndSaves)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    auto m = createModel(folder);
    // An underscore with text after it marks a grid for deletion. "Txy_" ends at its underscore
    // and "DistanceFromEdge" has none, so both stay. Asking for each name is enough to create it.
    for (const char* g : {"Txx", "Txx_Inversion", "Tzz_run2", "Txy_", "DistanceFromEdge"}) m->grid_get(g);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->grid_delete_all_suffix());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->grid_list(), (Strings{"DistanceFromEdge", "Surface", "Txx", "Txy_"}));
    EXPECT_NE(out.find("GravityModel::grid_delete_all_suffix() Txx_Inversion"), std::string::npos);
    EXPECT_NE(out.find("GravityModel::grid_delete_all_suffix() Tzz_run2"), std::string::npos);
    EXPECT_EQ(out.find("grid_delete_all_suffix() Txy_"), std::string::npos);
    // No grids_save is called here, so the reopened list matches only if the deletion stored the
    // remaining grids itself.
    EXPECT_EQ(openModel(folder)->grid_list(), m->grid_list());
}

TEST(GravityModel, DefinesProfiles)
{
    QTemporaryDir dir;
    auto m = createModel(dir.path().toStdString() + "/M1");
    // Nodes lie at 1000 + 100 i, 2000 + 100 j on 12 by 12 nodes.
    m->profile_define(1000.0, 2000.0, 1300.0, 2400.0, 5);
    ASSERT_EQ(m->profile_count, 5);
    // The vector may hold more entries than the profile has points, so loops must go by
    // profile_count and not by its size.
    EXPECT_GE(m->profile.size(), 16u);
    // x = 1075 lies 0.75 of a cell past column 0, giving weights 0.25 and 0.75. y = 2100 lies
    // exactly on row 1, so the entries of row 2 weigh nothing. The four entries run along x first,
    // then along y.
    const auto& p = *m->profile[1];  // (1075, 2100)
    EXPECT_EQ(std::vector<int32_t>(p.ix, p.ix + 4), (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<int32_t>(p.iy, p.iy + 4), (std::vector<int32_t>{1, 1, 2, 2}));
    EXPECT_NEAR(p.w[0], 0.25, 1e-12);
    EXPECT_NEAR(p.w[1], 0.75, 1e-12);
    EXPECT_NEAR(p.w[2], 0.0, 1e-12);
    EXPECT_NEAR(p.distance, 125.0, 1e-9);
    EXPECT_EQ(m->profile[4]->distance, 500.0);

    // Beyond the far edge and before the origin.
    m->profile_define(900.0, 5000.0, 900.0, 5000.0, 2);
    EXPECT_EQ(m->profile[0]->ix[1], 0);
    EXPECT_EQ(m->profile[0]->iy[0], 11);
    EXPECT_EQ(m->profile[0]->w[3], 0.0);
    EXPECT_EQ(m->profile[0]->w[2], 1.0);

    // A single point has no step, as 500 / (n - 1) would divide by zero, so it stays at the start:
    // 1150 is 1.5 cells from the origin, hence column 1. A negative count below gives an empty
    // profile.
    m->profile_define(1150.0, 2050.0, 1900.0, 2900.0, 1);
    EXPECT_EQ(m->profile_count, 1);
    EXPECT_EQ(m->profile[0]->ix[0], 1);
    EXPECT_EQ(m->profile[0]->distance, 0.0);
    m->profile_define(0.0, 0.0, 1.0, 1.0, -3);
    EXPECT_EQ(m->profile_count, 0);
}

namespace {

// 21 x 21 nodes of 100 with one layer: density 1 only at (10, 10), prisms 10
// high centred at -100, observed at elevation 0, "Txx" valid at (10, 10).
std::shared_ptr<GravityModel> singlePrismModel(const std::string& folder)
{
    auto model = quietly([&] {
        return std::make_shared<GravityModel>("F", VelmoraAppData::root_path_of(folder),
                                              0.0, 0.0, 100.0, 21, 21, 80, 0.0, 3.0, 1,
                                              flatSurface(21, 21, 0.0), 1.0);
    });
    auto density = std::make_shared<Array_Float_3D>(21, 21, 1);
    density->set(10, 10, 0, 1.0f);
    auto centre = std::make_shared<Array_Float_3D>(21, 21, 1);
    centre->fill(-100.0f);
    auto height = std::make_shared<Array_Float_3D>(21, 21, 1);
    height->fill(10.0f);
    // Volumes are put straight into the map to replace the layering made at creation, so the
    // values the integration sees are exactly those set here.
    model->volumes["Density"] = density;
    model->volumes["PrismCenterZ"] = centre;
    model->volumes["PrismHeight"] = height;
    model->grid_get("AcquisitionElevation")->values->fill(0.0);
    // The valid nodes of "Txx" decide where the field is computed, so one marked node makes one
    // station, directly above the prism.
    auto txx = model->grid_get("Txx");
    txx->valid->fill(false);
    txx->valid->set(10, 10, true);
    return model;
}

}  // namespace

TEST(GravityForward, SinglePrismBelowAStationGivesTheTensorOfAPointMass)
{
    QTemporaryDir dir;
    struct Case {
        std::string units;
        std::string suffix;
        double tz;
    };
    // The mass is 100 * 100 * 10 * 1, seen from 100 away: 2GM / r^3 = 13.348 for Tzz and half of
    // that, negative, for Txx and Tyy, so the three add up to 0. In feet the lengths cancel in the
    // tensor, but Tz keeps one length: 0.06674 / 3.2808 = 0.0203426. With 0.3048 as the factor it
    // would miss the 1e-9 tolerance.
    for (const Case& c : {Case{"Meters", "run", -0.06674}, Case{"Feet", "t", -0.0203425993660}}) {
        SCOPED_TRACE(c.units);
        auto model = singlePrismModel(dir.path().toStdString() + "/" + c.units);
        model->options->value_set("Units", c.units);
        ASSERT_TRUE(quietly([&] { return model->computeForward_Integration(c.suffix, 400.0, "Density", false); }));
        auto value = [&](const std::string& component) {
            return model->grid_get(component + "_" + c.suffix)->values->get(10, 10);
        };
        EXPECT_NEAR(value("Tzz"), 13.348, 13.348 * 1e-9);
        EXPECT_NEAR(value("Txx"), -6.674, 6.674 * 1e-9);
        EXPECT_NEAR(value("Tyy"), -6.674, 6.674 * 1e-9);
        EXPECT_NEAR(value("Tz"), c.tz, std::fabs(c.tz) * 1e-9);
        // The station stands exactly above the prism, so the horizontal offsets are 0 and each
        // component that contains one to the first power vanishes.
        for (const char* zero : {"Tx", "Ty", "Txy", "Txz", "Tyz"}) EXPECT_LT(std::fabs(value(zero)), 1e-12) << zero;
        auto tzz = model->grid_get("Tzz_" + c.suffix);
        EXPECT_TRUE(tzz->valid->get(10, 10));
        EXPECT_FALSE(tzz->valid->get(10, 11)) << "the results carry the Txx mask";
    }
}

TEST(GravityForward, WorkerCountDoesNotChangeTheResults)
{
    QTemporaryDir dir;
    auto model = singlePrismModel(dir.path().toStdString());
    auto density = model->volume_get("Density");
    // Uneven densities between 1.5 and 1.6 give each station a different sum, so results stored at
    // the wrong station would be seen.
    for (int32_t i = 0; i < 21; ++i)
        for (int32_t j = 0; j < 21; ++j) density->set(i, j, 0, 1.5f + 0.01f * static_cast<float>((i * 7 + j * 3) % 11));
    model->grid_get("Txx")->valid->fill(true);
    // The station's own prism at the observation height is skipped, not infinite.
    model->volume_get("PrismCenterZ")->set(3, 4, 0, 0.0f);
    ASSERT_TRUE(quietly([&] { return model->computeForward_Integration("one", 1000.0, "Density", false, 1); }));
    ASSERT_TRUE(quietly([&] { return model->computeForward_Integration("many", 1000.0, "Density", false, 7); }));
    for (const char* c : {"Tz", "Txx", "Tyz", "Tzz"})
        for (int32_t i = 0; i < 21; ++i)
            for (int32_t j = 0; j < 21; ++j) {
                const double one = model->grid_get(std::string(c) + "_one")->values->get(i, j);
                ASSERT_TRUE(std::isfinite(one));
                // The comparison is exact, not within a tolerance: a station's prisms must be
                // added in the same order however the stations are shared out among workers.
                ASSERT_EQ(one, model->grid_get(std::string(c) + "_many")->values->get(i, j)) << c << i << j;
            }
}

TEST(GravityForward, RadiusAndStationBlocks)
{
    QTemporaryDir dir;
    auto model = singlePrismModel(dir.path().toStdString());
    // The radius is the distance in cells, rounded to nearest and held between 10 and 1000000:
    // 2049 / 100 = 20.49 gives 20, 20.5 gives 21, and 400 gives 4, raised to 10. The upper bound
    // must act before the conversion to int32_t, which 1e300 would not fit.
    for (auto [distance, radius] : std::vector<std::pair<double, int32_t>>{
             {400.0, 10}, {2000.0, 20}, {2049.0, 20}, {2050.0, 21}, {-5.0, 10}, {1e300, 1000000}})
        EXPECT_EQ(model->forward_radius(distance), radius) << distance;
    using Blocks = std::vector<int64_t>;
    // The second number is the block size. Full blocks come first and the remainder is always
    // last, even when it is 0, so 8 in blocks of 4 has three entries. A size of 0 puts everything
    // into one block.
    EXPECT_EQ(GravityModel::forward_blocks(10, 4), (Blocks{4, 4, 2}));
    EXPECT_EQ(GravityModel::forward_blocks(8, 4), (Blocks{4, 4, 0}));
    EXPECT_EQ(GravityModel::forward_blocks(0, 8), (Blocks{0}));
    EXPECT_EQ(GravityModel::forward_blocks(3, 0), (Blocks{3}));
}

TEST(GravityForward, VolumesOfOtherLengthsStoreNothing)
{
    QTemporaryDir dir;
    for (const std::string broken : {"PrismHeight", "Density", "AcquisitionElevation"}) {
        SCOPED_TRACE(broken);
        auto model = singlePrismModel(dir.path().toStdString() + "/" + broken);
        // The elevation grid is one column short and the volumes have 2 layers where the model has
        // 1. The lengths must be checked before any result grid is made, since not even an empty
        // "Tzz_x" may remain.
        if (broken == "AcquisitionElevation")
            model->grids[broken] = std::make_shared<GravityModel_Grid>(broken, 20, 21);
        else
            model->volumes[broken] = std::make_shared<Array_Float_3D>(21, 21, 2);
        Reports reports;
        EXPECT_FALSE(quietly([&] { return model->computeForward_Integration("x", 400.0, "Density", true); }));
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(model->grids.count("Tzz_x"), 0u);
    }
}

// ---- volume tools ---------------------------------------------------------------------

TEST(GravityVolumes, GardnerAndLayerCut)
{
    QTemporaryDir dir;
    auto model = createModel(dir.path().toStdString() + "/M1");
    // v points to the model's own volume, so the conversion further down changes it in place and
    // the results can be read through v.
    auto v = quietly([&] { return model->volume_get("Velocity"); });
    v->set(0, 0, 0, 0.0f);
    v->set(1, 0, 0, 100000.0f);
    v->set(2, 0, 0, 2000.0f);
    // The result is 0.23 times the velocity to the power 0.25; for 2000 that is 0.23 * 6.6874 =
    // 1.5381. Velocities are first held between 500 and 25500, so 0 gives 0.23 * 4.7287 = 1.0876
    // and 100000 gives 2.9065.
    model->volume_gardner("Velocity", 0.25, 0.23);
    EXPECT_NEAR(v->get(0, 0, 0), 1.0876029, 1e-6);
    EXPECT_NEAR(v->get(1, 0, 0), 2.9064502, 1e-6);
    EXPECT_NEAR(v->get(2, 0, 0), 1.5381027, 1e-6);

    const auto layer = quietly([&] { return model->layer_grid("Density", 0); });
    EXPECT_EQ(layer->name, "Layer");
    for (int32_t i = 0; i < model->m_numX; ++i)
        for (int32_t j = 0; j < model->m_numY; ++j) {
            ASSERT_TRUE(layer->valid->get(i, j));
            ASSERT_NEAR(layer->values->get(i, j), 2.3, 1e-6);
        }
    // The two indexes just outside the valid range 0 to m_numZ - 1. Each brings one report and a
    // grid without valid nodes, so a caller must look at the mask and not at the name.
    for (const int32_t bad : {-1, model->m_numZ}) {
        Reports reports;
        const auto outside = quietly([&] { return model->layer_grid("Density", bad); });
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(outside->name, "Layer");
        bool any = false;
        for (int32_t i = 0; i < model->m_numX; ++i)
            for (int32_t j = 0; j < model->m_numY; ++j) any = any || outside->valid->get(i, j);
        EXPECT_FALSE(any);
    }
}

TEST(GravityVolumes, ImportFromAnotherModelsVolume)
{
    QTemporaryDir dir;
    auto model = createModel(dir.path().toStdString() + "/M1");
    const int32_t n = model->m_numX;
    // An unknown name gives null here, unlike volume_get, which makes a volume for a new name.
    EXPECT_FALSE(model->volume_to_interpolator("Nothing"));
    auto source = quietly([&] { return model->volume_to_interpolator("Density"); });
    ASSERT_TRUE(source);
    // Each node's column of layers becomes one profile, 12 * 12 = 144. The widening to 64 bits
    // comes before the multiplication.
    EXPECT_EQ(source->profile_count(), int64_t{n} * n);

    // Without observed Tzz nodes nothing is found: the new volume stays zero.
    quietly([&] { model->volume_import(source, "Copy"); return 0; });
    EXPECT_EQ(model->volume_get("Copy")->get(3, 3, 0), 0.0f);

    // Nine mask nodes are too few; ten fill every layer, outside the mask too.
    int32_t marked = 0;
    model->grids["Tzz"] = filled("Tzz", n, [](int32_t, int32_t) { return 1.0; });
    // Marks the nine nodes i = 0 to 8 of row j = 0. The pre-increment is never 0, so it does not
    // alter the condition.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) model->grids["Tzz"]->valid->set(i, j, (i + j * n) < 9 && ++marked);
    quietly([&] { model->volume_import(source, "Copy"); return 0; });
    EXPECT_EQ(model->volume_get("Copy")->get(0, 0, 0), 0.0f);
    // The far corner is the tenth node. The source is 2.3 throughout, so any weighting of its
    // profiles must give 2.3, also at the middle node, which is outside the mask.
    model->grids["Tzz"]->valid->set(n - 1, n - 1, true);
    quietly([&] { model->volume_import(source, "Copy"); return 0; });
    const auto copy = model->volume_get("Copy");
    for (int32_t k = 0; k < model->m_numZ; ++k) {
        EXPECT_NEAR(copy->get(0, 0, k), 2.3, 1e-5);
        EXPECT_NEAR(copy->get(n / 2, n / 2, k), 2.3, 1e-5);
    }

    // A prism-centre volume of other lengths: one report, nothing changed.
    model->volumes["PrismCenterZ"] = std::make_shared<Array_Float_3D>(2, 2, 2);
    // A marker value in the target: it would be lost if the import wrote to the volume before
    // finding that the prism centres do not fit.
    copy->set(5, 5, 1, 9.0f);
    Reports reports;
    quietly([&] { model->volume_import(source, "Copy"); return 0; });
    EXPECT_FALSE(model->volume_to_interpolator("Density"));
    // One report comes from the import and one from building the interpolator, since both need the
    // prism centres.
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(copy->get(5, 5, 1), 9.0f);
}
