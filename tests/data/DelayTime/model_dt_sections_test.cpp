/*
 * Checks the velocity sections and vertical profiles that a delay-time model draws from its
 * refractor tables. layered() fills the tables with known tops and velocities, so that a sample's
 * value can be worked out by hand. The section tests hand in the arrays of a Section and compare
 * its columns after the call, while the profile tests let the model write collections below the
 * merge folder and load them back from there.
 */
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/delaytime_grid.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/utilities.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/tools/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Refractor k at 100 - 10 k ... given tops, velocity 1000 (k + 1).
std::shared_ptr<Model_DT> layered(DtMerge& merge, const std::vector<double>& tops)
{
    std::vector<Window> windows;
    for (size_t k = 0; k < tops.size(); ++k) windows.push_back({float(100 * k), float(100 * (k + 1))});
    auto m = merge.create(windows);
    setColumn(*m, "Velocity_0", 1000);
    for (size_t k = 0; k < tops.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        setColumn(*m, "Elevation_" + n, tops[k]);
        // Layer 0 has 1000, so refractor n gets 1000 (n + 1): with tops {95, 65} the layers run
        // 1000, 2000, 3000 downwards, and a sample's value alone tells which layer it was taken
        // from.
        setColumn(*m, "Velocity_" + n, 1000.0 * (k + 2));
        setColumn(*m, "DelayTime_" + n, 10.0 * (k + 1));
    }
    return m;
}

struct Section {
    int32_t nc, nr;
    std::shared_ptr<Array_Float_2D> values;
    std::shared_ptr<Array_Float_1D> column;
    std::shared_ptr<Array_Bool_1D> flags;
    Section(int32_t c, int32_t r)
        : nc(c), nr(r), values(std::make_shared<Array_Float_2D>(c, r)), column(std::make_shared<Array_Float_1D>(c)),
          flags(std::make_shared<Array_Bool_1D>(c))
    {
        // No test expects -7 from a section, so an entry that still holds it was not written by
        // the call.
        column->fill(-7.0f);
    }
    std::vector<float> columnAt(int32_t i) const
    {
        std::vector<float> v;
        for (int32_t j = 0; j < nr; ++j) v.push_back(values->get(i, j));
        return v;
    }
};

}  // namespace

// Rows lie at 100 - 10 j, here 100, 90, ..., 30. With tops 95 and 65, row 0 is above the first top
// and gets 1000, rows 1 to 3 (90, 80, 70) get 2000, and from 60 down it is 3000.
TEST(Model_DT_Sections, DepthSectionTakesTheVelocityOfTheLayerBelowATop)
{
    struct Case {
        const char* label;
        std::vector<double> tops;
        double x1;  // line end; 100 is a line of zero length
        std::vector<float> expected;  // rows from the surface down in steps of 10
    };
    // Interpolated tops are not exact, so none lies on a sample here.
    const Case cases[] = {
        {"two refractors", {95, 65}, 700, {1000, 2000, 2000, 2000, 3000, 3000, 3000, 3000}},
        {"zero length", {95, 65}, 100, {1000, 2000, 2000, 2000, 3000, 3000, 3000, 3000}},
        // Refractors 6 and 7 (at 45 and 35) fall into refractor 5.
        {"seven refractors",
         {95, 85, 75, 65, 55, 45, 35},
         700,
         {1000, 2000, 3000, 4000, 5000, 6000, 6000, 6000}},
    };
    for (const Case& c : cases) {
        DtMerge merge;
        auto m = layered(merge, c.tops);
        Section s(5, 8);
        ASSERT_TRUE(m->vertical_cross_section_depth(0, 100, 500, c.x1, 500, 10, s.values, s.column, s.flags));
        for (int32_t i = 0; i < s.nc; ++i) {
            EXPECT_TRUE(s.flags->get(i));
            EXPECT_EQ(s.column->get(static_cast<uint64_t>(i)), -7.0f);
            EXPECT_EQ(s.columnAt(i), c.expected) << c.label << " column " << i;
        }
    }
}

