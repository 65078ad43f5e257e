/*
 * Checks how TomoVNS models are made, reopened, copied and queried. Models come either straight
 * from a constructor, to test the node layouts, or from VnsFixture, to test what a finished model
 * answers. A constructor lays out the NodeZ columns from a surface and a list or ratio of depths,
 * and the layer labels and vertical times rest on those columns. NodeZ is an elevation, so deeper
 * nodes have smaller values. Velocity 2000 goes with slowness 0.5, which gives times in
 * milliseconds.
 */
#include "data/VNS/tomovns.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tools_vns.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;
using Tarnwick::Test::vnsGrid;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

std::shared_ptr<Array_Float_1D> floatsOf(const std::vector<float>& v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    for (size_t k = 0; k < v.size(); ++k) a->m_data[k] = v[k];
    return a;
}

}  // namespace

// ============================================================================
// New models in the three layouts
// ============================================================================

TEST(TomoVns, NewModelsInTheThreeLayoutsReopenAndCopy)
{
    struct Case {
        const char* name;
        // Expected NodeZ of a covered column (surface 100).
        std::vector<float> nodeZ;
    };
    // Level bottom asked at 80: lowered to 50 below the surface; ratio 3 over
    // 4 nodes (intervals 1 : 2 : 3). Smoothed surface, push-down 20: never shallower than 200.
    // Given depths: the list as it is.
    const Case cases[] = {{"bottom", {100.0f, 91.6667f, 75.0f, 50.0f}},
                          {"smoothed", {100.0f, 100.0f - 200.0f / 6.0f, 100.0f - 100.0f, -100.0f}},
                          {"given", {100.0f, 95.0f, 80.0f, 40.0f}}};
    // In the first case the three intervals take 1/6, 2/6 and 3/6 of the 50, so the nodes lie
    // 8.3333, 25 and 50 below the surface at 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VnsFixture f;
        f.withFolder = true;
        const std::string folder = f.folder();
        const std::string layout = c.name;
        std::shared_ptr<TomoVNS> made;
        const std::string out = vnsPrinted([&] {
            // The argument after the bottom picks the constructor: a string names a surface
            // column, a number is the push-down of the smoothed surface. The third form takes a
            // depth list in place of node count, ratio and bottom.
            if (layout == "bottom")
                made = std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(folder), "M", f.shots, f.stations, vnsGrid(), 4, 3.0, 80.0, "",
                                                 false, RootPath());
            else if (layout == "smoothed")
                made = std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(folder), "M", f.shots, f.stations, vnsGrid(), 4, 3.0, 100.0,
                                                 20.0, false, RootPath());
            else
                made = std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(folder), "M", f.shots, f.stations, vnsGrid(),
                                                 floatsOf({0, 5, 20, 60}), "", false, RootPath());
        });
        if (layout == "bottom") {
            // The line prints the bottom as asked, 80, not the 50 it is lowered to.
            EXPECT_NE(out.find("TomoVNS::TomoVNS     surface  import_elevations 0 m_nodeCountZ 4 bottomTopRatio 3 "
                               "bottomZ 80"),
                      std::string::npos)
                << out;
        }
        EXPECT_FALSE(made->m_memoryOnly);
        auto& fs = VelmoraFileSystem::instance();
        EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(folder + "/Sparse/NodeZ")));

        auto model = f.open();
        EXPECT_EQ(model->m_nodeCountZ, 4);
        EXPECT_EQ(model->m_kind, "VNS");
        EXPECT_FALSE(model->m_marineNodeLayout);
        EXPECT_NEAR(model->dataStore()->value_get_double("MinZ", 0), c.nodeZ.back(), 1e-3);
        EXPECT_NEAR(model->dataStore()->value_get_double("MaxZ", 0), 100.0, 1e-3);
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j) {
                const auto column = columnOf(*model, Hdr::NodeZ, i, j);
                ASSERT_EQ(!column.empty(), vnsCovered(i, j)) << i << "," << j;
                for (size_t k = 0; k < column.size(); ++k) EXPECT_NEAR(column[k], c.nodeZ[k], 1e-3) << k;
            }
        auto copy = vnsQuietly([&] { return model->clone(true, true); });
        EXPECT_EQ(columnOf(*copy, Hdr::NodeZ, 2, 2), columnOf(*model, Hdr::NodeZ, 2, 2));
        EXPECT_EQ(copy->table_shot()->row_count(), 4);
        EXPECT_EQ(copy->m_nodeCountZ, 4);
    }
}

