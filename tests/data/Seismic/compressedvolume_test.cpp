/*
 * Checks a velocity volume that stores one trace per grid cell, sampled downward from a top
 * elevation at a fixed spacing. Volumes are made from a SEG-Y file, from two kinds of velocity
 * model and by hand on an empty grid, then converted to other axes and viewed as sections,
 * profiles and maps. Three things work together throughout: the "Data" volume, the grid's Valid
 * flags and the grid's surface elevations. The views use all three, since times and depths count
 * from the surface and not from the top of the volume. The inputs are simple enough that the
 * expected values can be worked out by hand.
 */
#include "data/Seismic/compressedvolume.h"

#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"

#include "tests/data/Refraction/testmodel.h"
#include "tests/data/Seismic/volume_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::StackTrace;

namespace {

// ---- models ---------------------------------------------------------------------------

// A 4 x 3 model grid (spacing 100, angle 0, origin (1000, 2000)), every node
// covered, with one shot and one station at elevation 300 so that the
// surface map is 300 everywhere. The folder is written by the model base and
// reopened by the model kind under test.
struct ModelFolder {
    // Declared first and so destroyed last: the temporary folder outlives the grid and the tables.
    QTemporaryDir dir;
    std::string folder;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Table> shots = table("Shot", 1000.0);
    std::shared_ptr<Table> stations = table("Station", 1200.0);

    // A table of one row holding the columns set here. Both tables use northing 2100 and eastings
    // 1000 and 1200, which lie inside the grid's 1000 .. 1300 by 2000 .. 2200.
    static std::shared_ptr<Table> table(const std::string& name, double x)
    {
        auto t = std::make_shared<Table>(name, 1);
        t->putInt64(0, t->column_add(name + "ID", ColumnType::Int64), 1);
        t->putDouble(0, t->column_add(Hdr::Easting, ColumnType::Double), x);
        t->putDouble(0, t->column_add(Hdr::Northing, ColumnType::Double), 2100.0);
        t->putDouble(0, t->column_add(Hdr::Elevation, ColumnType::Double), 300.0);
        t->putInt32(0, t->column_add(Hdr::Killed, ColumnType::Int32), 0);
        return t;
    }

    using Keys = std::vector<std::pair<std::string, std::string>>;
    explicit ModelFolder(const Keys& keys)
    {
        folder = dir.filePath("Model").toStdString();
        QDir().mkpath(QString::fromStdString(folder));
        grid->setup(1000.0, 2000.0, 100.0, 0.0, 4, 3);
        grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
        testing::internal::CaptureStdout();
        Tarnwick::Test::TestModel model(VelmoraAppData::root_path_of(folder), "M", shots, stations, grid);
        // The keys must be in the data store before the save, because the model opened later takes
        // settings such as its count of nodes from the folder.
        for (const auto& [k, v] : keys) model.dataStore()->value_set(k, v);
        VELMORA_SETUP(model.save());
        testing::internal::GetCapturedStdout();
    }

    // Opens the saved folder as the model kind asked for. The tables are handed over again and are
    // the same objects the folder was written with.
    template <typename Model>
    std::shared_ptr<Model> open()
    {
        testing::internal::CaptureStdout();
        auto m = std::make_shared<Model>(VelmoraAppData::root_path_of(folder), shots, stations);
        testing::internal::GetCapturedStdout();
        return m;
    }
};

// Runs a function with stdout captured and returns its result. The function must return a value,
// and it must not capture stdout itself, as GoogleTest allows one capture at a time: grid3x3()
// therefore has to be called outside it.
template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto out = f();
    testing::internal::GetCapturedStdout();
    return out;
}

// Reads one trace by its zero-based indices. An empty result means that there is no data or no
// trace in that cell, which the tests use to check for absence.
std::vector<float> trace(CompressedVolume& v, int32_t i, int32_t j)
{
    // The -1 fill lets samples that were not written stand out from the velocities used here.
    std::vector<float> out(static_cast<size_t>(v.m_samples), -1.0f);
    if (!v.data() || !v.data()->get_trace(i, j, out.data())) return {};
    return out;
}

// ---- a volume made by hand over a 3 x 3 grid ---------------------------------------------

