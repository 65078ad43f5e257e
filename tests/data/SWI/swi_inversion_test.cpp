/*
 * Exercises the layered surface-wave inversion and the collections that store its results. The
 * first tests drive the inversion through a fixed sequence of picks, setup, a starting model and
 * then compute, run or a single pass, using synthetic picks whose true model is known. The later
 * ones build small per-location results by hand, so that lookups, file bytes, interpolation and
 * polygon edits can be compared with values worked out on paper. Files go to temporary folders,
 * while progress output and error reports are captured and checked as part of the behaviour.
 */
#include "data/SWI/swi_inversion.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// Ratio of vp to vs that swi_vp_factor gives for 0.25, since sqrt(2 * 0.75 / 0.5) is sqrt(3). The
// inversion tests pass 0.25 to setup, so models built with this constant agree with those the
// inversion derives.
const double kSqrt3 = std::sqrt(3.0);

// Builds a result of n layers over a half-space. h needs at least n entries and vp at least n + 1,
// because the half-space has a velocity but no thickness. vs is half of vp, so a vp of 1500 can be
// checked as a vs of 750.
std::shared_ptr<SWI_Inversion_Results_Shot> result(int64_t id, double x, double y, int32_t n,
                                                    const std::vector<double>& h, const std::vector<double>& vp)
{
    auto r = std::make_shared<SWI_Inversion_Results_Shot>();
    r->id = id;
    r->x = x;
    r->y = y;
    r->allocate(n);
    // Runs to n inclusive to reach the half-space; the thickness is guarded because it stops at n
    // - 1.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n) r->thickness->set(i, h[static_cast<size_t>(i)]);
        r->vp->set(i, vp[static_cast<size_t>(i)]);
        r->vs->set(i, vp[static_cast<size_t>(i)] / 2.0);
        r->density->set(i, 2000.0);
    }
    return r;
}

std::vector<std::string> textOf(const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false);
    return lines;
}

std::string hexAt(const Buffer& b, uint64_t from, uint64_t count)
{
    return bytesToHex(b.data() + from, count);
}

// Sends an expected literal through bytes and back, so that it takes the same spacing and letter
// case as hexAt and the comparison depends on the bytes alone.
std::string hex(const std::string& h)
{
    const auto bytes = hexToBytes(h);
    return bytesToHex(bytes.data(), bytes.size());
}

// Picks of the model of one 10-unit layer of vs 200 over vs 600 (vp = sqrt(3)
// vs, density 2000), fundamental mode, at 8 frequencies.
std::shared_ptr<SWI_PickList> oneLayerPicks()
{
    swi_forward_computation_wrapper w(1);
    w.thickness->set(0, 10.0);
    w.vs->set(0, 200.0);
    w.vs->set(1, 600.0);
    for (int i = 0; i < 2; ++i) {
        w.vp->set(i, kSqrt3 * w.vs->get(i));
        w.density->set(i, 2000.0);
    }
    auto picks = std::make_shared<SWI_PickList>();
    picks->interpolations.clear();
    for (double f : {4.0, 6.0, 8.0, 10.0, 14.0, 20.0, 28.0, 40.0}) {
        w.find_modes(0, f, 140.0, 2000.0, 1.0);
        picks->add_pick(0, f, w.roots.at(0));
    }
    return picks;
}

}  // namespace

// ---------------------------------------------------------------------------
// Layered inversion
// ---------------------------------------------------------------------------