TEST(Model_DT_Sections, AGapInTheRefractorsEndsTheSectionAboveIt)
{
    DtMerge merge;
    auto m = layered(merge, {95, 65, 45});
    // Refractor 3 keeps its columns and would give 4000 at 40 and 30, but the layers are followed
    // without gaps: the search ends at refractor 1, and 2000 runs on to the bottom row.
    for (const auto& t : {m->table_shot(), m->table_station()}) t->column_drop("Elevation_2");
    Section s(3, 8);
    ASSERT_TRUE(m->vertical_cross_section_depth(0, 100, 500, 700, 500, 10, s.values, s.column, s.flags));
    EXPECT_EQ(s.columnAt(1), (std::vector<float>{1000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}));
}

TEST(Model_DT_Sections, SectionsRefuseArraysOfTheWrongSize)
{
    DtMerge merge;
    auto m = layered(merge, {90});
    // Flag arrays hold at least 10 entries: sections of 12 columns.
    Section s(12, 4);
    auto surface = std::make_shared<Array_Double_1D>(2);
    auto shortColumn = std::make_shared<Array_Float_1D>(11);
    auto shortFlags = std::make_shared<Array_Bool_1D>(11);
    // Three rows against the four of the values: the right number of columns alone does not make a
    // mask acceptable.
    auto wrongMask = std::make_shared<Array_Bool_2D>(12, 3);
    EXPECT_FALSE(m->vertical_cross_section_depth(0, 0, 0, 1, 1, 10, nullptr, s.column, s.flags));
    EXPECT_FALSE(m->vertical_cross_section_depth(0, 0, 0, 1, 1, 10, s.values, shortColumn, s.flags));
    EXPECT_FALSE(m->vertical_cross_section_depth(0, 0, 0, 1, 1, 10, s.values, s.column, shortFlags));
    EXPECT_FALSE(m->vertical_cross_section_elevation(0, 0, 0, 1, 1, 100, 0, s.values, wrongMask, s.column, s.flags,
                                                     surface));
    EXPECT_FALSE(m->vertical_cross_section_elevation(0, 0, 0, 1, 1, 100, 0, s.values, nullptr, s.column, s.flags,
                                                     surface));

    // Without a weathering velocity there is nothing to draw: true, no column.
    for (const auto& t : {m->table_shot(), m->table_station()}) t->column_drop("Velocity_0");
    // Set beforehand so that the loop below proves the call clears the flags itself.
    s.flags->fill(true);
    EXPECT_TRUE(m->vertical_cross_section_depth(0, 0, 0, 1, 1, 10, s.values, s.column, s.flags));
    for (int32_t i = 0; i < 12; ++i) EXPECT_FALSE(s.flags->get(i));
}

TEST(Model_DT_Sections, ElevationSectionMasksWhatLiesAboveTheSurface)
{
    DtMerge merge;
    auto m = layered(merge, {92, 63});
    ASSERT_TRUE(m->grid_CreateFromTables("Elevation", -9999, 99999, 0));
    Section s(5, 8);
    auto mask = std::make_shared<Array_Bool_2D>(5, 8);
    // Two entries are fewer than the five columns, so the length check below shows that the call
    // enlarges the array.
    auto surface = std::make_shared<Array_Double_1D>(2);
    // Rows at 105, 95, ..., 35.
    ASSERT_TRUE(m->vertical_cross_section_elevation(0, 100, 500, 700, 500, 105, 35, s.values, mask, s.column, s.flags,
                                                    surface));
    EXPECT_GE(surface->length, 5u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(surface->get(i), 100, 1e-4);
        // Row 0 at 105 is above the surface at 100 and still gets 1000; only the mask marks it as
        // outside. The top at 92 falls between rows 1 and 2 (95 and 85), the one at 63 between
        // rows 4 and 5 (65 and 55).
        EXPECT_EQ(s.columnAt(i), (std::vector<float>{1000, 1000, 2000, 2000, 2000, 3000, 3000, 3000}));
        for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(mask->get(i, j), j >= 1) << i << " " << j;
    }
}

