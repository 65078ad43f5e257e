/*
 * Checks what a model hands out for display and how its editing calls change the slowness: derived
 * velocity, profiles, sections, depth slices, filled arrays, water, the zone above the surface,
 * and saving with residual columns. The tests use the AansFolder grid, with nodes 10 apart from
 * (1000, 2000), column (0, 4) and all columns with first index 5 uncovered, depth nodes from 100
 * to 0 and the surface at 50. Elevation z therefore lies at node (100 - z) / 10. Most inputs are
 * constant or equal to the node index, so a result shows directly which node it came from.
 * Velocity is 1000 / slowness throughout.
 */
#include "data/AANS/aans_model.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::AansFolder;
using Tarnwick::Test::aansCovered;
using Tarnwick::Test::printed;
using Tarnwick::Test::quietly;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setEverywhere;
using Tarnwick::Test::traceOf;

namespace {

// 0, 1, 2, ... 10: the node index.
std::vector<float> ramp()
{
    std::vector<float> v(11);
    for (int k = 0; k < 11; ++k) v[size_t(k)] = float(k);
    return v;
}

// Makes a separate array at each call. verticalProfile reads elevations from one and writes into
// another, and may also overwrite the elevations.
std::shared_ptr<Array_Float_1D> floats(const std::vector<float>& values)
{
    auto a = std::make_shared<Array_Float_1D>(values.size());
    for (size_t i = 0; i < values.size(); ++i) a->m_data[i] = values[i];
    return a;
}

}  // namespace

// ============================================================================
// Arrays by name
// ============================================================================

TEST(AansViews, VelocityIsDerivedAfreshFromSlowness)
{
    AansFolder f;
    auto model = f.open();
    std::vector<float> s(11, 0.5f);
    // One zero among the values: it must become velocity 0 rather than the result of a division by
    // zero.
    s[3] = 0.0f;
    model->threeD_Get(Hdr::Slowness)->set_trace(1, 1, s.data());
    const auto v = traceOf(*model, Hdr::Velocity, 1, 1);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_FLOAT_EQ(v[0], 2000.0f);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    // The derived array is not kept in the model, so it cannot go stale when the slowness changes
    // and does not count towards the memory size.
    EXPECT_EQ(model->m_arrays.count(Hdr::Velocity), 0u);
    // Each request is a copy of its own; the slowness stays.
    auto first = model->threeD_Get(Hdr::Velocity);
    first->fill(1.0f);
    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::Velocity)->value(1, 1, 0), 2000.0f);
    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::Slowness)->value(1, 1, 0), 0.5f);
}

TEST(AansViews, CopyAndMemorySize)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, "Weight", ramp());
    model->threeD_copy("Weight", "Change");
    EXPECT_EQ(traceOf(*model, "Change", 2, 2), ramp());
    // Slowness (from the open), Weight and Change: 24 traces of 11 floats each
    // (and their two indices).
    EXPECT_EQ(model->memory_size(), 3 * 24 * (11 + 2) * 4);
}

// ============================================================================
// Profiles and sections
// ============================================================================