TEST(TomoVns, GridWithoutCoverageGivesNoColumnsAndOpenLimits)
{
    VnsFixture f;
    f.withFolder = true;
    auto grid = vnsGrid();
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(false);
    auto model = vnsQuietly([&] {
        return std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(f.folder()), "M", f.shots, f.stations, grid, floatsOf({0, 10, 20}), "",
                                         false, RootPath());
    });
    EXPECT_EQ(model->node_column_count(), 0);
    // With no column to scan, the limits stay inverted, MinZ above MaxZ, so a reader of these
    // values must expect an empty range.
    EXPECT_DOUBLE_EQ(model->dataStore()->value_get_double("MinZ", 0), 1e10);
    EXPECT_DOUBLE_EQ(model->dataStore()->value_get_double("MaxZ", 0), -1e10);
}

TEST(TomoVns, MarineLayoutHangsColumnsFromTheWaterBottom)
{
    VnsFixture f;
    for (const auto& t : {f.shots, f.stations}) t->column_set_double(Hdr::WaterDepth, 12.0);
    auto model = vnsQuietly([&] {
        return std::make_shared<TomoVNS>(true, VelmoraAppData::root_path_of(f.folder()), "M", f.shots, f.stations, vnsGrid(), floatsOf({0, 10}), "",
                                         false, RootPath());
    });
    EXPECT_TRUE(model->m_marineNodeLayout);
    const auto column = columnOf(*model, Hdr::NodeZ, 1, 1);
    ASSERT_EQ(column.size(), 2u);
    // The water bottom becomes the top node, at 0 - 12 = -12, and the listed depth 10 then gives
    // -22. The surface elevation of 100 plays no part.
    EXPECT_NEAR(column[0], -12.0f, 1e-3);
    EXPECT_NEAR(column[1], -22.0f, 1e-3);
}

TEST(TomoVns, SurfaceColumnReplacesTheSurfaceOnlyWhenUsable)
{
    struct Case {
        const char* column;
        float top;
    };
    // "Elevation" itself and names of two characters never replace it.
    const Case cases[] = {{"Datum", 40.0f}, {"Elevation", 100.0f}, {"Da", 100.0f}, {"Missing", 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        VnsFixture f;
        // Both columns exist with 40 in each table, so "Da" is refused for its name alone, whereas
        // "Missing" is refused because there is no such column.
        for (const auto& t : {f.shots, f.stations}) {
            t->column_set_double("Datum", 40.0);
            t->column_set_double("Da", 40.0);
        }
        auto model = vnsQuietly([&] {
            return std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(f.folder()), "M", f.shots, f.stations, vnsGrid(), 3, 1.0, -100.0,
                                             c.column, false, RootPath());
        });
        EXPECT_NEAR(columnOf(*model, Hdr::NodeZ, 2, 2)[0], c.top, 1e-3);
    }
}

TEST(TomoVns, SiblingExportGivesNodeZAColumnAtEveryNode)
{
    auto grid = vnsGrid();
    auto surface = std::make_shared<Array_Float_2D>(6, 5);
    surface->fill(30.0f);
    Reports reports;
    TomoVNS model(grid, floatsOf({0, 10, 25}), surface);
    EXPECT_TRUE(reports.lines().empty());
    EXPECT_EQ(model.m_nodeCountZ, 3);
    EXPECT_EQ(model.dataStore()->value_get_int("m_nodeCountZ", 0), 3);
    // This layout does not look at coverage: 6 x 5 = 30 columns. Node (5, 4) is an uncovered one
    // and still gets 30, 30 - 10 and 30 - 25.
    EXPECT_EQ(model.node_column_count(), 30);
    EXPECT_EQ(columnOf(model, Hdr::NodeZ, 5, 4), (std::vector<float>{30.0f, 20.0f, 5.0f}));
    EXPECT_TRUE(model.grid_exists(Hdr::WaterDepth));
    EXPECT_FALSE(model.m_folder.valid());
}

// ============================================================================
// Layer labels, node depths, vertical time
// ============================================================================