// Inlines and crosslines 1 .. 3, 100 m apart, inline along X from (0, 0).
std::shared_ptr<Grid3D> grid3x3()
{
    auto g = std::make_shared<Grid3D>();
    testing::internal::CaptureStdout();
    // Three corners fix the grid: (1, 1) at (0, 0), (3, 1) at (200, 0) and (1, 3) at (0, 200). Two
    // line steps cover 200 m, hence 100 m a line.
    g->importCSV(3, {1, 3, 1}, {1, 1, 3}, {0.0, 200.0, 0.0}, {0.0, 0.0, 200.0});
    testing::internal::GetCapturedStdout();
    return g;
}

// Top 500, 10 apart, 60 samples; traces at the listed cells with their
// surface elevation.
struct HandVolume {
    // Sample k lies at elevation 500 - 10k, so sample 20 is at 300 and the last one, 59, at -90.
    // The tests below derive their sample numbers from this.
    std::shared_ptr<CompressedVolume> v = std::make_shared<CompressedVolume>(grid3x3(), 500.0, 10.0, 60);

    // Indices count from 0, so inline 2 is i = 1. Only a pointer to the samples is passed on, so
    // the vector must hold the full 60 values. The flag and the surface are set along with the
    // trace because the views need all three.
    void put(int32_t i, int32_t j, float surface, const std::vector<float>& samples)
    {
        v->volume(Hdr::Data)->set_trace(i, j, samples.data());
        v->m_grid->array_bool(Hdr::Valid, false)->set(i, j, true);
        v->m_grid->array_float(Hdr::Elevation, 0.0f)->set(i, j, surface);
    }
    void constant(int32_t i, int32_t j, float surface, float velocity)
    {
        put(i, j, surface, std::vector<float>(60, velocity));
    }
};

}  // namespace

// ============================================================================
// From SEG-Y
// ============================================================================