TEST(AansViews, VerticalProfileIsBilinearAndNeedsItsFourNodes)
{
    AansFolder f;
    auto model = f.open();
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            if (!aansCovered(i, j)) continue;
            std::vector<float> s(11);
            // The value is a product of a part that grows with the column and one that grows with
            // depth, so errors in the two directions cannot hide each other. It does not depend on
            // j.
            for (int k = 0; k < 11; ++k) s[size_t(k)] = float(i + 1) * float(k + 1);
            model->threeD_Get("Weight")->set_trace(i, j, s.data());
        }
    auto z = floats({100.0f, 85.0f, -50.0f});
    auto v = floats({0, 0, 0});
    // A quarter of the way from node 1 to node 2 along X.
    ASSERT_TRUE(model->verticalProfile("Weight", 1012.5, 2015.0, z, v, false));
    EXPECT_NEAR(v->m_data[0], 2.25f, 1e-5f);
    EXPECT_NEAR(v->m_data[1], 2.25f * 2.5f, 1e-5f);
    EXPECT_NEAR(v->m_data[2], 2.25f * 11.0f, 1e-4f);  // below the last node: its value

    struct Miss {
        const char* what;
        double x, y;
    };
    // One missing corner is enough to refuse a point. The point before the origin needs care of
    // its own: (995 - 1000) / 10 is -0.5, which a plain cast to an integer would turn into the
    // valid index 0.
    for (const auto& m : std::vector<Miss>{{"beside the uncovered node (0, 4)", 1005.0, 2035.0},
                                           {"into the uncovered last column", 1045.0, 2015.0},
                                           {"beyond the grid", 1075.0, 2015.0},
                                           {"before the origin", 995.0, 2015.0}})
        EXPECT_FALSE(model->verticalProfile("Weight", m.x, m.y, z, v, false)) << m.what;

    // Elevations from the surface (50) down to the last node (0).
    auto z6 = floats(std::vector<float>(6, 0.0f));
    auto v6 = floats(std::vector<float>(6, 0.0f));
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));
    ASSERT_TRUE(model->verticalProfile(Hdr::Velocity, 1022.0, 2022.0, z6, v6, true));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(z6->m_data[i], 50.0f - 10.0f * i) << i;
        EXPECT_FLOAT_EQ(v6->m_data[i], 2000.0f) << i;
    }

    Reports reports;
    // Four values against three elevations are refused, as is a null array; each case reports once
    // and returns false.
    EXPECT_FALSE(model->verticalProfile("Weight", 1010.0, 2010.0, z, floats({0, 0, 0, 0}), false));
    EXPECT_FALSE(model->verticalProfile("Weight", 1010.0, 2010.0, nullptr, v, false));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"invalid length", "nullptr"}));
}

TEST(AansViews, SectionsOfVelocity)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.5f));

    // Slot 2: four positions from (1005, 2015) to (1065, 2015): the last two
    // lie in and beyond the uncovered column. Elevations 80, 60, 40, 20.
    auto section = std::make_shared<Array_Float_2D>(4, 4);
    auto below = std::make_shared<Array_Bool_2D>(4, 4);
    auto values = std::make_shared<Array_Float_1D>(4);
    values->fill(-1.0f);
    auto flags = std::make_shared<Array_Bool_1D>(4);
    auto surface = std::make_shared<Array_Double_1D>(4);
    // The positions are 60 / 3 = 20 apart: 1005, 1025, 1045 and 1065. The call returns true
    // although two of them have no data; the flags tell which positions can be used.
    ASSERT_TRUE(model->vertical_cross_section_elevation(0.0, 1005.0, 2015.0, 1065.0, 2015.0, 80.0, 20.0, section,
                                                        below, values, flags, surface));
    const bool expectedFlags[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(flags->m_data[i], expectedFlags[i]) << i;
        // The surface elevation is given for the positions without model data as well.
        EXPECT_DOUBLE_EQ(surface->m_data[i], 50.0) << i;
        EXPECT_FLOAT_EQ(values->m_data[i], -1.0f) << i;  // not written
    }
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(section->m_data[0][j], 2000.0f) << j;
        EXPECT_EQ(below->m_data[1][j], j >= 2) << j;  // 40 and 20 lie below 50
        // Elevations 40 and 20 are below the surface here too, but a position without data is left
        // unmarked.
        EXPECT_FALSE(below->m_data[3][j]) << j;
    }
    // Sizes that disagree: nothing.
    EXPECT_FALSE(model->vertical_cross_section_elevation(0.0, 1005.0, 2015.0, 1065.0, 2015.0, 80.0, 20.0, section,
                                                         std::make_shared<Array_Bool_2D>(4, 3), values, flags,
                                                         surface));

    // Slot 1: two positions, three samples 5 apart below the surface.
    auto depthSection = std::make_shared<Array_Float_2D>(2, 3);
    auto surfaces = std::make_shared<Array_Float_1D>(2);
    auto valid = std::make_shared<Array_Bool_1D>(2);
    // Both ends fall on covered nodes, (1, 1) and (3, 2), so both positions are valid.
    ASSERT_TRUE(model->vertical_cross_section_depth(0.0, 1010.0, 2010.0, 1030.0, 2020.0, 5.0, depthSection, surfaces,
                                                    valid));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(valid->m_data[i]) << i;
        EXPECT_FLOAT_EQ(surfaces->m_data[i], 50.0f) << i;
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(depthSection->m_data[i][j], 2000.0f) << i << "," << j;
    }
    // Three surface elevations for two positions: the lengths must agree with the section.
    EXPECT_FALSE(model->vertical_cross_section_depth(0.0, 1010.0, 2010.0, 1030.0, 2020.0, 5.0, depthSection,
                                                     std::make_shared<Array_Float_1D>(3), valid));
}