TEST(TomoVns, LayerNamesGiveTheDepthRangeBelowTheTop)
{
    VnsFixture f;
    f.nz = 3;
    auto model = f.build();
    // Depths 0, 10, 30 in every column but one, where node 2 lies 40 down.
    auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (float* c = nodeZ->trace_if_present(i, j)) c[2] = c[0] - 30.0f;
    // A label spans the smallest and largest depth of its node, each measured from the top of its
    // own column, so this one column widens the third label to 30 to 40.
    nodeZ->trace_if_present(3, 3)[2] = nodeZ->trace_if_present(3, 3)[0] - 40.0f;
    const std::vector<std::string> expected = {"1-(0 to 0)", "2-(10 to 10)", "3-(30 to 40)"};
    EXPECT_EQ(model->layer_names(), expected);
    // Cached: a later change of NodeZ keeps the labels.
    nodeZ->trace_if_present(3, 3)[1] = 0.0f;
    EXPECT_EQ(model->layer_names(), expected);

    // A model without any NodeZ column.
    auto grid = vnsGrid();
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(false);
    TomoVNS empty(grid, floatsOf({0, 10}), std::make_shared<Array_Float_2D>(6, 5));
    // This constructor gives each node a column even with the coverage cleared, so NodeZ has to be
    // dropped to get a model without any. The labels still number two, one per node, with depth 0.
    empty.threeD_drop(Hdr::NodeZ);
    EXPECT_EQ(empty.layer_names(), (std::vector<std::string>{"1-(0 to 0)", "2-(0 to 0)"}));

    // NodeZ from a damaged file: nodes 1e30 below and above their tops name
    // the ends of an int's range.
    auto damaged = f.build();
    auto z = damaged->threeD_Get(Hdr::NodeZ);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (float* c = z->trace_if_present(i, j)) {
                // Depth is top minus node, so a node 1e30 lower gives +1e30 and one higher gives
                // -1e30. Converting such a float to int is undefined in C++, so the value has to
                // be limited to the int range first.
                c[1] = c[0] - 1e30f;
                c[2] = c[0] + 1e30f;
            }
    EXPECT_EQ(damaged->layer_names(),
              (std::vector<std::string>{"1-(0 to 0)", "2-(2147483647 to 2147483647)", "3-(-2147483648 to -2147483648)"}));
}

TEST(TomoVns, DepthRatioSpreadsTheIntervals)
{
    struct Case {
        std::vector<float> start;
        double ratio;
        double depth;
        std::vector<float> expected;
    };
    // With ratio 3 and depth 70 the intervals are 70/6, 140/6 and 210/6, which add up to 11.6667,
    // 35 and 70. The start values of 9 show that every entry is overwritten, the first one with 0.
    const Case cases[] = {
        {{9, 9, 9, 9}, 3.0, 70.0, {0.0f, 11.6667f, 35.0f, 70.0f}},
        {{9, 9, 9}, 0.5, 20.0, {0.0f, 10.0f, 20.0f}},   // ratio below 1 counts as 1
        {{9, 9, 9}, 1.0, 4.0, {0.0f, 5.0f, 10.0f}},     // at least 10 deep
        {{7, 8}, 3.0, 70.0, {7.0f, 8.0f}},              // under three entries: untouched
    };
    for (const auto& c : cases) {
        auto depths = floatsOf(c.start);
        Tools_VNS::depth_ratio(depths, c.ratio, c.depth);
        for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(depths->m_data[k], c.expected[k], 1e-3) << k;
    }
}

TEST(TomoVns, VerticalTimeSumsNinetyNineIntervals)
{
    VnsFixture f;
    auto model = f.build();
    float time = -1.0f;
    // The columns end 40 below the surface: the bottom node serves below.
    ASSERT_TRUE(vnsQuietly([&] { return model->vertical_time(1110.0, 2110.0, 100.0, time); }));
    // 99 intervals of 1 at velocity 2000 take 99 / 2000 s = 49.5 ms.
    EXPECT_NEAR(time, 49.5f, 1e-3);
    time = -1.0f;
    EXPECT_FALSE(model->vertical_time(900.0, 2100.0, 100.0, time));
    // A failed call still writes the result, 0 over the -1 set before, so callers must go by the
    // return value and not expect their old time back.
    EXPECT_EQ(time, 0.0f);
}

