/*
 * Runs the blending and statics functions of Tools_AANS on a small model and compares single nodes
 * with values worked out by hand. Every test takes the same path: an AansFolder writes the model
 * to disk, open() loads it, setEverywhere gives an array a known value, a tool runs, and columns
 * or table cells are read back. Where saving matters, the column is read through a second open().
 * AansFolder and printed both capture standard output, and GoogleTest allows one capture at a
 * time, so a folder must not be made or opened inside printed.
 */
#include "data/AANS/tools_aans.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::aansCovered;
using Tarnwick::Test::printed;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setEverywhere;
using Tarnwick::Test::traceOf;

// The fixture: node (i, j) at (1000 + 10 i, 2000 + 10 j), depth node k at
// elevation 100 - 10 k, the surface at 50 (depth below it 10 k - 50).
namespace {

// The grid angle is 0, so easting depends on i alone and northing on j alone: nodeX(2) is 1020.
double nodeX(int32_t i) { return 1000.0 + 10.0 * i; }
double nodeY(int32_t j) { return 2000.0 + 10.0 * j; }

// Keeps the fixture's top and spacing and changes the number of depth nodes only; with 14 nodes
// the deepest lies at 100 - 13 x 10 = -30.
AansFolder::Keys axis(int32_t nodes)
{
    return {{"m_nodeCountZ", std::to_string(nodes)}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}};
}

// A survey of one depth-velocity uphole at (x, y).
std::shared_ptr<UpholeSurvey> oneUphole(const QTemporaryDir& dir, double x, double y, double velocity)
{
    auto survey = Tarnwick::Test::quietly(
        [&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(dir.path().toStdString()), "Survey"); });
    // Both depths get the same velocity, so the profile is constant from 0 to 500. The fixture
    // reaches only 50 below its surface, so no tested node depends on how the profile is continued
    // past its last point.
    auto l = std::make_shared<UpholeSurvey_Location>(x, y, 0.0, "U1", "UpholeType_DepthVint");
    l->vint_add(0.0, velocity);
    l->vint_add(500.0, velocity);
    survey->m_locations.push_back(l);
    return survey;
}

// An uncovered node gives an empty vector, so indexing the result is valid only where aansCovered
// holds.
std::vector<float> column(AANS_Model& model, const std::string& name, int32_t i, int32_t j)
{
    return traceOf(model, name, i, j);
}

}  // namespace

// ---- blend_DT ------------------------------------------------------------------------

TEST(ToolsAansBlend, DelayTimeLayersSetTheBlendFunction)
{
    // Three nodes more than the default, so that some lie below the deepest refractor at elevation
    // 0, which is node 10.
    AansFolder f(axis(14));  // elevations 100 .. -30
    auto model = f.open();
    // 9 differs from all six blend values used below, so a node that was not written is easy to
    // tell.
    setEverywhere(*model, Hdr::BlendFunction, std::vector<float>(14, 9.0f));
    const auto table = [](const std::string& name) {
        auto t = std::make_shared<Table>(name, 0);
        // One row for each of the 30 grid nodes, the uncovered ones included, with the same layers
        // in each row. Whatever rows a node draws on, it meets refractors at 80, 40 and 0.
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j) {
                const auto r = static_cast<uint64_t>(t->addRow());
                t->putDouble(r, t->column_add(Hdr::Easting, ColumnType::Double), nodeX(i));
                t->putDouble(r, t->column_add(Hdr::Northing, ColumnType::Double), nodeY(j));
                // Four velocities for three refractors: the layer above each refractor and the one
                // below the last. They are equal because this test looks at the layer a node falls
                // into, not at its velocity.
                for (int32_t n = 0; n <= 3; ++n)
                    t->putDouble(r, t->column_add("Velocity_" + std::to_string(n), ColumnType::Double), 1000.0);
                t->putDouble(r, t->column_add("Elevation_1", ColumnType::Double), 80.0);
                t->putDouble(r, t->column_add("Elevation_2", ColumnType::Double), 40.0);
                t->putDouble(r, t->column_add("Elevation_3", ColumnType::Double), 0.0);
            }
        return t;
    };
    auto dt = std::make_shared<Model_DT>(table("Shot"), table("Station"), model->grid(), nullptr);
    // An ASSERT, as the lists below are chosen for three refractors: three values are too few and
    // six are enough.
    ASSERT_EQ(dt->refractor_count(), 3);

    // A list shorter than the layers changes nothing and saves nothing.
    const auto shortList = printed([&] { EXPECT_TRUE(Tools_AANS::blend_DT(model, dt, {0.1, 0.2, 0.3})); });
    // blend_DT returns true for the refused list as well, so the printed text and the unchanged
    // column are what show the refusal.
    EXPECT_NE(shortList.find("nothing changed"), std::string::npos);
    EXPECT_EQ(column(*model, Hdr::BlendFunction, 2, 2), std::vector<float>(14, 9.0f));

    printed([&] { EXPECT_TRUE(Tools_AANS::blend_DT(model, dt, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6})); });
    // elevation 100 - 10 k; 80 is on refractor 1, 40 on refractor 2 (the
    // deeper layer wins), 0 on the deepest (the layer above it).
    struct Case {
        int32_t k;
        float value;
    };
    // The tested nodes lie at 100, 90, 60, 20 and -30, none of them on a refractor. Node 4 at 60
    // is between 80 and 40 and takes the second value, 0.2; node 13 is below 0 and takes the
    // fourth, 0.4. The values 0.5 and 0.6 appear at none of them.
    for (const Case& c : {Case{0, 0.1f}, Case{1, 0.1f}, Case{4, 0.2f}, Case{8, 0.3f}, Case{13, 0.4f}})
        EXPECT_NEAR(column(*model, Hdr::BlendFunction, 2, 2)[static_cast<size_t>(c.k)], c.value, 1e-5f) << c.k;
    // Saved: a fresh opening reads the blend.
    EXPECT_NEAR(column(*f.open(), Hdr::BlendFunction, 2, 2)[4], 0.2f, 1e-5f);
}

