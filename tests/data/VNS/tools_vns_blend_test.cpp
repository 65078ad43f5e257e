/*
 * Exercises the Tools_VNS calls that bring other near-surface results into a model: surface-wave
 * inversions, uphole surveys and delay-time layers or anisotropy. Each test builds a
 * constant-slowness model and a source with one known value, runs the blend, and reads back one or
 * more node columns. Nodes the blend must not touch are recognised by the fixture's 0.5. The
 * surface-wave test also varies the thread dispatch and reads the saved model, so both the result
 * and its storage are covered.
 */
#include "data/VNS/tools_vns.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

// The fixture: surface 100, nodes at depths 0, 10, 20, 30, 40, slowness 0.5.
namespace {

// One shot in the middle of the model with a single layer 1000 thick. The velocity array takes one
// entry more than the thickness array, and both entries hold vp, so a lookup at any depth gives
// the same velocity.
std::shared_ptr<SWI_Inversion_Results_Collection> oneResult(double vp)
{
    auto inversion = std::make_shared<SWI_Inversion_Results_Collection>(1);
    auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
    shot->id = 1;
    shot->allocate(1);
    shot->x = 1100.0;
    shot->y = 2100.0;
    shot->thickness->set(0, 1000.0);
    shot->vp->set(0, vp);
    shot->vp->set(1, vp);
    inversion->add_shot(shot);
    return inversion;
}

// One row per model column, 50 apart from 1000, 2000. The refractor is flat, so a node belongs to
// the weathering or to the refractor by its elevation alone. column_add is called again for each
// row and is relied on to give back the same column for a name already there.
std::shared_ptr<Table> dtTable(const std::string& name, double refractorElevation)
{
    auto t = std::make_shared<Table>(name, 0);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            const auto r = static_cast<uint64_t>(t->addRow());
            t->putDouble(r, t->column_add(Hdr::Easting, ColumnType::Double), 1000.0 + 50.0 * i);
            t->putDouble(r, t->column_add(Hdr::Northing, ColumnType::Double), 2000.0 + 50.0 * j);
            t->putDouble(r, t->column_add("Velocity_0", ColumnType::Double), 800.0);
            t->putDouble(r, t->column_add("Velocity_1", ColumnType::Double), 2500.0);
            t->putDouble(r, t->column_add("Elevation_1", ColumnType::Double), refractorElevation);
        }
    return t;
}

}  // namespace

TEST(ToolsVnsBlend, ThreadCountIsAtLeastOneAndCapped)
{
    struct Case {
        unsigned machine;
        int32_t expected;
    };
    // A machine count of 0 is a legal answer from the standard library when the number of cores is
    // unknown, and it still has to give one working thread. 1000 is cut to 64, while 15 passes
    // unchanged.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{15, 15}, Case{1000, 64}}) {
        VNS_Dispatch d;
        d.machine = [c] { return c.machine; };
        EXPECT_EQ(Tools_VNS::blend_threads(d), c.expected) << c.machine;
    }
}

// Feet: depth / 3.2808 is looked up and 1000 / (v 3.2808) stored; the node at
// exactly the maximum depth (20) keeps its slowness.
TEST(ToolsVnsBlend, SurfaceWaveBlendIsTheSameWhateverTheThreads)
{
    QTemporaryDir swiDir;
    std::shared_ptr<SWI_Model> swi;
    {
        Reports quiet;
        swi = vnsQuietly([&] { return std::make_shared<SWI_Model>("S", VelmoraAppData::root_path_of(swiDir.path().toStdString())); });
    }
    // The expected value below holds only for a model in feet, so the test stops here if the units
    // differ.
    ASSERT_TRUE(swi->isFeet());
    auto inversion = oneResult(3000.0);
    // 3000 * 3.2808 = 9842.4, and 1000 / 9842.4 is about 0.1016, far enough from the fixture's 0.5
    // to tell blended nodes from kept ones.
    const float blended = static_cast<float>(1000.0 / (3000.0 * 3.2808));
    struct Case {
        int32_t hardware;
        unsigned machine;
        bool refuseOne;
    };
    // The last case asks for three threads and refuses the start of thread 1. That must be
    // reported, yet the columns must still come out the same as with the other dispatches.
    for (const Case c : {Case{0, 0, false}, Case{1, 0, false}, Case{8, 0, false}, Case{3, 0, true}}) {
        VnsFixture f;
        f.withFolder = true;
        auto model = f.build();
        VNS_Dispatch d;
        d.hardware = c.hardware;
        d.machine = [c] { return c.machine; };
        if (c.refuseOne) d.refuseStart = [](int32_t t) { return t == 1; };
        Reports reports;
        vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::blend_SWI(model, swi, inversion, 20.0, d)); });
        EXPECT_EQ(reports.any("could not start"), c.refuseOne);
        for (int32_t i = 0; i < 5; ++i)
            for (int32_t j = 0; j < 4; ++j) {
                // The model is opened again from its folder, so the values seen are those the
                // blend wrote out, not those left in memory.
                const auto col = columnOf(*f.open(), Hdr::Slowness, i, j);  // saved
                EXPECT_NEAR(col[0], blended, 1e-6) << c.hardware << " " << i << j;
                EXPECT_NEAR(col[1], blended, 1e-6);
                EXPECT_EQ(col[2], 0.5f);
            }
    }
}