TEST(CompressedVolume, SegyTracesOnTheirGridWithSurfaceElevations)
{
    QTemporaryDir dir;
    // Inlines 100 .. 103, crosslines 200 .. 202, X = 10 inline, Y = 20
    // crossline; (101, 201) is dead, (102, 202) comes twice.
    std::vector<StackTrace> traces;
    for (int32_t il = 100; il <= 103; ++il)
        for (int32_t xl = 200; xl <= 202; ++xl) {
            // The elevation follows from the line numbers: 100 - 50 + 200 = 250 at the first cell,
            // which is checked below.
            StackTrace t{il, xl, 10 * il, 20 * xl, il - 50 + xl, 0, {}};
            const bool dead = il == 101 && xl == 201;
            // The dead trace is not exactly zero but 0.0005 throughout, so a test for zeros alone
            // would keep it. A live trace starts at the sum of its line numbers and rises by 0.5 a
            // sample.
            for (int k = 0; k < 8; ++k) t.samples.push_back(dead ? 0.0005f : float(il + xl) + 0.5f * k);
            traces.push_back(t);
        }
    // The second trace for (102, 202) differs from the first in samples and in elevation, so the
    // checks can tell which one was kept and that both values come from the same trace.
    traces.push_back({102, 202, 1020, 4040, 7, 0, std::vector<float>(8, -40.0f)});
    const std::string segy = Tarnwick::Test::writeStackSegy(dir, "vol.sgy", 8, traces);

    Tarnwick::Test::Reports reports;
    auto v = quietly([&] {
        return std::make_shared<CompressedVolume>(
            VelmoraAppData::root_path_of(segy),
            VelmoraAppData::root_path_of(Tarnwick::Test::writeStackMap(dir, "e.segy_csv", true, false)), 500.0, 10.0);
    });
    ASSERT_TRUE(v->m_valid);
    EXPECT_EQ(v->m_name, "vol.sgy");
    EXPECT_EQ(v->m_n1, 4);
    EXPECT_EQ(v->m_n2, 3);
    EXPECT_EQ(v->m_samples, 8);
    EXPECT_EQ(v->m_text_header.size(), 40u);
    EXPECT_EQ(v->m_grid_lines.size(), 4u);
    EXPECT_NEAR(v->m_grid->cdpX(103, 200), 1030.0, 1e-6);
    const auto valid = v->m_grid->array_bool(Hdr::Valid, false);
    const auto elevation = v->m_grid->array_float(Hdr::Elevation, 0.0f);
    // Index (1, 1) is the pair (101, 201). The cell must be flagged as not valid and also have no
    // trace to read.
    EXPECT_FALSE(valid->get(1, 1));  // the dead trace
    EXPECT_TRUE(trace(*v, 1, 1).empty());
    const auto first = trace(*v, 0, 0);
    ASSERT_EQ(first.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(first[size_t(k)], 300.0f + 0.5f * k, 0.01f);
    EXPECT_FLOAT_EQ(elevation->get(0, 0), 250.0f);
    // The later trace of a repeated pair is kept.
    EXPECT_NEAR(trace(*v, 2, 2)[3], -40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(elevation->get(2, 2), 7.0f);
    // The dead trace's extremes count in the range.
    EXPECT_FLOAT_EQ(float(v->m_bounds->min), -40.0f);
    // The highest live value is 103 + 202 = 305 at the first sample, plus 7 * 0.5 at the last.
    EXPECT_NEAR(v->m_bounds->max, 305.0 + 3.5, 1e-6);
    EXPECT_TRUE(reports.messages().empty());

    // Without an elevation entry every trace stands at the first elevation.
    auto flat = quietly([&] {
        return std::make_shared<CompressedVolume>(
            VelmoraAppData::root_path_of(segy),
            VelmoraAppData::root_path_of(Tarnwick::Test::writeStackMap(dir, "n.segy_csv", false, false)), 500.0, 10.0);
    });
    ASSERT_TRUE(flat->m_valid);
    // 500 is the top elevation given to the constructor, whereas the file's own elevation for this
    // trace would be 103 - 50 + 202 = 255.
    EXPECT_FLOAT_EQ(flat->m_grid->array_float(Hdr::Elevation, 0.0f)->get(3, 2), 500.0f);
}

TEST(CompressedVolume, UnreadableSegyOrNonStackMapLeavesItNotValidQuietly)
{
    QTemporaryDir dir;
    const std::string segy =
        Tarnwick::Test::writeStackSegy(dir, "v.sgy", 4, {{1, 1, 0, 0, 0, 0, {1, 2, 3, 4}}, {2, 2, 10, 10, 0, 0, {1, 2, 3, 4}}});
    const std::string stack = Tarnwick::Test::writeStackMap(dir, "s.segy_csv", true, false);
    const std::string noInline = Tarnwick::Test::writeStackMap(dir, "p.segy_csv", true, false, false);
    Tarnwick::Test::Reports reports;
    // Three ways to fail: no SEG-Y file, a map written with a different last flag, and a path to a
    // map that was not written.
    for (const auto& [path, map] : std::vector<std::pair<std::string, std::string>>{
             {dir.filePath("missing.sgy").toStdString(), stack}, {segy, noInline}, {segy, dir.filePath("none").toStdString()}}) {
        auto v = quietly([&] {
            return std::make_shared<CompressedVolume>(VelmoraAppData::root_path_of(path),
                                                      VelmoraAppData::root_path_of(map), 100.0, 1.0);
        });
        EXPECT_FALSE(v->m_valid) << path << " " << map;
        // A volume that is not valid must still answer each call with null or false, and must not
        // create its "Data" on request.
        EXPECT_FALSE(v->volume(Hdr::Data));
        EXPECT_FALSE(v->valid_list_build());
        EXPECT_FALSE(v->section_at_inline(1));
        EXPECT_FALSE(v->map_velocity_at_depth(10, "VD", "VD_OK"));
    }
    EXPECT_TRUE(reports.messages().empty());
}

// ============================================================================
// From models
// ============================================================================

TEST(CompressedVolume, VnsColumnsAreLinearBetweenTheirNodes)
{
    ModelFolder f(ModelFolder::Keys{{"m_nodeCountZ", "3"}});
    auto model = f.open<TomoVNS>();
    ASSERT_EQ(model->m_nodeCountZ, 3);
    const std::vector<float> z = {100.0f, 50.0f, 0.0f};
    // Velocity is 1000 / slowness, so 0.5 becomes 2000.
    const std::vector<float> slowness = {1.0f, 0.5f, 1.0f / 3.0f};  // 1000, 2000, 3000
    // Fresh arrays without columns; (3, 2) gets a NodeZ column only.
    model->m_threeD[Hdr::NodeZ] = Partial3D_Float::create(4, 3, 3);
    model->m_threeD[Hdr::Slowness] = Partial3D_Float::create(4, 3, 3);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            model->threeD_Get(Hdr::NodeZ)->set_trace(i, j, z.data());
            // A column with depths but no slowness must not give a trace, which is checked at (3,
            // 2) below.
            if (i != 3 || j != 2) model->threeD_Get(Hdr::Slowness)->set_trace(i, j, slowness.data());
        }
    // Samples at 120, 115, ..., -10: 120 is sample 0, 75 sample 9, -10 sample 26.
    auto v = quietly([&] { return std::make_shared<CompressedVolume>(model, 120.0, 5.0, 27); });
    ASSERT_TRUE(v->m_valid);
    EXPECT_EQ(v->m_n1, 4);
    EXPECT_EQ(v->m_n2, 3);
    const auto t = trace(*v, 1, 1);
    ASSERT_EQ(t.size(), 27u);
    // Above the top node at 100 the velocity of that node is held.
    EXPECT_NEAR(t[0], 1000.0f, 0.1f);
    // Elevation 75 is halfway between the nodes of 1000 and 2000. Interpolating the slowness
    // instead would give 1000 / 0.75, about 1333, so this sample tells the two apart.
    EXPECT_NEAR(t[9], 1500.0f, 0.1f);
    // Elevation -10 is below the lowest node at 0, whose velocity is held.
    EXPECT_NEAR(t[26], 3000.0f, 0.1f);
    EXPECT_NEAR(t[14], 2000.0f, 0.1f);  // elevation 50: on the middle node
    EXPECT_FALSE(v->m_grid->array_bool(Hdr::Valid, false)->get(3, 2));
    EXPECT_FLOAT_EQ(v->m_grid->array_float(Hdr::Elevation, 0.0f)->get(0, 0), 300.0f);
    EXPECT_NEAR(v->m_bounds->min, 1000.0, 0.1);
    EXPECT_NEAR(v->m_bounds->max, 3000.0, 0.1);
}

TEST(CompressedVolume, AansProfilesWhereTheModelHasThem)
{
    ModelFolder f(ModelFolder::Keys{{"m_nodeCountZ", "5"}, {"m_maximumZ", "500"}, {"m_nodeSpacingZ", "100"}});
    auto model = f.open<AANS_Model>();
    ASSERT_EQ(model->m_nodeCountZ, 5);
    // Slowness 0.5 (2000) at every node but (0, 0), which keeps its zero
    // column: profiles touching it have no velocity and stay absent.
    const std::vector<float> half(5, 0.5f);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j)
            if (i != 0 || j != 0) model->threeD_Get(Hdr::Slowness)->set_trace(i, j, half.data());
    // Nine samples 50 apart cover 400 m, the same length as five nodes 100 apart.
    auto v = quietly([&] { return std::make_shared<CompressedVolume>(model, 500.0, 50.0, 9); });
    ASSERT_TRUE(v->m_valid);
    // A profile needs its four surrounding nodes: nodes of the last inline or
    // crossline have none, so the volume covers 3 x 2 nodes.
    EXPECT_EQ(v->m_n1, 3);
    EXPECT_EQ(v->m_n2, 2);
    // Of the 3 x 2 profiles only this one has node (0, 0) among its four corners.
    EXPECT_FALSE(v->m_grid->array_bool(Hdr::Valid, false)->get(0, 0));
    // The last profile reaches the far corner node (3, 2), so its value shows that the outermost
    // nodes are used as corners.
    const auto t = trace(*v, 2, 1);
    ASSERT_EQ(t.size(), 9u);
    for (float s : t) EXPECT_NEAR(s, 2000.0f, 0.05f);
    // The zero column must not pull the minimum below the velocities of the real profiles.
    EXPECT_NEAR(v->m_bounds->min, 2000.0, 0.01);
}