// ---- blend_SWI -----------------------------------------------------------------------

TEST(ToolsAansBlend, SurfaceWaveVelocitiesAreTheSameOnOneAndEightThreads)
{
    QTemporaryDir swiDir;
    std::shared_ptr<SWI_Model> swi;
    {
        // The collector lives in this block only, so it is gone before blend_SWI runs.
        Reports quiet;  // a new model folder reports its missing description
        swi = Tarnwick::Test::quietly([&] { return std::make_shared<SWI_Model>("S", VelmoraAppData::root_path_of(swiDir.path().toStdString())); });
    }
    // The expected slowness below holds the factor 3.2808, which applies only while the surface
    // wave model is in feet.
    ASSERT_TRUE(swi->isFeet());
    auto inversion = std::make_shared<SWI_Inversion_Results_Collection>(1);
    auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
    shot->id = 1;
    shot->allocate(1);
    shot->x = 1020.0;
    shot->y = 2020.0;
    // The velocity is 3000 in the layer, 1000 thick, and beneath it too, so depth acts on the
    // result only through the depth limit given to blend_SWI.
    shot->thickness->set(0, 1000.0);
    shot->vp->set(0, 3000.0);
    shot->vp->set(1, 3000.0);
    inversion->add_shot(shot);

    std::vector<std::vector<float>> results;
    for (unsigned threads : {1u, 8u}) {
        // A new folder for each thread count: the tool saves its result, so a second run on the
        // same folder would start from blended values.
        AansFolder f;
        auto model = f.open();
        setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 2.0f));
        EXPECT_TRUE(Tools_AANS::blend_SWI(model, nullptr, inversion, 50.0, threads));  // no model: nothing
        EXPECT_EQ(column(*model, Hdr::Slowness, 1, 1), std::vector<float>(11, 2.0f));
        printed([&] { EXPECT_TRUE(Tools_AANS::blend_SWI(model, swi, inversion, 50.0, threads)); });
        // About 0.1016, far from the starting value 2, so the tolerance of 1e-6 cannot confuse a
        // blended node with an untouched one.
        const float expected = static_cast<float>(1000.0 / (3000.0 * 3.2808));
        // The limit itself is excluded: node 9 at depth 40 is blended, node 10 at depth 50 keeps
        // its 2. Nodes above the surface have negative depths and are blended as well.
        for (int32_t k = 0; k < 11; ++k)  // depth 10 k - 50 against 50
            EXPECT_NEAR(column(*model, Hdr::Slowness, 1, 2)[static_cast<size_t>(k)], k < 10 ? expected : 2.0f, 1e-6f)
                << threads << " " << k;
        std::vector<float> all;
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j) {
                // Uncovered nodes add nothing, so each result holds 24 x 11 = 264 values, taken
                // from the saved files and not from the model in memory.
                const auto t = column(*f.open(), Hdr::Slowness, i, j);  // saved
                all.insert(all.end(), t.begin(), t.end());
            }
        results.push_back(all);
    }
    // Exact equality without a tolerance: the thread that handles a node must have no influence on
    // its value.
    EXPECT_EQ(results[0], results[1]);
}