TEST(SwiInversionNew, InvertsTheOneLayerModel)
{
    SWI_Inversion_New inv;
    inv.picks = oneLayerPicks();
    inv.max_mode = 0;
    // The picks must be in place before setup, which decides from them and the layer count whether
    // the inversion is ready.
    inv.setup(1, 0.25);
    ASSERT_TRUE(inv.ready);
    inv.initial_model(20.0);
    EXPECT_DOUBLE_EQ(inv.thickness->get(0), 20.0);
    // Matches the density behind the synthetic picks. With another density the true velocities and
    // thickness would no longer reproduce them.
    inv.density->fill(2000.0);
    inv.compute_trace = false;
    ASSERT_TRUE(inv.compute(inv.thickness, inv.vs, inv.vp));
    const double start = inv.error_abs;

    // The misfit of each cycle is read from the progress text of run, so changing the wording of
    // those lines breaks the parsing below.
    testing::internal::CaptureStdout();
    inv.run();
    const std::string out = testing::internal::GetCapturedStdout();

    // Every cycle's misfit, in order, never grows.
    std::istringstream lines(out);
    std::string line;
    std::vector<double> misfits;
    int lastIteration = -1;
    while (std::getline(lines, line)) {
        // The marker " abs " is 5 characters long and " iter " is 6, which is why the numbers are
        // read from a + 5 and it + 6.
        const size_t a = line.find(" abs ");
        if (line.rfind("SWI_Inversion_New  ", 0) == 0 && a != std::string::npos)
            misfits.push_back(std::atof(line.c_str() + a + 5));
        const size_t it = line.find(" iter ");
        if (it != std::string::npos) lastIteration = std::atoi(line.c_str() + it + 6);
    }
    ASSERT_GE(misfits.size(), 3u);
    for (size_t i = 1; i < misfits.size(); ++i) EXPECT_LE(misfits[i], misfits[i - 1] + 1e-9) << i;
    EXPECT_LE(lastIteration, 5);
    // The run may end in two ways: the misfit has come down to 5, or iteration 5 has been reached.
    // Either is accepted, but the misfit must also be below that of the starting model.
    EXPECT_TRUE(inv.error_abs <= 5.0 || lastIteration == 5) << inv.error_abs;
    EXPECT_LT(inv.error_abs, start);
    EXPECT_EQ(inv.error_count, 8);
    EXPECT_NEAR(inv.vp->get(0), kSqrt3 * inv.vs->get(0), 1e-9);
    EXPECT_NEAR(inv.total_thickness, inv.thickness->get(0), 1e-12);
    // The start was 20 thick in total, so the floor is 10, which is also the true thickness. The
    // search can therefore reach the right answer but not pass below it.
    EXPECT_GE(inv.thickness->get(0), 10.0 - 1e-9) << "limited to half the starting total";
}

TEST(SwiInversionNew, MisfitCountsOnlySearchedModes)
{
    SWI_Inversion_New inv;
    inv.picks = oneLayerPicks();
    inv.picks->add_pick(1, 10.0, 5000.0);  // a higher mode: never matched with max_mode 0
    inv.setup(1, 0.25);
    inv.initial_model(20.0);
    inv.density->fill(2000.0);
    // The true model: only the higher-mode pick is off, and it does not count.
    inv.vs->set(0, 200.0);
    inv.vs->set(1, 600.0);
    inv.vp->set(0, 200.0 * kSqrt3);
    inv.vp->set(1, 600.0 * kSqrt3);
    inv.thickness->set(0, 10.0);
    ASSERT_TRUE(inv.compute(inv.thickness, inv.vs, inv.vp));
    EXPECT_EQ(inv.error_count, 8);
    EXPECT_LT(inv.error_max, 0.01);
    EXPECT_FALSE(inv.forward->curves.empty());

    // A thin layer is raised to 5 in the caller's array.
    auto h = inv.thickness->clone();
    // compute writes the raised thickness back into the array it is given. Working on a clone
    // keeps inv.thickness at 10, which the run below needs in order to start from a model that
    // already fits.
    h->set(0, 3.0);
    inv.compute(h, inv.vs, inv.vp);
    EXPECT_DOUBLE_EQ(h->get(0), 5.0);

    // A model that already fits ends the run before any pass.
    testing::internal::CaptureStdout();
    inv.run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("iter"), std::string::npos);
    EXPECT_DOUBLE_EQ(inv.vs->get(0), 200.0);
}

TEST(SwiInversionNew, ATrialThatMatchesNoPickIsNotAPerfectFit)
{
    // Lowering a top-layer vs of 20 by 30 gives a model without roots; its
    // misfit of 0 must not win the pass.
    SWI_Inversion_New inv;
    inv.picks = oneLayerPicks();
    inv.setup(1, 0.25);
    inv.density->fill(2000.0);
    inv.thickness->set(0, 10.0);
    const double start[] = {20.0, 600.0};
    for (int i = 0; i < 2; ++i) {
        inv.vs->set(i, start[i]);
        inv.vp->set(i, kSqrt3 * start[i]);
    }
    ASSERT_TRUE(inv.compute(inv.thickness, inv.vs, inv.vp));
    // velocity_pass is called here without run, so the misfit to beat has to be set by hand from
    // the compute just made.
    inv.best_abs = inv.error_abs;
    inv.velocity_pass(30.0);
    // Some trial must have won, but not the rootless one: that would have left vs at 20 - 30 = -10
    // and a best misfit of 0, which the next two checks rule out.
    EXPECT_FALSE(inv.no_improvement);
    EXPECT_GT(inv.vs->get(0), 0.0);
    EXPECT_GT(inv.best_abs, 0.0);
}