// ============================================================================
// Empty volumes, named volumes, conversion
// ============================================================================

TEST(CompressedVolume, NamedVolumesAndTheValidList)
{
    auto v = std::make_shared<CompressedVolume>(grid3x3(), 100.0, 1.0, 4);
    ASSERT_TRUE(v->m_valid);
    EXPECT_FALSE(v->valid_list_build());  // no "Data" yet
    EXPECT_TRUE(v->m_valid_list.empty());
    // The first request creates the volume in the size of the grid and the sample count, and the
    // second must return the same object, not a new one.
    const auto x = v->volume("X");
    ASSERT_TRUE(x);
    EXPECT_EQ(v->volume("X"), x);
    EXPECT_EQ(x->length1(), 3);
    EXPECT_EQ(x->length3(), 4);
    // The default of true would appear if the array were made only now. Reading false proves that
    // it existed already and was cleared.
    EXPECT_FALSE(v->m_grid->array_bool(Hdr::Valid, true)->get(1, 1));  // cleared by the construction

    // An empty grid, and in the next line a count of 0 samples, each leave the volume not valid
    // instead of failing.
    EXPECT_FALSE(std::make_shared<CompressedVolume>(std::make_shared<Grid3D>(), 100.0, 1.0, 4)->m_valid);
    EXPECT_FALSE(std::make_shared<CompressedVolume>(grid3x3(), 100.0, 1.0, 0)->m_valid);
}