TEST(ToolsAansBlend, SurfaceWaveSharesWhoseThreadCannotStartRunOnTheCaller)
{
    // The starter is shared by all of Tools_AANS and stays in force until it is set to nullptr
    // below. The checks in between are EXPECTs, which do not leave the test early and so do not
    // skip that reset.
    Tools_AANS::thread_starter_set([](int32_t level, std::function<void()> body) {
        // The same exception std::thread throws when the system has no thread to give. Odd numbers
        // fail and even ones get a real thread, so one run meets both paths.
        if (level % 2 == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    QTemporaryDir swiDir;
    // Lives to the end of the test, since the message about the failed starts is looked up after
    // the blend.
    Reports reports;
    auto swi = Tarnwick::Test::quietly([&] { return std::make_shared<SWI_Model>("S", VelmoraAppData::root_path_of(swiDir.path().toStdString())); });
    auto inversion = std::make_shared<SWI_Inversion_Results_Collection>(1);
    auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
    shot->id = 1;
    shot->allocate(1);
    shot->thickness->set(0, 1000.0);
    shot->vp->set(0, 3000.0);
    shot->vp->set(1, 3000.0);
    inversion->add_shot(shot);
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 2.0f));
    printed([&] { EXPECT_TRUE(Tools_AANS::blend_SWI(model, swi, inversion, 50.0, 4)); });
    Tools_AANS::thread_starter_set(nullptr);
    EXPECT_TRUE(reports.any("could not start"));
    // Stopping at j = 3 leaves out node (0, 4), which has no column; indexing its empty vector
    // would be undefined. The bound 1 separates the starting value 2 from a blended one, which is
    // 0.33 for a velocity of 3000 and about 0.1 if that is converted to feet.
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 4; ++j)  // every share, started or not
            EXPECT_LT(column(*model, Hdr::Slowness, i, j)[0], 1.0f) << i << " " << j;
}

// ---- blend_UpholeSurvey and blend_simple ------------------------------------------------

TEST(ToolsAansBlend, UpholeVelocitiesFadeWithDepth)
{
    QTemporaryDir dir;
    // Velocity 2000 is slowness 1000 / 2000 = 0.5. The uphole stands at node (2, 2) while the test
    // reads column (3, 1), so the blend has to carry it sideways.
    auto survey = oneUphole(dir, 1020.0, 2020.0, 2000.0);
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 1.0f));
    // Surface fraction 0.5, maximum depth 30, depth fraction 0.
    printed([&] { Tools_AANS::blend_UpholeSurvey(model, survey, 0.5, 30.0, 0.0); });
    const auto s = column(*model, Hdr::Slowness, 3, 1);
    // Mixes the model's slowness 1 with the uphole's 0.5. The fraction falls linearly from 0.5 at
    // the surface to 0 at depth 30: depth 10 gives 0.5 x (1 - 10 / 30) = 1 / 3 and a slowness of
    // 0.8333. Inside the lambda, f is the fraction and hides the folder.
    const auto mixed = [](double f) { return static_cast<float>((1.0 - f) * 1.0 + f * 0.5); };
    EXPECT_NEAR(s[0], mixed(0.5), 1e-6f);        // above the surface: the surface fraction
    EXPECT_NEAR(s[5], mixed(0.5), 1e-6f);        // depth 0
    EXPECT_NEAR(s[6], mixed(1.0 / 3.0), 1e-6f);  // depth 10
    EXPECT_NEAR(s[7], mixed(1.0 / 6.0), 1e-6f);  // depth 20
    EXPECT_EQ(s[8], 1.0f);                       // depth 30 is not above the maximum
    EXPECT_EQ(column(*model, Hdr::Slowness, 5, 1), std::vector<float>{});  // not covered, no column
}

