/*
 * Tests horizon picking in SimpleVolume on a volume with one dipping event whose time is known for
 * each cell. A pick is a numbered set of three grid layers, value, amplitude and valid flag, and
 * tracking, polyline picking, erasing and the validity check all change these together. The tests
 * look at the layers directly, or at the exported text file. Two marker values matter throughout:
 * kNeverPicked for cells not touched yet and kErased for cells that were cleared.
 */
#include "data/Seismic/simplevolume.h"

#include "data/Seismic/partial3d_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Seismic/simplevolume_testing.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The event: 160 ms at cell (0, 0), one sample later per inline and half a
// sample per crossline.
double eventTime(int32_t i, int32_t j) { return 160.0 + 4.0 * i + 2.0 * j; }

// A sign of -1 turns the event into a trough at the same times, so both tracking modes can be
// checked against eventTime.
std::shared_ptr<SimpleVolume> dipping(float sign = 1.0f)
{
    return Tarnwick::Test::waveletVolume(Tarnwick::Test::latticeGrid(1, 15, 1, 15), 100, 4.0, eventTime, sign);
}

// Returns what f prints, both to keep the test log quiet and because some results, such as the
// error counts of the check, are read from that text.
template <typename F>
std::string printed(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::shared_ptr<Polygon> box(double x0, double y0, double x1, double y1)
{
    auto p = std::make_shared<Polygon>();
    p->addPoint(x0, y0);
    p->addPoint(x1, y0);
    p->addPoint(x1, y1);
    p->addPoint(x0, y1);
    return p;
}

Array_Float_2D& layer(SimpleVolume& v, const std::string& name) { return *v.m_grid->m_mapArrayFloat2D.at(name); }
// Throws for a pick whose layers do not exist yet, so a test can only ask for a pick that some
// call has created.
Array_Bool_2D& flags(SimpleVolume& v, int32_t pick) { return *v.m_grid->m_mapArrayBool2D.at(SimpleVolume::pick_name_valid(pick)); }

}  // namespace