TEST(SwiInversionNew, NotReadyWithoutPicksOrLayers)
{
    struct Case {
        const char* what;
        int picks;
        int32_t n;
    };
    // Each case breaks one condition: too few picks with a valid layer count, or enough picks with
    // a count of zero or below.
    const Case cases[] = {{"one pick", 1, 2}, {"no layer", 8, 0}, {"negative N", 8, -3}};
    for (const Case& c : cases) {
        const Reports reports;
        SWI_Inversion_New inv;
        auto all = oneLayerPicks();
        for (int i = 0; i < c.picks; ++i) inv.picks->add_pick(0, all->picks[i]->frequency, all->picks[i]->velocity);
        inv.setup(c.n, 0.25);
        EXPECT_FALSE(inv.ready) << c.what;
        // Calling on after a failed setup must do no harm. The arrays can still be read, even for
        // a count of -3, and hold 0 because no starting model was written.
        inv.initial_model(20.0);
        inv.run();
        EXPECT_FALSE(inv.compute(inv.thickness, inv.vs, inv.vp)) << c.what;
        EXPECT_EQ(inv.vs->get(0), 0.0) << c.what;
    }
}

TEST(SwiInversionNew, StartingModelTableAndProfile)
{
    SWI_Inversion_New inv;
    inv.picks->add_pick(0, 5.0, 400.0);
    inv.picks->add_pick(0, 20.0, 200.0);
    inv.picks->add_pick(-1, 30.0, 9000.0);  // outside the velocity range
    inv.setup(2, 0.25);
    inv.initial_model(30.0);
    // With picks at 200 and 400, the top vs is 1.1 times the slowest and the half-space vs 1.4
    // times the fastest, with the layer between them halfway at 390. Had the 9000 pick been
    // counted, the half-space would be far faster than 560.
    EXPECT_DOUBLE_EQ(inv.vs->get(0), 220.0);
    EXPECT_DOUBLE_EQ(inv.vs->get(1), 220.0 + (560.0 - 220.0) / 2.0);
    EXPECT_DOUBLE_EQ(inv.vs->get(2), 560.0);
    EXPECT_DOUBLE_EQ(inv.vp->get(2), 560.0 * swi_vp_factor(0.25));
    EXPECT_DOUBLE_EQ(inv.thickness->get(1), 15.0);
    // The ratio is limited to the range 0 to 0.49999, because the formula divides by 1 - 2 * ratio
    // and would fail at 0.5. Thus 0.6 gives about 223.6, and -1 gives the value for 0, sqrt(2).
    EXPECT_NEAR(swi_vp_factor(0.6), std::sqrt(2 * 0.50001 / (1 - 2 * 0.49999)), 1e-6);
    EXPECT_DOUBLE_EQ(swi_vp_factor(-1.0), std::sqrt(2.0));

    // The argument scales thicknesses and velocities alike: 15 becomes 30 and 560 becomes 1120.
    // There is a row per layer plus one for the half-space.
    const auto t = inv.layer_table(2.0);
    ASSERT_EQ(t->row_count(), 3);
    const int32_t layer = t->column_index("Layer", -1);
    const int32_t h = t->column_index("H", -1);
    EXPECT_EQ(t->getString(0, layer), "1");
    EXPECT_EQ(t->getString(2, layer), "Half space");
    EXPECT_DOUBLE_EQ(t->getDouble(1, h), 30.0);
    EXPECT_DOUBLE_EQ(t->getDouble(2, t->column_index("V_S", -1)), 1120.0);
    EXPECT_NE(t->getDouble(2, h), 2.0 * inv.thickness->get(2)) << "the half-space has no thickness";

    SWI_Inversion_New one;
    one.picks->add_pick(0, 5.0, 400.0);
    one.picks->add_pick(0, 20.0, 200.0);
    one.setup(1, 0.25);
    one.thickness->set(0, 10.0);
    one.vp->set(0, 500.0);
    one.vp->set(1, 800.0);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/profile.txt";
    ASSERT_TRUE(one.write_profile_text(VelmoraAppData::root_path_of(path), 100.7, 200.2, 12.345, 1.0));
    // The location is cut to whole numbers (100.7 gives 100) while the third value is rounded to
    // two decimals. The interface at 10 is written as a pair of rows, at 9.9 with the upper vp and
    // at 10 with the lower, so that it reads as a step; a last row carries the half-space deeper.
    const std::vector<std::string> expected = {"TEMP,100,200,12.35", "0.000,500.00", "9.900,500.00", "10.000,800.00",
                                               "13.000,800.00"};
    EXPECT_EQ(textOf(path), expected);
}