TEST(ToolsAansBlend, SimpleRampInDepthWithAndWithoutExtensions)
{
    struct Case {
        const char* what;
        bool above, below;
        std::vector<float> expected;  // k = 3 .. 10, depths -20 .. 50
    };
    // The ramp goes from 0.2 at depth 0 to 0.8 at depth 30, both ends included, so depth 10 gets
    // 0.2 + 0.6 x 10 / 30 = 0.4. Without the extensions the nodes outside keep their 7; with them
    // they take the value of the nearer end.
    const Case cases[] = {
        {"ramp only", false, false, {7, 7, 0.2f, 0.4f, 0.6f, 0.8f, 7, 7}},
        {"extended", true, true, {0.2f, 0.2f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f, 0.8f}},
    };
    for (const auto& c : cases) {
        AansFolder f;
        auto model = f.open();
        setEverywhere(*model, Hdr::BlendFunction, std::vector<float>(11, 7.0f));
        Tools_AANS::blend_simple(model, 0.0, 0.2, c.above, 30.0, 0.8, c.below);
        const auto b = column(*model, Hdr::BlendFunction, 2, 3);
        for (size_t k = 3; k <= 10; ++k) EXPECT_NEAR(b[k], c.expected[k - 3], 1e-6f) << c.what << " " << k;
    }
}

TEST(ToolsAansBlend, SimpleRampDecaysAwayFromTheUpholes)
{
    QTemporaryDir dir;
    // The uphole stands exactly on node (2, 2), so that node has distance 0 and its neighbour (2,
    // 3) has distance 10, the same as the decay length passed below.
    auto survey = oneUphole(dir, nodeX(2), nodeY(2), 2000.0);
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::BlendFunction, std::vector<float>(11, 7.0f));
    // Both ends of the ramp are 0.5 and both extensions are on, so depth has no effect and any
    // difference between columns comes from the distance to the uphole.
    const auto out =
        printed([&] { Tools_AANS::blend_simple(model, 0.0, 0.5, true, 30.0, 0.5, true, survey, 10.0); });
    EXPECT_NE(out.find("Tools_AANS::blend_simple decaymax 1"), std::string::npos);
    EXPECT_NEAR(column(*model, Hdr::BlendFunction, 2, 2)[6], 0.5f, 1e-6f);
    // One decay length away: 0.5 x exp(-1) = 0.1839.
    EXPECT_NEAR(column(*model, Hdr::BlendFunction, 2, 3)[6], 0.5f * std::exp(-1.0f), 1e-6f);
    // Far away the weight floor 0.001 holds.
    EXPECT_NEAR(survey->blend_weight(1e6, 1e6, 10.0), 0.001, 1e-12);
}

// ---- statics -------------------------------------------------------------------------

namespace {

// Rows: (x, y, elevation, depth, killed, final datum, intermediate datum).
std::shared_ptr<Table> staticsTable(const std::vector<std::vector<double>>& rows)
{
    // Starts without rows and adds one per entry. Each entry must hold seven numbers, since v[0]
    // to v[6] are read unchecked.
    auto t = std::make_shared<Table>("Shot", 0);
    for (const auto& v : rows) {
        const auto r = static_cast<uint64_t>(t->addRow());
        t->putDouble(r, t->column_add(Hdr::Easting, ColumnType::Double), v[0]);
        t->putDouble(r, t->column_add(Hdr::Northing, ColumnType::Double), v[1]);
        t->putDouble(r, t->column_add(Hdr::Elevation, ColumnType::Double), v[2]);
        t->putDouble(r, t->column_add(Hdr::Depth, ColumnType::Double), v[3]);
        t->putInt64(r, t->column_add(Hdr::Killed, ColumnType::Int64), static_cast<int64_t>(v[4]));
        t->putDouble(r, t->column_add("Datum_Final", ColumnType::Double), v[5]);
        t->putDouble(r, t->column_add("Datum_I", ColumnType::Double), v[6]);
    }
    return t;
}

}  // namespace