TEST(SimpleVolumePicks, TrackingFollowsTheEventInsideTheSeedSquareAndThePolygon)
{
    struct Case {
        const char* name;
        int32_t mode;
        float sign;
        int32_t radius;
        bool withPolygon;
    };
    const Case cases[] = {
        {"peaks", 0, 1.0f, 3, false},
        {"troughs", 1, -1.0f, 3, false},
        {"peaks in a polygon", 0, 1.0f, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = dipping(c.sign);
        // Inlines up to 8 (X <= 1200) lie in the polygon.
        const auto polygon = c.withPolygon ? box(0.0, 0.0, 1210.0, 10000.0) : nullptr;
        // The line numbers 8, 8 are cell (7, 7), where the event lies at 160 + 28 + 14 = 202 ms.
        // The seed is given 3 ms late, so the pick has to move to the extremum and not keep the
        // time it was handed.
        printed([&] { v->pick_point(8, 8, float(eventTime(7, 7) + 3.0), c.radius, c.mode, 0.5, 8.0, 40.0, 1, polygon); });
        Array_Float_2D& value = layer(*v, SimpleVolume::pick_name_value(1));
        Array_Float_2D& amplitude = layer(*v, SimpleVolume::pick_name_amplitude(1));
        int picked = 0;
        for (int32_t i = 0; i < 15; ++i)
            for (int32_t j = 0; j < 15; ++j) {
                // The square includes its edges, and the polygon ends at X 1210, between inline 8
                // at 1200 and inline 9 at 1225, so cell rows above 7 fall out.
                const bool inside = std::abs(i - 7) <= c.radius && std::abs(j - 7) <= c.radius && (!c.withPolygon || i <= 7);
                ASSERT_EQ(flags(*v, 1).get(i, j), inside) << i << "," << j;
                if (!inside) {
                    EXPECT_EQ(value.get(i, j), SimpleVolume::kErased);  // cleared by the check
                    continue;
                }
                ++picked;
                EXPECT_NEAR(value.get(i, j), eventTime(i, j), 1.0) << i << "," << j;
                // The seed's own amplitude is left out of this check; the times are checked for
                // all picked cells.
                if (i != 7 || j != 7) {
                    EXPECT_NEAR(c.sign * amplitude.get(i, j), 1000.0, 30.0);
                }
            }
        // A radius of 3 gives 7 * 7 = 49 cells. With a radius of 5 the polygon leaves rows 2 to 7
        // of the 11, hence 6 * 11.
        EXPECT_EQ(picked, c.withPolygon ? 6 * 11 : 49);
    }
}

TEST(SimpleVolumePicks, SeedsThatCannotBePickedDoNothing)
{
    const auto v = dipping();
    // Samples 0, 1, 98 and 99 of 100: the two at either end of a trace are refused as seeds. The
    // layers are created all the same, but keep kNeverPicked.
    for (const float time : {0.0f, 4.0f, 392.0f, 396.0f}) {
        SCOPED_TRACE(time);
        v->pick_point(8, 8, time, 3, 0, 0.5, 8.0, 40.0, 2, nullptr);
        EXPECT_FALSE(flags(*v, 2).get(7, 7));
        EXPECT_EQ(layer(*v, SimpleVolume::pick_name_value(2)).get(7, 7), SimpleVolume::kNeverPicked);
    }
    v->pick_point(30, 8, 200.0f, 3, 0, 0.5, 8.0, 40.0, 2, nullptr);  // no trace there
    EXPECT_EQ(layer(*v, SimpleVolume::pick_name_value(2)).max(), SimpleVolume::kNeverPicked);

    // A trace without a positive peak: the seed's negative time is cleared
    // and counted by the check.
    auto grid = Tarnwick::Test::latticeGrid(1, 3, 1, 3);
    auto falling = std::make_shared<SimpleVolume>(grid, 0.0, 20, 4.0);
    auto t = std::make_shared<Array_Float_1D>(20);
    // Each sample is negative and lower than the one before, so mode 0 finds no positive peak
    // anywhere.
    for (int k = 0; k < 20; ++k) t->m_data[k] = -1.0f - float(k);
    falling->set_trace(2, 2, t, Hdr::Data);
    falling->m_currentVolume = falling->volume(Hdr::Data);
    const std::string out = printed([&] { falling->pick_point(2, 2, 40.0f, 1, 0, 0.5, 8.0, 40.0, 1, nullptr); });
    EXPECT_NE(out.find("SimpleVolume::pick_check_valid_flags()  p 1 num_logic_error_pick 1 num_logic_error_vol 0"),
              std::string::npos)
        << out;
    EXPECT_FALSE(flags(*falling, 1).get(1, 1));
    EXPECT_EQ(layer(*falling, SimpleVolume::pick_name_value(1)).get(1, 1), SimpleVolume::kErased);
}

TEST(SimpleVolumePicks, ErasingAndTheValidityCheck)
{
    // (0, 0) holds no trace.
    const auto v = Tarnwick::Test::waveletVolume(Tarnwick::Test::latticeGrid(1, 15, 1, 15), 100, 4.0,
                                                 [](int32_t i, int32_t j) { return i + j == 0 ? -1.0 : eventTime(i, j); });
    // A radius of 2 flags 5 * 5 = 25 cells, which is why 24 are left once a single one has been
    // erased.
    printed([&] { v->pick_point(8, 8, float(eventTime(7, 7)), 2, 0, 0.5, 8.0, 40.0, 1, nullptr); });
    ASSERT_TRUE(flags(*v, 1).get(6, 6));

    // Half-widths 0: one cell.
    printed([&] { v->pick_erase_rect(8, 8, 0, 0, 1); });
    int flagged = 0;
    for (int32_t i = 0; i < 15; ++i)
        for (int32_t j = 0; j < 15; ++j) flagged += flags(*v, 1).get(i, j);
    EXPECT_EQ(flagged, 24);
    EXPECT_FALSE(flags(*v, 1).get(7, 7));
    // An erased cell loses all three parts together: the flag goes, the time becomes kErased and
    // the amplitude 0.
    EXPECT_EQ(layer(*v, SimpleVolume::pick_name_value(1)).get(7, 7), SimpleVolume::kErased);
    EXPECT_EQ(layer(*v, SimpleVolume::pick_name_amplitude(1)).get(7, 7), 0.0f);
    // A rectangle reaching past the grid erases what lies inside it.
    printed([&] { v->pick_erase_rect(1, 1, 1000000, 1000000, 1); });
    EXPECT_FALSE(flags(*v, 1).get(6, 6));

    // A polygon erases the cells whose positions it holds; none erases all
    // without a check (never-picked values stay).
    printed([&] { v->pick_point(8, 8, float(eventTime(7, 7)), 2, 0, 0.5, 8.0, 40.0, 1, nullptr); });
    printed([&] { v->pick_erase_polygon(1, box(0.0, 0.0, 1185.0, 10000.0)); });  // inlines up to 7
    EXPECT_FALSE(flags(*v, 1).get(6, 7));
    EXPECT_TRUE(flags(*v, 1).get(7, 7));
    v->pick_erase_polygon(1, nullptr);
    EXPECT_FALSE(flags(*v, 1).get(7, 7));
    // Cell (9, 9) lies on the corner of the radius-2 square, so it had been picked again. Erasing
    // without a polygon puts both layers back to kNeverPicked, where the rectangle leaves kErased
    // and 0.
    EXPECT_EQ(layer(*v, SimpleVolume::pick_name_value(1)).get(9, 9), SimpleVolume::kNeverPicked);
    EXPECT_EQ(layer(*v, SimpleVolume::pick_name_amplitude(1)).get(9, 9), SimpleVolume::kNeverPicked);

    // The check on pick 3: a flagged negative time and a flagged cell without
    // a trace are counted; those and a time below 1 ms are cleared.
    v->m_grid->array_float(SimpleVolume::pick_name_value(3), SimpleVolume::kNeverPicked);
    Array_Float_2D& value = layer(*v, SimpleVolume::pick_name_value(3));
    // The default of 5 stands for an amplitude already present, so a cleared cell (0) can be told
    // from a kept one (5).
    Array_Float_2D& amplitude = *v->m_grid->array_float(SimpleVolume::pick_name_amplitude(3), 5.0f);
    Array_Bool_2D& flag = *v->m_grid->array_bool(SimpleVolume::pick_name_valid(3), false);
    const struct {
        int32_t i, j;
        float time;
        bool kept;
    } cells[] = {{3, 3, -5.0f, false}, {0, 0, 100.0f, false}, {4, 4, 0.5f, false}, {5, 5, 100.0f, true}};
    for (const auto& c : cells) {
        value.set(c.i, c.j, c.time);
        flag.set(c.i, c.j, true);
    }
    // The check takes no pick number and prints its counts per pick. The cell at 0.5 ms is cleared
    // without being counted, which is why each counter stays at 1 although three cells go.
    const std::string out = printed([&] { v->pick_check_valid_flags(); });
    EXPECT_NE(out.find("SimpleVolume::pick_check_valid_flags()  p 3 num_logic_error_pick 1 num_logic_error_vol 1"),
              std::string::npos)
        << out;
    for (const auto& c : cells) {
        EXPECT_EQ(flag.get(c.i, c.j), c.kept);
        EXPECT_EQ(value.get(c.i, c.j), c.kept ? c.time : SimpleVolume::kErased);
        EXPECT_EQ(amplitude.get(c.i, c.j), c.kept ? 5.0f : 0.0f);
    }
}

TEST(SimpleVolumePicks, PolylinesOnSections)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> line;
        double position;
        bool found;
        double time;
    };
    // Within a segment the time is interpolated: position 2 between 1 and 5 lies a quarter of the
    // way from 100 to 200, so 125. Where the line doubles back, position 3 meets both segments, at
    // 150 and at 250, and the later one counts. A segment without width gives no time, so it
    // cannot lead to a division by zero.
    const Case cases[] = {
        {"one point", {{1, 100}}, 1.0, false, -9999.0},
        {"vertical segment", {{3, 100}, {3, 200}}, 3.0, false, -9999.0},
        {"inside", {{1, 100}, {5, 200}}, 2.0, true, 125.0},
        {"outside", {{1, 100}, {5, 200}}, 6.0, false, -9999.0},
        {"doubles back", {{1, 100}, {5, 200}, {1, 300}}, 3.0, true, 250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so the test fails if polyline_time leaves
        // it unset.
        bool found = !c.found;
        EXPECT_DOUBLE_EQ(SimpleVolume::polyline_time(c.position, c.line, found), c.time);
        EXPECT_EQ(found, c.found);
    }

    const auto v = dipping();
    // Along the last inline, the event's time at both ends.
    const std::vector<std::pair<double, double>> last = {{1.0, eventTime(14, 0)}, {15.0, eventTime(14, 14)}};
    std::string out = printed([&] { v->pick_poly_inline(15, 0, 4, last); });
    EXPECT_NE(out.find("SimpleVolume::pick_poly_inline 15"), std::string::npos) << out;
    for (int32_t j = 0; j < 15; ++j) {
        EXPECT_TRUE(flags(*v, 4).get(14, j));
        EXPECT_NEAR(layer(*v, SimpleVolume::pick_name_value(4)).get(14, j), eventTime(14, j), 1.0);
    }
    // The neighbouring inline stays unflagged, since a polyline picks only on its own section.
    EXPECT_FALSE(flags(*v, 4).get(13, 0));
    out = printed([&] { v->pick_poly_crossline(15, 0, 5, {{1.0, 200.0}}); });
    EXPECT_NE(out.find("SimpleVolume::pick_poly_crossline 0"), std::string::npos);
    // Inline 16 is outside the grid, so the call ends before printing, unlike a line with too few
    // points, which reports 0.
    out = printed([&] { v->pick_poly_inline(16, 0, 5, last); });
    EXPECT_TRUE(out.empty());
}