// ============================================================================
// Copies and decimated arrays
// ============================================================================

TEST(TomoVns, LightCloneHoldsOnlySlownessAndNodeZ)
{
    VnsFixture f;
    auto model = f.build();
    // Asking for an array by a new name adds it, which gives the model a third array that the
    // light copy has to leave out.
    model->threeD_Get("Density");
    // NodeZ is dropped on purpose: the light clone has to bring it back, as the names below show.
    model->threeD_drop(Hdr::NodeZ);
    model->m_sumAbsResidual = 7.0;
    model->decimated_array(2, Hdr::Count)->fill(3.0f);
    auto copy = model->clone(true, false);
    std::vector<std::string> names;
    for (const auto& kv : copy->m_threeD) names.push_back(kv.first);
    EXPECT_EQ(names, (std::vector<std::string>{Hdr::NodeZ, Hdr::Slowness}));
    // The light clone sets the array selection on the source model and leaves it set, which is why
    // it is cleared before the clones at the end.
    EXPECT_EQ(model->m_threeDSelection, (std::vector<std::string>{Hdr::Slowness, Hdr::NodeZ}));
    EXPECT_TRUE(copy->m_memoryOnly);
    EXPECT_DOUBLE_EQ(copy->m_sumAbsResidual, 7.0);
    EXPECT_EQ(columnOf(*copy, Hdr::Slowness, 1, 1), columnOf(*model, Hdr::Slowness, 1, 1));
    EXPECT_FLOAT_EQ(copy->decimated_array(2, Hdr::Count)->value(0, 0, 0), 3.0f);
    // The full copy carries every array.
    model->threeD_selection_clear();
    EXPECT_EQ(model->clone(true, false)->m_threeD.size(), 2u);
    EXPECT_EQ(model->clone(false, false)->m_threeD.size(), 3u);
}

TEST(TomoVns, DecimatedCoverageAndArrays)
{
    VnsFixture f;
    auto model = f.build();
    auto flags = model->decimated_coverage(2);
    // Integer division gives 6 / 2 + 2 = 5 and 5 / 2 + 2 = 4. Cells from index 3 on lie beyond the
    // covered nodes and must stay false.
    ASSERT_EQ(flags->length1, 6 / 2 + 2);
    ASSERT_EQ(flags->length2, 5 / 2 + 2);
    // Covered nodes i < 5: cells 0 .. 2 along X, all along Y that hold nodes.
    for (int32_t i = 0; i < flags->length1; ++i)
        for (int32_t j = 0; j < flags->length2; ++j) EXPECT_EQ(flags->get(i, j), i <= 2 && j <= 2) << i << "," << j;
    EXPECT_EQ(model->decimated_coverage(2), flags);

    auto count = model->decimated_array(2, Hdr::Count);
    // The same pointer comes back, so the array is built once for its decimation and name, and
    // values filled in later are kept.
    EXPECT_EQ(count, model->decimated_array(2, Hdr::Count));
    EXPECT_EQ(count->length3(), 5);
    EXPECT_EQ(count->trace_count(), 9);
    model->decimated_array(2, Hdr::Slowness)->fill(0.25f);
    auto v1 = model->decimated_array(2, Hdr::Velocity);
    // Velocity is derived anew from Slowness at each call, here 1000 / 0.25 = 4000, so it is a
    // different array. v1 stays alive during the comparison, so the new array cannot reuse its
    // address.
    EXPECT_NE(v1, model->decimated_array(2, Hdr::Velocity));
    EXPECT_FLOAT_EQ(v1->value(1, 1, 0), 4000.0f);

    Reports reports;
    // Below 2 there is nothing to thin out, and the full array itself is returned, not a copy. The
    // calls with 1 and 0 together give a single message.
    EXPECT_EQ(model->decimated_array(1, Hdr::Count), model->threeD_Get(Hdr::Count));
    EXPECT_EQ(model->decimated_array(0, Hdr::Count), model->threeD_Get(Hdr::Count));
    // A decimation below 1 sizes the flags as 1.
    EXPECT_EQ(model->decimated_coverage(0)->length1, 6 + 2);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"decimation < 2"}));
}

// ---- predicted picks of a gather ------------------------------------------------------