TEST(ToolsAansStatics, VerticalTimeAndReplacementStatic)
{
    AansFolder f;
    auto model = f.open();
    // Slowness 0.5 is velocity 2000, the same as the replacement velocity below, so both parts of
    // the static cost 0.5 per unit of elevation.
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    auto t = staticsTable({
        {1020, 2020, 100, 0, 0, 50, 80},     // the worked row: T 10, static -25
        {1020, 2020, 70, -5, 0, 50, 80},     // depth clamped to 0; source below I: T 5
        {1020, 2020, 120, 40, 0, 50, 80},    // source 80: T 0
        {5000, 5000, 100, 0, 0, 50, 80},     // outside the model
        {1020, 2020, 100, 0, 1, 50, 80},     // killed
    });
    // The static is minus the time to the intermediate datum, plus the replacement time to the
    // final one. In row 0, T = (100 - 80) x 0.5 = 10 and the replacement part is (50 - 80) x 0.5 =
    // -15, together -25. In row 1 the source at 70 lies 10 below the datum, and T is still
    // positive: -5 - 15 = -20.
    ASSERT_TRUE(Tools_AANS::computeStatics_table(model, "Datum_Final", "Datum_I", t, "S", false, 1.0, 2000.0, false));
    const int32_t s = t->column_index("S", -1);
    const int32_t ti = t->column_index(Hdr::Time_Intermediate, -1);
    ASSERT_GE(s, 0);
    ASSERT_GE(ti, 0);
    EXPECT_NEAR(t->getDouble(0, ti), 10.0, 1e-4);
    EXPECT_NEAR(t->getDouble(0, s), -25.0, 1e-4);
    EXPECT_NEAR(t->getDouble(1, ti), 5.0, 1e-4);
    EXPECT_NEAR(t->getDouble(1, s), -20.0, 1e-4);
    EXPECT_NEAR(t->getDouble(2, s), -15.0, 1e-4);
    // A row outside the model and a killed row both get the marker -9999 in place of a static.
    EXPECT_EQ(t->getDouble(3, s), -9999.0);
    EXPECT_EQ(t->getDouble(4, s), -9999.0);

    // A residual column is added when asked; "time only" writes T.
    t->putDouble(0, t->column_add(Hdr::AANS_Residual, ColumnType::Double), 4.0);
    // The residual 4 enters with the factor 0.5: -25 + 2 = -23. The time-only call below is given
    // the same residual but writes the plain T of 10.
    Tools_AANS::computeStatics_table(model, "Datum_Final", "Datum_I", t, "S", true, 0.5, 2000.0, false);
    EXPECT_NEAR(t->getDouble(0, s), -23.0, 1e-4);
    Tools_AANS::computeStatics_table(model, "Datum_Final", "Datum_I", t, "S", true, 0.5, 2000.0, true);
    EXPECT_NEAR(t->getDouble(0, s), 10.0, 1e-4);
}

TEST(ToolsAansStatics, GapFillingGivesKilledRowsAValue)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    for (const auto& t : {model->table_shot(), model->table_station()}) {
        ASSERT_EQ(t->row_count(), 1);
        // Raises the source from the fixture's 50 to 100, which makes both tables repeat the
        // worked row of the previous test: T 10, static -25.
        t->putDouble(0, t->column_add(Hdr::Elevation, ColumnType::Double), 100.0);
        t->putDouble(0, t->column_add(Hdr::Depth, ColumnType::Double), 0.0);
        t->putDouble(0, t->column_add("Datum_Final", ColumnType::Double), 50.0);
        t->putDouble(0, t->column_add("Datum_I", ColumnType::Double), 80.0);
    }
    auto st = model->table_station();
    // The only station row is killed, so the station table has no value of its own to fill from.
    st->putInt64(0, st->column_index(Hdr::Killed, -1), 1);
    printed([&] {
        EXPECT_TRUE(Tools_AANS::computeStatics(model, "Datum_Final", "Datum_I", "S", false, 0.0, false, 1.0, 2000.0,
                                               false));
    });
    EXPECT_NEAR(model->table_shot()->getDouble(0, model->table_shot()->column_index("S", -1)), -25.0, 1e-4);
    // Shot and station share the position (1020, 2020), so the filled value is the shot's; the
    // tolerance is wider because it went through an interpolation.
    EXPECT_NEAR(st->getDouble(0, st->column_index("S", -1)), -25.0, 1e-3);  // from the shot
}