// ---------------------------------------------------------------------------
// Results of one location
// ---------------------------------------------------------------------------

TEST(SwiInversionResultsShot, RecordAndDepthLookups)
{
    auto r = result(5, 1.0, 2.0, 2, {10.0, 20.0}, {500.0, 800.0, 1500.0});
    r->error_rms = 3.0;
    auto b = std::make_shared<Buffer>(10);
    r->serialize(b);
    // Pins the fixed head of the record byte for byte. Moving or resizing a field here would make
    // results already on disk unreadable.
    EXPECT_EQ(hexAt(*b, 0, 52), hex("90 D2 09 00 E8 03 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 "
                                    "00 00 00 00 00 00 08 40 00 00 00 00 00 00 00 00 "
                                    "05 00 00 00 00 00 00 00 02 00 00 00"));
    // Reading starts at m_position, which serialize left at the end of the record.
    b->m_position = 0;
    SWI_Inversion_Results_Shot back(b);
    ASSERT_TRUE(back.record_ok());
    EXPECT_EQ(back.N, 2);
    EXPECT_DOUBLE_EQ(back.vs->get(2), 750.0);

    struct Case {
        double depth;
        double vp;
    };
    // The interfaces lie at 10 and 10 + 20 = 30. A depth exactly on an interface belongs to the
    // layer below it, and anything from 30 down is half-space.
    const Case cases[] = {{0.0, 500.0}, {9.99, 500.0}, {10.0, 800.0}, {29.9, 800.0}, {30.0, 1500.0}, {1e6, 1500.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(r->vp_at_depth(c.depth), c.vp) << c.depth;
    EXPECT_DOUBLE_EQ(r->vs_at_depth(15.0), 400.0);

    auto nodes = std::make_shared<Elastic2D_NodeDefinition>(4);
    testing::internal::CaptureStdout();
    r->populate_e2d_node_definition(nodes);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("populate_e2d_node_definition "), std::string::npos);
    EXPECT_DOUBLE_EQ(nodes->nodes[1]->depth(), 10.0);
    EXPECT_DOUBLE_EQ(nodes->nodes[1]->vp(), 800.0);
    EXPECT_DOUBLE_EQ(nodes->nodes[3]->vp(), 1500.0) << "the deepest node is in the half-space";
    // Between nodes the value is interpolated: depth 5 lies midway between 500 at the surface and
    // 800 at depth 10, giving 650. The layered lookup vp_at_depth steps instead and would return
    // 500 there.
    EXPECT_DOUBLE_EQ(nodes->value_at_depth(1, 5.0), 650.0);

    r->elevation = 100.0;
    r->elevation_range();
    // The bottom is the elevation less the summed thicknesses, 100 - (10 + 20).
    EXPECT_DOUBLE_EQ(r->bottom, 70.0);

    const Reports reports;
    // The magic is right but the version is one too high. Reading must stop before the arrays are
    // allocated, hence the null vp, and report once.
    SWI_Inversion_Results_Shot wrong(Tarnwick::Test::bufferOf("90 D2 09 00 E9 03 00 00"));
    EXPECT_FALSE(wrong.record_ok());
    EXPECT_FALSE(wrong.vp);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0], "bad version");
}

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