TEST(SimpleVolumePicks, ExportWritesTheValidPicks)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("pick.txt").toStdString();
    const auto v = dipping();
    // Radius 1 around cell (2, 3) picks 3 * 3 cells, one text line each in the export.
    printed([&] { v->pick_point(3, 4, float(eventTime(2, 3)), 1, 0, 0.5, 8.0, 40.0, 1, nullptr); });
    v->pick_export(VelmoraAppData::root_path_of(path), 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false));
    ASSERT_EQ(lines.size(), 9u);
    const float time = layer(*v, SimpleVolume::pick_name_value(1)).get(1, 2);
    const float amplitude = layer(*v, SimpleVolume::pick_name_amplitude(1)).get(1, 2);
    // The first line is the cell with the lowest inline and crossline, (1, 2), written as line
    // numbers 2 and 3, then its X and Y, its time and its amplitude.
    EXPECT_EQ(lines[0], format_c("2,3,1050,5075,%f,%f", double(time), double(amplitude)));

    // Nothing qualifies: the older file goes and no new one comes.
    v->pick_export(VelmoraAppData::root_path_of(path), 6);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    v->pick_erase_polygon(1, nullptr);
    // Puts a file back at the path, so that its absence afterwards proves that the export removed
    // it.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), {"old"}));
    v->pick_export(VelmoraAppData::root_path_of(path), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}