TEST(CompressedVolume, ConversionResamplesOntoTheOtherGridAndAxis)
{
    HandVolume a;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            std::vector<float> s(60);
            // Every index has a weight of its own, 100 for i, 10 for j and 1 for k, so swapped
            // axes or a shifted sample change the value.
            for (int k = 0; k < 60; ++k) s[size_t(k)] = 1000.0f + 100.0f * i + 10.0f * j + k;
            a.put(i, j, 300.0f + i, s);
        }
    // The samples stay in place and only the flag is cleared, so the missing trace in the result
    // must come from the flag.
    a.v->m_grid->array_bool(Hdr::Valid, false)->set(2, 2, false);  // no trace wanted here
    // Onto itself: the same values up to the 16-bit storage.
    auto same = quietly([&] { return a.v->conversion(a.v); });
    ASSERT_TRUE(same->m_valid);
    EXPECT_NE(same->m_grid, a.v->m_grid);  // a copy
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            if (i == 2 && j == 2) {
                EXPECT_TRUE(trace(*same, i, j).empty());
                continue;
            }
            const auto t = trace(*same, i, j);
            ASSERT_EQ(t.size(), 60u);
            for (int k = 0; k < 60; k += 7) EXPECT_NEAR(t[size_t(k)], 1000.0f + 100 * i + 10 * j + k, 0.01f);
            EXPECT_NEAR(same->m_grid->array_float(Hdr::Elevation, 0)->get(i, j), 300.0f + i, 0.05f);
        }

    // Onto an axis half a sample lower and twice as fine: linear between
    // samples, the last sample beyond the end.
    auto other = std::make_shared<CompressedVolume>(grid3x3(), 495.0, 5.0, 200);
    // Construction clears the flags, and conversion fills only the cells that its target marks as
    // valid. Without this the result would have no traces.
    other->m_grid->array_bool(Hdr::Valid, false)->fill(true);
    auto finer = quietly([&] { return a.v->conversion(other); });
    ASSERT_TRUE(finer->m_valid);
    EXPECT_EQ(finer->m_samples, 200);
    const auto t = trace(*finer, 1, 0);
    // Sample 0 lies at 495, source index 0.5, between 1100 and 1101. Sample 3 lies at 480, which
    // is source index 2 exactly.
    EXPECT_NEAR(t[0], 1100.5f, 0.01f);
    EXPECT_NEAR(t[3], 1102.0f, 0.01f);
    // Sample 199 lies at 495 - 995 = -500, far below the source's last sample at -90, so value 59
    // of the source is held.
    EXPECT_NEAR(t[199], 1159.0f, 0.01f);

    // Either side not valid: the result is not valid.
    auto invalid = std::make_shared<CompressedVolume>(std::make_shared<Grid3D>(), 0.0, 1.0, 10);
    // A null target is treated like one that is not valid: the caller still gets an object it can
    // query.
    for (const auto& r : {a.v->conversion(invalid), invalid->conversion(a.v), a.v->conversion(nullptr)}) {
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->m_valid);
        EXPECT_FALSE(r->volume(Hdr::Data));
    }
}

// ============================================================================
// Views
// ============================================================================