TEST(SwiInversionResultsCollection, FileLayoutAndCsv)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    SWI_Inversion_Results_Collection c(1);
    c.settings->value_set("analysis_name", "Run A");
    // The layer count travels in the settings; on reading, the forward model is rebuilt from it
    // with N equal to 1.
    c.settings->value_set_int("N", 1);
    EXPECT_TRUE(c.add_shot(result(9, 5000.0, 5000.0, 1, {20.0}, {600.0, 900.0})));
    EXPECT_TRUE(c.add_shot(result(3, 1000.4, 2000.6, 1, {10.0}, {500.0, 800.0})));
    EXPECT_FALSE(c.add_shot(result(3, 0.0, 0.0, 1, {1.0}, {1.0, 1.0})));   // an id already in
    EXPECT_FALSE(c.add_shot(result(0, 0.0, 0.0, 1, {1.0}, {1.0, 1.0})));   // no id
    EXPECT_FALSE(c.add_shot(nullptr));
    EXPECT_EQ(c.profile_count(), 2);

    const std::string path = folder + "/inv";
    const RootPath saved = VelmoraAppData::root_path_of(path);
    ASSERT_TRUE(c.save(saved));
    const auto file = VelmoraFileSystem::instance().buffer_read_file(saved);
    EXPECT_EQ(hexAt(*file, 0, 8), hex("05 A7 8D 00 E8 03 00 00"));
    auto settings = std::make_shared<Buffer>(100);
    c.settings->serialize(settings);
    // The settings have no fixed length, so they are serialized separately to find where the
    // result count starts: 8 bytes of magic and version, then the settings.
    const uint64_t at = 8 + settings->m_position;
    EXPECT_EQ(hexAt(*file, 8, settings->m_position), bytesToHex(settings->data(), settings->m_position));
    EXPECT_EQ(hexAt(*file, at, 4), hex("02 00 00 00"));
    // Shot records in id order: 3 first.
    EXPECT_EQ(hexAt(*file, at + 4, 8), hex("90 D2 09 00 E8 03 00 00"));
    EXPECT_EQ(file->getInt64At(at + 4 + 40), 3);

    // The CSV, in the order results were added.
    const std::vector<std::string> csv = {"LOCATION,5000,5000,0", "65.62,1968.48", "131.232000,2952.720000",
                                          "LOCATION,1000,2001,0", "32.81,1640.40", "65.616000,2624.640000"};
    EXPECT_EQ(textOf(path + ".csv"), csv);

    // Read back by the file constructor.
    SWI_Inversion_Results_Collection read("ignored", saved);
    EXPECT_EQ(read.name, "Run A");
    EXPECT_EQ(read.profile_count(), 2);
    ASSERT_TRUE(read.forward);
    EXPECT_EQ(read.forward->N, 1);
    // The file holds the records by id, so the order in which results were added is not kept: 9
    // went in first, yet 3 comes back first.
    EXPECT_EQ(read.results[0]->id, 3);

    // A missing file: no results, an empty CSV.
    SWI_Inversion_Results_Collection missing("m", VelmoraAppData::root_path_of(folder + "/none"));
    EXPECT_EQ(missing.profile_count(), 0);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/none.csv")));
    EXPECT_TRUE(textOf(folder + "/none.csv").empty());
}