TEST(Model_DT_Sections, ProfileCollectionsOfTheSurvey)
{
    DtMerge merge;
    auto m = layered(merge, {88});
    m->grid()->array_bool("RayPath_Coverage", true)->fill(true);
    // The folder is named by the minute. Taking the time on both sides of the call lets the test
    // pass when the minute changes while the profiles are computed.
    const std::string before = local_time_text("%B_%d_%Y_%H_%M", std::time(nullptr));
    EXPECT_TRUE(m->verticalProfiles_compute());
    const std::string after = local_time_text("%B_%d_%Y_%H_%M", std::time(nullptr));
    const std::string folder = merge.folder + "/VerticalProfiles/";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + before)) ||
                QFileInfo::exists(QString::fromStdString(folder + after)));

    VerticalProfile_Collection current("", RootPath(), 0, 0);
    ASSERT_TRUE(current.load(VelmoraAppData::root_path_of(folder + "Current")));
    EXPECT_EQ(current.m_name, "Current");
    EXPECT_EQ(current.m_sampleCount, 4);
    EXPECT_EQ(current.m_spacing, 500);
    ASSERT_FALSE(current.m_locations.empty());
    for (const auto& l : current.m_locations) {
        EXPECT_EQ(std::fmod(l->m_x, 500.0), 0.0);
        EXPECT_NEAR(l->m_elevation, 100, 1e-3);
        const auto& e = *l->m_arrays.at("Elevation");
        const auto& v = *l->m_arrays.at("Velocity");
        // Surface, top - 0.01, top, top minus the weathering thickness.
        EXPECT_NEAR(e.get(0), 100, 1e-3);
        EXPECT_NEAR(e.get(1), 87.99, 1e-3);
        EXPECT_NEAR(e.get(2), 88, 1e-3);
        // The layer above the top is 100 - 88 = 12 thick, and 88 - 12 = 76.
        EXPECT_NEAR(e.get(3), 76, 1e-3);
        const float velocities[] = {1000, 1000, 2000, 2000};
        for (uint64_t k = 0; k < 4; ++k) EXPECT_NEAR(v.get(k), velocities[k], 0.01);
    }
    auto at = m->verticalProfile_V2(450, 450);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->m_sampleCount, 4);
    EXPECT_NEAR(at->m_arrays.at("Elevation")->get(3), 76, 1e-3);
    // No profile means a null pointer, so a caller has to test the result. The call at (450, 450)
    // shows that a position need not be a multiple of the spacing.
    EXPECT_FALSE(m->verticalProfile_V2(5000, 450));
}

TEST(Model_DT_Sections, CollectionsNeedCoverageRefractorsAndASingleName)
{
    DtMerge merge;
    auto m = layered(merge, {88});
    EXPECT_TRUE(m->verticalProfiles_compute());  // no coverage: an empty collection
    VerticalProfile_Collection current("", RootPath(), 0, 0);
    ASSERT_TRUE(current.load(VelmoraAppData::root_path_of(merge.folder + "/VerticalProfiles/Current")));
    EXPECT_TRUE(current.m_locations.empty());

    m->grid()->array_bool("RayPath_Coverage", true)->fill(true);
    // Each name is refused with exactly one report. "../outside" would leave VerticalProfiles and
    // end up in the merge folder itself, which the check after the loop rules out.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../outside", "a/b", "c:d", "e\x01"}) {
        Reports reports;
        EXPECT_FALSE(m->verticalProfile_Create(name, 500));
        EXPECT_EQ(reports.messages().size(), 1u) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(merge.folder + "/outside")));

    // A model without refractors is no failure either: the call returns true but writes no
    // Current, unlike the case without coverage, which leaves an empty collection that loads.
    DtMerge bare;
    auto none = bare.create({});
    EXPECT_TRUE(none->verticalProfiles_compute());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(bare.folder + "/VerticalProfiles/Current")));
    EXPECT_FALSE(none->verticalProfile_V2(450, 450));
}

TEST(Model_DT_Sections, MemorySizeIsTheDelayTimeGridsOnly)
{
    DtMerge merge;
    auto m = layered(merge, {88});
    // Filled first to show that an ordinary grid does not count: the size stays 0 until
    // delayTimeGrid() builds its own, and is then 4 * 11 * 11 = 484.
    m->grid_get("Velocity_1")->fill(2000);
    EXPECT_EQ(m->memory_size(), 0);
    m->delayTimeGrid();
    EXPECT_EQ(m->memory_size(), 4 * 11 * 11);
}