TEST(CompressedVolume, SectionsTimeTheSamplesBelowTheSurface)
{
    HandVolume h;
    h.constant(0, 1, 300.0f, 2000.0f);  // samples at 290, 280, ...: 5 ms, then 5 ms a sample
    h.constant(1, 1, 600.0f, 2000.0f);  // sample 0 (500) already below: time 0 there
    h.constant(2, 1, -100.0f, 2000.0f); // every sample above the surface
    // No velocity from 250 down (stored 16-bit, a 0 may come back a little
    // above 0: a negative value stands for it).
    std::vector<float> zero(60, 1500.0f);
    for (int k = 25; k < 60; ++k) zero[size_t(k)] = -100.0f;
    h.put(1, 2, 300.0f, zero);
    auto& v = *h.v;
    ASSERT_TRUE(v.section_at_crossline(2));  // crossline 2: index 1, walks the inlines
    EXPECT_EQ(v.m_section_crossline, 2);
    const auto& times = *v.m_crossline_times;
    const auto& below = *v.m_crossline_below;
    // Sample 20 lies at 300, exactly on the surface, and does not count as below it. Sample 21 at
    // 290 is the first that does.
    EXPECT_FALSE(below.get(0, 20));
    EXPECT_TRUE(below.get(0, 21));
    EXPECT_NEAR(times.m_data[0][21], 5.0f, 1e-4f);
    // Sample 23 is 30 m below the surface, and 30 / 2000 s is 15 ms.
    EXPECT_NEAR(times.m_data[0][23], 15.0f, 1e-4f);
    // The surface at 600 is above the volume, so the time starts at the top sample and leaves out
    // the 100 m without data. Sample 2 is then 20 m down, or 10 ms.
    EXPECT_NEAR(times.m_data[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(times.m_data[1][2], 10.0f, 1e-4f);
    EXPECT_TRUE(v.m_crossline_columns->get(0));
    EXPECT_FLOAT_EQ(v.m_crossline_surface->get(1), 600.0f);
    // Marks the entry before the section is built again, to show that a column without samples
    // below its surface is not written to. Such an entry is to be read only where the column's
    // flag is set.
    v.m_crossline_surface->set(2, -1.0f);
    ASSERT_TRUE(v.section_at_crossline(2));
    EXPECT_FALSE(v.m_crossline_columns->get(2));  // all above the surface
    EXPECT_FLOAT_EQ(v.m_crossline_surface->get(2), -1.0f);  // left as it was

    // Beyond the grid: the last inline. A velocity below 0 ends the column's times.
    ASSERT_TRUE(v.section_at_inline(99));
    EXPECT_EQ(v.m_section_inline, 3);
    ASSERT_TRUE(v.section_at_inline(2));
    // Inline 2 holds the trace that turns negative at sample 25. Sample 24 at 260 still has a
    // time, and from 25 on nothing counts as below, even though those samples are under the
    // surface.
    EXPECT_TRUE(v.m_inline_below->get(2, 24));
    EXPECT_FALSE(v.m_inline_below->get(2, 25));
    EXPECT_FALSE(v.m_inline_below->get(2, 40));
    // Even the entries that are not flagged must be finite, so a velocity without meaning may not
    // leave an infinity or a NaN behind.
    for (int s = 0; s < 60; ++s) EXPECT_TRUE(std::isfinite(v.m_inline_times->m_data[2][s]));
}

TEST(CompressedVolume, ProfileAtTheNearestTrace)
{
    HandVolume h;
    h.constant(1, 2, 300.0f, 2000.0f);
    auto& v = *h.v;
    // 95 m is 0.95 lines from inline 1 and 230 m is 2.3 lines from crossline 1, so the nearest are
    // 2 and 3. The stored position is that of the trace, not the one asked for.
    ASSERT_TRUE(v.profile(95.0, 230.0));  // nearest inline 2, crossline 3
    EXPECT_EQ(v.m_profile_inline, 2);
    EXPECT_EQ(v.m_profile_crossline, 3);
    EXPECT_DOUBLE_EQ(v.m_profile_x, 100.0);
    EXPECT_DOUBLE_EQ(v.m_profile_y, 200.0);
    EXPECT_EQ(v.m_profile_by_elevation.size(), 60u);
    // Samples 21 to 59 lie below the surface at 300, which makes 39, and the first of them is 10 m
    // down. The list by elevation keeps all 60.
    ASSERT_EQ(v.m_profile_by_depth.size(), 39u);
    EXPECT_DOUBLE_EQ(v.m_profile_by_depth[0].first, 10.0);
    EXPECT_FALSE(v.profile(-500.0, -500.0));  // clamped to (1, 1): no trace
    // A failed request also clears the profile left by the earlier one, so old curves are not
    // shown for a new place.
    EXPECT_FALSE(v.m_profile_ok);
    EXPECT_TRUE(v.m_profile_by_elevation.empty());
}

TEST(CompressedVolume, MapsOfVelocityAndTime)
{
    HandVolume h;
    auto& v = *h.v;
    h.constant(0, 0, 300.0f, 2000.0f);
    EXPECT_FALSE(v.map_time_to_depth(100.0, "TD", "TD_OK"));  // one trace is not enough
    // The refusal comes before any map is created, so the grid does not gain an unfilled one.
    EXPECT_EQ(v.m_grid->m_mapArrayFloat2D.count("TD"), 0u);
    h.constant(1, 0, 250.0f, 2000.0f);
    std::vector<float> slow(60, 1000.0f);
    for (int k = 30; k < 60; ++k) slow[size_t(k)] = 3000.0f;
    h.put(2, 0, 300.0f, slow);
    std::vector<float> bad(60, 1000.0f);
    for (int k = 24; k <= 27; ++k) bad[size_t(k)] = -100.0f;  // no velocity from 260 to 230
    h.put(0, 1, 300.0f, bad);
    // The call above was made with a single trace. Emptying the list makes the next map gather the
    // valid traces again, with those added since.
    v.m_valid_list.clear();

    // Asking for a map by name creates it if needed, filled with -1, so a value can be set before
    // the first calculation, as is done for "TE" below.
    const auto grid = [&](const char* name) { return v.m_grid->array_float(name, -1.0f); };
    const auto ok = [&](const char* name) { return v.m_grid->array_bool(name, false); };
    ASSERT_TRUE(v.map_time_to_depth(100.0, "TD", "TD_OK"));
    EXPECT_NEAR(grid("TD")->get(0, 0), 50.0f, 1e-3f);
    EXPECT_TRUE(ok("TD_OK")->get(1, 0));
    // The way from 300 down to 200 passes the samples from 260 to 230, where this trace has no
    // velocity.
    EXPECT_FALSE(ok("TD_OK")->get(0, 1));  // a negative velocity on the way
    EXPECT_FALSE(ok("TD_OK")->get(2, 2));  // no trace
    // A depth above the surface counts as the surface itself and gives time 0, not a negative
    // time.
    ASSERT_TRUE(v.map_time_to_depth(-5.0, "TD", "TD_OK"));
    EXPECT_NEAR(grid("TD")->get(0, 0), 0.0f, 1e-6f);

    ASSERT_TRUE(v.map_velocity_at_depth(-20.0, "VD", "VD_OK"));
    EXPECT_NEAR(grid("VD")->get(2, 0), 1000.0f, 0.1f);  // the surface velocity
    ASSERT_TRUE(v.map_velocity_at_depth(150.0, "VD", "VD_OK"));
    EXPECT_NEAR(grid("VD")->get(2, 0), 3000.0f, 0.1f);  // at 150, sample 35
    EXPECT_TRUE(ok("VD_OK")->get(2, 0));

    ASSERT_TRUE(v.map_velocity_at_elevation(1000.0, "VE", "VE_OK"));
    // Elevation 1000 is above every surface, so no cell is flagged, yet the velocity is still
    // written. Readers have to look at the flag and not at the value.
    EXPECT_NEAR(grid("VE")->get(2, 0), 1000.0f, 0.1f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(ok("VE_OK")->get(i, 0));
    ASSERT_TRUE(v.map_velocity_at_elevation(260.0, "VE", "VE_OK"));
    EXPECT_TRUE(ok("VE_OK")->get(0, 0));
    EXPECT_FALSE(ok("VE_OK")->get(1, 0));  // surface 250

    grid("TE")->set(1, 0, 77.0f);
    ASSERT_TRUE(v.map_time_to_elevation(200.0, "TE", "TE_OK"));
    EXPECT_NEAR(grid("TE")->get(0, 0), 50.0f, 1e-3f);
    // From the surface at 250 down to 200 is 50 m, or 25 ms at 2000, which replaces the 77 set
    // before.
    EXPECT_NEAR(grid("TE")->get(1, 0), 25.0f, 1e-3f);
    ASSERT_TRUE(v.map_time_to_elevation(280.0, "TE", "TE_OK"));
    EXPECT_FALSE(ok("TE_OK")->get(1, 0));  // at or above the surface
    // The time map leaves the old value in a cell it does not flag, unlike the velocity map above,
    // which writes one.
    EXPECT_NEAR(grid("TE")->get(1, 0), 25.0f, 1e-3f);  // keeps its value
}