TEST(AansViews, DepthSlices)
{
    AansFolder f;
    auto model = f.open();
    // A single raised column makes the surface uneven, so a slice following the surface differs
    // from a slice at constant elevation.
    model->grid_get(Hdr::Elevation)->set(2, 2, 60.0f);
    setEverywhere(*model, "Weight", ramp());
    // The name "z" asks for the elevation of the slice itself: 50 - 20 = 30, and 60 - 20 = 40 at
    // the raised column.
    const auto z = quietly([&] { return model->depth_slice("z", 20.0); });
    EXPECT_FLOAT_EQ(z->get(1, 1), 30.0f);
    EXPECT_FLOAT_EQ(z->get(2, 2), 40.0f);
    EXPECT_NEAR(z->get(5, 2), 30.0f, 1.0f);  // filled from covered nodes
    // 20 below the surface: elevation 30 (node 7) or 40 (node 6).
    const auto w = quietly([&] { return model->depth_slice("Weight", 20.0); });
    EXPECT_FLOAT_EQ(w->get(1, 1), 7.0f);
    EXPECT_FLOAT_EQ(w->get(2, 2), 6.0f);
    // Column (5, 0) is uncovered and filled from covered values of 7 and a single 6, so the result
    // must lie above 6.
    EXPECT_GT(w->get(5, 0), 6.0f);
    // An array that exists nowhere gives zeros and is not made.
    EXPECT_FLOAT_EQ(quietly([&] { return model->depth_slice("Nothing", 20.0); })->get(1, 1), 0.0f);
    EXPECT_EQ(model->m_arrays.count("Nothing"), 0u);
}

TEST(AansViews, FullArraysFillTheUncoveredNodes)
{
    AansFolder f;
    auto model = f.open();
    setEverywhere(*model, "Weight", ramp());
    const auto full = quietly([&] { return model->threeD_FullArray("Weight"); });
    ASSERT_EQ(full->length1, 6);
    ASSERT_EQ(full->length3, 11);
    // Each covered column holds the same ramp, so a fill that averages neighbours must return k at
    // node k, whatever weights it uses.
    for (int k : {0, 4, 10}) {
        EXPECT_FLOAT_EQ(full->get(2, 2, k), float(k)) << k;
        EXPECT_FLOAT_EQ(full->get(5, 1, k), float(k)) << k;  // uncovered: filled
        EXPECT_FLOAT_EQ(full->get(0, 4, k), float(k)) << k;
    }
    // In elevation: 105 (above node 0), 95 (between nodes 0 and 1), -20
    // (below the last node).
    const auto resampled = quietly([&] { return model->threeD_FullArray("Weight", 105.0, 5.0, 26); });
    ASSERT_EQ(resampled->length3, 26);
    EXPECT_FLOAT_EQ(resampled->get(3, 3, 0), 0.0f);
    EXPECT_FLOAT_EQ(resampled->get(3, 3, 2), 0.5f);
    EXPECT_FLOAT_EQ(resampled->get(3, 3, 25), 10.0f);

    // On the survey grid of the model's own nodes: the same values.
    const auto grid3d = quietly([&] { return model->grid()->grid3d(); });
    const auto survey = quietly([&] { return model->threeD_FullArray_Grid3D("Weight", grid3d, 100.0, 10.0, 11); });
    ASSERT_EQ(survey->length1, 6);
    ASSERT_EQ(survey->length2, 5);
    ASSERT_EQ(survey->length3, 11);
    EXPECT_NEAR(survey->get(2, 2, 4), 4.0f, 1e-4f);
    // Column (5, 4) is uncovered in the model, so the survey version is filled as well.
    EXPECT_NEAR(survey->get(5, 4, 7), 7.0f, 1e-4f);
}

// ============================================================================
// Water, air and surface
// ============================================================================