TEST(SwiInversionResultsCollection, CsvBesideTheFile)
{
    struct Case {
        const char* path;
        const char* csv;
    };
    // The file name is cut at its first dot, not its last, so a.b.c becomes a.csv. Dots in folder
    // names must be left alone, as in Velmora.2.
    const Case cases[] = {
        {"/d/Velmora.2/model/inversions/inv.v2", "/d/Velmora.2/model/inversions/inv.csv"},
        {"/d/Velmora.2/model/inversions/inv", "/d/Velmora.2/model/inversions/inv.csv"},
        {"/d/m/inversions/a.b.c", "/d/m/inversions/a.csv"},
        {"/inv", "/inv.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SWI_Inversion_Results_Collection::csv_path(VelmoraAppData::root_path_of(c.path)).text(), c.csv)
            << c.path;
}

// A collection kept in a file whose name ends in ".csv" is its own summary
// path: saving it, or reading it, never writes the summary over it.
TEST(SwiInversionResultsCollection, SummaryNeverReplacesTheCollection)
{
    QTemporaryDir dir;
    const RootPath path = VelmoraAppData::root_path_of(dir.path().toStdString() + "/inv1.csv");
    SWI_Inversion_Results_Collection c(1);
    c.settings->value_set_int("N", 1);
    c.add_shot(result(3, 1000.0, 2000.0, 1, {10.0}, {500.0, 800.0}));
    ASSERT_TRUE(c.save(path));
    const auto saved = VelmoraFileSystem::instance().buffer_read_file(path);
    SWI_Inversion_Results_Collection read("inv1.csv", path);
    EXPECT_EQ(read.profile_count(), 1);
    // Reading succeeds before any summary would be written, so a correct count proves little.
    // Comparing the bytes after the read with those before it shows that the file was left
    // untouched.
    const auto after = VelmoraFileSystem::instance().buffer_read_file(path);
    EXPECT_EQ(bytesToHex(after->data(), after->length()), bytesToHex(saved->data(), saved->length()));
}

TEST(SwiInversionResultsCollection, DamagedFiles)
{
    auto good = std::make_shared<Buffer>(100);
    SWI_Inversion_Results_Collection c(1);
    c.add_shot(result(1, 0.0, 0.0, 1, {10.0}, {500.0, 800.0}));
    c.add_shot(result(2, 0.0, 0.0, 1, {10.0}, {600.0, 900.0}));
    c.serialize(good);
    const uint64_t size = good->m_position;
    const std::vector<uint8_t> bytes(good->data(), good->data() + size);
    auto settings = std::make_shared<Buffer>(100);
    c.settings->serialize(settings);
    const uint64_t count = 8 + settings->m_position;
    // Both records have one layer and so the same length; the second therefore starts halfway
    // through the bytes that follow the count.
    const uint64_t second = count + 4 + (size - count - 4) / 2;

    struct Case {
        const char* what;
        uint64_t offset;
        std::vector<uint8_t> patch;
        int results;
        bool forward;
        const char* message;
    };
    // How much survives depends on where the damage lies. A bad magic or version stops before a
    // forward model exists, a bad count still leaves the one made from the settings, and a broken
    // second record also keeps the first result.
    const Case cases[] = {
        {"magic", 0, {0, 0, 0, 0}, 0, false, "magic"},
        {"version", 4, {0xE9, 0x03, 0, 0}, 0, false, "Bad version"},
        {"count beyond the bytes", count, {0xFF, 0xFF, 0xFF, 0x0F}, 0, true, "Bad result count"},
        {"second record broken", second, {0, 0, 0, 0}, 1, true, "Bad magic"},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = bytes;
        std::copy(k.patch.begin(), k.patch.end(), b.begin() + static_cast<long>(k.offset));
        const Reports reports;
        SWI_Inversion_Results_Collection read(std::make_shared<Buffer>(b.data(), b.size()));
        EXPECT_EQ(read.profile_count(), k.results) << k.what;
        EXPECT_EQ(static_cast<bool>(read.forward), k.forward) << k.what;
        ASSERT_EQ(reports.lines().size(), 1u) << k.what;
        EXPECT_EQ(reports.messages()[0], k.message) << k.what;
        if (k.message == std::string("magic") || k.message == std::string("Bad version")) {
            EXPECT_NE(reports.lines()[0].find("FILE data/SWI/swi_inversion "), std::string::npos);
        }
    }
}

TEST(SwiInversionResultsCollection, VelocityAtAPoint)
{
    SWI_Inversion_Results_Collection empty(1);
    EXPECT_DOUBLE_EQ(empty.vp_at(0.0, 0.0, 5.0), 3000.0);

    SWI_Inversion_Results_Collection c(1);
    c.add_shot(result(1, 500.0, 0.0, 1, {10.0}, {2000.0, 4000.0}));
    EXPECT_DOUBLE_EQ(c.vp_at(1e6, 1e6, 5.0), 2000.0) << "one result, whatever the distance";
    c.add_shot(result(2, 0.0, 0.0, 1, {10.0}, {1000.0, 3000.0}));
    // A result at distance 0 weighs 1 and one at 500 weighs 0.5, so depth 5 gives (1000 + 0.5 *
    // 2000) / 1.5. At depth 10 both lookups fall in the half-space.
    EXPECT_NEAR(c.vp_at(0.0, 0.0, 5.0), 1333.33, 0.01);
    EXPECT_NEAR(c.vp_at(0.0, 0.0, 10.0), (3000.0 + 0.5 * 4000.0) / 1.5, 1e-9);
    // Only the 20 nearest count.
    SWI_Inversion_Results_Collection many(1);
    // Twenty results at the query point fill the quota, so the 21st, a mere 1 unit away, must be
    // left out. Its 9000 would pull the average clearly above 1000.
    for (int i = 1; i <= 20; ++i) many.add_shot(result(i, 0.0, 0.0, 1, {10.0}, {1000.0, 1000.0}));
    many.add_shot(result(21, 1.0, 0.0, 1, {10.0}, {9000.0, 9000.0}));
    EXPECT_DOUBLE_EQ(many.vp_at(0.0, 0.0, 1.0), 1000.0);

    // The copy is independent.
    auto copy = c.clone();
    EXPECT_EQ(copy->profile_count(), 2);
    copy->by_id[1]->vp->set(0, 1.0);
    EXPECT_DOUBLE_EQ(c.by_id[1]->vp->get(0), 2000.0);
}

TEST(SwiInversionResultsCollection, InterpolatedModels)
{
    SWI_Inversion_Results_Collection c(1);
    // interpolate_at copies its model into forward as well, so one with the same layer count is
    // supplied.
    c.forward = std::make_shared<swi_forward_computation_wrapper>(1);
    c.add_shot(result(1, 0.0, 0.0, 1, {10.0}, {1000.0, 2000.0}));
    c.add_shot(result(2, 500.0, 0.0, 1, {20.0}, {2000.0, 4000.0}));
    c.interpolate_at(0.0, 0.0);
    // Weights 1 and 0.5 squared.
    EXPECT_NEAR(c.point_model->vp->get(0), (1000.0 + 0.25 * 2000.0) / 1.25, 1e-9);
    EXPECT_NEAR(c.point_model->thickness->get(0), (10.0 + 0.25 * 20.0) / 1.25, 1e-9);
    EXPECT_DOUBLE_EQ(c.forward->vp->get(0), c.point_model->vp->get(0));

    // This variant weights by 100 / (squared distance + 100) and fills a model of its own. The
    // neighbour at 500 counts for about 0.0004, giving roughly 2000.8, so a result at the point
    // itself dominates far more than with interpolate_at.
    c.interpolate_free(0.0, 0.0);
    const double w = 100.0 / (250000.0 + 100.0);
    EXPECT_NEAR(c.free_model->vp->get(1), (2000.0 + w * 4000.0) / (1.0 + w), 1e-9);

    // A collection of another layer count reports once.
    SWI_Inversion_Results_Collection other(2);
    other.add_shot(result(1, 0.0, 0.0, 1, {10.0}, {1000.0, 2000.0}));
    const Reports reports;
    other.interpolate_at(0.0, 0.0);
    other.interpolate_at(1.0, 0.0);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0], "bad N");
    EXPECT_DOUBLE_EQ(other.point_model->vp->get(0), 1000.0);

    struct Case {
        int32_t asked;
        size_t used;
    };
    // The number of points is held between 50 and 1000. Keep 120 last, because the spacing checked
    // after the loop comes from the final call: 120 points leave 119 intervals.
    for (const Case& k : {Case{10, 50}, Case{5000, 1000}, Case{120, 120}}) {
        c.profile_along_line(std::make_shared<Line>(0.0, 0.0, 500.0, 0.0), k.asked);
        EXPECT_TRUE(c.profile_ready);
        EXPECT_EQ(c.profile.size(), k.used);
    }
    EXPECT_DOUBLE_EQ(c.profile_spacing, 500.0 / 119.0);
    // The tolerance of 1 tells the weightings apart: the steep one gives about 1000.4 at the start
    // of the line, whereas that of interpolate_at would give 1200.
    EXPECT_NEAR(c.profile.front()->vp->get(0), 1000.0, 1.0);
    EXPECT_NEAR(c.profile.back()->vp->get(0), 2000.0, 1.0);
    SWI_Inversion_Results_Collection none(1);
    none.profile_along_line(std::make_shared<Line>(0.0, 0.0, 1.0, 0.0), 100);
    EXPECT_FALSE(none.profile_ready);
}