TEST(ToolsVnsBlend, NothingWithoutSurfaceWaveInputs)
{
    VnsFixture f;
    auto model = f.build();
    // A missing surface-wave model counts as nothing to do: the call returns true and the slowness
    // stays.
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::blend_SWI(model, nullptr, oneResult(3000.0), 20.0)); });
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 1, 1)[0], 0.5f);
}

TEST(ToolsVnsBlend, UpholeBlendRewritesAtLeastTwoNodes)
{
    QTemporaryDir dir;
    auto survey = vnsQuietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(dir.path().toStdString()), "Survey"); });
    auto l = std::make_shared<UpholeSurvey_Location>(1100.0, 2100.0, 0.0, "U1", "UpholeType_DepthVint");
    // The same interval velocity at both depths makes the curve constant, so the nodes it reaches
    // get 1000 / 4000 = 0.25.
    l->vint_add(0.0, 4000.0);
    l->vint_add(500.0, 4000.0);
    survey->m_locations.push_back(l);
    VnsFixture f;
    auto model = f.build();
    // With a maximum depth of 0 only the surface node would qualify, yet nodes 0 and 1 are both
    // rewritten. Node 2 and those below keep 0.5.
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::blend_UpholeSurvey(model, survey, 0, 1000.0)); });
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f, 0.5f}));
    // Each uphole's velocity curve is computed on the way (width 3, 100 depths).
    EXPECT_EQ(l->m_method1Count, 100);
    EXPECT_EQ(l->m_method1Range, 3.0);
    EXPECT_TRUE(l->m_record->tree_exists("CompMethod1"));
}

TEST(ToolsVnsBlend, DelayTimeLayersGiveTheBlendWeights)
{
    VnsFixture f;
    auto model = f.build();
    auto dt = std::make_shared<Model_DT>(dtTable("Shot", 75.0), dtTable("Station", 75.0), model->grid(), nullptr);
    ASSERT_EQ(dt->refractor_count(), 1);
    {
        Reports reports;
        // One refractor makes two layers, the weathering and the refractor, so a single weight
        // does not fit. The call reports that nothing changed but still returns true.
        vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::blend_UseDT(model, dt, {0.2}, false, false, nullptr)); });
        EXPECT_TRUE(reports.any("nothing changed"));
    }
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::blend_UseDT(model, dt, {0.2, 0.9}, false, false, nullptr)); });
    const auto col = columnOf(*model, "BlendFunction", 2, 2);  // nodes 100 .. 60 against 75
    // Nodes 100, 90 and 80 lie above the refractor at 75 and take the first weight; 70 and 60 lie
    // below it and take the second.
    const std::vector<float> expected{0.2f, 0.2f, 0.2f, 0.9f, 0.9f};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(col[k], expected[k], 1e-5) << k;
}

TEST(ToolsVnsBlend, AnisotropyComesFromTheDelayTimeCellOfEachColumn)
{
    VnsFixture f;
    auto model = f.build();
    auto dt = std::make_shared<Model_DT>(dtTable("Shot", 75.0), dtTable("Station", 75.0), model->grid(), nullptr);
    const auto pName = DT_Strings::instance().name(2, 1);
    const auto aName = DT_Strings::instance().name(3, 1);
    // Without the two grids the import succeeds and leaves the percentage at 0.
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::importDelayTimeAnisotropy(model, dt, 1)); });  // no grids: nothing
    EXPECT_EQ(columnOf(*model, "Anisotropy_Percent", 3, 2)[0], 0.0f);
    auto p = std::make_shared<Array_Float_2D>(6, 5);
    auto a = std::make_shared<Array_Float_2D>(6, 5);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            // The value names its cell: (3, 2) gives 32, while swapped indices would give 23. The
            // import repeats it at all five nodes of the column.
            p->set(i, j, 10.0f * i + j);
            a->set(i, j, 45.0f);
        }
    dt->grid_set(pName, p);
    dt->grid_set(aName, a);
    vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::importDelayTimeAnisotropy(model, dt, 1)); });
    EXPECT_EQ(columnOf(*model, "Anisotropy_Percent", 3, 2), std::vector<float>(5, 32.0f));
    EXPECT_EQ(columnOf(*model, "Anisotropy_Azimuth", 1, 3), std::vector<float>(5, 45.0f));
}