TEST(AansViews, WaterColumn)
{
    struct Case {
        const char* what;
        const char* velocity;  // nullptr: no key
        bool bottom;
        float expected;  // slowness of the water nodes
    };
    // The slowness of the water is 1000 / velocity after the velocity is limited to 800 to 9000:
    // 1000 / 800 = 1.25. The default result of 0.2 corresponds to 5000. Without a water bottom
    // grid there is no depth to fill to, and the columns keep 0.7.
    const std::vector<Case> cases = {
        {"default velocity", nullptr, true, 0.2f},
        {"400 is raised to 800", "400", true, 1.25f},
        {"9500 is lowered to 9000", "9500", true, 1000.0f / 9000.0f},
        {"no water bottom", nullptr, false, 0.7f},
    };
    for (const auto& c : cases) {
        AansFolder f;
        auto model = f.open();
        setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 0.7f));
        if (c.velocity) model->dataStore()->value_set(Hdr::WaterVelocity, c.velocity);
        model->grid_get(Hdr::WaterDepth)->fill(20.0f);
        // This column has a water bottom like the others, but a depth of 0.05 counts as no water,
        // so it must stay unchanged.
        model->grid_get(Hdr::WaterDepth)->set(3, 3, 0.05f);  // dry
        if (c.bottom)
            model->grid_get(Hdr::WaterBottom)->fill(65.0f);
        else
            model->grid_remove(Hdr::WaterBottom);
        model->water_set();
        const auto s = traceOf(*model, Hdr::Slowness, 1, 2);
        // The water bottom is at 65, so the nodes at 100, 90, 80 and 70 are filled and the node at
        // 60 is the first one kept.
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s[size_t(k)], c.expected) << c.what << " " << k;  // 100 .. 70
        for (int k = 4; k < 11; ++k) EXPECT_FLOAT_EQ(s[size_t(k)], 0.7f) << c.what << " " << k;
        EXPECT_EQ(traceOf(*model, Hdr::Slowness, 3, 3), std::vector<float>(11, 0.7f)) << c.what;
    }
}

TEST(AansViews, SlownessAtAndAboveTheSurface)
{
    AansFolder f;
    auto model = f.open();
    // Surface 50 = node 5; nodes 0 .. 5 at 1.0 but node 1 at 3.0, below 2.0.
    std::vector<float> s(11, 2.0f);
    for (int k = 0; k <= 5; ++k) s[size_t(k)] = 1.0f;
    s[1] = 3.0f;
    setEverywhere(*model, Hdr::Slowness, s);
    auto elevation = model->grid_get(Hdr::Elevation);
    elevation->set(1, 1, 120.0f);  // above the model
    elevation->set(1, 2, 115.0f);
    elevation->set(2, 2, -50.0f);  // below its last node but one
    Reports reports;
    model->slowness_above_surface(1.02f);
    const auto t = traceOf(*model, Hdr::Slowness, 3, 1);
    // Node 5 takes the 2.0 from below, and each node above needs at least 1.02 times the one under
    // it: 2.04, 2.0808, 2.122416. Node 1 already exceeds its minimum with 3.0 but is cut to the
    // limit 2.5. Node 0 would then need 2.55 and is cut to 2.5 too.
    const std::vector<float> expected = {2.5f, 2.5f, 2.122416f, 2.0808f, 2.04f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    for (int k = 0; k < 11; ++k) EXPECT_NEAR(t[size_t(k)], expected[size_t(k)], 1e-5f) << k;
    // Columns whose surface lies outside are left alone, one report each kind.
    EXPECT_EQ(traceOf(*model, Hdr::Slowness, 1, 1), s);
    EXPECT_EQ(traceOf(*model, Hdr::Slowness, 2, 2), s);
    // The skipped columns are counted and reported once per kind, here two above the model and one
    // below, so a large grid does not flood the log.
    ASSERT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(reports.messages()[0], "bad i1: 2 columns with the surface above the model");
    EXPECT_EQ(reports.messages()[1], "bad i2: 1 columns with the surface below the model");
}

TEST(AansViews, NoNodeSpacingNoEdits)
{
    // The spacing key is left out and the spacing is then 0. An elevation cannot be turned into a
    // node index, as that divides by the spacing.
    AansFolder f({{"m_nodeCountZ", "11"}, {"m_maximumZ", "100"}});
    auto model = f.open();
    setEverywhere(*model, Hdr::Slowness, std::vector<float>(11, 1.0f));
    // The grids are filled so that the water and direct arrival edits would change the slowness if
    // they ran; an unchanged trace then shows that they stopped early.
    model->grid_get(Hdr::WaterBottom)->fill(65.0f);
    model->grid_get(Hdr::WaterDepth)->fill(20.0f);
    model->grid_get(Hdr::AANS_DirectVelocity)->fill(500.0f);
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"slowness_above_surface", [&] { model->slowness_above_surface(1.02f); }},
        {"water_set", [&] { model->water_set(); }},
        {"constrainUsingDirectArrivals", [&] { model->constrainUsingDirectArrivals(30.0); }},
        {"depth_slice", [&] { model->depth_slice("z", 10.0); }},
    };
    for (const auto& [name, edit] : edits) {
        Reports reports;
        const std::string out = printed(edit);
        EXPECT_EQ(reports.messages().size(), 1u) << name;
        // The report must contain the name of the call that refused, so a user can tell the edits
        // apart.
        EXPECT_TRUE(reports.any(name)) << name;
        EXPECT_EQ(traceOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(11, 1.0f)) << name;
    }
    // A profile is asked for point by point: one report for the model.
    Reports reports;
    auto z = floats({50, 40});
    auto v = floats({0, 0});
    // The refusal is returned at each call, but the model reports it only the first time.
    for (int n = 0; n < 5; ++n) EXPECT_FALSE(model->verticalProfile(Hdr::Slowness, 1020.0, 2020.0, z, v, false));
    EXPECT_EQ(reports.messages().size(), 1u);
}