TEST(SwiInversionResultsCollection, GridsAndPolygonEdits)
{
    QTemporaryDir dir;
    SWI_Inversion_Results_Collection c(1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            c.add_shot(result(1 + i * 5 + j, i * 100.0, j * 100.0, 1, {10.0 + i}, {1000.0, 2000.0 + j}));
    // Index 12 is i = 2, j = 2, whose id is 1 + 2 * 5 + 2 = 13; the checks further down look it up
    // by that id.
    c.results[12]->vp->set(0, 9999.0);  // the centre, at (200, 200)
    c.x_range->update(0.0);
    c.x_range->update(400.0);
    c.y_range->update(0.0);
    c.y_range->update(400.0);
    // The range 0 to 400 at a step of 100 gives 5 nodes per axis, one on each result, so the grids
    // must return the input values times the factor 2. Node (3, 1) has thickness 13 and shows 26.
    c.interpolate_all_grids(100.0, 2.0, false);
    ASSERT_TRUE(c.grids_ready);
    EXPECT_EQ(c.nx, 5);
    EXPECT_EQ(c.vp_grids.size(), 2u);
    EXPECT_EQ(c.vs_grids.size(), 2u);
    EXPECT_EQ(c.thickness_grids.size(), 1u);
    ASSERT_TRUE(c.depth_grid && c.rms_grid && c.max_grid);
    EXPECT_DOUBLE_EQ(c.thickness_grids[0]->get(3, 1), 26.0);
    EXPECT_DOUBLE_EQ(c.vp_grids[1]->get(3, 4), 2.0 * 2004.0);
    EXPECT_DOUBLE_EQ(c.depth_grid->get(1, 0), 22.0);

    // The centre takes the value interpolated from outside; the file is saved.
    const RootPath path = VelmoraAppData::root_path_of(dir.path().toStdString() + "/edited");
    // The edit saves the collection to this path, so it has to be set before the polygon is
    // applied.
    c.path = path;
    auto square = std::make_shared<Polygon>();
    for (auto [x, y] : {std::pair{150.0, 150.0}, {250.0, 150.0}, {250.0, 250.0}, {150.0, 250.0}}) square->addPoint(x, y);
    testing::internal::CaptureStdout();
    VELMORA_SETUP(c.polygon_velocity(square, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" num 24 numin 1"), std::string::npos) << out;
    // All 24 results outside the square have 1000 in this layer, so any weighted average of them
    // is 1000, whatever the weights.
    EXPECT_DOUBLE_EQ(c.by_id[13]->vp->get(0), 1000.0);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(path));

    // A polygon holding every result changes nothing and saves nothing.
    VelmoraFileSystem::instance().file_remove(path);
    auto all = std::make_shared<Polygon>();
    for (auto [x, y] : {std::pair{-50.0, -50.0}, {450.0, -50.0}, {450.0, 450.0}, {-50.0, 450.0}}) all->addPoint(x, y);
    // With all results inside the polygon none is left outside to interpolate from, so the centre
    // keeps its thickness of 10 + 2.
    VELMORA_SETUP(c.polygon_thickness(all, 0));
    VELMORA_SETUP(c.polygon_thickness(square, 1));  // no such layer
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(path));
    EXPECT_DOUBLE_EQ(c.by_id[13]->thickness->get(0), 12.0);
}