namespace {

// Traces from (1010, 2010) to the given station Easting (Northing 2010),
// all at the surface (elevation 100), with the station residuals given.
std::shared_ptr<Gather> predictionGather(const std::vector<double>& stationX, const std::vector<double>& residuals)
{
    auto g = Tarnwick::Test::gatherOfSamples(std::vector<std::vector<float>>(stationX.size(), {0, 0, 0, 0}));
    const size_t n = stationX.size();
    Tarnwick::Test::setHeaderValues(*g, Hdr::Shot, Hdr::Easting, std::vector<double>(n, 1010.0));
    Tarnwick::Test::setHeaderValues(*g, Hdr::Shot, Hdr::Northing, std::vector<double>(n, 2010.0));
    Tarnwick::Test::setHeaderValues(*g, Hdr::Shot, Hdr::Elevation, std::vector<double>(n, 100.0));
    Tarnwick::Test::setHeaderValues(*g, Hdr::Station, Hdr::Easting, stationX);
    Tarnwick::Test::setHeaderValues(*g, Hdr::Station, Hdr::Northing, std::vector<double>(n, 2010.0));
    Tarnwick::Test::setHeaderValues(*g, Hdr::Station, Hdr::Elevation, std::vector<double>(n, 100.0));
    // An empty list leaves the header out altogether, which is not the same as residuals of zero.
    if (!residuals.empty()) Tarnwick::Test::setHeaderValues(*g, Hdr::Station, "VNS_Residual", residuals);
    return g;
}

}  // namespace

TEST(TomoVNSPredictedPicks, TimesResidualsAndUnpredictableTraces)
{
    VnsFixture f;  // velocity 2000 everywhere
    auto model = f.build();
    // Offsets 160 (five residual cases) and 3 (too short a line).
    const std::vector<double> residuals = {0.0, -150.0, 250.0, 200.0, 199.9, -200.0, 0.0};
    auto g = predictionGather({1170, 1170, 1170, 1170, 1170, 1170, 1013}, residuals);
    vnsQuietly([&] {
        // The shot residual is asked for but absent: no correction from it.
        model->gather_PredictedPicks_VNS(g, "Predicted", true, true, false, 1.0);
        return 0;
    });
    const auto t = Tarnwick::Test::headerValues(*g, Hdr::Trace, "Predicted");
    const auto depth = Tarnwick::Test::headerValues(*g, Hdr::Trace, "MaxDepth");
    const double direct = 160.0 / 2.0 + 0.00005;
    EXPECT_NEAR(t[0], direct, 2e-3);
    // A residual is subtracted only when its size is under 200: -150 adds 150, and 199.9 is taken
    // off although the time turns negative (80 - 199.9 = -119.9), whereas 250, 200 and -200 are
    // ignored.
    const double expected[] = {t[0], t[0] + 150.0, t[0], t[0], t[0] - 199.9, t[0]};
    // The first trace has residual 0 and serves as the reference, so the others are held to 1e-6
    // while the time itself is held to 2e-3.
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(t[i], expected[i], 1e-6) << "residual " << residuals[i];
    // The offset is 1013 - 1010 = 3: the trace stays in the gather but gets 0 for both its time
    // and MaxDepth.
    EXPECT_EQ(t[6], 0.0);
    EXPECT_EQ(depth[6], 0.0);
    EXPECT_GE(depth[0], 0.0);

    // Without the station switch the residuals are not read.
    vnsQuietly([&] {
        model->gather_PredictedPicks_VNS(g, "Plain", false, false, false, 1.0);
        return 0;
    });
    // Trace 1 has the residual -150 and would read 150 later if it were applied.
    EXPECT_NEAR(Tarnwick::Test::headerValues(*g, Hdr::Trace, "Plain")[1], t[0], 1e-6);
}

TEST(TomoVNSPredictedPicks, EmptyGathersAddNoHeader)
{
    VnsFixture f;
    auto model = f.build();
    // A null gather has to be accepted without a crash, and one without traces must come back with
    // no new header.
    model->gather_PredictedPicks_VNS(nullptr, "Predicted", true, true, false, 1.0);
    auto empty = std::make_shared<Gather>();
    model->gather_PredictedPicks_VNS(empty, "Predicted", true, true, false, 1.0);
    EXPECT_FALSE(empty->headerExists(Hdr::Trace, "Predicted"));
}