// ============================================================================
// Residual columns
// ============================================================================

TEST(AansViews, ResidualTablesIntoAnotherFolder)
{
    AansFolder f;
    auto model = f.open();
    // Changes the array held by the model; nothing is written until the tables are saved below.
    model->threeD_Get(Hdr::Slowness)->fill(0.4f);
    for (const auto& t : {model->table_shot(), model->table_station()})
        for (const char* c : {Hdr::AANS_Residual, Hdr::AANS_Error, Hdr::AANS_Error_SC, Hdr::AANS_DirectVelocity,
                              Hdr::AANS_DirectVelocity_Count})
            t->column_set_double(c, 3.5);
    QTemporaryDir out;
    const std::string kept = out.filePath("kept").toStdString();
    quietly([&] {
        // The second argument decides whether the model moves to the new folder. With false it
        // writes there and stays attached to its own folder, with true it takes over the new one,
        // as the last check shows.
        model->residual_tables(VelmoraAppData::root_path_of(kept), false, false);
        return 0;
    });
    EXPECT_EQ(model->folder().text(), f.folder);
    auto& fs = VelmoraFileSystem::instance();
    for (const char* file : {"Description.file", "threed.data", "ShotTable/AANS_Residual_column.bin",
                             "StationTable/AANS_DirectVelocity_Count_column.bin", "ShotTable/fulltable.bin"})
        EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(kept + "/" + file))) << file;
    // Opened without tables, so this covers the description and the arrays; the shot table is
    // loaded separately below.
    auto copy = quietly([&] { return std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(kept), nullptr, nullptr); });
    EXPECT_EQ(traceOf(*copy, Hdr::Slowness, 2, 2), std::vector<float>(11, 0.4f));
    auto shots = TableFileManager(VelmoraAppData::root_path_of(kept + "/ShotTable"), "Shot").table_load();
    // Asserted, because without the column the index lookup on the next line would have nothing to
    // find.
    ASSERT_TRUE(shots->column_exists(Hdr::AANS_Error_SC));
    EXPECT_DOUBLE_EQ(shots->getDouble(0, shots->column_index(Hdr::AANS_Error_SC, -1)), 3.5);

    // A second, fresh folder keeps the files of the first call out of this check.
    const std::string adopted = out.filePath("adopted").toStdString();
    quietly([&] {
        model->residual_tables(VelmoraAppData::root_path_of(adopted), true, false);
        return 0;
    });
    EXPECT_EQ(model->folder().text(), adopted);
}