TEST(SwiInversionResultsCollection, QueriesFromSeveralThreads)
{
    // The blending tools query one collection from worker threads while the
    // batch job adds results: every answer stays that of a uniform field.
    SWI_Inversion_Results_Collection c(1);
    // All results hold the same velocities, so the right answer is 1500 however many of them a
    // query sees. Timing between the threads thus cannot change the expected value.
    for (int i = 1; i <= 200; ++i) c.add_shot(result(i, i * 10.0, 0.0, 1, {10.0}, {1500.0, 2500.0}));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int q = 0; q < 200; ++q) {
                if (std::fabs(c.vp_at(q * 7.0 + t, 5.0, 3.0) - 1500.0) > 1e-6) ++wrong;
                // Writes the shared point model from four threads at once, adding contention on
                // top of the concurrent reads and additions.
                c.interpolate_at(q * 3.0, 1.0);
            }
        });
    threads.emplace_back([&] {
        for (int i = 201; i <= 400; ++i) c.add_shot(result(i, i * 10.0, 0.0, 1, {10.0}, {1500.0, 2500.0}));
    });
    // The counts below read the collection directly, so all threads must have finished first. The
    // added ids 201 to 400 are new, hence exactly 400 results.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(c.profile_count(), 400);
    EXPECT_EQ(c.results.size(), 400u);
}
